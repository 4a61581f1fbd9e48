// The PDF font objects (see PDFFonts.h): names, encodings, widths and codes.
// The descriptor, the embedded programs, the ToUnicode CMaps and the CIDSets
// are in PDFFontStreams.cpp.
#include "Export/Pdf/PDFFonts.h"

#include "Export/Pdf/PDFExportSettings.h"
#include "Shared/ExportSupport/Tools/ArabicSupport.h"
#include "Shared/ExportSupport/Tools/ExportTools.h"
#include "Shared/PDFExport/Fonts/1CFileParser.h"
#include "Shared/PDFExport/Fonts/AdobeUnicodeSets.h"
#include "Shared/PDFExport/Fonts/CFFSubset.h"
#include "Shared/PDFExport/Fonts/Histo.h"
#include "Shared/PDFExport/Fonts/PDFFontRender.h"
#include "Shared/PDFExport/Fonts/PFBFileParser.h"
#include "Shared/PDFExport/Fonts/PFBFileParserTables.h"
#include "Shared/PDFExport/Fonts/PdfCMap.h"
#include "Shared/PDFExport/Fonts/StdFontsArchive.h"
#include "Shared/PDFExport/Fonts/TTFParser.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "lang/CodePages.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace {

// Turns the characters and codes that the text used in a face into PDF font dictionaries.
// CPDFFont::Write sets the common order, and each class adds its entries, names and codes; a Type0
// font passes such questions to its descendant. The embedding mode steers them all: 0 only names
// the font, 1 embeds a subset, 2 the whole program. Programs, subsets and glyph maps are made at
// the first question and kept, so the used characters must be complete before a name, code or
// width is asked for.
KV::CString toCString(const std::string& text)
{
    return KV::CString(text.data(), static_cast<int>(text.size()));
}

std::string toStd(const KV::CString& text)
{
    return std::string(text.Ptr(), static_cast<std::size_t>(text.Length()));
}

KV::CString withoutBlanks(const KV::CString& name)
{
    std::string out;
    for (int i = 0; i < name.Length(); ++i) {
        if (name[i] != ' ') {
            out += name[i];
        }
    }
    return toCString(out);
}

int advanceOf(const ABC& abc)
{
    // The two bearings may be negative while abcB is unsigned; the cast keeps the sum signed. A =
    // -20, B = 520 and C = 10 give an advance of 510.
    return abc.abcA + static_cast<int>(abc.abcB) + abc.abcC;
}

int latinCodePage()
{
    static const int latin = ExportTools::GetLatinCodePage();
    return latin;
}

[[noreturn]] void raiseNamed(const char* id, CPdfRenderFont* font)
{
    // The face name goes along with the error, so that the message can tell which font stopped the
    // export.
    KV::GenerateCheck(KV::CError(id), KV::AnsiToUnicode(font->GetDescription().FaceName.Ptr()));
}

// Whether lower-case text holds any of the words.
bool containsAny(const KV::CString& text, std::initializer_list<const char*> words)
{
    // Only the text is lowered, so the words must be given in lower case or they are not found.
    KV::CString lower = text;
    lower.MakeLower();
    for (const char* word : words) {
        if (lower.Find(KV::CString(word)) >= 0) {
            return true;
        }
    }
    return false;
}

// The dump folder's path for a file stem and extension.
KV::CUnicodeString dumpPath(const KV::CString& stem, const char16_t* extension)
{
    // The stem is reduced to plain characters here, so callers may pass a name as the font data
    // gives it.
    KV::CUnicodeString name = KV::AnsiToUnicode(PdfDumpFileStem(stem).Ptr());
    name += extension;
    return KV::FileSystem::MergeName(PdfExportSwitches::GetSubsettedFontsFolder(), name);
}

void writeDumpFile(const KV::CUnicodeString& path, const std::vector<std::uint8_t>& bytes)
{
    KV::CFile file(path, KV::CFile::OM_Write | KV::CFile::OM_Create);
    file.Write(bytes.data(), static_cast<int>(bytes.size()));
    file.Close();
}

KV::CString styleSuffix(bool bold, bool italic)
{
    if (bold && italic) {
        return ",BoldItalic";
    }
    if (italic) {
        return ",Italic";
    }
    return bold ? ",Bold" : "";
}

// The face of a render font, as the key of a program written whole.
std::string wholeFaceKey(const char* kind, CPdfRenderFont& font)
{
    // The kind, the face and the style with bars between them: "TT|Arial|bi" for a bold italic
    // face, "TT|Arial|" for a regular one. The kind keeps apart programs that are written in
    // different forms for one face.
    const CPdfFontDescription& face = font.GetDescription();
    return std::string(kind) + '|' + face.FaceName.Ptr() + (face.Bold ? "|b" : "|") + (face.Italic ? "i" : "");
}

} // namespace

// ----- Helpers ---------------------------------------------------------------------------

KV::CString PdfSubsetTag(std::uint32_t hash)
{
    // Writes the hash in base 26, lowest digit first, always six letters long. A hash of 28 gives
    // 28 % 26 = 2, so C, then 1, so B, then four times A: "CBAAAA+". Equal hashes give equal tags,
    // so the same program is named alike in every export.
    std::string tag;
    for (int i = 0; i < 6; ++i) {
        tag += static_cast<char>('A' + hash % 26);
        hash /= 26;
    }
    tag += '+';
    return toCString(tag);
}

KV::CString PdfDumpFileStem(const KV::CString& name)
{
    // The name comes from font data: only these characters can never make a
    // path climb out of the folder or name a device.
    std::string stem;
    for (int i = 0; i < name.Length(); ++i) {
        const char c = name[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ',' || c == '_'
            || c == '-') {
            stem += c;
        }
    }
    // A name with none of the allowed characters would leave an empty stem, and the file only its
    // extension as a name.
    return toCString(stem.empty() ? std::string("font") : stem);
}

KV::CString PdfGlyphNameOf(char16_t unicode)
{
    // The no-break space and the soft hyphen are drawn with the glyphs of space and hyphen, so
    // they take those names. CPDFTrueTypeFont::CodesThroughCMap exempts the same two characters,
    // and the two places must agree.
    if (unicode == 0x00A0) {
        return "space";
    }
    if (unicode == 0x00AD) {
        return "hyphen";
    }
    KV::CString name;
    UnicodeToGlyphName(unicode, GetAdobeGlyphList(), name);
    return name;
}

// Adds up the descriptor's /Flags. Exactly one of 4 (symbolic) and 32 (nonsymbolic) is set. An
// italic serif font of variable pitch that is no symbol font gives 32 + 2 + 64 = 98.
int PdfFontFlags(int pitchAndFamily, int familyKind, bool italic, bool symbol)
{
    // Serif is GDI's roman family (family kind 0), not bit 4 of the
    // pitch-and-family byte, which the modern and decorative families set as
    // well; a symbol font is marked symbolic.
    int flags = symbol ? 4 : 32;
    // In GDI's pitch byte the low bit is set for variable pitch, so a clear bit means a
    // fixed-pitch font.
    if ((pitchAndFamily & 1) == 0 || familyKind == CPdfFontDescription::FK_FixedPitch) {
        flags |= 1;
    }
    if (familyKind == CPdfFontDescription::FK_Serif) {
        flags |= 2;
    }
    if (italic) {
        flags |= 64;
    }
    return flags;
}

