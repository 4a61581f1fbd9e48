#pragma once
// An edit box coupled with a list below it. Picking a row copies its text
// into the edit; typing moves the list's selection to the row that best
// matches the typed text (the longest common prefix, compared in capitals),
// without changing what was typed and without hiding any row. The owning
// dialog learns of each change through three registered messages, whose
// first parameter is the control id of the edit or the list:
// WM_EditWithList_EditChange and WM_EditWithList_EditUpdate after the edit
// changed, WM_EditWithList_SelChange after a row was selected (by the user,
// by the program or by matching).
#include "kv/String.h"
#include "wex/CommonControls.h"
#include "wex/Controls.h"

extern const UINT WM_EditWithList_EditChange;
extern const UINT WM_EditWithList_EditUpdate;
extern const UINT WM_EditWithList_SelChange;

class CEditWithList;

// The list part; its owner is never null.
class CListForEditWithList : public WEX::CListCtrl {
public:
    explicit CListForEditWithList(CEditWithList* owner);

    WEX_DECLARE_MESSAGE_MAP()

private:
    void OnItemChanged(NMHDR* header, LRESULT* result);
    void OnClick(NMHDR* header, LRESULT* result);

    CEditWithList* owner;
};

// The edit part; its owner is never null.
class CEditForEditWithList : public WEX::CRichEditCtrl {
public:
    explicit CEditForEditWithList(CEditWithList* owner);

    WEX_DECLARE_MESSAGE_MAP()

private:
    void OnChange();
    void OnUpdate();

    CEditWithList* owner;
};

class CEditWithList {
public:
    CEditWithList();
    virtual ~CEditWithList();
    CEditWithList(const CEditWithList&) = delete;
    CEditWithList& operator=(const CEditWithList&) = delete;

    // Takes over the dialog's list and edit with the ids; parent receives the
    // notifications.
    void Attach(WEX::CWindow* parent, int editId, int listId);

    // The selected row; -1 when none.
    int GetSelectedItem() const;
    LPARAM GetItemData(int row) const;
    KV::CUnicodeString GetItemText(int row) const;
    void InsertItem(int row, const KV::CUnicodeString& text, LPARAM data);
    void DeleteAllItems();
    int GetItemCount() const;
    // Selects the row (-1: none), scrolled into view; withText also puts its
    // text into the edit, all selected. A row past the end is an internal error.
    void SelectItem(int row, bool withText = true);

    CListForEditWithList& GetList() { return *list; }
    CEditForEditWithList& GetEdit() { return *edit; }

    // What the parts report.
    void RowSelected(int row);
    void EditChanged(UINT message);

private:
    void requireList() const;
    // Moves the selection to the row best matching the edit's text.
    void matchTypedText();
    void notifyParent(UINT message, int id) const;

    CListForEditWithList* list;
    CEditForEditWithList* edit;
    WEX::CWindow* parent = nullptr;
    bool updating = false;
};
