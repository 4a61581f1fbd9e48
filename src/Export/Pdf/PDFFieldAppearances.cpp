// The widgets' appearance streams (see PDFFieldAppearances.h).
#include "Export/Pdf/PDFFieldAppearances.h"

#include "Export/Pdf/PDFContents.h"
#include "Export/Pdf/PDFDocument.h"
#include "kv/Errors.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string_view>

namespace {

// Operands by PdfRealText, one blank between, then the operator and "\r".
void appendOperation(std::string& out, std::initializer_list<double> operands, std::string_view op)
{
    // With no operands the text would start with the blank before the operator, so bare operators
    // such as f and s are added as plain text by the callers.
    bool first = true;
    for (double value : operands) {
        if (!first) {
            out += ' ';
        }
        first = false;
        const KV::CString text = PdfRealText(value);
        out.append(text.Ptr(), static_cast<std::size_t>(text.Length()));
    }
    out += ' ';
    out += op;
    out += '\r';
}

// The re operator takes a corner and a size, not two corners: left 10, bottom 20, right 110, top
// 50 is written with the operands 10, 20, 100, 30. The path is only built here; the caller paints
// it or clips by it.
void appendRectPath(std::string& out, const CPDFRect& r)
{
    appendOperation(out, {r.left, r.bottom, r.right - r.left, r.top - r.bottom}, "re");
}

// Adds the two diagonals as separate sub-paths. The second move keeps them from being joined by a
// line along the right side; stroking is left to the caller.
void appendCross(std::string& out, const CPDFRect& r)
{
    appendOperation(out, {r.left, r.bottom}, "m");
    appendOperation(out, {r.right, r.top}, "l");
    appendOperation(out, {r.right, r.bottom}, "m");
    appendOperation(out, {r.left, r.top}, "l");
}

// The ellipse of the page content's ellipse sub-path: a move to the left
// middle and four curves through the quarter points.
void appendEllipse(std::string& out, const CPDFRect& r)
{
    const double x0 = r.left;
    const double y0 = r.bottom;
    const double x1 = r.right;
    const double y1 = r.top;
    const double cx = (x0 + x1) * 0.5;
    const double cy = (y0 + y1) * 0.5;
    // The control points lie a quarter in from the corners: for x from 0 to 100 they are 25 and
    // 75. A curve nearest to a true circle would use about 22.4, so this outline runs slightly
    // inside it.
    const double qx0 = (3 * x0 + x1) * 0.25;
    const double qx1 = (3 * x1 + x0) * 0.25;
    const double qy0 = (3 * y0 + y1) * 0.25;
    const double qy1 = (3 * y1 + y0) * 0.25;
    // Runs from the left middle through the bottom, right and top middles and back to its start,
    // so the path needs no closing operator.
    appendOperation(out, {x0, cy}, "m");
    appendOperation(out, {x0, qy0, qx0, y0, cx, y0}, "c");
    appendOperation(out, {qx1, y0, x1, qy0, x1, cy}, "c");
    appendOperation(out, {x1, qy1, qx1, y1, cx, y1}, "c");
    appendOperation(out, {qx0, y1, x0, qy1, x0, cy}, "c");
}

// The box less 2 points on each side (never inside out).
CPDFRect innerBox(const CPDFRect& box)
{
    CPDFRect inner = box;
    DeflateRect(inner, 2, 2);
    return inner;
}

// The grey fill of the whole box with line width 1, shared by the check
// boxes' On and Off appearances.
std::string greyBox(const CPDFRect& box)
{
    // The fill does not need the line width; it stays in force for the cross that the On
    // appearance strokes afterwards.
    std::string out = "0.749023 g\r1 w\r";
    appendRectPath(out, box);
    out += "f\r";
    return out;
}

} // namespace

