// Page content of the import: the library's interpreter and the element
// wrappers over it (paths, rectangles, forms, images, shadings, marked
// content and the structure tree), forms that draw themselves, damaged
// contents, and pages that Qt and pdftocairo wrote. Fixtures are hand-written
// objects that the qpdf tool makes into files.
#include "Import/CosObjects.h"
#include "Import/ObjectCache.h"
#include "Import/PageContent.h"
#include "Import/PdfDocument.h"
#include "Import/PdfDocumentHolder.h"
#include "PdfTestFixtures.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>
#include <functional>
#include <string>

namespace {

using namespace Import;
using namespace ImportTestFixtures;
using KV::CPtr;

// Writes one indirect object. The generation is always 0, which is what the "n 0 R" references in
// the fixtures expect. The body goes in unchanged, so it must be one complete PDF value with its
// own brackets.
QByteArray Obj(int number, const QByteArray& body)
{
    return QByteArray::number(number) + " 0 obj " + body + " endobj\n";
}

// The dictionary is passed without its << >>, since /Length is added inside them. The length
// counts the data alone and not the line break before endstream: "1 1 m 3 4 l S" gives /Length 13.
QByteArray StreamObj(int number, const QByteArray& dictionary, const QByteArray& data)
{
    return QByteArray::number(number) + " 0 obj << " + dictionary + " /Length " + QByteArray::number(data.size())
        + " >> stream\n" + data + "\nendstream endobj\n";
}

// One page of 200 × 200 points with the content and resources given, a
// structure tree whose one element names MCID 0 of the page, and the
// further objects.
QByteArray ContentPageSource(const QByteArray& content, const QByteArray& resources, const QByteArray& objects)
{
    // Numbers 1 to 4 and 20 to 22 are taken here, so the further objects must use others. The
    // page's /StructParents 0 selects the entry for key 0 in /Nums, and MCID 0 is then index 0 of
    // that entry's array, which is object 21. No cross-reference table is written: qpdf builds one
    // when it makes the file.
    return "%PDF-1.5\n" + Obj(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 20 0 R >>")
        + Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        + Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources " + resources
                + " /StructParents 0 >>")
        + StreamObj(4, "", content) + Obj(20, "<< /Type /StructTreeRoot /K 21 0 R /ParentTree 22 0 R >>")
        + Obj(21, "<< /Type /StructElem /S /Span /P 20 0 R /Pg 3 0 R /K 0 >>") + Obj(22, "<< /Nums [0 [21 0 R]] >>")
        + objects + "trailer << /Root 1 0 R >>\n%%EOF\n";
}

// Paths, a form, marked content, an image, an inline image, a shading, a
// place and a text object, with a few operators given wrong operands.
QByteArray ContentMainSource()
{
    // The third line holds the faults: "10 re" has one operand of four, "1 2 l" has no current
    // point to start from, and /NoSuch is in no resource dictionary. The dash array has 14 entries
    // to go past the 11 that are kept. The inline image is 2 × 2 pixels of 8-bit gray, hence the 4
    // bytes "abcd". Changing the order here moves the element indexes that the tests use.
    const QByteArray content = "0 0 m 10 0 l h S\n"
                               "10 20 30 40 re f\n"
                               "10 re f 1 2 l S /NoSuch cs /NoSuch Do\n"
                               "1 0.5 0 rg 0 0 1 RG 2 w [1 2 3 4 5 6 7 8 9 10 11 12 13 14] 0.5 d 0 0 5 5 re B\n"
                               "/Fm1 Do\n"
                               "/Span <</MCID 0>> BDC 50 50 10 10 re f EMC\n"
                               "q 100 0 0 50 20 30 cm /Im1 Do Q\n"
                               "q 10 0 0 10 0 0 cm BI /W 2 /H 2 /BPC 8 /CS /G ID abcd EI Q\n"
                               "/P0 MP /Sh1 sh\n"
                               "BT /F1 12 Tf 72 712 Td (Hello) Tj ET\n";
    // Names only what should be found. /NoSuch is left out on purpose, so that the lookups for it
    // fail.
    const QByteArray resources = "<< /XObject << /Fm1 6 0 R /Im1 7 0 R >> /Shading << /Sh1 8 0 R >> >>";
    // The image data is 24 bytes because 4 × 2 pixels with 3 components of 8 bits need exactly
    // that many. The form's matrix doubles its coordinates, so a result in page space can be told
    // from one in the form's own space.
    const QByteArray objects = StreamObj(6, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 0 0]",
                                   "1 1 m 3 4 l S")
        + StreamObj(7, "/Type /XObject /Subtype /Image /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB",
            QByteArray(24, 'z'))
        + Obj(8, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /BBox [0 0 20 20]"
                 " /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >>");
    return ContentPageSource(content, resources, objects);
}

