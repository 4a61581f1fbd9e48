// Bitmaps: DIB sections of every depth drawn on through a device context,
// device-dependent bitmaps, transfers of bits and block transfers.
#include "GdiCanvas.h"

#include "win/WinGdiPlus.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <cstring>
#include <vector>

namespace {

// A DIB header with a grey colour table from white down to black, or the 5-5-5
// masks, as the program's bitmap tools make them.
std::vector<unsigned char> greyHeader(int depth, int width, int height)
{
    std::vector<unsigned char> block(sizeof(BITMAPINFOHEADER) + 256 * 4, 0);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = static_cast<WORD>(depth);
    h->biXPelsPerMeter = 3780;
    h->biYPelsPerMeter = 3780;
    auto* table = reinterpret_cast<RGBQUAD*>(block.data() + sizeof(BITMAPINFOHEADER));
    if (depth <= 8) {
        const int n = 1 << depth;
        for (int i = 0; i < n; ++i) {
            const BYTE g = static_cast<BYTE>(255 - i * 255 / (n - 1));
            table[i] = RGBQUAD{g, g, g, 0};
        }
    } else if (depth == 16) {
        h->biCompression = BI_BITFIELDS;
        const DWORD masks[3] = {0x7C00, 0x03E0, 0x001F};
        std::memcpy(table, masks, sizeof(masks));
    }
    return block;
}

TEST(GdiBitmaps, SectionsOfEveryDepthTakeDrawingInTheirOwnLayout)
{
    for (int depth : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        const std::vector<unsigned char> header = greyHeader(depth, 9, 3);
        void* raw = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(header.data()), DIB_RGB_COLORS, &raw, nullptr, 0);
        ASSERT_NE(bitmap, nullptr);
        auto* bits = static_cast<unsigned char*>(raw);
        const int stride = ((9 * depth + 31) / 32) * 4;
        // The grey tables make index 0 white; the other depths start black.
        std::memset(bits, depth <= 8 ? 0x00 : 0xFF, static_cast<std::size_t>(stride) * 3);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        RECT r{0, 0, 2, 1};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        SetPixel(dc, 8, 2, RGB(0, 0, 0));
        EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
        EXPECT_EQ(GetPixel(dc, 2, 0), RGB(255, 255, 255));
        EXPECT_EQ(GetPixel(dc, 8, 2), RGB(0, 0, 0));
        SelectObject(dc, old);
        DeleteDC(dc);
        // Bottom-up: the top row is the last line in memory; the bottom row the first.
        const unsigned char* top = bits + 2 * stride;
        switch (depth) {
        case 1:
            EXPECT_EQ(top[0], 0xC0);
            EXPECT_EQ(bits[1], 0x80);
            break;
        case 4:
            EXPECT_EQ(top[0], 0xFF);
            EXPECT_EQ(top[1], 0x00);
            EXPECT_EQ(bits[4], 0xF0);
            break;
        case 8:
            EXPECT_EQ(top[1], 0xFF);
            EXPECT_EQ(top[2], 0x00);
            EXPECT_EQ(bits[8], 0xFF);
            break;
        case 16:
            EXPECT_EQ(top[2] | (top[3] << 8), 0);
            EXPECT_EQ((top[4] | (top[5] << 8)) & 0x7FFF, 0x7FFF);
            break;
        default:
            EXPECT_EQ(top[depth / 8], 0);
            EXPECT_EQ(top[2 * (depth / 8)], 0xFF);
            EXPECT_EQ(bits[8 * (depth / 8)], 0);
            break;
        }
        DeleteObject(bitmap);
    }
}

