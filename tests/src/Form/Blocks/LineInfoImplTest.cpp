// The line format and corner parts, seen through the frame and separator
// blocks that derive from them: defaults, undo (snapshots restored together,
// the stored colour restored in any colour mode, merging), notifications,
// copying, and the line format's archive of every version.
#include "BlockKindsTestTools.h"

#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/SeparatorBlock.h"

using KV::CPtr;
using KV::CRect;
using kindtest::CBytes;

namespace {

// Blocks from Create come back as raw pointers that the tests do not own, while Construct hands
// over a CPtr whose release can end the block. Undo and notifications are tested on created
// blocks; constructed ones serve for defaults, as archive targets and as a copy source.
class LineFormat : public kindtest::CKindFixture {
protected:
    CSeparatorBlock* NewSeparator() { return Create<CSeparatorBlock>(BT_Separator, CRect(100, 100, 600, 110)); }
    CFrameBlock* NewFrame() { return Create<CFrameBlock>(BT_Frame, CRect(100, 200, 600, 500)); }
};

// A separator archive of version 1 whose line format part is written by
// lineFormat, the rest taken from the source separator.
CBytes separatorWithLineFormat(CSeparatorBlock* source, const std::function<void(KV::CArchive&)>& lineFormat)
{
    // The parts must come in the order the separator reads them: version, base block, direction
    // value, line format. Nothing is written after the line format, so a writer that stops early
    // leaves the archive ending right there.
    return testbytes::StoreBytes([&](KV::CArchive& archive) {
        archive << std::int32_t(1);
        // The qualified call bypasses virtual dispatch and writes the base part alone. An
        // unqualified one would add the separator's own line format ahead of the one under test.
        source->CStaticBaseBlock::Serialize(archive);
        archive.WriteSmallValue(SD_Horizontal);
        lineFormat(archive);
    });
}

} // namespace

TEST_F(LineFormat, ANewLineIsSolidHalfAMillimetreWideAndBlackAndANewCornerIsNormal)
{
    CPtr<CSeparatorBlock> separator = Construct<CSeparatorBlock>(BT_Separator);
    EXPECT_EQ(separator->GetLineStyle(), LS_Solid);
    // Widths count hundredths of a millimetre: 50 is the half millimetre of the test's name, and
    // the 120 used further down is 1.2 mm.
    EXPECT_EQ(separator->GetLineWidth(), 50);
    EXPECT_EQ(separator->GetLineColor()->GetStoredValue(), CColorValue(DC_Black, 0));
    EXPECT_EQ(separator->GetLineColor()->GetColorSystem(), page->GetColorSystem());

    CPtr<CFrameBlock> frame = Construct<CFrameBlock>(BT_Frame);
    EXPECT_EQ(frame->GetCornerStyle(), CS_Normal);
    EXPECT_EQ(frame->GetCornerRadius(), 0);

    // The colour leaves the page's colour system with its block.
    CPtr<CColorInfo> color(separator->GetLineColor());
    // The extra CPtr keeps the colour object alive past its block; without it the next check would
    // read a destroyed object.
    separator.Release();
    EXPECT_EQ(color->GetColorSystem(), nullptr);
}

TEST_F(LineFormat, EachChangeIsOneUndoStepThatRestoresStyleWidthAndColourTogether)
{
    CSeparatorBlock* separator = NewSeparator();
    // Listening starts after the block is made, so nothing from its creation gets into the
    // recorded text.
    kindtest::CChangeRecorder& changes = Listen(separator);

    separator->SetLineStyle(LS_Dash);
    EXPECT_EQ(changes.Text(), "before after");
    {
        // As a property page applies a format: one group.
        CUndoGroupGuard group(stack.Ptr());
        separator->SetLineWidth(120);
        separator->GetLineColor()->SetColorValue(CColorValue(DC_DeepDropout, 0x112233));
    }
    // Grouping joins undo steps, not notifications: style, width and colour have each fired their
    // own pair by now.
    EXPECT_EQ(changes.Text(), "before after before after before after");

    // One undo takes back both width and colour, 120 to 50 and the dropout colour to black, and
    // stops at the dashed style set before the group.
    stack->Undo();
    EXPECT_EQ(separator->GetLineStyle(), LS_Dash);
    EXPECT_EQ(separator->GetLineWidth(), 50);
    EXPECT_EQ(separator->GetLineColor()->GetStoredValue(), CColorValue(DC_Black, 0));
    stack->Undo();
    EXPECT_EQ(separator->GetLineStyle(), LS_Solid);

    stack->Redo();
    stack->Redo();
    EXPECT_EQ(separator->GetLineStyle(), LS_Dash);
    EXPECT_EQ(separator->GetLineWidth(), 120);
    EXPECT_EQ(separator->GetLineColor()->GetStoredValue(), CColorValue(DC_DeepDropout, 0x112233));
}

