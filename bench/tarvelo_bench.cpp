// tarvelo_bench: how fast the real main dialog takes a flood of received bytes, and what it costs.
//
// Each case runs in a process of its own (so peak memory is the case's own): a pseudo-terminal
// pair whose slave is "com1", the main dialog created as the program creates it (headless, Qt's
// offscreen platform), a writer thread that pushes N bytes into the master as fast as the dialog's
// worker takes them, and a 10 ms probe timer on the user-interface thread. A case ends when the
// receive count reaches N and the view has laid out and painted the tail; then the stored and
// shown texts, panes and caption are checked against what was written.
//
// One line per case, key=value pairs, for scripts to compare between commits:
//   case=hex-binary-10MB form=hex data=binary bytes=10000000 mbps=... cpu_s_per_mb=... ...
// and one "case=idle" line: CPU use with the port open and nothing arriving.
// MB means 10^6 bytes; memory figures are in MiB. Run with --help for the options.
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bench/bench_measure.h"
#include "framework/app/win_app.h"
#include "framework/strings/gbk.h"
#include "framework/strings/history_store.h"
#include "framework/text_view/byte_text_view.h"
#include "framework/windows/file_dialog.h"
#include "platform/kernel/threads.h"
#include "platform/messages/window_messages.h"
#include "platform/serial/serial_api.h"
#include "res/catalog.h"
#include "tests/support/pty_pair.h"
#include "ui/TarveloDlg.h"

namespace {

using bench::Clock;
using bench::DataKind;
using bench::DataSource;

constexpr double kMB = 1e6;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kProbeMs = 10;
// Kept as GBK bytes because the pane text is compared as a CString; the label on screen is
// Unicode, so the flood case passes this through GbkToUnicode before comparing there.
const char* const kReceivePane = "\xbd\xd3\xca\xd5 "; // "接收 " in GBK

// The application object: names the worker's message boxes and installs the resources, as the
// program's does.
class BenchApp : public CWinApp {
public:
    BenchApp() : CWinApp("Tarvelo") { res::InstallResources(); }
};

// The main dialog with the state the checks read.
class BenchDlg : public CTarveloDlg {
public:
    using CTarveloDlg::m_bHexDisplay;
    using CTarveloDlg::m_nRecvCount;
    using CTarveloDlg::m_strReceive;
    using CTarveloDlg::m_strRecvHex;
    using CTarveloDlg::m_strRecvText;
    using CTarveloDlg::m_wndStatusBar;
};

// One flood case. CasesOf fills it by position (hex, data, bytes), so reordering these fields
// changes what its braces mean. A size of zero bytes would leave the per-byte and per-MB figures
// without a divisor.
struct CaseSpec {
    bool hex = false;
    DataKind data = DataKind::Lines;
    std::size_t bytes = 0;

    std::string Form() const { return hex ? "hex" : "text"; }
    std::string Data() const
    {
        return data == DataKind::Lines ? "lines" : data == DataKind::Binary ? "binary" : "devlog";
    }
    // The name is both the case= value in the output and the key that --cases is matched against,
    // so a change of format changes both. %g drops trailing zeros: hex with Binary and 10000000
    // bytes gives "hex-binary-10MB", and 500000 bytes end in "0.5MB".
    std::string Name() const
    {
        char size[32];
        std::snprintf(size, sizeof(size), "%gMB", static_cast<double>(bytes) / kMB);
        return Form() + "-" + Data() + "-" + size;
    }
};

// What the command line sets, with the defaults used when an option is absent. In `forms`, false
// stands for text and true for hex, as in CaseSpec::hex. The order within the lists is the order
// in which the cases run.
struct Options {
    std::vector<bool> forms{false, true};
    std::vector<DataKind> data{DataKind::Lines, DataKind::Binary};
    double historyScale = 0; // > 0: the long-history cases, their sizes times this
    std::vector<double> sizesMB{1, 10};
    std::vector<std::string> only;  // case names; empty: all combinations
    double idleSeconds = 10;
    double afterIdleSeconds = 2;
    double timeoutSeconds = 300;
    bool fork = true;
    std::string logPath;  // empty: no receive log
};

void Usage()
{
    std::printf(
        "usage: tarvelo_bench [options]\n"
        "  --forms=text,hex        display forms to run (default both)\n"
        "  --data=lines,binary,devlog  data to send: printable lines with CR LF, random bytes, a\n"
        "                          board's log lines (default lines,binary)\n"
        "  --history[=SCALE]       the long-history cases instead: 2000 MB in the text view and\n"
        "                          1000 MB in the hex view, of each kind of data, sizes times SCALE\n"
        "                          (default 1; 0.01 runs them at 20 and 10 MB)\n"
        "  --sizes=1,10            history sizes in MB (10^6 bytes; fractions allowed; default 1,10)\n"
        "  --cases=NAME,...        only these cases, e.g. hex-binary-10MB (overrides the three above)\n"
        "  --idle=SECONDS          idle measurement with the port open (default 10; 0 skips it)\n"
        "  --after-idle=SECONDS    CPU use after each flood, history on screen (default 2; 0 skips it)\n"
        "  --timeout=SECONDS       give up a case after this long (default 300)\n"
        "  --log=FILE              keep the receive log in FILE during each flood (emptied first);\n"
        "                          the case then also checks the file against what was written\n"
        "  --no-fork               run the cases in this process (for profilers; peak memory then\n"
        "                          covers every case so far)\n"
        "Output: one line of key=value pairs per case; exit code 1 if a case failed or was inexact.\n");
}

// Splits at commas and drops empty parts: "a,,b" gives a and b, and an empty text gives no parts.
std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        // Steps over the comma, or past the end after the last part, which stops the loop. For
        // "1,10" the parts start at 0 and 2, and the next start, 5, exceeds the length 4.
        start = end + 1;
    }
    return parts;
}

