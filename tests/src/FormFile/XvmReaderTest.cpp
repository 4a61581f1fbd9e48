// The XML form description reader: a written sample read back and written
// again gives the same bytes; versions and the creator question; leniency;
// and damaged files, which are refused with the format's errors and leave the
// form closed and empty.
#include "FormFileTestTools.h"

#include "FormFile/Xvm/XvmPictures.h"
#include "FormFile/Xvm/XvmReader.h"
#include "FormFile/Xvm/XvmWriter.h"

#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/XMLSchemaLoader.h"
#include "Form/BlocksLinks.h"
#include "Form/Blocks/BarcodeBlock.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/FormattedEntryField.h"
#include "Form/Blocks/IdentifierBlock.h"
#include "Form/Blocks/PictureBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Rules/SpanRules.h"
#include "Rules/TextRules.h"
#include "image/ImageLibrary.h"
#include "kv/File.h"
#include "kv/Setup.h"
#include "win/WinUser.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using formtest::ErrorOf;
using formtest::ReadBytes;
using formtest::WriteBytes;
using KV::CRect;
using KV::CUnicodeString;

// Saves one small fixed picture per page, in the borrowed save format.
class CFixedPageSource : public IXvmPictureSource {
public:
    // The picture files are matched to pages by index, so the list must not be longer than the
    // form has pages. The pictures depend on the page's number and resolution and on nothing else
    // in the form, which lets two exports of equal forms carry equal pictures.
    void SavePagePictures(CFormFile* form, const KV::CArray<CUnicodeString>& files, int) override
    {
        for (int i = 0; i < files.Size(); ++i) {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(Qt::white);
            // The black bar is 10 + i dots wide, so page 0 gets 10 dots and page 1 gets 11, and
            // pictures put on the wrong pages would show up as different bytes. The painter is a
            // temporary: it ends with this statement, before the image is saved.
            QPainter(&image).fillRect(4, 4, 10 + i, 8, Qt::black);
            SaveXvmPagePicture(image, form->GetPage(i)->GetResolution(), GetBwSaveImageFormat(), files[i]);
        }
    }
};

// Records the questions asked and answers them as told.
class CQuestions : public IUserMessages {
public:
    // The object registers itself for as long as it lives and the destructor sets the registration
    // back to null, so no pointer to a dead local object is left behind.
    CQuestions() { RegisterUserMessages(this); }
    ~CQuestions() override { RegisterUserMessages(nullptr); }
    void ShowWarning(const CUnicodeString& text) override { warnings.push_back(text.ToUtf8()); }
    int ShowMessageBox(const CUnicodeString& text, unsigned flags) override
    {
        // A question with other buttons than Yes and No fails the test here, because the answers
        // given are just IDYES or IDNO.
        EXPECT_EQ(flags, static_cast<unsigned>(MB_YESNO));
        asked.push_back(text.ToUtf8());
        return answer;
    }

    // Read at the moment of the question, so a test changes it before it opens the file. With the
    // starting value the reading goes on.
    int answer = IDYES;
    std::vector<std::string> asked;
    std::vector<std::string> warnings;
};

// Stores one value under the export options of the shell. The setting lies outside the form, so it
// must be in place before the writer runs.
void SetXvmExportSetting(const char16_t* name, const CUnicodeString& value)
{
    KV::CSetup<CUnicodeString> setup(u"Shell\\Options\\Export", name, CUnicodeString());
    setup.Set(value);
}

void ReplaceFirst(std::string& text, const std::string& from, const std::string& to)
{
    // Only the first match is changed, so the caller picks the place by how much context it puts
    // into the searched text. "<Resolution>300<" hits page 0, since page 1 of the sample has 600.
    const std::size_t at = text.find(from);
    // An edit that finds nothing is a failure; otherwise the unedited sample would be tested under
    // the name of the damaged one. The assertion leaves this function alone, and the caller goes
    // on.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// The text with what a round trip may change taken out: the date of
// writing, the file name, the pictures' source files, the blocks groups
// (which the reader skips) and the item counts that include them.
std::string Normalized(std::string text)
{
    // The blank before the name keeps longer names out: " Count=" does not match inside
    // "RowCount=". The 3 stands for the blank, the equals sign and the opening quote, so the
    // closing quote of " Count=\"5\"" is sought from at + 8. After the erasure the search goes on
    // at the same place, where the next attribute now begins.
    const auto eraseAttribute = [&](const std::string& name) {
        for (std::size_t at = text.find(" " + name + "=\""); at != std::string::npos;
             at = text.find(" " + name + "=\"", at)) {
            const std::size_t end = text.find('"', at + name.size() + 3);
            text.erase(at, end + 1 - at);
        }
    };
    eraseAttribute("CreatedOn");
    eraseAttribute("FileName");
    eraseAttribute("Count");
    // The element stays, emptied, so a missing one would still be seen as a difference. 13 is the
    // length of the end tag. The short form put in its place does not match the search, which
    // therefore moves on.
    for (std::size_t at = text.find("<SourceFile>"); at != std::string::npos; at = text.find("<SourceFile>", at + 1)) {
        const std::size_t end = text.find("</SourceFile>", at);
        text.replace(at, end + 13 - at, "<SourceFile/>");
    }
    // Each turn removes the text it found, so starting again from the beginning comes to an end.
    // The type stands inside the tag, hence the search backwards for the start of the item.
    for (std::size_t at = text.find("Type=\"BlocksGroup\""); at != std::string::npos;
         at = text.find("Type=\"BlocksGroup\"")) {
        std::size_t begin = text.rfind("<FormItem", at);
        const std::size_t tagEnd = text.find('>', at);
        // A tag closed in itself ends at its own bracket; otherwise the item runs to the next end
        // tag, whose length is 11. This relies on a group's item holding no other item.
        std::size_t end = text[tagEnd - 1] == '/' ? tagEnd + 1 : text.find("</FormItem>", at) + 11;
        // The tabs before the item and the CR after it go too. Left in place, they would make an
        // extra line in the first text that the text written from the read form does not have.
        while (begin > 0 && text[begin - 1] == '\t') {
            --begin;
        }
        if (end < text.size() && text[end] == '\r') {
            ++end;
        }
        text.erase(begin, end - begin);
    }
    return text;
}

// The lines (ended by CR) where the two texts differ, the first few of them;
// empty when they are equal.
std::string Differences(const std::string& a, const std::string& b)
{
    // Cuts the text at each CR and keeps what follows the last one, even when it is empty. So
    // "a\rb" gives two lines, an empty text gives one, and a CR missing at the end shows up as a
    // difference.
    const auto lines = [](const std::string& text) {
        std::vector<std::string> result;
        std::size_t begin = 0;
        for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', begin)) {
            result.push_back(text.substr(begin, at - begin));
            begin = at + 1;
        }
        result.push_back(text.substr(begin));
        return result;
    };
    const std::vector<std::string> left = lines(a);
    const std::vector<std::string> right = lines(b);
    std::string report;
    int shown = 0;
    for (std::size_t i = 0; i < std::max(left.size(), right.size()) && shown < 6; ++i) {
        const std::string l = i < left.size() ? left[i] : "<none>";
        const std::string r = i < right.size() ? right[i] : "<none>";
        if (l != r) {
            // Lines are numbered from 1 and cut to 300 characters, which keeps long picture data
            // from flooding the report.
            report += "line " + std::to_string(i + 1) + ":\n  " + l.substr(0, 300) + "\n  " + r.substr(0, 300) + "\n";
            ++shown;
        }
    }
    return report;
}

