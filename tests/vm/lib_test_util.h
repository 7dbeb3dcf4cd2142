// Set-up for the script-library tests: every library family registered on top of the VM test
// fixture, and single calls assembled into a small object, run through the interpreter loop and
// their one result captured.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "files/accessors.h"
#include "files/env.h"
#include "platform/settings_store.h"
#include "platform/sjis.h"
#include "vm/lib_calls.h"
#include "vm/vm_fixture.h"

namespace quenor::libtest {
using vmtest::kCapture;

// One argument of a call, written as the script source writes it.
struct LibArg {
  std::string source;  // the push instruction
  static LibArg Int(i32 x) { return {" push.i " + std::to_string(x) + "\n"}; }
  static LibArg Float(float f) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " push.fbits 0x%08X\n", FloatToBits(f));
    return {buf};
  }
  // UTF-8 text (converted to CP932 by the assembler).
  static LibArg Text(std::string_view utf8) {
    std::string s;
    for (unsigned char c : utf8) {
      if (c == '"' || c == '\\' || c < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", c);
        s += buf;
      } else {
        s += static_cast<char>(c);
      }
    }
    return {" push.s \"" + s + "\"\n"};
  }
  // CP932 bytes as they are.
  static LibArg Bytes(std::string_view cp932) {
    std::string s;
    for (unsigned char c : cp932) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    }
    return {" push.s \"" + s + "\"\n"};
  }
  // Source that leaves any value on the stack (an array made by a call, a variable...).
  static LibArg Source(std::string text) { return {std::move(text)}; }
};
inline LibArg I(i32 x) { return LibArg::Int(x); }
inline LibArg F(float f) { return LibArg::Float(f); }
inline LibArg S(std::string_view utf8) { return LibArg::Text(utf8); }
inline LibArg B(std::string_view cp932) { return LibArg::Bytes(cp932); }

// Source of one call: the arguments pushed last first (the first ends on top), the call kept,
// its result captured and popped.
inline std::string CallSource(const std::string& name, const std::vector<LibArg>& args) {
  std::string s;
  for (size_t i = args.size(); i-- > 0;) s += args[i].source;
  s += " sys " + name + " " + std::to_string(args.size()) + "\n" + vmtest::kCapture + " pop\n";
  return s;
}

inline void RegisterWholeLibrary() {
  RegisterBoxSyscalls();
  RegisterNumberSyscalls();
  RegisterArraySyscalls();
  RegisterStringSyscalls();
  RegisterRegistrySyscalls();
  RegisterEngineSyscalls();
  RegisterTextFileSyscalls();
  RegisterVariableSyscalls();
  RegisterDialogSyscalls();
  RegisterDateSyscalls();
}

class LibTest : public vmtest::VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    // Settings in the test's own folder, no env values.
    SetSettingsRootsForTests((root_ / "config").string(), (root_ / "machine").string());
    SetEnvTextForTests("");
    ResetAccessorsForTests();
    RegisterWholeLibrary();
    ASSERT_EQ(DescribeRefusedRegistrations(), "");
  }
  void TearDown() override {
    ResetLibraryServices();
    SetSettingsRootsForTests("", "");
    SetEnvTextForTests("");
    ResetAccessorsForTests();
    VmTest::TearDown();
  }

  // Runs a body to its end; false (with a failure) when the loop did not end normally.
  bool Run(const std::string& body) {
    g_captured_base_ = g_captured.size();
    const i32 r = RunBody(body);
    EXPECT_EQ(r, kRunNothingLeft) << body;
    FreeAllThreads();
    ReleaseQuenor();
    return r == kRunNothingLeft;
  }
  // The result of one call (a copy the fixture releases at the end).
  const TValue& Call(const std::string& name, const std::vector<LibArg>& args = {}) {
    static TValue none{};
    const size_t before = g_captured.size();
    if (!Run(CallSource(name, args)) || g_captured.size() != before + 1) {
      ADD_FAILURE() << name << " left no result";
      return none;
    }
    return g_captured.back().value;
  }
  i32 CallInt(const std::string& name, const std::vector<LibArg>& args = {}) {
    const TValue& v = Call(name, args);
    EXPECT_EQ(v.type, kTypeInt) << name;
    return v.payload.i;
  }
  float CallFloat(const std::string& name, const std::vector<LibArg>& args = {}) {
    const TValue& v = Call(name, args);
    EXPECT_EQ(v.type, kTypeFloat) << name;
    return v.payload.f;
  }
  // A text result as CP932 bytes.
  std::string CallBytes(const std::string& name, const std::vector<LibArg>& args = {}) {
    const TValue& v = Call(name, args);
    EXPECT_EQ(v.type, kTypeString) << name;
    if (v.type != kTypeString || !v.payload.s) return "<not a string>";
    return std::string(v.payload.s->text, StringLength(v.payload.s));
  }
  // A text result as UTF-8.
  std::string CallText(const std::string& name, const std::vector<LibArg>& args = {}) {
    return Cp932ToUtf8(CallBytes(name, args));
  }

  size_t g_captured_base_ = 0;
};

}  // namespace quenor::libtest
