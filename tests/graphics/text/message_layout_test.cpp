// Line breaking of message text: the line-start and line-end sets under every KINSOKU_TYPE, the
// early break zone, the hanging indent, dropped spaces, characters that fit nowhere, the
// speaker-name split, bracket folding and the drawn form of "|" and "‰".
#include "graphics/text/message_text.h"
#include "text_test_util.h"

namespace quenor::texttest {
namespace {

// Full-width characters 20 pixels, half-width 10, "漢" 200 (wider than any console here).
i32 TestWidth(std::string_view ch, void*) {
  // Tested before the size check: "漢" is two bytes as well and would otherwise measure 20.
  if (ch == SJ("漢")) return 200;
  return ch.size() == 2 ? 20 : 10;
}

class MessageLayoutTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    // The line-break sets outlive a test, and one test below replaces them through the env.
    // Dropping them before and after each test keeps those replacements from reaching the next
    // one.
    ForgetLineBreakSets();
  }
  void TearDown() override {
    ForgetLineBreakSets();
    TextTest::TearDown();
  }
  // Takes UTF-8 for readable cases but lays out CP932, so `consumed` and the sizes in the result
  // count CP932 bytes, two for each full-width character.
  static TLineLayout Lay(const std::string& utf8, TLineLayoutParams p) {
    return LayoutMessageLine(SJ(utf8.c_str()), p, &TestWidth, nullptr);
  }
};

TEST_F(MessageLayoutTest, LinesBreakWhereTheSetsAllowUnderEachKinsokuType) {
  // With 20 pixels a character, 100 pixels hold five. In "あいうえお。" five fit, but 。 would start the
  // next line, so お moves down too. In "あいう「お。" the same step would leave 「 last, so the full five
  // stay. Types 2 and 3 break early: at 200 pixels the last 40 begin after eight characters (160)
  // and the last 60 after seven (140). A 「 ending at 160 forbids that break, so the line runs on
  // to 180.
  struct Case {
    const char* what;
    const char* text;
    i32 available;
    i32 kinsoku;
    const char* line;
  } cases[] = {
      {"a plain break", "あいうえおか", 100, 0, "あいうえお"},
      {"half-width characters", "abcdefghijk", 100, 0, "abcdefghij"},
      {"an opening bracket last moves to the next line with what follows it", "あいうえ「か", 100, 0, "あいうえ"},
      {"a line may not start with 。: the character before it moves too", "あいうえお。", 100, 0, "あいうえ"},
      {"unless that leaves an opening bracket at the end", "あいう「お。", 100, 0, "あいう「お"},
      {"type 1 moves the bracket and the character after it", "あいう「お。", 100, 1, "あいう"},
      {"type 1 moves one character back at every full line", "あいうえおか", 100, 1, "あいうえ"},
      {"type 1 ends after a line-start character", "あいうえ。か", 100, 1, "あいうえ。"},
      {"type 2: the first allowed point inside the last 40 pixels", "あいうえおかきくけこさ", 200, 2, "あいうえおかきく"},
      {"type 2: 。 stays on the line inside the zone", "あいうえおかき。けこさ", 200, 2, "あいうえおかき。"},
      {"type 2: no break after 「 inside the zone", "あいうえおかき「けこ", 200, 2, "あいうえおかき「け"},
      {"type 3: the zone is 60 pixels", "あいうえおかきくけこさ", 200, 3, "あいうえおかき"},
      {"the text ends before the edge", "あいう", 100, 0, "あいう"},
      {"type 1 never moves the line empty", "「「あ", 40, 1, "「「"},
  };
  for (const Case& c : cases) {
    TLineLayoutParams p;
    p.available = c.available;
    p.cell_width = 10;
    p.kinsoku_type = c.kinsoku;
    p.at_line_start = true;
    const TLineLayout l = Lay(c.text, p);
    EXPECT_EQ(Cp932ToUtf8(l.line), c.line) << c.what;
    // No case here starts with spaces to drop, so the bytes taken from the text are exactly those
    // on the line.
    EXPECT_EQ(l.consumed, l.line.size()) << c.what;
    i32 sum = 0;
    for (i32 w : l.widths) sum += w;
    EXPECT_EQ(sum, l.width) << c.what;
    // One width per character, not per byte: "あいうえお" is ten bytes but has five widths.
    EXPECT_EQ(l.widths.size(), SjisCharCount(l.line)) << c.what;
  }
}

