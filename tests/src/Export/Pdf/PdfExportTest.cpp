// The PDF writer's skeleton: number texts and writing primitives, Flate
// compression, the export tools, the in-memory file and the library loader,
// and whole linearized files of 1 to 3 pages checked byte for byte and by
// independent readers (qpdf, pdfinfo, pdftoppm).
#include "Export/Pdf/PDFContents.h"
#include "Export/Pdf/PDFDocument.h"
#include "Export/Pdf/PDFFileInfo.h"
#include "Shared/ExportSupport/Tools/ExportTools.h"
#include "Shared/PDFExport/ArrayFile.h"
#include "Shared/PDFExport/PDFDataTree.h"
#include "Shared/PDFExport/PDFFileWriter.h"
#include "image/ImageLibrary.h"
#include "kv/Archive.h"
#include "kv/Dll.h"
#include "kv/Errors.h"
#include "kv/Setup.h"
#include "kv/SystemInfo.h"

#include "../../Form/BlockListTestTools.h"

#include "PdfTestFolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The bytes a node writes into a memory file.
struct CMemoryOutput {
    // The archive is built on this file, so the file is declared first and is destroyed last.
    KV::CMemoryFile file;
    KV::CArchive archive{file, KV::CArchive::D_Store};
    // Flushes before it reads, since the archive may still hold bytes the file has not received.
    // It can be called more than once, and the writing primitives' test does so.
    std::string Bytes()
    {
        archive.Flush();
        return file.Data();
    }
};

// Uses the stated length instead of stopping at a zero byte, so a stray zero inside a number text
// would show up in a comparison.
std::string Text(const KV::CString& text)
{
    return std::string(text.Ptr(), static_cast<std::size_t>(text.Length()));
}

// Tells an internal error apart from other outcomes. A normal return gives false, and an exception
// of another type passes through and fails the calling test.
bool RaisesInternalError(const std::function<void()>& action)
{
    try {
        action();
    } catch (const KV::CInternalException&) {
        return true;
    }
    return false;
}

// ----- Number texts and primitives --------------------------------------------

TEST(PdfNumberTexts, WriteIntegersBareAndOtherValuesWithThreeDecimals)
{
    struct Case {
        double value;
        const char* expected;
    };
    // A value without a fraction is written bare. Anything else gets exactly three decimals, so
    // 12.5 keeps its trailing zeros as 12.500 and 1/3 is cut to 0.333.
    for (const Case& c : std::vector<Case>{{12.0, "12"}, {12.5, "12.500"}, {-0.25, "-0.250"}, {0.5, "0.500"},
             {1.0 / 3, "0.333"}, {-3.0, "-3"}, {595.2, "595.200"}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Text(PdfRealText(c.value)), c.expected);
    }
    // The rational form follows the same rule: -7/2 has a fraction and becomes -3.500, while -8/2
    // is the integer -4 and is written bare.
    EXPECT_EQ(Text(PdfRationalText(KV::rational(-7, 2))), "-3.500");
    EXPECT_EQ(Text(PdfRationalText(KV::rational(-8, 2))), "-4");
    // Red is the lowest byte of the colour and blue the third. In 0x008000FF red is 255/255 = 1,
    // green is 0 and blue is 128/255 = 0.50196, written as 0.502.
    EXPECT_EQ(Text(PdfColorText(0x008000FF)), "1 0 0.502");
    EXPECT_EQ(Text(PdfColorText(0x000000FF)), "1 0 0");
    EXPECT_EQ(Text(PdfColorComponentText(191)), "0.749");

    // A content stream's numbers and colours, written straight into its
    // text, are these texts.
    for (int v = 0; v < 256; ++v) {
        // Goes through all 256 component values, so the view is held to the text of v/255 at both
        // ends too, where 0 and 255 give the bare integers 0 and 1.
        EXPECT_EQ(std::string(PdfColorComponentView(static_cast<std::uint8_t>(v))),
            Text(PdfRationalText(KV::rational(v, 255))));
    }
    CContentStreamBuffer buffer;
    std::string expected;
    for (const double x : {0.0, -0.0, 12.0, 12.5, -0.25, 1.0 / 3, -3.0, 595.2, 0.0625, -0.0004, 2147483.5, -1e9,
             2147483648.0, 1e-7, 7.1234567}) {
        // Beyond three decimals' range only integers have a PdfRealText.
        if (std::fabs(x) < 2147483.0 || (x == std::floor(x) && std::fabs(x) < 2147483648.0)) {
            buffer.AppendReal(x);
            expected += Text(PdfRealText(x));
        }
        buffer.AppendDecimal(x);
        expected += Text(PdfDecimalText(x));
        // The separator pins down where each pair of numbers ends, so a digit lost from one value
        // cannot be made up for by an extra digit in the next.
        buffer.AppendByte('|');
        expected += '|';
    }
    for (const std::uint32_t color : {0x00000000U, 0x00FFFFFFU, 0x008000FFU, 0x00123456U, 0xFF10BF01U}) {
        buffer.AppendColor(color);
        expected += Text(PdfColorText(color));
    }
    // One comparison covers the whole run, so an append that disturbed text written earlier would
    // fail here as well.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.text.GetPtr()), static_cast<std::size_t>(buffer.text.Size())),
        expected);
}

