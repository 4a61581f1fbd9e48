// The page view's painting: the area around the page, the paper, the grid,
// the margins, the preview frame with its shadow, the blocks and the tool's
// feedback.
#include "Layout/BoxPageView.h"
#include "Form/ShellLayout.h"
#include "Shared/EmbeddedFont.h"

#include "Form/GreyScalePalette.h"
#include "Form/Layout.h"
#include "Layout/BoxPresentation.h"
#include "Layout/BoxPresentations.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"
#include "kv/BenchBreak.h"
#include "kv/FlagScope.h"
#include "win/GdiQt.h"
#include "win/WinQtWindows.h"
#include "win/WinUserDraw.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// Painting never nests: a paint asked for while one runs only validates.
bool painting = false;
bool drawingPage = false;

constexpr int ShadowSize = 22;

void fill(HDC dc, const KV::CRect& rect, COLORREF colour)
{
    if (rect.IsRectEmpty()) {
        return;
    }
    HBRUSH brush = ::CreateSolidBrush(colour);
    const RECT r{rect.left, rect.top, rect.right, rect.bottom};
    ::FillRect(dc, &r, brush);
    ::DeleteObject(brush);
}

void addFill(std::vector<WinQt::CColourFill>& fills, const KV::CRect& rect, COLORREF colour)
{
    if (!rect.IsRectEmpty()) {
        fills.push_back({RECT{rect.left, rect.top, rect.right, rect.bottom}, colour});
    }
}

// The four strips of the area outside the page, each only when not empty.
void addAround(std::vector<WinQt::CColourFill>& fills, const KV::CRect& visible, const KV::CRect& page, COLORREF colour)
{
    KV::CRect inside;
    if (!inside.IntersectRect(page, visible)) {
        addFill(fills, visible, colour);
        return;
    }
    addFill(fills, KV::CRect(visible.left, visible.top, visible.right, inside.top), colour);
    addFill(fills, KV::CRect(visible.left, inside.bottom, visible.right, visible.bottom), colour);
    addFill(fills, KV::CRect(visible.left, inside.top, inside.left, inside.bottom), colour);
    addFill(fills, KV::CRect(inside.right, inside.top, visible.right, inside.bottom), colour);
}

void fillAround(HDC dc, const KV::CRect& visible, const KV::CRect& page, COLORREF colour)
{
    std::vector<WinQt::CColourFill> fills;
    addAround(fills, visible, page, colour);
    WinQt::FillRectsInOrder(dc, fills);
}

// A solid line one pixel wide, horizontal or vertical, as a one-pixel band:
// the same pixels as the pen would draw, without rasterising a pen.
void addLine(std::vector<WinQt::CColourFill>& fills, COLORREF colour, int x1, int y1, int x2, int y2)
{
    fills.push_back({RECT{x1, y1, x1 == x2 ? x1 + 1 : x2, y1 == y2 ? y1 + 1 : y2}, colour});
}

} // namespace

LRESULT CBoxPageView::OnPaintMessage(WPARAM, LPARAM)
{
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(GetSafeHwnd(), &paint);
    if (painting || dc == nullptr) {
        ::EndPaint(GetSafeHwnd(), &paint);
        return 0;
    }
    const KV::CFlagScope scope(painting);
    if (HasPage()) {
        const KV::CSize total = GetTotalSize();
        const SIZE ranges = GetScrollTotalSize();
        if (ranges.cx != total.cx || ranges.cy != total.cy) {
            UpdateScrollSizes();
        }
    }
    PrepareDC(dc);
    try {
        Draw(dc);
    } catch (...) {
        ::EndPaint(GetSafeHwnd(), &paint);
        throw;
    }
    ::EndPaint(GetSafeHwnd(), &paint);
    if (!pendingWarnings.empty()) {
        // Shown after the paint: a message box inside it would paint again.
        if (QWidget* widget = WinQt::WidgetOf(GetSafeHwnd())) {
            QTimer::singleShot(0, widget, [this] { ShowPendingWarnings(); });
        }
    }
    return 0;
}

void CBoxPageView::ShowPendingWarnings()
{
    std::vector<KV::CUnicodeString> texts;
    texts.swap(pendingWarnings);
    for (const KV::CUnicodeString& text : texts) {
        ::ShowWarning(text);
    }
}

void CBoxPageView::Draw(HDC dc)
{
    DrawPage(dc, false, false, zoom);
}

