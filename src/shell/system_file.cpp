// The system file with the eternal variables and the seen-name table, and the seen-name calls.
#include "shell/system_file.h"

#include <cstdio>
#include <cstring>

#include "files/accessors.h"
#include "files/crc.h"
#include "platform/atomic_file.h"
#include "platform/sjis.h"
#include "shell/call_args.h"
#include "shell/save_blob.h"
#include "shell/save_bytes.h"
#include "shell/save_file.h"
#include "vm/dispatch.h"
#include "vm/variables.h"

namespace quenor {

using namespace save_bytes;

namespace {

// Turns the live eternal variables and the seen-name keys into one byte image and back. The image
// is a fixed header (signature, variable count, blob size, all seen keys), then one fixed-size
// record per variable, then the blob that the records are checked and built against. Reading
// checks the header, then every record, and only then fills the eternal table; the seen keys lie
// in the header and so survive damage further back. The two script calls reduce a name to a CRC
// key and search the same array that is saved.
constexpr char kSignature[16] = "QuenorSysV1.100";
constexpr size_t kKeyBufferBytes = 260;

// Used keys stand at the front and 0 marks a free slot. Keys are only appended or cleared all
// together, so no hole forms before a used one, and both searches may stop at the first 0.
u32 g_seen[kSeenNameSlots] = {};

void ReportFailedRead() {
  std::fprintf(stderr, "%s\n", Cp932ToUtf8(SJ("エターナルフラグの読み込みに失敗しました")).c_str());
}

i32 SysSeenNameSet(i32 argc, bool) { return shell_args::Result(SetSeenName(SeenNameKey(shell_args::Text(argc, 1)))); }
i32 SysSeenNameTest(i32 argc, bool) { return shell_args::Result(TestSeenName(SeenNameKey(shell_args::Text(argc, 1)))); }

}  // namespace

std::vector<u8> EncodeSystemFile() {
  std::vector<u8> out(kSystemHeaderBytes, 0);
  std::memcpy(out.data(), kSignature, sizeof kSignature);
  const TVariableTable* eternal = GetEternalTable();
  // A table without slots counts as empty, so the header with the seen names is still produced.
  const i32 count = eternal->slots ? eternal->count : 0;
  PutI32(out.data() + kSystemCountOffset, count);
  for (i32 i = 0; i < kSeenNameSlots; ++i) PutU32(out.data() + kSystemSeenOffset + 4 * static_cast<size_t>(i), g_seen[i]);
  TBlobWriter writer;
  for (i32 i = 0; i < count; ++i) writer.AddValue(eternal->slots[i], &out);
  // The blob size is known only after the last AddValue, so it is patched in here. AddValue can
  // make the vector grow and move, which is why out.data() is fetched again.
  PutI32(out.data() + kSystemBlobSizeOffset, static_cast<i32>(writer.Blob().size()));
  AppendBytes(&out, writer.Blob().data(), writer.Blob().size());
  return out;
}

bool WriteSystemFile() {
  if (GetLoadSaveDisable() != 0) return false;
  const std::vector<u8> bytes = EncodeSystemFile();
  if (!EnsureSaveFolder()) return false;
  const std::string host = SaveHostPath(kSystemFileName);
  return !host.empty() &&
         WriteFileAtomic(host, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), true);
}

namespace {

// The header part of the checks: signature, counts, the exact size.
bool CheckSystemHeader(const std::vector<u8>& b, std::string* why) {
  // The length test comes first because the later reads at fixed offsets, up to the end of the
  // seen keys, rely on a complete header. The comparison covers all 16 signature bytes, the
  // closing NUL included.
  if (b.size() < kSystemHeaderBytes || std::memcmp(b.data(), kSignature, sizeof kSignature) != 0) {
    *why = "signature";
    return false;
  }
  const i64 count = GetI32(b.data() + kSystemCountOffset);
  const i64 blob = GetI32(b.data() + kSystemBlobSizeOffset);
  // A negative number would turn into a huge one in the unsigned sum below.
  if (count < 0 || blob < 0) {
    *why = "negative count";
    return false;
  }
  // The sum is done in 64 bits so that large counts cannot wrap, and it must match exactly. With
  // count 0 and blob 0 only a file of 40024 bytes passes; one of 40025 is refused.
  if (static_cast<u64>(kSystemHeaderBytes) + static_cast<u64>(count) * kValueRecordBytes + static_cast<u64>(blob) != b.size()) {
    *why = "file size";
    return false;
  }
  return true;
}

bool CheckRecords(const std::vector<u8>& b, TBlobReader* reader, std::string* why) {
  const i32 count = GetI32(b.data() + kSystemCountOffset);
  for (i32 i = 0; i < count; ++i)
    if (!reader->CheckRecord(b.data() + kSystemHeaderBytes + static_cast<size_t>(i) * kValueRecordBytes, why))
      return false;
  return true;
}

// Needs an image whose header has passed its check: the blob's start is computed from the stored
// count, and the remaining length would wrap if that start lay past the end.
TBlobReader MakeReader(const std::vector<u8>& b) {
  const i32 count = GetI32(b.data() + kSystemCountOffset);
  const size_t at = kSystemHeaderBytes + static_cast<size_t>(count) * kValueRecordBytes;
  return TBlobReader(b.data() + at, b.size() - at);
}

// Reads nothing behind the header, so it also works on an image with damaged records. Stored keys
// 5, 0, 7 load as 5, 0, 0, which keeps the used keys in one run.
void TakeSeenNames(const std::vector<u8>& b) {
  bool ended = false;
  for (i32 i = 0; i < kSeenNameSlots; ++i) {
    const u32 key = GetU32(b.data() + kSystemSeenOffset + 4 * static_cast<size_t>(i));
    if (key == 0) ended = true;
    g_seen[i] = ended ? 0 : key;  // every entry after the first free one is free
  }
}

}  // namespace

