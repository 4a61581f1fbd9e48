// The InfoPath template export of a sample form (fields on two pages, in a
// table cell and in a checkmark group, static text with "&", pictures in each
// size mode): the files' bytes, libxml2 parsing and schema validation, the
// manifest's pictures, a rendered picture, the view run through xsltproc, the
// names of awkward field UIDs, a second export on the same day, and a failed
// picture that leaves the earlier export as it was.
#include "InfoPathTestTools.h"

#include "Export/InfoPath/InfoPathExporter.h"
#include "Form/BlocksGroup.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/PictureBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Shared/ExportSupport/Tools/ExportTools.h"
#include "TextLayout/FormatedText.h"
#include "image/ImageInterfaces.h"
#include "kv/SystemInfo.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

namespace infopathtest {

// A fixed clock at noon (UTC) of one day.
class CFixedClock : public KV::ISystemInformation {
public:
    // Template names and namespaces take their date from this clock, so its value must match the
    // "Template-2026-03-04" that a test expects. At noon the date is the same in UTC and in a
    // local time less than twelve hours away.
    KV::CTime CurrentTime() const override { return KV::CTime::FromUtc(2026, 3, 4, 12, 0, 0); }
    KV::CUnicodeString UserName() const override { return KV::CUnicodeString(u"tester"); }
    KV::CUnicodeString ComputerName() const override { return KV::CUnicodeString(u"bench"); }
};

// Gives empty bytes for a file that cannot be opened, so a missing file and an empty one look
// alike; callers that need the file check for content.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each export writes these beside its pictures. The listing check builds its expected names from
// this array, so a further output file must be added here or that check fails.
const char* const TemplateFiles[] = {"manifest.xsf", "myschema.xsd", "template.xml", "sampledata.xml", "view.xsl"};

// Adds to the page fixture a fixed date, a temporary folder and the sample form. A test places
// blocks, calls Export, then reads the results through File.
class InfoPathExport : public CInfoPathFixture {
protected:
    void SetUp() override
    {
        CInfoPathFixture::SetUp();
        // Hands over the address of a member, so TearDown has to take it back before the fixture
        // is destroyed.
        KV::SetSystemInformation(&clock);
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override
    {
        KV::SetSystemInformation(nullptr);
        CInfoPathFixture::TearDown();
    }

    // Binds the block by UID alone, with no model field behind it. Several blocks may carry one
    // UID, which the tests use for a checkmark group and for a field shown twice. The returned
    // pointer is not an owning one.
    IBlock* Bound(int kind, const KV::CRect& rect, const char16_t* uid, std::size_t page = 0)
    {
        IBlock* block = AddBlock(kind, rect, page);
        KV::CheckCast<CShellBlock>(block)->BindToModelFieldRaw(nullptr, KV::CUnicodeString(uid));
        return block;
    }

    // A picture 400 by 100 pixels: blue with a red left quarter.
    KV::CUnicodeString PicturePath()
    {
        const QString path = folder.filePath(QStringLiteral("wide.png"));
        // The file is drawn once per test and then shared by the picture blocks, which differ in
        // rectangle and size mode only.
        if (!QFile::exists(path)) {
            QImage image(400, 100, QImage::Format_RGB32);
            image.fill(QColor(0, 0, 255));
            for (int y = 0; y < 100; ++y) {
                for (int x = 0; x < 100; ++x) {
                    image.setPixel(x, y, qRgb(255, 0, 0));
                }
            }
            // PNG keeps colours exactly, which lets the rendered picture be compared with pure red
            // and blue.
            EXPECT_TRUE(image.save(path));
        }
        return KV::CUnicodeString::FromQString(path);
    }

    CPictureBlock* Picture(const KV::CRect& rect, int mode)
    {
        auto* picture = KV::CheckCast<CPictureBlock>(AddBlock(BT_Picture, rect));
        picture->SetPictureFile(PicturePath(), 0, true);
        picture->SetSizeMode(mode);
        picture->SetAlignment(PIA_Center);
        // The rectangle is set once more after the picture, mode and alignment, so that the block
        // ends at exactly this size whatever those setters do to it. The pixel checks rely on
        // that.
        SetRect(picture, rect);
        return picture;
    }

    // The sample form; the blocks the checks look at are kept.
    void BuildSampleForm()
    {
        // SetUp has already made page 0; this adds page 1, which the calls with a last argument of
        // 1 need.
        pages.push_back(NewPage());
        auto* text = KV::CheckCast<CStaticTextBlock>(AddBlock(BT_StaticText, KV::CRect(100, 100, 900, 200)));
        // Contains the characters that markup must escape; the view test looks for them as
        // "&amp;", "&lt;" and "&gt;".
        text->SetText(KV::CUnicodeString(u"Terms & <conditions>"));
        Bound(BT_EntryField, KV::CRect(100, 250, 900, 350), u"Name");
        auto* agree = KV::CheckCast<CCheckmarkBlock>(Bound(BT_Checkmark, KV::CRect(100, 400, 700, 480), u"Agree"));
        agree->SetCaption(KV::CUnicodeString(u"Red"));
        agree->SetBoxPosition(CBP_Right);
        // Colours the caption character by character, so that the view has a text colour to carry
        // over as "#FF0000".
        for (const KV::CPtr<CFormatedParagraph>& paragraph : agree->GetFormatedText()->GetParagraphs()) {
            for (const auto& character : paragraph->GetChars()) {
                character->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.GetColor()->SetRgbColor(RGB(255, 0, 0)); });
            }
        }
        // A checkmark group of two checkmarks bound to one field.
        Bound(BT_Checkmark, KV::CRect(100, 550, 500, 620), u"Q1");
        Bound(BT_Checkmark, KV::CRect(100, 650, 500, 720), u"Q1");
        IBlocks* list = Page()->GetBlocks();
        KV::CArray<int> members;
        // GroupBlocks takes positions in the block list. The two checkmarks were added last, so
        // they stand at count - 2 and count - 1; a block added between them and this step would
        // shift the group.
        members.Add(list->GetCount() - 2);
        members.Add(list->GetCount() - 1);
        list->GroupBlocks(members);
        // A table with a checkmark in a cell.
        CTableBlock* table = AddTable(KV::CRect(1000, 100, 1800, 500), 2, 2);
        // Row and column count from zero, so 1, 1 is the lower right cell of the two by two table.
        table->SetCellBlock(Bound(BT_Checkmark, KV::CRect(0, 0, 200, 80), u"InTable"), 1, 1);
        AddBlock(BT_Separator, KV::CRect(100, 800, 1800, 820));
        // A 400 by 400 block for a 400 by 100 picture: zooming must leave free bands, which the
        // pixel checks then measure.
        zoomed = Picture(KV::CRect(100, 900, 500, 1300), PSM_Zoom);
        // The block needs a background of its own, here pure green, to tell the bands from the
        // page and from the picture's red and blue.
        zoomed->SetSameAsFormBackground(false);
        zoomed->GetColorInfo()->SetRgbColor(RGB(0, 255, 0));
        Picture(KV::CRect(600, 900, 800, 1000), PSM_Clip);
        Picture(KV::CRect(900, 900, 1300, 1000), PSM_Stretch);
        Bound(BT_EntryField, KV::CRect(100, 100, 900, 200), u"Second", 1);
        Bound(BT_DateField, KV::CRect(100, 300, 900, 400), u"When", 1);
        // The field of page 1 shown again: declared once.
        Bound(BT_EntryField, KV::CRect(100, 500, 900, 600), u"Name", 1);
    }

