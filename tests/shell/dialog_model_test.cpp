// The live dialog without a window: the player's actions on each kind of control, commands and
// the posted Cancel, pages, timers, and the headless and scripted backends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

using K = TDialogControlKind;

TDialogControlDef C(K kind, i32 id, const char* text = "", bool group = false) {
  TDialogControlDef c;
  c.kind = kind;
  c.id = id;
  c.w = 10;
  c.h = 10;
  c.text = text;
  c.group = group;
  return c;
}

TDialogTemplate Sample() {
  TDialogTemplate t;
  t.name = "SAMPLE";
  t.w = t.h = 100;
  t.controls = {C(K::kRadio, 10, "a", true), C(K::kRadio, 11, "b"), C(K::kStatic, 12, "between"),
                C(K::kRadio, 13, "c"),       C(K::kRadio, 20, "x", true), C(K::kRadio, 21, "y"),
                C(K::kCheck, 30, "box"),     C(K::kSlider, 40),        C(K::kCombo, 50),
                C(K::kTab, 60),              C(K::kEdit, 70),          C(K::kLink, 80),
                C(K::kButton, 90, "go"),     C(K::kDefButton, 91, "ok"), C(K::kButton, 1000, "reset")};
  t.controls[10].limit = 5;
  return t;
}

// Records what the dialog hands its procedure.
struct Recorder : TDialogProc {
  std::vector<std::string> log;
  bool handle_ok = false;
  void OnInit(TDialog& d) override {
    d.SetRange(40, 0, 100);
    d.AddItem(50, "one");
    d.AddItem(50, "two");
    d.AddItem(60, "p0");
    d.AddItem(60, "p1");
    d.SetSelection(60, 0);
    log.push_back("init");
  }
  bool OnCommand(TDialog&, i32 id, i32 code) override {
    log.push_back("cmd " + std::to_string(id) + "/" + std::to_string(code));
    return id == kDialogOk && handle_ok;
  }
  void OnScroll(TDialog& d, i32 id) override { log.push_back("scroll " + std::to_string(id) + "=" + std::to_string(d.GetPos(id))); }
  void OnNotify(TDialog&, i32 id, i32 code) override { log.push_back("notify " + std::to_string(id) + "/" + std::to_string(code)); }
  void OnTimer(TDialog&, u32 id) override { log.push_back("timer " + std::to_string(id)); }
};

TEST(DialogModel, ClicksFollowTheKindOfControl) {
  Recorder r;
  TDialog d(Sample(), &r);
  d.Init();
  ASSERT_EQ(r.log, std::vector<std::string>{"init"});
  r.log.clear();

  // Radios: a group runs from a GROUP radio to the next one, whatever stands between.
  PlayerClick(d, 10);
  PlayerClick(d, 20);
  PlayerClick(d, 13);
  EXPECT_FALSE(d.IsChecked(10));
  EXPECT_TRUE(d.IsChecked(13));
  EXPECT_TRUE(d.IsChecked(20));
  EXPECT_FALSE(d.IsChecked(21));
  // Boxes toggle; each click is a command with the clicked code.
  PlayerClick(d, 30);
  EXPECT_TRUE(d.IsChecked(30));
  PlayerClick(d, 30);
  EXPECT_FALSE(d.IsChecked(30));
  EXPECT_EQ(r.log, (std::vector<std::string>{"cmd 10/0", "cmd 20/0", "cmd 13/0", "cmd 30/0", "cmd 30/0"}));
  r.log.clear();

  // Statics, empty links and disabled, hidden or destroyed controls take no click.
  PlayerClick(d, 12);
  PlayerClick(d, 80);
  d.Enable(90, false);
  PlayerClick(d, 90);
  d.Enable(90, true);
  d.Show(90, false);
  PlayerClick(d, 90);
  d.Show(90, true);
  d.Destroy(30);
  PlayerClick(d, 30);
  EXPECT_TRUE(r.log.empty());
  EXPECT_EQ(d.Item(30), nullptr);
  d.SetText(80, "https://example.org/");
  PlayerClick(d, 80);
  PlayerClick(d, 90);
  EXPECT_EQ(r.log, (std::vector<std::string>{"cmd 80/0", "cmd 90/0"}));
}

TEST(DialogModel, SlidersListsTabsAndFields) {
  Recorder r;
  TDialog d(Sample(), &r);
  d.Init();
  r.log.clear();
  PlayerSlide(d, 40, 70);
  PlayerSlide(d, 40, 500);  // beyond the range: the end
  PlayerSlide(d, 40, -3);
  PlayerChoose(d, 50, 1);
  PlayerChoose(d, 50, 2);  // no such item
  PlayerChoose(d, 60, 0);  // already chosen: no notify
  PlayerChoose(d, 60, 1);
  EXPECT_EQ(r.log, (std::vector<std::string>{"scroll 40=70", "scroll 40=100", "scroll 40=0", "cmd 50/1",
                                             "notify 60/-551"}));
  EXPECT_EQ(d.GetSelectedText(50), "two");
  EXPECT_EQ(d.GetSelection(60), 1);
  // An edit field keeps at most its limit, never half a character.
  PlayerType(d, 70, SJ("あいう"));
  EXPECT_EQ(d.GetText(70), SJ("あい"));
  PlayerType(d, 70, "abcdefg");
  EXPECT_EQ(d.GetText(70), "abcde");
}

