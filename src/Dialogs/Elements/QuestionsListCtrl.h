#pragma once
// The list of the checkmark-group wizard's list page: one row per question of
// a list group, its label numbered from the question template, its number of
// answers (1 to 40) and of columns (1 to 5). The counts are edited in place
// with a small spin editor over the cell (double-click, a click on the
// selected row, F2), which takes the keyboard focus; Tab moves it on, Up and
// Down step the value, Enter takes the typed number, Escape closes it. Delete removes the focused row, but
// never the last one (ERR_VM_QUESTIONSDIALOG_QUESTIONS_QUANTITY_TOO_LOW).
// After every change of the entries the list posts WM_COMMAND with its
// control id to its parent.
#include "Dialogs/Elements/ResizeListCtrl.h"
#include "Layout/CheckmarkGroupDescription.h"
#include "kv/Array.h"
#include "kv/String.h"
#include "wex/Controls.h"

#include <memory>

extern const UINT WM_ListSpinButton_WindowDestroyed;

class CQestionsListCtrl;

// The in-place editor: a spin with its buddy edit over one count cell.
class CListSpinButton : public WEX::CSpinButtonCtrl {
public:
    CListSpinButton(CQestionsListCtrl& list, int row, int column, int value, int minimum, int maximum);
    ~CListSpinButton() override;
    // Makes the edit and the spin over the cell rectangle (list client pixels).
    void Create(const RECT& cell);
    int GetRow() const { return row; }
    int GetColumn() const { return column; }
    // The spin's position while its window exists, else the stored value.
    int GetValue() const;
    // The value the editor holds (the last one set, or the cell's).
    int GetStoredValue() const { return value; }
    // Clamped into the limits; shown in the edit, all of it selected.
    void SetValue(int value);
    WEX::CEdit& GetEdit() { return edit; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    LRESULT OnKeyDown(WPARAM key, LPARAM);
    LRESULT OnKillFocus(WPARAM, LPARAM);
    LRESULT OnDestroy(WPARAM, LPARAM);

    CQestionsListCtrl& list;
    WEX::CEdit edit;
    int row;
    int column;
    int value;
    int minimum;
    int maximum;
};

class CQestionsListCtrl : public CResizeListCtrl {
public:
    CQestionsListCtrl();
    ~CQestionsListCtrl() override;

    // Takes over the dialog's list view, with its columns and rows.
    bool Attach(HWND dialog, int controlId);
    void SetEntries(const KV::CArray<CListQuestionDescription>& entries);
    const KV::CArray<CListQuestionDescription>& GetEntries() const { return entries; }
    // The entries with the open editor's value in its row, the editor left
    // open (what the page saves while the user edits).
    KV::CArray<CListQuestionDescription> GetEditedEntries() const;
    // Relabels every row when the template differs from the current one.
    void SetQuestionTemplate(const KV::CUnicodeString& text);
    void AddQuestion();
    int GetSelectedCount() const { return WEX::CListCtrl::GetSelectedCount(); }
    void RemoveSelected();
    // The Delete key's removal: the last row is refused.
    void RemoveRow(int row);

    // The editor on a count cell (other columns do nothing).
    void BeginEdit(int column, int row);
    void BeginEditAt(POINT point);
    void EndEdit();
    CListSpinButton* GetEditor() const { return editor.get(); }
    int GetAnswersColumn() const { return answersColumn; }
    int GetColumnsColumn() const { return columnsColumn; }

    bool PreTranslateMessage(MSG* message) override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    void fillRows();
    void relabel();
    void setWidths();
    void notifyChange();
    KV::CUnicodeString labelOf(int row) const;
    LRESULT OnKeyDown(WPARAM key, LPARAM);
    bool OnDoubleClick(WPARAM, LPARAM point);
    bool OnButtonDown(WPARAM, LPARAM);
    bool OnScroll(WPARAM, LPARAM scrollBar);
    bool OnClick(NMHDR* header, LRESULT* result);
    LRESULT OnEditorDestroyed(WPARAM, LPARAM) { return 0; }

    std::unique_ptr<CListSpinButton> editor;
    int controlId = 0;
    KV::CArray<CListQuestionDescription> entries;
    KV::CUnicodeString questionTemplate;
    KV::CArray<KV::CUnicodeString> pieces;
    int labelColumn = -1;
    int answersColumn = -1;
    int columnsColumn = -1;
    int selectedAtPress = -1;
    POINT pressPoint{};
    bool notify = true;
};