TEST(PdfNumberTexts, FixedThreeRoundsHalfUpOnTheMagnitudeAndRefusesHugeValues)
{
    struct Case {
        double value;
        const char* expected;
    };
    // Rounding works on the magnitude and the sign is put in front afterwards. 0.0625 is 62.5
    // thousandths and goes up to 63, and -0.0625 mirrors it. -0.0004 rounds to zero thousandths
    // but keeps its minus. Unlike PdfRealText, an integer such as 2 still gets its decimals.
    for (const Case& c : std::vector<Case>{{0.0625, "0.063"}, {-0.0625, "-0.063"}, {-0.0004, "-0.000"},
             {1.5, "1.500"}, {2, "2.000"}, {-2.5, "-2.500"}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Text(ExportTools::FormatFixed3(c.value)), c.expected);
    }
    // 2147483.648 is 2147483648 thousandths, one more than a 32-bit int can hold. The largest
    // magnitude tried below, 2147483.646, still fits.
    EXPECT_TRUE(RaisesInternalError([] { ExportTools::FormatFixed3(2147483.648); }));
    EXPECT_TRUE(RaisesInternalError([] { ExportTools::FormatFixed3(-2147483.648); }));

    // Every length of the whole part, and the carries into it, as printf
    // writes the rounded thousandths.
    const auto reference = [](double x) {
        const auto d = static_cast<long long>(std::floor(std::fabs(x) * 1000.0 + 0.5));
        char text[40];
        std::snprintf(text, sizeof text, "%s%lld.%03lld", x < 0 ? "-" : "", d / 1000, d % 1000);
        return std::string(text);
    };
    std::vector<double> values{0.0, -0.0, 0.0005, 0.0004999, 9.9995, 99.9995, 999.9995, 9999.9995, 99999.9995,
        999999.9995, 2147483.646, -2147483.646, 12345.678, -1000.0001, 10.01, 100.099};
    // Growing by 1.37 percent a step gives about 1750 magnitudes from 0.0001 up to the limit, so
    // each length of the whole part is met many times, with both signs.
    for (double x = 1e-4; x < 2147483.0; x *= 1.0137) {
        values.push_back(x);
        values.push_back(-x);
    }
    // Adds an even grid from -1113 to 1113 in steps of 0.0371, where many different thousandths
    // and the change of sign at zero are met.
    for (int i = -30000; i <= 30000; ++i) {
        values.push_back(i * 0.0371);
    }
    for (const double x : values) {
        SCOPED_TRACE(x);
        // ASSERT stops at the first bad value; with more than 60000 values, EXPECT could flood the
        // output.
        ASSERT_EQ(Text(ExportTools::FormatFixed3(x)), reference(x));
        // PdfRealText writes integers bare, so it can match the reference, which has three
        // decimals throughout, only for values with a fraction.
        if (x != std::floor(x)) {
            ASSERT_EQ(Text(PdfRealText(x)), reference(x));
        }
    }
}

TEST(PdfNumberTexts, DeflateRectNeverTurnsTheRectangleInsideOut)
{
    // The fields are in the order left, bottom, right, top. Each side moves inwards by its margin,
    // so the width shrinks by twice the horizontal margin: 100 becomes 96.
    CPDFRect wide{10, 20, 110, 70};
    DeflateRect(wide, 2, 3);
    EXPECT_EQ(wide.left, 12);
    EXPECT_EQ(wide.bottom, 23);
    EXPECT_EQ(wide.right, 108);
    EXPECT_EQ(wide.top, 67);

    // The width is 3 but the two margins together take 4. The left edge moves to 12 and the right
    // edge would land on 11, so it is expected to stop at 12, leaving a rectangle of zero width.
    CPDFRect narrow{10, 0, 13, 10};
    DeflateRect(narrow, 2, 0);
    EXPECT_EQ(narrow.left, 12);
    EXPECT_EQ(narrow.right, 12);
}

TEST(PdfPrimitives, LengthObjectAndOffsetsAreWrittenByteForByte)
{
    CMemoryOutput out;
    CPDFLength length(&out.archive);
    int counter = 12;
    // Numbering hands the node the current counter value and moves the counter on, so this object
    // is 12 and the next free number is 13.
    length.Number(counter);
    EXPECT_EQ(counter, 13);
    length.SetLength(345);
    int offset = 1000;
    // The offset is the running position in the file. The node remembers it as its start and then
    // advances it by what it wrote: 9 bytes for the object line, 5 for the value and 7 for the end
    // line, 21 in all.
    length.Write(nullptr, offset);
    EXPECT_EQ(out.Bytes(), std::string("12 0 obj\r345 \rendobj\r"));
    EXPECT_EQ(length.GetStartOffset(), 1000);
    EXPECT_EQ(offset, 1000 + 21);

    CMemoryOutput entries;
    CPDFData node(&entries.archive);
    node.WriteNameEntry("Type", "Page");
    node.WriteIntEntry("Count", -3);
    node.WriteReference(7);
    node.WriteIntArray4(0, 0, 595, 842);
    node.WriteRealArray4({0, 0, 595.2, 841.92});
    // Both brackets and the backslash need a backslash in front of them in a PDF literal string,
    // so the six characters a)b\(c become nine between the outer brackets.
    node.WriteLiteralString("a)b\\(c");
    EXPECT_EQ(entries.Bytes(),
        std::string("/Type /Page \r/Count -3 \r7 0 R [ 0 0 595 842 ] \r[ 0 0 595.200 841.920 ] \r(a\\)b\\\\\\(c)"));
    // The node's own count must agree with the bytes that reached the file, since offsets in the
    // cross-reference table depend on such counts.
    EXPECT_EQ(node.GetWrittenBytes(), static_cast<int>(entries.Bytes().size()));

    // A length object is a leaf: numbering one that was given a child has to fail instead of
    // leaving the child without a number.
    CPDFLength parent(&out.archive);
    parent.AddChild(new CPDFLength(&out.archive));
    int more = 1;
    EXPECT_TRUE(RaisesInternalError([&] { parent.Number(more); }));
}