// Fixture with two forms: the inherited one is filled by BuildSample and written by Export, and
// the second one, read, is filled by Open. Tests edit the exported text between the two steps, so
// a damaged file differs from a good one in just the place they name.
struct XvmReader : formtest::FormFixture {
    XvmReader()
    {
        Image::RegisterImageLibrary();
        RegisterXmlSchemaLoader();
        RegisterXvmFileReader();
        // Set before the first export, so the format of the page pictures does not depend on what
        // the settings held before the test.
        SetXvmExportSetting(u"XVMImageFormat", u"Tiff");
        read.SetOwner(&readOwner);
    }
    // The constructor registers the services for the whole process; this sets the reader back to
    // none when the fixture goes.
    ~XvmReader() override { RegisterXVMReader(nullptr); }

    std::string Export(CFormFile& source, const char* name)
    {
        // Both forms are written with the same picture source, so a difference between two exports
        // comes from the forms. A file of the same name is overwritten.
        CXVMWriter writer(&source, &pages);
        writer.WriteFile(Path(name), nullptr);
        return ReadBytes(Path(name));
    }

    // Opens the bytes in the second form; the error it raises, "" for none.
    std::string Open(const std::string& bytes, bool confirm = false)
    {
        // The same file is written anew for each opening. The form is not cleared here: after a
        // successful opening the caller calls Clear before the next one, while a refused opening
        // is expected to leave the form closed by itself.
        WriteBytes(Path("in.xvm"), bytes);
        lastMessage.clear();
        try {
            read.OpenXVM(Path("in.xvm"), confirm);
        } catch (const KV::CCheckException& error) {
            // The message is kept apart from the identifier so that tests compare the identifier
            // and print the message when they fail. Exceptions of other types are not caught and
            // fail the test.
            lastMessage = error.MessageText().ToUtf8();
            return error.Error().Identifier();
        }
        return "";
    }

    // Whether the second form is closed and holds nothing.
    void ExpectClosedAndEmpty(const std::string& what)
    {
        // These are expectations, not assertions, so one bad case reports each part that was left
        // over and the loop over the cases goes on.
        EXPECT_FALSE(read.IsOpen()) << what;
        EXPECT_EQ(read.GetPageCount(), 0) << what;
        CDocModelNodes* nodes = read.GetDocumentModel()->GetChildren();
        // A model without a list of children counts as empty just as one with an empty list does.
        EXPECT_TRUE(nodes == nullptr || nodes->GetCount() == 0) << what;
        EXPECT_EQ(read.GetRuleDefs()->GetCount(), 0) << what;
    }

