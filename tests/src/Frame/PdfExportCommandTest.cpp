// The frame's PDF exports (40430, 40448) with doubles of the save dialogs and
// of the progress dialog: what is refused before any dialog, what a cancel
// leaves, the names proposed, the settings used, and a whole form of every
// kind read back by qpdf, pdfinfo and pdftoppm.
#include "ShellEditingFixture.h"

#include "../../support/PngWriter.h"

#include "Export/Pdf/PDFExportSettings.h"
#include "Export/Pdf/Xfa/XfaForm.h"
#include "Frame/SettingsShell.h"
#include "Form/BlockList.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/PictureBlock.h"
#include "Form/Blocks/StaticText.h"
#include "Form/FieldBlock.h"
#include "FormFile/FormFile.h"
#include "Rules/SpanRules.h"
#include "Rules/TextRules.h"
#include "Frame/DocumentServices.h"
#include "Frame/PdfExportCommands.h"
#include "Frame/SettingsNewForm.h"
#include "Shared/ProgressIndicator.h"
#include "TextLayout/FormatedText.h"
#include "image/ImageLibrary.h"
#include "kv/Errors.h"

#include <QFile>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <sys/stat.h>

#include <cstdlib>

namespace pdfcommandtest {

// The save dialogs answer a path (or cancel) and remember what they were offered.
class CSaveDialogsDouble : public CShellTestDialogs {
public:
    bool RunSaveDialog(bool, const KV::CUnicodeString& proposed, const KV::CUnicodeString& filterName,
        const KV::CUnicodeString& extension, const KV::CUnicodeString&, KV::CUnicodeString& path, int&) override
    {
        calls.push_back("save " + proposed.ToUtf8() + " " + extension.ToUtf8());
        offeredFilter = filterName;
        path = answer;
        return !answer.IsEmpty();
    }
    bool RunSavePdfFormDialog(const KV::CUnicodeString& folder, const KV::CUnicodeString& fileName,
        CPdfExportSettings& settings, KV::CUnicodeString& path) override
    {
        calls.push_back("pdf " + folder.ToUtf8() + "|" + fileName.ToUtf8());
        if (editSettings) {
            editSettings(settings);
        }
        path = answer;
        return !answer.IsEmpty();
    }
    bool RunSaveImageDialog(CVelmoraView&, const KV::CUnicodeString& fileName, int, bool, KV::CUnicodeString& path,
        int& formatId, bool& allPagesInOneFile) override
    {
        calls.push_back("image " + fileName.ToUtf8());
        path = answer;
        formatId = imageFormat;
        allPagesInOneFile = true;
        return !answer.IsEmpty();
    }

    bool RunDistributionResponseDialog(HWND, CPdfFormButtonSettings&) override
    {
        ++responsesAsked;
        return answerResponses;
    }

    KV::CUnicodeString answer;
    int imageFormat = 14; // PNG in colour; 31 is PDF
    bool answerResponses = true;
    int responsesAsked = 0;
    KV::CUnicodeString offeredFilter;
    std::function<void(CPdfExportSettings&)> editSettings;
    std::vector<std::string> calls;
};

// A progress dialog that records its positions and, when asked, is cancelled
// once the export reaches a position.
class CProgressDouble : public CShellTestProgress {
public:
    class CDialog : public CShellTestProgressDialog {
    public:
        explicit CDialog(CProgressDouble& owner) : owner(owner) {}
        int GetPosition() const override { return position; }
        void SetPosition(int value) override
        {
            position = value;
            if (owner.cancelAt >= 0 && value >= owner.cancelAt) {
                KV::GenerateCheck(KV::CError("ERR_VM_PROGRESS_WAS_CANCELED"));
            }
        }
        void Close() override { ++owner.closed; }

    private:
        CProgressDouble& owner;
        int position = 0;
    };

    std::unique_ptr<IProgressDialog> CreateProgressDialog(
        const KV::CUnicodeString& caption, const KV::CUnicodeString&, bool canCancel) override
    {
        captions.push_back(caption);
        EXPECT_TRUE(canCancel);
        return std::make_unique<CDialog>(*this);
    }

    int cancelAt = -1;
    int closed = 0;
    std::vector<KV::CUnicodeString> captions;
};

struct CTool {
    int exitCode;
    QString output;
};

CTool RunProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        return {-1, QString()};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAll())};
}

class PdfExportCommands : public ShellEditingFixture {
protected:
    void SetUp() override
    {
        ShellEditingFixture::SetUp();
        Image::RegisterImageLibrary();
        GetShellSettings()->PdfExport.SetDefaults();
    }

    QString Target() const { return Path("out.pdf"); }
    void AnswerTarget() { dialogs.answer = KV::CUnicodeString::FromQString(Target()); }
    QByteArray TargetBytes() const
    {
        QFile file(Target());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void CheckReaders(int pages)
    {
        const CTool check = RunProgram(QStringLiteral("qpdf"), {QStringLiteral("--check"), Target()});
        EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
        EXPECT_FALSE(check.output.contains(QStringLiteral("WARNING"))) << check.output.toStdString();
        const CTool info = RunProgram(QStringLiteral("pdfinfo"), {Target()});
        EXPECT_TRUE(info.output.contains(QRegularExpression(QStringLiteral("Optimized:\\s+yes"))));
        EXPECT_TRUE(info.output.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(pages))))
            << info.output.toStdString();
    }

    CSaveDialogsDouble dialogs;
    CProgressDouble progress;
};