    // Passes the pages in their order as plain pointers. The fixture's list keeps owning them, so
    // it has to outlive the exporter.
    KV::CArray<ILayout*> Pages() const
    {
        KV::CArray<ILayout*> result;
        for (const auto& page : pages) {
            result.Add(page.Ptr());
        }
        return result;
    }
    // A subfolder keeps the export apart from "wide.png", which lies in the temporary folder
    // itself and would otherwise show up in the listings of written files.
    QString TemplateFolder() const { return folder.filePath(QStringLiteral("Order")); }
    QString File(const char* name) const { return TemplateFolder() + u'/' + QString::fromLatin1(name); }
    // Makes a new exporter on each call, so the pages are taken as they are at that moment. An
    // exception from the export goes through to the test.
    void Export()
    {
        CInfoPathExporter exporter(KV::CUnicodeString::FromQString(TemplateFolder()), Pages());
        exporter.Export();
    }

    CFixedClock clock;
    QTemporaryDir folder;
    // Null until BuildSampleForm has run; the exported file of this block is found by its id text.
    CPictureBlock* zoomed = nullptr;
};

// An exit code of -1 stands for a program that did not start, did not finish in time or crashed.
struct CTool {
    int exitCode;
    QByteArray output;
};

// Runs the program to its end and keeps standard output only, so warnings on standard error do not
// mix into the HTML that a test goes on to parse.
CTool RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // False after a minute, and also when the program could not be started, so a machine without
    // the tool gets -1 here.
    if (!process.waitForFinished(60000)) {
        return {-1, QByteArray()};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput()};
}

