// The objects that complete a PDF font (see PDFFonts.h): ToUnicode CMaps,
// CIDSets, descriptors and the embedded font programs.
#include "Export/Pdf/PDFFonts.h"

#include "Shared/ExportSupport/Tools/ArabicSupport.h"
#include "Shared/PDFExport/ArrayFile.h"
#include "Shared/PDFExport/Fonts/AdobeUnicodeSets.h"
#include "Shared/PDFExport/Fonts/PDFFontRender.h"
#include "Shared/PDFExport/Fonts/PFBFileParser.h"
#include "Shared/PDFExport/Fonts/TTFParser.h"
#include "kv/Archive.h"
#include "kv/Errors.h"
#include "lang/CodePages.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Writes the objects that hang below a PDF font: character maps, CID sets, descriptors and
// embedded programs. Each finds its font by climbing to its parent, so it works only in its place
// in the tree: a map under a font, a CID set or a program under a descriptor. The contents are
// made at write time from the characters the render font has recorded and from the program the
// font prepared. The streams all end in PdfWriteFontStream, which compresses them and states their
// lengths. Numbering is a separate earlier pass, since references need the numbers.
std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// Codes first to last that read as unicode, unicode + 1 and so on.
struct CRange {
    int first;
    int last;
    int unicode;
};

// Lines in blocks of at most 100, each block headed by its count.
void appendBlocks(std::string& out, const std::vector<std::string>& lines, const char* kind)
{
    // 250 lines give blocks of 100, 100 and 50; an empty list writes no block, not even a header
    // with a count of 0.
    for (std::size_t start = 0; start < lines.size(); start += 100) {
        const std::size_t count = std::min<std::size_t>(100, lines.size() - start);
        out += std::to_string(count) + " begin" + kind + "\r";
        for (std::size_t i = start; i < start + count; ++i) {
            out += lines[i];
        }
        out += std::string("end") + kind + "\r";
    }
}

// What a character of the text layer reads as: an Arabic presentation form
// the shaper put in place of the typed letters reads as those letters (one or,
// for a ligature, several); any other character as itself. A ligature's
// letters are given in drawing order, right to left: it stands in a
// right-to-left run, which readers (poppler, pdf.js) turn into reading order
// by reversing its characters one by one, those a glyph reads as among them,
// so that lam-alef reads lam, alef as typed.
KV::CUnicodeString readAs(int unicode)
{
    KV::CUnicodeString letters = ArabicTables::LettersOf(static_cast<char16_t>(unicode));
    if (letters.IsEmpty()) {
        return KV::CUnicodeString(static_cast<char16_t>(unicode), 1);
    }
    KV::CUnicodeString drawn;
    for (int i = letters.Length() - 1; i >= 0; --i) {
        drawn += KV::CUnicodeString(letters[i], 1);
    }
    return drawn;
}

std::string hexUnits(const KV::CUnicodeString& text)
{
    // Four digits for each UTF-16 unit. The lam-alef ligature, which readAs gives as alef (U+0627)
    // and then lam (U+0644), becomes 06270644.
    std::string out;
    for (int i = 0; i < text.Length(); ++i) {
        out += hex(text[i], 4);
    }
    return out;
}

void writeStreamBytes(CPDFData& node, const std::uint8_t* bytes, int count)
{
    node.BeginStream();
    node.WriteBytes(bytes, count);
    node.EndStream();
}

} // namespace

// ----- CPDFUnicodeCMap -----------------------------------------------------------------------

CPDFUnicodeCMap::CPDFUnicodeCMap(KV::CArchive* archive, bool compress) : CPDFData(archive), compress(compress) {}

void CPDFUnicodeCMap::Number(int& counter)
{
    TakeNumber(counter);
    NumberChildren(counter);
}

void CPDFUnicodeCMap::WriteType()
{
    KV_INTERNAL_ERROR();
}

