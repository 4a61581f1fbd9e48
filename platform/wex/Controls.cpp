// The control objects: thin wrappers over the control classes' messages.
#include "Controls.h"

#include <vector>

namespace WEX {

namespace {

// Gives each control class a typed face: a method packs its arguments into a window message, sends
// it, and converts the reply. The contents stay in the control's window, so these calls need the
// window to exist first, made by Create or attached. Combo boxes and list boxes share one set of
// methods, which take their message numbers from a table chosen in the constructor. Texts are
// passed as pointers that are valid for the length of the send.
LPARAM textParameter(const KV::CUnicodeString& text)
{
    return reinterpret_cast<LPARAM>(text.Ptr());
}

} // namespace

// ----- Edit ------------------------------------------------------------------------

bool CEdit::Create(DWORD style, const RECT& rect, HWND parent, UINT id)
{
    return CreateEx(0, style, rect, parent, id);
}

bool CEdit::CreateEx(DWORD exStyle, DWORD style, const RECT& rect, HWND parent, UINT id)
{
    return CWindow::CreateEx(exStyle, u"EDIT", u"", style, rect, parent, id);
}

void CEdit::SetReadOnly(bool readOnly)
{
    SendMessageW(EM_SETREADONLY, readOnly ? TRUE : FALSE);
}

void CEdit::LimitText(int length)
{
    SendMessageW(EM_LIMITTEXT, static_cast<WPARAM>(length));
}

// By the message's convention, 0 and -1 select the whole text, and a start of -1 removes the
// selection.
void CEdit::SetSel(int start, int end)
{
    SendMessageW(EM_SETSEL, static_cast<WPARAM>(start), end);
}

void CEdit::GetSel(int& start, int& end) const
{
    DWORD first = 0;
    DWORD last = 0;
    // The positions are fetched through pointers because the message's own result packs both into
    // 16 bits each, too little for a position above 65535.
    SendMessageW(EM_GETSEL, reinterpret_cast<WPARAM>(&first), reinterpret_cast<LPARAM>(&last));
    start = static_cast<int>(first);
    end = static_cast<int>(last);
}

void CEdit::ReplaceSel(const KV::CUnicodeString& text)
{
    // TRUE lets the user undo the replacement.
    SendMessageW(EM_REPLACESEL, TRUE, textParameter(text));
}

// ----- Button ------------------------------------------------------------------------

bool CButton::Create(const KV::CUnicodeString& text, DWORD style, const RECT& rect, HWND parent, UINT id)
{
    return CWindow::CreateEx(0, u"BUTTON", text.Ptr(), style, rect, parent, id);
}

int CButton::GetCheck() const
{
    return static_cast<int>(SendMessageW(BM_GETCHECK));
}

void CButton::SetCheck(int check)
{
    SendMessageW(BM_SETCHECK, static_cast<WPARAM>(check));
}

UINT CButton::GetState() const
{
    return static_cast<UINT>(SendMessageW(BM_GETSTATE));
}

void CButton::SetState(bool pushed)
{
    SendMessageW(BM_SETSTATE, pushed ? TRUE : FALSE);
}

void CButton::SetButtonStyle(DWORD type)
{
    // The type goes in wParam; TRUE in lParam asks for a redraw at once.
    SendMessageW(BM_SETSTYLE, type, TRUE);
}

void CButton::Click()
{
    SendMessageW(BM_CLICK);
}

bool CStatic::Create(const KV::CUnicodeString& text, DWORD style, const RECT& rect, HWND parent, UINT id)
{
    return CWindow::CreateEx(0, u"STATIC", text.Ptr(), style, rect, parent, id);
}

// ----- Item lists --------------------------------------------------------------------------

int CItemListControl::AddString(const KV::CUnicodeString& text)
{
    // The result is the new item's index, which in a sorting control need not be the last one, or
    // a negative error code.
    return static_cast<int>(SendMessageW(messages.addString, 0, textParameter(text)));
}

int CItemListControl::InsertString(int index, const KV::CUnicodeString& text)
{
    // Unlike AddString this puts the item exactly at the index, without sorting; -1 appends it.
    return static_cast<int>(SendMessageW(messages.insertString, static_cast<WPARAM>(index), textParameter(text)));
}

int CItemListControl::DeleteString(int index)
{
    return static_cast<int>(SendMessageW(messages.deleteString, static_cast<WPARAM>(index)));
}

void CItemListControl::ResetContent()
{
    SendMessageW(messages.resetContent);
}

int CItemListControl::GetCount() const
{
    return static_cast<int>(SendMessageW(messages.getCount));
}

int CItemListControl::GetCurSel() const
{
    return static_cast<int>(SendMessageW(messages.getCurSel));
}

int CItemListControl::SetCurSel(int index)
{
    // An index of -1 clears the selection. The reply is then -1 too, so it does not tell success
    // from failure in that case.
    return static_cast<int>(SendMessageW(messages.setCurSel, static_cast<WPARAM>(index)));
}

// Asks for the length first, then for the text into a buffer of that size. The two messages belong
// together: the item must not change between them.
KV::CUnicodeString CItemListControl::GetItemText(int index) const
{
    const auto length = static_cast<int>(SendMessageW(messages.getTextLength, static_cast<WPARAM>(index)));
    // A negative length means there is no such item. It has to be caught before it is used as a
    // buffer size.
    if (length < 0) {
        return KV::CUnicodeString();
    }
    // The length leaves out the terminating null, which the control writes as well: "Red" gives 3
    // and needs 4 characters.
    std::vector<char16_t> buffer(static_cast<std::size_t>(length) + 1, 0);
    SendMessageW(messages.getText, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    return KV::CUnicodeString(buffer.data(), length);
}

// Finds an item that begins with the text and selects it. The search starts after the start index
// and wraps around, so -1 searches from the first item.
int CItemListControl::SelectString(int start, const KV::CUnicodeString& text)
{
    return static_cast<int>(SendMessageW(messages.selectString, static_cast<WPARAM>(start), textParameter(text)));
}

int CItemListControl::FindString(int start, const KV::CUnicodeString& text) const
{
    // Matches the beginning of an item, like SelectString, but leaves the selection alone.
    return static_cast<int>(SendMessageW(messages.findString, static_cast<WPARAM>(start), textParameter(text)));
}

int CItemListControl::FindStringExact(int start, const KV::CUnicodeString& text) const
{
    // Matches the whole item text, so "Red" does not find "Reddish".
    return static_cast<int>(SendMessageW(messages.findStringExact, static_cast<WPARAM>(start), textParameter(text)));
}

LPARAM CItemListControl::GetItemData(int index) const
{
    // The error reply is -1, which looks the same as a stored value of -1.
    return SendMessageW(messages.getItemData, static_cast<WPARAM>(index));
}

int CItemListControl::SetItemData(int index, LPARAM data)
{
    return static_cast<int>(SendMessageW(messages.setItemData, static_cast<WPARAM>(index), data));
}

// Handles the owner-draw messages that the parent window receives and hands back to the control.
// True marks them as dealt with; everything else goes to the base class.
bool CItemListControl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Owner-drawn items are this control's to draw and measure.
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        return true;
    }
    if (message == WM_MEASUREITEM) {
        MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        return true;
    }
    return CWindow::OnChildNotify(message, wParam, lParam, result);
}

