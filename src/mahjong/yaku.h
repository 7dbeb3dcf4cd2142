// Yaku evaluation, fu and points of one player's hand, and the 63 yaku names.
#pragma once
#include "mahjong/analysis.h"
#include "mahjong/state.h"

namespace quenor {

constexpr int kYakuCount = 63;
constexpr int kYakuListSize = 8;
constexpr int kEvalDoraSlots = 24;

// Yaku ids (the published index of each name).
enum TYakuId : i32 {
  kYakuOther = 0, kYakuTenho = 1, kYakuChiho = 2, kYakuRenho = 3, kYakuChuuren = 4, kYakuRyuuiisou = 5,
  kYakuDaisharin = 6, kYakuTsuuiisou = 7, kYakuDaisangen = 8, kYakuHyakumangoku = 9, kYakuSuukantsu = 10,
  kYakuSuurenkou = 11, kYakuChinroutou = 12, kYakuDaisuushii = 13, kYakuShousuushii = 14,
  kYakuSuuankouTanki = 15, kYakuSuuankou = 16, kYakuKokushi = 17, kYakuChinitsu = 18, kYakuHonitsu = 19,
  kYakuHonroutou = 20, kYakuRyanpeikou = 21, kYakuJunchan = 22, kYakuSankantsu = 23, kYakuShousangen = 24,
  kYakuSanankou = 25, kYakuSanrenkou = 26, kYakuToitoi = 27, kYakuChiitoi = 28, kYakuIttsuu = 29,
  kYakuSanshokuDoukou = 30, kYakuSanshoku = 31, kYakuChanta = 32, kYakuDoubleReach = 33, kYakuHaitei = 34,
  kYakuRinshan = 35, kYakuTanyao = 36, kYakuPinfu = 37, kYakuIipeikou = 38, kYakuReach = 39, kYakuIppatsu = 40,
  kYakuTsumo = 41, kYakuDoubleWindEast = 42, kYakuWindEast = 46, kYakuHaku = 50, kYakuHatsu = 51,
  kYakuChun = 52, kYakuDora2 = 53, kYakuDora3 = 54, kYakuDora4 = 55, kYakuDoraBomb = 60, kYakuDora = 61,
  kYakuYakuhai = 62,
};

// The name of a yaku id as CP932 text ("" outside 0..62).
const char* YakuName(int id);
// The id of a CP932 name, 0 ("その他") when it is not in the table.
int YakuIdOfName(const char* cp932_name);

struct TYakuEntry {
  i32 id;   // -1 = free
  i32 han;
};

// The last evaluation (module state).
struct TEvaluation {
  TYakuEntry yaku[kYakuListSize];
  i32 fu, han, value;
  i32 pay_dealer;  // self-draw payment of the dealer (each player's when the dealer wins)
  i32 pay_other;   // self-draw payment of each non-dealer
  i32 tsumo, reach, seat_wind, round_wind, after_kong, one_shot, first_draw, last_tile;
  i32 dora[kEvalDoraSlots];  // indicator ids, -1 after the last
  i32 player;
  i32 tiles[kHandSlots];
  i32 flags[kHandSlots];
  i32 marks[kHandSlots];
};

TEvaluation& LastEvaluation();

// Scores player p's 14 slots (slot 13 the winning tile) in the situation of `s`; returns the
// value in units of 100 points, 0 when the hand does not win. Leaves LastEvaluation() filled.
int EvaluateHand(TMahjongState& s, i32 player);
// The two stages on an evaluation whose situation, dora list and hand are filled.
int EvaluateYaku(const TMahjongState& s, TEvaluation& e);
int ComputeHandPoints(TEvaluation& e);
// The yaku of one decomposition by its shape, into an 8-entry list (the fu of a reading with
// all runs may change); y is the han of the yaku other than dora, h all han.
struct TShapeHan {
  int y, h;
};
TShapeHan ScoreShape(const TMahjongState& s, const TEvaluation& e, TDecomposition& d, TYakuEntry* list);

// Copies the last evaluation into the result fields of `s`.
void PublishYaku(TMahjongState& s);
// Limit rank 0..7 of a value for a dealer or not.
int LimitRank(i32 value, bool dealer);

}  // namespace quenor