TEST(GdiBitmaps, ObjectsTellSectionsFromDeviceDependentBitmaps)
{
    std::vector<unsigned char> header = greyHeader(8, 5, -4);
    HBITMAP section = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(header.data()), DIB_RGB_COLORS, nullptr, nullptr, 0);
    EXPECT_EQ(GetObjectW(section, 0, nullptr), static_cast<int>(sizeof(DIBSECTION)));
    DIBSECTION ds{};
    EXPECT_EQ(GetObjectW(section, sizeof(ds), &ds), static_cast<int>(sizeof(DIBSECTION)));
    EXPECT_EQ(ds.dsBm.bmWidth, 5);
    EXPECT_EQ(ds.dsBm.bmHeight, 4);
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 8);
    EXPECT_NE(ds.dsBm.bmBits, nullptr);
    EXPECT_EQ(ds.dsBmih.biSize, 40u);
    EXPECT_EQ(ds.dsBmih.biHeight, -4);
    EXPECT_EQ(ds.dsBmih.biXPelsPerMeter, 3780);
    BITMAP bm{};
    EXPECT_EQ(GetObjectW(section, sizeof(bm), &bm), static_cast<int>(sizeof(BITMAP)));
    DeleteObject(section);

    // A longer header keeps its size in the section's description.
    std::vector<unsigned char> v5(124 + 16, 0);
    std::memcpy(v5.data(), header.data(), sizeof(BITMAPINFOHEADER));
    reinterpret_cast<BITMAPINFOHEADER*>(v5.data())->biSize = 124;
    reinterpret_cast<BITMAPINFOHEADER*>(v5.data())->biBitCount = 32;
    section = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(v5.data()), DIB_RGB_COLORS, nullptr, nullptr, 0);
    ASSERT_NE(section, nullptr);
    GetObjectW(section, sizeof(ds), &ds);
    EXPECT_EQ(ds.dsBmih.biSize, 124u);
    DeleteObject(section);

    HBITMAP ddb = CreateBitmap(5, 3, 1, 1, nullptr);
    EXPECT_EQ(GetObjectW(ddb, 0, nullptr), static_cast<int>(sizeof(BITMAP)));
    GetObjectW(ddb, sizeof(ds), &ds);
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 2); // lines of a device-dependent bitmap are padded to 16 bits
    EXPECT_EQ(ds.dsBm.bmBits, nullptr);
    DeleteObject(ddb);

    // Bad shapes and depths are refused.
    reinterpret_cast<BITMAPINFOHEADER*>(header.data())->biBitCount = 7;
    EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(header.data()), DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

TEST(GdiBitmaps, GetDIBitsCopiesLinesFromTheBottomOrConverts)
{
    CGdiCanvas canvas(3, 2);
    SetPixel(canvas.dc, 0, 0, RGB(10, 20, 30));
    SetPixel(canvas.dc, 2, 1, RGB(40, 50, 60));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 3;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    unsigned char bits[2 * 12] = {};
    HBITMAP bitmap = canvas.bitmap;
    EXPECT_EQ(GetDIBits(canvas.dc, bitmap, 0, 2, bits, &info, DIB_RGB_COLORS), 2);
    // Bottom-up: the first line is the bottom row; pixels are blue, green, red.
    EXPECT_EQ(bits[6], 60);
    EXPECT_EQ(bits[7], 50);
    EXPECT_EQ(bits[8], 40);
    EXPECT_EQ(bits[12], 30);
    EXPECT_EQ(bits[13], 20);
    EXPECT_EQ(bits[14], 10);
    // One line from line 1 counted from the bottom is the top row.
    unsigned char line[12] = {};
    EXPECT_EQ(GetDIBits(canvas.dc, bitmap, 1, 1, line, &info, DIB_RGB_COLORS), 1);
    EXPECT_EQ(line[2], 10);

    // Same depth with a colour table: the indices come over untouched with the table.
    std::vector<unsigned char> header = greyHeader(8, 2, 1);
    void* raw = nullptr;
    HBITMAP grey = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(header.data()), DIB_RGB_COLORS, &raw, nullptr, 0);
    static_cast<unsigned char*>(raw)[0] = 7;
    std::vector<unsigned char> out = greyHeader(8, 2, 1);
    std::memset(out.data() + sizeof(BITMAPINFOHEADER), 0, 1024);
    unsigned char indices[4] = {};
    EXPECT_EQ(GetDIBits(canvas.dc, grey, 0, 1, indices, reinterpret_cast<BITMAPINFO*>(out.data()), DIB_RGB_COLORS), 1);
    EXPECT_EQ(indices[0], 7);
    EXPECT_EQ(out[sizeof(BITMAPINFOHEADER) + 7 * 4], 255 - 7);
    DeleteObject(grey);
}

