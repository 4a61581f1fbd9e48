// The colour system of a page: palettes, darkness and dropout tests, the
// undoable mode change with its listeners, the palette override and archives.
#include "Form/GreyScalePalette.h"

#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UndoStack/Undoable.h"

#include "kv/Archive.h"
#include "kv/File.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using KV::CPtr;
using KV::rational;

// A page as far as the colour system needs one: an undoable object with a stack.
class CTestPage : public CUndoableImpl {
};

// Turns each notification into a short text with the numbers of the modes, so a test can compare
// the kind, the order and the arguments of all calls with one vector. The numbers are Gray 0,
// BlackWhite 1, Orange 2, Red 3, Green 4 and Color 5.
class CSystemListener : public IColorSystemNotification {
public:
    void OnColorModeChanging(CColorSystem* system, TColorMode newMode) override
    {
        // The mode is read back from the system inside the callback. "changing 3 at 1" therefore
        // proves that listeners hear of the change while the old mode is still in place.
        calls.push_back("changing " + std::to_string(newMode) + " at " + std::to_string(system->GetMode()));
    }
    void OnColorModeChanged(CColorSystem* system, TColorMode oldMode) override
    {
        // The palette is read here as well, so the text shows that it has already followed the
        // mode by the time this call arrives.
        calls.push_back("changed " + std::to_string(oldMode) + " palette " +
            std::to_string(system->GetPalette().Palette));
    }
    void OnConvertColors(CColorSystem* system, TColorMode oldMode, TColorMode newMode) override
    {
        calls.push_back("convert " + std::to_string(oldMode) + " " + std::to_string(newMode));
    }
    std::vector<std::string> calls;
};

// The members are built before the constructor body and destroyed in reverse order. The listener
// goes first, then the system, the stack and the page.
struct PageFixture : ::testing::Test {
    PageFixture()
    {
        // The stack is given to the page, not to the system. The system finds it through its owner
        // when a mode change has to be recorded.
        page->SetUndoStack(stack.Ptr());
        system->Advise(&listener, 0);
    }
    // The system was given the bare address of a member that is destroyed before it, so the
    // listener has to be taken out first.
    ~PageFixture() override { system->Unadvise(&listener); }

    CPtr<CTestPage> page{new CTestPage};
    CPtr<CUndoStack> stack{new CUndoStack};
    // Must stay below the page, because the initializer reads the page pointer.
    CPtr<CColorSystem> system{new CColorSystem(page.Ptr())};
    CSystemListener listener;
};

TEST(ColorPalette, PaletteTable)
{
    // The expected colours are indexed by the dropout colour, from DC_White at 0 to DC_Black at 4.
    // A COLORREF holds blue, green and red from the high byte down, so 0x407FFC is red FC, green
    // 7F, blue 40.
    struct Case {
        CColorPalette palette;
        COLORREF colors[5];
    } cases[] = {
        {CColorPalette(CP_Orange), {0xFFFFFF, 0xD9E6FF, 0xA0BFFE, 0x407FFC, 0x000000}},
        {CColorPalette(CP_Red), {0xFFFFFF, 0xD4D9FE, 0x92A0FD, 0x2540FA, 0x000000}},
        {CColorPalette(CP_Green), {0xFFFFFF, 0xF0F8EA, 0xD8EDCB, 0xB0DA96, 0x000000}},
        // Grey: 229.5 goes up to 230.
        {CColorPalette(CP_Grey), {0xFFFFFF, 0xE6E6E6, 0xCCCCCC, 0x999999, 0x000000}},
        // The grey palette ignores the variant without Black.
        {CColorPalette(CP_Grey, PV_NoBlack), {0xFFFFFF, 0xE6E6E6, 0xCCCCCC, 0x999999, 0x000000}},
        {CColorPalette(CP_Orange, PV_NoBlack), {0xFFFFFF, 0xCCCCCC, 0x808080, 0x000000, 0x000000}},
        {CColorPalette(CP_Green, PV_BlackOnly), {0xFFFFFF, 0xF0F8EA, 0xD8EDCB, 0xB0DA96, 0x000000}},
    };
    for (const Case& c : cases) {
        // The dropout colour is a plain integer type, which is why it can be counted up here and
        // why values such as 5 and -1 can be passed below.
        for (TDropoutColor d = DC_White; d <= DC_Black; ++d) {
            EXPECT_EQ(GetPaletteColor(d, c.palette), c.colors[d])
                << "palette " << c.palette.Palette << " variant " << c.palette.Variant << " colour " << d;
            // Device contexts are true-colour: a device context changes nothing.
            int dc = 0;
            EXPECT_EQ(ColorToDeviceColor(d, c.palette, &dc), c.colors[d]);
        }
    }
    EXPECT_EQ(CColorPalette(CP_Red, PV_NoBlack), CColorPalette(CP_Red, PV_NoBlack));
    // A palette built from its number alone gets the variant that draws everything. Many expected
    // values below rely on this short form.
    EXPECT_EQ(CColorPalette(CP_Red).Variant, PV_AllDrawn);

    // The colour must lie in 0..4 and the palette number in 0..3. Both ends of the colour range
    // are tried, and the variant without Black is tried separately because it takes its colours
    // from another table row.
    EXPECT_THROW(GetPaletteColor(5, CColorPalette(CP_Grey)), KV::CInternalException);
    EXPECT_THROW(GetPaletteColor(-1, CColorPalette(CP_Orange)), KV::CInternalException);
    EXPECT_THROW(GetPaletteColor(5, CColorPalette(CP_Orange, PV_NoBlack)), KV::CInternalException);
    EXPECT_THROW(GetPaletteColor(DC_White, CColorPalette(4)), KV::CInternalException);
}

