// Start-up and idle cost of the real program on the demo game: the time from starting the
// process to its first frame and to its first picture (the title), and the CPU the process uses
// per second while the title stands still (its music playing), each beside its goal.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kFirstFrameGoalMs = 300.0;
constexpr double kIdleGoalPercent = 2.0;

std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

struct Sandbox {
  fs::path root;
  Sandbox() {
    std::random_device rd;
    root = fs::temp_directory_path() / ("quenor-bench-shell-" + std::to_string(rd()));
    fs::create_directories(root / "config");
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    fs::copy(fs::path(QUENOR_BINARY_DIR) / "demo-game", root / "game", fs::copy_options::recursive);
  }
  ~Sandbox() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  pid_t Start(const std::vector<std::string>& args) {
    std::vector<std::string> env = {"HOME=" + root.string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
                                    "XDG_RUNTIME_DIR=" + (root / "run").string(), "PATH=/usr/bin:/bin"};
    for (const char* keep : {"DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER"})
      if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    std::vector<std::string> argv = {(fs::path(QUENOR_BINARY_DIR) / "quenor").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back((root / "game").string());
    std::vector<char*> av, ev;
    for (std::string& a : argv) av.push_back(a.data());
    av.push_back(nullptr);
    for (std::string& e : env) ev.push_back(e.data());
    ev.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, (root / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, av[0], &fa, nullptr, av.data(), ev.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
  }
  static void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 600; ++i) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

// Waits (at most 30 s) for a file the program writes its steady-clock nanoseconds into.
bool ReadStamp(const fs::path& p, long long* ns) {
  for (int i = 0; i < 3000; ++i) {
    std::istringstream in(ReadText(p));
    if (in >> *ns) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// User and system time of a live process in clock ticks.
long long CpuTicks(pid_t pid) {
  std::istringstream in(ReadText("/proc/" + std::to_string(pid) + "/stat"));
  std::string field;
  // The name (field 2) is in parentheses and may hold blanks: skip to its closing one.
  std::getline(in, field, ')');
  std::vector<std::string> f;
  while (in >> field) f.push_back(field);
  // After the name: state is field 3, utime 14 and stime 15 (so indices 11 and 12 here).
  return f.size() > 12 ? std::stoll(f[11]) + std::stoll(f[12]) : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main() {
  constexpr int kRuns = 5;
  std::vector<double> frame_ms, picture_ms;
  // The first start of a game builds its font cache; the runs measured start warm after it.
  Sandbox box;
  for (int i = 0; i <= kRuns; ++i) {
    const fs::path frame = box.root / "frame", picture = box.root / "picture", play = box.root / "first.play";
    fs::remove(frame);
    fs::remove(picture);
    std::ofstream(play) << "realclock\n0 firstframe " << frame.string() << "\n0 firstpicture " << picture.string()
                        << "\n";
    const long long start = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    const pid_t pid = box.Start({"--playback", play.string()});
    long long f = 0, p = 0;
    const bool ok = pid > 0 && ReadStamp(frame, &f) && ReadStamp(picture, &p);
    Sandbox::Stop(pid);
    if (!ok) {
      std::fprintf(stderr, "bench_shell: the demo showed no frame (see %s)\n", (box.root / "err").c_str());
      return 1;
    }
    std::printf("%s %d: first frame %.1f ms, first picture %.1f ms\n", i ? "run" : "first start (font cache)", i,
                (f - start) / 1e6, (p - start) / 1e6);
    if (i == 0) continue;
    frame_ms.push_back((f - start) / 1e6);
    picture_ms.push_back((p - start) / 1e6);
  }

  // The title stands still (its music plays): CPU over 10 s once it has shown.
  const fs::path picture = box.root / "picture", play = box.root / "idle.play";
  fs::remove(picture);
  std::ofstream(play) << "realclock\n0 firstpicture " << picture.string() << "\n";
  const pid_t pid = box.Start({"--playback", play.string()});
  long long stamp = 0;
  if (pid <= 0 || !ReadStamp(picture, &stamp)) {
    std::fprintf(stderr, "bench_shell: the demo showed no title\n");
    if (pid > 0) Sandbox::Stop(pid);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long long ticks_per_s = sysconf(_SC_CLK_TCK);
  const long long before = CpuTicks(pid);
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const long long after = CpuTicks(pid);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  Sandbox::Stop(pid);
  const double idle_percent = 100.0 * (after - before) / static_cast<double>(ticks_per_s) / wall;

  const double frame = Median(frame_ms), pic = Median(picture_ms);
  std::printf("\nmedian of %d runs: first frame %.1f ms, first picture %.1f ms (goal %.0f ms)\n", kRuns, frame, pic,
              kFirstFrameGoalMs);
  std::printf("still title with its music: %.2f %% of one core over %.1f s (goal %.1f %%)\n", idle_percent, wall,
              kIdleGoalPercent);
  std::printf("\nRatios to the goals (above 1: slower or busier than the goal):\n");
  std::printf("first_frame_vs_goal %.2f\n", frame / kFirstFrameGoalMs);
  std::printf("first_picture_vs_goal %.2f\n", pic / kFirstFrameGoalMs);
  std::printf("idle_cpu_vs_goal %.2f\n", idle_percent / kIdleGoalPercent);
  return 0;
}
