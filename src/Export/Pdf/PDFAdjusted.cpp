// The adjusted primitives: derived shapes of paths, the splitting of texts
// into line pieces, and pictures with their names and temporary files.
#include "PDFAdjusted.h"

#include "kv/Errors.h"
#include "kv/File.h"

namespace {

const CPDFDash SolidDash{KV::rational(0), KV::rational(0)};
// All three bytes are equal, so the red-in-the-low-byte order of the colours makes no difference
// here.
constexpr std::uint32_t White = 0xFFFFFF;

} // namespace

// ----- Paths -------------------------------------------------------------------

CPDFAdjustedPath::CPDFAdjustedPath(
    double lineWidth, const CPDFDash& dash, std::uint32_t strokeColor, bool filled, std::uint32_t fillColor)
    : CPDFAdjustedItem(IK_Path),
      lineWidth(lineWidth),
      dash(dash),
      strokeColor(strokeColor),
      filled(filled),
      fillColor(fillColor)
{
}

void CPDFAdjustedPath::AddSubPath(CPDFAdjustedSubPath* subPath)
{
    KV_ASSERT(subPath != nullptr);
    // The counted pointer makes the path an owner: a sub-path passed straight from new lives until
    // the path lets go of it, and a caller's own CPtr may be released after the call.
    subPaths.Add(KV::CPtr<CPDFAdjustedSubPath>(subPath));
}

void CPDFAdjustedPath::AddRectSubPath(const CPDFRect& rect)
{
    // Only the first rectangle fits in the path's own storage; the second and later ones are
    // allocated, since a new emplace would destroy the object that subPaths already refers to.
    if (ownRect.has_value()) {
        AddSubPath(new CPDFAdjustedRectSubPath(rect));
        return;
    }
    ownRect.emplace(rect);
    // The path's own count is taken before AddSubPath makes its counted pointers, so that
    // releasing them cannot bring the count to zero and delete memory that lies inside the path.
    ownRect->AddRef();
    AddSubPath(&*ownRect);
}

CPDFAdjustedRect::CPDFAdjustedRect(const CPDFRect& rect, std::uint32_t color)
    : CPDFAdjustedPath(0, SolidDash, color, true, color)
{
    // The base class is already complete here, so the rectangle goes into its ownRect without an
    // allocation.
    AddRectSubPath(rect);
}

CPDFAdjustedFrame::CPDFAdjustedFrame(const CPDFRect& rect, std::uint32_t strokeColor, double lineWidth,
    const CPDFDash& dash)
    : CPDFAdjustedPath(lineWidth, dash, strokeColor, true, White)
{
    AddRectSubPath(rect);
}

CPDFAdjustedEllipse::CPDFAdjustedEllipse(const CPDFRect& rect, std::uint32_t strokeColor, double lineWidth,
    const CPDFDash& dash)
    : CPDFAdjustedPath(lineWidth, dash, strokeColor, true, White)
{
    AddSubPath(new CPDFAdjustedEllipseSubPath(rect));
}

// Builds the outline as one sub-path from the rectangle and r, which is used as given: the points
// keep their order around the frame while 2r is no more than the shorter side.
CPDFAdjustedCornerFrame::CPDFAdjustedCornerFrame(int cornerStyle, const CPDFRect& rect, std::uint32_t strokeColor,
    std::uint32_t fillColor, double lineWidth, const CPDFDash& dash, double r)
    : CPDFAdjustedPath(lineWidth, dash, strokeColor, true, fillColor)
{
    const double x0 = rect.left;
    const double y0 = rect.bottom;
    const double x1 = rect.right;
    const double y1 = rect.top;
    switch (cornerStyle) {
    case CS_Normal:
        AddRectSubPath(rect);
        return;
    case CS_InternalRect: {
        KV::CPtr<CPDFAdjustedLineSubPath> line(new CPDFAdjustedLineSubPath);
        // Twelve corners of a frame with a square notch cut from each corner, the first point
        // repeated to close the line. For a rectangle from (0, 0) to (100, 50) and r = 10 it
        // starts (0, 10), (10, 10), (10, 0), (90, 0).
        const double points[][2] = {{x0, y0 + r}, {x0 + r, y0 + r}, {x0 + r, y0}, {x1 - r, y0}, {x1 - r, y0 + r},
            {x1, y0 + r}, {x1, y1 - r}, {x1 - r, y1 - r}, {x1 - r, y1}, {x0 + r, y1}, {x0 + r, y1 - r}, {x0, y1 - r},
            {x0, y0 + r}};
        for (const auto& point : points) {
            line->AddPoint(point[0], point[1]);
        }
        AddSubPath(line.Ptr());
        return;
    }
    case CS_Radius:
    case CS_InternalRadius: {
        // Both round styles share the same points; only the kind of the arcs between them differs.
        const int arc = cornerStyle == CS_Radius ? CPDFAdjustedLineSubPath::PK_Convex
                                                 : CPDFAdjustedLineSubPath::PK_Concave;
        KV::CPtr<CPDFAdjustedLineSubPath> line(new CPDFAdjustedLineSubPath);
        // Goes counterclockwise from the bottom side. A point with arc ends a quarter arc begun at
        // the point before it: with the rectangle (0, 0) to (100, 50) and r = 10, the line (10, 0)
        // to (90, 0) is followed by an arc to (100, 10). The last arc comes back to the first
        // point and closes the outline.
        line->AddPoint(x0 + r, y0);
        line->AddPoint(x1 - r, y0);
        line->AddPoint(x1, y0 + r, arc);
        line->AddPoint(x1, y1 - r);
        line->AddPoint(x1 - r, y1, arc);
        line->AddPoint(x0 + r, y1);
        line->AddPoint(x0, y1 - r, arc);
        line->AddPoint(x0, y0 + r);
        line->AddPoint(x0 + r, y0, arc);
        AddSubPath(line.Ptr());
        return;
    }
    default:
        // The page adjuster does not get here: it passes its styles through drawableCornerStyle
        // first.
        KV_INTERNAL_ERROR();
    }
}

