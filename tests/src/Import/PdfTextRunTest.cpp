// Text of page content: the library's text elements and runs (segmentation,
// glyph widths from the standard fonts' AFM files), and the import's run
// wrappers over them (characters, ligatures, zero-width boxes, text state).
#include "Import/ObjectCache.h"
#include "Import/PageElements.h"
#include "Import/PdfDocument.h"
#include "Import/PdfDocumentHolder.h"
#include "Import/PdfFont.h"
#include "Import/PdfTextRun.h"
#include "PdfTestFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Import;
using namespace ImportTestFixtures;
using KV::CPtr;

// Builds a one-page PDF around the given content stream. It has no cross-reference table and no
// startxref, so it serves only as input to the qpdf run that follows, which rebuilds them.
QByteArray TextSource(const QByteArray& content)
{
    // Each font serves one kind of test. F1 has no widths of its own, so the standard Helvetica
    // ones count. F2 maps code 200 to the fi ligature, F3 gives the space a width of 0, and F4
    // takes codes of two bytes with a ToUnicode map.
    QByteArray source = "%PDF-1.4\n"
                        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
                        " /Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R /F4 8 0 R >> >> >> endobj\n"
                        "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
                        "6 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding"
                        " << /BaseEncoding /WinAnsiEncoding /Differences [200 /fi] >> >> endobj\n"
                        "7 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Zero /FirstChar 32 /Widths [0]"
                        " /Encoding /WinAnsiEncoding >> endobj\n"
                        "8 0 obj << /Type /Font /Subtype /Type0 /BaseFont /Id /Encoding /Identity-H"
                        " /DescendantFonts [9 0 R] /ToUnicode 10 0 R >> endobj\n"
                        "9 0 obj << /Type /Font /Subtype /CIDFontType2 /BaseFont /Id /CIDSystemInfo"
                        " << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >> endobj\n";
    // The map turns the single code 0x1234 into U+0041, the letter A; other codes of F4 have no
    // text here.
    const QByteArray cmap = "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                            "1 beginbfchar <1234> <0041> endbfchar endcmap\n";
    // Length counts the map's own bytes; the line break before endstream is outside it.
    source += "10 0 obj << /Length " + QByteArray::number(cmap.size()) + " >> stream\n" + cmap + "\nendstream endobj\n";
    // The content's length is measured too, so a test may pass a stream of any size.
    source += "4 0 obj << /Length " + QByteArray::number(content.size()) + " >> stream\n" + content
        + "\nendstream endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    return source;
}

// One page made from content by the qpdf tool, open in the library.
class PdfTextRunTest : public ::testing::Test {
protected:
    // Leaves the document and its page open in the members. A test that opens a second source must
    // call TearDown first, or the first handles are overwritten and stay unreleased.
    void Open(const QByteArray& content)
    {
        const QString source = dir.filePath(QStringLiteral("source.pdf"));
        const QString path = dir.filePath(QStringLiteral("text.pdf"));
        WriteAll(source, TextSource(content));
        RunQpdf({QStringLiteral("--static-id"), source, path});
        RegisterPdfFontCreator();
        RegisterPdfTextRuns();
        // The switcher lives until the method returns, so both the opening and the acquiring of
        // the page happen under it.
        CDocContextSwitcher switcher(context.Ptr());
        document = CPdfLibClient::Get().OpenDocument(Narrow(path), nullptr, KV::CString());
        page = CPdfLibClient::Get().AcquirePage(document, 0);
    }
    // Releases in the reverse of the order of acquiring: runs, page, document. The counts then
    // show that no run or font outlived the pointers the test held. Tests may call it by hand, and
    // the zero handle of a test that opened nothing skips the closing.
    void TearDown() override
    {
        // The vector holds references to cached runs, which would otherwise keep the cache counts
        // below above zero.
        runs.clear();
        if (document != 0) {
            CPdfLibClient::Get().ReleasePage(page);
            CPdfLibClient::Get().CloseDocument(document);
        }
        EXPECT_EQ(CObjectCache::Get().GetTextRunCount(), 0);
        EXPECT_EQ(CObjectCache::Get().GetFontCount(), 0);
    }
    // The runs of text element i of the page.
    std::vector<CPtr<IPDETextRun>>& Runs(int element = 0)
    {
        CDocContextSwitcher switcher(context.Ptr());
        const THandle text = CPdfLibClient::Get().GetPageText(page, element);
        // The returned reference is to the member, so a second call or TearDown empties what the
        // caller got from the first.
        runs.clear();
        for (int i = 0; i < CPdfLibClient::Get().GetTextRunCount(text); ++i) {
            runs.push_back(CObjectCache::Get().GetTextRun(text, i, context.Ptr()));
        }
        return runs;
    }
    // Joins the characters as GetChar reports them, so a ligature that was split adds one letter
    // for each part. The cast keeps 16 bits, enough for the texts used here.
    static std::u16string Text(IPDETextRun* run)
    {
        std::u16string text;
        for (int i = 0; i < run->GetCharCount(); ++i) {
            CPDECharInfo info;
            run->GetChar(i, info);
            text += static_cast<char16_t>(info.Unicode);
        }
        return text;
    }