    // The sample: every kind on a page of 300 dpi, and the same again on one
    // of 600 dpi unless onePage.
    void BuildSample(bool onePage = false)
    {
        form.New();
        if (!onePage) {
            form.InsertPage(1, false);
            form.GetPage(1)->SetResolution(600);
        }
        // The order of the five definitions matters. Other code takes the one named "Empty" by its
        // index 1, and the leniency test changes the first ListRule in the file, which is
        // "Colours".
        auto* colours = KV::CheckCast<CListRuleDef>(AddRuleDef(u"ListRule", u"Colours"));
        colours->Items().InsertAt(0, CUnicodeString(u"red"));
        // An empty item between two others: a reader that dropped it would give back two items,
        // and the second export would differ.
        colours->Items().InsertAt(1, CUnicodeString());
        colours->Items().InsertAt(2, CUnicodeString(u"blue"));
        AddRuleDef(u"ListRule", u"Empty");
        auto* dates = KV::CheckCast<CDateSpanRuleDef>(AddRuleDef(u"DateSpanRule", u"Dates"));
        dates->Items().InsertAt(0, CDateSpan(CRuleDate(), CRuleDate(31, 12, 2030)));
        auto* numbers = KV::CheckCast<CSpanRuleDef>(AddRuleDef(u"SpanRule", u"Numbers"));
        // A fraction and a number too large for a 32-bit int, so both ends of the span have to be
        // written and read as real numbers.
        numbers->Items().InsertAt(0, CSpan(0.5, 1e10));
        auto* patterns = KV::CheckCast<CPatternRuleDef>(AddRuleDef(u"RegExpRule", u"Codes"));
        patterns->Items().InsertAt(0, CUnicodeString(u"[0-9]+"));

        for (int p = 0; p < form.GetPageCount(); ++p) {
            int y = 100;
            // Stacks rectangles down the left column with a gap of 60. From y = 100, next(300)
            // gives 100 to 400 and moves y to 460; next(80) then gives 460 to 540 and moves y to
            // 600.
            const auto next = [&](int height) {
                const CRect rect(150, y, 900, y + height);
                y += height + 60;
                return rect;
            };
            // A table first, so that its cell names a block that follows it.
            auto* table = KV::CheckCast<CTableBlock>(AddBoundBlock(p, BT_Table, next(300)));
            // One separator in each direction makes a grid of two by two. The edit that puts three
            // cells into a row counts on this to go beyond it.
            table->AddSeparator(120, SD_Horizontal);
            table->AddSeparator(300, SD_Vertical);
            // This block has index 1 on its page, right after the table, and holds the first
            // static text of the file. The old-style text edit relies on both.
            CShellBlock* cellText = AddBlock(p, BT_StaticText, next(80));
            table->SetCellBlock(cellText, 1, 0);
            KV::CheckCast<CStaticTextBlock>(cellText)->SetText(u"in a cell");

            CShellBlock* entry = AddBoundBlock(p, BT_EntryField, next(120));
            CShellBlock* date = AddBoundBlock(p, BT_DateField, next(120));
            CShellBlock* decimal = AddBoundBlock(p, BT_DecimalField, next(120));
            CShellBlock* check = AddBoundBlock(p, BT_Checkmark, next(80));
            AddRule(entry, colours);
            AddRule(entry, patterns);
            AddRule(date, dates);
            AddRule(decimal, numbers);
            // Index 1 is the definition "Empty", so the sample also has a rule whose definition
            // holds no items.
            AddRule(check, form.GetRuleDefs()->GetAt(1));
            // The edits of the decimal places look for the value 3 in the file, so a change here
            // has to be made there too.
            KV::CheckCast<CDecimalEntryField>(decimal)->SetDecimalPlaces(3);

            // Letters outside ASCII, two and three bytes long in UTF-8, which a slip in the
            // encoding on either way would change.
            KV::CheckCast<CStaticTextBlock>(AddBlock(p, BT_StaticText, next(80)))->SetText(u"caf\u00E9 \u20AC");
            CShellBlock* frame = AddBlock(p, BT_Frame, next(150));
            // A flat block of height 10. Together with the step of 70 below it takes the same room
            // as next(10) would.
            CShellBlock* separator = AddBlock(p, BT_Separator, CRect(150, y, 900, y + 10));
            y += 70;
            page(p)->GetLinks().AddLink(KV::CheckCast<CBaseBlock>(frame), KV::CheckCast<CBaseBlock>(separator));
            AddBlock(p, BT_Anchor, next(60));
            auto* barcode = KV::CheckCast<CBarcodeBlock>(AddBlock(p, BT_Barcode, next(200)));
            // The edit that turns the barcode into an EAN8 one finds this block by the leading 400
            // of its value, which the identifiers further down do not share.
            barcode->SetValue(u"400638133393");
            AddBoundBlock(p, BT_Group, next(200));

            // Three identifiers in the right column cover a value of full EAN-13 length, a value
            // too short for EAN-8, and text alone without a custom value. Their order on the page
            // is the order in which the identifier test lists the values.
            auto* ean13 = KV::CheckCast<CIdentifierBlock>(AddBlock(p, BT_Identifier, CRect(1000, 100, 1900, 400)));
            ean13->SetValueType(VT_CustomValue);
            ean13->SetCustomValue(u"123456789012");
            auto* ean8 = KV::CheckCast<CIdentifierBlock>(AddBlock(p, BT_Identifier, CRect(1000, 500, 1900, 800)));
            ean8->SetBarcodeType(BK_EAN8);
            ean8->SetValueType(VT_CustomValue);
            ean8->SetCustomValue(u"123");
            auto* digits = KV::CheckCast<CIdentifierBlock>(AddBlock(p, BT_Identifier, CRect(1000, 900, 1900, 1100)));
            digits->SetIdentifierType(IT_TextOnly);

            auto* picture = KV::CheckCast<CPictureBlock>(AddBlock(p, BT_Picture, CRect(1000, 1200, 1600, 1700)));
            // The first picture has a file and so data to write; the one after it has none. Both
            // cases have to pass through the file.
            picture->SetPictureFile(PicturePath(), 0, true);
            AddBlock(p, BT_Picture, CRect(1000, 1800, 1600, 2000));

            // Two blocks grouped: the group is written and skipped on reading.
            const int count = page(p)->GetBlocks()->GetCount();
            // New blocks are appended, so the last two indexes are the two pictures. The count is
            // taken before the grouping, which may add a block of its own.
            KV::CArray<int> members;
            members.Add(count - 2);
            members.Add(count - 1);
            page(p)->GetBlocks()->GroupBlocks(members);
        }
        // The sample is published before it is exported; the reading tests go on to compare the
        // identifiers and publish time and expect a locked page. A failure here returns from this
        // helper alone.
        ASSERT_TRUE(form.Publish());
    }

    CFormLayout* page(int index) const { return form.GetPage(index); }

