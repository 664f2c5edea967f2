// CStringFind: finding a byte sequence in a CString of any size, in steps, so that a search over a
// long history can show its progress and be stopped between steps.
//
// Contract:
// - Reads the text only through CString::ForEachChunk, a window of a few MiB at a time, so it
//   works on whatever storage the string's blocks have; a match that crosses a block border is
//   found like any other.
// - Down: the first match that starts at or after `from`. Up: the last match that starts before
//   `from`. Matches never run past the text's end (the text is the string as it was when the
//   search was made: a copy, which later appends do not change).
// - Without matchCase, ASCII letters match either case (other bytes as they are).
// - An empty needle finds nothing.
// - Step(budget) searches at least `budget` bytes more (or to the end) and says where it stands;
//   once Found or NotFound, further steps change nothing.
#pragma once

#include <cstdint>
#include <string>

#include "framework/strings/cstring.h"

class CStringFind {
public:
    using size_type = CString::size_type;
    enum class Result { Found, NotFound, Searching };

    CStringFind(const CString& text, std::string needle, bool matchCase, bool down, size_type from);

    Result Step(size_type budget);
    // Where the match starts (after Found).
    size_type MatchStart() const { return m_match; }
    size_type MatchLength() const { return static_cast<size_type>(m_needle.size()); }
    // Bytes searched so far, and in all (for progress).
    size_type Searched() const { return m_searched; }
    size_type ToSearch() const { return m_total; }

    // The window searched at a time.
    static constexpr size_type kWindow = size_type{4} << 20;

private:
    // Copies bytes [from, to) of the text into m_window (folded to lower case without matchCase).
    void Load(size_type from, size_type to);
    bool StepDown();
    bool StepUp();

    CString m_text;
    std::string m_needle;
    bool m_matchCase;
    bool m_down;
    size_type m_next; // down: the first start still to look at; up: the end of starts still to look at
    size_type m_match = -1;
    size_type m_searched = 0;
    size_type m_total = 0;
    Result m_result = Result::Searching;
    std::string m_window;
};
