// Running the real quenor program in the end-to-end tests: a private copy of a game folder,
// private settings and runtime folders, SDL's dummy video and audio, a scripted input file,
// a bounded wait for the exit, and the frames it captured.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quenor::e2e {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A frame read back as RGB rows (the capture files are binary PPM).
struct Frame {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  bool Load(const fs::path& p) {
    const std::string d = ReadText(p);
    std::istringstream in(d);
    std::string magic;
    int maxval = 0;
    in >> magic >> w >> h >> maxval;
    if (magic != "P6" || w <= 0 || h <= 0 || maxval != 255) return false;
    in.get();
    const size_t at = static_cast<size_t>(in.tellg());
    if (d.size() < at + static_cast<size_t>(w) * h * 3) return false;
    rgb.assign(d.begin() + static_cast<std::ptrdiff_t>(at), d.begin() + static_cast<std::ptrdiff_t>(at + static_cast<size_t>(w) * h * 3));
    return true;
  }
  const unsigned char* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
};

struct RunResult {
  int status = -1;         // exit status, or 128 + signal
  bool timed_out = false;
  std::string out, err;
};

class Sandbox {
 public:
  Sandbox() {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("quenor-e2e-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "run");
    fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
  }
  ~Sandbox() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const fs::path& root() const { return root_; }
  // A copy of the built demo game (or an empty folder).
  fs::path Game(const std::string& name, bool demo = true) {
    const fs::path g = root_ / name;
    fs::create_directories(g);
    if (demo) fs::copy(fs::path(QUENOR_BINARY_DIR) / "demo-game", g, fs::copy_options::recursive);
    return g;
  }
  fs::path WritePlayback(const std::string& name, const std::string& text) {
    const fs::path p = root_ / name;
    std::ofstream(p) << text;
    return p;
  }
  // Starts the program; it is waited for by Wait. Entries of `env_override` ("NAME=value")
  // replace the default of that name.
  pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& env_override = {}) {
    return StartProgram((fs::path(QUENOR_BINARY_DIR) / "quenor").string(), args, env_override);
  }
  // Another program (a tool that starts quenor itself) with the same environment; `input`, when
  // given, is its standard input.
  pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env_override = {}, const fs::path& input = {}) {
    std::vector<std::string> env = {"HOME=" + (root_ / "home").string(),
                                    "XDG_CONFIG_HOME=" + (root_ / "config").string(),
                                    "XDG_RUNTIME_DIR=" + (root_ / "run").string(),
                                    "XDG_DATA_HOME=" + (root_ / "home" / "data").string(),
                                    "SDL_VIDEODRIVER=dummy",
                                    "SDL_AUDIODRIVER=dummy",
                                    "PATH=/usr/bin:/bin"};
    for (const std::string& o : env_override) {
      const std::string name = o.substr(0, o.find('=') + 1);
      for (std::string& e : env)
        if (e.rfind(name, 0) == 0) e = o;
      if (std::none_of(env.begin(), env.end(), [&](const std::string& e) { return e == o; })) env.push_back(o);
    }
    for (char** e = environ; *e; ++e) {
      const std::string s = *e;
      if (s.rfind("ASAN_OPTIONS=", 0) == 0 || s.rfind("UBSAN_OPTIONS=", 0) == 0 || s.rfind("LSAN_OPTIONS=", 0) == 0)
        env.push_back(s);
    }
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> av, ev;
    for (std::string& a : argv) av.push_back(a.data());
    av.push_back(nullptr);
    for (std::string& e : env) ev.push_back(e.data());
    ev.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string out = (root_ / ("out" + std::to_string(++runs_))).string();
    const std::string err = (root_ / ("err" + std::to_string(runs_))).string();
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!input.empty()) posix_spawn_file_actions_addopen(&fa, 0, input.c_str(), O_RDONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, av[0], &fa, nullptr, av.data(), ev.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    outputs_[pid] = {out, err};
    return pid;
  }
  // Waits at most `limit`; a program still running then is killed and reported as timed out.
  RunResult Wait(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    RunResult r;
    const auto until = std::chrono::steady_clock::now() + limit;
    int st = 0;
    for (;;) {
      const pid_t w = waitpid(pid, &st, WNOHANG);
      if (w == pid) break;
      if (std::chrono::steady_clock::now() > until) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        r.timed_out = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = ReadText(outputs_[pid].first);
    r.err = ReadText(outputs_[pid].second);
    return r;
  }
  RunResult Run(const std::vector<std::string>& args, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return Wait(Start(args), limit);
  }
  // The demo's settings file.
  std::string DemoSettings() { return ReadText(root_ / "config" / "QuenorDemo" / "Demo.reg"); }

 private:
  fs::path root_;
  int runs_ = 0;
  std::map<pid_t, std::pair<std::string, std::string>> outputs_;
};

// No report of a sanitizer in a program's error output.
inline bool SanitizerQuiet(const std::string& err) {
  return err.find("AddressSanitizer") == std::string::npos && err.find("runtime error:") == std::string::npos &&
         err.find("LeakSanitizer") == std::string::npos;
}

}  // namespace quenor::e2e
