#pragma once
// Control objects of the window library: edits, buttons, static texts, combo
// boxes, list boxes and list views, each attached to a window of the control
// class (created here or subclassed from a dialog item) and speaking to it
// through the class's messages (WinControls.h says what each does).
//
// Owner-drawn combo and list boxes draw and measure their items in DrawItem
// and MeasureItem, which the parent's WM_DRAWITEM and WM_MEASUREITEM reach
// through OnChildNotify.
#include "Window.h"

namespace WEX {

class CEdit : public CWindow {
public:
    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id);
    bool CreateEx(DWORD exStyle, DWORD style, const RECT& rect, HWND parent, UINT id);
    void SetReadOnly(bool readOnly = true);
    void LimitText(int length);
    // Selects from start to end (end -1: to the end; start -1: nothing).
    void SetSel(int start, int end);
    void GetSel(int& start, int& end) const;
    void ReplaceSel(const KV::CUnicodeString& text);
    // The selection through the clipboard.
    void Cut() { SendMessageW(WM_CUT, 0, 0); }
    void Copy() { SendMessageW(WM_COPY, 0, 0); }
    void Paste() { SendMessageW(WM_PASTE, 0, 0); }
};

class CButton : public CWindow {
public:
    bool Create(const KV::CUnicodeString& text, DWORD style, const RECT& rect, HWND parent, UINT id);
    // BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
    int GetCheck() const;
    void SetCheck(int check);
    // The check with BST_PUSHED and BST_FOCUS.
    UINT GetState() const;
    // The pushed look.
    void SetState(bool pushed);
    void SetButtonStyle(DWORD type);
    void Click();
};

class CStatic : public CWindow {
public:
    bool Create(const KV::CUnicodeString& text, DWORD style, const RECT& rect, HWND parent, UINT id);
};

// The messages of a control with a list of text items.
struct CItemMessages {
    UINT addString, insertString, deleteString, resetContent, getCount, getCurSel, setCurSel, getText, getTextLength,
        selectString, findString, findStringExact, getItemData, setItemData;
};

// What combo and list boxes share: their items, the selection, and owner
// drawing. Indexes are 0-based; failures give CB_ERR (LB_ERR), -1.
class CItemListControl : public CWindow {
public:
    // Each returns the item's index.
    int AddString(const KV::CUnicodeString& text);
    int InsertString(int index, const KV::CUnicodeString& text);
    // The number of items left.
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    // A combo box and a list box of single selection: the selected item, -1
    // for none; a list box of multiple selection: the item with the caret.
    int GetCurSel() const;
    // -1 clears the selection.
    int SetCurSel(int index);
    // The item's text; empty for an index out of range.
    KV::CUnicodeString GetItemText(int index) const;
    // The first item after start (-1: from the first), wrapping round, that
    // begins with the text (SelectString: and selects it), or equals it
    // (FindStringExact); case is ignored; negative when none.
    int SelectString(int start, const KV::CUnicodeString& text);
    int FindString(int start, const KV::CUnicodeString& text) const;
    int FindStringExact(int start, const KV::CUnicodeString& text) const;
    LPARAM GetItemData(int index) const;
    int SetItemData(int index, LPARAM data);

    virtual void DrawItem(DRAWITEMSTRUCT* item) {}
    virtual void MeasureItem(MEASUREITEMSTRUCT* item) {}
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    explicit CItemListControl(const CItemMessages& messages) : messages(messages) {}

private:
    const CItemMessages& messages;
};

class CComboBox : public CItemListControl {
public:
    CComboBox();
    // The rectangle's height is that of the box with its dropped list.
    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id);

    KV::CUnicodeString GetLBText(int index) const { return GetItemText(index); }
    int GetLBTextLen(int index) const;
    bool GetDroppedState() const;
    void ShowDropDown(bool show = true);
    // In screen coordinates: the box with its dropped list.
    RECT GetDroppedControlRect() const;
    // The height of the items (index -1: of the selection field).
    int GetItemHeight(int index) const;
    void SetItemHeight(int index, int height);
    int SetDroppedWidth(int width);
    int GetDroppedWidth() const;
    void LimitText(int length);
    void SetEditSel(int start, int end);
};

class CListBox : public CItemListControl {
public:
    CListBox();
    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id);

    KV::CUnicodeString GetText(int index) const { return GetItemText(index); }
    // Multiple selection: one item (index -1: all) selected or not.
    int SetSel(int index, bool select = true);
    int GetSel(int index) const;
    int GetSelCount() const;
};

// A report view: columns of texts, one row per item.
class CListCtrl : public CWindow {
public:
    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id);

    int InsertColumn(int index, const KV::CUnicodeString& heading, int format = LVCFMT_LEFT, int width = -1);
    // The new item's index.
    int InsertItem(int index, const KV::CUnicodeString& text);
    bool SetItemText(int index, int subItem, const KV::CUnicodeString& text);
    KV::CUnicodeString GetItemText(int index, int subItem) const;
    bool DeleteItem(int index);
    bool DeleteAllItems();
    int GetItemCount() const;
    // The next item after start (-1: from the first) with the LVNI_ state; -1 when none.
    int GetNextItem(int start, UINT flags) const;
    // Index -1: every item.
    bool SetItemState(int index, UINT state, UINT mask);
    UINT GetItemState(int index, UINT mask) const;
    int GetSelectedCount() const;
    bool SetItemData(int index, LPARAM data);
    LPARAM GetItemData(int index) const;
    bool EnsureVisible(int index);
    // The first item after start (-1: from the first) that the description
    // matches (LVFI_STRING: the text, ignoring case); -1 when none.
    int FindItem(const LVFINDINFOW& find, int start = -1) const;
    // LVSCW_AUTOSIZE: as wide as the column's texts.
    bool SetColumnWidth(int column, int width);
    int GetColumnWidth(int column) const;
    // By a description (its mask says which fields count); the new column's index.
    int InsertColumn(int index, const LVCOLUMNW& column);
    DWORD SetExtendedStyle(DWORD style);
    // The images the items name (LVSIL_NORMAL or LVSIL_SMALL); the list stays
    // the caller's. Answers the previous list.
    HIMAGELIST SetImageList(HIMAGELIST images, int kind);
    // The item's image index in the image list (-1: none).
    bool SetItemImage(int index, int image);
    int GetItemImage(int index) const;
    // The cell of the item and subitem in client coordinates (LVIR_BOUNDS).
    bool GetSubItemRect(int index, int subItem, int part, RECT& rect) const;
    // The item and subitem at a point of the client area; -1 when none.
    int SubItemHitTest(LVHITTESTINFO& info) const;
};

// An up-down control ("msctls_updown32") that steps the number in its buddy.
class CSpinButtonCtrl : public CWindow {
public:
    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id);
    // Returns the previous buddy.
    HWND SetBuddy(HWND buddy);
    HWND GetBuddy() const;
    void SetRange32(int low, int high);
    void GetRange32(int& low, int& high) const;
    // Returns the previous position.
    int SetPos32(int position);
    // The buddy's number; error (when given) tells that the text was no number in range.
    int GetPos32(bool* error = nullptr) const;
};

} // namespace WEX
