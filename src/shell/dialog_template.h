// The engine's dialog templates: the text format of resources/dialogs/ and the built-in set.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog.h"

namespace quenor {

// Reads dialog templates:
//   DIALOG <name> <w> <h> "<caption>"
//     <KIND> <id> <x> <y> <w> <h> ["<text>"] [HIDDEN] [DISABLED] [GROUP] [CENTER] [LIMIT <n>]
//   END
// KIND is BUTTON, DEFBUTTON, CHECK, RADIO, STATIC, FRAME, EDIT, SLIDER, COMBO, TAB, LINK or
// CANVAS; id -1 names nothing; sizes are dialog units. Texts are UTF-8 with the escapes of the
// other resource files and are kept in CP932. "#" starts a comment line. False (with the line
// in `error`) for an unknown word, a bad number, a control outside its dialog, an id used
// twice in one dialog, a dialog name used twice, a text CP932 cannot spell or a missing END.
bool ParseDialogTemplates(std::string_view text, std::vector<TDialogTemplate>* out, std::string* error);

// The built-in template of that name (resources/dialogs/*.txt); null when there is none.
const TDialogTemplate* FindDialogTemplate(std::string_view name);
// The names of the built-in resource files that hold the templates.
const std::vector<std::string>& DialogTemplateFiles();

}  // namespace quenor
