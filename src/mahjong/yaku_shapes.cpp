// Yaku of one decomposition by its shape: the limit hands, the ordinary yaku in their order, the
// winds and dragons, and dora.
#include <algorithm>

#include "mahjong/yaku.h"

namespace quenor {
namespace {

// Turns one reading into a list of yaku and two han totals, y without dora and h with them.
// ScoreShape empties the list, derives the rules from the state and picks the scorer method by the
// reading's shape; the methods test the 14 kinds and the sets and record hits through TScoring.
// Limit yaku are tried first, and in standard and seven-pair readings any hit ends the scoring
// before ordinary yaku and dora. The order of the calls is also the order of the list, which holds
// eight entries.
bool IsGreenKind(int k) { return k == 22 || k == 23 || k == 24 || k == 26 || k == 28 || k == 36; }
// Outside class: 2 terminals, 1 for the sevens, 3 honours, 0 else.
int OutsideClass(int k) {
  if (IsTerminalKind(k)) return 2;
  // A 7 is outside only as the start of 7-8-9, so the caller accepts class 1 for runs but not for
  // triplets.
  if (k == 7 || k == 17 || k == 27) return 1;
  if (IsHonourKind(k)) return 3;
  return 0;
}

// The running state of one decomposition's scoring.
struct TScoring {
  TYakuEntry* list;
  int y = 0;  // han of yaku other than dora
  int h = 0;  // all han

  void Add(int id, int han, bool counts_y = true) {
    for (int i = 0; i < kYakuListSize; ++i) {
      if (list[i].id < 0) {
        list[i] = {id, han};
        if (counts_y) y += han;
        h += han;
        return;
      }
    }
    // With all eight entries taken, the last one becomes kYakuOther and gathers its own han and
    // those of each later yaku. If it held 1 han and 2 more arrive, it shows 3, and the totals
    // stay complete.
    list[kYakuListSize - 1].id = kYakuOther;
    list[kYakuListSize - 1].han += han;
    if (counts_y) y += han;
    h += han;
  }
  void Remove(int id) {
    for (int i = 0; i < kYakuListSize; ++i) {
      if (list[i].id == id) {
        h -= list[i].han;
        // Later entries move up so that the free ones stay at the end; PublishYaku stops at the
        // first free entry.
        for (int j = i; j + 1 < kYakuListSize; ++j) list[j] = list[j + 1];
        list[kYakuListSize - 1] = {-1, 0};
        return;
      }
    }
  }
};

struct TRules {
  bool kuitan_off, tumopin_off, red;
};

TRules RulesOf(const TMahjongState& s) {
  // The kuitan and tumopin switches count only while con_en is set; without it both yaku are
  // allowed.
  const bool con = s.con_en != 0;
  return {con && s.kuitan == 0, con && s.tumopin == 0, s.qun_mode == 2 || (con && s.akau != 0)};
}

class TShapeScorer {
 public:
  TShapeScorer(const TEvaluation& e, const TRules& r, TDecomposition& d, TScoring& sc)
      : e_(e), r_(r), d_(d), sc_(sc) {
    for (int i = 0; i < kHandSlots; ++i) kinds_[i] = KindOf(e.tiles[i]);
    w_ = kinds_[kDrawnSlot];
    dealer_ = e.seat_wind == 0;
  }

  void ScoreStandard();
  void ScoreSevenPairs();
  void ScoreOrphans();

 private:
  bool Open() const {
    for (int i = 0; i < 4; ++i)
      if (d_.set_call[i] > 0 && d_.set_call[i] != 99) return true;
    return false;
  }
  int Triplets() const { return static_cast<int>(std::count(d_.set_shape, d_.set_shape + 4, 0)); }
  int Runs() const { return 4 - Triplets(); }
  bool HasTriplet(int k) const {
    for (int i = 0; i < 4; ++i)
      if (d_.set_shape[i] == 0 && d_.set_kind[i] == k) return true;
    return false;
  }
  bool HasRun(int k) const { return RunCount(k, false) > 0; }
  int RunCount(int k, bool concealed_only) const {
    int n = 0;
    for (int i = 0; i < 4; ++i)
      if (d_.set_shape[i] == 1 && d_.set_kind[i] == k && (!concealed_only || d_.set_call[i] == 0)) ++n;
    return n;
  }
  template <class P>
  bool All14(P&& pred) const {
    for (int k : kinds_)
      if (!pred(k)) return false;
    return true;
  }
  template <class P>
  int Count14(P&& pred) const {
    int n = 0;
    for (int k : kinds_)
      if (pred(k)) ++n;
    return n;
  }
  bool FirstDrawYaku();
  void ReachYaku();
  void Flush();
  void Honroutou();
  void Tanyao();
  void Dora();

