// The edit box with a list: setting up the two parts, matching typed text
// against the rows, and the notifications to the owning dialog.
#include "Dialogs/FormatSheets/EditWithList.h"

#include "kv/Errors.h"

#include <unicode/uchar.h>

#include <algorithm>

// Couples an edit box with a list so that each follows the other. A selected row travels from the
// list part to RowSelected, which copies its text into the edit; typed text travels from the edit
// part to EditChanged, which moves the selection through matchTypedText. The flag updating keeps
// the second path from running into the first: while it is set, a new selection leaves the typed
// text alone. Both paths end in notifyParent. Attach has to run before rows are inserted or read,
// since those calls need the list's window.
const UINT WM_EditWithList_EditChange = RegisterWindowMessageW(u"WM_EditWithList_EditChange");
const UINT WM_EditWithList_EditUpdate = RegisterWindowMessageW(u"WM_EditWithList_EditUpdate");
const UINT WM_EditWithList_SelChange = RegisterWindowMessageW(u"WM_EditWithList_SelChange");

namespace {

// Capitals by the Unicode rules, whatever the user's locale.
char16_t upperOf(char16_t code)
{
    // u_toupper maps one character to one character, so positions in both compared strings stay in
    // step: ß has no single capital here and stays ß. A capital beyond 16 bits would not fit, and
    // the character is then kept as it is.
    const UChar32 upper = u_toupper(static_cast<UChar32>(code));
    return upper <= 0xFFFF ? static_cast<char16_t>(upper) : code;
}

// "Arial" against "arb" gives 2; an empty string gives 0.
int commonPrefixLength(const KV::CUnicodeString& a, const KV::CUnicodeString& b)
{
    const int length = std::min(a.Length(), b.Length());
    int same = 0;
    while (same < length && upperOf(a[same]) == upperOf(b[same])) {
        ++same;
    }
    return same;
}

} // namespace

// ----- List part ------------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CListForEditWithList, WEX::CListCtrl)
    WEX::OnReflectedNotify<&CListForEditWithList::OnItemChanged>(LVN_ITEMCHANGED),
    WEX::OnReflectedNotify<&CListForEditWithList::OnClick>(NM_CLICK),
WEX_END_MESSAGE_MAP()

CListForEditWithList::CListForEditWithList(CEditWithList* owner) : owner(owner)
{
    KV_ASSERT(owner != nullptr);
}

void CListForEditWithList::OnItemChanged(NMHDR* header, LRESULT* result)
{
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    // Only the step from unselected to selected counts. Losing the selection or gaining the focus
    // raises this notification too and would otherwise copy text into the edit.
    if ((change->uNewState & LVIS_SELECTED) != 0 && (change->uOldState & LVIS_SELECTED) == 0) {
        owner->RowSelected(change->iItem);
    }
    *result = 0;
}

// A click on the row already selected changes no state, so OnItemChanged stays silent; this
// handler still brings the row's text back into the edit.
void CListForEditWithList::OnClick(NMHDR* header, LRESULT* result)
{
    // The window layer reports the clicked row itself; a click beside the
    // rows selects nothing.
    const auto* click = reinterpret_cast<const NMLISTVIEW*>(header);
    if (click->iItem >= 0 && click->iItem < GetItemCount()) {
        owner->RowSelected(click->iItem);
    }
    *result = 0;
}

// ----- Edit part ------------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CEditForEditWithList, WEX::CRichEditCtrl)
    WEX::OnReflectedControl<&CEditForEditWithList::OnChange>(EN_CHANGE),
    WEX::OnReflectedControl<&CEditForEditWithList::OnUpdate>(EN_UPDATE),
WEX_END_MESSAGE_MAP()

CEditForEditWithList::CEditForEditWithList(CEditWithList* owner) : owner(owner)
{
    KV_ASSERT(owner != nullptr);
}

void CEditForEditWithList::OnChange()
{
    owner->EditChanged(WM_EditWithList_EditChange);
}

void CEditForEditWithList::OnUpdate()
{
    owner->EditChanged(WM_EditWithList_EditUpdate);
}

// ----- The box --------------------------------------------------------------------------------

CEditWithList::CEditWithList() : list(new CListForEditWithList(this)), edit(new CEditForEditWithList(this)) {}

CEditWithList::~CEditWithList()
{
    // The box owns both parts, which keep only a bare pointer back to it.
    delete list;
    delete edit;
}

// The list is attached first because emptying the edit can already report a change, and matching
// then looks at the list.
void CEditWithList::Attach(WEX::CWindow* parentWindow, int editId, int listId)
{
    KV_ASSERT(list != nullptr && edit != nullptr && parentWindow != nullptr);
    parent = parentWindow;
    KV_ASSERT(list->SubclassDlgItem(static_cast<UINT>(listId), parent->GetSafeHwnd()));
    // One column as wide as the list without its scroll bar, no header, rows
    // selected whole.
    list->SetExtendedStyle(LVS_EX_FULLROWSELECT);
    const RECT client = list->GetClientRect();
    // A client area 150 wide gives a column of 130; one narrower than 20 gives 0 instead of a
    // negative width.
    list->InsertColumn(0, KV::CUnicodeString(), LVCFMT_LEFT, std::max<int>(0, client.right - client.left - 20));

    KV_ASSERT(edit->SubclassDlgItem(static_cast<UINT>(editId), parent->GetSafeHwnd()));
    // A rich edit accepts a new text mode only while it is empty, so any text from the dialog
    // template has to go before SetTextMode.
    if (::SendMessageW(edit->GetSafeHwnd(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"")) == FALSE) {
        KV_INTERNAL_ERROR();
    }
    // The window layer's rich edit always reports its changes: no event mask.
    edit->SetTextMode(TM_PLAINTEXT | TM_SINGLELEVELUNDO | TM_MULTICODEPAGE);
}