// ----- Texts -------------------------------------------------------------------

CPDFAdjustedDropcap::CPDFAdjustedDropcap(
    const KV::CUnicodeString& characters, const CPDFAdjustedFontAttributes& attributes)
    : characters(characters), attributes(&attributes), fonts(static_cast<std::size_t>(characters.Length()), nullptr)
{
}

void CPDFAdjustedDropcap::SetFont(int index, IPDFContentFont* font)
{
    KV_ASSERT(index >= 0 && index < static_cast<int>(fonts.size()));
    // One slot for each UTF-16 unit of the characters, made null by the constructor. The font is
    // only referred to, not owned.
    fonts[static_cast<std::size_t>(index)] = font;
}

IPDFContentFont* CPDFAdjustedDropcap::GetFont(int index) const
{
    KV_ASSERT(index >= 0 && index < static_cast<int>(fonts.size()));
    return fonts[static_cast<std::size_t>(index)];
}

CPDFAdjustedString::CPDFAdjustedString(const KV::CUnicodeString& piece, const CPDFAdjustedFontAttributes& attributes)
    : piece(piece), attributes(&attributes)
{
}

CPDFAdjustedDropcap* CPDFAdjustedString::AddDropcap(int start, int count)
{
    // Comparing count with what is left after start avoids the sum start + count, which could
    // overflow. In a piece of 5 characters, start 3 allows a count of 1 or 2; a start at or beyond
    // the end allows none.
    KV_ASSERT(start >= 0 && count > 0 && count <= piece.Length() - start);
    auto* dropcap = new CPDFAdjustedDropcap(piece.Mid(start, count), *attributes);
    // The list owns the dropcap from here on; the pointer returned is for setting its fonts.
    dropcaps.AddTail(dropcap);
    return dropcap;
}

CPDFAdjustedText::CPDFAdjustedText(const KV::CUnicodeString& text, const CPDFRect& rect,
    const CPDFAdjustedFontAttributes& attributes, std::uint32_t color)
    : CPDFAdjustedItem(IK_Text), text(text), rect(rect), attributes(attributes), color(color)
{
    int start = 0;
    // Runs one step past the last character, so that the end of the text closes a piece as a line
    // feed does. "ab\n\ncd" gives "ab" at i = 2, nothing at i = 3 and "cd" at i = 6; an empty text
    // gives no strings.
    for (int i = 0; i <= text.Length(); ++i) {
        if (i == text.Length() || text[i] == u'\n') {
            if (i > start) {
                // The member and not the parameter of the same name: the string keeps the address,
                // and the caller's attributes may be gone after the constructor.
                strings.AddTail(new CPDFAdjustedString(text.Mid(start, i - start), this->attributes));
            }
            start = i + 1;
        }
    }
}

// ----- Pictures ----------------------------------------------------------------

CPDFAdjustedPicture::CPDFAdjustedPicture(int x, int y, int xResolution, int yResolution, int width, int height,
    int quality, int colorType, bool isThumbnail, int& nextImageNumber)
    : CPDFAdjustedItem(IK_Picture),
      x(x),
      y(y),
      xResolution(xResolution),
      yResolution(yResolution),
      width(width),
      height(height),
      bitsPerComponent(colorType == 0 ? 1 : 8),
      quality(quality),
      isThumbnail(isThumbnail),
      colorType(colorType)
{
    KV_ASSERT(colorType >= 0 && colorType <= 2);
    // With nextImageNumber at 3 the picture becomes "im3" and the counter 4. A thumbnail takes no
    // number, so it leaves no gap in the names.
    if (!isThumbnail) {
        name = KV::CString("im") + KV::CString(std::to_string(nextImageNumber).c_str());
        ++nextImageNumber;
    }
}

CPDFAdjustedPicture::~CPDFAdjustedPicture()
{
    // The file stays open while the picture holds it.
    imageFile = nullptr;
    if (!fileName.IsEmpty() && KV::TempFile::IsTempFile(fileName)) {
        KV::TempFile::Delete(fileName);
    }
}
