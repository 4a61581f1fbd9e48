// The XML form description writer: value tables, progress, the document it
// writes (checked through libxml2 and xmllint), its failure rules, and the
// page pictures.
#include "FormFileTestTools.h"

#include "FormFile/Xvm/XvmPictures.h"
#include "FormFile/Xvm/XvmValueTables.h"
#include "FormFile/Xvm/XvmWriter.h"

#include "Form/BlocksLinks.h"
#include "Form/Blocks/IdentifierBlock.h"
#include "Form/Blocks/BarcodeGenerator.h"
#include "Form/Blocks/StaticText.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "DocumentModel/DocModelNode.h"
#include "Layout/XvmPictureSource.h"
#include "Rules/RuleDef.h"
#include "Rules/TextRules.h"
#include "Shared/ProgressIndicator.h"
#include "TextLayout/FormatedText.h"
#include "image/ImageLibrary.h"
#include "kv/File.h"
#include "kv/Setup.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpathInternals.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using formtest::ErrorOf;
using formtest::ReadBytes;
using formtest::WriteBytes;
using KV::CRect;
using KV::CUnicodeString;

// Saves a small plain picture per page through the image library, in the
// borrowed save format; can fail after the first page.
class CPlainPictureSource : public IXvmPictureSource {
public:
    // A depth counter, not a flag: SavePagePictures expects exactly 1, so the writer has to open
    // one no-redraw section around the call, and a missing or nested Begin shows as 0 or 2.
    void BeginNoRedraw() override { ++noRedraw; }
    void EndNoRedraw() override { --noRedraw; }
    void SavePagePictures(CFormFile* form, const KV::CArray<CUnicodeString>& files, int colorType) override
    {
        EXPECT_EQ(colorType, 0);
        EXPECT_EQ(noRedraw, 1);
        EXPECT_EQ(files.Size(), form->GetPageCount());
        // Both forms of the save format are noted before a picture is made, so an export that
        // fails on its second picture still leaves its entry behind.
        formats.push_back(GetBwSaveImageFormat());
        storedFormats.push_back(GetBwSaveImageFormatText());
        for (int i = 0; i < files.Size(); ++i) {
            if (largeFirst && i == 0) {
                // 400000 bytes of filler. The writer turns them into 800000 hex digits, the figure
                // the cancelling test measures the partial file against.
                WriteBytes(files[i], std::string(400000, 'x'));
                continue;
            }
            if (failAfterFirst && i == 1) {
                // Thrown with the first picture already on disk, so the writer's clean-up has
                // something to remove.
                KV::GenerateCheck(KV::CError("ERR_VM_PROGRESS_WAS_CANCELED"));
            }
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(Qt::white);
            // The painter is a temporary that ends with this statement. Painting has to be over
            // before the image is saved on the next line.
            QPainter(&image).fillRect(8, 8, 20, 10, i == 0 ? Qt::black : Qt::gray);
            SaveXvmPagePicture(image, 300, GetBwSaveImageFormat(), files[i]);
        }
    }

    int noRedraw = 0;
    bool failAfterFirst = false;
    // Bytes enough for the first page's part to reach the file before the
    // second page is built (not a picture: the writer only copies them).
    bool largeFirst = false;
    // One entry for a whole export, not one for a page, because a single SavePagePictures call
    // covers the whole list of files.
    std::vector<int> formats;
    // The stored setting's text while the pictures are saved.
    std::vector<CUnicodeString> storedFormats;
};

// Positions and ranges the writer reports.
class CRecordingIndicator : public IProgressIndicator {
public:
    int GetRange() const override { return range; }
    void SetRange(int value) override { range = value; }
    void SetPosition(int value) override { positions.push_back(value); }
    // Answers 0 before the first report, since back() on an empty vector is undefined.
    int GetPosition() const override { return positions.empty() ? 0 : positions.back(); }

    int range = 100;
    std::vector<int> positions;
};

// A parsed document with XPath queries ("xsd" bound to XML Schema).
class CXPathDocument {
public:
    // Bytes that do not parse leave both pointers null, so a test asserts IsValid() where a broken
    // document should stop it instead of giving a run of failed queries. XML_PARSE_NONET keeps the
    // parser off the network.
    explicit CXPathDocument(const std::string& bytes)
    {
        document = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "xvm", nullptr, XML_PARSE_NONET);
        if (document != nullptr) {
            context = xmlXPathNewContext(document);
            // XPath does not take prefixes from the document being queried. Without this binding
            // an expression such as //xsd:element is an error, even though the file declares the
            // same prefix.
            xmlXPathRegisterNs(context, BAD_CAST "xsd", BAD_CAST "http://www.w3.org/2001/XMLSchema");
        }
    }
    // The context refers to the document, so it is freed first.
    ~CXPathDocument()
    {
        if (context != nullptr) {
            xmlXPathFreeContext(context);
        }
        if (document != nullptr) {
            xmlFreeDoc(document);
        }
    }
    // The two pointers are owned; a copy would free them a second time.
    CXPathDocument(const CXPathDocument&) = delete;
    CXPathDocument& operator=(const CXPathDocument&) = delete;

    bool IsValid() const { return document != nullptr; }

    // The string value of the expression (string(...), count(...) ...).
    std::string Text(const std::string& expression) const
    {
        xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST expression.c_str(), context);
        if (result == nullptr) {
            return "<bad xpath>";
        }
        // The cast covers the kinds of result the tests ask for: a node set gives the text of its
        // first node, or "" when it is empty, and a number such as count(...) gives "1" and not
        // "1.0". The string is allocated by libxml2, so it goes back through xmlFree.
        xmlChar* text = xmlXPathCastToString(result);
        std::string value = reinterpret_cast<const char*>(text);
        xmlFree(text);
        xmlXPathFreeObject(result);
        return value;
    }
    // The string values of every node the expression selects.
    std::vector<std::string> Texts(const std::string& expression) const
    {
        std::vector<std::string> values;
        xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST expression.c_str(), context);
        // A result without a node set comes from an expression that gives a number or a string, or
        // from an empty selection. These give an empty list, as a bad expression does;
        // xmlXPathFreeObject accepts null.
        if (result == nullptr || result->nodesetval == nullptr) {
            xmlXPathFreeObject(result);
            return values;
        }
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            // For an attribute node this is its value with the references resolved, so @name and
            // element text can be read the same way.
            xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
            values.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
            xmlFree(text);
        }
        xmlXPathFreeObject(result);
        return values;
    }
    // The names of the element children of the first node selected.
    std::vector<std::string> ChildNames(const std::string& expression) const
    {
        std::vector<std::string> names;
        xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST expression.c_str(), context);
        if (result != nullptr && result->nodesetval != nullptr && result->nodesetval->nodeNr > 0) {
            for (xmlNodePtr child = result->nodesetval->nodeTab[0]->children; child != nullptr; child = child->next) {
                // The indentation between elements is parsed as text nodes, which this test leaves
                // out. The names keep document order, so comparing the list checks the order of
                // the elements too.
                if (child->type == XML_ELEMENT_NODE) {
                    std::string name = reinterpret_cast<const char*>(child->name);
                    if (child->ns != nullptr && child->ns->prefix != nullptr) {
                        // The prefix is put back because child->name holds the local name alone:
                        // "schema" becomes "xsd:schema".
                        name = reinterpret_cast<const char*>(child->ns->prefix) + (":" + name);
                    }
                    names.push_back(name);
                }
            }
        }
        xmlXPathFreeObject(result);
        return names;
    }

private:
    xmlDocPtr document = nullptr;
    xmlXPathContextPtr context = nullptr;
};