    CUnicodeString PicturePath()
    {
        const CUnicodeString path = Path("picture.png");
        // The file is drawn once per folder and then used again, so the pictures of both pages
        // come from the same bytes.
        if (!KV::FileSystem::FileExists(path)) {
            // The edits of the picture data look for a size of 139 bytes and for 89, the first
            // byte of a PNG file in hexadecimal. Another size or drawing would change the length
            // and those edits would no longer find their place.
            QImage image(32, 24, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter(&image).fillRect(2, 2, 12, 9, Qt::darkBlue);
            image.save(path.ToQString(), "PNG");
        }
        return path;
    }

    // The blocks of the read form by kind.
    std::map<int, int> ReadKinds() const
    {
        std::map<int, int> kinds;
        for (int p = 0; p < read.GetPageCount(); ++p) {
            IBlocks* blocks = read.GetPage(p)->GetBlocks();
            for (int i = 0; i < blocks->GetCount(); ++i) {
                // An entry comes into being with the first block of its kind, so a kind without
                // blocks has no key at all and count() gives 0 for it.
                ++kinds[blocks->GetAt(i)->GetBlockType()];
            }
        }
        return kinds;
    }

    CFixedPageSource pages;
    // The text of the last error Open met.
    std::string lastMessage;
    // Declared before the form that keeps its address, so it is destroyed after the form and is
    // still there while the form shuts down.
    formtest::CFakeOwner readOwner;
    CFormFile read;
};

// ---------------------------------------------------------------------------
// Round trip

TEST_F(XvmReader, AWrittenSampleReadsBackAndWritesTheSameBytes)
{
    BuildSample();
    const std::string first = Export(form, "first.xvm");
    // Asserted, since the checks below would reach into pages and blocks that a refused file does
    // not leave.
    ASSERT_EQ(Open(first), "") << lastMessage;
    ASSERT_TRUE(read.IsOpen());
    EXPECT_EQ(read.GetPageCount(), 2);
    EXPECT_EQ(read.GetFormId(), form.GetFormId());
    EXPECT_EQ(read.GetPage(1)->GetResolution(), 600);
    EXPECT_EQ(read.GetPage(1)->GetSize(), form.GetPage(1)->GetSize());
    // Every kind but the blocks group (and the align ruler, never written),
    // the entry fields apart.
    const std::map<int, int> kinds = ReadKinds();
    for (const int kind : {BT_StaticText, BT_Checkmark, BT_EntryField, BT_Anchor, BT_Separator, BT_Barcode, BT_Frame,
             BT_Picture, BT_Identifier, BT_DateField, BT_DecimalField, BT_Table, BT_Group}) {
        EXPECT_GT(kinds.count(kind), 0u) << kind;
    }
    EXPECT_EQ(kinds.count(BT_BlocksGroup), 0u);
    // The five definitions of BuildSample. The next line checks that the one without items kept
    // both its name and its place.
    EXPECT_EQ(read.GetRuleDefs()->GetCount(), 5);
    EXPECT_EQ(read.GetRuleDefs()->GetAt(1)->GetName(), CUnicodeString(u"Empty"));
    // The read form is a form like any other: its index knows the bound blocks.
    KV::CArray<KV::IObject*> bound;
    // Block 0 is the table, which is bound to a field. The table of the other page has a field of
    // its own, so the index must name exactly one block.
    const CUnicodeString uid = KV::CheckCast<CShellBlock>(read.GetPage(0)->GetBlocks()->GetAt(0))->GetFieldUid();
    read.GetFieldBlocks(uid, bound);
    EXPECT_EQ(bound.Size(), 1);

    // Writing the read form again compares everything the writer puts out, also properties that no
    // line above looks at. An empty report means equal texts.
    const std::string second = Export(read, "second.xvm");
    EXPECT_EQ(Differences(Normalized(first), Normalized(second)), "");
}

// ---------------------------------------------------------------------------
// Versions, the creator question and leniency

TEST_F(XvmReader, OnlyTheFourVersionsAreReadAndTheCreatorIsAskedAbout)
{
    BuildSample();
    const std::string sample = Export(form, "sample.xvm");
    CQuestions questions;

    // The version is compared as text, not as a number: "2.50" and " 2.5" are refused though their
    // value is 2.5. An empty version is a wrong version, while a missing attribute is an error of
    // its own, tested below.
    const struct {
        const char* version;
        const char* error;
    } versions[] = {{"2.5", ""}, {"1.0", ""}, {"2.50", "ERR_SH_XML_INCORRECT_XVM_VERSION"},
        {" 2.5", "ERR_SH_XML_INCORRECT_XVM_VERSION"}, {"3.0", "ERR_SH_XML_INCORRECT_XVM_VERSION"},
        {"", "ERR_SH_XML_INCORRECT_XVM_VERSION"}};
    for (const auto& v : versions) {
        std::string bytes = sample;
        ReplaceFirst(bytes, "Version=\"2.5\"", std::string("Version=\"") + v.version + "\"");
        EXPECT_EQ(Open(bytes), v.error) << v.version;
        // The accepted versions come first, and closing the form keeps their definitions. The
        // check therefore also shows that a refusal leaves nothing over from an earlier file.
        if (*v.error != 0) {
            ExpectClosedAndEmpty(v.version);
        }
        read.Clear();
    }
    std::string noVersion = sample;
    ReplaceFirst(noVersion, "Version=\"2.5\"", "");
    EXPECT_EQ(Open(noVersion), "ERR_XML_CANT_FIND_ATTRIBUTE");

    // Unlike the format version, the creator's version is taken as a number: "10" passes without a
    // question just like "10.0". A word and a missing attribute lead to the same question.
    const struct {
        const char* creator;
        const char* question;
    } creators[] = {{"10.0", ""}, {"10", ""}, {"9.5", "earlier version 9.5"}, {"11", "later version 11"},
        {"ten", "does not say"}, {nullptr, "does not say"}};
    for (const auto& c : creators) {
        std::string bytes = sample;
        // A null creator takes the whole attribute out; other rows replace its value.
        ReplaceFirst(bytes, "CreatedByVersion=\"10.0\"",
            c.creator == nullptr ? std::string() : std::string("CreatedByVersion=\"") + c.creator + "\"");
        questions.asked.clear();
        // The answer is still Yes here, so the file is read whatever the question was.
        EXPECT_EQ(Open(bytes, true), "");
        EXPECT_TRUE(read.IsOpen());
        if (*c.question == 0) {
            EXPECT_TRUE(questions.asked.empty()) << c.creator;
        } else {
            // The trace names the question and not the creator, because the creator is null in one
            // of the rows that come here.
            ASSERT_EQ(questions.asked.size(), 1u) << c.question;
            EXPECT_NE(questions.asked[0].find(c.question), std::string::npos) << questions.asked[0];
        }
        read.Clear();
    }
    // Without the confirmation nothing is asked; "No" leaves the form closed.
    std::string older = sample;
    ReplaceFirst(older, "CreatedByVersion=\"10.0\"", "CreatedByVersion=\"9.5\"");
    questions.asked.clear();
    EXPECT_EQ(Open(older, false), "");
    EXPECT_TRUE(questions.asked.empty());
    read.Clear();
    // Closing keeps the definitions; the open command reads into a fresh form.
    read.GetRuleDefs()->RemoveAll();
    questions.answer = IDNO;
    // Declining is not an error: the opening returns normally, and only the closed form tells that
    // nothing was read. The list of questions was emptied before the opening without confirmation,
    // so the one counted below belongs to this call.
    EXPECT_EQ(Open(older, true), "");
    EXPECT_EQ(questions.asked.size(), 1u);
    ExpectClosedAndEmpty("declined");
}

TEST_F(XvmReader, NamesAndValuesAreReadLeniently)
{
    BuildSample();
    std::string bytes = Export(form, "sample.xvm");
    // The value differs from the written one in its case alone; page 0 must still come out with
    // the colour mode checked below.
    ReplaceFirst(bytes, "<PageColorType>BlackWhite</PageColorType>", "<PageColorType>blackwhite</PageColorType>");
    // A page of -1 within the picture file is taken as page 0, which the last checks of this test
    // confirm.
    ReplaceFirst(bytes, "<FilePage>0</FilePage>", "<FilePage>-1</FilePage>");
    // A definition of a class nobody registered, a rule naming nothing and an
    // item of an unknown type are skipped, and said once.
    ReplaceFirst(bytes, "ClassName=\"ListRule\"", "ClassName=\"MoonRule\"");
    ReplaceFirst(bytes, "RuleDefName=\"Codes\"", "RuleDefName=\"Nothing\"");
    ReplaceFirst(bytes, "Type=\"Anchor\"", "Type=\"Hologram\"");
    // Made before the opening so that it catches the warning shown while the file is read.
    formtest::CWarnings shown;
    ASSERT_EQ(Open(bytes), "");
    EXPECT_EQ(read.GetPage(0)->GetColorSystemMode(), 1);
    // Five definitions were written and the one of the unknown class is left out. The others are
    // kept, so a skipped part does not stop the reading.
    EXPECT_EQ(read.GetRuleDefs()->GetCount(), 4);
    // One warning has to name the three skipped things together, not one warning for each.
    ASSERT_EQ(shown.texts.size(), 1u);
    for (const char* part : {"MoonRule", "Nothing", "Hologram"}) {
        EXPECT_NE(shown.texts[0].find(part), std::string::npos) << part;
    }
    IBlocks* blocks = read.GetPage(0)->GetBlocks();
    CPictureBlock* picture = nullptr;
    for (int i = 0; i < blocks->GetCount(); ++i) {
        // Keeps the first picture of the page, the one with data; the cast gives null for other
        // kinds and the search goes on. The loop still runs to the end, since each block is also
        // checked not to be an anchor. Page 0 had one anchor, the item renamed above.
        if (picture == nullptr) {
            picture = dynamic_cast<CPictureBlock*>(blocks->GetAt(i));
        }
        EXPECT_NE(blocks->GetAt(i)->GetBlockType(), BT_Anchor);
    }
    // The picture with data: loaded from its bytes, page 0.
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->GetPictureSupport().IsLoaded());
    CUnicodeString file;
    // Starts at a value that is not expected, so the 0 checked below can come from nothing but the
    // call.
    int filePage = 5;
    picture->GetPictureFile(file, filePage);
    EXPECT_EQ(filePage, 0);
    // The picture is loaded although it has no file path, so it does not depend on the file it was
    // first taken from.
    EXPECT_TRUE(file.IsEmpty());
}

