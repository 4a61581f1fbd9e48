// The composite font of a face's shaped glyphs (see PDFGlyphFonts.h): the
// face read through the GDI layer, codes per glyph and text, the objects of
// the font and the program with the glyphs used.
#include "Export/Pdf/PDFGlyphFonts.h"

#include "Export/Pdf/PDFFonts.h"
#include "Shared/BitmapTools.h"
#include "Shared/PDFExport/Fonts/TTFParser.h"
#include "kv/Errors.h"
#include "win/WinGdi.h"

#include <algorithm>
#include <string>

namespace {

// The big-endian number at offset of a table, 0 past its end (a damaged
// table reads as zeros: the glyphs it fails to give are left out).
std::uint32_t readU16(const std::vector<std::uint8_t>& table, std::size_t offset)
{
    return offset + 2 <= table.size() ? (std::uint32_t(table[offset]) << 8) | table[offset + 1] : 0;
}

std::int16_t readI16(const std::vector<std::uint8_t>& table, std::size_t offset)
{
    return static_cast<std::int16_t>(readU16(table, offset));
}

void appendU16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void appendU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    appendU16(out, value >> 16);
    appendU16(out, value & 0xFFFF);
}

void putU32(std::vector<std::uint8_t>& out, std::size_t offset, std::uint32_t value)
{
    out[offset] = static_cast<std::uint8_t>(value >> 24);
    out[offset + 1] = static_cast<std::uint8_t>(value >> 16);
    out[offset + 2] = static_cast<std::uint8_t>(value >> 8);
    out[offset + 3] = static_cast<std::uint8_t>(value);
}

std::uint32_t checksum(const std::vector<std::uint8_t>& data)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < data.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            word = (word << 8) | (i + k < data.size() ? data[i + k] : 0);
        }
        sum += word;
    }
    return sum;
}

// The face's file as the GDI layer matches the font (the page's match).
std::vector<std::uint8_t> faceFile(const LOGFONTW& face)
{
    LOGFONTW request = face;
    request.lfHeight = -1000;
    request.lfWidth = 0;
    request.lfEscapement = 0;
    request.lfOrientation = 0;
    HFONT font = CreateFontIndirectW(&request);
    if (font == nullptr) {
        return {};
    }
    CDCHandle dc(CreateCompatibleDC(nullptr));
    std::vector<std::uint8_t> bytes;
    if (dc.Get() != nullptr) {
        HGDIOBJ old = SelectObject(dc, font);
        const DWORD size = GetFontData(dc, 0, 0, nullptr, 0);
        if (size != GDI_ERROR && size > 12 && size < 0x7FFFFFFF) {
            bytes.resize(size);
            if (GetFontData(dc, 0, 0, bytes.data(), size) != size) {
                bytes.clear();
            }
        }
        SelectObject(dc, old);
    }
    DeleteObject(font);
    return bytes;
}

// The components of the composite glyph data [start, end) of glyf.
std::vector<unsigned> componentsOf(const std::vector<std::uint8_t>& glyf, std::size_t start, std::size_t end)
{
    std::vector<unsigned> components;
    if (end <= start + 10 || end > glyf.size() || readI16(glyf, start) >= 0) {
        return components;
    }
    std::size_t at = start + 10;
    for (;;) {
        if (at + 4 > end) {
            return components;
        }
        const std::uint32_t flags = readU16(glyf, at);
        components.push_back(readU16(glyf, at + 2));
        std::size_t size = 4 + ((flags & 0x0001) != 0 ? 4 : 2);
        if ((flags & 0x0008) != 0) {
            size += 2;
        } else if ((flags & 0x0040) != 0) {
            size += 4;
        } else if ((flags & 0x0080) != 0) {
            size += 8;
        }
        at += size;
        if ((flags & 0x0020) == 0) {
            return components;
        }
    }
}

std::string hex4(unsigned value)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out(4, '0');
    for (int i = 3; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = digits[value & 15];
        value >>= 4;
    }
    return out;
}

} // namespace

