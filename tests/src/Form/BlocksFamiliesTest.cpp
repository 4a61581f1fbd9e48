// The family blocks of a page: one per kind, the defaults they give new blocks
// through the factory, their undo stack, their archive with the name counters,
// and the name templates of the kinds.
#include "TestBlockKinds.h"

#include "Form/AlignRuler.h"
#include "Form/BlockFactory.h"
#include "Form/BlocksFamilies.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Archive.h"
#include "kv/File.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using KV::CPtr;
using testkinds::GetTestAttribute;
using testkinds::SetTestAttribute;

namespace {

using CBytes = std::vector<std::uint8_t>;

// Each call builds a page of its own, so changes to one page's families cannot show up in
// another's. The margins rectangle equals the page size, and Initialize must come last: it leaves
// the families initialised, as the tests that use them straight away expect. The caller has to
// keep the returned pointer for as long as it uses the raw families and block pointers taken from
// the page.
CPtr<CFormLayout> makePage()
{
    CPtr<CFormLayout> page(new CFormLayout(nullptr));
    page->SetSize(KV::CSize(2480, 3507));
    page->SetMargins(KV::CRect(0, 0, 2480, 3507));
    page->Initialize();
    return page;
}

// Runs the serializer against a store or load archive over bytes.
template <class F>
CBytes store(F&& serialize)
{
    // The inner scope ends the archive before the file is measured, so the length is taken only
    // once the archive has finished with the file.
    KV::CMemoryFile file;
    {
        KV::CArchive archive(file, KV::CArchive::D_Store);
        serialize(archive);
    }
    CBytes bytes(static_cast<std::size_t>(file.GetLength()));
    // Writing leaves the position at the end, so without the seek the read would find nothing.
    file.Seek(0, KV::CFile::SO_Begin);
    if (!bytes.empty()) {
        file.Read(bytes.data(), static_cast<int>(bytes.size()));
    }
    return bytes;
}

// Loads the families from bytes and answers how many bytes were left unread.
std::int64_t load(CBlocksFamilies& families, const CBytes& bytes)
{
    // The bytes are written into a memory file and rewound, then the families read themselves from
    // it. An exception from Serialize passes through to the caller, which the damaged archive
    // tests depend on.
    KV::CMemoryFile file;
    if (!bytes.empty()) {
        file.Write(bytes.data(), static_cast<int>(bytes.size()));
    }
    file.Seek(0, KV::CFile::SO_Begin);
    KV::CArchive archive(file, KV::CArchive::D_Load);
    families.Serialize(archive);
    // Zero means the reader took exactly what the writer put down. A larger number means that
    // fields were left behind, even if the values read look right.
    return archive.Remaining();
}

// A families archive written by hand: the version, the counter of kind 0, then
// the given family blocks, each followed by a counter.
CBytes craftArchive(int version, CBlocksFamilies& source, const std::vector<int>& kinds,
    const std::vector<std::int32_t>& counters, std::int32_t counter0)
{
    // With version 4, counter0 10, kinds {1, 2} and counters {11, 12} the order is 4, 10, block 1,
    // 11, block 2, 12. The counters are indexed by the position in kinds, not by the kind itself,
    // and there must be at least as many of them as kinds.
    return store([&](KV::CArchive& archive) {
        archive << static_cast<std::int32_t>(version) << counter0;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            KV::CheckCast<CShellBlock>(source.GetFamilyBlock(kinds[i]))->Serialize(archive);
            archive << counters[i];
        }
    });
}

// The order of the blocks in the archive, which is not numeric: 5 stands after 8. Kinds 12, 13 and
// 14 are absent because their defaults are not stored. The first nine entries are also the whole
// content of a version 3 archive, so reordering them changes that test too.
const std::vector<int> StoredKinds = {1, 2, 3, 4, 6, 7, 8, 5, 9, 10, 11};

} // namespace