TEST_F(PdfExportCommands, AFormWithoutFieldsIsRefusedBeforeAnyDialog)
{
    AddBlock(BT_Frame, KV::CRect(100, 100, 600, 400));
    AnswerTarget();
    try {
        frame->ExportPdf();
        ADD_FAILURE() << "exported";
    } catch (const KV::CCheckException& error) {
        EXPECT_TRUE(KV::CCheckException::Tests(error, KV::CError("ERR_VM_CANT_EXPORT_FORM_HAS_NO_EDITABLE_ELEMENTS")));
    }
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_TRUE(progress.captions.empty());
    EXPECT_FALSE(QFile::exists(Target()));
}

TEST_F(PdfExportCommands, AnUnsavedFormProposesItsDefaultNameAndTheExportIsEnabledWithAForm)
{
    AddBlock(BT_EntryField, KV::CRect(100, 100, 900, 200));
    CShellTestCommandUI pdf(40430);
    frame->OnCmdMsg(40430, WEX::CN_UPDATE_COMMAND_UI, &pdf, nullptr);
    EXPECT_TRUE(pdf.enabled);
    CShellTestCommandUI ai(40448);
    frame->OnCmdMsg(40448, WEX::CN_UPDATE_COMMAND_UI, &ai, nullptr);
    EXPECT_TRUE(ai.enabled);

    // Cancelled in the dialog: nothing is written, no progress shown.
    frame->ExportPdf();
    ASSERT_EQ(dialogs.calls.size(), 1U);
    EXPECT_EQ(dialogs.calls[0], "pdf |" + doc->GetDefaultFileName().ToUtf8() + ".pdf");
    // The response buttons were asked first; declined, the export ends there.
    EXPECT_EQ(dialogs.responsesAsked, 1);
    dialogs.answerResponses = false;
    frame->ExportPdf();
    EXPECT_EQ(dialogs.calls.size(), 1U);
    EXPECT_EQ(dialogs.responsesAsked, 2);
    EXPECT_EQ(GetDefaultExportName(*frame), doc->GetDefaultFileName());
    EXPECT_TRUE(progress.captions.empty());
}

TEST_F(PdfExportCommands, ACancelInTheProgressLeavesTheOldFileAndSaysSo)
{
    AddBlock(BT_EntryField, KV::CRect(100, 100, 900, 200));
    {
        QFile old(Target());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old file");
    }
    AnswerTarget();
    progress.cancelAt = 1;
    EXPECT_NO_THROW(frame->ExportPdf());
    EXPECT_EQ(TargetBytes(), QByteArray("the old file"));
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back(), KV::MessageText("MSG_VM_EXPORT_TO_PDF_WAS_CANCELED"));
    EXPECT_EQ(progress.closed, 1);
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.pdf*"), QStringLiteral("*.tmp")}, QDir::Files),
        QStringList{QStringLiteral("out.pdf")});
}

