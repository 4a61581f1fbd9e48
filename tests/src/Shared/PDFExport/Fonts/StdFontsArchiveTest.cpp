// The standard fonts archive (its index checks, the look-up by description,
// the archive built from the URW faces) and the font metrics archive (a list
// with gaps both ways, versions, damage at every length, the built
// "StdFonts.mtr" read into a font list).
#include "Shared/PDFExport/Fonts/PDFFontRender.h"
#include "Shared/PDFExport/Fonts/StdFontsArchive.h"
#include "kv/Archive.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/Helpers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using PsaBytes = std::vector<unsigned char>;

// Appends the value low byte first, as the archive and the PFB segment lengths store it: 1252
// (0x4E4) becomes E4 04 00 00.
void psaPut(PsaBytes& out, std::int32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<unsigned char>(static_cast<std::uint32_t>(value) >> shift));
    }
}

// A small Type 1 font in PFB form, named by its /FontName.
PsaBytes psaFont(const std::string& name)
{
    const std::string clear = "%!PS-AdobeFont-1.0\n/FontName /" + name + " def\n/Encoding StandardEncoding def\ncurrentfile eexec\r";
    // The four letters in front are the bytes a Type 1 reader throws away after decrypting, so the
    // dictionary begins after them. "1 RD x" is a glyph program of one byte.
    std::string plain = "abcd/CharStrings 1 dict dup begin\n/.notdef 1 RD x ND\nend\nmark currentfile closefile\n";
    PsaBytes encrypted(plain.begin(), plain.end());
    // Encrypts in place and keeps the size, so the segment below can take its length from the same
    // buffer. 55665 is the key the Type 1 format starts eexec encryption with.
    Type1Encrypt(encrypted.data(), encrypted.size(), 55665);
    const std::string trailer = "0000\ncleartomark\n";
    PsaBytes out;
    // A PFB segment is 0x80, a type (1 for text, 2 for binary), a four-byte length and the data.
    const auto segment = [&](int type, const PsaBytes& data) {
        out.push_back(0x80);
        out.push_back(static_cast<unsigned char>(type));
        psaPut(out, static_cast<std::int32_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    };
    segment(1, PsaBytes(clear.begin(), clear.end()));
    segment(2, encrypted);
    segment(1, PsaBytes(trailer.begin(), trailer.end()));
    // The end marker has two bytes and no length. The damage test relies on these being the last
    // two bytes of the font.
    out.push_back(0x80);
    out.push_back(0x03);
    return out;
}

// The fields go into the index unchecked, and bold and italic are numbers and not bool, so a test
// can store family 3 or a bold of 7.
struct CPsaEntry {
    std::int32_t family;
    std::int32_t codePage;
    std::int32_t bold;
    std::int32_t italic;
    std::string font;
};

// Builds a whole archive: a header of 12 bytes (magic, version, count), 24 bytes of index per
// entry, then the fonts in the same order. The archive accepts the default magic and version; a
// test passes others to see them refused.
PsaBytes psaArchive(const std::vector<CPsaEntry>& entries, std::uint32_t magic = 0x00ABCDEF, std::int32_t version = 0)
{
    PsaBytes out;
    psaPut(out, static_cast<std::int32_t>(magic));
    psaPut(out, version);
    psaPut(out, static_cast<std::int32_t>(entries.size()));
    // Font offsets count from the start of the file, so the first font begins behind the index: at
    // 36 with one entry, at 60 with two.
    std::int32_t at = static_cast<std::int32_t>(12 + 24 * entries.size());
    PsaBytes data;
    for (const CPsaEntry& entry : entries) {
        const PsaBytes font = psaFont(entry.font);
        // Six values make the 24 bytes of an entry, so start and end lie 16 and 20 bytes into it,
        // where the tests patch them. The end is one past the font's last byte and equals the next
        // font's start.
        for (const std::int32_t value : {entry.family, entry.codePage, entry.bold, entry.italic, at,
                 at + static_cast<std::int32_t>(font.size())}) {
            psaPut(out, value);
        }
        at += static_cast<std::int32_t>(font.size());
        data.insert(data.end(), font.begin(), font.end());
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

class StdFontsArchive : public testing::Test {
protected:
    // The counter gives each file of a test its own name. The stream closes on return, so the
    // bytes are on disk when the caller opens the path.
    KV::CUnicodeString Write(const PsaBytes& bytes)
    {
        const QString path = dir.path() + "/StdFonts" + QString::number(++files) + ".psa";
        std::ofstream out(path.toStdString(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return KV::CUnicodeString::FromQString(path);
    }
    // The identifier of the checked error opening raises, "" for none.
    std::string OpenError(const PsaBytes& bytes)
    {
        // Opens the archive without loading a font, so an error found here comes from the header
        // or the index. Whatever its identifier, it must name the path.
        const KV::CUnicodeString path = Write(bytes);
        try {
            CStdFontsArchive archive(path);
        } catch (const KV::CCheckException& e) {
            EXPECT_EQ(e.Param(0), path);
            return e.Error().Identifier();
        }
        return "";
    }

    QTemporaryDir dir;
    int files = 0;
};

CPdfFontDescription psaDescription(int kind, std::uint32_t codePage, bool bold = false, bool italic = false)
{
    CPdfFontDescription description;
    description.FamilyKind = kind;
    description.CodePage = codePage;
    description.Bold = bold;
    description.Italic = italic;
    return description;
}

TEST_F(StdFontsArchive, ChecksItsWholeIndexOnOpening)
{
    const char* corrupted = "ERR_EXP_PDF_PSARCHIVE_FILE_CORRUPTED";
    const char* invalidVersion = "ERR_EXP_PDF_PSARCHIVE_FILE_INVALID_VERSION";
    const CPsaEntry good = {0, 1252, 0, 0, "Good"};
    EXPECT_EQ(OpenError(psaArchive({good})), "");
    EXPECT_EQ(OpenError(psaArchive({good}, 0x00ABCDEE)), corrupted);
    EXPECT_EQ(OpenError(psaArchive({good}, 0x00ABCDEF, 1)), invalidVersion);
    EXPECT_EQ(OpenError(psaArchive({})), invalidVersion) << "no entries";
    EXPECT_EQ(OpenError(psaArchive({good, {3, 1252, 0, 0, "Bad"}})), corrupted) << "family 3";
    EXPECT_EQ(OpenError(psaArchive({{0, 932, 0, 0, "Bad"}})), corrupted) << "a multi-byte code page";
    EXPECT_EQ(OpenError(psaArchive({{0, 4242, 0, 0, "Bad"}})), corrupted) << "no code page";
    PsaBytes empty = psaArchive({good});
    // Numbers are stored low byte first. Copying two bytes of the start over the end is enough:
    // the start is 36 and the small font ends below 65536, so the upper two bytes are 0 in both.
    empty[12 + 20] = empty[12 + 16]; // end = start
    empty[12 + 21] = empty[12 + 17];
    EXPECT_EQ(OpenError(empty), corrupted);
    // Files shorter than their header or index.
    const PsaBytes whole = psaArchive({good, good});
    // Lengths 0 to 11 end inside the header. 12 is a header that promises two entries and has
    // none, 35 is one byte short of the first entry's end, and 59 one short of the index's end at
    // 60.
    for (const std::size_t length : {0, 3, 8, 11, 12, 35, 59}) {
        EXPECT_EQ(OpenError(PsaBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length))), corrupted)
            << length;
    }
    EXPECT_THROW(CStdFontsArchive(KV::CUnicodeString::FromQString(dir.path() + "/missing.psa")), KV::CFileException);
}

// Family, code page, bold and italic form the key. Kinds 3 and 4 are served by family 2, a bold of
// 7 counts as bold, and of two entries with one key the first is taken.
TEST_F(StdFontsArchive, LoadsTheFirstFontOfTheDescriptionsKey)
{
    const KV::CUnicodeString path = Write(psaArchive({
        {0, 1252, 0, 0, "Serif"},
        {2, 1252, 0, 0, "Fixed"},
        {2, 1252, 0, 0, "FixedAgain"},
        {2, 1252, 1, 1, "FixedBoldItalic"},
        {1, 1251, 7, 0, "SansBoldCyrillic"},
    }));
    const CStdFontsArchive archive(path);
    const struct {
        CPdfFontDescription description;
        const char* font;
    } rows[] = {
        {psaDescription(0, 1252), "Serif"},
        {psaDescription(2, 1252), "Fixed"},
        {psaDescription(3, 1252), "Fixed"},
        {psaDescription(4, 1252), "Fixed"},
        {psaDescription(4, 1252, true, true), "FixedBoldItalic"},
        {psaDescription(1, 1251, true), "SansBoldCyrillic"},
    };
    for (const auto& row : rows) {
        EXPECT_STREQ(archive.LoadFont(row.description)->GetFontName().Ptr(), row.font);
    }
    try {
        // Family 1 is there in 1251, and 1252 is there for other families, but neither stands in
        // for the missing pair.
        archive.LoadFont(psaDescription(1, 1252));
        ADD_FAILURE() << "no sans-serif font in 1252";
    } catch (const KV::CCheckException& e) {
        EXPECT_STREQ(e.Error().Identifier(), "ERR_EXP_PDF_PSARCHIVE_FILE_CORRUPTED");
        EXPECT_EQ(e.Param(0), path);
    }
}

TEST_F(StdFontsArchive, ADamagedFontNamesTheArchive)
{
    PsaBytes noEnd = psaArchive({{0, 1252, 0, 0, "Serif"}});
    noEnd.back() = 0x02; // the end marker is gone
    // A fourth segment, binary, before the end marker: the archive's fonts
    // are read as they are stored, never joined.
    PsaBytes fourParts = psaArchive({{0, 1252, 0, 0, "Serif"}});
    // The new segment is empty, its length being 0, and takes six bytes in front of the two of the
    // end marker.
    fourParts.insert(fourParts.end() - 2, {0x80, 0x02, 0, 0, 0, 0});
    std::uint32_t end = 0; // the entry's end offset, six bytes further
    for (int i = 3; i >= 0; --i) {
        // Reads from the high byte down, since the low byte is stored first; the loop below writes
        // the new end back. Left as it was, the end would cut the font six bytes short and a
        // different damage would be tested.
        end = (end << 8) | fourParts[12 + 20 + static_cast<std::size_t>(i)];
    }
    end += 6;
    for (int i = 0; i < 4; ++i) {
        fourParts[12 + 20 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(end >> (8 * i));
    }
    for (const PsaBytes& bytes : {noEnd, fourParts}) {
        const KV::CUnicodeString path = Write(bytes);
        // Opened outside the try block: the index is still right, so opening must succeed and the
        // error come from LoadFont.
        const CStdFontsArchive archive(path);
        try {
            archive.LoadFont(psaDescription(0, 1252));
            ADD_FAILURE() << "a damaged font loaded";
        } catch (const KV::CCheckException& e) {
            EXPECT_STREQ(e.Error().Identifier(), "ERR_EXP_UNSUPPORTED_FONT");
            EXPECT_EQ(e.Param(0), path);
        }
    }
}

TEST_F(StdFontsArchive, TheBuiltArchiveHoldsAllFamiliesAsType1Fonts)
{
    const CStdFontsArchive archive;
    EXPECT_EQ(archive.GetPath(), GetStdFontsArchivePath());
    std::vector<int> perFamily(3);
    for (const CStdFontsArchiveEntry& entry : archive.GetEntries()) {
        SCOPED_TRACE(testing::Message() << entry.Family << " " << entry.CodePage << " " << entry.Bold << entry.Italic);
        ++perFamily[static_cast<std::size_t>(entry.Family)];
        // Fetches each entry by its own four key values, so the look-up is exercised for every
        // combination the archive holds.
        const auto font = archive.LoadFont(psaDescription(entry.Family, static_cast<std::uint32_t>(entry.CodePage),
            entry.Bold != 0, entry.Italic != 0));
        KV::CUnicodeSet values;
        KV::CString names[256];
        EXPECT_TRUE(font->GetEncoding(values, names));
        EXPECT_STREQ(names[32].Ptr(), "space");
        EXPECT_FALSE(names[65].IsEmpty());
        EXPECT_FALSE(font->GetFontName().IsEmpty());
    }
    EXPECT_GE(archive.GetEntries().size(), 36U) << "three families, four styles, 1250 to 1252 at least";
    EXPECT_EQ(perFamily[0], perFamily[1]);
    EXPECT_EQ(perFamily[1], perFamily[2]);
    KV::CUnicodeSet values;
    KV::CString names[256];
    const auto cyrillic = archive.LoadFont(psaDescription(0, 1251, true, false));
    EXPECT_STREQ(cyrillic->GetFontName().Ptr(), "NimbusRoman-Bold");
    cyrillic->GetEncoding(values, names);
    EXPECT_TRUE(values.Has(u'\u0416')) << "Zhe";
    EXPECT_STREQ(archive.LoadFont(psaDescription(2, 1250, false, true))->GetFontName().Ptr(), "NimbusMonoPS-Italic");
}

// ----- The font metrics archive ---------------------------------------------------------------

class CMtrList : public CPDFFontRender {
public:
    // Puts the pointer straight into the inherited list, so a test chooses the position of each
    // font and can leave a gap with a null.
    void Append(CPdfRenderFont* font) { fonts.Add(font); }
};

// Makes a bold font with a single measured code, 65, and a single own code, so the stored bytes
// stay few and can be found by position.
CPdfRenderFont* mtrFont(const char* face, int kind, std::uint32_t codePage, int advance)
{
    auto* font = new CPdfRenderFont;
    CPdfFontDescription description;
    description.FaceName = face;
    description.FamilyKind = kind;
    description.CodePage = codePage;
    description.Bold = true;
    font->SetDescription(description);
    CPdfFontMetrics metrics;
    metrics.BoxTop = 900;
    metrics.BoxBottom = -200;
    metrics.FirstCode = 32;
    metrics.LastCode = 255;
    metrics.TextAscent = 880;
    metrics.TextDescent = 210;
    metrics.CapHeight = 700;
    font->SetMetrics(metrics);
    // The three widths add up to the advance: 10 + (600 - 20) + 10 = 600. The box keeps the same
    // margins and ends at 590.
    font->SetCodeMetrics(65, ABC{10, static_cast<UINT>(advance - 20), 10}, CGlyphBox{10, -700, advance - 10, 0});
    font->GetOwnCodes().Add(0x20AC, COwnCode{0x20AC, 128});
    return font;
}

// The archive is closed before the file, and both before the read, so that nothing still buffered
// is missing from the bytes returned.
std::string mtrStore(CFontRender& list, const QString& path)
{
    KV::CFile file(KV::CUnicodeString::FromQString(path), KV::CFile::OM_Write | KV::CFile::OM_Create);
    KV::CArchive archive(file, KV::CArchive::D_Store);
    list.SerializeFontList(archive);
    archive.Close();
    file.Close();
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void mtrWriteBytes(const QString& path, const std::string& bytes)
{
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(FontMetricsArchive, AListWithAGapReadsBackAsItWasWritten)
{
    QTemporaryDir dir;
    CMtrList written;
    written.Append(mtrFont("Times", 0, 1252, 600));
    written.Append(nullptr);
    written.Append(mtrFont("Other", 3, 1251, 700));
    const QString path = dir.path() + "/list.mtr";
    const std::string bytes = mtrStore(written, path);
    ASSERT_GE(bytes.size(), 12U);
    // Both numbers take four bytes, low byte first. Each font is stored with its position, so the
    // gap shows as a position left out, while N keeps the length of the list.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x03\0\0\0\0\0\0\0", 8)) << "N, then position 0";
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\x03\0\0\0", 4)) << "N again";

    CPDFFontRender read;
    read.LoadMetricsFile(KV::CUnicodeString::FromQString(path));
    ASSERT_EQ(read.GetFontCount(), 3);
    EXPECT_EQ(read.GetFontAt(1), nullptr);
    CPdfRenderFont* first = read.GetFontAt(0);
    CPdfRenderFont* last = read.GetFontAt(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(first->GetDescription().FaceName.Ptr(), "Times");
    EXPECT_TRUE(first->GetDescription().Bold);
    EXPECT_FALSE(first->GetDescription().Italic);
    EXPECT_EQ(first->GetCodePage(), 1252U);
    EXPECT_EQ(last->GetFamilyKind(), 0) << "kind 3 is stored as 0";
    EXPECT_EQ(last->GetCodePage(), 1251U);
    EXPECT_EQ(first->GetMetrics().BoxTop, 900);
    EXPECT_EQ(first->GetMetrics().CapHeight, 700);
    EXPECT_EQ(first->GetMetrics().FirstChar, 32);
    EXPECT_EQ(first->GetMetrics().OutlineAscent, 880);
    EXPECT_EQ(first->GetMetrics().OutlineDescent, 210);
    // Measuring the stored code needs no GDI font.
    ABC abc{};
    first->GetCharMetrics(65, abc);
    EXPECT_EQ(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC, 600);
    CGlyphBox box;
    last->GetCharBox(65, box);
    EXPECT_EQ(box, (CGlyphBox{10, -700, 690, 0}));
    EXPECT_EQ(first->UnicodeToCode(0x20AC), 128) << "the own code table";
    // Written again, the same bytes.
    CMtrList again;
    // The list read back holds kind 0 where 3 was written, the value the file has, so a second
    // store can match byte for byte.
    EXPECT_EQ(mtrStore(read, dir.path() + "/again.mtr"), bytes);
}

TEST(FontMetricsArchive, VersionsAndDamage)
{
    QTemporaryDir dir;
    CMtrList written;
    written.Append(mtrFont("Times", 0, 1252, 600));
    const QString path = dir.path() + "/one.mtr";
    const std::string good = mtrStore(written, path);
    // Writes the bytes over the same file and gives the identifier of the checked error, or "" if
    // the list loads. Other exceptions pass through and fail the test.
    const auto loadError = [&](const std::string& bytes) -> std::string {
        mtrWriteBytes(path, bytes);
        CPDFFontRender list;
        try {
            list.LoadMetricsFile(KV::CUnicodeString::FromQString(path));
        } catch (const KV::CCheckException& e) {
            return e.Error().Identifier();
        }
        return "";
    };
    EXPECT_EQ(loadError(good), "");
    // Version 5 is refused before the face name is read: here there is none.
    std::string version5 = good.substr(0, 8) + std::string("\x05\0\0\0", 4);
    EXPECT_EQ(loadError(version5), "ERR_EXP_FONT_METRICS_FILE_INVALID_VERSION");
    // Version 3 stores an older language code: 204 is Cyrillic.
    std::string version3 = good;
    version3[8] = 3;
    // The sum is 22. The kind takes the four bytes in front of the code page, which is why it is
    // patched at codePageAt - 4 further down.
    const std::size_t codePageAt = 12 + 1 + 5 + 4; // version, name "Times" (length byte), kind
    version3.replace(codePageAt, 4, std::string("\xCC\0\0\0", 4));
    mtrWriteBytes(path, version3);
    CPDFFontRender old;
    old.LoadMetricsFile(KV::CUnicodeString::FromQString(path));
    EXPECT_EQ(old.GetFontAt(0)->GetCodePage(), 1251U);
    std::string multiByte = good;
    multiByte.replace(codePageAt, 4, std::string("\xA4\x03\0\0", 4)); // 932
    EXPECT_EQ(loadError(multiByte), "ERR_EXP_FONT_METRICS_FILE_CORRUPTED");
    std::string kind7 = good;
    kind7[codePageAt - 4] = 7;
    EXPECT_EQ(loadError(kind7), "ERR_EXP_FONT_METRICS_FILE_CORRUPTED");
    std::string beyond = good;
    beyond[4] = 9; // a position past N
    EXPECT_EQ(loadError(beyond), "ERR_EXP_FONT_METRICS_FILE_CORRUPTED");
    // Every shorter length must fail, down to the one that lacks just the last byte of the closing
    // count. Which error it is does not matter here.
    for (std::size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_NE(loadError(good.substr(0, length)), "");
    }
}

TEST(FontMetricsArchive, ValuesItsUsersRelyOnAreCheckedAndADamagedListChangesNothing)
{
    QTemporaryDir dir;
    CMtrList written;
    written.Append(mtrFont("Times", 0, 1252, 600));
    written.Append(mtrFont("Other", 0, 1251, 700));
    const QString path = dir.path() + "/two.mtr";
    const std::string good = mtrStore(written, path);
    // The own code entry (U+20AC, 128) of each font, and the counts of
    // extra advances and boxes (both 0) before the list's closing count.
    const std::string ownEntry("\xAC\x20\x80", 3);
    // rfind takes the last occurrence, the entry of the second font, so this damage is met after
    // the first font has been read.
    const std::size_t own = good.rfind(ownEntry);
    ASSERT_NE(own, std::string::npos);
    // The last twelve bytes are two counts of 0 and the closing N. The offsets size - 12 and size
    // - 8 below depend on this.
    ASSERT_EQ(good.substr(good.size() - 12, 8), std::string(8, '\0'));
    const auto changed = [&](std::size_t at, std::size_t length, const std::string& by) {
        std::string bytes = good;
        bytes.replace(at, length, by);
        return bytes;
    };
    // An own entry is two bytes of character and one of code, so own + 2 is the code. An extra
    // advance is a character and 12 bytes, an extra box a character and 16; each case sets one
    // count to 1 and leaves the other at 0. The code page of "Other" stands behind its five
    // letters and four bytes of kind.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"own code 0", changed(own + 2, 1, std::string(1, '\0'))},
        {"own character 0", changed(own, 2, std::string(2, '\0'))},
        {"an extra advance without its box",
            changed(good.size() - 12, 4, std::string("\x01\0\0\0\x41\0", 6) + std::string(12, '\x01'))},
        {"an extra box without its advance",
            changed(good.size() - 8, 4, std::string("\x01\0\0\0\x41\0", 6) + std::string(16, '\x01'))},
        {"the second font of a multi-byte code page",
            changed(good.find("Other") + 5 + 4, 4, std::string("\xA4\x03\0\0", 4))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPDFFontRender list;
        // The same list first reads the good file, then the damaged one, so the checks below can
        // tell an untouched list from one that was partly replaced.
        mtrWriteBytes(path, good);
        list.LoadMetricsFile(KV::CUnicodeString::FromQString(path));
        mtrWriteBytes(path, c.bytes);
        try {
            list.LoadMetricsFile(KV::CUnicodeString::FromQString(path));
            ADD_FAILURE() << "read";
        } catch (const KV::CCheckException& e) {
            EXPECT_STREQ(e.Error().Identifier(), "ERR_EXP_FONT_METRICS_FILE_CORRUPTED");
        }
        // The list read before stays whole, and its users work on it.
        ASSERT_EQ(list.GetFontCount(), 2);
        EXPECT_EQ(list.GetFontAt(0)->UnicodeToCode(0x20AC), 128);
        EXPECT_EQ(list.GetFontAt(1)->GetCodePage(), 1251U);
        EXPECT_TRUE(list.GetFontAt(1)->GetCoverage().Has(0x20AC));
    }
}

TEST(FontMetricsArchive, TheBuiltMetricsMatchTheArchivesFonts)
{
    CPDFFontRender list;
    list.LoadMetricsFile(u"StdFonts.mtr");
    const CStdFontsArchive archive;
    // The loop indexes the archive's entries by list position, so the counts must agree before it
    // runs, and the metrics must stand in the archive's order.
    ASSERT_EQ(list.GetFontCount(), static_cast<int>(archive.GetEntries().size()));
    for (int i = 0; i < list.GetFontCount(); ++i) {
        const CStdFontsArchiveEntry& entry = archive.GetEntries()[static_cast<std::size_t>(i)];
        CPdfRenderFont* font = list.GetFontAt(i);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GetFamilyKind(), entry.Family);
        EXPECT_EQ(font->GetCodePage(), static_cast<std::uint32_t>(entry.CodePage));
        EXPECT_EQ(font->GetDescription().Bold, entry.Bold != 0);
        EXPECT_EQ(font->GetDescription().Italic, entry.Italic != 0);
    }
    // Helvetica in 1252: "A" advances 667 units, and the font list finds it.
    KV::CArray<std::uint32_t> none;
    CPdfFontDescription helvetica;
    helvetica.FaceName = "Helvetica";
    helvetica.CodePage = 1252;
    helvetica.FamilyKind = CPdfFontDescription::FK_SansSerif;
    const int index = list.FindFont(helvetica, none);
    CPdfRenderFont* font = list.GetFont(index);
    ABC abc{};
    font->GetCharMetrics('A', abc);
    EXPECT_EQ(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC, 667);
    // Getting the same index back means that this font can show the character and no other was
    // needed; its code 0xC4 is then marked as used.
    EXPECT_EQ(list.AddChar(index, u'\u00C4'), index) << "Ä is a code of 1252";
    EXPECT_TRUE(font->IsCodeUsed(0xC4));
    EXPECT_EQ(GetStdFontsMetricsFilePath(), KV::FileSystem::MergeName(KV::GetModuleDrivePath(), u"StdFonts.mtr"));
}

} // namespace
