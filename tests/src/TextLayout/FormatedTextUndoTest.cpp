// Undo and redo of formatted text through the form's undo stack: snapshots of
// each level, merging inside a command, the notifications of applying, the
// colour system a snapshot brings back, and what merges with what.
#include "TextLayout/FormatedText.h"

#include "TextTestTools.h"

#include "Shared/UndoStack/UndoStack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using KV::CPtr;
using KV::CUnicodeString;
using texttest::ArchiveOf;
using texttest::CModelListener;
using texttest::MakeText;

// Edits a small formatted text that records into an undo stack, then steps back and forth and
// compares the result with what was there before. CTextWithStack supplies the text and stack, both
// as the base of the UndoableText fixture and as a local object where a test needs a new pair per
// case or seed. Outside a group a change is its own undo step, while changes under a
// CUndoGroupGuard become one step. The checks look at plain text, at archives, at object identity,
// or at the log and count of listeners, depending on what an undo must restore.
class CTestPage : public CUndoableImpl {
};

// A text "ab" CR "c" recording into a stack.
struct CTextWithStack {
    CTextWithStack() { text->SetUndoStack(stack.Ptr()); }
    // The destructor body runs while both members are alive, so the text lets go of the stack
    // before either is destroyed.
    ~CTextWithStack() { text->SetUndoStack(nullptr); }

    // Indices are zero-based and unchecked: character(0, 1) is 'b' and character(1, 0) is 'c'. The
    // pointer returned carries no ownership, so it is good only while something else holds the
    // character.
    CFormatedChar* character(int paragraph, int index) const
    {
        return text->GetParagraphs()[paragraph]->GetChars()[index].Ptr();
    }

    // Declared before the text, so the stack is created first and destroyed last.
    CPtr<CUndoStack> stack{new CUndoStack};
    CPtr<CFormatedText> text = MakeText(u"ab\rc");
};

// Deriving from CTextWithStack gives each TEST_F its own text and stack, with an empty history at
// the start.
struct UndoableText : ::testing::Test, CTextWithStack {
};

// The first event of a group holds the state before the group, so keeping it and dropping the
// second is enough: undo goes from "yb" straight to "ab" without stopping at "xb".
TEST_F(UndoableText, ChangesInsideOneCommandUndoToTheStateBeforeTheFirst)
{
    {
        CUndoGroupGuard command(stack.Ptr());
        character(0, 0)->SetCode(u'x');
        character(0, 0)->SetCode(u'y');
    }
    EXPECT_EQ(text->GetText(), CUnicodeString(u"yb\rc"));
    stack->Undo();
    EXPECT_EQ(text->GetText(), CUnicodeString(u"ab\rc"));
    EXPECT_FALSE(stack->CanUndo()) << "the two changes merged into one event";
    stack->Redo();
    EXPECT_EQ(text->GetText(), CUnicodeString(u"yb\rc"));
    EXPECT_FALSE(stack->CanRedo());
}

TEST_F(UndoableText, SeparateCommandsUndoOneByOne)
{
    // With no group open, the same two edits stay two steps: "ab", "xb", "yb" going forward, and
    // the same stops going back.
    character(0, 0)->SetCode(u'x');
    character(0, 0)->SetCode(u'y');
    stack->Undo();
    EXPECT_EQ(text->GetText(), CUnicodeString(u"xb\rc"));
    stack->Undo();
    EXPECT_EQ(text->GetText(), CUnicodeString(u"ab\rc"));
    stack->Redo();
    stack->Redo();
    EXPECT_EQ(text->GetText(), CUnicodeString(u"yb\rc"));
}

