#pragma once
// Doubles for the rules tests: a form node that owns a definition list and
// answers an undo stack, field blocks that offer one typed view each, a
// reporter that records warnings, a definition dialog whose answer and edits
// the test sets, and helpers to find definitions and catch errors.
#include "BlockTestTools.h"

#include "Rules/FieldRules.h"
#include "Rules/RuleClass.h"
#include "Rules/RuleDef.h"
#include "Rules/RulesSupport.h"
#include "Rules/SpanRules.h"
#include "Rules/TextRules.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rulestest {

using KV::CPtr;
using namespace blocktest;

// The form as the definition list sees it: the root of the model tree, with
// the tree's undo stack.
class CTestForm : public CModelNode {
public:
    CTestForm() : definitions(new CRuleDefs()) { definitions->SetParent(this); }
    ~CTestForm() override
    {
        if (definitions != nullptr) {
            definitions->SetParent(nullptr);
        }
    }
    IUndoStack* GetUndoSink() const override { return stack.Ptr(); }

    CPtr<CUndoStack> stack{new CUndoStack()};
    CPtr<CRuleDefs> definitions;
};

// A field block whose rule field offers the view of its kind: 't' text,
// 'd' date-time, 'n' numeric, anything else none (a checkmark).
class CKindField : public CFieldBaseBlock, public IRuleField, IRuleTextField, IRuleDateTimeField, IRuleNumericField {
public:
    CKindField(ILayout* page, char kind) : CFieldBaseBlock(page, BT_EntryField), kind(kind) {}
    IRuleField* GetRuleField() const override { return const_cast<CKindField*>(this); }
    IRuleField* GetRuleField() override { return this; }
    IBlock* GetBlock() const override { return const_cast<CKindField*>(this); }
    IRuleTextField* GetTextField() const override { return kind == 't' ? const_cast<CKindField*>(this) : nullptr; }
    IRuleDateTimeField* GetDateTimeField() const override
    {
        return kind == 'd' ? const_cast<CKindField*>(this) : nullptr;
    }
    IRuleNumericField* GetNumericField() const override
    {
        return kind == 'n' ? const_cast<CKindField*>(this) : nullptr;
    }
    int GetFieldKind() const override { return kind == 't' ? 1 : kind == 'n' ? 4 : 0; }
    KV::CUnicodeString GetText(KV::CUnicodeString& text) override { return text; }
    bool HasDateTime() override { return true; }
    KV::CTime GetDateTime() override { return KV::CTime(); }
    double GetNumber() override { return 0.0; }

private:
    char kind;
};

// Keeps the warnings shown while it is registered.
class CRecordedWarnings : public IUserMessages {
public:
    CRecordedWarnings() { RegisterUserMessages(this); }
    ~CRecordedWarnings() override { RegisterUserMessages(nullptr); }
    void ShowWarning(const KV::CUnicodeString& text) override { texts.push_back(text.ToUtf8()); }

    std::vector<std::string> texts;
};

// A definition dialog: it copies the definition into a working copy of the
// same class, lets the test edit that copy, and ends with the set answer.
class CFakeDialogFactory : public IRuleDefinitionDialogFactory {
public:
    CFakeDialogFactory() { RegisterRuleDefinitionDialogFactory(this); }
    ~CFakeDialogFactory() override { RegisterRuleDefinitionDialogFactory(nullptr); }

    std::unique_ptr<IRuleDefinitionDialog> CreateDialog(const KV::CUnicodeString& className, CRuleDef* definition,
        HWND parent) override;

    int answer = 1;
    std::function<void(CRuleDef& copy)> edit;
    // What the dialogs were made with.
    std::vector<std::string> classNames;
    std::vector<HWND> parents;
};

// The registered classes, the undo stack's class and the recorded warnings.
struct RulesFixture : ::testing::Test {
    RulesFixture()
    {
        RegisterUndoStackClass();
        RegisterRulesLibrary();
    }

    IRuleClassInfo* Class(const char16_t* name) const { return GetRulesSupport()->Find(name); }
    // Adds a definition of the class to the form's list.
    template <class TDef>
    TDef* Add(const char16_t* className, const char16_t* name)
    {
        return KV::CheckCast<TDef>(form->definitions->Add(Class(className), name));
    }
    std::vector<std::string> Names() const;

    CPtr<CTestForm> form{new CTestForm()};
    CPtr<CTestPage> page{new CTestPage()};
    CRecordedWarnings warnings;
};

// Runs the call and answers the identifier of the check error it raises
// ("internal" for an internal error, "" when nothing is raised).
std::string ErrorOf(const std::function<void()>& call);

KV::CArray<KV::CUnicodeString> Texts(std::initializer_list<const char16_t*> texts);
// The texts of a definition's items, as UTF-8.
std::vector<std::string> Utf8(const CModelArray<KV::CUnicodeString>& texts);

} // namespace rulestest
