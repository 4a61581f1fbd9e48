#pragma once
// Doubles the shell's tests share: the user's answers to messages and the
// state a command's update handler gives.
#include "Shared/UserMessages.h"
#include "kv/String.h"
#include "wex/MessageMap.h"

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
