// Movie decoding speed: a 1280x720 MPEG-1 clip made by ffmpeg is decoded and converted to B,G,R
// rows into a page by the movie player's decoder, beside the ffmpeg program decoding the same
// clip to raw B,G,R in the same run; pictures per second of each and the ratio of their times.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/page.h"
#include "platform/sdl/movie_ffmpeg.h"

namespace quenor {
namespace {

constexpr int kWidth = 1280, kHeight = 720, kSeconds = 8, kRate = 25;

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Decodes the whole clip, each picture converted into `page`; the pictures decoded, -1 on failure.
int DecodeToPage(const std::string& path, TPage* page) {
  FfmpegMovieDecoder d;
  std::string error;
  if (!d.Open(path, &error)) {
    std::fprintf(stderr, "bench_movie: %s\n", error.c_str());
    return -1;
  }
  int pictures = 0;
  for (;;) {
    TDecodedPicture p;
    const int r = d.ReceivePicture(&p);
    if (r < 0) break;
    if (r == 0) {
      d.ReadPacket();
      continue;
    }
    if (d.Convert(p, page->bits, page->stride)) ++pictures;
    FreeDecodedPicture(p);
  }
  return pictures;
}

// The ffmpeg program on the same clip: decoded and converted to raw B,G,R, written nowhere.
bool FfmpegToBgr24(const std::string& path) {
  const std::string cmd = "ffmpeg -nostdin -loglevel error -i '" + path + "' -an -f rawvideo -pix_fmt bgr24 -y /dev/null";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace
}  // namespace quenor

int main(int argc, char** argv) {
  using namespace quenor;
  int rounds = 5;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--rounds=", 0) == 0) rounds = std::max(1, std::atoi(argv[i] + 9));
  const auto dir = std::filesystem::temp_directory_path() / ("quenor-bench-movie-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string clip = (dir / "clip720.mpg").string();
  const std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=" + std::to_string(kWidth) + "x" +
                           std::to_string(kHeight) + ":rate=" + std::to_string(kRate) + ":duration=" +
                           std::to_string(kSeconds) + " -c:v mpeg1video -q:v 4 -g 12 -bf 2 '" + clip + "'";
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "bench_movie: the clip could not be made with ffmpeg\n");
    return 1;
  }
  TPage* page = CreatePage24(kWidth, kHeight, false);
  std::vector<double> ours, theirs, ratios;
  int pictures = 0;
  for (int i = 0; i < rounds; ++i) {
    auto t = std::chrono::steady_clock::now();
    pictures = DecodeToPage(clip, page);
    const double a = Seconds(t);
    t = std::chrono::steady_clock::now();
    const bool ok = FfmpegToBgr24(clip);
    const double b = Seconds(t);
    if (pictures <= 0 || !ok) {
      std::fprintf(stderr, "bench_movie: a decode failed\n");
      return 1;
    }
    ours.push_back(a);
    theirs.push_back(b);
    ratios.push_back(a / b);
  }
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  std::sort(ratios.begin(), ratios.end());
  const double n = pictures;
  std::printf("%d pictures of %dx%d, median of %d rounds\n", pictures, kWidth, kHeight, rounds);
  std::printf("  decoder into a page:    %7.1f pictures/s\n", n / ours[ours.size() / 2]);
  std::printf("  ffmpeg to raw bgr24:    %7.1f pictures/s\n", n / theirs[theirs.size() / 2]);
  std::printf("\nTime of ours relative to the reference on the same clip (above 1: ours is slower):\n");
  std::printf("movie_decode_720p_to_page_vs_ffmpeg_bgr24 %.2f\n", ratios[ratios.size() / 2]);
  ReleasePage(page, true);
  std::filesystem::remove_all(dir);
  return 0;
}
