// The toolbar combo box: text tracking between the applied and the edited
// text, focus hand-back to the frame, the idle query, owner drawing.
#include "ComboBoxExt.h"

#include "Shared/KelvraExt.h"
#include "kv/Errors.h"
#include "win/WinQtWindows.h"

#include <algorithm>

// Keeps two texts for a combo box: applied, the value last handed over or found on gaining focus,
// and edited, what the user has made of it since. Typing, choosing, Enter and Escape change
// edited; losing the focus to the same frame writes it into the box and passes it to ApplyText if
// it differs from applied. Enter, Escape and a click in the list therefore only post a request to
// move the focus. At idle time the frame supplies the enabled state and the shown text, as long as
// the user is not working in the box.
const UINT ZENT_WM_QUERYTARGET = RegisterWindowMessageW(u"ZENT_WM_QUERYTARGET");
// The number is known only at run time, so the message map lists it as a registered message and
// not among the fixed ones.
const UINT ZENT_WM_SET_FOCUS_TO_TARGET = RegisterWindowMessageW(u"ZENT_WM_SET_FOCUS_TO_TARGET");

namespace {

constexpr UINT DropDownHeight = 200;
constexpr DWORD DropDownListStyle = CBS_DROPDOWNLIST;

// Width of the text in the font, measured on the screen.
int TextWidth(const KV::CUnicodeString& text, HFONT font)
{
    // The null window gives the screen's context, so text can be measured before the combo exists.
    // The old font goes back in before the context is released.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    KV::CSize size;
    GetStringTextExtent(text, size, dc);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size.cx;
}

// What the target's update handler says of a box's command: only its text
// is taken (the enabled state comes from the target's query).
class CBoxCmdUI : public WEX::CCmdUI {
public:
    using WEX::CCmdUI::CCmdUI;
    void SetText(const KV::CUnicodeString& value) override
    {
        text = value;
        textSet = true;
    }
    KV::CUnicodeString text;
    // Tells a handler that set an empty text, which is then shown, from one that set none, which
    // leaves the box alone.
    bool textSet = false;
};

} // namespace

int ComboTextMargin()
{
    // With a border of 1 pixel this gives 2 * 1 + 3 = 5.
    return 2 * GetSystemMetrics(SM_CXBORDER) + 3;
}

int ComboBoxMargin()
{
    return ComboTextMargin() + GetSystemMetrics(SM_CXVSCROLL) + 1;
}

WEX_BEGIN_MESSAGE_MAP(CComboBoxExt, WEX::CComboBox)
    WEX::OnReflectedControl<&CComboBoxExt::OnSetFocusNotify>(CBN_SETFOCUS),
    WEX::OnReflectedControl<&CComboBoxExt::OnEditChange>(CBN_EDITCHANGE),
    WEX::OnReflectedControl<&CComboBoxExt::OnSelChange>(CBN_SELCHANGE),
    WEX::OnReflectedControl<&CComboBoxExt::OnSelEndOk>(CBN_SELENDOK),
    WEX::OnReflectedControl<&CComboBoxExt::OnKillFocusNotify>(CBN_KILLFOCUS),
    WEX::OnRegisteredMessage<&CComboBoxExt::OnSetFocusToTarget>(ZENT_WM_SET_FOCUS_TO_TARGET),
    WEX::OnMessage<&CComboBoxExt::OnGetDlgCode>(WM_GETDLGCODE),
    WEX::OnMessage<&CComboBoxExt::OnCharMessage>(WM_CHAR),
    WEX::OnMessage<&CComboBoxExt::OnSetTextMessage>(WM_SETTEXT),
    WEX::OnMessage<&CComboBoxExt::OnSetFocus>(WM_SETFOCUS),
    WEX::OnMessage<&CComboBoxExt::OnKillFocus>(WM_KILLFOCUS),
WEX_END_MESSAGE_MAP()

CComboBoxExt::CComboBoxExt() = default;

CComboBoxExt::~CComboBoxExt() = default;

void CComboBoxExt::SetTargetWindow(HWND window)
{
    target = window;
}

