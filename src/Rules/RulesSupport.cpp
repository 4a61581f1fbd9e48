// The registry of rule classes, their descriptions and registrars, and the
// start-up registration of the rules library.
#include "Rules/RulesSupport.h"

#include "Rules/FieldRules.h"
#include "Rules/RuleDef.h"
#include "Rules/SpanRules.h"
#include "Rules/TextRules.h"
#include "kv/Errors.h"

namespace {

// Fills and serves the one process-wide list of rule-class descriptions. RegisterRulesLibrary puts
// the registrars in their list and makes the object names known to the factory. The first
// GetRulesSupport then goes through the factory to createRulesSupport, which makes the registry
// and has RegisterRuleClasses turn each registrar into a description. Lookups by name and the
// creation of rule-class objects work on those descriptions. The registrars must be listed before
// that first request, because the registry is filled just once by itself.
constexpr const char16_t* RulesSupportObjectName = u"Velmora10.RulesSupport";

// The registrar list; released at exit.
KV::CArray<KV::CPtr<CRegistrarRuleClassInfo>>& registrars()
{
    // Built at the first call, so it does not depend on the order in which the statics of
    // different source files are made.
    static KV::CArray<KV::CPtr<CRegistrarRuleClassInfo>> list;
    return list;
}

// The one registry of the process; released at exit.
KV::CPtr<CRulesSupport>& registryInstance()
{
    static KV::CPtr<CRulesSupport> instance;
    return instance;
}

// The creator registered under the registry's object name: every request
// yields the one instance, which is filled on the first.
KV::CPtr<KV::IObject> createRulesSupport()
{
    KV::CPtr<CRulesSupport>& instance = registryInstance();
    if (instance == nullptr) {
        // The instance must be stored before the next call: RegisterRuleClasses asks for the
        // registry again and comes back here through the factory. That inner request finds the
        // pointer set and returns it; with the two steps exchanged it would recurse without end.
        instance = new CRulesSupport();
        RegisterRuleClasses();
    }
    return KV::CPtr<KV::IObject>(static_cast<KV::IObject*>(instance.Ptr()));
}

// Keeps the registry's object name registered until the process ends.
class CRulesSupportRegistration {
public:
    CRulesSupportRegistration()
    {
        KV::RegisterCreateObjectFunction(&createRulesSupport, typeid(CRulesSupport), RulesSupportObjectName);
    }
    // The registrar list is built before this object in RegisterRulesLibrary, so at exit the name
    // is withdrawn while the list still exists.
    ~CRulesSupportRegistration() { KV::UnregisterCreateObjectFunction(typeid(CRulesSupport)); }
    CRulesSupportRegistration(const CRulesSupportRegistration&) = delete;
    CRulesSupportRegistration& operator=(const CRulesSupportRegistration&) = delete;
};

} // namespace

CRuleClassInfo::CRuleClassInfo(const KV::CUnicodeString& name, const KV::CUnicodeString& displayName,
    const KV::CUnicodeString& objectName)
    : name(name), displayName(displayName), objectName(objectName)
{
}

CRegistrarRuleClassInfo::CRegistrarRuleClassInfo(const KV::CUnicodeString& name, const KV::CMessage* displayName,
    const KV::CUnicodeString& objectName)
    : name(name), displayName(displayName), objectName(objectName)
{
    // GetDisplayName follows the pointer without a test, so a null message is stopped here.
    KV_ASSERT(displayName != nullptr);
}

KV::CPtr<CRuleClassInfo> CRegistrarRuleClassInfo::CreateClassInfo() const
{
    // The description holds the text itself, so a later change of the catalogue does not reach
    // descriptions already made.
    return KV::CPtr<CRuleClassInfo>(new CRuleClassInfo(name, GetDisplayName(), objectName));
}

const KV::CArray<KV::CPtr<CRegistrarRuleClassInfo>>& GetRuleClassRegistrars()
{
    return registrars();
}

IRuleClassInfo* CRulesSupport::GetAt(int index) const
{
    KV_ASSERT(index >= 0 && index < descriptions.Size());
    return descriptions[index].Ptr();
}

