// Message maps: one table per class binding messages and control notifications to member
// handlers, chained to the base class's table. Declared with DECLARE_MESSAGE_MAP() in the class
// and defined with BEGIN_MESSAGE_MAP(Class, Base) ... END_MESSAGE_MAP().
#pragma once

#include "platform/kernel/win_types.h"

// Builds, for each class that uses the macros, a static table of entries that pair a message, or a
// control id and notification code, with a small function calling the member handler. That
// function unpacks wParam and lParam into the handler's own arguments and turns its outcome into
// an LRESULT. Each table also names the base class's table, so a search can go on from a class to
// its bases. The ON_ macros work only between BEGIN_MESSAGE_MAP and END_MESSAGE_MAP, whose code
// defines the names they use.
class CCmdTarget;
class CWnd;

enum class MessageEntryKind {
    End,
    Message,  // any message with this number
    Command,  // WM_COMMAND with this control id and notification code
};

// For a Message entry `id` and `code` are 0 and carry no meaning; a Command entry has WM_COMMAND
// as its message and is told apart by those two.
struct MessageMapEntry {
    MessageEntryKind kind;
    UINT message;
    int id;
    UINT code;
    // A plain function pointer, so the handlers' differing signatures fit one table; the lambdas
    // behind it capture nothing, which lets them convert to it.
    LRESULT (*invoke)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);
};

// The base is held as a function, not as a pointer to its map, so the base's static map is built
// when first asked for, whatever the order of initialisation. `entries` carries no length: the End
// entry closes it.
struct MessageMap {
    const MessageMap* (*base)();
    const MessageMapEntry* entries;
};

// Leaves the access level at protected, so members declared after it need their own access
// specifier.
#define DECLARE_MESSAGE_MAP()                            \
protected:                                               \
    static const MessageMap* GetThisMessageMap();        \
    const MessageMap* GetMessageMap() const override;

// Opens a function body and an array that END_MESSAGE_MAP closes. The entries therefore stand
// inside a member function of the class, and their lambdas may name its private and protected
// handlers. ThisClass goes unused when the table has no entries.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const MessageMap* theClass::GetThisMessageMap()                                   \
    {                                                                                 \
        using ThisClass [[maybe_unused]] = theClass;                                  \
        using TheBaseClass = baseClass;                                               \
        static const MessageMapEntry entries[] = {

// Adds the closing End entry, then the static map, which is built once and stays valid for the
// whole run.
#define END_MESSAGE_MAP()                                                        \
    {MessageEntryKind::End, 0, 0, 0, nullptr}                                    \
    }                                                                            \
    ;                                                                            \
    static const MessageMap map{&TheBaseClass::GetThisMessageMap, &entries[0]}; \
    return &map;                                                                 \
    }

// The body is a single macro argument, so a comma in it must stand inside parentheses.
#define TARVELO_HANDLER(body) \
    [](CCmdTarget* target, [[maybe_unused]] WPARAM wParam, [[maybe_unused]] LPARAM lParam) -> LRESULT { body }
// The cast is not checked at run time: the target must really be a ThisClass. A table reached
// through the target's own GetMessageMap or its chain of bases meets this.
#define TARVELO_SELF static_cast<ThisClass*>(target)

#define ON_MESSAGE(message, memberFxn)                                                                  \
    {MessageEntryKind::Message, message, 0, 0,                                                          \
     TARVELO_HANDLER(return (TARVELO_SELF->*(memberFxn))(wParam, lParam);)},

// Stored with notification code 0; the handler takes no arguments and the result is 0.
#define ON_COMMAND(id, memberFxn)                                                                       \
    {MessageEntryKind::Command, WM_COMMAND, id, 0, TARVELO_HANDLER((TARVELO_SELF->*(memberFxn))(); return 0;)},

#define ON_CONTROL(code, id, memberFxn)                                                                 \
    {MessageEntryKind::Command, WM_COMMAND, id, code,                                                   \
     TARVELO_HANDLER((TARVELO_SELF->*(memberFxn))(); return 0;)},

#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)

#define ON_WM_SYSCOMMAND()                                                                              \
    {MessageEntryKind::Message, WM_SYSCOMMAND, 0, 0,                                                    \
     TARVELO_HANDLER(TARVELO_SELF->OnSysCommand(static_cast<UINT>(wParam), lParam); return 0;)},

#define ON_WM_PAINT() \
    {MessageEntryKind::Message, WM_PAINT, 0, 0, TARVELO_HANDLER(TARVELO_SELF->OnPaint(); return 0;)},

#define ON_WM_QUERYDRAGICON()                                                                           \
    {MessageEntryKind::Message, WM_QUERYDRAGICON, 0, 0,                                                 \
     TARVELO_HANDLER(return reinterpret_cast<LRESULT>(TARVELO_SELF->OnQueryDragIcon());)},

#define ON_WM_TIMER()                                                                                   \
    {MessageEntryKind::Message, WM_TIMER, 0, 0,                                                         \
     TARVELO_HANDLER(TARVELO_SELF->OnTimer(static_cast<UINT_PTR>(wParam)); return 0;)},

// The handler's own return value becomes the result here, not a fixed 0. A lParam of
// MAKELONG(HTCLIENT, WM_MOUSEMOVE) reaches it as HTCLIENT and then WM_MOUSEMOVE. The expansion
// needs the full definition of CWnd, which is only declared above.
#define ON_WM_SETCURSOR()                                                                               \
    {MessageEntryKind::Message, WM_SETCURSOR, 0, 0,                                                     \
     TARVELO_HANDLER(return TARVELO_SELF->OnSetCursor(CWnd::FromHandle(static_cast<HWND>(wParam)),      \
                                                      LOWORD(static_cast<std::uintptr_t>(lParam)),      \
                                                      HIWORD(static_cast<std::uintptr_t>(lParam)));)},

#define ON_WM_CLOSE() \
    {MessageEntryKind::Message, WM_CLOSE, 0, 0, TARVELO_HANDLER(TARVELO_SELF->OnClose(); return 0;)},

#define ON_WM_DESTROY() \
    {MessageEntryKind::Message, WM_DESTROY, 0, 0, TARVELO_HANDLER(TARVELO_SELF->OnDestroy(); return 0;)},
