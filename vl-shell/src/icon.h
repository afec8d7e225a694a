// Choosing one image of an ICO file for the tray: the shell takes the entry's own bytes
// (PNG or bitmap) and its size, and the system decodes it, so no image decoder is needed.
#pragma once

#include <optional>
#include <string_view>

#include "vl-shell/src/shell.h"

namespace vl::shell {

// Among the entries at least `target` pixels wide the narrowest (the first of equals);
// when none is that wide, the widest (the last of equals). A width of 0 in the
// directory means 256. Nothing for a file that is not a well-formed icon.
std::optional<IconImage> choose_ico_entry(std::string_view ico, int target);

}  // namespace vl::shell
