#include "framework/windows/file_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>

#include "framework/strings/gbk.h"
#include "framework/windows/wnd.h"

namespace {

std::function<std::optional<std::string>()>& Chooser()
{
    static std::function<std::optional<std::string>()> chooser;
    return chooser;
}

} // namespace

std::optional<SaveFileChoice> ChooseSaveFile(CWnd* owner, const CString& title)
{
    if (Chooser()) {
        const std::optional<std::string> path = Chooser()();
        if (!path)
            return std::nullopt;
        return SaveFileChoice{*path, UnicodeToGbk(QFile::decodeName(QByteArray::fromStdString(*path)))};
    }
    QWidget* parent = owner != nullptr ? owner->Widget() : nullptr;
    const QString name = QFileDialog::getSaveFileName(parent, GbkToUnicode(title), QString(), QString(),
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty())
        return std::nullopt;
    return SaveFileChoice{QFile::encodeName(name).toStdString(),
                          UnicodeToGbk(QDir::toNativeSeparators(name))};
}

namespace framework_test {
void SetSaveFileChooser(std::function<std::optional<std::string>()> chooser)
{
    Chooser() = std::move(chooser);
}
} // namespace framework_test
