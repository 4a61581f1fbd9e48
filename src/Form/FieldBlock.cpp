#include "Form/FieldBlock.h"

#include "Form/BlockServices.h"
#include "kv/Archive.h"
#include "Shared/UndoStack/UndoStack.h"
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
    if (archive.IsStoring()) {
        isRequired.Write(archive);
        storeRuleNames(archive);
    } else {
        isRequired.Read(archive);
        readRuleNames(archive);
    }
}

namespace {

// Whether the rule stands in the list.
bool isInList(const CRules& list, const CRule* rule)
{
    for (const KV::CPtr<CRule>& entry : list) {
        if (entry.Ptr() == rule) {
            return true;
        }
    }
    return false;
}

} // namespace

void CFieldBaseBlock::storeRuleNames(KV::CArchive& archive) const
{
    const CRules& list = *rules.Get();
    if (unresolvedRuleNames.IsEmpty()) {
        // The usual case: the names of the rules in their order, without
        // gathering them first.
        archive.WriteCount(list.GetCount());
        for (const KV::CPtr<CRule>& rule : list) {
            KV_ASSERT(rule != nullptr);
            archive.WriteUnicodeString(rule->GetRuleDef()->GetName());
        }
        return;
    }
    // Each unresolved name goes before the first of its following rules still
    // in the list; those without one go at the end.
    KV::CArray<const CRule*> placeBefore;
    for (const CUnresolvedRuleName& unresolved : unresolvedRuleNames) {
        const CRule* before = nullptr;
        for (const KV::CPtr<CRule>& rule : unresolved.followingRules) {
            if (isInList(list, rule.Ptr())) {
                before = rule.Ptr();
                break;
            }
        }
        placeBefore.Add(before);
    }
    KV::CArray<KV::CUnicodeString> names;
    const auto addUnresolvedBefore = [&](const CRule* rule) {
        for (int i = 0; i < unresolvedRuleNames.Size(); ++i) {
            if (placeBefore[i] == rule) {
                names.Add(unresolvedRuleNames[i].name);
            }
        }
    };
    for (const KV::CPtr<CRule>& rule : list) {
        KV_ASSERT(rule != nullptr);
        addUnresolvedBefore(rule.Ptr());
        names.Add(rule->GetRuleDef()->GetName());
    }
    addUnresolvedBefore(nullptr);
    archive.WriteCount(names.Size());
    for (const KV::CUnicodeString& name : names) {
        archive.WriteUnicodeString(name);
    }
}

void CFieldBaseBlock::readRuleNames(KV::CArchive& archive)
{
    CRules* list = rules.Get().Ptr();
    // Each name takes at least its one-byte length.
    const int count = archive.ReadCount(1);
    // Most fields have a rule or two: their names are read into place, and
    // only a longer list takes an array.
    KV::CFewItems<KV::CUnicodeString, 2> names;
    for (int i = 0; i < count; ++i) {
        names.Add(archive.ReadUnicodeString());
    }
    list->RemoveAll();
    unresolvedRuleNames.DeleteAll();
    IArray<IRuleDef>* definitions = nullptr;
    // Before the block knows its form file the definitions are not reachable:
    // every name is kept.
    if (GetFormFile() != nullptr) {
        IFormFileBlockServices* services = GetFormFileBlockServices();
        definitions = services == nullptr ? nullptr : services->GetRuleDefs(GetFormFile());
        KV_ASSERT(definitions != nullptr);
    }
    for (const KV::CUnicodeString& name : names) {
        IRuleDef* definition = definitions == nullptr ? nullptr : FindRuleDefByName(definitions, name);
        if (definition == nullptr) {
            unresolvedRuleNames.Add(CUnresolvedRuleName{name, {}});
            continue;
        }
        KV::CPtr<CRule> rule = CreateRule(definition, GetRuleField());
        list->InsertAt(list->GetCount(), rule);
        // The rule follows every name kept so far.
        for (CUnresolvedRuleName& unresolved : unresolvedRuleNames) {
            unresolved.followingRules.Add(rule);
        }
    }
}

KV::CArray<KV::CUnicodeString> CFieldBaseBlock::GetUnresolvedRuleNames() const
{
    KV::CArray<KV::CUnicodeString> names;
    for (const CUnresolvedRuleName& unresolved : unresolvedRuleNames) {
        names.Add(unresolved.name);
    }
    return names;
}

void CFieldBaseBlock::SetUnresolvedRuleNames(const KV::CArray<CUnresolvedRuleName>& names)
{
    if (names.IsEmpty() && unresolvedRuleNames.IsEmpty()) {
        return;
    }
    RecordUndoEvent(GetUndoStack(), new CUnresolvedRuleNamesUndoEvent(this, unresolvedRuleNames));
    unresolvedRuleNames = names;
}

void CFieldBaseBlock::ChildChanged(KV::IObject* child)
{
    // The user emptied the rule list: the names without a definition go with
    // the rules (an empty list changes only by losing its last rules).
    CRules* list = rules.Get().Ptr();
    if (list != nullptr && child == static_cast<KV::IObject*>(list) && list->GetCount() == 0) {
        SetUnresolvedRuleNames({});
    }
    CBaseBlock::ChildChanged(child);
}

CUnresolvedRuleNamesUndoEvent::CUnresolvedRuleNamesUndoEvent(CFieldBaseBlock* block,
    const KV::CArray<CFieldBaseBlock::CUnresolvedRuleName>& names)
    : block(block), names(names)
{
    KV_ASSERT(block != nullptr);
}

void CUnresolvedRuleNamesUndoEvent::Apply()
{
    block->SetUnresolvedRuleNames(names);
}
