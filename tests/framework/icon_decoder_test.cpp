// Our .ico decoder: the application icon, hand-built icons of the other depths, and damaged data.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "res/icon.h"
#include "framework/icons/internal/icon_decoder.h"
#include "res/resource.h"

namespace {

using Bytes = std::span<const unsigned char>;

// The returned vector owns its bytes, so a test can cut or patch them while the span from
// IconGroupBytes stays as it was.
std::vector<unsigned char> AppIcoCopy()
{
    const Bytes ico = res::IconGroupBytes(IDI_APP_ICON);
    return {ico.begin(), ico.end()};
}

// Writes the low width bytes of value, lowest byte first, and drops the higher ones: 0x123456 with
// width 3 becomes 56 34 12, the blue, green, red order of a bitmap pixel. An offset past the end
// makes at() throw instead of writing outside the vector. Width must not exceed 4, since a shift
// by 32 is undefined.
void PutLe(std::vector<unsigned char>& d, std::size_t at, std::uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        d.at(at + static_cast<std::size_t>(i)) = static_cast<unsigned char>(value >> (8 * i));
}

TEST(DecodeIco, AppIconGivesThreeArgbImagesWithOneBitTransparency)
{
    const std::vector<QImage> images = framework::DecodeIco(res::IconGroupBytes(IDI_APP_ICON));
    ASSERT_EQ(images.size(), 3u);
    // Directory order, not size order: the decoder must return the images in the sequence in which
    // the icon lists them.
    const int sizes[] = {32, 16, 48};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QImage& image = images[i];
        EXPECT_EQ(image.size(), QSize(sizes[i], sizes[i]));
        EXPECT_EQ(image.format(), QImage::Format_ARGB32);
        int clear = 0, solid = 0, partial = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // Only an all-zero pixel counts as clear. A masked pixel that kept its colour with
                // alpha 0 would land in partial and fail the test.
                if (p == 0)
                    ++clear;
                else if (qAlpha(p) == 255)
                    ++solid;
                else
                    ++partial;
            }
        }
        EXPECT_GT(clear, 0);
        // Guards against a mask that hides nearly everything: more than a third must be opaque,
        // for example over 341 of the 1024 pixels at size 32.
        EXPECT_GT(solid, sizes[i] * sizes[i] / 3);
        EXPECT_EQ(partial, 0);
    }
}

// Qt's own ICO reader, where installed, is an independent reading of the same bytes. It agrees on
// every colour and on the masks of the paletted images; Qt 6.4 drops the AND mask of a 24-bit
// image and shows the (black) colour bits there instead, which is why icons are read with our decoder.
TEST(DecodeIco, AgreesWithQtsIcoReaderPixelForPixel)
{
    if (!QImageReader::supportedImageFormats().contains("ico"))
        GTEST_SKIP() << "Qt's ICO image plugin is not installed";
    const Bytes ico = res::IconGroupBytes(IDI_APP_ICON);
    // QBuffer works on this array through a pointer, so the array has to outlive both the buffer
    // and the reader.
    QByteArray bytes(reinterpret_cast<const char*>(ico.data()), static_cast<qsizetype>(ico.size()));
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    QImageReader reader(&buffer, "ico");
    ASSERT_EQ(reader.imageCount(), 3);

    const std::vector<QImage> ours = framework::DecodeIco(res::IconGroupBytes(IDI_APP_ICON));
    ASSERT_EQ(ours.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage theirs = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(theirs.isNull()) << reader.errorString().toStdString();
        const QImage* match = nullptr;
        // Images are paired by size rather than by index. The three sizes differ, so at most one
        // can match; with none, match stays null and the assertion below stops the test.
        for (const QImage& image : ours)
            match = image.size() == theirs.size() ? &image : match;
        ASSERT_NE(match, nullptr);
        const bool maskDropped = i == 0; // the 24-bit image
        int colourDifferences = 0, maskDifferences = 0;
        for (int y = 0; y < theirs.height(); ++y) {
            for (int x = 0; x < theirs.width(); ++x) {
                const QRgb a = theirs.pixel(x, y), b = match->pixel(x, y);
                // Where our pixel is visible, the whole value must agree. Where ours is
                // transparent, theirs must be too, whatever colour lies beneath it; the first
                // image may show opaque black there instead.
                if (qAlpha(b) != 0)
                    colourDifferences += a == b ? 0 : 1;
                else if (qAlpha(a) != 0)
                    maskDifferences += maskDropped && a == qRgb(0, 0, 0) ? 0 : 1;
            }
        }
        EXPECT_EQ(colourDifferences, 0);
        EXPECT_EQ(maskDifferences, 0);
    }
}

