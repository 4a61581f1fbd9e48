// The static text block: its sizes at 300 dots per inch and the extent of its
// laid-out text (measured by a stand-in drawer), undo through the page's
// stack, attribute copying, its caption links to entry fields, its XML item
// text, and its archive of every version.
#include "BlockKindsTestTools.h"

#include "Form/BlocksLinks.h"
#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "TextLayout/TextFormatInfoImpl.h"

using KV::CPtr;
using KV::CRect;
using KV::CSize;
using KV::CUnicodeString;
using kindtest::CBytes;

namespace {

// Adds the helpers that several tests need: a text block with its text set, and an entry field
// tied to a field of the document double.
class StaticTextBlock : public kindtest::CKindFixture {
protected:
    // The text is set after the creation, so it replaces whatever text the page's default static
    // text handed over. The default rectangle is 800 by 200 dots.
    CStaticTextBlock* NewText(const char16_t* text, const CRect& rect = CRect(100, 100, 900, 300))
    {
        auto* block = Create<CStaticTextBlock>(BT_StaticText, rect);
        block->SetText(text);
        return block;
    }

    // An entry field of the page bound to a new field of the document.
    CShellBlock* NewBoundEntryField(kindtest::CApplicationDouble& application, const CUnicodeString& name)
    {
        // The field is made in the application's document first, because the block is bound by the
        // field's UID and not by a pointer to it.
        auto* field = Create<CShellBlock>(BT_EntryField, CRect(1000, 100, 1500, 200));
        field->BindToModelField(nullptr, application.AddField(name)->GetUID());
        return field;
    }

    // Reads the name from the document through the UID stored in the block, so a rename in the
    // document shows up here. The block must be bound to a field that the given application holds,
    // since the lookup result is used without a check.
    static std::string fieldName(kindtest::CApplicationDouble& application, const CShellBlock* block)
    {
        return application.model->FindById(block->GetFieldUid())->GetName().ToUtf8();
    }
};

// The pieces of an older archive, written as the older versions wrote them.
class COldArchive {
public:
    // Keeps just a reference, so the object must not outlive the archive it writes to; the tests
    // create it inside the storing callback.
    explicit COldArchive(KV::CArchive& archive) : archive(archive) {}

    // The older block text format (version 2 with a colour part when a
    // dropout colour is given, else version 3).
    void TextFormat(std::int16_t horizontal, int dropout = -1)
    {
        // The casts fix how many bytes each value takes in the stream. The order is version,
        // attributes, font name, font size, horizontal and vertical alignment. Bold, Arial, 14 and
        // bottom are fixed here because the tests below look for them after reading.
        archive << std::int32_t(dropout >= 0 ? 2 : 3) << std::uint32_t(FS_Bold) << CUnicodeString(u"Arial")
                << std::int32_t(14) << horizontal << std::int16_t(VA_Bottom);
        // The test is for zero or more, so a dropout colour whose value is 0 still selects version
        // 2; the default of -1 selects version 3, which ends with a single flag.
        if (dropout >= 0) {
            archive << std::int32_t(1) << std::int32_t(0);
            archive.WriteSmallValue(dropout);
        } else {
            archive << true;
        }
    }

    KV::CArchive& archive;
};

} // namespace

TEST_F(StaticTextBlock, TheFactoryAndTheFamiliesMakeStaticTextsOfOneDotAtLeast)
{
    // The factory returns a general block pointer, so the cast checks that the block really is of
    // the static text class.
    EXPECT_NE(dynamic_cast<CStaticTextBlock*>(ConstructBlock(BT_StaticText, page.Ptr()).Ptr()), nullptr);
    auto* family = Family<CStaticTextBlock>(BT_StaticText);
    EXPECT_EQ(family->GetCategory(), BC_Static);
    EXPECT_EQ(family->GetMinSize(), CSize(1, 1));
    // With no position given, the block starts at the origin with a size of one dot, which it can
    // only have if its default size is that small as well.
    CPtr<IBlock> clicked = page->CreateBlockAt(BT_StaticText, nullptr, nullptr);
    EXPECT_EQ(KV::CheckCast<CShellBlock>(clicked)->GetBoundingRect(), CRect(0, 0, 1, 1));
    auto* block = KV::CheckCast<CStaticTextBlock>(clicked);
    // A new text follows the form's background, yet it already holds a white colour of its own,
    // which comes into use once the flag is switched off.
    EXPECT_TRUE(block->IsSameAsFormBackground());
    EXPECT_EQ(block->GetColorInfo()->GetStoredValue(), CColorValue(DC_White, 0xFFFFFF));
}

