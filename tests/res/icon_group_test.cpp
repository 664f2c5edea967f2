// The embedded application icon group, read as an .ico file byte by byte: directory, image
// headers, palettes, masks and sizes, independently of any decoder.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "res/icon.h"
#include "res/resource.h"

namespace {

using Bytes = std::span<const unsigned char>;

std::uint32_t Le(Bytes d, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | d[at + static_cast<std::size_t>(i)];
    return value;
}

std::size_t Stride(int width, int bits)
{
    return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
}

struct ImageShape {
    int size;
    int bits;
    std::size_t paletteEntries;
};
constexpr ImageShape kShapes[] = {{32, 24, 0}, {16, 8, 256}, {48, 8, 256}};
constexpr std::size_t kDirectoryEnd = 6 + 3 * 16;

// The bytes of image i as its directory entry names them.
Bytes Image(Bytes ico, std::size_t i)
{
    const std::size_t entry = 6 + i * 16;
    return ico.subspan(Le(ico, entry + 12, 4), Le(ico, entry + 8, 4));
}

TEST(AppIconGroup, DirectoryAndImageHeadersDescribeThreeBitmapsInOrder)
{
    const Bytes ico = res::IconGroupBytes(IDI_APP_ICON);
    ASSERT_GE(ico.size(), kDirectoryEnd);
    EXPECT_EQ(Le(ico, 0, 2), 0u); // reserved
    EXPECT_EQ(Le(ico, 2, 2), 1u); // icon, not cursor
    ASSERT_EQ(Le(ico, 4, 2), 3u);

    // Images follow the directory back to back, and the last one ends the data.
    std::size_t expectedOffset = kDirectoryEnd;
    for (std::size_t i = 0; i < 3; ++i) {
        const ImageShape& shape = kShapes[i];
        SCOPED_TRACE(testing::Message() << "image " << i << ", " << shape.size << " px");
        const std::size_t entry = 6 + i * 16;
        EXPECT_EQ(Le(ico, entry + 0, 1), static_cast<std::uint32_t>(shape.size)); // width
        EXPECT_EQ(Le(ico, entry + 1, 1), static_cast<std::uint32_t>(shape.size)); // height
        EXPECT_EQ(Le(ico, entry + 2, 1), 0u); // colour count (256 or more)
        EXPECT_EQ(Le(ico, entry + 3, 1), 0u); // reserved
        EXPECT_EQ(Le(ico, entry + 4, 2), 1u); // planes
        EXPECT_EQ(Le(ico, entry + 6, 2), static_cast<std::uint32_t>(shape.bits));
        const std::size_t bytes = Le(ico, entry + 8, 4);
        const std::size_t offset = Le(ico, entry + 12, 4);
        EXPECT_EQ(offset, expectedOffset);
        ASSERT_LE(offset + bytes, ico.size());
        ASSERT_GE(bytes, 40u);

        const Bytes image = ico.subspan(offset, bytes);
        EXPECT_EQ(Le(image, 0, 4), 40u); // BITMAPINFOHEADER
        EXPECT_EQ(Le(image, 4, 4), static_cast<std::uint32_t>(shape.size));
        EXPECT_EQ(Le(image, 8, 4), static_cast<std::uint32_t>(2 * shape.size)); // colour + mask
        EXPECT_EQ(Le(image, 12, 2), 1u);
        EXPECT_EQ(Le(image, 14, 2), static_cast<std::uint32_t>(shape.bits));
        EXPECT_EQ(Le(image, 16, 4), 0u); // uncompressed
        const std::uint32_t coloursUsed = Le(image, 32, 4);
        const std::size_t paletteEntries =
            coloursUsed != 0 ? coloursUsed : (shape.bits <= 8 ? 1u << shape.bits : 0u);
        EXPECT_EQ(paletteEntries, shape.paletteEntries);

        const std::size_t colourBytes = Stride(shape.size, shape.bits) * static_cast<std::size_t>(shape.size);
        const std::size_t maskBytes = Stride(shape.size, 1) * static_cast<std::size_t>(shape.size);
        EXPECT_EQ(bytes, 40 + paletteEntries * 4 + colourBytes + maskBytes);
        const std::uint32_t sizeImage = Le(image, 20, 4);
        if (sizeImage != 0) {
            EXPECT_EQ(sizeImage, colourBytes + maskBytes);
        }
        expectedOffset = offset + bytes;
    }
    EXPECT_EQ(expectedOffset, ico.size());
}

// Where the AND mask shows the background, the colour bits must be black: the platform XORs
// them onto the screen, so anything else would paint over or invert what lies behind the icon.
// Every mask must also hold a picture: some clear and some solid pixels.
TEST(AppIconGroup, MaskedPixelsAreBlackAndEveryMaskHoldsAPicture)
{
    const Bytes ico = res::IconGroupBytes(IDI_APP_ICON);
    ASSERT_EQ(Le(ico, 4, 2), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const ImageShape& shape = kShapes[i];
        SCOPED_TRACE(testing::Message() << "image " << i << ", " << shape.size << " px");
        const Bytes image = Image(ico, i);
        const std::size_t colourAt = 40 + shape.paletteEntries * 4;
        const std::size_t colourStride = Stride(shape.size, shape.bits);
        const std::size_t maskAt = colourAt + colourStride * static_cast<std::size_t>(shape.size);
        const std::size_t maskStride = Stride(shape.size, 1);
        ASSERT_EQ(image.size(), maskAt + maskStride * static_cast<std::size_t>(shape.size));

        int clear = 0, solid = 0, clearButColoured = 0;
        for (std::size_t y = 0; y < static_cast<std::size_t>(shape.size); ++y) {
            for (std::size_t x = 0; x < static_cast<std::size_t>(shape.size); ++x) {
                const bool masked = (image[maskAt + y * maskStride + x / 8] & (0x80u >> (x % 8))) != 0;
                std::uint32_t colour = 0;
                if (shape.bits == 24) {
                    colour = Le(image, colourAt + y * colourStride + x * 3, 3);
                } else {
                    const std::size_t index = image[colourAt + y * colourStride + x];
                    colour = Le(image, 40 + index * 4, 3);
                }
                (masked ? clear : solid) += 1;
                if (masked && colour != 0)
                    ++clearButColoured;
            }
        }
        EXPECT_EQ(clearButColoured, 0);
        EXPECT_GT(clear, 0);
        EXPECT_GT(solid, shape.size * shape.size / 3);
    }
}

TEST(AppIconGroup, IdsWithoutAnIconGroupGiveNoBytes)
{
    for (UINT id : {0u, 1u, 100u, 101u, 102u, 128u, 130u, 0xFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(res::IconGroupBytes(id).empty());
    }
}

} // namespace
