// In-place text editing in the editing view, offscreen: opening by double
// click and by 40115, typing, Enter, Shift+Enter and Esc, the block growing
// with its text, a vertical text edited horizontally, the caption renaming
// its field, group boxes growing around their members, and the one undo step
// of the whole edit.
#include "SettingsFixture.h"
#include "ShellTestDoubles.h"
#include "WidgetTest.h"

#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModel.h"
#include "Form/Block.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/BlockTextDrawer.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormDocumentServices.h"
#include "FormFile/FormFile.h"
#include "Frame/MainFrame.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "Layout/BlockCreateOperations.h"
#include "Layout/BoxPresentation.h"
#include "Layout/TextFieldEdit.h"
#include "Rules/RulesSupport.h"
#include "Shared/FontCombo.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UserMessages.h"
#include "wex/MessageMap.h"
#include "win/WinQtWindows.h"

#include <QAction>
#include <QBackingStore>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>

using KV::CPoint;
using KV::CRect;
using KV::CUnicodeString;

namespace {

// Sent by EditText and queried by EditTextEnabled. The command opens the editor with the whole
// text selected, so the first key typed after it replaces the old text.
constexpr UINT ID_EDIT_TEXT = 40115;

// Runs a real document and main frame on a new form. Tests add blocks to the current page, empty
// the undo stack and then drive the view by window messages and its editor by simulated keys, so
// the steps left to undo are those of the edit.
class InPlaceEditing : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // The registrations come before the document, the frame and the form are made, so nothing
        // is built ahead of a block kind or service it may look up.
        RegisterUndoStackClass();
        RegisterBlockKinds();
        RegisterTextEngineDrawer();
        RegisterRulesLibrary();
        RegisterFormDocumentServices();
        RegisterShellPageViewSettings();
        // Set ahead of Create, so that a frame taking its rectangle from the settings starts at
        // 1000 by 800.
        GetShellSettings()->MainFrame.FrameRect = KV::CRect(0, 0, 1000, 800);
        doc = std::make_unique<CVelmoraDoc>();
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->Create());
        frame->ShowWindow(SW_SHOWNORMAL);
        doc->NewForm();
        // Whatever making the form recorded is dropped here; a test's Undo must not reach back
        // into the set-up.
        doc->ResetUndo();
        ProcessEvents();
    }
    void TearDown() override
    {
        // SetUp can stop at the check on Create, before NewForm has run, and TearDown still
        // follows; hence the question whether a form is open. The form is closed while its frame
        // still exists, then the frame goes before the document, the reverse of how they were
        // made.
        if (doc->IsFormOpen()) {
            doc->CloseForm();
        }
        frame.reset();
        doc.reset();
        SettingsFixture::TearDown();
    }
    CVelmoraView* View() const { return frame->GetView(); }
    CFormLayout* Page() const { return doc->GetForm().GetPage(doc->GetCurrentPageIndex()); }
    template <class T = IBlock>
    T* Add(int kind, const CRect& rect)
    {
        // The local CPtr ends with this call, so the raw pointer handed back relies on the page
        // keeping the block. T has to be a type the block of this kind can be cast to.
        const CPoint at = rect.TopLeft();
        const KV::CSize size(rect.Width(), rect.Height());
        KV::CPtr<IBlock> block = Page()->CreateBlockAt(kind, &at, &size);
        return KV::CheckCast<T>(block.Ptr());
    }
    CStaticTextBlock* AddText(const char16_t* content, const CRect& rect)
    {
        auto* text = Add<CStaticTextBlock>(BT_StaticText, rect);
        text->SetText(content);
        // Takes the creation and the first text off the undo stack, along with everything a test
        // did before. Tests that change a block after this call, or use Add alone, reset the stack
        // again themselves.
        doc->ResetUndo();
        return text;
    }
    // A checkmark bound to a new field of the form's model; the field's id.
    CCheckmarkBlock* AddBoundCheckmark(const CRect& rect, CUnicodeString& uid)
    {
        auto* checkmark = Add<CCheckmarkBlock>(BT_Checkmark, rect);
        CDocumentModel* model = doc->GetForm().GetDocumentModel();
        // The model is passed for both arguments each time, so two calls give sibling fields,
        // which the name clash in the caption test depends on.
        CDocModelNode* field = CreateBlockField(BT_Checkmark, model, model);
        EXPECT_NE(field, nullptr);
        uid = field->GetUID();
        checkmark->BindToModelField(&doc->GetForm(), uid);
        return checkmark;
    }
    CUnicodeString FieldName(const CUnicodeString& uid) const
    {
        // Looked up by id on each call, because an edit can change the name while the id stays.
        // The id must belong to a field of the model: the result is used without a null check.
        return doc->GetForm().GetDocumentModel()->FindById(uid)->GetName();
    }
    static CRect Bounds(const IBlock* block)
    {
        // The result is in layout coordinates. Compare it with pixels or window rectangles only
        // after LayoutToViewRect.
        CRegion region;
        block->GetRegion(region);
        return GetRegionBoundingRect(region);
    }
    void EditText(IBlock* block)
    {
        // The command works on the selection, so the block is made the only selected one first.
        // Its presentation is looked up anew instead of being kept by the tests.
        View()->SelectSinglePresentation(View()->FindPresentation(block));
        View()->SendMessageW(WM_COMMAND, ID_EDIT_TEXT, 0);
        ASSERT_TRUE(View()->IsInPlaceEditing());
    }
    // Works only while a text is being edited, since it goes through the open editor. Type and Key
    // send their events straight to this widget, so they need no focus of their own.
    QWidget* EditorWidget() const { return WinQt::WidgetOf(View()->GetInPlaceEditor()->GetSafeHwnd()); }
    void Type(const char* keys) { QTest::keyClicks(EditorWidget(), keys); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(EditorWidget(), key, modifiers);
    }
    bool EditTextEnabled()
    {
        // Asks through the same routing a menu would use, but with the update code, so the
        // command's state is read without running it.
        CShellTestCommandUI ui(ID_EDIT_TEXT);
        View()->OnCmdMsg(ID_EDIT_TEXT, WEX::CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui.enabled;
    }
    // Paragraphs come back joined by "\r", which is why the tests expect that character where
    // Shift+Enter was pressed.
    static std::string TextOf(const CStaticText* text) { return text->GetText().ToUtf8(); }

    // Declared ahead of the document and the frame, so it is constructed before them and destroyed
    // after them.
    CShellTestMessages messages;
    std::unique_ptr<CVelmoraDoc> doc;
    std::unique_ptr<CMainFrame> frame;
};

