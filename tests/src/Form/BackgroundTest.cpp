// Block backgrounds: following the page or an own colour, undo of the flag and
// of the own colour, copying, every archive version, and the XML description.
#include "TestBlockKinds.h"

#include "Form/Background.h"

#include "Form/Block.h"
#include "Form/ShellLayout.h"

#include "Shared/UndoStack/UndoStack.h"

#include "kv/Archive.h"
#include "kv/File.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using KV::CArchive;
using KV::CPtr;

// A page whose lock the test sets.
class CLockablePage : public CShellLayout {
public:
    CLockablePage() : CShellLayout(nullptr)
    {
        SetSize(KV::CSize(2480, 3507));
        SetMargins(KV::CRect(0, 0, 2480, 3507));
        Initialize();
    }
    // Replaces the page's own answer, so a test can lock and unlock the page at a chosen moment.
    bool IsLocked() const override { return locked; }
    bool locked = false;
};

// A frame with a background, as the block kinds hold one.
class CTestBlock : public CStaticBaseBlock, public CBackground {
public:
    // One object is both the block and its background, so code that holds the block can reach the
    // background and the other way round. The colour kind decides which class of colour info the
    // background makes.
    CTestBlock(ILayout* page, int colorKind) : CStaticBaseBlock(page, BT_Frame), CBackground(page, colorKind) {}
    // Only the background part, for the archive tests.
    void Serialize(CArchive& archive) override { CBackground::Serialize(archive); }
};

// A block without a background.
class CPlainBlock : public CStaticBaseBlock {
public:
    // Stands for the blocks whose effective colour can come from nowhere but the page.
    explicit CPlainBlock(ILayout* page) : CStaticBaseBlock(page, BT_Anchor) {}
};

// A background that no block inherits.
class CLoneBackground : public CBackground {
public:
    // Has a page but no block to notify, so changing its flag has to fail.
    explicit CLoneBackground(ILayout* page) : CBackground(page, CK_Background) {}
};

// What the block tells its listeners.
class CListener : public IBlockNotification {
public:
    // Setting the flag or the own colour is expected to arrive as the mark change pair. The other
    // two callbacks record odd names, so an unexpected call breaks the comparison of the list.
    void OnBeforeMarkChange(IBlock*) override { calls.push_back("before"); }
    void OnAfterMarkChange(IBlock*) override { calls.push_back("after"); }
    void OnBeforeChange(IBlock*) override { calls.push_back("change?"); }
    void OnAfterChange(IBlock*) override { calls.push_back("changed?"); }
    std::vector<std::string> calls;
};

// Compares the error code too, so an archive refused for its version does not pass as a damaged
// one.
bool isBadArchive(const std::exception& e)
{
    return KV::IsCheckError(e, KV::CError("ERR_BAD_ARCHIVE"));
}

// Page and block share one undo stack, and the listener hears the block. The members are destroyed
// in reverse order, the listener before the block and the stack before the page, so the destructor
// first takes the listener and the stack away from those that outlive them.
struct BackgroundFixture : ::testing::Test {
    BackgroundFixture()
    {
        page->SetUndoStack(stack.Ptr());
        block->SetUndoStack(stack.Ptr());
        block->Advise(&listener, 0);
        page->GetColorSystem()->SetMode(CM_Gray);
        // Comes last in the set-up, so a test starts with nothing to undo whatever the lines above
        // recorded.
        stack->Clear();
    }
    ~BackgroundFixture() override
    {
        block->Unadvise(&listener);
        block->SetUndoStack(nullptr);
        page->SetUndoStack(nullptr);
    }

    // The events of the newest undo step, newest first, as they were undone.
    std::vector<IUndoEvent*> undoStep()
    {
        CUndoEventList applied;
        stack->Undo(applied);
        // The returned pointers do not own the events; this copy of the list does. They stay valid
        // until the next call replaces it, so a test must finish with one step before undoing
        // another.
        lastApplied = applied;
        std::vector<IUndoEvent*> events;
        for (const CPtr<IUndoEvent>& event : applied) {
            events.push_back(event.Ptr());
        }
        return events;
    }

    CPtr<CLockablePage> page{new CLockablePage};
    CPtr<CUndoStack> stack{new CUndoStack};
    CPtr<CTestBlock> block{new CTestBlock(page.Ptr(), CK_Background)};
    CListener listener;
    CUndoEventList lastApplied; // keeps the events of undoStep alive
};

