// Page content of the PDF writer: the export settings and their callback,
// the adjusted primitives, the operator text of pictures, texts and paths,
// composite-font placeholders patched at write time, image objects coded with
// CCITT Group 4 and JPEG (checked with libtiff and libjpeg), and a one-page
// file checked by qpdf and rendered by pdftoppm.
#include "Export/Pdf/PDFAdjusted.h"
#include "Export/Pdf/PDFContents.h"
#include "Export/Pdf/PDFDocument.h"
#include "Export/Pdf/PDFExportSettings.h"
#include "Export/Pdf/PDFFileInfo.h"
#include "Export/Pdf/PDFImage.h"
#include "Shared/PDFExport/PDFFileWriter.h"
#include "Shared/ProgressIndicator.h"
#include "Shared/UserMessages.h"
#include "image/ImageLibrary.h"
#include "kv/Archive.h"
#include "kv/Errors.h"
#include "kv/Setup.h"

#include "PdfTestFolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <jpeglib.h>
#include <tiffio.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pdfcontenttest {

// Test files outside the temporary folder.
QString WorkFolder()
{
    // The lambda runs once, on the first call, and the static keeps its path; later calls touch no
    // disk. Some image tests expect TempFolderEntries() to be empty, so the pictures and TIFF
    // files made here need a place of their own.
    static const QString folder = [] {
        const QString path = ProgramFolder().path() + QStringLiteral("/work");
        QDir().mkpath(path);
        return path;
    }();
    return folder;
}

// Copies by length and not up to a terminating zero, so a zero byte inside the text is kept and
// can be compared.
std::string Text(const KV::CString& text)
{
    return std::string(text.Ptr(), static_cast<std::size_t>(text.Length()));
}

// The buffer holds plain bytes; they are taken over by count, with no change of encoding, so that
// expected operator text can be written as ordinary string literals.
std::string Text(const CContentStreamBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.text.GetPtr()), static_cast<std::size_t>(buffer.text.Size()));
}

// Returns true for KV::CInternalException and false when the action ends normally. An exception of
// an unrelated type is not caught here and fails the calling test, so a wrong kind of error is not
// taken for the expected one.
bool RaisesInternalError(const std::function<void()>& action)
{
    try {
        action();
    } catch (const KV::CInternalException&) {
        return true;
    }
    return false;
}

// Each call starts with an empty buffer, so the result is the item's text as it reads alone. A
// buffer shared by several paths may take the header of the one before, which the test of page
// styles compares with this result.
std::string WriteItem(CStreamData& item)
{
    CContentStreamBuffer buffer;
    item.WriteTo(buffer);
    return Text(buffer);
}

// ----- Settings and callback ------------------------------------------------------

TEST(PdfExportSettings, DefaultSaveLoadAndUnknownValueTexts)
{
    // Neither loaded nor set, so these checks see the values a new object starts with. The checks
    // of unreadable entries further down rely on the same values.
    const CPdfExportSettings fresh;
    EXPECT_EQ(fresh.exportMode, CPdfExportSettings::EM_Text);
    EXPECT_EQ(fresh.quality, 50);
    EXPECT_EQ(fresh.pictureResolution, 96);
    EXPECT_TRUE(fresh.isWriteThumbnails);
    EXPECT_EQ(fresh.colorType, CPdfExportSettings::CT_Color);
    EXPECT_EQ(fresh.fontMode, CPdfExportSettings::FM_UseFontsFromIText);
    EXPECT_EQ(fresh.fontEmbeddingMode, CPdfExportSettings::FEM_EmbedSubset);
    EXPECT_FALSE(fresh.isPdfa);
    EXPECT_FALSE(fresh.isTagged);
    EXPECT_EQ(fresh.GetPdfMinorVersion(), 3);

    // Eight fields get a value other than their default, so a field that Load left alone would
    // show up below. isPdfa stays false and is checked as such after loading.
    CPdfExportSettings changed;
    changed.exportMode = CPdfExportSettings::EM_Image;
    changed.quality = 85;
    changed.pictureResolution = 150;
    changed.isWriteThumbnails = false;
    changed.colorType = CPdfExportSettings::CT_Gray;
    changed.fontMode = CPdfExportSettings::FM_UseStandardFonts;
    changed.fontEmbeddingMode = CPdfExportSettings::FEM_EmbedFull;
    changed.isTagged = true;
    changed.Save();

    // The store holds the value texts.
    QFile ini(QString::fromStdString(KV::GetSetupFileName().ToUtf8()));
    // The file is opened right after Save, so Save must have brought the values to disk by the
    // time it returns. Without the file the checks below mean nothing, hence the assertion.
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString stored = QString::fromUtf8(ini.readAll());
    EXPECT_TRUE(stored.contains(QStringLiteral("[PdfExport]"))) << stored.toStdString();
    // Enumeration values are stored as their names without the prefix, EM_Image as "Image", and
    // numbers as decimal text. The two changed flags are not looked for here; the loaded object
    // below covers them.
    for (const char* entry : {"exportMode=Image", "colorType=Gray", "fontMode=UseStandardFonts",
             "fontEmbeddingMode=EmbedFull", "quality=85", "pictureResolution=150"}) {
        EXPECT_TRUE(stored.contains(QString::fromLatin1(entry))) << entry;
    }

    // A second object, so that values can reach it through the store alone and not through memory
    // shared with the saved one.
    CPdfExportSettings loaded;
    loaded.Load();
    EXPECT_EQ(loaded.exportMode, CPdfExportSettings::EM_Image);
    EXPECT_EQ(loaded.quality, 85);
    EXPECT_EQ(loaded.pictureResolution, 150);
    EXPECT_FALSE(loaded.isWriteThumbnails);
    EXPECT_EQ(loaded.colorType, CPdfExportSettings::CT_Gray);
    EXPECT_EQ(loaded.fontMode, CPdfExportSettings::FM_UseStandardFonts);
    EXPECT_EQ(loaded.fontEmbeddingMode, CPdfExportSettings::FEM_EmbedFull);
    EXPECT_FALSE(loaded.isPdfa);
    EXPECT_TRUE(loaded.isTagged);
    // Tagged output only raises the version.
    EXPECT_EQ(loaded.GetPdfMinorVersion(), 4);

    // Texts that name no entry read as the defaults.
    KV::CSetup<KV::CUnicodeString>(u"PdfExport", u"colorType", KV::CUnicodeString()).Set(u"Purple");
    // These entries are written directly into the section that Load reads, because Save writes
    // names of existing values and could not produce such texts.
    KV::CSetup<KV::CUnicodeString>(u"PdfExport", u"exportMode", KV::CUnicodeString()).Set(u"Vector");
    // A text that is no number must give the default 50, neither 0 nor the 85 that was saved
    // before.
    KV::CSetup<KV::CUnicodeString>(u"PdfExport", u"quality", KV::CUnicodeString()).Set(u"high");
    CPdfExportSettings damaged;
    damaged.Load();
    EXPECT_EQ(damaged.colorType, CPdfExportSettings::CT_Color);
    EXPECT_EQ(damaged.exportMode, CPdfExportSettings::EM_Text);
    EXPECT_EQ(damaged.quality, 50);
    // This entry was not overwritten and still holds UseStandardFonts: a bad entry falls back by
    // itself and does not reset its neighbours.
    EXPECT_EQ(damaged.fontMode, CPdfExportSettings::FM_UseStandardFonts);

    // Brings back the fields that Load had filled from good entries too: the font mode and
    // isTagged return to their first values.
    damaged.SetDefaults();
    EXPECT_EQ(damaged.fontMode, CPdfExportSettings::FM_UseFontsFromIText);
    EXPECT_FALSE(damaged.isTagged);
    // isTagged has just become false, so the version 4 below comes from isPdfa alone.
    damaged.isPdfa = true;
    EXPECT_EQ(damaged.GetPdfMinorVersion(), 4);
}

// Keeps the shown texts as UTF-8 in the order of the calls, so a test can check how many warnings
// came and which came first.
class CRecordedMessages : public IUserMessages {
public:
    void ShowWarning(const KV::CUnicodeString& text) override { shown.push_back(text.ToUtf8()); }
    std::vector<std::string> shown;
};

// Stands in for a progress dialog whose user cancels late: positions up to 200 are accepted,
// higher ones raise the cancel error.
class CTestIndicator : public IProgressIndicator {
public:
    // Differs from the 100 that a callback without indicator reports, so the test can tell that
    // the range was taken from here.
    int GetRange() const override { return 250; }
    void SetRange(int) override {}
    void SetPosition(int value) override
    {
        // The check comes before the assignment, so a cancelled step leaves the last accepted
        // position in place: after 120, a call with 250 throws and position is still 120.
        if (value > 200) {
            KV::GenerateCheck(KV::CError("ERR_VM_PROGRESS_WAS_CANCELED"));
        }
        position = value;
    }
    int GetPosition() const override { return position; }
    int position = 0;
};

