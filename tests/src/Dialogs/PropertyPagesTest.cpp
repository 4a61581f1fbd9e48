// The property pages as the program shows them: registered through the
// dialogs library's factory, inside the real properties pane of the main
// frame, over blocks of a real form page; typing with QTest.
#include "ShellEditingFixture.h"

#include "Dialogs/Properties/FormatPropertiesDialogs.h"
#include "Dialogs/Properties/GeneralPropertiesDialog.h"
#include "Dialogs/Properties/PropertyPageIds.h"
#include "Dialogs/Properties/PropertyPages.h"
#include "Frame/MainSplitter.h"
#include "Frame/PropertiesWindow.h"
#include "Shared/UnSup/MetricTools.h"
#include "win/WinLocale.h"

#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

namespace {

// The block type AddText hands to AddBlock. The first test expects the general page to name such a
// block with MSG_KF_BT_TEXT.
constexpr int StaticText = 1;

// Gives each test a frame whose properties pane is open and whose page factory is registered. The
// helpers look up the pane and its pages at each call, in terms of page types and control ids, so
// a test keeps few pointers into the pane across a change of the selection.
class PropertyPages : public ShellEditingFixture {
protected:
    void SetUp() override
    {
        // Before the frame makes its pane.
        RegisterPropertyPages();
        ShellEditingFixture::SetUp();
        // The english member is constructed before SetUp runs, so from here on a separator that is
        // looked up again is looked up under en_US.
        ForgetLocaleDecimalSeparator();
        frame->GetSplitter()->ShowPropertiesPane(true);
        // Boxes from the start-up are dropped, so that Shown() in a test reports what the test
        // itself caused.
        MessageBoxes().shown.clear();
        // The tests move the keyboard focus and read it back, which needs an active frame. A
        // failed assertion here keeps the test body from running.
        ASSERT_TRUE(ShowActive(frame->GetSafeHwnd()));
    }
    void TearDown() override
    {
        // The factory registration is not tied to the frame, so it has to be taken back by hand.
        // Otherwise it would stay in force for whatever fixture runs next in the same process.
        RegisterPropertiesPageFactory(nullptr);
        ShellEditingFixture::TearDown();
        ForgetLocaleDecimalSeparator();
    }
    // Null while the right side of the splitter has no properties window. PageOf relies on this
    // check; tests that use the pane directly assert on it or know that a page was found.
    CPropertiesWindow* Pane() const { return frame->GetSplitter()->GetRight().GetPropertiesWindow(); }
    // Yields null in three cases: no pane, no page for the type, or a page of another class. One
    // check for null in a test therefore covers the lookup and the class together.
    template <class Page>
    Page* PageOf(int type) const
    {
        return Pane() == nullptr ? nullptr : dynamic_cast<Page*>(Pane()->GetPage(type));
    }
    // Asks for the window handle anew at each call. Tests call it again after an apply instead of
    // trusting a handle taken before the pane followed the new values.
    HWND General() const
    {
        auto* page = PageOf<CGeneralPropertiesDialog>(PT_General);
        return page == nullptr ? nullptr : page->GetSafeHwnd();
    }
    // Takes millimetres and makes a block 10 mm high. MetricToDots wants 0.01 mm, so 20 mm goes in
    // as 2000.
    CBoxPresentation* AddText(int leftMm, int topMm, int widthMm = 40)
    {
        const auto dots = [this](int mm) { return Page()->MetricToDots(mm * 100); };
        // The right edge is the sum of two rounded lengths, not the rounding of the sum. Two
        // blocks of 40 mm thus get the same width in dots wherever they start, and the pane sees
        // one common width.
        return AddBlock(StaticText,
            KV::CRect(dots(leftMm), dots(topMm), dots(leftMm) + dots(widthMm), dots(topMm) + dots(10)));
    }
    // A length in 0.01 mm as the page's dots keep it.
    int Snapped(int metric) const { return Page()->DotsToMetric(Page()->MetricToDots(metric)); }
    // The expected text of a length box for a length in 0.01 mm, made by the same formatter with
    // the same arguments as the other expectations here. Pass a snapped value when the length
    // comes from a block.
    std::string Shown1(int metric) const { return FormatMeasurement(metric, 1, 0, false).ToUtf8(); }
    // The edge comes from dots, so it is to be compared with Snapped(2000) and not with 2000
    // itself: the way through the dots can shift it by a rounding step.
    int LeftMetric(CBoxPresentation* shown) const { return Page()->DotsToMetric(Bounds(shown->GetBlock()).left); }
    // Types into an edit of a page as a user does: click into it, replace the
    // text, then move the focus on (which applies the page).
    void TypeAndLeave(HWND page, int id, const QString& text, int nextId)
    {
        auto* edit = qobject_cast<QLineEdit*>(WinQt::WidgetOf(GetDlgItem(page, id)));
        // A failed assertion leaves this helper and not the calling test, which goes on with its
        // own checks.
        ASSERT_NE(edit, nullptr);
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        // Deleting first matters when the text is empty: keyClicks would then send no key at all
        // and the old value would stay in the box.
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        // Moving the focus makes the edit lose it, and that loss applies the page. The next
        // control must therefore be a different one from the edit.
        WinQt::WidgetOf(GetDlgItem(page, nextId))->setFocus(Qt::TabFocusReason);
        ProcessEvents();
    }
    // Hands over the texts and empties the list, so each call covers the time since the previous
    // one. Calling it twice in a row gives an empty second result.
    std::vector<std::string> Shown()
    {
        std::vector<std::string> texts;
        for (const CShownMessageBox& box : MessageBoxes().shown) {
            texts.push_back(box.text.ToUtf8());
        }
        MessageBoxes().shown.clear();
        return texts;
    }