// A PDF is written under a temporary name made private to its owner: a new
// one gets the mode of any new file, one that replaces a file keeps its mode.
TEST_F(PdfExportCommands, ANewPdfGetsTheUsualModeAndAReplacedOneKeepsItsOwn)
{
    AddBlock(BT_EntryField, KV::CRect(100, 100, 900, 200));
    AnswerTarget();
    const mode_t savedMask = ::umask(022);
    frame->ExportPdf();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(Target()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    ASSERT_EQ(::chmod(QFile::encodeName(Target()).constData(), 0640), 0);
    frame->ExportAi();
    ASSERT_EQ(::stat(QFile::encodeName(Target()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    ::umask(savedMask);
    EXPECT_TRUE(TargetBytes().startsWith("%PDF-"));
}

TEST_F(PdfExportCommands, TheSecondExportWritesWithTheDefaultSettingsWithoutFieldsOrResponseTypes)
{
    AddBlock(BT_Frame, KV::CRect(100, 100, 600, 400));
    // The user's settings ask for pages as pictures; the second export does not use them.
    GetShellSettings()->PdfExport.exportMode = CPdfExportSettings::EM_Image;
    GetShellSettings()->PdfExport.isWriteThumbnails = false;
    AnswerTarget();
    frame->ExportAi();
    ASSERT_EQ(dialogs.calls.size(), 1U);
    EXPECT_EQ(dialogs.calls[0], "save " + doc->GetDefaultFileName().ToUtf8() + ".ai .ai");
    EXPECT_EQ(dialogs.offeredFilter, KV::SubstParam(KV::MessageText("MSG_VM_AI_FORMAT_DESCRIPTION"), u"ai"));
    ASSERT_EQ(progress.captions.size(), 1U);
    EXPECT_EQ(progress.captions[0], KV::MessageText("MSG_VM_AI_EXPORT_DIALOG_NAME"));
    CheckReaders(1);
    // Text mode with the defaults' thumbnail: no picture drawn on the page.
    const CTool images = RunProgram(QStringLiteral("pdfimages"), {QStringLiteral("-list"), Target()});
    EXPECT_EQ(images.output.split(u'\n', Qt::SkipEmptyParts).size(), 2) << images.output.toStdString();
    const CTool json = RunProgram(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), Target()});
    EXPECT_EQ(json.output.trimmed(), QStringLiteral("1"));
    EXPECT_TRUE(RunProgram(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"),
                    Target(), Path("qdf.pdf")})
                    .exitCode
        == 0);
    QFile qdf(Path("qdf.pdf"));
    ASSERT_TRUE(qdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(qdf.readAll().contains("/Thumb"));
}

TEST_F(PdfExportCommands, AFormOfEveryKindIsExportedAsTheEditorShowsIt)
{
    doc->CloseForm();
    const QString source = QStringLiteral(VELMORA_TEST_DATA "/FormFile/EveryKind.vmf");
    const QString copy = Path("EveryKind.vmf");
    ASSERT_TRUE(QFile::copy(source, copy));
    doc->OpenFormFile(false, KV::CUnicodeString::FromQString(copy));
    ProcessEvents();
    ASSERT_TRUE(doc->IsFormOpen());
    // All three response buttons, at top and bottom.
    CPdfFormButtonSettings& buttons = GetShellSettings()->PdfFormButtons;
    buttons.HasSubmitByEmailButton = buttons.HasSubmitByHttpButton = buttons.HasClearButton = true;
    buttons.EmailAddress = KV::CUnicodeString(u"forms@example.org");
    buttons.Url = KV::CUnicodeString(u"forms.example.org/in");
    buttons.ButtonsPosition = 2;
    buttons.Save();
    // Besides the form's list rules, a pattern on a text field, a date span
    // on a date field and a span on a decimal field: the XFA template
    // carries all four.
    CFormFile& form = doc->GetForm();
    CFormLayout* page = form.GetPage(0);
    KV::CPtr<IBlock> textBlock = page->CreateBlockInRect(BT_EntryField, KV::CRect(100, 2900, 900, 3000));
    KV::CPtr<IBlock> dateBlock = page->CreateBlockInRect(BT_DateField, KV::CRect(1000, 2900, 1800, 3000));
    auto* text = KV::CheckCast<CFieldBaseBlock>(textBlock.Ptr());
    auto* date = KV::CheckCast<CFieldBaseBlock>(dateBlock.Ptr());
    KV::CPtr<IBlock> decimalBlock = page->CreateBlockInRect(BT_DecimalField, KV::CRect(1900, 2900, 2300, 3000));
    auto* decimal = KV::CheckCast<CFieldBaseBlock>(decimalBlock.Ptr());
    auto* pattern = KV::CheckCast<CPatternRuleDef>(
        form.GetRuleDefs()->Add(GetPatternRuleRegistrar().CreateClassInfo().Ptr(), KV::CUnicodeString(u"Code")));
    pattern->Items().InsertAt(0, KV::CUnicodeString(u"A{2}N{3}"));
    text->GetRules()->InsertAt(0, KV::CPtr<CRule>(new CRule(pattern, text->GetRuleField())));
    auto* year = KV::CheckCast<CDateSpanRuleDef>(
        form.GetRuleDefs()->Add(GetDateSpanRuleRegistrar().CreateClassInfo().Ptr(), KV::CUnicodeString(u"Year")));
    year->Items().InsertAt(0, CDateSpan(CRuleDate(1, 1, 2024), CRuleDate(31, 12, 2024)));
    date->GetRules()->InsertAt(0, KV::CPtr<CRule>(new CRule(year, date->GetRuleField())));
    auto* range = KV::CheckCast<CSpanRuleDef>(
        form.GetRuleDefs()->Add(GetSpanRuleRegistrar().CreateClassInfo().Ptr(), KV::CUnicodeString(u"Range")));
    range->Items().InsertAt(0, CSpan(1, 10));
    decimal->GetRules()->InsertAt(0, KV::CPtr<CRule>(new CRule(range, decimal->GetRuleField())));
    AnswerTarget();
    frame->ExportPdf();
    // The save dialog starts in the form's folder with its name.
    ASSERT_EQ(dialogs.calls.size(), 1U);
    EXPECT_EQ(dialogs.calls[0], "pdf " + KV::CUnicodeString::FromQString(folder.path() + u'/').ToUtf8() + "|EveryKind.pdf");
    CheckReaders(doc->GetForm().GetPageCount());
    const CFormLayout* first = doc->GetForm().GetPage(0);
    const CTool info = RunProgram(QStringLiteral("pdfinfo"), {Target()});
    const QString size = QStringLiteral("%1 x %2 pts")
                             .arg(QString::number(first->GetSize().cx * 72.0 / first->GetResolution(), 'g', 6),
                                 QString::number(first->GetSize().cy * 72.0 / first->GetResolution(), 'g', 6));
    EXPECT_TRUE(info.output.contains(size)) << info.output.toStdString() << " / " << size.toStdString();
    // One widget per field of the form's XFA model, and the six buttons.
    int fields = 0;
    for (int i = 0; i < doc->GetForm().GetPageCount(); ++i) {
        KV::CPtr<CXfaPage> page(new CXfaPage(doc->GetForm().GetPage(i), doc->GetForm().GetDocumentModel()));
        fields += page->GetFields().Size();
    }
    EXPECT_GT(fields, 0);
    QFile written(Target());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_EQ(bytes.count("/Subtype/Widget"), fields + 6);
    EXPECT_EQ(bytes.count("/Ff 65536"), 6);
    EXPECT_TRUE(bytes.contains("/F<</FS/URL/F(http://forms.example.org/in)>>"));
    // The XFA template, third of the /XFA array's streams, with the scripts
    // of the four rule kinds.
    const QRegularExpressionMatch xfa =
        QRegularExpression(QStringLiteral("\\[\\(preamble\\)\\d+ 0 R \\(config\\)\\d+ 0 R \\(template\\)(\\d+) 0 R "))
            .match(QString::fromLatin1(bytes));
    ASSERT_TRUE(xfa.hasMatch());
    const CTool xfaTemplate = RunProgram(QStringLiteral("qpdf"),
        {QStringLiteral("--show-object=") + xfa.captured(1), QStringLiteral("--filtered-stream-data"), Target()});
    for (const char* text : {"functions.isStringMatchPattern(this.rawValue", "functions.getDateCompareString(",
             "this.rawValue &gt;= ", "<choiceList"}) {
        EXPECT_TRUE(xfaTemplate.output.contains(text)) << text;
    }
    // A picture of page 1 for whoever wants to look at it beside the editor.
    const QString keep = qEnvironmentVariable("VELMORA_KEEP_PDF_PICTURE");
    if (!keep.isEmpty()) {
        QFile::remove(keep + QStringLiteral(".pdf"));
        QFile::copy(Target(), keep + QStringLiteral(".pdf"));
        // And the form with its four rule kinds, to export again in the editor.
        QFile::remove(keep + QStringLiteral(".vmf"));
        form.SaveAs(KV::CUnicodeString::FromQString(keep + QStringLiteral(".vmf")));
        RunProgram(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                QStringLiteral("1"), QStringLiteral("-png"), QStringLiteral("-singlefile"), Target(), keep});
    }
}

// The pages' pictures are drawn at the sizes the file needs: the picture
// block's part shows the picture where the block stands (within JPEG's
// tolerance), and the thumbnail is the page at one pixel per 16 dots.
TEST_F(PdfExportCommands, PictureBlocksAndThumbnailsShowThePageAsDrawn)
{
    QImage halves(200, 100, QImage::Format_RGB32);
    halves.fill(qRgb(220, 0, 0));
    for (int y = 0; y < 100; ++y) {
        for (int x = 100; x < 200; ++x) {
            halves.setPixel(x, y, qRgb(0, 0, 220));
        }
    }
    ASSERT_TRUE(halves.save(Path("halves.png"), "PNG"));
    CBoxPresentation* shown = AddBlock(BT_Picture, KV::CRect(300, 300, 1500, 900));
    KV::CheckCast<CPictureBlock>(shown->GetBlock())->SetPictureFile(KV::CUnicodeString::FromQString(Path("halves.png")), 0, true);
    AddBlock(BT_EntryField, KV::CRect(300, 1200, 1500, 1300));
    AnswerTarget();
    frame->ExportPdf();
    CheckReaders(1);
    // One pixel a point: the block covers (72, 72) to (360, 216).
    ASSERT_EQ(RunProgram(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                             QStringLiteral("-singlefile"), Target(), Path("page")})
                  .exitCode,
        0);
    const QImage page(Path("page.png"));
    ASSERT_FALSE(page.isNull());
    const struct {
        int x, y;
        QRgb colour;
    } probes[] = {{144, 144, qRgb(220, 0, 0)}, {288, 144, qRgb(0, 0, 220)}, {40, 40, qRgb(255, 255, 255)},
        {500, 144, qRgb(255, 255, 255)}};
    for (const auto& probe : probes) {
        const QRgb got = page.pixel(probe.x, probe.y);
        EXPECT_LE(std::abs(qRed(got) - qRed(probe.colour)) + std::abs(qGreen(got) - qGreen(probe.colour))
                + std::abs(qBlue(got) - qBlue(probe.colour)),
            40)
            << probe.x << "," << probe.y;
    }
    // The thumbnail's width: the page's at one pixel per 16 dots.
    ASSERT_EQ(RunProgram(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"),
                             Target(), Path("qdf.pdf")})
                  .exitCode,
        0);
    QFile qdf(Path("qdf.pdf"));
    ASSERT_TRUE(qdf.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(qdf.readAll());
    const QRegularExpressionMatch thumb = QRegularExpression(QStringLiteral("/Thumb (\\d+) 0 R")).match(text);
    ASSERT_TRUE(thumb.hasMatch());
    const CTool object =
        RunProgram(QStringLiteral("qpdf"), {QStringLiteral("--show-object=") + thumb.captured(1), Path("qdf.pdf")});
    const int width = (Page()->GetSize().cx + 8) / 16;
    EXPECT_TRUE(object.output.contains(QStringLiteral("/Width %1").arg(width))) << object.output.toStdString();
}