TEST_F(StaticTextBlock, TheTextExtentComesFromTheDrawerLayingTheTextOutInTheRegion)
{
    // The drawer is never handed to the block: its mere existence during the test makes measuring
    // possible. The next test has none and expects an exception.
    kindtest::CTextDrawerDouble drawer;
    CStaticTextBlock* block = NewText(u"abc\rde");
    // The carriage return splits the text into two rows. The longer one has 3 characters, and the
    // result of 30 by 40 fits 10 dots a character and 20 dots a row.
    EXPECT_EQ(block->GetStaticTextExtent(), CSize(30, 40));
    EXPECT_EQ(drawer.lastResolution, 300);
    EXPECT_TRUE(AreRegionsEqual(drawer.lastRegion, RegionFromRect(CRect(100, 100, 900, 300))));
    EXPECT_EQ(block->GetMinSizeForContent(), CSize(30, 40));
    EXPECT_EQ(block->GetTextRect(), CRect(100, 100, 900, 300));
    // The extent is laid off from the top left corner of the text rectangle: 100 + 30 = 130 and
    // 100 + 40 = 140.
    EXPECT_EQ(block->GetTextExtentRect(), CRect(100, 100, 130, 140));
    EXPECT_EQ(block->GetVisibleTextRect(), CRect(100, 100, 130, 140));

    // A block smaller than its text shows the part inside it.
    block->SetRegionRect(CRect(100, 100, 120, 125));
    EXPECT_EQ(block->GetVisibleTextRect(), CRect(100, 100, 120, 125));
    CRegion rows;
    // Row rectangles start at zero and not at the block's corner, and they are not cut to the
    // region: both rows together still cover 30 by 40.
    block->GetStaticTextRowRects(rows);
    EXPECT_TRUE(AreRegionsEqual(rows, RegionFromRect(CRect(0, 0, 30, 40))));

    // No paragraph at all: one dot.
    CStaticTextBlock* empty = Create<CStaticTextBlock>(BT_StaticText, CRect(0, 0, 50, 50));
    // The block was created without SetText, so it has nothing to lay out, and the result must
    // still be a usable size rather than zero.
    EXPECT_EQ(empty->GetMinSizeForContent(), CSize(1, 1));
}

TEST_F(StaticTextBlock, MeasuringWithoutARegisteredDrawerIsAnInternalError)
{
    // Creating the block and setting its text need no drawer; only asking for the extent does.
    CStaticTextBlock* block = NewText(u"abc");
    EXPECT_THROW(block->GetStaticTextExtent(), KV::CInternalException);
}

TEST_F(StaticTextBlock, TextFormatAndBackgroundChangesUndoThroughThePageStack)
{
    // The text "first" is set outside the groups below, so it is the state that three undo steps
    // must arrive at.
    CStaticTextBlock* block = NewText(u"first");
    // Each change as a command makes it: in a group of its own.
    const auto command = [&](const std::function<void()>& change) {
        // The guard closes the group when the lambda returns, so whatever the change does inside
        // becomes one undo step.
        CUndoGroupGuard group(stack.Ptr());
        change();
    };
    command([&] { block->SetText(u"second"); });
    command([&] { block->SetVerticalAlignment(VA_Top); });
    // Two changes share this group, the flag and the colour, and the first Undo below has to take
    // back both.
    command([&] {
        block->SetSameAsFormBackground(false);
        block->GetColorInfo()->SetDropoutColor(DC_LightDropout);
    });

    stack->Undo();
    EXPECT_TRUE(block->IsSameAsFormBackground());
    EXPECT_EQ(block->GetColorInfo()->GetStoredValue().Dropout, DC_White);
    // The steps come back in reverse order: the background is already restored, next comes the
    // alignment, then the text.
    stack->Undo();
    EXPECT_EQ(block->GetVerticalAlignment(), VA_Centered);
    stack->Undo();
    EXPECT_EQ(block->GetText(), CUnicodeString(u"first"));
    // One Redo repeats the oldest of the three steps, the change of the text, and leaves the later
    // two undone.
    stack->Redo();
    EXPECT_EQ(block->GetText(), CUnicodeString(u"second"));
}

