// The joystick backend slot and the null backend's plugged-in joysticks.
#include "platform/joystick.h"

namespace quenor {
namespace {
JoystickBackend* g_backend = nullptr;
}  // namespace

void SetJoystickBackend(JoystickBackend* backend) { g_backend = backend; }
JoystickBackend& CurrentJoystickBackend() { return g_backend ? *g_backend : NullJoystick(); }

NullJoystickBackend& NullJoystick() {
  static auto* j = new NullJoystickBackend;
  return *j;
}

bool NullJoystickBackend::ReadJoystick(int index, TJoyReading* out) {
  ++reads;
  const auto it = sticks.find(index);
  if (it == sticks.end()) return false;
  *out = it->second;
  return true;
}

}  // namespace quenor
