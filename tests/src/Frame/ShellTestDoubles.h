#pragma once
// Doubles the shell's tests share: the user's answers to messages, the
// state a command's update handler gives, the shell's dialogs and the
// progress dialogs.
#include "Frame/DocumentServices.h"
#include "Shared/ProgressIndicator.h"
#include "Shared/UserMessages.h"
#include "kv/String.h"
#include "wex/MessageMap.h"

#include <memory>
#include <vector>

// Keeps the texts of warnings and questions; questions get the answer.
class CShellTestMessages : public IUserMessages {
public:
    CShellTestMessages() { RegisterUserMessages(this); }
    ~CShellTestMessages() override { RegisterUserMessages(nullptr); }
    CShellTestMessages(const CShellTestMessages&) = delete;
    CShellTestMessages& operator=(const CShellTestMessages&) = delete;
    void ShowWarning(const KV::CUnicodeString& text) override { shown.push_back(text); }
    int ShowMessageBox(const KV::CUnicodeString& text, unsigned) override
    {
        shown.push_back(text);
        return answer;
    }
    std::vector<KV::CUnicodeString> shown;
    int answer = IDOK;
};

// What the update handler of a command said; enabled and checked keep their
// starting values when it says nothing of them.
class CShellTestCommandUI : public WEX::CCmdUI {
public:
    explicit CShellTestCommandUI(UINT id, bool enabledAtFirst = false, int checkedAtFirst = -1)
        : CCmdUI(id), enabled(enabledAtFirst), checked(checkedAtFirst)
    {
    }
    void Enable(bool on) override { enabled = on; }
    void SetCheck(int value) override { checked = value; }
    void SetText(const KV::CUnicodeString& value) override { text = value; }
    bool enabled;
    int checked;
    KV::CUnicodeString text;
};

// The shell's dialogs while the double lives: each one a test's double does
// not answer is cancelled, and the question whether to publish a form with
// check results is answered no.
class CShellTestDialogs : public IShellDialogs {
public:
    CShellTestDialogs() { RegisterShellDialogs(this); }
    ~CShellTestDialogs() override { RegisterShellDialogs(nullptr); }
    CShellTestDialogs(const CShellTestDialogs&) = delete;
    CShellTestDialogs& operator=(const CShellTestDialogs&) = delete;

    bool RunOpenFileDialog(const KV::CUnicodeString&, const KV::CUnicodeString&, const KV::CUnicodeString&,
        KV::CUnicodeString&) override
    {
        return false;
    }
    bool RunSaveDialog(bool, const KV::CUnicodeString&, const KV::CUnicodeString&, const KV::CUnicodeString&,
        const KV::CUnicodeString&, KV::CUnicodeString&, int&) override
    {
        return false;
    }
    bool RunOpenTemplateDialog(bool, const KV::CUnicodeString&, KV::CUnicodeString&) override { return false; }
    bool RunNewFormWizard(CNewFormSettings&) override { return false; }
    bool RunOptions(int&) override { return false; }
    void RunStartWindow(CVelmoraApp&) override {}
    bool RunPublishWithWarnings() override { return false; }
};

// A progress dialog that shows nothing and stays at 0 of 100.
class CShellTestProgressDialog : public IProgressDialog {
public:
    int GetRange() const override { return 100; }
    void SetRange(int) override {}
    int GetPosition() const override { return 0; }
    void SetPosition(int) override {}
    void Close() override {}
    void SetText(const KV::CUnicodeString&) override {}
    void NextHalfStage() override {}
};

// The progress dialogs while the double lives: ones that show nothing, unless
// a test's double makes its own.
class CShellTestProgress : public IProgressDialogFactory {
public:
    CShellTestProgress() { RegisterProgressDialogFactory(this); }
    ~CShellTestProgress() override { RegisterProgressDialogFactory(nullptr); }
    CShellTestProgress(const CShellTestProgress&) = delete;
    CShellTestProgress& operator=(const CShellTestProgress&) = delete;

    std::unique_ptr<IProgressDialog> CreateProgressDialog(
        const KV::CUnicodeString&, const KV::CUnicodeString&, bool) override
    {
        return std::make_unique<CShellTestProgressDialog>();
    }
};
