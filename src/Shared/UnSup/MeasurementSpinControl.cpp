// Spin buttons, the edit they serve with its stepping and auto-repeat, and the
// measurement edit that steps within a range.
#include "MeasurementSpinControl.h"

#include "MetricTools.h"
#include "kv/Errors.h"
#include "wex/Gdi.h"

#include <algorithm>

// Lets the value in an edit be stepped by two arrow buttons or the arrow keys. A press sends a
// registered message, from CSpinButton or from the edit's own key handling, to CEditWithSpin,
// which steps its text once and starts the timers that repeat the step; the release message stops
// them. CSpinControl creates the button pair beside the edit, so the edit must have its window
// first. CMetricEdit supplies the stepping itself: it parses the text, moves the value within its
// range and formats the result.
const UINT VM_WM_UPBUTTON_DOWN = RegisterWindowMessageW(u"VM_WM_UPBUTTON_DOWN");
const UINT VM_WM_UPBUTTON_UP = RegisterWindowMessageW(u"VM_WM_UPBUTTON_UP");
const UINT VM_WM_DOWNBUTTON_DOWN = RegisterWindowMessageW(u"VM_WM_DOWNBUTTON_DOWN");
const UINT VM_WM_DOWNBUTTON_UP = RegisterWindowMessageW(u"VM_WM_DOWNBUTTON_UP");

namespace {

// A spin button's timer: checks whether the mouse left it.
constexpr UINT_PTR ButtonTimer = 1;
// The edit's timers: the first delay and the repeat, up and down.
constexpr UINT_PTR UpDelayTimer = 1;
constexpr UINT_PTR UpRepeatTimer = 2;
constexpr UINT_PTR DownDelayTimer = 3;
constexpr UINT_PTR DownRepeatTimer = 4;
constexpr UINT FirstDelay = 500;
constexpr UINT RepeatDelay = 50;

UINT downMessage(int direction)
{
    return direction == CSpinButton::Up ? VM_WM_UPBUTTON_DOWN : VM_WM_DOWNBUTTON_DOWN;
}

UINT upMessage(int direction)
{
    return direction == CSpinButton::Up ? VM_WM_UPBUTTON_UP : VM_WM_DOWNBUTTON_UP;
}

// Hundredths of a unit in one step of the last shown decimal.
int stepOf(int decimals)
{
    // Gives 100 for no decimals, 10 for one and 1 for two. SetRange admits only 0 to 2 decimals,
    // which keeps the exponent from going negative.
    return PowerOfTen(2 - decimals);
}

} // namespace

// ----- Spin buttons -------------------------------------------------------------------

// The plain window's map, not the button's: the button's own press handling
// would push it and click it behind the edit's back.
WEX_BEGIN_MESSAGE_MAP(CSpinButton, WEX::CWindow)
    WEX::OnMessage<&CSpinButton::OnButtonDown>(WM_LBUTTONDOWN),
    WEX::OnMessage<&CSpinButton::OnButtonDoubleClick>(WM_LBUTTONDBLCLK),
    WEX::OnMessage<&CSpinButton::OnButtonUp>(WM_LBUTTONUP),
    WEX::OnMessage<&CSpinButton::OnTimerMessage>(WM_TIMER),
    WEX::OnMessage<&CSpinButton::OnSetFocus>(WM_SETFOCUS),
    WEX::OnMessage<&CSpinButton::OnPaintMessage>(WM_PAINT),
WEX_END_MESSAGE_MAP()

CSpinButton::CSpinButton(int direction, CEditWithSpin* edit) : direction(direction), edit(edit)
{
    KV_ASSERT(edit != nullptr);
}

bool CSpinButton::AttachToDlgItem(HWND dialog, UINT id)
{
    if (!SubclassDlgItem(id, dialog)) {
        return false;
    }
    SetStyle(GetStyle() & ~static_cast<DWORD>(0x8), true);
    return true;
}

