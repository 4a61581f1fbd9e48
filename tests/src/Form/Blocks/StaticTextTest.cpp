// The static text part, seen through static text blocks on a page: the text's
// defaults from the page, the font setters that reach every character and the
// font the part then reports, the block notifications and undo steps of text
// changes, copying a part, and the part's archive.
#include "BlockKindsTestTools.h"

#include "Form/Blocks/StaticTextBlock.h"

using KV::CPtr;
using KV::CRect;
using KV::CUnicodeString;

namespace {

// Checks static text blocks by comparing what the block reports with the format each character of
// its text carries. NewText puts a block on the fixture's page, a test changes it through the
// block or its formatted text, and characterFonts shows what reached the characters. Blocks and
// texts record into the one undo stack of the page, so the number of Undo calls in a test has to
// match the steps recorded since the state it expects. The archive test serializes the text part
// alone, without the rest of the block.
class StaticTextPart : public kindtest::CKindFixture {
protected:
    CStaticTextBlock* NewText(const char16_t* text = nullptr)
    {
        auto* block = Create<CStaticTextBlock>(BT_StaticText, CRect(100, 100, 900, 300));
        if (text != nullptr) {
            // With a null text SetText is not called at all, so the block keeps the untouched
            // empty text that the tests of defaults and empty texts rely on.
            block->SetText(text);
        }
        return block;
    }

    // The font name of every character, separated by "|".
    static std::string characterFonts(const CStaticText* part)
    {
        std::string fonts;
        for (const CPtr<CFormatedParagraph>& paragraph : part->GetFormatedText()->GetParagraphs()) {
            for (const CPtr<CFormatedChar>& character : paragraph->GetChars()) {
                // The bar is added only once something precedes it, and paragraph ends leave no
                // mark: "ab\rc" in Arial 20 gives three entries, "Arial 20|Arial 20|Arial 20".
                fonts += (fonts.empty() ? "" : "|") + character->GetCharFormat()->GetFontName().ToUtf8() + " " +
                    std::to_string(character->GetCharFormat()->GetFontSize());
            }
        }
        return fonts;
    }
};

} // namespace

TEST_F(StaticTextPart, ANewPartHasAnEmptyTextInThePageDefaultsAndColours)
{
    CStaticTextBlock* block = NewText();
    CFormatedText* text = block->GetFormatedText();
    // A fatal check, because the lines after it dereference the pointer.
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->GetParagraphs().IsEmpty());
    EXPECT_EQ(text->GetCharFormat()->GetFontName(), page->GetDefaultFontName());
    EXPECT_EQ(text->GetCharFormat()->GetFontSize(), page->GetDefaultFontSize());
    EXPECT_EQ(text->GetColorSystem(), page->GetColorSystem());
    EXPECT_EQ(text->GetCharFormat()->GetColor()->GetColorSystem(), page->GetColorSystem());
    // The text records into the page's stack through the block.
    EXPECT_EQ(text->GetUndoStack(), stack.Ptr());
    EXPECT_EQ(block->GetUndoStack(), stack.Ptr());

    block->SetText(u"one\rtwo");
    EXPECT_EQ(block->GetText(), CUnicodeString(u"one\rtwo"));
    // The carriage return splits the text, so paragraph 1 is "two"; its first character shows that
    // the page's colour system also reaches characters made after the block.
    EXPECT_EQ(text->GetParagraphs()[1]->GetChars()[0]->GetCharFormat()->GetColor()->GetColorSystem(),
        page->GetColorSystem());
}

TEST_F(StaticTextPart, FontSettersChangeEveryCharacterAndTheGettersReportTheCharactersFont)
{
    CStaticTextBlock* block = NewText(u"ab\rc");
    block->SetFontName(u"Arial");
    block->SetFontSize(20);
    EXPECT_EQ(characterFonts(block), "Arial 20|Arial 20|Arial 20");
    // The getters answer the font the characters now have.
    EXPECT_EQ(block->GetFontName(), CUnicodeString(u"Arial"));
    EXPECT_EQ(block->GetFontSize(), 20);
    // Neither the stored format nor the text's default character format moved:
    // characters typed later still take the default.
    EXPECT_EQ(block->CFormatInfoImpl::GetFontName(), CUnicodeString(u"Times New Roman"));
    EXPECT_EQ(block->GetFormatedText()->GetCharFormat()->GetFontName(), page->GetDefaultFontName());
    block->SetText(u"new");
    EXPECT_EQ(characterFonts(block), "Times New Roman 12|Times New Roman 12|Times New Roman 12");

    // Each setter is an undo step of its own.
    stack->Undo();
    // The first undo takes back SetText(u"new") and the second SetFontSize(20). The font name was
    // set in an earlier step, so Arial stays while the size returns to 12.
    stack->Undo();
    EXPECT_EQ(characterFonts(block), "Arial 12|Arial 12|Arial 12");
    EXPECT_EQ(block->GetFontSize(), 12);
}

