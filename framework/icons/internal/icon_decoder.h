// Internal to framework/icons, not part of its interface: only the wing and its tests include it.
// Decoding of .ico data into images, independent of Qt's image-format plugins.
//
// Contract of DecodeIco:
// - Accepts an icon file (directory type 1) whose images are all uncompressed bitmaps with a
//   40-byte or larger info header, height doubled for the AND mask, 1 plane, and 1, 4 or 8 bits
//   per pixel with a palette of at most 2^bits entries (0 in the header means 2^bits), or 24 or
//   32 bits per pixel without one; every image carries its AND mask. Rows are stored bottom-up
//   and padded to 4 bytes. Sizes run from 1 to 256 pixels.
// - Gives one QImage::Format_ARGB32 per directory entry, in directory order. A pixel whose mask
//   bit is set is fully transparent (0x00000000); any other pixel is opaque, except in a 32-bit
//   image that has alpha values: there the alpha channel decides and the mask is ignored.
// - Gives an empty vector when the data is anything else (too short, a field out of range, a
//   palette index beyond the palette, an image running past its entry or the data, embedded
//   PNG). It never reads outside `data` and never allocates more than the images need.
#pragma once

#include <QImage>
#include <span>
#include <vector>

namespace framework {

std::vector<QImage> DecodeIco(std::span<const unsigned char> data);

} // namespace framework
