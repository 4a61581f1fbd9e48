// The character and paragraph format sheets, the font and spacing pages and
// the edit box with a list, on their templates with hand-made formatting
// contexts and texts; typing with QTest on the offscreen platform.
#include "WidgetTest.h"

#include "Dialogs/FormatSheets/CharFormatInfoDialog.h"
#include "Dialogs/FormatSheets/EditWithList.h"
#include "Dialogs/FormatSheets/FontPropertyPage.h"
#include "Dialogs/FormatSheets/FormatPreview.h"
#include "Dialogs/FormatSheets/FormatSheetIds.h"
#include "Dialogs/FormatSheets/ParagraphFormatInfoDialog.h"
#include "Dialogs/FormatSheets/SpacingPropertyPage.h"
#include "Shared/UnSup/MetricTools.h"
#include "Shared/UndoStack/UndoStack.h"
#include "TextLayout/FormatedText.h"
#include "kv/Errors.h"
#include "win/WinLocale.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

namespace formatsheetstest {

// The dialogs are addressed by window handle and control id while QTest works on widgets; this
// leads from one to the other.
QWidget* widgetOf(HWND dialog, int id)
{
    return WinQt::WidgetOf(GetDlgItem(dialog, id));
}

std::string textOf(HWND dialog, int id)
{
    return WEX::WindowText(GetDlgItem(dialog, id)).ToUtf8();
}

// Replaces an edit's text as a user does: select all, type.
void typeInto(HWND dialog, int id, const QString& text)
{
    auto* edit = qobject_cast<QLineEdit*>(widgetOf(dialog, id));
    // Ends this helper only. The calling test continues, with the control's text unchanged.
    ASSERT_NE(edit, nullptr) << id;
    edit->setFocus();
    edit->selectAll();
    // Needed for an empty replacement: typing no characters would leave the selected text
    // standing, and the tests for an empty size would check the old value.
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

void selectComboData(HWND dialog, int id, int data)
{
    HWND combo = GetDlgItem(dialog, id);
    const auto count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        if (SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == data) {
            SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            // Setting the selection by message does not notify the dialog. The pages enable their
            // amount boxes and refresh the preview on this notification, so it is sent as a user's
            // choice would send it.
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE),
                reinterpret_cast<LPARAM>(combo));
            return;
        }
    }
    ADD_FAILURE() << "no item with data " << data << " in " << id;
}

// Gives the row, not the item's data, and -1 when nothing is selected, which is how the pages show
// a mixed or unlisted value.
int comboSelection(HWND dialog, int id)
{
    return static_cast<int>(SendMessageW(GetDlgItem(dialog, id), CB_GETCURSEL, 0, 0));
}

// Makes the sheet and shows it active, so that focus and typing work as for a user.
bool Open(WEX::CWindow& sheet)
{
    // A window that is not a property sheet gives null and thereby false. The chain stops at the
    // first step that fails, so a sheet that was not created is never shown.
    auto* propertySheet = dynamic_cast<WEX::CPropertySheet*>(&sheet);
    return propertySheet != nullptr && propertySheet->Create(nullptr) && ShowActive(sheet.GetSafeHwnd());
}

// Takes the messages out as it reads them. Each call reports the boxes since the previous one,
// which lets a loop expect exactly one message per refused value.
std::vector<std::string> shownMessages()
{
    std::vector<std::string> texts;
    for (const CShownMessageBox& box : MessageBoxes().shown) {
        texts.push_back(box.text.ToUtf8());
    }
    MessageBoxes().shown.clear();
    return texts;
}

// A text of plain characters under an undo stack, as the editor's text is.
struct CEditedText {
    // The stack is attached once the content is in place, so filling the text is not itself a step
    // that Undo() could take back.
    explicit CEditedText(const KV::CUnicodeString& content) : text(new CFormatedText(content))
    {
        text->SetUndoStack(stack.Ptr());
    }
    // The stack's events hold the text: let go of both.
    ~CEditedText()
    {
        stack->Clear();
        text->SetUndoStack(nullptr);
    }
    // The list points to the text's own characters. A list taken before a sheet opens therefore
    // shows the formats that the sheet writes later.
    CFormatedChars Chars(int paragraph = 0) const { return text->GetParagraphs()[paragraph]->GetChars(); }

    KV::CPtr<CUndoStack> stack{new CUndoStack};
    KV::CPtr<CFormatedText> text;
};

// The font page's three boxes as a plain dialog.
class CBoxDialog : public WEX::CDialog {
public:
    CBoxDialog() : WEX::CDialog(u"IDD_VM_CHAR_FORMAT_INFO_PROP_FONT") {}
    // The edit box reports a changed selection with the id of its list control as the first
    // parameter. Recording each one lets a test see that the dialog was told at all and which list
    // was meant last.
    LRESULT OnSelChange(WPARAM id, LPARAM)
    {
        selections.push_back(static_cast<int>(id));
        return 0;
    }
    std::vector<int> selections;

    WEX_DECLARE_MESSAGE_MAP()
};

