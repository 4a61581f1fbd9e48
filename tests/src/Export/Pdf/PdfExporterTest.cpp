// The PDF writer's driver and page adjuster: pages of real blocks turned into
// paths and pictures, whole files checked by qpdf, pdfinfo and pdftoppm, the
// units and progress of the writer, and its behaviour on failures.
#include "Export/Pdf/PDFAdjuster.h"
#include "Export/Pdf/PDFExporter.h"
#include "Form/Background.h"
#include "Form/BlockFactory.h"
#include "Form/BlockList.h"
#include "Form/Blocks/AnchorBlock.h"
#include "Form/Blocks/BarcodeBlock.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/FormattedEntryField.h"
#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/IdentifierBlock.h"
#include "Form/Blocks/SeparatorBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Form/GreyScalePalette.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "image/ImageInterfaces.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/Setup.h"

#include "../../Form/Blocks/BlockKindsTestTools.h"
#include "PdfTestFolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace exportertest {

// Dots per inch of the pages and of the pictures built here. It fixes the arithmetic of the whole
// test: 72 / 300 = 0.24 points a dot, so a page 900 dots wide is 216 points wide. Probes and cell
// comparisons derive their factors from it.
constexpr int Dpi = 300;

// The exit code is -1 when the program crashed or did not end in time, so a comparison with 0
// covers those cases too. The output holds standard output first and the error channel after it,
// ready to be shown in a failure message.
struct CToolResult {
    int exitCode;
    QString output;
};

// Runs a program and blocks until it ends, two minutes at most. A program that cannot be started
// gives the same result as one that hangs, because waitForFinished returns false for both; callers
// therefore see -1 and not an exception.
CToolResult RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        return {-1, QStringLiteral("did not finish")};
    }
    // After a crash QProcess has no meaningful exit code, so the status is asked first and a crash
    // is turned into -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

// An image of the image library at 300 dpi, through a PNG file.
KV::CPtr<Image::IImage> MakeImage(QImage picture, const QString& path)
{
    // PNG keeps its resolution as whole pixels a metre: 300 / 0.0254 is 11811.02, and adding 0.5
    // before the cast rounds it to 11811. The resolution must survive the trip through the file,
    // since the writer turns dots into points with it.
    picture.setDotsPerMeterX(static_cast<int>(Dpi / 0.0254 + 0.5));
    picture.setDotsPerMeterY(static_cast<int>(Dpi / 0.0254 + 0.5));
    EXPECT_TRUE(picture.save(path, "PNG"));
    auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    KV::CPtr<Image::IImageFile> file = services->OpenImageFile(KV::CUnicodeString::FromQString(path));
    EXPECT_TRUE(file != nullptr);
    return file->GetPage(0)->GetImage();
}

// Four colour quadrants: red, green, blue, yellow from the top left, clockwise.
QImage Quadrants(int width, int height)
{
    // For odd sizes the middle column and row belong to the right and lower quadrants: width 5
    // gives width / 2 = 2, so columns 0 and 1 are left and 2 to 4 are right.
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool lower = y >= height / 2;
            picture.setPixel(x, y,
                !lower ? (right ? qRgb(0, 160, 0) : qRgb(220, 0, 0)) : (right ? qRgb(0, 0, 220) : qRgb(240, 220, 0)));
        }
    }
    return picture;
}

// Progress as the export reports it.
class CRecordingCallback : public IPDFExporterCallback {
public:
    // Records the position before it looks at the limit, so the report that cancels is itself in
    // the list. The cancel is an exception thrown from inside the callback, and it has to pass
    // through the exporter to the test.
    void SetProgress(int position) override
    {
        positions.push_back(position);
        if (cancelAt >= 0 && position >= cancelAt) {
            KV::GenerateCheck(KV::CError("ERR_VM_PROGRESS_WAS_CANCELED"));
        }
    }
    // The writer scales its steps to this range, so the positions expected in the progress test
    // hold for 100 and change with it.
    int GetProgressRange() override { return 100; }
    void WarnOnce(int) override {}
    std::vector<int> positions;
    // Position from which the callback cancels; a negative value lets the export run to its end.
    int cancelAt = -1;
};

// Counts the open descriptors of this process through Linux's /proc. The listing may itself hold a
// descriptor, so a single count means little; two counts taken the same way are compared to show
// that an export has closed what it opened.
int OpenDescriptorCount()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// Common ground of the tests: a small page, a folder for the exported file and a second one for
// helper pictures. The two are kept apart because the failure tests list the export folder and
// expect nothing in it but the target. Blocks are added through Add, and the page is then either
// adjusted directly, to look at the items, or exported to a file and read back with outside tools.
class PdfExporter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // without a folder to write to.
        ASSERT_TRUE(folder.isValid());
        RegisterUndoStackClass();
        // The kinds are registered before a page is made, because Add creates blocks by their kind
        // number.
        RegisterBlockKinds();
        page = CreateA4FormLayout(nullptr);
        // 3 by 4 inches: 216 by 288 points.
        page->SetSize(KV::CSize(900, 1200));
        page->SetMargins(KV::CRect(0, 0, 900, 1200));
    }
    // Runs when the locals of the test body are already destroyed, exporters included, but the
    // fixture's members still live. Whatever an export put into the temporary folder must be gone
    // by then, after failed and cancelled exports as well; the names of leftovers go into the
    // message.
    void TearDown() override { EXPECT_TRUE(TempFolderEntries().isEmpty()) << TempFolderEntries().join(u' ').toStdString(); }

    QString Target() const { return folder.path() + QStringLiteral("/form.pdf"); }
    KV::CUnicodeString TargetName() const { return KV::CUnicodeString::FromQString(Target()); }

    // Creates a block on the current page and returns it as the type asked for. The pointer is
    // borrowed: the local smart pointer ends with the call, so the block lives on through the
    // page. A test that replaces the page must not use blocks of the former one.
    template <class T>
    T* Add(int kind, const KV::CRect& rect)
    {
        KV::CPtr<IBlock> block = page->CreateBlockInRect(kind, rect);
        return KV::CheckCast<T>(block.Ptr());
    }

    // The page drawn as a white picture with a coloured square where a
    // picture block is to show.
    KV::CPtr<Image::IImage> PageImage(const QColor& background = Qt::white)
    {
        // The square covers dots 300 to 599 across and 600 to 899 down, exactly the half-open
        // rectangle (300, 600, 600, 900) that tests give to their picture block. The picture has
        // the page's size in dots, so block coordinates can be used on it unchanged.
        QImage picture(900, 1200, QImage::Format_RGB32);
        picture.fill(background);
        for (int y = 600; y < 900; ++y) {
            for (int x = 300; x < 600; ++x) {
                picture.setPixel(x, y, qRgb(0, 0, 200));
            }
        }
        return MakeImage(picture, images.path() + QStringLiteral("/page.png"));
    }

    // Writes a whole file: the number of pages is given up front, the same image and layout are
    // added that many times, and Close finishes the file. An exception from AddPage or Close
    // leaves through the exporter's destructor, which is the road the failure tests rely on. Image
    // mode passes no layout.
    void Export(const CPdfExportSettings& settings, Image::IImage* image, ILayout* layout,
        IPDFExporterCallback* callback = nullptr, int pages = 1)
    {
        CPDFExporter exporter(TargetName(), pages, nullptr, &settings, callback);
        for (int i = 0; i < pages; ++i) {
            exporter.AddPage(image, layout);
        }
        exporter.Close();
    }

    // The page exported without thumbnails over a white picture of its own
    // size, and accepted by the readers.
    void ExportOverWhite()
    {
        // The size is taken from the page and not from the fixture's 900 by 1200, since the text
        // tests widen their page to 1200 dots and the picture has to match it.
        const KV::CSize size = page->GetSize();
        QImage picture(size.cx, size.cy, QImage::Format_RGB32);
        picture.fill(Qt::white);
        KV::CPtr<Image::IImage> image = MakeImage(picture, images.path() + QStringLiteral("/page.png"));
        CPdfExportSettings settings;
        settings.isWriteThumbnails = false;
        Export(settings, image.Ptr(), page.Ptr());
        ExpectReadersAccept(1);
    }

    // Accepts the target when qpdf finds neither errors nor warnings, pdfinfo reports the file as
    // optimized, that is linearized for reading from the front, and the page count is right. Tests
    // call it before they look at details, so a broken file shows up as such first.
    void ExpectReadersAccept(int pages)
    {
        const CToolResult check = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), Target()});
        EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
        EXPECT_FALSE(check.output.contains(QStringLiteral("WARNING"))) << check.output.toStdString();
        const CToolResult info = RunTool(QStringLiteral("pdfinfo"), {Target()});
        EXPECT_TRUE(info.output.contains(QRegularExpression(QStringLiteral("Optimized:\\s+yes"))))
            << info.output.toStdString();
        // The word boundary after the number keeps an expected count of 1 from matching a file
        // with 12 pages.
        EXPECT_TRUE(info.output.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(pages))))
            << info.output.toStdString();
    }

    // Page 1 rendered at 72 dpi: one pixel a point.
    QImage Render()
    {
        // With -singlefile pdftoppm adds no page number to the name, so the picture is found at
        // the base name plus .png. At 72 dpi a page of 900 by 1200 dots becomes 216 by 288 pixels,
        // with y running down as in the layout. A failed run gives a null or stale picture, which
        // is why the exit code is checked here.
        const QString base = images.path() + QStringLiteral("/render");
        const CToolResult result = RunTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                QStringLiteral("1"), QStringLiteral("-png"), QStringLiteral("-singlefile"), Target(), base});
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        return QImage(base + QStringLiteral(".png"));
    }

    // Each fixture object gets a folder name of its own in place of the six X's, and QTemporaryDir
    // removes the folder with its contents when the fixture is destroyed.
    QTemporaryDir folder{ProgramFolder().path() + QStringLiteral("/work-XXXXXX")};
    QTemporaryDir images{ProgramFolder().path() + QStringLiteral("/images-XXXXXX")};
    KV::CPtr<CFormLayout> page;
    kindtest::CTextDrawerDouble drawer;
    kindtest::CApplicationDouble application;
};

