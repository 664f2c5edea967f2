/*
 * Asks for a file and returns its name in two forms: the system's bytes, for opening it, and GBK
 * text, for messages. Each of the two functions first looks at its own replaceable chooser and
 * shows Qt's modal dialog only while that is empty. The choosers are process-wide, so one that is
 * set answers every later call until it is replaced or emptied.
 */
#include "framework/windows/file_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>

#include "framework/strings/gbk.h"
#include "framework/windows/wnd.h"

namespace {

// Handed out by reference so that SetSaveFileChooser can replace it; the function starts empty.
std::function<std::optional<std::string>()>& Chooser()
{
    static std::function<std::optional<std::string>()> chooser;
    return chooser;
}

std::function<std::optional<std::string>()>& OpenChooser()
{
    static std::function<std::optional<std::string>()> chooser;
    return chooser;
}

SaveFileChoice ChoiceOfPath(const std::string& path)
{
    // The path is kept byte for byte; only the display name is decoded to Unicode and then turned
    // into GBK.
    return SaveFileChoice{path, UnicodeToGbk(QFile::decodeName(QByteArray::fromStdString(path)))};
}

} // namespace

std::optional<SaveFileChoice> ChooseSaveFile(CWnd* owner, const CString& title)
{
    if (Chooser()) {
        const std::optional<std::string> path = Chooser()();
        if (!path)
            return std::nullopt;
        return ChoiceOfPath(*path);
    }
    QWidget* parent = owner != nullptr ? owner->Widget() : nullptr;
    const QString name = QFileDialog::getSaveFileName(parent, GbkToUnicode(title), QString(), QString(),
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
    // Qt gives an empty name when the user cancels.
    if (name.isEmpty())
        return std::nullopt;
    return SaveFileChoice{QFile::encodeName(name).toStdString(),
                          UnicodeToGbk(QDir::toNativeSeparators(name))};
}

std::optional<OpenFileChoice> ChooseOpenFile(CWnd* owner, const CString& title)
{
    if (OpenChooser()) {
        const std::optional<std::string> path = OpenChooser()();
        if (!path)
            return std::nullopt;
        return ChoiceOfPath(*path);
    }
    QWidget* parent = owner != nullptr ? owner->Widget() : nullptr;
    const QString name = QFileDialog::getOpenFileName(parent, GbkToUnicode(title));
    if (name.isEmpty())
        return std::nullopt;
    return OpenFileChoice{QFile::encodeName(name).toStdString(), UnicodeToGbk(QDir::toNativeSeparators(name))};
}

namespace framework_test {
void SetSaveFileChooser(std::function<std::optional<std::string>()> chooser)
{
    Chooser() = std::move(chooser);
}

void SetOpenFileChooser(std::function<std::optional<std::string>()> chooser)
{
    OpenChooser() = std::move(chooser);
}
} // namespace framework_test
