// Archive building: keys, sorted tables, data layout and the V1/V2/V3 byte formats.
#include "arcpack.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "files/archive.h"
#include "files/crc.h"
#include "platform/atomic_file.h"
#include "platform/host_file.h"
#include "platform/hostpath.h"
#include "platform/sjis.h"

namespace quenor::arcpack {
namespace {

// Turns a list of named byte blocks into one archive image held in a string. CollectFolder can
// fill that list from a folder, giving entries the key text found by the folder walk; BuildArchive
// hashes the key texts, or texts derived from the names where none is given, and lays out header,
// table and data. WriteFileAtomically then stores finished bytes. Failures return false and set
// the error text if the caller passed a string for it.
void Put32(std::string* s, u32 v) {
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

u32 ArcKey32(const std::string& name) { return ComputeCrc32(ArcKeyText(name)); }
u64 ArcKey64(const std::string& name) { return ComputeCrc64(ArcKeyText(name)); }
std::string KeyTextOf(const PackFile& f) { return f.key_text.empty() ? ArcKeyText(f.name) : f.key_text; }

bool BuildArchive(int version, const std::vector<PackFile>& files, std::string* out,
                  std::string* error, const PackOptions& options) {
  auto fail = [&](const std::string& e) {
    if (error) *error = e;
    return false;
  };
  if (version < 1 || version > 3) return fail("version must be 1, 2 or 3");
  struct Item {
    u64 key;
    const PackFile* file;
  };
  std::vector<Item> items;
  std::set<u64> keys;
  for (const PackFile& f : files) {
    const std::string text = KeyTextOf(f);
    u64 key = version == 3 ? ComputeCrc64(text) : ComputeCrc32(text);
    // The hashes are compared, not the names, so two different names whose CRCs collide are
    // refused too. A 32-bit collision in versions 1 and 2 may well pass in version 3.
    if (!keys.insert(key).second) return fail("two files share the key of " + Cp932ToUtf8(f.name));
    items.push_back({key, &f});
  }
  if (options.sort)
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
  const u64 row = version == 1 ? 8 : version == 2 ? 12 : 16;
  // A version 1 row holds key and offset but no size. The extra closing row gives the last file an
  // end, so a size is the next offset minus its own.
  const u64 rows = version == 1 ? items.size() + 1 : items.size();
  // The header is 28 bytes: 16 of signature and three 32-bit fields. Two files start their data at
  // 28 + 3 * 8 = 52 in version 1 and at 28 + 2 * 16 = 60 in version 3.
  u64 offset = 28 + rows * row;
  std::string s("QuenorArcV0.000", 15);
  s[10] = static_cast<char>('0' + version);
  s.push_back('\0');
  Put32(&s, static_cast<u32>(items.size()));
  Put32(&s, 0);
  Put32(&s, 0);
  for (const Item& it : items) {
    // The sum is 64-bit, so it cannot wrap before the test. Bounding the end of the file keeps the
    // 32-bit offsets exact, including the one in the closing row.
    if (offset + it.file->data.size() > 0xFFFFFFFFull) return fail("archive larger than 4 GiB");
    if (version == 3) {
      Put32(&s, static_cast<u32>(it.key));
      Put32(&s, static_cast<u32>(it.key >> 32));
    } else {
      Put32(&s, static_cast<u32>(it.key));
    }
    Put32(&s, static_cast<u32>(offset));
    if (version != 1) Put32(&s, static_cast<u32>(it.file->data.size()));
    offset += it.file->data.size();
  }
  if (version == 1) {
    // Written after the sorted rows, so its key 0 stays last instead of sorting to the front.
    Put32(&s, 0);
    Put32(&s, static_cast<u32>(offset));
  }
  // The data must follow in table order, because the offsets were summed in that order.
  for (const Item& it : items) s += it.file->data;
  *out = std::move(s);
  return true;
}

bool CollectFolder(const std::string& folder, std::vector<PackFile>* out, std::string* error,
                   std::vector<std::string>* notes) {
  auto fail = [&](const std::string& e) {
    if (error) *error = e;
    return false;
  };
  const std::string root = AbsoluteHostPath(folder);
  HostFileInfo info;
  if (!StatHostPath(root, &info) || !info.is_dir) return fail(folder + ": not a folder");
  // The set is named after the folder: bracket texts in its own name count, as they would there.
  std::string set_name = Utf8ToCp932(root.substr(root.rfind('/') + 1));
  std::vector<FolderSetFile> files;
  WalkFolderSet(root, set_name, [&](const FolderSetFile& f) { files.push_back(f); });
  std::map<std::string, std::string> first_of_key;  // key text -> host path of the file kept
  for (const FolderSetFile& f : files) {
    std::optional<std::string> host = ResolveHostPath(f.file_name, *f.directory);
    if (!host) return fail(*f.directory + ": a file vanished while the folder was read");
    // emplace keeps the entry already there, so the walk order decides which file wins a key text.
    auto [it, fresh] = first_of_key.emplace(f.key_text, *host);
    if (!fresh) {
      if (!FolderSetTakesDuplicates(f.file_name))
        return fail(*host + " and " + it->second + " answer to the same name \"" + Cp932ToUtf8(f.key_text) + "\"");
      if (notes) notes->push_back(*host + ": left out, " + it->second + " answers to that name first");
      continue;
    }
    std::ifstream in(*host, std::ios::binary);
    if (!in) return fail(*host + ": cannot be read");
    PackFile p;
    p.name = f.file_name;
    p.key_text = f.key_text;
    p.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    out->push_back(std::move(p));
  }
  return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
  if (WriteFileAtomic(path, bytes)) return true;
  if (error) *error = path + ": cannot be written";
  return false;
}

}  // namespace quenor::arcpack