// Builds the width entries of a CID font: the most frequent width becomes /DW, and only the others
// are listed in /W. CIDs 1 to 5 with the widths 500, 500, 500, 600 and 700 give "/DW 500" and "/W
// [ 4 [ 600 700 ] ]". For vertical fonts /DW2 and /W2 follow in the same manner. An empty list
// gives an empty text.
KV::CString PdfCidWidthsText(std::vector<CPDFCidWidth> entries, bool vertical)
{
    // The sort brings equal CIDs together, which the removal of duplicates needs. As it is stable,
    // the entry given first for a CID is the one that stays.
    std::stable_sort(entries.begin(), entries.end(), [](const CPDFCidWidth& a, const CPDFCidWidth& b) { return a.cid < b.cid; });
    // Several characters of one CID count once.
    entries.erase(std::unique(entries.begin(), entries.end(),
                      [](const CPDFCidWidth& a, const CPDFCidWidth& b) { return a.cid == b.cid; }),
        entries.end());
    std::string out;
    if (entries.empty()) {
        return {};
    }
    int largest = 0;
    for (const CPDFCidWidth& e : entries) {
        largest = std::max(largest, e.w);
    }
    int dw = -1;
    // The histogram holds a counter for each width up to the largest, so it is made only up to
    // 10000. Beyond that dw stays -1: /DW is left out, and every width of 0 or more is listed.
    if (largest <= 10000) {
        CHisto histo(largest);
        for (const CPDFCidWidth& e : entries) {
            ++histo.Count(std::max(0, e.w));
        }
        dw = histo.GetMode(0, largest);
        out += "/DW " + std::to_string(dw) + " \r";
    }
    const std::size_t n = entries.size();
    // Runs of consecutive CIDs that share a key.
    auto runLengths = [&](auto same) {
        // Only the first index of a run gets its length; the others stay 0. CIDs 7, 8, 9 and 20
        // with equal keys give 3, 0, 0, 1. The callers step from one run's start to the next by
        // these lengths.
        std::vector<int> runs(n, 0);
        std::size_t i = 0;
        while (i < n) {
            std::size_t j = i + 1;
            while (j < n && entries[j].cid == entries[j - 1].cid + 1 && same(entries[i], entries[j])) {
                ++j;
            }
            runs[i] = static_cast<int>(j - i);
            i = j;
        }
        return runs;
    };
    {
        const std::vector<int> runs = runLengths([](const CPDFCidWidth& a, const CPDFCidWidth& b) { return a.w == b.w; });
        std::string w;
        std::size_t i = 0;
        while (i < n) {
            const int run = std::max(1, runs[i]);
            // The whole run has the default width, so it can be skipped in one step.
            if (entries[i].w == dw) {
                i += static_cast<std::size_t>(run);
                continue;
            }
            // Two or more neighbours of one width are written as first CID, last CID and width:
            // CIDs 7 to 9 of width 600 become "7 9 600".
            if (run >= 2) {
                w += std::to_string(entries[i].cid) + " " + std::to_string(entries[i + run - 1].cid) + " "
                    + std::to_string(entries[i].w) + " ";
                i += static_cast<std::size_t>(run);
                continue;
            }
            w += std::to_string(entries[i].cid) + " [ " + std::to_string(entries[i].w) + " ";
            std::size_t j = i + 1;
            // Lone widths of consecutive CIDs share one bracket. It ends at a gap in the CIDs, at
            // a default width, or where a longer run begins, which has its own shorter form.
            while (j < n && runs[j] == 1 && entries[j].w != dw && entries[j].cid == entries[j - 1].cid + 1) {
                w += std::to_string(entries[j].w) + " ";
                ++j;
            }
            w += "] ";
            i = j;
        }
        if (!w.empty()) {
            out += "/W [ " + w + "]\r";
        }
    }
    if (vertical) {
        // The most frequent (v, y) among the entries centred horizontally.
        std::map<std::pair<int, int>, int> pairs;
        for (const CPDFCidWidth& e : entries) {
            // /DW2 has no horizontal part: a reader takes half the glyph's width for it. So only
            // entries whose x is exactly that half can use the default. A width of 501 has x =
            // 250, and 250 * 2 is 500, so it does not count.
            if (e.x * 2 == e.w) {
                ++pairs[{e.v, e.y}];
            }
        }
        bool hasDefault = false;
        std::pair<int, int> best{0, 0};
        // Starting from 1, a pair must occur at least twice before it becomes the default; listing
        // a single entry is no longer than naming a default for it.
        int bestCount = 1;
        for (const auto& [pair, count] : pairs) {
            if (count > bestCount) {
                best = pair;
                bestCount = count;
                hasDefault = true;
            }
        }
        if (hasDefault) {
            // The order is the origin's height, then the advance, which is negative since the text
            // runs down the page. The pair v = 1000 and y = 880 gives "[ 880 -1000 ]".
            out += "/DW2 [ " + std::to_string(best.second) + " " + std::to_string(-best.first) + " ]\r";
        }
        const std::vector<int> runs = runLengths(
            [](const CPDFCidWidth& a, const CPDFCidWidth& b) { return a.v == b.v && a.x == b.x && a.y == b.y; });
        // An entry is left out of /W2 only if a default was written and both the pair and the
        // centring match it.
        auto isDefault = [&](const CPDFCidWidth& e) {
            return hasDefault && e.x * 2 == e.w && e.v == best.first && e.y == best.second;
        };
        std::string w2;
        std::size_t i = 0;
        while (i < n) {
            const int run = std::max(1, runs[i]);
            const CPDFCidWidth& e = entries[i];
            if (isDefault(e)) {
                i += static_cast<std::size_t>(run);
                continue;
            }
            if (run >= 2) {
                // The advance comes first here and then the origin's x and y, unlike /DW2, which
                // puts the height first.
                w2 += std::to_string(e.cid) + " " + std::to_string(entries[i + run - 1].cid) + " " + std::to_string(-e.v)
                    + " " + std::to_string(e.x) + " " + std::to_string(e.y) + " ";
            } else {
                w2 += std::to_string(e.cid) + " [ " + std::to_string(-e.v) + " " + std::to_string(e.x) + " "
                    + std::to_string(e.y) + " ] ";
            }
            i += static_cast<std::size_t>(run);
        }
        if (!w2.empty()) {
            out += "/W2 [ " + w2 + "]\r";
        }
    }
    return toCString(out);
}

// ----- CPDFFont ----------------------------------------------------------------------------

CPDFFont::CPDFFont(KV::CArchive* archive, int fontIndex, CPDFFontRender* fontSet, bool pdfa)
    : CPDFData(archive), fontIndex(fontIndex), fontSet(fontSet), pdfa(pdfa)
{
    KV_ASSERT(fontSet != nullptr);
}

CPDFFont::~CPDFFont() = default;

IPDFFontRender* CPDFFont::GetFontRender() const
{
    return fontSet;
}

CPdfRenderFont* CPDFFont::GetRenderFont() const
{
    KV_ASSERT(fontSet != nullptr);
    CPdfRenderFont* font = fontSet->GetFont(fontIndex);
    KV_ASSERT(!font->GetDescription().FaceName.IsEmpty());
    return font;
}

// The render font's code page value decides: a valid code page means a simple font with one-byte
// codes, any other value names a character collection and makes the font composite. Most branches
// in the derived classes start from this answer.
bool CPDFFont::IsComposite() const
{
    return !CodePages::IsValidId(static_cast<int>(GetRenderFont()->GetCodePage()));
}

// Null unless the direct parent is a Type0 font, which is how a descendant font is told from the
// others.
CPDFType0Font* CPDFFont::GetType0() const
{
    return dynamic_cast<CPDFType0Font*>(GetParent());
}

// A descriptor of its own, among the children, goes before one shared from another font. The
// answer is null if there is neither.
CPDFFontDescriptor* CPDFFont::GetDescriptor() const
{
    for (CPDFData* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (auto* descriptor = dynamic_cast<CPDFFontDescriptor*>(child)) {
            return descriptor;
        }
    }
    return sharedDescriptor;
}

void CPDFFont::Number(int& counter)
{
    TakeNumber(counter);
    NumberChildren(counter);
}

// This and the next two methods have no general answer: a class that is asked for its name, CIDs
// or codes must override them, or the call ends in an internal error.
KV::CString CPDFFont::GetBaseFontName()
{
    KV_INTERNAL_ERROR();
}

