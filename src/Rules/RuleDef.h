#pragma once
// Rule definitions and the form's list of them.
//
// A definition is a model node with three undoable properties (name, error
// message, enabled) and the name of its rule class; the class's own
// definitions add their items (SpanRules.h, ListRules.h, PatternRules.h). The
// form document owns one CRuleDefs; a definition in it has the list as its
// model-node parent, so its changes go to the form's undo stack, and its name
// is unique in the list.
//
// Archive of a definition (also used to copy one): the concrete class writes
// its own version 0 and its items, then the base part: version 0, the model
// node part, name, class name, the enabled byte and the error message.
// Reading stores the values directly: no undo event, no name check.
#include "Rules/RulesSupport.h"
#include "ModelTools/ModelNode.h"
#include "ModelTools/ModelProperty.h"
#include "kv/Archive.h"

#include <string>
#include <unordered_map>

class CRuleDefs;

class CRuleDef : public IRuleDef, public CModelNode {
public:
    // An empty definition (no class, no name), for reading and copying.
    CRuleDef();
    // A definition of the class with the name, stored unchanged.
    CRuleDef(const KV::CUnicodeString& className, const KV::CUnicodeString& name);

    // IRuleDef and the model node's name.
    KV::CUnicodeString GetName() const override { return name.Get(); }
    // A name that equals the current one once trimmed changes nothing.
    // Otherwise, in a list, the name becomes the list's MakeUniqueName of it
    // (the definition itself left out of the uniqueness test); outside a list
    // it is taken unchanged. May raise ERR_VM_INVALID_RULE_NAME.
    void SetName(const KV::CUnicodeString& newName) override;
    KV::CUnicodeString GetClassName() const override { return className; }
    IRuleClassInfo* IsClassAvailable() const override;
    bool IsEnabled() const override { return enabled.Get(); }
    void SetEnabled(bool flag) override { enabled.Set(flag); }
    KV::CUnicodeString GetErrorMessage() const override { return errorMessage.Get(); }
    void SetErrorMessage(const KV::CUnicodeString& text) override { errorMessage.Set(text); }

    // The rule-class object of the definition, made on first use and kept
    // (not counted). A failure to make it is shown as a warning; then, as for
    // a class that is not registered, the answer is an internal error.
    IRuleClass* GetRuleClass();
    // The nearest definition list above the definition, or null.
    CRuleDefs* FindDefinitionList() const;

    // The base part alone; the definition classes write theirs first.
    void Serialize(KV::CArchive& archive) override;

private:
    CModelProperty<KV::CUnicodeString> name;
    CModelProperty<KV::CUnicodeString> errorMessage;
    CModelProperty<bool> enabled;
    KV::CUnicodeString className;
    KV::CPtr<IRuleClass> ruleClass;
};

// The model array of a definition's items, attached to the definition as it
// is made; its changes are recorded in the definition's undo sink.
template <class T>
class CRuleDefItems : public CModelArray<T> {
public:
    explicit CRuleDefItems(CModelNode* owner) { this->Attach(owner); }
};

// The rule definitions of a form.
class IRuleDefs : public IArray<IRuleDef> {
public:
    // A new definition of the class, named by the name made unique (the
    // class's display name when empty), held by the list (not counted for
    // the caller). May raise ERR_VM_INVALID_RULE_NAME.
    virtual IRuleDef* Add(IRuleClassInfo* description, const KV::CUnicodeString& name) = 0;
    // Removes every entry that is the definition, undoably.
    virtual void Remove(IRuleDef* definition) = 0;
    // Empties the list as one undo event.
    virtual void RemoveAll() = 0;
};

// The ordered, undoable list. It holds its definitions counted and is their
// model-node parent; a definition removed from it keeps the list as parent,
// so that undo puts it back as it was.
class CRuleDefs : public IRuleDefs, public CModelArray<KV::CPtr<CRuleDef>>, public CModelNode {
public:
    CRuleDefs();
    ~CRuleDefs() override;

    int GetCount() const override { return CModelArray::GetCount(); }
    // index in 0 .. count - 1 (an internal error otherwise).
    IRuleDef* GetAt(int index) const override { return GetDefAt(index); }
    CRuleDef* GetDefAt(int index) const;
    CRuleDef* Add(IRuleClassInfo* description, const KV::CUnicodeString& name) override;
    void Remove(IRuleDef* definition) override;
    void RemoveAll() override { CModelArray::RemoveAll(); }

    // The name trimmed; MakeDefaultName when nothing is left; otherwise it
    // must pass CheckObjectName (ERR_VM_INVALID_RULE_NAME with the reason and
    // the trimmed name) and, when a definition of the list but except has it,
    // is followed by the first number 1, 2, ... that makes it a name no such
    // definition has. The name is cut before the number where the whole would
    // be longer than MaxObjectNameLength, so a made name always passes
    // CheckObjectName.
    KV::CUnicodeString MakeUniqueName(const KV::CUnicodeString& name, const IRuleDef* except = nullptr) const;
    // The default-name prefix followed by the first number 1, 2, ... that no
    // definition of the list has.
    KV::CUnicodeString MakeDefaultName() const;

    // Any change of the list or of a definition's name drops the name index.
    void OnChanged() override;

    // The list's own object archive: the model node part, an int32 count,
    // then each definition as an object record. Reading replaces the whole
    // content, or nothing when the archive is damaged (ERR_BAD_ARCHIVE).
    void Serialize(KV::CArchive& archive) override;

private:
    friend void SerializeFormFileRuleDefs(KV::CArchive& archive, CRuleDefs* definitions);

    // Replaces the content by the definitions of source, undoably (one
    // remove-all, then one insertion each), making this list their parent.
    void takeDefinitionsOf(CRuleDefs& source);
    // A new definition of the class with the name as it is, appended.
    CRuleDef* append(IRuleClassInfo* description, const KV::CUnicodeString& name);

    // The name index: how many definitions have each name, and per base of
    // numbered names a number below which every numbered name is taken. Kept
    // between calls, so that adding many definitions does not gather every
    // name and count from 1 each time; built on demand, dropped by any change
    // the list hears of (OnChanged) and by loading, which tells nothing.
    void forgetNames() const;
    void knowNames() const;
    bool isTaken(const KV::CUnicodeString& name, const IRuleDef* except) const;
    KV::CUnicodeString firstFreeNumbered(const KV::CUnicodeString& base, const IRuleDef* except) const;

    mutable std::unordered_map<std::u16string, int> takenNames;
    mutable std::unordered_map<std::u16string, long long> numberHints;
    mutable bool namesKnown = false;
    // Set while Add inserts, which records its name itself.
    bool adding = false;
};

// The rule-definition block of the native form file: an int32 count, then
// for each definition its class name and its archive. Writing needs a storing
// archive and a list (internal error otherwise). Reading rebuilds every
// definition through its registered class and replaces the list's content
// with them, undoably; a class that is not registered, or any other damage,
// raises ERR_BAD_ARCHIVE and leaves the list as it was.
void SerializeFormFileRuleDefs(KV::CArchive& archive, CRuleDefs* definitions);
