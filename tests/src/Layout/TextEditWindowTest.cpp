// The in-place text edit window and the field editor over a real page view:
// the style, face and size commands on the selected characters, the keys the
// parent sees first, modifiers taken from the key event, focus, the painted
// selection and caret, and the field editor's own undo of text, caret and
// selection.
#include "LayoutTestTools.h"
#include "../TextLayout/LayoutTestTools.h"

#include "Form/Blocks/ApplicationServices.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/FormatInfo.h"
#include "Layout/BoxPageView.h"
#include "Layout/FormPresentations.h"
#include "Layout/TextFieldEdit.h"
#include "Shared/FontCombo.h"
#include "wex/MessageMap.h"
#include "wex/Window.h"
#include "win/WinQtWindows.h"
#include "win/WinUserDraw.h"

#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using KV::CPoint;
using KV::CRect;

namespace {

// A page view that records the ends of in-place editing it is asked for and
// the editor's key notifications, answering them as the test says.
class CEditingView : public CBoxPageView {
public:
    // Reads the blocks from the current layout, so the view needs SetLayout before this can run.
    void RebuildPresentations() override { SetPresentations(new CFormPresentations(GetLayout()->GetBlocks(), this)); }
    bool EndInPlaceEditing() override
    {
        // Only counts the request and leaves the editor window alive, so one test can send several
        // focus losses to the same editor and compare the count after each.
        ++ends;
        return true;
    }
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Notifications other than the editor's key message keep the page view's normal handling.
        if (header->code != TEN_KEYMESSAGE) {
            return CBoxPageView::OnNotify(wParam, lParam, result);
        }
        // The key is recorded before the answer is chosen, so keys the view declines show up in
        // the list too. A result of 1 takes the key from the editor, 0 leaves it to the editor.
        keys.push_back(static_cast<int>(reinterpret_cast<const NMTEXTEDITKEY*>(lParam)->wParam));
        *result = consumeKeys ? 1 : 0;
        return true;
    }
    int ends = 0;
    bool consumeKeys = false;
    std::vector<int> keys;
};

// Registers itself as the block kinds application for exactly its own lifetime. It holds the form
// by reference, so the form has to outlive it; in the fixture the form belongs to the base class
// and does.
class CEditApplication : public IBlockKindsApplication {
public:
    explicit CEditApplication(CFormFile& form) : form(form) { RegisterBlockKindsApplication(this); }
    ~CEditApplication() override { RegisterBlockKindsApplication(nullptr); }
    CDocumentModel* GetDocumentModel() override { return form.GetDocumentModel(); }
    void RelayoutPresentation(IBlock*) override {}
    CFormFile& form;
};

// Records the format sheets shown.
class CRecordedSheets : public ITextFormatSheets {
public:
    // The registration lasts as long as this object, so a test has to create it before it sends a
    // format command.
    CRecordedSheets() { RegisterTextFormatSheets(this); }
    ~CRecordedSheets() override { RegisterTextFormatSheets(nullptr); }
    void ShowCharFormatSheet(CFormatContext* context, const CFormatedChars& characters, HWND) override
    {
        // The counted pointer keeps the context alive after the command returns, so the test can
        // read its masks afterwards.
        charContext = context;
        charCount = characters.Size();
    }
    void ShowParagraphFormatSheet(CFormatContext* context, const CFormatedParagraphs& paragraphs, HWND) override
    {
        paragraphContext = context;
        paragraphCount = paragraphs.Size();
    }
    KV::CPtr<CFormatContext> charContext;
    KV::CPtr<CFormatContext> paragraphContext;
    // -1 means that no sheet was shown, which a sheet opened for zero characters could not be
    // confused with.
    int charCount = -1;
    int paragraphCount = -1;
};

// Stands in for a menu item or toolbar button during a command update and keeps what the handler
// sets. The check starts at -1, so a handler that never sets it differs from one that sets 0.
class CEditRecordedUI : public WEX::CCmdUI {
public:
    using CCmdUI::CCmdUI;
    void Enable(bool on) override { enabled = on; }
    void SetCheck(int value) override { check = value; }
    void SetText(const KV::CUnicodeString& value) override { text = value; }
    bool enabled = false;
    int check = -1;
    KV::CUnicodeString text;
};