// Gives every code from 0 to 255 a reading, whether text uses it or not. Codes that read as one
// unit are gathered into ranges on the way, which works in one pass because the codes come in
// ascending order.
KV::CString CPDFUnicodeCMap::SimpleText(CPdfRenderFont& font)
{
    std::vector<CRange> ranges;
    std::vector<std::string> ligatures;
    for (int c = 0; c < 256; ++c) {
        int u = font.CodeToText(c);
        // A code without text reads as a space instead of being left out of the map.
        if (u == 0) {
            u = 0x20;
        }
        const KV::CUnicodeString letters = readAs(u);
        // A reading of several units does not fit a range, whose values go up by one per code, so
        // it gets a bfchar line of its own.
        if (letters.Length() > 1) {
            ligatures.push_back("<" + hex(static_cast<unsigned>(c), 2) + "> <" + hexUnits(letters) + ">\r");
            continue;
        }
        u = letters[0];
        // A range ends with the Unicode value's low byte: bfrange does not
        // allow one to run on past it.
        if (!ranges.empty()) {
            CRange& last = ranges.back();
            // The value the open range would give to c. For a range that starts at code 0x41 with
            // U+0041, code 0x43 must read U+0043, and 0x42 must have been the range's last code;
            // otherwise a new range starts.
            const int next = last.unicode + (c - last.first);
            if (last.last == c - 1 && u == next && (next & 0xFF00) == (last.unicode & 0xFF00)) {
                last.last = c;
                continue;
            }
        }
        ranges.push_back({c, c, u});
    }
    std::string name;
    const KV::CString& face = font.GetDescription().FaceName;
    // The face name goes into /CMapName as a PDF name, which a blank would end, so blanks are
    // dropped.
    for (int i = 0; i < face.Length(); ++i) {
        if (face[i] != ' ') {
            name += face[i];
        }
    }
    std::string out = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap ";
    out += "/CIDSystemInfo <</Registry (" + name + ") /Ordering(Identity-H) /Supplement 0 >> def\r";
    out += "/CMapName /" + name + " def\r";
    out += "1 begincodespacerange <00> <ff> endcodespacerange\r";
    std::vector<std::string> lines;
    for (const CRange& r : ranges) {
        lines.push_back("<" + hex(static_cast<unsigned>(r.first), 2) + "> <" + hex(static_cast<unsigned>(r.last), 2)
            + "> <" + hex(static_cast<unsigned>(r.unicode), 4) + ">\r");
    }
    // A block holds at most 100 ranges, so they go in as many blocks as needed.
    appendBlocks(out, lines, "bfrange");
    appendBlocks(out, ligatures, "bfchar");
    out += "endcmap CMapName currentdict /CMap defineresource pop end end";
    return KV::CString(out.data(), static_cast<int>(out.size()));
}

// Maps the code of each used character back to its text. The font may be a Type0 font, whose
// CodeOf passes the question on to its descendant, so the map matches the codes the page text
// shows.
KV::CString CPDFUnicodeCMap::CompositeText(CPDFFont& font)
{
    CPdfRenderFont* render = font.GetRenderFont();
    KV::CUnicodeSet chars = render->GetUsedChars();
    // The space is mapped even when no text uses it; WriteCidWidths and the subsets of composite
    // fonts include it in the same way.
    chars.Include(u' ');
    std::vector<CPDFCodeText> entries;
    bool missing = false;
    for (int u = chars.FindNext(-1); u >= 0; u = chars.FindNext(u)) {
        const int cid = font.CodeOf(u);
        if (cid == -1) {
            // Characters without a code are all drawn as glyph 0, so they share a single entry for
            // code 0 that reads as the replacement character.
            if (!missing) {
                entries.push_back({0, KV::CUnicodeString(u'\uFFFD', 1)});
                missing = true;
            }
            continue;
        }
        entries.push_back({cid, readAs(u)});
    }
    // Embedded, the codes are the program's CIDs under Identity-H: the map
    // is the Identity one (the collection's name belongs to its UCS-2 codes).
    if (font.GetEmbeddingMode() != 0) {
        return PdfCompositeUnicodeCMapText(std::move(entries), "Adobe", "UCS", 0, "Adobe-Identity-UCS");
    }
    KV::CString registry;
    KV::CString ordering;
    int supplement = 0;
    // For a composite font this value is no valid code page (see CPDFFont::IsComposite); it
    // selects the character collection instead.
    const int collection = static_cast<int>(render->GetCodePage());
    GetCIDSystemInfo(collection, registry, ordering, supplement);
    const KV::CString collectionName = GetCollectionName(collection);
    return PdfCompositeUnicodeCMapText(
        std::move(entries), registry.GetView(), ordering.GetView(), supplement, collectionName.GetView());
}

