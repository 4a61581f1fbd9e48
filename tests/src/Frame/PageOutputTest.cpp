// The page output of the editing view: image files (names, sizes, formats,
// the separated pair, all-or-nothing writing), metafiles checked by an
// independent reader, the draft edging, and printing through CPrintDoc to a
// PDF printer checked with poppler.
#include "ShellEditingFixture.h"

#include "Form/Blocks/BarcodeBlock.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/LineInfoImpl.h"
#include "Form/Blocks/StaticText.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/Blocks/PictureBlock.h"
#include "Frame/PrintDoc.h"
#include "Layout/BoxPageView.h"
#include "Layout/XvmPictureSource.h"
#include "TextLayout/FormatedText.h"
#include "image/ImageLibrary.h"
#include "kv/Errors.h"
#include "win/GdiQt.h"
#include "wex/PrintSession.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstring>
#include <functional>

using KV::CUnicodeString;

namespace {

// The save-image dialog as a user who picks a file, a format and the
// all-in-one box.
class CImageDialogs : public IShellDialogs {
public:
    CImageDialogs() { RegisterShellDialogs(this); }
    ~CImageDialogs() override { RegisterShellDialogs(nullptr); }
    bool RunOpenFileDialog(const CUnicodeString&, const CUnicodeString&, const CUnicodeString&, CUnicodeString&) override
    {
        return false;
    }
    bool RunSaveDialog(bool, const CUnicodeString&, const CUnicodeString&, const CUnicodeString&,
        const CUnicodeString&, CUnicodeString&, int&) override
    {
        return false;
    }
    bool RunOpenTemplateDialog(bool, const CUnicodeString&, CUnicodeString&) override { return false; }
    bool RunNewFormWizard(CNewFormSettings&) override { return false; }
    bool RunOptions(int&) override { return false; }
    void RunStartWindow(CVelmoraApp&) override {}
    bool RunPublishWithWarnings() override { return false; }
    bool RunSaveImageDialog(CVelmoraView&, const CUnicodeString& fileName, int, bool separation, CUnicodeString& chosen,
        int& formatId, bool& allPagesInOneFile) override
    {
        proposed = fileName;
        separated = separation;
        chosen = path;
        formatId = format;
        allPagesInOneFile = allInOne;
        return true;
    }
    CUnicodeString path;
    int format = 18;
    bool allInOne = false;
    CUnicodeString proposed;
    bool separated = false;
};

std::string run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return (process.readAllStandardOutput() + process.readAllStandardError()).toStdString();
}

CUnicodeString U(const QString& text)
{
    return CUnicodeString::FromQString(text);
}

} // namespace

class PageOutput : public ShellEditingFixture {
protected:
    void SetUp() override
    {
        ShellEditingFixture::SetUp();
        Image::RegisterImageLibrary();
        ASSERT_TRUE(folder.isValid());
        GetShellSettings()->ImageFiles.TiffResolution = 100;
    }
    void TearDown() override
    {
        WEX::SetPrinterFactory(nullptr);
        WEX::SetPrintDialogRunner(nullptr);
        ShellEditingFixture::TearDown();
    }
    QString In(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }
    // The form gets pages up to the count, each with a static text naming it.
    void Pages(int count)
    {
        doc->AddPages(count - doc->GetForm().GetPageCount());
        doc->SelectPage(0, true);
    }
    QStringList Files() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }
    // The form open now closed, a writable copy of the test form of every
    // block kind opened in its place.
    void OpenEveryKind()
    {
        doc->CloseForm();
        const QString copy = In("EveryKind.vmf");
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_TEST_DATA "/FormFile/EveryKind.vmf"), copy));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        doc->OpenFormFile(false, U(copy));
    }

    QTemporaryDir folder;
    CImageDialogs dialogs;
};

