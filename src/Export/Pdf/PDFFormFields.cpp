// The interactive form's nodes (see PDFFormFields.h).
#include "Export/Pdf/PDFFormFields.h"

#include "Export/Pdf/PDFFieldAppearances.h"
#include "Export/Pdf/PDFFonts.h"
#include "Shared/ExportSupport/Tools/ExportTools.h"
#include "Shared/PDFExport/Fonts/1CFileParser.h"
#include "Shared/PDFExport/Fonts/CFFSubset.h"
#include "Shared/PDFExport/Fonts/FontRender.h"
#include "Shared/PDFExport/Fonts/TTFParser.h"
#include "lang/CodePages.h"
#include "Export/Pdf/Xfa/XfaStreams.h"
#include "kv/Errors.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

// Whether the character has the same single byte in PDFDocEncoding.
bool isPdfDocByte(char16_t c)
{
    // U+007F to U+00A0 and U+00AD fail the test: PDFDocEncoding has other characters or none at
    // those bytes. The euro sign U+20AC fails too, although that encoding has a byte for it,
    // because its byte is not its code.
    return c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFF && c != 0xAD);
}

// The default appearance of text and list fields: the font of the default
// resources, black, the viewer's fitting size (0) or the field's fixed size.
void writeTextDefaultAppearance(CPDFData& node, const std::string& font, int fontSize)
{
    // The font name goes unescaped into a literal string, so it has to be a plain resource name
    // that the form's /DR lists, without parentheses, blanks or backslashes.
    node.WriteText("/DA (/");
    node.WriteText(font);
    node.WriteByte(' ');
    node.WriteInt(fontSize);
    node.WriteText(" Tf 0 g)");
}

// Writes an entry for the inside of an open /MK dictionary. Values other than 1 and 2 write
// nothing, which leaves the field upright.
void writeRotation(CPDFData& node, int rotation)
{
    if (rotation == 1) {
        node.WriteText("/R 90");
    } else if (rotation == 2) {
        node.WriteText("/R -90");
    }
}

// A URL or mailto: target as the 7-bit bytes of a PDF /FS /URL entry:
// characters outside ASCII (and blanks) as percent-escaped UTF-8.
std::string urlBytes(const KV::CUnicodeString& target)
{
    static const char hex[] = "0123456789ABCDEF";
    const std::string utf8 = target.ToUtf8();
    std::string bytes;
    // The bytes are read as unsigned so that c >> 4 stays within 0 to 15; a signed byte from 0x80
    // up would give a negative index into hex.
    for (unsigned char c : utf8) {
        // A percent sign passes unchanged, so a target that is already escaped is not escaped
        // twice. A blank becomes %20, and U+00E9, which is C3 A9 in UTF-8, becomes %C3%A9.
        if (c > 0x20 && c < 0x7F) {
            bytes += static_cast<char>(c);
        } else {
            bytes += '%';
            bytes += hex[c >> 4];
            bytes += hex[c & 0xF];
        }
    }
    return bytes;
}

} // namespace

// Picks one encoding for the whole string: single bytes when every character passes isPdfDocByte,
// else UTF-16. "A" with U+00E9 gives 41 E9; "A" with U+0436 gives FE FF 00 41 04 36. An empty text
// counts as single-byte and gives no bytes.
std::string PdfTextStringBytes(const KV::CUnicodeString& text)
{
    bool single = true;
    for (int i = 0; i < text.Length() && single; ++i) {
        single = isPdfDocByte(text[i]);
    }
    std::string bytes;
    if (single) {
        bytes.reserve(static_cast<std::size_t>(text.Length()));
        for (int i = 0; i < text.Length(); ++i) {
            bytes += static_cast<char>(text[i]);
        }
        return bytes;
    }
    bytes.reserve(2 + 2 * static_cast<std::size_t>(text.Length()));
    // The byte order mark FE FF is what tells a reader that UTF-16BE follows; without it the bytes
    // would be read as PDFDocEncoding. Characters beyond U+FFFF stay as their two surrogate units.
    bytes += '\xFE';
    bytes += '\xFF';
    for (int i = 0; i < text.Length(); ++i) {
        bytes += static_cast<char>(text[i] >> 8);
        bytes += static_cast<char>(text[i] & 0xFF);
    }
    return bytes;
}

// ----- CPdfIntForm -------------------------------------------------------------------------

