// The new-form wizard on the offscreen platform: each page's exchange with the
// record, its enable rules, the element list's limit and gestures, Finish and
// Cancel, and a picture of each page.
#include "DialogsTestTools.h"
#include "FormServicesFixture.h"
#include "SettingsFixture.h"

#include "Dialogs/StartFrame/FormWizard.h"
#include "Shared/PaperSize.h"
#include "kv/Errors.h"

#include <QCursor>
#include <QTreeWidget>

namespace {

using namespace dialogstest;

// These numbers repeat the ids in the page templates and must change together with them. The
// template test looks each of them up, so a renumbered control is named there rather than showing
// up as a puzzling failure in another test.
constexpr int IdPaper = 1130;
constexpr int IdPortrait = 1131;
constexpr int IdLandscape = 1122;
constexpr int IdColorStyle = 1194;
constexpr int IdFill = 1369;
constexpr int IdFillArea = 1193;
constexpr int IdAnchorType = 1128;
constexpr int IdHasTitle = 1274;
constexpr int IdTitleText = 1129;
constexpr int IdHasIdentifier = 1123;
constexpr int IdIdentifierType = 1124;
constexpr int IdHasSample = 1126;
constexpr int IdSample = 1127;
constexpr int IdHasElements = 1275;
constexpr int IdTree = 1276;
constexpr int IdElements = 1144;
constexpr int IdAdd = 1277;
constexpr int IdRemove = 1278;

// Selects the item with the data in a page's combo box as the user would.
void ChooseData(HWND page, int id, LPARAM data)
{
    const HWND box = GetDlgItem(page, id);
    const int count = static_cast<int>(SendMessageW(box, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        if (SendMessageW(box, CB_GETITEMDATA, i, 0) == data) {
            SendMessageW(box, CB_SETCURSEL, i, 0);
            // CB_SETCURSEL changes the selection without telling the parent, so the notification a
            // user's choice would cause is sent by hand. Without it the page would show the new
            // item but its settings would keep the old value.
            SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
            return;
        }
    }
    // This failure is not fatal: the test goes on with the old selection, so later expectations
    // may fail as a consequence of this one.
    ADD_FAILURE() << "no item with data " << data;
}

// Goes from the selected position to that item's data, so expectations compare the values the
// record stores, such as paper 4 for A4, and do not depend on the order of the list.
LPARAM SelectedData(HWND page, int id)
{
    const HWND box = GetDlgItem(page, id);
    return SendMessageW(box, CB_GETITEMDATA, SendMessageW(box, CB_GETCURSEL, 0, 0), 0);
}

// A test changes the record first and then calls Open(). The pages work on the wizard's own
// settings, so results are read through GetSettings() and the record stays what the caller passed
// in.
class FormWizardTest : public SettingsFixture {
protected:
    // Runs once per suite, and again for the derived fixture's suite. The static inside
    // EnsureFormServices() turns the second call into a no-op, so nothing is registered twice.
    static void SetUpTestSuite() { EnsureFormServices(); }
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // The list of shown boxes outlives a single test. The limit test expects exactly one
        // entry, so leftovers from an earlier test must go.
        MessageBoxes().shown.clear();
        record.Reset();
        // A4 portrait, dropout colours, no fill.
        record.Page.PaperWidth = 21000;
        // Sizes are in hundredths of a millimetre: 21000 by 29700 is 210 by 297 mm.
        record.Page.PaperHeight = 29700;
        record.Page.ColorStyle = 0;
        record.Page.BackgroundGray = 0;
        record.Page.BackgroundColor = 0xFFFFFF;
        record.FillingSamples.clear();
    }
    // A modeless wizard over the record, on its first page.
    std::unique_ptr<CFormWizard> Open()
    {
        auto wizard = std::make_unique<CFormWizard>(record);
        EXPECT_TRUE(wizard->Create(nullptr));
        wizard->ShowWindow(SW_SHOW);
        // The focus expectations need an active window. Activation arrives as an event, so the
        // queue is emptied before the wizard is handed to the test.
        WinQt::WidgetOf(wizard->GetSafeHwnd())->activateWindow();
        QApplication::processEvents();
        return wizard;
    }
    static HWND Page(WEX::CPropertyPage& page) { return page.GetSafeHwnd(); }

    CNewFormSettings record;
};

// No page is activated here, so the test also requires that the wizard has created the windows of
// its four pages by the time Open() returns.
TEST_F(FormWizardTest, EveryTemplateHoldsTheControlsItsPageUses)
{
    auto wizard = Open();
    const struct {
        WEX::CPropertyPage* page;
        std::vector<int> ids;
    } templates[] = {
        {&wizard->GetPaperPage(), {1205, 1132, IdPaper, IdPortrait, IdLandscape}},
        {&wizard->GetStylePage(), {1205, 1132, IdColorStyle, IdFill, IdFillArea, IdAnchorType}},
        {&wizard->GetElementsPage(),
            {1205, 1132, IdHasTitle, IdTitleText, IdHasIdentifier, IdIdentifierType, 1125, IdHasSample, IdSample, 1265}},
        {&wizard->GetAddElementsPage(), {1205, 1132, IdHasElements, IdTree, IdElements, IdAdd, IdRemove}},
    };
    for (const auto& entry : templates) {
        // The failure message below holds just the control id; the trace adds which template it
        // belongs to, since 1205 and 1132 occur in each.
        SCOPED_TRACE(entry.page->GetTemplateName().ToUtf8());
        for (const int id : entry.ids) {
            EXPECT_NE(GetDlgItem(Page(*entry.page), id), nullptr) << id;
        }
    }
}

// Nothing but the two sizes is set for the landscape case. From a width of 29700 above a height of
// 21000 the page has to check Landscape and still recognise the paper as A4, whose upright size is
// the reverse.
TEST_F(FormWizardTest, ThePaperPageShowsAndStoresSizeAndOrientation)
{
    record.Page.PaperWidth = 29700;
    record.Page.PaperHeight = 21000;
    auto wizard = Open();
    const HWND page = Page(wizard->GetPaperPage());
    EXPECT_EQ(SelectedData(page, IdPaper), 4) << "A4";
    EXPECT_TRUE(Checked(page, IdLandscape));
    EXPECT_FALSE(Checked(page, IdPortrait));
    // The search starts at the top with -1. The custom entry must be absent while the record's
    // size matches a known paper.
    EXPECT_EQ(SendDlgItemMessageW(page, IdPaper, CB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>(u"Custom size")), CB_ERR);
    ASSERT_TRUE(wizard->GetPaperPage().SaveData());
    EXPECT_EQ(wizard->GetSettings().Page.PaperWidth, 29700) << "landscape A4 saved unchanged stays as it was";
    EXPECT_EQ(wizard->GetSettings().Page.PaperHeight, 21000);

    // Choosing the paper and clicking the orientation each reach the settings without a call to
    // SaveData(). A3 is chosen while Landscape is still checked, so the click on Portrait has to
    // turn the sizes round again to a3.cx by a3.cy.
    ChooseData(page, IdPaper, 3);
    Click(page, IdPortrait);
    const KV::CSize a3 = GetPaperSizeMetric(3);
    EXPECT_EQ(wizard->GetSettings().Page.PaperWidth, a3.cx);
    EXPECT_EQ(wizard->GetSettings().Page.PaperHeight, a3.cy);
    EXPECT_TRUE(wizard->GetPaperPage().IsPreviewDirty()) << "a change marks the picture for the next idle time";
    WEX::RunIdleUpdate();
    EXPECT_FALSE(wizard->GetPaperPage().IsPreviewDirty());
    EXPECT_EQ(record.Page.PaperWidth, 29700) << "the caller's record is untouched";
}

TEST_F(FormWizardTest, TheStylePageDisablesTheFillForBlackAndWhiteAndResetsAnUnfilledBackground)
{
    // The fixture's record has no fill, so these values make the page open with the fill box
    // checked and its area list enabled.
    record.Page.ColorStyle = 2;
    record.Page.BackgroundGray = 3;
    record.Page.BackgroundFill = 1;
    auto wizard = Open();
    // Page indexes count from 0: paper, style, content, additional elements.
    ASSERT_TRUE(wizard->SetActivePage(1));
    const HWND page = Page(wizard->GetStylePage());
    EXPECT_EQ(wizard->GetWizardButtons(), WEX::PSWIZB_BACK | WEX::PSWIZB_NEXT);
    EXPECT_TRUE(Checked(page, IdFill));
    EXPECT_TRUE(Enabled(page, IdFillArea));
    EXPECT_EQ(SelectedData(page, IdFillArea), 1);
    EXPECT_EQ(SelectedData(page, IdColorStyle), 2);
    EXPECT_EQ(GetFocus(), GetDlgItem(page, IdAnchorType));

    ChooseData(page, IdColorStyle, 1);
    EXPECT_FALSE(Enabled(page, IdFill)) << "black and white has no fill";
    EXPECT_FALSE(Enabled(page, IdFillArea));
    EXPECT_EQ(wizard->GetSettings().Page.ColorStyle, 1);
    EXPECT_EQ(wizard->GetSettings().Page.BackgroundGray, 0) << "a checked fill in black and white stores no grey";

    // The box kept its check while it was greyed. Once style 4 enables it again, the click below
    // therefore clears it instead of setting it.
    ChooseData(page, IdColorStyle, 4);
    EXPECT_TRUE(Enabled(page, IdFill));
    Click(page, IdFill);
    EXPECT_FALSE(Checked(page, IdFill));
    EXPECT_FALSE(Enabled(page, IdFillArea));
    EXPECT_EQ(wizard->GetSettings().Page.BackgroundFill, 0) << "unfilled: whole page, no colours";
    EXPECT_EQ(wizard->GetSettings().Page.BackgroundGray, 0);
    EXPECT_EQ(wizard->GetSettings().Page.BackgroundColor, 0xFFFFFF);
    ChooseData(page, IdAnchorType, 1);
    EXPECT_EQ(wizard->GetSettings().AnchorType, 1);
}

// Covers three things in one run of the page: a stored index beyond the end of the list, enabling
// that follows the check boxes, and samples that vanish while the wizard is open.
TEST_F(FormWizardTest, TheContentPageClampsTheSampleAndFollowsItsCheckBoxes)
{
    KV::CArray<CFillingSample> samples;
    for (const char16_t* name : {u"One", u"Two", u"Three"}) {
        samples.Add(CFillingSample{name, u"/nowhere"});
    }
    // Key 0 is the colour style the fixture sets, so this is the list the page shows.
    record.FillingSamples[0] = samples;
    record.SampleNumber = 7;
    record.HasSample = false; // the samples' files do not exist
    record.HasTitle = false;
    record.HasIdentifier = true;
    record.IdentifierType = 2;
    auto wizard = Open();
    ASSERT_TRUE(wizard->SetActivePage(2));
    const HWND page = Page(wizard->GetElementsPage());
    // No event loop is running in the test, so it triggers the idle update itself before it reads
    // which controls are enabled.
    WEX::RunIdleUpdate();
    EXPECT_EQ(SelectedData(page, IdSample), 2) << "index 7 of three samples shows the third";
    EXPECT_EQ(Text(page, IdSample), "Three");
    EXPECT_FALSE(Enabled(page, IdTitleText));
    EXPECT_TRUE(Enabled(page, IdIdentifierType));
    EXPECT_EQ(SelectedData(page, IdIdentifierType), 2);

    Click(page, IdHasTitle);
    WEX::RunIdleUpdate();
    EXPECT_TRUE(Enabled(page, IdTitleText));
    Type(page, IdTitleText, QStringLiteral("  Order  "));
    EXPECT_TRUE(wizard->GetSettings().HasTitle);
    EXPECT_EQ(wizard->GetSettings().Title, KV::CUnicodeString(u"Order")) << "trimmed at both ends";

    // A style without samples: the check box is greyed and cleared, and the
    // next change stores no sample.
    wizard->GetSettings().FillingSamples.erase(0);
    // Leaving the page and returning activates it again, which makes it take in the changed
    // samples. The window handle stays the same, so page can still be used.
    ASSERT_TRUE(wizard->SetActivePage(1));
    ASSERT_TRUE(wizard->SetActivePage(2));
    WEX::RunIdleUpdate();
    EXPECT_FALSE(Enabled(page, IdHasSample));
    EXPECT_FALSE(Checked(page, IdHasSample));
    // The box was checked, so this click clears it. It also stands for any change on the page:
    // storing it writes the sample choice along with the identifier.
    Click(page, IdHasIdentifier);
    EXPECT_FALSE(wizard->GetSettings().HasSample);
    EXPECT_FALSE(wizard->GetSettings().HasIdentifier);
}

// Opens the wizard directly on the fourth page, with an element left in the record so that the
// tests can show it is dropped. A test compares ListRows() with Stored() to make sure the list on
// screen and the settings stay in step.
class FormWizardElementsTest : public FormWizardTest {
protected:
    void SetUp() override
    {
        FormWizardTest::SetUp();
        record.HasElements = true;
        record.Elements.Add(CElementDescription{3, u"Left from last time"});
        wizard = Open();
        // A fatal failure here keeps the test body from running, so no test works with a null page
        // handle.
        ASSERT_TRUE(wizard->SetActivePage(3));
        page = Page(wizard->GetAddElementsPage());
    }
    std::vector<std::string> ListRows() const { return Rows(page, IdElements); }
    std::vector<std::string> Stored() const
    {
        std::vector<std::string> names;
        const CElementDescriptions& elements = wizard->GetSettings().Elements;
        for (int i = 0; i < elements.Size(); ++i) {
            names.push_back(elements[i].Text.ToUtf8());
        }
        return names;
    }
    // Double-clicks the tree's item: selected, the cursor over it, and the
    // tree's notification of the double-click to its page.
    void DoubleClick(HTREEITEM item)
    {
        CWizardTreeCtrl& tree = wizard->GetAddElementsPage().GetTree();
        tree.SelectItem(item);
        RECT rect{};
        ASSERT_TRUE(tree.GetItemRect(item, rect));
        QWidget* view = WinQt::WidgetOf(tree.GetSafeHwnd());
        // The plain NMHDR sent below carries no position. Placing the cursor on the middle of the
        // item and selecting it gives the page the same state as a real double-click.
        QCursor::setPos(view->mapToGlobal(QPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2)));
        NMHDR header{tree.GetSafeHwnd(), static_cast<UINT_PTR>(IdTree), NM_DBLCLK};
        // Returns before the element is added: the page passes the choice on in a message that
        // arrives later. Callers must process events before they look at the result.
        SendMessageW(page, WM_NOTIFY, IdTree, reinterpret_cast<LPARAM>(&header));
    }
    // Looks the item up afresh on each call, because tree.Fill() rebuilds the items and a handle
    // kept from before would be stale.
    HTREEITEM FirstTemplate() const
    {
        CWizardTreeCtrl& tree = wizard->GetAddElementsPage().GetTree();
        return tree.GetChildItem(tree.GetRootItem());
    }

