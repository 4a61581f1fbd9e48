// Colour infos: the three kinds and how they show a value in each mode, the
// undoable setters with their listeners, conversion between full colour and
// the dropout modes, and the archive.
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

// Adds nothing to the undoable base. It exists so that a colour system can be given an owner, and
// so that the owner's stack can be set or left out as a test needs.
class CColorTestPage : public CUndoableImpl {
};

// Stores the info's value at the moment of each call, so a test can tell that "changing" still
// sees the old value and "changed" already sees the new one. The tests create it as a local and
// register its address, so they must call Unadvise before it goes out of scope.
class CInfoListener : public IColorInfoNotification {
public:
    void OnColorInfoChanging(CColorInfo* info) override { calls.push_back({"changing", info->GetStoredValue()}); }
    void OnColorInfoChanged(CColorInfo* info) override { calls.push_back({"changed", info->GetStoredValue()}); }
    struct Call {
        std::string what;
        CColorValue value;
    };
    // Calls in order of arrival; tests clear the list to start counting afresh.
    std::vector<Call> calls;
};

// Builds an unattached info of the given kind that holds exactly this value. CreateColorInfoOfKind
// would not do: it takes no value and throws for the design kind.
CPtr<CColorInfo> makeInfo(int kind, const CColorValue& value)
{
    switch (kind) {
    case CK_Common:
        return CPtr<CColorInfo>(new CCommonColorInfo(value));
    case CK_Background:
        return CPtr<CColorInfo>(new CBackgroundColorInfo(value));
    default: {
        CPtr<CColorInfo> info(new CDesignColorInfo());
        // The design info is built here without a value, so it gets one through the setter. No
        // system is attached yet, so this step reaches no undo stack.
        info->SetColorValue(value);
        return info;
    }
    }
}

// Links an info to the undo stack through the chain info, system, page, stack. An info passed
// through attach() therefore records its changes, and one that was not passed through it does not.
struct InfoFixture : ::testing::Test {
    InfoFixture() { page->SetUndoStack(stack.Ptr()); }
    ~InfoFixture() override
    {
        // The destructor body runs before the members are destroyed, so the system still exists
        // while the infos leave it.
        for (const CPtr<CColorInfo>& info : attached) {
            info->AttachColorSystem(nullptr);
        }
    }
    // Remembers the info for the detaching in the destructor. A test that detaches an info early
    // should also pop it from the list, as the conversion loops do.
    CPtr<CColorInfo> attach(CPtr<CColorInfo> info)
    {
        info->AttachColorSystem(system.Ptr());
        attached.push_back(info);
        return info;
    }

    CPtr<CColorTestPage> page{new CColorTestPage};
    CPtr<CUndoStack> stack{new CUndoStack};
    // Uses page in its initialiser, so page has to stay declared above it: members are initialised
    // in order of declaration.
    CPtr<CColorSystem> system{new CColorSystem(page.Ptr())};
    // Kept alive to the end, so that they can be detached here.
    std::vector<CPtr<CColorInfo>> attached;
};

// The value a new info stores and its default value are separate things: a common info starts as
// White with 0xFFFFFF, yet its default is Black with 0.
TEST(ColorInfo, KindsAndInitialValues)
{
    CPtr<CColorInfo> common = CreateColorInfoOfKind(CK_Common);
    ASSERT_NE(dynamic_cast<CCommonColorInfo*>(common.Ptr()), nullptr);
    EXPECT_EQ(common->GetStoredValue(), CColorValue(DC_White, 0xFFFFFF));
    EXPECT_EQ(common->GetDefaultValue(), CColorValue(DC_Black, 0));
    EXPECT_EQ(common->GetColorSystem(), nullptr);

    CPtr<CColorInfo> background = CreateColorInfoOfKind(CK_Background);
    ASSERT_NE(dynamic_cast<CBackgroundColorInfo*>(background.Ptr()), nullptr);
    EXPECT_EQ(background->GetStoredValue(), CColorValue(DC_White, 0xFFFFFF));
    EXPECT_EQ(background->GetDefaultValue(), CColorValue(DC_White, 0));
    // A value given to the constructor is kept as it is: White with RGB 0 is not turned into the
    // initial White with 0xFFFFFF.
    EXPECT_EQ(CBackgroundColorInfo(CColorValue(DC_White, 0)).GetStoredValue(), CColorValue(DC_White, 0));

    CPtr<CColorInfo> design(new CDesignColorInfo());
    EXPECT_EQ(design->GetStoredValue(), CColorValue(DC_White, 0));
    EXPECT_EQ(design->GetDefaultValue(), CColorValue(DC_Black, 0));

    // Design infos are constructed directly, and the factory refuses their kind just as it refuses
    // numbers outside the range of kinds.
    EXPECT_THROW(CreateColorInfoOfKind(CK_Design), KV::CInternalException);
    EXPECT_THROW(CreateColorInfoOfKind(3), KV::CInternalException);
    EXPECT_THROW(CreateColorInfoOfKind(-1), KV::CInternalException);
}

