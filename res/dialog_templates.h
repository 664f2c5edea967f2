// The program's dialog templates: the main dialog and the About box.
#pragma once

#include "framework/resources/dialog_template.h"

namespace res {
// The template with this resource id, or null.
const DialogTemplate* FindDialogTemplate(int id);
}  // namespace res
