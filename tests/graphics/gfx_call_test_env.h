// Shared set-up of the page, pixel, view, transform and motion call tests: the dispatcher with
// a main thread and a test clock, the compositor state (CLIENT_WIDTH 64, cells of 4 x 8), a
// 32 x 24 front page, in-memory image files, and value builders for the calls' arguments.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "compose_test_env.h"
#include "graphics/page_calls.h"
#include "graphics/pixel_calls.h"
#include "graphics/sprite_motion.h"
#include "graphics/transform.h"
#include "graphics/view_calls.h"
#include "image_test_env.h"
#include "platform/sjis.h"
#include "rctpack.h"
#include "vm/dispatch_fixture.h"

namespace quenor::test {

class GfxCallTest : public disptest::DispatchFixture {
 protected:
  void SetUp() override {
    DispatchFixture::SetUp();
    BeginCompose("CLIENT_WIDTH\t64\nCLIENT_HEIGHT\t48\n");
    RegisterSpriteSyscalls();
    RegisterSpriteMotionSyscalls();
    RegisterPageSyscalls();
    RegisterViewSyscalls();
    RegisterPixelSyscalls();
    RegisterTransformSyscalls();
    InstallMemFiles(&files_);
    SetImageCacheBudget(0);
    front_ = CreatePage24(32, 24, true);
    ChangeFrontPage(front_);
    g_reports.clear();
  }
  void TearDown() override {
    ResetViewCallsForTests();
    UninstallMemFiles();
    EndCompose();
    DispatchFixture::TearDown();
  }

  // Runs the call with the arguments in script order (each value goes to the stack once, which
  // frees it); its one result.
  TValue RunValue(const char* name, std::initializer_list<TValue> args = {}) {
    return RunValues(name, std::vector<TValue>(args));
  }
  TValue RunValues(const char* name, const std::vector<TValue>& args) {
    u32 key = 0;
    EXPECT_TRUE(SyscallKeyOfName(name, &key)) << name;
    const TValue* a = args.data();
    for (size_t i = args.size(); i-- > 0;) StackPushValue(a[i]);
    const i32 before = Top();
    Call(key, static_cast<i32>(args.size()));
    EXPECT_EQ(Top(), before - static_cast<i32>(args.size()) + 1) << name << " pushes one result";
    TValue r = *StackTop();
    if (IsObjectType(r.type)) r.payload.raw = 0;
    StackPop();
    return r;
  }
  i32 Run(const char* name, std::initializer_list<TValue> args = {}) { return RunValue(name, args).payload.i; }
  i32 RunList(const char* name, const std::vector<TValue>& args) { return RunValues(name, args).payload.i; }

  static TValue I(i64 v) {
    TValue t{};
    SetInt(&t, static_cast<i32>(v));
    return t;
  }
  static TValue F(float f) {
    TValue t{};
    SetFloat(&t, f);
    return t;
  }
  static TValue S(const char* utf8) {
    TValue t{};
    t.type = kTypeString;
    t.payload.s = NewString(SJ(utf8));
    return t;
  }
  static TValue H(const TPage* p) { return I(ScriptHandleOfPage(const_cast<TPage*>(p))); }
  static TValue HS(const TSprite* s) { return I(s ? s->handle : 0); }
  // An int array of dim0 x dim1 x dim2 filled from `values` (the rest 0).
  static TValue Arr(const std::vector<i32>& values, i32 dim2 = 256, i32 dim1 = 1, i32 dim0 = 1) {
    TValue t{};
    t.type = kTypeIntArray;
    t.payload.a = NewArray(kTypeIntArray, dim0, dim1, dim2);
    for (size_t i = 0; i < values.size() && static_cast<i64>(i) < ArrayElementCount(t.payload.a); ++i)
      t.payload.a->elements[i].i = values[i];
    return t;
  }
  static TValue Fill(i32 v, i32 n = 256) { return Arr(std::vector<i32>(static_cast<size_t>(n), v), n); }

  // The reports since the last call, as UTF-8 texts without their location prefix.
  std::vector<std::string> Reports() {
    std::vector<std::string> out;
    for (const std::string& r : g_reports) {
      std::string u = Cp932ToUtf8(r);
      const size_t at = u.rfind(") : ");
      out.push_back(at == std::string::npos ? u : u.substr(at + 4));
    }
    g_reports.clear();
    return out;
  }
  static std::vector<std::string> One(const char* text) { return {text}; }

  void AddRct(const std::string& name, u32 w, u32 h, const std::vector<u8>& bgr) {
    files_.files[name] = rctpack::MakeRct(bgr, w, h);
  }
  void AddRc8(const std::string& name, u32 w, u32 h, const std::vector<u8>& idx) {
    files_.files[name] = rctpack::MakeRc8(idx, rctpack::GreyRamp(), w, h);
  }

  static std::vector<u8> Bytes(const TPage* p) { return std::vector<u8>(p->bits, p->bits + p->ByteCount()); }
  // The pixel bytes without the row padding.
  static std::vector<u8> Visible(const TPage* p) {
    std::vector<u8> v;
    const size_t row = static_cast<size_t>(p->width) * (p->is8Bit ? 1 : 3);
    for (i32 y = 0; y < p->height; ++y) v.insert(v.end(), p->Row(y), p->Row(y) + row);
    return v;
  }
  static std::vector<u8> Pixel(const TPage* p, i32 x, i32 y) {
    const u8* q = p->Row(y) + (p->is8Bit ? x : 3 * x);
    return p->is8Bit ? std::vector<u8>{q[0]} : std::vector<u8>{q[0], q[1], q[2]};
  }
  static TPage* Solid(i32 w, i32 h, u8 v, bool is8 = false) {
    TPage* p = is8 ? CreatePage8(w, h, false) : CreatePage24(w, h, false);
    std::memset(p->bits, v, p->ByteCount());
    return p;
  }
  static TPage* AlphaOf(TPage* p, u8 v) {
    p->alphaPage = Solid(p->width, p->height, v, true);
    p->ownsAlpha = 1;
    return p->alphaPage;
  }

  MemFiles files_;
  TPage* front_ = nullptr;
};

}  // namespace quenor::test
