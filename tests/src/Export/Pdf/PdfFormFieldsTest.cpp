// The interactive form of a PDF export: the XFA form model (field factory,
// rectangles, data paths, response buttons, submit URLs), the widgets' texts
// and appearances, and whole exports read back by qpdf, pdftoppm and pdf.js.
#include "Export/Pdf/PDFExporter.h"
#include "Export/Pdf/PDFFieldAppearances.h"
#include "Export/Pdf/PDFFormFields.h"
#include "Export/Pdf/Xfa/XfaForm.h"
#include "DocumentModel/DocumentModel.h"
#include "Form/BlockFactory.h"
#include "Form/BlocksLinks.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/StaticText.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/ShellLayout.h"
#include "Rules/TextRules.h"
#include "Shared/ExportSupport/Tools/ExportTools.h"
#include "Shared/UndoStack/UndoStack.h"
#include "image/ImageInterfaces.h"
#include "kv/Errors.h"

#include "../../Form/Blocks/BlockKindsTestTools.h"
#include "PdfFieldFormFixture.h"
#include "PdfTestFolders.h"
#include "../../../support/PdfJs.h"
#include "../../../support/ToolRun.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <vector>

// PdfQpdfTools.cpp.
bool SetWidgetState(const std::string& source, const std::string& target, const std::string& fieldName,
    const std::string& state);

namespace formfieldstest {

using testsupport::CToolRun;
using testsupport::RunPdfJs;
using testsupport::RunTool;

std::string Utf8(const KV::CUnicodeString& text)
{
    return text.ToUtf8();
}

QString Q(const KV::CUnicodeString& text)
{
    return QString::fromStdString(text.ToUtf8());
}

// Points as the model keeps them, compared to a thousandth.
void ExpectRect(const CXfaRect& got, double x0, double y0, double x1, double y1)
{
    EXPECT_NEAR(got.x0, x0, 1e-9);
    EXPECT_NEAR(got.y0, y0, 1e-9);
    EXPECT_NEAR(got.x1, x1, 1e-9);
    EXPECT_NEAR(got.y1, y1, 1e-9);
}

class PdfFormFields : public PdfFieldFormFixture {
protected:
    PdfFormFields() : PdfFieldFormFixture(QStringLiteral("forms")) {}

    // A page of 3 by 4 inches at the resolution (216 by 288 points).
    static KV::CPtr<CFormLayout> NewPage(int tag, int dpi = 300) { return NewSizedPage(tag, 3 * dpi, 4 * dpi, dpi); }

    KV::CPtr<CListRuleDef> NewList(std::initializer_list<const char16_t*> items, bool textEntry)
    {
        KV::CPtr<CListRuleDef> list(new CListRuleDef(KV::CUnicodeString(u"ListRule"), KV::CUnicodeString(u"List")));
        for (const char16_t* item : items) {
            list->Items().InsertAt(list->Items().GetCount(), KV::CUnicodeString(item));
        }
        list->SetTextEntry(textEntry);
        return list;
    }

};

CPdfResponseTypes AllButtons(int position)
{
    CPdfResponseTypes types;
    types.hasSubmitByEmailButton = true;
    types.hasSubmitByHttpButton = true;
    types.hasClearButton = true;
    types.submitByEmailButtonText = KV::CUnicodeString(u"Send by mail");
    types.submitByHttpButtonText = KV::CUnicodeString(u"Send");
    types.clearButtonText = KV::CUnicodeString(u"Clear");
    types.emailAddress = KV::CUnicodeString(u"forms@example.org");
    types.url = KV::CUnicodeString(u"HTTPS://forms.example.org/in");
    types.buttonsPosition = position;
    return types;
}

// ----- The XFA model ---------------------------------------------------------------------------

TEST_F(PdfFormFields, TheFactoryMakesOneFieldPerFieldKindAndNoneForOtherBlocks)
{
    KV::CPtr<CFormLayout> page = NewPage(1);
    struct Case {
        int blockKind;
        int shape; // mark shape of a checkmark, -1 otherwise
        int fieldKind; // -1 for no field
        int checkShape;
    };
    const std::vector<Case> cases{{BT_EntryField, -1, XFK_Entry, -1}, {BT_DateField, -1, XFK_Date, -1},
        {BT_DecimalField, -1, XFK_Numeric, -1}, {BT_Checkmark, CMS_Square, XFK_Checkmark, XCS_Rect},
        {BT_Checkmark, CMS_Underscore, XFK_Checkmark, XCS_Rect}, {BT_Checkmark, CMS_Circle, XFK_Checkmark, XCS_Round},
        {BT_StaticText, -1, -1, -1}, {BT_Anchor, -1, -1, -1}, {BT_Separator, -1, -1, -1}, {BT_Barcode, -1, -1, -1},
        {BT_Frame, -1, -1, -1}, {BT_Picture, -1, -1, -1}, {BT_Identifier, -1, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.blockKind << " shape " << c.shape);
        KV::CPtr<IBlock> block = page->CreateBlockInRect(c.blockKind, KV::CRect(100, 100, 400, 200));
        if (c.shape >= 0) {
            KV::CheckCast<IFormCheckmarkBlock>(block.Ptr())->SetMarkShape(c.shape);
        }
        KV::CPtr<CXfaField> field = CreateXfaField(model.Ptr(), block.Ptr());
        ASSERT_EQ(field != nullptr, c.fieldKind >= 0);
        if (field) {
            EXPECT_EQ(field->GetKind(), c.fieldKind);
            EXPECT_EQ(field->GetName(), ExportTools::MakeExportFieldName(block.Ptr()));
            if (c.checkShape >= 0) {
                EXPECT_EQ(dynamic_cast<CXfaCheckmark*>(field.Ptr())->GetShape(), c.checkShape);
            }
        }
    }
    EXPECT_FALSE(CreateXfaField(model.Ptr(), nullptr));

    // An entry field with a pattern rule and then a list rule is a list field
    // of that list; the pattern is not what decides.
    auto* entry = Add<CEntryFieldBaseBlock>(page.Ptr(), BT_EntryField, KV::CRect(100, 300, 400, 400));
    KV::CPtr<CPatternRuleDef> pattern(new CPatternRuleDef(KV::CUnicodeString(u"RegExpRule"), KV::CUnicodeString(u"P")));
    AddRule(entry, pattern.Ptr());
    KV::CPtr<CListRuleDef> list = NewList({u"a", u"b"}, false);
    AddRule(entry, list.Ptr());
    KV::CPtr<CXfaField> listField = CreateXfaField(model.Ptr(), entry);
    ASSERT_TRUE(listField);
    EXPECT_EQ(listField->GetKind(), XFK_List);
    EXPECT_EQ(dynamic_cast<CXfaListField*>(listField.Ptr())->GetListDef(), list.Ptr());
    EXPECT_EQ(FindRuleDef<CPatternRuleDef>(entry, u"RegExpRule"), pattern.Ptr());
    // A definition of another class under the list's class name is no list.
    auto* impostor = Add<CEntryFieldBaseBlock>(page.Ptr(), BT_EntryField, KV::CRect(100, 500, 400, 600));
    KV::CPtr<CPatternRuleDef> wrongClass(new CPatternRuleDef(KV::CUnicodeString(u"ListRule"), KV::CUnicodeString(u"W")));
    AddRule(impostor, wrongClass.Ptr());
    EXPECT_EQ(CreateXfaField(model.Ptr(), impostor)->GetKind(), XFK_Entry);
}

TEST_F(PdfFormFields, FieldsHaveTheirTemplateAndPdfRectanglesAndDataPaths)
{
    // 600 dots per inch: 1 dot is 0.12 points.
    KV::CPtr<CFormLayout> page = NewPage(7, 600);
    auto* entry = Add<CEntryFieldBaseBlock>(page.Ptr(), BT_EntryField, KV::CRect(100, 200, 700, 350));
    auto* checkmark = Add<CCheckmarkBlock>(page.Ptr(), BT_Checkmark, KV::CRect(100, 1000, 900, 1200));
    auto* dangling = Add<CEntryFieldBaseBlock>(page.Ptr(), BT_EntryField, KV::CRect(100, 1500, 700, 1650));
    KV::CPtr<CDocModelNode> group = CreateDocField(DFT_Group);
    group->SetName(KV::CUnicodeString(u"Person"), false);
    group->SetId(KV::CUnicodeString(u"grp1"));
    model->GetChildren()->Add(group.Ptr());
    KV::CPtr<CDocModelNode> name = CreateDocField(DFT_Text);
    name->SetName(KV::CUnicodeString(u"Name"), false);
    name->SetId(KV::CUnicodeString(u"fld1"));
    group->GetChildren()->Add(name.Ptr());
    entry->BindToModelFieldRaw(nullptr, KV::CUnicodeString(u"fld1"));
    // A UID the model does not hold exports as an unbound block.
    dangling->BindToModelFieldRaw(nullptr, KV::CUnicodeString(u"gone"));

    KV::CPtr<CXfaPage> xfa(new CXfaPage(page.Ptr(), model.Ptr()));
    EXPECT_EQ(xfa->GetPageName(), KV::CUnicodeString(u"Page7"));
    EXPECT_EQ(xfa->GetPageAreaName(), KV::CUnicodeString(u"PageArea7"));
    EXPECT_EQ(xfa->GetContentAreaName(), KV::CUnicodeString(u"ContentArea7"));
    ExpectRect(xfa->GetTemplateRect(), 0, 0, 216, 288);
    ExpectRect(xfa->GetPdfRect(), 0, 0, 216, 288);
    ASSERT_EQ(xfa->GetFields().Size(), 3);

    const CXfaField* field = xfa->GetFields()[0].Ptr();
    EXPECT_EQ(field->GetDataPath(), KV::CUnicodeString(u"Person.Name"));
    // An entry field's widget is its cells.
    KV::CRect cells;
    entry->GetRowRect(0, cells);
    ASSERT_EQ(entry->GetFittingRowCount(), 1);
    ExpectRect(field->GetTemplateRect(), cells.left * 0.12, cells.top * 0.12, cells.right * 0.12, cells.bottom * 0.12);
    ExpectRect(field->GetPdfRect(), cells.left * 0.12, 288 - cells.bottom * 0.12, cells.right * 0.12,
        288 - cells.top * 0.12);

    // A check box is the checkmark's box alone.
    KV::CRect box;
    KV::CRect caption;
    checkmark->GetBoxAndCaptionRects(box, caption);
    ASSERT_LT(box.Width(), 800);
    const CXfaField* check = xfa->GetFields()[1].Ptr();
    ExpectRect(check->GetTemplateRect(), box.left * 0.12, box.top * 0.12, box.right * 0.12, box.bottom * 0.12);
    ExpectRect(check->GetPdfRect(), box.left * 0.12, 288 - box.bottom * 0.12, box.right * 0.12, 288 - box.top * 0.12);
    EXPECT_TRUE(check->GetDataPath().IsEmpty());

    EXPECT_TRUE(xfa->GetFields()[2]->GetDataPath().IsEmpty());
    EXPECT_EQ(xfa->GetFields()[2]->GetName(), ExportTools::MakeExportFieldName(dangling));
    // An unbound block needs no model.
    EXPECT_NO_THROW(CreateXfaField(nullptr, checkmark));
}

TEST_F(PdfFormFields, ResponseButtonsStandInTheirRowsInPointsWhateverTheResolution)
{
    std::vector<CXfaRect> rects[2];
    for (int dpi : {300, 600}) {
        SCOPED_TRACE(dpi);
        KV::CPtr<CFormLayout> page = NewPage(1, dpi);
        KV::CPtr<CXfaPage> xfa(new CXfaPage(page.Ptr(), model.Ptr()));
        xfa->AddResponseButtons(AllButtons(2), true, true);
        const KV::CArray<KV::CPtr<CXfaField>>& fields = xfa->GetFields();
        ASSERT_EQ(fields.Size(), 6);
        const char16_t* names[] = {u"SubmitEmailButton_top", u"SubmitEmailButton_bottom", u"SubmitHttpButton_top",
            u"SubmitHttpButton_bottom", u"ClearButton_top", u"ClearButton_bottom"};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(fields[i]->GetName(), KV::CUnicodeString(names[i]));
            EXPECT_EQ(fields[i]->GetKind(), XFK_Button);
            EXPECT_TRUE(fields[i]->GetDataPath().IsEmpty());
            rects[dpi / 600].push_back(fields[i]->GetPdfRect());
        }
        // 72 × 24 points, 4.8 points inside the edges; indexes 0, 1, 2 in
        // each row and the clear button 7.2 points further on.
        ExpectRect(fields[0]->GetTemplateRect(), 7.2, 4.8, 79.2, 28.8);
        ExpectRect(fields[1]->GetPdfRect(), 7.2, 4.8, 79.2, 28.8);
        ExpectRect(fields[2]->GetPdfRect(), 81.6, 288 - 28.8, 153.6, 288 - 4.8);
        ExpectRect(fields[5]->GetTemplateRect(), 163.2, 288 - 28.8, 235.2, 288 - 4.8);
        const auto* clear = dynamic_cast<CXfaButton*>(fields[4].Ptr());
        EXPECT_EQ(clear->GetCaption(), KV::CUnicodeString(u"Clear"));
        EXPECT_TRUE(clear->GetTarget().IsEmpty());
        EXPECT_FALSE(clear->IsCaptionBold());
        EXPECT_EQ(dynamic_cast<CXfaButton*>(fields[0].Ptr())->GetTarget(), KV::CUnicodeString(u"mailto:forms@example.org"));
        EXPECT_EQ(dynamic_cast<CXfaButton*>(fields[2].Ptr())->GetTarget(), KV::CUnicodeString(u"https://forms.example.org/in"));
    }
    // The clear button's left edge: 680 dots at 300 dots per inch.
    EXPECT_NEAR(rects[0][4].x0 * 300 / 72, 680, 1e-9);
    for (int i = 0; i < 6; ++i) {
        ExpectRect(rects[1][i], rects[0][i].x0, rects[0][i].y0, rects[0][i].x1, rects[0][i].y1);
    }