TEST_F(PageOutput, ExportWritesOneFilePerPageOrOneForAllAndListsTheExistingTargets)
{
    struct Case {
        const char* name;
        int pages;
        bool allInOne;
        QStringList files;
    } cases[] = {
        {"three pages, one file each", 3, false, {"form_page1.tif", "form_page2.tif", "form_page3.tif"}},
        {"three pages in one file", 3, true, {"form.tif"}},
        {"one page gets no suffix", 1, false, {"form.tif"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc->CloseForm();
        NewEmptyForm();
        Pages(c.pages);
        for (const QString& old : Files()) {
            QFile::remove(In(old.toUtf8().constData()));
        }
        dialogs.path = U(In("form.tif"));
        dialogs.allInOne = c.allInOne;
        KV::CArray<CUnicodeString> existing;
        View()->CollectTargetFiles(dialogs.path, false, c.allInOne, existing);
        EXPECT_EQ(existing.Size(), 0);
        Run(ID_EXPORT_FORM_IMAGE);
        EXPECT_EQ(Files(), c.files) << "no temporary file stays";
        QFile plain(In("plain"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.close();
        EXPECT_EQ(QFile::permissions(In(c.files[0].toUtf8().constData())), plain.permissions())
            << "an exported file is no more private than any new file";
        plain.remove();
        View()->CollectTargetFiles(dialogs.path, false, c.allInOne, existing);
        EXPECT_EQ(existing.Size(), c.files.size());
        const std::string info = run(QStringLiteral("tiffinfo"), {In(c.files[0].toUtf8().constData())});
        EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
        const QString all = QString::fromStdString(run(QStringLiteral("tiffinfo"), {In(c.files[0].toUtf8().constData())}));
        EXPECT_EQ(all.count(QStringLiteral("TIFF Directory at offset")), c.allInOne ? c.pages : 1)
            << "one image per page in the file";
        EXPECT_EQ(doc->GetCurrentPageIndex(), 0);
        EXPECT_TRUE(View()->HasPage());
    }
    EXPECT_EQ(dialogs.proposed, doc->GetDefaultFileName() + u".tif")
        << "an unsaved form proposes its default name, with the chosen format's extension";
}

TEST_F(PageOutput, ThePdfFormatPutsAllPagesInOneFileOfPageImages)
{
    GetShellSettings()->ImageFiles.SetSaveFormat(0, 31);
    Pages(3);
    CVelmoraView::CExportRequest request;
    request.fileName = U(In("form.pdf"));
    request.allInOne = true;
    request.resolution = 100;
    View()->ExportPages(request);
    EXPECT_EQ(Files(), QStringList{QStringLiteral("form.pdf")}) << "no temporary file stays";
    const std::string check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), In("form.pdf")});
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
    const std::string info = run(QStringLiteral("pdfinfo"), {In("form.pdf")});
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    EXPECT_EQ(doc->GetCurrentPageIndex(), 0);
}

TEST_F(PageOutput, ARasterPageTakesTheOutputResolution)
{
    GetShellSettings()->ImageFiles.SetSaveFormat(0, 18);
    Page()->SetResolution(300);
    Page()->SetSize(KV::CSize(2480, 3508));
    CVelmoraView::CExportRequest request;
    request.fileName = U(In("big.tif"));
    request.resolution = 200;
    View()->ExportPages(request);
    const std::string info = run(QStringLiteral("tiffinfo"), {In("big.tif")});
    EXPECT_NE(info.find("Image Width: 1653 Image Length: 2339"), std::string::npos) << info;
}

TEST_F(PageOutput, AFailedExportLeavesTheOldFilesAndNoNewOnes)
{
    GetShellSettings()->ImageFiles.SetSaveFormat(0, 18);
    Pages(3);
    QFile old(In("form_page1.tif"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    CVelmoraView::CExportRequest request;
    request.resolution = 50;
    request.fileNames.Add(U(In("form_page1.tif")));
    request.fileNames.Add(U(In("form_page2.tif")));
    request.fileNames.Add(U(In("missing/form_page3.tif")));
    EXPECT_THROW(View()->ExportPages(request), KV::CException);
    EXPECT_EQ(Files(), QStringList{"form_page1.tif"});
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    EXPECT_EQ(doc->GetCurrentPageIndex(), 0);
}

TEST_F(PageOutput, TheSeparatedExportWritesColourAndBlackAndWhiteAndRestoresModesAndFormat)
{
    Pages(2);
    GetShellSettings()->ImageFiles.SetSaveFormat(0, 26);
    doc->GetForm().GetPage(1)->SetColorSystemMode(1, false);
    const int modes[] = {doc->GetForm().GetPage(0)->GetColorSystemMode(), doc->GetForm().GetPage(1)->GetColorSystemMode()};
    dialogs.path = U(In("scan.tif"));
    dialogs.allInOne = true;
    Run(ID_EXPORT_SEPARATED_IMAGES);
    EXPECT_TRUE(dialogs.separated);
    EXPECT_EQ(Files(), (QStringList{"scan_bw.tif", "scan_color.tif"}));
    EXPECT_NE(run(QStringLiteral("tiffinfo"), {In("scan_color.tif")}).find("Photometric Interpretation: min-is-black"),
        std::string::npos);
    EXPECT_NE(run(QStringLiteral("tiffinfo"), {In("scan_bw.tif")}).find("CCITT Group 4"), std::string::npos);
    EXPECT_EQ(GetShellSettings()->ImageFiles.GetSaveFormat(0), 26);

    // A pass that fails (its folder is gone) restores every mode and the format.
    messages.shown.clear();
    dialogs.path = U(In("gone/scan.tif"));
    Run(ID_EXPORT_SEPARATED_IMAGES);
    EXPECT_EQ(messages.shown.size(), 2u) << "each pass reports its own failure";
    EXPECT_EQ(doc->GetForm().GetPage(0)->GetColorSystemMode(), modes[0]);
    EXPECT_EQ(doc->GetForm().GetPage(1)->GetColorSystemMode(), modes[1]);
    EXPECT_EQ(GetShellSettings()->ImageFiles.GetSaveFormat(0), 26);
    EXPECT_EQ(Files().size(), 2) << "no file of the failed passes";
}

TEST_F(PageOutput, MetafilesHoldThePageTextsAndThePageAsTheirFrame)
{
    Pages(2);
    for (int i = 0; i < 2; ++i) {
        doc->SelectPage(i, true);
        CBoxPresentation* text = AddBlock(1, KV::CRect(200, 200, 1400, 400));
        dynamic_cast<CStaticText*>(text->GetBlock())->SetText(i == 0 ? u"First page words" : u"Second page words");
    }
    doc->SelectPage(0, true);
    dialogs.path = U(In("form.emf"));
    dialogs.format = 50;
    dialogs.allInOne = true; // a metafile holds one page whatever the box said
    Run(ID_EXPORT_FORM_IMAGE);
    ASSERT_EQ(Files(), (QStringList{"form_page1.emf", "form_page2.emf"}));
    const char* words[] = {"First", "Second"};
    for (int i = 0; i < 2; ++i) {
        const QString emf = In(i == 0 ? "form_page1.emf" : "form_page2.emf");
        const QString svg = emf + QStringLiteral(".svg");
        run(QStringLiteral("emf2svg-conv"), {QStringLiteral("-i"), emf, QStringLiteral("-o"), svg});
        QFile out(svg);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << "the reader accepted page " << i + 1;
        const QByteArray content = out.readAll();
        QByteArray rest;
        for (const QByteArray& line : content.split('\n')) {
            if (!line.contains("DRAFT")) {
                rest += line.left(300) + '\n';
            }
        }
        EXPECT_TRUE(content.contains(words[i])) << rest.left(6000).toStdString();
        QFile in(emf);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        const auto at = [&bytes](int offset) {
            std::int32_t v = 0;
            std::memcpy(&v, bytes.constData() + offset, 4);
            return v;
        };
        CFormLayout* page = doc->GetForm().GetPage(i);
        EXPECT_EQ(at(24), 0);
        EXPECT_EQ(at(28), 0);
        EXPECT_EQ(at(32), page->DotsToMetric(page->GetSize().cx)) << "frame right in hundredths of a millimetre";
        EXPECT_EQ(at(36), page->DotsToMetric(page->GetSize().cy));
    }
}

// Every page of a form with every block kind converts with emf2svg (which
// reads no run-length bitmaps), and a frame goes out as a vector shape, not
// as a picture of its pixels.
TEST_F(PageOutput, MetafilePagesConvertAndKeepTheirLinesAsVectors)
{
    OpenEveryKind();
    ASSERT_TRUE(doc->IsFormOpen());
    const int pages = doc->GetForm().GetPageCount();
    doc->SelectPage(0, true);
    dialogs.path = U(In("every.emf"));
    dialogs.format = 50;
    Run(ID_EXPORT_FORM_IMAGE);
    for (int i = 1; i <= pages; ++i) {
        SCOPED_TRACE(i);
        const QString emf = In(QStringLiteral("every_page%1.emf").arg(i).toUtf8().constData());
        const QString svg = emf + QStringLiteral(".svg");
        QProcess convert;
        convert.start(QStringLiteral("emf2svg-conv"), {QStringLiteral("-i"), emf, QStringLiteral("-o"), svg});
        ASSERT_TRUE(convert.waitForFinished(60000));
        EXPECT_EQ(convert.exitStatus(), QProcess::NormalExit) << "emf2svg-conv crashed on page " << i;
        EXPECT_EQ(convert.exitCode(), 0);
        EXPECT_GT(QFileInfo(svg).size(), 0);
    }

    // A page with one frame: its sides are vector shapes, and nothing is a picture.
    doc->CloseForm();
    doc->NewForm();
    ASSERT_TRUE(doc->IsFormOpen());
    AddBlock(7, KV::CRect(300, 300, 1500, 900));
    Page()->SetPageDefId(u"0123456789"); // no draft edging
    dialogs.path = U(In("frame.emf"));
    Run(ID_EXPORT_FORM_IMAGE);
    const QString svg = In("frame.svg");
    // One page: the file takes the name as given.
    run(QStringLiteral("emf2svg-conv"), {QStringLiteral("-i"), In("frame.emf"), QStringLiteral("-o"), svg});
    QFile out(svg);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray content = out.readAll();
    EXPECT_FALSE(content.contains("<image")) << content.left(3000).toStdString();
    EXPECT_TRUE(content.contains("<path") || content.contains("<rect") || content.contains("<polyline")
        || content.contains("<polygon"))
        << content.left(3000).toStdString();
}

// Hebrew and Arabic in a metafile read by emf2svg and drawn by a bidi-aware
// renderer (rsvg-convert): the runs stand in the order the page shows them,
// not turned round a second time by the renderer.
TEST_F(PageOutput, RightToLeftTextOfAMetafileDrawsAsThePageShowsIt)
{
    const KV::CRect lines[] = {KV::CRect(200, 200, 2200, 330), KV::CRect(200, 500, 2200, 630)};
    const char16_t* texts[] = {u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD abc",
        u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645"};
    for (int i = 0; i < 2; ++i) {
        auto* text = dynamic_cast<CStaticText*>(AddBlock(BT_StaticText, lines[i])->GetBlock());
        text->SetText(texts[i]);
        for (const KV::CPtr<CFormatedParagraph>& paragraph : text->GetFormatedText()->GetParagraphs()) {
            ChangeCharFormats(paragraph->GetChars(), [&](CCharFormatInfoImpl& format) {
                format.SetFontName(u"DejaVu Sans");
                format.SetFontSize(24);
            });
        }
    }
    Page()->SetPageDefId(u"0123456789"); // no draft edging
    dialogs.path = U(In("rtl.emf"));
    dialogs.format = 50;
    Run(ID_EXPORT_FORM_IMAGE);
    const QString svg = In("rtl.svg");
    run(QStringLiteral("emf2svg-conv"), {QStringLiteral("-i"), In("rtl.emf"), QStringLiteral("-o"), svg});
    ASSERT_TRUE(QFileInfo::exists(svg));
    const KV::CSize size = Page()->GetSize();
    const QString png = In("rtl.png");
    run(QStringLiteral("rsvg-convert"), {QStringLiteral("-w"), QString::number(size.cx), QStringLiteral("-h"),
                                            QString::number(size.cy), QStringLiteral("-b"), QStringLiteral("white"),
                                            QStringLiteral("-o"), png, svg});
    const QImage drawn = QImage(png).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(drawn.size(), QSize(size.cx, size.cy)) << "rsvg-convert drew the page";
    const QImage page = RenderPageRectScaled(Page(), KV::CRect(0, 0, size.cx, size.cy), 1);
    // Each line's ink, the page's and the metafile's, pixel by pixel: what one
    // has where the other has none within two pixels.
    const auto dark = [](const QImage& image, int x, int y) {
        return x >= 0 && y >= 0 && x < image.width() && y < image.height() && qGray(image.pixel(x, y)) < 128;
    };
    const auto near = [&](const QImage& image, int x, int y) {
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                if (dark(image, x + dx, y + dy)) {
                    return true;
                }
            }
        }
        return false;
    };
    for (const KV::CRect& line : lines) {
        SCOPED_TRACE(line.top);
        int ink = 0;
        int unmatched = 0;
        for (int y = line.top; y < line.bottom; ++y) {
            for (int x = line.left; x < line.right; ++x) {
                const bool onPage = dark(page, x, y);
                const bool inFile = dark(drawn, x, y);
                ink += (onPage ? 1 : 0) + (inFile ? 1 : 0);
                unmatched += (onPage && !near(drawn, x, y) ? 1 : 0) + (inFile && !near(page, x, y) ? 1 : 0);
            }
        }
        ASSERT_GT(ink, 500);
        EXPECT_LE(unmatched, ink / 100) << unmatched << " of " << ink;
    }
}

// A part of the page drawn alone, as the PDF export draws a picture block's
// part, holds exactly the pixels of the page drawn whole. Each case puts
// blocks whose drawing reaches over the part's edge from outside (the part
// skips a block only when what it draws cannot reach the part), beside a
// text across the edge and a block far away that must leave no trace.
// (Identifiers and printed pictures draw within their own bounds: no block of
// theirs can reach the part from outside.)
TEST_F(PageOutput, APartOfThePageDrawnAloneHoldsThePixelsOfTheWholePage)
{
    const KV::CRect part(1000, 1000, 1600, 1500);
    // One word far wider than a box 300 dots wide.
    CUnicodeString longText;
    for (int i = 0; i < 40; ++i) {
        longText += u"W";
    }
    const auto lineWidth = [](CBoxPresentation* shown, int width) {
        KV::CheckCast<CLineFormatInfoImpl>(shown->GetBlock())->SetLineWidth(width);
    };
    struct Case {
        const char* name;
        std::function<void()> place;
    } cases[] = {
        {"frames with 5 mm lines, one ending 20 dots outside",
            [&] {
                lineWidth(AddBlock(BT_Frame, KV::CRect(700, 1100, 980, 1300)), 500);
                lineWidth(AddBlock(BT_Frame, KV::CRect(900, 1350, 1300, 1450)), 500);
            }},
        {"a table's 5 mm border",
            [&] { lineWidth(AddBlock(BT_Table, KV::CRect(600, 1100, 980, 1400)), 500); }},
        {"a separator much thicker than its block",
            [&] {
                CBoxPresentation* shown = AddBlock(BT_Separator, KV::CRect(1100, 900, 1400, 910));
                lineWidth(shown, 1200);
            }},
        {"an entry field's bold lines around its cells",
            [&] {
                auto* field = KV::CheckCast<CEntryFieldBaseBlock>(
                    AddBlock(BT_EntryField, KV::CRect(170, 1100, 970, 1250))->GetBlock());
                field->SetMarkingType(MT_LettersInSeparateFrames);
                field->SetCellCountByWidth(true);
                field->SetLineWidth(110);
                field->SetBoldLines(true);
            }},
        {"a barcode narrower than its code",
            [&] {
                auto* barcode =
                    KV::CheckCast<CBarcodeBlock>(AddBlock(BT_Barcode, KV::CRect(700, 1100, 990, 1300))->GetBlock());
                barcode->SetValue(u"400638133393");
                barcode->SetRegionRect(KV::CRect(700, 1100, 760, 1300));
            }},
        {"a static text whose word runs out of its box",
            [&] {
                KV::CheckCast<CStaticTextBlock>(AddBlock(BT_StaticText, KV::CRect(600, 1100, 900, 1200))->GetBlock())
                    ->SetText(longText);
            }},
        {"a checkmark whose caption's word runs out of its box",
            [&] {
                auto* checkmark =
                    KV::CheckCast<CCheckmarkBlock>(AddBlock(BT_Checkmark, KV::CRect(600, 1100, 900, 1200))->GetBlock());
                checkmark->SetText(longText);
            }},
        {"a group with 5 mm lines",
            [&] { lineWidth(AddBlock(BT_Group, KV::CRect(700, 1100, 980, 1300)), 500); }},
    };
    const int resolution = Page()->GetResolution();
    const auto draw = [&](const KV::CRect& area) {
        QImage image(area.Width(), area.Height(), QImage::Format_RGB32);
        image.fill(Qt::white);
        HDC dc = WinQt::CreateDCOverDevice(&image, resolution, resolution, DT_RASPRINTER);
        ::SetViewportOrgEx(dc, -area.left, -area.top, nullptr);
        View()->DrawPage(dc, true, true, KV::rational(1));
        ::DeleteDC(dc);
        return image;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc->CloseForm();
        doc->NewForm();
        ASSERT_TRUE(doc->IsFormOpen());
        c.place();
        // The page without the text and the far block (the draft edging
        // lies in the margins): what reaches into the part comes from the
        // case's blocks alone.
        const QImage reached = draw(KV::CRect(0, 0, part.right, part.bottom));
        int inked = 0;
        for (int y = part.top; y < part.bottom; ++y) {
            for (int x = part.left; x < part.right; ++x) {
                inked += qGray(reached.pixel(x, y)) < 128 ? 1 : 0;
            }
        }
        EXPECT_GT(inked, 0) << "the blocks outside do not reach the part";
        AddBlock(BT_StaticText, KV::CRect(800, 1200, 1300, 1300));
        lineWidth(AddBlock(BT_Frame, KV::CRect(100, 100, 250, 250)), 500);
        Page()->SetPageDefId(u"0123456789"); // no draft edging
        const QImage whole = draw(KV::CRect(0, 0, 2000, 1800));
        const QImage alone = draw(part);
        int differing = 0;
        QPoint first;
        for (int y = 0; y < alone.height(); ++y) {
            for (int x = 0; x < alone.width(); ++x) {
                if (alone.pixel(x, y) != whole.pixel(x + part.left, y + part.top) && differing++ == 0) {
                    first = QPoint(x + part.left, y + part.top);
                }
            }
        }
        EXPECT_EQ(differing, 0) << "first at " << first.x() << "," << first.y();
    }
}

TEST_F(PageOutput, TheDraftEdgingMarksUnpublishedPagesInAllFourMargins)
{
    Page()->SetMargins(KV::CRect(Page()->MetricToDots(1500), Page()->MetricToDots(1500),
        Page()->GetSize().cx - Page()->MetricToDots(1500), Page()->GetSize().cy - Page()->MetricToDots(1500)));
    const auto draw = [this] {
        const KV::CSize size = Page()->GetSize();
        QImage image(size.cx / 4, size.cy / 4, QImage::Format_RGB32);
        image.fill(Qt::white);
        HDC dc = WinQt::CreateDCOverDevice(&image, 75, 75, DT_RASPRINTER);
        View()->DrawPage(dc, true, true, KV::rational(1, 4));
        ::DeleteDC(dc);
        return image;
    };
    const auto inked = [](const QImage& image, QRect area) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (qGray(image.pixel(x, y)) < 128) {
                    return true;
                }
            }
        }
        return false;
    };
    const KV::CRect m = Page()->GetMargins();
    const KV::CSize size = Page()->GetSize();
    const QRect strips[] = {QRect(QPoint(m.left / 4, 0), QPoint(m.right / 4 - 1, m.top / 4 - 1)),
        QRect(QPoint(m.right / 4, m.top / 4), QPoint(size.cx / 4 - 1, m.bottom / 4 - 1)),
        QRect(QPoint(m.left / 4, m.bottom / 4), QPoint(m.right / 4 - 1, size.cy / 4 - 1)),
        QRect(QPoint(0, m.top / 4), QPoint(m.left / 4 - 1, m.bottom / 4 - 1))};
    const QImage draft = draw();
    for (const QRect& strip : strips) {
        EXPECT_TRUE(inked(draft, strip)) << strip.x() << "," << strip.y();
    }
    Page()->SetPageDefId(u"0123456789");
    const QImage published = draw();
    for (const QRect& strip : strips) {
        EXPECT_FALSE(inked(published, strip)) << strip.x() << "," << strip.y();
    }
}