// The length object is made here as the only child, which Write and WriteDictionary both assert,
// so subclasses must not add children.
CPdfFieldApprnc::CPdfFieldApprnc(KV::CArchive* archive, const CPDFRect& bbox, bool compress)
    : CPDFData(archive), bbox(bbox), compress(compress)
{
    AddChild(new CPDFLength(archive));
}

// The stream takes its number first and the length object follows. This must be done before Write,
// because the dictionary refers to the length by number.
void CPdfFieldApprnc::Number(int& counter)
{
    TakeNumber(counter);
    NumberChildren(counter);
}

void CPdfFieldApprnc::WriteDictionary(bool compressed)
{
    CPDFData* length = GetFirstChild();
    KV_ASSERT(length != nullptr && length->GetKind() == PNK_Length && length == GetLastChild());
    WriteText("<</Type/XObject/Subtype/Form/FormType 1/BBox");
    WriteRealArray4(bbox);
    WriteText("/Matrix[1 0 0 1 0 0]/Resources<</ProcSet[/PDF]");
    // The entries go inside the open Resources dictionary, so a subclass returns bare keys and
    // values, or an empty string for none.
    const std::string resources = GetResourceEntries();
    if (!resources.empty()) {
        WriteText(resources.c_str());
    }
    WriteText(">>/Length ");
    WriteReference(length->GetObjectNumber());
    // The filter is named only when the buffer really was compressed, not merely when compression
    // was asked for.
    if (compressed) {
        WriteNameEntry("Filter", "FlateDecode");
    }
    WriteText(">>\r");
}

// The content is built only now, not when the field is made, because captions need the final font
// codes and object numbers. The stream object goes out first and its length object straight after
// it, with offset carried through both.
void CPdfFieldApprnc::Write(KV::CFile*, int& offset)
{
    CPDFData* child = GetFirstChild();
    KV_ASSERT(child != nullptr && child->GetKind() == PNK_Length && child == GetLastChild());
    auto* length = static_cast<CPDFLength*>(child);
    const std::string content = GetContent();
    CPDFByteBuffer buffer;
    buffer.SetSize(static_cast<int>(content.size()));
    std::copy(content.begin(), content.end(), buffer.GetPtr());
    // Compression comes before the dictionary is written, since the dictionary has to say whether
    // a filter applies.
    const bool compressed = CompressStreamBuffer(buffer, compress ? 2 : 0);
    BeginObject();
    WriteDictionary(compressed);
    BeginStream();
    WriteBytes(buffer.GetPtr(), buffer.Size());
    EndStream();
    // The length counts the bytes as written, after any compression, and must be set before the
    // length object is written below.
    length->SetLength(buffer.Size());
    EndObject(offset);
    length->Write(nullptr, offset);
}

// Draws the empty sunken box of a text field: a white ground, a dark bevel at the top left, a
// light one at the bottom right, and a thin frame on top. The field's text is not part of it.
std::string CPdfTxFieldApprnc::GetContent() const
{
    const double x0 = bbox.left;
    const double y0 = bbox.bottom;
    const double x1 = bbox.right;
    const double y1 = bbox.top;
    const double w = x1 - x0;
    const double h = y1 - y0;
    std::string out = "1 g\r";
    appendOperation(out, {x0, y0, w, h}, "re");
    out += "f\r0.5 g\r";
    // Each bevel's sixth point is a move: the filled bevels have five corners.
    appendOperation(out, {x0 + 1, y0 + 1}, "m");
    // For a box from 0, 0 to 100, 20 the dark bevel runs 1,1 then 1,19 then 99,19 then 98,18 then
    // 2,18, and the fill closes it straight back to 1,1.
    appendOperation(out, {x0 + 1, y1 - 1}, "l");
    appendOperation(out, {x1 - 1, y1 - 1}, "l");
    appendOperation(out, {x1 - 2, y1 - 2}, "l");
    appendOperation(out, {x0 + 2, y1 - 2}, "l");
    appendOperation(out, {x0 + 2, y0 + 2}, "m");
    out += "f\r0.75 g\r";
    // The light bevel goes the other way round: in the same box 99,19 then 99,1 then 1,1 then 2,2
    // then 98,2.
    appendOperation(out, {x1 - 1, y1 - 1}, "m");
    appendOperation(out, {x1 - 1, y0 + 1}, "l");
    appendOperation(out, {x0 + 1, y0 + 1}, "l");
    appendOperation(out, {x0 + 2, y0 + 2}, "l");
    appendOperation(out, {x1 - 2, y0 + 2}, "l");
    appendOperation(out, {x1 - 2, y1 - 2}, "m");
    out += "f\r";
    // Set in by half a point, so that a line of the default width 1 covers just the outermost
    // point of the box and is not cut off by BBox. A box of 100 by 20 gives a frame of 99 by 19.
    appendOperation(out, {x0 + 0.5, y0 + 0.5, w - 1, h - 1}, "re");
    out += "s\r";
    return out;
}