    // One kind and one row: index 0 with no extra gap for a lone clear button.
    KV::CPtr<CFormLayout> page = NewPage(1);
    CPdfResponseTypes clearOnly;
    clearOnly.hasClearButton = true;
    clearOnly.buttonsPosition = 1;
    KV::CPtr<CXfaPage> xfa(new CXfaPage(page.Ptr(), model.Ptr()));
    xfa->AddResponseButtons(clearOnly, true, true);
    ASSERT_EQ(xfa->GetFields().Size(), 1);
    EXPECT_EQ(xfa->GetFields()[0]->GetName(), KV::CUnicodeString(u"ClearButton_bottom"));
    EXPECT_NEAR(xfa->GetFields()[0]->GetPdfRect().x0, 7.2, 1e-9);
    // Rows the caller does not allow stay empty.
    KV::CPtr<CXfaPage> middle(new CXfaPage(page.Ptr(), model.Ptr()));
    middle->AddResponseButtons(AllButtons(0), false, true);
    EXPECT_TRUE(middle->GetFields().IsEmpty());
}

TEST_F(PdfFormFields, SubmitUrlsGetAnHttpSchemeAndOtherSchemesAreRefused)
{
    struct Case {
        const char16_t* url;
        const char16_t* normalized; // null: refused
    };
    for (const Case& c : std::vector<Case>{{u"HTTPS://host/path", u"https://host/path"},
             {u"http://host/a", u"http://host/a"}, {u"//host", u"http://host"}, {u"https", u"http://https"},
             {u"host/in", u"http://host/in"}, {u"\\\\/host", u"http://host"}, {u"https:///x", u"https://x"},
             {u"ftp://host/in", nullptr}, {u"javascript://x", nullptr}, {u"file:///etc", nullptr}}) {
        SCOPED_TRACE(Utf8(KV::CUnicodeString(c.url)));
        if (c.normalized != nullptr) {
            EXPECT_EQ(NormalizeSubmitUrl(KV::CUnicodeString(c.url)), KV::CUnicodeString(c.normalized));
            continue;
        }
        try {
            NormalizeSubmitUrl(KV::CUnicodeString(c.url));
            ADD_FAILURE() << "accepted";
        } catch (const KV::CCheckException& error) {
            EXPECT_TRUE(KV::CCheckException::Tests(error, KV::CError("ERR_VM_PDF_SUBMIT_URL_SCHEME")));
            EXPECT_EQ(error.Param(0), KV::CUnicodeString(c.url));
        }
    }
}

// ----- Texts and appearances -------------------------------------------------------------------

TEST_F(PdfFormFields, TextsArePdfTextStringsEscapedInTheirLiterals)
{
    struct Case {
        const char16_t* text;
        std::string literal;
    };
    for (const Case& c : std::vector<Case>{{u"A (B", "(A \\(B)"}, {u"C\\D", "(C\\\\D)"}, {u"caf\u00e9", "(caf\xe9)"},
             {u"\u0416\u0443\u043a", std::string("(\xfe\xff\x04\x16\x04\x43\x04\x3a)")},
             // A character PDFDocEncoding puts elsewhere than Latin-1 goes as UTF-16.
             {u"\u0080", std::string("(\xfe\xff\x00\x80)", 6)}, {u"\u0129", "(\xfe\xff\x01\\))"}}) {
        SCOPED_TRACE(c.literal);
        KV::CMemoryFile file(64);
        KV::CArchive archive(file, KV::CArchive::D_Store);
        CPDFData node(&archive);
        node.WriteLiteralString(PdfTextStringBytes(KV::CUnicodeString(c.text)));
        archive.Flush();
        EXPECT_EQ(file.Data(), c.literal);
    }
}

TEST_F(PdfFormFields, AppearancesDrawTheirBoxesAndMarks)
{
    // A 20 by 10 point check box's Off appearance: the grey box.
    EXPECT_EQ(CPdfRectCmrkFieldOffApprnc(nullptr, {0, 0, 20, 10}, false).GetContent(),
        "0.749023 g\r1 w\r0 0 20 10 re\rf\r");
    EXPECT_EQ(CPdfRoundCmrkFieldOffApprnc(nullptr, {0, 0, 20, 10}, false).GetContent(),
        "0.749023 g\r1 w\r0 0 20 10 re\rf\r");
    EXPECT_EQ(CPdfRectCmrkFieldOnApprnc(nullptr, {0, 0, 20, 10}, false).GetContent(),
        "0.749023 g\r1 w\r0 0 20 10 re\rf\r0 g\r2 2 m\r18 8 l\r18 2 m\r2 8 l\rs\r");
    // 3 points wide: the inner box keeps width 0 at x = 2.
    EXPECT_EQ(CPdfRectCmrkFieldNeutralApprnc(nullptr, {0, 0, 3, 10}, false).GetContent(),
        "0 g\r1 w\r2 2 m\r2 8 l\r2 2 m\r2 8 l\rs\r");
    EXPECT_EQ(CPdfRoundCmrkFieldNeutralApprnc(nullptr, {0, 0, 12, 12}, false).GetContent(),
        "0 g\r2 6 m\r2 4 4 2 6 2 c\r8 2 10 4 10 6 c\r10 8 8 10 6 10 c\r4 10 2 8 2 6 c\rf\r");
    EXPECT_EQ(CPdfBtnFieldApprnc(nullptr, {0, 0, 72, 24}, false).GetContent(), "0.75 g\r2 w\r0 0 72 24 re\rf\r");
    EXPECT_EQ(CPdfTxFieldApprnc(nullptr, {0, 0, 50, 20}, false).GetContent(),
        "1 g\r0 0 50 20 re\rf\r0.5 g\r1 1 m\r1 19 l\r49 19 l\r48 18 l\r2 18 l\r2 2 m\rf\r0.75 g\r"
        "49 19 m\r49 1 l\r1 1 l\r2 2 l\r48 2 l\r48 18 m\rf\r0.500 0.500 49 19 re\rs\r");
}

// ----- Whole exports ---------------------------------------------------------------------------

class PdfFormExport : public PdfFormFields {
protected:
    void TearDown() override { EXPECT_TRUE(TempFolderEntries().isEmpty()) << TempFolderEntries().join(u' ').toStdString(); }

    QString Target() const { return folder.path() + QStringLiteral("/form.pdf"); }

    KV::CPtr<Image::IImage> PageImage(int dpi = 300, int widthInches = 3)
    {
        QImage picture(widthInches * dpi, 4 * dpi, QImage::Format_RGB32);
        picture.fill(Qt::white);
        picture.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
        picture.setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
        const QString path = folder.path() + QStringLiteral("/page.png");
        EXPECT_TRUE(picture.save(path, "PNG"));
        auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
        KV::CPtr<Image::IImageFile> file = services->OpenImageFile(KV::CUnicodeString::FromQString(path));
        return file->GetPage(0)->GetImage();
    }

    void Export(const std::vector<CFormLayout*>& pages, const CPdfFormDescription& description)
    {
        CPdfExportSettings settings;
        ExportWith(pages, &description, settings);
    }