HFONT CComboBoxExt::ItemFont()
{
    // The dialog's font is asked for on each call, while the stock font is fetched once and kept.
    if (inDialog) {
        return reinterpret_cast<HFONT>(::SendMessageW(GetParent(), WM_GETFONT, 0, 0));
    }
    if (stockFont == nullptr) {
        stockFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        KV_ASSERT(stockFont != nullptr);
    }
    return stockFont;
}

void CComboBoxExt::PlaceOnToolBar(WEX::CToolBar* toolBar, UINT command, const KV::CUnicodeString& sampleText)
{
    KV_ASSERT(toolBar != nullptr);
    const int index = toolBar->CommandToIndex(command);
    if (index < 0) {
        return;
    }
    RECT button{0, 0, 0, 0};
    toolBar->GetItemRect(index, &button);
    // The text part is at least as wide as the button is high. For a button 22 high, a sample 90
    // wide and a margin of 23, the box is 90 + 23 = 113 wide.
    const int width = std::max<int>(button.bottom - button.top, TextWidth(sampleText, ItemFont())) + ComboBoxMargin();
    const DWORD style = ComboStyle | WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_GROUP | WS_TABSTOP |
        CBS_HASSTRINGS | CBS_AUTOHSCROLL | CBS_OWNERDRAWFIXED;
    // A combo box's creation height includes its dropped list, hence DropDownHeight and not the
    // button's height.
    const RECT place{button.left, button.top, button.left + width, button.top + static_cast<LONG>(DropDownHeight)};
    KV_ASSERT(Create(style, place, toolBar->GetSafeHwnd(), command));
    // The font must be set before the field is measured, since the needed width depends on it.
    SetFont(ItemFont());
    // The field's own measure in its font and style: the margins above are
    // the original system's and leave too little room for the sample here.
    const int fieldWidth = WinQt::ComboBoxWidthForText(GetSafeHwnd(), sampleText.ToQString());
    if (fieldWidth > width) {
        RECT shown{0, 0, 0, 0};
        ::GetWindowRect(GetSafeHwnd(), &shown);
        // Only the width grows: the height is passed back as it stands, and the flags keep
        // position and stacking order.
        SetWindowPos(nullptr, 0, 0, fieldWidth, shown.bottom - shown.top, SWP_NOMOVE | SWP_NOZORDER);
    }
    FillList();
    toolBar->SetControl(command, GetSafeHwnd(), true);
}

bool CComboBoxExt::SubclassDlgItem(UINT id, HWND dialog)
{
    KV_ASSERT(dialog != nullptr);
    // Set before the takeover, because ItemFont and MeasureItem choose the dialog's font and
    // spacing by it.
    inDialog = true;
    HWND item = ::GetDlgItem(dialog, static_cast<int>(id));
    if (item != nullptr) {
        const LONG style = GetWindowLongW(item, GWL_STYLE);
        SetWindowLongW(item, GWL_STYLE, (style & ~static_cast<LONG>(CBS_HASSTRINGS)) | CBS_HASSTRINGS | CBS_OWNERDRAWFIXED);
    }
    if (!WEX::CWindow::SubclassDlgItem(id, dialog)) {
        return false;
    }
    FillList();
    return true;
}

int CComboBoxExt::WidestItem(HDC dc) const
{
    int widest = 0;
    for (int i = 0, count = GetCount(); i < count; ++i) {
        KV::CSize size;
        GetStringTextExtent(GetLBText(i), size, dc);
        widest = std::max(widest, static_cast<int>(size.cx));
    }
    return widest;
}

void CComboBoxExt::AdjustDroppedWidth()
{
    if (!IsWindow()) {
        return;
    }
    // Works on the items present now, so call it after the list has been filled or changed.
    HDC dc = GetDC(GetSafeHwnd());
    HGDIOBJ old = SelectObject(dc, ItemFont());
    int width = WidestItem(dc) + ComboTextMargin();
    SelectObject(dc, old);
    ReleaseDC(GetSafeHwnd(), dc);
    const RECT dropped = GetDroppedControlRect();
    // At least 1, so that the division below cannot be by zero when no height is reported.
    const int itemHeight = std::max(1, GetItemHeight(0));
    // A dropped area 200 high with items of 14 shows 14 whole rows, so a fifteenth item adds the
    // scroll bar's width.
    if (GetCount() > (dropped.bottom - dropped.top) / itemHeight) {
        width += GetSystemMetrics(SM_CXVSCROLL);
    }
    SetDroppedWidth(std::min(width, GetSystemMetrics(SM_CXSCREEN) / 2));
}

