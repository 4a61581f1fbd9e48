// The font cache of layout and drawing: one font per distinct logical font,
// heights from the device resolution and the scale, widths from the character
// scale, escapement from the orientation, and face names cut to fit.
#include "TextLayout/FormatedTextFontsHolder.h"
#include "TextLayout/FormatedText.h"

#include "LayoutTestTools.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using layouttest::CScreenContext;

KV::CPtr<CFormatedChar> character(const char16_t* face = u"Arial", int size = 12)
{
    // Each call makes a new character and changes its format separately, so two characters from
    // here can have equal values without being the same object.
    KV::CPtr<CFormatedChar> c(new CFormatedChar(u'a'));
    c->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetFontName(face); });
    c->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetFontSize(size); });
    return c;
}

std::u16string faceOf(const LOGFONTW& log)
{
    // The conversion reads up to the first zero, so it relies on the holder ending even a
    // shortened name with one.
    return std::u16string(log.lfFaceName);
}

TEST(FormatedTextFontsHolder, CharactersWhoseFormatsMakeTheSameLogicalFontShareOneFont)
{
    CScreenContext screen;
    CFormatedTextFontsHolder holder(screen.dc, 1, 1, 0);
    const KV::CPtr<CFormatedChar> first = character();
    const KV::CPtr<CFormatedChar> same = character();
    KV::CPtr<CFormatedChar> decorated = character();
    // None of these five changes has a place in the logical font the holder builds. If one had,
    // every such variation would cost another font.
    decorated->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetUnderline(true); });
    decorated->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetStrikeOut(true); });
    decorated->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetSpacing(150); });
    decorated->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetRaising(-300); });
    decorated->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.GetColor()->SetDropoutColor(DC_MiddleDropout); });
    KV::CPtr<CFormatedChar> bold = character();
    bold->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetBold(true); });

    WEX::CFont* font = holder.GetFont(first.Ptr());
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(font->IsNull());
    // The same pointer must come back for the same character; for an equal character below, the
    // holder has to find the font by comparing logical fonts.
    EXPECT_EQ(holder.GetFont(first.Ptr()), font);
    EXPECT_EQ(holder.GetFont(same.Ptr()), font) << "another format object of the same values";
    EXPECT_EQ(holder.GetFont(decorated.Ptr()), font) << "lines, spacing, raising and colour are not part of the font";
    EXPECT_EQ(holder.GetLogFont(decorated.Ptr()).lfUnderline, 0);
    EXPECT_EQ(holder.GetLogFont(decorated.Ptr()).lfStrikeOut, 0);
    EXPECT_NE(holder.GetFont(bold.Ptr()), font);
    EXPECT_EQ(holder.GetLogFont(bold.Ptr()).lfWeight, FW_BOLD);
    EXPECT_EQ(holder.GetLogFont(first.Ptr()).lfWeight, FW_NORMAL);
}

// Between passes the holder forgets its characters (their formats may have
// changed) and keeps its fonts (runs formed before still use them).
TEST(FormatedTextFontsHolder, ForgettingCharactersReadsTheirFormatsAgainAndKeepsTheFonts)
{
    CScreenContext screen;
    CFormatedTextFontsHolder holder(screen.dc, 1, 1, 0);
    KV::CPtr<CFormatedChar> c = character();
    WEX::CFont* regular = holder.GetFont(c.Ptr());
    // The holder does not notice this change, because it has already tied the character's address
    // to a font. Callers must call ForgetCharacters before they ask again.
    c->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetBold(true); });
    EXPECT_EQ(holder.GetFont(c.Ptr()), regular) << "within a pass a character is known by its address";

    // This drops the link from characters to fonts and leaves the fonts alone, so the pointer in
    // regular stays valid.
    holder.ForgetCharacters();
    WEX::CFont* bold = holder.GetFont(c.Ptr());
    EXPECT_NE(bold, regular);
    EXPECT_EQ(holder.GetLogFont(c.Ptr()).lfWeight, FW_BOLD);
    EXPECT_FALSE(regular->IsNull()) << "the font of the first pass is still there";
    // Going back to regular must lead to the first font and not to a third one, so fonts do not
    // pile up when a format switches back and forth.
    c->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetBold(false); });
    holder.ForgetCharacters();
    EXPECT_EQ(holder.GetFont(c.Ptr()), regular) << "an equal logical font finds the kept font";
}

