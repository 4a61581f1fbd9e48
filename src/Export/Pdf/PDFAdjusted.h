#pragma once
// The adjusted primitives: what one PDF page shows, in PDF units, as the page
// adjuster produces it and the content writer and the exporter consume it.
//
// Coordinates are doubles in points (1/72 inch) with the origin at the lower
// left corner of the page, except picture positions, which are integers in
// thousandths of a point. Colours are Windows colour values (red in the low
// byte) of the form's print colours. The primitives are plain data: their
// constructors fill the fields and build the derived shapes; they draw nothing.
//
// Ownership: a page's primitives are nodes of one CPDFAdjustedList, which owns
// them. A path holds its sub-paths counted. A text owns its strings, a string
// its dropcaps; strings and dropcaps refer to their text's font attributes,
// which live as long as the text. The fonts a dropcap names belong to the
// exporter's object tree.
#include "Shared/PDFExport/PDFDataTree.h"
#include "Shared/PDFExport/PDFFontCodes.h"
#include "Shared/UnSup/ExpImageFile.h"
#include "kv/Array.h"
#include "kv/List.h"
#include "kv/Object.h"
#include "kv/Rational.h"
#include "kv/String.h"
#include "win/Windows.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The base of the top-level primitives (paths, texts, pictures). Each says
// which of the three it is: the font choice and the content writer go over
// every primitive of every page and take each to its class by its kind.
class CPDFAdjustedItem : public KV::CListNode<CPDFAdjustedItem> {
public:
    enum TKind { IK_Path, IK_Text, IK_Picture };
    explicit CPDFAdjustedItem(TKind kind) : kind(kind) {}
    virtual ~CPDFAdjustedItem() = default;
    TKind GetKind() const { return kind; }

private:
    TKind kind;
};

// One page's primitives in drawing order (first drawn first); owns them.
using CPDFAdjustedList = KV::CList<CPDFAdjustedItem>;

// ----- Sub-paths -------------------------------------------------------------

// A sub-path says which of the shapes below it is (the content writer writes
// each shape's operators by it); a class of another origin is SK_Other, which
// the writer refuses.
class CPDFAdjustedSubPath : public KV::IObject {
public:
    enum TKind { SK_Other, SK_Line, SK_Rect, SK_Ellipse, SK_RoundPart };
    CPDFAdjustedSubPath() = default;
    TKind GetKind() const { return kind; }

protected:
    explicit CPDFAdjustedSubPath(TKind kind) : kind(kind) {}

private:
    TKind kind = SK_Other;
};

// A polyline with corner arcs.
class CPDFAdjustedLineSubPath : public CPDFAdjustedSubPath {
public:
    // Kind 0: a straight line to the point. Kind 1: a convex quarter arc from
    // the previous point, bulging toward the outer corner of the two points'
    // bounding box. Kind 2: a concave quarter arc, bulging toward the inner one.
    enum TPointKind { PK_Line = 0, PK_Convex = 1, PK_Concave = 2 };
    struct CPoint {
        double x;
        double y;
        int kind;
    };

    CPDFAdjustedLineSubPath() : CPDFAdjustedSubPath(SK_Line) {}

    void AddPoint(double x, double y, int kind = PK_Line) { points.Add({x, y, kind}); }
    // Room for count points.
    void Reserve(int count) { points.Reserve(count); }
    std::span<const CPoint> GetPoints() const { return points.Items(); }

private:
    // Most lines are made of two points (a page has hundreds of such lines).
    KV::CFewItems<CPoint, 2> points;
};

// A rectangle; the writer deflates it by the path's full line width.
class CPDFAdjustedRectSubPath : public CPDFAdjustedSubPath {
public:
    explicit CPDFAdjustedRectSubPath(const CPDFRect& rect) : CPDFAdjustedSubPath(SK_Rect), rect(rect) {}
    const CPDFRect& GetRect() const { return rect; }

private:
    CPDFRect rect;
};

