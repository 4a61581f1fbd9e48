// The importer's rules that need no form: font family matching, the run's
// characters and size, the dropout palettes of ink colours, the installed
// families, and the header test on what is no regular file.
#include "PdfTestFixtures.h"
#include "../../support/EnvironmentVariable.h"

#include "Import/PdfImportSupport.h"
#include "Import/PdfReader.h"
#include "Shared/EmbeddedFont.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

using namespace Import;

namespace {

// Sorts the names with Cmp, the order the installed-families test expects of the real list, so a
// case may write its families in any order and the matcher still gets a list shaped like the
// program's.
KV::CArray<KV::CUnicodeString> Families(std::initializer_list<const char16_t*> names)
{
    KV::CArray<KV::CUnicodeString> families;
    for (const char16_t* name : names) {
        families.Add(KV::CUnicodeString(name));
    }
    KV::QuickSort(families, [](const KV::CUnicodeString& a, const KV::CUnicodeString& b) { return a.Cmp(b); });
    return families;
}

// The program's own face made and left for its first use as at the program's
// start, its file in a folder of its own; removed again at the end.
class COwnFaceWaiting {
public:
    // The body runs after the members are built, so XDG_DATA_HOME already points at the temporary
    // folder when the face is created. InstallWhenNeeded leaves the installing to the first use,
    // which the test then provokes.
    COwnFaceWaiting() { CreateEmbeddedFont().InstallWhenNeeded(); }
    // Destructor bodies run before members are destroyed: the face goes while its folder and the
    // variable still exist.
    ~COwnFaceWaiting() { DestroyEmbeddedFont(); }
    COwnFaceWaiting(const COwnFaceWaiting&) = delete;
    COwnFaceWaiting& operator=(const COwnFaceWaiting&) = delete;

private:
    // Must stay declared before dataHomeSet, whose initialiser reads this folder's path; members
    // are built in the order of declaration and destroyed in reverse.
    QTemporaryDir dataHome;
    testsupport::CEnvironmentVariable dataHomeSet{"XDG_DATA_HOME", QFile::encodeName(dataHome.path())};
};

} // namespace

TEST(PdfImportFonts, PdfFontNamesMatchInstalledFamiliesWithTheirStyles)
{
    const KV::CArray<KV::CUnicodeString> installed =
        Families({u"Arial", u"Arial Black", u"Courier New", u"DejaVu Sans", u"Times New Roman"});
    struct Case {
        const char* name;
        const char* family;
        bool bold;
        bool italic;
    };
    const Case cases[] = {
        {"ABCDEF+Arial-BoldMT", "Arial", true, false},
        {"TimesNewRomanPSMT", "Times New Roman", false, false},
        {"TimesNewRomanPS-BoldItalicMT", "Times New Roman", true, true},
        {"Arial-Black", "Arial Black", true, false},
        // Only capitals make a subset prefix.
        {"abcdef+Arial", "Times New Roman", false, false},
        // "MT" holds with a style too: the font is Arial in italics.
        {"ArialMT,Italic", "Arial", false, true},
        {"CourierNewPSMT", "Courier New", false, false},
        {"QWERTY+DejaVuSans-Oblique", "DejaVu Sans", false, true},
        {"Helvetica-Medium", "Arial", true, false},
        {"ArialNarrow", "Times New Roman", false, false},
    };
    // The three functions get the same raw name, prefix and style included, and each has to read
    // its own part. "ABCDEF+Arial-BoldMT" gives the family Arial and bold; "ArialNarrow" equals no
    // installed family once spaces are ignored, and falls back to Times New Roman instead of the
    // similar Arial.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MatchFontFamily(KV::CString(c.name), installed).ToUtf8(), c.family);
        EXPECT_EQ(IsBoldFontName(KV::CString(c.name)), c.bold);
        EXPECT_EQ(IsItalicFontName(KV::CString(c.name)), c.italic);
    }
}

