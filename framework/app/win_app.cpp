#include "framework/app/win_app.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>

#include "framework/strings/gbk.h"
#include "framework/windows/input_translation.h"
#include "platform/desktop/desktop_api.h"
#include "platform/messages/message_box.h"
#include "platform/kernel/waitable.h"
#include "platform/messages/window_messages.h"
#include "res/icon.h"
#include "res/resource.h"
#include "res/string_table.h"

namespace {
CWinApp* g_app = nullptr;

CString ExecutableBaseName()
{
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    return UnicodeToGbk(QFileInfo(path).completeBaseName());
}
}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR appName)
{
    if (appName != nullptr)
        m_pszAppName = appName;
    g_app = this;
}

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
}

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
    if (id != IDI_APP_ICON)
        return nullptr;
    static const auto* icon = new QIcon(res::AppIcon());
    return icon;
}

HCURSOR CWinApp::LoadStandardCursor(std::uintptr_t id) const
{
    return LoadCursorA(nullptr, id);
}

void CWinApp::OnHelp()
{
    CString text;
    if (text.LoadString(IDS_HELP_TEXT))
        AfxMessageBox(text, MB_OK | 0x40);
}

CWinApp* AfxGetApp()
{
    return g_app;
}

CWnd* AfxGetMainWnd()
{
    return g_app != nullptr ? g_app->m_pMainWnd : nullptr;
}

int AfxMessageBox(const CString& text, UINT type)
{
    CString caption = g_app != nullptr && !g_app->m_pszAppName.IsEmpty() ? g_app->m_pszAppName : ExecutableBaseName();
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
    InstallInputTranslation();
    if (g_app != nullptr && g_app->m_pszAppName.IsEmpty())
        g_app->m_pszAppName = ExecutableBaseName();
}

int AfxWinMain(int argc, char** argv)
{
    AfxPrepareBeforeApplication();
    QApplication application(argc, argv);
    // Lets the desktop match the window to its installed entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("tarvelo"));
    AfxInitUserInterface();
    if (g_app == nullptr)
        return 1;
    if (!g_app->InitInstance())
        return g_app->ExitInstance();
    const int code = QApplication::exec();
    g_app->ExitInstance();
    return code;
}