TEST_F(StaticTextPart, SettingTheFontOfAnEmptyTextChangesAndRecordsNothing)
{
    CStaticTextBlock* block = NewText();
    // Taken after the block is created, so that only a step recorded by the two setters could
    // change it.
    const int state = stack->GetTopState();
    kindtest::CChangeRecorder& changes = Listen(block);
    block->SetFontName(u"Arial");
    block->SetFontSize(30);
    EXPECT_EQ(stack->GetTopState(), state);
    EXPECT_EQ(changes.Text(), "");
    EXPECT_EQ(block->GetFontName(), CUnicodeString(u"Times New Roman"));
    EXPECT_EQ(block->GetFontSize(), 12);
}

TEST_F(StaticTextPart, MixedFontsReportTheStoredFontAndUndoingAnotherChangeKeepsThem)
{
    CStaticTextBlock* block = NewText(u"ab");
    // Changes the second character directly, not through the block's setters, so the two
    // characters differ and there is no single font to report.
    block->GetFormatedText()->GetParagraphs()[0]->GetChars()[1]->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetFontName(u"Arial"); });
    block->GetFormatedText()->GetParagraphs()[0]->GetChars()[1]->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetFontSize(30); });
    EXPECT_EQ(block->GetFontName(), CUnicodeString(u"Times New Roman"));
    EXPECT_EQ(block->GetFontSize(), 12);

    block->SetHorizontalAlignment(HA_Centered);
    // Outside a group the alignment is a step of its own, so one undo must leave the earlier
    // character changes alone.
    stack->Undo();
    EXPECT_EQ(block->GetHorizontalAlignment(), HA_Left);
    // Undoing the alignment does not make the characters one font again.
    EXPECT_EQ(characterFonts(block), "Times New Roman 12|Arial 30");
    stack->Redo();
    EXPECT_EQ(block->GetHorizontalAlignment(), HA_Centered);
    EXPECT_EQ(characterFonts(block), "Times New Roman 12|Arial 30");
}

TEST_F(StaticTextPart, TextChangesAreBlockChangesAndSeparateUndoStepsOutsideAGroup)
{
    CStaticTextBlock* block = NewText(u"first");
    kindtest::CChangeRecorder& changes = Listen(block);
    block->GetFormatedText()->GetTextFormat()->SetOrientation(TO_BottomToTop);
    EXPECT_EQ(changes.Text(), "before after");
    // The recorder accumulates calls, so it is emptied before each change that is checked
    // separately.
    changes.calls.clear();
    block->GetFormatedText()->GetParagraphs()[0]->DeleteChars(0, 1);
    EXPECT_EQ(changes.Text(), "before after");
    changes.calls.clear();
    block->SetText(u"x");
    // Replacing the text may notify several times; the test asks for at least four calls and fixes
    // only that the first is "before" and the last "after".
    ASSERT_GE(changes.calls.size(), 4u);
    EXPECT_EQ(changes.calls.front(), "before");
    EXPECT_EQ(changes.calls.back(), "after");

    // Outside a group each edit undoes on its own.
    block->SetText(u"second");
    block->SetText(u"third");
    // The steps on top are "x", "second" and "third", so the first undo shows "second" and the
    // next one "x".
    stack->Undo();
    EXPECT_EQ(block->GetText(), CUnicodeString(u"second"));
    stack->Undo();
    EXPECT_EQ(block->GetText(), CUnicodeString(u"x"));

    // Inside an outer group (a dialog's apply) they make one step.
    {
        // The guard's scope must close before the Undo below, so that the text, font and alignment
        // changes form one finished step.
        CUndoGroupGuard group(stack.Ptr());
        block->SetText(u"fourth");
        block->SetFontName(u"Arial");
        block->SetHorizontalAlignment(HA_Right);
    }
    stack->Undo();
    EXPECT_EQ(block->GetText(), CUnicodeString(u"x"));
    EXPECT_EQ(block->GetHorizontalAlignment(), HA_Left);
}

