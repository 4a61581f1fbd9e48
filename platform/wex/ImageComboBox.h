#pragma once
// A drop-down list whose items carry a picture of an image list beside their
// text (the wizards' choices of colour style, anchor and identifier kinds).
// The image list stays the caller's and must outlive the box's use of it; the
// pictures are copied into the items when they are added.
#include "Controls.h"
#include "Gdi.h"

namespace WEX {

class CUnicodeComboBox : public CComboBox {
public:
    // A drop-down list (comboMode 1) or an editable box (0) with the images.
    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id, int comboMode, const CImageList* images);
    // Takes over the dialog's combo box with the id and gives it the images.
    bool SubclassDlgItem(UINT id, HWND parent, const CImageList* images);
    void SetImageList(const CImageList* images);
    const CImageList* GetImageList() const { return imageList; }
    // Appends an item with its data and the picture at the index (-1: none);
    // the item's index.
    int AddItem(const KV::CUnicodeString& text, LPARAM data, int image);
    // The index of the first item with the data; -1 when none.
    int FindItemData(LPARAM data) const;
    // Selects the first item with the data; false (selection unchanged) when none.
    bool SelectItemData(LPARAM data);

private:
    const CImageList* imageList = nullptr;
};

} // namespace WEX