namespace {

// What a PDF/A form's default resources embed of an installed face.
struct CFormFace {
    // The PostScript name, written both as /BaseFont and as the descriptor's /FontName, which have
    // to agree.
    KV::CString name;
    std::vector<std::uint8_t> program;
    // Entry i belongs to code 32 + i, 224 entries in all, in thousandths of the em like the
    // metrics below.
    std::vector<int> widths; // codes 32 to 255
    // Left, bottom, right, top.
    int box[4] = {};
    int ascent = 0;
    int descent = 0;
    int capHeight = 0;
};

// Reads a big-endian signed value, as sfnt tables store them: FF 38 gives -200. A position past
// the end gives 0, so callers can read short tables without a check of their own.
int tableS16(const std::vector<std::uint8_t>& table, std::size_t at)
{
    return at + 1 < table.size() ? static_cast<std::int16_t>((table[at] << 8) | table[at + 1]) : 0;
}

// The unsigned counterpart, for units per em, counts and advances: FF 38 gives 65336 here. It also
// gives 0 past the end.
int tableU16(const std::vector<std::uint8_t>& table, std::size_t at)
{
    return at + 1 < table.size() ? (table[at] << 8) | table[at + 1] : 0;
}

// The face's CFF program, metrics and the widths of its codes 32 to 255: the
// Latin code page's characters for a text face, the program's own encoding
// for a symbol face.
CFormFace loadFormFace(const char16_t* face, bool winAnsi)
{
    const KV::CUnicodeString faceName(face);
    // The code after each call relies on this not returning: a null font, for one, would be used
    // on the very next lines.
    const auto refuse = [&] { KV::GenerateCheck(KV::CError("ERR_EXP_PDF_SOME_CHARS_USE_NOT_SUPPORTED_FONT"), faceName); };
    const int latin = ExportTools::GetLatinCodePage();
    // The render font comes from this local font set, while CFormFace holds its program, name and
    // numbers by value, so the result does not depend on the set after the return.
    CFontRender fonts;
    CPdfFontDescription request;
    request.FaceName = KV::UnicodeToAnsi(faceName);
    request.CodePage = winAnsi ? static_cast<std::uint32_t>(latin) : 0;
    request.FamilyKind = CPdfFontDescription::FK_Any;
    CPdfRenderFont* font = fonts.GetOrCreateFont(request);
    if (font == nullptr) {
        refuse();
    }
    KV::CPtr<ITTFDataSource> source(new CTTFDataSourceImpl(font));
    CTTFParser parser(source, faceName);
    CFormFace out;
    parser.GetCFFTableData(out.program);
    const std::vector<std::uint8_t>* head = parser.FindTable(TTFTag("head"));
    const std::vector<std::uint8_t>* hhea = parser.FindTable(TTFTag("hhea"));
    const std::vector<std::uint8_t>* hmtx = parser.FindTable(TTFTag("hmtx"));
    // The sizes cover the fixed offsets read below: units per em at 18 and the box at 36 to 43 in
    // 'head', the metric count at 34 in 'hhea'. Zero units would make the scale a division by
    // zero, and a zero metric count would make metrics - 1 wrap around.
    if (out.program.empty() || head == nullptr || head->size() < 54 || hhea == nullptr || hhea->size() < 36
        || hmtx == nullptr || tableU16(*head, 18) == 0 || tableU16(*hhea, 34) == 0) {
        refuse();
    }
    // Turns font units into the thousandths of an em that PDF metrics use. With 2048 units per em,
    // 1434 becomes 700.2 and is rounded to 700.
    const double k = 1000.0 / tableU16(*head, 18);
    const auto scaled = [k](int v) { return static_cast<int>(std::lround(v * k)); };
    for (int i = 0; i < 4; ++i) {
        // The four signed values at 36, 38, 40 and 42 are xMin, yMin, xMax and yMax, already in
        // the order /FontBBox wants.
        out.box[i] = scaled(tableS16(*head, 36 + 2 * static_cast<std::size_t>(i)));
    }
    out.ascent = scaled(tableS16(*hhea, 4));
    out.descent = scaled(tableS16(*hhea, 6));
    const std::vector<std::uint8_t>* os2 = parser.FindTable(TTFTag("OS/2"));
    // The capital height exists in 'OS/2' from table version 2 on, at offset 88. For an older,
    // shorter or absent table seven tenths of the ascent stand in: an ascent of 905 gives 633.
    out.capHeight = os2 != nullptr && os2->size() >= 90 && tableU16(*os2, 0) >= 2 ? scaled(tableS16(*os2, 88))
                                                                                  : out.ascent * 7 / 10;
    const std::size_t metrics = static_cast<std::size_t>(tableU16(*hhea, 34));
    const auto advance = [&](int glyph) {
        // Each full 'hmtx' entry has four bytes, the advance first. Glyphs past the last full
        // entry share its advance: with 3 metrics, glyph 10 reads entry 2 at offset 8.
        return scaled(tableU16(*hmtx, 4 * std::min(static_cast<std::size_t>(glyph), metrics - 1)));
    };

    const CCffFontProgram program(out.program, faceName);
    KV::CString names[256];
    if (winAnsi) {
        for (int c = 32; c < 256; ++c) {
            const char16_t u = Unicode::TranslateCharToUnicode(static_cast<unsigned char>(c), latin);
            // A code without a character keeps an empty name, which the width loop below turns
            // into width 0.
            names[c] = u != 0 ? PdfGlyphNameOf(u) : KV::CString();
        }
    } else {
        // A symbol face is written without /Encoding, so a viewer uses the encoding inside the
        // program. The widths have to be measured through that same encoding, or they would belong
        // to other glyphs.
        C1CFileParser own(out.program.data(), static_cast<int>(out.program.size()), faceName);
        own.Parse();
        own.GetEncodingGlyphNames(names);
    }
    std::map<std::string, int> glyphs;
    // Counting down lets the lowest glyph win when a name occurs twice, since later assignments
    // overwrite earlier ones: a name at glyphs 90 and 5 ends up at 5.
    for (int g = program.GetGlyphCount() - 1; g >= 0; --g) {
        const KV::CString name = program.GetGlyphName(g);
        glyphs[std::string(name.Ptr(), static_cast<std::size_t>(name.Length()))] = g;
    }
    for (int c = 32; c < 256; ++c) {
        const auto found = glyphs.find(std::string(names[c].Ptr(), static_cast<std::size_t>(names[c].Length())));
        // A code with no name or no glyph still adds an entry, of width 0. Skipping it would shift
        // the widths of all later codes against /FirstChar 32.
        out.widths.push_back(names[c].IsEmpty() || found == glyphs.end() ? 0 : advance(found->second));
    }
    out.name = parser.GetPostScriptName();
    // The name is written straight after a slash in the dictionaries, so an empty one would leave
    // them without a font name.
    if (out.name.IsEmpty()) {
        refuse();
    }
    return out;
}

// The embedded program of a form font.
class CPdfFormFontProgram : public CPDFData {
public:
    CPdfFormFontProgram(KV::CArchive* archive, std::vector<std::uint8_t> program)
        : CPDFData(archive), program(std::move(program))
    {
    }
    void Write(KV::CFile*, int& offset) override
    {
        BeginObject();
        // The program is embedded whole and uncompressed. CffProgram gives the stream the Type1C
        // subtype that a simple font's /FontFile3 needs.
        PdfWriteFontStream(*this, program, false, CPDFFontStreamKind::CffProgram);
        EndObject(offset);
    }

private:
    std::vector<std::uint8_t> program;
};

// The descriptor of a form font: its metrics and its program (the next node).
class CPdfFormFontDescriptor : public CPDFData {
public:
    // The text is a dictionary that is still open: it starts with "<<" and has no end, because the
    // program's object number is not known when the font is constructed. Write adds that reference
    // and the closing ">>".
    CPdfFormFontDescriptor(KV::CArchive* archive, std::string text) : CPDFData(archive), text(std::move(text)) {}
    void Write(KV::CFile*, int& offset) override
    {
        BeginObject();
        WriteText(text);
        WriteText("/FontFile3 ");
        // The program has to be the next sibling and numbered by now. CPdfFormFont adds the two
        // children in that order.
        WriteReference(GetNextSibling()->GetObjectNumber());
        WriteText(">>\r");
        EndObject(offset);
    }

private:
    std::string text;
};

} // namespace