// ----- Printing ----------------------------------------------------------------------------

class Printing : public PageOutput {
protected:
    void SetUp() override
    {
        PageOutput::SetUp();
        pdf = In("printed.pdf");
        WEX::SetPrinterFactory([this] {
            auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
            printer->setResolution(150);
            QPageLayout layout = printer->pageLayout();
            layout.setMinimumMargins(QMarginsF(margin, margin, margin, margin));
            layout.setMargins(QMarginsF(margin, margin, margin, margin));
            printer->setPageLayout(layout);
            return printer;
        });
    }
    // Three pages: A4, A5 landscape, Letter.
    void ThreePapers()
    {
        Pages(3);
        const int resolution = Page()->GetResolution();
        const auto dots = [resolution](double mm) { return static_cast<int>(std::lround(mm * resolution / 25.4)); };
        doc->GetForm().GetPage(0)->SetSize(KV::CSize(dots(210), dots(297)));
        doc->GetForm().GetPage(1)->SetSize(KV::CSize(dots(210), dots(148)));
        doc->GetForm().GetPage(2)->SetSize(KV::CSize(dots(215.9), dots(279.4)));
    }
    // The pages' sizes in points as pdfinfo reads them ("595x842").
    QStringList Sizes()
    {
        const QString info = QString::fromStdString(run(QStringLiteral("pdfinfo"),
            {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("9"), pdf}));
        QStringList sizes;
        const QRegularExpression size(QStringLiteral("Page +\\d+ size: +([\\d.]+) x ([\\d.]+)"));
        for (auto match = size.globalMatch(info); match.hasNext();) {
            const QRegularExpressionMatch m = match.next();
            sizes << QStringLiteral("%1x%2").arg(qRound(m.captured(1).toDouble())).arg(qRound(m.captured(2).toDouble()));
        }
        return sizes;
    }