TEST(BlocksFamilies, OneFamilyBlockPerKindOutsideTheBlockList)
{
    CPtr<CFormLayout> page = makePage();
    CBlocksFamilies* families = page->GetFamilies();
    ASSERT_TRUE(families->IsInitialized());
    for (int kind = 1; kind <= 14; ++kind) {
        IBlock* family = families->GetFamilyBlock(kind);
        ASSERT_NE(family, nullptr);
        EXPECT_EQ(family->GetBlockType(), kind);
        EXPECT_EQ(family->GetLayout(), static_cast<ILayout*>(page.Ptr()));
        // The test kinds start with an attribute of kind * 100, for example 700 for the frame. The
        // align ruler is left out here and checked by its class below.
        if (kind != BT_AlignRuler) {
            EXPECT_EQ(GetTestAttribute(family), kind * 100) << kind;
        }
    }
    EXPECT_NE(dynamic_cast<CAlignRulerBlock*>(families->GetFamilyBlock(13)), nullptr);
    EXPECT_EQ(page->GetBlocks()->GetCount(), 0);
    // Counters and family blocks cover different ranges: kind 0 has a counter but no family block,
    // while kind 13 has a family block but no counter.
    for (int kind = 0; kind <= 12; ++kind) {
        EXPECT_EQ(families->GetNameCounter(kind), 0);
    }

    for (int kind : {0, -1, 15}) {
        EXPECT_THROW(families->GetFamilyBlock(kind), KV::CInternalException) << kind;
    }
    EXPECT_THROW(families->GetNameCounter(13), KV::CInternalException);
}

TEST(BlocksFamilies, FamilyBlocksAreRefusedUntilInitialised)
{
    CPtr<CFormLayout> page(new CFormLayout(nullptr));
    // These families are built apart from those of the page, so nothing has initialised them yet.
    // The same call that throws now succeeds after SetInitialized.
    CPtr<CBlocksFamilies> families(new CBlocksFamilies(page.Ptr()));
    EXPECT_THROW(families->GetFamilyBlock(1), KV::CInternalException);
    families->SetInitialized();
    EXPECT_EQ(families->GetFamilyBlock(1)->GetBlockType(), BT_StaticText);
    EXPECT_THROW(CPtr<CBlocksFamilies>(new CBlocksFamilies(nullptr)), KV::CInternalException);
}

TEST(BlocksFamilies, AKindWithoutConstructorIsAnInternalError)
{
    // Registering returns the previous constructor, which has to be put back because the registry
    // outlives this test. The check in between is an EXPECT, not an ASSERT, so a failure still
    // reaches the line that restores it.
    const TCreateBlockFunction frame = RegisterBlockKind(BT_Frame, nullptr);
    CPtr<CFormLayout> page(new CFormLayout(nullptr));
    EXPECT_THROW(page->Initialize(), KV::CInternalException);
    RegisterBlockKind(BT_Frame, frame);
}

TEST(BlocksFamilies, NewBlocksTakeTheirFamilyDefaults)
{
    CPtr<CFormLayout> page = makePage();
    CPtr<CFormLayout> other = makePage();
    // 777 and 222 differ from the class defaults 700 and 200, so a new block can only have got
    // them from this page's families.
    SetTestAttribute(page->GetFamilies()->GetFamilyBlock(BT_Frame), 777);
    SetTestAttribute(page->GetFamilies()->GetFamilyBlock(BT_Checkmark), 222);

    CPtr<CShellBlock> frame = CreateBlock(BT_Frame, page.Ptr());
    EXPECT_EQ(GetTestAttribute(frame.Ptr()), 777);
    // The factory hands out a separate block that copies the defaults. If it returned the family
    // block itself, editing the new block would change the defaults of the page.
    EXPECT_NE(static_cast<IBlock*>(frame.Ptr()), page->GetFamilies()->GetFamilyBlock(BT_Frame));
    EXPECT_EQ(GetTestAttribute(CreateBlock(BT_Checkmark, page.Ptr()).Ptr()), 222);
    EXPECT_EQ(GetTestAttribute(CreateBlock(BT_Frame, other.Ptr()).Ptr()), 700);

    // A page without families yet: the class's own defaults.
    CPtr<CFormLayout> bare(new CFormLayout(nullptr));
    EXPECT_EQ(GetTestAttribute(CreateBlock(BT_Frame, bare.Ptr()).Ptr()), 700);
    // ConstructBlock never copies the family defaults.
    EXPECT_EQ(GetTestAttribute(ConstructBlock(BT_Frame, page.Ptr()).Ptr()), 700);

    EXPECT_THROW(CreateBlock(15, page.Ptr()), KV::CInternalException);
    EXPECT_THROW(CreateBlock(-1, page.Ptr()), KV::CInternalException);
}