TEST_F(BackgroundFixture, NewBackgroundFollowsThePage)
{
    EXPECT_TRUE(block->IsSameAsFormBackground());
    CColorInfo* own = block->GetColorInfo();
    // The colour kind CK_Background gives this class of colour info; CK_Common gives another one.
    ASSERT_NE(dynamic_cast<CBackgroundColorInfo*>(own), nullptr);
    EXPECT_EQ(own->GetColorSystem(), page->GetColorSystem());
    EXPECT_EQ(CBackground::GetEffectiveColorInfo(block.Ptr()), page->GetBackgroundColorInfo());

    CPtr<CPlainBlock> plain(new CPlainBlock(page.Ptr()));
    // Without a background of its own the block falls back to the page's colour, while a null
    // block is an internal error.
    EXPECT_EQ(CBackground::GetEffectiveColorInfo(plain.Ptr()), page->GetBackgroundColorInfo());
    EXPECT_THROW(CBackground::GetEffectiveColorInfo(nullptr), KV::CInternalException);

    // In full colour the RGB colours show which colour info fills the block.
    page->GetColorSystem()->SetMode(CM_Color);
    page->GetBackgroundColorInfo()->SetRgbColor(0x00AA00);
    // The two colours differ, so the drawn value tells which colour info was used: 0x00AA00 from
    // the page while the flag is on, 0x0000BB from the block once it is off. Setting the own
    // colour does not turn the flag off.
    own->SetRgbColor(0x0000BB);
    EXPECT_EQ(block->GetDrawColor(page.Ptr(), nullptr), 0x00AA00U);
    EXPECT_EQ(block->GetPrintColor(page.Ptr()), 0x00AA00U);
    block->SetSameAsFormBackground(false);
    EXPECT_EQ(CBackground::GetEffectiveColorInfo(block.Ptr()), own);
    EXPECT_EQ(block->GetDrawColor(page.Ptr(), nullptr), 0x0000BBU);
    EXPECT_EQ(block->GetPrintColor(page.Ptr()), 0x0000BBU);
    EXPECT_THROW(block->GetPrintColor(nullptr), KV::CInternalException);
}

TEST_F(BackgroundFixture, ConstructionAndDestruction)
{
    CPtr<CTestBlock> common(new CTestBlock(page.Ptr(), CK_Common));
    EXPECT_NE(dynamic_cast<CCommonColorInfo*>(common->GetColorInfo()), nullptr);
    // Neither a design colour nor a null page can make a background; both are refused in the
    // constructor.
    EXPECT_THROW(CTestBlock(page.Ptr(), CK_Design), KV::CInternalException);
    EXPECT_THROW(CLoneBackground(nullptr), KV::CInternalException);

    // A destroyed block's colour info neither listens to the page nor calls back.
    CColorSystem* system = page->GetColorSystem();
    // Counted after the block's colour info was made above, so that one is included and the
    // block's end must lower the count by exactly one.
    const int listeners = system->GetListenerCount();
    // A second reference keeps the colour info alive after its block, so its broken ties can be
    // looked at.
    CPtr<CColorInfo> kept = common->GetColorInfo();
    common = nullptr;
    EXPECT_EQ(system->GetListenerCount(), listeners - 1);
    EXPECT_EQ(kept->GetColorSystem(), nullptr);
    EXPECT_EQ(kept->GetListenerCount(), 0);
}

