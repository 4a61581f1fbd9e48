// The block text format: its setters with their hooks and undo snapshots, copying,
// its archive of every version, and the reader that hands the text format of
// older block archives to the formats of a formatted text.
#include "BlockKindsTestTools.h"

#include "Form/Blocks/FormatInfoImpl.h"
#include "Shared/UndoStack/Undoable.h"
#include "TextLayout/TextFormatInfoImpl.h"

#include <functional>
#include <string>

using KV::CPtr;
using KV::CUnicodeString;
using kindtest::CBytes;

namespace {

// A block text format inside an undoable object, as blocks hold it, which
// notes its hooks.
class CTestFormat : public CFormatInfoImpl, public CUndoableImpl {
public:
    // The hooks write into one string, so a test can check their order and number at once: a
    // single change reads "changing changed ".
    void OnFormatChanging() override { hooks += "changing "; }
    void OnFormatChanged() override { hooks += "changed "; }

    // Grows until a test clears it, so clear it before the change under test if earlier changes
    // have already run.
    std::string hooks;
};

// The six values that are stored, undone and copied together, as one comparable value. Escapement
// is not among them, so it has to be checked separately.
struct CSnapshot {
    std::uint32_t attributes;
    std::string fontName;
    int fontSize;
    int horizontal;
    int vertical;
    bool multiline;

    // Compares member by member, the font name as a plain string. "Arial" and "arial" therefore
    // differ, which the letter-case change below relies on.
    bool operator==(const CSnapshot&) const = default;
};

CSnapshot snapshotOf(const IFormatInfo& format)
{
    // The braces fill the snapshot by position, so this order must follow the order of its fields.
    return {format.GetAttributes(), format.GetFontName().ToUtf8(), format.GetFontSize(),
        format.GetHorizontalAlignment(), format.GetVerticalAlignment(), format.IsMultiline()};
}

// Gives each test a fresh format attached to its own empty undo stack, so the state of the stack
// can be compared before and after a change.
class BlockTextFormat : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stack is created by its class name on the next line, so the class has to be
        // registered first.
        RegisterUndoStackClass();
        stack = KV::CreateObject<IUndoStack>(u"UndoStack");
        format = new CTestFormat;
        // The setters record into this stack. A format that is not part of an undoable object
        // refuses changes with an internal error.
        format->SetUndoStack(stack.Ptr());
    }
    // Detaches the format while the stack still exists; the members are released only after this.
    void TearDown() override { format->SetUndoStack(nullptr); }

    // The newest event of the stack as a snapshot event, or null.
    CFormatInfoAttrUndoEvent* LastEvent()
    {
        KV::CPtr<IUndoEvent> event;
        bool insideGroup = false;
        stack->GetLastEvent(event, insideGroup);
        // Keeps the event alive after the local pointer goes, so the returned raw pointer stays
        // valid until the next call replaces it.
        lastEvent = event;
        // The cast also gives null when the newest event is of another kind.
        return dynamic_cast<CFormatInfoAttrUndoEvent*>(event.Ptr());
    }

    CPtr<IUndoStack> stack;
    CPtr<CTestFormat> format;
    CPtr<IUndoEvent> lastEvent;
};

// The bytes of a stored format of the version with the given values; version
// 2 carries a colour part of its own version with one or two values.
CBytes storedFormat(int version, std::int32_t fontSize, int colorPartVersion = 0, std::int32_t multiline = 1)
{
    // The layout is written out by hand instead of through Serialize, so a change of the stored
    // format shows up as a difference. Attributes, font name and alignments are fixed; only the
    // version, size, multi-line value and colour part vary.
    return testbytes::StoreBytes([&](KV::CArchive& archive) {
        archive << std::int32_t(version) << std::uint32_t(FS_Bold | FS_Underline) << CUnicodeString(u"Arial")
                << fontSize << std::int16_t(HA_Centered) << std::int16_t(VA_Bottom);
        if (version >= 3) {
            // From version 3 on, the multi-line value takes one byte.
            archive << static_cast<std::uint8_t>(multiline);
        } else {
            // Older versions store the same value as a 32-bit integer, four bytes wide.
            archive << multiline;
        }
        // The colour part exists in version 2 alone; for other versions the colourPartVersion
        // argument has no effect.
        if (version == 2) {
            archive << std::int32_t(colorPartVersion);
            archive.WriteSmallValue(DC_MiddleDropout);
            if (colorPartVersion == 1) {
                // A second value that the reader must consume although no snapshot shows it; the
                // checks for zero remaining bytes catch a reader that leaves it behind.
                archive.WriteSmallValue(77);
            }
        }
    });
}

} // namespace

