// Icons from the resource catalog: one QIcon per group with every size, made only where pixmaps
// may be, kept once made; groups the catalog lacks give nothing.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <memory>
#include <vector>

#include "framework/icons/internal/icon_decoder.h"
#include "framework/icons/icon_resources.h"
#include "framework/resources/resource_catalog.h"
#include "res/catalog.h"
#include "res/icon.h"
#include "res/resource.h"

namespace {

// Returns null when an application object already exists, since Qt allows one per process.
// Otherwise the caller owns the new one, and its destruction at the end of the test lets the next
// test make another.
std::unique_ptr<QGuiApplication> EnsureGuiApplication()
{
    // The platform plugin is picked while the application is constructed, so the variable has to
    // be set before that. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps referring to argc and argv for as long as it lives, so these are
    // static and outlast the call.
    static int argc = 1;
    static char name[] = "test_framework";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() != nullptr)
        return nullptr;
    return std::make_unique<QGuiApplication>(argc, argv);
}

TEST(IconResource, IsNullWithoutAGuiApplication)
{
    // The test needs a process in which no application has been made yet, which depends on what
    // ran earlier.
    if (QCoreApplication::instance() != nullptr)
        GTEST_SKIP() << "an application object already exists in this process";
    res::InstallResources();
    const QIcon* icon = framework::LoadIconResource(IDI_APP_ICON);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isNull());
    // Images need no GUI application.
    EXPECT_EQ(framework::LoadIconImages(IDI_APP_ICON).size(), 3u);
}

TEST(IconResource, HoldsEachSizeAsDecodedAndNotBlank)
{
    const std::unique_ptr<QGuiApplication> app = EnsureGuiApplication();
    res::InstallResources();

    const QIcon* icon = framework::LoadIconResource(IDI_APP_ICON);
    ASSERT_NE(icon, nullptr);
    ASSERT_FALSE(icon->isNull());
    EXPECT_EQ(framework::LoadIconResource(IDI_APP_ICON), icon) << "made once and kept";
    const QList<QSize> sizes = icon->availableSizes();
    EXPECT_EQ(sizes.size(), 3);
    const std::vector<QImage> decoded = framework::LoadIconImages(IDI_APP_ICON);
    ASSERT_EQ(decoded.size(), 3u);
    EXPECT_EQ(decoded, framework::DecodeIco(res::IconGroupBytes(IDI_APP_ICON)));

    for (const QImage& expected : decoded) {
        const int side = expected.width();
        SCOPED_TRACE(side);
        EXPECT_TRUE(sizes.contains(QSize(side, side)));
        // The pixmap's own image format depends on the platform, so it is brought to ARGB32 before
        // the comparison with the decoded image.
        const QImage shown = icon->pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(shown.size(), QSize(side, side));
        EXPECT_EQ(shown, expected);
        int visible = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                visible += qAlpha(shown.pixel(x, y)) > 0 ? 1 : 0;
        EXPECT_GT(visible, 0);
        // Together with the check above, this wants both visible and fully transparent pixels: a
        // side of 16 would need 1 to 255 visible ones.
        EXPECT_LT(visible, side * side);
    }
}

// A group the catalog lacks, a catalog without icons and no catalog at all all mean "no icon".
TEST(IconResource, MissingGroupsGiveNothing)
{
    const std::unique_ptr<QGuiApplication> app = EnsureGuiApplication();
    const auto expectNone = [](UINT id) {
        EXPECT_EQ(framework::LoadIconResource(id), nullptr);
        EXPECT_TRUE(framework::LoadIconImages(id).empty());
    };
    res::InstallResources();
    expectNone(IDI_APP_ICON + 1);
    const ResourceCatalog withoutIcons{};
    SetResourceCatalog(&withoutIcons);
    expectNone(IDI_APP_ICON);
    SetResourceCatalog(nullptr);
    expectNone(IDI_APP_ICON);
    // The installed catalog is shared by the process, so the real one goes back for tests that run
    // later.
    res::InstallResources();
}

} // namespace
