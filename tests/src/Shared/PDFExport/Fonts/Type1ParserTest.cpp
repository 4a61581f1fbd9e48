// The Type 1 parser over a small font made here (segments, tokens, the
// encoding, subsets, writing, damage at every length) and over the URW faces
// of the standard fonts archive (subset, written, loaded by FreeType; an
// accented glyph built with seac keeps its parts).
#include "FontTestTools.h"

#include "Shared/PDFExport/Fonts/PFBFileParser.h"
#include "Shared/PDFExport/Fonts/StdFontsArchive.h"
#include "kv/Archive.h"
#include "kv/Errors.h"
#include "kv/File.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using T1Bytes = std::vector<unsigned char>;

// Copies by length, not up to a NUL, so a font name with a zero byte in it survives.
T1Bytes t1Of(const std::string& text)
{
    return T1Bytes(text.begin(), text.end());
}

// Appends one PFB segment: the marker 0x80, the type (1 for text, 2 for binary), the length and
// the data.
void t1Segment(T1Bytes& out, int type, const T1Bytes& data)
{
    out.push_back(0x80);
    out.push_back(static_cast<unsigned char>(type));
    // The length is four bytes, lowest first, so 300 is stored as 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<unsigned char>(data.size() >> shift));
    }
    out.insert(out.end(), data.begin(), data.end());
}

// A charstring: four leading bytes and the program, encrypted with r = 4330.
T1Bytes t1CharString(const T1Bytes& program)
{
    // Copied into place: GCC 12 at -O3 mistakes an insert after the four
    // bytes for a read beyond them.
    T1Bytes bytes(4 + program.size(), 0);
    // The four bytes in front stay zero before encryption. Their number has to agree with the
    // /lenIV 4 in Private(), since a reader drops that many after decrypting.
    std::copy(program.begin(), program.end(), bytes.begin() + 4);
    Type1Encrypt(bytes.data(), bytes.size(), 4330);
    return bytes;
}

// A font described by a few fields that a test changes to get a variant. The methods build their
// bytes anew from the fields at every call and always alike, so a test can compare parser results
// with Clear(), Private() and Trailer() directly.
struct CT1Font {
    // The loop fills the codes with .notdef and the dup lines then name four of them. Tests
    // replace the whole text, including its closing def.
    std::string encoding = "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                           "dup 32 /space put\ndup 65 /A put\ndup 66 /B put\ndup 196 /Adieresis put\nreadonly def\n";
    // The token between the length of a charstring and its binary data.
    std::string charStringsSpelling = "RD";
    // Holds the PostScript token as it stands in the font, with its slash, so a test can also put
    // a string in parentheses here.
    std::string fontName = "/Test-Font";
    // Leaves out the glyph entries but keeps the /CharStrings dictionary around them.
    bool noCharStrings = false;

    T1Bytes Clear() const
    {
        // The text must end in "eexec" and one carriage return: SegmentRulesAndDamage finds the
        // last letter of eexec by counting back from the end. The spaces inside the full name are
        // there to be trimmed by the parser.
        return t1Of("%!PS-AdobeFont-1.0: Test-Font 1.0\n10 dict begin\n/FontInfo 2 dict dup begin\n"
                    "/FullName ( Test Font ) readonly def\nend readonly def\n/FontName "
            + fontName + " def\n" + encoding + "currentdict end\ncurrentfile eexec\r");
    }
    // Segment 2 as plain text.
    T1Bytes Private() const
    {
        // The "abcd" takes the place of the four leading bytes that eexec encryption puts before
        // the text. They count as part of segment 2, so GetSegment(2) is expected to return them
        // too.
        T1Bytes plain = t1Of("abcddup /Private 8 dict dup begin\n/lenIV 4 def\n2 index /CharStrings 5 dict dup begin\n");
        const struct {
            const char* name;
            // The program before encryption. A byte from 32 to 246 means its value less 139, so
            // 139 139 13 14 reads 0 0 hsbw endchar. Larger numbers take two bytes: 247 and 92 give
            // 92 + 108 = 200.
            T1Bytes program;
        } glyphs[] = {
            {".notdef", {139, 139, 13, 14}},
            {"space", {139, 139, 13, 14}},
            {"A", {139, 139, 13, 14}},
            {"B", {139, 139, 13, 14}},
            // seac: asb adx ady bchar 65 (A) achar 200 (dieresis)
            {"Adieresis", {139, 139, 13, 139, 139, 139, 65 + 139, 247, 200 - 108, 12, 6}},
        };
        for (const auto& glyph : glyphs) {
            if (noCharStrings) {
                break;
            }
            // The length written below is that of the encrypted bytes with the four leading ones,
            // so a program of 4 bytes is announced as 8. The data is binary and may contain spaces
            // or line breaks, so a reader has to go by this length.
            const T1Bytes data = t1CharString(glyph.program);
            const std::string head = std::string("/") + glyph.name + " " + std::to_string(data.size()) + " "
                + charStringsSpelling + " ";
            plain.insert(plain.end(), head.begin(), head.end());
            plain.insert(plain.end(), data.begin(), data.end());
            const std::string tail = " ND\n";
            plain.insert(plain.end(), tail.begin(), tail.end());
        }
        const std::string end = "end\nend\nreaddict noaccess put\nmark currentfile closefile\n";
        plain.insert(plain.end(), end.begin(), end.end());
        return plain;
    }
    T1Bytes Trailer() const { return t1Of(std::string(512, '0') + "\ncleartomark\n"); }

