#include "Form/FieldBlock.h"

#include "Form/BlockServices.h"
#include "kv/Archive.h"
#include "kv/Errors.h"

void CFieldBaseBlock::CRulesPtr::Initialize(CModelNode* node, KV::CPtr<CRules> list)
{
    Attach(node);
    list->SetParent(node);
    list->MarkDeleted(false);
    value = std::move(list);
}

CFieldBaseBlock::CFieldBaseBlock(ILayout* layout, int blockType) : CBaseBlock(layout, blockType)
{
    rules.Initialize(this, KV::CPtr<CRules>(new CRules()));
    isRequired.Attach(this);
}

CFieldBaseBlock::~CFieldBaseBlock()
{
    if (CRules* list = rules.Get().Ptr()) {
        list->SetParent(nullptr);
    }
}

void CFieldBaseBlock::Serialize(KV::CArchive& archive)
{
    archive.SerializeVersion(1);
    CBaseBlock::Serialize(archive);
    serializeFieldPart(archive);
}

void CFieldBaseBlock::serializeFieldPart(KV::CArchive& archive)
{
    CRules* list = rules.Get().Ptr();
    if (archive.IsStoring()) {
        isRequired.Write(archive);
        KV::CArray<KV::CUnicodeString> names;
        for (const KV::CPtr<CRule>& rule : *list) {
            KV_ASSERT(rule != nullptr);
            names.Add(rule->GetRuleDef()->GetName());
        }
        for (const KV::CUnicodeString& name : unresolvedRuleNames) {
            names.Add(name);
        }
        archive.WriteCount(names.Size());
        for (const KV::CUnicodeString& name : names) {
            archive.WriteUnicodeString(name);
        }
        return;
    }

    isRequired.Read(archive);
    // Each name takes at least its one-byte length.
    const int count = archive.ReadCount(1);
    KV::CArray<KV::CUnicodeString> names;
    for (int i = 0; i < count; ++i) {
        names.Add(archive.ReadUnicodeString());
    }
    list->RemoveAll();
    unresolvedRuleNames.DeleteAll();
    if (GetFormFile() == nullptr) {
        // The definitions are not reachable yet; keep the names.
        unresolvedRuleNames.CopyFrom(names);
        return;
    }
    IFormFileBlockServices* services = GetFormFileBlockServices();
    IArray<IRuleDef>* definitions = services == nullptr ? nullptr : services->GetRuleDefs(GetFormFile());
    KV_ASSERT(definitions != nullptr);
    for (const KV::CUnicodeString& name : names) {
        if (IRuleDef* definition = FindRuleDefByName(definitions, name)) {
            list->InsertAt(list->GetCount(), CreateRule(definition, GetRuleField()));
        } else {
            unresolvedRuleNames.Add(name);
        }
    }
}
