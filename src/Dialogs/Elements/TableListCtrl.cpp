// The table size dialog's column list and its in-place editors.
#include "Dialogs/Elements/TableListCtrl.h"

#include "DocumentModel/NodeNames.h"
#include "Form/Block.h"
#include "kv/Errors.h"
#include "win/WinRichEdit.h"

namespace {

// Shows an array of table columns as rows of a list view, followed by a placeholder row that adds
// a column. A click, F2 or Tab opens an in-place editor, and at most one is open at a time. When
// the user finishes, the editor posts a message to the list, which closes the editor, checks its
// value and then updates the array, the set of names and the row. Row index and array index are
// the same number, so the three must change together. SetUp has to run before an editor is opened,
// because it attaches the window and finds the column indexes.
const KV::CMessage MsgDefaultColumnName1("MSG_VM_TABLEDIALOG_DEFAULT_COLUMN_NAME_1");
const KV::CMessage MsgDefaultColumnName2("MSG_VM_TABLEDIALOG_DEFAULT_COLUMN_NAME_2");
const KV::CMessage MsgNumberTitle("MSG_VM_TABLEDIALOG_COLUMN_NUMBER_TITLE");
const KV::CMessage MsgNameTitle("MSG_VM_TABLEDIALOG_COLUMN_NAME_TITLE");
const KV::CMessage MsgDataTypeTitle("MSG_VM_TABLEDIALOG_COLUMN_DATATYPE_TITLE");
const KV::CMessage MsgInsertNameHint("MSG_VM_TABLEDIALOG_INSERT_NAME_HINT");
const KV::CMessage MsgSelectDataTypeHint("MSG_VM_TABLEDIALOG_SELECT_DATATYPE_HINT");
const KV::CError ErrColumnsQuantityTooLow("ERR_VM_TABLEDIALOG_COLUMNS_QUANTITY_TOO_LOW");
const KV::CError ErrColumnAlreadyExists("ERR_VM_COLUMN_ALREADY_EXISTS_IN_TABLE");
const KV::CError ErrIncorrectColumnNameSymbols("ERR_VM_INCORRECT_SYMBOLS_IN_NEW_COLUMN_NAME");

// The kind of the two starting columns and of a column made by typing a name into the placeholder
// row. It is one of ColumnKinds, so the type editor can show it as selected.
constexpr int EntryFieldKind = 3;
// Room below the type editor's box for its dropped list.
constexpr int TypeEditorListHeight = 100;

// Posted by an editor when it is done (wParam: the editor's serial), and by
// the list to itself to open an editor after a click has been handled
// (wParam, lParam: the point).
const UINT NameEditorDone = RegisterWindowMessageW(u"WM_ListRichEdit_WindowDestroyed");
const UINT TypeEditorDone = RegisterWindowMessageW(u"WM_ListComboBox_WindowDestroyed");
const UINT OpenEditorRequest = RegisterWindowMessageW(u"WM_TableListCtrl_OpenEditor");

// Editors are told apart by serial, so that a late message of a closed
// editor never closes the next one.
WPARAM nextEditorSerial()
{
    // Incremented before it is returned, so the first serial is 1. The editors are given serial %
    // 0x7FFE + 1 as their control id: serial 1 gives 2, and serial 32766 wraps to 1. The id thus
    // stays between 1 and 32766 and is never 0.
    static WPARAM serial = 0;
    return ++serial;
}

// Builds the key for the set of names from the exact characters, so "Name" and "name" are two
// different keys. Every insert, erase and lookup has to go through it.
std::u16string nameKey(const KV::CUnicodeString& name)
{
    return std::u16string(name.Ptr(), static_cast<std::size_t>(name.Length()));
}

// True for a direct child only; a window deeper down does not count.
bool isChildOf(HWND window, HWND parent)
{
    return window != nullptr && ::GetParent(window) == parent;
}

} // namespace