    // The pages exported as a form over the test's data model, with the
    // response buttons, and checked clean by qpdf.
    void ExportCheckedForm(
        const std::vector<CFormLayout*>& pages, const CPdfResponseTypes& buttons = CPdfResponseTypes())
    {
        CPdfFormDescription description;
        description.responseTypes = buttons;
        description.dataModel = model.Ptr();
        Export(pages, description);
        ExpectQpdfCheckClean(Target());
    }

    // The pages exported with the settings (thumbnails left out), the form
    // description (none: no interactive form) and the document's title, to
    // the file (the target by default).
    void ExportWith(const std::vector<CFormLayout*>& pages, const CPdfFormDescription* description,
        CPdfExportSettings settings, const KV::CUnicodeString& title = KV::CUnicodeString(),
        const QString& file = QString(), IPDFExporterCallback* callback = nullptr)
    {
        settings.isWriteThumbnails = false;
        const int dpi = pages[0]->GetResolution();
        KV::CPtr<Image::IImage> image = PageImage(dpi, pages[0]->GetSize().cx / dpi);
        CPDFExporter exporter(KV::CUnicodeString::FromQString(file.isEmpty() ? Target() : file),
            static_cast<int>(pages.size()), description, &settings, callback);
        for (CFormLayout* page : pages) {
            exporter.AddPage(image.Ptr(), page);
        }
        exporter.SetDocumentInfo(title, KV::CUnicodeString());
        exporter.Close();
    }

    // The decoded data of the stream object "n 0 R", by qpdf.
    QByteArray StreamData(const QString& file, const QString& reference)
    {
        const CToolRun run = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--show-object=") + reference.section(u' ', 0, 0),
            QStringLiteral("--filtered-stream-data"), file});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        return run.output;
    }

    // The trailer's dictionary and the catalog, from qpdf's JSON.
    static QJsonObject Trailer(const QJsonObject& objects)
    {
        return objects.value(QStringLiteral("trailer")).toObject().value(QStringLiteral("value")).toObject();
    }
    static QJsonObject Catalog(const QJsonObject& objects)
    {
        return ValueOf(objects, Trailer(objects).value(QStringLiteral("/Root")).toString());
    }

    void ExpectQpdfCheckClean(const QString& file)
    {
        const CToolRun check = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
        EXPECT_EQ(check.exitCode, 0) << check.output.toStdString() << check.errors.toStdString();
        EXPECT_FALSE(check.output.contains("WARNING")) << check.output.toStdString();
        EXPECT_TRUE(check.errors.isEmpty()) << check.errors.toStdString();
    }

    // Every object of the file by its "obj:n 0 R" key, from qpdf's JSON.
    QJsonObject Objects(const QString& file)
    {
        const CToolRun json = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--json=2"), file});
        EXPECT_EQ(json.exitCode, 0) << json.errors.toStdString();
        const QJsonArray parts = QJsonDocument::fromJson(json.output).object().value(QStringLiteral("qpdf")).toArray();
        return parts.at(1).toObject();
    }

    static QJsonObject ValueOf(const QJsonObject& objects, const QString& reference)
    {
        const QJsonObject object = objects.value(QStringLiteral("obj:") + reference).toObject();
        const QJsonObject stream = object.value(QStringLiteral("stream")).toObject();
        return stream.isEmpty() ? object.value(QStringLiteral("value")).toObject()
                                : stream.value(QStringLiteral("dict")).toObject();
    }

    // The gray value of page 1 rendered at 72 dpi (a pixel a point) at (x, y)
    // points from the lower left of a 288-point-high page.
    QImage Render(const QString& file)
    {
        const QString base = folder.path() + QStringLiteral("/render");
        const CToolRun run = RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"),
            QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"),
            QStringLiteral("-singlefile"), file, base});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        return QImage(base + QStringLiteral(".png"));
    }

    static int GrayAt(const QImage& image, double x, double y) { return qGray(image.pixel(int(x), int(288 - y))); }

    // What pdf.js reads of the file (tests/js/fields.mjs).
    QJsonObject PdfJs(const QString& file)
    {
        const QString source = QProcessEnvironment::systemEnvironment().value(QStringLiteral("VELMORA_SOURCE_DIR"));
        const QString js = source + QStringLiteral("/tests/js");
        // The harness must be installed (scripts/install-deps): a missing
        // pdf.js fails, it does not skip.
        EXPECT_TRUE(QFile::exists(js + QStringLiteral("/node_modules/pdfjs-dist/legacy/build/pdf.mjs")))
            << "run scripts/install-deps";
        const CToolRun run = RunPdfJs(QStringLiteral("fields"), {file});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        return QJsonDocument::fromJson(run.output).object();
    }
};