TEST_F(BackgroundFixture, FlagChangeIsUndoable)
{
    // A value other than the initial white shows that the event carries the block's real colour.
    // The clear that follows removes what this line recorded.
    block->GetColorInfo()->SetColorValue(CColorValue(DC_LightDropout, 0x102030));
    stack->Clear();
    listener.calls.clear();

    // Setting the value it already has must leave neither an undo event nor a notification.
    block->SetSameAsFormBackground(true); // unchanged: nothing
    EXPECT_FALSE(stack->CanUndo());
    EXPECT_TRUE(listener.calls.empty());

    block->SetSameAsFormBackground(false);
    EXPECT_FALSE(block->IsSameAsFormBackground());
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"before", "after"}));
    // This undoes the step, so the checks on the block below see the state after the undo.
    std::vector<IUndoEvent*> events = undoStep();
    ASSERT_EQ(events.size(), 1U);
    auto* event = dynamic_cast<CBackgroundUndoEvent*>(events[0]);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetBackground(), static_cast<CBackground*>(block.Ptr()));
    // The event holds the state from before the change, the flag as true, and still does after it
    // was undone.
    EXPECT_TRUE(event->GetSameAsFormBackground());
    EXPECT_EQ(event->GetValue(), CColorValue(DC_LightDropout, 0x102030));
    EXPECT_TRUE(block->IsSameAsFormBackground());
    EXPECT_EQ(block->GetColorInfo()->GetStoredValue(), CColorValue(DC_LightDropout, 0x102030));
    EXPECT_FALSE(stack->CanUndo());

    // Going forward and back once more shows that the undone step kept both states: false after
    // the redo, true after the undo.
    stack->Redo();
    EXPECT_FALSE(block->IsSameAsFormBackground());
    stack->Undo();
    EXPECT_TRUE(block->IsSameAsFormBackground());
}

TEST_F(BackgroundFixture, ChangeOnLockedPageIsRefused)
{
    page->locked = true;
    // The refusal comes before anything is altered, so the flag keeps its value and the stack
    // stays empty.
    EXPECT_THROW(block->SetSameAsFormBackground(false), KV::CInternalException);
    EXPECT_TRUE(block->IsSameAsFormBackground());
    EXPECT_FALSE(stack->CanUndo());
    page->locked = false;
}

TEST_F(BackgroundFixture, OwnColourChangeRecordsBothEvents)
{
    listener.calls.clear();
    {
        // Two events are recorded for one change of colour, and the group makes them a single step
        // that one undo takes back.
        CUndoGroupGuard group(stack.Ptr());
        // The change is made on the colour info and not through the block. The block hears it from
        // there, records its own event and tells its listeners once.
        block->GetColorInfo()->SetDropoutColor(DC_LightDropout);
    }
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"before", "after"}));

    // Undone newest first: the background's event, then the colour info's own.
    std::vector<IUndoEvent*> events = undoStep();
    ASSERT_EQ(events.size(), 2U);
    EXPECT_NE(dynamic_cast<CBackgroundUndoEvent*>(events[0]), nullptr);
    EXPECT_NE(dynamic_cast<CColorInfoUndoEvent*>(events[1]), nullptr);
    // White with 0xFFFFFF is the initial value of a background made with CK_Background, so the
    // undo went all the way back.
    EXPECT_EQ(block->GetColorInfo()->GetStoredValue(), CColorValue(DC_White, 0xFFFFFF));

    stack->Redo();
    EXPECT_EQ(block->GetColorInfo()->GetStoredValue().Dropout, DC_LightDropout);
}

TEST_F(BackgroundFixture, ChangesInOneGroupUndoToTheFirstState)
{
    {
        // The colour event stands between the flag events, so the step mixes both kinds. Undoing
        // it must end at the state before the first change, the flag true and the colour white,
        // not at one of the states in between.
        CUndoGroupGuard group(stack.Ptr());
        block->SetSameAsFormBackground(false);
        block->GetColorInfo()->SetDropoutColor(DC_LightDropout);
        block->SetSameAsFormBackground(true);
        block->SetSameAsFormBackground(false);
    }
    stack->Undo();
    EXPECT_TRUE(block->IsSameAsFormBackground());
    EXPECT_EQ(block->GetColorInfo()->GetStoredValue(), CColorValue(DC_White, 0xFFFFFF));

    // Flag changes in a row keep one event.
    {
        CUndoGroupGuard group(stack.Ptr());
        block->SetSameAsFormBackground(false);
        block->SetSameAsFormBackground(true);
        block->SetSameAsFormBackground(false);
    }
    // The three flag changes merge into the first event, which holds the flag as true. One event
    // is therefore enough to get back from the last false.
    EXPECT_EQ(undoStep().size(), 1U);
    EXPECT_TRUE(block->IsSameAsFormBackground());

    // Merging needs a group and the same background.
    CPtr<CTestBlock> other(new CTestBlock(page.Ptr(), CK_Background));
    // These events are made by hand and not taken from the stack, so each condition for merging
    // can be tried alone.
    CPtr<CBackgroundUndoEvent> mine(new CBackgroundUndoEvent(block.Ptr()));
    CPtr<CBackgroundUndoEvent> same(new CBackgroundUndoEvent(block.Ptr()));
    CPtr<CBackgroundUndoEvent> theirs(new CBackgroundUndoEvent(other.Ptr()));
    CPtr<IUndoEvent> result;
    // The same background but no group: two separate steps must stay separate. The next line has
    // the group but another background.
    EXPECT_FALSE(mine->TryMerge(same.Ptr(), false, result));
    EXPECT_FALSE(mine->TryMerge(theirs.Ptr(), true, result));
    // A refused merge leaves the result as it was, here null.
    EXPECT_TRUE(result == nullptr);
    EXPECT_TRUE(mine->TryMerge(same.Ptr(), true, result));
    // The event that was asked survives and the offered one is absorbed. Keeping the older event
    // is what keeps the first state.
    EXPECT_EQ(result.Ptr(), static_cast<IUndoEvent*>(mine.Ptr()));
    EXPECT_THROW(CBackgroundUndoEvent(nullptr), KV::CInternalException);
}