// The position in this array is the index in the type editor's list: OpenTypeEditor adds the
// choices in this order and CommitTypeEditor maps the picked index back. A new kind therefore also
// needs the array size and the index check in CommitTypeEditor changed.
const int CTableListCtrl::ColumnKinds[5] = {1, 2, 3, 10, 11};

// ----- Name editor ---------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CListRichEdit, WEX::CRichEditCtrl)
    WEX::OnMessage<&CListRichEdit::OnKeyDown>(WM_KEYDOWN),
    WEX::OnMessage<&CListRichEdit::OnKillFocus>(WM_KILLFOCUS),
    WEX::OnMessage<&CListRichEdit::OnDestroy>(WM_DESTROY),
WEX_END_MESSAGE_MAP()

CListRichEdit::CListRichEdit(CTableListCtrl& list, int row, int column, const KV::CUnicodeString& text)
    : list(list), row(row), column(column), initialText(text), finalText(text)
{
}

KV::CUnicodeString CListRichEdit::GetText() const
{
    // Before the window exists this gives the initial text, because finalText starts as a copy of
    // it, so an editor that was never shown counts as unmodified.
    return closed || GetSafeHwnd() == nullptr ? finalText : GetWindowTextW();
}

bool CListRichEdit::IsModified() const
{
    return GetText() != initialText;
}

void CListRichEdit::Close()
{
    if (GetSafeHwnd() != nullptr) {
        finalText = GetWindowTextW();
        // Set before the window is destroyed: destroying a focused window sends WM_KILLFOCUS, and
        // RequestClose would otherwise post one more request for an editor that is already
        // closing.
        closed = true;
        DestroyWindow();
    }
    closed = true;
}

void CListRichEdit::RequestClose()
{
    // More than one request may be posted while the editor is open, for example by Enter and then
    // by the loss of focus. The list acts on the first and ignores the others, since their id no
    // longer matches an open editor.
    if (!closed) {
        ::PostMessageW(list.GetSafeHwnd(), NameEditorDone, static_cast<WPARAM>(GetDlgCtrlID()), 0);
    }
}

bool CListRichEdit::PreTranslateMessage(MSG* message)
{
    // Other keys and messages go on to normal handling, so typing and caret movement work as in a
    // plain rich edit.
    if (message->hwnd != GetSafeHwnd() || message->message != WM_KEYDOWN) {
        return false;
    }
    // Enter, Escape and Tab belong to the editor, not to the dialog.
    switch (static_cast<int>(message->wParam)) {
    // Tab is passed to the list, which knows the row and opens the other editor there. It is
    // posted, so this editor is not destroyed while its own key is being handled.
    case VK_TAB:
        ::PostMessageW(list.GetSafeHwnd(), WM_KEYDOWN, VK_TAB, 0);
        return true;
    case VK_RETURN:
        RequestClose();
        return true;
    case VK_ESCAPE:
        // Back to the initial text, so the column keeps its name.
        SetWindowTextW(initialText);
        RequestClose();
        return true;
    default:
        return false;
    }
}

LRESULT CListRichEdit::OnKeyDown(WPARAM, LPARAM)
{
    return Default();
}

LRESULT CListRichEdit::OnKillFocus(WPARAM, LPARAM)
{
    RequestClose();
    return Default();
}

// Also covers a window that is destroyed without Close, for example together with its parent: the
// text is saved while it can still be read.
LRESULT CListRichEdit::OnDestroy(WPARAM, LPARAM)
{
    finalText = GetWindowTextW();
    closed = true;
    return Default();
}

// ----- Type editor ---------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CListComboBox, WEX::CComboBox)
    WEX::OnMessage<&CListComboBox::OnKeyDown>(WM_KEYDOWN),
    WEX::OnMessage<&CListComboBox::OnKillFocus>(WM_KILLFOCUS),
    WEX::OnMessage<&CListComboBox::OnDestroy>(WM_DESTROY),
    WEX::OnReflectedControl<&CListComboBox::OnPicked>(CBN_SELENDOK),