// Builds a form page, a parent window and a page view, and opens a field editor over a static text
// on demand. The application object is a member, so it is registered before the constructor body
// creates the form's content.
struct TextEditWindow : formtest::FormFixture {
    TextEditWindow()
    {
        form.New();
        page = form.GetPage(0);
        // A real visible window is needed because the view, and the editor within it, are created
        // as its children.
        parent.CreateEx(0, WEX::RegisterWindowClass(0).Ptr(), u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1000, 800},
            nullptr, 0);
        view.Create(parent, RECT{0, 0, 1000, 800});
        view.SetLayout(page);
        // A fixed one-to-one zoom gives each test the same starting scale.
        view.SetZoomMode({CBoxPageView::ZM_OneToOne, 0});
    }
    // The editor goes first, while the view it is a child of and the text it edits still exist.
    ~TextEditWindow() override { editor.reset(); }

    // A static text with the text, and an editor over it.
    CTextFieldEdit* Open(const char16_t* content)
    {
        // The block's rectangle is in layout coordinates and is converted below; the tests rely on
        // the text being the page's edited block from here on.
        text = KV::CheckCast<CStaticTextBlock>(AddBlock(0, BT_StaticText, CRect(300, 300, 1500, 600)));
        text->SetText(content);
        // Converted in place in two stages, layout to device and then device to view. The order
        // matters, as the second call expects the output of the first.
        CRect rect = text->GetBoundingRect();
        view.LayoutToDeviceRect(rect);
        view.DeviceToViewRect(rect);
        editor = std::make_unique<CTextFieldEdit>(text, &view, rect);
        // A second copy stops at device coordinates, because SetTopLeft pairs the block's layout
        // corner with the device point it falls on.
        CRect device = text->GetBoundingRect();
        view.LayoutToDeviceRect(device);
        editor->SetTopLeft(text->GetBoundingRect().TopLeft(), device.TopLeft());
        return editor.get();
    }
    CTextEditor& Editor() { return editor->GetEditor(); }
    CFormatedChar* Char(int paragraph, int index) const
    {
        // Looks the character up afresh on each call, so it follows edits. Both indexes must exist
        // in the text; there is no check here.
        return text->GetFormatedText()->GetParagraphs()[paragraph]->GetChars()[index].Ptr();
    }
    void Select(int from, int to)
    {
        // The move without flags drops an earlier selection and sets the fixed end, then the
        // extending move carries the caret to the other end. Both positions are in the first
        // paragraph.
        Editor().MoveCaret(0, CTextPosition(0, from));
        Editor().MoveCaret(TCM_Extend, CTextPosition(0, to));
    }
    CEditRecordedUI Update(UINT id)
    {
        CEditRecordedUI ui(id);
        // Takes the route a menu or toolbar update takes. The expectation fails with the command's
        // number if the editor does not handle it, so a default value in the result is not
        // mistaken for an answer.
        EXPECT_TRUE(editor->OnCmdMsg(id, WEX::CN_UPDATE_COMMAND_UI, &ui, nullptr)) << id;
        return ui;
    }
    // SendMessage returns only after the command has been handled, so the effect can be checked on
    // the next line.
    void Command(UINT id) { ::SendMessageW(editor->GetSafeHwnd(), WM_COMMAND, id, 0); }
    QWidget* EditorWidget() const { return WinQt::WidgetOf(editor->GetSafeHwnd()); }
    std::string Text() const { return text->GetText().ToUtf8(); }

    CEditApplication application{form};
    CFormLayout* page = nullptr;
    WEX::CWindow parent;
    CEditingView view;
    CStaticTextBlock* text = nullptr;
    std::unique_ptr<CTextFieldEdit> editor;
};

TEST_F(TextEditWindow, TheFieldEditorIsAChildOfTheViewWithTheCaretAfterTheText)
{
    // Three characters give positions 0 to 3, so the caret is expected at 3, behind the "c".
    Open(u"abc");
    EXPECT_EQ(editor->GetDlgCtrlID(), 1003);
    EXPECT_EQ(editor->GetParent(), view.GetSafeHwnd());
    EXPECT_EQ(WEX::GetClassNameW(editor->GetSafeHwnd()), KV::CUnicodeString(u"textFieldEditClass"));
    EXPECT_EQ(Editor().GetCaret(), CTextPosition(0, 3));
    EXPECT_FALSE(editor->GetCaretClientRect().IsRectEmpty());
    EXPECT_EQ(editor->GetCaretClientRect().Width(), 1);
}