// Together with IsLight this leaves a band from 100 to 200 that is neither, so a pixel blurred
// between a line and its ground cannot pass as one or the other. A grey of exactly 200 is not
// light; probes on grey ground compare with 150 instead.
bool IsDark(QRgb pixel)
{
    return qGray(pixel) < 100;
}

bool IsLight(QRgb pixel)
{
    return qGray(pixel) > 200;
}

// ----- Units and progress ---------------------------------------------------------------

TEST_F(PdfExporter, PageSizesPicturePlacesAndProgressFollowTheirUnits)
{
    // A length in pixels at a resolution and the same length in thousandths of a point: pixels ×
    // 72000 / resolution. For an A4 width at 300 dpi, 2480 × 72000 / 300 = 595200; a single pixel
    // is 240.
    struct Case {
        int pixels;
        int resolution;
        int milliPoints;
    };
    for (const Case& c : std::vector<Case>{{2480, 300, 595200}, {3508, 300, 841920}, {300, 300, 72000},
             {1, 300, 240}, {1653, 200, 595080}}) {
        EXPECT_EQ(CPDFExporter::PixelsToMilliPoints(c.pixels, c.resolution), c.milliPoints) << c.pixels;
    }

    // A picture block at (300, 600) dots: x 72000 and, before the flip, y
    // 144000 thousandths of a point; FinishPictures measures y from the page's
    // lower edge (288 points).
    Add<CBaseBlock>(BT_Picture, KV::CRect(300, 600, 600, 900));
    // Six small frames side by side, from 10 to 90 dots up to 510 to 590. With the picture block
    // they make the seven blocks on which the progress steps below depend, and they add no
    // pictures.
    for (int i = 0; i < 6; ++i) {
        Add<CBaseBlock>(BT_Frame, KV::CRect(10 + 100 * i, 10, 90 + 100 * i, 90));
    }
    KV::CPtr<Image::IImage> image = PageImage();
    CPdfExportSettings settings;
    settings.isWriteThumbnails = false;
    // Start of the numbering of picture names. From 1, the page's one picture is called im1, as
    // checked below.
    int next = 1;
    CPDFAdjuster adjuster(settings, image.Ptr(), next);
    CRecordingCallback callback;
    adjuster.Adjust(page.Ptr(), nullptr);
    std::vector<CPDFAdjustedPicture*> pictures;
    // The adjusted items form a linked list in drawing order. The dynamic cast picks the pictures
    // out of it, since frames and other paths stand in the same list.
    for (CPDFAdjustedItem* item = adjuster.GetFirst(); item != nullptr; item = item->GetNext()) {
        if (auto* picture = dynamic_cast<CPDFAdjustedPicture*>(item)) {
            pictures.push_back(picture);
        }
    }
    ASSERT_EQ(pictures.size(), 1U);
    EXPECT_EQ(pictures[0]->x, 72000);
    EXPECT_EQ(pictures[0]->y, 144000);
    // Picture places are measured from the page's top until this call turns them round, because
    // PDF counts y from the lower edge. The block's top lies at 600 × 72000 / 300 = 144000, half
    // of the page's 288000, so here the number is the same on both sides of the turn.
    adjuster.FinishPictures(KV::CRect(0, 0, 216000, 288000));
    EXPECT_EQ(pictures[0]->y, 288000 - 144000);
    // Reduced to the picture resolution of 96 dpi: 300 dots become 96 pixels.
    EXPECT_EQ(pictures[0]->width, 96);
    EXPECT_EQ(pictures[0]->name, KV::CString("im1"));

    // Seven blocks, range 100: step floor(100 / 21) = 4 after each block, and
    // the range itself once the tree is written.
    Export(settings, image.Ptr(), page.Ptr(), &callback);
    EXPECT_EQ(callback.positions, (std::vector<int>{4, 8, 12, 16, 20, 24, 28, 100}));

    // Points of dots are the doubles of the fractions 72 × dots / resolution,
    // to the last bit, at resolutions that reduce and that do not, on and off
    // the page and beyond where 72 × dots leaves int (and the fraction's
    // overflow where it does not reduce into int).
    auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    // The picture is tiny and its content does not matter: it is there to carry the resolution by
    // which ToPoints divides. A new adjuster is made for each resolution.
    for (const int resolution : {72, 96, 150, 254, 300, 301, 600, 1200}) {
        KV::CPtr<Image::IImage> blank = services->CreateImage(8, 8, Image::CT_Color, resolution, resolution);
        CPDFAdjuster atResolution(settings, blank.Ptr(), next);
        atResolution.Adjust(nullptr, nullptr);
        // The large values stand at the edge of int: 29826162 × 72 = 2147483664, just above
        // 2147483647, while one dot less still fits. Whether the fraction overflows then depends
        // on the resolution: 1000000000 dots at 300 dpi reduce to 240000000 points, but at 301
        // nothing cancels and the numerator stays at 72000000000.
        for (const int dots : {0, 1, -1, 7, 299, 1234, 3508, -4961, 29826162, -29826162, 1000000000}) {
            double expected = 0;
            bool overflow = false;
            // The expected value is worked out with the exact fraction, and an overflow there is
            // an expected result too: ToPoints then has to throw the same type of exception and
            // not return a rounded number.
            try {
                KV::rational fraction(dots, resolution);
                fraction *= 72;
                expected = fraction.ToDouble();
            } catch (const KV::CCheckException&) {
                overflow = true;
            }
            if (overflow) {
                EXPECT_THROW(atResolution.ToPoints(dots), KV::CCheckException) << dots << " / " << resolution;
                continue;
            }
            const double points = atResolution.ToPoints(dots);
            // Comparing the bytes is stricter than comparing the values: it also tells 0 from -0,
            // which the equality operator takes as the same.
            EXPECT_EQ(std::memcmp(&points, &expected, sizeof points), 0) << dots << " / " << resolution;
        }
    }
}

// ----- Image mode ----------------------------------------------------------------------------