WEX_BEGIN_MESSAGE_MAP(CBoxDialog, WEX::CDialog)
    WEX::OnRegisteredMessage<&CBoxDialog::OnSelChange>(WM_EditWithList_SelChange),
WEX_END_MESSAGE_MAP()

class FormatSheets : public testing::Test {
protected:
    void SetUp() override
    {
        // The decimal separator is remembered once read. Dropping it here makes the pages read it
        // under the en_US locale, so that "1.5" is understood; dropping it in TearDown() keeps
        // this value from reaching later tests.
        ForgetLocaleDecimalSeparator();
        MessageBoxes().shown.clear();
        MessageBoxes().answer = IDOK;
    }
    void TearDown() override { ForgetLocaleDecimalSeparator(); }

    // A context as the text editor gathers it: the character fields uniform.
    static KV::CPtr<CFormatContext> CharContext()
    {
        KV::CPtr<CFormatContext> context(new CFormatContext);
        context->FontName = u"Arial";
        context->FontSize = 10;
        context->Scale = 100;
        context->TextGray = 4;
        context->TextAllowed = 0x1F;
        // A page fills a control from a field whose bit is set here and leaves the control empty
        // otherwise. Tests take a bit out to stand for a selection with mixed values.
        for (int bit : {FB_FontName, FB_FontSize, FB_Bold, FB_Italic, FB_Underline, FB_StrikeOut, FB_Scale, FB_Spacing,
                 FB_Raising, FB_TextGray, FB_TextAllowed}) {
            context->UniformMask.Include(bit);
        }
        return context;
    }
    // Built from the paragraphs' real formats rather than by hand, so that the sheet loads what
    // the text holds, including a line spacing set by the test.
    static KV::CPtr<CFormatContext> ParagraphContext(const CFormatedParagraphs& paragraphs)
    {
        KV::CPtr<CFormatContext> context(new CFormatContext);
        for (const KV::CPtr<CFormatedParagraph>& paragraph : paragraphs) {
            context->AddParagraphFormat(paragraph->GetParagraphFormat());
        }
        return context;
    }

    // As a member it is set up before SetUp() runs and released after TearDown(), so the whole
    // test, including the reading of typed numbers, happens under this locale.
    CLocaleInfoLocaleScope english{"en_US"};
};

// ----- Edit box with list ---------------------------------------------------------------------

TEST_F(FormatSheets, TheEditBoxSelectsTheBestPrefixAndKeepsWhatWasTyped)
{
    // The page's template describes a child window, so the dialog needs a parent to sit in. The
    // host is also what gets activated so that typing reaches the edit.
    const KV::CUnicodeString hostClass = WEX::RegisterWindowClass(0);
    WEX::CWindow host;
    ASSERT_TRUE(host.CreateEx(0, hostClass.Ptr(), u"Host", WS_OVERLAPPEDWINDOW, RECT{0, 0, 400, 400}, nullptr, 0));
    CBoxDialog dialog;
    ASSERT_TRUE(dialog.Create(host.GetSafeHwnd()));
    ASSERT_TRUE(ShowActive(host.GetSafeHwnd()));
    CEditWithList box;
    box.Attach(&dialog, IDC_VM_FONT_NAME_EDIT, IDC_VM_FONT_NAME_LIST);

    typeInto(dialog, IDC_VM_FONT_NAME_EDIT, "ar");
    EXPECT_EQ(box.GetSelectedItem(), -1) << "an empty list ignores typing";
    EXPECT_TRUE(dialog.selections.empty());

    int row = 0;
    for (const char16_t* name : {u"Arden", u"Arden Black", u"Mercer"}) {
        box.InsertItem(row, name, row);
        ++row;
    }
    // The lower-case letters fit both Arden rows; the first of them is selected. The comparison
    // ignores case, yet the edit must keep the user's spelling.
    typeInto(dialog, IDC_VM_FONT_NAME_EDIT, "ar");
    EXPECT_EQ(box.GetSelectedItem(), 0);
    EXPECT_EQ(textOf(dialog, IDC_VM_FONT_NAME_EDIT), "ar") << "matching keeps the typed text";
    EXPECT_FALSE(dialog.selections.empty()) << "matching tells the dialog";
    EXPECT_EQ(dialog.selections.back(), IDC_VM_FONT_NAME_LIST);

    typeInto(dialog, IDC_VM_FONT_NAME_EDIT, "ARDEN");
    EXPECT_EQ(box.GetSelectedItem(), 0);
    EXPECT_EQ(textOf(dialog, IDC_VM_FONT_NAME_EDIT), "ARDEN");

    // With its space, "Arden " already fits only the second row, so the selection moves on from
    // the shorter name although that one was a complete match.
    typeInto(dialog, IDC_VM_FONT_NAME_EDIT, "Arden B");
    EXPECT_EQ(box.GetSelectedItem(), 1);
    typeInto(dialog, IDC_VM_FONT_NAME_EDIT, "xyz");
    EXPECT_EQ(box.GetSelectedItem(), 1) << "a first letter that starts no row keeps the selection";
    EXPECT_EQ(textOf(dialog, IDC_VM_FONT_NAME_EDIT), "xyz");

    // -1 is accepted and means no selection, unlike 3 further down, which lies past the last row
    // and throws.
    box.SelectItem(-1, true);
    EXPECT_EQ(box.GetSelectedItem(), -1);
    typeInto(dialog, IDC_VM_FONT_NAME_EDIT, "ARDEN");
    EXPECT_EQ(box.GetSelectedItem(), 0) << "an exact match without a selection selects the row";
    EXPECT_EQ(textOf(dialog, IDC_VM_FONT_NAME_EDIT), "ARDEN");

    // Picking a row (as a click does) copies its text.
    box.SelectItem(2, false);
    EXPECT_EQ(textOf(dialog, IDC_VM_FONT_NAME_EDIT), "Mercer");
    // The row's text reaches the edit with either value of the second argument.
    box.SelectItem(1, true);
    EXPECT_EQ(textOf(dialog, IDC_VM_FONT_NAME_EDIT), "Arden Black");
    EXPECT_THROW(box.SelectItem(3, true), KV::CInternalException);
}

