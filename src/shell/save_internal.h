// The module state of the save files shared by their source files: the snapshot header, the
// saved frames, the three snapshot tables, the switches, the captured thumbnail.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "platform/types.h"
#include "shell/save_file.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace quenor {

// One saved call frame: the object's name and offsets from its code start (0 = none for the
// handlers and targets).
struct TSavedFrame {
  char name[kSavedFrameNameBytes] = {};
  i32 ip = 0;
  i32 base = 0;
  i32 top = 0;
  i32 discard = 0;
  i32 line = 0;
  i32 decide = 0;
  i32 cancel = 0;
  i32 extra = 0;
  i32 jump = 0;
  i32 exit = 0;
};
void EncodeSavedFrame(const TSavedFrame& f, u8* out);
TSavedFrame DecodeSavedFrame(const u8* in);

struct TSaveState {
  u8 header[kSaveHeaderBytes] = {};
  std::array<TSavedFrame, kMaxFrames> frames;
  std::vector<TValue> globals, thread_vars, stack;
  bool made = false;  // the header and tables exist (the first reset made them)
  i32 saving_enabled = 0;
  i32 save_points_enabled = 0;
  i32 snapshot_taken = 0;
  i32 just_loaded = 0;
  std::string load_path;
};
TSaveState& SaveState();

// The captured thumbnail: B, G, R rows top-down without gaps, or none.
struct TThumbnail {
  i32 width = 0;
  i32 height = 0;
  std::vector<u8> bgr;
  bool Empty() const { return width <= 0 || height <= 0 || bgr.empty(); }
};
TThumbnail& CapturedThumbnail();
void FreeThumbnail();

// Releases the values of a snapshot table and empties it.
void ReleaseSnapshotTable(std::vector<TValue>* table);

// True when `code[offset]` holds a save_point system-call instruction whose argument count is
// at most `max_args`.
bool IsSavePointInstruction(const u8* code, u32 code_size, i64 offset, i32 max_args);

// Registers the thumbnail calls (capture, draw, make_thumbnail).
void RegisterThumbnailSyscalls();

}  // namespace quenor