WEX::CFrameWindow* CComboBoxExt::GetFrame() const
{
    // The handle is tested on each call because the target may have been destroyed since it was
    // set. Callers take null as having no frame to act on.
    if (target == nullptr || !::IsWindow(target)) {
        return nullptr;
    }
    HWND top = GetAncestor(target, GA_ROOT);
    auto* frame = dynamic_cast<WEX::CFrameWindow*>(WEX::CWindow::FromHandle(top));
    KV_ASSERT(frame != nullptr);
    return frame;
}

void CComboBoxExt::OnIdleUpdate()
{
    WEX::CFrameWindow* frame = GetFrame();
    if (frame == nullptr || !IsWindow()) {
        return;
    }
    BYTE enabled = EnabledByDefault ? 1 : 0;
    // SendMessageW returns only after the frame has handled the message, so the address of a local
    // variable can be passed. A frame that does not answer leaves the default in place.
    frame->SendMessageW(ZENT_WM_QUERYTARGET, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&enabled));
    EnableWindow(enabled != 0);
    if (enabled == 0) {
        SetWindowTextW(KV::CUnicodeString());
        return;
    }
    // The box shows the target's value of its command (the selection's font
    // name or size), except while the user works in it: typing or choosing
    // is not written over.
    const HWND focus = ::GetFocus();
    if (focus == GetSafeHwnd() || ::IsChild(GetSafeHwnd(), focus) || GetDroppedState()) {
        return;
    }
    CBoxCmdUI ui(static_cast<UINT>(GetDlgCtrlID()));
    if (frame->OnCmdMsg(ui.GetId(), WEX::CN_UPDATE_COMMAND_UI, &ui, nullptr) && ui.textSet &&
        !ui.text.Equals(GetWindowTextW())) {
        SetWindowTextW(ui.text);
    }
}

bool CComboBoxExt::PreTranslateMessage(MSG* message)
{
    if (message->message != WM_KEYDOWN) {
        return WEX::CComboBox::PreTranslateMessage(message);
    }
    if (message->wParam != VK_RETURN && message->wParam != VK_ESCAPE) {
        return false;
    }
    // Enter takes what stands in the box; Escape undoes the typing.
    edited = message->wParam == VK_RETURN ? GetWindowTextW() : applied;
    if (GetFrame() != nullptr) {
        PostMessageW(ZENT_WM_SET_FOCUS_TO_TARGET);
    }
    if (!GetDroppedState()) {
        return false;
    }
    ShowDropDown(false);
    return !inDialog;
}

KV::CUnicodeString CComboBoxExt::GetItemText(int index, bool) const
{
    return index < 0 ? KV::CUnicodeString() : GetLBText(index);
}

void CComboBoxExt::DrawItem(DRAWITEMSTRUCT* item)
{
    if (!IsWindowEnabled()) {
        return;
    }
    const int index = static_cast<int>(item->itemID);
    const bool editPart = (item->itemState & ODS_COMBOBOXEDIT) != 0;
    const KV::CUnicodeString text = GetItemText(index, editPart);
    // Index -1 is the selection field with nothing selected. A subclass may still supply a text
    // for it through GetItemText, so only an empty one is skipped.
    if (index < 0 && text.IsEmpty()) {
        return;
    }
    HDC dc = item->hDC;
    HGDIOBJ oldFont = inDialog ? nullptr : SelectObject(dc, ItemFont());
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    const COLORREF oldBack = SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const COLORREF oldText = SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const RECT& rect = item->rcItem;
    ExtTextOutW(dc, rect.left + 1, rect.top + (editPart ? 0 : 1), ETO_CLIPPED | ETO_OPAQUE, &rect, text.Ptr(),
        static_cast<UINT>(text.Length()), nullptr);
    if ((item->itemState & ODS_FOCUS) != 0) {
        DrawFocusRect(dc, &rect);
    }
    // The context belongs to the caller, so its colours and, outside dialogs, its font are put
    // back.
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
    if (oldFont != nullptr) {
        SelectObject(dc, oldFont);
    }
}

