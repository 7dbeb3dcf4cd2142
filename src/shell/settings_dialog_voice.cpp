// The per-character voice switches: the names and headings the scripts give, the voice dialog,
// and its system calls.
#include <cstdio>
#include <cstring>

#include "audio/channels.h"
#include "platform/sjis.h"
#include "shell/call_args.h"
#include "shell/dialog_pages.h"
#include "shell/user_settings.h"
#include "vm/dispatch.h"

namespace quenor {
namespace {

// The number of headings; it sizes both kHeadings and g_groups, so heading j and group text j
// share an index.
constexpr int kGroupCount = 15;
constexpr size_t kNameBytes = 128;  // 127 bytes and the NUL

// The boxes of names 0-29 and the headings of rows 1-15, in order.
constexpr i32 kNameBoxes[kVoiceSetupCount] = {1004, 1005, 1006, 1008, 1013, 1014, 1015, 1016, 1017, 1018,
                                              1019, 1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028,
                                              1029, 1030, 1031, 1032, 1033, 1034, 1035, 1036, 1037, 1038};
// Entry j is the control that shows g_groups[j], so the order here is the order of the script's
// arguments.
constexpr i32 kHeadings[kGroupCount] = {1049, 1050, 1057, 1063, 1064, 1065, 1066, 1067,
                                        1068, 1069, 1070, 1071, 1072, 1073, 1074};
// This box stands for the kTalkFemale setting, inverted: checked means 0.
constexpr i32 kAllOff = 1039;

// An empty string marks an unused entry. The tables outlive the dialog, so names given once serve
// each later opening until they are set again or reset.
char g_names[kVoiceSetupCount][kNameBytes];
char g_groups[kGroupCount][kNameBytes];

// Shows the script's names as "off" boxes. Checked means the voice is silent, the reverse of the
// stored level, so OnInit and OnCommand both invert.
class VoiceProc : public TDialogProc {
 public:
  void OnInit(TDialog& d) override {
    for (int i = 0; i < kVoiceSetupCount; ++i) {
      if (!g_names[i][0]) {
        d.Destroy(kNameBoxes[i]);
        continue;
      }
      d.SetText(kNameBoxes[i], g_names[i]);
      // Only level 0 shows as checked. OK writes 1000 for an unchecked box, so a level of 300
      // would come back as 1000.
      d.SetCheck(kNameBoxes[i], GetVoiceSetupLevel(i) == 0);
    }
    for (int j = 0; j < kGroupCount; ++j) {
      // A heading without text is left as the template made it.
      if (!g_groups[j][0]) continue;
      d.SetText(kHeadings[j], g_groups[j]);
      d.Show(kHeadings[j], true);
    }
    d.SetCheck(kAllOff, GetUserSetting(TUserSetting::kTalkFemale) == 0);
  }

  bool OnCommand(TDialog& d, i32 id, i32) override {
    if (id == kDialogOk) {
      const i32 female = d.IsChecked(kAllOff) ? 0 : 1;
      SetUserSetting(TUserSetting::kTalkFemale, female);
      dialogs::WriteStoreInt("IsTalkFemale", female);
      // A box that is not there (no name) counts as unchecked: that voice stays on.
      for (int i = 0; i < kVoiceSetupCount; ++i) SetVoiceSetupLevel(i, d.IsChecked(kNameBoxes[i]) ? 0 : 1000);
      d.End(kDialogOk);
      return true;
    }
    // Reset changes the controls alone; the settings keep their values until OK.
    if (id == kDialogReset) {
      for (i32 box : kNameBoxes) d.SetCheck(box, false);
      d.SetCheck(kAllOff, false);
      return true;
    }
    return false;
  }
};

using shell_args::Int;
using shell_args::Result;
using shell_args::Text;

// The whole table is cleared first, so a shorter list drops the old tail: three names leave
// entries 3 and up empty. Script arguments count from 1 and table entries from 0; arguments beyond
// N are ignored.
template <size_t N>
void CopyNames(char (&table)[N][kNameBytes], i32 argc) {
  std::memset(table, 0, sizeof table);
  for (i32 k = 1; k <= argc && k <= static_cast<i32>(N); ++k) {
    const std::string s = Text(argc, k);
    SjisCopy(table[k - 1], kNameBytes, s.c_str());
  }
}

i32 VoiceSetupSetNames(i32 argc, bool) {
  CopyNames(g_names, argc);
  return Result(0);
}

i32 VoiceSetupSetGroups(i32 argc, bool) {
  CopyNames(g_groups, argc);
  return Result(0);
}

// With kTalkFemale off the answer is 0 whatever the index. Otherwise the index is clamped: -5 asks
// for entry 0, and 40 for the last one.
i32 VoiceSetupGet(i32 argc, bool) {
  if (GetUserSetting(TUserSetting::kTalkFemale) == 0) return Result(0);
  i32 i = Int(argc, 1);
  if (i < 0) i = 0;
  if (i > kVoiceSetupCount - 1) i = kVoiceSetupCount - 1;
  return Result(GetVoiceSetupLevel(i));
}

i32 NullCommand(i32, bool) { return Result(0); }

}  // namespace

// Returns "" for an index out of range, never null. A valid pointer leads into the table itself,
// so the next naming call changes its text.
const char* GetVoiceSetupName(int index) {
  return index >= 0 && index < kVoiceSetupCount ? g_names[index] : "";
}
const char* GetVoiceSetupGroup(int index) { return index >= 0 && index < kGroupCount ? g_groups[index] : ""; }

// Unlike the sound dialog, this one has no live music slider, so leaving without OK has nothing to
// restore.
i32 OpenVoiceSetupDialog() {
  VoiceProc proc;
  const i32 r = dialogs::RunSettingDialog("VOICE_SETUP", proc);
  if (r == kDialogOk) ApplyPlaySwitches();
  return r;
}

void RegisterVoiceSetupSyscalls() {
  RegisterSyscall(0xB3FFDFFA, VoiceSetupSetNames, TSyscallKind::kPlain);
  RegisterSyscall(0x15D07DF8, VoiceSetupSetGroups, TSyscallKind::kPlain);
  RegisterSyscall(0x1F9F3D5A, VoiceSetupGet, TSyscallKind::kPlain);
  // Both keys of null_command reach this one registration.
  RegisterSyscall(0x50846AD3, NullCommand, TSyscallKind::kPlain);
}

// Leaves every entry empty, so the next dialog has no name boxes until a script supplies names.
void ResetVoiceSetupTables() {
  std::memset(g_names, 0, sizeof g_names);
  std::memset(g_groups, 0, sizeof g_groups);
}

}  // namespace quenor
