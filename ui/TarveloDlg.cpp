/*
 * Sets the main dialog up, routes its messages and takes it down. The starting settings go from
 * the constructor into members, from there into the controls, and the worker is started last, once
 * the lists and the status bar it reports to are ready. After that the message map brings in the
 * worker's messages and the user's changes. What is to be sent is left in a shared SendState by
 * PublishSendState, since the send request itself carries no data. Closing stops the worker before
 * the log, so no byte arrives after the log's last write.
 */
#include "ui/TarveloDlg.h"

#include "framework/strings/utf8.h"
#include "framework/windows/data_exchange.h"
#include "framework/windows/paint_dc.h"
#include "framework/app/win_app.h"
#include "platform/desktop/desktop_api.h"
#include "serial/FileSend.h"
#include "serial/PortMessages.h"
#include "serial/SendState.h"
#include "ui/UiTexts.h"

namespace {

// Status-bar placement: a bar of this height along the bottom edge of the client area.
constexpr int kStatusBarHeight = 20;
constexpr int kCountPaneWidth = 100;
// The panes: the two counts, the port's state (taking the room left), and the link, as wide as
// its address with this much to spare for its frame.
constexpr int kStatePane = 2;
constexpr int kLinkPane = 3;
constexpr int kLinkPaneSpare = 8;
constexpr UINT kControlBarFirstId = 0xE800;
constexpr UINT kControlBarLastId = 0xE8FF;
constexpr UINT kLeftOverId = 0xE701;

const char* const kPortItems[] = {"com1", "com2"};
const char* const kBaudItems[] = {"1200", "2400", "4800", "9600", "19200", "38400", "115200"};
const char* const kDataBitsItems[] = {"5", "6", "7", "8"};
// An item's position is the code handed to the port: keep this order.
const char* const kStopBitsItems[] = {"One", "One5", "Two"};
// Positions count here too: a starting parity of 2 selects Even.
const char* const kParityItems[] = {"None", "Odd", "Even", "Mark", "Space"};

}  // namespace

// The port, baud and data-bits boxes map both a picked and a typed value, and either restarts the
// worker; stop bits and parity answer only to a pick.
BEGIN_MESSAGE_MAP(CTarveloDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_MESSAGE(WM_PORT_RX_BYTE, &CTarveloDlg::OnPortRxByte)
ON_MESSAGE(WM_PORT_TX_BYTE, &CTarveloDlg::OnPortTxByte)
ON_MESSAGE(WM_PORT_WORKER_EXIT, &CTarveloDlg::OnPortWorkerExit)
ON_MESSAGE(WM_PORT_STATE, &CTarveloDlg::OnPortState)
ON_MESSAGE(WM_PORT_FILE_END, &CTarveloDlg::OnPortFileEnd)
ON_MESSAGE(WM_FINDREPLACE, &CTarveloDlg::OnFindReplace)
ON_WM_TIMER()
ON_WM_SETCURSOR()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_CHECK_HEX_DISPLAY, &CTarveloDlg::OnBnClickedHexDisplay)
ON_BN_CLICKED(IDC_BUTTON_CLEAR, &CTarveloDlg::OnBnClickedClear)
ON_BN_CLICKED(IDC_CHECK_PAUSE_RECEIVE, &CTarveloDlg::OnBnClickedPauseReceive)
ON_BN_CLICKED(IDC_BUTTON_SEND, &CTarveloDlg::OnBnClickedSend)
ON_BN_CLICKED(IDC_CHECK_AUTO_SEND, &CTarveloDlg::OnBnClickedAutoSend)
ON_CBN_SELCHANGE(IDC_COMBO_PORT, &CTarveloDlg::OnCbnSelchangePort)
ON_CBN_EDITCHANGE(IDC_COMBO_PORT, &CTarveloDlg::OnCbnEditchangeSetting)
ON_CBN_DROPDOWN(IDC_COMBO_PORT, &CTarveloDlg::OnCbnDropdownPort)
ON_CBN_SELCHANGE(IDC_COMBO_BAUD, &CTarveloDlg::OnCbnSelchangeBaud)
ON_CBN_EDITCHANGE(IDC_COMBO_BAUD, &CTarveloDlg::OnCbnEditchangeSetting)
ON_CBN_EDITCHANGE(IDC_COMBO_DATA_BITS, &CTarveloDlg::OnCbnEditchangeSetting)
ON_CBN_SELCHANGE(IDC_COMBO_DATA_BITS, &CTarveloDlg::OnCbnSelchangeDataBits)
ON_CBN_SELCHANGE(IDC_COMBO_STOP_BITS, &CTarveloDlg::OnCbnSelchangeFraming)
ON_CBN_SELCHANGE(IDC_COMBO_PARITY, &CTarveloDlg::OnCbnSelchangeFraming)
ON_BN_CLICKED(IDC_CHECK_HEX_SEND, &CTarveloDlg::OnBnClickedHexSend)
END_MESSAGE_MAP()