TEST_F(XvmReader, AFileWithoutSchemaGivesEveryBlockANewField)
{
    BuildSample(true);
    const std::string sample = Export(form, "sample.xvm");
    // A schema the loader refuses (two global elements) is a warning with
    // its reason, and the file reads as one without schema.
    std::string refused = sample;
    // Added just before the end tag, the element becomes a second global one, and the text stays
    // well-formed XML: it is the schema that is refused, not the file.
    ReplaceFirst(refused, "</xsd:schema>", "<xsd:element name=\"Second\" type=\"xsd:string\"/></xsd:schema>");
    formtest::CWarnings shown;
    ASSERT_EQ(Open(refused), "") << lastMessage;
    ASSERT_EQ(shown.texts.size(), 1u);
    // Either reason will do, so the test does not depend on which of the two conditions the loader
    // checks first.
    const std::string reasons[] = {KV::MessageText("ERR_VM_SCHEMA_MUST_HAVE_ONLY_ONE_ROOT_ELEMENT").ToUtf8(),
        KV::MessageText("ERR_VM_ROOT_ELEMENT_MUST_HAVE_COMPLEX_TYPE").ToUtf8()};
    EXPECT_TRUE(shown.texts[0].find(reasons[0]) != std::string::npos ||
        shown.texts[0].find(reasons[1]) != std::string::npos)
        << shown.texts[0];
    read.Clear();

    std::string bytes = sample;
    const std::size_t begin = bytes.find("<xsd:schema");
    // 13 is the length of the end tag, so the schema is cut out whole and what remains is still
    // well-formed.
    const std::size_t end = bytes.find("</xsd:schema>") + 13;
    bytes.erase(begin, end - begin);
    shown.texts.clear();
    ASSERT_EQ(Open(bytes), "");
    // A missing schema is an ordinary case and is not warned about, unlike the refused one above.
    // The list was emptied before this opening.
    EXPECT_TRUE(shown.texts.empty());
    // Every field block got a field of its own, which the model holds.
    IBlocks* blocks = read.GetPage(0)->GetBlocks();
    std::set<std::string> uids;
    for (int i = 0; i < blocks->GetCount(); ++i) {
        const CUnicodeString uid = KV::CheckCast<CShellBlock>(blocks->GetAt(i))->GetFieldUid();
        if (!uid.IsEmpty()) {
            EXPECT_NE(read.GetDocumentModel()->FindById(uid), nullptr);
            // The insertion fails for an identifier already in the set, so two blocks sharing one
            // field are caught here.
            EXPECT_TRUE(uids.insert(uid.ToUtf8()).second);
        }
    }
    // The page has six bound blocks: the table, the entry, date and decimal fields, the checkmark
    // and the group. Without this line a reader that bound none of them would pass the loop
    // unnoticed.
    EXPECT_GT(uids.size(), 5u);
}

// ---------------------------------------------------------------------------
// Values the form would refuse, and other edits of the sample

// Erases the first element from "<name" to its end tag at or after the
// anchor (the whole text when the anchor is empty).
void EraseElement(std::string& text, const std::string& anchor, const std::string& name)
{
    // The anchor only says where the search begins; the element itself need not follow it
    // directly. Calling again with the same anchor therefore takes the next element of the same
    // item.
    const std::size_t from = anchor.empty() ? 0 : text.find(anchor);
    ASSERT_NE(from, std::string::npos) << anchor;
    const std::size_t begin = text.find("<" + name, from);
    ASSERT_NE(begin, std::string::npos) << name;
    const std::size_t tagEnd = text.find('>', begin);
    // An element closed in itself ends with its tag. Otherwise the end is the next end tag of that
    // name, with 3 for its two brackets and the slash, so the element must not hold another one of
    // its own name.
    const std::size_t end = text[tagEnd - 1] == '/' ? tagEnd + 1 : text.find("</" + name + ">", begin) + name.size() + 3;
    text.erase(begin, end - begin);
}

// The value of the attribute in the tag of the first item of the type.
std::string ItemAttribute(const std::string& text, const std::string& type, const std::string& attribute)
{
    // The item is found by its type, and the attribute is then sought from the start of the tag,
    // so it may stand before or after the type. The blank in front of the name keeps "UID" from
    // matching the end of "FieldUID".
    const std::size_t typeAt = text.find("Type=\"" + type + "\"");
    const std::size_t begin = text.rfind("<FormItem", typeAt);
    const std::size_t at = text.find(" " + attribute + "=\"", begin);
    // A match behind the end of the tag belongs to a later element and counts as not found. So
    // does a failed search, whose position is larger than any real one.
    if (typeAt == std::string::npos || at > text.find('>', typeAt)) {
        return "";
    }
    const std::size_t value = at + attribute.size() + 3;
    return text.substr(value, text.find('"', value) - value);
}

// The first attribute of the name gets the value.
void SetAttribute(std::string& text, const std::string& attribute, const std::string& value)
{
    // Searches the whole text, so for an attribute that occurs on each page the value of the first
    // page is changed.
    const std::size_t at = text.find(" " + attribute + "=\"");
    ASSERT_NE(at, std::string::npos) << attribute;
    const std::size_t begin = at + attribute.size() + 3;
    text.replace(begin, text.find('"', begin) - begin, value);
}