TEST_F(PdfExporter, ImageModePagesHoldTheirPictureFirstAndTheirOwnThumbnail)
{
    CPdfExportSettings settings;
    settings.exportMode = CPdfExportSettings::EM_Image;
    // The pictures may keep the resolution of the page image, so nothing is reduced and the first
    // page stays at 640 by 480 pixels.
    settings.pictureResolution = Dpi;
    settings.quality = 90;
    {
        KV::CPtr<Image::IImage> first = MakeImage(Quadrants(640, 480), images.path() + QStringLiteral("/a.png"));
        // Half as wide as the first image on purpose. The thumbnails then differ, 640 / 16 = 40
        // against 320 / 16 = 20 pixels, and a thumbnail attached to the wrong page is noticed.
        KV::CPtr<Image::IImage> second = MakeImage(Quadrants(320, 480), images.path() + QStringLiteral("/b.png"));
        int next = 1;
        CPDFAdjuster adjuster(settings, first.Ptr(), next);
        // Without a layout there are no blocks to turn into items, so the list holds the picture
        // of the whole page and, at its end, the thumbnail.
        adjuster.Adjust(nullptr, nullptr);
        ASSERT_EQ(adjuster.GetCount(), 2);
        auto* pagePicture = dynamic_cast<CPDFAdjustedPicture*>(adjuster.GetFirst());
        auto* thumbnail = dynamic_cast<CPDFAdjustedPicture*>(adjuster.GetLast());
        ASSERT_TRUE(pagePicture != nullptr && thumbnail != nullptr);
        EXPECT_FALSE(pagePicture->isThumbnail);
        EXPECT_TRUE(thumbnail->isThumbnail);

        CPDFExporter exporter(TargetName(), 2, nullptr, &settings, nullptr);
        exporter.AddPage(first.Ptr(), nullptr);
        exporter.AddPage(second.Ptr(), nullptr);
        exporter.Close();
    }
    ExpectReadersAccept(2);

    // Each page's /Thumb is its own thumbnail: 1/16 of its image.
    const CToolResult json = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), Target()});
    ASSERT_EQ(json.exitCode, 0) << json.output.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(json.output.toUtf8()).object();
    const QJsonArray pages = root.value(QStringLiteral("pages")).toArray();
    ASSERT_EQ(pages.size(), 2);
    // qpdf has two layouts of its JSON: the newer one keeps the objects in the second element of
    // the "qpdf" array, the older one under "objects". Where the first is not there, Qt's JSON
    // classes give an empty object instead of failing, and that emptiness selects the other
    // layout.
    QJsonObject objects = root.value(QStringLiteral("qpdf")).toArray().at(1).toObject();
    if (objects.isEmpty()) {
        objects = root.value(QStringLiteral("objects")).toObject();
    }
    // Finds the dictionary of an object by its reference, in either JSON layout. The newer one
    // prefixes the key with "obj:" and wraps the content in "value" or "stream"; the older one
    // uses the bare reference. For a stream, such as a thumbnail, the dictionary lies one level
    // deeper under "dict"; for a page it is the value itself. An unknown reference ends as an
    // empty object, so the checks on its entries fail.
    auto dictionaryOf = [&](const QString& reference) {
        QString key = QStringLiteral("obj:") + reference;
        QJsonObject object = objects.value(key).toObject();
        if (object.isEmpty()) {
            object = objects.value(reference).toObject();
        }
        const QJsonObject value = object.value(QStringLiteral("value")).toObject();
        if (!value.isEmpty()) {
            return value.value(QStringLiteral("stream")).toObject().value(QStringLiteral("dict")).toObject().isEmpty()
                ? value
                : value.value(QStringLiteral("stream")).toObject().value(QStringLiteral("dict")).toObject();
        }
        return object.value(QStringLiteral("stream")).toObject().value(QStringLiteral("dict")).toObject().isEmpty()
            ? object
            : object.value(QStringLiteral("stream")).toObject().value(QStringLiteral("dict")).toObject();
    };
    const int thumbWidths[2] = {40, 20};
    for (int i = 0; i < 2; ++i) {
        // The page list names each page's object by reference; the dictionary behind it holds the
        // /Thumb entry, which is again a reference and goes through the same lookup.
        const QJsonObject pageDictionary = dictionaryOf(pages.at(i).toObject().value(QStringLiteral("object")).toString());
        const QString thumb = pageDictionary.value(QStringLiteral("/Thumb")).toString();
        ASSERT_FALSE(thumb.isEmpty()) << i;
        EXPECT_EQ(dictionaryOf(thumb).value(QStringLiteral("/Width")).toInt(), thumbWidths[i]) << i;
        // One picture on the page, drawn; the thumbnail is not among them.
        EXPECT_EQ(pages.at(i).toObject().value(QStringLiteral("images")).toArray().size(), 1) << i;
    }

    // The quadrants, within JPEG tolerance (page 1 is 640 × 480 pixels at
    // 300 dpi: 153.6 × 115.2 points).
    const QImage shown = Render();
    ASSERT_FALSE(shown.isNull());
    struct Probe {
        int x;
        int y;
        QRgb expected;
    };
    // The probes lie at the middle of the quadrants, far from the seams where JPEG mixes colours.
    // The page is 153.6 by 115.2 pixels at one pixel a point, so its quarters are at 38.4 and
    // 115.2 across and 28.8 and 86.4 down, cut to whole pixels.
    for (const Probe& p : std::vector<Probe>{{38, 28, qRgb(220, 0, 0)}, {115, 28, qRgb(0, 160, 0)},
             {115, 86, qRgb(0, 0, 220)}, {38, 86, qRgb(240, 220, 0)}}) {
        const QRgb got = shown.pixel(p.x, p.y);
        EXPECT_NEAR(qRed(got), qRed(p.expected), 40) << p.x << "," << p.y;
        EXPECT_NEAR(qGreen(got), qGreen(p.expected), 40) << p.x << "," << p.y;
        EXPECT_NEAR(qBlue(got), qBlue(p.expected), 40) << p.x << "," << p.y;
    }

    // Black and white: 1-bit pictures.
    settings.colorType = CPdfExportSettings::CT_BlackWhite;
    {
        KV::CPtr<Image::IImage> first = MakeImage(Quadrants(640, 480), images.path() + QStringLiteral("/c.png"));
        Export(settings, first.Ptr(), nullptr);
    }
    ExpectReadersAccept(1);
    const CToolResult list = RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), Target()});
    ASSERT_EQ(list.exitCode, 0) << list.output.toStdString();
    const QStringList lines = list.output.split(u'\n', Qt::SkipEmptyParts);
    // pdfimages prints a line of headings and a line of dashes before its entries, so at least
    // three lines are needed and index 2 is the first picture. The pattern asks for a grey picture
    // with one component and one bit a component.
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[2].contains(QRegularExpression(QStringLiteral("\\bgray\\s+1\\s+1\\b")))) << lines[2].toStdString();
}

// ----- Text mode -----------------------------------------------------------------------------