    // Members are destroyed from the last to the first: the runs go before the context, the
    // context before the locker, and the directory with the files goes last.
    QTemporaryDir dir;
    CPdfLibLocker locker;
    CPtr<IDocContext> context{new CFakeDocContext(u"/text.pdf")};
    THandle document = 0, page = 0;
    std::vector<CPtr<IPDETextRun>> runs;

};

// The subtraction is done on exact rationals and only the result is turned into a double.
double Width(const CRationalRect& box)
{
    return FixedToRationalConversion::ToDouble(box.x1 - box.x0);
}

TEST_F(PdfTextRunTest, HelloInHelveticaIsOneRunOfItsAfmWidth)
{
    Open("BT /F1 12 Tf 72 720 Td (Hello) Tj ET");
    auto& all = Runs();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(Text(all[0].Ptr()), u"Hello");
    // 722 + 556 + 222 + 222 + 556 thousandths of 12 pt.
    EXPECT_NEAR(Width(all[0]->GetBBox()), 27.336, 0.001);
    EXPECT_NEAR(FixedToRationalConversion::ToDouble(all[0]->GetBBox().x0), 72, 0.001);
    CPDECharInfo info;
    all[0]->GetChar(1, info);
    EXPECT_EQ(info.Code, 'e');
    EXPECT_EQ(info.Flags, 0u);
    // The e starts where the advance of H ends: 722 thousandths of 12 points are 8.664.
    EXPECT_NEAR(FixedToRationalConversion::ToDouble(info.OriginX), 72 + 8.664, 0.001);
    EXPECT_NEAR(FixedToRationalConversion::ToDouble(info.OriginY), 720, 0.001);
    EXPECT_EQ(all[0]->GetFont()->GetKind(), FK_Type1);
    EXPECT_EQ(all[0]->GetTextState().FontSize, rational64(12));
}

