// The demo game saved and loaded back in the real program: F2 at the first page of the message
// opens the slot dialog and saves into the first slot; the program is closed and started again;
// F3 at the title opens the slot dialog in load mode, the save is loaded and the game stands at
// the same page again, drawn pixel for pixel as before.
#include <cstring>

#include "e2e_util.h"

namespace quenor::e2e {
namespace {

int Differing(const Frame& a, const Frame& b) {
  int n = 0;
  for (int y = 0; y < a.h && y < b.h; ++y)
    for (int x = 0; x < a.w && x < b.w; ++x) n += std::memcmp(a.At(x, y), b.At(x, y), 3) != 0;
  return n;
}

TEST(DemoSave, SavedAtTheSceneQuitStartedAgainAndLoadedBackToTheSameScene) {
  Sandbox box;
  const fs::path game = box.Game("demo");
  const fs::path d = box.root();
  auto shot = [&](int at, const fs::path& p) { return std::to_string(at) + " capture " + p.string() + "\n"; };

  // The first run: the title, the scene, the first page; there F2, the first row, Enter.
  const std::string save_script = "1000 click 400 300\n" + shot(2600, d / "page1.ppm") + "2800 key F2\n" +
                                  "3100 key DOWN\n3300 key RETURN\n" + shot(3700, d / "after_save.ppm") +
                                  "3900 close\n4200 key Y\n";
  const RunResult saved = box.Run({"--playback", box.WritePlayback("save.play", save_script).string(), game.string()});
  EXPECT_FALSE(saved.timed_out);
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_TRUE(SanitizerQuiet(saved.err)) << saved.err;
  Frame page1, after_save;
  ASSERT_TRUE(page1.Load(d / "page1.ppm"));
  ASSERT_TRUE(after_save.Load(d / "after_save.ppm"));
  // The dialog is gone and the game stands where it stood.
  EXPECT_EQ(Differing(page1, after_save), 0);
  // Slot 101 (the first row of page 1) holds the title of the first page's save point.
  const std::string file = ReadText(game / "savedata" / "quenor_0101.sav");
  ASSERT_GE(file.size(), 41952u);
  EXPECT_EQ(file.compare(0, 16, std::string("QuenorSavV1.103\0", 16)), 0);
  // アキの場面　一ページ目
  EXPECT_EQ(std::string(file.c_str() + 16),
            "\x83\x41\x83\x4c\x82\xcc\x8f\xea\x96\xca\x81\x40\x88\xea\x83\x79\x81\x5b\x83\x57\x96\xda");
  EXPECT_NE(box.DemoSettings().find("LOADSAVEDLG_NumBase=101"), std::string::npos) << box.DemoSettings();

  // The second run: at the title F3, the first row, Enter; the scene plays again. (The reset
  // of a load waits up to 3 s of the virtual clock for the music's stream to go, so the capture
  // stands well after it.)
  const std::string load_script = shot(800, d / "title.ppm") + "1000 key F3\n1300 key DOWN\n1500 key RETURN\n" +
                                  shot(8000, d / "loaded.ppm") + "8200 close\n8500 key Y\n";
  const RunResult loaded = box.Run({"--playback", box.WritePlayback("load.play", load_script).string(), game.string()});
  EXPECT_FALSE(loaded.timed_out);
  EXPECT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_TRUE(SanitizerQuiet(loaded.err)) << loaded.err;
  Frame title, back;
  ASSERT_TRUE(title.Load(d / "title.ppm"));
  ASSERT_TRUE(back.Load(d / "loaded.ppm"));
  EXPECT_GT(Differing(title, page1), 10000) << "the title is not the scene";
  EXPECT_EQ(Differing(back, page1), 0) << "the loaded game does not stand at the saved scene's page";
}

}  // namespace
}  // namespace quenor::e2e
