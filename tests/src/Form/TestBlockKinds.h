#pragma once
// Small stand-ins for the block kinds 1..12 and 14, registered with the block
// factory, so that pages can be initialised (their families construct a block
// of every kind) before the real kinds exist. The align ruler (13) is real.
//
// Including this header registers the stand-ins for the whole test program
// (RegisterTestBlockKinds); a test that wants other kinds registers its own
// over them and calls RegisterTestBlockKinds again afterwards.
//
// Each stand-in has one undoable default attribute ("attribute", 100 times its
// kind at construction) that it stores in its archive and copies from its
// family block, so tests can see defaults travel.
#include "Form/Block.h"
#include "Form/BlockFactory.h"
#include "Form/FieldBlock.h"
#include "ModelTools/ModelProperty.h"
#include "kv/Archive.h"
#include "kv/Errors.h"

namespace testkinds {

// The base of a stand-in field kind: it answers its own rule field.
class CTestFieldKindBase : public CFieldBaseBlock, public IRuleField {
public:
    CTestFieldKindBase(ILayout* page, int kind) : CFieldBaseBlock(page, kind) {}
    IRuleField* GetRuleField() const override { return const_cast<CTestFieldKindBase*>(this); }
    IRuleField* GetRuleField() override { return this; }
};

template <class TBase>
class CTestKindBlock : public TBase {
public:
    CTestKindBlock(ILayout* page, int kind) : TBase(page, kind), attribute(kind * 100) { attribute.Attach(this); }

    int GetAttribute() const { return attribute.Get(); }
    // Undoable.
    void SetAttribute(int value) { attribute.Set(value); }

    void CopyAttributesFrom(IBlock* family) override
    {
        KV_ASSERT(family != nullptr && family->GetBlockType() == this->GetBlockType());
        SetAttribute(KV::CheckCast<CTestKindBlock>(family)->GetAttribute());
    }

    // Version 1: the base part, then the attribute as a small value.
    void Serialize(KV::CArchive& archive) override
    {
        archive.SerializeVersion(1);
        TBase::Serialize(archive);
        if (archive.IsStoring()) {
            archive.WriteSmallValue(attribute.Get());
        } else {
            attribute.Set(archive.ReadSmallValue());
        }
    }

private:
    CModelProperty<int> attribute;
};

using CTestStaticKind = CTestKindBlock<CStaticBaseBlock>;
using CTestFieldKind = CTestKindBlock<CTestFieldKindBase>;

inline bool IsTestFieldKind(int kind)
{
    return kind == BT_Checkmark || kind == BT_EntryField || kind == BT_DateField || kind == BT_DecimalField;
}

template <int Kind>
KV::CPtr<CShellBlock> CreateTestKind(ILayout* page)
{
    if (IsTestFieldKind(Kind)) {
        return KV::CPtr<CShellBlock>(new CTestFieldKind(page, Kind));
    }
    return KV::CPtr<CShellBlock>(new CTestStaticKind(page, Kind));
}

// The attribute of a stand-in block of either category.
inline int GetTestAttribute(IBlock* block)
{
    if (auto* field = dynamic_cast<CTestFieldKind*>(block)) {
        return field->GetAttribute();
    }
    return KV::CheckCast<CTestStaticKind>(block)->GetAttribute();
}

inline void SetTestAttribute(IBlock* block, int value)
{
    if (auto* field = dynamic_cast<CTestFieldKind*>(block)) {
        field->SetAttribute(value);
        return;
    }
    KV::CheckCast<CTestStaticKind>(block)->SetAttribute(value);
}

// Registers the stand-ins for the kinds 1..12 and 14.
inline void RegisterTestBlockKinds()
{
    RegisterBlockKind(1, &CreateTestKind<1>);
    RegisterBlockKind(2, &CreateTestKind<2>);
    RegisterBlockKind(3, &CreateTestKind<3>);
    RegisterBlockKind(4, &CreateTestKind<4>);
    RegisterBlockKind(5, &CreateTestKind<5>);
    RegisterBlockKind(6, &CreateTestKind<6>);
    RegisterBlockKind(7, &CreateTestKind<7>);
    RegisterBlockKind(8, &CreateTestKind<8>);
    RegisterBlockKind(9, &CreateTestKind<9>);
    RegisterBlockKind(10, &CreateTestKind<10>);
    RegisterBlockKind(11, &CreateTestKind<11>);
    RegisterBlockKind(12, &CreateTestKind<12>);
    RegisterBlockKind(14, &CreateTestKind<14>);
}

inline const bool TestBlockKindsRegistered = (RegisterTestBlockKinds(), true);

} // namespace testkinds
