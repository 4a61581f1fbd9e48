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
// family block, so tests can see defaults travel. It also has a name letter,
// which travels through its archive (and so into copies), and a minimum size
// that tests may set (the block base's unless set). The table stand-in (kind 12) answers for
// its cell blocks as tables do.
#include "Form/Block.h"
#include "Form/BlockFactory.h"
#include "Form/BlockList.h"
#include "Form/FieldBlock.h"
#include "Form/ShellLayout.h"
#include "ModelTools/ModelProperty.h"
#include "kv/Archive.h"
#include "kv/Errors.h"

#include <cstdint>

namespace testkinds {

// The base of a stand-in field kind: it answers its own rule field.
class CTestFieldKindBase : public CFieldBaseBlock, public IRuleField {
public:
    CTestFieldKindBase(ILayout* page, int kind) : CFieldBaseBlock(page, kind) {}
    IRuleField* GetRuleField() const override { return const_cast<CTestFieldKindBase*>(this); }
    IRuleField* GetRuleField() override { return this; }
    IBlock* GetBlock() const override { return const_cast<CTestFieldKindBase*>(this); }
    IRuleTextField* GetTextField() const override { return nullptr; }
    IRuleDateTimeField* GetDateTimeField() const override { return nullptr; }
    IRuleNumericField* GetNumericField() const override { return nullptr; }
    int GetFieldKind() const override { return 0; }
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

    // The minimum size a test set, else the block base's.
    KV::CSize GetMinSize() const override { return minSize.cx > 0 ? minSize : TBase::GetMinSize(); }

    // Version 1: the base part, then the attribute and the name letter as
    // small values.
    void Serialize(KV::CArchive& archive) override
    {
        archive.SerializeVersion(1);
        TBase::Serialize(archive);
        if (archive.IsStoring()) {
            archive.WriteSmallValue(attribute.Get());
            archive.WriteSmallValue(name);
        } else {
            attribute.Set(archive.ReadSmallValue());
            name = static_cast<char>(archive.ReadSmallValue());
        }
    }

    char name = '?';
    KV::CSize minSize{0, 0};

private:
    CModelProperty<int> attribute;
};

using CTestStaticKind = CTestKindBlock<CStaticBaseBlock>;
using CTestFieldKind = CTestKindBlock<CTestFieldKindBase>;

inline bool IsTestFieldKind(int kind)
{
    return kind == BT_Checkmark || kind == BT_EntryField || kind == BT_DateField || kind == BT_DecimalField;
}

// A table whose cells are blocks of the page. It answers the member interface
// as tables do (membership changes do nothing, it always has members) and
// counts what the block list asks of it.
class CTestTableKind : public CTestStaticKind, public IBlocksGroup, public ITableBlockCells {
public:
    explicit CTestTableKind(ILayout* page) : CTestStaticKind(page, BT_Table) {}

    void SetMembers(const KV::CArray<IBlock*>&) override {}
    void RemoveAllMembers(KV::CArray<IBlock*>&) override {}
    void DetachMember(IBlock*) override {}
    bool HasMembers() const override { return true; }
    int GetMemberCount() const override { return cells.Size(); }
    IBlock* GetMember(int index) const override { return cells[index]; }
    CShellBlock* GetMemberBlock(int index) const override { return KV::CheckCast<CShellBlock>(cells[index]); }
    void GetAllMembers(KV::CArray<IBlock*>& blocks) const override
    {
        for (IBlock* cell : cells) {
            blocks.Add(cell);
        }
    }

    void AddCell(IBlock* block)
    {
        block->SetParent(static_cast<IBlocksGroup*>(this));
        cells.Add(block);
    }
    void ClearTable() override
    {
        ++clearCalls;
        auto* list = KV::CheckCast<CShellBlocks>(GetShellLayout()->GetBlocks());
        for (int i = cells.Size() - 1; i >= 0; --i) {
            list->DeleteAt(list->IndexOf(cells[i]));
        }
        cells.DeleteAll();
    }
    // False, with nothing linked, when an identifier names no block of the page.
    bool LinkCellsToBlocks() override
    {
        auto* list = KV::CheckCast<CShellBlocks>(GetShellLayout()->GetBlocks());
        for (int id : cellIds) {
            if (list->FindById(id) < 0) {
                return false;
            }
        }
        for (int id : cellIds) {
            AddCell(list->GetAt(list->FindById(id)));
        }
        return true;
    }
    void CopyTableFrom(IBlock* prototype) override { copiedFrom = prototype; }
    // The stand-in's archive, then the identifiers of the cell blocks.
    void Serialize(KV::CArchive& archive) override
    {
        CTestStaticKind::Serialize(archive);
        if (archive.IsStoring()) {
            archive.WriteCount(cells.Size());
            for (IBlock* cell : cells) {
                archive << static_cast<std::int32_t>(cell->GetId());
            }
        } else {
            const int count = archive.ReadCount(4);
            for (int i = 0; i < count; ++i) {
                std::int32_t id = 0;
                archive >> id;
                cellIds.Add(id);
            }
        }
    }

    KV::CArray<IBlock*> cells;
    KV::CArray<int> cellIds;
    int clearCalls = 0;
    IBlock* copiedFrom = nullptr;
};

template <int Kind>
KV::CPtr<CShellBlock> CreateTestKind(ILayout* page)
{
    if (Kind == BT_Table) {
        return KV::CPtr<CShellBlock>(new CTestTableKind(page));
    }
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
