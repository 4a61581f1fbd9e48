#pragma once
// Doubles and helpers for the tests of the form document: an owner that
// records what the form asks of it, a listener of the form's pages, a
// reporter of warnings, a folder of files, and a form with the block kinds,
// rule classes and services of the program registered. A test that needs a
// block of its own derives it from the form model tests' stand-ins.
#include "../Form/TestBlockKinds.h"

#include "DocumentModel/DocumentModel.h"
#include "DocumentModel/NodeNames.h"
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/StaticText.h"
#include "FormFile/FormDocumentServices.h"
#include "FormFile/FormFile.h"
#include "Form/FieldBlock.h"
#include "Form/PageDefId.h"
#include "Form/ShellLayout.h"
#include "Rules/RuleDef.h"
#include "Rules/RulesSupport.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

namespace formtest {

using KV::CPtr;
using KV::CRect;
using KV::CSize;
using KV::CUnicodeString;

// The application's document as the form sees it: it shows one page and
// records what it is asked, one line a call.
class CFakeOwner : public IFormFileOwner {
public:
    int GetCurrentPageIndex() const override { return current; }
    void SelectPage(int index, bool force) override
    {
        calls.push_back("select " + std::to_string(index) + (force ? " force" : ""));
        current = index;
    }
    void OnFormChanged() override { ++changes; }
    void RefreshPanes() override { ++refreshes; }
    CEmptyPageDefaults GetEmptyPageDefaults() const override { return defaults; }

    int current = 0;
    int changes = 0;
    int refreshes = 0;
    std::vector<std::string> calls;
    CEmptyPageDefaults defaults;
};

// What the form tells its listeners, one line a notification.
class CPageRecorder : public IDocumentNotification {
public:
    void OnPageInserted(ILayout* page, int index, bool isNew) override
    {
        calls.push_back("inserted " + std::to_string(index) + (isNew ? " new" : ""));
        pages.push_back(page);
    }
    void OnPageRemoved(ILayout* page, int index) override
    {
        calls.push_back("removed " + std::to_string(index));
        pages.push_back(page);
    }

    std::vector<std::string> calls;
    std::vector<ILayout*> pages;
};

// Keeps the warnings shown while it is registered.
class CWarnings : public IUserMessages {
public:
    CWarnings() { RegisterUserMessages(this); }
    ~CWarnings() override { RegisterUserMessages(nullptr); }
    void ShowWarning(const CUnicodeString& text) override { texts.push_back(text.ToUtf8()); }

    std::vector<std::string> texts;
};

// Registers what the program registers at start-up.
void RegisterProgramServices();

// The identifier of the check error that call raises, "internal" for an
// internal error, "" for none.
std::string ErrorOf(const std::function<void()>& call);

// The bytes of a file, and a file made of bytes.
std::string ReadBytes(const CUnicodeString& path);
void WriteBytes(const CUnicodeString& path, const std::string& bytes);

// A form with its owner and a listener, in a fresh folder that also holds the
// settings.
struct FormFixture : ::testing::Test {
    FormFixture();
    ~FormFixture() override;

    // A file name in the folder.
    CUnicodeString Path(const char* name) const;
    // A block of the kind created on the page, as the page view creates it.
    CShellBlock* AddBlock(int pageIndex, int kind, const CRect& rect);
    // The same, bound to a new field of the form's data model.
    CShellBlock* AddBoundBlock(int pageIndex, int kind, const CRect& rect);
    // The page names of the form, in order.
    std::vector<std::string> PageNames() const;
    // A definition of the rule class, added to the form's list.
    IRuleDef* AddRuleDef(const char16_t* className, const char16_t* name);
    // A rule of the definition, appended to the field block's rules.
    void AddRule(CShellBlock* field, IRuleDef* definition);
    // The number of rules of a field block.
    static int RuleCount(CShellBlock* field);
    IUndoStack* Stack() const { return form.GetUndoStack(); }

    QTemporaryDir folder;
    CFakeOwner owner;
    CPageRecorder recorder;
    CWarnings warnings;
    CFormFile form;
};

} // namespace formtest