// An ellipse inscribed in a rectangle; the writer deflates it by half the
// line width.
class CPDFAdjustedEllipseSubPath : public CPDFAdjustedSubPath {
public:
    explicit CPDFAdjustedEllipseSubPath(const CPDFRect& rect) : CPDFAdjustedSubPath(SK_Ellipse), rect(rect) {}
    const CPDFRect& GetRect() const { return rect; }

private:
    CPDFRect rect;
};

// A quarter arc from start to end, horizontal first. The content writer
// accepts it; the adjuster makes none.
class CPDFAdjustedRoundPartSubPath : public CPDFAdjustedSubPath {
public:
    CPDFAdjustedRoundPartSubPath(double x0, double y0, double x1, double y1)
        : CPDFAdjustedSubPath(SK_RoundPart), x0(x0), y0(y0), x1(x1), y1(y1)
    {
    }
    double x0;
    double y0;
    double x1;
    double y1;
};

// ----- Paths -------------------------------------------------------------------

// A dash pattern in units of the line width: dash length and gap length; both
// 0 is a solid line.
struct CPDFDash {
    KV::rational dash;
    KV::rational gap;
};

// A painted path: each sub-path is stroked, or filled and stroked.
class CPDFAdjustedPath : public CPDFAdjustedItem {
public:
    CPDFAdjustedPath(double lineWidth, const CPDFDash& dash, std::uint32_t strokeColor, bool filled,
        std::uint32_t fillColor);

    // The path takes a counted reference; a null sub-path is an internal error.
    void AddSubPath(CPDFAdjustedSubPath* subPath);
    // Appends a rectangle sub-path. The path's first one is kept in the path
    // itself rather than allocated (most paths of a page are one rectangle:
    // cell grounds, frames), and lives exactly as long as the path.
    void AddRectSubPath(const CPDFRect& rect);
    std::span<const KV::CPtr<CPDFAdjustedSubPath>> GetSubPaths() const { return subPaths.Items(); }

    double GetLineWidth() const { return lineWidth; }
    const CPDFDash& GetDash() const { return dash; }
    std::uint32_t GetStrokeColor() const { return strokeColor; }
    bool IsFilled() const { return filled; }
    std::uint32_t GetFillColor() const { return fillColor; }

private:
    // The rectangle kept in the path. Declared before the sub-paths, so that
    // their reference to it goes first; the path holds one more of its own,
    // so that no count reaches zero on an object that was not allocated.
    std::optional<CPDFAdjustedRectSubPath> ownRect;
    // Most paths (a rectangle, a frame, a line) hold one or two sub-paths.
    KV::CFewItems<KV::CPtr<CPDFAdjustedSubPath>, 2> subPaths;
    double lineWidth;
    CPDFDash dash;
    std::uint32_t strokeColor;
    bool filled;
    std::uint32_t fillColor;
};

// A filled rectangle of one colour: width 0, solid, stroke colour = fill colour.
class CPDFAdjustedRect : public CPDFAdjustedPath {
public:
    CPDFAdjustedRect(const CPDFRect& rect, std::uint32_t color);
};

// A stroked rectangle filled white.
class CPDFAdjustedFrame : public CPDFAdjustedPath {
public:
    CPDFAdjustedFrame(const CPDFRect& rect, std::uint32_t strokeColor, double lineWidth, const CPDFDash& dash);
};

// A stroked ellipse filled white.
class CPDFAdjustedEllipse : public CPDFAdjustedPath {
public:
    CPDFAdjustedEllipse(const CPDFRect& rect, std::uint32_t strokeColor, double lineWidth, const CPDFDash& dash);
};

// A stroked and filled frame with shaped corners of radius r.
class CPDFAdjustedCornerFrame : public CPDFAdjustedPath {
public:
    enum TCornerStyle { CS_Normal = 0, CS_InternalRect = 1, CS_Radius = 2, CS_InternalRadius = 3 };
    // A corner style outside 0 .. 3 is an internal error.
    CPDFAdjustedCornerFrame(int cornerStyle, const CPDFRect& rect, std::uint32_t strokeColor,
        std::uint32_t fillColor, double lineWidth, const CPDFDash& dash, double radius);
};

