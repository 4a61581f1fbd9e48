#pragma once
// The conversion of one PDF page into blocks of the form page with the same
// index. A converter lives for one pass over its page: the importer makes one
// per page to count the page's elements and one to convert it.
//
// Conversion runs eight steps in this order, each skipping what an earlier
// step consumed: (1) the consumed sets emptied; (2) the page frame: the first
// filled plain rectangle that covers the one-inch frame gives the margins and
// the background; (3) the colour mode from the ink colours; (4) group boxes
// (a path of a move and five lines that leaves a gap in the top edge) with the
// text run in their caption place; (5) checkmarks from the check-box widgets;
// (6) frames from stroked rectangles, separators from thin filled shapes and
// from straight horizontal and vertical lines, filled areas, curves and
// diagonals dropped;
// (7) static texts from the remaining text runs, the runs of one line and
// style whose ends meet in one text read in logical order; (8) entry fields
// from the text-field widgets.
//
// Units: the page model reports layout dots; line widths of blocks are
// hundredths of a millimetre, converted with the page's MetricToDots and
// DotsToMetric.
#include "Import/CoordsConverter.h"
#include "Import/PdfAuxData.h"
#include "Import/PdfTextLines.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CFormatedText;
class CFormFile;
class CPdfImporter;
class CShellBlock;
class CShellLayout;
class CBoxPresentation;
class IProgressIndicator;
class CColorInfo;

// Builds the page model of a PDF page at the resolution, clipped to clip (the
// form page: 0, 0, width, height). The importer uses the library-backed model
// unless a builder is set (tests fill pages by hand); an empty one restores it.
using TPageModelBuilder = std::function<KV::CPtr<Import::CPdfDocumentAuxDataImpl>(
    Import::CPDFDocumentHolder* holder, int pageIndex, int resolution, const KV::CRect& clip)>;
void SetPageModelBuilder(TPageModelBuilder builder);

class CPdfPageConverter {
public:
    // Takes the form page with the index, the form's data model and the page
    // model of the PDF page. A missing importer, holder or form is an
    // internal error, as is a form without that page.
    CPdfPageConverter(CPdfImporter* importer, Import::CPDFDocumentHolder* holder, int pageIndex, CFormFile* form,
        IProgressIndicator* progress);
    ~CPdfPageConverter();
    CPdfPageConverter(const CPdfPageConverter&) = delete;
    CPdfPageConverter& operator=(const CPdfPageConverter&) = delete;

    // The number of vector images, text blocks, text fields and check boxes.
    int GetElementCount() const;
    // The eight steps.
    void Convert();

    // Conversion steps 2 to 8, in their order.
    void ConvertPageFrame();
    void ConvertColorMode();
    void ConvertGroups();
    void ConvertCheckmarks();
    void ConvertRemainingPaths();
    void ConvertStaticTexts();
    void ConvertEntryFields();

    // The run's characters, family, size, bold and italic flags and fill
    // colour into the text, replacing its content (also for group captions).
    void ConvertRun(Import::IDocumentTextRun* run, CFormatedText* target);

    CShellLayout* GetLayout() const { return layout; }

private:
    // The consumed sets: an element in its set is not converted again.
    using TConsumed = std::unordered_set<const void*>;
    void markConsumed(TConsumed& set, const void* element);
    bool isConsumed(const TConsumed& set, const void* element) const { return set.count(element) != 0; }

    // The width of a path's line in dots (1 without graphics state) and in
    // hundredths of a millimetre clamped to a block's range.
    int lineWidthInDots(Import::IDocumentVectorImage* image) const;
    int blockLineWidth(int widthInDots) const;
    void makeGroup(Import::IDocumentVectorImage* image, const KV::CRect& groupRect);
    // The first run, in page order and not yet consumed, that starts inside
    // the caption's left edge tolerance and between its top and bottom.
    Import::IDocumentTextRun* findCaptionRun(const KV::CRect& caption);
    // Whether the rectangle is no thicker than the thickest line the import
    // takes for a line (the largest line width of a block): a rule.
    bool isThin(const KV::CRect& rect) const;
    // A path that is filled and not stroked: its thin shapes are separators
    // (two nested loops a frame), its areas make nothing.
    void convertFill(const KV::CArray<Import::TDocumentPathSegment>& segments, int thickness);
    // A filled path of closed loops of horizontal and vertical lines: two
    // nested loops close together are a frame, a thin loop is a separator, a
    // wider one makes nothing. False for any other path.
    bool convertFilledOutline(const KV::CArray<Import::TDocumentPathSegment>& segments, int thickness);
    void makeFrame(const KV::CRect& rect, int lineWidth);
    void makeSeparator(const KV::CRect& rect);