void CComboBoxExt::MeasureItem(MEASUREITEMSTRUCT* item)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, ItemFont());
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    const bool editPart = static_cast<int>(item->itemID) == -1;
    // With a font 13 high, items are 14 high, and the selection field (item -1) is 15 in a dialog.
    // DrawItem starts list text one pixel down, within that extra room.
    item->itemHeight = static_cast<UINT>(metrics.tmHeight + (editPart && inDialog ? 2 : 1));
}

KV::CUnicodeString CComboBoxExt::SelectedText() const
{
    const int selection = GetCurSel();
    return selection < 0 ? KV::CUnicodeString() : GetLBText(selection);
}

void CComboBoxExt::ApplyEdited()
{
    if (!edited.Equals(applied)) {
        ApplyText(edited);
        // Recorded after the handover, so a later call with the same text does nothing.
        applied = edited;
    }
}

bool CComboBoxExt::OnSetFocusNotify()
{
    frameAtFocus = GetFrame();
    // The text found on gaining focus is what Escape returns to and what later edits are compared
    // with.
    applied = edited = GetWindowTextW();
    const int exact = FindStringExact(-1, applied);
    // Brings the list's selection in line with the text; a text that matches no item leaves the
    // selection as it was.
    if (exact >= 0) {
        SetCurSel(exact);
    }
    return false;
}

bool CComboBoxExt::OnEditChange()
{
    edited = GetWindowTextW();
    return true;
}

bool CComboBoxExt::OnSelChange()
{
    edited = SelectedText();
    // For a drop-down list this arrives in OnSetTextMessage, which finds the text already selected
    // and changes nothing.
    SetWindowTextW(edited);
    // The highlight moving through the dropped list is no choice yet: the
    // item is applied when the list closes with Enter or a click, and Escape
    // leaves the target as it was. Applying each highlight put every face
    // Page Up passed over on the selected text, and Escape kept the last.
    if (!GetDroppedState()) {
        ApplyEdited();
    }
    return true;
}

bool CComboBoxExt::OnSelEndOk()
{
    // A click on an item of the dropped list: it is applied as the keyboard
    // goes back to the frame.
    if (GetDroppedState()) {
        edited = SelectedText();
        // Posted and not called directly, so the focus moves only after this notification has been
        // dealt with.
        PostMessageW(ZENT_WM_SET_FOCUS_TO_TARGET);
    }
    return false;
}

bool CComboBoxExt::OnKillFocusNotify()
{
    // In a dialog both are null or the frames differ, so nothing is applied.
    if (frameAtFocus != nullptr && frameAtFocus == GetFrame()) {
        SetWindowTextW(edited);
        ApplyEdited();
    }
    return true;
}

LRESULT CComboBoxExt::OnSetFocusToTarget(WPARAM, LPARAM)
{
    if (WEX::CFrameWindow* frame = GetFrame()) {
        frame->SetFocus(); // the combo's CBN_KILLFOCUS applies the text
    }
    return 0;
}

LRESULT CComboBoxExt::OnGetDlgCode(WPARAM, LPARAM)
{
    // In a dialog, Tab, Enter and Escape stay with the dialog's own key handling; on a toolbar the
    // combo asks for all keys.
    return inDialog ? DLGC_WANTARROWS | DLGC_WANTCHARS : DLGC_WANTALLKEYS;
}

LRESULT CComboBoxExt::OnCharMessage(WPARAM wParam, LPARAM)
{
    // Typing opens the list. Escape also arrives as a character, and without this test it would
    // reopen the list it has just closed.
    if (!GetDroppedState() && wParam != VK_ESCAPE) {
        ShowDropDown(true);
    }
    return Default();
}

LRESULT CComboBoxExt::OnSetTextMessage(WPARAM, LPARAM lParam)
{
    // CBS_DROPDOWNLIST is 3 and CBS_DROPDOWN is 2, so the whole mask must match: a plain non-zero
    // test would also catch boxes with an edit field.
    if ((GetStyle() & DropDownListStyle) != DropDownListStyle) {
        return Default();
    }
    const KV::CUnicodeString text(reinterpret_cast<LPCWSTR>(lParam));
    if (!IsWindowEnabled() || text.IsEmpty()) {
        SetCurSel(-1);
    } else if (!text.Equals(SelectedText())) {
        SelectString(-1, text);
    }
    return 0;
}