TEST(ColorInfo, AllowedSetsAndNormalisation)
{
    // The position in the array is the kind number, which also selects the entry in the two index
    // tables below.
    CPtr<CColorInfo> infos[3] = {makeInfo(CK_Common, {}), makeInfo(CK_Background, {}), makeInfo(CK_Design, {})};
    // Each kind has a set of its own for BlackWhite. In the other modes common and design infos
    // share set 0, while backgrounds use set 2.
    const int blackWhiteIndex[3] = {1, 4, 3};
    const int otherIndex[3] = {0, 2, 0};
    for (int kind = 0; kind < 3; ++kind) {
        // Runs up to and including CM_Color: full colour has an allowed set, although
        // NormalizeDropout refuses that mode. The nearest-colour search accepts full colour as
        // well.
        for (TColorMode mode = CM_Gray; mode <= CM_Color; ++mode) {
            EXPECT_EQ(infos[kind]->GetAllowedSetIndex(mode), mode == CM_BlackWhite ? blackWhiteIndex[kind] : otherIndex[kind])
                << kind << " " << mode;
        }
        EXPECT_THROW(infos[kind]->GetAllowedSetIndex(6), KV::CInternalException);
        EXPECT_THROW(infos[kind]->NormalizeDropout(DC_Black, CM_Color), KV::CInternalException);
        // The mode is valid here, so it is the dropout colour 7 that gets refused.
        EXPECT_THROW(infos[kind]->NormalizeDropout(7, CM_Gray), KV::CInternalException);
    }

    // Shown dropout colour of White .. Black per kind, in BlackWhite and in Gray.
    struct Case {
        int kind;
        TColorMode mode;
        // Indexed by the dropout colour itself, which relies on DC_White to DC_Black being the
        // consecutive numbers 0 to 4.
        TDropoutColor shown[5];
    } cases[] = {
        {CK_Common, CM_BlackWhite, {DC_White, DC_White, DC_Black, DC_Black, DC_Black}},
        {CK_Common, CM_Gray, {DC_White, DC_LightDropout, DC_MiddleDropout, DC_DeepDropout, DC_Black}},
        {CK_Background, CM_BlackWhite, {DC_White, DC_White, DC_White, DC_White, DC_White}},
        {CK_Background, CM_Gray, {DC_White, DC_LightDropout, DC_White, DC_White, DC_White}},
        {CK_Background, CM_Orange, {DC_White, DC_LightDropout, DC_White, DC_White, DC_White}},
        {CK_Design, CM_BlackWhite, {DC_Black, DC_Black, DC_Black, DC_Black, DC_Black}},
        {CK_Design, CM_Green, {DC_White, DC_LightDropout, DC_MiddleDropout, DC_DeepDropout, DC_Black}},
    };
    for (const Case& c : cases) {
        // A system without a page is enough here, since only the mode matters and nothing has to
        // be undone.
        CPtr<CColorSystem> system(new CColorSystem(nullptr));
        system->SetMode(c.mode);
        for (TDropoutColor d = DC_White; d <= DC_Black; ++d) {
            // The RGB part matches none of the expected palette colours, so a result that took its
            // RGB from the palette would show up. For a background in Gray, MiddleDropout must
            // come out as White with 0x123456 still beside it.
            CPtr<CColorInfo> info = makeInfo(c.kind, CColorValue(d, 0x123456));
            EXPECT_EQ(info->NormalizeDropout(d, c.mode), c.shown[d]) << c.kind << " " << c.mode << " " << d;
            info->AttachColorSystem(system.Ptr());
            // The shown value changes the dropout colour only; the stored value stays.
            EXPECT_EQ(info->GetColor(), CColorValue(c.shown[d], 0x123456));
            EXPECT_EQ(info->GetStoredValue(), CColorValue(d, 0x123456));
            info->AttachColorSystem(nullptr);
            // Without a system the stored value is shown.
            EXPECT_EQ(info->GetColor(), CColorValue(d, 0x123456));
        }
    }
}

