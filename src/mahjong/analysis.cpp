// Complete-shape test, wait search and decompositions over the kind counts of the concealed part.
#include "mahjong/analysis.h"

#include <cstring>

namespace quenor {
namespace {

// Reduces a hand to counts per tile kind and works out from them whether it is complete, which
// kinds would complete it and how it splits into a pair and sets. The results live in the one
// shared scratch record g, so the pointers handed out show the latest call's data and calls must
// not overlap between threads. Counts come first, then the pair candidates drawn from them, then
// the shape tests, which trust both to match. Completeness and decomposition share one greedy suit
// reader working on copies of the counts.
struct TScratch {
  i32 counts[kKindCount];
  i32 pairs[9];  // at most seven candidates can occur; 0 after the last
  i32 waits[kMaxWaits + 1];
  TDecomposition decomps[kMaxDecompositions + 1];
};
TScratch g;

void CountConcealed(const TAnalysisInput& in) {
  std::memset(g.counts, 0, sizeof g.counts);
  for (int i = 0; i < kHandSlots; ++i) {
    const i32 t = in.tiles[i];
    // The first code outside 0 to 399 ends the hand, so later slots are not looked at. A code's
    // kind is its value divided by 10: 253 counts as kind 25.
    if (t < 0 || t > 399) break;
    if (in.flags[i] == kMeldNone) ++g.counts[t / 10];
  }
}

void BuildPairCandidates() {
  int n = 0;
  // Kind 0 is left out because 0 ends the list, and stopping at eight entries keeps the ninth
  // place for that end mark.
  for (int k = 1; k < kKindCount && n < 8; ++k)
    if (g.counts[k] >= 2) g.pairs[n++] = k;
  g.pairs[n] = 0;
}

int PairCandidateCount() {
  int n = 0;
  while (g.pairs[n] != 0) ++n;
  // Four tiles of a kind count as one candidate, so seven pairs need seven different kinds.
  return n;
}

bool IsThirteenOrphans(const i32* c) {
  int sum = 0;
  for (int k : kOrphanKinds) {
    if (c[k] == 0) return false;
    sum += c[k];
  }
  return sum == 14;
}

// The engine's greedy reading of the suited kinds: by the remaining count of each kind in turn.
// Returns false when a count falls below zero. `emit` receives (kind, is_run) per set.
template <class Emit>
bool ReadSuits(i32* c, Emit&& emit) {
  // Lower kinds are used up by the time k is reached, so what remains of k must form a triplet or
  // start runs. Three of a kind are read as a triplet: 3, 3, 3 gives three triplets, not three
  // runs.
  for (int k = 1; k <= 29; ++k) {
    switch (c[k]) {
      case 0: break;
      case 1:
        --c[k]; --c[k + 1]; --c[k + 2];
        if (!emit(k, true)) return false;
        break;
      case 2:
        c[k] -= 2; c[k + 1] -= 2; c[k + 2] -= 2;
        if (!emit(k, true) || !emit(k, true)) return false;
        break;
      case 3:
        c[k] -= 3;
        if (!emit(k, false)) return false;
        break;
      case 4:
        c[k] -= 4; --c[k + 1]; --c[k + 2];
        if (!emit(k, false) || !emit(k, true)) return false;
        break;
      default: return false;
    }
    // Checked after emit has run, so a caller may already hold sets from a reading that then fails
    // and must drop them.
    if (c[k + 1] < 0 || c[k + 2] < 0) return false;
  }
  return true;
}

bool StandardWithPair(int pair) {
  i32 c[kKindCount + 2] = {};
  std::memcpy(c, g.counts, sizeof g.counts);
  c[pair] -= 2;
  if (!ReadSuits(c, [](int, bool) { return true; })) return false;
  // These kinds form no runs, so after the pair is removed only nothing or a triplet may remain.
  for (int k = 31; k <= 37; ++k)
    if (c[k] != 0 && c[k] != 3) return false;
  return true;
}

}  // namespace

int CheckCompleteShape() {
  if (IsThirteenOrphans(g.counts)) return 3;
  // Seven pairs are tested before the standard shape, so a hand that reads both ways returns 2.
  // Each code is one above the shape value used in the decompositions.
  if (PairCandidateCount() >= 7) return 2;
  for (int i = 0; g.pairs[i] != 0; ++i)
    if (StandardWithPair(g.pairs[i])) return 1;
  return 0;
}

int CheckCompleteShape(const TAnalysisInput& in) {
  CountConcealed(in);
  BuildPairCandidates();
  return CheckCompleteShape();
}

int FindWaits(const TAnalysisInput& in) {
  i32 tiles[kHandSlots];
  std::memcpy(tiles, in.tiles, sizeof tiles);
  tiles[kDrawnSlot] = 0;  // a tile of the empty kind 0: never part of a shape
  CountConcealed({tiles, in.flags});
  int n = 0;
  for (int k = 0; k < kKindCount; ++k) {
    // A kind with four concealed tiles already cannot be waited for.
    if (!IsValidKind(k) || g.counts[k] >= 4) continue;
    ++g.counts[k];
    // The added tile may create a new pair, so the candidates are rebuilt for each trial.
    BuildPairCandidates();
    if (CheckCompleteShape() != 0 && n < kMaxWaits) g.waits[n++] = k;
    --g.counts[k];
  }
  g.waits[n] = kListEnd;
  // The last trial left its own candidates behind; this matches them to the restored counts again.
  BuildPairCandidates();
  return n;
}

const i32* GetWaitsList() { return g.waits; }
const i32* GetKindCounts() { return g.counts; }
const TDecomposition* GetDecompositions() { return g.decomps; }

int BuildDecompositions(const TAnalysisInput& in) {
  CountConcealed(in);
  BuildPairCandidates();
  TDecomposition end{};
  end.shape = -1;
  int nstd = 0;
  for (int pi = 0; g.pairs[pi] != 0; ++pi) {
    const int b = g.pairs[pi];
    // The reading is built in place and kept only if nstd advances; otherwise the next candidate
    // overwrites it.
    TDecomposition& d = g.decomps[nstd];
    d = end;
    d.shape = 0;
    d.pair_kind = b;
    i32 c[kKindCount + 2] = {};
    std::memcpy(c, g.counts, sizeof g.counts);
    c[b] -= 2;
    int nsets = 0;
    auto add = [&](int kind, bool run, i32 call, i32 fu) {
      if (nsets >= 4) return false;
      d.set_kind[nsets] = kind;
      d.set_shape[nsets] = run ? 1 : 0;
      d.set_call[nsets] = call;
      d.set_fu[nsets] = fu;
      ++nsets;
      return true;
    };
    bool ok = true;
    int ordinal = 0;
    // Melds are looked up at every third slot, where the flag of the first tile speaks for the
    // whole meld.
    for (int s = 0; s <= 12 && ok; s += 3) {
      const i32 f = in.flags[s];
      if (f == kMeldNone) continue;
      const int k = KindOf(in.tiles[s]);
      if (!IsValidKind(k)) { ok = false; break; }
      const int base = TripletFuBase(k);
      switch (f) {
        case kMeldChowFirst: ok = add(k, true, ++ordinal, 0); break;
        case kMeldPon: ok = add(k, false, ++ordinal, base); break;
        case kMeldCalledKong: ok = add(k, false, ++ordinal, base * 4); break;
        // A concealed kong is marked -2 but still uses up a call number: chow, concealed kong, pon
        // give 1, -2, 3.
        case kMeldConcealedKong: ++ordinal; ok = add(k, false, -2, base * 8); break;
        default: break;
      }
    }
    // A concealed triplet is worth twice the base, between the called one's single base and the
    // kongs' four and eight.
    if (ok) ok = ReadSuits(c, [&](int k, bool run) { return add(k, run, 0, run ? 0 : TripletFuBase(k) * 2); });
    for (int k = 31; k <= 37 && ok; ++k) {
      if (c[k] == 3) ok = add(k, false, 0, TripletFuBase(k) * 2);
      else if (c[k] != 0) ok = false;
    }
    if (ok && nsets == 4 && nstd < kMaxStandardReadings) ++nstd;
  }
  int n = nstd;
  if (nstd < kMaxStandardReadings) {
    if (nstd == 0 && IsThirteenOrphans(g.counts)) {
      g.decomps[n] = end;
      g.decomps[n++].shape = 2;
    }
    // Unlike the orphans, seven pairs can stand beside standard readings: two each of kinds 1 to 7
    // also split into runs and a pair.
    if (PairCandidateCount() >= 7) {
      g.decomps[n] = end;
      g.decomps[n++].shape = 1;
    }
  }
  // The closing entry with shape -1 is not included in the returned count.
  g.decomps[n] = end;
  return n;
}

}  // namespace quenor