WEX_END_MESSAGE_MAP()

CListComboBox::CListComboBox(CTableListCtrl& list, int row, int column, const KV::CUnicodeString& text,
    const KV::CArray<KV::CUnicodeString>& choices)
    : list(list), row(row), column(column), text(text), choices(choices)
{
}

void CListComboBox::Fill()
{
    for (int i = 0; i < choices.Size(); ++i) {
        AddString(choices[i]);
    }
    // An empty text stands for the placeholder row, which has no type yet; -1 leaves the box
    // without a selection.
    selectedIndex = text.IsEmpty() ? -1 : FindStringExact(-1, text);
    SetCurSel(selectedIndex);
}

int CListComboBox::GetSelectedIndex() const
{
    return closed || GetSafeHwnd() == nullptr ? selectedIndex : GetCurSel();
}

// Follows the same order as the name editor: read the selection, mark as closed, then destroy, so
// that losing the focus on the way posts nothing.
void CListComboBox::Close()
{
    if (GetSafeHwnd() != nullptr) {
        selectedIndex = GetCurSel();
        closed = true;
        DestroyWindow();
    }
    closed = true;
}

void CListComboBox::RequestClose()
{
    if (!closed) {
        ::PostMessageW(list.GetSafeHwnd(), TypeEditorDone, static_cast<WPARAM>(GetDlgCtrlID()), 0);
    }
}

bool CListComboBox::PreTranslateMessage(MSG* message)
{
    // Keys sent to a child window of the box are handled like keys sent to the box itself.
    if (message->message != WM_KEYDOWN || (message->hwnd != GetSafeHwnd() && !isChildOf(message->hwnd, GetSafeHwnd()))) {
        return false;
    }
    switch (static_cast<int>(message->wParam)) {
    case VK_TAB:
        ::PostMessageW(list.GetSafeHwnd(), WM_KEYDOWN, VK_TAB, 0);
        return true;
    case VK_RETURN:
        ShowDropDown(false);
        RequestClose();
        return true;
    case VK_ESCAPE: {
        // The list is closed before the old selection is restored, so the restored index is what
        // Close reads later. The commit then finds the same kind, or -1 for the placeholder row,
        // and changes nothing.
        ShowDropDown(false);
        // Back to the type the column had.
        SetCurSel(text.IsEmpty() ? -1 : FindStringExact(-1, text));
        RequestClose();
        return true;
    }
    default:
        return false;
    }
}

LRESULT CListComboBox::OnKeyDown(WPARAM, LPARAM)
{
    return Default();
}

LRESULT CListComboBox::OnKillFocus(WPARAM wParam, LPARAM)
{
    // The box's own dropped list takes the focus without being a window of
    // its own: only a focus that leaves the box ends the editing.
    const auto next = reinterpret_cast<HWND>(wParam);
    // A null handle, meaning that no window of this thread receives the focus, also leaves the
    // editor open. The name editor differs here: it asks to close on every loss of focus.
    if (next != nullptr && next != GetSafeHwnd() && !isChildOf(next, GetSafeHwnd()) && !GetDroppedState()) {
        RequestClose();
    }
    return Default();
}

LRESULT CListComboBox::OnDestroy(WPARAM, LPARAM)
{
    selectedIndex = GetCurSel();
    closed = true;
    return Default();
}

bool CListComboBox::OnPicked()
{
    // The request is posted, so the selection is read only after the box has finished handling the
    // pick.
    RequestClose();
    return false;
}

