// The frame block: its sizes at 300 dots per inch, the rectangles its line
// covers, attribute copying, its colour listener, its XML item text, and its
// archive of every version.
#include "BlockKindsTestTools.h"

#include "Form/Blocks/FrameBlock.h"

using KV::CPtr;
using KV::CRect;
using kindtest::CBytes;

namespace {

// Gives the tests frames on the fixture's page. The usual rectangle is 400 by 200 dots, far larger
// than twice the default line, so its four sides are separate.
class FrameBlock : public kindtest::CKindFixture {
protected:
    CFrameBlock* NewFrame(const CRect& rect = CRect(100, 200, 500, 400)) { return Create<CFrameBlock>(BT_Frame, rect); }
};

// Keeps the order of the rectangles in the text, so a comparison fails on a changed order as well
// as on a changed edge.
std::string rectsText(const KV::CArray<CRect>& rects)
{
    std::string text;
    for (const CRect& r : rects) {
        text += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
            std::to_string(r.bottom) + ")";
    }
    return text;
}

} // namespace

// Line widths are given in hundredths of a millimetre and sizes in dots, so the figures here come
// from a conversion with 2540 hundredths to the inch.
TEST_F(FrameBlock, SizesFollowTheLineWidthAndAClickMakesThirtyByTwentyMillimetres)
{
    CFrameBlock* frame = NewFrame();
    EXPECT_EQ(frame->GetMinSize(), KV::CSize(12, 12)); // a 6-dot line
    // 200 × 300 / 2540 is 23.6, which rounds to 24. The minimum has to follow the width at once,
    // as it is asked for again without any other call.
    frame->SetLineWidth(200);
    EXPECT_EQ(frame->GetMinSize(), KV::CSize(24, 24)); // MulDiv(200, 300, 2540)
    // 30 mm are 354.3 dots and 20 mm are 236.2, both rounded down. The wide line set above has no
    // influence on this size.
    EXPECT_EQ(frame->GetDefaultSize(), KV::CSize(354, 236));

    CPtr<IBlock> clicked = page->CreateBlockAt(BT_Frame, nullptr, nullptr);
    // With no point given, the new block starts at the page's origin and takes the default size.
    EXPECT_EQ(KV::CheckCast<CShellBlock>(clicked)->GetBoundingRect(), CRect(0, 0, 354, 236));
}

// A frame is drawn as four filled sides as long as it is wider and higher than two lines.
// Otherwise the sides would meet, and one rectangle replaces them.
TEST_F(FrameBlock, TheLineCoversFourOverlappingSidesOrTheWholeRectangle)
{
    // Each case names a rectangle and the expected sides in the order left, right, top, bottom.
    // Every side runs the full length, so the corners are covered twice. At 13 by 13 a hole of one
    // dot is left between 6 and 7, while at 12 the frame turns solid.
    struct CCase {
        const char* name;
        CRect rect;
        const char* expected;
    };
    // The default line is 6 dots wide.
    const CCase cases[] = {
        {"a large frame", CRect(100, 200, 500, 400),
            "(100,200,106,400)(494,200,500,400)(100,200,500,206)(100,394,500,400)"},
        {"just wider and higher than two lines", CRect(0, 0, 13, 13), "(0,0,6,13)(7,0,13,13)(0,0,13,6)(0,7,13,13)"},
        {"exactly two lines wide", CRect(0, 0, 12, 100), "(0,0,12,100)"},
        {"exactly two lines high", CRect(0, 0, 100, 12), "(0,0,100,12)"},
    };
    CFrameBlock* frame = NewFrame();
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The same frame is reused for all cases, so the sides must be worked out from the present
        // rectangle on every call.
        frame->SetRegionRect(c.rect);
        KV::CArray<CRect> rects;
        rects.Add(CRect(1, 1, 2, 2)); // emptied first
        frame->GetLineRects(rects);
        EXPECT_EQ(rectsText(rects), c.expected);
    }
    // Corners do not change the sides.
    frame->SetRegionRect(CRect(100, 200, 500, 400));
    // Even a large corner radius leaves the rectangles as they were for square corners, so the
    // first case's text serves again.
    frame->SetCornerStyle(CS_Radius);
    frame->SetCornerRadius(500);
    KV::CArray<CRect> rects;
    frame->GetLineRects(rects);
    EXPECT_EQ(rectsText(rects), cases[0].expected);
}