TEST(FormatedTextFontsHolder, TheLogicalFontCarriesTheFormatsFaceStyleAndQuality)
{
    CScreenContext screen;
    CFormatedTextFontsHolder holder(screen.dc, 1, 1, 0);
    KV::CPtr<CFormatedChar> c = character(u"Times New Roman");
    c->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetItalic(true); });
    const LOGFONTW& log = holder.GetLogFont(c.Ptr());
    EXPECT_EQ(faceOf(log), u"Times New Roman");
    EXPECT_EQ(log.lfItalic, 1);
    EXPECT_EQ(log.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(log.lfQuality, CLEARTYPE_QUALITY);
    EXPECT_EQ(log.lfWidth, 0) << "scale 100 keeps the face's own width";
}

TEST(FormatedTextFontsHolder, HeightsFollowTheResolutionAndTheScaleAt96DotsPerInch)
{
    CScreenContext screen;
    struct Case {
        int size, numerator, denominator, height;
    } cases[] = {{12, 1, 1, -16}, {10, 1, 1, -13}, {12, 2, 1, -32}, {12, 1, 3, -5}, {9, 3, 2, -18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The scale is fixed when a holder is made, so each case needs a new one.
        CFormatedTextFontsHolder holder(screen.dc, c.numerator, c.denominator, 0);
        EXPECT_EQ(holder.GetLogFont(character(u"Arial", c.size).Ptr()).lfHeight, c.height);
    }
}

TEST(FormatedTextFontsHolder, AScaleOtherThan100SetsTheWidthFromTheAverageCharacterWidth)
{
    CScreenContext screen;
    CFormatedTextFontsHolder holder(screen.dc, 1, 1, 0);
    // Size 24 is 32 pixels high at this resolution, large enough for half and one and a half
    // widths to differ clearly after rounding.
    const KV::CPtr<CFormatedChar> natural = character(u"Arial", 24);
    KV::CPtr<CFormatedChar> narrow = character(u"Arial", 24);
    narrow->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetScale(50); });
    KV::CPtr<CFormatedChar> wide = character(u"Arial", 24);
    wide->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetScale(150); });

    TEXTMETRICA metrics{};
    // The metrics describe the font selected at the moment, so the natural font is selected first.
    // The earlier object is kept to be put back later.
    HGDIOBJ old = SelectObject(screen.dc, *holder.GetFont(natural.Ptr()));
    GetTextMetricsA(screen.dc, &metrics);
    SIZE naturalExtent{};
    GetTextExtentPoint32W(screen.dc, u"abcdefgh", 8, &naturalExtent);
    // With an average width of 0 the widths expected below would also be 0, which Windows reads as
    // the face's own width, and the test would prove nothing.
    ASSERT_GT(metrics.tmAveCharWidth, 0);
    // The cast cuts off the fraction: an average width of 15 gives 7 for scale 50 and 22 for scale
    // 150.
    EXPECT_EQ(holder.GetLogFont(narrow.Ptr()).lfWidth, static_cast<LONG>(0.5 * metrics.tmAveCharWidth));
    EXPECT_EQ(holder.GetLogFont(wide.Ptr()).lfWidth, static_cast<LONG>(1.5 * metrics.tmAveCharWidth));

    SelectObject(screen.dc, *holder.GetFont(narrow.Ptr()));
    SIZE narrowExtent{};
    GetTextExtentPoint32W(screen.dc, u"abcdefgh", 8, &narrowExtent);
    // The old object goes back before the holder is destroyed, because a font must not be deleted
    // while it is selected in a device context.
    SelectObject(screen.dc, old);
    // The tolerance of 3 pixels over eight characters allows for the fraction cut from the width
    // and for whole-pixel advances.
    EXPECT_NEAR(narrowExtent.cx, naturalExtent.cx / 2, 3) << "the face is stretched across, not made smaller";
    EXPECT_EQ(narrowExtent.cy, naturalExtent.cy);
}