// A font that is named but not embedded. It gets no children, and Write takes their absence as the
// sign to leave out the widths and the descriptor.
CPdfFormFont::CPdfFormFont(KV::CArchive* archive, const char* resourceName, const char* baseFont, bool winAnsi)
    : CPDFData(archive), resourceName(resourceName), baseFont(baseFont), winAnsi(winAnsi)
{
}

// The face is loaded here and not in Write, so a face that cannot be used raises its error while
// the form is being built, before any of this font is written.
CPdfFormFont::CPdfFormFont(KV::CArchive* archive, const char* resourceName, const char16_t* face, bool winAnsi)
    : CPDFData(archive), resourceName(resourceName), winAnsi(winAnsi)
{
    const CFormFace loaded = loadFormFace(face, winAnsi);
    baseFont = loaded.name;
    std::string entries = "/FirstChar 32/LastChar 255/Widths [";
    for (int width : loaded.widths) {
        entries += std::to_string(width) + ' ';
    }
    entries += ']';
    widthEntries = entries;
    const std::string name(loaded.name.Ptr(), static_cast<std::size_t>(loaded.name.Length()));
    // Flag 32 marks a nonsymbolic font and 4 a symbolic one, matching whether /Encoding is
    // written. The italic angle 0 and the stem width 80 are fixed values, not read from the face.
    std::string descriptor = "<</Type/FontDescriptor/FontName/" + name + "/Flags " + (winAnsi ? "32" : "4")
        + "/FontBBox [" + std::to_string(loaded.box[0]) + ' ' + std::to_string(loaded.box[1]) + ' '
        + std::to_string(loaded.box[2]) + ' ' + std::to_string(loaded.box[3]) + "]/ItalicAngle 0/Ascent "
        + std::to_string(loaded.ascent) + "/Descent " + std::to_string(loaded.descent) + "/CapHeight "
        + std::to_string(loaded.capHeight) + "/StemV 80";
    // The order matters twice: Write refers to the first child as /FontDescriptor, and the
    // descriptor refers to its next sibling as /FontFile3.
    AddChild(new CPdfFormFontDescriptor(archive, std::move(descriptor)));
    AddChild(new CPdfFormFontProgram(archive, loaded.program));
}