    QString pdf;
    double margin = 0;
};

TEST_F(Printing, EachPageGoesOnItsOwnPaperAndAPageNumberPastTheEndEndsTheJob)
{
    ThreePapers();
    doc->SelectPage(1, true);
    for (const bool pastTheEnd : {false, true}) {
        SCOPED_TRACE(pastTheEnd ? "pages 2 to 5" : "all pages");
        QFile::remove(pdf);
        WEX::SetPrintDialogRunner([pastTheEnd](WEX::CPrintDialog&, QPrinter& printer) {
            if (pastTheEnd) {
                printer.setPrintRange(QPrinter::PageRange);
                printer.setFromTo(2, 5);
            }
            return true;
        });
        frame->PrintForm(true);
        EXPECT_EQ(Sizes(), pastTheEnd ? (QStringList{"595x420", "612x792"}) : (QStringList{"595x842", "595x420", "612x792"}));
        EXPECT_EQ(doc->GetCurrentPageIndex(), 1);
        EXPECT_EQ(View()->GetLayout(), doc->GetForm().GetPage(1)) << "the shown page is shown again";
    }
}

TEST_F(Printing, TheSelectionPrintsTheShownPageOnItsOwnPaper)
{
    Pages(2);
    const int resolution = Page()->GetResolution();
    const auto dots = [resolution](double mm) { return static_cast<int>(std::lround(mm * resolution / 25.4)); };
    doc->GetForm().GetPage(0)->SetSize(KV::CSize(dots(210), dots(297)));
    doc->GetForm().GetPage(1)->SetSize(KV::CSize(dots(210), dots(148)));
    doc->SelectPage(1, true);
    WEX::SetPrintDialogRunner([](WEX::CPrintDialog&, QPrinter& printer) {
        printer.setPrintRange(QPrinter::Selection);
        return true;
    });
    frame->PrintForm(true);
    EXPECT_EQ(Sizes(), QStringList{"595x420"}) << "one A5 landscape page, not the A4 of page 1";
}

