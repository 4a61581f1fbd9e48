// Device contexts over Qt's painters and devices, and window overlays.
#include "GdiCanvas.h"

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

COLORREF pixelOf(const QImage& image, int x, int y)
{
    const QRgb c = image.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

TEST(GdiSurfaces, ContextOverAPainterUsesItsCoordinatesAndKeepsItsClip)
{
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(5, 4);
    painter.setClipRect(0, 0, 3, 10);
    HDC dc = WinQt::CreateDCOverPainter(&painter, 96, 96);
    ASSERT_NE(dc, nullptr);
    RECT r{0, 0, 6, 2};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &r, red);
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 0, 0));
    DeleteDC(dc);
    EXPECT_TRUE(painter.isActive()) << "the painter stays its owner's";
    painter.end();
    EXPECT_EQ(pixelOf(image, 5, 4), RGB(255, 0, 0));
    EXPECT_EQ(pixelOf(image, 7, 5), RGB(255, 0, 0));
    EXPECT_EQ(pixelOf(image, 8, 4), RGB(255, 255, 255)) << "the painter's clip holds";
    EXPECT_EQ(pixelOf(image, 5, 6), RGB(255, 255, 255));
    DeleteObject(red);
}

TEST(GdiSurfaces, ContextOverADeviceOwnsItsPainter)
{
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    HDC dc = WinQt::CreateDCOverDevice(&image, 300, 300, DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 300);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 10);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 4, 0);
    DeleteDC(dc);
    EXPECT_EQ(pixelOf(image, 3, 0), RGB(0, 0, 0));
    EXPECT_EQ(pixelOf(image, 4, 0), RGB(255, 255, 255));
}

TEST(GdiSurfaces, RecordingReplaysTheSamePixels)
{
    QPicture picture;
    HDC dc = WinQt::CreateDCOverDevice(&picture, 96, 96, DT_METAFILE);
    ASSERT_NE(dc, nullptr);
    Rectangle(dc, 1, 1, 5, 4);
    DeleteDC(dc);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    picture.play(&painter);
    painter.end();
    EXPECT_EQ(pixelOf(image, 1, 1), RGB(0, 0, 0));
    EXPECT_EQ(pixelOf(image, 4, 3), RGB(0, 0, 0));
    EXPECT_EQ(pixelOf(image, 2, 2), RGB(255, 255, 255));
    EXPECT_EQ(pixelOf(image, 5, 1), RGB(255, 255, 255));
    EXPECT_EQ(pixelOf(image, 1, 4), RGB(255, 255, 255));
}

// A page drawn on an image leaves out fills that later ones cover wholly;
// recordings and printers must keep getting them.
TEST(GdiSurfaces, OnlyContextsOnImagesCountAsDrawingOnAnImage)
{
    QImage image(10, 10, QImage::Format_RGB32);
    HDC onImage = WinQt::CreateDCOverDevice(&image, 300, 300, DT_RASPRINTER);
    EXPECT_TRUE(WinQt::DrawsOnImage(onImage));
    DeleteDC(onImage);

    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    EXPECT_TRUE(WinQt::DrawsOnImage(memory));
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);

    QPicture picture;
    HDC recording = WinQt::CreateDCOverDevice(&picture, 96, 96, DT_METAFILE);
    EXPECT_FALSE(WinQt::DrawsOnImage(recording));
    DeleteDC(recording);

    QTemporaryDir folder;
    const QString emf = folder.filePath(QStringLiteral("page.emf"));
    HDC metafile = CreateEnhMetaFileW(nullptr, reinterpret_cast<LPCWSTR>(emf.utf16()), nullptr, nullptr);
    ASSERT_NE(metafile, nullptr);
    EXPECT_FALSE(WinQt::DrawsOnImage(metafile));
    DeleteEnhMetaFile(CloseEnhMetaFile(metafile));

    QPdfWriter writer(folder.filePath(QStringLiteral("page.pdf")));
    HDC printer = WinQt::CreateDCOverDevice(&writer, 300, 300, DT_RASPRINTER);
    EXPECT_FALSE(WinQt::DrawsOnImage(printer));
    DeleteDC(printer);
}