// Two pages: entry fields (one line, several lines, turned), lists (editable
// and not), date and decimal fields, square and round check boxes; buttons at
// top and bottom.
TEST_F(PdfFormExport, AnInteractiveExportCarriesEveryFieldWithItsWidgetAndAppearances)
{
    KV::CPtr<CFormLayout> first = NewPage(1);
    KV::CPtr<CFormLayout> second = NewPage(2);
    auto* single = Add<CEntryFieldBaseBlock>(first.Ptr(), BT_EntryField, KV::CRect(50, 200, 650, 300));
    auto* multi = Add<CEntryFieldBaseBlock>(first.Ptr(), BT_EntryField, KV::CRect(50, 350, 650, 550));
    multi->SetMultiRow(true);
    // A fixed font size is the widget's; the others let the viewer fit.
    multi->SetAutoFontSize(false);
    multi->SetFontSize(14);
    auto* turned = Add<CEntryFieldBaseBlock>(first.Ptr(), BT_EntryField, KV::CRect(700, 200, 800, 800));
    turned->SetOrientation(1);
    auto* editable = Add<CEntryFieldBaseBlock>(first.Ptr(), BT_EntryField, KV::CRect(50, 600, 650, 700));
    KV::CPtr<CListRuleDef> names = NewList({u"A (B", u"C\\D", u"\u0416\u0443\u043a"}, true);
    AddRule(editable, names.Ptr());
    auto* fixed = Add<CEntryFieldBaseBlock>(first.Ptr(), BT_EntryField, KV::CRect(50, 750, 650, 850));
    KV::CPtr<CListRuleDef> colours = NewList({u"red", u"green"}, false);
    AddRule(fixed, colours.Ptr());
    Add<CEntryFieldBaseBlock>(second.Ptr(), BT_DateField, KV::CRect(50, 200, 850, 300));
    Add<CEntryFieldBaseBlock>(second.Ptr(), BT_DecimalField, KV::CRect(50, 350, 850, 450));
    auto* square = Add<CCheckmarkBlock>(second.Ptr(), BT_Checkmark, KV::CRect(50, 500, 450, 600));
    auto* round = Add<CCheckmarkBlock>(second.Ptr(), BT_Checkmark, KV::CRect(50, 650, 450, 750));
    round->SetMarkShape(CMS_Circle);
    Bind(single, u"Name", u"fld000001");
    Bind(square, u"Agree", u"fld000002", DFT_Boolean);

    CPdfFormDescription description;
    description.formIdentifier = KV::CUnicodeString(u"Not published");
    description.responseTypes = AllButtons(2);
    description.dataModel = model.Ptr();
    Export({first.Ptr(), second.Ptr()}, description);
    ExpectQpdfCheckClean(Target());

    QFile file(Target());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    for (const char* text : {"/Ff 4096", "/Ff 67502080", "/Ff 67239936", "/Ff 65536", "/CA(8)", "/CA(l)",
             "/DA (/ZaDb 10.00 Tf 0 g)", "/R 90", "/T(topmostSubform)", "/T(Page1)", "/T(Page2)"}) {
        EXPECT_TRUE(bytes.contains(text)) << text;
    }
    EXPECT_FALSE(bytes.contains("/NeedAppearances"));
    EXPECT_TRUE(bytes.contains("/XFA "));

    // Widgets by their page's and their own name, from qpdf.
    const QJsonObject objects = Objects(Target());
    QMap<QString, QJsonObject> widgets;
    QJsonObject form;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const QJsonObject value = it.value().toObject().value(QStringLiteral("value")).toObject();
        if (value.value(QStringLiteral("/Subtype")).toString() == QStringLiteral("/Widget")) {
            const QJsonObject subform = ValueOf(objects, value.value(QStringLiteral("/Parent")).toString());
            widgets.insert(subform.value(QStringLiteral("/T")).toString().mid(2) + u'.'
                    + value.value(QStringLiteral("/T")).toString().mid(2),
                value);
        }
        if (value.contains(QStringLiteral("/Fields"))) {
            form = value;
        }
    }
    ASSERT_EQ(widgets.size(), 9 + 6);
    const QJsonObject resources = form.value(QStringLiteral("/DR")).toObject().value(QStringLiteral("/Font")).toObject();
    EXPECT_TRUE(resources.contains(QStringLiteral("/Helv")) && resources.contains(QStringLiteral("/ZaDb")));
    for (CShellBlock* box : {static_cast<CShellBlock*>(square), static_cast<CShellBlock*>(round)}) {
        const QJsonObject widget = widgets.value(QStringLiteral("Page2.") + Q(ExportTools::MakeExportFieldName(box)));
        SCOPED_TRACE(Utf8(ExportTools::MakeExportFieldName(box)));
        const QJsonObject ap = widget.value(QStringLiteral("/AP")).toObject();
        for (const char* state : {"/D", "/N"}) {
            const QJsonObject states = ap.value(QLatin1String(state)).toObject();
            EXPECT_EQ(states.keys(), (QStringList{QStringLiteral("/1"), QStringLiteral("/Off")})) << state;
            for (const QString& key : states.keys()) {
                EXPECT_TRUE(ValueOf(objects, states.value(key).toString()).contains(QStringLiteral("/BBox")));
            }
        }
        EXPECT_EQ(widget.value(QStringLiteral("/AS")).toString(), QStringLiteral("/Off"));
        EXPECT_EQ(widget.value(QStringLiteral("/V")).toString(), QStringLiteral("/Off"));
    }
    // The HTTP button posts an HTML form (ExportFormat, flag 4), as its XFA
    // submit posts "urlencoded"; the e-mail button keeps the default.
    const struct {
        const char* name;
        const char* action;
        const char* target;
        int flags;
    } buttons[] = {{"Page1.SubmitEmailButton_top", "/SubmitForm", "u:mailto:forms@example.org", 0},
        {"Page2.SubmitHttpButton_bottom", "/SubmitForm", "u:https://forms.example.org/in", 4},
        {"Page1.ClearButton_top", "/ResetForm", nullptr, 0}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        const QJsonObject widget = widgets.value(QLatin1String(b.name));
        const QJsonObject action = widget.value(QStringLiteral("/A")).toObject();
        EXPECT_EQ(action.value(QStringLiteral("/S")).toString(), QLatin1String(b.action));
        EXPECT_EQ(action.value(QStringLiteral("/Flags")).toInt(0), b.flags);
        if (b.target != nullptr) {
            EXPECT_EQ(action.value(QStringLiteral("/F")).toObject().value(QStringLiteral("/F")).toString(),
                QLatin1String(b.target));
        }
    }
    EXPECT_EQ(widgets.value(QStringLiteral("Page1.ClearButton_top")).value(QStringLiteral("/MK")).toObject()
                  .value(QStringLiteral("/CA")).toString(), QStringLiteral("u:Clear"));

    // pdf.js: every name of the XFA model with its type, rectangle, options,
    // editability and the check boxes' export value.
    const QJsonObject read = PdfJs(Target());
    EXPECT_TRUE(read.value(QStringLiteral("warnings")).toArray().isEmpty())
        << QJsonDocument(read.value(QStringLiteral("warnings")).toArray()).toJson().toStdString();
    const QJsonObject fields = read.value(QStringLiteral("fields")).toObject();
    int checked = 0;
    for (CFormLayout* page : {first.Ptr(), second.Ptr()}) {
        KV::CPtr<CXfaPage> xfa(new CXfaPage(page, model.Ptr()));
        xfa->AddResponseButtons(description.responseTypes, page == first.Ptr(), page == second.Ptr());
        for (const KV::CPtr<CXfaField>& field : xfa->GetFields()) {
            const QString full = QStringLiteral("topmostSubform.") + Q(xfa->GetPageName()) + u'.' + Q(field->GetName());
            SCOPED_TRACE(full.toStdString());
            const QJsonArray entries = fields.value(full).toArray();
            ASSERT_EQ(entries.size(), 1);
            const QJsonObject entry = entries.at(0).toObject();
            const char* types[] = {"text", "combobox", "text", "text", "checkbox", "button"};
            EXPECT_EQ(entry.value(QStringLiteral("type")).toString(), QLatin1String(types[field->GetKind()]));
            const QJsonArray rect = entry.value(QStringLiteral("rect")).toArray();
            const CXfaRect& r = field->GetPdfRect();
            EXPECT_NEAR(rect.at(0).toDouble(), r.x0, 0.001);
            EXPECT_NEAR(rect.at(1).toDouble(), r.y0, 0.001);
            EXPECT_NEAR(rect.at(2).toDouble(), r.x1, 0.001);
            EXPECT_NEAR(rect.at(3).toDouble(), r.y1, 0.001);
            if (field->GetKind() == XFK_Checkmark) {
                EXPECT_EQ(entry.value(QStringLiteral("exportValues")).toString(), QStringLiteral("1"));
            }
            if (field->GetKind() == XFK_List) {
                const CListRuleDef* list = dynamic_cast<CXfaListField*>(field.Ptr())->GetListDef();
                const QJsonArray items = entry.value(QStringLiteral("items")).toArray();
                ASSERT_EQ(items.size(), list->Items().GetCount());
                for (int i = 0; i < items.size(); ++i) {
                    EXPECT_EQ(items.at(i).toObject().value(QStringLiteral("displayValue")).toString(),
                        Q(list->Items()[i]));
                    EXPECT_EQ(items.at(i).toObject().value(QStringLiteral("exportValue")).toString(),
                        Q(list->Items()[i]));
                }
            }
            if (field->GetKind() != XFK_Button) {
                EXPECT_TRUE(entry.value(QStringLiteral("editable")).toBool());
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, 15);
    EXPECT_EQ(fields.value(QStringLiteral("topmostSubform.Page1.") + Q(ExportTools::MakeExportFieldName(multi)))
                  .toArray().at(0).toObject().value(QStringLiteral("multiline")).toBool(),
        true);
    EXPECT_EQ(fields.value(QStringLiteral("topmostSubform.Page1.") + Q(ExportTools::MakeExportFieldName(turned)))
                  .toArray().at(0).toObject().value(QStringLiteral("rotation")).toInt(),
        90);
    // Every text and list widget has a font size, and names the font of its
    // face that the default resources offer for typing.
    int sized = 0;
    for (const QJsonValue& page : read.value(QStringLiteral("annotations")).toArray()) {
        for (const QJsonValue& widget : page.toArray()) {
            const QString type = widget.toObject().value(QStringLiteral("fieldType")).toString();
            if (type == QStringLiteral("Tx") || type == QStringLiteral("Ch")) {
                const QJsonObject da = widget.toObject().value(QStringLiteral("defaultAppearanceData")).toObject();
                EXPECT_TRUE(QRegularExpression(QStringLiteral("^F[0-9]+$"))
                                .match(da.value(QStringLiteral("fontName")).toString())
                                .hasMatch())
                    << da.value(QStringLiteral("fontName")).toString().toStdString();
                const bool fixed = widget.toObject().value(QStringLiteral("fieldName")).toString()
                    == QStringLiteral("topmostSubform.Page1.") + Q(ExportTools::MakeExportFieldName(multi));
                EXPECT_EQ(da.value(QStringLiteral("fontSize")).toInt(-1), fixed ? 14 : 0)
                    << QJsonDocument(widget.toObject()).toJson().toStdString();
                ++sized;
            }
        }
    }
    EXPECT_EQ(sized, 7);

    // The text field's bevel and the grey check box, where the model puts
    // them; checked only once its state is set through libqpdf.
    KV::CPtr<CXfaPage> secondXfa(new CXfaPage(second.Ptr(), model.Ptr()));
    const CXfaRect squareRect = secondXfa->GetFields()[2]->GetPdfRect();
    const CXfaRect roundRect = secondXfa->GetFields()[3]->GetPdfRect();
    const CXfaRect dateRect = secondXfa->GetFields()[0]->GetPdfRect();
    const QString checkedFile = folder.path() + QStringLiteral("/checked.pdf");
    ASSERT_TRUE(SetWidgetState(Target().toStdString(), checkedFile.toStdString(),
        Utf8(ExportTools::MakeExportFieldName(square)), "/1"));
    struct Probe {
        QString file;
        int page;
        bool markShown;
    };
    for (const Probe& probe : {Probe{Target(), 2, false}, Probe{checkedFile, 2, true}}) {
        SCOPED_TRACE(probe.file.toStdString());
        const QString base = folder.path() + QStringLiteral("/render");
        const CToolRun run = RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"),
            QStringLiteral("2"), QStringLiteral("-l"), QStringLiteral("2"), QStringLiteral("-png"),
            QStringLiteral("-singlefile"), probe.file, base});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QImage shown(base + QStringLiteral(".png"));
        const double cx = (squareRect.x0 + squareRect.x1) / 2;
        const double cy = (squareRect.y0 + squareRect.y1) / 2;
        // The middle of the box: the cross passes through it when checked.
        const int middle = GrayAt(shown, cx, cy);
        EXPECT_EQ(middle < 100, probe.markShown) << middle;
        // Unchecked boxes, square and round, draw nothing over the page's own
        // picture (the page drawn without its widgets): a grey fill would hide
        // the page's box outline and make round boxes look square.
        const CToolRun bareRun = RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"),
            QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"), QStringLiteral("2"), QStringLiteral("-png"),
            QStringLiteral("-hide-annotations"), QStringLiteral("-singlefile"), probe.file, base + QStringLiteral("-bare")});
        ASSERT_EQ(bareRun.exitCode, 0) << bareRun.errors.toStdString();
        const QImage bare(base + QStringLiteral("-bare.png"));
        for (const CXfaRect* box : {&squareRect, &roundRect}) {
            if (probe.markShown && box == &squareRect) {
                continue;
            }
            int pixels = 0;
            int differing = 0;
            for (int x = int(box->x0) + 1; x < int(box->x1); ++x) {
                for (double y = box->y0 + 1; y < box->y1; y += 1) {
                    ++pixels;
                    differing += std::abs(GrayAt(shown, x, y) - GrayAt(bare, x, y)) > 16 ? 1 : 0;
                }
            }
            ASSERT_GT(pixels, 0);
            EXPECT_LE(differing * 100, pixels) << differing << " of " << pixels;
        }
        // Outside the box: the white page.
        EXPECT_GT(GrayAt(shown, squareRect.x1 + 3, cy), 240);
        // The date field: its grey bevel along the top, white inside.
        const int bevel = GrayAt(shown, (dateRect.x0 + dateRect.x1) / 2, dateRect.y1 - 1.5);
        EXPECT_TRUE(bevel > 60 && bevel < 200) << bevel;
        EXPECT_GT(GrayAt(shown, dateRect.x0 + 10, (dateRect.y0 + dateRect.y1) / 2), 240);
    }
}

