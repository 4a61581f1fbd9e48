// Fonts from logical fonts: heights, metrics from the faces' own tables, the
// standard names resolved to their metric-compatible faces, and text drawn
// where it is measured.
#include "GdiCanvas.h"
#include "win/WinFontFallback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A font selected into a device context for the scope.
class CFontScope {
public:
    // Members are initialised in declaration order, so dc is set and the font created before the
    // body runs. SelectObject hands back the font it displaced, which is kept so that the
    // destructor can put it back.
    CFontScope(HDC dc, const LOGFONTW& log) : dc(dc), font(CreateFontIndirectW(&log)) { old = SelectObject(dc, font); }
    ~CFontScope()
    {
        // The old font goes back before the delete: a GDI object should not be deleted while it is
        // selected into a device context. Nested scopes on one device context unwind in reverse
        // order, each restoring what it found.
        SelectObject(dc, old);
        DeleteObject(font);
    }

private:
    HDC dc;
    HFONT font;
    HGDIOBJ old;
};

// Reads the family name of the font selected in dc, which is the face realized and may differ from
// the name requested. A first call with no buffer asks for the size including the strings behind
// the structure, and a second call fills a buffer of that size.
std::u16string familyOf(HDC dc)
{
    const UINT size = GetOutlineTextMetricsW(dc, 0, nullptr);
    std::vector<unsigned char> buffer(size);
    auto* otm = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
    GetOutlineTextMetricsW(dc, size, otm);
    // The otmp name members hold byte offsets from the start of the structure, although they are
    // declared as pointers. Hence the cast to an integer and the addition to the start of the
    // buffer; following the member as a pointer would read a wild address.
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.data() + reinterpret_cast<std::uintptr_t>(otm->otmpFamilyName)));
}