std::unique_ptr<CPDFGlyphFont> CPDFGlyphFont::Make(KV::CArchive* archive, int resourceNumber, const LOGFONTW& face,
    bool whole, bool pdfa, bool compress)
{
    std::vector<std::uint8_t> file = faceFile(face);
    if (file.empty()) {
        return nullptr;
    }
    std::unique_ptr<CTTFParser> parser;
    try {
        parser = std::make_unique<CTTFParser>(file.data(), file.size(), KV::CUnicodeString(face.lfFaceName));
    } catch (const KV::CCheckException&) {
        return nullptr;
    }
    const bool outlines = parser->FindTable(TTFTag("glyf")) != nullptr && parser->FindTable(TTFTag("head")) != nullptr
        && parser->FindTable(TTFTag("hhea")) != nullptr && parser->FindTable(TTFTag("hmtx")) != nullptr
        && parser->FindTable(TTFTag("maxp")) != nullptr;
    if (parser->IsCFFBased() || !outlines || !parser->IsEmbeddingAllowed() || parser->GetNumGlyphs() <= 0
        || parser->GetGlyphOffsets().size() != static_cast<std::size_t>(parser->GetNumGlyphs()) + 1
        || readU16(*parser->FindTable(TTFTag("hhea")), 34) == 0) {
        return nullptr;
    }
    return std::unique_ptr<CPDFGlyphFont>(
        new CPDFGlyphFont(archive, resourceNumber, std::move(parser), std::move(file), whole, pdfa, compress));
}

CPDFGlyphFont::CPDFGlyphFont(KV::CArchive* archive, int resourceNumber, std::unique_ptr<CTTFParser> read,
    std::vector<std::uint8_t> bytes, bool whole, bool pdfa, bool compress)
    : CPDFData(archive), resourceNumber(resourceNumber), parser(std::move(read)), file(std::move(bytes)), whole(whole),
      pdfa(pdfa), compress(compress)
{
    const std::vector<std::uint8_t>& head = *parser->FindTable(TTFTag("head"));
    unitsPerEm = static_cast<int>(readU16(head, 18));
    if (unitsPerEm < 16) {
        unitsPerEm = 1000;
    }
    const std::vector<std::uint8_t>& hhea = *parser->FindTable(TTFTag("hhea"));
    const std::vector<std::uint8_t>& hmtx = *parser->FindTable(TTFTag("hmtx"));
    const std::size_t glyphs = static_cast<std::size_t>(parser->GetNumGlyphs());
    const std::size_t longMetrics = std::min<std::size_t>(readU16(hhea, 34), glyphs);
    advances.assign(glyphs, 0);
    for (std::size_t g = 0; g < glyphs; ++g) {
        advances[g] = static_cast<std::uint16_t>(readU16(hmtx, 4 * (g < longMetrics ? g : longMetrics - 1)));
    }
    codes.emplace_back(0, KV::CUnicodeString());
    for (int i = P_Descendant; i <= P_CidSet; ++i) {
        if (i != P_CidSet || pdfa) {
            AddChild(new CPDFGlyphFontPart(archive, static_cast<TPart>(i)));
        }
    }
}

CPDFGlyphFont::~CPDFGlyphFont() = default;

bool CPDFGlyphFont::HasGlyph(unsigned glyph) const
{
    return glyph < advances.size();
}

int CPDFGlyphFont::CodeOf(unsigned glyph, const KV::CUnicodeString& text)
{
    KV_ASSERT(HasGlyph(glyph) && program.empty());
    const std::pair<unsigned, std::u16string> key(glyph, std::u16string(text.Ptr(), static_cast<std::size_t>(text.Length())));
    const auto found = codeOf.find(key);
    if (found != codeOf.end()) {
        return found->second;
    }
    // Two-byte codes under Identity-H.
    KV_ASSERT(codes.size() <= 0xFFFF);
    const int code = static_cast<int>(codes.size());
    codes.emplace_back(glyph, text);
    codeOf.emplace(key, code);
    return code;
}

