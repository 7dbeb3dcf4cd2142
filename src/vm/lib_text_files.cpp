// Text files for scripts: data tables read through the archive sets (comma-separated fields,
// comments, lines) and text files the player names, written whole when they are closed.
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "files/archive.h"
#include "files/boxes.h"
#include "platform/atomic_file.h"
#include "platform/crt.h"
#include "platform/sjis.h"
#include "vm/handles.h"
#include "vm/lib_args.h"
#include "vm/lib_calls.h"
#include "vm/lib_save_dialog.h"
#include "vm/script_errors.h"
#include "vm/sys_settings.h"

namespace quenor {
namespace {

using namespace lib;

// One open file; scripts hold its handle.
struct TTextFile {
  // Reading: the entry's bytes as the text mode gives them (CRLF read as one line end, the
  // file ending at its first 0x1A), and the read position.
  std::string data;
  size_t pos = 0;
  // Writing: the host file replaced at close (none: the player cancelled, writes do nothing),
  // and the text written so far.
  bool writing = false;
  std::optional<std::string> host_path;
  std::string out;
  i32 flag = 0;
  // The rest of the current line after a field was split off at a comma.
  std::string pending;
};

constexpr size_t kLineMax = 2047;  // one read takes at most this many bytes of a line

TTextFile* FileOf(i32 argc) { return LookupHandleAs<TTextFile>(static_cast<u32>(ArgInt(argc, 1, 0)), HandleKind::kTextFile); }

std::string TextModeBytes(std::string raw) {
  const size_t eof = raw.find('\x1A');
  if (eof != std::string::npos) raw.resize(eof);
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    out += raw[i];
  }
  return out;
}

bool IsTrailByte(u8 c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// The next line as one read takes it: up to its line end, at most kLineMax bytes (a longer
// line comes in pieces, never split inside a character); the text stops at a NUL.
bool ReadLine(TTextFile& f, std::string* line) {
  const std::string& d = f.data;
  if (f.pos >= d.size()) return false;
  size_t i = f.pos;
  while (i < d.size()) {
    const u8 c = static_cast<u8>(d[i]);
    if (c == '\n') {
      ++i;
      break;
    }
    const size_t w = IsSjisLeadByte(c) && i + 1 < d.size() && IsTrailByte(static_cast<u8>(d[i + 1])) ? 2 : 1;
    if (i - f.pos + w > kLineMax) break;
    i += w;
  }
  line->assign(d, f.pos, i - f.pos);
  f.pos = i;
  line->resize(std::strlen(line->c_str()));
  return true;
}

bool IsBlankByte(char c) { return static_cast<u8>(c) <= 0x20; }

void Trim(std::string* s) {
  size_t b = 0, e = s->size();
  while (b < e && IsBlankByte((*s)[b])) ++b;
  while (e > b && IsBlankByte((*s)[e - 1])) --e;
  *s = s->substr(b, e - b);
}

// Cuts at the first ";" and then at the first "//" (neither is ever a trail byte); true when a
// cut was made.
bool CutComment(std::string* s) {
  bool cut = false;
  const size_t semi = s->find(';');
  if (semi != std::string::npos) {
    s->resize(semi);
    cut = true;
  }
  const size_t slashes = s->find("//");
  if (slashes != std::string::npos) {
    s->resize(slashes);
    cut = true;
  }
  return cut;
}

// 1 when a comment cut left the line empty; otherwise the line is trimmed and 0 returned.
int StripCommentAndTrim(std::string* line) {
  if (CutComment(line) && line->empty()) return 1;
  Trim(line);
  return 0;
}

// The next field of the comma-separated data, comments cut and blanks trimmed; "" at the end.
std::string ReadField(TTextFile& f) {
  for (;;) {
    if (!f.pending.empty()) {
      std::string field;
      const size_t comma = SjisFind(f.pending, ',');
      if (comma == std::string::npos) {
        field.swap(f.pending);
      } else {
        field = f.pending.substr(0, comma);
        f.pending.erase(0, comma + 1);
        // A line ending in a comma has one more, empty field.
        if (f.pending.empty()) f.pending = " ";
      }
      CutComment(&field);
      Trim(&field);
      return field;
    }
    std::string line;
    if (!ReadLine(f, &line)) return std::string();
    CutComment(&line);
    Trim(&line);
    f.pending = line;
  }
}

// The pending rest (taken and emptied) or the next line; false at the end of the file.
bool TakeLine(TTextFile& f, std::string* line) {
  if (!f.pending.empty()) {
    line->swap(f.pending);
    f.pending.clear();
    return true;
  }
  return ReadLine(f, line);
}

// Ids of the open files (for closing them all).
std::set<u32> g_open;

i32 NewHandle(TTextFile* f) {
  const u32 id = AllocHandle(HandleKind::kTextFile, f);
  if (!id) delete f;
  else g_open.insert(id);
  return static_cast<i32>(id);
}

i32 SysTextFileCreate(i32 argc, bool) {
  auto* f = new TTextFile;
  f->writing = true;
  f->host_path = AskTextSavePath(CutText(ArgText(argc, 1)));
  return PushInt(NewHandle(f));
}

i32 SysTextFileWriteLine(i32 argc, bool) {
  if (TTextFile* f = FileOf(argc); f && f->writing && f->host_path) {
    f->out += ArgText(argc, 2);
    f->out += "\r\n";  // the text mode's line end
  }
  return PushInt(ArgInt(argc, 1, 0));
}

i32 SysTextFileOpen(i32 argc, bool) {
  const std::string name = CutText(ArgText(argc, 1));
  // Ffopen asks again until the file is there; the stream is read no further than the entry.
  FILE* fp = Ffopen(name.c_str(), "rb");
  const u32 size = GetFileSizeByName(name.c_str());
  std::string raw(size, '\0');
  raw.resize(std::fread(raw.data(), 1, raw.size(), fp));
  std::fclose(fp);
  auto* f = new TTextFile;
  f->data = TextModeBytes(std::move(raw));
  return PushInt(NewHandle(f));
}

void CloseTextFile(u32 id) {
  auto* f = LookupHandleAs<TTextFile>(id, HandleKind::kTextFile);
  if (!f) return;
  FreeHandle(id);
  g_open.erase(id);
  if (f->writing && f->host_path && !WriteFileAtomic(*f->host_path, f->out)) {
    ShowErrorBox(SJ("ファイル[%s]を書き込めませんでした。"), {Utf8ToCp932(*f->host_path)});
  }
  delete f;
}

i32 SysTextFileClose(i32 argc, bool) {
  CloseTextFile(static_cast<u32>(ArgInt(argc, 1, 0)));
  return PushInt(0);
}

i32 SysTextFileReadInt(i32 argc, bool) {
  TTextFile* f = FileOf(argc);
  return PushInt(f ? ParseIntLikeAtoi(ReadField(*f).c_str()) : 0);
}

i32 SysTextFileReadString(i32 argc, bool) {
  TTextFile* f = FileOf(argc);
  if (!f) return PushText("");
  std::string field = ReadField(*f);
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = field.substr(1, field.size() - 2);
  return PushText(field);
}

i32 SysTextFileNextLine(i32 argc, bool) {
  TTextFile* f = FileOf(argc);
  std::string line;
  while (f && TakeLine(*f, &line)) {
    CutComment(&line);
    Trim(&line);
    if (!line.empty()) return PushText(line);
  }
  return PushText("");
}

i32 SysTextFileReadLine(i32 argc, bool) {
  TTextFile* f = FileOf(argc);
  std::string line;
  while (f && TakeLine(*f, &line)) {
    if (StripCommentAndTrim(&line) == 0) return PushText(line);
  }
  return PushText("");
}

}  // namespace

std::optional<std::string> AskTextSavePath(const std::string& default_name) {
  TSaveRequest r;
  r.caption = SJ("テキストの保存");
  r.default_name = default_name;
  r.folder = VmSaveRootDir();
  r.extension = "txt";
  r.refuse_long = false;
  return AskSavePath(r);
}

void CloseAllTextFiles() {
  const std::set<u32> ids = g_open;
  for (u32 id : ids) CloseTextFile(id);
}

void RegisterTextFileSyscalls() {
  const TLibEntry entries[] = {
      {"text_file_create", SysTextFileCreate},
      {"text_file_write_line", SysTextFileWriteLine},
      {"text_file_open", SysTextFileOpen},
      {"text_file_close", SysTextFileClose},
      {"text_file_read_int", SysTextFileReadInt},
      {"text_file_read_string", SysTextFileReadString},
      {"text_file_next_line", SysTextFileNextLine},
      {"text_file_read_line", SysTextFileReadLine},
  };
  RegisterLibEntries(entries, sizeof entries / sizeof entries[0]);
}

}  // namespace quenor