TEST_F(PdfExporter, TextModeDrawsTheBlocksWhereThePageHasThem)
{
    page->GetColorSystem()->SetMode(CM_Color);
    page->GetBackgroundColorInfo()->SetColorValue(CColorValue(DC_MiddleDropout, 0xC8C8C8));
    // The colour is read back as it will be printed and not assumed to be the value set above. It
    // must not be white, or the probe of the page's ground could not tell a drawn background from
    // bare paper.
    const std::uint32_t grey = page->GetBackgroundColorInfo()->GetPrintColor();
    ASSERT_NE(grey, 0xFFFFFFU);
    auto* frame = Add<CFrameBlock>(BT_Frame, KV::CRect(50, 50, 400, 250));
    // Thick lines are used because the page is looked at with one pixel a point: 2.8 points leave
    // at least one pixel that is dark throughout, where a thin line would blur into grey.
    frame->SetLineWidth(100); // 1 mm: 11.8 dots, 2.8 points
    auto* horizontal = Add<CSeparatorBlock>(BT_Separator, KV::CRect(500, 100, 850, 140));
    horizontal->SetLineWidth(100);
    auto* vertical = Add<CSeparatorBlock>(BT_Separator, KV::CRect(800, 300, 840, 560));
    vertical->SetDirection(SD_Vertical);
    vertical->SetLineWidth(100);
    // The rectangle is empty and gives a place alone. The probes below therefore ask the block for
    // the square of its mark instead of using these coordinates.
    auto* filled = Add<CAnchorBlock>(BT_Anchor, KV::CRect(30, 1000, 30, 1000));
    auto* corner = Add<CAnchorBlock>(BT_Anchor, KV::CRect(700, 1000, 700, 1000));
    corner->SetAnchorStyle(AS_CornerMark);
    auto* comb = Add<CEntryFieldBaseBlock>(BT_EntryField, KV::CRect(50, 300, 700, 420));
    comb->SetMarkingType(MT_LettersInComb);
    auto* barcode = Add<CBarcodeBlock>(BT_Barcode, KV::CRect(50, 450, 700, 650));
    // Lies within the blue square of the page image, which spans 600 to 899 down, so the whole
    // block is expected to be blue.
    Add<CBaseBlock>(BT_Picture, KV::CRect(300, 700, 600, 900));

    KV::CPtr<Image::IImage> image = PageImage(QColor(200, 200, 200));
    CPdfExportSettings settings;
    settings.pictureResolution = Dpi;
    settings.quality = 95;
    Export(settings, image.Ptr(), page.Ptr());
    ExpectReadersAccept(1);
    const QImage shown = Render();
    ASSERT_EQ(shown.size(), QSize(216, 288));

    const double pt = 72.0 / Dpi;
    // Reads the rendered pixel under a place given in page dots; both count y downwards, so there
    // is no flip. Dots (450, 800) become pixel (108, 192).
    auto at = [&](double xDots, double yDots) {
        return shown.pixel(static_cast<int>(xDots * pt), static_cast<int>(yDots * pt));
    };
    // The grey page background; the frame's line on its edge.
    EXPECT_NEAR(qRed(at(880, 20)), static_cast<int>(grey & 0xFF), 12);
    EXPECT_TRUE(IsDark(at(50, 150)));
    EXPECT_TRUE(IsDark(at(225, 50)));
    // Separators through their middles.
    EXPECT_TRUE(IsDark(at(675, 120)));
    EXPECT_TRUE(IsDark(at(820, 430)));
    // Anchors: the filled mark is black at its centre; the corner mark is
    // white in the middle of its square.
    const KV::CRect filledMark = filled->GetMarkRect();
    EXPECT_TRUE(IsDark(at(filledMark.CenterPoint().x, filledMark.CenterPoint().y)));
    const KV::CRect cornerMark = corner->GetMarkRect();
    EXPECT_TRUE(IsLight(at(cornerMark.CenterPoint().x, cornerMark.CenterPoint().y)));
    // The comb: a tooth reaches a fifth of the row up from its base, the cell
    // between two teeth is white.
    KV::CRect bounds;
    KV::CArray<int> lines;
    // Gives the row's rectangle and the x places of its dividers. Two neighbouring teeth, at index
    // 1 and 2, are needed to probe a tooth and the cell beside it, hence at least three entries.
    comb->GetRowCellBounds(0, bounds, lines);
    ASSERT_GE(lines.Size(), 3);
    // Halfway up a tooth: the teeth take the lower fifth of the row, so a tenth above the base is
    // as far from the tip as from the base line.
    const double toothY = bounds.bottom - bounds.Height() * 0.1;
    EXPECT_TRUE(IsDark(at(lines[1], toothY)));
    EXPECT_TRUE(IsLight(at((lines[1] + lines[2]) / 2.0, bounds.top + bounds.Height() * 0.5)));
    // Above the tooth: the field's ground (the page's grey here), no line.
    EXPECT_GT(qGray(at(lines[1], bounds.top + bounds.Height() * 0.4)), 150);
    // The barcode: dark at a bar, light in the gap after it.
    KV::CArray<int> widths;
    barcode->GetElementWidths(widths);
    const KV::CRect box = barcode->GetBoundingRect();
    // The widths start behind the quiet zone, the empty margin that a barcode needs around it, so
    // the running x starts there too.
    int x = box.left + barcode->GetQuietZone().cx;
    const int middleY = box.top + barcode->GetQuietZone().cy + barcode->GetBarHeight() / 2;
    // At one pixel a point a module is little more than a pixel: probe the
    // middle of the widest bar and of the widest space.
    int widestBar = -1;
    int widestSpace = -1;
    std::vector<int> starts;
    for (int i = 0; i < widths.Size(); ++i) {
        starts.push_back(x);
        // The reference lets one piece of code keep both maxima. The test for -1 has to come
        // first, as it stands for no element yet and must not be used as an index. Of equally wide
        // elements the first one wins.
        int& widest = barcode->IsBar(i) ? widestBar : widestSpace;
        if (widest < 0 || widths[i] > widths[widest]) {
            widest = i;
        }
        x += widths[i];
    }
    // Ten dots are 2.4 pixels at this rendering, enough for the pixel at the middle of the element
    // to be free of its neighbours' colour.
    ASSERT_GE(widths[widestBar], 10);
    ASSERT_GE(widths[widestSpace], 10);
    EXPECT_TRUE(IsDark(at(starts[widestBar] + widths[widestBar] / 2.0, middleY)));
    EXPECT_GT(qGray(at(starts[widestSpace] + widths[widestSpace] / 2.0, middleY)), 150);
    // The picture block shows the page image's blue square.
    const QRgb blue = at(450, 800);
    EXPECT_LT(qRed(blue), 60);
    EXPECT_GT(qBlue(blue), 150);
}

// Grey and colour pictures, the thumbnail too, go into the file with exactly
// the bytes the image library's JPEG file writer gives for them.
TEST_F(PdfExporter, PicturesGoInWithTheBytesOfTheJpegFileWriter)
{
    auto* block = Add<CBaseBlock>(BT_Picture, KV::CRect(300, 600, 600, 900));
    // The ground is a tinted colour, so grey and colour exports cannot give the same bytes by
    // accident.
    KV::CPtr<Image::IImage> image = PageImage(QColor(200, 180, 160));
    auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    KV::CPtr<Image::IImageFileFormat> format = services->GetFileFormats()->GetFormat(Image::FF_Jpeg);
    // Writes one picture with the library's own JPEG writer and returns the file's bytes. Save
    // mode 1 goes with grey and 2 with colour. The writer is closed before the file is read, since
    // the data is complete only then; the file is replaced at each call.
    auto fileBytes = [&](Image::IImage* picture, int colorType, int quality) {
        KV::CPtr<Image::ISaveOptions> options = KV::CheckCast<Image::IModalImageFileFormat>(format.Ptr())->GetSaveOptions();
        options->SetSaveMode(colorType == CPdfExportSettings::CT_Gray ? 1 : 2);
        options->SetQuality(quality);
        const QString path = images.path() + QStringLiteral("/picture.jpg");
        KV::CPtr<Image::IImageWriter> writer = format->CreateWriter(KV::CUnicodeString::FromQString(path));
        writer->WritePage(picture, options.Ptr());
        writer->Close();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    for (const int colorType : {CPdfExportSettings::CT_Gray, CPdfExportSettings::CT_Color}) {
        CPdfExportSettings settings;
        settings.colorType = colorType;
        settings.quality = 70;
        settings.pictureResolution = 96;
        Export(settings, image.Ptr(), page.Ptr());
        ExpectReadersAccept(1);
        QFile written(Target());
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray pdf = written.readAll();

        // Rebuilds the two pictures outside the exporter: the page image in the target colours,
        // from it the block's part reduced by 96 / 300 and the thumbnail by 1 / 16, each then
        // brought to the colour type once more because scaling may change it. The block's 300 dots
        // become 96 pixels. Any difference in these steps changes the JPEG bytes.
        CPDFPageImagePictures pictures(ToPdfColorType(image.Ptr(), colorType).Ptr());
        KV::CPtr<Image::IImage> part =
            ToPdfColorType(pictures.GetPart(block->GetBoundingRect(), KV::rational(96, Dpi)).Ptr(), colorType);
        KV::CPtr<Image::IImage> thumbnail = ToPdfColorType(pictures.GetThumbnail(KV::rational(1, 16)).Ptr(), colorType);
        for (Image::IImage* picture : {part.Ptr(), thumbnail.Ptr()}) {
            const QByteArray expected = fileBytes(picture, colorType, settings.quality);
            // An empty byte array counts as contained in any other, so a writer that produced
            // nothing would let the next check pass; the size is tested first.
            ASSERT_GT(expected.size(), 100);
            // Works because the JPEG data stands in the PDF as it is, without a further
            // compression around it, so the file can be searched for the raw bytes.
            EXPECT_TRUE(pdf.contains(expected)) << colorType << " " << picture->GetWidth();
        }
    }
}

// Looks at the item list itself and needs no file. The list's order is the drawing order, which
// follows the order in which the blocks were added, so a later block covers an earlier one.
TEST_F(PdfExporter, BarcodeBlocksDrawTheirBarsAndLaterBlocksDrawOverEarlierOnes)
{
    auto* frame = Add<CFrameBlock>(BT_Frame, KV::CRect(50, 50, 400, 250));
    Add<CBarcodeBlock>(BT_Barcode, KV::CRect(50, 450, 700, 650));
    auto* separator = Add<CSeparatorBlock>(BT_Separator, KV::CRect(500, 100, 850, 140));
    separator->SetLineStyle(LS_None);
    KV::CPtr<Image::IImage> image = PageImage();
    CPdfExportSettings settings;
    settings.isWriteThumbnails = false;
    int next = 1;
    CPDFAdjuster adjuster(settings, image.Ptr(), next);
    adjuster.Adjust(page.Ptr(), nullptr);
    // The frame first, then the EAN-13 symbol's 30 bars (guards included),
    // then nothing for the separator without a line.
    ASSERT_EQ(adjuster.GetCount(), 31);
    EXPECT_NE(dynamic_cast<CPDFAdjustedCornerFrame*>(adjuster.GetFirst()), nullptr);
    int bars = 0;
    for (CPDFAdjustedItem* item = adjuster.GetFirst()->GetNext(); item != nullptr; item = item->GetNext()) {
        auto* bar = dynamic_cast<CPDFAdjustedRect*>(item);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->GetFillColor(), 0U);
        ++bars;
    }
    EXPECT_EQ(bars, 30);
    (void)frame;
}

