// Reading text files by their byte-order mark, splitting lines, writing UTF-16
// files, the shared-files folders and rectangle alignment.
#include "Shared/KelvraExt.h"

#include "FileTestTools.h"

#include "kv/Errors.h"
#include "kv/Helpers.h"
#include "win/WinGdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

using KV::CUnicodeString;

// A mark decides the encoding. Without one, bytes valid as UTF-8 are read as UTF-8 and others as
// Windows-1252, where 0x80 is the euro sign. Zero characters become spaces, so the text is not cut
// at them.
TEST(KelvraExt, TextFilesAreReadByTheirByteOrderMark)
{
    // Bytes with zeros inside need an explicit length. Literals are split after a hex escape where
    // the next letter would be read as a further hex digit. In the odd last byte case, five bytes
    // are the mark, one whole unit and a lone byte that is dropped.
    struct Case {
        const char* what;
        std::string bytes;
        const char16_t* expected;
    } cases[] = {
        {"little-endian", std::string("\xFF\xFE" "a\0b\0", 6), u"ab"},
        {"big-endian", std::string("\xFE\xFF\0a\0b", 6), u"ab"},
        {"big-endian, odd count", std::string("\xFE\xFF\0a\0b\0c", 8), u"abc"},
        {"little-endian, odd count", std::string("\xFF\xFE" "a\0b\0c\0", 8), u"abc"},
        {"odd last byte", std::string("\xFF\xFE" "a\0b", 5), u"a"},
        {"mark only", "\xFF\xFE", u""},
        {"reversed mark only", "\xFE\xFF", u""},
        {"zero unit", std::string("\xFF\xFE" "a\0\0\0b\0", 8), u"a b"},
        {"UTF-8 without mark", "Gr\xC3\xBC\xC3\x9F" "e", u"Gr\u00fc\u00dfe"},
        {"Windows-1252", "Gr\xFC\xDF" "e \x80", u"Gr\u00fc\u00dfe \u20ac"},
        {"UTF-8 with mark", "\xEF\xBB\xBF" "\xE2\x82\xAC", u"\u20ac"},
        {"narrow zero bytes", std::string("a\0b", 3), u"a b"},
        {"one byte", "x", u"x"},
        {"empty", "", u""},
    };
    CTestFolder folder;
    for (const Case& c : cases) {
        const CUnicodeString path = folder.Path("text.txt");
        WriteBytes(path, c.bytes);
        EXPECT_EQ(ReadTextFile(path), CUnicodeString(c.expected)) << c.what;
    }
    EXPECT_THROW(ReadTextFile(folder.Path("missing.txt")), KV::CFileException);
}

// A line break ends a line and does not open another, so "a\n" is one line and an empty text none.
// CR LF counts as one break, but LF CR as two, which puts an empty line between a and b.
TEST(KelvraExt, SplitLines)
{
    struct Case {
        const char16_t* text;
        std::vector<std::u16string> lines;
    } cases[] = {
        {u"a\r\n\r\nb", {u"a", u"", u"b"}},
        {u"a\n", {u"a"}},
        {u"\na", {u"", u"a"}},
        {u"a\n\n", {u"a", u""}},
        {u"", {}},
        {u"a\rb\u000bc\u000cd\u2028e\u2029f", {u"a", u"b", u"c", u"d", u"e", u"f"}},
        {u"a\n\rb", {u"a", u"", u"b"}},
    };
    for (const Case& c : cases) {
        KV::CArray<CUnicodeString> lines;
        // The result must replace what the array held before, not be added to it.
        lines.Add(u"stale");
        const CUnicodeString text(c.text);
        SplitLines(text.Ptr(), text.Length(), lines);
        // Must stop the test on a difference, because the loop uses the same index for both lists.
        ASSERT_EQ(lines.Size(), static_cast<int>(c.lines.size())) << text.ToUtf8();
        for (int i = 0; i < lines.Size(); ++i) {
            EXPECT_EQ(std::u16string(lines[i].GetView()), c.lines[static_cast<std::size_t>(i)]) << text.ToUtf8();
        }
    }
}

TEST(KelvraExt, UnicodeTextIsWrittenWithItsMarkAndReadBack)
{
    CTestFolder folder;
    const CUnicodeString path = folder.Path("out.txt");
    WriteBytes(path, "longer old content");
    WriteUnicodeTextToFile(path, u"A\u20ac");
    // Two bytes of mark and two units of two bytes, low byte first, make six: no terminator is
    // written and nothing of the longer old content stays.
    EXPECT_EQ(ReadBytes(path), std::string("\xFF\xFE" "A\0\xAC\x20", 6));

    KV::CArray<CUnicodeString> lines;
    WriteUnicodeTextToFile(path, u"one\r\ntwo");
    ReadTextFileLines(path, lines);
    ASSERT_EQ(lines.Size(), 2);
    EXPECT_EQ(lines[1], CUnicodeString(u"two"));
}