// A page about to be read makes its families only when they are needed:
// reading swaps in families of its own, and until then new blocks keep their
// class's defaults, which are what the unmade families would hold.
TEST(BlocksFamilies, FamiliesMadeOnFirstNeedAreMadeWholeWhenFirstNeeded)
{
    RegisterUndoStackClass();
    // The same page as makePage gives, except that InitializeForReading leaves the family blocks
    // unmade. The page already counts as initialised, so IsInitialized alone does not tell whether
    // the blocks exist; HasBlocks does.
    auto readingPage = [] {
        CPtr<CFormLayout> page(new CFormLayout(nullptr));
        page->SetSize(KV::CSize(2480, 3507));
        page->SetMargins(KV::CRect(0, 0, 2480, 3507));
        page->InitializeForReading();
        return page;
    };
    CPtr<CFormLayout> page = readingPage();
    CBlocksFamilies* families = page->GetFamilies();
    EXPECT_TRUE(page->IsInitialized());
    EXPECT_FALSE(families->HasBlocks());
    EXPECT_EQ(GetTestAttribute(CreateBlock(BT_Frame, page.Ptr()).Ptr()), 700);
    // Creating a block is not a need that makes the families. Checking again after CreateBlock
    // catches a factory that would build them all just to copy unchanged defaults.
    EXPECT_FALSE(families->HasBlocks());

    // Read families take the page's place; the unmade ones leave with the swap.
    CPtr<CBlocksFamilies> read(new CBlocksFamilies(page.Ptr()));
    read->SetInitialized();
    SetTestAttribute(read->GetFamilyBlock(BT_Frame), 777);
    // Swap exchanges the contents and not the objects, so the pointer taken from the page earlier
    // stays valid and now leads to the blocks with 777.
    families->Swap(*read);
    EXPECT_TRUE(families->HasBlocks());
    EXPECT_FALSE(read->HasBlocks());
    EXPECT_EQ(GetTestAttribute(CreateBlock(BT_Frame, page.Ptr()).Ptr()), 777);

    // Asked for, the families are all there and store what families made at
    // once store.
    CPtr<CFormLayout> other = readingPage();
    // Serialize is the first need here: the families must make their blocks before storing them.
    // Comparing with an ordinary page shows that the late making leaves no trace in the bytes.
    const CBytes bytes = store([&](KV::CArchive& archive) { other->GetFamilies()->Serialize(archive); });
    EXPECT_TRUE(other->GetFamilies()->HasBlocks());
    CPtr<CFormLayout> ordinary = makePage();
    EXPECT_EQ(bytes, store([&](KV::CArchive& archive) { ordinary->GetFamilies()->Serialize(archive); }));
    for (int kind = 1; kind <= 14; ++kind) {
        EXPECT_EQ(other->GetFamilies()->GetFamilyBlock(kind)->GetBlockType(), kind);
    }

    // An undo stack given before they exist reaches them.
    CPtr<CFormLayout> third = readingPage();
    CPtr<CUndoStack> stack(new CUndoStack());
    third->SetUndoStack(stack.Ptr());
    EXPECT_EQ(KV::CheckCast<CShellBlock>(third->GetFamilies()->GetFamilyBlock(BT_Group))->GetUndoStack(),
        static_cast<IUndoStack*>(stack.Ptr()));
    // Locals go in reverse order, so this test's pointer to the stack is released before the page.
    // Taking the stack off first means that the page no longer refers to it by then.
    third->SetUndoStack(nullptr);
}

