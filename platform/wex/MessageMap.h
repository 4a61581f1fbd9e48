#pragma once
// Message maps and command targets.
//
// A class that handles messages has a message map: rows of {message,
// notification code, control-id range, handler}, and the map of its base class,
// which is searched when no row of its own matches. A row matches
// - a window message by its number, or a registered message through the
//   variable that holds its number (a variable still 0 matches nothing);
// - WM_COMMAND by notification code (CN_COMMAND for menus, accelerators and
//   BN_CLICKED) and by a control-id range; update-UI rows (code
//   CN_UPDATE_COMMAND_UI) answer the state queries of commands;
// - WM_NOTIFY by code and control-id range;
// - a control's own notifications, reflected back to it from its parent, by
//   code alone.
// Handlers take what their row carries and are checked at compile time:
//   ()                          any row
//   (WPARAM, LPARAM)            the message's parameters
//   (UINT id)                   commands and ranges: the command or control id
//   (NMHDR*, LRESULT*)          WM_NOTIFY rows: the header and the result to give
//   (UINT id, NMHDR*, LRESULT*) WM_NOTIFY ranges
//   (CCmdUI*)                   update-UI rows
// and return LRESULT (the message's result), void (result 0) or bool: a bool
// handler tells whether it handled the message, which passes it on when false
// (a reflected notification then reaches the parent). A static function
// taking the target's class by reference first serves as a handler of any
// class derived from it.
//
// A class declares its map with WEX_DECLARE_MESSAGE_MAP() and defines it as
// below; the rows are written with WEX:: because the class's own members
// (OnCommand, OnNotify) would hide them:
//   WEX_BEGIN_MESSAGE_MAP(CMyDialog, WEX::CDialog)
//       WEX::OnCommand<&CMyDialog::OnApply>(ID_APPLY),
//       WEX::OnControl<&CMyDialog::OnNameChanged>(EN_CHANGE, 1001),
//       WEX::OnRegisteredMessage<&CMyDialog::OnQuery>(ZENT_WM_QUERYTARGET),
//   WEX_END_MESSAGE_MAP()
#include "win/Windows.h"

#include "kv/String.h"

#include <climits>
#include <cstddef>
#include <iterator>
#include <tuple>
#include <type_traits>

namespace WEX {

class CCmdTarget;
class CCmdUI;

// The notification code of plain commands and of the state queries of commands.
constexpr UINT CN_COMMAND = 0;
constexpr UINT CN_UPDATE_COMMAND_UI = 0xFFFFFFFF;
// Rows of notifications reflected back to the control that sent them.
constexpr UINT WM_REFLECT_BASE = 0xBC00;
constexpr UINT OCM_COMMAND = WM_REFLECT_BASE + WM_COMMAND;
constexpr UINT OCM_NOTIFY = WM_REFLECT_BASE + WM_NOTIFY;

// What a row is matched against and what its handler receives.
struct CMessageContext {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    UINT code;
    UINT id;
    void* extra;     // the CCmdUI of an update-UI row, the NMHDR of a notification
    LRESULT* result; // where a notification handler puts its result
};

// Calls a row's handler; handled stays true unless a bool handler said false.
using TMessageThunk = LRESULT (*)(CCmdTarget& target, CMessageContext& context, bool& handled);

struct CMessageMapEntry {
    UINT message = 0;
    UINT code = 0;
    UINT firstId = 0;
    UINT lastId = 0;
    const UINT* registered = nullptr; // a registered message: the variable with its number
    TMessageThunk thunk = nullptr;
};

struct CMessageMap {
    const CMessageMap* (*base)(); // null for the root
    const CMessageMapEntry* entries;
    std::size_t count;
};

// The root of command routing: an object with a message map.
class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    static const CMessageMap* GetThisMessageMap();
    virtual const CMessageMap* GetMessageMap() const { return GetThisMessageMap(); }