TEST(ColorPalette, DarknessAndGrey)
{
    // These five fractions are the source of the grey palette: 1/10 gives 255 * 9/10 = 229.5,
    // rounded to 230 or 0xE6, 1/5 gives 204 or 0xCC, and 2/5 gives 153 or 0x99.
    EXPECT_EQ(GetDropoutDarkness(DC_White), rational(0));
    EXPECT_EQ(GetDropoutDarkness(DC_LightDropout), rational(1, 10));
    EXPECT_EQ(GetDropoutDarkness(DC_MiddleDropout), rational(1, 5));
    EXPECT_EQ(GetDropoutDarkness(DC_DeepDropout), rational(2, 5));
    EXPECT_EQ(GetDropoutDarkness(DC_Black), rational(1));
    EXPECT_THROW(GetDropoutDarkness(5), KV::CInternalException);

    // The grey level is 255 * (1 - darkness), with halves rounded up, and is repeated in all three
    // channels. For 1/2 that is 127.5, so 128 or 0x80; for 1/255 it is exactly 254 or 0xFE. A
    // darkness outside 0..1 is brought to the nearer end instead of being refused.
    struct Case {
        rational darkness;
        COLORREF grey;
    } cases[] = {
        {rational(0), 0xFFFFFF},
        {rational(1), 0x000000},
        {rational(3, 2), 0x000000}, // clamped
        {rational(-1, 2), 0xFFFFFF},
        {rational(1, 2), 0x808080}, // 127.5 goes up
        {rational(1, 10), 0xE6E6E6},
        {rational(1, 255), 0xFEFEFE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DarknessToGrey(c.darkness), c.grey) << c.darkness.Numerator() << "/" << c.darkness.Denominator();
    }
}

