// The round trip: a form page with every kind the importer brings back,
// exported by the PDF writer with its blocks drawn as paths and texts and its
// fields as widgets, then imported into a new form; and filled areas and rules
// of a content stream, imported and written again.
#include "ExportedPages.h"
#include "HandWrittenPdf.h"
#include "ImporterTestTools.h"

#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/Blocks/IdentifierBlock.h"
#include "Form/Blocks/SeparatorBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Import/PageElements.h"
#include "TextLayout/FormatedText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Import;
using namespace importertest;
using KV::CRect;

namespace {

struct RoundTripFixture : ImporterFixture {
    RoundTripFixture()
    {
        RegisterPageContentLayer();
        SetPageModelBuilder({});
    }
};

} // namespace

// What each block is drawn as decides what it becomes: the writer paints each
// block's ground and the group caption's gap white (re ... B, stroked in white
// too), which shows nothing on the white page and makes no block; it strokes
// frames, the group's frame, entry cells and the check box in black over a
// white fill, which come back as frames. So separators, texts, frames and the
// widgets come back, and no separator stands for an area. Each expectation is
// what the two ends make of the block, within a dot.
TEST_F(RoundTripFixture, ExportedBlocksComeBackWhereTheyWereAsTheWriterDrewThem)
{
    CFormLayout* source = form.GetPage(0);
    auto add = [&](int kind, const CRect& rect) {
        return KV::CheckCast<CShellBlock>(source->CreateBlockInRect(kind, rect).Ptr());
    };
    auto* text = KV::CheckCast<CStaticTextBlock>(add(BT_StaticText, CRect(400, 400, 1400, 500)));
    text->SetText(KV::CUnicodeString(u"Name"));
    auto* frame = KV::CheckCast<CFrameBlock>(add(BT_Frame, CRect(400, 700, 1400, 1100)));
    frame->SetLineWidth(50);
    auto* separator = KV::CheckCast<CSeparatorBlock>(add(BT_Separator, CRect(400, 1300, 1400, 1320)));
    separator->SetLineWidth(100);
    auto* group = KV::CheckCast<CGroupBlock>(add(BT_Group, CRect(400, 1500, 1400, 2000)));
    group->GetFormatedText()->SetText(KV::CUnicodeString(u"Address"));
    auto* field = KV::CheckCast<CEntryFieldBaseBlock>(add(BT_EntryField, CRect(400, 2200, 1400, 2320)));
    auto* checkmark = KV::CheckCast<CCheckmarkBlock>(add(BT_Checkmark, CRect(400, 2500, 900, 2600)));

    // How an imported block is compared: its whole rectangle, its top left
    // corner (the widget kinds fit themselves around what they hold), or its
    // left edge with its top inside the rectangle (a text keeps its run's
    // rectangle, which is the glyphs' box inside the block).
    enum TMatch { WholeRect, TopLeft, TextStart };
    struct CExpected {
        const char* what;
        int kind;
        CRect rect;
        TMatch match;
        const char16_t* text;
    };
    std::vector<CExpected> expected;
    const CRect textRect = text->GetBoundingRect();
    expected.push_back({"static text", BT_StaticText, textRect, TextStart, u"Name"});
    // A frame's stroke is centred on its edge.
    expected.push_back({"frame", BT_Frame, frame->GetBoundingRect(), WholeRect, nullptr});
    // The separator's region is its line: as thick as the line, on its middle.
    const CRect line = separator->GetBoundingRect();
    const int thickness = source->MetricToDots(separator->GetLineWidth());
    const int middle = (line.top + line.bottom) / 2;
    expected.push_back({"separator", BT_Separator,
        CRect(line.left, middle - thickness / 2, line.right, middle - thickness / 2 + thickness), WholeRect, nullptr});
    // A group's frame is one closed stroked rectangle with the caption's gap
    // painted over it, not the open outline that makes a group.
    expected.push_back({"group frame", BT_Frame, group->GetFrameRect(), WholeRect, nullptr});
    expected.push_back({"group caption", BT_StaticText, group->GetCaptionRect(), TextStart, u"Address"});
    // The entry field comes back from its widget, which covers its cells;
    // its dotted cell frames are drawn inside the cells by their line width.
    CRect cellsRow;
    field->GetRowRect(0, cellsRow);
    expected.push_back({"entry field", BT_EntryField, cellsRow, TopLeft, nullptr});
    KV::CArray<KV::CRect> cells;
    field->GetRowCellRects(cells, 0);
    ASSERT_GT(cells.Size(), 1);
    for (int i = 0; i < cells.Size(); ++i) {
        CRect cell = cells[i];
        cell.DeflateRect(field->GetLineWidth(), field->GetLineWidth());
        expected.push_back({"entry cell", BT_Frame, cell, WholeRect, nullptr});
    }
    // The checkmark comes back from its widget on the box; the box drawn
    // inside its rectangle by the line width, the caption a text.
    CRect box;
    CRect caption;
    checkmark->GetBoxAndCaptionRects(box, caption);
    expected.push_back({"checkmark", BT_Checkmark, box, TopLeft, nullptr});
    CRect drawnBox = box;
    drawnBox.DeflateRect(checkmark->GetLineWidth(), checkmark->GetLineWidth());
    expected.push_back({"check box", BT_Frame, drawnBox, TopLeft, nullptr});
    expected.push_back({"checkmark caption", BT_StaticText, caption, TextStart, u"Checkmark"});
    const int separatorWidth = separator->GetLineWidth();
    const int oneDotMetric = source->DotsToMetric(1);

    const QString target = ExportFirstPage(form, QStringLiteral("roundtrip"));
    ResetForm();
    Import(ImportTestFixtures::Wide(target));

    std::vector<CShellBlock*> imported;
    IBlocks* blocks = form.GetPage(0)->GetBlocks();
    for (int i = 0; i < blocks->GetCount(); ++i) {
        imported.push_back(KV::CheckCast<CShellBlock>(blocks->GetAt(i)));
    }
    const auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
    const auto matches = [&](const CExpected& e, CShellBlock* block) {
        const CRect r = block->GetBoundingRect();
        if (block->GetBlockType() != e.kind) {
            return false;
        }
        switch (e.match) {
        case WholeRect:
            return near(r.left, e.rect.left) && near(r.top, e.rect.top) && near(r.right, e.rect.right) &&
                near(r.bottom, e.rect.bottom);
        case TopLeft: return near(r.left, e.rect.left) && near(r.top, e.rect.top);
        case TextStart:
            return near(r.left, e.rect.left) && r.top >= e.rect.top && r.top < e.rect.bottom &&
                KV::CheckCast<CStaticTextBlock>(block)->GetText() == KV::CUnicodeString(e.text);
        }
        return false;
    };
    std::vector<bool> used(imported.size(), false);
    for (const CExpected& e : expected) {
        bool found = false;
        for (std::size_t i = 0; i < imported.size() && !found; ++i) {
            if (!used[i] && matches(e, imported[i])) {
                used[i] = found = true;
                if (e.kind == BT_Separator && std::string(e.what) == "separator") {
                    // Its line width comes back through the dots it covers.
                    EXPECT_NEAR(KV::CheckCast<CSeparatorBlock>(imported[i])->GetLineWidth(), separatorWidth,
                        oneDotMetric);
                }
            }
        }
        EXPECT_TRUE(found) << e.what << " " << e.kind << " at " << e.rect.left << "," << e.rect.top << ","
                           << e.rect.right << "," << e.rect.bottom;
    }
    for (std::size_t i = 0; i < imported.size(); ++i) {
        const CRect r = imported[i]->GetBoundingRect();
        EXPECT_TRUE(used[i]) << "unexpected kind " << imported[i]->GetBlockType() << " at " << r.left << "," << r.top
                             << "," << r.right << "," << r.bottom;
    }
    // Written again, the imported page paints no area black that the page
    // it came from leaves white.
    const QString again = ExportFirstPage(form, QStringLiteral("roundtrip-again"));
    EXPECT_EQ(BlackCellsBeyond(BlackCells(again), BlackCells(target)), 0);
}