bool CheckSystemImage(const std::vector<u8>& bytes, std::string* why) {
  if (!CheckSystemHeader(bytes, why)) return false;
  TBlobReader reader = MakeReader(bytes);
  return CheckRecords(bytes, &reader, why);
}

// The header must have been checked by the caller; only the records are checked again here. Seen
// names are taken first, so they stay even if a record fails and the eternal table is left empty.
void CommitSystemImage(const std::vector<u8>& b) {
  TakeSeenNames(b);
  const i32 count = GetI32(b.data() + kSystemCountOffset);
  TBlobReader reader = MakeReader(b);
  std::string why;
  TVariableTable* eternal = GetEternalTable();
  FreeVariableTable(eternal);
  if (!CheckRecords(b, &reader, &why)) {
    InitVariableTable(eternal);
    return;
  }
  // Spare capacity beyond the loaded count leaves room for variables created later.
  InitVariableTable(eternal, count + kInitialVariableCapacity);
  for (i32 i = 0; i < count; ++i)
    reader.Build(&eternal->slots[i], b.data() + kSystemHeaderBytes + static_cast<size_t>(i) * kValueRecordBytes,
                 kKindEternal);
  eternal->count = count;
}

// Both tables are emptied before the file is touched, so a file that cannot be read leaves them
// empty, and without a message.
void ReadSystemFile() {
  ClearSeenNames();
  TVariableTable* eternal = GetEternalTable();
  FreeVariableTable(eternal);
  InitVariableTable(eternal);
  std::vector<u8> bytes;
  if (!ReadHostFileBytes(SaveHostPath(kSystemFileName), kMaxSaveFileBytes, &bytes)) return;
  std::string why;
  if (!CheckSystemHeader(bytes, &why)) {
    // A header that is there and signed keeps its seen names even when the rest is damaged.
    if (bytes.size() >= kSystemHeaderBytes && std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0)
      TakeSeenNames(bytes);
    ReportFailedRead();
    return;
  }
  // The header is good at this point, so a failure here lies in a record: the variables are
  // dropped but the seen names kept.
  if (!CheckSystemImage(bytes, &why)) {
    TakeSeenNames(bytes);
    ReportFailedRead();
    return;
  }
  CommitSystemImage(bytes);
}

// Gives the same key for spellings that differ in letter case or extension: "Ev_01.PNG" and
// "ev_01" are both hashed as "ev_01".
u32 SeenNameKey(std::string_view name) {
  std::string key(name.substr(0, SjisCutLength(name, kKeyBufferBytes - 1)));
  const size_t dot = SjisFind(key, '.');
  if (dot != std::string::npos) key.resize(dot);
  for (size_t i = 0; i < key.size();) {
    const u8 c = static_cast<u8>(key[i]);
    // Double-byte characters are stepped over as a pair, because a trail byte can have the value
    // of an ASCII capital: 0x83 0x41 must not become 0x83 0x61. Only lead byte 0x82 with trail
    // 0x60 to 0x79 is folded, so 0x60 becomes 0x81.
    if (IsSjisLeadByte(c) && i + 1 < key.size()) {
      const u8 t = static_cast<u8>(key[i + 1]);
      if (c == 0x82 && t >= 0x60 && t <= 0x79) key[i + 1] = static_cast<char>(t + 0x21);  // Ａ-Ｚ
      i += 2;
      continue;
    }
    if (c >= 'A' && c <= 'Z') key[i] = static_cast<char>(c + 0x20);
    ++i;
  }
  return ComputeCrc32(std::string_view(key));
}

// Reaching a free slot proves the key is absent, because used slots have no gaps; a key already
// present takes no second slot. Key 0 equals a free slot and is not stored.
i32 SetSeenName(u32 key) {
  for (i32 i = 0; i < kSeenNameSlots; ++i) {
    if (g_seen[i] == key) return 0;
    if (g_seen[i] == 0) {
      g_seen[i] = key;
      return 0;
    }
  }
  return -1;
}

// The free-slot test comes first, so key 0 reads as absent.
i32 TestSeenName(u32 key) {
  for (i32 i = 0; i < kSeenNameSlots; ++i) {
    if (g_seen[i] == 0) return 0;
    if (g_seen[i] == key) return 1;
  }
  return 0;
}

const u32* SeenNameTable() { return g_seen; }
void ClearSeenNames() { std::memset(g_seen, 0, sizeof g_seen); }

void RegisterSeenNameSyscalls() {
  RegisterSyscall(0xEB5CC468, SysSeenNameSet, TSyscallKind::kPlain);
  RegisterSyscall(0x99A5DE25, SysSeenNameTest, TSyscallKind::kPlain);
}

}  // namespace quenor