TEST(ColorPalette, Variants)
{
    const CColorPalette all(CP_Orange, PV_AllDrawn);
    const CColorPalette blackOnly(CP_Orange, PV_BlackOnly);
    const CColorPalette noBlack(CP_Orange, PV_NoBlack);
    // Taken together, the two narrower variants split the colours: Black belongs to one of them
    // and the other four colours to the other, with no colour in both.
    for (TDropoutColor d = DC_White; d <= DC_Black; ++d) {
        EXPECT_TRUE(IsDrawnInVariant(all, d));
        EXPECT_EQ(IsDrawnInVariant(blackOnly, d), d == DC_Black);
        EXPECT_EQ(IsDrawnInVariant(noBlack, d), d != DC_Black);
    }
    // Unlike a darkness out of range, an unknown variant is an error and is not mapped to a
    // neighbour.
    EXPECT_THROW(IsDrawnInVariant(CColorPalette(CP_Orange, 3), DC_Black), KV::CInternalException);

    // The rows show that the two colours play different roles. Without Black, a first colour of
    // Black means the pair is not drawn and both values stay as they were, while a second colour
    // of Black is replaced by the first one. With only Black, any other colour in these rows turns
    // white and the pair is still drawn.
    struct Case {
        int variant;
        TDropoutColor first, second;
        bool drawn;
        TDropoutColor firstAfter, secondAfter;
    } cases[] = {
        {PV_AllDrawn, DC_LightDropout, DC_Black, true, DC_LightDropout, DC_Black},
        {PV_BlackOnly, DC_LightDropout, DC_Black, true, DC_White, DC_Black},
        {PV_BlackOnly, DC_Black, DC_DeepDropout, true, DC_Black, DC_White},
        {PV_NoBlack, DC_Black, DC_LightDropout, false, DC_Black, DC_LightDropout},
        {PV_NoBlack, DC_MiddleDropout, DC_Black, true, DC_MiddleDropout, DC_MiddleDropout},
        {PV_NoBlack, DC_MiddleDropout, DC_White, true, DC_MiddleDropout, DC_White},
    };
    for (const Case& c : cases) {
        // The function changes its arguments in place, so it works on copies and the table row
        // stays intact for the comparison.
        TDropoutColor first = c.first;
        TDropoutColor second = c.second;
        EXPECT_EQ(ApplyVariantToDropoutPair(CColorPalette(CP_Red, c.variant), first, second), c.drawn);
        EXPECT_EQ(first, c.firstAfter);
        EXPECT_EQ(second, c.secondAfter);
    }
}

TEST(ColorPalette, DropoutColorSets)
{
    // The index picks one of five fixed sets: all colours, White with Black, White with
    // LightDropout, Black alone, White alone.
    struct Case {
        int index;
        std::vector<int> members;
    } cases[] = {
        {0, {0, 1, 2, 3, 4}}, {1, {0, 4}}, {2, {0, 1}}, {3, {4}}, {4, {0}},
    };
    for (const Case& c : cases) {
        KV::CArray<int> list;
        // The 9 is no dropout colour. It stands in front to show that existing entries survive,
        // which is why the expected size and the read position below are both one higher.
        list.Add(9); // the members are appended
        GetDropoutColorList(GetDropoutColorSet(c.index), list);
        // Has to stop the test on a mismatch, since the loop below would otherwise read past the
        // end of a list that is too short.
        ASSERT_EQ(list.Size(), static_cast<int>(c.members.size()) + 1) << c.index;
        for (std::size_t i = 0; i < c.members.size(); ++i) {
            EXPECT_EQ(list[static_cast<int>(i) + 1], c.members[i]) << c.index;
        }
    }
    EXPECT_THROW(GetDropoutColorSet(5), KV::CInternalException);
    EXPECT_THROW(GetDropoutColorSet(-1), KV::CInternalException);

    // A list of colours closed by the end marker 5. The order does not matter: 4, 0 gives the set
    // of White and Black.
    const int whiteBlack[] = {4, 0, 5};
    const CDropoutColorSet set = BuildDropoutColorSet(whiteBlack);
    EXPECT_TRUE(set.Has(DC_White));
    EXPECT_TRUE(set.Has(DC_Black));
    EXPECT_EQ(set.Count(), 2);
    // The end marker stops the list: later entries are not read.
    const int endsEarly[] = {1, 5, 7};
    EXPECT_EQ(BuildDropoutColorSet(endsEarly).Count(), 1);
    // A 6 is neither a colour nor the end marker, and it is reached before the 5, so the list is
    // refused although its first entry is good.
    const int badEntry[] = {1, 6, 5};
    EXPECT_THROW(BuildDropoutColorSet(badEntry), KV::CInternalException);
    // The 5 stands only in the seventh place, after all five colours and a repeated 0, and that is
    // too late to count as the end.
    const int noEnd[] = {0, 1, 2, 3, 4, 0, 5};
    EXPECT_THROW(BuildDropoutColorSet(noEnd), KV::CInternalException);
    // A list that runs out before any end marker is refused too.
    const int shortNoEnd[] = {0, 1};
    EXPECT_THROW(BuildDropoutColorSet(shortNoEnd), KV::CInternalException);
}

