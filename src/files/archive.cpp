// Temporary bodies.
#include "files/archive.h"
namespace quenor {
bool ReadArcTable(const u8* data, size_t size, u64 file_size, ArcTable* out) { return false; }
u64 ArcTableBytes(const u8* header28) { return {}; }
void SetArchiveBaseDir(const char* path) {}
std::string GetArchiveBaseDir() { return {}; }
int OpenArchiveSet(const char* name, int audio_only) { return {}; }
TArchiveSet* ClearArchiveSet(const char* name) { return nullptr; }
FILE* Ffopen(const char* name, const char* mode) { return nullptr; }
FILE* OpenByName(const char* name, const char* mode) { return nullptr; }
bool FileExists(const char* name) { return false; }
std::string GetContainerPath(const char* name) { return {}; }
u32 GetFileSizeByName(const char* name) { return {}; }
u64 GetFileWriteTime(const char* name) { return {}; }
void LockArchives() {}
void UnlockArchives() {}
TArchiveSet* GetArchiveSetList() { return nullptr; }
void SetArchiveScanPump(ArchiveScanPump pump) {}
void ResetArchiveSetsForTests() {}
}