// The bars of a barcode that follows a dotted date field are solid: no
// dotted cells' dash reaches them.
TEST_F(PdfExporter, BarcodeBarsAfterDottedCellsAreSolid)
{
    // Added before the barcode so that its cells are drawn first; a dash left in force by them
    // would then reach the bars.
    auto* date = Add<CEntryFieldBaseBlock>(BT_DateField, KV::CRect(50, 100, 850, 220));
    date->SetMarkingType(MT_LettersInSeparateDottedFrames);
    auto* barcode = Add<CBarcodeBlock>(BT_Barcode, KV::CRect(50, 450, 850, 750));
    KV::CPtr<Image::IImage> image = PageImage();
    CPdfExportSettings settings;
    settings.isWriteThumbnails = false;
    Export(settings, image.Ptr(), page.Ptr());
    ExpectReadersAccept(1);

    // The content stream: the dash in force where each black bar is painted.
    const QString plain = folder.path() + QStringLiteral("/plain.pdf");
    // The qdf form writes streams uncompressed and the content with its operators on separate
    // lines, and without object streams nothing else is packed away. The scan below depends on
    // this, as it splits the file into lines and compares their ends.
    ASSERT_EQ(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"),
                                                  Target(), plain})
                  .exitCode,
        0);
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList operations = QString::fromLatin1(file.readAll()).split(QRegularExpression(QStringLiteral("[\r\n]+")));
    file.close();
    QFile::remove(plain);
    // State of the scan: whether a dash was ever set, whether one is in force now, the last fill
    // colour and the line before the current one. A bar shows itself as a rectangle followed at
    // once by a painting operator while the fill is black.
    bool dotted = false;
    bool dashed = false;
    QString fill;
    QString previous;
    int bars = 0;
    for (const QString& operation : operations) {
        if (operation.endsWith(QStringLiteral(" d"))) {
            // An empty array before the operator means a solid line, so "[] 0 d" ends a dash that
            // an earlier operator set.
            dashed = !operation.startsWith(QStringLiteral("[]"));
            dotted = dotted || dashed;
        } else if (operation.endsWith(QStringLiteral(" rg"))) {
            fill = operation;
        } else if ((operation == QStringLiteral("B") || operation == QStringLiteral("f"))
                   && previous.endsWith(QStringLiteral(" re"))
                   && fill == QStringLiteral("0 0 0 rg")) {
            ++bars;
            EXPECT_FALSE(dashed) << "bar " << bars << ": " << previous.toStdString();
        }
        previous = operation;
    }
    // Makes sure that the date field did set a dash; without one, solid bars would prove nothing.
    EXPECT_TRUE(dotted);
    EXPECT_EQ(bars, 30);

    // pdftoppm at 200 dpi: along each bar, every column from its left edge to
    // its right edge is one shade from top to bottom.
    const QString base = images.path() + QStringLiteral("/bars");
    ASSERT_EQ(RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-png"),
                                                      QStringLiteral("-singlefile"), Target(), base})
                  .exitCode,
        0);
    const QImage shown(base + QStringLiteral(".png"));
    ASSERT_FALSE(shown.isNull());
    // Pixels a dot at 200 dpi, two thirds. The finer rendering gives the bars several columns,
    // which the 72 dpi of Render would not.
    const double k = 200.0 / Dpi;
    KV::CArray<int> widths;
    barcode->GetElementWidths(widths);
    const KV::CRect box = barcode->GetBoundingRect();
    // The scan starts three pixels below the bars' upper edge, where the rendering blurs, and
    // covers 60 percent of their height, so it ends well before the lower edge.
    const int top = static_cast<int>((box.top + barcode->GetQuietZone().cy) * k) + 3;
    const int bottom = top + static_cast<int>(barcode->GetBarHeight() * k * 0.6);
    int x = box.left + barcode->GetQuietZone().cx;
    int checked = 0;
    // The place moves on in the loop's last part and not in its body, so that the continue for
    // spaces still adds their width. The width has to be added before the index is raised.
    for (int i = 0; i < widths.Size(); x += widths[i], ++i) {
        if (!barcode->IsBar(i)) {
            continue;
        }
        const int left = static_cast<int>(x * k);
        const int right = static_cast<int>((x + widths[i]) * k);
        // Both edge columns are included. They may be a mix of bar and ground, but an even one
        // from top to bottom; a dashed outline would instead make them change between light and
        // dark, which the spread of at most 24 shades does not allow.
        for (int column = left; column <= right; ++column) {
            int lightest = 0;
            int darkest = 255;
            for (int y = top; y < bottom; ++y) {
                const int grey = qGray(shown.pixel(column, y));
                lightest = std::max(lightest, grey);
                darkest = std::min(darkest, grey);
            }
            EXPECT_LE(lightest - darkest, 24) << "bar " << i << " column " << column - left << " of " << right - left;
            ++checked;
        }
    }
    // More than two columns a bar on average over 30 bars, proof that the loops really looked at
    // the picture.
    EXPECT_GT(checked, 60);
}

// A block's ground is its own colour, or the page's when it follows the page:
// the rule CBackground::GetEffectiveColorInfo states, for every kind that
// fills its area, whichever road the adjuster takes to the colour.
TEST_F(PdfExporter, BlockGroundsAreTheirOwnColourOrThePages)
{
    const int kinds[] = {BT_StaticText, BT_Checkmark, BT_EntryField, BT_DateField, BT_DecimalField, BT_Table,
        BT_Picture, BT_Frame};
    KV::CPtr<Image::IImage> image = PageImage();
    for (const int kind : kinds) {
        for (const bool own : {false, true}) {
            // Each case gets a fresh page, so the list holds this one block and the ground is the
            // second item. The former page goes away here together with its blocks.
            page = CreateA4FormLayout(nullptr);
            page->SetSize(KV::CSize(900, 1200));
            page->GetColorSystem()->SetMode(CM_Color);
            page->GetBackgroundColorInfo()->SetColorValue(CColorValue(DC_MiddleDropout, 0xC8C8C8));
            const std::uint32_t pageColor = page->GetBackgroundColorInfo()->GetPrintColor();
            auto* block = Add<CBaseBlock>(kind, KV::CRect(300, 600, 600, 900));
            auto* background = KV::CheckCast<CBackground>(block);
            if (own) {
                // The block has to stop following the page before its own colour counts; the
                // colour set below it is clearly different from the page's grey.
                background->SetSameAsFormBackground(false);
                background->GetColorInfo()->SetColorValue(CColorValue(DC_DeepDropout, 0x2040C0));
            }
            const std::uint32_t expected = CBackground::GetEffectiveColorInfo(block)->GetPrintColor();
            // Checks the test's own footing: the expected colour equals the page's exactly when
            // the block follows the page. If both colours printed alike, the comparison with the
            // item below could not tell the two cases apart.
            EXPECT_EQ(expected == pageColor, !own) << kind;

            CPdfExportSettings settings;
            settings.isWriteThumbnails = false;
            int next = 1;
            CPDFAdjuster adjuster(settings, image.Ptr(), next);
            adjuster.Adjust(page.Ptr(), nullptr);
            // The page's grey first, then the block's ground (a frame's is
            // the fill of its outline).
            ASSERT_GE(adjuster.GetCount(), 2) << kind;
            auto* ground = dynamic_cast<CPDFAdjustedPath*>(adjuster.GetFirst()->GetNext());
            ASSERT_NE(ground, nullptr) << kind;
            EXPECT_TRUE(ground->IsFilled()) << kind;
            EXPECT_EQ(ground->GetFillColor(), expected) << kind << (own ? " own" : " page");
        }
    }
}

// ----- Entry fields --------------------------------------------------------------------------