// A picture with transparency shows the page through its transparent parts
// in what poppler draws of the export, in the interactive PDF and in PDF/A,
// for each kind of PNG with alpha: the picture is drawn over the page as the
// editor prints it, so the file needs no transparency of its own.
TEST_F(PdfExportCommands, APictureWithTransparencyShowsThePageThroughIt)
{
    using testsupport::CPngSpec;
    // Thirds: transparent, half transparent, opaque.
    const auto third = [](int x) { return x / 10; };
    struct Case {
        const char* name;
        CPngSpec png;
        QRgb half;
        QRgb opaque;
    };
    const Case cases[] = {
        {"8-bit RGBA",
            testsupport::PngSpec(30, 10, testsupport::PNG_Rgba, 8,
                [&](int x, int) {
                    return std::vector<std::vector<int>>{{0, 0, 0, 0}, {0, 0, 255, 128}, {255, 0, 0, 255}}[third(x)];
                }),
            qRgb(127, 127, 255), qRgb(255, 0, 0)},
        {"16-bit RGBA",
            testsupport::PngSpec(30, 10, testsupport::PNG_Rgba, 16,
                [&](int x, int) {
                    return std::vector<std::vector<int>>{
                        {0, 0, 0, 0}, {0, 0, 65535, 32896}, {65535, 0, 0, 65535}}[third(x)];
                }),
            qRgb(127, 127, 255), qRgb(255, 0, 0)},
        {"grey with alpha",
            testsupport::PngSpec(30, 10, testsupport::PNG_GreyAlpha, 8,
                [&](int x, int) { return std::vector<std::vector<int>>{{0, 0}, {0, 128}, {0, 255}}[third(x)]; }),
            qRgb(127, 127, 127), qRgb(0, 0, 0)},
    };
    // One pixel a point: the block covers (72, 72) to (432, 192),
    // twelve points a pixel of the picture.
    AddBlock(BT_EntryField, KV::CRect(300, 1200, 1500, 1300));
    CBoxPresentation* shown = AddBlock(BT_Picture, KV::CRect(300, 300, 1800, 800));
    auto* picture = KV::CheckCast<CPictureBlock>(shown->GetBlock());
    picture->SetSizeMode(1);
    for (const Case& c : cases) {
        ASSERT_TRUE(testsupport::WritePng(Path("alpha.png"), c.png));
        picture->SetPictureFile(KV::CUnicodeString::FromQString(Path("alpha.png")), 0, true);
        ASSERT_TRUE(picture->GetPictureSupport().IsLoaded());
        for (const bool pdfa : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (pdfa ? ", PDF/A" : ", interactive"));
            GetShellSettings()->PdfExport.SetDefaults();
            dialogs.editSettings = [pdfa](CPdfExportSettings& s) { s.isPdfa = pdfa; };
            QFile::remove(Target());
            AnswerTarget();
            frame->ExportPdf();
            CheckReaders(1);
            ASSERT_EQ(RunProgram(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"),
                                     QStringLiteral("-png"), QStringLiteral("-singlefile"), Target(), Path("page")})
                          .exitCode,
                0);
            const QImage page(Path("page.png"));
            ASSERT_FALSE(page.isNull());
            const struct {
                int x;
                QRgb colour;
            } probes[] = {{72 + 60, qRgb(255, 255, 255)}, {72 + 180, c.half}, {72 + 300, c.opaque}};
            for (const auto& probe : probes) {
                const QRgb got = page.pixel(probe.x, 132);
                EXPECT_LE(std::abs(qRed(got) - qRed(probe.colour)) + std::abs(qGreen(got) - qGreen(probe.colour))
                        + std::abs(qBlue(got) - qBlue(probe.colour)),
                    30)
                    << probe.x << ": " << std::hex << got;
            }
        }
    }
}