int CPDFFont::CidOf(int)
{
    KV_INTERNAL_ERROR();
}

int CPDFFont::FindCode(int)
{
    KV_INTERNAL_ERROR();
}

int CPDFFont::CodeOf(int unicode) const
{
    // Codes come from programs prepared on first use.
    return const_cast<CPDFFont*>(this)->FindCode(unicode);
}

// Takes the CID from the predefined map of the font's collection and writing direction, without
// any font program. A collection that has no such map is an internal error.
int CPDFFont::CollectionCid(int unicode)
{
    CPdfRenderFont* font = GetRenderFont();
    CPdfCMap* cmap = GetCollectionCMap(static_cast<int>(font->GetCodePage()), font->GetDescription().Vertical);
    KV_ASSERT(cmap != nullptr);
    return cmap->GetCid(static_cast<std::uint32_t>(unicode));
}

// The frame all font classes share: the class fills in WriteType and WriteEntries, the base adds
// the references, and the children's objects follow after this one has ended. Their numbers must
// have been taken by Number before. A font without used characters must not get here, as it has no
// codes to give a range of widths for.
void CPDFFont::Write(KV::CFile* source, int& offset)
{
    KV_ASSERT(!GetRenderFont()->GetUsedChars().IsEmpty());
    DumpProgram();
    BeginObject();
    BeginDictionary();
    WriteByte('\r');
    WriteType();
    WriteEntries();
    WriteChildReferences();
    EndDictionary();
    EndObject(offset);
    WriteChildren(source, offset);
}

// Serves fonts whose children are a descriptor and a ToUnicode map at most; any other child is an
// internal error. CPDFType0Font overrides it because its first child is a font.
void CPDFFont::WriteChildReferences()
{
    bool descriptorWritten = false;
    for (CPDFData* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (dynamic_cast<CPDFFontDescriptor*>(child) != nullptr) {
            WriteText("/FontDescriptor ");
            descriptorWritten = true;
        } else if (dynamic_cast<CPDFUnicodeCMap*>(child) != nullptr) {
            WriteText("/ToUnicode ");
        } else {
            KV_INTERNAL_ERROR();
        }
        WriteReference(child->GetObjectNumber());
        WriteByte('\r');
    }
    // A CID font that shares its companion's descriptor writes it too: readers
    // require one for every CID font.
    if (!descriptorWritten && sharedDescriptor != nullptr) {
        WriteText("/FontDescriptor ");
        WriteReference(sharedDescriptor->GetObjectNumber());
        WriteByte('\r');
    }
}

void CPDFFont::WriteFontName()
{
    WriteNameEntry("Name", "F" + std::to_string(fontIndex));
}

void CPDFFont::WriteBaseFont()
{
    const KV::CString name = GetBaseFontName();
    WriteNameEntry("BaseFont", name.GetView());
}

void CPDFFont::WriteSimpleWidths()
{
    CPdfRenderFont* font = GetRenderFont();
    // Both start outside the range of codes, so that the first used code sets them.
    int first = 256;
    int last = 255;
    for (int c = 0; c < 256; ++c) {
        if (font->IsCodeUsed(c)) {
            first = std::min(first, c);
            last = c;
        }
    }
    WriteIntEntry("FirstChar", first);
    WriteIntEntry("LastChar", last);
    WriteText("/Widths [ ");
    // A reader finds a width by code minus FirstChar, so the codes in between need an entry too.
    // With only 65 and 67 used, three numbers are written, the middle one 0.
    for (int c = first, n = 0; c <= last; ++c, ++n) {
        int width = 0;
        // Codes in the range that no text uses are not measured: a sibling
        // font carries only its own.
        if (font->IsCodeUsed(c)) {
            ABC abc{};
            font->GetCharMetrics(c, abc);
            width = advanceOf(abc);
        }
        WriteInt(width);
        WriteByte(' ');
        if (n % 15 == 15 - 1 && c != last) {
            WriteByte('\r');
        }
    }
    WriteText("]\r");
}

void CPDFFont::WriteDifferencesEntries(const std::vector<std::pair<int, KV::CString>>& entries)
{
    // A number is written only where the codes jump, and the names after it take the following
    // codes: 65 A, 66 B and 70 F give "65 /A /B 70 /F". The start at -2 makes code 0 count as a
    // jump as well, so a list always opens with a number.
    int previous = -2;
    int count = 0;
    for (const auto& [code, name] : entries) {
        if (code != previous + 1) {
            WriteByte(' ');
            WriteInt(code);
        }
        WriteText(" /");
        WriteText(name.GetView());
        previous = code;
        if (++count % 8 == 0) {
            WriteByte('\r');
        }
    }
}

void CPDFFont::WriteCodePageEncoding()
{
    CPdfRenderFont* font = GetRenderFont();
    const int latin = latinCodePage();
    std::vector<std::pair<int, KV::CString>> entries;
    for (int c = 0; c < 256; ++c) {
        if (!font->IsCodeUsed(c)) {
            continue;
        }
        const char16_t u = font->CodeToGlyphChar(c);
        // A code whose character has the same place in the Latin code page is already right in the
        // base encoding, so only the others become differences.
        if (Unicode::TranslateUnicodeToChar(u, latin) != c) {
            entries.emplace_back(c, PdfGlyphNameOf(u));
        }
    }
    // A Latin font whose codes all mean what the Latin code page says, be
    // they handed out or from the font's own table, needs no differences.
    if (static_cast<int>(font->GetCodePage()) == latin && !font->HasAssignedCodes() && entries.empty()) {
        WriteNameEntry("Encoding", "WinAnsiEncoding");
        return;
    }
    WriteText("/Encoding <</Type /Encoding /BaseEncoding /WinAnsiEncoding ");
    WriteText("/Differences [");
    WriteDifferencesEntries(entries);
    WriteText(" ]");
    WriteText(">>\r");
}

void CPDFFont::WriteGlyphNameEncoding(const KV::CString* referenceNames)
{
    CPdfRenderFont* font = GetRenderFont();
    const CAdobeGlyphList& list = GetAdobeGlyphList();
    // Finds the name that the reference encoding itself uses for a character, so that a difference
    // calls the glyph by the program's own spelling; the Adobe list's name is only the fallback.
    // If several codes read as one character, the name of the highest code stays.
    std::map<int, KV::CString> byUnicode;
    for (int c = 0; c < 256; ++c) {
        if (referenceNames[c].IsEmpty()) {
            continue;
        }
        const int u = GlyphNameToUnicode(referenceNames[c], list);
        if (u != 0) {
            byUnicode[u] = referenceNames[c];
        }
    }
    std::vector<std::pair<int, KV::CString>> entries;
    for (int c = 0; c < 256; ++c) {
        if (!font->IsCodeUsed(c)) {
            continue;
        }
        const char16_t u = font->CodeToGlyphChar(c);
        // The encoding a reader falls back on already gives this code the right character, so no
        // difference is needed.
        if (!referenceNames[c].IsEmpty() && GlyphNameToUnicode(referenceNames[c], list) == u) {
            continue;
        }
        const auto found = byUnicode.find(u);
        entries.emplace_back(c, found != byUnicode.end() ? found->second : PdfGlyphNameOf(u));
    }
    // Without an /Encoding entry a reader uses the font's built-in encoding, which in this case
    // fits every used code.
    if (entries.empty()) {
        return;
    }
    WriteText("/Encoding <</Type /Encoding ");
    WriteText("/Differences [");
    WriteDifferencesEntries(entries);
    WriteText(" ]");
    WriteText(">>\r");
}

