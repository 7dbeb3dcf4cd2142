// The scripted-input driver: actions at virtual times pushed into SDL's queue, captures read
// back from the renderer just before a frame is shown.
#include "platform/sdl/playback.h"

#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "platform/sdl/imgui_host.h"
#include "platform/sdl/window_sdl.h"

namespace quenor {
namespace {

// Turns a timed text script into SDL key, mouse and window events and writes rendered frames to
// files. InstallPlayback parses the script into a Driver, picks the clock, publishes the Driver
// through g and sets two hooks. Step, the pump hook, moves the virtual clock, lets go of pressed
// keys and performs the actions that are due. BeforePresent, the present hook, serves the requests
// that Perform leaves in the Driver: captures and the first-frame and first-picture times. The
// hooks share their state through g and do nothing while it is null.
struct KeyName {
  const char* name;
  SDL_Scancode sc;
};
constexpr KeyName kKeys[] = {
    {"F1", SDL_SCANCODE_F1},       {"F2", SDL_SCANCODE_F2},         {"F3", SDL_SCANCODE_F3},
    {"F4", SDL_SCANCODE_F4},       {"F5", SDL_SCANCODE_F5},         {"F6", SDL_SCANCODE_F6},
    {"F7", SDL_SCANCODE_F7},       {"F8", SDL_SCANCODE_F8},         {"F9", SDL_SCANCODE_F9},
    {"F10", SDL_SCANCODE_F10},     {"F11", SDL_SCANCODE_F11},       {"F12", SDL_SCANCODE_F12},
    {"RETURN", SDL_SCANCODE_RETURN}, {"ESCAPE", SDL_SCANCODE_ESCAPE}, {"SPACE", SDL_SCANCODE_SPACE},
    {"TAB", SDL_SCANCODE_TAB},     {"BACKSPACE", SDL_SCANCODE_BACKSPACE}, {"ALT", SDL_SCANCODE_LALT},
    {"CTRL", SDL_SCANCODE_LCTRL},  {"SHIFT", SDL_SCANCODE_LSHIFT},  {"UP", SDL_SCANCODE_UP},
    {"DOWN", SDL_SCANCODE_DOWN},   {"LEFT", SDL_SCANCODE_LEFT},     {"RIGHT", SDL_SCANCODE_RIGHT},
    {"PAGEUP", SDL_SCANCODE_PAGEUP}, {"PAGEDOWN", SDL_SCANCODE_PAGEDOWN},
};

// Names are case-sensitive, and `out` is left alone on failure. The parser calls this to reject
// unknown names and Perform calls it again to get the code, so a key verb that passed parsing
// finds its key at run time too.
bool KeyScancode(const std::string& name, SDL_Scancode* out) {
  for (const KeyName& k : kKeys)
    if (name == k.name) {
      *out = k.sc;
      return true;
    }
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') {
    *out = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (name[0] - 'A'));
    return true;
  }
  // SDL numbers the digit row 1 to 9 and then 0, so "7" is SDL_SCANCODE_1 + 6, while "0" needs its
  // own case below.
  if (name.size() == 1 && name[0] >= '1' && name[0] <= '9') {
    *out = static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (name[0] - '1'));
    return true;
  }
  if (name == "0") {
    *out = SDL_SCANCODE_0;
    return true;
  }
  return false;
}

// Takes plain decimal digits, with no sign or spaces. The nine-character limit keeps the value at
// 999999999 or less, which fits a 32-bit long, so strtol cannot overflow. A number above `max` is
// still stored in `out` although the result is false.
bool ParseCount(const std::string& s, long max, long* out) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  *out = std::strtol(s.c_str(), nullptr, 10);
  return *out <= max;
}