    T1Bytes Pfb() const
    {
        // Encrypts a copy with the eexec key 55665. Encryption keeps the size, so Private().size()
        // is also the length of the stored segment.
        T1Bytes encrypted = Private();
        Type1Encrypt(encrypted.data(), encrypted.size(), 55665);
        T1Bytes out;
        t1Segment(out, 1, Clear());
        t1Segment(out, 2, encrypted);
        t1Segment(out, 1, Trailer());
        // The end marker is two bytes and carries no length.
        out.push_back(0x80);
        out.push_back(0x03);
        return out;
    }
};

// Parses from offset 0 up to the end of the bytes. A CCheckException for damage passes through to
// the caller.
std::unique_ptr<CPFBFileParser> t1Parse(const T1Bytes& bytes)
{
    auto parser = std::make_unique<CPFBFileParser>(bytes, u"Test Font");
    parser->ParseSegments(0, CPFBFileParser::WholeFile);
    return parser;
}

// Runs the font through segments, name, encoding and a subset, because damage in one of them may
// show only when that part is read. Other exceptions are not caught and so fail the test instead
// of counting as damage.
bool t1IsDamaged(const T1Bytes& bytes)
{
    try {
        CPFBFileParser parser(bytes, u"Test Font");
        parser.ParseSegments(0, CPFBFileParser::WholeFile);
        parser.GetFontName();
        KV::CUnicodeSet values;
        KV::CString names[256];
        parser.GetEncoding(values, names);
        KV::CBitSet<256> codes;
        // Code 65 is A in the default encoding. The fonts made to fail in the subset rely on this
        // choice.
        codes.Include(65);
        parser.SubsetByCodes(codes);
    } catch (const KV::CCheckException& e) {
        // A wrong error is reported as a test failure here, although the function still returns
        // true.
        EXPECT_STREQ(e.Error().Identifier(), "ERR_EXP_UNSUPPORTED_FONT");
        EXPECT_EQ(e.Param(0), KV::CUnicodeString(u"Test Font"));
        return true;
    }
    return false;
}

