// The text editor driven as its owner window drives it: Qt key and mouse
// events (QTest) on a small widget that forwards them with the modifiers of
// the event. Scripts of steps check caret, selection and text after every
// step: caret moves, Up/Down keeping the column, Home/End, words, clicks and
// drags, typing, Backspace/Delete, Enter, cut/copy/paste through the
// offscreen clipboard. Then the range operations on a formatted text, one
// undo event per action, and the repainted areas of a selection change.
#include "TextLayout/TextEditor.h"
#include "TextLayout/FormatedTextClipboardSupport.h"

#include "LayoutTestTools.h"
#include "TextTestTools.h"

#include "Shared/UndoStack/UndoStack.h"

#include "win/WinUser.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using KV::CPtr;
using KV::CRect;
using texttest::ParagraphTexts;

// The editor's modifier flags from a Qt event.
int editorModifiers(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    // Each held modifier or button adds its own flag to the sum, so Shift with a left drag gives
    // TEM_Shift | TEM_LeftButton, and nothing held gives 0.
    int flags = 0;
    flags |= (modifiers & Qt::ShiftModifier) != 0 ? TEM_Shift : 0;
    flags |= (modifiers & Qt::ControlModifier) != 0 ? TEM_Ctrl : 0;
    flags |= (modifiers & Qt::AltModifier) != 0 ? TEM_Alt : 0;
    flags |= (buttons & Qt::LeftButton) != 0 ? TEM_LeftButton : 0;
    flags |= (buttons & Qt::MiddleButton) != 0 ? TEM_MiddleButton : 0;
    flags |= (buttons & Qt::RightButton) != 0 ? TEM_RightButton : 0;
    return flags;
}

