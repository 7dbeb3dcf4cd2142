// The names of files written for the user: under the save root start-up chose, or as given.
#include <gtest/gtest.h>

#include "platform/sjis.h"
#include "shell/startup.h"

namespace quenor {
namespace {

TEST(SaveRootPrefix, NamesGoUnderTheSaveRootOrStandAlone) {
  ResetStartupStateForTests();
  EXPECT_EQ(PrefixSaveRoot("debugout.log"), "debugout.log");
  SetSaveRootForTests("C:\\Games\\" + Utf8ToCp932("表"), "/tmp");
  const std::string a = PrefixSaveRoot("debugout.log");
  const std::string b = PrefixSaveRoot("savedata\\quenor_last.sav");
  EXPECT_EQ(Cp932ToUtf8(a), "C:\\Games\\表\\debugout.log") << "a second call leaves the first name alone";
  EXPECT_EQ(Cp932ToUtf8(b), "C:\\Games\\表\\savedata\\quenor_last.sav");
  ResetStartupStateForTests();
}

}  // namespace
}  // namespace quenor