TEST(PdfExporterCallback, WarnsOncePerKindAndPassesProgressOn)
{
    CRecordedMessages messages;
    // The local object is registered by its address, so it must be taken out again before this
    // test ends; the call with a null pointer further down does that.
    RegisterUserMessages(&messages);
    // Without an indicator the range is 100, and SetProgress must return without trying to reach
    // one.
    CPDFExporterCallback callback(nullptr);
    EXPECT_EQ(callback.GetProgressRange(), 100);
    callback.SetProgress(40);
    // Three calls with one kind and two with the next must leave two texts, in the order in which
    // the kinds first came up.
    for (int page = 0; page < 3; ++page) {
        callback.WarnOnce(WK_CharsNotExportedWithStandardFonts);
    }
    callback.WarnOnce(WK_CharsNotExportedWithSystemFonts);
    callback.WarnOnce(WK_CharsNotExportedWithSystemFonts);
    ASSERT_EQ(messages.shown.size(), 2u);
    // The expected text is looked up by its identifier, so the check does not depend on the
    // wording of the message.
    EXPECT_EQ(messages.shown[0],
        KV::CMessage("MSG_VM_SOME_CARACTERS_WERE_NOT_EXPORTED_WITH_STANDARD_FONTS").UnicodeStr().ToUtf8());
    EXPECT_EQ(messages.shown[1],
        KV::CMessage("MSG_VM_SOME_CARACTERS_WERE_NOT_EXPORTED_WITH_SYSTEM_FONTS").UnicodeStr().ToUtf8());
    callback.WarnOnce(WK_ClearButtonsLeftOutOfPdfa);
    callback.WarnOnce(WK_ClearButtonsLeftOutOfPdfa);
    ASSERT_EQ(messages.shown.size(), 3u);
    EXPECT_EQ(messages.shown[2], KV::CMessage("MSG_VM_PDFA_CLEAR_BUTTONS_LEFT_OUT").UnicodeStr().ToUtf8());
    callback.WarnOnce(WK_FacesNotEmbedded);
    callback.WarnOnce(WK_FacesNotEmbedded);
    ASSERT_EQ(messages.shown.size(), 4u);
    EXPECT_EQ(messages.shown[3], KV::CMessage("MSG_VM_PDF_FACES_NOT_EMBEDDED").UnicodeStr().ToUtf8());
    // 4 is outside the known kinds and raises an error without showing anything: the next message
    // is the fifth and not the sixth.
    EXPECT_TRUE(RaisesInternalError([&] { callback.WarnOnce(4); }));
    // The faces that stood in, as the export lists them.
    callback.WarnFacesStoodIn(u"Tahoma: shown in DejaVu Sans");
    ASSERT_EQ(messages.shown.size(), 5u);
    EXPECT_EQ(messages.shown[4],
        KV::SubstParam(KV::MessageText("MSG_VM_PDF_FACES_STOOD_IN"), u"Tahoma: shown in DejaVu Sans").ToUtf8());
    // A new export warns again.
    CPDFExporterCallback next(nullptr);
    // What has been shown is remembered by each callback object and not globally, so this one
    // shows the first kind again although the earlier callback already did.
    next.WarnOnce(WK_CharsNotExportedWithStandardFonts);
    EXPECT_EQ(messages.shown.size(), 6u);
    RegisterUserMessages(nullptr);

    CTestIndicator indicator;
    CPDFExporterCallback withDialog(&indicator);
    EXPECT_EQ(withDialog.GetProgressRange(), 250);
    withDialog.SetProgress(120);
    EXPECT_EQ(indicator.position, 120);
    // 250 lies within the reported range but above the indicator's limit of 200. The callback must
    // let the exception through, since that is how a cancel reaches the export.
    EXPECT_THROW(withDialog.SetProgress(250), KV::CCheckException);
}

// ----- Adjusted primitives ----------------------------------------------------------

TEST(PdfAdjustedPrimitives, TextsSplitAtLineFeedsAndKeepTheirFaceName)
{
    CPDFAdjustedFontAttributes attributes;
    attributes.faceName = KV::CUnicodeString(u"Пушкин Гротеск");
    attributes.size = 12;
    const CPDFAdjustedText text(KV::CUnicodeString(u"ab\n\ncd"), CPDFRect{0, 0, 10, 10}, attributes, 0);
    // The empty stretch between the two line feeds gives no piece: "ab\n\ncd" is cut into "ab" and
    // "cd", not into three strings.
    ASSERT_EQ(text.GetStrings().GetCount(), 2);
    EXPECT_EQ(text.GetStrings().GetFirst()->GetPiece(), KV::CUnicodeString(u"ab"));
    EXPECT_EQ(text.GetStrings().GetLast()->GetPiece(), KV::CUnicodeString(u"cd"));
    EXPECT_EQ(text.GetAttributes().faceName, KV::CUnicodeString(u"Пушкин Гротеск"));
    // The addresses are compared: a piece refers to the attributes of its text and keeps no copy,
    // so it can be used only as long as the text exists.
    EXPECT_EQ(&text.GetStrings().GetFirst()->GetAttributes(), &text.GetAttributes());

    // A text of nothing but line feeds has no pieces, so code that walks the strings must cope
    // with an empty list.
    const CPDFAdjustedText feeds(KV::CUnicodeString(u"\n\n"), CPDFRect{}, attributes, 0);
    EXPECT_EQ(feeds.GetStrings().GetCount(), 0);

    CPDFAdjustedString* piece = text.GetStrings().GetFirst();
    // A run over both characters of "ab" starts without fonts, so GetFont gives null until SetFont
    // is called. Its valid indexes are 0 and 1; index 2 is refused even for a null font.
    CPDFAdjustedDropcap* run = piece->AddDropcap(0, 2);
    EXPECT_EQ(run->GetFont(1), nullptr);
    EXPECT_TRUE(RaisesInternalError([&] { run->SetFont(2, nullptr); }));
    EXPECT_TRUE(RaisesInternalError([&] { piece->AddDropcap(1, 2); }));
}

// Copies the points of the first sub-path, so the result outlives a path that was a temporary. If
// that sub-path is no line the result is empty and the caller's size check fails. The path must
// have at least one sub-path.
std::vector<CPDFAdjustedLineSubPath::CPoint> LinePoints(const CPDFAdjustedPath& path)
{
    const auto* line = dynamic_cast<const CPDFAdjustedLineSubPath*>(path.GetSubPaths()[0].Ptr());
    if (line == nullptr) {
        return {};
    }
    return std::vector<CPDFAdjustedLineSubPath::CPoint>(line->GetPoints().begin(), line->GetPoints().end());
}

// The first points and sub-paths are kept in the line and the path
// themselves; more move to an array: every count keeps them all, in order.
TEST(PdfAdjustedPrimitives, LinesAndPathsKeepEveryPointAndSubPathInOrder)
{
    // A dash and a gap of zero stand for an unbroken line, which the content stream writes as an
    // empty dash array.
    const CPDFDash solid{KV::rational(0), KV::rational(0)};
    // Small counts cover the change from the kept places to an array, whichever count brings it;
    // 13 is the number of points of a corner frame of style 1.
    for (const int count : {0, 1, 2, 3, 4, 13}) {
        SCOPED_TRACE(count);
        CPDFAdjustedLineSubPath line;
        // The reserved number is no limit: with counts of 3 and 4 more points are added than were
        // reserved, and they must be kept as well.
        line.Reserve(count == 13 ? 13 : 2);
        CPDFAdjustedPath path(1, solid, 0, false, 0);
        std::vector<CPDFAdjustedSubPath*> added;
        for (int i = 0; i < count; ++i) {
            // The index goes into both coordinates and the kind, so a lost, doubled or swapped
            // point shows: point 4 is (4, -4) with kind 1.
            line.AddPoint(i, -i, i % 3);
            // The path takes the new sub-path over. The bare pointer is kept only to compare it
            // later with what the path returns.
            auto* part = new CPDFAdjustedRectSubPath(CPDFRect{0, 0, double(i), 1});
            added.push_back(part);
            path.AddSubPath(part);
        }
        // Rectangles added as such: the first is kept in the path itself,
        // the others are allocated.
        CPDFAdjustedPath rects(1, solid, 0, false, 0);
        for (int i = 0; i < count; ++i) {
            rects.AddRectSubPath(CPDFRect{0, 0, double(i), 1});
        }
        // The sizes are asserted first, because the loop below reads by index up to count.
        ASSERT_EQ(line.GetPoints().size(), static_cast<std::size_t>(count));
        ASSERT_EQ(path.GetSubPaths().size(), static_cast<std::size_t>(count));
        ASSERT_EQ(rects.GetSubPaths().size(), static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(line.GetPoints()[i].x, i);
            EXPECT_EQ(line.GetPoints()[i].y, -i);
            EXPECT_EQ(line.GetPoints()[i].kind, i % 3);
            // The very same object must come back, not an equal copy, and the count of at least 1
            // shows that the path holds a reference to it.
            EXPECT_EQ(path.GetSubPaths()[i].Ptr(), added[i]);
            EXPECT_GE(added[i]->RefCount(), 1);
            const auto* rect = dynamic_cast<const CPDFAdjustedRectSubPath*>(rects.GetSubPaths()[i].Ptr());
            ASSERT_NE(rect, nullptr);
            // The right edge was set to the index, so it tells which rectangle stands at this
            // place.
            EXPECT_EQ(rect->GetRect().right, i);
        }
    }
}

TEST(PdfAdjustedPrimitives, CornerFramesRectanglesAndPictureNames)
{
    const CPDFDash solid{KV::rational(0), KV::rational(0)};
    const CPDFRect rect{0, 0, 100, 50};
    const CPDFAdjustedCornerFrame radius(2, rect, 0, 0xFFFFFF, 1, solid, 5);
    const CPDFAdjustedCornerFrame inner(3, rect, 0, 0xFFFFFF, 1, solid, 5);
    const auto a = LinePoints(radius);
    const auto b = LinePoints(inner);
    // Nine points are four corners with two points each and one more that closes the outline.
    ASSERT_EQ(a.size(), 9u);
    ASSERT_EQ(b.size(), 9u);
    // Styles 2 and 3 run through the same points. They differ in the kind of the corner pieces, 1
    // against 2, which bends the arc to the other side; straight pieces are of kind 0 in both.
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].y, b[i].y);
        EXPECT_EQ(b[i].kind, a[i].kind == 1 ? 2 : 0);
    }
    EXPECT_EQ(a[2].kind, 1);
    EXPECT_EQ(a[8].x, 5);
    // A corner of style 1 takes three points: 4 × 3 + 1 = 13.
    EXPECT_EQ(LinePoints(CPDFAdjustedCornerFrame(1, rect, 0, 0, 1, solid, 5)).size(), 13u);
    // Style 0 has no shaped corners and is held as a rectangle sub-path, for which LinePoints
    // would return nothing; hence the separate cast.
    const CPDFAdjustedCornerFrame normal(0, rect, 0, 0, 1, solid, 5);
    EXPECT_NE(dynamic_cast<const CPDFAdjustedRectSubPath*>(normal.GetSubPaths()[0].Ptr()), nullptr);
    // The styles run from 0 to 3, and the constructor itself refuses the next number, before there
    // is a frame that could be written.
    EXPECT_TRUE(RaisesInternalError([&] { CPDFAdjustedCornerFrame(4, rect, 0, 0, 1, solid, 5); }));

    const CPDFAdjustedRect fill(rect, 0x123456);
    EXPECT_EQ(fill.GetLineWidth(), 0);
    // A filled path is stroked as well, and the stroke takes the fill colour so that no edge of
    // another colour appears around the area.
    EXPECT_EQ(fill.GetStrokeColor(), fill.GetFillColor());
    EXPECT_TRUE(fill.IsFilled());

    // The counter is passed by reference and shared by the pictures that get a name: it goes from
    // 5 to 6 with "im5" and stays at 6 for the thumbnail.
    int next = 5;
    const CPDFAdjustedPicture first(0, 0, 300, 300, 10, 10, 50, 2, false, next);
    EXPECT_EQ(Text(first.name), "im5");
    EXPECT_EQ(next, 6);
    // A thumbnail is not drawn by name from the page, so it gets none and uses up no number.
    const CPDFAdjustedPicture thumbnail(0, 0, 300, 300, 10, 10, 50, 2, true, next);
    EXPECT_TRUE(thumbnail.name.IsEmpty());
    EXPECT_EQ(next, 6);
    EXPECT_EQ(thumbnail.bitsPerComponent, 8);
}