// Copies by length, so the binary charstrings survive the way into a string and back through t1Of.
std::string t1Text(const T1Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TEST(Type1Parser, ReadsTheSegmentsAndTheDictionaryValues)
{
    const CT1Font font;
    const auto parser = t1Parse(font.Pfb());
    EXPECT_EQ(parser->GetSegment(1), font.Clear());
    EXPECT_EQ(parser->GetSegment(2), font.Private()) << "segment 2 is kept decrypted";
    EXPECT_EQ(parser->GetSegment(3), font.Trailer());
    EXPECT_STREQ(parser->GetFontName().Ptr(), "Test-Font");
    // The font spells the name with a space at both ends.
    EXPECT_STREQ(parser->GetFullName().Ptr(), "Test Font");
    KV::CUnicodeSet values;
    KV::CString names[256];
    EXPECT_TRUE(parser->GetEncoding(values, names));
    EXPECT_STREQ(names[65].Ptr(), "A");
    EXPECT_STREQ(names[196].Ptr(), "Adieresis");
    // Code 67 has only the .notdef of the filling loop, which is reported as an empty name.
    EXPECT_TRUE(names[67].IsEmpty());
    EXPECT_TRUE(values.Has(u'A') && values.Has(u'\u00C4') && !values.Has(u'C'));
    // The code is repeated before every name, even for the neighbours 65 and 66, and the list ends
    // in a space.
    EXPECT_STREQ(parser->GetEncodingDifferences().Ptr(), "32 /space 65 /A 66 /B 196 /Adieresis ");
    // The new name is longer than the old one, so the text after it in segment 1 has to move.
    parser->SetFontName("ABCDEF+Other-Name");
    EXPECT_STREQ(parser->GetFontName().Ptr(), "ABCDEF+Other-Name");
    EXPECT_NE(t1Text(parser->GetSegment(1)).find("/FontName /ABCDEF+Other-Name def"), std::string::npos);
}

TEST(Type1Parser, NamedEncodingsComeFromThePublishedTables)
{
    const struct {
        const char* encoding;
        bool known;
        const char* code39;
    } rows[] = {
        {"/Encoding StandardEncoding def\n", true, "quoteright"},
        {"/Encoding ISOLatin1Encoding def\n", true, "quoteright"},
        {"/Encoding MacRomanEncoding def\n", false, "quoteright"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.encoding);
        CT1Font font;
        font.encoding = row.encoding;
        const T1Bytes bytes = font.Pfb();
        const auto parser = t1Parse(bytes);
        KV::CUnicodeSet values;
        KV::CString names[256];
        EXPECT_EQ(parser->GetEncoding(values, names), row.known);
        EXPECT_STREQ(names[39].Ptr(), row.code39);
        EXPECT_TRUE(values.Has(u'A'));
        EXPECT_TRUE(parser->GetEncodingDifferences().IsEmpty());
        // A font with a named encoding keeps it; a subset of codes leaves
        // the glyphs as they are, a subset of characters cuts them by name.
        KV::CBitSet<256> codes;
        codes.Include(65);
        parser->SubsetByCodes(codes);
        EXPECT_EQ(parser->GetSegment(2), font.Private());
        // Unlike the subset by codes, this one has the character to go by and cuts /B, while
        // .notdef and space stay without being asked for.
        parser->SubsetByUnicode(KV::CUnicodeSet(u"A"));
        // The named encoding remains in the clear text, so segment 1 must come out byte for byte
        // as it went in.
        EXPECT_EQ(parser->GetSegment(1), font.Clear());
        const std::string charStrings = t1Text(parser->GetSegment(2));
        for (const char* kept : {"/.notdef ", "/space ", "/A "}) {
            EXPECT_NE(charStrings.find(kept), std::string::npos) << kept;
        }
        EXPECT_EQ(charStrings.find("/B "), std::string::npos);
    }
}

TEST(Type1Parser, SubsetsKeepTheUsedGlyphsSpaceNotdefAndSeacParts)
{
    const CT1Font font;
    const auto byCodes = t1Parse(font.Pfb());
    KV::CBitSet<256> codes;
    codes.Include(65);
    byCodes->SubsetByCodes(codes);
    // Code 32 was not in the set; the subset adds space by itself.
    EXPECT_STREQ(byCodes->GetEncodingDifferences().Ptr(), "32 /space 65 /A ");
    std::string charStrings = t1Text(byCodes->GetSegment(2));
    for (const char* kept : {"/.notdef ", "/space ", "/A "}) {
        EXPECT_NE(charStrings.find(kept), std::string::npos) << kept;
    }
    EXPECT_EQ(charStrings.find("/B "), std::string::npos);
    EXPECT_EQ(charStrings.find("/Adieresis "), std::string::npos);
    // The number before dict is a capacity in PostScript, so 5 is still valid with three entries
    // left.
    EXPECT_NE(charStrings.find("5 dict dup begin"), std::string::npos) << "the declared count stays";

    // Ä alone keeps A and dieresis too, which its seac draws; the font has
    // no dieresis, so only A is added.
    const auto accented = t1Parse(font.Pfb());
    accented->SubsetByUnicode(KV::CUnicodeSet(u"\u00C4"));
    // A is missing from this list because it is kept as a part of the drawing, not as a character
    // that has a code in the subset.
    EXPECT_STREQ(accented->GetEncodingDifferences().Ptr(), "32 /space 196 /Adieresis ");
    charStrings = t1Text(accented->GetSegment(2));
    EXPECT_NE(charStrings.find("/Adieresis "), std::string::npos);
    EXPECT_NE(charStrings.find("/A "), std::string::npos) << "the base glyph of the seac";
    EXPECT_EQ(charStrings.find("/B "), std::string::npos);
    // Subsetting again reads the dictionary that is left.
    accented->SubsetByUnicode(KV::CUnicodeSet(u"\u00C4"));
    EXPECT_NE(t1Text(accented->GetSegment(2)).find("/A "), std::string::npos);
    // An empty set is reported as CInternalException, apart from the CCheckException used for
    // damaged fonts.
    KV::CBitSet<256> none;
    EXPECT_THROW(accented->SubsetByCodes(none), KV::CInternalException);
}

TEST(Type1Parser, WritesForPdfAndAsFontFileOnce)
{
    const CT1Font font;
    const auto parser = t1Parse(font.Pfb());
    // Taken before the font is written, and over the decrypted segment 2, as the comparison with
    // Private() shows.
    const std::uint32_t hash = parser->ComputeDataHash();
    std::uint32_t expected = 0;
    for (const unsigned char b : font.Private()) {
        // Rotates the hash left by 5 bits and combines it with the byte by exclusive or. After "a"
        // it is 97; "b" makes it (97 << 5) ^ 98 = 3138.
        expected = b ^ ((expected << 5) | (expected >> 27));
    }
    EXPECT_EQ(hash, expected);
    KV::CMemoryFile memory;
    // Starts at -1 so that the zero expected for the trailer must have been written by the call.
    int lengths[3] = {-1, -1, -1};
    {
        // The archive lives in a block of its own, so it is destroyed before the contents of the
        // memory file are read.
        KV::CArchive archive(memory, KV::CArchive::D_Store);
        parser->WriteForPdf(lengths, archive);
    }
    EXPECT_EQ(lengths[0], static_cast<int>(font.Clear().size()));
    EXPECT_EQ(lengths[1], static_cast<int>(font.Private().size()));
    EXPECT_EQ(lengths[2], 0);
    const T1Bytes pfb = font.Pfb();
    const std::string written = memory.Data();
    EXPECT_EQ(written.size(), static_cast<std::size_t>(lengths[0] + lengths[1])) << "no trailer";
    // The expected bytes are cut from the PFB without its segment headers of 6 bytes: the clear
    // part starts at 6, the encrypted one at 12 + lengths[0]. Segment 2 is therefore written
    // encrypted.
    EXPECT_EQ(written, std::string(pfb.begin() + 6, pfb.begin() + 6 + lengths[0]) +
                           std::string(pfb.begin() + 12 + lengths[0], pfb.begin() + 12 + lengths[0] + lengths[1]));
    KV::CMemoryFile again;
    // A parser can be written one time; the other output forms below get a parser each.
    EXPECT_THROW(parser->WriteFontFile(again, true), KV::CInternalException);

    const auto file = t1Parse(font.Pfb());
    KV::CMemoryFile whole;
    file->WriteFontFile(whole, true);
    EXPECT_EQ(whole.Data(), std::string(pfb.begin(), pfb.end()));
    const auto plain = t1Parse(font.Pfb());
    KV::CMemoryFile pfa;
    plain->WriteFontFile(pfa, false);
    // Without PFB framing the three segments follow each other bare, with segment 2 as plain text,
    // not encrypted.
    EXPECT_EQ(pfa.Data(), t1Text(font.Clear()) + t1Text(font.Private()) + t1Text(font.Trailer()));
}

TEST(Type1Parser, FontFileNamesStayInTheirFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const KV::CUnicodeString folder = KV::CUnicodeString::FromQString(dir.path() + "/out");
    KV::FileSystem::CreateDir(folder);
    CT1Font font;
    // The name as a PostScript string can hold slashes, which the parser returns unchanged; they
    // are replaced when the file name is made.
    font.fontName = "(../x/y)";
    const auto parser = t1Parse(font.Pfb());
    EXPECT_STREQ(parser->GetFontName().Ptr(), "../x/y");
    const KV::CUnicodeString path = parser->WriteFontFile(folder, true);
    EXPECT_EQ(path, KV::FileSystem::MergeName(folder, u"x_y.pfb"));
    EXPECT_TRUE(KV::FileSystem::FileExists(path));
    // Joining the raw name to the folder would have led to "x" beside "out", so its absence shows
    // that nothing was created there.
    EXPECT_FALSE(KV::FileSystem::DirExists(KV::CUnicodeString::FromQString(dir.path() + "/x")));
    const struct {
        const char* name;
        const char* stem;
    } rows[] = {{"../x/y", "x_y"}, {"/etc/passwd", "etc_passwd"}, {"..", "font"}, {"a\\..\\b", "a_b"},
        {"Times-Roman", "Times-Roman"}, {"a\nb", "a_b"}};
    // As the rows show, separators and control characters turn into an underscore, with dots
    // between two separators swallowed, and a leading run is dropped. A name with nothing left
    // becomes "font"; an ordinary name stays as it is.
    for (const auto& row : rows) {
        EXPECT_STREQ(CPFBFileParser::MakeFontFileStem(row.name).Ptr(), row.stem) << row.name;
    }
}

TEST(Type1Parser, SegmentRulesAndDamage)
{
    const CT1Font font;
    const T1Bytes good = font.Pfb();
    // A binary part split in two reaches the parser only when its caller did
    // not join it (ConvertType1ToPfb does).
    T1Bytes encrypted = font.Private();
    Type1Encrypt(encrypted.data(), encrypted.size(), 55665);
    T1Bytes split;
    t1Segment(split, 1, font.Clear());
    // Cut after the encryption, since the eexec key runs on through the whole part. Two halves
    // encrypted separately would not join into one readable text.
    t1Segment(split, 2, T1Bytes(encrypted.begin(), encrypted.begin() + 10));
    t1Segment(split, 2, T1Bytes(encrypted.begin() + 10, encrypted.end()));
    t1Segment(split, 1, font.Trailer());
    split.push_back(0x80);
    split.push_back(0x03);
    EXPECT_TRUE(t1IsDamaged(split));
    T1Bytes joined = split;
    ASSERT_TRUE(ConvertType1ToPfb(joined));
    EXPECT_EQ(joined, good);
    // An entry whose end marker stops short of its end offset.
    T1Bytes padded = good;
    // The buffer now runs 3 bytes past the end marker. An end offset that includes them is
    // refused, while the exact one is accepted although the buffer is longer.
    padded.insert(padded.end(), {0, 0, 0});
    CPFBFileParser entry(padded, u"Test Font");
    EXPECT_THROW(entry.ParseSegments(0, static_cast<std::int64_t>(padded.size())), KV::CCheckException);
    CPFBFileParser exact(padded, u"Test Font");
    exact.ParseSegments(0, static_cast<std::int64_t>(good.size()));
    // Every prefix of the font, and spellings the parser does not take.
    for (std::size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        // Starts with no bytes at all and ends one byte short of the font, so losing just the 03
        // of the end marker counts as damage too.
        EXPECT_TRUE(t1IsDamaged(T1Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length))));
    }
    CT1Font otherSpelling;
    // A spelling found in other Type 1 fonts in place of RD; here the expected answer is the error
    // for an unsupported font.
    otherSpelling.charStringsSpelling = "-|";
    EXPECT_TRUE(t1IsDamaged(otherSpelling.Pfb()));
    CT1Font badCode;
    // The code after dup is not a number.
    badCode.encoding = "/Encoding 256 array\ndup x65 /A put\nreadonly def\n";
    EXPECT_TRUE(t1IsDamaged(badCode.Pfb()));
    CT1Font noPut;
    // The entry ends in def where put belongs.
    noPut.encoding = "/Encoding 256 array\ndup 65 /A def\nreadonly def\n";
    EXPECT_TRUE(t1IsDamaged(noPut.Pfb()));
    CT1Font openName;
    // In PostScript the string closes after Test, which leaves a stray "x)" in front of readonly.
    openName.fontName = "(Test) x) readonly";
    EXPECT_TRUE(t1IsDamaged(openName.Pfb()));
    // Segments clear, binary, clear, binary.
    T1Bytes fourParts;
    t1Segment(fourParts, 1, font.Clear());
    t1Segment(fourParts, 2, encrypted);
    t1Segment(fourParts, 1, font.Trailer());
    t1Segment(fourParts, 2, encrypted);
    fourParts.push_back(0x80);
    fourParts.push_back(0x03);
    EXPECT_TRUE(t1IsDamaged(fourParts));
    // A name whose first byte is NUL; an encoding of no entries, one whose
    // codes keep nothing; no charstrings.
    CT1Font nulName;
    // The explicit length is needed: built from the literal alone, the string would stop at the
    // NUL and hold just the opening parenthesis.
    nulName.fontName = std::string("(\0x)", 4);
    EXPECT_TRUE(t1IsDamaged(nulName.Pfb()));
    CT1Font noEntries;
    noEntries.encoding = "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\nreadonly def\n";
    EXPECT_TRUE(t1IsDamaged(noEntries.Pfb()));
    CT1Font nothingKept;
    // The one entry is for code 66, while t1IsDamaged asks for 65, so the subset would be empty.
    nothingKept.encoding = "/Encoding 256 array\ndup 66 /B put\nreadonly def\n";
    EXPECT_TRUE(t1IsDamaged(nothingKept.Pfb()));
    CT1Font noGlyphs;
    noGlyphs.noCharStrings = true;
    EXPECT_TRUE(t1IsDamaged(noGlyphs.Pfb()));
    try {
        // t1IsDamaged cuts by codes, so the cut by characters is tried separately for the same
        // font.
        auto parser = t1Parse(noGlyphs.Pfb());
        parser->SubsetByUnicode(KV::CUnicodeSet(KV::CUnicodeString(u"A")));
        ADD_FAILURE() << "subset without charstrings";
    } catch (const KV::CCheckException& e) {
        EXPECT_STREQ(e.Error().Identifier(), "ERR_EXP_UNSUPPORTED_FONT");
    }
    T1Bytes noEexec = good;
    // Counts 6 header bytes and then back over the carriage return to the "c". The length of the
    // segment does not change, so its header still fits.
    noEexec[6 + font.Clear().size() - 2] = 'X'; // "eexeX\r"
    EXPECT_TRUE(t1IsDamaged(noEexec));
}