TEST_F(XvmReader, ValuesTheFormWouldRefuseAreTheFilesErrors)
{
    BuildSample();
    const std::string sample = Export(form, "sample.xvm");
    const std::string tableField = ItemAttribute(sample, "Table", "FieldUID");
    // An empty identifier would make the edits below search for an empty attribute and change some
    // other place or none, hence the assertions.
    ASSERT_FALSE(tableField.empty());
    const std::string checkmarkField = ItemAttribute(sample, "Checkmark", "FieldUID");
    ASSERT_FALSE(checkmarkField.empty());
    const std::string frameId = ItemAttribute(sample, "Frame", "UID");
    const std::string anchorId = ItemAttribute(sample, "Anchor", "UID");
    ASSERT_FALSE(frameId.empty());
    ASSERT_FALSE(anchorId.empty());
    // SIZE is filled in by the edit. Bold is given as "true" and italic as "1", so both spellings
    // have to be read as set; underline and strikeout are off.
    const std::string oldStyleText = "<TextFormat><FontName>Arial</FontName><FontSize>SIZE</FontSize>"
                                     "<IsFontBold>true</IsFontBold><IsFontUnderline>false</IsFontUnderline>"
                                     "<IsFontItalic>1</IsFontItalic><IsFontStrikeout>false</IsFontStrikeout></TextFormat>";
    const auto oldStyle = [&](std::string& bytes, const std::string& size) {
        // The text in the cell, as a writer without formatted texts gives it.
        EraseElement(bytes, "", "FormatedText");
        std::string format = oldStyleText;
        ReplaceFirst(format, "SIZE", size);
        ReplaceFirst(bytes, "<HorizontalAlignment>", format + "<HorizontalAlignment>");
    };
    // Each row names the case, changes a fresh copy of the sample in one respect and gives the
    // error to expect. An empty error means that the file must still be read.
    const struct {
        const char* what;
        std::function<void(std::string&)> edit;
        const char* error;
    } edits[] = {
        {"decimal places above 10", [](std::string& b) { ReplaceFirst(b, "<DecimalPlaces>3<", "<DecimalPlaces>11<"); },
            "ERR_XML_INVALID_TAG_VALUE"},
        {"negative decimal places", [](std::string& b) { ReplaceFirst(b, "<DecimalPlaces>3<", "<DecimalPlaces>-1<"); },
            "ERR_XML_INVALID_TAG_VALUE"},
        {"identifier of CODE128",
            [](std::string& b) { ReplaceFirst(b, "<BarcodeType>EAN8<", "<BarcodeType>CODE128<"); },
            "ERR_XML_UNKNOWN_VALUE"},
        {"identifier of Undefined",
            [](std::string& b) { ReplaceFirst(b, "<BarcodeType>EAN8<", "<BarcodeType>Undefined<"); },
            "ERR_XML_UNKNOWN_VALUE"},
        {"barcode of EAN8", [](std::string& b) { ReplaceFirst(b, "<BarcodeType>EAN13</BarcodeType>\r\t\t\t\t\t<Value>400",
                                "<BarcodeType>EAN8</BarcodeType>\r\t\t\t\t\t<Value>400"); },
            "ERR_XML_UNKNOWN_VALUE"},
        {"picture alignment", [](std::string& b) { ReplaceFirst(b, "<Alignment>TopLeft<", "<Alignment>Middle<"); },
            "ERR_XML_UNKNOWN_VALUE"},
        {"picture size mode", [](std::string& b) { ReplaceFirst(b, "<SizeMode>Zoom<", "<SizeMode>Fit<"); },
            "ERR_XML_UNKNOWN_VALUE"},
        {"picture byte", [](std::string& b) { ReplaceFirst(b, "Size=\"139\">89", "Size=\"139\">G9"); },
            "ERR_XML_INVALID_TAG_VALUE"},
        {"picture size", [](std::string& b) { ReplaceFirst(b, "Size=\"139\"", "Size=\"138\""); },
            "ERR_XML_INVALID_TIFF_SIZE"},
        {"resolution below 25", [](std::string& b) { ReplaceFirst(b, "<Resolution>300<", "<Resolution>24<"); },
            "ERR_XML_INVALID_TAG_VALUE"},
        {"resolution 0", [](std::string& b) { ReplaceFirst(b, "<Resolution>300<", "<Resolution>0<"); },
            "ERR_XML_INVALID_TAG_VALUE"},
        {"width 0", [](std::string& b) { ReplaceFirst(b, "<Width>2480<", "<Width>0<"); }, "ERR_XML_INVALID_TAG_VALUE"},
        {"height over 32512", [](std::string& b) { ReplaceFirst(b, "<Height>3507<", "<Height>32513<"); },
            "ERR_XML_INVALID_TAG_VALUE"},
        {"a font size of 0", [&](std::string& b) { oldStyle(b, "0"); }, "ERR_XML_INVALID_TAG_VALUE"},
        {"a text without geometry",
            [](std::string& b) {
                // Both parts that place the text go, so nothing is left to tell where it stands.
                // Erasing one of them would not make the case its name describes.
                EraseElement(b, "Type=\"StaticText\"", "Region");
                EraseElement(b, "Type=\"StaticText\"", "Rect");
            },
            "ERR_XML_CANT_FIND_TAG"},
        {"Rects without Rect",
            [](std::string& b) {
                // The list of rectangles is put back empty, so the element is there and what the
                // reader misses is the rectangle inside it.
                EraseElement(b, "Type=\"Frame\"", "Rects");
                ReplaceFirst(b, "</FrameCornerInfo>", "</FrameCornerInfo><Rects/>");
            },
            "ERR_XML_CANT_FIND_TAG"},
        {"a cell beyond the grid", [](std::string& b) { ReplaceFirst(b, "<Row Index=\"1\">", "<Row><Cell/><Cell/><Cell/>"); },
            "ERR_XML_INVALID_TAG_VALUE"},
        {"a table field the schema lacks",
            [&](std::string& b) { ReplaceFirst(b, "FieldUID=\"" + tableField + "\"", "FieldUID=\"fld999999\""); },
            "ERR_XML_UNKNOWN_VALUE"},
        {"a checkmark field the schema lacks",
            [&](std::string& b) { ReplaceFirst(b, "FieldUID=\"" + checkmarkField + "\"", "FieldUID=\"fld999999\""); },
            "ERR_XML_UNKNOWN_VALUE"},
        {"two items of one identifier on a page",
            [&](std::string& b) { ReplaceFirst(b, " UID=\"" + anchorId + "\"", " UID=\"" + frameId + "\""); },
            "ERR_XML_INVALID_ATTRIBUTE_VALUE"},
        {"a cell naming a missing block",
            [](std::string& b) { ReplaceFirst(b, "<Cell BlockId=\"", "<Cell BlockId=\"0x7"); },
            "ERR_XML_INVALID_ATTRIBUTE_VALUE"},
        // An identifier is 12 digits after its check digit: the barcode of
        // one with letters stopped the export at an internal error.
        {"a page identifier with letters", [](std::string& b) { SetAttribute(b, "PageDefId", "944475DFMing3"); },
            "ERR_XML_INVALID_ATTRIBUTE_VALUE"},
        {"a page identifier of five digits", [](std::string& b) { SetAttribute(b, "PageDefId", "12345"); },
            "ERR_XML_INVALID_ATTRIBUTE_VALUE"},
        {"a form identifier with letters", [](std::string& b) { SetAttribute(b, "FormDefId", "944475DFMing3"); },
            "ERR_XML_INVALID_ATTRIBUTE_VALUE"},
        {"a negative page occurrence", [](std::string& b) { ReplaceFirst(b, "MinOccurs=\"1\"", "MinOccurs=\"-2\""); },
            "ERR_XML_INVALID_ATTRIBUTE_VALUE"},
        {"a publish month of 13",
            [](std::string& b) { ReplaceFirst(b, "<Month>12</Month>\r\t\t\t\t<Day>", "<Month>13</Month>\r\t\t\t\t<Day>"); },
            "ERR_XML_INVALID_TAG_VALUE"},
        {"an unknown data type", [](std::string& b) { ReplaceFirst(b, "DataType=\"Text\"", "DataType=\"Money\""); },
            "ERR_XML_UNKNOWN_VALUE"},
        {"a page without items", [](std::string& b) {
                // Both tags are renamed, not one: the text stays well-formed, and the error comes
                // from the reader missing the items and not from the XML parser.
                ReplaceFirst(b, "<FormItems ", "<Gone ");
                ReplaceFirst(b, "</FormItems>", "</Gone>");
            },
            "ERR_XML_CANT_FIND_TAG"},
        {"a root of another name", [](std::string& b) { ReplaceFirst(b, "<XVM ", "<XVX "); ReplaceFirst(b, "</XVM>", "</XVX>"); },
            "ERR_XML_CANT_FIND_TAG"},
        {"a document type", [](std::string& b) { b = "<!DOCTYPE XVM [<!ENTITY a \"a\">]>" + b; },
            "ERR_CANT_LOAD_XVM_FILE"},
        // Read: a definition without items, a text-only identifier without
        // barcode type, the old form of a text, no data type.
        {"a text-only identifier without barcode type",
            [](std::string& b) { EraseElement(b, "<IdentifierType>IT_TextOnly<", "BarcodeType"); }, ""},
        {"an entry field without data type", [](std::string& b) { ReplaceFirst(b, " DataType=\"Text\"", ""); }, ""},
        {"an old-style text", [&](std::string& b) { oldStyle(b, "14"); }, ""},
    };
    for (const auto& e : edits) {
        std::string bytes = sample;
        e.edit(bytes);
        EXPECT_EQ(Open(bytes), e.error) << e.what << ": " << lastMessage;
        if (*e.error != 0) {
            ExpectClosedAndEmpty(e.what);
        } else if (std::string(e.what) == "an old-style text") {
            // Index 1 is the text in the cell, which follows the table.
            auto* text = KV::CheckCast<CStaticTextBlock>(read.GetPage(0)->GetBlocks()->GetAt(1));
            EXPECT_EQ(text->GetText(), CUnicodeString(u"in a cell"));
            EXPECT_EQ(text->GetFontSize(), 14);
            EXPECT_EQ(text->GetFontName(), CUnicodeString(u"Arial"));
            // Bold and italic were set and the other two were not, so exactly these two bits may
            // be there.
            EXPECT_EQ(text->GetAttributes(), 1u | 2u);
        }
        // Run after refused and accepted cases alike, so each edit begins with a closed form.
        read.Clear();
    }
}