    // Fixes the number format, on which texts such as "30 mm" and typed numbers depend. As a
    // member it outlives both SetUp and TearDown.
    CLocaleInfoLocaleScope english{"en_US"};
};

std::string Text(HWND page, int id)
{
    return WEX::WindowText(GetDlgItem(page, id)).ToUtf8();
}

bool ControlEnabled(HWND page, int id)
{
    return IsWindowEnabled(GetDlgItem(page, id)) != FALSE;
}

// Pages are checked along three ways: through the frame's own pane, through a separate window on
// the same page, and straight from the factory for each type below PT_Count. The last way checks
// for null alone, without a class.
TEST_F(PropertyPages, TheFactoryMakesAPageOfEveryType)
{
    CPropertyPagesFactory factory;
    CPropertiesWindow window(frame->GetSafeHwnd(), Page(), false);
    EXPECT_NE(PageOf<CGeneralPropertiesDialog>(PT_General), nullptr);
    EXPECT_NE(dynamic_cast<CGeneralPropertiesDialog*>(window.GetPage(PT_General)), nullptr);
    EXPECT_NE(dynamic_cast<CFormatPropertiesDialog*>(window.GetPage(PT_Format)), nullptr);
    EXPECT_NE(dynamic_cast<CAlignmentPropertiesDialog*>(window.GetPage(PT_Alignment)), nullptr);
    EXPECT_NE(dynamic_cast<CEntryFieldPropertiesDialog*>(window.GetPage(PT_EntryField)), nullptr);
    EXPECT_NE(dynamic_cast<CAnchorStylePropertiesDialog*>(window.GetPage(PT_AnchorStyle)), nullptr);
    for (int type = 0; type < PT_Count; ++type) {
        EXPECT_NE(factory.CreatePropertiesPage(type, Page(), false, window), nullptr) << type;
    }
}

// The left edges differ (2000 and 5000), so that box is empty, while the common width of 4000 is
// shown. An empty box means "leave it as it is" on apply; a typed number goes to both blocks.
TEST_F(PropertyPages, TwoTextsAtDifferentLeftEdgesShowNoLeftAndTypingMovesBothInOneUndoStep)
{
    CBoxPresentation* first = AddText(20, 30);
    CBoxPresentation* second = AddText(50, 60);
    SelectOnly({first, second});
    HWND page = General();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(page, IDC_VM_PROP_LEFT), "");
    EXPECT_EQ(Text(page, IDC_VM_PROP_WIDTH), Shown1(Snapped(4000)));
    EXPECT_EQ(Text(page, IDC_VM_PROP_KIND_NAME), KV::MessageText("MSG_KF_BT_TEXT").ToUtf8());
    EXPECT_EQ(Text(page, IDC_VM_PROP_BLOCK_ID), "") << "two blocks: no identifier";
    // Left empty, nothing moves.
    const int undoState = Undo()->GetTopState();
    TypeAndLeave(page, IDC_VM_PROP_LEFT, "", IDC_VM_PROP_TOP);
    EXPECT_EQ(LeftMetric(first), Snapped(2000));
    EXPECT_EQ(LeftMetric(second), Snapped(5000));
    EXPECT_EQ(Text(General(), IDC_VM_PROP_LEFT), "");

