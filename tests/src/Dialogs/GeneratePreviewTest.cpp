// Preview pictures: the page shadow's geometry and fade, the divisor of the
// page picture, placing a page on the backdrop and the sizes refused.
#include "FormServicesFixture.h"
#include "SettingsFixture.h"
#include "WidgetTest.h"

#include "Dialogs/StartFrame/GeneratePreview.h"
#include "Form/ShellLayout.h"
#include "Form/Blocks/ApplicationServices.h"
#include "Frame/VelmoraDoc.h"
#include "Layout/XvmPictureSource.h"
#include "kv/Errors.h"

#include <gtest/gtest.h>

namespace {

QImage Grey(int width, int height)
{
    // Format_ARGB32 keeps colours unmultiplied, so a half-transparent pixel reads back exactly as
    // filled. The alpha of 77 is neither 0 nor 255, which makes a change to it visible when whole
    // pixels are compared.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(qRgba(200, 200, 200, 77));
    return image;
}

TEST(DrawPageShadow, DarkensHalfOnTheInnerEdgeAndFadesToNothingAtTheBounds)
{
    QImage pixels = Grey(100, 100);
    const KV::CRect page(20, 20, 60, 60);
    // The shadow rectangle is the page moved by the shift of 3. The returned bounds are that
    // rectangle grown by the half width of 6: 23 - 6 = 17 and 63 + 6 = 69.
    const KV::CRect bounds = DrawPageShadow(12, page, pixels, KV::CRect(0, 0, 100, 100));
    // Width 12: shift 3, half 6; the shadow rectangle is (23, 23, 63, 63).
    EXPECT_EQ(bounds, KV::CRect(17, 17, 69, 69));
    // Inner rectangle (29, 29, 57, 57): its right edge is darkened to half.
    EXPECT_EQ(qRed(pixels.pixel(57, 40)), 100);
    // The fade runs over 12 columns, from half at 57 to nothing at 69. One grey level is left for
    // rounding, and column 63 halfway must lie strictly between the two ends.
    EXPECT_GE(qRed(pixels.pixel(69, 40)), 199) << "the outer edge: a full fade, (next to) nothing left";
    EXPECT_GT(qRed(pixels.pixel(63, 40)), 100);
    EXPECT_LT(qRed(pixels.pixel(63, 40)), 200);
    EXPECT_EQ(pixels.pixel(70, 40), qRgba(200, 200, 200, 77)) << "beyond the bounds";
    // Being under the page is not what spares a pixel: column 57 is also left of the page's edge
    // at 60, yet it is shaded. The untouched part is the inner rectangle, which contains (40, 40).
    EXPECT_EQ(pixels.pixel(40, 40), qRgba(200, 200, 200, 77)) << "under the page";
    EXPECT_EQ(qAlpha(pixels.pixel(57, 40)), 77) << "alpha is not touched";
    // A corner multiplies the two fades: the inner corner itself is at half.
    EXPECT_EQ(qRed(pixels.pixel(57, 57)), 100);

    // A width below 10 draws as 10.
    QImage narrow = Grey(100, 100);
    QImage ten = Grey(100, 100);
    // Both the returned bounds and the pixels are compared, so the minimum must apply to the
    // geometry as well as to the fade.
    EXPECT_EQ(DrawPageShadow(4, page, narrow, KV::CRect(0, 0, 100, 100)),
        DrawPageShadow(10, page, ten, KV::CRect(0, 0, 100, 100)));
    EXPECT_EQ(narrow, ten);

    // A buffer covering part of the picture shades only what it covers, at the
    // same places.
    QImage part = Grey(30, 30);
    // The last rectangle says where the buffer lies in the picture and has the buffer's own size,
    // 30 by 30. Picture pixel (57, 40) is therefore buffer pixel (7, 10).
    DrawPageShadow(12, page, part, KV::CRect(50, 30, 80, 60));
    EXPECT_EQ(part.pixel(57 - 50, 40 - 30), pixels.pixel(57, 40));
}

class PreviewPictures : public SettingsFixture {
protected:
    // Runs once before the first test of the suite, so the form services exist before a test
    // builds a document.
    static void SetUpTestSuite() { EnsureFormServices(); }
};

TEST_F(PreviewPictures, AnA4PageIsDrawnAtAThirdAndPlacedWithinTheMargins)
{
    // The divisor follows from the page's size in pixels: 2480 by 3507 gives 3, while a page just
    // under 1000 each way stays at full size.
    EXPECT_EQ(PagePictureDivisor(KV::CSize(2480, 3507)), 3);
    EXPECT_EQ(PagePictureDivisor(KV::CSize(999, 999)), 1);
    CNewFormSettings settings;
    settings.Reset();
    settings.HasTitle = true;
    settings.Title = u"Preview";
    settings.HasAnchors = true;
    settings.Page.PaperWidth = 21000;
    settings.Page.PaperHeight = 29700;
    CVelmoraDoc doc;
    doc.NewForm();
    doc.CreateFromNewFormSettings(settings);
    CFormLayout* page = doc.GetForm().GetPage(0);
    EXPECT_EQ(page->GetSize().cx, 2480);
    const QImage picture = RenderPageScaled(page, PagePictureDivisor(page->GetSize()));
    // The division rounds down: 2480 / 3 = 826 and 3507 / 3 = 1169.
    EXPECT_EQ(picture.size(), QSize(826, 1169));
    const auto inked = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                count += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
            }
        }
        return count;
    };
    // The form's blocks (title, anchors) are drawn, smaller than at full size.
    const int full = inked(RenderPageScaled(page, 1));
    EXPECT_GT(inked(picture), 0);
    // Dividing both sides by 3 leaves about a ninth of the pixels, so a third is a generous limit
    // that still fails if blocks are drawn at full size on the small picture.
    EXPECT_LT(inked(picture), full / 3);

    KV::CRect placed;
    // An upright page in a square picture is limited by its height, so the top sits at the margin
    // and the spare width is split between left and right. The rectangle used comes back through
    // the last argument.
    const QImage list = PlacePagePicture(picture, ListPreviewMargin, KV::CSize(150, 150), &placed);
    EXPECT_EQ(list.size(), QSize(150, 150));
    EXPECT_GE(placed.top, 12);
    EXPECT_LE(placed.top, 13) << "the full height less the margins";
    EXPECT_EQ(placed.left, (150 - placed.Width()) / 2) << "centred across";
    EXPECT_EQ(qAlpha(list.pixel(0, 0)), 255);
    // Exact white holds here because the form has just a title and anchors, which leave the centre
    // of the page empty. A block added to the settings above could break this check.
    EXPECT_EQ(list.pixel(placed.left + placed.Width() / 2, placed.top + placed.Height() / 2), qRgb(255, 255, 255))
        << "white paper in the middle";

    // Twice the margin uses up the whole width: 40 - 2 * 20 = 0. The refusal is an exception, not
    // an empty picture.
    EXPECT_THROW(RenderPreviewImage(settings, KV::CSize(40, 300)), KV::CInternalException)
        << "a 40-pixel picture leaves nothing inside margins of 20";
    const QImage wizard = RenderPreviewImage(settings, KV::CSize(200, 260));
    EXPECT_EQ(wizard.size(), QSize(200, 260));
}

