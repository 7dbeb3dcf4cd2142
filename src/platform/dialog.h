// Modal dialogs as data: templates of controls placed in dialog units, the live dialog with its
// control states and child pages, the procedure interface, the player's actions, and the
// backends that run a dialog (headless, scripted for tests; the window's one is in sdl/), and
// the font families the font dialogs list. Texts are CP932 everywhere at this interface.
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace quenor {

// One dialog unit in window pixels (the drawing layer and the canvases agree on it).
constexpr float kDialogUnitX = 1.75f;
constexpr float kDialogUnitY = 1.75f;

// Command results and ids shared by every dialog.
constexpr i32 kDialogOk = 1;
constexpr i32 kDialogCancel = 2;
constexpr i32 kDialogReset = 1000;  // the "初期化" button

// Notification codes a procedure sees with a command or a notify.
constexpr i32 kNotifyClicked = 0;       // a button, box, radio or link was clicked
constexpr i32 kNotifySelChange = 1;     // a drop-down list's selection changed
constexpr i32 kNotifyEditChange = 0x300;  // an edit field's text changed
constexpr i32 kNotifyTabChange = -551;  // a tab control's selection changed

enum class TDialogControlKind : u8 {
  kButton,     // push button
  kDefButton,  // the default push button (Enter)
  kCheck,      // check box, toggles on a click
  kRadio,      // radio button: a click checks it and clears the others of its group
  kStatic,     // one or more lines of text
  kGroup,      // a frame with a label around other controls
  kEdit,       // one-line edit field
  kSlider,     // trackbar
  kCombo,      // drop-down list
  kTab,        // tab control: a row of labels
  kLink,       // a text shown as a web link
  kCanvas,     // an area the procedure paints in pixels
};

struct TDialogControlDef {
  TDialogControlKind kind = TDialogControlKind::kStatic;
  i32 id = -1;  // -1: a control nobody addresses
  i32 x = 0, y = 0, w = 0, h = 0;  // dialog units, from the dialog's top left
  std::string text;  // CP932
  bool hidden = false;
  bool disabled = false;
  bool group = false;    // starts a radio group (radios up to the next one form a group)
  bool centred = false;  // text centred in its box
  i32 limit = 0;         // edit fields: longest text in bytes (0: 259)
};

struct TDialogTemplate {
  std::string name;
  std::string caption;  // CP932
  i32 w = 0, h = 0;     // client size in dialog units
  std::vector<TDialogControlDef> controls;
  const TDialogControlDef* Find(i32 id) const;
};

// Pixels a procedure paints for a canvas: B, G, R rows top-down, width * 3 bytes each. The
// version rises with every paint so that a drawing layer knows when to upload it again.
struct TDialogCanvas {
  i32 width = 0, height = 0;
  std::vector<u8> bgr;
  u32 version = 0;
};
// The pixel size of a canvas control (its dialog units times the unit size).
i32 CanvasPixelWidth(const TDialogControlDef& def);
i32 CanvasPixelHeight(const TDialogControlDef& def);

// A control as the dialog has it now.
struct TDialogControl {
  TDialogControlDef def;
  bool alive = true;  // false once destroyed: it is neither drawn nor addressed
  bool visible = true;
  bool enabled = true;
  std::string text;   // CP932
  i32 checked = 0;
  i32 pos = 0, lo = 0, hi = 100;  // sliders
  std::vector<std::string> items;  // combos and tabs
  i32 selection = -1;
  TDialogCanvas canvas;
};

class TDialog;

// What a dialog does. Every callback gets the dialog it belongs to.
class TDialogProc {
 public:
  virtual ~TDialogProc() = default;
  virtual void OnInit(TDialog& d) { (void)d; }
  // True when the command was handled. Unhandled OK and Cancel end the dialog with that code.
  virtual bool OnCommand(TDialog& d, i32 id, i32 code) {
    (void)d, (void)id, (void)code;
    return false;
  }
  // A slider moved (the new position is already in the control).
  virtual void OnScroll(TDialog& d, i32 id) { (void)d, (void)id; }
  virtual void OnNotify(TDialog& d, i32 id, i32 code) { (void)d, (void)id, (void)code; }
  virtual void OnTimer(TDialog& d, u32 timer_id) { (void)d, (void)timer_id; }
  // Fills the canvas of control `id` (its width and height already set).
  virtual void OnPaint(TDialog& d, i32 id, TDialogCanvas& canvas) { (void)d, (void)id, (void)canvas; }
};

// A live dialog: the template's controls and their states, and child pages (modeless dialogs
// shown inside it). Procedures change it through the calls below; the drawing layer reads it.
class TDialog {
 public:
  TDialog(const TDialogTemplate& tmpl, TDialogProc* proc, TDialog* parent = nullptr);
  TDialog(const TDialog&) = delete;
  TDialog& operator=(const TDialog&) = delete;

  const TDialogTemplate& Template() const { return tmpl_; }
  TDialog* Parent() const { return parent_; }
  // Makes the controls and runs the procedure's init, then paints the canvases.
  void Init();
  bool Initialised() const { return initialised_; }

  // --- controls (calls on a missing or destroyed id do nothing and read 0 / "") ---
  TDialogControl* Item(i32 id);
  const TDialogControl* Item(i32 id) const;
  std::vector<TDialogControl>& Controls() { return controls_; }
  const std::vector<TDialogControl>& Controls() const { return controls_; }
  void SetText(i32 id, std::string_view cp932);
  std::string GetText(i32 id) const;
  void SetCheck(i32 id, bool on);
  bool IsChecked(i32 id) const;
  // Checks `id` and clears the other radios of its group.
  void CheckRadio(i32 id);
  void SetRange(i32 id, i32 lo, i32 hi);
  void SetPos(i32 id, i32 pos);  // clamped to the range
  i32 GetPos(i32 id) const;
  void ClearItems(i32 id);
  void AddItem(i32 id, std::string_view cp932);
  void SetSelection(i32 id, i32 index);  // -1 or outside the items: none
  i32 GetSelection(i32 id) const;
  std::string GetSelectedText(i32 id) const;
  void Destroy(i32 id);
  void Show(i32 id, bool show);
  void Enable(i32 id, bool enable);
  // Asks for the canvases to be painted again before the next frame.
  void Invalidate() { needs_paint_ = true; }
  bool NeedsPaint() const { return needs_paint_; }
  // Runs OnPaint for every canvas now (the drawing layer calls it between frames).
  void PaintCanvases();
  // Paints this dialog and each live page that asked for it.
  void PaintIfNeeded();

  // --- commands ---
  // Calls the procedure at once; unhandled OK and Cancel end the dialog.
  void SendCommand(i32 id, i32 code = kNotifyClicked);
  // Queues a command that RunPosted delivers (a right click posts Cancel).
  void PostCommand(i32 id);
  // Delivers the queued commands of this dialog and its pages (they may queue more).
  void RunPosted();
  void SendScroll(i32 id);
  void SendNotify(i32 id, i32 code);

  // --- ending ---
  // Ends a modal dialog with `result`; on a page it destroys the page.
  void End(i32 result);
  bool Ended() const { return ended_; }
  i32 Result() const { return result_; }

  // --- child pages ---
  // Makes a page from a template (its procedure is not owned) placed at a rectangle in dialog
  // units of this dialog, runs its init and returns it. Pages start hidden.
  TDialog* AddPage(const TDialogTemplate& tmpl, TDialogProc* proc);
  std::vector<std::unique_ptr<TDialog>>& Pages() { return pages_; }
  const std::vector<std::unique_ptr<TDialog>>& Pages() const { return pages_; }
  void SetPlace(i32 x, i32 y, i32 w, i32 h);
  i32 X() const { return x_; }
  i32 Y() const { return y_; }
  i32 W() const { return w_; }
  i32 H() const { return h_; }
  void SetVisible(bool on) { visible_ = on; }
  bool Visible() const { return visible_; }
  // A page that ended destroyed itself: it is kept (the parent may still read it) but dead.
  bool Alive() const { return !ended_; }

  // --- timers (WM_TIMER of the dialog) ---
  void SetTimer(u32 timer_id, u32 period_ms);
  void KillTimer(u32 timer_id);
  // Runs OnTimer for each timer due at `now_ms` (this dialog and its pages).
  void RunTimers(u32 now_ms);

  // Every text the dialog and its pages show, for a drawing layer that must have the glyphs.
  void CollectTexts(std::string* out) const;
  // Rises when a text changes, so the drawing layer can look for new characters.
  u32 TextVersion() const;

 private:
  struct Timer {
    u32 id;
    u32 period;
    u32 next;
  };
  TDialogTemplate tmpl_;
  TDialogProc* proc_;
  TDialog* parent_;
  std::vector<TDialogControl> controls_;
  std::vector<std::unique_ptr<TDialog>> pages_;
  std::deque<i32> posted_;
  std::vector<Timer> timers_;
  bool initialised_ = false;
  bool needs_paint_ = false;
  bool ended_ = false;
  bool visible_ = true;
  i32 result_ = 0;
  i32 x_ = 0, y_ = 0, w_ = 0, h_ = 0;
  u32 text_version_ = 0;
};

// --- what the player does (the drawing layer and the tests both go through these) ---
// A click on a control: buttons and links send their command; check boxes toggle and radios
// check themselves first. Disabled, hidden or destroyed controls take no click.
void PlayerClick(TDialog& d, i32 id);
// A slider dragged to `pos` (clamped): the procedure gets the scroll.
void PlayerSlide(TDialog& d, i32 id, i32 pos);
// An item chosen in a drop-down list (a command) or a tab (a notify).
void PlayerChoose(TDialog& d, i32 id, i32 index);
// The text of an edit field replaced (cut to its limit on a character boundary).
void PlayerType(TDialog& d, i32 id, std::string_view cp932);
// Anywhere on the dialog: posts Cancel, delivered with the posted commands.
void PlayerRightClick(TDialog& d);
// Esc: Cancel. Enter: the default button's command (OK when there is none).
void PlayerEscape(TDialog& d);
void PlayerEnter(TDialog& d);

// --- running a modal dialog ---
class DialogBackend {
 public:
  virtual ~DialogBackend() = default;
  // Runs the initialised dialog until it ends; returns its result.
  virtual i32 Run(TDialog& d) = 0;
};

// Installs the backend (null: the headless one, which answers as a player who presses Cancel
// at once). Not owned.
void SetDialogBackend(DialogBackend* backend);
DialogBackend* GetDialogBackend();
// Makes the dialog, initialises it and runs it through the current backend: its result.
// `after` (when given) sees the dialog once it has ended, before it is freed.
i32 RunModalDialog(const TDialogTemplate& tmpl, TDialogProc& proc,
                   const std::function<void(TDialog&)>& after = nullptr);

// The tests' backend: each run takes the next script from the queue and plays it on the
// dialog (the player's actions above); a dialog the script leaves open is cancelled. Every
// run is recorded by template name.
class ScriptedDialogBackend : public DialogBackend {
 public:
  using Script = std::function<void(TDialog&)>;
  i32 Run(TDialog& d) override;
  void Push(Script s) { scripts_.push_back(std::move(s)); }
  std::vector<std::string> shown;  // template names, in order
  int left_open = 0;               // runs whose script did not end the dialog

 private:
  std::deque<Script> scripts_;
};

// --- what the font dialogs list ---
struct TFontFamily {
  std::string name;  // CP932: the Japanese family name when the face has one
  std::vector<std::string> aliases;  // its other family names (CP932)
  bool fixed = false;     // every glyph has one advance
  bool vertical = false;  // a vertical-writing face ("@" name)
};
// The scalable families with Japanese coverage that fontconfig offers, in its order (each
// once; names CP932 cannot spell or of 32 bytes and more are left out).
std::vector<TFontFamily> ListJapaneseFontFamilies();

}  // namespace quenor
