// Our own .ico decoder: directory and bitmap images to ARGB32, with every read bounds-checked.
#include "framework/icons/internal/icon_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace framework {
namespace {

using Bytes = std::span<const unsigned char>;

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kInfoHeaderMinSize = 40;
constexpr std::uint16_t kIconType = 1;
constexpr std::uint32_t kUncompressed = 0;
constexpr int kMaxSide = 256;

// Callers check that the bytes read lie inside `d`.
std::uint16_t U16(Bytes d, std::size_t at)
{
    // Little-endian: the bytes 28 00 (hex) read as 40.
    return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8);
}

std::uint32_t U32(Bytes d, std::size_t at)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 128 or more
    // would be shifted into the sign bit.
    return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
           static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

std::int32_t I32(Bytes d, std::size_t at)
{
    return static_cast<std::int32_t>(U32(d, at));
}

// The bytes of one stored row, padded to a multiple of four. A row 17 pixels wide at 24 bits holds
// 51 bytes of colour: (408 + 31) / 32 * 4 gives 52.
std::size_t Stride(int width, int bits)
{
    return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
}

// The palette index of pixel x in a row of 1-, 4- or 8-bit pixels (most significant bits first).
unsigned PackedIndex(const unsigned char* row, int x, int bits)
{
    const int perByte = 8 / bits;
    // The leftmost pixel of a byte sits in its highest bits. With 4 bits, pixel 4 takes the high
    // half of byte 2 (shift 4) and pixel 5 the low half (shift 0).
    const int shift = (perByte - 1 - x % perByte) * bits;
    return (row[x / perByte] >> shift) & ((1u << bits) - 1);
}

// One bitmap image of an icon; `image` is exactly the bytes its directory entry names.
std::optional<QImage> DecodeBitmap(Bytes image, int entryWidth, int entryHeight)
{
    // Must precede the reads below, which use fixed offsets inside the first 40 bytes.
    if (image.size() < kInfoHeaderMinSize)
        return std::nullopt;
    const std::uint32_t headerSize = U32(image, 0);
    const std::int32_t width = I32(image, 4);
    const std::int32_t doubledHeight = I32(image, 8);
    const std::uint16_t planes = U16(image, 12);
    const std::uint16_t bits = U16(image, 14);
    const std::uint32_t compression = U32(image, 16);
    const std::uint32_t coloursUsed = U32(image, 32);

    if (headerSize < kInfoHeaderMinSize || headerSize > image.size())
        return std::nullopt;
    // The stored height counts the colour rows and the mask rows together, so a 32-pixel icon says
    // 64. Negative heights are refused here, and the upper bounds keep the size arithmetic below
    // small.
    if (width < 1 || width > kMaxSide || doubledHeight < 2 || doubledHeight > 2 * kMaxSide ||
        doubledHeight % 2 != 0)
        return std::nullopt;
    const int height = doubledHeight / 2;
    if (width != entryWidth || height != entryHeight || planes != 1 || compression != kUncompressed)
        return std::nullopt;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return std::nullopt;

    // Paletted images index their palette; 24- and 32-bit ones may still carry an (unused) table.
    const bool paletted = bits <= 8;
    const std::uint32_t maxColours = paletted ? 1u << bits : 256u;
    if (coloursUsed > maxColours)
        return std::nullopt;
    // A count of zero means the full palette for a paletted image, 16 entries at 4 bits, and no
    // table at all for 24 and 32 bits.
    const std::uint32_t paletteCount = coloursUsed != 0 ? coloursUsed : (paletted ? maxColours : 0);

    const std::size_t paletteAt = headerSize;
    // The parts follow each other: header, palette, colour rows, mask rows. For 32 by 32 at 4 bits
    // with a 40-byte header, colours start at 104, the mask at 616, and the end is 744.
    const std::size_t colourAt = paletteAt + std::size_t{paletteCount} * 4;
    const std::size_t colourStride = Stride(width, bits);
    const std::size_t maskAt = colourAt + colourStride * static_cast<std::size_t>(height);
    const std::size_t maskStride = Stride(width, 1);
    const std::size_t end = maskAt + maskStride * static_cast<std::size_t>(height);
    // This one check covers every palette, colour and mask read below. Bytes left over after the
    // mask are accepted.
    if (end > image.size())
        return std::nullopt;

    // A 32-bit image with any alpha value uses its alpha; one with none relies on the mask.
    bool useAlpha = false;
    if (bits == 32) {
        // Visits every fourth byte, the alpha of each pixel; 32-bit rows have no padding, so the
        // rows form one unbroken run up to the mask.
        for (std::size_t i = colourAt + 3; i < maskAt; i += 4)
            useAlpha = useAlpha || image[i] != 0;
    }

    QImage out(width, height, QImage::Format_ARGB32);
    if (out.isNull())
        return std::nullopt;
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up.
        const std::size_t stored = static_cast<std::size_t>(height - 1 - y);
        const unsigned char* colourRow = image.data() + colourAt + stored * colourStride;
        const unsigned char* maskRow = image.data() + maskAt + stored * maskStride;
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb pixel = 0;
            if (paletted) {
                const unsigned index = PackedIndex(colourRow, x, bits);
                // The palette may be shorter than the bits allow: with 10 colours at 4 bits, an
                // index of 12 would read beyond it into the pixel data.
                if (index >= paletteCount)
                    return std::nullopt;
                const unsigned char* quad = image.data() + paletteAt + std::size_t{index} * 4;
                // Colours are stored blue first, then green and red.
                pixel = qRgb(quad[2], quad[1], quad[0]);
            } else {
                const unsigned char* p = colourRow + static_cast<std::size_t>(x) * (bits / 8);
                pixel = useAlpha ? qRgba(p[2], p[1], p[0], p[3]) : qRgb(p[2], p[1], p[0]);
            }
            const bool masked = (maskRow[x / 8] & (0x80u >> (x % 8))) != 0;
            // A set mask bit makes the pixel fully transparent, unless the image brings its own
            // alpha, in which case the mask is ignored.
            if (!useAlpha && masked)
                pixel = 0;
            line[x] = pixel;
        }
    }
    return out;
}

} // namespace