TEST_F(TextEditWindow, BoldTogglesOnForAMixedSelectionAndOffWhenAllHaveIt)
{
    Open(u"ab");
    // Only the "a" becomes bold, which makes the selection mixed: the first toggle has to set both
    // characters, and only the second may clear them.
    Char(0, 0)->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetBold(true); });
    Select(0, 2);
    EXPECT_EQ(Update(ID_TEXT_BOLD).check, 0) << "not every character is bold";
    Command(ID_TEXT_BOLD);
    EXPECT_TRUE(IsFontBold(Char(0, 0)->GetCharFormat()));
    EXPECT_TRUE(IsFontBold(Char(0, 1)->GetCharFormat()));
    EXPECT_EQ(Update(ID_TEXT_BOLD).check, 1);
    Command(ID_TEXT_BOLD);
    EXPECT_FALSE(IsFontBold(Char(0, 0)->GetCharFormat()));
    EXPECT_FALSE(IsFontBold(Char(0, 1)->GetCharFormat()));

    // Italic and underline the same way; underline is unchecked without a selection.
    Command(ID_TEXT_ITALIC);
    // The selection made above is still in place, as the style commands change formats and leave
    // the selected range alone.
    EXPECT_TRUE(IsFontItalic(Char(0, 1)->GetCharFormat()));
    Command(ID_TEXT_UNDERLINE);
    EXPECT_EQ(Update(ID_TEXT_UNDERLINE).check, 1);
    // A plain move drops the selection. The characters are still underlined and italic, so the two
    // checks below show that underline ignores the caret's neighbour while italic reads it.
    Editor().MoveCaret(0, CTextPosition(0, 2));
    EXPECT_EQ(Update(ID_TEXT_UNDERLINE).check, 0);
    EXPECT_EQ(Update(ID_TEXT_ITALIC).check, 1) << "the character before the caret is italic";
    // Without a selection the toggle changes nothing.
    Command(ID_TEXT_BOLD);
    EXPECT_FALSE(IsFontBold(Char(0, 1)->GetCharFormat()));
}

TEST_F(TextEditWindow, FaceAndSizeGoToTheSelectionAndTheBoxesShowTheFormatCharacters)
{
    Open(u"abc");
    Char(0, 0)->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetFontName(u"Courier New"); });
    // At position 0 there is no character before the caret to take the format from.
    Editor().MoveCaret(0, CTextPosition(0, 0));
    EXPECT_EQ(Update(ID_TEXT_FONT_NAME).text, KV::CUnicodeString(u"Courier New"))
        << "at a paragraph's start, the character after the caret";
    Select(0, 3);
    // An empty text stands for mixed faces: "a" is in Courier New, "b" and "c" are not.
    EXPECT_EQ(Update(ID_TEXT_FONT_NAME).text, KV::CUnicodeString()) << "the faces differ";

    // The message carries only a pointer to these characters, so the string has to live until the
    // send returns.
    const KV::CUnicodeString face(u"Times New Roman");
    ::SendMessageW(editor->GetSafeHwnd(), ZENT_WM_CHANGEFONTNAME, reinterpret_cast<WPARAM>(face.Ptr()), 0);
    ::SendMessageW(editor->GetSafeHwnd(), ZENT_WM_CHANGEFONTSIZE, 250, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Char(0, i)->GetCharFormat()->GetFontName(), face);
        // The message carried 250 twentieths of a point; 250 / 20 is 12.5, and the stored size is
        // 12.
        EXPECT_EQ(Char(0, i)->GetCharFormat()->GetFontSize(), 12) << "twentieths, truncated";
    }
    EXPECT_EQ(Update(ID_TEXT_FONT_SIZE).text, KV::CUnicodeString(u"12"));
    CEditRecordedUI cut = Update(ID_TEXT_EDIT_CUT);
    EXPECT_TRUE(cut.enabled);
    Editor().MoveCaret(0, CTextPosition(0, 1));
    // Cut depends on a selection, and the caret move above removed it; paste needs only the caret.
    EXPECT_FALSE(Update(ID_TEXT_EDIT_CUT).enabled);
    EXPECT_TRUE(Update(ID_TEXT_EDIT_PASTE).enabled);
}