TEST(ColorPalette, DropoutValues)
{
    // Outside full colour the dropout part decides and the RGB part has no say: MiddleDropout
    // stays even with a pure white RGB colour, while White and LightDropout drop out even with a
    // black one.
    struct Case {
        CColorValue value;
        TColorMode mode;
        bool dropsOut;
    } cases[] = {
        {{DC_White, 0}, CM_Gray, true},
        {{DC_LightDropout, 0}, CM_BlackWhite, true},
        {{DC_MiddleDropout, 0xFFFFFF}, CM_Orange, false},
        {{DC_Black, 0xFFFFFF}, CM_Green, false},
        // In full colour only the RGB colour counts: m >= 230 drops out.
        {{DC_Black, 0xE6E6E6}, CM_Color, true},
        {{DC_White, 0xE5E5E5}, CM_Color, false},
        {{DC_White, 0x000000}, CM_Color, false},
        {{DC_Black, 0xFFFFFF}, CM_Color, true},
        // (255 + 255 + 180) div 3 = 230; (255 + 255 + 179) div 3 = 229.
        {{DC_Black, 0xB4FFFF}, CM_Color, true},
        {{DC_Black, 0xB3FFFF}, CM_Color, false},
    };
    for (const Case& c : cases) {
        // The mean of the three channels is a whole-number division, so the limit falls between
        // 0xE6 = 230, which drops out, and 0xE5 = 229, which stays.
        EXPECT_EQ(IsDropoutValue(c.value, c.mode), c.dropsOut)
            << c.value.Dropout << " " << std::hex << c.value.Rgb << " mode " << c.mode;
    }
}

TEST(ColorPalette, FindExactDropoutColor)
{
    TDropoutColor found = -1;
    EXPECT_TRUE(FindExactDropoutColor(CColorPalette(CP_Grey), 0xFFFFFF, found));
    EXPECT_EQ(found, DC_White);
    EXPECT_TRUE(FindExactDropoutColor(CColorPalette(CP_Grey), 0x999999, found));
    EXPECT_EQ(found, DC_DeepDropout);
    EXPECT_TRUE(FindExactDropoutColor(CColorPalette(CP_Orange), 0xD9E6FF, found));
    EXPECT_EQ(found, DC_LightDropout);
    // Reset to a value that is no colour, so that the check after the failed search can tell an
    // untouched result from one that was overwritten.
    found = -1;
    // Pure red in COLORREF order. No entry of the grey palette equals it, and there is no search
    // for the nearest colour.
    EXPECT_FALSE(FindExactDropoutColor(CColorPalette(CP_Grey), 0x0000FF, found));
    EXPECT_EQ(found, -1);
    // Variant 2 shows DeepDropout and Black both as black: the first match wins.
    EXPECT_TRUE(FindExactDropoutColor(CColorPalette(CP_Orange, PV_NoBlack), 0x000000, found));
    // The search goes from low numbers to high ones, so 3 is met before 4. Turning a colour into
    // RGB and back is thus not exact in this variant.
    EXPECT_EQ(found, DC_DeepDropout);
}

TEST(ColorSystem, NewSystem)
{
    // A system may be built without an owner. It then has no layout and no undo stack, but it
    // still starts with a valid mode and a palette to match.
    CPtr<CColorSystem> system(new CColorSystem(nullptr));
    EXPECT_EQ(system->GetMode(), CM_BlackWhite);
    EXPECT_EQ(system->GetPalette(), CColorPalette(CP_Grey, PV_AllDrawn));
    EXPECT_EQ(system->GetLayout(), nullptr);
    EXPECT_EQ(system->GetUndoStack(), nullptr);
}