TEST(BlocksFamilies, TheUndoStackReachesEveryFamilyBlock)
{
    RegisterUndoStackClass();
    CPtr<CFormLayout> page = makePage();
    CPtr<CUndoStack> stack(new CUndoStack());
    page->SetUndoStack(stack.Ptr());
    CBlocksFamilies* families = page->GetFamilies();
    for (int kind = 1; kind <= 14; ++kind) {
        EXPECT_EQ(KV::CheckCast<CShellBlock>(families->GetFamilyBlock(kind))->GetUndoStack(),
            static_cast<IUndoStack*>(stack.Ptr()))
            << kind;
    }

    // Changing a default is an undoable step like any other: 400 becomes 450, undo gives 400 back
    // and redo 450 again, all on the same block object.
    IBlock* anchor = families->GetFamilyBlock(BT_Anchor);
    SetTestAttribute(anchor, 450);
    ASSERT_TRUE(stack->CanUndo());
    stack->Undo();
    EXPECT_EQ(GetTestAttribute(anchor), 400);
    stack->Redo();
    EXPECT_EQ(GetTestAttribute(anchor), 450);

    // Clearing the stack has to reach the family blocks as well, or they would go on recording
    // into a stack the page has given up.
    page->SetUndoStack(nullptr);
    for (int kind = 1; kind <= 14; ++kind) {
        EXPECT_EQ(KV::CheckCast<CShellBlock>(families->GetFamilyBlock(kind))->GetUndoStack(), nullptr);
    }
}

TEST(BlocksFamilies, ArchiveKeepsStoredDefaultsAndCounters)
{
    CPtr<CFormLayout> source = makePage();
    CBlocksFamilies* sourceFamilies = source->GetFamilies();
    // Each value is one above the class default, such as 701 for the frame, so a value that was
    // not loaded shows up as the plain hundred.
    for (int kind = 1; kind <= 12; ++kind) {
        SetTestAttribute(sourceFamilies->GetFamilyBlock(kind), kind * 100 + 1);
    }
    SetTestAttribute(sourceFamilies->GetFamilyBlock(BT_Group), 1401);

    // The counters stand beside the family blocks in the order of the stored
    // blocks: barcode (6) before frame (7), separator (5) after picture (8).
    const std::vector<std::int32_t> counters = {11, 12, 13, 14, 16, 17, 18, 15, 19, 20, -21};
    const CBytes crafted = craftArchive(4, *sourceFamilies, StoredKinds, counters, 10);

    CPtr<CFormLayout> target = makePage();
    CBlocksFamilies* families = target->GetFamilies();
    EXPECT_EQ(load(*families, crafted), 0);
    for (int kind : StoredKinds) {
        EXPECT_EQ(GetTestAttribute(families->GetFamilyBlock(kind)), kind * 100 + 1) << kind;
    }
    // Not stored: the table and group keep what they were constructed with.
    EXPECT_EQ(GetTestAttribute(families->GetFamilyBlock(BT_Table)), 1200);
    EXPECT_EQ(GetTestAttribute(families->GetFamilyBlock(BT_Group)), 1400);
    // Here the index is the kind, unlike in the archive order above. The first 10 is the counter
    // written ahead of the blocks, and the 0 at the end belongs to the table, whose counter is not
    // stored.
    const std::vector<std::int32_t> byKind = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, -21, 0};
    for (int kind = 0; kind <= 12; ++kind) {
        EXPECT_EQ(families->GetNameCounter(kind), byKind[static_cast<std::size_t>(kind)]) << kind;
    }

    // Storing writes exactly that form back.
    EXPECT_EQ(store([&](KV::CArchive& archive) { families->Serialize(archive); }), crafted);
}

