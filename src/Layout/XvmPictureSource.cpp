// The page view's pictures of the pages (see XvmPictureSource.h).
#include "Layout/XvmPictureSource.h"

#include "FormFile/FormFile.h"
#include "FormFile/Xvm/XvmPictures.h"
#include "Form/ShellLayout.h"
#include "Layout/BoxPageView.h"
#include "Layout/FormPresentations.h"
#include "kv/Errors.h"
#include "win/GdiQt.h"
#include "win/WinQtWindows.h"
#include "wex/Window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <algorithm>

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

// Shows the page in the view, with the page's presentations, while work runs;
// the view shows nothing again however work ends.
template <class Work>
void showPageWhile(CBoxPageView& view, CFormLayout* page, Work&& work)
{
    view.SetLayout(page);
    // The plain page view makes no presentations of its own (the editing
    // view does): without them no block would be drawn.
    if (view.GetPresentations() == nullptr) {
        view.SetPresentations(new CFormPresentations(page->GetBlocks(), &view));
    }
    try {
        work();
    } catch (...) {
        view.ClearLayout();
        throw;
    }
    view.ClearLayout();
}

// Runs work with a hidden view of width × height pixels, its windows destroyed
// after.
template <class Work>
void withHiddenView(int width, int height, Work&& work)
{
    QPointer<QWidget> hidden;
    {
        const RECT rect{0, 0, width, height};
        WEX::CWindow parent;
        parent.CreateEx(0, WEX::RegisterWindowClass(0).Ptr(), u"", WS_POPUP, rect, nullptr, 0);
        hidden = WinQt::WidgetOf(parent);
        CBoxPageView view;
        view.Create(parent, rect);
        work(parent, view);
    }
    // The windows are destroyed; their widgets wait for the event loop to
    // delete them, with the events posted to them. An export of many pages
    // runs no event loop: every page's widgets stayed, and every deletion of
    // a widget searched the thread's posted events, which grew with every
    // page. This view's widgets (the popup's, and the rest under it) go now.
    if (hidden != nullptr) {
        QCoreApplication::sendPostedEvents(hidden, QEvent::DeferredDelete);
    }
}

// A hidden view as large as the picture, so that the whole page lies in its
// visible area; draw runs while the view shows the page.
template <class Draw>
void drawThroughHiddenView(CFormLayout* page, int width, int height, Draw&& draw)
{
    withHiddenView(width, height,
        [&](WEX::CWindow&, CBoxPageView& view) { showPageWhile(view, page, [&] { draw(view); }); });
}

} // namespace

QImage RenderPageAsPrinted(CFormLayout* page)
{
    return RenderPageScaled(page, 1);
}

QImage RenderPageScaled(CFormLayout* page, int divisor)
{
    KV_ASSERT(page != nullptr && divisor >= 1);
    const KV::CSize size = page->GetSize();
    const int width = size.cx / divisor;
    const int height = size.cy / divisor;
    KV_ASSERT(width >= 1 && height >= 1);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    drawThroughHiddenView(page, width, height,
        [&](CBoxPageView& view) { DrawPageAsPrintedInto(view, image, KV::rational(1, divisor), 0, 0); });
    return image;
}

QImage RenderPageRectScaled(CFormLayout* page, const KV::CRect& rect, int divisor)
{
    KV_ASSERT(page != nullptr && divisor >= 1);
    const KV::CSize size = page->GetSize();
    const int left = rect.left / divisor;
    const int top = rect.top / divisor;
    const int width = rect.right / divisor - left;
    const int height = rect.bottom / divisor - top;
    KV_ASSERT(width >= 1 && height >= 1);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The view as large as the whole page at this scale, so that the part lies
    // in its visible area wherever it is on the page.
    drawThroughHiddenView(page, std::max(size.cx / divisor, 1), std::max(size.cy / divisor, 1),
        [&](CBoxPageView& view) { DrawPageAsPrintedInto(view, image, KV::rational(1, divisor), left, top, false); });
    return image;
}

void DrawPageAsPrintedInto(
    CBoxPageView& view, QImage& image, const KV::rational& scale, int left, int top, bool drawAll)
{
    KV_ASSERT(view.GetLayout() != nullptr);
    // The image's resolution follows the scale: at the page's own resolution
    // the texts of a reduced picture (a PDF thumbnail, a preview) would come
    // out at the printed size, huge glyphs cut to their boxes.
    const int resolution = std::max(1, (scale * view.GetLayout()->GetResolution()).Round());
    HDC dc = WinQt::CreateDCOverDevice(&image, resolution, resolution, DT_RASPRINTER);
    if (dc == nullptr) {
        KV_INTERNAL_ERROR();
    }
    ::SetViewportOrgEx(dc, -left, -top, nullptr);
    try {
        view.DrawPage(dc, true, drawAll, scale);
    } catch (...) {
        ::DeleteDC(dc);
        throw;
    }
    ::DeleteDC(dc);
}

void RunInHiddenPageView(CFormLayout* page, int width, int height, const std::function<void(CBoxPageView&)>& work)
{
    KV_ASSERT(page != nullptr && width >= 1 && height >= 1);
    drawThroughHiddenView(page, width, height, work);
}

void RunInHiddenPageViews(int count, const std::function<CFormLayout*(int)>& pageAt,
    const std::function<void(CFormLayout*, CBoxPageView&)>& work)
{
    if (count <= 0) {
        return;
    }
    const auto sizeOf = [](CFormLayout* page) {
        KV_ASSERT(page != nullptr);
        const KV::CSize size = page->GetSize();
        return KV::CSize(std::max(1, static_cast<int>(size.cx)), std::max(1, static_cast<int>(size.cy)));
    };
    CFormLayout* first = pageAt(0);
    const KV::CSize firstSize = sizeOf(first);
    withHiddenView(firstSize.cx, firstSize.cy, [&](WEX::CWindow& parent, CBoxPageView& view) {
        KV::CSize shown = firstSize;
        for (int i = 0; i < count; ++i) {
            CFormLayout* page = i == 0 ? first : pageAt(i);
            const KV::CSize size = sizeOf(page);
            if (size != shown) {
                // The view as large as the page, as a view of its own would be.
                const RECT rect{0, 0, size.cx, size.cy};
                parent.MoveWindow(rect, false);
                view.MoveWindow(rect, false);
                shown = size;
            }
            showPageWhile(view, page, [&] { work(page, view); });
        }
    });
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
        const KV::CSize size = page->GetSize();
        drawThroughHiddenView(page, size.cx, size.cy,
            [&](CBoxPageView& view) { view.DrawPage(dc, true, true, KV::rational(1)); });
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