// The pages are drawn in turn by one hidden view, which takes each page's
// size: a wider page between two narrower ones shows its picture at its far
// right, the narrower page after it shows its own, and each thumbnail is as
// wide as its own page.
TEST_F(PdfExportCommands, PagesOfDifferentSizesEachShowTheirOwnPicturesAndThumbnails)
{
    QImage red(60, 60, QImage::Format_RGB32);
    red.fill(qRgb(220, 0, 0));
    ASSERT_TRUE(red.save(Path("red.png"), "PNG"));
    QImage blue(red);
    blue.fill(qRgb(0, 0, 220));
    ASSERT_TRUE(blue.save(Path("blue.png"), "PNG"));
    doc->AddPages(2);
    CFormFile& form = doc->GetForm();
    ASSERT_EQ(form.GetPageCount(), 3);
    const KV::CSize narrow = form.GetPage(0)->GetSize();
    const KV::CSize wide(narrow.cx * 3 / 2, narrow.cy);
    ASSERT_TRUE(form.GetPage(1)->SetSize(wide));
    ASSERT_EQ(form.GetPage(1)->GetSize(), wide);
    const int resolution = form.GetPage(0)->GetResolution();
    // Page 2's block lies wholly beyond page 1's width; page 3's block at its
    // top left, where page 2's stood nothing.
    const KV::CRect farRight(narrow.cx + 300, 600, narrow.cx + 900, 1200);
    const KV::CRect topLeft(300, 300, 900, 900);
    const struct {
        int page;
        KV::CRect rect;
        const char* file;
    } pictures[] = {{1, farRight, "red.png"}, {2, topLeft, "blue.png"}};
    for (const auto& picture : pictures) {
        KV::CPtr<IBlock> block = form.GetPage(picture.page)->CreateBlockInRect(BT_Picture, picture.rect);
        KV::CheckCast<CPictureBlock>(block.Ptr())
            ->SetPictureFile(KV::CUnicodeString::FromQString(Path(picture.file)), 0, true);
    }
    // A field, so that the form may be exported.
    AddBlock(BT_EntryField, KV::CRect(300, 1200, 1500, 1300));
    AnswerTarget();
    frame->ExportPdf();
    CheckReaders(3);
    // One pixel a point, probed in the middle of each block and where the
    // other page's block stands.
    const auto pixelAt = [&](int page, const KV::CRect& rect) {
        const QString stem = Path(QStringLiteral("page%1").arg(page + 1).toUtf8().constData());
        const QString number = QString::number(page + 1);
        EXPECT_EQ(RunProgram(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), number, QStringLiteral("-l"),
                          number, QStringLiteral("-png"), QStringLiteral("-singlefile"), Target(), stem})
                      .exitCode,
            0);
        const QImage shown(stem + QStringLiteral(".png"));
        EXPECT_FALSE(shown.isNull());
        const QPoint middle = QPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2) * 72 / resolution;
        return shown.isNull() ? QRgb(0) : shown.pixel(middle);
    };
    const auto near = [](QRgb got, QRgb expected) {
        return std::abs(qRed(got) - qRed(expected)) + std::abs(qGreen(got) - qGreen(expected))
            + std::abs(qBlue(got) - qBlue(expected))
            <= 40;
    };
    EXPECT_TRUE(near(pixelAt(1, farRight), qRgb(220, 0, 0)));
    EXPECT_TRUE(near(pixelAt(1, topLeft), qRgb(255, 255, 255)));
    EXPECT_TRUE(near(pixelAt(2, topLeft), qRgb(0, 0, 220)));
    // Each page's thumbnail at one pixel per 16 dots of its own width.
    ASSERT_EQ(RunProgram(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"),
                             Target(), Path("qdf.pdf")})
                  .exitCode,
        0);
    QFile qdf(Path("qdf.pdf"));
    ASSERT_TRUE(qdf.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(qdf.readAll());
    QStringList widths;
    for (QRegularExpressionMatchIterator thumbs = QRegularExpression(QStringLiteral("/Thumb (\\d+) 0 R")).globalMatch(text);
         thumbs.hasNext();) {
        const CTool object = RunProgram(
            QStringLiteral("qpdf"), {QStringLiteral("--show-object=") + thumbs.next().captured(1), Path("qdf.pdf")});
        const QRegularExpressionMatch width = QRegularExpression(QStringLiteral("/Width (\\d+)")).match(object.output);
        widths << (width.hasMatch() ? width.captured(1) : QStringLiteral("?"));
    }
    const QString narrowWidth = QString::number((narrow.cx + 8) / 16);
    EXPECT_EQ(widths, QStringList({narrowWidth, QString::number((wide.cx + 8) / 16), narrowWidth}));
}