TEST_F(PdfTextRunTest, RunsEndAtGapsLineChangesAndStateChanges)
{
    // In the second case Td counts from the start of the line, so World begins at 172 while Hello
    // ends at 99.336, a gap far wider than a space. The -20 in the TJ array moves only 0.24 points
    // (20 thousandths of 12) to the right, and the run goes on.
    const struct {
        QByteArray content;
        std::vector<std::u16string> runs;
    } cases[] = {
        {"BT /F1 12 Tf 72 720 Td (Hel) Tj (lo) Tj ET", {u"Hello"}},
        {"BT /F1 12 Tf 72 720 Td (Hello) Tj 100 0 Td (World) Tj ET", {u"Hello", u"World"}},
        {"BT /F1 12 Tf 72 720 Td (Hello) Tj 0 -14 Td (World) Tj ET", {u"Hello", u"World"}},
        {"BT /F1 12 Tf 72 720 Td (Hello) Tj /F1 10 Tf (World) Tj ET", {u"Hello", u"World"}},
        {"BT /F1 12 Tf 72 720 Td [(Hel) -20 (lo)] TJ ET", {u"Hello"}},
        {"BT /F1 12 Tf 72 720 Td (Hello) Tj 1 0 0 rg (World) Tj ET", {u"Hello", u"World"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        Open(c.content);
        auto& all = Runs();
        std::vector<std::u16string> texts;
        for (auto& run : all) {
            texts.push_back(Text(run.Ptr()));
        }
        EXPECT_EQ(texts, c.runs);
        // Each case opens its own document, so this one is closed before the next Open replaces
        // the handles.
        TearDown();
        // Without the zero, the TearDown that the framework calls after the last case would close
        // the same document again.
        document = 0;
    }
}

TEST_F(PdfTextRunTest, ALigatureSplitsIntoLettersWithHalfBoxes)
{
    // Octal 310 is 200, the code that F2's Differences array names fi.
    Open("BT /F2 12 Tf 72 720 Td (\\310) Tj ET");
    auto& all = Runs();
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(all[0]->GetCharCount(), 2);
    CPDECharInfo f, i;
    all[0]->GetChar(0, f);
    all[0]->GetChar(1, i);
    EXPECT_EQ(f.Unicode, u'f');
    EXPECT_EQ(i.Unicode, u'i');
    // Both parts carry this bit, which the e of Hello in the first test does not.
    EXPECT_EQ(f.Flags & 1u, 1u);
    EXPECT_EQ(i.Flags & 1u, 1u);
    EXPECT_EQ(f.Code, 200);
    // The halves meet at one point and are equally wide. Exact comparison works because the boxes
    // are rational numbers, not doubles.
    EXPECT_EQ(f.Box.x1, i.Box.x0);
    EXPECT_EQ(f.Box.x1 - f.Box.x0, i.Box.x1 - i.Box.x0);
    EXPECT_EQ(f.Box.x0, all[0]->GetBBox().x0);
}

TEST_F(PdfTextRunTest, AZeroWidthRunIsWidenedByASmallStepThatStaysExact)
{
    Open("BT /F3 12 Tf 72 720 Td ( ) Tj ET");
    auto& all = Runs();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->GetAttributes() & 1u, 1u);
    // The width is exactly the step, with nothing lost to rounding.
    EXPECT_EQ(all[0]->GetBBox().x1 - all[0]->GetBBox().x0, CPDETextRunImpl::ZeroWidthStep());
    CPDECharInfo info;
    all[0]->GetChar(0, info);
    EXPECT_EQ(info.Flags & 4u, 4u);
    EXPECT_EQ(info.Unicode, u' ');
    // Mapped onto a page at an awkward scale, the box stays computable.
    const rational64 scaled = (all[0]->GetBBox().x1 * rational64(96, 72)) - rational64(12345, 7);
    // The value is about 72 * 96 / 72 - 1763.57 = -1667.57, well above the bound, so only
    // arithmetic that went wrong could fall below it.
    EXPECT_GT(FixedToRationalConversion::ToDouble(scaled), -10000.0);
}

TEST_F(PdfTextRunTest, ATwoByteCodeKeepsItsFirstByteInTheLowBits)
{
    // The string holds the bytes 0x12 and 0x34. The code puts the first byte lowest, 0x12 + 0x34 *
    // 256 = 0x3412, while the ToUnicode lookup still goes by 0x1234 and finds A.
    Open("BT /F4 12 Tf 72 720 Td <1234> Tj ET");
    auto& all = Runs();
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(all[0]->GetCharCount(), 1);
    CPDECharInfo info;
    all[0]->GetChar(0, info);
    EXPECT_EQ(info.Code, 0x3412);
    EXPECT_EQ(info.Unicode, u'A');
    EXPECT_EQ(info.Flags, 0u);
}

TEST_F(PdfTextRunTest, InvisibleTextKeepsItsRenderMode)
{
    // Render mode 3 paints nothing, yet the text must still come out as a run.
    Open("BT /F1 12 Tf 3 Tr 72 720 Td (Hidden) Tj ET");
    auto& all = Runs();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->GetTextState().RenderMode, 3);
    EXPECT_EQ(Text(all[0].Ptr()), u"Hidden");
}