// A form that draws itself, and two forms that draw each other.
QByteArray FormCycleSource()
{
    // Both forms of the pair and the self-drawing one carry their own /Resources, so each name is
    // resolved inside the form: 10 leads to 10, and 11 leads to 12 and back to 11.
    const QByteArray form = "/Type /XObject /Subtype /Form /BBox [0 0 10 10]";
    return ContentPageSource("/A Do /B Do", "<< /XObject << /A 10 0 R /B 11 0 R >> >>",
        StreamObj(10, form + " /Resources << /XObject << /A 10 0 R >> >>", "0 0 1 1 re f /A Do")
            + StreamObj(11, form + " /Resources << /XObject << /C 12 0 R >> >>", "/C Do")
            + StreamObj(12, form + " /Resources << /XObject << /B 11 0 R >> >>", "/B Do"));
}

// A content stream whose filter cannot decode it.
QByteArray UndecodableSource()
{
    // The data claims /FlateDecode but is plain text. Its first byte, 't' (0x74), has 4 in the low
    // half where a zlib header needs 8, so decoding fails at the start. There is no structure
    // tree, as the test reads nothing but the page content.
    return "%PDF-1.5\n" + Obj(1, "<< /Type /Catalog /Pages 2 0 R >>") + Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        + Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>")
        + StreamObj(4, "/Filter /FlateDecode", "this is not deflate data at all") + "trailer << /Root 1 0 R >>\n%%EOF\n";
}

// The files are made once and shared by the tests, so a test that needs a changed copy must write
// it under another name in Folder(). The temporary directory is removed with this object when the
// process ends.
class ContentFixtures {
public:
    static ContentFixtures& Get()
    {
        // Built on the first call, so the qpdf runs happen once and not for each test.
        static ContentFixtures fixtures;
        return fixtures;
    }
    QString Main, Cycle, BadStream;
    // Writes the source beside the result and lets qpdf turn it into a regular file. The name must
    // be unique, as it names both files. --static-id fixes the file identifier, so the bytes do
    // not differ from run to run for that reason, which keeps the damaged copies of "main"
    // repeatable.
    QString Make(const QString& name, const QByteArray& source)
    {
        const QString raw = dir.filePath(name + QStringLiteral(".src"));
        const QString made = dir.filePath(name + QStringLiteral(".pdf"));
        WriteAll(raw, source);
        RunQpdf({QStringLiteral("--static-id"), raw, made});
        return made;
    }
    QString Folder() const { return dir.path(); }

private:
    ContentFixtures()
    {
        Main = Make(QStringLiteral("main"), ContentMainSource());
        Cycle = Make(QStringLiteral("cycle"), FormCycleSource());
        // qpdf would refuse to decode it too: it is written as it stands.
        BadStream = dir.filePath(QStringLiteral("bad.pdf"));
        // The inner Make is an argument, so it has finished and its file exists before this second
        // qpdf run starts. --stream-data=preserve keeps the stream and its filter untouched.
        RunQpdf({QStringLiteral("--static-id"), QStringLiteral("--stream-data=preserve"),
            Make(QStringLiteral("bad-source"), UndecodableSource()), BadStream});
    }
    QTemporaryDir dir;
};

int HeldElements()
{
    // The tests use this as a leak counter: it must be back at 0 once the wrappers are released.
    // It asks the library's wrapper, so the library has to be loaded.
    return CPdfLibClient::Get().GetWrapper()->GetHeldElementCount();
}

class PdfContentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixtures come first, so that a test never starts without its files. The layer is
        // registered before each test, as TearDown terminates the library after each one.
        ContentFixtures::Get();
        RegisterPageContentLayer();
    }
    void TearDown() override
    {
        // Runs after the test body's local pointers are gone, so the four counts cover whatever
        // the test failed to release. They are read before Terminate, so they show the state that
        // the test itself left.
        CObjectCache& cache = CObjectCache::Get();
        EXPECT_EQ(cache.GetElementCount() + cache.GetContentCount() + cache.GetObjectCount()
                + cache.GetStructElementCount(),
            0);
        EXPECT_EQ(CPdfLibClient::Get().GetRefCount(), 0);
        // A context still current here means that a switch made during the test was not undone.
        EXPECT_EQ(GetCurrentDocContext(), nullptr);
        CPdfLibClient::Get().Terminate();
    }
    static CPtr<IPDFDocument> Open(const QString& path)
    {
        // The holder is local, so its reference ends on return and the caller keeps only the
        // document. Errors on opening pass through to the caller, which is why the damaged-copies
        // test calls this inside Outcome.
        CPtr<CPDFDocumentHolder> holder(new CPDFDocumentHolder(Wide(path), KV::CUnicodeString()));
        return CPtr<IPDFDocument>(holder->GetDocument());
    }
};

