// Joysticks through SDL: device 0 and 1 in SDL's order, read as a game controller (left stick
// and pad, buttons south, east, west, north as buttons 1 to 4) where SDL knows its layout, else
// as a plain joystick (axes 0 and 1, hat 0, buttons 0 to 3).
#include "platform/sdl/joystick_sdl.h"

#include <SDL.h>

#include <cstdio>

#include "platform/joystick.h"

namespace quenor {
namespace {

// Polls up to two sticks on demand and reports each as two axes from 0 to 65535 and a button mask.
// Every ReadJoystick call first compares its slot with what SDL now lists at that index, and
// closes and reopens the device when they differ, so plugging and unplugging need no event
// handling. A slot holds either a controller, which owns its joystick handle, or a plain joystick.
// SDL's joystick support is started by the first valid reading.
struct Device {
  SDL_JoystickID id = -1;
  SDL_Joystick* joystick = nullptr;
  SDL_GameController* controller = nullptr;
};

// Shifts the signed range up: -32768 gives 0, 0 gives 32768 and 32767 gives 65535. Widening to 32
// bits first keeps the sum from overflowing.
u32 Axis(Sint16 v) { return static_cast<u32>(static_cast<i32>(v) + 32768); }

class SdlJoystickBackend : public JoystickBackend {
 public:
  bool ReadJoystick(int index, TJoyReading* out) override {
    if (index < 0 || index > 1 || !Started()) return false;
    // Refreshes SDL's device state here, so a reading does not depend on events having been
    // pumped.
    SDL_JoystickUpdate();
    Device& d = devices_[index];
    if (index >= SDL_NumJoysticks()) {
      Close(d);
      return false;
    }
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    // SDL gives each connection a new instance ID. If device 0 is unplugged and device 1 moves to
    // index 0, the ID differs and slot 0 is reopened on the right stick.
    if (d.id != id || !d.joystick || !SDL_JoystickGetAttached(d.joystick)) {
      Close(d);
      Open(index, id, &d);
    }
    // When opening failed, the reading is refused and out is left untouched; the next call tries
    // again.
    if (!d.joystick || !SDL_JoystickGetAttached(d.joystick)) return false;
    *out = d.controller ? ReadController(d.controller) : ReadPlain(d.joystick);
    return true;
  }
  void CloseAll() {
    for (Device& d : devices_) Close(d);
  }

 private:
  bool Started() {
    // Tried once only: a failure is remembered as -1 and printed a single time.
    if (state_ == 0) {
      // The engine keeps its own focus rule: the sticks are tracked while the window is inactive.
      SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
      state_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0 ? 1 : -1;
      if (state_ < 0) std::fprintf(stderr, "joystick: SDL cannot read joysticks: %s\n", SDL_GetError());
    }
    return state_ > 0;
  }
  static void Open(int index, SDL_JoystickID id, Device* d) {
    d->id = id;
    if (SDL_IsGameController(index)) {
      d->controller = SDL_GameControllerOpen(index);
      if (d->controller) d->joystick = SDL_GameControllerGetJoystick(d->controller);
    }
    // Also the way back when SDL knows the layout but the controller could not be opened.
    if (!d->joystick) d->joystick = SDL_JoystickOpen(index);
  }
  static void Close(Device& d) {
    // Closing a controller releases its joystick too, so only one of the two handles is closed.
    if (d.controller) SDL_GameControllerClose(d.controller);
    else if (d.joystick) SDL_JoystickClose(d.joystick);
    d = Device{};
  }
  static TJoyReading ReadController(SDL_GameController* c) {
    TJoyReading r;
    r.x = Axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
    r.y = Axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    // The pad is read after the stick and overrides it with full deflection.
    if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) r.x = 0;
    if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) r.x = 65535;
    if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP)) r.y = 0;
    if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) r.y = 65535;
    const SDL_GameControllerButton buttons[4] = {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X,
                                                 SDL_CONTROLLER_BUTTON_Y};
    for (int i = 0; i < 4; ++i)
      if (SDL_GameControllerGetButton(c, buttons[i])) r.buttons |= 1u << i;
    return r;
  }
  static TJoyReading ReadPlain(SDL_Joystick* j) {
    TJoyReading r;
    // With fewer than two axes, x and y keep the values a new TJoyReading starts with.
    if (SDL_JoystickNumAxes(j) >= 2) {
      r.x = Axis(SDL_JoystickGetAxis(j, 0));
      r.y = Axis(SDL_JoystickGetAxis(j, 1));
    }
    if (SDL_JoystickNumHats(j) >= 1) {
      // A diagonal sets two bits, so up and left together give x = 0 and y = 0.
      const Uint8 hat = SDL_JoystickGetHat(j, 0);
      if (hat & SDL_HAT_LEFT) r.x = 0;
      if (hat & SDL_HAT_RIGHT) r.x = 65535;
      if (hat & SDL_HAT_UP) r.y = 0;
      if (hat & SDL_HAT_DOWN) r.y = 65535;
    }
    const int n = SDL_JoystickNumButtons(j);
    // Buttons 0 and 2 held give the mask 1 + 4 = 5; a stick with two buttons can set only the
    // lowest two bits.
    for (int i = 0; i < 4 && i < n; ++i)
      if (SDL_JoystickGetButton(j, i)) r.buttons |= 1u << i;
    return r;
  }

  int state_ = 0;  // 0 not started, 1 running, -1 unavailable
  Device devices_[2];
};

SdlJoystickBackend* g_backend = nullptr;

}  // namespace

void InstallSdlJoystickBackend() {
  // Made once and kept, so installing again reuses the slots and devices already open.
  if (!g_backend) g_backend = new SdlJoystickBackend;
  SetJoystickBackend(g_backend);
}

void CloseSdlJoysticks() {
  if (g_backend) g_backend->CloseAll();
}

}  // namespace quenor