TEST_F(StaticTextBlock, CopyingAttributesTakesTheTextPartAndTheBackground)
{
    // The default text of the page is set up before the block is created, because the attributes
    // are copied at that moment; the text itself counts as one of them.
    auto* family = Family<CStaticTextBlock>(BT_StaticText);
    family->SetText(u"family text");
    family->SetFontName(u"Arial");
    family->SetHorizontalAlignment(HA_Centered);
    family->SetSameAsFormBackground(false);
    family->GetColorInfo()->SetDropoutColor(DC_LightDropout);

    CStaticTextBlock* block = Create<CStaticTextBlock>(BT_StaticText, CRect(0, 0, 300, 100));
    EXPECT_EQ(block->GetText(), CUnicodeString(u"family text"));
    EXPECT_EQ(block->GetFontName(), CUnicodeString(u"Arial"));
    EXPECT_EQ(block->GetHorizontalAlignment(), HA_Centered);
    EXPECT_FALSE(block->IsSameAsFormBackground());
    EXPECT_EQ(block->GetColorInfo()->GetStoredValue().Dropout, DC_LightDropout);

    // Null leaves the block as it is, while a frame, being another kind, is refused with an
    // internal error.
    block->CopyAttributesFrom(nullptr);
    EXPECT_THROW(block->CopyAttributesFrom(Create<CFrameBlock>(BT_Frame, CRect(0, 0, 50, 50))),
        KV::CInternalException);
}

TEST_F(StaticTextBlock, NewTextsOfAPageShareItsDefaultCharacterFormatUntilOneChangesIt)
{
    CPtr<CStaticTextBlock> first = Construct<CStaticTextBlock>(BT_StaticText);
    CPtr<CStaticTextBlock> second = Construct<CStaticTextBlock>(BT_StaticText);
    // GetCharFormatValues gives read access without separating the text from the shared format.
    // Comparing addresses, not values, proves that both texts use the same object.
    const CCharFormatInfoImpl& shared = first->GetFormatedText()->GetCharFormatValues();
    EXPECT_EQ(&second->GetFormatedText()->GetCharFormatValues(), &shared);
    EXPECT_EQ(shared.GetFontName(), page->GetDefaultFontName());
    EXPECT_EQ(shared.GetFontSize(), page->GetDefaultFontSize());
    EXPECT_EQ(shared.GetColor()->GetColorSystem(), page->GetColorSystem());
    // An own copy of equal values stores the same bytes.
    CPtr<CStaticTextBlock> own = Construct<CStaticTextBlock>(BT_StaticText);
    // The result is dropped on purpose: calling this getter is enough to give the text its own
    // copy, since the caller could change what it returns.
    own->GetFormatedText()->GetCharFormat();
    EXPECT_NE(&own->GetFormatedText()->GetCharFormatValues(), &shared);
    EXPECT_EQ(Store(own.Ptr()), Store(second.Ptr()));

    // Another default font of the page: the next text gets a format of it.
    page->SetDefaultFont(u"Courier New", 10);
    CPtr<CStaticTextBlock> third = Construct<CStaticTextBlock>(BT_StaticText);
    EXPECT_EQ(third->GetFormatedText()->GetCharFormatValues().GetFontName(), CUnicodeString(u"Courier New"));
    EXPECT_EQ(third->GetFormatedText()->GetCharFormatValues().GetFontSize(), 10);
    EXPECT_NE(shared.GetFontName(), CUnicodeString(u"Courier New"));

    // A change through the getter reaches the one text only.
    const CBytes before = Store(second.Ptr());
    // The getter separates the first text before SetBold runs. The reference named shared stays
    // valid because the second text still uses that format.
    first->GetFormatedText()->GetCharFormat()->SetBold(true);
    EXPECT_TRUE(IsFontBold(&first->GetFormatedText()->GetCharFormatValues()));
    EXPECT_FALSE(IsFontBold(&shared));
    EXPECT_EQ(&second->GetFormatedText()->GetCharFormatValues(), &shared);
    EXPECT_EQ(Store(second.Ptr()), before);
}

