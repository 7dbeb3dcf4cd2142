// The copy of the mahjong script variables into the native state and back around every call.
#pragma once
#include <string_view>

#include "mahjong/state.h"

namespace quenor {

enum class TMjVarResult { kOk, kMissing, kWrongType };

// What the mahjong code needs from its host: script variables by full name, the boxes and
// error reports, and the two settings. The VM installs its own; tests install a fake.
class TMahjongHost {
 public:
  virtual ~TMahjongHost() = default;
  // `eternal` selects the eternal table (names without "@"), else the global one.
  virtual TMjVarResult ReadInt(std::string_view name, bool eternal, i32* out) = 0;
  virtual TMjVarResult WriteInt(std::string_view name, bool eternal, i32 value) = 0;
  // Copies min(element count, capacity) ints; the count is dim1 x dim2 of the script array.
  virtual TMjVarResult ReadIntArray(std::string_view name, i32* dst, int capacity) = 0;
  virtual TMjVarResult WriteIntArray(std::string_view name, const i32* src, int capacity) = 0;
  // The error box (CP932 text).
  virtual void ShowBox(std::string_view text) = 0;
  // A script error at the current location (CP932 text).
  virtual void ScriptError(std::string_view text) = 0;
  virtual int Nanido() = 0;
  virtual int GameSpeed() = 0;
  // A line for the developer's log.
  virtual void Log(std::string_view) {}
};

void SetMahjongHost(TMahjongHost* host);  // null: variables read as missing, reports dropped
TMahjongHost* GetMahjongHost();

// One entry of the variable list.
struct TMahjongVarInfo {
  const char* name;  // the full name
  bool is_array;
  bool load;
  bool store;
  int capacity;      // native elements (1 for an int)
};
// The list in loading order; `count` receives its length.
const TMahjongVarInfo* MahjongVarList(int* count);
// The native storage of entry i in `s`.
i32* MahjongVarStorage(TMahjongState& s, int index);

// Copies every loaded variable in list order / every stored one (results last).
void LoadMahjongVars(TMahjongState& s);
void StoreMahjongVars(TMahjongState& s);
void LoadMahjongInt(std::string_view name, i32* dst);
void StoreMahjongInt(std::string_view name, i32 src);
void LoadMahjongArray(std::string_view name, i32* dst, int capacity);
void StoreMahjongArray(std::string_view name, const i32* src, int capacity);

// A bad argument or state: reported as a script error naming the call.
void ReportMahjongError(const char* call, const char* what, i32 value);

}  // namespace quenor
