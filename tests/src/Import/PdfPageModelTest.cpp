// The page model: its collections filled by hand and built from pages made by
// the qpdf tool (paths, forms, text runs and their fonts, widgets), converter
// values, and damaged files walked through the whole model.
#include "Import/CoordsConverter.h"
#include "Import/DocContext.h"
#include "Import/ObjectCache.h"
#include "Import/PageElements.h"
#include "Import/PdfAuxData.h"
#include "Import/PdfAuxDataImpl.h"
#include "Import/PdfDocument.h"
#include "Import/PdfDocumentHolder.h"
#include "Import/PdfLibClient.h"
#include "OtherToolsFixtures.h"
#include "PdfTestFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Import;
using namespace ImportTestFixtures;
using KV::CPtr;

// A PDF source of numbered objects; qpdf writes the cross references.
class CModelPdfSource {
public:
    CModelPdfSource& Object(int number, const QByteArray& text)
    {
        body += QByteArray::number(number) + " 0 obj " + text + " endobj\n";
        return *this;
    }
    CModelPdfSource& Stream(int number, const QByteArray& dictionary, const QByteArray& data)
    {
        body += QByteArray::number(number) + " 0 obj << " + dictionary + " /Length " + QByteArray::number(data.size())
            + " >> stream\n" + data + "\nendstream endobj\n";
        return *this;
    }
    QByteArray Text() const { return "%PDF-1.4\n" + body + "trailer << /Root 1 0 R >>\n%%EOF\n"; }

private:
    QByteArray body;
};

// The content every form below draws: a filled rectangle and a word.
const QByteArray ModelFormContent = "10 10 50 20 re f BT /F1 12 Tf 1 0 0 1 20 40 Tm (Hi) Tj ET";

// Letter pages (612 x 792) with the given contents, sharing one resource
// dictionary: Helvetica (F1), a Type 3 font with its FontMatrix (T3) and one
// without (T3bad), a plain form (Fm2), a form moved 100 pt by its /Matrix
// (Fm3), a form that draws itself (Self) and one drawing a line (Wide). The first page has the /Annots
// given; extra holds further objects (numbered from 20).
QByteArray ModelSource(const std::vector<QByteArray>& contents, const QByteArray& annots = QByteArray(),
    const QByteArray& extra = QByteArray())
{
    CModelPdfSource source;
    QByteArray kids;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        kids += QByteArray::number(100 + 2 * static_cast<int>(i)) + " 0 R ";
    }
    source.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(static_cast<int>(contents.size()))
                + " /MediaBox [0 0 612 792] >>")
        .Object(3, "<< /Font << /F1 5 0 R /T3 6 0 R /T3bad 7 0 R >> /XObject << /Fm2 8 0 R /Fm3 11 0 R /Self 9 0 R /Wide 12 0 R >> >>")
        .Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        .Object(6, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0]"
                   " /CharProcs << /a 10 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >>"
                   " /FirstChar 97 /LastChar 97 /Widths [1000] /Resources << >> >>")
        .Object(7, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0]"
                   " /CharProcs << /a 10 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >>"
                   " /FirstChar 97 /LastChar 97 /Widths [1000] /Resources << >> >>")
        .Stream(8, "/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources 3 0 R", ModelFormContent)
        .Stream(9, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Self 9 0 R >> >>",
            "/Self Do")
        .Stream(10, "", "1000 0 d0 0 0 1000 1000 re f")
        .Stream(11, "/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Matrix [1 0 0 1 100 0] /Resources 3 0 R",
            ModelFormContent)
        .Stream(12, "/Type /XObject /Subtype /Form /BBox [0 0 300 300]", "1 w 10 10 m 20 20 l S");
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const int number = 100 + 2 * static_cast<int>(i);
        source.Object(number, "<< /Type /Page /Parent 2 0 R /Resources 3 0 R /Contents "
                + QByteArray::number(number + 1) + " 0 R" + (i == 0 && !annots.isEmpty() ? " /Annots " + annots : QByteArray())
                + " >>");
        source.Stream(number + 1, "", contents[i]);
    }
    return source.Text() .replace("trailer", extra + "trailer");
}

// A point of a Letter page in dots at 300 dpi (y down), halves upwards.
KV::CPoint ModelDots(double x, double y)
{
    return KV::CPoint(static_cast<int>(std::floor(x * 300 / 72 + 0.5)), static_cast<int>(std::floor((792 - y) * 300 / 72 + 0.5)));
}

// The whole page in dots.
const KV::CRect ModelLetterClip(0, 0, 2550, 3300);

class PdfPageModelTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        models.clear();
        holder = nullptr;
        EXPECT_EQ(CPdfDocumentFontImpl::CachedCount(), 0);
        CObjectCache& cache = CObjectCache::Get();
        EXPECT_EQ(cache.GetElementCount() + cache.GetContentCount() + cache.GetObjectCount() + cache.GetTextRunCount()
                + cache.GetFontCount(),
            0);
        EXPECT_EQ(GetCurrentDocContext(), nullptr);
        CPdfLibClient::Get().Terminate();
    }
    // Opens the source (through qpdf) in a document holder.
    void Open(const QByteArray& source)
    {
        RegisterPageContentLayer();
        const QString written = dir.filePath(QStringLiteral("source.pdf"));
        const QString path = dir.filePath(QStringLiteral("model.pdf"));
        WriteAll(written, source);
        RunQpdf({QStringLiteral("--static-id"), written, path});
        holder = new CPDFDocumentHolder(Wide(path), KV::CUnicodeString());
    }
    // The model of a page of the open document at 300 dpi on a Letter page.
    CPdfDocumentAuxDataImpl* Model(int page = 0)
    {
        models.push_back(CPtr<CPdfDocumentAuxDataImpl>(
            new CPdfDocumentAuxDataImpl(holder.Ptr(), page, rational64(300), ModelLetterClip)));
        return models.back().Ptr();
    }
    static KV::CArray<TDocumentPathSegment> Segments(IDocumentVectorImage* image)
    {
        KV::CArray<TDocumentPathSegment> segments;
        image->GetSegments(segments);
        return segments;
    }
    static std::u16string Text(IDocumentTextRun* run)
    {
        std::u16string text;
        for (int i = 0; i < run->GetCharCount(); ++i) {
            text += run->GetChar(i);
        }
        return text;
    }

    QTemporaryDir dir;
    CPtr<CPDFDocumentHolder> holder;
    std::vector<CPtr<CPdfDocumentAuxDataImpl>> models;
};

// A page filled by hand reads back in the order it was filled, with every
// collection present even when empty, and a vector image hands out its
// segments by replacing what the caller's array held.
TEST(PdfPageModelValuesTest, HandFilledModelKeepsOrderAndValues)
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

// Paths in content order, a marked-content sequence's path at its place,
// rectangles (one segment, or six under rotation), line widths and colours;
// clipping paths, marked-content points and images add nothing.
TEST_F(PdfPageModelTest, PathsBecomeVectorImagesInDots)
{
    Open(ModelSource({"1 w 72 72 144 72 re S\n"
                      "0 w 0 0 1 rg 100 100 m 200 100 l h f\n"
                      "/Tag BMC 50 50 10 10 re f EMC\n"
                      "q 0.8660254 0.5 -0.5 0.8660254 300 300 cm 1 w 0 0 100 50 re B* Q\n"
                      "q 2 0 0 1 0 0 cm 1 w 10 10 m 20 20 30 30 40 40 c S Q\n"
                      "q 2 0 0 1 0 0 cm /Wide Do Q\n"
                      "10 10 m 20 20 l n /Pl MP q 10 0 0 10 0 0 cm BI /W 1 /H 1 /CS /G /BPC 8 ID A EI Q\n"}));
    IDocumentVectorImages* images = Model()->GetVectorImages();
    ASSERT_EQ(images->GetCount(), 6);

    // An axis-parallel rectangle keeps its two corners as converted.
    KV::CArray<TDocumentPathSegment> rect = Segments(images->GetAt(0));
    ASSERT_EQ(rect.Size(), 1);
    EXPECT_EQ(rect[0], (TDocumentPathSegment{DSK_Rectangle, 300, 3000, 900, 2700, 0, 0}));
    EXPECT_EQ(images->GetAt(0)->GetAttributes(), DVI_Stroke);
    EXPECT_EQ(images->GetAt(0)->GetGrState()->GetLineWidth(), rational64(4167, 1000));

    KV::CArray<TDocumentPathSegment> line = Segments(images->GetAt(1));
    ASSERT_EQ(line.Size(), 3);
    const KV::CPoint from = ModelDots(100, 100), to = ModelDots(200, 100);
    EXPECT_EQ(line[0], (TDocumentPathSegment{DSK_MoveTo, from.x, from.y}));
    EXPECT_EQ(line[1], (TDocumentPathSegment{DSK_LineTo, to.x, to.y}));
    EXPECT_EQ(line[2], (TDocumentPathSegment{DSK_ClosePath}));
    EXPECT_EQ(images->GetAt(1)->GetAttributes(), DVI_FillNonZero);
    EXPECT_EQ(images->GetAt(1)->GetGrState()->GetLineWidth(), rational64(1)) << "width 0 is one dot";
    EXPECT_EQ(images->GetAt(1)->GetGrState()->GetFillColor(), 0xFF0000);
    EXPECT_EQ(images->GetAt(1)->GetGrState()->GetStrokeColor(), 0);

    const KV::CPoint marked = ModelDots(50, 50);
    EXPECT_EQ(Segments(images->GetAt(2))[0].x1, marked.x);

    // Under a rotation of 30 degrees: move, four lines back to the start, close.
    KV::CArray<TDocumentPathSegment> turned = Segments(images->GetAt(3));
    ASSERT_EQ(turned.Size(), 6);
    const double corners[5][2] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}};
    for (int i = 0; i < 5; ++i) {
        const double x = corners[i][0], y = corners[i][1];
        const KV::CPoint expected = ModelDots(x * 0.8660254 - y * 0.5 + 300, x * 0.5 + y * 0.8660254 + 300);
        EXPECT_EQ(turned[i].kind, i == 0 ? DSK_MoveTo : DSK_LineTo) << i;
        EXPECT_NEAR(turned[i].x1, expected.x, 1) << i;
        EXPECT_NEAR(turned[i].y1, expected.y, 1) << i;
    }
    EXPECT_EQ(turned[5], (TDocumentPathSegment{DSK_ClosePath}));
    EXPECT_EQ(images->GetAt(3)->GetAttributes(), DVI_Stroke | DVI_FillEvenOdd);
    EXPECT_EQ(images->GetAt(3)->GetGrState()->GetLineWidth(), rational64(4167, 1000)) << "a rotation keeps the width";

    // A curve keeps its three points; the path's own matrix stretches the
    // width as a form's placement does (the longer axis).
    KV::CArray<TDocumentPathSegment> curve = Segments(images->GetAt(4));
    ASSERT_EQ(curve.Size(), 2);
    const KV::CPoint c1 = ModelDots(40, 20), c2 = ModelDots(60, 30), c3 = ModelDots(80, 40);
    EXPECT_EQ(curve[1], (TDocumentPathSegment{DSK_CurveTo, c1.x, c1.y, c2.x, c2.y, c3.x, c3.y}));
    EXPECT_EQ(images->GetAt(4)->GetGrState()->GetLineWidth(), rational64(8333, 1000));
    EXPECT_EQ(images->GetAt(5)->GetGrState()->GetLineWidth(), rational64(8333, 1000));
}