// Numbers have to be given to the whole tree before writing starts, since Write puts the
// descriptor's number into the dictionary ahead of the descriptor itself.
void CPdfFormFont::Number(int& counter)
{
    TakeNumber(counter);
    NumberChildren(counter);
}

void CPdfFormFont::Write(KV::CFile* source, int& offset)
{
    BeginObject();
    WriteText("<</Type/Font/Subtype/Type1/BaseFont/");
    WriteText(baseFont.GetView());
    if (winAnsi) {
        WriteText("/Encoding/WinAnsiEncoding");
    }
    if (CPDFData* descriptor = GetFirstChild()) {
        WriteText(widthEntries);
        WriteText("/FontDescriptor ");
        WriteReference(descriptor->GetObjectNumber());
    }
    WriteText(">>\r");
    EndObject(offset);
    // Objects cannot be nested in a PDF file, so the children follow once this one is closed.
    WriteChildren(source, offset);
}

CPdfIntForm::CPdfIntForm(KV::CArchive* archive, bool pdfa) : CPDFData(archive)
{
    // PDF/A embeds every font: the faces of Helvetica's and ZapfDingbats'
    // designs that come with the program's fonts.
    if (pdfa) {
        // The resource names are the same in both branches because the /DA strings refer to them:
        // /Helv in the form's own default appearance, /ZaDb in the check boxes.
        AddChild(new CPdfFormFont(archive, "Helv", u"Nimbus Sans", true));
        AddChild(new CPdfFormFont(archive, "ZaDb", u"D050000L", false));
    } else {
        AddChild(new CPdfFormFont(archive, "Helv", "Helvetica", true));
        AddChild(new CPdfFormFont(archive, "ZaDb", "ZapfDingbats", false));
    }
}

void CPdfIntForm::Number(int& counter)
{
    TakeNumber(counter);
    NumberChildren(counter);
}