struct Driver {
  std::vector<PlaybackAction> actions;
  // Index of the first action not yet performed. It only grows, which works because the parser
  // refuses times that go backwards.
  size_t next = 0;
  u32 start = 0;
  u32 last_step = 0;
  // The modifiers the script holds down now, stamped on each key event it pushes.
  u16 mods = 0;
  // Keys let go once a frame has seen them down (the in-window boxes and menus read keys per
  // frame), or a few steps later where no frame is drawn.
  std::vector<SDL_Scancode> release_next;
  int steps_since_down = 0;
  bool presented_since_down = false;
  std::string capture_path;  // a capture waiting for the next frame
  bool capture_window = false;
  std::string first_frame_path;    // the time of the next frame shown goes here
  std::string first_picture_path;  // the time of the next frame with a picture goes here
};
Driver* g = nullptr;

u16 ModOf(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_LALT: return KMOD_LALT;
    case SDL_SCANCODE_LCTRL: return KMOD_LCTRL;
    case SDL_SCANCODE_LSHIFT: return KMOD_LSHIFT;
    default: return 0;
  }
}

// A modifier joins `mods` before its own key-down event is built and leaves after its key-up event
// is queued, so both events carry it. With "down ALT" and then "key RETURN", the Return event
// carries KMOD_LALT, as a real Alt+Enter would.
void PushKey(SDL_Scancode sc, bool down) {
  if (down) g->mods |= ModOf(sc);
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = SDL_GetWindowID(GetSdlWindow(MainSdlWindowId()));
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
  e.key.keysym.mod = g->mods;
  SDL_PushEvent(&e);
  if (!down) g->mods &= static_cast<u16>(~ModOf(sc));
}

// Script coordinates count from the game area's corner, so its offset is added: with the area at
// (0, 40), "click 10 20" lands on window point (10, 60). Button 0 means a move and stops after the
// warp.
void PushMouse(int gx, int gy, int button) {
  const WindowId w = MainSdlWindowId();
  SDL_Window* sw = GetSdlWindow(w);
  if (!sw) return;
  const SDL_Rect client = GetSdlClientArea(w);
  const int x = gx + client.x, y = gy + client.y;
  SDL_WarpMouseInWindow(sw, x, y);
  if (!button) return;
  // Press and release go into the queue together, unlike a "key" action, whose release waits for a
  // later step.
  for (const bool down : {true, false}) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(sw);
    e.button.button = static_cast<u8>(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
}

void WritePpm(const std::string& path, int w, int h, const std::vector<u8>& rgb) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "playback: cannot write %s\n", path.c_str());
    return;
  }
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  std::fwrite(rgb.data(), 1, rgb.size(), f);
  std::fclose(f);
}

void WriteNow(const std::string& path) {
  const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
  if (std::FILE* f = std::fopen(path.c_str(), "w")) {
    std::fprintf(f, "%lld\n", ns);
    std::fclose(f);
  }
}

// True when some pixel of the window's game area is not black.
bool GameAreaShowsAnything(WindowId id, SDL_Renderer* r) {
  SDL_Rect rect = GetSdlClientArea(id);
  // Without a client area the whole renderer output is examined, the same fallback a capture uses.
  if (rect.w <= 0) {
    rect = SDL_Rect{0, 0, 0, 0};
    SDL_GetRendererOutputSize(r, &rect.w, &rect.h);
  }
  std::vector<u8> rgb(static_cast<size_t>(rect.w) * rect.h * 3);
  // A failed read counts as a black picture, so the first-picture request stays armed and the next
  // frame is tried.
  if (SDL_RenderReadPixels(r, &rect, SDL_PIXELFORMAT_RGB24, rgb.data(), rect.w * 3) != 0) return false;
  for (u8 v : rgb)
    if (v) return true;
  return false;
}

