// Image lists: images of equal size with their transparency, kept as
// premultiplied 32-bit pictures.
#include "GdiPrivate.h"
#include "GdiQt.h"
#include "WinImageList.h"

#include <unordered_set>

// Keeps lists of equally sized pictures and draws single ones through a device context. A handle
// is the address of the list itself, so the entry points look it up in a shared set of live lists
// before they read through it; only creation adds to that set and only destruction removes from
// it. The adding functions cut a wide picture into cells from left to right, append them as
// premultiplied images and return the index of the first, or -1 on failure. Drawing and lookup
// then use that index, which shifts when an earlier image is removed.
struct HIMAGELIST__ {
    int width = 0;
    int height = 0;
    UINT flags = 0;
    std::vector<QImage> images;
};

namespace {

std::unordered_set<HIMAGELIST>& liveLists()
{
    // Allocated once and never freed, so a list destroyed during program shutdown still finds the
    // set.
    static auto* lists = new std::unordered_set<HIMAGELIST>();
    return *lists;
}

// Compares the pointer value without dereferencing it, so a destroyed or foreign handle gives
// null.
HIMAGELIST__* listOf(HIMAGELIST list)
{
    return list != nullptr && liveLists().count(list) != 0 ? list : nullptr;
}

// Cuts a picture into images of the list's size and adds them; transparent
// says which pixels of the whole picture become transparent.
template <class Transparent>
int addImages(HIMAGELIST__& list, const QImage& picture, Transparent transparent)
{
    // Only whole cells count: a picture 50 wide in a list 16 wide gives 3 images, and the last 2
    // columns are dropped. The division relies on ImageList_Create refusing a width of zero.
    const int count = picture.width() / list.width;
    if (count <= 0 || picture.height() < list.height) {
        return -1;
    }
    const int first = static_cast<int>(list.images.size());
    for (int i = 0; i < count; ++i) {
        QImage image(list.width, list.height, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < list.height; ++y) {
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < list.width; ++x) {
                // The callback takes coordinates of the whole picture, not of the cell: column 3
                // of cell 2 at width 16 is column 35.
                const int px = i * list.width + x;
                out[x] = transparent(px, y) ? 0u : picture.pixel(px, y);
            }
        }
        list.images.push_back(image);
    }
    return first;
}

} // namespace

// The last two arguments are ignored, as the vector grows on demand.
HIMAGELIST ImageList_Create(int width, int height, UINT flags, int, int)
{
    if (width <= 0 || height <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* list = new HIMAGELIST__();
    list->width = width;
    list->height = height;
    list->flags = flags;
    liveLists().insert(list);
    return list;
}

BOOL ImageList_Destroy(HIMAGELIST list)
{
    HIMAGELIST__* l = listOf(list);
    if (l == nullptr) {
        return FALSE;
    }
    liveLists().erase(l);
    delete l;
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list)
{
    HIMAGELIST__* l = listOf(list);
    return l == nullptr ? 0 : static_cast<int>(l->images.size());
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* width, int* height)
{
    HIMAGELIST__* l = listOf(list);
    if (l == nullptr || width == nullptr || height == nullptr) {
        return FALSE;
    }
    *width = l->width;
    *height = l->height;
    return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask)
{
    HIMAGELIST__* l = listOf(list);
    const QImage picture = WinQt::BitmapToImage(image);
    if (l == nullptr || picture.isNull()) {
        return -1;
    }
    // Without ILC_MASK or without a mask bitmap this stays a null image, and the test below then
    // makes no pixel transparent.
    const QImage maskPicture = (l->flags & ILC_MASK) != 0 && mask != nullptr ? WinQt::BitmapToImage(mask) : QImage();
    return addImages(*l, picture, [&](int x, int y) {
        // A mask pixel of any colour but black means transparent; its alpha is masked off first.
        // Pixels beyond the edge of a smaller mask stay as they are in the picture.
        return !maskPicture.isNull() && x < maskPicture.width() && y < maskPicture.height() &&
               (maskPicture.pixel(x, y) & 0x00FFFFFF) != 0;
    });
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColour)
{
    HIMAGELIST__* l = listOf(list);
    const QImage picture = WinQt::BitmapToImage(image);
    if (l == nullptr || picture.isNull()) {
        return -1;
    }
    // QColor::rgb() sets alpha to 255, so only pixels with full alpha can equal the key.
    const QRgb key = WinGdi::ToQColor(maskColour).rgb();
    const bool masked = (l->flags & ILC_MASK) != 0;
    return addImages(*l, picture, [&](int x, int y) { return masked && picture.pixel(x, y) == key; });
}

int ImageList_AddAlpha(HIMAGELIST list, HBITMAP image)
{
    HIMAGELIST__* l = listOf(list);
    const QImage picture = WinQt::BitmapToImage(image, true);
    if (l == nullptr || picture.isNull()) {
        return -1;
    }
    const int count = picture.width() / l->width;
    if (count <= 0 || picture.height() < l->height) {
        return -1;
    }
    const int first = static_cast<int>(l->images.size());
    for (int i = 0; i < count; ++i) {
        // Copied with their alpha instead of going through addImages; the conversion does the
        // premultiplying, and ILC_MASK plays no part.
        l->images.push_back(picture.copy(i * l->width, 0, l->width, l->height).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    return first;
}

BOOL ImageList_Remove(HIMAGELIST list, int index)
{
    HIMAGELIST__* l = listOf(list);
    // The size is cast to int so that a negative index passes this test and reaches the branch
    // that empties the list.
    if (l == nullptr || index >= static_cast<int>(l->images.size())) {
        return FALSE;
    }
    if (index < 0) {
        l->images.clear();
    } else {
        l->images.erase(l->images.begin() + index);
    }
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT)
{
    HIMAGELIST__* l = listOf(list);
    HDC__* d = WinGdi::DCOf(dc);
    if (l == nullptr || d == nullptr || index < 0 || index >= static_cast<int>(l->images.size())) {
        return FALSE;
    }
    // The position is given in logical coordinates and has to be mapped before the painter is
    // used.
    const QPoint at = WinGdi::ToDevice(*d, x, y);
    WinGdi::CDrawScope scope(*d, false);
    if (QPainter* painter = scope.Painter()) {
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        const QImage& image = l->images[static_cast<std::size_t>(index)];
        WinGdi::DrawImagePart(*painter, at, image, image.rect());
    }
    return TRUE;
}

namespace WinQt {

QImage ImageListImage(HIMAGELIST list, int index)
{
    HIMAGELIST__* images = listOf(list);
    if (images == nullptr || index < 0 || index >= static_cast<int>(images->images.size())) {
        return QImage();
    }
    // QImage shares its pixels by reference count, so the result stays usable after the list is
    // changed or destroyed.
    return images->images[static_cast<size_t>(index)];
}

} // namespace WinQt