// Casts and records a failure if the element is of another type. The check is not fatal because
// GoogleTest's fatal assertions work only in functions that return void. The pointer returned is
// borrowed, so the content that holds the element must stay alive while it is used.
template <class T>
T* ElementAs(IPDEElement* element)
{
    auto* typed = dynamic_cast<T*>(element);
    EXPECT_NE(typed, nullptr);
    return typed;
}

// With transform set, the points come in page coordinates, otherwise in the path's own. The form's
// line end (3, 4) reads as (6, 8) with it, because the form's matrix doubles.
KV::CArray<CPDEPathSegment> Segments(IPDEElement* element, bool transform)
{
    KV::CArray<CPDEPathSegment> segments;
    ElementAs<IPDEPath>(element)->GetSegments(segments, transform);
    return segments;
}

CRationalPoint Point(double x, double y)
{
    // Gives the fixed-point form the expected points are compared in, rounded to the nearest
    // 1/65536: 10 becomes 655360/65536. The comparisons are exact, with no tolerance.
    return CRationalPoint{rational64(static_cast<std::int64_t>(std::lround(x * 65536)), 65536),
        rational64(static_cast<std::int64_t>(std::lround(y * 65536)), 65536)};
}

TEST_F(PdfContentTest, TheElementsOfAPageInDrawingOrder)
{
    CPtr<IPDFDocument> document = Open(ContentFixtures::Get().Main);
    CPtr<IPDFPage> page = document->GetPage(0);
    CPtr<IPDEContent> content = page->GetContent();
    // Paths with wrong operands, the unknown resources and the text object
    // (the text layer's) make no elements.
    const int kinds[] = {PDEPathKind, PDEPathKind, PDEPathKind, PDEFormKind, PDEContainerKind, PDEImageKind,
        PDEImageKind, PDEPlaceKind, PDEShadingKind};
    // Collected only for the failure message, so that a wrong count also shows which kinds were
    // found.
    std::string listed;
    for (int i = 0; i < content->GetCount(); ++i) {
        listed += std::to_string(content->GetAt(i)->GetKind()) + " ";
    }
    // Fatal, because the loop below indexes kinds by the content's count. The nine come from the
    // valid operators in order; the rectangle between BDC and EMC is not among them, as it belongs
    // to the container at index 4.
    ASSERT_EQ(content->GetCount(), static_cast<int>(std::size(kinds))) << listed;
    for (int i = 0; i < content->GetCount(); ++i) {
        EXPECT_EQ(content->GetAt(i)->GetKind(), kinds[i]) << "element " << i;
        // Asks the page for its content again and compares addresses: the second call must give
        // the same wrappers, not equal copies.
        EXPECT_EQ(content->GetAt(i), page->GetContent()->GetAt(i)) << "one wrapper per handle";
    }
    // A line closed: move-to, line-to, close-path; stroked.
    KV::CArray<CPDEPathSegment> line = Segments(content->GetAt(0), false);
    ASSERT_EQ(line.Size(), 3);
    EXPECT_EQ(line[0], (CPDEPathSegment{0, Point(0, 0), {}, {}}));
    EXPECT_EQ(line[1], (CPDEPathSegment{1, Point(10, 0), {}, {}}));
    // A close-path has no points of its own, so all three stay at their defaults.
    EXPECT_EQ(line[2], (CPDEPathSegment{6, {}, {}, {}}));
    // The values combine: 1 for a stroke, 2 for a fill, and 3 for both, as the path at index 2
    // shows.
    EXPECT_EQ(ElementAs<IPDEPath>(content->GetAt(0))->GetPaintOp(), 1);
    // A rectangle: its far corner; filled by the non-zero rule.
    KV::CArray<CPDEPathSegment> rect = Segments(content->GetAt(1), true);
    ASSERT_EQ(rect.Size(), 1);
    // "10 20 30 40 re" gives width and height, while the segment holds the opposite corner: 10 +
    // 30 = 40 and 20 + 40 = 60.
    EXPECT_EQ(rect[0], (CPDEPathSegment{5, Point(10, 20), Point(40, 60), {}}));
    EXPECT_EQ(ElementAs<IPDEPath>(content->GetAt(1))->GetPaintOp(), 2);
    EXPECT_EQ(content->GetAt(1)->GetBBox(), (CRationalRect{10, 20, 40, 60}));
    // Fill and stroke, with the state it was drawn in; the dash keeps 11.
    EXPECT_EQ(ElementAs<IPDEPath>(content->GetAt(2))->GetPaintOp(), 3);
    CPtr<IPDEGraphicsState> state = ElementAs<IPDEPath>(content->GetAt(2))->GetGraphicsState();
    // Red is the lowest byte. "1 0.5 0 rg" gives red FF, green 0.5 × 255 = 127.5 rounded up to 80,
    // and blue 00.
    EXPECT_EQ(state->GetFillColor().Color, 0x000080FF);
    EXPECT_EQ(state->GetFillColor().Family, ColorFamilyDeviceRGB);
    // "0 0 1 RG" is pure blue, which lies in the third byte from the right.
    EXPECT_EQ(state->GetStrokeColor().Color, 0x00FF0000);
    EXPECT_EQ(state->GetLineWidth(), KV::rational(2));
    EXPECT_EQ(state->GetDash().Count, 11);
    // The last entry kept: index 10 holds the eleventh of the 14 values, and 12 to 14 are dropped.
    EXPECT_EQ(state->GetDash().Values[10], KV::rational(11));
    EXPECT_EQ(state->GetDash().Phase, KV::rational(1, 2));
    // The first path's state: black, as a page starts.
    EXPECT_EQ(ElementAs<IPDEPath>(content->GetAt(0))->GetGraphicsState()->GetStrokeColor().Color, 0);
}