TEST_F(PdfExportCommands, NoExportWritesOverTheOpenFormsFile)
{
    AddBlock(BT_EntryField, KV::CRect(100, 100, 900, 200));
    GetShellSettings()->ImageFiles.TiffResolution = 100;
    const QString form = Path("b2.vmf");
    ASSERT_TRUE(doc->SaveAsFormFile(KV::CUnicodeString::FromQString(form)));
    QFile saved(form);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    saved.close();
    // Through a link too: the same file under another name.
    ASSERT_TRUE(QFile::link(form, Path("link.vmf")));
    const KV::CUnicodeString refusal =
        KV::SubstParam(KV::MessageText("ERR_VM_EXPORT_WOULD_REPLACE_FORM"), KV::CUnicodeString::FromQString(form));
    struct Case {
        const char* name;
        const char* typed;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"pdf", "b2.vmf", [this] { frame->ExportPdf(); }},
        {"second writer", "b2.vmf", [this] { frame->ExportAi(); }},
        {"image", "b2.vmf", [this] { View()->ExportFormImage(); }},
        {"pdf through a link", "link.vmf", [this] { frame->ExportPdf(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.calls.clear();
        dialogs.answer = KV::CUnicodeString::FromQString(Path(c.typed));
        try {
            c.run();
            ADD_FAILURE() << "written";
        } catch (const KV::CCheckException& error) {
            EXPECT_TRUE(KV::CCheckException::Tests(error, KV::CError("ERR_VM_EXPORT_WOULD_REPLACE_FORM")));
            if (std::string(c.typed) == "b2.vmf") {
                EXPECT_EQ(error.MessageText(), refusal);
            }
        }
        ASSERT_EQ(dialogs.calls.size(), 1U);
        QFile after(form);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), bytes);
    }
    // Each proposed the form's name with its own extension (the image export
    // the stored format's).
    EXPECT_EQ(dialogs.calls[0], "pdf " + KV::CUnicodeString::FromQString(folder.path() + u'/').ToUtf8() + "|b2.pdf");
    dialogs.calls.clear();
    dialogs.answer = KV::CUnicodeString();
    frame->ExportAi();
    EXPECT_EQ(dialogs.calls.at(0), "save " + KV::CUnicodeString::FromQString(Path("b2.ai")).ToUtf8() + " .ai");
    View()->ExportFormImage();
    EXPECT_EQ(dialogs.calls.at(1), "image b2.png");
}