    // The first row, most derived map first, for the message with the code and id.
    const CMessageMapEntry* FindMessageEntry(UINT message, UINT code, UINT id) const;
    // Routes a command (code CN_COMMAND or a control notification) or a state
    // query (CN_UPDATE_COMMAND_UI, extra: the CCmdUI) to its handler; whether
    // one handled it. With found, only reports the row that would. Overrides
    // route to other targets first (a frame to its view).
    virtual bool OnCmdMsg(UINT id, UINT code, void* extra, const CMessageMapEntry** found);

protected:
    // Calls a row's handler for a context; whether the handler handled it.
    bool CallEntry(const CMessageMapEntry& entry, CMessageContext& context, LRESULT& result);
};

// The state of a command as the user sees it (a menu item, a control). The
// owner of a command answers the state query with these operations; this base
// shows nothing and serves as a query that only records.
class CCmdUI {
public:
    explicit CCmdUI(UINT id) : id(id) {}
    virtual ~CCmdUI() = default;
    UINT GetId() const { return id; }
    virtual void Enable(bool on = true) {}
    // 0 unchecked, 1 checked, 2 indeterminate.
    virtual void SetCheck(int check = 1) {}
    virtual void SetRadio(bool on = true) {}
    virtual void SetText(const KV::CUnicodeString& text) {}
    // Asks the target for the command's state; whether a handler answered.
    bool DoUpdate(CCmdTarget& target);

private:
    UINT id;
};

// ----- Handlers -----------------------------------------------------------------------

namespace MessageMapDetail {

template <class F>
struct CHandlerTraits;
template <class C, class R, class... A>
struct CHandlerTraits<R (C::*)(A...)> {
    using Class = C;
    using Result = R;
    using Arguments = std::tuple<A...>;
    static constexpr bool member = true;
};
template <class C, class R, class... A>
struct CHandlerTraits<R (C::*)(A...) const> : CHandlerTraits<R (C::*)(A...)> {};
template <class T, class R, class... A>
struct CHandlerTraits<R (*)(T&, A...)> {
    using Class = T;
    using Result = R;
    using Arguments = std::tuple<A...>;
    static constexpr bool member = false;
};

// The arguments a handler's parameter list asks of the context.
template <class Arguments>
struct CArguments;
template <>
struct CArguments<std::tuple<>> {
    static std::tuple<> Get(CMessageContext&) { return {}; }
};
template <>
struct CArguments<std::tuple<WPARAM, LPARAM>> {
    static std::tuple<WPARAM, LPARAM> Get(CMessageContext& c) { return {c.wParam, c.lParam}; }
};
template <>
struct CArguments<std::tuple<UINT>> {
    static std::tuple<UINT> Get(CMessageContext& c) { return {c.id}; }
};
template <>
struct CArguments<std::tuple<NMHDR*, LRESULT*>> {
    static std::tuple<NMHDR*, LRESULT*> Get(CMessageContext& c) { return {static_cast<NMHDR*>(c.extra), c.result}; }
};
template <>
struct CArguments<std::tuple<UINT, NMHDR*, LRESULT*>> {
    static std::tuple<UINT, NMHDR*, LRESULT*> Get(CMessageContext& c)
    {
        return {c.id, static_cast<NMHDR*>(c.extra), c.result};
    }
};
template <>
struct CArguments<std::tuple<CCmdUI*>> {
    static std::tuple<CCmdUI*> Get(CMessageContext& c) { return {static_cast<CCmdUI*>(c.extra)}; }
};

template <auto Handler>
LRESULT Thunk(CCmdTarget& target, CMessageContext& context, bool& handled)
{
    using Traits = CHandlerTraits<decltype(Handler)>;
    static_assert(std::is_base_of_v<CCmdTarget, typename Traits::Class>, "handlers belong to command targets");
    auto& object = static_cast<typename Traits::Class&>(target);
    auto call = [&object](auto... arguments) {
        if constexpr (Traits::member) {
            return (object.*Handler)(arguments...);
        } else {
            return Handler(object, arguments...);
        }
    };
    auto arguments = CArguments<typename Traits::Arguments>::Get(context);
    using R = typename Traits::Result;
    if constexpr (std::is_void_v<R>) {
        std::apply(call, arguments);
        return 0;
    } else if constexpr (std::is_same_v<R, bool>) {
        handled = std::apply(call, arguments);
        return 0;
    } else {
        return static_cast<LRESULT>(std::apply(call, arguments));
    }
}

} // namespace MessageMapDetail

// ----- Rows ---------------------------------------------------------------------------

