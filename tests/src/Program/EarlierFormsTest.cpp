// Forms that earlier versions stored with what this version would not store
// (an entry field below its least size, a text in the program's own face of
// another start), opened through the program's own road: reading takes them
// as stored. A published form stays as published, byte for byte, and is
// drawn and exported with the vanished face in the page's default font; an
// unpublished one, and a page imported from a page file, are mended after
// the read as one step the user can undo and is told of.
#include "ProgramFixture.h"
#include "WidgetTest.h"
#include "../../support/ToolRun.h"

#include "Export/Pdf/PDFExportSettings.h"
#include "Export/Pdf/PDFExporter.h"
#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModel.h"
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/FormattedEntryField.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormDocumentServices.h"
#include "FormFile/FormFile.h"
#include "FormFile/Xvm/XvmReader.h"
#include "Frame/MainFrame.h"
#include "Frame/VelmoraView.h"
#include "Shared/EmbeddedFont.h"
#include "Shared/UndoStack/UndoInterfaces.h"
#include "kv/Errors.h"
#include "win/WinFontFallback.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <memory>
#include <set>
#include <string>

namespace earlierformstest {

class EarlierForms : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        MessageBoxes().shown.clear();
        MessageBoxes().answer = IDOK;
    }
    // The texts of the message boxes shown since the last call.
    static std::vector<std::string> Shown()
    {
        std::vector<std::string> texts;
        for (const CShownMessageBox& box : MessageBoxes().shown) {
            texts.push_back(box.text.ToUtf8());
        }
        MessageBoxes().shown.clear();
        return texts;
    }
};

constexpr char16_t TextWords[] = u"Stored in another start";

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The base names of the fonts pdffonts lists, subset tags taken off.
std::set<std::string> fontsOf(const QString& pdf)
{
    const testsupport::CToolRun run = testsupport::RunTool(QStringLiteral("pdffonts"), {pdf});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    std::set<std::string> names;
    const QStringList lines = QString::fromUtf8(run.output).split(u'\n');
    for (qsizetype i = 2; i < lines.size(); ++i) {
        QString name = lines[i].section(u' ', 0, 0, QString::SectionSkipEmpty);
        name.remove(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+")));
        if (!name.isEmpty()) {
            names.insert(name.toStdString());
        }
    }
    return names;
}

QString textOf(const QString& pdf)
{
    return QString::fromUtf8(testsupport::RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).output)
        .simplified();
}

struct CStoredBlocks {
    CStaticTextBlock* text = nullptr;
    CDecimalEntryField* field = nullptr;
};

// The page's text and decimal field, as the test made them.
CStoredBlocks blocksOf(CFormLayout* page)
{
    CStoredBlocks found;
    IBlocks* blocks = page->GetBlocks();
    for (int i = 0; i < blocks->GetCount(); ++i) {
        if (auto* text = dynamic_cast<CStaticTextBlock*>(blocks->GetAt(i))) {
            found.text = text;
        } else if (auto* field = dynamic_cast<CDecimalEntryField*>(blocks->GetAt(i))) {
            found.field = field;
        }
    }
    return found;
}

void exportPdf(CVelmoraApp& app, const QString& pdf)
{
    CVelmoraView* view = app.GetMainFrame().GetView();
    ASSERT_NE(view, nullptr);
    CPdfFormDescription data;
    data.dataModel = app.GetFormDocument()->GetForm().GetDocumentModel();
    try {
        view->ExportPagesAsPdf(KV::CUnicodeString::FromQString(pdf), app.GetFormDocument()->GetForm().GetPage(0)->GetResolution(),
            &data, CPdfExportSettings(), nullptr);
    } catch (const KV::CException& error) {
        ADD_FAILURE() << error.MessageText().ToUtf8();
    }
}