TEST_F(TextEditWindow, TheFormatSheetsGetTheFormatCharactersAndTheTouchedParagraphs)
{
    CRecordedSheets sheets;
    // The carriage return separates paragraphs, so the text is "ab" in paragraph 0 and "cd" in
    // paragraph 1.
    Open(u"ab\rcd");
    Char(0, 0)->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetBold(true); });
    Editor().MoveCaret(0, CTextPosition(0, 0));
    Editor().MoveCaret(TCM_Extend, CTextPosition(1, 1));
    Command(ID_TEXT_CHAR_FORMAT);
    ASSERT_NE(sheets.charContext, nullptr);
    // From (0,0) to (1,1) the selection covers "a", "b" and "c"; the paragraph break is not
    // counted as a character.
    EXPECT_EQ(sheets.charCount, 3);
    // Only "a" is bold among the three, so weight is not uniform, while the face is the same for
    // all of them.
    EXPECT_FALSE(sheets.charContext->UniformMask.Has(FB_Bold));
    EXPECT_TRUE(sheets.charContext->UniformMask.Has(FB_FontName));
    EXPECT_FALSE(sheets.charContext->PresentMask.Has(FB_FontName)) << "the sheet's context marks uniform only";
    Command(ID_TEXT_PARAGRAPH_FORMAT);
    ASSERT_NE(sheets.paragraphContext, nullptr);
    // The second paragraph counts although only its first character is selected.
    EXPECT_EQ(sheets.paragraphCount, 2);
    // The loop relies on the paragraph attribute bits being numbered without gaps between these
    // two.
    for (int bit = FB_Alignment; bit <= FB_LineSpacing; ++bit) {
        EXPECT_TRUE(sheets.paragraphContext->UniformMask.Has(bit)) << bit;
    }
    EXPECT_FALSE(sheets.paragraphContext->UniformMask.Has(FB_FontName));

    // Paragraphs with different indentations leave that attribute mixed.
    text->GetFormatedText()->GetParagraphs()[1]->GetParagraphFormat()->SetLeftIndentation(300);
    // The sheet is asked for again because the masks are worked out for each command; the earlier
    // context does not follow the changed indentation.
    Command(ID_TEXT_PARAGRAPH_FORMAT);
    EXPECT_FALSE(sheets.paragraphContext->UniformMask.Has(FB_LeftIndentation));
    EXPECT_TRUE(sheets.paragraphContext->UniformMask.Has(FB_RightIndentation));
}