TEST(FormatedTextUndo, EveryKindOfChangeUndoesAndRedoes)
{
    // Each entry makes one change through a different entry point, at character, paragraph or
    // whole-text level. A new kind of change only needs a new entry here, provided that it alters
    // the archive.
    struct Case {
        const char* change;
        std::function<void(CTextWithStack&)> make;
    } cases[] = {
        {"character format value", [](CTextWithStack& t) { t.character(0, 1)->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetFontSize(30); }); }},
        {"character colour", [](CTextWithStack& t) {
             t.character(0, 1)->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.GetColor()->SetDropoutColor(DC_LightDropout); });
         }},
        {"character SetCharFormat", [](CTextWithStack& t) {
             CPtr<CCharFormatInfoImpl> format(new CCharFormatInfoImpl);
             format->SetUnderline(true);
             t.character(1, 0)->SetCharFormat(format.Ptr());
         }},
        {"paragraph format value", [](CTextWithStack& t) {
             t.text->GetParagraphs()[1]->GetParagraphFormat()->SetBeforeSpacing(250);
         }},
        {"characters inserted", [](CTextWithStack& t) { t.text->GetParagraphs()[0]->InsertChar(new CFormatedChar(u'!'), 2); }},
        {"characters deleted", [](CTextWithStack& t) { t.text->GetParagraphs()[0]->DeleteChars(0, 2); }},
        {"paragraph SetText", [](CTextWithStack& t) { t.text->GetParagraphs()[1]->SetText(u"new"); }},
        {"whole-text format value", [](CTextWithStack& t) { t.text->GetTextFormat()->SetVerticalAlignment(TVA_Bottom); }},
        {"paragraph appended", [](CTextWithStack& t) { t.text->AppendParagraph(new CFormatedParagraph(u"d")); }},
        {"paragraph deleted", [](CTextWithStack& t) { t.text->DeleteParagraphs(0, 1); }},
        {"text SetText", [](CTextWithStack& t) { t.text->SetText(u"one\rtwo\rthree"); }},
        {"CopyFormatedText", [](CTextWithStack& t) { CopyFormatedText(MakeText(u"copied").Ptr(), t.text.Ptr()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        CTextWithStack t;
        const auto before = ArchiveOf(*t.text);
        {
            // The guard's scope closes the group before the archive is taken and Undo is called.
            // Entries that touch several objects, such as SetText, still have to come out as one
            // step.
            CUndoGroupGuard command(t.stack.Ptr());
            c.make(t);
        }
        const auto after = ArchiveOf(*t.text);
        // Guards against an entry that changes nothing, for which the comparisons after undo and
        // redo would pass without proving anything.
        ASSERT_NE(after, before);
        t.stack->Undo();
        EXPECT_EQ(ArchiveOf(*t.text), before);
        EXPECT_FALSE(t.stack->CanUndo());
        t.stack->Redo();
        EXPECT_EQ(ArchiveOf(*t.text), after);
    }
}

TEST_F(UndoableText, UndoingACharacterChangeTellsItsListenersAsACopy)
{
    CFormatedChar* first = character(0, 0);
    first->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetFontSize(20); });
    std::string log;
    CModelListener listener(log);
    // The listener is attached after the font change, so the log holds only what the undo sends.
    first->Advise(&listener, 1);
    stack->Undo();
    first->Unadvise(&listener);
    EXPECT_EQ(first->GetCharFormat()->GetFontSize(), 12);
    // The format's pair of notifications is nested inside the character's pair, the sequence
    // expected when a whole character is copied over, not when a single format value is set.
    EXPECT_EQ(log, "c< cF< cF> c>");
}

TEST_F(UndoableText, UndoingAParagraphOrTextChangeTellsItsListenersAsACopy)
{
    // Only a raw pointer is kept here. Once SetText has replaced the paragraph, the recorded
    // history has to keep it alive until the first undo puts it back, because it is used again
    // below.
    CFormatedParagraph* paragraph = text->GetParagraphs()[0].Ptr();
    paragraph->DeleteChars(0, 1);
    text->SetText(u"new");
    std::string log;
    CModelListener listener(log);
    text->Advise(&listener, 1);
    // Takes back SetText, the newer change, so the text itself reports. The text is then "b", CR,
    // "c", with the first paragraph's deletion still in force.
    stack->Undo();
    EXPECT_EQ(log, "t< tF< tF> t>");
    text->Unadvise(&listener);

    log.clear();
    paragraph->Advise(&listener, 1);
    // Takes back DeleteChars, recorded at paragraph level, so this time the paragraph is the one
    // that reports.
    stack->Undo();
    paragraph->Unadvise(&listener);
    EXPECT_EQ(log, "p< pF< pF> p>");
    EXPECT_EQ(text->GetText(), CUnicodeString(u"ab\rc"));
}