TEST(GdiSurfaces, BottomUpSectionsTakeLinesAndImagesTheRightWayUp)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = 3;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    unsigned* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    PatBlt(dc, 0, 0, 4, 3, WHITENESS);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 2, 0);
    CGdiCanvas source(2, 2);
    SetPixel(source.dc, 0, 0, RGB(255, 0, 0));
    BitBlt(dc, 2, 1, 2, 2, source.dc, 0, 0, SRCCOPY);
    // Memory row 2 is the top row.
    EXPECT_EQ(bits[2 * 4 + 0] & 0xFFFFFF, 0u);
    EXPECT_EQ(bits[2 * 4 + 2] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(bits[1 * 4 + 2] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(bits[0 * 4 + 2] & 0xFFFFFF, 0xFFFFFFu);
    const QImage picture = WinQt::BitmapToImage(section);
    EXPECT_EQ(pixelOf(picture, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(pixelOf(picture, 2, 1), RGB(255, 0, 0));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(section);
}

// A printer (here Qt's PDF writer) gets lines, shapes and text as vectors,
// which a reader draws at its own resolution; read back at the page's
// resolution they cover the pixels the raster gives an image, kind by kind
// and at two zooms.
struct CDrawnKind {
    const char* name;
    std::function<void(HDC, int)> draw; // the context and the zoom
};

void withPen(HDC dc, int style, int width, COLORREF colour, const std::function<void()>& draw)
{
    HPEN pen = CreatePen(style, width, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    draw();
    SelectObject(dc, old);
    DeleteObject(pen);
}

void line(HDC dc, int x0, int y0, int x1, int y1)
{
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

void lines(HDC dc, int z)
{
    line(dc, 10 * z, 10 * z, 120 * z, 10 * z);
    line(dc, 10 * z, 20 * z, 10 * z, 90 * z);
    line(dc, 20 * z, 20 * z, 140 * z, 80 * z);
}

// Digits each on its own filled cell, drawn one by one as a barcode's
// text is, the cells on a grey band.
void digitsOnCells(HDC dc, int z)
{
    const LOGFONTW log = logFont(u"Arial", -14 * z);
    HFONT font = CreateFontIndirectW(&log);
    HGDIOBJ old = SelectObject(dc, font);
    const RECT band{5 * z, 15 * z, 150 * z, 45 * z};
    HBRUSH grey = CreateSolidBrush(RGB(160, 160, 160));
    FillRect(dc, &band, grey);
    DeleteObject(grey);
    SetBkColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < 10; ++i) {
        const RECT cell{(10 + 12 * i) * z, 20 * z, (21 + 12 * i) * z, 40 * z};
        const char16_t digit = static_cast<char16_t>(u'0' + i);
        ExtTextOutW(dc, cell.left + z, cell.top + 2 * z, ETO_OPAQUE, &cell, reinterpret_cast<LPCWSTR>(&digit), 1,
            nullptr);
        // A context made and let go to measure text between two drawings.
        HDC measure = CreateCompatibleDC(nullptr);
        DeleteDC(measure);
    }
    SelectObject(dc, old);
    DeleteObject(font);
}

const std::vector<CDrawnKind>& drawnKinds()
{
    static const std::vector<CDrawnKind> kinds{
        {"thin line", [](HDC dc, int z) { withPen(dc, PS_SOLID, 1, RGB(0, 0, 0), [&] { lines(dc, z); }); }},
        {"line of 2", [](HDC dc, int z) { withPen(dc, PS_SOLID, 2 * z, RGB(0, 0, 0), [&] { lines(dc, z); }); }},
        {"line of 3", [](HDC dc, int z) { withPen(dc, PS_SOLID, 3 * z, RGB(0, 0, 0), [&] { lines(dc, z); }); }},
        {"line of 4", [](HDC dc, int z) { withPen(dc, PS_SOLID, 4 * z, RGB(0, 0, 0), [&] { lines(dc, z); }); }},
        {"dashes", [](HDC dc, int z) { withPen(dc, PS_DASH, 1, RGB(0, 0, 0), [&] { lines(dc, z); }); }},
        {"dots on blue", [](HDC dc, int z) {
             SetBkMode(dc, OPAQUE);
             SetBkColor(dc, RGB(0, 0, 255));
             withPen(dc, PS_DOT, 1, RGB(0, 0, 0), [&] { lines(dc, z); });
         }},
        {"rectangle", [](HDC dc, int z) {
             SelectObject(dc, GetStockObject(GRAY_BRUSH));
             Rectangle(dc, 10 * z, 10 * z, 100 * z, 60 * z);
             withPen(dc, PS_DOT, 1, RGB(0, 0, 0), [&] { Rectangle(dc, 110 * z, 10 * z, 150 * z, 60 * z); });
         }},
        {"wide rectangles", [](HDC dc, int z) {
             SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
             withPen(dc, PS_SOLID, 3 * z, RGB(0, 0, 0), [&] { Rectangle(dc, 10 * z, 10 * z, 70 * z, 60 * z); });
             withPen(dc, PS_INSIDEFRAME, 4 * z, RGB(0, 0, 0), [&] { Rectangle(dc, 80 * z, 10 * z, 150 * z, 60 * z); });
         }},
        {"frame", [](HDC dc, int z) {
             const RECT r{10 * z, 10 * z, 120 * z, 70 * z};
             FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
         }},
        {"dotted cells", [](HDC dc, int z) {
             // A field's cells bordered by dots of a round pen, spread over
             // each side in whole pixels as a form's dotted frames are, a dot
             // of five pixels every ten (a printed page's dots are several
             // pixels wide): a larger cell has more of them.
             withPen(dc, PS_SOLID, 5, RGB(0, 0, 0), [&] {
                 auto dot = [&](int x, int y) { line(dc, x, y, x + 1, y + 1); };
                 auto side = [&](int from, int to, const std::function<void(int)>& place) {
                     const int count = std::abs(to - from) / 10;
                     for (int k = 0; k < count; ++k) {
                         place((from * count + k * (to - from)) / count);
                     }
                 };
                 for (int cell = 0; cell < 3; ++cell) {
                     const int left = (10 + 45 * cell) * z;
                     const int right = left + 37 * z;
                     const int top = 20 * z;
                     const int bottom = 75 * z;
                     side(left, right, [&](int x) { dot(x, top); });
                     side(top, bottom, [&](int y) { dot(right, y); });
                     side(right, left, [&](int x) { dot(x, bottom); });
                     side(bottom, top, [&](int y) { dot(left, y); });
                 }
             });
         }},
        {"ellipses", [](HDC dc, int z) {
             SelectObject(dc, GetStockObject(GRAY_BRUSH));
             Ellipse(dc, 10 * z, 10 * z, 70 * z, 60 * z);
             withPen(dc, PS_SOLID, 3 * z, RGB(0, 0, 0), [&] { Ellipse(dc, 80 * z, 10 * z, 150 * z, 80 * z); });
         }},
        {"polygon", [](HDC dc, int z) {
             SelectObject(dc, GetStockObject(GRAY_BRUSH));
             const POINT points[] = {{10 * z, 80 * z}, {70 * z, 10 * z}, {140 * z, 70 * z}, {60 * z, 50 * z}};
             Polygon(dc, points, 4);
         }},
        {"text", [](HDC dc, int z) {
             const LOGFONTW log = logFont(u"Arial", -16 * z);
             HFONT font = CreateFontIndirectW(&log);
             HGDIOBJ old = SelectObject(dc, font);
             SetBkMode(dc, TRANSPARENT);
             TextOutW(dc, 10 * z, 20 * z, u"Printed 123 ok", 14);
             SelectObject(dc, old);
             DeleteObject(font);
         }},
        {"digits on cells", digitsOnCells},
    };
    return kinds;
}

TEST(GdiPrinting, APrinterGetsTheShapesThatCoverTheRastersPixels)
{
    QTemporaryDir folder;
    double mismatchedAll = 0;
    long pixelsAll = 0;
    std::map<std::string, qsizetype> sizes;
    for (const int zoom : {1, 3}) {
        const int width = 160 * zoom;
        const int height = 100 * zoom;
        for (const CDrawnKind& kind : drawnKinds()) {
            SCOPED_TRACE(std::string(kind.name) + " at zoom " + std::to_string(zoom));
            QImage raster(width, height, QImage::Format_RGB32);
            raster.fill(Qt::white);
            HDC dc = WinQt::CreateDCOverDevice(&raster, 72, 72, DT_RASDISPLAY);
            kind.draw(dc, zoom);
            DeleteDC(dc);

            const QString pdf = folder.filePath(QStringLiteral("kind.pdf"));
            {
                QPdfWriter writer(pdf);
                writer.setResolution(72);
                writer.setPageSize(QPageSize(QSize(width, height), QString(), QPageSize::ExactMatch));
                writer.setPageMargins(QMarginsF());
                HDC printer = WinQt::CreateDCOverDevice(&writer, 72, 72, DT_RASPRINTER);
                ASSERT_NE(printer, nullptr);
                kind.draw(printer, zoom);
                DeleteDC(printer);
            }
            QFile file(pdf);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            file.close();
            // Shapes, not a rectangle for each run of pixels: three times the
            // size takes no more to say.
            if (zoom == 1) {
                sizes[kind.name] = bytes.size();
            } else {
                EXPECT_LE(bytes.size(), sizes[kind.name] + 64) << "bytes at zoom 1: " << sizes[kind.name];
            }

            const QString prefix = folder.filePath(QStringLiteral("kind"));
            QProcess render;
            render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                                         QStringLiteral("-singlefile"), pdf, prefix});
            ASSERT_TRUE(render.waitForFinished(60000));
            const QImage printed(prefix + QStringLiteral(".png"));
            ASSERT_EQ(printed.size(), raster.size());
            // Ink in pixels and how far the two pictures differ, in pixels of
            // full difference (a reader smooths the edges of what it draws).
            double ink = 0;
            double mismatched = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const int r = qGray(raster.pixel(x, y));
                    ink += (255 - r) / 255.0;
                    mismatched += std::abs(r - qGray(printed.pixel(x, y))) / 255.0;
                }
            }
            ASSERT_GT(ink, 0);
            // A shape half a pixel off, or a line of the wrong width, misses
            // about as much as it has; a slanting line of one pixel differs
            // by the reader's smoothing.
            EXPECT_LE(mismatched, ink / 3 + 4) << "of " << ink << " pixels of ink";
            mismatchedAll += mismatched;
            pixelsAll += static_cast<long>(width) * height;
        }
    }
    EXPECT_LT(mismatchedAll / static_cast<double>(pixelsAll), 0.005);
}