// ----- Texts -------------------------------------------------------------------

// The font request and placing of a text.
struct CPDFAdjustedFontAttributes {
    // UTF-16, so that a face of any script keeps its name and its lookup works
    // (a narrow ANSI name lost every face outside Windows-1252).
    KV::CUnicodeString faceName;
    bool bold = false;
    bool italic = false;
    int size = 0;               // points
    int horizontalScale = 100;  // percent
    double charSpacing = 0;
    double rise = 0;
    // 0 horizontal; 1 and 2 the two rotated directions of the text format.
    int orientation = 0;
};

// Consecutive characters of a piece that share their candidate fonts, with
// the PDF font that shows each character (null until the font choice sets it).
class CPDFAdjustedDropcap : public KV::CListNode<CPDFAdjustedDropcap> {
public:
    CPDFAdjustedDropcap(const KV::CUnicodeString& characters, const CPDFAdjustedFontAttributes& attributes);
    virtual ~CPDFAdjustedDropcap() = default;

    const KV::CUnicodeString& GetCharacters() const { return characters; }
    const CPDFAdjustedFontAttributes& GetAttributes() const { return *attributes; }
    // An index outside the characters is an internal error.
    void SetFont(int index, IPDFContentFont* font);
    IPDFContentFont* GetFont(int index) const;

private:
    KV::CUnicodeString characters;
    const CPDFAdjustedFontAttributes* attributes;
    std::vector<IPDFContentFont*> fonts;
};

// One line piece of a text.
class CPDFAdjustedString : public KV::CListNode<CPDFAdjustedString> {
public:
    CPDFAdjustedString(const KV::CUnicodeString& piece, const CPDFAdjustedFontAttributes& attributes);
    virtual ~CPDFAdjustedString() = default;

    const KV::CUnicodeString& GetPiece() const { return piece; }
    const CPDFAdjustedFontAttributes& GetAttributes() const { return *attributes; }
    // Appends the dropcap of count characters of the piece from start; a range
    // outside the piece is an internal error.
    CPDFAdjustedDropcap* AddDropcap(int start, int count);
    const KV::CList<CPDFAdjustedDropcap>& GetDropcaps() const { return dropcaps; }

private:
    KV::CList<CPDFAdjustedDropcap> dropcaps;
    KV::CUnicodeString piece;
    const CPDFAdjustedFontAttributes* attributes;
};

// A glyph of shaped text: its index in the run's face, its origin in
// points on the page, and its code in the face's glyph font (-1 until the
// font choice gives it).
struct CPDFAdjustedGlyph {
    unsigned index = 0;
    double x = 0;
    double y = 0;
    int code = -1;
    int advance = 0; // thousandths of the em, as the font's widths give it
    // Whether the glyph reads as nothing, its cluster's text read from the
    // cluster's other glyphs; whether it reads as a text that holds a mark,
    // which pdf.js takes for a mark (neither placed nor advancing).
    bool silent = false;
    bool mark = false;
};

// A cluster of shaped text: its glyphs in visual order, and the text they
// read as, in the order a reader takes them (see PDFGlyphFonts.h).
struct CPDFAdjustedCluster {
    KV::CUnicodeString text;
    std::vector<CPDFAdjustedGlyph> glyphs;
};

// What a text drawn from the glyphs the page's shaping chose is made of.
struct CPDFAdjustedShaping {
    // The face the glyphs are of, and its em in points.
    LOGFONTW face{};
    double em = 0;
    std::vector<CPDFAdjustedCluster> clusters;
    // Whether the run was laid out from right to left (its clusters' texts
    // turned, see CPDFAdjustedCluster), and whether a cluster of it reads its
    // marks from glyphs apart from its letters' (see
    // CPDFAdjuster::chooseGlyphFont).
    bool rightToLeft = false;
    bool markGlyphs = false;
    // A right-to-left run of letters beyond the first plane, whose direction
    // readers do not know (they read its glyphs in drawing order): its text in
    // reading order, which the content gives as the whole run's actual text.
    // A right-to-left run of letters with marks, whose clusters readers cannot
    // place (see CPDFAdjuster::chooseGlyphFont): its clusters' texts in drawing
    // order, which readers turn. Empty for any other run.
    KV::CUnicodeString readAs;
};