// The field tree and the XFA node are siblings of the form under the root, not its children, so
// both are found by walking the root's children and are only referred to here. The form writes
// just its own default fonts.
void CPdfIntForm::Write(KV::CFile* source, int& offset)
{
    CPDFData* root = GetParent();
    KV_ASSERT(root != nullptr && root->GetKind() == PNK_FileBegin);
    BeginObject();
    WriteText("<<\r/Fields [");
    for (CPDFData* child = root->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (dynamic_cast<CPdfPagesFields*>(child) != nullptr) {
            WriteByte(' ');
            WriteReference(child->GetObjectNumber());
        }
    }
    WriteText("] \r");
    for (CPDFData* child = root->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (dynamic_cast<CPdfXfaSplitted*>(child) != nullptr) {
            WriteText("/XFA ");
            WriteByte(' ');
            WriteReference(child->GetObjectNumber());
            // The form dictionary can hold one /XFA entry, so the first such node is taken and the
            // search ends.
            break;
        }
    }
    // Default resources and appearance give a viewer a font to draw typed text
    // with.
    if (HasChildren() || !typingFonts.empty()) {
        WriteText("/DR <</Font <<");
        for (CPDFData* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
            auto* font = dynamic_cast<CPdfFormFont*>(child);
            KV_ASSERT(font != nullptr);
            WriteByte('/');
            WriteText(font->GetResourceName());
            WriteByte(' ');
            WriteReference(font->GetObjectNumber());
        }
        // These fonts are written elsewhere in the tree; the form adds references under the name
        // "/F" and the number, so font 12 is /F12. They need their object numbers before this
        // runs.
        for (const auto& [font, number] : typingFonts) {
            WriteText("/F");
            WriteInt(number);
            WriteByte(' ');
            WriteReference(font->GetObjectNumber());
        }
        WriteText(">>>>\r");
    }
    // Fields without a /DA of their own inherit this one, for example a button whose fontResource
    // is empty. Size 0 lets the viewer fit the text.
    WriteText("/DA (/Helv 0 Tf 0 g)\r");
    WriteText(">>\r");
    EndObject(offset);
    WriteChildren(source, offset);
}

// Can be called repeatedly with the same font: the object is compared, and the number given first
// stays. Without the check a font shared by several fields would put the same key into /Font more
// than once.
void CPdfIntForm::AddTypingFont(CPDFData* font, int resourceNumber)
{
    KV_ASSERT(font != nullptr);
    for (const auto& entry : typingFonts) {
        if (entry.first == font) {
            return;
        }
    }
    typingFonts.emplace_back(font, resourceNumber);
}

// ----- CPdfPagesFields and CPdfFields ------------------------------------------------------

void CPdfPagesFields::Write(KV::CFile* source, int& offset)
{
    // This is the top of the field names: a reader joins the /T values with periods, so a field's
    // full name is topmostSubform, then the page's subform, then the field. It stands in the
    // form's /Fields and therefore has no /Parent.
    BeginObject();
    WriteText("<</T(topmostSubform)\r/Kids [");
    for (CPDFData* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        KV_ASSERT(dynamic_cast<CPdfFields*>(child) != nullptr);
        WriteByte(' ');
        WriteReference(child->GetObjectNumber());
    }
    WriteText("]\r>>\r");
    EndObject(offset);
    WriteChildren(source, offset);
}

CPdfFields::CPdfFields(KV::CArchive* archive, const KV::CUnicodeString& name, CPDFPage* page)
    : CPDFData(archive), name(name), page(page)
{
    // CPdfAnnots later compares this page with the page it stands under, so that a page lists its
    // own fields.
    KV_ASSERT(page != nullptr);
}

void CPdfFields::Write(KV::CFile* source, int& offset)
{
    CPDFData* parent = GetParent();
    KV_ASSERT(parent != nullptr);
    BeginObject();
    // The links go both ways: this /Parent and the parent's /Kids have to name each other, and
    // likewise for the fields below.
    WriteText("<</Parent ");
    WriteReference(parent->GetObjectNumber());
    WriteText("/T");
    WriteLiteralString(PdfTextStringBytes(name));
    WriteText("\r/Kids [");
    for (CPDFData* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        KV_ASSERT(dynamic_cast<CPdfField*>(child) != nullptr);
        WriteByte(' ');
        WriteReference(child->GetObjectNumber());
    }
    WriteText("]\r>>\r");
    EndObject(offset);
    WriteChildren(source, offset);
}

// ----- CPdfAnnots --------------------------------------------------------------------------

CPdfAnnots::CPdfAnnots(KV::CArchive* archive, CPdfFields* fields) : CPDFData(archive), fields(fields)
{
    KV_ASSERT(fields != nullptr);
}

// The fields belong to the CPdfFields node, which numbers and writes them. As children of this
// node too they would get a second number and a second copy in the file.
void CPdfAnnots::Number(int& counter)
{
    KV_ASSERT(!HasChildren());
    TakeNumber(counter);
}