TEST_F(XvmReader, PagesWithoutBlocksReadBackAndWriteAgain)
{
    // An empty page, and a page whose only item is a blocks group, which the
    // reader skips: both are pages without blocks once read, and what is
    // written from them reads back too.
    form.New();
    // Together with the page of the new form this makes three pages. Page 1 stays empty, and its
    // count of blocks is the one checked in both rounds.
    form.InsertPage(1, false);
    form.InsertPage(2, false);
    AddBlock(2, BT_StaticText, CRect(100, 100, 600, 200));
    AddBlock(2, BT_StaticText, CRect(100, 300, 600, 400));
    KV::CArray<int> members;
    members.Add(0);
    members.Add(1);
    page(2)->GetBlocks()->GroupBlocks(members);
    ASSERT_TRUE(form.Publish());

    std::string bytes = Export(form, "first.xvm");
    // The first round reads the export of the form that was built; the second reads what the read
    // form wrote. A fault that appears only in files written after a reading shows up there.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(Open(bytes), "") << "round " << round << ": " << lastMessage;
        ASSERT_EQ(read.GetPageCount(), 3);
        EXPECT_EQ(read.GetPage(1)->GetBlocks()->GetCount(), 0);
        // Written before Clear, since the form must still hold its pages.
        bytes = Export(read, "again.xvm");
        read.Clear();
    }
}

TEST_F(XvmReader, IdentifiersKeepTheirDigitsWithoutTheCheckDigit)
{
    BuildSample();
    std::string bytes = Export(form, "sample.xvm");
    // Letters in front of the digits are dropped, and the identifier equals that of the form
    // written. Letters among the digits, as in the refused cases of the test before, are an error.
    ReplaceFirst(bytes, "FormDefId=\"", "FormDefId=\"ABC");
    ASSERT_EQ(Open(bytes), "");
    EXPECT_EQ(read.GetFormId(), form.GetFormId());
    std::vector<std::string> values;
    IBlocks* blocks = read.GetPage(0)->GetBlocks();
    for (int i = 0; i < blocks->GetCount(); ++i) {
        // Identifiers are picked out by their class, in page order: the EAN-13 one, the EAN-8 one
        // and the text-only one. The last has no custom value and adds an empty string.
        if (auto* identifier = dynamic_cast<CIdentifierBlock*>(blocks->GetAt(i))) {
            values.push_back(identifier->GetCustomValue().ToUtf8());
        }
    }
    // The file holds the code as printed: the EAN-8 value "123" is padded
    // on the right, and the digits come back with the padding.
    EXPECT_EQ(values, (std::vector<std::string>{"123456789012", "1230000", ""}));
    EXPECT_EQ(read.GetPage(0)->GetPageDefId(), form.GetPage(0)->GetPageDefId());
    EXPECT_EQ(read.GetPage(0)->GetPublishTime(), form.GetPage(0)->GetPublishTime());
    EXPECT_TRUE(read.GetPage(0)->IsLocked());
    // The table's field, which the schema gives as a group, is a table field.
    const CUnicodeString tableUid = KV::CheckCast<CShellBlock>(blocks->GetAt(0))->GetFieldUid();
    ASSERT_NE(read.GetDocumentModel()->FindById(tableUid), nullptr);
    EXPECT_EQ(read.GetDocumentModel()->FindById(tableUid)->GetType(), DFT_Table);
}