// Ghostscript scales its page by a tenth and widens its lines tenfold; other
// makers draw at a larger scale with thinner lines: both are 1 pt lines.
TEST_F(PdfPageModelTest, ALinesWidthIsScaledByTheMatrixItIsDrawnWith)
{
    Open(ModelSource({"q 0.1 0 0 0.1 0 0 cm 10 w 800 5000 m 3000 5000 l S Q\n"
                      "q 2 0 0 2 0 0 cm 0.5 w 40 200 m 150 200 l S Q\n"}));
    IDocumentVectorImages* images = Model()->GetVectorImages();
    ASSERT_EQ(images->GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(images->GetAt(i)->GetGrState()->GetLineWidth(), rational64(4167, 1000)) << i;
    }
}

// Font sizes of text runs, from the text state and the matrices it is drawn
// with: mirrored and squeezed text keep their size, text at size 0 gives no
// run and the rest of the page is still read.
TEST_F(PdfPageModelTest, TextRunsReportTheirSizeInDots)
{
    const struct {
        const char* content;
        int runs;
    } cases[] = {
        {"BT /F1 12 Tf 1 0 0 1 72 700 Tm (Hi) Tj ET", 1},
        {"BT /F1 1 Tf 12 0 0 12 72 650 Tm (Hi) Tj ET", 1},
        {"BT /F1 12 Tf 50 Tz 72 600 Td (Hi) Tj ET", 1},
        {"BT /F1 12 Tf 2 0 0 1 72 580 Tm (Hi) Tj ET", 1},
        {"BT /F1 -12 Tf 72 550 Td (Hi) Tj ET", 1},
        {"BT /F1 12 Tf -100 Tz 200 530 Td (Hi) Tj ET", 1},
        {"BT /F1 0 Tf 72 500 Td (Zero) Tj ET", 0},
        {"BT /F1 12 Tf 0 Tz 72 480 Td (Flat) Tj ET", 0},
        {"q 0 1 -1 0 300 300 cm BT /F1 12 Tf 0 0 Td (Hi) Tj ET Q", 1},
    };
    QByteArray content;
    for (const auto& c : cases) {
        // Tz is part of the graphics state: each case starts from 100.
        content += "q BT 100 Tz ET " + QByteArray(c.content) + " Q\n";
    }
    Open(ModelSource({content}));
    IDocumentTextBlocks* blocks = Model()->GetTextBlocks();
    ASSERT_EQ(blocks->GetCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < blocks->GetCount(); ++i) {
        IDocumentTextRuns* runs = blocks->GetAt(i)->GetTextRuns();
        ASSERT_EQ(runs->GetCount(), cases[i].runs) << cases[i].content;
        if (runs->GetCount() == 1) {
            EXPECT_EQ(runs->GetAt(0)->GetTextState().FontSize, rational64(50)) << cases[i].content;
            EXPECT_EQ(Text(runs->GetAt(0)), u"Hi") << cases[i].content;
        }
    }
    // The first run: its place, font and colours.
    IDocumentTextRun* run = blocks->GetAt(0)->GetTextRuns()->GetAt(0);
    const KV::CRect rect = run->GetRect();
    EXPECT_EQ(rect.left, 300);
    EXPECT_NEAR(rect.right, ModelDots(72 + 0.944 * 12, 0).x, 1) << "H and i are 722 and 222 thousandths wide";
    EXPECT_LT(rect.top, ModelDots(0, 700).y);
    EXPECT_GT(rect.bottom, ModelDots(0, 700).y);
    EXPECT_EQ(run->GetFont()->GetName(), KV::CString("Helvetica"));
    EXPECT_EQ(run->GetGrState()->GetFillColor(), 0);
}