TEST_F(TextEditWindow, KeysReachTheParentFirstAndShiftComesFromTheKeyEvent)
{
    Open(u"abcd");
    EditorWidget()->setFocus();
    Editor().MoveCaret(0, CTextPosition(0, 1));
    // The modifier travels only in the simulated event, no physical key is down, so an editor that
    // asked for the keyboard's state would move the caret without selecting.
    QTest::keyClick(EditorWidget(), Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_FALSE(view.keys.empty());
    // The simulated click also delivers the Shift press, which is why the last recorded key is
    // checked and not the first.
    EXPECT_EQ(view.keys.back(), VK_RIGHT) << "after the Shift key itself";
    EXPECT_FALSE(Editor().GetSelection().IsEmpty()) << "Shift held with the key extends the selection";
    EXPECT_EQ(Editor().GetCaret(), CTextPosition(0, 2));

    // The Shift+Right above selected "b", so typing replaces it and "abcd" becomes "axcd".
    QTest::keyClicks(EditorWidget(), "x");
    EXPECT_EQ(Text(), "axcd");

    // A parent that answers the notification takes the key.
    view.consumeKeys = true;
    // The caret stands behind the "x"; had the key reached the editor, the text would now be
    // "acd".
    QTest::keyClick(EditorWidget(), Qt::Key_Backspace);
    EXPECT_EQ(Text(), "axcd");
    view.consumeKeys = false;
    // Enter goes straight to the editor when the parent leaves it.
    QTest::keyClick(EditorWidget(), Qt::Key_Return);
    // The break falls at the caret, behind "ax", leaving "ax" and "cd".
    EXPECT_EQ(text->GetFormatedText()->GetParagraphs().Size(), 2);
}

TEST_F(TextEditWindow, LosingTheFocusEndsTheEditUnlessKeptAliveOrGoingToAFontBox)
{
    Open(u"abc");
    ::SendMessageW(editor->GetSafeHwnd(), WM_KILLFOCUS, reinterpret_cast<WPARAM>(view.GetSafeHwnd()), 0);
    // The message's first parameter names the window that receives the focus. The view is not a
    // font box, so the editor asks it to end the edit.
    EXPECT_EQ(view.ends, 1);

    CFontSizeComboBox sizes;
    // The box is a child of the outer window, not of the view or the editor, so it has to be
    // recognised by what it is and not by its place in the window tree.
    ASSERT_TRUE(sizes.CreateEx(0, u"COMBOBOX", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, RECT{0, 0, 80, 200},
        parent, 77));
    ::SendMessageW(editor->GetSafeHwnd(), WM_KILLFOCUS, reinterpret_cast<WPARAM>(sizes.GetSafeHwnd()), 0);
    EXPECT_EQ(view.ends, 1) << "the format toolbar's size box keeps the editor";

    // The same loss of focus to the view raised the count at the start of this test; with the flag
    // set it no longer does.
    editor->SetKeepAlive(true);
    ::SendMessageW(editor->GetSafeHwnd(), WM_KILLFOCUS, reinterpret_cast<WPARAM>(view.GetSafeHwnd()), 0);
    EXPECT_EQ(view.ends, 1);
}

TEST_F(TextEditWindow, TheSelectionIsPaintedInTheHighlightColourAndTheCaretBlinks)
{
    Open(u"MMMM");
    Select(0, 4);
    const QImage picture = EditorWidget()->grab().toImage();
    // Windows colour values keep red in the low byte and Qt's keep it in a higher one, so the
    // parts are taken out one by one.
    const QColor highlight = QColor::fromRgb(GetRValue(::GetSysColor(COLOR_HIGHLIGHT)),
        GetGValue(::GetSysColor(COLOR_HIGHLIGHT)), GetBValue(::GetSysColor(COLOR_HIGHLIGHT)));
    int highlighted = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Only exact matches count, so blended pixels at the edges of the letters are left
            // out.
            highlighted += QColor(picture.pixel(x, y)) == highlight ? 1 : 0;
        }
    }
    // A low bound is enough to show a painted area without depending on the font's exact glyph
    // shapes.
    EXPECT_GT(highlighted, 50);

    // The timer message is sent by hand, so the test need not wait, and the state is compared with
    // the one just before, as either phase may be current.
    const bool shown = editor->IsCaretShown();
    ::SendMessageW(editor->GetSafeHwnd(), WM_TIMER, CFormatedTextEditWindow::CaretTimer, 0);
    EXPECT_NE(editor->IsCaretShown(), shown);
}

TEST_F(TextEditWindow, TheFieldEditorUndoesTextCaretAndSelectionAndRedoesThem)
{
    Open(u"abcd");
    // Select "bc" and type over it: one editing action.
    Select(1, 3);
    Editor().InsertChar(u'x');
    EXPECT_EQ(Text(), "axd");
    // The second letter is an action of its own: consecutive typing is not merged, so two undos
    // are needed below.
    Editor().InsertChar(u'y');
    EXPECT_EQ(Text(), "axyd");
    ASSERT_TRUE(editor->CanUndo());

    editor->Undo();
    EXPECT_EQ(Text(), "axd");
    EXPECT_EQ(Editor().GetCaret(), CTextPosition(0, 2));
    editor->Undo();
    EXPECT_EQ(Text(), "abcd");
    CTextPosition first;
    CTextPosition last;
    // Undoing the replacement brings back the selection "bc", positions 1 to 3, along with its
    // text.
    Editor().GetSelectedRange(first, last);
    EXPECT_EQ(first, CTextPosition(0, 1));
    EXPECT_EQ(last, CTextPosition(0, 3));
    // Opening the editor and moving the caret leave nothing to undo; only the two typed letters
    // did.
    EXPECT_FALSE(editor->CanUndo());

    ASSERT_TRUE(editor->CanRedo());
    editor->Redo();
    EXPECT_EQ(Text(), "axd");
    EXPECT_EQ(Editor().GetCaret(), CTextPosition(0, 2));
    // Redo restores the state after the action: the caret behind the "x" and no selection, unlike
    // undo, which restored the selection.
    EXPECT_TRUE(Editor().GetSelection().IsEmpty());
    editor->Redo();
    EXPECT_EQ(Text(), "axyd");
    EXPECT_EQ(Editor().GetCaret(), CTextPosition(0, 3));
}

