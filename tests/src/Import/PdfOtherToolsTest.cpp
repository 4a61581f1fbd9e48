// Text of pages other tools wrote: Qt's QPdfWriter (Type0 TrueType fonts,
// one glyph per show, a flipped text matrix) and its pdftocairo rewrite
// (subset TrueType and Type0 fonts), read through the whole page model and
// compared with what Qt drew and with what pdftotext reads.
#include "Import/ObjectCache.h"
#include "Import/PageContent.h"
#include "Import/PdfDocument.h"
#include "Import/PdfDocumentHolder.h"
#include "OtherToolsFixtures.h"

#include <gtest/gtest.h>

#include <QPointF>
#include <QRectF>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace Import;
using namespace ImportTestFixtures;
using KV::CPtr;

// One run as the tests read it: its text, box and character origins in PDF
// points.
struct CReadRun {
    QString Text;
    QRectF Box; // x from left to right, y from bottom to top
    // One origin for each character of Text, in the same order, since both grow together in
    // CollectRuns.
    std::vector<QPointF> Origins;
};

double Points(const rational64& value)
{
    return FixedToRationalConversion::ToDouble(value);
}

// Walks the content depth first and appends runs in content order, going into forms and
// containers; other elements are skipped. No form matrix is applied here, so a run inside a form
// keeps the coordinates it reports.
void CollectRuns(IPDEContent* content, std::vector<CReadRun>& runs)
{
    for (int i = 0; i < content->GetCount(); ++i) {
        IPDEElement* element = content->GetAt(i);
        if (auto* form = dynamic_cast<IPDEForm*>(element)) {
            CollectRuns(form->GetContent().Ptr(), runs);
        } else if (auto* container = dynamic_cast<IPDEContainer*>(element)) {
            CollectRuns(container->GetContent().Ptr(), runs);
        } else if (auto* text = dynamic_cast<IPDEText*>(element)) {
            for (int r = 0; r < text->GetCount(); ++r) {
                IPDETextRun* run = text->GetAt(r);
                CReadRun read;
                const CRationalRect box = run->GetBBox();
                // The lower edge y0 goes in as Qt's top, so box.top() is the lower edge and
                // box.bottom() the upper one, which the comparisons with the baseline rely on.
                read.Box = QRectF(QPointF(Points(box.x0), Points(box.y0)), QPointF(Points(box.x1), Points(box.y1)));
                for (int c = 0; c < run->GetCharCount(); ++c) {
                    CPDECharInfo info;
                    run->GetChar(c, info);
                    read.Text += QChar(info.Unicode);
                    read.Origins.emplace_back(Points(info.OriginX), Points(info.OriginY));
                }
                runs.push_back(read);
            }
        }
    }
}

// Spaces are dropped before comparing, so only the other characters and their order count. The
// text is taken by value, which leaves the caller's string unchanged.
QString WithoutSpace(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// The parameter picks the page: false reads the file Qt wrote, true its pdftocairo rewrite.
class PdfOtherToolsTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        RegisterPageContentLayer();
        const COtherToolsPage& page = OtherToolsPage();
        path = GetParam() ? page.CairoFile : page.QtFile;
    }
    void TearDown() override
    {
        // The counts are read before Terminate, while the library client is still up; anything a
        // test still held would show here.
        CObjectCache& cache = CObjectCache::Get();
        EXPECT_EQ(cache.GetElementCount() + cache.GetContentCount() + cache.GetTextRunCount() + cache.GetFontCount(), 0);
        EXPECT_EQ(CPdfLibClient::Get().GetRefCount(), 0);
        CPdfLibClient::Get().Terminate();
    }
    // The holder and document are released on return; the runs hold plain copies, so they outlive
    // both and TearDown can expect zero counts.
    std::vector<CReadRun> ReadRuns()
    {
        std::vector<CReadRun> runs;
        CPtr<CPDFDocumentHolder> holder(new CPDFDocumentHolder(Wide(path), KV::CUnicodeString()));
        CPtr<IPDFDocument> document(holder->GetDocument());
        // EXPECT, because ASSERT needs a function that returns void.
        EXPECT_EQ(document->GetPageCount(), 1);
        CollectRuns(document->GetPage(0)->GetContent().Ptr(), runs);
        return runs;
    }
    QString path;
};

TEST_P(PdfOtherToolsTest, TheRunsReadAsPdftotextReads)
{
    QString joined;
    for (const CReadRun& run : ReadRuns()) {
        joined += run.Text;
    }
    EXPECT_EQ(WithoutSpace(joined).toStdString(), WithoutSpace(PdfToTextRaw(path)).toStdString());
}

TEST_P(PdfOtherToolsTest, EachTextsRunsLieWhereQtDrewIt)
{
    const COtherToolsPage& page = OtherToolsPage();
    const std::vector<CReadRun> runs = ReadRuns();
    // Carries on from text to text, so each run is used at most once.
    std::size_t next = 0;
    for (const COtherToolsText& drawn : page.Texts) {
        SCOPED_TRACE(drawn.Text.toStdString());
        // The runs that together hold the text, in order.
        QString text;
        QRectF box;
        std::vector<QPointF> origins;
        // Takes runs until enough non-space characters are gathered: for "Hello world" (10), runs
        // "Hel", "lo wo" and "rld" give 3, 7 and 10, and the loop stops. A blank run after that
        // goes to the next text.
        while (next < runs.size() && WithoutSpace(text).size() < WithoutSpace(drawn.Text).size()) {
            text += runs[next].Text;
            box = box.isNull() ? runs[next].Box : box.united(runs[next].Box);
            origins.insert(origins.end(), runs[next].Origins.begin(), runs[next].Origins.end());
            ++next;
        }
        // A mismatch ends the test, since later texts would be paired with the wrong runs. For a
        // text that isn't blank, passing also means origins has an entry for front() below.
        ASSERT_EQ(WithoutSpace(text).toStdString(), WithoutSpace(drawn.Text).toStdString());
        const QPointF baseline = page.ToPdf(drawn.Baseline);
        EXPECT_NEAR(box.left(), baseline.x(), 1);
        EXPECT_NEAR(box.right(), baseline.x() + drawn.Advance, 1);
        EXPECT_LT(box.top(), baseline.y() + 1) << "the box reaches below the baseline";
        EXPECT_GT(box.bottom(), baseline.y() + drawn.Ascent / 2) << "and well above it";
        // At 12 points the box must end less than 18 points above the baseline.
        EXPECT_LT(box.bottom(), baseline.y() + drawn.PointSize * 1.5);
        EXPECT_NEAR(origins.front().x(), baseline.x(), 1);
        for (const QPointF& origin : origins) {
            EXPECT_NEAR(origin.y(), baseline.y(), 1);
        }
    }
    EXPECT_EQ(next, runs.size()) << "no runs beyond Qt's texts";
}

// The returned word becomes the last part of the test's name, so it must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(QtAndCairo, PdfOtherToolsTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Pdftocairo" : "QPdfWriter"; });

} // namespace
