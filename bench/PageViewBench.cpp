// Painting the page view (offscreen): a whole repaint of pages of 50 and 500
// blocks of every kind at zoom 1 into an image, the whole page in view, beside
// a plain QPainter drawing of the same blocks (PageViewRepaintRatio prints the
// ratio beside its goal, 2.5), and a scroll by a twentieth
// of the view's height, which paints only the uncovered strip, beside a full
// repaint of the window (PageViewWindowRepaintRatio prints the window's
// repaint against the reference drawing of the blocks the window shows). The cost per block should stay flat from 50 to 500
// blocks; a scroll should cost at most a quarter of a full repaint. Zoom
// steps with and without a selection.
#include "BenchCheck.h"
#include "FormBenchSetting.h"
#include "LibraryBreak.h"
#include "PageViewBenchSetting.h"
#include "ShownBlocks.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Layout/BoxPageView.h"
#include "Layout/BoxPresentation.h"
#include "Layout/PageViewSettings.h"
#include "win/GdiQt.h"
#include "win/WinQtWindows.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

[[maybe_unused]] const bool libraryBreak = BenchCheck::InstallLibraryBreak();

// The CPU time of this thread: the ratio stays the same beside other work
// on the machine, which wall time does not.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}



using CBenchSetting = BenchSupport::CFormBenchRegistrations;

CBenchSetting& setting()
{
    static CBenchSetting instance;
    return instance;
}

// Where block i of a page of blocks stands, in the page's dots.
KV::CRect blockRect(int i)
{
    const int x = 20 + 110 * (i % 20);
    const int y = 20 + 140 * ((i / 20) % 24);
    return KV::CRect(x, y, x + 100, y + 60);
}

// A window that holds the whole page of blocks at zoom 1, so that a repaint
// draws every block (a 1000 x 800 window shows some 60 of 500).
constexpr int WholeWidth = 2400;
constexpr int WholeHeight = 3500;

