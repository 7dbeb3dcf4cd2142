// The live dialog: control states, commands and their queue, pages, timers, the player's
// actions, and the headless and scripted backends.
#include "platform/dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/sjis.h"

namespace quenor {
namespace {

// Runs dialogs as plain data: Init builds control states from a template, and player actions
// change those states and then report to the dialog's TDialogProc through SendCommand, SendScroll
// or SendNotify. A backend drives the dialog until End stores the result, after which commands,
// scrolls and notifications no longer reach the procedure. Pages are child dialogs owned by their
// parent, which passes painting, posted commands and timers on to them. RunModalDialog ties this
// together: Init, then the backend, then the caller's last look at the controls.
constexpr i32 kDefaultEditLimit = 259;

DialogBackend* g_backend = nullptr;

// Gate for the player's actions only; the setters of TDialog also work on hidden and disabled
// controls.
bool Takes(const TDialogControl* c) { return c && c->alive && c->visible && c->enabled; }

// Answers as a player who cancels at once.
class HeadlessDialogBackend : public DialogBackend {
 public:
  i32 Run(TDialog& d) override {
    if (!d.Ended()) d.SendCommand(kDialogCancel);
    // The procedure may handle Cancel without ending the dialog, so the end is forced here and Run
    // always returns an ended dialog.
    if (!d.Ended()) d.End(kDialogCancel);
    return d.Result();
  }
};

}  // namespace

const TDialogControlDef* TDialogTemplate::Find(i32 id) const {
  for (const TDialogControlDef& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

i32 CanvasPixelWidth(const TDialogControlDef& def) { return static_cast<i32>(std::lround(def.w * kDialogUnitX)); }
i32 CanvasPixelHeight(const TDialogControlDef& def) { return static_cast<i32>(std::lround(def.h * kDialogUnitY)); }

TDialog::TDialog(const TDialogTemplate& tmpl, TDialogProc* proc, TDialog* parent)
    : tmpl_(tmpl), proc_(proc), parent_(parent), w_(tmpl.w), h_(tmpl.h) {}

// The controls exist before OnInit runs, so the procedure can fill them there. A second call does
// nothing and so cannot reset them.
void TDialog::Init() {
  if (initialised_) return;
  initialised_ = true;
  controls_.clear();
  for (const TDialogControlDef& def : tmpl_.controls) {
    TDialogControl c;
    c.def = def;
    c.text = def.text;
    c.visible = !def.hidden;
    c.enabled = !def.disabled;
    if (def.kind == TDialogControlKind::kCanvas) {
      c.canvas.width = CanvasPixelWidth(def);
      c.canvas.height = CanvasPixelHeight(def);
      // Three bytes per pixel, all zero, with no padding between rows.
      c.canvas.bgr.assign(static_cast<size_t>(c.canvas.width) * c.canvas.height * 3, 0);
    }
    controls_.push_back(std::move(c));
  }
  if (proc_) proc_->OnInit(*this);
  PaintCanvases();
}

// Destroyed controls are skipped, so setters ignore them and getters answer as for an unknown id.
// The pointer leads into controls_, which Init fills.
TDialogControl* TDialog::Item(i32 id) {
  for (TDialogControl& c : controls_)
    if (c.def.id == id && c.alive) return &c;
  return nullptr;
}

const TDialogControl* TDialog::Item(i32 id) const { return const_cast<TDialog*>(this)->Item(id); }

void TDialog::SetText(i32 id, std::string_view cp932) {
  if (TDialogControl* c = Item(id)) {
    c->text.assign(cp932);
    ++text_version_;
  }
}

std::string TDialog::GetText(i32 id) const {
  const TDialogControl* c = Item(id);
  return c ? c->text : std::string();
}

void TDialog::SetCheck(i32 id, bool on) {
  if (TDialogControl* c = Item(id)) c->checked = on ? 1 : 0;
}

bool TDialog::IsChecked(i32 id) const {
  const TDialogControl* c = Item(id);
  return c && c->checked != 0;
}

void TDialog::CheckRadio(i32 id) {
  TDialogControl* target = Item(id);
  if (!target) return;
  // The group: from the flagged radio at or before the target to the next flagged radio.
  const auto at = static_cast<size_t>(target - controls_.data());
  size_t first = at;
  while (first > 0 && !(controls_[first].def.kind == TDialogControlKind::kRadio && controls_[first].def.group)) --first;
  // With radios A (flagged), B, C (flagged), D and target B, the walk starts at A, clears A and B
  // and stops at C. The test `i > first` keeps the starting radio's own flag from ending it at
  // once. Other kinds of control in between are passed over.
  for (size_t i = first; i < controls_.size(); ++i) {
    TDialogControl& c = controls_[i];
    if (c.def.kind != TDialogControlKind::kRadio) continue;
    if (i > first && c.def.group) break;
    c.checked = 0;
  }
  target->checked = 1;
}

void TDialog::SetRange(i32 id, i32 lo, i32 hi) {
  if (TDialogControl* c = Item(id)) {
    c->lo = lo;
    // std::clamp needs lo <= hi, so a reversed range collapses: 5 to 3 becomes 5 to 5, and the
    // position becomes 5.
    c->hi = std::max(lo, hi);
    c->pos = std::clamp(c->pos, c->lo, c->hi);
  }
}

void TDialog::SetPos(i32 id, i32 pos) {
  if (TDialogControl* c = Item(id)) c->pos = std::clamp(pos, c->lo, c->hi);
}

i32 TDialog::GetPos(i32 id) const {
  const TDialogControl* c = Item(id);
  return c ? c->pos : 0;
}

void TDialog::ClearItems(i32 id) {
  if (TDialogControl* c = Item(id)) {
    c->items.clear();
    // The old index would point into a list that is gone; -1 means no selection.
    c->selection = -1;
    ++text_version_;
  }
}

void TDialog::AddItem(i32 id, std::string_view cp932) {
  if (TDialogControl* c = Item(id)) {
    c->items.emplace_back(cp932);
    ++text_version_;
  }
}

void TDialog::SetSelection(i32 id, i32 index) {
  if (TDialogControl* c = Item(id))
    c->selection = index >= 0 && index < static_cast<i32>(c->items.size()) ? index : -1;
}

i32 TDialog::GetSelection(i32 id) const {
  const TDialogControl* c = Item(id);
  return c ? c->selection : -1;
}

std::string TDialog::GetSelectedText(i32 id) const {
  const TDialogControl* c = Item(id);
  if (!c || c->selection < 0 || c->selection >= static_cast<i32>(c->items.size())) return std::string();
  return c->items[static_cast<size_t>(c->selection)];
}

// The control is only marked dead and stays in controls_, so the positions of the others do not
// shift.
void TDialog::Destroy(i32 id) {
  if (TDialogControl* c = Item(id)) c->alive = false;
}

void TDialog::Show(i32 id, bool show) {
  if (TDialogControl* c = Item(id)) c->visible = show;
}

void TDialog::Enable(i32 id, bool enable) {
  if (TDialogControl* c = Item(id)) c->enabled = enable;
}

void TDialog::PaintCanvases() {
  // Cleared before painting, so that if it is set again during OnPaint it stays set for the next
  // PaintIfNeeded.
  needs_paint_ = false;
  for (TDialogControl& c : controls_) {
    if (c.def.kind != TDialogControlKind::kCanvas || !c.alive) continue;
    if (proc_) proc_->OnPaint(*this, c.def.id, c.canvas);
    ++c.canvas.version;
  }
  for (auto& p : pages_)
    if (p->Alive() && p->NeedsPaint()) p->PaintCanvases();
}

void TDialog::PaintIfNeeded() {
  if (needs_paint_) PaintCanvases();
  for (auto& p : pages_)
    if (p->Alive()) p->PaintIfNeeded();
}

// The procedure is asked first. OK and Cancel end the dialog, with the id as result, only when it
// does not report them as handled.
void TDialog::SendCommand(i32 id, i32 code) {
  if (ended_) return;
  const bool handled = proc_ && proc_->OnCommand(*this, id, code);
  if (!handled && (id == kDialogOk || id == kDialogCancel)) End(id);
}

void TDialog::PostCommand(i32 id) { posted_.push_back(id); }

void TDialog::RunPosted() {
  // A bound on the rounds: commands that keep posting commands cannot hold the loop.
  for (int round = 0; round < 64 && !posted_.empty(); ++round) {
    const i32 id = posted_.front();
    // Removed before it is sent, because the handler may post further commands. At most 64 run in
    // one call and the rest stay queued; once the dialog has ended, SendCommand drops them without
    // effect.
    posted_.pop_front();
    SendCommand(id);
  }
  for (auto& p : pages_)
    if (p->Alive()) p->RunPosted();
}

void TDialog::SendScroll(i32 id) {
  if (!ended_ && proc_) proc_->OnScroll(*this, id);
}

void TDialog::SendNotify(i32 id, i32 code) {
  if (!ended_ && proc_) proc_->OnNotify(*this, id, code);
}

// The first result stands, since later calls return early. Controls and pages are kept, so their
// values can still be read after the end.
void TDialog::End(i32 result) {
  if (ended_) return;
  ended_ = true;
  result_ = result;
  timers_.clear();
}

// OnInit of the page runs before this returns, while the page is still hidden. Pages are held by
// unique_ptr, so the returned pointer stays valid when pages_ grows.
TDialog* TDialog::AddPage(const TDialogTemplate& tmpl, TDialogProc* proc) {
  pages_.push_back(std::make_unique<TDialog>(tmpl, proc, this));
  TDialog* p = pages_.back().get();
  p->visible_ = false;
  p->Init();
  return p;
}

void TDialog::SetPlace(i32 x, i32 y, i32 w, i32 h) {
  x_ = x;
  y_ = y;
  w_ = w;
  h_ = h;
}

// Setting an id again replaces the old timer and restarts its period. A `next` of 0 means that the
// first RunTimers has yet to start it.
void TDialog::SetTimer(u32 timer_id, u32 period_ms) {
  KillTimer(timer_id);
  timers_.push_back({timer_id, std::max<u32>(period_ms, 1), 0});
}

void TDialog::KillTimer(u32 timer_id) {
  std::erase_if(timers_, [timer_id](const Timer& t) { return t.id == timer_id; });
}

void TDialog::RunTimers(u32 now_ms) {
  // A copy: a timer's procedure may set or kill timers.
  const std::vector<Timer> due = timers_;
  for (const Timer& t : due) {
    // Looked up again because an earlier procedure in this round may have killed the timer or
    // ended the dialog, which clears timers_.
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& x) { return x.id == t.id; });
    if (it == timers_.end()) continue;
    if (it->next == 0) it->next = now_ms + it->period;  // the first period starts now
    // The signed difference survives the clock's wrap: now 0xFFFFFFF0 against next 0x10 gives -32,
    // so not yet due.
    if (static_cast<i32>(now_ms - it->next) < 0) continue;
    // Counted from now, so missed periods are not made up: a 100 ms timer due at 1100 but run at
    // 1350 fires once and is next due at 1450. It is stored before OnTimer, which may change
    // timers_ and leave `it` invalid.
    it->next = now_ms + it->period;
    if (proc_ && !ended_) proc_->OnTimer(*this, t.id);
  }
  for (auto& p : pages_)
    if (p->Alive()) p->RunTimers(now_ms);
}

void TDialog::CollectTexts(std::string* out) const {
  out->append(tmpl_.caption);
  for (const TDialogControl& c : controls_) {
    out->append(c.text);
    for (const std::string& s : c.items) out->append(s);
  }
  for (const auto& p : pages_) p->CollectTexts(out);
}

// Summing the pages in lets a caller notice a text change on a page by watching the parent alone.
u32 TDialog::TextVersion() const {
  u32 v = text_version_;
  for (const auto& p : pages_) v += p->TextVersion();
  return v;
}

// The check state changes before the command is sent, so OnCommand already reads the new value.
void PlayerClick(TDialog& d, i32 id) {
  TDialogControl* c = d.Item(id);
  if (!Takes(c) || d.Ended()) return;
  switch (c->def.kind) {
    case TDialogControlKind::kCheck:
      c->checked = c->checked ? 0 : 1;
      break;
    case TDialogControlKind::kRadio:
      d.CheckRadio(id);
      break;
    case TDialogControlKind::kLink:
      if (c->text.empty()) return;  // an empty link is inert
      break;
    case TDialogControlKind::kButton:
    case TDialogControlKind::kDefButton:
      break;
    default:
      return;
  }
  d.SendCommand(id, kNotifyClicked);
}

void PlayerSlide(TDialog& d, i32 id, i32 pos) {
  TDialogControl* c = d.Item(id);
  if (!Takes(c) || c->def.kind != TDialogControlKind::kSlider || d.Ended()) return;
  c->pos = std::clamp(pos, c->lo, c->hi);
  d.SendScroll(id);
}

void PlayerChoose(TDialog& d, i32 id, i32 index) {
  TDialogControl* c = d.Item(id);
  if (!Takes(c) || d.Ended() || index < 0 || index >= static_cast<i32>(c->items.size())) return;
  if (c->def.kind == TDialogControlKind::kCombo) {
    c->selection = index;
    d.SendCommand(id, kNotifySelChange);
  } else if (c->def.kind == TDialogControlKind::kTab) {
    // Choosing the current tab again is silent, while a combo box reports even an unchanged
    // choice.
    if (c->selection == index) return;
    c->selection = index;
    d.SendNotify(id, kNotifyTabChange);
  }
}

void PlayerType(TDialog& d, i32 id, std::string_view cp932) {
  TDialogControl* c = d.Item(id);
  if (!Takes(c) || c->def.kind != TDialogControlKind::kEdit || d.Ended()) return;
  // A limit of zero or less in the definition selects the default of 259.
  const size_t limit = c->def.limit > 0 ? static_cast<size_t>(c->def.limit) : kDefaultEditLimit;
  d.SetText(id, cp932.substr(0, SjisCutLength(cp932, limit)));
  d.SendCommand(id, kNotifyEditChange);
}

// The cancel goes to the outermost dialog, even from a page, and is queued, so it takes effect at
// that dialog's next RunPosted.
void PlayerRightClick(TDialog& d) {
  TDialog* top = &d;
  while (top->Parent()) top = top->Parent();
  top->PostCommand(kDialogCancel);
}

void PlayerEscape(TDialog& d) { d.SendCommand(kDialogCancel); }

// The first default button that is visible and enabled gets the command; with none, OK is sent
// even if no such control exists.
void PlayerEnter(TDialog& d) {
  for (const TDialogControl& c : d.Controls()) {
    if (c.def.kind == TDialogControlKind::kDefButton && Takes(&c)) {
      d.SendCommand(c.def.id);
      return;
    }
  }
  d.SendCommand(kDialogOk);
}

void SetDialogBackend(DialogBackend* backend) { g_backend = backend; }

DialogBackend* GetDialogBackend() {
  static HeadlessDialogBackend headless;
  return g_backend ? g_backend : &headless;
}

i32 RunModalDialog(const TDialogTemplate& tmpl, TDialogProc& proc, const std::function<void(TDialog&)>& after) {
  TDialog d(tmpl, &proc);
  d.Init();
  // OnInit may already have ended the dialog, and then no backend sees it. The result is taken
  // before `after` runs, so `after` can read the controls but not change what is returned.
  const i32 result = d.Ended() ? d.Result() : GetDialogBackend()->Run(d);
  if (after) after(d);
  return result;
}

i32 ScriptedDialogBackend::Run(TDialog& d) {
  shown.push_back(d.Template().name);
  if (!scripts_.empty()) {
    // Taken off the queue before it runs, so a dialog opened from inside the script uses the next
    // script.
    Script s = std::move(scripts_.front());
    scripts_.pop_front();
    s(d);
    d.RunPosted();
  }
  if (!d.Ended()) {
    // Counts dialogs that were still open after their script, or that had no script at all.
    ++left_open;
    d.SendCommand(kDialogCancel);
    if (!d.Ended()) d.End(kDialogCancel);
  }
  return d.Result();
}

}  // namespace quenor