// The Windows key code for the keys that go to the editor's OnKeyDown. Zero means the key is not
// one of them, and keyPressEvent relies on that to go on to the clipboard commands or to typed
// text.
int virtualKey(int key)
{
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Return: return VK_RETURN;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

// A text in "Courier New" (every character one advance wide), multiline.
CPtr<CFormatedText> monoText(const char16_t* plain)
{
    // The font goes into the text's own character format. A test that needs another size or a
    // single-line text changes it afterwards on the result.
    CPtr<CFormatedText> text = texttest::MakeText(plain);
    CPtr<CCharFormatInfoImpl> format(new CCharFormatInfoImpl());
    format->SetFontName(u"Courier New");
    format->SetFontSize(12);
    text->SetCharFormat(format.Ptr());
    text->GetTextFormat()->SetMultiline(true);
    return text;
}

// The owner window of the tests: forwards Qt events to the editor and writes
// down what the editor tells it.
class CEditorWidget : public QWidget, public ITextEditorCallback {
public:
    // The text laid out in a region columns characters wide (plus the 2
    // units every row adds, less one), at the scale.
    CEditorWidget(CPtr<CFormatedText> source, int columns, int numerator = 1, int denominator = 1)
        : text(std::move(source)), layout(new CFormedText(context.dc, text.Ptr())),
          editor(layout.Ptr(), numerator, denominator, this)
    {
        // With an advance of 7 and five columns the region is 2 + 35 - 1 = 36 units wide, one less
        // than five characters and the row's 2 units take. The height of 10000 leaves room for the
        // rows of these short texts.
        layout->SetRegion(RegionFromRect(CRect(0, 0, 2 + columns * Advance() - 1, 10000)));
        resize(800, 600);
        // Scripts start from a set caret at the beginning of the text. A test of the unset caret
        // has to take it away again with a default CTextPosition.
        editor.MoveCaret(0, CTextPosition(0, 0));
    }

    // The advance of one character of the text's font.
    int Advance()
    {
        // Measured on a text of one letter in a region far wider than it, so the row width is one
        // advance plus the 2 units, which are taken off again. It uses the widget's own context,
        // so the number fits the layout under test.
        CPtr<CFormatedText> one = monoText(u"a");
        CPtr<CFormedText> measure(new CFormedText(context.dc, one.Ptr()));
        measure->SetRegion(RegionFromRect(CRect(0, 0, 10000, 1000)));
        return measure->GetParagraphs()[0]->GetRows().GetFirst()->GetWidth() - 2;
    }

    // A point (view coordinates) on the left edge of the position's caret.
    QPoint PointOf(int paragraph, int position)
    {
        // The editor's caret rectangle is already scaled to the view, so the point can go into a
        // mouse event as it is. The middle of its height keeps the point inside the row, away from
        // the rows above and below.
        const CRect caret = editor.GetCaretRect(CTextPosition(paragraph, position));
        return QPoint(caret.left, (caret.top + caret.bottom) / 2);
    }

    void OnCaretMoved() override { ++caretMoves; }
    void InvalidateRects(const KV::CArray<CRect>& rects) override
    {
        // Holds the rectangles of the last call alone. When the editor makes no call the old ones
        // stay, so a test that expects no repaint has to clear the list first.
        invalidated.clear();
        for (const CRect& rect : rects) {
            invalidated.push_back(rect);
        }
    }
    void OnTextChanged() override {}
    // One complete edit leaves "<>" in the log. Two actions give "<><>", while a nested or
    // unclosed edit would show as "<<" or as a "<" without its ">".
    void OnBeginEdit() override { log += "<"; }
    void OnEndEdit() override { log += ">"; }
    HWND GetOwnerWindow() override { return nullptr; }

    // The order of these members matters, as they are built from top to bottom and destroyed in
    // reverse: the layout needs the context's dc and the text, and the editor needs the layout.
    layouttest::CScreenContext context;
    CPtr<CFormatedText> text;
    CPtr<CFormedText> layout;
    CTextEditor editor;
    int caretMoves = 0;
    std::vector<CRect> invalidated;
    std::string log;
    // The answer of the last OnKeyDown. Typed characters, Ctrl commands and mouse events leave it
    // as it was.
    bool lastHandled = true;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // A key event carries no mouse buttons, so their state is asked from the application.
        const int modifiers = editorModifiers(event->modifiers(), QGuiApplication::mouseButtons());
        // The virtual keys are tried before the Ctrl test, so that Ctrl+Left or Ctrl+Home reaches
        // OnKeyDown with TEM_Ctrl. The other way round they would end in clipboardCommand, which
        // drops them.
        if (const int key = virtualKey(event->key())) {
            lastHandled = editor.OnKeyDown(key, modifiers);
        } else if ((event->modifiers() & Qt::ControlModifier) != 0) {
            clipboardCommand(event->key());
        } else {
            // The text goes in by UTF-16 units, with one InsertChar and so one edit for each.
            // Enter does not come this way, as it has a virtual key.
            for (const QChar unit : event->text()) {
                editor.InsertChar(unit.unicode());
            }
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // The first argument is false for the left button and true for another one. The position
        // is rounded to whole view units, which the editor scales back to the layout itself.
        editor.OnLButtonDown(event->button() != Qt::LeftButton, event->position().toPoint().x(),
            event->position().toPoint().y(), editorModifiers(event->modifiers(), event->buttons()));
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        editor.OnLButtonDblClk(event->button() != Qt::LeftButton, event->position().toPoint().x(),
            event->position().toPoint().y(), editorModifiers(event->modifiers(), event->buttons()));
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // The buttons come from the event, so a drag is a move whose event says that the left
        // button is held.
        editor.OnMouseMove(event->position().toPoint().x(), event->position().toPoint().y(),
            editorModifiers(event->modifiers(), event->buttons()));
    }

private:
    void clipboardCommand(int key)
    {
        // These call the editor's commands directly and not OnKeyDown. Other letters held with
        // Ctrl do nothing, and are not typed either.
        switch (key) {
        case Qt::Key_X: editor.Cut(); break;
        case Qt::Key_C: editor.Copy(); break;
        case Qt::Key_V: editor.Paste(); break;
        case Qt::Key_A: editor.SelectAll(); break;
        default: break;
        }
    }
};

// "p,k" for a caret without selection, "p,k>q,m" for a selection from its
// anchor to the caret side.
std::string stateOf(const CTextEditor& editor)
{
    std::ostringstream out;
    const CTextRange& selection = editor.GetSelection();
    // Without a selection just the caret is written, as in "0,2". With one the anchor comes first,
    // even when it lies later in the text: "1,1>0,11" is a selection made upwards.
    if (!selection.IsEmpty()) {
        out << selection.StartParagraph << ',' << selection.StartPosition << '>';
        EXPECT_EQ(editor.GetCaret(), selection.GetEnd()) << "the caret stands at the selection's end";
    }
    // The second half is written from the caret and not from the selection. The check above ties
    // the two together, so one string stands for both.
    out << editor.GetCaret().Paragraph << ',' << editor.GetCaret().Position;
    return out.str();
}

// The paragraphs joined by "/".
std::string textOf(const CFormatedText& text)
{
    std::string joined;
    for (const std::u16string& paragraph : ParagraphTexts(text)) {
        // The separator goes in before a paragraph, so an empty last paragraph still shows: "Q"
        // followed by an empty paragraph gives "Q/".
        joined += (joined.empty() ? "" : "/") + KV::CUnicodeString(paragraph.c_str()).ToUtf8();
    }
    return joined;
}

// One step of a script: an action, then the state, the text ("" to skip the
// check) and whether a key was handled.
struct CStep {
    // The last two members have defaults, so a plain step names just its action and state. A step
    // with handled = false is a key the editor declines, such as Left at the start of the text.
    const char* action;
    const char* state;
    const char* text = "";
    bool handled = true;
};

// Looks for the capital letters S and C anywhere in the prefix, so "S+C" gives both modifiers.
// Callers pass the part before the key name; a whole action such as "C+C" would mix the two up.
Qt::KeyboardModifiers modifiersIn(const std::string& prefix)
{
    Qt::KeyboardModifiers modifiers;
    modifiers |= prefix.find('S') != std::string::npos ? Qt::ShiftModifier : Qt::NoModifier;
    modifiers |= prefix.find('C') != std::string::npos ? Qt::ControlModifier : Qt::NoModifier;
    return modifiers;
}

// The names a script can use for keys. An unknown name fails the test with a message and gives
// Key_unknown, so the rest of the script still runs.
Qt::Key keyNamed(const std::string& name)
{
    static const std::vector<std::pair<std::string, Qt::Key>> keys = {{"Left", Qt::Key_Left},
        {"Right", Qt::Key_Right}, {"Up", Qt::Key_Up}, {"Down", Qt::Key_Down}, {"Home", Qt::Key_Home},
        {"End", Qt::Key_End}, {"Back", Qt::Key_Backspace}, {"Del", Qt::Key_Delete}, {"Enter", Qt::Key_Return},
        {"X", Qt::Key_X}, {"C", Qt::Key_C}, {"V", Qt::Key_V}, {"A", Qt::Key_A}};
    for (const auto& [keyName, key] : keys) {
        if (keyName == name) {
            return key;
        }
    }
    ADD_FAILURE() << "no key " << name;
    return Qt::Key_unknown;
}

// Runs one action: "[S][C]+Key", "type:text", "[S]click:p,k",
// "[S]dblclick:p,k", "drag:p,k>q,m".
void perform(CEditorWidget& widget, const std::string& action)
{
    // Without a colon find gives npos, and substr(0, npos) is then the whole action, as for
    // "S+Down". The argument stays empty and the action ends in the key branch at the bottom.
    const auto colon = action.find(':');
    const std::string verb = action.substr(0, colon);
    const std::string argument = colon == std::string::npos ? "" : action.substr(colon + 1);
    int p = 0, k = 0, q = 0, m = 0;
    // Reads as many numbers as there are: "0,7" fills p and k and leaves q and m at 0, "0,12>1,1"
    // fills all four, and typed text usually fills none.
    std::sscanf(argument.c_str(), "%d,%d>%d,%d", &p, &k, &q, &m);
    if (verb == "type") {
        QTest::keyClicks(&widget, QString::fromStdString(argument));
    } else if (verb == "click" || verb == "Sclick") {
        // Just the first letter of the verb is looked at. "Sclick" gives "S" and so Shift, while
        // "click" gives a small "c", which modifiersIn does not take for Ctrl.
        QTest::mouseClick(&widget, Qt::LeftButton, modifiersIn(verb.substr(0, 1)), widget.PointOf(p, k));
    } else if (verb == "dblclick" || verb == "Sdblclick") {
        QTest::mouseDClick(&widget, Qt::LeftButton, modifiersIn(verb.substr(0, 1)), widget.PointOf(p, k));
    } else if (verb == "drag") {
        // A drag is press, move and release. The widget passes on the press and the move; it has
        // no handler for the release, which ends the press on Qt's side.
        QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, widget.PointOf(p, k));
        const QPoint to = widget.PointOf(q, m);
        // Built by hand because the event must say that the left button is held during the move,
        // while no button changed to cause it. It is sent directly, so the editor has handled it
        // before the release follows.
        QMouseEvent move(QEvent::MouseMove, to, widget.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &move);
        QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, to);
    } else {
        // Split at the last plus: "S+C+Right" gives the prefix "S+C" and the key "Right". Without
        // a plus, as in "Back", the whole action is the key and the prefix is empty.
        const auto plus = action.rfind('+');
        const std::string prefix = plus == std::string::npos ? "" : action.substr(0, plus);
        const std::string key = plus == std::string::npos ? action : action.substr(plus + 1);
        QTest::keyClick(&widget, keyNamed(key), modifiersIn(prefix));
    }
}