// A one-image icon built from parts, for the depths the application icon does not use.
struct Handmade {
    // Build stores width and height in one directory byte each, so they must stay within 1 to 255.
    // Both pixels and masked need width * height entries, or at() throws.
    int width;
    int height;
    // Below 24 bits, Build packs each pixel inside a single byte, which works for 1, 2, 4 and 8
    // bits but not for 16.
    int bits;
    std::vector<QRgb> palette;         // paletted depths only
    std::vector<std::uint32_t> pixels; // palette index, or 0xAARRGGBB for 24/32 bits; top row first
    std::vector<bool> masked;          // top row first
};

// Lays out a 6-byte directory header, one 16-byte entry, a 40-byte bitmap header, the palette, the
// colour rows and finally the mask rows.
std::vector<unsigned char> Build(const Handmade& h)
{
    // Rows are padded to a multiple of 4 bytes. Five 1-bit pixels take (5 + 31) / 32 * 4 = 4
    // bytes; three 24-bit pixels fill 9 bytes and take 12.
    const std::size_t colourStride = (static_cast<std::size_t>(h.width * h.bits) + 31) / 32 * 4;
    const std::size_t maskStride = (static_cast<std::size_t>(h.width) + 31) / 32 * 4;
    const std::size_t imageSize =
        40 + h.palette.size() * 4 + (colourStride + maskStride) * static_cast<std::size_t>(h.height);
    // The vector starts zeroed. Fields not written below, such as the compression at img + 16,
    // rely on that, and so does the OR-ing of pixel and mask bits.
    std::vector<unsigned char> d(22 + imageSize);
    PutLe(d, 2, 1, 2);
    PutLe(d, 4, 1, 2);
    PutLe(d, 6, static_cast<std::uint32_t>(h.width), 1);
    PutLe(d, 7, static_cast<std::uint32_t>(h.height), 1);
    PutLe(d, 10, 1, 2);
    PutLe(d, 12, static_cast<std::uint32_t>(h.bits), 2);
    PutLe(d, 14, static_cast<std::uint32_t>(imageSize), 4);
    // The image data starts right after the header and the single entry, at 6 + 16 = 22.
    PutLe(d, 18, 22, 4);
    const std::size_t img = 22;
    PutLe(d, img + 0, 40, 4);
    PutLe(d, img + 4, static_cast<std::uint32_t>(h.width), 4);
    // The bitmap header counts colour rows and mask rows together, hence twice the visible height.
    PutLe(d, img + 8, static_cast<std::uint32_t>(2 * h.height), 4);
    PutLe(d, img + 12, 1, 2);
    PutLe(d, img + 14, static_cast<std::uint32_t>(h.bits), 2);
    PutLe(d, img + 32, static_cast<std::uint32_t>(h.palette.size()), 4);
    // Palette entries are stored as blue, green, red and a zero byte, so the alpha of the QRgb
    // value is cleared first.
    for (std::size_t i = 0; i < h.palette.size(); ++i)
        PutLe(d, img + 40 + i * 4, h.palette[i] & 0xFFFFFFu, 4);
    const std::size_t colourAt = img + 40 + h.palette.size() * 4;
    const std::size_t maskAt = colourAt + colourStride * static_cast<std::size_t>(h.height);
    for (int y = 0; y < h.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(h.height - 1 - y); // bottom-up
        for (int x = 0; x < h.width; ++x) {
            const std::uint32_t value = h.pixels.at(static_cast<std::size_t>(y * h.width + x));
            const std::size_t bitPos = static_cast<std::size_t>(x * h.bits);
            if (h.bits >= 24) {
                PutLe(d, colourAt + row * colourStride + bitPos / 8, value, h.bits / 8);
            } else {
                // The leftmost pixel takes the highest bits. At 4 bits, x = 0 gives shift 4 and x
                // = 1 gives shift 0. The value must fit in the depth, or it would spill into its
                // neighbour's bits.
                const int shift = 8 - h.bits - static_cast<int>(bitPos % 8);
                d.at(colourAt + row * colourStride + bitPos / 8) |=
                    static_cast<unsigned char>(value << shift);
            }
            // A set mask bit means transparent, again with the leftmost pixel highest: x = 4 sets
            // 0x08. Mask rows run bottom-up like the colour rows.
            if (h.masked.at(static_cast<std::size_t>(y * h.width + x)))
                d.at(maskAt + row * maskStride + static_cast<std::size_t>(x / 8)) |=
                    static_cast<unsigned char>(0x80 >> (x % 8));
        }
    }
    return d;
}