TEST_F(StaticTextBlock, TheCaptionRenamesTheFieldOfTheFirstLinkedEntryFieldOnly)
{
    kindtest::CApplicationDouble application;
    CStaticTextBlock* caption = NewText(u"Street");
    auto* frame = Create<CFrameBlock>(BT_Frame, CRect(0, 0, 50, 50));
    CShellBlock* first = NewBoundEntryField(application, u"Field1");
    CShellBlock* second = NewBoundEntryField(application, u"Field2");
    CBlocksLinks& links = page->GetLinks();
    // The frame is linked first and must be passed over, as it is no entry field. The next link
    // names the entry field before the caption, so the search has to work from either end of a
    // link.
    links.AddLink(caption, frame);
    links.AddLink(KV::CheckCast<CBaseBlock>(first), caption);
    links.AddLink(caption, KV::CheckCast<CBaseBlock>(second));

    caption->PropagateCaption(1);
    // Field1 becomes Street because its link was added before that of Field2, which keeps its
    // name.
    EXPECT_EQ(fieldName(application, first), "Street");
    EXPECT_EQ(fieldName(application, second), "Field2");
    // Besides the new name, the renamed field has its propagate flag set.
    EXPECT_TRUE(application.model->FindById(first->GetFieldUid())->GetPropagateName());

    // Without a linked entry field nothing happens.
    CStaticTextBlock* alone = NewText(u"Alone");
    // The caption has no link at all. That no field called Alone can be found shows that none was
    // renamed or added.
    alone->RenameFieldFromCaption(false);
    EXPECT_EQ(application.model->FindByName(u"Alone"), nullptr);
}

TEST_F(StaticTextBlock, LinkingAnEntryFieldGivesTheCaptionTheFieldName)
{
    kindtest::CApplicationDouble application;
    CStaticTextBlock* caption = NewText(u"old caption");
    CShellBlock* field = NewBoundEntryField(application, u"Postal code");

    // This is the opposite direction to PropagateCaption: the field's name replaces the caption's
    // old text.
    TakeCaptionFromLinkedField(field, caption);
    EXPECT_EQ(caption->GetText(), CUnicodeString(u"Postal code"));
    // The new text may need another size, so the application is asked for one new layout. The
    // count is asserted before the first entry is read.
    ASSERT_EQ(application.relaidOut.size(), 1u);
    EXPECT_EQ(application.relaidOut[0], static_cast<IBlock*>(caption));

    // Another kind changes nothing; a caption of another kind is an internal error.
    auto* frame = Create<CFrameBlock>(BT_Frame, CRect(0, 0, 50, 50));
    // A source that is no entry field is ignored, but the second argument must be a static text,
    // so a frame in that place throws.
    TakeCaptionFromLinkedField(frame, caption);
    EXPECT_EQ(caption->GetText(), CUnicodeString(u"Postal code"));
    EXPECT_THROW(TakeCaptionFromLinkedField(field, frame), KV::CInternalException);
    // A field the document does not hold is an internal error.
    field->BindToModelField(nullptr, u"fld999999");
    EXPECT_THROW(TakeCaptionFromLinkedField(field, caption), KV::CInternalException);
}

TEST_F(StaticTextBlock, TheXmlItemIsTheBlockOpeningAlone)
{
    CStaticTextBlock* block = NewText(u"shown elsewhere");
    // Neither the text nor the rectangle is part of the description, and the item is left open, as
    // with the separator.
    EXPECT_EQ(block->GetXmlDescription(300).ToUtf8(),
        "\n<FormItem Type=\"StaticText\" UID=\"" + block->GetIdText().ToUtf8() + "\">");
}