// Runs share their model font through the cache, on one page and across
// pages, while any run holds it; a run outside the clip has an empty
// rectangle.
TEST_F(PdfPageModelTest, OneModelFontPerFontDictionary)
{
    Open(ModelSource({"BT /F1 12 Tf 72 700 Td (One) Tj ET BT /F1 10 Tf 72 600 Td (Two) Tj ET",
        "BT /F1 12 Tf 900 700 Td (Far) Tj ET"}));
    CPdfDocumentAuxDataImpl* first = Model(0);
    CPdfDocumentAuxDataImpl* second = Model(1);
    IDocumentFont* font = first->GetTextBlocks()->GetAt(0)->GetTextRuns()->GetAt(0)->GetFont();
    EXPECT_EQ(first->GetTextBlocks()->GetAt(1)->GetTextRuns()->GetAt(0)->GetFont(), font);
    IDocumentTextRun* far = second->GetTextBlocks()->GetAt(0)->GetTextRuns()->GetAt(0);
    EXPECT_EQ(far->GetFont(), font);
    EXPECT_EQ(CPdfDocumentFontImpl::CachedCount(), 1);
    EXPECT_TRUE(far->GetRect().IsRectEmpty());
    EXPECT_EQ(far->GetTextState().FontSize, rational64(50)) << "its values are still there";
}

// A Type 3 font needs a six-number FontMatrix; the failure is raised again
// on the next request (nothing was kept).
TEST_F(PdfPageModelTest, Type3FontsNeedTheirFontMatrix)
{
    Open(ModelSource({"BT /T3 12 Tf 72 700 Td (a) Tj ET BT /T3bad 12 Tf 72 600 Td (a) Tj ET"}));
    IDocumentTextBlocks* blocks = Model()->GetTextBlocks();
    ASSERT_EQ(blocks->GetCount(), 2);
    ASSERT_EQ(blocks->GetAt(1)->GetTextRuns()->GetCount(), 1);
    EXPECT_EQ(blocks->GetAt(0)->GetTextRuns()->GetAt(0)->GetTextState().FontSize, rational64(50));
    IDocumentTextRun* bad = blocks->GetAt(1)->GetTextRuns()->GetAt(0);
    EXPECT_EQ(Outcome([&] { bad->GetTextState(); }), "ERR_EN_BAD_PDF_OBJECT");
    EXPECT_EQ(Outcome([&] { bad->GetTextState(); }), "ERR_EN_BAD_PDF_OBJECT");
    EXPECT_EQ(GetCurrentDocContext(), nullptr);
}

// The paths and runs of a form land where the form puts them: scaled by the
// placement, moved by the form's own matrix. A form that draws itself is a
// bad object, not an endless walk.
TEST_F(PdfPageModelTest, FormsPlaceTheirContent)
{
    Open(ModelSource({ModelFormContent + "\nq 2 0 0 2 0 0 cm /Fm2 Do Q /Fm3 Do", "/Self Do"}));
    CPdfDocumentAuxDataImpl* model = Model(0);
    ASSERT_EQ(model->GetVectorImages()->GetCount(), 3);
    ASSERT_EQ(model->GetTextBlocks()->GetCount(), 3);
    const struct {
        double scale, dx;
        int size;
    } placed[] = {{1, 0, 50}, {2, 0, 100}, {1, 100, 50}};
    for (int i = 0; i < 3; ++i) {
        const KV::CPoint a = ModelDots(10 * placed[i].scale + placed[i].dx, 10 * placed[i].scale);
        const KV::CPoint b = ModelDots(60 * placed[i].scale + placed[i].dx, 30 * placed[i].scale);
        EXPECT_EQ(Segments(model->GetVectorImages()->GetAt(i))[0], (TDocumentPathSegment{DSK_Rectangle, a.x, a.y, b.x, b.y}))
            << i;
        IDocumentTextRun* run = model->GetTextBlocks()->GetAt(i)->GetTextRuns()->GetAt(0);
        EXPECT_EQ(run->GetTextState().FontSize, rational64(placed[i].size)) << i;
        EXPECT_EQ(run->GetRect().left, ModelDots(20 * placed[i].scale + placed[i].dx, 0).x) << i;
    }
    EXPECT_EQ(Outcome([&] { Model(1); }), "ERR_EN_BAD_PDF_OBJECT");
    EXPECT_EQ(GetCurrentDocContext(), nullptr);
}