    std::unique_ptr<CFormWizard> wizard;
    // Belongs to the wizard and is valid while the wizard lives.
    HWND page = nullptr;
};

TEST_F(FormWizardElementsTest, EachRunStartsEmptyAndTheTreeAddsTemplatesButNotCategories)
{
    EXPECT_TRUE(ListRows().empty());
    EXPECT_TRUE(Stored().empty()) << "every run starts without additional elements";
    EXPECT_EQ(wizard->GetWizardButtons(), WEX::PSWIZB_BACK | WEX::PSWIZB_FINISH);
    CWizardTreeCtrl& tree = wizard->GetAddElementsPage().GetTree();
    const std::string firstName = TextOf("MSG_VM_FIELDTEMPLATES_FIRSTNAME");

    DoubleClick(tree.GetRootItem());
    // Events are processed although nothing should happen; otherwise an addition still on its way
    // would go unnoticed.
    QApplication::processEvents();
    EXPECT_TRUE(Stored().empty()) << "a category adds nothing";
    DoubleClick(FirstTemplate());
    QApplication::processEvents();
    EXPECT_EQ(Stored(), std::vector<std::string>{firstName});
    EXPECT_EQ(ListRows(), std::vector<std::string>{firstName});
    EXPECT_EQ(wizard->GetSettings().Elements[0].Kind, 3);

    // The choice travels as a copy: the tree filled again before the message
    // arrives still adds the template that was chosen.
    DoubleClick(tree.GetNextSiblingItem(FirstTemplate()));
    tree.Fill();
    QApplication::processEvents();
    EXPECT_EQ(Stored(), (std::vector<std::string>{firstName, TextOf("MSG_VM_FIELDTEMPLATES_LASTNAME")}));

    // The Add button takes the selected template; on a category it is greyed.
    tree.SelectItem(tree.GetRootItem());
    // Two clicks leave the box as it was, but the page has handled a change while a category is
    // selected, and Add must still come out greyed.
    Click(page, IdHasElements);
    Click(page, IdHasElements);
    WEX::RunIdleUpdate();
    EXPECT_FALSE(Enabled(page, IdAdd));
    tree.SelectItem(FirstTemplate());
    WEX::RunIdleUpdate();
    EXPECT_TRUE(Enabled(page, IdAdd));
    Click(page, IdAdd);
    EXPECT_EQ(Stored().size(), 3u);
}