// Filled areas of any colour (white, grey, red, a gradient) with a text on
// each, and thin filled rules among them: the rules are separators, the areas
// make no block, and the page written from the imported form paints no area
// black that the source leaves light.
TEST_F(RoundTripFixture, ThinFillsAreRulesAndFilledAreasMakeNoBlock)
{
    const std::string content = "1 g 72 600 200 100 re f\n"
                                "0.8 g 300 600 200 100 re f\n"
                                "1 0 0 rg 72 450 200 100 re f\n"
                                "/Pattern cs /P1 scn 300 450 200 100 re f\n"
                                "0 g 72 400 428 1 re f 72 380 428 0.5 re f 285.6 440 0.8 270 re f\n"
                                "BT /F1 12 Tf 80 650 Td (White area) Tj ET BT /F1 12 Tf 310 650 Td (Office use only) Tj ET\n"
                                "BT /F1 12 Tf 80 500 Td (Red band) Tj ET BT /F1 12 Tf 310 500 Td (Gradient) Tj ET\n";
    const std::string pdf = HandWrittenPdf::FromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> /Pattern << /P1 6 0 R >> >>"
        " /Contents 4 0 R >>",
        HandWrittenPdf::Stream(content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Pattern /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [300 450 500 450]"
        " /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [1 1 0] /N 1 >> >> >>",
    });
    const QString source = ImportTestFixtures::Fixtures::Get().Folder() + QStringLiteral("/fills.pdf");
    ImportTestFixtures::WriteAll(source, QByteArray(pdf.data(), static_cast<int>(pdf.size())));
    ResetForm();
    Import(ImportTestFixtures::Wide(source));
    std::vector<std::string> texts;
    for (CShellBlock* block : Blocks(0, BT_StaticText)) {
        texts.push_back(KV::CheckCast<CStaticTextBlock>(block)->GetText().ToUtf8());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"White area", "Office use only", "Red band", "Gradient"}));
    // The rules, 1 and 0.5 pt high and 0.8 pt wide at 300 dots per inch.
    const struct {
        int direction;
        int thickness;
    } rules[] = {{SD_Horizontal, 4}, {SD_Horizontal, 2}, {SD_Vertical, 3}};
    const std::vector<CShellBlock*> separators = Blocks(0, BT_Separator);
    ASSERT_EQ(separators.size(), std::size(rules));
    for (std::size_t i = 0; i < separators.size(); ++i) {
        SCOPED_TRACE(i);
        const CRect rect = separators[i]->GetBoundingRect();
        EXPECT_EQ(KV::CheckCast<CSeparatorBlock>(separators[i])->GetDirection(), rules[i].direction);
        EXPECT_NEAR(rules[i].direction == SD_Horizontal ? rect.Height() : rect.Width(), rules[i].thickness, 1);
    }
    EXPECT_EQ(form.GetPage(0)->GetBlocks()->GetCount(), static_cast<int>(texts.size() + separators.size()));
    const QString again = ExportFirstPage(form, QStringLiteral("fills-again"));
    EXPECT_EQ(BlackCellsBeyond(BlackCells(again), BlackCells(source)), 0);
}

