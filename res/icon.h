// The application icon (icon group IDI_APP_ICON): its embedded bytes and its pictures.
//
// Contract:
// - IconGroupBytes(id) gives the icon group `id` laid out as an .ico file: the directory, then
//   every image as a bitmap (header with doubled height, colour bitmap, one-bit AND mask). The
//   bytes live as long as the program. An id the program has no icon group for gives an empty
//   span. IDI_APP_ICON (129) is the only icon group; it holds, in this order, 32 x 32 at 24 bits
//   per pixel, 16 x 16 and 48 x 48 at 8 bits per pixel with 256-entry palettes.
// - AppIconImages() decodes that group with our own decoder (icon_decoder.h), so it needs neither
//   Qt's image plugins nor a GUI application; it may be called from any thread.
// - AppIcon() is the same pictures as one QIcon with every size. It builds pixmaps, so it must be
//   called on the GUI thread after the QGuiApplication exists; without one it gives a null icon
//   instead of aborting.
#pragma once

#include <QIcon>
#include <QImage>
#include <span>
#include <vector>

#include "platform/kernel/win_types.h"

namespace res {

std::span<const unsigned char> IconGroupBytes(UINT id);

// The images of IDI_APP_ICON in group order, each QImage::Format_ARGB32; empty only if the
// embedded data were damaged.
std::vector<QImage> AppIconImages();

QIcon AppIcon();

} // namespace res
