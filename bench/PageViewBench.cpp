// Painting the page view (offscreen): a whole repaint of pages of 50 and 500
// blocks of every kind at zoom 1 into an image, and a scroll by a twentieth
// of the view's height, which paints only the uncovered strip, beside a full
// repaint of the window. The cost per block should stay flat from 50 to 500
// blocks; a scroll should cost at most a quarter of a full repaint. Zoom
// steps with and without a selection.
#include "FormBenchSetting.h"
#include "PageViewBenchSetting.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Layout/BoxPageView.h"
#include "win/GdiQt.h"
#include "win/WinQtWindows.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {


using CBenchSetting = BenchSupport::CFormBenchRegistrations;

CBenchSetting& setting()
{
    static CBenchSetting instance;
    return instance;
}

// A form whose first page holds count blocks of every kind, spread over the page.
struct CPagedView {
    explicit CPagedView(int count)
    {
        form.SetOwner(&setting().owner);
        form.New();
        CFormLayout* page = form.GetPage(0);
        static const int kinds[] = {BT_StaticText, BT_Checkmark, BT_EntryField, BT_DateField, BT_DecimalField,
            BT_Separator, BT_Barcode, BT_Frame, BT_Picture, BT_Identifier};
        for (int i = 0; i < count; ++i) {
            const int x = 20 + 110 * (i % 20);
            const int y = 20 + 140 * ((i / 20) % 24);
            page->CreateBlockInRect(kinds[i % 10], KV::CRect(x, y, x + 100, y + 60));
        }
        form.ResetUndoStack();
        shown.Show(page);
        QApplication::processEvents();
    }
    CFormFile form;
    BenchSupport::CShownPage shown;
};

void PageViewRepaint(benchmark::State& state)
{
    CPagedView paged(static_cast<int>(state.range(0)));
    QImage image(1000, 800, QImage::Format_RGB32);
    for (auto _ : state) {
        HDC dc = WinQt::CreateDCOverDevice(&image, 96, 96, DT_RASDISPLAY);
        paged.shown.view.DrawPage(dc, false, false, KV::rational(1));
        ::DeleteDC(dc);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["per_block"] = benchmark::Counter(static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(PageViewRepaint)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

// The reference of a full repaint: a plain QPainter drawing, into the same
// image, of what the page of count blocks shows: the page's white, and per
// block a frame, a filled field, a line and a short text. A full repaint
// should cost at most 5 times this.
void PlainPainterReference(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    QImage image(1000, 800, QImage::Format_RGB32);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    const QString text = QStringLiteral("Text 12");
    for (auto _ : state) {
        QPainter painter(&image);
        painter.fillRect(QRect(0, 0, 1000, 800), QColor(0x80, 0x80, 0x80));
        painter.fillRect(QRect(10, 10, 980, 780), Qt::white);
        painter.setFont(font);
        for (int i = 0; i < count; ++i) {
            const int x = 20 + 45 * (i % 20);
            const int y = 20 + 30 * ((i / 20) % 24);
            painter.setPen(QPen(Qt::black, 0));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRect(x, y, 40, 24));
            painter.fillRect(QRect(x + 2, y + 14, 36, 8), QColor(0xE0, 0xE8, 0xFF));
            painter.drawLine(x + 2, y + 22, x + 38, y + 22);
            painter.drawText(QPoint(x + 3, y + 12), text);
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["per_block"] = benchmark::Counter(static_cast<double>(count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(PlainPainterReference)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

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

} // namespace
