#pragma once
// Whether a picture of what the page view drew shows its blocks: the blocks
// drawn again by their own presentations, one after the other onto white paper
// as the view draws them (every block, then the selection marks), give the ink
// each block puts on the page; the view's picture must show that ink at the
// same pixels. It is judged in the configuration that was drawn: where the
// grid or the margins' lines run, a block's ink may fall over them, so those
// pixels are left out when a picture of the page without its blocks is given,
// and otherwise a small share of the ink may differ.
#include "Form/Block.h"
#include "Layout/BoxPageView.h"
#include "Layout/BoxPresentation.h"
#include "Layout/PageViewBase.h"
#include "win/GdiQt.h"
#include "win/WinQtWindows.h"

#include <QImage>

#include <string>
#include <vector>

namespace BenchSupport {

inline QImage BlocksAlone(CBoxPageView& view, const std::vector<IBlock*>& blocks, QSize size)
{
    QImage alone(size, QImage::Format_RGB32);
    alone.fill(Qt::white);
    HDC dc = WinQt::CreateDCOverDevice(&alone, 96, 96, DT_RASDISPLAY);
    {
        const CPageViewBase::CDrawingScope drawing(&view);
        HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
        std::vector<CBoxPresentation*> presentations;
        for (IBlock* block : blocks) {
            if (CBoxPresentation* presentation = view.FindPresentation(block)) {
                presentations.push_back(presentation);
            }
        }
        for (CBoxPresentation* presentation : presentations) {
            presentation->DrawPresentation(dc, false, false, false);
        }
        for (CBoxPresentation* presentation : presentations) {
            if (presentation->IsVisible(dc, false)) {
                presentation->DrawSelection(dc);
            }
        }
        ::SelectObject(dc, oldBrush);
    }
    ::DeleteDC(dc);
    return alone;
}

// Empty when the drawn picture shows the blocks' ink (alone, from
// BlocksAlone): every pixel of it where bare (the page drawn without its
// blocks, or null) is white, or, without bare, all but the share allowed to
// differ. Else what is wrong.
inline std::string CheckBlocksShown(const QImage& drawn, const QImage& alone, const QImage* bare, double allowedShare = 0)
{
    if (drawn.size() != alone.size() || (bare != nullptr && bare->size() != drawn.size())) {
        return "the view's picture has another size than the page's";
    }
    const QImage view = drawn.convertToFormat(QImage::Format_RGB32);
    long long ink = 0;
    long long missed = 0;
    int firstX = -1;
    int firstY = -1;
    for (int y = 0; y < view.height(); ++y) {
        const auto* shown = reinterpret_cast<const QRgb*>(view.constScanLine(y));
        const auto* own = reinterpret_cast<const QRgb*>(alone.constScanLine(y));
        const auto* paper = bare != nullptr ? reinterpret_cast<const QRgb*>(bare->constScanLine(y)) : nullptr;
        for (int x = 0; x < view.width(); ++x) {
            if ((own[x] & 0xFFFFFF) == 0xFFFFFF || (paper != nullptr && (paper[x] & 0xFFFFFF) != 0xFFFFFF)) {
                continue;
            }
            ++ink;
            if ((shown[x] & 0xFFFFFF) != (own[x] & 0xFFFFFF)) {
                if (missed++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        }
    }
    if (ink == 0) {
        return "the blocks draw nothing where the view shows them";
    }
    if (static_cast<double>(missed) > allowedShare * static_cast<double>(ink)) {
        return "the view's picture lacks " + std::to_string(missed) + " of the " + std::to_string(ink) +
            " pixels its blocks draw (the first at " + std::to_string(firstX) + ", " + std::to_string(firstY) + ")";
    }
    return {};
}

} // namespace BenchSupport