TEST(GdiBitmaps, LinesMoveBetween32And24BitsAndIntoPlainBitmapsByteForByte)
{
    // A 32-bit section of three pixels with their fourth bytes.
    std::vector<unsigned char> header = greyHeader(32, 3, -1);
    void* raw = nullptr;
    HBITMAP wide = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(header.data()), DIB_RGB_COLORS, &raw, nullptr, 0);
    ASSERT_NE(wide, nullptr);
    const unsigned char pixels[12] = {1, 2, 3, 4, 250, 251, 252, 0, 9, 8, 7, 255};
    std::memcpy(raw, pixels, sizeof pixels);
    // Out as 24 bits: blue, green, red of each pixel, the line padded to 12 bytes.
    std::vector<unsigned char> narrow = greyHeader(24, 3, -1);
    unsigned char line[12];
    std::memset(line, 0xEE, sizeof line);
    ASSERT_EQ(GetDIBits(nullptr, wide, 0, 1, line, reinterpret_cast<BITMAPINFO*>(narrow.data()), DIB_RGB_COLORS), 1);
    const unsigned char expected[12] = {1, 2, 3, 250, 251, 252, 9, 8, 7, 0, 0, 0};
    EXPECT_EQ(std::memcmp(line, expected, sizeof expected), 0);
    // And back: a 24-bit pixel is opaque in a 32-bit bitmap.
    ASSERT_EQ(SetDIBits(nullptr, wide, 0, 1, line, reinterpret_cast<BITMAPINFO*>(narrow.data()), DIB_RGB_COLORS), 1);
    const unsigned char opaque[12] = {1, 2, 3, 255, 250, 251, 252, 255, 9, 8, 7, 255};
    EXPECT_EQ(std::memcmp(raw, opaque, sizeof opaque), 0);
    // A 5-5-5 target still goes pixel by pixel: 8-bit channels lose their low bits.
    std::vector<unsigned char> short16 = greyHeader(16, 3, -1);
    unsigned char words[8] = {};
    ASSERT_EQ(GetDIBits(nullptr, wide, 0, 1, words, reinterpret_cast<BITMAPINFO*>(short16.data()), DIB_RGB_COLORS), 1);
    EXPECT_EQ(words[2] | (words[3] << 8), ((252 >> 3) << 10) | ((251 >> 3) << 5) | (250 >> 3));
    DeleteObject(wide);

    // A picture made a plain bitmap and read back keeps every pixel.
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(10, 20, 30));
    image.setPixel(1, 0, qRgb(255, 0, 128));
    image.setPixel(0, 1, qRgb(0, 0, 0));
    image.setPixel(1, 1, qRgb(1, 254, 3));
    HBITMAP plain = WinQt::ImageToBitmap(image, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(WinQt::BitmapToImage(plain, false), image);
    DeleteObject(plain);
}