// Black is a colour that a background never shows in the dropout modes tested above. Getting it
// back here proves that full colour skips the normalisation and draws with the RGB part.
TEST_F(InfoFixture, FullColourShowsTheStoredValue)
{
    system->SetMode(CM_Color);
    CPtr<CColorInfo> info = attach(makeInfo(CK_Background, CColorValue(DC_Black, 0x102030)));
    EXPECT_EQ(info->GetColor(), CColorValue(DC_Black, 0x102030));
    EXPECT_TRUE(info->IsVisible());
    EXPECT_EQ(info->GetDrawColor(nullptr), 0x102030U);
    EXPECT_EQ(info->GetPrintColor(), 0x102030U);
    EXPECT_FALSE(info->IsDropoutColor());
    {
        // The override would hide colours other than black in a dropout mode, but in full colour
        // it leaves the info visible.
        CColorPaletteOverride blackOnly(system.Ptr(), PV_BlackOnly);
        EXPECT_TRUE(info->IsVisible());
    }
}

TEST_F(InfoFixture, DrawPrintDropoutAndVisibility)
{
    system->SetMode(CM_Orange);
    // RGB 0 would draw as black, so the orange tint expected below can only come from the mode's
    // palette.
    CPtr<CColorInfo> text = attach(makeInfo(CK_Common, CColorValue(DC_MiddleDropout, 0)));
    int dc = 0;
    EXPECT_EQ(text->GetDrawColor(&dc), 0xA0BFFEU);
    EXPECT_EQ(text->GetPrintColor(), 0xA0BFFEU);
    EXPECT_FALSE(text->IsDropoutColor());
    // LightDropout counts as dropping out while MiddleDropout does not, so the same info changes
    // its answer with this one call.
    text->SetDropoutColor(DC_LightDropout);
    EXPECT_TRUE(text->IsDropoutColor());
    // A background shows MiddleDropout as White, which drops out.
    CPtr<CColorInfo> background = attach(makeInfo(CK_Background, CColorValue(DC_MiddleDropout, 0)));
    EXPECT_TRUE(background->IsDropoutColor());
    EXPECT_EQ(background->GetDrawColor(nullptr), 0xFFFFFFU);

    CPtr<CColorInfo> black = attach(makeInfo(CK_Common, CColorValue(DC_Black, 0)));
    {
        // The override lasts until the closing brace, which keeps it apart from the opposite one
        // below. An info hidden by the palette is still given a colour to draw with: white.
        CColorPaletteOverride blackOnly(system.Ptr(), PV_BlackOnly);
        EXPECT_FALSE(text->IsVisible());
        EXPECT_TRUE(black->IsVisible());
        EXPECT_EQ(text->GetDrawColor(nullptr), 0xFFFFFFU);
        EXPECT_EQ(black->GetDrawColor(nullptr), 0x000000U);
    }
    {
        CColorPaletteOverride noBlack(system.Ptr(), PV_NoBlack);
        EXPECT_TRUE(text->IsVisible());
        EXPECT_FALSE(black->IsVisible());
        EXPECT_EQ(black->GetDrawColor(nullptr), 0xFFFFFFU);
    }

    // Without a colour system these have nothing to go by.
    CPtr<CColorInfo> loose = makeInfo(CK_Common, {});
    // GetColor falls back to the stored value when there is no system, but these calls need its
    // mode or palette and throw instead.
    EXPECT_THROW(loose->GetDrawColor(nullptr), KV::CInternalException);
    EXPECT_THROW(loose->GetPrintColor(), KV::CInternalException);
    EXPECT_THROW(loose->IsDropoutColor(), KV::CInternalException);
    EXPECT_THROW(loose->IsVisible(), KV::CInternalException);
    EXPECT_THROW(loose->DropoutColorOfRgb(0), KV::CInternalException);
}