    // Taken after the empty apply and before the real one, so the checks below compare against the
    // state the move starts from.
    const KV::CRect secondBefore = Bounds(second->GetBlock());
    TypeAndLeave(General(), IDC_VM_PROP_LEFT, "30", IDC_VM_PROP_TOP);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(LeftMetric(first), Snapped(3000));
    EXPECT_EQ(LeftMetric(second), Snapped(3000));
    EXPECT_EQ(Text(General(), IDC_VM_PROP_LEFT), "30 mm") << "the pane follows the new values";
    EXPECT_EQ(Bounds(second->GetBlock()).top, secondBefore.top) << "only the left edge moved";
    EXPECT_EQ(Bounds(second->GetBlock()).Width(), secondBefore.Width());
    // Without a new undo state the Undo below would take back something else, such as the adding
    // of a block, so the test stops here.
    ASSERT_NE(Undo()->GetTopState(), undoState);
    View()->Undo();
    EXPECT_EQ(LeftMetric(first), Snapped(2000));
    EXPECT_EQ(LeftMetric(second), Snapped(5000)) << "one undo step takes back both";
    // The state equals the one before any typing, which also shows that the empty apply left no
    // step behind.
    EXPECT_EQ(Undo()->GetTopState(), undoState);
}

TEST_F(PropertyPages, ANegativeWidthIsRefusedOnceKeepsTheFocusAndChangesNoBlock)
{
    CBoxPresentation* text = AddText(20, 30);
    SelectOnly({text});
    HWND page = General();
    ASSERT_NE(page, nullptr);
    const KV::CRect before = Bounds(text->GetBlock());
    const int undoState = Undo()->GetTopState();
    TypeAndLeave(page, IDC_VM_PROP_WIDTH, "-5", IDC_VM_PROP_HEIGHT);
    const std::vector<std::string> shown = Shown();
    // Exactly one box is expected although the refusal moves the focus back to the edit, which
    // could set off a second check. The assertion also guards the access to shown[0].
    ASSERT_EQ(shown.size(), 1u);
    // The message names the permitted range: from 0 mm to the width of the page, which is
    // converted from dots and formatted as the boxes show it.
    EXPECT_EQ(shown[0], KV::SubstParam(KV::MessageText("MSG_METRIC_OUT_OF_RANGE"), u"0 mm",
                            FormatMeasurement(Page()->DotsToMetric(Page()->GetSize().cx), 1, 0, false))
                            .ToUtf8());
    // TypeAndLeave had moved the focus to the height box, so finding it on the width box means the
    // refusal brought it back.
    EXPECT_EQ(GetFocus(), GetDlgItem(General(), IDC_VM_PROP_WIDTH));
    EXPECT_EQ(Text(General(), IDC_VM_PROP_WIDTH), Shown1(Snapped(4000))) << "the previous value is back";
    EXPECT_EQ(Bounds(text->GetBlock()), before);
    EXPECT_EQ(Undo()->GetTopState(), undoState) << "no step that changes nothing";

    // Escape in the page neither closes it nor applies the typed text; Enter
    // applies it as leaving the box does, and the page stays.
    auto* left = WinQt::WidgetOf(GetDlgItem(General(), IDC_VM_PROP_LEFT));
    left->setFocus();
    // Setting the text directly leaves the focus in the box and applies nothing yet. The two keys
    // that follow are then the sole cause of what happens to the value.
    static_cast<QLineEdit*>(left)->setText(QStringLiteral("70"));
    QTest::keyClick(left, Qt::Key_Escape);
    ProcessEvents();
    EXPECT_TRUE(IsWindowVisible(General()));
    // The general page is still the first tab: the key was not taken as closing the page.
    EXPECT_EQ(Pane()->FindTabOfType(PT_General), 0);
    EXPECT_EQ(Bounds(text->GetBlock()), before);
    QTest::keyClick(left, Qt::Key_Return);
    ProcessEvents();
    EXPECT_TRUE(IsWindowVisible(General()));
    EXPECT_EQ(Pane()->FindTabOfType(PT_General), 0);
    EXPECT_NE(Bounds(text->GetBlock()).left, before.left) << "the typed left edge is applied";
    EXPECT_TRUE(Shown().empty());
}