TEST_F(StaticTextBlock, AnArchiveRoundTripKeepsEveryPart)
{
    // The values set here differ from what a new text has, so a part lost on the way would fall
    // back to its default and fail below.
    CStaticTextBlock* source = NewText(u"line one\rline two", CRect(10, 20, 610, 220));
    source->SetFontSize(18);
    source->SetHorizontalAlignment(HA_Right);
    source->GetFormatedText()->GetTextFormat()->SetOrientation(TO_TopToBottom);
    source->SetSameAsFormBackground(false);
    source->GetColorInfo()->SetColorValue(CColorValue(DC_DeepDropout, 0x102030));

    const CBytes bytes = Store(source);
    ASSERT_GE(bytes.size(), 4u);
    // The first byte is the low byte of the version number, which is 5 for archives written now.
    EXPECT_EQ(bytes[0], 5);
    CPtr<CStaticTextBlock> copy = Construct<CStaticTextBlock>(BT_StaticText);
    EXPECT_EQ(Load(copy.Ptr(), bytes), 0);
    // Loading takes over the stored id too, so the copy has the same id as its source.
    EXPECT_EQ(copy->GetId(), source->GetId());
    EXPECT_EQ(copy->GetBoundingRect(), CRect(10, 20, 610, 220));
    EXPECT_EQ(copy->GetText(), CUnicodeString(u"line one\rline two"));
    EXPECT_EQ(copy->GetFontSize(), 18);
    EXPECT_EQ(copy->GetHorizontalAlignment(), HA_Right);
    EXPECT_EQ(copy->GetFormatedText()->GetTextFormat()->GetOrientation(), TO_TopToBottom);
    EXPECT_FALSE(copy->IsSameAsFormBackground());
    EXPECT_EQ(copy->GetColorInfo()->GetStoredValue(), CColorValue(DC_DeepDropout, 0x102030));
    // Equal bytes on a second store cover the parts that the expectations above do not name.
    EXPECT_EQ(Store(copy.Ptr()), bytes);

    // A copy on the page goes through the same archive and records into the page's stack.
    CPtr<IBlock> pasted = page->AddBlockCopy(source, false);
    auto* pastedText = KV::CheckCast<CStaticTextBlock>(pasted);
    EXPECT_EQ(pastedText->GetText(), source->GetText());
    // The stack is not part of the stored data, so the formatted text must be connected to the
    // page's stack again after the copy; otherwise its changes could not be undone there.
    EXPECT_EQ(pastedText->GetFormatedText()->GetUndoStack(), stack.Ptr());
}

