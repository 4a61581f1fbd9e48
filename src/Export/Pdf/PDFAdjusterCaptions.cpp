// The page adjuster's button captions (see PDFAdjuster.h): laid out and given
// their fonts as the page's texts are, so that a caption shows every script
// the page text shows, in the same embedded fonts.
#include "Export/Pdf/PDFAdjuster.h"

#include "Form/Layout.h"
#include "TextLayout/FormatedText.h"
#include "TextLayout/TextFormatInfoImpl.h"
#include "kv/Errors.h"

#include <algorithm>
#include <cmath>
#include <vector>

void CPDFAdjuster::AdjustCaption(const KV::CUnicodeString& caption, const KV::CUnicodeString& faceName, bool bold,
    int size, double height, CPDFAdjustedList& texts)
{
    KV_ASSERT(exporter != nullptr && layout != nullptr && resolution > 0);
    if (caption.IsEmpty()) {
        return;
    }
    KV::CPtr<CCharFormatInfoImpl> format(new CCharFormatInfoImpl);
    format->SetFontName(faceName);
    format->SetFontSize(size);
    format->SetBold(bold);
    format->GetColor()->AttachColorSystem(layout->GetColorSystem());
    // One line: a cell far wider than any button, the caption centred in its
    // height; the appearance fits the line to the button's width.
    const int cellHeight = std::max(1, static_cast<int>(std::lround(height * resolution / 72.0)));
    const int cellWidth = 100 * resolution;
    std::vector<CPDFCellTextRun> runs;
    layOutCellText(caption, *format, TO_LeftToRight, TVA_Center, KV::CSize(cellWidth, cellHeight), runs);
    // The line starts at the button's left edge: the appearance scales it
    // about the origin by a factor written to three decimals, which must not
    // move a line that stands far out in the wide cell.
    int lineLeft = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        lineLeft = i == 0 ? runs[i].rect.left : std::min(lineLeft, runs[i].rect.left);
    }
    for (const CPDFCellTextRun& run : runs) {
        CPDFRect rect;
        rect.left = ToPoints(run.rect.left - lineLeft);
        rect.right = ToPoints(run.rect.right - lineLeft);
        rect.bottom = ToPoints(cellHeight - run.rect.bottom);
        rect.top = ToPoints(cellHeight - run.rect.top);
        CPDFAdjustedFontAttributes attributes = run.attributes;
        exportedFace(attributes);
        auto* text = new CPDFAdjustedText(run.text, rect, attributes, run.color);
        texts.AddTail(text);
        // A run of a shaped script keeps the glyphs its layout chose, as the
        // page's texts do, so that the caption shows them as the page would.
        if (!run.glyphClusters.empty()) {
            text->SetShaping(shapingOf(run, rect));
        }
    }
    chooseFonts(texts, false);
}