// Goes from the bytes of each file to the whole: encoding and line ends, parsing, schema
// validation, field order, the manifest's pictures, the folder's listing and last the pixels of
// one picture.
TEST_F(InfoPathExport, ASampleFormGivesFiveWellFormedFilesAndAValidTemplate)
{
    BuildSampleForm();
    Export();
    QStringList expected;
    for (const char* name : TemplateFiles) {
        SCOPED_TRACE(name);
        const QByteArray bytes = ReadAll(File(name));
        ASSERT_FALSE(bytes.isEmpty());
        expected << QString::fromLatin1(name);
        // The byte order mark comes first, then the declaration, ended by CR LF. The last hex
        // escape stops at "<", which is no hex digit.
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
        EXPECT_FALSE(bytes.endsWith("\r\n"));
        // Every line end is CR LF.
        EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
        // XML_PARSE_NONET keeps the parser from fetching anything over the network. A failed parse
        // gives null, which xmlFreeDoc accepts, so the loop can go on to the next file.
        xmlDocPtr document = xmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), name, nullptr, XML_PARSE_NONET);
        EXPECT_NE(document, nullptr);
        xmlFreeDoc(document);
    }

    // The schema compiles and the empty instance and the sample data
    // validate against it, in libxml2 and in xmllint.
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(File("myschema.xsd").toUtf8().constData());
    xmlSchemaPtr schema = xmlSchemaParse(parser);
    ASSERT_NE(schema, nullptr);
    xmlSchemaValidCtxtPtr validator = xmlSchemaNewValidCtxt(schema);
    for (const char* name : {"template.xml", "sampledata.xml"}) {
        SCOPED_TRACE(name);
        xmlDocPtr instance = xmlReadFile(File(name).toUtf8().constData(), nullptr, XML_PARSE_NONET);
        ASSERT_NE(instance, nullptr);
        // Zero means valid; a positive result is a validation error and a negative one a failure
        // inside the library.
        EXPECT_EQ(xmlSchemaValidateDoc(validator, instance), 0);
        xmlFreeDoc(instance);
        QProcess lint;
        // xmllint reports on standard error; merging the channels brings its text into the failure
        // message below.
        lint.setProcessChannelMode(QProcess::MergedChannels);
        lint.start(QStringLiteral("xmllint"),
            {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--schema"), File("myschema.xsd"), File(name)});
        ASSERT_TRUE(lint.waitForFinished(60000));
        EXPECT_EQ(lint.exitCode(), 0) << lint.readAll().toStdString();
    }
    // The validation context refers to the schema, so it is freed first.
    xmlSchemaFreeValidCtxt(validator);
    xmlSchemaFree(schema);
    xmlSchemaFreeParserCtxt(parser);

    // Fields in page order and block-list order, members of groups and
    // table cells included; checkmarks hold "false".
    const QByteArray instanceText = ReadAll(File("template.xml"));
    // The two checkmarks bound to Q1 become separate elements, ending in _0 and _1. For the
    // table's checkmark only the start of the name is compared, so its further suffix stays open.
    const QList<QByteArray> order = {"<my:VM_field_Name/>", "<my:VM_field_Agree>false</my:VM_field_Agree>",
        "<my:VM_field_Q1_0>false", "<my:VM_field_Q1_1>false", "<my:VM_field_InTable_", "<my:VM_field_Second/>",
        "<my:VM_field_When/>"};
    // Name is shown on both pages yet must stand in the instance once.
    EXPECT_EQ(instanceText.count("<my:VM_field_Name/>"), 1);
    qsizetype at = 0;
    for (const QByteArray& field : order) {
        const qsizetype found = instanceText.indexOf(field, at);
        // Passes when the field is found at or after the previous one. A missing field gives -1,
        // which fails even at the start, where at - 1 is -1 too.
        EXPECT_GT(found, at - 1) << field.constData();
        // After a missing field the search stays where it was, so one gap does not make the later
        // fields fail as well.
        at = found < 0 ? at : found;
    }

    // The manifest lists the three pictures, which lie beside it.
    const QByteArray manifest = ReadAll(File("manifest.xsf"));
    const QStringList pictures = QDir(TemplateFolder()).entryList({QStringLiteral("*.png")}, QDir::Files);
    EXPECT_EQ(pictures.size(), 3);
    for (const QString& picture : pictures) {
        EXPECT_TRUE(manifest.contains("<xsf:file name=\"" + picture.toLatin1() + "\"></xsf:file>")) << picture.toStdString();
    }
    EXPECT_TRUE(manifest.contains("<xsf:property name=\"lang\" type=\"string\" value=\"1033\">"));
    expected << pictures;
    expected.sort();
    // Hidden files are listed too, so that a leftover temporary file with a leading dot is
    // noticed. Both lists are sorted because they are compared element by element.
    QStringList written = QDir(TemplateFolder()).entryList(QDir::Files | QDir::Hidden);
    written.sort();
    EXPECT_EQ(written, expected) << "no temporary file stays behind";

    // The zoomed picture, four times wider than high, centred in a square
    // block: the block's size, bands of its green background above and below.
    const QImage zoom(File((zoomed->GetIdText().ToUtf8() + ".png").c_str()));
    ASSERT_FALSE(zoom.isNull());
    EXPECT_EQ(zoom.size(), QSize(400, 400));
    // The picture fits the width at full size, leaving 400 - 100 = 300 rows, 150 above and 150
    // below. Row 149 is thus the last green one above, rows 150 to 249 are picture, and row 250 is
    // green again.
    EXPECT_EQ(zoom.pixelColor(200, 20), QColor(0, 255, 0));
    EXPECT_EQ(zoom.pixelColor(200, 149), QColor(0, 255, 0));
    EXPECT_EQ(zoom.pixelColor(200, 150), QColor(0, 0, 255));
    EXPECT_EQ(zoom.pixelColor(200, 250), QColor(0, 255, 0));
    // The red quarter covers columns 0 to 99, so column 20 is red and column 300 blue; a mirrored
    // picture would fail here.
    EXPECT_EQ(zoom.pixelColor(20, 200), QColor(255, 0, 0));
    EXPECT_EQ(zoom.pixelColor(300, 200), QColor(0, 0, 255));
}

// Runs the exported view as a browser would get it: xsltproc applies it to the empty instance, and
// the resulting HTML is searched as text and then parsed to count the page tables.
TEST_F(InfoPathExport, TheViewTransformsTheTemplateIntoOneTablePerPageWithItsControls)
{
    BuildSampleForm();
    Export();
    const CTool xslt = RunTool(QStringLiteral("xsltproc"), {File("view.xsl"), File("template.xml")});
    ASSERT_EQ(xslt.exitCode, 0);
    const QByteArray html = xslt.output;
    // Entry and date fields; checkmarks on the page, in the table cell and
    // in the blocks group (as a list-type checkmark group makes them).
    EXPECT_EQ(html.count("class=\"xdTextBox\""), 4);
    // Agree, the two members of Q1 and InTable make four check boxes. The four text boxes above
    // are Name, Second, When and Name once more.
    EXPECT_EQ(html.count("type=\"checkbox\""), 4);
    // Every field of the template has its control, so all of it can be filled.
    xmlDocPtr instance = xmlReadFile(File("template.xml").toUtf8().constData(), nullptr, XML_PARSE_NONET);
    ASSERT_NE(instance, nullptr);
    int fields = 0;
    for (xmlNodePtr field = xmlDocGetRootElement(instance)->children; field != nullptr; field = field->next) {
        // White space between the elements forms text nodes, which are skipped.
        if (field->type == XML_ELEMENT_NODE) {
            ++fields;
            // libxml2 keeps the prefix apart from the node's name, so "my:" is put back to match
            // the binding.
            const QByteArray binding = "xd:binding=\"my:" + QByteArray(reinterpret_cast<const char*>(field->name)) + '"';
            EXPECT_TRUE(html.contains(binding)) << binding.constData();
        }
    }
    xmlFreeDoc(instance);
    // Seven fields for eight controls, since Name has two.
    EXPECT_EQ(fields, 7);
    EXPECT_TRUE(html.contains("#FF0000"));
    EXPECT_TRUE(html.contains("Terms &amp; &lt;conditions&gt;"));
    // The HTML parser recovers from markup it does not know; its messages are switched off, as
    // only the tree matters here.
    htmlDocPtr document = htmlReadMemory(html.constData(), static_cast<int>(html.size()), "view.html", "UTF-8",
        HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    ASSERT_NE(document, nullptr);
    int tables = 0;
    for (xmlNodePtr node = xmlDocGetRootElement(document)->children; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST "body") == 0) {
            for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
                // Looks at direct children of the body only, so tables nested in a page's cells do
                // not count. The comparison adds 1 or 0.
                tables += child->type == XML_ELEMENT_NODE && xmlStrcmp(child->name, BAD_CAST "table") == 0;
            }
        }
    }
    EXPECT_EQ(tables, 2);
    xmlFreeDoc(document);
}