// ----- Content items ----------------------------------------------------------------

TEST(PdfContentItems, PictureMatrix)
{
    int next = 1;
    // Positions are in thousandths of a point and sizes in pixels. 300 pixels at 300 dpi are 72
    // points and 150 are 36. The given y is the upper edge, so the matrix starts at 720 - 36 =
    // 684.
    CPDFAdjustedPicture picture(72000, 720000, 300, 300, 300, 150, 50, 2, false, next);
    CStreamImage item(&picture);
    EXPECT_EQ(WriteItem(item), "q\r72 0 0 36 72 684 cm \r/im1 Do\rQ \r");

    // Heights are rounded to thousandths of a point, halves upwards.
    CPDFAdjustedPicture odd(1500, 2000, 7, 7, 1, 1, 50, 2, false, next);
    // One pixel at 7 dpi is 72 / 7 = 10.2857 points, written as 10.286. The lower edge is 2 -
    // 10.286 = -8.286, so it is reckoned from the rounded height and may be negative.
    CStreamImage oddItem(&odd);
    EXPECT_EQ(WriteItem(oddItem), "q\r10.286 0 0 10.286 1.500 -8.286 cm \r/im2 Do\rQ \r");
    EXPECT_TRUE(RaisesInternalError([] { CStreamImage(nullptr); }));
}