// Writes the page's annotation list as a bare array. Each field is also its own widget, one
// dictionary for both roles, so the array refers to the very objects that the subform lists as
// /Kids, in the same order.
void CPdfAnnots::Write(KV::CFile*, int& offset)
{
    KV_ASSERT(!HasChildren());
    CPDFData* root = GetRoot();
    CPDFData* parent = GetParent();
    KV_ASSERT(root->GetKind() == PNK_FileBegin && parent != nullptr && parent->GetKind() == PNK_Page);
    // The page's own subform, standing in the tree's top subform.
    KV_ASSERT(fields->GetPage() == parent && fields->GetParent() != nullptr
        && dynamic_cast<CPdfPagesFields*>(fields->GetParent()) != nullptr && fields->GetRoot() == root);
    BeginObject();
    WriteText("[ ");
    for (CPDFData* child = fields->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        KV_ASSERT(dynamic_cast<CPdfField*>(child) != nullptr);
        WriteReference(child->GetObjectNumber());
        WriteByte(' ');
    }
    WriteText("]");
    EndObject(offset);
}

// ----- CPdfField ---------------------------------------------------------------------------

CPdfField::CPdfField(KV::CArchive* archive, const CPDFRect& rect, const KV::CUnicodeString& name, CPDFPage* page)
    : CPDFData(archive), rect(rect), name(name), page(page)
{
    KV_ASSERT(page != nullptr);
}

// The base has no object to write. A derived field that does not override this ends in an internal
// error.
void CPdfField::Write(KV::CFile*, int&)
{
    KV_INTERNAL_ERROR();
}

// The widget's box moved to the origin, as its appearances draw in their own coordinates: a rect
// of 100, 200, 180, 220 gives 0, 0, 80, 20.
CPDFRect CPdfField::GetBBox() const
{
    return {0, 0, rect.right - rect.left, rect.top - rect.bottom};
}

void CPdfField::writeWidgetHead()
{
    WriteText("/Type/Annot/Subtype/Widget/Rect");
    WriteRealArray4(rect);
}

void CPdfField::writeParentFlagsPage(bool printed)
{
    CPDFData* parent = GetParent();
    KV_ASSERT(parent != nullptr);
    WriteText("/Parent ");
    WriteReference(parent->GetObjectNumber());
    // Annotation flag 4 is Print. Without it the widget shows on screen but is left out when the
    // page is printed.
    WriteText(printed ? "/F 4/P " : "/P ");
    WriteReference(page->GetObjectNumber());
}

void CPdfField::writeTextString(const KV::CUnicodeString& text)
{
    WriteLiteralString(PdfTextStringBytes(text));
}

void CPdfField::writeName()
{
    WriteText("/T");
    writeTextString(name);
}

// Has to be the last call of a Write: it closes the field's dictionary and object and then writes
// the children. It expects exactly one child, the normal appearance.
void CPdfField::writeSingleAppearanceAndEnd(KV::CFile* source, int& offset)
{
    CPDFData* appearance = GetFirstChild();
    KV_ASSERT(appearance != nullptr && appearance == GetLastChild());
    WriteText("/AP<</N ");
    WriteReference(appearance->GetObjectNumber());
    WriteText(">>\r>>\r");
    EndObject(offset);
    WriteChildren(source, offset);
}

// ----- Text and list fields ----------------------------------------------------------------

CPdfTxField::CPdfTxField(
    KV::CArchive* archive, const CPDFRect& rect, const KV::CUnicodeString& name, CPDFPage* page, bool compress)
    : CPdfField(archive, rect, name, page)
{
    // GetBBox is usable here because the base class has already stored the rect. The Write of this
    // class relies on this being the single child.
    AddChild(new CPdfTxFieldApprnc(archive, GetBBox(), compress));
}

void CPdfTxField::Write(KV::CFile* source, int& offset)
{
    BeginObject();
    WriteText("<<");
    writeWidgetHead();
    WriteText("/BS<</S/I/W 1>>\r");
    writeParentFlagsPage();
    writeName();
    WriteText("/FT/Tx/MK<<");
    // The rotation has to stand here, between the opening of /MK and its colours, as /R is an
    // entry of that dictionary.
    writeRotation(*this, rotation);
    WriteText("/BC[0.0 0.0 0.0]/BG[1.0 1.0 1.0]>>\r");
    writeTextDefaultAppearance(*this, fontResource, fontSize);
    if (multiline) {
        // Field flag 4096 (bit 13) makes a text field multiline; a single-line field gets no /Ff
        // at all.
        WriteText("/Ff 4096");
    }
    writeSingleAppearanceAndEnd(source, offset);
}

