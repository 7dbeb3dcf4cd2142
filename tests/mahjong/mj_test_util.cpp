// Hand notation parser and JSON reader used by the mahjong tests.
#include "mj_test_util.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quenor::mjtest {
namespace {

// Ids are kind * 10 + copy, and one allocator serves a whole hand, so concealed tiles, melds and
// the winning tile share the copy counts.
struct TIdAllocator {
  int used[kKindCount] = {};
  int red_used = 0;
  i32 Next(char suit, char digit) {
    if (suit == 'p' && digit == '0') return kRedFiveA + (red_used++ % 2);
    const int k = ParseKind(std::string{suit, digit});
    if (k < 0) return -1;
    int copy = used[k]++;
    // Plain p5 tiles get 152 and 153 first, then 150 and 151.
    if (k == 15) copy = copy < 2 ? copy + 2 : copy - 2;  // the red copies 0 and 1 only when asked
    // The mask keeps the id inside its kind: a fifth m1 becomes 10 again, not 14.
    return k * 10 + (copy & 3);
  }
};

// A suit letter holds until the next one, so "z555" and "z5z5z5" give the same tiles. Digits
// before the first suit letter are skipped.
std::vector<std::pair<char, char>> SplitTiles(const std::string& s) {
  std::vector<std::pair<char, char>> out;
  char suit = 0;
  for (char c : s) {
    if (c == 'm' || c == 'p' || c == 's' || c == 'z') suit = c;
    else if (std::isdigit(static_cast<unsigned char>(c)) && suit) out.push_back({suit, c});
  }
  return out;
}

}  // namespace

// Suits start ten apart, with z1 at 31. p0 and p5 share kind 15; malformed text gives -1.
int ParseKind(const std::string& t) {
  if (t.size() != 2) return -1;
  const int n = t[1] - '0';
  switch (t[0]) {
    case 'm': return n >= 1 && n <= 9 ? n : -1;
    case 'p': return n == 0 ? 15 : (n >= 1 && n <= 9 ? 10 + n : -1);
    case 's': return n >= 1 && n <= 9 ? 20 + n : -1;
    case 'z': return n >= 1 && n <= 7 ? 30 + n : -1;
  }
  return -1;
}

// Melds fill slots from 0 in reading order, while concealed tiles wait until all words are read.
// An early return leaves ok false and the concealed tiles unplaced.
TParsedHand ParseHand(const std::string& text) {
  TParsedHand h;
  for (int i = 0; i < kHandSlots; ++i) {
    h.tiles[i] = kEmptySlot;
    h.flags[i] = 0;
    h.marks[i] = 0;
  }
  std::istringstream in(text);
  std::string word;
  std::vector<i32> concealed;
  i32 win = kEmptySlot;
  int slot = 0;
  TIdAllocator ids;
  while (in >> word) {
    const size_t colon = word.find(':');
    if (colon == std::string::npos) {
      for (auto [s, d] : SplitTiles(word)) concealed.push_back(ids.Next(s, d));
      continue;
    }
    const std::string tag = word.substr(0, colon);
    const auto tiles = SplitTiles(word.substr(colon + 1));
    if (tag == "w") {
      if (tiles.size() != 1) return h;
      win = ids.Next(tiles[0].first, tiles[0].second);
      continue;
    }
    // Melds start at slots 0, 3, 6 and 9; a fifth would run into the drawn slot.
    if (slot > 9) return h;
    i32 flag = 0;
    size_t want = 3;
    if (tag == "chi") flag = 1;
    else if (tag == "pon") flag = 4;
    else if (tag == "kan") { flag = 5; want = 4; }
    else if (tag == "ankan") { flag = -1; want = 4; }
    else return h;
    if (tiles.size() != want) return h;
    const int meld_kind = ParseKind(std::string{tiles[0].first, tiles[0].second});
    for (int j = 0; j < 3; ++j) {
      // A kong holds the ids kind*10 + 0, 1, 2, as the engine's kong makes them.
      h.tiles[slot + j] = want == 4 ? meld_kind * 10 + j : ids.Next(tiles[j].first, tiles[j].second);
      h.flags[slot + j] = flag == 1 ? 1 + j : flag;
    }
    if (want == 4) ids.used[meld_kind] = 4;  // the fourth tile is not held
    // A called meld gets its mark on the third slot, whoever discarded; a concealed kong has flag
    // -1 and gets none.
    if (flag > 0) h.marks[slot + 2] = 1;
    slot += 3;
  }
  std::sort(concealed.begin(), concealed.end());
  // The winning tile is not counted here: with one pon, at most ten concealed tiles fit.
  if (slot + concealed.size() > kDrawnSlot) return h;
  for (i32 t : concealed) h.tiles[slot++] = t;
  h.tiles[kDrawnSlot] = win;
  h.ok = true;
  return h;
}