// ---------------------------------------------------------------------------
// Damaged files

TEST_F(XvmReader, DamagedFilesAreRefusedWithTheFormatsErrorsAndLeaveNothing)
{
    // One page is enough here: attributes are taken at their first place, and the text is copied
    // and read again for each case, so a second page would add mostly work.
    BuildSample(true);
    const std::string sample = Export(form, "sample.xvm");
    // Temporary files are sent to a folder of their own, so a file that a reading leaves behind
    // can be noticed after each case. The folder has to exist before the first opening.
    const QString tempFolder = folder.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(tempFolder));
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tempFolder.toUtf8());
    formtest::CWarnings shown;

    std::vector<std::pair<std::string, std::string>> cases;
    // Cuts at even steps of a 64th of the text. The first leaves an empty file and the last lacks
    // just the final 64th, so the breaks fall in the schema, in tags and in data alike.
    for (int i = 0; i < 64; ++i) {
        const std::size_t cut = sample.size() * static_cast<std::size_t>(i) / 64;
        cases.emplace_back("cut at " + std::to_string(cut), sample.substr(0, cut));
    }
    // Every attribute, at its first place under each element name (in each
    // kind of item for the parts the kinds read themselves): removed,
    // emptied, not a number and a number beyond an int.
    std::set<std::string> seen;
    std::string itemType;
    for (std::size_t at = sample.find('<'); at != std::string::npos; at = sample.find('<', at + 1)) {
        const std::size_t tagEnd = sample.find('>', at);
        std::size_t nameEnd = at + 1;
        while (nameEnd < tagEnd && sample[nameEnd] != ' ' && sample[nameEnd] != '/' && sample[nameEnd] != '>') {
            ++nameEnd;
        }
        const std::string tag = sample.substr(at + 1, nameEnd - at - 1);
        if (tag == "/FormItem") {
            itemType.clear();
        } else if (tag == "FormItem") {
            // The 6 is the length of the name, the equals sign and the opening quote, so the type
            // is what lies between the quotes.
            const std::size_t type = sample.find("Type=\"", at);
            itemType = sample.substr(type + 6, sample.find('"', type + 6) - type - 6);
        }
        // Parts that each kind reads its own way are taken once per kind;
        // the formatted text, colours and the rest once in all.
        static const std::set<std::string> perKind = {
            "FormItem", "Rect", "FormItemBackgroundColor", "FillData", "Rule", "Cell", "PictureData"};
        // A part read by each kind gets the kind in its key, so "Frame/Rect" and "Barcode/Rect"
        // are two places, while "/Width" is the same place wherever it occurs. This keeps the
        // number of cases within bounds without losing a kind's own reading code.
        const std::string element = (perKind.count(tag) != 0 ? itemType : std::string()) + "/" + tag;
        // Goes from blank to blank within the tag. After an attribute the position is set to its
        // closing quote, so blanks inside a value are not taken for the start of another
        // attribute.
        for (std::size_t a = sample.find(' ', nameEnd); a < tagEnd; a = sample.find(' ', a + 1)) {
            const std::size_t equals = sample.find("=\"", a);
            if (equals >= tagEnd) {
                break;
            }
            const std::string attribute = sample.substr(a + 1, equals - a - 1);
            const std::size_t valueEnd = sample.find('"', equals + 2);
            // The insertion fails for a place already taken; the attribute is then passed over
            // together with its value.
            if (!seen.insert(element + "@" + attribute).second) {
                a = valueEnd;
                continue;
            }
            const std::string where = element + "@" + attribute;
            if (tag == "FormItem" && itemType == "BlocksGroup") {
                // Skipped by the reader whatever it holds.
                a = valueEnd;
                continue;
            }
            // The first part stops before the blank and the second begins after the closing quote,
            // so joining them removes the attribute cleanly and the tag stays well-formed.
            const std::string before = sample.substr(0, a);
            const std::string after = sample.substr(valueEnd + 1);
            cases.emplace_back(where + " removed", before + after);
            // With the removal this makes four cases for an attribute. The last value is beyond
            // 2147483647, the largest 32-bit int, so a reader that lets it overflow would store a
            // wrong number.
            for (const char* value : {"", "x", "99999999999"}) {
                cases.emplace_back(where + "=\"" + value + "\"", before + " " + attribute + "=\"" + value + "\"" + after);
            }
            a = valueEnd;
        }
    }
    // Guards against a scan that finds nothing: 64 cases are the cuts, so at least 35 attributes
    // must have been found to pass.
    ASSERT_GT(cases.size(), 200u);

    int refused = 0;
    for (const auto& [what, bytes] : cases) {
        const std::string error = Open(bytes);
        // Not each change does damage: an attribute may be optional or hold free text. Such a file
        // must then be read fully and leave an open form, which is cleared for the next case.
        if (error.empty()) {
            EXPECT_TRUE(read.IsOpen()) << what;
            read.Clear();
        } else {
            ++refused;
            // rfind from position 0 tests whether the text begins with the prefix. Internal errors
            // of the form or the libraries are not on this list, so one that gets out of the
            // reader fails the case.
            EXPECT_TRUE(error.rfind("ERR_XML_", 0) == 0 || error == "ERR_CANT_LOAD_XVM_FILE" ||
                error == "ERR_SH_XML_INCORRECT_XVM_VERSION")
                << what << ": " << lastMessage;
            ExpectClosedAndEmpty(what);
        }
        // Checked after accepted and refused cases alike, so a file left over is blamed on the
        // case that made it.
        EXPECT_TRUE(QDir(tempFolder).entryList(QDir::Files).isEmpty()) << what;
    }
    // There are 64 cuts, so more than 64 refusals mean that at least one changed attribute was
    // refused as well.
    EXPECT_GT(refused, 64);
    std::printf("%zu cases, %d refused\n", cases.size(), refused);
    qputenv("TMPDIR", oldTemp);
}

} // namespace