// Runs a tool on a file; its exit code and output.
int RunTool(const QString& program, const QStringList& arguments, std::string* output = nullptr)
{
    // Gives -1 when the tool cannot be started, runs longer than 60 seconds or crashes. The tests
    // expect 0, so they need xmllint and tiffinfo installed.
    QProcess process;
    // Merged so that a tool's error text also appears in the output printed when a check fails.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        return -1;
    }
    if (output != nullptr) {
        *output = process.readAll().toStdString();
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

std::string FromHex(const std::string& hex)
{
    std::string bytes;
    // Takes two digits at a time: "4949" gives the bytes 0x49 0x49. A last digit without a partner
    // is dropped, empty text gives no bytes, and a pair that does not begin with a hex digit makes
    // stoi throw.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

void SetExportSetting(const char16_t* name, const CUnicodeString& value)
{
    // Writes one export setting by name as text. The tests call it before Export because the
    // writer picks the picture format during the export.
    KV::CSetup<CUnicodeString> setup(u"Shell\\Options\\Export", name, CUnicodeString());
    setup.Set(value);
}

// A new form of two pages, which several expected numbers rest on: two Page elements, and page 2
// starting at half of the progress range. The image library is registered first because the
// picture source saves through it.
struct XvmWriter : formtest::FormFixture {
    XvmWriter()
    {
        Image::RegisterImageLibrary();
        form.New();
        form.InsertPage(1, false);
    }

    // Publishing locks the pages: blocks are added before.
    void Publish() { ASSERT_TRUE(form.Publish()); }

    // Returns what is on disk after WriteFile, not a text held in memory. An error from the writer
    // passes through to the caller, where ErrorOf turns it into its name.
    std::string Export(const char* name = "form.xvm", IProgressIndicator* indicator = nullptr)
    {
        CXVMWriter writer(&form, &source);
        writer.WriteFile(Path(name), indicator);
        return ReadBytes(Path(name));
    }

    // The files of the folder other than the named ones.
    std::vector<std::string> OtherFiles(const QString& path, const std::vector<std::string>& known) const
    {
        std::vector<std::string> others;
        // Hidden files are listed too, so a leftover with a leading dot is noticed. Folders are
        // not part of this list.
        for (const QString& entry : QDir(path).entryList(QDir::Files | QDir::Hidden)) {
            if (std::find(known.begin(), known.end(), entry.toStdString()) == known.end()) {
                others.push_back(entry.toStdString());
            }
        }
        return others;
    }

    CPlainPictureSource source;
};

// ---------------------------------------------------------------------------
// Value tables

TEST(XvmValueTables, NamesParseBackAndUnknownNamesAreCheckedErrors)
{
    EXPECT_EQ(GetMarkingTypeXmlName(0), CUnicodeString(u"LettersInComb"));
    EXPECT_EQ(GetMarkingTypeXmlName(4), CUnicodeString(u"LettersInSeparateDottedFrames"));
    EXPECT_EQ(GetVerticalAlignmentXmlName(24), CUnicodeString(u"BaseLine"));
    // Codes within a table are not consecutive: in the vertical alignment table "Bottom" is 8
    // while "BaseLine" is 24. They have to be compared as codes and not used as indexes.
    EXPECT_EQ(ParseVerticalAlignmentXmlName(u"Bottom"), 8);
    EXPECT_EQ(ParseHorizontalAlignmentXmlName(u"Centered"), 6);
    EXPECT_EQ(ParseCornerPositionXmlName(u"BottomLeft"), 3);
    EXPECT_EQ(ParseIdentifierValueXmlName(u"CustomValue"), 2);
    EXPECT_EQ(GetYearSizeXmlName(true), CUnicodeString(u"4"));
    EXPECT_TRUE(ParseBackgroundSizeXmlName(u"InsideMargins"));

    // Fallbacks of the format.
    EXPECT_EQ(ParsePageColorTypeXmlName(u"blackwhite"), 1);
    // Page colour names are matched without regard to case, unlike marking types, where
    // "lettersincomb" is refused below.
    EXPECT_EQ(ParsePageColorTypeXmlName(u"COLOR"), 5);
    // An unknown colour falls back to 1, the code that "blackwhite" gives, so such a value reads
    // as black-and-white and raises no error.
    EXPECT_EQ(ParsePageColorTypeXmlName(u"Purple"), 1);
    EXPECT_EQ(ParseMarkShapeXmlName(u"Star"), 0);
    EXPECT_EQ(ParseLineStyleXmlName(u"Wavy"), 0);
    EXPECT_EQ(ParseCornerStyleXmlName(u"Round"), 0);

    // Bad input is a checked error, never an internal one.
    const struct {
        const char* name;
        std::function<void()> call;
        // The text ErrorOf should return. Names read from XML give ERR_XML_ errors; the last row
        // passes a code from the program's side, and that is "internal".
        const char* error;
    } refused[] = {
        {"marking type", [] { ParseMarkingTypeXmlName(u"lettersincomb"); }, "ERR_XML_UNKNOWN_VALUE"},
        {"barcode type", [] { ParseBarcodeTypeXmlName(u"EAN-13"); }, "ERR_XML_UNKNOWN_VALUE"},
        {"vertical alignment", [] { ParseVerticalAlignmentXmlName(u"Middle"); }, "ERR_XML_UNKNOWN_VALUE"},
        {"horizontal alignment", [] { ParseHorizontalAlignmentXmlName(u""); }, "ERR_XML_UNKNOWN_VALUE"},
        {"background size", [] { ParseBackgroundSizeXmlName(u"Page"); }, "ERR_XML_UNKNOWN_VALUE"},
        {"year size", [] { ParseYearSizeXmlName(u"3"); }, "ERR_XML_UNKNOWN_DATE_FORMAT"},
        {"date order", [] { ParseDateOrderXmlName(u"DMY"); }, "ERR_XML_UNKNOWN_DATE_FORMAT"},
        {"a code outside a table", [] { GetHorizontalAlignmentXmlName(1); }, "internal"},
    };
    // The label is printed on failure, since the loop gives the same source line for each row.
    for (const auto& r : refused) {
        EXPECT_EQ(ErrorOf(r.call), r.error) << r.name;
    }
}

TEST(XvmProgress, TheHolderNarrowsTheRangeAndChecksItsParts)
{
    CRecordingIndicator indicator;
    CProgressIndicatorHolder holder(&indicator);
    EXPECT_EQ(holder.GetSize(), 100);
    holder.SetSubRange(40, 60);
    EXPECT_EQ(holder.GetBegin(), 40);
    // A part of one unit and an empty part are both refused as internal errors, while 40 to 60 was
    // accepted. Code that divides a range has to keep its parts wider than that.
    EXPECT_EQ(ErrorOf([&] { holder.SetSubRange(50, 51); }), "internal");
    EXPECT_EQ(ErrorOf([&] { holder.SetSubRange(0, 0); }), "internal");
    // Resetting goes back to the whole range of the indicator, 100 here, also after the refused
    // calls.
    holder.ResetSubRange();
    EXPECT_EQ(holder.GetSize(), 100);
    // Without an indicator the holder reports a range of 100 and ignores positions. Exports may be
    // run with a null indicator, as Export does by default.
    CProgressIndicatorHolder none(nullptr);
    EXPECT_EQ(none.GetRange(), 100);
    none.SetPosition(5);
}

// ---------------------------------------------------------------------------
// The document

TEST_F(XvmWriter, AnUnpublishedFormIsRefused)
{
    EXPECT_EQ(ErrorOf([&] { Export(); }), "ERR_VM_CAN_NOT_EXPORT_UNPUBLISHED_FORM_TO_XVM");
    // The refusal has to come before the target is created, so neither it nor a partial file is
    // left.
    EXPECT_FALSE(KV::FileSystem::FileExists(Path("form.xvm")));
    EXPECT_TRUE(OtherFiles(folder.path(), {"Orvane"}).empty());
}

TEST_F(XvmWriter, ASampleFormOfEveryKindGivesTheFormatsDocument)
{
    CFormLayout* page = form.GetPage(0);
    // Every kind but the align ruler, which is counted and not written.
    std::map<int, CShellBlock*> blocks;
    // Thirteen kinds, placed from y = 100 in steps of 200. The last begins at 2500 and ends at
    // 2620, inside the page height of 3507.
    const int kinds[] = {BT_StaticText, BT_Checkmark, BT_EntryField, BT_Anchor, BT_Separator, BT_Barcode, BT_Frame,
        BT_Picture, BT_Identifier, BT_DateField, BT_DecimalField, BT_Table, BT_Group};
    int y = 100;
    for (const int kind : kinds) {
        // These four kinds are bound to a field of the model, and they are the 4 FieldUID
        // attributes counted further down.
        const bool field = kind == BT_Checkmark || kind == BT_EntryField || kind == BT_DateField || kind == BT_DecimalField;
        blocks[kind] = field ? AddBoundBlock(0, kind, CRect(100, y, 700, y + 120)) : AddBlock(0, kind, CRect(100, y, 700, y + 120));
        y += 200;
    }
    // Kept out of the map because it takes part in two checks of its own: it is in the Count
    // attribute, but has no item and no link.
    CShellBlock* ruler = AddBlock(0, BT_AlignRuler, CRect(50, 0, 51, 3507));
    auto* text = KV::CheckCast<CStaticTextBlock>(blocks[BT_StaticText]);
    // One character for each longer UTF-8 length: U+00E9 takes 2 bytes and U+20AC takes 3. U+1D11E
    // takes 4 and is a surrogate pair in UTF-16, so the writer has to join the halves before
    // encoding.
    text->SetText(u"caf\u00E9 \u20AC \U0001D11E");
    auto* identifier = KV::CheckCast<CIdentifierBlock>(blocks[BT_Identifier]);
    identifier->SetValueType(VT_CustomValue);
    // Twelve digits for a thirteen-digit code. The file shows 0123456789012, filled with a zero on
    // the left. Its last digit is also the right EAN-13 check digit: for 012345678901 the weighted
    // sum is 20 + 3 * 26 = 98, and 2 brings it to 100.
    identifier->SetCustomValue(u"123456789012");
    CShellBlock* second = AddBlock(0, BT_Identifier, CRect(800, 100, 1500, 400));
    auto* ean8 = KV::CheckCast<CIdentifierBlock>(second);
    ean8->SetBarcodeType(BK_EAN8);
    ean8->SetValueType(VT_CustomValue);
    // Three digits for an EAN-8 code: the written value has 8 characters and has to equal
    // GetFullCode(), not the text given here.
    ean8->SetCustomValue(u"123");
    auto* first = KV::CheckCast<CBaseBlock>(blocks[BT_Frame]);
    page->GetLinks().AddLink(first, KV::CheckCast<CBaseBlock>(blocks[BT_Separator]));
    // A link to a block that is not written would point at an identifier missing from the file, so
    // of these two links the document keeps the one to the separator.
    page->GetLinks().AddLink(first, KV::CheckCast<CBaseBlock>(ruler));
    // Taken once the last block is added, with the ruler included, so the expected counts follow
    // the list of kinds when it is extended.
    const int blockCount = page->GetBlocks()->GetCount();
    Publish();
    SetExportSetting(u"XVMImageFormat", u"Tiff");

    const std::string bytes = Export();
    // Text form: no declaration, TAB indentation, CR line ends only, and UTF-8
    // sequences of 2, 3 and 4 bytes.
    EXPECT_EQ(bytes.rfind("<XVM ", 0), 0u);
    // Form is the child of the root, so its line begins with one TAB right after the CR.
    EXPECT_NE(bytes.find("\r\t<Form "), std::string::npos);
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    EXPECT_NE(bytes.find("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E"), std::string::npos);
    EXPECT_EQ(RunTool("xmllint", {"--noout", folder.filePath("form.xvm")}), 0);

    const CXPathDocument xml(bytes);
    ASSERT_TRUE(xml.IsValid());
    EXPECT_EQ(xml.Text("string(/XVM/@Version)"), "2.5");
    EXPECT_EQ(xml.Text("string(/XVM/@CreatedByVersion)"), "10.0");
    EXPECT_NE(xml.Text("string(/XVM/@CreatedBy)").find(" (build 1134)"), std::string::npos);
    // The length alone is checked, because the date itself changes from day to day.
    EXPECT_EQ(xml.Text("string-length(/XVM/@CreatedOn)"), "10");
    EXPECT_EQ(xml.Text("string(/XVM/Form/@FormDefId)"), form.GetFormIdWithCheckDigit().ToUtf8());
    EXPECT_EQ(xml.ChildNames("/XVM/Form"), (std::vector<std::string>{"xsd:schema", "RuleDefs", "Page", "Page"}));
    EXPECT_EQ(xml.ChildNames("/XVM/Form/Page[1]"),
        (std::vector<std::string>{"PublishTime", "PageColorType", "PageSizeFormat", "PageOrientation", "Resolution",
            "Size", "Image", "BackgroundColor", "Margins", "FormBackgroundSize", "FormItems", "BlocksLinks"}));
    // A4 is 210 by 297 mm. At 300 dots per inch that is 2480.3 by 3507.9, cut down to whole dots.
    EXPECT_EQ(xml.Text("string(/XVM/Form/Page[1]/Size/Width)"), "2480");
    EXPECT_EQ(xml.Text("string(/XVM/Form/Page[1]/Size/Height)"), "3507");
    EXPECT_EQ(xml.Text("string(/XVM/Form/Page[1]/PageSizeFormat)"), "A4");
    // Page numbers in the file start at 1, as XPath positions do, while GetPage counts from 0:
    // Page[2] is GetPage(1).
    EXPECT_EQ(xml.Text("string(/XVM/Form/Page[2]/@Number)"), "2");

    // "Count" includes the align ruler; the items and the links leave it out.
    EXPECT_EQ(xml.Text("string(/XVM/Form/Page[1]/FormItems/@Count)"), std::to_string(blockCount));
    EXPECT_EQ(xml.Text("count(/XVM/Form/Page[1]/FormItems/FormItem)"), std::to_string(blockCount - 1));
    EXPECT_EQ(xml.Text("count(/XVM/Form/Page[1]/BlocksLinks/BlocksLink)"), "1");
    EXPECT_EQ(xml.Text("string(/XVM/Form/Page[1]/BlocksLinks/BlocksLink/SecondBlock)"),
        blocks[BT_Separator]->GetIdText().ToUtf8());
    EXPECT_EQ(xml.Text("count(/XVM/Form/Page[2]/BlocksLinks/*)"), "0");

    // Every bound item names a field of the schema.
    const std::vector<std::string> fieldUids = xml.Texts("//FormItem/@FieldUID");
    EXPECT_EQ(fieldUids.size(), 4u);
    for (const std::string& uid : fieldUids) {
        // Joins an item to its schema element by identifier. 0 would be a reference to nothing,
        // and 2 would leave a reader unable to tell which field is meant.
        EXPECT_EQ(xml.Text("count(//xsd:element[@id='" + uid + "'])"), "1") << uid;
    }
    EXPECT_EQ(xml.Text("string(//FormItem[@Type='StaticText']/TextValue)"), "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E");
    EXPECT_EQ(xml.Text("string(//FormItem[@Type='StaticText']/VerticalAlignment)"), "BaseLine");

    // Identifier values are the digits the printed barcodes carry.
    const std::string id13 = "//FormItem[@UID='" + identifier->GetIdText().ToUtf8() + "']";
    EXPECT_EQ(xml.Text("string(" + id13 + "/Value)"), "0123456789012");
    EXPECT_EQ(xml.Text("string(" + id13 + "/BarcodeType)"), "EAN13");
    const std::string id8 = "//FormItem[@UID='" + ean8->GetIdText().ToUtf8() + "']";
    EXPECT_EQ(xml.Text("string(" + id8 + "/Value)"), ean8->GetFullCode().ToUtf8());
    EXPECT_EQ(xml.Text("string-length(" + id8 + "/Value)"), "8");

    // Parts by capability and kind.
    EXPECT_EQ(xml.ChildNames("//FormItem[@Type='LineSeparator']"),
        (std::vector<std::string>{"Region", "Rect", "LineFormat"}));
    EXPECT_EQ(xml.ChildNames("//FormItem[@Type='Frame']"),
        (std::vector<std::string>{"Region", "Rect", "FormItemBackgroundColor", "LineFormat", "FrameCornerInfo", "Rects"}));
    // The union counts the Rect children directly under the anchor together with the one or more
    // inside WhiteArea.
    EXPECT_EQ(xml.Text("count(//FormItem[@Type='Anchor']/Rect | //FormItem[@Type='Anchor']/WhiteArea/Rect)"), "3");
    EXPECT_EQ(xml.Text("string(//FormItem/FillData[@DataType='Date']/DateData/DateYearSize)").size(), 1u);
    EXPECT_EQ(xml.Text("count(//FormItem/FillData[@DataType='Number']/NumberData)"), "1");
    // The page has a single BT_EntryField block. The 3 fits the date and decimal fields being
    // written under the same type name, told apart by the DataType of their FillData.
    EXPECT_EQ(xml.Text("count(//FormItem[@Type='EntryField']/Rules)"), "3");
    // The picture block was given no picture; its data element is still written, with size 0.
    EXPECT_EQ(xml.Text("string(//FormItem[@Type='Picture']/PictureItem/PictureData/@Size)"), "0");

    // Each page picture is the named file's bytes.
    const std::string image = FromHex(xml.Text("string(/XVM/Form/Page[1]/Image)"));
    // ImageSize counts bytes of the picture and not hex digits, so it is half the length of the
    // element's text.
    EXPECT_EQ(xml.Text("string(/XVM/Form/Page[1]/Image/@ImageSize)"), std::to_string(image.size()));
    EXPECT_EQ(xml.Text("string(/XVM/Form/Page[1]/Image/@ImageType)"), "TIFF");
}

TEST_F(XvmWriter, BlackAndWhitePicturesAreGroup4AndTheSaveFormatIsGivenBack)
{
    // Page 2 is made grey while page 1 stays black-and-white, so the checks below show that the
    // first page decides the format for both.
    form.GetPage(1)->SetColorSystemMode(CM_Gray, false);
    Publish();
    // Set to something other than the format the export uses. If the export replaced the setting
    // and did not put it back, the check after it would see the difference.
    SetExportSetting(u"BwSaveImageFormat", u"TiffBwLZW");
    SetExportSetting(u"XVMImageFormat", u"Tiff");
    const std::string bytes = Export();
    EXPECT_EQ(source.formats, std::vector<int>{XPF_TiffBlackWhite});
    EXPECT_EQ(GetBwSaveImageFormatText(), CUnicodeString(u"TiffBwLZW"));

    const CXPathDocument xml(bytes);
    for (int page = 1; page <= 2; ++page) {
        const std::string picture = FromHex(xml.Text("string(/XVM/Form/Page[" + std::to_string(page) + "]/Image)"));
        const CUnicodeString path = Path("page.tif");
        WriteBytes(path, picture);
        std::string info;
        EXPECT_EQ(RunTool("tiffinfo", {folder.filePath("page.tif")}, &info), 0);
        EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
    }
    // A grey first page chooses grey PackBits for every page.
    form.GetPage(0)->SetColorSystemMode(CM_Gray, false);
    // The second export uses the same source, so its format is the last one recorded.
    Export();
    EXPECT_EQ(source.formats.back(), XPF_TiffGray);
}

// The pictures' format is lent in the process: the stored setting is never
// rewritten, and the loan ends with the export, failed or not.
TEST_F(XvmWriter, TheSaveFormatIsLentWithoutWritingTheSetting)
{
    Publish();
    SetExportSetting(u"BwSaveImageFormat", u"TiffGrayPackbits");
    SetExportSetting(u"XVMImageFormat", u"Tiff");
    const int stored = GetBwSaveImageFormat();
    // An assertion because the test depends on it: were the stored format already the one the
    // export lends, the later checks would pass without showing anything.
    ASSERT_EQ(stored, XPF_TiffGray);
    Export();
    source.failAfterFirst = true;
    // The first export succeeds and this one fails, so the two entries compared below cover both
    // ways of ending the loan.
    EXPECT_EQ(ErrorOf([&] { Export(); }), "ERR_VM_PROGRESS_WAS_CANCELED");
    EXPECT_EQ(source.formats, (std::vector<int>{XPF_TiffBlackWhite, XPF_TiffBlackWhite}));
    // Read while the pictures were being saved: GetBwSaveImageFormat gave the lent format, but the
    // text of the setting was still the stored one.
    EXPECT_EQ(source.storedFormats, (std::vector<CUnicodeString>{u"TiffGrayPackbits", u"TiffGrayPackbits"}));
    EXPECT_EQ(GetBwSaveImageFormat(), stored);
}

TEST_F(XvmWriter, FieldsOccurAsTheirPagesAndTheModelIsUnchangedAfterwards)
{
    // The occurrences of the pages a field stands on add up. Page 1 counts 1 to 1 and page 2
    // counts 1 to 3, so the shared field is declared with 1 + 1 = 2 and 1 + 3 = 4.
    form.GetPage(1)->SetOccurs(1, 3);
    CShellBlock* onFirst = AddBoundBlock(0, BT_EntryField, CRect(100, 100, 700, 220));
    CShellBlock* onSecond = AddBlock(1, BT_EntryField, CRect(100, 100, 700, 220));
    // Binds to the field that the first block made, so one field has a block on both pages.
    onSecond->BindToModelField(&form, onFirst->GetFieldUid());
    Publish();
    CDocModelNode* field = form.GetDocumentModel()->FindById(onFirst->GetFieldUid());
    ASSERT_NE(field, nullptr);
    const int before = Stack()->GetTopState();
    const bool couldRedo = Stack()->CanRedo();

    CRecordingIndicator indicator;
    const std::string first = Export("a.xvm", &indicator);
    const CXPathDocument xml(first);
    const std::string element = "//xsd:element[@id='" + onFirst->GetFieldUid().ToUtf8() + "']";
    EXPECT_EQ(xml.Text("string(" + element + "/@minOccurs)"), "2");
    EXPECT_EQ(xml.Text("string(" + element + "/@maxOccurs)"), "4");
    // The model and its undo stack are as before.
    EXPECT_EQ(field->GetMinOccurs(), 1);
    EXPECT_EQ(field->GetMaxOccurs(), 1);
    EXPECT_EQ(Stack()->GetTopState(), before);
    EXPECT_EQ(Stack()->CanRedo(), couldRedo);
    // Two pages share the range: page 2's blocks report from 50 on.
    ASSERT_FALSE(indicator.positions.empty());
    EXPECT_EQ(indicator.positions.front(), 0);
    EXPECT_EQ(indicator.positions.back(), 50);

    // A second export hands out the same element names.
    const std::string second = Export("b.xvm");
    // The names are compared in document order, so a name still taken from the first export would
    // show up as a changed one here.
    EXPECT_EQ(CXPathDocument(second).Texts("//xsd:element/@name"), xml.Texts("//xsd:element/@name"));
}

TEST_F(XvmWriter, ManyPagesEachGetAUnitOfProgress)
{
    form.InsertPage(2, false);
    Publish();
    CRecordingIndicator indicator;
    // Fewer units than pages: with 2 units for 3 pages, whole-number division would give a page
    // nothing. The writer raises the range to 3.
    indicator.range = 2;
    Export("many.xvm", &indicator);
    EXPECT_EQ(indicator.range, 3);
}

TEST_F(XvmWriter, ExportingRightAfterUndoKeepsTheRedo)
{
    Publish();
    AddRuleDef(u"ListRule", u"Choices");
    // Leaves one step to redo. An export that pushed its own entries on the undo stack would drop
    // that step, as a new action does.
    Stack()->Undo();
    ASSERT_TRUE(Stack()->CanRedo());
    Export();
    ASSERT_TRUE(Stack()->CanRedo());
    Stack()->Redo();
    // Redo is carried out as well as offered, which shows that the kept step still applies to the
    // model.
    EXPECT_EQ(form.GetRuleDefs()->GetCount(), 1);
}

TEST_F(XvmWriter, AFailedExportLeavesTheTargetTheModelAndTheFoldersAsTheyWere)
{
    // Makes the export change the field for a while, to a maximum of 3. With the default of 1 to 1
    // there would be nothing for a failed export to put back.
    form.GetPage(1)->SetOccurs(1, 3);
    CShellBlock* block = AddBoundBlock(1, BT_EntryField, CRect(100, 100, 700, 220));
    Publish();
    CDocModelNode* field = form.GetDocumentModel()->FindById(block->GetFieldUid());
    const QString tempFolder = folder.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(tempFolder));
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // Qt takes its temporary folder from TMPDIR on Unix. Pointing it at an empty folder makes a
    // picture file that was left behind visible.
    qputenv("TMPDIR", tempFolder.toUtf8());
    SetExportSetting(u"BwSaveImageFormat", u"PngBwPng");
    WriteBytes(Path("form.xvm"), "old content");
    const int state = Stack()->GetTopState();
    const bool modified = Stack()->IsModified();

    source.failAfterFirst = true;
    EXPECT_EQ(ErrorOf([&] { Export(); }), "ERR_VM_PROGRESS_WAS_CANCELED");
    // The target keeps its old bytes because new content replaces it when the export succeeds and
    // not before.
    EXPECT_EQ(ReadBytes(Path("form.xvm")), "old content");
    EXPECT_EQ(field->GetMinOccurs(), 1);
    EXPECT_EQ(field->GetMaxOccurs(), 1);
    EXPECT_EQ(Stack()->GetTopState(), state);
    // A restore that left the form marked as changed would make the user save a form that nobody
    // edited.
    EXPECT_EQ(Stack()->IsModified(), modified);
    EXPECT_EQ(GetBwSaveImageFormatText(), CUnicodeString(u"PngBwPng"));
    EXPECT_TRUE(QDir(tempFolder).isEmpty());
    EXPECT_TRUE(OtherFiles(folder.path(), {"form.xvm"}).empty());

    source.failAfterFirst = false;
    // The same form and source export properly after the failure, so no lent format, locked state
    // or half-made name is left over.
    Export();
    EXPECT_NE(ReadBytes(Path("form.xvm")), "old content");
    EXPECT_TRUE(QDir(tempFolder).isEmpty());
    EXPECT_TRUE(OtherFiles(folder.path(), {"form.xvm"}).empty());
    // The environment belongs to the whole process, so the old value is put back for the tests
    // that follow.
    qputenv("TMPDIR", oldTemp);
}

// Cancelled while the second page is built, after the first has gone into
// the file: the partial file goes, and the old target stays.
TEST_F(XvmWriter, AnExportCancelledPartWayLeavesTheTargetAndNoPartialFile)
{
    // Plays a user who cancels during page 2. It measures what has already reached the disk and
    // then throws from inside the progress call, so the writer has to unwind from there.
    struct CCancellingIndicator : CRecordingIndicator {
        void SetPosition(int value) override
        {
            CRecordingIndicator::SetPosition(value);
            // With two pages in a range of 100, page 2 begins at 50. Smaller positions belong to
            // page 1 and are let through.
            if (value < 50) {
                return;
            }
            // The partial file lies beside the target, in a folder of its own.
            QDirIterator entries(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (entries.hasNext()) {
                const QFileInfo entry(entries.next());
                // The target still holds its old content and is skipped, so the size found is that
                // of the partial file.
                if (entry.absoluteFilePath() != QDir(folder).absoluteFilePath(QStringLiteral("form.xvm"))) {
                    partialSize = std::max(partialSize, entry.size());
                }
            }
            KV::GenerateCheck(KV::CError("ERR_VM_PROGRESS_WAS_CANCELED"));
        }
        QString folder;
        qint64 partialSize = 0;
    };
    // As in the failure test above, a page that repeats makes the export alter the field, and
    // cancelling has to undo that.
    form.GetPage(1)->SetOccurs(1, 3);
    CShellBlock* block = AddBoundBlock(1, BT_EntryField, CRect(100, 100, 700, 220));
    Publish();
    CDocModelNode* field = form.GetDocumentModel()->FindById(block->GetFieldUid());
    WriteBytes(Path("form.xvm"), "old content");
    const int state = Stack()->GetTopState();
    source.largeFirst = true;
    CCancellingIndicator indicator;
    indicator.folder = folder.path();

    EXPECT_EQ(ErrorOf([&] { Export("form.xvm", &indicator); }), "ERR_VM_PROGRESS_WAS_CANCELED");
    // The first picture is 400000 bytes, written as 800000 hex digits. The markup in front of it
    // makes the file larger still, which shows that page 1 was on disk when the export was
    // cancelled.
    EXPECT_GT(indicator.partialSize, 800000);
    EXPECT_EQ(ReadBytes(Path("form.xvm")), "old content");
    EXPECT_TRUE(OtherFiles(folder.path(), {"form.xvm"}).empty());
    EXPECT_EQ(field->GetMaxOccurs(), 1);
    EXPECT_EQ(Stack()->GetTopState(), state);
}

TEST_F(XvmWriter, FileNameIsTheBaseNameAndNothingForAFormNeverSaved)
{
    Publish();
    // XPath gives an empty string both for an empty attribute and for one that is absent, so this
    // holds either way.
    EXPECT_EQ(CXPathDocument(Export()).Text("string(/XVM/Form/@FileName)"), "");
    ASSERT_TRUE(form.SaveAs(Path("My form.vmf")));
    // SaveAs got a full path, and the file shows the last part alone, with the extension and the
    // space kept.
    EXPECT_EQ(CXPathDocument(Export()).Text("string(/XVM/Form/@FileName)"), "My form.vmf");
    // The permissions of any new file, not those of a temporary one.
    WriteBytes(Path("probe"), "x");
    // The probe is made in the same folder by the same process, so it shows the permissions a
    // plain new file gets. A file made as a temporary one usually admits the owner alone.
    EXPECT_EQ(QFile::permissions(folder.filePath("form.xvm")), QFile::permissions(folder.filePath("probe")));
}

TEST_F(XvmWriter, OddCharactersStillGiveAWellFormedDocumentThatReadsBack)
{
    Publish();
    IRuleDef* rule = AddRuleDef(u"ListRule", u"Choices");
    // U+0001 and a high surrogate without its partner cannot be written in XML 1.0, so they are
    // dropped and "abc" remains. The surrogate is given with length 1. The CR, LF and the five
    // reserved characters have to come back unchanged.
    rule->SetErrorMessage(CUnicodeString(u"a\u0001b") + CUnicodeString(u"\xD800", 1) + u"c\r\nd\"<&'>");
    auto* list = KV::CheckCast<CListRuleDef>(rule);
    // A parser turns a plain CR LF in element text into a single LF, so the CR reads back only if
    // it is written as a character reference.
    list->Items().InsertAt(0, u"line one\r\nline two");
    // In an attribute a parser turns plain line ends and tabs into spaces. All three characters
    // here have to be written as references to survive.
    form.GetPage(0)->SetName(u"Page\r\n\tone");

    const std::string bytes = Export();
    EXPECT_EQ(RunTool("xmllint", {"--noout", folder.filePath("form.xvm")}), 0);
    const CXPathDocument xml(bytes);
    ASSERT_TRUE(xml.IsValid());
    EXPECT_EQ(xml.Text("string(//RuleDef/@ErrorMessage)"), "abc\r\nd\"<&'>");
    EXPECT_EQ(xml.Text("string(//RuleDef/Item)"), "line one\r\nline two");
    EXPECT_EQ(xml.Text("string(/XVM/Form/Page[1]/@Name)"), "Page\r\n\tone");
}

TEST_F(XvmWriter, EmfPicturesAndTheirSideCopiesGoBesideTheFile)
{
    Publish();
    SetExportSetting(u"XVMImageFormat", u"Enhanced Metafile,(EMF)");
    SetExportSetting(u"CreateEMFFileAlongWithXVMFile", u"1");
    // Kept to check at the end that the side copies went next to the target and not into the
    // current folder of the process.
    const QString current = QDir::currentPath();
    const std::string bytes = Export("out.xvm");
    EXPECT_EQ(source.formats, std::vector<int>{XPF_Emf});
    const CXPathDocument xml(bytes);
    EXPECT_EQ(xml.Text("string(/XVM/Form/Page[1]/Image/@ImageType)"), "EMF");
    const std::string emf = FromHex(xml.Text("string(/XVM/Form/Page[1]/Image)"));
    // The header record of an enhanced metafile takes 108 bytes here, and the next record begins
    // right after it.
    ASSERT_GT(emf.size(), 108u);
    // Record types are 4-byte little-endian numbers, and 1 is the header. The length is given
    // because the text holds zero bytes, at which a plain C string would end.
    EXPECT_EQ(emf.substr(0, 4), std::string("\x01\0\0\0", 4));
    // The signature field lies at offset 40, after the type, the size and two rectangles: 4 + 4 +
    // 16 + 16.
    EXPECT_EQ(emf.substr(40, 4), " EMF");
    EXPECT_EQ(emf.substr(108, 4), std::string("\x51\0\0\0", 4)); // EMR_STRETCHDIBITS
    // The closing record is 20 bytes long, so its type stands 20 bytes before the end of the file.
    EXPECT_EQ(emf.substr(emf.size() - 20, 4), std::string("\x0E\0\0\0", 4)); // EMR_EOF
    // The copies are numbered by page from 1 and hold the same bytes as the picture in the
    // document.
    EXPECT_EQ(ReadBytes(Path("CopyOfXvmEmfFile_1.emf")), emf);
    EXPECT_TRUE(KV::FileSystem::FileExists(Path("CopyOfXvmEmfFile_2.emf")));
    EXPECT_FALSE(QFile::exists(QDir(current).filePath("CopyOfXvmEmfFile_1.emf")));
}

TEST_F(XvmWriter, TheSchemaIsTheSameAfterSavingAndReopening)
{
    AddBoundBlock(0, BT_EntryField, CRect(100, 100, 700, 220));
    AddBoundBlock(1, BT_Checkmark, CRect(100, 400, 700, 520));
    AddBoundBlock(0, BT_Table, CRect(100, 600, 1500, 1200));
    Publish();
    const std::string before = CXPathDocument(Export("before.xvm")).Text("string(count(//xsd:element))");
    // Read in document order, so the comparison after reopening also notices occurrences that
    // moved from one field to another.
    const std::vector<std::string> occurs = CXPathDocument(ReadBytes(Path("before.xvm"))).Texts("//xsd:*/@minOccurs");
    ASSERT_TRUE(form.SaveAs(Path("saved.vmf")));
    form.Clear();
    form.Open(Path("saved.vmf"), false);
    ASSERT_TRUE(form.IsOpen());
    // An export needs a published form. Publishing again is wanted when the reopened form has no
    // identifier; otherwise it already counts as published.
    if (form.GetFormId().IsEmpty()) {
        Publish();
    }
    const CXPathDocument after(Export("after.xvm"));
    EXPECT_EQ(after.Text("string(count(//xsd:element))"), before);
    EXPECT_EQ(after.Texts("//xsd:*/@minOccurs"), occurs);
}

// Whether the instance is valid by the XML Schema embedded in the XML form
// description, as a schema-aware reader of the file checks it.
bool ValidByEmbeddedSchema(const std::string& xvm, const std::string& instance)
{
    // Gives false for a broken document, for a missing or second schema, and for an instance that
    // does not parse, as well as for one that breaks the schema. A true result therefore means
    // that each of these steps worked.
    xmlDocPtr document = xmlReadMemory(xvm.data(), static_cast<int>(xvm.size()), "xvm", nullptr, XML_PARSE_NONET);
    if (document == nullptr) {
        return false;
    }
    xmlXPathContextPtr context = xmlXPathNewContext(document);
    xmlXPathRegisterNs(context, BAD_CAST "xsd", BAD_CAST "http://www.w3.org/2001/XMLSchema");
    xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST "//xsd:schema", context);
    bool valid = false;
    if (found != nullptr && found->nodesetval != nullptr && found->nodesetval->nodeNr == 1) {
        xmlDocPtr schemaDocument = xmlNewDoc(BAD_CAST "1.0");
        // A deep copy (the final 1) into a document of its own: the schema parser gets a tree with
        // the schema as its root, and the two documents can be freed apart from each other.
        xmlDocSetRootElement(schemaDocument, xmlDocCopyNode(found->nodesetval->nodeTab[0], schemaDocument, 1));
        xmlSchemaParserCtxtPtr parser = xmlSchemaNewDocParserCtxt(schemaDocument);
        xmlSchemaPtr schema = xmlSchemaParse(parser);
        xmlDocPtr instanceDocument =
            xmlReadMemory(instance.data(), static_cast<int>(instance.size()), "instance", nullptr, XML_PARSE_NONET);
        if (schema != nullptr && instanceDocument != nullptr) {
            xmlSchemaValidCtxtPtr validation = xmlSchemaNewValidCtxt(schema);
            // 0 means valid; a positive number is a validation error, and -1 is a failure inside
            // libxml2.
            valid = xmlSchemaValidateDoc(validation, instanceDocument) == 0;
            xmlSchemaFreeValidCtxt(validation);
        }
        xmlFreeDoc(instanceDocument);
        // The schema refers to nodes of schemaDocument, and the caller keeps ownership of that
        // document, so the schema goes before it. The free calls here accept null, which covers
        // the branches that were skipped.
        xmlSchemaFree(schema);
        xmlSchemaFreeParserCtxt(parser);
        xmlFreeDoc(schemaDocument);
    }
    xmlXPathFreeObject(found);
    xmlXPathFreeContext(context);
    xmlFreeDoc(document);
    return valid;
}

TEST_F(XvmWriter, AnUnboundedTableIsDeclaredUnboundedSoThatItsSchemaTakesManyRows)
{
    // A page that repeats without limit: its table's rows have no maximum.
    form.GetPage(0)->SetOccurs(1, -1);
    CShellBlock* table = AddBoundBlock(0, BT_Table, CRect(100, 600, 1500, 1200));
    // Checked as a table field because the cells made below become its children.
    auto* field = KV::CheckCast<CTableDocField>(form.GetDocumentModel()->FindById(table->GetFieldUid()));
    // Two columns, each shown by a field block of the page.
    for (int column = 0; column < 2; ++column) {
        CDocModelNode* cell = CreateBlockField(BT_EntryField, form.GetDocumentModel(), field);
        ASSERT_NE(cell, nullptr);
        // The two blocks stand side by side, from 100 to 700 and from 800 to 1400, and are bound
        // to the table's cells by identifier.
        AddBlock(0, BT_EntryField, CRect(100 + 700 * column, 1400, 700 + 700 * column, 1500))
            ->BindToModelField(&form, cell->GetUID());
    }
    Publish();
    const std::string bytes = Export();
    const CXPathDocument xml(bytes);
    const std::string element = "//xsd:element[@id='" + table->GetFieldUid().ToUtf8() + "']";
    const std::string rows = element + "/xsd:complexType/xsd:sequence";
    // The limit for rows is set on the sequence inside the table's element and not on the element:
    // the table occurs once while its group of columns repeats.
    EXPECT_EQ(xml.Text("string(" + rows + "/@maxOccurs)"), "unbounded");

    // An instance of the form's data with one, then three rows of the table.
    const std::vector<std::string> columns = xml.Texts(rows + "/xsd:element/@name");
    ASSERT_FALSE(columns.empty());
    // Rows have no element of their own. With columns A and B, two rows are A, B, A, B directly
    // inside the table's element, which is how a repeating sequence reads.
    auto instance = [&](int rowCount) {
        std::string row;
        for (const std::string& column : columns) {
            row += "<" + column + ">1</" + column + ">";
        }
        std::string text = "<" + xml.Text("string(//xsd:schema/xsd:element/@name)") + ">";
        text += "<" + xml.Text("string(" + element + "/@name)") + ">";
        for (int i = 0; i < rowCount; ++i) {
            text += row;
        }
        text += "</" + xml.Text("string(" + element + "/@name)") + ">";
        return text + "</" + xml.Text("string(//xsd:schema/xsd:element/@name)") + ">";
    };
    EXPECT_TRUE(ValidByEmbeddedSchema(bytes, instance(1)));
    // Three rows would be refused if the sequence had kept a maximum of 1, while the check with
    // one row would still pass.
    EXPECT_TRUE(ValidByEmbeddedSchema(bytes, instance(3)));
}

// The schema as an element tree: a field's element sets its name, its id
// when it has one, its occurrences and, for a plain typed field, its type;
// groups and tables hold a sequence of their children, restricted fields a
// simple type of facets.
void SetOccurs(CXmlElement& element, int minimum, int maximum)
{
    element.SetAttribute(u"minOccurs", KV::UnicodeStr(minimum));
    // -1 stands for no limit and becomes the word the schema language uses; other values are
    // written as plain numbers.
    element.SetAttribute(u"maxOccurs", maximum == -1 ? CUnicodeString(u"unbounded") : KV::UnicodeStr(maximum));
}

CXmlElement* AddElement(CXmlElement& parent, const CUnicodeString& name)
{
    auto* element = new CXmlElement(name);
    // The parent takes the new element into its tree. The pointer is returned for filling it in,
    // and callers here do not delete it.
    parent.AddChild(element);
    return element;
}

// Builds the expected tree for one field and calls itself for the children. The order in which
// attributes are set matters, since the result is compared as text: name, id, minOccurs,
// maxOccurs, then type.
void AddFieldSchemaTree(CXmlElement& parent, CDocModelNode* node)
{
    auto* field = KV::CheckCast<CDocField>(node);
    CXmlElement* element = AddElement(parent, u"xsd:element");
    element->SetAttribute(u"name", field->GetXmlElementName());
    if (!field->GetUID().IsEmpty()) {
        element->SetAttribute(u"id", field->GetUID());
    }
    SetOccurs(*element, field->GetMinOccurs(), field->GetMaxOccurs());
    // A null list means a plain field, while an empty list is a group without members. The latter
    // still gets its complexType, but no sequence inside it.
    if (CDocModelNodes* children = field->GetChildren()) {
        CXmlElement* complex = AddElement(*element, u"xsd:complexType");
        if (children->GetCount() > 0) {
            CXmlElement* sequence = AddElement(*complex, u"xsd:sequence");
            if (auto* table = dynamic_cast<CTableDocField*>(field)) {
                // For a table the sequence carries the row limits, 2 to unbounded for Items in the
                // test below. The table's own occurrences stay on its element.
                SetOccurs(*sequence, table->GetMinRowsCount(), table->GetMaxRowsCount());
            } else {
                SetOccurs(*sequence, 1, 1);
            }
            for (int i = 0; i < children->GetCount(); ++i) {
                AddFieldSchemaTree(*sequence, children->GetAt(i));
            }
        }
    } else if (field->GetRestrictionCount() == 0) {
        element->SetAttribute(u"type", field->GetXsdTypeName());
    } else {
        // A field with facets gets a nested simpleType in place of the type attribute, since XML
        // Schema does not allow an element to have both.
        CXmlElement* restriction = AddElement(*AddElement(*element, u"xsd:simpleType"), u"xsd:restriction");
        restriction->SetAttribute(u"base", field->GetXsdTypeName());
        for (int i = 0; i < field->GetRestrictionCount(); ++i) {
            const CFieldRestriction facet = field->GetRestriction(i);
            AddElement(*restriction, facet.GetXsdFacetName())->SetAttribute(u"value", facet.GetValue());
        }
    }
}

CDocModelNode* AddField(CDocModelNode* group, const char16_t* name, int type, const CUnicodeString& uid)
{
    KV::CPtr<CDocModelNode> node = CreateDocField(type);
    node->SetName(name, false);
    node->SetId(uid);
    // The group's list has to hold the node from here on: the local smart pointer lets go when the
    // function returns, and the caller is given a bare pointer.
    group->GetChildren()->Add(node.Ptr());
    return node.Ptr();
}

// Every kind of field the schema holds, printed straight, has the bytes of
// the element tree: groups full and empty, a table of unbounded rows, facets
// with special characters, fields with and without ids, and names that two
// fields share.
TEST_F(XvmWriter, TheSchemaPrintsAsItsElementTree)
{
    KV::CPtr<CDocumentModel> model(new CDocumentModel());
    model->SetName(u"Order", false);
    CDocModelNode* customer = AddField(model.Ptr(), u"Customer", DFT_Group, u"g1");
    auto* name = KV::CheckCast<CDocField>(AddField(customer, u"Name", DFT_Text, u"f1"));
    name->AddRestriction(FRK_MaxLength, u"40");
    // Holds the five characters that need escaping in an attribute, quotes of both kinds included.
    name->AddRestriction(FRK_Pattern, u"<a&b>\"'");
    AddField(customer, u"Note", DFT_Text, CUnicodeString())->SetMaxOccurs(-1);
    // The empty group, which prints as a complexType without a sequence.
    AddField(model.Ptr(), u"Nothing", DFT_Group, CUnicodeString());
    auto* items = KV::CheckCast<CTableDocField>(AddField(model.Ptr(), u"Items", DFT_Table, u"t1"));
    // A minimum of 2 rows differs from the 1 used for groups, so row limits left out or mixed up
    // with those of the group would show.
    items->SetMinRowsCount(2);
    items->SetMaxRowsCount(-1);
    AddField(items, u"Article", DFT_Text, u"c1");
    CDocModelNode* price = AddField(items, u"Price", DFT_Decimal, u"c2");
    price->SetMinOccurs(0);
    price->SetMaxOccurs(-1);
    AddField(model.Ptr(), u"Date", DFT_Date, CUnicodeString());
    AddField(model.Ptr(), u"Paid", DFT_Boolean, u"b1");

    CXVMWriter writer(&form, &source);
    CXmlStreamWriter out;
    // Runs before the tree is built, and the names are cleared after that. The tree reads
    // GetXmlElementName() from the fields, so both sides have to see the same names.
    writer.WriteSchemaElement(out, model.Ptr());

    CXmlElement tree(u"xsd:schema");
    tree.SetAttribute(u"xmlns:xsd", u"http://www.w3.org/2001/XMLSchema");
    CXmlElement* document = AddElement(tree, u"xsd:element");
    // The model is the root and has no field element of its own, so its name is converted here
    // directly.
    document->SetAttribute(u"name", NameToXmlElementName(model->GetName()));
    CXmlElement* sequence = AddElement(*AddElement(*document, u"xsd:complexType"), u"xsd:sequence");
    SetOccurs(*sequence, 1, 1);
    for (int i = 0; i < model->GetChildren()->GetCount(); ++i) {
        AddFieldSchemaTree(*sequence, model->GetChildren()->GetAt(i));
    }
    model->ClearXmlElementNames();
    const CUnicodeString expected = tree.ToString();
    // The length is given so that the comparison covers the full text and would not stop at a zero
    // character.
    EXPECT_EQ(out.GetText(), std::u16string(expected.Ptr(), static_cast<std::size_t>(expected.Length())));
    // Fixed spellings besides the comparison: they would catch a mistake that the stream writer
    // and the element tree have in common.
    EXPECT_NE(out.GetText().find(u"maxOccurs=\"unbounded\""), std::u16string::npos);
    EXPECT_NE(out.GetText().find(u"<xsd:pattern value=\"&lt;a&amp;b&gt;&quot;&apos;\"/>"), std::u16string::npos);
}

// The page view's source draws the real pages; a black-and-white first page
// gives Group 4 pictures of the page's size.
TEST_F(XvmWriter, ThePageViewSourceSavesPagesAtTheirResolution)
{
    AddBlock(0, BT_Frame, CRect(100, 100, 1000, 1000));
    Publish();
    RegisterPageViewPictureSource();
    ASSERT_NE(GetXvmPictureSource(), nullptr);
    SetExportSetting(u"XVMImageFormat", u"Tiff");
    // Made without a source, so it takes the registered one, which is why the registration comes
    // first.
    CXVMWriter writer(&form);
    writer.WriteFile(Path("view.xvm"), nullptr);
    // The registration is global to the process; clearing it keeps later tests from drawing real
    // pages through it.
    RegisterXvmPictureSource(nullptr);
    const CXPathDocument xml(ReadBytes(Path("view.xvm")));
    WriteBytes(Path("view.tif"), FromHex(xml.Text("string(/XVM/Form/Page[1]/Image)")));
    std::string info;
    EXPECT_EQ(RunTool("tiffinfo", {folder.filePath("view.tif")}, &info), 0);
    EXPECT_NE(info.find("Image Width: 2480 Image Length: 3507"), std::string::npos) << info;
    EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
}

// The description of the fixture of every kind, as an earlier build wrote
// it, with what changes from run to run masked: identifiers handed out when
// the form is published, the dates, and the page pictures' bytes (the image
// library's to make). Each block's element built alone prints as in the file.
std::string MaskRunDependent(std::string text)
{
    // Each pattern keeps the tags or attribute name and replaces the content, so a missing element
    // still counts as a difference: UID="x1" becomes UID="#". Values of 8 or more digits are
    // masked and shorter ones are compared. [\s\S] is used for the publish time because a dot does
    // not match line ends.
    const std::pair<const char*, const char*> masks[] = {
        {R"re(( (UID|FieldUID|FormDefId|PageDefId|id|CreatedOn|BlockId|ImageSize)=")[^"]*")re", "$1#\""},
        {R"re(<PublishTime>[\s\S]*?</PublishTime>)re", "<PublishTime>#</PublishTime>"},
        {R"re(<Value>[0-9]{8,}</Value>)re", "<Value>#</Value>"},
        {R"re(<(FirstBlock|SecondBlock)>[^<]*<)re", "<$1>#<"},
        {R"re((<Image [^>]*>)[0-9A-F]*<)re", "$1#<"},
    };
    for (const auto& [pattern, replacement] : masks) {
        text = std::regex_replace(text, std::regex(pattern), replacement);
    }
    return text;
}

TEST_F(XvmWriter, TheFixtureOfEveryKindGivesTheDescriptionOfAnEarlierBuild)
{
    // Works on a copy in the test's folder, so opening and publishing leave the test data as it
    // is.
    WriteBytes(Path("every.vmf"), ReadBytes(CUnicodeString::FromUtf8(VELMORA_TEST_DATA "/FormFile/EveryKind.vmf")));
    form.Clear();
    form.Open(Path("every.vmf"), false);
    ASSERT_TRUE(form.IsOpen());
    Publish();
    const std::string written = Export("every.xvm");
    const std::string expected = ReadBytes(CUnicodeString::FromUtf8(VELMORA_TEST_DATA "/FormFile/EveryKind.xvm"));
    // Catches missing or empty expected data here, before it shows as a difference of the whole
    // text.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(MaskRunDependent(written), MaskRunDependent(expected));

    CXVMWriter writer(&form, &source);
    for (int p = 0; p < form.GetPageCount(); ++p) {
        CFormLayout* page = form.GetPage(p);
        for (int i = 0; i < page->GetBlocks()->GetCount(); ++i) {
            auto* block = KV::CheckCast<CShellBlock>(page->GetBlocks()->GetAt(i));
            if (block->GetBlockType() == BT_AlignRuler) {
                // Rulers have no item in the file, so there is nothing to look for.
                continue;
            }
            // FormItem stands below XVM, Form, Page and FormItems, hence four levels of
            // indentation.
            const std::string alone = writer.BuildFormItemElement(block, page->GetResolution())->ToStringIndented(4).ToUtf8();
            // The CR in front ties the match to the start of a line, so wrong indentation is not
            // hidden. The text is compared unmasked, since both come from the same published form.
            EXPECT_NE(written.find("\r" + alone), std::string::npos) << block->GetIdText().ToUtf8();
        }
    }
}

// Texts keep their characters as plain data until someone edits or lays them
// out: opening, publishing and saving a form makes no character object of a
// text that was read.
TEST_F(XvmWriter, OpeningPublishingAndSavingAFormMakeNoCharacterObjectsOfItsTexts)
{
    WriteBytes(Path("every.vmf"), ReadBytes(CUnicodeString::FromUtf8(VELMORA_TEST_DATA "/FormFile/EveryKind.vmf")));
    form.Clear();
    form.Open(Path("every.vmf"), false);
    ASSERT_TRUE(form.IsOpen());
    // Counts the texts that have at least one paragraph with character objects. Blocks that are
    // not static texts fail the cast and are skipped, and so are empty texts, which could not show
    // anything.
    auto textsWithObjects = [&] {
        int texts = 0;
        int withObjects = 0;
        for (int p = 0; p < form.GetPageCount(); ++p) {
            CFormLayout* page = form.GetPage(p);
            for (int i = 0; i < page->GetBlocks()->GetCount(); ++i) {
                const auto* text = dynamic_cast<const CStaticText*>(page->GetBlocks()->GetAt(i));
                if (text == nullptr || text->GetFormatedText()->GetText().IsEmpty()) {
                    continue;
                }
                ++texts;
                for (const KV::CPtr<CFormatedParagraph>& paragraph : text->GetFormatedText()->GetParagraphs()) {
                    if (paragraph->HasCharObjects()) {
                        ++withObjects;
                        // One paragraph is enough; leaving the loop counts the text once.
                        break;
                    }
                }
            }
        }
        // Without this a form with no texts would give 0 and pass. It is an EXPECT because a fatal
        // assertion cannot be used in a lambda that returns a value.
        EXPECT_GT(texts, 5);
        return withObjects;
    };
    // Checked before publishing too, so a failure tells whether reading the file or the later
    // steps made the objects.
    EXPECT_EQ(textsWithObjects(), 0) << "after opening";
    Publish();
    ASSERT_TRUE(form.SaveAs(Path("again.vmf")));
    EXPECT_EQ(textsWithObjects(), 0) << "after saving";
}

} // namespace

