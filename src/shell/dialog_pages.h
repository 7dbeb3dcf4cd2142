// Inside the engine's dialogs: the procedures that the single dialogs and the configuration
// dialog's pages share, and the value conversions and lists they are built on.
#pragma once
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/display.h"
#include "shell/dialog_settings.h"

namespace quenor {
void RegisterVoiceSetupSyscalls();
void ResetVoiceSetupTables();
}  // namespace quenor

namespace quenor::dialogs {

// Control ids shared by several templates.
constexpr i32 kTabControl = 1048;
constexpr i32 kPreviewCanvas = 1100;

const TDialogServices& Services();
// Runs the pre-dialog hook (when asked), then the built-in template `name` with the
// procedure; 2 when the template is missing.
i32 RunSettingDialog(const char* name, TDialogProc& proc, bool pre_dialog_hook = true);
// The playing music at a master volume now (the music slider), and back at the stored one
// (after a Cancel).
void ApplyLiveMusicMaster(i32 volume);
void RestoreMusicMaster();
i32 ReadStoreInt(const char* name, i32 def);
void WriteStoreInt(const char* name, i32 value);

// --- speeds ---
// The configuration page shows a speed relative to the game's default (1000 = the default) and
// stores it back; a default of 0 or below leaves the value unscaled.
i32 SpeedToPagePosition(i32 setting, i32 env_default);
i32 PagePositionToSpeed(i32 position, i32 env_default);
constexpr i32 kSpeedSliderMax = 5000;
constexpr i32 kVolumeSliderMax = 1000;

// --- the font preview ---
// The font the sample is drawn with: 24 pixels high, 10 wide for a proportional message font and
// 12 for a fixed one (normal weight, the text renderer's own quality).
struct TPreviewFont {
  std::string face;  // CP932, at most 31 bytes
  i32 height = 24;
  i32 width = 10;
};
TPreviewFont PreviewFontFor(const std::string& face, i32 proportional);
// The faces the font dialogs list: the game's own faces in order, then the system's families
// that pass the filter (no vertical faces, no "メイリオ", only fixed-pitch faces when a fixed
// face is wanted unless the face is the exempt one, none listed twice).
std::vector<std::string> BuildFontList(const std::vector<std::string>& script_fonts, const std::string& exempt,
                                       bool proportional, const std::vector<TFontFamily>& families);
// The entry to select for `face`: the one equal to it without regard to case, else the one
// whose other names (or the family the engine draws `face` with) match; 0 when none does.
int FontListSelection(const std::vector<std::string>& list, const std::string& face,
                      const std::vector<TFontFamily>& families);

// --- the full-screen lists ---
struct TScreenEntry {
  std::string label;  // CP932
  i32 rate = 0, bits = 0, wide = 0, width = 0, height = 0;
  bool SameMode(const TScreenEntry& o) const {
    return rate == o.rate && bits == o.bits && width == o.width && height == o.height;
  }
  bool Same(const TScreenEntry& o) const { return SameMode(o) && wide == o.wide; }
};
struct TScreenFacts {
  i32 client_w = 640, client_h = 480;
  i32 screen_w = 0, screen_h = 0;
  i32 aspect_class = 0;     // the screen's shape: 0 up to 4:3, 1 to 16:10, 2 wider
  bool detect_wide = true;  // env DETECTWIDEMONITOR
  bool wide_mode = false;   // registry WideMode (the screen-option box only)
  i32 shrink_level = 0;     // RegSyukusyou as start-up raises it
  std::vector<TVideoMode> modes;
  TScreenEntry current;     // the full-screen settings in force (rate, bits, wide, size)
};
struct TScreenList {
  std::vector<TScreenEntry> entries;
  size_t presets = 0;  // the entries before the display modes
  int selected = 0;
};
// The screen-option box's list and the configuration page's list (they differ in their
// preset texts and in the modes they let through).
TScreenList BuildScreenOptionList(const TScreenFacts& f);
TScreenList BuildScreenPageList(const TScreenFacts& f);
// The preset whose wide value is `wide`, else 0.
int PresetOf(const TScreenList& list, i32 wide);
TScreenFacts CurrentScreenFacts();
// What the OK of both applies when the chosen entry is not the one in force: the stored
// full-screen mode, window mode, the display layer's shape, game size and format, the menu.
void ApplyScreenEntry(const TScreenEntry& e);

// --- the procedures the configuration dialog's pages share with the single dialogs ---
// OK stores and ends, Cancel ends, the reset button resets (a page ends by destroying itself).
class StoreResetProc : public TDialogProc {
 public:
  bool OnCommand(TDialog& d, i32 id, i32 code) override;

 protected:
  virtual void Store(TDialog& d) = 0;
  virtual void Reset(TDialog& d) = 0;
};

class SoundProc : public StoreResetProc {
 public:
  explicit SoundProc(bool page) : page_(page) {}
  void OnInit(TDialog& d) override;
  void OnScroll(TDialog& d, i32 id) override;

 private:
  void Store(TDialog& d) override;
  void Reset(TDialog& d) override;
  bool page_;
};

class SpeedProc : public StoreResetProc {
 public:
  explicit SpeedProc(bool page) : page_(page) {}
  void OnInit(TDialog& d) override;

 private:
  void Store(TDialog& d) override;
  void Reset(TDialog& d) override;
  bool page_;
};

class FontProc : public TDialogProc {
 public:
  explicit FontProc(bool page) : page_(page) {}
  void OnInit(TDialog& d) override;
  bool OnCommand(TDialog& d, i32 id, i32 code) override;
  void OnPaint(TDialog& d, i32 id, TDialogCanvas& canvas) override;

 private:
  bool page_;
  std::string preview_face_;
};

class ScreenPageProc : public StoreResetProc {
 public:
  void OnInit(TDialog& d) override;

 private:
  void Store(TDialog& d) override;
  void Reset(TDialog& d) override;
  TScreenFacts facts_;
  TScreenList list_;
};

}  // namespace quenor::dialogs
