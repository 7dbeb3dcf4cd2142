// Waits, han, fu and points of generated hands against the independent scorer's golden file,
// with the hands where this engine's rules knowingly depart from the common ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "mahjong/analysis.h"
#include "mahjong/yaku.h"
#include "mj_test_util.h"

namespace quenor {
namespace {

using mjtest::TJson;

struct TOurs {
  std::set<int> waits;
  int value, han, fu, pay_dealer, pay_other;
  std::string yaku;
};

TOurs Score(const TJson& c) {
  TMahjongState s = mjtest::RulesOnState();
  const auto hand = mjtest::ParseHand(c["hand"].str);
  EXPECT_TRUE(hand.ok) << c["hand"].str;
  mjtest::SetHand(s, kHumanPlayer, hand);
  s.my_kaze = c["seat"].Int();
  s.ba_kaze = c["round"].Int();
  s.my_is_reach = c["reach"].Int();
  s.my_reach_cyokugo = c["ippatsu"].Int();
  s.o_is_tumo = c["tsumo"].Int();
  s.o_is_haitei = c["haitei"].Int();
  s.o_is_kan_cyokugo = c["rinshan"].Int();
  const auto dora = mjtest::ParseTileList(c["dora"].str);
  const auto ura = mjtest::ParseTileList(c["ura"].str);
  std::copy(dora.begin(), dora.end(), s.dora);
  std::copy(ura.begin(), ura.end(), s.dora_ura);
  TOurs o{};
  {
    i32 t[kHandSlots];
    std::copy(s.my_pre_te, s.my_pre_te + kHandSlots, t);
    t[kDrawnSlot] = kEmptySlot;
    FindWaits({t, s.my_naki_flag});
    for (const i32* w = GetWaitsList(); *w != -1; ++w) o.waits.insert(*w);
  }
  o.value = EvaluateHand(s, kHumanPlayer);
  const TEvaluation& e = LastEvaluation();
  o.han = e.han;
  o.fu = e.fu;
  o.pay_dealer = e.pay_dealer;
  o.pay_other = e.pay_other;
  for (const auto& y : e.yaku)
    if (y.id >= 0) o.yaku += std::to_string(y.id) + ":" + std::to_string(y.han) + " ";
  return o;
}

// Hands of the golden file on which this engine scores differently on purpose, with the rule
// that makes the difference:
//  D1 an open hand at 20 fu becomes 30 fu only when its yaku are worth exactly 1 han;
//  D2 a wait on a pair that becomes a triplet (either of two pairs) earns 2 wait fu;
//  D3 the edge and closed wait tests look at every run of the reading (called chows too), and
//     a pair of the winning kind earns the wait fu even when a run also takes that tile;
//  D5 one greedy reading per pair: three of a kind always reads as a triplet;
//  D7 the best reading needs value and han at least as high as the best so far;
//  D9 the local yaku.
const std::map<int, const char*>& KnownDepartures() {
  static const std::map<int, const char*> m = {
#include "golden_departures.inc"
  };
  return m;
}

std::string YakuText(const TJson& list) {
  std::string out;
  for (const TJson& y : list.arr) out += y.str + " ";
  return out;
}

TEST(MahjongGolden, WaitsHanFuAndPointsMatchTheIndependentScorer) {
  const std::string text = mjtest::ReadFile(std::string(QUENOR_FIXTURES) + "/mahjong/golden_hands.json");
  ASSERT_FALSE(text.empty());
  const TJson cases = mjtest::ParseJson(text);
  ASSERT_EQ(cases.kind, TJson::kArr);
  std::ostringstream report;
  int departures_seen = 0;
  for (const TJson& c : cases.arr) {
    const int id = c["id"].Int();
    const TJson& ref = c["ref"];
    const TOurs o = Score(c);
    std::set<int> ref_waits;
    for (const TJson& w : ref["waits"].arr) ref_waits.insert(mjtest::ParseKind(w.str));
    EXPECT_EQ(o.waits, ref_waits) << "waits of case " << id << ": " << c["hand"].str;

    bool same = true;
    const int rv = ref["value"].Int();
    if (rv == 0) {
      same = o.value == 0;
    } else if (c["tsumo"].Int()) {
      same = o.pay_dealer == ref["pay_dealer"].Int() && o.pay_other == ref["pay_other"].Int();
    } else {
      same = o.value == rv;
    }
    if (same && rv != 0 && ref.Has("han") && o.han < 6) same = o.han == ref["han"].Int() && o.fu == ref["fu"].Int();
    const bool known = KnownDepartures().count(id) != 0;
    if (known) ++departures_seen;
    if (same == known) {
      report << (known ? "no longer departs: " : "differs: ") << id << " " << c["hand"].str
             << (c["tsumo"].Int() ? " tsumo" : " ron") << " seat " << c["seat"].Int() << " | ours v" << o.value
             << " " << o.han << "h " << o.fu << "fu " << o.pay_dealer << "/" << o.pay_other << " | ref v" << rv
             << " " << ref["han"].Int() << "h " << ref["fu"].Int() << "fu " << ref["pay_dealer"].Int() << "/"
             << ref["pay_other"].Int() << " | ours [" << o.yaku << "] ref [" << YakuText(ref["yaku"]) << "]\n";
    }
  }
  EXPECT_TRUE(report.str().empty()) << report.str();
  EXPECT_EQ(departures_seen, static_cast<int>(KnownDepartures().size()));
}

}  // namespace
}  // namespace quenor