// Follows one setter call through to the listener and the undo stack, then checks calls that
// change nothing, single undo steps, and refused values.
TEST_F(InfoFixture, SettersRecordAndNotify)
{
    CPtr<CColorInfo> info = attach(makeInfo(CK_Common, CColorValue(DC_Black, 0)));
    CInfoListener listener;
    info->Advise(&listener, 0);

    info->SetDropoutColor(DC_MiddleDropout);
    // One change makes exactly two calls, one on each side of the store.
    ASSERT_EQ(listener.calls.size(), 2U);
    EXPECT_EQ(listener.calls[0].what, "changing");
    EXPECT_EQ(listener.calls[0].value, CColorValue(DC_Black, 0));
    EXPECT_EQ(listener.calls[1].what, "changed");
    EXPECT_EQ(listener.calls[1].value, CColorValue(DC_MiddleDropout, 0));
    CPtr<IUndoEvent> last;
    bool insideGroup = false;
    ASSERT_TRUE(stack->GetLastEvent(last, insideGroup));
    auto* event = dynamic_cast<CColorInfoUndoEvent*>(last.Ptr());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetColorInfo(), info.Ptr());
    // The event carries the value from before the change, which is what undo has to put back.
    EXPECT_EQ(event->GetValue(), CColorValue(DC_Black, 0));

    // Values already held: nothing recorded, nobody told.
    listener.calls.clear();
    // The top state identifies the latest recorded step, so an unchanged number shows that the
    // setters below added none.
    const int state = stack->GetTopState();
    info->SetDropoutColor(DC_MiddleDropout);
    info->SetRgbColor(0);
    info->SetColorValue(CColorValue(DC_MiddleDropout, 0));
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(stack->GetTopState(), state);

    // Changes only the RGB half; the dropout colour set earlier stays.
    info->SetRgbColor(0x00FF00);
    EXPECT_EQ(info->GetStoredValue(), CColorValue(DC_MiddleDropout, 0x00FF00));
    info->SetColorValue(CColorValue(DC_White, 0x0000FF));
    // Two setters ran since the list was cleared, each with a "changing" and a "changed" call.
    EXPECT_EQ(listener.calls.size(), 4U);

    // No group is open, so each of the three effective setters is a step of its own and they come
    // back one by one, latest first.
    stack->Undo();
    EXPECT_EQ(info->GetStoredValue(), CColorValue(DC_MiddleDropout, 0x00FF00));
    stack->Undo();
    EXPECT_EQ(info->GetStoredValue(), CColorValue(DC_MiddleDropout, 0));
    stack->Undo();
    EXPECT_EQ(info->GetStoredValue(), CColorValue(DC_Black, 0));
    EXPECT_FALSE(stack->CanUndo());
    stack->Redo();
    EXPECT_EQ(info->GetStoredValue(), CColorValue(DC_MiddleDropout, 0));

    // Values just outside the range 0 to 4 are refused before anything is stored, as the unchanged
    // value below shows.
    EXPECT_THROW(info->SetDropoutColor(5), KV::CInternalException);
    EXPECT_THROW(info->SetColorValue(CColorValue(-1, 0)), KV::CInternalException);
    EXPECT_EQ(info->GetStoredValue(), CColorValue(DC_MiddleDropout, 0));
    // The fixture keeps the info alive after this test body ends, but the listener is a local and
    // would leave a dangling address behind.
    info->Unadvise(&listener);
}

TEST_F(InfoFixture, ChangesInOneGroupMerge)
{
    CPtr<CColorInfo> info = attach(makeInfo(CK_Common, CColorValue(DC_Black, 0)));
    CPtr<CColorInfo> other = attach(makeInfo(CK_Common, CColorValue(DC_Black, 0)));
    {
        // Four changes to two infos become one step. The last change to the first info comes after
        // one to the other info, so the group must restore the first info correctly even when its
        // changes are not adjacent.
        CUndoGroupGuard guard(stack.Ptr());
        info->SetDropoutColor(DC_DeepDropout);
        info->SetDropoutColor(DC_LightDropout);
        other->SetRgbColor(0x123456);
        info->SetRgbColor(0xFF);
    }
    stack->Undo();
    EXPECT_EQ(info->GetStoredValue(), CColorValue(DC_Black, 0));
    EXPECT_EQ(other->GetStoredValue(), CColorValue(DC_Black, 0));
    EXPECT_FALSE(stack->CanUndo());

    // An event takes the info's current value when it is built, so it has to be created before the
    // change it is meant to take back.
    CPtr<CColorInfoUndoEvent> older(new CColorInfoUndoEvent(info.Ptr()));
    CPtr<CColorInfoUndoEvent> newer(new CColorInfoUndoEvent(info.Ptr()));
    CPtr<CColorInfoUndoEvent> foreign(new CColorInfoUndoEvent(other.Ptr()));
    CPtr<CColorSystemUndoEvent> systemEvent(new CColorSystemUndoEvent(system.Ptr()));
    CPtr<IUndoEvent> result;
    // Merging needs three things together: the flag set to true, the same info, and an event of
    // the same class. Each of the three refusals below lacks one of them.
    EXPECT_FALSE(older->TryMerge(newer.Ptr(), false, result));
    EXPECT_FALSE(older->TryMerge(foreign.Ptr(), true, result));
    EXPECT_FALSE(older->TryMerge(systemEvent.Ptr(), true, result));
    EXPECT_TRUE(older->TryMerge(newer.Ptr(), true, result));
    // The older event survives because it holds the value from before the first change; keeping
    // the newer one would make undo stop halfway.
    EXPECT_EQ(result.Ptr(), static_cast<IUndoEvent*>(older.Ptr()));
    EXPECT_THROW(CColorInfoUndoEvent(nullptr), KV::CInternalException);
}