// ----- The list --------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CTableListCtrl, CResizeListCtrl)
    WEX::OnMessage<&CTableListCtrl::OnKeyDown>(WM_KEYDOWN),
    WEX::OnMessage<&CTableListCtrl::OnButtonDown>(WM_LBUTTONDOWN),
    WEX::OnMessage<&CTableListCtrl::OnButtonDblClk>(WM_LBUTTONDBLCLK),
    WEX::OnMessage<&CTableListCtrl::OnScroll>(WM_HSCROLL),
    WEX::OnMessage<&CTableListCtrl::OnScroll>(WM_VSCROLL),
    WEX::OnMessage<&CTableListCtrl::OnScroll>(WM_MOUSEWHEEL),
    WEX::OnNotify<&CTableListCtrl::OnListHeaderChanging>(HDN_ITEMCHANGINGW, 0),
    WEX::OnRegisteredMessage<&CTableListCtrl::OnEditorDone>(NameEditorDone),
    WEX::OnRegisteredMessage<&CTableListCtrl::OnEditorDone>(TypeEditorDone),
    WEX::OnRegisteredMessage<&CTableListCtrl::OnButtonDblClk>(OpenEditorRequest),
WEX_END_MESSAGE_MAP()

UINT CTableListCtrl::NameEditorDoneMessage()
{
    return NameEditorDone;
}

UINT CTableListCtrl::TypeEditorDoneMessage()
{
    return TypeEditorDone;
}

CTableListCtrl::CTableListCtrl()
{
    // There is no window yet, so AddColumn only records the two columns; SetUp creates their rows
    // later.
    KV_ASSERT(columns.Size() == 0);
    AddColumn(EntryFieldKind, MsgDefaultColumnName1.UnicodeStr());
    AddColumn(EntryFieldKind, MsgDefaultColumnName2.UnicodeStr());
}

CTableListCtrl::~CTableListCtrl()
{
    // The editors go before the list's window.
    typeEditor.reset();
    nameEditor.reset();
}