TEST(Type1Parser, PfaAndRawFilesAreCutIntoPfbSegments)
{
    const CT1Font font;
    T1Bytes encrypted = font.Private();
    Type1Encrypt(encrypted.data(), encrypted.size(), 55665);
    // Adds a line feed behind the carriage return of eexec, so the hexadecimal digits start on a
    // line of their own.
    std::string pfa = t1Text(font.Clear()) + "\n";
    static const char hex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < encrypted.size(); ++i) {
        pfa += hex[encrypted[i] >> 4];
        pfa += hex[encrypted[i] & 15];
        // Breaks the line after every 32 bytes, which is 64 digits; the converter has to skip
        // these breaks.
        if (i % 32 == 31) {
            pfa += '\n';
        }
    }
    pfa += '\n' + t1Text(font.Trailer());
    T1Bytes bytes = t1Of(pfa);
    ASSERT_TRUE(ConvertType1ToPfb(bytes));
    const auto parser = t1Parse(bytes);
    EXPECT_STREQ(parser->GetFontName().Ptr(), "Test-Font");
    EXPECT_EQ(parser->GetSegment(2), font.Private());
    T1Bytes notAFont = t1Of("hello");
    EXPECT_FALSE(ConvertType1ToPfb(notAFont));
    // A refused input must be left unchanged for the caller.
    EXPECT_EQ(notAFont, t1Of("hello"));

    // An installed raw .t1 file: clear text, binary part, trailer.
    FcInit();
    // Fontconfig reads the arguments up to a null pointer, which is cast so that it is passed as a
    // pointer.
    FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, "Nimbus Sans", FC_STYLE, FcTypeString, "Regular",
        static_cast<char*>(nullptr));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, static_cast<char*>(nullptr));
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    std::string t1File;
    for (int i = 0; set != nullptr && i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        // The string belongs to the pattern in the set, so it is copied into name before the set
        // is destroyed below.
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
            const std::string name = reinterpret_cast<const char*>(file);
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".t1") == 0) {
                t1File = name;
            }
        }
    }
    FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    ASSERT_FALSE(t1File.empty()) << "no installed Nimbus Sans .t1 file";
    std::ifstream in(t1File, std::ios::binary);
    // The extra parentheses keep this from being read as the declaration of a function.
    T1Bytes raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(ConvertType1ToPfb(raw));
    const auto urw = t1Parse(raw);
    EXPECT_STREQ(urw->GetFontName().Ptr(), "NimbusSans-Regular");
    const std::string plain = t1Text(urw->GetSegment(2));
    EXPECT_NE(plain.find("/CharStrings"), std::string::npos);
    EXPECT_NE(plain.rfind("closefile"), std::string::npos);
    EXPECT_NE(t1Text(urw->GetSegment(3)).find("cleartomark"), std::string::npos);
}