// Covers the three ways the route to an undo stack can be broken: a system without a page, a page
// without a stack, and no system at all. The setter must still store the value and make both
// calls.
TEST(ColorInfo, WithoutPageOrStackNotifiesOnly)
{
    CPtr<CColorSystem> orphan(new CColorSystem(nullptr));
    CPtr<CColorTestPage> page(new CColorTestPage); // a page without a stack
    CPtr<CColorSystem> pageSystem(new CColorSystem(page.Ptr()));
    // The cast gives the list a single element type; with a bare nullptr the type of the list
    // could not be deduced.
    for (CColorSystem* system : {orphan.Ptr(), pageSystem.Ptr(), static_cast<CColorSystem*>(nullptr)}) {
        CPtr<CColorInfo> info = makeInfo(CK_Common, CColorValue(DC_Black, 0));
        info->AttachColorSystem(system);
        CInfoListener listener;
        info->Advise(&listener, 0);
        info->SetDropoutColor(DC_LightDropout);
        EXPECT_EQ(info->GetStoredValue().Dropout, DC_LightDropout);
        EXPECT_EQ(listener.calls.size(), 2U);
        info->Unadvise(&listener);
        info->AttachColorSystem(nullptr);
    }
}

TEST(ColorInfo, AttachFollowsTheSystem)
{
    CPtr<CColorSystem> first(new CColorSystem(nullptr));
    CPtr<CColorSystem> second(new CColorSystem(nullptr));
    CPtr<CColorInfo> info = makeInfo(CK_Common, {});
    info->AttachColorSystem(first.Ptr());
    EXPECT_EQ(first->GetListenerCount(), 1);
    // Attaching to another system also leaves the first one's listener list, so no explicit
    // detaching is needed in between.
    info->AttachColorSystem(second.Ptr());
    EXPECT_EQ(first->GetListenerCount(), 0);
    EXPECT_EQ(second->GetListenerCount(), 1);
    EXPECT_EQ(info->GetColorSystem(), second.Ptr());
    // The info holds its system: releasing the page's reference keeps it alive.
    CColorSystem* held = second.Ptr();
    // Gives up the test's own reference. The raw pointer kept above is only compared, to show that
    // the info still points to the same system.
    second.Release();
    EXPECT_EQ(info->GetColorSystem(), held);
    // Destroying the info leaves the system's listener list.
    info->AttachColorSystem(first.Ptr());
    info.Release();
    EXPECT_EQ(first->GetListenerCount(), 0);
    // Changing the mode once the info is gone would reach a dead listener if the info had stayed
    // in the list.
    first->SetMode(CM_Color);
}