TEST_F(BlockTextFormat, ANewFormatHoldsTheDefaults)
{
    EXPECT_EQ(snapshotOf(*format), (CSnapshot{0, "Times New Roman", 12, HA_Left, VA_Centered, false}));
    EXPECT_EQ(format->GetEscapement(), 0);
    // Setting an escapement is accepted but changes nothing: the getter still answers 0 and no
    // undo step appears.
    format->SetEscapement(900);
    EXPECT_EQ(format->GetEscapement(), 0);
    EXPECT_FALSE(stack->CanUndo());
}

TEST_F(BlockTextFormat, EachSetterCallsItsHooksAroundARecordedSnapshotOfTheOldValues)
{
    struct CCase {
        const char* name;
        std::function<void(IFormatInfo&)> change;
        CSnapshot after;
    };
    // The cases build on each other: each starts from the result of the one before, so each
    // expected snapshot carries the earlier changes along. Reordering or inserting a case means
    // adapting all later ones.
    const CCase cases[] = {
        {"attributes", [](IFormatInfo& f) { f.SetAttributes(0, FS_Italic); },
            {FS_Italic, "Times New Roman", 12, HA_Left, VA_Centered, false}},
        {"font name", [](IFormatInfo& f) { f.SetFontName(u"Arial"); },
            {FS_Italic, "Arial", 12, HA_Left, VA_Centered, false}},
        {"font name in another letter case", [](IFormatInfo& f) { f.SetFontName(u"arial"); },
            {FS_Italic, "arial", 12, HA_Left, VA_Centered, false}},
        {"font size", [](IFormatInfo& f) { f.SetFontSize(20); }, {FS_Italic, "arial", 20, HA_Left, VA_Centered, false}},
        {"horizontal", [](IFormatInfo& f) { f.SetHorizontalAlignment(HA_Right); },
            {FS_Italic, "arial", 20, HA_Right, VA_Centered, false}},
        {"vertical", [](IFormatInfo& f) { f.SetVerticalAlignment(VA_Top); },
            {FS_Italic, "arial", 20, HA_Right, VA_Top, false}},
        {"multiline", [](IFormatInfo& f) { f.SetMultiline(true); }, {FS_Italic, "arial", 20, HA_Right, VA_Top, true}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CSnapshot before = snapshotOf(*format);
        format->hooks.clear();
        c.change(*format);
        EXPECT_EQ(format->hooks, "changing changed ");
        EXPECT_EQ(snapshotOf(*format), c.after);
        CFormatInfoAttrUndoEvent* event = LastEvent();
        // Stops the test here, because the next lines dereference the event.
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->GetFontName().ToUtf8(), before.fontName);
        // The event holds the value from before the change: in the font size case it answers 12
        // while the format already has 20.
        EXPECT_EQ(event->GetFontSize(), before.fontSize);
        EXPECT_EQ(event->GetAttributes(), before.attributes);

        // The same value again: no hook, no event.
        const int state = stack->GetTopState();
        format->hooks.clear();
        c.change(*format);
        EXPECT_EQ(format->hooks, "");
        EXPECT_EQ(stack->GetTopState(), state);
    }
}

TEST_F(BlockTextFormat, SetAttributesClearsTheMaskThenAddsTheBits)
{
    // The first argument is cleared, then the second is added: clearing everything and adding 0x2
    // gives 0x2, clearing 0x2 and adding 0x1 gives 0x1, and clearing nothing and adding 0x4 gives
    // 0x5.
    format->SetAttributes(0xFFFFFFFF, 0x2);
    format->SetAttributes(0x2, 0x1);
    EXPECT_EQ(format->GetAttributes(), 0x1u);
    format->SetAttributes(0, 0x4);
    EXPECT_EQ(format->GetAttributes(), 0x5u);
    EXPECT_TRUE(IsFontBold(format.Ptr()));
    EXPECT_TRUE(IsFontUnderline(format.Ptr()));
    EXPECT_FALSE(IsFontItalic(format.Ptr()));
    EXPECT_TRUE(HasAttributeBits(format.Ptr(), 0x5));
    // 0x3 shares bit 0x1 with the value 0x5 but bit 0x2 is missing, so the answer is no: all the
    // asked bits must be set, not just one.
    EXPECT_FALSE(HasAttributeBits(format.Ptr(), 0x3));
}