TEST_F(StaticTextPart, CopyingAPartTakesItsTextButKeepsTheOwnDefaultCharacterFormat)
{
    CStaticTextBlock* source = NewText(u"copied\rtext");
    source->SetFontName(u"Courier New");
    source->SetHorizontalAlignment(HA_Right);
    source->SetMultiline(true);
    // Gives the source's default format a size of 40 while the target's gets Arial. Finding Arial
    // and 12 in the target after the copy shows that neither value was overwritten by the source's
    // default.
    source->GetFormatedText()->GetCharFormat()->SetFontSize(40);
    CStaticTextBlock* target = NewText(u"old");
    target->GetFormatedText()->GetCharFormat()->SetFontName(u"Arial");

    target->CopyTextPartFrom(source);
    EXPECT_EQ(target->GetText(), CUnicodeString(u"copied\rtext"));
    EXPECT_EQ(characterFonts(target), characterFonts(source));
    EXPECT_EQ(target->GetHorizontalAlignment(), HA_Right);
    EXPECT_TRUE(target->IsMultiline());
    EXPECT_EQ(target->GetFormatedText()->GetCharFormat()->GetFontName(), CUnicodeString(u"Arial"));
    EXPECT_EQ(target->GetFormatedText()->GetCharFormat()->GetFontSize(), 12);

    // A null source leaves the target as it is, whereas the empty source further down clears its
    // text.
    target->CopyTextPartFrom(nullptr);
    EXPECT_EQ(target->GetText(), CUnicodeString(u"copied\rtext"));
    CStaticTextBlock* empty = NewText();
    target->CopyTextPartFrom(empty);
    EXPECT_TRUE(target->GetFormatedText()->GetParagraphs().IsEmpty());
    EXPECT_EQ(target->GetFormatedText()->GetCharFormat()->GetFontName(), CUnicodeString(u"Arial"));
}

TEST_F(StaticTextPart, ThePartArchiveHoldsTheFormatAndTheTextAndOlderVersionsHoldNothing)
{
    CStaticTextBlock* source = NewText(u"stored");
    source->SetVerticalAlignment(VA_Top);
    source->SetAttributes(0, FS_Italic);
    source->SetFontName(u"Arial");
    // Qualifying the call with CStaticText stores only the text part's bytes; an unqualified
    // Serialize could dispatch to the block's own version.
    const kindtest::CBytes bytes =
        testbytes::StoreBytes([&](KV::CArchive& archive) { source->CStaticText::Serialize(archive); });
    ASSERT_GE(bytes.size(), 4u);
    // The part's archive begins with its version, currently 4.
    EXPECT_EQ(bytes[0], 4);

    CPtr<CStaticTextBlock> loaded = Construct<CStaticTextBlock>(BT_StaticText);
    testbytes::LoadBytes(bytes, [&](KV::CArchive& archive) {
        loaded->CStaticText::Serialize(archive);
        // The load must consume exactly what was stored; a remainder would mean that reading and
        // writing disagree.
        EXPECT_EQ(archive.Remaining(), 0);
    });
    EXPECT_EQ(loaded->GetText(), CUnicodeString(u"stored"));
    EXPECT_EQ(loaded->GetVerticalAlignment(), VA_Top);
    EXPECT_EQ(loaded->GetAttributes(), FS_Italic);
    EXPECT_EQ(loaded->GetFontName(), CUnicodeString(u"Arial"));
    EXPECT_EQ(loaded->GetFormatedText()->GetParagraphs()[0]->GetChars()[0]->GetCharFormat()->GetColor()->GetColorSystem(),
        page->GetColorSystem());

    // Versions 0 and 3 are the lowest one and the last before the current 4.
    for (std::uint8_t version : {0, 3}) {
        // The version takes four bytes, lowest first, and nothing follows it. Reading must
        // therefore stop after the version, or it would run past the end of the data.
        const kindtest::CBytes older = {version, 0, 0, 0};
        CPtr<CStaticTextBlock> old = Construct<CStaticTextBlock>(BT_StaticText);
        testbytes::LoadBytes(older, [&](KV::CArchive& archive) {
            old->CStaticText::Serialize(archive);
            EXPECT_EQ(archive.Remaining(), 0);
        });
        // Without stored content the loaded part still has a formatted text object, just one with
        // no paragraphs.
        EXPECT_TRUE(old->GetFormatedText()->GetParagraphs().IsEmpty());
    }
}