// ----- URW faces from the standard fonts archive ------------------------------------------

T1Bytes t1ArchiveEntry(const CStdFontsArchive& archive, int family, int codePage)
{
    // Reads the whole archive file, because the entries give their place as offsets into it.
    std::ifstream in(archive.GetPath().ToUtf8(), std::ios::binary);
    T1Bytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const CStdFontsArchiveEntry& entry : archive.GetEntries()) {
        // Takes the upright face of normal weight; the other styles share its family and code
        // page.
        if (entry.Family == family && entry.CodePage == codePage && entry.Bold == 0 && entry.Italic == 0) {
            return T1Bytes(all.begin() + entry.Start, all.begin() + entry.End);
        }
    }
    // An empty result means there is no such entry; the tests check for it before parsing.
    return {};
}

// A FreeType face over font bytes, rendering one glyph.
struct CT1Render {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // FreeType does not copy the bytes given to FT_New_Memory_Face, so the face is opened on the
    // member, which outlives it, and not on the argument.
    explicit CT1Render(const std::string& bytes) : data(bytes)
    {
        FT_Init_FreeType(&library);
        if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.data()), static_cast<FT_Long>(data.size()), 0,
                &face)
            != 0) {
            // A null face marks a font that could not be loaded. The tests assert on it before
            // calling Ink, which uses the face unchecked.
            face = nullptr;
        }
    }
    // The face is released before the library it came from.
    ~CT1Render()
    {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        FT_Done_FreeType(library);
    }
    // Ink pixels of a glyph rendered 1000 pixels high, below and above a
    // height above the baseline.
    bool Ink(const char* glyph, int height, int& below, int& above) const
    {
        below = above = 0;
        FT_Set_Pixel_Sizes(face, 0, 1000);
        // Index 0 is .notdef and is also the answer for an unknown name, so a glyph cut from the
        // font makes this function return false.
        const FT_UInt index = FT_Get_Name_Index(face, const_cast<char*>(glyph));
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) {
            return false;
        }
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            for (unsigned column = 0; column < bitmap.width; ++column) {
                if (bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + column] > 128) {
                    // bitmap_top is the height of the first row above the baseline, and rows run
                    // downwards. With a top of 900, row 100 lies at 800, which counts as above for
                    // a height of 740.
                    const int y = face->glyph->bitmap_top - static_cast<int>(row);
                    (y < height ? below : above) += 1;
                }
            }
        }
        return true;
    }
    // Must stay alive and unchanged as long as the face is open.
    std::string data;
};