// The UIDs hold a blank, an ampersand, a leading digit, a colon and a character outside the basic
// plane, each a problem in an element name if taken over raw.
TEST_F(InfoPathExport, AwkwardFieldUidsGiveValidElementNames)
{
    for (const char16_t* uid : {u"a b", u"x&y", u"1st", u"q:1", u"\U0001F600"}) {
        IBlock* block = Bound(BT_EntryField, KV::CRect(100, 100, 300, 200), uid);
        const std::string name = ExportTools::MakeExportFieldName(block).ToUtf8();
        // Zero means a valid name. An NCName may hold no colon, so "q:1" has to be changed too, or
        // it would read as a prefix. The second argument 0 allows no surrounding blanks.
        EXPECT_EQ(xmlValidateNCName(BAD_CAST name.c_str(), 0), 0) << name;
    }
    IBlock* block = Bound(BT_EntryField, KV::CRect(100, 100, 300, 200), u"a b");
    // The blank, hexadecimal 20, turns into "_20" between the two letters.
    EXPECT_EQ(ExportTools::MakeExportFieldName(block), KV::CUnicodeString(u"VM_field_a_20b"));
    // The same UID now belongs to an entry field and a checkmark; the files must still parse.
    Bound(BT_Checkmark, KV::CRect(100, 300, 300, 400), u"x&y");
    Export();
    for (const char* name : TemplateFiles) {
        xmlDocPtr document = xmlReadFile(File(name).toUtf8().constData(), nullptr, XML_PARSE_NONET);
        EXPECT_NE(document, nullptr) << name;
        xmlFreeDoc(document);
    }
}