// The search measures the darkness of the mean grey, (255 - m) / 255, and takes the closest level
// among the colours allowed for the kind and mode. The mode is passed in, so the infos need no
// system.
TEST(ColorInfo, NearestDropoutColor)
{
    // The order must follow the kind numbers, because the cases pick their info with
    // infos[c.kind].
    CPtr<CColorInfo> infos[3] = {makeInfo(CK_Common, {}), makeInfo(CK_Background, {}), makeInfo(CK_Design, {})};
    // RGB grey levels: m = 192 is darkness 63/255.
    struct Case {
        int kind;
        TColorMode mode;
        COLORREF rgb;
        TDropoutColor nearest;
    } cases[] = {
        {CK_Common, CM_Gray, 0xC0C0C0, DC_MiddleDropout},
        {CK_Background, CM_Gray, 0xC0C0C0, DC_LightDropout},
        {CK_Common, CM_Gray, 0xFFFFFF, DC_White},
        {CK_Common, CM_Gray, 0x000000, DC_Black},
        {CK_Background, CM_Gray, 0x000000, DC_LightDropout},
        {CK_Background, CM_BlackWhite, 0x000000, DC_White},
        {CK_Design, CM_BlackWhite, 0xFFFFFF, DC_Black},
        {CK_Common, CM_BlackWhite, 0xC0C0C0, DC_White},
        {CK_Common, CM_BlackWhite, 0x7F7F7F, DC_Black},
        // Either side of halfway between White (0) and LightDropout (1/10).
        {CK_Common, CM_Gray, 0xF3F3F3, DC_White},
        {CK_Common, CM_Gray, 0xF2F2F2, DC_LightDropout},
        // Between DeepDropout (2/5) and Black (1): 7/10 is m = 76.5; 77 is lighter.
        {CK_Common, CM_Red, 0x4D4D4D, DC_DeepDropout},
        {CK_Common, CM_Red, 0x4C4C4C, DC_Black},
        // The mean of the channels counts: (255 + 0 + 0) div 3 = 85, darkness 2/3.
        {CK_Common, CM_Gray, 0x0000FF, DC_DeepDropout},
        // (255 + 255 + 0) div 3 = 170, darkness 1/3: nearer 2/5 than 1/5.
        {CK_Common, CM_Gray, 0x00FFFF, DC_DeepDropout},
        {CK_Common, CM_Color, 0xE6E6E6, DC_LightDropout},
    };
    for (const Case& c : cases) {
        // For 0xC0C0C0 the darkness is 63/255, about 0.25. A common info in Gray takes
        // MiddleDropout at 1/5, but a background may only choose White or LightDropout and takes
        // the latter. In BlackWhite the halfway point is 1/2, so 0x7F7F7F, at 128/255, just
        // becomes Black.
        EXPECT_EQ(infos[c.kind]->GetNearestDropoutColor(c.rgb, c.mode), c.nearest)
            << c.kind << " " << c.mode << " " << std::hex << c.rgb;
    }
}

// Looks for the exact RGB colour in the palette of the system's current mode first, and only then
// searches for the nearest allowed level.
TEST_F(InfoFixture, DropoutColorOfRgb)
{
    CPtr<CColorInfo> info = attach(makeInfo(CK_Common, {}));
    system->SetMode(CM_Orange);
    EXPECT_EQ(info->DropoutColorOfRgb(0x407FFC), DC_DeepDropout); // exact match in the orange palette
    // Not a colour of the orange palette, so its darkness of about 0.25 decides: MiddleDropout at
    // 1/5 is closer than DeepDropout at 2/5.
    EXPECT_EQ(info->DropoutColorOfRgb(0xC0C0C0), DC_MiddleDropout);
    system->SetMode(CM_Gray);
    EXPECT_EQ(info->DropoutColorOfRgb(0x999999), DC_DeepDropout);
    system->SetMode(CM_BlackWhite);
    EXPECT_EQ(info->DropoutColorOfRgb(0xCCCCCC), DC_MiddleDropout); // exact grey wins over the allowed set
    // Close to 0xCCCCCC but not equal to it, so the allowed set applies. Only White and Black are
    // left, and 0.25 is nearer to 0.
    EXPECT_EQ(info->DropoutColorOfRgb(0xC0C0C0), DC_White);
}