void CPDFFont::WriteCIDSystemInfo()
{
    // Embedded, the CIDs are glyph numbers of the program and belong to none of the named
    // collections.
    if (GetEmbeddingMode() != 0) {
        WriteText("/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>\r");
        return;
    }
    KV::CString registry;
    KV::CString ordering;
    int supplement = 0;
    GetCIDSystemInfo(static_cast<int>(GetRenderFont()->GetCodePage()), registry, ordering, supplement);
    WriteText("/CIDSystemInfo << /Registry (" + toStd(registry) + ") /Ordering (" + toStd(ordering) + ") /Supplement "
        + std::to_string(supplement) + " >>\r");
}

// Measures each used character, and the space, and leaves the grouping to PdfCidWidthsText. The
// entries are keyed by CidOf and not by code, since /W counts in CIDs even where the text shows
// Unicode values.
void CPDFFont::WriteCidWidths()
{
    CPdfRenderFont* font = GetRenderFont();
    const bool vertical = font->GetDescription().Vertical;
    KV::CUnicodeSet chars = font->GetUsedChars();
    chars.Include(u' ');
    std::vector<CPDFCidWidth> entries;
    bool missingCounted = false;
    for (int u = chars.FindNext(-1); u >= 0; u = chars.FindNext(u)) {
        CPDFCidWidth entry;
        entry.cid = CidOf(u);
        // Characters without a CID all show glyph 0, so one entry for CID 0 stands for them,
        // measured from the first such character.
        if (entry.cid == -1) {
            if (missingCounted) {
                continue;
            }
            missingCounted = true;
            entry.cid = 0;
        }
        ABC abc{};
        font->GetUnicodeCharMetrics(static_cast<char16_t>(u), abc);
        if (vertical) {
            // In a vertical font these metrics give the advance down the page; the glyph's
            // horizontal width has to be asked for separately. The origin lies at half that width
            // and at the text ascent: a width of 1000 and an ascent of 880 give x = 500 and y =
            // 880.
            entry.v = advanceOf(abc);
            ABC glyph{};
            CGlyphBox box;
            font->GetGlyphMetrics(static_cast<char16_t>(u), glyph, box);
            entry.w = advanceOf(glyph);
            entry.x = entry.w / 2;
            entry.y = font->GetMetrics().TextAscent;
        } else {
            entry.w = advanceOf(abc);
        }
        entries.push_back(entry);
    }
    WriteText(PdfCidWidthsText(std::move(entries), vertical).GetView());
}

// ----- CPDFTypeOneFont -------------------------------------------------------------------------

CPDFTypeOneFont::CPDFTypeOneFont(int fontIndex, KV::CArchive* archive, const CStdFontsArchive* standardFonts, int kind,
    int mode, CPDFFontRender* fontSet, bool pdfa)
    : CPDFFont(archive, fontIndex, fontSet, pdfa), standardFonts(standardFonts), kind(kind)
{
    KV_ASSERT(kind == TK_Standard || kind == TK_System);
    KV_ASSERT(mode >= 0 && mode <= 2);
    embeddingMode = mode;
}

CPDFTypeOneFont::~CPDFTypeOneFont() = default;

// Makes a new parser with the whole program at each call. GetProgram keeps and cuts down one copy,
// while DumpProgram takes its own, so that dumping leaves the kept one as it is.
std::unique_ptr<CPFBFileParser> CPDFTypeOneFont::LoadProgram()
{
    CPdfRenderFont* font = GetRenderFont();
    std::unique_ptr<CPFBFileParser> parser;
    if (kind == TK_Standard) {
        KV_ASSERT(standardFonts != nullptr);
        parser = standardFonts->LoadFont(font->GetDescription());
    } else {
        parser = std::make_unique<CPFBFileParser>(font->GetFontFileData(), KV::AnsiToUnicode(font->GetDescription().FaceName.Ptr()));
        parser->ParseSegments(0, CPFBFileParser::WholeFile);
    }
    return parser;
}

namespace {

// The used codes a font handed out to mirrored characters' stand-ins, each
// with the code the mirror it draws has in the font's code page (a code the
// font's program names a glyph for).
std::vector<std::pair<int, int>> standInCodes(CPdfRenderFont& font)
{
    std::vector<std::pair<int, int>> codes;
    for (int c = 1; c < 256; ++c) {
        const char16_t u = font.IsCodeUsed(c) ? font.CodeToUnicode(c) : char16_t(0);
        if (MirroredPairs::TypedOf(u) == 0) {
            continue;
        }
        // A mirror that the font's code page does not contain translates to 0 and gives no pair,
        // as there would be no code to take the glyph from.
        const int drawn = Unicode::TranslateUnicodeToChar(MirroredPairs::DrawnOf(u), static_cast<int>(font.GetCodePage()));
        if (drawn != 0) {
            codes.emplace_back(c, drawn);
        }
    }
    return codes;
}

} // namespace

// Loads the program at the first call and, in mode 1, cuts it down at once. Codes and characters
// used later would have no glyph, so the text must be complete by then. In the other modes the
// program stays whole.
CPFBFileParser& CPDFTypeOneFont::GetProgram()
{
    if (!program) {
        program = LoadProgram();
        if (embeddingMode == 1) {
            CPdfRenderFont* font = GetRenderFont();
            KV_ASSERT(CodePages::IsValidId(static_cast<int>(font->GetCodePage())));
            if (kind == TK_Standard) {
                KV::CBitSet<256> codes;
                for (int c = 0; c < 256; ++c) {
                    if (font->IsCodeUsed(c)) {
                        codes.Include(c);
                    }
                }
                // A stand-in's code draws its mirror's glyph.
                for (const auto& [code, drawn] : standInCodes(*font)) {
                    codes.Include(drawn);
                }
                program->SubsetByCodes(codes);
            } else {
                program->SubsetByUnicode(font->GetUsedChars());
            }
        }
    }
    return *program;
}

// A standard font gets one of the twelve standard names from its family and style, a system font
// the name its program carries. The subset tag is a hash of the program's data, so asking for a
// tagged name also loads and cuts down the program.
KV::CString CPDFTypeOneFont::GetBaseFontName()
{
    CPdfRenderFont* font = GetRenderFont();
    if (kind == TK_Standard) {
        static const char* const names[3][4] = {
            {"Times-Roman", "Times-Italic", "Times-Bold", "Times-BoldItalic"},
            {"Helvetica", "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique"},
            {"Courier", "Courier-Oblique", "Courier-Bold", "Courier-BoldOblique"},
        };
        int row = 0;
        switch (font->GetFamilyKind()) {
        case 0:
        case 3:
        case 4: row = 0; break;
        case 1: row = 1; break;
        case 2: row = 2; break;
        default: KV_INTERNAL_ERROR();
        }
        // Bold counts 2 and italic 1: family kind 1 with both styles picks names[1][3],
        // Helvetica-BoldOblique.
        const int column = (font->GetDescription().Bold ? 2 : 0) + (font->GetDescription().Italic ? 1 : 0);
        KV::CString name = names[row][column];
        // A program written whole carries no subset tag.
        if (embeddingMode == 1 && static_cast<int>(font->GetCodePage()) != latinCodePage()) {
            return PdfSubsetTag(GetProgram().ComputeDataHash()) + name;
        }
        return name;
    }
    KV::CString name = withoutBlanks(GetProgram().GetFontName());
    if (embeddingMode == 1) {
        return PdfSubsetTag(GetProgram().ComputeDataHash()) + name;
    }
    return name;
}

// Fonts with equal keys can use one program. A subset depends on its font's own characters, so it
// gets the empty key, which stands for no sharing.
std::string CPDFTypeOneFont::WholeProgramKey()
{
    return embeddingMode == 2 && !IsComposite() ? wholeFaceKey(kind == TK_Standard ? "T1S" : "T1", *GetRenderFont())
                                                 : std::string();
}

// Bold was asked for, but the program's full name holds no word for a heavy weight, so the strokes
// must be thickened when the text is drawn. "Medium" counts as heavy enough.
bool CPDFTypeOneFont::NeedsSyntheticBold()
{
    return GetRenderFont()->GetDescription().Bold
        && !containsAny(GetProgram().GetFullName(), {"medium", "bold", "black", "broad", "super", "heavy"});
}