// These cases feed the pane hand-made contexts instead of a selection. That allows states that are
// awkward to build from blocks, such as a width beyond the page.
TEST_F(PropertyPages, ExactWidthsSurviveUnchangedAppliesAndTablesAndAnchorsGetTheirControls)
{
    // A block a few hundredths wider than the page (a page of another
    // resolution) shows the page's width and keeps its own through an apply
    // that changed nothing.
    ProcessEvents();
    const int pageWidth = Page()->DotsToMetric(Page()->GetSize().cx);
    KV::CPtr<CFormatContext> wide(new CFormatContext);
    wide->BlockKinds = 0x1;
    // A value counts as shown when it is both present and uniform, so the two masks are filled for
    // the same four bits.
    for (int bit : {FB_Left, FB_Top, FB_Width, FB_Height}) {
        wide->PresentMask.Include(bit);
        wide->UniformMask.Include(bit);
    }
    // 0.04 mm wider than the page. The box shows the page's width, so the text alone no longer
    // tells the block's real width.
    wide->Width = pageWidth + 4;
    wide->Height = 1000;
    int appliedWidth = 0;
    // Stands in for the view's handler. The changed mask has to name the width before the value is
    // recorded, so appliedWidth stays 0 if no apply reaches this point.
    Pane()->SetApplyHandler([&](CFormatContext* context, const CFormatMask& changed) {
        if (changed.Has(FB_Width)) {
            appliedWidth = context->Width;
        }
    });
    Pane()->SetFormatContext(wide.Ptr());
    EXPECT_EQ(Text(General(), IDC_VM_PROP_WIDTH), FormatMeasurement(pageWidth, 1, 0, false).ToUtf8());
    TypeAndLeave(General(), IDC_VM_PROP_WIDTH, QString::fromStdString(Text(General(), IDC_VM_PROP_WIDTH)),
        IDC_VM_PROP_LEFT);
    EXPECT_TRUE(Shown().empty());
    // Retyping the shown text parses to pageWidth, yet the context delivers pageWidth + 4. Had the
    // parsed text been written back, the block would have shrunk by 4 without any edit by the
    // user.
    EXPECT_EQ(appliedWidth, pageWidth + 4);

    // Blocks inside a table: no position, no size.
    KV::CPtr<CFormatContext> inTable(new CFormatContext);
    inTable->BlockKinds = 0x1;
    inTable->NotInTable = false;
    Pane()->SetFormatContext(inTable.Ptr());
    for (int id : {IDC_VM_PROP_LEFT, IDC_VM_PROP_TOP, IDC_VM_PROP_WIDTH, IDC_VM_PROP_HEIGHT}) {
        EXPECT_FALSE(ControlEnabled(General(), id)) << id;
    }
    KV::CPtr<CFormatContext> free(new CFormatContext);
    free->BlockKinds = 0x1;
    // The single flag changed from the defaults besides the kind. Left and width stay enabled,
    // which shows that the height box follows this flag alone.
    free->CanChangeHeight = false;
    Pane()->SetFormatContext(free.Ptr());
    EXPECT_TRUE(ControlEnabled(General(), IDC_VM_PROP_LEFT));
    EXPECT_FALSE(ControlEnabled(General(), IDC_VM_PROP_HEIGHT)) << "not resizable in height";
    EXPECT_TRUE(ControlEnabled(General(), IDC_VM_PROP_WIDTH));

    // Anchors: the corner shape shows its line width at once and is applied.
    KV::CPtr<CFormatContext> anchors(new CFormatContext);
    anchors->BlockKinds = 0x4;
    for (int bit : {FB_AnchorType, FB_AnchorSize, FB_AnchorLineWidth}) {
        anchors->PresentMask.Include(bit);
        anchors->UniformMask.Include(bit);
    }
    Pane()->SetFormatContext(anchors.Ptr());
    auto* anchorPage = PageOf<CAnchorStylePropertiesDialog>(PT_AnchorStyle);
    ASSERT_NE(anchorPage, nullptr);
    ASSERT_NE(anchorPage->GetSafeHwnd(), nullptr);
    Pane()->ActivatePageOfType(PT_AnchorStyle);
    EXPECT_EQ(Text(*anchorPage, IDC_VM_PROP_ANCHOR_SIZE), "5 mm");
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(*anchorPage, IDC_VM_PROP_ANCHOR_LINE_WIDTH)));
    HWND shape = GetDlgItem(*anchorPage, IDC_VM_PROP_ANCHOR_TYPE);
    // CB_SETCURSEL sends no notification when a program uses it, so the CBN_SELCHANGE a user's
    // choice would cause is sent by hand in the next step.
    SendMessageW(shape, CB_SETCURSEL, 1, 0);
    SendMessageW(*anchorPage, WM_COMMAND, MAKEWPARAM(IDC_VM_PROP_ANCHOR_TYPE, CBN_SELCHANGE),
        reinterpret_cast<LPARAM>(shape));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(*anchorPage, IDC_VM_PROP_ANCHOR_LINE_WIDTH)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(*anchorPage, IDC_VM_PROP_ANCHOR_LINE_WIDTH_LABEL)));
    // The choice has been written into the very context the test holds, without the page being
    // left first.
    EXPECT_EQ(anchors->AnchorType, 1);
}