// The twelve standard text fonts take the Windows families that stand for
// them, with their styles.
TEST(PdfImportFonts, StandardFontNamesMatchTheirWindowsFamilies)
{
    const KV::CArray<KV::CUnicodeString> installed =
        Families({u"Arial", u"Arial Black", u"Courier New", u"DejaVu Sans", u"Times New Roman"});
    const struct {
        const char* name;
        const char* family;
        bool bold;
        bool italic;
    } cases[] = {
        {"Times-Roman", "Times New Roman", false, false},
        {"Times-Bold", "Times New Roman", true, false},
        {"Times-Italic", "Times New Roman", false, true},
        {"Times-BoldItalic", "Times New Roman", true, true},
        {"Helvetica", "Arial", false, false},
        {"Helvetica-Bold", "Arial", true, false},
        {"Helvetica-Oblique", "Arial", false, true},
        {"Helvetica-BoldOblique", "Arial", true, true},
        {"Courier", "Courier New", false, false},
        {"Courier-Bold", "Courier New", true, false},
        {"Courier-Oblique", "Courier New", false, true},
        {"ABCDEF+Courier-BoldOblique", "Courier New", true, true},
    };
    // Oblique has to count as italic just as Italic does, and "BoldOblique" has to set both
    // styles. The last case shows that a subset prefix does not hide a standard name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MatchFontFamily(KV::CString(c.name), installed).ToUtf8(), c.family);
        EXPECT_EQ(IsBoldFontName(KV::CString(c.name)), c.bold);
        EXPECT_EQ(IsItalicFontName(KV::CString(c.name)), c.italic);
    }
}