TEST_F(PdfFormExport, ButtonsGoToTheFirstAndLastPagesAndPagesWithoutFieldsHaveNoAnnotations)
{
    KV::CPtr<CFormLayout> pages[3] = {NewPage(1), NewPage(2), NewPage(3)};
    Add<CEntryFieldBaseBlock>(pages[0].Ptr(), BT_EntryField, KV::CRect(50, 200, 650, 300));
    Add<CCheckmarkBlock>(pages[2].Ptr(), BT_Checkmark, KV::CRect(50, 500, 450, 600));
    // Text on every page: the fonts the pages share stand before the form
    // objects in the first-page section, and the hint tables count them.
    for (KV::CPtr<CFormLayout>& page : pages) {
        Add<CStaticText>(page.Ptr(), BT_StaticText, KV::CRect(50, 700, 800, 800))->SetText(u"Name and address");
    }
    for (int count : {1, 3}) {
        SCOPED_TRACE(count);
        CPdfFormDescription description;
        description.responseTypes = AllButtons(2);
        description.dataModel = model.Ptr();
        std::vector<CFormLayout*> list;
        for (int i = 0; i < count; ++i) {
            list.push_back(pages[i].Ptr());
        }
        CPdfExportSettings settings;
        settings.isWriteThumbnails = false;
        KV::CPtr<Image::IImage> image = PageImage();
        {
            CPDFExporter exporter(KV::CUnicodeString::FromQString(Target()), count, &description, &settings, nullptr);
            for (CFormLayout* page : list) {
                exporter.AddPage(image.Ptr(), page);
            }
            // Pages with fields only, in page order; the buttons of a
            // longer form: top on the first page, bottom on the last.
            const KV::CArray<KV::CPtr<CXfaPage>>& xfaPages = exporter.GetXfaRoot()->GetPages();
            if (count == 1) {
                ASSERT_EQ(xfaPages.Size(), 1);
                EXPECT_EQ(xfaPages[0]->GetFields().Size(), 7);
            } else {
                ASSERT_EQ(xfaPages.Size(), 2);
                EXPECT_EQ(xfaPages[0]->GetPageName(), KV::CUnicodeString(u"Page1"));
                EXPECT_EQ(xfaPages[1]->GetPageName(), KV::CUnicodeString(u"Page3"));
                ASSERT_EQ(xfaPages[0]->GetFields().Size(), 4);
                EXPECT_EQ(xfaPages[0]->GetFields()[1]->GetName(), KV::CUnicodeString(u"SubmitEmailButton_top"));
                ASSERT_EQ(xfaPages[1]->GetFields().Size(), 4);
                EXPECT_EQ(xfaPages[1]->GetFields()[3]->GetName(), KV::CUnicodeString(u"ClearButton_bottom"));
            }
            exporter.Close();
        }
        ExpectQpdfCheckClean(Target());
        const CToolRun fonts = RunTool(QStringLiteral("pdffonts"), {Target()});
        EXPECT_TRUE(fonts.output.split('\n').size() > 3) << fonts.output.toStdString();
        const CToolRun json = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--json=2"), QStringLiteral("--json-key=pages"),
            Target()});
        const QJsonArray jsonPages = QJsonDocument::fromJson(json.output).object().value(QStringLiteral("pages")).toArray();
        const QJsonObject objects = Objects(Target());
        ASSERT_EQ(jsonPages.size(), count);
        for (int i = 0; i < count; ++i) {
            const QJsonObject page = ValueOf(objects, jsonPages.at(i).toObject().value(QStringLiteral("object")).toString());
            EXPECT_EQ(page.contains(QStringLiteral("/Annots")), i != 1) << i;
        }
    }
}

// Buttons draw their captions in their normal appearance, so that viewers
// which draw only that appearance (poppler) and printing show them: dark
// caption ink inside each grey button box.
TEST_F(PdfFormExport, ButtonsShowTheirCaptionsInTheirNormalAppearance)
{
    KV::CPtr<CFormLayout> page = NewPage(1);
    Add<CEntryFieldBaseBlock>(page.Ptr(), BT_EntryField, KV::CRect(50, 200, 650, 300));
    CPdfFormDescription description;
    description.responseTypes = AllButtons(0);
    description.dataModel = model.Ptr();
    std::vector<CXfaRect> buttons;
    {
        CPdfExportSettings settings;
        settings.isWriteThumbnails = false;
        KV::CPtr<Image::IImage> image = PageImage();
        CPDFExporter exporter(KV::CUnicodeString::FromQString(Target()), 1, &description, &settings, nullptr);
        exporter.AddPage(image.Ptr(), page.Ptr());
        for (const KV::CPtr<CXfaField>& field : exporter.GetXfaRoot()->GetPages()[0]->GetFields()) {
            if (field->GetKind() == XFK_Button) {
                buttons.push_back(field->GetPdfRect());
            }
        }
        exporter.Close();
    }
    ExpectQpdfCheckClean(Target());
    ASSERT_EQ(buttons.size(), 3u);
    const QImage shown = Render(Target());
    for (const CXfaRect& r : buttons) {
        SCOPED_TRACE(std::to_string(r.x0) + "," + std::to_string(r.y0) + " " + std::to_string(r.x1) + ","
            + std::to_string(r.y1));
        // The last button of the row runs past this narrow page's edge; its
        // caption, centred, still stands on it.
        int ink = 0;
        for (int x = int(r.x0) + 2; x < std::min(int(r.x1) - 2, shown.width()); ++x) {
            for (int y = int(r.y0) + 2; y < int(r.y1) - 2; ++y) {
                ink += GrayAt(shown, x, y) < 100 ? 1 : 0;
            }
        }
        EXPECT_GT(ink, 5);
        // The box stays grey around the caption.
        EXPECT_NEAR(GrayAt(shown, r.x0 + 2, (r.y0 + r.y1) / 2), 191, 25);
    }
}

TEST_F(PdfFormExport, AnEntryFieldsWidgetCoversItsCellsAndNotItsLabel)
{
    // A field's label whose text ends in the field's margin, beside its first
    // cell (a label's text may run past its box): the page shows it whole,
    // and the opaque widget over the cells must leave it so.
    KV::CPtr<CFormLayout> page = NewPage(1);
    auto* field = Add<CEntryFieldBaseBlock>(page.Ptr(), BT_EntryField, KV::CRect(400, 300, 850, 420));
    Bind(field, u"Number1", u"n1");
    KV::CRect cells;
    field->GetRowRect(0, cells);
    const KV::CRect bounds = field->GetBoundingRect();
    ASSERT_GT(cells.left, bounds.left + 4);
    auto* label = Add<CStaticTextBlock>(page.Ptr(), BT_StaticText, KV::CRect(40, 300, 380, 420));
    label->SetText(KV::CUnicodeString(u"Number1"));
    page->GetLinks().AddLink(field, label);

    // The widget stands on the cells.
    KV::CPtr<CXfaPage> xfa(new CXfaPage(page.Ptr(), model.Ptr()));
    ASSERT_EQ(xfa->GetFields().Size(), 1);
    ExpectRect(xfa->GetFields()[0]->GetPdfRect(), cells.left * 0.24, 288 - cells.bottom * 0.24, cells.right * 0.24,
        288 - cells.top * 0.24);

    // The dark pixels of the label's rows left of the cells, at 150 dpi.
    const int columns = cells.left / 2;
    const auto labelInk = [&](const QString& file) {
        const QString base = folder.path() + QStringLiteral("/label");
        const CToolRun run = RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"),
            QStringLiteral("-png"), QStringLiteral("-singlefile"), file, base});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QImage image(base + QStringLiteral(".png"));
        QFile::remove(base + QStringLiteral(".png"));
        std::vector<bool> ink;
        for (int y = 300 / 2; y < 420 / 2; ++y) {
            for (int x = 0; x < columns; ++x) {
                ink.push_back(qGray(image.pixel(x, y)) < 128);
            }
        }
        return ink;
    };
    const auto rightmost = [&](const std::vector<bool>& ink) {
        int column = -1;
        for (std::size_t i = 0; i < ink.size(); ++i) {
            column = ink[i] ? std::max(column, static_cast<int>(i) % columns) : column;
        }
        return column;
    };
    const QString plain = folder.path() + QStringLiteral("/plain.pdf");
    // The label moved so that its text ends four dots before the cells.
    ExportWith({page.Ptr()}, nullptr, CPdfExportSettings(), KV::CUnicodeString(), plain);
    const int end = rightmost(labelInk(plain)) * 2;
    ASSERT_GT(end, 40);
    label->SetRegionRect(KV::CRect(40 + cells.left - 4 - end, 300, 380 + cells.left - 4 - end, 420));
    ExportWith({page.Ptr()}, nullptr, CPdfExportSettings(), KV::CUnicodeString(), plain);
    const std::vector<bool> expected = labelInk(plain);
    QFile::remove(plain);
    ASSERT_GT(rightmost(expected) * 2, bounds.left);

    ExportCheckedForm({page.Ptr()});
    const std::vector<bool> shown = labelInk(Target());
    int lost = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        lost += expected[i] && !shown[i] ? 1 : 0;
    }
    EXPECT_EQ(lost, 0);
}

TEST_F(PdfFormExport, TheFormsFontsAreObjectsPdffontsFinds)
{
    // The form's default fonts are objects of their own: pdffonts follows
    // fonts by their objects and reports an internal error for a font
    // dictionary written inside /DR.
    KV::CPtr<CFormLayout> page = NewPage(1);
    Add<CEntryFieldBaseBlock>(page.Ptr(), BT_EntryField, KV::CRect(50, 200, 650, 300));
    Add<CCheckmarkBlock>(page.Ptr(), BT_Checkmark, KV::CRect(50, 500, 450, 600));
    ExportCheckedForm({page.Ptr()});
    const CToolRun fonts = RunTool(QStringLiteral("pdffonts"), {Target()});
    EXPECT_EQ(fonts.exitCode, 0);
    EXPECT_TRUE(fonts.errors.isEmpty()) << fonts.errors.toStdString();
    const QJsonObject objects = Objects(Target());
    const QJsonObject resources = ValueOf(objects, Catalog(objects).value(QStringLiteral("/AcroForm")).toString())
                                      .value(QStringLiteral("/DR")).toObject().value(QStringLiteral("/Font")).toObject();
    // Helvetica, ZapfDingbats and the entry field's face.
    ASSERT_EQ(resources.keys().size(), 3);
    EXPECT_TRUE(resources.contains(QStringLiteral("/Helv")));
    EXPECT_TRUE(resources.contains(QStringLiteral("/ZaDb")));
    for (const QString& name : resources.keys()) {
        ASSERT_TRUE(resources.value(name).isString()) << name.toStdString();
        EXPECT_EQ(ValueOf(objects, resources.value(name).toString()).value(QStringLiteral("/Type")).toString(),
            QStringLiteral("/Font"));
    }
}

// Where fonts are not embedded, a field's typing font is named too: a CJK
// face as a CID font of its character collection (its CIDs as the codes),
// another face as a simple font of WinAnsiEncoding; no font of the file
// carries a program, and a one-field CJK form stays small.
TEST_F(PdfFormExport, TypingFontsAreNamedWhereFontsAreNotEmbedded)
{
    KV::CPtr<CFormLayout> page = NewPage(1);
    const struct {
        const char16_t* face;
        const char16_t* uid;
        int top;
        const char* listed; // pdffonts' name, type and encoding
    } fields[] = {
        {u"Noto Sans CJK SC", u"f1", 200, "NotoSansCJKsc-Regular\\s+CID Type 0\\s+Identity-H\\s+no\\s+no"},
        {u"DejaVu Sans", u"f2", 500, "DejaVuSans\\s+TrueType\\s+WinAnsi\\s+no\\s+no"},
    };
    for (const auto& field : fields) {
        auto* entry = Add<CEntryFieldBaseBlock>(page.Ptr(), BT_EntryField, KV::CRect(50, field.top, 650, field.top + 100));
        entry->SetFontName(KV::CUnicodeString(field.face));
        Bind(entry, field.uid, field.uid);
    }
    CPdfFormDescription description;
    description.dataModel = model.Ptr();
    CPdfExportSettings settings;
    settings.fontEmbeddingMode = CPdfExportSettings::FEM_DontEmbed;
    ExportWith({page.Ptr()}, &description, settings);
    ExpectQpdfCheckClean(Target());
    EXPECT_LT(QFileInfo(Target()).size(), 200000) << "a typing font was embedded";
    const CToolRun fonts = RunTool(QStringLiteral("pdffonts"), {Target()});
    EXPECT_TRUE(fonts.errors.isEmpty()) << fonts.errors.toStdString();
    const QString listed = QString::fromUtf8(fonts.output);
    for (const auto& field : fields) {
        EXPECT_TRUE(listed.contains(QRegularExpression(QStringLiteral("\\n") + QLatin1String(field.listed))))
            << field.listed << "\n" << listed.toStdString();
    }
    for (const QString& line : listed.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2)) {
        EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("\\sno\\s+no\\s")))) << line.toStdString();
    }
    // The default appearances name the typing fonts of the default resources.
    const QJsonObject objects = Objects(Target());
    const QJsonObject resources = ValueOf(objects, Catalog(objects).value(QStringLiteral("/AcroForm")).toString())
                                      .value(QStringLiteral("/DR")).toObject().value(QStringLiteral("/Font")).toObject();
    EXPECT_EQ(resources.keys().size(), 4) << "Helv, ZaDb and the two faces";
}