TEST_F(PageFixture, SetModeRecordsAndNotifies)
{
    system->SetMode(CM_Red);
    EXPECT_EQ(system->GetMode(), CM_Red);
    EXPECT_EQ(system->GetPalette(), CColorPalette(CP_Red));
    // Mode 3 is Red and 1 is BlackWhite, and the red palette also has number 1. The two modes are
    // given in opposite roles: the first call carries the new one, the second the old one.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"changing 3 at 1", "changed 1 palette 1"}));
    CPtr<IUndoEvent> last;
    bool insideGroup = true;
    ASSERT_TRUE(stack->GetLastEvent(last, insideGroup));
    auto* event = dynamic_cast<CColorSystemUndoEvent*>(last.Ptr());
    ASSERT_NE(event, nullptr);
    // The event keeps the mode from before the change, because that is what Undo has to put back.
    EXPECT_EQ(event->GetMode(), CM_BlackWhite);
    EXPECT_EQ(event->GetSystem(), system.Ptr());

    // The current mode again: nothing recorded, nobody told.
    listener.calls.clear();
    // The top state of the stack serves as a mark: if it is the same after the call, no event was
    // added.
    const int state = stack->GetTopState();
    system->SetMode(CM_Red);
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(stack->GetTopState(), state);

    stack->Undo();
    EXPECT_EQ(system->GetMode(), CM_BlackWhite);
    EXPECT_EQ(system->GetPalette().Palette, CP_Grey);
    // Undo sends the same pair of notifications as a direct change, so listeners need no special
    // case for it. The old mode is now 3, and palette 3 is the grey one.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"changing 1 at 3", "changed 3 palette 3"}));
    stack->Redo();
    EXPECT_EQ(system->GetMode(), CM_Red);
}

TEST_F(PageFixture, PaletteFollowsTheMode)
{
    // Indexed by the mode number, so the order is Gray, BlackWhite, Orange, Red, Green, Color. The
    // three modes without a tint of their own share the grey palette.
    const int palettes[] = {CP_Grey, CP_Grey, CP_Orange, CP_Red, CP_Green, CP_Grey};
    // BlackWhite comes last on purpose for the part below, which expects this mode to be still in
    // force after the refused calls.
    for (TColorMode mode : {CM_Gray, CM_Orange, CM_Red, CM_Green, CM_Color, CM_BlackWhite}) {
        system->SetMode(mode);
        EXPECT_EQ(system->GetPalette().Palette, palettes[mode]) << mode;
    }
    // A bad mode is refused before anything is recorded or told.
    listener.calls.clear();
    const int state = stack->GetTopState();
    // 6 and -1 lie just outside the valid modes 0..5. The check has to come before the first
    // notification, or listeners would prepare for a change that never happens.
    EXPECT_THROW(system->SetMode(6), KV::CInternalException);
    EXPECT_THROW(system->SetMode(-1), KV::CInternalException);
    EXPECT_EQ(system->GetMode(), CM_BlackWhite);
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(stack->GetTopState(), state);
}

TEST_F(PageFixture, ModeChangesInOneGroupUndoToTheFirstMode)
{
    {
        // The guard needs a block of its own: the group must be closed before Undo is called.
        CUndoGroupGuard guard(stack.Ptr());
        system->SetMode(CM_Orange);
        system->SetMode(CM_Green);
        system->SetMode(CM_Color);
    }
    // One step takes back all three changes and goes straight to the mode before the first of
    // them, and nothing else is left to undo.
    stack->Undo();
    EXPECT_EQ(system->GetMode(), CM_BlackWhite);
    EXPECT_FALSE(stack->CanUndo());
    stack->Redo();
    // Redo leads to the last mode of the group, not to Orange or Green on the way.
    EXPECT_EQ(system->GetMode(), CM_Color);

    // Outside a group every change is a step of its own.
    system->SetMode(CM_Gray);
    // Two changes without a guard are two steps, so a single Undo takes back only Red and stops at
    // Gray.
    system->SetMode(CM_Red);
    stack->Undo();
    EXPECT_EQ(system->GetMode(), CM_Gray);
}

TEST(ColorSystem, UndoEventMerging)
{
    CPtr<CColorSystem> first(new CColorSystem(nullptr));
    CPtr<CColorSystem> second(new CColorSystem(nullptr));
    CPtr<CColorSystemUndoEvent> older(new CColorSystemUndoEvent(first.Ptr()));
    CPtr<CColorSystemUndoEvent> sameSystem(new CColorSystemUndoEvent(first.Ptr()));
    CPtr<CColorSystemUndoEvent> otherSystem(new CColorSystemUndoEvent(second.Ptr()));
    CPtr<IUndoEvent> result;
    // Two events merge only if they belong to the same system and the second argument is true.
    // Each of the first two calls breaks one of these conditions, and the result pointer stays
    // null.
    EXPECT_FALSE(older->TryMerge(sameSystem.Ptr(), false, result));
    EXPECT_FALSE(older->TryMerge(otherSystem.Ptr(), true, result));
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(older->TryMerge(sameSystem.Ptr(), true, result));
    // The older event survives, because it holds the mode from before the first change. Keeping
    // the newer one would make Undo stop at a mode in the middle of the group.
    EXPECT_EQ(result.Ptr(), static_cast<IUndoEvent*>(older.Ptr()));
    EXPECT_THROW(CColorSystemUndoEvent(nullptr), KV::CInternalException);
}

