// The assembler: one object per source, two passes over labels, plain or scrambled output.
#include "qasm/qasm.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "files/crc.h"
#include "platform/sjis.h"
#include "vm/object.h"
#include "vm/opcodes.h"
#include "vm/syscall_keys.h"
#include "vm/variables.h"

namespace quenor::qasm {
namespace {

// Assembles a source line by line into Ctx::code, noting the code offset of each label as it is
// met. A relative operand that names a label is written as zeros with a Fixup, and Assemble fills
// it in after the last line, so labels may be used before they are defined. Only then are the
// header, function table, code and tail joined into the object. Errors travel upward as false,
// with the first message kept in Ctx::error. Several options write values that disagree with the
// actual contents, so unusual objects can be built and disassembled ones reproduced.
struct Fixup {
  size_t at;         // offset of the rel32 field in the code
  size_t end;        // offset the rel32 is relative to
  std::string label;
  int line;
};

// For a quoted token the text has no outer quotes but still holds its escapes; StringBytes decodes
// them later where needed.
struct Token {
  std::string text;
  bool quoted = false;
};

// State of one Assemble call. Directives mostly set header values, instructions append to `code`,
// and the label names held here are resolved at the end.
struct Ctx {
  std::vector<u8> code;
  std::map<std::string, size_t> labels;
  std::vector<Fixup> fixups;
  std::string signature = kObjectSignaturePlain;
  std::string entry_label;
  // When set, this wins over entry_label.
  std::optional<i64> entry_raw;
  u32 lines = 0;
  struct Func { u32 key; std::string label; std::optional<i64> raw; int line; };
  std::vector<Func> funcs;
  // These change only the numbers written in the header, not the function entries or code bytes
  // that follow it.
  std::optional<i64> count_override, size_override;
  std::vector<u8> tail;
  bool scrambled = false;
  int line = 0;
  std::string error;
};

// Low byte first; bits above the sixteenth are dropped, so -1 is written as FF FF.
void W16(Ctx& c, u32 v) {
  c.code.push_back(static_cast<u8>(v));
  c.code.push_back(static_cast<u8>(v >> 8));
}
void W32(Ctx& c, u32 v) {
  for (int i = 0; i < 4; ++i) c.code.push_back(static_cast<u8>(v >> (8 * i)));
}
void PutU32(std::vector<u8>& b, u32 v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
}

// Returns false so that callers can fail in one statement. A later failure does not replace the
// first message.
bool Fail(Ctx& c, const std::string& why) {
  if (c.error.empty()) c.error = "line " + std::to_string(c.line) + ": " + why;
  return false;
}

// Takes a sign, then base 0 notation: "0x10" is 16 and "010" is 8. The whole token must be used
// up, so "12a" is refused, and callers use that to tell numbers from names.
bool ParseInt(const std::string& s, i64* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  const char* p = s.c_str();
  bool neg = false;
  if (*p == '-' || *p == '+') {
    neg = *p == '-';
    ++p;
  }
  unsigned long long v = std::strtoull(p, &end, 0);
  if (end == p || *end) return false;
  *out = neg ? -static_cast<i64>(v) : static_cast<i64>(v);
  return true;
}

// Text of a quoted token as CP932: UTF-8 runs converted, \xNN bytes passed through unchanged.
std::string StringBytes(const std::string& raw) {
  std::string out, run;
  // Ordinary characters gather in `run` so that the bytes of one UTF-8 character are converted
  // together and not one by one.
  auto flush = [&] {
    if (!run.empty()) out += Utf8ToCp932(run);
    run.clear();
  };
  for (size_t i = 0; i < raw.size(); ++i) {
    char ch = raw[i];
    if (ch != '\\' || i + 1 >= raw.size()) {
      run += ch;
      continue;
    }
    char n = raw[++i];
    switch (n) {
      case 'n': run += '\n'; break;
      case 't': run += '\t'; break;
      case 'r': run += '\r'; break;
      case '0': run += '\0'; break;
      case '\\': run += '\\'; break;
      case '"': run += '"'; break;
      case 'x':
        if (i + 2 < raw.size()) {
          // The pending text goes out first to keep the order; the byte itself then bypasses the
          // conversion.
          flush();
          out += static_cast<char>(std::strtoul(raw.substr(i + 1, 2).c_str(), nullptr, 16));
          // Exactly two digits belong to the escape: \x41B is the byte 0x41 followed by the letter
          // B.
          i += 2;
        }
        break;
      default: run += n; break;
    }
  }
  flush();
  return out;
}

std::vector<Token> Tokenize(const std::string& line) {
  std::vector<Token> t;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    // Reached only between tokens, so a semicolon inside quotes is text and not a comment.
    if (c == ';') break;
    if (c == ' ' || c == '\t' || c == ',' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '"') {
      std::string s;
      ++i;
      while (i < line.size() && line[i] != '"') {
        // An escape is copied as a pair, so \" does not end the token.
        if (line[i] == '\\' && i + 1 < line.size()) {
          s += line[i];
          s += line[i + 1];
          i += 2;
          continue;
        }
        s += line[i++];
      }
      ++i;
      t.push_back({s, true});
      continue;
    }
    std::string s;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ',' && line[i] != ';' && line[i] != '\r')
      s += line[i++];
    t.push_back({s, false});
  }
  return t;
}