TEST_F(PdfContentTest, FormsImagesShadingsAndPlaces)
{
    CPtr<IPDFDocument> document = Open(ContentFixtures::Get().Main);
    CPtr<IPDEContent> content = document->GetPage(0)->GetContent();
    auto* form = ElementAs<IPDEForm>(content->GetAt(3));
    EXPECT_EQ(form->GetFormMatrix(), (CRationalMatrix{2, 0, 0, 2, 0, 0}));
    EXPECT_EQ(form->GetFormBBox(), (CRationalRect{0, 0, 10, 10}));
    // The form's box is its /BBox put through its matrix: 10 × 2 = 20 on both axes.
    EXPECT_EQ(form->GetBBox(), (CRationalRect{0, 0, 20, 20}));
    CPtr<IPDFObject> formObject = form->GetCosObject();
    ASSERT_NE(dynamic_cast<IPDFStreamObject*>(formObject.Ptr()), nullptr);
    EXPECT_EQ(dynamic_cast<IPDFStreamObject*>(formObject.Ptr())->GetDict()->Get("Subtype")->GetType(), CosName);
    CPtr<IPDEContent> inner = form->GetContent();
    ASSERT_EQ(inner->GetCount(), 1);
    // The form's matrix is concatenated: its line lies on the page at twice
    // its size.
    EXPECT_EQ(inner->GetAt(0)->GetMatrix(), (CRationalMatrix{2, 0, 0, 2, 0, 0}));
    KV::CArray<CPDEPathSegment> line = Segments(inner->GetAt(0), true);
    ASSERT_EQ(line.Size(), 2);
    EXPECT_EQ(line[1].Point1, Point(6, 8));

    auto* image = ElementAs<IPDEImage>(content->GetAt(5));
    EXPECT_EQ(image->GetMatrix(), (CRationalMatrix{100, 0, 0, 50, 20, 30}));
    // An image fills the unit square, which the matrix maps to x from 20 to 20 + 100 and y from 30
    // to 30 + 50.
    EXPECT_EQ(image->GetBBox(), (CRationalRect{20, 30, 120, 80}));
    const CPDEImageAttributes attributes = image->GetAttributes();
    EXPECT_EQ(attributes.Width, 4);
    EXPECT_EQ(attributes.Height, 2);
    EXPECT_EQ(attributes.BitsPerComponent, 8);
    EXPECT_EQ(image->GetColorSpaceFamily(), ColorFamilyDeviceRGB);
    EXPECT_EQ(image->GetComponentCount(), 3);
    CPtr<IPDFObject> imageObject = image->GetCosObject();
    ASSERT_NE(dynamic_cast<IPDFStreamObject*>(imageObject.Ptr()), nullptr);
    CPtr<IPDFObject> width = dynamic_cast<IPDFStreamObject*>(imageObject.Ptr())->GetDict()->Get("Width");
    ASSERT_NE(dynamic_cast<IPDFIntObject*>(width.Ptr()), nullptr);
    EXPECT_EQ(dynamic_cast<IPDFIntObject*>(width.Ptr())->GetValue(), 4);
    // 100 units is 100/72 inch for 4 pixels; 50 units for 2: both below one
    // inch... the width is 1.39 inch, 2.88 pixels per inch; the height 300.
    EXPECT_EQ(image->GetResolution(), rational64(300));
    // The image's dictionary names no other image, and asking for one is expected to end in an
    // error, not in a null result.
    EXPECT_EQ(Outcome([&] { image->GetLinkedImage(); }), "ERR_EN_BAD_PDF_OBJECT");
    auto* inlineImage = ElementAs<IPDEImage>(content->GetAt(6));
    EXPECT_EQ(inlineImage->GetAttributes().Flags & 2u, 2u);
    // The inline image says /G, the short name that PDF allows there for DeviceGray.
    EXPECT_EQ(inlineImage->GetColorSpaceFamily(), ColorFamilyDeviceGray);
    // An inline image lies within the content stream and is no object of its own, so callers must
    // expect null here.
    EXPECT_FALSE(inlineImage->GetCosObject());

    auto* place = ElementAs<IPDEPlace>(content->GetAt(7));
    EXPECT_EQ(place->GetTag(), KV::CString("P0"));
    // MP takes a tag alone, without a property list, so there is no dictionary to return.
    EXPECT_FALSE(place->GetDictionary());
    // Equal to the shading's /BBox without change, because both earlier cm operators stood between
    // q and Q and no longer apply.
    EXPECT_EQ(content->GetAt(8)->GetBBox(), (CRationalRect{0, 0, 20, 20}));
    // Only paths and images besides: no text, so the base is 200 and the
    // largest image resolution (300) is kept.
    const CPDEContentSummary summary = content->GetSummary();
    EXPECT_EQ(summary.Flags, 0);
    EXPECT_EQ(summary.Resolution, rational64(300));
}

