// Page content streams: the operator text of pictures, texts and paths, the
// placeholders of composite fonts and the content stream object.
#include "PDFContents.h"

#include "Shared/ExportSupport/Tools/ArabicSupport.h"

#include "kv/Archive.h"
#include "kv/BenchBreak.h"
#include "kv/Errors.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cmath>
#include <cstdio>

namespace {

// PdfDecimalText at text (room for 400 characters); returns its length.
int decimalText(double x, char* text)
{
    if (x == 0) {
        text[0] = '0';
        return 1;
    }
    const auto result = std::to_chars(text, text + 400, x, std::chars_format::fixed);
    KV_ASSERT(result.ec == std::errc());
    return static_cast<int>(result.ptr - text);
}

} // namespace

KV::CString PdfDecimalText(double x)
{
    char text[400];
    return KV::CString(text, decimalText(x, text));
}

namespace {

constexpr const char* HexDigits = "0123456789abcdef";

// Level 4, the last of the coder's greedy levels, rather than the default 5:
// page text is operators repeated with other numbers, which the lazy search of
// level 5 codes up to two per cent smaller (under a byte in a thousand of the
// file) for a tenth to a third more of the coding time, the largest part of
// writing a page. Fonts, whose programs the greedy levels code worse, keep the
// default.
constexpr int ContentFlateLevel = 4;

// Operands by PdfRealText, one blank between, then the operator.
// The operator is a literal, so that its copy is of a known length and needs
// no call: a page writes thousands of them.
template <std::size_t N>
void writeOperator(CContentStreamBuffer& buffer, std::initializer_list<double> operands, const char (&literal)[N])
{
    constexpr int OperatorLength = static_cast<int>(N) - 1;
    // Room for every operand at its longest, written in place and then cut
    // to what was written: one size change for the whole operator.
    CPDFByteBuffer& text = buffer.text;
    const int start = text.Size();
    text.SetSize(start + static_cast<int>(operands.size()) * (PdfNumberRoom + 1) + OperatorLength);
    char* const begin = reinterpret_cast<char*>(text.GetPtr() + start);
    char* p = begin;
    bool first = true;
    for (double value : operands) {
        if (!first) {
            *p++ = ' ';
        }
        first = false;
        p += PdfRealText(value, p);
    }
    std::memcpy(p, literal, OperatorLength);
    p += OperatorLength;
    text.SetSize(start + static_cast<int>(p - begin));
}

void appendInt(CContentStreamBuffer& buffer, long long n)
{
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, n);
    buffer.Append(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
}

void appendHex4(std::uint8_t* place, unsigned value)
{
    for (int i = 3; i >= 0; --i) {
        place[i] = static_cast<std::uint8_t>(HexDigits[value & 0xF]);
        value >>= 4;
    }
}

void appendHex4(CContentStreamBuffer& buffer, unsigned value)
{
    const int size = buffer.text.Size();
    buffer.text.SetSize(size + 4);
    appendHex4(buffer.text.GetPtr() + size, value);
}

// The start of a span whose actual text is the text given.
void appendActualText(CContentStreamBuffer& buffer, const KV::CUnicodeString& text)
{
    buffer.Append("/Span<</ActualText<FEFF");
    for (int i = 0; i < text.Length(); ++i) {
        appendHex4(buffer, text[i]);
    }
    buffer.Append(">>>BDC\r");
}

// Whether a cluster's text is white space alone (what readers take as a gap
// between words).
bool isBlank(const KV::CUnicodeString& text)
{
    if (text.IsEmpty()) {
        return false;
    }
    for (int i = 0; i < text.Length(); ++i) {
        const char16_t c = text[i];
        const bool blank = c == u' ' || c == u'\t' || c == 0x00A0 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F
            || c == 0x205F || c == 0x3000;
        if (!blank) {
            return false;
        }
    }
    return true;
}

int hexValue(std::uint8_t c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The matrix height of a picture in thousandths of a point, 1000 × 72 × h /
// ry rounded to the nearest integer, halves upwards.
long long pictureHeightMilli(int height, int yResolution)
{
    const long long numerator = 72000LL * height;
    return (2 * numerator + yResolution) / (2LL * yResolution);
}

} // namespace

// ----- CContentStreamBuffer -----------------------------------------------------

void CContentStreamBuffer::AppendReal(double x)
{
    // Written in place in room for the longest text, then cut to its length.
    const int size = text.Size();
    text.SetSize(size + PdfNumberRoom);
    text.SetSize(size + PdfRealText(x, reinterpret_cast<char*>(text.GetPtr() + size)));
}

void CContentStreamBuffer::AppendDecimal(double x)
{
    char number[400];
    Append(std::string_view(number, static_cast<std::size_t>(decimalText(x, number))));
}

void CContentStreamBuffer::AppendColor(std::uint32_t color)
{
    Append(PdfColorComponentView(static_cast<std::uint8_t>(color & 0xFF)));
    AppendByte(' ');
    Append(PdfColorComponentView(static_cast<std::uint8_t>((color >> 8) & 0xFF)));
    AppendByte(' ');
    Append(PdfColorComponentView(static_cast<std::uint8_t>((color >> 16) & 0xFF)));
}

void CContentStreamBuffer::AddFixup(int fontIndex)
{
    KV_ASSERT(fontIndex >= 0);
    if (static_cast<std::size_t>(fontIndex) >= fixups.size()) {
        fixups.resize(static_cast<std::size_t>(fontIndex) + 1);
    }
    fixups[static_cast<std::size_t>(fontIndex)].push_back(text.Size());
}

// ----- CStreamImage ------------------------------------------------------------

CStreamImage::CStreamImage(const CPDFAdjustedPicture* picture) : picture(picture)
{
    KV_ASSERT(picture != nullptr);
}

void CStreamImage::WriteTo(CContentStreamBuffer& buffer)
{
    const CPDFAdjustedPicture& p = *picture;
    KV_ASSERT(p.xResolution > 0 && p.yResolution > 0);
    const long long heightMilli = pictureHeightMilli(p.height, p.yResolution);
    buffer.Append("q\r");
    buffer.Append(PdfRationalText(KV::rational::make(72LL * p.width, p.xResolution)));
    buffer.Append(" 0 0 ");
    buffer.Append(PdfRationalText(KV::rational::make(72LL * p.height, p.yResolution)));
    buffer.AppendByte(' ');
    buffer.Append(PdfRationalText(KV::rational::make(p.x, 1000)));
    buffer.AppendByte(' ');
    buffer.Append(PdfRationalText(KV::rational::make(p.y - heightMilli, 1000)));
    buffer.Append(" cm \r");
    buffer.AppendByte('/');
    buffer.Append(p.name);
    buffer.Append(" Do\r");
    buffer.Append("Q \r");
}

// ----- CStreamText -------------------------------------------------------------

CStreamText::CStreamText(const CPDFAdjustedText* text) : text(text)
{
    KV_ASSERT(text != nullptr);
}

void CStreamText::Write(const CPDFAdjustedText& text, CContentStreamBuffer& buffer)
{
    if (KV::IsBenchBreak(KV::EBenchBreak::NoPageText)) {
        return;
    }
    if (text.GetGlyphFont() >= 0) {
        writeGlyphs(text, buffer);
        return;
    }
    const CPDFAdjustedFontAttributes& a = text.GetAttributes();
    buffer.AppendColor(text.GetColor());
    buffer.Append(" rg\r");
    buffer.Append("1 i\r");
    buffer.Append("BT\r");
    const KV::CString spacing = PdfDecimalText(a.charSpacing);
    buffer.Append(spacing);
    buffer.Append(" Tc\r");
    // The word spacing carries the character spacing as well.
    buffer.Append(spacing);
    buffer.Append(" Tw\r");
    appendInt(buffer, a.horizontalScale);
    buffer.Append(" Tz\r");
    buffer.AppendDecimal(a.rise);
    buffer.Append(" Ts\r");
    buffer.Append("2 TL\r");
    buffer.Append("0 Tr\r");

    // The text is drawn at the size the page lays it out in: the em is the
    // font size, as on the page (and on the glyph road), so that a line ends
    // where it ends on the page and a right-aligned or centred line keeps its
    // place. A smaller em would shorten every line by as much.
    const double s = a.size;
    const CPDFRect& r = text.GetRect();
    switch (a.orientation) {
    case 0:
        buffer.AppendDecimal(s);
        buffer.Append(" 0 0 ");
        buffer.AppendDecimal(s);
        buffer.AppendByte(' ');
        buffer.AppendReal(r.left);
        buffer.AppendByte(' ');
        buffer.AppendReal(r.bottom);
        break;
    case 1:
        buffer.Append("0 ");
        buffer.AppendDecimal(s);
        buffer.AppendByte(' ');
        buffer.AppendDecimal(-s);
        buffer.Append(" 0 ");
        buffer.AppendReal(r.left + (r.right - r.left));
        buffer.AppendByte(' ');
        buffer.AppendReal(r.bottom);
        break;
    case 2:
        buffer.Append("0 ");
        buffer.AppendDecimal(-s);
        buffer.AppendByte(' ');
        buffer.AppendDecimal(s);
        buffer.Append(" 0 ");
        buffer.AppendReal(r.left);
        buffer.AppendByte(' ');
        buffer.AppendReal(r.top);
        break;
    default:
        KV_INTERNAL_ERROR();
    }
    buffer.Append(" Tm\r");

    for (const CPDFAdjustedString* string = text.GetStrings().GetFirst(); string != nullptr;
         string = string->GetNext()) {
        for (const CPDFAdjustedDropcap* run = string->GetDropcaps().GetFirst(); run != nullptr; run = run->GetNext()) {
            const KV::CUnicodeString& characters = run->GetCharacters();
            int start = 0;
            for (int i = 1; i <= characters.Length(); ++i) {
                if (i == characters.Length() || run->GetFont(i) != run->GetFont(start)) {
                    writeRun(buffer, characters.Ptr() + start, i - start, run->GetFont(start));
                    start = i;
                }
            }
        }
    }
    buffer.Append("ET\r");
}

void CStreamText::writeGlyphs(const CPDFAdjustedText& text, CContentStreamBuffer& buffer)
{
    const CPDFAdjustedShaping* shaping = text.GetShaping();
    KV_ASSERT(shaping != nullptr && shaping->em > 0);
    const double em = shaping->em;
    buffer.AppendColor(text.GetColor());
    buffer.Append(" rg\r");
    buffer.Append("BT\r0 Tc\r0 Tw\r100 Tz\r0 Ts\r0 Tr\r/F");
    appendInt(buffer, text.GetGlyphFont());
    buffer.Append(" 1 Tf\r");
    // Each glyph at the page's place: the numbers of a text array move each
    // glyph from where the one before left the pen to its own place. A
    // cluster of several glyphs reads as its text from the first, the others
    // reading as nothing (a letter with its marks from each, see below);
    // pdf.js, which takes no actual text, moves its pen by the glyphs it
    // reads only, and puts a space where a glyph stands further on than the
    // pen it keeps. So the pen set by a text matrix
    // carries on through the clusters of a word, a new array beginning with
    // the move to its first glyph, and is set again only on another height
    // and at the start of a word, where a space stands anyway.
    // A run whose reading order readers cannot find is one span whose actual
    // text gives it; the clusters' own spans would stand inside it, which
    // readers do not take.
    // A right-to-left run whose marks read from glyphs of their own (a
    // letter with its marks, see CPDFAdjuster::chooseGlyphFont) keeps one pen
    // from its first glyph to its last, the marks raised and lowered by the
    // rise. pdf.js takes such a mark where it stands in the content, before
    // its letter, unplaced; after a space it reads a space before the mark,
    // and another before the letter, which stands further on than its pen
    // (which is where the last letter before the space left it). So a space
    // before such a mark is drawn with a word spacing of minus its width:
    // pdf.js's text moves its pen by the word spacing at every glyph that
    // reads as a space, the drawing only at a one-byte code 32, which a
    // composite font's codes never are. pdf.js's pen then stays where the
    // letter before the space left it, the letter after stands there, and
    // the one space read is the one before the mark; the page's places are
    // kept, as the moves that follow carry the pen.
    const bool whole = !shaping->readAs.IsEmpty();
    const bool onePen = shaping->rightToLeft && shaping->markGlyphs;
    if (whole) {
        appendActualText(buffer, shaping->readAs);
    }
    bool open = false;
    bool placed = false;
    bool silent = false; // the last glyph written reads as nothing
    double penX = 0;
    double penY = 0;
    double lineY = 0; // the text matrix's, which the rise moves the pen from
    double rise = 0;
    const auto close = [&] {
        if (open) {
            buffer.Append("] TJ\r");
            open = false;
        }
        silent = false;
    };
    const std::vector<CPDFAdjustedCluster>& clusters = shaping->clusters;
    for (std::size_t c = 0; c < clusters.size(); ++c) {
        const CPDFAdjustedCluster& cluster = clusters[c];
        // Several glyphs read together as the cluster's text.
        const bool span = !whole && cluster.glyphs.size() > 1;
        if (span) {
            close();
            appendActualText(buffer, cluster.text);
        }
        const bool blank = isBlank(cluster.text);
        bool beforeMark = false;
        if (onePen && blank && !cluster.glyphs.empty() && c + 1 < clusters.size()) {
            const auto& next = clusters[c + 1].glyphs;
            const auto read = std::find_if(next.begin(), next.end(), [](const CPDFAdjustedGlyph& g) { return !g.silent; });
            beforeMark = read != next.end() && read->mark;
        }
        if (beforeMark) {
            close();
            buffer.AppendDecimal(-cluster.glyphs.front().advance / 1000.0);
            buffer.Append(" Tw\r");
        }
        for (const CPDFAdjustedGlyph& glyph : cluster.glyphs) {
            KV_ASSERT(glyph.code > 0 && glyph.code <= 0xFFFF);
            if (!placed || (!onePen && std::abs(glyph.y - penY) > 1e-6)) {
                close();
                buffer.AppendDecimal(em);
                buffer.Append(" 0 0 ");
                buffer.AppendDecimal(em);
                buffer.AppendByte(' ');
                buffer.AppendReal(glyph.x);
                buffer.AppendByte(' ');
                buffer.AppendReal(glyph.y);
                buffer.Append(" Tm\r[");
                open = true;
                placed = true;
                penX = std::round(glyph.x * 1000) / 1000;
                lineY = glyph.y;
            } else {
                if (std::abs(glyph.y - penY) > 1e-6) {
                    close();
                    rise = (glyph.y - lineY) / em;
                    buffer.AppendReal(rise);
                    buffer.Append(" Ts\r");
                }
                const double move = std::round((penX - glyph.x) * 1000 / em * 100) / 100;
                // pdf.js applies a move to the glyph before it, and drops it
                // with a glyph it reads as nothing: such a move opens an
                // array of its own.
                if (move != 0 && silent) {
                    close();
                }
                if (!open) {
                    buffer.AppendByte('[');
                    open = true;
                }
                if (move != 0) {
                    buffer.AppendDecimal(move);
                    penX -= move * em / 1000;
                }
            }
            buffer.AppendByte('<');
            appendHex4(buffer, static_cast<char16_t>(glyph.code));
            buffer.AppendByte('>');
            penX += glyph.advance * em / 1000;
            penY = glyph.y;
            silent = glyph.silent;
        }
        if (span) {
            close();
            buffer.Append("EMC\r");
        }
        if (beforeMark) {
            close();
            buffer.Append("0 Tw\r");
        }
        if (blank && !onePen) {
            placed = false;
        }
    }
    close();
    if (rise != 0) {
        buffer.Append("0 Ts\r");
    }
    if (whole) {
        buffer.Append("EMC\r");
    }
    buffer.Append("ET\r");
}

void CStreamText::writeRun(CContentStreamBuffer& buffer, const char16_t* characters, int count, IPDFContentFont* font)
{
    KV_ASSERT(font != nullptr && font->GetFontRender() != nullptr);
    const int index = font->GetFontIndex();
    IPDFRenderFont& renderFont = *font->GetFontRender()->GetFont(index);
    buffer.Append("/F");
    appendInt(buffer, index);
    buffer.Append(" 1 Tf\r");
    if (renderFont.IsSimpleFont()) {
        buffer.AppendByte('(');
        for (int i = 0; i < count; ++i) {
            const int code = renderFont.UnicodeToCode(characters[i]);
            // The font set registers every character it chooses a font for:
            // a code it never registered means the text and the set disagree.
            KV_ASSERT(code > 0 && code < 256 && renderFont.IsCodeUsed(code));
            switch (code) {
            case '(':
            case ')':
            case '\\':
                buffer.AppendByte('\\');
                buffer.AppendByte(static_cast<char>(code));
                break;
            // Codes of characters outside the font's code page count down
            // through the control codes; a bare end-of-line inside a string
            // reads back as a line feed (and CR LF as one byte), so these two
            // go escaped.
            case '\r': buffer.Append("\\r"); break;
            case '\n': buffer.Append("\\n"); break;
            default: buffer.AppendByte(static_cast<char>(code));
            }
        }
        buffer.Append(")Tj\r");
        return;
    }
    buffer.AppendByte('<');
    buffer.AddFixup(index);
    for (int i = 0; i < count; ++i) {
        const int size = buffer.text.Size();
        buffer.text.SetSize(size + 4);
        // A composite font has one code per glyph: a mirrored character's
        // stand-in goes as the mirror it draws.
        appendHex4(buffer.text.GetPtr() + size, MirroredPairs::DrawnOf(characters[i]));
    }
    buffer.Append(">Tj\r");
}

// ----- CStreamPath -------------------------------------------------------------

namespace {

// The operators of each shape without the paint operator; width is the
// path's line width.
void writeLinePath(CContentStreamBuffer& buffer, const CPDFAdjustedLineSubPath& line)
{
    const auto& points = line.GetPoints();
    KV_ASSERT(points.size() >= 2);
    writeOperator(buffer, {points[0].x, points[0].y}, " m\r");
    for (std::size_t i = 1; i < points.size(); ++i) {
        const double x0 = points[i - 1].x;
        const double y0 = points[i - 1].y;
        const double x1 = points[i].x;
        const double y1 = points[i].y;
        const int kind = points[i].kind;
        if (kind == CPDFAdjustedLineSubPath::PK_Line) {
            writeOperator(buffer, {x1, y1}, " l\r");
            continue;
        }
        KV_ASSERT(kind == CPDFAdjustedLineSubPath::PK_Convex || kind == CPDFAdjustedLineSubPath::PK_Concave);
        const bool sameDirection = (x1 > x0 && y1 > y0) || (x1 < x0 && y1 < y0);
        const bool horizontalFirst = (kind == CPDFAdjustedLineSubPath::PK_Convex) == sameDirection;
        if (horizontalFirst) {
            const double mx = x0 + (x1 - x0) * 0.5;
            const double my = y1 - (y1 - y0) * 0.5;
            writeOperator(buffer, {mx, y0, x1, my, x1, y1}, " c\r");
        } else {
            const double my = y0 + (y1 - y0) * 0.5;
            const double mx = x0 - (x0 - x1) * 0.5;
            writeOperator(buffer, {x0, my, mx, y1, x1, y1}, " c\r");
        }
    }
}

void writeRectPath(CContentStreamBuffer& buffer, const CPDFAdjustedRectSubPath& rect, double width)
{
    CPDFRect r = rect.GetRect();
    DeflateRect(r, width, width);
    writeOperator(buffer, {r.left, r.bottom, r.right - r.left, r.top - r.bottom}, " re\r");
}

void writeEllipsePath(CContentStreamBuffer& buffer, const CPDFAdjustedEllipseSubPath& ellipse, double width)
{
    CPDFRect r = ellipse.GetRect();
    DeflateRect(r, width / 2, width / 2);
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
    writeOperator(buffer, {x0, cy}, " m\r");
    writeOperator(buffer, {x0, qy0, qx0, y0, cx, y0}, " c\r");
    writeOperator(buffer, {qx1, y0, x1, qy0, x1, cy}, " c\r");
    writeOperator(buffer, {x1, qy1, qx1, y1, cx, y1}, " c\r");
    writeOperator(buffer, {qx0, y1, x0, qy1, x0, cy}, " c\r");
}

void writeRoundPartPath(CContentStreamBuffer& buffer, const CPDFAdjustedRoundPartSubPath& p)
{
    const double mx = p.x0 + (p.x1 - p.x0) * 0.5;
    const double my = p.y1 - (p.y1 - p.y0) * 0.5;
    writeOperator(buffer, {p.x0, p.y0}, " m\r");
    writeOperator(buffer, {mx, p.y0, p.x1, my, p.x1, p.y1}, " c\r");
}

} // namespace

CStreamPath::CStreamPath(const CPDFAdjustedPath* path) : path(path)
{
    KV_ASSERT(path != nullptr);
    Check(*path);
}

void CStreamPath::Check(const CPDFAdjustedPath& path)
{
    // A shape the writer cannot write is refused here, when the page is
    // added, not later when its text is stored.
    for (const auto& part : path.GetSubPaths()) {
        if (part == nullptr || part->GetKind() == CPDFAdjustedSubPath::SK_Other) {
            KV_INTERNAL_ERROR();
        }
    }
}

void CStreamPath::Write(const CPDFAdjustedPath& adjusted, CContentStreamBuffer& buffer)
{
    const CPDFAdjustedPath* path = &adjusted;
    const double w = path->GetLineWidth();
    const CPDFDash& dash = path->GetDash();
    const int dashTerms[4] = {
        dash.dash.Numerator(), dash.dash.Denominator(), dash.gap.Numerator(), dash.gap.Denominator()};
    CContentStreamBuffer::CPathStyle& last = buffer.lastPathStyle;
    if (last.valid && last.strokeColor == path->GetStrokeColor() && last.filled == path->IsFilled()
        && (!last.filled || last.fillColor == path->GetFillColor()) && last.width == w
        && std::equal(std::begin(dashTerms), std::end(dashTerms), std::begin(last.dash))) {
        buffer.Append(last.text);
    } else {
        const int start = buffer.text.Size();
        buffer.AppendColor(path->GetStrokeColor());
        buffer.Append(" RG\r");
        buffer.Append("1 j\r");
        buffer.Append("1 J\r");
        if (path->IsFilled()) {
            buffer.AppendColor(path->GetFillColor());
            buffer.Append(" rg\r");
        }
        buffer.AppendDecimal(w);
        buffer.Append(" w\r");
        if (w > 0) {
            if (dash.dash.Numerator() != 0 || dash.gap.Numerator() != 0) {
                buffer.AppendByte('[');
                buffer.AppendReal(w * dash.dash.Numerator() / dash.dash.Denominator());
                buffer.AppendByte(' ');
                buffer.AppendReal(w * dash.gap.Numerator() / dash.gap.Denominator());
                buffer.Append("] 0");
                buffer.dashInForce = true;
            } else {
                buffer.Append("[] 0");
                buffer.dashInForce = false;
            }
            buffer.Append(" d\r");
        } else if (buffer.dashInForce) {
            // A hairline has no pattern of its own (the pattern is a fraction
            // of the width); a dotted outline's pattern left in force would
            // break a barcode's bar edges.
            buffer.Append("[] 0 d\r");
            buffer.dashInForce = false;
        }
        last.valid = true;
        last.strokeColor = path->GetStrokeColor();
        last.filled = path->IsFilled();
        last.fillColor = path->GetFillColor();
        last.width = w;
        std::copy(std::begin(dashTerms), std::end(dashTerms), std::begin(last.dash));
        last.text.assign(reinterpret_cast<const char*>(buffer.text.GetPtr()) + start,
            static_cast<std::size_t>(buffer.text.Size() - start));
    }
    // A filled shape without an outline of its own (no width, the outline in
    // the fill's colour) is filled only: readers draw a zero-width stroke a
    // device pixel wide, which widens every bar of a barcode.
    const bool outlined = !path->IsFilled() || w > 0 || path->GetStrokeColor() != path->GetFillColor();
    const char* paint = !path->IsFilled() ? "S\r" : outlined ? "B\r" : "f\r";
    for (const auto& part : path->GetSubPaths()) {
        switch (part->GetKind()) {
        case CPDFAdjustedSubPath::SK_Line:
            writeLinePath(buffer, static_cast<const CPDFAdjustedLineSubPath&>(*part));
            break;
        case CPDFAdjustedSubPath::SK_Rect:
            writeRectPath(buffer, static_cast<const CPDFAdjustedRectSubPath&>(*part), w);
            break;
        case CPDFAdjustedSubPath::SK_Ellipse:
            writeEllipsePath(buffer, static_cast<const CPDFAdjustedEllipseSubPath&>(*part), w);
            break;
        case CPDFAdjustedSubPath::SK_RoundPart:
            writeRoundPartPath(buffer, static_cast<const CPDFAdjustedRoundPartSubPath&>(*part));
            break;
        default: KV_INTERNAL_ERROR();
        }
        buffer.Append(paint);
    }
}

// ----- CPDFContents ------------------------------------------------------------

CPDFContents::CPDFContents(KV::CArchive* archive, bool compress, IPDFFontRender* fontSet)
    : CPDFData(archive), fontSet(fontSet), compress(compress)
{
    AddChild(new CPDFLength(archive));
}

CPDFContents::~CPDFContents() = default;

void CPDFContents::AddItem(CStreamData* item)
{
    KV_ASSERT(item != nullptr);
    items.emplace_back().item.reset(item);
}

void CPDFContents::AddPath(const CPDFAdjustedPath* path)
{
    KV_ASSERT(path != nullptr);
    CStreamPath::Check(*path);
    items.emplace_back().path = path;
}

void CPDFContents::AddText(const CPDFAdjustedText* text)
{
    KV_ASSERT(text != nullptr);
    items.emplace_back().text = text;
}

void CPDFContents::StoreText(KV::CArchive& bodies, int& offset)
{
    KV_ASSERT(!stored && writtenBytes == 0);
    CContentStreamBuffer buffer;
    // Room for most of the text from the start: a path writes some ninety
    // bytes (its style, its shape, its paint) and a text more, and a page's
    // text of tens of kilobytes grew through copies of itself otherwise.
    constexpr std::size_t BytesPerItem = 128;
    buffer.text.Grow(static_cast<int>(std::min<std::size_t>(items.size(), 1 << 20) * BytesPerItem));
    for (const CEntry& entry : items) {
        if (entry.path != nullptr) {
            CStreamPath::Write(*entry.path, buffer);
        } else if (entry.text != nullptr) {
            CStreamText::Write(*entry.text, buffer);
        } else {
            entry.item->WriteTo(buffer);
        }
    }
    stored = true;
    // Text without placeholders is final as it stands: it is compressed now,
    // and the bodies keep the compressed text, a tenth of its size, rather
    // than all of it written, read back and compressed when the file is
    // written. It needs no table.
    finished = buffer.fixups.empty();
    if (finished) {
        compressed = CompressStreamBuffer(buffer.text, compress ? 2 : 0, ContentFlateLevel);
    }
    textLength = buffer.text.Size();
    textOffset = offset;
    bodies.Write(buffer.text.GetPtr(), textLength);
    offset += textLength;
    if (finished) {
        return;
    }

    // The placeholder table: the number of entries N, each font index that has
    // placeholders with its offsets as a counted list, and N again.
    const auto entries = static_cast<std::int32_t>(buffer.fixups.size());
    int tableBytes = 8;
    bodies << entries;
    for (std::size_t index = 0; index < buffer.fixups.size(); ++index) {
        const auto& offsets = buffer.fixups[index];
        if (offsets.empty()) {
            continue;
        }
        bodies << static_cast<std::int32_t>(index);
        bodies.WriteCount(static_cast<int>(offsets.size()));
        for (std::int32_t at : offsets) {
            bodies << at;
        }
        tableBytes += 8 + 4 * static_cast<int>(offsets.size());
    }
    bodies << entries;
    offset += tableBytes;
}

CPDFLength* CPDFContents::lengthChild() const
{
    CPDFData* child = GetFirstChild();
    KV_ASSERT(child != nullptr && child->GetNextSibling() == nullptr && child->GetKind() == PNK_Length);
    return static_cast<CPDFLength*>(child);
}

void CPDFContents::Number(int& counter)
{
    lengthChild()->Number(counter);
    TakeNumber(counter);
}

void CPDFContents::patchPlaceholders(CPDFByteBuffer& text, KV::CFile* source) const
{
    KV::CArchive table(*source, KV::CArchive::D_Load);
    std::int32_t entries = 0;
    table >> entries;
    KV_ASSERT(entries >= 0);
    for (;;) {
        std::int32_t index = 0;
        table >> index;
        if (index == entries) {
            break;
        }
        KV_ASSERT(index >= 0 && index < entries && fontSet != nullptr);
        IPDFContentFont* font = fontSet->GetPdfFont(index);
        KV_ASSERT(font != nullptr);
        const int count = table.ReadCount(4);
        for (int i = 0; i < count; ++i) {
            std::int32_t at = 0;
            table >> at;
            KV_ASSERT(at >= 0 && at <= text.Size());
            // Groups of four hexadecimal digits up to the closing ">".
            for (; at + 4 <= text.Size(); at += 4) {
                std::uint8_t* group = text.GetPtr() + at;
                int u = 0;
                bool digits = true;
                for (int k = 0; k < 4 && digits; ++k) {
                    const int v = hexValue(group[k]);
                    digits = v >= 0;
                    u = u * 16 + v;
                }
                if (!digits) {
                    break;
                }
                const int code = font->CodeOf(u);
                appendHex4(group, code == -1 ? 0u : static_cast<unsigned>(code) & 0xFFFF);
            }
        }
    }
    table.Close();
}

void CPDFContents::Write(KV::CFile* source, int& offset)
{
    KV_ASSERT(writtenBytes == 0 && stored);
    CPDFLength* length = lengthChild();
    BeginObject();
    BeginDictionary();
    WriteText("/Length ");
    WriteReference(length->GetObjectNumber());
    WriteByte('\r');

    CPDFByteBuffer text;
    ReadSourceBytes(textOffset, text, source, textLength);
    if (!finished) {
        patchPlaceholders(text, source);
        compressed = CompressStreamBuffer(text, compress ? 2 : 0, ContentFlateLevel);
    }
    if (compressed) {
        WriteNameEntry("Filter", "FlateDecode");
    }
    EndDictionary();
    BeginStream();
    WriteBytes(text.GetPtr(), text.Size());
    EndStream();
    length->SetLength(text.Size());
    EndObject(offset);
    length->Write(source, offset);
}