// ----- Combo box ------------------------------------------------------------------------

namespace {

// The entries are matched to the table's fields by position, so their order must be the same here
// and in the list box table, the text message before the length message. A swapped pair would
// still compile and send the wrong message.
const CItemMessages comboMessages{CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_GETCOUNT,
    CB_GETCURSEL, CB_SETCURSEL, CB_GETLBTEXT, CB_GETLBTEXTLEN, CB_SELECTSTRING, CB_FINDSTRING, CB_FINDSTRINGEXACT,
    CB_GETITEMDATA, CB_SETITEMDATA};

const CItemMessages listMessages{LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_GETCOUNT,
    LB_GETCURSEL, LB_SETCURSEL, LB_GETTEXT, LB_GETTEXTLEN, LB_SELECTSTRING, LB_FINDSTRING, LB_FINDSTRINGEXACT,
    LB_GETITEMDATA, LB_SETITEMDATA};

} // namespace

CComboBox::CComboBox() : CItemListControl(comboMessages) {}

bool CComboBox::Create(DWORD style, const RECT& rect, HWND parent, UINT id)
{
    return CWindow::CreateEx(0, u"COMBOBOX", u"", style, rect, parent, id);
}

int CComboBox::GetLBTextLen(int index) const
{
    return static_cast<int>(SendMessageW(CB_GETLBTEXTLEN, static_cast<WPARAM>(index)));
}

