// The extra settings: radio groups and two boxes stored as indices in the settings store for
// the scripts to read.
#include <vector>

#include "shell/dialog_pages.h"

namespace quenor {
namespace {

struct RadioGroup {
  const char* value;
  std::vector<i32> buttons;  // in index order
};
const RadioGroup kGroups[] = {
    {"WindowColor", {1054, 1055, 1075, 1076, 1077, 1078, 1079, 1089}},
    {"KokkaWait", {1081, 1082}},
    {"SpkCont", {1090, 1091}},
    {"HSceneNormal", {1083, 1084, 1085}},
    {"HSceneYuri", {1086, 1087, 1088}},
};
struct CheckBox {
  const char* value;
  i32 box;
};
constexpr CheckBox kBoxes[] = {{"HOnseiMale", 1004}, {"HOnseiFemale", 1005}};

const RadioGroup& Group(const char* value) {
  for (const RadioGroup& g : kGroups)
    if (std::string_view(g.value) == value) return g;
  return kGroups[0];
}

class ExtraProc : public TDialogProc {
 public:
  void OnInit(TDialog& d) override {
    for (const RadioGroup& g : kGroups) {
      const i32 v = dialogs::ReadStoreInt(g.value, 0);
      // A stored index beyond the group's buttons checks none of them (and stays as it is).
      if (v >= 0 && v < static_cast<i32>(g.buttons.size())) d.CheckRadio(g.buttons[static_cast<size_t>(v)]);
    }
    for (const CheckBox& b : kBoxes) d.SetCheck(b.box, dialogs::ReadStoreInt(b.value, 0) != 0);
  }

  bool OnCommand(TDialog& d, i32 id, i32) override {
    if (id != kDialogOk) return false;
    // The order in which the values are written.
    for (const char* name : {"WindowColor", "KokkaWait", "HOnseiMale", "HOnseiFemale", "HSceneNormal", "HSceneYuri", "SpkCont"}) {
      bool is_box = false;
      for (const CheckBox& b : kBoxes) {
        if (std::string_view(b.value) != name) continue;
        dialogs::WriteStoreInt(name, d.IsChecked(b.box) ? 1 : 0);
        is_box = true;
      }
      if (is_box) continue;
      const RadioGroup& g = Group(name);
      i32 index = -1;
      for (size_t i = 0; i < g.buttons.size(); ++i)
        if (d.IsChecked(g.buttons[i])) index = static_cast<i32>(i);  // the last checked one
      if (index >= 0) dialogs::WriteStoreInt(name, index);
    }
    d.End(kDialogOk);
    return true;
  }
};

}  // namespace

i32 OpenExtraSetupDialog() {
  ExtraProc proc;
  return dialogs::RunSettingDialog("EXTRASETUP", proc);
}

}  // namespace quenor
