// The native copy of the mahjong script variables and the views on one player's hand.
#pragma once
#include "mahjong/tiles.h"

namespace quenor {

constexpr int kSeedTableCapacity = 256;  // the carried luck-seed tables

// One native int or int table per script variable (computer tables hold one row per computer).
// The tables are meaningful between the load and the store of one mahjong call.
struct TMahjongState {
  // The human.
  i32 my_score = 0;
  i32 my_pre_te[kHandSlots] = {};
  i32 my_naki_flag[kHandSlots] = {};
  i32 my_naki_flag2[kHandSlots] = {};
  i32 my_sute[kDiscardSlots] = {};
  i32 my_is_reach = 0;
  i32 my_reach_cyokugo = 0;
  i32 my_kaze = 0;
  i32 my_luck = 0;
  i32 my_unluck = 0;
  // The table.
  i32 tatioya = 0;
  i32 ba_kaze = 0;
  i32 ba_mawari = 0;
  i32 kan_kazu = 0;
  i32 ba_100ten = 0;
  i32 ba_1000ten = 0;
  i32 dora[kDoraSlots] = {};
  i32 dora_ura[kDoraSlots] = {};
  i32 qun_mode = 4;
  i32 pi_tumo_nokori = 0;
  i32 reach_sel_stat[kHandSlots] = {};
  // The computers.
  i32 com_end[kComputers][kHandSlots] = {};
  i32 com_end2[kComputers][kHandSlots] = {};
  i32 com_endnaki[kComputers][kHandSlots] = {};
  i32 com_endnaki2[kComputers][kHandSlots] = {};
  i32 com_do_reach[kComputers] = {};
  i32 com_do_naki[kComputers] = {};
  i32 com_te_susunda[kComputers] = {};
  i32 com_is_tenpai[kComputers] = {};
  i32 com_yuusen = 0;
  i32 com_sute[kComputers][kDiscardSlots] = {};
  i32 com_score[kComputers] = {};
  i32 com_kaze[kComputers] = {};
  i32 com_pre_te[kComputers][kHandSlots] = {};
  i32 com_naki_flag[kComputers][kHandSlots] = {};
  i32 com_naki_flag2[kComputers][kHandSlots] = {};
  i32 com_is_reach[kComputers] = {};
  i32 com_reach_cyokugo[kComputers] = {};
  i32 com_id[kComputers] = {};
  i32 com_lvl[kComputers] = {};
  i32 com_tuyosa[kComputers] = {};
  i32 com_luck[kComputers] = {};
  i32 com_unluck[kComputers] = {};
  i32 ply_luck_seed[kSeedTableCapacity] = {};
  i32 ply_unluck_seed[kSeedTableCapacity] = {};
  // The situation.
  i32 o_is_tumo_not_wait = 0;
  i32 o_is_quit = 0;
  i32 o_winner = 0;
  i32 o_is_tenho = 0;
  i32 o_is_haitei = 0;
  i32 o_is_tumo = 0;
  i32 o_is_kan_cyokugo = 0;
  i32 o_is_kandora_akero = 0;
  i32 last_sute = 0;
  i32 last_sute_pl = 0;
  // The rules (loaded only).
  i32 kuitan = 0;
  i32 tumopin = 0;
  i32 uradora = 0;
  i32 kandora = 0;
  i32 akau = 0;
  i32 dobon = 0;
  i32 tonnan = 0;
  i32 syairi = 0;
  i32 oyanagare = 0;
  i32 con_en = 0;
  i32 in_suv = 0;
  // The results of the last published evaluation (stored only).
  i32 yaku_no[8] = {};
  i32 yaku_han[8] = {};
  i32 yaku_fu_total = 0;
  i32 yaku_han_total = 0;
  i32 yaku_man_total = 0;
  i32 yaku_score = 0;
  i32 yaku_score_ko = 0;
  i32 yaku_score_oya = 0;
  i32 yaku_is_tumo = 0;
  i32 yaku_is_reach = 0;
  i32 yaku_my_kaze = 0;
};

// The module's state record.
TMahjongState& MahjongState();

// Player numbers: 0..2 the computers, 3 the human.
inline bool IsPlayerNumber(i32 p) { return p >= 0 && p <= kHumanPlayer; }
inline bool IsComputerNumber(i32 c) { return c >= 0 && c < kComputers; }

// One player's hand, meld flags, call marks and the situation fields that belong to that player.
struct THandView {
  i32* tiles;
  i32* flags;
  i32* marks;
  i32* discards;
  i32* seat_wind;
  i32* reach;
  i32* one_shot;
};
// The views of player p (must be a player number).
THandView HandOf(TMahjongState& s, i32 player);

// Players in the game (2, 3 or 4; anything else is read as 4).
int PlayerCount(const TMahjongState& s);

// Slot where the concealed part begins: 3 x the meld groups counted until the first group whose
// first flag is 0 (at most 12).
int ConcealedStart(const i32* flags);
// Sorts the concealed slots of a hand ascending by id (slot 13 included).
void SortConcealed(i32* tiles, const i32* flags);

}  // namespace quenor
