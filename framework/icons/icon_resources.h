// Icons of the installed resource catalog (framework/resources/resource_catalog.h) as Qt images
// and icons, decoded by our own decoder (icon_decoder.h), so neither Qt's image plugins nor a GUI
// application are needed to read them.
//
// Contract:
// - LoadIconImages(id) gives the images of icon group `id` in group order, each
//   QImage::Format_ARGB32; empty when the catalog has no such group or its data is damaged. It
//   may be called from any thread.
// - LoadIconResource(id) gives the group as one QIcon holding every size. It builds pixmaps, so
//   it is meant for the GUI thread of a QGuiApplication: there the icon is made once and kept for
//   the life of the program. Called anywhere else it gives a null QIcon (never aborts) and keeps
//   nothing. A group the catalog does not have gives a null pointer. The QIcon is never freed, so
//   the pointer may serve as a handle.
#pragma once

#include <QIcon>
#include <QImage>
#include <vector>

#include "platform/kernel/win_types.h"

namespace framework {

std::vector<QImage> LoadIconImages(UINT id);

const QIcon* LoadIconResource(UINT id);

} // namespace framework
