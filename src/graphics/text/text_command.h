// Text commands: the command strings (a letter and fixed-width hexadecimal fields), the
// executor that changes the message console and raises the script events, the ctrl opcode
// that builds commands from the stack, and the calls that write commands.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace quenor {

// A command: byte 0 the letter; numeric fields "0x%08x" at offsets 1, 11, 21, 31, 41, 51;
// "f" has its face from offset 41, "x" its string from offset 1, "v" a loop digit at offset 1
// and the voice file from offset 2.
using TTextCommand = std::string;

constexpr i32 kCommandFieldOffsets[6] = {1, 11, 21, 31, 41, 51};

// The letter and the fields, each written as "0x%08x" (the 32-bit value in two's complement,
// lower-case hex), then `tail` (a face or a string).
TTextCommand EncodeTextCommand(char letter, std::initializer_list<i32> fields, std::string_view tail = {});
// The field at `offset`: the eight characters after its "0x", each taken as the index of its
// first occurrence in "00112233445566778899aAbBcCdDeEfF" halved (either case; any other
// character counts 0), read as a signed 32-bit value. A field cut short by the command's end
// has the digits that are there.
i32 DecodeTextCommandField(std::string_view command, i32 offset);

// Event keys the commands raise.
constexpr u32 kEventNewline = 0x04AE36BD;
constexpr u32 kEventPageWait = 0x7EE67053;   // "P"
constexpr u32 kEventClickWait = 0x20CE505D;  // "p"
constexpr u32 kEventValues = 0xD3CA70E5;     // "g"
constexpr u32 kEventString = 0xEC771B85;     // "x"

// Executes one command (up to its NUL): live 1 for what the script issues as it runs (ignored
// while a replay runs), 0 for replayed commands and the voice call. Logged unless a replay runs
// or logging is suspended. Returns 0.
i32 ExecTextCommand(const char* command, i32 live);
// The ctrl opcode 0x842 at the current IP (u16 length, then the inline bytes).
void ExecCtrlOpcode(u16 opcode);

// Registers text_color, text_font, text_locate and text_new_page, and hands the executor to
// the voice call.
void RegisterTextCommandSyscalls();

}  // namespace quenor
