// CMap files (small ones the tests write, and poppler-data's), the CJK
// character collections built over them, and the histogram of glyph widths.
#include "Shared/ExportSupport/Tools/ExportTools.h"
#include "Shared/PDFExport/Fonts/AdobeUnicodeSets.h"
#include "Shared/PDFExport/Fonts/Histo.h"
#include "Shared/PDFExport/Fonts/PdfCMap.h"
#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

bool isCMapError(const std::exception& error)
{
    return KV::IsCheckError(error, KV::CError("ERR_EXP_CMAP_CORRUPTED"));
}

// A folder of CMap files the test writes: <root>/Test/<name>.
class CMapFolderTest : public testing::Test {
protected:
    // The folder carries the running test's name, so tests of this fixture do not see one
    // another's files. It is emptied first because a run that was cut short may have left some
    // behind.
    void SetUp() override
    {
        root = std::filesystem::path(testing::TempDir())
            / ("velmora-cmaps-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "Test");
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // Opening truncates, so writing a name again replaces the file, which the syntax error test
    // relies on. Binary mode keeps "\r\n" and "\n" as the test spelled them, and the temporary
    // stream closes at the end of the statement, so the text is on disk before a CMap reads it.
    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(root / "Test" / name, std::ios::binary) << text;
    }
    KV::CUnicodeString Root() const { return KV::AnsiToUnicode(root.string()); }

    std::filesystem::path root;
};

// A collection's number is rangeStart plus its place in this list, so the order of the names must
// match the numbering: "Japan1-4" stands at index 5 and gives rangeStart + 5. A name not listed
// gives rangeStart - 100.
int code(const char* collection)
{
    return ExportTools::GetCjkCollectionCodePages().rangeStart + [collection] {
        const char* names[] = {"GB1-2", "GB1-4", "CNS1-0", "CNS1-3", "Japan1-2", "Japan1-4", "Korea1-1"};
        for (int i = 0; i < 7; ++i) {
            if (std::string(names[i]) == collection) {
                return i;
            }
        }
        return -100;
    }();
}

} // namespace

TEST_F(CMapFolderTest, EntriesOfTheThreeBlocks)
{
    // The ranges of a file stand in ascending order, as in Adobe's files.
    Write("Blocks", "%!PS-Adobe-3.0 Resource-CMap\n"
                    "/CIDCount 20000 def\n"
                    "1 beginbfrange\n"
                    "<0061> <007A> <0041>\n"
                    "endbfrange\n"
                    "3 beginbfchar\n"
                    "<0041> <0066>\n"
                    "<0042> <d83dde00>\n"
                    "<0041> <0067>\n"
                    "endbfchar\n"
                    "2 begincidrange\n"
                    "<3000> <3000> 7\n"
                    "<3001> <30ff>\t1000\n"
                    "endcidrange\r\n"
                    "begincmap is ignored\n");
    const CPdfCMapFolder folder(Root());
    // No resolver is passed, so this file may not name a parent, and the last argument asks for
    // the whole file and not just its count.
    const CPdfCMap cmap("Blocks", folder, nullptr, false);
    EXPECT_EQ(cmap.GetCIDCount(), 20000);
    struct Row {
        std::uint32_t code;
        std::int32_t value;
    };
    // Within a range the value grows with the code: 0x3005 is 4 past 0x3001 and gives 1004, 0x30FF
    // is 254 past it and gives 1254, and 0x63 is 2 past 0x61 and gives 0x41 + 2. The codes 0x3100
    // and 0x7B lie one past the end of a range.
    const Row rows[] = {
        {0x3000, 7},
        {0x3001, 1000},
        {0x3005, 1004},
        {0x30FF, 1254},
        {0x3100, -1},
        {0x41, 0x66}, // the first of two entries of one code wins
        {0x42, -1},   // a destination beyond 16 bits is dropped
        {0x63, 0x43},
        {0x7B, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(cmap.GetCid(row.code), row.value);
    }
    KV::CUnicodeSet codes;
    KV::CUnicodeSet values;
    // The dropped entry for "B" must be missing here too, and "Z" is the value of "z": 0x41 +
    // (0x7A - 0x61) = 0x5A.
    cmap.EnumerateCodes(codes, values);
    EXPECT_TRUE(codes.Has(u'\u30FF'));
    EXPECT_TRUE(codes.Has(u'z'));
    EXPECT_FALSE(codes.Has(u'B'));
    EXPECT_TRUE(values.Has(u'Z'));
}

TEST_F(CMapFolderTest, SyntaxErrorsAreCorruptedCMaps)
{
    const char* bodies[] = {
        "1 begincidrange\n% a comment inside a block\n<3000> <30FF> 1000\nendcidrange\n",
        "1 begincidrange\n<3000> <30FF> 1000\n",                  // the file ends inside the block
        "1 begincidrange\n<3000> <30FF>\nendcidrange\n",          // two tokens
        "1 begincidrange\n<30FF> <3000> 1\nendcidrange\n",        // high below low
        "1 begincidrange\n<3000> <30FF> x1\nendcidrange\n",       // CID not decimal
        "1 begincidrange\n<3000> <10000> 1\nendcidrange\n",       // beyond 16 bits
        "1 beginbfchar\n<00G1> <0066>\nendbfchar\n",              // not hexadecimal
        "1 beginbfchar\n0041 <0066>\nendbfchar\n",                // no brackets
        "1 beginbfrange\n<0041> <0042>\nendbfrange\n",            // two tokens
        "/CIDCount 10 def\n/CIDCount 11 def\n",                  // a second count
        "/CIDCount ten def\n",
        "Parent usecmap\n",                                      // no "/"
        "/Parent usecmap\n",                                     // no resolver
    };
    Write("Bad", "");
    const CPdfCMapFolder folder(Root());
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        Write("Bad", body);
        try {
            CPdfCMap cmap("Bad", folder, nullptr, false);
            // Reached when the constructor accepts the body. It records the failure without
            // leaving the loop, so the remaining bodies still run.
            ADD_FAILURE() << "read";
        } catch (const KV::CCheckException& error) {
            EXPECT_TRUE(isCMapError(error));
            EXPECT_NE(KV::UnicodeToAnsi(error.Param(0)).GetView().find("Bad"), std::string_view::npos);
        }
    }
    // Reading for the count stops at it: what follows does not matter.
    Write("Bad", "/CIDCount 8720 def\n1 begincidrange\n% broken\n");
    EXPECT_EQ(CPdfCMap("Bad", folder, nullptr, true).GetCIDCount(), 8720);
    // A missing file is the file error.
    EXPECT_THROW(CPdfCMap("Missing", folder, nullptr, false), KV::CFileException);
}