// Every attribute of the source is moved away from its default first. An attribute that is not
// copied then shows as the target's default, and one that is copied shows as the source's value.
TEST_F(FrameBlock, CopyingAttributesTakesTheLineButNotCornersOrBackground)
{
    CFrameBlock* source = NewFrame();
    CFrameBlock* target = NewFrame();
    source->SetLineStyle(LS_Dash);
    source->SetLineWidth(150);
    source->GetLineColor()->SetDropoutColor(DC_DeepDropout);
    source->SetCornerStyle(CS_InternalRect);
    source->SetCornerRadius(200);
    source->SetSameAsFormBackground(false);
    source->GetColorInfo()->SetDropoutColor(DC_LightDropout);
    // Taken before the copy, since afterwards there would be nothing to compare the background
    // with.
    const CColorValue targetBackground = target->GetColorInfo()->GetStoredValue();

    target->CopyAttributesFrom(source);
    EXPECT_EQ(target->GetLineStyle(), LS_Dash);
    EXPECT_EQ(target->GetLineWidth(), 150);
    EXPECT_EQ(target->GetLineColor()->GetStoredValue().Dropout, DC_DeepDropout);
    EXPECT_EQ(target->GetCornerStyle(), CS_Normal);
    EXPECT_EQ(target->GetCornerRadius(), 0);
    EXPECT_TRUE(target->IsSameAsFormBackground());
    EXPECT_EQ(target->GetColorInfo()->GetStoredValue(), targetBackground);

    // Null is accepted and changes nothing that would raise an error, while a block of an
    // unsuitable kind, here a separator, is an internal error.
    target->CopyAttributesFrom(nullptr);
    EXPECT_THROW(target->CopyAttributesFrom(Create<CShellBlock>(BT_Separator, CRect(0, 0, 100, 10))),
        KV::CInternalException);
}

// The frame owns two colours and listens to both. It has to tell by the object which part is
// changing, because the line and the background send different notifications.
TEST_F(FrameBlock, EachColourReachesItsOwnPartAndAForeignColourIsAnInternalError)
{
    CFrameBlock* frame = NewFrame();
    kindtest::CChangeRecorder& changes = Listen(frame);
    {
        // Colours change inside a group, as the property pages change them.
        CUndoGroupGuard group(stack.Ptr());
        // The line colour counts as a change of the block itself and is heard as a plain "before
        // after" pair.
        frame->GetLineColor()->SetDropoutColor(DC_MiddleDropout);
    }
    EXPECT_EQ(changes.Text(), "before after");
    // The recorder collects calls until it is cleared, so without this the second text would still
    // start with the first pair.
    changes.calls.clear();
    {
        CUndoGroupGuard group(stack.Ptr());
        // The background reports through the mark notifications instead, so a listener can tell
        // the two apart.
        frame->GetColorInfo()->SetDropoutColor(DC_LightDropout);
    }
    EXPECT_EQ(changes.Text(), "before-mark after-mark");

    // Undo brings both back, each through its own part.
    stack->Undo();
    // Two groups were closed above, so two undos are needed. The background returns first, then
    // the line.
    stack->Undo();
    EXPECT_EQ(frame->GetLineColor()->GetStoredValue(), CColorValue(DC_Black, 0));
    EXPECT_EQ(frame->GetColorInfo()->GetStoredValue(), CColorValue(DC_White, 0xFFFFFF));

    // A colour object that belongs to no part of this frame cannot be assigned to either, and null
    // is treated the same way.
    CPtr<CColorInfo> foreign(new CCommonColorInfo(CColorValue(DC_Black, 0)));
    EXPECT_THROW(frame->OnColorInfoChanging(foreign.Ptr()), KV::CInternalException);
    EXPECT_THROW(frame->OnColorInfoChanged(nullptr), KV::CInternalException);
}