TEST(PdfPrimitives, CompressionGivesAZlibStreamAndLeavesEmptyBodiesAlone)
{
    CPDFByteBuffer buffer;
    std::string original;
    // A pattern that repeats after 7 letters, so the body is certain to shrink.
    for (int i = 0; i < 5000; ++i) {
        original += static_cast<char>('a' + i % 7);
    }
    buffer.InsertAt(0, reinterpret_cast<const std::uint8_t*>(original.data()), static_cast<int>(original.size()));
    // Method 0 means no compression: the function returns false and the buffer stays as it is.
    // Method 2 replaces the contents with the Flate stream and returns true.
    EXPECT_FALSE(CompressStreamBuffer(buffer, 0));
    EXPECT_EQ(buffer.Size(), 5000);
    ASSERT_TRUE(CompressStreamBuffer(buffer, 2));
    EXPECT_LT(buffer.Size(), 5000);
    std::string back(5000, '\0');
    // For uncompress this is both input and output: the room available before the call, the
    // decoded length after it.
    uLongf backLength = back.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &backLength, buffer.GetPtr(), buffer.Size()), Z_OK);
    EXPECT_EQ(back.substr(0, backLength), original);

    // A byte, text-like bodies and one that does not shrink decode back
    // exactly, at the default level and at the page contents' level 4; the
    // text-like ones come out no larger than zlib's one-pass compression at
    // its default level, which coded them before, the others within the room
    // FlateEncode is given (a body of a few bytes is stored: some bytes more
    // than zlib's).
    for (const int level : {0, 4}) {
        SCOPED_TRACE(level);
        // A fixed seed makes the bodies the same on each run. It is set again for each level, so
        // both levels code identical bytes.
        std::uint32_t noise = 12345;
        for (const int size : {1, 5000, 300000, 70000}) {
            std::string body;
            for (int i = 0; i < size; ++i) {
                noise = noise * 1103515245U + 12345U;
                // Only the 70000-byte body is noise. It takes the top byte of the generator's
                // state, because the low bits of such a generator repeat after short periods. The
                // other sizes cycle through ten characters that look like page drawing commands.
                body += size == 70000 ? static_cast<char>(noise >> 24) : static_cast<char>("0123 re f\r"[i % 10]);
            }
            CPDFByteBuffer coded;
            coded.InsertAt(0, reinterpret_cast<const std::uint8_t*>(body.data()), size);
            ASSERT_TRUE(CompressStreamBuffer(coded, 2, level));
            std::string decoded(static_cast<std::size_t>(size), '\0');
            uLongf decodedLength = decoded.size();
            ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(decoded.data()), &decodedLength, coded.GetPtr(),
                          static_cast<uLong>(coded.Size())),
                Z_OK)
                << size;
            EXPECT_EQ(decoded.substr(0, decodedLength), body) << size;
            // compressBound gives zlib's worst case, so compress2 cannot run out of room whatever
            // the body.
            std::string zlibCoded(compressBound(static_cast<uLong>(size)), '\0');
            uLongf zlibLength = zlibCoded.size();
            ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(zlibCoded.data()), &zlibLength,
                          reinterpret_cast<const Bytef*>(body.data()), static_cast<uLong>(size),
                          Z_DEFAULT_COMPRESSION),
                Z_OK);
            // The single byte and the noise cannot be expected to match zlib's size, so they are
            // held only to the room given to the coder, and strictly below it.
            if (size == 1 || size == 70000) {
                EXPECT_LT(coded.Size(), FlateOutputSize(size));
            } else {
                EXPECT_LE(coded.Size(), static_cast<int>(zlibLength)) << size;
            }
        }
    }

    CPDFByteBuffer empty;
    // An empty body stays empty and is reported as not compressed, even with method 2, so a caller
    // must not label it as Flate data.
    EXPECT_FALSE(CompressStreamBuffer(empty, 2));
    EXPECT_TRUE(empty.IsEmpty());
    // Method 1 is refused, and the check comes before the shortcut for empty bodies, since this
    // buffer is still empty.
    EXPECT_TRUE(RaisesInternalError([&] { CompressStreamBuffer(empty, 1); }));
}

// FlateEncode codes into the room FlateOutputSize gives, which is below the
// coder's own worst-case bound for the shortest inputs: bodies that do not
// shrink, of every length up to well past that band and about the lengths
// where the coder starts another block, still fit and decode back.
TEST(PdfPrimitives, FlateEncodeFitsItsRoomForBodiesThatDoNotShrink)
{
    std::vector<int> lengths;
    for (int n = 1; n <= 700; ++n) {
        lengths.push_back(n);
    }
    // Two lengths on either side of each value, so an error of one byte at a boundary cannot slip
    // between the samples.
    for (const int around : {4096, 5000, 10000, 16384, 32768, 65536, 262144}) {
        for (int n = around - 2; n <= around + 2; ++n) {
            lengths.push_back(n);
        }
    }
    // Sized for the longest length in the list, 262144 + 2. Shorter cases use the front part of
    // the same bytes.
    std::vector<std::uint8_t> body(262146);
    // The shift-and-xor generator below needs a seed other than zero, because zero would reproduce
    // itself and give a body of equal bytes, which shrinks.
    std::uint32_t noise = 2463534242U;
    for (std::uint8_t& byte : body) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        byte = static_cast<std::uint8_t>(noise);
    }
    // At the default level and at the page contents' level 4.
    for (const int level : {0, 4}) {
        for (const int n : lengths) {
            const int room = FlateOutputSize(n);
            // One byte past the room, to catch a write beyond it.
            std::vector<std::uint8_t> output(static_cast<std::size_t>(room) + 1, 0xA5);
            int length = 0;
            FlateEncode(n, output.data(), length, body.data(), level);
            ASSERT_GT(length, 0) << n;
            // The result must be strictly shorter than the room, so a length equal to it fails
            // too, even though no byte would have been written outside.
            ASSERT_LT(length, room) << n;
            ASSERT_EQ(output[static_cast<std::size_t>(room)], 0xA5) << n;
            // The spare byte lets a stream that decodes one byte too long succeed and then show up
            // as a wrong length, which the next check reports.
            std::vector<std::uint8_t> decoded(static_cast<std::size_t>(n) + 1);
            uLongf decodedLength = static_cast<uLongf>(decoded.size());
            ASSERT_EQ(uncompress(decoded.data(), &decodedLength, output.data(), static_cast<uLong>(length)), Z_OK)
                << n;
            ASSERT_EQ(decodedLength, static_cast<uLongf>(n));
            ASSERT_TRUE(std::equal(decoded.begin(), decoded.begin() + n, body.begin())) << n;
        }
    }
}

// ----- Export tools -----------------------------------------------------------

class ExportFieldNames : public listtest::CPageFixture {};