void CRulesSupport::Register(const KV::CUnicodeString& name, const KV::CUnicodeString& displayName,
    const KV::CUnicodeString& objectName)
{
    // The first registration of a name wins: a second "SpanRule" with another display name or
    // object name is dropped without a word.
    if (!name.IsEmpty() && indexOf(name) >= 0) {
        return;
    }
    descriptions.Add(KV::CPtr<CRuleClassInfo>(new CRuleClassInfo(name, displayName, objectName)));
}

void CRulesSupport::Unregister(const KV::CUnicodeString& name)
{
    if (const int index = indexOf(name); index >= 0) {
        // Later descriptions move down by one index. GetAt and Find hand out uncounted pointers,
        // so one taken earlier is valid only while something else still counts the description.
        descriptions.DeleteAt(index);
    }
}

IRuleClassInfo* CRulesSupport::Find(const KV::CUnicodeString& name) const
{
    const int index = indexOf(name);
    return index < 0 ? nullptr : descriptions[index].Ptr();
}

KV::CPtr<IRuleClass> CRulesSupport::CreateRuleClass(IRuleClassInfo* description)
{
    KV_ASSERT(description != nullptr);
    // Only the object name is used, so the description need not be one that the registry holds.
    return KV::CreateObject<IRuleClass>(description->GetObjectName());
}

int CRulesSupport::indexOf(const KV::CUnicodeString& name) const
{
    // A linear search by exact name; the index it yields holds only until the next removal.
    for (int i = 0; i < descriptions.Size(); ++i) {
        if (descriptions[i]->GetName() == name) {
            return i;
        }
    }
    return -1;
}

KV::CPtr<IRulesSupport> GetRulesSupport()
{
    return KV::CreateObject<IRulesSupport>(RulesSupportObjectName);
}

void RegisterRuleClasses()
{
    KV::CPtr<IRulesSupport> registry = GetRulesSupport();
    KV_ASSERT(registry != nullptr);
    for (const KV::CPtr<CRegistrarRuleClassInfo>& registrar : registrars()) {
        // Running this again adds nothing, since Register skips a name it already has.
        registry->Register(registrar->GetName(), registrar->GetDisplayName(), registrar->GetObjectName());
    }
}

void UnregisterRuleClasses()
{
    KV::CPtr<IRulesSupport> registry = GetRulesSupport();
    KV_ASSERT(registry != nullptr);
    for (const KV::CPtr<CRegistrarRuleClassInfo>& registrar : registrars()) {
        registry->Unregister(registrar->GetName());
    }
}

void RegisterRulesLibrary()
{
    // A second run would add the same registrars to the list again. The flag has no lock, so calls
    // must not overlap.
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    // This order becomes the index order of the registry. The list shares each registrar with the
    // static pointer in the function that made it.
    for (CRegistrarRuleClassInfo* registrar : {&GetDateSpanRuleRegistrar(), &GetListRuleRegistrar(),
             &GetPatternRuleRegistrar(), &GetSpanRuleRegistrar()}) {
        registrars().Add(KV::CPtr<CRegistrarRuleClassInfo>(registrar));
    }
    static const CRulesSupportRegistration registry;
    // Each of these names must equal the object name in the class's registrar, because
    // CreateRuleClass looks the class up by it.
    static const KV::CObjectRegistration<CDateSpanRule> dateSpanRule(u"DateSpanRule");
    static const KV::CObjectRegistration<CListRule> listRule(u"ListRule");
    static const KV::CObjectRegistration<CPatternRule> patternRule(u"RegExpRule");
    static const KV::CObjectRegistration<CSpanRule> spanRule(u"SpanRule");
    // Definitions as object records (the list's own archive, copies).
    static const KV::CObjectRegistration<CRuleDef> ruleDef(u"Velmora10.RuleDefinition");
    static const KV::CObjectRegistration<CDateSpanRuleDef> dateSpanRuleDef(u"Velmora10.DateSpanRuleDefinition");
    static const KV::CObjectRegistration<CListRuleDef> listRuleDef(u"Velmora10.ListRuleDefinition");
    static const KV::CObjectRegistration<CPatternRuleDef> patternRuleDef(u"Velmora10.PatternRuleDefinition");
    static const KV::CObjectRegistration<CSpanRuleDef> spanRuleDef(u"Velmora10.SpanRuleDefinition");
    RegisterValidateRuleDefFunction(&ValidateRuleDef);
}