// ----- Font page ------------------------------------------------------------------------------

TEST(FontFamilies, EachFamilyIsListedOnceWithTheUnionOfItsFlags)
{
    // The input is out of order on purpose. The two Arden entries with bold count once and join
    // with the italic one, while "arden" differs in case and stays a family of its own, so five
    // entries become three.
    std::vector<CFontEntry> entries{{u"Mercer", NTM_REGULAR}, {u"Arden", NTM_BOLD}, {u"Arden", NTM_ITALIC},
        {u"arden", NTM_REGULAR}, {u"Arden", NTM_BOLD}};
    MergeFontEntries(entries);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Name, KV::CUnicodeString(u"Arden"));
    EXPECT_EQ(entries[0].Flags, NTM_BOLD | NTM_ITALIC);
    EXPECT_EQ(entries[1].Name, KV::CUnicodeString(u"Mercer")) << "code units: capitals first";
    EXPECT_EQ(entries[2].Name, KV::CUnicodeString(u"arden"));

    // Runs on the fonts of the machine, so no names can be expected. A strict less-than between
    // neighbours proves the order and rules out duplicates at once.
    const std::vector<CFontEntry> installed = EnumerateFontFamilies();
    ASSERT_FALSE(installed.empty());
    for (std::size_t i = 1; i < installed.size(); ++i) {
        EXPECT_TRUE(installed[i - 1].Name.GetView() < installed[i].Name.GetView()) << "once each, in order";
    }
}

// Rows are numbered 0 Regular, 1 Italic, 2 Bold and 3 Bold Italic. A regular face offers the four
// of them whatever else is there; without it, bold takes precedence over italic, so bold and
// italic together still give only rows 0 and 2.
TEST(FontFamilies, TheStyleRowsFollowTheFacesAndStoreWhatTheySay)
{
    const struct {
        std::uint32_t flags;
        std::vector<int> rows;
    } table[] = {
        {NTM_REGULAR | NTM_BOLD | NTM_ITALIC, {0, 1, 2, 3}},
        {NTM_REGULAR, {0, 1, 2, 3}},
        {NTM_BOLD, {0, 2}},
        {NTM_ITALIC, {0, 1}},
        {NTM_BOLD | NTM_ITALIC, {0, 2}},
        {0, {0}},
    };
    for (const auto& row : table) {
        EXPECT_EQ(FontStyleRowsOf(row.flags), row.rows) << row.flags;
    }
    // What a row's text stores: its own style, never another.
    const struct {
        int code;
        bool bold;
        bool italic;
        const char* text;
    } stored[] = {{0, false, false, "Regular"}, {1, false, true, "Italic"}, {2, true, false, "Bold"},
        {3, true, true, "Bold Italic"}};
    // Goes round in a circle: code to text, text back to code, and the two flags to the same code.
    // A row that stored another style than it names would break one of the three.
    for (const auto& row : stored) {
        EXPECT_EQ(GetFontStyleText(row.code).ToUtf8(), row.text);
        EXPECT_EQ(FontStyleOfText(GetFontStyleText(row.code)), row.code);
        // Both bits are marked as known, because a style can be determined only when bold and
        // italic are each uniform.
        CFormatMask defined;
        defined.Include(FB_Bold);
        defined.Include(FB_Italic);
        EXPECT_EQ(FontStyleOf(defined, FB_Bold, FB_Italic, row.bold, row.italic), row.code);
    }
    EXPECT_EQ(FontStyleOfText(u"bold"), FontStyleUndetermined) << "case matters";
    EXPECT_TRUE(GetFontStyleText(FontStyleUndetermined).IsEmpty());
    // 5 lies outside the four styles and is not the undetermined code either, so it throws instead
    // of giving an empty text.
    EXPECT_THROW(GetFontStyleText(5), KV::CInternalException);
}