// One run of text: split at each line feed into its non-empty pieces, one
// string each. A run of a script that the page shapes carries its glyphs as
// well: the font choice draws it from them when it finds the face's glyph
// font, and from its characters otherwise.
class CPDFAdjustedText : public CPDFAdjustedItem {
public:
    CPDFAdjustedText(const KV::CUnicodeString& text, const CPDFRect& rect,
        const CPDFAdjustedFontAttributes& attributes, std::uint32_t color);
    CPDFAdjustedText(const CPDFAdjustedText&) = delete;
    CPDFAdjustedText& operator=(const CPDFAdjustedText&) = delete;

    const KV::CList<CPDFAdjustedString>& GetStrings() const { return strings; }
    const KV::CUnicodeString& GetText() const { return text; }
    const CPDFRect& GetRect() const { return rect; }
    const CPDFAdjustedFontAttributes& GetAttributes() const { return attributes; }
    std::uint32_t GetColor() const { return color; }

    // The run's glyphs (taken over); null for a run given by its characters.
    void SetShaping(std::unique_ptr<CPDFAdjustedShaping> glyphs) { shaping = std::move(glyphs); }
    CPDFAdjustedShaping* GetShaping() const { return shaping.get(); }
    // The resource number of the glyph font the text is drawn in, once the
    // font choice found one; -1 while the text is drawn from its characters.
    // The font's object (the tree's) goes with it, for what names it apart
    // from the page (a button's appearance).
    void SetGlyphFont(int resourceNumber, CPDFData* object)
    {
        glyphFont = resourceNumber;
        glyphFontObject = object;
    }
    int GetGlyphFont() const { return glyphFont; }
    CPDFData* GetGlyphFontObject() const { return glyphFontObject; }

private:
    std::unique_ptr<CPDFAdjustedShaping> shaping;
    int glyphFont = -1;
    CPDFData* glyphFontObject = nullptr;
    KV::CList<CPDFAdjustedString> strings;
    KV::CUnicodeString text;
    CPDFRect rect;
    CPDFAdjustedFontAttributes attributes;
    std::uint32_t color;
};

// ----- Pictures ----------------------------------------------------------------

// An image placed on the page, or the page's thumbnail.
class CPDFAdjustedPicture : public CPDFAdjustedItem {
public:
    // A picture of colorType (0 black-and-white, 1 grey, 2 colour) at x, y
    // (its upper left corner, thousandths of a point). A picture that is no
    // thumbnail is named "im" and nextImageNumber, which then advances.
    CPDFAdjustedPicture(int x, int y, int xResolution, int yResolution, int width, int height, int quality,
        int colorType, bool isThumbnail, int& nextImageNumber);
    // Deletes the picture's temporary file (only a file the temporary-file
    // record holds: never a file of the user's).
    ~CPDFAdjustedPicture() override;

    int x;
    int y;
    int xResolution;
    int yResolution;
    int width;
    int height;
    int bitsPerComponent;
    int quality;
    bool isThumbnail;
    bool isMask = false;
    int colorType;
    KV::CString name;
    // The temporary image file that holds the picture, and the file opened
    // (a black-and-white picture), or the JPEG data coded in memory (a grey
    // or colour one), which go in as they are.
    KV::CUnicodeString fileName;
    KV::CPtr<ExportTools::CImageFile> imageFile;
    std::string jpeg;
    // The id text of the block the picture shows, empty for the page picture
    // and the thumbnail; errors about the picture name it.
    KV::CUnicodeString blockIdText;
};
