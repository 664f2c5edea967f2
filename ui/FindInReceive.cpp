// Finding text in the receive box: the find window (Ctrl+F in the box, the system menu's item),
// F3 and Shift+F3, and a search over the whole history in the text the box shows. A search that
// does not end within one slice goes on in slices on a timer, showing its progress in the find
// window, so the window stays responsive and Escape stops it.
#include <cctype>
#include <cstdint>
#include <string>

#include "framework/strings/cstring_find.h"
#include "framework/strings/utf8.h"
#include "framework/windows/edit_messages.h"
#include "framework/windows/find_dialog.h"
#include "framework/windows/input_translation.h"
#include "platform/kernel/clock.h"
#include "ui/TarveloDlg.h"
#include "ui/UiTexts.h"

namespace {

// Searched per slice before input and painting get their turn.
constexpr DWORD kFindSliceMs = 50;
constexpr UINT kFindTimerMs = 10;
// Bytes between looks at the clock within a slice.
constexpr CString::size_type kFindStepBytes = CString::size_type{8} << 20;

// Hex pairs as typed ("0d 0a", "0d0a", "0D0A") as the hex view shows them ("0d 0a"); empty
// when the text is not pairs of hexadecimal digits (blanks between them allowed).
std::string HexViewNeedle(const std::string& typed)
{
    std::string digits;
    for (char c : typed) {
        if (c == ' ' || c == '\t')
            continue;
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0)
            return {};
        digits += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    }
    if (digits.empty() || digits.size() % 2 != 0)
        return {};
    std::string needle;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        if (i != 0)
            needle += ' ';
        needle.append(digits, i, 2);
    }
    return needle;
}

} // namespace

struct CTarveloDlg::FindRun {
    CString text;       // the box's text when the search began (later bytes are not searched)
    std::string needle; // in the box's bytes
    bool matchCase = false;
    bool down = true;
    bool hexPairs = false; // the needle is hex pairs: a match must be whole pairs
    INT_PTR selStart = 0;  // the selection before the search, put back when nothing is found
    INT_PTR selEnd = 0;
    std::unique_ptr<CStringFind> search;
};

void CTarveloDlg::OpenFindWindow()
{
    if (m_findDlg == nullptr)
        m_findDlg = std::make_unique<CFindReplaceDialog>();
    m_findDlg->Create(TRUE, m_strFindWhat, m_bFindDown ? FR_DOWN : 0, this);
}

bool CTarveloDlg::TranslateFindKeys(const MSG* msg)
{
    CWnd* box = GetDlgItem(IDC_EDIT_RECEIVE);
    if (msg->message != WM_KEYDOWN || box == nullptr || msg->hwnd != box->GetSafeHwnd())
        return false;
    if (msg->wParam == 'F' && IsControlDown() && !IsShiftDown()) {
        OpenFindWindow();
        return true;
    }
    if (msg->wParam == VK_F3 && !IsControlDown()) {
        FindAgain(!IsShiftDown());
        return true;
    }
    return false;
}

LRESULT CTarveloDlg::OnFindReplace(WPARAM, LPARAM)
{
    if (m_findDlg == nullptr)
        return 0;
    if (m_findDlg->IsTerminating()) {
        StopFind();
        return 0;
    }
    if (m_findDlg->IsCancelling()) {
        StopFind();
        m_findDlg->SetStatus(ui_text::kFindCancelled);
        return 0;
    }
    if (m_findDlg->FindNext()) {
        m_strFindWhat = m_findDlg->GetFindString();
        m_bFindDown = m_findDlg->SearchDown();
        m_bFindMatchCase = m_findDlg->MatchCase();
        StartFind(m_bFindDown != 0);
    }
    return 0;
}

void CTarveloDlg::FindAgain(bool down)
{
    if (m_strFindWhat.IsEmpty()) {
        OpenFindWindow();
        return;
    }
    StartFind(down);
}