bool CPDFTypeOneFont::NeedsSyntheticItalic()
{
    return GetRenderFont()->GetDescription().Italic && !containsAny(GetProgram().GetFullName(), {"italic", "oblique"});
}

KV::CString CPDFTypeOneFont::GetCharSet()
{
    // Every embedded program lists the glyphs it holds, which PDF/A requires of
    // every Type 1 font: the used codes' glyphs for a subset of codes, the used
    // characters' for a subset of characters, the whole encoding for a whole
    // program.
    if (embeddingMode == 0 || IsComposite()) {
        return {};
    }
    if (!charSet.IsEmpty()) {
        return charSet;
    }
    CPdfRenderFont* font = GetRenderFont();
    KV::CUnicodeSet values;
    KV::CString names[256];
    GetProgram().GetEncoding(values, names);
    const CAdobeGlyphList& list = GetAdobeGlyphList();
    // By Unicode value, then in the order added (a pair, as the value times
    // 0x10000 would overflow an int from U+8000 on).
    std::map<std::pair<int, int>, std::string> glyphs;
    auto add = [&](const KV::CString& name) {
        if (!name.IsEmpty()) {
            // The map's size as the second part of the key keeps apart glyphs with the same value,
            // such as several names the list does not know, and puts them in the order they were
            // added.
            glyphs.emplace(std::make_pair(static_cast<int>(GlyphNameToUnicode(name, list)), static_cast<int>(glyphs.size())),
                toStd(name));
        }
    };
    // An encoding can give one glyph to several codes, but the list names each glyph once.
    std::map<std::string, bool> seen;
    auto addOnce = [&](const KV::CString& name) {
        if (!name.IsEmpty() && !seen[toStd(name)]) {
            seen[toStd(name)] = true;
            add(name);
        }
    };
    KV::CBitSet<256> drawnByStandIns;
    for (const auto& [code, drawn] : standInCodes(*font)) {
        drawnByStandIns.Include(drawn);
    }
    for (int c = 0; c < 256; ++c) {
        if (names[c].IsEmpty()) {
            continue;
        }
        const int u = GlyphNameToUnicode(names[c], list);
        // Has to follow the choice GetProgram makes when it cuts the program down: by code for a
        // standard font, by character for a system font, and the whole encoding in mode 2. Code 32
        // is listed whether text uses it or not.
        const bool kept = embeddingMode == 2 || c == 32
            || (kind == TK_Standard ? font->IsCodeUsed(c) || drawnByStandIns.Has(c)
                                    : (u != 0 && font->GetUsedChars().Has(static_cast<char16_t>(u))));
        if (kept) {
            addOnce(names[c]);
        }
    }
    std::string text;
    for (const auto& [key, name] : glyphs) {
        text += "/" + name;
    }
    charSet = toCString(text);
    return charSet;
}

int CPDFTypeOneFont::CidOf(int unicode)
{
    return CollectionCid(unicode);
}

int CPDFTypeOneFont::FindCode(int unicode)
{
    // An embedded Type 1 font has no CIDs.
    KV_ASSERT(embeddingMode == 0 && IsComposite());
    // Unembedded, a composite font shows Unicode values, not collection CIDs:
    // its encoding is the collection's UCS-2 CMap.
    return unicode;
}

// A composite font is written as an unembedded CID font and ends early. Simple fonts differ in
// where their encoding comes from: an embedded standard font off the Latin code page takes the
// program's differences, a system font is compared with glyph names, and the remaining standard
// fonts go by their code page.
void CPDFTypeOneFont::WriteEntries()
{
    CPdfRenderFont* font = GetRenderFont();
    if (IsComposite()) {
        KV_ASSERT(kind == TK_System && embeddingMode == 0);
        WriteNameEntry("Subtype", "CIDFontType0");
        WriteFontName();
        WriteCIDSystemInfo();
        WriteCidWidths();
        WriteBaseFont();
        return;
    }
    WriteNameEntry("Subtype", "Type1");
    WriteFontName();
    if (kind == TK_Standard && embeddingMode != 0 && static_cast<int>(font->GetCodePage()) != latinCodePage()) {
        const KV::CString name = GetBaseFontName();
        WriteNameEntry("BaseFont", name.GetView());
        // The program takes the same name as /BaseFont, tag included. Its stream is written later,
        // with the children, and so carries the name set here.
        GetProgram().SetFontName(name);
        WriteText("/Encoding");
        WriteText("<<");
        WriteText("/Type /Encoding /BaseEncoding /WinAnsiEncoding");
        KV::CString differences = GetProgram().GetEncodingDifferences();
        // A mirrored character's stand-in takes a code the program's own
        // encoding leaves empty: it names the mirror's glyph there.
        KV::CUnicodeSet values;
        KV::CString names[256];
        GetProgram().GetEncoding(values, names);
        for (const auto& [code, drawn] : standInCodes(*font)) {
            if (!names[drawn].IsEmpty()) {
                differences += KV::CString(std::to_string(code).c_str()) + " /" + names[drawn] + " ";
            }
        }
        if (!differences.IsEmpty()) {
            WriteText(" /Differences ");
            WriteText("[");
            WriteByte(' ');
            int slashes = 0;
            for (int i = 0; i < differences.Length(); ++i) {
                const char c = differences[i];
                if (c == '/') {
                    ++slashes;
                }
                // After five names the next blank is replaced by a line break, which separates the
                // tokens just as well, so no number or name is cut in two.
                if (c == ' ' && slashes >= 5) {
                    WriteByte('\r');
                    slashes = 0;
                } else {
                    WriteByte(c);
                }
            }
            WriteText("]");
            WriteByte(' ');
        }
        WriteText(">>\r");
    } else if (kind == TK_System) {
        KV::CString names[256];
        if (embeddingMode != 0) {
            KV::CUnicodeSet values;
            GetProgram().GetEncoding(values, names);
        } else {
            // Nothing is embedded that a reader could take an encoding from, so the used codes are
            // compared with the Standard encoding.
            FillEncodingGlyphNames(PE_Standard, names);
        }
        WriteGlyphNameEncoding(names);
        WriteBaseFont();
    } else {
        WriteBaseFont();
        WriteCodePageEncoding();
    }
    WriteSimpleWidths();
}

void CPDFTypeOneFont::DumpProgram()
{
    if (!PdfExportSwitches::IsWriteSubsettedFonts() || embeddingMode == 0) {
        return;
    }
    for (const bool withHeaders : {true, false}) {
        std::unique_ptr<CPFBFileParser> copy = LoadProgram();
        KV::CFile file(dumpPath(copy->GetFontName(), withHeaders ? u".pfb" : u".pfa"), KV::CFile::OM_Write | KV::CFile::OM_Create);
        copy->WriteFontFile(file, withHeaders);
        file.Close();
    }
}

// ----- CPDFCCFFont -------------------------------------------------------------------------------

CPDFCCFFont::CPDFCCFFont(KV::CArchive* archive, int fontIndex, CPDFFontRender* fontSet, const KV::CString& fontName,
    std::vector<std::uint8_t> program, bool embeddingAllowed, int styleFlags, bool pdfa, int mode)
    : CPDFFont(archive, fontIndex, fontSet, pdfa),
      fontName(fontName),
      program(std::move(program)),
      embeddingAllowed(embeddingAllowed),
      styleFlags(styleFlags)
{
    KV_ASSERT(mode >= 0 && mode <= 2);
    embeddingMode = mode;
}

CPDFCCFFont::~CPDFCCFFont() = default;

