// Typing in the in-place editor as the program does it: a static text of
// 5,000, 50,000 and 500,000 characters on a page in the page view, the field
// editor open over it with the form's undo stack attached and the view's undo
// group open for the edit. One iteration is two keystrokes in a paragraph in
// the middle of the text: a character typed, then Backspace (and, apart,
// Enter then Backspace, which split and join the paragraph). Beside it, the
// layout alone forming that paragraph again after the same two changes, in a
// text holding only that paragraph. A keystroke should cost at most twice the
// paragraph's layout, whatever the length of the text.
//
// The same again in a text of Latin, Hebrew and Arabic words and digits with
// no undo stack, where the keystroke and the paragraph alone are timed side
// by side in one benchmark: it prints the keystroke's cost as a multiple of
// the paragraph's layout ("x paragraph alone") and that multiple as a
// multiple of the one in the text of 5,000 characters ("x of 5000").
#include "FormBenchSetting.h"
#include "PageViewBenchSetting.h"
#include "Form/ShellLayout.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "FormFile/FormFile.h"
#include "Layout/BoxPageView.h"
#include "Layout/TextFieldEdit.h"
#include "Shared/UndoStack/UndoStack.h"
#include "TextLayout/FormedText.h"
#include "kv/Object.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

namespace {

using CBenchSetting = BenchSupport::CFormBenchRegistrations;

CBenchSetting& setting()
{
    static CBenchSetting instance;
    return instance;
}

// Paragraphs of about 400 characters (several rows each in the block).
constexpr int ParagraphLength = 400;

enum class TScript { Latin, Mixed };

KV::CUnicodeString paragraphText(int index, TScript script)
{
    static const char16_t* const latin[] = {u"form", u"field", u"entry", u"the", u"a", u"checkmark", u"page",
        u"printing", u"of", u"data", u"capture", u"text", u"paragraph", u"and", u"layout"};
    // Latin, Hebrew and Arabic words and numbers.
    static const char16_t* const mixed[] = {u"form", u"\u05D8\u05D5\u05E4\u05E1", u"entry",
        u"\u0627\u0633\u062A\u0645\u0627\u0631\u0629", u"2024", u"\u05E9\u05D3\u05D4", u"page",
        u"\u0635\u0641\u062D\u0629", u"of", u"\u05E0\u05EA\u05D5\u05E0\u05D9\u05DD", u"315",
        u"\u0646\u0635", u"paragraph", u"\u05D5", u"layout"};
    const char16_t* const* words = script == TScript::Latin ? latin : mixed;
    KV::CUnicodeString text;
    int word = index;
    while (text.Length() < ParagraphLength) {
        if (!text.IsEmpty()) {
            text += u" ";
        }
        text += words[word % 15];
        word = word * 7 + 3;
    }
    return text;
}

KV::CUnicodeString textOf(int characters, TScript script)
{
    KV::CUnicodeString text;
    for (int i = 0; text.Length() < characters; ++i) {
        if (i > 0) {
            text += u"\r";
        }
        text += paragraphText(i, script);
    }
    return text;
}

// A page whose static text holds the text, the field editor open over it and
// its caret in the middle paragraph.
struct CEditedText {
    explicit CEditedText(int characters, TScript script = TScript::Latin)
    {
        form.SetOwner(&setting().owner);
        form.New();
        page = form.GetPage(0);
        block = KV::CheckCast<CStaticTextBlock>(page->CreateBlockInRect(BT_StaticText, KV::CRect(40, 40, 1240, 1600)));
        block->SetText(textOf(characters, script));
        CFormatedText* text = block->GetFormatedText();
        text->GetTextFormat()->SetMultiline(true);
        // As the view grows a static text while it is edited: its rows stay
        // inside the block, with room below for some more.
        const KV::CSize extent = block->GetStaticTextExtent();
        block->SetRegionRect(KV::CRect(40, 40, 1240, 40 + std::max(1560, extent.cy + extent.cy / 10)));
        form.ResetUndoStack();
        shown.Show(page);
        // The view keeps one undo group open while the editor is open.
        group = std::make_unique<CUndoGroupGuard>(static_cast<KV::IObject*>(page));
        KV::CRect device = block->GetBoundingRect();
        shown.view.LayoutToDeviceRect(device);
        KV::CRect inView = device;
        shown.view.DeviceToViewRect(inView);
        editor = std::make_unique<CTextFieldEdit>(block, &shown.view, inView);
        editor->SetTopLeft(block->GetBoundingRect().TopLeft(), device.TopLeft());
        middle = text->GetParagraphs().Size() / 2;
        editor->GetEditor().MoveCaret(0, CTextPosition(middle, ParagraphLength / 2));
        // No events are processed: the keystrokes are measured, not the
        // repaints they ask for.
    }
    ~CEditedText()
    {
        editor.reset();
        group.reset();
    }
    CFormatedText* Text() const { return block->GetFormatedText(); }