// Converter values of a Letter page at 300 dpi: the page's value, a hairline
// kept one dot wide, and a form's value (its content matrix, then where it is
// drawn, then the page).
TEST_F(PdfPageModelTest, ConverterValuesOfPagesAndForms)
{
    Open(ModelSource({"q 2 0 0 2 10 20 cm /Fm3 Do Q"}));
    CPtr<IPDFPage> page = holder->GetDocument()->GetPage(0);
    const CConverterValue value = MakeConverterValue(page.Ptr(), ModelLetterClip, rational64(300, 72));
    EXPECT_EQ(ValueTransformPoint(value, 72, 72), KV::CPoint(300, 3000));
    const KV::CRect hairline = ValueTransformRect(value, CRationalRect{72, 72, rational64(72 * 1000 + 24, 1000), 144}, false);
    EXPECT_EQ(hairline.Width(), 1);
    EXPECT_EQ(ValueTransformRect(value, CRationalRect{-100, 72, -50, 144}, false), KV::CRect());

    CPtr<IPDEContent> content = page->GetContent();
    ASSERT_EQ(content->GetCount(), 1);
    const IPDEForm* form = KV::CheckCast<IPDEForm>(content->GetAt(0));
    const CRationalMatrix e = form->GetMatrix(), f = form->GetFormMatrix();
    const CConverterValue inForm = ValueForForm(value, form);
    const rational64 x(5), y(7);
    const rational64 fx = f.a * x + f.c * y + f.e, fy = f.b * x + f.d * y + f.f;
    EXPECT_EQ(ValueTransformPoint(inForm, x, y), ValueTransformPoint(value, e.a * fx + e.c * fy + e.e, e.b * fx + e.d * fy + e.f));
    EXPECT_EQ(inForm.Clip, ModelLetterClip);
}

// Widgets: text fields and check boxes (any on-state but "Off", or without
// appearances neither radio nor push button; the field type and flags
// inherited from the parent field), in /Annots order; everything else
// is left out. A widget outside the page keeps an empty rectangle.
TEST_F(PdfPageModelTest, TextFieldsAndCheckBoxesFromWidgets)
{
    const QByteArray appearance = "<< /N << /%1 50 0 R /Off 50 0 R >> >>";
    auto box = [&](const char* on) { return QByteArray(appearance).replace("%1", on); };
    const struct {
        int number;
        QByteArray text;
        const char* kept; // "Tx", "Btn" or ""
    } widgets[] = {
        {20, "<< /Subtype /Widget /FT /Tx /Rect [72 692 216 720] >>", "Tx"},
        {21, "<< /Subtype /Widget /FT /Btn /Rect [72 600 84 612] /AP " + box("On") + " >>", "Btn"},
        {22, "<< /Subtype /Widget /FT /Btn /Rect [72 580 84 592] /AP " + box("Yes") + " >>", "Btn"},
        {23, "<< /Subtype /Widget /FT /Btn /Rect [72 560 84 572] /AP " + box("Checked") + " >>", "Btn"},
        {24, "<< /Subtype /Widget /FT /Btn /Rect [72 540 84 552] /AP << /N << /Off 50 0 R >> >> >>", ""},
        {25, "<< /Subtype /Widget /FT /Btn /Rect [72 520 84 532] /AP << /N << /On 50 0 R >> >> >>", ""},
        {26, "<< /Subtype /Widget /Parent 40 0 R /Rect [72 480 216 500] >>", "Tx"},
        {27, "<< /Subtype /Widget /Parent 41 0 R /Rect [72 460 84 472] /AP " + box("1") + " >>", "Btn"},
        {28, "<< /Subtype /Widget /FT /Tx /Rect [1 2 3] >>", ""},
        {29, "<< /Subtype /Link /FT /Tx /Rect [72 400 216 420] >>", ""},
        {30, "<< /Subtype /Widget /FT /Ch /Rect [72 380 216 400] >>", ""},
        {31, "<< /Subtype /Widget /Rect [72 360 216 380] >>", ""},
        {32, "<< /Subtype /Widget /FT /Tx /Rect [700 800 750 850] >>", "Tx"},
        {33, "<< /Subtype /Widget /FT /Tx /Rect [216 340 72 320] >>", "Tx"},
        // Without appearances the flags tell: a button neither radio nor push
        // button is a check box.
        {34, "<< /Subtype /Widget /FT /Btn /Rect [72 300 84 312] /MK << /CA (4) >> >>", "Btn"},
        {35, "<< /Subtype /Widget /FT /Btn /Ff 32768 /Rect [72 280 84 292] >>", ""},
        {36, "<< /Subtype /Widget /FT /Btn /Ff 65536 /Rect [72 260 84 272] >>", ""},
        {37, "<< /Subtype /Widget /Parent 42 0 R /Rect [72 240 84 252] >>", ""},
        {38, "<< /Subtype /Widget /FT /Btn /Ff 2 /Rect [72 220 84 232] >>", "Btn"},
    };
    QByteArray annots = "[ 7 ";
    QByteArray extra = "40 0 obj << /FT /Tx /T (name) /Kids [26 0 R] >> endobj\n"
                       "41 0 obj << /FT /Btn /T (box) /Kids [27 0 R] >> endobj\n"
                       "42 0 obj << /FT /Btn /Ff 65536 /T (push) /Kids [37 0 R] >> endobj\n"
                       "50 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 12 12] /Length 0 >> stream\n\nendstream endobj\n";
    for (const auto& w : widgets) {
        annots += QByteArray::number(w.number) + " 0 R ";
        extra += QByteArray::number(w.number) + " 0 obj " + w.text + " endobj\n";
    }
    Open(ModelSource({"BT /F1 12 Tf 72 700 Td (Name) Tj ET"}, annots + "]", extra));
    CPdfDocumentAuxDataImpl* model = Model();
    std::vector<KV::CRect> fields, boxes;
    for (int i = 0; i < model->GetTextFields()->GetCount(); ++i) {
        fields.push_back(model->GetTextFields()->GetAt(i)->GetRect());
    }
    for (int i = 0; i < model->GetCheckBoxes()->GetCount(); ++i) {
        boxes.push_back(model->GetCheckBoxes()->GetAt(i)->GetRect());
    }
    std::vector<KV::CRect> expectedFields, expectedBoxes;
    for (const auto& w : widgets) {
        const std::string kept = w.kept;
        if (kept.empty()) {
            continue;
        }
        // The rectangle as the widget gives it, in dots, normalised and clipped.
        const QList<QByteArray> numbers = w.text.mid(w.text.indexOf("/Rect [") + 7).split(']').first().split(' ');
        const KV::CPoint p = ModelDots(numbers[0].toDouble(), numbers[1].toDouble());
        const KV::CPoint q = ModelDots(numbers[2].toDouble(), numbers[3].toDouble());
        KV::CRect rect(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y));
        KV::CRect clipped;
        clipped.IntersectRect(rect, ModelLetterClip);
        (kept == "Tx" ? expectedFields : expectedBoxes).push_back(clipped);
    }
    EXPECT_EQ(fields, expectedFields);
    EXPECT_EQ(boxes, expectedBoxes);
    EXPECT_TRUE(fields.back() != KV::CRect() && !fields.back().IsRectEmpty());
    EXPECT_TRUE(fields[fields.size() - 2].IsRectEmpty()) << "the widget off the page";
}