// The steps share one widget, so each expected state builds on the steps before it. A wrong step
// is reported under its action and the script goes on, so one mistake can bring further failures
// in the steps after it.
void runScript(CEditorWidget& widget, const std::vector<CStep>& steps)
{
    for (const CStep& step : steps) {
        SCOPED_TRACE(step.action);
        // Set before each step, because an action that does not go through OnKeyDown leaves the
        // value alone and would otherwise show the answer of an earlier key.
        widget.lastHandled = true;
        perform(widget, step.action);
        EXPECT_EQ(stateOf(widget.editor), step.state);
        if (*step.text != '\0') {
            EXPECT_EQ(textOf(*widget.text), step.text);
        }
        EXPECT_EQ(widget.lastHandled, step.handled);
    }
}

// Rows of the first paragraph: "aaaa " "bbbb " "cccc"; then "d ee".
const char16_t* const Wrapped = u"aaaa bbbb cccc\rd ee";
// Just wide enough for "aaaa " with its space. The rows of the first paragraph then start at
// positions 0, 5 and 10, so column 2 is position 2, 7 or 12.
constexpr int Columns = 5;

// Positions count through the paragraph, not through the row. Down goes 2, 7, 12 and then to
// position 2 of the next paragraph, always column 2. Home and End go to the ends of the paragraph
// and not of the row: End from 0,7 gives 0,14. A move that is impossible leaves the caret and is
// answered with false.
TEST(TextEditor, KeysMoveTheCaretKeepingTheColumnOverRowsAndParagraphs)
{
    CEditorWidget widget(monoText(Wrapped), Columns);
    // The numbers in the script hold for this wrapping alone, so another one stops the test here.
    ASSERT_EQ(layouttest::RowTexts(*widget.layout->GetParagraphs()[0]),
        (std::vector<std::string>{"aaaa ", "bbbb ", "cccc"}));
    runScript(widget, {
        {"Left", "0,0", "", false},
        {"Up", "0,0", "", false},
        {"End", "0,14"},
        {"Home", "0,0"},
        {"Right", "0,1"},
        {"Right", "0,2"},
        {"Down", "0,7"},
        {"Down", "0,12"},
        {"Down", "1,2"},
        {"Down", "1,2", "", false},
        {"Up", "0,12"},
        {"Up", "0,7"},
        {"End", "0,14"},
        {"Right", "1,0"},
        {"Left", "0,14"},
        {"C+Left", "0,10"},
        {"C+Left", "0,5"},
        {"C+Right", "0,10"},
        {"C+Right", "0,14"},
        {"C+Right", "1,0"},
        {"C+End", "1,4"},
        {"Right", "1,4", "", false},
        {"C+Home", "0,0"},
    });
}

// Column 6 meets the middle of "ab", which is 1,1. Column 9 lies to the right of it, so Down stops
// at its end 1,2, which is column 7, and Up then gives 0,7: the column is taken from where the
// caret stands, not remembered from the first move. In the same way column 1 leads to 1,0 and back
// to 0,5.
TEST(TextEditor, UpAndDownKeepTheColumnInACentredParagraph)
{
    // Twelve columns: the centred "ab" stands in columns 5 and 6.
    CPtr<CFormatedText> text = monoText(u"abcdefghij\rab");
    // Set before the widget is made, so the first layout is already centred.
    text->GetParagraphs()[1]->GetParagraphFormat()->SetAlignment(PA_Center);
    CEditorWidget widget(text, 12);
    runScript(widget, {
        {"click:0,6", "0,6"},
        {"Down", "1,1"},
        {"Up", "0,6"},
        {"click:0,9", "0,9"},
        {"Down", "1,2"},
        {"Up", "0,7"},
        {"click:0,1", "0,1"},
        {"Down", "1,0"},
        {"Up", "0,5"},
    });
}

// Left collapses to the earlier end and Right to the later one, whichever of them is the anchor:
// 0,6>0,0 and Right gives 0,6. Up instead moves from the caret's end: 1,1>0,11 goes up one row to
// 0,6, and after selecting all, the caret at 1,4 goes up to 0,14. Coming back to the anchor with
// Shift leaves an empty selection, which is written as a caret.
TEST(TextEditor, ShiftExtendsAndAPlainMoveCollapsesTheSelection)
{
    CEditorWidget widget(monoText(Wrapped), Columns);
    runScript(widget, {
        {"click:0,2", "0,2"},
        {"S+Right", "0,2>0,3"},
        {"S+Down", "0,2>0,8"},
        {"S+C+Right", "0,2>0,10"},
        {"Left", "0,2"},
        {"S+End", "0,2>0,14"},
        {"Right", "0,14"},
        {"S+Right", "0,14>1,0"},
        {"S+Left", "0,14"},
        {"click:1,1", "1,1"},
        {"S+Up", "1,1>0,11"},
        {"Up", "0,6"},
        {"S+C+Home", "0,6>0,0"},
        {"Right", "0,6"},
        {"C+A", "0,0>1,4"},
        {"Up", "0,14"},
        {"Up", "0,9"},
    });
}

// At the scale 3:2, so a click is right only if the caret rectangle and the hit test scale in
// opposite ways. Shift+click keeps the old anchor, here 0,7, through two clicks. A double click
// takes the word with the space after it, 5 to 10 for "bbbb ". With Shift it still selects just
// the word, 10 to 14, and does not extend from the caret at 0,1.
TEST(TextEditor, MouseClicksDoubleClicksAndDragsSelect)
{
    CEditorWidget widget(monoText(Wrapped), Columns, 3, 2);
    runScript(widget, {
        {"click:0,7", "0,7"},
        {"Sclick:1,3", "0,7>1,3"},
        {"Sclick:0,2", "0,7>0,2"},
        {"dblclick:0,7", "0,5>0,10"},
        {"dblclick:1,3", "1,2>1,4"},
        {"click:0,1", "0,1"},
        {"Sdblclick:0,11", "0,10>0,14"},
        {"drag:0,12>1,1", "0,12>1,1"},
        {"drag:1,4>0,1", "1,4>0,1"},
        {"click:0,3", "0,3"},
    });
}

// Backspace at the start and Delete at the end of the text change nothing but count as handled.
// Delete at 0,3 removes the paragraph end and joins "xyb" and "cd"; Enter splits them again at the
// same place. Typing or deleting with a selection removes the selection first, also over several
// paragraphs. Forty columns keep these texts from wrapping.
TEST(TextEditor, TypingDeletingAndEnterChangeTheText)
{
    CEditorWidget widget(monoText(u"ab\rcd"), 40);
    runScript(widget, {
        {"Back", "0,0", "ab/cd"},
        {"type:xy", "0,2", "xyab/cd"},
        {"Del", "0,2", "xyb/cd"},
        {"End", "0,3"},
        {"Del", "0,3", "xybcd"},
        {"Enter", "1,0", "xyb/cd"},
        {"Back", "0,3", "xybcd"},
        {"C+End", "0,5"},
        {"Del", "0,5", "xybcd"},
        {"S+Home", "0,5>0,0"},
        {"type:Q", "0,1", "Q"},
        {"Enter", "1,0", "Q/"},
        {"Enter", "2,0", "Q//"},
        {"type:z", "2,1", "Q//z"},
        {"C+Home", "0,0"},
        {"S+C+End", "0,0>2,1"},
        {"Del", "0,0", ""},
    });
}

