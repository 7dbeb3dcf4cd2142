// Fuzzes the readers of save and system files on a byte buffer: the first byte picks the save
// check, the value records against a blob (checked, then built and released), or the system
// file (checked, then put into the eternal and seen-name tables and dropped again).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/save_blob.h"
#include "shell/save_file.h"
#include "shell/system_file.h"
#include "vm/value.h"
#include "vm/variables.h"

namespace {

// Records then blob: a count byte n, n records of 16 bytes, the rest the blob.
void FuzzBlob(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const size_t n = data[0];
  if (size < 1 + n * quenor::kValueRecordBytes) return;
  const uint8_t* records = data + 1;
  const uint8_t* blob = records + n * quenor::kValueRecordBytes;
  const size_t blob_size = size - 1 - n * quenor::kValueRecordBytes;
  quenor::TBlobReader reader(blob, blob_size);
  std::vector<quenor::TValue> values(n);
  for (size_t i = 0; i < n; ++i) {
    std::string why;
    const uint8_t* r = records + i * quenor::kValueRecordBytes;
    if (!reader.CheckRecord(r, &why)) {
      if (why.empty()) __builtin_trap();
      continue;
    }
    reader.Build(&values[i], r, quenor::kKindGlobal);
  }
  for (quenor::TValue& v : values) quenor::ReleaseValue(&v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::vector<uint8_t> rest(data + 1, data + size);
  std::string why;
  switch (data[0] % 3) {
    case 0:
      // No game folder: a save that gets past its header, sizes and log stops at its objects.
      if (quenor::CheckSaveImage(rest, &why) || why.empty()) __builtin_trap();
      break;
    case 1: FuzzBlob(rest.data(), rest.size()); break;
    default:
      if (quenor::CheckSystemImage(rest, &why)) {
        quenor::CommitSystemImage(rest);
        quenor::ResetEternalVariables();
        quenor::ClearSeenNames();
      } else if (why.empty()) {
        __builtin_trap();
      }
      break;
  }
  return 0;
}