struct DepthCase {
    // Also serves as the test name suffix, so it may hold only letters, digits and underscores.
    const char* name;
    Handmade icon;
    std::vector<QRgb> expected; // top row first
};

// GoogleTest finds this by argument type and prints the name; otherwise it would dump the raw
// bytes of the struct.
void PrintTo(const DepthCase& c, std::ostream* os)
{
    *os << c.name;
}

class DecodeIcoDepths : public testing::TestWithParam<DepthCase> {};

// Compares full ARGB values, so a masked pixel must come back as 0 and a wrong row stride shows up
// from the second row on.
TEST_P(DecodeIcoDepths, DecodesPixelsMaskAndRowPadding)
{
    const DepthCase& c = GetParam();
    const std::vector<unsigned char> ico = Build(c.icon);
    const std::vector<QImage> images = framework::DecodeIco(ico);
    ASSERT_EQ(images.size(), 1u);
    const QImage& image = images[0];
    ASSERT_EQ(image.size(), QSize(c.icon.width, c.icon.height));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            EXPECT_EQ(image.pixel(x, y), c.expected.at(static_cast<std::size_t>(y * image.width() + x)))
                << "pixel " << x << "," << y;
}

// Fully opaque values. Build strips the alpha from palette entries, so the decoder has to supply
// the 0xFF itself.
constexpr QRgb kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;

// Widths of 3 and 5 pixels leave padding at the end of every colour and mask row.
INSTANTIATE_TEST_SUITE_P(
    Depths, DecodeIcoDepths,
    testing::Values(
        DepthCase{"one_bit",
                  {5, 2, 1, {kBlue, kWhite}, {0, 1, 0, 1, 1, 1, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 1, 0, 0, 0, 0}},
                  {kBlue, kWhite, kBlue, kWhite, 0, 0, kBlue, kWhite, kBlue, kBlue}},
        DepthCase{"four_bit",
                  {3, 2, 4, {kRed, kGreen, kBlue}, {2, 1, 0, 0, 2, 1}, {0, 1, 0, 0, 0, 0}},
                  {kBlue, 0, kRed, kRed, kBlue, kGreen}},
        DepthCase{"twenty_four_bit",
                  {3, 1, 24, {}, {0x123456, 0xABCDEF, 0x000001}, {0, 0, 1}},
                  {0xFF123456u, 0xFFABCDEFu, 0}},
        // With alpha present the mask no longer decides.
        DepthCase{"thirty_two_bit_alpha",
                  {3, 1, 32, {}, {0x80102030u, 0x00FFFFFFu, 0xFF405060u}, {1, 0, 0}},
                  {0x80102030u, 0x00FFFFFFu, 0xFF405060u}},
        // Without any alpha it is an old-style image and the mask does.
        DepthCase{"thirty_two_bit_no_alpha",
                  {3, 1, 32, {}, {0x102030u, 0x405060u, 0x708090u}, {0, 1, 0}},
                  {0xFF102030u, 0, 0xFF708090u}}),
    [](const testing::TestParamInfo<DepthCase>& info) { return std::string(info.param.name); });