// Sorts the one-unit entries by code, joins neighbours into ranges and writes the ranges as
// bfrange, the lone codes and longer readings as bfchar. Codes 3, 4 and 5 that read U+0041, U+0042
// and U+0043 become the single line <0003> <0005> <0041>.
KV::CString PdfCompositeUnicodeCMapText(std::vector<CPDFCodeText> entries, std::string_view registry,
    std::string_view ordering, int supplement, std::string_view cmapName)
{
    std::vector<CRange> singles;
    std::vector<std::string> others;
    for (const CPDFCodeText& e : entries) {
        if (e.text.Length() == 1) {
            singles.push_back({e.code, e.code, e.text[0]});
        } else {
            others.push_back("<" + hex(static_cast<unsigned>(e.code), 4) + "> <" + hexUnits(e.text) + ">\r");
        }
    }
    // The entries come in the order of their characters, not of their codes, and the merge below
    // only looks at the previous entry, so it needs ascending codes. The sort is stable: entries
    // with one code keep the caller's order.
    std::stable_sort(singles.begin(), singles.end(), [](const CRange& a, const CRange& b) { return a.first < b.first; });
    std::vector<CRange> merged;
    for (const CRange& e : singles) {
        if (!merged.empty()) {
            CRange& p = merged.back();
            // A range ends with the Unicode value's low byte: bfrange does
            // not allow one to run on past it.
            if (e.first == p.last + 1 && e.unicode == p.unicode + (p.last - p.first) + 1
                && ((e.unicode & 0xFF00) == (p.unicode & 0xFF00))) {
                p.last = e.first;
                continue;
            }
        }
        merged.push_back(e);
    }
    std::string out = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\r";
    out += "/CIDSystemInfo <</Registry (" + std::string(registry) + ") /Ordering(" + std::string(ordering)
        + ") /Supplement " + std::to_string(supplement) + " >> def\r";
    out += "/CMapName /" + std::string(cmapName) + " def\r";
    out += "/CMapType 2 def\r";
    out += "1 begincodespacerange <0000> <ffff> endcodespacerange\r";
    std::vector<std::string> ranges;
    std::vector<std::string> chars;
    for (const CRange& e : merged) {
        if (e.first != e.last) {
            ranges.push_back("<" + hex(static_cast<unsigned>(e.first), 4) + "> <" + hex(static_cast<unsigned>(e.last), 4)
                + "> <" + hex(static_cast<unsigned>(e.unicode), 4) + ">\r");
        } else {
            chars.push_back("<" + hex(static_cast<unsigned>(e.first), 4) + "> <" + hex(static_cast<unsigned>(e.unicode), 4) + ">\r");
        }
    }
    appendBlocks(out, ranges, "bfrange");
    // The longer readings join the lone codes in one list, so the limit of 100 lines counts both
    // kinds together.
    chars.insert(chars.end(), others.begin(), others.end());
    appendBlocks(out, chars, "bfchar");
    out += "endcmap CMapName currentdict /CMap defineresource pop end end";
    return KV::CString(out.data(), static_cast<int>(out.size()));
}

// The dictionary stands before the data and must give its length, so the bytes are compressed into
// a buffer first and written last. The kind decides which further entries tell a reader how to
// take the program.
void PdfWriteFontStream(CPDFData& node, const std::vector<std::uint8_t>& bytes, bool compress, CPDFFontStreamKind kind,
    const std::array<int, 3>& parts)
{
    CPDFByteBuffer buffer;
    buffer.SetSize(static_cast<int>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), buffer.GetPtr());
    // The filter is named only if compression was asked for and reports success; otherwise a
    // reader would try to inflate plain bytes.
    const bool compressed = compress && CompressStreamBuffer(buffer, 2);
    node.BeginDictionary();
    if (kind == CPDFFontStreamKind::UnicodeMap) {
        node.WriteByte('\r');
    }
    if (compressed) {
        node.WriteNameEntry("Filter", "FlateDecode");
    }
    if (kind == CPDFFontStreamKind::UnicodeMap) {
        node.WriteText("/Length ");
        node.WriteInt(buffer.Size());
        node.WriteByte('\r');
    } else {
        node.WriteIntEntry("Length", buffer.Size());
    }
    switch (kind) {
    // Length1 is the size after decoding, so it comes from the bytes passed in, while Length
    // counts the buffer as it is stored.
    case CPDFFontStreamKind::Program: node.WriteIntEntry("Length1", static_cast<int>(bytes.size())); break;
    case CPDFFontStreamKind::Type1Program:
        // A reader splits the decoded program into its clear, encrypted and trailing parts by
        // these three lengths, so they must add up to the uncompressed size exactly.
        KV_ASSERT(parts[0] + parts[1] + parts[2] == static_cast<int>(bytes.size()));
        node.WriteIntEntry("Length1", parts[0]);
        node.WriteIntEntry("Length2", parts[1]);
        node.WriteIntEntry("Length3", parts[2]);
        break;
    case CPDFFontStreamKind::CffProgram: node.WriteNameEntry("Subtype", "Type1C"); break;
    case CPDFFontStreamKind::CidCffProgram: node.WriteNameEntry("Subtype", "CIDFontType0C"); break;
    default: break;
    }
    node.EndDictionary();
    writeStreamBytes(node, buffer.GetPtr(), buffer.Size());
}

