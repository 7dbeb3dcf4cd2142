// The SDL_ShowMessageBox box backend: CP932 text converted to UTF-8 at the boundary, the main
// window as owner when the main thread shows it.
#include <SDL.h>

#include "platform/sdl/box_sdl.h"

#include "platform/box.h"
#include "platform/sdl/window_sdl.h"
#include "platform/sjis.h"

namespace quenor {

SDL_Window* SdlBoxOwner(u32 style) {
  if ((style & kBoxNoOwner) || !IsMainThread()) return nullptr;
  const WindowId main = MainSdlWindowId();
  return main ? GetSdlWindow(main) : nullptr;
}

namespace {

class SdlBoxBackend : public BoxBackend {
 public:
  int Show(std::string_view text, std::string_view caption, u32 style) override {
    std::string t = Cp932ToUtf8(text), c = Cp932ToUtf8(caption);
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    switch (style & kBoxIconMask) {
      case kBoxIconError: flags = SDL_MESSAGEBOX_ERROR; break;
      case kBoxIconWarning: flags = SDL_MESSAGEBOX_WARNING; break;
      default: break;
    }
    // Return gives the first button, Escape the "escape" one: OK takes Esc, OK/Cancel and Retry/Cancel map
    // Esc to Cancel, and a Yes/No box closed by the window manager answers No.
    SDL_MessageBoxButtonData buttons[2];
    int count = 0;
    switch (style & kBoxButtonMask) {
      case kBoxRetryCancel:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kBoxResultRetry, "Retry"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kBoxResultCancel, "Cancel"};
        count = 2;
        break;
      case kBoxOkCancel:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kBoxResultOk, "OK"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kBoxResultCancel, "Cancel"};
        count = 2;
        break;
      case kBoxYesNo:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kBoxResultYes, "Yes"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kBoxResultNo, "No"};
        count = 2;
        break;
      default:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                      kBoxResultOk, "OK"};
        count = 1;
        break;
    }
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.window = SdlBoxOwner(style);
    data.title = c.c_str();
    data.message = t.c_str();
    data.numbuttons = count;
    data.buttons = buttons;
    int hit = -1;
    if (SDL_ShowMessageBox(&data, &hit) != 0 || hit < 0) {
      SDL_Log("%s: %s", c.c_str(), t.c_str());
      return DefaultBoxAnswer(style);
    }
    return hit;
  }
  // SDL's message box opens its own connection to the display and may run on any thread.
  bool ShowsOnAnyThread() const override { return true; }
};

}  // namespace

BoxBackend* GetSdlBoxBackend() {
  static SdlBoxBackend* backend = new SdlBoxBackend;
  return backend;
}

void SelectBoxBackendForDisplay() {
  const char* driver = SDL_getenv("SDL_VIDEODRIVER");
  bool dummy = driver && SDL_strcmp(driver, "dummy") == 0;
  bool display = SDL_getenv("DISPLAY") || SDL_getenv("WAYLAND_DISPLAY");
  SetBoxBackend(!dummy && display ? GetSdlBoxBackend() : nullptr);
}

}  // namespace quenor
