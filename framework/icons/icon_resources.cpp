// Icons from the resource catalog, decoded and kept as Qt icons.
#include "framework/icons/icon_resources.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QThread>
#include <map>

#include "framework/icons/internal/icon_decoder.h"
#include "framework/resources/resource_catalog.h"

namespace framework {

std::vector<QImage> LoadIconImages(UINT id)
{
    return DecodeIco(FindResourceIconGroup(id));
}

const QIcon* LoadIconResource(UINT id)
{
    const std::span<const unsigned char> bytes = FindResourceIconGroup(id);
    if (bytes.empty())
        return nullptr;
    // Pixmaps exist only on the GUI thread of a GUI application; Qt aborts on one made elsewhere.
    static const QIcon kNoIcon;
    const QCoreApplication* app = QCoreApplication::instance();
    if (qobject_cast<const QGuiApplication*>(app) == nullptr || QThread::currentThread() != app->thread())
        return &kNoIcon;
    // GUI thread only from here on, so the cache needs no lock. Icons are handles that programs
    // keep, so they are never freed.
    static auto* const icons = new std::map<UINT, const QIcon*>();
    if (const auto found = icons->find(id); found != icons->end())
        return found->second;
    auto* icon = new QIcon();
    for (const QImage& image : DecodeIco(bytes))
        icon->addPixmap(QPixmap::fromImage(image));
    icons->emplace(id, icon);
    return icon;
}

} // namespace framework
