// The list and pattern definitions with their archives, their rule classes
// and the check that compiles the patterns of a definition.
#include "Rules/TextRules.h"

#include "Shared/RegExp/JSRegExpPatternConstructor.h"
#include "Shared/RegExp/QuorixRegExpParser.h"
#include "Shared/RegExp/RegExpSpellMachine.h"
#include "Shared/RegExp/RegExpTerm.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"

namespace {

// Stores the list and pattern definitions, and answers which fields a rule class fits and whether
// a definition can be used. The items pass through writeTexts and readTexts ahead of the base
// part, and a loading definition takes them only after its last read. CPatternRule::Validate sends
// each pattern through compilePattern, which turns problems gathered by the callback into one
// exception, so that syntax errors and reported problems end in the same catch. The two registrars
// are built on first use and handed to the constructors of the rule classes.
const KV::CMessage MsgListDisplayName("MSG_VM_RUL_LIST_RULE_DISPLAY_NAME");
const KV::CMessage MsgPatternDisplayName("MSG_VM_RUL_PATTERN_RULE_DISPLAY_NAME");
const KV::CMessage MsgCompilationError("MSG_VM_RUL_PATTERN_COMPILATION_ERROR");
const KV::CError ErrCompilationErrors("ERR_VM_RUL_PATTERN_COMPILATION_ERRORS");

void writeTexts(KV::CArchive& archive, const CModelArray<KV::CUnicodeString>& texts)
{
    archive.WriteCount(texts.GetCount());
    for (const KV::CUnicodeString& text : texts) {
        archive << text;
    }
}

KV::CArray<KV::CUnicodeString> readTexts(KV::CArchive& archive)
{
    KV::CArray<KV::CUnicodeString> texts;
    // Each text takes at least its one-byte length.
    const int count = archive.ReadCount(1);
    for (int i = 0; i < count; ++i) {
        texts.Add(archive.ReadUnicodeString());
    }
    return texts;
}

// Parses the pattern and builds its JavaScript form, which is not kept; a
// syntax error or a reported problem raises an error.
void compilePattern(const KV::CUnicodeString& pattern)
{
    // A new callback for each pattern, so the problems checked below belong to this pattern alone.
    CPatternRuleRegExpCompilerCallback callback;
    const std::unique_ptr<CRegExpTerm> root = CQuorixRegExpParser(pattern, &callback).Parse();
    // The returned text is dropped; the call is made because an exception raised while building it
    // must refuse the pattern too.
    CJSRegExpPatternConstructor(root.get()).GetPattern();
    // The callback only stores what is reported to it, so without this check a pattern with
    // reported problems would pass.
    if (!callback.GetProblems().empty()) {
        KV::GenerateCheck(ErrCompilationErrors, pattern, callback.GetProblemText());
    }
}

} // namespace

CListRuleDef::CListRuleDef()
{
    // items gets its owner in its member initialiser, but the flag is tied to the definition here,
    // so each constructor has to do it.
    textEntry.Attach(this);
}

CListRuleDef::CListRuleDef(const KV::CUnicodeString& className, const KV::CUnicodeString& name)
    : CRuleDef(className, name)
{
    textEntry.Attach(this);
}

void CListRuleDef::Serialize(KV::CArchive& archive)
{
    archive.SerializeVersion(0);
    if (archive.IsStoring()) {
        writeTexts(archive, items);
        textEntry.Write(archive);
        CRuleDef::Serialize(archive);
        return;
    }
    const KV::CArray<KV::CUnicodeString> read = readTexts(archive);
    const bool readTextEntry = archive.ReadBool();
    // The items are taken once the whole definition was read.
    CRuleDef::Serialize(archive);
    items.LoadArray(read);
    textEntry.LoadValue(readTextEntry);
}

void CPatternRuleDef::Serialize(KV::CArchive& archive)
{
    archive.SerializeVersion(0);
    if (archive.IsStoring()) {
        writeTexts(archive, patterns);
        CRuleDef::Serialize(archive);
        return;
    }
    const KV::CArray<KV::CUnicodeString> read = readTexts(archive);
    // If the base part cannot be read, the exception leaves before LoadArray and the definition
    // keeps its earlier patterns.
    CRuleDef::Serialize(archive);
    patterns.LoadArray(read);
}