// Takes the text only if all of it is one number that is not negative; otherwise returns nothing,
// as for "", "5x" or "-1".
std::optional<double> ParseNumber(const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Written as !(value >= 0) rather than value < 0 so that "nan", which strtod accepts, is
    // refused too: every comparison with NaN is false.
    if (end == text.c_str() || *end != '\0' || !(value >= 0))
        return std::nullopt;
    return value;
}

// Reads the arguments from left to right into *options. A list option replaces the earlier list
// instead of adding to it. On false, *options may be partly changed, so main then prints the usage
// and exits with 2 without using it.
bool ParseOptions(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t eq = arg.find('=');
        // Without '=' eq is npos, so substr takes the whole argument as the key and the value
        // stays empty. That is how a bare --history comes to mean scale 1 and a bare --log is
        // refused.
        const std::string key = arg.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : arg.substr(eq + 1);
        if (key == "--help" || key == "-h") {
            Usage();
            std::exit(0);
        } else if (key == "--no-fork") {
            options->fork = false;
        } else if (key == "--forms") {
            options->forms.clear();
            for (const std::string& f : Split(value)) {
                if (f != "text" && f != "hex")
                    return false;
                options->forms.push_back(f == "hex");
            }
        } else if (key == "--data") {
            options->data.clear();
            for (const std::string& d : Split(value)) {
                if (d != "lines" && d != "binary" && d != "devlog")
                    return false;
                options->data.push_back(d == "lines"    ? DataKind::Lines
                                        : d == "binary" ? DataKind::Binary
                                                        : DataKind::DeviceLog);
            }
        } else if (key == "--history") {
            const std::optional<double> scale = value.empty() ? std::optional<double>(1) : ParseNumber(value);
            // Zero is refused because historyScale 0 means "not asked for" in CasesOf. The upper
            // bound of 1 keeps the longest history at 2000 MB, the same limit that --sizes has.
            if (!scale || *scale <= 0 || *scale > 1)
                return false;
            options->historyScale = *scale;
        } else if (key == "--sizes") {
            options->sizesMB.clear();
            for (const std::string& s : Split(value)) {
                const std::optional<double> mb = ParseNumber(s);
                if (!mb || *mb <= 0 || *mb > 2000)
                    return false;
                options->sizesMB.push_back(*mb);
            }
        } else if (key == "--log") {
            if (value.empty())
                return false;
            options->logPath = value;
        } else if (key == "--cases") {
            // The names are not checked here. CasesOf compares them with the cases it can build
            // and reports those that match none.
            options->only = Split(value);
        } else if (key == "--idle" || key == "--after-idle" || key == "--timeout") {
            // Zero passes here, unlike in --sizes: for the two idle times it is the value that
            // skips the measurement.
            const std::optional<double> seconds = ParseNumber(value);
            if (!seconds)
                return false;
            (key == "--idle" ? options->idleSeconds
                             : key == "--after-idle" ? options->afterIdleSeconds : options->timeoutSeconds) = *seconds;
        } else {
            return false;
        }
    }
    return true;
}