// The name has three sources. A bound block alone uses its field UID, a bound member of a table
// adds an index after the UID, and a block without a binding falls back to its own id.
TEST_F(ExportFieldNames, CarryTheFieldUidTheMemberIndexOrTheBlockId)
{
    using testkinds::CTestStaticKind;
    using testkinds::CTestTableKind;
    // This block is bound but belongs to no table, so its name carries no index. The binding needs
    // only the UID; no model is passed.
    KV::CPtr<CTestStaticKind> alone(new CTestStaticKind(page.Ptr(), BT_StaticText));
    alone->BindToModelFieldRaw(nullptr, KV::CUnicodeString(u"Q1"));
    EXPECT_EQ(ExportTools::MakeExportFieldName(alone.Ptr()), KV::CUnicodeString(u"VM_field_Q1"));

    // Unbound blocks once all shared one name; their ids keep them apart.
    KV::CPtr<CTestStaticKind> first(new CTestStaticKind(page.Ptr(), BT_StaticText));
    KV::CPtr<CTestStaticKind> second(new CTestStaticKind(page.Ptr(), BT_StaticText));
    // The id is written as eight hexadecimal digits, so 42 becomes 0x0000002A and 43 becomes
    // 0x0000002B.
    first->SetId(42);
    second->SetId(43);
    EXPECT_EQ(ExportTools::MakeExportFieldName(first.Ptr()), KV::CUnicodeString(u"VM_staticField_0x0000002A"));
    EXPECT_EQ(ExportTools::MakeExportFieldName(second.Ptr()), KV::CUnicodeString(u"VM_staticField_0x0000002B"));

    // Members count the members before them with the same field UID.
    KV::CPtr<CTestTableKind> table(new CTestTableKind(page.Ptr()));
    std::vector<KV::CPtr<CTestStaticKind>> cells;
    // The index counts earlier members with the same UID, not the position in the table. The third
    // cell is the first with Q2 and gets 0; the fourth has two Q1 cells before it and gets 2.
    for (const char16_t* uid : {u"Q1", u"Q1", u"Q2", u"Q1"}) {
        cells.emplace_back(new CTestStaticKind(page.Ptr(), BT_StaticText));
        cells.back()->BindToModelFieldRaw(nullptr, KV::CUnicodeString(uid));
        table->AddCell(cells.back().Ptr());
    }
    const char16_t* expected[] = {u"VM_field_Q1_0", u"VM_field_Q1_1", u"VM_field_Q2_0", u"VM_field_Q1_2"};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(ExportTools::MakeExportFieldName(cells[i].Ptr()), KV::CUnicodeString(expected[i])) << i;
    }
    // The cells drop their link to the table before the locals are released. The vector is
    // declared after the table, so it is destroyed before it.
    for (auto& cell : cells) {
        cell->ClearParent();
    }
}

TEST(ExportToolsCodePages, LatinAndTheSevenCollectionsAfterTheLastUserCodePage)
{
    EXPECT_EQ(ExportTools::GetLatinCodePage(), 1252);
    const ExportTools::CCjkCollectionCodePages& pages = ExportTools::GetCjkCollectionCodePages();
    // The ids are not fixed numbers but follow on from last, so the first collection is last + 1
    // and the seventh last + 7.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(pages.ids[static_cast<std::size_t>(i)], pages.last + 1 + i);
    }
    EXPECT_EQ(pages.rangeStart, pages.last + 1);
    // The end of the range is exclusive: last + 7 is still a collection and last + 8 is not, as
    // the checks below confirm.
    EXPECT_EQ(pages.rangeEnd, pages.last + 8);
    EXPECT_FALSE(ExportTools::IsCjkCollectionCodePage(1252));
    EXPECT_FALSE(ExportTools::IsCjkCollectionCodePage(pages.last));
    EXPECT_TRUE(ExportTools::IsCjkCollectionCodePage(pages.last + 7));
    EXPECT_FALSE(ExportTools::IsCjkCollectionCodePage(pages.last + 8));

    const auto& blocks = ExportTools::GetCjkUnicodeBlocks();
    // These indexes fix the order of the table as well as its values; a block inserted ahead of
    // them would shift them all.
    EXPECT_STREQ(blocks[0].name, "CJKRadicalsSupplement");
    EXPECT_EQ(blocks[0].first, 0x2E80u);
    EXPECT_EQ(blocks[3].first, 0x3040u); // Hiragana
    EXPECT_EQ(blocks[3].last, 0x309Fu);
    EXPECT_EQ(blocks[7].first, 0x4E00u); // CJK Unified Ideographs
    EXPECT_EQ(blocks[7].last, 0x9FFFu);
    EXPECT_EQ(blocks[9].first, 0xFE30u); // CJK Compatibility Forms
    // 0x65E5 lies between 0x4E00 and 0x9FFF, so block 7 accepts it.
    EXPECT_TRUE(ExportTools::IsInCjkUnicodeBlock(0x65E5));
    EXPECT_FALSE(ExportTools::IsInCjkUnicodeBlock(U'A'));
}

// ----- In-memory file and library loader --------------------------------------

TEST(ArrayFile, LeavesExactlyTheBytesWrittenInTheArray)
{
    CArrayFile::TByteArray array;
    // A byte left over from earlier use, to show that opening the file empties the array instead
    // of appending to it.
    array.Add(7);
    {
        CArrayFile file(array);
        EXPECT_EQ(array.Size(), 0);
        std::vector<std::uint8_t> bytes(3000);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // The multiplier is odd, so any 256 neighbouring bytes differ from one another and a
            // shifted or repeated piece would change the contents.
            bytes[i] = static_cast<std::uint8_t>(i * 31);
        }
        // Declared after the file and so destroyed before it: the archive can hand over its last
        // bytes while the file still exists. The array is examined only after both are gone.
        KV::CArchive archive(file, KV::CArchive::D_Store);
        archive.Write(bytes.data(), 1000);
        archive.Write(bytes.data() + 1000, 2000);
    }
    ASSERT_EQ(array.Size(), 3000);
    // 2999 * 31 is 92969, which leaves 41 in one byte. Together with the size check this shows
    // that the second write followed the first without a gap.
    EXPECT_EQ(array[2999], static_cast<std::uint8_t>(2999 * 31));
}