TEST_F(InfoFixture, ConvertColours)
{
    struct Case {
        int kind;
        TColorMode oldMode, newMode;
        // These are stored values, not shown ones. Entering full colour may rewrite the RGB half
        // and leaving it may rewrite the dropout half; the other half stays as it was.
        CColorValue before, after;
    } cases[] = {
        // A dropout mode to full colour: the RGB colour becomes what the old mode showed
        // for the stored dropout colour.
        {CK_Common, CM_Gray, CM_Color, {DC_LightDropout, 0x123456}, {DC_LightDropout, 0xE6E6E6}},
        {CK_Common, CM_Orange, CM_Color, {DC_DeepDropout, 0}, {DC_DeepDropout, 0x407FFC}},
        // Stored, not shown: a background's DeepDropout in BlackWhite still becomes 0x999999.
        {CK_Background, CM_BlackWhite, CM_Color, {DC_DeepDropout, 0}, {DC_DeepDropout, 0x999999}},
        // Full colour to a dropout mode: exact palette match first, else nearest allowed.
        {CK_Common, CM_Color, CM_Orange, {DC_Black, 0xD9E6FF}, {DC_LightDropout, 0xD9E6FF}},
        {CK_Common, CM_Color, CM_Gray, {DC_White, 0xC0C0C0}, {DC_MiddleDropout, 0xC0C0C0}},
        {CK_Background, CM_Color, CM_Gray, {DC_White, 0xC0C0C0}, {DC_LightDropout, 0xC0C0C0}},
        {CK_Common, CM_Color, CM_Gray, {DC_Black, 0xFFFFFF}, {DC_White, 0xFFFFFF}},
        {CK_Common, CM_Color, CM_Gray, {DC_White, 0x000000}, {DC_Black, 0x000000}},
        // Between dropout modes nothing changes.
        {CK_Common, CM_Gray, CM_Orange, {DC_MiddleDropout, 0x123456}, {DC_MiddleDropout, 0x123456}},
        {CK_Common, CM_Color, CM_Color, {DC_MiddleDropout, 0x123456}, {DC_MiddleDropout, 0x123456}},
    };
    for (const Case& c : cases) {
        CPtr<CColorInfo> info = attach(makeInfo(c.kind, c.before));
        // Passing through the old mode first puts the system in the state it has after a real
        // switch: it is already in the new mode when the conversion is fired.
        system->SetMode(c.oldMode);
        system->SetMode(c.newMode);
        // Taken after both mode changes, because those are undoable too and would otherwise be
        // mistaken for a recorded conversion.
        const int state = stack->GetTopState();
        system->FireConvertColors(c.oldMode, c.newMode);
        EXPECT_EQ(info->GetStoredValue(), c.after) << c.kind << " " << c.oldMode << "->" << c.newMode;
        // A conversion is undoable when it changed something, and silent otherwise.
        EXPECT_EQ(stack->GetTopState() != state, !(c.before == c.after));
        // Undo only when the conversion recorded something; otherwise this call would take back an
        // earlier step instead.
        if (!(c.before == c.after)) {
            stack->Undo();
            EXPECT_EQ(info->GetStoredValue(), c.before);
        }
        // The info must leave the system before the next case, or the next FireConvertColors would
        // convert it as well. It was attached last, so pop_back removes the right one.
        info->AttachColorSystem(nullptr);
        attached.pop_back();
    }

    // Only the attached system may ask.
    CPtr<CColorInfo> info = attach(makeInfo(CK_Common, {}));
    CPtr<CColorSystem> foreign(new CColorSystem(nullptr));
    // The info is attached to the fixture's system, so the same request from another system is
    // refused, although both modes are valid.
    EXPECT_THROW(info->OnConvertColors(foreign.Ptr(), CM_Color, CM_Gray), KV::CInternalException);
}

// Blocks and texts make the colours of their initial values only when somebody
// asks for them: that is sound only because such a colour comes out of every
// conversion as it went in, so that one made after a mode change is the one
// an early one would have become.
TEST_F(InfoFixture, InitialValuesComeOutOfEveryConversionUnchanged)
{
    // One starting value and the kind of info that holds it.
    struct Initial {
        int kind;
        CColorValue value;
    } initials[] = {
        {CK_Common, InitialColorValueOfKind(CK_Common)},         // own colour of frames, tables, pictures, texts
        {CK_Background, InitialColorValueOfKind(CK_Background)}, // own colour of fields and checkmarks
        {CK_Common, {DC_Black, 0}},                              // lines, default character colour
    };
    for (const Initial& initial : initials) {
        // Tries each ordered pair of modes, including a mode with itself. White is shown as
        // 0xFFFFFF and Black as 0, and those RGB colours lead back to White and Black, so both
        // directions write what is already there.
        for (TColorMode oldMode = CM_Gray; oldMode <= CM_Color; ++oldMode) {
            for (TColorMode newMode = CM_Gray; newMode <= CM_Color; ++newMode) {
                CPtr<CColorInfo> info = attach(makeInfo(initial.kind, initial.value));
                system->SetMode(oldMode);
                system->SetMode(newMode);
                const int state = stack->GetTopState();
                system->FireConvertColors(oldMode, newMode);
                EXPECT_EQ(info->GetStoredValue(), initial.value) << initial.kind << " " << oldMode << "->" << newMode;
                // An equal value is not enough: a conversion that recorded an empty step would
                // give the user an undo that does nothing.
                EXPECT_EQ(stack->GetTopState(), state);
                info->AttachColorSystem(nullptr);
                attached.pop_back();
            }
        }
    }
    // Both sources of the initial value must agree, or a colour made late would differ from one
    // made at the start.
    EXPECT_EQ(InitialColorValueOfKind(CK_Common), CreateColorInfoOfKind(CK_Common)->GetStoredValue());
    EXPECT_EQ(InitialColorValueOfKind(CK_Background), CreateColorInfoOfKind(CK_Background)->GetStoredValue());
    EXPECT_THROW(InitialColorValueOfKind(CK_Design), KV::CInternalException);
}

