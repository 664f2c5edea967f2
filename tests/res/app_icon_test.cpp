// res::AppIcon: one QIcon with every size of the application icon, made only where pixmaps may be.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <memory>
#include <vector>

#include "res/icon.h"

namespace {

// Checks the application icon in two states: without an application object it must be null, and
// with one each size must match the separately decoded image pixel for pixel. The first test can
// run only while no application object exists. The second creates one if needed and destroys it on
// return.
TEST(AppIcon, IsNullWithoutAGuiApplication)
{
    if (QCoreApplication::instance() != nullptr)
        GTEST_SKIP() << "an application object already exists in this process";
    EXPECT_TRUE(res::AppIcon().isNull());
}

TEST(AppIcon, HoldsEachSizeAsDecodedAndNotBlank)
{
    // Has to happen before the application is constructed, since Qt picks its platform plugin
    // then; a non-empty outside setting is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication refers to argc and argv for its whole life, so both must outlive it.
    static int argc = 1;
    static char name[] = "test_res";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QGuiApplication> app;
    if (QCoreApplication::instance() == nullptr)
        app = std::make_unique<QGuiApplication>(argc, argv);

    const QIcon icon = res::AppIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_EQ(sizes.size(), 3);
    const std::vector<QImage> decoded = res::AppIconImages();
    ASSERT_EQ(decoded.size(), 3u);

    for (const QImage& expected : decoded) {
        const int side = expected.width();
        SCOPED_TRACE(side);
        EXPECT_TRUE(sizes.contains(QSize(side, side)));
        // QImage equality also compares formats, so the pixmap's image is converted before the
        // comparison.
        const QImage shown = icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(shown.size(), QSize(side, side));
        EXPECT_EQ(shown, expected);
        int visible = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                visible += qAlpha(shown.pixel(x, y)) > 0 ? 1 : 0;
        EXPECT_GT(visible, 0);
        EXPECT_LT(visible, side * side);
    }
}

} // namespace
