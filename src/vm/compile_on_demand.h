// Compile on demand in development mode: a script object older than its source is rebuilt by
// the configured script compiler before it is used, the dropped-script compile, and the source
// path of an object that the editor launch shares. Off in the quiet error mode.
#pragma once
#include <string>
#include <string_view>

#include "platform/types.h"

namespace quenor {

// Settings-store values (never the env file or other files a game ships; scripts cannot write
// them): the compiler's path, and how long a build may take in seconds (default 60).
constexpr char kCompilerSetting[] = "Compiler";
constexpr char kCompileTimeoutSetting[] = "CompileTimeout";
constexpr int kDefaultCompileTimeoutSeconds = 60;
// True for the setting names that choose programs the engine runs (Compiler, Editor): the
// script registry calls leave them alone.
bool IsDevelopmentProgramSetting(std::string_view name);

// Where an object's source lies: the compiled "NAME.qno" is looked up by name; it must be a
// loose file (in a folder, not inside an archive). The source is "NAME.txt", else "NAME.qns",
// in the folder above the object's (found without regard to case).
struct TObjectSource {
  std::string object;  // host path of the compiled object; "" when it is not a loose file
  std::string source;  // host path of the source; "" when neither exists
  std::string folder;  // host path of the folder the source is expected in
  std::string stem;    // the object's file name without folder and extension (CP932)
};
TObjectSource LocateObjectSource(std::string_view object_name);

enum class TCompileResult : i32 {
  kNotStarted = 0,  // no compiler configured, or it could not be started
  kSucceeded = 1,
  kFailed = 2,      // it exited with a failure or was ended by a signal
  kTimedOut = 3,    // it ran past the limit and was stopped
};
// Runs the compiler for a source (host path) with its arguments "/f" "/t" "/d" "/txt" and
// "/s" + the source path, in the source's folder, and waits (pumping messages) until it ends or
// the limit passes. Main thread; script threads do not advance meanwhile.
TCompileResult CompileAndWait(const std::string& source_host_path);

// Before an object is fetched for a call, in development mode: builds it when it is missing or
// older than its source. The object found before stays until a new one has been built; objects
// inside archives are never touched; a source that failed to build is not tried again until it
// changes. A missing object with no source reports "LoadObject : ファイル[%s.qno]が存在しません。"
// and looks again after the scenario sets are reopened.
void LoadObject(const char* object_name);

// The compile of a script file dropped on the window (CP932 path), without waiting: in
// development mode only; its end posts 0x9002 (built) or 0x9003 (not built) to the main window.
void CompileDroppedScript(const char* dropped_path);

// Start-up, development mode: makes object calls build on demand and error reports open the
// editor (the script error hooks). Nothing in the quiet error mode.
void InstallDevelopmentFeatures();

// For tests: forgets the sources that failed to build.
void ResetCompileOnDemandForTests();

}  // namespace quenor