TEST_F(FormatSheets, TheFontPageRefusesSizesOutsideOneToAHundredAndLeavesAnEmptySizeUnapplied)
{
    KV::CPtr<CFormatContext> context = CharContext();
    CTextCharFormatInfoDialog sheet(context.Ptr());
    ASSERT_TRUE(Open(sheet));
    HWND page = sheet.GetFontPage().GetSafeHwnd();
    EXPECT_EQ(textOf(page, IDC_VM_FONT_NAME_EDIT), "Arial");
    EXPECT_EQ(textOf(page, IDC_VM_FONT_STYLE_EDIT), "Regular");
    EXPECT_EQ(textOf(page, IDC_VM_FONT_SIZE_EDIT), "10");
    // The nearest values outside the range on either side. A refusal must do four things: return
    // false, show one message, keep the focus in the box and leave the context at 10.
    for (const char* refused : {"0", "101"}) {
        typeInto(page, IDC_VM_FONT_SIZE_EDIT, refused);
        EXPECT_FALSE(sheet.GetFontPage().OnApply()) << refused;
        EXPECT_EQ(shownMessages(), std::vector<std::string>{"Please enter a number from 1 to 100."}) << refused;
        EXPECT_EQ(GetFocus(), GetDlgItem(page, IDC_VM_FONT_SIZE_EDIT)) << "the focus stays in the size";
        EXPECT_EQ(context->FontSize, 10);
    }
    typeInto(page, IDC_VM_FONT_SIZE_EDIT, "100");
    EXPECT_TRUE(sheet.GetFontPage().OnApply());
    EXPECT_EQ(context->FontSize, 100);
    typeInto(page, IDC_VM_FONT_SIZE_EDIT, "");
    // Empty is valid input and not an error. Applying it takes the size out of the mask, so an OK
    // would leave each run with the size it has.
    EXPECT_TRUE(sheet.GetFontPage().OnApply());
    EXPECT_FALSE(context->UniformMask.Has(FB_FontSize)) << "an empty size is left unapplied";
}

TEST_F(FormatSheets, AMixedStyleLoadsEmptyAndTheHintPageReadsTheHintFields)
{
    KV::CPtr<CFormatContext> context = CharContext();
    // Italic stays uniform, but one box shows both properties, so a mixed bold alone is enough to
    // empty it. Applying the empty box then takes italic out of the mask as well.
    context->UniformMask.Exclude(FB_Bold);
    context->HintFontName = u"Mercer";
    context->HintBold = true;
    context->HintItalic = true;
    for (int bit : {FB_HintFontName, FB_HintBold, FB_HintItalic}) {
        context->UniformMask.Include(bit);
    }
    {
        CTextCharFormatInfoDialog sheet(context.Ptr());
        ASSERT_TRUE(Open(sheet));
        HWND page = sheet.GetFontPage().GetSafeHwnd();
        EXPECT_EQ(textOf(page, IDC_VM_FONT_STYLE_EDIT), "");
        EXPECT_TRUE(sheet.GetFontPage().OnApply());
        EXPECT_FALSE(context->UniformMask.Has(FB_Bold));
        EXPECT_FALSE(context->UniformMask.Has(FB_Italic)) << "an empty style leaves both unapplied";
    }
    // The context holds two fonts at this point, Arial in the ordinary fields and Mercer in the
    // hint fields. The expected texts show which set this sheet reads.
    CHintCharFormatInfoDialog hint(context.Ptr());
    ASSERT_TRUE(Open(hint));
    HWND page = hint.GetFontPage().GetSafeHwnd();
    EXPECT_EQ(textOf(page, IDC_VM_FONT_NAME_EDIT), "Mercer");
    EXPECT_EQ(textOf(page, IDC_VM_FONT_STYLE_EDIT), "Bold Italic");
    EXPECT_EQ(hint.GetPreviewBackground(), 0xFFFFFFu);
    EXPECT_EQ(hint.GetSampleText()->GetText().ToUtf8(), "ABC");
}

// ----- Spacing page ---------------------------------------------------------------------------