TEST_F(LineFormat, UndoInBlackWhiteRestoresTheStoredDropoutColourNotTheBlackItShows)
{
    page->GetColorSystem()->SetMode(CM_BlackWhite);
    CSeparatorBlock* separator = NewSeparator();
    CColorInfo* color = separator->GetLineColor();
    color->SetColorValue(CColorValue(DC_MiddleDropout, 0x123456));
    // Precondition of the test: the shown colour has to differ from the stored one, or the check
    // after the undo could not tell which of the two was saved.
    ASSERT_EQ(color->GetColor().Dropout, DC_Black); // as BlackWhite shows it

    // The style change saves a snapshot of the whole line, colour included, and Undo writes it
    // back. A snapshot of the shown colour would turn the stored DC_MiddleDropout into DC_Black
    // here, although only the style was changed.
    separator->SetLineStyle(LS_Dot);
    stack->Undo();
    EXPECT_EQ(separator->GetLineStyle(), LS_Solid);
    EXPECT_EQ(color->GetStoredValue(), CColorValue(DC_MiddleDropout, 0x123456));

    // Leaving black and white shows the stored colour again, so the mode affects the display and
    // not the value.
    page->GetColorSystem()->SetMode(CM_Gray);
    EXPECT_EQ(color->GetColor().Dropout, DC_MiddleDropout);
}

TEST_F(LineFormat, ChangesOfOneLineInsideAGroupUndoToTheStateBeforeTheFirst)
{
    CSeparatorBlock* separator = NewSeparator();
    // Made before the group opens, so that the undo below takes back the line changes without
    // removing this block.
    CFrameBlock* frame = NewFrame();
    {
        CUndoGroupGuard group(stack.Ptr());
        // Style goes from solid to dash to dot and width from 50 to 80. Undo must land on solid
        // and 50; stopping at dash would mean that the later snapshot had won.
        separator->SetLineStyle(LS_Dash);
        separator->SetLineStyle(LS_Dot);
        separator->SetLineWidth(80);
    }
    stack->Undo();
    EXPECT_EQ(separator->GetLineStyle(), LS_Solid);
    EXPECT_EQ(separator->GetLineWidth(), 50);

    // The merge rule itself: only with merging allowed, and only for one line.
    CPtr<IUndoEvent> older(new CLineFormatChangeUndoEvent(separator));
    // These events are built by hand and not put on the stack, so TryMerge can be called with
    // chosen arguments. Its second argument says whether merging is allowed.
    CPtr<IUndoEvent> newer(new CLineFormatChangeUndoEvent(separator));
    CPtr<IUndoEvent> otherLine(new CLineFormatChangeUndoEvent(frame));
    CPtr<IUndoEvent> kept;
    EXPECT_FALSE(older->TryMerge(newer.Ptr(), false, kept));
    EXPECT_FALSE(older->TryMerge(otherLine.Ptr(), true, kept));
    EXPECT_TRUE(older->TryMerge(newer.Ptr(), true, kept));
    // The older event survives a merge because it holds the state before the first change, which
    // is where the joined step must return to.
    EXPECT_EQ(kept, older);
    EXPECT_THROW(CLineFormatChangeUndoEvent(nullptr), KV::CInternalException);
}

TEST_F(LineFormat, CopyingTakesTheStoredColourWhateverTheModeShows)
{
    page->GetColorSystem()->SetMode(CM_BlackWhite);
    CFrameBlock* source = NewFrame();
    CFrameBlock* target = NewFrame();
    source->SetLineStyle(LS_Dot);
    source->SetLineWidth(200);
    source->GetLineColor()->SetColorValue(CColorValue(DC_LightDropout, 0xABCDEF));

    // In black and white a copy made through the shown colour would give the target black; the
    // stored DC_LightDropout with its RGB value has to arrive instead.
    target->CopyLineFormatFrom(source);
    EXPECT_EQ(target->GetLineStyle(), LS_Dot);
    EXPECT_EQ(target->GetLineWidth(), 200);
    EXPECT_EQ(target->GetLineColor()->GetStoredValue(), CColorValue(DC_LightDropout, 0xABCDEF));
    EXPECT_THROW(target->CopyLineFormatFrom(nullptr), KV::CInternalException);
}