// Compares the complete item, so an added, dropped or moved element fails the test.
TEST_F(FrameBlock, TheXmlItemHoldsTheLineRectanglesAndTheLineFormat)
{
    page->GetColorSystem()->SetMode(CM_Gray);
    CFrameBlock* frame = NewFrame();
    frame->GetLineColor()->SetDropoutColor(DC_DeepDropout);
    // The UID belongs to this very frame, so the expected opening is put together from the block
    // and not written as a fixed text.
    const std::string head = "\n<FormItem Type=\"Frame\" UID=\"" + frame->GetIdText().ToUtf8() + "\">";
    // The width appears in dots, 6 for the default line, next to rectangles in the same unit. The
    // text ends after the line format, so closing the item is left to the caller.
    EXPECT_EQ(frame->GetXmlDescription(300).ToUtf8(),
        head +
            "\n<Rects>"
            "\n<Rect l=\"100\" t=\"200\" r=\"106\" b=\"400\"/>"
            "\n<Rect l=\"494\" t=\"200\" r=\"500\" b=\"400\"/>"
            "\n<Rect l=\"100\" t=\"200\" r=\"500\" b=\"206\"/>"
            "\n<Rect l=\"100\" t=\"394\" r=\"500\" b=\"400\"/>"
            "\n</Rects>"
            "\n<LineFormat>\n<Width>6</Width>\n<Style>Solid</Style>\n<LineColor>DeepDropout</LineColor>\n</LineFormat>");
    // Rectangles scale to the resolution asked for.
    EXPECT_NE(frame->GetXmlDescription(150).ToUtf8().find("<Rect l=\"50\" t=\"100\" r=\"53\" b=\"200\"/>"),
        std::string::npos);
}

// Stores a frame whose every part differs from the default, loads it into a fresh one and compares
// both the values and the bytes.
TEST_F(FrameBlock, AnArchiveRoundTripKeepsEveryPart)
{
    CFrameBlock* source = NewFrame();
    source->SetCornerStyle(CS_Radius);
    source->SetCornerRadius(250);
    source->SetSameAsFormBackground(false);
    source->GetColorInfo()->SetColorValue(CColorValue(DC_LightDropout, 0x445566));
    source->SetLineStyle(LS_Dot);
    source->SetLineWidth(75);
    source->GetLineColor()->SetColorValue(CColorValue(DC_MiddleDropout, 0x778899));

    const CBytes bytes = Store(source);
    // An assertion and not an expectation, because the next line reads the first byte and must not
    // run on an empty result.
    ASSERT_GE(bytes.size(), 4u);
    // The version is a 32-bit number stored with its low byte first, so the first byte alone shows
    // it.
    EXPECT_EQ(bytes[0], 3); // the version
    CPtr<CFrameBlock> copy = Construct<CFrameBlock>(BT_Frame);
    EXPECT_EQ(Load(copy.Ptr(), bytes), 0);
    EXPECT_EQ(copy->GetId(), source->GetId());
    EXPECT_EQ(copy->GetBoundingRect(), source->GetBoundingRect());
    EXPECT_EQ(copy->GetCornerStyle(), CS_Radius);
    EXPECT_EQ(copy->GetCornerRadius(), 250);
    EXPECT_FALSE(copy->IsSameAsFormBackground());
    EXPECT_EQ(copy->GetColorInfo()->GetStoredValue(), CColorValue(DC_LightDropout, 0x445566));
    EXPECT_EQ(copy->GetLineStyle(), LS_Dot);
    EXPECT_EQ(copy->GetLineWidth(), 75);
    EXPECT_EQ(copy->GetLineColor()->GetStoredValue(), CColorValue(DC_MiddleDropout, 0x778899));
    // Storing the copy again must give the same bytes, which also covers parts that no getter
    // above looks at.
    EXPECT_EQ(Store(copy.Ptr()), bytes);

    // A copy on the page goes through the same archive.
    CPtr<IBlock> pasted = page->AddBlockCopy(source, false);
    // The corner radius is a good witness here, as copying attributes would leave it out. It
    // arrives because the copy is made through the archive.
    EXPECT_EQ(KV::CheckCast<CFrameBlock>(pasted)->GetCornerRadius(), 250);
}

