// The real program on the demo game with SDL's disk audio driver: the title music is heard,
// first its intro and then its loop file, and the program still ends cleanly.
#include <cmath>

#include "e2e/e2e_util.h"
#include "platform/types.h"

namespace quenor::e2e {
namespace {

using namespace std::chrono_literals;

// Root mean square of frames [from, to) of a 16-bit stereo capture (both channels).
double Rms(const std::string& pcm, size_t from, size_t to) {
  const size_t frames = pcm.size() / 4;
  to = std::min(to, frames);
  if (from >= to) return 0;
  double sum = 0;
  for (size_t i = 2 * from; i < 2 * to; ++i) {
    const i16 s = static_cast<i16>(static_cast<u8>(pcm[2 * i]) | (static_cast<u8>(pcm[2 * i + 1]) << 8));
    sum += static_cast<double>(s) * s;
  }
  return std::sqrt(sum / static_cast<double>(2 * (to - from)));
}

// The first frame of music in a capture: the first 10 ms window that is not silent.
size_t MusicStart(const std::string& pcm) {
  const size_t frames = pcm.size() / 4;
  size_t start = 0;
  while (start < frames && Rms(pcm, start, start + 441) < 100) start += 441;
  return start;
}

// The intro lasts 1.6 s and the loop file 3.2 s a pass: what the capture must hold from the
// music's start to show the intro, the loop file and the seam into its second pass.
constexpr size_t kHeardFrames = static_cast<size_t>((1.6 + 3.2 + 0.2) * 44100);

TEST(DemoAudio, TheTitleMusicIsHeardFromItsIntroIntoItsLoopFile) {
  Sandbox box;
  const fs::path game = box.Game("demo");
  const fs::path capture = box.root() / "demo.raw";
  const pid_t pid = box.Start({game.string()}, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + capture.string()});
  ASSERT_GT(pid, 0);
  // The disk driver writes as it plays, and the music starts once "$init@GLOBAL" and the days
  // have run, however long the start-up takes on this machine: wait (bounded) until the capture
  // holds five seconds from the music's start, then quit as a desktop session would.
  const auto until = std::chrono::steady_clock::now() + 90s;
  while (std::chrono::steady_clock::now() < until) {
    const std::string pcm = ReadText(capture);
    const size_t frames = pcm.size() / 4;
    if (const size_t start = MusicStart(pcm); start < frames && frames - start >= kHeardFrames) break;
    std::this_thread::sleep_for(200ms);
  }
  kill(pid, SIGTERM);
  const RunResult r = box.Wait(pid, 30s);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(SanitizerQuiet(r.err)) << r.err;

  const std::string pcm = ReadText(capture);
  const size_t frames = pcm.size() / 4;
  const size_t start = MusicStart(pcm);
  ASSERT_LT(start, frames) << "no music in " << frames / 44100.0 << " s of sound";
  ASSERT_GE(frames - start, kHeardFrames) << "the program did not play long enough";
  // From its start on the music never stops: the intro, then the loop file.
  for (size_t at = start; at + 22050 <= start + 4u * 44100; at += 22050)
    EXPECT_GT(Rms(pcm, at, at + 22050), 600) << "silence " << (at - start) / 44100.0 << " s into the music";
  // The loop's low note holds its level across the seam into its second pass.
  const size_t seam = start + static_cast<size_t>(1.6 * 44100) + static_cast<size_t>(3.2 * 44100);
  EXPECT_GT(Rms(pcm, seam - 4410, seam + 4410), 600);
}

}  // namespace
}  // namespace quenor::e2e