TEST_F(LineFormat, CornerChangesAreUndoableAndFireOnlyTheAfterChangeNotification)
{
    CFrameBlock* frame = NewFrame();
    kindtest::CChangeRecorder& changes = Listen(frame);
    // The top state of the undo stack stands in for a count of events: if it is unchanged after
    // the two calls below, setting equal values recorded nothing.
    const int state = stack->GetTopState();

    frame->SetCornerStyle(CS_Normal);
    frame->SetCornerRadius(0);
    EXPECT_EQ(stack->GetTopState(), state);
    EXPECT_EQ(changes.Text(), "");

    frame->SetCornerStyle(CS_InternalRadius);
    frame->SetCornerRadius(300);
    // The line format setters fire "before after" for a change; the corner setters give a single
    // "after". With no group open, style and radius are also two separate undo steps.
    EXPECT_EQ(changes.Text(), "after after");
    stack->Undo();
    EXPECT_EQ(frame->GetCornerRadius(), 0);
    EXPECT_EQ(frame->GetCornerStyle(), CS_InternalRadius);
    stack->Undo();
    EXPECT_EQ(frame->GetCornerStyle(), CS_Normal);

    // A deleted block's corners cannot change.
    frame->MarkDeleted(true);
    // A plain EXPECT_THROW would check the exception's type alone; catching it here lets the test
    // compare the error code too.
    try {
        frame->SetCornerStyle(CS_Radius);
        ADD_FAILURE() << "a deleted corner part changed";
    } catch (const KV::CException& e) {
        EXPECT_TRUE(KV::IsCheckError(e, KV::CError("ERR_EN_OBJECT_DELETED"))) << e.what();
    }
    EXPECT_EQ(frame->GetCornerStyle(), CS_Normal);
    frame->MarkDeleted(false);
}

// The colour exists only once asked for or given another value: meanwhile the
// line stores, loads, copies and undoes as one with its colour, and the page's
// colour system hears no colour for it.
TEST_F(LineFormat, TheColourIsMadeOnlyWhenNeeded)
{
    CColorSystem* system = page->GetColorSystem();
    CPtr<CSeparatorBlock> plain = Construct<CSeparatorBlock>(BT_Separator);
    CPtr<CSeparatorBlock> made = Construct<CSeparatorBlock>(BT_Separator);
    // Counted after both blocks exist, so that the one extra listener below can come from nothing
    // but the colour made on request.
    int listeners = system->GetListenerCount();
    // GetLineColor makes the colour object, while GetStoredLineColor answers without making one.
    // Swapping the two calls would give plain a colour and spoil the comparison of bytes that
    // follows.
    ASSERT_EQ(made->GetLineColor()->GetStoredValue(), plain->GetStoredLineColor());
    EXPECT_EQ(system->GetListenerCount(), listeners + 1);
    EXPECT_EQ(Store(plain.Ptr()), Store(made.Ptr()));

    CSeparatorBlock* lazy = NewSeparator();
    // Counted again because the colour of made is now among the listeners and a new block has been
    // added. From here the count shows whether lazy or plain gets a colour.
    listeners = system->GetListenerCount();
    kindtest::CChangeRecorder& changes = Listen(lazy);
    lazy->SetLineWidth(120);
    made->SetLineWidth(120);
    lazy->CopyLineFormatFrom(made.Ptr());
    stack->Undo();
    stack->Redo();
    EXPECT_EQ(lazy->GetLineWidth(), 120);
    // The archive holds the default black, which plain already stands for without a colour object,
    // so loading it makes none.
    EXPECT_EQ(Load(plain.Ptr(), Store(made.Ptr())), 0);
    EXPECT_EQ(system->GetListenerCount(), listeners);

    // Another colour read makes it, attached and heard, without an undo event;
    // one copied in makes it undoably.
    made->GetLineColor()->SetColorValue(CColorValue(DC_MiddleDropout, 0x123456));
    // Taken after the colour of made has changed, so that the comparison below covers the load
    // alone.
    const int state = stack->GetTopState();
    EXPECT_EQ(Load(plain.Ptr(), Store(made.Ptr())), 0);
    // The count must be checked before the next line, since GetLineColor would itself make a
    // missing colour and hide a load that had not.
    EXPECT_EQ(system->GetListenerCount(), listeners + 1);
    EXPECT_EQ(plain->GetLineColor()->GetStoredValue(), CColorValue(DC_MiddleDropout, 0x123456));
    EXPECT_EQ(stack->GetTopState(), state);
    changes.calls.clear();
    {
        CUndoGroupGuard group(stack.Ptr());
        lazy->CopyLineFormatFrom(made.Ptr());
    }
    EXPECT_EQ(lazy->GetStoredLineColor(), CColorValue(DC_MiddleDropout, 0x123456));
    // Style and width already agree with made, so the copied colour is the one change and gives
    // one pair.
    EXPECT_EQ(changes.Text(), "before after");
    {
        CUndoGroupGuard group(stack.Ptr());
        lazy->GetLineColor()->SetRgbColor(0x654321); // heard by the line
    }
    EXPECT_EQ(changes.Text(), "before after before after");
    // The first undo takes back the RGB value 0x654321, the second the copied colour, which leaves
    // the default black. The single redo then brings back 0x123456 and not 0x654321.
    stack->Undo();
    stack->Undo();
    EXPECT_EQ(lazy->GetStoredLineColor(), CColorValue(DC_Black, 0));
    stack->Redo();
    EXPECT_EQ(lazy->GetStoredLineColor(), CColorValue(DC_MiddleDropout, 0x123456));
}

