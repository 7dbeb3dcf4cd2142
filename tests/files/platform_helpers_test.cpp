// Platform helpers: special folders, memory figures, centring, IME, the wait dialog, system tests.
#include "files/platform_helpers.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/archive.h"
#include "files/main_window.h"
#include "platform/sjis.h"
#include "platform/sysinfo.h"
#include "platform/window.h"

namespace quenor {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the test's lifetime.
class ScopedEnv {
 public:
  // getenv's pointer may stop being valid once setenv runs, so the old value is copied into old_
  // before the variable is changed.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      // Tells a variable that was unset from one that was set to an empty string. Without it the
      // destructor could not know whether to restore or to unset.
      had_ = true;
      old_ = old;
    }
    setenv(name, value.c_str(), 1);
  }
  // Guards on the same variable undo themselves in reverse order of construction, so nested ones,
  // such as h, h2 and h3 on HOME below, unwind to the value found before the test.
  ~ScopedEnv() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // The pointer is kept, not the text, so the name must outlive the object. String literals do.
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// The process id keeps test processes that run side by side out of one another's folders, and
// remove_all clears what an earlier run with the same id left behind. Callers delete the folder
// themselves at the end.
fs::path TempFolder(const char* tag) {
  fs::path p = fs::path(::testing::TempDir()) / (std::string(tag) + "-" + std::to_string(::getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

TEST(XdgUserDirs, TheFileIsReadAsXdgUserDirReadsIt) {
  // Beyond the plain entries, the music line shows that blanks around the name and "=" are
  // accepted and that a trailing slash is dropped, and the second desktop line that a CRLF ending
  // does not spoil an entry.
  const std::string text =
      "# written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "XDG_DOCUMENTS_DIR=\"$HOME/文書\"\n"
      "  XDG_MUSIC_DIR = \"/srv/music/\"\n"
      "XDG_PICTURES_DIR=relative/not/quoted\n"
      "XDG_VIDEOS_DIR=\"videos\"\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/a\\\"b\"\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desk2\"\r\n"
      "XDG_PUBLICSHARE_DIR=\"$HOMEX/share\"\n";
  struct Case {
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"DOCUMENTS", "/home/u/文書"},
      {"DESKTOP", "/home/u/Desk2"},  // the last line wins
      {"MUSIC", "/srv/music"},
      {"PICTURES", "/home/u"},         // not a valid entry: the home folder
      {"VIDEOS", "/home/u"},           // neither absolute nor $HOME-relative
      {"DOWNLOAD", "/home/u/a\"b"},
      {"TEMPLATES", "/home/u"},        // missing
      {"PUBLICSHARE", "/home/u"},      // "$HOME" must be followed by "/": not a valid entry
  };
  // Keys are passed without the "XDG_" and "_DIR" around them, and the home folder is an argument,
  // so this parser test does not depend on the environment.
  for (const Case& c : cases) EXPECT_EQ(XdgUserDirFromText(text, c.key, "/home/u"), c.expected) << c.key;
}

TEST(SpecialFolders, DocumentsAndDesktopComeFromTheUserDirs) {
  const fs::path root = TempFolder("xdg");
  // This folder is not created: the lookups below succeed on the path alone.
  const fs::path home = root / "home";
  fs::create_directories(root / "cfg");
  std::ofstream(root / "cfg" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/ドキュメント\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n";
  // Both variables are needed: XDG_CONFIG_HOME leads to user-dirs.dirs, and HOME replaces "$HOME"
  // in its entries and serves as the fallback.
  ScopedEnv h("HOME", home.string());
  ScopedEnv c("XDG_CONFIG_HOME", (root / "cfg").string());
  char buf[260];
  ASSERT_EQ(GetSpecialFolderPath(0, kCsidlPersonal, buf), 1);
  // The file is UTF-8 but the result is CP932, so the expected text is converted. The Desktop name
  // has no such characters of its own and is compared as it is.
  EXPECT_EQ(std::string(buf), Utf8ToCp932(home.string() + "/ドキュメント"));
  ASSERT_EQ(GetSpecialFolderPath(0, kCsidlDesktopDirectory, buf), 1);
  EXPECT_EQ(std::string(buf), home.string() + "/Desktop");
  ASSERT_EQ(GetSpecialFolderPath(0, kCsidlMyMusic, buf), 1);  // not listed: home
  EXPECT_EQ(std::string(buf), home.string());
  // An unknown folder id fails and also empties the buffer, which still held the home path from
  // the call before.
  EXPECT_EQ(GetSpecialFolderPath(0, 0x7777, buf), 0);
  EXPECT_STREQ(buf, "");
  // A path that does not fit the 260-byte buffer is refused rather than cut.
  {
    // HOME alone is 301 bytes here, already past 260. The inner block ends this guard, so the next
    // case runs with the short HOME again.
    ScopedEnv h2("HOME", "/" + std::string(300, 'x'));
    EXPECT_EQ(GetSpecialFolderPath(0, kCsidlPersonal, buf), 0);
  }
  // So is one that CP932 cannot spell: a replaced character would name another folder.
  std::ofstream(root / "cfg" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Café\"\n";
  EXPECT_EQ(GetSpecialFolderPath(0, kCsidlPersonal, buf), 0);
  // Here the unspellable character sits in HOME itself, so the refusal also covers a folder that
  // is not named in user-dirs.dirs.
  ScopedEnv h3("HOME", "/home/Zoë");
  EXPECT_EQ(GetSpecialFolderPath(0, kCsidlProfile, buf), 0);
  fs::remove_all(root);
}

TEST(FreeMemory, MeminfoAndTheOneGibClamp) {
  u64 b = 0;
  // Figures are in kB and the result in bytes: 8 * 1024 = 8192. MemAvailable is preferred even
  // though the MemFree line comes first.
  ASSERT_TRUE(ParseMemAvailable("MemTotal: 16 kB\nMemFree:  4 kB\nMemAvailable:    8 kB\n", &b));
  EXPECT_EQ(b, 8192u);
  ASSERT_TRUE(ParseMemAvailable("MemTotal: 16 kB\nMemFree:  4 kB\n", &b));  // old kernels: MemFree
  EXPECT_EQ(b, 4096u);
  EXPECT_FALSE(ParseMemAvailable("garbage\n", &b));
  struct Case {
    u64 bytes;
    u32 expected;
  };
  // This is not a plain minimum with 1 GiB: 0xFFFFFFFE is far above 0x40000000 and still passes
  // unchanged. Only from 0xFFFFFFFF upwards does the result drop to 0x40000000.
  const Case cases[] = {
      {0, 0},
      {512ull << 20, 512u << 20},
      {0xFFFFFFFEull, 0xFFFFFFFEu},
      {0xFFFFFFFFull, 0x40000000u},  // all ones: more than the figure holds
      {6ull << 30, 0x40000000u},     // more than 4 GB free
  };
  for (const Case& c : cases) EXPECT_EQ(ClampFreeMemory(c.bytes), c.expected) << c.bytes;
}

TEST(FreeMemory, TheEngineFigureComesFromMeminfo) {
  const fs::path dir = TempFolder("mem");
  // The whole path from file to figure: 524288 kB is 512 MiB, 2048 kB is 2 MiB, and 6291456 kB is
  // 6 GiB, which no longer fits in 32 bits.
  const struct {
    const char* meminfo;  // nullptr: no such file
    u32 expected;
  } cases[] = {
      {"MemTotal: 16777216 kB\nMemFree: 100 kB\nMemAvailable: 524288 kB\n", 512u << 20},
      {"MemTotal: 16777216 kB\nMemFree: 2048 kB\n", 2u << 20},
      {"MemAvailable: 6291456 kB\n", 0x40000000u},  // 6 GiB free: more than the figure holds
      {"nothing useful\n", 0x40000000u},            // unknown: the figure for plenty
      {nullptr, 0x40000000u},
  };
  for (const auto& c : cases) {
    const fs::path file = dir / "meminfo";
    // The file of the previous case has to go first, or the nullptr case would read it instead of
    // finding none.
    fs::remove(file);
    if (c.meminfo) std::ofstream(file) << c.meminfo;
    SetMeminfoPathForTests(file.string());
    EXPECT_EQ(GetAvailablePhysicalMemory(), c.expected) << (c.meminfo ? c.meminfo : "(no file)");
  }
  SetMeminfoPathForTests("");
  fs::remove_all(dir);
}

class WindowHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWindowBackend(nullptr);
    ResetWindowLayer();
    ClearMessageHooks();
    // The null backend is shared by all tests of the process. A fresh object clears flags an
    // earlier test left set, such as fail_create, and the screen size is then fixed because the
    // expected positions are computed from it.
    NullWindow() = NullWindowBackend{};
    NullWindow().screen = WindowRect{0, 0, 1024, 768};
  }
  void TearDown() override {
    // The dialog is closed while the window layer still knows its window. The result is ignored,
    // as having no dialog open is normal here.
    CloseModelessDialog();
    ResetWindowLayer();
    ClearMessageHooks();
  }
  WindowId Make(int w, int h) {
    WindowDesc d;
    d.width = w;
    d.height = h;
    return CreateAppWindow(d);
  }
};

TEST_F(WindowHelpersTest, CentringAndClampingToTheScreen) {
  const WindowId ref = Make(400, 300);
  struct Case {
    const char* name;
    int w, h;
    int ref_x, ref_y;  // reference window position; -1: centre on the screen
    int x, y;          // expected position
  };
  // On the screen: (1024 - 200) / 2 = 412. On the 400 x 300 reference at (100, 50): 100 + (400 -
  // 100) / 2 = 250. Past the right edge: 800 + 50 = 850 is pulled back to 1024 - 300 = 724. A
  // window larger than the screen would get -88 and is held at 0, so its top left corner stays
  // visible.
  const Case cases[] = {
      {"on the screen", 200, 100, -1, -1, 412, 334},
      {"larger than the screen", 1200, 900, -1, -1, 0, 0},
      {"on a window", 100, 100, 100, 50, 250, 150},
      {"past the right and bottom edges", 300, 300, 800, 600, 724, 468},
      {"past the left and top edges", 300, 300, -200, -150, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowId w = Make(c.w, c.h);
    if (c.ref_x != -1) MoveAppWindow(ref, c.ref_x, c.ref_y);
    CenterWindowOn(w, c.ref_x == -1 ? 0 : ref);
    WindowRect r;
    ASSERT_TRUE(GetAppWindowRect(w, &r));
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
    EXPECT_EQ(r.w, c.w);  // size unchanged
    DestroyAppWindow(w);
  }
  // On the screen, unclamped.
  const WindowId big = Make(1200, 900);
  // The same size gave (0, 0) in the table above; here the plain result stands: (1024 - 1200) / 2
  // = -88 and (768 - 900) / 2 = -66.
  CenterWindowOnScreen(big);
  WindowRect r;
  ASSERT_TRUE(GetAppWindowRect(big, &r));
  EXPECT_EQ(r.x, -88);
  EXPECT_EQ(r.y, -66);
}

TEST_F(WindowHelpersTest, ImeOffStopsTextInputAndFiltersTheStatusWindow) {
  // The last two rows show that message and code must both match: another notification, or another
  // message, is left for the rest of the chain.
  const struct {
    u32 msg;
    u64 wParam;
    int claimed;
  } cases[] = {
      {WM_IME_NOTIFY, IMN_CLOSESTATUSWINDOW, 1}, {WM_IME_NOTIFY, IMN_OPENSTATUSWINDOW, 1},
      {WM_IME_NOTIFY, 3, 0},                     {WM_KEYDOWN, 1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FilterImeStatusNotify(0, c.msg, c.wParam, 0), c.claimed) << c.msg << "/" << c.wParam;
  DisableIme();
  EXPECT_FALSE(IsTextInputEnabled());
  EXPECT_FALSE(NullWindow().text_input);
  // Adding the filter again is used as a probe: the result 1 shows that DisableIme had installed
  // it.
  EXPECT_EQ(AddMessageHook(&FilterImeStatusNotify), 1);  // already in the chain
  DisableIme();  // twice is harmless: still one hook
  EnableIme();
  EXPECT_TRUE(NullWindow().text_input);
  EXPECT_EQ(RemoveMessageHook(&FilterImeStatusNotify), 1);  // gone
}

TEST_F(WindowHelpersTest, OneModelessDialogAtATime) {
  // With nothing open, closing reports 1, while a successful open reports 0.
  EXPECT_EQ(CloseModelessDialog(), 1);
  ASSERT_EQ(OpenModelessDialog(0, "NAMECACHE"), 0);
  const WindowId first = GetModelessDialog();
  ASSERT_NE(first, 0u);
  WindowRect r;
  ASSERT_TRUE(GetAppWindowRect(first, &r));
  EXPECT_EQ(r.x, (1024 - r.w) / 2);  // centred on the screen when it opens
  EXPECT_EQ(r.y, (768 - r.h) / 2);
  ASSERT_EQ(OpenModelessDialog(0, "NAMECACHE"), 0);
  EXPECT_FALSE(IsAppWindow(first));  // replaced
  const WindowId second = GetModelessDialog();
  // The replacement has an id of its own, so an id kept from the first dialog does not come to
  // mean the second.
  EXPECT_NE(second, first);
  // Any command ends it.
  SendWindowMessage(second, WM_COMMAND, 1, 0);
  EXPECT_FALSE(IsAppWindow(second));
  EXPECT_EQ(GetModelessDialog(), 0u);
  EXPECT_EQ(CloseModelessDialog(), 1);
  // The null backend now refuses to create windows, and the failure comes back as -1. SetUp clears
  // the flag for the next test.
  NullWindow().fail_create = true;
  EXPECT_EQ(OpenModelessDialog(0, "NAMECACHE"), -1);
  EXPECT_EQ(OpenModelessDialog(0, ""), -1);
}

// The affinity change is made in a child process, as it would otherwise hold for all later tests.
// The child picks the processor it is running on, which it is surely allowed to use, and returns
// the count as its exit code; 100 marks a failed system call.
TEST(SystemTests, TheProcessorCountIsWhatThisProcessMayRunOn) {
  EXPECT_EQ(GetProcessorCount(), AffinityProcessorCount());
  // Held to one processor, the count is one, whatever the machine has.
  EXPECT_EXIT(
      {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) std::_Exit(100);
        std::_Exit(AffinityProcessorCount());
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(SystemTests, LeadBytesOfShiftJis) {
  // The values sit on both sides of the range edges: lead bytes are 0x81 to 0x9F and 0xE0 to 0xFC.
  // Taking 0xA0 to 0xDF for lead bytes would swallow the byte after a half-width katakana.
  for (int b : {0x80, 0xA0, 0xDF, 0xFD, 0xFF}) EXPECT_FALSE(IsSjisLeadByte(static_cast<u8>(b))) << b;
  for (int b : {0x81, 0x9F, 0xE0, 0xFC}) EXPECT_TRUE(IsSjisLeadByte(static_cast<u8>(b))) << b;
}

TEST(CheckFile, FoundWhereTheEngineFindsFiles) {
  // Archive sets are process-wide, so those of earlier tests are dropped before the base folder is
  // set.
  ResetArchiveSetsForTests();
  const fs::path dir = TempFolder("chk");
  std::ofstream(dir / "here.txt") << "x";
  SetArchiveBaseDir(dir.string().c_str());
  EXPECT_EQ(CheckFileExists("here.txt"), 1);
  EXPECT_EQ(CheckFileExists("missing.txt"), 0);
  EXPECT_EQ(CheckFileExists(nullptr), 0);
  ResetArchiveSetsForTests();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quenor
