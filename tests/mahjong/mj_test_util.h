// Test helpers for the mahjong tests: a hand notation parser and a small JSON reader.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mahjong/state.h"

namespace quenor::mjtest {

// Kind of a tile written as m1..m9, p1..p9 (p0 = red five), s1..s9, z1..z7.
int ParseKind(const std::string& t);

// "m123p456z11 chi:m234 pon:z555 kan:p1111 ankan:s9999 w:m3": concealed tiles (digits after a
// suit letter), melds (placed first, three slots each) and the winning tile in slot 13. Without
// "w:" slot 13 is empty. Ids get distinct copies per kind; p0 gives the red ids 150/151.
struct TParsedHand {
  i32 tiles[kHandSlots];
  i32 flags[kHandSlots];
  i32 marks[kHandSlots];
  bool ok = false;
};
TParsedHand ParseHand(const std::string& text);
// Tile ids of "m3p0z1" (indicators), -1 after the last.
std::vector<i32> ParseTileList(const std::string& text);

// Puts a parsed hand into player p's slots of `s`.
void SetHand(TMahjongState& s, i32 player, const TParsedHand& h);
// A state with every rule on, four players, indicators off.
TMahjongState RulesOnState();

struct TJson {
  enum Kind { kNull, kNum, kStr, kArr, kObj, kBool } kind = kNull;
  double num = 0;
  std::string str;
  std::vector<TJson> arr;
  std::map<std::string, TJson> obj;
  const TJson& operator[](const std::string& k) const;
  bool Has(const std::string& k) const { return kind == kObj && obj.count(k) && obj.at(k).kind != kNull; }
  int Int() const { return static_cast<int>(num); }
};
TJson ParseJson(const std::string& text);
std::string ReadFile(const std::string& path);

}  // namespace quenor::mjtest
