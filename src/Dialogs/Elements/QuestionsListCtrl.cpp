// The questions list of the checkmark-group wizard and its spin editor.
#include "Dialogs/Elements/QuestionsListCtrl.h"

#include "kv/Errors.h"

#include <QString>

#include <algorithm>
#include <string>

// Shows a list of question rows with two counts each and lets the user edit a count in place. The
// array entries holds the data and the list view's rows repeat it index for index, so adding and
// removing change both. BeginEdit puts a CListSpinButton over a cell, and EndEdit takes its value
// back into entries and the cell text. SetEntries, AddQuestion and RemoveSelected call EndEdit
// first, because an open editor remembers its row by number. PreTranslateMessage handles the
// editing keys while an editor is open. Changes end in notifyChange, which posts to the parent
// unless a CQuietScope is active.
const UINT WM_ListSpinButton_WindowDestroyed = RegisterWindowMessageW(u"WM_ListSpinButton_WindowDestroyed");

namespace {

const KV::CMessage MsgQuestionTitle("MSG_VM_QUESTIONSDIALOG_COLUMN_QUESTION_TITLE");
const KV::CMessage MsgAnswersTitle("MSG_VM_QUESTIONSDIALOG_COLUMN_ANSWERS_COUNT_TITLE");
const KV::CMessage MsgColumnsTitle("MSG_VM_QUESTIONSDIALOG_COLUMN_COLUMNS_COUNT_TITLE");
const KV::CError ErrTooFewQuestions("ERR_VM_QUESTIONSDIALOG_QUESTIONS_QUANTITY_TOO_LOW");

constexpr int AnswersMinimum = 1;
constexpr int AnswersMaximum = 40;
// AddQuestion writes the two defaults into the new row's cells, while the entry itself comes from
// CListQuestionDescription's default constructor. The counts in both places have to agree.
constexpr int AnswersDefault = 4;
constexpr int ColumnsMinimum = 1;
constexpr int ColumnsMaximum = 5;
constexpr int ColumnsDefault = 2;

KV::CUnicodeString decimal(int value)
{
    return KV::CUnicodeString::FromUtf8(std::to_string(value));
}

// The text as a whole decimal number.
bool parseNumber(const KV::CUnicodeString& text, int& value)
{
    // On failure value keeps what the caller put there, which BeginEdit uses for its fallback.
    // Surrounding spaces are dropped, so " 12 " gives 12, while "12a", an empty text or a number
    // too large for int fails.
    bool ok = false;
    const int parsed = text.ToQString().trimmed().toInt(&ok, 10);
    if (ok) {
        value = parsed;
    }
    return ok;
}

// Change notifications off for a scope, as they were afterwards.
class CQuietScope {
public:
    // The old state is saved before the flag is cleared. Scopes can therefore nest: an inner one
    // saves false and restores false, and only the outermost brings true back.
    explicit CQuietScope(bool& flag) : flag(flag), before(flag) { flag = false; }
    ~CQuietScope() { flag = before; }
    CQuietScope(const CQuietScope&) = delete;
    CQuietScope& operator=(const CQuietScope&) = delete;

private:
    bool& flag;
    bool before;
};

} // namespace

// ----- The spin editor ------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CListSpinButton, WEX::CSpinButtonCtrl)
    WEX::OnMessage<&CListSpinButton::OnKeyDown>(WM_KEYDOWN),
    WEX::OnMessage<&CListSpinButton::OnKillFocus>(WM_KILLFOCUS),
    WEX::OnMessage<&CListSpinButton::OnDestroy>(WM_DESTROY),
WEX_END_MESSAGE_MAP()

CListSpinButton::CListSpinButton(CQestionsListCtrl& owner, int row, int column, int value, int minimum, int maximum)
    : list(owner), row(row), column(column), value(value), minimum(minimum), maximum(maximum)
{
}

CListSpinButton::~CListSpinButton()
{
    // The windows go while edit and value still exist, since OnDestroy still reads the position
    // and writes value. After EndEdit both have been destroyed already when this runs.
    edit.DestroyWindow();
    DestroyWindow();
}