TEST_F(PdfContentTest, MarkedContentBelongsToItsStructureElement)
{
    CPtr<IPDFDocument> document = Open(ContentFixtures::Get().Main);
    CPtr<IPDEContent> content = document->GetPage(0)->GetContent();
    auto* container = ElementAs<IPDEContainer>(content->GetAt(4));
    EXPECT_EQ(container->GetTag(), KV::CString("Span"));
    CPtr<IPDFDictObject> properties = container->GetDictionary();
    ASSERT_TRUE(properties);
    CPtr<IPDEContent> inside = container->GetContent();
    ASSERT_EQ(inside->GetCount(), 1);
    EXPECT_EQ(inside->GetAt(0)->GetBBox(), (CRationalRect{50, 50, 60, 60}));
    // The container has no box of its own in the file; it comes from the one rectangle inside, 50
    // + 10 = 60 on both axes.
    EXPECT_EQ(container->GetBBox(), (CRationalRect{50, 50, 60, 60}));
    CPtr<IPDFSElement> element = container->GetStructElement();
    ASSERT_EQ(element->GetContentElements()->GetCount(), 1);
    // Checks the way back by address: the structure element must list the very wrapper that the
    // page's content gave out.
    EXPECT_EQ(element->GetContentElements()->GetAt(0), container);
    CPtr<IPDFObject> type = element->GetDict()->Get("S");
    ASSERT_NE(dynamic_cast<IPDFNameObject*>(type.Ptr()), nullptr);
    EXPECT_EQ(dynamic_cast<IPDFNameObject*>(type.Ptr())->GetName(), KV::CString("Span"));
}