// The cut takes "two", the paragraph end and "thre", which leaves "one " and "e" joined. Pasting
// the two pieces brings the paragraph end back and puts the caret after the last one, at 1,4. The
// last paste replaces the selected "thre" of paragraph 2, so the count grows by one paragraph
// more.
TEST(TextEditor, CutCopyAndPasteGoThroughTheClipboard)
{
    CEditorWidget widget(monoText(u"one two\rthree"), 40);
    runScript(widget, {
        {"click:0,4", "0,4"},
        {"S+Down", "0,4>1,4", "one two/three"},
        {"C+C", "0,4>1,4", "one two/three"},
        {"C+X", "0,4", "one e"},
        {"End", "0,5"},
        {"C+V", "1,4", "one etwo/thre"},
        {"C+V", "2,4", "one etwo/thretwo/thre"},
        {"S+Home", "2,4>2,0"},
        {"C+V", "3,4", "one etwo/thretwo/two/thre"},
    });
    // The slashes in the expected text stand for real paragraphs, not for characters within one.
    EXPECT_EQ(widget.text->GetParagraphs().Size(), 4);

    // Text from another program is pasted as typed text.
    QGuiApplication::clipboard()->setText(QStringLiteral("ext"));
    // Pasted at the start, the three letters come before "one" and the caret stands after them.
    runScript(widget, {{"C+Home", "0,0"}, {"C+V", "0,3", "extone etwo/thretwo/two/thre"}});
}

// The codes go straight to InsertChar, past the key handling of the widget. A carriage return is
// ignored here as well: a new paragraph comes from VK_RETURN in OnKeyDown.
TEST(TextEditor, ControlCharactersAreIgnoredWithoutOpeningAnEdit)
{
    CEditorWidget widget(monoText(u"ab"), 40);
    for (const char16_t code : {u'\t', u'\r', char16_t(127), char16_t(150), char16_t(31)}) {
        widget.editor.InsertChar(code);
    }
    EXPECT_EQ(textOf(*widget.text), "ab");
    // An empty log shows that the codes are refused before an edit begins, so the owner is not
    // told of an edit that changes nothing.
    EXPECT_EQ(widget.log, "");
    widget.editor.InsertChar(u'c');
    // An accepted character opens and closes exactly one edit.
    EXPECT_EQ(widget.log, "<>");
    EXPECT_EQ(textOf(*widget.text), "cab");
}

// A default CTextPosition is an unset caret. Delete and Backspace are then handled without effect
// and leave the caret unset, and Up is declined. Left and Right both set the caret at the start of
// the text, and End sets it at the end of the last paragraph.
TEST(TextEditor, KeysWithoutACaretChangeNothingOrStartAtTheEdges)
{
    CEditorWidget widget(monoText(u"ab\rcd"), 40);
    // Has to be called again before each key that sets the caret, or the next key would start from
    // a real position.
    const auto unset = [&] { widget.editor.MoveCaret(0, CTextPosition()); };
    unset();
    EXPECT_FALSE(widget.editor.OnKeyDown(VK_UP, 0));
    EXPECT_TRUE(widget.editor.OnKeyDown(VK_DELETE, 0));
    EXPECT_TRUE(widget.editor.OnKeyDown(VK_BACK, 0));
    EXPECT_EQ(textOf(*widget.text), "ab/cd");
    EXPECT_FALSE(widget.editor.GetCaret().IsSet());
    EXPECT_TRUE(widget.editor.OnKeyDown(VK_RIGHT, 0));
    EXPECT_EQ(widget.editor.GetCaret(), CTextPosition(0, 0));
    unset();
    EXPECT_TRUE(widget.editor.OnKeyDown(VK_LEFT, 0));
    EXPECT_EQ(widget.editor.GetCaret(), CTextPosition(0, 0));
    unset();
    EXPECT_TRUE(widget.editor.OnKeyDown(VK_END, 0));
    EXPECT_EQ(widget.editor.GetCaret(), CTextPosition(1, 2));
}

TEST(TextEditor, ATypedCharacterTakesTheFormatAtTheCaretOrBeforeIt)
{
    CEditorWidget widget(monoText(u"ab\rcd"), 40);
    CFormatedText& text = *widget.text;
    // Now "b" is bold and "c" is italic, with "a" and "d" plain, so the format of a typed
    // character shows which neighbour it came from.
    text.GetParagraphs()[0]->GetChars()[1]->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetBold(true); });
    text.GetParagraphs()[1]->GetChars()[0]->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetItalic(true); });
    // The index is that of a character, so it has to be less than the length of the paragraph; the
    // position at the paragraph end has no character to ask.
    const auto format = [&](int paragraph, int position) {
        return text.GetParagraphs()[paragraph]->GetChars()[position]->GetCharFormat();
    };

    // Over a selection: the character that followed it.
    widget.editor.MoveCaret(0, CTextPosition(0, 0));
    widget.editor.MoveCaret(TCM_Extend, CTextPosition(0, 1));
    widget.editor.InsertChar(u'x');
    // "x" replaces the plain "a" and is bold like the "b" after it. Had it taken the format of the
    // replaced character, it would be plain.
    EXPECT_TRUE(IsFontBold(format(0, 0)));
    // At a paragraph end: the character before.
    widget.editor.MoveCaret(0, CTextPosition(0, 2));
    widget.editor.InsertChar(u'y');
    EXPECT_TRUE(IsFontBold(format(0, 2)));
    // A selection ending a paragraph: the one before it.
    widget.editor.MoveCaret(0, CTextPosition(1, 1));
    widget.editor.MoveCaret(TCM_Extend, CTextPosition(1, 2));
    widget.editor.InsertChar(u'z');
    // "z" replaces the plain "d" at the end of the paragraph. Nothing follows there, so the format
    // comes from the italic "c" before it.
    EXPECT_TRUE(IsFontItalic(format(1, 1)));
    EXPECT_EQ(textOf(text), "xby/cz");

    // An empty text: the text's default character format.
    CPtr<CFormatedText> empty = monoText(u"");
    // A size other than monoText's 12, so the check at the end can tell that the typed character
    // took this very format.
    empty->GetCharFormat()->SetFontSize(30);
    CEditorWidget blank(empty, 40);
    blank.editor.InsertChar(u'q');
    EXPECT_EQ(empty->GetParagraphs()[0]->GetChars()[0]->GetCharFormat()->GetFontSize(), 30);
}