// The page content of a printed page of 200 by 100 points, its streams
// expanded.
QByteArray printedContent(const std::function<void(HDC)>& draw)
{
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("page.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSize(200, 100), QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF());
        HDC printer = WinQt::CreateDCOverDevice(&writer, 72, 72, DT_RASPRINTER);
        if (printer == nullptr) {
            return {};
        }
        draw(printer);
        DeleteDC(printer);
    }
    const QString plain = folder.filePath(QStringLiteral("plain.pdf"));
    QProcess expand;
    expand.start(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), pdf, plain});
    if (!expand.waitForFinished(60000)) {
        return {};
    }
    QFile file(plain);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lines and dots drawn one after another with one pen, and fills with one
// brush, say the pen or the colour once in a printed page: saying the whole
// state again before each of them made the dots and cells of a page's
// fields most of its size.
TEST(GdiPrinting, OnePenOrBrushSaysItsStateOnceForAllItsShapes)
{
    const QByteArray lines = printedContent([](HDC printer) {
        withPen(printer, PS_SOLID, 3, RGB(0, 0, 0), [&] {
            for (int i = 0; i < 10; ++i) {
                line(printer, 10 + 15 * i, 10, 11 + 15 * i, 11);
            }
        });
        withPen(printer, PS_SOLID, 1, RGB(0, 0, 0), [&] {
            for (int i = 0; i < 10; ++i) {
                line(printer, 10 + 15 * i, 40, 20 + 15 * i, 60);
            }
        });
    });
    // The first pen's ten short lines are dots in a row: one dashed line.
    EXPECT_EQ(lines.count(" m\n"), 11) << "each line drawn";
    EXPECT_EQ(lines.count("\nS\n"), 2) << "one stroke per pen";
    // From the first pen's state to the last line.
    const qsizetype firstPen = lines.indexOf(" w ");
    const qsizetype lastLine = lines.lastIndexOf("\nS\n");
    ASSERT_GE(firstPen, 0);
    ASSERT_GT(lastLine, firstPen);
    EXPECT_EQ(lines.mid(firstPen, lastLine - firstPen).count(" w "), 2) << "the width said once per pen";

    const QByteArray fills = printedContent([](HDC printer) {
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        for (int i = 0; i < 10; ++i) {
            const RECT r{10 + 15 * i, 10, 20 + 15 * i, 30};
            FillRect(printer, &r, blue);
        }
        DeleteObject(blue);
    });
    EXPECT_EQ(fills.count(" re\n"), 10) << "each rectangle filled";
    const qsizetype firstFill = fills.indexOf(" re\n");
    const qsizetype lastFill = fills.lastIndexOf("\nf\n");
    ASSERT_GE(firstFill, 0);
    ASSERT_GT(lastFill, firstFill);
    EXPECT_EQ(fills.mid(firstFill, lastFill - firstFill).count(" scn"), 0) << "the colour said before the first";
}

