// Building font-cache files ahead of play for the faces and sizes the env file names, from the
// built-in character list, and the start-up step that does it with its progress dialog.
#pragma once
#include "platform/types.h"

namespace quenor {

// 2,222 double-byte characters in ascending code order (4,444 bytes and a NUL).
const char* BuiltInCharacterList();
constexpr int kBuiltInCharacterCount = 2222;

// Told after each character of a build: characters done and the total of this build.
using TFontBuildProgress = void (*)(int done, int total);

// True when face, height and width name a cache (face not empty, sizes above 0) whose file
// under the save root ("savedata\fc_..." or "fca_...") is missing or cannot be used.
bool FontCacheNeedsBuilding(const char* face, i32 height, i32 width);
// Builds that file when it is needed: every listed character rendered at four times the size
// (drawn thicker for a face containing "明朝" unless FONTCACHESMART is set), reduced and
// stored, the folder "savedata" made, the file written atomically. True when written.
bool BuildFontCacheFor(const char* face, i32 height, i32 width, TFontBuildProgress progress);
// The two sets of the env file: FC_NAME, FC_HEIGHT, FC_WIDTH and FC_NAME2, FC_HEIGHT2,
// FC_WIDTH2 (FC_PROPORTIONAL and FC_PROPORTIONAL2 have no effect).
void BuildFontCache(TFontBuildProgress progress = nullptr);
void BuildFontCache2(TFontBuildProgress progress = nullptr);

// The start-up step: nothing while env LOADSAVEDISABLE is set; otherwise both sets are built
// when needed, and while they are built the verbose error mode shows the "NAMECACHE" wait
// dialog with the characters done in its title.
void BuildStartupFontCaches();

}  // namespace quenor