TEST_F(InfoPathExport, TwoExportsOnOneDayGiveTheSameNamespaceAndReplaceTheFiles)
{
    Bound(BT_EntryField, KV::CRect(100, 100, 900, 200), u"Name");
    CInfoPathExporter first(KV::CUnicodeString::FromQString(TemplateFolder()), Pages());
    // The name is there before Export is called, and its date is that of the fixed clock.
    EXPECT_EQ(first.GetTemplateName(), KV::CUnicodeString(u"Template-2026-03-04"));
    first.Export();
    // Has to be read before the second export, which writes to the same path.
    const QByteArray schema = ReadAll(File("myschema.xsd"));
    CInfoPathExporter second(KV::CUnicodeString::FromQString(TemplateFolder()), Pages());
    EXPECT_EQ(second.GetTemplateNamespace(), first.GetTemplateNamespace());
    second.Export();
    EXPECT_EQ(ReadAll(File("myschema.xsd")), schema);
    EXPECT_TRUE(schema.contains(first.GetTemplateNamespace().ToUtf8().c_str()));
}

// ----- A picture that cannot be written -------------------------------------------------

// The image services with a PNG format whose writer fails half-way.
class CFailingPngFormat : public Image::IPngImageFileFormat {
public:
    // Wraps the real format, which answers everything but the type and the making of a writer.
    explicit CFailingPngFormat(KV::CPtr<Image::IImageFileFormat> real) : real(real) {}
    int GetType() const override { return Image::FF_Png; }
    void GetExtensions(KV::CArray<KV::CUnicodeString>& extensions) const override { real->GetExtensions(extensions); }
    KV::CUnicodeString GetText() const override { return real->GetText(); }
    bool CanOpen(int what) const override { return real->CanOpen(what); }
    bool CanSave(int what) const override { return real->CanSave(what); }
    // Leaves a broken file on disk and then throws on every path, so the exporter meets both an
    // exception and a partial file to clear away. Unwinding closes the file, so its bytes are
    // written by the time the caller sees the exception.
    KV::CPtr<Image::IImageWriter> CreateWriter(const KV::CUnicodeString& path) override
    {
        QFile file(path.ToQString());
        if (file.open(QIODevice::WriteOnly)) {
            file.write("\x89PNG half");
        }
        KV::ThrowFileException(KV::FE_DiskFull, path);
    }
    bool IsSaveModeSupported(int mode) const override
    {
        // The real format is held by its general interface, which has to be cast to the modal one
        // for the save mode calls.
        return KV::CheckCast<Image::IModalImageFileFormat>(real.Ptr())->IsSaveModeSupported(mode);
    }
    KV::CPtr<Image::ISaveOptions> GetSaveOptions() override
    {
        return KV::CheckCast<Image::IModalImageFileFormat>(real.Ptr())->GetSaveOptions();
    }

private:
    KV::CPtr<Image::IImageFileFormat> real;
};

