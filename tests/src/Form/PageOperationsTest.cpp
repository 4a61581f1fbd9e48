// Operations of a page on its blocks as a whole (creating, pasting, copying,
// naming), the resolution snapshot, and the page archive of every version.
#include "BlockListTestTools.h"
#include "TestBlockKinds.h"

#include "Form/Background.h"
#include "Form/Block.h"
#include "Form/BlockKindServices.h"
#include "Form/BlockList.h"
#include "Form/BlocksFamilies.h"
#include "Form/BlocksLinks.h"
#include "Form/FieldBlock.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Archive.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using KV::CPoint;
using KV::CPtr;
using KV::CRect;
using KV::CSize;
using KV::CUnicodeString;

namespace {

// The block kinds' services as a test sees them, with the form document's
// default texts, which it records.
struct CKindServices : IBlockKindServices {
    // The pointers recorded here and below are plain ones that hold no reference, so they are good
    // only for comparing with blocks that the test or the page keeps.
    std::vector<IBlock*> defaultTexts;
    std::vector<IBlock*> tables;
    std::map<IBlock*, std::u16string> texts;
    // How far the frame line lies below the top of the group box, in dots.
    int frameOffset = 20;
    // Lowers only the top edge: a box whose top is at 80 reports its frame at 100, the figures
    // used in the test of creating blocks.
    CRect GetGroupFrameRect(IBlock* group) override
    {
        CRect r = KV::CheckCast<CShellBlock>(group)->GetBoundingRect();
        r.top += frameOffset;
        return r;
    }
    void PrepareNewTable(IBlock* table) override { tables.push_back(table); }
    std::vector<IBlock*> linkingGroups;
    // Links nothing and only notes the group, so a test can check which groups were visited and in
    // what order.
    void LinkBlocksInside(IBlock* group, IBlocks*, int) override { linkingGroups.push_back(group); }
    CUnicodeString GetStaticText(IBlock* block) override
    {
        // Uses find rather than the index operator, so a block without a text gives an empty
        // string and no entry is added for it.
        auto it = texts.find(block);
        return it == texts.end() ? CUnicodeString() : CUnicodeString(it->second.c_str());
    }
};

// The registered callback is a plain function without any context, so it reaches the vector of the
// current fixture through this pointer. It is null until the first SetUp.
std::vector<IBlock*>* recordedDefaultTexts = nullptr;

void recordDefaultText(IBlock* block)
{
    recordedDefaultTexts->push_back(block);
}

// Gives each test an empty page of 1000 by 1000 dots at resolution 300, with an undo stack
// attached and the recording services registered.
struct PageOperations : ::testing::Test {
    void SetUp() override
    {
        // Has to come before CreateObject below, which asks for the class by name.
        RegisterUndoStackClass();
        RegisterBlockKindServices(&services);
        recordedDefaultTexts = &services.defaultTexts;
        RegisterDefaultBlockText(&recordDefaultText);
        page = CreateFormLayout(nullptr, CSize(1000, 1000), 300, CRect(0, 0, 1000, 1000));
        stack = KV::CreateObject<IUndoStack>(u"UndoStack");
        // Attached after the page has been made, so the history begins with what the test itself
        // does.
        page->SetUndoStack(stack.Ptr());
    }
    void TearDown() override
    {
        // Detaching empties the stack, whose events hold the page.
        page->SetUndoStack(nullptr);
        // The services are a member of this fixture, so their registration must end before the
        // fixture does.
        RegisterBlockKindServices(nullptr);
        RegisterDefaultBlockText(nullptr);
    }

    CShellBlocks* list(CShellLayout* p) { return KV::CheckCast<CShellBlocks>(p->GetBlocks()); }