TEST_F(PropertyPages, OnAPublishedPageEveryControlIsDisabledAndNothingIsApplied)
{
    CBoxPresentation* text = AddText(20, 30);
    // The id is set before the selection is made, so that the pane is filled when the page already
    // counts as published.
    Page()->SetPageDefId(u"0123456789");
    SelectOnly({text});
    ASSERT_NE(Pane(), nullptr);
    ASSERT_TRUE(Pane()->IsReadOnly());
    const KV::CRect before = Bounds(text->GetBlock());
    const int undoState = Undo()->GetTopState();
    for (int type : {PT_General, PT_Format, PT_Alignment}) {
        auto* page = dynamic_cast<CPropertiesDialog*>(Pane()->GetPage(type));
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->GetSafeHwnd(), nullptr) << type;
        // Walks the direct children of the page in their sibling order, so a control added to a
        // template later is covered without naming it here.
        for (HWND control = GetWindow(*page, GW_CHILD); control != nullptr; control = GetWindow(control, GW_HWNDNEXT)) {
            const int id = GetDlgCtrlID(control);
            // Ids of zero or below belong to labels that carry no id of their own, and they are
            // not expected to be disabled.
            if (id <= 0 || id == IDC_VM_PROP_KIND_NAME || id == IDC_VM_PROP_BLOCK_ID || id == IDC_VM_PROP_TEXT
                || id == IDC_VM_PROP_FONT_DESCRIPTION || id == IDC_VM_PROP_TEXT_COLOR_NAME
                || id == IDC_VM_PROP_TEXT_COLOR_SWATCH) {
                continue; // read-only texts and the colour swatch
            }
            EXPECT_FALSE(IsWindowEnabled(control)) << "page " << type << " control " << id;
        }
    }
    // Even a value forced into a disabled edit does not reach the block.
    ::SetWindowTextW(GetDlgItem(General(), IDC_VM_PROP_LEFT), u"90");
    // A disabled edit cannot get the focus and so cannot lose it. The notification is sent by hand
    // to reach the apply code all the same.
    SendMessageW(General(), WM_COMMAND, MAKEWPARAM(IDC_VM_PROP_LEFT, EN_KILLFOCUS),
        reinterpret_cast<LPARAM>(GetDlgItem(General(), IDC_VM_PROP_LEFT)));
    EXPECT_EQ(Bounds(text->GetBlock()), before);
    EXPECT_EQ(Undo()->GetTopState(), undoState);
    Page()->SetPageDefId(u"");
}