// Fails for a box used before Attach, when the list object exists but has no window.
void CEditWithList::requireList() const
{
    KV_ASSERT(list != nullptr && list->GetSafeHwnd() != nullptr);
}

int CEditWithList::GetSelectedItem() const
{
    requireList();
    return list->GetNextItem(-1, LVNI_SELECTED);
}

LPARAM CEditWithList::GetItemData(int row) const
{
    requireList();
    return list->GetItemData(row);
}

KV::CUnicodeString CEditWithList::GetItemText(int row) const
{
    requireList();
    return list->GetItemText(row, 0);
}

void CEditWithList::InsertItem(int row, const KV::CUnicodeString& text, LPARAM data)
{
    requireList();
    // The list view answers with the row it really used, for instance the last one when row lies
    // past the end, so the data is attached to that row.
    const int at = list->InsertItem(row, text);
    list->SetItemData(at, data);
}

void CEditWithList::DeleteAllItems()
{
    requireList();
    list->DeleteAllItems();
}

int CEditWithList::GetItemCount() const
{
    requireList();
    return list->GetItemCount();
}

void CEditWithList::SelectItem(int row, bool withText)
{
    requireList();
    KV_ASSERT(row < GetItemCount());
    if (row < 0) {
        if (withText) {
            // An empty text matches no row, so matching leaves the selection alone and it is
            // removed below.
            edit->SetWindowTextW(KV::CUnicodeString());
        }
        if (GetItemCount() > 0) {
            const int selected = GetSelectedItem();
            if (selected >= 0) {
                list->SetItemState(selected, 0, LVIS_SELECTED);
            }
        }
        return;
    }
    // The text goes in first. Its change report may already move the selection, to this row or to
    // an earlier one with the same text, so the selected row is read afresh afterwards.
    if (withText) {
        edit->SetWindowTextW(GetItemText(row));
        edit->SendMessageW(EM_SETSEL, 0, static_cast<LPARAM>(-1));
    }
    if (const int selected = GetSelectedItem(); selected != row) {
        // One row at a time, whatever the list view leaves selected.
        if (selected >= 0) {
            list->SetItemState(selected, 0, LVIS_SELECTED);
        }
        list->SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        list->EnsureVisible(row);
    }
}

void CEditWithList::RowSelected(int row)
{
    // The flag is set while typed text is being matched: copying "Arial" over a typed "Ar" would
    // overwrite what the user is typing.
    if (!updating) {
        edit->SetWindowTextW(GetItemText(row));
        edit->SendMessageW(EM_SETSEL, 0, static_cast<LPARAM>(-1));
    }
    notifyParent(WM_EditWithList_SelChange, list->GetDlgCtrlID());
}

// Matching comes before the message, so the parent finds the new selection in place when it hears
// of the edit. A SelChange caused by the matching reaches it earlier still.
void CEditWithList::EditChanged(UINT message)
{
    matchTypedText();
    notifyParent(message, edit->GetDlgCtrlID());
}

void CEditWithList::matchTypedText()
{
    if (list->GetSafeHwnd() == nullptr) {
        return;
    }
    // Clears the flag on every way out, early returns included; left set, it would keep later
    // clicks from filling the edit.
    struct CUpdating {
        bool& flag;
        explicit CUpdating(bool& flag) : flag(flag) { flag = true; }
        ~CUpdating() { flag = false; }
    } guard(updating);
    const int count = GetItemCount();
    if (count == 0) {
        return;
    }
    const int current = GetSelectedItem();
    const KV::CUnicodeString typed = edit->GetWindowTextW();
    int best = -1;
    int bestLength = 0;
    KV::CUnicodeString bestText;
    for (int row = 0; row < count; ++row) {
        const KV::CUnicodeString text = GetItemText(row);
        const int length = commonPrefixLength(text, typed);
        // Strictly longer, so the first of equally good rows wins. In a list of sizes, typing 15
        // shares one character with 10, 11 and 12 and selects 10, while the edit keeps 15.
        if (length > bestLength) {
            best = row;
            bestLength = length;
            bestText = text;
        }
    }
    if (best < 0) {
        // Not even the first character starts a row: the selection stays.
        return;
    }
    const bool exact = bestLength == bestText.Length() && bestLength == typed.Length();
    // Rows may share a text. A selected row that already reads exactly as typed stays selected,
    // where the search would jump to the first such row.
    if (exact && current >= 0 && typed == GetItemText(current)) {
        return;
    }
    SelectItem(best, false);
}

void CEditWithList::notifyParent(UINT message, int id) const
{
    // A parent whose window is already gone is skipped. The send is synchronous, so the parent's
    // handler has finished when this returns.
    if (parent != nullptr && ::IsWindow(parent->GetSafeHwnd()) != FALSE) {
        ::SendMessageW(parent->GetSafeHwnd(), message, static_cast<WPARAM>(id), 0);
    }
}
