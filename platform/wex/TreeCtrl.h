#pragma once
// The tree control of the window library over a QTreeWidget: items with a
// text, an image of the control's image list and a data value, in a tree.
//
// It speaks to its parent as a Win32 tree view does (WinControls.h): the
// parent gets WM_NOTIFY with TVN_SELCHANGEDW, NM_CLICK, NM_DBLCLK, NM_RCLICK,
// TVN_KEYDOWN (NMTVKEYDOWN, before the tree acts on the key),
// NM_CUSTOMDRAW (item by item, where a font selected into the context changes
// the label's font) and, around the in-place editing of a label,
// TVN_BEGINLABELEDITW and TVN_ENDLABELEDITW; the window library reflects them
// back to the control's own map. The label editor is an "EDIT" window, a
// child of the tree, alive between the two notifications; Enter ends the edit
// taking the text, Esc ends it cancelled, and so does leaving it.
//
// HTREEITEM is valid while its item stands; items are deleted with their
// subtrees. Changes made through these calls send no notification except
// SelectItem's TVN_SELCHANGEDW.
#include "Window.h"

namespace WEX {

class CTreeCtrl : public CWindow {
public:
    // Styles: TVS_ bits with the window styles.
    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id);
    bool CreateEx(DWORD exStyle, DWORD style, const RECT& rect, HWND parent, UINT id);

    // A new item under parent (TVI_ROOT or null: at the top), after the
    // sibling insertAfter, or first (TVI_FIRST) or last (TVI_LAST). Null on
    // failure (an insertAfter that is no child of parent). The item's data is
    // given with it: set afterwards, it would be a change the view follows.
    HTREEITEM InsertItem(const KV::CUnicodeString& text, int image, int selectedImage, HTREEITEM parent,
        HTREEITEM insertAfter = TVI_LAST, DWORD_PTR data = 0);
    // Deletes the item with its subtree; TVI_ROOT deletes every item.
    bool DeleteItem(HTREEITEM item);
    bool DeleteAllItems() { return DeleteItem(TVI_ROOT); }
    int GetCount() const;

    KV::CUnicodeString GetItemText(HTREEITEM item) const;
    bool SetItemText(HTREEITEM item, const KV::CUnicodeString& text);
    DWORD_PTR GetItemData(HTREEITEM item) const;
    bool SetItemData(HTREEITEM item, DWORD_PTR data);
    int GetItemImage(HTREEITEM item) const;
    bool Expand(HTREEITEM item);
    bool IsExpanded(HTREEITEM item) const;

    // Navigation; null when there is no such item.
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetSelectedItem() const;
    // Selects the item (null clears the selection), notifying the parent
    // when the selection changed.
    bool SelectItem(HTREEITEM item);
    // The item under the point (client coordinates); null when none.
    HTREEITEM HitTest(POINT point) const;
    // The item's label rectangle in client coordinates; false when hidden.
    bool GetItemRect(HTREEITEM item, RECT& rect) const;

    // The images of the items (the list stays the caller's and must outlive
    // the control's use of it).
    void SetImageList(HIMAGELIST list);

    // Starts editing the label; the editor, null when the parent refused.
    HWND EditLabel(HTREEITEM item);
    // The label editor while a label is edited, else null.
    HWND GetEditControl() const;
    // Ends the label edit, cancelled or taking the text.
    bool EndEditLabelNow(bool cancel);
};

} // namespace WEX