TEST_F(PreviewPictures, ListPicturesOfTheReadyMadeFormsAndAMissingFile)
{
    // The names differ in letter case on purpose of the lookup, and each must give a picture of
    // the same size as the list picture above.
    for (const char16_t* name : {u"EmptyFile", u"basefile", u"WIZARDFILE"}) {
        EXPECT_EQ(RenderFilePreviewImage(name).size(), QSize(150, 150));
    }
    // EXPECT_THROW also accepts derived types, so this fixes the exception family and leaves the
    // exact class open.
    EXPECT_THROW(RenderFilePreviewImage(KV::CUnicodeString::FromQString(Path("missing.dtf"))), KV::CException);
}

// Pixels darker than mid-grey inside a rectangle (right and bottom exclusive).
int InkIn(const QImage& image, const QRect& rect)
{
    int count = 0;
    // QRect's right() and bottom() are the last column and row inside it, hence the <= here.
    // QRect(21, 21, 258, 158) covers columns 21 to 278 and rows 21 to 178.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            count += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    return count;
}

TEST_F(PreviewPictures, ACheckmarkGroupIsDrawnOnWhiteFramedWithTheDraggedAreaOutlined)
{
    CNewFormSettings settings;
    settings.Reset();
    settings.HasTitle = true; // page values only: no title may appear
    settings.Title = u"Not drawn";
    // Drawing a group may replace this global pointer for a while. It is noted before the first
    // picture and compared after the loop, so a call that leaves its own object behind is caught.
    const IBlockKindsApplication* before = GetBlockKindsApplication();
    // A COLORREF holds red in its lowest byte and a QRgb holds blue there, so the colour is
    // rebuilt channel by channel.
    const QRgb grey = qRgb(GetRValue(::GetSysColor(COLOR_GRAYTEXT)), GetGValue(::GetSysColor(COLOR_GRAYTEXT)),
        GetBValue(::GetSysColor(COLOR_GRAYTEXT)));
    struct Case {
        int groupClass;
        bool dragged;
    };
    for (const Case& c : {Case{CGC_Matrix, false}, Case{CGC_Table, true}, Case{CGC_List, false}}) {
        SCOPED_TRACE(c.groupClass);
        CCheckmarkGroupDescription description;
        description.GroupClass = c.groupClass;
        const QImage picture = RenderCheckmarkGroupPreviewImage(settings, description, KV::CSize(300, 200), nullptr);
        // ASSERT ends the test on a wrong size, because the pixel reads below would then fall
        // outside the picture.
        ASSERT_EQ(picture.size(), QSize(300, 200));
        EXPECT_EQ(picture.pixel(0, 0), grey) << "the whole picture is framed";
        EXPECT_EQ(picture.pixel(299, 199), grey);
        EXPECT_EQ(qAlpha(picture.pixel(150, 100)), 255);
        // The group's frame lies 20 pixels in on the side that limits it.
        const bool wide = picture.pixel(20, 100) == grey && picture.pixel(279, 100) == grey;
        const bool tall = picture.pixel(150, 20) == grey && picture.pixel(150, 179) == grey;
        EXPECT_TRUE(wide || tall);
        EXPECT_GT(InkIn(picture, QRect(21, 21, 258, 158)), 20) << "the group's texts and boxes";
        // Columns 1 to 18 lie between the picture's own frame at column 0 and the margin. Ink
        // there would mean that something besides the group was drawn.
        EXPECT_EQ(InkIn(picture, QRect(1, 1, 18, 198)), 0) << "white beside the group";
        if (c.dragged) {
            // A dragged area smaller than the group: its dotted outline is the
            // only difference.
            const KV::CSize drag(200, 100);
            // All arguments but the dragged size match the first call, so every differing pixel
            // comes from the outline.
            const QImage outlined =
                RenderCheckmarkGroupPreviewImage(settings, description, KV::CSize(300, 200), &drag);
            int changed = 0;
            for (int y = 0; y < 200; ++y) {
                for (int x = 0; x < 300; ++x) {
                    changed += outlined.pixel(x, y) != picture.pixel(x, y) ? 1 : 0;
                }
            }
            EXPECT_GT(changed, 10);
            // The limit is the perimeter of the whole picture, 1000 pixels, against 60000 in its
            // area. A filled rectangle would go far past it.
            EXPECT_LT(changed, 2 * (300 + 200)) << "an outline, not a fill";
        }
    }
    EXPECT_EQ(GetBlockKindsApplication(), before) << "the open form's data model is back";
    EXPECT_THROW(RenderCheckmarkGroupPreviewImage(settings, CCheckmarkGroupDescription(), KV::CSize(40, 200), nullptr),
        KV::CInternalException);
}

TEST(PageBackdrop, FramesThePageInBlackOverItsShadow)
{
    const QImage backdrop = RenderPageBackdrop(KV::CSize(100, 80), KV::CRect(20, 10, 60, 50));
    // The frame lies just outside the page rectangle. Left 20 and top 10 put it at 19 and 9, while
    // right 60 and bottom 50 are exclusive and are themselves the first column and row outside.
    EXPECT_EQ(backdrop.pixel(19, 30), qRgb(0, 0, 0));
    EXPECT_EQ(backdrop.pixel(60, 30), qRgb(0, 0, 0));
    EXPECT_EQ(backdrop.pixel(30, 9), qRgb(0, 0, 0));
    EXPECT_EQ(backdrop.pixel(30, 50), qRgb(0, 0, 0));
    EXPECT_EQ(qAlpha(backdrop.pixel(99, 79)), 255);
    // An empty rectangle is valid input and means a backdrop without a page.
    const QImage plain = RenderPageBackdrop(KV::CSize(100, 80), KV::CRect());
    EXPECT_NE(plain.pixel(19, 30), qRgb(0, 0, 0)) << "no page, no frame";
}

} // namespace