// A dotted border's dots (lines without length of a wide round pen) and the
// fills of one colour between other drawings go out as one path for each run
// of one state, in the order drawn, the dots of a row as one dashed line: a
// page's dotted cells and field fills made a stroke or a fill, with its
// state, for every dot and cell.
TEST(GdiPrinting, ShapesOfOneStateInARowBecomeOnePath)
{
    const QByteArray page = printedContent([](HDC printer) {
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        for (int i = 0; i < 8; ++i) {
            const RECT r{10 + 15 * i, 10, 20 + 15 * i, 30};
            FillRect(printer, &r, blue);
        }
        withPen(printer, PS_SOLID, 3, RGB(0, 0, 0), [&] {
            for (int i = 0; i < 30; ++i) {
                line(printer, 10 + 5 * i, 50, 10 + 5 * i, 50);
            }
        });
        for (int i = 0; i < 8; ++i) {
            const RECT r{10 + 15 * i, 70, 20 + 15 * i, 90};
            FillRect(printer, &r, i < 4 ? blue : red);
        }
        DeleteObject(blue);
        DeleteObject(red);
    });
    EXPECT_EQ(page.count(" re\n"), 16) << "every cell filled";
    EXPECT_EQ(page.count(" m\n"), 1) << "the dots as one line";
    EXPECT_EQ(page.count("\nS\n"), 1) << "the dots as one stroke";
    // Its pattern: a dash of no length, then the dots' spacing of five.
    EXPECT_TRUE(page.contains(" 1 J ")) << "round ends make the dots";
    const QRegularExpression dashes(QStringLiteral(R"(\[([0-9.]+) ([0-9.]+) ?\]0 +d)"));
    const QRegularExpressionMatch pattern = dashes.match(QString::fromLatin1(page));
    ASSERT_TRUE(pattern.hasMatch());
    EXPECT_LT(pattern.captured(1).toDouble(), 0.1);
    EXPECT_NEAR(pattern.captured(1).toDouble() + pattern.captured(2).toDouble(), 5.0, 1e-3);
    EXPECT_EQ(page.count("\nf\n"), 3) << "a fill per run of one colour";
    // In the order drawn: blue cells, dots, blue cells, red cells.
    const qsizetype stroke = page.indexOf("\nS\n");
    EXPECT_LT(page.indexOf("\nf\n"), stroke);
    EXPECT_GT(page.lastIndexOf("\nf\n"), stroke);
}