TEST(Dll, LoadsFunctionsByNameAndNamesTheMissingOne)
{
    KV::CDll zlib;
    zlib.Load(KV::CDll::LM_System, KV::CUnicodeString(u"libz.so.1"));
    EXPECT_NE(zlib.GetFunction("deflate"), nullptr);
    const KV::CUnicodeString path = zlib.GetModuleFileName();
    // The library was asked for by its bare name, yet the module reports the absolute path at
    // which the system loader found it.
    EXPECT_EQ(path[0], u'/');
    try {
        zlib.GetFunction("NoSuchFunction");
        // Reached only when the lookup returns instead of throwing, which would otherwise pass
        // unnoticed.
        ADD_FAILURE() << "a missing function was found";
    } catch (const KV::CCheckException& error) {
        EXPECT_STREQ(error.Error().Identifier(), "ERR_CANT_LOAD_DLL");
        // The error names both sides of the problem: the library's full path as its first
        // parameter and, at the end of the message, the function in brackets.
        EXPECT_EQ(error.Param(0), path);
        const std::string text = error.MessageText().ToUtf8();
        EXPECT_TRUE(text.ends_with("(NoSuchFunction)")) << text;
    }
    // A second Load on a loaded object is a programming error, so it raises an internal error and
    // not the check exception used for a missing library or function.
    EXPECT_TRUE(RaisesInternalError([&] { zlib.Load(KV::CDll::LM_System, KV::CUnicodeString(u"libz.so.1")); }));
    zlib.Unload();
    EXPECT_FALSE(zlib.IsLoaded());
    // After Unload even a function that exists may not be looked up. The object has to be loaded
    // again first.
    EXPECT_TRUE(RaisesInternalError([&] { zlib.GetFunction("deflate"); }));

    // This constructor loads the library at once, so functions can be fetched without a call to
    // Load.
    KV::CDll module(KV::CUnicodeString(u"libz.so.1"));
    EXPECT_NE(module.GetFunction("inflate"), nullptr);

    KV::CDll missing;
    // A library that cannot be found depends on the machine, hence the check exception. The object
    // stays unloaded after it.
    EXPECT_THROW(missing.Load(KV::CDll::LM_System, KV::CUnicodeString(u"libvelmora-missing.so")), KV::CCheckException);
    EXPECT_FALSE(missing.IsLoaded());
    // The library name is good here, so it is the unknown mode 5 that is refused.
    EXPECT_TRUE(RaisesInternalError([&] { missing.Load(5, KV::CUnicodeString(u"libz.so.1")); }));
}

// ----- Whole files ------------------------------------------------------------

// A page's content stream, empty unless given bytes.
class CTestContents : public CPDFData {
public:
    CTestContents(KV::CArchive* archive, std::string body) : CPDFData(archive), body(std::move(body))
    {
        // The length object is the first child, and Number and Write both rely on finding it
        // there.
        AddChild(new CPDFLength(archive));
    }
    int GetKind() const override { return PNK_Contents; }
    void Number(int& counter) override
    {
        // The stream takes its number first and its length the next one, the same order in which
        // Write puts the two objects into the file.
        TakeNumber(counter);
        GetFirstChild()->Number(counter);
    }
    void Write(KV::CFile*, int& offset) override
    {
        auto* length = static_cast<CPDFLength*>(GetFirstChild());
        BeginObject();
        WriteText("<</Length ");
        // The stream's dictionary comes before its length is written, so it refers to the length
        // object by number. Numbering must therefore be finished before writing starts.
        WriteReference(length->GetObjectNumber());
        WriteText(">>\r");
        BeginStream();
        WriteText(body);
        EndStream();
        // The value has to be set before the length object is written below. That object starts
        // where the stream object ended, which is why the offset goes through EndObject first.
        length->SetLength(static_cast<int>(body.size()));
        EndObject(offset);
        length->Write(nullptr, offset);
    }

private:
    std::string body;
};

// A grey image of width × 1 pixels; a thumbnail carries no type entries.
class CTestImage : public CPDFData, public IPDFImageObject {
public:
    // onWrite runs at the start of Write, so a test can make the writing fail at this node by
    // throwing from it.
    CTestImage(KV::CArchive* archive, int width, bool thumbnail, std::function<void()> onWrite = {})
        : CPDFData(archive), width(width), thumbnail(thumbnail), onWrite(std::move(onWrite))
    {
        AddChild(new CPDFLength(archive));
    }
    int GetKind() const override { return PNK_Image; }
    bool IsColorImage() const override { return false; }
    KV::CString GetResourceName() const override { return KV::CString("im1"); }
    void WriteType() override { WriteNameEntry("Type", "XObject"); }
    void Number(int& counter) override
    {
        // The other way round from the contents above: the length gets the lower number, and Write
        // also puts it out first.
        GetFirstChild()->Number(counter);
        TakeNumber(counter);
    }
    void Write(KV::CFile*, int& offset) override
    {
        // Called before any byte of this image or its length is written.
        if (onWrite) {
            onWrite();
        }
        auto* length = static_cast<CPDFLength*>(GetFirstChild());
        // The length is known in advance: one row of width pixels at 8 bits each is width bytes.
        // That is why it can be written ahead of the stream.
        length->SetLength(width);
        length->Write(nullptr, offset);
        BeginObject();
        WriteText("<<\r");
        if (!thumbnail) {
            WriteType();
            WriteNameEntry("Subtype", "Image");
            WriteNameEntry("Name", "im1");
        }
        WriteText("/Length ");
        WriteReference(length->GetObjectNumber());
        WriteByte('\r');
        WriteIntEntry("Width", width);
        WriteIntEntry("Height", 1);
        WriteIntEntry("BitsPerComponent", 8);
        WriteNameEntry("ColorSpace", "DeviceGray");
        WriteText(">>\r");
        BeginStream();
        // One byte of middle grey for each pixel, which must add up to the length announced above.
        WriteText(std::string(static_cast<std::size_t>(width), '\x80'));
        EndStream();
        EndObject(offset);
    }

private:
    int width;
    bool thumbnail;
    std::function<void()> onWrite;
};