void BeforePresent(WindowId id, SDL_Renderer* r) {
  // A frame of whichever window counts here, ahead of the main-window check, because it lets Step
  // release the pressed keys.
  if (g) g->presented_since_down = true;
  if (g && id == MainSdlWindowId()) {
    if (!g->first_frame_path.empty()) {
      WriteNow(g->first_frame_path);
      g->first_frame_path.clear();
    }
    // The path is tested first so that the costly pixel read-back happens only while a request is
    // open.
    if (!g->first_picture_path.empty() && GameAreaShowsAnything(id, r)) {
      WriteNow(g->first_picture_path);
      g->first_picture_path.clear();
    }
  }
  if (!g || g->capture_path.empty() || id != MainSdlWindowId()) return;
  SDL_Rect rect = GetSdlClientArea(id);
  if (g->capture_window || rect.w <= 0) {
    rect = SDL_Rect{0, 0, 0, 0};
    SDL_GetRendererOutputSize(r, &rect.w, &rect.h);
  }
  std::vector<u8> rgb(static_cast<size_t>(rect.w) * rect.h * 3);
  if (SDL_RenderReadPixels(r, &rect, SDL_PIXELFORMAT_RGB24, rgb.data(), rect.w * 3) == 0)
    WritePpm(g->capture_path, rect.w, rect.h, rgb);
  else
    std::fprintf(stderr, "playback: read-back failed: %s\n", SDL_GetError());
  // Cleared after a failed read-back too, so each capture gets one attempt and is not repeated on
  // later frames.
  g->capture_path.clear();
}

// Relies on the parser having checked the number and form of the arguments, since it indexes
// `args` without looking at its size.
void Perform(const PlaybackAction& a) {
  SDL_Scancode sc = SDL_SCANCODE_UNKNOWN;
  if (a.verb == "key" && KeyScancode(a.args[0], &sc)) {
    PushKey(sc, true);
    g->release_next.push_back(sc);
    g->steps_since_down = 0;
    g->presented_since_down = false;
  } else if (a.verb == "down" && KeyScancode(a.args[0], &sc)) {
    PushKey(sc, true);
  } else if (a.verb == "up" && KeyScancode(a.args[0], &sc)) {
    PushKey(sc, false);
  } else if (a.verb == "click" || a.verb == "move") {
    const int button = a.verb == "move" ? 0 : (a.args.size() > 2 && a.args[2] == "right") ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
    PushMouse(std::atoi(a.args[0].c_str()), std::atoi(a.args[1].c_str()), button);
  } else if (a.verb == "capture" || a.verb == "capturewindow") {
    g->capture_path = a.args[0];
    g->capture_window = a.verb == "capturewindow";
    // Asks for a present at once, so that BeforePresent can take the capture without waiting for
    // the program to draw. With no main window yet, the path stays set until a main-window frame
    // comes.
    if (MainSdlWindowId()) PresentSdlWindow(MainSdlWindowId());
  } else if (a.verb == "firstframe") {
    g->first_frame_path = a.args[0];
  } else if (a.verb == "firstpicture") {
    g->first_picture_path = a.args[0];
  } else if (a.verb == "close") {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = SDL_GetWindowID(GetSdlWindow(MainSdlWindowId()));
    SDL_PushEvent(&e);
  } else if (a.verb == "term") {
    std::raise(SIGTERM);
  }
}

void Step() {
  if (!g) return;
  // A modal loop waits on real time; on the virtual clock its wait passes as well. Elsewhere
  // at least a millisecond passes between two pumps, as it does between two ticks of a
  // script that polls without sleeping.
  if (IsTestClock()) {
    if (ImGuiModalUp()) AdvanceTestClock(16);
    else if (TimeGetTime() == g->last_step) AdvanceTestClock(1);
  }
  // Read after the advance above. If the older time were kept, the next pump would see a
  // difference and skip its millisecond, so a polling script would gain time only on every second
  // pump.
  g->last_step = TimeGetTime();
  // A frame shown since the last "key" action releases its keys on the next step. Without one the
  // counter reads 1 to 4 on the next four steps and the release comes on the fifth.
  if (!g->release_next.empty() && (g->presented_since_down || ++g->steps_since_down > 4)) {
    for (SDL_Scancode sc : g->release_next) PushKey(sc, false);
    g->release_next.clear();
  }
  // One reading serves the whole loop below, so actions sharing a time run in the same step, in
  // script order. `next` moves on before Perform is entered, so an action is not taken twice.
  const u32 now = TimeGetTime() - g->start;
  while (g->next < g->actions.size() && g->actions[g->next].at_ms <= now) Perform(g->actions[g->next++]);
}

}  // namespace

