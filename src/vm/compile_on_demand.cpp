// Compile on demand: object and source lookup, the staleness rule, the compiler run with its
// limit, the dropped-script compile, and the development features' installation.
#include "vm/compile_on_demand.h"

#include <cstdio>
#include <map>
#include <vector>

#include "files/accessors.h"
#include "files/archive.h"
#include "files/main_window.h"
#include "files/settings.h"
#include "platform/host_file.h"
#include "platform/hostpath.h"
#include "platform/process.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "vm/editor_launch.h"
#include "vm/object.h"
#include "vm/script_errors.h"

namespace quenor {
namespace {

// Brings script objects up to date as they are loaded: one older than its source is rebuilt, and a
// missing one is built if its source can be found. LoadObject, installed as a hook, locates the
// files and decides; Build runs the compiler, waits, and confirms that a new object appeared.
// Failures are kept in g_failed with the source's write time, so an unchanged bad source is not
// compiled at every load. CompileDroppedScript uses the same compiler but does not wait.
// LoadObject, CompileDroppedScript and InstallDevelopmentFeatures do nothing in quiet error mode.
constexpr u64 kStaleSlack = 40;  // file-time units (100 ns) an object may be older than its source
constexpr u32 kCompilePollMs = 10;

// Sources whose build failed, with the write time they had then.
std::map<std::string, u64> g_failed;

// Gives "/a" for "/a/b", "/" for "/a", and an empty string when there is no slash.
std::string HostDirName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string HostBaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file-name part of an object name without its extension.
std::string StemOf(std::string_view name) {
  // Only the last extension goes: "main.v2.qno" becomes "main.v2". A name that is nothing but an
  // extension gives an empty stem, on which LoadObject returns at once.
  std::string stem(FileNamePart(name));
  const size_t dot = SjisFindLast(stem, '.');
  if (dot != std::string::npos) stem.resize(dot);
  return stem;
}

// The host path of a name's file when that file is a loose one (a folder's own file, whose
// name is the name asked for), else "".
std::string LooseHostPath(const std::string& name) {
  const std::string host = GetContainerHostPath(name.c_str());
  if (host.empty() || GetFileWriteTime(name.c_str()) == 0) return std::string();
  // For a file packed in an archive the container is the archive itself, whose own name differs
  // from the one asked for. Host paths are UTF-8 and engine names CP932, hence the conversion
  // before comparing.
  if (SjisCompareNoCase(Utf8ToCp932(HostBaseName(host)), std::string(FileNamePart(name))) != 0) return std::string();
  return host;
}

// The game's own tree: sources outside it are never built from.
bool InsideGameTree(const std::string& folder) {
  std::string base = GetArchiveBaseDir();
  if (base.empty()) base = GetEngineCurrentDir();
  base = AbsoluteHostPath(base);
  const std::string f = AbsoluteHostPath(folder);
  // The root needs its own case, because adding a slash to it below would give "//". That added
  // slash keeps siblings out: with base "/game", "/game/src" is inside and "/game2" is not.
  if (base == "/") return true;
  return f == base || f.compare(0, base.size() + 1, base + "/") == 0;
}

// Returns 0 for a missing path or one that is not a regular file; callers read 0 as "no file".
u64 WriteTimeOf(const std::string& host) {
  HostFileInfo info;
  return StatHostPath(host, &info) && info.is_regular ? info.write_time : 0;
}

void ReopenScenarioSets() {
  OpenArchiveSet("scenario", 0);
  for (int i = 9; i >= 1; --i) OpenArchiveSet(("scenario" + std::to_string(i)).c_str(), 0);
}

// An empty result means that no compiler is set, and both callers then start nothing. A relative
// setting is taken from the engine's current directory.
std::string CompilerPath() {
  const std::string setting = ReadSettingString(GetRegGlobal(), GetRegLocal(), kCompilerSetting, "");
  if (setting.empty()) return std::string();
  std::string host = Cp932ToUtf8(setting);
  if (host[0] != '/') host = GetEngineCurrentDir() + "/" + host;
  return host;
}

u32 CompileTimeoutMs() {
  int s = ReadSettingInt(GetRegGlobal(), GetRegLocal(), kCompileTimeoutSetting, kDefaultCompileTimeoutSeconds);
  // The limit is held between 1 and 3600 seconds, so 0 gives 1000 ms and the product, at most
  // 3,600,000, fits in 32 bits.
  if (s < 1) s = 1;
  if (s > 3600) s = 3600;
  return static_cast<u32>(s) * 1000u;
}

std::vector<std::string> CompilerArguments(const std::string& compiler, const std::string& source) {
  // The first element is the program itself. "/s" and the path form a single argument, so a path
  // with spaces stays in one piece.
  return {compiler, "/f", "/t", "/d", "/txt", "/s" + source};
}

// Takes UTF-8 text, which goes to stderr as it is and to the debug log as CP932.
void Note(const std::string& text) {
  std::fprintf(stderr, "LoadObject: %s\n", text.c_str());
  WriteDebugLog("LoadObject : " + Utf8ToCp932(text));
}

// The stored time must still match, so saving the source again permits another try.
bool FailedBefore(const std::string& source) {
  auto it = g_failed.find(source);
  return it != g_failed.end() && it->second == WriteTimeOf(source);
}

// Builds from `source`; true when afterwards the object `stem`.qno is there and newer than
// before. A failed build is remembered until the source changes.
bool Build(const std::string& source, const std::string& stem, const std::string& object_before) {
  const u64 before = object_before.empty() ? 0 : WriteTimeOf(object_before);
  const TCompileResult r = CompileAndWait(source);
  // The compiler is a separate process, so directory listings cached before it ran may lack the
  // file it wrote.
  RefreshHostDirCache();
  if (object_before.empty()) ReopenScenarioSets();
  const std::string after = LooseHostPath(stem + ".qno");
  // A successful exit is not enough: the object must exist and either have a new path or a changed
  // write time. If its time was 500 before and is 500 afterwards, the build counts as failed.
  const bool built = r == TCompileResult::kSucceeded && !after.empty() && (after != object_before || WriteTimeOf(after) != before);
  if (built) {
    g_failed.erase(source);
    return true;
  }
  g_failed[source] = WriteTimeOf(source);
  const char* why = r == TCompileResult::kNotStarted ? "no compiler could be started"
                    : r == TCompileResult::kTimedOut ? "the compiler ran past its limit and was stopped"
                    : r == TCompileResult::kFailed   ? "the compiler failed"
                                                     : "the compiler wrote no new object";
  Note(Cp932ToUtf8(stem) + ": " + why + (object_before.empty() ? "" : "; the old object stays in use"));
  return false;
}

void OpenEditorFromReport(std::string_view object_name, i32 line) { OpenEditorAtLine(object_name, line); }

}  // namespace

bool IsDevelopmentProgramSetting(std::string_view name) {
  return SjisCompareNoCase(name, kCompilerSetting) == 0 || SjisCompareNoCase(name, kEditorSetting) == 0;
}

// Expects the source one level above the object's folder: for "/game/scenario/ev01.qno" the folder
// is "/game", where "ev01.txt" is tried before "ev01.qns". Each early return leaves the later
// fields empty, and LoadObject decides by which ones are filled.
TObjectSource LocateObjectSource(std::string_view object_name) {
  TObjectSource s;
  s.stem = StemOf(object_name);
  if (s.stem.empty()) return s;
  s.object = LooseHostPath(s.stem + ".qno");
  if (s.object.empty()) return s;
  s.folder = HostDirName(HostDirName(s.object));
  if (s.folder.empty()) return s;
  for (const char* ext : {".txt", ".qns"}) {
    auto p = ResolveHostPath(s.stem + ext, s.folder);
    if (p && WriteTimeOf(*p) != 0) {
      s.source = *p;
      break;
    }
  }
  return s;
}

TCompileResult CompileAndWait(const std::string& source_host_path) {
  const std::string compiler = CompilerPath();
  if (compiler.empty()) return TCompileResult::kNotStarted;
  const int pid = StartProcess(CompilerArguments(compiler, source_host_path), HostDirName(source_host_path));
  if (pid < 0) return TCompileResult::kNotStarted;
  // Window messages are processed during the wait, so the window keeps responding although the
  // load has not returned.
  const ProcessResult r = WaitForProcess(pid, CompileTimeoutMs(), kCompilePollMs, [] { ProcessPendingMessages(); });
  if (r.Succeeded()) return TCompileResult::kSucceeded;
  return r.end == ProcessEnd::kTimedOut ? TCompileResult::kTimedOut : TCompileResult::kFailed;
}

void LoadObject(const char* object_name) {
  if (IsQuietErrorMode() || !object_name) return;
  // Another pass follows a successful build of a missing object and each missing-file report. The
  // loop ends once the object is found as a file, in an archive or in memory.
  for (;;) {
    const TObjectSource s = LocateObjectSource(object_name);
    if (s.stem.empty()) return;
    const std::string qno = s.stem + ".qno";
    if (!s.object.empty()) {
      if (s.source.empty() || !InsideGameTree(s.folder)) return;  // used as it is
      const u64 object_time = WriteTimeOf(s.object);
      // An object of time 1000 is still current for a source of time 1040 and stale from 1041 on.
      // Time 0, an object that cannot be examined, counts as stale.
      const bool stale = object_time == 0 || object_time + kStaleSlack < WriteTimeOf(s.source);
      // The function returns whatever the build gave, since an old object exists and can still be
      // loaded.
      if (stale && !FailedBefore(s.source)) Build(s.source, s.stem, s.object);
      return;
    }
    // Found, but not as a loose file (inside an archive), or already in memory: nothing to build.
    std::string norm;
    if (FileExists(qno.c_str()) || (NormalizeObjectName(qno.c_str(), &norm) && FindObjectByName(norm.c_str()))) return;
    std::string source;
    for (const char* ext : {".txt", ".qns"}) {
      // With no object there is no folder to start from, so the source is sought by name through
      // the engine's own file lookup.
      source = LooseHostPath(s.stem + ext);
      if (!source.empty()) break;
    }
    // Build stands last so that the compiler runs only when the other tests pass. FailedBefore
    // stops the loop from compiling the same bad source on every pass; control then falls through
    // to the error report.
    if (!source.empty() && InsideGameTree(HostDirName(source)) && !FailedBefore(source) && Build(source, s.stem, {}))
      continue;  // looked up again: the new object is found
    ReportScriptError(SJ("LoadObject : ファイル[%s.qno]が存在しません。"), s.stem);
    // Opening the sets again lets the next pass find a file that was put in place meanwhile.
    ReopenScenarioSets();
  }
}

void CompileDroppedScript(const char* dropped_path) {
  if (IsQuietErrorMode() || !dropped_path) return;
  const auto source = ResolveHostPath(dropped_path);
  const std::string compiler = CompilerPath();
  if (!source || compiler.empty()) return;
  // g_failed is neither read nor changed on this path, so a dropped script is compiled even if
  // LoadObject would skip it.
  const int pid = StartProcess(CompilerArguments(compiler, *source), HostDirName(*source));
  if (pid < 0) return;
  const WindowId window = GetMainWindow();
  // The callback can run after this function has returned, so it holds its own copy of the window
  // id. It only posts a message, and running past the limit is reported as a failure like any
  // other.
  ReapProcessInBackground(pid, CompileTimeoutMs(), [window](ProcessResult r) {
    if (window) PostWindowMessage(window, r.Succeeded() ? kMsgCompileSucceeded : kMsgCompileFailed, 0, 0);
  });
}

void InstallDevelopmentFeatures() {
  if (IsQuietErrorMode()) return;
  SetLoadObjectHook(&LoadObject);
  TScriptErrorHooks hooks;
  hooks.open_editor_at_line = &OpenEditorFromReport;
  SetScriptErrorHooks(hooks);
}

void ResetCompileOnDemandForTests() { g_failed.clear(); }

}  // namespace quenor