// Pages without widgets have empty collections; a loop in the field tree is
// a bad object.
TEST_F(PdfPageModelTest, FieldTreeLoopIsABadObject)
{
    Open(ModelSource({"", ""}, "[20 0 R]",
        "20 0 obj << /Subtype /Widget /Parent 21 0 R /Rect [72 72 144 144] >> endobj\n"
        "21 0 obj << /Parent 22 0 R /Kids [20 0 R] >> endobj\n"
        "22 0 obj << /Parent 21 0 R /Kids [21 0 R] >> endobj\n"));
    EXPECT_EQ(Outcome([&] { Model(0); }), "ERR_EN_BAD_PDF_OBJECT");
    CPdfDocumentAuxDataImpl* empty = Model(1);
    EXPECT_EQ(empty->GetTextFields()->GetCount(), 0);
    EXPECT_EQ(empty->GetCheckBoxes()->GetCount(), 0);
    EXPECT_EQ(empty->GetVectorImages()->GetCount(), 0);
    EXPECT_EQ(empty->GetTextBlocks()->GetCount(), 0);
}

// Damaged copies of a page with paths, forms, text, widgets and structure,
// walked through the whole model of every page and the structure of its
// marked content: checked errors only.
TEST_F(PdfPageModelTest, DamagedCopiesGiveCheckedErrorsOnly)
{
    QByteArray source = ModelSource(
        {"1 w 72 72 144 72 re S q 0.8660254 0.5 -0.5 0.8660254 300 300 cm 0 0 100 50 re f Q\n"
         "/P << /MCID 0 >> BDC BT /F1 12 Tf 72 700 Td (Hello) Tj ET EMC q 2 0 0 2 0 0 cm /Fm2 Do Q\n"
         "BT /T3 12 Tf 72 600 Td (a) Tj ET",
            "/Fm3 Do"},
        "[20 0 R 21 0 R]",
        "20 0 obj << /Subtype /Widget /FT /Tx /Rect [72 692 216 720] >> endobj\n"
        "21 0 obj << /Subtype /Widget /FT /Btn /Rect [72 600 84 612] /AP << /N << /On 50 0 R /Off 50 0 R >> >> >> endobj\n"
        "50 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 12 12] /Length 0 >> stream\n\nendstream endobj\n"
        "60 0 obj << /Type /StructTreeRoot /K 61 0 R /ParentTree 62 0 R >> endobj\n"
        "61 0 obj << /Type /StructElem /S /P /P 60 0 R /Pg 100 0 R /K 0 >> endobj\n"
        "62 0 obj << /Nums [0 [61 0 R]] >> endobj\n")
        .replace("/Type /Catalog /Pages 2 0 R", "/Type /Catalog /Pages 2 0 R /StructTreeRoot 60 0 R /MarkInfo << /Marked true >>")
        .replace("/Contents 101 0 R", "/Contents 101 0 R /StructParents 0");
    const QString plain = dir.filePath(QStringLiteral("plain-source.pdf"));
    const QString written = dir.filePath(QStringLiteral("plain.pdf"));
    WriteAll(plain, source);
    RunQpdf({QStringLiteral("--static-id"), plain, written});
    const QString damaged = dir.filePath(QStringLiteral("damaged.pdf"));
    RegisterPageContentLayer();
    int built = 0;
    auto check = [](const std::string& outcome, const std::string& what) {
        EXPECT_TRUE(outcome == "ok" || outcome.rfind("ERR_", 0) == 0) << what << ": " << outcome;
    };
    ForEachDamagedCopy(ReadAll(written), "page model", [&](const QByteArray& bytes, const std::string& what) {
        WriteAll(damaged, bytes);
        CPtr<CPDFDocumentHolder> opened;
        check(Outcome([&] { opened = new CPDFDocumentHolder(Wide(damaged), u""); }), what);
        if (!opened) {
            return;
        }
        int pages = 0;
        check(Outcome([&] { pages = opened->GetDocument()->GetPageCount(); }), what);
        for (int p = 0; p < pages; ++p) {
            CPtr<CPdfDocumentAuxDataImpl> model;
            check(Outcome([&] { model = new CPdfDocumentAuxDataImpl(opened.Ptr(), p, rational64(300), ModelLetterClip); }),
                what);
            if (!model) {
                continue;
            }
            ++built;
            check(Outcome([&] {
                KV::CArray<TDocumentPathSegment> segments;
                for (int i = 0; i < model->GetVectorImages()->GetCount(); ++i) {
                    model->GetVectorImages()->GetAt(i)->GetSegments(segments);
                    model->GetVectorImages()->GetAt(i)->GetGrState()->GetLineWidth();
                }
                for (IDocumentAnnotations* widgets : {model->GetTextFields(), model->GetCheckBoxes()}) {
                    for (int i = 0; i < widgets->GetCount(); ++i) {
                        widgets->GetAt(i)->GetRect();
                    }
                }
            }),
                what);
            for (int b = 0; b < model->GetTextBlocks()->GetCount(); ++b) {
                IDocumentTextRuns* runs = model->GetTextBlocks()->GetAt(b)->GetTextRuns();
                for (int r = 0; r < runs->GetCount(); ++r) {
                    IDocumentTextRun* run = runs->GetAt(r);
                    check(Outcome([&] { run->GetFont()->GetName(); }), what);
                    check(Outcome([&] { run->GetTextState(); }), what);
                    check(Outcome([&] { run->GetGrState(); }), what);
                    check(Outcome([&] {
                        for (int c = 0; c < run->GetCharCount(); ++c) {
                            run->GetChar(c);
                        }
                    }),
                        what);
                }
            }
        }
        // The structure of the page's marked content.
        std::function<void(IPDFSElement*, int)> walkStructure = [&](IPDFSElement* element, int depth) {
            if (element == nullptr || depth > 8) {
                return;
            }
            element->GetDict();
            for (int i = 0; i < element->GetObjects()->GetCount(); ++i) {
                element->GetObjects()->GetAt(i);
            }
            for (int i = 0; i < element->GetContentElements()->GetCount(); ++i) {
                element->GetContentElements()->GetAt(i);
            }
            for (int i = 0; i < element->GetChildren()->GetCount(); ++i) {
                walkStructure(element->GetChildren()->GetAt(i), depth + 1);
            }
        };
        for (int p = 0; p < pages; ++p) {
            check(Outcome([&] {
                CPtr<IPDEContent> content = opened->GetDocument()->GetPage(p)->GetContent();
                for (int i = 0; i < content->GetCount(); ++i) {
                    if (content->GetAt(i)->GetKind() == PDEContainerKind) {
                        walkStructure(KV::CheckCast<IPDEContainer>(content->GetAt(i))->GetStructElement().Ptr(), 0);
                    }
                }
            }),
                what);
        }
        EXPECT_EQ(GetCurrentDocContext(), nullptr) << what;
    });
    EXPECT_GT(built, 0);
}