// The page draws some texts a character at a time, each in a cell of its
// own: the identifier's digits and its draft marking, and the mark of a
// decimal field. Imported back, each run of cells is one text, as the page
// shows it (the first digit of the code stands apart, and the middle guard
// parts the two halves), not a text per character; a comb field and a
// label beside them change nothing.
TEST_F(RoundTripFixture, TextDrawnCellByCellComesBackAsItsWords)
{
    CFormLayout* source = form.GetPage(0);
    auto add = [&](int kind, const CRect& rect) {
        return KV::CheckCast<CShellBlock>(source->CreateBlockInRect(kind, rect).Ptr());
    };
    auto* identifier = KV::CheckCast<CIdentifierBlock>(add(BT_Identifier, CRect(400, 400, 1400, 700)));
    ASSERT_TRUE(identifier->ShowsDraftTitle());
    add(BT_DecimalField, CRect(400, 900, 1400, 1020));
    auto* comb = KV::CheckCast<CEntryFieldBaseBlock>(add(BT_EntryField, CRect(400, 1200, 1400, 1320)));
    comb->SetMarkingType(MT_LettersInComb);
    auto* label = KV::CheckCast<CStaticTextBlock>(add(BT_StaticText, CRect(400, 1500, 1400, 1600)));
    label->SetText(KV::CUnicodeString(u"Total 1250"));

    const QString target = ExportFirstPage(form, QStringLiteral("cells"));
    ResetForm();
    Import(ImportTestFixtures::Wide(target));

    std::vector<std::string> texts;
    for (CShellBlock* block : Blocks(0, BT_StaticText)) {
        texts.push_back(KV::CheckCast<CStaticTextBlock>(block)->GetText().ToUtf8());
    }
    std::sort(texts.begin(), texts.end());
    std::vector<std::string> expected{"0", "000000", "000000",
        KV::MessageText("MSG_VM_FORM_IDENTIFIER_DRAFT_TITLE").ToUtf8(), ".", "Total 1250"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(texts, expected);
}