TEST(PdfContentItems, PathHeadersAndDashes)
{
    struct Case {
        const char* name;
        double width;
        CPDFDash dash;
        const char* expectedTail;
    };
    // Dash and gap are multiples of the line width: 2 × 3 and 2 × 1 give [6 2], and 0.5 × 1 and
    // 0.5 × 3/2 give [0.500 0.750]. A width of 0 writes no dash operator at all, whatever the
    // dash.
    const Case cases[] = {
        {"dashed", 2, {KV::rational(3), KV::rational(1)}, "2 w\r[6 2] 0 d\r"},
        {"solid", 2, {KV::rational(0), KV::rational(0)}, "2 w\r[] 0 d\r"},
        {"hairline", 0, {KV::rational(3), KV::rational(1)}, "0 w\r"},
        {"dotted", 0.5, {KV::rational(1), KV::rational(3, 2)}, "0.5 w\r[0.500 0.750] 0 d\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lowest byte of a colour is red, so 0x0000FF must come out as "1 0 0 RG". The path
        // has no sub-paths, which leaves the header alone in the text.
        CPDFAdjustedPath path(c.width, c.dash, 0x0000FF, false, 0);
        CStreamPath item(&path);
        EXPECT_EQ(WriteItem(item), std::string("1 0 0 RG\r1 j\r1 J\r") + c.expectedTail);
    }

    // Three sub-paths paint three times; a filled path fills and strokes each.
    // The path keeps the first rectangle itself: it writes as the others.
    CPDFAdjustedPath filled(0, {KV::rational(0), KV::rational(0)}, 0, true, 0xFFFFFF);
    for (int i = 0; i < 3; ++i) {
        filled.AddRectSubPath(CPDFRect{0, 0, 10, 5});
    }
    // The fill colour is written for a filled path only, and the width 0 leaves the dash operator
    // out.
    CStreamPath item(&filled);
    EXPECT_EQ(WriteItem(item),
        "0 0 0 RG\r1 j\r1 J\r1 1 1 rg\r0 w\r0 0 10 5 re\rB\r0 0 10 5 re\rB\r0 0 10 5 re\rB\r");

    // A sub-path of a type the writer does not know. It is refused when the item is made, so no
    // half-written path can get into a page.
    class COtherSubPath : public CPDFAdjustedSubPath {};
    CPDFAdjustedPath other(1, {KV::rational(0), KV::rational(0)}, 0, false, 0);
    other.AddSubPath(new COtherSubPath);
    EXPECT_TRUE(RaisesInternalError([&] { CStreamPath bad(&other); }));
}

// Writes one sub-path in a black unfilled path, checks the header and returns only what follows
// it. The sub-path must come from new, because the path takes it over, also when writing raises an
// error.
std::string WriteSubPath(CPDFAdjustedSubPath* subPath, double width = 0)
{
    CPDFAdjustedPath path(width, {KV::rational(0), KV::rational(0)}, 0, false, 0);
    path.AddSubPath(subPath);
    CStreamPath item(&path);
    const std::string text = WriteItem(item);
    // Follows the header's rule for dashes: "[] 0 d" stands there only for a width above 0.
    const std::string head = "0 0 0 RG\r1 j\r1 J\r" + Text(PdfDecimalText(width)) + " w\r" + (width > 0 ? "[] 0 d\r" : "");
    EXPECT_EQ(text.substr(0, head.size()), head);
    return text.substr(head.size());
}

TEST(PdfContentItems, EachPathOfAPageWritesTheHeaderOfItsOwnStyle)
{
    // A page's paths go through one buffer, which copies the header of a path
    // whose style is the last one's: each must still read as it reads alone.
    const CPDFDash solid{KV::rational(0), KV::rational(0)};
    const CPDFDash dashed{KV::rational(3), KV::rational(1)};
    const CPDFRect r{1, 2, 11, 7};
    std::vector<std::unique_ptr<CPDFAdjustedPath>> paths;
    // These come with their rectangle already inside. Two equal ones in a row let the buffer copy
    // the header; the third differs in colour alone and needs a new one.
    paths.push_back(std::make_unique<CPDFAdjustedRect>(r, 0xFFFFFF));
    paths.push_back(std::make_unique<CPDFAdjustedRect>(r, 0xFFFFFF));
    paths.push_back(std::make_unique<CPDFAdjustedRect>(r, 0x000000));
    // The same stroke, filled and not; then other fills under one stroke.
    paths.push_back(std::make_unique<CPDFAdjustedPath>(1, solid, 0, false, 0xFFFFFF));
    // The stroke stays the same from here on while the fill is switched on, changes colour and is
    // switched off again. A comparison that left out the fill or its colour would repeat a wrong
    // header here.
    paths.push_back(std::make_unique<CPDFAdjustedPath>(1, solid, 0, true, 0xFFFFFF));
    paths.push_back(std::make_unique<CPDFAdjustedPath>(1, solid, 0, true, 0x0000FF));
    paths.push_back(std::make_unique<CPDFAdjustedPath>(1, solid, 0, false, 0x0000FF));
    // Widths and dashes, and a dash that differs in its gap only.
    paths.push_back(std::make_unique<CPDFAdjustedPath>(2, solid, 0, false, 0));
    paths.push_back(std::make_unique<CPDFAdjustedPath>(2, dashed, 0, false, 0));
    paths.push_back(std::make_unique<CPDFAdjustedPath>(2, CPDFDash{KV::rational(3), KV::rational(2)}, 0, false, 0));
    // The gap 2/3 has the same numerator as the gap 2 before it, so comparing numerators alone
    // would take the two styles for one.
    paths.push_back(std::make_unique<CPDFAdjustedPath>(2, CPDFDash{KV::rational(3), KV::rational(2, 3)}, 0, false, 0));
    // The same dash under another width still needs new text, as the lengths are scaled: 3 is
    // written as 6 at width 2 but as 1.5 at width 0.5.
    paths.push_back(std::make_unique<CPDFAdjustedPath>(0.5, dashed, 0, false, 0));
    paths.push_back(std::make_unique<CPDFAdjustedPath>(0.5, dashed, 0x00FF00, false, 0));
    // Equal to the path before it, so a header is copied once more after a row of changes.
    paths.push_back(std::make_unique<CPDFAdjustedPath>(0.5, dashed, 0x00FF00, false, 0));
    // Paths without a shape get the same rectangle, so the texts differ in their headers only.
    for (auto& path : paths) {
        if (path->GetSubPaths().empty()) {
            path->AddSubPath(new CPDFAdjustedRectSubPath(r));
        }
    }
    CContentStreamBuffer together;
    std::string alone;
    for (const auto& path : paths) {
        // One item is written twice, into the common buffer and into a fresh one, so writing must
        // not change the item.
        CStreamPath item(path.get());
        item.WriteTo(together);
        alone += WriteItem(item);
    }
    EXPECT_EQ(Text(together), alone);
}

TEST(PdfContentItems, SubPathsArcsRectanglesAndEllipses)
{
    struct Case {
        const char* name;
        double x1;
        double y1;
        int kind;
        const char* expected;
    };
    // The control points lie halfway along the sides of the box around the arc. Kind 1 from (0, 0)
    // to (10, 10) leaves along x with (5, 0) and (10, 5); kind 2 leaves along y with (0, 5) and
    // (5, 10). Where x and y run in opposite directions kind 1 leaves along y instead, as the
    // third case shows.
    const Case arcs[] = {
        {"kind 1, same direction", 10, 10, 1, "0 0 m\r5 0 10 5 10 10 c\rS\r"},
        {"kind 2, same direction", 10, 10, 2, "0 0 m\r0 5 5 10 10 10 c\rS\r"},
        {"kind 1, crossing", 10, -10, 1, "0 0 m\r0 -5 5 -10 10 -10 c\rS\r"},
        {"kind 0", 10, -10, 0, "0 0 m\r10 -10 l\rS\r"},
    };
    for (const Case& c : arcs) {
        SCOPED_TRACE(c.name);
        auto* line = new CPDFAdjustedLineSubPath;
        // The first point only says where the line starts; the kind given with a later point
        // describes the piece that leads to it.
        line->AddPoint(0, 0);
        line->AddPoint(c.x1, c.y1, c.kind);
        EXPECT_EQ(WriteSubPath(line), c.expected);
    }
    // The rectangle gives up the whole line width on each side, the ellipse half.
    EXPECT_EQ(WriteSubPath(new CPDFAdjustedRectSubPath(CPDFRect{0, 0, 20, 10}), 2), "2 2 16 6 re\rS\r");
    // Four curves starting at the middle of the left side, with control points at half of each
    // radius: from (0, 10) by (0, 5) and (10, 0) to (20, 0), where the radii are 20 and 10.
    EXPECT_EQ(WriteSubPath(new CPDFAdjustedEllipseSubPath(CPDFRect{0, 0, 40, 20})),
        "0 10 m\r0 5 10 0 20 0 c\r30 0 40 5 40 10 c\r40 15 30 20 20 20 c\r10 20 0 15 0 10 c\rS\r");
    // Half of the width 2 is taken off each side, so 42 × 22 leaves the radii 20 and 10 again, and
    // each coordinate is the one above plus 1.
    EXPECT_EQ(WriteSubPath(new CPDFAdjustedEllipseSubPath(CPDFRect{0, 0, 42, 22}), 2),
        "1 11 m\r1 6 11 1 21 1 c\r31 1 41 6 41 11 c\r41 16 31 21 21 21 c\r11 21 1 16 1 11 c\rS\r");
    // Given by two opposite corners, this part comes out as the same curve as an arc of kind 1
    // between them.
    EXPECT_EQ(WriteSubPath(new CPDFAdjustedRoundPartSubPath(0, 0, 10, 10)), "0 0 m\r5 0 10 5 10 10 c\rS\r");

    // One point gives no piece to draw, and an empty path must not be painted without notice, so
    // it raises an error.
    auto* lone = new CPDFAdjustedLineSubPath;
    lone->AddPoint(0, 0);
    EXPECT_TRUE(RaisesInternalError([&] { WriteSubPath(lone); }));
    auto* strange = new CPDFAdjustedLineSubPath;
    strange->AddPoint(0, 0);
    // Kinds end at 2; an unknown one is an error and is not drawn as a straight piece.
    strange->AddPoint(1, 1, 3);
    EXPECT_TRUE(RaisesInternalError([&] { WriteSubPath(strange); }));
}

// ----- Fonts of the tests ---------------------------------------------------------

// A font of the test's set: simple fonts map characters to themselves (the
// used codes are given), composite fonts answer CodeOf from a table.
class CTestRenderFont : public IPDFRenderFont {
public:
    bool IsSimpleFont() const override { return simple; }
    // A simple font has one byte per character, so characters from 256 on have no code of their
    // own and give 0.
    int UnicodeToCode(char16_t u) override { return u < 256 ? u : 0; }
    // A code counts as registered only if its character stands in used. A test must therefore list
    // the characters it means to write before it writes them.
    bool IsCodeUsed(int code) const override { return used.find(code) != std::string::npos; }
    bool simple = true;
    std::string used;
};

class CTestFontSet;

// The font that is attached to a character. It leads back to its set and to its place there, from
// which the writer can reach the matching render font and the number in names such as /F2.
class CTestPdfFont : public IPDFContentFont {
public:
    IPDFFontRender* GetFontRender() const override { return fontSet; }
    int GetFontIndex() const override { return index; }
    // -1 says that the font has no glyph code for the character; the writer turns that into code 0
    // when it patches the placeholders.
    int CodeOf(int unicode) const override
    {
        const auto found = codes.find(unicode);
        return found == codes.end() ? -1 : found->second;
    }
    IPDFFontRender* fontSet = nullptr;
    int index = 0;
    std::map<int, int> codes;
};

// Holds both sides of each font under one index. The vectors get their full size at once, so the
// pointers handed out stay valid. Each font points back to this object, so a set must not be
// copied or moved.
class CTestFontSet : public IPDFFontRender {
public:
    explicit CTestFontSet(int count) : renderFonts(static_cast<std::size_t>(count)), pdfFonts(static_cast<std::size_t>(count))
    {
        for (int i = 0; i < count; ++i) {
            pdfFonts[static_cast<std::size_t>(i)].fontSet = this;
            pdfFonts[static_cast<std::size_t>(i)].index = i;
        }
    }
    IPDFRenderFont* GetFont(int index) const override
    {
        // An index outside the set stops here and in at() below, so a wrong font number cannot
        // pass as some other font.
        KV_ASSERT(index >= 0 && index < static_cast<int>(renderFonts.size()));
        return &renderFonts[static_cast<std::size_t>(index)];
    }
    IPDFContentFont* GetPdfFont(int index) const override { return &pdfFonts.at(static_cast<std::size_t>(index)); }
    // Mutable because the interface has const getters that give out pointers to changeable fonts.
    mutable std::vector<CTestRenderFont> renderFonts;
    mutable std::vector<CTestPdfFont> pdfFonts;
};

// A one-line text whose characters take the fonts given per character.
struct CTestText {
    // The fonts stand in the order of the characters, and a null entry leaves that character
    // without font. The text needs at least one character and no line feed, because only its first
    // piece gets a run. The fonts must outlive this object.
    CTestText(const char16_t* characters, const std::vector<IPDFContentFont*>& fonts, int orientation = 0)
    {
        attributes.size = 10;
        attributes.orientation = orientation;
        // The corners (10, 20) and (110, 32.5) and the size 10 set above are the numbers that come
        // back in the text matrices the tests expect.
        text = std::make_unique<CPDFAdjustedText>(KV::CUnicodeString(characters), CPDFRect{10, 20, 110, 32.5},
            attributes, 0x0000FF);
        CPDFAdjustedString* piece = text->GetStrings().GetFirst();
        // A single run over the whole piece, so an index in fonts is also an index in the text.
        CPDFAdjustedDropcap* run = piece->AddDropcap(0, piece->GetPiece().Length());
        for (std::size_t i = 0; i < fonts.size(); ++i) {
            run->SetFont(static_cast<int>(i), fonts[i]);
        }
    }
    CPDFAdjustedFontAttributes attributes;
    std::unique_ptr<CPDFAdjustedText> text;
};

TEST(PdfContentItems, TextHeaderMatricesAndSimpleFontStrings)
{
    CTestFontSet fonts(2);
    // The brackets are registered too: they are written with a backslash before them, yet it is
    // the plain character that is looked up.
    fonts.renderFonts[0].used = "a(b)";
    IPDFContentFont* f0 = fonts.GetPdfFont(0);
    const CTestText run(u"a(b)", {f0, f0, f0, f0});
    CStreamText item(run.text.get());
    // The size 10 goes into the matrix, followed by the lower left corner (10, 20), and the font
    // is therefore chosen with size 1. The brackets inside the string are escaped, as they would
    // otherwise nest or end it.
    EXPECT_EQ(WriteItem(item),
        "1 0 0 rg\r1 i\rBT\r0 Tc\r0 Tw\r100 Tz\r0 Ts\r2 TL\r0 Tr\r10 0 0 10 10 20 Tm\r"
        "/F0 1 Tf\r(a\\(b\\))Tj\rET\r");

    struct Case {
        int orientation;
        const char* matrix;
    };
    // Turned text starts at another corner: orientation 1 runs upwards from the lower right (110,
    // 20), orientation 2 downwards from the upper left (10, 32.5).
    for (const Case& c : {Case{1, "0 10 -10 0 110 20 Tm\r"}, Case{2, "0 -10 10 0 10 32.500 Tm\r"}}) {
        SCOPED_TRACE(c.orientation);
        const CTestText turned(u"a", {f0}, c.orientation);
        CStreamText turnedItem(turned.text.get());
        EXPECT_NE(WriteItem(turnedItem).find(c.matrix), std::string::npos) << WriteItem(turnedItem);
    }
    // Orientation 3 is not known. The text and its item can still be made; the error comes when
    // the item is written.
    const CTestText sideways(u"a", {f0}, 3);
    CStreamText sidewaysItem(sideways.text.get());
    EXPECT_TRUE(RaisesInternalError([&] { WriteItem(sidewaysItem); }));

    // Characters change font where their choice changes.
    fonts.renderFonts[1].used = "b";
    // Neighbours with the same font share one string, so "aab" becomes (aa) and (b) with a font
    // change between them.
    const CTestText mixed(u"aab", {f0, f0, fonts.GetPdfFont(1)});
    CStreamText mixedItem(mixed.text.get());
    EXPECT_NE(WriteItem(mixedItem).find("/F0 1 Tf\r(aa)Tj\r/F1 1 Tf\r(b)Tj\rET\r"), std::string::npos);

    // A character the set never registered, and a character without font.
    const CTestText unregistered(u"z", {f0});
    CStreamText unregisteredItem(unregistered.text.get());
    EXPECT_TRUE(RaisesInternalError([&] { WriteItem(unregisteredItem); }));
    // Text cannot be shown before a font is chosen, so a missing one is an error and not a skipped
    // character.
    const CTestText fontless(u"a", {nullptr});
    CStreamText fontlessItem(fontless.text.get());
    EXPECT_TRUE(RaisesInternalError([&] { WriteItem(fontlessItem); }));
}

// ----- Content streams --------------------------------------------------------------

struct CBodies {
    // Declared before the archive that writes into it, so it also outlives the archive when the
    // object is destroyed.
    KV::CMemoryFile file;
    // Held by pointer so that Finish can end the archive while the file lives on.
    std::unique_ptr<KV::CArchive> archive = std::make_unique<KV::CArchive>(file, KV::CArchive::D_Store);
    // The number of bytes stored so far. StoreText and StoreBody get it by reference and count it
    // up; a test that writes to the archive itself must add its own bytes.
    int offset = 0;
    // Ends storing; the file is then read back.
    void Finish()
    {
        // Closed before the file is read: bytes still waiting in the archive would otherwise be
        // missing from it.
        archive->Close();
        archive.reset();
    }
};

// The target of the finished objects. Unlike the bodies it stays open while it is read, so Bytes
// can be called between two writes.
struct COutput {
    KV::CMemoryFile file;
    KV::CArchive archive{file, KV::CArchive::D_Store};
    std::string Bytes()
    {
        // Returns everything written up to now and not just the last object; a test that wants one
        // object cuts off what came before. Without the flush the newest bytes could be missing.
        archive.Flush();
        return file.Data();
    }
};

TEST(PdfContentStreams, CompositePlaceholdersArePatchedWhenTheFileIsWritten)
{
    CTestFontSet fonts(3);
    fonts.renderFonts[2].simple = false;
    // The codes differ from the character values, so patched and unpatched text can be told apart.
    // U+4E00 is left out on purpose.
    fonts.pdfFonts[2].codes = {{0x4E2D, 0x123}, {0x6587, 0x456}};
    IPDFContentFont* composite = fonts.GetPdfFont(2);
    fonts.renderFonts[0].used = "x";

    const CTestText first(u"\u4E2D\u6587", {composite, composite});
    const CTestText second(u"x\u6587\u4E00", {fonts.GetPdfFont(0), composite, composite});
    // Alone, the item writes the character values as four hex digits each. A code takes four
    // digits as well, so <4e2d6587> can become <01230456> without any byte behind it moving.
    CStreamText firstItem(first.text.get());
    EXPECT_NE(WriteItem(firstItem).find("/F2 1 Tf\r<4e2d6587>Tj\r"), std::string::npos);

    COutput out;
    CBodies bodies;
    // Four foreign bytes in front make the stored text start at 4, so reading it back from the
    // start of the file would give a wrong result.
    bodies.archive->Write("HEAD", 4);
    bodies.offset = 4;
    CPDFContents contents(&out.archive, false, &fonts);
    // The contents take the new items over, while the texts stay with the test and must last until
    // the items have been written.
    contents.AddItem(new CStreamText(first.text.get()));
    contents.AddItem(new CStreamText(second.text.get()));
    contents.StoreText(*bodies.archive, bodies.offset);
    // A page's text is stored once. A second call would put it into the bodies again, so it raises
    // an error.
    EXPECT_TRUE(RaisesInternalError([&] { contents.StoreText(*bodies.archive, bodies.offset); }));
    // The order matters: storing must be over before Write reads the same file. The offset must
    // then equal the true length, the four leading bytes included.
    bodies.Finish();
    EXPECT_EQ(bodies.offset, static_cast<int>(bodies.file.GetLength()));

    // The length object takes the current number 7 and the content stream the next one, 8,
    // although the stream is written first and refers forward to 7.
    int counter = 7;
    contents.Number(counter);
    EXPECT_EQ(contents.GetObjectNumber(), 8);
    int offset = 0;
    contents.Write(&bodies.file, offset);
    const std::string pdf = out.Bytes();
    EXPECT_EQ(pdf.substr(0, 26), "8 0 obj\r<</Length 7 0 R \r>");
    EXPECT_NE(pdf.find("/F2 1 Tf\r<01230456>Tj\r"), std::string::npos) << pdf;
    // A character the font cannot show becomes code 0.
    EXPECT_NE(pdf.find("/F0 1 Tf\r(x)Tj\r/F2 1 Tf\r<04560000>Tj\r"), std::string::npos) << pdf;
    EXPECT_EQ(pdf.find("/Filter"), std::string::npos);
    EXPECT_NE(pdf.find("endobj\r7 0 obj\r"), std::string::npos);
}

TEST(PdfContentStreams, AnEmptyPageHasAnEmptyStreamAndTextIsCompressedWhenAsked)
{
    COutput out;
    CBodies bodies;
    // No font set is needed as long as no text is added.
    CPDFContents empty(&out.archive, true, nullptr);
    // Even a page without items goes through StoreText before it is numbered and written.
    empty.StoreText(*bodies.archive, bodies.offset);
    int next = 1;
    CPDFAdjustedPicture picture(72000, 720000, 300, 300, 300, 150, 50, 2, false, next);
    CPDFContents drawn(&out.archive, true, nullptr);
    drawn.AddItem(new CStreamImage(&picture));
    // Both pages store into one file, so each must remember where its own part begins.
    drawn.StoreText(*bodies.archive, bodies.offset);
    bodies.Finish();

    int counter = 1;
    empty.Number(counter);
    drawn.Number(counter);
    int offset = 0;
    empty.Write(&bodies.file, offset);
    const std::string emptyBytes = out.Bytes();
    // Compression was asked for, but an empty page keeps an empty stream with length 0 and no
    // /Filter: compressing nothing would still give some bytes.
    EXPECT_EQ(emptyBytes, "2 0 obj\r<</Length 1 0 R \r>>\rstream\r\n\rendstream\rendobj\r1 0 obj\r0 \rendobj\r");
    drawn.Write(&bodies.file, offset);
    EXPECT_TRUE(drawn.IsCompressed());
    // The first page was compared as a whole and has no filter, so the entry found here belongs to
    // the second page.
    EXPECT_NE(out.Bytes().find("/Filter /FlateDecode \r"), std::string::npos);
}

// Text without placeholders goes into the bodies compressed when it is
// stored, a fraction of its size; text with placeholders is compressed once
// they are patched. Either stream decodes to what the uncompressed export
// writes.
TEST(PdfContentStreams, EachStreamDecodesToTheTextOfTheUncompressedExport)
{
    CTestFontSet fonts(3);
    fonts.renderFonts[2].simple = false;
    fonts.pdfFonts[2].codes = {{0x4E2D, 0x123}, {0x6587, 0x456}};
    IPDFContentFont* composite = fonts.GetPdfFont(2);
    const CTestText text(u"\u4E2D\u6587", {composite, composite});
    std::vector<std::unique_ptr<CPDFAdjustedRect>> cells;
    // Sixty rectangles of one style make long, repetitive text that compresses well, while the
    // step of 10.5 keeps each position different: the third goes from 21 to 30.
    for (int i = 0; i < 60; ++i) {
        cells.push_back(std::make_unique<CPDFAdjustedRect>(CPDFRect{i * 10.5, 20, i * 10.5 + 9, 30}, 0x00FF00));
    }
    for (const bool placeholders : {false, true}) {
        SCOPED_TRACE(placeholders);
        std::string streams[2];
        int stored[2] = {};
        // The flag also serves as the index: the plain export fills place 0 and the compressed one
        // place 1 for the comparison after the loop.
        for (const bool compress : {false, true}) {
            COutput out;
            CBodies bodies;
            CPDFContents contents(&out.archive, compress, &fonts);
            for (const auto& cell : cells) {
                contents.AddPath(cell.get());
            }
            if (placeholders) {
                contents.AddText(text.text.get());
            }
            contents.StoreText(*bodies.archive, bodies.offset);
            // Taken before Write, so this is the size in the bodies and not the size in the
            // finished file.
            stored[compress] = bodies.offset;
            bodies.Finish();
            int counter = 1;
            contents.Number(counter);
            int offset = 0;
            contents.Write(&bodies.file, offset);
            EXPECT_EQ(contents.IsCompressed(), compress);
            const std::string pdf = out.Bytes();
            // The 8 skips "stream\r\n" itself. The data ends before the line break in front of
            // endstream, which is no part of the stream.
            const std::size_t begin = pdf.find("stream\r\n") + 8;
            const std::size_t end = pdf.find("\rendstream");
            ASSERT_LT(begin, end);
            std::string data = pdf.substr(begin, end - begin);
            if (compress) {
                // Far more room than the text needs. uncompress sets length to the true size, and
                // Z_OK says that the data was complete.
                std::string decoded(100000, '\0');
                uLongf length = decoded.size();
                ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(decoded.data()), &length,
                              reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size())),
                    Z_OK);
                data = decoded.substr(0, length);
            }
            streams[compress] = data;
        }
        EXPECT_EQ(streams[1], streams[0]);
        // Two empty streams would be equal as well, so the green stroke colour shows that there is
        // real text in them.
        EXPECT_NE(streams[0].find("0 1 0 RG\r"), std::string::npos);
        // The patched codes must be there exactly when a text was added, and in both exports,
        // since the two streams are equal.
        EXPECT_EQ(streams[0].find("/F2 1 Tf\r<01230456>Tj\r") != std::string::npos, placeholders);
        if (!placeholders) {
            // The stored text must be less than a quarter of the plain one. Nothing of the kind is
            // asked with placeholders, because that text lies in the bodies uncompressed until it
            // is patched.
            EXPECT_LT(stored[1] * 4, stored[0]);
        }
    }
}