TEST_F(PdfExporter, EntryFieldMarkingsByType)
{
    auto* field = Add<CEntryFieldBaseBlock>(BT_EntryField, KV::CRect(50, 300, 700, 420));
    KV::CPtr<Image::IImage> image = PageImage();
    CPdfExportSettings settings;
    settings.isWriteThumbnails = false;
    KV::CRect bounds;
    KV::CArray<int> lines;
    field->GetRowCellBounds(0, bounds, lines);
    KV::CArray<KV::CRect> cells;
    // The rectangles of the cells are the measure for the counts below: a marking gives one ground
    // or one frame to each cell, never both.
    field->GetRowCellRects(cells, 0);
    ASSERT_GT(cells.Size(), 1);
    struct Case {
        int type;
        int backgrounds;   // white cell rectangles
        int frames;        // separate cell frames
        bool comb;         // one comb path
        bool fullDividers; // dividers across the row
    };
    // Dividers that join the cells come with a ground for each cell and one path for the lines;
    // separate cells come with a frame each and no common path. Full dividers belong to the frame
    // without a comb, where the lines run over the whole height.
    for (const Case& c : std::vector<Case>{{MT_LettersInComb, cells.Size(), 0, true, false},
             {MT_LettersInFrameWithComb, cells.Size(), 0, true, false}, {MT_LettersInFrame, cells.Size(), 0, true, true},
             {MT_LettersInSeparateFrames, 0, cells.Size(), false, false},
             {MT_LettersInSeparateDottedFrames, 0, cells.Size(), false, false}}) {
        SCOPED_TRACE(c.type);
        // The same field is used for all cases, so the type and the bold lines are set anew and a
        // new adjuster builds the list from the start.
        field->SetMarkingType(c.type);
        field->SetBoldLines(true);
        int next = 1;
        CPDFAdjuster adjuster(settings, image.Ptr(), next);
        adjuster.Adjust(page.Ptr(), nullptr);
        int backgrounds = 0;
        int frames = 0;
        const CPDFAdjustedPath* comb = nullptr;
        // Starts at the second item, since the first is the block's own ground. Frames and
        // rectangles are sorted out first, and a path that is neither is taken for the comb.
        for (CPDFAdjustedItem* item = adjuster.GetFirst()->GetNext(); item != nullptr; item = item->GetNext()) {
            if (auto* frame = dynamic_cast<CPDFAdjustedFrame*>(item)) {
                ++frames;
                // Bold lines are twice as wide, except for type 4, which keeps the single width.
                // That type alone has a gap in its dash, equal to the field's dot interval; for
                // the other frames the gap is 0, a solid line.
                const double expected = adjuster.ToPoints(field->GetLineWidth() * (c.type == 4 ? 1 : 2));
                EXPECT_DOUBLE_EQ(frame->GetLineWidth(), expected);
                EXPECT_EQ(frame->GetDash().gap, c.type == 4 ? KV::rational(field->GetDotInterval()) : KV::rational(0));
            } else if (dynamic_cast<CPDFAdjustedRect*>(item) != nullptr) {
                ++backgrounds;
            } else if (auto* path = dynamic_cast<CPDFAdjustedPath*>(item)) {
                comb = path;
            }
        }
        EXPECT_EQ(backgrounds, c.backgrounds);
        EXPECT_EQ(frames, c.frames);
        ASSERT_EQ(comb != nullptr, c.comb);
        if (comb == nullptr) {
            continue;
        }
        const CPDFRect row = adjuster.ToPdfRect(bounds);
        auto* tooth = dynamic_cast<CPDFAdjustedLineSubPath*>(comb->GetSubPaths()[1].Ptr());
        ASSERT_NE(tooth, nullptr);
        // In PDF coordinates the top is the larger value. With a row from 100 to 200 points a
        // comb's tooth ends at 100 + 100 × 0.2 = 120 and a full divider at 200. The sub-path at
        // index 1 belongs to the divider at lines[1].
        const double top = c.fullDividers ? row.top : row.bottom + (row.top - row.bottom) * 0.2;
        EXPECT_DOUBLE_EQ(tooth->GetPoints()[0].y, top);
        EXPECT_DOUBLE_EQ(tooth->GetPoints()[1].y, row.bottom);
        EXPECT_DOUBLE_EQ(tooth->GetPoints()[0].x, adjuster.ToPoints(lines[1]));
        // The last sub-path: the base line of a plain comb, else the frame.
        const bool framed = c.type != MT_LettersInComb;
        EXPECT_EQ(dynamic_cast<CPDFAdjustedRectSubPath*>(comb->GetSubPaths()[comb->GetSubPaths().size() - 1].Ptr())
                != nullptr,
            framed);
    }
}

TEST_F(PdfExporter, ADateFieldLeavesItsSeparatorCellsWithoutGroundOrFrame)
{
    auto* field = Add<CEntryFieldBaseBlock>(BT_DateField, KV::CRect(50, 300, 800, 420));
    CEntryCellTexts texts;
    field->GetRowCellTexts(texts, 0);
    KV::CArray<KV::CRect> cells;
    field->GetRowCellRects(cells, 0);
    int separators = 0;
    // The texts and the cells are two lists that may differ in length, so both bounds are kept
    // here and the smaller length is used again for the expected number.
    for (int i = 0; i < texts.Size() && i < cells.Size(); ++i) {
        separators += texts[i].IsSeparator ? 1 : 0;
    }
    ASSERT_GE(separators, 2);
    KV::CPtr<Image::IImage> image = PageImage();
    CPdfExportSettings settings;
    settings.isWriteThumbnails = false;
    // One marking of each sort: the comb gives its digit cells a ground, the separate frames give
    // them an outline. Separator cells must get neither, so the marks count the digit cells alone.
    for (int type : {MT_LettersInComb, MT_LettersInSeparateFrames}) {
        SCOPED_TRACE(type);
        field->SetMarkingType(type);
        int next = 1;
        CPDFAdjuster adjuster(settings, image.Ptr(), next);
        adjuster.Adjust(page.Ptr(), nullptr);
        // Cell grounds (comb) or cell frames (separate frames), one per
        // digit cell; the first item is the block's own ground.
        int marked = 0;
        for (CPDFAdjustedItem* item = adjuster.GetFirst()->GetNext(); item != nullptr; item = item->GetNext()) {
            if (dynamic_cast<CPDFAdjustedFrame*>(item) != nullptr || dynamic_cast<CPDFAdjustedRect*>(item) != nullptr) {
                ++marked;
            }
        }
        EXPECT_EQ(marked, std::min(texts.Size(), cells.Size()) - separators);
    }
}

// A word of pdftotext -bbox, in points from the page's top left.
struct CWordBox {
    QString text;
    double xMin, yMin, xMax, yMax;
};

// Lets pdftotext write the words with their boxes to the given HTML file and reads them back by
// pattern: four numbers, then the text up to the next tag. The ampersand is the one escape turned
// back; other escaped characters stay as written.
std::vector<CWordBox> WordBoxes(const QString& pdf, const QString& html)
{
    const CToolResult result = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, html});
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    QFile file(html);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    std::vector<CWordBox> words;
    const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([-\\d.]+)\" yMin=\"([-\\d.]+)\" xMax=\"([-\\d.]+)\" yMax=\"([-\\d.]+)\">([^<]*)</word>"));
    for (const QRegularExpressionMatch& m : word.globalMatch(text)) {
        const QString shown = m.captured(5).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        words.push_back({shown, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
            m.captured(4).toDouble()});
    }
    return words;
}

// Whether a word holding the character stands over the cell (dots at 300
// dpi): centred, the word's middle within a point of the cell's across and
// its box inside the cell's rows (a point either way); else the cell's
// middle inside the word's box across and the box meeting the cell's rows.
bool CharShownInCell(const std::vector<CWordBox>& words, const QString& character, const KV::CRect& cell, bool centred)
{
    const double k = 72.0 / Dpi;
    const double cx = (cell.left + cell.right) * k / 2;
    for (const CWordBox& w : words) {
        if (!w.text.contains(character)) {
            continue;
        }
        // Two measures are needed because pdftotext joins close characters into words. A character
        // that stands alone must have its middle within a point of the cell's middle; for a digit
        // inside a longer word the word's middle says nothing, so the cell's middle has to lie
        // within the word. A cell from 100 to 200 dots has its middle at 36 points.
        const bool across = centred ? std::abs((w.xMin + w.xMax) / 2 - cx) <= 1.0
                                    : w.xMin - 1.0 <= cx && cx <= w.xMax + 1.0;
        const bool down = centred ? cell.top * k - 1.0 <= w.yMin && w.yMax <= cell.bottom * k + 1.0
                                  : w.yMin - 1.0 <= cell.bottom * k && cell.top * k <= w.yMax + 1.0;
        if (across && down) {
            return true;
        }
    }
    return false;
}

// The cell in points, the unit of the word boxes, so that a failure message can be compared with
// pdftotext's output directly.
std::string CellText(const KV::CRect& cell)
{
    const double k = 72.0 / Dpi;
    return QStringLiteral("cell %1 %2 %3 %4").arg(cell.left * k).arg(cell.top * k).arg(cell.right * k).arg(cell.bottom * k).toStdString();
}

