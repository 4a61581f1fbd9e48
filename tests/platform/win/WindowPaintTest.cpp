// Drawing through a context on a window's painter: the widget draws into its
// window's backing image at its offset there, clipped to the region being
// updated. Fills and lines written straight into that image must set the
// pixels the painter's own fills set.
#include "WidgetTest.h"
#include "win/GdiQt.h"
#include "win/Windows.h"

#include <QBackingStore>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPicture>
#include <QRegion>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Fills and pen lines, some reaching beyond the widget's edges, where the
// window's other pixels lie.
void drawShapes(HDC dc)
{
    auto fill = [dc](RECT rect, COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &rect, brush);
        DeleteObject(brush);
    };
    fill(RECT{-30, -20, 200, 160}, RGB(250, 250, 245));
    fill(RECT{10, 12, 140, 100}, RGB(200, 0, 0));
    fill(RECT{-8, 40, 170, 44}, RGB(0, 120, 0));
    std::vector<WinQt::CColourFill> grid;
    for (int x = -5; x < 170; x += 7) {
        grid.push_back({RECT{x, -10, x + 1, 150}, RGB(165, 165, 165)});
    }
    for (int y = -3; y < 150; y += 11) {
        grid.push_back({RECT{-10, y, 170, y + 1}, RGB(217, 217, 217)});
    }
    WinQt::FillRectsInOrder(dc, grid);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 255, 0));
    const int styles[] = {PS_DOT, PS_DASH, PS_SOLID};
    int y = 5;
    for (const int style : styles) {
        HPEN pen = CreatePen(style, 1, RGB(0, 0, 40 * y));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, -12, y, nullptr);
        LineTo(dc, 160, y + 9);
        LineTo(dc, 135, 130);
        Rectangle(dc, 20 + y, 60, 120, 70 + y);
        SelectObject(dc, old);
        DeleteObject(pen);
        y += 17;
    }
    HPEN wide = CreatePen(PS_SOLID, 4, RGB(0, 90, 90));
    HGDIOBJ old = SelectObject(dc, wide);
    MoveToEx(dc, -6, 110, nullptr);
    LineTo(dc, 170, 90);
    SelectObject(dc, old);
    DeleteObject(wide);
}

// A child widget that paints white, or the shapes through a context on its
// painter, or the same shapes recorded into a picture and played by the
// painter (the painter's own fills, where nothing is written straight).
class CShapesWidget : public QWidget {
public:
    enum class TMode { Blank, Context, Picture };
    using QWidget::QWidget;

    TMode mode = TMode::Blank;
    std::optional<QRect> painterClip;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (mode == TMode::Blank) {
            painter.fillRect(rect(), Qt::white);
            return;
        }
        if (painterClip) {
            painter.setClipRect(*painterClip);
        }
        if (mode == TMode::Context) {
            HDC dc = WinQt::CreateDCOverPainter(&painter, 96, 96, DT_RASDISPLAY);
            drawShapes(dc);
            DeleteDC(dc);
            return;
        }
        QPicture picture;
        HDC dc = WinQt::CreateDCOverDevice(&picture, 96, 96, DT_RASDISPLAY);
        drawShapes(dc);
        DeleteDC(dc);
        painter.drawPicture(0, 0, picture);
    }
};

} // namespace

TEST(WindowPaint, AChildWidgetsUpdateHasThePixelsOfThePaintersOwnFills)
{
    // The child sits at an offset in its window; the update is the whole
    // child, one rectangle or two, with and without a clip of the painter;
    // and the window rendered into an image through a moved painter, which
    // the child's painter then shares.
    struct Case {
        const char* name;
        std::vector<QRect> update;
        std::optional<QRect> painterClip;
        bool rendered = false;
    } cases[] = {{"whole widget", {QRect(0, 0, 150, 120)}, {}}, {"one rectangle", {QRect(12, 9, 90, 60)}, {}},
        {"two rectangles", {QRect(4, 5, 60, 40), QRect(70, 50, 75, 65)}, {}},
        {"painter clip", {QRect(0, 0, 150, 120)}, QRect(20, 15, 100, 80)},
        {"two rectangles, painter clip", {QRect(4, 5, 60, 40), QRect(70, 50, 75, 65)}, QRect(30, 20, 100, 80)},
        {"rendered, two rectangles", {QRect(4, 5, 60, 40), QRect(70, 50, 75, 65)}, {}, true}};
    QWidget window;
    window.resize(260, 200);
    window.setAutoFillBackground(true);
    auto* child = new CShapesWidget(&window);
    child->setGeometry(37, 23, 150, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ProcessEvents();
    QBackingStore* store = window.backingStore();
    ASSERT_NE(store, nullptr);
    auto painted = [&](const Case& c, CShapesWidget::TMode mode) {
        child->mode = CShapesWidget::TMode::Blank;
        child->painterClip.reset();
        child->repaint();
        child->mode = mode;
        child->painterClip = c.painterClip;
        QRegion update;
        for (const QRect& rect : c.update) {
            update += rect;
        }
        if (c.rendered) {
            QImage image(300, 240, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.translate(9, 4);
            window.render(&painter, QPoint(5, 7), update.translated(child->pos()));
            painter.end();
            return image;
        }
        child->repaint(update);
        const QPaintDevice* device = store->paintDevice();
        return device != nullptr && device->devType() == QInternal::Image ? static_cast<const QImage*>(device)->copy()
                                                                           : QImage();
    };
    for (const Case& c : cases) {
        const QImage direct = painted(c, CShapesWidget::TMode::Context);
        const QImage played = painted(c, CShapesWidget::TMode::Picture);
        ASSERT_FALSE(direct.isNull()) << c.name;
        ASSERT_EQ(direct.size(), played.size()) << c.name;
        int red = 0;
        int differing = 0;
        for (int y = 0; y < direct.height(); ++y) {
            for (int x = 0; x < direct.width(); ++x) {
                red += qRed(direct.pixel(x, y)) == 200 && qGreen(direct.pixel(x, y)) == 0 ? 1 : 0;
                differing += direct.pixel(x, y) != played.pixel(x, y) ? 1 : 0;
            }
        }
        EXPECT_GT(red, 500) << c.name;
        EXPECT_EQ(differing, 0) << c.name;
    }
}