TEST_F(StaticTextBlock, Version4ArchivesAreReadWithOrWithoutTheirDefaultCharacterFormat)
{
    // The source supplies just its block part and its background. Its text stays empty because the
    // paragraphs are written by hand below.
    CStaticTextBlock* source = NewText(u"", CRect(10, 20, 610, 220));
    for (int second : {1, 2}) {
        SCOPED_TRACE(second);
        const CBytes bytes = testbytes::StoreBytes([&](KV::CArchive& archive) {
            COldArchive old(archive);
            // Version 4 has a second version number, and it decides whether a default character
            // format follows the text format.
            archive << std::int32_t(4) << std::int32_t(second);
            archive.WriteSmallValue(123);
            source->CBaseBlock::Serialize(archive);
            // The older text format says Arial and a middle dropout colour, while the character
            // formats below say Courier New. The expectations can thus tell which source each
            // value was taken from.
            old.TextFormat(HA_Centered, DC_MiddleDropout);
            source->CBackground::Serialize(archive);
            CPtr<CTextFormatInfoImpl> textFormat(new CTextFormatInfoImpl);
            textFormat->SetOrientation(TO_BottomToTop);
            textFormat->Serialize(archive);
            CPtr<CCharFormatInfoImpl> charFormat(new CCharFormatInfoImpl);
            charFormat->SetFontName(u"Courier New");
            // With the second version 1 nothing may be written here, as the reader expects the
            // paragraph count right after the text format.
            if (second >= 2) {
                charFormat->Serialize(archive);
            }
            // Two paragraphs: "hi" (centred) and an empty one.
            archive << std::int32_t(2);
            CPtr<CParagraphFormatInfoImpl> paragraphFormat(new CParagraphFormatInfoImpl);
            paragraphFormat->SetAlignment(PA_Center);
            paragraphFormat->Serialize(archive);
            // A paragraph is its format, the number of its characters, then for each character its
            // format and a 16-bit code.
            archive << std::int32_t(2);
            for (char16_t code : {u'h', u'i'}) {
                charFormat->Serialize(archive);
                archive << std::uint16_t(code);
            }
            // The second paragraph has a default format and a count of zero, so no character data
            // follows it.
            CPtr<CParagraphFormatInfoImpl>(new CParagraphFormatInfoImpl)->Serialize(archive);
            archive << std::int32_t(0);
        });
        CPtr<CStaticTextBlock> block = Construct<CStaticTextBlock>(BT_StaticText);
        EXPECT_EQ(Load(block.Ptr(), bytes), 0);
        CFormatedText* text = block->GetFormatedText();
        EXPECT_EQ(block->GetBoundingRect(), CRect(10, 20, 610, 220));
        // Paragraphs are joined by a carriage return, so "hi" and an empty paragraph read as
        // "hi\r".
        EXPECT_EQ(block->GetText(), CUnicodeString(u"hi\r"));
        EXPECT_EQ(block->GetHorizontalAlignment(), HA_Centered);
        EXPECT_EQ(block->GetAttributes(), FS_Bold);
        EXPECT_EQ(text->GetTextFormat()->GetOrientation(), TO_BottomToTop);
        EXPECT_EQ(text->GetParagraphs()[0]->GetParagraphFormat()->GetAlignment(), PA_Center);
        const CCharFormatInfoImpl* first = text->GetParagraphs()[0]->GetChars()[0]->GetCharFormat();
        EXPECT_EQ(first->GetFontName(), CUnicodeString(u"Courier New"));
        // Every character takes the colour of the older text format.
        EXPECT_EQ(first->GetColor()->GetStoredValue().Dropout, DC_MiddleDropout);
        EXPECT_EQ(first->GetColor()->GetColorSystem(), page->GetColorSystem());
        // The default character format comes from the archive only from the
        // second version 2 on.
        EXPECT_EQ(text->GetCharFormat()->GetFontName(),
            second >= 2 ? CUnicodeString(u"Courier New") : page->GetDefaultFontName());
        EXPECT_EQ(text->GetCharFormat()->GetColor()->GetStoredValue().Dropout,
            second >= 2 ? DC_MiddleDropout : DC_Black);
    }
}

TEST_F(StaticTextBlock, ArchivesOfVersions0To3HoldThePlainText)
{
    CStaticTextBlock* source = NewText(u"", CRect(10, 20, 610, 220));
    // The flag is set to the opposite of its default, so it shows whether the background was
    // really read.
    source->SetSameAsFormBackground(false);
    for (int version : {0, 1, 2, 3}) {
        SCOPED_TRACE(version);
        const CBytes bytes = testbytes::StoreBytes([&](KV::CArchive& archive) {
            COldArchive old(archive);
            archive << std::int32_t(version) << std::int32_t(0);
            source->CBaseBlock::Serialize(archive);
            // No dropout colour is passed, so this is the form without a colour part.
            old.TextFormat(HA_Right);
            archive << CUnicodeString(u"first\rsecond");
            // The layout grows by one part at a time: the background is there from version 2 on,
            // and the orientation follows it from version 3 on.
            if (version >= 2) {
                source->CBackground::Serialize(archive);
            }
            if (version >= 3) {
                archive.WriteSmallValue(TO_TopToBottom);
            }
        });
        CPtr<CStaticTextBlock> block = Construct<CStaticTextBlock>(BT_StaticText);
        EXPECT_EQ(Load(block.Ptr(), bytes), 0);
        CFormatedText* text = block->GetFormatedText();
        EXPECT_EQ(block->GetText(), CUnicodeString(u"first\rsecond"));
        EXPECT_EQ(block->GetHorizontalAlignment(), HA_Right);
        // These versions hold one alignment for the whole block, so the reader must hand it to the
        // paragraphs as well; the second one is checked to show that it does not stop at the
        // first.
        EXPECT_EQ(text->GetParagraphs()[1]->GetParagraphFormat()->GetAlignment(), PA_Right);
        // The fixed bottom alignment of the older text format is turned into the matching value of
        // the new one.
        EXPECT_EQ(text->GetTextFormat()->GetVerticalAlignment(), TVA_Bottom);
        // The mask leaves other attributes out of the comparison, so only the multiline one has to
        // be set.
        EXPECT_EQ(text->GetTextFormat()->GetAttributes() & TextAttributeMultiline, TextAttributeMultiline);
        EXPECT_EQ(text->GetCharFormat()->GetFontName(), CUnicodeString(u"Arial"));
        // Arial and 14 must reach both the default character format and the characters themselves,
        // here the first one of "second".
        EXPECT_EQ(text->GetParagraphs()[1]->GetChars()[0]->GetCharFormat()->GetFontSize(), 14);
        EXPECT_EQ(block->GetFontName(), CUnicodeString(u"Arial"));
        // Versions 0 and 1 have no background part, so the flag keeps its default of true; from
        // version 2 on the stored false is read.
        EXPECT_EQ(block->IsSameAsFormBackground(), version < 2);
        // Before version 3 no orientation is stored, and the text runs from left to right.
        EXPECT_EQ(text->GetTextFormat()->GetOrientation(), version >= 3 ? TO_TopToBottom : TO_LeftToRight);
    }
}