TEST(DialogModel, CommandsEndTheDialogAndTheRightClickIsPosted) {
  struct Case {
    const char* what;
    void (*act)(TDialog&);
    bool ended_at_once;
    i32 result;
  } cases[] = {
      {"Esc cancels", [](TDialog& d) { PlayerEscape(d); }, true, kDialogCancel},
      {"Enter presses the default button", [](TDialog& d) { PlayerEnter(d); }, false, 0},
      {"a right click posts Cancel", [](TDialog& d) { PlayerRightClick(d); }, false, kDialogCancel},
      {"an OK button nobody handles ends with 1", [](TDialog& d) { d.SendCommand(kDialogOk); }, true, kDialogOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder r;
    TDialog d(Sample(), &r);
    d.Init();
    c.act(d);
    EXPECT_EQ(d.Ended(), c.ended_at_once);
    d.RunPosted();
    EXPECT_EQ(d.Result(), c.result);
  }
  // Enter went to the default button (91), which the procedure left alone.
  Recorder r;
  TDialog d(Sample(), &r);
  d.Init();
  PlayerEnter(d);
  EXPECT_EQ(r.log.back(), "cmd 91/0");
  // A procedure that handles OK keeps the dialog open.
  r.handle_ok = true;
  d.SendCommand(kDialogOk);
  EXPECT_FALSE(d.Ended());
}

TEST(DialogModel, PagesPostToTheTopAndEndByThemselves) {
  Recorder top_proc, page_proc;
  TDialog d(Sample(), &top_proc);
  d.Init();
  TDialog* page = d.AddPage(Sample(), &page_proc);
  EXPECT_EQ(page_proc.log, std::vector<std::string>{"init"});
  EXPECT_FALSE(page->Visible());
  EXPECT_EQ(page->Parent(), &d);
  PlayerRightClick(*page);
  d.RunPosted();
  EXPECT_TRUE(d.Ended());
  EXPECT_EQ(d.Result(), kDialogCancel);
  EXPECT_TRUE(page->Alive());
  page->SendCommand(kDialogOk);
  EXPECT_FALSE(page->Alive());
  // An ended page takes nothing more.
  page_proc.log.clear();
  PlayerClick(*page, 90);
  EXPECT_TRUE(page_proc.log.empty());
}

TEST(DialogModel, TimersFireOncePerPeriod) {
  Recorder r;
  TDialog d(Sample(), &r);
  d.Init();
  TDialog* page = d.AddPage(Sample(), &r);
  r.log.clear();
  d.SetTimer(7, 20);
  page->SetTimer(8, 50);
  for (u32 now = 1000; now <= 1100; now += 10) d.RunTimers(now);
  // The periods start at the first run: 7 at 1020, 1040, ..., 1100; 8 at 1050 and 1100.
  int sevens = 0, eights = 0;
  for (const std::string& s : r.log) {
    if (s == "timer 7") ++sevens;
    if (s == "timer 8") ++eights;
  }
  EXPECT_EQ(sevens, 5);
  EXPECT_EQ(eights, 2);
  d.KillTimer(7);
  r.log.clear();
  d.RunTimers(1200);
  EXPECT_EQ(r.log, std::vector<std::string>{"timer 8"});
}

TEST(DialogModel, BackendsAnswerForThePlayer) {
  struct CancelCounter : TDialogProc {
    int cancels = 0;
    bool OnCommand(TDialog& d, i32 id, i32) override {
      if (id == kDialogCancel) ++cancels;
      if (id == 90) d.End(5);
      return false;
    }
  } proc;
  // Headless: Cancel reaches the procedure.
  SetDialogBackend(nullptr);
  EXPECT_EQ(RunModalDialog(Sample(), proc), kDialogCancel);
  EXPECT_EQ(proc.cancels, 1);
  // Scripted: the script's answer, and a dialog it leaves open is cancelled and counted.
  ScriptedDialogBackend scripted;
  SetDialogBackend(&scripted);
  scripted.Push([](TDialog& d) { PlayerClick(d, 90); });
  scripted.Push([](TDialog&) {});
  EXPECT_EQ(RunModalDialog(Sample(), proc), 5);
  EXPECT_EQ(RunModalDialog(Sample(), proc), kDialogCancel);
  EXPECT_EQ(scripted.left_open, 1);
  EXPECT_EQ(scripted.shown, (std::vector<std::string>{"SAMPLE", "SAMPLE"}));
  SetDialogBackend(nullptr);
}

}  // namespace
}  // namespace quenor
