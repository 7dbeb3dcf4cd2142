// The mahjong variable list and its load/store through the host's variable tables.
#include "mahjong/bridge.h"

#include <cstddef>
#include <string>

#include "platform/format.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

// Carries values between a host's named script variables and the fields of TMahjongState. One
// table, kVars, drives it: an entry pairs a variable's full name and copy directions with the byte
// offset of its native field. LoadMahjongVars and StoreMahjongVars walk the table in order, find
// the field through MahjongVarStorage and pass it to the host's int or array call. The installed
// host is shared by all of them; with none installed, transfers and error reports do nothing. A
// failed transfer shows a box and the walk goes on.
TMahjongHost* g_host = nullptr;

struct TVarSlot {
  TMahjongVarInfo info;
  size_t offset;  // of the native storage in TMahjongState
};

// An int entry has capacity 1. The offset comes from offsetof, so the state struct has to stay
// standard-layout for it to be well defined.
#define MJ_INT(name, field, l, s) {{name, false, l, s, 1}, offsetof(TMahjongState, field)}
// The capacity is the field's whole size in ints, so a two-dimensional field counts flat: 3 x 14
// ints are 168 bytes, and 168 / 4 = 42 elements.
#define MJ_ARR(name, field, l, s) \
  {{name, true, l, s, static_cast<int>(sizeof(TMahjongState::field) / sizeof(i32))}, offsetof(TMahjongState, field)}