TEST_F(FormatSheets, TheSpacingPageStoresSignedAmountsAndKeepsMixedSpacingUnapplied)
{
    KV::CPtr<CFormatContext> context = CharContext();
    // Amounts are stored in hundredths of a point, so 150 is 1.5 pt. A value above zero loads as
    // Expanded.
    context->Spacing = 150;
    CTextCharFormatInfoDialog sheet(context.Ptr());
    ASSERT_TRUE(Open(sheet));
    CSpacingPropertyPage& spacing = sheet.GetSpacingPage();
    HWND page = spacing.GetSafeHwnd();
    EXPECT_EQ(comboSelection(page, IDC_VM_CHAR_SPACING_DIRECTION), 1) << "Expanded";
    EXPECT_EQ(comboSelection(page, IDC_VM_CHAR_POSITION_DIRECTION), 0) << "Normal";
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_VM_CHAR_RAISING_AMOUNT)));

    // The user types a size without a sign, and the direction supplies it: 1.5 with the negative
    // direction is stored as -150. The raising takes "2 pt" with its unit and becomes 200.
    selectComboData(page, IDC_VM_CHAR_SPACING_DIRECTION, SpacingDirectionNegative);
    typeInto(page, IDC_VM_CHAR_SPACING_AMOUNT, "1.5");
    selectComboData(page, IDC_VM_CHAR_POSITION_DIRECTION, SpacingDirectionPositive);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_VM_CHAR_RAISING_AMOUNT)));
    typeInto(page, IDC_VM_CHAR_RAISING_AMOUNT, "2 pt");
    EXPECT_TRUE(spacing.OnApply());
    EXPECT_EQ(context->Spacing, -150);
    EXPECT_EQ(context->Raising, 200);

    typeInto(page, IDC_VM_CHAR_RAISING_AMOUNT, "11");
    EXPECT_FALSE(spacing.OnApply()) << "11 pt is out of range";
    EXPECT_EQ(shownMessages().size(), 1u);
    // The refused 11 must not have been written before the range was checked.
    EXPECT_EQ(context->Raising, 200);

    // The box still holds the refused 11, so a valid amount has to replace it before the page can
    // be applied again.
    typeInto(page, IDC_VM_CHAR_RAISING_AMOUNT, "2");
    selectComboData(page, IDC_VM_CHAR_SPACING_DIRECTION, SpacingDirectionNormal);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_VM_CHAR_SPACING_AMOUNT)));
    EXPECT_TRUE(spacing.OnApply());
    // The amount box still shows 1.5 but is disabled; the direction alone decides.
    EXPECT_EQ(context->Spacing, 0) << "Normal stores 0 whatever the amount shows";
    EXPECT_TRUE(context->UniformMask.Has(FB_Spacing));

    KV::CPtr<CFormatContext> mixed = CharContext();
    mixed->UniformMask.Exclude(FB_Spacing);
    // The field's value is 0, the same as Normal, and only the missing bit marks it as mixed. The
    // page must go by the mask and select no direction at all.
    mixed->Spacing = 0;
    CTextCharFormatInfoDialog other(mixed.Ptr());
    ASSERT_TRUE(Open(other));
    HWND second = other.GetSpacingPage().GetSafeHwnd();
    EXPECT_EQ(comboSelection(second, IDC_VM_CHAR_SPACING_DIRECTION), -1);
    EXPECT_EQ(textOf(second, IDC_VM_CHAR_SPACING_AMOUNT), "");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(second, IDC_VM_CHAR_SPACING_AMOUNT)));
    EXPECT_TRUE(other.GetSpacingPage().OnApply());
    EXPECT_FALSE(mixed->UniformMask.Has(FB_Spacing)) << "a mixed spacing stays unapplied";
}

// ----- Character sheet over runs --------------------------------------------------------------

TEST_F(FormatSheets, ElevenRunsPreviewTenYetOkWritesAllInOneUndoStepAndCancelLeavesThem)
{
    // Each character is a run of its own here, so eleven letters are one more than the preview
    // takes.
    CEditedText edited(u"abcdefghijk");
    const CFormatedChars runs = edited.Chars();
    ASSERT_EQ(runs.Size(), 11);
    {
        KV::CPtr<CFormatContext> context = CharContext();
        CTextCharFormatInfoDialog sheet(context.Ptr(), runs);
        EXPECT_EQ(sheet.GetSampleText()->GetText().ToUtf8(), "abcdefghij");
        ASSERT_TRUE(Open(sheet));
        typeInto(sheet.GetFontPage().GetSafeHwnd(), IDC_VM_FONT_SIZE_EDIT, "24");
        // The size typed above was never applied, so the runs must be as they were. This half runs
        // first, on a sheet that is gone before the second one opens over the same runs.
        sheet.OnCancel();
        for (const KV::CPtr<CFormatedChar>& run : runs) {
            EXPECT_NE(run->GetCharFormat()->GetFontSize(), 24) << "Cancel leaves every run";
        }
    }
    // Read from the first run for all eleven, which works because the text was created with one
    // format.
    const int before = runs[0]->GetCharFormat()->GetFontSize();
    KV::CPtr<CFormatContext> context = CharContext();
    CTextCharFormatInfoDialog sheet(context.Ptr(), runs);
    ASSERT_TRUE(Open(sheet));
    EXPECT_TRUE(sheet.HasApplyButton());
    typeInto(sheet.GetFontPage().GetSafeHwnd(), IDC_VM_FONT_SIZE_EDIT, "24");
    // Typing marks the page, and a marked page is what enables Apply on the sheet.
    EXPECT_TRUE(sheet.GetFontPage().IsModified());
    EXPECT_TRUE(sheet.IsAnyPageModified()) << "Apply is enabled";
    sheet.OnOK();
    for (const KV::CPtr<CFormatedChar>& run : runs) {
        EXPECT_EQ(run->GetCharFormat()->GetFontSize(), 24);
        // The font name was not edited, yet it is written too, because the context marks it as
        // uniform. The runs take over each uniform field, not just the changed ones.
        EXPECT_EQ(run->GetCharFormat()->GetFontName(), KV::CUnicodeString(u"Arial"));
    }
    // A single Undo() must restore all eleven runs, so the sheet has to group its writes into one
    // step.
    edited.stack->Undo();
    for (const KV::CPtr<CFormatedChar>& run : runs) {
        EXPECT_EQ(run->GetCharFormat()->GetFontSize(), before) << "one undo removes the OK";
    }
}