// Writes entries only and leaves the dictionary open, so that the caller can add the glyph list
// and the references to the program and the CID set before closing it.
void PdfWriteDescriptorValues(CPDFData& node, const CPDFDescriptorValues& values)
{
    node.WriteByte('\r');
    node.WriteNameEntry("Type", "FontDescriptor");
    node.WriteNameEntry("FontName", values.fontName.GetView());
    node.WriteIntEntry("Ascent", values.ascent);
    node.WriteIntEntry("CapHeight", values.capHeight);
    node.WriteIntEntry("Descent", values.descent);
    node.WriteIntEntry("Flags", values.flags);
    node.WriteText("/FontBBox ");
    node.WriteIntArray4(values.box[0], values.box[1], values.box[2], values.box[3]);
    // Degrees, as PDF has them.
    node.WriteText("/ItalicAngle ");
    node.WriteText(PdfRealText(values.italicAngle).GetView());
    node.WriteText(" \r");
    node.WriteIntEntry("StemV", values.stemV);
}

void CPDFUnicodeCMap::Write(KV::CFile* source, int& offset)
{
    auto* font = dynamic_cast<CPDFFont*>(GetParent());
    KV_ASSERT(font != nullptr);
    const KV::CString text = font->IsComposite() ? CompositeText(*font) : SimpleText(*font->GetRenderFont());
    BeginObject();
    PdfWriteFontStream(
        *this, std::vector<std::uint8_t>(text.Ptr(), text.Ptr() + text.Length()), compress, CPDFFontStreamKind::UnicodeMap);
    EndObject(offset);
    // Children are objects of their own and follow only after this one has ended, as one indirect
    // object cannot stand inside another.
    WriteChildren(source, offset);
}

// ----- CPDFCIDSetStream ----------------------------------------------------------------------

void CPDFCIDSetStream::Number(int& counter)
{
    TakeNumber(counter);
}

void CPDFCIDSetStream::WriteType()
{
    KV_INTERNAL_ERROR();
}

// One bit for each CID, the high bit first: CID 10 is bit 0x80 >> 2 = 0x20 of byte 1. The array
// grows with zero bytes up to the highest CID seen. A negative CID, the answer for a missing
// glyph, sets nothing.
void CPDFCIDSetStream::AddCid(std::vector<std::uint8_t>& bits, int cid)
{
    if (cid < 0) {
        return;
    }
    const std::size_t byte = static_cast<std::size_t>(cid / 8);
    if (bits.size() <= byte) {
        bits.resize(byte + 1, 0);
    }
    bits[byte] = static_cast<std::uint8_t>(bits[byte] | (0x80 >> (cid % 8)));
}