// The page Qt's QPdfWriter writes and its pdftocairo rewrite, at 300 dpi: each
// run lies on the baseline of a text Qt drew, starting where Qt started it,
// at Qt's size; the framed box and the two lines are where Qt drew them.
TEST_F(PdfPageModelTest, PagesOfOtherToolsLandWhereQtDrewThem)
{
    const COtherToolsPage& drawn = OtherToolsPage();
    const double dots = 300.0 / 72;
    for (const QString& file : {drawn.QtFile, drawn.CairoFile}) {
        SCOPED_TRACE(file.toStdString());
        models.clear();
        holder = nullptr;
        RegisterPageContentLayer();
        holder = new CPDFDocumentHolder(Wide(file), KV::CUnicodeString());
        CPdfDocumentAuxDataImpl* model = Model();

        std::vector<int> firstLeft(drawn.Texts.size(), INT_MAX);
        int runs = 0;
        for (int b = 0; b < model->GetTextBlocks()->GetCount(); ++b) {
            IDocumentTextRuns* blockRuns = model->GetTextBlocks()->GetAt(b)->GetTextRuns();
            for (int r = 0; r < blockRuns->GetCount(); ++r, ++runs) {
                IDocumentTextRun* run = blockRuns->GetAt(r);
                const KV::CRect rect = run->GetRect();
                // The text whose baseline crosses the run and whose advance holds it.
                int found = -1;
                for (std::size_t t = 0; t < drawn.Texts.size(); ++t) {
                    const COtherToolsText& text = drawn.Texts[t];
                    const double baseline = text.Baseline.y() * dots;
                    const double left = text.Baseline.x() * dots, right = (text.Baseline.x() + text.Advance) * dots;
                    if (rect.top - 2 <= baseline && baseline <= rect.bottom + 2 && rect.left >= left - 2
                        && rect.right <= right + 2) {
                        found = static_cast<int>(t);
                    }
                }
                ASSERT_GE(found, 0) << "a run at " << rect.left << ", " << rect.top << " - " << rect.right << ", "
                                    << rect.bottom << " lies on no text Qt drew";
                firstLeft[static_cast<std::size_t>(found)] = std::min(firstLeft[static_cast<std::size_t>(found)], rect.left);
                const double size = static_cast<double>(run->GetTextState().FontSize.Numerator())
                    / static_cast<double>(run->GetTextState().FontSize.Denominator());
                EXPECT_NEAR(size, drawn.Texts[static_cast<std::size_t>(found)].PointSize * dots, 0.01)
                    << drawn.Texts[static_cast<std::size_t>(found)].Text.toStdString();
            }
        }
        EXPECT_GE(runs, static_cast<int>(drawn.Texts.size()));
        for (std::size_t t = 0; t < drawn.Texts.size(); ++t) {
            EXPECT_NEAR(firstLeft[t], drawn.Texts[t].Baseline.x() * dots, 2) << drawn.Texts[t].Text.toStdString();
        }

        // The box and the lines, each one vector image whose points span
        // what Qt drew. Qt writes a thin pen as the filled outline of the
        // stroke (two closed runs of lines for the box), so the segments are
        // compared by the box they span; a stroked line also by its width.
        auto spans = [&](const KV::CArray<TDocumentPathSegment>& segments, const QRectF& qt) {
            int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
            for (int k = 0; k < segments.Size(); ++k) {
                const TDocumentPathSegment& s = segments[k];
                const int used = s.kind == DSK_ClosePath ? 0 : s.kind == DSK_CurveTo ? 3 : s.kind >= DSK_CurveToFrom ? 2 : 1;
                const int xs[3] = {s.x1, s.x2, s.x3}, ys[3] = {s.y1, s.y2, s.y3};
                for (int p = 0; p < used; ++p) {
                    left = std::min(left, xs[p]);
                    right = std::max(right, xs[p]);
                    top = std::min(top, ys[p]);
                    bottom = std::max(bottom, ys[p]);
                }
            }
            return std::abs(left - qt.left() * dots) <= 2 && std::abs(right - qt.right() * dots) <= 2
                && std::abs(top - qt.top() * dots) <= 2 && std::abs(bottom - qt.bottom() * dots) <= 2;
        };
        bool frame = false;
        std::vector<bool> lines(drawn.Lines.size(), false);
        for (int i = 0; i < model->GetVectorImages()->GetCount(); ++i) {
            IDocumentVectorImage* image = model->GetVectorImages()->GetAt(i);
            const KV::CArray<TDocumentPathSegment> segments = Segments(image);
            frame = frame || spans(segments, drawn.Frame);
            for (std::size_t l = 0; l < drawn.Lines.size(); ++l) {
                if (!spans(segments, QRectF(drawn.Lines[l].From, drawn.Lines[l].To).normalized())) {
                    continue;
                }
                lines[l] = true;
                if ((image->GetAttributes() & DVI_Stroke) != 0) {
                    const rational64 width = image->GetGrState()->GetLineWidth();
                    EXPECT_NEAR(static_cast<double>(width.Numerator()) / static_cast<double>(width.Denominator()),
                        drawn.Lines[l].Width * dots, 0.01)
                        << "line " << l;
                }
            }
        }
        EXPECT_TRUE(frame) << "the framed box";
        for (std::size_t l = 0; l < drawn.Lines.size(); ++l) {
            EXPECT_TRUE(lines[l]) << "line " << l;
        }
    }
}

} // namespace
