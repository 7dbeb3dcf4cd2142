// The env parser: tokens, blanks from "|", comments, [EOF], duplicates, long lines, the read limit.
#include <gtest/gtest.h>

#include <string>

#include "arcpack.h"
#include "files/env.h"
#include "files_test_util.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

using testing_files::FilesTest;
using testing_files::WriteFile;

std::string Value(const std::string& text, const char* key) {
  SetEnvTextForTests(text);
  return GetEnvString(key, "<default>");
}

TEST(EnvParser, LinesAndValues) {
  const std::string pipe_sjis = std::string("\x83\x7C|\x83\x7C");  // ポ|ポ: 0x7C is also a trail byte
  struct Case {
    std::string text;
    const char* key;
    std::string want;
  } cases[] = {
      {"TITLEBAR Two|Words\n", "TITLEBAR", "Two Words"},
      {"TITLEBAR Two Words\n", "TITLEBAR", "Two"},
      {"TITLEBAR " + pipe_sjis + "\n", "TITLEBAR", "\x83\x7C \x83\x7C"},
      {"TITLEBAR\t\tTabbed\r\n", "TITLEBAR", "Tabbed"},
      {"  CLIENT_WIDTH 800\n", "CLIENT_WIDTH", "<default>"},
      {"//CLIENT_WIDTH 800\n", "CLIENT_WIDTH", "<default>"},
      {"/CLIENT_WIDTH 800\n", "CLIENT_WIDTH", "<default>"},
      {"client_width 800\n", "CLIENT_WIDTH", "<default>"},
      {"CLIENT_WIDTH\n", "CLIENT_WIDTH", "<default>"},
      {"CLIENT_WIDTH 800\nCLIENT_WIDTH 1024\n", "CLIENT_WIDTH", "800"},
      {"A 1\n[EOF]\nB 2\n", "B", "<default>"},
      {"A 1\n[EOF]\nB 2\n", "A", "1"},
      {"KEY" + std::string(98, ' ') + "near\n", "KEY", "near"},
      {"KEY" + std::string(99, ' ') + "far\n", "KEY", "<default>"},
      {"NOEOL last", "NOEOL", "last"},
      {"CUT before\x1A" "AFTER 1\n", "AFTER", "<default>"},
      {"\xE3\x83\x9D\xE3 jp\n", "\xE3\x83\x9D\xE3", "jp"},
  };
  for (const Case& c : cases) EXPECT_EQ(Value(c.text, c.key), c.want) << c.text.substr(0, 40);
}

TEST(EnvParser, IntegersAndBuffers) {
  SetEnvTextForTests("W 800\nNEG -5\nJUNK 12px\nWORD abc\nLONG 0123456789\n");
  EXPECT_EQ(GetEnvInt("W", 640), 800);
  EXPECT_EQ(GetEnvInt("NEG", 0), -5);
  EXPECT_EQ(GetEnvInt("JUNK", 0), 12);
  EXPECT_EQ(GetEnvInt("WORD", 7), 0);
  EXPECT_EQ(GetEnvInt("MISSING", 7), 7);
  char buf[5];
  EXPECT_STREQ(GetEnvString("LONG", buf, sizeof buf, "d"), "0123");
  EXPECT_STREQ(GetEnvString("MISSING", buf, sizeof buf, "default"), "defa");
  SetEnvTextForTests("S \x83\x7C\x83\x7C\x83\x7C\n");
  char two[4];
  EXPECT_STREQ(GetEnvString("S", two, sizeof two, ""), "\x83\x7C");  // never half a character
}

TEST(EnvParser, LongLinesAndTheReadLimit) {
  // A 600-byte line is read in two pieces; the second one is not a line of its own.
  std::string text = "FIRST " + std::string(505, 'x') + " INNER 5\nAFTER 1\n";
  SetEnvTextForTests(text);
  EXPECT_EQ(GetEnvString("FIRST", "").size(), 505u);
  EXPECT_EQ(GetEnvInt("INNER", -1), -1);
  EXPECT_EQ(GetEnvInt("AFTER", -1), 1);
  // At most 400 reads, skipped lines included.
  std::string many;
  for (int i = 0; i < 399; ++i) many += "// comment\n";
  many += "LINE400 1\nLINE401 1\n";
  SetEnvTextForTests(many);
  EXPECT_EQ(GetEnvInt("LINE400", 0), 1);
  EXPECT_EQ(GetEnvInt("LINE401", 0), 0);
}

class EnvFileTest : public FilesTest {};

TEST_F(EnvFileTest, AnEnvEntryInsideAnArchiveEndsAtItsOwnSize) {
  std::string bytes, error;
  // The next entry must follow the env entry in the file: pick a name with a larger key.
  std::string next = "a.txt";
  while (arcpack::ArcKey32(next) < arcpack::ArcKey32("quenor.env")) next[0]++;
  // No [EOF] and no final line end: what follows in the archive must not be read as settings.
  ASSERT_TRUE(arcpack::BuildArchive(1, {{"quenor.env", "CLIENT_WIDTH 1024\nTITLE Game"}, {next, "\nCLIENT_HEIGHT 1\nOTHER 2\n"}},
                                    &bytes, &error)) << error;
  WriteFile(Path("update.arc"), bytes);
  ASSERT_EQ(OpenArchiveSet("update", 0), 1);
  SetEnvTextForTests("");
  EXPECT_EQ(LoadEnvFile("quenor.env"), 0);
  EXPECT_EQ(GetEnvInt("CLIENT_WIDTH", 0), 1024);
  EXPECT_EQ(GetEnvString("TITLE", ""), "Game");
  EXPECT_FALSE(HasEnvKey("OTHER"));
  EXPECT_FALSE(HasEnvKey("CLIENT_HEIGHT"));
}

TEST_F(EnvFileTest, AnEmptyEnvEntryInsideAnArchiveGivesNoSettings) {
  std::string bytes, error;
  std::string next = "a.txt";
  while (arcpack::ArcKey32(next) < arcpack::ArcKey32("quenor.env")) next[0]++;
  for (int version : {1, 2}) {
    SCOPED_TRACE(version);
    ResetArchiveSetsForTests();
    ASSERT_TRUE(arcpack::BuildArchive(version, {{"quenor.env", ""}, {next, "CLIENT_HEIGHT 1\nOTHER 2\n"}}, &bytes, &error))
        << error;
    WriteFile(Path("update.arc"), bytes);
    ASSERT_EQ(OpenArchiveSet("update", 0), 1);
    SetEnvTextForTests("");
    EXPECT_EQ(LoadEnvFile("quenor.env"), 0);
    EXPECT_FALSE(HasEnvKey("CLIENT_HEIGHT"));
    EXPECT_FALSE(HasEnvKey("OTHER"));
  }
  // A loose env file is read to its end.
  ResetArchiveSetsForTests();
  WriteFile(Path("game/quenor.env"), "CLIENT_WIDTH 800\n");
  SetArchiveBaseDir(Path("game").c_str());
  SetEnvTextForTests("");
  EXPECT_EQ(LoadEnvFile("quenor.env"), 0);
  EXPECT_EQ(GetEnvInt("CLIENT_WIDTH", 0), 800);
}

}  // namespace
}  // namespace quenor