// The editor receives this before the base class is constructed, so its constructor may keep the
// pointer but must not call through it.
CListRule::CListRule() : CRuleClass(GetListRuleRegistrar(), new CListRuleDefinitionEditor(this)) {}

KV::CPtr<IRuleDef> CListRule::CreateDefinition(const KV::CUnicodeString& name)
{
    return KV::CPtr<IRuleDef>(new CListRuleDef(GetClassInfo()->GetName(), name));
}

bool CListRule::IsApplicable(IRuleField* field)
{
    checkField(field);
    return field->GetTextField() != nullptr;
}

CPatternRule::CPatternRule() : CRuleClass(GetPatternRuleRegistrar(), new CPatternRuleDefinitionEditor(this)) {}

bool CPatternRule::Validate(IRuleDef* definition)
{
    try {
        // Inside the try, so that a foreign definition ends in the warning as well, and ahead of
        // the cast that depends on it.
        KV_ASSERT(GetDefinitionEditor()->IsOwnDefinition(definition));
        const auto& patterns = KV::CheckCast<CPatternRuleDef>(definition)->Items();
        // A definition without patterns skips the loop and is accepted.
        for (const KV::CUnicodeString& pattern : patterns) {
            compilePattern(pattern);
        }
        return true;
    } catch (const KV::CException& error) {
        // Only KV::CException becomes a warning; an exception of another type, such as
        // std::bad_alloc, passes on to the caller.
        ShowWarning(error);
        return false;
    }
}

KV::CPtr<IRuleDef> CPatternRule::CreateDefinition(const KV::CUnicodeString& name)
{
    return KV::CPtr<IRuleDef>(new CPatternRuleDef(GetClassInfo()->GetName(), name));
}

bool CPatternRule::IsApplicable(IRuleField* field)
{
    checkField(field);
    return field->GetTextField() != nullptr;
}

void CListRuleDefinitionEditor::applyItems(CRuleDef* target, CRuleDef* copy) const
{
    CItemsRuleDefinitionEditor::applyItems(target, copy);
    // The casts are unchecked: both arguments must already be list definitions.
    static_cast<CListRuleDef*>(target)->SetTextEntry(static_cast<CListRuleDef*>(copy)->IsTextEntry());
}

void CPatternRuleRegExpCompilerCallback::ReportCompilationError(int number, const KV::CUnicodeString& text)
{
    problems.emplace_back(number, text);
}

// The name finds the installed dictionary, or is refused naming it: an empty
// path would make every machine of a dictionary fail.
KV::CUnicodeString CPatternRuleRegExpCompilerCallback::ResolveDictionary(const KV::CUnicodeString& name, int, int)
{
    return FindRegExpDictionary(name);
}

KV::CUnicodeString CPatternRuleRegExpCompilerCallback::GetProblemText() const
{
    KV::CUnicodeString text;
    for (const auto& [number, problem] : problems) {
        // Compares addresses, not texts, so two problems with equal text still get a line feed
        // between them. It works because the loop binds references to the vector's own elements.
        if (&problem != &problems.front().second) {
            text += u'\n';
        }
        text += KV::SubstParam(MsgCompilationError.UnicodeStr(), KV::UnicodeStr(number), problem);
    }
    return text;
}

CRegistrarRuleClassInfo& GetListRuleRegistrar()
{
    // Built once, on the first call, and kept by the static pointer, so the returned reference
    // stays good until the statics are destroyed.
    static const KV::CPtr<CRegistrarRuleClassInfo> registrar(
        new CRegistrarRuleClassInfo(u"ListRule", &MsgListDisplayName, u"ListRule"));
    return *registrar;
}

CRegistrarRuleClassInfo& GetPatternRuleRegistrar()
{
    static const KV::CPtr<CRegistrarRuleClassInfo> registrar(
        new CRegistrarRuleClassInfo(u"RegExpRule", &MsgPatternDisplayName, u"RegExpRule"));
    return *registrar;
}