void CBoxPageView::DrawPage(HDC dc, bool printing, bool drawAll, const KV::rational& value)
{
    if (drawingPage) {
        return;
    }
    const KV::CFlagScope scope(drawingPage);
    SetZoom(value);
    // A text stored in a face that no longer exists is drawn in the page's
    // default font.
    const auto* shell = dynamic_cast<const CShellLayout*>(GetLayout());
    const CVanishedFaceStandIn standIn(shell != nullptr ? shell->GetDefaultFontName() : KV::CUnicodeString());
    const bool centred = preview && !printing;
    POINT origin{};
    try {
        if (centred) {
            ::GetViewportOrgEx(dc, &origin);
            const KV::CSize offset = GetPreviewCentringOffset(value);
            ::SetViewportOrgEx(dc, origin.x + offset.cx, origin.y + offset.cy, nullptr);
        }
        // Only what the paint asked for is drawn: after a scroll, the strip.
        paintArea = visibleDeviceRect();
        RECT clip{};
        if (::GetClipBox(dc, &clip) > NULLREGION) {
            KV::CRect both;
            both.IntersectRect(paintArea, KV::CRect(clip.left, clip.top, clip.right, clip.bottom));
            paintArea = both;
        }
        drawBackground(dc, printing);
        if (HasPage()) {
            if (!preview && !printing) {
                drawPaper(dc, IsGridVisible());
                drawMargins(dc);
            } else if (centred) {
                drawPreviewFrame(dc);
                drawPaper(dc, false);
            } else {
                drawPaper(dc, false);
            }
        }
        DrawBeforeBlocks(dc, printing, drawAll || preview);
        const int oldMode = ::SetROP2(dc, drawingMode);
        if (!KV::IsBenchBreak(KV::EBenchBreak::BlocksUnderGrid) || !IsGridVisible()) {
            drawBlocks(dc, printing);
        }
        ::SetROP2(dc, oldMode);
        DrawAfterBlocks(dc, printing);
        if (centred) {
            ::SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
        }
        if (CBoxEditorTool* tool = GetCurrentTool()) {
            tool->DrawFeedback(dc);
        }
    } catch (const KV::CUserException&) {
        // The user has seen this one already.
    } catch (const KV::CException& error) {
        pendingWarnings.push_back(error.MessageText());
    }
    SetZoom(zoom);
}

void CBoxPageView::drawBackground(HDC dc, bool printing)
{
    KV::CRect page = GetPageRect();
    LayoutToDeviceRect(page);
    KV::CRect visible = preview ? visibleDeviceRect() : paintArea;
    if (preview) {
        const KV::CSize extra = GetPreviewOffset();
        const KV::CSize centring = GetPreviewCentringOffset(GetZoom());
        visible.OffsetRect(-extra.cx - centring.cx, -extra.cy - centring.cy);
        fillAround(dc, visible, page, ::GetSysColor(COLOR_BTNSHADOW));
    } else if (printing) {
        // The paper drawn next fills the same rectangle with opaque colours
        // (drawPaper): on an image this white would only be written over, a
        // second pass over the page's pixels for every picture of a page.
        // A recording or a printer keeps every fill, and gets it.
        if (!HasPage() || !WinQt::DrawsOnImage(dc) || ::GetROP2(dc) != R2_COPYPEN) {
            fill(dc, page, RGB(255, 255, 255));
        }
    } else {
        fillAround(dc, visible, page, ::GetSysColor(COLOR_BTNFACE));
    }
}

void CBoxPageView::drawPaper(HDC dc, bool withGrid)
{
    ILayout* page = GetLayout();
    KV::CRect paper = GetPageRect();
    LayoutToDeviceRect(paper);
    const COLORREF colour = page->GetBackgroundColor(dc);
    std::vector<WinQt::CColourFill> fills;
    if (page->GetBackgroundInsideMargins() == 1) {
        KV::CRect margins = page->GetMargins();
        LayoutToDeviceRect(margins);
        // Each pixel once: a page-sized fill covered again by a second one
        // was a tenth of a whole repaint.
        addAround(fills, paper, margins, RGB(255, 255, 255));
        addFill(fills, margins, colour);
    } else {
        addFill(fills, paper, colour);
    }
    // Given with the paper, the grid's lines are written while the paper's
    // rows are still at hand: on their own, a column a grid step apart
    // went over the whole page's memory a second time.
    if (withGrid) {
        addGridFills(fills);
    }
    WinQt::FillRectsInOrder(dc, fills);
}

void CBoxPageView::drawMargins(HDC dc)
{
    const CPageViewSettings settings = GetPageViewSettings();
    if (!settings.areMarginsVisible) {
        return;
    }
    KV::CRect margins = GetLayout()->GetMargins();
    LayoutToDeviceRect(margins);
    HPEN pen = ::CreatePen(PS_DOT, 1, settings.marginsColor);
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, margins.left, margins.top, margins.right, margins.bottom);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);
}