template <auto Handler>
constexpr CMessageMapEntry OnMessage(UINT message)
{
    return {message, 0, 0, 0, nullptr, &MessageMapDetail::Thunk<Handler>};
}

template <auto Handler>
constexpr CMessageMapEntry OnRegisteredMessage(const UINT& variable)
{
    return {0, 0, 0, 0, &variable, &MessageMapDetail::Thunk<Handler>};
}

template <auto Handler>
constexpr CMessageMapEntry OnCommand(UINT id)
{
    return {WM_COMMAND, CN_COMMAND, id, id, nullptr, &MessageMapDetail::Thunk<Handler>};
}

template <auto Handler>
constexpr CMessageMapEntry OnCommandRange(UINT firstId, UINT lastId)
{
    return {WM_COMMAND, CN_COMMAND, firstId, lastId, nullptr, &MessageMapDetail::Thunk<Handler>};
}

// A control notification that WM_COMMAND brings (EN_CHANGE, CBN_SELCHANGE, ...).
template <auto Handler>
constexpr CMessageMapEntry OnControl(UINT code, UINT id)
{
    return {WM_COMMAND, code, id, id, nullptr, &MessageMapDetail::Thunk<Handler>};
}

template <auto Handler>
constexpr CMessageMapEntry OnControlRange(UINT code, UINT firstId, UINT lastId)
{
    return {WM_COMMAND, code, firstId, lastId, nullptr, &MessageMapDetail::Thunk<Handler>};
}

template <auto Handler>
constexpr CMessageMapEntry OnNotify(UINT code, UINT id)
{
    return {WM_NOTIFY, code, id, id, nullptr, &MessageMapDetail::Thunk<Handler>};
}

template <auto Handler>
constexpr CMessageMapEntry OnNotifyRange(UINT code, UINT firstId, UINT lastId)
{
    return {WM_NOTIFY, code, firstId, lastId, nullptr, &MessageMapDetail::Thunk<Handler>};
}

template <auto Handler>
constexpr CMessageMapEntry OnUpdateCommandUI(UINT id)
{
    return {WM_COMMAND, CN_UPDATE_COMMAND_UI, id, id, nullptr, &MessageMapDetail::Thunk<Handler>};
}

template <auto Handler>
constexpr CMessageMapEntry OnUpdateCommandUIRange(UINT firstId, UINT lastId)
{
    return {WM_COMMAND, CN_UPDATE_COMMAND_UI, firstId, lastId, nullptr, &MessageMapDetail::Thunk<Handler>};
}

// A control's own WM_COMMAND notification, reflected back to it.
template <auto Handler>
constexpr CMessageMapEntry OnReflectedControl(UINT code)
{
    return {OCM_COMMAND, code, 0, UINT_MAX, nullptr, &MessageMapDetail::Thunk<Handler>};
}

// A control's own WM_NOTIFY notification, reflected back to it.
template <auto Handler>
constexpr CMessageMapEntry OnReflectedNotify(UINT code)
{
    return {OCM_NOTIFY, code, 0, UINT_MAX, nullptr, &MessageMapDetail::Thunk<Handler>};
}

} // namespace WEX

// Declares a class's message map in the class body; what follows it is public.
#define WEX_DECLARE_MESSAGE_MAP()                                                                                      \
public:                                                                                                                \
    static const ::WEX::CMessageMap* GetThisMessageMap();                                                             \
    const ::WEX::CMessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

// Defines a class's message map: its rows, separated by commas, follow.
#define WEX_BEGIN_MESSAGE_MAP(Class, Base)                                                                             \
    const ::WEX::CMessageMap* Class::GetThisMessageMap()                                                              \
    {                                                                                                                  \
        static const ::WEX::CMessageMap* (*const base)() = &Base::GetThisMessageMap;                                  \
        static const ::WEX::CMessageMapEntry entries[] = {

#define WEX_END_MESSAGE_MAP()                                                                                          \
    ::WEX::CMessageMapEntry{}                                                                                          \
    }                                                                                                                  \
    ;                                                                                                                  \
    static const ::WEX::CMessageMap map{base, entries, std::size(entries) - 1};                                       \
    return &map;                                                                                                       \
    }
