#pragma once
// The page adjuster: one form page turned into the ordered list of adjusted
// primitives (PDFAdjusted.h) that the exporter writes as the page's content.
//
// Units: the form works in dots at the page's resolution with the origin at
// the upper left corner; the primitives are in points (1/72 inch) with the
// origin at the lower left corner. Picture positions are thousandths of a
// point.
//
// Text mode turns every block into paths (and, once the export's fonts exist,
// texts); image mode makes the page one picture of the whole page. Every
// picture, in both modes, is a part of the page as drawn (the page's
// pictures, PDFPagePictures.h): a picture block exports what the page shows
// under it, so its size mode and alignment act through the rendering only.
//
// Values that the setters and the form reader refuse (an unknown line style,
// marking type or corner, an anchor line as thick as its mark) may still
// arrive through a block of another origin; the adjuster draws them as the
// presentations do, clamped to what can be drawn, and never fails on them.
#include "Export/Pdf/PDFAdjusted.h"
#include "Export/Pdf/PDFExportSettings.h"
#include "Export/Pdf/PDFPagePictures.h"
#include "Shared/DrawRows.h"
#include "image/ImageInterfaces.h"
#include "kv/Array.h"
#include "kv/Geometry.h"
#include "kv/Object.h"
#include "kv/Rational.h"
#include "kv/String.h"

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

class ILayout;
class IBlock;
class CBaseBlock;
class CPDFExporter;
class CEntryFieldBaseBlock;
class CIdentifierBlock;
class CFormatedText;
class CCharFormatInfoImpl;
class CDrawRow;
class CDrawRun;
struct CPdfFontDescription;

// One picture still to be made from the page's pictures: the image file
// format (TIFF or JPEG), its temporary file (TIFF only: JPEG data is kept in
// memory), the part of the page (dots) and its scale, and the format's save
// options (none for TIFF's own defaults).
struct CImageFileRecord {
    KV::CUnicodeString fileName;
    int format = 0;
    KV::CRect part;
    KV::rational scale = 1;
    KV::CPtr<Image::ISaveOptions> formatSettings;
    // The picture the file belongs to (owned by the adjuster's list).
    CPDFAdjustedPicture* picture = nullptr;
    // Whether the picture went to the front of the list rather than its end.
    bool inFront = false;
};

// A run of a text laid out in a cell: what its text primitive and lines are
// made of, its place in dots from the cell's upper left corner.
struct CPDFCellTextRun {
    KV::CUnicodeString text;
    KV::CRect rect;
    CPDFAdjustedFontAttributes attributes;
    std::uint32_t color = 0;
    bool underline = false;
    bool strikeOut = false;
    // A run of a script the page shapes: the face of its glyphs, and its
    // clusters with the text each reads as and its glyphs (dots from the
    // run's left edge and bottom); no clusters otherwise.
    struct CGlyphCluster {
        KV::CUnicodeString text;
        double baseline = 0;
        std::vector<CDrawGlyph> glyphs;
    };
    LOGFONTW glyphFace{};
    std::vector<CGlyphCluster> glyphClusters;
    bool glyphsRightToLeft = false;
    // What the whole run reads as, in reading order, where readers cannot
    // find that order themselves; empty otherwise (see CPDFAdjustedShaping).
    KV::CUnicodeString glyphsReadAs;
};

// Everything the layout of an identifier's cell text reads: the characters,
// the font size (the face is always the same), the direction, the vertical
// alignment, the cell's size, the resolution and the print colour.
struct CPDFCellTextKey {
    KV::CUnicodeString text;
    int fontSize = 0;
    int orientation = 0;
    int verticalAlignment = 0;
    int width = 0;
    int height = 0;
    int resolution = 0;
    std::uint32_t color = 0;

    bool operator<(const CPDFCellTextKey& other) const
    {
        return std::tie(text, fontSize, orientation, verticalAlignment, width, height, resolution, color) <
               std::tie(other.text, other.fontSize, other.orientation, other.verticalAlignment, other.width,
                   other.height, other.resolution, other.color);
    }
};

// The cell texts laid out so far in an export, by what their layout reads.
// Every page's identifier repeats the same few characters in cells of one
// size: each is laid out once and then only moved to its cell.
using CPDFCellTextLayouts = std::map<CPDFCellTextKey, std::vector<CPDFCellTextRun>>;

// The image in the export's colour type (0 black-and-white, split below 127;
// 1 grey; 2 colour): the image itself when it has it.
KV::CPtr<Image::IImage> ToPdfColorType(Image::IImage* image, int colorType);