TEST_F(FormatSheets, OverAContextAloneTheSheetHasNoApplyAndPreviewsABC)
{
    KV::CPtr<CFormatContext> context = CharContext();
    CTextCharFormatInfoDialog sheet(context.Ptr());
    EXPECT_FALSE(sheet.HasApplyButton());
    EXPECT_EQ(sheet.GetSampleText()->GetText().ToUtf8(), "ABC");
    EXPECT_EQ(sheet.GetSampleText()->GetColorSystem(), nullptr) << "no blocks, no colour system";
    EXPECT_EQ(sheet.GetPreviewBackground(), 0xFFFFFFu);
    ASSERT_TRUE(Open(sheet));
    // Filling the controls can raise the same change notifications as typing. The pages must not
    // take them for edits.
    EXPECT_FALSE(sheet.GetFontPage().IsModified()) << "loading marks nothing modified";
    EXPECT_FALSE(sheet.GetSpacingPage().IsModified());
}

// ----- Paragraph sheet ------------------------------------------------------------------------

TEST_F(FormatSheets, OkWithoutApplyStoresTheLineSpacingInEveryParagraph)
{
    // The carriage returns separate paragraphs, so the text has three.
    CEditedText edited(u"first\rsecond\rthird");
    const CFormatedParagraphs paragraphs = edited.text->GetParagraphs();
    KV::CPtr<CFormatContext> context = ParagraphContext(paragraphs);
    CParagraphFormatInfoDialog sheet(context.Ptr(), paragraphs);
    // A reference into the sheet's own sample text, so the expectations further down see the
    // preview change without fetching it again.
    const CFormatedParagraphs& sample = sheet.GetSampleText()->GetParagraphs();
    ASSERT_EQ(sample.Size(), 3);
    // The sample puts a grey paragraph before and after the real one, which makes index 1 the one
    // under test.
    EXPECT_EQ(sample[1]->GetText().ToUtf8(), "first") << "the preview shows the first paragraph only";
    ASSERT_TRUE(Open(sheet));
    HWND page = sheet.GetSpacingPage().GetSafeHwnd();
    EXPECT_EQ(comboSelection(page, IDC_VM_PAR_LINE_SPACING), 1) << "100 %";
    // The list holds percentages while the format holds a factor, so 150 becomes 1.5.
    selectComboData(page, IDC_VM_PAR_LINE_SPACING, 150);
    EXPECT_DOUBLE_EQ(sample[1]->GetParagraphFormat()->GetLineSpacing(), 1.5) << "the preview follows at once";
    EXPECT_DOUBLE_EQ(sample[0]->GetParagraphFormat()->GetLineSpacing(), 1.0) << "the grey samples never change";
    // Apply was not pressed, so OK has to store the page itself, in the three paragraphs and not
    // just in the previewed first one.
    sheet.OnOK();
    for (const KV::CPtr<CFormatedParagraph>& paragraph : paragraphs) {
        EXPECT_DOUBLE_EQ(paragraph->GetParagraphFormat()->GetLineSpacing(), 1.5);
    }
    edited.stack->Undo();
    for (const KV::CPtr<CFormatedParagraph>& paragraph : paragraphs) {
        EXPECT_DOUBLE_EQ(paragraph->GetParagraphFormat()->GetLineSpacing(), 1.0) << "one undo";
    }
}

TEST_F(FormatSheets, LineSpacingsWithoutAnEntryStayExactAndIndentationsStopAtTenPoints)
{
    // Checks rounding: 1.15 times 100 is slightly below 115 in binary floating point, and cutting
    // off the fraction would give 114.
    EXPECT_EQ(LineSpacingPercent(1.15), 115);
    EXPECT_EQ(LineSpacingPercent(1.25), 125);
    EXPECT_EQ(LineSpacingPercent(0.5), 50);
    for (double factor : {1.15, 1.25}) {
        CEditedText edited(u"one");
        edited.text->GetParagraphs()[0]->GetParagraphFormat()->SetLineSpacing(factor);
        const CFormatedParagraphs paragraphs = edited.text->GetParagraphs();
        KV::CPtr<CFormatContext> context = ParagraphContext(paragraphs);
        CParagraphFormatInfoDialog sheet(context.Ptr(), paragraphs);
        ASSERT_TRUE(Open(sheet));
        HWND page = sheet.GetSpacingPage().GetSafeHwnd();
        // Neither 115 nor 125 percent has a row, so nothing is selected. The page must not pick
        // the nearest one.
        EXPECT_EQ(comboSelection(page, IDC_VM_PAR_LINE_SPACING), -1) << factor;
        typeInto(page, IDC_VM_PAR_LEFT_INDENTATION, "12");
        // The refused 12 keeps the sheet open with nothing stored, which is why a corrected value
        // and a second OK can follow on the same sheet.
        sheet.OnOK();
        EXPECT_EQ(shownMessages().size(), 1u) << "12 pt is refused";
        EXPECT_EQ(paragraphs[0]->GetParagraphFormat()->GetLeftIndentation(), 0);
        typeInto(page, IDC_VM_PAR_LEFT_INDENTATION, "2.5");
        sheet.OnOK();
        EXPECT_EQ(paragraphs[0]->GetParagraphFormat()->GetLeftIndentation(), 250);
        // With no row selected the page leaves the spacing alone. Writing any listed value here
        // would silently change a paragraph whose indentation was the only thing edited.
        EXPECT_DOUBLE_EQ(paragraphs[0]->GetParagraphFormat()->GetLineSpacing(), factor) << "untouched, kept exact";
    }
}