// ----- Images -----------------------------------------------------------------------

// An image of the image library made from a QImage through a PNG file.
KV::CPtr<Image::IImage> LoadImage(const QImage& picture, const QString& name)
{
    // PNG loses nothing, so the loaded image has the samples of the QImage and can serve as the
    // reference for decoded data.
    const QString path = WorkFolder() + u'/' + name;
    EXPECT_TRUE(picture.save(path, "PNG"));
    auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    KV::CPtr<Image::IImageFile> file = services->OpenImageFile(KV::CUnicodeString::FromQString(path));
    EXPECT_TRUE(file != nullptr);
    return file->GetPage(0)->GetImage();
}

// A black-and-white page: black bars and a diagonal.
QImage BilevelPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_Mono);
    // Index 0 is white and 1 is black, so a pixel set to 1 below is black, as a 1 bit is in the
    // Group 4 data.
    picture.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    picture.fill(0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The bars are 16 pixels wide and repeat every 48: 0 to 15, 48 to 63 and so on. The
            // diagonal and the black block at the lower left make neighbouring lines differ, so
            // the coder has more to do than repeat the line above.
            if ((x / 16) % 3 == 0 || x == y || (y > height / 2 && x < width / 4)) {
                picture.setPixel(x, y, 1);
            }
        }
    }
    return picture;
}

QImage ColorPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The right half grows slowly from blue 200 to 239 and starts again every 40 lines.
            // Such even areas keep the loss of JPEG small enough for tight limits.
            picture.setPixel(x, y, x < width / 2 ? qRgb(220, 30, 30) : qRgb(30, 60, 200 + (y % 40)));
        }
    }
    return picture;
}

struct CStoredImage {
    // The dictionary up to and with its closing ">>" and line break.
    std::string dictionaryTail;
    std::string data;
    int length = 0;
};

// Stores the body of an image of the record and splits it.
CStoredImage StoreImage(const CPDFAdjustedPicture& picture, Image::IImage* image)
{
    // The object writes to two places: the body goes to the bodies, while the output archive gets
    // nothing, as neither numbers nor Write are asked for here.
    COutput out;
    CBodies bodies;
    CPDFImage object(&out.archive, &picture);
    // The length object must be the first child before the body is stored, because StoreBody
    // leaves the number of data bytes in it.
    object.AddChild(new CPDFLength(&out.archive));
    object.StoreBody(*bodies.archive, image, bodies.offset);
    bodies.Finish();
    const std::string body = bodies.file.Data();
    EXPECT_EQ(static_cast<int>(body.size()), bodies.offset);
    CStoredImage stored;
    const std::size_t stream = body.find(">>\rstream\r\n");
    EXPECT_NE(stream, std::string::npos);
    stored.dictionaryTail = body.substr(0, stream + 3);
    // The opening ">>\rstream\r\n" and the closing "\rendstream\r" are 11 characters each. What is
    // left between them is the data, and its size must be the length that was recorded.
    stored.data = body.substr(stream + 11, body.size() - stream - 11 - 11);
    EXPECT_EQ(body.substr(body.size() - 11), "\rendstream\r");
    stored.length = static_cast<CPDFLength*>(object.GetFirstChild())->GetLength();
    EXPECT_EQ(stored.length, static_cast<int>(stored.data.size()));
    return stored;
}