TEST_F(EarlierForms, OpenAsStoredPublishedOnesUnchangedOthersMendedAsOneUndoableStep)
{
    const QString unpublished = Path("unpublished.vmf");
    const QString published = Path("published.vmf");
    const QString pageFile = Path("page.vmp");
    KV::CUnicodeString earlierFace;
    KV::CRect storedRect;
    KV::CSize leastSize;
    QString defaultFont;
    // An earlier version's form: a text and a decimal field of four places
    // in the own face of another start, the field half its least width.
    RunApp({}, [&](CVelmoraApp& app) {
        app.OnNewForm(ID_NEW_DEFAULT_FORM);
        CFormFile& form = app.GetFormDocument()->GetForm();
        CFormLayout* page = form.GetPage(0);
        defaultFont = page->GetDefaultFontName().ToQString();
        IBlocks* blocks = page->GetBlocks();
        while (blocks->GetCount() > 0) {
            blocks->DeleteAt(blocks->GetCount() - 1);
        }
        CEmbeddedFont* own = GetEmbeddedFont();
        ASSERT_NE(own, nullptr);
        const KV::CUnicodeString face = own->FaceName();
        const KV::CUnicodeString unique = own->UniqueName();
        QString earlier = face.ToQString();
        for (int i = 0; i < unique.Length(); ++i) {
            const char16_t c = unique[i];
            earlier[i] = QChar(c == u'v' ? u'0' : (c == u'9' ? u'a' : static_cast<char16_t>(c + 1)));
        }
        earlierFace = KV::CUnicodeString::FromQString(earlier);
        KV::CPtr<IBlock> made = page->CreateBlockInRect(BT_StaticText, KV::CRect(300, 300, 2000, 500));
        auto* text = KV::CheckCast<CStaticTextBlock>(made.Ptr());
        text->SetText(TextWords);
        text->SetFontName(earlierFace);
        made = page->CreateBlockInRect(BT_DecimalField, KV::CRect(300, 800, 1500, 950));
        auto* field = KV::CheckCast<CDecimalEntryField>(made.Ptr());
        field->SetDecimalPlaces(4);
        field->SetFontName(earlierFace);
        leastSize = field->GetMinSize();
        const KV::CRect at = field->GetBoundingRect();
        field->SetRegionRect(KV::CRect(at.left, at.top, at.left + leastSize.cx / 2, at.top + leastSize.cy));
        storedRect = field->GetBoundingRect();
        ASSERT_LT(storedRect.Width(), leastSize.cx);
        ASSERT_TRUE(form.SaveAs(KV::CUnicodeString::FromQString(unpublished)));
        form.SavePage(KV::CUnicodeString::FromQString(pageFile), 0);
        ASSERT_TRUE(form.Publish());
        ASSERT_TRUE(form.SaveAs(KV::CUnicodeString::FromQString(published)));
    });
    ASSERT_FALSE(earlierFace.IsEmpty());
    const QByteArray publishedBytes = bytesOf(published);
    const QString words = QString::fromUtf16(TextWords);

    RunApp({}, [&](CVelmoraApp& app) {
        // Published: opened as stored, nothing to undo, nothing said, saved
        // again byte for byte; drawn and exported in the page's default font.
        {
            SCOPED_TRACE("published");
            ASSERT_TRUE(app.OpenDocumentFile(KV::CUnicodeString::FromQString(published)));
            CVelmoraDoc* doc = app.GetFormDocument();
            CFormFile& form = doc->GetForm();
            ASSERT_TRUE(form.GetPage(0)->IsLocked());
            const CStoredBlocks blocks = blocksOf(form.GetPage(0));
            ASSERT_TRUE(blocks.text != nullptr && blocks.field != nullptr);
            EXPECT_EQ(blocks.field->GetBoundingRect(), storedRect);
            EXPECT_EQ(blocks.text->GetFontName(), earlierFace);
            EXPECT_EQ(blocks.field->GetFontName(), earlierFace);
            EXPECT_FALSE(doc->IsModified());
            EXPECT_FALSE(form.GetUndoStack()->CanUndo());
            EXPECT_EQ(Shown(), std::vector<std::string>{});
            const QString again = Path("published-again.vmf");
            ASSERT_TRUE(form.SaveAs(KV::CUnicodeString::FromQString(again)));
            EXPECT_EQ(bytesOf(again), publishedBytes);
            const QString pdf = Path("published.pdf");
            exportPdf(app, pdf);
            EXPECT_TRUE(textOf(pdf).contains(words)) << textOf(pdf).toStdString();
            const std::set<std::string> fonts = fontsOf(pdf);
            EXPECT_EQ(fonts.size(), 1U) << testsupport::RunTool(QStringLiteral("pdffonts"), {pdf}).output.toStdString();
            for (const std::string& name : fonts) {
                EXPECT_EQ(name.find("Mono"), std::string::npos) << name;
                EXPECT_EQ(name.find("DejaVu"), std::string::npos) << name;
            }
        }
        // Unpublished: mended after the read as one step, which the user is
        // told of and can undo back to the form as stored.
        {
            SCOPED_TRACE("unpublished");
            ASSERT_TRUE(app.OpenDocumentFile(KV::CUnicodeString::FromQString(unpublished)));
            CVelmoraDoc* doc = app.GetFormDocument();
            CFormFile& form = doc->GetForm();
            CStoredBlocks blocks = blocksOf(form.GetPage(0));
            ASSERT_TRUE(blocks.text != nullptr && blocks.field != nullptr);
            const std::vector<std::string> shown = Shown();
            ASSERT_EQ(shown.size(), 1U);
            // Each block by its page and its field's name, else its identifier.
            const auto named = [&](CShellBlock* block) {
                CDocModelNode* node = block->GetFieldUid().IsEmpty()
                    ? nullptr
                    : form.GetDocumentModel()->FindById(block->GetFieldUid());
                return form.GetPage(0)->GetName().ToQString() + QStringLiteral(": ") +
                    (node != nullptr ? node->GetName() : block->GetIdText()).ToQString();
            };
            const QString list = named(blocks.text) + u'\n' + named(blocks.field);
            EXPECT_EQ(shown[0],
                KV::SubstParam(KV::MessageText("MSG_VM_FORM_REPAIRED_AFTER_OPEN"), KV::CUnicodeString::FromQString(list))
                    .ToUtf8());
            EXPECT_TRUE(doc->IsModified());
            EXPECT_EQ(blocks.field->GetBoundingRect().TopLeft(), storedRect.TopLeft());
            EXPECT_EQ(blocks.field->GetBoundingRect().Size(), leastSize);
            EXPECT_EQ(blocks.text->GetFontName().ToQString(), defaultFont);
            EXPECT_EQ(blocks.field->GetFontName().ToQString(), defaultFont);
            const QString pdf = Path("unpublished.pdf");
            exportPdf(app, pdf);
            EXPECT_TRUE(textOf(pdf).contains(words)) << textOf(pdf).toStdString();
            EXPECT_EQ(fontsOf(pdf), fontsOf(Path("published.pdf")));
            // One step back: the form as stored, and as saved.
            form.GetUndoStack()->Undo();
            EXPECT_FALSE(form.GetUndoStack()->CanUndo());
            EXPECT_EQ(blocks.field->GetBoundingRect(), storedRect);
            EXPECT_EQ(blocks.text->GetFontName(), earlierFace);
            EXPECT_EQ(blocks.field->GetFontName(), earlierFace);
            doc->UpdateModified();
            EXPECT_FALSE(doc->IsModified());
            form.GetUndoStack()->Redo();
            EXPECT_EQ(blocks.field->GetBoundingRect().Size(), leastSize);

            // A page file of the earlier version: imported, then mended as a
            // step of its own.
            ASSERT_EQ(form.GetPageCount(), 1);
            doc->ImportPage(KV::CUnicodeString::FromQString(pageFile), 1);
            ASSERT_EQ(form.GetPageCount(), 2);
            EXPECT_EQ(Shown().size(), 1U);
            const CStoredBlocks imported = blocksOf(form.GetPage(1));
            ASSERT_TRUE(imported.text != nullptr && imported.field != nullptr);
            EXPECT_EQ(imported.field->GetBoundingRect().Size(), leastSize);
            EXPECT_EQ(imported.text->GetFontName().ToQString(), defaultFont);
            form.GetUndoStack()->Undo();
            ASSERT_EQ(form.GetPageCount(), 2);
            EXPECT_EQ(imported.field->GetBoundingRect(), storedRect);
            EXPECT_EQ(imported.text->GetFontName(), earlierFace);
            form.GetUndoStack()->Undo();
            EXPECT_EQ(form.GetPageCount(), 1);
        }
    });
}