void CPDFCIDSetStream::Write(KV::CFile*, int& offset)
{
    auto* descriptor = dynamic_cast<CPDFFontDescriptor*>(GetParent());
    KV_ASSERT(descriptor != nullptr);
    CPDFFont* font = descriptor->GetFont();
    CPDFType0Font* type0 = font->GetType0();
    KV_ASSERT(type0 != nullptr);
    std::vector<std::uint8_t> bits;
    auto addFont = [&](CPDFFont* f) {
        const KV::CUnicodeSet& chars = f->GetRenderFont()->GetUsedChars();
        for (int u = chars.FindNext(-1); u >= 0; u = chars.FindNext(u)) {
            AddCid(bits, f->CidOf(u));
        }
        // Glyph 0 is always in a program.
        AddCid(bits, 0);
    };
    addFont(font);
    // A horizontal and a vertical font of one face share a descriptor and its program. The set
    // describes that program, so it needs the CIDs of both fonts; the assertion holds the two to
    // the same descriptor.
    if (CPDFType0Font* companion = type0->FindCompanion()) {
        CPDFFont* other = companion->GetDescendant();
        KV_ASSERT(other->GetDescriptor() == descriptor);
        addFont(other);
    }
    BeginObject();
    // Written uncompressed whatever the export's compression switch says.
    PdfWriteFontStream(*this, bits, false, CPDFFontStreamKind::Plain);
    EndObject(offset);
}

// ----- CPDFFontDescriptor ----------------------------------------------------------------------

CPDFFont* CPDFFontDescriptor::GetFont() const
{
    auto* font = dynamic_cast<CPDFFont*>(GetParent());
    KV_ASSERT(font != nullptr);
    return font;
}

// The program, when this descriptor owns one, is the last child. With no child, or with a CID set
// as the last one, the answer is the program shared from another descriptor, which may be null
// when nothing is embedded.
CPDFData* CPDFFontDescriptor::GetProgram() const
{
    CPDFData* last = GetLastChild();
    if (last != nullptr && dynamic_cast<CPDFCIDSetStream*>(last) == nullptr) {
        return last;
    }
    return sharedProgram;
}

void CPDFFontDescriptor::Number(int& counter)
{
    TakeNumber(counter);
    NumberChildren(counter);
}

void CPDFFontDescriptor::Write(KV::CFile* source, int& offset)
{
    CPDFFont* font = GetFont();
    CPdfRenderFont* render = font->GetRenderFont();
    const CPdfFontMetrics& m = render->GetMetrics();
    const bool composite = font->IsComposite();
    BeginObject();
    BeginDictionary();
    CPDFDescriptorValues values;
    values.fontName = font->GetBaseFontName();
    // Simple fonts: the outline pair; CID fonts: the text pair.
    values.ascent = composite ? m.TextAscent : m.OutlineAscent;
    values.capHeight = m.CapHeight;
    // A PDF descent lies below the baseline as a negative number: the text descent is negated for
    // that, the outline descent goes in as it is.
    values.descent = composite ? -m.TextDescent : m.OutlineDescent;
    values.flags = PdfFontFlags(m.PitchAndFamily, render->GetFamilyKind(), render->GetDescription().Italic, font->IsSymbolFont());
    values.box[0] = m.BoxLeft;
    values.box[1] = m.BoxBottom;
    values.box[2] = m.BoxRight;
    values.box[3] = m.BoxTop;
    values.italicAngle = render->GetItalicAngle();
    values.stemV = m.StemWidth;
    PdfWriteDescriptorValues(*this, values);
    // PDF/A lists the glyphs of every Type 1 subset, a CFF one too.
    if (pdfa && (dynamic_cast<CPDFTypeOneFont*>(font) != nullptr || dynamic_cast<CPDFCCFFont*>(font) != nullptr)) {
        const KV::CString charSet = font->GetCharSet();
        if (!charSet.IsEmpty()) {
            WriteText("/CharSet (");
            WriteText(charSet.GetView());
            WriteText(")\r");
        }
    }
    CPDFData* first = GetFirstChild();
    // The children allowed are none, a single one, or a CID set followed directly by a program.
    // GetProgram looks at the last child and the /CIDSet entry below at the first, so both depend
    // on this order.
    KV_ASSERT(first == nullptr || first == GetLastChild()
        || (dynamic_cast<CPDFCIDSetStream*>(first) != nullptr && first->GetNextSibling() == GetLastChild()));
    if (CPDFData* program = GetProgram()) {
        if (dynamic_cast<CPDFTypeOneFontFile*>(program) != nullptr) {
            WriteText("/FontFile ");
        } else if (dynamic_cast<CPDFTrueTypeFontFile*>(program) != nullptr) {
            WriteText("/FontFile2 ");
        } else {
            KV_ASSERT(dynamic_cast<CPDFCCFFontFile*>(program) != nullptr);
            WriteText("/FontFile3 ");
        }
        // A shared program is referred to by its number only. It is no child here, so
        // WriteChildren does not write it a second time.
        WriteReference(program->GetObjectNumber());
        WriteByte('\r');
    }
    // The cast of a null first child gives null, so a descriptor without children passes here too.
    if (dynamic_cast<CPDFCIDSetStream*>(first) != nullptr) {
        WriteText("/CIDSet ");
        WriteReference(first->GetObjectNumber());
        WriteByte('\r');
    }
    EndDictionary();
    EndObject(offset);
    WriteChildren(source, offset);
}

