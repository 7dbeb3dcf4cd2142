// What the page and image code takes from the rest of the engine: opening files by name, the
// boxes it shows and its debug-log lines. Tests replace these services with their own.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace quenor {

struct TImageEnv {
  // Opens a file by engine name for reading, positioned at its first byte; null when missing.
  std::FILE* (*open)(const char* name) = nullptr;
  // True when a file of that name exists.
  bool (*exists)(const char* name) = nullptr;
  // Bytes of the named file's data (its entry inside an archive), 0 when missing.
  unsigned long (*size)(const char* name) = nullptr;
  // The "PNG エラー" box (the same text as caption, error icon, no owner window).
  void (*pngErrorBox)() = nullptr;
  // A Retry/Cancel error box with CP932 text; Cancel ends the program, Retry returns.
  void (*retryErrorBox)(const char* text) = nullptr;
  // One line for the debug log.
  void (*log)(std::string_view line) = nullptr;
};

// Installs services (null members fall back to the engine's own); returns the previous set.
TImageEnv SetImageEnv(const TImageEnv& env);
const TImageEnv& GetImageEnv();

std::FILE* OpenImageFile(const char* name);
unsigned long ImageFileSize(const char* name);
// Largest image file read: above the biggest file any page-sized image needs (a 32-bit BMP
// of the page cap is about 683 MiB), so a larger one is damaged or no image.
constexpr unsigned long kMaxImageFileBytes = 1ul << 30;

// Reads the whole named file (at most its recorded size) into `out`; false when it cannot be
// opened or is larger than kMaxImageFileBytes (with a log line). A file shorter than its
// recorded size gives what could be read.
bool ReadImageFile(const char* name, std::vector<unsigned char>& out);
bool ImageFileExists(const char* name);
void ShowPngErrorBox();
// The Retry/Cancel box with a format of the engine's own and one text argument.
void ShowImageRetryBox(const char* fmt, const char* arg);
void GraphicsLog(std::string_view line);

}  // namespace quenor
