/*
 * Builds the tables from macros and fits handlers of different signatures to one function type.
 * BEGIN_MESSAGE_MAP opens a static array inside a function, the entry macros add its rows, and
 * END_MESSAGE_MAP closes it and links it to the base class's map. Each row made by an entry macro
 * points to a thunk that unpacks wParam and lParam, calls the handler and turns its outcome into a
 * message result. The macros work only in that order, because the rows use the alias ThisClass
 * that the opening macro declares.
 */
#pragma once

// Message maps: a static table per dialog class that routes a message, or a control's
// notification, to a member handler. Each entry macro names the handler signature it expects.

#include <cstdint>

#include "afx/window_constants.h"

namespace afx {

// A declaration is enough here: the casts in the thunks depend on a template argument, so the full
// class is needed only where a map is written.
class CDialog;

using MessageThunk = std::intptr_t (*)(CDialog& dialog, std::uintptr_t wParam,
                                       std::intptr_t lParam);

// A row for one control has firstId equal to lastId. Rows for messages other than kWmCommand leave
// the code and both ids 0.
struct MessageMapEntry {
    unsigned message;     // 0 ends the table
    unsigned notifyCode;  // for kWmCommand: the notification code
    int firstId;          // for kWmCommand: the control ids served, inclusive
    int lastId;
    MessageThunk thunk;
};

struct MessageMap {
    const MessageMap* base;
    // No length is stored, so a reader has to stop at the row whose message is 0.
    const MessageMapEntry* entries;
};

namespace detail {

// Left undefined, so that a handler of an unsupported form fails to compile.
template <class MemberPointer>
struct ClassOf;
// Matches plain member functions only; a const or noexcept handler has another type and does not
// match.
template <class Class, class Result, class... Args>
struct ClassOf<Result (Class::*)(Args...)> {
    using type = Class;
};

// The class that declares the handler: for one inherited from a base, this is the base, even when
// named through the derived class.
template <auto Handler>
using HandlerClass = typename ClassOf<decltype(Handler)>::type;

// The handler is a template argument, so each one gets a plain function whose address fits
// MessageMapEntry. The cast is not checked at run time: `dialog` must really be of the handler's
// class, here and in the thunks below.
template <auto Handler>
std::intptr_t CallWithoutArguments(CDialog& dialog, std::uintptr_t, std::intptr_t) {
    (static_cast<HandlerClass<Handler>&>(dialog).*Handler)();
    return 0;
}

// The low word of wParam is the control id and the high word the notification code, so 0x803E9
// hands the handler 1001. This is how a handler for a range learns which control it serves.
template <auto Handler>
std::intptr_t CallWithControlId(CDialog& dialog, std::uintptr_t wParam, std::intptr_t) {
    (static_cast<HandlerClass<Handler>&>(dialog).*Handler)(static_cast<unsigned>(wParam & 0xFFFF));
    return 0;
}

// The command is passed unmasked, so a handler that compares it with an SC_ value has to clear the
// low four bits itself.
template <auto Handler>
std::intptr_t CallSysCommand(CDialog& dialog, std::uintptr_t wParam, std::intptr_t lParam) {
    (static_cast<HandlerClass<Handler>&>(dialog).*Handler)(static_cast<unsigned>(wParam), lParam);
    return 0;
}

// The id keeps its full width, as SetTimer took it.
template <auto Handler>
std::intptr_t CallTimer(CDialog& dialog, std::uintptr_t wParam, std::intptr_t) {
    (static_cast<HandlerClass<Handler>&>(dialog).*Handler)(wParam);
    return 0;
}

template <auto Handler>
std::intptr_t CallWithFlag(CDialog& dialog, std::uintptr_t wParam, std::intptr_t) {
    (static_cast<HandlerClass<Handler>&>(dialog).*Handler)(wParam != 0);
    return 0;
}

// The width is the low word and the height the high one: 0x02580320 gives 800 and 600. The masks
// keep both between 0 and 65535, with no sign carried over.
template <auto Handler>
std::intptr_t CallSize(CDialog& dialog, std::uintptr_t wParam, std::intptr_t lParam) {
    (static_cast<HandlerClass<Handler>&>(dialog).*Handler)(
        static_cast<unsigned>(wParam), static_cast<int>(lParam & 0xFFFF),
        static_cast<int>((lParam >> 16) & 0xFFFF));
    return 0;
}

template <auto Handler>
std::intptr_t CallShowWindow(CDialog& dialog, std::uintptr_t wParam, std::intptr_t lParam) {
    (static_cast<HandlerClass<Handler>&>(dialog).*Handler)(wParam != 0,
                                                           static_cast<unsigned>(lParam));
    return 0;
}

// Unlike the thunks above, this one makes the handler's answer the message result.
template <auto Handler>
std::intptr_t CallReturningBool(CDialog& dialog, std::uintptr_t, std::intptr_t) {
    return (static_cast<HandlerClass<Handler>&>(dialog).*Handler)() ? 1 : 0;
}

// The handle itself is the message result, and 0 stands for no icon.
template <auto Handler>
std::intptr_t CallReturningHandle(CDialog& dialog, std::uintptr_t, std::intptr_t) {
    return static_cast<std::intptr_t>((static_cast<HandlerClass<Handler>&>(dialog).*Handler)());
}

}  // namespace detail
}  // namespace afx