// Raises the checked error of a picture that could not be written: with the
// block's id text, or the page's error for the page picture and thumbnail.
[[noreturn]] void RaisePictureNotExported(const KV::CUnicodeString& blockIdText);

class CPDFAdjuster : public CPDFAdjustedList {
public:
    // settings: copied; pageImage: the rendered page at the page's resolution,
    // in the export's colour type (not null); nextImageNumber: the exporter's
    // counter that names picture resources across pages.
    CPDFAdjuster(const CPdfExportSettings& settings, Image::IImage* pageImage, int& nextImageNumber);
    // The same with the page's pictures made on request (not owned; they
    // live until FinishPictures has run), in colour or the export's colour
    // type.
    CPDFAdjuster(const CPdfExportSettings& settings, IPDFPagePictures& pictures, int& nextImageNumber);
    ~CPDFAdjuster();
    CPDFAdjuster(const CPDFAdjuster&) = delete;
    CPDFAdjuster& operator=(const CPDFAdjuster&) = delete;

    // Fills the list for the page (layout may be null: the page's picture alone).
    // exporter may be null; it gives the progress callback.
    void Adjust(ILayout* layout, CPDFExporter* exporter);
    // Writes the picture files and completes the pictures: their pixel sizes,
    // resolutions and the y of their upper edge from the page's lower edge.
    // pageRect: the page in thousandths of a point, top 0, bottom its height.
    void FinishPictures(const KV::CRect& pageRect);

    int GetResolution() const { return resolution; }
    const std::vector<CImageFileRecord>& GetImageFileRecords() const { return records; }

    // Dots to points, exactly: v × 72 / resolution.
    double ToPoints(int dots) const;
    // A rectangle in dots to PDF units on the adjusted page (y flipped).
    CPDFRect ToPdfRect(const KV::CRect& rect) const;
    // Moves the lower edges down and the upper edges up by d; an inverted
    // result keeps its lower edges.
    static CPDFRect Inflate(const CPDFRect& rect, double d);
    // The dash pattern of a line style; another style draws solid.
    static CPDFDash DashOf(int lineStyle);

    // ----- Texts (PDFAdjusterText.cpp)
    // The text drawer's rows of a formatted text laid out at a resolution in
    // a rectangle of the page (dots), each run moved to its place on the
    // page, Arabic letters in their contextual forms. Whether the rows
    // occupy anything of the rectangle: the page view draws a text only then.
    static bool LayoutTextRows(CFormatedText* text, int resolution, const KV::CRect& rect, KV::CList<CDrawRow>& rows);
    // Appends the runs of a block's text (a CStaticText: static text,
    // checkmark caption, group caption) laid out in a rectangle (dots), each
    // followed by its underline and strike-out line; nothing, as the page
    // view draws nothing, when the rectangle is empty or the text occupies
    // none of it (the caption of a checkmark that is only its box).
    void AdjustTextBlock(IBlock* block, const KV::CRect& rect);
    // Appends the texts of laid-out rows (LayoutTextRows of text), each run
    // followed by its underline and strike-out line; empties the rows.
    void AppendTextRows(KV::CList<CDrawRow>& rows, CFormatedText* text);
    // A run as a text primitive (taken over by the caller).
    CPDFAdjustedText* MakeAdjustedText(const CDrawRun* run, CFormatedText* text);
    // The runs of laid-out rows in the order AppendTextRows appends them,
    // empty runs left out, each as its primitive is made of.
    static void CollectTextRuns(const KV::CList<CDrawRow>& rows, CFormatedText* text,
        std::vector<CPDFCellTextRun>& runs);
    // Appends the runs' texts moved by (dx, dy) dots, each followed by its
    // underline and strike-out line.
    // withGlyphs: a run of a shaped script carries its glyphs as well, so
    // that the font choice can draw it as the page does.
    void AppendTextRuns(const std::vector<CPDFCellTextRun>& runs, int dx, int dy, bool withGlyphs = false);
    // Splits every text's strings into dropcaps and gives every character its
    // PDF font; a character no font shows is left out and warned of once.
    void ChooseFonts();
    // The caption of an interactive form's button, as the page's texts are
    // made (PDFAdjusterCaptions.cpp): laid out on one line in the face, bold
    // or not, at size points, centred in the height (points), right-to-left
    // runs as the page writes them, every character in a font of the export
    // that shows it. The texts go to the list (which owns them, and holds
    // this caption's texts alone) in the button's space: points from its
    // lower left corner.
    void AdjustCaption(const KV::CUnicodeString& caption, const KV::CUnicodeString& faceName, bool bold, int size,
        double height, CPDFAdjustedList& texts);

private:
    // Pictures.
    void AddPagePictures();
    void AdjustPicture(CBaseBlock* block);
    // A picture of the part of the page (dots), reduced to the export's
    // picture resolution; a thumbnail is the whole page at thumbnailScale.
    CPDFAdjustedPicture* AddPicture(const KV::CRect& part, bool isThumbnail, bool inFront,
        const KV::CUnicodeString& blockId);
    // The record's picture in the export's colour type, at its size.
    KV::CPtr<Image::IImage> MakePicture(const CImageFileRecord& record);
    // Codes a JPEG record's picture into its data in memory and sets its size
    // and resolution.
    void codeJpeg(const CImageFileRecord& record);
    void SaveImageFileRecords();