TEST_F(StaticTextBlock, DamagedOrNewerArchivesAreRefused)
{
    CStaticTextBlock* source = NewText(u"");
    const CBytes badOrientation = testbytes::StoreBytes([&](KV::CArchive& archive) {
        COldArchive old(archive);
        archive << std::int32_t(3) << std::int32_t(0);
        source->CBaseBlock::Serialize(archive);
        old.TextFormat(HA_Left);
        archive << CUnicodeString(u"text");
        source->CBackground::Serialize(archive);
        // The 3 stands in the place of the orientation, the last part of a version 3 archive, so
        // everything before it is well formed.
        archive.WriteSmallValue(3);
    });
    CPtr<CStaticTextBlock> block = Construct<CStaticTextBlock>(BT_StaticText);
    ExpectRefused(block.Ptr(), badOrientation);
    // The plain text stands before the bad value in the archive, yet none of it may stay in the
    // refused block.
    EXPECT_TRUE(block->GetFormatedText()->GetParagraphs().IsEmpty());

    const CBytes hugeParagraphCount = testbytes::StoreBytes([&](KV::CArchive& archive) {
        COldArchive old(archive);
        // The second version 1 has no default character format, so the paragraph count comes
        // directly after the text format.
        archive << std::int32_t(4) << std::int32_t(1);
        archive.WriteSmallValue(0);
        source->CBaseBlock::Serialize(archive);
        old.TextFormat(HA_Left);
        source->CBackground::Serialize(archive);
        CPtr<CTextFormatInfoImpl>(new CTextFormatInfoImpl)->Serialize(archive);
        // The count promises 100000000 paragraphs, but the archive ends here, so the reader must
        // refuse it and keep no paragraphs.
        archive << std::int32_t(100000000);
    });
    ExpectRefused(block.Ptr(), hugeParagraphCount);
    EXPECT_TRUE(block->GetFormatedText()->GetParagraphs().IsEmpty());

    // The bytes are the number 6 with the low byte first, one more than the version that is
    // written now.
    const CBytes newer = {6, 0, 0, 0};
    EXPECT_THROW(Load(block.Ptr(), newer), KV::CCheckException);
    // The first version, 4, is readable; here it is the second number, 6, that must be refused.
    const CBytes newerSecond = {4, 0, 0, 0, 6, 0, 0, 0};
    EXPECT_THROW(Load(block.Ptr(), newerSecond), KV::CCheckException);
}

