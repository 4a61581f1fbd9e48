// Rule definitions, the form's definition list with its naming rules, and the
// rule-definition block of the form file.
#include "Rules/RuleDef.h"

#include "Shared/ObjectName.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"

#include <algorithm>
#include <string>

namespace {

const KV::CError ErrInvalidRuleName("ERR_VM_INVALID_RULE_NAME");
const KV::CMessage MsgDefaultNamePrefix("MSG_VM_RULE_DEFINITION_NAME_PREFIX");

KV::CUnicodeString trimmed(const KV::CUnicodeString& text)
{
    KV::CUnicodeString result(text);
    result.Trim();
    return result;
}

// base followed by the number, base cut first where the whole would pass the
// longest name a user may give, so that a numbered name still passes
// CheckObjectName (a 50-character name that clashes would otherwise become
// 51 characters long, which reading it back through Add would refuse). A
// surrogate pair is never split.
KV::CUnicodeString numberedName(const KV::CUnicodeString& base, long long number)
{
    const KV::CUnicodeString digits = KV::UnicodeStr(number);
    int keep = std::min(base.Length(), MaxObjectNameLength - digits.Length());
    if (keep > 0 && keep < base.Length() && (base[keep - 1] & 0xFC00) == 0xD800) {
        --keep;
    }
    return base.Left(keep) + digits;
}

} // namespace

CRuleDef::CRuleDef() : CRuleDef(KV::CUnicodeString(), KV::CUnicodeString()) {}

CRuleDef::CRuleDef(const KV::CUnicodeString& ruleClassName, const KV::CUnicodeString& ruleName)
    : name(ruleName), enabled(true), className(ruleClassName)
{
    name.Attach(this);
    errorMessage.Attach(this);
    enabled.Attach(this);
}

void CRuleDef::SetName(const KV::CUnicodeString& newName)
{
    // Compared trimmed, so that the name with blanks around it is the same
    // name and does not clash with the definition itself.
    if (trimmed(newName) == name.Get()) {
        return;
    }
    const CRuleDefs* list = FindDefinitionList();
    name.Set(list != nullptr ? list->MakeUniqueName(newName, this) : newName);
}

IRuleClassInfo* CRuleDef::IsClassAvailable() const
{
    return GetRulesSupport()->Find(className);
}

IRuleClass* CRuleDef::GetRuleClass()
{
    if (ruleClass != nullptr) {
        return ruleClass.Ptr();
    }
    KV::CPtr<IRulesSupport> registry = GetRulesSupport();
    if (IRuleClassInfo* description = registry->Find(className)) {
        try {
            ruleClass = registry->CreateRuleClass(description);
        } catch (const KV::CException& error) {
            ShowWarning(error);
        }
    }
    KV_ASSERT(ruleClass != nullptr);
    return ruleClass.Ptr();
}

CRuleDefs* CRuleDef::FindDefinitionList() const
{
    for (CModelNode* node = GetParent(); node != nullptr; node = node->GetParent()) {
        if (auto* list = dynamic_cast<CRuleDefs*>(node)) {
            return list;
        }
    }
    return nullptr;
}

void CRuleDef::Serialize(KV::CArchive& archive)
{
    archive.SerializeVersion(0);
    CModelNode::Serialize(archive);
    if (archive.IsStoring()) {
        archive << name.Get() << className;
        enabled.Write(archive);
        archive << errorMessage.Get();
        return;
    }
    KV::CUnicodeString storedName = archive.ReadUnicodeString();
    KV::CUnicodeString storedClassName = archive.ReadUnicodeString();
    const bool storedEnabled = archive.ReadBool();
    KV::CUnicodeString storedMessage = archive.ReadUnicodeString();
    name.LoadValue(std::move(storedName));
    className = std::move(storedClassName);
    enabled.LoadValue(storedEnabled);
    errorMessage.LoadValue(std::move(storedMessage));
    // Another class may be stored now.
    ruleClass = nullptr;
}

CRuleDefs::CRuleDefs()
{
    Attach(this);
}

CRuleDefs::~CRuleDefs()
{
    // The definitions that outlive the list must not reach it.
    for (const KV::CPtr<CRuleDef>& definition : *this) {
        if (definition->GetParent() == this) {
            definition->SetParent(nullptr);
        }
    }
}

CRuleDef* CRuleDefs::GetDefAt(int index) const
{
    KV_ASSERT(index >= 0 && index < GetCount());
    return CModelArray::GetAt(index).Ptr();
}

CRuleDef* CRuleDefs::Add(IRuleClassInfo* description, const KV::CUnicodeString& name)
{
    KV_ASSERT(description != nullptr);
    const KV::CUnicodeString uniqueName = MakeUniqueName(name.IsEmpty() ? description->GetDisplayName() : name);
    // The one new name goes into the index instead of the whole index being
    // dropped, so that adding definitions one by one stays linear.
    adding = true;
    CRuleDef* definition = nullptr;
    try {
        definition = append(description, uniqueName);
    } catch (...) {
        adding = false;
        throw;
    }
    adding = false;
    ++takenNames[std::u16string(definition->GetName().GetView())];
    return definition;
}

CRuleDef* CRuleDefs::append(IRuleClassInfo* description, const KV::CUnicodeString& name)
{
    KV::CPtr<IRuleClass> ruleClass = GetRulesSupport()->CreateRuleClass(description);
    KV_ASSERT(ruleClass != nullptr);
    KV::CPtr<IRuleDef> created = ruleClass->CreateDefinition(name);
    KV::CPtr<CRuleDef> definition(KV::CheckCast<CRuleDef>(created.Ptr()));
    definition->SetParent(this);
    InsertAt(GetCount(), definition);
    return definition.Ptr();
}