TEST(BlocksFamilies, ArchiveRoundTripOfAChangedDefault)
{
    CPtr<CFormLayout> source = makePage();
    SetTestAttribute(source->GetFamilies()->GetFamilyBlock(BT_Frame), 4242);
    SetTestAttribute(source->GetFamilies()->GetFamilyBlock(BT_Table), 4343);
    const CBytes bytes = store([&](KV::CArchive& archive) { source->GetFamilies()->Serialize(archive); });

    CPtr<CFormLayout> target = makePage();
    // Taken before loading to show that reading fills the existing family block instead of
    // replacing it, so pointers held to it remain good.
    IBlock* frameBefore = target->GetFamilies()->GetFamilyBlock(BT_Frame);
    EXPECT_EQ(load(*target->GetFamilies(), bytes), 0);
    EXPECT_EQ(target->GetFamilies()->GetFamilyBlock(BT_Frame), frameBefore); // read in place
    EXPECT_EQ(GetTestAttribute(frameBefore), 4242);
    // The source had 4343, but the table is not stored, so the target keeps its own 1200.
    EXPECT_EQ(GetTestAttribute(target->GetFamilies()->GetFamilyBlock(BT_Table)), 1200);
    EXPECT_EQ(GetTestAttribute(CreateBlock(BT_Frame, target.Ptr()).Ptr()), 4242);
}

TEST(BlocksFamilies, OlderArchivesEndAfterTheIdentifier)
{
    CPtr<CFormLayout> source = makePage();
    for (int kind = 1; kind <= 11; ++kind) {
        SetTestAttribute(source->GetFamilies()->GetFamilyBlock(kind), kind * 100 + 5);
    }
    // Nine kinds, ending with 9, the identifier. The date and decimal fields, 10 and 11, are cut
    // off although the source holds changed values for them, 1005 and 1105.
    const std::vector<int> olderKinds(StoredKinds.begin(), StoredKinds.begin() + 9);
    const CBytes version3 = craftArchive(3, *source->GetFamilies(), olderKinds, std::vector<std::int32_t>(9, 7), 7);

    CPtr<CFormLayout> target = makePage();
    CBlocksFamilies* families = target->GetFamilies();
    // The reader has to go by the version to know where to stop. Looking for a tenth block would
    // run past the end of these bytes.
    EXPECT_EQ(load(*families, version3), 0);
    EXPECT_EQ(GetTestAttribute(families->GetFamilyBlock(BT_Identifier)), 905);
    EXPECT_EQ(GetTestAttribute(families->GetFamilyBlock(BT_DateField)), 1000);
    EXPECT_EQ(GetTestAttribute(families->GetFamilyBlock(BT_DecimalField)), 1100);
    EXPECT_EQ(families->GetNameCounter(BT_Identifier), 7);
    EXPECT_EQ(families->GetNameCounter(BT_DateField), 0);
}

TEST(BlocksFamilies, DamagedArchives)
{
    CPtr<CFormLayout> source = makePage();
    const CBytes good = store([&](KV::CArchive& archive) { source->GetFamilies()->Serialize(archive); });

    CPtr<CFormLayout> target = makePage();
    CBytes newer = good;
    // The version comes first with its low byte in front, so changing this one byte turns version
    // 4 into 5 and leaves the rest intact.
    newer[0] = 5;
    // Caught by hand because the type of the exception is not enough: the error it carries tells a
    // wrong version from damaged content. ADD_FAILURE covers the case where nothing is thrown.
    try {
        load(*target->GetFamilies(), newer);
        ADD_FAILURE() << "a newer version was read";
    } catch (const KV::CCheckException& e) {
        EXPECT_TRUE(KV::IsCheckError(e, KV::CError("ERR_BAD_ARCHIVE_VERSION")));
    }

    // The archive ends with the four-byte counter of kind 11, so two bytes less cut that counter
    // in half. The damage is met only after all the blocks have been read.
    const CBytes cut(good.begin(), good.end() - 2);
    try {
        load(*target->GetFamilies(), cut);
        ADD_FAILURE() << "a cut archive was read";
    } catch (const KV::CCheckException& e) {
        EXPECT_TRUE(KV::IsCheckError(e, KV::CError("ERR_BAD_ARCHIVE")));
    }
}