// The export's callback: the faces it says stood in.
class CStandInWarnings : public IPDFExporterCallback {
public:
    void SetProgress(int) override {}
    int GetProgressRange() override { return 100; }
    void WarnOnce(int kind) override { kinds.push_back(kind); }
    void WarnFacesStoodIn(const KV::CUnicodeString& faces) override { standIns.push_back(faces.ToUtf8()); }
    std::vector<int> kinds;
    std::vector<std::string> standIns;
};

// A form made on a machine with a face this one lacks: opened with one
// message naming the face and the face it is drawn in, not changed; exported
// in every mode in that face, which the export names once; saved with the
// stored name.
TEST_F(EarlierForms, AFormInAFaceNotInstalledSaysSoAtOpenAndExportsInTheFaceDrawn)
{
    const KV::CUnicodeString absent(u"Velmora Absent Face");
    const QString path = Path("absent.vmf");
    RunApp({}, [&](CVelmoraApp& app) {
        app.OnNewForm(ID_NEW_DEFAULT_FORM);
        CFormFile& form = app.GetFormDocument()->GetForm();
        CFormLayout* page = form.GetPage(0);
        KV::CPtr<IBlock> made = page->CreateBlockInRect(BT_StaticText, KV::CRect(300, 300, 2000, 500));
        auto* text = KV::CheckCast<CStaticTextBlock>(made.Ptr());
        text->SetText(TextWords);
        text->SetFontName(absent);
        made = page->CreateBlockInRect(BT_DecimalField, KV::CRect(300, 800, 1500, 950));
        KV::CheckCast<CDecimalEntryField>(made.Ptr())->SetFontName(absent);
        ASSERT_TRUE(form.SaveAs(KV::CUnicodeString::FromQString(path)));
    });
    LOGFONTW log{};
    log.lfWeight = FW_NORMAL;
    std::copy(absent.Ptr(), absent.Ptr() + absent.Length(), log.lfFaceName);
    const std::u16string standIn = GetStandInFaceW(log);
    ASSERT_FALSE(standIn.empty());
    const KV::CUnicodeString line =
        KV::SubstParam(KV::MessageText("MSG_VM_FORM_FACE_DRAWN_IN"), absent, KV::CUnicodeString(standIn.c_str()));
    const std::string postScript = QString::fromStdU16String(standIn).remove(u' ').toStdString();
    RunApp({}, [&](CVelmoraApp& app) {
        ASSERT_TRUE(app.OpenDocumentFile(KV::CUnicodeString::FromQString(path)));
        CVelmoraDoc* doc = app.GetFormDocument();
        EXPECT_EQ(Shown(), std::vector<std::string>{KV::SubstParam(KV::MessageText("MSG_VM_FORM_FACES_NOT_INSTALLED"), line).ToUtf8()});
        EXPECT_FALSE(doc->IsModified());
        EXPECT_FALSE(doc->GetForm().GetUndoStack()->CanUndo());
        const struct {
            const char* name;
            int embedding;
            bool pdfa;
        } modes[] = {
            {"subset", CPdfExportSettings::FEM_EmbedSubset, false},
            {"whole", CPdfExportSettings::FEM_EmbedFull, false},
            {"not embedded", CPdfExportSettings::FEM_DontEmbed, false},
            {"PDF/A", CPdfExportSettings::FEM_EmbedSubset, true},
        };
        for (const auto& mode : modes) {
            SCOPED_TRACE(mode.name);
            const QString pdf = Path("absent.pdf");
            QFile::remove(pdf);
            CPdfExportSettings settings;
            settings.fontEmbeddingMode = mode.embedding;
            settings.isPdfa = mode.pdfa;
            CPdfFormDescription data;
            data.dataModel = doc->GetForm().GetDocumentModel();
            CStandInWarnings warnings;
            try {
                app.GetMainFrame().GetView()->ExportPagesAsPdf(KV::CUnicodeString::FromQString(pdf),
                    doc->GetForm().GetPage(0)->GetResolution(), &data, settings, &warnings);
            } catch (const KV::CException& error) {
                ADD_FAILURE() << error.MessageText().ToUtf8();
                continue;
            }
            EXPECT_TRUE(textOf(pdf).contains(QString::fromUtf16(TextWords))) << textOf(pdf).toStdString();
            const std::set<std::string> fonts = fontsOf(pdf);
            EXPECT_TRUE(std::any_of(fonts.begin(), fonts.end(), [&](const std::string& name) { return name.find(postScript) == 0; }))
                << testsupport::RunTool(QStringLiteral("pdffonts"), {pdf}).output.toStdString();
            EXPECT_EQ(warnings.standIns, std::vector<std::string>{line.ToUtf8()});
        }
        const QString again = Path("absent-again.vmf");
        ASSERT_TRUE(doc->GetForm().SaveAs(KV::CUnicodeString::FromQString(again)));
        ASSERT_TRUE(app.OpenDocumentFile(KV::CUnicodeString::FromQString(again)));
        EXPECT_EQ(Shown().size(), 1U);
        const CStoredBlocks blocks = blocksOf(app.GetFormDocument()->GetForm().GetPage(0));
        ASSERT_TRUE(blocks.text != nullptr && blocks.field != nullptr);
        EXPECT_EQ(blocks.text->GetFontName(), absent);
        EXPECT_EQ(blocks.field->GetFontName(), absent);
    });
}

