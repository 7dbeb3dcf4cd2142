// Temporary bodies.
#include "files/env.h"
namespace quenor {
void ParseEnvText(const char* data, size_t size, std::vector<TEnvEntry>* out) {}
int LoadEnvFile(const char* name) { return {}; }
void FreeEnvList() {}
int GetEnvInt(const char* key, int def) { return {}; }
char* GetEnvString(const char* key, char* buffer, size_t size, const char* def) { return nullptr; }
std::string GetEnvString(const char* key, const char* def) { return {}; }
bool HasEnvKey(const char* key) { return false; }
void SetEnvTextForTests(std::string_view text) {}
}
