// The page view's pictures of the pages (see XvmPictureSource.h).
#include "Layout/XvmPictureSource.h"

#include "FormFile/FormFile.h"
#include "FormFile/Xvm/XvmPictures.h"
#include "Form/ShellLayout.h"
#include "Layout/BoxPageView.h"
#include "Layout/FormPresentations.h"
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
            SaveXvmPagePicture(RenderPageAsPrinted(page), page->GetResolution(), format, files[i]);
        }
    }
};

} // namespace

QImage RenderPageAsPrinted(CFormLayout* page)
{
    return RenderPageScaled(page, 1);
}

QImage RenderPageScaled(CFormLayout* page, int divisor)
{
    KV_ASSERT(page != nullptr && divisor >= 1);
    const KV::CSize size = page->GetSize();
    const int resolution = page->GetResolution();
    const int width = size.cx / divisor;
    const int height = size.cy / divisor;
    KV_ASSERT(width >= 1 && height >= 1);
    // A hidden view as large as the picture, so that the whole page lies in
    // its visible area.
    const RECT rect{0, 0, width, height};
    WEX::CWindow parent;
    parent.CreateEx(0, WEX::RegisterWindowClass(0).Ptr(), u"", WS_POPUP, rect, nullptr, 0);
    CBoxPageView view;
    view.Create(parent, rect);
    view.SetLayout(page);
    // The plain page view makes no presentations of its own (the editing view
    // does): without them no block would be drawn.
    if (view.GetPresentations() == nullptr) {
        view.SetPresentations(new CFormPresentations(page->GetBlocks(), &view));
    }
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    HDC dc = WinQt::CreateDCOverDevice(&image, resolution, resolution, DT_RASPRINTER);
    view.DrawPage(dc, true, true, KV::rational(1, divisor));
    ::DeleteDC(dc);
    view.ClearLayout();
    return image;
}

void RegisterPageViewPictureSource()
{
    static CPageViewPictureSource source;
    RegisterXvmPictureSource(&source);
}
