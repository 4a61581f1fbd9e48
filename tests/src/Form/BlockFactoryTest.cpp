// The block factory: registered kinds, the built-in align ruler, and the
// family block's attributes given to every new block.
#include "BlockTestTools.h"

#include "Form/AlignRuler.h"
#include "Form/BlockFactory.h"
#include "Form/BlocksFamilies.h"

#include "kv/Errors.h"

#include <gtest/gtest.h>

namespace {

using namespace blocktest;
using KV::CPtr;

// A kind that remembers the family block it copied from.
class CFamilyAwareBlock : public CStaticBaseBlock {
public:
    CFamilyAwareBlock(ILayout* page, int kind) : CStaticBaseBlock(page, kind) {}
    // Records the pointer and copies nothing, so a test can compare it with the family block of
    // the page.
    void CopyAttributesFrom(IBlock* family) override { copiedFrom = family; }
    // Stays null until CopyAttributesFrom is called, which shows whether CreateBlock took that
    // step.
    IBlock* copiedFrom = nullptr;
};

// A registered constructor receives only the page, so the kind is fixed as a template argument,
// one function per kind.
template <int Kind>
CPtr<CShellBlock> createKind(ILayout* page)
{
    return CPtr<CShellBlock>(new CFamilyAwareBlock(page, Kind));
}

// Makes a BT_Anchor block whatever kind it is registered for, which lets a test provoke a
// mismatch.
CPtr<CShellBlock> createWrongKind(ILayout* page)
{
    return CPtr<CShellBlock>(new CTestStaticBlock(page, BT_Anchor));
}

// Registers a test constructor for every kind but the align ruler, and puts
// the previous registrations back afterwards.
struct FactoryFixture : ::testing::Test {
    FactoryFixture()
    {
        // Entry n makes kind n, so the order must follow the kind values; the null at 13 keeps the
        // later entry in its place.
        const TCreateBlockFunction functions[BlockTypeCount] = {&createKind<0>, &createKind<1>, &createKind<2>,
            &createKind<3>, &createKind<4>, &createKind<5>, &createKind<6>, &createKind<7>, &createKind<8>,
            &createKind<9>, &createKind<10>, &createKind<11>, &createKind<12>, nullptr, &createKind<14>};
        for (int kind = 0; kind < BlockTypeCount; ++kind) {
            if (kind != BT_AlignRuler) {
                // RegisterBlockKind returns the constructor it replaces, which the destructor
                // needs later.
                previous[kind] = RegisterBlockKind(kind, functions[kind]);
            }
        }
    }
    ~FactoryFixture() override
    {
        for (int kind = 0; kind < BlockTypeCount; ++kind) {
            if (kind != BT_AlignRuler) {
                // Registrations outlive the fixture, so without this step later tests would get
                // these constructors. It also undoes what a test registered itself.
                RegisterBlockKind(kind, previous[kind]);
            }
        }
    }

    CPtr<CTestPage> page{new CTestPage()};
    // Indexed by kind; the align ruler's entry stays null and is not used.
    TCreateBlockFunction previous[BlockTypeCount] = {};
};

TEST_F(FactoryFixture, TheAlignRulerIsBuiltIn)
{
    // The fixture registers nothing for this kind, so the block comes from the factory's own
    // constructor.
    CPtr<CShellBlock> block = CreateBlock(BT_AlignRuler, page.Ptr());
    auto* ruler = dynamic_cast<CAlignRulerBlock*>(block.Ptr());
    ASSERT_NE(ruler, nullptr);
    EXPECT_EQ(ruler->GetShellLayout(), page.Ptr());
    EXPECT_EQ(ruler->GetOrientation(), CAlignRulerBlock::O_Horizontal);
    EXPECT_EQ(ruler->GetId(), 0);
}

TEST_F(FactoryFixture, NewBlocksTakeTheFamilyAttributesOnceThePageIsInitialised)
{
    // This page was not initialised, so the block is made without the family step and copiedFrom
    // stays null.
    CPtr<CShellBlock> plain = CreateBlock(BT_Frame, page.Ptr());
    EXPECT_EQ(KV::CheckCast<CFamilyAwareBlock>(plain)->copiedFrom, nullptr);
    EXPECT_EQ(plain->GetLayout(), static_cast<ILayout*>(page.Ptr()));

    CPtr<CShellLayout> initialised(new CShellLayout(nullptr));
    initialised->Initialize();
    for (int kind : {BT_StaticText, BT_Frame, BT_Separator, BT_Group}) {
        CPtr<CShellBlock> block = CreateBlock(kind, initialised.Ptr());
        IBlock* family = initialised->GetFamilies()->GetFamilyBlock(kind);
        ASSERT_NE(family, nullptr);
        EXPECT_NE(family, static_cast<IBlock*>(block.Ptr()));
        EXPECT_EQ(KV::CheckCast<CFamilyAwareBlock>(block)->copiedFrom, family) << kind;
    }
    // The blocks group has no family block.
    EXPECT_THROW(CreateBlock(BT_BlocksGroup, initialised.Ptr()), KV::CInternalException);
    // ConstructBlock succeeds for the kind that CreateBlock has just refused on the same page,
    // because it does not need a family block.
    EXPECT_EQ(ConstructBlock(BT_BlocksGroup, initialised.Ptr())->GetBlockType(), BT_BlocksGroup);
}

TEST_F(FactoryFixture, UnknownKindsAndPagesAreInternalErrors)
{
    // Registering null takes the constructor away, so the kind is valid but cannot be made.
    RegisterBlockKind(BT_Anchor, nullptr);
    EXPECT_THROW(CreateBlock(BT_Anchor, page.Ptr()), KV::CInternalException);
    EXPECT_THROW(CreateBlock(-1, page.Ptr()), KV::CInternalException);
    // Valid kinds run from 0 to 14; -1 and 15 are the nearest values outside.
    EXPECT_THROW(CreateBlock(15, page.Ptr()), KV::CInternalException);
    EXPECT_THROW(RegisterBlockKind(15, &createWrongKind), KV::CInternalException);
    // Even the built-in kind needs a page.
    EXPECT_THROW(CreateBlock(BT_AlignRuler, nullptr), KV::CInternalException);
    // A constructor that makes a block of another kind.
    RegisterBlockKind(BT_Frame, &createWrongKind);
    EXPECT_THROW(CreateBlock(BT_Frame, page.Ptr()), KV::CInternalException);
    // The failed creation left the registration alone: the constructor handed back is still
    // createWrongKind.
    EXPECT_EQ(RegisterBlockKind(BT_Frame, &createKind<BT_Frame>), &createWrongKind);
}

} // namespace