// A cut anywhere rejects the whole icon, even when the earlier images are still complete. The
// intact copy is decoded first, so that a rejection can only come from the missing bytes.
TEST(DecodeIco, EveryTruncationOfTheAppIconIsRejected)
{
    const std::vector<unsigned char> ico = AppIcoCopy();
    ASSERT_EQ(framework::DecodeIco(ico).size(), 3u);
    for (std::size_t length = 0; length < ico.size(); ++length) {
        std::vector<unsigned char> part(ico.begin(), ico.begin() + static_cast<std::ptrdiff_t>(length));
        ASSERT_TRUE(framework::DecodeIco(part).empty())
            << "accepted " << length << " of " << ico.size() << " bytes";
    }
}

struct Damage {
    const char* what;
    std::size_t at; // absolute offset in the app icon
    std::uint32_t value;
    // Number of bytes overwritten; it has to equal the size of the field, or the neighbouring
    // field changes too.
    int width;
};

// The first image follows the 6-byte header and three 16-byte entries, at offset 54.
constexpr std::size_t kImage0 = 6 + 3 * 16; // the 32-pixel, 24-bit image
constexpr std::size_t kEntry1 = 6 + 16;     // directory entry of the 16-pixel, 8-bit image

TEST(DecodeIco, DamagedFieldsAreRejected)
{
    const std::vector<unsigned char> original = AppIcoCopy();
    ASSERT_GE(original.size(), kImage0 + 40);
    // Bytes 12 and 13 of the entry are the low half of the image offset, which is enough while the
    // image starts below 65536.
    const std::size_t image1 = original[kEntry1 + 12] | original[kEntry1 + 13] << 8;
    // Each case breaks one field and leaves the rest valid. Four directory entries would end at 6
    // + 64 = 70, beyond the first image at 54. The offset 0xFFFFFFF0 plus the image size wraps
    // around in 32 bits, so a bounds check that adds them that way would pass. Height 32 is even
    // but not twice the width's 32 rows. The last value is written as 89 50 4E 47, the start of
    // the PNG signature.
    const Damage cases[] = {
        {"reserved word set", 0, 1, 2},
        {"cursor, not icon", 2, 2, 2},
        {"no images", 4, 0, 2},
        {"directory runs into the first image", 4, 4, 2},
        {"directory runs past the end", 4, 0xFFFF, 2},
        {"entry width differs from the header", 6, 31, 1},
        {"entry size runs past the end", 6 + 8, 0xFFFFFFFF, 4},
        {"entry offset past the end", 6 + 12, 0xFFFFFFF0, 4},
        {"entry offset inside the directory", 6 + 12, 10, 4},
        {"two entries share bytes", kEntry1 + 12, kImage0, 4},
        {"header size too small", kImage0 + 0, 39, 4},
        {"header size past the image", kImage0 + 0, 0x7FFFFFFF, 4},
        {"width zero", kImage0 + 4, 0, 4},
        {"width negative", kImage0 + 4, static_cast<std::uint32_t>(-32), 4},
        {"height odd", kImage0 + 8, 63, 4},
        {"height not doubled", kImage0 + 8, 32, 4},
        {"height negative", kImage0 + 8, static_cast<std::uint32_t>(-64), 4},
        {"planes zero", kImage0 + 12, 0, 2},
        {"seven bits per pixel", kImage0 + 14, 7, 2},
        {"sixteen bits per pixel", kImage0 + 14, 16, 2},
        {"compressed", kImage0 + 16, 1, 4},
        {"palette larger than the depth allows", image1 + 32, 257, 4},
        {"pixels index past a short palette", image1 + 32, 2, 4},
        {"embedded PNG", image1, 0x474E5089, 4},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        // A fresh copy for each case keeps one damage from hiding the next.
        std::vector<unsigned char> ico = original;
        PutLe(ico, d.at, d.value, d.width);
        // Damage to one image must discard all three, not just the broken one.
        EXPECT_TRUE(framework::DecodeIco(ico).empty());
    }
}

} // namespace