// ----- Font programs -------------------------------------------------------------------------

namespace {

// Climbs from the program over its descriptor to the font; the callers then cast the font to the
// class their kind of program needs. A program that several descriptors share is thus written from
// the font of the one that owns it.
CPDFFont* programFont(CPDFData& stream)
{
    auto* descriptor = dynamic_cast<CPDFFontDescriptor*>(stream.GetParent());
    KV_ASSERT(descriptor != nullptr);
    return descriptor->GetFont();
}

} // namespace

void CPDFTypeOneFontFile::Number(int& counter)
{
    TakeNumber(counter);
    NumberChildren(counter);
}

void CPDFTypeOneFontFile::WriteType()
{
    KV_INTERNAL_ERROR();
}

void CPDFTypeOneFontFile::Write(KV::CFile* source, int& offset)
{
    auto* font = dynamic_cast<CPDFTypeOneFont*>(programFont(*this));
    KV_ASSERT(font != nullptr);
    CArrayFile::TByteArray bytes;
    int segments[3] = {-1, -1, -1};
    {
        CArrayFile file(bytes);
        KV::CArchive archive(file, KV::CArchive::D_Store);
        // The font's own object is written before its children, so WriteEntries may already have
        // renamed the program with SetFontName, and the bytes stored here carry that name. The
        // archive is closed before the file it writes to, and both before the bytes are read.
        font->GetProgram().WriteForPdf(segments, archive);
        archive.Close();
        file.Close();
    }
    // The lengths start at -1, so this shows that WriteForPdf has set all three.
    KV_ASSERT(segments[0] >= 0 && segments[1] >= 0 && segments[2] >= 0);
    BeginObject();
    PdfWriteFontStream(*this, std::vector<std::uint8_t>(bytes.GetPtr(), bytes.GetPtr() + bytes.Size()), compress,
        CPDFFontStreamKind::Type1Program, {segments[0], segments[1], segments[2]});
    EndObject(offset);
    WriteChildren(source, offset);
}

void CPDFCCFFontFile::Number(int& counter)
{
    TakeNumber(counter);
    NumberChildren(counter);
}

void CPDFCCFFontFile::WriteType()
{
    KV_INTERNAL_ERROR();
}

void CPDFCCFFontFile::Write(KV::CFile* source, int& offset)
{
    auto* font = dynamic_cast<CPDFCCFFont*>(programFont(*this));
    KV_ASSERT(font != nullptr);
    BeginObject();
    // The program of a CID font is CIDFontType0C, a name-keyed one too (its
    // glyph indices are the CIDs); a simple font's is Type1C.
    PdfWriteFontStream(*this, font->GetEmbeddedProgram(), compress,
        font->IsComposite() || font->IsCidKeyed() ? CPDFFontStreamKind::CidCffProgram : CPDFFontStreamKind::CffProgram);
    EndObject(offset);
    WriteChildren(source, offset);
}

void CPDFTrueTypeFontFile::Number(int& counter)
{
    TakeNumber(counter);
    NumberChildren(counter);
}

void CPDFTrueTypeFontFile::WriteType()
{
    KV_INTERNAL_ERROR();
}

void CPDFTrueTypeFontFile::Write(KV::CFile* source, int& offset)
{
    // A horizontal and a vertical font of one face share a parser, prepared with the characters of
    // both, so these bytes serve the pair.
    auto* font = dynamic_cast<CPDFTrueTypeFont*>(programFont(*this));
    KV_ASSERT(font != nullptr);
    font->GetBaseFontName(); // prepares the program
    BeginObject();
    PdfWriteFontStream(*this, font->GetPreparedParser().GetFontFile(), compress, CPDFFontStreamKind::Program);
    EndObject(offset);
    WriteChildren(source, offset);
}