TEST(Type1Parser, UrwFaceIsSubsetWrittenAndLoadedByFreeType)
{
    const CStdFontsArchive archive;
    const T1Bytes entry = t1ArchiveEntry(archive, 1, 1252);
    ASSERT_FALSE(entry.empty());
    const auto parser = t1Parse(entry);
    EXPECT_STREQ(parser->GetFontName().Ptr(), "NimbusSans-Regular");
    // eexec: decrypting the stored part gives the parser's text, encrypting
    // that gives the stored bytes again.
    const std::size_t length1 = parser->GetSegment(1).size();
    // Skips the two segment headers of 6 bytes and the clear text. The size of the decrypted
    // segment serves for the stored one, as the encryption keeps the length.
    const T1Bytes stored(entry.begin() + 12 + static_cast<std::ptrdiff_t>(length1),
        entry.begin() + 12 + static_cast<std::ptrdiff_t>(length1 + parser->GetSegment(2).size()));
    T1Bytes roundTrip = stored;
    Type1Decrypt(roundTrip.data(), roundTrip.size(), 55665);
    EXPECT_EQ(roundTrip, parser->GetSegment(2));
    Type1Encrypt(roundTrip.data(), roundTrip.size(), 55665);
    EXPECT_EQ(roundTrip, stored);

    KV::CBitSet<256> codes;
    codes.Include(65);
    parser->SubsetByCodes(codes);
    EXPECT_STREQ(parser->GetEncodingDifferences().Ptr(), "32 /space 65 /A ");
    KV::CMemoryFile memory;
    int lengths[3] = {};
    {
        KV::CArchive out(memory, KV::CArchive::D_Store);
        parser->WriteForPdf(lengths, out);
    }
    EXPECT_EQ(lengths[2], 0);
    EXPECT_EQ(memory.Data().size(), static_cast<std::size_t>(lengths[0] + lengths[1]));
    EXPECT_LT(lengths[1], 5000) << "the subset holds a few glyphs of 855";
    const CT1Render render(memory.Data());
    ASSERT_NE(render.face, nullptr) << "FreeType does not load the written font";
    EXPECT_EQ(render.face->num_glyphs, 3); // .notdef, space, A
    int below = 0;
    int above = 0;
    EXPECT_TRUE(render.Ink("A", 400, below, above));
    EXPECT_GT(below, 0);
    // B was cut, so its name is not found, in contrast to an A that renders.
    EXPECT_FALSE(render.Ink("B", 400, below, above));
}