// The text is compared after each undo, and the stack has to be empty after two of them: one event
// for the typing, one for the paste, with nothing left over from the steps inside an action.
TEST(TextEditor, EveryEditingActionIsOneUndoEventAndUndoesWhole)
{
    CEditorWidget widget(monoText(u"abc\rdef"), 40);
    CPtr<CUndoStack> stack(new CUndoStack());
    widget.text->SetUndoStack(stack.Ptr());
    widget.text->GetTextFormat()->SetMultiline(false);
    // Drops whatever the preparation recorded, so that the stack holds just the two actions below.
    stack->Clear();

    // Typing over a selection across paragraphs, then pasting two paragraphs
    // into a single-line text (which makes it multiline).
    widget.editor.MoveCaret(0, CTextPosition(0, 1));
    widget.editor.MoveCaret(TCM_Extend, CTextPosition(0, 3));
    widget.editor.InsertChar(u'X');
    // The characters 1 to 3 of "abc" give way to "X", leaving the caret at 0,2, where the paste
    // then goes in.
    EXPECT_EQ(textOf(*widget.text), "aX/def");
    CopyFormatedTextToClipboard(nullptr, monoText(u"1\r2"));
    widget.editor.Paste();
    EXPECT_EQ(textOf(*widget.text), "aX1/2/def");
    EXPECT_TRUE(widget.layout->IsMultiline());
    // After the "2", the last character pasted. The rest of "aX" behind the caret was empty, so
    // nothing follows it in paragraph 1.
    EXPECT_EQ(widget.editor.GetCaret(), CTextPosition(1, 1));

    stack->Undo();
    EXPECT_EQ(textOf(*widget.text), "aX/def");
    // The multiline flag went on with the paste and goes off with the same undo step. As an event
    // of its own it would need a third Undo, and the text below would not be "abc/def" yet.
    EXPECT_FALSE(widget.layout->IsMultiline());
    stack->Undo();
    EXPECT_EQ(textOf(*widget.text), "abc/def");
    EXPECT_FALSE(stack->CanUndo());
    // Two pairs for the two actions; the undo steps add none.
    EXPECT_EQ(widget.log, "<><>");
    // The text holds the stack and the stack's redo events hold the text: the
    // owner detaches the stack when done, or neither is ever freed.
    widget.text->SetUndoStack(nullptr);
}

// The selection runs from 1 to 9 in a text of three characters. The exception passes through the
// editor to the caller, and on its way the edit is closed: the log holds the ">" and IsEditing is
// false again, so a later action can start.
TEST(TextEditor, AFailedActionLeavesTheTextAndClosesTheEdit)
{
    CEditorWidget widget(monoText(u"abc"), 40);
    // Taken before the selection is set and compared after the throw, so a change made halfway
    // through the paste would show.
    const auto before = texttest::ArchiveOf(*widget.text);
    // A selection reaching outside the text (the text changed under it):
    // the paste fails on the working copy.
    CopyFormatedTextToClipboard(nullptr, monoText(u"z"));
    widget.editor.MoveCaret(0, CTextPosition(0, 1));
    widget.editor.MoveCaret(TCM_Extend, CTextPosition(0, 9));
    EXPECT_THROW(widget.editor.Paste(), KV::CInternalException);
    EXPECT_EQ(texttest::ArchiveOf(*widget.text), before);
    EXPECT_EQ(widget.log, "<>");
    EXPECT_FALSE(widget.editor.IsEditing());
    EXPECT_THROW(widget.editor.Cut(), KV::CInternalException);
}

// The editor reports one rectangle for each position whose selected state changed, in view units.
// At the scale 2:1 the position k of the first paragraph starts at 2 * k * advance.
TEST(TextEditor, ASelectionChangeRepaintsOnlyThePositionsThatChanged)
{
    CEditorWidget widget(monoText(u"abcdef\rgh"), 40, 2, 1);
    const int advance = widget.Advance();
    widget.editor.MoveCaret(0, CTextPosition(0, 1));
    widget.editor.MoveCaret(TCM_Extend, CTextPosition(0, 3));
    // The positions 1 and 2 became selected: the first rectangle starts at the left edge of "b",
    // the second ends at the right edge of "c", which is where position 3 starts.
    ASSERT_EQ(widget.invalidated.size(), 2U);
    EXPECT_EQ(widget.invalidated[0].left, 2 * advance);
    EXPECT_EQ(widget.invalidated[1].right, 2 * 3 * advance);
    // Extending by one position repaints that position only.
    widget.editor.MoveCaret(TCM_Extend, CTextPosition(0, 4));
    // The selection grew from 1..3 to 1..4, so just "d" at position 3 is new.
    ASSERT_EQ(widget.invalidated.size(), 1U);
    EXPECT_EQ(widget.invalidated[0].left, 2 * 3 * advance);
    // Into the next paragraph: the rest of the first paragraph, its end, and
    // the first position of the second.
    widget.editor.MoveCaret(TCM_Extend, CTextPosition(1, 1));
    // "e" and "f", then the paragraph end, then "g": four rectangles.
    EXPECT_EQ(widget.invalidated.size(), 2U + 1U + 1U);
    // A plain move clears it: all of it repainted.
    widget.editor.MoveCaret(0, CTextPosition(1, 2));
    // Seven in all: "b", "c", "d", then "e", "f", then the paragraph end and "g". The new caret
    // position adds none.
    EXPECT_EQ(widget.invalidated.size(), 3U + 2U + 1U + 1U);
    // No selection before or after: nothing to repaint.
    widget.invalidated.clear();
    widget.editor.MoveCaret(0, CTextPosition(0, 0));
    EXPECT_TRUE(widget.invalidated.empty());
}

// In the layout the caret is 2 units wide, and both of its edges are scaled and rounded on their
// own. With an advance of 10 at 3:2 it reaches from 15 to 18.
TEST(TextEditor, TheCaretRectangleFollowsTheScale)
{
    CEditorWidget widget(monoText(u"ab"), 40, 3, 2);
    const int advance = widget.Advance();
    const CRect caret = widget.editor.GetCaretRect(CTextPosition(0, 1));
    EXPECT_EQ(caret.left, KV::RoundedDiv(3LL * advance, 2));
    EXPECT_EQ(caret.right, KV::RoundedDiv(3LL * (advance + 2), 2));
    EXPECT_GT(caret.Height(), 0);
    // An unset position has no place in the layout, and its rectangle is null.
    EXPECT_TRUE(widget.editor.GetCaretRect(CTextPosition()).IsRectNull());
    // The paragraph end stands after the last character.
    EXPECT_EQ(widget.editor.GetCaretRect(CTextPosition(0, 2)).left, KV::RoundedDiv(3LL * 2 * advance, 2));
    // Hits above and below the text fall into the first and last paragraph.
    EXPECT_EQ(widget.editor.HitTest(0, -50), CTextPosition(0, 0));
    // To the right of the text and below it, the hit is the end of the last paragraph.
    EXPECT_EQ(widget.editor.HitTest(5000, 5000), CTextPosition(0, 2));
}