// All or nothing: one bad entry or image empties the whole result. Otherwise the images come in
// directory order.
std::vector<QImage> DecodeIco(Bytes data)
{
    if (data.size() < kDirectorySize || U16(data, 0) != 0 || U16(data, 2) != kIconType)
        return {};
    const std::size_t count = U16(data, 4);
    const std::size_t directoryEnd = kDirectorySize + count * kEntrySize;
    if (count == 0 || directoryEnd > data.size())
        return {};

    struct Entry {
        int width;
        int height;
        std::size_t offset;
        std::size_t size;
    };
    std::vector<Entry> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kDirectorySize + i * kEntrySize;
        const std::size_t size = U32(data, at + 8);
        const std::size_t offset = U32(data, at + 12);
        // Both are below 2^32, so the sum cannot wrap a 64-bit size_t.
        if (offset < directoryEnd || offset + size > data.size())
            return {};
        // A side is one byte in the directory, too small for 256, so zero stands for that size.
        entries.push_back(
            {data[at] == 0 ? kMaxSide : data[at], data[at + 1] == 0 ? kMaxSide : data[at + 1], offset, size});
    }

    // Images may not share bytes: that keeps the memory the images take in proportion to the input.
    std::vector<Entry> byOffset = entries;
    std::sort(byOffset.begin(), byOffset.end(),
              [](const Entry& a, const Entry& b) { return a.offset < b.offset; });
    for (std::size_t i = 1; i < byOffset.size(); ++i) {
        // In offset order, comparing neighbours is enough: an image reaching into any later one
        // also reaches past the start of the next. Images that merely touch, one ending at 122 and
        // the next starting there, pass.
        if (byOffset[i - 1].offset + byOffset[i - 1].size > byOffset[i].offset)
            return {};
    }

    std::vector<QImage> images;
    images.reserve(count);
    for (const Entry& entry : entries) {
        std::optional<QImage> image =
            DecodeBitmap(data.subspan(entry.offset, entry.size), entry.width, entry.height);
        if (!image)
            return {};
        images.push_back(std::move(*image));
    }
    return images;
}

} // namespace framework