TEST_F(CMapFolderTest, ParentsAnswerWhatTheChildLacksAndCyclesAreRefused)
{
    Write("Parent", "1 begincidrange\n<0041> <005A> 100\nendcidrange\n");
    Write("Child", "/Parent usecmap\n1 begincidrange\n<0041> <0041> 5\nendcidrange\n");
    Write("Ping", "/Pong usecmap\n");
    Write("Pong", "/Ping usecmap\n");
    Write("Self", "/Self usecmap\n");
    // The path leads to a file that does exist, Test/Parent, so the error expected below does not
    // come from an absent parent.
    Write("Escape", "/../Test/Parent usecmap\n");
    const CPdfCMapFolder folder(Root());
    CPdfCMapCache cache(folder);
    CPdfCMap* child = cache.GetCMap("Child");
    EXPECT_EQ(child->GetCid(0x41), 5);
    // The child's block ends at 0x41, so 0x42 goes to the parent: 100 + 1. Code 0x30 is in neither
    // and gives -1.
    EXPECT_EQ(child->GetCid(0x42), 101);
    EXPECT_EQ(child->GetCid(0x30), -1);
    // One object is kept per name: the parent read on the child's behalf is the one the cache
    // hands out when asked directly.
    EXPECT_EQ(cache.GetCMap("Parent"), child->GetParent());
    EXPECT_EQ(cache.GetCMap("Child"), child);
    for (const char* name : {"Ping", "Self"}) {
        SCOPED_TRACE(name);
        try {
            cache.GetCMap(name);
            ADD_FAILURE() << "read";
        } catch (const KV::CCheckException& error) {
            EXPECT_TRUE(isCMapError(error));
        }
    }
    // Nothing half-read was kept: asking again fails the same way.
    EXPECT_THROW(cache.GetCMap("Pong"), KV::CCheckException);
    // A name from a file reaches only files of the folder.
    EXPECT_THROW(cache.GetCMap("Escape"), KV::CFileException);
}

// No other file is written, so the expected error also depends on this one being read before
// another collection's file, whose absence would raise the file error.
TEST_F(CMapFolderTest, ACollectionWithoutItsCIDCountIsCorrupted)
{
    Write("Adobe-GB1-2", "%!PS-Adobe-3.0 Resource-CMap\n/CMapName /Adobe-GB1-2 def\n");
    const CPdfCMapFolder folder(Root());
    CPdfCMapCache cache(folder);
    try {
        CAdobeUnicodeSets sets(cache);
        ADD_FAILURE() << "built";
    } catch (const KV::CCheckException& error) {
        EXPECT_TRUE(isCMapError(error));
        EXPECT_EQ(error.Param(0), KV::CUnicodeString(u"Adobe-GB1-2"));
    }
}

TEST(PdfCMap, PopplerDataGivesTheCIDsOfTheCollections)
{
    CPdfCMap* horizontal = GetPdfCMapCache().GetCMap("UniJIS-UCS2-H");
    EXPECT_EQ(horizontal->GetCid(0x3042), 843); // HIRAGANA LETTER A
    EXPECT_EQ(GetCollectionCMap(code("Japan1-4"), false), horizontal);
    // The vertical CMap turns some forms and falls back on the horizontal one.
    CPdfCMap* vertical = GetCollectionCMap(code("Japan1-4"), true);
    EXPECT_EQ(vertical->GetParent(), horizontal);
    // U+3001, the ideographic comma, is one of the turned forms. U+3042 is not, so its 843 comes
    // from the parent.
    EXPECT_NE(vertical->GetCid(0x3001), horizontal->GetCid(0x3001));
    EXPECT_EQ(vertical->GetCid(0x3042), 843);
}