// Lines handed over together (a dotted frame's dots) go out on a printer as
// the very strokes the same lines drawn one at a time give: the screen's way
// of setting them together is for pixels only.
TEST(GdiPrinting, LinesDrawnTogetherPrintAsEachDrawnAlone)
{
    std::vector<POINT> points;
    std::vector<DWORD> counts;
    for (int i = 0; i < 20; ++i) {
        points.push_back(POINT{10 + 6 * i, 40});
        points.push_back(POINT{11 + 6 * i, 41});
        counts.push_back(2);
    }
    points.insert(points.end(), {POINT{10, 70}, POINT{60, 60}, POINT{110, 80}});
    counts.push_back(3);
    auto page = [&](bool together) {
        return printedContent([&](HDC printer) {
            withPen(printer, PS_SOLID, 3, RGB(0, 0, 0), [&] {
                if (together) {
                    PolyPolyline(printer, points.data(), counts.data(), static_cast<DWORD>(counts.size()));
                    return;
                }
                const POINT* p = points.data();
                for (const DWORD count : counts) {
                    MoveToEx(printer, p[0].x, p[0].y, nullptr);
                    for (DWORD k = 1; k < count; ++k) {
                        LineTo(printer, p[k].x, p[k].y);
                    }
                    p += count;
                }
            });
        });
    };
    // From the pen's state to the last stroke.
    auto drawing = [](const QByteArray& content) {
        const qsizetype from = content.indexOf(" w ");
        const qsizetype to = content.lastIndexOf("\nS\n");
        return from >= 0 && to > from ? content.mid(from, to - from) : QByteArray();
    };
    const QByteArray alone = drawing(page(false));
    ASSERT_FALSE(alone.isEmpty());
    EXPECT_EQ(drawing(page(true)), alone);
}