void CPDFGlyphFont::AddTypingCodes()
{
    if (typingCodes) {
        return;
    }
    typingCodes = true;
    const std::vector<std::uint8_t>* cmap = parser->FindTable(TTFTag("cmap"));
    if (cmap == nullptr) {
        return;
    }
    // The Windows Unicode subtable, else the Unicode platform's BMP one; both
    // of format 4.
    std::size_t found = 0;
    int foundRank = 0;
    const std::uint32_t count = readU16(*cmap, 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t record = 4 + 8 * static_cast<std::size_t>(i);
        const std::uint32_t platform = readU16(*cmap, record);
        const std::uint32_t encoding = readU16(*cmap, record + 2);
        const std::size_t offset = (static_cast<std::size_t>(readU16(*cmap, record + 4)) << 16) | readU16(*cmap, record + 6);
        const int rank = platform == 3 && encoding == 1 ? 2 : (platform == 0 && encoding <= 3 ? 1 : 0);
        if (rank > foundRank && readU16(*cmap, offset) == 4) {
            found = offset;
            foundRank = rank;
        }
    }
    if (foundRank == 0) {
        return;
    }
    KV::CPtr<ITTFUnicodeToIndexMap> map;
    try {
        map = KV::CPtr<ITTFUnicodeToIndexMap>(new CTTFCMap4(*cmap, found, false, KV::CUnicodeString()));
    } catch (const KV::CCheckException&) {
        return;
    }
    for (std::uint32_t c = 0x20; c <= 0xFFFD && codes.size() < 0xFFFF; ++c) {
        // Surrogates are no characters; private-use characters are nothing to type.
        if ((c >= 0xD800 && c <= 0xF8FF) || (c >= 0x7F && c < 0xA0)) {
            continue;
        }
        const std::int32_t glyph = map->GetGlyphIndex(static_cast<char16_t>(c), false);
        if (glyph > 0 && HasGlyph(static_cast<unsigned>(glyph))) {
            const char16_t unit = static_cast<char16_t>(c);
            CodeOf(static_cast<unsigned>(glyph), KV::CUnicodeString(&unit, 1));
            typable.resize(0x10000, false);
            typable[c] = true;
        }
    }
}

bool CPDFGlyphFont::CanType(const KV::CUnicodeString& text) const
{
    for (int i = 0; i < text.Length(); ++i) {
        const char16_t c = text[i];
        if (c > 0x20 && (c >= typable.size() || !typable[c])) {
            return false;
        }
    }
    return true;
}

int CPDFGlyphFont::AdvanceOf(unsigned glyph) const
{
    KV_ASSERT(HasGlyph(glyph));
    return Scaled(advances[glyph]);
}

int CPDFGlyphFont::Scaled(int fontUnits) const
{
    const double value = fontUnits * 1000.0 / unitsPerEm;
    return static_cast<int>(value < 0 ? value - 0.5 : value + 0.5);
}

void CPDFGlyphFont::Number(int& counter)
{
    TakeNumber(counter);
    NumberChildren(counter);
}

KV::CString CPDFGlyphFont::BaseFontName()
{
    if (!baseFontName.IsEmpty()) {
        return baseFontName;
    }
    std::string name;
    const KV::CString& postScript = parser->GetPostScriptName();
    for (int i = 0; i < postScript.Length(); ++i) {
        const char c = postScript[i];
        if (c > ' ' && c < 127 && c != '/' && c != '(' && c != ')' && c != '[' && c != ']' && c != '<' && c != '>'
            && c != '{' && c != '}' && c != '%' && c != '#') {
            name += c;
        }
    }
    if (name.empty()) {
        name = "Font" + std::to_string(resourceNumber);
    }
    if (!whole) {
        // The tag follows the glyphs kept, as a subset's tag must.
        std::uint32_t hash = 0;
        for (const auto& [glyph, text] : codes) {
            hash = ((hash << 5) | (hash >> 27)) ^ glyph;
        }
        const KV::CString tag = PdfSubsetTag(hash);
        name = std::string(tag.Ptr(), static_cast<std::size_t>(tag.Length())) + name;
    }
    baseFontName = KV::CString(name.data(), static_cast<int>(name.size()));
    return baseFontName;
}