TEST(KelvraExt, SharedFilesFoldersAreTakenRelativeToTheProgram)
{
    const CUnicodeString programFolder = KV::GetModuleDrivePath();
    const CUnicodeString ini = programFolder + u"SharedFiles.ini";
    // The entries cover spaces around the equals sign, an absolute path and a key without a value;
    // the lookups below also ask for a key in another letter case.
    WriteBytes(ini, "; folders of the shared files\n[folders]\nFonts = fonts/pdf\nCMaps=/usr/share/cmaps\nEmpty=\n");

    EXPECT_EQ(GetSharedFilesFolder(u"fonts", u""), programFolder + u"fonts/pdf");
    EXPECT_EQ(GetSharedFilesFolder(u"CMaps", u""), CUnicodeString(u"/usr/share/cmaps"));
    EXPECT_EQ(GetSharedFilesFolder(u"Missing", u""), programFolder);
    EXPECT_EQ(GetSharedFilesFolder(u"Missing", u"data"), programFolder + u"data");
    // A key that is present but empty wins over the default, so the result is the program folder
    // itself and not its data subfolder.
    EXPECT_EQ(GetSharedFilesFolder(u"Empty", u"data"), programFolder);

    // Besides cleaning up, this shows that the file is read at each call: Fonts gave a subfolder
    // before and now falls back to the program folder.
    QFile::remove(ini.ToQString());
    EXPECT_EQ(GetSharedFilesFolder(u"Fonts", u""), programFolder);
}

TEST(KelvraExt, RectanglesAlignToTheReference)
{
    const KV::CRect reference(10, 20, 110, 220);
    // The rectangle keeps its size of 30 by 40 and only moves. Horizontally 0 and 4 both mean the
    // left edge, 2 the right (110 - 30 = 80); vertically 8 means the bottom (220 - 40 = 180) and
    // 24 the centre (120 - 20 = 100).
    struct Case {
        int horizontal;
        int vertical;
        KV::CRect expected;
    } cases[] = {
        {0, 0, KV::CRect(10, 20, 40, 60)},
        {4, 8, KV::CRect(10, 180, 40, 220)},
        {2, 0, KV::CRect(80, 20, 110, 60)},
        // Centres with integer division: (10 + 110) / 2 - (0 + 30) / 2 = 45.
        {6, 24, KV::CRect(45, 100, 75, 140)},
    };
    for (const Case& c : cases) {
        KV::CRect rect(0, 0, 30, 40);
        AlignRect(c.horizontal, rect, reference, c.vertical);
        EXPECT_EQ(rect, c.expected) << c.horizontal << "/" << c.vertical;
    }
    // One bad value per pair. In the second the horizontal value is valid, so an unchanged
    // rectangle shows that a failure does not leave it half moved.
    for (auto [horizontal, vertical] : {std::pair{1, 0}, std::pair{0, 16}}) {
        KV::CRect rect(1, 2, 3, 4);
        EXPECT_THROW(AlignRect(horizontal, rect, reference, vertical), KV::CInternalException);
        EXPECT_EQ(rect, KV::CRect(1, 2, 3, 4));
    }
    KV::CRect rect(1, 2, 3, 4);
    // Here the reference comes before the rectangle to move, the other way round than in
    // AlignRect.
    EXPECT_THROW(AlignRectVertically(7, reference, rect), KV::CInternalException);
    EXPECT_EQ(rect, KV::CRect(1, 2, 3, 4));
}

TEST(KelvraExt, TextExtentInTheCurrentFont)
{
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    LOGFONTW log {};
    // A negative height asks for the height of the characters, a positive one would mean the whole
    // cell.
    log.lfHeight = -20;
    log.lfWeight = FW_NORMAL;
    const char16_t face[] = u"Arial";
    // The end of the array lies behind the terminator, so the terminating zero is copied too.
    std::copy(std::begin(face), std::end(face), log.lfFaceName);
    HFONT font = CreateFontIndirectW(&log);
    HGDIOBJ old = SelectObject(dc, font);

    // Values no measurement gives, so an untouched size would be noticed.
    KV::CSize size(-1, -1);
    GetStringTextExtent(u"Wave", size, dc);
    SIZE expected {};
    ASSERT_TRUE(GetTextExtentPoint32W(dc, u"Wave", 4, &expected));
    EXPECT_GT(size.cx, 0);
    EXPECT_EQ(size, KV::CSize(expected.cx, expected.cy));
    KV::CSize wider;
    GetStringTextExtent(u"Wave Wave", wider, dc);
    EXPECT_GT(wider.cx, size.cx);
    // The height belongs to the font and does not depend on the length of the text.
    EXPECT_EQ(wider.cy, size.cy);

    // The old font must be selected back first, since a font still selected into a device context
    // must not be deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    // Without a device context the size is set to zero, not left at the earlier measurement.
    GetStringTextExtent(u"Wave", size, nullptr);
    EXPECT_EQ(size, KV::CSize(0, 0));
}

TEST(KelvraExt, NarrowTextConversion)
{
    CUnicodeString text;
    // The first argument limits the conversion to three bytes, a, 0xFC and b, so the rest of the
    // literal is not read.
    AnsiToUnicode(3, text, "a\xFC" "b-ignored");
    EXPECT_EQ(text, CUnicodeString(u"a\u00fcb"));
}

} // namespace