TEST_F(PdfContentTest, TheStructureTreeAloneHoldsThePageContainer)
{
    CPtr<IPDFDocument> document = Open(ContentFixtures::Get().Main);
    auto* context = KV::CheckCast<CPDFDocumentImpl>(document.Ptr());
    CPtr<IPDFDictObject> catalog = document->GetCatalog();
    CPtr<IPDFObject> root = catalog->Get("StructTreeRoot");
    // /K is a single reference in this fixture, so it leads straight to the structure element and
    // not to an array.
    CPtr<IPDFObject> kid = dynamic_cast<IPDFDictObject*>(root.Ptr())->Get("K");
    {
        // Reached without the page's content: the library reads it for the
        // structure, and lets it go with the element.
        CDocContextSwitcher switcher(context);
        // Declared after the context switcher, so it is destroyed first and its handles are
        // released while this document is still current.
        CPtr<IPDFSElement> element = CObjectCache::Get().GetStructElement(context, GetCosObj(kid.Ptr()));
        ASSERT_EQ(element->GetContentElements()->GetCount(), 1);
        auto* container = ElementAs<IPDEContainer>(element->GetContentElements()->GetAt(0));
        EXPECT_EQ(container->GetTag(), KV::CString("Span"));
        EXPECT_EQ(container->GetStructElement().Ptr(), element.Ptr());
        // Shows that the library does hold elements now; without this, the 0 expected below would
        // prove nothing.
        EXPECT_GT(HeldElements(), 0);
    }
    // The document is still open, so the handles must have gone with the structure element and not
    // with the file.
    EXPECT_EQ(HeldElements(), 0);
}

TEST_F(PdfContentTest, FormsThatDrawThemselvesAreBadObjects)
{
    CPtr<IPDFDocument> document = Open(ContentFixtures::Get().Cycle);
    CPtr<IPDEContent> content = document->GetPage(0)->GetContent();
    ASSERT_EQ(content->GetCount(), 2);
    // The page itself is fine; the forms fail where they come back.
    CPtr<IPDEContent> first = ElementAs<IPDEForm>(content->GetAt(0))->GetContent();
    ASSERT_EQ(first->GetCount(), 2);
    // Index 0 is the form's rectangle and index 1 the form itself again. Getting the element
    // works; only entering its content a second time fails.
    EXPECT_EQ(Outcome([&] { ElementAs<IPDEForm>(first->GetAt(1))->GetContent(); }), "ERR_EN_BAD_PDF_OBJECT");
    CPtr<IPDEContent> second = ElementAs<IPDEForm>(content->GetAt(1))->GetContent();
    CPtr<IPDEContent> third = ElementAs<IPDEForm>(second->GetAt(0))->GetContent();
    // The longer cycle: form 11 holds 12, and 12 holds 11, which is already being drawn. A check
    // of a form against its direct parent alone would miss this.
    EXPECT_EQ(Outcome([&] { ElementAs<IPDEForm>(third->GetAt(0))->GetContent(); }), "ERR_EN_BAD_PDF_OBJECT");
    // The summary goes down into the forms, so it meets the cycle although the page's own content
    // could be read.
    EXPECT_EQ(Outcome([&] { content->GetSummary(); }), "ERR_EN_BAD_PDF_OBJECT");
    // Everything is let go while the document stays open, so the count below tests the release by
    // the contents themselves, even after the failed calls.
    first = second = third = nullptr;
    content = nullptr;
    EXPECT_EQ(HeldElements(), 0);
}

TEST_F(PdfContentTest, AContentStreamThatCannotBeDecodedIsABadObject)
{
    CPtr<IPDFDocument> document = Open(ContentFixtures::Get().BadStream);
    CPtr<IPDFPage> page = document->GetPage(0);
    // Only reading the content fails; the file and its page open normally.
    EXPECT_EQ(Outcome([&] { page->GetContent(); }), "ERR_EN_BAD_PDF_OBJECT");
    // The failure must not leave behind handles taken before the error was found.
    EXPECT_EQ(HeldElements(), 0);
}

// Every operation of every element, forms and sequences walked into.
void WalkContent(IPDEContent* content, int depth)
{
    // The results are thrown away on purpose: each call must either finish or throw, and the
    // caller's Outcome catches what is thrown. Forms that draw themselves do not recurse for ever,
    // because GetContent throws when one comes back.
    content->GetSummary();
    for (int i = 0; i < content->GetCount(); ++i) {
        IPDEElement* element = content->GetAt(i);
        element->GetBBox();
        element->GetMatrix();
        // A shading matches none of these branches, so only the calls above and the summary touch
        // it.
        if (auto* path = dynamic_cast<IPDEPath*>(element)) {
            path->GetPaintOp();
            path->GetGraphicsState();
            Segments(path, true);
        } else if (auto* image = dynamic_cast<IPDEImage*>(element)) {
            image->GetAttributes();
            image->GetColorSpaceFamily();
            image->GetComponentCount();
            image->GetCosObject();
            image->GetResolution();
        } else if (auto* form = dynamic_cast<IPDEForm*>(element)) {
            form->GetFormBBox();
            form->GetFormMatrix();
            form->GetCosObject();
            // The temporary pointer lives until the whole call returns, which keeps the inner
            // content alive during the walk.
            WalkContent(form->GetContent().Ptr(), depth + 1);
        } else if (auto* place = dynamic_cast<IPDEPlace*>(element)) {
            place->GetTag();
            place->GetDictionary();
        } else if (auto* container = dynamic_cast<IPDEContainer*>(element)) {
            container->GetTag();
            container->GetDictionary();
            WalkContent(container->GetContent().Ptr(), depth + 1);
            container->GetStructElement();
        }
    }
}