TEST_F(PdfTextRunTest, ACharactersCodeBytesComeInTwoCallsAndAShortBufferIsNotWritten)
{
    Open("BT /F1 12 Tf 72 720 Td (Hi) Tj ET");
    CDocContextSwitcher switcher(context.Ptr());
    const THandle text = CPdfLibClient::Get().GetPageText(page, 0);
    PdfLib::CPdfLibWrapper* library = CPdfLibClient::Get().GetWrapper();
    int size = 0;
    // The first call passes no buffer and only learns the size needed, one byte for a simple font.
    ASSERT_EQ(library->GetTextRunText(text, 1, nullptr, size), PdfLib::PDFLIB_OK);
    EXPECT_EQ(size, 1);
    // The fill value makes any write visible, including one past the end of the character's code.
    std::uint8_t buffer[2] = {0xEE, 0xEE};
    int shortSize = 0;
    // A size of 0 is less than the one byte needed: the call still succeeds and reports the size,
    // but leaves the buffer alone.
    ASSERT_EQ(library->GetTextRunText(text, 1, buffer, shortSize), PdfLib::PDFLIB_OK);
    EXPECT_EQ(shortSize, 1);
    EXPECT_EQ(buffer[0], 0xEE) << "a short buffer is not written";
    int fullSize = 1;
    ASSERT_EQ(library->GetTextRunText(text, 1, buffer, fullSize), PdfLib::PDFLIB_OK);
    EXPECT_EQ(buffer[0], 'i');
    // The buffer has room for two bytes, but only the one reported is written.
    EXPECT_EQ(buffer[1], 0xEE);
}

} // namespace

namespace {

TEST(PdfTextElementTest, APagesContentHoldsItsTextAsTextElementsWithRuns)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.pdf"));
    const QString path = dir.filePath(QStringLiteral("text.pdf"));
    // The path comes first and the text second, so the text is element 1. The matrix doubles 36
    // and 360 to 72 and 720.
    WriteAll(source, TextSource("0 0 m 10 0 l S q 2 0 0 2 0 0 cm BT /F1 12 Tf 36 360 Td (Hello) Tj ET Q"));
    RunQpdf({QStringLiteral("--static-id"), source, path});
    RegisterPageContentLayer();
    {
        // The inner block ends the life of the holder, page and content pointers before the cache
        // is counted and the library terminated.
        CPtr<CPDFDocumentHolder> holder(new CPDFDocumentHolder(Wide(path), KV::CUnicodeString()));
        CPtr<IPDFPage> page = holder->GetDocument()->GetPage(0);
        CPtr<IPDEContent> content = page->GetContent();
        ASSERT_EQ(content->GetCount(), 2);
        IPDEElement* element = content->GetAt(1);
        ASSERT_EQ(element->GetKind(), 2);
        auto* text = KV::CheckCast<IPDEText>(element);
        ASSERT_EQ(text->GetCount(), 1);
        IPDETextRun* run = text->GetAt(0);
        // The transformation doubles everything: 72, 720 and twice the width.
        EXPECT_NEAR(FixedToRationalConversion::ToDouble(run->GetBBox().x0), 72, 0.001);
        EXPECT_NEAR(Width(run->GetBBox()), 2 * 27.336, 0.002);
        EXPECT_NEAR(FixedToRationalConversion::ToDouble(text->GetBBox().x1), 72 + 2 * 27.336, 0.002);
        EXPECT_EQ(run->GetCharCount(), 5);
        EXPECT_TRUE(run->GetGraphicsState());
    }
    EXPECT_EQ(CObjectCache::Get().GetTextRunCount(), 0);
    // Comes last, since the pointers above must be gone before the library is shut down.
    CPdfLibClient::Get().Terminate();
}

} // namespace