  const TEvaluation& e_;
  const TRules& r_;
  TDecomposition& d_;
  TScoring& sc_;
  int kinds_[kHandSlots];
  int w_;
  bool dealer_;
};

bool TShapeScorer::FirstDrawYaku() {
  if (!e_.first_draw) return false;
  // Only a dealer's win on a discard adds nothing here.
  if (!dealer_ && e_.tsumo) sc_.Add(kYakuChiho, 100);
  else if (!dealer_) sc_.Add(kYakuRenho, 100);
  else if (e_.tsumo) sc_.Add(kYakuTenho, 100);
  return true;
}

void TShapeScorer::ReachYaku() {
  if (e_.reach == 1) sc_.Add(kYakuReach, 1);
  else if (e_.reach == 2) sc_.Add(kYakuDoubleReach, 2);
  if (e_.reach != 0 && e_.one_shot) sc_.Add(kYakuIppatsu, 1);
}

void TShapeScorer::Flush() {
  bool suit[3] = {};
  bool honours = false;
  for (int k : kinds_) {
    if (IsSuitKind(k)) suit[k / 10] = true;
    else if (IsHonourKind(k)) honours = true;
  }
  // Kinds 1..9, 11..19 and 21..29 divide by ten to suits 0, 1 and 2. Honours alone give a sum of 0
  // and are no flush.
  if (suit[0] + suit[1] + suit[2] != 1) return;
  const bool open = Open();
  if (honours) sc_.Add(kYakuHonitsu, open ? 2 : 3);
  else sc_.Add(kYakuChinitsu, open ? 5 : 6);
}

void TShapeScorer::Honroutou() {
  if (!All14(IsOrphanKind)) return;
  // A hand of terminal and honour triplets has passed the chanta test as well, so this must run
  // after it and take that entry out.
  sc_.Remove(kYakuChanta);
  sc_.Add(kYakuHonroutou, 2);
}

void TShapeScorer::Tanyao() {
  if (!All14(IsSimpleKind)) return;
  if (Open() && r_.kuitan_off) return;
  sc_.Add(kYakuTanyao, 1);
}

void TShapeScorer::Dora() {
  int n = 0;
  for (int i = 0; i < kHandSlots; ++i) {
    for (int j = 0; j < kEvalDoraSlots && e_.dora[j] != kListEnd; ++j) {
      const int ik = KindOf(e_.dora[j]);
      if (!IsValidKind(ik) || kinds_[i] != DoraSuccessor(ik)) continue;
      // A kong fills three slots but has four tiles, so its first slot counts twice: 2 + 1 + 1 = 4
      // for each matching indicator. Repeated indicators are counted separately.
      n += (i < 12 && i % 3 == 0 && IsKongFlag(e_.flags[i])) ? 2 : 1;
    }
  }
  if (r_.red)
    for (int t : e_.tiles)
      if (t == kRedFiveA || t == kRedFiveB) ++n;
  if (n == 0) return;
  // The false keeps dora out of y, so they raise the han but cannot make a hand win.
  if (n == 1) sc_.Add(kYakuDora, 1, false);
  else if (n == 2) sc_.Add(kYakuDora2, 2, false);
  else if (n == 3) sc_.Add(kYakuDora3, 3, false);
  else if (n == 4) sc_.Add(kYakuDora4, 4, false);
  else sc_.Add(kYakuDoraBomb, std::min(n, 13), false);
}

void TShapeScorer::ScoreStandard() {
  const bool open = Open();
  const int pk = d_.pair_kind;
  // Limit hands.
  FirstDrawYaku();
  if (All14(IsHonourKind)) sc_.Add(kYakuTsuuiisou, 100);
  if (HasTriplet(35) && HasTriplet(36) && HasTriplet(37)) sc_.Add(kYakuDaisangen, 100);
  int concealed_triplets = 0;
  int lowest_triplet = 99;
  for (int i = 0; i < 4; ++i) {
    if (d_.set_shape[i] != 0) continue;
    // A triplet finished by a discard carries 99 and is left out. Four triplets with one such thus
    // give kYakuSanankou below, not kYakuSuuankou.
    if (d_.set_call[i] == 0 || d_.set_call[i] == -2) ++concealed_triplets;
    lowest_triplet = std::min(lowest_triplet, static_cast<int>(d_.set_kind[i]));
  }
  if (concealed_triplets == 4) {
    if (pk == w_) sc_.Add(kYakuSuuankouTanki, 200);
    else sc_.Add(kYakuSuuankou, 100);
  }
  // The limit of 26 keeps the fourth kind at 29 or below, and the gaps at 20 and 30 stop a
  // sequence from crossing suits.
  if (Triplets() == 4 && lowest_triplet <= 26 && HasTriplet(lowest_triplet + 1) &&
      HasTriplet(lowest_triplet + 2) && HasTriplet(lowest_triplet + 3))
    sc_.Add(kYakuSuurenkou, 100);
  int kong_slots = 0;
  for (int f : e_.flags)
    if (IsKongFlag(f)) ++kong_slots;
  // Each kong flags three slots, so 12 means four kongs and 9, further down, three.
  if (kong_slots == 12) sc_.Add(kYakuSuukantsu, 100);
  const int winds = Count14(IsWindKind);
  // Four wind triplets fill 12 slots; three and a wind pair fill 11.
  if (winds > 10) sc_.Add(winds == 12 ? kYakuDaisuushii : kYakuShousuushii, winds == 12 ? 200 : 100);
  if (All14(IsTerminalKind)) sc_.Add(kYakuChinroutou, 100);
  if (All14(IsGreenKind)) sc_.Add(kYakuRyuuiisou, 100);
  // The pair 12 with runs 13-14-15 and 16-17-18 twice each makes the seven pairs from 12 to 18.
  if (pk == 12 && RunCount(13, true) == 2 && RunCount(16, true) == 2) sc_.Add(kYakuDaisharin, 100);
  {
    i32 c[kKindCount] = {};
    for (int k : kinds_)
      if (k >= 0) ++c[k];
    for (int s = 0; s < 30 && !open; s += 10) {
      if (Count14([s](int k) { return IsSuitKind(k) && k / 10 == s / 10; }) != 14) continue;
      // Three 1s, three 9s and one each of 2 to 8 make 13 tiles; the fourteenth may be any of the
      // suit.
      bool ok = c[s + 1] >= 3 && c[s + 9] >= 3;
      for (int n = 2; n <= 8; ++n) ok = ok && c[s + n] >= 1;
      if (ok) sc_.Add(kYakuChuuren, 100);
    }
  }
  if (All14([](int k) { return k >= 1 && k <= 9; })) {
    int sum = 0;
    for (int k : kinds_) sum += k;
    // Adds the fourth tile of each kong, which has no slot. Triplets of 6, 7, 8 and 9 with a pair
    // of 5 give 90 + 10 = 100, just enough.
    for (int s = 0; s < 12; s += 3)
      if (IsKongFlag(e_.flags[s])) sum += kinds_[s];
    if (sum >= 100) sc_.Add(kYakuHyakumangoku, 100);
  }
  if (sc_.y != 0) return;

  // Ordinary yaku.
  ReachYaku();
  if (!open && d_.pair_fu == 0 && Runs() == 4) {
    bool two_sided = false;
    for (int i = 0; i < 4; ++i) {
      const int r = d_.set_kind[i];
      // The winning tile must be at an end of a run that was open on both sides. A 4 in 4-5-6
      // qualifies, but a 7 in 7-8-9 or a 3 in 1-2-3 does not.
      if ((r == w_ && r % 10 != 7) || (r + 2 == w_ && r % 10 != 1)) two_sided = true;
    }
    if (two_sided) {
      if (e_.tsumo) {
        if (!r_.tumopin_off) {
          sc_.Add(kYakuPinfu, 1);
          // Replaces the earlier fu, which may include 2 for another way of placing the winning
          // tile.
          d_.fu = 20;
        }
      } else {
        sc_.Add(kYakuPinfu, 1);
        d_.fu = 30;
      }
    }
  }
  if (Count14(IsDragonKind) == 8) sc_.Add(kYakuShousangen, 2);
  Flush();
  if (kong_slots == 9) sc_.Add(kYakuSankantsu, 2);
  for (int n = 1; n <= 9; ++n)
    if (HasTriplet(n) && HasTriplet(n + 10) && HasTriplet(n + 20)) {
      sc_.Add(kYakuSanshokuDoukou, 2);
      break;
    }
  for (int n = 1; n <= 7; ++n)
    if (HasRun(n) && HasRun(n + 10) && HasRun(n + 20)) {
      sc_.Add(kYakuSanshoku, open ? 1 : 2);
      break;
    }
  for (int k = 1; k <= 27; ++k)
    if (IsSuitKind(k) && IsSuitKind(k + 2) && HasTriplet(k) && HasTriplet(k + 1) && HasTriplet(k + 2)) {
      sc_.Add(kYakuSanrenkou, 2);
      break;
    }
  if (concealed_triplets == 3) sc_.Add(kYakuSanankou, 2);
  if (!open) {
    int twins = 0;
    for (int i = 0; i < 4; ++i) {
      if (d_.set_shape[i] != 1 || d_.set_call[i] != 0) continue;
      // Each run of a matching pair is counted, so one pair gives 2 and two pairs give 4.
      if (RunCount(d_.set_kind[i], true) == 2) ++twins;
    }
    if (twins == 2) sc_.Add(kYakuIipeikou, 1);
    else if (twins == 4) sc_.Add(kYakuRyanpeikou, 3);
  }
  if (Triplets() == 4) sc_.Add(kYakuToitoi, 2);
  for (int s = 0; s < 30; s += 10)
    if (HasRun(s + 1) && HasRun(s + 4) && HasRun(s + 7)) {
      sc_.Add(kYakuIttsuu, open ? 1 : 2);
      break;
    }
  {
    const int pc = OutsideClass(pk);
    bool ok = pc == 2 || pc == 3;
    bool honour = IsHonourKind(pk);
    for (int i = 0; i < 4 && ok; ++i) {
      const int c = OutsideClass(d_.set_kind[i]);
      // Class 0 fails, and so does a triplet of sevens. An honour in the pair or a set makes the
      // hand kYakuChanta, otherwise kYakuJunchan.
      if (c == 0 || (c == 1 && d_.set_shape[i] != 1)) ok = false;
      if (c == 3) honour = true;
    }
    if (ok) {
      if (honour) sc_.Add(kYakuChanta, open ? 1 : 2);
      else sc_.Add(kYakuJunchan, open ? 2 : 3);
    }
  }
  Honroutou();
  Tanyao();
  if (e_.last_tile) sc_.Add(kYakuHaitei, 1);
  if (e_.tsumo) {
    if (e_.after_kong) sc_.Add(kYakuRinshan, 1);
    if (!open) sc_.Add(kYakuTsumo, 1);
  }
  const int seat = e_.seat_wind, round = e_.round_wind;
  // A wind that is both seat and round gives one entry of 2 han. Otherwise each gives 1 han, the
  // lower wind listed first.
  if (seat == round) {
    if (seat >= 0 && seat <= 3 && HasTriplet(31 + seat)) sc_.Add(kYakuDoubleWindEast + seat, 2);
  } else {
    for (int wind : {std::min(seat, round), std::max(seat, round)})
      if (wind >= 0 && wind <= 3 && HasTriplet(31 + wind)) sc_.Add(kYakuWindEast + wind, 1);
  }
  for (int k = 35; k <= 37; ++k)
    if (HasTriplet(k)) sc_.Add(kYakuHaku + (k - 35), 1);
  Dora();
}

void TShapeScorer::ScoreSevenPairs() {
  if (All14(IsHonourKind)) sc_.Add(kYakuTsuuiisou, 100);
  // Seven pairs of honours stop here, so kYakuChiitoi and dora are not added to the 100 han.
  if (sc_.y != 0) return;
  ReachYaku();
  Flush();
  Honroutou();
  sc_.Add(kYakuChiitoi, 2);
  if (e_.last_tile) sc_.Add(kYakuHaitei, 1);
  Tanyao();
  if (e_.tsumo) sc_.Add(kYakuTsumo, 1);
  Dora();
}

void TShapeScorer::ScoreOrphans() {
  FirstDrawYaku();
  // Limit yaku add up: with a first-draw yaku the total is 200 han, which ComputeHandPoints prices
  // at 320 instead of 160.
  sc_.Add(kYakuKokushi, 100);
}

}  // namespace

TShapeHan ScoreShape(const TMahjongState& s, const TEvaluation& e, TDecomposition& d, TYakuEntry* list) {
  // The caller's lists persist between evaluations, and Add takes only entries with a negative id.
  for (int i = 0; i < kYakuListSize; ++i) list[i] = {-1, 0};
  const TRules rules = RulesOf(s);
  TScoring sc{list};
  TShapeScorer scorer(e, rules, d, sc);
  if (d.shape == 0) scorer.ScoreStandard();
  else if (d.shape == 1) scorer.ScoreSevenPairs();
  else scorer.ScoreOrphans();
  return {sc.y, sc.h};
}

}  // namespace quenor
