// The mahjong host over the VM: variables through the eternal and global tables, boxes, error
// log and settings, and the registration of the mahjong system calls with the dispatcher.
#include <algorithm>
#include <array>
#include <utility>

#include "files/accessors.h"
#include "files/boxes.h"
#include "files/crc.h"
#include "mahjong/bridge.h"
#include "mahjong/syscalls.h"
#include "vm/dispatch.h"
#include "vm/script_errors.h"
#include "vm/value.h"
#include "vm/variables.h"

namespace quenor {
namespace {

// Connects the mahjong code to the script VM in both directions. The host class finds script
// variables by the CRC-32 of their names and copies integers and integer arrays between them and
// native memory, answering with a result code when a variable is missing or of the wrong type. For
// incoming calls, registration installs the host and binds the entries of the call table to
// numbered handlers. A handler reads its arguments from the VM stack, runs the call and pushes one
// integer result.
class TVmMahjongHost final : public TMahjongHost {
 public:
  TMjVarResult ReadInt(std::string_view name, bool eternal, i32* out) override {
    TValue* v = Find(name, eternal);
    if (!v) return TMjVarResult::kMissing;
    if (v->type != kTypeInt) return TMjVarResult::kWrongType;
    *out = v->payload.i;
    return TMjVarResult::kOk;
  }
  // Writes to an existing integer variable; it neither creates one nor changes its type.
  TMjVarResult WriteInt(std::string_view name, bool eternal, i32 value) override {
    TValue* v = Find(name, eternal);
    if (!v) return TMjVarResult::kMissing;
    if (v->type != kTypeInt) return TMjVarResult::kWrongType;
    SetInt(v, value);
    return TMjVarResult::kOk;
  }
  TMjVarResult ReadIntArray(std::string_view name, i32* dst, int capacity) override {
    TArrayObj* a = nullptr;
    const TMjVarResult r = FindArray(name, &a);
    if (r != TMjVarResult::kOk) return r;
    // The shorter side limits the copy. If the script array is shorter than the capacity, the rest
    // of dst keeps its old contents.
    const i64 n = std::min<i64>(Count(a), capacity);
    for (i64 i = 0; i < n; ++i) dst[i] = a->elements[i].i;
    return TMjVarResult::kOk;
  }
  TMjVarResult WriteIntArray(std::string_view name, const i32* src, int capacity) override {
    TArrayObj* a = nullptr;
    const TMjVarResult r = FindArray(name, &a);
    if (r != TMjVarResult::kOk) return r;
    const i64 n = std::min<i64>(Count(a), capacity);
    // The cast to u32 prevents sign extension should raw be wider than 32 bits: -1 is stored as
    // 0xFFFFFFFF.
    for (i64 i = 0; i < n; ++i) a->elements[i].raw = static_cast<u32>(src[i]);
    return TMjVarResult::kOk;
  }
  // The text is passed as an argument, so a percent sign in it is not taken as a format.
  void ShowBox(std::string_view text) override { ShowErrorBox("%s", {text}); }
  void ScriptError(std::string_view text) override { LogScriptError("%s", text); }
  int Nanido() override { return GetNanido(); }
  int GameSpeed() override { return GetGameSpeed(); }
  void Log(std::string_view text) override { WriteDebugLog(text); }

 private:
  static TValue* Find(std::string_view name, bool eternal) {
    TVariableTable* t = eternal ? GetEternalTable() : GetGlobalTable();
    if (!t) return nullptr;
    const i32 i = FindInTable(*t, ComputeCrc32(name));
    return i < 0 ? nullptr : &t->slots[i];
  }
  // Element count the copy uses: dim1 x dim2 (a 1-D array of n is {1, 1, n}).
  static i64 Count(const TArrayObj* a) {
    // Multiplying in 64 bits avoids overflow. The clamp then keeps the count within the elements
    // the array really has: 3 x 14 gives 42, or fewer if the array is smaller.
    const i64 n = static_cast<i64>(a->dim1) * a->dim2;
    return std::clamp<i64>(n, 0, ArrayElementCount(a));
  }
  static TMjVarResult FindArray(std::string_view name, TArrayObj** out) {
    TValue* v = Find(name, false);
    if (!v) return TMjVarResult::kMissing;
    // The type is tested before the payload, since the array pointer is meaningful for array
    // values alone.
    if (v->type != kTypeIntArray || !v->payload.a || v->payload.a->element_type != kTypeInt)
      return TMjVarResult::kWrongType;
    *out = v->payload.a;
    return TMjVarResult::kOk;
  }
};

i32 ArgAsInt(const TValue& v, const char* call) {
  if (v.type == kTypeInt) return v.payload.i;
  if (v.type == kTypeFloat) return FloatToIntTrunc(v.payload.f);
  LogScriptError("%s: argument is not a number", call);
  return 0;
}

// Must be at least the length of the call table, because registration stops at this limit; the
// table has 30 entries.
constexpr int kHandlerSlots = 32;

// The handler signature carries no call number, so the index is built into a separate
// instantiation for each slot.
template <int I>
i32 MahjongHandler(i32 argc, bool) {
  int count = 0;
  const TMahjongCall* calls = MahjongCalls(&count);
  if (I >= count) {
    StackPushInt(0);
    return 0;
  }
  const TMahjongCall& call = calls[I];
  i32 args[4] = {};
  const int n = std::clamp<i32>(argc, 0, 4);
  if (n > 0) {
    const TValue* top = StackTop();
    // The first argument lies on top of the stack and later ones below it. They are read here, not
    // popped.
    for (int i = 0; i < n; ++i) args[i] = ArgAsInt(top[-i], call.name);
  }
  // The real argument count is passed on, not the one capped at 4, so that RunMahjongCall can
  // report a shortage.
  StackPushInt(RunMahjongCall(call, args, std::max<i32>(argc, 0)));
  return 0;
}

template <size_t... I>
constexpr std::array<TSyscallHandler, sizeof...(I)> MakeHandlers(std::index_sequence<I...>) {
  return {&MahjongHandler<static_cast<int>(I)>...};
}
constexpr auto kHandlers = MakeHandlers(std::make_index_sequence<kHandlerSlots>());

}  // namespace

void RegisterMahjongSyscalls() {
  // Static, because the mahjong code keeps using this pointer after registration returns.
  static TVmMahjongHost host;
  SetMahjongHost(&host);
  int count = 0;
  const TMahjongCall* calls = MahjongCalls(&count);
  for (int i = 0; i < count && i < kHandlerSlots; ++i)
    RegisterSyscall(calls[i].key, kHandlers[static_cast<size_t>(i)], TSyscallKind::kPlain);
}

}  // namespace quenor
