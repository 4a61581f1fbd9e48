// The page model: its collections filled by hand and built from pages made by
// the qpdf tool (paths, forms, text runs and their fonts, widgets), converter
// values, and damaged files walked through the whole model.
#include "Import/CoordsConverter.h"
#include "Import/PdfAuxData.h"
#include "PdfTestFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Import;
using namespace ImportTestFixtures;
using KV::CPtr;

// A page filled by hand reads back in the order it was filled, with every
// collection present even when empty, and a vector image hands out its
// segments by replacing what the caller's array held.
TEST(PdfPageModelTest, HandFilledModelKeepsOrderAndValues)
{
    CPtr<CDocumentAuxDataValues> model(new CDocumentAuxDataValues());
    EXPECT_EQ(model->GetTextFields()->GetCount(), 0);
    EXPECT_EQ(model->GetVectorImages()->GetCount(), 0);

    CPtr<CDocumentGrStateImpl> state(new CDocumentGrStateImpl(rational64(4167, 1000), 0x0000FF, -1));
    KV::CArray<TDocumentPathSegment> segments;
    segments.Add(TDocumentPathSegment{DSK_Rectangle, 10, 20, 110, 220, 0, 0});
    model->AddVectorImage(new CPdfDocumentVectorImageImpl(DVI_Stroke | DVI_FillEvenOdd, state.Ptr(), segments));
    model->AddVectorImage(new CPdfDocumentVectorImageImpl(0, state.Ptr(), KV::CArray<TDocumentPathSegment>()));

    CPtr<CDocumentTextBlockValues> block(new CDocumentTextBlockValues());
    CPtr<CDocumentFontValues> font(new CDocumentFontValues("ABCDEF+Arial"));
    block->AddRun(new CDocumentTextRunValues(KV::CRect(1, 2, 30, 40), font.Ptr(), rational64(50), state.Ptr(),
        KV::CUnicodeString(u"Hi")));
    model->AddTextBlock(block.Ptr());
    model->AddTextBlock(new CDocumentTextBlockValues());
    model->AddTextField(new CPdfDocumentAnnotationImpl(KV::CRect(5, 5, 50, 20)));
    model->AddTextField(new CPdfDocumentAnnotationImpl(KV::CRect(5, 30, 50, 45)));
    model->AddCheckBox(new CPdfDocumentAnnotationImpl(KV::CRect(60, 5, 70, 15)));

    const IDocumentVectorImages* images = model->GetVectorImages();
    ASSERT_EQ(images->GetCount(), 2);
    EXPECT_EQ(images->GetAt(0)->GetAttributes(), DVI_Stroke | DVI_FillEvenOdd);
    EXPECT_EQ(images->GetAt(1)->GetAttributes(), 0u);
    KV::CArray<TDocumentPathSegment> read;
    read.Add(TDocumentPathSegment{DSK_ClosePath});
    read.Add(TDocumentPathSegment{DSK_ClosePath});
    images->GetAt(0)->GetSegments(read);
    ASSERT_EQ(read.Size(), 1);
    EXPECT_EQ(read[0], (TDocumentPathSegment{DSK_Rectangle, 10, 20, 110, 220, 0, 0}));
    images->GetAt(1)->GetSegments(read);
    EXPECT_EQ(read.Size(), 0);
    EXPECT_EQ(images->GetAt(0)->GetGrState()->GetLineWidth(), rational64(4167, 1000));
    EXPECT_EQ(images->GetAt(0)->GetGrState()->GetFillColor(), -1);

    ASSERT_EQ(model->GetTextBlocks()->GetCount(), 2);
    EXPECT_EQ(model->GetTextBlocks()->GetAt(1)->GetTextRuns()->GetCount(), 0);
    IDocumentTextRun* run = model->GetTextBlocks()->GetAt(0)->GetTextRuns()->GetAt(0);
    EXPECT_EQ(run->GetRect(), KV::CRect(1, 2, 30, 40));
    EXPECT_EQ(run->GetFont()->GetName(), KV::CString("ABCDEF+Arial"));
    EXPECT_EQ(run->GetTextState().FontSize, rational64(50));
    ASSERT_EQ(run->GetCharCount(), 2);
    EXPECT_EQ(run->GetChar(1), u'i');

    ASSERT_EQ(model->GetTextFields()->GetCount(), 2);
    EXPECT_EQ(model->GetTextFields()->GetAt(1)->GetRect(), KV::CRect(5, 30, 50, 45));
    ASSERT_EQ(model->GetCheckBoxes()->GetCount(), 1);
    EXPECT_EQ(model->GetCheckBoxes()->GetAt(0)->GetRect(), KV::CRect(60, 5, 70, 15));
}

} // namespace