TEST_F(PdfContentTest, DamagedCopiesGiveCheckedErrorsAndReleaseEveryHandle)
{
    const QByteArray original = ReadAll(ContentFixtures::Get().Main);
    const QString path = ContentFixtures::Get().Folder() + QStringLiteral("/damaged.pdf");
    // Each copy is written to the same path, so the document of the round before must be closed by
    // then. It is local to the inner lambda and is released there, whether the walk ends or
    // throws.
    ForEachDamagedCopy(original, "main", [&](const QByteArray& bytes, const std::string& name) {
        WriteAll(path, bytes);
        const std::string outcome = Outcome([&] {
            CPtr<IPDFDocument> document = Open(path);
            for (int i = 0; i < document->GetPageCount(); ++i) {
                WalkContent(document->GetPage(i)->GetContent().Ptr(), 0);
            }
        });
        // Damage may leave a file readable, so "ok" counts as well as an error code; rfind with
        // position 0 tests that the text starts with "ERR_". Any other outcome fails.
        EXPECT_TRUE(outcome == "ok" || outcome.rfind("ERR_", 0) == 0) << name << ": " << outcome;
        // The count is asked of the library, so it is skipped when no library is loaded.
        if (CPdfLibClient::Get().IsLoaded()) {
            EXPECT_EQ(HeldElements(), 0) << name;
        }
        CObjectCache& cache = CObjectCache::Get();
        // Checked for each copy and not only in TearDown, so that a leak is reported with the name
        // of the damage that caused it.
        EXPECT_EQ(cache.GetElementCount() + cache.GetContentCount(), 0) << name;
    });
}

// Qt's PDF writer and pdftocairo --------------------------------------------------------

QGuiApplication& GuiApplication()
{
    // Qt keeps referring to argc and argv for the application's whole life, so these have to be
    // static and not locals.
    static int argc = 1;
    static char name[] = "PdfContentTest";
    static char* argv[] = {name, nullptr};
    // Reachable for the whole run: the process ends with it.
    static QGuiApplication* application =
        QGuiApplication::instance() != nullptr ? nullptr : new QGuiApplication(argc, argv);
    (void)application;
    // Returns the application whoever made it. The cast relies on an existing instance being a
    // QGuiApplication and not a plain QCoreApplication.
    return *static_cast<QGuiApplication*>(QGuiApplication::instance());
}

// The rectangles Qt is asked to draw, in points from the top left of a
// 300 × 300 point page.
const QRectF QtRects[] = {QRectF(20, 30, 100, 50), QRectF(150, 40, 60, 120), QRectF(40, 200, 30, 30)};

void WriteQtPage(const QString& path)
{
    GuiApplication();
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(300, 300), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 72 dots per inch one painter unit is one point, and with no margins the origin is the
    // page's corner, so QtRects can be compared with the page without scaling.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.fillRect(QtRects[0], QColor(255, 0, 0));
    painter.setPen(QPen(QColor(0, 0, 255), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QtRects[1]);
    // A level line has no height, so RectanglesOf does not list it.
    painter.drawLine(QPointF(10, 280), QPointF(290, 280));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(0, 128, 0));
    painter.drawImage(QRectF(200, 200, 40, 40), image);
    // The clip is 150 wide, and the last rectangle spans x from 40 to 70, so it lies wholly inside
    // and keeps its size.
    painter.setClipRect(QRectF(0, 0, 150, 300));
    painter.fillRect(QtRects[2], QColor(0, 0, 0));
    // Ends the painting, which completes the PDF before the caller hands it to pdftocairo.
    painter.end();
}