// rel32 operand: a label, or "=N" for a raw value.
bool EmitRel(Ctx& c, const std::string& tok, size_t end_offset) {
  // A raw value is stored as it stands, without a fixup.
  if (!tok.empty() && tok[0] == '=') {
    i64 v;
    if (!ParseInt(tok.substr(1), &v)) return Fail(c, "bad raw offset " + tok);
    W32(c, static_cast<u32>(v));
    return true;
  }
  // Must be recorded before the zeros are written, while the code size is still the offset of the
  // field. The zeros keep later labels at their final offsets.
  c.fixups.push_back({c.code.size(), end_offset, tok, c.line});
  W32(c, 0);
  return true;
}

// A number from 0 to 255 is accepted besides the six names, which lets "args" and "locals" carry
// other type bytes. Loads, stores and operators refuse anything above 5 themselves.
int TypeIndex(const std::string& s) {
  static const char* names[] = {"i", "f", "s", "ia", "fa", "sa"};
  for (int i = 0; i < 6; ++i)
    if (s == names[i]) return i;
  i64 v;
  if (ParseInt(s, &v) && v >= 0 && v <= 255) return static_cast<int>(v);
  return -1;
}

// Variable operand and options -> flags, hash, hint. `type` goes to bits 8-10.
bool EmitVar(Ctx& c, const std::vector<Token>& t, size_t at, int type, bool element_allowed, bool* is_element) {
  if (at >= t.size()) return Fail(c, "missing variable");
  std::string v = t[at].text;
  int nidx = 0;
  // For "#v[2]" the bracket is at 2 and the size is 5, so one character from position 3 is the
  // count, and "#v" remains as the name.
  size_t br = v.find('[');
  if (br != std::string::npos && v.back() == ']') {
    i64 n;
    if (!ParseInt(v.substr(br + 1, v.size() - br - 2), &n)) return Fail(c, "bad index count");
    nidx = static_cast<int>(n);
    v = v.substr(0, br);
  }
  *is_element = br != std::string::npos;
  if (*is_element && !element_allowed) return Fail(c, "index count not allowed here");
  int scope = VariableScopeOfName(v);
  if (scope < 0) return Fail(c, "variable needs a sigil: " + v);
  u32 hash = 0;
  i64 hint = 0;
  // A local is found by slot and has hash 0: "_3" gives hint 3. Other scopes get the hash of the
  // name and hint 0 unless an option says otherwise.
  if (scope == kKindLocal) {
    i64 slot;
    if (!ParseInt(v.substr(1), &slot)) return Fail(c, "local needs a slot number: " + v);
    hint = slot;
  } else {
    hash = VariableKey(v);
  }
  int update = 0, mod = 0;
  std::optional<i64> raw_flags;
  // Options are applied from left to right after the defaults, so hash= and hint= replace what the
  // name gave, and a repeated option overrides the earlier one.
  for (size_t i = at + 1; i < t.size(); ++i) {
    const std::string& o = t[i].text;
    i64 n;
    if (o == "pre++") update = 1;
    else if (o == "pre--") update = 2;
    else if (o == "post++") update = 3;
    else if (o == "post--") update = 4;
    else if (o == "neg") mod = 1;
    else if (o == "lnot") mod = 2;
    else if (o == "not") mod = 3;
    else if (o.rfind("hint=", 0) == 0 && ParseInt(o.substr(5), &n)) hint = n;
    else if (o.rfind("hash=", 0) == 0 && ParseInt(o.substr(5), &n)) hash = static_cast<u32>(n);
    else if (o.rfind("flags=", 0) == 0 && ParseInt(o.substr(6), &n)) raw_flags = n;
    else if (o.rfind("upd=", 0) == 0 && ParseInt(o.substr(4), &n)) update = static_cast<int>(n) & 7;
    else return Fail(c, "unknown variable option " + o);
  }
  // Update 3, modifier 1, scope 1, type 2 and index count 1 give 3 + 8 + 32 + 512 + 2048 = 2603,
  // or 0x0A2B.
  u32 flags = (update & 7) | (mod & 3) << 3 | (scope & 7) << 5 | (type & 7) << 8 | (nidx & 31) << 11;
  // Replaces the whole word, including scope and type, and so lets a listing restore bits that the
  // mnemonic cannot express.
  if (raw_flags) flags = static_cast<u32>(*raw_flags);
  W16(c, flags);
  W32(c, hash);
  W16(c, static_cast<u32>(hint));
  return true;
}

