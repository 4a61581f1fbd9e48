// Translucent fills: the blend of one channel, the opaque and transparent
// ends, and the bands of a gradient.
#include "Dialogs/Elements/AlphaFill.h"

#include "win/GdiQt.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// A picture of one colour with a device context drawing on it.
struct CSurface {
    explicit CSurface(QRgb colour, int width = 8, int height = 8) : image(width, height, QImage::Format_RGB32)
    {
        image.fill(colour);
        dc = WinQt::CreateDCOverDevice(&image, 96, 96, DT_RASDISPLAY);
    }
    ~CSurface() { DeleteDC(dc); }
    QImage image;
    HDC dc;
};

TEST(FillRectAlpha, BlendsEachChannelTowardsTheColourRoundingDown)
{
    struct Row {
        const char* name;
        QRgb below;
        ALPHACOLORREF colour;
        QRgb expected;
    };
    const Row rows[] = {
        {"white at 128 over black", qRgb(0, 0, 0), AlphaColor(RGB(255, 255, 255), 128), qRgb(127, 127, 127)},
        {"black at 128 over white", qRgb(255, 255, 255), AlphaColor(RGB(0, 0, 0), 128), qRgb(127, 127, 127)},
        {"alpha 0 changes nothing", qRgb(10, 20, 30), AlphaColor(RGB(255, 0, 0), 0), qRgb(10, 20, 30)},
        {"alpha 255 is the colour", qRgb(10, 20, 30), AlphaColor(RGB(200, 100, 50), 255), qRgb(200, 100, 50)},
        {"channels apart: red, green, blue", qRgb(0, 0, 0), AlphaColor(RGB(255, 0, 100), 64), qRgb(63, 0, 25)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CSurface surface(row.below);
        FillRectAlpha(surface.dc, RECT{2, 2, 6, 5}, row.colour);
        EXPECT_EQ(surface.image.pixel(2, 2), row.expected);
        EXPECT_EQ(surface.image.pixel(5, 4), row.expected);
        EXPECT_EQ(surface.image.pixel(6, 4), row.below) << "right is exclusive";
        EXPECT_EQ(surface.image.pixel(5, 5), row.below) << "bottom is exclusive";
        EXPECT_EQ(surface.image.pixel(1, 2), row.below);
    }
    CSurface untouched(qRgb(1, 2, 3));
    FillRectAlpha(untouched.dc, RECT{4, 4, 4, 8}, AlphaColor(RGB(255, 255, 255), 200));
    FillRectAlpha(untouched.dc, RECT{4, 6, 8, 2}, AlphaColor(RGB(255, 255, 255), 200));
    EXPECT_EQ(untouched.image.pixel(4, 4), qRgb(1, 2, 3)) << "empty rectangles paint nothing";
}

TEST(FillGradientAlpha, PaintsBandsFromTheTopColourTowardsTheBottomOne)
{
    // 20 rows from black to red 10: row i has red 10 × i / 20, truncated, so
    // the bands are two rows high and the last row is 9, not 10.
    CSurface surface(qRgb(0, 0, 255), 4, 20);
    FillGradientAlpha(surface.dc, RECT{0, 0, 4, 20}, AlphaColor(RGB(0, 0, 0), 255), AlphaColor(RGB(10, 0, 0), 255));
    for (int y = 0; y < 20; ++y) {
        EXPECT_EQ(surface.image.pixel(1, y), qRgb(10 * y / 20, 0, 0)) << "row " << y;
    }
    // Equal colours: one band of the colour; a translucent one blends.
    CSurface even(qRgb(0, 0, 0), 4, 6);
    FillGradientAlpha(even.dc, RECT{0, 1, 4, 5}, AlphaColor(RGB(255, 255, 255), 128), AlphaColor(RGB(255, 255, 255), 128));
    EXPECT_EQ(even.image.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(even.image.pixel(0, 1), qRgb(127, 127, 127));
    EXPECT_EQ(even.image.pixel(3, 4), qRgb(127, 127, 127));
    EXPECT_EQ(even.image.pixel(0, 5), qRgb(0, 0, 0));

    CSurface flat(qRgb(5, 5, 5), 4, 4);
    FillGradientAlpha(flat.dc, RECT{0, 2, 4, 2}, AlphaColor(RGB(255, 0, 0), 255), AlphaColor(RGB(0, 255, 0), 255));
    EXPECT_EQ(flat.image.pixel(0, 2), qRgb(5, 5, 5)) << "a height of 0 paints nothing";
}

} // namespace