// Builds the list of cases in one of three ways: the long-history set, the cases named by --cases,
// or every combination of size, form and kind. *unknown is set to true for a name that fits no
// case and is otherwise left alone, so the caller must start it at false.
std::vector<CaseSpec> CasesOf(const Options& options, bool* unknown)
{
    // Tested first, so with a scale set the forms, kinds, sizes and names in the options are not
    // looked at.
    if (options.historyScale > 0) {
        std::vector<CaseSpec> history;
        for (const bool hex : {false, true}) {
            // At scale 0.01 this is 20 MB for text and 10 MB for hex. Adding 0.5 before the cast
            // below rounds to the nearest byte, since the cast alone cuts off the fraction and a
            // product such as 9999999.999 would lose a byte.
            const double mb = (hex ? 1000 : 2000) * options.historyScale;
            for (const DataKind kind : {DataKind::Binary, DataKind::Lines, DataKind::DeviceLog})
                history.push_back(CaseSpec{hex, kind, static_cast<std::size_t>(mb * kMB + 0.5)});
        }
        return history;
    }
    std::vector<CaseSpec> all;
    std::vector<double> sizes = options.sizesMB;
    // When cases are named, every form and kind is built, whatever --forms and --data say, and the
    // names then pick from the result.
    const std::vector<bool> forms = options.only.empty() ? options.forms : std::vector<bool>{false, true};
    const std::vector<DataKind> kinds =
        options.only.empty() ? options.data
                             : std::vector<DataKind>{DataKind::Lines, DataKind::Binary, DataKind::DeviceLog};
    if (!options.only.empty()) {
        // Sizes come from the names.
        sizes.clear();
        for (const std::string& name : options.only) {
            // Takes the number between the last dash and the last "MB". In "hex-binary-10MB" the
            // dash is at 10 and "MB" at 13, so two characters from 11 give "10". A name without
            // this shape adds no size here and is reported as unknown further down.
            const std::size_t dash = name.rfind('-');
            const std::size_t mb = name.rfind("MB");
            if (dash == std::string::npos || mb == std::string::npos || mb < dash)
                continue;
            if (const std::optional<double> size = ParseNumber(name.substr(dash + 1, mb - dash - 1)))
                sizes.push_back(*size);
        }
    }
    // Size is the outer loop, so all cases of one size run before the next size. The defaults give
    // eight cases: text-lines-1MB, text-binary-1MB, hex-lines-1MB, hex-binary-1MB, then the same
    // four at 10 MB.
    for (double mb : sizes)
        for (bool hex : forms)
            for (DataKind kind : kinds)
                all.push_back(CaseSpec{hex, kind, static_cast<std::size_t>(mb * kMB + 0.5)});
    if (options.only.empty())
        return all;
    std::vector<CaseSpec> chosen;
    for (const std::string& name : options.only) {
        bool found = false;
        for (const CaseSpec& c : all) {
            // Two names of the same size put that size into `sizes` twice, so `all` holds each of
            // its cases twice. Stopping at the first match keeps one run per name, and the runs
            // follow the order in which the names were given.
            if (c.Name() == name && !found) {
                chosen.push_back(c);
                found = true;
            }
        }
        if (!found) {
            // The loop goes on after an unknown name, so that every wrong name is reported before
            // main gives up.
            std::fprintf(stderr, "tarvelo_bench: unknown case %s\n", name.c_str());
            *unknown = true;
        }
    }
    return chosen;
}

// ---- Running the dialog ----------------------------------------------------------------------

void SetUpFramework()
{
    // With --no-fork several cases share one process, and a process can have only one
    // QApplication, so the set-up runs once and later calls return at once.
    static bool ready = false;
    if (ready)
        return;
    // Must come before the QApplication below, which picks its platform plugin when it is
    // constructed. A platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static BenchApp* app = new BenchApp;
    (void)app;
    AfxPrepareBeforeApplication();
    // QApplication keeps references to argc and argv for as long as it lives, so they are static
    // and not locals of this call.
    static int argc = 1;
    static char name[] = "tarvelo_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
    AfxInitUserInterface();
    ready = true;
}