// Replaces the charstring of a glyph of a PFB font by a program of its own.
T1Bytes t1WithCharString(const T1Bytes& pfb, const std::string& glyph, const T1Bytes& program)
{
    CPFBFileParser parser(pfb, u"URW");
    parser.ParseSegments(0, CPFBFileParser::WholeFile);
    std::string plain = t1Text(parser.GetSegment(2));
    // The line break and the space around the name pin it to a whole entry: a search for A does
    // not stop at Aacute.
    const std::string key = "\n/" + glyph + " ";
    const std::size_t at = plain.find(key);
    const std::size_t end = plain.find(" ND", at);
    // A glyph that is not found gives an empty font, which the caller has to check.
    if (at == std::string::npos || end == std::string::npos) {
        return {};
    }
    const T1Bytes data = t1CharString(program);
    // Replaces the entry up to but not including " ND", which stays in place. The length is that
    // of the encrypted data, and the header written below takes the new size of the segment.
    const std::string replacement = key + std::to_string(data.size()) + " RD " + t1Text(data);
    plain.replace(at, end - at, replacement);
    T1Bytes encrypted = t1Of(plain);
    Type1Encrypt(encrypted.data(), encrypted.size(), 55665);
    T1Bytes out;
    // The clear text and the trailer are taken over unchanged; the middle part alone is encrypted
    // anew.
    t1Segment(out, 1, parser.GetSegment(1));
    t1Segment(out, 2, encrypted);
    t1Segment(out, 1, parser.GetSegment(3));
    out.push_back(0x80);
    out.push_back(0x03);
    return out;
}