TEST_F(UndoableText, UndoingSetTextBringsBackTheSameParagraphAndCharacterObjects)
{
    // Holding references keeps the old objects alive, so that an equal pointer later means the
    // same object and not a new one at a reused address.
    CPtr<CFormatedParagraph> old = text->GetParagraphs()[0];
    CPtr<CFormatedChar> oldCharacter = old->GetChars()[1];
    text->SetText(u"replaced");
    CPtr<CFormatedParagraph> replacing = text->GetParagraphs()[0];
    stack->Undo();
    EXPECT_EQ(text->GetText(), CUnicodeString(u"ab\rc"));
    EXPECT_EQ(text->GetParagraphs()[0], old);
    EXPECT_EQ(old->GetChars()[1], oldCharacter);
    EXPECT_EQ(old->GetListenerCount(), 1) << "the text listens to it once";
    // The paragraph that was swapped out must have lost its listener, otherwise the text would go
    // on hearing about a paragraph it no longer contains.
    EXPECT_EQ(replacing->GetListenerCount(), 0);
    stack->Redo();
    EXPECT_EQ(text->GetParagraphs()[0], replacing);
    // Returns to the original paragraphs so that the following edit is made on restored objects
    // and not on the replacement.
    stack->Undo();
    // The restored children record into the text's stack again.
    EXPECT_EQ(character(1, 0)->GetUndoStack(), stack.Ptr());
    character(1, 0)->SetCode(u'z');
    stack->Undo();
    EXPECT_EQ(text->GetText(), CUnicodeString(u"ab\rc"));
}

TEST_F(UndoableText, SetCharFormatOfTheTextUndoesTheCharactersButNotTheDefault)
{
    CPtr<CCharFormatInfoImpl> format(new CCharFormatInfoImpl);
    format->SetFontSize(8);
    {
        CUndoGroupGuard command(stack.Ptr());
        text->SetCharFormat(format.Ptr());
    }
    stack->Undo();
    EXPECT_EQ(character(0, 0)->GetCharFormat()->GetFontSize(), 12);
    EXPECT_EQ(character(1, 0)->GetCharFormat()->GetFontSize(), 12);
    // The text's own default character format stays at 8 while the characters return to 12: the
    // undo of SetCharFormat covers the characters only.
    EXPECT_EQ(text->GetCharFormat()->GetFontSize(), 8);
}

TEST_F(UndoableText, UndoBringsBackTheColourSystemOfTheSnapshot)
{
    CPtr<CColorSystem> first(new CColorSystem(nullptr));
    CPtr<CColorSystem> second(new CColorSystem(nullptr));
    // The first system is set before SetText, so it is the one in force when the snapshot is
    // taken. The second comes afterwards and is what the undo has to replace.
    text->SetColorSystem(first.Ptr(), false);
    text->SetText(u"xy");
    text->SetColorSystem(second.Ptr(), false);
    // One undo brings back both the first system and the paragraph at index 1, so the switch to
    // the second system made no undo step of its own.
    stack->Undo();
    EXPECT_EQ(text->GetColorSystem(), first.Ptr());
    EXPECT_EQ(character(1, 0)->GetCharFormat()->GetColor()->GetColorSystem(), first.Ptr());
    // Recorded events and the text are both released from the colour systems before counting, so a
    // count above zero would mean a listener left behind.
    stack->Clear();
    text->SetColorSystem(nullptr, false);
    EXPECT_EQ(first->GetListenerCount(), 0);
    EXPECT_EQ(second->GetListenerCount(), 0);
}

TEST_F(UndoableText, OlderCharacterChangesStillUndoAfterTheTextWasReplaced)
{
    // A font change of every character (one command), then an edit that
    // replaces the whole content (another command), then undo twice.
    {
        // Three characters change, each through its own call, yet the group makes them a single
        // step. The two undos below therefore cover the whole history.
        CUndoGroupGuard command(stack.Ptr());
        for (const auto& paragraph : text->GetParagraphs()) {
            for (const auto& character : paragraph->GetChars()) {
                character->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetFontName(u"Arial"); });
            }
        }
    }
    const auto before = ArchiveOf(*MakeText(u"ab\rc"));
    CopyFormatedText(MakeText(u"edited").Ptr(), text.Ptr());
    // The first undo must bring back the very character objects that the font events refer to.
    // With equal copies in their place, the second undo would restore characters outside the text
    // and Arial would remain.
    stack->Undo();
    stack->Undo();
    EXPECT_EQ(ArchiveOf(*text), before);
    stack->Redo();
    EXPECT_EQ(character(0, 1)->GetCharFormat()->GetFontName(), CUnicodeString(u"Arial"));
    stack->Redo();
    EXPECT_EQ(text->GetText(), CUnicodeString(u"edited"));
}