// Runs Qt's event loop (a real one: no polling) until `done` holds or `timeout` passes.
bool RunUntil(const std::function<bool()>& done, double timeoutSeconds, int checkMs = 5)
{
    // Saves a turn of the event loop when there is nothing to wait for.
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(checkMs);
    // The loop is the timer's context object, so a wait that ends early takes the pending time-out
    // with it when `loop` is destroyed.
    QTimer::singleShot(static_cast<int>(timeoutSeconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    // Asked once more, so that a condition met just as the time ran out still counts as met.
    return done();
}

// Waits inside the event loop instead of sleeping, so the dialog goes on handling timers, messages
// and paints in the meantime.
void RunFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU use of the whole process while the event loop runs idle for `seconds`, in % of one core.
double IdleCpuPercent(double seconds)
{
    const double cpu0 = bench::ProcessCpuSeconds();
    const Clock::time_point t0 = Clock::now();
    RunFor(seconds);
    const double wall = bench::Seconds(Clock::now() - t0);
    // CPU time of all threads over wall time: 0.05 CPU seconds in 10 s give 0.5. Several busy
    // threads can bring it above 100.
    return wall > 0 ? (bench::ProcessCpuSeconds() - cpu0) / wall * 100.0 : 0;
}

// The line speed the slave is set to now (what the worker configured), as a termios code.
unsigned SlaveSpeedCode(const tarvelo_test::PtyPair& pty)
{
    // Terminal settings belong to the device and not to one descriptor, so this descriptor shows
    // what the worker set through its own. On failure the 0 returned differs from B9600, and the
    // wait in Start simply goes on.
    termios attrs{};
    if (tcgetattr(pty.slaveFd(), &attrs) != 0)
        return 0;
    return static_cast<unsigned>(cfgetospeed(&attrs));
}

// The dialog on a pty, its worker reading: created as DoModal creates it.
class DialogOnPty {
public:
    // Brings the pair, the dialog and its worker to the point where a flood can begin. The device
    // name is mapped before the dialog exists, so that its worker finds the pty when it opens
    // "com1". On failure *error says why, and what was already made is left to Finish, which the
    // destructor calls.
    bool Start(bool hex, std::string* error)
    {
        if (!m_pty.ok()) {
            *error = m_pty.error();
            return false;
        }
        platform::serial_test::MapDeviceName("com1", m_pty.slavePath());
        SetUpFramework();
        m_dlg = std::make_unique<BenchDlg>();
        AfxGetApp()->m_pMainWnd = m_dlg.get();
        if (!m_dlg->CreateModal()) {
            *error = "the dialog was not created";
            return false;
        }
        if (hex) {
            // As the user does it: a click on the check box.
            auto* box = qobject_cast<QAbstractButton*>(m_dlg->GetDlgItem(IDC_CHECK_HEX_DISPLAY)->Widget());
            box->click();
            // Waits for the empty message queue as well as the flag, so that work posted by the
            // click does not run into the measurement. The test after it looks at the flag alone:
            // messages still pending do not fail the start.
            RunUntil([this] { return m_dlg->m_bHexDisplay == 1 && platform::PendingMessageCount() == 0; }, 5);
            if (m_dlg->m_bHexDisplay != 1) {
                *error = "hex display did not switch on";
                return false;
            }
        }
        // The worker has configured the line (9600 baud by default) and goes on to its reads.
        if (!RunUntil([this] { return SlaveSpeedCode(m_pty) == B9600; }, 10)) {
            *error = "the worker did not open the port";
            return false;
        }
        // The line speed shows that the port is configured, not that reading has begun, so the
        // worker gets a fixed half second to reach its reads.
        RunFor(0.5);
        return true;
    }

    // Takes things down in the reverse order of Start. The main window pointer is cleared before
    // the dialog it points to is freed, and the name map goes last, after the wait for the
    // threads. With no dialog the first part is skipped, so it can run after a failed Start or a
    // second time.
    void Finish()
    {
        if (m_dlg) {
            m_dlg->DestroyModal();
            AfxGetApp()->m_pMainWnd = nullptr;
            m_dlg.reset();
        }
        // Waits in the event loop, so that events and timers are still served while the threads
        // wind down.
        RunUntil([] { return platform::threads_test::RunningThreadCount() == 0; }, 15);
        platform::serial_test::ClearDeviceNameMap();
    }

    ~DialogOnPty() { Finish(); }

    // Valid only once Start has made the dialog; before that, and after Finish, there is nothing
    // to refer to.
    BenchDlg& dlg() { return *m_dlg; }
    tarvelo_test::PtyPair& pty() { return m_pty; }

    ByteTextView* ReceiveView() const
    {
        return qobject_cast<ByteTextView*>(m_dlg->GetDlgItem(IDC_EDIT_RECEIVE)->Widget());
    }

    // The receive pane's label as it shows on screen.
    QString ReceivePaneOnScreen() const
    {
        QWidget* bar = m_dlg->m_wndStatusBar.Widget();
        if (bar == nullptr)
            return QString();
        const QList<QLabel*> labels = bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        // Index 1 is the receive pane, the same index that GetPaneText is given in the flood case.
        // With fewer than two labels the text is empty and compares as different.
        return labels.size() > 1 ? labels.at(1)->text() : QString();
    }

private:
    // Declared before the dialog so that it is destroyed after it: the worker uses the slave for
    // as long as the dialog lives.
    tarvelo_test::PtyPair m_pty;
    std::unique_ptr<BenchDlg> m_dlg;
};

// ---- Checks ---------------------------------------------------------------------------------

// Compares a string with the flood's bytes, made again piece by piece; `render` turns a piece
// into what the string holds for it (the bytes themselves, or their hex pairs).
template <class Render>
bool SameAs(const CString& s, const CaseSpec& spec, CString::size_type perByte, Render render)
{
    // The length is settled first, so the ranges asked for below lie within the string and
    // `offset` stays within `want`. In hex a flood of 10000000 bytes must give 30000000
    // characters.
    if (s.GetLength() != static_cast<CString::size_type>(spec.bytes) * perByte)
        return false;
    // Working in pieces avoids a second full copy of a long history. 10000000 bytes make nine
    // pieces of 1048576 and a last one of 562816.
    constexpr std::size_t kPiece = 1 << 20;
    // The expected bytes are not kept from the flood but made again, so the check needs DataSource
    // to give the same sequence for a kind each time, however the Fill calls divide it.
    DataSource source(spec.data);
    std::vector<std::uint8_t> piece(kPiece);
    std::string want;
    for (std::size_t at = 0; at < spec.bytes; at += kPiece) {
        const std::size_t n = std::min(kPiece, spec.bytes - at);
        source.Fill(piece.data(), n);
        want.clear();
        render(piece.data(), n, &want);
        // Position in the string, not in the flood: in hex the second piece starts at 1048576 * 3
        // = 3145728.
        const auto from = static_cast<CString::size_type>(at) * perByte;
        bool same = true;
        std::size_t offset = 0;
        s.ForEachChunk(from, from + static_cast<CString::size_type>(want.size()),
                       [&](const char* bytes, CString::size_type length) {
                           // The string may hand out a piece in several chunks, so `offset`
                           // carries the place in `want` from one to the next. After a mismatch
                           // the remaining chunks are no longer compared.
                           same = same && std::memcmp(bytes, want.data() + offset, static_cast<std::size_t>(length)) == 0;
                           offset += static_cast<std::size_t>(length);
                       });
        if (!same)
            return false;
    }
    return true;
}

bool SameBytes(const CString& s, const CaseSpec& spec)
{
    return SameAs(s, spec, 1, [](const std::uint8_t* bytes, std::size_t n, std::string* out) {
        out->append(reinterpret_cast<const char*>(bytes), n);
    });
}

// Each byte stands as two lower-case digits and a space, the last byte included: 0x0a gives "0a ".
// This is why SameAs gets 3 characters per byte.
bool SameHex(const CString& s, const CaseSpec& spec)
{
    return SameAs(s, spec, 3, [](const std::uint8_t* bytes, std::size_t n, std::string* out) {
        static constexpr char kDigits[] = "0123456789abcdef";
        for (std::size_t i = 0; i < n; ++i) {
            *out += kDigits[bytes[i] >> 4];
            *out += kDigits[bytes[i] & 15];
            *out += ' ';
        }
    });
}

// The receive log holds exactly the bytes written.
bool LogFileHolds(const std::string& path, const CaseSpec& spec)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    constexpr std::size_t kPiece = 1 << 20;
    DataSource source(spec.data);
    std::vector<std::uint8_t> want(kPiece);
    std::vector<std::uint8_t> got(kPiece);
    bool same = true;
    for (std::size_t at = 0; at < spec.bytes && same; at += kPiece) {
        const std::size_t n = std::min(kPiece, spec.bytes - at);
        source.Fill(want.data(), n);
        // A file that is too short fails here, because fread returns less than n.
        same = std::fread(got.data(), 1, n, file) == n && std::equal(want.begin(), want.begin() + n, got.begin());
    }
    // One more read must meet the end of the file; otherwise a log with extra bytes after the
    // right ones would pass.
    same = same && std::fgetc(file) == EOF;
    std::fclose(file);
    return same;
}

// ---- Cases ----------------------------------------------------------------------------------

int RunIdleCase(const Options& options)
{
    // Closed by its destructor on each return, so a failed start is cleaned up as well.
    DialogOnPty setup;
    std::string error;
    if (!setup.Start(false, &error)) {
        std::printf("case=idle ok=0 error=\"%s\"\n", error.c_str());
        return 1;
    }
    RunFor(1.0);  // let start-up work (first paints, caret) settle
    const double cpuPct = IdleCpuPercent(options.idleSeconds);
    std::printf("case=idle seconds=%.1f cpu_pct=%.3f rss_mib=%.1f load1=%.2f ok=1\n", options.idleSeconds, cpuPct,
                static_cast<double>(bench::ResidentBytes()) / kMiB, bench::LoadAverage());
    std::fflush(stdout);
    return 0;
}

// Runs one flood from set-up to output line: start the dialog, take the baselines, start writer
// and timers, wait for the count, paint, take the figures, and only then compare the contents. The
// checks stay behind the figures because they cost CPU time and memory of their own. Returns 0 if
// everything was exact, otherwise 1.
int RunFloodCase(const CaseSpec& spec, const Options& options)
{
    const std::string name = spec.Name();
    DialogOnPty setup;
    std::string error;
    if (!setup.Start(spec.hex, &error)) {
        std::printf("case=%s ok=0 error=\"%s\"\n", name.c_str(), error.c_str());
        return 1;
    }
    BenchDlg& dlg = setup.dlg();
    ByteTextView* view = setup.ReceiveView();
    const auto target = static_cast<long long>(spec.bytes);
    if (!options.logPath.empty()) {
        std::remove(options.logPath.c_str());
        const std::string path = options.logPath;
        // Answers the request for a file name without a dialog. The path is captured by value
        // because the chooser stays installed after this block. The command sent next switches the
        // log on, and sending it again after the flood switches it off.
        framework_test::SetSaveFileChooser([path] { return std::optional<std::string>(path); });
        dlg.SendMessage(WM_SYSCOMMAND, IDM_LOG_TO_FILE, 0);
    }

    // Made before the idle figures, so that a flood made ahead is not counted as the program's.
    bench::FloodWriter writer(setup.pty().masterFd(), spec.data, spec.bytes);
    const std::int64_t idleRss = bench::ResidentBytes();
    const std::int64_t idleAnon = bench::AnonymousResidentBytes();
    std::vector<double> probeDelaysMs;
    // Room for 1000 s of ticks at 10 ms, well over the default time-out of 300 s, so the vector
    // does not grow and copy itself during the measurement.
    probeDelaysMs.reserve(100000);
    // The default value means "not reached yet" and is tested as such, both in the check timer and
    // where the half speeds are worked out.
    Clock::time_point halfTime{};
    Clock::time_point countTime{};
    bool timedOut = false;

    QEventLoop loop;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    Clock::time_point lastTick{};
    QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
        const Clock::time_point now = Clock::now();
        // The delay is what the gap between two ticks has beyond the 10 ms asked for: a tick 14 ms
        // after the last one counts 4, and one that comes early counts 0. A user-interface thread
        // that is held up shows as one large value.
        probeDelaysMs.push_back(std::max(0.0, bench::Seconds(now - lastTick) * 1000.0 - kProbeMs));
        lastTick = now;
    });
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    Clock::time_point deadline{};
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        const Clock::time_point now = Clock::now();
        // Doubles the count instead of halving the target, so an odd target needs no rounding.
        if (halfTime == Clock::time_point{} && dlg.m_nRecvCount * 2 >= target)
            halfTime = now;
        // The count is tested before the deadline, so a flood that is complete at a late check
        // still counts as finished.
        if (dlg.m_nRecvCount >= target) {
            countTime = now;
            loop.quit();
        } else if (now > deadline) {
            timedOut = true;
            loop.quit();
        }
    });

    // Read before the writer starts, so both cover the whole flood. The process figure includes
    // the writer's own thread; the thread figure is the user-interface thread alone.
    const double cpu0 = bench::ProcessCpuSeconds();
    const double uiCpu0 = bench::ThreadCpuSeconds();
    const Clock::time_point start = writer.Start();
    // The check timer's lambda holds `deadline` by reference and first runs inside loop.exec(), so
    // setting it here is early enough. The same goes for `lastTick`, which makes the first probe
    // gap run from the start of the flood.
    deadline = start + std::chrono::milliseconds(static_cast<long long>(options.timeoutSeconds * 1000));
    lastTick = start;
    probe.start(kProbeMs);
    check.start(1);
    loop.exec();
    probe.stop();
    check.stop();

    // The tail is laid out and painted: scroll to it and paint now.
    if (!timedOut) {
        view->ScrollToCharacter(view->CharacterCount());
        // repaint() paints before it returns, whereas update() would only queue the paint and
        // `shown` would be taken too early.
        view->viewport()->repaint();
    }
    const Clock::time_point shown = Clock::now();
    const double cpu = bench::ProcessCpuSeconds() - cpu0;
    const double uiCpu = bench::ThreadCpuSeconds() - uiCpu0;
    writer.Stop();
    // Taken before the checks below, which make the flood again and walk through the whole
    // history, and so could raise these figures.
    const std::int64_t peakRss = bench::PeakResidentBytes();
    const std::int64_t endAnon = bench::AnonymousResidentBytes();
    const history::Figures stored = history::CurrentFigures();

    // Panes and caption reach the screen within a frame.
    const QString paneShown = GbkToUnicode(CString(kReceivePane)) + QString::number(target);
    const QString captionShown = QStringLiteral("(%1)Lunqeta").arg(target);
    // The result is not used: the same conditions are tested again in `statusExact`, which fails
    // the case if they still do not hold.
    RunUntil([&] { return setup.ReceivePaneOnScreen() == paneShown && dlg.Widget()->windowTitle() == captionShown; },
             1.0);

    // Exactness: counts, both renderings, the shown text, the view, panes and caption.
    CString caption;
    dlg.GetWindowText(caption);
    char expectedCaption[64];
    std::snprintf(expectedCaption, sizeof(expectedCaption), "(%lld)Lunqeta", target);
    char expectedPane[64];
    std::snprintf(expectedPane, sizeof(expectedPane), "%s%lld", kReceivePane, target);
    const bool countExact = dlg.m_nRecvCount == target;
    // Both stored renderings are checked, whichever form is on screen.
    const bool textExact = SameBytes(dlg.m_strRecvText, spec);
    const bool hexExact = SameHex(dlg.m_strRecvHex, spec);
    const bool shownExact = dlg.m_strReceive == (spec.hex ? dlg.m_strRecvHex : dlg.m_strRecvText) &&
                            view->Text() == dlg.m_strReceive;
    // Caption and pane are each checked twice: as the framework holds them and as the Qt widgets
    // show them.
    const bool statusExact = caption == CString(expectedCaption) &&
                             dlg.m_wndStatusBar.GetPaneText(1) == CString(expectedPane) &&
                             setup.ReceivePaneOnScreen() == paneShown && dlg.Widget()->windowTitle() == captionShown;
    bool logExact = true;
    if (!options.logPath.empty()) {
        dlg.SendMessage(WM_SYSCOMMAND, IDM_LOG_TO_FILE, 0); // stops it: flushed and synced
        logExact = LogFileHolds(options.logPath, spec);
    }
    const bool exact = !timedOut && countExact && textExact && hexExact && shownExact && statusExact &&
                       logExact && platform::PendingMessageCount() == 0;

    // -1 marks a measurement that was skipped, which 0 could not tell apart from an idle process.
    const double afterIdlePct = options.afterIdleSeconds > 0 ? IdleCpuPercent(options.afterIdleSeconds) : -1;

    // Runs to the painted tail, whereas the two half speeds below end when the count reaches the
    // target.
    const double seconds = bench::Seconds(shown - start);
    const double mb = static_cast<double>(spec.bytes) / kMB;
    const double half = static_cast<double>(spec.bytes) / 2 / kMB;
    const double firstHalf = halfTime != Clock::time_point{} ? half / bench::Seconds(halfTime - start) : 0;
    // If half of a 10 MB flood is in after 0.25 s and the rest at 0.75 s, the halves run at 20 and
    // 10 MB/s. A small flood can pass both marks in the same check; the times are then equal, and
    // the test avoids dividing by zero.
    const double secondHalf =
        halfTime != Clock::time_point{} && countTime > halfTime ? half / bench::Seconds(countTime - halfTime) : 0;
    // The per-byte memory figures are growth over the idle baseline: from 50 MiB idle to a peak of
    // 80 MiB with 10000000 bytes gives 3.15.
    std::printf("case=%s form=%s data=%s bytes=%zu seconds=%.3f mbps=%.2f first_half_mbps=%.2f "
                "second_half_mbps=%.2f cpu_s_per_mb=%.4f ui_cpu_s_per_mb=%.4f idle_rss_mib=%.1f "
                "peak_rss_mib=%.1f mem_per_byte=%.2f anon_per_byte=%.2f probe_ticks=%zu probe_p99_ms=%.1f probe_max_ms=%.1f "
                "disk_per_byte=%.3f stored_per_byte=%.3f history_budget_mib=%.0f history_in_memory_mib=%.1f "
                "view_index_kib=%.1f after_idle_cpu_pct=%.3f load1=%.2f log=%d exact=%d timed_out=%d\n",
                name.c_str(), spec.Form().c_str(), spec.Data().c_str(), spec.bytes, seconds, mb / seconds,
                firstHalf, secondHalf, cpu / mb, uiCpu / mb, static_cast<double>(idleRss) / kMiB,
                static_cast<double>(peakRss) / kMiB, static_cast<double>(peakRss - idleRss) / static_cast<double>(spec.bytes),
                static_cast<double>(endAnon - idleAnon) / static_cast<double>(spec.bytes),
                probeDelaysMs.size(), bench::Percentile(probeDelaysMs, 99), bench::Percentile(probeDelaysMs, 100),
                static_cast<double>(stored.fileBytes) / static_cast<double>(spec.bytes),
                static_cast<double>(stored.storedBytes) / static_cast<double>(spec.bytes),
                static_cast<double>(stored.budgetBytes) / kMiB, static_cast<double>(stored.residentBytes) / kMiB,
                static_cast<double>(view->IndexBytes()) / 1024, afterIdlePct, bench::LoadAverage(), options.logPath.empty() ? 0 : 1, exact ? 1 : 0,
                timedOut ? 1 : 0);
    // Says on stderr which check failed, so that stdout keeps its one line per case for the
    // scripts.
    if (!exact && !timedOut)
        std::fprintf(stderr, "%s: count=%d text=%d hex=%d shown=%d status=%d pending=%zu\n", name.c_str(), countExact,
                     textExact, hexExact, shownExact, statusExact, platform::PendingMessageCount());
    std::fflush(stdout);
    return exact ? 0 : 1;
}