TEST(ColorSystem, WithoutOwnerOrStackRecordsNothing)
{
    CPtr<CColorSystem> orphan(new CColorSystem(nullptr));
    CSystemListener listener;
    orphan->Advise(&listener, 0);
    orphan->SetMode(CM_Green);
    EXPECT_EQ(orphan->GetMode(), CM_Green);
    // The mode and both notifications, before and after, work without an owner; only the recording
    // is left out.
    EXPECT_EQ(listener.calls.size(), 2U);
    // The listener is declared after the system and so dies before it. It has to be taken out by
    // hand.
    orphan->Unadvise(&listener);

    // A page without a stack records nothing either.
    CPtr<CTestPage> page(new CTestPage);
    CPtr<CColorSystem> system(new CColorSystem(page.Ptr()));
    system->SetMode(CM_Color);
    EXPECT_EQ(system->GetMode(), CM_Color);
}

TEST_F(PageFixture, ListenersInPriorityOrderAndConvertRequest)
{
    CSystemListener first;
    system->Advise(&first, 5);
    // Only passes a request on to the listeners: 5 is Color and 0 is Gray, and the mode of the
    // system itself is not touched.
    system->FireConvertColors(CM_Color, CM_Gray);
    EXPECT_EQ(first.calls, (std::vector<std::string>{"convert 5 0"}));
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"convert 5 0"}));
    // Converting is not a mode change and records nothing.
    EXPECT_FALSE(stack->CanUndo());
    EXPECT_EQ(system->GetMode(), CM_BlackWhite);
    // This listener lives on the stack of the test body, while the system belongs to the fixture
    // and outlives it.
    system->Unadvise(&first);
}

TEST(ColorSystem, ValueColors)
{
    CPtr<CColorSystem> system(new CColorSystem(nullptr));
    // Only the address is used, as a device context that is not null.
    int dc = 0;
    // A colour that its variant does not draw comes out white, even where the palette table has an
    // entry for it: Orange without Black gives 0xFFFFFF for Black here, but 0x000000 when the
    // palette is asked directly. The grey palette still shows 0x999999 for DeepDropout without
    // Black.
    struct Case {
        TColorMode mode;
        int variant;
        CColorValue value;
        COLORREF color;
    } cases[] = {
        {CM_Gray, PV_AllDrawn, {DC_LightDropout, 0x123456}, 0xE6E6E6},
        {CM_Orange, PV_AllDrawn, {DC_MiddleDropout, 0x123456}, 0xA0BFFE},
        {CM_Orange, PV_NoBlack, {DC_DeepDropout, 0}, 0x000000},
        {CM_Orange, PV_NoBlack, {DC_Black, 0}, 0xFFFFFF},
        {CM_Gray, PV_NoBlack, {DC_DeepDropout, 0}, 0x999999},
        {CM_Red, PV_BlackOnly, {DC_DeepDropout, 0}, 0xFFFFFF},
        {CM_Red, PV_BlackOnly, {DC_Black, 0xFFFFFF}, 0x000000},
        // Full colour draws the RGB colour, with or without a device context.
        {CM_Color, PV_AllDrawn, {DC_Black, 0x123456}, 0x123456},
    };
    for (const Case& c : cases) {
        // The mode comes first, so that the override changes the variant of the palette that
        // belongs to this mode. The override ends with each pass of the loop, before the next mode
        // is set.
        system->SetMode(c.mode);
        CColorPaletteOverride override(system.Ptr(), c.variant);
        EXPECT_EQ(GetValueColor(&dc, *system, c.value), c.color) << c.mode << " " << c.variant;
        EXPECT_EQ(GetValueColor(nullptr, *system, c.value), c.color);
        EXPECT_EQ(GetValueScreenColor(*system, c.value), c.color);
    }
}