TEST_F(MessageLayoutTest, TheSetsComeFromTheEnvAndAreMatchedByCharacter) {
  EXPECT_EQ(IsStartForbidden(SJ("。あ")), 1);
  EXPECT_EQ(IsStartForbidden(SJ("あ。")), 0);
  EXPECT_EQ(IsEndForbidden(SJ("「")), 1);
  EXPECT_EQ(IsEndForbidden(nullptr), 0);
  EXPECT_EQ(IsEndForbidden(""), 0);
  // "ー、" is 81 5B 81 41: the bytes '[' and 'A' are in it, but not as characters.
  EXPECT_EQ(IsStartForbidden("["), 0);
  EXPECT_EQ(IsStartForbidden("A"), 0);
  // The env text replaces both sets whole and adds nothing to the former ones: 、 and 「, forbidden
  // until now, become allowed.
  UseEnv(std::string("GYOUTOUKINSOKU ") + "A" + SJ("。") + "\nGYOUMATUKINSOKU (\n");
  ForgetLineBreakSets();
  EXPECT_EQ(IsStartForbidden("A"), 1);
  EXPECT_EQ(IsStartForbidden(SJ("、")), 0);
  EXPECT_EQ(IsEndForbidden("("), 1);
  EXPECT_EQ(IsEndForbidden(SJ("「")), 0);
  TLineLayoutParams p;
  // Room for three half-width characters, so "ab(" would fill the line exactly.
  p.available = 30;
  p.cell_width = 10;
  p.at_line_start = true;
  // "(" may not end a line any more: it moves on with the character after it.
  EXPECT_EQ(Lay("ab(cd", p).line, "ab");
}