    // Blocks.
    void adjustBlock(IBlock* block);
    void addPageBackground();
    void addBlockBackground(CBaseBlock* block, std::uint32_t color);
    void adjustCheckmark(CBaseBlock* block);
    void adjustSeparator(CBaseBlock* block);
    void adjustTable(CBaseBlock* block);
    void adjustFrame(CBaseBlock* block);
    void adjustAnchor(CBaseBlock* block);
    void adjustGroup(CBaseBlock* block);
    void adjustBarcode(CBaseBlock* block);

    // Entry fields and identifiers.
    void AdjustEntryField(CEntryFieldBaseBlock* field);
    // The separator characters of a date or decimal field, after its markings.
    void AdjustFormatSeparators(CEntryFieldBaseBlock* field);
    void AdjustIdentifier(CIdentifierBlock* identifier);
    // A text of one format laid out centred across a rectangle (dots) in a
    // direction and with a vertical alignment, appended as texts.
    void appendCellText(const KV::CUnicodeString& text, const CCharFormatInfoImpl& format, int orientation,
        int verticalAlignment, const KV::CRect& rect);
    // The same text laid out in a cell of the rectangle's size at the upper
    // left corner, as runs.
    void layOutCellText(const KV::CUnicodeString& text, const CCharFormatInfoImpl& format, int orientation,
        int verticalAlignment, const KV::CSize& size, std::vector<CPDFCellTextRun>& runs);
    // The characters of an identifier's cells (digits or draft title).
    void appendIdentifierCells(CIdentifierBlock* identifier, bool title);
    void addComb(CEntryFieldBaseBlock* field, int row, bool fullDividers, bool framed, double width,
        std::uint32_t color);

    // Font choice.
    using CCandidates = KV::CFastArray<int, 10>;
    void appendTextLine(const CPDFAdjustedText* text, bool strikeOut);
    void exportedFace(CPDFAdjustedFontAttributes& attributes) const;
    int CharClass(char16_t c, int textFont);
    // Whether one of the export's CJK collections holds the character.
    bool inCjkCollection(char16_t c);
    void FilterCandidates(const CCandidates& candidates, char16_t c, int charClass, bool fallback, CCandidates& result);
    void AllEntries(CCandidates& all) const;
    CPdfFontDescription TextFontRequest(const CPDFAdjustedFontAttributes& attributes, std::uint32_t codePage);
    void SplitDropcaps(CPDFAdjustedString* string, int textFont);
    void AssignFonts(CPDFAdjustedDropcap* dropcap, int textFont);
    // ChooseFonts over the texts of a list; the progress only for the page's.
    void chooseFonts(CPDFAdjustedList& list, bool reportProgress);
    // A text with glyphs drawn in its face's glyph font, each glyph given its
    // code: false, and nothing changed, where the export writes no glyphs
    // (standard fonts, fonts not embedded, turned or scaled text) or the face
    // has no glyph font.
    bool chooseGlyphFont(CPDFAdjustedText& text);
    // The glyphs of a run described in dots, placed in points from the text's rectangle.
    std::unique_ptr<CPDFAdjustedShaping> shapingOf(const CPDFCellTextRun& run, const CPDFRect& rect) const;

    // Metric (hundredths of a millimetre) to points through the page.
    double metricToPoints(int metric) const;
    void append(CPDFAdjustedItem* item) { AddTail(item); }

    CPdfExportSettings settings;
    ILayout* layout = nullptr;
    CPDFExporter* exporter = nullptr;
    std::unique_ptr<IPDFPagePictures> ownPictures; // made from a page image
    IPDFPagePictures* pictures = nullptr;
    int resolution = -1;
    int pageHeight = 0;
    int& nextImageNumber;
    std::vector<CImageFileRecord> records;
};