// ----- operations on a formatted text ----------------------------------------------------------

TEST(TextEditorRanges, DeleteRangeJoinsTheEndsKeepingTheFirstParagraphsFormat)
{
    // The range functions are static and work on a bare text, so there is no layout, caret or
    // owner in these tests.
    CPtr<CFormatedText> text = texttest::MakeText(u"abcd\refgh\rijkl");
    text->GetParagraphs()[0]->GetParagraphFormat()->SetAlignment(PA_Right);
    CTextEditor::DeleteRange(text.Ptr(), CTextPosition(0, 2), CTextPosition(2, 1));
    // "ab" from the first paragraph and "jkl" from the third are joined, and the second goes
    // altogether. The joined paragraph stays right aligned like the one it starts in.
    EXPECT_EQ(textOf(*text), "abjkl");
    EXPECT_EQ(text->GetParagraphs()[0]->GetParagraphFormat()->GetAlignment(), PA_Right);
    // The ends have to come in text order. A reversed range is refused and not turned round, and
    // so is a null text.
    EXPECT_THROW(CTextEditor::DeleteRange(text.Ptr(), CTextPosition(0, 2), CTextPosition(0, 1)),
        KV::CInternalException);
    EXPECT_THROW(CTextEditor::DeleteRange(nullptr, CTextPosition(0, 0), CTextPosition(0, 0)), KV::CInternalException);
}

// Characters are copied as new objects with their formats, and the text's vertical alignment comes
// along. The paragraph alignment does not: the copy is left aligned although its source is right
// aligned.
TEST(TextEditorRanges, CopyRangeCopiesCharactersWithTheirFormats)
{
    CPtr<CFormatedText> text = texttest::MakeText(u"abcd\refgh");
    text->GetTextFormat()->SetVerticalAlignment(TVA_Bottom);
    text->GetParagraphs()[0]->GetChars()[2]->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetBold(true); });
    text->GetParagraphs()[0]->GetParagraphFormat()->SetAlignment(PA_Right);

    CPtr<CFormatedText> across = CTextEditor::CopyRange(text.Ptr(), CTextPosition(0, 2), CTextPosition(1, 1));
    EXPECT_EQ(textOf(*across), "cd/e");
    EXPECT_EQ(across->GetTextFormat()->GetVerticalAlignment(), TVA_Bottom);
    EXPECT_EQ(across->GetParagraphs()[0]->GetParagraphFormat()->GetAlignment(), PA_Left);
    const CFormatedChar* copied = across->GetParagraphs()[0]->GetChars()[0].Ptr();
    EXPECT_TRUE(IsFontBold(copied->GetCharFormat()));
    // The copy must not share character objects with the source.
    EXPECT_NE(copied, text->GetParagraphs()[0]->GetChars()[2].Ptr());

    EXPECT_EQ(textOf(*CTextEditor::CopyRange(text.Ptr(), CTextPosition(0, 1), CTextPosition(0, 3))), "bc");
    CPtr<CFormatedText> none = CTextEditor::CopyRange(text.Ptr(), CTextPosition(1, 2), CTextPosition(1, 2));
    // An empty range still gives a text with one empty paragraph, not one without paragraphs.
    EXPECT_EQ(none->GetParagraphs().Size(), 1);
    EXPECT_EQ(textOf(*none), "");
}

// "abcd" is split at 2: "1" joins "ab", "2" stands alone and "3" joins "cd". The first paragraph
// stays centred, and the new ones are left aligned, even the "2" that was right aligned in the
// inserted text.
TEST(TextEditorRanges, InsertingParagraphsSplitsWithDefaultFormats)
{
    CPtr<CFormatedText> text = texttest::MakeText(u"abcd");
    text->GetParagraphs()[0]->GetParagraphFormat()->SetAlignment(PA_Center);
    CPtr<CFormatedText> inserted = texttest::MakeText(u"1\r2\r3");
    inserted->GetParagraphs()[1]->GetParagraphFormat()->SetAlignment(PA_Right);
    CTextPosition after;
    EXPECT_TRUE(CTextEditor::InsertText(CTextPosition(0, 2), text.Ptr(), inserted.Ptr(), after));
    EXPECT_EQ(textOf(*text), "ab1/2/3cd");
    // The position after "3", before the "cd" that was moved behind it: where a caret goes after a
    // paste.
    EXPECT_EQ(after, CTextPosition(2, 1));
    EXPECT_EQ(text->GetParagraphs()[0]->GetParagraphFormat()->GetAlignment(), PA_Center);
    EXPECT_EQ(text->GetParagraphs()[1]->GetParagraphFormat()->GetAlignment(), PA_Left);
    EXPECT_EQ(text->GetParagraphs()[2]->GetParagraphFormat()->GetAlignment(), PA_Left);

    CPtr<CFormatedText> nothing(new CFormatedText());
    // False tells that nothing was inserted. A paragraph number outside the text throws instead.
    EXPECT_FALSE(CTextEditor::InsertText(CTextPosition(0, 0), text.Ptr(), nothing.Ptr(), after));
    EXPECT_THROW(CTextEditor::InsertText(CTextPosition(5, 0), text.Ptr(), inserted.Ptr(), after),
        KV::CInternalException);
    // "3cd" has three characters, so position 3 is the paragraph end: a valid position without a
    // character, answered with null. Position 4 lies beyond it and throws.
    EXPECT_EQ(CTextEditor::GetCharFormatAt(CTextPosition(0, 3), text.Ptr()), nullptr);
    EXPECT_THROW(CTextEditor::GetCharFormatAt(CTextPosition(0, 4), text.Ptr()), KV::CInternalException);
}

// A range is half open and its ends may come in either order. From 1,2 to 0,5 it holds 0,5 and
// what follows up to 1,1, but not 1,2. With equal ends it holds nothing, and a new range does not
// even hold -1,-1.
TEST(TextEditorRanges, ARangeContainsItsPositionsFromTheFirstEnd)
{
    CTextRange range;
    EXPECT_TRUE(range.IsEmpty());
    EXPECT_FALSE(range.Contains(-1, -1));
    range.Set(1, 2, 0, 5);
    EXPECT_TRUE(range.Contains(0, 5));
    EXPECT_TRUE(range.Contains(1, 1));
    EXPECT_FALSE(range.Contains(1, 2));
    EXPECT_FALSE(range.Contains(0, 4));
    range.Set(0, 3, 0, 3);
    EXPECT_FALSE(range.Contains(0, 3));
    range.Reset();
    // After Reset the range equals a new one, so it is not an empty range at the old place.
    EXPECT_EQ(range, CTextRange());
}

} // namespace