std::vector<std::uint8_t> CPDFGlyphFont::Program()
{
    if (whole) {
        return file;
    }
    // The glyphs used and those they are built of; glyph 0 always.
    const std::vector<std::uint8_t>& glyf = *parser->FindTable(TTFTag("glyf"));
    const std::vector<std::int32_t>& offsets = parser->GetGlyphOffsets();
    std::vector<bool> kept(advances.size(), false);
    std::vector<unsigned> work{0};
    kept[0] = true;
    for (const auto& [glyph, text] : codes) {
        if (!kept[glyph]) {
            kept[glyph] = true;
            work.push_back(glyph);
        }
    }
    for (std::size_t i = 0; i < work.size(); ++i) {
        const unsigned g = work[i];
        for (unsigned component : componentsOf(glyf, static_cast<std::size_t>(offsets[g]), static_cast<std::size_t>(offsets[g + 1]))) {
            if (component < kept.size() && !kept[component]) {
                kept[component] = true;
                work.push_back(component);
            }
        }
    }
    // The glyphs not kept stay in place, empty: glyph numbers are the face's.
    std::vector<std::uint8_t> newGlyf;
    std::vector<std::uint8_t> loca;
    for (std::size_t g = 0; g < kept.size(); ++g) {
        appendU32(loca, static_cast<std::uint32_t>(newGlyf.size()));
        const auto start = static_cast<std::size_t>(offsets[g]);
        const auto end = static_cast<std::size_t>(offsets[g + 1]);
        if (kept[g] && start < end && end <= glyf.size()) {
            newGlyf.insert(newGlyf.end(), glyf.begin() + static_cast<std::ptrdiff_t>(start),
                glyf.begin() + static_cast<std::ptrdiff_t>(end));
            while (newGlyf.size() % 4 != 0) {
                newGlyf.push_back(0);
            }
        }
    }
    appendU32(loca, static_cast<std::uint32_t>(newGlyf.size()));
    std::vector<std::uint8_t> head = *parser->FindTable(TTFTag("head"));
    if (head.size() < 54) {
        head.resize(54, 0);
    }
    putU32(head, 8, 0);
    head[50] = 0; // long offsets
    head[51] = 1;
    // The tables a TrueType program needs to be drawn, in tag order.
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> tables;
    for (const char* tag : {"cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep"}) {
        const std::uint32_t t = (std::uint32_t(std::uint8_t(tag[0])) << 24) | (std::uint32_t(std::uint8_t(tag[1])) << 16)
            | (std::uint32_t(std::uint8_t(tag[2])) << 8) | std::uint32_t(std::uint8_t(tag[3]));
        if (t == TTFTag("glyf")) {
            tables.emplace_back(t, newGlyf);
        } else if (t == TTFTag("loca")) {
            tables.emplace_back(t, loca);
        } else if (t == TTFTag("head")) {
            tables.emplace_back(t, head);
        } else if (const std::vector<std::uint8_t>* table = parser->FindTable(t)) {
            tables.emplace_back(t, *table);
        }
    }
    const auto count = static_cast<std::uint32_t>(tables.size());
    std::uint32_t power = 1;
    std::uint32_t selector = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++selector;
    }
    std::vector<std::uint8_t> out;
    appendU32(out, 0x00010000);
    appendU16(out, count);
    appendU16(out, power * 16);
    appendU16(out, selector);
    appendU16(out, count * 16 - power * 16);
    std::size_t offset = 12 + 16 * tables.size();
    std::size_t headOffset = 0;
    for (const auto& [tag, data] : tables) {
        appendU32(out, tag);
        appendU32(out, checksum(data));
        appendU32(out, static_cast<std::uint32_t>(offset));
        appendU32(out, static_cast<std::uint32_t>(data.size()));
        if (tag == TTFTag("head")) {
            headOffset = offset;
        }
        offset += (data.size() + 3) / 4 * 4;
    }
    for (const auto& [tag, data] : tables) {
        out.insert(out.end(), data.begin(), data.end());
        while (out.size() % 4 != 0) {
            out.push_back(0);
        }
    }
    putU32(out, headOffset + 8, 0xB1B0AFBAU - checksum(out));
    return out;
}

