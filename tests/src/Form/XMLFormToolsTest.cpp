// XML writers of line and text formats: the width converted by the page, the
// colour named as the page's colour mode shows it, the style bits, and null
// formats.
#include "Form/XMLFormTools.h"

#include "TestLayout.h"

#include <gtest/gtest.h>

namespace {

using KV::CPtr;

// Style and width are public: the test changes them on one format between two writes and needs no
// new object.
class CTestLineFormat : public ILineFormatInfo {
public:
    CTestLineFormat(int style, int width, CColorInfo* color) : style(style), width(width), color(color) {}
    int GetLineStyle() const override { return style; }
    int GetLineWidth() const override { return width; }
    CColorInfo* GetLineColor() const override { return color.Ptr(); }

    int style;
    int width;
    CPtr<CColorInfo> color;
};

// Only what the writer reads answers; the setters belong to the text engine.
class CTestCharFormat : public ICharFormatInfo {
public:
    CTestCharFormat(std::uint32_t style, CColorInfo* color) : style(style), color(color) {}
    std::uint32_t GetAttributes() const override { return style; }
    void SetAttributes(std::uint32_t, std::uint32_t) override { KV_INTERNAL_ERROR(); }
    const KV::CUnicodeString& GetFontName() const override { return name; }
    void SetFontName(const KV::CUnicodeString&) override { KV_INTERNAL_ERROR(); }
    // The expected text below holds this 11 as its FontSize, so the two change together.
    int GetFontSize() const override { return 11; }
    void SetFontSize(int) override { KV_INTERNAL_ERROR(); }
    int GetScale() const override { return 100; }
    void SetScale(int) override { KV_INTERNAL_ERROR(); }
    int GetSpacing() const override { return 0; }
    void SetSpacing(int) override { KV_INTERNAL_ERROR(); }
    int GetRaising() const override { return 0; }
    void SetRaising(int) override { KV_INTERNAL_ERROR(); }
    const CColorInfo* GetColor() const override { return color.Ptr(); }
    CColorInfo* GetColor() override { return color.Ptr(); }
    void SetBold(bool) override { KV_INTERNAL_ERROR(); }
    void SetItalic(bool) override { KV_INTERNAL_ERROR(); }
    void SetUnderline(bool) override { KV_INTERNAL_ERROR(); }
    void SetStrikeOut(bool) override { KV_INTERNAL_ERROR(); }

    std::uint32_t style;
    KV::CUnicodeString name{u"Times & Co"};
    CPtr<CColorInfo> color;
};

struct XmlFormToolsFixture : ::testing::Test {
    // The text writer is handed no page, so the colour has to be attached to the page's colour
    // system for the colour mode to reach it.
    XmlFormToolsFixture() { color->AttachColorSystem(page->GetColorSystem()); }
    // The body runs before color and page are destroyed, so the colour is detached while the
    // page's colour system still exists.
    ~XmlFormToolsFixture() override { color->AttachColorSystem(nullptr); }

    CPtr<CTestLayout> page{new CTestLayout};
    CPtr<CColorInfo> color{new CCommonColorInfo(CColorValue(DC_MiddleDropout, 0x123456))};
};

// Mode, resolution, width and style change on the same page and format, so each later expectation
// depends on the lines before it.
TEST_F(XmlFormToolsFixture, LineFormat)
{
    page->GetColorSystem()->SetMode(CM_Gray);
    CPtr<CTestLineFormat> line(new CTestLineFormat(2, 254, color.Ptr()));
    // 2.54 mm at 300 dots per inch is 30 dots.
    EXPECT_EQ(XmlLineFormatElement(page.Ptr(), line.Ptr()).ToUtf8(),
        "\n<LineFormat>\n<Width>30</Width>\n<Style>Dot</Style>\n<LineColor>MiddleDropout</LineColor>\n</LineFormat>");

    // The page's resolution and colour mode count: in BlackWhite an ordinary
    // MiddleDropout colour shows as Black.
    page->resolution = 600;
    // The colour object keeps its value; the mode alone turns the written name from MiddleDropout
    // to Black.
    page->GetColorSystem()->SetMode(CM_BlackWhite);
    line->width = 10; // 0.1 mm at 600 dots per inch: 2.36 dots
    EXPECT_EQ(XmlLineFormatElement(page.Ptr(), line.Ptr()).ToUtf8(),
        "\n<LineFormat>\n<Width>2</Width>\n<Style>Dot</Style>\n<LineColor>Black</LineColor>\n</LineFormat>");

    // Style 4 has no name in the writer and raises an internal error, as a null format does;
    // neither gives an empty element.
    line->style = 4;
    EXPECT_THROW(XmlLineFormatElement(page.Ptr(), line.Ptr()), KV::CInternalException);
    EXPECT_THROW(XmlLineFormatElement(page.Ptr(), nullptr), KV::CInternalException);
    // Replaces the rejected style 4, so that the exception below comes from the null page.
    line->style = 0;
    EXPECT_THROW(XmlLineFormatElement(nullptr, line.Ptr()), KV::CInternalException);
}

TEST_F(XmlFormToolsFixture, TextFormat)
{
    // Unlike the line writer, the text writer accepts a null format and answers with an empty
    // string.
    EXPECT_TRUE(XmlTextFormatElement(nullptr).IsEmpty());

    page->GetColorSystem()->SetMode(CM_Gray);
    // Two of the four style bits are set, and the expected text has bold and underline true, the
    // other two false. The ampersand of the font name has to come out escaped.
    CPtr<CTestCharFormat> format(new CTestCharFormat(0b0101, color.Ptr()));
    EXPECT_EQ(XmlTextFormatElement(format.Ptr()).ToUtf8(),
        "\n<TextFormat>\n<FontName>Times &amp; Co</FontName>\n<FontSize>11</FontSize>"
        "\n<IsFontBold>true</IsFontBold>\n<IsFontUnderline>true</IsFontUnderline>"
        "\n<IsFontItalic>false</IsFontItalic>\n<IsFontStrikeout>false</IsFontStrikeout>"
        "\n<TextColor>MiddleDropout</TextColor>\n</TextFormat>");

    // Each style bit lands in its own element.
    struct Case {
        std::uint32_t style;
        const char* present;
    } cases[] = {
        {FS_Bold, "<IsFontBold>true"},
        {FS_Italic, "<IsFontItalic>true"},
        {FS_Underline, "<IsFontUnderline>true"},
        {FS_StrikeOut, "<IsFontStrikeout>true"},
    };
    for (const Case& c : cases) {
        // Assigning the style replaces all its bits, so nothing of the previous case is left in
        // the reused format.
        format->style = c.style;
        const std::string text = XmlTextFormatElement(format.Ptr()).ToUtf8();
        EXPECT_NE(text.find(c.present), std::string::npos) << c.style;
        size_t count = 0;
        // Counts the elements written as true. The expected element being present and a count of 1
        // together show that the bit reached no other element.
        for (size_t at = text.find(">true<"); at != std::string::npos; at = text.find(">true<", at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, 1U) << c.style;
    }
}

} // namespace