TEST_F(BlockTextFormat, SizesOutsideTheCharacterRangeAndFormatsOutsideUndoableObjectsAreInternalErrors)
{
    // Zero and MaxFontSize + 1 lie just outside the two ends of the accepted range, 1 to
    // MaxFontSize.
    for (int size : {0, -1, MaxFontSize + 1}) {
        SCOPED_TRACE(size);
        EXPECT_THROW(format->SetFontSize(size), KV::CInternalException);
    }
    // The refused sizes leave the default in place.
    EXPECT_EQ(format->GetFontSize(), 12);

    // A bare format has no undoable object around it, so even a valid change has nowhere to record
    // its snapshot.
    CPtr<CFormatInfoImpl> loose(new CFormatInfoImpl);
    EXPECT_THROW(loose->SetMultiline(true), KV::CInternalException);
    EXPECT_THROW(format->CopyFrom(nullptr), KV::CInternalException);
    EXPECT_THROW(CFormatInfoAttrUndoEvent(nullptr), KV::CInternalException);
}

TEST_F(BlockTextFormat, UndoRestoresAllValuesAndRedoTheChangedOnes)
{
    format->SetAttributes(0, FS_Bold);
    format->SetFontName(u"Courier New");
    format->SetMultiline(true);
    // Taken after three changes, so the undo has to bring back bold, Courier New and multi-line
    // together with size 12, not the defaults.
    const CSnapshot before = snapshotOf(*format);
    format->SetFontSize(30);
    const CSnapshot after = snapshotOf(*format);

    stack->Undo();
    EXPECT_EQ(snapshotOf(*format), before);
    stack->Redo();
    EXPECT_EQ(snapshotOf(*format), after);
    // The events never merge: each change is its own step.
    stack->Undo();
    // The first of these two undos takes back size 30 again, the second the multi-line change. The
    // font name was set one step earlier and must therefore survive.
    stack->Undo();
    EXPECT_FALSE(format->IsMultiline());
    EXPECT_EQ(format->GetFontName(), CUnicodeString(u"Courier New"));
}

TEST_F(BlockTextFormat, CopyingTakesEveryValueThroughTheSetters)
{
    CPtr<CTestFormat> source(new CTestFormat);
    // The source needs a stack of its own for its setters to work, and this keeps its steps out of
    // the stack of the format under test.
    CPtr<IUndoStack> other = KV::CreateObject<IUndoStack>(u"UndoStack");
    source->SetUndoStack(other.Ptr());
    // Each value set here differs from the default. An equal value would call no hook when copied,
    // and the count of six changes below would no longer hold.
    source->SetAttributes(0, FS_StrikeOut);
    source->SetFontName(u"Arial");
    source->SetFontSize(9);
    source->SetHorizontalAlignment(HA_Justified);
    source->SetVerticalAlignment(VA_Bottom);
    source->SetMultiline(true);

    format->CopyFrom(source.Ptr());
    EXPECT_EQ(snapshotOf(*format), snapshotOf(*source));
    std::string sixChanges;
    for (int i = 0; i < 6; ++i) {
        sixChanges += "changing changed ";
    }
    EXPECT_EQ(format->hooks, sixChanges);
    // The other stack was declared after the source and is released before it, so the source is
    // detached first.
    source->SetUndoStack(nullptr);
}