// Two readers work on the same bytes, each made at first use: this one gives the font's name,
// encoding and collection, Structure the single glyphs and the subset.
C1CFileParser& CPDFCCFFont::Parser()
{
    if (!parser) {
        parser = std::make_unique<C1CFileParser>(program.data(), static_cast<int>(program.size()),
            KV::AnsiToUnicode(GetRenderFont()->GetDescription().FaceName.Ptr()));
        parser->Parse();
    }
    return *parser;
}

// Only a CID-keyed CFF program names a registry, ordering and supplement, so finding them is the
// test; the values themselves are not needed here.
bool CPDFCCFFont::IsCidKeyed()
{
    KV::CString r;
    KV::CString o;
    int s = 0;
    return Parser().GetROS(r, o, s);
}

CCffFontProgram& CPDFCCFFont::Structure()
{
    if (!structure) {
        structure = std::make_unique<CCffFontProgram>(program, KV::AnsiToUnicode(GetRenderFont()->GetDescription().FaceName.Ptr()));
    }
    return *structure;
}

// Asks the face for the character's glyph in the font's writing direction and accepts only an
// index the program really has: with 300 glyphs, 0 to 299. Anything else becomes -1, which the
// callers treat as missing.
int CPDFCCFFont::GlyphOf(char16_t unicode)
{
    if (glyphSource == nullptr) {
        glyphSource = KV::CPtr<ITTFDataSource>(new CTTFDataSourceImpl(GetRenderFont()));
    }
    const int glyph = glyphSource->GetGlyphIndex(unicode, GetRenderFont()->GetDescription().Vertical);
    return glyph >= 0 && glyph < Structure().GetGlyphCount() ? glyph : -1;
}

std::vector<std::pair<int, int>> CPDFCCFFont::UsedCodeGlyphs()
{
    CPdfRenderFont* font = GetRenderFont();
    std::vector<std::pair<int, int>> glyphs;
    for (int c = 0; c < 256; ++c) {
        if (font->IsCodeUsed(c)) {
            glyphs.emplace_back(c, GlyphOf(font->CodeToGlyphChar(c)));
        }
    }
    return glyphs;
}

// Modes 0 and 2 return the bytes as they were given. Mode 1 makes the subset once and with it
// fills kept, the original glyph indices in the subset's order. CidOf and GetCharSet read kept, so
// they call this method first.
const std::vector<std::uint8_t>& CPDFCCFFont::GetEmbeddedProgram()
{
    if (embeddingMode != 1) {
        return program;
    }
    if (!subsetMade) {
        std::set<int> glyphs;
        if (IsComposite()) {
            KV::CUnicodeSet chars = GetRenderFont()->GetUsedChars();
            chars.Include(u' ');
            for (int u = chars.FindNext(-1); u >= 0; u = chars.FindNext(u)) {
                glyphs.insert(GlyphOf(static_cast<char16_t>(u)));
            }
        } else {
            for (const auto& [code, glyph] : UsedCodeGlyphs()) {
                glyphs.insert(glyph);
            }
        }
        subset = Structure().Subset(glyphs, kept);
        subsetMade = true;
    }
    return subset;
}

KV::CString CPDFCCFFont::GetBaseFontName()
{
    KV::CString name;
    if (embeddingMode == 1) {
        std::uint32_t hash = 0;
        for (std::uint8_t b : GetEmbeddedProgram()) {
            // Turns the hash left by five bits and mixes in the next byte, so that the order of
            // the bytes counts: 1 followed by 2 gives (1 << 5) ^ 2 = 34.
            hash = b ^ ((hash << 5) | (hash >> 27));
        }
        name = PdfSubsetTag(hash);
    }
    // A name handed to the constructor goes first; the program's own CFF name is used only when
    // that is empty.
    name += withoutBlanks(fontName.IsEmpty() ? Parser().GetCffFontName() : fontName);
    return name;
}

std::string CPDFCCFFont::WholeProgramKey()
{
    if (embeddingMode != 2) {
        return {};
    }
    // A name-keyed program is Type1C under a simple font, CIDFontType0C under a CID font.
    return wholeFaceKey(IsComposite() || IsCidKeyed() ? "CFF-CID" : "CFF", *GetRenderFont());
}

// The style flags handed to the constructor tell whether the face is bold, not the words of its
// name as in CPDFTypeOneFont.
bool CPDFCCFFont::NeedsSyntheticBold()
{
    return GetRenderFont()->GetDescription().Bold && (styleFlags & CTTFParser::SF_Bold) == 0;
}

bool CPDFCCFFont::NeedsSyntheticItalic()
{
    return GetRenderFont()->GetDescription().Italic && (styleFlags & CTTFParser::SF_Italic) == 0;
}

KV::CString CPDFCCFFont::GetCharSet()
{
    // PDF/A lists the glyphs of a subset of a simple font.
    if (IsComposite() || embeddingMode != 1) {
        return {};
    }
    // Called for its effect: it fills kept, which the loop reads.
    GetEmbeddedProgram();
    std::string text;
    // Starts at 1 because glyph 0 is .notdef, which the list leaves out. The names are looked up
    // by original index, which is what kept holds.
    for (std::size_t i = 1; i < kept.size(); ++i) {
        text += '/';
        text += toStd(Structure().GetGlyphName(kept[i]));
    }
    return toCString(text);
}

int CPDFCCFFont::CidOf(int unicode)
{
    KV_ASSERT(IsComposite());
    // Not embedded, the font names its collection, whose CIDs the widths use.
    if (embeddingMode == 0) {
        return CollectionCid(unicode);
    }
    // Embedded, the CIDs are the program's own: a CID-keyed program's CIDs,
    // or the glyph indices of a name-keyed one (in its subset when it is one).
    const int glyph = GlyphOf(static_cast<char16_t>(unicode));
    if (glyph < 0) {
        return -1;
    }
    // A CID-keyed program is asked by the glyph's original index in both embedding modes; only
    // name-keyed glyphs are renumbered below.
    if (Structure().IsCidKeyed()) {
        return Structure().GetCid(glyph);
    }
    if (embeddingMode == 1) {
        GetEmbeddedProgram();
        // The place in kept is the glyph's index in the subset and so its CID: with 0, 5 and 9
        // kept, glyph 9 has CID 2, and glyph 7 gives -1. The search needs kept in ascending order.
        const auto found = std::lower_bound(kept.begin(), kept.end(), glyph);
        return found != kept.end() && *found == glyph ? static_cast<int>(found - kept.begin()) : -1;
    }
    return glyph;
}

int CPDFCCFFont::FindCode(int unicode)
{
    KV_ASSERT(IsComposite());
    // Not embedded, the collection's UCS-2 CMap takes Unicode values.
    return embeddingMode == 0 ? unicode : CidOf(unicode);
}

void CPDFCCFFont::WriteEmbeddedEncoding()
{
    // Every code names the glyph the face draws for its character, so that
    // the program's own encoding (a subset keeps none) plays no part.
    std::vector<std::pair<int, KV::CString>> entries;
    for (const auto& [code, glyph] : UsedCodeGlyphs()) {
        // Both glyph 0 and the -1 of a missing glyph are named .notdef, so the code still has an
        // entry.
        entries.emplace_back(code, glyph > 0 ? Structure().GetGlyphName(glyph) : KV::CString(".notdef"));
    }
    WriteText("/Encoding <</Type /Encoding ");
    WriteText("/Differences [");
    WriteDifferencesEntries(entries);
    WriteText(" ]");
    WriteText(">>\r");
}