void CListSpinButton::Create(const RECT& cell)
{
    // The font's height decides the editor's: the cell grows to it when lower.
    HDC dc = ::GetDC(list.GetSafeHwnd());
    // A fresh device context holds the system font, so the list's font is selected for measuring.
    // The old one goes back before the context is released.
    HGDIOBJ old = ::SelectObject(dc, list.GetFont());
    TEXTMETRICW metrics{};
    const bool measured = ::GetTextMetricsW(dc, &metrics) != FALSE;
    ::SelectObject(dc, old);
    ::ReleaseDC(list.GetSafeHwnd(), dc);
    if (!measured) {
        KV::GenerateInternalError(0, "", "CListSpinButton::getFontHeight", __FILE__, __LINE__, 0);
    }
    const int height = metrics.tmHeight + 2;
    // A cell that is too low grows evenly to both sides. With top 100, bottom 114 and a needed
    // height of 18, top moves up by 2 to 98 and bottom becomes 116.
    RECT rect = cell;
    if (rect.bottom - rect.top < height) {
        rect.top -= (height - (rect.bottom - rect.top)) / 2;
        rect.bottom = rect.top + height;
    }
    const int side = rect.bottom - rect.top;
    // The spin is a square at the right end: a cell 100 wide and 18 high gives an edit of 82 and a
    // spin of 18. In a cell narrower than its height the edit shrinks to no width instead of
    // getting a negative one.
    const RECT editRect{rect.left, rect.top, std::max(rect.left, rect.right - side), rect.bottom};
    const RECT spinRect{editRect.right, rect.top, rect.right, rect.bottom};
    const bool madeEdit = edit.Create(WS_CHILD | WS_BORDER | WS_TABSTOP | WS_VISIBLE, editRect, list.GetSafeHwnd(), 0);
    const bool madeSpin = WEX::CSpinButtonCtrl::Create(WS_CHILD | WS_BORDER | WS_TABSTOP | WS_VISIBLE, spinRect,
        list.GetSafeHwnd(), 0);
    KV_ASSERT(madeEdit && madeSpin);
    edit.SetFont(list.GetFont());
    SetBuddy(edit.GetSafeHwnd());
    // The range comes before the position, because the control keeps a position within the range
    // it has at that moment.
    SetRange32(minimum, maximum);
    SetPos32(value);
    edit.SetWindowTextW(decimal(value));
}

int CListSpinButton::GetValue() const
{
    // The spin's position lives in the edit's text: text that is no number in
    // the limits leaves the value as it was.
    if (GetSafeHwnd() == nullptr) {
        return value;
    }
    bool error = false;
    const int position = GetPos32(&error);
    return error ? value : position;
}

void CListSpinButton::SetValue(int newValue)
{
    // Stepping past a limit stays on it: with limits 1 and 40, 41 becomes 40 and 0 becomes 1. The
    // two windows are tested separately below because they are created and destroyed one by one.
    value = std::clamp(newValue, minimum, maximum);
    if (GetSafeHwnd() != nullptr) {
        SetPos32(value);
    }
    if (edit.GetSafeHwnd() != nullptr) {
        edit.SetWindowTextW(decimal(value));
        edit.SetSel(0, -1);
    }
}

LRESULT CListSpinButton::OnKeyDown(WPARAM key, LPARAM lParam)
{
    // These are keys that reach the spin itself; keys typed into the edit are handled in the
    // list's PreTranslateMessage. Tab is posted to the list and not handled at once, so this
    // editor is not replaced while its own handler runs.
    switch (key) {
    case VK_TAB:
        ::PostMessageW(list.GetSafeHwnd(), WM_KEYDOWN, VK_TAB, 0);
        return 0;
    case VK_RETURN:
        DestroyWindow();
        return 0;
    case VK_ESCAPE:
        // The position goes back to the stored value before the window is destroyed, because
        // OnDestroy copies the position into value.
        SetValue(value);
        DestroyWindow();
        return 0;
    default:
        return Default();
    }
}