void CRuleDefs::Remove(IRuleDef* definition)
{
    for (int i = GetCount() - 1; i >= 0; --i) {
        if (static_cast<IRuleDef*>(GetDefAt(i)) == definition) {
            DeleteAt(i);
        }
    }
}

KV::CUnicodeString CRuleDefs::MakeUniqueName(const KV::CUnicodeString& name, const IRuleDef* except) const
{
    const KV::CUnicodeString candidate = trimmed(name);
    if (candidate.IsEmpty()) {
        return MakeDefaultName();
    }
    KV::CUnicodeString reason;
    if (!CheckObjectName(candidate, &reason)) {
        KV::GenerateCheck(ErrInvalidRuleName, reason, candidate);
    }
    return isTaken(candidate, except) ? firstFreeNumbered(candidate, except) : candidate;
}

KV::CUnicodeString CRuleDefs::MakeDefaultName() const
{
    return firstFreeNumbered(MsgDefaultNamePrefix.UnicodeStr(), nullptr);
}

void CRuleDefs::OnChanged()
{
    // An insertion, a removal, an undo or a renamed definition may change
    // which names are taken; Add keeps the index itself.
    if (!adding) {
        forgetNames();
    }
    CModelNode::OnChanged();
}

void CRuleDefs::forgetNames() const
{
    takenNames.clear();
    numberHints.clear();
    namesKnown = false;
}

void CRuleDefs::knowNames() const
{
    if (namesKnown) {
        return;
    }
    for (int i = 0; i < GetCount(); ++i) {
        ++takenNames[std::u16string(GetDefAt(i)->GetName().GetView())];
    }
    namesKnown = true;
}

bool CRuleDefs::isTaken(const KV::CUnicodeString& name, const IRuleDef* except) const
{
    knowNames();
    const auto found = takenNames.find(std::u16string(name.GetView()));
    if (found == takenNames.end()) {
        return false;
    }
    const int others = found->second - (except != nullptr && except->GetName() == name ? 1 : 0);
    return others > 0;
}

KV::CUnicodeString CRuleDefs::firstFreeNumbered(const KV::CUnicodeString& base, const IRuleDef* except) const
{
    knowNames();
    // The hint holds while no name is given up, and only for the whole list:
    // with a definition left out, its own number may be free below it.
    long long* hint = nullptr;
    if (except == nullptr) {
        hint = &numberHints.try_emplace(std::u16string(base.GetView()), 1).first->second;
    }
    for (long long number = hint != nullptr ? *hint : 1;; ++number) {
        KV::CUnicodeString candidate = numberedName(base, number);
        if (!isTaken(candidate, except)) {
            if (hint != nullptr) {
                *hint = number;
            }
            return candidate;
        }
    }
}

void CRuleDefs::Serialize(KV::CArchive& archive)
{
    CModelNode::Serialize(archive);
    if (archive.IsStoring()) {
        archive.WriteCount(GetCount());
        for (const KV::CPtr<CRuleDef>& definition : *this) {
            archive.WriteObject(definition.Ptr());
        }
        return;
    }
    // Each record holds at least its class name's one-byte length.
    const int count = archive.ReadCount(1);
    KV::CArray<KV::CPtr<CRuleDef>> definitions;
    for (int i = 0; i < count; ++i) {
        definitions.Add(archive.ReadObject<CRuleDef>());
    }
    for (const KV::CPtr<CRuleDef>& definition : definitions) {
        definition->SetParent(this);
    }
    LoadArray(definitions);
    forgetNames();
}

void CRuleDefs::takeDefinitionsOf(CRuleDefs& source)
{
    RemoveAll();
    for (const KV::CPtr<CRuleDef>& definition : source) {
        definition->SetParent(this);
        InsertAt(GetCount(), definition);
    }
    source.LoadArray({});
    source.forgetNames();
}

void SerializeFormFileRuleDefs(KV::CArchive& archive, CRuleDefs* definitions)
{
    KV_ASSERT(definitions != nullptr);
    if (archive.IsStoring()) {
        archive.WriteCount(definitions->GetCount());
        for (int i = 0; i < definitions->GetCount(); ++i) {
            CRuleDef* definition = definitions->GetDefAt(i);
            archive << definition->GetClassName();
            definition->Serialize(archive);
        }
        return;
    }
    // Built apart and taken over whole, so that damage leaves the form's list
    // as it was.
    KV::CPtr<CRuleDefs> read(new CRuleDefs());
    std::int32_t count = 0;
    archive >> count;
    KV::CPtr<IRulesSupport> registry = GetRulesSupport();
    for (int i = 0; i < count; ++i) {
        IRuleClassInfo* description = registry->Find(archive.ReadUnicodeString());
        // Without its class the definition's archive has no known length, so
        // nothing after it could be read.
        if (description == nullptr) {
            archive.ThrowBadArchive();
        }
        // The stored name replaces the one given here, so none is made unique.
        CRuleDef* definition = read->append(description, description->GetDisplayName());
        definition->Serialize(archive);
        // A definition that names another class than its entry is damage.
        if (definition->GetClassName() != description->GetName()) {
            archive.ThrowBadArchive();
        }
    }
    definitions->takeDefinitionsOf(*read);
}
