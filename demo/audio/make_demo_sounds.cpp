// Makes the demo game's sounds from nothing but arithmetic: the title music (an intro and its
// loop file, Ogg Vorbis encoded with libvorbisenc) and a WAV click, into the folder given.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "vorbis_writer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void Put16(std::vector<unsigned char>& v, unsigned x) {
  v.push_back(static_cast<unsigned char>(x));
  v.push_back(static_cast<unsigned char>(x >> 8));
}
void Put32(std::vector<unsigned char>& v, unsigned x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<unsigned char>(x >> (8 * i)));
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// 16-bit PCM WAV of interleaved samples in -1..1.
bool WriteWav(const std::string& path, int channels, int rate, const std::vector<float>& s) {
  std::vector<unsigned char> v{'R', 'I', 'F', 'F'};
  const unsigned data = static_cast<unsigned>(s.size() * 2);
  Put32(v, 36 + data);
  for (char c : std::string("WAVEfmt ")) v.push_back(static_cast<unsigned char>(c));
  Put32(v, 16);
  Put16(v, 1);
  Put16(v, static_cast<unsigned>(channels));
  Put32(v, static_cast<unsigned>(rate));
  Put32(v, static_cast<unsigned>(rate * channels * 2));
  Put16(v, static_cast<unsigned>(channels * 2));
  Put16(v, 16);
  for (char c : std::string("data")) v.push_back(static_cast<unsigned char>(c));
  Put32(v, data);
  for (float x : s) Put16(v, static_cast<unsigned>(static_cast<int16_t>(std::lrint(std::fmax(-1.0f, std::fmin(1.0f, x)) * 32000))));
  return WriteFile(path, v);
}

// Stereo Ogg Vorbis of interleaved samples in -1..1.
bool WriteOgg(const std::string& path, int rate, const std::vector<float>& s) {
  const std::vector<unsigned char> bytes = quenor::soundgen::EncodeVorbisStereo(s, rate, 0.2f, 20261);
  return !bytes.empty() && WriteFile(path, bytes);
}

double Note(int semitones_from_a4) { return 440.0 * std::pow(2.0, semitones_from_a4 / 12.0); }

// A soft tone with its overtones and an attack-decay envelope.
double Tone(double f, double t, double length) {
  if (t < 0 || t >= length) return 0;
  const double env = std::fmin(1.0, t / 0.02) * std::exp(-2.5 * t / length);
  return env * (std::sin(2 * kPi * f * t) + 0.3 * std::sin(4 * kPi * f * t) + 0.1 * std::sin(6 * kPi * f * t));
}

// The intro: a rising arpeggio, 1.6 s, stereo at 44,100 Hz, notes alternating left and right.
std::vector<float> Intro() {
  const int rate = 44100;
  const int notes[] = {-9, -5, -2, 3, 7, 10, 15};  // C, E, G, C, E, G, C
  const double step = 0.2;
  std::vector<float> s(static_cast<size_t>(rate * 1.6) * 2);
  for (size_t i = 0; i < s.size() / 2; ++i) {
    const double t = static_cast<double>(i) / rate;
    double l = 0, r = 0;
    for (int k = 0; k < 7; ++k) {
      const double v = 0.4 * Tone(Note(notes[k]), t - k * step, 0.6);
      (k % 2 ? r : l) += v;
      (k % 2 ? l : r) += 0.5 * v;
    }
    s[2 * i] = static_cast<float>(l);
    s[2 * i + 1] = static_cast<float>(r);
  }
  return s;
}

// The loop file: four chords of 0.8 s over a low note, 3.2 s that repeat without a seam.
std::vector<float> Loop() {
  const int rate = 44100;
  const int chords[4][3] = {{-9, -5, -2}, {-7, -4, 0}, {-5, -2, 2}, {-7, -4, 0}};
  const size_t frames = static_cast<size_t>(rate * 3.2);
  std::vector<float> s(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const int c = static_cast<int>(t / 0.8) % 4;
    const double tc = std::fmod(t, 0.8);
    double v = 0.25 * std::sin(2 * kPi * Note(-21) * t) * (0.8 + 0.2 * std::sin(2 * kPi * t / 3.2));
    for (int k = 0; k < 3; ++k) v += 0.12 * Tone(Note(chords[c][k]), tc, 0.8);
    s[2 * i] = static_cast<float>(v * (1.0 + 0.15 * std::sin(2 * kPi * t / 1.6)));
    s[2 * i + 1] = static_cast<float>(v * (1.0 - 0.15 * std::sin(2 * kPi * t / 1.6)));
  }
  return s;
}

// The click: 40 ms of a falling tone burst, mono at 22,050 Hz.
std::vector<float> Click() {
  const int rate = 22050;
  std::vector<float> s(static_cast<size_t>(rate * 0.04));
  uint32_t noise = 12345;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    noise = noise * 1664525u + 1013904223u;
    const double n = static_cast<double>(noise >> 8) / (1 << 24) - 0.5;
    s[i] = static_cast<float>(std::exp(-t * 120) * (0.6 * std::sin(2 * kPi * (1800 - 8000 * t) * t) + 0.3 * n));
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_sounds FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  // The two files of a music pair are of one kind: the stream plays the pair with one source.
  const bool ok = WriteOgg(dir + "/title.ogg", 44100, Intro()) && WriteOgg(dir + "/title_loop.ogg", 44100, Loop()) &&
                  WriteWav(dir + "/click.wav", 1, 22050, Click());
  if (!ok) std::fprintf(stderr, "make_demo_sounds: cannot write the sounds into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