CPdfTxListField::CPdfTxListField(
    KV::CArchive* archive, const CPDFRect& rect, const KV::CUnicodeString& name, CPDFPage* page, bool compress)
    : CPdfField(archive, rect, name, page)
{
    AddChild(new CPdfTxFieldApprnc(archive, GetBBox(), compress));
}

// The field flags written below are sums: 131072 makes the choice field a combo box and 67108864
// commits on selection change, together 67239936. Text entry adds 262144, which gives 67502080.
void CPdfTxListField::Write(KV::CFile* source, int& offset)
{
    BeginObject();
    WriteText("<<");
    writeWidgetHead();
    WriteText("/BS<</S/I/W 1>>\r");
    writeParentFlagsPage();
    writeName();
    WriteText("/FT/Ch/MK<<");
    writeRotation(*this, rotation);
    WriteText("/BC[0.0 0.0 0.0]/BG[1.0 1.0 1.0]>>\r");
    writeTextDefaultAppearance(*this, fontResource, fontSize);
    // A combo box that commits on selection change, editable or not.
    WriteText(textEntry ? "/Ff 67502080" : "/Ff 67239936");
    WriteText("/Opt [");
    for (int i = 0; i < options.Size(); ++i) {
        if (i > 0) {
            WriteByte(' ');
        }
        // Each option is a pair of export value and shown text. Both are the same string here, so
        // the value a form submits is what the user saw. No options give an empty array.
        WriteByte('[');
        writeTextString(options[i]);
        WriteByte(' ');
        writeTextString(options[i]);
        WriteByte(']');
    }
    WriteText("]");
    writeSingleAppearanceAndEnd(source, offset);
}

// ----- Check boxes -------------------------------------------------------------------------

void CPdfCmrkField::Write(KV::CFile* source, int& offset)
{
    // The children are known by position alone: on, off, neutral, blank. CreateAppearances of each
    // box class has to add them in this order, and the check below requires exactly four.
    CPDFData* on = GetFirstChild();
    CPDFData* off = on != nullptr ? on->GetNextSibling() : nullptr;
    CPDFData* neutral = off != nullptr ? off->GetNextSibling() : nullptr;
    CPDFData* blank = neutral != nullptr ? neutral->GetNextSibling() : nullptr;
    KV_ASSERT(blank != nullptr && blank == GetLastChild());
    BeginObject();
    WriteText("<<");
    // Both dictionaries hold both states: with only the on state, viewers draw
    // the off state each their own way.
    WriteText("/AP<<");
    // The /D dictionary serves while the mouse button is held down, with on and off; /N serves at
    // rest, with neutral for the checked state and blank for the unchecked one. The state name 1
    // has to be the same in both.
    if (!normalOnly) {
        WriteText("/D<</1 ");
        WriteReference(on->GetObjectNumber());
        WriteText("/Off ");
        WriteReference(off->GetObjectNumber());
        WriteText(">>\r");
    }
    WriteText("/N<</1 ");
    WriteReference(neutral->GetObjectNumber());
    // The normal off state draws nothing over the page, so the page's own box
    // shows: the grey pressed box would make a round box look square and every
    // empty box grey.
    WriteText("/Off ");
    WriteReference(blank->GetObjectNumber());
    WriteText(">>\r>>\r");
    // The box starts unchecked. /AS selects the appearance and /V holds the value, so the two have
    // to name the same state.
    WriteText("/AS /Off/V /Off/MK<<");
    WriteCaption();
    WriteText(">>\r");
    writeWidgetHead();
    CPDFData* parent = GetParent();
    KV_ASSERT(parent != nullptr);
    WriteText("/Parent ");
    WriteReference(parent->GetObjectNumber());
    // The name has to be the one CPdfIntForm registers for its symbol font. The 4 is the Print
    // flag again.
    WriteText("/F 4/DA (/ZaDb 10.00 Tf 0 g)/P ");
    WriteReference(page->GetObjectNumber());
    writeName();
    // There is no /Ff because a button field without the push button and radio flags is a check
    // box.
    WriteText("/FT/Btn>>\r");
    EndObject(offset);
    WriteChildren(source, offset);
}