    CFormFile form;
    CFormLayout* page = nullptr;
    CStaticTextBlock* block = nullptr;
    BenchSupport::CShownPage shown;
    std::unique_ptr<CUndoGroupGuard> group;
    std::unique_ptr<CTextFieldEdit> editor;
    int middle = 0;
};

void TextEditorKeystroke(benchmark::State& state)
{
    CEditedText edited(static_cast<int>(state.range(0)));
    if (edited.Text()->GetUndoStack() == nullptr) {
        state.SkipWithError("the text has no undo stack");
        return;
    }
    CTextEditor& editor = edited.editor->GetEditor();
    for (auto _ : state) {
        editor.InsertChar(u'x');
        editor.OnKeyDown(VK_BACK, 0);
    }
    benchmark::DoNotOptimize(edited.Text()->GetParagraphs().Size());
    state.SetItemsProcessed(state.iterations() * 2);
    state.SetLabel("per item: one keystroke");
}
BENCHMARK(TextEditorKeystroke)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMicrosecond);

// Enter and Backspace in the middle paragraph: a paragraph split and a join,
// which change the text's list of paragraphs.
void TextEditorEnterAndJoin(benchmark::State& state)
{
    CEditedText edited(static_cast<int>(state.range(0)));
    CTextEditor& editor = edited.editor->GetEditor();
    for (auto _ : state) {
        editor.OnKeyDown(VK_RETURN, 0);
        editor.OnKeyDown(VK_BACK, 0);
    }
    benchmark::DoNotOptimize(edited.Text()->GetParagraphs().Size());
    state.SetItemsProcessed(state.iterations() * 2);
    state.SetLabel("per item: one keystroke");
}
BENCHMARK(TextEditorEnterAndJoin)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMicrosecond);

// The reference: the edited paragraph alone in a text of its own, laid out in
// the editor's layout region with the same context kind; one character
// inserted, formed, removed, formed.
// The edited paragraph alone in a text of its own, laid out as the editor
// lays it out.
struct CParagraphAlone {
    explicit CParagraphAlone(const CEditedText& edited)
    {
        CFormedText* editorLayout = edited.editor->GetDrawer()->GetFormedText();
        const CFormatedParagraph& source = *edited.Text()->GetParagraphs()[edited.middle];
        alone = new CFormatedText();
        alone->SetTextFormat(edited.Text()->GetTextFormat());
        paragraph = new CFormatedParagraph();
        CopyFormatedParagraph(&source, paragraph.Ptr());
        alone->AppendParagraph(paragraph.Ptr());
        layout = new CFormedText(editorLayout->GetDC(), alone.Ptr());
        layout->SetRegion(editorLayout->GetRegion());
        layout->EnsureFormed();
    }
    // One character inserted, formed, removed, formed.
    void Step()
    {
        const int at = ParagraphLength / 2;
        KV::CPtr<CFormatedChar> typed(new CFormatedChar(u'x'));
        typed->SetCharFormat(paragraph->GetChars()[at]->GetCharFormat());
        paragraph->InsertChar(typed.Ptr(), at);
        layout->EnsureFormed();
        paragraph->DeleteChars(at, 1);
        layout->EnsureFormed();
    }

    KV::CPtr<CFormatedText> alone;
    KV::CPtr<CFormatedParagraph> paragraph;
    KV::CPtr<CFormedText> layout;
};

// The reference: the edited paragraph alone in a text of its own, laid out in
// the editor's layout region with the same context kind; one character
// inserted, formed, removed, formed.
void ParagraphLayoutAlone(benchmark::State& state)
{
    CEditedText edited(static_cast<int>(state.range(0)));
    CParagraphAlone alone(edited);
    for (auto _ : state) {
        alone.Step();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.SetLabel("per item: one change and its layout");
}
BENCHMARK(ParagraphLayoutAlone)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMicrosecond);

// Seconds per call of step, over rounds calls.
template <class TStep>
double secondsPer(int rounds, TStep&& step)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        step();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

// Typing in the text of Latin, Hebrew and Arabic with no undo stack: a
// character typed and Backspace, in turns with the paragraph alone doing
// the same (so that both see the same load), in the middle of the bidi
// paragraph.
void MixedTextKeystroke(benchmark::State& state)
{
    const int characters = static_cast<int>(state.range(0));
    CEditedText edited(characters, TScript::Mixed);
    edited.Text()->SetUndoStack(nullptr);
    CParagraphAlone alone(edited);
    CTextEditor& editor = edited.editor->GetEditor();
    constexpr int Rounds = 20;
    double keystroke = 0;
    double reference = 0;
    for (auto _ : state) {
        keystroke += secondsPer(Rounds, [&] {
            editor.InsertChar(u'x');
            editor.OnKeyDown(VK_BACK, 0);
        });
        reference += secondsPer(Rounds, [&] { alone.Step(); });
    }
    // The growth compares the ratios, not the times: the paragraph alone is
    // the same work at every length, so the load of the moment cancels out.
    static std::map<int, double> ratios;
    ratios[characters] = keystroke / reference;
    state.counters["x paragraph alone"] = ratios[characters];
    if (ratios.count(5000) != 0) {
        state.counters["x of 5000"] = ratios[characters] / ratios[5000];
    }
    state.SetItemsProcessed(state.iterations() * 2 * Rounds * 2);
    state.SetLabel("per item: one keystroke or one change of the paragraph alone");
}
BENCHMARK(MixedTextKeystroke)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);

} // namespace