TEST_F(Printing, AFrameTenMillimetresFromTheEdgeLandsThereWhateverThePrinterMargins)
{
    const int ten = Page()->MetricToDots(1000);
    AddBlock(7, KV::CRect(ten, ten, ten * 5, ten * 5));
    Page()->SetPageDefId(u"0123456789"); // no draft edging
    for (const double printerMargin : {0.0, 6.0}) {
        SCOPED_TRACE(printerMargin);
        margin = printerMargin;
        QFile::remove(pdf);
        frame->PrintForm(false);
        const QString png = In("page");
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"),
                                            QStringLiteral("-singlefile"), pdf, png});
        QImage image(png + QStringLiteral(".png"));
        ASSERT_FALSE(image.isNull());
        // 254 dpi: ten pixels a millimetre; the frame's corner near 100, 100.
        int firstInk = -1;
        for (int x = 0; x < 200 && firstInk < 0; ++x) {
            if (qGray(image.pixel(x, 300)) < 128) {
                firstInk = x;
            }
        }
        EXPECT_NEAR(firstInk, 100, 3);
    }
}

// Text goes to a printer as text: a printed PDF lists its fonts and gives its
// words back to pdftotext, and the words' ink stands inside their block.
TEST_F(Printing, TextReachesThePrinterAsSearchableText)
{
    CBoxPresentation* text = AddBlock(1, KV::CRect(200, 200, 1400, 400));
    dynamic_cast<CStaticText*>(text->GetBlock())->SetText(u"Printed words stay text");
    Page()->SetPageDefId(u"0123456789"); // no draft edging
    frame->PrintForm(false);
    const std::string fonts = run(QStringLiteral("pdffonts"), {pdf});
    EXPECT_GE(QString::fromStdString(fonts).split(u'\n', Qt::SkipEmptyParts).size(), 3) << fonts;
    const std::string words = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_NE(words.find("Printed words stay text"), std::string::npos) << words;
    // The page's resolution: a dot a pixel.
    const int resolution = Page()->GetResolution();
    const QString png = In("text");
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(resolution), QStringLiteral("-png"),
                                        QStringLiteral("-singlefile"), pdf, png});
    const QImage image(png + QStringLiteral(".png"));
    ASSERT_FALSE(image.isNull());
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(QRect(QPoint(198, 198), QPoint(1402, 402)).contains(ink)) << ink.x() << "," << ink.y() << " "
                                                                          << ink.width() << "x" << ink.height();
}