TEST_F(LineFormat, ArchivesOfVersionsZeroAndOneAreRead)
{
    CSeparatorBlock* source = NewSeparator();
    struct CCase {
        const char* name;
        int version;
        int nestedVersion; // -1: no colour part
        CColorValue expected;
    };
    const CCase cases[] = {
        {"version 0 keeps the default colour", 0, -1, CColorValue(DC_Black, 0x111111)},
        {"version 1 sets the dropout colour and keeps the RGB", 1, 0, CColorValue(DC_MiddleDropout, 0x111111)},
        {"version 1 with a colour part of version 1", 1, 1, CColorValue(DC_MiddleDropout, 0x111111)},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CBytes bytes = separatorWithLineFormat(source, [&](KV::CArchive& archive) {
            archive << std::int32_t(c.version);
            archive.WriteSmallValue(LS_Dot);
            // The width comes first and is checked below. The second number has to be there for
            // the reader to stay in step, but no expectation looks at it.
            archive << std::int32_t(120) << std::int32_t(77);
            if (c.nestedVersion >= 0) {
                archive << std::int32_t(c.nestedVersion);
                archive.WriteSmallValue(DC_MiddleDropout);
                if (c.nestedVersion >= 1) {
                    // A colour part of version 1 carries one more value; the expected colour is
                    // the same as for version 0, so it has no influence on the result.
                    archive.WriteSmallValue(9);
                }
            }
        });
        CPtr<CSeparatorBlock> target = Construct<CSeparatorBlock>(BT_Separator);
        // An RGB value other than the default shows that these versions leave it alone: version 0
        // ends as black with 0x111111, version 1 as DC_MiddleDropout with 0x111111.
        target->GetLineColor()->SetRgbColor(0x111111);
        EXPECT_EQ(Load(target.Ptr(), bytes), 0);
        EXPECT_EQ(target->GetLineStyle(), LS_Dot);
        EXPECT_EQ(target->GetLineWidth(), 120);
        EXPECT_EQ(target->GetLineColor()->GetStoredValue(), c.expected);
    }
}

TEST_F(LineFormat, DamagedAndNewerArchivesAreRefused)
{
    CSeparatorBlock* source = NewSeparator();
    struct CCase {
        const char* name;
        // Writes the line format part alone; separatorWithLineFormat puts a valid separator around
        // it, so the refusal comes from the damage in this part.
        std::function<void(KV::CArchive&)> write;
        const char* error;
    };
    const CCase cases[] = {
        {"a newer version",
            [](KV::CArchive& a) {
                // Version 2 is the one the next case builds on, so 3 is the first number beyond
                // it.
                a << std::int32_t(3);
                a.WriteSmallValue(0);
            },
            "ERR_BAD_ARCHIVE_VERSION"},
        {"a style outside the table",
            [](KV::CArchive& a) {
                a << std::int32_t(2);
                a.WriteSmallValue(4);
                a << std::int32_t(50);
                CColorValue black(DC_Black, 0);
                SerializeColorValue(a, black);
            },
            "ERR_BAD_ARCHIVE"},
        {"a dropout colour outside the table",
            [](KV::CArchive& a) {
                a << std::int32_t(1);
                a.WriteSmallValue(0);
                // Width, second number and colour part version are acceptable here, so the reader
                // gets as far as the dropout value 5 and stumbles over nothing earlier.
                a << std::int32_t(50) << std::int32_t(0) << std::int32_t(0);
                a.WriteSmallValue(5);
            },
            "ERR_BAD_ARCHIVE"},
        {"a cut archive", [](KV::CArchive& a) { a << std::int32_t(2); }, "ERR_BAD_ARCHIVE"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPtr<CSeparatorBlock> target = Construct<CSeparatorBlock>(BT_Separator);
        ExpectRefused(target.Ptr(), separatorWithLineFormat(source, c.write), c.error);
        // The style is still the default after the refusal, even in the cases where the archive
        // broke off or failed later than the style.
        EXPECT_EQ(target->GetLineStyle(), LS_Solid);
    }
}