// The lines of Group 4 data, decoded by libtiff: 1 bits are black.
std::vector<std::vector<std::uint8_t>> DecodeGroup4(const std::string& data, int width, int height)
{
    // Puts the raw data as the only strip into a TIFF file and reads it back line by line, so the
    // decoder is independent of the coder under test.
    const std::string path = (WorkFolder() + QStringLiteral("/g4.tif")).toStdString();
    TIFF* out = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(out, nullptr);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    // White is 0 and black is 1 in this setting, which matches the meaning of the bits in the
    // result.
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // One strip holds the whole picture, because a Group 4 line is coded against the line before
    // it and the data has no restart points.
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
    // The raw call stores the bytes as they are; the usual write call would code them once more.
    TIFFWriteRawStrip(out, 0, const_cast<char*>(data.data()), static_cast<tmsize_t>(data.size()));
    // Closing writes the directory, without which the file could not be opened for reading.
    TIFFClose(out);
    std::vector<std::vector<std::uint8_t>> lines;
    TIFF* in = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(in, nullptr);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(TIFFScanlineSize(in)));
    for (int y = 0; y < height; ++y) {
        // After a line that cannot be read the later ones have no reference line, so reading
        // stops. The caller sees the shorter result in its size check.
        if (TIFFReadScanline(in, line.data(), static_cast<std::uint32_t>(y), 0) < 0) {
            ADD_FAILURE() << "line " << y;
            break;
        }
        lines.push_back(line);
    }
    TIFFClose(in);
    return lines;
}

TEST(PdfImages, BlackAndWhitePicturesRoundTripThroughGroup4)
{
    // 1700 pixels fill 212 bytes and half of another, so the end of each line lies inside a byte.
    constexpr int width = 1700;
    constexpr int height = 64;
    KV::CPtr<Image::IImage> image = LoadImage(BilevelPicture(width, height), QStringLiteral("bilevel.png"));
    // The image must arrive as black and white; otherwise a conversion would come before the
    // coding and the lines could not be compared bit by bit.
    ASSERT_EQ(image->GetColorType(), Image::CT_BlackWhite);
    int next = 1;
    const CPDFAdjustedPicture picture(0, 0, 200, 200, width, height, 50, 0, false, next);
    const CStoredImage stored = StoreImage(picture, image.Ptr());
    // The value -1 for /K means Group 4. Without /BlackIs1 the decoded black pixels are 0 bits,
    // which is also black in /DeviceGray.
    EXPECT_EQ(stored.dictionaryTail,
        "/Width 1700\r/Height 64\r/BitsPerComponent 1 \r/ColorSpace /DeviceGray\r/Filter /CCITTFaxDecode \r"
        "/DecodeParms <</K -1 \r/EndOfLine false \r/EncodedByteAlign false \r/Columns 1700\r/EndOfBlock true \r>>\r"
        ">>\r");
    // The data ends with the end-of-block code, two end-of-line codes, and
    // then only the zero bits that fill its last byte.
    ASSERT_GE(stored.data.size(), 4u);
    std::string bits;
    // The closing code has 24 bits and at most 7 fill bits follow, 31 together, so the last four
    // bytes hold it entirely.
    for (std::size_t i = stored.data.size() - 4; i < stored.data.size(); ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            bits += (static_cast<unsigned char>(stored.data[i]) >> bit) & 1 ? '1' : '0';
        }
    }
    // Drops the fill bits behind the last 1. The code itself ends with a 1, so nothing of it is
    // lost.
    bits.erase(bits.find_last_of('1') + 1);
    EXPECT_EQ(bits.substr(bits.size() - 24), "000000000001000000000001") << bits;
    const auto decoded = DecodeGroup4(stored.data, width, height);
    ASSERT_EQ(decoded.size(), static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* source = image->GetLineBits(y);
        // A line is (1700 + 7) / 8 = 213 bytes. The four unused bits of the last byte are compared
        // too.
        ASSERT_EQ(std::memcmp(decoded[static_cast<std::size_t>(y)].data(), source, (width + 7) / 8), 0) << "line " << y;
    }

    // A grey picture asked for black and white is split at the threshold.
    QImage grey(16, 4, QImage::Format_Grayscale8);
    grey.fill(200);
    for (int x = 0; x < 8; ++x) {
        grey.setPixel(x, 1, qRgb(40, 40, 40));
    }
    KV::CPtr<Image::IImage> greyImage = LoadImage(grey, QStringLiteral("grey-to-bilevel.png"));
    const CPDFAdjustedPicture small(0, 0, 200, 200, 16, 4, 50, 0, false, next);
    const auto lines = DecodeGroup4(StoreImage(small, greyImage.Ptr()).data, 16, 4);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0][0], 0x00);
    EXPECT_EQ(lines[1][0], 0xFF);
    EXPECT_EQ(lines[1][1], 0x00);
}

// The bytes of one libjpeg encode with its defaults at a quality.
std::string EncodeWithLibjpeg(Image::IImage* image, int quality)
{
    // The reference for the writer's JPEG data: same samples, default settings, given quality. The
    // two results are compared byte by byte, so header fields such as the density count as well.
    jpeg_compress_struct compress{};
    jpeg_error_mgr error{};
    compress.err = jpeg_std_error(&error);
    jpeg_create_compress(&compress);
    // A null pointer and size 0 make libjpeg allocate the memory and enlarge it as needed. It then
    // belongs to the caller.
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compress, &memory, &size);
    const bool colour = image->GetColorType() == Image::CT_Color;
    compress.image_width = static_cast<JDIMENSION>(image->GetWidth());
    compress.image_height = static_cast<JDIMENSION>(image->GetHeight());
    compress.input_components = colour ? 3 : 1;
    compress.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    // The defaults depend on the colour space, which must be set first. The quality comes after
    // them, because the defaults bring their own tables.
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, quality, TRUE);
    // Unit 1 means dots per inch. An image without a resolution keeps the default density, or the
    // headers would differ.
    if (image->GetXResolution() > 0) {
        compress.density_unit = 1;
        compress.X_density = static_cast<UINT16>(image->GetXResolution());
        compress.Y_density = static_cast<UINT16>(image->GetYResolution());
    }
    jpeg_start_compress(&compress, TRUE);
    // libjpeg takes pointers to changeable samples while the image gives const ones, so each line
    // goes through a copy.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(image->GetBytesPerLine()));
    // next_scanline is advanced by libjpeg with each line written, so there is no counter of its
    // own here.
    while (compress.next_scanline < compress.image_height) {
        std::memcpy(row.data(), image->GetLineBits(static_cast<int>(compress.next_scanline)), row.size());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&compress, rows, 1);
    }
    // Writes the end of the data and brings memory and size up to date; before this call they
    // cannot be relied on.
    jpeg_finish_compress(&compress);
    jpeg_destroy_compress(&compress);
    std::string bytes(reinterpret_cast<const char*>(memory), size);
    // Destroying the compressor does not release the output memory, so it is freed here, after the
    // copy.
    std::free(memory);
    return bytes;
}

struct CDecodedJpeg {
    int width = 0;
    int height = 0;
    int components = 0;
    // The rows follow each other without padding, each width × components bytes long.
    std::vector<std::uint8_t> pixels;
};

CDecodedJpeg DecodeWithLibjpeg(const std::string& bytes)
{
    jpeg_decompress_struct decompress{};
    jpeg_error_mgr error{};
    decompress.err = jpeg_std_error(&error);
    jpeg_create_decompress(&decompress);
    // The data is read in place and not copied, so bytes must last until decoding has finished.
    jpeg_mem_src(&decompress, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&decompress, TRUE);
    // The output sizes read below are filled in by this call; the header alone does not set them.
    jpeg_start_decompress(&decompress);
    CDecodedJpeg result;
    result.width = static_cast<int>(decompress.output_width);
    result.height = static_cast<int>(decompress.output_height);
    result.components = decompress.output_components;
    const std::size_t stride = static_cast<std::size_t>(result.width * result.components);
    result.pixels.resize(stride * static_cast<std::size_t>(result.height));
    while (decompress.output_scanline < decompress.output_height) {
        // Each row is decoded straight into its place in the result.
        JSAMPROW rows[1] = {result.pixels.data() + stride * decompress.output_scanline};
        jpeg_read_scanlines(&decompress, rows, 1);
    }
    jpeg_finish_decompress(&decompress);
    jpeg_destroy_decompress(&decompress);
    return result;
}

// The mean difference of the samples from their source.
double MeanError(const CDecodedJpeg& decoded, Image::IImage* source)
{
    // Sums the absolute differences and divides by the number of samples: 96 × 64 pixels in colour
    // are 18432. The source must have the size and components of the decoded picture; padding at
    // the end of its lines is left out.
    long long total = 0;
    const int stride = decoded.width * decoded.components;
    for (int y = 0; y < decoded.height; ++y) {
        const std::uint8_t* line = source->GetLineBits(y);
        for (int i = 0; i < stride; ++i) {
            total += std::abs(decoded.pixels[static_cast<std::size_t>(y * stride + i)] - line[i]);
        }
    }
    return static_cast<double>(total) / (static_cast<double>(stride) * decoded.height);
}