// The drawing of every kind of block, as the PDF export draws a page's
// thumbnail (the whole page at one pixel per 16 dots) and a picture block's
// part (one pixel per dot), gives exactly the pixels kept in
// tests/data/Drawing: the JPEG pictures in an exported file are made of them.
// The pages are those of the form of every kind in the test data and one
// made here with every kind of block. With
// VELMORA_WRITE_DRAWINGS set to a folder the test writes its drawings there
// instead, to make the references anew after an intended change.
TEST_F(PageOutput, EveryKindOfBlockDrawsTheSamePixelsAtTheThumbnailsScaleAndAtOne)
{
    const QString written = qEnvironmentVariable("VELMORA_WRITE_DRAWINGS");
    const auto check = [&](const QImage& drawn, const QString& name) {
        SCOPED_TRACE(name.toStdString());
        if (!written.isEmpty()) {
            ASSERT_TRUE(drawn.save(QDir(written).filePath(name), "PNG"));
            return;
        }
        const QImage kept = QImage(QStringLiteral(VELMORA_TEST_DATA "/Drawing/") + name)
                                .convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(kept.isNull());
        ASSERT_EQ(drawn.size(), kept.size());
        int differing = 0;
        QPoint first;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                if (drawn.pixel(x, y) != kept.pixel(x, y) && differing++ == 0) {
                    first = QPoint(x, y);
                }
            }
        }
        if (differing > 0) {
            drawn.save(In(name.toUtf8().constData()), "PNG");
        }
        EXPECT_EQ(differing, 0) << "first at " << first.x() << "," << first.y() << "; drawn kept as "
                                << In(name.toUtf8().constData()).toStdString();
    };
    // The export's drawing: a hidden view as large as the page, into a white
    // image whose top left shows the page pixel (left, top).
    const auto draw = [](CFormLayout* page, const KV::CRect& area, const KV::rational& scale) {
        QImage image(area.Width(), area.Height(), QImage::Format_RGB32);
        image.fill(Qt::white);
        const KV::CSize size = page->GetSize();
        RunInHiddenPageView(page, size.cx, size.cy, [&](CBoxPageView& view) {
            DrawPageAsPrintedInto(view, image, scale, area.left, area.top);
        });
        return image;
    };
    const auto drawPages = [&](const char* form, std::initializer_list<KV::CRect> parts) {
        for (int i = 0; i < doc->GetForm().GetPageCount(); ++i) {
            CFormLayout* page = doc->GetForm().GetPage(i);
            const KV::CSize size = page->GetSize();
            const QString name = QStringLiteral("%1-page%2").arg(QString::fromUtf8(form)).arg(i + 1);
            check(draw(page, KV::CRect(0, 0, (size.cx + 8) / 16, (size.cy + 8) / 16), KV::rational(1, 16)),
                name + QStringLiteral("-thumbnail.png"));
            int n = 0;
            for (const KV::CRect& part : parts) {
                check(draw(page, part, KV::rational(1)), name + QStringLiteral("-part%1.png").arg(++n));
            }
        }
    };

    OpenEveryKind();
    ASSERT_TRUE(doc->IsFormOpen());
    drawPages("every-kind", {KV::CRect(0, 0, 1200, 1700)});

    // A page of every kind: texts of a small and of a large face, fields of
    // every marking, marks, lines and a picture shrunk many times over.
    doc->CloseForm();
    doc->NewForm();
    ASSERT_TRUE(doc->IsFormOpen());
    QImage gradient(800, 300, QImage::Format_RGB32);
    for (int y = 0; y < gradient.height(); ++y) {
        for (int x = 0; x < gradient.width(); ++x) {
            gradient.setPixel(x, y, qRgb((x * 7) % 256, (y * 3) % 256, 128));
        }
    }
    ASSERT_TRUE(gradient.save(In("gradient.png"), "PNG"));
    const auto text = [&](int kind, const KV::CRect& rect, const char16_t* content, int size) {
        auto* block = KV::CheckCast<CStaticText>(AddBlock(kind, rect)->GetBlock());
        block->SetText(content);
        if (size > 0) {
            block->SetFontSize(size);
        }
    };
    text(BT_StaticText, KV::CRect(100, 100, 1100, 200), u"Every kind of block", 0);
    text(BT_StaticText, KV::CRect(1200, 80, 2300, 260), u"Untitled Form", 24);
    text(BT_StaticText, KV::CRect(100, 220, 400, 280), u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 0);
    text(BT_Checkmark, KV::CRect(100, 300, 700, 380), u"Checked", 0);
    text(BT_Group, KV::CRect(800, 300, 1400, 600), u"Group", 16);
    KV::CheckCast<CBarcodeBlock>(AddBlock(BT_Barcode, KV::CRect(1500, 300, 2300, 500))->GetBlock())
        ->SetValue(u"400638133393");
    AddBlock(BT_Identifier, KV::CRect(1500, 550, 2300, 700));
    AddBlock(BT_Separator, KV::CRect(100, 700, 2300, 710));
    AddBlock(BT_DateField, KV::CRect(100, 750, 1000, 850));
    AddBlock(BT_DecimalField, KV::CRect(1100, 750, 2000, 850));
    for (int i = 0; i < 8; ++i) {
        AddBlock(BT_Frame, KV::CRect(100 + 280 * i, 900, 340 + 280 * i, 1120));
    }
    AddBlock(BT_Table, KV::CRect(100, 1200, 600, 1600));
    for (int i = 0; i < MT_Count; ++i) {
        auto* field = KV::CheckCast<CEntryFieldBaseBlock>(
            AddBlock(BT_EntryField, KV::CRect(100, 1700 + 110 * i, 2300, 1800 + 110 * i))->GetBlock());
        field->SetMarkingType(i);
    }
    const KV::CRect picture(1500, 3100, 2300, 3400);
    KV::CheckCast<CPictureBlock>(AddBlock(BT_Picture, picture)->GetBlock())
        ->SetPictureFile(U(In("gradient.png")), 0, true);
    drawPages("kinds", {picture, KV::CRect(900, 0, 2480, 900), KV::CRect(0, 1650, 1300, 2300)});

    // Texts in the thumbnail are drawn at its own scale: the 24-point title
    // leaves most of its box white, where glyphs at the printed size, cut to
    // the box, made a black bar.
    CFormLayout* page = doc->GetForm().GetPage(0);
    const KV::CSize size = page->GetSize();
    const QImage thumbnail = draw(page, KV::CRect(0, 0, (size.cx + 8) / 16, (size.cy + 8) / 16), KV::rational(1, 16));
    const QRect title(1200 / 16, 80 / 16, 1100 / 16, 180 / 16);
    int dark = 0;
    for (int y = title.top(); y <= title.bottom(); ++y) {
        for (int x = title.left(); x <= title.right(); ++x) {
            dark += qGray(thumbnail.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 0);
    EXPECT_LT(dark, title.width() * title.height() / 4);
    // A reduced picture of the page, as the start window's preview draws one,
    // shows what the thumbnail shows at the same scale.
    const QImage reduced = RenderPageScaled(page, 16);
    const QRect common = reduced.rect() & thumbnail.rect();
    EXPECT_EQ(reduced.copy(common), thumbnail.copy(common));
}

// The hidden views that draw pages leave no windows behind them: an export
// of many pages runs no event loop, and every page's windows stayed until it
// ended, each deletion of one searching all the events posted meanwhile.
TEST_F(PageOutput, PagesDrawnOneAfterAnotherLeaveNoWidgetsBehind)
{
    CFormLayout* page = doc->GetForm().GetPage(0);
    RenderPageScaled(page, 16);
    const qsizetype before = QApplication::allWidgets().size();
    for (int i = 0; i < 4; ++i) {
        RenderPageScaled(page, 16);
    }
    EXPECT_EQ(QApplication::allWidgets().size(), before);
}

// A printed page (Qt's PDF printer, read back by pdftoppm at the page's
// resolution) shows what the page drawn into an image shows, block kind by
// block kind: texts, a checkmark's box, the bars of a barcode and of an
// identifier, a separator and a frame. Each kind within three quarters of
// its ink, the page within 0.5 %.
TEST_F(Printing, APrintedPageShowsEveryKindOfBlockAsThePageDoes)
{
    const int kinds[] = {BT_StaticText, BT_Checkmark, BT_EntryField, BT_DateField, BT_DecimalField, BT_Separator,
        BT_Barcode, BT_Frame, BT_Picture, BT_Identifier};
    const KV::CSize size = Page()->GetSize();
    const int band = size.cy / 11;
    for (int i = 0; i < 10; ++i) {
        AddBlock(kinds[i], KV::CRect(band / 2, band / 2 + band * i, band / 2 + band * 2, band * 3 / 4 + band * i));
    }
    Page()->SetPageDefId(u"0123456789"); // no draft edging
    frame->PrintForm(false);
    const int resolution = Page()->GetResolution();
    const QString png = In("kinds");
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(resolution), QStringLiteral("-png"),
                                        QStringLiteral("-singlefile"), pdf, png});
    const QImage printed(png + QStringLiteral(".png"));
    ASSERT_FALSE(printed.isNull());
    QImage page(printed.size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    HDC dc = WinQt::CreateDCOverDevice(&page, resolution, resolution, DT_RASPRINTER);
    View()->DrawPage(dc, true, true, KV::rational(1));
    ::DeleteDC(dc);
    double mismatchedAll = 0;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("kind " + std::to_string(kinds[i]));
        double ink = 0;
        double mismatched = 0;
        for (int y = band * i + band / 4; y < band * (i + 1) + band / 4 && y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                const int shown = qGray(page.pixel(x, y));
                ink += (255 - shown) / 255.0;
                mismatched += std::abs(shown - qGray(printed.pixel(x, y))) / 255.0;
            }
        }
        // A missing or misplaced shape misses all its ink or more; the two
        // rasterisers smooth the edges of text and wide lines differently.
        EXPECT_LE(mismatched, ink * 3 / 4 + 20) << "of " << ink << " pixels of ink";
        mismatchedAll += mismatched;
    }
    EXPECT_LT(mismatchedAll / (static_cast<double>(page.width()) * page.height()), 0.005);
}
