// The rename dialog of rule definitions: OK follows the typed text, names of
// other definitions are refused exactly, and a working copy can take back the
// name of the definition it copies.
#include "DialogsTestTools.h"

#include "Shared/ObjectName.h"

#include <memory>

namespace dialogstest {
namespace {

// The editor's rename button has the shared id; clicking it runs the rename dialog modally from
// inside the list dialog.
constexpr int ListRename = IdRename;

// The form holds two list rules, "A" and "Other", so each test has a name to rename and a name
// that is taken.
struct RenameDialog : DialogsFixture {
    // Creates the dialog without a modal loop, so the test drives it step by step. No idle update
    // runs on its own then, and DoUpdateUI must be called after each change that should enable or
    // disable a control.
    std::unique_ptr<CRenameRuleDialog> Open(IRuleDef* definition, IRuleDef* listEntry = nullptr)
    {
        auto dialog = std::make_unique<CRenameRuleDialog>(nullptr, form->definitions.Ptr(), definition, listEntry);
        EXPECT_TRUE(dialog->Create(nullptr));
        ShowWindow(*dialog, SW_SHOW);
        dialog->DoUpdateUI();
        return dialog;
    }
    // Types the name and presses OK; the texts of the boxes shown.
    std::vector<std::string> Rename(CRenameRuleDialog& dialog, const char* name)
    {
        Type(dialog, IdNewName, name);
        // Brings OK up to date with the typed text before it is clicked; until then it would still
        // be disabled from the unchanged name.
        dialog.DoUpdateUI();
        Click(dialog, IDOK);
        return Shown();
    }

    CListRuleDef* first = Add<CListRuleDef>(u"ListRule", u"A");
    CListRuleDef* other = Add<CListRuleDef>(u"ListRule", u"Other");
};

TEST_F(RenameDialog, OkIsEnabledOnlyWhileTheTextDiffersFromTheName)
{
    auto dialog = Open(first);
    EXPECT_EQ(Text(*dialog, IdNewName), "A");
    EXPECT_FALSE(Enabled(*dialog, IDOK));
    Type(*dialog, IdNewName, "B");
    dialog->DoUpdateUI();
    EXPECT_TRUE(Enabled(*dialog, IDOK));
    Type(*dialog, IdNewName, "A");
    dialog->DoUpdateUI();
    EXPECT_FALSE(Enabled(*dialog, IDOK));
}

TEST_F(RenameDialog, NamesOfOtherDefinitionsAreRefusedExactlyAndBadNamesWithTheReason)
{
    auto dialog = Open(first);
    EXPECT_EQ(Rename(*dialog, "Other"), std::vector<std::string>{TextOf("ERR_VM_RULE_NEW_NAME_IS_ALREADY_USED")});
    EXPECT_TRUE(IsWindowVisible(*dialog));
    // A refusal leaves the result at the old name, not at the refused text.
    EXPECT_EQ(dialog->GetNewName(), KV::CUnicodeString(u"A"));

    KV::CUnicodeString reason;
    // Proves that the name really is invalid and fetches the reason, which is then part of the
    // expected message.
    ASSERT_FALSE(CheckObjectName(u"a:b", &reason));
    EXPECT_EQ(Rename(*dialog, "a:b"),
        std::vector<std::string>{KV::SubstParam(KV::MessageText("ERR_VM_INVALID_RULE_NAME"), reason, u"a:b").ToUtf8()});
    EXPECT_TRUE(IsWindowVisible(*dialog));

    // Letter case counts, and the name is taken trimmed.
    EXPECT_EQ(Rename(*dialog, "  other "), std::vector<std::string>{});
    EXPECT_FALSE(IsWindowVisible(*dialog));
    EXPECT_EQ(dialog->GetNewName(), KV::CUnicodeString(u"other"));
}

TEST_F(RenameDialog, TheOwnNameWithBlanksAroundItIsNoChange)
{
    auto dialog = Open(first);
    // The raw text differs from "A", so OK is enabled; after trimming it is the own name, which is
    // accepted.
    EXPECT_EQ(Rename(*dialog, " A "), std::vector<std::string>{});
    EXPECT_FALSE(IsWindowVisible(*dialog)) << "accepted";
    EXPECT_EQ(dialog->GetNewName(), dialog->GetOldName());
}

TEST_F(RenameDialog, AWorkingCopyRenamedAwayCanTakeItsOwnNameBackButNotAnothers)
{
    CListRuleDialog editor(first, nullptr);
    ASSERT_TRUE(editor.Create(nullptr));
    ShowWindow(editor, SW_SHOW);
    const auto renameTo = [&editor](const char* name) {
        // The handler must be set before the click, because the click returns only after the
        // rename dialog has ended.
        OnNextModal([name](HWND rename) {
            Type(rename, IdNewName, name);
            WEX::RunIdleUpdate();
            Click(rename, IDOK);
            // A refused name keeps the dialog open: the user gives up.
            if (IsWindowVisible(rename)) {
                Click(rename, IDCANCEL);
            }
        });
        Click(editor, ListRename);
        return Text(editor, IdName);
    };
    EXPECT_EQ(renameTo("B"), "B");
    EXPECT_EQ(editor.GetWorkingCopy()->GetName(), KV::CUnicodeString(u"B"));
    // "A" is still in the form's list, held by the definition being edited. It is accepted because
    // the working copy stems from that very definition.
    EXPECT_EQ(renameTo("A"), "A");
    EXPECT_EQ(Shown(), std::vector<std::string>{});
    EXPECT_EQ(editor.GetWorkingCopy()->GetName(), KV::CUnicodeString(u"A"));

    // The refused name is given up with Cancel, so the editor still shows "A".
    EXPECT_EQ(renameTo("Other"), "A");
    EXPECT_EQ(Shown(), std::vector<std::string>{TextOf("ERR_VM_RULE_NEW_NAME_IS_ALREADY_USED")});
    // The definition in the list is untouched throughout.
    EXPECT_EQ(first->GetName(), KV::CUnicodeString(u"A"));
}

TEST_F(RenameDialog, AListAndADefinitionAreNeeded)
{
    EXPECT_EQ(ErrorOf([&] { CRenameRuleDialog(nullptr, nullptr, first); }), "internal");
    EXPECT_EQ(ErrorOf([&] { CRenameRuleDialog(nullptr, form->definitions.Ptr(), nullptr); }), "internal");
    EXPECT_EQ(ErrorOf([&] { CListRuleDialog(nullptr, nullptr); }), "internal");
    // A valid definition, but not one in a form's list, and that is refused as well.
    CPtr<CListRuleDef> outside(new CListRuleDef(u"ListRule", u"Loose"));
    EXPECT_EQ(ErrorOf([&] { CListRuleDialog(outside.Ptr(), nullptr); }), "internal");
    EXPECT_EQ(ErrorOf([&] { CSpanRuleDialog(first, nullptr); }), "internal") << "a definition of another class";
}

} // namespace
} // namespace dialogstest