// The page boxes of the filled or stroked rectangular paths, from the top
// left of the page.
std::vector<QRectF> RectanglesOf(IPDEContent* content, double pageHeight)
{
    // Takes the bounding box of every path that has an area, whatever its shape, so the result may
    // hold more than true rectangles.
    std::vector<QRectF> found;
    for (int i = 0; i < content->GetCount(); ++i) {
        IPDEElement* element = content->GetAt(i);
        if (auto* form = dynamic_cast<IPDEForm*>(element)) {
            // The page height is passed on unchanged, since points inside a form also come in page
            // coordinates.
            const std::vector<QRectF> inner = RectanglesOf(form->GetContent().Ptr(), pageHeight);
            found.insert(found.end(), inner.begin(), inner.end());
        } else if (auto* container = dynamic_cast<IPDEContainer*>(element)) {
            const std::vector<QRectF> inner = RectanglesOf(container->GetContent().Ptr(), pageHeight);
            found.insert(found.end(), inner.begin(), inner.end());
        }
        auto* path = dynamic_cast<IPDEPath*>(element);
        if (path == nullptr) {
            continue;
        }
        // Starts inside out so that the first point sets all four edges. A path without points
        // stays that way and fails the test for an area below.
        double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        KV::CArray<CPDEPathSegment> segments = Segments(path, true);
        for (int s = 0; s < segments.Size(); ++s) {
            const CRationalPoint* points[] = {&segments[s].Point1, &segments[s].Point2};
            // A rectangle segment (5) has two corners and a close-path (6) has no points; for
            // every other kind only Point1 is counted.
            const int count = segments[s].Kind == 5 ? 2 : segments[s].Kind == 6 ? 0 : 1;
            for (int p = 0; p < count; ++p) {
                x0 = std::min(x0, points[p]->x.ToDouble());
                x1 = std::max(x1, points[p]->x.ToDouble());
                y0 = std::min(y0, points[p]->y.ToDouble());
                y1 = std::max(y1, points[p]->y.ToDouble());
            }
        }
        if (x0 < x1 && y0 < y1) {
            // Turns the y axis over, as PDF counts from the bottom and Qt from the top. A box from
            // y 220 to 270 on a 300-point page gets top 300 − 270 = 30 and bottom 300 − 220 = 80,
            // which is the first of QtRects.
            found.emplace_back(QPointF(x0, pageHeight - y1), QPointF(x1, pageHeight - y0));
        }
    }
    return found;
}

TEST_F(PdfContentTest, PagesOfQtAndPdftocairoWalkAndKeepTheirRectangles)
{
    const QString qtPage = ContentFixtures::Get().Folder() + QStringLiteral("/qt.pdf");
    const QString cairoPage = ContentFixtures::Get().Folder() + QStringLiteral("/cairo.pdf");
    WriteQtPage(qtPage);
    QProcess cairo;
    cairo.start(QStringLiteral("pdftocairo"), {QStringLiteral("-pdf"), qtPage, cairoPage});
    // Also false when the program cannot be started. Fatal, as the second file would be missing.
    ASSERT_TRUE(cairo.waitForFinished(30000)) << "pdftocairo did not run (poppler-utils)";
    ASSERT_EQ(cairo.exitCode(), 0) << cairo.readAllStandardError().toStdString();
    // Both files must show the same rectangles, although two different writers laid out their
    // operators.
    for (const QString& file : {qtPage, cairoPage}) {
        SCOPED_TRACE(file.toStdString());
        CPtr<IPDFDocument> document = Open(file);
        CPtr<IPDEContent> content = document->GetPage(0)->GetContent();
        EXPECT_EQ(Outcome([&] { WalkContent(content.Ptr(), 0); }), "ok");
        const std::vector<QRectF> found = RectanglesOf(content.Ptr(), 300);
        for (const QRectF& drawn : QtRects) {
            // Each edge may be off by 0.1 point, which allows for the rounding of numbers by the
            // writers. Other paths in the list do no harm: one match for each drawn rectangle is
            // enough.
            const bool present = std::any_of(found.begin(), found.end(), [&](const QRectF& rect) {
                return std::abs(rect.left() - drawn.left()) <= 0.1 && std::abs(rect.top() - drawn.top()) <= 0.1
                    && std::abs(rect.right() - drawn.right()) <= 0.1 && std::abs(rect.bottom() - drawn.bottom()) <= 0.1;
            });
            EXPECT_TRUE(present) << "rectangle at " << drawn.x() << ", " << drawn.y();
        }
    }
}

} // namespace
