// The engine-side services of the image code: archive lookup, boxes and the debug log.
#include "graphics/image_env.h"

#include "files/archive.h"
#include "files/boxes.h"
#include "platform/box.h"
#include "platform/format.h"
#include "platform/sjis.h"

namespace quenor {
namespace {
// Sends each image service to the function installed in g_env, or, when that member is null, to
// the engine's own archive or box function, or to stderr for log lines. ReadImageFile goes through
// the same wrappers, so it follows whatever set is installed at the time of the call.
TImageEnv g_env;
}  // namespace

TImageEnv SetImageEnv(const TImageEnv& env) {
  TImageEnv old = g_env;
  g_env = env;
  return old;
}
const TImageEnv& GetImageEnv() { return g_env; }

std::FILE* OpenImageFile(const char* name) { return g_env.open ? g_env.open(name) : Ffopen(name, "rb"); }
bool ImageFileExists(const char* name) { return g_env.exists ? g_env.exists(name) : FileExists(name); }
unsigned long ImageFileSize(const char* name) { return g_env.size ? g_env.size(name) : GetFileSizeByName(name); }

bool ReadImageFile(const char* name, std::vector<unsigned char>& out) {
  out.clear();
  if (!ImageFileExists(name)) return false;
  const unsigned long size = ImageFileSize(name);
  // Tested before the buffer is sized, so a damaged size entry cannot ask for more than 1 GiB.
  if (size > kMaxImageFileBytes) {
    GraphicsLog(FormatText("image file [%s] is larger than any image\n", {name ? name : ""}));
    return false;
  }
  std::FILE* f = OpenImageFile(name);
  if (!f) return false;
  out.resize(size);
  size_t got = 0;
  // A short read is retried a few times (a transient error), then the file counts as truncated.
  for (int attempt = 0; attempt < 3 && got < out.size(); ++attempt) {
    size_t n = std::fread(out.data() + got, 1, out.size() - got, f);
    got += n;
    // Zero bytes at the end of the file ends the loop; otherwise the stream flags are cleared and
    // the next fread goes on at got.
    if (n == 0 && std::feof(f)) break;
    std::clearerr(f);
  }
  std::fclose(f);
  // With a recorded size of 100 and 60 bytes read, out ends with 60 bytes and the result is still
  // true.
  out.resize(got);
  return true;
}

void ShowPngErrorBox() {
  if (g_env.pngErrorBox) g_env.pngErrorBox();
  else ShowBox(SJ("PNG エラー"), SJ("PNG エラー"), kBoxOk | kBoxIconError | kBoxNoOwner);
}
void ShowImageRetryBox(const char* fmt, const char* arg) {
  if (g_env.retryErrorBox) g_env.retryErrorBox(FormatBoxText(fmt, {arg}).c_str());
  else ShowRetryErrorBox(fmt, {arg});
}
void GraphicsLog(std::string_view line) {
  if (g_env.log) g_env.log(line);
  else std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace quenor