// Every export the program writes is linearized as qpdf checks it, for forms
// of 1, 2 and 4 pages whose last page alone uses a face (the response buttons,
// on the first and last page, draw with fonts the pages use too): there, a
// text in each script in a face of its own (TrueType and CFF faces, shaped
// scripts in glyph fonts, a CJK face) and a checkmark captioned in Arabic.
// The fonts that the buttons' appearances reach as well are the document's
// objects, which the first page's fonts must not run through.
TEST_F(PdfExportCommands, EveryExportPassesQpdfsLinearizationCheck)
{
    struct Case {
        const char* name;
        int road; // 0 the PDF export, 1 the second export, 2 page images as PDF
        bool buttons;
        std::function<void(CPdfExportSettings&)> settings;
        // The buttons' captions in other scripts than the program's texts.
        bool scriptCaptions = false;
    };
    const Case cases[] = {
        {"interactive, subsets", 0, true, [](CPdfExportSettings&) {}},
        {"interactive without buttons", 0, false, [](CPdfExportSettings&) {}},
        {"whole fonts", 0, true, [](CPdfExportSettings& s) { s.fontEmbeddingMode = CPdfExportSettings::FEM_EmbedFull; }},
        {"fonts not embedded", 0, true,
            [](CPdfExportSettings& s) { s.fontEmbeddingMode = CPdfExportSettings::FEM_DontEmbed; }},
        {"standard fonts", 0, true, [](CPdfExportSettings& s) { s.fontMode = CPdfExportSettings::FM_UseStandardFonts; }},
        {"PDF/A", 0, true, [](CPdfExportSettings& s) { s.isPdfa = true; }},
        {"without thumbnails", 0, true, [](CPdfExportSettings& s) { s.isWriteThumbnails = false; }},
        {"buttons captioned in other scripts", 0, true, [](CPdfExportSettings&) {}, true},
        {"printable pages as pictures", 0, true, [](CPdfExportSettings& s) { s.exportMode = CPdfExportSettings::EM_Image; }},
        {"the second export", 1, false, [](CPdfExportSettings&) {}},
        {"page images", 2, false, [](CPdfExportSettings&) {}},
    };
    GetShellSettings()->ImageFiles.TiffResolution = 100;
    const auto formatChars = [](CStaticText* part, const char16_t* face, bool bold) {
        for (const KV::CPtr<CFormatedParagraph>& paragraph : part->GetFormatedText()->GetParagraphs()) {
            ChangeCharFormats(paragraph->GetChars(), [&](CCharFormatInfoImpl& format) {
                format.SetFontName(face);
                format.SetBold(bold);
                format.SetFontSize(14);
            });
        }
    };
    const auto addText = [&](CFormLayout* page, int top, const char16_t* text, const char16_t* face, bool bold) {
        KV::CPtr<IBlock> block = page->CreateBlockInRect(BT_StaticText, KV::CRect(100, top, 1500, top + 150));
        auto* part = KV::CheckCast<CStaticText>(block.Ptr());
        part->SetText(text);
        formatChars(part, face, bold);
    };
    struct Line {
        const char16_t* text;
        const char16_t* face;
    };
    const Line lastPageLines[] = {
        {u"\u041F\u043E\u0441\u043B\u0435\u0434\u043D\u044F\u044F", u"DejaVu Serif"},
        {u"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC", u"Nimbus Roman"},
        {u"Latin (C059)", u"C059"},
        {u"\u05E2\u05D1\u05E8\u05D9\u05EA (\u05D1\u05D3\u05D9\u05E7\u05D4) \u05E1\u05E4\u05E8", u"Noto Sans Hebrew"},
        {u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", u"Noto Sans Arabic"},
        {u"\u4E2D\u6587 \u65E5\u672C\u8A9E", u"WenQuanYi Micro Hei"},
        {u"\u0939\u093F\u0928\u094D\u0926\u0940 \u092A\u0930\u0940\u0915\u094D\u0937\u093E", u"Noto Sans Devanagari"},
        {u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22", u"Noto Sans Thai"},
    };
    for (const int pages : {1, 2, 4}) {
        doc->CloseForm();
        NewEmptyForm();
        doc->AddPages(pages - 1);
        ASSERT_EQ(doc->GetForm().GetPageCount(), pages);
        for (int i = 0; i < pages; ++i) {
            CFormLayout* page = doc->GetForm().GetPage(i);
            page->CreateBlockInRect(BT_EntryField, KV::CRect(100, 600, 900, 700));
            if (i < pages - 1) {
                addText(page, 300, u"Page", u"DejaVu Sans", false);
                continue;
            }
            // Faces no other page uses, and when there are pages before it,
            // the buttons' faces, which those pages do not use.
            int top = 800;
            for (const Line& line : lastPageLines) {
                addText(page, top, line.text, line.face, false);
                top += 200;
            }
            KV::CPtr<IBlock> block = page->CreateBlockInRect(BT_Checkmark, KV::CRect(100, top, 1500, top + 150));
            auto* checkmark = KV::CheckCast<CCheckmarkBlock>(block.Ptr());
            checkmark->SetCaption(KV::CUnicodeString(u"\u0646\u0639\u0645 (\u0623)"));
            formatChars(checkmark, u"Noto Sans Arabic", false);
            if (pages > 1) {
                addText(page, top + 200, u"Send by mail", u"Arial", true);
                addText(page, top + 400, u"Clear the form", u"Arial", false);
            }
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(pages) + " pages, " + c.name);
            CPdfFormButtonSettings& buttons = GetShellSettings()->PdfFormButtons;
            buttons.Reset();
            buttons.HasSubmitByEmailButton = buttons.HasSubmitByHttpButton = buttons.HasClearButton = c.buttons;
            buttons.EmailAddress = KV::CUnicodeString(u"forms@example.org");
            buttons.Url = KV::CUnicodeString(u"forms.example.org/in");
            buttons.ButtonsPosition = 2;
            if (c.scriptCaptions) {
                buttons.SubmitByEmailButtonText = KV::CUnicodeString(u"\u041F\u043E\u0447\u0442\u0430 \u0628\u0631\u064A\u062F");
                buttons.SubmitByHttpButtonText = KV::CUnicodeString(u"\u9001\u4FE1");
                buttons.ClearButtonText = KV::CUnicodeString(u"\u05E0\u05E7\u05D4 (\u05D4\u05DB\u05DC)");
            }
            buttons.Save();
            // The save dialog edits the stored settings: each case starts
            // from the defaults, not from what the case before chose.
            GetShellSettings()->PdfExport.SetDefaults();
            dialogs.editSettings = c.settings;
            dialogs.imageFormat = 31;
            QFile::remove(Target());
            AnswerTarget();
            if (c.road == 0) {
                frame->ExportPdf();
            } else if (c.road == 1) {
                frame->ExportAi();
            } else {
                ASSERT_TRUE(View()->ExportFormImage());
            }
            ASSERT_TRUE(QFile::exists(Target()));
            if (c.buttons) {
                EXPECT_GT(TargetBytes().count("/Ff 65536"), 0);
            }
            for (const char* check : {"--check", "--check-linearization"}) {
                const CTool run = RunProgram(QStringLiteral("qpdf"), {QString::fromLatin1(check), Target()});
                EXPECT_EQ(run.exitCode, 0) << check << ": " << run.output.toStdString();
                EXPECT_FALSE(run.output.contains(QStringLiteral("WARNING"))) << check << ": " << run.output.toStdString();
            }
        }
    }
}

TEST_F(PdfExportCommands, TheDocumentInformationCarriesTheFormsTitleAndTheProgram)
{
    CNewFormSettings settings;
    settings.HasTitle = true;
    settings.Title = KV::CUnicodeString(u"Survey (2024)");
    doc->CreateFromNewFormSettings(settings);
    AddBlock(BT_EntryField, KV::CRect(100, 1500, 900, 1600));
    AnswerTarget();
    frame->ExportPdf();
    const CTool info = RunProgram(QStringLiteral("pdfinfo"), {Target()});
    EXPECT_TRUE(info.output.contains(QRegularExpression(QStringLiteral("Title:\\s+Survey \\(2024\\)\\n"))))
        << info.output.toStdString();
    EXPECT_TRUE(info.output.contains(QRegularExpression(QStringLiteral("Creator:\\s+%1\\n")
                                                           .arg(KV::MessageText("MSG_APP_TITLE").ToQString()))))
        << info.output.toStdString();
    // The second writer carries them too.
    AnswerTarget();
    frame->ExportAi();
    EXPECT_TRUE(RunProgram(QStringLiteral("pdfinfo"), {Target()}).output.contains(QStringLiteral("Survey (2024)")));
}

} // namespace pdfcommandtest
