// Random script programs for the bytecode fuzz target and the loop comparison: mostly well
// formed (every opcode family, calls, threads, waits, events, handlers), with malformed pieces
// mixed in (bad lengths, wild jump targets, stray words, stack underflow).
#pragma once
#include <cstddef>
#include <string>

#include "platform/types.h"

namespace quenor::probe {

// Where the choices come from: fuzzer bytes or a seeded generator.
class TChoices {
 public:
  virtual ~TChoices() = default;
  // A value in [0, bound) (bound >= 1).
  virtual u32 Below(u32 bound) = 0;
  // Any 32-bit value.
  virtual u32 Word() = 0;
  bool Chance(u32 percent) { return Below(100) < percent; }
};

// Choices from a byte string; once it is used up every choice is 0.
class TByteChoices final : public TChoices {
 public:
  TByteChoices(const u8* data, size_t size) : data_(data), size_(size) {}
  u32 Below(u32 bound) override;
  u32 Word() override;

 private:
  u8 Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  const u8* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Choices from a 64-bit seed (splitmix64).
class TSeededChoices final : public TChoices {
 public:
  explicit TSeededChoices(u64 seed) : state_(seed) {}
  u32 Below(u32 bound) override { return static_cast<u32>(Next() % bound); }
  u32 Word() override { return static_cast<u32>(Next() >> 16); }

 private:
  u64 Next();
  u64 state_;
};

struct TProgramShape {
  int statements = 24;     // per function (main has twice as many)
  int malformed_percent = 4;  // chance of a malformed piece instead of a statement
};

// One object's assembler source: "main" (the entry), functions f1..f4 (a function calls only
// functions after it), thread functions t1 and t2, and the event handler h1. The programs use
// the globals @g0..@g3, the eternal #e0, the thread variables %t0 and %t1, locals _0.._4 (_4 an
// int array), and
// the arrays @ia, @fa, @sa (which the runner creates) and @na (which it does not).
std::string RandomProgram(TChoices& choices, const TProgramShape& shape = {});

}  // namespace quenor::probe