// Every font a field's default appearance names is a font of the form's
// default resources; in a PDF/A file it is embedded (the standard fonts' stand-ins
// as CFF programs, the entry field's face as a TrueType program), as PDF/A
// asks of every font.
TEST_F(PdfFormExport, EveryFontADefaultAppearanceNamesIsADefaultResourceEmbeddedInPdfa)
{
    for (const bool pdfa : {false, true}) {
        SCOPED_TRACE(pdfa);
        KV::CPtr<CFormLayout> page = NewPage(1);
        Add<CEntryFieldBaseBlock>(page.Ptr(), BT_EntryField, KV::CRect(50, 200, 650, 300));
        Add<CCheckmarkBlock>(page.Ptr(), BT_Checkmark, KV::CRect(50, 500, 450, 600));
        CPdfFormDescription description;
        description.dataModel = model.Ptr();
        CPdfExportSettings settings;
        settings.isPdfa = pdfa;
        ExportWith({page.Ptr()}, &description, settings, KV::CUnicodeString(u"Form"));
        ExpectQpdfCheckClean(Target());
        const QJsonObject objects = Objects(Target());
        const QJsonObject form = ValueOf(objects, Catalog(objects).value(QStringLiteral("/AcroForm")).toString());
        const QJsonObject resources = form.value(QStringLiteral("/DR")).toObject().value(QStringLiteral("/Font")).toObject();
        QSet<QString> named;
        const QRegularExpression font(QStringLiteral("(/[A-Za-z0-9]+) [0-9.]+ Tf"));
        for (auto it = objects.begin(); it != objects.end(); ++it) {
            const QString text = QString::fromUtf8(QJsonDocument(it.value().toObject()).toJson(QJsonDocument::Compact));
            const int at = text.indexOf(QStringLiteral("\"/DA\""));
            if (at >= 0) {
                named.insert(font.match(text, at).captured(1));
            }
        }
        // The form's own default appearance, the check box's and the entry
        // field's face.
        EXPECT_EQ(named.size(), 3);
        EXPECT_TRUE(named.contains(QStringLiteral("/Helv")));
        EXPECT_TRUE(named.contains(QStringLiteral("/ZaDb")));
        for (const QString& name : named) {
            SCOPED_TRACE(name.toStdString());
            ASSERT_TRUE(resources.value(name).isString());
            const QJsonObject dictionary = ValueOf(objects, resources.value(name).toString());
            EXPECT_EQ(dictionary.value(QStringLiteral("/Type")).toString(), QStringLiteral("/Font"));
            if (!pdfa) {
                continue;
            }
            if (dictionary.value(QStringLiteral("/Subtype")).toString() == QStringLiteral("/Type0")) {
                const QJsonObject descendant = ValueOf(
                    objects, dictionary.value(QStringLiteral("/DescendantFonts")).toArray().at(0).toString());
                const QJsonObject descriptor
                    = ValueOf(objects, descendant.value(QStringLiteral("/FontDescriptor")).toString());
                EXPECT_TRUE(descriptor.value(QStringLiteral("/FontFile2")).isString())
                    << QJsonDocument(descriptor).toJson().toStdString();
                EXPECT_TRUE(descriptor.value(QStringLiteral("/CIDSet")).isString());
                continue;
            }
            const QJsonObject descriptor = ValueOf(objects, dictionary.value(QStringLiteral("/FontDescriptor")).toString());
            const QString program = descriptor.value(QStringLiteral("/FontFile3")).toString();
            ASSERT_FALSE(program.isEmpty()) << QJsonDocument(dictionary).toJson().toStdString();
            EXPECT_EQ(ValueOf(objects, program).value(QStringLiteral("/Subtype")).toString(), QStringLiteral("/Type1C"));
            EXPECT_EQ(dictionary.value(QStringLiteral("/Widths")).toArray().size(), 224);
        }
    }
}

TEST_F(PdfFormExport, PdfaMetadataLeavesOutCharactersXmlDoesNotAllow)
{
    // A title with control characters (pasted from another program) still
    // gives metadata that XML readers take: the characters XML 1.0 does not
    // allow are left out, tab, line feed and carriage return stay.
    KV::CPtr<CFormLayout> page = NewPage(1);
    Add<CStaticText>(page.Ptr(), BT_StaticText, KV::CRect(50, 200, 800, 300))->SetText(u"Name");
    CPdfExportSettings settings;
    settings.isPdfa = true;
    ExportWith({page.Ptr()}, nullptr, settings, KV::CUnicodeString(u"Tax\u0001 form\u000C \uFFFE2024\t<&>"));
    ExpectQpdfCheckClean(Target());
    const QJsonObject objects = Objects(Target());
    const QByteArray packet = StreamData(Target(), Catalog(objects).value(QStringLiteral("/Metadata")).toString());
    const QString packetFile = folder.path() + QStringLiteral("/packet.xml");
    QFile out(packetFile);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(packet);
    out.close();
    const CToolRun lint = RunTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"),
        QStringLiteral("string(//*[local-name()='title']//*[local-name()='li'])"), packetFile});
    EXPECT_EQ(lint.exitCode, 0) << lint.errors.toStdString();
    EXPECT_TRUE(lint.errors.isEmpty()) << lint.errors.toStdString();
    // xmllint ends what it prints with a line feed.
    EXPECT_EQ(QString::fromUtf8(lint.output), QStringLiteral("Tax form 2024\t<&>\n"));
    EXPECT_TRUE(QFile::remove(packetFile));
}

std::vector<std::pair<CXfaRect, QString>> ButtonRects(CFormLayout* page, CDocumentModel* model,
    const CPdfResponseTypes& types);

// Warnings as the export asks for them.
class CWarningsCallback : public IPDFExporterCallback {
public:
    void SetProgress(int) override {}
    int GetProgressRange() override { return 100; }
    void WarnOnce(int kind) override { warnings.push_back(kind); }
    std::vector<int> warnings;
};

