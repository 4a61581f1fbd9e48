// The resizable dialogs' base: stored place, controls that follow the edges,
// the template's size as the minimum.
#include "Dialogs/KeepPositionDialog.h"

#include "kv/Errors.h"
#include "kv/Setup.h"

namespace {

// Keeps a resizable dialog's rectangle in the settings and moves its controls as its size changes.
// OnInitDialog takes the template's size as the minimum and then applies the stored rectangle;
// WM_SIZE leads to RepositionControls, and WM_DESTROY stores the rectangle for the next opening.
// The controls follow distances recorded by AddResizableControl, where -1 marks an edge that is
// not kept.
constexpr const char16_t* RectValueName = u"rect";

// A control's rectangle in the dialog's client coordinates.
KV::CRect controlRect(HWND dialog, HWND control)
{
    RECT rect{};
    ::GetWindowRect(control, &rect);
    POINT topLeft{rect.left, rect.top};
    POINT bottomRight{rect.right, rect.bottom};
    ::ScreenToClient(dialog, &topLeft);
    ::ScreenToClient(dialog, &bottomRight);
    return KV::CRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
}

} // namespace

WEX_BEGIN_MESSAGE_MAP(CKeepPositionDialog, WEX::CDialog)
    WEX::OnMessage<&CKeepPositionDialog::OnSize>(WM_SIZE),
    WEX::OnMessage<&CKeepPositionDialog::OnGetMinMaxInfo>(WM_GETMINMAXINFO),
    WEX::OnMessage<&CKeepPositionDialog::OnDestroy>(WM_DESTROY),
WEX_END_MESSAGE_MAP()

CKeepPositionDialog::CKeepPositionDialog(const KV::CUnicodeString& templateName, const KV::CUnicodeString& name)
    : WEX::CDialog(templateName), name(name)
{
    KV_ASSERT(!name.IsEmpty());
}

KV::CUnicodeString CKeepPositionDialog::GetSettingsSection(const KV::CUnicodeString& name)
{
    return KV::CUnicodeString(u"Dialogs\\") + name;
}

bool CKeepPositionDialog::ReadStoredRect(const KV::CUnicodeString& name, KV::CRect& rect)
{
    RECT work{};
    if (::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) == FALSE) {
        return false;
    }
    // With nothing stored the default is an empty rectangle, whose intersection with the work area
    // is empty too, so the caller gets false and its rect is left untouched.
    const KV::CRect stored = KV::CSetup<KV::CRect>(GetSettingsSection(name), RectValueName, KV::CRect()).Get();
    KV::CRect common;
    common.IntersectRect(stored, work);
    // Any overlap is enough: with a work area 1920 wide, a window stored from x = 1900 to 2500
    // still passes through its 20 visible pixels.
    if (common.IsRectEmpty()) {
        return false;
    }
    // Applied whole, position and size, as the user left it.
    rect = stored;
    return true;
}

void CKeepPositionDialog::AddResizableControl(int id, bool keepTop, bool keepLeft, bool keepBottom, bool keepRight)
{
    for (int i = 0; i < resizableControls.Size(); ++i) {
        KV_ASSERT(resizableControls[i].id != id);
    }
    const HWND control = GetDlgItem(id);
    KV_ASSERT(control != nullptr);
    const KV::CRect client = GetClientRect();
    const KV::CRect rect = controlRect(GetSafeHwnd(), control);
    CResizableControl record{};
    record.id = id;
    // Distances are measured from the client area as it is now. In a client area 400 wide, a
    // control ending at 390 gets right = 10 when that edge is kept.
    record.left = keepLeft ? rect.left - client.left : -1;
    record.top = keepTop ? rect.top - client.top : -1;
    record.right = keepRight ? client.right - rect.right : -1;
    record.bottom = keepBottom ? client.bottom - rect.bottom : -1;
    resizableControls.Add(record);
}

bool CKeepPositionDialog::OnInitDialog()
{
    const bool result = WEX::CDialog::OnInitDialog();
    const KV::CRect window = GetWindowRect();
    // Measured before the stored rectangle is applied; otherwise the size of the last opening
    // would become the minimum.
    minimumWidth = window.Width();
    minimumHeight = window.Height();
    KV::CRect stored;
    if (ReadStoredRect(name, stored)) {
        MoveWindow(stored, true);
    }
    return result;
}

void CKeepPositionDialog::RepositionControls()
{
    const KV::CRect client = GetClientRect();
    for (int i = 0; i < resizableControls.Size(); ++i) {
        const CResizableControl& record = resizableControls[i];
        KV_ASSERT(record.left != -1 || record.top != -1 || record.right != -1 || record.bottom != -1);
        const HWND control = GetDlgItem(record.id);
        if (control == nullptr) {
            continue;
        }
        const KV::CRect rect = controlRect(GetSafeHwnd(), control);
        // Starts from the present rectangle, so a direction with neither edge kept stays as it is.
        KV::CRect moved = rect;
        if (record.top != -1) {
            moved.top = record.top;
            moved.bottom = record.top + rect.Height();
        }
        if (record.left != -1) {
            moved.left = record.left;
            moved.right = record.left + rect.Width();
        }
        if (record.bottom != -1) {
            moved.bottom = client.Height() - record.bottom;
            // With only the bottom kept, the control moves and keeps its height. With the top kept
            // as well, the top stays and the control stretches.
            if (record.top == -1) {
                moved.top = moved.bottom - rect.Height();
            }
        }
        if (record.right != -1) {
            // With left and right both 10, a control spans 10 to 390 in a width of 400 and 10 to
            // 490 in a width of 500. The right edge is set after the left one so that it replaces
            // the right edge worked out from the old width.
            moved.right = client.Width() - record.right;
            if (record.left == -1) {
                moved.left = moved.right - rect.Width();
            }
        }
        // Controls already in place are not moved, which spares them a repaint.
        if (moved != rect) {
            ::MoveWindow(control, moved.left, moved.top, moved.Width(), moved.Height(), TRUE);
        }
    }
}

LRESULT CKeepPositionDialog::OnSize(WPARAM, LPARAM)
{
    const LRESULT result = Default();
    RepositionControls();
    return result;
}

LRESULT CKeepPositionDialog::OnGetMinMaxInfo(WPARAM, LPARAM lParam)
{
    auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
    // Windows sends this message during creation too, before OnInitDialog has measured the
    // template; until then the system's limits stand.
    if (limits != nullptr && minimumWidth > 0 && minimumHeight > 0) {
        limits->ptMinTrackSize = POINT{minimumWidth, minimumHeight};
    }
    return 0;
}

LRESULT CKeepPositionDialog::OnDestroy(WPARAM, LPARAM)
{
    // Stored however the dialog ended; the window library ends a modal run
    // by destroying the window without the virtual DestroyWindow, so this is
    // the one path every ending takes.
    KV::CSetup<KV::CRect>(GetSettingsSection(name), RectValueName, KV::CRect()).Set(KV::CRect(GetWindowRect()));
    return Default();
}