CTarveloDlg::CTarveloDlg(CWnd* parent) : CTarveloDlg(StartSettings{}, parent) {}

// The text settings go straight into the members that the data exchange shows. The stop-bits and
// parity positions wait in their own members, because their lists have no items to select until
// OnInitDialog fills them. m_settingsAtClose begins as the starting settings, so it holds usable
// values before any close.
CTarveloDlg::CTarveloDlg(const StartSettings& start, CWnd* parent)
    : CDialog(IDD_MAIN_DIALOG, parent),
      m_evStop(FALSE, FALSE),
      m_strBaud(start.baud),
      m_strDataBits(start.dataBits),
      m_strPort(start.port),
      m_strInterval("1000"),
      m_sendState(std::make_shared<SendState>()),
      m_fileSlot(std::make_shared<FileSendSlot>()),
      m_nStartStopBits(start.stopBits),
      m_nStartParity(start.parity),
      m_settingsAtClose(start)
{
    m_hIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDI_APP_ICON) : nullptr;
}

// By now every way out of the dialog has stopped the worker.
CTarveloDlg::~CTarveloDlg() = default;

void CTarveloDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_EDIT_RECEIVE, m_strReceive);
    DDX_Check(pDX, IDC_CHECK_HEX_DISPLAY, m_bHexDisplay);
    DDX_Check(pDX, IDC_CHECK_PAUSE_RECEIVE, m_bPauseReceive);
    DDX_CBString(pDX, IDC_COMBO_BAUD, m_strBaud);
    DDX_CBString(pDX, IDC_COMBO_DATA_BITS, m_strDataBits);
    DDX_Control(pDX, IDC_COMBO_BAUD, m_cbBaud);
    DDX_Control(pDX, IDC_COMBO_DATA_BITS, m_cbDataBits);
    DDX_Control(pDX, IDC_COMBO_STOP_BITS, m_cbStopBits);
    DDX_Control(pDX, IDC_COMBO_PARITY, m_cbParity);
    DDX_Control(pDX, IDC_COMBO_PORT, m_cbPort);
    DDX_CBString(pDX, IDC_COMBO_PORT, m_strPort);
    DDX_Text(pDX, IDC_EDIT_SEND, m_strSend);
    DDX_Check(pDX, IDC_CHECK_HEX_SEND, m_bHexSend);
    DDX_Check(pDX, IDC_CHECK_AUTO_SEND, m_bAutoSend);
    DDX_Text(pDX, IDC_EDIT_INTERVAL, m_strInterval);
    // Only a read from the controls can change the members, so showing them publishes nothing.
    if (pDX->m_bSaveAndValidate)
        PublishSendState();
}