TEST(PdfCMap, TheCollectionsAreNumberedAboveTheCodePages)
{
    const int last = ExportTools::GetCjkCollectionCodePages().last;
    EXPECT_FALSE(IsCjkCollection(last));
    // The collections take last + 1 to last + 7, and the ids on either side are tested as well,
    // which catches a range that is off by one.
    for (int id = last + 1; id <= last + 7; ++id) {
        EXPECT_TRUE(IsCjkCollection(id)) << id;
    }
    EXPECT_FALSE(IsCjkCollection(last + 8));
    EXPECT_FALSE(IsCjkCollection(1252));
    EXPECT_EQ(GetCollectionName(last + 6), KV::CString("Adobe-Japan1-4"));
    KV::CString registry;
    KV::CString ordering;
    // Starts at -1 so that the 0 of the CNS1 collection below proves the value was written.
    int supplement = -1;
    GetCIDSystemInfo(last + 3, registry, ordering, supplement);
    EXPECT_EQ(registry, KV::CString("Adobe"));
    EXPECT_EQ(ordering, KV::CString("CNS1"));
    EXPECT_EQ(supplement, 0);
    GetCIDSystemInfo(last + 6, registry, ordering, supplement);
    EXPECT_EQ(supplement, 4);
    EXPECT_EQ(GetCollectionCMapName(last + 7, true), KV::CString("UniKS-UCS2-V"));
    EXPECT_EQ(GetCollectionCMapName(last + 5, false), KV::CString("UniJIS-UCS2-H"));
    EXPECT_THROW(GetCollectionName(1252), KV::CInternalException);
    EXPECT_THROW(GetCollectionCMapName(last + 8, false), KV::CInternalException);
}

TEST(PdfCMap, ACollectionCoversWhatItsSupplementHasCIDsFor)
{
    const KV::CUnicodeSet& japan2 = GetCollectionUnicodeSet(code("Japan1-2"));
    const KV::CUnicodeSet& japan4 = GetCollectionUnicodeSet(code("Japan1-4"));
    EXPECT_TRUE(japan2.Has(u'\u3042'));
    EXPECT_TRUE(japan4.Has(u'\u3042'));
    EXPECT_FALSE(japan4.Has(u'\uAC00')); // a Hangul syllable
    EXPECT_TRUE(GetCollectionUnicodeSet(code("Korea1-1")).Has(u'\uAC00'));
    // A character whose CID lies between the counts of supplements 2 and 4.
    CPdfCMap* cmap = GetPdfCMapCache().GetCMap("UniJIS-UCS2-H");
    int between = -1;
    for (int c = 0x20; c < 0xFFFF && between < 0; ++c) {
        const std::int32_t cid = cmap->GetCid(static_cast<std::uint32_t>(c));
        // CIDs count from 0, so 8720 is the first that supplement 2 lacks and 15443 the last of
        // supplement 4. A character without a CID gives -1 and is passed over.
        if (cid >= 8720 && cid < 15444) {
            between = c;
        }
    }
    ASSERT_GE(between, 0);
    EXPECT_TRUE(japan4.Has(static_cast<char16_t>(between)));
    EXPECT_FALSE(japan2.Has(static_cast<char16_t>(between)));
    EXPECT_EQ(&GetAdobeUnicodeSets(), &GetAdobeUnicodeSets());
}

TEST(Histo, TheModeIsTheLowestOfTheMostCommonValues)
{
    CHisto widths(600);
    for (int width : {500, 500, 250, 250, 600}) {
        ++widths.Count(width);
    }
    struct Row {
        int low;
        int high;
        int mode;
    };
    // The values 500 and 250 have two counts each and 600 has one. In 300..600 the value 500
    // therefore wins alone, and 700..900 shrinks to 600..600.
    const Row rows[] = {
        {0, 600, 250},   // a tie: the lowest wins
        {300, 600, 500},
        {-50, 10000, 250}, // clipped to the histogram
        {550, 599, 550},   // no counts: the low bound
        {10, 5, 10},       // an empty range: the low bound
        {700, 900, 600},   // clipped to the maximum
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.low << ".." << row.high);
        EXPECT_EQ(widths.GetMode(row.low, row.high), row.mode);
    }
    EXPECT_EQ(widths.GetCount(-1), 0);
    EXPECT_EQ(widths.GetCount(601), 0);
    EXPECT_EQ(CHisto(0).GetMode(0, 0), 0);
    // Values from 0 to the maximum need maximum + 1 counters, a number that does not fit an int
    // for 0x7FFFFFFF. The histogram of maximum 0 above has a single counter.
    EXPECT_THROW(CHisto(0x7FFFFFFF), KV::CInternalException);
    EXPECT_THROW(CHisto(-1), KV::CInternalException);
}