void CPDFGlyphFont::WriteStream(CPDFData& node, const std::vector<std::uint8_t>& bytes, bool compressIt, bool program)
{
    CPDFByteBuffer buffer;
    buffer.SetSize(static_cast<int>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), buffer.GetPtr());
    const bool compressed = compressIt && CompressStreamBuffer(buffer, 2);
    node.BeginDictionary();
    if (compressed) {
        node.WriteNameEntry("Filter", "FlateDecode");
    }
    node.WriteIntEntry("Length", buffer.Size());
    if (program) {
        node.WriteIntEntry("Length1", static_cast<int>(bytes.size()));
    }
    node.EndDictionary();
    node.BeginStream();
    node.WriteBytes(buffer.GetPtr(), buffer.Size());
    node.EndStream();
}

void CPDFGlyphFont::Write(KV::CFile* source, int& offset)
{
    program = Program();
    BeginObject();
    BeginDictionary();
    WriteByte('\r');
    WriteType();
    WriteNameEntry("Subtype", "Type0");
    const KV::CString name = BaseFontName();
    WriteNameEntry("BaseFont", name.GetView());
    WriteNameEntry("Encoding", "Identity-H");
    WriteText("/DescendantFonts [ ");
    WriteReference(GetFirstChild()->GetObjectNumber());
    WriteText("]\r");
    for (CPDFData* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (static_cast<CPDFGlyphFontPart*>(child)->GetPart() == P_ToUnicode) {
            WriteText("/ToUnicode ");
            WriteReference(child->GetObjectNumber());
            WriteByte('\r');
        }
    }
    EndDictionary();
    EndObject(offset);
    WriteChildren(source, offset);
}