TEST(GdiBitmaps, BlockTransfersMapMonochromeThroughTheTextAndBackgroundColours)
{
    // Two pixels: black (0) and white (1).
    const unsigned char monoBits[2] = {0x40, 0x00};
    HBITMAP mono = CreateBitmap(2, 1, 1, 1, monoBits);
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(source, mono);
    CGdiCanvas canvas(4, 2);
    SetTextColor(canvas.dc, RGB(255, 0, 0));
    SetBkColor(canvas.dc, RGB(0, 0, 255));
    EXPECT_TRUE(BitBlt(canvas.dc, 1, 1, 2, 1, source, 0, 0, SRCCOPY));
    EXPECT_EQ(canvas.At(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(2, 1), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(3, 1), RGB(255, 255, 255));
    SelectObject(source, old);

    // A stretch to twice the size doubles every pixel.
    CGdiCanvas big(8, 4);
    EXPECT_TRUE(StretchBlt(big.dc, 0, 0, 8, 4, canvas.dc, 0, 0, 4, 2, SRCCOPY));
    EXPECT_EQ(big.At(2, 2), RGB(255, 0, 0));
    EXPECT_EQ(big.At(3, 3), RGB(255, 0, 0));
    EXPECT_EQ(big.At(4, 2), RGB(0, 0, 255));
    // PATINVERT twice restores.
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(big.dc, red);
    PatBlt(big.dc, 0, 0, 8, 4, PATINVERT);
    EXPECT_EQ(big.At(0, 0), RGB(0, 255, 255));
    PatBlt(big.dc, 0, 0, 8, 4, PATINVERT);
    EXPECT_EQ(big.At(0, 0), RGB(255, 255, 255));
    SelectObject(big.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(red);
    DeleteDC(source);
    DeleteObject(mono);
}

// An image drawn one to one through GDI+ gives the pixels that a device
// bitmap made of it and copied with BitBlt gives, on every kind of surface:
// an image under a printer's context with a moved origin and a clip, a
// bottom-up section, a monochrome bitmap; an opaque picture and one with
// transparent and half-transparent pixels, which lets the white surface
// through as the picture drawn over white paper does; partly outside the
// surface and from inside the picture.
TEST(GdiPlus, AnImageDrawnOneToOneHasThePixelsOfItsBitmapCopiedWithBitBlt)
{
    QImage opaque(50, 40, QImage::Format_ARGB32);
    for (int y = 0; y < opaque.height(); ++y) {
        for (int x = 0; x < opaque.width(); ++x) {
            opaque.setPixel(x, y, qRgb(x * 5, y * 6, (x * y) % 256));
        }
    }
    QImage seeThrough = opaque;
    for (int x = 0; x < seeThrough.width(); ++x) {
        seeThrough.setPixel(x, 3, qRgba(200, 100, 50, 128));
        seeThrough.setPixel(x, 4, qRgba(0, 0, 0, 0));
    }
    // Kept as they are by the bitmap: 32-bit RGB with full alpha bytes and
    // with none (which RGB32 does not read).
    const QImage held = opaque.convertToFormat(QImage::Format_RGB32);
    QImage heldWithoutAlpha = held.copy();
    for (int y = 0; y < heldWithoutAlpha.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(heldWithoutAlpha.scanLine(y));
        for (int x = 0; x < heldWithoutAlpha.width(); ++x) {
            line[x] &= 0x00FFFFFFu;
        }
    }
    // Pictures without alpha drawn from their own lines.
    const QImage rgb888 = opaque.convertToFormat(QImage::Format_RGB888);
    const QImage grey = opaque.convertToFormat(QImage::Format_Grayscale8);
    // A surface: the context to draw on, and its pixels read back.
    struct Surface {
        const char* name;
        std::function<void(const std::function<void(HDC)>&, QImage&)> draw;
    };
    const auto overImage = [](const std::function<void(HDC)>& paint, QImage& out) {
        out = QImage(60, 50, QImage::Format_RGB32);
        out.fill(Qt::white);
        HDC dc = WinQt::CreateDCOverDevice(&out, 300, 300, DT_RASPRINTER);
        SetViewportOrgEx(dc, -7, -5, nullptr);
        IntersectClipRect(dc, 9, 7, 55, 40);
        paint(dc);
        DeleteDC(dc);
    };
    const auto inSection = [](int depth, bool bottomUp) {
        return [depth, bottomUp](const std::function<void(HDC)>& paint, QImage& out) {
            struct {
                BITMAPINFOHEADER header;
                RGBQUAD colours[2];
            } info{};
            info.header.biSize = sizeof(BITMAPINFOHEADER);
            info.header.biWidth = 60;
            info.header.biHeight = bottomUp ? 50 : -50;
            info.header.biPlanes = 1;
            info.header.biBitCount = static_cast<WORD>(depth);
            info.colours[1] = RGBQUAD{255, 255, 255, 0};
            void* bits = nullptr;
            HDC dc = CreateCompatibleDC(nullptr);
            HBITMAP bitmap = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
            HGDIOBJ old = SelectObject(dc, bitmap);
            RECT all{0, 0, 60, 50};
            FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            paint(dc);
            out = QImage(60, 50, QImage::Format_RGB32);
            for (int y = 0; y < 50; ++y) {
                for (int x = 0; x < 60; ++x) {
                    const COLORREF c = GetPixel(dc, x, y);
                    out.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
                }
            }
            SelectObject(dc, old);
            DeleteObject(bitmap);
            DeleteDC(dc);
        };
    };
    const Surface surfaces[] = {
        {"an image under a printer's context, origin moved, clipped", overImage},
        {"a top-down colour section", inSection(32, false)},
        {"a bottom-up colour section", inSection(32, true)},
        {"a monochrome section", inSection(1, false)},
    };
    struct Placement {
        int x, y, sx, sy, width, height;
    } placements[] = {{12, 9, 0, 0, 50, 40}, {-10, 30, 5, 2, 40, 30}, {40, -6, 10, 12, 30, 20}};
    for (const Surface& surface : surfaces) {
        const std::pair<const char*, const QImage*> pictures[] = {{"opaque", &opaque}, {"see-through", &seeThrough},
            {"RGB32", &held}, {"RGB32 without alpha bytes", &heldWithoutAlpha}, {"RGB888", &rgb888}, {"grey", &grey}};
        for (const auto& [pictureName, entry] : pictures) {
            // A plain variable: lambdas may not capture a structured binding
            // before clang 16.
            const QImage* const picture = entry;
            for (const Placement& p : placements) {
                SCOPED_TRACE(testing::Message() << surface.name << ", " << pictureName << " at " << p.x << "," << p.y);
                const Gdiplus::Bitmap bitmap(*picture);
                QImage drawn;
                surface.draw(
                    [&](HDC dc) {
                        Gdiplus::Graphics graphics(dc);
                        graphics.SetPageUnit(Gdiplus::UnitPixel);
                        EXPECT_EQ(graphics.DrawImage(&bitmap,
                                      Gdiplus::RectF(static_cast<float>(p.x), static_cast<float>(p.y),
                                          static_cast<float>(p.width), static_cast<float>(p.height)),
                                      static_cast<float>(p.sx), static_cast<float>(p.sy), static_cast<float>(p.width),
                                      static_cast<float>(p.height), Gdiplus::UnitPixel),
                            Gdiplus::Ok);
                    },
                    drawn);
                QImage copied;
                surface.draw(
                    [&](HDC dc) {
                        QImage shown(picture->size(), QImage::Format_RGB32);
                        shown.fill(Qt::white);
                        QPainter paper(&shown);
                        paper.drawImage(QPoint(0, 0), picture->convertToFormat(QImage::Format_ARGB32_Premultiplied));
                        paper.end();
                        HBITMAP device = WinQt::ImageToBitmap(
                            picture == &seeThrough ? shown : picture->convertToFormat(QImage::Format_RGB32), false);
                        HDC memory = CreateCompatibleDC(dc);
                        HGDIOBJ old = SelectObject(memory, device);
                        EXPECT_TRUE(BitBlt(dc, p.x, p.y, p.width, p.height, memory, p.sx, p.sy, SRCCOPY));
                        SelectObject(memory, old);
                        DeleteDC(memory);
                        DeleteObject(device);
                    },
                    copied);
                int differing = 0;
                int inked = 0;
                for (int y = 0; y < drawn.height(); ++y) {
                    for (int x = 0; x < drawn.width(); ++x) {
                        differing += drawn.pixel(x, y) != copied.pixel(x, y) ? 1 : 0;
                        inked += drawn.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
                    }
                }
                EXPECT_EQ(differing, 0);
                EXPECT_GT(inked, 0);
            }
        }
    }
}

TEST(GdiMemory, GlobalBlocksLockAndFree)
{
    HGLOBAL block = GlobalAlloc(GHND, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 16u);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[15], 0);
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalLock(block), nullptr);
}

// A picture drawn one to one on a printer or a PDF goes out as one image:
// the bands of rows that keep a screen copy off Qt's threads would be as
// many images there, with seams between them in a reader.
TEST(GdiPlusImages, APictureDrawnOnAPdfIsOneImage)
{
    QImage picture(200, 300, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("picture.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setResolution(72);
        HDC printer = WinQt::CreateDCOverDevice(&writer, 72, 72, DT_RASPRINTER);
        ASSERT_NE(printer, nullptr);
        const Gdiplus::Bitmap bitmap(picture);
        {
            Gdiplus::Graphics graphics(printer);
            graphics.SetPageUnit(Gdiplus::UnitPixel);
            EXPECT_EQ(graphics.DrawImage(&bitmap, Gdiplus::RectF(10, 10, 200, 300), 0, 0, 200, 300, Gdiplus::UnitPixel),
                Gdiplus::Ok);
        }
        DeleteDC(printer);
    }
    QProcess list;
    list.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    ASSERT_TRUE(list.waitForFinished(60000));
    // Two heading lines, then a line an image.
    const QStringList lines = QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[2].contains(QRegularExpression(QStringLiteral("\\b200\\s+300\\b")))) << lines[2].toStdString();
}

} // namespace