// ----- Random editing against a plain model and a fresh layout ----------------------

namespace {

// An owner that wants nothing from the editor.
class CQuietCallback : public ITextEditorCallback {
public:
    void OnCaretMoved() override {}
    void InvalidateRects(const KV::CArray<CRect>&) override {}
    void OnTextChanged() override {}
    void OnBeginEdit() override {}
    void OnEndEdit() override {}
    HWND GetOwnerWindow() override { return nullptr; }
};

// A caret stop of the editor: k steps from the start of the paragraph.
CTextPosition stopIn(CTextEditor& editor, int paragraph, int steps)
{
    // Goes through the editor's own GetNextPosition and does not count characters, because a
    // combining mark can make one step longer than one character. Such a place is one where a user
    // could put the caret.
    CTextPosition at(paragraph, 0);
    for (int k = 0; k < steps; ++k) {
        const CTextPosition next = editor.GetNextPosition(at, false);
        // Asked for more steps than the paragraph has, the walk stays at its last stop. Leaving
        // the paragraph shows its end, and a position that no longer moves shows the end of the
        // text.
        if (next.Paragraph != paragraph || next == at) {
            break;
        }
        at = next;
    }
    return at;
}

// The paragraphs as plain texts with the left indentation of their formats,
// which tells paragraphs apart: the editor keeps the format of the paragraph
// a split or a join starts in and gives new ones the default.
struct CPlainText {
    // The two lists run in parallel, one entry for each paragraph, so Delete and Insert have to
    // change both.
    std::vector<std::u16string> texts;
    std::vector<int> indents;

    static CPlainText Of(const CFormatedText& text)
    {
        CPlainText plain;
        plain.texts = ParagraphTexts(text);
        for (const CPtr<CFormatedParagraph>& paragraph : text.GetParagraphs()) {
            plain.indents.push_back(paragraph->GetParagraphFormat()->GetLeftIndentation());
        }
        return plain;
    }
    // Needs first at or before last. From "abcd", "efgh", "ijkl" the range 0:2 to 2:1 leaves
    // "abjkl" with the first indentation. Equal ends change nothing.
    void Delete(const CTextPosition& first, const CTextPosition& last)
    {
        // Kept before the erase, because first and last may lie in the same paragraph: deleting 1
        // to 3 of "abcd" keeps "d", cuts the text to "a" and gives "ad".
        const std::u16string tail = texts[last.Paragraph].substr(last.Position);
        texts[first.Paragraph].erase(first.Position);
        texts.erase(texts.begin() + first.Paragraph + 1, texts.begin() + last.Paragraph + 1);
        indents.erase(indents.begin() + first.Paragraph + 1, indents.begin() + last.Paragraph + 1);
        texts[first.Paragraph] += tail;
    }
    // Pieces split by paragraph ends; answers the position after them.
    CTextPosition Insert(const CTextPosition& at, const std::vector<std::u16string>& pieces)
    {
        // Needs at least one piece. "1" and "2" put into "abcd" at 2 give "ab1" and "2cd" and the
        // position 1:1. Two empty pieces are Enter: "ab" and "cd".
        const std::u16string rest = texts[at.Paragraph].substr(at.Position);
        texts[at.Paragraph].erase(at.Position);
        texts[at.Paragraph] += pieces[0];
        int p = at.Paragraph;
        for (std::size_t j = 1; j < pieces.size(); ++j) {
            ++p;
            texts.insert(texts.begin() + p, pieces[j]);
            // New paragraphs get the indentation 0, that of the default format.
            indents.insert(indents.begin() + p, 0);
        }
        // Taken before the rest is added, so it points behind the inserted text and not to the end
        // of the paragraph.
        const CTextPosition after(p, static_cast<int>(texts[p].size()));
        texts[p] += rest;
        return after;
    }
    // Compares texts and indentations, so a paragraph that keeps its text but takes its format
    // from the wrong neighbour is found too.
    friend bool operator==(const CPlainText&, const CPlainText&) = default;
};

// Lets a failed check print the model readably, with the indentation in brackets before each
// paragraph.
std::ostream& operator<<(std::ostream& out, const CPlainText& plain)
{
    for (std::size_t i = 0; i < plain.texts.size(); ++i) {
        out << "[" << plain.indents[i] << "]" << KV::CUnicodeString(plain.texts[i].c_str()).ToUtf8() << "/";
    }
    return out;
}

} // namespace