TEST_F(TextEditWindow, ABlockChangeMadeElsewhereRelaysTheEditedText)
{
    Open(u"abc");
    const CRect before = editor->GetCaretClientRect();
    // The size is set on the block itself with no call to the editor, so the taller caret shows
    // that the editor followed the block's change.
    text->SetFontSize(40);
    EXPECT_GT(editor->GetCaretClientRect().Height(), before.Height());
}

TEST_F(TextEditWindow, AZoomChangeGivesTheEditorTheNewScale)
{
    Open(u"abc");
    const int before = editor->GetCaretClientRect().Height();
    view.ExchangeZoom(view.GetZoom() * KV::rational(2));
    // The editor is told of the new zoom explicitly before its scale is compared with the view's.
    editor->UpdateScale();
    EXPECT_EQ(Editor().GetScaleNumerator() * 1, editor->GetViewTextScale().Numerator());
    // Doubling the zoom should about double the caret. The bound of one and a half times leaves
    // room for rounding: a height of 20 has to grow beyond 30.
    EXPECT_GT(editor->GetCaretClientRect().Height(), before + before / 2);
}


// The text, paragraph by paragraph, with each paragraph's left indentation
// and each character's size and weight.
std::string textDump(const CFormatedText& text)
{
    // One line per paragraph: an indentation of 50 and a single bold "a" of size 12 give
    // "[50]a12b". Comparing these strings catches lost formats as well as lost characters.
    std::ostringstream out;
    for (const KV::CPtr<CFormatedParagraph>& paragraph : text.GetParagraphs()) {
        out << "[" << paragraph->GetParagraphFormat()->GetLeftIndentation() << "]";
        for (const KV::CPtr<CFormatedChar>& character : paragraph->GetChars()) {
            const CCharFormatInfoImpl* format = character->GetCharFormat();
            const char16_t code = character->GetCode();
            out << KV::CUnicodeString(&code, 1).ToUtf8() << format->GetFontSize()
                << (IsFontBold(format) ? "b" : "");
        }
        out << "\n";
    }
    return out.str();
}

// The caret, or the selection's ordered ends (undo puts a selection back from
// its first end to its last, whichever side the caret was on).
std::string editorState(CTextEditor& editor)
{
    // Gives "0,3" for a caret and "0,1..0,3" for a selection, so the two forms cannot be taken for
    // each other.
    std::ostringstream out;
    if (editor.GetSelection().IsEmpty()) {
        out << editor.GetCaret().Paragraph << "," << editor.GetCaret().Position;
    } else {
        CTextPosition first;
        CTextPosition last;
        editor.GetSelectedRange(first, last);
        out << first.Paragraph << "," << first.Position << ".." << last.Paragraph << "," << last.Position;
    }
    return out.str();
}

