// The settings store: round trips, escaping, types, size limit, durability across _exit, deletion.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/settings.h"
#include "files_test_util.h"
#include "platform/settings_store.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

using testing_files::FilesTest;
using testing_files::WriteFile;

class SettingsTest : public FilesTest {
 protected:
  // Reads the values file as raw bytes, past the store, so that tests can check the escaping
  // itself. A missing file gives an empty string.
  std::string FileText() {
    std::ifstream in(dir_ + "/config/G/L.reg", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST_F(SettingsTest, ValuesRoundTripAsText) {
  // The second byte of both characters is 0x5C, the backslash, which is also the escape character
  // of the file. Code that handled them carelessly would break the text on reading.
  const std::string tricky = std::string("a=b\\c\n\x01\x7F ") + "\x83\x5C\x95\x5C";  // ソ表
  struct Case {
    const char* name;
    std::string value;
  } cases[] = {{"MusicVolume", "650"}, {"Empty", ""}, {"Tricky", tricky}, {"Name=With:Marks#", "x"},
               {"\x83\x7C\x83\x7C", "sjis name"}};
  // All values are written before the first is read, so this also shows that a later write keeps
  // the earlier values.
  for (const Case& c : cases) ASSERT_EQ(WriteSettingString("G", "L", c.name, c.value.c_str()), 0) << c.name;
  for (const Case& c : cases) {
    char buf[600];
    EXPECT_EQ(ReadSettingString("G", "L", c.name, "def", buf, sizeof buf), 0) << c.name;
    EXPECT_EQ(std::string(buf), c.value.substr(0, c.value.find('\0'))) << c.name;
  }
  // One line per value, non-printing bytes escaped, CP932 bytes kept.
  std::string text = FileText();
  EXPECT_NE(text.find("MusicVolume=650\n"), std::string::npos);
  // Backslashes are escaped byte by byte, even inside a two-byte character: the lead byte 0x83
  // stays raw and its 0x5C becomes the four characters \x5C. The "=" in the value stays, since the
  // first "=" on the line has already ended the name.
  EXPECT_NE(text.find("Tricky=a=b\\x5Cc\\x0A\\x01\\x7F \x83\\x5C\x95\\x5C\n"), std::string::npos);
  // In a name "=" and ":" must be escaped, or they would end the name or start a type such as
  // ":dword".
  EXPECT_NE(text.find("Name\\x3DWith\\x3AMarks\\x23=x\n"), std::string::npos);
  // Overwriting keeps one value of that name.
  ASSERT_EQ(WriteSettingInt("G", "L", "MusicVolume", -12), 0);
  EXPECT_EQ(ReadSettingInt("G", "L", "MusicVolume", 0), -12);
  EXPECT_EQ(FileText().find("MusicVolume=650"), std::string::npos);
}

TEST_F(SettingsTest, NamesIgnoreLetterCaseAndKeepTheCaseFirstWritten) {
  ASSERT_EQ(WriteSettingString("Game", "Local", "Volume", "1"), 0);
  ASSERT_EQ(WriteSettingString("GAME", "local", "VOLUME", "2"), 0);
  ASSERT_EQ(WriteSettingString("game", "LOCAL", SJ("ＡＢ"), "3"), 0);
  ASSERT_EQ(WriteSettingString("game", "LOCAL", SJ("ａｂ"), "4"), 0);  // full-width letters fold too
  EXPECT_EQ(ReadSettingString("gAmE", "lOcAl", "volume", "none"), "2");
  EXPECT_EQ(ReadSettingString("gAmE", "lOcAl", SJ("ａＢ"), "none"), "4");
  std::vector<std::string> files;
  // On a file system that tells letter case apart, a second spelling of "Game" or "Local" would
  // show up here as another entry.
  for (auto& e : std::filesystem::recursive_directory_iterator(dir_ + "/config"))
    files.push_back(e.path().string().substr(dir_.size()));
  // Directory iteration has no fixed order.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"/config/Game", "/config/Game/Local.reg"}));
  std::ifstream in(dir_ + "/config/Game/Local.reg", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Updated values keep their place as well as the spelling of their name.
  EXPECT_EQ(text.str(), "Volume=2\n" + std::string(SJ("ＡＢ")) + "=4\n");
  EXPECT_EQ(DeleteSettingsTree("GAME", "LOCAL"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/config/Game"));
}

TEST_F(SettingsTest, DefaultsStandForMissingOddAndOverLongValues) {
  // Written by hand, as it holds lines the setting writers are not shown to produce. The lengths
  // 511 and 512 lie on either side of the limit: with its terminator, 511 bytes just fill a
  // 512-byte buffer.
  WriteFile(dir_ + "/config/G/L.reg",
            "Numeric:dword=5\nText=12abc\nBig=" + std::string(511, 'b') + "\nHuge=" + std::string(512, 'h') +
                "\nbroken line without equals\n");
  char buf[8];
  // The result -1 tells the caller that the default was used, even though the buffer is filled.
  EXPECT_EQ(ReadSettingString("G", "L", "Missing", "default-long", buf, sizeof buf), -1);
  EXPECT_STREQ(buf, "default");  // cut to size - 1
  EXPECT_EQ(ReadSettingInt("G", "L", "Numeric", 77), 77);  // not a string value
  // Leading digits are taken and the rest is ignored.
  EXPECT_EQ(ReadSettingInt("G", "L", "Text", 0), 12);
  EXPECT_EQ(ReadSettingString("G", "L", "Big", "").size(), 511u);
  EXPECT_EQ(ReadSettingString("G", "L", "Huge", "d"), "d");  // does not fit the 512-byte read
  // A missing values file counts the same as a missing value.
  EXPECT_EQ(ReadSettingInt("G", "Other", "Text", 3), 3);
  EXPECT_EQ(ReadSettingString("G", "L", "text", "d"), "12abc");  // value names ignore case
}

TEST_F(SettingsTest, WritesSurviveAProcessThatEndsAbruptly) {
  // The "threadsafe" style would start the program anew and run the test's set-up again in the
  // child, and the parent would then look for the values in the wrong folder.
  GTEST_FLAG_SET(death_test_style, "fast");  // the child shares this test's folder
  // _Exit runs no destructors or exit handlers and flushes no streams, so values held back in
  // memory would be lost. Code 3 shows that the child got through all three writes.
  EXPECT_EXIT(
      {
        WriteSettingString("G", "L", "WinStat", "0");
        WriteSettingStringFlushed("G", "L", "AbnormalTerminateFlg", "1");
        WriteSettingInt("G", "L", "Count", 42);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  // The parent has written nothing itself, so these values can only come from the file.
  EXPECT_EQ(ReadSettingString("G", "L", "WinStat", "x"), "0");
  EXPECT_EQ(ReadSettingInt("G", "L", "AbnormalTerminateFlg", 0), 1);
  EXPECT_EQ(ReadSettingInt("G", "L", "Count", 0), 42);
  // No temporary files are left beside the values file.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_ + "/config/G")) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(SettingsTest, AValuesFileThatCannotBeReadIsNeverReplaced) {
  // Larger than the store reads: a write must fail rather than drop the values it holds.
  const std::string big = "Keep=1\n" + std::string((16u << 20) + 1, '#');
  WriteFile(dir_ + "/config/G/L.reg", big);
  EXPECT_EQ(WriteSettingString("G", "L", "New", "2"), -1);
  EXPECT_EQ(WriteSettingStringFlushed("G", "L", "New", "2"), -1);
  EXPECT_TRUE(FileText() == big);  // unchanged (compared whole, printed never: 16 MiB)
  // Reading fails softly: the caller gets its default, while the writes above report -1.
  EXPECT_EQ(ReadSettingString("G", "L", "New", "none"), "none");
  // A missing values file is simply created.
  EXPECT_EQ(WriteSettingString("G", "Fresh", "New", "2"), 0);
  EXPECT_EQ(ReadSettingString("G", "Fresh", "New", "none"), "2");
}

TEST_F(SettingsTest, KeyNamesFromTheEnvCannotLeaveTheConfigFolder) {
  // Write and read turn the odd names into the same path, so the value is still found although the
  // path is not the literal one.
  ASSERT_EQ(WriteSettingString("..", "../../escape", "v", "1"), 0);
  EXPECT_EQ(ReadSettingString("..", "../../escape", "v", "0"), "1");
  for (auto& e : std::filesystem::recursive_directory_iterator(dir_)) {
    std::string p = e.path().string();
    if (e.is_regular_file()) {
      // rfind from position 0 is a "starts with" test: the path must begin with the config folder.
      EXPECT_EQ(p.rfind(dir_ + "/config/", 0), 0u) << p;
    }
  }
}

TEST_F(SettingsTest, MachineValuesAreReadOnly) {
  // Machine values have a root folder of their own. The file is placed there directly because the
  // store refuses to write it.
  WriteFile(dir_ + "/machine/G/L.reg", "Ext=mci\n");
  char buf[16];
  EXPECT_EQ(ReadMachineSettingString("G", "L", "Ext", "d", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "mci");
  // Goes below the settings helpers to the registry-style call, which takes the full key with
  // "Software" in front. Both name the same values file.
  EXPECT_EQ(WriteRegistryString(RegRoot::kLocalMachine, "Software\\G\\L", "Ext", "new", true), -1);
  EXPECT_EQ(ReadMachineSettingString("G", "L", "Ext", "d", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "mci");
  EXPECT_EQ(DeleteMachineSettingsTree("G", "L"), -1);
  // Reading once more shows that the refused deletion removed nothing.
  EXPECT_EQ(ReadRegistryString(RegRoot::kLocalMachine, "Software\\G\\L", "Ext", "d", buf, sizeof buf), 0);
}

TEST_F(SettingsTest, DeletingTrees) {
  ASSERT_EQ(WriteSettingString("G", "L", "a", "1"), 0);
  // A key nested two levels below L, to show that deleting L takes its subkeys along.
  ASSERT_EQ(WriteRegistryString(RegRoot::kCurrentUser, "Software\\G\\L\\Sub\\Deep", "b", "2", false), 0);
  ASSERT_EQ(WriteSettingString("G", "Keep", "c", "3"), 0);
  EXPECT_EQ(DeleteSettingsTree("G", "L"), 0);
  EXPECT_EQ(ReadSettingString("G", "L", "a", "gone"), "gone");
  // Just the return code matters here, so no buffer is passed.
  EXPECT_EQ(ReadRegistryString(RegRoot::kCurrentUser, "Software\\G\\L\\Sub\\Deep", "b", "", nullptr, 0), -1);
  EXPECT_EQ(ReadSettingString("G", "Keep", "c", ""), "3");  // global stays: it still has a key
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/config/G"));
  EXPECT_EQ(DeleteSettingsTree("G", "Keep"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/config/G"));  // emptied global goes too
  EXPECT_EQ(DeleteSettingsTree("G", "Keep"), -1);             // nothing left to open
  ASSERT_EQ(WriteRegistryString(RegRoot::kCurrentUser, "Software\\X\\Y", "v", "1", false), 0);
  // The result codes differ: DeleteKeyTree returns 1 for success and 0 for failure, while
  // DeleteSettingsTree returns 0 and -1.
  EXPECT_EQ(DeleteKeyTree(RegRoot::kCurrentUser, "Software", "X"), 1);
  EXPECT_EQ(DeleteKeyTree(RegRoot::kCurrentUser, "Software", "X"), 0);
}

TEST_F(SettingsTest, DeletingNeverReachesTheWholeStore) {
  ASSERT_EQ(WriteSettingString("G", "L", "a", "1"), 0);
  ASSERT_EQ(WriteSettingString("Other", "Game", "b", "2"), 0);
  // Stands for another program's file: the user root is a config folder shared with others, so
  // deleting the root would take more than settings.
  WriteFile(dir_ + "/config/someapp/app.reg", "keep\n");
  // Each pair comes down to the "Software" key itself, by an empty, null or separator-only part.
  // That key maps to the config root, so carrying out such a request would erase everything below
  // it.
  struct Case {
    const char* parent;
    const char* sub;
  } cases[] = {{"Software", ""}, {"Software", nullptr}, {"", "Software"}, {"Software", "\\"}, {nullptr, "software"}};
  for (const Case& c : cases) {
    EXPECT_EQ(DeleteKeyTree(RegRoot::kCurrentUser, c.parent, c.sub), 0) << (c.parent ? c.parent : "null");
    EXPECT_EQ(ReadSettingString("G", "L", "a", "gone"), "1");
    EXPECT_EQ(ReadSettingString("Other", "Game", "b", "gone"), "2");
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/config/someapp/app.reg"));
  }
  // The counterpart to the refusals: a properly named key is deleted, and its neighbour stays.
  EXPECT_EQ(DeleteKeyTree(RegRoot::kCurrentUser, "Software", "Other"), 1);
  EXPECT_EQ(ReadSettingString("Other", "Game", "b", "gone"), "gone");
  EXPECT_EQ(ReadSettingString("G", "L", "a", "gone"), "1");
}

// Built byte by byte so that the zero byte is included. Names and values are both tried because
// names escape more characters.
TEST(SettingsEscape, RoundTripsEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (bool is_name : {false, true}) {
    std::string esc = EscapeSettingsText(all, is_name);
    // A raw line feed would split the entry, as the file holds one value per line.
    EXPECT_EQ(esc.find('\n'), std::string::npos);
    EXPECT_EQ(UnescapeSettingsText(esc), all);
  }
  // An escape needs two hex digits after "\x".
  EXPECT_EQ(UnescapeSettingsText("\\x4"), "\\x4");  // a cut escape stays as written
}

}  // namespace
}  // namespace quenor

namespace quenor {
namespace {

// Does not use the fixture, because here the folder has to follow from the environment variables.
TEST(SettingsRoots, UserValuesLiveUnderXdgConfigHomeElseDotConfig) {
  std::string dir = testing_files::MakeTempDir("xdg");
  SetSettingsRootsForTests("", "");
  const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
  // Copied now, since setenv may invalidate the pointer from getenv. Later old_xdg serves just to
  // tell whether the variable was set.
  std::string saved_xdg = old_xdg ? old_xdg : "";
  const char* old_home = std::getenv("HOME");
  std::string saved_home = old_home ? old_home : "";
  setenv("XDG_CONFIG_HOME", (dir + "/xdg").c_str(), 1);
  // "Software" is left out of the path, the middle parts become folders and the last one becomes
  // the file name with ".reg".
  EXPECT_EQ(SettingsFilePath(SettingsRoot::kUser, {"Software", "G", "L"}), dir + "/xdg/G/L.reg");
  // A relative XDG_CONFIG_HOME is ignored, so the path falls back to .config under HOME.
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  setenv("HOME", (dir + "/home").c_str(), 1);
  EXPECT_EQ(SettingsFilePath(SettingsRoot::kUser, {"Software", "G", "L"}), dir + "/home/.config/G/L.reg");
  // Neither the home folder nor .config exists yet, so the write has to create the whole chain of
  // folders.
  ASSERT_EQ(WriteSettingString("G", "L", "v", "1"), 0);
  EXPECT_TRUE(std::filesystem::exists(dir + "/home/.config/G/L.reg"));
  if (old_xdg) setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
  if (old_home) setenv("HOME", saved_home.c_str(), 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quenor
