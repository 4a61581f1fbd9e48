// The widgets' appearance streams (see PDFFieldAppearances.h).
#include "Export/Pdf/PDFFieldAppearances.h"

#include "kv/Errors.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace {

// Operands by PdfRealText, one blank between, then the operator and "\r".
void appendOperation(std::string& out, std::initializer_list<double> operands, std::string_view op)
{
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

void appendRectPath(std::string& out, const CPDFRect& r)
{
    appendOperation(out, {r.left, r.bottom, r.right - r.left, r.top - r.bottom}, "re");
}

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
    const double qx0 = (3 * x0 + x1) * 0.25;
    const double qx1 = (3 * x1 + x0) * 0.25;
    const double qy0 = (3 * y0 + y1) * 0.25;
    const double qy1 = (3 * y1 + y0) * 0.25;
    appendOperation(out, {x0, cy}, "m");
    appendOperation(out, {x0, qy0, qx0, y0, cx, y0}, "c");
    appendOperation(out, {qx1, y0, x1, qy0, x1, cy}, "c");
    appendOperation(out, {x1, qy1, qx1, y1, cx, y1}, "c");
    appendOperation(out, {qx0, y1, x0, qy1, x0, cy}, "c");
}

// The caption of a button: 10 points, as the XFA template's caption font.
constexpr double CaptionSize = 10;
// Helvetica's cap height, in thousandths of the size: the caption's capitals
// stand centred in the box.
constexpr double HelveticaCapHeight = 718;
// Helvetica-Bold is about this much wider than Helvetica on average; the
// centring needs no more than that.
constexpr double BoldWidening = 1.06;

// The advance widths of Helvetica's printable ASCII characters (32 to 126),
// in thousandths of the size; other characters count as a digit's width.
constexpr short HelveticaAsciiWidths[95] = {278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333,
    278, 278, 556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722,
    722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667,
    611, 278, 278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};

double helveticaWidth(unsigned char code)
{
    return code >= 32 && code <= 126 ? HelveticaAsciiWidths[code - 32] : 556;
}

// The WinAnsiEncoding byte of a caption character: Latin-1 stands for itself;
// what the encoding lacks shows as "?" (the /MK caption keeps the text).
unsigned char winAnsiCode(char16_t c)
{
    return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF) ? static_cast<unsigned char>(c) : '?';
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
    std::string out = "0.749023 g\r1 w\r";
    appendRectPath(out, box);
    out += "f\r";
    return out;
}

} // namespace

CPdfFieldApprnc::CPdfFieldApprnc(KV::CArchive* archive, const CPDFRect& bbox, bool compress)
    : CPDFData(archive), bbox(bbox), compress(compress)
{
    AddChild(new CPDFLength(archive));
}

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
    const std::string resources = GetResourceEntries();
    if (!resources.empty()) {
        WriteText(resources.c_str());
    }
    WriteText(">>/Length ");
    WriteReference(length->GetObjectNumber());
    if (compressed) {
        WriteNameEntry("Filter", "FlateDecode");
    }
    WriteText(">>\r");
}

void CPdfFieldApprnc::Write(KV::CFile*, int& offset)
{
    CPDFData* child = GetFirstChild();
    KV_ASSERT(child != nullptr && child->GetKind() == PNK_Length && child == GetLastChild());
    auto* length = static_cast<CPDFLength*>(child);
    const std::string content = GetContent();
    CPDFByteBuffer buffer;
    buffer.SetSize(static_cast<int>(content.size()));
    std::copy(content.begin(), content.end(), buffer.GetPtr());
    const bool compressed = CompressStreamBuffer(buffer, compress ? 2 : 0);
    BeginObject();
    WriteDictionary(compressed);
    BeginStream();
    WriteBytes(buffer.GetPtr(), buffer.Size());
    EndStream();
    length->SetLength(buffer.Size());
    EndObject(offset);
    length->Write(nullptr, offset);
}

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
    appendOperation(out, {x0 + 1, y1 - 1}, "l");
    appendOperation(out, {x1 - 1, y1 - 1}, "l");
    appendOperation(out, {x1 - 2, y1 - 2}, "l");
    appendOperation(out, {x0 + 2, y1 - 2}, "l");
    appendOperation(out, {x0 + 2, y0 + 2}, "m");
    out += "f\r0.75 g\r";
    appendOperation(out, {x1 - 1, y1 - 1}, "m");
    appendOperation(out, {x1 - 1, y0 + 1}, "l");
    appendOperation(out, {x0 + 1, y0 + 1}, "l");
    appendOperation(out, {x0 + 2, y0 + 2}, "l");
    appendOperation(out, {x1 - 2, y0 + 2}, "l");
    appendOperation(out, {x1 - 2, y1 - 2}, "m");
    out += "f\r";
    appendOperation(out, {x0 + 0.5, y0 + 0.5, w - 1, h - 1}, "re");
    out += "s\r";
    return out;
}

std::string CPdfBtnFieldApprnc::GetContent() const
{
    std::string out = "0.75 g\r2 w\r";
    appendRectPath(out, bbox);
    out += "f\r";
    // Mended: the caption was only in /MK /CA, which viewers drawing the
    // normal appearance (and printing) leave out, so buttons were blank.
    if (caption.IsEmpty()) {
        return out;
    }
    std::string bytes;
    double width = 0;
    for (int i = 0; i < caption.Length(); ++i) {
        const unsigned char code = winAnsiCode(caption[i]);
        bytes += static_cast<char>(code);
        width += helveticaWidth(code) * CaptionSize / 1000.0 * (bold ? BoldWidening : 1.0);
    }
    const double x = bbox.left + std::max(0.0, (bbox.right - bbox.left - width) / 2);
    const double y = bbox.bottom + (bbox.top - bbox.bottom - HelveticaCapHeight * CaptionSize / 1000.0) / 2;
    out += "q\r";
    appendRectPath(out, bbox);
    out += "W\rn\rBT\r0 g\r/Helv 10 Tf\r";
    appendOperation(out, {x, y}, "Td");
    out += '(';
    for (char c : bytes) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    out += ") Tj\rET\rQ\r";
    return out;
}

std::string CPdfBtnFieldApprnc::GetResourceEntries() const
{
    if (caption.IsEmpty()) {
        return std::string();
    }
    return bold ? "/Font<</Helv<</Type/Font/Subtype/Type1/BaseFont/Helvetica-Bold/Encoding/WinAnsiEncoding>>>>"
                : "/Font<</Helv<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>>>";
}

std::string CPdfRectCmrkFieldOnApprnc::GetContent() const
{
    std::string out = greyBox(bbox);
    out += "0 g\r";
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
    std::string out = "0 g\r";
    appendEllipse(out, innerBox(bbox));
    out += "f\r";
    return out;
}