// Random keystrokes and selections in the field editor over a static text of
// paragraphs of different formats: after every action the editor's layout is
// the one a new layout of the text forms in the same area. The editor's undo
// then takes back one action at a time (text, caret and selection as they were
// before it, the layout again that of a new one), and redo brings them back.
TEST_F(TextEditWindow, RandomTypingUndoesAndRedoesActionByActionWithTheLayoutOfAFreshOne)
{
    // The doubled carriage return makes an empty third paragraph, so there are four, indented by
    // 50, 100, 150 and 200 below.
    Open(u"The first paragraph of the text\rthe second one\r\rand the last one, long enough for rows");
    CFormatedText* formatted = text->GetFormatedText();
    formatted->GetTextFormat()->SetMultiline(true);
    for (int i = 0; i < formatted->GetParagraphs().Size(); ++i) {
        formatted->GetParagraphs()[i]->GetParagraphFormat()->SetLeftIndentation(50 * (i + 1));
    }
    // Positions 4 to 9 cover the word "first", so formats also differ inside a paragraph.
    Select(4, 9);
    editor->ToggleStyle(0);
    // The editor's own layout is read through this pointer after each action, and the fresh one
    // takes its device context and region, so a difference can only come from how the text was
    // laid out.
    CFormedText* layout = editor->GetDrawer()->GetFormedText();
    auto freshLayout = [&] {
        KV::CPtr<CFormedText> fresh(new CFormedText(layout->GetDC(), formatted));
        fresh->SetRegion(layout->GetRegion());
        return layouttest::DumpLayout(*fresh);
    };
    // A fixed seed repeats the same run each time, and the plain remainder avoids the library
    // distributions, whose results vary between implementations. The count must be above zero.
    std::mt19937 random(11);
    auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
    auto place = [&] {
        const int p = pick(formatted->GetParagraphs().Size());
        CTextPosition at(p, 0);
        // Walks from the paragraph's start by the editor's own caret steps, so it lands only where
        // the caret can stand. If a step leaves the paragraph, its end is used instead.
        for (int k = pick(formatted->GetParagraphs()[p]->GetChars().Size() + 1); k > 0; --k) {
            at = Editor().GetNextPosition(at, false);
            if (at.Paragraph != p) {
                return CTextPosition(p, formatted->GetParagraphs()[p]->GetChars().Size());
            }
        }
        return at;
    };
    // Empties the undo list of the preparation, so that the 40 steps are all it holds and nothing
    // may be left after 40 undos.
    while (editor->CanUndo()) {
        editor->Undo();
    }
    std::vector<std::string> texts;
    std::vector<std::string> states;
    for (int step = 0; step < 40; ++step) {
        Editor().MoveCaret(0, place());
        if (pick(4) == 0) {
            Editor().MoveCaret(TCM_Extend, place());
        }
        // Taken after the caret moves and before the action, so entry n is the state that undoing
        // step n has to restore.
        texts.push_back(textDump(*formatted));
        states.push_back(editorState(Editor()));
        // Of ten equal cases, 0 types a space, 1 to 4 a letter, 5 and 6 are Backspace, 7 and 8
        // Delete, and 9 Enter. Each step has to leave one undo action, as the loops below pair
        // them one to one.
        const int kind = pick(10);
        if (kind < 5) {
            Editor().InsertChar(kind == 0 ? u' ' : static_cast<char16_t>(u'a' + pick(26)));
        } else if (kind < 7) {
            Editor().OnKeyDown(VK_BACK, 0);
        } else if (kind < 9) {
            Editor().OnKeyDown(VK_DELETE, 0);
        } else {
            Editor().OnKeyDown(VK_RETURN, 0);
        }
        ASSERT_EQ(layouttest::DumpLayout(*layout), freshLayout()) << "step " << step;
    }
    // The text after the last step has no entry in the list, which holds only texts before a step.
    const std::string last = textDump(*formatted);
    for (int step = 39; step >= 0; --step) {
        ASSERT_TRUE(editor->CanUndo()) << step;
        editor->Undo();
        ASSERT_EQ(textDump(*formatted), texts[static_cast<std::size_t>(step)]) << "undo of step " << step;
        ASSERT_EQ(editorState(Editor()), states[static_cast<std::size_t>(step)]) << "undo of step " << step;
        ASSERT_EQ(layouttest::DumpLayout(*layout), freshLayout()) << "undo of step " << step;
    }
    EXPECT_FALSE(editor->CanUndo());
    for (int step = 0; step < 40; ++step) {
        ASSERT_TRUE(editor->CanRedo()) << step;
        editor->Redo();
        // The text after step n is the one recorded before step n + 1, since only caret moves lie
        // between; step 39 has no successor and uses the final text.
        const std::string expected = step + 1 < 40 ? texts[static_cast<std::size_t>(step) + 1] : last;
        // The caret is not compared here: the recorded states already include the random move made
        // for the next step, so they do not describe the caret after a redo.
        ASSERT_EQ(textDump(*formatted), expected) << "redo of step " << step;
        ASSERT_EQ(layouttest::DumpLayout(*layout), freshLayout()) << "redo of step " << step;
    }
}

} // namespace