TEST_F(PdfFormExport, APdfaExportMeetsTheRulesOfPdfa1b)
{
    // The PDF/A switch on, an interactive form of every field kind with every
    // button: the file has an identifier in both trailers, embeds every font
    // it has, names normal appearances only, carries no XFA and no ResetForm
    // or JavaScript action (the clear buttons are left out, and the user is
    // told), and every annotation prints.
    const auto build = [&](KV::CPtr<CFormLayout> page) {
        Add<CStaticText>(page.Ptr(), BT_StaticText, KV::CRect(50, 400, 800, 480))->SetText(u"Name");
        Bind(Add<CEntryFieldBaseBlock>(page.Ptr(), BT_EntryField, KV::CRect(50, 500, 650, 600)), u"Name", u"f1");
        Bind(Add<CEntryFieldBaseBlock>(page.Ptr(), BT_DateField, KV::CRect(50, 650, 850, 750)), u"Day", u"f2",
            DFT_Date);
        Add<CCheckmarkBlock>(page.Ptr(), BT_Checkmark, KV::CRect(50, 800, 600, 880));
        auto* round = Add<CCheckmarkBlock>(page.Ptr(), BT_Checkmark, KV::CRect(50, 900, 600, 980));
        round->SetMarkShape(CMS_Circle);
        return page;
    };
    KV::CPtr<CFormLayout> page = build(NewSizedPage(1, 1800, 1200, 300));
    CPdfFormDescription description;
    description.responseTypes = AllButtons(0);
    description.dataModel = model.Ptr();
    CPdfExportSettings settings;
    settings.isPdfa = true;
    CWarningsCallback callback;
    ExportWith({page.Ptr()}, &description, settings, KV::CUnicodeString(u"Form"), QString(), &callback);
    ExpectQpdfCheckClean(Target());
    EXPECT_EQ(callback.warnings, std::vector<int>{WK_ClearButtonsLeftOutOfPdfa});
    const CToolRun linearization = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check-linearization"), Target()});
    EXPECT_EQ(linearization.exitCode, 0) << linearization.output.toStdString() << linearization.errors.toStdString();

    // Both trailers: the first page's and the main one.
    QFile raw(Target());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    raw.close();
    const QRegularExpression trailer(QStringLiteral("trailer\\r<<([^>]*(?:>[^>][^>]*)*)>>\\rstartxref"));
    int trailers = 0;
    for (const QRegularExpressionMatch& m : trailer.globalMatch(QString::fromLatin1(bytes))) {
        ++trailers;
        EXPECT_TRUE(m.captured(1).contains(QRegularExpression(QStringLiteral("/ID \\[<([0-9A-F]{32})><\\1>\\]"))))
            << m.captured(1).toStdString();
    }
    EXPECT_EQ(trailers, 2);
    const QJsonObject objects = Objects(Target());
    EXPECT_EQ(Trailer(objects).value(QStringLiteral("/ID")).toArray().size(), 2);

    const QJsonObject catalog = Catalog(objects);
    const QJsonObject form = ValueOf(objects, catalog.value(QStringLiteral("/AcroForm")).toString());
    EXPECT_FALSE(form.contains(QStringLiteral("/XFA")));
    EXPECT_FALSE(form.value(QStringLiteral("/Fields")).toArray().isEmpty());
    int fonts = 0;
    int widgets = 0;
    int buttons = 0;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        if (!it.key().startsWith(QStringLiteral("obj:"))) {
            continue;
        }
        const QString reference = it.key().mid(4);
        const QJsonObject value = ValueOf(objects, reference);
        const QString text = QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact));
        SCOPED_TRACE(reference.toStdString() + " " + text.toStdString());
        EXPECT_FALSE(text.contains(QStringLiteral("/ResetForm")));
        EXPECT_FALSE(text.contains(QStringLiteral("/JavaScript")));
        EXPECT_FALSE(value.contains(QStringLiteral("/JS")));
        EXPECT_FALSE(value.contains(QStringLiteral("/AA")));
        const QString type = value.value(QStringLiteral("/Type")).toString();
        const QString subtype = value.value(QStringLiteral("/Subtype")).toString();
        if (type == QStringLiteral("/Font") && subtype != QStringLiteral("/Type0")) {
            ++fonts;
            EXPECT_NE(subtype, QStringLiteral("/Type3"));
            const QJsonObject descriptor =
                ValueOf(objects, value.value(QStringLiteral("/FontDescriptor")).toString());
            EXPECT_TRUE(descriptor.contains(QStringLiteral("/FontFile")) || descriptor.contains(QStringLiteral("/FontFile2"))
                || descriptor.contains(QStringLiteral("/FontFile3")));
        }
        if (subtype == QStringLiteral("/Widget")) {
            ++widgets;
            EXPECT_EQ(value.value(QStringLiteral("/F")).toInt() & 0x2F, 4);
            const QJsonObject appearances = value.value(QStringLiteral("/AP")).toObject();
            EXPECT_TRUE(appearances.contains(QStringLiteral("/N")));
            EXPECT_EQ(appearances.size(), 1);
            if (value.value(QStringLiteral("/FT")).toString() == QStringLiteral("/Btn")
                && value.contains(QStringLiteral("/A"))) {
                ++buttons;
                EXPECT_EQ(value.value(QStringLiteral("/A")).toObject().value(QStringLiteral("/S")).toString(),
                    QStringLiteral("/SubmitForm"));
            }
        }
    }
    EXPECT_GT(fonts, 0);
    EXPECT_EQ(widgets, 2 + 2 + 2);
    EXPECT_EQ(buttons, 2);
    const CToolRun fontList = RunTool(QStringLiteral("pdffonts"), {Target()});
    EXPECT_TRUE(fontList.errors.isEmpty()) << fontList.errors.toStdString();
    for (const QString& line : QString::fromUtf8(fontList.output).split(u'\n').mid(2)) {
        if (!line.trimmed().isEmpty()) {
            EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("\\s+yes\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+$"))))
                << line.toStdString();
        }
    }

    // The page drawn as the same export without PDF/A draws it, but where the
    // left-out clear buttons stood.
    const QImage pdfa = Render(Target());
    const QString plainFile = folder.path() + QStringLiteral("/plain.pdf");
    ExportWith({page.Ptr()}, &description, CPdfExportSettings(), KV::CUnicodeString(u"Form"), plainFile);
    const QImage plain = Render(plainFile);
    QFile::remove(plainFile);
    ASSERT_EQ(pdfa.size(), plain.size());
    std::vector<CXfaRect> cleared;
    for (const auto& button : ButtonRects(page.Ptr(), model.Ptr(), description.responseTypes)) {
        if (button.second == QStringLiteral("Clear")) {
            cleared.push_back(button.first);
        }
    }
    ASSERT_FALSE(cleared.empty());
    int differing = 0;
    int ink = 0;
    for (int y = 0; y < pdfa.height(); ++y) {
        for (int x = 0; x < pdfa.width(); ++x) {
            bool underClear = false;
            for (const CXfaRect& r : cleared) {
                underClear = underClear || (x >= r.x0 - 2 && x <= r.x1 + 2 && 288 - y >= r.y0 - 2 && 288 - y <= r.y1 + 2);
            }
            if (underClear) {
                continue;
            }
            ink += qGray(plain.pixel(x, y)) < 128 ? 1 : 0;
            differing += qAbs(qGray(pdfa.pixel(x, y)) - qGray(plain.pixel(x, y))) > 40 ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 100);
    EXPECT_LE(differing, ink / 50);
}

// The response buttons of a page 6 by 4 inches with the captions, top row,
// in the order of the page's fields, each with its caption.
std::vector<std::pair<CXfaRect, QString>> ButtonRects(CFormLayout* page, CDocumentModel* model,
    const CPdfResponseTypes& types)
{
    KV::CPtr<CXfaPage> xfa(new CXfaPage(page, model));
    xfa->AddResponseButtons(types, true, true);
    std::vector<std::pair<CXfaRect, QString>> buttons;
    for (const KV::CPtr<CXfaField>& field : xfa->GetFields()) {
        if (auto* button = dynamic_cast<CXfaButton*>(field.Ptr())) {
            buttons.emplace_back(field->GetPdfRect(), Q(button->GetCaption()));
        }
    }
    return buttons;
}

TEST_F(PdfFormExport, ButtonCaptionsOfEveryScriptReadWholeAndStayInsideTheirButtons)
{
    // Captions are drawn in the export's embedded fonts, so that Cyrillic and
    // Hebrew read as typed (WinAnsi codes of a standard font have no such
    // letters), and made smaller where they would be wider than their button.
    KV::CPtr<CFormLayout> page = NewSizedPage(1, 1800, 1200, 300);
    Add<CEntryFieldBaseBlock>(page.Ptr(), BT_EntryField, KV::CRect(50, 600, 650, 700));
    CPdfFormDescription description;
    description.responseTypes = AllButtons(0);
    description.responseTypes.clearButtonText = KV::CUnicodeString(u"\u041E\u0447\u0438\u0441\u0442\u0438\u0442\u044C");
    description.responseTypes.submitByEmailButtonText = KV::CUnicodeString(u"\u05E9\u05DC\u05D7 \u05D1\u05D3\u05D5\u05D0\u05E8");
    description.responseTypes.submitByHttpButtonText = KV::CUnicodeString(u"Send the completed form to your office!!");
    ASSERT_EQ(description.responseTypes.submitByHttpButtonText.Length(), 40);
    description.dataModel = model.Ptr();
    Export({page.Ptr()}, description);
    ExpectQpdfCheckClean(Target());
    const CToolRun fonts = RunTool(QStringLiteral("pdffonts"), {Target()});
    EXPECT_TRUE(fonts.errors.isEmpty()) << fonts.errors.toStdString();

    const std::vector<std::pair<CXfaRect, QString>> buttons = ButtonRects(page.Ptr(), model.Ptr(),
        description.responseTypes);
    ASSERT_EQ(buttons.size(), 3u);
    const QImage shown = Render(Target());
    const QString base = folder.path() + QStringLiteral("/bare");
    ASSERT_EQ(RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                  QStringLiteral("-hide-annotations"), QStringLiteral("-singlefile"), Target(), base})
                  .exitCode,
        0);
    const QImage bare(base + QStringLiteral(".png"));
    for (const auto& [r, caption] : buttons) {
        SCOPED_TRACE(caption.toStdString());
        // The widget's area alone reads the whole caption.
        const CToolRun text = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-x"), QString::number(int(r.x0)),
            QStringLiteral("-y"), QString::number(int(288 - r.y1)), QStringLiteral("-W"),
            QString::number(int(r.x1 - r.x0) + 1), QStringLiteral("-H"), QString::number(int(r.y1 - r.y0) + 1),
            QStringLiteral("-enc"), QStringLiteral("UTF-8"), Target(), QStringLiteral("-")});
        QString read = QString::fromUtf8(text.output);
        read.remove(QRegularExpression(QStringLiteral("[\\x{202A}-\\x{202E}\\f]")));
        EXPECT_EQ(read.trimmed(), caption);
        // Caption ink inside the button, none on its side edges (a cut
        // caption runs into them) and none around it.
        int ink = 0;
        for (int x = int(r.x0) + 1; x < int(r.x1); ++x) {
            for (int y = int(r.y0) + 1; y < int(r.y1); ++y) {
                ink += GrayAt(shown, x, y) < 100 ? 1 : 0;
            }
        }
        EXPECT_GT(ink, 10);
        for (int y = int(r.y0) + 1; y < int(r.y1); ++y) {
            EXPECT_GT(GrayAt(shown, r.x0 + 1, y), 100) << y;
            EXPECT_GT(GrayAt(shown, r.x1 - 1, y), 100) << y;
        }
        int spilled = 0;
        for (int x = int(r.x0) - 6; x < int(r.x1) + 6; ++x) {
            for (int y = int(r.y0) - 6; y < int(r.y1) + 6; ++y) {
                bool inside = false;
                for (const auto& other : buttons) {
                    const CXfaRect& b = other.first;
                    inside = inside
                        || (x >= int(b.x0) - 1 && x <= int(b.x1) + 1 && y >= int(b.y0) - 1 && y <= int(b.y1) + 1);
                }
                if (!inside && x >= 0 && x < shown.width() && y > 0 && y < 288) {
                    spilled += std::abs(GrayAt(shown, x, y) - GrayAt(bare, x, y)) > 64 ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(spilled, 0);
    }
}

// Fields filled in a viewer in other scripts than Latin show what was typed:
// pdf.js fills the fields of the interactive and of the PDF/A export and
// saves the file; poppler reads each field's new appearance as the value
// typed, and poppler and pdf.js both draw it. The fields' default appearance
// names a font of the field's face with every character the face has (with
// Helvetica, pdf.js drew "Жж" as "6" and left Hebrew and Arabic out), a
// TrueType face's as a CID TrueType font, a face with CFF outlines (CID-keyed
// in a collection, or name-keyed) as a CID Type 0C one. The buttons,
// captioned in Cyrillic and Hebrew, keep their captions.
TEST_F(PdfFormExport, FieldsFilledInAViewerInAnyScriptOfTheirFaceShowWhatWasTyped)
{
    const struct {
        const char16_t* uid;
        const char16_t* face;
        QString value;
        int top;
        // How pdffonts lists the typing font: its name after the subset tag, and its type.
        const char* listed;
    } fields[] = {
        {u"f1", u"DejaVu Sans", QStringLiteral("Grüße 123 Жж"), 300, "DejaVuSans\\s+CID TrueType"},
        {u"f2", u"DejaVu Sans", QStringLiteral("שלום 12"), 480, "DejaVuSans\\s+CID TrueType"},
        {u"f3", u"DejaVu Sans", QStringLiteral("مرحبا"), 660, "DejaVuSans\\s+CID TrueType"},
        {u"f4", u"Noto Sans CJK SC", QStringLiteral("中文 Жж 123"), 840, "NotoSansCJKsc-Regular\\s+CID Type 0C"},
        {u"f5", u"C059", QStringLiteral("Grüße Жж"), 1020, "C059-Roman\\s+CID Type 0C"},
    };
    KV::CPtr<CFormLayout> page = NewSizedPage(1, 1800, 1200, 300);
    QStringList names;
    for (const auto& field : fields) {
        auto* entry = Add<CEntryFieldBaseBlock>(page.Ptr(), BT_EntryField, KV::CRect(50, field.top, 1500, field.top + 120));
        entry->SetFontName(KV::CUnicodeString(field.face));
        Bind(entry, field.uid, field.uid);
        names << Q(ExportTools::MakeExportFieldName(entry));
    }
    CPdfFormDescription description;
    description.responseTypes = AllButtons(0);
    description.responseTypes.hasClearButton = false;
    description.responseTypes.submitByEmailButtonText = KV::CUnicodeString(u"\u041F\u043E\u0447\u0442\u0430");
    description.responseTypes.submitByHttpButtonText = KV::CUnicodeString(u"\u05E9\u05DC\u05D7");
    description.dataModel = model.Ptr();
    const std::vector<std::pair<CXfaRect, QString>> buttons = ButtonRects(page.Ptr(), model.Ptr(),
        description.responseTypes);
    ASSERT_EQ(buttons.size(), 2u);
    const QString saved = folder.path() + QStringLiteral("/filled.pdf");
    // The letters of a text, in any order: a reader may give right-to-left
    // text in either order.
    const auto letters = [](QString text) {
        text.remove(QRegularExpression(QStringLiteral("[\\s\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\f]")));
        std::sort(text.begin(), text.end());
        return text;
    };
    // What a region of the page (points from the top left) reads as, by poppler.
    const auto readAt = [&](double x0, double top, double x1, double bottom) {
        const CToolRun text = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-x"), QString::number(int(x0)),
            QStringLiteral("-y"), QString::number(int(top)), QStringLiteral("-W"), QString::number(int(x1 - x0) + 1),
            QStringLiteral("-H"), QString::number(int(bottom - top) + 1), QStringLiteral("-enc"),
            QStringLiteral("UTF-8"), saved, QStringLiteral("-")});
        EXPECT_EQ(text.exitCode, 0) << text.errors.toStdString();
        return QString::fromUtf8(text.output);
    };
    // Dark pixels of a 72 dpi picture inside a region, its edges left out.
    const auto inkIn = [](const QImage& picture, double x0, double top, double x1, double bottom) {
        int ink = 0;
        for (int x = int(x0) + 3; x < int(x1) - 3; ++x) {
            for (int y = int(top) + 3; y < int(bottom) - 3; ++y) {
                ink += qGray(picture.pixel(x, y)) < 100 ? 1 : 0;
            }
        }
        return ink;
    };
    for (const bool pdfa : {false, true}) {
        SCOPED_TRACE(pdfa ? "PDF/A" : "interactive");
        CPdfExportSettings settings;
        settings.isPdfa = pdfa;
        ExportWith({page.Ptr()}, &description, settings);
        ExpectQpdfCheckClean(Target());
        const CToolRun fonts = RunTool(QStringLiteral("pdffonts"), {Target()});
        EXPECT_TRUE(fonts.errors.isEmpty()) << fonts.errors.toStdString();
        for (const auto& field : fields) {
            // Embedded, as a subset, with a ToUnicode map.
            EXPECT_TRUE(QString::fromUtf8(fonts.output)
                            .contains(QRegularExpression(QStringLiteral("\\+") + QLatin1String(field.listed)
                                + QStringLiteral("\\s+Identity-H\\s+yes\\s+yes\\s+yes"))))
                << field.listed << "\n"
                << fonts.output.toStdString();
        }
        // Filled, saved, and the saved file drawn by pdf.js in one read.
        const QString pdfJsPicture = folder.path() + QStringLiteral("/pdfjs.png");
        QStringList arguments{Target(), saved, QStringLiteral("--draw"), QStringLiteral("72"), pdfJsPicture};
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            arguments << names[static_cast<int>(i)] + QLatin1Char('=') + fields[i].value;
        }
        const CToolRun fill = RunPdfJs(QStringLiteral("fill"), arguments);
        ASSERT_EQ(fill.exitCode, 0) << fill.errors.toStdString();
        ExpectQpdfCheckClean(saved);
        const QImage poppler = Render(saved);
        ASSERT_FALSE(poppler.isNull());
        const QImage pdfJs(pdfJsPicture);
        ASSERT_FALSE(pdfJs.isNull());
        for (const auto& field : fields) {
            SCOPED_TRACE(field.value.toStdString());
            // 300 dots a page unit: the field from 12 points, its top and
            // bottom in points from the top.
            const double top = field.top * 72.0 / 300;
            const double bottom = (field.top + 120) * 72.0 / 300;
            EXPECT_EQ(letters(readAt(12, top, 360, bottom)), letters(field.value));
            EXPECT_GT(inkIn(poppler, 12, top, 360, bottom), 20);
            EXPECT_GT(inkIn(pdfJs, 12, top, 360, bottom), 20);
        }
        for (const auto& [r, caption] : buttons) {
            SCOPED_TRACE(caption.toStdString());
            EXPECT_EQ(letters(readAt(r.x0, 288 - r.y1, r.x1, 288 - r.y0)), letters(caption));
        }
        QFile::remove(saved);
    }
}