TEST(BlocksFamilies, NameTemplatesOfTheKinds)
{
    // The index is the kind: entry 0 is the template for groups and entry 12 the one for tables.
    const char* const identifiers[] = {"MSG_VM_BLOCK_NAME_TEMPLATE_BLOCKSGROUP", "MSG_VM_BLOCK_NAME_TEMPLATE_STATICTEXT",
        "MSG_VM_BLOCK_NAME_TEMPLATE_CHECKMARK", "MSG_VM_BLOCK_NAME_TEMPLATE_ENTRYFIELD",
        "MSG_VM_BLOCK_NAME_TEMPLATE_ANCHOR", "MSG_VM_BLOCK_NAME_TEMPLATE_LINE", "MSG_VM_BLOCK_NAME_TEMPLATE_BARCODE",
        "MSG_VM_BLOCK_NAME_TEMPLATE_FRAME", "MSG_VM_BLOCK_NAME_TEMPLATE_PICTURE",
        "MSG_VM_BLOCK_NAME_TEMPLATE_IDENTIFIER", "MSG_VM_BLOCK_NAME_TEMPLATE_DATEFIELD",
        "MSG_VM_BLOCK_NAME_TEMPLATE_NUMERICFIELD", "MSG_VM_BLOCK_NAME_TEMPLATE_TABLEFIELD"};
    for (int kind = 0; kind <= 12; ++kind) {
        const KV::CUnicodeString text = CBlocksFamilies::BlockNameTemplate(kind);
        // Guards the comparison below, which would also hold if both sides came out empty.
        EXPECT_FALSE(text.IsEmpty());
        EXPECT_EQ(text, KV::CMessage(identifiers[kind]).UnicodeStr()) << kind;
    }
    EXPECT_EQ(CBlocksFamilies::BlockNameTemplate(BT_Table), KV::CUnicodeString(u"Table"));
    // 13 and -1 lie just outside the range 0 to 12 on either side.
    EXPECT_THROW(CBlocksFamilies::BlockNameTemplate(13), KV::CInternalException);
    EXPECT_THROW(CBlocksFamilies::BlockNameTemplate(-1), KV::CInternalException);
}

TEST(BlocksFamilies, APageCarriesItsFamilyDefaultsThroughItsArchive)
{
    CPtr<CFormLayout> source = makePage();
    SetTestAttribute(source->GetFamilies()->GetFamilyBlock(BT_Anchor), 4040);
    const CBytes bytes = store([&](KV::CArchive& archive) { source->Serialize(archive); });

    CPtr<CFormLayout> target = makePage();
    KV::CMemoryFile file;
    file.Write(bytes.data(), static_cast<int>(bytes.size()));
    file.Seek(0, KV::CFile::SO_Begin);
    // The whole page is read here, so the load helper, which takes only families, does not fit.
    // The frame, left unchanged, shows that the anchor's value did not spill over to another kind.
    KV::CArchive archive(file, KV::CArchive::D_Load);
    target->Serialize(archive);
    EXPECT_EQ(archive.Remaining(), 0);
    EXPECT_EQ(GetTestAttribute(target->GetFamilies()->GetFamilyBlock(BT_Anchor)), 4040);
    EXPECT_EQ(GetTestAttribute(target->GetFamilies()->GetFamilyBlock(BT_Frame)), 700);
}