bool CComboBox::GetDroppedState() const
{
    return SendMessageW(CB_GETDROPPEDSTATE) != 0;
}

void CComboBox::ShowDropDown(bool show)
{
    SendMessageW(CB_SHOWDROPDOWN, show ? TRUE : FALSE);
}

RECT CComboBox::GetDroppedControlRect() const
{
    // Starts as an empty rectangle, so that the caller gets zeros if the message is not answered.
    RECT rect{0, 0, 0, 0};
    SendMessageW(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&rect));
    return rect;
}

int CComboBox::GetItemHeight(int index) const
{
    // An index of -1 asks for the height of the selection field instead of a list item;
    // SetItemHeight takes it in the same way.
    return static_cast<int>(SendMessageW(CB_GETITEMHEIGHT, static_cast<WPARAM>(index)));
}

void CComboBox::SetItemHeight(int index, int height)
{
    SendMessageW(CB_SETITEMHEIGHT, static_cast<WPARAM>(index), height);
}

int CComboBox::SetDroppedWidth(int width)
{
    return static_cast<int>(SendMessageW(CB_SETDROPPEDWIDTH, static_cast<WPARAM>(width)));
}

int CComboBox::GetDroppedWidth() const
{
    return static_cast<int>(SendMessageW(CB_GETDROPPEDWIDTH));
}

void CComboBox::LimitText(int length)
{
    SendMessageW(CB_LIMITTEXT, static_cast<WPARAM>(length));
}

void CComboBox::SetEditSel(int start, int end)
{
    // Both positions share lParam as 16-bit halves, start in the low one: 2 and 5 become
    // 0x00050002. Positions above 65535 do not fit, and -1 becomes 0xFFFF.
    SendMessageW(CB_SETEDITSEL, 0, MAKELPARAM(static_cast<WORD>(start), static_cast<WORD>(end)));
}

// ----- List box --------------------------------------------------------------------------

CListBox::CListBox() : CItemListControl(listMessages) {}

bool CListBox::Create(DWORD style, const RECT& rect, HWND parent, UINT id)
{
    return CWindow::CreateEx(0, u"LISTBOX", u"", style, rect, parent, id);
}

int CListBox::SetSel(int index, bool select)
{
    // The index goes in lParam here, not in wParam as in the other item messages. The message is
    // meant for multiple-selection boxes, where -1 addresses every item.
    return static_cast<int>(SendMessageW(LB_SETSEL, select ? TRUE : FALSE, index));
}

int CListBox::GetSel(int index) const
{
    return static_cast<int>(SendMessageW(LB_GETSEL, static_cast<WPARAM>(index)));
}

int CListBox::GetSelCount() const
{
    // A single-selection box answers with the error value -1, not with 0 or 1.
    return static_cast<int>(SendMessageW(LB_GETSELCOUNT));
}

// ----- List view -------------------------------------------------------------------------

bool CListCtrl::Create(DWORD style, const RECT& rect, HWND parent, UINT id)
{
    return CWindow::CreateEx(0, u"SysListView32", u"", style, rect, parent, id);
}

