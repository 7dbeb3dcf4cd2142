// CP932 <-> UTF-8 conversion of every code against the committed reference table.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sjis.h"

namespace quenor {
namespace {

struct TableRow {
  std::string code;  // CP932 bytes
  u32 unicode;
  bool round_trip;
};

std::string Utf8Of(u32 cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | cp >> 6);
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | cp >> 12);
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

std::string Hex(std::string_view bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    out += buf;
  }
  return out;
}

const std::vector<TableRow>& Table() {
  static const std::vector<TableRow> rows = [] {
    std::vector<TableRow> out;
    std::ifstream in(QUENOR_FIXTURES "/cp932/cp932_table.txt");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      std::string code_hex, uni_hex;
      int rt = 0;
      fields >> code_hex >> uni_hex >> rt;
      TableRow row;
      for (size_t i = 0; i + 1 < code_hex.size(); i += 2)
        row.code += static_cast<char>(std::stoul(code_hex.substr(i, 2), nullptr, 16));
      row.unicode = static_cast<u32>(std::stoul(uni_hex, nullptr, 16));
      row.round_trip = rt == 1;
      out.push_back(row);
    }
    return out;
  }();
  return rows;
}

// 0x80, 0xA0 and 0xFD-0xFF: the reference codec gives them private characters of its own;
// CP932 proper has no character there, and our converter replaces them.
bool IsUnassignedSingleByte(const std::string& code) {
  if (code.size() != 1) return false;
  unsigned char c = static_cast<unsigned char>(code[0]);
  return c == 0x80 || c == 0xA0 || c >= 0xFD;
}

TEST(Cp932Table, HasEveryCode) {
  size_t doubles = 0;
  for (const auto& row : Table()) doubles += row.code.size() == 2;
  EXPECT_EQ(Table().size() - doubles, 196u);  // 0x00-0x7F, 0xA1-0xDF and the five above
  EXPECT_EQ(doubles, 9604u);
}

TEST(Cp932Table, DecodesEveryCodeLikeTheReference) {
  ASSERT_FALSE(Table().empty());
  for (const auto& row : Table()) {
    std::string want = IsUnassignedSingleByte(row.code) ? "\xEF\xBF\xBD" : Utf8Of(row.unicode);
    ASSERT_EQ(Hex(Cp932ToUtf8(row.code)), Hex(want)) << "code " << Hex(row.code);
  }
}

// Encoding: the code each character gets is the reference's, except for the NEC-selected IBM
// extensions (rows 0xED and 0xEE). Those kanji appear twice in CP932, and our converter gives
// the IBM extension code (0xFA40-0xFC4B), as Windows does; the reference codec keeps 0xED/0xEE.
// Other duplicates (NEC row 13 against JIS, IBM against NEC symbols) encode as the reference.
TEST(Cp932Table, EncodesEveryCharacterToItsPreferredCode) {
  std::map<u32, std::string> preferred, ibm;
  for (const auto& row : Table()) {
    if (IsUnassignedSingleByte(row.code)) continue;
    if (row.round_trip) preferred[row.unicode] = row.code;
    u8 lead = static_cast<u8>(row.code[0]);
    if (row.code.size() == 2 && lead >= 0xFA && lead <= 0xFC) ibm[row.unicode] = row.code;
  }
  ASSERT_FALSE(preferred.empty());
  for (const auto& row : Table()) {
    if (IsUnassignedSingleByte(row.code)) {
      EXPECT_EQ(Utf8ToCp932(Utf8Of(row.unicode)), "?") << "code " << Hex(row.code);
      continue;
    }
    std::string want = preferred.at(row.unicode);
    u8 lead = static_cast<u8>(want[0]);
    if (want.size() == 2 && (lead == 0xED || lead == 0xEE)) want = ibm.at(row.unicode);
    ASSERT_EQ(Hex(Utf8ToCp932(Utf8Of(row.unicode))), Hex(want)) << "U+" << std::hex << row.unicode;
    ASSERT_EQ(Hex(Utf8ToCp932Exact(Utf8Of(row.unicode)).value_or("none")), Hex(want));
  }
}

TEST(Cp932Table, EveryLeadTrailPairOutsideTheTableIsReplaced) {
  std::map<std::string, bool> known;
  for (const auto& row : Table()) known[row.code] = true;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsSjisLeadByte(static_cast<u8>(lead))) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      std::string code{static_cast<char>(lead), static_cast<char>(trail)};
      if (known.count(code)) continue;
      // A pair with no character: one replacement when the second byte can be a trail byte.
      ASSERT_EQ(Cp932ToUtf8(code), trail == 0x7F ? "\xEF\xBF\xBD\x7F" : "\xEF\xBF\xBD") << Hex(code);
      ASSERT_FALSE(Cp932ToUtf8Exact(code).has_value()) << Hex(code);
    }
  }
}

}  // namespace
}  // namespace quenor