TEST_F(PdfExporter, IdentifierDigitsDraftTitleAndFieldSeparatorsAreTextsAtTheirPlaces)
{
    // The PDF holds these characters, as the page, its picture and print show
    // them.
    page->SetSize(KV::CSize(1200, 1200));
    page->SetMargins(KV::CRect(0, 0, 1200, 1200));
    auto* digits = Add<CIdentifierBlock>(BT_Identifier, KV::CRect(50, 50, 1150, 400));
    digits->SetValueType(VT_CustomValue);
    // Twelve digits are given and thirteen are shown: the last is the check digit. The weighted
    // sum with factors 1 and 3 is 89, so 1 brings it to 90 and the full code ends in 1.
    digits->SetCustomValue(u"400638133393");
    // The page's identifier is empty until the form is published.
    auto* draft = Add<CIdentifierBlock>(BT_Identifier, KV::CRect(50, 450, 1150, 750));
    draft->SetIdentifierType(IT_Barcode);
    auto* date = Add<CFormatedEntryFieldBlock>(BT_DateField, KV::CRect(50, 800, 1150, 920));
    date->SetSeparator(u"/");
    auto* decimal = Add<CFormatedEntryFieldBlock>(BT_DecimalField, KV::CRect(50, 950, 1150, 1070));
    decimal->SetSeparator(u".");
    // The title check further down makes sense only if the block is in its draft state, so that is
    // settled before anything is exported.
    ASSERT_TRUE(draft->ShowsDraftTitle());

    ExportOverWhite();
    const std::vector<CWordBox> words = WordBoxes(Target(), folder.path() + QStringLiteral("/words.html"));

    // The words of a line (dots), left to right.
    const auto lineText = [&](const KV::CRect& line) {
        // Picks the words whose vertical middle, turned back from points into dots, lies within
        // the line, sorts them from left to right and joins them without spaces. Digits with gaps
        // between them come as several words, and joined they can still be compared with the whole
        // code.
        std::vector<CWordBox> on;
        for (const CWordBox& w : words) {
            const double middle = (w.yMin + w.yMax) / 2 * Dpi / 72.0;
            if (middle >= line.top && middle <= line.bottom) {
                on.push_back(w);
            }
        }
        std::sort(on.begin(), on.end(), [](const CWordBox& a, const CWordBox& b) { return a.xMin < b.xMin; });
        QString text;
        for (const CWordBox& w : on) {
            text += w.text;
        }
        return text;
    };
    QString all;
    for (const CWordBox& w : words) {
        all += w.text + QLatin1Char(' ');
    }
    KV::CArray<CIdentifierCharCell> cells;
    digits->GetTextCells(cells);
    ASSERT_GT(cells.Size(), 0);
    EXPECT_EQ(lineText(cells[1].Rect), digits->GetFullCode().ToQString()) << all.toStdString();
    ASSERT_EQ(cells.Size(), 13);
    for (int i = 0; i < cells.Size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(CharShownInCell(words, cells[i].Char.ToQString(), cells[i].Rect, false)) << all.toStdString();
    }

    KV::CArray<CIdentifierCharCell> title;
    draft->GetDraftTitleCells(title);
    ASSERT_GT(title.Size(), 0);
    QString titleText;
    for (int i = 0; i < title.Size(); ++i) {
        titleText += title[i].Char.ToQString();
        SCOPED_TRACE(title[i].Char.ToQString().toStdString());
        // The letters may have been joined into a word, so the loose measure is used, while the
        // separators further down stand alone in their cells and must be centred.
        EXPECT_TRUE(CharShownInCell(words, title[i].Char.ToQString(), title[i].Rect, false)) << CellText(title[i].Rect);
    }
    EXPECT_EQ(titleText, QStringLiteral("DRAFT"));
    EXPECT_EQ(lineText(title[0].Rect), titleText) << all.toStdString();

    for (CFormatedEntryFieldBlock* field : {date, decimal}) {
        CEntryCellTexts texts;
        field->GetRowCellTexts(texts, 0);
        KV::CArray<KV::CRect> rects;
        field->GetRowCellRects(rects, 0);
        int separators = 0;
        for (int i = 0; i < texts.Size() && i < rects.Size(); ++i) {
            if (texts[i].IsSeparator) {
                ++separators;
                EXPECT_TRUE(CharShownInCell(words, field->GetSeparator().ToQString(), rects[i], true)) << CellText(rects[i]);
            }
        }
        EXPECT_GE(separators, 1);
    }
}

TEST_F(PdfExporter, ACheckmarkThatIsOnlyItsBoxWritesNoCaption)
{
    // The page view draws a checkmark's caption only where its caption area
    // holds some of it: a checkmark as small as its box, alone or in a table
    // column as narrow as its boxes, shows no caption, and the text layer
    // must not hold one either.
    page->SetSize(KV::CSize(1200, 1200));
    page->SetMargins(KV::CRect(0, 0, 1200, 1200));
    // The counterpart of the other checkmarks: it has room for its caption, which must appear in
    // the text. Without it, an export that wrote no captions at all would pass.
    auto* shown = Add<CCheckmarkBlock>(BT_Checkmark, KV::CRect(50, 50, 1100, 150));
    shown->SetCaption(KV::CUnicodeString(u"Shown"));
    // The smallest size the block allows; a checkmark of exactly this size has no room beside its
    // box, as the empty caption rectangle below confirms.
    const KV::CSize least = shown->GetMinSize();
    const int box = shown->GetBoxRect().Width();
    ASSERT_GT(box, 0);
    ASSERT_GE(least.cx, box);
    auto* alone = Add<CCheckmarkBlock>(BT_Checkmark, KV::CRect(50, 200, 50 + least.cx, 200 + least.cy));
    alone->SetCaption(KV::CUnicodeString(u"Checkmark"));
    ASSERT_TRUE(alone->GetCaptionRect().IsRectEmpty());

    // A table whose first column holds box-only checkmarks beside date fields.
    const int column = 2 * box + (least.cx - box);
    const int rowHeight = std::max(least.cy, 130);
    auto* table = Add<CTableBlock>(BT_Table, KV::CRect(50, 400, 1100, 400 + 3 * rowHeight));
    // Separator places count from the table's own corner. One vertical and two horizontal lines
    // give three rows of two columns.
    table->AddSeparator(column, SD_Vertical);
    table->AddSeparator(rowHeight, SD_Horizontal);
    table->AddSeparator(2 * rowHeight, SD_Horizontal);
    std::vector<CCheckmarkBlock*> inTable;
    for (int row = 0; row < 3; ++row) {
        // The block is made at the page's corner and gets its real place when the table takes it
        // into the cell.
        auto* check = Add<CCheckmarkBlock>(BT_Checkmark, KV::CRect(0, 0, column, rowHeight));
        check->SetCaption(KV::CUnicodeString(u"Checkmark"));
        table->SetCellBlock(check, row, 0);
        table->SetCellBlock(Add<CBaseBlock>(BT_DateField, KV::CRect(0, 0, 900, rowHeight)), row, 1);
        inTable.push_back(check);
    }
    // Done once the table is complete, because the size of a cell decides what is left for the
    // caption. If any caption had room here, the check of the exported text would rest on a wrong
    // assumption.
    for (CCheckmarkBlock* check : inTable) {
        KV::CRect boxRect;
        KV::CRect caption;
        check->GetBoxAndCaptionRects(boxRect, caption);
        ASSERT_TRUE(caption.IsRectEmpty()) << caption.left << ' ' << caption.right;
    }

    ExportOverWhite();
    const CToolResult text = RunTool(QStringLiteral("pdftotext"), {Target(), QStringLiteral("-")});
    ASSERT_EQ(text.exitCode, 0) << text.output.toStdString();
    EXPECT_TRUE(text.output.contains(QStringLiteral("Shown"))) << text.output.toStdString();
    EXPECT_FALSE(text.output.contains(QStringLiteral("Check"))) << text.output.toStdString();
    // The two letters alone are looked for as well, so that a caption cut off after its beginning
    // is also caught.
    EXPECT_FALSE(text.output.contains(QStringLiteral("Ch"))) << text.output.toStdString();
}