// WM_CLOSE is posted, so the focus change finishes before the window is destroyed. The
// CListSpinButton object stays with the list until EndEdit or a new BeginEdit releases it.
LRESULT CListSpinButton::OnKillFocus(WPARAM wParam, LPARAM lParam)
{
    ::PostMessageW(GetSafeHwnd(), WM_CLOSE, 0, 0);
    return Default();
}

LRESULT CListSpinButton::OnDestroy(WPARAM wParam, LPARAM lParam)
{
    // Saves the last position while the spin still exists. GetValue returns it once the handle is
    // gone, so a later EndEdit still gets the number.
    value = GetValue();
    ::PostMessageW(list.GetSafeHwnd(), WM_ListSpinButton_WindowDestroyed, 0, 0);
    return Default();
}

// ----- The list -------------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CQestionsListCtrl, CResizeListCtrl)
    WEX::OnMessage<&CQestionsListCtrl::OnKeyDown>(WM_KEYDOWN),
    WEX::OnMessage<&CQestionsListCtrl::OnDoubleClick>(WM_LBUTTONDBLCLK),
    WEX::OnMessage<&CQestionsListCtrl::OnButtonDown>(WM_LBUTTONDOWN),
    WEX::OnMessage<&CQestionsListCtrl::OnButtonDown>(WM_RBUTTONDOWN),
    WEX::OnMessage<&CQestionsListCtrl::OnScroll>(WM_VSCROLL),
    WEX::OnMessage<&CQestionsListCtrl::OnScroll>(WM_HSCROLL),
    WEX::OnMessage<&CQestionsListCtrl::OnScroll>(WM_MOUSEWHEEL),
    WEX::OnReflectedNotify<&CQestionsListCtrl::OnClick>(NM_CLICK),
    WEX::OnRegisteredMessage<&CQestionsListCtrl::OnEditorDestroyed>(WM_ListSpinButton_WindowDestroyed),
WEX_END_MESSAGE_MAP()

CQestionsListCtrl::CQestionsListCtrl()
{
    // The list starts with three default questions. They exist before the window does, and Attach
    // shows them unless SetEntries has replaced them by then.
    for (int i = 0; i < 3; ++i) {
        entries.Add(CListQuestionDescription());
    }
}

CQestionsListCtrl::~CQestionsListCtrl()
{
    // The editor refers to this list and its OnDestroy asks for the list's handle, so it goes
    // before the list's members and base class do.
    editor.reset();
}