CPdfRectCmrkField::CPdfRectCmrkField(
    KV::CArchive* archive, const CPDFRect& rect, const KV::CUnicodeString& name, CPDFPage* page, bool)
    : CPdfCmrkField(archive, rect, name, page)
{
    CreateAppearances(archive, GetBBox());
}

// The order is the contract with CPdfCmrkField::Write, which finds the appearances by position;
// the round box below keeps the same one.
void CPdfRectCmrkField::CreateAppearances(KV::CArchive* archive, const CPDFRect& bbox)
{
    AddChild(new CPdfRectCmrkFieldOnApprnc(archive, bbox, false));
    AddChild(new CPdfRectCmrkFieldOffApprnc(archive, bbox, false));
    AddChild(new CPdfRectCmrkFieldNeutralApprnc(archive, bbox, false));
    AddChild(new CPdfCmrkFieldBlankApprnc(archive, bbox, false));
}

CPdfRoundCmrkField::CPdfRoundCmrkField(
    KV::CArchive* archive, const CPDFRect& rect, const KV::CUnicodeString& name, CPDFPage* page, bool)
    : CPdfCmrkField(archive, rect, name, page)
{
    CreateAppearances(archive, GetBBox());
}

void CPdfRoundCmrkField::CreateAppearances(KV::CArchive* archive, const CPDFRect& bbox)
{
    AddChild(new CPdfRoundCmrkFieldOnApprnc(archive, bbox, false));
    AddChild(new CPdfRoundCmrkFieldOffApprnc(archive, bbox, false));
    AddChild(new CPdfRoundCmrkFieldNeutralApprnc(archive, bbox, false));
    AddChild(new CPdfCmrkFieldBlankApprnc(archive, bbox, false));
}

// ----- Buttons -----------------------------------------------------------------------------

CPdfBtnField::CPdfBtnField(
    KV::CArchive* archive, const CPDFRect& rect, const KV::CUnicodeString& name, CPDFPage* page, bool compress)
    : CPdfField(archive, rect, name, page)
{
    AddChild(new CPdfBtnFieldApprnc(archive, GetBBox(), compress));
}

// Gives direct access to the list inside the appearance child, so texts added through it become
// part of that appearance. They have to be added before the file is written.
CPDFAdjustedList& CPdfBtnField::GetCaptionTexts()
{
    auto* appearance = dynamic_cast<CPdfBtnFieldApprnc*>(GetFirstChild());
    KV_ASSERT(appearance != nullptr);
    return appearance->GetCaptionTexts();
}

void CPdfBtnField::MarkCaptionFonts()
{
    auto* appearance = dynamic_cast<CPdfBtnFieldApprnc*>(GetFirstChild());
    KV_ASSERT(appearance != nullptr);
    appearance->MarkCaptionFonts();
}

void CPdfBtnField::Write(KV::CFile* source, int& offset)
{
    BeginObject();
    WriteText("<<");
    writeWidgetHead();
    writeParentFlagsPage(printed);
    writeName();
    // Flag 65536 (bit 17) makes it a push button, which keeps no value; hence there is no /V,
    // unlike in the check boxes.
    WriteText("/FT/Btn/Ff 65536");
    // The named font has to be in the form's /DR. With no name the entry is left out and the
    // form's /DA applies.
    if (!fontResource.empty()) {
        WriteText("/DA (/");
        WriteText(fontResource);
        WriteText(" 0 Tf 0 g)");
    }
    WriteText("/MK<</CA ");
    // Each button shows its own caption, submits to its target or resets the
    // form, and carries /BS once.
    writeTextString(caption);
    WriteText("/BG [0.831375 0.815689 0.784317]/BC [0.0 0.0 0.0]>>\r");
    WriteText("/BS<</W 1/S /B>>\r");
    // The target alone decides the action: an empty one makes a reset button, any other a submit
    // button.
    if (submitTarget.IsEmpty()) {
        WriteText("/A<</S/ResetForm>>\r");
    } else {
        // ExportFormat (bit 3) makes it an HTML form post, as the XFA template
        // posts the same button URL-encoded: without flags a viewer without XFA
        // posts FDF, and the server would get another format depending on the
        // viewer.
        WriteText(submitAsHtmlForm ? "/A<</S/SubmitForm/Flags 4/F<</FS/URL/F" : "/A<</S/SubmitForm/F<</FS/URL/F");
        WriteLiteralString(urlBytes(submitTarget));
        WriteText(">>>>\r");
    }
    writeSingleAppearanceAndEnd(source, offset);
}