TEST(PdfImages, GreyAndColourPicturesAreOneLibjpegEncodeAtTheirQuality)
{
    KV::CPtr<Image::IImage> colour = LoadImage(ColorPicture(96, 64), QStringLiteral("colour.png"));
    ASSERT_EQ(colour->GetColorType(), Image::CT_Color);
    QImage greyPicture(80, 48, QImage::Format_Grayscale8);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 80; ++x) {
            // A ramp from 0 to 237 across the width, so the grey test has 80 levels and not one
            // flat area.
            greyPicture.setPixel(x, y, qRgb(x * 3, x * 3, x * 3));
        }
    }
    KV::CPtr<Image::IImage> grey = LoadImage(greyPicture, QStringLiteral("grey.png"));
    ASSERT_EQ(grey->GetColorType(), Image::CT_Gray);

    struct Case {
        Image::IImage* image;
        int colorType;
        int quality;
        // The largest mean difference allowed per sample. It shrinks as the quality grows, for
        // colour from 8 at quality 10 to 2 at quality 90.
        double tolerance;
        const char* tail;
    };
    const Case cases[] = {
        {colour.Ptr(), 2, 10, 8, "/ColorSpace /DeviceRGB\r/Filter /DCTDecode \r>>\r"},
        {colour.Ptr(), 2, 90, 2, "/ColorSpace /DeviceRGB\r/Filter /DCTDecode \r>>\r"},
        {grey.Ptr(), 1, 10, 5, "/ColorSpace /DeviceGray\r/Filter /DCTDecode \r>>\r"},
        {grey.Ptr(), 1, 90, 1, "/ColorSpace /DeviceGray\r/Filter /DCTDecode \r>>\r"},
    };
    std::string previous;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "colour type " << c.colorType << ", quality " << c.quality);
        int next = 1;
        const CPDFAdjustedPicture picture(
            0, 0, 0, 0, c.image->GetWidth(), c.image->GetHeight(), c.quality, c.colorType, false, next);
        const CStoredImage stored = StoreImage(picture, c.image);
        // The width and height differ between the cases, so the comparison starts behind them.
        EXPECT_EQ(stored.dictionaryTail.substr(stored.dictionaryTail.find("/BitsPerComponent")),
            std::string("/BitsPerComponent 8 \r") + c.tail);
        EXPECT_EQ(stored.data, EncodeWithLibjpeg(c.image, c.quality));
        // Each case must give other data than the one before; a quality that was ignored would
        // give the same bytes twice for one image.
        EXPECT_NE(stored.data, previous);
        previous = stored.data;
        const CDecodedJpeg decoded = DecodeWithLibjpeg(stored.data);
        EXPECT_EQ(decoded.components, c.colorType == 2 ? 3 : 1);
        EXPECT_LE(MeanError(decoded, c.image), c.tolerance);
    }

    // A colour picture asked for grey is converted before it is coded.
    int next = 1;
    // Colour type 1 stands against a colour image here. One component in the decoded data shows
    // that the record decides and not the image.
    const CPDFAdjustedPicture asGrey(0, 0, 0, 0, 96, 64, 75, 1, false, next);
    EXPECT_EQ(DecodeWithLibjpeg(StoreImage(asGrey, colour.Ptr()).data).components, 1);
    // A quality outside 1 .. 100 from the store is taken as the nearest one.
    const CPDFAdjustedPicture zero(0, 0, 0, 0, 96, 64, 0, 2, false, next);
    EXPECT_EQ(StoreImage(zero, colour.Ptr()).data, EncodeWithLibjpeg(colour.Ptr(), 1));
    // A picture whose image has another size than its record would declare a
    // wrong /Width and /Height.
    const CPDFAdjustedPicture other(0, 0, 0, 0, 95, 64, 75, 2, false, next);
    // The record says 95 pixels and the image has 96. The error must come from storing, before a
    // dictionary with the wrong size can be used.
    EXPECT_TRUE(RaisesInternalError([&] { StoreImage(other, colour.Ptr()); }));
    // Checked after the refused picture too, so a store that ends with an error leaves no file
    // behind either.
    EXPECT_TRUE(TempFolderEntries().isEmpty()) << TempFolderEntries().join(u' ').toStdString();
}

TEST(PdfImages, AJpegPictureFileIsEmbeddedAsItIs)
{
    KV::CPtr<Image::IImage> colour = LoadImage(ColorPicture(40, 30), QStringLiteral("source.png"));
    // The file has quality 33 while the record below asks for 90, so equal bytes can only mean
    // that the file was taken over and not coded again.
    const std::string jpeg = EncodeWithLibjpeg(colour.Ptr(), 33);
    const QString path = WorkFolder() + QStringLiteral("/picture.jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg.data(), static_cast<qint64>(jpeg.size()));
    file.close();
    auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    KV::CPtr<Image::IImage> decoded =
        services->OpenImageFile(KV::CUnicodeString::FromQString(path))->GetPage(0)->GetImage();

    int next = 1;
    CPDFAdjustedPicture picture(0, 0, 0, 0, 40, 30, 90, 2, false, next);
    // The name alone leads to the original bytes. The decoded image is still passed, as it is
    // needed whenever the file cannot be used as it is.
    picture.fileName = KV::CUnicodeString::FromQString(path);
    EXPECT_EQ(StoreImage(picture, decoded.Ptr()).data, jpeg);
    // Asked for grey, the colour file is coded anew.
    CPDFAdjustedPicture grey(0, 0, 0, 0, 40, 30, 90, 1, false, next);
    grey.fileName = picture.fileName;
    EXPECT_NE(StoreImage(grey, decoded.Ptr()).data, jpeg);
    // The picture's destructor leaves a file that is not a temporary one alone.
    EXPECT_TRUE(QFile::exists(path));
}

// A grey image whose lines cannot be had: the JPEG writer fails half-way.
class CBrokenImage : public Image::IImage {
public:
    // Size and type match the record of the test, so the store gets past its checks and fails only
    // while the lines are being coded.
    int GetWidth() const override { return 8; }
    int GetHeight() const override { return 8; }
    int GetXResolution() const override { return 0; }
    int GetYResolution() const override { return 0; }
    int GetColorType() const override { return Image::CT_Gray; }
    bool IsColor() const override { return true; }
    // Returns a counted reference to itself, so the object must come from new and be held by a
    // CPtr.
    KV::CPtr<Image::IImage> GetBlackWhiteImage() override { return KV::CPtr<Image::IImage>(this); }
    KV::CPtr<Image::IImage> GetColorImage() override { return KV::CPtr<Image::IImage>(this); }
    KV::CPtr<KV::IObject> GetRLEReader() override { return nullptr; }
    // The error comes when the length of a line is asked for. GenerateCheck leaves by an
    // exception, so there is no value to return.
    int GetBytesPerLine() const override { KV::GenerateCheck(KV::CError("ERR_IMAGE_DAMAGED_CODED_DATA")); }
    const std::uint8_t* GetLineBits(int) const override { return nullptr; }
};

TEST(PdfImages, TemporaryJpegFilesGoAfterGoodAndFailedStores)
{
    KV::CPtr<Image::IImage> grey = LoadImage(QImage(20, 20, QImage::Format_Grayscale8), QStringLiteral("plain.png"));
    int next = 1;
    const CPDFAdjustedPicture picture(0, 0, 0, 0, 20, 20, 50, 1, false, next);
    StoreImage(picture, grey.Ptr());
    EXPECT_TRUE(TempFolderEntries().isEmpty()) << TempFolderEntries().join(u' ').toStdString();

    KV::CPtr<Image::IImage> broken(new CBrokenImage);
    const CPDFAdjustedPicture small(0, 0, 0, 0, 8, 8, 50, 1, false, next);
    COutput out;
    CBodies bodies;
    CPDFImage object(&out.archive, &small);
    object.AddChild(new CPDFLength(&out.archive));
    // Called directly and not through StoreImage, which goes on to split a body that does not
    // exist after a failure.
    EXPECT_THROW(object.StoreBody(*bodies.archive, broken.Ptr(), bodies.offset), KV::CCheckException);
    // The object writes to the body archive while it stores. After an error it must be back at its
    // output archive with a byte count of 0, or later writes would go to the wrong place.
    EXPECT_EQ(object.GetArchive(), &out.archive);
    EXPECT_EQ(object.GetWrittenBytes(), 0);
    EXPECT_TRUE(TempFolderEntries().isEmpty()) << TempFolderEntries().join(u' ').toStdString();
}

TEST(PdfImages, MasksThumbnailsAndTheObjectsTheyWrite)
{
    QImage mono = BilevelPicture(32, 8);
    KV::CPtr<Image::IImage> bilevel = LoadImage(mono, QStringLiteral("mask.png"));
    int next = 1;
    // The records are numbered in the order they are made, so this mask is im1 and the image that
    // uses it im2.
    CPDFAdjustedPicture maskRecord(0, 0, 72, 72, 32, 8, 50, 0, false, next);
    maskRecord.isMask = true;
    CPDFAdjustedPicture imageRecord(0, 0, 72, 72, 32, 8, 50, 0, false, next);
    CPDFAdjustedPicture secondMask(0, 0, 72, 72, 32, 8, 50, 0, false, next);
    secondMask.isMask = true;
    CPDFAdjustedPicture thirdMask(0, 0, 72, 72, 32, 8, 50, 0, false, next);
    thirdMask.isMask = true;
    CPDFAdjustedPicture thumbRecord(0, 0, 72, 72, 32, 8, 50, 0, true, next);

    COutput out;
    CBodies bodies;
    // The order under a common parent has a meaning: an image takes the mask that stands right
    // before it. The thumbnail is kept under another parent, so it does not follow the last mask.
    CPDFData page(&out.archive);
    CPDFData thumbnails(&out.archive);
    CPDFImage* objects[5] = {};
    const CPDFAdjustedPicture* records[5] = {&maskRecord, &imageRecord, &secondMask, &thirdMask, &thumbRecord};
    for (int i = 0; i < 5; ++i) {
        objects[i] = new CPDFImage(&out.archive, records[i]);
        objects[i]->AddChild(new CPDFLength(&out.archive));
        (i < 4 ? page : thumbnails).AddChild(objects[i]);
        objects[i]->StoreBody(*bodies.archive, bilevel.Ptr(), bodies.offset);
    }
    bodies.Finish();
    int counter = 1;
    // Numbers are given to the whole set before the first write, because an image names its mask
    // by number. Each length object comes before its image: 1 and 2, 3 and 4, and so on.
    for (CPDFImage* object : objects) {
        object->Number(counter);
    }
    EXPECT_EQ(objects[0]->GetObjectNumber(), 2);
    EXPECT_EQ(objects[0]->GetFirstChild()->GetObjectNumber(), 1);

    int offset = 0;
    objects[0]->Write(&bodies.file, offset);
    const std::string mask = out.Bytes();
    EXPECT_NE(mask.find("/Width 32\r/Height 8\r/BitsPerComponent 1 \r/ImageMask true \r/Filter /CCITTFaxDecode \r"),
        std::string::npos)
        << mask;
    // The mask only says where to paint, so it has neither a colour space nor a mask of its own.
    EXPECT_EQ(mask.find("/Mask "), std::string::npos);
    EXPECT_EQ(mask.find("/ColorSpace"), std::string::npos);
    objects[1]->Write(&bodies.file, offset);
    // The output holds the mask already, so its length is cut off to leave the second object.
    const std::string image = out.Bytes().substr(mask.size());
    EXPECT_EQ(image.substr(0, 8), "3 0 obj\r");
    // The length object 3 stands before image 4, unlike with page contents, where it follows the
    // stream. The mask reference is 2, the number of the object written before.
    EXPECT_NE(image.find("4 0 obj\r<<\r/Type /XObject \r/Subtype /Image \r/Name /im2 \r/Mask 2 0 R \r/Length 3 0 R \r"
                         "/Width 32\r"),
        std::string::npos)
        << image;
    // A mask that follows an ordinary image is accepted; only one directly behind another mask is
    // an error, as the first would have no image.
    objects[2]->Write(&bodies.file, offset);
    // A mask right after a mask.
    EXPECT_TRUE(RaisesInternalError([&] { objects[3]->Write(&bodies.file, offset); }));
    // Measured after the refused write, so that bytes it may have left are not taken for part of
    // the thumbnail.
    const std::size_t before = out.Bytes().size();
    objects[4]->Write(&bodies.file, offset);
    const std::string thumb = out.Bytes().substr(before);
    EXPECT_EQ(thumb.find("/Type"), std::string::npos);
    EXPECT_EQ(thumb.find("/Subtype"), std::string::npos);
    EXPECT_EQ(thumb.find("/Name"), std::string::npos);
    EXPECT_NE(thumb.find("/Width 32\r/Height 8\r/BitsPerComponent 1 \r/ColorSpace /DeviceGray\r/Filter "), std::string::npos)
        << thumb;
}

// ----- A whole page -------------------------------------------------------------------

struct CRunResult {
    // -1 if the program did not end normally or in time, which no test accepts as success.
    int exitCode;
    QString output;
};

CRunResult RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // Both channels go into one text, so a warning is found whichever of them the program uses.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Waits up to a minute. The call also fails when the program could not be started, so a
    // missing tool gives -1 as well.
    if (!process.waitForFinished(60000)) {
        return {-1, QStringLiteral("did not finish")};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAll())};
}