TEST_F(BackgroundFixture, BackgroundWithoutBlockIsAnInternalError)
{
    CPtr<CLoneBackground> lone(new CLoneBackground(page.Ptr()));
    EXPECT_THROW(lone->SetSameAsFormBackground(false), KV::CInternalException);
    // The failed call must not have changed the flag on its way.
    EXPECT_TRUE(lone->IsSameAsFormBackground());
}

TEST_F(BackgroundFixture, CopyFrom)
{
    CPtr<CTestBlock> source(new CTestBlock(page.Ptr(), CK_Background));
    source->GetColorInfo()->SetColorValue(CColorValue(DC_LightDropout, 0x445566));
    source->SetSameAsFormBackground(false);
    // Drops whatever preparing the source recorded, so the undo below has just the copying to take
    // back.
    stack->Clear();

    {
        // Copying changes both the flag and the colour. The group joins these changes, so the
        // single undo below restores the two together.
        CUndoGroupGuard group(stack.Ptr());
        block->CopyFrom(source.Ptr());
    }
    EXPECT_FALSE(block->IsSameAsFormBackground());
    EXPECT_EQ(block->GetColorInfo()->GetStoredValue(), CColorValue(DC_LightDropout, 0x445566));
    stack->Undo();
    EXPECT_TRUE(block->IsSameAsFormBackground());
    EXPECT_EQ(block->GetColorInfo()->GetStoredValue(), CColorValue(DC_White, 0xFFFFFF));

    EXPECT_THROW(block->CopyFrom(nullptr), KV::CInternalException);
}

TEST_F(BackgroundFixture, XmlDescription)
{
    // While the block follows the page, the element is empty and names no colour. The qualified
    // call picks the background's part of the description.
    EXPECT_EQ(block->CBackground::GetXmlDescription().ToUtf8(), "\n<FormItemBackgroundColor IsSameAsFormBackground=\"true\"/>");

    block->GetColorInfo()->SetDropoutColor(DC_LightDropout);
    block->SetSameAsFormBackground(false);
    // With the flag off the element holds the name of the dropout colour as its text. The RGB
    // value is not written.
    EXPECT_EQ(block->CBackground::GetXmlDescription().ToUtf8(),
        "\n<FormItemBackgroundColor IsSameAsFormBackground=\"false\">LightDropout</FormItemBackgroundColor>");
    // A background shows White in BlackWhite.
    page->GetColorSystem()->SetMode(CM_BlackWhite);
    EXPECT_EQ(block->CBackground::GetXmlDescription().ToUtf8(),
        "\n<FormItemBackgroundColor IsSameAsFormBackground=\"false\">White</FormItemBackgroundColor>");
}

// Archives --------------------------------------------------------------------

struct BackgroundArchiveFixture : BackgroundFixture {
    // Loads the block from bytes made by write; answers the bytes left unread.
    template <class F>
    std::int64_t load(F&& write)
    {
        // The writer decides every byte, so a test can build old or damaged archives that the
        // current code would not store. The storing archive ends with its scope, before the file
        // is rewound for reading.
        KV::CMemoryFile file;
        {
            CArchive out(file, CArchive::D_Store);
            write(out);
        }
        file.Seek(0, KV::CFile::SO_Begin);
        CArchive in(file, CArchive::D_Load);
        block->Serialize(in);
        // The count left over shows whether the reader took exactly its own bytes. A reader that
        // stops early or late would spoil whatever follows the background in a real archive.
        return in.Remaining();
    }
};

