// The SDL joystick backend: game controllers and plain joysticks read through SDL.
#pragma once

namespace quenor {

// Installs the backend; SDL's joystick layer starts with the first reading. Main thread.
void InstallSdlJoystickBackend();
// Closes what the backend opened (SDL's joystick layer stays up).
void CloseSdlJoysticks();

}  // namespace quenor