// Fills the list through Add() and then tries one more in both ways: by a double-click, which must
// end in a message box, and by a direct call, which must throw.
TEST_F(FormWizardElementsTest, FiftyElementsAreTheLimitAndTheFiftyFirstIsRefusedWithTheTreeKeepingTheFocus)
{
    CFormWizardAddElementsPage& elements = wizard->GetAddElementsPage();
    const CFieldTemplate entry{3, u"Field"};
    for (int i = 0; i < MaxAdditionalElements; ++i) {
        elements.Add(entry);
    }
    // The literal 50 pins the value of MaxAdditionalElements, which the loop alone would follow
    // wherever it went.
    EXPECT_EQ(Stored().size(), 50u);
    elements.GetTree().SetFocus();
    DoubleClick(FirstTemplate());
    QApplication::processEvents();
    EXPECT_EQ(Stored().size(), 50u) << "the 51st is refused";
    EXPECT_EQ(ListRows().size(), 50u);
    ASSERT_EQ(MessageBoxes().shown.size(), 1u);
    EXPECT_EQ(MessageBoxes().shown[0].text.ToUtf8(),
        KV::SubstParam(KV::MessageText("ERR_VM_FORM_WIZARD_TOO_MANY_ADDITIONAL_ELEMENTS"), u"50").ToUtf8());
    EXPECT_EQ(GetFocus(), elements.GetTree().GetSafeHwnd());
    // Called directly, Add() reports the limit by an exception. Its text must equal the one the
    // user saw, so both ways share one message.
    try {
        elements.Add(entry);
        ADD_FAILURE() << "no error";
    } catch (const KV::CCheckException& error) {
        EXPECT_EQ(error.MessageText().ToUtf8(), MessageBoxes().shown[0].text.ToUtf8());
    }
}