void CSpinButton::Press()
{
    // BM_SETSTATE changes only the pushed look and causes no click. The message to the edit is
    // sent, not posted, so the first step is done before the timer starts.
    SendMessageW(BM_SETSTATE, 1);
    ::SendMessageW(edit->GetSafeHwnd(), downMessage(direction), 0, 0);
    SetTimer(ButtonTimer, FirstDelay);
    Invalidate();
}

LRESULT CSpinButton::OnButtonDown(WPARAM, LPARAM)
{
    SetFocus();
    Press();
    return 0;
}

// Windows reports the second press of a quick pair as a double click in place of WM_LBUTTONDOWN,
// so without this handler that press would not step.
LRESULT CSpinButton::OnButtonDoubleClick(WPARAM, LPARAM)
{
    Press();
    return 0;
}

// Ends a press, either on the mouse release or from the timer once the pointer has left. Focus
// goes back to the edit with the caret at the start and nothing selected.
LRESULT CSpinButton::OnButtonUp(WPARAM, LPARAM)
{
    SendMessageW(BM_SETSTATE, 0);
    edit->SetFocus();
    edit->SetSel(0, 0);
    ::SendMessageW(edit->GetSafeHwnd(), upMessage(direction), 0, 0);
    KillTimer(ButtonTimer);
    Invalidate();
    return 0;
}

LRESULT CSpinButton::OnTimerMessage(WPARAM id, LPARAM)
{
    if (id != ButtonTimer) {
        return Default();
    }
    // A press does not capture the mouse, so a release outside the button is not delivered to it.
    // This check, every 500 ms, ends the press instead. The cursor and the window rectangle are
    // both in screen coordinates.
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    const RECT rect = GetWindowRect();
    const bool inside = cursor.x >= rect.left && cursor.x < rect.right && cursor.y >= rect.top && cursor.y < rect.bottom;
    return inside ? 0 : OnButtonUp(0, 0);
}

LRESULT CSpinButton::OnPaintMessage(WPARAM, LPARAM)
{
    DrawArrow();
    return 0;
}