void CTarveloDlg::StartFind(bool down)
{
    StopFind();
    CWnd* box = GetDlgItem(IDC_EDIT_RECEIVE);
    if (box == nullptr || m_strFindWhat.IsEmpty())
        return;
    auto run = std::make_shared<FindRun>();
    GetDlgItemText(IDC_EDIT_RECEIVE, run->text);
    box->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&run->selStart),
                     reinterpret_cast<LPARAM>(&run->selEnd));
    run->down = down;
    run->matchCase = m_bFindMatchCase != 0;
    if (m_bShownHex)
        run->needle = HexViewNeedle(m_strFindWhat.ToStdString());
    if (!run->needle.empty()) {
        run->hexPairs = true;
        run->matchCase = true; // folded to the view's lower-case digits already
    } else {
        // What the box shows is read in its decoding: UTF-8 text is searched as UTF-8 bytes.
        run->needle = (m_bUtf8Text ? GbkToUtf8(m_strFindWhat) : m_strFindWhat).ToStdString();
    }
    run->search = std::make_unique<CStringFind>(run->text, run->needle, run->matchCase, down,
                                                down ? run->selEnd : run->selStart);
    m_findRun = std::move(run);
    RunFindSlice();
}

void CTarveloDlg::StopFind()
{
    const bool running = m_findRun != nullptr;
    m_findRun.reset();
    if (running)
        KillTimer(IDT_FIND);
    if (m_findDlg != nullptr) {
        m_findDlg->SetSearching(FALSE);
        if (running)
            m_findDlg->SetStatus(CString());
    }
}

bool CTarveloDlg::AcceptFindMatch(CString::size_type start)
{
    FindRun& run = *m_findRun;
    const CString::size_type end = start + static_cast<CString::size_type>(run.needle.size());
    if (run.hexPairs) {
        // Whole pairs only: not digits of a time stamp, not half of one pair and half of the next.
        const char before = run.text.GetAt(start - 1);
        const char after = run.text.GetAt(end);
        if ((start > 0 && before != ' ' && before != '\n') || (end < run.text.GetLength() && after != ' '))
            return false;
    }
    CWnd* box = GetDlgItem(IDC_EDIT_RECEIVE);
    box->SendMessage(EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
    // The box moves a selection's ends back to character starts: a match that begins inside a
    // double-byte character is no match of what is shown.
    INT_PTR selStart = -1;
    box->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), 0);
    return selStart == static_cast<INT_PTR>(start);
}

void CTarveloDlg::RunFindSlice()
{
    const DWORD began = GetTickCount();
    CStringFind::Result result = CStringFind::Result::Searching;
    while (m_findRun != nullptr) {
        FindRun& run = *m_findRun;
        result = run.search->Step(kFindStepBytes);
        if (result == CStringFind::Result::Found) {
            const CString::size_type start = run.search->MatchStart();
            if (AcceptFindMatch(start))
                break;
            // Goes on past the rejected place.
            run.search = std::make_unique<CStringFind>(run.text, run.needle, run.matchCase, run.down,
                                                       run.down ? start + 1 : start);
            result = CStringFind::Result::Searching;
            continue;
        }
        if (result == CStringFind::Result::NotFound || GetTickCount() - began >= kFindSliceMs)
            break;
    }
    if (m_findRun == nullptr)
        return;
    CWnd* box = GetDlgItem(IDC_EDIT_RECEIVE);
    switch (result) {
    case CStringFind::Result::Found:
        StopFind();
        // Pause and following stay as they are; the match is in view until the user scrolls.
        if (box != nullptr)
            box->SendMessage(EM_SCROLLCARET, 0, 0);
        return;
    case CStringFind::Result::NotFound: {
        if (box != nullptr)
            box->SendMessage(EM_SETSEL, static_cast<WPARAM>(m_findRun->selStart),
                             static_cast<LPARAM>(m_findRun->selEnd));
        StopFind();
        OpenFindWindow();
        m_findDlg->SetStatus(ui_text::kFindNotFoundPrefix + m_strFindWhat + ui_text::kFindNotFoundSuffix);
        return;
    }
    case CStringFind::Result::Searching: {
        const CStringFind& search = *m_findRun->search;
        const long long percent =
            search.ToSearch() > 0 ? static_cast<long long>(search.Searched() * 100 / search.ToSearch()) : 0;
        CString status = ui_text::kFindSearching;
        status += std::to_string(percent).c_str();
        status += "%";
        if (m_findDlg != nullptr) {
            m_findDlg->SetSearching(TRUE);
            m_findDlg->SetStatus(status);
        }
        SetTimer(IDT_FIND, kFindTimerMs, nullptr);
        return;
    }
    }
}