void CPDFGlyphFont::WritePart(int part, CPDFData& node)
{
    auto reference = [this](int wanted) {
        for (CPDFData* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
            if (static_cast<CPDFGlyphFontPart*>(child)->GetPart() == wanted) {
                return child->GetObjectNumber();
            }
        }
        KV_INTERNAL_ERROR();
    };
    switch (part) {
    case P_Descendant: {
        node.BeginDictionary();
        node.WriteByte('\r');
        node.WriteNameEntry("Type", "Font");
        node.WriteNameEntry("Subtype", "CIDFontType2");
        const KV::CString name = BaseFontName();
        node.WriteNameEntry("BaseFont", name.GetView());
        node.WriteText("/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>\r");
        node.WriteText("/FontDescriptor ");
        node.WriteReference(reference(P_Descriptor));
        node.WriteByte('\r');
        std::vector<CPDFCidWidth> widths;
        for (std::size_t code = 0; code < codes.size(); ++code) {
            CPDFCidWidth entry;
            entry.cid = static_cast<int>(code);
            entry.w = Scaled(advances[codes[code].first]);
            widths.push_back(entry);
        }
        node.WriteText(PdfCidWidthsText(std::move(widths), false).GetView());
        node.WriteText("/CIDToGIDMap ");
        node.WriteReference(reference(P_GlyphMap));
        node.WriteByte('\r');
        node.EndDictionary();
        break;
    }
    case P_Descriptor: {
        const std::vector<std::uint8_t>& head = *parser->FindTable(TTFTag("head"));
        const std::vector<std::uint8_t>& hhea = *parser->FindTable(TTFTag("hhea"));
        const std::vector<std::uint8_t>* os2 = parser->FindTable(TTFTag("OS/2"));
        const std::vector<std::uint8_t>* post = parser->FindTable(TTFTag("post"));
        const int ascent = Scaled(readI16(hhea, 4));
        const int descent = Scaled(readI16(hhea, 6));
        const int capHeight = os2 != nullptr && readU16(*os2, 0) >= 2 && os2->size() >= 90 ? Scaled(readI16(*os2, 88)) : ascent;
        // post's italic angle is 16.16 fixed point.
        const double italic = post != nullptr && post->size() >= 8
            ? static_cast<std::int32_t>((readU16(*post, 4) << 16) | readU16(*post, 6)) / 65536.0
            : 0.0;
        node.BeginDictionary();
        node.WriteByte('\r');
        node.WriteNameEntry("Type", "FontDescriptor");
        const KV::CString name = BaseFontName();
        node.WriteNameEntry("FontName", name.GetView());
        // Symbolic: the glyphs are reached by code, through no encoding.
        node.WriteIntEntry("Flags", 4 | (italic != 0 ? 64 : 0));
        node.WriteText("/FontBBox ");
        node.WriteIntArray4(Scaled(readI16(head, 36)), Scaled(readI16(head, 38)), Scaled(readI16(head, 40)),
            Scaled(readI16(head, 42)));
        node.WriteText("/ItalicAngle ");
        node.WriteText(PdfRealText(italic).GetView());
        node.WriteText(" \r");
        node.WriteIntEntry("Ascent", ascent);
        node.WriteIntEntry("Descent", descent);
        node.WriteIntEntry("CapHeight", capHeight);
        node.WriteIntEntry("StemV", 80);
        node.WriteText("/FontFile2 ");
        node.WriteReference(reference(P_Program));
        node.WriteByte('\r');
        if (pdfa) {
            node.WriteText("/CIDSet ");
            node.WriteReference(reference(P_CidSet));
            node.WriteByte('\r');
        }
        node.EndDictionary();
        break;
    }
    case P_Program:
        WriteStream(node, program, compress, true);
        break;
    case P_GlyphMap: {
        std::vector<std::uint8_t> map;
        for (const auto& [glyph, text] : codes) {
            appendU16(map, glyph);
        }
        WriteStream(node, map, true, false);
        break;
    }
    case P_ToUnicode: {
        std::string text = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\r"
                           "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\r"
                           "/CMapName /Adobe-Identity-UCS def\r/CMapType 2 def\r"
                           "1 begincodespacerange <0000> <FFFF> endcodespacerange\r";
        std::vector<std::string> lines;
        for (std::size_t code = 1; code < codes.size(); ++code) {
            const KV::CUnicodeString& reads = codes[code].second;
            // A glyph whose cluster's first glyph reads as the whole text
            // reads as the word joiner: a reader that does not take the
            // span's actual text (pdf.js) reads a code without a text as the
            // character of its number (a control character, a tab read as a
            // space), while it leaves invisible format marks out.
            std::string units = reads.IsEmpty() ? hex4(0x2060) : std::string();
            for (int i = 0; i < reads.Length(); ++i) {
                units += hex4(reads[i]);
            }
            lines.push_back("<" + hex4(static_cast<unsigned>(code)) + "> <" + units + ">\r");
        }
        // A block holds at most 100 entries.
        for (std::size_t i = 0; i < lines.size(); i += 100) {
            const std::size_t n = std::min<std::size_t>(100, lines.size() - i);
            text += std::to_string(n) + " beginbfchar\r";
            for (std::size_t k = 0; k < n; ++k) {
                text += lines[i + k];
            }
            text += "endbfchar\r";
        }
        text += "endcmap CMapName currentdict /CMap defineresource pop end end";
        WriteStream(node, std::vector<std::uint8_t>(text.begin(), text.end()), compress, false);
        break;
    }
    case P_CidSet: {
        std::vector<std::uint8_t> bits((codes.size() + 7) / 8, 0);
        for (std::size_t code = 0; code < codes.size(); ++code) {
            bits[code / 8] = static_cast<std::uint8_t>(bits[code / 8] | (0x80 >> (code % 8)));
        }
        WriteStream(node, bits, false, false);
        break;
    }
    default: KV_INTERNAL_ERROR();
    }
}

// ----- CPDFGlyphFontPart -----------------------------------------------------------------------

void CPDFGlyphFontPart::Number(int& counter)
{
    TakeNumber(counter);
}

void CPDFGlyphFontPart::Write(KV::CFile*, int& offset)
{
    auto* font = dynamic_cast<CPDFGlyphFont*>(GetParent());
    KV_ASSERT(font != nullptr);
    BeginObject();
    font->WritePart(part, *this);
    EndObject(offset);
}

void CPDFGlyphFontPart::WriteType()
{
    KV_INTERNAL_ERROR();
}