TEST_F(InfoFixture, ModeChangeWithConversionUndoesInOneStep)
{
    CPtr<CColorInfo> info = attach(makeInfo(CK_Common, CColorValue(DC_LightDropout, 0)));
    system->SetMode(CM_Gray);
    // Drops the step left by the mode change above, so that the final CanUndo check can only be
    // about the group.
    stack->Clear();
    {
        // What the page does when the user picks full colour.
        CUndoGroupGuard guard(stack.Ptr());
        // Must be read before SetMode, since the conversion needs the old mode to know which
        // palette the colour was shown in.
        const TColorMode oldMode = system->GetMode();
        system->SetMode(CM_Color);
        // Inside the same group as the mode change. LightDropout was shown as 0xE6E6E6 in Gray, so
        // that becomes the RGB colour.
        system->FireConvertColors(oldMode, CM_Color);
    }
    EXPECT_EQ(info->GetStoredValue(), CColorValue(DC_LightDropout, 0xE6E6E6));
    // A single call takes back both the conversion and the mode. If either were recorded outside
    // the group, one of the checks below would fail.
    stack->Undo();
    EXPECT_EQ(system->GetMode(), CM_Gray);
    EXPECT_EQ(info->GetStoredValue(), CColorValue(DC_LightDropout, 0));
    EXPECT_FALSE(stack->CanUndo());
}

TEST(ColorInfo, Archive)
{
    CPtr<CColorInfo> info = makeInfo(CK_Common, CColorValue(DC_DeepDropout, 0x00C0FFEE));
    KV::CMemoryFile file;
    {
        // The inner block destroys the archive before the file's bytes are compared.
        KV::CArchive archive(file, KV::CArchive::D_Store);
        info->Serialize(archive);
    }
    std::int32_t zero = 0;
    std::uint32_t rgb = 0x00C0FFEE;
    // The expected record has 13 bytes: two 32-bit zeros, one byte, and the RGB colour as a 32-bit
    // number in the machine's byte order. The lengths are given explicitly because a zero byte
    // would otherwise end the string. Changing this layout would make stored data unreadable.
    const std::string expected = std::string(reinterpret_cast<const char*>(&zero), 4) +
        std::string(reinterpret_cast<const char*>(&zero), 4) + std::string("\x06", 1) +
        std::string(reinterpret_cast<const char*>(&rgb), 4);
    EXPECT_EQ(file.Data(), expected);

    // Loading sets the value without undo or notification.
    CPtr<CColorTestPage> page(new CColorTestPage);
    // The stack is connected on purpose: without one, the check that loading records nothing would
    // hold for an ordinary setter too.
    CPtr<CUndoStack> stack(new CUndoStack);
    page->SetUndoStack(stack.Ptr());
    CPtr<CColorSystem> system(new CColorSystem(page.Ptr()));
    // A different kind from the one that was stored. The value comes back unchanged, even though a
    // background would not show DeepDropout in Gray, so loading does not normalise it.
    CPtr<CColorInfo> loaded = makeInfo(CK_Background, {});
    loaded->AttachColorSystem(system.Ptr());
    CInfoListener listener;
    loaded->Advise(&listener, 0);
    // Storing left the position at the end of the file, so loading has to start again from the
    // beginning.
    file.Seek(0, KV::CFile::SO_Begin);
    {
        KV::CArchive archive(file, KV::CArchive::D_Load);
        loaded->Serialize(archive);
    }
    EXPECT_EQ(loaded->GetStoredValue(), CColorValue(DC_DeepDropout, 0x00C0FFEE));
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_FALSE(stack->CanUndo());
    loaded->Unadvise(&listener);
    loaded->AttachColorSystem(nullptr);
}

} // namespace