TEST_F(FormWizardElementsTest, RemovingSelectedItemsRemovesExactlyThose)
{
    CFormWizardAddElementsPage& elements = wizard->GetAddElementsPage();
    for (const char16_t* name : {u"A", u"B", u"C", u"D", u"E"}) {
        elements.Add(CFieldTemplate{3, name});
    }
    // Neighbouring rows reveal an error with shifting indexes. Removing 1, 2 and 3 from the front
    // by their old numbers would take B, then D, then nothing, and leave A, C and E.
    for (int row : {1, 2, 3}) {
        elements.GetList().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }
    WEX::RunIdleUpdate();
    Click(page, IdHasElements);
    Click(page, IdHasElements);
    WEX::RunIdleUpdate();
    EXPECT_TRUE(Enabled(page, IdRemove));
    Click(page, IdRemove);
    EXPECT_EQ(Stored(), (std::vector<std::string>{"A", "E"}));
    EXPECT_EQ(ListRows(), (std::vector<std::string>{"A", "E"}));

    // Delete in the list and a double-click on an item remove too.
    elements.GetList().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    // After the first removal row 1 is E, so the key must leave A alone.
    QTest::keyClick(WinQt::WidgetOf(elements.GetList().GetSafeHwnd()), Qt::Key_Delete);
    QApplication::processEvents();
    EXPECT_EQ(Stored(), std::vector<std::string>{"A"});
    elements.Remove(5);
    EXPECT_EQ(Stored(), std::vector<std::string>{"A"}) << "an index out of range does nothing";
}