// The position of an entry is its index for MahjongVarList and MahjongVarStorage, and also the
// copy order. The two flags after the field are load and store: the CONFIG settings are read and
// never written back, the yaku results are written and never read.
const TVarSlot kVars[] = {
    MJ_INT("@M_my_score@GLOBAL", my_score, true, true),
    MJ_ARR("@M_my_pre_te#@GLOBAL", my_pre_te, true, true),
    MJ_ARR("@M_my_naki_flag#@GLOBAL", my_naki_flag, true, true),
    MJ_ARR("@M_my_naki_flag2#@GLOBAL", my_naki_flag2, true, true),
    MJ_ARR("@M_my_sute#@GLOBAL", my_sute, true, true),
    MJ_INT("@M_my_is_reach@GLOBAL", my_is_reach, true, true),
    MJ_INT("@M_my_reach_cyokugo@GLOBAL", my_reach_cyokugo, true, true),
    MJ_INT("@M_my_kaze@GLOBAL", my_kaze, true, true),
    MJ_INT("@M_my_luck@GLOBAL", my_luck, true, true),
    MJ_INT("@M_my_unluck@GLOBAL", my_unluck, true, true),
    MJ_INT("@M_tatioya@GLOBAL", tatioya, true, true),
    MJ_INT("@M_ba_kaze@GLOBAL", ba_kaze, true, true),
    MJ_INT("@M_ba_mawari@GLOBAL", ba_mawari, true, true),
    MJ_INT("@M_kan_kazu@GLOBAL", kan_kazu, true, true),
    MJ_INT("@M_ba_100ten@GLOBAL", ba_100ten, true, true),
    MJ_INT("@M_ba_1000ten@GLOBAL", ba_1000ten, true, true),
    MJ_ARR("@M_dora#@GLOBAL", dora, true, true),
    MJ_ARR("@M_dora_ura#@GLOBAL", dora_ura, true, true),
    MJ_INT("@M_qun_mode@GLOBAL", qun_mode, true, true),
    MJ_INT("@M_pi_tumo_nokori@GLOBAL", pi_tumo_nokori, true, true),
    MJ_ARR("@M_reach_sel_stat#@GLOBAL", reach_sel_stat, true, true),
    MJ_ARR("@M_com_end#@GLOBAL", com_end, true, true),
    MJ_ARR("@M_com_end2#@GLOBAL", com_end2, true, true),
    MJ_ARR("@M_com_endnaki#@GLOBAL", com_endnaki, true, true),
    MJ_ARR("@M_com_endnaki2#@GLOBAL", com_endnaki2, true, true),
    MJ_ARR("@M_com_do_reach#@GLOBAL", com_do_reach, true, true),
    MJ_ARR("@M_com_do_naki#@GLOBAL", com_do_naki, true, true),
    MJ_ARR("@M_com_te_susunda#@GLOBAL", com_te_susunda, true, true),
    MJ_ARR("@M_com_is_tenpai#@GLOBAL", com_is_tenpai, true, true),
    MJ_INT("@M_com_yuusen@GLOBAL", com_yuusen, true, true),
    MJ_ARR("@M_com_sute#@GLOBAL", com_sute, true, true),
    MJ_ARR("@M_com_score#@GLOBAL", com_score, true, true),
    MJ_ARR("@M_com_kaze#@GLOBAL", com_kaze, true, true),
    MJ_ARR("@M_com_pre_te#@GLOBAL", com_pre_te, true, true),
    MJ_ARR("@M_com_naki_flag#@GLOBAL", com_naki_flag, true, true),
    MJ_ARR("@M_com_naki_flag2#@GLOBAL", com_naki_flag2, true, true),
    MJ_ARR("@M_com_is_reach#@GLOBAL", com_is_reach, true, true),
    MJ_ARR("@M_com_reach_cyokugo#@GLOBAL", com_reach_cyokugo, true, true),
    MJ_ARR("@com_id#@GLOBAL", com_id, true, true),
    MJ_ARR("@com_lvl#@GLOBAL", com_lvl, true, true),
    MJ_ARR("@com_tuyosa#@GLOBAL", com_tuyosa, true, true),
    MJ_ARR("@com_luck#@GLOBAL", com_luck, true, true),
    MJ_ARR("@com_unluck#@GLOBAL", com_unluck, true, true),
    MJ_ARR("@ply_luck_seed#@GLOBAL", ply_luck_seed, true, true),
    MJ_ARR("@ply_unluck_seed#@GLOBAL", ply_unluck_seed, true, true),
    MJ_INT("@O_is_tumo_not_wait@GLOBAL", o_is_tumo_not_wait, true, true),
    MJ_INT("@O_is_quit@GLOBAL", o_is_quit, true, true),
    MJ_INT("@O_winner@GLOBAL", o_winner, true, true),
    MJ_INT("@O_is_tenho@GLOBAL", o_is_tenho, true, true),
    MJ_INT("@O_is_haitei@GLOBAL", o_is_haitei, true, true),
    MJ_INT("@O_is_tumo@GLOBAL", o_is_tumo, true, true),
    MJ_INT("@O_is_kan_cyokugo@GLOBAL", o_is_kan_cyokugo, true, true),
    MJ_INT("@O_is_kandora_akero@GLOBAL", o_is_kandora_akero, true, true),
    MJ_INT("@M_last_sute@GLOBAL", last_sute, true, true),
    MJ_INT("@M_last_sute_pl@GLOBAL", last_sute_pl, true, true),
    MJ_INT("#kuitan@CONFIG", kuitan, true, false),
    MJ_INT("#tumopin@CONFIG", tumopin, true, false),
    MJ_INT("#uradora@CONFIG", uradora, true, false),
    MJ_INT("#kandora@CONFIG", kandora, true, false),
    MJ_INT("#akau@CONFIG", akau, true, false),
    MJ_INT("#dobon@CONFIG", dobon, true, false),
    MJ_INT("#tonnan@CONFIG", tonnan, true, false),
    MJ_INT("#syairi@CONFIG", syairi, true, false),
    MJ_INT("#oyanagare@CONFIG", oyanagare, true, false),
    MJ_INT("@ConEn@GLOBAL", con_en, true, false),
    MJ_INT("@InSuv@GLOBAL", in_suv, true, false),
    MJ_ARR("@M_yaku_no#@GLOBAL", yaku_no, false, true),
    MJ_ARR("@M_yaku_han#@GLOBAL", yaku_han, false, true),
    MJ_INT("@M_yaku_fu_total@GLOBAL", yaku_fu_total, false, true),
    MJ_INT("@M_yaku_han_total@GLOBAL", yaku_han_total, false, true),
    MJ_INT("@M_yaku_man_total@GLOBAL", yaku_man_total, false, true),
    MJ_INT("@M_yaku_score@GLOBAL", yaku_score, false, true),
    MJ_INT("@M_yaku_score_ko@GLOBAL", yaku_score_ko, false, true),
    MJ_INT("@M_yaku_score_oya@GLOBAL", yaku_score_oya, false, true),
    MJ_INT("@M_yaku_is_tumo@GLOBAL", yaku_is_tumo, false, true),
    MJ_INT("@M_yaku_is_reach@GLOBAL", yaku_is_reach, false, true),
    MJ_INT("@M_yaku_my_kaze@GLOBAL", yaku_my_kaze, false, true),
};
#undef MJ_INT
#undef MJ_ARR

