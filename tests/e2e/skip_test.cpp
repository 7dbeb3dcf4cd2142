// The skip keys and the skip modes of the menu in the real program on the demo: a held Ctrl
// and F8 (skip all) run through the message's pages to the choice at once, F6 (auto play)
// turns the pages by itself after the auto wait, F7 and a held Shift (read skip) pass only
// pages read in an earlier run, and with none of them a page waits for its click.
#include <cstring>

#include "e2e_util.h"

namespace quenor::e2e {
namespace {

enum class Screen { kPage1, kPage2, kChoice };

const char* Name(Screen s) {
  switch (s) {
    case Screen::kPage1: return "page 1";
    case Screen::kPage2: return "page 2";
    case Screen::kChoice: return "the choice";
  }
  return "?";
}

int Differing(const Frame& a, const Frame& b) {
  if (a.w != b.w || a.h != b.h) return -1;
  int n = 0;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x) n += std::memcmp(a.At(x, y), b.At(x, y), 3) != 0;
  return n;
}

std::string Shot(int at, const fs::path& p) { return std::to_string(at) + " capture " + p.string() + "\n"; }

// The first page stands from 2,600 ms of the virtual clock on (the title clicked at 1,000, the
// scene's slides done); every run closes the program at 6,000 and confirms with Y, so the read
// marks are written.
const char* kTitle = "1000 click 400 300\n";
const char* kClose = "6000 close\n6300 key Y\n";

struct Screens {
  Frame page1, page2, choice;
};

// The three screens as a plain run shows them: page 1, one click, page 2, one click, the
// choice (played in a sandbox of its own, so nothing is read in the runs below).
const Screens& Reference() {
  static const Screens s = [] {
    Sandbox box;
    const fs::path game = box.Game("demo");
    const fs::path d = box.root();
    const std::string script = std::string(kTitle) + Shot(2600, d / "page1.ppm") + "2800 click 400 300\n" +
                               Shot(3400, d / "page2.ppm") + "3600 click 400 300\n" + Shot(4200, d / "choice.ppm") +
                               kClose;
    const RunResult r = box.Run({"--playback", box.WritePlayback("plain.play", script).string(), game.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    Screens out;
    EXPECT_TRUE(out.page1.Load(d / "page1.ppm"));
    EXPECT_TRUE(out.page2.Load(d / "page2.ppm"));
    EXPECT_TRUE(out.choice.Load(d / "choice.ppm"));
    return out;
  }();
  return s;
}

const Frame& Of(const Screens& s, Screen which) {
  return which == Screen::kPage1 ? s.page1 : which == Screen::kPage2 ? s.page2 : s.choice;
}

struct Look {
  int at_ms;
  Screen want;
};

// One run of the demo in `box`: the title, then `input` (lines of the playback script), the
// frames at the times of `looks` compared with the plain run's screens.
void Expect(Sandbox& box, const std::string& label, const std::string& input, const std::vector<Look>& looks) {
  const Screens& ref = Reference();
  ASSERT_EQ(ref.page1.w, 800);
  ASSERT_GT(Differing(ref.page1, ref.page2), 1000) << "the plain run's pages look alike";
  ASSERT_GT(Differing(ref.page2, ref.choice), 1000) << "the plain run's choice looks like page 2";
  const fs::path game = box.root() / "demo";
  if (!fs::exists(game)) box.Game("demo");
  std::string script = kTitle + input;
  for (const Look& l : looks) script += Shot(l.at_ms, box.root() / ("at" + std::to_string(l.at_ms) + ".ppm"));
  script += kClose;
  // The playback script's times go forward: the lines are put in order of their times.
  std::vector<std::pair<long, std::string>> lines;
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.emplace_back(std::stol(line), line);
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string sorted;
  for (const auto& l : lines) sorted += l.second + "\n";
  const RunResult r = box.Run({"--playback", box.WritePlayback("skip.play", sorted).string(), game.string()});
  EXPECT_FALSE(r.timed_out) << label;
  EXPECT_EQ(r.status, 0) << label << "\n" << r.err;
  EXPECT_TRUE(SanitizerQuiet(r.err)) << label << "\n" << r.err;
  for (const Look& l : looks) {
    Frame f;
    ASSERT_TRUE(f.Load(box.root() / ("at" + std::to_string(l.at_ms) + ".ppm"))) << label << " at " << l.at_ms;
    EXPECT_EQ(Differing(f, Of(ref, l.want)), 0) << label << ": at " << l.at_ms << " ms not " << Name(l.want);
  }
}

TEST(Skip, HeldCtrlSkipAllAndAutoPlayTurnTheMessagePages) {
  struct Case {
    const char* label;
    const char* input;
    std::vector<Look> looks;
  };
  const Case cases[] = {
      // Without a key the first page waits for its click.
      {"no key", "", {{2700, Screen::kPage1}, {3600, Screen::kPage1}}},
      // Ctrl held: both pages go by at once; let go, the choice waits for its click.
      {"Ctrl held", "2650 down CTRL\n3000 up CTRL\n", {{2700, Screen::kChoice}, {3600, Screen::kChoice}}},
      // F8 (skip all, as in the menu): the same with one key.
      {"F8", "2650 key F8\n", {{2700, Screen::kChoice}}},
      // F6 (auto play): the first page goes with the key, the second after the auto wait of
      // 1,000 ms, not before.
      {"F6", "2650 key F6\n", {{2700, Screen::kPage2}, {3500, Screen::kPage2}, {3800, Screen::kChoice}}},
      // F6, then a click during the auto wait: the click turns the page and ends auto play.
      {"F6 then a click", "2650 key F6\n2900 click 400 300\n", {{3000, Screen::kChoice}}},
  };
  for (const Case& c : cases) {
    Sandbox box;
    Expect(box, c.label, c.input, c.looks);
  }
}

TEST(Skip, ReadSkipPassesOnlyPagesReadBefore) {
  Sandbox box;
  // The first run: F7 turns the first page (the key presses the skip button) but the second
  // has never been read, so it waits for its click; then it is read.
  Expect(box, "F7, first run", "2650 key F7\n3700 click 400 300\n",
         {{2700, Screen::kPage2}, {3600, Screen::kPage2}, {4000, Screen::kChoice}});
  // Started again: both pages are read, F7 and a held Shift run through them to the choice.
  Expect(box, "F7, second run", "2650 key F7\n", {{2700, Screen::kChoice}});
  Expect(box, "Shift held, third run", "2650 down SHIFT\n3000 up SHIFT\n", {{2700, Screen::kChoice}});
  // A held Shift in a fresh game (nothing read) does not pass the second page.
  Sandbox fresh;
  Expect(fresh, "Shift held, nothing read", "2650 down SHIFT\n3000 up SHIFT\n",
         {{2700, Screen::kPage2}, {3600, Screen::kPage2}});
}

}  // namespace
}  // namespace quenor::e2e