TEST_F(BackgroundArchiveFixture, CurrentVersionRoundTrip)
{
    block->GetColorInfo()->SetColorValue(CColorValue(DC_LightDropout, 0x00ABCDEF));
    block->SetSameAsFormBackground(false);

    KV::CMemoryFile file;
    {
        CArchive out(file, CArchive::D_Store);
        block->Serialize(out);
    }
    // Version 2, the flag byte, then the colour info (its version 0, the colour
    // value's version 0, the dropout colour as a small value, the RGB colour).
    const std::string expected("\x02\x00\x00\x00\x00"
                               "\x00\x00\x00\x00"
                               "\x00\x00\x00\x00"
                               "\x02"
                               "\xEF\xCD\xAB\x00",
        18);
    // The 18 bytes are 4 + 1 + 4 + 4 + 1 + 4, with the numbers stored lowest byte first:
    // 0x00ABCDEF becomes EF CD AB 00. The length is passed explicitly because a string made from
    // the literal alone would end at its first zero byte.
    EXPECT_EQ(file.Data(), expected);

    CPtr<CTestBlock> copy(new CTestBlock(page.Ptr(), CK_Background));
    CListener copyListener;
    copy->Advise(&copyListener, 0);
    stack->Clear();
    // The source is the first argument and the target the second.
    KV::CopyObject(*block, *copy);
    EXPECT_FALSE(copy->IsSameAsFormBackground());
    EXPECT_EQ(copy->GetColorInfo()->GetStoredValue(), CColorValue(DC_LightDropout, 0x00ABCDEF));
    // Loading sets the values directly.
    EXPECT_FALSE(stack->CanUndo());
    EXPECT_TRUE(copyListener.calls.empty());
    // The listener is declared after the copy and so is destroyed before it; it has to be taken
    // off first.
    copy->Unadvise(&copyListener);
}