// An image of the window's size whose pixels have all been written once: the
// first drawing into fresh memory pays for mapping it (some 200 ms for this
// size), which would fall on whichever side drew first.
QImage touchedImage()
{
    QImage image(WholeWidth, WholeHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// A form whose first page holds count blocks of every kind, spread over the
// page, shown in a window of the size.
struct CPagedView {
    explicit CPagedView(int count, int width = 1000, int height = 800)
    {
        form.SetOwner(&setting().owner);
        form.New();
        CFormLayout* page = form.GetPage(0);
        static const int kinds[] = {BT_StaticText, BT_Checkmark, BT_EntryField, BT_DateField, BT_DecimalField,
            BT_Separator, BT_Barcode, BT_Frame, BT_Picture, BT_Identifier};
        for (int i = 0; i < count; ++i) {
            blocks.push_back(page->CreateBlockInRect(kinds[i % 10], blockRect(i)));
        }
        form.ResetUndoStack();
        shown.Show(page, width, height);
        QApplication::processEvents();
    }
    CFormFile form;
    std::vector<KV::CPtr<IBlock>> blocks;
    BenchSupport::CShownPage shown;
};


// What the view shows of a page of count blocks, in device pixels: the page,
// its margins and the blocks.
struct CShownShapes {
    QRect page;
    QRect margins;
    std::vector<QRect> blocks;
};

CShownShapes shownShapes(const CPagedView& paged, int count)
{
    CShownShapes shapes;
    auto device = [&](KV::CRect r) {
        paged.shown.view.LayoutToDeviceRect(r);
        return QRect(r.left, r.top, r.Width(), r.Height());
    };
    shapes.page = device(paged.shown.view.GetPageRect());
    shapes.margins = device(paged.shown.view.GetLayout()->GetMargins());
    for (int i = 0; i < count; ++i) {
        shapes.blocks.push_back(device(blockRect(i)));
    }
    return shapes;
}

// The reference of a full repaint: a plain QPainter drawing, into the same
// image, of what the view draws at the same places: the area around the page
// (none when the page fills the window), the paper, the margins' dotted
// rectangle, and per block a frame, a filled field, a line and a short text.
void drawReference(QImage& image, const CShownShapes& shapes, const QFont& font)
{
    const QString text = QStringLiteral("Text 12");
    QPainter painter(&image);
    for (const QRect& around : QRegion(image.rect()).subtracted(shapes.page)) {
        painter.fillRect(around, QColor(0xF0, 0xF0, 0xF0));
    }
    painter.fillRect(shapes.page.intersected(image.rect()), Qt::white);
    painter.setPen(QPen(QColor(0, 0, 0xFF), 0, Qt::DotLine));
    painter.drawRect(shapes.margins.adjusted(0, 0, -1, -1));
    painter.setFont(font);
    for (const QRect& r : shapes.blocks) {
        painter.setPen(QPen(Qt::black, 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.fillRect(QRect(r.x() + 2, r.y() + r.height() / 2, r.width() - 4, r.height() / 2 - 2),
            QColor(0xE0, 0xE8, 0xFF));
        painter.drawLine(r.x() + 2, r.bottom() - 2, r.right() - 2, r.bottom() - 2);
        painter.drawText(QPoint(r.x() + 3, r.y() + 14), text);
    }
}

void PlainPainterReference(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    CPagedView paged(count, WholeWidth, WholeHeight);
    const CShownShapes shapes = shownShapes(paged, count);
    QImage image = touchedImage();
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    for (auto _ : state) {
        drawReference(image, shapes, font);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["per_block"] = benchmark::Counter(static_cast<double>(count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(PlainPainterReference)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

// The ratio itself: a whole repaint of 500 blocks against the reference
// drawing the same 500 blocks, timed in turn in one process (goal: within
// 2.5). Before timing, and after it on the last timed drawing, the view's
// drawing must show every block's ink, grid and margins shown as they are
// timed (checkDrawing): a block left out or drawn in part fails the run.
// The view's drawing and the reference's, timed in turn within every
// iteration so that a change of the machine's load weighs on both alike; the
// counter "ratio" is the view's time over the reference's.
template <typename DrawView>
void ratioInTurns(benchmark::State& state, QImage& image, const CShownShapes& shapes, const QFont& font,
    const DrawView& drawView)
{
    double view = 0;
    double reference = 0;
    for (auto _ : state) {
        const auto start = threadSeconds();
        drawView();
        const auto middle = threadSeconds();
        drawReference(image, shapes, font);
        const auto end = threadSeconds();
        view += middle - start;
        reference += end - middle;
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["ratio"] = reference > 0 ? view / reference : 0;
}

// The last ratio of PageViewRepaintRatio, for Summary.
double& repaintRatio()
{
    static double ratio = 0;
    return ratio;
}

// The view's whole page drawn into the image, as the window's paint draws it.
void drawWhole(CPagedView& paged, QImage& image);

// What the checks need of a broken drawing: VELMORA_BENCH_BREAK=blocks
// leaves every block's rectangle as bare paper after the drawing, =part the
// lower half of each, =half the lower half of the window, as a drawing that
// skips the blocks, draws them in part or stops half way would;
// bench/check-breaks runs them and expects the checks to fail.
QByteArray breakMode()
{
    return qgetenv("VELMORA_BENCH_BREAK");
}

void drawWhole(CPagedView& paged, QImage& image);

// The drawing whose time is measured, broken on request.
void drawMeasured(CPagedView& paged, QImage& image)
{
    drawWhole(paged, image);
    const QByteArray mode = breakMode();
    if (mode == "blocks") {
        QPainter painter(&image);
        for (const QRect& r : shownShapes(paged, static_cast<int>(paged.blocks.size())).blocks) {
            painter.fillRect(r, Qt::white);
        }
    } else if (mode == "part") {
        QPainter painter(&image);
        for (const QRect& r : shownShapes(paged, static_cast<int>(paged.blocks.size())).blocks) {
            painter.fillRect(r.adjusted(0, r.height() / 2, 0, 0), Qt::white);
        }
    } else if (mode == "half") {
        QPainter(&image).fillRect(0, image.height() / 2, image.width(), image.height() - image.height() / 2, Qt::white);
    }
}

// What is wrong with the view's drawing of the page (image, drawn as it is
// timed: with the grid and the margins the settings show), or empty when it
// is right: where the blocks' presentations, drawn on their own, put ink on
// paper that the page without blocks leaves white, the drawing shows the same
// ink. A skipped block leaves the paper or the grid there, and a drawing cut
// short differs from the presentations' own.
std::string checkDrawing(CPagedView& paged, const QImage& image)
{
    std::vector<IBlock*> blocks;
    for (const KV::CPtr<IBlock>& block : paged.blocks) {
        blocks.push_back(block.Ptr());
    }
    CPagedView empty(0, WholeWidth, WholeHeight);
    QImage bare = touchedImage();
    drawWhole(empty, bare);
    return BenchSupport::CheckBlocksShown(image, BenchSupport::BlocksAlone(paged.shown.view, blocks, image.size()), &bare);
}

// The same for a drawing made here, before the timing.
std::string checkDrawing(CPagedView& paged)
{
    QImage image = touchedImage();
    drawMeasured(paged, image);
    return checkDrawing(paged, image);
}

// The view's whole page drawn into the image, as the window's paint draws it.
void drawWhole(CPagedView& paged, QImage& image)
{
    HDC dc = WinQt::CreateDCOverDevice(&image, 96, 96, DT_RASDISPLAY);
    paged.shown.view.DrawPage(dc, false, false, KV::rational(1));
    ::DeleteDC(dc);
}

// A whole repaint of a page of count blocks, every block in view, into an
// image of the window's size.
void PageViewRepaint(benchmark::State& state)
{
    CPagedView paged(static_cast<int>(state.range(0)), WholeWidth, WholeHeight);
    if (const std::string fault = checkDrawing(paged); !fault.empty()) {
        BenchCheck::Fail(state, fault);
        return;
    }
    QImage image = touchedImage();
    for (auto _ : state) {
        drawMeasured(paged, image);
        benchmark::DoNotOptimize(image.constBits());
    }
    // What the last timed drawing left.
    if (const std::string fault = checkDrawing(paged, image); !fault.empty()) {
        BenchCheck::Fail(state, fault);
        return;
    }
    state.counters["per_block"] = benchmark::Counter(static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(PageViewRepaint)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

void PageViewRepaintRatio(benchmark::State& state)
{
    constexpr int Count = 500;
    CPagedView paged(Count, WholeWidth, WholeHeight);
    const CShownShapes shapes = shownShapes(paged, Count);
    QImage image = touchedImage();
    // The view draws into a picture of its own, the reference into image, so
    // that the last timed drawing is there to check.
    QImage drawn = touchedImage();
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    const auto drawView = [&] { drawMeasured(paged, drawn); };
    if (const std::string fault = checkDrawing(paged); !fault.empty()) {
        BenchCheck::Fail(state, fault);
        return;
    }
    ratioInTurns(state, image, shapes, font, drawView);
    if (const std::string fault = checkDrawing(paged, drawn); !fault.empty()) {
        BenchCheck::Fail(state, fault);
        return;
    }
    repaintRatio() = state.counters["ratio"].value;
}
BENCHMARK(PageViewRepaintRatio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The window painted whole, as after a zoom change.
void PageViewWindowRepaint(benchmark::State& state)
{
    CPagedView paged(500);
    for (auto _ : state) {
        paged.shown.view.Invalidate(true);
        QApplication::sendPostedEvents(WinQt::WidgetOf(paged.shown.parent), QEvent::UpdateRequest);
    }
}
BENCHMARK(PageViewWindowRepaint)->Unit(benchmark::kMicrosecond);

// The window's repaint against the reference drawing, into an image of the
// window's size, of the blocks the window shows, timed in turn in one process.
void PageViewWindowRepaintRatio(benchmark::State& state)
{
    constexpr int Count = 500;
    CPagedView paged(Count);
    QWidget* window = WinQt::WidgetOf(paged.shown.parent);
    QImage image(window->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    CShownShapes shapes = shownShapes(paged, Count);
    std::erase_if(shapes.blocks, [&](const QRect& r) { return !r.intersects(image.rect()); });
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    ratioInTurns(state, image, shapes, font, [&] {
        paged.shown.view.Invalidate(true);
        QApplication::sendPostedEvents(window, QEvent::UpdateRequest);
    });
}
BENCHMARK(PageViewWindowRepaintRatio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A scroll by a twentieth of the height, down and back up: the strip only.
void PageViewScroll(benchmark::State& state)
{
    CPagedView paged(500);
    int direction = 1;
    for (auto _ : state) {
        paged.shown.view.Scroll(0, direction * 40, true);
        direction = -direction;
    }
}
BENCHMARK(PageViewScroll)->Unit(benchmark::kMicrosecond);

// A zoom step in and back out, each painted whole, on a page of count blocks
// with none or all of them selected. With 500 blocks a step with the whole
// page selected should cost within 1.3 times a step with nothing selected:
// the selection's handles and outlines are a constant extra per block.
void PageViewZoomStep(benchmark::State& state)
{
    CPagedView paged(static_cast<int>(state.range(0)));
    paged.shown.view.SetZoomMode({CBoxPageView::ZM_Percent, 100});
    if (state.range(1) != 0) {
        paged.shown.view.OnEditSelectAll();
    }
    QApplication::sendPostedEvents(WinQt::WidgetOf(paged.shown.parent), QEvent::UpdateRequest);
    for (auto _ : state) {
        for (const int direction : {0, 1}) {
            paged.shown.view.ZoomStep(direction);
            QApplication::sendPostedEvents(WinQt::WidgetOf(paged.shown.parent), QEvent::UpdateRequest);
        }
    }
    state.counters["selected"] = static_cast<double>(paged.shown.view.GetSelectedCount());
}
BENCHMARK(PageViewZoomStep)->Args({0, 0})->Args({500, 0})->Args({500, 1})->Unit(benchmark::kMillisecond);

// The goal's figure from PageViewRepaintRatio's run (run them together: a
// filter that leaves it out prints 0).
void Summary(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(repaintRatio());
    }
    std::printf("whole repaint of 500 blocks / plain QPainter drawing of the same shapes: %.2f (goal <= 2.5)\n",
        repaintRatio());
}
BENCHMARK(Summary)->Iterations(1);

} // namespace