void CBoxPageView::addGridFills(std::vector<WinQt::CColourFill>& fills)
{
    KV::CRect page = GetPageRect();
    LayoutToDeviceRect(page);
    KV::CRect area;
    if (!area.IntersectRect(page, paintArea)) {
        return;
    }
    const KV::CRect deviceArea = area;
    DeviceToLayoutRect(area);
    LayoutToMetricRect(area);
    const int sx = GetGridStepX();
    const int sy = GetGridStepY();
    if (sx <= 0 || sy <= 0) {
        return;
    }
    int p = sx;
    MetricToDeviceValue(p);
    const int n = p <= 1 ? 10 : (p <= 5 ? 5 : 1);
    // The first value of the page's background colour picks the lighter pair.
    CColorInfo* info = GetLayout()->GetBackgroundColorInfo();
    const bool first = info == nullptr || info->GetColor().Dropout != 0;
    const COLORREF minor = first ? RGB(217, 217, 217) : RGB(227, 227, 227);
    const COLORREF major = first ? RGB(165, 165, 165) : RGB(175, 175, 175);
    const long long stepX = static_cast<long long>(n) * sx;
    const long long stepY = static_cast<long long>(n) * sy;
    std::vector<int> majorColumns;
    for (long long x = (area.left / stepX) * stepX; x < area.right; x += stepX) {
        int X = static_cast<int>(x);
        MetricToDeviceValue(X);
        const bool isMajor = (x / sx) % 10 == 0;
        if (isMajor) {
            majorColumns.push_back(X - 1);
        }
        addLine(fills, isMajor ? major : minor, X - 1, deviceArea.top, X - 1, deviceArea.bottom);
    }
    for (long long y = (area.top / stepY) * stepY; y < area.bottom; y += stepY) {
        int Y = static_cast<int>(y);
        MetricToDeviceValue(Y);
        addLine(fills, (y / sy) % 10 == 0 ? major : minor, deviceArea.left, Y - 1, deviceArea.right, Y - 1);
    }
    // Major columns again, unbroken where minor rows crossed them.
    for (int X : majorColumns) {
        addLine(fills, major, X, deviceArea.top, X, deviceArea.bottom);
    }
}

void CBoxPageView::drawPreviewFrame(HDC dc)
{
    KV::CRect frame = GetPageRect();
    LayoutToDeviceRect(frame);
    frame.InflateRect(1, 1);
    // The soft shadow, rendered into an image over the preview's background
    // and copied in: it grows from the frame's edge and fades out over 22
    // pixels, a little stronger below and to the right.
    KV::CRect area = frame;
    area.InflateRect(2 * ShadowSize, 2 * ShadowSize);
    QImage image(area.Width(), area.Height(), QImage::Format_RGB32);
    const COLORREF back = ::GetSysColor(COLOR_BTNSHADOW);
    const int br = GetRValue(back), bg = GetGValue(back), bb = GetBValue(back);
    const int fx0 = frame.left - area.left + 3, fy0 = frame.top - area.top + 3;
    const int fx1 = frame.right - area.left + 3, fy1 = frame.bottom - area.top + 3;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int dy = y < fy0 ? fy0 - y : (y >= fy1 ? y - fy1 + 1 : 0);
        for (int x = 0; x < image.width(); ++x) {
            const int dx = x < fx0 ? fx0 - x : (x >= fx1 ? x - fx1 + 1 : 0);
            const int distance = std::max(dx, dy);
            const int strength = distance >= ShadowSize ? 0 : 110 * (ShadowSize - distance) / ShadowSize;
            row[x] = qRgb(br * (255 - strength) / 255, bg * (255 - strength) / 255, bb * (255 - strength) / 255);
        }
    }
    HBITMAP bitmap = WinQt::ImageToBitmap(image, false);
    HDC memory = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(dc, area.left, area.top, area.Width(), area.Height(), memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::DeleteObject(bitmap);

    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, frame.left, frame.top, frame.right, frame.bottom);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
}

void CBoxPageView::drawBlocks(HDC dc, bool printing)
{
    if (presentations == nullptr) {
        return;
    }
    // Printing and preview draw every block and no selection marks.
    const bool force = printing || preview;
    // Preview forces every block but still draws for the screen: handing it
    // on as printing would draw the text at the printer's scale, too large
    // at the whole page and too small once zoomed in.
    presentations->Draw(dc, force, force, printing);
}