// A number is taken as the key itself, as listings print it; anything else is hashed as a name.
u32 KeyOf(const std::string& name) {
  i64 v;
  if (ParseInt(name, &v)) return static_cast<u32>(v);
  return FunctionKey(name);
}

struct OpName {
  const char* name;
  u16 op;
};
// Each entry is the code for type 0; the type index is added to it.
const OpName kBinary[] = {{"mul", 0x100}, {"div", 0x108}, {"mod", 0x110}, {"add", 0x118}, {"sub", 0x120},
                          {"shr", 0x128}, {"shl", 0x130}, {"le", 0x138},  {"lt", 0x140},  {"ge", 0x148},
                          {"gt", 0x150},  {"eq", 0x158},  {"ne", 0x160},  {"xor", 0x168}, {"land", 0x170},
                          {"lor", 0x178}, {"and", 0x180}, {"or", 0x188}};
// Complete instructions of one word. Names such as "neg.i" are matched whole, and their suffix is
// not parsed as a type.
const OpName kSimple[] = {{"lnot", 0x190}, {"lnot.f", 0x191}, {"not", 0x198}, {"neg.i", 0x1A0}, {"neg.f", 0x1A1},
                          {"nop.a8", 0x1A8}, {"nop.a9", 0x1A9}, {"ret", 0x82B}, {"pop", 0x82F}, {"f2i", 0x83E},
                          {"i2f", 0x83F}, {"show", 0x841}, {"handlers.clear", 0x844}, {"target.take", 0x846}};
// Each of these is followed by one rel32 operand.
const OpName kRel[] = {{"jmp", 0x82C},       {"jt", 0x82D},        {"jf", 0x82E},       {"case.subject", 0x830},
                       {"case.eq", 0x831},   {"case.gt", 0x832},   {"case.lt", 0x833},  {"case.le", 0x838},
                       {"case.ge", 0x839},   {"on.decide", 0x83B}, {"on.extra", 0x83C}, {"on.cancel", 0x83D},
                       {"on.all", 0x843},    {"target", 0x845},    {"exit", 0x847}};
// The position in this table times 8 is part of the store opcode, so the order is fixed.
const char* kStoreOps[] = {"set", "mul", "div", "mod", "add", "sub", "shl", "shr", "and", "xor", "or"};