// A standard Type 1 font of the font storage.
class CTestFont : public CPDFData, public IPDFFontObject {
public:
    // The number is the one in the font's resource name: the fonts that Build numbers 1 and 2
    // appear in the pages as F1 and F2.
    CTestFont(KV::CArchive* archive, int number) : CPDFData(archive), number(number) {}
    int GetKind() const override { return PNK_Font; }
    int GetResourceNumber() const override { return number; }
    void Write(KV::CFile*, int& offset) override
    {
        BeginObject();
        WriteText("<<\r");
        WriteNameEntry("Type", "Font");
        WriteNameEntry("Subtype", "Type1");
        // Helvetica is one of the standard 14 fonts, which readers supply themselves, so the
        // dictionary needs no font file or width table.
        WriteNameEntry("BaseFont", "Helvetica");
        WriteText(">>\r");
        EndObject(offset);
    }

private:
    int number;
};

// The clock of the tests: 5 March 2024, 09:07:03 local time.
class CFixedClock : public KV::ISystemInformation {
public:
    CFixedClock()
    {
        // The date is first taken as UTC and then moved back by the local offset, so that local
        // time reads 09:07:03 in any time zone. One hour east of UTC, the offset is one hour and
        // the stored instant is 08:07:03 UTC. Expected date strings can thus be constants.
        const KV::CTime utc = KV::CTime::FromUtc(2024, 3, 5, 9, 7, 3);
        now = KV::CTime(utc.Microseconds() - (utc.ToLocal() - utc));
    }
    KV::CTime CurrentTime() const override { return now; }
    KV::CUnicodeString UserName() const override { return KV::CUnicodeString(u"tester"); }
    KV::CUnicodeString ComputerName() const override { return KV::CUnicodeString(u"host"); }

private:
    KV::CTime now;
};

// An exit code of -1 stands for a tool that crashed, did not start or did not finish in time.
struct CRunResult {
    int exitCode;
    QString output;
};

CRunResult RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // Warnings go to the error channel with some tools. Merging the channels lets the tests search
    // a single text for them.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Also false when the program could not be started, so a tool that is not installed gives a
    // failed check and not a hang.
    if (!process.waitForFinished(60000)) {
        return {-1, QStringLiteral("did not finish")};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAll())};
}

class PdfFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so nothing is written when
        // the folder could not be made.
        ASSERT_TRUE(folder.isValid());
        KV::SetSystemInformation(&clock);
        // One test switches this setting on. Setting it back before each test keeps the tests
        // independent of their order.
        KV::CSetup<bool>(KV::CUnicodeString(u"Export"), KV::CUnicodeString(u"PDFDontWriteCreationTime"), false)
            .Set(false);
    }
    // The clock is a member of the fixture, so the global pointer to it must be cleared before the
    // fixture goes away.
    void TearDown() override { KV::SetSystemInformation(nullptr); }

    QString Target() const { return folder.path() + QStringLiteral("/form.pdf"); }
    KV::CUnicodeString TargetName() const { return KV::CUnicodeString::FromQString(Target()); }

    // Builds a tree of pageCount pages over the writer's archive: empty contents,
    // A4 at 300 dpi, and a thumbnail (of width 10 + page index) for the pages
    // thumbnails names.
    void Build(CPDFFileWriter& writer, int pageCount, std::vector<bool> thumbnails = {}, int fontCount = 0)
    {
        KV::CArchive* archive = writer.GetOutputArchive();
        // Replaces the tree of an earlier call, as tests may write several files in one run. The
        // nodes are made with this writer's archive, so a tree belongs to one writer.
        root = std::make_unique<CPDFFileBegin>(archive, 3);
        root->AddChild(new CPDFCatalog(archive));
        root->AddChild(new CPDFPages(archive));
        if (fontCount > 0) {
            auto* fonts = new CPDFDataStorage(archive, PSK_Fonts);
            root->AddChild(fonts);
            for (int i = 0; i < fontCount; ++i) {
                fonts->AddChild(new CTestFont(archive, i + 1));
            }
        }
        // These pointers do not own the pages, and those of the previous tree have just become
        // invalid.
        pages.clear();
        CPDFDataStorage* rest = nullptr;
        CPDFDataStorage* thumbStorage = nullptr;
        for (int i = 0; i < pageCount; ++i) {
            auto* page = new CPDFPage(archive, i);
            // The box is given in thousandths of a point: 595200 appears in the file as 595.200.
            page->SetMediaBox(0, 0, 595200, 841920);
            page->AddChild(new CPDFResources(archive));
            page->AddChild(new CTestContents(archive, std::string()));
            // The first page hangs directly on the root and later pages go into a storage of their
            // own. That storage is made together with page 0, so it exists before page 1 needs it
            // and stays empty in a file of one page.
            if (i == 0) {
                root->AddChild(page);
                rest = new CPDFDataStorage(archive, PSK_Pages);
                root->AddChild(rest);
            } else {
                rest->AddChild(page);
            }
            // A list shorter than the page count is allowed: the pages beyond its end get no
            // thumbnail.
            if (static_cast<std::size_t>(i) < thumbnails.size() && thumbnails[static_cast<std::size_t>(i)]) {
                // Created at the first thumbnail, so a document without any has no such storage in
                // its tree.
                if (thumbStorage == nullptr) {
                    thumbStorage = new CPDFDataStorage(archive, PSK_Thumbnails);
                    root->AddChild(thumbStorage);
                }
                auto* image = new CTestImage(archive, 10 + i, true);
                thumbStorage->AddChild(image);
                // The image is a child of the storage; the page merely refers to it. The width of
                // 10 + i lets a test tell which page an image was made for.
                page->SetThumbnail(image);
            }
            pages.push_back(page);
        }
    }

    std::string Write(int pageCount, std::vector<bool> thumbnails = {},
        const std::function<void(CPDFFileInfo&)>& fill = {}, int fontCount = 0)
    {
        CPDFFileWriter writer(TargetName());
        Build(writer, pageCount, std::move(thumbnails), fontCount);
        auto* info = new CPDFFileInfo(writer.GetOutputArchive());
        if (fill) {
            // The caller fills in the entries before the document is written, as the sizes and
            // offsets depend on them.
            fill(*info);
        }
        writer.WriteDocument(root.get(), info, pageCount, true);
        // The target is read after Commit. In the failed-write test Commit is never reached and
        // the target keeps its old contents.
        writer.Commit();
        return ReadTarget();
    }

    std::string ReadTarget() const
    {
        QFile file(Target());
        if (!file.open(QIODevice::ReadOnly)) {
            // A file that cannot be opened reads as empty, so callers see a missing target as a
            // failed comparison.
            return std::string();
        }
        return file.readAll().toStdString();
    }

    // Outside the temporary folder, which must stay empty.
    QTemporaryDir folder{ProgramFolder().path() + QStringLiteral("/work-XXXXXX")};
    // Installed as the system's clock by SetUp and withdrawn by TearDown.
    CFixedClock clock;
    // Kept after writing, so that tests can ask the nodes for the object numbers they received.
    std::unique_ptr<CPDFFileBegin> root;
    // In page order, and valid only as long as root holds the tree they were built for.
    std::vector<CPDFPage*> pages;
};