TEST_F(MessageLayoutTest, BracketsSetTheHangingIndent) {
  // The indent is the width up to and including the bracket, plus the offset: 「 alone gives 20,
  // with offset 4 it gives 24, and after the 20-pixel 名 it gives 40. In the last case 「 would end
  // at pixel 100 but may not end a line, so it leaves this line and the indent stays 0.
  struct Case {
    const char* what;
    const char* text;
    bool space_indent;
    i32 offset;
    bool folded;
    i32 indent_in;
    i32 indent_out;
  } cases[] = {
      {"「 at the start", "「あいうえおか」", true, 0, false, 0, 20},
      {"with INDENTOFFSET", "「あいうえおか」", true, 4, false, 0, 24},
      {"after a name", "名「あいうえ", true, 0, false, 0, 40},
      {"SPACEINDENT off", "「あいうえおか」", false, 0, false, 0, 0},
      {"」 ends it", "あ」いう", true, 0, false, 20, 0},
      {"（ only after folding", "（あいうえお", true, 0, false, 0, 0},
      {"（ after folding", "（あいうえお", true, 0, true, 0, 20},
      {"） after folding ends it", "あ）いう", true, 0, true, 20, 0},
      {"a bracket moved to the next line sets nothing here", "あいうえ「か", true, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    TLineLayoutParams p;
    p.available = 100;
    p.cell_width = 10;
    p.space_indent = c.space_indent;
    p.indent_offset = c.offset;
    p.folded = c.folded;
    // The indent goes in as the previous line left it and comes back as the next line needs it,
    // which is how a closing bracket can turn 20 into 0.
    p.indent = c.indent_in;
    EXPECT_EQ(Lay(c.text, p).indent, c.indent_out) << c.what;
  }
}

TEST_F(MessageLayoutTest, SpacesAreDroppedOnlyAtAnIndentedLineStart) {
  TLineLayoutParams p;
  p.available = 100;
  p.cell_width = 10;
  p.indent = 20;
  p.at_line_start = true;
  // Full-width, half-width and full-width space, then two characters: 90 pixels, so the text fits
  // whole when the spaces are kept.
  const std::string text = SJ("　 　あい");
  TLineLayout l = LayoutMessageLine(text, p, &TestWidth, nullptr);
  EXPECT_EQ(l.line, SJ("あい"));
  // The dropped spaces count as consumed: nine bytes taken, four on the line. Advancing by the
  // line's size instead would draw part of the text again.
  EXPECT_EQ(l.consumed, text.size());
  p.at_line_start = false;
  EXPECT_EQ(LayoutMessageLine(text, p, &TestWidth, nullptr).line, text);
  p.at_line_start = true;
  p.space_indent = false;
  EXPECT_EQ(LayoutMessageLine(text, p, &TestWidth, nullptr).line, text);
}

TEST_F(MessageLayoutTest, ACharacterThatFitsNowhereGoesAloneOnItsLine) {
  TLineLayoutParams p;
  p.available = 100;
  p.cell_width = 10;
  p.at_line_start = true;
  // At a line start one character is taken even though 200 exceeds 100. Without that, laying out
  // the rest line by line would never get past it.
  TLineLayout l = Lay("漢あ", p);
  EXPECT_EQ(l.line, SJ("漢"));
  EXPECT_EQ(l.width, 200);
  // Not at a line start: nothing fits, and the next line starts at the line start.
  p.at_line_start = false;
  l = Lay("漢あ", p);
  EXPECT_EQ(l.line, "");
  // Nothing is consumed, so the same text is laid out again from the next line's start.
  EXPECT_EQ(l.consumed, 0u);
  // No room at all after the cursor, in the middle of a line.
  p.available = -30;
  EXPECT_EQ(Lay("あ", p).line, "");
}

TEST_F(MessageLayoutTest, SpeakerNamesSplitBeforeTheFirstOpeningBracket) {
  struct Case {
    const char* text;
    bool split;
    const char* name;
    const char* rest;
  } cases[] = {
      {"太郎「こんにちは」", true, "太郎", "「こんにちは」"},
      {"「こんにちは」", false, "", "「こんにちは」"},
      {"地の文", false, "", "地の文"},
      {"花子「（心の声）」", true, "花子", "「（心の声）」"},
      // メ is 83 81: a byte search would find 81 75 (「) inside "メu".
      {"メu「あ」", true, "メu", "「あ」"},
  };
  for (const Case& c : cases) {
    // The split edits `text` in place, leaving it from the bracket on. With no name before the
    // bracket, or no bracket, it stays whole and `name` is empty.
    std::string text = SJ(c.text), name;
    EXPECT_EQ(SplitSpeakerName(text, &name), c.split) << c.text;
    EXPECT_EQ(Cp932ToUtf8(name), c.name) << c.text;
    EXPECT_EQ(Cp932ToUtf8(text), c.rest) << c.text;
  }
}

TEST_F(MessageLayoutTest, BracketFoldingRemovesTheOuterQuote) {
  // The two flags are independent: "（独り言）」" loses only its closing quote. A quote with no bracket
  // directly inside, as in "「あ」", is kept, and the "」「" between two folded parts goes as well.
  struct Case {
    const char* text;
    const char* folded;
    bool leading, trailing;
  } cases[] = {
      {"「（心の声）」", "（心の声）", true, true},
      {"「『題』」", "『題』", true, true},
      {"「「強調」」", "強調", true, true},
      {"「あ」", "「あ」", false, false},
      {"（独り言）」", "（独り言）", false, true},
      {"「（一）」「（二）」", "（一）「（二）」", true, true},
  };
  for (const Case& c : cases) {
    std::string text = SJ(c.text);
    const TBracketFold f = FoldBrackets(text);
    EXPECT_EQ(Cp932ToUtf8(text), c.folded) << c.text;
    EXPECT_EQ(f.leading_removed, c.leading) << c.text;
    EXPECT_EQ(f.trailing_removed, c.trailing) << c.text;
  }
}

TEST_F(MessageLayoutTest, BarsAndPerMilleAreDrawnAsSpaces) {
  struct Case {
    const char* line;
    const char* drawn;
  } cases[] = {
      {"a|b", "a b"},
      // ポ is 83 7C: its trail byte is the bar's code and stays as it is.
      {"ポ|ポ", "ポ ポ"},
      {"百‰", "百　"},
      {"||", "  "},
  };
  // Each replacement has the byte length of what it replaces: a one-byte space for "|", a two-byte
  // one for "‰".
  for (const Case& c : cases) EXPECT_EQ(Cp932ToUtf8(DrawnLineText(SJ(c.line))), c.drawn) << c.line;
}

}  // namespace
}  // namespace quenor::texttest