// Empty pieces are kept, and a text without the separator comes back as one piece.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t a = 0;
  for (;;) {
    size_t b = s.find(sep, a);
    out.push_back(s.substr(a, b == std::string::npos ? std::string::npos : b - a));
    if (b == std::string::npos) break;
    a = b + 1;
  }
  return out;
}

bool Directive(Ctx& c, const std::vector<Token>& t) {
  const std::string& d = t[0].text;
  // A missing argument becomes an empty text, which ParseInt refuses, so the numeric directives
  // need no separate check.
  auto arg = [&](size_t i) -> std::string { return i < t.size() ? t[i].text : std::string(); };
  i64 n;
  if (d == ".signature") {
    if (t.size() < 2) return Fail(c, "missing signature");
    // A quoted signature is used literally and does not turn on scrambling.
    if (t[1].quoted) c.signature = t[1].text;
    else if (t[1].text == "plain") c.signature = kObjectSignaturePlain;
    else if (t[1].text == "scrambled") {
      c.signature = kObjectSignatureScrambled;
      c.scrambled = true;
    } else return Fail(c, "signature is plain, scrambled or a quoted text");
    return true;
  }
  if (d == ".entry") {
    std::string a = arg(1);
    if (a == "-1" || a == "none") c.entry_raw = -1;
    else if (!a.empty() && a[0] == '=' && ParseInt(a.substr(1), &n)) c.entry_raw = n;
    else c.entry_label = a;
    return true;
  }
  if (d == ".lines") {
    if (!ParseInt(arg(1), &n)) return Fail(c, "bad line count");
    c.lines = static_cast<u32>(n);
    return true;
  }
  if (d == ".func") {
    if (t.size() < 3) return Fail(c, ".func NAME LABEL");
    Ctx::Func f{KeyOf(t[1].text), t[2].text, std::nullopt, c.line};
    // Without a leading "=" and a valid number, the text stays a label and is looked up at the
    // end.
    if (t[2].text[0] == '=' && ParseInt(t[2].text.substr(1), &n)) f.raw = n;
    c.funcs.push_back(f);
    return true;
  }
  if (d == ".fcount") {
    if (!ParseInt(arg(1), &n)) return Fail(c, "bad count");
    c.count_override = n;
    return true;
  }
  if (d == ".codesize") {
    if (!ParseInt(arg(1), &n)) return Fail(c, "bad size");
    c.size_override = n;
    return true;
  }
  if (d == ".tail") {
    // Quoted texts and single byte values may be mixed in one directive.
    for (size_t i = 1; i < t.size(); ++i) {
      if (t[i].quoted) {
        std::string b = StringBytes(t[i].text);
        c.tail.insert(c.tail.end(), b.begin(), b.end());
      } else if (ParseInt(t[i].text, &n)) c.tail.push_back(static_cast<u8>(n));
      else return Fail(c, "bad tail byte");
    }
    return true;
  }
  if (d == ".byte" || d == ".word" || d == ".dword") {
    for (size_t i = 1; i < t.size(); ++i) {
      if (!ParseInt(t[i].text, &n)) return Fail(c, "bad number " + t[i].text);
      if (d == ".byte") c.code.push_back(static_cast<u8>(n));
      else if (d == ".word") W16(c, static_cast<u32>(n));
      else W32(c, static_cast<u32>(n));
    }
    return true;
  }
  if (d == ".bytes") {
    for (size_t i = 1; i < t.size(); ++i) {
      std::string b = StringBytes(t[i].text);
      c.code.insert(c.code.end(), b.begin(), b.end());
    }
    return true;
  }
  return Fail(c, "unknown directive " + d);
}