TEST(Type1Parser, AnAccentedSeacGlyphKeepsItsLetterAndAccentInASubset)
{
    // The URW faces draw Ä in full; a face that builds it with seac (A and
    // dieresis of StandardEncoding, 65 and 200) is made from one here.
    const CStdFontsArchive archive;
    const T1Bytes entry = t1ArchiveEntry(archive, 1, 1252);
    // 17 667 hsbw, then 17 185 199 65 200 seac
    const T1Bytes seac = {17 + 139, 249, 667 - 108 - 512, 13, 17 + 139, 247, 185 - 108, 247, 199 - 108, 65 + 139, 247,
        200 - 108, 12, 6};
    // In the program 667 is the pair 249, 47: (249 - 247) * 256 + 47 + 108. The pairs starting
    // with 247 give 185, 199 and 200 the same way, and 17 is the single byte 156.
    const T1Bytes font = t1WithCharString(entry, "Adieresis", seac);
    ASSERT_FALSE(font.empty());
    const auto parser = t1Parse(font);
    KV::CBitSet<256> codes;
    codes.Include(0xC4); // Ä in 1252
    parser->SubsetByCodes(codes);
    EXPECT_STREQ(parser->GetEncodingDifferences().Ptr(), "32 /space 196 /Adieresis ");
    KV::CMemoryFile memory;
    parser->WriteFontFile(memory, true);
    const CT1Render render(memory.Data());
    ASSERT_NE(render.face, nullptr);
    // Unlike the small font above, this face has a dieresis of its own, so both parts of the seac
    // are kept.
    EXPECT_EQ(render.face->num_glyphs, 5) << ".notdef, space, Adieresis, A, dieresis";
    int letter = 0;
    int accent = 0;
    // The height of 740 divides the picture: ink below it is taken for the letter, ink from there
    // upwards for the accent. If the subset had lost either part, its count would fall short.
    ASSERT_TRUE(render.Ink("Adieresis", 740, letter, accent));
    EXPECT_GT(letter, 1000) << "the letter's area has ink";
    EXPECT_GT(accent, 1000) << "the dieresis area has ink";
}

} // namespace