// Builds archives of the earlier layouts by hand and checks what the loader puts in place of parts
// they do not hold.
TEST_F(FrameBlock, OlderArchivesAreRead)
{
    page->GetColorSystem()->SetMode(CM_Gray);
    // The page gets a colour of its own so that a frame which took the page's colour can be told
    // from one that kept its white default.
    page->GetBackgroundColorInfo()->SetColorValue(CColorValue(DC_LightDropout, 0xEEEEEE));
    CFrameBlock* source = NewFrame();
    source->SetCornerStyle(CS_InternalRect);
    source->SetLineWidth(90);
    // The version 2 check below proves something only if the source follows the page, so the test
    // stops here if it does not.
    ASSERT_TRUE(source->IsSameAsFormBackground());

    // Version 2 holds the same parts as version 3; a background that followed
    // the page's then takes the page's colour and stops following it.
    const CBytes version2 = testbytes::StoreBytes([&](KV::CArchive& archive) {
        // The version comes first, then the corners, the block part, the background and the line
        // format. Each qualified call writes the part of the class it names, and the loader
        // depends on this order.
        archive << std::int32_t(2);
        source->SerializeCornerInfo(archive);
        source->CStaticBaseBlock::Serialize(archive);
        source->CBackground::Serialize(archive);
        source->SerializeLineFormat(archive);
    });
    CPtr<CFrameBlock> frame2 = Construct<CFrameBlock>(BT_Frame);
    EXPECT_EQ(Load(frame2.Ptr(), version2), 0);
    EXPECT_EQ(frame2->GetCornerStyle(), CS_InternalRect);
    // The source followed the page, yet the loaded frame does not. It holds the page's colour as
    // its own value, so a later change of the page would not reach it.
    EXPECT_FALSE(frame2->IsSameAsFormBackground());
    EXPECT_EQ(frame2->GetColorInfo()->GetStoredValue(), CColorValue(DC_LightDropout, 0xEEEEEE));
    EXPECT_EQ(frame2->GetLineWidth(), 90);

    // Versions 1 and 0: block part and line format only.
    const CBytes version1 = testbytes::StoreBytes([&](KV::CArchive& archive) {
        archive << std::int32_t(1);
        source->CStaticBaseBlock::Serialize(archive);
        source->SerializeLineFormat(archive);
    });
    const CBytes version0 = testbytes::StoreBytes([&](KV::CArchive& archive) {
        // Version 0 differs from version 1 in the block part, which is written by the deeper base
        // class.
        archive << std::int32_t(0);
        source->CBaseBlock::Serialize(archive);
        source->SerializeLineFormat(archive);
    });
    // Both versions lack corners and background. The source's corner style must therefore be gone,
    // and the frame follows the page's background as a new one does.
    for (const CBytes* bytes : {&version1, &version0}) {
        CPtr<CFrameBlock> frame = Construct<CFrameBlock>(BT_Frame);
        EXPECT_EQ(Load(frame.Ptr(), *bytes), 0);
        EXPECT_EQ(frame->GetBoundingRect(), source->GetBoundingRect());
        EXPECT_EQ(frame->GetLineWidth(), 90);
        EXPECT_EQ(frame->GetCornerStyle(), CS_Normal);
        EXPECT_TRUE(frame->IsSameAsFormBackground());
    }

    // A corner style outside the table is damage; a newer version is refused.
    const CBytes badCorner = testbytes::StoreBytes([&](KV::CArchive& archive) {
        // The bytes imitate the head of a version 3 archive up to the corners. The value 4 sits
        // where the style is read, and the archive ends after the radius.
        archive << std::int32_t(3) << std::int32_t(0);
        source->CModelNode::Serialize(archive);
        archive.WriteSmallValue(4);
        archive << std::int32_t(0);
    });
    CPtr<CFrameBlock> damaged = Construct<CFrameBlock>(BT_Frame);
    ExpectRefused(damaged.Ptr(), badCorner);
    // These four bytes are the number 4 with its low byte first, one above the version written
    // today. The version alone must be enough for the refusal, as nothing follows it.
    const CBytes newer = {4, 0, 0, 0};
    EXPECT_THROW(Load(damaged.Ptr(), newer), KV::CCheckException);
}