// Random keystrokes, selections and pastes through the editor, on a text of
// paragraphs of different formats with an undo stack, in one rectangle (top
// aligned) and in two (centred): after every action the text is what the
// plain model of the action gives and the layout, formed again only where
// the action reached, is the one a new layout forms. Then every action is
// undone (each one undo step, each giving back the text and the layout from
// before it) and redone.
TEST(TextEditor, RandomEditsUndoAndRedoGiveTheTextAndTheLayoutAFreshLayoutGives)
{
    struct CCase {
        const char* name;
        CRegion region;
        int alignment;
    };
    // The upper rectangle is 220 wide and 60 high, the lower one just 150. A paragraph pushed from
    // one to the other by an edit above it wraps differently, so forming too little again would
    // show.
    CRegion two = RegionFromRect(CRect(0, 0, 220, 60));
    two.Add(CRect(30, 60, 180, 100000));
    const CCase cases[] = {
        {"one rectangle, top", RegionFromRect(CRect(0, 0, 200, 100000)), TVA_Top},
        {"two rectangles, centred", two, TVA_Center},
    };
    // Letters, digits and punctuation with Hebrew and Arabic letters, so that rows mix both
    // directions, and the combining mark U+0301, which belongs to the character before it.
    static const char16_t alphabet[] = u"abcdefghij klmnop qrstuvw xyz ABC 0123 ,.-\u05D0\u05D1\u05D2 \u0627\u0644\u0633 \u0301";
    for (const CCase& c : cases) {
        CPtr<CFormatedText> text = layouttest::ArialText(
            u"The quick brown fox\rjumps over the lazy dog, again and again.\r\rShort\rA last paragraph");
        for (int i = 0; i < text->GetParagraphs().Size(); ++i) {
            // The values 100 to 500 differ from each other and from the 0 of a new paragraph.
            text->GetParagraphs()[i]->GetParagraphFormat()->SetLeftIndentation(100 * (i + 1));
        }
        text->GetTextFormat()->SetVerticalAlignment(c.alignment);
        layouttest::CScreenContext context;
        CPtr<CFormedText> layout(new CFormedText(context.dc, text.Ptr()));
        layout->SetRegion(c.region);
        CQuietCallback callback;
        CTextEditor editor(layout.Ptr(), 1, 1, &callback);
        CPtr<CUndoStack> stack(new CUndoStack());
        // Attached after the formats are set, so that these are not among the steps to undo.
        text->SetUndoStack(stack.Ptr());
        // A fixed seed: the same edits come in every run, and a failure can be repeated.
        std::mt19937 random(7);
        // A number from 0 to count - 1; the count has to be more than 0.
        auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
        auto place = [&] {
            const int p = pick(text->GetParagraphs().Size());
            // One more than the number of characters, so that the paragraph end can be picked too,
            // and an empty paragraph gives zero steps.
            return stopIn(editor, p, pick(text->GetParagraphs()[p]->GetChars().Size() + 1));
        };
        // Formed from nothing for the current text and the same region: the measure for the
        // editor's layout, which is changed bit by bit.
        auto freshDump = [&] {
            CPtr<CFormedText> fresh(new CFormedText(context.dc, text.Ptr()));
            fresh->SetRegion(c.region);
            return layouttest::DumpLayout(*fresh);
        };
        // The archive and the layout before each recorded action, and after the last.
        std::vector<std::vector<std::uint8_t>> archives{texttest::ArchiveOf(*text)};
        std::vector<std::string> layouts{layouttest::DumpLayout(*layout)};
        std::string history;
        for (int step = 0; step < 70; ++step) {
            editor.MoveCaret(0, place());
            // About one step in four tries a selection. It can run backwards, or stay empty when
            // both places are the same.
            if (pick(4) == 0) {
                editor.MoveCaret(TCM_Extend, place());
            }
            // The model is read from the text anew before each action, so it predicts that one
            // action and gathers no errors of its own.
            CPlainText expected = CPlainText::Of(*text);
            CTextPosition first = editor.GetCaret();
            CTextPosition last = first;
            if (!editor.GetSelection().IsEmpty()) {
                // The selection keeps its anchor first, which may be the later end. The model's
                // Delete needs the ends in text order, as GetSelectedRange gives them.
                editor.GetSelectedRange(first, last);
            }
            // Compared after the action to tell whether it recorded an undo event.
            const int state = stack->GetTopState();
            // Out of 100: below 45 a character, to 59 Backspace, to 74 Delete, to 89 a paste, and
            // from 90 on Enter.
            const int kind = pick(100);
            std::string did;
            if (kind < 45 || kind >= 90) {
                const bool enter = kind >= 90;
                // The size of the array counts the closing zero, which the -1 keeps out of the
                // draw.
                const char16_t code = alphabet[pick(static_cast<int>(std::size(alphabet)) - 1)];
                expected.Delete(first, last);
                // The model treats both as an insertion over the selection: a character is one
                // piece, Enter two empty ones.
                expected.Insert(first, enter ? std::vector<std::u16string>{u"", u""} : std::vector<std::u16string>{{code}});
                if (enter) {
                    editor.OnKeyDown(VK_RETURN, 0);
                } else {
                    editor.InsertChar(code);
                }
                did = enter ? "enter" : "type";
            } else if (kind < 75) {
                const bool back = kind < 60;
                // Without a selection the key removes one step of the editor before or after the
                // caret. At the edge of the text first and last stay equal, so the model expects
                // no change.
                if (first == last) {
                    const bool atEdge = back ? first == editor.GetBeginPosition() : first == editor.GetEndPosition();
                    if (!atEdge) {
                        (back ? first : last) = back ? editor.GetPrevPosition(first, false) : editor.GetNextPosition(last, false);
                    }
                }
                expected.Delete(first, last);
                editor.OnKeyDown(back ? VK_BACK : VK_DELETE, 0);
                did = back ? "back" : "delete";
            } else {
                std::vector<std::u16string> pieces;
                std::u16string joined;
                // One to three pieces, as pick(3) gives 0 to 2, each of no to three letters. Empty
                // pieces are wanted: they bring empty paragraphs, or a paste that just deletes the
                // selection.
                for (int j = pick(3); j >= 0; --j) {
                    pieces.emplace_back(static_cast<std::size_t>(pick(4)), u'P');
                    joined += pieces.back() + (j > 0 ? u"\r" : u"");
                }
                CopyFormatedTextToClipboard(nullptr, layouttest::ArialText(joined.c_str(), 14));
                expected.Delete(first, last);
                expected.Insert(first, pieces);
                editor.Paste();
                did = "paste " + std::to_string(pieces.size());
            }
            // The history of all steps goes into the failure message, as the text at the failing
            // step came about through them.
            history += did + " at " + std::to_string(first.Paragraph) + ":" + std::to_string(first.Position) + ".." +
                       std::to_string(last.Paragraph) + ":" + std::to_string(last.Position) + "; ";
            // The text is checked before the layout, so a wrong edit is not reported as a wrong
            // layout. Both stop the test, since the following steps build on this one.
            ASSERT_EQ(CPlainText::Of(*text), expected) << c.name << ", step " << step << ": " << history;
            ASSERT_EQ(layouttest::DumpLayout(*layout), freshDump()) << c.name << ", step " << step << ": " << history;
            // An action without effect, such as Backspace at the start of the text, records no
            // event and must not add an entry, or the undo loop would be one step off.
            if (stack->GetTopState() != state) {
                archives.push_back(texttest::ArchiveOf(*text));
                layouts.push_back(layouttest::DumpLayout(*layout));
            }
        }
        // Makes sure that enough of the 70 steps were recorded for the undo part to mean
        // something.
        ASSERT_GT(archives.size(), 40u) << c.name;
        // With n entries there are n - 1 steps to undo. Step k leads back to the state k - 1, and
        // the last one to the text from before the first edit.
        for (std::size_t k = archives.size() - 1; k > 0; --k) {
            ASSERT_TRUE(stack->CanUndo()) << c.name << ", " << k;
            stack->Undo();
            ASSERT_EQ(texttest::ArchiveOf(*text), archives[k - 1]) << c.name << ", undo to " << k - 1;
            ASSERT_EQ(layouttest::DumpLayout(*layout), layouts[k - 1]) << c.name << ", undo to " << k - 1;
            // With the check above it, this shows that the layout after the undo is also the one
            // formed anew for the restored text.
            ASSERT_EQ(layouts[k - 1], freshDump()) << c.name << ", undo to " << k - 1;
        }
        // Shows that no action left more than one event behind.
        EXPECT_FALSE(stack->CanUndo()) << c.name;
        // Forward through the same entries, which shows that each undo kept what its redo needs.
        for (std::size_t k = 1; k < archives.size(); ++k) {
            stack->Redo();
            ASSERT_EQ(texttest::ArchiveOf(*text), archives[k]) << c.name << ", redo to " << k;
            ASSERT_EQ(layouttest::DumpLayout(*layout), layouts[k]) << c.name << ", redo to " << k;
        }
        // Parts the text from the stack, which would otherwise keep each other alive.
        text->SetUndoStack(nullptr);
    }
}