TEST_F(FormatSheets, ALongParagraphPreviewsItsFirstHundredCharactersAndOkChangesItWhole)
{
    CEditedText edited(KV::CUnicodeString(u'x', 250));
    const CFormatedParagraphs paragraphs = edited.text->GetParagraphs();
    KV::CPtr<CFormatContext> context = ParagraphContext(paragraphs);
    CParagraphFormatInfoDialog sheet(context.Ptr(), paragraphs);
    // Only the copy in the preview is cut to 100 characters. The length of 250 after OK shows that
    // the cut never reaches the edited paragraph.
    EXPECT_EQ(sheet.GetSampleText()->GetParagraphs()[1]->GetChars().Size(), 100);
    ASSERT_TRUE(Open(sheet));
    selectComboData(sheet.GetSpacingPage().GetSafeHwnd(), IDC_VM_PAR_ALIGNMENT, 2);
    sheet.OnOK();
    EXPECT_EQ(paragraphs[0]->GetChars().Size(), 250);
    EXPECT_EQ(paragraphs[0]->GetParagraphFormat()->GetAlignment(), 2);
}

// ----- Preview --------------------------------------------------------------------------------

QRect inkOf(const QImage& image, QRgb background)
{
    // Starts empty and grows to enclose each pixel that differs from the background. An image
    // without ink gives an empty rectangle, which callers use as the sign that nothing was drawn.
    QRect ink;
    // Inside the frame only.
    for (int y = 1; y < image.height() - 1; ++y) {
        for (int x = 1; x < image.width() - 1; ++x) {
            // The mask removes the alpha byte: pixel() returns it set, while the background is
            // passed as plain 0xFFFFFF, so unmasked values would never be equal.
            if ((image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

TEST_F(FormatSheets, ThePreviewAtTwiceTheZoomIsTwiceAsLargeAndDrawsItsSideLines)
{
    KV::CPtr<CFormatContext> context = CharContext();
    CTextCharFormatInfoDialog sheet(context.Ptr());
    ASSERT_TRUE(Open(sheet));
    KV::CPtr<CFormatedText> sample(new CFormatedText(u"ABC"));
    KV::CPtr<CCharFormatInfoImpl> twenty(new CCharFormatInfoImpl());
    twenty->SetFontSize(20);
    sample->SetCharFormat(twenty.Ptr());
    QImage normal;
    QImage doubled;
    // Both pictures have the same size and sample and differ in the zoom alone, so their ink can
    // be compared directly.
    RenderFormatPreviewAtZoom(normal, KV::CSize(400, 200), sheet.GetSafeHwnd(), 0xFFFFFF, sample.Ptr(), false,
        KV::rational(1));
    RenderFormatPreviewAtZoom(doubled, KV::CSize(400, 200), sheet.GetSafeHwnd(), 0xFFFFFF, sample.Ptr(), false,
        KV::rational(2));
    const QRect small = inkOf(normal, 0xFFFFFF);
    const QRect large = inkOf(doubled, 0xFFFFFF);
    ASSERT_FALSE(small.isEmpty());
    // Glyph edges fall on whole pixels at each zoom, so the doubled size is met only to within a
    // few pixels.
    EXPECT_NEAR(large.width(), 2 * small.width(), 3);
    EXPECT_NEAR(large.height(), 2 * small.height(), 3);
    EXPECT_NEAR(small.center().x(), 200, 3) << "centred";

    QImage lined;
    // The returned rectangle tells where the text went. The side lines are probed on its last row,
    // at 5 pixels from either edge of the 400 pixel picture and at 5 pixels left of the text,
    // inside the gap of 10.
    const KV::CRect text = RenderFormatPreviewAtZoom(lined, KV::CSize(400, 200), sheet.GetSafeHwnd(), 0xFFFFFF,
        sample.Ptr(), true, KV::rational(1));
    const QRgb grey = lined.pixel(5, text.bottom - 1) & 0xFFFFFF;
    EXPECT_NE(grey, 0xFFFFFFu) << "the left line";
    EXPECT_EQ(lined.pixel(text.left - 5, text.bottom - 1) & 0xFFFFFF, 0xFFFFFFu) << "10 pixels kept free";
    EXPECT_EQ(lined.pixel(395, text.bottom - 1) & 0xFFFFFF, grey) << "the right line";
    // Column 0 belongs to the frame, which has the colour of the side lines; inkOf() skips the
    // outermost pixels for this reason.
    EXPECT_EQ(lined.pixel(0, 100) & 0xFFFFFF, grey) << "the frame";
}

// Each sheet as a picture, to look at once.
TEST_F(FormatSheets, ScreenshotsOfBothSheets)
{
    const QString folder = QString::fromStdString(testing::TempDir());
    CEditedText edited(u"Sample text\rSecond paragraph");
    KV::CPtr<CFormatContext> context = CharContext();
    CTextCharFormatInfoDialog character(context.Ptr(), edited.Chars());
    ASSERT_TRUE(Open(character));
    QWidget* characterWidget = WinQt::WidgetOf(character.GetSafeHwnd());
    characterWidget->show();
    // Lets pending layout and paint events run before the widget is grabbed.
    ProcessEvents();
    const QImage characterShot = characterWidget->grab().toImage();
    EXPECT_TRUE(characterShot.save(QDir(folder).filePath("character-format-sheet.png")));
    // Saving succeeds for a blank picture too, so the preview is searched for ink separately.
    EXPECT_FALSE(inkOf(character.GetFontPage().GetPreviewImage(), 0xFFFFFF).isEmpty()) << "the sample is drawn";

    const CFormatedParagraphs paragraphs = edited.text->GetParagraphs();
    KV::CPtr<CFormatContext> paragraphContext = ParagraphContext(paragraphs);
    CParagraphFormatInfoDialog paragraph(paragraphContext.Ptr(), paragraphs);
    ASSERT_TRUE(Open(paragraph));
    QWidget* paragraphWidget = WinQt::WidgetOf(paragraph.GetSafeHwnd());
    paragraphWidget->show();
    ProcessEvents();
    EXPECT_TRUE(paragraphWidget->grab().toImage().save(QDir(folder).filePath("paragraph-format-sheet.png")));
    EXPECT_FALSE(inkOf(paragraph.GetSpacingPage().GetPreviewImage(), 0xFFFFFF).isEmpty());
}

// ----- Templates ------------------------------------------------------------------------------

TEST(FormatSheetTemplates, EachLoadsAsAChildPageAndHoldsEveryControlTheCodeUses)
{
    const struct {
        const char16_t* name;
        std::vector<std::pair<int, const char*>> controls;
    } templates[] = {
        {u"IDD_VM_CHAR_FORMAT_INFO_PROP_FONT",
            {{1309, "RichEdit20W"}, {1145, "SysListView32"}, {1310, "RichEdit20W"}, {1144, "SysListView32"},
                {1311, "RichEdit20W"}, {1146, "SysListView32"}, {1307, "COMBOBOX"}, {1304, "BUTTON"},
                {1305, "BUTTON"}, {1306, "STATIC"}}},
        {u"IDD_VM_CHAR_FORMAT_INFO_PROP_SPACING",
            {{1312, "COMBOBOX"}, {1095, "COMBOBOX"}, {1097, "EDIT"}, {1313, "COMBOBOX"}, {1098, "EDIT"},
                {1306, "STATIC"}}},
        {u"IDD_VM_PAR_FORMAT_INFO_PROP_SPACING",
            {{1321, "COMBOBOX"}, {1314, "COMBOBOX"}, {1316, "EDIT"}, {1317, "EDIT"}, {1318, "EDIT"},
                {1319, "EDIT"}, {1306, "STATIC"}}},
    };
    const KV::CUnicodeString hostClass = WEX::RegisterWindowClass(0);
    WEX::CWindow host;
    ASSERT_TRUE(host.CreateEx(0, hostClass.Ptr(), u"Host", WS_OVERLAPPEDWINDOW, RECT{0, 0, 400, 400}, nullptr, 0));
    for (const auto& entry : templates) {
        SCOPED_TRACE(KV::CUnicodeString(entry.name).ToUtf8());
        WEX::CDialog dialog(entry.name);
        ASSERT_TRUE(dialog.Create(host.GetSafeHwnd()));
        EXPECT_NE(dialog.GetStyle() & WS_CHILD, 0u);
        EXPECT_FALSE(dialog.GetWindowTextW().IsEmpty()) << "the caption is the tab's title";
        for (const auto& [id, className] : entry.controls) {
            // Compares the window class as well as the id, because the code sends messages that
            // only suit one kind of control: an id moved to another kind would be found and still
            // not work.
            EXPECT_EQ(WEX::GetClassNameW(dialog.GetDlgItem(id)).ToUtf8(), className) << "control " << id;
        }
    }
}

} // namespace formatsheetstest