namespace {

// The font object of a caption's run, as the page's resources name it.
CPDFData* fontNode(IPDFContentFont* font)
{
    // A cross cast from the font interface to the document node, which carries the object number;
    // the assertion makes sure the object is both a node and a font object.
    auto* node = dynamic_cast<CPDFData*>(font);
    KV_ASSERT(node != nullptr && dynamic_cast<IPDFFontObject*>(font) != nullptr);
    return node;
}

// The value of a hex digit in either case, or -1, which ends the run in patchCompositeCodes.
int hexDigit(std::uint8_t c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The Unicode values that the text writer left in composite fonts' strings,
// replaced by the fonts' codes, as a page's content has them replaced when
// the file is written: the subsets are fixed by then.
void patchCompositeCodes(CContentStreamBuffer& buffer, IPDFFontRender& fonts)
{
    static const char hex[] = "0123456789ABCDEF";
    for (std::size_t index = 0; index < buffer.fixups.size(); ++index) {
        // Skipped before the font is looked up, so an index without fixups needs no PDF font.
        if (buffer.fixups[index].empty()) {
            continue;
        }
        IPDFContentFont* font = fonts.GetPdfFont(static_cast<int>(index));
        for (std::int32_t at : buffer.fixups[index]) {
            // One fixup marks the start of a run of four-digit groups. The run ends at the first
            // group that is not all hex digits, such as one holding the string's closing bracket,
            // or when fewer than four bytes are left.
            for (; at + 4 <= buffer.text.Size(); at += 4) {
                std::uint8_t* group = buffer.text.GetPtr() + at;
                int u = 0;
                bool digits = true;
                for (int k = 0; k < 4 && digits; ++k) {
                    const int v = hexDigit(group[k]);
                    digits = v >= 0;
                    u = u * 16 + v;
                }
                if (!digits) {
                    break;
                }
                const int found = font->CodeOf(u);
                // A character the font has no code for becomes code 0. The mask keeps the code
                // within 16 bits, so it fits the four digits.
                const unsigned code = found == -1 ? 0u : static_cast<unsigned>(found) & 0xFFFF;
                for (int k = 0; k < 4; ++k) {
                    // Written from the high digit down with shifts of 12, 8, 4 and 0: code 0x2A
                    // becomes 002A. The length does not change, so later fixup positions stay
                    // valid.
                    group[k] = static_cast<std::uint8_t>(hex[(code >> (12 - 4 * k)) & 0xF]);
                }
            }
        }
    }
}

// Calls use with the glyph font object of every caption text drawn from
// its glyphs.
template <typename TUse>
void forEachCaptionGlyphFont(const CPDFAdjustedList& captionTexts, TUse use)
{
    // The cast relies on the caption list holding text items only, which GetContent asserts. A
    // negative glyph font number marks text that is not drawn from a glyph font.
    for (const CPDFAdjustedItem* item = captionTexts.GetFirst(); item != nullptr; item = item->GetNext()) {
        const auto* text = static_cast<const CPDFAdjustedText*>(item);
        if (text->GetGlyphFont() >= 0) {
            KV_ASSERT(text->GetGlyphFontObject() != nullptr);
            use(text->GetGlyphFont(), text->GetGlyphFontObject());
        }
    }
}

// Calls use with the font of every character of the caption's texts.
template <typename TUse>
void forEachCaptionFont(const CPDFAdjustedList& captionTexts, TUse use)
{
    // Goes down from texts to strings to runs to characters. A font is passed once per character,
    // so use must bear repeats.
    for (const CPDFAdjustedItem* item = captionTexts.GetFirst(); item != nullptr; item = item->GetNext()) {
        const auto* text = static_cast<const CPDFAdjustedText*>(item);
        for (const CPDFAdjustedString* string = text->GetStrings().GetFirst(); string != nullptr;
             string = string->GetNext()) {
            for (const CPDFAdjustedDropcap* run = string->GetDropcaps().GetFirst(); run != nullptr;
                 run = run->GetNext()) {
                for (int i = 0; i < run->GetCharacters().Length(); ++i) {
                    use(run->GetFont(i));
                }
            }
        }
    }
}

} // namespace

// Marks the fonts of both kinds, since a caption is drawn by this stream with its own resources
// and not by a page's content.
void CPdfBtnFieldApprnc::MarkCaptionFonts()
{
    forEachCaptionFont(captionTexts, [](IPDFContentFont* font) { fontNode(font)->SetDocumentLevel(); });
    forEachCaptionGlyphFont(captionTexts, [](int, CPDFData* font) { font->SetDocumentLevel(); });
}

std::string CPdfBtnFieldApprnc::GetContent() const
{
    std::string out = "0.75 g\r2 w\r";
    appendRectPath(out, bbox);
    out += "f\r";
    double left = 0;
    double right = 0;
    IPDFFontRender* fonts = nullptr;
    bool glyphs = false;
    // This first pass measures how far the caption reaches across and finds a font render; the
    // inner loops stop at the first render found, while the measuring goes on to the last text.
    for (const CPDFAdjustedItem* item = captionTexts.GetFirst(); item != nullptr; item = item->GetNext()) {
        const auto* text = static_cast<const CPDFAdjustedText*>(item);
        KV_ASSERT(item->GetKind() == CPDFAdjustedItem::IK_Text);
        const CPDFRect& r = text->GetRect();
        // The first text sets the bounds outright, so the starting zeros do not count: texts from
        // 100 to 140 and from 150 to 180 give 100 and 180.
        left = item == captionTexts.GetFirst() ? r.left : std::min(left, r.left);
        right = item == captionTexts.GetFirst() ? r.right : std::max(right, r.right);
        glyphs = glyphs || text->GetGlyphFont() >= 0;
        for (const CPDFAdjustedString* string = text->GetStrings().GetFirst(); string != nullptr && fonts == nullptr;
             string = string->GetNext()) {
            for (const CPDFAdjustedDropcap* run = string->GetDropcaps().GetFirst(); run != nullptr && fonts == nullptr;
                 run = run->GetNext()) {
                fonts = run->GetCharacters().IsEmpty() ? nullptr : run->GetFont(0)->GetFontRender();
            }
        }
    }
    // With no characters and no glyph text the button is just its grey ground.
    if (fonts == nullptr && !glyphs) {
        return out;
    }
    // The whole caption made smaller about the box's middle until it fits
    // inside the box less 2 points each side, and centred across it.
    const double width = bbox.right - bbox.left;
    const double height = bbox.top - bbox.bottom;
    // At least 1, so that a box narrower than 5 points still gives a positive scale.
    const double room = std::max(1.0, width - 4);
    const double scale = right - left > room ? room / (right - left) : 1.0;
    // In a box from 0 to 100, a caption from 10 to 202 has 96 points of room for 192, so scale is
    // 0.5 and dx is 2 - 5 = -3. Its ends then land at 2 and 98.
    const double dx = bbox.left + (width - scale * (right - left)) / 2 - scale * left;
    // Keeps the box's mid-height where it is: with bottom 0, height 20 and scale 0.5, dy is 5 and
    // the height 10 stays 10. At scale 1 it is 0.
    const double dy = bbox.bottom + height / 2 - scale * (bbox.bottom + height / 2);
    out += "q\r";
    appendRectPath(out, bbox);
    // W with n turns the box into a clip without painting it. It comes before the matrix, so the
    // clip is not scaled with the caption; the final Q undoes both.
    out += "W\rn\r";
    appendOperation(out, {scale, 0, 0, scale, dx, dy}, "cm");
    CContentStreamBuffer buffer;
    for (const CPDFAdjustedItem* item = captionTexts.GetFirst(); item != nullptr; item = item->GetNext()) {
        CStreamText::Write(*static_cast<const CPDFAdjustedText*>(item), buffer);
    }
    // The fixups are positions in this buffer, so the codes must be replaced before the text is
    // appended to out. A caption drawn from glyph fonts alone has no render and is not patched.
    if (fonts != nullptr) {
        patchCompositeCodes(buffer, *fonts);
    }
    out.append(reinterpret_cast<const char*>(buffer.text.GetPtr()), static_cast<std::size_t>(buffer.text.Size()));
    out += "Q\r";
    return out;
}

// Names the caption's fonts for the Resources dictionary. It reads object numbers, so the fonts
// must be numbered before this stream is written.
std::string CPdfBtnFieldApprnc::GetResourceEntries() const
{
    // The map drops the repeats that come from going character by character, and puts the entries
    // in order of resource number.
    std::map<int, int> fonts; // resource number to object number
    forEachCaptionFont(captionTexts, [&fonts](IPDFContentFont* font) {
        fonts[font->GetFontIndex()] = fontNode(font)->GetObjectNumber();
    });
    forEachCaptionGlyphFont(
        captionTexts, [&fonts](int resource, CPDFData* font) { fonts[resource] = font->GetObjectNumber(); });
    if (fonts.empty()) {
        return std::string();
    }
    std::string out = "/Font<<";
    for (const auto& [resource, object] : fonts) {
        // Resource 3 held by object 12 gives /F3 12 0 R.
        out += "/F" + std::to_string(resource) + ' ' + std::to_string(object) + " 0 R";
    }
    out += ">>";
    return out;
}

std::string CPdfRectCmrkFieldOnApprnc::GetContent() const
{
    std::string out = greyBox(bbox);
    out += "0 g\r";
    // The cross is drawn after the grey fill so that it lies on top, 2 points in from the box,
    // with the line width greyBox has set.
    appendCross(out, innerBox(bbox));
    out += "s\r";
    return out;
}

std::string CPdfRectCmrkFieldOffApprnc::GetContent() const
{
    return greyBox(bbox);
}

std::string CPdfRectCmrkFieldNeutralApprnc::GetContent() const
{
    // There is no grey ground here, so the line width that greyBox would set has to be given.
    std::string out = "0 g\r1 w\r";
    appendCross(out, innerBox(bbox));
    out += "s\r";
    return out;
}

std::string CPdfRoundCmrkFieldOnApprnc::GetContent() const
{
    std::string out = "0.749023 g\r1 w\r";
    appendEllipse(out, bbox);
    out += "f\r0 g\r";
    // The smaller black ellipse must come after the grey one, which would otherwise cover it.
    appendEllipse(out, innerBox(bbox));
    out += "f\r";
    return out;
}

std::string CPdfRoundCmrkFieldOffApprnc::GetContent() const
{
    return greyBox(bbox);
}

std::string CPdfRoundCmrkFieldNeutralApprnc::GetContent() const
{
    // Only the black mark is drawn, with no ground; it is filled, not stroked, so no line width is
    // set.
    std::string out = "0 g\r";
    appendEllipse(out, innerBox(bbox));
    out += "f\r";
    return out;
}