int CListCtrl::InsertColumn(int index, const KV::CUnicodeString& heading, int format, int width)
{
    LVCOLUMNW column{};
    // A negative width leaves the width flag out, so the control ignores cx and uses its default.
    column.mask = LVCF_TEXT | LVCF_FMT | (width >= 0 ? LVCF_WIDTH : 0);
    column.fmt = format;
    column.cx = width;
    // The structure serves reading and writing and so wants a mutable pointer; an insertion only
    // reads the text.
    column.pszText = const_cast<LPWSTR>(heading.Ptr());
    return static_cast<int>(SendMessageW(LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column)));
}

int CListCtrl::InsertItem(int index, const KV::CUnicodeString& text)
{
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = const_cast<LPWSTR>(text.Ptr());
    return static_cast<int>(SendMessageW(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

// The row travels in wParam and the column in the structure, and this message needs no mask.
// SetItemData and SetItemImage differ: their message takes the row from the structure.
bool CListCtrl::SetItemText(int index, int subItem, const KV::CUnicodeString& text)
{
    LVITEMW item{};
    item.iSubItem = subItem;
    item.pszText = const_cast<LPWSTR>(text.Ptr());
    return SendMessageW(LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) != 0;
}

// The message does not tell how long the full text is, so the buffer grows until the reply is
// clearly shorter than the room offered.
KV::CUnicodeString CListCtrl::GetItemText(int index, int subItem) const
{
    std::vector<char16_t> buffer(260, 0);
    for (;;) {
        LVITEMW item{};
        item.iSubItem = subItem;
        item.pszText = buffer.data();
        item.cchTextMax = static_cast<int>(buffer.size());
        const auto length = static_cast<int>(SendMessageW(LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
        // A reply that fills the buffer up to the terminator may have been cut short. A text of
        // 300 characters gives 259 in the first round, which is not below 259; the second round
        // has 520 characters and returns all 300. A text of exactly 259 also takes a second round.
        if (length < static_cast<int>(buffer.size()) - 1) {
            return KV::CUnicodeString(buffer.data(), length);
        }
        buffer.resize(buffer.size() * 2, 0);
    }
}

bool CListCtrl::DeleteItem(int index)
{
    return SendMessageW(LVM_DELETEITEM, static_cast<WPARAM>(index)) != 0;
}

bool CListCtrl::DeleteAllItems()
{
    return SendMessageW(LVM_DELETEALLITEMS) != 0;
}

int CListCtrl::GetItemCount() const
{
    return static_cast<int>(SendMessageW(LVM_GETITEMCOUNT));
}

int CListCtrl::FindItem(const LVFINDINFOW& find, int start) const
{
    // The search begins after the start index, so -1 includes the first item; -1 comes back when
    // nothing matches.
    return static_cast<int>(SendMessageW(LVM_FINDITEMW, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(&find)));
}

int CListCtrl::GetNextItem(int start, UINT flags) const
{
    // To walk through the matching items, begin with -1 and pass each result back in until -1 is
    // returned.
    return static_cast<int>(SendMessageW(LVM_GETNEXTITEM, static_cast<WPARAM>(start), static_cast<LPARAM>(flags)));
}

bool CListCtrl::SetItemState(int index, UINT state, UINT mask)
{
    // Only the bits in the mask change, so one state can be set without touching another; an index
    // of -1 applies it to all items.
    LVITEMW item{};
    item.state = state;
    item.stateMask = mask;
    return SendMessageW(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) != 0;
}

UINT CListCtrl::GetItemState(int index, UINT mask) const
{
    return static_cast<UINT>(SendMessageW(LVM_GETITEMSTATE, static_cast<WPARAM>(index), static_cast<LPARAM>(mask)));
}

int CListCtrl::GetSelectedCount() const
{
    return static_cast<int>(SendMessageW(LVM_GETSELECTEDCOUNT));
}

bool CListCtrl::SetItemData(int index, LPARAM data)
{
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    item.lParam = data;
    return SendMessageW(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)) != 0;
}

LPARAM CListCtrl::GetItemData(int index) const
{
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    // A failed read gives 0, the same as an item whose stored value is 0.
    return SendMessageW(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) != 0 ? item.lParam : 0;
}

bool CListCtrl::EnsureVisible(int index)
{
    return SendMessageW(LVM_ENSUREVISIBLE, static_cast<WPARAM>(index)) != 0;
}

bool CListCtrl::SetColumnWidth(int column, int width)
{
    // Besides pixels, the message accepts the negative LVSCW_ values, which size the column to its
    // contents or heading.
    return SendMessageW(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), width) != 0;
}

int CListCtrl::GetColumnWidth(int column) const
{
    return static_cast<int>(SendMessageW(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column)));
}

int CListCtrl::InsertColumn(int index, const LVCOLUMNW& column)
{
    return static_cast<int>(SendMessageW(LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column)));
}

HIMAGELIST CListCtrl::SetImageList(HIMAGELIST images, int kind)
{
    // The reply is the list used before for this kind, null when there was none.
    return reinterpret_cast<HIMAGELIST>(SendMessageW(LVM_SETIMAGELIST, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(images)));
}

bool CListCtrl::SetItemImage(int index, int image)
{
    LVITEMW item{};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    item.iImage = image;
    return SendMessageW(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)) != 0;
}