void CSpinButton::DrawArrow()
{
    // The button paints its face first, or it would cover the arrow.
    Default();
    WEX::CWindowDC dc(GetSafeHwnd());
    RECT rect = GetClientRect();
    rect.top += 3;
    rect.bottom -= 3;
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(IsWindowEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    HGDIOBJ old = SelectObject(dc, pen);
    const int centre = (rect.left + rect.right) / 2;
    // Row k is 2k + 1 pixels centred on centre - 1: the apex is one pixel.
    for (int k = 0; k <= rect.bottom - 2 - rect.top; ++k) {
        const int y = direction == Up ? rect.top + k : rect.bottom - 2 - k;
        MoveToEx(dc, centre - 1 - k, y, nullptr);
        LineTo(dc, centre + k, y);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

// ----- The pair of buttons ------------------------------------------------------------

CSpinControl::CSpinControl(CEditWithSpin* edit)
    : up(std::make_unique<CSpinButton>(CSpinButton::Up, edit)), down(std::make_unique<CSpinButton>(CSpinButton::Down, edit)),
      edit(edit)
{
}

CSpinControl::~CSpinControl() = default;

// Takes a strip as wide as a vertical scroll bar from the edit's right side for the buttons. An
// edit 100 wide and 21 high with a strip of 17 shrinks to 83; Up gets rows 0 to 10 and Down 11 to
// 21, leaving the odd pixel between them. It must run once per window, because each run narrows
// the edit again.
void CSpinControl::CreateButtons()
{
    HWND parent = edit->GetParent();
    RECT r = edit->GetWindowRect();
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    const int w = GetSystemMetrics(SM_CXVSCROLL);
    const int h = (r.bottom - r.top) / 2;
    edit->MoveWindow(RECT{r.left, r.top, r.right - w, r.bottom}, true);
    const DWORD style = WS_CHILD | BS_PUSHLIKE | BS_BITMAP;
    up->Create(KV::CUnicodeString(), style, RECT{r.right - w, r.top, r.right, r.top + h}, parent, 0);
    down->Create(KV::CUnicodeString(), style, RECT{r.right - w, r.bottom - h, r.right, r.bottom}, parent, 0);
    up->ShowWindow(SW_SHOW);
    down->ShowWindow(SW_SHOW);
}

CSpinButton* CSpinControl::GetButton(int direction) const
{
    return direction == CSpinButton::Up ? up.get() : down.get();
}

// ----- The edit -----------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CEditWithSpin, WEX::CEdit)
    WEX::OnRegisteredMessage<&CEditWithSpin::OnUpButtonDown>(VM_WM_UPBUTTON_DOWN),
    WEX::OnRegisteredMessage<&CEditWithSpin::OnDownButtonDown>(VM_WM_DOWNBUTTON_DOWN),
    WEX::OnRegisteredMessage<&CEditWithSpin::OnButtonUp>(VM_WM_UPBUTTON_UP),
    WEX::OnRegisteredMessage<&CEditWithSpin::OnButtonUp>(VM_WM_DOWNBUTTON_UP),
    WEX::OnMessage<&CEditWithSpin::OnTimerMessage>(WM_TIMER),
WEX_END_MESSAGE_MAP()

CEditWithSpin::CEditWithSpin() : spin(std::make_unique<CSpinControl>(this)) {}

CEditWithSpin::~CEditWithSpin() = default;

bool CEditWithSpin::AttachToDlgItem(HWND dialog, UINT id)
{
    if (!SubclassDlgItem(id, dialog)) {
        return false;
    }
    spin->CreateButtons();
    // The edit may already be disabled or read-only when it is attached, and no message would
    // announce that later.
    UpdateSpinButtons();
    return true;
}

bool CEditWithSpin::CreateEx(DWORD exStyle, DWORD style, const RECT& rect, HWND parent, UINT id)
{
    if (!WEX::CEdit::CreateEx(exStyle, style, rect, parent, id)) {
        return false;
    }
    spin->CreateButtons();
    UpdateSpinButtons();
    return true;
}

void CEditWithSpin::Show(int command)
{
    // The buttons are children of the edit's parent, not of the edit, so they do not follow when
    // it is shown or hidden.
    spin->GetButton(CSpinButton::Up)->ShowWindow(command);
    spin->GetButton(CSpinButton::Down)->ShowWindow(command);
    ShowWindow(command);
}

void CEditWithSpin::UpdateSpinButtons()
{
    const bool enabled = IsWindowEnabled() && (GetStyle() & ES_READONLY) == 0;
    for (int direction : {CSpinButton::Up, CSpinButton::Down}) {
        CSpinButton* button = spin->GetButton(direction);
        if (button->IsWindow()) {
            button->EnableWindow(enabled);
            button->Invalidate();
        }
    }
}

LRESULT CEditWithSpin::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Taken before the edit sees them, so the arrows step the value and do not move the caret. In
    // a read-only edit they keep their usual effect.
    if ((message == WM_KEYDOWN || message == WM_KEYUP) && (wParam == VK_UP || wParam == VK_DOWN) &&
        (GetStyle() & ES_READONLY) == 0) {
        OnArrowKey(message, wParam);
        return 0;
    }
    // The edit handles the message first, because UpdateSpinButtons reads the style and enabled
    // state that result from it.
    const LRESULT result = WEX::CEdit::WindowProc(message, wParam, lParam);
    if (message == WM_ENABLE || message == EM_SETREADONLY) {
        UpdateSpinButtons();
    }
    return result;
}

bool CEditWithSpin::OnArrowKey(UINT message, WPARAM key)
{
    const int direction = key == VK_UP ? CSpinButton::Up : CSpinButton::Down;
    CSpinButton* button = spin->GetButton(direction);
    const bool pressed = message == WM_KEYDOWN;
    if (button->IsWindow()) {
        button->SendMessageW(BM_SETSTATE, pressed ? 1 : 0);
        button->Invalidate();
    }
    // Takes the same path as the mouse. Each WM_KEYDOWN of a held key steps once and restarts the
    // first delay, and WM_KEYUP stops the timers.
    SendMessageW(pressed ? downMessage(direction) : upMessage(direction));
    return true;
}

void CEditWithSpin::StopTimers()
{
    for (UINT_PTR id : {UpDelayTimer, UpRepeatTimer, DownDelayTimer, DownRepeatTimer}) {
        KillTimer(id);
    }
}

void CEditWithSpin::Step(bool up)
{
    KV::CUnicodeString text = GetWindowTextW();
    if (up) {
        IncrementText(text);
    } else {
        DecrementText(text);
    }
    SetWindowTextW(text);
}

LRESULT CEditWithSpin::OnUpButtonDown(WPARAM, LPARAM)
{
    // Clears a run in the other direction too, so that up and down timers are not active together.
    StopTimers();
    Step(true);
    SetTimer(UpDelayTimer, FirstDelay);
    return 0;
}

LRESULT CEditWithSpin::OnDownButtonDown(WPARAM, LPARAM)
{
    StopTimers();
    Step(false);
    SetTimer(DownDelayTimer, FirstDelay);
    return 0;
}

LRESULT CEditWithSpin::OnButtonUp(WPARAM, LPARAM)
{
    StopTimers();
    return 0;
}

LRESULT CEditWithSpin::OnTimerMessage(WPARAM id, LPARAM)
{
    // The delay timers fire once: each is killed and replaced by its repeat timer without a step.
    // A button held from 0 ms therefore steps at once, then at about 550 ms and every 50 ms after
    // that. A new timer on the edit needs a case here, or it ends in the internal error.
    switch (id) {
    case UpDelayTimer:
        KillTimer(UpDelayTimer);
        SetTimer(UpRepeatTimer, RepeatDelay);
        break;
    case UpRepeatTimer:
        Step(true);
        break;
    case DownDelayTimer:
        KillTimer(DownDelayTimer);
        SetTimer(DownRepeatTimer, RepeatDelay);
        break;
    case DownRepeatTimer:
        Step(false);
        break;
    default:
        KV_INTERNAL_ERROR();
    }
    return 0;
}

// ----- The measurement edit -----------------------------------------------------------

CMetricEdit::CMetricEdit() = default;

CMetricEdit::CMetricEdit(int minimum, int maximum, int decimals, int unitCode)
{
    SetRange(minimum, maximum, decimals, unitCode);
}

CMetricEdit::~CMetricEdit() = default;

void CMetricEdit::SetRange(int minimumValue, int maximumValue, int decimalCount, int unit)
{
    // The limits are in hundredths of a unit, as the step is, and the range must hold more than
    // one value.
    KV_ASSERT(minimumValue >= 0 && minimumValue < maximumValue);
    KV_ASSERT(decimalCount >= 0 && decimalCount <= 2);
    minimum = minimumValue;
    maximum = maximumValue;
    decimals = decimalCount;
    unitCode = unit;
    rangeSet = true;
}

void CMetricEdit::StepText(KV::CUnicodeString& text, int sign)
{
    KV_ASSERT(rangeSet);
    int value = 0;
    // Used when the text cannot be parsed: stepping up then starts at the minimum and stepping
    // down at the maximum.
    long long stepped = sign > 0 ? minimum : maximum;
    if (ParseMeasurement(text, value, unitCode)) {
        // The sum is made in long long so that it cannot overflow before it is limited. With one
        // decimal and a range of 0 to 1000, 123 steps up to 133, while 995 gives 1005 and is held
        // at 1000. A typed value far outside the range lands on the nearer limit.
        stepped = std::clamp<long long>(static_cast<long long>(value) + sign * stepOf(decimals), minimum, maximum);
    }
    text = FormatMeasurement(static_cast<int>(stepped), decimals, unitCode, false);
}

void CMetricEdit::IncrementText(KV::CUnicodeString& text)
{
    StepText(text, 1);
}

void CMetricEdit::DecrementText(KV::CUnicodeString& text)
{
    StepText(text, -1);
}