// Runs `body` in a child process and returns its exit code (1 if it died).
int InChild(const std::function<int()>& body)
{
    // Text still in the buffers would be copied into the child by fork and come out twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return 1;
    }
    // The framework and Qt are first set up inside `body`, hence in the child, so the parent forks
    // without an application object of its own.
    if (pid == 0) {
        const int code = body();
        // _exit does not flush the stdio buffers, so the case's line would be lost without this.
        std::fflush(stdout);
        std::fflush(stderr);
        // Skips static destruction: the process ends here and Qt's globals need no tearing down.
        _exit(code);
    }
    int status = 0;
    // A signal that arrives in the parent interrupts waitpid with EINTR, and the wait is then
    // taken up again.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return 1;
    }
    // A child killed by a signal may not have printed its line, so the parent prints one in its
    // place; it does not know the case's name here.
    if (WIFSIGNALED(status)) {
        std::printf("case=? ok=0 error=\"killed by signal %d\"\n", WTERMSIG(status));
        return 1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

// Exits with 2 for wrong options or unknown case names, before any case has run, with 1 if at
// least one case failed, and otherwise with 0.
int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        Usage();
        return 2;
    }
    bool unknown = false;
    const std::vector<CaseSpec> cases = CasesOf(options, &unknown);
    if (unknown)
        return 2;

    int failures = 0;
    const auto run = [&](const std::function<int()>& body) {
        // A failed case is counted and the remaining ones still run.
        failures += (options.fork ? InChild(body) : body()) != 0 ? 1 : 0;
    };
    if (options.idleSeconds > 0)
        run([&] { return RunIdleCase(options); });
    for (const CaseSpec& spec : cases)
        run([&] { return RunFloodCase(spec, options); });
    std::fflush(stdout);
    // The Qt application (in --no-fork mode) is left to the process's end.
    _exit(failures == 0 ? 0 : 1);
}