bool Instruction(Ctx& c, const std::vector<Token>& t) {
  const std::string& m = t[0].text;
  auto arg = [&](size_t i) -> std::string { return i < t.size() ? t[i].text : std::string(); };
  i64 n;
  // Whole names are tried first, then the forms with prefixes, and binary operators last, because
  // those are split at the dot.
  for (const OpName& o : kSimple)
    if (m == o.name) {
      W16(c, o.op);
      return true;
    }
  for (const OpName& o : kRel)
    if (m == o.name) {
      if (t.size() < 2) return Fail(c, m + " needs a target");
      W16(c, o.op);
      // The size is taken after the opcode word is written, so adding 4 gives the end of the
      // field. A jmp at offset 0 has its field at 2 and its end at 6.
      return EmitRel(c, arg(1), c.code.size() + 4);
    }
  if (m == "op") {
    if (!ParseInt(arg(1), &n)) return Fail(c, "op needs a number");
    W16(c, static_cast<u32>(n));
    return true;
  }
  if (m == "push.i") {
    if (!ParseInt(arg(1), &n)) return Fail(c, "push.i needs an int");
    W16(c, 0x800);
    W32(c, static_cast<u32>(n));
    return true;
  }
  if (m == "push.f" || m == "push.fbits") {
    u32 bits;
    if (m == "push.fbits") {
      if (!ParseInt(arg(1), &n)) return Fail(c, "push.fbits needs bits");
      bits = static_cast<u32>(n);
    } else {
      char* end = nullptr;
      std::string a = arg(1);
      float f = std::strtof(a.c_str(), &end);
      if (a.empty() || *end) return Fail(c, "push.f needs a float");
      // Copies the bit pattern without converting the value: 1.0 becomes 0x3F800000.
      std::memcpy(&bits, &f, 4);
    }
    W16(c, 0x803);
    W32(c, bits);
    return true;
  }
  if (m == "push.s" || m == "push.s.raw" || m == "text" || m == "cmd") {
    if (t.size() < 2 || !t[1].quoted) return Fail(c, m + " needs a quoted text");
    std::string b = StringBytes(t[1].text);
    // The NUL is counted in the length: push.s "ab" writes length 3 and the bytes 61 62 00.
    if (m != "push.s.raw") b.push_back('\0');
    i64 len = static_cast<i64>(b.size());
    // len= changes the stored length only; the text bytes stay as they are.
    for (size_t i = 2; i < t.size(); ++i)
      if (t[i].text.rfind("len=", 0) == 0 && ParseInt(t[i].text.substr(4), &n)) len = n;
    W16(c, m == "text" ? 0x840 : m == "cmd" ? 0x842 : 0x801);
    W16(c, static_cast<u32>(len));
    c.code.insert(c.code.end(), b.begin(), b.end());
    return true;
  }
  if (m.rfind("load.", 0) == 0) {
    int type = TypeIndex(m.substr(5));
    if (type < 0 || type > 5) return Fail(c, "bad load type");
    size_t at = c.code.size();
    W16(c, 0x802);
    bool elem = false;
    if (!EmitVar(c, t, 1, type, true, &elem)) return false;
    if (elem) {
      if (type > 2) return Fail(c, "element loads take i, f or s");
      // The opcode was written before the index count was seen, so it is changed here from 0x802
      // to 0x837, low byte first.
      c.code[at] = 0x37;
      c.code[at + 1] = 0x08;
    }
    return true;
  }
  if (m.rfind("st.", 0) == 0) {
    std::vector<std::string> parts = Split(m, '.');
    if (parts.size() < 3) return Fail(c, "store form is st.OP.TYPE[.d]");
    int op = -1;
    for (int i = 0; i < 11; ++i)
      if (parts[1] == kStoreOps[i]) op = i;
    int type = TypeIndex(parts[2]);
    bool drop = parts.size() > 3 && parts[3] == "d";
    if (op < 0 || type < 0 || type > 5) return Fail(c, "bad store " + m);
    size_t at = c.code.size();
    // Holds the place of the opcode, which depends on whether EmitVar finds an index count.
    W16(c, 0);
    bool elem = false;
    if (!EmitVar(c, t, 1, type, true, &elem)) return false;
    if (!StoreCellDefined(op, type, elem)) return Fail(c, "no such store: " + m + (elem ? " on an element" : ""));
    // For st.add.s.d on an element: 0x270 + 4 * 8 + 2 + 0x60 = 0x2F2.
    u32 code = (elem ? 0x270u : 0x1B0u) + static_cast<u32>(op) * 8 + static_cast<u32>(type) + (drop ? 0x60u : 0u);
    c.code[at] = static_cast<u8>(code);
    c.code[at + 1] = static_cast<u8>(code >> 8);
    return true;
  }
  if (m == "call" || m == "call.d") {
    if (t.size() < 3 || !ParseInt(arg(2), &n)) return Fail(c, "call NAME ARGC [cache=N]");
    u32 cache = 0;
    i64 v;
    // cache= is looked for only right after the argument count; otherwise the field is 0.
    if (t.size() > 3 && t[3].text.rfind("cache=", 0) == 0 && ParseInt(t[3].text.substr(6), &v)) cache = static_cast<u32>(v);
    W16(c, m == "call" ? 0x80F : 0x810);
    W32(c, KeyOf(arg(1)));
    W32(c, cache);
    W16(c, static_cast<u32>(n));
    return true;
  }
  if (m == "sys" || m == "sys.d") {
    if (t.size() < 3 || !ParseInt(arg(2), &n)) return Fail(c, "sys NAME ARGC");
    u32 key;
    i64 v;
    // A number is tried before the name table, so a key without a name can still be written.
    if (ParseInt(arg(1), &v)) key = static_cast<u32>(v);
    else if (!SyscallKeyOfName(arg(1), &key)) return Fail(c, "unknown system call " + arg(1));
    W16(c, m == "sys" ? 0x834 : 0x835);
    W32(c, key);
    W16(c, static_cast<u32>(n));
    return true;
  }
  if (m == "args" || m == "locals") {
    W16(c, m == "args" ? 0x836 : 0x829);
    std::vector<u8> types;
    std::optional<i64> count;
    for (size_t i = 1; i < t.size(); ++i) {
      if (t[i].text.rfind("n=", 0) == 0 && ParseInt(t[i].text.substr(2), &n)) {
        count = n;
        continue;
      }
      int ty = TypeIndex(t[i].text);
      if (ty < 0) return Fail(c, "bad type " + t[i].text);
      types.push_back(static_cast<u8>(ty));
    }
    // n= replaces the stored count, while the type bytes written are still those listed.
    W16(c, static_cast<u32>(count ? *count : static_cast<i64>(types.size())));
    c.code.insert(c.code.end(), types.begin(), types.end());
    return true;
  }
  if (m == "switch") {
    W16(c, 0x850);
    W16(c, static_cast<u32>(t.size() - 1));
    for (size_t i = 1; i < t.size(); ++i)
      if (!EmitRel(c, t[i].text, c.code.size() + 4)) return false;
    return true;
  }
  if (m == "line") {
    if (!ParseInt(arg(1), &n)) return Fail(c, "line needs a number");
    W16(c, 0x83A);
    W16(c, static_cast<u32>(n));
    return true;
  }
  // Binary operators: NAME or NAME.TYPE.
  std::vector<std::string> parts = Split(m, '.');
  for (const OpName& o : kBinary)
    if (parts[0] == o.name) {
      // Without a suffix the type is 0, so "add" equals "add.i"; "add.s" is 0x118 + 2 = 0x11A.
      int type = parts.size() > 1 ? TypeIndex(parts[1]) : 0;
      if (type < 0 || type > 5) return Fail(c, "bad operator type " + m);
      if (!OperatorCellDefined(static_cast<u16>(o.op + type))) return Fail(c, "no such operator: " + m);
      W16(c, o.op + static_cast<u32>(type));
      return true;
    }
  return Fail(c, "unknown instruction " + m);
}
}  // namespace

