// The fast loop beside its checked handlers: a registered handler replacing a built-in opcode
// runs instead of the inline form, removing it brings the built-in one back, and an opcode
// given a layout by its handler is stepped over by that length.
#include "vm_fixture.h"

namespace quenor::vmtest {
namespace {

class FastLoopTest : public VmTest {
 protected:
  i32 RunFor(const std::string& body, const char* variable) {
    EXPECT_EQ(RunBody(body), kRunNothingLeft);
    const i32 v = GetVariableIntByName(variable);
    ReleaseQuenor();
    ResetGlobalVariables();
    return v;
  }
};

// Adds as a*100+b: a stand-in that differs from the built-in add.
void HundredAdd(u16) {
  TValue* b = StackTop();
  TValue* a = b - 1;
  SetInt(a, a->payload.i * 100 + b->payload.i);
  --CurrentFrame()->top;
}

TEST_F(FastLoopTest, ARegisteredHandlerReplacesTheInlineForm) {
  const std::string body = " push.i 2\n push.i 3\n add.i\n st.set.i.d @r\n load.i @r\n push.i 4\n add.i\n st.set.i.d @s\n";
  for (TInterpreterLoop loop : {TInterpreterLoop::kFast, TInterpreterLoop::kReference}) {
    SelectInterpreterLoop(loop);
    RegisterOpcodeHandler(0x118, HundredAdd);
    EXPECT_EQ(RunFor(body, "@s"), 20304) << static_cast<int>(loop);
    RegisterOpcodeHandler(0x118, nullptr);
    EXPECT_EQ(RunFor(body, "@s"), 9) << static_cast<int>(loop);
  }
  SelectInterpreterLoop(TInterpreterLoop::kFast);
}

// Takes one operand word and pushes it.
void PushWord(u16) { StackPushInt(ReadCodeS16()); }

// The layout a handler declares is the length the code verifier and the tools give the
// instruction; without one the instruction's length is its handler's business.
TEST_F(FastLoopTest, ARegisteredOpcodeHasTheLengthItsLayoutGives) {
  const u8 code[] = {0xE0, 0x08, 0x00, 0x08, 0x2B, 0x08};
  struct Row {
    bool registered;
    TOperandLayout layout;
    size_t length;
  };
  const Row rows[] = {{false, TOperandLayout::kUndefined, 2},  // not an instruction: the next word follows
                      {true, TOperandLayout::kLine, 4},
                      {true, TOperandLayout::kOpaque, 0}};
  for (const Row& r : rows) {
    if (r.registered) RegisterOpcodeHandler(0x8E0, PushWord, r.layout);
    EXPECT_EQ(InstructionLength(code, code + sizeof code), r.length);
    EXPECT_EQ(IsDefinedOpcode(0x8E0), r.registered);
    if (r.registered) {
      EXPECT_EQ(RunFor(" .word 0x8E0\n .word 0x800\n st.set.i.d @r\n", "@r"), 0x800);
      RegisterOpcodeHandler(0x8E0, nullptr);
    }
  }
}

}  // namespace
}  // namespace quenor::vmtest