TEST_F(UndoableText, OlderCharacterChangesStillUndoAfterTheirParagraphWasChanged)
{
    character(0, 1)->SetCode(u'x');
    // The text goes from "ab" to "ax" to "!ax" in its first paragraph. Undoing the insertion has
    // to leave the same 'x' object in place, since the older event restores that object back to
    // 'b'.
    text->GetParagraphs()[0]->InsertChar(new CFormatedChar(u'!'), 0);
    stack->Undo();
    stack->Undo();
    EXPECT_EQ(text->GetText(), CUnicodeString(u"ab\rc"));
}

TEST(FormatedTextUndo, AColourChangeOnTheFormsPageUndoesWithTheText)
{
    // The page, its colour system and the text share one stack, as a block's
    // text does.
    CPtr<CUndoStack> stack(new CUndoStack);
    CPtr<CTestPage> page(new CTestPage);
    page->SetUndoStack(stack.Ptr());
    CPtr<CColorSystem> system(new CColorSystem(page.Ptr()));
    CPtr<CFormatedText> text = MakeText(u"a");
    // The colour system is attached before the undo stack, so this preparation happens while the
    // text is not recording.
    text->SetColorSystem(system.Ptr(), false);
    text->SetUndoStack(stack.Ptr());
    CFormatedChar* character = text->GetParagraphs()[0]->GetChars()[0].Ptr();
    // Looks the colour up on each call, so no check relies on a colour object obtained before an
    // undo or redo.
    auto colorOf = [&] { return character->GetCharFormat()->GetColor(); };

    {
        CUndoGroupGuard command(stack.Ptr());
        character->ChangeCharFormat([](CCharFormatInfoImpl& format) { format.GetColor()->SetDropoutColor(DC_MiddleDropout); });
    }
    // The changed format's colour belongs to the page's colour system.
    EXPECT_EQ(colorOf()->GetColorSystem(), system.Ptr());
    stack->Undo();
    EXPECT_EQ(colorOf()->GetStoredValue().Dropout, DC_Black);
    // The colour system's page and the text record into the same stack, so this also shows that
    // the colour change left no second step behind.
    EXPECT_FALSE(stack->CanUndo());
    stack->Redo();
    EXPECT_EQ(colorOf()->GetStoredValue().Dropout, DC_MiddleDropout);
    EXPECT_EQ(colorOf()->GetColorSystem(), system.Ptr());

    // Takes things apart in the reverse order of the set-up: the text's stack, its colour system,
    // then the page's stack.
    text->SetUndoStack(nullptr);
    text->SetColorSystem(nullptr, false);
    page->SetUndoStack(nullptr);
}

TEST(FormatedTextUndo, WithoutAStackNothingIsRecorded)
{
    CPtr<CFormatedText> text = MakeText(u"ab");
    text->GetParagraphs()[0]->GetChars()[0]->SetCode(u'x');
    text->SetText(u"new");
    CPtr<CUndoStack> stack(new CUndoStack);
    // Attaching the stack comes after both edits, so an empty history shows that they were not
    // kept for later and that attaching is not itself recorded.
    text->SetUndoStack(stack.Ptr());
    EXPECT_FALSE(stack->CanUndo());
    text->SetUndoStack(nullptr);
}

TEST(FormatedTextUndo, EventsMergeOnlyInsideAGroupWithEventsOfTheirLevelAndTarget)
{
    CPtr<CFormatedChar> a(new CFormatedChar(u'a'));
    CPtr<CFormatedChar> b(new CFormatedChar(u'b'));
    CPtr<CFormatedParagraph> paragraph(new CFormatedParagraph(u"p"));
    CPtr<IUndoEvent> older(new CFormatedCharUndoEvent(a.Ptr()));
    CPtr<IUndoEvent> sameTarget(new CFormatedCharUndoEvent(a.Ptr()));
    CPtr<IUndoEvent> otherTarget(new CFormatedCharUndoEvent(b.Ptr()));
    CPtr<IUndoEvent> otherLevel(new CFormatedParagraphUndoEvent(paragraph.Ptr()));

    CPtr<IUndoEvent> kept;
    // The second argument tells whether both events belong to one group. Outside a group even
    // events with the same target stay apart, which is what keeps separate commands separate.
    EXPECT_FALSE(older->TryMerge(sameTarget.Ptr(), false, kept));
    EXPECT_FALSE(older->TryMerge(otherTarget.Ptr(), true, kept));
    EXPECT_FALSE(older->TryMerge(otherLevel.Ptr(), true, kept));
    EXPECT_TRUE(kept == nullptr);
    EXPECT_TRUE(older->TryMerge(sameTarget.Ptr(), true, kept));
    // The older event survives a merge because its snapshot shows the state before the first
    // change. Refused merges leave the output pointer null, as checked above.
    EXPECT_TRUE(kept == older);

    // The snapshot is a private copy: later changes of the target leave it.
    auto* event = dynamic_cast<CFormatedCharUndoEvent*>(older.Ptr());
    a->SetCode(u'z');
    EXPECT_EQ(event->GetSnapshot()->GetCode(), u'a');
    EXPECT_EQ(event->GetTarget(), a.Ptr());
    EXPECT_THROW(CFormatedTextUndoEvent(nullptr), KV::CInternalException);
}

