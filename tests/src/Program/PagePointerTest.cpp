// The pointer on the page as a user's mouse moves it: a press, several
// moves and a release on the page view's widget of the started program.
// A band drawn with the Select tool from empty paper selects every block it
// takes in, whatever its direction and with Shift, and is shown while the
// button is held.
#include "ProgramFixture.h"
#include "WidgetTest.h"

#include "Form/Block.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Frame/MainFrame.h"
#include "Frame/VelmoraView.h"
#include "Layout/BoxPresentation.h"
#include "win/WinQtWindows.h"

#include <QImage>
#include <QTest>
#include <QWidget>

#include <vector>

namespace pagepointer {

class PagePointer : public ProgramFixture {};

KV::CRect BoundsOf(const IBlock* block)
{
    CRegion region;
    block->GetRegion(region);
    return GetRegionBoundingRect(region);
}

// A point of the page in the view's widget.
QPoint OnWidget(CVelmoraView* view, KV::CPoint point)
{
    view->LayoutToViewPoint(point);
    return QPoint(point.x, point.y);
}

// The pixels of the two images that differ, inside the rectangle.
int ChangedPixels(const QImage& before, const QImage& after, const QRect& inside)
{
    int changed = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
        }
    }
    return changed;
}

TEST_F(PagePointer, ABandFromEmptyPaperSelectsEveryBlockItTakesInAndIsShownWhileDragging)
{
    RunOnActiveNewForm([](CVelmoraApp& app) {
        CVelmoraView* view = app.GetMainFrame().GetView();
        ASSERT_NE(view, nullptr);
        QWidget* page = WinQt::WidgetOf(view->GetSafeHwnd());
        CFormLayout* layout = app.GetFormDocument()->GetForm().GetPage(0);
        // Two static texts side by side in the middle of the page, with empty
        // paper around them.
        std::vector<IBlock*> texts;
        for (const KV::CPoint at : {KV::CPoint(600, 1400), KV::CPoint(1200, 1500)}) {
            const KV::CSize size(400, 120);
            KV::CPtr<IBlock> block = layout->CreateBlockAt(BT_StaticText, &at, &size);
            ASSERT_NE(block, nullptr);
            block->SetRegionRect(KV::CRect(at, size));
            texts.push_back(block.Ptr());
        }
        ProcessEvents();
        const KV::CRect first = BoundsOf(texts[0]);
        const KV::CRect second = BoundsOf(texts[1]);
        const KV::CPoint topLeft(first.left - 100, first.top - 100);
        const KV::CPoint bottomRight(second.right + 100, second.bottom + 100);
        const struct {
            const char* name;
            KV::CPoint from;
            KV::CPoint to;
            Qt::KeyboardModifiers keys;
        } bands[] = {
            {"down and right", topLeft, bottomRight, Qt::NoModifier},
            {"up and left", bottomRight, topLeft, Qt::NoModifier},
            {"down and left", KV::CPoint(bottomRight.x, topLeft.y), KV::CPoint(topLeft.x, bottomRight.y),
                Qt::NoModifier},
            {"with Shift", topLeft, bottomRight, Qt::ShiftModifier},
        };
        for (const auto& band : bands) {
            SCOPED_TRACE(band.name);
            view->ClearSelection();
            ProcessEvents();
            const QImage before = page->grab().toImage();
            const QPoint from = OnWidget(view, band.from);
            const QPoint to = OnWidget(view, band.to);
            QTest::mousePress(page, Qt::LeftButton, band.keys, from);
            ProcessEvents();
            // Several moves along the way, the button held.
            for (int step = 1; step <= 4; ++step) {
                const QPoint at = from + (to - from) * step / 4;
                QMouseEvent move(QEvent::MouseMove, at, page->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                    band.keys);
                QApplication::sendEvent(page, &move);
                ProcessEvents();
            }
            // Mid-drag the band's edges are drawn over the paper.
            const QImage during = page->grab().toImage();
            const QRect drawn = QRect(from, to).normalized();
            const QRect leftEdge(drawn.left() - 1, drawn.top() + 4, 3, drawn.height() - 8);
            const QRect topEdge(drawn.left() + 4, drawn.top() - 1, drawn.width() - 8, 3);
            EXPECT_GT(ChangedPixels(before, during, leftEdge), drawn.height() / 4) << "the band's left edge";
            EXPECT_GT(ChangedPixels(before, during, topEdge), drawn.width() / 4) << "the band's top edge";
            QTest::mouseRelease(page, Qt::LeftButton, band.keys, to);
            ProcessEvents();
            for (IBlock* text : texts) {
                EXPECT_TRUE(view->FindPresentation(text)->IsSelected()) << "a text the band took in";
            }
            EXPECT_EQ(view->GetSelectedCount(), 2) << "only the texts the band took in";
            // After the release the band is gone.
            const QImage after = page->grab().toImage();
            EXPECT_EQ(ChangedPixels(before, after, leftEdge), 0) << "the band is gone after the release";
        }
    });
}

} // namespace pagepointer
