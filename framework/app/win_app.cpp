#include "framework/app/win_app.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QFont>

#include "framework/app/internal/toolkit_translations.h"
#include "framework/strings/gbk.h"
#include "framework/windows/input_translation.h"
#include "platform/desktop/desktop_api.h"
#include "platform/messages/end_signals.h"
#include "platform/messages/message_box.h"
#include "platform/kernel/waitable.h"
#include "platform/messages/window_messages.h"
#include "framework/icons/icon_resources.h"
#include "framework/resources/resource_catalog.h"
#include "framework/windows/dialog.h"

namespace {
CString ExecutableBaseName()
{
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    return UnicodeToGbk(QFileInfo(path).completeBaseName());
}

// A request to end from outside (a signal) ends the program as the user's Escape does. The boxes
// that are up are dismissed first (their loops end, and a worker waiting on its box goes on to its
// stop); then every dialog in its modal loop is cancelled, the main dialog last, which stops the
// worker, puts the line back and flushes the log on its way out.
void EndAsEscapeDoes()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QDialog*>(window); box != nullptr && box->isVisible())
            box->reject();
    }
    CDialog::CancelModalDialogs();
}
}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CApplicationBase)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR appName)
{
    if (appName != nullptr)
        m_pszAppName = appName;
}

CWinApp::~CWinApp() = default;

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return 0;
}

void CWinApp::SetRegistryKey(LPCSTR company)
{
    m_pszRegistryKey = company != nullptr ? company : "";
}

HICON CWinApp::LoadIcon(UINT id) const
{
    return framework::LoadIconResource(id);
}

void CWinApp::OnHelp()
{
    if (const std::optional<std::string_view> text = FindHelpText())
        AfxMessageBox(CString(*text), MB_OK | 0x40);
}

CWinApp* AfxGetApp()
{
    return dynamic_cast<CWinApp*>(AfxGetApplicationBase());
}

int AfxMessageBox(const CString& text, UINT type)
{
    const CWinApp* app = AfxGetApp();
    CString caption = app != nullptr && !app->m_pszAppName.IsEmpty() ? app->m_pszAppName : ExecutableBaseName();
    CWnd* main = AfxGetMainWnd();
    QWidget* owner = main != nullptr && platform::IsUiThread() ? main->Widget() : nullptr;
    return platform::ShowMessageBox(owner, GbkToUnicode(text), GbkToUnicode(caption), type);
}

BOOL AfxEnableControlContainer()
{
    return TRUE;
}

void AfxPrepareBeforeApplication()
{
    // No face is named after the Song typeface of the dialog templates here. Use the first
    // installed Song-style (Ming) CJK face, else a CJK sans face, so that Chinese texts never show
    // as boxes; with none of them, fontconfig's default face is used and the dialog is laid out
    // in its metrics.
    const QStringList songFaces = {
        QStringLiteral("AR PL UMing CN"),      QStringLiteral("AR PL UMing TW"),
        QStringLiteral("AR PL SungtiL GB"),    QStringLiteral("Noto Serif CJK SC"),
        QStringLiteral("Source Han Serif SC"), QStringLiteral("Noto Sans CJK SC"),
        QStringLiteral("WenQuanYi Zen Hei"),   QStringLiteral("WenQuanYi Micro Hei"),
        QStringLiteral("Droid Sans Fallback"),
    };
    for (const QString& windowsName : {QStringLiteral("宋体"), QStringLiteral("SimSun")})
        QFont::insertSubstitutions(windowsName, songFaces);
}

void AfxInitUserInterface()
{
    platform::InitUiThread();
    QApplication::setQuitOnLastWindowClosed(false);
    framework::LoadToolkitTranslations();
    InstallInputTranslation();
    if (CWinApp* app = AfxGetApp(); app != nullptr && app->m_pszAppName.IsEmpty())
        app->m_pszAppName = ExecutableBaseName();
}

int AfxWinMain(int argc, char** argv)
{
    AfxPrepareBeforeApplication();
    QApplication application(argc, argv);
    // Lets the desktop match the window to its installed entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("tarvelo"));
    AfxInitUserInterface();
    platform::OnEndSignals(EndAsEscapeDoes);
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return 1;
    if (!app->InitInstance())
        return app->ExitInstance();
    const int code = QApplication::exec();
    app->ExitInstance();
    return code;
}