TEST_F(PageFixture, PaletteOverrideIsScopedAndSilent)
{
    system->SetMode(CM_Orange);
    listener.calls.clear();
    const int state = stack->GetTopState();
    {
        // Only the variant is replaced; the palette number stays the one of the current mode.
        CColorPaletteOverride outer(system.Ptr(), PV_BlackOnly);
        EXPECT_EQ(system->GetPalette(), CColorPalette(CP_Orange, PV_BlackOnly));
        {
            CColorPaletteOverride inner(system.Ptr(), PV_NoBlack);
            EXPECT_EQ(system->GetPalette().Variant, PV_NoBlack);
        }
        // The inner override puts back the variant it found, not the default one. Nested overrides
        // therefore have to end in reverse order, which blocks guarantee.
        EXPECT_EQ(system->GetPalette().Variant, PV_BlackOnly);
    }
    EXPECT_EQ(system->GetPalette(), CColorPalette(CP_Orange, PV_AllDrawn));
    EXPECT_TRUE(listener.calls.empty());
    // An override is a temporary matter of drawing: it tells no listener and leaves no step in the
    // undo stack.
    EXPECT_EQ(stack->GetTopState(), state);
    EXPECT_THROW(CColorPaletteOverride(system.Ptr(), 3), KV::CInternalException);
    EXPECT_THROW(CColorPaletteOverride(nullptr, 0), KV::CInternalException);
}

// Bytes of an archive written by a function.
template <class F>
std::string storeBytes(F write)
{
    KV::CMemoryFile file;
    {
        // The archive has its own block so that it is finished before the bytes are taken from the
        // file.
        KV::CArchive archive(file, KV::CArchive::D_Store);
        write(archive);
    }
    return file.Data();
}

// Besides running the reader, this checks that it used up every byte, so a reader that skips too
// little fails even when the values look right.
template <class F>
void loadBytes(const std::string& bytes, F read)
{
    KV::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    KV::CArchive archive(file, KV::CArchive::D_Load);
    read(archive);
    EXPECT_EQ(archive.Remaining(), 0);
}