TEST_F(FormWizardTest, FinishingAfterFourPagesGivesTheChoicesAndCancelGivesNothing)
{
    CFormWizard wizard(record);
    // DoModal() blocks, so the steps are queued beforehand and run inside its loop. The captured
    // wizard outlives them because DoModal() returns only after Finish.
    QTimer::singleShot(0, [&] {
        HWND page = Page(wizard.GetPaperPage());
        ChooseData(page, IdPaper, 5);
        Click(page, IdLandscape);
        wizard.PressButton(WEX::PSBTN_NEXT);
        page = Page(wizard.GetStylePage());
        ChooseData(page, IdColorStyle, 3);
        wizard.PressButton(WEX::PSBTN_NEXT);
        page = Page(wizard.GetElementsPage());
        // A click toggles, and the starting state comes from the record's defaults, so the box is
        // clicked only when it is clear.
        if (!Checked(page, IdHasTitle)) {
            Click(page, IdHasTitle);
        }
        Type(page, IdTitleText, QStringLiteral("Survey"));
        wizard.PressButton(WEX::PSBTN_NEXT);
        page = Page(wizard.GetAddElementsPage());
        if (!Checked(page, IdHasElements)) {
            Click(page, IdHasElements);
        }
        wizard.GetAddElementsPage().Add(CFieldTemplate{3, u"E-mail"});
        wizard.PressButton(WEX::PSBTN_FINISH);
    });
    ASSERT_EQ(wizard.DoModal(), WEX::ID_WIZFINISH);
    const CNewFormSettings& chosen = wizard.GetSettings();
    const KV::CSize a5 = GetPaperSizeMetric(5);
    // The paper table gives sizes upright, so landscape swaps them: the width takes the longer cy
    // and the height cx.
    EXPECT_EQ(chosen.Page.PaperWidth, a5.cy);
    EXPECT_EQ(chosen.Page.PaperHeight, a5.cx);
    EXPECT_EQ(chosen.Page.ColorStyle, 3);
    EXPECT_TRUE(chosen.HasTitle);
    EXPECT_EQ(chosen.Title, KV::CUnicodeString(u"Survey"));
    EXPECT_TRUE(chosen.HasElements);
    ASSERT_EQ(chosen.Elements.Size(), 1);
    EXPECT_EQ(chosen.Elements[0].Text, KV::CUnicodeString(u"E-mail"));

    CNewFormSettings kept = record;
    kept.Title = u"Kept";
    // RunFormWizard() makes its own wizard, which the test cannot reach, so Cancel is sent to
    // whichever dialog is modal when the timer fires.
    QTimer::singleShot(0, [] { SendMessageW(ActiveModalDialog(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
    EXPECT_FALSE(RunFormWizard(kept));
    EXPECT_EQ(kept.Title, KV::CUnicodeString(u"Kept")) << "Cancel leaves the record";
}

TEST_F(FormWizardTest, EveryPageIsDrawnWithItsPicture)
{
    record.HasTitle = true;
    record.Title = u"Preview";
    auto wizard = Open();
    const QString folder = MakeFolder("shots");
    for (int index = 0; index < 4; ++index) {
        ASSERT_TRUE(wizard->SetActivePage(index));
        // The cast is unchecked and relies on each of the wizard's four pages deriving from
        // CFormWizardPage.
        auto& page = static_cast<CFormWizardPage&>(*wizard->GetPage(index));
        ASSERT_NE(page.GetPreview()->GetBitmap(), nullptr);
        const QImage shot = WinQt::WidgetOf(wizard->GetSafeHwnd())->grab().toImage();
        // The name is joined on without a separator, so the path from MakeFolder() has to end in
        // one. The folder from the environment below gets its slash added.
        EXPECT_TRUE(shot.save(folder + QStringLiteral("wizard-page-%1.png").arg(index + 1)));
        const RECT client = page.GetPreview()->GetClientRect();
        EXPECT_EQ(page.GetPreview()->GetBitmap()->GetSize().cx, client.right - client.left) << "the picture fills its control";
    }
    if (const char* keep = std::getenv("VELMORA_KEEP_SHOTS")) {
        for (int index = 1; index <= 4; ++index) {
            // QFile::copy() does not overwrite, so pictures of an earlier run must be removed from
            // the folder before new ones can land there.
            QFile::copy(folder + QStringLiteral("wizard-page-%1.png").arg(index),
                QString::fromUtf8(keep) + QStringLiteral("/wizard-page-%1.png").arg(index));
        }
    }
}

} // namespace