TEST_F(StaticTextBlock, TextsReadFromOneArchiveShareTheirCharacterFormatOnlyOnTheirOwnPage)
{
    // Each text gets its size by a call of its own, so the two formats are equal in value without
    // being one object by design of the test.
    NewText(u"first")->SetFontSize(14);
    NewText(u"second")->SetFontSize(14);
    // The page's list twice in one archive, read into two other pages.
    const CBytes bytes = testbytes::StoreBytes([&](KV::CArchive& archive) {
        page->GetBlocks()->Serialize(archive);
        page->GetBlocks()->Serialize(archive);
    });
    CPtr<CFormLayout> one = CreateA4FormLayout(nullptr);
    CPtr<CFormLayout> other = CreateA4FormLayout(nullptr);
    testbytes::LoadBytes(bytes, [&](KV::CArchive& archive) {
        one->GetBlocks()->Serialize(archive);
        other->GetBlocks()->Serialize(archive);
    });
    auto text = [](CFormLayout* read, int index) {
        return KV::CheckCast<CStaticTextBlock>(read->GetBlocks()->GetAt(index));
    };
    auto formatOf = [](CStaticTextBlock* block) {
        return block->GetFormatedText()->GetParagraphs()[0]->GetChars()[0]->GetCharFormat();
    };
    // The first character's format stands for the whole text, which works because both texts have
    // at least one character.
    const CCharFormatInfoImpl* shared = formatOf(text(one.Ptr(), 0));
    EXPECT_EQ(formatOf(text(one.Ptr(), 1)), shared);
    EXPECT_EQ(shared->GetFontSize(), 14);
    EXPECT_EQ(shared->GetColor()->GetColorSystem(), one->GetColorSystem());
    // The other page's texts have formats of its own colour system.
    const CCharFormatInfoImpl* otherFormat = formatOf(text(other.Ptr(), 0));
    // Sharing across pages would tie the second page's texts to the colour system of the first, so
    // each page needs its own object.
    EXPECT_NE(otherFormat, shared);
    EXPECT_EQ(formatOf(text(other.Ptr(), 1)), otherFormat);
    EXPECT_EQ(otherFormat->GetColor()->GetColorSystem(), other->GetColorSystem());
    // Every text reads as it was stored, and a change reaches its own text only.
    EXPECT_EQ(text(other.Ptr(), 1)->GetText(), CUnicodeString(u"second"));
    // The changed text must move to a format of its own. The neighbour still points to the old
    // one, which therefore keeps its 14 and remains valid for the last check.
    text(one.Ptr(), 0)->SetFontSize(20);
    EXPECT_EQ(formatOf(text(one.Ptr(), 0))->GetFontSize(), 20);
    EXPECT_EQ(formatOf(text(one.Ptr(), 1)), shared);
    EXPECT_EQ(shared->GetFontSize(), 14);
}

TEST_F(StaticTextBlock, TextsReadFromOneArchiveKeepTheirOwnWholeTextFormats)
{
    // Plain, bold, bold again, plain, bold in another face: each read after
    // one whose format stored the same bytes or others.
    NewText(u"one");
    NewText(u"two")->GetFormatedText()->GetCharFormat()->SetBold(true);
    NewText(u"three")->GetFormatedText()->GetCharFormat()->SetBold(true);
    NewText(u"four");
    // The pointer is the format that belongs to this text alone, so both changes below go to the
    // fifth text.
    CCharFormatInfoImpl* fifth = NewText(u"five")->GetFormatedText()->GetCharFormat();
    fifth->SetBold(true);
    fifth->SetFontName(u"Courier New");
    const CBytes bytes = testbytes::StoreBytes([&](KV::CArchive& archive) { page->GetBlocks()->Serialize(archive); });
    CPtr<CFormLayout> other = CreateA4FormLayout(nullptr);
    testbytes::LoadBytes(bytes, [&](KV::CArchive& archive) { other->GetBlocks()->Serialize(archive); });
    // The return type is spelled out so that the lambda returns a reference; a deduced type would
    // copy the format.
    auto formatOf = [&](int index) -> const CCharFormatInfoImpl& {
        return KV::CheckCast<CStaticTextBlock>(other->GetBlocks()->GetAt(index))->GetFormatedText()->GetCharFormatValues();
    };
    // One entry for each text in the order of the list. The two changes between plain and bold
    // catch a reader that holds on to the format of the text before.
    const bool bold[] = {false, true, true, false, true};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(IsFontBold(&formatOf(i)), bold[i]) << "text " << i;
    }
    // The fifth text differs from the second and third by its face alone, so comparing just the
    // bold attribute would not be enough to share a format.
    EXPECT_EQ(formatOf(4).GetFontName(), CUnicodeString(u"Courier New"));
    EXPECT_EQ(formatOf(2).GetFontName(), page->GetDefaultFontName());
    // The list stores again the bytes it read.
    EXPECT_EQ(testbytes::StoreBytes([&](KV::CArchive& archive) { other->GetBlocks()->Serialize(archive); }), bytes);
}
