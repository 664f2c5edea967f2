// The application icon (icon group IDI_APP_ICON) as embedded bytes.
//
// Contract: IconGroupBytes(id) gives the icon group `id` laid out as an .ico file: the directory,
// then every image as a bitmap (header with doubled height, colour bitmap, one-bit AND mask). The
// bytes live as long as the program. An id the program has no icon group for gives an empty
// span. IDI_APP_ICON (129) is the only icon group; it holds, in this order, 32 x 32 at 24 bits
// per pixel, 16 x 16 and 48 x 48 at 8 bits per pixel with 256-entry palettes.
#pragma once

#include <span>

#include "platform/kernel/win_types.h"

namespace res {

std::span<const unsigned char> IconGroupBytes(UINT id);

} // namespace res
