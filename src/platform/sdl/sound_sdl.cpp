// The SDL sound output: SDL's audio device pulls the mix from its callback; without one, the clock.
#include <SDL.h>

#include <atomic>
#include <cstdio>

#include "platform/sound.h"

namespace quenor {
namespace {

class SdlSoundOutput : public SoundOutput {
 public:
  bool Start(SoundMixer& mixer) override {
    mixer_ = &mixer;
    if (OpenSdl()) return true;
    std::fprintf(stderr, "quenor: no audio device (%s); sound runs silent on the clock\n", SDL_GetError());
    clock_.Start(mixer);
    on_clock_ = true;
    return true;
  }

  void Stop() override {
    if (device_) {
      SDL_CloseAudioDevice(device_);  // waits for a callback in progress
      device_ = 0;
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (on_clock_) clock_.Stop();
    on_clock_ = false;
    open_.store(false);
  }

  bool IsOpen() const { return open_.load(); }

 private:
  static void Callback(void* self, Uint8* stream, int len) {
    auto* out = static_cast<SdlSoundOutput*>(self);
    out->mixer_->Mix(reinterpret_cast<i16*>(stream), static_cast<u32>(len) / 4);
  }

  bool OpenSdl() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(kMixRate);
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    open_.store(true);
    return true;
  }

  SoundMixer* mixer_ = nullptr;
  SDL_AudioDeviceID device_ = 0;
  ClockSoundOutput clock_;
  bool on_clock_ = false;
  std::atomic<bool> open_{false};
};

SdlSoundOutput& Output() {
  static SdlSoundOutput* o = new SdlSoundOutput;  // immortal, like the device it feeds
  return *o;
}

}  // namespace

SoundOutput* GetSdlSoundOutput() { return &Output(); }
bool IsSdlSoundDeviceOpen() { return Output().IsOpen(); }

}  // namespace quenor
