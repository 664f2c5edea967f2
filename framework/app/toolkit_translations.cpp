#include "framework/app/internal/toolkit_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace framework {

bool LoadToolkitTranslations()
{
    QCoreApplication* application = QCoreApplication::instance();
    const QString name = QStringLiteral("tarveloToolkitTranslations");
    if (application == nullptr)
        return false;
    if (application->findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly) != nullptr)
        return true; // loaded for this application already
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    // "qt_zh_CN" gathers the toolkit modules' catalogues (qtbase_zh_CN and the others installed).
    auto* translator = new QTranslator(application);
    translator->setObjectName(name);
    if (!translator->load(chinese, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    // Dates and sizes in the file dialogs as the texts around them.
    QLocale::setDefault(chinese);
    return true;
}

} // namespace framework