// Counts characters, so it is meant for object numbers, which are not negative; a minus sign would
// be counted as a digit.
int DecimalDigits(int n)
{
    return static_cast<int>(std::to_string(n).size());
}

TEST_F(PdfFiles, OneToThreePagesFollowTheLinearizedLayoutAndPassTheReaders)
{
    for (int pageCount = 1; pageCount <= 3; ++pageCount) {
        SCOPED_TRACE(pageCount);
        const std::string file = Write(pageCount);
        ASSERT_FALSE(file.empty());

        // Nine bytes for the version line and seven for the comment line make 16. The four bytes
        // above 127 mark the file as binary for programs that transfer it.
        EXPECT_EQ(file.substr(0, 16), std::string("%PDF-1.3\r%\xE2\xE3\xCF\xD3\r\n"));
        // The linearization dictionary from byte 16, ending before 173.
        const std::size_t dictionaryEnd = file.find("endobj\r", 16);
        ASSERT_NE(dictionaryEnd, std::string::npos);
        // The end marker is 7 bytes long, so this is the first position after the dictionary. It
        // has to stay below the fixed start of the first cross-reference section.
        EXPECT_LT(dictionaryEnd + 7, 173u);
        // /L must equal the real file size; a reader that finds another value treats the file as
        // not linearized.
        EXPECT_NE(file.find("<</Linearized 1 \r/L " + std::to_string(file.size()) + " \r"), std::string::npos);
        EXPECT_EQ(file.substr(173, 5), "xref\r");
        const std::size_t firstTrailerEnd = file.find("startxref\r0\r%%EOF\r", 173);
        ASSERT_NE(firstTrailerEnd, std::string::npos);

        // The catalog right after the reserved room.
        int hintNumber = 0;
        // The hint table's number is needed for the catalog's position below, and the table is
        // found by its kind among the root's children.
        for (CPDFData* child = root->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
            if (child->GetKind() == PNK_HintTable) {
                hintNumber = child->GetObjectNumber();
            }
        }
        // A cross-reference entry takes 20 bytes, so the room grows with the first page's object
        // count, and also with the digits of the hint table's number. With 10 objects and hint
        // table 12 it is 263 + 200 + 5 * 2 = 473.
        const int catalogOffset = 263 + 20 * root->GetFirstPageObjectCount() + 5 * DecimalDigits(hintNumber);
        EXPECT_GT(catalogOffset, static_cast<int>(firstTrailerEnd));
        const int catalogNumber = root->GetFirstChild()->GetObjectNumber();
        const std::string catalog = std::to_string(catalogNumber) + " 0 obj\r<<\r/Type /Catalog \r";
        EXPECT_EQ(file.substr(static_cast<std::size_t>(catalogOffset), catalog.size()), catalog);

        // The main section at the end, which /Prev names.
        const std::string tail = "startxref\r173\r%%EOF\r";
        // Checked first, because the subtraction below is unsigned and would wrap round for a
        // shorter file.
        ASSERT_GE(file.size(), tail.size());
        EXPECT_EQ(file.substr(file.size() - tail.size()), tail);
        // Searched from the end, since the file has two sections. The space after the zero keeps
        // the "startxref\r0\r" of the first section from matching.
        const std::size_t mainXref = file.rfind("xref\r0 ");
        ASSERT_NE(mainXref, std::string::npos);
        EXPECT_NE(file.find("/Prev " + std::to_string(mainXref) + "\r"), std::string::npos);
        EXPECT_NE(file.find("/MediaBox [ 0 0 595.200 841.920 ] \r"), std::string::npos);
        // The fixed clock's local time, written without a time zone.
        EXPECT_NE(file.find("/CreationDate (D:20240305090703)\r/ModDate (D:20240305090703)\r"), std::string::npos);

        const CRunResult check = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), Target()});
        EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
        // The output is searched as well as the exit code, so a complaint that does not change the
        // code still fails the test.
        EXPECT_FALSE(check.output.contains(QStringLiteral("WARNING"), Qt::CaseInsensitive)) << check.output.toStdString();
        EXPECT_TRUE(check.output.contains(QStringLiteral("No syntax or stream encoding errors"))) << check.output.toStdString();
        const CRunResult linearization =
            RunTool(QStringLiteral("qpdf"), {QStringLiteral("--show-linearization"), Target()});
        EXPECT_EQ(linearization.exitCode, 0) << linearization.output.toStdString();
        EXPECT_FALSE(linearization.output.contains(QStringLiteral("WARNING"), Qt::CaseInsensitive))
            << linearization.output.toStdString();
        const CRunResult info = RunTool(QStringLiteral("pdfinfo"), {Target()});
        EXPECT_EQ(info.exitCode, 0) << info.output.toStdString();
        EXPECT_TRUE(info.output.contains(QRegularExpression(QStringLiteral("Optimized:\\s+yes"))))
            << info.output.toStdString();
        EXPECT_TRUE(info.output.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1").arg(pageCount))));

        const QString prefix = folder.path() + QStringLiteral("/page");
        // At 10 dots per inch an A4 page is only about 83 by 117 pixels, which is enough to show
        // that each page can be drawn, and quick.
        const CRunResult render =
            RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("10"), Target(), prefix});
        EXPECT_EQ(render.exitCode, 0) << render.output.toStdString();
        const QStringList rendered = QDir(folder.path()).entryList({QStringLiteral("page*.ppm")}, QDir::Files);
        EXPECT_EQ(rendered.size(), pageCount);
        // An image left from this round would hide a page that the next round fails to draw,
        // because the names are the same.
        for (const QString& name : rendered) {
            QFile::remove(folder.path() + u'/' + name);
        }
    }
    // Checked after the writers of all three files have been destroyed.
    EXPECT_TRUE(TempFolderEntries().isEmpty()) << TempFolderEntries().join(u' ').toStdString();
}