// Characters each drawn on its own filled cell go out as one fill of the
// cells and one glyph run after it, as long as no fill touches a glyph
// before it: a printed barcode said the whole state again around each digit.
// A fill over a glyph drawn before it still covers it.
TEST(GdiPrinting, GlyphsOnTheirOwnCellsGoOutAsOneRunAfterTheirFills)
{
    const QByteArray digits = printedContent([](HDC printer) { digitsOnCells(printer, 1); });
    EXPECT_EQ(digits.count("BT\n"), 1) << "the digits as one glyph run";
    EXPECT_EQ(digits.count(" Tj\n"), 10) << "every digit drawn";
    EXPECT_EQ(digits.count("\nf\n"), 2) << "the band, then the cells as one fill";
    EXPECT_LT(digits.lastIndexOf("\nf\n"), digits.indexOf("BT\n")) << "the cells under the digits";

    const QByteArray covered = printedContent([](HDC printer) {
        const LOGFONTW log = logFont(u"Arial", -14);
        HFONT font = CreateFontIndirectW(&log);
        HGDIOBJ old = SelectObject(printer, font);
        SetBkMode(printer, TRANSPARENT);
        TextOutW(printer, 10, 20, u"1", 1);
        const RECT over{5, 15, 30, 45};
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(printer, &over, blue);
        TextOutW(printer, 40, 20, u"2", 1);
        DeleteObject(blue);
        SelectObject(printer, old);
        DeleteObject(font);
    });
    ASSERT_EQ(covered.count("BT\n"), 2);
    const qsizetype fill = covered.indexOf("\nf\n");
    EXPECT_LT(covered.indexOf("BT\n"), fill) << "the first digit under the fill";
    EXPECT_GT(covered.lastIndexOf("BT\n"), fill);
}

// The window layer's part, as a test double: windows of fixed size.
class CHostDouble : public WinQt::IWindowSurfaceHost {
public:
    bool GetClientSize(HWND window, SIZE& size) override
    {
        if (window != Window) {
            return false;
        }
        size = SIZE{20, 20};
        return true;
    }
    void OverlayChanged(HWND window, const QRect& area) override
    {
        ++changes[window];
        areas[window] = areas[window].united(area.isEmpty() ? QRect(0, 0, 20, 20) : area);
    }

    static inline const HWND Window = reinterpret_cast<HWND>(0x1000);
    std::map<HWND, int> changes;
    std::map<HWND, QRect> areas;
};