    // A straight horizontal or vertical line of a path in dots: across the
    // page at `at`, along it from `from` to `to` (from < to), drawn with the
    // thickness in dots and the colour.
    struct CStraightLine {
        bool horizontal;
        int at;
        int from;
        int to;
        int thickness;
        std::int32_t color;
    };
    // Lines are gathered before they become blocks: a line that continues
    // the one before it (collinear, touching or overlapping, of the same
    // thickness and colour) joins it, and four finished lines that close a
    // rectangle become a frame, wherever they stand in the drawing order.
    // Finished lines are found by their end points (a map of small cells),
    // so the cost stays flat per line. The blocks of the remaining paths wait
    // with the lines and are made in page order by flushLines.
    void addLine(const CStraightLine& line);
    void finishLine(const CStraightLine& line);
    void endOpenLine();
    void flushLines();
    void makeLineSeparator(const CStraightLine& line);
    void queueFrame(const KV::CRect& rect, int lineWidth);
    void queueSeparator(const KV::CRect& rect);
    // Calls back with the index of each waiting, unused line that has an end
    // within slack of the point (and maybe some a little farther).
    template <class TFunction>
    void forLinesEndingNear(std::int64_t x, std::int64_t y, int slack, TFunction&& function);
    // What pieces of one text share: the family the font name matches, bold,
    // italic, the size in whole dots and the fill colour.
    struct CTextStyle {
        std::u16string family;
        bool bold;
        bool italic;
        int size;
        std::int32_t fill;
        auto operator<=>(const CTextStyle&) const = default;
    };
    CTextStyle textStyleOf(Import::IDocumentTextRun* run);
    // The characters of a line in the order they stand, and the glyphs they
    // make: whether each continues the glyph of the one before it.
    struct CDrawnText {
        std::u16string characters;
        std::vector<char> continuesGlyph;
    };
    // Characters from to to (not included) of the run as the form takes
    // them, in the order they stand.
    static void appendRunCharacters(Import::IDocumentTextRun* run, int from, int to, std::u16string& drawn);
    static void appendRunCharacters(Import::IDocumentTextRun* run, int from, int to, CDrawnText& drawn);
    // A stretch of a run's characters that makes one piece of a line.
    struct CRunPiece {
        Import::IDocumentTextRun* run;
        int from;
        int to;
    };
    // The characters of a line as drawn, put into the order they are read,
    // into the text in the run's family, size, style and colour.
    void setRunText(Import::IDocumentTextRun* run, CFormatedText* target, const CDrawnText& drawn);
    // The presentation of a new block in the view; an internal error when the
    // view shows none.
    CBoxPresentation* presentationOf(CShellBlock* block) const;
    // The region at least the block's minimum size from the rectangle's corner.
    static void setRegionWithMinSize(CShellBlock* block, const KV::CRect& rect);
    // Sets the colour as a (palette position, colour) pair.
    static void setImportedColor(CColorInfo* info, std::int32_t color);

    CPdfImporter* importer;
    KV::CPtr<Import::CPDFDocumentHolder> holder;
    int pageIndex;
    IProgressIndicator* progress;
    CFormFile* form;
    CShellLayout* layout = nullptr;
    KV::CPtr<Import::CPdfDocumentAuxDataImpl> pageModel;
    Import::IDocumentVectorImages* vectorImages = nullptr;
    Import::IDocumentTextBlocks* textBlocks = nullptr;
    Import::IDocumentAnnotations* textFields = nullptr;
    Import::IDocumentAnnotations* checkBoxes = nullptr;
    KV::CPtr<Import::IPDFCoordsConverter> pageConverter;
    TConsumed consumedImages;
    TConsumed consumedRuns;
    TConsumed consumedCheckBoxes;
    // The page's runs by the left edge of their rectangle (then page order),
    // made when the first group looks for its caption, so that a group finds
    // its caption without walking every run of the page.
    struct CRunByLeft {
        int left;
        int order;
        Import::IDocumentTextRun* run;
    };
    std::vector<CRunByLeft> runsByLeft;
    bool runsByLeftMade = false;
    // The line that may still be continued; the blocks of the remaining
    // paths in page order, finished lines among them; and the waiting lines
    // by the cells of their two ends.
    bool lineOpen = false;
    CStraightLine openLine{};
    struct CPendingBlock {
        enum EKind { Line, Frame, Separator } kind;
        CStraightLine line; // of a Line
        KV::CRect rect; // of a Frame or a Separator
        int lineWidth; // of a Frame, in hundredths of a millimetre
        bool used; // a Line that went into a frame
    };
    std::vector<CPendingBlock> pendingBlocks;
    std::unordered_multimap<std::uint64_t, int> lineEnds;
    // The vertical separators and the sides of the frames made: no text
    // runs across them.
    std::vector<Import::CVerticalRule> verticalRules;
};

// Creates a block of the kind on the page through the page's own block
// creation (at (0, 0), its default size and the page's style for the kind)
// and binds it to a new field of the form's data model when the kind has
// fields. Missing page, form or data model, and a block that is no
// CShellBlock, are internal errors.
CShellBlock* CreateImportedBlock(CShellLayout* layout, CFormFile* document, int kind);

// Gives the form page the size and orientation of the PDF page: its crop box
// turned by /Rotate, at the page's resolution. Margins keep their distances
// from the page's edges while they leave room inside; otherwise the margins
// become the whole page.
void FitPageToPdfPage(CShellLayout* layout, Import::IPDFPage* page);