// Records the commands the main window receives.
class CCommandRecorder : public WEX::CWindow {
public:
    // The window is created but not shown; it has to exist so that its handle can serve as the
    // main window.
    CCommandRecorder()
    {
        EXPECT_TRUE(CreateEx(0, WEX::RegisterWindowClass(0).Ptr(), u"Recorder", WS_OVERLAPPED, RECT{0, 0, 10, 10},
            nullptr, 0));
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Commands are kept and swallowed. The low word of wParam is the command id; the
        // notification code in the high word is dropped. All other messages take the usual way.
        if (message == WM_COMMAND) {
            commands.push_back(LOWORD(wParam));
            return 0;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
    std::vector<UINT> commands;
};

TEST_F(PropertyPages, AKeyOfThePanesTableTypedInAPageReachesTheMainWindow)
{
    CBoxPresentation* text = AddText(20, 30);
    SelectOnly({text});
    CCommandRecorder recorder;
    WEX::SetMainWindow(recorder.GetSafeHwnd());
    QWidget* left = WinQt::WidgetOf(GetDlgItem(General(), IDC_VM_PROP_LEFT));
    left->setFocus();
    // An edit box would take Ctrl+Z for its own typing; the pane's table
    // sends it to the main window as the form's undo.
    QTest::keyClick(left, Qt::Key_Z, Qt::ControlModifier);
    // Taken back before the check and before the recorder goes out of scope, since its handle ends
    // with it.
    WEX::SetMainWindow(nullptr);
    // Compares the whole list, so a key that is sent twice or along with another command fails
    // too.
    EXPECT_EQ(recorder.commands, std::vector<UINT>{57643});
}

TEST_F(PropertyPages, FormatAndAlignmentPagesShowTheTextsValuesAndApplyAChoice)
{
    CBoxPresentation* first = AddText(20, 30);
    CBoxPresentation* second = AddText(20, 60);
    SelectOnly({first, second});
    auto* format = PageOf<CFormatPropertiesDialog>(PT_Format);
    auto* alignment = PageOf<CAlignmentPropertiesDialog>(PT_Alignment);
    ASSERT_NE(format, nullptr);
    ASSERT_NE(alignment, nullptr);
    ASSERT_NE(alignment->GetSafeHwnd(), nullptr);
    EXPECT_EQ(Pane()->FindTabOfType(PT_Format), 1);
    EXPECT_EQ(Pane()->FindTabOfType(PT_Alignment), 2);
    EXPECT_EQ(Text(*format, IDC_VM_PROP_FONT_DESCRIPTION),
        GetTextFontDescription(*View()->GetFormatContext()).ToUtf8());
    EXPECT_FALSE(Text(*format, IDC_VM_PROP_FONT_DESCRIPTION).empty());
    // A description wider than its box reads from its beginning.
    auto* fontBox = qobject_cast<QLineEdit*>(WinQt::WidgetOf(GetDlgItem(*format, IDC_VM_PROP_FONT_DESCRIPTION)));
    ASSERT_NE(fontBox, nullptr);
    EXPECT_EQ(fontBox->cursorPosition(), 0);
    EXPECT_FALSE(ControlEnabled(*format, IDC_VM_PROP_FONT_BUTTON)) << "no character format sheet yet";
    HWND horizontal = GetDlgItem(*alignment, IDC_VM_PROP_ALIGNMENT);
    // CB_GETCURSEL gives -1 when nothing is selected. Zero or more means that the common alignment
    // of the two texts was shown.
    ASSERT_GE(SendMessageW(horizontal, CB_GETCURSEL, 0, 0), 0);
    SendMessageW(horizontal, CB_SETCURSEL, 2, 0);
    SendMessageW(*alignment, WM_COMMAND, MAKEWPARAM(IDC_VM_PROP_ALIGNMENT, CBN_SELCHANGE),
        reinterpret_cast<LPARAM>(horizontal));
    ASSERT_NE(View()->GetFormatContext(), nullptr);
    // The texts themselves changed: a fresh gathering of the selection sees it.
    KV::CPtr<CFormatContext> gathered(new CFormatContext);
    // Gathering the second block into the same context merges the two. The uniform bit checked
    // below says that they agree, which the value 2 alone would not prove.
    gathered->GatherBlock(first->GetBlock());
    gathered->GatherBlock(second->GetBlock());
    EXPECT_EQ(gathered->Alignment, 2) << "both texts are right-aligned now";
    EXPECT_TRUE(gathered->UniformMask.Has(FB_Alignment));
}

TEST_F(PropertyPages, TheGeneralPageOfAMixedSelectionIsDrawn)
{
    // Left, top and width all differ here (widths of 40 and 70 mm), while the height of 10 mm is
    // common.
    SelectOnly({AddText(20, 30), AddText(50, 60, 70)});
    ASSERT_NE(Pane(), nullptr);
    ProcessEvents();
    EXPECT_EQ(Text(General(), IDC_VM_PROP_LEFT), "");
    // The pane's active page whole, whatever room the test frame leaves the pane.
    QWidget* page = WinQt::WidgetOf(General());
    // Grows the page to its size hint, but to no less than 240 by 200, so the picture does not
    // depend on the splitter's layout.
    page->resize(page->sizeHint().expandedTo(QSize(240, 200)));
    const QImage shot = page->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(folder.path() + QStringLiteral("/properties-mixed.png")));
    // To look at the picture, name a folder that outlives the test.
    if (const QByteArray keep = qgetenv("VELMORA_KEEP_SCREENSHOTS"); !keep.isEmpty()) {
        shot.save(QString::fromLocal8Bit(keep) + QStringLiteral("/properties-mixed.png"));
    }
    EXPECT_GT(shot.width(), 100);
}

} // namespace
