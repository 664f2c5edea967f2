// The embedded application icon and its conversions to Qt images and icons.
#include "res/icon.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QThread>

#include "embedded_files.h"
#include "res/icon_decoder.h"
#include "res/resource.h"

namespace res {

std::span<const unsigned char> IconGroupBytes(UINT id)
{
    if (id == IDI_APP_ICON)
        return {embedded::kAppIco, embedded::kAppIcoSize};
    return {};
}

std::vector<QImage> AppIconImages()
{
    return DecodeIco(IconGroupBytes(IDI_APP_ICON));
}

QIcon AppIcon()
{
    // Pixmaps exist only on the GUI thread of a GUI application; Qt aborts on one made earlier.
    const QCoreApplication* app = QCoreApplication::instance();
    if (qobject_cast<const QGuiApplication*>(app) == nullptr || QThread::currentThread() != app->thread())
        return {};
    QIcon icon;
    for (const QImage& image : AppIconImages())
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

} // namespace res