struct CInkBox {
    // The start values describe an empty box: left and top lie beyond any canvas, right and bottom
    // before it, so the first ink pixel replaces all four. A box that stays empty has left >
    // right.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

// Scans the whole canvas and returns the smallest box around its ink. Both ends are inclusive: a
// single ink pixel at (5, 7) gives left = right = 5 and top = bottom = 7. Callers that need a RECT
// must add one to right and bottom.
CInkBox inkBox(const CGdiCanvas& canvas)
{
    CInkBox box;
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            if (canvas.IsInk(x, y)) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

TEST(GdiFonts, StandardNamesResolveToTheLiberationFaces)
{
    HDC dc = CreateCompatibleDC(nullptr);
    struct Case {
        const char16_t* name;
        const char16_t* family;
    } cases[] = {{u"Arial", u"Liberation Sans"}, {u"Times New Roman", u"Liberation Serif"}, {u"Courier New", u"Liberation Mono"}};
    for (const Case& c : cases) {
        CFontScope font(dc, logFont(c.name, -16));
        // The two queries answer differently on purpose: the outline metrics name the face that
        // was found, while GetTextFaceW repeats the requested name.
        EXPECT_EQ(familyOf(dc), std::u16string(c.family));
        WCHAR face[LF_FACESIZE] = {};
        GetTextFaceW(dc, LF_FACESIZE, face);
        EXPECT_EQ(std::u16string(face), std::u16string(c.name)) << "the name asked for is the name reported";
    }
    DeleteDC(dc);
}

TEST(GdiFonts, NegativeHeightIsTheCharacterHeightAndPositiveTheCellHeight)
{
    // Liberation Sans: 2048 units per em, Windows ascent 1854 and descent 434,
    // line gap 67: at 16 pixels per em the ascent is 14.48 and the descent 3.39.
    HDC dc = CreateCompatibleDC(nullptr);
    {
        CFontScope font(dc, logFont(u"Arial", -16));
        TEXTMETRICW tm{};
        ASSERT_TRUE(GetTextMetricsW(dc, &tm));
        EXPECT_EQ(tm.tmAscent, 14);
        EXPECT_EQ(tm.tmDescent, 3);
        // The height is the sum of the rounded parts, 14 + 3 = 17, and the internal leading is
        // what exceeds the em: 17 - 16 = 1. The line gap scales to 67 × 16 / 2048 = 0.52, reported
        // as an external leading of 1.
        EXPECT_EQ(tm.tmHeight, 17);
        EXPECT_EQ(tm.tmInternalLeading, 1);
        EXPECT_EQ(tm.tmExternalLeading, 1);
        EXPECT_EQ(tm.tmOverhang, 0);
        EXPECT_EQ(tm.tmAveCharWidth, 9); // 1187 × 16 / 2048 = 9.27
        EXPECT_EQ(tm.tmDigitizedAspectY, 96);
        EXPECT_EQ(tm.tmWeight, 400);
    }
    // A positive height asks for ascent plus descent, so the em comes out smaller: for a cell of
    // 40 it is 40 × 2048 / (1854 + 434) = 35.8. Ascent and descent are whole pixels, so the sum is
    // allowed to miss the request by one.
    for (int cell : {12, 17, 40, 100}) {
        CFontScope font(dc, logFont(u"Arial", cell));
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        EXPECT_NEAR(tm.tmHeight, cell, 1) << cell;
        // Height less internal leading is the em size, which has to stay below the cell. Equality
        // would mean that the positive height had been taken as a character height.
        EXPECT_LT(tm.tmHeight - tm.tmInternalLeading, cell) << cell;
    }
    {
        CFontScope font(dc, logFont(u"Arial", -40, FW_BOLD));
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 40);
        EXPECT_EQ(tm.tmWeight, 700);
    }
    DeleteDC(dc);
}

// Fonts made one after another share what was realized for an equal
// request: a request that differs in one field still answers its own face
// and metrics, and the first request its own again afterwards.
TEST(GdiFonts, RequestsDifferingInOneFieldAnswerTheirOwnMetrics)
{
    HDC dc = CreateCompatibleDC(nullptr);
    const LOGFONTW base = logFont(u"Arial", -16);
    struct CMeasured {
        TEXTMETRICW tm{};
        std::u16string family;
    };
    // The font lives just as long as the call: it is created, selected, measured, deselected and
    // deleted here. Two calls with equal requests therefore use two separately created fonts,
    // which is what exercises the sharing.
    const auto measure = [dc](const LOGFONTW& log) {
        CFontScope font(dc, log);
        CMeasured measured;
        GetTextMetricsW(dc, &measured.tm);
        measured.family = familyOf(dc);
        return measured;
    };
    // The reference taken before any variation. The predicates below capture it by reference, and
    // the loop compares later measurements of the base request with it.
    const CMeasured first = measure(base);
    struct CCase {
        const char* name;
        std::function<void(LOGFONTW&)> change;
        std::function<bool(const CMeasured&)> ownValue;
    };
    // Each entry changes one field of the base request and names a metric that shows the change.
    // The positive height of 16 gives a smaller font than -16, because the leading has to fit
    // inside it: a cell of about 16 against 17. The face entry copies the terminating null along
    // with the name, so nothing of the old name can follow it.
    const CCase cases[] = {
        {"height", [](LOGFONTW& log) { log.lfHeight = -32; },
            [&](const CMeasured& m) { return m.tm.tmHeight > first.tm.tmHeight; }},
        {"positive height", [](LOGFONTW& log) { log.lfHeight = 16; },
            [&](const CMeasured& m) { return m.tm.tmHeight < first.tm.tmHeight; }},
        {"width", [](LOGFONTW& log) { log.lfWidth = 20; },
            [&](const CMeasured& m) { return m.tm.tmAveCharWidth > first.tm.tmAveCharWidth; }},
        {"weight", [](LOGFONTW& log) { log.lfWeight = FW_BOLD; },
            [](const CMeasured& m) { return m.tm.tmWeight == 700; }},
        {"italic", [](LOGFONTW& log) { log.lfItalic = 1; }, [](const CMeasured& m) { return m.tm.tmItalic != 0; }},
        {"underline", [](LOGFONTW& log) { log.lfUnderline = 1; },
            [](const CMeasured& m) { return m.tm.tmUnderlined != 0; }},
        {"strike-out", [](LOGFONTW& log) { log.lfStrikeOut = 1; },
            [](const CMeasured& m) { return m.tm.tmStruckOut != 0; }},
        {"face", [](LOGFONTW& log) { std::memcpy(log.lfFaceName, u"Courier New", sizeof(u"Courier New")); },
            [](const CMeasured& m) { return m.family == u"Liberation Mono"; }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        LOGFONTW changed = base;
        c.change(changed);
        // The base request is measured directly before and after the changed one. If a lookup
        // ignored the changed field, either the changed request would answer with the base metrics
        // or the second base request with the changed ones.
        measure(base);
        EXPECT_TRUE(c.ownValue(measure(changed)));
        const CMeasured again = measure(base);
        EXPECT_EQ(again.family, first.family);
        EXPECT_EQ(std::memcmp(&again.tm, &first.tm, sizeof first.tm), 0);
    }
    DeleteDC(dc);
}

TEST(GdiFonts, OutlineMetricsCarryTheItalicAngleOfTheFace)
{
    HDC dc = CreateCompatibleDC(nullptr);
    {
        CFontScope font(dc, logFont(u"Arial", -40, FW_NORMAL, true));
        OUTLINETEXTMETRICW otm{};
        // The structure alone, without the names behind it.
        EXPECT_GT(GetOutlineTextMetricsW(dc, sizeof(otm), &otm), sizeof(otm));
        // The angle is in tenths of a degree, counter-clockwise from the vertical, so a face
        // leaning right is negative: -120 is 12 degrees. The -163 of the serif face below is 16.3
        // degrees.
        EXPECT_EQ(otm.otmItalicAngle, -120);
        EXPECT_EQ(otm.otmEMSquare, 2048u);
        // An italic face reports 255 in tmItalic, not 1, so callers should test for non-zero.
        EXPECT_EQ(otm.otmTextMetrics.tmItalic, 255);
    }
    {
        CFontScope font(dc, logFont(u"Times New Roman", -40, FW_NORMAL, true));
        OUTLINETEXTMETRICW otm{};
        GetOutlineTextMetricsW(dc, sizeof(otm), &otm);
        EXPECT_EQ(otm.otmItalicAngle, -163);
    }
    {
        CFontScope font(dc, logFont(u"Arial", -40));
        OUTLINETEXTMETRICW otm{};
        GetOutlineTextMetricsW(dc, sizeof(otm), &otm);
        EXPECT_EQ(otm.otmItalicAngle, 0);
    }
    DeleteDC(dc);
}

// The names, the character set and the italic flag of a font as GDI reports
// them: those of the face found, so that a caller can refuse a substitute.
TEST(GdiFonts, MetricsReportTheFaceFoundNotTheRequest)
{
    HDC dc = CreateCompatibleDC(nullptr);
    struct Row {
        const char* name;
        const char16_t* face;
        // The character set requested; reportedCharSet below is the one expected back. They differ
        // when the face does not cover the request.
        BYTE charSet;
        bool italic;
        const char* family;     // otmpFamilyName of the narrow form
        const char* fullFace;   // otmpFaceName
        BYTE reportedCharSet;
        BYTE reportedItalic;
    };
    // The Russian set is echoed because the face has it, while the Thai set falls back to
    // ANSI_CHARSET. Slant shows in the full face name and leaves the family name alone. A family
    // with no italic reports 0 although italic was asked for, and the leading @ of a vertical face
    // is kept in both names.
    const Row rows[] = {
        {"a metric-compatible stand-in", u"Arial", ANSI_CHARSET, false, "Liberation Sans", "Liberation Sans", ANSI_CHARSET, 0},
        {"a character set the face has", u"DejaVu Sans", RUSSIAN_CHARSET, false, "DejaVu Sans", "DejaVu Sans", RUSSIAN_CHARSET, 0},
        {"a character set the face lacks", u"DejaVu Sans", THAI_CHARSET, false, "DejaVu Sans", "DejaVu Sans", ANSI_CHARSET, 0},
        {"an oblique face", u"DejaVu Sans", ANSI_CHARSET, true, "DejaVu Sans", "DejaVu Sans Oblique", ANSI_CHARSET, 255},
        {"a family without italic", u"WenQuanYi Micro Hei", DEFAULT_CHARSET, true, "WenQuanYi Micro Hei",
            "WenQuanYi Micro Hei", ANSI_CHARSET, 0},
        {"a vertical face", u"@WenQuanYi Micro Hei", DEFAULT_CHARSET, false, "@WenQuanYi Micro Hei",
            "@WenQuanYi Micro Hei", ANSI_CHARSET, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LOGFONTW log = logFont(row.face, -1000, FW_NORMAL, row.italic);
        log.lfCharSet = row.charSet;
        CFontScope font(dc, log);
        // The narrow form has its own size, since its structure and its strings are made of bytes.
        // A size from the wide form would not do here.
        const UINT size = GetOutlineTextMetricsA(dc, 0, nullptr);
        ASSERT_GT(size, sizeof(OUTLINETEXTMETRICA));
        std::vector<char> buffer(size);
        auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(buffer.data());
        // With a buffer of the full size the call returns the number of bytes written, which must
        // equal the size announced. The names are read at offsets into the buffer, as in familyOf.
        ASSERT_EQ(GetOutlineTextMetricsA(dc, size, otm), size);
        EXPECT_STREQ(buffer.data() + reinterpret_cast<std::uintptr_t>(otm->otmpFamilyName), row.family);
        EXPECT_STREQ(buffer.data() + reinterpret_cast<std::uintptr_t>(otm->otmpFaceName), row.fullFace);
        EXPECT_EQ(otm->otmTextMetrics.tmCharSet, row.reportedCharSet);
        EXPECT_EQ(otm->otmTextMetrics.tmItalic, row.reportedItalic);
        EXPECT_EQ(otm->otmTextMetrics.tmLastChar, 0xFF);
    }
    // The comparison ignores case and accepts the vertical form when both names carry the @. It is
    // the pair that counts: Liberation Sans stands in for Arial, but not for Verdana.
    EXPECT_TRUE(IsMetricCompatibleFace(u"arial", u"Liberation Sans"));
    EXPECT_TRUE(IsMetricCompatibleFace(u"@Courier New", u"@Liberation Mono"));
    EXPECT_FALSE(IsMetricCompatibleFace(u"Arial", u"DejaVu Sans"));
    EXPECT_FALSE(IsMetricCompatibleFace(u"Verdana", u"Liberation Sans"));
    DeleteDC(dc);
}

// The narrow forms measure what a byte stands for in the font's character set.
TEST(GdiFonts, NarrowFormsMeasureTheCharacterOfTheByte)
{
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW log = logFont(u"DejaVu Sans", -1000);
    // The character set selects the code page through which the narrow calls read a byte. In the
    // Russian one, Windows-1251, byte 0xC6 is U+0416, so the narrow and wide queries below must
    // reach the same glyph.
    log.lfCharSet = RUSSIAN_CHARSET;
    CFontScope font(dc, log);
    ABC narrow{};
    ABC wide{};
    ASSERT_TRUE(GetCharABCWidthsA(dc, 0xC6, 0xC6, &narrow));
    ASSERT_TRUE(GetCharABCWidthsW(dc, 0x0416, 0x0416, &wide));
    EXPECT_EQ(narrow.abcA, wide.abcA);
    EXPECT_EQ(narrow.abcB, wide.abcB);
    EXPECT_EQ(narrow.abcC, wide.abcC);
    // A FIXED is written fraction first, so {0, 1} is 1.0 and {0, 0} is zero. The four entries are
    // eM11, eM12, eM21 and eM22.
    const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS byByte{};
    GLYPHMETRICS byChar{};
    // GGO_METRICS fills the GLYPHMETRICS and needs no bitmap buffer, hence the zero size and null
    // pointer. Zero is not the failure value here; GDI_ERROR is.
    ASSERT_NE(GetGlyphOutlineA(dc, 0xC6, GGO_METRICS, &byByte, 0, nullptr, &identity), GDI_ERROR);
    ASSERT_NE(GetGlyphOutlineW(dc, 0x0416, GGO_METRICS, &byChar, 0, nullptr, &identity), GDI_ERROR);
    EXPECT_EQ(byByte.gmBlackBoxX, byChar.gmBlackBoxX);
    EXPECT_EQ(byByte.gmptGlyphOrigin.y, byChar.gmptGlyphOrigin.y);
    // The range is inclusive and 0x100 is no byte, so the whole call has to fail even though 0xFF
    // alone would be valid.
    EXPECT_FALSE(GetCharABCWidthsA(dc, 0xFF, 0x100, &narrow));
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    EXPECT_EQ(tm.tmFirstChar, 0x20);
    EXPECT_EQ(tm.tmLastChar, 0xFF);
    DeleteDC(dc);
}

TEST(GdiFonts, ExtentsAreTheSumOfTheCharacterWidths)
{
    HDC dc = CreateCompatibleDC(nullptr);
    {
        CFontScope font(dc, logFont(u"Arial", -20));
        const char16_t* text = u"Wave";
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32W(dc, text, 4, &size));
        int sum = 0;
        for (int i = 0; i < 4; ++i) {
            int w = 0;
            // First and last character are both included, so a range of one character writes
            // exactly one int.
            GetCharWidthW(dc, text[i], text[i], &w);
            EXPECT_GT(w, 0);
            sum += w;
        }
        EXPECT_EQ(size.cx, sum);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        EXPECT_EQ(size.cy, tm.tmHeight);
        ABC abc{};
        GetCharABCWidthsW(dc, u'W', u'W', &abc);
        int w = 0;
        GetCharWidthW(dc, u'W', u'W', &w);
        // A is the space before the glyph, B its black width and C the space after; together they
        // make the advance. A and C may be negative while abcB is unsigned, so the cast keeps the
        // sum in signed arithmetic.
        EXPECT_EQ(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC, w);
        int fit = 0;
        int extents[4] = {};
        // The limit is one pixel short of the full width, so three of the four characters fit. The
        // running extents are expected for the whole string all the same: the last entry is the
        // full width.
        GetTextExtentExPointW(dc, text, 4, sum - 1, &fit, extents, &size);
        EXPECT_EQ(fit, 3);
        EXPECT_EQ(extents[3], sum);
    }
    {
        CFontScope font(dc, logFont(u"Courier New", -20));
        int widths[3] = {};
        // Fills three widths, for i, j and k. The narrow i and the wider k must match in a
        // fixed-pitch face.
        GetCharWidthW(dc, u'i', u'k', widths);
        EXPECT_EQ(widths[0], widths[2]);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        // The flag reads backwards: TMPF_FIXED_PITCH is set for a variable-pitch font and clear
        // for a fixed-pitch one.
        EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);
        // The font file's tables are there to be read.
        const DWORD head = 'h' | ('e' << 8) | ('a' << 16) | ('d' << 24);
        // The tag is packed with its first letter in the low byte, the order GetFontData expects.
        // A null buffer of size 0 asks for the length, and a head table has 54 bytes.
        EXPECT_EQ(GetFontData(dc, head, 0, nullptr, 0), 54u);
        unsigned char version[4] = {};
        EXPECT_EQ(GetFontData(dc, head, 0, version, 4), 4u);
        // Font tables are big-endian, so version 1.0 is stored as 00 01 00 00 and its major number
        // sits in the second byte.
        EXPECT_EQ(version[1], 1);
        // A part at an offset is the table's bytes there, cut at its end.
        unsigned char whole[54] = {};
        EXPECT_EQ(GetFontData(dc, head, 0, whole, sizeof whole), 54u);
        unsigned char part[20] = {};
        // Twenty bytes are asked for at offset 40, but the table ends at 54, so 14 are copied and
        // the count says so.
        EXPECT_EQ(GetFontData(dc, head, 40, part, sizeof part), 14u);
        EXPECT_TRUE(std::equal(part, part + 14, whole + 40));
        // An offset exactly at the end is valid and yields no bytes; one byte further is an error.
        EXPECT_EQ(GetFontData(dc, head, 54, part, 4), 0u);
        EXPECT_EQ(GetFontData(dc, head, 55, part, 4), GDI_ERROR);
        // The font file likewise.
        const DWORD fileSize = GetFontData(dc, 0, 0, nullptr, 0);
        ASSERT_GT(fileSize, 54u);
        std::vector<unsigned char> file(fileSize);
        EXPECT_EQ(GetFontData(dc, 0, 0, file.data(), fileSize), fileSize);
        // The file begins with the version 0x00010000 that marks TrueType outlines. The escapes
        // are four single bytes, and memcmp is needed because they include nulls.
        EXPECT_EQ(std::memcmp(file.data(), "\0\1\0\0", 4), 0);
        EXPECT_EQ(GetFontData(dc, 0, fileSize - 10, part, sizeof part), 10u);
        EXPECT_TRUE(std::equal(part, part + 10, file.end() - 10));
        EXPECT_EQ(GetFontData(dc, 0, fileSize + 1, part, 4), GDI_ERROR);
        // A tag the font does not have returns GDI_ERROR, which keeps a missing table apart from a
        // read of zero bytes.
        EXPECT_EQ(GetFontData(dc, 'x' | ('x' << 8) | ('x' << 16) | ('x' << 24), 0, nullptr, 0), GDI_ERROR);
    }
    DeleteDC(dc);
}

TEST(GdiText, TextIsDrawnInsideItsMeasuredCell)
{
    CGdiCanvas canvas(200, 80);
    CFontScope font(canvas.dc, logFont(u"Arial", -30));
    TEXTMETRICW tm{};
    GetTextMetricsW(canvas.dc, &tm);
    SIZE size{};
    GetTextExtentPoint32W(canvas.dc, u"HH", 2, &size);
    SetBkMode(canvas.dc, TRANSPARENT);
    TextOutW(canvas.dc, 20, 10, u"HH", 2);
    CInkBox box = inkBox(canvas);
    EXPECT_GE(box.left, 20);
    EXPECT_LT(box.right, 20 + size.cx);
    // Internal leading lies at the top of the cell, above the capitals, so ink should begin below
    // it; one pixel is allowed for rounding.
    EXPECT_GE(box.top, 10 + tm.tmInternalLeading - 1);
    EXPECT_LE(box.bottom, 10 + tm.tmAscent);
    EXPECT_GT(box.bottom, 10 + tm.tmAscent - 3) << "an H stands on the baseline";

    // Baseline alignment puts the baseline at the point; right alignment ends the text there.
    canvas.Clear(RGB(255, 255, 255));
    SetTextAlign(canvas.dc, TA_RIGHT | TA_BASELINE);
    TextOutW(canvas.dc, 150, 50, u"HH", 2);
    box = inkBox(canvas);
    // The baseline is at y = 50 and the letters stand on it, so their lowest ink is in row 49 or
    // slightly above.
    EXPECT_LE(box.bottom, 49);
    EXPECT_GE(box.bottom, 47);
    EXPECT_LT(box.right, 150);
    EXPECT_GE(box.left, 150 - size.cx);

    // Opaque background fills the whole cell.
    canvas.Clear(RGB(255, 255, 255));
    SetTextAlign(canvas.dc, TA_LEFT | TA_TOP);
    SetBkMode(canvas.dc, OPAQUE);
    SetBkColor(canvas.dc, RGB(0, 0, 255));
    TextOutW(canvas.dc, 20, 10, u"HH", 2);
    // The filled cell is half-open: it covers x from 20 to 20 + cx - 1 and y from 10 to 10 +
    // tmHeight - 1. The first two checks take opposite corners inside it, the next two the first
    // pixels beyond its right and bottom edges.
    EXPECT_EQ(canvas.At(20, 10), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(20 + size.cx - 1, 10 + tm.tmHeight - 1), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(20 + size.cx, 10), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(20, 10 + tm.tmHeight), RGB(255, 255, 255));
}

TEST(GdiText, UpdateCurrentPositionAndUnderline)
{
    CGdiCanvas canvas(200, 60);
    LOGFONTW log = logFont(u"Arial", -30);
    log.lfUnderline = 1;
    CFontScope font(canvas.dc, log);
    SetBkMode(canvas.dc, TRANSPARENT);
    // With TA_UPDATECP the text starts at the current position and the coordinates given to
    // TextOutW are ignored, so the 0, 0 below does not matter. Drawing then moves the position
    // right by the text's advance, from 10 to 10 + cx.
    SetTextAlign(canvas.dc, TA_UPDATECP | TA_BASELINE);
    MoveToEx(canvas.dc, 10, 40, nullptr);
    SIZE size{};
    GetTextExtentPoint32W(canvas.dc, u"ii", 2, &size);
    TextOutW(canvas.dc, 0, 0, u"ii", 2);
    POINT p{};
    GetCurrentPositionEx(canvas.dc, &p);
    EXPECT_EQ(p.x, 10 + size.cx);
    // The underline runs the whole width below the baseline, through the gap between the letters.
    bool found = false;
    // The thickness and exact row of the line are left open: one row from 40 to 45 that is solid
    // ink over the full advance is enough. Letters alone could not give such a row, because of the
    // gap between them.
    for (int y = 40; y < 46; ++y) {
        found = found || canvas.Row(y, 10, 10 + size.cx) == std::string(static_cast<std::size_t>(size.cx), '#');
    }
    EXPECT_TRUE(found);

    // Struck out: a full-width bar above the baseline, through the middle of the letters.
    canvas.Clear(RGB(255, 255, 255));
    LOGFONTW struck = logFont(u"Arial", -30);
    struck.lfStrikeOut = 1;
    // Selected on top of the underlined font, which is still alive; the scopes unwind in reverse
    // order. The width measured earlier still holds, since face and height are the same.
    CFontScope strikeFont(canvas.dc, struck);
    // Setting the alignment without TA_UPDATECP makes the coordinates passed to TextOutW count
    // again.
    SetTextAlign(canvas.dc, TA_BASELINE);
    TextOutW(canvas.dc, 10, 40, u"ii", 2);
    found = false;
    for (int y = 25; y < 40; ++y) {
        found = found || canvas.Row(y, 10, 10 + size.cx) == std::string(static_cast<std::size_t>(size.cx), '#');
    }
    EXPECT_TRUE(found);
}

TEST(GdiText, EscapementTurnsTheTextCounterClockwise)
{
    CGdiCanvas canvas(100, 160);
    LOGFONTW log = logFont(u"Arial", -30);
    // Both angles are in tenths of a degree, so 900 is a quarter turn. Escapement turns the line
    // of text and orientation the characters; equal values keep the letters upright on their
    // turned baseline.
    log.lfEscapement = 900;
    log.lfOrientation = 900;
    CFontScope font(canvas.dc, log);
    SetBkMode(canvas.dc, TRANSPARENT);
    SetTextAlign(canvas.dc, TA_BASELINE);
    TextOutW(canvas.dc, 50, 140, u"HHHH", 4);
    const CInkBox box = inkBox(canvas);
    SIZE size{};
    GetTextExtentPoint32W(canvas.dc, u"HHHH", 4, &size);
    // Reading from bottom to top: the text rises from the point, the glyphs stand left of it.
    EXPECT_GT(box.bottom - box.top, box.right - box.left);
    EXPECT_LE(box.bottom, 140);
    // The extent is measured along the baseline, so after the quarter turn cx limits the height of
    // the ink. The ascent now points left, and as H has no descender the ink stays left of x = 50.
    EXPECT_GE(box.top, 140 - size.cx);
    EXPECT_LT(box.right, 50);
}

TEST(GdiText, ClippedTextHasThePixelsOfTextUnderTheSameClip)
{
    // Text clipped to a rectangle against the same text drawn under a clip
    // region of that rectangle: rectangles that hold the ink exactly, cut a
    // pixel off one side, or hold it with room, around upright and italic
    // glyphs that reach beyond their advances, on a transparent and an
    // opaque background.
    struct CCase {
        const char16_t* text;
        bool italic;
        int bkMode;
    };
    const CCase cases[] = {{u"HH", false, TRANSPARENT}, {u"fjW", true, TRANSPARENT}, {u"fjW", true, OPAQUE},
        {u"Wj", false, OPAQUE}};
    for (const CCase& c : cases) {
        const int length = static_cast<int>(std::char_traits<char16_t>::length(c.text));
        // Draws the case's text at a fixed point, so that the canvases differ just in how the
        // clipping is asked for. The font is deselected again before the lambda returns.
        const auto draw = [&](CGdiCanvas& canvas, UINT options, const RECT* rect) {
            canvas.Clear(RGB(255, 255, 255));
            CFontScope font(canvas.dc, logFont(u"Arial", -30, FW_NORMAL, c.italic));
            SetBkMode(canvas.dc, c.bkMode);
            SetBkColor(canvas.dc, RGB(120, 200, 255));
            ExtTextOutW(canvas.dc, 30, 10, options, rect, c.text, static_cast<UINT>(length), nullptr);
        };
        CGdiCanvas whole(200, 70);
        draw(whole, 0, nullptr);
        const CInkBox ink = inkBox(whole);
        // An empty box has left > right, so this stops the test when nothing was drawn, before
        // rectangles are derived from meaningless bounds.
        ASSERT_LT(ink.left, ink.right);
        // The ink box includes its last column and row, whereas a RECT excludes its right and
        // bottom edges, hence the two additions.
        const RECT exact{ink.left, ink.top, ink.right + 1, ink.bottom + 1};
        const RECT rects[] = {exact, {exact.left + 1, exact.top, exact.right, exact.bottom},
            {exact.left, exact.top + 1, exact.right, exact.bottom},
            {exact.left, exact.top, exact.right - 1, exact.bottom},
            {exact.left, exact.top, exact.right, exact.bottom - 1},
            {exact.left - 3, exact.top - 3, exact.right + 3, exact.bottom + 3},
            {exact.left + 5, exact.top + 4, (exact.left + exact.right) / 2, exact.bottom - 2}};
        for (const RECT& rect : rects) {
            CGdiCanvas clipped(200, 70);
            // ETO_CLIPPED without ETO_OPAQUE makes the rectangle a clip and does not fill it. Any
            // background comes from the background mode.
            draw(clipped, ETO_CLIPPED, &rect);
            CGdiCanvas underClip(200, 70);
            // The clip has to be in place before the drawing and is taken off afterwards with the
            // saved state. By then draw has already put its font back.
            const int saved = SaveDC(underClip.dc);
            IntersectClipRect(underClip.dc, rect.left, rect.top, rect.right, rect.bottom);
            draw(underClip, 0, nullptr);
            RestoreDC(underClip.dc, saved);
            int differing = 0;
            int inked = 0;
            for (int y = 0; y < clipped.height; ++y) {
                for (int x = 0; x < clipped.width; ++x) {
                    differing += clipped.At(x, y) != underClip.At(x, y) ? 1 : 0;
                    inked += clipped.IsInk(x, y) ? 1 : 0;
                }
            }
            const std::string where = std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
                std::to_string(rect.right) + "," + std::to_string(rect.bottom);
            EXPECT_EQ(differing, 0) << where;
            // Two blank canvases would also agree in every pixel, so the clipped one must show a
            // minimum of ink for the comparison to mean something.
            EXPECT_GT(inked, 20) << where;
        }
    }
}

} // namespace