// Undo acts on two levels here. With the caret at 3, typing gives "abcxydefgh" and the editor's
// own undo leaves "abcxdefgh"; after Enter, a single undo of the form goes all the way back to
// "abcdefgh".
TEST_F(InPlaceEditing, ADoubleClickPutsTheCaretUnderThePointerAndEnterEndsTheEditAsOneUndoStep)
{
    CStaticTextBlock* text = AddText(u"abcdefgh", CRect(300, 300, 900, 360));
    const CRect before = Bounds(text);
    // A double click in the middle of the text.
    CPoint at(before.left + 100, (before.top + before.bottom) / 2);
    // Mouse messages carry view pixels while the block's bounds are layout dots, so the point is
    // converted in place first.
    View()->LayoutToViewPoint(at);
    View()->SendMessageW(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    ASSERT_TRUE(View()->IsInPlaceEditing());
    EXPECT_EQ(View()->GetEditedBlock(), text);
    CTextFieldEdit* editor = View()->GetInPlaceEditor();
    // Where exactly the caret lands depends on the font's metrics, so only a place strictly inside
    // the eight characters is required; the later expectations are built from the actual position.
    const int caret = editor->GetEditor().GetCaret().Position;
    EXPECT_GT(caret, 0);
    EXPECT_LT(caret, 8) << "not at the end, where 40115 would put it";
    EXPECT_TRUE(editor->GetEditor().GetSelection().IsEmpty());
    EXPECT_FALSE(EditTextEnabled()) << "40115 is off while a text is edited";

    const std::string head = std::string("abcdefgh").substr(0, caret);
    const std::string tail = std::string("abcdefgh").substr(caret);
    Type("xy");
    EXPECT_EQ(TextOf(text), head + "xy" + tail);
    // Undo while editing is the editor's: it takes back the last action only.
    ASSERT_TRUE(View()->CanUndo());
    View()->Undo();
    EXPECT_EQ(TextOf(text), head + "x" + tail);
    EXPECT_TRUE(View()->IsInPlaceEditing());
    // The caret is still in the middle of the text after the undo. Moving it to the end makes the
    // new lines follow the tail.
    editor->GetEditor().MoveCaret(0, editor->GetEditor().GetEndPosition());

    // Shift+Enter stays in the editor and adds lines; the block grows down.
    for (int i = 0; i < 4; ++i) {
        Key(Qt::Key_Return, Qt::ShiftModifier);
        Type("more");
    }
    ASSERT_TRUE(View()->IsInPlaceEditing());
    const CRect grown = Bounds(text);
    EXPECT_EQ(grown.TopLeft(), before.TopLeft());
    EXPECT_GT(grown.bottom, before.bottom);
    CRect editorRect = grown;
    View()->LayoutToViewRect(editorRect);
    // This rectangle is in screen coordinates and the converted block in view coordinates, so only
    // the heights can be compared.
    const RECT window = editor->GetWindowRect();
    EXPECT_EQ(window.bottom - window.top, editorRect.Height()) << "the editor follows the block";

    Key(Qt::Key_Return);
    EXPECT_FALSE(View()->IsInPlaceEditing());
    EXPECT_EQ(TextOf(text), head + "x" + tail + "\rmore\rmore\rmore\rmore");

    // One undo removes the typing and the growth.
    View()->Undo();
    EXPECT_EQ(TextOf(text), "abcdefgh");
    EXPECT_EQ(Bounds(text), before);
}

// A paragraph of 5,000 characters pasted on one line grows the text along
// the line to the page's margins and no further; the text is all there.
TEST_F(InPlaceEditing, ALongPastedLineGrowsTheTextNoWiderThanTheMargins)
{
    CStaticTextBlock* text = AddText(u"a", CRect(300, 300, 600, 360));
    const CRect margins = KV::CheckCast<CShellLayout>(Page())->GetMargins();
    // Without room between the block and the margin the growth checked below could not happen.
    ASSERT_LT(Bounds(text).right, margins.right);
    std::string paragraph;
    // Adds five characters a time, so it stops at exactly 5,000. The spaces give the text places
    // to break once the margin is reached.
    while (paragraph.size() < 5000) {
        paragraph += "word ";
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(paragraph));
    EditText(text);
    // Edit > Paste goes to the editor while editing.
    View()->SendMessageW(WM_COMMAND, 57637, 0);
    ASSERT_TRUE(View()->IsInPlaceEditing());
    EXPECT_EQ(TextOf(text), paragraph) << "the command selected the old text, which the paste replaced";
    const CRect grown = Bounds(text);
    EXPECT_GT(grown.right, 600) << "the block grew along the line";
    EXPECT_LE(grown.right, margins.right);
    Key(Qt::Key_Return);
    // Ending an edit can resize blocks too, so the limit is checked once more with the editor
    // closed.
    EXPECT_LE(Bounds(text).right, margins.right);
}

// The dark pixels of the view's last painted picture (its window's backing
// image, not a fresh grab) in the view rectangle: what the user sees.
static int DarkPixelsShownIn(QWidget* view, const QRect& area)
{
    // The backing store belongs to the top-level window, so the area is mapped from the view to
    // that window below. The device type is checked because the cast to QImage holds only for an
    // image. The -1 of a failure also fails the callers' comparisons with 0.
    const QPaintDevice* device = view->window()->backingStore()->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image) {
        ADD_FAILURE() << "no backing image";
        return -1;
    }
    // The area must lie within the window: QImage::copy fills whatever is outside with zero
    // pixels, which would count as dark.
    const QImage shown = static_cast<const QImage*>(device)->copy(
        QRect(view->mapTo(view->window(), area.topLeft()), area.size()));
    int dark = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // Black text falls below the middle grey of 128, while the editor's frame colour 0xAF
            // (175) does not count.
            dark += qGray(shown.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    return dark;
}

// The long line reaches past the block and the page; once the block shrinks
// again, the ink it left there is painted over.
TEST_F(InPlaceEditing, TheInkOfALongLineBeyondItsBlockGoesWhenTheBlockShrinks)
{
    // At half size the view has space to show right of the block, where the overlong line is
    // drawn.
    View()->SetZoomMode({CBoxPageView::ZM_Percent, 50});
    CStaticTextBlock* text = AddText(u"a", CRect(300, 300, 600, 360));
    // One word: no row break keeps it inside the block.
    const std::string paragraph(5000, 'W');
    QGuiApplication::clipboard()->setText(QString::fromStdString(paragraph));
    EditText(text);
    View()->SendMessageW(WM_COMMAND, 57637, 0);
    Key(Qt::Key_Return);
    ASSERT_FALSE(View()->IsInPlaceEditing());
    QWidget* view = WinQt::WidgetOf(View()->GetSafeHwnd());
    ASSERT_NE(view, nullptr);
    // A window paints into its backing store only once it is exposed, so the picture cannot be
    // read before that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    view->repaint();
    ProcessEvents();
    // The text's row right of the grown block, to the view's edge.
    CRect row = Bounds(text);
    View()->LayoutToViewRect(row);
    // Starts 4 pixels past the block to leave out its outline and handles. With the block ending
    // at 300 in a view 800 wide, the strip runs from 304 and is 496 wide.
    const QRect beyond(row.right + 4, row.top, view->width() - row.right - 4, row.Height());
    ASSERT_GT(beyond.width(), 20);
    // Proves that there is ink to remove; otherwise the final count of 0 would also hold for a
    // line that was never drawn.
    ASSERT_GT(DarkPixelsShownIn(view, beyond), 0) << "the line is drawn past its block";

    View()->Undo();
    ASSERT_EQ(TextOf(text), "a");
    // No repaint call here, unlike above. Only what the view itself marked as changed gets
    // painted, so ink left outside the shrunken block would still be found.
    ProcessEvents();
    EXPECT_EQ(DarkPixelsShownIn(view, beyond), 0);
}

TEST_F(InPlaceEditing, EscEndsKeepingTheTextAndTheCommandSelectsAllOfIt)
{
    CStaticTextBlock* text = AddText(u"abc", CRect(300, 300, 700, 360));
    IBlock* frameBlock = Add(BT_Frame, CRect(1000, 1000, 1200, 1200));
    View()->SelectSinglePresentation(View()->FindPresentation(frameBlock));
    EXPECT_FALSE(EditTextEnabled()) << "a frame has no text";
    View()->SelectSinglePresentation(View()->FindPresentation(text));
    EXPECT_TRUE(EditTextEnabled());

    EditText(text);
    CTextFieldEdit* editor = View()->GetInPlaceEditor();
    CTextPosition first;
    CTextPosition last;
    editor->GetEditor().GetSelectedRange(first, last);
    // A position is a paragraph and a character index within it, so "abc" selected whole runs from
    // (0, 0) to (0, 3).
    EXPECT_EQ(first, CTextPosition(0, 0));
    EXPECT_EQ(last, CTextPosition(0, 3));
    Type("new");
    Key(Qt::Key_Escape);
    EXPECT_FALSE(View()->IsInPlaceEditing());
    EXPECT_EQ(TextOf(text), "new");
    EXPECT_FALSE(View()->EndInPlaceEditing()) << "nothing is edited any more";
}

TEST_F(InPlaceEditing, AVerticalTextIsEditedHorizontallyAndTurnedBackAfterwards)
{
    CStaticTextBlock* text = AddText(u"abc", CRect(300, 300, 400, 900));
    ITextFormatInfo* format = text->GetFormatedText()->GetTextFormat();
    format->SetOrientation(1);
    // AddText emptied the stack before the orientation was set, so that change has to be dropped
    // separately.
    doc->ResetUndo();
    EditText(text);
    EXPECT_EQ(format->GetOrientation(), 0);
    // Width and height change places about the fixed top left corner: 100 by 600 at (300, 300)
    // becomes 600 by 100, ending at (900, 400).
    EXPECT_EQ(Bounds(text), CRect(300, 300, 900, 400));
    Type("d");
    Key(Qt::Key_Return);
    EXPECT_EQ(format->GetOrientation(), 1);
    EXPECT_EQ(Bounds(text), CRect(300, 300, 400, 900));
    EXPECT_EQ(TextOf(text), "d");
    View()->Undo();
    EXPECT_EQ(TextOf(text), "abc");
    EXPECT_EQ(format->GetOrientation(), 1);
}

TEST_F(InPlaceEditing, ACheckmarkCaptionRenamesItsFieldUnlessASiblingHasTheName)
{
    CUnicodeString firstField;
    CUnicodeString secondField;
    CCheckmarkBlock* first = AddBoundCheckmark(CRect(300, 300, 800, 380), firstField);
    CCheckmarkBlock* second = AddBoundCheckmark(CRect(300, 600, 800, 680), secondField);
    doc->ResetUndo();
    // The name given at creation, kept to show that the refused rename leaves it alone.
    const CUnicodeString secondName = FieldName(secondField);

    EditText(first);
    Type("Married");
    Key(Qt::Key_Return);
    EXPECT_EQ(TextOf(first), "Married");
    EXPECT_EQ(FieldName(firstField), CUnicodeString(u"Married"));

    EditText(second);
    Type("Married");
    Key(Qt::Key_Return);
    EXPECT_EQ(TextOf(second), "Married");
    EXPECT_EQ(FieldName(secondField), secondName) << "a sibling has the name";

    // The rename belongs to the edit's undo step.
    View()->Undo();
    // The first undo takes back the second checkmark's edit, this one the first checkmark's edit
    // together with its rename.
    View()->Undo();
    EXPECT_NE(FieldName(firstField), CUnicodeString(u"Married"));
}

TEST_F(InPlaceEditing, TypingIntoACheckmarkCaptionWidensTheBlockAroundCaptionAndBox)
{
    CUnicodeString uid;
    CCheckmarkBlock* checkmark = AddBoundCheckmark(CRect(300, 300, 500, 380), uid);
    doc->ResetUndo();
    const CRect box = checkmark->GetBoxRect();
    EditText(checkmark);
    Type("A rather long caption for a small box");
    const CRect grown = Bounds(checkmark);
    // 200 is the width the block was made with. The editor is still open here, so the growth comes
    // with the typing and not from ending the edit.
    EXPECT_GT(grown.Width(), 200);
    EXPECT_EQ(checkmark->GetBoxRect(), box) << "the box keeps its place";
    Key(Qt::Key_Escape);
}

// The dark pixels of the view inside the rectangle (layout dots), a few
// pixels in from its edges so that outlines and handles do not count.
static int DarkPixelsIn(CVelmoraView* view, CRect rect)
{
    view->LayoutToViewRect(rect);
    rect.DeflateRect(3, 3);
    // A grab renders the widget afresh, so this tells what the view draws now, not what its last
    // painting left on the screen.
    const QImage image = WinQt::WidgetOf(view->GetSafeHwnd())->grab().toImage();
    int dark = 0;
    // Clipped to the picture, so a rectangle scrolled out of view, or one less than about 6 pixels
    // high, simply counts 0.
    for (int y = std::max(0, rect.top); y < std::min(image.height(), rect.bottom); ++y) {
        for (int x = std::max(0, rect.left); x < std::min(image.width(), rect.right); ++x) {
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    return dark;
}

TEST_F(InPlaceEditing, ANewCheckmarkShowsItsCaptionAndAnEditedOneGrowsAroundTheNewText)
{
    // Both rounds use the same form. The checkmark goes to y = 550 at 100 percent and to y = 950
    // at 200, so the second does not land on the first.
    for (const int percent : {100, 200}) {
        SCOPED_TRACE(percent);
        View()->SetZoomMode(CBoxPageView::CZoomModeValue{CBoxPageView::ZM_Percent, percent});
        View()->SetScrollPosition(CPoint(0, 0));
        // Made as a click of the checkmark tool makes it: the kind's default
        // size, then bound to a new field whose name it shows.
        const CPoint at(150, 150 + 400 * (percent / 100));
        KV::CPtr<IBlockCreator> creator = CreateBlockCreator(&doc->GetForm(), View(), BT_Checkmark);
        auto* checkmark = KV::CheckCast<CCheckmarkBlock>(creator->Create(at, nullptr, true));
        ASSERT_NE(checkmark, nullptr);
        const CUnicodeString field = FieldName(checkmark->GetFieldUid());
        EXPECT_FALSE(field.IsEmpty());
        EXPECT_EQ(checkmark->GetCaption(), field);
        const KV::CSize extent = checkmark->GetCaptionExtent();
        EXPECT_GE(checkmark->GetCaptionRect().Width(), extent.cx);
        EXPECT_GE(checkmark->GetCaptionRect().Height(), extent.cy);
        // Selection handles are dark too and could be counted as caption ink.
        View()->ClearSelection();
        ProcessEvents();
        EXPECT_GT(DarkPixelsIn(View(), checkmark->GetCaptionTextRect()), 10) << "the caption is drawn";

        // An edit in place to a longer caption: the block grows around it
        // and the new text is drawn whole.
        // The command opens the editor with the whole caption selected.
        EditText(checkmark);
        Type("Yes, I have read the terms");
        Key(Qt::Key_Return);
        EXPECT_EQ(TextOf(checkmark), "Yes, I have read the terms");
        const KV::CSize longer = checkmark->GetCaptionExtent();
        EXPECT_GT(longer.cx, extent.cx);
        EXPECT_GE(checkmark->GetCaptionRect().Width(), longer.cx);
        View()->ClearSelection();
        ProcessEvents();
        CRect tail = checkmark->GetCaptionTextRect();
        // Keeps the last quarter only: a text rectangle 200 wide is looked at in its rightmost 50.
        // A caption cut off at the old width would leave this part empty.
        tail.left = tail.right - tail.Width() / 4;
        EXPECT_GT(DarkPixelsIn(View(), tail), 5) << "the end of the new caption is drawn";
    }
}

TEST_F(InPlaceEditing, EndingTheEditGrowsTheEnclosingGroupBoxes)
{
    auto* outer = Add<CGroupBlock>(BT_Group, CRect(100, 100, 1500, 1200));
    auto* inner = Add<CGroupBlock>(BT_Group, CRect(200, 200, 1400, 800));
    CStaticTextBlock* text = AddText(u"abc", CRect(300, 300, 700, 360));
    inner->LinkBlocksInside(true, nullptr, nullptr);
    outer->LinkBlocksInside(true, nullptr, nullptr);
    ASSERT_EQ(GetParentGroup(text), inner);
    ASSERT_EQ(GetParentGroup(inner), outer);
    // The large font makes the added lines outgrow the inner box, which ends 500 dots below the
    // top of the text.
    text->SetFontSize(36);
    doc->ResetUndo();
    const CRect innerBefore = Bounds(inner);

    EditText(text);
    for (int i = 0; i < 10; ++i) {
        Key(Qt::Key_Return, Qt::ShiftModifier);
        Type("line");
    }
    Key(Qt::Key_Return);
    const CRect textBounds = Bounds(text);
    // If the text still fitted, the two growth checks after this would pass without either box
    // having moved.
    ASSERT_GT(textBounds.bottom, innerBefore.bottom) << "the text now sticks out of the inner group box";
    EXPECT_GE(Bounds(inner).bottom, textBounds.bottom);
    EXPECT_GE(Bounds(outer).bottom, Bounds(inner).bottom);
    View()->Undo();
    EXPECT_EQ(Bounds(inner), innerBefore);
}

TEST_F(InPlaceEditing, EditCommandsGoToTheEditorWhileEditing)
{
    CStaticTextBlock* text = AddText(u"abc", CRect(300, 300, 700, 360));
    EditText(text);
    // 57632 deletes the editor's selection, not the block.
    View()->SendMessageW(WM_COMMAND, 57632, 0);
    EXPECT_EQ(TextOf(text), "");
    EXPECT_NE(View()->FindPresentation(text), nullptr);
    Type("ab");
    CTextFieldEdit* editor = View()->GetInPlaceEditor();
    editor->GetEditor().MoveCaret(0, CTextPosition(0, 0));
    // Moving with TCM_Extend keeps the other end where the plain move put it, so exactly the first
    // character, "a", is selected for the command.
    editor->GetEditor().MoveCaret(TCM_Extend, CTextPosition(0, 1));
    View()->SendMessageW(WM_COMMAND, 40067, 0);
    EXPECT_EQ(text->GetFormatedText()->GetParagraphs()[0]->GetChars()[0]->GetCharFormat()->GetAttributes() & 1U, 1U);
    Key(Qt::Key_Escape);
}

TEST_F(InPlaceEditing, F2OpensTheEditorOverTheOneSelectedTextWithAllOfItSelected)
{
    CStaticTextBlock* text = AddText(u"abc", CRect(300, 300, 700, 360));
    IBlock* frameBlock = Add(BT_Frame, CRect(1000, 1000, 1200, 1200));
    View()->SelectSinglePresentation(View()->FindPresentation(frameBlock));
    // The key goes to the view, which has to apply the same condition as the command: one selected
    // block that has a text.
    View()->SendMessageW(WM_KEYDOWN, VK_F2, 1);
    EXPECT_FALSE(View()->IsInPlaceEditing()) << "a frame has no text";
    View()->SelectSinglePresentation(View()->FindPresentation(text));
    View()->SendMessageW(WM_KEYDOWN, VK_F2, 1);
    ASSERT_TRUE(View()->IsInPlaceEditing());
    EXPECT_FALSE(View()->GetInPlaceEditor()->GetEditor().GetSelection().IsEmpty());
    Type("z");
    EXPECT_EQ(TextOf(text), "z");
    Key(Qt::Key_Escape);
}

TEST_F(InPlaceEditing, TypingALetterWhileEditingTriggersNoSingleLetterAccelerator)
{
    frame->AddAccelerator('A', FVIRTKEY, 40115);
    // The accelerator just added is taken to be the frame widget's last action; one added after it
    // would be counted instead.
    QList<QAction*> actions = WinQt::WidgetOf(frame->GetSafeHwnd())->actions();
    ASSERT_FALSE(actions.isEmpty());
    int triggered = 0;
    QObject::connect(actions.last(), &QAction::triggered, [&triggered] { ++triggered; });

    // Outside the editor the accelerator takes the key.
    QWidget* view = WinQt::WidgetOf(View()->GetSafeHwnd());
    view->activateWindow();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_A);
    ProcessEvents();
    // Shows that the accelerator does work, so that an unchanged count further down means the
    // editor kept the key.
    ASSERT_EQ(triggered, 1);

    CStaticTextBlock* text = AddText(u"", CRect(300, 300, 700, 360));
    EditText(text);
    // Qt matches shortcuts against the active window and the focus widget. Both are set so that
    // the typed "a" meets the conditions under which the accelerator could fire.
    EditorWidget()->activateWindow();
    EditorWidget()->setFocus();
    Type("ab");
    ProcessEvents();
    EXPECT_EQ(triggered, 1) << "typed letters are text";
    EXPECT_EQ(TextOf(text), "ab");
    Key(Qt::Key_Escape);
}

TEST_F(InPlaceEditing, WhileEditingTheFaceGoesToTheEditorsSelectionOnly)
{
    CStaticTextBlock* text = AddText(u"abcd", CRect(300, 300, 900, 360));
    EditText(text);
    CTextEditor& editor = View()->GetInPlaceEditor()->GetEditor();
    editor.MoveCaret(0, CTextPosition(0, 0));
    editor.MoveCaret(TCM_Extend, CTextPosition(0, 2));
    const CUnicodeString face(u"Courier New");
    // The message carries only a pointer to the name. SendMessageW returns after the message is
    // handled, so the local string lives long enough.
    View()->SendMessageW(ZENT_WM_CHANGEFONTNAME, reinterpret_cast<WPARAM>(face.Ptr()), 0);
    const CFormatedChars& chars = text->GetFormatedText()->GetParagraphs()[0]->GetChars();
    EXPECT_EQ(chars[0]->GetCharFormat()->GetFontName(), face);
    EXPECT_EQ(chars[1]->GetCharFormat()->GetFontName(), face);
    // The selection from 0 to 2 covers characters 0 and 1; the character at its end position is
    // already outside.
    EXPECT_NE(chars[2]->GetCharFormat()->GetFontName(), face);
    Key(Qt::Key_Escape);
}

TEST_F(InPlaceEditing, TheEditorHasAGreyFrameOnScreenOnly)
{
    CStaticTextBlock* text = AddText(u"Framed", CRect(300, 300, 1500, 500));
    ProcessEvents();
    QWidget* view = WinQt::WidgetOf(View()->GetSafeHwnd());
    ASSERT_NE(view, nullptr);
    EditText(text);
    ProcessEvents();
    const RECT editor = View()->GetInPlaceEditor()->GetWindowRect();
    // One pixel outside the editor's top left corner, where the view draws the frame. A RECT's
    // bottom is exclusive, so the row at editor.bottom used for the other point is likewise the
    // first one below the editor.
    POINT corner{editor.left - 1, editor.top - 1};
    ::ScreenToClient(View()->GetSafeHwnd(), &corner);
    POINT middle{(editor.left + editor.right) / 2, editor.bottom};
    ::ScreenToClient(View()->GetSafeHwnd(), &middle);
    // The grab is in the view's own coordinates, hence the conversion of both points from the
    // screen.
    const QImage shot = view->grab().toImage();
    const QColor grey(0xAF, 0xAF, 0xAF);
    EXPECT_EQ(shot.pixelColor(corner.x, corner.y), grey);
    EXPECT_EQ(shot.pixelColor(middle.x, middle.y), grey) << "the bottom edge";
    View()->EndInPlaceEditing();
    ProcessEvents();
    const QImage after = view->grab().toImage();
    EXPECT_NE(after.pixelColor(corner.x, corner.y), grey) << "gone with the editor";
}

} // namespace