TEST(FormatedTextFontsHolder, TheOrientationTurnsTheFont)
{
    CScreenContext screen;
    const KV::CPtr<CFormatedChar> c = character();
    // Escapement counts tenths of a degree counterclockwise, so 900 is a quarter turn to the left
    // and -900 one to the right. lfOrientation must match, so that the letters turn with their
    // line.
    for (const auto& [orientation, escapement] : {std::pair{0, 0}, std::pair{1, 900}, std::pair{2, -900}}) {
        CFormatedTextFontsHolder holder(screen.dc, 1, 1, orientation);
        EXPECT_EQ(holder.GetLogFont(c.Ptr()).lfEscapement, escapement);
        EXPECT_EQ(holder.GetLogFont(c.Ptr()).lfOrientation, escapement);
    }
    // The constructor accepts the unknown orientation 3; the error comes when the first font is
    // asked for.
    CFormatedTextFontsHolder wrong(screen.dc, 1, 1, 3);
    EXPECT_THROW(wrong.GetFont(c.Ptr()), KV::CInternalException);
}

TEST(FormatedTextFontsHolder, AFaceNameKeepsAtMost31Characters)
{
    CScreenContext screen;
    CFormatedTextFontsHolder holder(screen.dc, 1, 1, 0);
    // The face name field has 32 places including the terminating zero, so 31 characters (26
    // letters and 5 digits here) are the longest name that fits whole.
    const std::u16string name31 = u"Abcdefghijklmnopqrstuvwxyz01234";
    ASSERT_EQ(name31.size(), 31u);
    EXPECT_EQ(faceOf(holder.GetLogFont(character(name31.c_str()).Ptr())), name31);
    // With five more digits the name has 36 characters, and the last five are cut off without an
    // error.
    EXPECT_EQ(faceOf(holder.GetLogFont(character((name31 + u"56789").c_str()).Ptr())), name31);
}

TEST(FormatedTextFontsHolder, ANullCharacterIsAnInternalError)
{
    // The holder is made without a device context, which its construction must accept.
    CFormatedTextFontsHolder holder(nullptr, 1, 1, 0);
    EXPECT_THROW(holder.GetFont(nullptr), KV::CInternalException);
    EXPECT_THROW(holder.GetLogFont(nullptr), KV::CInternalException);
}

TEST(IsSameLogFont, EveryFieldAndTheFaceNameUpToItsEndCount)
{
    LOGFONTW a{};
    a.lfHeight = -16;
    // copy writes five letters and no terminating zero; the zeroed structure supplies it.
    std::u16string(u"Arial").copy(a.lfFaceName, 5);
    LOGFONTW b = a;
    // The name ends at index 5, so index 7 lies in the unused rest. A comparison of the whole
    // structure byte by byte would wrongly call these fonts different.
    b.lfFaceName[7] = u'x'; // after the terminating zero
    EXPECT_TRUE(IsSameLogFont(a, b));
    b = a;
    b.lfFaceName[0] = u'a';
    EXPECT_FALSE(IsSameLogFont(a, b)) << "the face name compares case-sensitively";
    // Each case starts from a fresh copy of a, so a single field differs and the result can be put
    // down to it.
    b = a;
    b.lfQuality = CLEARTYPE_QUALITY;
    EXPECT_FALSE(IsSameLogFont(a, b));
}

} // namespace