std::vector<i32> ParseTileList(const std::string& text) {
  std::vector<i32> out;
  for (auto [s, d] : SplitTiles(text)) {
    const int k = ParseKind(std::string{s, d});
    out.push_back(s == 'p' && d == '0' ? kRedFiveA : k * 10);
  }
  out.push_back(-1);
  return out;
}

// The view points into `s`, so these writes change the state itself and replace the old melds and
// marks too.
void SetHand(TMahjongState& s, i32 player, const TParsedHand& h) {
  const THandView v = HandOf(s, player);
  for (int i = 0; i < kHandSlots; ++i) {
    v.tiles[i] = h.tiles[i];
    v.flags[i] = h.flags[i];
    v.marks[i] = h.marks[i];
  }
}

TMahjongState RulesOnState() {
  TMahjongState s;
  s.qun_mode = 4;
  s.con_en = 1;
  s.kuitan = s.tumopin = s.uradora = s.kandora = s.akau = 1;
  for (auto& d : s.dora) d = -1;
  for (auto& d : s.dora_ura) d = -1;
  for (auto& d : s.my_sute) d = -1;
  for (auto& row : s.com_sute)
    for (auto& d : row) d = -1;
  return s;
}

// A missing key or a non-object gives a shared null value, so lookups can be chained and Int() on
// an absent field is 0.
const TJson& TJson::operator[](const std::string& k) const {
  static const TJson null;
  if (kind != kObj) return null;
  auto it = obj.find(k);
  return it == obj.end() ? null : it->second;
}

namespace {
// Recursive descent with `i` as the shared cursor. It holds a reference, so the text must outlive
// the parser, and it expects well-formed JSON.
struct TJsonParser {
  const std::string& s;
  size_t i = 0;
  void Ws() { while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i; }
  TJson Value() {
    Ws();
    TJson v;
    if (i >= s.size()) throw std::runtime_error("json: end");
    const char c = s[i];
    if (c == '{') {
      v.kind = TJson::kObj;
      ++i;
      Ws();
      if (s[i] == '}') { ++i; return v; }
      while (true) {
        Ws();
        std::string k = Str();
        Ws();
        ++i;  // ':'
        v.obj[k] = Value();
        Ws();
        if (s[i++] == '}') return v;
      }
    }
    if (c == '[') {
      v.kind = TJson::kArr;
      ++i;
      Ws();
      if (s[i] == ']') { ++i; return v; }
      while (true) {
        v.arr.push_back(Value());
        Ws();
        if (s[i++] == ']') return v;
      }
    }
    if (c == '"') { v.kind = TJson::kStr; v.str = Str(); return v; }
    if (s.compare(i, 4, "null") == 0) { i += 4; return v; }
    // num is set as well, so Int() reads true as 1 and false as 0.
    if (s.compare(i, 4, "true") == 0) { i += 4; v.kind = TJson::kBool; v.num = 1; return v; }
    if (s.compare(i, 5, "false") == 0) { i += 5; v.kind = TJson::kBool; return v; }
    size_t used = 0;
    v.kind = TJson::kNum;
    // stod stops at the first character outside the number; the short substring avoids copying the
    // rest of the text for each number.
    v.num = std::stod(s.substr(i, 32), &used);
    i += used;
    return v;
  }
  // Must be entered on the opening quote and leaves the cursor past the closing one. A backslash
  // is dropped and the next character kept, so an escaped quote does not end the string.
  std::string Str() {
    std::string out;
    ++i;  // '"'
    while (i < s.size() && s[i] != '"') {
      if (s[i] == '\\') ++i;
      out += s[i++];
    }
    ++i;
    return out;
  }
};
}  // namespace

TJson ParseJson(const std::string& text) {
  TJsonParser p{text};
  return p.Value();
}

// A file that cannot be opened gives an empty string, which the golden test checks for before
// parsing.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream o;
  o << f.rdbuf();
  return o.str();
}

}  // namespace quenor::mjtest
