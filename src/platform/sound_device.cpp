// The sound device: the one mixer, the output installed to drive it, and the clock output.
#include "platform/sound.h"

namespace quenor {
namespace {

// Immortal: the audio callback and the stream thread may still run while the process exits.
struct DeviceState {
  std::mutex mutex;
  SoundMixer mixer;
  ClockSoundOutput clock_output;
  SoundOutput* output = nullptr;
  bool open = false;
};

DeviceState& D() {
  static DeviceState* d = new DeviceState;
  return *d;
}

SoundOutput* Installed(DeviceState& d) { return d.output ? d.output : &d.clock_output; }

}  // namespace

bool ClockSoundOutput::Start(SoundMixer& mixer) {
  if (fail_) return false;
  mixer_ = &mixer;
  mixer.SetClockDriven(true, sink_);
  return true;
}

void ClockSoundOutput::Stop() {
  if (mixer_) mixer_->SetClockDriven(false);
  mixer_ = nullptr;
}

void SetSoundOutput(SoundOutput* output) {
  DeviceState& d = D();
  std::lock_guard lock(d.mutex);
  if (d.open) {
    Installed(d)->Stop();
    d.open = false;
  }
  d.output = output;
}

bool OpenSoundDevice() {
  DeviceState& d = D();
  std::lock_guard lock(d.mutex);
  if (!d.open) d.open = Installed(d)->Start(d.mixer);
  return d.open;
}

void CloseSoundDevice() {
  DeviceState& d = D();
  std::lock_guard lock(d.mutex);
  if (!d.open) return;
  Installed(d)->Stop();
  d.open = false;
}

bool IsSoundDeviceOpen() {
  DeviceState& d = D();
  std::lock_guard lock(d.mutex);
  return d.open;
}

SoundMixer& GetSoundMixer() { return D().mixer; }

}  // namespace quenor