BOOL CTarveloDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    AppendSystemMenuAbout();
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    m_hHandCursor = LoadCursorA(nullptr, IDC_HAND);
    if (CWnd* receive = GetDlgItem(IDC_EDIT_RECEIVE))
        receive->SetAccessibleName(ui_text::kReceiveBoxName);

    RECT client;
    GetClientRect(&client);
    // A status bar that cannot be made ends the set-up here, before the lists are filled and the
    // worker is started.
    if (!m_wndStatusBar.Create(this, CStatusBar::WS_CHILD_VISIBLE_BOTTOM, AFX_IDW_STATUS_BAR))
        return TRUE;
    const UINT indicators[] = {ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR};
    if (!m_wndStatusBar.SetIndicators(indicators, 4))
        return TRUE;
    RepositionBars(kControlBarFirstId, kControlBarLastId, kLeftOverId);
    m_wndStatusBar.SetPaneInfo(0, ID_SEPARATOR, SBPS_NORMAL, kCountPaneWidth);
    m_wndStatusBar.SetPaneInfo(1, ID_SEPARATOR, SBPS_NORMAL, kCountPaneWidth);
    m_wndStatusBar.SetPaneInfo(kStatePane, ID_SEPARATOR, SBPS_STRETCH, 0);
    // The link's leading blanks are its text's, but the address is what must show.
    m_wndStatusBar.SetPaneInfo(kLinkPane, ID_SEPARATOR, SBPS_NORMAL | SBPS_RIGHTALIGN,
                               m_wndStatusBar.GetTextWidth(ui_text::kLinkAddress) + kLinkPaneSpare);
    // The bar's final place, set over the one from RepositionBars: in a client area 400 high its
    // top is at 380.
    m_wndStatusBar.MoveWindow(0, client.bottom - kStatusBarHeight, client.right - client.left, kStatusBarHeight,
                              TRUE);
    m_wndStatusBar.SetPaneText(0, ui_text::kSendPaneInitial, FALSE);
    m_wndStatusBar.SetPaneText(1, ui_text::kReceivePaneInitial, FALSE);
    m_wndStatusBar.SetPaneText(kLinkPane, ui_text::kLinkPaneText, FALSE);
    m_wndStatusBar.InvalidateRect(nullptr, TRUE);

    for (const char* item : kPortItems)
        m_cbPort.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    FillPortList();
    for (const char* item : kBaudItems)
        m_cbBaud.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    for (const char* item : kDataBitsItems)
        m_cbDataBits.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    for (const char* item : kStopBitsItems)
        m_cbStopBits.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    for (const char* item : kParityItems)
        m_cbParity.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    // Needs the items added above. Selecting by message sends no CBN_SELCHANGE, so
    // OnCbnSelchangeFraming does not restart a worker that has not started yet.
    m_cbStopBits.SendMessage(CB_SETCURSEL, static_cast<WPARAM>(m_nStartStopBits));
    m_cbParity.SendMessage(CB_SETCURSEL, static_cast<WPARAM>(m_nStartParity));

    // Last, because it reads the stop-bits and parity boxes, and the worker's reports are shown in
    // the status bar's panes.
    StartListenThread();
    return TRUE;
}

void CTarveloDlg::OnPaint()
{
    if (IsIconic()) {
        // Must be made even though only an icon is drawn: it validates the window, and without
        // that WM_PAINT would keep coming.
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, static_cast<WPARAM>(dc.GetSafeHdc()), 0);
        const int cxIcon = GetSystemMetrics(SM_CXICON);
        const int cyIcon = GetSystemMetrics(SM_CYICON);
        RECT rect;
        GetClientRect(&rect);
        // Centres the icon, an odd spare pixel going to the left: 37 wide with a 32 icon gives (5
        // + 1) / 2 = 3.
        const int x = (rect.right - rect.left - cxIcon + 1) / 2;
        const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialog::OnPaint();
    }
}

HCURSOR CTarveloDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

// The worker is stopped before the default handling lets the window go. OnDestroy then stops it
// again, so StopListenThread must accept a call with no worker running.
void CTarveloDlg::OnClose()
{
    StopListenThread();
    if (m_bAutoSend)
        KillTimer(IDT_AUTO_SEND);
    Default();
}

// Enter and Escape end the dialog without WM_CLOSE: the worker is stopped here, before the
// dialog object can go away.
void CTarveloDlg::OnDestroy()
{
    // Read now because the child boxes still exist while the parent handles WM_DESTROY. A list
    // without a selection gives CB_ERR, -1, as its position.
    m_settingsAtClose = {m_strPort, m_strBaud, m_strDataBits, m_cbStopBits.GetCurSel(), m_cbParity.GetCurSel()};
    StopListenThread();
    if (m_bAutoSend)
        KillTimer(IDT_AUTO_SEND);
    // After the worker: every byte the dialog took is in the file, synced.
    StopLog();
}

// Call after any change to the send text, its form, the UTF-8 tick or the line end, and before
// posting a send request. The box's text is held as GBK: 中 is d6 d0 there and goes out as e4 b8 ad
// with the tick on.
void CTarveloDlg::PublishSendState()
{
    // The send box's text form goes out as UTF-8 while the UTF-8 tick is on; hex pairs are hex.
    m_sendState->Publish(m_bUtf8Text && !m_bHexSend ? GbkToUtf8(m_strSend) : m_strSend, m_bHexSend,
                         SendLineEnd());
}