// The bytes of the number as they lie in memory, four of them, in the byte order of the machine.
std::string int32Bytes(std::int32_t v)
{
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

TEST(ColorSystemArchive, StoredForm)
{
    CPtr<CColorSystem> system(new CColorSystem(nullptr));
    system->SetMode(CM_Green);
    // Version 0, palette version 2, palette number 2, mode 4 as a small value (zigzag 8).
    const std::string expected = int32Bytes(0) + int32Bytes(2) + int32Bytes(2) + std::string("\x08", 1);
    // Thirteen bytes in all: three full integers and one byte for the mode. A small value is
    // doubled when it is not negative, so mode 4 is written as 8.
    EXPECT_EQ(storeBytes([&](KV::CArchive& a) { system->Serialize(a); }), expected);

    CPtr<CTestPage> page(new CTestPage);
    CPtr<CUndoStack> stack(new CUndoStack);
    page->SetUndoStack(stack.Ptr());
    // Starts in BlackWhite, so loading Green is a real change. With the mode already equal there
    // would be no event and no calls to count.
    CPtr<CColorSystem> loaded(new CColorSystem(page.Ptr()));
    CSystemListener listener;
    loaded->Advise(&listener, 0);
    loadBytes(expected, [&](KV::CArchive& a) { loaded->Serialize(a); });
    EXPECT_EQ(loaded->GetMode(), CM_Green);
    EXPECT_EQ(loaded->GetPalette(), CColorPalette(CP_Green));
    // The mode is applied through SetMode, with its event and notifications.
    EXPECT_EQ(listener.calls.size(), 2U);
    EXPECT_TRUE(stack->CanUndo());
    loaded->Unadvise(&listener);
}

TEST(ColorSystemArchive, OldPaletteVersions)
{
    // Six integers, two for each rational, 24 bytes together. Their values have no influence on
    // the result; only their length matters.
    const std::string threeRationals = int32Bytes(1) + int32Bytes(3) + int32Bytes(-2) + int32Bytes(7) +
        int32Bytes(5) + int32Bytes(1);
    // Version 1: three rationals skipped before the palette number.
    {
        CPtr<CColorSystem> system(new CColorSystem(nullptr));
        // Reads the palette part alone, without the system version in front or the mode behind it.
        loadBytes(int32Bytes(1) + threeRationals + int32Bytes(CP_Red),
            [&](KV::CArchive& a) { system->SerializeColorPalette(a); });
        EXPECT_EQ(system->GetPalette().Palette, CP_Red);
    }
    // Version 0: the rationals only; the palette number stays, and the mode
    // that follows sets it.
    {
        CPtr<CColorSystem> system(new CColorSystem(nullptr));
        loadBytes(int32Bytes(0) + threeRationals, [&](KV::CArchive& a) { system->SerializeColorPalette(a); });
        EXPECT_EQ(system->GetPalette().Palette, CP_Grey);
        // The first zero is the version of the system, the second that of the palette. The last
        // byte 4 is the doubled form of mode 2, Orange.
        loadBytes(int32Bytes(0) + int32Bytes(0) + threeRationals + std::string("\x04", 1),
            [&](KV::CArchive& a) { system->Serialize(a); });
        EXPECT_EQ(system->GetMode(), CM_Orange);
        EXPECT_EQ(system->GetPalette().Palette, CP_Orange);
    }
}

TEST(ColorSystemArchive, DamageIsRefused)
{
    // Each row has a single fault, and the rest of it is valid: the byte 2 stands for mode 1, and
    // palette 3 is the grey one. The bytes 0x0C and 0x01 decode to 6 and -1.
    const std::string cases[] = {
        int32Bytes(0) + int32Bytes(3) + int32Bytes(3) + std::string("\x02", 1), // newer palette version
        int32Bytes(0) + int32Bytes(2) + int32Bytes(7) + std::string("\x02", 1), // palette number 7
        int32Bytes(0) + int32Bytes(2) + int32Bytes(3) + std::string("\x0C", 1), // mode 6
        int32Bytes(0) + int32Bytes(2) + int32Bytes(3) + std::string("\x01", 1), // mode -1
        int32Bytes(0) + int32Bytes(2) + int32Bytes(3),                          // no mode
        int32Bytes(1),                                                          // newer system version
    };
    for (const std::string& bytes : cases) {
        CPtr<CColorSystem> system(new CColorSystem(nullptr));
        KV::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
        KV::CArchive archive(file, KV::CArchive::D_Load);
        // Bad data is reported with another exception type than the one expected for a bad
        // argument to SetMode, so callers can tell a broken archive from a programming error.
        EXPECT_THROW(system->Serialize(archive), KV::CCheckException) << bytes.size();
        // The system must still be in its first mode, so a failed load has not applied half of its
        // data.
        EXPECT_EQ(system->GetMode(), CM_BlackWhite);
    }
}

TEST(ColorValueArchive, RoundTripAndDamage)
{
    CColorValue value(DC_DeepDropout, 0x00ABCDEF);
    const std::string bytes = storeBytes([&](KV::CArchive& a) { SerializeColorValue(a, value); });
    // Version, then the dropout colour 3 as the small value 6, then the RGB colour as a full
    // integer: nine bytes.
    EXPECT_EQ(bytes, int32Bytes(0) + std::string("\x06", 1) + int32Bytes(0x00ABCDEF));
    CColorValue loaded;
    loadBytes(bytes, [&](KV::CArchive& a) { SerializeColorValue(a, loaded); });
    EXPECT_EQ(loaded, value);

    // A dropout colour outside 0..4 is damage; the value is left alone.
    const std::string bad = int32Bytes(0) + std::string("\x0A", 1) + int32Bytes(0);
    KV::CMemoryFile file(bad.data(), static_cast<int>(bad.size()));
    KV::CArchive archive(file, KV::CArchive::D_Load);
    // Differs from the stored data in both parts, so a partly written value would be noticed.
    CColorValue untouched(DC_Black, 1);
    // Written out instead of EXPECT_THROW, because the error code inside the exception is checked
    // too.
    try {
        SerializeColorValue(archive, untouched);
        ADD_FAILURE() << "no error";
    } catch (const KV::CCheckException& e) {
        EXPECT_TRUE(KV::IsCheckError(e, KV::CError("ERR_BAD_ARCHIVE")));
    }
    EXPECT_EQ(untouched, CColorValue(DC_Black, 1));
}

} // namespace