u32 FunctionKey(std::string_view name) {
  // The sigil is put in front here, so callers pass the bare name.
  std::string full = "$" + std::string(name);
  return ComputeCrc32(FullVariableName(full));
}

AsmResult Assemble(std::string_view source, const u8* key) {
  Ctx c;
  AsmResult r;
  size_t pos = 0;
  // `<=` together with the step to size + 1 handles a last line without a newline and still ends
  // the loop.
  while (pos <= source.size()) {
    size_t nl = source.find('\n', pos);
    std::string line(source.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
    pos = nl == std::string_view::npos ? source.size() + 1 : nl + 1;
    ++c.line;
    std::vector<Token> t = Tokenize(line);
    // Several labels may stand before one instruction. They are removed from the tokens, so that
    // the first one left is the directive or mnemonic.
    while (!t.empty() && !t[0].quoted && t[0].text.size() > 1 && t[0].text.back() == ':') {
      std::string label = t[0].text.substr(0, t[0].text.size() - 1);
      if (c.labels.count(label)) {
        r.error = "line " + std::to_string(c.line) + ": label defined twice: " + label;
        return r;
      }
      // Stored before the rest of the line is assembled, so the label points at the first byte
      // that line emits.
      c.labels[label] = c.code.size();
      t.erase(t.begin());
    }
    if (t.empty()) continue;
    bool ok = t[0].text[0] == '.' ? Directive(c, t) : Instruction(c, t);
    if (!ok) {
      r.error = c.error;
      return r;
    }
  }
  for (const Fixup& f : c.fixups) {
    auto it = c.labels.find(f.label);
    if (it == c.labels.end()) {
      r.error = "line " + std::to_string(f.line) + ": unknown label " + f.label;
      return r;
    }
    // A label at 16 with a field ending at 6 gives 10; a label at 0 gives -6, stored as
    // 0xFFFFFFFA.
    i64 rel = static_cast<i64>(it->second) - static_cast<i64>(f.end);
    u32 v = static_cast<u32>(rel);
    for (int i = 0; i < 4; ++i) c.code[f.at + i] = static_cast<u8>(v >> (8 * i));
  }
  // The value written when the source names no entry.
  i64 entry = -1;
  if (c.entry_raw) entry = *c.entry_raw;
  else if (!c.entry_label.empty()) {
    auto it = c.labels.find(c.entry_label);
    if (it == c.labels.end()) {
      r.error = "unknown entry label " + c.entry_label;
      return r;
    }
    entry = static_cast<i64>(it->second);
  }
  std::vector<u8>& b = r.bytes;
  std::string sig = c.signature;
  // Padded with NULs or cut, since the fields after it start at byte 16.
  sig.resize(16, '\0');
  b.insert(b.end(), sig.begin(), sig.end());
  PutU32(b, static_cast<u32>(entry));
  PutU32(b, c.lines);
  PutU32(b, static_cast<u32>(c.count_override ? *c.count_override : static_cast<i64>(c.funcs.size())));
  for (const Ctx::Func& f : c.funcs) {
    i64 off;
    // Function offsets are measured from the start of the code, not relative to the table.
    if (f.raw) off = *f.raw;
    else {
      auto it = c.labels.find(f.label);
      if (it == c.labels.end()) {
        r.error = "line " + std::to_string(f.line) + ": unknown function label " + f.label;
        return r;
      }
      off = static_cast<i64>(it->second);
    }
    PutU32(b, f.key);
    PutU32(b, static_cast<u32>(off));
  }
  PutU32(b, static_cast<u32>(c.size_override ? *c.size_override : static_cast<i64>(c.code.size())));
  std::vector<u8> code = c.code;
  // Done after the fixups, so the patched offsets are scrambled as well. The header above and the
  // tail below stay plain.
  if (c.scrambled) {
    const u8* k = key ? key : GetScrambleKey();
    for (size_t i = 0; i < code.size(); ++i) code[i] ^= k[i & 1023];
  }
  b.insert(b.end(), code.begin(), code.end());
  b.insert(b.end(), c.tail.begin(), c.tail.end());
  // Set last. A missing function label returns with part of the header already in `bytes`, so
  // callers must test `ok` before using them.
  r.ok = true;
  return r;
}

}  // namespace quenor::qasm