    CKindServices services;
    CPtr<CFormLayout> page;
    CPtr<IUndoStack> stack;
};

TEST_F(PageOperations, CreatingBlocks)
{
    // With both optional arguments null the block is placed at the origin in its default size.
    CPtr<IBlock> text = page->CreateBlockAt(BT_StaticText, nullptr, nullptr);
    EXPECT_EQ(KV::CheckCast<CShellBlock>(text)->GetBoundingRect(), CRect(CPoint(0, 0), text->GetDefaultSize()));
    ASSERT_EQ(services.defaultTexts.size(), 1u);
    EXPECT_EQ(page->GetBlocks()->GetCount(), 1);
    EXPECT_EQ(page->GetBlocks()->GetAt(0), text.Ptr());
    // The new block has its family's defaults (the stand-ins copy one attribute).
    EXPECT_EQ(testkinds::GetTestAttribute(text.Ptr()), 100);

    CPtr<IBlock> moved = page->CreateBlockInRect(BT_Frame, CRect(950, -20, 1050, 80));
    // The requested rectangle sticks out 50 dots on the right and 20 at the top. The block is
    // moved back inside and keeps its size of 100 by 100; it is not cut.
    EXPECT_EQ(KV::CheckCast<CShellBlock>(moved)->GetBoundingRect(), CRect(900, 0, 1000, 100));

    // The group box's frame line, 20 dots below its top, lands on the place asked for.
    CPtr<IBlock> group = page->CreateBlockInRect(BT_Group, CRect(100, 100, 300, 200));
    // The requested top 100 less the offset 20 gives 80.
    EXPECT_EQ(KV::CheckCast<CShellBlock>(group)->GetBoundingRect().top, 80);
    CPtr<IBlock> high = page->CreateBlockInRect(BT_Group, CRect(100, 10, 300, 110));
    // Here 10 less 20 would be -10, above the page, so the top stops at 0.
    EXPECT_EQ(KV::CheckCast<CShellBlock>(high)->GetBoundingRect().top, 0);

    // The table stand-in answers for its cells, as the list requires of tables.
    CPtr<IBlock> table = page->CreateBlockInRect(BT_Table, CRect(0, 500, 400, 700));
    ASSERT_EQ(services.tables.size(), 1u);
    EXPECT_EQ(services.tables[0], table.Ptr());

    EXPECT_THROW(page->CreateBlockAt(BT_BlocksGroup, nullptr, nullptr), KV::CInternalException);

    // Creating is undoable.
    const int count = page->GetBlocks()->GetCount();
    // A single undo takes back the table, the last block created, and leaves the earlier ones in
    // place.
    stack->Undo();
    EXPECT_EQ(page->GetBlocks()->GetCount(), count - 1);
}

TEST_F(PageOperations, AnchorDefaultsReachEveryAnchorInOneUndoStep)
{
    CPtr<IBlock> first = page->CreateBlockInRect(BT_Anchor, CRect(0, 0, 50, 50));
    CPtr<IBlock> frame = page->CreateBlockInRect(BT_Frame, CRect(100, 0, 150, 50));
    CPtr<IBlock> second = page->CreateBlockInRect(BT_Anchor, CRect(200, 0, 250, 50));
    // Changes the default only. Anchors that already exist keep their value until
    // ApplyAnchorFamily copies it to them.
    testkinds::SetTestAttribute(page->GetFamilies()->GetFamilyBlock(BT_Anchor), 7);
    page->ApplyAnchorFamily();
    EXPECT_EQ(testkinds::GetTestAttribute(first.Ptr()), 7);
    EXPECT_EQ(testkinds::GetTestAttribute(second.Ptr()), 7);
    // The frame was created between the two anchors and must be passed over. A test block starts
    // with 100 times its kind as its attribute.
    EXPECT_EQ(testkinds::GetTestAttribute(frame.Ptr()), 100 * BT_Frame);
    stack->Undo();
    EXPECT_EQ(testkinds::GetTestAttribute(first.Ptr()), 100 * BT_Anchor);
    EXPECT_EQ(testkinds::GetTestAttribute(second.Ptr()), 100 * BT_Anchor);
    // The change to the family block was made outside the undo step, so undoing leaves it at 7
    // while both anchors go back.
    EXPECT_EQ(testkinds::GetTestAttribute(page->GetFamilies()->GetFamilyBlock(BT_Anchor)), 7);
}

TEST_F(PageOperations, GroupBoxesTakeInTheirBlocksLastToFirst)
{
    CPtr<IBlock> first = page->CreateBlockInRect(BT_Group, CRect(0, 100, 300, 300));
    // An ordinary block between the groups; it must not turn up among the recorded ones.
    page->CreateBlockInRect(BT_Frame, CRect(10, 150, 50, 200));
    CPtr<IBlock> second = page->CreateBlockInRect(BT_Group, CRect(400, 100, 700, 300));
    CPtr<IBlock> third = page->CreateBlockInRect(BT_Group, CRect(0, 400, 300, 600));
    page->LinkBlocksInsideGroups(page->GetBlocks(), 0, nullptr);
    EXPECT_EQ(services.linkingGroups, (std::vector<IBlock*>{third.Ptr(), second.Ptr(), first.Ptr()}));
    // The recorder only appends, so it is emptied before the second run is compared.
    services.linkingGroups.clear();
    // A group given as the last argument is left out, while the others are still visited from last
    // to first.
    page->LinkBlocksInsideGroups(page->GetBlocks(), 0, second.Ptr());
    EXPECT_EQ(services.linkingGroups, (std::vector<IBlock*>{third.Ptr(), first.Ptr()}));
}

TEST_F(PageOperations, PastingKeepsLinksWithinTheSelection)
{
    CPtr<CFormLayout> source = CreateFormLayout(nullptr, CSize(1000, 1000), 300, CRect(0, 0, 1000, 1000));
    CPtr<IBlock> a = source->CreateBlockInRect(BT_StaticText, CRect(0, 0, 50, 50));
    CPtr<IBlock> b = source->CreateBlockInRect(BT_Frame, CRect(100, 0, 150, 50));
    // The link runs from the text to the frame, so its direction can be checked on the copies.
    source->GetLinks().AddLink(KV::CheckCast<CBaseBlock>(a), KV::CheckCast<CBaseBlock>(b));

    KV::CArray<IBlock*> copies;
    PasteBlocks(source.Ptr(), page.Ptr(), copies);
    ASSERT_EQ(copies.Size(), 2);
    EXPECT_EQ(page->GetBlocks()->GetCount(), 2);
    ASSERT_EQ(page->GetLinks().GetCount(), 1);
    const CBlocksLink link = page->GetLinks().GetLink(0);
    // The text has index 0 and the frame index 1 in the source, so copies[0] is the frame's copy
    // and copies[1] the text's. The copied link must still start at the text.
    EXPECT_EQ(static_cast<IBlock*>(link.GetFirstBlock()), copies[1]); // copies are made last to first
    EXPECT_EQ(static_cast<IBlock*>(link.GetSecondBlock()), copies[0]);
    stack->Undo(); // one undo step
    EXPECT_EQ(page->GetBlocks()->GetCount(), 0);

    // One of the two alone: the link is dropped.
    KV::CArray<int> selection;
    // The selection holds indexes into the source's block list: 0 is the text, and 1, added
    // further down, is the frame.
    selection.Add(0);
    CPtr<CFormLayout> clip = source->CopySelectionToNewPage(selection);
    EXPECT_EQ(clip->GetSize(), source->GetSize());
    EXPECT_EQ(clip->GetBlocks()->GetCount(), 1);
    EXPECT_EQ(clip->GetLinks().GetCount(), 0);
    selection.Add(1);
    clip = source->CopySelectionToNewPage(selection);
    EXPECT_EQ(clip->GetLinks().GetCount(), 1);

    // 500 dots at 150 cover the same area as 1000 dots at 300, so the pages differ in resolution
    // and not in real size. Pasting between different resolutions is refused.
    CPtr<CFormLayout> coarse = CreateFormLayout(nullptr, CSize(500, 500), 150, CRect(0, 0, 500, 500));
    coarse->CreateBlockInRect(BT_StaticText, CRect(0, 0, 50, 50));
    EXPECT_THROW(PasteBlocks(coarse.Ptr(), page.Ptr(), copies), KV::CInternalException);
    // The refusal must leave no block behind on the target page.
    EXPECT_EQ(page->GetBlocks()->GetCount(), 0);
}

TEST_F(PageOperations, PastedColoursAreConvertedToTheTargetsMode)
{
    CPtr<CFormLayout> clip = CreateFormLayout(nullptr, CSize(1000, 1000), 300, CRect(0, 0, 1000, 1000));
    clip->SetColorSystemMode(CM_Color, false);
    // Starts as white dropout with a colour value of its own. After the paste into the orange page
    // the background must have become light dropout.
    clip->GetBackgroundColorInfo()->SetColorValue(CColorValue(DC_White, 0xD9E6FF));
    page->SetColorSystemMode(CM_Orange, false);
    KV::CArray<IBlock*> copies;
    PasteBlocks(clip.Ptr(), page.Ptr(), copies);
    // The paste converts the clip page itself, not only the copies: its mode is afterwards that of
    // the target. A caller must not count on the source staying as it was.
    EXPECT_EQ(clip->GetColorSystemMode(), CM_Orange);
    // Converted, not left with the colour of the old mode.
    EXPECT_EQ(clip->GetBackgroundColorInfo()->GetStoredValue().Dropout, DC_LightDropout);
}

// A frame stand-in with a background, so that a colour can be followed from
// page to page.
class CColouredFrame : public testkinds::CTestStaticKind, public CBackground {
public:
    explicit CColouredFrame(ILayout* page) : testkinds::CTestStaticKind(page, BT_Frame), CBackground(page, CK_Common) {}
    // The same method stores and loads, so the part of the block kind must stay ahead of the
    // background in both directions. Without this override the colour would not be in the archive
    // at all.
    void Serialize(KV::CArchive& archive) override
    {
        testkinds::CTestStaticKind::Serialize(archive);
        CBackground::Serialize(archive);
    }
};

// Frames are coloured frames while it lives.
struct CColouredFrames {
    // Replaces the factory of BT_Frame, so only frames created after this point carry a
    // background.
    CColouredFrames()
    {
        RegisterBlockKind(BT_Frame, [](ILayout* page) { return CPtr<CShellBlock>(new CColouredFrame(page)); });
    }
    // Registers the test kinds again, which puts the ordinary frame back for the tests that
    // follow.
    ~CColouredFrames() { testkinds::RegisterTestBlockKinds(); }
};

// Copying from a page and pasting into a page of the same colour mode keeps
// every colour as it was, whatever mode a new page starts in.
TEST_F(PageOperations, CopyAndPasteKeepTheColoursOfTheBlocks)
{
    CColouredFrames frames;
    const CColorValue own(DC_LightDropout, 0x3366CC);
    for (TColorMode mode : {CM_Color, CM_Gray, CM_BlackWhite}) {
        SCOPED_TRACE(mode);
        CPtr<CFormLayout> source = CreateFormLayout(nullptr, CSize(1000, 1000), 300, CRect(0, 0, 1000, 1000));
        // The mode is set before the block gets its colour, so the change of mode has no chance to
        // convert that colour.
        source->SetColorSystemMode(mode, false);
        CPtr<IBlock> frame = source->CreateBlockInRect(BT_Frame, CRect(0, 0, 100, 100));
        auto* coloured = KV::CheckCast<CColouredFrame>(frame.Ptr());
        coloured->GetColorInfo()->SetColorValue(own);
        // Makes the frame use its own colour; otherwise it would follow the page background and
        // the comparison would say nothing about the block.
        coloured->SetSameAsFormBackground(false);

        KV::CArray<int> selection;
        selection.Add(0);
        // The clip is a page made inside this call. If it stayed in the mode a new page starts
        // with, the colour could be converted on the way in or at the paste below.
        CPtr<CFormLayout> clip = source->CopySelectionToNewPage(selection);
        CPtr<CFormLayout> target = CreateFormLayout(nullptr, CSize(1000, 1000), 300, CRect(0, 0, 1000, 1000));
        target->SetColorSystemMode(mode, false);
        KV::CArray<IBlock*> copies;
        PasteBlocks(clip.Ptr(), target.Ptr(), copies);
        ASSERT_EQ(copies.Size(), 1);
        auto* pasted = KV::CheckCast<CColouredFrame>(copies[0]);
        EXPECT_FALSE(pasted->IsSameAsFormBackground());
        EXPECT_EQ(pasted->GetColorInfo()->GetStoredValue(), own);
        // The stored value and the colour resulting from it are compared separately, since a page
        // mode may show a stored value differently.
        EXPECT_EQ(pasted->GetColorInfo()->GetColor(), coloured->GetColorInfo()->GetColor());
    }
}

TEST_F(PageOperations, DefaultFileName)
{
    // Created first but placed lowest, so a name taken by order of creation would differ from one
    // taken by position.
    CPtr<IBlock> lower = page->CreateBlockInRect(BT_StaticText, CRect(0, 500, 100, 550));
    CPtr<IBlock> upper = page->CreateBlockInRect(BT_StaticText, CRect(0, 100, 100, 150));
    CPtr<IBlock> blank = page->CreateBlockInRect(BT_StaticText, CRect(0, 0, 100, 50));
    services.texts[lower.Ptr()] = u"Lower";
    services.texts[upper.Ptr()] = u"  Order: form/2024  ";
    services.texts[blank.Ptr()] = u"   ";
    // The topmost block has only spaces and is passed over, so the one at 100 wins over the one at
    // 500. Its outer spaces are trimmed, and the colon and the slash each become an underscore.
    EXPECT_EQ(page->GetDefaultFileName(), CUnicodeString(u"Order_ form_2024"));

    services.texts[lower.Ptr()] = u"abcdefghijklmnopqrstuvwxyz0123";
    page->SetTitleBlock(KV::CheckCast<CShellBlock>(lower));
    // A title block takes precedence over position. Its 30 characters are cut to 17 and three dots
    // are added, 20 in all.
    EXPECT_EQ(page->GetDefaultFileName(), CUnicodeString(u"abcdefghijklmnopq..."));

    // A title block deleted and no longer held by the undo history names
    // nothing; an undone deletion names the page again.
    CShellBlock* title = KV::CheckCast<CShellBlock>(lower);
    // Gives up the test's own reference, so that after the deletion only the undo history keeps
    // the block alive. The plain pointer stays behind for comparing.
    lower = nullptr;
    list(page.Ptr())->RemoveBlockAt(list(page.Ptr())->IndexOf(title));
    EXPECT_EQ(page->GetTitleBlock(), nullptr);
    EXPECT_EQ(page->GetDefaultFileName(), CUnicodeString(u"Order_ form_2024"));
    stack->Undo();
    // Undo brings back the very same object, so comparing addresses is enough.
    EXPECT_EQ(page->GetTitleBlock(), title);
    list(page.Ptr())->RemoveBlockAt(list(page.Ptr())->IndexOf(title));
    // Emptying the history releases the deleted block for good. From here on the pointer kept
    // above must not be used.
    stack->Clear();
    EXPECT_EQ(page->GetTitleBlock(), nullptr);
    EXPECT_EQ(page->GetDefaultFileName(), CUnicodeString(u"Order_ form_2024"));

    CPtr<CFormLayout> other = CreateA4FormLayout(nullptr);
    CPtr<IBlock> stranger = other->CreateBlockAt(BT_StaticText, nullptr, nullptr);
    // Only a block of the page itself can be its title block.
    EXPECT_THROW(page->SetTitleBlock(KV::CheckCast<CShellBlock>(stranger)), KV::CInternalException);
}

TEST_F(PageOperations, ResolutionSnapshotUndoesAndRedoes)
{
    page->SetResolution(600);
    page->SetResolution(1200); // the first snapshot is the merge candidate: nothing recorded
    stack->Undo();
    // One undo goes from 1200 straight back to 300, passing over 600, because both changes share
    // one snapshot. Redo likewise lands on 1200.
    EXPECT_EQ(page->GetResolution(), 300);
    EXPECT_FALSE(stack->CanUndo());
    stack->Redo();
    EXPECT_EQ(page->GetResolution(), 1200);
    stack->Undo();
    EXPECT_EQ(page->GetResolution(), 300);
}

// Archive -----------------------------------------------------------------------------------

std::string storeToText(const std::function<void(KV::CArchive&)>& write)
{
    const std::vector<std::uint8_t> bytes = testbytes::StoreBytes(write);
    // The string serves as a byte container, so pieces of an archive can be joined with plus.
    // Building it from iterators keeps zero bytes, at which a C string would end.
    return std::string(bytes.begin(), bytes.end());
}

// Gives the bytes of a fixed-width value as they lie in memory. The type must be trivially
// copyable, and callers name it explicitly, as in raw<std::int32_t>(5), so that the width in the
// archive is certain.
template <class T>
std::string raw(T value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// Goes through the archive's own writer, so the hand-made archives below need not know how a small
// value is encoded.
std::string small(int value)
{
    return storeToText([&](KV::CArchive& a) { a.WriteSmallValue(value); });
}

std::string text(const CUnicodeString& s)
{
    return storeToText([&](KV::CArchive& a) { a << s; });
}

// Reads bytes into an existing page and lets exceptions pass to the caller. The form file flag has
// an effect only on a CFormLayout; any other page is read with Serialize.
void load(CShellLayout* target, const std::string& bytes, bool formFile = false)
{
    KV::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    KV::CArchive archive(file, KV::CArchive::D_Load);
    if (auto* form = dynamic_cast<CFormLayout*>(target); form != nullptr && formFile) {
        form->SerializeForFormFile(archive);
    } else {
        target->Serialize(archive);
    }
}

// The counterpart of load, with the same rule for the flag.
std::string save(CShellLayout* source, bool formFile = false)
{
    return storeToText([&](KV::CArchive& archive) {
        if (auto* form = dynamic_cast<CFormLayout*>(source); form != nullptr && formFile) {
            form->SerializeForFormFile(archive);
        } else {
            source->Serialize(archive);
        }
    });
}

CPtr<CShellLayout> freshShellPage()
{
    CPtr<CShellLayout> p(new CShellLayout(nullptr));
    p->Initialize();
    return p;
}

TEST(PageArchive, RoundTrip)
{
    CPtr<CShellLayout> page = freshShellPage();
    page->SetSize(CSize(2480, 3507));
    page->SetResolution(300);
    page->SetMargins(CRect(10, 20, 2470, 3487));
    page->SetName(u"Seite 1");
    page->SetPageTag(7);
    page->SetOccurs(0, 3);
    page->SetBackgroundInsideMargins(1);
    page->SetColorSystemMode(CM_Green, false);
    page->GetBackgroundColorInfo()->SetDropoutColor(DC_LightDropout);
    page->CreateBlockInRect(BT_Frame, CRect(0, 0, 100, 100));

    CPtr<CShellLayout> copy = freshShellPage();
    // Odd work margins, so the check below can tell that loading replaced them with the real
    // margins.
    copy->SetWorkMargins(CRect(1, 1, 2, 2));
    load(copy.Ptr(), save(page.Ptr()));
    EXPECT_EQ(copy->GetSize(), page->GetSize());
    EXPECT_EQ(copy->GetMargins(), page->GetMargins());
    EXPECT_EQ(copy->GetWorkMargins(), page->GetMargins()); // corner anchors use the real margins
    EXPECT_EQ(copy->GetName(), CUnicodeString(u"Seite 1"));
    EXPECT_EQ(copy->GetPageTag(), 7);
    EXPECT_EQ(copy->GetMinOccurs(), 0);
    EXPECT_EQ(copy->GetMaxOccurs(), 3);
    EXPECT_EQ(copy->GetBackgroundInsideMargins(), 1);
    EXPECT_EQ(copy->GetColorSystemMode(), CM_Green);
    EXPECT_EQ(copy->GetBackgroundColorInfo()->GetStoredValue().Dropout, DC_LightDropout);
    EXPECT_EQ(copy->GetBlocks()->GetCount(), 1);
    EXPECT_EQ(copy->GetDescription(), page->GetDescription());

    // A page with listeners or an undo stack is never read into.
    struct CListener : ILayoutNotification {
    } listener;
    copy->Advise(&listener, 0);
    EXPECT_THROW(load(copy.Ptr(), save(page.Ptr())), KV::CInternalException);
    // The listener is destroyed before the page, so it has to be taken off the page first.
    copy->Unadvise(&listener);
}

TEST(PageArchive, GuardsAreChecked)
{
    CPtr<CShellLayout> page = freshShellPage();
    std::string bytes = save(page.Ptr());
    // The first guard follows the four bytes of the version. The second is counted from the end:
    // two occurrence values of 4 bytes, the empty name, then the page tag and the guard itself, 8
    // bytes together. The page must therefore have no name.
    for (size_t offset : {size_t(4), bytes.size() - 4 - 4 - text(CUnicodeString()).size() - 8}) {
        std::string damaged = bytes;
        damaged[offset] = static_cast<char>(damaged[offset] + 1);
        try {
            load(freshShellPage().Ptr(), damaged);
            // Reached only if the damaged guard was accepted, since load throws otherwise.
            ADD_FAILURE() << "guard at " << offset << " not checked";
        } catch (const KV::CCheckException& e) {
            EXPECT_TRUE(KV::IsCheckError(e, KV::CError("ERR_BAD_LAYOUT_FORMAT")));
        }
    }
}

TEST(PageArchive, PublicationStateTravelsOnlyInThePagesOwnArchive)
{
    CPtr<CFormLayout> page = CreateA4FormLayout(nullptr);
    page->SetPageDefId(u"123456789012");
    CPtr<CFormLayout> viaFormFile = CreateA4FormLayout(nullptr);
    // Stored in the form file's way but read with the ordinary Serialize, so the publication state
    // is missing from the bytes themselves and is not merely skipped by the reader.
    load(viaFormFile.Ptr(), save(page.Ptr(), true));
    EXPECT_FALSE(viaFormFile->IsLocked());
    EXPECT_TRUE(viaFormFile->GetPageDefId().IsEmpty());

    CPtr<CFormLayout> own = CreateA4FormLayout(nullptr);
    load(own.Ptr(), save(page.Ptr()));
    EXPECT_TRUE(own->IsLocked());
    EXPECT_EQ(own->GetPageDefId(), CUnicodeString(u"123456789012"));
    EXPECT_EQ(own->GetAuthor(), page->GetAuthor());
}

// An identifier is 12 digits: a page archive holding any other is damage (the
// page's barcode could not be made of it), and the page keeps what it had.
TEST(PageArchive, AnIdentifierThatIsNotTwelveDigitsIsDamage)
{
    // Each identifier breaks one half of the rule: the first has twelve characters but not only
    // digits, the second has only digits but too few.
    for (const char16_t* identifier : {u"944475DFMing", u"12345"}) {
        CPtr<CFormLayout> page = CreateA4FormLayout(nullptr);
        // The setter accepts these values, which is what lets the test produce a damaged archive
        // with the page's own writer.
        page->SetPageDefId(identifier);
        CPtr<CFormLayout> read = CreateA4FormLayout(nullptr);
        // A name of its own shows whether the refused archive changed anything before the error
        // was found.
        read->SetName(u"Kept");
        try {
            load(read.Ptr(), save(page.Ptr()));
            ADD_FAILURE() << "read";
        } catch (const KV::CCheckException& e) {
            EXPECT_TRUE(KV::IsCheckError(e, KV::CError("ERR_BAD_ARCHIVE")));
        }
        EXPECT_TRUE(read->GetPageDefId().IsEmpty());
        EXPECT_FALSE(read->IsLocked());
        EXPECT_EQ(read->GetName(), CUnicodeString(u"Kept"));
    }
}

// A page small enough to be read thousands of times, yet holding what a page
// archive holds: several kinds of blocks, one of two rectangles, a group inside
// a group, links, a default changed in the families, and colours and settings
// that are not the defaults.
CPtr<CFormLayout> richPage()
{
    CPtr<CFormLayout> page = CreateFormLayout(nullptr, CSize(1240, 1754), 150, CRect(10, 20, 1230, 1734));
    page->SetName(u"Rich");
    page->SetPageTag(3);
    page->SetOccurs(0, 2);
    page->SetBackgroundInsideMargins(1);
    page->SetColorSystemMode(CM_Color, false);
    page->GetBackgroundColorInfo()->SetColorValue(CColorValue(DC_LightDropout, 0xC0FFEE));
    // Changed before any block is created, so the frame made below starts from this default as
    // well.
    testkinds::SetTestAttribute(page->GetFamilies()->GetFamilyBlock(BT_Frame), 777);

    // Returns a plain pointer. The block stays alive because the page's list holds it after the
    // temporary reference is gone.
    auto add = [&](int kind, const CRect& rect) {
        return KV::CheckCast<CBaseBlock>(page->CreateBlockInRect(kind, rect).Ptr());
    };
    CBaseBlock* text = add(BT_StaticText, CRect(0, 0, 40, 20));
    CBaseBlock* field = add(BT_EntryField, CRect(50, 0, 90, 20));
    KV::CheckCast<CFieldBaseBlock>(field)->SetRequired(true);
    CBaseBlock* frame = add(BT_Frame, CRect(0, 30, 30, 60));
    // Two rectangles that meet at y 40, the lower one twice as wide, so the region cannot be
    // stored as its bounding box alone.
    CRegion stepped;
    stepped.Add(CRect(0, 30, 30, 40));
    stepped.Add(CRect(0, 40, 60, 60));
    frame->SetRegion(stepped);
    add(BT_Checkmark, CRect(100, 100, 112, 112));
    add(BT_AlignRuler, CRect(0, 200, 1240, 201));
    CShellBlocks* list = KV::CheckCast<CShellBlocks>(page->GetBlocks());
    // Indexes 0 and 1 are the text and the field, the first two blocks created.
    KV::CArray<int> inner;
    inner.Add(0);
    inner.Add(1);
    const int group = list->GroupBlocks(inner);
    KV::CArray<int> outer;
    outer.Add(group);
    // Looked up only now, because the first grouping may have moved the blocks in the list.
    outer.Add(list->IndexOf(frame));
    list->GroupBlocks(outer);
    // Links are made by block pointer, so they can be added after the blocks have gone into
    // groups.
    page->GetLinks().AddLink(text, frame);
    page->GetLinks().AddLink(field, text);
    return page;
}

// A page to read into, with settings of its own.
CPtr<CFormLayout> targetPage()
{
    // Size, resolution, margins, name and colour mode all differ from those of the rich page, so a
    // partly applied archive shows up in the stored bytes.
    CPtr<CFormLayout> page = CreateFormLayout(nullptr, CSize(2480, 3507), 300, CRect(0, 0, 2480, 3507));
    page->SetName(u"Target");
    page->SetColorSystemMode(CM_Gray, false);
    return page;
}

// A damaged page archive, as damaged files arrive: cut short anywhere, or with
// any one byte changed. Reading either succeeds or fails with a checked error
// that leaves the page exactly as it was; either way the page can be stored
// and read back.
TEST(PageArchive, DamagedArchivesLeaveThePageAsItWas)
{
    CPtr<CFormLayout> rich = richPage();
    const std::string bytes = save(rich.Ptr());
    std::vector<int> richIds;
    for (int i = 0; i < rich->GetBlocks()->GetCount(); ++i) {
        richIds.push_back(rich->GetBlocks()->GetAt(i)->GetId());
    }
    struct CDamage {
        std::string bytes;
        std::string what;
    };
    std::vector<CDamage> damages;
    // Starts with an empty archive and stops one byte short of the whole one, so each of these
    // must be refused.
    for (size_t length = 0; length < bytes.size(); ++length) {
        damages.push_back({bytes.substr(0, length), "the first " + std::to_string(length) + " bytes"});
    }
    for (size_t at = 0; at < bytes.size(); ++at) {
        // 0x01 changes the value by one and 0xFF inverts the whole byte: 0x05 becomes 0x04 and
        // 0xFA. With the prefixes this makes three damages for each byte of the archive.
        for (int flip : {0x01, 0xFF}) {
            std::string changed = bytes;
            changed[at] = static_cast<char>(changed[at] ^ flip);
            damages.push_back({changed, "byte " + std::to_string(at) + " ^ " + std::to_string(flip)});
        }
    }
    // The page read into, as stored before any reading; it reads back itself.
    const std::string untouched = save(targetPage().Ptr());
    CPtr<CFormLayout> check = targetPage();
    load(check.Ptr(), untouched);
    // The comparisons below rest on this: an undamaged page must store to the same bytes after
    // being read back, otherwise a difference would prove nothing.
    ASSERT_EQ(save(check.Ptr()), untouched);

    // A refused archive leaves the page as it was, ready for the next one.
    size_t refused = 0;
    // The same page is used again after each refusal, so anything left over from one damaged
    // archive would be noticed with a later one too.
    CPtr<CFormLayout> page = targetPage();
    for (const CDamage& damage : damages) {
        try {
            load(page.Ptr(), damage.bytes);
        } catch (const KV::CCheckException&) {
            ++refused;
            ASSERT_EQ(save(page.Ptr()), untouched) << damage.what << " changed the page";
            // Nor do the identifiers of the blocks read before the damage stay
            // counted as the page's.
            const CShellBlocks* list = KV::CheckCast<CShellBlocks>(page->GetBlocks());
            // The identifiers are checked separately, as the stored bytes do not show which ones
            // the list still counts as taken.
            for (int id : richIds) {
                ASSERT_FALSE(list->HasBlockId(id)) << damage.what << " left identifier " << id;
            }
            continue;
        } catch (const std::exception& e) {
            // Any other exception means the damage was not recognised as such, and the test ends
            // there.
            FAIL() << damage.what << ": " << e.what();
        }
        const std::string stored = save(page.Ptr());
        // The damaged byte may have been an ordinary value, so the page read need not equal the
        // rich one. It only has to store to bytes that can be read back unchanged.
        CPtr<CFormLayout> again = targetPage();
        load(again.Ptr(), stored);
        ASSERT_EQ(save(again.Ptr()), stored) << damage.what;
        // A page that accepted an archive now has foreign content, so a new one is needed for the
        // next comparison with the untouched bytes.
        page = targetPage();
    }
    // A changed byte may be accepted or refused, but each of the prefixes must be refused, and
    // there are as many of them as bytes.
    EXPECT_GE(refused, bytes.size()); // every prefix at least
}

// Older versions, assembled from the sub-archives a current page writes.
struct OldVersions : ::testing::Test {
    void SetUp() override
    {
        source = freshShellPage();
        // The pieces come from a page without blocks and are kept separately, since versions
        // differ in which of them they contain and in what order.
        blocks = storeToText([&](KV::CArchive& a) { source->GetBlocks()->Serialize(a); });
        families = storeToText([&](KV::CArchive& a) { source->GetFamilies()->Serialize(a); });
        links = storeToText([&](KV::CArchive& a) { source->GetLinks().Serialize(a); });
        // The guard, then resolution, width, height and the four margins, 32 bytes together. The
        // version number is not included; each test puts its own in front.
        head = raw<std::uint32_t>(0x47F78A43) + raw<std::int32_t>(150) + raw<std::int32_t>(1240) +
               raw<std::int32_t>(1754) + raw<std::int32_t>(5) + raw<std::int32_t>(6) + raw<std::int32_t>(1235) +
               raw<std::int32_t>(1748);
    }
    // Builds the closing part as the given version had it: the guard at first, page tag and name
    // from version 4 on, the two occurrence values from version 5 on. tail(3) is therefore just
    // the guard.
    std::string tail(int version)
    {
        std::string t = raw<std::uint32_t>(0xB80875BC);
        if (version >= 4) {
            t += raw<std::int32_t>(9) + text(u"Old");
        }
        if (version >= 5) {
            t += raw<std::int32_t>(2) + raw<std::int32_t>(4);
        }
        return t;
    }
    CPtr<CShellLayout> source;
    std::string blocks, families, links, head;
};

TEST_F(OldVersions, Version1KeepsTheDefaultColours)
{
    CPtr<CShellLayout> page = freshShellPage();
    // Version 1 has neither links nor colours, so the page must keep the colour settings it had
    // before loading.
    load(page.Ptr(), raw<std::int32_t>(1) + head + blocks + families + tail(1));
    EXPECT_EQ(page->GetResolution(), 150);
    EXPECT_EQ(page->GetColorSystemMode(), CM_BlackWhite);
    EXPECT_EQ(page->GetBackgroundColorInfo()->GetStoredValue(), CColorValue(DC_White, 0));
}

TEST_F(OldVersions, Version3KeepsDefaultsForWhatItLacks)
{
    const std::string palette = storeToText([&](KV::CArchive& a) { source->GetColorSystem()->SerializeColorPalette(a); });
    // In this version the colours follow the families, with no links between them, and the palette
    // is stored apart from the mode.
    const std::string colors = palette + small(CM_Gray) + small(0) + raw<std::int32_t>(0) + small(DC_White);
    CPtr<CShellLayout> page = freshShellPage();
    load(page.Ptr(), raw<std::int32_t>(3) + head + blocks + families + colors + tail(3));
    EXPECT_EQ(page->GetResolution(), 150);
    EXPECT_EQ(page->GetSize(), CSize(1240, 1754));
    EXPECT_EQ(page->GetMargins(), CRect(5, 6, 1235, 1748));
    EXPECT_TRUE(page->GetName().IsEmpty());
    // Tag, name and occurrences are missing from this archive, so these are the values of a new
    // page.
    EXPECT_EQ(page->GetPageTag(), -1);
    EXPECT_EQ(page->GetMaxOccurs(), 1);
    EXPECT_EQ(page->GetColorSystemMode(), CM_Gray);
}

TEST_F(OldVersions, Version6WithPaletteModeAndBackground)
{
    const std::string palette = storeToText([&](KV::CArchive& a) { source->GetColorSystem()->SerializeColorPalette(a); });
    // Unlike version 3 this one has links before the palette, and one more value at the end of the
    // colours.
    const std::string body = blocks + families + links + palette + small(CM_Red) + small(1) +
                             raw<std::int32_t>(1) + small(DC_LightDropout) + small(42);
    CPtr<CShellLayout> page = freshShellPage();
    load(page.Ptr(), raw<std::int32_t>(6) + head + body + tail(6));
    EXPECT_EQ(page->GetColorSystemMode(), CM_Red);
    EXPECT_EQ(page->GetBackgroundInsideMargins(), 1);
    EXPECT_EQ(page->GetBackgroundColorInfo()->GetStoredValue().Dropout, DC_LightDropout);
    EXPECT_EQ(page->GetName(), CUnicodeString(u"Old"));
    EXPECT_EQ(page->GetMinOccurs(), 2);
    EXPECT_EQ(page->GetMaxOccurs(), 4);

    // A background colour outside the dropout colours, or a colour mode outside
    // the modes, is damage, not an internal error.
    struct Damage {
        // Each row puts one of the two values out of range and leaves the other valid, so the
        // error can be traced to a single field.
        const char* what;
        int mode;
        int dropout;
    } damages[] = {
        {"background colour", CM_Red, 9},
        {"colour mode", CM_Color + 1, DC_White},
        {"negative mode", -1, DC_White},
    };
    for (const Damage& d : damages) {
        // Equal to the body above except for the mode and the dropout, so a refusal can only come
        // from these two.
        const std::string bad = blocks + families + links + palette + small(d.mode) + small(1) +
                                raw<std::int32_t>(1) + small(d.dropout) + small(42);
        try {
            load(freshShellPage().Ptr(), raw<std::int32_t>(6) + head + bad + tail(6));
            ADD_FAILURE() << d.what;
        } catch (const KV::CCheckException& e) {
            EXPECT_TRUE(KV::IsCheckError(e, KV::CError("ERR_BAD_ARCHIVE"))) << d.what;
        }
    }
}

TEST_F(OldVersions, Version7KeepsTheBackgroundExtent)
{
    // Here the colours come before the blocks and are written by the objects' own Serialize, and
    // the font name and size follow the links.
    const std::string colors = storeToText([&](KV::CArchive& a) {
        source->GetColorSystem()->Serialize(a);
        source->GetBackgroundColorInfo()->Serialize(a);
    });
    const std::string body = colors + blocks + families + links + text(u"Arial") + raw<std::int32_t>(10);
    CPtr<CShellLayout> page = freshShellPage();
    // Set before loading, because this version's archive has no such value and reading it must
    // leave the setting alone.
    page->SetBackgroundInsideMargins(1);
    load(page.Ptr(), raw<std::int32_t>(7) + head + body + tail(7));
    EXPECT_EQ(page->GetBackgroundInsideMargins(), 1);
    EXPECT_EQ(page->GetDefaultFontName(), CUnicodeString(u"Arial"));
    EXPECT_EQ(page->GetDefaultFontSize(), 10);
}

} // namespace

namespace {

TEST_F(OldVersions, AResolutionOrSizeThatIsNotPositiveIsDamage)
{
    struct Damage {
        // The numbers count the four-byte values after the guard in the head.
        int field; // 1 resolution, 2 width, 3 height, 4..7 margins
        std::int32_t value;
    } damages[] = {{1, 0}, {2, 0}, {3, 0}, {2, PageCoordinateLimit + 1}, {5, -PageCoordinateLimit - 1}};
    for (const Damage& d : damages) {
        const int field = d.field;
        // A new copy for each case, so only one field is wrong at a time.
        std::string damaged = head;
        // The guard takes the first 4 bytes, so field 1 starts at 4, field 2 at 8 and field 5, the
        // top margin, at 20.
        damaged.replace(4 + 4 * (field - 1), 4, reinterpret_cast<const char*>(&d.value), 4);
        CPtr<CShellLayout> page = freshShellPage();
        try {
            // Version 1 needs the fewest pieces, and the head is the same in the versions
            // assembled here.
            load(page.Ptr(), raw<std::int32_t>(1) + damaged + blocks + families + tail(1));
            ADD_FAILURE() << "field " << field << " = " << d.value;
        } catch (const KV::CCheckException& e) {
            EXPECT_TRUE(KV::IsCheckError(e, KV::CError("ERR_BAD_ARCHIVE")));
        }
        // After the refusal the page must still have a usable resolution, even in the case where
        // the archive held 0.
        EXPECT_GE(page->GetResolution(), 1);
    }
}

} // namespace