TEST(PdfPages, OnePageWithPathsFramesAndPicturesPassesTheReaders)
{
    // The placeholder becomes a unique name, and the folder is removed with its files at the end
    // of the test.
    QTemporaryDir folder(WorkFolder() + QStringLiteral("/page-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.path() + QStringLiteral("/page.pdf");
    const CPDFDash solid{KV::rational(0), KV::rational(0)};
    const CPDFDash dashed{KV::rational(4), KV::rational(3, 2)};

    // Pictures: 200 × 100 pixels at 100 dpi (144 × 72 points).
    KV::CPtr<Image::IImage> bilevel = LoadImage(BilevelPicture(200, 100), QStringLiteral("page-bilevel.png"));
    KV::CPtr<Image::IImage> colour = LoadImage(ColorPicture(200, 100), QStringLiteral("page-colour.png"));
    int next = 1;
    // The order of this list is the order of painting; the sizes are chosen so that the shapes lie
    // apart and each probe below sees one of them.
    CPDFAdjustedList primitives;
    // 200 pixels at 100 dpi are 144 points and 100 are 72. The given y is the upper edge, so this
    // picture goes from 780 down to 708 and the next from 600 to 528.
    auto* g4 = new CPDFAdjustedPicture(300000, 780000, 100, 100, 200, 100, 50, 0, false, next);
    auto* jpeg = new CPDFAdjustedPicture(300000, 600000, 100, 100, 200, 100, 90, 2, false, next);
    primitives.AddTail(new CPDFAdjustedRect(CPDFRect{50, 700, 70, 800}, 0));
    primitives.AddTail(new CPDFAdjustedRect(CPDFRect{90, 700, 110, 800}, 0));
    // One frame of each style, with left edges at 50, 170, 290 and 410. Style 1 is drawn dashed,
    // so its line is not probed.
    for (int style = 0; style < 4; ++style) {
        const double x = 50 + 120 * style;
        primitives.AddTail(
            new CPDFAdjustedCornerFrame(style, CPDFRect{x, 300, x + 100, 400}, 0, 0xCCFFCC, 3, style == 1 ? dashed : solid, 15));
    }
    primitives.AddTail(new CPDFAdjustedEllipse(CPDFRect{50, 100, 250, 200}, 0x0000FF, 2, solid));
    primitives.AddTail(new CPDFAdjustedFrame(CPDFRect{300, 100, 500, 200}, 0xFF0000, 4, dashed));
    primitives.AddTail(g4);
    primitives.AddTail(jpeg);

    {
        // The block ends the life of the writer and the object tree before the temporary folder is
        // examined and the other programs open the file.
        CPDFFileWriter writer(KV::CUnicodeString::FromQString(target));
        KV::CArchive* archive = writer.GetOutputArchive();
        auto root = std::make_unique<CPDFFileBegin>(archive, 3);
        root->AddChild(new CPDFCatalog(archive));
        root->AddChild(new CPDFPages(archive));
        auto* page = new CPDFPage(archive, 0);
        // Thousandths of a point again: 595 × 842 points. The height comes back in the conversion
        // of the probe positions.
        page->SetMediaBox(0, 0, 595000, 842000);
        auto* resources = new CPDFResources(archive);
        page->AddChild(resources);
        auto* contents = new CPDFContents(archive, true, nullptr);
        page->AddChild(contents);
        root->AddChild(page);
        root->AddChild(new CPDFDataStorage(archive, PSK_Pages));

        for (CPDFAdjustedItem* item = primitives.GetFirst(); item != nullptr; item = item->GetNext()) {
            // Rectangles, frames and ellipses are all paths and go through one branch; only
            // pictures need an object of their own beside the drawing operators.
            if (auto* path = dynamic_cast<CPDFAdjustedPath*>(item)) {
                contents->AddItem(new CStreamPath(path));
            } else if (auto* picture = dynamic_cast<CPDFAdjustedPicture*>(item)) {
                auto* image = new CPDFImage(archive, picture);
                image->AddChild(new CPDFLength(archive));
                // The image is placed under the page's resources, because the name in the content
                // stream is looked up there.
                resources->AddChild(image);
                // Image bodies are stored at once, in the same file and with the same running
                // offset that the page text uses afterwards.
                image->StoreBody(*writer.GetBodyArchive(), picture == g4 ? bilevel.Ptr() : colour.Ptr(),
                    writer.BodyOffset());
                contents->AddItem(new CStreamImage(picture));
            }
        }
        // Comes after the loop, since the text can be stored only once and must hold the last
        // item.
        contents->StoreText(*writer.GetBodyArchive(), writer.BodyOffset());
        writer.WriteDocument(root.get(), new CPDFFileInfo(archive), 1, true);
        writer.Commit();
    }
    EXPECT_TRUE(TempFolderEntries().isEmpty()) << TempFolderEntries().join(u' ').toStdString();

    const CRunResult check = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), target});
    // qpdf returns a code other than 0 for errors and also for warnings; the search in its output
    // below adds a second check.
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    EXPECT_FALSE(check.output.contains(QStringLiteral("WARNING"), Qt::CaseInsensitive)) << check.output.toStdString();

    const QString prefix = folder.path() + QStringLiteral("/render");
    // With -singlefile the picture is named after the prefix alone, without a page number, so its
    // name is known in advance.
    const CRunResult render = RunTool(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-singlefile"), target, prefix});
    ASSERT_EQ(render.exitCode, 0) << render.output.toStdString();
    QImage page(prefix + QStringLiteral(".ppm"));
    ASSERT_FALSE(page.isNull());
    // The conversion of y below counts on exactly 842 rows.
    ASSERT_EQ(page.height(), 842);
    // x, y in points from the lower left; the picture at 72 dpi is one pixel a point.
    auto at = [&](int x, int y) { return page.pixel(x, 842 - 1 - y); };
    struct Probe {
        const char* name;
        int x;
        int y;
        QRgb expected;
        // The allowed difference for each channel: 8 inside flat areas, 40 for JPEG samples, and
        // 60 or 90 where a probe lies on a line whose edge may be blended with its surroundings.
        int tolerance;
    };
    // A probe inside a picture can be traced to its source: x = 303 is (303 - 300) × 200 / 144,
    // about column 4 and so in the first black bar, while x = 320 is about column 27, in the white
    // gap from 16 to 47.
    const Probe probes[] = {
        {"black bar", 60, 750, qRgb(0, 0, 0), 8},
        {"second bar", 100, 720, qRgb(0, 0, 0), 8},
        {"between the bars", 80, 750, qRgb(255, 255, 255), 8},
        {"frame fill", 100, 350, qRgb(0xCC, 0xFF, 0xCC), 8},
        // Rectangles give up the line width on each side: the line lies on 53.
        {"frame line", 53, 350, qRgb(0, 0, 0), 60},
        {"rounded corner cut", 291, 399, qRgb(255, 255, 255), 8},
        {"rounded frame line", 290, 350, qRgb(0, 0, 0), 60},
        {"notched corner", 413, 397, qRgb(255, 255, 255), 8},
        {"notch fill", 430, 380, qRgb(0xCC, 0xFF, 0xCC), 8},
        {"ellipse inside", 150, 150, qRgb(255, 255, 255), 8},
        {"ellipse line", 51, 150, qRgb(255, 0, 0), 90},
        // The G4 picture from (300, 708) to (444, 780): bars every 48 pixels
        // of the source, black first.
        {"G4 black stripe", 303, 760, qRgb(0, 0, 0), 8},
        {"G4 white stripe", 320, 770, qRgb(255, 255, 255), 8},
        // The JPEG picture from (300, 528) to (444, 600): red left, blue right.
        {"JPEG red half", 330, 560, qRgb(220, 30, 30), 40},
        {"JPEG blue half", 420, 560, qRgb(30, 60, 220), 40},
        {"beside the pictures", 500, 560, qRgb(255, 255, 255), 8},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.name);
        const QRgb seen = at(probe.x, probe.y);
        // The channels are compared one by one, so a large error in one cannot be evened out by
        // the others.
        EXPECT_LE(std::abs(qRed(seen) - qRed(probe.expected)), probe.tolerance) << std::hex << seen;
        EXPECT_LE(std::abs(qGreen(seen) - qGreen(probe.expected)), probe.tolerance) << std::hex << seen;
        EXPECT_LE(std::abs(qBlue(seen) - qBlue(probe.expected)), probe.tolerance) << std::hex << seen;
    }
}

} // namespace pdfcontenttest
