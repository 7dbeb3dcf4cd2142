// Joysticks as the engine reads them: one reading of a joystick's position and first four
// buttons, the backend interface and the null backend.
#pragma once
#include <map>

#include "platform/types.h"

namespace quenor {

// A stick's position on both axes in 0..65535 (32767 or 32768 at rest), and the buttons held:
// bit 0 button 1 ... bit 3 button 4.
struct TJoyReading {
  u32 x = 32767, y = 32767;
  u32 buttons = 0;
};

class JoystickBackend {
 public:
  virtual ~JoystickBackend() = default;
  // Joystick `index` (0 or 1, in the order the system lists them) as it stands now; false
  // when there is no such joystick or it cannot be read (unplugged). Main thread.
  virtual bool ReadJoystick(int index, TJoyReading* out) = 0;
};

// Installs the backend (null: the built-in null backend). Not owned.
void SetJoystickBackend(JoystickBackend* backend);
JoystickBackend& CurrentJoystickBackend();

// The null backend: the joysticks tests plug in, each with the reading it gives.
class NullJoystickBackend : public JoystickBackend {
 public:
  bool ReadJoystick(int index, TJoyReading* out) override;
  std::map<int, TJoyReading> sticks;  // index -> reading; a missing index cannot be read
  int reads = 0;
};
NullJoystickBackend& NullJoystick();

}  // namespace quenor
