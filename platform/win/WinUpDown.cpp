// The "msctls_updown32" class: two arrow buttons that step a whole number
// shown in a buddy window (an edit), within a 32-bit range. The number lives
// in the buddy's text, as in Win32: the position is read back from it.
#include "WindowPrivate.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace {

// Per-window state of the control. It holds no position, because every read parses the buddy's
// text again. The low bound may be greater than the high one, which reverses the arrows, so code
// that needs an ordered range takes the min and max of the two.
struct CUpDownState : WinWnd::CControlState {
    HWND buddy = nullptr;
    int low = 0;
    int high = 100;
};

// Makes the state on first use, so a message that arrives before attachUpDown still finds the
// default range of 0 to 100. Null means that the window has no record or that its control state is
// of another type.
CUpDownState* upDownState(HWND window)
{
    WinWnd::CWindowRecord* record = WinWnd::RecordOf(window);
    if (record == nullptr) {
        return nullptr;
    }
    if (record->control == nullptr) {
        record->control = std::make_unique<CUpDownState>();
    }
    return dynamic_cast<CUpDownState*>(record->control.get());
}

QString windowTextOfBuddy(HWND buddy)
{
    // One extra unit leaves room for the terminator that GetWindowTextW writes; the length it
    // returns then cuts the string to the text alone.
    std::u16string text(static_cast<size_t>(std::max(GetWindowTextLengthW(buddy), 0)) + 1, u'\0');
    const int length = GetWindowTextW(buddy, text.data(), static_cast<int>(text.size()));
    return QString::fromUtf16(text.data(), std::max(length, 0));
}

// The buddy's number; error set when its text is no number in the range.
int buddyPosition(const CUpDownState& state, bool& error)
{
    const int lowest = std::min(state.low, state.high);
    const int highest = std::max(state.low, state.high);
    bool parsed = false;
    // Inner spaces are dropped before parsing, so "1 000" reads as 1000. Without a buddy nothing
    // is parsed, which gives the lowest value with error set.
    const qlonglong value = state.buddy == nullptr
        ? 0
        : windowTextOfBuddy(state.buddy).trimmed().remove(QLatin1Char(' ')).toLongLong(&parsed);
    error = !parsed || value < lowest || value > highest;
    // The result is within the range even when error is set: with 0 to 100, "150" gives 100 and
    // "abc" gives 0.
    return static_cast<int>(std::clamp<qlonglong>(parsed ? value : lowest, lowest, highest));
}

void setBuddyPosition(const CUpDownState& state, int position)
{
    if (state.buddy != nullptr) {
        const std::u16string text = QString::number(position).toStdU16String();
        SetWindowTextW(state.buddy, text.c_str());
    }
}

void step(HWND window, int delta)
{
    CUpDownState* state = upDownState(window);
    if (state == nullptr || !IsWindowEnabled(window)) {
        return;
    }
    bool error = false;
    const int position = buddyPosition(*state, error);
    const int lowest = std::min(state->low, state->high);
    const int highest = std::max(state->low, state->high);
    // A reversed range turns the direction round: with low 100 and high 0, the up arrow takes 40
    // to 39. The sum is made in 64 bits so that a step from the largest int cannot overflow before
    // the clamp.
    const long long next = static_cast<long long>(position) + (state->low <= state->high ? delta : -delta);
    setBuddyPosition(*state, static_cast<int>(std::clamp<long long>(next, lowest, highest)));
}

LRESULT upDownProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CUpDownState* state = upDownState(window);
    if (state == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
    case UDM_SETBUDDY: {
        HWND previous = state->buddy;
        state->buddy = reinterpret_cast<HWND>(wParam);
        return reinterpret_cast<LRESULT>(previous);
    }
    case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(state->buddy);
    case UDM_SETRANGE32:
        // Going through the signed type keeps a negative bound intact. The buddy's text is not
        // rewritten here; a number now outside the range is clamped when it is next read.
        state->low = static_cast<int>(static_cast<INT_PTR>(wParam));
        state->high = static_cast<int>(lParam);
        return 0;
    case UDM_GETRANGE32:
        if (wParam != 0) {
            *reinterpret_cast<int*>(wParam) = state->low;
        }
        if (lParam != 0) {
            *reinterpret_cast<int*>(lParam) = state->high;
        }
        return 0;
    case UDM_SETPOS32: {
        bool error = false;
        // Must be read before the new text is written, since the old position exists only in that
        // text.
        const int previous = buddyPosition(*state, error);
        const int position = static_cast<int>(lParam);
        setBuddyPosition(*state, std::clamp(position, std::min(state->low, state->high), std::max(state->low, state->high)));
        return previous;
    }
    case UDM_GETPOS32: {
        bool error = false;
        const int position = buddyPosition(*state, error);
        if (lParam != 0) {
            *reinterpret_cast<BOOL*>(lParam) = error ? TRUE : FALSE;
        }
        return position;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

QWidget* makeUpDown(const CREATESTRUCTW&, QWidget* parent)
{
    return new QWidget(parent);
}

void attachUpDown(HWND window, QWidget* widget)
{
    // Called for its side effect of creating the state.
    upDownState(window);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const bool up : {true, false}) {
        auto* button = new QToolButton(widget);
        button->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
        button->setAutoRepeat(true);
        // Clicking an arrow leaves the keyboard focus where it was, for example in the edit.
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setObjectName(up ? QStringLiteral("up") : QStringLiteral("down"));
        layout->addWidget(button);
        // The widget as context object ends the connection when it is destroyed.
        QObject::connect(button, &QToolButton::clicked, widget, [window, up] { step(window, up ? 1 : -1); });
    }
}

} // namespace

namespace WinWnd {

CWindowClass UpDownClass()
{
    CWindowClass upDown;
    upDown.name = UPDOWN_CLASSW;
    upDown.procedure = upDownProcedure;
    upDown.make = makeUpDown;
    upDown.attach = attachUpDown;
    return upDown;
}

} // namespace WinWnd
