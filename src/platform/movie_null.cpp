// The movie backend slot, the picture limits and the null backend with its scripted clips.
#include <algorithm>

#include "platform/clock.h"
#include "platform/movie.h"

namespace quenor {
namespace {

MovieBackend* g_backend = nullptr;

// "a/b.avi" gives "b.avi"; a path without a slash is returned whole.
std::string LastComponent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Folds ASCII letters only; other bytes, such as those of UTF-8 sequences, must match exactly.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// A clip of one-colour pictures on the engine clock.
class NullPlayer : public MoviePlayer {
 public:
  // Keeps a reference to the backend, which must outlive the player because the destructor counts
  // open_players down again.
  NullPlayer(NullMovieBackend& owner, std::string path, NullMovieBackend::Clip clip)
      : owner_(owner), path_(std::move(path)), clip_(std::move(clip)) {
    ++owner_.open_players;
  }
  ~NullPlayer() override { --owner_.open_players; }

  TMovieInfo Info() const override { return clip_.info; }

  bool Play(const TMoviePlay& play) override {
    if (playing_) return false;
    play_ = play;
    playing_ = true;
    owner_.played.push_back({path_, play, false});
    Begin(play.from_ms, play.to_ms);
    return true;
  }

  void Restart(i64 from_ms, i64 to_ms) override {
    if (!playing_) return;
    // Only the recorded copy gets the new range. play_ keeps its stride and repeat flag, which
    // still apply; the range in force lives in from_ and to_.
    TMoviePlay p = play_;
    p.from_ms = from_ms;
    p.to_ms = to_ms;
    owner_.played.push_back({path_, p, true});
    Begin(from_ms, to_ms);
  }

  i64 Position() override {
    if (!playing_) return from_;
    const i64 run = Elapsed();
    const i64 span = End() - from_;
    // With from_ 100, an end of 300 and 450 ms elapsed, this gives 100 + 450 % 200 = 150. An empty
    // span skips the modulo, which would divide by zero.
    if (play_.repeat && span > 0) return from_ + run % span;
    return std::min(from_ + run, End());
  }

  bool Finished() override { return playing_ && !play_.repeat && from_ + Elapsed() >= End(); }

  u64 CopyFrame(u8* dst, size_t bytes, u64 have) override {
    if (!playing_ || clip_.info.width <= 0 || clip_.info.height <= 0 || play_.stride < clip_.info.width * 3) return 0;
    // Stops one ms short of the end: a 400 ms clip with 40 ms pictures ends on index 9, not 10.
    const i64 pos = std::min(Position(), std::max<i64>(End() - 1, from_));
    const i64 index = pos / std::max(clip_.frame_ms, 1);
    // A new serial for every picture shown, also when a repeat shows an index again.
    const u64 serial = static_cast<u64>(Elapsed() / std::max(clip_.frame_ms, 1)) + 1 + restarts_ * (u64{1} << 40);
    // The serial is at least 1, so it can't be mistaken for the 0 that means no picture. On a
    // match dst stays untouched.
    if (serial == have) return serial;
    const size_t need = static_cast<size_t>(play_.stride) * static_cast<size_t>(clip_.info.height);
    if (bytes < need) return 0;
    for (i32 y = 0; y < clip_.info.height; ++y) {
      u8* row = dst + static_cast<size_t>(y) * static_cast<size_t>(play_.stride);
      for (i32 x = 0; x < clip_.info.width; ++x) {
        // Index 300 is written as B = 44, G = 1. Bytes of the stride beyond width x 3 are left as
        // they were.
        row[3 * x] = static_cast<u8>(index & 0xFF);
        row[3 * x + 1] = static_cast<u8>((index >> 8) & 0xFF);
        row[3 * x + 2] = kNullMovieRed;
      }
    }
    return serial;
  }

  // CopyFrame works out the picture from the clock on each call, so there is no decoder to wait
  // for.
  bool Settle(u32) override { return true; }

 private:
  void Begin(i64 from_ms, i64 to_ms) {
    from_ = std::max<i64>(from_ms, 0);
    to_ = to_ms;
    start_ = TimeGetTime();
    // Counts the first Play too; CopyFrame puts it in the serial's high bits, so a new stretch
    // never repeats an earlier serial.
    ++restarts_;
  }
  // The 32-bit difference survives a wrap of the clock: from 0xFFFFFFF0 to 0x10 is 32 ms.
  i64 Elapsed() const { return static_cast<i64>(static_cast<u32>(TimeGetTime() - start_)); }
  i64 End() const {
    // An unknown duration (-1) counts as 0, so such a clip is at its end at once.
    const i64 d = clip_.info.duration_ms >= 0 ? clip_.info.duration_ms : 0;
    return to_ >= 0 ? std::min(to_, d) : d;
  }

  NullMovieBackend& owner_;
  std::string path_;
  NullMovieBackend::Clip clip_;
  TMoviePlay play_;
  bool playing_ = false;
  i64 from_ = 0, to_ = -1;
  u32 start_ = 0;
  u64 restarts_ = 0;
};

}  // namespace

bool MovieSizeAllowed(i64 width, i64 height) {
  // The sides are checked before the product, which therefore can't overflow. 8192 x 2048 just
  // passes; 8192 x 2049 doesn't.
  return width > 0 && height > 0 && width <= kMaxMovieSide && height <= kMaxMovieSide && width * height <= kMaxMoviePixels;
}

void SetMovieBackend(MovieBackend* backend) { g_backend = backend; }
MovieBackend& CurrentMovieBackend() { return g_backend ? *g_backend : NullMovies(); }

NullMovieBackend& NullMovies() {
  static NullMovieBackend* b = new NullMovieBackend;
  return *b;
}

std::unique_ptr<MoviePlayer> NullMovieBackend::OpenMovie(const std::string& host_path, std::string* error) {
  const std::string name = LastComponent(host_path);
  for (const Clip& c : clips) {
    if (!SameName(c.name, name)) continue;
    // Width 0 means a clip without a picture, which skips the size check.
    if (c.info.width != 0 && !MovieSizeAllowed(c.info.width, c.info.height)) {
      if (error) *error = "picture of " + std::to_string(c.info.width) + "x" + std::to_string(c.info.height) + " is beyond the limits";
      return nullptr;
    }
    // The first matching clip wins, and the player gets its own copy, so later changes to clips
    // don't reach it.
    return std::make_unique<NullPlayer>(*this, host_path, c);
  }
  if (error) *error = "no movie decoder";
  return nullptr;
}

}  // namespace quenor