// The own colour exists only once asked for or given another value: a block
// without it stores, loads, copies and undoes exactly as one with it, and the
// page's colour system hears no colour for it meanwhile.
TEST_F(BackgroundArchiveFixture, TheOwnColourIsMadeOnlyWhenNeeded)
{
    // The number of listeners is the measure here: a colour info listens to the page's colour
    // system from the moment it is made, so the count shows whether a block has one without asking
    // the block, which would make it.
    CColorSystem* system = page->GetColorSystem();
    const auto bytesOf = [](CBackground& background) {
        KV::CMemoryFile file;
        {
            CArchive out(file, CArchive::D_Store);
            background.Serialize(out);
        }
        return file.Data();
    };
    // Both kinds are tried, since each block must act as if it had the initial value of its own
    // kind.
    for (const int kind : {CK_Common, CK_Background}) {
        // Read anew in each round, so nothing the round before may have left behind can upset the
        // differences below.
        const int listeners = system->GetListenerCount();
        CPtr<CTestBlock> lazy(new CTestBlock(page.Ptr(), kind));
        CPtr<CTestBlock> made(new CTestBlock(page.Ptr(), kind));
        lazy->SetUndoStack(stack.Ptr());
        // Asking made for its colour info creates it, while GetStoredColorValue tells the value of
        // lazy without creating one. Swapping the two calls would spoil the rest of the round.
        ASSERT_EQ(made->GetColorInfo()->GetStoredValue(), lazy->GetStoredColorValue());
        EXPECT_EQ(system->GetListenerCount(), listeners + 1);
        // Storing must not create the colour either, yet it has to write the same bytes as if it
        // were there.
        EXPECT_EQ(bytesOf(*lazy), bytesOf(*made));

        // Loading the initial value, copying, a flag change and its undo and
        // redo: still no colour.
        KV::CopyObject(*made, *lazy);
        lazy->CopyFrom(made.Ptr());
        // Undo and redo of the flag carry the colour value along. As that is still the initial
        // value, restoring it needs no colour info.
        lazy->SetSameAsFormBackground(false);
        stack->Undo();
        stack->Redo();
        EXPECT_FALSE(lazy->IsSameAsFormBackground());
        EXPECT_EQ(system->GetListenerCount(), listeners + 1);
        // Brings made to the same flag as lazy, so that the two descriptions can be compared.
        made->SetSameAsFormBackground(false);
        // With the flag off the description needs the colour itself, so this is the first call
        // that makes it for lazy. The count of one had to be checked before it.
        EXPECT_EQ(lazy->CBackground::GetXmlDescription(), made->CBackground::GetXmlDescription());
        EXPECT_EQ(system->GetListenerCount(), listeners + 2); // the description shows the colour
        lazy->SetUndoStack(nullptr);
    }

    // Another value read makes the colour, attached and heard, without an undo
    // event; one copied in makes it undoably.
    CPtr<CTestBlock> source(new CTestBlock(page.Ptr(), CK_Background));
    source->GetColorInfo()->SetColorValue(CColorValue(DC_LightDropout, 0x123456));
    // Taken after the source has its colour, so the next one counted belongs to the loaded block.
    const int listeners = system->GetListenerCount();
    stack->Clear();
    CPtr<CTestBlock> loaded(new CTestBlock(page.Ptr(), CK_Background));
    KV::CopyObject(*source, *loaded);
    // Has to come before GetColorInfo is called on the loaded block, as that call would make the
    // colour even if loading had not.
    EXPECT_EQ(system->GetListenerCount(), listeners + 1);
    EXPECT_EQ(loaded->GetColorInfo()->GetStoredValue(), CColorValue(DC_LightDropout, 0x123456));
    EXPECT_FALSE(stack->CanUndo());
    // No group is opened around the copy, so the test does not rely on how many steps it takes and
    // later undoes until the stack is empty.
    block->CopyFrom(source.Ptr());
    EXPECT_EQ(block->GetStoredColorValue(), CColorValue(DC_LightDropout, 0x123456));
    listener.calls.clear();
    // Changes the colour that the copy created. The pair of calls shows that it was tied to the
    // block like one made on request.
    block->GetColorInfo()->SetRgbColor(0x654321); // heard by the block
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"before", "after"}));
    while (stack->CanUndo()) {
        stack->Undo();
    }
    // Undoing past the creation of the colour gives the initial value again, read without asking
    // for the colour info.
    EXPECT_EQ(block->GetStoredColorValue(), CColorValue(DC_White, 0xFFFFFF));
    EXPECT_TRUE(block->IsSameAsFormBackground());
}

TEST_F(BackgroundArchiveFixture, CurrentVersionRefusesAFlagByteAboveOne)
{
    try {
        load([](CArchive& out) {
            // The current layout written by hand: version, flag byte, the two colour versions,
            // then the dropout and RGB colours. Everything but the flag byte of 2 is valid, so the
            // refusal can come from nothing else.
            out << std::int32_t{2} << std::uint8_t{2} << std::int32_t{0} << std::int32_t{0};
            out.WriteSmallValue(0);
            out << std::uint32_t{0};
        });
        ADD_FAILURE() << "loaded";
    } catch (const std::exception& e) {
        EXPECT_TRUE(isBadArchive(e)) << e.what();
    }
}

TEST_F(BackgroundArchiveFixture, OldVersions)
{
    // The old layouts hold no RGB colour. This value must therefore survive each load below.
    block->GetColorInfo()->SetColorValue(CColorValue(DC_White, 0x123456));
    // In both old versions the flag is a whole 32-bit number, and anything but zero means true, as
    // the 7 shows. A colour part of version 1 has one more value after the dropout colour.
    struct Case {
        std::int32_t version;
        std::int32_t flag;
        std::int32_t colorVersion;
        bool same;
    } cases[] = {{0, 0, 0, false}, {0, 7, 0, true}, {1, 0, 1, false}, {1, 1, 1, true}};
    for (const Case& c : cases) {
        // The flag is set to the opposite of what is expected and the dropout colour back to
        // white, so a load that left either alone would be noticed.
        block->SetSameAsFormBackground(!c.same);
        block->GetColorInfo()->SetDropoutColor(DC_White);
        const std::int64_t left = load([&](CArchive& out) {
            out << c.version << c.flag << c.colorVersion;
            out.WriteSmallValue(DC_LightDropout);
            if (c.colorVersion >= 1) {
                // A large number, so it cannot pass for the one-byte sentinel: leaving it unread
                // would give more than one byte remaining.
                out.WriteSmallValue(-12345); // read and discarded
            }
            out.WriteSmallValue(7); // what follows the background (one byte)
        });
        EXPECT_EQ(left, 1) << c.version << "/" << c.colorVersion; // exactly the sentinel is left
        EXPECT_EQ(block->IsSameAsFormBackground(), c.same) << c.version;
        // The dropout colour is taken, the RGB colour stays as it was.
        EXPECT_EQ(block->GetColorInfo()->GetStoredValue(), CColorValue(DC_LightDropout, 0x123456)) << c.version;
    }
}

