// Crash safety of saving: a child process saving to one slot over and over is killed with
// SIGKILL at random moments; after every kill the slot holds a whole save, the old one or a
// newer one, and the system file is whole too.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "graphics/page.h"
#include "save_test_util.h"
#include "shell/save_thumbnail.h"

namespace quenor::savetest {
namespace {

// Generation g of the child's saves: its title and its thumbnail's size, so that the file's
// size and its fields change from one save to the next.
std::string Title(u32 g) { return "gen " + std::to_string(g); }
i32 ThumbWidth(u32 g) { return 1 + static_cast<i32>(g % 37); }
i32 ThumbHeight(u32 g) { return 1 + static_cast<i32>(g % 23); }

class SaveCrash : public SaveTest {};

TEST_F(SaveCrash, AKilledSaveLeavesTheOldOrTheNewFileNeverABrokenOne) {
  StartAt(WriteObject("START", SavePointScript("gen")));
  Ticks();
  ASSERT_TRUE(IsSnapshotTaken());
  TPage* page = CreatePage24(64, 64, false);
  ASSERT_NE(page, nullptr);
  const std::string slot = SlotFileName(1);
  // The first save, made before any child runs.
  for (int y = 0; y < 64; ++y) std::memset(page->Row(y), 0, 64 * 3);
  CaptureThumbnail(page, ThumbWidth(0), ThumbHeight(0));
  SetSnapshotTitle(Title(0));
  ASSERT_TRUE(WriteSaveFile(slot));

  std::mt19937 rng(20261219);
  u32 last_seen = 0;
  int kills = 0, changed = 0, unchanged = 0;
  constexpr int kRounds = 200;
  for (int round = 1; round <= kRounds; ++round) {
    const u32 first = static_cast<u32>(round) * 100000u;  // the generations this child writes
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (u32 g = first;; ++g) {
        for (int y = 0; y < 64; ++y) std::memset(page->Row(y), static_cast<int>(g & 0xFF), 64 * 3);
        CaptureThumbnail(page, ThumbWidth(g), ThumbHeight(g));
        SetSnapshotTitle(Title(g));
        WriteSaveFile(slot);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 15000));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself";
    ++kills;
    RefreshHostDirCache();

    // The slot: a save that passes every check, of a generation this or an earlier child wrote.
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<u8> bytes, system;
    ASSERT_TRUE(ReadHostFileBytes(dir_ + "/savedata/quenor_0001.sav", kMaxSaveFileBytes, &bytes));
    std::string why;
    TCheckedSavePtr checked = CheckSaveImage(bytes, &why);
    ASSERT_TRUE(checked) << why;
    const std::string title(reinterpret_cast<const char*>(bytes.data() + 16));
    ASSERT_EQ(title.rfind("gen ", 0), 0u) << title;
    const u32 g = static_cast<u32>(std::stoul(title.substr(4)));
    EXPECT_GE(g, last_seen);
    EXPECT_LT(g, first + 100000u);
    EXPECT_EQ(static_cast<i32>(Get32(bytes, 148)), ThumbWidth(g));
    EXPECT_EQ(static_cast<i32>(Get32(bytes, 152)), ThumbHeight(g));
    EXPECT_EQ(bytes[41952], g == 0 ? 0 : static_cast<u8>(g & 0xFF));  // the thumbnail's bytes are that save's
    (g == last_seen ? unchanged : changed)++;
    last_seen = g;
    // The system file written after each save is whole as well.
    ASSERT_TRUE(ReadHostFileBytes(dir_ + "/savedata/quenor_system.qss", kMaxSaveFileBytes, &system));
    ASSERT_TRUE(CheckSystemImage(system, &why)) << why;
    if (HasFailure()) break;
  }
  ReleasePage(page, true);
  std::fprintf(stderr, "%d kills: %d left a newer save, %d the one before\n", kills, changed, unchanged);
  // Both outcomes were met: kills fell inside writes as well as between them.
  EXPECT_GT(changed, 0);
  EXPECT_GT(unchanged, 0);
  // What a load does with it: the latest save is ready to load.
  EXPECT_EQ(PrepareLoad(slot), TLoadCheck::kReady);
}

}  // namespace
}  // namespace quenor::savetest
