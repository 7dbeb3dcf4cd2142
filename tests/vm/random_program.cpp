// The random program generator: statements that keep the stack balanced, bounded loops, calls
// down a fixed order of functions, threads, waits and events, and malformed pieces.
#include "random_program.h"

#include <string>
#include <vector>

#include "qasm/qasm.h"

namespace quenor::probe {

// Writes random assembler source for test scripts. The choice classes turn fuzzer bytes or a seed
// into numbers; Generator spends them on functions, statements, operands and now and then a
// malformed piece, and appends each as text to one string. Statement recurses for nested bodies,
// with depth limiting what may nest, and the index of the function being written decides which
// calls it may contain. Adding or removing one draw shifts the meaning of the later ones, so the
// same input then gives another program.
u32 TByteChoices::Below(u32 bound) {
  // Bytes are drawn only as the bound needs them: none for a bound of 1, one up to 256, two up to
  // 65536, otherwise four. With bound 100 the byte 250 gives 250 % 100 = 50.
  if (bound <= 1) return 0;
  u32 v = Byte();
  if (bound > 256) v = v << 8 | Byte();
  if (bound > 65536) v = v << 16 | Byte() << 8 | Byte();
  return v % bound;
}

// The top byte is widened to u32 before its shift, since 0x80 << 24 does not fit a signed int; the
// lower three bytes do fit.
u32 TByteChoices::Word() { return static_cast<u32>(Byte()) | Byte() << 8 | Byte() << 16 | static_cast<u32>(Byte()) << 24; }

// The state moves on by a fixed step and a mixed copy of it is returned, so equal seeds replay
// equal sequences and seed 0 needs no special care.
u64 TSeededChoices::Next() {
  u64 z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

namespace {

const char* const kTypes[] = {"i", "f", "s"};
// Statement picks the operand type by position in this table: 0, 1 and 4 take int or float, 3 and
// 7 to 12 also strings, the rest int only. A reordered entry needs the same change there.
const char* const kBinary[] = {"mul", "div", "mod", "add", "sub", "shr", "shl", "le", "lt",
                               "ge",  "gt",  "eq",  "ne",  "xor", "land", "lor", "and", "or"};
// Also read by position, in another order than kBinary: set (0) and add (4) go with all three
// types, mul, div and sub (1, 2, 5) with numbers, the others with int only.
const char* const kStores[] = {"set", "mul", "div", "mod", "add", "sub", "shl", "shr", "and", "xor", "or"};

class Generator {
 public:
  Generator(TChoices& c, const TProgramShape& shape) : c_(c), shape_(shape) {}

  std::string Program() {
    out_ = ".entry main\n.lines 64\n";
    for (const char* f : {"f1", "f2", "f3", "f4", "t1", "t2", "h1"}) out_ += std::string(".func ") + f + " " + f + "\n";
    // The second argument tells Call and Syscall what kind of function is being written: 0 main, 1
    // to 4 the functions f1 to f4, 5 a thread, 6 the event handler.
    Function("main", 0, shape_.statements * 2);
    for (int i = 1; i <= 4; ++i) Function("f" + std::to_string(i), i, shape_.statements);
    Function("t1", 5, shape_.statements);
    Function("t2", 5, shape_.statements);
    Function("h1", 6, shape_.statements / 2);
    // Sometimes the code ends inside an instruction.
    if (c_.Chance(5)) out_ += " .word 0x800\n .byte 7\n";
    return out_;
  }

 private:
  void Line(const std::string& s) { out_ += " " + s + "\n"; }
  // The counter is not reset between functions, so a label name is unique in the whole program.
  std::string Label() { return "L" + std::to_string(labels_++); }
  int Pick(int n) { return static_cast<int>(c_.Below(static_cast<u32>(n))); }

  void Function(const std::string& name, int index, int statements) {
    index_ = index;
    out_ += name + ":\n";
    // Only f1 to f4 may declare arguments, none to two of them. Call passes none to three without
    // looking at this, so counts and types may differ.
    if (index >= 1 && index <= 4 && c_.Chance(70)) {
      std::string a = "args";
      for (int i = 0, n = Pick(3); i < n; ++i) a += std::string(" ") + kTypes[Pick(3)];
      Line(a);
    }
    // The order fits the names in Scalar and Array: _0 and _3 int, _1 float, _2 string, _4 an int
    // array. A change here must be made there too.
    Line("locals i f s i ia");
    // ExitLabel also records the name in exit_label_, which tells the end of this function that
    // the label and its code are still owed.
    if (c_.Chance(15)) Line("exit " + ExitLabel(name));
    for (int i = 0; i < statements; ++i) Statement(0);
    Line("ret");
    if (!exit_label_.empty()) {
      out_ += exit_label_ + ":\n";
      // Depth 2 leaves Statement its first eight kinds, so none of its loop, call or wait kinds
      // lands in the exit code.
      for (int i = 0, n = Pick(3); i < n; ++i) Statement(2);
      Line("ret");
      // Left set, the next function would write the same label a second time.
      exit_label_.clear();
    }
  }
  std::string ExitLabel(const std::string& name) {
    exit_label_ = "X_" + name;
    return exit_label_;
  }

  std::string Int() {
    // 31 and 32 lie on both sides of the last valid shift count of a 32-bit int. Pick(12) below
    // must follow the length of this list.
    static const i64 edges[] = {0, 1, -1, 2, 3, 7, -7, 31, 32, 10000, 2147483647, -2147483647 - 1};
    if (c_.Chance(80)) return std::to_string(edges[Pick(12)]);
    return std::to_string(static_cast<i32>(c_.Word()));
  }
  std::string FloatBits() {
    static const u32 edges[] = {0, 0x80000000u, 0x3F800000u, 0x3FC00000u, 0x40200000u, 0xC0E00000u,
                                0x7FC00000u, 0x7F800000u, 0xFF800000u, 0x4F000000u, 0xCF000001u, 0x3A83126Fu};
    u32 b = c_.Chance(85) ? edges[Pick(12)] : c_.Word();
    return std::to_string(b);
  }
  std::string Text() {
    static const char* const texts[] = {"", "a", "ABC", "abc", "ッ", "0", "xyz", "表"};
    return std::string("\"") + texts[Pick(8)] + "\"";
  }
  // Variables keep one type each (so that loads mostly match), and now and then any is taken.
  std::string Scalar(int type) {
    // _3 is also the counter of the loops in Statement, so a loop body may write it and change how
    // many passes follow.
    static const char* const ints[] = {"@g0", "@g3", "#e0", "_0", "_3"};
    static const char* const floats[] = {"@g1", "%t0", "_1"};
    static const char* const texts[] = {"@g2", "%t1", "_2"};
    if (c_.Chance(4)) type = Pick(3);
    if (type == 0) return ints[Pick(5)];
    if (type == 1) return floats[Pick(3)];
    return texts[Pick(3)];
  }
  // Arrays for an element type: numbers use either number array, strings the string array;
  // now and then any array, or @na, which does not exist.
  std::string Array(int type) {
    static const char* const names[] = {"@ia", "@fa", "@sa", "@na"};
    if (c_.Chance(5)) return names[Pick(4)];
    if (type == 2) return "@sa";
    if (c_.Chance(25)) return "_4";  // a local array (1 x 1 x 1 until a whole array is stored in it)
    return names[Pick(2)];
  }
  std::string LoadOptions() {
    static const char* const updates[] = {"", " pre++", " pre--", " post++", " post--"};
    static const char* const mods[] = {"", " neg", " lnot", " not"};
    std::string s;
    if (c_.Chance(30)) s += updates[Pick(5)];
    if (c_.Chance(20)) s += mods[Pick(4)];
    return s;
  }
  // Indices: mostly small constants, now and then an int variable (any value, wrapped).
  void Indices(int n) {
    for (int i = 0; i < n; ++i) {
      // The caller must write the same n in its [n], since that many values are pushed here.
      // Below(9) - 3 gives -3 to 5, so negative indices occur too.
      if (c_.Chance(n == 1 ? 50 : 20)) Line("load.i " + Scalar(0));
      else Line("push.i " + std::to_string(static_cast<int>(c_.Below(9)) - 3));
    }
  }

  // Pushes one value of roughly the given type (0 int, 1 float, 2 string).
  void Value(int type) {
    // Each branch leaves one value: an element load takes its n indices and puts the element in
    // their place. Numbers draw from four, which makes the scalar load in default twice as likely
    // as either other form.
    switch (Pick(type == 2 ? 3 : 4)) {
      case 0:
        if (type == 0) Line("push.i " + Int());
        else if (type == 1) Line("push.fbits " + FloatBits());
        else Line("push.s " + Text());
        break;
      case 1: {
        int n = 1 + Pick(3);
        Indices(n);
        Line(std::string("load.") + kTypes[type] + " " + Array(type) + "[" + std::to_string(n) +
             "]" + (type == 2 ? "" : LoadOptions()));
        break;
      }
      default:
        Line(std::string("load.") + kTypes[type] + " " + Scalar(type) + (type == 2 ? "" : LoadOptions()));
        break;
    }
  }

  void Statement(int depth) {
    // Once a byte string is used up every draw is 0, so with a percentage above 0 this test holds
    // from then on and each remaining statement becomes "op 0". Nested bodies therefore end too.
    if (c_.Chance(static_cast<u32>(shape_.malformed_percent))) {
      Malformed();
      return;
    }
    // The if among the first eight kinds can still nest beyond depth 2, but each further level has
    // only about one chance in eight.
    const int kinds = depth >= 2 ? 8 : 17;
    switch (Pick(kinds)) {
      case 0: {  // assignment
        int t = Pick(3);
        Value(t);
        const bool keep = c_.Chance(30);
        Line(std::string("st.set.") + kTypes[t] + (keep ? " " : ".d ") + Scalar(t));
        if (keep) Line(c_.Chance(50) ? "pop" : std::string("st.set.") + kTypes[t] + ".d " + Scalar(t));
        break;
      }
      case 1: {  // compound store, kept then popped or discarded
        int op = Pick(11), t = op == 0 || op == 4 ? Pick(3) : (op == 1 || op == 2 || op == 5 ? Pick(2) : 0);
        if (t == 2) Line("push.s " + Text());  // appends take literals: strings grow slowly
        else Value(t);
        bool keep = c_.Chance(40);
        Line(std::string("st.") + kStores[op] + "." + kTypes[t] + (keep ? " " : ".d ") + Scalar(t));
        if (keep) Line("pop");
        break;
      }
      case 2: {  // binary expression
        int op = Pick(18);
        int t = 0;
        if (op <= 1 || op == 4) t = Pick(2);
        else if (op == 3 || (op >= 7 && op <= 12)) t = Pick(3);
        if (t == 2 && op == 3) {
          Value(2);
          Line("push.s " + Text());
        } else if (t == 0 && c_.Chance(50)) {  // two int variables
          Line("load.i " + Scalar(0));
          Line("load.i " + Scalar(0));
        } else {
          Value(t);
          Value(c_.Chance(85) ? t : Pick(3));
        }
        Line(std::string(kBinary[op]) + "." + kTypes[t]);
        if (c_.Chance(50)) Line("st.set.i.d " + Scalar(0));  // operators give ints or floats
        else Line("pop");
        break;
      }
      case 3: {  // element store or load
        int n = 1 + Pick(3), op = Pick(11), t = op == 0 || op == 4 ? Pick(3) : (op == 1 || op == 2 || op == 5 ? Pick(2) : 0);
        if (c_.Chance(50)) {
          if (t == 2) Line("push.s " + Text());
          else Value(t);
          // The value goes on the stack before the indices, so the store finds its n indices on
          // top.
          Indices(n);
          bool keep = c_.Chance(30);
          Line(std::string("st.") + kStores[op] + "." + kTypes[t] + (keep ? " " : ".d ") + Array(t) + "[" + std::to_string(n) + "]");
          if (keep) Line("pop");
        } else {
          Indices(n);
          Line(std::string("load.") + kTypes[t] + " " + Array(t) + "[" + std::to_string(n) + "]" + LoadOptions());
          Line("pop");
        }
        break;
      }
      case 4: {  // unary and conversions
        static const char* const ops[] = {"lnot", "lnot.f", "not", "neg.i", "neg.f", "f2i", "i2f", "nop.a8", "nop.a9"};
        Value(Pick(3));
        Line(ops[Pick(9)]);
        Line("pop");
        break;
      }
      case 5: {  // if
        std::string skip = Label();
        Value(Pick(3));
        Line(c_.Chance(50) ? "jf " + skip : "jt " + skip);
        Statement(depth + 1);
        out_ += skip + ":\n";
        break;
      }
      case 6:
        Line("line " + std::to_string(Pick(70)));
        break;
      case 7: {  // a whole-array copy, or a comparison of arrays
        if (c_.Chance(50)) {
          Line("load.ia @ia");
          Line(c_.Chance(50) ? "st.set.ia.d _4" : "st.set.ia.d @copy" + std::to_string(Pick(2)));
        } else {
          Line("load.sa @sa");
          Line("load.sa @sa");
          Line(c_.Chance(50) ? "eq.sa" : "ne.sa");
          Line("pop");
        }
        break;
      }
      case 8: {  // bounded loop on local _3
        std::string head = Label();
        // The test stands at the bottom: from 3 the counter goes to 2, 1 and 0, which makes three
        // passes if the body leaves _3 alone. A start of 0 would step to -1 and miss the zero that
        // ends the loop.
        Line("push.i " + std::to_string(1 + Pick(4)));
        Line("st.set.i.d _3");
        out_ += head + ":\n";
        for (int i = 0, n = 1 + Pick(2); i < n; ++i) Statement(depth + 1);
        if (c_.Chance(50)) {  // an element indexed by the counter, summed into an int
          const int t = c_.Chance(80) ? 0 : 1;
          Line("load.i _3");
          Line(std::string("load.") + kTypes[t] + " " + Array(t) + "[1]");
          Line(std::string("st.add.") + kTypes[t] + ".d " + Scalar(t));
        }
        Line("load.i _3 pre--");
        Line("jt " + head);
        break;
      }
      case 9:
        Call();
        break;
      case 10:
        Syscall();
        break;
      case 11: {  // switch
        std::string end = Label();
        std::vector<std::string> cases;
        for (int i = 0, n = 1 + Pick(3); i < n; ++i) cases.push_back(Label());
        // The subject is -1 to 4 against one to three entries, so some subjects fall outside the
        // table.
        Line("push.i " + std::to_string(static_cast<int>(c_.Below(6)) - 1));
        std::string sw = "switch";
        for (const std::string& l : cases) sw += " " + l;
        Line(sw);
        for (const std::string& l : cases) {
          out_ += l + ":\n";
          Statement(depth + 1);
          Line("jmp " + end);
        }
        out_ += end + ":\n";
        break;
      }
      case 12: {  // case tests against a subject
        static const char* const tests[] = {"case.eq", "case.gt", "case.lt", "case.le", "case.ge"};
        std::string set = Label(), next = Label(), end = Label();
        int t = Pick(3);
        Value(t);
        // The subject stays on the stack under the tested value, so both ways out pop it once:
        // after a hit before the body, after a miss at the next label.
        Line("case.subject " + set);
        out_ += set + ":\n";
        Value(c_.Chance(80) ? t : Pick(3));
        Line(std::string(tests[Pick(5)]) + " " + next);
        Line("pop");
        Statement(depth + 1);
        Line("jmp " + end);
        out_ += next + ":\n";
        Line("pop");
        out_ += end + ":\n";
        break;
      }
      case 14: {  // the counting loop of compiled scripts: compare with a constant, branch, count
        static const char* const cmps[] = {"lt.i", "le.i", "gt.i", "ge.i", "ne.i", "eq.i"};
        std::string head = Label(), end = Label();
        const int c = Pick(6);
        // gt and ge (2 and 3) count down from 4 to a limit of 0 to 2; the others count up from 0
        // to a limit of 1 to 4. With jf, lt.i and limit 3 make passes for 0, 1 and 2, while eq.i
        // fails at once and makes none.
        Line("push.i " + std::to_string(c >= 2 && c <= 3 ? 4 : 0));
        Line("st.set.i.d _3");
        out_ += head + ":\n";
        Line("load.i _3");
        Line("push.i " + std::to_string(c >= 2 && c <= 3 ? Pick(3) : 1 + Pick(4)));
        Line(cmps[c]);
        Line(c_.Chance(80) ? "jf " + end : "jt " + end);
        Statement(depth + 1);
        // The loaded value is popped next, so the pre and post forms step the counter alike.
        Line(c >= 2 && c <= 3 ? "load.i _3 pre--" : (c_.Chance(50) ? "load.i _3 post++" : "load.i _3 pre++"));
        Line("pop");
        Line("jmp " + head);
        out_ += end + ":\n";
        break;
      }
      case 15: {  // x = y op K, and x = x op K
        static const char* const ops[] = {"add.i", "sub.i", "mul.i", "div.i", "mod.i", "and.i", "or.i",
                                          "xor.i", "shl.i", "shr.i", "lt.i",  "ge.i",  "land.i", "lor.i"};
        Line(std::string("load.i ") + Scalar(0) + (c_.Chance(20) ? LoadOptions() : ""));
        Line("push.i " + Int());
        Line(ops[Pick(14)]);
        if (c_.Chance(50)) {
          Line("push.i " + Int());
          Line(ops[Pick(14)]);
        }
        Line("st.set.i.d " + Scalar(0));
        break;
      }
      case 16: {  // counting statements and compound stores on locals
        static const char* const updates[] = {"pre++", "pre--", "post++", "post--"};
        if (c_.Chance(50)) {
          Line(std::string("load.") + (c_.Chance(80) ? "i " : "f ") + Scalar(c_.Chance(80) ? 0 : 1) + " " + updates[Pick(4)]);
          Line("pop");
        } else {
          Value(0);
          Line(std::string("st.") + kStores[1 + Pick(10)] + ".i.d " + Scalar(0));
        }
        break;
      }
      // Reached by 13, the one number below 17 without its own case. Straight flow jumps over the
      // handler's body to the last label; the body is entered through the handler and then runs on
      // into that label as well.
      default: {  // button handlers and jump targets around a wait
        std::string handler = Label(), after = Label();
        static const char* const kinds_of[] = {"on.decide", "on.cancel", "on.extra", "on.all", "target"};
        Line(std::string(kinds_of[Pick(5)]) + " " + handler);
        Line("push.i " + std::to_string(Pick(3) * 5));
        Line("sys.d wait 1");
        if (c_.Chance(50)) Line("target.take");
        Line("handlers.clear");
        Line("jmp " + after);
        out_ += handler + ":\n";
        Statement(depth + 1);
        out_ += after + ":\n";
        break;
      }
    }
  }

  void Call() {
    // Calls go only to higher numbers: main reaches f1 to f4, f3 only f4, and f4, the threads and
    // the event handler call nothing here. So the calls written by this method cannot recurse.
    if (index_ >= 4) {
      Line("line 1");
      return;
    }
    int target = index_ + 1 + Pick(4 - index_);
    int argc = Pick(4);
    for (int i = 0; i < argc; ++i) Value(Pick(3));
    bool keep = c_.Chance(50);
    Line(std::string(keep ? "call" : "call.d") + " f" + std::to_string(target) + " " + std::to_string(argc));
    if (keep) {
      if (c_.Chance(50)) Line("st.set.i.d " + Scalar(0));
      else Line("pop");
    }
  }

  // Some kinds write nothing where the function may not use them. Only main starts threads and
  // fires events, and h1 neither hooks nor unhooks, so no event is fired from inside its own
  // handler.
  void Syscall() {
    const bool leaf = index_ == 6;
    switch (Pick(12)) {
      case 0:
        Line("push.i " + std::to_string(std::vector<int>{0, 1, 5, 16, -2, 30}[static_cast<size_t>(Pick(6))]));
        Line("sys.d wait 1");
        break;
      case 1:
        if (c_.Chance(50)) {
          Line("sys.d wait_next_frame 0");
        } else {
          Line("push.i " + std::to_string(Pick(2)));
          Line("sys.d wait_next_frame 1");
        }
        break;
      case 2:
        if (index_ == 0) {  // only the main thread starts threads
          int argc = Pick(3);
          for (int i = 0; i < argc; ++i) Value(Pick(3));
          // The key is pushed last, above the thread's own arguments, and is counted with them:
          // two arguments give a count of 3.
          Line("push.i " + std::to_string(static_cast<i32>(qasm::FunctionKey(c_.Chance(50) ? "t1" : "t2"))));
          Line(std::string(c_.Chance(50) ? "sys.d thread_start" : "sys.d thread_start_child") + " " + std::to_string(argc + 1));
        }
        break;
      case 3:
        if (index_ == 5 && c_.Chance(40)) Line("sys.d thread_end 0");
        else {
          Line("push.i " + Int());
          Line("sys thread_exists 1");
          Line("pop");
        }
        break;
      case 4:
        if (!leaf) {
          Line("push.i " + std::to_string(static_cast<i32>(qasm::FunctionKey("h1"))));
          Line("push.s \"ev\"");
          Line(c_.Chance(20) ? "sys.d event_unhook 2" : (c_.Chance(50) ? "sys.d event_hook 2" : "sys.d event_hook_front 2"));
        }
        break;
      case 5:
        if (index_ == 0) {
          int argc = Pick(3);
          for (int i = 0; i < argc; ++i) Value(Pick(3));
          Line("push.s \"ev\"");
          bool keep = c_.Chance(50);
          Line(std::string(keep ? "sys" : "sys.d") + " event_fire " + std::to_string(argc + 1));
          if (keep) Line("pop");
        }
        break;
      case 6: {
        static const char* const calls[] = {"skip_mode_all", "skip_mode_off", "skip_mode_read", "skip_mode_auto",
                                            "skip_block", "skip_unblock", "forced_skip_off", "clock_hold"};
        Line(std::string("sys.d ") + calls[Pick(8)] + " 0");
        break;
      }
      case 7: {
        static const char* const calls[] = {"skip_test", "get_skip_mode", "is_line_read", "is_forced_skip", "auto_mode_state"};
        Line(std::string("sys ") + calls[Pick(5)] + " 0");
        Line(c_.Chance(50) ? "pop" : "st.set.i.d " + Scalar(0));
        break;
      }
      case 8:
        Line("push.i " + std::to_string(Pick(8)));
        Line("sys.d set_skip_mode_bits 1");
        break;
      case 9:
        Line("push.fbits " + std::string(c_.Chance(60) ? "1065353216" : FloatBits()));
        Line("sys.d clock_speed 1");
        break;
      case 10: {  // a key no handler serves, with arguments
        int argc = Pick(3);
        for (int i = 0; i < argc; ++i) Value(Pick(3));
        Line(std::string(c_.Chance(50) ? "sys" : "sys.d") + " 0x12345678 " + std::to_string(argc));
        break;
      }
      default:
        Line("push.s \"T.QNO\"");
        Line("sys.d set_read_objects 1");
        break;
    }
  }

  // These pieces ignore the rules kept elsewhere: a call here may name its own or an earlier
  // function, a pop has no matching push, and a stray byte may change how the code after it is
  // read.
  void Malformed() {
    switch (Pick(8)) {
      case 0: Line("op " + std::to_string(c_.Below(0x900))); break;  // a stray word, defined or not
      case 1: Line(".word 0x801"); Line(".word " + std::to_string(0x8000 + Pick(0x8000))); break;  // negative length
      case 2: Line(".word 0x850"); Line(".word 0"); break;  // switch without entries
      case 3: Line("jmp =" + std::to_string(static_cast<int>(c_.Below(400)) - 200)); break;  // wild, often mid-instruction
      case 4: Line("jmp =" + std::to_string(static_cast<i32>(c_.Word()))); break;  // far outside the code
      case 5: Line("pop"); break;  // may reach below the frame
      case 6: Line(".byte " + std::to_string(Pick(256))); break;  // what follows is read at another offset
      default: Line("call f" + std::to_string(1 + Pick(4)) + " " + std::to_string(20 + Pick(10))); break;  // too many
    }
  }

  // Held by reference: the caller's choices must outlive the generator, which draws from them as
  // it writes.
  TChoices& c_;
  TProgramShape shape_;
  std::string out_;
  std::string exit_label_;
  int labels_ = 0;
  int index_ = 0;
};

}  // namespace

// Draws go on where the last call stopped, so a second program from the same seeded source
// differs, while a fresh source with the same seed and shape repeats the first.
std::string RandomProgram(TChoices& choices, const TProgramShape& shape) { return Generator(choices, shape).Program(); }

}  // namespace quenor::probe