constexpr int kVarCount = static_cast<int>(sizeof kVars / sizeof kVars[0]);
// Stops the build when an entry is added or dropped without this number being changed too.
static_assert(kVarCount == 77, "the mahjong bridge copies 77 variables");

// "#kuitan@CONFIG" is eternal, "@M_my_score@GLOBAL" is not. The empty test comes first because
// name[0] of an empty view is undefined.
bool IsEternalName(std::string_view name) { return name.empty() || name[0] != '@'; }

// A missing variable, or one of another type (never overwritten as an int), gets the box.
void CheckResult(TMjVarResult r, std::string_view name) {
  // Missing and wrong type end in the same box. The caller is not told, so copying continues with
  // the next variable.
  if (r == TMjVarResult::kOk || !g_host) return;
  g_host->ShowBox(FormatText(SJ("item[%s]が発見できませんでした"), {name}));
}

}  // namespace

// Keeps the bare pointer and never deletes it: the host must outlive its use here, or be replaced
// by null first.
void SetMahjongHost(TMahjongHost* host) { g_host = host; }
TMahjongHost* GetMahjongHost() { return g_host; }

// Refills one static list with the same constants on each call, so the pointer stays valid and is
// shared by all callers; `count` may be null.
const TMahjongVarInfo* MahjongVarList(int* count) {
  static TMahjongVarInfo list[kVarCount];
  for (int i = 0; i < kVarCount; ++i) list[i] = kVars[i].info;
  if (count) *count = kVarCount;
  return list;
}

// Adds the offset on a char pointer because it is in bytes. For an array the result is its first
// element. The index is not checked and must be from 0 to kVarCount - 1.
i32* MahjongVarStorage(TMahjongState& s, int index) {
  return reinterpret_cast<i32*>(reinterpret_cast<char*>(&s) + kVars[index].offset);
}

void LoadMahjongInt(std::string_view name, i32* dst) {
  if (!g_host) return;
  // Reads into a local first, so a missing or mistyped variable leaves the old value in the field.
  i32 v = 0;
  const TMjVarResult r = g_host->ReadInt(name, IsEternalName(name), &v);
  if (r == TMjVarResult::kOk) *dst = v;
  CheckResult(r, name);
}

void StoreMahjongInt(std::string_view name, i32 src) {
  if (!g_host) return;
  CheckResult(g_host->WriteInt(name, IsEternalName(name), src), name);
}

// Passes the field itself to the host, which must respect `capacity`: copying more elements than
// that would run into the next field.
void LoadMahjongArray(std::string_view name, i32* dst, int capacity) {
  if (!g_host) return;
  CheckResult(g_host->ReadIntArray(name, dst, capacity), name);
}

void StoreMahjongArray(std::string_view name, const i32* src, int capacity) {
  if (!g_host) return;
  CheckResult(g_host->WriteIntArray(name, src, capacity), name);
}

void LoadMahjongVars(TMahjongState& s) {
  for (int i = 0; i < kVarCount; ++i) {
    const TMahjongVarInfo& v = kVars[i].info;
    if (!v.load) continue;
    if (v.is_array) LoadMahjongArray(v.name, MahjongVarStorage(s, i), v.capacity);
    else LoadMahjongInt(v.name, MahjongVarStorage(s, i));
  }
}

void StoreMahjongVars(TMahjongState& s) {
  for (int i = 0; i < kVarCount; ++i) {
    const TMahjongVarInfo& v = kVars[i].info;
    if (!v.store) continue;
    if (v.is_array) StoreMahjongArray(v.name, MahjongVarStorage(s, i), v.capacity);
    else StoreMahjongInt(v.name, *MahjongVarStorage(s, i));
  }
}

void ReportMahjongError(const char* call, const char* what, i32 value) {
  if (!g_host) return;
  g_host->ScriptError(FormatText("%s: %s (%d)", {call, what, value}));
}

}  // namespace quenor
