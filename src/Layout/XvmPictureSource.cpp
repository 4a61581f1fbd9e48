// The page view's pictures of the pages (see XvmPictureSource.h).
#include "Layout/XvmPictureSource.h"

#include "FormFile/FormFile.h"
#include "FormFile/Xvm/XvmPictures.h"
#include "Form/ShellLayout.h"
#include "Layout/BoxPageView.h"
#include "kv/Errors.h"
#include "win/GdiQt.h"
#include "wex/Window.h"

#include <QImage>

namespace {

class CPageViewPictureSource : public IXvmPictureSource {
public:
    void SavePagePictures(
        CFormFile* form, const KV::CArray<KV::CUnicodeString>& files, int colorType) override
    {
        KV_ASSERT(form != nullptr && colorType == 0 && files.Size() == form->GetPageCount());
        const int format = GetBwSaveImageFormat();
        for (int i = 0; i < files.Size(); ++i) {
            CFormLayout* page = form->GetPage(i);
            if (format == XPF_Emf) {
                RecordPageAsMetafile(page, files[i]);
            } else {
                SaveXvmPagePicture(RenderPageAsPrinted(page), page->GetResolution(), format, files[i]);
            }
        }
    }
};

// A hidden view as large as the page at one pixel per dot, so that the whole
// page lies in its visible area; draw runs while the view shows the page.
template <class Draw>
void drawThroughHiddenView(CFormLayout* page, Draw&& draw)
{
    const KV::CSize size = page->GetSize();
    const RECT rect{0, 0, size.cx, size.cy};
    WEX::CWindow parent;
    parent.CreateEx(0, WEX::RegisterWindowClass(0).Ptr(), u"", WS_POPUP, rect, nullptr, 0);
    CBoxPageView view;
    view.Create(parent, rect);
    view.SetLayout(page);
    try {
        draw(view);
    } catch (...) {
        view.ClearLayout();
        throw;
    }
    view.ClearLayout();
}

} // namespace

QImage RenderPageAsPrinted(CFormLayout* page)
{
    KV_ASSERT(page != nullptr);
    const KV::CSize size = page->GetSize();
    const int resolution = page->GetResolution();
    QImage image(size.cx, size.cy, QImage::Format_RGB32);
    image.fill(Qt::white);
    drawThroughHiddenView(page, [&](CBoxPageView& view) {
        HDC dc = WinQt::CreateDCOverDevice(&image, resolution, resolution, DT_RASPRINTER);
        view.DrawPage(dc, true, true, KV::rational(1));
        ::DeleteDC(dc);
    });
    return image;
}

void RecordPageAsMetafile(CFormLayout* page, const KV::CUnicodeString& path)
{
    KV_ASSERT(page != nullptr);
    const int resolution = page->GetResolution();
    HDC dc = ::CreateEnhMetaFileW(nullptr, path.Ptr(), nullptr, nullptr);
    if (dc == nullptr) {
        KV::GenerateCheckLastError();
    }
    // One metafile unit per dot, so that the picture's frame is the page.
    WinQt::SetDCResolution(dc, resolution, resolution);
    try {
        drawThroughHiddenView(page, [&](CBoxPageView& view) { view.DrawPage(dc, true, true, KV::rational(1)); });
    } catch (...) {
        ::DeleteDC(dc);
        throw;
    }
    HENHMETAFILE metafile = ::CloseEnhMetaFile(dc);
    if (metafile == nullptr) {
        KV::GenerateCheckLastError();
    }
    ::DeleteEnhMetaFile(metafile);
}

void RegisterPageViewPictureSource()
{
    static CPageViewPictureSource source;
    RegisterXvmPictureSource(&source);
}