TEST_F(BlockTextFormat, TheArchiveRoundTripsAndEveryOlderVersionIsRead)
{
    format->SetAttributes(0, FS_Bold | FS_Underline);
    format->SetFontName(u"Arial");
    format->SetFontSize(40);
    format->SetHorizontalAlignment(HA_Centered);
    format->SetVerticalAlignment(VA_Bottom);
    format->SetMultiline(true);
    const CBytes bytes = testbytes::StoreBytes([&](KV::CArchive& archive) { format->Serialize(archive); });
    // Storing writes version 3, byte for byte as laid out by hand.
    EXPECT_EQ(bytes, storedFormat(3, 40));

    // One expectation serves all versions, since they differ in widths and in the colour part,
    // which a block format does not expose here.
    const CSnapshot expected{FS_Bold | FS_Underline, "Arial", 40, HA_Centered, VA_Bottom, true};
    const std::pair<const char*, CBytes> versions[] = {
        {"version 3", bytes},
        {"version 1", storedFormat(1, 40)},
        {"version 0", storedFormat(0, 40)},
        {"version 2 with a colour part of version 0", storedFormat(2, 40, 0)},
        {"version 2 with a colour part of version 1", storedFormat(2, 40, 1)},
    };
    for (const auto& [name, stored] : versions) {
        SCOPED_TRACE(name);
        CPtr<CTestFormat> loaded(new CTestFormat);
        // Attached on purpose: without a stack, a load that recorded undo steps would go
        // unnoticed.
        loaded->SetUndoStack(stack.Ptr());
        const int state = stack->GetTopState();
        testbytes::LoadBytes(stored, [&](KV::CArchive& archive) {
            loaded->Serialize(archive);
            // Shows that the wider multi-line value and the trailing colour values of older
            // versions were read to the end.
            EXPECT_EQ(archive.Remaining(), 0);
        });
        EXPECT_EQ(snapshotOf(*loaded), expected);
        // Loading records and tells nothing.
        EXPECT_EQ(loaded->hooks, "");
        EXPECT_EQ(stack->GetTopState(), state);
        loaded->SetUndoStack(nullptr);
    }
}

TEST_F(BlockTextFormat, DamagedArchivesAreRefusedAndLeaveTheFormatAsItWas)
{
    CBytes cutShort = storedFormat(3, 12);
    // The last byte of a version 3 archive is the multi-line value, so everything before it is
    // still readable.
    cutShort.pop_back();
    const std::pair<const char*, CBytes> damaged[] = {
        {"font size 0", storedFormat(3, 0)},
        {"font size above the range", storedFormat(3, MaxFontSize + 1)},
        {"multi-line byte 2", storedFormat(3, 12, 0, 2)},
        {"a colour outside the dropout colours", testbytes::StoreBytes([](KV::CArchive& archive) {
             // Written by hand because storedFormat always uses an accepted colour. The other
             // values are acceptable ones, so the 9 is what the reader has to refuse.
             archive << std::int32_t(2) << std::uint32_t(0) << CUnicodeString(u"Arial") << std::int32_t(10)
                     << std::int16_t(0) << std::int16_t(0) << std::int32_t(0) << std::int32_t(0);
             archive.WriteSmallValue(9);
         })},
        {"cut short", cutShort},
    };
    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        // Caught by hand instead of with EXPECT_THROW, because the error itself is checked and not
        // just the type of the exception.
        try {
            testbytes::LoadBytes(bytes, [&](KV::CArchive& archive) { format->Serialize(archive); });
            ADD_FAILURE() << "the archive was read";
        } catch (const KV::CException& e) {
            EXPECT_TRUE(KV::IsCheckError(e, KV::CError("ERR_BAD_ARCHIVE"))) << e.what();
        }
        // The damaged archives carry Arial, and most of them bold and underline, ahead of the bad
        // value. A reader that assigned values as it went would leave these behind, so all values
        // must be read and checked before the first is taken over.
        EXPECT_EQ(snapshotOf(*format), (CSnapshot{0, "Times New Roman", 12, HA_Left, VA_Centered, false}));
    }
    // These bytes are the version number 4, lowest byte first: one above the version that
    // Serialize writes.
    const CBytes newer = {4, 0, 0, 0};
    EXPECT_THROW(testbytes::LoadBytes(newer, [&](KV::CArchive& archive) { format->Serialize(archive); }),
        KV::CCheckException);
}