class CFailingFormats : public Image::IImageFileFormats {
public:
    explicit CFailingFormats(KV::CPtr<Image::IImageFileFormats> real) : real(real) {}
    int GetCount() const override { return real->GetCount(); }
    // Formats reached by index are the real ones; the failing format comes only from GetFormat
    // with FF_Png.
    KV::CPtr<Image::IImageFileFormat> GetAt(int index) override { return real->GetAt(index); }
    KV::CPtr<Image::IImageFileFormat> GetFormat(int type) override
    {
        if (type == Image::FF_Png) {
            return KV::CPtr<Image::IImageFileFormat>(new CFailingPngFormat(real->GetFormat(type)));
        }
        return real->GetFormat(type);
    }

private:
    KV::CPtr<Image::IImageFileFormats> real;
};

// Stands in for the image services under their registered name. Pictures are still opened and
// drawn by the real services, so the failure comes at writing a PNG and not before.
class CFailingPngServices : public Image::IImageServices {
public:
    // The registration below is given only the class and a name, no instance, so the real services
    // are handed over through this static. It must be set before the first call and is cleared
    // afterwards.
    static KV::CPtr<Image::IImageServices>& Real()
    {
        static KV::CPtr<Image::IImageServices> real;
        return real;
    }
    int ClassifyFile(const KV::CUnicodeString& path) override { return Real()->ClassifyFile(path); }
    KV::CPtr<Image::IImageFileFormats> GetFileFormats() override
    {
        return KV::CPtr<Image::IImageFileFormats>(new CFailingFormats(Real()->GetFileFormats()));
    }
    KV::CPtr<Image::IImageFile> OpenImageFile(const KV::CUnicodeString& path) override
    {
        return Real()->OpenImageFile(path);
    }
    KV::CPtr<Image::IImage> CreateImageFromBitmap(HBITMAP bitmap, int x, int y) override
    {
        return Real()->CreateImageFromBitmap(bitmap, x, y);
    }
    HBITMAP CreateBitmapFromImage(Image::IImage* image) override { return Real()->CreateBitmapFromImage(image); }
    KV::CPtr<Image::IImage> CreateImage(int width, int height, int colorType, int x, int y) override
    {
        return Real()->CreateImage(width, height, colorType, x, y);
    }
    KV::CPtr<Image::IImageDocument> CreateImageDocument(Image::IImagePage* page, Image::ICreateDocumentMode* mode,
        const KV::CUnicodeString& workingFolder) override
    {
        return Real()->CreateImageDocument(page, mode, workingFolder);
    }
};

// Exports once, changes the form, exports again with the failing PNG writer and compares the
// folder before and after.
TEST_F(InfoPathExport, AFailedPictureLeavesTheEarlierExportByteForByte)
{
    BuildSampleForm();
    Export();
    QMap<QString, QByteArray> before;
    for (const QString& name : QDir(TemplateFolder()).entryList(QDir::Files)) {
        before[name] = ReadAll(TemplateFolder() + u'/' + name);
    }
    // The form changes; its export fails at a picture.
    Bound(BT_EntryField, KV::CRect(100, 1400, 900, 1500), u"Later");
    // Must come before the registration: after it the same name would give the failing class,
    // which would then call itself.
    CFailingPngServices::Real() = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    {
        KV::CObjectRegistration<CFailingPngServices> failing(u"Image.ImageServices");
        // The file exception must reach the caller; an export that swallowed it would leave the
        // user thinking it had succeeded.
        EXPECT_THROW(Export(), KV::CFileException);
    }
    // Comes after the scope that ended the failing registration, so the name leads to the real
    // library again.
    Image::RegisterImageLibrary();
    // Lets go of the real services, which the static would otherwise hold until the program ends.
    CFailingPngServices::Real() = nullptr;
    QMap<QString, QByteArray> after;
    // Hidden files are included here, so a temporary file left by the failed export is an extra
    // entry and makes the maps differ.
    for (const QString& name : QDir(TemplateFolder()).entryList(QDir::Files | QDir::Hidden)) {
        after[name] = ReadAll(TemplateFolder() + u'/' + name);
    }
    EXPECT_EQ(after, before);
}

} // namespace infopathtest