// The forms of the project's fixtures, stored by an earlier build: opened
// through the program, each is read once (a reader of XML form descriptions
// is made once per open) and nothing is mended; the native one saves again
// byte for byte.
int xvmReadersMade = 0;
std::unique_ptr<IXVMReader> countedXvmReader()
{
    ++xvmReadersMade;
    return std::make_unique<CXVMReader>();
}

TEST_F(EarlierForms, FixturesOfAnEarlierBuildAreReadOnceAndSaveAsTheyWere)
{
    const QString native = QStringLiteral(VELMORA_TEST_DATA "/FormFile/EveryKind.vmf");
    const QString xvm = QStringLiteral(VELMORA_TEST_DATA "/FormFile/EveryKind.xvm");
    RunApp({}, [&](CVelmoraApp& app) {
        ASSERT_TRUE(app.OpenDocumentFile(KV::CUnicodeString::FromQString(native)));
        CVelmoraDoc* doc = app.GetFormDocument();
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(Shown(), std::vector<std::string>{});
        const QString again = Path("every-again.vmf");
        ASSERT_TRUE(doc->GetForm().SaveAs(KV::CUnicodeString::FromQString(again)));
        EXPECT_EQ(bytesOf(again), bytesOf(native));

        xvmReadersMade = 0;
        RegisterXVMReader(&countedXvmReader);
        doc->ImportXvm(KV::CUnicodeString::FromQString(xvm), true);
        RegisterXvmFileReader();
        EXPECT_EQ(xvmReadersMade, 1);
        ASSERT_TRUE(doc->IsFormOpen());
        EXPECT_GT(doc->GetForm().GetPageCount(), 0);
        EXPECT_FALSE(doc->GetForm().GetUndoStack()->CanUndo());
        EXPECT_EQ(Shown(), std::vector<std::string>{});
    });
}

} // namespace earlierformstest