// Commands of several changes of the paragraph list (with edits of
// paragraphs in the text and of ones removed from it in between, and changes
// of the whole-text formats), each command one group, then every command
// undone and redone one by one: each step gives the archive and the very
// paragraph objects of the state it goes back to.
TEST(FormatedTextUndo, RandomParagraphListChangesInGroupsUndoAndRedoStepByStep)
{
    // The archive compares content and the pointers compare identity. A paragraph replaced by an
    // equal copy would pass the first check but fail the second.
    struct CState {
        std::vector<std::uint8_t> archive;
        std::vector<CFormatedParagraph*> paragraphs;
    };
    // Fixed seeds make a failure repeatable with the same standard library, and the trace names
    // the seed that failed.
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Gives 0 to count - 1, so count must be at least 1. That is why callers test for an empty
        // list first or pass size + 1.
        const auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
        CTextWithStack t;
        t.text->SetText(u"one\rtwo\rthree\rfour");
        // Clearing drops the step made by the SetText above, so the bottom of the history matches
        // the first saved state.
        t.stack->Clear();
        // Owns each paragraph met in a saved state, which keeps the raw pointers in CState valid
        // and their addresses from being reused. The same paragraph may be in it many times.
        std::vector<CPtr<CFormatedParagraph>> seen;
        const auto stateOf = [&] {
            CState state{ArchiveOf(*t.text), {}};
            for (const auto& paragraph : t.text->GetParagraphs()) {
                state.paragraphs.push_back(paragraph.Ptr());
                seen.push_back(paragraph);
            }
            return state;
        };
        // Paragraphs that recorded into the stack and are not in the text now.
        const auto removedOnes = [&] {
            std::vector<CFormatedParagraph*> removed;
            for (const auto& paragraph : seen) {
                // Find gives a negative index for a paragraph that is not in the text. The search
                // in the result drops repeats, as seen holds a paragraph once per state it was in.
                if (t.text->GetParagraphs().Find(paragraph) < 0 && paragraph->GetUndoStack() != nullptr
                    && std::find(removed.begin(), removed.end(), paragraph.Ptr()) == removed.end()) {
                    removed.push_back(paragraph.Ptr());
                }
            }
            return removed;
        };
        int made = 0;
        const auto fresh = [&] {
            std::u16string text = u"new";
            // The counter runs on through the seed and the letter wraps after 26: "newa", "newb",
            // up to "newz", then "newa" again.
            text += static_cast<char16_t>(u'a' + made++ % 26);
            return new CFormatedParagraph(CUnicodeString(text.c_str()));
        };

        // Entry 0 is the starting state and entry k the state after the k-th command that was
        // recorded. The undo and redo loops below index by this.
        std::vector<CState> states{stateOf()};
        for (int command = 0; command < 14; ++command) {
            const int stateBefore = t.stack->GetTopState();
            CUndoGroupGuard group(t.stack.Ptr());
            const int changes = 1 + pick(4);
            for (int change = 0; change < changes; ++change) {
                CFormatedText& text = *t.text;
                const int size = text.GetParagraphs().Size();
                // Worked out anew for each change, so a paragraph deleted earlier in the same
                // command can already be put back or edited by a later one.
                const std::vector<CFormatedParagraph*> removed = removedOnes();
                switch (pick(11)) {
                case 0:
                    text.InsertParagraph(fresh(), pick(size + 1));
                    break;
                case 1:
                    if (!removed.empty()) {
                        text.InsertParagraph(removed[static_cast<std::size_t>(pick(static_cast<int>(removed.size())))],
                            pick(size + 1));
                    }
                    break;
                case 2:
                    if (size > 0) {
                        const int start = pick(size);
                        // The count is limited to what follows start: with four paragraphs and
                        // start 3 it can only be 1, with start 0 it is 1 to 3.
                        text.DeleteParagraphs(start, 1 + pick(std::min(3, size - start)));
                    }
                    break;
                case 3:
                    text.AppendParagraph(fresh());
                    break;
                case 4: {
                    CFormatedParagraphs some;
                    some.Add(CPtr<CFormatedParagraph>(fresh()));
                    some.Add(CPtr<CFormatedParagraph>(fresh()));
                    text.AppendParagraphs(some);
                    break;
                }
                case 5: {
                    // The text's own paragraphs, turned round, one dropped.
                    CFormatedParagraphs reordered;
                    // With four paragraphs the new order is 3, 2, 0. Reusing the same objects
                    // tests that the text copes with paragraphs that are in both the old and the
                    // new list.
                    for (int i = size - 1; i >= 0; --i) {
                        if (i != 1) {
                            reordered.Add(text.GetParagraphs()[i]);
                        }
                    }
                    text.SetParagraphs(reordered);
                    break;
                }
                case 6:
                    text.SetText(pick(2) == 0 ? u"set\rtext" : u"");
                    break;
                case 7:
                    CopyFormatedText(MakeText(u"copied\rfrom\relsewhere").Ptr(), &text);
                    break;
                case 8:
                    if (size > 0) {
                        CFormatedParagraph* paragraph = text.GetParagraphs()[pick(size)].Ptr();
                        paragraph->InsertChar(new CFormatedChar(u'+'), pick(paragraph->GetChars().Size() + 1));
                        // The insertion guarantees at least one character, and the first is
                        // deleted only when another remains, so this case does not leave the
                        // paragraph empty.
                        if (paragraph->GetChars().Size() > 1) {
                            paragraph->DeleteChars(0, 1);
                        }
                    }
                    break;
                case 9:
                    if (!removed.empty()) {
                        CFormatedParagraph* paragraph
                            = removed[static_cast<std::size_t>(pick(static_cast<int>(removed.size())))];
                        // A removed paragraph still has its undo stack, so these edits are
                        // recorded although the text's archive does not show them. They matter
                        // when an undo or a later insertion brings the paragraph back.
                        paragraph->SetText(u"changed while out");
                        paragraph->GetParagraphFormat()->SetBeforeSpacing(100 + pick(100));
                    }
                    break;
                case 10:
                    text.GetTextFormat()->SetVerticalAlignment(pick(2) == 0 ? TVA_Bottom : TVA_Top);
                    break;
                }
            }
            // Closed by hand because the guard would otherwise end only with the loop body, after
            // the top state has been compared.
            group.End();
            // A command may record nothing, for example when each pick asks for a removed
            // paragraph and there is none. Saving a state for it would shift the later ones
            // against the undo steps.
            if (t.stack->GetTopState() != stateBefore) {
                states.push_back(stateOf());
            }
        }

        int undone = 0;
        while (t.stack->CanUndo()) {
            t.stack->Undo();
            ++undone;
            // Counts back from the last state: with 15 states the first undo must give entry 13
            // and the fourteenth entry 0.
            const CState& expected = states[states.size() - 1 - static_cast<std::size_t>(undone)];
            const CState now = stateOf();
            ASSERT_EQ(now.archive, expected.archive) << "after undo " << undone;
            ASSERT_EQ(now.paragraphs, expected.paragraphs) << "after undo " << undone;
        }
        ASSERT_EQ(undone + 1, static_cast<int>(states.size())) << "one undo step per command";
        // Everything is undone by now, so the first redo leads from entry 0 to entry 1.
        for (std::size_t step = 1; step < states.size(); ++step) {
            t.stack->Redo();
            const CState now = stateOf();
            ASSERT_EQ(now.archive, states[step].archive) << "after redo " << step;
            ASSERT_EQ(now.paragraphs, states[step].paragraphs) << "after redo " << step;
        }
        for (const auto& paragraph : t.text->GetParagraphs()) {
            // Paragraphs may have been removed and put back many times, so a missed or doubled
            // registration would show up here as a count other than 1.
            EXPECT_EQ(paragraph->GetListenerCount(), 1) << "the text listens to each paragraph once";
        }
    }
}

} // namespace
