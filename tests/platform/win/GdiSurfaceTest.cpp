// Device contexts over Qt's painters and devices, and window overlays.
#include "GdiCanvas.h"

#include <QImage>
#include <QPainter>
#include <QPicture>

#include <gtest/gtest.h>

#include <map>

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
    void OverlayChanged(HWND window) override { ++changes[window]; }

    static inline const HWND Window = reinterpret_cast<HWND>(0x1000);
    std::map<HWND, int> changes;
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
    QImage shown = paint();
    EXPECT_EQ(pixelOf(shown, 2, 2), RGB(0, 0, 0));
    EXPECT_EQ(pixelOf(shown, 4, 4), RGB(255, 255, 255));
    // The frame stays through repaints until it is drawn again.
    shown = paint();
    EXPECT_EQ(pixelOf(shown, 7, 7), RGB(0, 0, 0));
    drawFrame(2);
    drawFrame(8);
    shown = paint();
    EXPECT_EQ(pixelOf(shown, 2, 2), RGB(255, 255, 255));
    EXPECT_EQ(pixelOf(shown, 8, 2), RGB(0, 0, 0));
    drawFrame(8);
    EXPECT_FALSE(WinQt::HasWindowOverlay(CHostDouble::Window));

    // Plain drawing is shown by the next paint only.
    HDC dc = GetDC(CHostDouble::Window);
    SetPixel(dc, 1, 1, RGB(0, 255, 0));
    ReleaseDC(CHostDouble::Window, dc);
    EXPECT_EQ(pixelOf(paint(), 1, 1), RGB(0, 255, 0));
    EXPECT_EQ(pixelOf(paint(), 1, 1), RGB(255, 255, 255));
    WinQt::SetWindowSurfaceHost(nullptr);
}

} // namespace