TEST_F(PdfExporter, IdentifierCellTextsOfAPageDoNotDependOnThePagesBeforeIt)
{
    // The export lays out each cell text of its identifiers once and moves
    // it to the cells of later pages. A page adjusted after one whose
    // identifiers have the same characters in other sizes, directions and as
    // a draft title gets exactly the texts it gets alone.
    struct CIdentifierSpec {
        KV::CRect rect;
        const char16_t* value; // empty: the draft title, with bars alone
        bool downToUp;
    };
    // Sets a page's size and gives it identifiers in the order listed. An empty value leaves the
    // identifier unpublished, with bars alone, so that its draft title shows; any other value is
    // entered as a custom one.
    const auto fill = [](CFormLayout& layout, const std::vector<CIdentifierSpec>& specs) {
        layout.SetSize(KV::CSize(1200, 1200));
        layout.SetMargins(KV::CRect(0, 0, 1200, 1200));
        for (const CIdentifierSpec& spec : specs) {
            KV::CPtr<IBlock> block = layout.CreateBlockInRect(BT_Identifier, spec.rect);
            auto* identifier = KV::CheckCast<CIdentifierBlock>(block.Ptr());
            if (*spec.value == 0) {
                identifier->SetIdentifierType(IT_Barcode);
            } else {
                identifier->SetValueType(VT_CustomValue);
                identifier->SetCustomValue(spec.value);
            }
            if (spec.downToUp) {
                identifier->SetOrientation(IO_DownToUp);
            }
        }
    };
    fill(*page, {{KV::CRect(50, 50, 1150, 400), u"400638133393", false},
                    {KV::CRect(50, 450, 400, 1150), u"400638133393", true},
                    {KV::CRect(450, 450, 1150, 750), u"", false}});
    KV::CPtr<CFormLayout> second = CreateA4FormLayout(nullptr);
    fill(*second, {{KV::CRect(50, 50, 1150, 400), u"400638133393", false},
                      {KV::CRect(50, 450, 1150, 700), u"400638133393", false},
                      {KV::CRect(450, 750, 800, 1150), u"400638133393", true},
                      {KV::CRect(50, 800, 400, 1100), u"", false}});

    QImage white(1200, 1200, QImage::Format_RGB32);
    white.fill(Qt::white);
    KV::CPtr<Image::IImage> image = MakeImage(white, images.path() + QStringLiteral("/page.png"));
    CPdfExportSettings settings;
    settings.isWriteThumbnails = false;
    // Each text of the page as its characters, place (to the last bit), size,
    // direction and colour.
    const auto texts = [&](CPDFExporter& exporter, ILayout* layout) {
        int next = 1;
        CPDFAdjuster adjuster(settings, image.Ptr(), next);
        adjuster.Adjust(layout, &exporter);
        std::vector<std::string> found;
        for (CPDFAdjustedItem* item = adjuster.GetFirst(); item != nullptr; item = item->GetNext()) {
            if (auto* text = dynamic_cast<CPDFAdjustedText*>(item)) {
                const CPDFRect& r = text->GetRect();
                char place[200];
                // Seventeen significant digits tell any two different doubles apart, so equal
                // strings mean equal places to the last bit.
                std::snprintf(place, sizeof place, " %.17g %.17g %.17g %.17g %d %d %06x", r.left, r.bottom, r.right,
                    r.top, text->GetAttributes().size, text->GetAttributes().orientation, text->GetColor());
                found.push_back(text->GetText().ToUtf8() + place);
            }
        }
        return found;
    };
    // Both exporters serve the adjuster and get neither a page nor a Close. They have different
    // targets, so they cannot disturb each other.
    CPDFExporter both(TargetName(), 2, nullptr, &settings, nullptr);
    // The result is dropped on purpose: this call is there to fill the exporter with texts of the
    // first page before the second page is adjusted.
    texts(both, page.Ptr());
    const std::vector<std::string> afterFirst = texts(both, second.Ptr());
    CPDFExporter alone(KV::CUnicodeString::FromQString(folder.path() + QStringLiteral("/alone.pdf")), 1, nullptr,
        &settings, nullptr);
    const std::vector<std::string> fresh = texts(alone, second.Ptr());
    // Three rows of 13 digits and the five letters of the title.
    EXPECT_EQ(fresh.size(), 3U * 13 + 5);
    // The order counts as well as the content, since the lists are compared item by item.
    EXPECT_EQ(afterFirst, fresh);
}

// ----- Values no setter lets in ---------------------------------------------------------------

class CWildSeparator : public CSeparatorBlock {
public:
    using CSeparatorBlock::CSeparatorBlock;
    // Overriding the getters brings in values past the setters' checks, so the drawing code has to
    // cope with a style and a direction outside its cases.
    int GetLineStyle() const override { return 7; }
    int GetDirection() const override { return 5; }
};

class CWildAnchor : public CAnchorBlock {
public:
    using CAnchorBlock::CAnchorBlock;
    int GetAnchorStyle() const override { return AS_CornerMark; }
    // As thick as the mark.
    int GetThickness() const override { return GetMarkRect().Width(); }
};

class CWildEntryField : public CEntryFieldBlock {
public:
    using CEntryFieldBlock::CEntryFieldBlock;
    int GetMarkingType() const override { return 9; }
};

TEST_F(PdfExporter, OutOfRangeValuesAreDrawnClampedAndTheFileIsWritten)
{
    // Replaces the creator for a kind and keeps the one that was there. Pages create their blocks
    // through this table, so the special classes get onto a page made in the usual way.
    const TCreateBlockFunction separator = RegisterBlockKind(
        BT_Separator, [](ILayout* layout) { return KV::CPtr<CShellBlock>(new CWildSeparator(layout)); });
    const TCreateBlockFunction anchor = RegisterBlockKind(
        BT_Anchor, [](ILayout* layout) { return KV::CPtr<CShellBlock>(new CWildAnchor(layout)); });
    const TCreateBlockFunction entry = RegisterBlockKind(
        BT_EntryField, [](ILayout* layout) { return KV::CPtr<CShellBlock>(new CWildEntryField(layout)); });
    // The cast inside Add also confirms that the replaced creator was used.
    Add<CWildSeparator>(BT_Separator, KV::CRect(500, 100, 850, 140));
    Add<CWildAnchor>(BT_Anchor, KV::CRect(700, 1000, 700, 1000));
    Add<CWildEntryField>(BT_EntryField, KV::CRect(50, 300, 700, 420));
    // The former creators go back as soon as the blocks exist and before the export starts. The
    // table is shared beyond this test, and the blocks already made keep their class.
    RegisterBlockKind(BT_Separator, separator);
    RegisterBlockKind(BT_Anchor, anchor);
    RegisterBlockKind(BT_EntryField, entry);

    KV::CPtr<Image::IImage> image = PageImage();
    CPdfExportSettings settings;
    EXPECT_NO_THROW(Export(settings, image.Ptr(), page.Ptr()));
    ExpectReadersAccept(1);
}

// ----- Failures ---------------------------------------------------------------------------------

// A page image whose pixels cannot be had.
class CFailingImage : public Image::IImage {
public:
    // Size, resolution and colour type are those of the test page, so the image is accepted like a
    // proper one until its pixels are read.
    int GetWidth() const override { return 900; }
    int GetHeight() const override { return 1200; }
    int GetXResolution() const override { return Dpi; }
    int GetYResolution() const override { return Dpi; }
    int GetColorType() const override { return Image::CT_Color; }
    bool IsColor() const override { return true; }
    // Hands out the object itself, so a conversion does not fail early and the pixels are still
    // asked of this class. This needs the object to be held by a KV::CPtr already, as the test
    // does, because the returned pointer shares its reference count.
    KV::CPtr<Image::IImage> GetBlackWhiteImage() override { return KV::CPtr<Image::IImage>(this); }
    KV::CPtr<Image::IImage> GetColorImage() override { return KV::CPtr<Image::IImage>(this); }
    KV::CPtr<KV::IObject> GetRLEReader() override { return nullptr; }
    int GetBytesPerLine() const override { return 3 * 900; }
    // The one place where the image fails: reading any line throws the error of damaged data. The
    // exporter has to turn it into an error of its own that names the block.
    const std::uint8_t* GetLineBits(int) const override
    {
        KV::GenerateCheck(KV::CError("ERR_IMAGE_DAMAGED_CODED_DATA"));
    }
};

TEST_F(PdfExporter, APictureThatCannotBeWrittenNamesItsBlockAndLeavesNothingBehind)
{
    auto* picture = Add<CBaseBlock>(BT_Picture, KV::CRect(300, 600, 600, 900));
    {
        // The inner scope closes the old file, so its content is on disk and its descriptor is
        // gone before the descriptors are counted.
        QFile old(Target());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old file");
    }
    const int descriptors = OpenDescriptorCount();
    CPdfExportSettings settings;
    settings.isWriteThumbnails = false;
    KV::CPtr<Image::IImage> image(new CFailingImage);
    try {
        // The exporter lives inside the try block, so it is destroyed before the handler runs. The
        // checks after it therefore see its files closed and removed.
        CPDFExporter exporter(TargetName(), 1, nullptr, &settings, nullptr);
        exporter.AddPage(image.Ptr(), page.Ptr());
        ADD_FAILURE() << "the page was added";
    } catch (const KV::CCheckException& error) {
        EXPECT_TRUE(KV::CCheckException::Tests(error, KV::CError("ERR_EXP_PDF_PICTURE_NOT_EXPORTED")));
        // The error's first parameter is the text that identifies the block, so the user can find
        // the picture on the form.
        EXPECT_EQ(error.Param(0), picture->GetIdText());
    }
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    QFile old(Target());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the old file"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(PdfExporter, ACancelWhileTheFileIsWrittenLeavesTheTargetAsItWas)
{
    Add<CBaseBlock>(BT_Frame, KV::CRect(50, 50, 400, 250));
    {
        QFile old(Target());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old file");
    }
    KV::CPtr<Image::IImage> image = PageImage();
    CPdfExportSettings settings;
    CRecordingCallback callback;
    // Cancels at the end of the range and not at a block's step: with one block the step is
    // floor(100 / 3) = 33, which stays below the limit. The cancel thus comes when the page has
    // been added and the new file is being written.
    callback.cancelAt = 100;
    EXPECT_THROW(Export(settings, image.Ptr(), page.Ptr(), &callback), KV::CCheckException);
    QFile old(Target());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the old file"));
    // The target is the one file in the folder, so nothing half written is left beside it, and its
    // content above shows that it was not replaced.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("form.pdf")});
}

} // namespace exportertest