int CListCtrl::GetItemImage(int index) const
{
    LVITEMW item{};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    // Preset so that an item whose image the control does not fill in also reads as -1.
    item.iImage = -1;
    return SendMessageW(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) != 0 ? item.iImage : -1;
}

DWORD CListCtrl::SetExtendedStyle(DWORD style)
{
    // The 0 in wParam is the mask and means that all extended styles are replaced, not added to.
    // To add one, pass the old styles along with it; the result is the previous set.
    return static_cast<DWORD>(SendMessageW(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
}

bool CListCtrl::GetSubItemRect(int index, int subItem, int part, RECT& rect) const
{
    // The rectangle carries the question in and the answer out: left holds the part and top the
    // column, so part 0 of column 2 goes in as {0, 2, 0, 0}. After a failure it may still hold
    // these values, so check the result before using it.
    rect = RECT{part, subItem, 0, 0};
    return SendMessageW(LVM_GETSUBITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect)) != 0;
}

int CListCtrl::SubItemHitTest(LVHITTESTINFO& info) const
{
    // The caller fills in the point, in the list's client coordinates; the item and column found
    // come back in the same structure, and -1 is returned for a miss.
    return static_cast<int>(SendMessageW(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&info)));
}

// ----- Up-down -------------------------------------------------------------------------

bool CSpinButtonCtrl::Create(DWORD style, const RECT& rect, HWND parent, UINT id)
{
    return CWindow::CreateEx(0, UPDOWN_CLASSW, u"", style, rect, parent, id);
}

HWND CSpinButtonCtrl::SetBuddy(HWND buddy)
{
    // The result is the previous buddy window.
    return reinterpret_cast<HWND>(SendMessageW(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy)));
}

HWND CSpinButtonCtrl::GetBuddy() const
{
    return reinterpret_cast<HWND>(SendMessageW(UDM_GETBUDDY));
}

void CSpinButtonCtrl::SetRange32(int low, int high)
{
    // Widening as a signed value first keeps a negative lower limit intact in the unsigned wParam.
    SendMessageW(UDM_SETRANGE32, static_cast<WPARAM>(static_cast<INT_PTR>(low)), static_cast<LPARAM>(high));
}

void CSpinButtonCtrl::GetRange32(int& low, int& high) const
{
    SendMessageW(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
}

int CSpinButtonCtrl::SetPos32(int position)
{
    // The result is the position before the change.
    return static_cast<int>(SendMessageW(UDM_SETPOS32, 0, static_cast<LPARAM>(position)));
}

// The position and the failure flag come back separately, since every int can be a valid position.
// A caller that does not need the flag passes null.
int CSpinButtonCtrl::GetPos32(bool* error) const
{
    BOOL failed = FALSE;
    const auto position = static_cast<int>(SendMessageW(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&failed)));
    if (error != nullptr) {
        *error = failed != FALSE;
    }
    return position;
}

} // namespace WEX
