// The image combo box: items with a picture of an image list.
#include "ImageComboBox.h"

#include "win/GdiQt.h"
#include "win/WinQtWindows.h"

#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace WEX {

namespace {

// The image list's picture at the index, with its transparency.
QIcon iconOf(const CImageList& images, int index)
{
    const SIZE size = images.GetIconSize();
    // An index outside the list, such as -1 for no picture, gives an empty icon, which leaves the
    // item with its text alone.
    if (index < 0 || index >= images.GetImageCount() || size.cx <= 0 || size.cy <= 0) {
        return {};
    }
    QImage picture(size.cx, size.cy, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the transparent drawing leaves the masked ones
    // untouched, so the ground must be cleared first.
    picture.fill(Qt::transparent);
    HDC dc = WinQt::CreateDCOverDevice(&picture, 96, 96, DT_RASDISPLAY);
    images.Draw(dc, index, POINT{0, 0}, ILD_TRANSPARENT);
    ::DeleteDC(dc);
    return QIcon(QPixmap::fromImage(picture));
}

} // namespace

bool CUnicodeComboBox::Create(DWORD style, const RECT& rect, HWND parent, UINT id, int comboMode, const CImageList* images)
{
    // Only mode 1 gives the fixed list; other values give the editable box.
    style |= comboMode == 1 ? CBS_DROPDOWNLIST : CBS_DROPDOWN;
    if (!CComboBox::Create(style, rect, parent, id)) {
        return false;
    }
    SetImageList(images);
    return true;
}

bool CUnicodeComboBox::SubclassDlgItem(UINT id, HWND parent, const CImageList* images)
{
    if (!CWindow::SubclassDlgItem(id, parent)) {
        return false;
    }
    SetImageList(images);
    return true;
}

void CUnicodeComboBox::SetImageList(const CImageList* images)
{
    // Kept for later AddItem calls. Items already in the box keep the pictures they have, and a
    // null list leaves the icon size as it was.
    imageList = images;
    if (auto* box = qobject_cast<QComboBox*>(WinQt::WidgetOf(GetSafeHwnd())); box != nullptr && images != nullptr) {
        const SIZE size = images->GetIconSize();
        if (size.cx > 0 && size.cy > 0) {
            box->setIconSize(QSize(size.cx, size.cy));
        }
    }
}

int CUnicodeComboBox::AddItem(const KV::CUnicodeString& text, LPARAM data, int image)
{
    const int index = AddString(text);
    // A negative index is the box's error code and goes back to the caller before data or a
    // picture is set.
    if (index < 0) {
        return index;
    }
    SetItemData(index, data);
    // The data and the picture both go to the index AddString returned, so they stay with the new
    // item wherever the box placed it.
    auto* box = qobject_cast<QComboBox*>(WinQt::WidgetOf(GetSafeHwnd()));
    if (box != nullptr && imageList != nullptr && !imageList->IsNull()) {
        box->setItemIcon(index, iconOf(*imageList, image));
    }
    return index;
}

int CUnicodeComboBox::FindItemData(LPARAM data) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (GetItemData(i) == data) {
            return i;
        }
    }
    return -1;
}

bool CUnicodeComboBox::SelectItemData(LPARAM data)
{
    const int index = FindItemData(data);
    if (index < 0) {
        return false;
    }
    SetCurSel(index);
    return true;
}

} // namespace WEX
