#pragma once
// The column list of the table size dialog: one row per table column (its
// number, name and data type), then a placeholder row that adds a column.
// Names and types are edited in place: a one-line rich edit over the name
// cell, a drop-down list over the type cell (double-click, a click on the
// focused row, F2 for the name, Tab between the two). Names stay unique
// (letter case counts) and valid as data-model names; a table keeps at least
// two columns.
#include "Dialogs/Elements/ResizeListCtrl.h"
#include "Form/Blocks/CellsDescription.h"
#include "kv/String.h"
#include "wex/CommonControls.h"

#include <memory>
#include <string>
#include <unordered_set>

class CTableListCtrl;

// The name editor: keeps its initial text, and its final text and whether it
// changed once its window is gone.
class CListRichEdit : public WEX::CRichEditCtrl {
public:
    CListRichEdit(CTableListCtrl& list, int row, int column, const KV::CUnicodeString& text);
    int GetRow() const { return row; }
    int GetColumn() const { return column; }
    const KV::CUnicodeString& GetInitialText() const { return initialText; }
    // The text now (the final text once the window is gone).
    KV::CUnicodeString GetText() const;
    bool IsModified() const;
    // Keeps the final text and destroys the window.
    void Close();

    bool PreTranslateMessage(MSG* message) override;
    WEX_DECLARE_MESSAGE_MAP()

private:
    LRESULT OnKeyDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnKillFocus(WPARAM wParam, LPARAM lParam);
    LRESULT OnDestroy(WPARAM wParam, LPARAM lParam);
    // Asks the list to commit (posted: the editor is never destroyed inside
    // its own handler).
    void RequestClose();

    CTableListCtrl& list;
    int row;
    int column;
    KV::CUnicodeString initialText;
    KV::CUnicodeString finalText;
    bool closed = false;
};

// The data type editor over the five kinds' display names.
class CListComboBox : public WEX::CComboBox {
public:
    CListComboBox(CTableListCtrl& list, int row, int column, const KV::CUnicodeString& text,
        const KV::CArray<KV::CUnicodeString>& choices);
    int GetRow() const { return row; }
    int GetColumn() const { return column; }
    // The chosen index (-1: none), also once the window is gone.
    int GetSelectedIndex() const;
    const KV::CArray<KV::CUnicodeString>& GetChoices() const { return choices; }
    // After the window is made: the choices, the text's item selected.
    void Fill();
    void Close();

    bool PreTranslateMessage(MSG* message) override;
    WEX_DECLARE_MESSAGE_MAP()

private:
    LRESULT OnKeyDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnKillFocus(WPARAM wParam, LPARAM lParam);
    LRESULT OnDestroy(WPARAM wParam, LPARAM lParam);
    bool OnPicked();
    void RequestClose();

    CTableListCtrl& list;
    int row;
    int column;
    KV::CUnicodeString text;
    int selectedIndex = -1;
    KV::CArray<KV::CUnicodeString> choices;
    bool closed = false;
};

class CTableListCtrl : public CResizeListCtrl {
public:
    // The control id of the list in its dialog.
    static constexpr int ControlId = 1144;
    // The text of the hidden key column that marks the placeholder row.
    static constexpr const char16_t* PlaceholderKey = u"new item";

    // Starts with the two default columns of entry fields.
    CTableListCtrl();
    ~CTableListCtrl() override;

    // Attaches to the dialog's control 1144 and fills it.
    void SetUp(HWND dialog);

    const KV::CArray<CTableColumnInfo>& GetColumns() const { return columns; }
    int GetNameColumn() const { return nameColumn; }
    int GetTypeColumn() const { return typeColumn; }
    int GetNumberColumn() const { return numberColumn; }
    bool IsPlaceholderRow(int row) const;

    // The five kinds a column may hold, in the type editor's order.
    static const int ColumnKinds[5];
    // The default name of a new column of the kind, made unique with "_0", "_1", ...
    KV::CUnicodeString ProposeName(int kind) const;
    // Whether a column other than the one of the row has the name (exactly).
    bool IsNameTaken(const KV::CUnicodeString& name, int exceptRow) const;

    // The in-place editors of a row's cells (the row scrolled into view).
    void OpenNameEditor(int row);
    void OpenTypeEditor(int row);
    CListRichEdit* GetNameEditor() const { return nameEditor.get(); }
    CListComboBox* GetTypeEditor() const { return typeEditor.get(); }
    // Commits the open editor (the type editor first); a refused name raises
    // its checked error with the list unchanged.
    void CommitEditors();
    // Appends a column before the placeholder row (its name must be free).
    void AddColumn(int kind, const KV::CUnicodeString& name);
    // Deletes the column of the row; two or fewer columns left: the checked error.
    void DeleteColumnRow(int row);

    bool PreTranslateMessage(MSG* message) override;

    // The registered messages an editor posts when it is done.
    static UINT NameEditorDoneMessage();
    static UINT TypeEditorDoneMessage();

    WEX_DECLARE_MESSAGE_MAP()

private:
    LRESULT OnKeyDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnButtonDblClk(WPARAM wParam, LPARAM lParam);
    LRESULT OnEditorDone(WPARAM wParam, LPARAM lParam);
    LRESULT OnScroll(WPARAM wParam, LPARAM lParam);
    void OnListHeaderChanging(NMHDR* header, LRESULT* result);

    // Commits, and shows a refusal to the user (the focus back in the list).
    void CommitEditorsShowingErrors();
    void CommitTypeEditor();
    void CommitNameEditor();
    void FillRow(int row);
    // The editor's place over the cell, centred on it when the font is taller.
    KV::CRect EditorRect(int row, int column) const;
    // The cell at a client point: row and list column; false outside the rows.
    bool CellAt(POINT point, int& row, int& column) const;
    void OpenEditorAt(POINT point);
    void ColumnsChanged();
    int FocusedRow() const;

    std::unique_ptr<CListRichEdit> nameEditor;
    std::unique_ptr<CListComboBox> typeEditor;
    KV::CArray<CTableColumnInfo> columns;
    std::unordered_set<std::u16string> names;
    int controlId = ControlId;
    int numberColumn = -1;
    int nameColumn = -1;
    int typeColumn = -1;
    bool clickArmed = false;
};