void CTableListCtrl::SetUp(HWND dialog)
{
    controlId = ControlId;
    KV_ASSERT(SubclassDlgItem(static_cast<UINT>(controlId), dialog));
    ModifyStyle(0, WS_GROUP | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    // Column 0 holds the placeholder's key and is never seen.
    WEX::CListCtrl::InsertColumn(0, KV::CUnicodeString(), LVCFMT_LEFT, 0);
    numberColumn = InsertColumn(MsgNumberTitle.UnicodeStr(), 1, 1);
    nameColumn = InsertColumn(MsgNameTitle.UnicodeStr(), 2, 2);
    typeColumn = InsertColumn(MsgDataTypeTitle.UnicodeStr(), 3, 3);
    SetColumnWidth(numberColumn, LVSCW_AUTOSIZE_USEHEADER);
    // The width left beside the number column, never negative. With 341 pixels left, the name
    // column gets 170 and the type column 171.
    const int shared = std::max(GetListClientWidth() - GetColumnWidth(numberColumn), 0);
    SetColumnWidth(nameColumn, shared / 2);
    // The odd pixel goes to the last column, so that the columns fill the list.
    SetColumnWidth(typeColumn, shared - shared / 2);
    // Rows are inserted in array order and the placeholder after them, so its row index equals
    // columns.Size().
    for (int row = 0; row < columns.Size(); ++row) {
        InsertItem(row, KV::CUnicodeString());
        FillRow(row);
    }
    const int placeholder = InsertItem(columns.Size(), PlaceholderKey);
    SetItemText(placeholder, nameColumn, MsgInsertNameHint.UnicodeStr());
    SetItemText(placeholder, typeColumn, MsgSelectDataTypeHint.UnicodeStr());
    SetResizeEnabled(true);
}

void CTableListCtrl::FillRow(int row)
{
    SetItemText(row, numberColumn, KV::UnicodeStr(row + 1));
    SetItemText(row, nameColumn, columns[row].Name);
    SetItemText(row, typeColumn, GetBlockTypeDisplayName(columns[row].BlockKind));
}

bool CTableListCtrl::IsPlaceholderRow(int row) const
{
    // Recognised by the hidden key and not by position, so the answer stays right while columns
    // are added and deleted. A row out of range gives false.
    return row >= 0 && row < GetItemCount() && GetItemText(row, 0) == KV::CUnicodeString(PlaceholderKey);
}

int CTableListCtrl::FocusedRow() const
{
    return GetNextItem(-1, LVNI_FOCUSED);
}

bool CTableListCtrl::IsNameTaken(const KV::CUnicodeString& name, int exceptRow) const
{
    if (names.count(nameKey(name)) == 0) {
        return false;
    }
    // The name is in the set, so some column has it. Names are unique, so if the excepted row has
    // this name, no other column does. A negative or too large exceptRow excepts nothing.
    return exceptRow < 0 || exceptRow >= columns.Size() || columns[exceptRow].Name != name;
}

KV::CUnicodeString CTableListCtrl::ProposeName(int kind) const
{
    const KV::CUnicodeString base = GetBlockNameTemplate(kind);
    if (!IsNameTaken(base, -1)) {
        return base;
    }
    // Tries suffixes from 0 upwards. If the base is "Text" and both "Text" and "Text_0" exist, the
    // result is "Text_1". The loop ends because the set of names is finite.
    for (int number = 0;; ++number) {
        const KV::CUnicodeString candidate = base + u"_" + KV::UnicodeStr(number);
        if (!IsNameTaken(candidate, -1)) {
            return candidate;
        }
    }
}

// The new row is inserted at the placeholder's index and pushes it down by one: with two columns,
// the new one becomes row 2 and the placeholder row 3. An editor that was open on the placeholder
// therefore has the row of the new column.
void CTableListCtrl::AddColumn(int kind, const KV::CUnicodeString& name)
{
    KV_ASSERT(!IsNameTaken(name, -1));
    const int at = columns.Size();
    columns.InsertAt(at, CTableColumnInfo(kind, name));
    names.insert(nameKey(name));
    if (GetSafeHwnd() == nullptr) {
        return;
    }
    InsertItem(at, KV::CUnicodeString());
    FillRow(at);
    EnsureVisible(at);
    ColumnsChanged();
}

void CTableListCtrl::DeleteColumnRow(int row)
{
    if (row < 0 || row >= columns.Size()) {
        return;
    }
    // Checked before anything is changed, so a refused deletion leaves the array, the names and
    // the rows as they were.
    if (columns.Size() <= 2) {
        KV::GenerateCheck(ErrColumnsQuantityTooLow);
    }
    // The name has to leave the set while the column still exists to supply it; afterwards it is
    // free for another column.
    names.erase(nameKey(columns[row].Name));
    columns.DeleteAt(row);
    DeleteItem(row);
    // Only the rows below the deleted one moved up, so only their numbers change: deleting row 1
    // of four columns renumbers rows 1 and 2 as 2 and 3.
    for (int i = row; i < columns.Size(); ++i) {
        SetItemText(i, numberColumn, KV::UnicodeStr(i + 1));
    }
    ColumnsChanged();
}

// Tells the parent through a WM_COMMAND with notification code 0. It is posted, so the parent gets
// it after the current change is complete.
void CTableListCtrl::ColumnsChanged()
{
    ::PostMessageW(GetParent(), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(controlId), 0),
        reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

KV::CRect CTableListCtrl::EditorRect(int row, int column) const
{
    RECT cell{};
    GetSubItemRect(row, column, LVIR_BOUNDS, cell);
    KV::CRect rect(cell);
    int height = rect.Height();
    if (HDC dc = ::GetDC(GetSafeHwnd())) {
        const HGDIOBJ old = ::SelectObject(dc, GetFont());
        TEXTMETRICW metrics{};
        if (::GetTextMetricsW(dc, &metrics) != FALSE) {
            // One pixel of border above and below the text line. If the metrics can't be read, the
            // cell keeps its own height.
            height = metrics.tmHeight + 2;
        }
        ::SelectObject(dc, old);
        ::ReleaseDC(GetSafeHwnd(), dc);
    }
    // For a cell 16 pixels high and a line of 18, height is 20 and excess is 4: the top moves up
    // by 2 and the bottom down by 2. With an odd excess the extra pixel goes to the bottom.
    if (rect.Height() < height) {
        const int excess = height - rect.Height();
        rect.top -= excess / 2;
        rect.bottom = rect.top + height;
    }
    return rect;
}

bool CTableListCtrl::CellAt(POINT point, int& row, int& column) const
{
    LVHITTESTINFO hit{};
    hit.pt = point;
    SubItemHitTest(hit);
    row = hit.iItem;
    column = hit.iSubItem;
    // A point below the last row gives a row of -1 and so false; row and column are set in either
    // case.
    return row >= 0 && row < GetItemCount();
}

void CTableListCtrl::OpenNameEditor(int row)
{
    // The previous edit is committed before anything is read from the list, since it may add a row
    // or change this cell. If the commit raises an error, no new editor opens.
    CommitEditors();
    if (row < 0 || row >= GetItemCount()) {
        return;
    }
    EnsureVisible(row);
    const KV::CUnicodeString text = IsPlaceholderRow(row) ? KV::CUnicodeString() : GetItemText(row, nameColumn);
    auto editor = std::make_unique<CListRichEdit>(*this, row, nameColumn, text);
    const KV::CRect rect = EditorRect(row, nameColumn);
    KV_ASSERT(editor->Create(WS_CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, rect, GetSafeHwnd(),
        static_cast<UINT>(nextEditorSerial() % 0x7FFE + 1)));
    // A rich edit accepts a change of text mode only while it is empty, so this has to come before
    // the text is set.
    editor->SetTextMode(TM_PLAINTEXT | TM_MULTILEVELUNDO);
    editor->SetFont(GetFont());
    editor->SetWindowTextW(text);
    editor->MoveWindow(rect, true);
    editor->ShowWindow(SW_SHOW);
    editor->SetFocus();
    // Selects the whole text, so that typing replaces the old name.
    editor->SendMessageW(EM_SETSEL, 0, -1);
    // Stored last, so until then the list's handlers see no open name editor.
    nameEditor = std::move(editor);
}

void CTableListCtrl::OpenTypeEditor(int row)
{
    CommitEditors();
    if (row < 0 || row >= GetItemCount()) {
        return;
    }
    EnsureVisible(row);
    KV::CArray<KV::CUnicodeString> choices;
    for (const int kind : ColumnKinds) {
        choices.Add(GetBlockTypeDisplayName(kind));
    }
    const KV::CUnicodeString text = IsPlaceholderRow(row) ? KV::CUnicodeString() : GetItemText(row, typeColumn);
    auto editor = std::make_unique<CListComboBox>(*this, row, typeColumn, text, choices);
    KV::CRect rect = EditorRect(row, typeColumn);
    // The height given to a drop-down box when it is created includes its dropped list; without
    // the extra room the list could not show its items.
    rect.bottom += TypeEditorListHeight;
    KV_ASSERT(editor->Create(WS_CHILD | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_HASSTRINGS, rect,
        GetSafeHwnd(), static_cast<UINT>(nextEditorSerial() % 0x7FFE + 1)));
    editor->SetFont(GetFont());
    editor->Fill();
    editor->ShowWindow(SW_SHOW);
    editor->SetFocus();
    typeEditor = std::move(editor);
    typeEditor->ShowDropDown(true);
}

void CTableListCtrl::CommitEditors()
{
    // Both open functions commit before they create an editor, so two can never be open together.
    KV_ASSERT(nameEditor == nullptr || typeEditor == nullptr);
    CommitTypeEditor();
    CommitNameEditor();
}

void CTableListCtrl::CommitEditorsShowingErrors()
{
    // Shows the refusal and returns normally, so the caller can go on with the scroll, click or
    // header change that ended the editing.
    try {
        CommitEditors();
    } catch (const KV::CException& error) {
        WEX::HandleWindowProcException(error);
    }
}

void CTableListCtrl::CommitTypeEditor()
{
    if (typeEditor == nullptr) {
        return;
    }
    // Taken out of the member first, so the list counts as having no editor while the window is
    // destroyed, and a nested or repeated commit finds nothing to do.
    std::unique_ptr<CListComboBox> editor = std::move(typeEditor);
    editor->Close();
    const int index = editor->GetSelectedIndex();
    const int row = editor->GetRow();
    // Nothing was picked: the column keeps its kind, and the placeholder row adds no column.
    if (index < 0) {
        return;
    }
    KV_ASSERT(index <= 4);
    const int kind = ColumnKinds[index];
    if (IsPlaceholderRow(row)) {
        // Picking a type in the placeholder row adds a column with a proposed name, just as typing
        // a name there adds one with the default kind.
        AddColumn(kind, ProposeName(kind));
    } else if (row >= 0 && row < columns.Size() && columns[row].BlockKind != kind) {
        columns[row].BlockKind = kind;
        SetItemText(row, typeColumn, GetBlockTypeDisplayName(kind));
        ColumnsChanged();
    }
}

void CTableListCtrl::CommitNameEditor()
{
    if (nameEditor == nullptr) {
        return;
    }
    // The member is empty from here on, so a refused name also ends the editing: the typed text is
    // dropped and the next commit does not raise the same error again.
    std::unique_ptr<CListRichEdit> editor = std::move(nameEditor);
    editor->Close();
    if (!editor->IsModified()) {
        return;
    }
    const KV::CUnicodeString name = NormalizeNameSpaces(editor->GetText());
    // A name that is empty after normalizing is treated as a cancelled edit and not as an error.
    if (name.IsEmpty()) {
        return;
    }
    const int row = editor->GetRow();
    const bool placeholder = IsPlaceholderRow(row);
    // Refused names leave the list as it was, with the focus in it.
    if (IsNameTaken(name, placeholder ? -1 : row)) {
        SetFocus();
        KV::GenerateCheck(ErrColumnAlreadyExists, name);
    }
    const KV::CUnicodeString invalid = GetInvalidNameChars(name);
    if (!invalid.IsEmpty()) {
        SetFocus();
        KV::GenerateCheck(ErrIncorrectColumnNameSymbols, invalid);
    }
    if (placeholder) {
        AddColumn(EntryFieldKind, name);
    } else if (row >= 0 && row < columns.Size() && columns[row].Name != name) {
        names.erase(nameKey(columns[row].Name));
        columns[row].Name = name;
        names.insert(nameKey(name));
        SetItemText(row, nameColumn, name);
        ColumnsChanged();
    }
}

void CTableListCtrl::OpenEditorAt(POINT point)
{
    int row = -1;
    int column = -1;
    if (!CellAt(point, row, column)) {
        return;
    }
    if (column == nameColumn) {
        OpenNameEditor(row);
    } else if (column == typeColumn) {
        OpenTypeEditor(row);
    }
}

bool CTableListCtrl::PreTranslateMessage(MSG* message)
{
    const bool fromEditor = isChildOf(message->hwnd, GetSafeHwnd());
    switch (message->message) {
    case WM_KEYDOWN: {
        const auto key = static_cast<int>(message->wParam);
        // A list view answers Ctrl and the numpad plus by fitting all columns to their contents,
        // which would make the hidden key column visible.
        if (key == VK_ADD && (::GetKeyState(VK_CONTROL) & 0x8000) != 0) {
            return true;
        }
        if ((key == VK_RETURN || key == VK_ESCAPE) && !fromEditor) {
            // They commit the editors here and never close the dialog.
            CommitEditorsShowingErrors();
            return true;
        }
        return false;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // A click inside an editor must not end it. Any other click commits before the list
        // handles it, so the click meets rows that are up to date.
        if (!fromEditor) {
            CommitEditorsShowingErrors();
        }
        return false;
    default:
        return false;
    }
}

LRESULT CTableListCtrl::OnKeyDown(WPARAM wParam, LPARAM)
{
    switch (static_cast<int>(wParam)) {
    case VK_TAB:
        if (nameEditor != nullptr) {
            // Read before the commit, which destroys the editor. On the placeholder row a
            // successful commit puts the new column at this index, so the other editor opens on
            // that column; the limit keeps the row in range.
            const int row = nameEditor->GetRow();
            CommitEditors();
            OpenTypeEditor(std::min(row, GetItemCount() - 1));
        } else if (typeEditor != nullptr) {
            const int row = typeEditor->GetRow();
            CommitEditors();
            OpenNameEditor(std::min(row, GetItemCount() - 1));
        }
        return 0;
    case VK_DELETE:
        // Delete removes a column only when no cell is being edited, and never the placeholder
        // row.
        if (nameEditor == nullptr && typeEditor == nullptr) {
            const int row = FocusedRow();
            if (row >= 0 && !IsPlaceholderRow(row)) {
                DeleteColumnRow(row);
            }
        }
        return 0;
    case VK_F2: {
        const int row = FocusedRow();
        if (row >= 0) {
            OpenNameEditor(row);
        }
        return 0;
    }
    default:
        return Default();
    }
}

LRESULT CTableListCtrl::OnButtonDown(WPARAM, LPARAM lParam)
{
    // A click on the row that was already focused and selected edits the cell
    // once the click has been handled.
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    int row = -1;
    int column = -1;
    // Read before Default, which moves the focus and selection to the clicked row. Afterwards
    // every click would seem to be on a focused row, and the first click would already open an
    // editor.
    const int focused = FocusedRow();
    clickArmed = CellAt(point, row, column) && row == focused
        && GetItemState(row, LVIS_FOCUSED | LVIS_SELECTED) == (LVIS_FOCUSED | LVIS_SELECTED);
    if (clickArmed) {
        clickArmed = false;
        PostMessageW(OpenEditorRequest, 0, lParam);
    }
    return Default();
}

LRESULT CTableListCtrl::OnButtonDblClk(WPARAM, LPARAM lParam)
{
    // This handler serves two messages. The double-click is handled by the list first and posts
    // the request with the same point; the request then comes back here and opens the editor.
    if (GetCurrentMessageId() == WM_LBUTTONDBLCLK) {
        const LRESULT result = Default();
        PostMessageW(OpenEditorRequest, 0, lParam);
        return result;
    }
    OpenEditorAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return 0;
}

LRESULT CTableListCtrl::OnEditorDone(WPARAM wParam, LPARAM)
{
    // The id identifies the editor that sent the message. If editor 5 posted twice and editor 6 is
    // open by the time the second message arrives, it is ignored.
    const bool current = (nameEditor != nullptr && static_cast<WPARAM>(nameEditor->GetDlgCtrlID()) == wParam)
        || (typeEditor != nullptr && static_cast<WPARAM>(typeEditor->GetDlgCtrlID()) == wParam);
    if (current) {
        CommitEditors();
    }
    return 0;
}

LRESULT CTableListCtrl::OnScroll(WPARAM, LPARAM)
{
    // An editor is placed over its cell only when it opens, so scrolling would leave it over
    // another cell.
    CommitEditorsShowingErrors();
    return Default();
}

void CTableListCtrl::OnListHeaderChanging(NMHDR* header, LRESULT* result)
{
    // Dragging a divider ends the editing first.
    int position = -1;
    if (IsHeaderWidthNotification(header, position)) {
        CommitEditorsShowingErrors();
    }
    // The base class gets the notification in every case, after the commit.
    OnHeaderNotify(header, result);
}