TEST_F(BlockTextFormat, TheLegacyReaderHandsEachValueToTheTextFormats)
{
    CPtr<CTextFormatInfoImpl> textFormat(new CTextFormatInfoImpl);
    CPtr<CParagraphFormatInfoImpl> paragraphFormat(new CParagraphFormatInfoImpl);
    CPtr<CCharFormatInfoImpl> charFormat(new CCharFormatInfoImpl);
    // Version 2 with the longer colour part is the fullest layout, so one archive reaches all
    // three text formats.
    testbytes::LoadBytes(storedFormat(2, 40, 1), [&](KV::CArchive& archive) {
        ReadLegacyTextFormat(format.Ptr(), textFormat.Ptr(), paragraphFormat.Ptr(), charFormat.Ptr(), archive);
        EXPECT_EQ(archive.Remaining(), 0);
    });
    // The block format is filled as well, with the same values that a plain load gives it.
    EXPECT_EQ(snapshotOf(*format), (CSnapshot{FS_Bold | FS_Underline, "Arial", 40, HA_Centered, VA_Bottom, true}));
    EXPECT_EQ(charFormat->GetAttributes(), FS_Bold | FS_Underline);
    EXPECT_EQ(charFormat->GetFontName(), CUnicodeString(u"Arial"));
    EXPECT_EQ(charFormat->GetFontSize(), 40);
    // The first value of the colour part ends up in the character format; the block format has no
    // place for it.
    EXPECT_EQ(charFormat->GetColor()->GetStoredValue().Dropout, DC_MiddleDropout);
    EXPECT_EQ(paragraphFormat->GetAlignment(), PA_Center);
    EXPECT_EQ(textFormat->GetVerticalAlignment(), TVA_Bottom);
    // Masked, because only the multi-line bit comes from the archive and other attribute bits are
    // not the subject here.
    EXPECT_EQ(textFormat->GetAttributes() & TextAttributeMultiline, TextAttributeMultiline);
}

TEST_F(BlockTextFormat, TheLegacyReaderMapsAlignmentCodesAndLeavesJustifiedToTheParagraph)
{
    struct CCase {
        // Declared with the width in which the archive stores alignments, so streaming them below
        // writes two bytes each.
        std::int16_t horizontal;
        std::int16_t vertical;
        int paragraph;
        int text;
    };
    // The formats start at PA_Right and TVA_Center, so that "unchanged" shows.
    // Codes that are no alignment are damage (the archive tests of every kind).
    const CCase cases[] = {
        {HA_Left, VA_Top, PA_Left, TVA_Top},
        {HA_Right, VA_Bottom, PA_Right, TVA_Bottom},
        {HA_Centered, VA_Centered, PA_Center, TVA_Center},
        {HA_Justified, VA_Top, PA_Right, TVA_Top},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.horizontal);
        CPtr<CTextFormatInfoImpl> textFormat(new CTextFormatInfoImpl);
        textFormat->SetVerticalAlignment(TVA_Center);
        CPtr<CParagraphFormatInfoImpl> paragraphFormat(new CParagraphFormatInfoImpl);
        // For justified text the paragraph must still answer PA_Right afterwards, while the block
        // format itself takes HA_Justified and the vertical alignment is handed on as usual.
        paragraphFormat->SetAlignment(PA_Right);
        const CBytes bytes = testbytes::StoreBytes([&](KV::CArchive& archive) {
            // A version 3 layout written out here because storedFormat fixes both alignments. The
            // closing false supplies the one-byte multi-line value.
            archive << std::int32_t(3) << std::uint32_t(0) << CUnicodeString(u"Arial") << std::int32_t(10)
                    << c.horizontal << c.vertical << false;
        });
        testbytes::LoadBytes(bytes, [&](KV::CArchive& archive) {
            ReadLegacyTextFormat(format.Ptr(), textFormat.Ptr(), paragraphFormat.Ptr(), nullptr, archive);
        });
        EXPECT_EQ(format->GetHorizontalAlignment(), c.horizontal);
        EXPECT_EQ(format->GetVerticalAlignment(), c.vertical);
        EXPECT_EQ(paragraphFormat->GetAlignment(), c.paragraph);
        EXPECT_EQ(textFormat->GetVerticalAlignment(), c.text);
    }

    // Only the block format is required; storing is an internal error.
    testbytes::LoadBytes(storedFormat(3, 16), [&](KV::CArchive& archive) {
        ReadLegacyTextFormat(format.Ptr(), nullptr, nullptr, nullptr, archive);
    });
    EXPECT_EQ(format->GetFontSize(), 16);
    // The reader works in one direction only, so an archive opened for storing is refused even
    // though the arguments are otherwise valid.
    EXPECT_THROW(testbytes::StoreBytes([&](KV::CArchive& archive) {
        ReadLegacyTextFormat(format.Ptr(), nullptr, nullptr, nullptr, archive);
    }),
        KV::CInternalException);
}
