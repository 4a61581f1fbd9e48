#pragma once
// The rule classes and their process-wide registry.
//
// A rule definition (RuleDef.h) belongs to a rule class, named in stored files
// and in the XML form description: "DateSpanRule", "ListRule", "RegExpRule" and
// "SpanRule". The registry (CRulesSupport, reached by the object name
// "Velmora10.RulesSupport"; every request yields the one instance) describes
// the registered classes in registration order; a description names the
// object under which the rule-class object is created anew, through the object
// factory, for every request.
//
// Each rule class has a registrar (CRegistrarRuleClassInfo) in a process-wide
// list, in the order of the classes above; the registry is filled from that
// list when it is first requested. RegisterRulesLibrary, called once at
// start-up, makes the registrars and registers the object names.
#include "Form/BlockList.h"
#include "Form/RuleList.h"
#include "kv/Errors.h"
#include "kv/Object.h"
#include "kv/String.h"
#include "win/WinTypes.h"

class IRuleDefinitionEditor;

// The description of a rule class.
class IRuleClassInfo : public virtual KV::IObject {
public:
    // The class name, the key of the registry ("SpanRule").
    virtual KV::CUnicodeString GetName() const = 0;
    // The user's name of the class.
    virtual KV::CUnicodeString GetDisplayName() const = 0;
    // The object name under which the rule-class object is created.
    virtual KV::CUnicodeString GetObjectName() const = 0;
};

class CRuleClassInfo : public IRuleClassInfo {
public:
    CRuleClassInfo(const KV::CUnicodeString& name, const KV::CUnicodeString& displayName,
        const KV::CUnicodeString& objectName);

    KV::CUnicodeString GetName() const override { return name; }
    KV::CUnicodeString GetDisplayName() const override { return displayName; }
    KV::CUnicodeString GetObjectName() const override { return objectName; }

private:
    KV::CUnicodeString name;
    KV::CUnicodeString displayName;
    KV::CUnicodeString objectName;
};

// What is known of a rule class before the registry exists: its name, the
// message of its display name (read when a description is made, so that it
// follows the catalogue) and its object name.
class CRegistrarRuleClassInfo : public KV::IObject {
public:
    // The message must live as long as the registrar.
    CRegistrarRuleClassInfo(const KV::CUnicodeString& name, const KV::CMessage* displayName,
        const KV::CUnicodeString& objectName);

    // A new description with the display name's current text.
    KV::CPtr<CRuleClassInfo> CreateClassInfo() const;

    const KV::CUnicodeString& GetName() const { return name; }
    const KV::CUnicodeString& GetObjectName() const { return objectName; }
    KV::CUnicodeString GetDisplayName() const { return displayName->UnicodeStr(); }

private:
    KV::CUnicodeString name;
    const KV::CMessage* displayName;
    KV::CUnicodeString objectName;
};

// The registrars, in registration order; the list lives until the process ends.
const KV::CArray<KV::CPtr<CRegistrarRuleClassInfo>>& GetRuleClassRegistrars();

// A rule class: what definitions of the class may be used, where the class
// applies, and how its definitions are made and edited.
class IRuleClass : public virtual KV::IObject {
public:
    // The object's own description (not counted).
    virtual IRuleClassInfo* GetClassInfo() const = 0;
    // Whether a definition of the class can be used.
    virtual bool Validate(IRuleDef* definition) = 0;
    // The class's editor (not counted).
    virtual IRuleDefinitionEditor* GetDefinitionEditor() const = 0;
    // A new definition of the class with the name unchanged: enabled, no
    // error message, no items.
    virtual KV::CPtr<IRuleDef> CreateDefinition(const KV::CUnicodeString& name) = 0;
    // Whether a rule of the class can be attached to the field (a null field
    // is an internal error).
    virtual bool IsApplicable(IRuleField* field) = 0;
};

// Edits the definitions of one rule class through the class's dialog.
class IRuleDefinitionEditor : public virtual KV::IObject {
public:
    // Whether the definition's class name is exactly the editor's class name
    // (a null definition is an internal error).
    virtual bool IsOwnDefinition(IRuleDef* definition) = 0;
    // Runs the class's dialog on a copy of the definition. On OK the changes
    // go into the definition inside one undo group and the answer is true;
    // on cancel the definition is untouched and the answer false. flag is not
    // used.
    virtual bool Edit(IRuleDef* definition, HWND parent, int flag) = 0;
    // Does nothing.
    virtual void Reserved(KV::IObject* argument) = 0;
};

// The registry of rule classes.
class IRulesSupport : public IArray<IRuleClassInfo> {
public:
    // Appends a description, unless name is not empty and a description of
    // that name exists (an empty name is appended every time).
    virtual void Register(const KV::CUnicodeString& name, const KV::CUnicodeString& displayName,
        const KV::CUnicodeString& objectName) = 0;
    // Removes the first description of the name, if any.
    virtual void Unregister(const KV::CUnicodeString& name) = 0;
    // The first description whose name equals name exactly, or null (not
    // counted).
    virtual IRuleClassInfo* Find(const KV::CUnicodeString& name) const = 0;
    // A new rule-class object of the description; a null description, or an
    // object that is not a rule class, is an internal error.
    virtual KV::CPtr<IRuleClass> CreateRuleClass(IRuleClassInfo* description) = 0;
};

class CRulesSupport : public IRulesSupport {
public:
    int GetCount() const override { return descriptions.Size(); }
    // index in 0 .. count - 1 (an internal error otherwise).
    IRuleClassInfo* GetAt(int index) const override;
    void Register(const KV::CUnicodeString& name, const KV::CUnicodeString& displayName,
        const KV::CUnicodeString& objectName) override;
    void Unregister(const KV::CUnicodeString& name) override;
    IRuleClassInfo* Find(const KV::CUnicodeString& name) const override;
    KV::CPtr<IRuleClass> CreateRuleClass(IRuleClassInfo* description) override;

private:
    int indexOf(const KV::CUnicodeString& name) const;

    KV::CArray<KV::CPtr<CRuleClassInfo>> descriptions;
};

// The registry by its object name: the one instance, filled with the
// registrars' classes on the first request.
KV::CPtr<IRulesSupport> GetRulesSupport();

// Registers every registrar's class with the registry, in list order.
void RegisterRuleClasses();
// The inverse: unregisters every registrar's class. Nothing calls it; the
// registry keeps its classes until the process ends.
void UnregisterRuleClasses();

// Start-up registration of the rules library, once for the process (later
// calls do nothing): the registrars of the four rule classes, the object names
// of the registry, of the rule classes and of the definition classes, and the
// check that the rules of field blocks ask of their definitions.
void RegisterRulesLibrary();