TEST(PdfImportFonts, InstalledFamiliesAreSortedOnceEachAndNameTheWindowsFacesThatAreStoodIn)
{
    // Has to exist before the list is asked for: the assertion on Installed() below shows that
    // listing the families is the first use that installs the face.
    const COwnFaceWaiting ownFace;
    KV::CArray<KV::CUnicodeString> families;
    GetInstalledFontFamilies(families);
    ASSERT_EQ(GetEmbeddedFont()->Installed(), 1) << "the list installs the own face";
    ASSERT_GT(families.Size(), 1);
    for (int i = 1; i < families.Size(); ++i) {
        // Strictly less, so one comparison of neighbours checks both the order and that no family
        // is listed twice.
        EXPECT_LT(families[i - 1].Cmp(families[i]), 0) << families[i].ToUtf8();
    }
    // fonts-liberation2 stands in for Arial and Times New Roman.
    const auto has = [&](const char16_t* name) {
        for (const KV::CUnicodeString& family : families) {
            if (family.Equals(KV::CUnicodeString(name))) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(has(u"Liberation Sans"));
    EXPECT_TRUE(has(u"Arial"));
    EXPECT_TRUE(has(u"Times New Roman"));
    EXPECT_EQ(MatchFontFamily(KV::CString("ABCDEF+Arial-BoldMT"), families).ToUtf8(), "Arial");
    // The own face is renamed at every start: no family to match.
    for (const KV::CUnicodeString& family : families) {
        EXPECT_FALSE(IsOwnFaceName(family)) << family.ToUtf8();
    }
}

TEST(PdfImportText, CharactersTheFormCannotShowBecomeSpacesAndTheSoftHyphenAHyphen)
{
    EXPECT_EQ(ImportedCharacter(u'\t'), u' ');
    EXPECT_EQ(ImportedCharacter(u'\r'), u' ');
    EXPECT_EQ(ImportedCharacter(0x0000), u' ');
    EXPECT_EQ(ImportedCharacter(0x00A0), u' ');
    EXPECT_EQ(ImportedCharacter(0xFFFD), u' ');
    EXPECT_EQ(ImportedCharacter(0x00AD), u'-');
    EXPECT_EQ(ImportedCharacter(u'x'), u'x');
    // Lying outside ASCII is no reason for a space: é passes unchanged, while the no-break space
    // U+00A0 from the same range does not.
    EXPECT_EQ(ImportedCharacter(0x00E9), 0x00E9);
}

TEST(PdfImportText, FontSizesInDotsBecomeTheirPoints)
{
    // 12 pt at 300 dots per inch is 50 dots; it stays 12 pt.
    EXPECT_EQ(FontSizeToPoints(rational64(50), 300), 12);
    EXPECT_EQ(FontSizeToPoints(rational64(50001, 1000), 300), 12);
    EXPECT_EQ(FontSizeToPoints(rational64(16), 96), 12);
    EXPECT_EQ(FontSizeToPoints(rational64(100), 300), 24);
    EXPECT_EQ(FontSizeToPoints(rational64(1, 1000), 300), 1) << "never below one point";
}

TEST(PdfImportColors, InkColoursFindTheirPaletteAndTheWinnerPrefersThePagesPalette)
{
    int palette = -1;
    int entry = -1;
    // The colours hold red in the lowest byte: 0x00407FFC is red FC, green 7F, blue 40, an orange.
    ASSERT_TRUE(FindPaletteEntry(0x00407FFC, palette, entry));
    EXPECT_EQ(palette, CP_Orange);
    EXPECT_EQ(entry, DC_DeepDropout);
    EXPECT_EQ(ModeOfPalette(palette), CM_Orange);
    ASSERT_TRUE(FindPaletteEntry(0x999999, palette, entry));
    EXPECT_EQ(palette, CP_Grey);
    EXPECT_EQ(entry, DC_DeepDropout);
    EXPECT_EQ(ModeOfPalette(palette), CM_Gray);
    ASSERT_TRUE(FindPaletteEntry(0xFFFFFF, palette, entry));
    EXPECT_EQ(entry, DC_White) << "white is entry 0 of the first palette";
    EXPECT_FALSE(FindPaletteEntry(0x123456, palette, entry));
    EXPECT_FALSE(FindPaletteEntry(-1, palette, entry));

    // The counts are indexed by palette. Two palettes tie at 3: the page's own wins if it is one
    // of them, otherwise the result is Red, as for a grey or black-and-white page.
    const int tie[4] = {0, 3, 3, 1};
    EXPECT_EQ(WinningInkPalette(tie, PaletteOfMode(CM_Green)), CP_Green);
    EXPECT_EQ(WinningInkPalette(tie, PaletteOfMode(CM_Gray)), CP_Red);
    EXPECT_EQ(WinningInkPalette(tie, PaletteOfMode(CM_BlackWhite)), CP_Red);
    const int none[4] = {0, 0, 0, 0};
    // Without any counted ink there is no winner, not even the page's own palette, so callers must
    // handle -1.
    EXPECT_EQ(WinningInkPalette(none, CP_Red), -1);
    EXPECT_EQ(PaletteOfMode(CM_Color), CP_Grey);
    EXPECT_THROW(PaletteOfMode(6), KV::CInternalException);
    EXPECT_THROW(ModeOfPalette(4), KV::CInternalException);
}

TEST(PdfImportReader, ANamedPipeIsNoPdfFileAndTheAnswerComesWithoutAWriter)
{
    const QString pipe = ImportTestFixtures::Fixtures::Get().Folder() + QStringLiteral("/pipe.pdf");
    ASSERT_EQ(::mkfifo(pipe.toUtf8().constData(), 0600), 0);
    KV::CPtr<CPDFReaderImpl> reader(new CPDFReaderImpl());
    // Run apart: a regression would wait for a writer for ever.
    auto answer = std::async(std::launch::async,
        [&] { return reader->IsPDFFile(ImportTestFixtures::Wide(pipe)); });
    const bool answered = answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // The future's destructor waits for its thread, so a failed expectation alone would leave the
    // test hanging. Opening the pipe for writing releases the blocked reader, and closing it again
    // gives that reader the end of the file.
    if (!answered) {
        // A writer lets the waiting open go on, so the test can end.
        const int writer = ::open(pipe.toUtf8().constData(), O_WRONLY | O_NONBLOCK);
        ::close(writer);
    }
    EXPECT_TRUE(answered) << "the header test waited for a writer";
    EXPECT_FALSE(answer.get());
    EXPECT_TRUE(reader->IsPDFFile(ImportTestFixtures::Wide(ImportTestFixtures::Fixtures::Get().Plain)));
    // A missing file is no plain "not a PDF": the call throws, and Outcome turns the exception
    // into text.
    EXPECT_EQ(ImportTestFixtures::Outcome(
                  [&] { reader->IsPDFFile(ImportTestFixtures::Wide(pipe + QStringLiteral(".missing"))); }),
        "file exception 2");
    // Removed last, since the opening above needs the name; a pipe left in the folder would make a
    // later mkfifo of the same name fail.
    QFile::remove(pipe);
}
