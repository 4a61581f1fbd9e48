// The group block: its defaults at 300 dots per inch, caption, frame and frame
// sides, members' extent and minimum size (captions measured by a stand-in
// drawer), creation at a point, the caption kept in step with its field,
// attribute copying, change notifications, and its archive of every version.
#include "GroupTestTools.h"

#include "DocumentModel/DocModelNode.h"
#include "Form/BlocksLinks.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/FrameBlock.h"
#include "TextLayout/TextFormatInfoImpl.h"

using KV::CPtr;
using KV::CRect;
using KV::CSize;
using KV::CUnicodeString;
using kindtest::CBytes;

namespace {

// Builds on the group fixture, whose drawer measures captions with fixed figures. The expected
// rectangles therefore do not depend on installed fonts.
class GroupBlock : public grouptest::CGroupFixture {
protected:
    // Returns the rectangles as a vector, so that a test can compare the whole list, order
    // included, in one expectation.
    static std::vector<CRect> lineRects(const CGroupBlock* group)
    {
        KV::CArray<CRect> rects;
        group->GetLineRects(rects);
        return std::vector<CRect>(rects.begin(), rects.end());
    }
};

// Checks a group built off the page, before any family or page has given it attributes.
TEST_F(GroupBlock, ANewGroupHasItsCaptionInEightPointsAndAThinLine)
{
    CPtr<CGroupBlock> group = Construct<CGroupBlock>(BT_Group);
    EXPECT_EQ(group->GetBlockType(), BT_Group);
    EXPECT_EQ(group->GetCategory(), BC_Static);
    EXPECT_EQ(group->GetText(), CUnicodeString(u"Group"));
    EXPECT_EQ(group->GetFontSize(), 8);
    // The size is also read from the first character, since the block's format and the caption's
    // characters each carry one and the two must agree.
    EXPECT_EQ(group->GetFormatedText()->GetParagraphs()[0]->GetChars()[0]->GetCharFormat()->GetFontSize(), 8);
    // A caption set later keeps the size.
    group->SetText(u"Address");
    EXPECT_EQ(group->GetFontSize(), 8);
    // 25 hundredths of a millimetre are 2.95 dots at 300 per inch, which gives the 3-dot lines of
    // the next test.
    EXPECT_EQ(group->GetLineWidth(), 25);
    EXPECT_EQ(group->GetLineStyle(), LS_Solid);
    EXPECT_EQ(group->GetCornerStyle(), CS_Normal);
    EXPECT_TRUE(group->IsSameAsFormBackground());
    EXPECT_EQ(group->GetDefaultSize(), CSize(354, 236));
}

// The frame's top edge lies half a caption height below the block's top, so every caption
// measurement also moves the frame.
TEST_F(GroupBlock, TheFrameRunsThroughTheMiddleOfTheCaption)
{
    CGroupBlock* group = NewGroup(CRect(100, 100, 400, 300));
    // The caption starts 10 dots in from the left. The drawer makes "Group" 50 wide and 20 high,
    // which gives 110 to 160 and 100 to 120.
    EXPECT_EQ(group->GetCaptionRect(), CRect(110, 100, 160, 120));
    // The width offered for measuring is the block's 300 less 20, the margin of 10 on both sides.
    EXPECT_EQ(GetRegionBoundingRect(drawer.lastRegion), CRect(0, 0, 280, 1));
    // Half of the caption's 20 dots is 10, so the frame starts at 110 while its other edges are
    // the block's.
    EXPECT_EQ(group->GetFrameRect(), CRect(100, 110, 400, 300));
    EXPECT_EQ(lineRects(group), (std::vector<CRect>{CRect(100, 110, 103, 300), CRect(397, 110, 400, 300),
                                    CRect(100, 110, 400, 113), CRect(100, 297, 400, 300)}));
    // A frame not wider and higher than twice its line is one filled rectangle.
    group->SetLineWidth(1000);
    // A width of 1000 is 118 dots, and two such lines are 236. The frame is 300 wide but just 190
    // high, so the height alone is enough to make it one rectangle.
    EXPECT_EQ(lineRects(group), std::vector<CRect>{CRect(100, 110, 400, 300)});

    // A caption wider than the block less 20 is cut to that width, and to the
    // block's height; a block narrower than 20 leaves it no width.
    group->SetText(u"A long caption");
    // 100 dots less 20 leave 80 for the caption, so it ends at 190. The block is 15 high and cuts
    // the caption at 115.
    group->SetRegionRect(CRect(100, 100, 200, 115));
    EXPECT_EQ(group->GetCaptionRect(), CRect(110, 100, 190, 115));
    group->SetRegionRect(CRect(100, 100, 110, 300));
    // The width is held at zero, so left and right are both 110 and do not cross. The height is
    // zero as well, although the block itself is 200 high.
    EXPECT_EQ(group->GetCaptionRect(), CRect(110, 100, 110, 100));
}

// The minimum size must keep the linked members inside the group, and with no member it falls back
// to a small width and the caption's height.
TEST_F(GroupBlock, MembersAndCaptionSetTheMinimumSize)
{
    CGroupBlock* group = NewGroup(CRect(50, 50, 600, 600));
    // No members: 3 mm wide, as high as the caption.
    EXPECT_TRUE(group->GetMembersBoundingRect().IsRectEmpty());
    // 3 mm are 35.4 dots, rounded to 35, and the caption is 20 high.
    EXPECT_EQ(group->GetMinSize(), CSize(35, 20));

    group->SetText(u"a\rb");
    CBaseBlock* member = NewBlock(BT_Frame, CRect(100, 200, 300, 400));
    // Membership comes from a link on the page, not from the member lying inside the group's
    // rectangle.
    page->GetLinks().AddLink(group, member);
    // The extent is the member's rectangle with its top moved up by 20 to make room for the
    // caption, from 200 to 180. The minimum size is then 300 - 100 by 400 - 180.
    EXPECT_EQ(group->GetMembersBoundingRect(), CRect(100, 180, 300, 400));
    EXPECT_EQ(group->GetMinSize(), CSize(200, 220));
    CBaseBlock* wide = NewBlock(BT_Frame, CRect(80, 500, 150, 520));
    page->GetLinks().AddLink(group, wide);
    // The second member widens the extent to the left and downwards. The room for the caption is
    // added above the topmost member, so the top stays at 180.
    EXPECT_EQ(group->GetMembersBoundingRect(), CRect(80, 180, 300, 520));
}

// The user points at the place where the frame line should be, so the block itself has to begin
// higher, by half of the caption.
TEST_F(GroupBlock, AGroupCreatedAtAPointHasItsFrameLineThere)
{
    const KV::CPoint point(100, 100);
    CPtr<IBlock> created = page->CreateBlockAt(BT_Group, &point, nullptr);
    auto* group = KV::CheckCast<CGroupBlock>(created.Ptr());
    // The top is 100 - 10 = 90. The bottom is 336 and not 326, because the block grows by the same
    // 10 dots and the frame keeps its full default height of 236.
    EXPECT_EQ(group->GetBoundingRect(), CRect(100, 90, 454, 336));
    EXPECT_EQ(group->GetFrameRect().top, 100);
    EXPECT_EQ(group->GetText(), CUnicodeString(u"Group"));
    // Its XML item is the block's opening alone.
    EXPECT_EQ(group->GetXmlDescription(300).ToUtf8(),
        "\n<FormItem Type=\"" + GetBlockTypeXmlName(BT_Group).ToUtf8() + "\" UID=\"" + group->GetIdText().ToUtf8() +
            "\">");
}

// The caption and the bound field's name can each be the source of a change. Flags on both sides
// decide whether a change is passed on, which keeps the two from answering each other without end.
TEST_F(GroupBlock, CaptionAndGroupFieldNameFollowEachOther)
{
    kindtest::CApplicationDouble application;
    CGroupBlock* group = NewGroup(CRect(100, 100, 400, 300));
    CDocModelNode* field = application.AddField(u"Address");
    // The group finds its field by the identifier, so it has to be bound before OnFieldChanged may
    // be called with that field.
    group->BindToModelField(nullptr, field->GetUID());

    // The flag given with the name is off, so the group hears of the change but keeps its caption.
    field->SetName(u"Home", false);
    group->OnFieldChanged(field);
    EXPECT_EQ(group->GetText(), CUnicodeString(u"Group"));
    field->SetName(u"Address", true);
    group->OnFieldChanged(field);
    EXPECT_EQ(group->GetText(), CUnicodeString(u"Address"));
    // While the group is marked as renaming its field, a change coming back from the field is
    // ignored, even with the field's flag on.
    group->SetRenamingField(true);
    field->SetName(u"Elsewhere", true);
    group->OnFieldChanged(field);
    EXPECT_EQ(group->GetText(), CUnicodeString(u"Address"));
    group->SetRenamingField(false);

    field->SetName(u"Other", false);
    // Setting the caption does not rename the field by itself. PropagateCaption carries the text
    // over, and it also turns on the field's flag, which the line before had left off.
    group->SetText(u"Delivery");
    group->PropagateCaption(1);
    EXPECT_EQ(field->GetName(), CUnicodeString(u"Delivery"));
    EXPECT_TRUE(field->GetPropagateName());
    // A field the group is not bound to means the caller mixed up its blocks, and this is an
    // internal error.
    EXPECT_THROW(group->OnFieldChanged(application.AddField(u"Stranger")), KV::CInternalException);
}

// A new group takes its attributes from the family of its type, so the family must be changed
// before the group is created.
TEST_F(GroupBlock, CopyingAttributesTakesCaptionBackgroundAndLineButNotCorners)
{
    auto* family = Family<CGroupBlock>(BT_Group);
    family->SetText(u"Section");
    family->SetLineWidth(40);
    family->SetLineStyle(LS_Dash);
    family->SetCornerStyle(CS_Radius);
    family->SetSameAsFormBackground(false);

    CGroupBlock* group = NewGroup(CRect(100, 100, 400, 300));
    EXPECT_EQ(group->GetText(), CUnicodeString(u"Section"));
    EXPECT_EQ(group->GetLineWidth(), 40);
    EXPECT_EQ(group->GetLineStyle(), LS_Dash);
    // The family has rounded corners, but the group keeps the normal ones, as corners are not
    // among the copied attributes.
    EXPECT_EQ(group->GetCornerStyle(), CS_Normal);
    EXPECT_FALSE(group->IsSameAsFormBackground());

    // A frame gives its line and background; a field block is refused.
    auto* frame = Create<CFrameBlock>(BT_Frame, CRect(0, 0, 50, 50));
    frame->SetLineWidth(60);
    // A frame has no caption to give, so the text taken from the family must survive the copy.
    group->CopyAttributesFrom(frame);
    EXPECT_EQ(group->GetLineWidth(), 60);
    EXPECT_EQ(group->GetText(), CUnicodeString(u"Section"));
    group->CopyAttributesFrom(nullptr);
    // A checkmark is a field block and has no line or background of the kind needed, so it is
    // refused, while null above is simply ignored.
    EXPECT_THROW(group->CopyAttributesFrom(Create<CCheckmarkBlock>(BT_Checkmark, CRect(0, 0, 100, 50))),
        KV::CInternalException);
}

// Line, colour, corners and caption are held in different parts, but their changes must be heard
// from the block and lie on one undo stack in the order they were made.
TEST_F(GroupBlock, CaptionLineAndCornerChangesAreTheBlocksAndUndoOnThePageStack)
{
    CGroupBlock* group = NewGroup(CRect(100, 100, 400, 300));
    kindtest::CChangeRecorder& heard = Listen(group);
    Command([&] { group->SetLineWidth(30); });
    EXPECT_EQ(heard.Text(), "before after");
    heard.calls.clear();
    // The colour is changed through its own object, and the listener of the group still gets one
    // pair of calls.
    Command([&] { group->GetLineColor()->SetDropoutColor(DC_DeepDropout); });
    EXPECT_EQ(heard.Text(), "before after");
    Command([&] { group->SetCornerStyle(CS_Radius); });
    Command([&] { group->SetText(u"Renamed"); });
    // The caption's text object must use the page's stack. With one of its own, the first undo
    // below would take back the corner style instead of the caption.
    EXPECT_EQ(group->GetFormatedText()->GetUndoStack(), stack.Ptr());

    // Four commands were run, so four undos walk back through caption, corners, colour and line
    // width, and the values in between are checked one at a time.
    stack->Undo();
    EXPECT_EQ(group->GetText(), CUnicodeString(u"Group"));
    stack->Undo();
    EXPECT_EQ(group->GetCornerStyle(), CS_Normal);
    stack->Undo();
    EXPECT_EQ(group->GetLineColor()->GetStoredValue().Dropout, DC_Black);
    stack->Undo();
    EXPECT_EQ(group->GetLineWidth(), 25);
    EXPECT_THROW(group->OnColorInfoChanging(nullptr), KV::CInternalException);
}

// Sets the parts to values a new group does not have and compares a loaded copy by its getters and
// by its bytes.
TEST_F(GroupBlock, AnArchiveRoundTripKeepsEveryPart)
{
    CGroupBlock* source = NewGroup(CRect(10, 20, 610, 420));
    source->SetText(u"Personal data");
    source->SetLineWidth(35);
    source->SetCornerStyle(CS_InternalRadius);
    source->SetCornerRadius(80);
    source->SetSameAsFormBackground(false);

    const CBytes bytes = Store(source);
    ASSERT_GE(bytes.size(), 4u);
    // The low byte of the version comes first, so this pins the version written today to 5.
    EXPECT_EQ(bytes[0], 5);
    CPtr<CGroupBlock> copy = Construct<CGroupBlock>(BT_Group);
    EXPECT_EQ(Load(copy.Ptr(), bytes), 0);
    EXPECT_EQ(copy->GetId(), source->GetId());
    EXPECT_EQ(copy->GetBoundingRect(), CRect(10, 20, 610, 420));
    EXPECT_EQ(copy->GetText(), CUnicodeString(u"Personal data"));
    // The size was never set here, so it checks that loading a text does not replace the eight
    // points of a new caption.
    EXPECT_EQ(copy->GetFontSize(), 8);
    EXPECT_EQ(copy->GetLineWidth(), 35);
    EXPECT_EQ(copy->GetCornerStyle(), CS_InternalRadius);
    EXPECT_EQ(copy->GetCornerRadius(), 80);
    EXPECT_FALSE(copy->IsSameAsFormBackground());
    // Equal bytes on a second store also cover the parts without a check of their own above.
    EXPECT_EQ(Store(copy.Ptr()), bytes);
}

TEST_F(GroupBlock, OlderArchivesAreRead)
{
    CGroupBlock* source = NewGroup(CRect(10, 20, 610, 420));
    // The flag is turned off in the source so that an archive with a background can be told from
    // one without, which leaves the default of true.
    source->SetSameAsFormBackground(false);
    source->SetLineWidth(33);
    // Writes the text format of the early archives, a single format for the whole caption. The
    // types are spelled out because their sizes are part of the layout.
    const auto legacyTextFormat = [](KV::CArchive& archive) {
        archive << std::int32_t(3) << std::uint32_t(FS_Bold) << CUnicodeString(u"Arial") << std::int32_t(14)
                << std::int16_t(HA_Left) << std::int16_t(VA_Top) << false;
    };
    // The layout grows with the version: the background is added from 1 on and the vertical
    // alignment from 3 on. The checks below use the same limits.
    for (int version : {0, 1, 3}) {
        SCOPED_TRACE(version);
        const CBytes bytes = testbytes::StoreBytes([&](KV::CArchive& archive) {
            archive << std::int32_t(version) << std::int32_t(0);
            source->CBaseBlock::Serialize(archive);
            legacyTextFormat(archive);
            source->SerializeLineFormat(archive);
            archive << CUnicodeString(u"Old");
            if (version >= 1) {
                source->CBackground::Serialize(archive);
            }
            if (version >= 3) {
                archive.WriteSmallValue(TVA_Bottom);
            }
        });
        CPtr<CGroupBlock> group = Construct<CGroupBlock>(BT_Group);
        EXPECT_EQ(Load(group.Ptr(), bytes), 0);
        EXPECT_EQ(group->GetBoundingRect(), CRect(10, 20, 610, 420));
        EXPECT_EQ(group->GetText(), CUnicodeString(u"Old"));
        EXPECT_EQ(group->GetFontName(), CUnicodeString(u"Arial"));
        EXPECT_EQ(group->GetLineWidth(), 33);
        // Version 0 holds no background, so the loaded group keeps following the page although the
        // source did not.
        EXPECT_EQ(group->IsSameAsFormBackground(), version < 1);
        EXPECT_EQ(group->GetFormatedText()->GetTextFormat()->GetVerticalAlignment(),
            version >= 3 ? TVA_Bottom : TVA_Top);
    }

    // Version 4, second version 2: the block text format, then the text
    // paragraph by paragraph; the text takes the block format's multi-line flag.
    source->SetMultiline(true);
    // Version 4 carries two numbers, 4 and a second one that gives the layout of the text part.
    // The group's multi-line flag is set before the bytes are built, since the block format
    // written here has to contain it.
    const CBytes version4 = testbytes::StoreBytes([&](KV::CArchive& archive) {
        archive << std::int32_t(4) << std::int32_t(2);
        archive.WriteSmallValue(0);
        source->CBaseBlock::Serialize(archive);
        source->CFormatInfoImpl::Serialize(archive);
        source->CBackground::Serialize(archive);
        // A fresh text format is written here, without the multi-line flag of the group. The flag
        // checked after loading must therefore come from the block format.
        CPtr<CTextFormatInfoImpl> textFormat(new CTextFormatInfoImpl);
        textFormat->Serialize(archive);
        source->GetFormatedText()->GetCharFormat()->Serialize(archive);
        // One paragraph follows, with its format and then its number of characters.
        archive << std::int32_t(1);
        CPtr<CParagraphFormatInfoImpl> paragraph(new CParagraphFormatInfoImpl);
        paragraph->Serialize(archive);
        archive << std::int32_t(2);
        // Every character is stored as its format followed by a 16-bit code, and the count of 2
        // above has to match this loop.
        for (char16_t c : {u'G', u'2'}) {
            source->GetFormatedText()->GetCharFormat()->Serialize(archive);
            archive << static_cast<std::uint16_t>(c);
        }
        source->SerializeLineFormat(archive);
    });
    CPtr<CGroupBlock> group = Construct<CGroupBlock>(BT_Group);
    EXPECT_EQ(Load(group.Ptr(), version4), 0);
    EXPECT_EQ(group->GetText(), CUnicodeString(u"G2"));
    EXPECT_TRUE(group->IsMultiline());
    EXPECT_EQ(group->GetFormatedText()->GetTextFormat()->GetAttributes() & TextAttributeMultiline,
        TextAttributeMultiline);
    EXPECT_EQ(group->GetLineWidth(), 33);

    // A vertical alignment no text has is damage; the caption stays as it was.
    const CBytes damaged = testbytes::StoreBytes([&](KV::CArchive& archive) {
        // Follows the version 3 layout up to its last value, so the refusal must come from the
        // alignment and not from anything before it.
        archive << std::int32_t(3) << std::int32_t(0);
        source->CBaseBlock::Serialize(archive);
        legacyTextFormat(archive);
        source->SerializeLineFormat(archive);
        archive << CUnicodeString(u"Old");
        source->CBackground::Serialize(archive);
        archive.WriteSmallValue(3);
    });
    CPtr<CGroupBlock> refused = Construct<CGroupBlock>(BT_Group);
    ExpectRefused(refused.Ptr(), damaged);
    // "Old" stands in the archive ahead of the bad alignment and has already been read by then.
    // The group must still show its first caption, so a refused archive may not leave half of its
    // text behind.
    EXPECT_EQ(refused->GetText(), CUnicodeString(u"Group"));
}

} // namespace