TEST_F(PdfFormExport, ButtonsShowOnTheScreenAndLeaveThePrintedPageAlone)
{
    // The buttons are not printed: over the page's corners they would hide
    // the anchor a scanned page is placed by. Ghostscript draws the page as
    // printed: it equals the same export without buttons, pixel for pixel.
    KV::CPtr<CFormLayout> page = NewPage(1);
    Add<CEntryFieldBaseBlock>(page.Ptr(), BT_EntryField, KV::CRect(50, 500, 650, 600));
    Add<CBaseBlock>(page.Ptr(), BT_Anchor, KV::CRect(60, 50, 240, 230));
    const CPdfResponseTypes responseTypes = AllButtons(2);
    ExportCheckedForm({page.Ptr()}, responseTypes);
    const QString without = folder.path() + QStringLiteral("/without.pdf");
    CPdfFormDescription noButtons;
    noButtons.dataModel = model.Ptr();
    ExportWith({page.Ptr()}, &noButtons, CPdfExportSettings(), KV::CUnicodeString(), without);
    const auto printed = [&](const QString& file) {
        const QString png = file + QStringLiteral(".png");
        const CToolRun run = RunTool(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"),
            QStringLiteral("-dBATCH"), QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=png16m"),
            QStringLiteral("-dPrinted"), QStringLiteral("-r72"), QStringLiteral("-sOutputFile=") + png, file});
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString() << run.errors.toStdString();
        return QImage(png).convertToFormat(QImage::Format_RGB32);
    };
    const QImage paper = printed(Target());
    const QImage bare = printed(without);
    ASSERT_FALSE(paper.isNull());
    ASSERT_EQ(paper.size(), bare.size());
    const std::vector<std::pair<CXfaRect, QString>> buttons = ButtonRects(page.Ptr(), model.Ptr(), responseTypes);
    ASSERT_EQ(buttons.size(), 6u);
    // The anchor stands under the first button; it is drawn dark on paper.
    EXPECT_LT(GrayAt(paper, 30, 288 - 30), 100);
    int differing = 0;
    for (int y = 0; y < paper.height(); ++y) {
        for (int x = 0; x < paper.width(); ++x) {
            differing += paper.pixel(x, y) != bare.pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
    // The screen shows every button's grey box.
    const QImage screen = Render(Target());
    for (const auto& [r, caption] : buttons) {
        if (r.x1 < 216) {
            EXPECT_NEAR(GrayAt(screen, r.x1 - 2, (r.y0 + r.y1) / 2), 191, 25) << caption.toStdString();
        }
    }
    // The push buttons' widgets have no print flag; the other widgets keep it.
    const QJsonObject objects = Objects(Target());
    int widgets = 0;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const QJsonObject value = it.value().toObject().value(QStringLiteral("value")).toObject();
        if (value.value(QStringLiteral("/Subtype")).toString() == QStringLiteral("/Widget")) {
            const bool push = (value.value(QStringLiteral("/Ff")).toInt() & 65536) != 0;
            EXPECT_EQ((value.value(QStringLiteral("/F")).toInt() & 4) != 0, !push) << it.key().toStdString();
            ++widgets;
        }
    }
    EXPECT_EQ(widgets, 7);
}

TEST_F(PdfFormExport, ARefusedSubmitAddressStopsTheExportAndLeavesNoFile)
{
    KV::CPtr<CFormLayout> page = NewPage(1);
    Add<CEntryFieldBaseBlock>(page.Ptr(), BT_EntryField, KV::CRect(50, 200, 650, 300));
    CPdfFormDescription description;
    description.responseTypes = AllButtons(0);
    description.responseTypes.url = KV::CUnicodeString(u"ftp://forms.example.org/in");
    description.dataModel = model.Ptr();
    EXPECT_THROW(Export({page.Ptr()}, description), KV::CCheckException);
    EXPECT_FALSE(QFile::exists(Target()));
}

// A user who stops the export at its first warning: the warning raises the
// error the progress dialog's cancel raises.
class CStoppingCallback : public IPDFExporterCallback {
public:
    void SetProgress(int) override {}
    int GetProgressRange() override { return 300; }
    void WarnOnce(int) override { KV::GenerateCheck(KV::CError("ERR_VM_PROGRESS_WAS_CANCELED")); }
};

// An export that stops while it lays out a button's caption (the standard
// fonts have no Hebrew letter to draw) leaves no file, and frees what it made
// for the page: the widgets of its fields too, which the sanitizer's leak
// check at the end of the program finds otherwise.
TEST_F(PdfFormExport, AnExportStoppedInAButtonsCaptionLeavesNoFileAndFreesItsWidgets)
{
    KV::CPtr<CFormLayout> page = NewPage(1);
    Add<CEntryFieldBaseBlock>(page.Ptr(), BT_EntryField, KV::CRect(50, 200, 650, 300));
    CPdfFormDescription description;
    description.responseTypes = AllButtons(0);
    description.responseTypes.submitByHttpButtonText = KV::CUnicodeString(u"\u05E9\u05DC\u05D7 (\u05D3\u05D5\u05D0\u05E8)");
    description.dataModel = model.Ptr();
    CPdfExportSettings settings;
    settings.fontMode = CPdfExportSettings::FM_UseStandardFonts;
    CStoppingCallback stopping;
    EXPECT_THROW(ExportWith({page.Ptr()}, &description, settings, KV::CUnicodeString(), QString(), &stopping),
        KV::CCheckException);
    EXPECT_FALSE(QFile::exists(Target()));
}

} // namespace formfieldstest