// On failure `out` keeps the actions read before the bad line, so callers should go by the result.
bool ParsePlaybackScript(const std::string& text, std::vector<PlaybackAction>* out, std::string* error,
                         bool* real_clock) {
  out->clear();
  if (real_clock) *real_clock = false;
  std::istringstream in(text);
  std::string line;
  u32 last = 0;
  while (std::getline(in, line)) {
    // A "#" cuts the line wherever it stands, so a file name cannot contain one. It cannot contain
    // a space either, as arguments are split at whitespace.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> t;
    for (std::string w; words >> w;) t.push_back(w);
    if (t.empty()) continue;
    if (t.size() == 1 && t[0] == "realclock") {
      if (real_clock) *real_clock = true;
      continue;
    }
    PlaybackAction a;
    long ms = 0, n = 0;
    // Equal times are allowed, smaller ones are not: 100, 100, 250 passes, while 100, 50 fails at
    // the second line. The size test comes first because t[1] is read once `ok` holds.
    bool ok = t.size() >= 2 && ParseCount(t[0], 100000000, &ms) && static_cast<u32>(ms) >= last;
    if (ok) {
      a.at_ms = static_cast<u32>(ms);
      a.verb = t[1];
      a.args.assign(t.begin() + 2, t.end());
      SDL_Scancode sc;
      if (a.verb == "key" || a.verb == "down" || a.verb == "up") ok = a.args.size() == 1 && KeyScancode(a.args[0], &sc);
      else if (a.verb == "click") ok = (a.args.size() == 2 || (a.args.size() == 3 && a.args[2] == "right")) &&
                                       ParseCount(a.args[0], 16384, &n) && ParseCount(a.args[1], 16384, &n);
      else if (a.verb == "move") ok = a.args.size() == 2 && ParseCount(a.args[0], 16384, &n) && ParseCount(a.args[1], 16384, &n);
      else if (a.verb == "capture" || a.verb == "capturewindow" || a.verb == "firstframe" || a.verb == "firstpicture")
        ok = a.args.size() == 1;
      else if (a.verb == "close" || a.verb == "term") ok = a.args.empty();
      else ok = false;
    }
    if (!ok) {
      *error = line;
      return false;
    }
    last = a.at_ms;
    out->push_back(std::move(a));
  }
  return true;
}

bool InstallPlayback(const std::string& script_path, std::string* error) {
  std::ifstream f(script_path, std::ios::binary);
  if (!f) {
    *error = "cannot read " + script_path;
    return false;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  // The script is parsed before the clock, g or the hooks are touched, so a bad script leaves the
  // program as it was.
  auto* d = new Driver;
  bool real_clock = false;
  if (!ParsePlaybackScript(ss.str(), &d->actions, error, &real_clock)) {
    delete d;
    return false;
  }
  if (!real_clock) {
    UseTestClock(true);
    SetTestClock(100000);
  }
  // Must follow the choice of clock, because due times are differences from this reading.
  d->start = TimeGetTime();
  // Perform works through g, so it has to be set before the early requests below.
  g = d;
  // Start-up benchmarks ask at time 0 about the very first frame, which may come before the
  // first pump: those requests are armed at once.
  while (d->next < d->actions.size() && d->actions[d->next].at_ms == 0 && d->actions[d->next].verb.rfind("first", 0) == 0)
    Perform(d->actions[d->next++]);
  SetSdlPumpHook(&Step);
  SetSdlBeforePresentHook(&BeforePresent);
  return true;
}

}  // namespace quenor