TEST_F(BackgroundArchiveFixture, OldVersionsRefuseDamage)
{
    // The block follows the page and has a colour unlike anything the damaged archives hold, so a
    // value taken from them would show.
    block->GetColorInfo()->SetColorValue(CColorValue(DC_LightDropout, 0x123456));
    for (int dropout : {-1, 5, 1000}) {
        try {
            load([&](CArchive& out) {
                // The flag is stored as 0 and is read before the bad dropout colour. The block
                // must still follow the page afterwards, so the values read are applied only once
                // the colour has passed its check.
                out << std::int32_t{1} << std::int32_t{0} << std::int32_t{1};
                out.WriteSmallValue(dropout);
                // The extra value of colour version 1 is there, so the archive has its full length
                // and just the dropout colour is wrong.
                out.WriteSmallValue(0);
            });
            ADD_FAILURE() << "loaded " << dropout;
        } catch (const std::exception& e) {
            EXPECT_TRUE(isBadArchive(e)) << dropout << " " << e.what();
        }
        // Nothing of a damaged background is taken.
        EXPECT_TRUE(block->IsSameAsFormBackground());
        EXPECT_EQ(block->GetColorInfo()->GetStoredValue(), CColorValue(DC_LightDropout, 0x123456));
    }
    // A colour part newer than the reader knows.
    try {
        load([](CArchive& out) {
            // The background's own version 1 is known; the colour part's version 2 is not. This
            // gives the version error and not the one for damaged data.
            out << std::int32_t{1} << std::int32_t{0} << std::int32_t{2};
            out.WriteSmallValue(0);
            out.WriteSmallValue(0);
        });
        ADD_FAILURE() << "loaded";
    } catch (const std::exception& e) {
        EXPECT_TRUE(KV::IsCheckError(e, KV::CError("ERR_BAD_ARCHIVE_VERSION"))) << e.what();
    }
    // A truncated archive.
    EXPECT_THROW(load([](CArchive& out) { out << std::int32_t{0} << std::int32_t{1}; }), KV::CCheckException);
    // A background newer than the reader knows.
    EXPECT_THROW(load([](CArchive& out) { out << std::int32_t{3}; }), KV::CCheckException);
}

TEST(Background, SerializeBoolAsInt)
{
    KV::CMemoryFile file;
    {
        CArchive out(file, CArchive::D_Store);
        // Named variables are needed because the function takes the flag by reference: the same
        // call reads it when the archive is loading.
        bool yes = true;
        bool no = false;
        CBackground::SerializeBoolAsInt(out, yes);
        CBackground::SerializeBoolAsInt(out, no);
        // Written as a plain number, since storing a flag gives 1 or 0. It stands for archives in
        // which true was kept as some other number.
        out << std::int32_t{-5};
    }
    // Each flag takes four bytes, lowest first, and -5 ends up as FB FF FF FF. The length 12 is
    // given because the text contains zero bytes.
    EXPECT_EQ(file.Data(), std::string("\x01\x00\x00\x00\x00\x00\x00\x00\xFB\xFF\xFF\xFF", 12));
    file.Seek(0, KV::CFile::SO_Begin);
    CArchive in(file, CArchive::D_Load);
    // Each starts as the opposite of what should be read, so a value that was not written would
    // fail its check.
    bool values[3] = {false, true, false};
    for (bool& value : values) {
        CBackground::SerializeBoolAsInt(in, value);
    }
    EXPECT_TRUE(values[0]);
    EXPECT_FALSE(values[1]);
    // The -5 reads as true: every number but zero counts, not just 1.
    EXPECT_TRUE(values[2]);
}

} // namespace