TEST(GdiOverlays, InvertedFeedbackOutsidePaintingToggles)
{
    CHostDouble host;
    WinQt::SetWindowSurfaceHost(&host);
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x2000)), nullptr) << "no such window";
    auto drawFrame = [&](int left) {
        HDC dc = GetDC(CHostDouble::Window);
        ASSERT_NE(dc, nullptr);
        SetROP2(dc, R2_NOT);
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, left, 2, left + 6, 8);
        ReleaseDC(CHostDouble::Window, dc);
    };
    auto paint = [&] {
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        WinQt::PaintWindowOverlay(CHostDouble::Window, painter);
        painter.end();
        return image;
    };
    drawFrame(2);
    EXPECT_TRUE(WinQt::HasWindowOverlay(CHostDouble::Window));
    EXPECT_GE(host.changes[CHostDouble::Window], 1);
    // Only the frame's pixels are to paint again, not the whole window.
    const QRect frameArea = host.areas[CHostDouble::Window];
    EXPECT_TRUE(frameArea.contains(QRect(2, 2, 6, 6))) << frameArea.x() << "," << frameArea.y();
    EXPECT_TRUE(QRect(1, 1, 8, 8).contains(frameArea))
        << frameArea.x() << "," << frameArea.y() << " " << frameArea.width() << "x" << frameArea.height();
    QImage shown = paint();
    EXPECT_EQ(pixelOf(shown, 2, 2), RGB(0, 0, 0));
    EXPECT_EQ(pixelOf(shown, 4, 4), RGB(255, 255, 255));
    // The frame stays through repaints until it is drawn again.
    shown = paint();
    EXPECT_EQ(pixelOf(shown, 7, 7), RGB(0, 0, 0));
    // Drawn again in any order, each frame leaves by itself and the other
    // stays: the shown frame taken away before a second is drawn, then both
    // drawn before the first is taken away.
    for (const std::vector<int>& lefts : {std::vector<int>{2, 8}, std::vector<int>{2, 8, 2}}) {
        for (const int left : lefts) {
            drawFrame(left);
        }
        shown = paint();
        EXPECT_EQ(pixelOf(shown, 2, 2), RGB(255, 255, 255)) << lefts.size();
        EXPECT_EQ(pixelOf(shown, 8, 2), RGB(0, 0, 0)) << lefts.size();
        drawFrame(8);
        EXPECT_FALSE(WinQt::HasWindowOverlay(CHostDouble::Window)) << lefts.size();
    }

    // Plain drawing is shown by the next paint only.
    HDC dc = GetDC(CHostDouble::Window);
    SetPixel(dc, 1, 1, RGB(0, 255, 0));
    ReleaseDC(CHostDouble::Window, dc);
    EXPECT_EQ(pixelOf(paint(), 1, 1), RGB(0, 255, 0));
    EXPECT_EQ(pixelOf(paint(), 1, 1), RGB(255, 255, 255));
    WinQt::SetWindowSurfaceHost(nullptr);
}

// A named drawing of a case table.
struct CDrawCase {
    const char* name;
    std::function<void(HDC)> draw;
};