void CPDFCCFFont::WriteEntries()
{
    // A CFF font that forbids embedding fails only an export that embeds.
    if (embeddingMode != 0 && !embeddingAllowed) {
        raiseNamed("ERR_EXP_FONT_EMBEDDING_PROHIBITED", GetRenderFont());
    }
    const bool composite = IsComposite();
    WriteNameEntry("Subtype", composite ? "CIDFontType0" : "Type1");
    WriteFontName();
    WriteBaseFont();
    if (composite) {
        if (embeddingMode != 0) {
            // The program's own character collection, Adobe-Identity-0 for a
            // name-keyed one, whatever collection the font set chose.
            KV::CString registry = "Adobe";
            KV::CString ordering = "Identity";
            int supplement = 0;
            Parser().GetROS(registry, ordering, supplement);
            WriteText("/CIDSystemInfo << /Registry (" + toStd(registry) + ") /Ordering (" + toStd(ordering)
                + ") /Supplement " + std::to_string(supplement) + " >>\r");
        } else {
            WriteCIDSystemInfo();
        }
        WriteCidWidths();
        return;
    }
    if (embeddingMode != 0) {
        WriteEmbeddedEncoding();
    } else {
        KV::CString names[256];
        Parser().GetEncodingGlyphNames(names);
        WriteGlyphNameEncoding(names);
    }
    WriteSimpleWidths();
}

void CPDFCCFFont::DumpProgram()
{
    if (!PdfExportSwitches::IsWriteSubsettedFonts() || embeddingMode == 0) {
        return;
    }
    writeDumpFile(dumpPath(GetBaseFontName(), u".cff"), GetEmbeddedProgram());
}

// ----- CPDFTrueTypeFont -----------------------------------------------------------------------

CPDFTrueTypeFont::CPDFTrueTypeFont(bool pdfa, int fontIndex, KV::CArchive* archive, CPDFFontRender* fontSet, int mode)
    : CPDFFont(archive, fontIndex, fontSet, pdfa)
{
    KV_ASSERT(mode >= 0 && mode <= 2);
    embeddingMode = mode;
}

CPDFTrueTypeFont::~CPDFTrueTypeFont() = default;

// The descendant of the Type0 font for the same face in the other writing direction. Null for a
// simple font, for a face used in one direction only, and if the other descendant is no TrueType
// font.
CPDFTrueTypeFont* CPDFTrueTypeFont::Companion() const
{
    CPDFType0Font* type0 = GetType0();
    if (type0 == nullptr) {
        return nullptr;
    }
    CPDFType0Font* other = type0->FindCompanion();
    return other != nullptr ? dynamic_cast<CPDFTrueTypeFont*>(other->GetDescendant()) : nullptr;
}

// Whichever font of a pair asks first makes the data source and the parser, and the other takes
// them over. That way one program and one numbering of glyphs serve both directions.
CTTFParserHolder& CPDFTrueTypeFont::Parser()
{
    if (parser == nullptr) {
        CPDFTrueTypeFont* companion = Companion();
        if (companion != nullptr && companion->parser != nullptr) {
            source = companion->source;
            parser = companion->parser;
        } else {
            // A pair reads through its vertical font, which answers for
            // both writing directions.
            CPdfRenderFont* font = GetRenderFont();
            if (companion != nullptr && !font->GetDescription().Vertical) {
                font = companion->GetRenderFont();
            }
            source = KV::CPtr<ITTFDataSource>(new CTTFDataSourceImpl(font));
            parser = KV::CPtr<CTTFParserHolder>(
                new CTTFParserHolder(source, KV::AnsiToUnicode(GetRenderFont()->GetDescription().FaceName.Ptr())));
        }
    }
    return *parser;
}

// Builds the program for the embedding mode once; later calls return at once. For a pair the first
// font collects the characters of both and marks the companion as prepared too, so the shared
// parser is not cut down a second time.
void CPDFTrueTypeFont::Prepare()
{
    if (prepared) {
        return;
    }
    CPdfRenderFont* font = GetRenderFont();
    const bool vertical = font->GetDescription().Vertical;
    CTTFParserHolder& ttf = Parser();
    CPDFTrueTypeFont* companion = Companion();
    switch (embeddingMode) {
    case 0: break;
    case 1:
    case 2:
        if (companion != nullptr && companion->prepared) {
            glyphMap = companion->glyphMap;
            break;
        }
        if (IsComposite()) {
            KV::CUnicodeSet horizontal;
            KV::CUnicodeSet verticalSet;
            (vertical ? verticalSet : horizontal) = font->GetUsedChars();
            if (companion != nullptr) {
                KV::CUnicodeSet& other = vertical ? horizontal : verticalSet;
                other = companion->GetRenderFont()->GetUsedChars();
            }
            // CompositeText and WriteCidWidths always ask for the space as well, so the program
            // has to hold it, also when only the vertical font is used.
            horizontal.Include(u' ');
            if (embeddingMode == 1) {
                ttf.BuildSubsetWithoutCMap(horizontal, verticalSet);
            } else {
                ttf.PrepareFullFont(horizontal, verticalSet);
            }
            glyphMap = ttf.GetUnicodeToIndexMap();
            if (companion != nullptr) {
                companion->glyphMap = glyphMap;
                companion->prepared = true;
            }
        } else if (embeddingMode == 1) {
            // A mirrored character's stand-in goes in as itself, so that its
            // code finds the mirror's glyph beside the mirror's own code.
            std::array<std::uint16_t, 256> codes{};
            KV::CUnicodeSet chars = font->GetUsedChars();
            for (int c = 0; c < 256; ++c) {
                std::uint16_t& code = codes[static_cast<std::size_t>(c)];
                code = font->IsCodeUsed(c) ? font->CodeToUnicode(c) : 0;
                if (MirroredPairs::TypedOf(code) != 0) {
                    chars.Include(code);
                }
            }
            // The last argument must be the answer that IsSymbolFont and WriteEntries get too: if
            // codes go through the cmap, the font is marked symbolic and has no /Encoding.
            ttf.BuildSubsetWithCMap(chars, codes, CodesThroughCMap());
        } else {
            ttf.PrepareFullFont(font->GetUsedChars(), KV::CUnicodeSet());
        }
        break;
    default: KV_INTERNAL_ERROR();
    }
    prepared = true;
    // With mode 0 no program goes into the file, so the font's embedding permission matters only
    // in the other modes.
    if (embeddingMode != 0 && !ttf.IsEmbeddingAllowed()) {
        raiseNamed("ERR_EXP_FONT_EMBEDDING_PROHIBITED", font);
    }
}

CTTFParserHolder& CPDFTrueTypeFont::GetPreparedParser()
{
    Prepare();
    return Parser();
}

// Joins the subset tag, the PostScript name (or the face name if there is none) and the styles
// that the program itself lacks: a regular program used for bold text gives a name like
// "CBAAAA+Name,Bold". The tag needs the finished subset, so asking for it prepares the program.
KV::CString CPDFTrueTypeFont::GetBaseFontName()
{
    CPdfRenderFont* font = GetRenderFont();
    KV::CString name;
    if (embeddingMode == 1) {
        name = PdfSubsetTag(GetPreparedParser().ComputeTablesHash());
    }
    KV::CString postScript = Parser().GetPostScriptName();
    name += withoutBlanks(postScript.IsEmpty() ? font->GetDescription().FaceName : postScript);
    name += styleSuffix(NeedsSyntheticBold(), NeedsSyntheticItalic());
    return name;
}

std::string CPDFTrueTypeFont::WholeProgramKey()
{
    return embeddingMode == 2 ? wholeFaceKey("TT", *GetRenderFont()) : std::string();
}

bool CPDFTrueTypeFont::NeedsSyntheticBold()
{
    return GetRenderFont()->GetDescription().Bold && (Parser().GetStyleFlags() & CTTFParser::SF_Bold) == 0;
}

bool CPDFTrueTypeFont::NeedsSyntheticItalic()
{
    return GetRenderFont()->GetDescription().Italic && (Parser().GetStyleFlags() & CTTFParser::SF_Italic) == 0;
}