bool CQestionsListCtrl::Attach(HWND dialog, int id)
{
    if (!SubclassDlgItem(id, dialog)) {
        return false;
    }
    controlId = id;
    CQuietScope quiet(notify);
    ::SetWindowLongPtrW(GetSafeHwnd(), GWL_STYLE,
        WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    ::SetWindowLongPtrW(GetSafeHwnd(), GWL_EXSTYLE, ::GetWindowLongPtrW(GetSafeHwnd(), GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
    SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    // Column 0 has no width and is inserted through the base class, so it is not tracked and takes
    // no share in resizing. The visible texts are subitems 1 to 3.
    WEX::CListCtrl::InsertColumn(0, KV::CUnicodeString(), LVCFMT_LEFT, 0);
    labelColumn = CResizeListCtrl::InsertColumn(MsgQuestionTitle.UnicodeStr(), 1, 1);
    answersColumn = CResizeListCtrl::InsertColumn(MsgAnswersTitle.UnicodeStr(), 2, 2);
    columnsColumn = CResizeListCtrl::InsertColumn(MsgColumnsTitle.UnicodeStr(), 3, 3);
    fillRows();
    setWidths();
    // Resizing goes on last: SetResizeEnabled asserts that tracked columns exist, and the starting
    // widths are set without it.
    SetResizeEnabled(true);
    return true;
}

KV::CUnicodeString CQestionsListCtrl::labelOf(int row) const
{
    return FormatNumberedLabel(pieces, row + 1);
}

void CQestionsListCtrl::fillRows()
{
    if (GetSafeHwnd() == nullptr) {
        return;
    }
    DeleteAllItems();
    // Each row is inserted at the top and pushes the earlier ones down, so going from the last
    // entry to the first leaves the rows in the order of entries. The last EnsureVisible is for
    // the first question, which leaves the list scrolled to its start.
    for (int i = entries.Size() - 1; i >= 0; --i) {
        const int row = InsertItem(0, KV::CUnicodeString());
        SetItemText(row, labelColumn, labelOf(i));
        SetItemText(row, answersColumn, decimal(entries[i].AnswersCount));
        SetItemText(row, columnsColumn, decimal(entries[i].ColumnsCount));
        EnsureVisible(row);
    }
}

// Labels carry the row's number, so they are rewritten after a removal: when row 1 goes, the old
// question 3 becomes question 2. This also notifies the parent, so callers need no notifyChange of
// their own.
void CQestionsListCtrl::relabel()
{
    if (GetSafeHwnd() != nullptr) {
        for (int i = 0; i < GetItemCount(); ++i) {
            SetItemText(i, labelColumn, labelOf(i));
        }
    }
    notifyChange();
}

void CQestionsListCtrl::setWidths()
{
    if (GetSafeHwnd() == nullptr) {
        return;
    }
    // With the flag off, OnHeaderNotify returns at once for the widths set here. The former state
    // is restored at the end, as Attach calls this before resizing is on.
    const bool resizing = IsResizeEnabled();
    if (resizing) {
        SetResizeEnabled(false);
    }
    SetColumnWidth(labelColumn, LVSCW_AUTOSIZE);
    // The two count columns share what the label leaves. With 400 pixels and a label of 201 each
    // gets 99, the odd pixel staying free.
    const int rest = (GetListClientWidth() - GetColumnWidth(labelColumn)) / 2;
    SetColumnWidth(answersColumn, std::max(rest, MinimumColumnWidth));
    SetColumnWidth(columnsColumn, std::max(rest, MinimumColumnWidth));
    if (resizing) {
        SetResizeEnabled(true);
    }
}

void CQestionsListCtrl::notifyChange()
{
    // The flag is tested when the message is posted, not when it arrives, so a CQuietScope only
    // has to cover the call. The parent handles the message after the list has finished its
    // change.
    if (notify && GetSafeHwnd() != nullptr) {
        ::PostMessageW(::GetParent(GetSafeHwnd()), WM_COMMAND, MAKEWPARAM(controlId, 0),
            reinterpret_cast<LPARAM>(GetSafeHwnd()));
    }
}

void CQestionsListCtrl::SetEntries(const KV::CArray<CListQuestionDescription>& newEntries)
{
    CQuietScope quiet(notify);
    EndEdit();
    entries = newEntries;
    fillRows();
    setWidths();
}

void CQestionsListCtrl::SetQuestionTemplate(const KV::CUnicodeString& text)
{
    // The template starts empty, so the test on pieces lets a first call with an empty text
    // through to be split.
    if (text == questionTemplate && !pieces.IsEmpty()) {
        return;
    }
    // New labels do not change the entries, so the notification at the end of relabel is held
    // back.
    CQuietScope quiet(notify);
    questionTemplate = text;
    SplitNumberedLabelTemplate(text, pieces);
    relabel();
}

void CQestionsListCtrl::AddQuestion()
{
    EndEdit();
    entries.Add(CListQuestionDescription());
    const int row = entries.Size() - 1;
    if (GetSafeHwnd() != nullptr) {
        InsertItem(row, KV::CUnicodeString());
        SetItemText(row, labelColumn, labelOf(row));
        SetItemText(row, answersColumn, decimal(AnswersDefault));
        SetItemText(row, columnsColumn, decimal(ColumnsDefault));
        EnsureVisible(row);
    }
    setWidths();
    notifyChange();
}

void CQestionsListCtrl::RemoveSelected()
{
    EndEdit();
    KV::CArray<int> rows;
    for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) {
        rows.Add(row);
    }
    // Rows are deleted from the highest down, so the numbers still to come stay valid: for rows 1
    // and 3, row 3 goes first.
    for (int i = rows.Size() - 1; i >= 0; --i) {
        DeleteItem(rows[i]);
        entries.DeleteAt(rows[i]);
    }
    relabel();
    setWidths();
}

void CQestionsListCtrl::RemoveRow(int row)
{
    // The minimum is tested before the row is touched. An open editor is not closed here and its
    // row number could become wrong, so OnKeyDown calls this only when there is none.
    if (entries.Size() <= 1) {
        KV::GenerateCheck(ErrTooFewQuestions);
    }
    KV_ASSERT(row >= 0 && row < entries.Size());
    DeleteItem(row);
    entries.DeleteAt(row);
    relabel();
    setWidths();
}

void CQestionsListCtrl::BeginEdit(int column, int row)
{
    EndEdit();
    int minimum = 0;
    int maximum = 0;
    int fallback = 0;
    if (column == answersColumn) {
        minimum = AnswersMinimum;
        maximum = AnswersMaximum;
        fallback = AnswersDefault;
    } else if (column == columnsColumn) {
        minimum = ColumnsMinimum;
        maximum = ColumnsMaximum;
        fallback = ColumnsDefault;
    } else {
        return;
    }
    RECT cell{};
    GetSubItemRect(row, column, LVIR_BOUNDS, cell);
    // The start value is read from the cell after EndEdit has written to it, so opening the same
    // cell again continues from the number just entered.
    int value = fallback;
    parseNumber(GetItemText(row, column), value);
    editor = std::make_unique<CListSpinButton>(*this, row, column, value, minimum, maximum);
    editor->Create(cell);
    // The keys go to the editor, its number selected: after Tab the next
    // cell's editor takes what the user types next (the closed editor had the
    // focus, which would otherwise go nowhere the user can type into).
    editor->GetEdit().SetFocus();
    editor->GetEdit().SetSel(0, -1);
}

KV::CArray<CListQuestionDescription> CQestionsListCtrl::GetEditedEntries() const
{
    // Works on a copy: with an editor showing 7 on a row that holds 4, the result has 7 and
    // entries keeps 4.
    KV::CArray<CListQuestionDescription> edited = entries;
    if (editor) {
        const int row = editor->GetRow();
        const int value = editor->GetValue();
        if (value != -1 && row >= 0 && row < edited.Size()) {
            if (editor->GetColumn() == answersColumn) {
                edited[row].AnswersCount = value;
            } else {
                edited[row].ColumnsCount = value;
            }
        }
    }
    return edited;
}

void CQestionsListCtrl::EndEdit()
{
    if (!editor) {
        return;
    }
    // The member is emptied before the windows are destroyed, so a call to EndEdit from a message
    // handled meanwhile returns at once. The local pointer keeps the object alive for GetColumn
    // below.
    std::unique_ptr<CListSpinButton> closing = std::move(editor);
    const int row = closing->GetRow();
    const int value = closing->GetValue();
    closing->GetEdit().DestroyWindow();
    closing->DestroyWindow();
    // Both lower limits are 1, so -1 is never a count. Any other value is written and notified,
    // even when it equals the old one.
    if (value != -1) {
        KV_ASSERT(row >= 0 && row < entries.Size());
        if (closing->GetColumn() == answersColumn) {
            entries[row].AnswersCount = value;
        } else {
            entries[row].ColumnsCount = value;
        }
        SetItemText(row, closing->GetColumn(), decimal(value));
        notifyChange();
    }
}

void CQestionsListCtrl::BeginEditAt(POINT point)
{
    EndEdit();
    for (int row = GetItemCount() - 1; row >= 0; --row) {
        for (int column : {labelColumn, answersColumn, columnsColumn}) {
            RECT cell{};
            if (GetSubItemRect(row, column, LVIR_BOUNDS, cell) && point.x >= cell.left && point.x < cell.right &&
                point.y >= cell.top && point.y < cell.bottom) {
                // Scrolling comes first because BeginEdit measures the cell again, and the editor
                // must sit where the row ends up. A hit on the label column opens nothing.
                EnsureVisible(row);
                BeginEdit(column, row);
                return;
            }
        }
    }
}

bool CQestionsListCtrl::PreTranslateMessage(MSG* message)
{
    if (message->message != WM_KEYDOWN) {
        return CResizeListCtrl::PreTranslateMessage(message);
    }
    const WPARAM key = message->wParam;
    // In a list view Ctrl with the numeric plus key fits all columns to their contents, which
    // would undo the shared widths.
    if (key == VK_ADD && ::GetKeyState(VK_CONTROL) < 0) {
        return true;
    }
    if (!editor) {
        return CResizeListCtrl::PreTranslateMessage(message);
    }
    switch (key) {
    case VK_TAB: {
        // The row is copied because BeginEdit releases this editor. After the columns count comes
        // the next row's answers count, and with three rows row 2 leads back to row 0.
        const int row = editor->GetRow();
        if (editor->GetColumn() == answersColumn) {
            BeginEdit(columnsColumn, row);
        } else {
            BeginEdit(answersColumn, row + 1 < GetItemCount() ? row + 1 : 0);
        }
        return true;
    }
    case VK_UP:
        editor->SetValue(editor->GetValue() + 1);
        return true;
    case VK_DOWN:
        editor->SetValue(editor->GetValue() - 1);
        return true;
    case VK_RETURN: {
        int typed = 0;
        // A typed number is clamped by SetValue, so 99 answers become 40. Text that is no number
        // leaves the editor's value as it was.
        if (parseNumber(editor->GetEdit().GetWindowTextW(), typed)) {
            editor->SetValue(typed);
        }
        EndEdit();
        return true;
    }
    case VK_ESCAPE:
        // The typed text does not count: the value stays as the keys left it.
        editor->SetValue(editor->GetStoredValue());
        EndEdit();
        return true;
    default:
        return CResizeListCtrl::PreTranslateMessage(message);
    }
}

LRESULT CQestionsListCtrl::OnKeyDown(WPARAM key, LPARAM lParam)
{
    const int focused = GetNextItem(-1, LVNI_FOCUSED);
    if (key == VK_DELETE && !editor && focused >= 0) {
        RemoveRow(focused);
        return 0;
    }
    if (key == VK_F2 && focused >= 0) {
        BeginEdit(answersColumn, focused);
        return 0;
    }
    return Default();
}

bool CQestionsListCtrl::OnDoubleClick(WPARAM, LPARAM point)
{
    BeginEditAt(POINT{GET_X_LPARAM(point), GET_Y_LPARAM(point)});
    return false;
}

bool CQestionsListCtrl::OnButtonDown(WPARAM, LPARAM point)
{
    // A press on the list itself (not in the editor, a child window) closes it.
    EndEdit();
    // A click on the row that was selected before the press edits its cell.
    selectedAtPress = GetNextItem(-1, LVNI_SELECTED);
    // Kept for OnClick, which opens the editor at the place where the button went down.
    pressPoint = POINT{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    return false;
}

bool CQestionsListCtrl::OnScroll(WPARAM, LPARAM scrollBar)
{
    // The spin reports its steps to the list as WM_VSCROLL with its own handle, and those must not
    // close the editor. Other scrolling would move the cell away from under it.
    if (!editor || reinterpret_cast<HWND>(scrollBar) != editor->GetSafeHwnd()) {
        EndEdit();
    }
    return false;
}

bool CQestionsListCtrl::OnClick(NMHDR* header, LRESULT*)
{
    const auto* item = reinterpret_cast<const NMLISTVIEW*>(header);
    // With row 1 selected, a click on row 2 only selects it and the next click there edits. A
    // click beside the rows gives -1, as does a press with no selection, so without the first test
    // these two would match.
    if (item->iItem >= 0 && item->iItem == selectedAtPress) {
        BeginEditAt(pressPoint);
    }
    return false;
}
