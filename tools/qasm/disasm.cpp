// The disassembler: code bytes back to the assembler's syntax, so that a listing assembles to
// the same bytes again (variables shown with their raw fields, texts as text where they can be).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sjis.h"
#include "qasm/qasm.h"
#include "vm/object.h"
#include "vm/opcodes.h"
#include "vm/syscall_keys.h"

namespace quenor::qasm {
namespace {
// Turns code bytes into assembler lines by walking the same bytes twice. The first walk marks the
// offsets where an instruction begins; the second prints the lines and can then write a jump
// target as an offset that some line carries. That offset, printed with a colon at the head of the
// line, is what Assemble reads as a label. DisassembleObject puts the header in front as
// directives and the bytes past the code behind. Where a name or text would not give the same
// bytes back, the raw number is printed instead. Multi-byte values are read low byte first.
u16 R16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }
// The top byte is widened to u32 before its shift, because shifting an int by 24 could run into
// the sign bit.
u32 R32(const u8* p) { return static_cast<u32>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<u32>(p[3]) << 24; }

std::string Hex(u32 v) {
  char b[16];
  std::snprintf(b, sizeof(b), "0x%08X", v);
  return b;
}

// Indexed by (op - 0x100) >> 3, with the low three bits giving the type: 0x11A is row 3, type 2,
// so "add.s". The order must stay that of kBinary in the assembler.
const char* kBin[] = {"mul", "div", "mod", "add", "sub", "shr", "shl", "le", "lt",
                      "ge", "gt", "eq", "ne", "xor", "land", "lor", "and", "or"};
// Eight entries, so that a three-bit type can index the table without a check. "6" and "7" are
// plain numbers, which TypeIndex also accepts.
const char* kTypes[] = {"i", "f", "s", "ia", "fa", "sa", "6", "7"};
std::string Unary(u16 op) {
  switch (op) {
    case 0x190: return "lnot";
    case 0x191: return "lnot.f";
    case 0x198: return "not";
    case 0x1A0: return "neg.i";
    case 0x1A1: return "neg.f";
    case 0x1A8: return "nop.a8";
    default: return "nop.a9";
  }
}

// Row order of the store opcodes, eight codes to a row. Here shl comes before shr, the reverse of
// kBin, so the two tables cannot be merged.
const char* kStores[] = {"set", "mul", "div", "mod", "add", "sub", "shl", "shr", "and", "xor", "or"};

std::string Hex4(u16 v) {
  char b[8];
  std::snprintf(b, sizeof(b), "0x%04X", v);
  return b;
}

// A variable operand as the assembler reads it: a name of the scope's sigil (locals by their
// slot), then the raw fields, which the assembler takes as they stand.
std::string Var(const u8* p, bool element) {
  // The operand is eight bytes: flags in two, hash in four, hint in two.
  u16 flags = R16(p);
  u32 hash = R32(p + 2);
  i16 hint = static_cast<i16>(R16(p + 6));
  const int scope = (flags >> 5) & 7;
  static const char kSigils[] = "#@%";
  // The name "v" is a placeholder: the assembler hashes it, then the hash= option printed below
  // replaces the result. Other scopes show the hint as their slot number.
  std::string s = scope < 3 ? std::string(1, kSigils[scope]) + "v" : "_" + std::to_string(hint);
  if (element) s += "[" + std::to_string((flags >> 11) & 31) + "]";
  s += " flags=" + std::to_string(flags) + " hash=" + Hex(hash) + " hint=" + std::to_string(hint);
  // The rest is behind a semicolon, so the assembler skips it. It shows the five index bits as a
  // signed number: flags 0xF800 print [31] above and idx -1 here.
  s += " ; scope " + std::to_string((flags >> 5) & 7) + " type " + std::to_string((flags >> 8) & 7);
  if (element) s += " idx " + std::to_string(static_cast<i16>(flags) >> 11);
  return s;
}

std::string ByteEscape(u8 c) {
  char b[8];
  std::snprintf(b, sizeof(b), "\\x%02X", c);
  return b;
}

// A text between quotes: printable ASCII as it is, each CP932 character that converts to UTF-8
// and back to the same bytes as its UTF-8, every other byte as \xNN.
std::string Text(const u8* p, size_t n) {
  std::string s;
  for (size_t i = 0; i < n;) {
    const u8 c = p[i];
    if (c >= 0x20 && c < 0x7F) {
      // A bare quote would end the token in Tokenize and a bare backslash would start an escape in
      // StringBytes.
      if (c == '"' || c == '\\') s += '\\';
      s += static_cast<char>(c);
      ++i;
      continue;
    }
    // Both bytes of a pair are taken together, so a second byte that happens to equal a quote or
    // backslash is not escaped as one. If the pair does not convert back exactly, only the first
    // byte is escaped below and the second is examined afresh on the next turn.
    if (IsSjisLeadByte(c) && i + 1 < n) {
      const std::string one(reinterpret_cast<const char*>(p + i), 2);
      const std::optional<std::string> utf8 = Cp932ToUtf8Exact(one);
      if (utf8 && Utf8ToCp932Exact(*utf8) == one) {
        s += *utf8;
        i += 2;
        continue;
      }
    } else if (c >= 0xA1 && c <= 0xDF) {  // half-width kana
      const std::string one(1, static_cast<char>(c));
      const std::optional<std::string> utf8 = Cp932ToUtf8Exact(one);
      if (utf8 && Utf8ToCp932Exact(*utf8) == one) {
        s += *utf8;
        ++i;
        continue;
      }
    }
    s += ByteEscape(c);
    ++i;
  }
  return s;
}

std::string ByteList(const u8* p, size_t n) {
  std::string s = ".byte";
  for (size_t i = 0; i < n; ++i) s += " " + std::to_string(p[i]);
  return s;
}

// The code listed once: `starts` (when given) are the offsets where instructions begin, which
// the jump targets name as labels; `found` collects them.
std::string Listing(const u8* code, size_t size, const std::vector<bool>* starts, std::vector<bool>* found) {
  // Only the second call has `starts`; the walk itself does not depend on it, so both calls stop
  // at the same offsets.
  std::string out;
  size_t i = 0;
  auto need = [&](size_t n) { return i + n <= size; };
  while (i < size) {
    char head[32];
    // Tokenize splits at the blank, which leaves "000010:" as a token of its own, and Assemble
    // takes a first token ending in a colon as a label.
    std::snprintf(head, sizeof(head), "%06zX: ", i);
    std::string line = head;
    if (!need(2)) {
      line += ".byte " + std::to_string(code[i]);
      out += line + "\n";
      break;
    }
    if (found) (*found)[i] = true;
    u16 op = R16(code + i);
    size_t start = i;
    i += 2;
    // A jump target: the label of the instruction there, else the raw displacement.
    auto rel = [&](size_t at_end) {
      // The displacement counts from the end of its own field: a field ending at 6 that holds -6
      // points to offset 0.
      const i32 d = static_cast<i32>(R32(code + at_end - 4));
      const i64 to = static_cast<i64>(at_end) + d;
      // A target equal to `size` stays raw too, since no line is printed there to carry the label.
      // So does a target inside an instruction.
      if (starts && to >= 0 && to < static_cast<i64>(size) && (*starts)[static_cast<size_t>(to)]) {
        char b[16];
        std::snprintf(b, sizeof(b), "%06llX", static_cast<long long>(to));
        return std::string(b);
      }
      return "=" + std::to_string(d);
    };
    bool bad = false;
    if (!IsDefinedOpcode(op)) {
      // Not an instruction: shown as data, and the listing goes on with the next word as
      // execution would.
      line += ".word " + Hex4(op);
    } else if (op >= 0x100 && op <= 0x18D) {
      line += std::string(kBin[(op - 0x100) >> 3]) + "." + kTypes[op & 7];
    } else if (op >= 0x190 && op <= 0x1A9) {
      line += Unary(op);
    } else if ((op >= 0x1B0 && op <= 0x267) || (op >= 0x270 && op <= 0x327)) {
      bool elem = op >= 0x270;
      // Each family has a second block 0x60 higher for the ".d" form. For example, 0x211 gives
      // 0x61, less 0x60 leaves 1, which is row 0, type 1: "st.set.f.d".
      u16 rel_op = static_cast<u16>(op - (elem ? 0x270 : 0x1B0));
      bool drop = rel_op >= 0x60;
      if (drop) rel_op -= 0x60;
      if (!need(8)) bad = true;
      else {
        line += std::string("st.") + kStores[rel_op >> 3] + "." + kTypes[rel_op & 7] + (drop ? ".d " : " ") + Var(code + i, elem);
        i += 8;
      }
    } else {
      switch (op) {
        case 0x800: if (need(4)) { line += "push.i " + std::to_string(static_cast<i32>(R32(code + i))); i += 4; } else bad = true; break;
        // Shown as bits and not as a decimal number, so no rounding can change the value on the
        // way back.
        case 0x803: if (need(4)) { line += "push.fbits " + Hex(R32(code + i)); i += 4; } else bad = true; break;
        case 0x801: case 0x840: case 0x842: {
          if (!need(2)) { bad = true; break; }
          // The length of 0x801 is signed and that of the other two is not: bytes FF FF are -1
          // here, which counts as truncated, but 65535 for 0x840 and 0x842.
          i32 len = op == 0x801 ? static_cast<i16>(R16(code + i)) : R16(code + i);
          i += 2;
          if (len < 0 || !need(static_cast<size_t>(len))) { bad = true; break; }
          const size_t n = static_cast<size_t>(len);
          const bool ends = n > 0 && code[i + n - 1] == 0;  // the usual closing NUL, which the assembler adds
          if (op == 0x801) {
            line += std::string(ends ? "push.s" : "push.s.raw") + " \"" + Text(code + i, ends ? n - 1 : n) + "\"";
          } else if (ends) {
            line += std::string(op == 0x840 ? "text" : "cmd") + " \"" + Text(code + i, n - 1) + "\"";
          } else {
            // "text" and "cmd" always append a NUL, so a text without one is spelled out as data:
            // opcode word, length word, then the bytes if there are some.
            line += ".word " + Hex4(op) + "\n.word " + std::to_string(len) + (n ? "\n.bytes \"" + Text(code + i, n) + "\"" : "");
          }
          i += n;
          break;
        }
        case 0x802: case 0x837:
          if (need(8)) {
            // The mnemonic's type only picks the form; the raw flags give the bytes.
            const int type = (R16(code + i) >> 8) & 7;
            const bool elem = op == 0x837;
            // Types the assembler would refuse for this form fall back to "i"; the flags= option
            // written by Var still restores the real type bits.
            line += std::string("load.") + kTypes[elem ? (type <= 2 ? type : 0) : (type <= 5 ? type : 0)] + " " + Var(code + i, elem);
            i += 8;
          } else bad = true;
          break;
        case 0x80F: case 0x810:
          if (need(10)) {
            // The bytes hold key, cache and argument count in that order, while the source syntax
            // puts the count before the cache.
            line += std::string(op == 0x80F ? "call " : "call.d ") + Hex(R32(code + i)) + " " + std::to_string(static_cast<i16>(R16(code + i + 8))) + " cache=" + std::to_string(R32(code + i + 4));
            i += 10;
          } else bad = true;
          break;
        case 0x834: case 0x835:
          if (need(6)) {
            u32 key = R32(code + i);
            const char* name = SyscallNameOfKey(key);
            u32 named = 0;
            // The name is kept only if looking it up gives this very key again; otherwise the key
            // is printed in hex.
            if (name && (!SyscallKeyOfName(name, &named) || named != key)) name = nullptr;  // a name shared by keys
            line += std::string(op == 0x834 ? "sys " : "sys.d ") + (name ? name : Hex(key)) + " " + std::to_string(static_cast<i16>(R16(code + i + 4)));
            i += 6;
          } else bad = true;
          break;
        case 0x829: case 0x836: {
          if (!need(2)) { bad = true; break; }
          i16 n = static_cast<i16>(R16(code + i));
          i += 2;
          if (n < 0 || !need(static_cast<size_t>(n))) { bad = true; break; }
          line += op == 0x829 ? "locals" : "args";
          // Type bytes above 5 print as numbers. The temporary string behind c_str() lives until
          // the end of the statement, long enough to be appended.
          for (i16 k = 0; k < n; ++k) line += std::string(" ") + (code[i + k] <= 5 ? kTypes[code[i + k]] : std::to_string(code[i + k]).c_str());
          i += static_cast<size_t>(n);
          break;
        }
        case 0x83A: if (need(2)) { line += "line " + std::to_string(R16(code + i)); i += 2; } else bad = true; break;
        case 0x850: {
          if (!need(2)) { bad = true; break; }
          i16 n = static_cast<i16>(R16(code + i));
          i += 2;
          // The whole table is checked before the loop, so rel can read each entry without a check
          // of its own.
          if (n < 0 || !need(static_cast<size_t>(n) * 4)) { bad = true; break; }
          line += "switch";
          // `i` moves first because rel wants the end of the field, and each entry is relative to
          // its own end, not to the end of the table.
          for (i16 k = 0; k < n; ++k) { i += 4; line += " " + rel(i); }
          break;
        }
        case 0x82B: line += "ret"; break;
        case 0x82F: line += "pop"; break;
        case 0x83E: line += "f2i"; break;
        case 0x83F: line += "i2f"; break;
        case 0x841: line += "show"; break;
        case 0x844: line += "handlers.clear"; break;
        case 0x846: line += "target.take"; break;
        default: {
          const char* name = nullptr;
          switch (op) {
            case 0x82C: name = "jmp"; break; case 0x82D: name = "jt"; break; case 0x82E: name = "jf"; break;
            case 0x830: name = "case.subject"; break; case 0x831: name = "case.eq"; break;
            case 0x832: name = "case.gt"; break; case 0x833: name = "case.lt"; break;
            case 0x838: name = "case.le"; break; case 0x839: name = "case.ge"; break;
            case 0x83B: name = "on.decide"; break; case 0x83C: name = "on.extra"; break;
            case 0x83D: name = "on.cancel"; break; case 0x843: name = "on.all"; break;
            case 0x845: name = "target"; break; case 0x847: name = "exit"; break;
          }
          if (name) {
            if (need(4)) { i += 4; line += std::string(name) + " " + rel(i); } else bad = true;
          } else {
            // Only the opcode word is consumed; the walk goes on at the next word, which may
            // really be an operand.
            line += "op " + Hex4(op) + " ; operands unknown";
          }
        }
      }
    }
    if (bad) {
      // Operands cut short by the end of the code: the bytes left, as they are.
      line = head + ByteList(code + start, size - start) + " ; truncated " + Hex4(op);
      i = size;
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace

std::string DisassembleCode(const u8* code, size_t size) {
  std::vector<bool> starts(size + 1, false);
  // Run for the marks alone; its text is dropped.
  Listing(code, size, nullptr, &starts);
  return Listing(code, size, &starts, nullptr);
}

std::string DisassembleObject(const u8* data, size_t size, const u8* key) {
  quenor::TParsedObject p;
  std::string error;
  // A copy, because the signature may be overwritten below and the caller's bytes are const.
  std::vector<u8> copy(data, data + size);
  if (size >= 16 && std::memcmp(data, kObjectSignatureScrambled, 16) == 0 && key) {
    // Parse unscrambles with the engine key; use the given one instead.
    std::memcpy(copy.data(), kObjectSignaturePlain, 16);
  }
  if (!ParseScriptObject(copy.data(), copy.size(), &p, &error)) return "; not an object: " + error + "\n";
  // With the plain signature in the copy, the parsed code is still scrambled. The key repeats
  // every 1024 bytes, counted from the start of the code, as in Assemble.
  if (key && size >= 16 && std::memcmp(data, kObjectSignatureScrambled, 16) == 0)
    for (size_t i = 0; i < p.code.size(); ++i) p.code[i] ^= key[i & 1023];
  // The original bytes are looked at as well, because the parsed flag describes the copy, whose
  // signature may have been replaced.
  std::string out = std::string(".signature ") + (p.scrambled || (size >= 16 && data[9] == 'X') ? "scrambled" : "plain") + "\n";
  // Offsets are written with "=", so values that match no label survive as they are.
  out += ".entry =" + std::to_string(p.entry_offset) + "\n.lines " + std::to_string(p.line_count) + "\n";
  for (const TFunctionEntry& f : p.functions) out += ".func " + Hex(f.key) + " =" + std::to_string(f.offset) + "\n";
  out += DisassembleCode(p.code.data(), p.code.size());
  // Bytes after the code, which the loader does not read.
  const size_t used = 16 + 12 + 8 * p.functions.size() + 4 + p.code.size();
  if (size > used) {
    out += ".tail";
    for (size_t i = used; i < size; ++i) out += " " + std::to_string(data[i]);
    out += "\n";
  }
  return out;
}

}  // namespace quenor::qasm