// True as soon as one used code shows a character without a name in the Adobe list: /Differences
// could not name its glyph, so all codes go through the program's cmap instead. Only mode 1 builds
// a cmap that holds the codes, hence the early answer for the others.
bool CPDFTrueTypeFont::CodesThroughCMap()
{
    if (IsComposite() || embeddingMode != 1) {
        return false;
    }
    CPdfRenderFont* font = GetRenderFont();
    const CAdobeGlyphList& list = GetAdobeGlyphList();
    for (int c = 0; c < 256; ++c) {
        if (!font->IsCodeUsed(c)) {
            continue;
        }
        const char16_t u = font->CodeToGlyphChar(c);
        if (u != 0x00A0 && u != 0x00AD && list.ValueToName(u) == nullptr) {
            return true;
        }
    }
    return false;
}

bool CPDFTrueTypeFont::IsSymbolFont()
{
    if (CodesThroughCMap()) {
        return true;
    }
    // A symbol font maps its glyphs through a (3,0) subtable.
    const std::vector<std::uint8_t>* cmap = Parser().FindTable(TTFTag("cmap"));
    if (cmap == nullptr || cmap->size() < 4) {
        return false;
    }
    // The number of subtables is the big-endian word at offset 2, and records of 8 bytes follow
    // from offset 4, each starting with platform and encoding. The loop's second condition stops
    // at a table that is cut short: for record 1, 4 + 8 + 4 = 16 bytes must be there.
    const std::size_t count = (std::size_t((*cmap)[2]) << 8) | (*cmap)[3];
    for (std::size_t i = 0; i < count && 4 + i * 8 + 4 <= cmap->size(); ++i) {
        const std::uint8_t* r = cmap->data() + 4 + i * 8;
        if (r[0] == 0 && r[1] == 3 && r[2] == 0 && r[3] == 0) {
            return true;
        }
    }
    return false;
}

int CPDFTrueTypeFont::CidOf(int unicode)
{
    KV_ASSERT(IsComposite());
    if (embeddingMode == 0) {
        return CollectionCid(unicode);
    }
    return FindCode(unicode);
}

// Embedded, code and CID are one number, the glyph index from the map that Prepare fills, looked
// up for the font's writing direction. Unembedded, the text shows Unicode values, and the
// collection's CMap in the reader turns them into CIDs.
int CPDFTrueTypeFont::FindCode(int unicode)
{
    KV_ASSERT(IsComposite());
    switch (embeddingMode) {
    case 0: return unicode;
    case 1:
    case 2: {
        Prepare();
        KV_ASSERT(glyphMap != nullptr);
        return glyphMap->GetGlyphIndex(static_cast<char16_t>(unicode), GetRenderFont()->GetDescription().Vertical);
    }
    default: KV_INTERNAL_ERROR();
    }
}

void CPDFTrueTypeFont::WriteEntries()
{
    if (IsComposite()) {
        WriteNameEntry("Subtype", "CIDFontType2");
        WriteFontName();
        WriteBaseFont();
        WriteCIDSystemInfo();
        WriteCidWidths();
        // The CIDs are the embedded program's glyph indices already, so the map changes nothing.
        // Without a program there are no glyph indices to map to.
        if (embeddingMode != 0) {
            WriteNameEntry("CIDToGIDMap", "Identity");
        }
        return;
    }
    WriteNameEntry("Subtype", "TrueType");
    WriteFontName();
    WriteBaseFont();
    // A symbolic font has no encoding: its codes are its cmap's.
    if (!CodesThroughCMap()) {
        WriteCodePageEncoding();
    }
    WriteSimpleWidths();
}

void CPDFTrueTypeFont::DumpProgram()
{
    if (!PdfExportSwitches::IsWriteSubsettedFonts() || embeddingMode == 0) {
        return;
    }
    CPdfRenderFont* font = GetRenderFont();
    KV::CString stem = font->GetDescription().FaceName;
    // Style and code page go into the file name, so that the several fonts made from one face do
    // not overwrite each other's dump.
    stem += styleSuffix(font->GetDescription().Bold, font->GetDescription().Italic);
    stem += ",";
    stem += KV::UnicodeToAnsi(CodePages::GetDisplayName(static_cast<int>(font->GetCodePage())));
    writeDumpFile(dumpPath(stem, u".ttf"), GetPreparedParser().GetFontFile());
}

// ----- CPDFType0Font -------------------------------------------------------------------------------

CPDFType0Font::CPDFType0Font(bool pdfa, int fontIndex, KV::CArchive* archive, CPDFFontRender* fontSet, int mode)
    : CPDFFont(archive, fontIndex, fontSet, pdfa)
{
    KV_ASSERT(mode >= 0 && mode <= 2);
    embeddingMode = mode;
}

// The descendant must be the first child and a ToUnicode map, if there is one, the second;
// WriteEntries and WriteChildReferences count on the same order.
CPDFFont* CPDFType0Font::GetDescendant() const
{
    auto* descendant = dynamic_cast<CPDFFont*>(GetFirstChild());
    KV_ASSERT(descendant != nullptr);
    return descendant;
}

// Searches the siblings for a Type0 font whose description equals this one's except for the
// writing direction. Flipping the flag on a copy and comparing whole descriptions means that every
// other property must match as well. A font that is not in the tree yet has no companion.
CPDFType0Font* CPDFType0Font::FindCompanion() const
{
    const CPdfFontDescription& own = GetRenderFont()->GetDescription();
    CPDFData* storage = GetParent();
    if (storage == nullptr) {
        return nullptr;
    }
    for (CPDFData* node = storage->GetFirstChild(); node != nullptr; node = node->GetNextSibling()) {
        auto* other = dynamic_cast<CPDFType0Font*>(node);
        if (other == nullptr || other == this) {
            continue;
        }
        CPdfFontDescription flipped = other->GetRenderFont()->GetDescription();
        flipped.Vertical = !flipped.Vertical;
        if (flipped == own) {
            return other;
        }
    }
    return nullptr;
}

// A Type0 font has no program of its own: this name, the synthetic styles, the CIDs and the codes
// below all come from the descendant.
KV::CString CPDFType0Font::GetBaseFontName()
{
    return GetDescendant()->GetBaseFontName();
}

bool CPDFType0Font::NeedsSyntheticBold()
{
    return GetDescendant()->NeedsSyntheticBold();
}

bool CPDFType0Font::NeedsSyntheticItalic()
{
    return GetDescendant()->NeedsSyntheticItalic();
}

int CPDFType0Font::CidOf(int unicode)
{
    return GetDescendant()->CidOf(unicode);
}

int CPDFType0Font::FindCode(int unicode)
{
    return GetDescendant()->CodeOf(unicode);
}

void CPDFType0Font::WriteEntries()
{
    CPdfRenderFont* font = GetRenderFont();
    const bool vertical = font->GetDescription().Vertical;
    WriteNameEntry("Subtype", "Type0");
    WriteBaseFont();
    // Embedded, the two-byte codes in the text are CIDs themselves, so the Identity map fits.
    // Otherwise FindCode hands out Unicode values, and the collection's predefined CMap leads from
    // them to CIDs.
    if (embeddingMode != 0) {
        WriteNameEntry("Encoding", vertical ? "Identity-V" : "Identity-H");
    } else {
        const KV::CString name = GetCollectionCMapName(static_cast<int>(font->GetCodePage()), vertical);
        WriteNameEntry("Encoding", name.GetView());
    }
    WriteText("/DescendantFonts [ ");
    WriteReference(GetFirstChild()->GetObjectNumber());
    WriteText(" ]\r");
}

void CPDFType0Font::WriteChildReferences()
{
    // The first child is the descendant, already referred to by /DescendantFonts, so only the
    // ToUnicode map is left; without one nothing is written.
    CPDFData* second = GetFirstChild()->GetNextSibling();
    if (second != nullptr) {
        KV_ASSERT(dynamic_cast<CPDFUnicodeCMap*>(second) != nullptr && second->GetNextSibling() == nullptr);
        WriteText("/ToUnicode ");
        WriteReference(second->GetObjectNumber());
        WriteByte('\r');
    }
}