// The shape drawn with the drag feedback's pen: dotted, one pixel, XOR on a
// white background, no fill; the context's pen is put back after.
void drawDottedXor(HDC dc, const std::function<void(HDC)>& shape)
{
    HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    SetROP2(dc, R2_XORPEN);
    SetBkColor(dc, RGB(255, 255, 255));
    shape(dc);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

// The area a window repaints holds every pixel the primitive changed: a
// wide pen's half width around its points, a dotted outline's ring.
TEST(GdiOverlays, TheRepaintedAreaHoldsEveryPixelTheFeedbackChanged)
{
    const std::vector<CDrawCase> cases = {
        {"wide line",
            [](HDC dc) {
                HPEN pen = CreatePen(PS_SOLID, 7, RGB(0, 0, 0));
                SelectObject(dc, pen);
                SetROP2(dc, R2_NOT);
                MoveToEx(dc, 10, 12, nullptr);
                LineTo(dc, 24, 20);
                SelectObject(dc, GetStockObject(BLACK_PEN));
                DeleteObject(pen);
            }},
        {"wide rectangle",
            [](HDC dc) {
                HPEN pen = CreatePen(PS_SOLID, 5, RGB(255, 255, 255));
                SelectObject(dc, pen);
                SelectObject(dc, GetStockObject(NULL_BRUSH));
                SetROP2(dc, R2_XORPEN);
                Rectangle(dc, 8, 9, 22, 25);
                SelectObject(dc, GetStockObject(BLACK_PEN));
                DeleteObject(pen);
            }},
        {"dotted rectangle, viewport moved",
            [](HDC dc) {
                SetViewportOrgEx(dc, -3, 4, nullptr);
                drawDottedXor(dc, [](HDC at) { Rectangle(at, 10, 5, 30, 20); });
            }},
        {"dotted region outline, viewport moved",
            [](HDC dc) {
                SetViewportOrgEx(dc, 5, -2, nullptr);
                drawDottedXor(dc, [](HDC at) {
                    const POINT points[] = {{4, 6}, {25, 6}, {25, 14}, {12, 14}, {12, 30}, {4, 30}, {4, 6}};
                    Polyline(at, points, static_cast<int>(std::size(points)));
                });
            }},
    };
    for (const CDrawCase& c : cases) {
        CHostDouble host;
        WinQt::SetWindowSurfaceHost(&host);
        HDC dc = GetDC(CHostDouble::Window);
        ASSERT_NE(dc, nullptr);
        c.draw(dc);
        ReleaseDC(CHostDouble::Window, dc);
        const QRect area = host.areas[CHostDouble::Window];
        EXPECT_FALSE(area.isEmpty()) << c.name;
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        WinQt::PaintWindowOverlay(CHostDouble::Window, painter);
        painter.end();
        int changed = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (pixelOf(image, x, y) != RGB(255, 255, 255)) {
                    ++changed;
                    EXPECT_TRUE(area.contains(x, y)) << c.name << ": " << x << "," << y;
                }
            }
        }
        EXPECT_GT(changed, 0) << c.name;
        WinQt::DiscardWindowOverlay(CHostDouble::Window);
        WinQt::SetWindowSurfaceHost(nullptr);
    }
}

// A dotted inverted outline on the overlay (a rectangle, or a region's
// outline as a polyline back to its first point) shows the pixels the same
// outline drawn on a bitmap gives, and drawn again it leaves.
TEST(GdiOverlays, ADottedInvertedOutlineShowsTheBitmapsPixelsAndLeavesWhenDrawnAgain)
{
    const std::vector<CDrawCase> cases = {
        {"rectangle", [](HDC dc) { Rectangle(dc, 3, 2, 17, 13); }},
        {"region outline",
            [](HDC dc) {
                const POINT points[] = {{2, 3}, {15, 3}, {15, 9}, {9, 9}, {9, 17}, {2, 17}, {2, 3}};
                Polyline(dc, points, static_cast<int>(std::size(points)));
            }},
    };
    for (const CDrawCase& c : cases) {
        CHostDouble host;
        WinQt::SetWindowSurfaceHost(&host);
        auto outline = [&c](HDC dc) { drawDottedXor(dc, c.draw); };
        auto background = [] {
            QImage image(20, 20, QImage::Format_RGB32);
            for (int y = 0; y < 20; ++y) {
                for (int x = 0; x < 20; ++x) {
                    image.setPixel(x, y, qRgb(x * 12, y * 12, (x + y) % 3 == 0 ? 255 : 40));
                }
            }
            return image;
        };
        HDC memory = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = WinQt::ImageToBitmap(background(), false);
        HGDIOBJ old = SelectObject(memory, bitmap);
        outline(memory);
        SelectObject(memory, old);
        const QImage expected = WinQt::BitmapToImage(bitmap);
        DeleteObject(bitmap);
        DeleteDC(memory);

        HDC dc = GetDC(CHostDouble::Window);
        outline(dc);
        ReleaseDC(CHostDouble::Window, dc);
        QImage shown = background();
        {
            QPainter painter(&shown);
            WinQt::PaintWindowOverlay(CHostDouble::Window, painter);
        }
        EXPECT_EQ(shown, expected.convertToFormat(QImage::Format_RGB32)) << c.name;
        EXPECT_NE(shown, background()) << c.name;
        dc = GetDC(CHostDouble::Window);
        outline(dc);
        ReleaseDC(CHostDouble::Window, dc);
        EXPECT_FALSE(WinQt::HasWindowOverlay(CHostDouble::Window)) << c.name;
        WinQt::DiscardWindowOverlay(CHostDouble::Window);
        WinQt::SetWindowSurfaceHost(nullptr);
    }
}

} // namespace