// Members declared after this macro are protected until the next access label. The static function
// lets a derived map name its base's map directly, while the virtual one finds the map of the
// object's actual class.
#define DECLARE_MESSAGE_MAP()                            \
  protected:                                             \
    static const ::afx::MessageMap* GetThisMessageMap(); \
    const ::afx::MessageMap* GetMessageMap() const override;

// TheBaseClass is an alias because END_MESSAGE_MAP takes no arguments. ThisClass is marked as
// possibly unused because a map without rows never mentions it.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                 \
    const ::afx::MessageMap* theClass::GetMessageMap() const { \
        return GetThisMessageMap();                            \
    }                                                          \
    const ::afx::MessageMap* theClass::GetThisMessageMap() {   \
        using ThisClass [[maybe_unused]] = theClass;           \
        using TheBaseClass = baseClass;                        \
        static const ::afx::MessageMapEntry entries[] = {
// The map is set up on the first call, which fetches the base's map first, so the order in which
// source files initialise their statics does not matter.
#define END_MESSAGE_MAP()                                                           \
    { 0, 0, 0, 0, nullptr }                                                         \
    }                                                                               \
    ;                                                                               \
    static const ::afx::MessageMap map{TheBaseClass::GetThisMessageMap(), entries}; \
    return &map;                                                                    \
    }

// void OnSysCommand(unsigned nID, std::intptr_t lParam)
#define ON_WM_SYSCOMMAND() \
    {::afx::win::kWmSysCommand, 0, 0, 0, &::afx::detail::CallSysCommand<&ThisClass::OnSysCommand>},
// void OnPaint()
#define ON_WM_PAINT() \
    {::afx::win::kWmPaint, 0, 0, 0, &::afx::detail::CallWithoutArguments<&ThisClass::OnPaint>},
// afx::IconHandle OnQueryDragIcon()
#define ON_WM_QUERYDRAGICON()               \
    {::afx::win::kWmQueryDragIcon, 0, 0, 0, \
     &::afx::detail::CallReturningHandle<&ThisClass::OnQueryDragIcon>},
// void OnDestroy()
#define ON_WM_DESTROY() \
    {::afx::win::kWmDestroy, 0, 0, 0, &::afx::detail::CallWithoutArguments<&ThisClass::OnDestroy>},
// void OnTimer(std::uintptr_t nIDEvent)
#define ON_WM_TIMER() \
    {::afx::win::kWmTimer, 0, 0, 0, &::afx::detail::CallTimer<&ThisClass::OnTimer>},
// void OnEndSession(bool bEnding): bEnding false when the session goes on after all
#define ON_WM_ENDSESSION() \
    {::afx::win::kWmEndSession, 0, 0, 0, &::afx::detail::CallWithFlag<&ThisClass::OnEndSession>},
// void OnDpiChanged(): the window's Dpi() is the new one
#define ON_WM_DPICHANGED()               \
    {::afx::win::kWmDpiChanged, 0, 0, 0, \
     &::afx::detail::CallWithoutArguments<&ThisClass::OnDpiChanged>},
// void OnSize(unsigned nType, int cx, int cy)
#define ON_WM_SIZE() {::afx::win::kWmSize, 0, 0, 0, &::afx::detail::CallSize<&ThisClass::OnSize>},
// void OnShowWindow(bool bShow, unsigned nStatus)
#define ON_WM_SHOWWINDOW() \
    {::afx::win::kWmShowWindow, 0, 0, 0, &::afx::detail::CallShowWindow<&ThisClass::OnShowWindow>},
// bool OnEraseBkgnd(): true when the handler has painted the background itself
#define ON_WM_ERASEBKGND()               \
    {::afx::win::kWmEraseBkgnd, 0, 0, 0, \
     &::afx::detail::CallReturningBool<&ThisClass::OnEraseBkgnd>},
// void handler()
#define ON_BN_CLICKED(id, handler)                           \
    {::afx::win::kWmCommand, ::afx::win::kBnClicked, id, id, \
     &::afx::detail::CallWithoutArguments<&ThisClass::handler>},
// void handler()
#define ON_CBN_CLOSEUP(id, handler)                           \
    {::afx::win::kWmCommand, ::afx::win::kCbnCloseUp, id, id, \
     &::afx::detail::CallWithoutArguments<&ThisClass::handler>},
// void handler(unsigned nID)
#define ON_CONTROL_RANGE(notifyCode, firstId, lastId, handler) \
    {::afx::win::kWmCommand, notifyCode, firstId, lastId,      \
     &::afx::detail::CallWithControlId<&ThisClass::handler>},