TEST_F(PdfFiles, CreationTimeIsLeftOutWhenTheSettingSaysSo)
{
    // Must come after SetUp, which switches the setting off. It has to be set before the file is
    // written.
    KV::CSetup<bool>(KV::CUnicodeString(u"Export"), KV::CUnicodeString(u"PDFDontWriteCreationTime"), false).Set(true);
    const std::string file = Write(1);
    EXPECT_EQ(file.find("/CreationDate"), std::string::npos);
    EXPECT_EQ(file.find("/ModDate"), std::string::npos);
    // The six text entries are written even when empty and in this order; the setting removes just
    // the two dates.
    EXPECT_NE(file.find("/Author ()\r/Creator ()\r/Producer ()\r/Title ()\r/Subject ()\r/Keywords ()\r>>\r"),
        std::string::npos);
}

TEST_F(PdfFiles, InformationStringsReadBackExactly)
{
    Write(1, {}, [](CPDFFileInfo& info) {
        // An unmatched closing bracket, a backslash and an opening bracket: each would damage the
        // string if it were written without an escape.
        info.SetEntry(CPDFFileInfo::E_Title, KV::CUnicodeString(u"a)b\\(c"));
        // Characters outside ASCII, which need more than plain escaping to survive.
        info.SetEntry(CPDFFileInfo::E_Author, KV::CUnicodeString(u"Größe"));
    });
    // The encoding is named so that the output matches RunTool, which decodes it as UTF-8 whatever
    // the locale.
    const CRunResult info = RunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), Target()});
    EXPECT_EQ(info.exitCode, 0);
    // The pattern stands for the text a)b\(c and ends in a line break, so extra characters after
    // the title would fail too.
    EXPECT_TRUE(info.output.contains(QRegularExpression(QStringLiteral("Title:\\s+a\\)b\\\\\\(c\n"))))
        << info.output.toStdString();
    EXPECT_TRUE(info.output.contains(QRegularExpression(QStringLiteral("Author:\\s+Größe\n"))))
        << info.output.toStdString();
}

TEST_F(PdfFiles, EachPageReferencesItsOwnThumbnail)
{
    Write(3, {true, false, true});
    const CRunResult check = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), Target()});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    EXPECT_FALSE(check.output.contains(QStringLiteral("WARNING"), Qt::CaseInsensitive)) << check.output.toStdString();

    // The widths Build gives to pages 0 and 2. Zero marks the page that must have no thumbnail.
    const int expectedWidth[] = {10, 0, 12};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The page nodes still know their object numbers after writing, which lets qpdf show
        // exactly the dictionary of page i.
        const CRunResult page = RunTool(QStringLiteral("qpdf"),
            {QStringLiteral("--show-object=%1").arg(pages[static_cast<std::size_t>(i)]->GetObjectNumber()), Target()});
        const QRegularExpressionMatch thumb =
            QRegularExpression(QStringLiteral("/Thumb (\\d+) 0 R")).match(page.output);
        if (expectedWidth[i] == 0) {
            EXPECT_FALSE(thumb.hasMatch()) << page.output.toStdString();
            continue;
        }
        ASSERT_TRUE(thumb.hasMatch()) << page.output.toStdString();
        // Follows the page's reference to the image object. Its width shows that the page got its
        // own thumbnail and not the other one.
        const CRunResult image = RunTool(QStringLiteral("qpdf"),
            {QStringLiteral("--show-object=%1").arg(thumb.captured(1)), Target()});
        EXPECT_TRUE(image.output.contains(QStringLiteral("/Width %1").arg(expectedWidth[i]))) << image.output.toStdString();
    }
}

TEST_F(PdfFiles, EveryPageListsEveryFontOfTheDocument)
{
    // The fonts are shared objects of the first page in the hint tables, which
    // qpdf checks against the file.
    for (int pageCount : {1, 3}) {
        SCOPED_TRACE(pageCount);
        const std::string file = Write(pageCount, {}, {}, 2);
        int count = 0;
        // Each page's resources hold one such font dictionary, so the number of matches must equal
        // the page count: 3 for three pages, however many fonts there are.
        for (std::size_t at = file.find("/Font <</F1 "); at != std::string::npos;
             at = file.find("/Font <</F1 ", at + 1)) {
            ++count;
            EXPECT_NE(file.find("/F2 ", at), std::string::npos);
        }
        EXPECT_EQ(count, pageCount);
        const CRunResult check = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), Target()});
        EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
        EXPECT_FALSE(check.output.contains(QStringLiteral("WARNING"), Qt::CaseInsensitive))
            << check.output.toStdString();
    }
}

TEST_F(PdfFiles, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    {
        // The block closes this file before the writer below uses the same path.
        QFile old(Target());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old file");
    }
    {
        CPDFFileWriter writer(TargetName());
        // Build makes the resources the first child of each page, which is where the failing image
        // is put next.
        Build(writer, 2);
        // Half-way: the second page's writing fails.
        pages[1]->GetFirstChild()->AddChild(
            new CTestImage(writer.GetOutputArchive(), 3, false, [] { KV::ThrowFileException(KV::FE_DiskFull, u"x"); }));
        auto* info = new CPDFFileInfo(writer.GetOutputArchive());
        // The exception must reach the caller unchanged, and the writer is then left without a
        // Commit.
        EXPECT_THROW(writer.WriteDocument(root.get(), info, 2, true), KV::CFileException);
        // The nodes were built on the writer's archive, so here the tree goes while the writer
        // still exists. The writer itself ends with the block, before the checks.
        root.reset();
    }
    EXPECT_EQ(ReadTarget(), "the old file");
    EXPECT_TRUE(TempFolderEntries().isEmpty()) << TempFolderEntries().join(u' ').toStdString();
    // The target's folder must hold nothing else either, so a partly written file beside the old
    // one would be noticed.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("form.pdf")});
}

} // namespace
