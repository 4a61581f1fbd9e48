#pragma once
// How code below the user interface tells the user something: a message box
// with a text of the resource module, or a warning about a failure it has
// handled and carries on after.
//
// Model code (blocks loading a picture, readers of stored forms) runs in the
// editor, in headless tests and in series printing alike, and must never block
// on a dialog it opens itself. It calls ReportMessageBox and ReportWarning;
// the application shell registers a reporter that shows dialogs, a series
// print registers one that collects or logs. Without a registered reporter the
// texts go to the program's log and message boxes answer IDOK.
//
// The reporter is not owned: whoever registers it keeps it alive until it
// registers another or null.
#include "kv/Errors.h"
#include "kv/String.h"

#include <exception>

class IMessageReporter {
public:
    virtual ~IMessageReporter() = default;
    // Shows the text as a message box with the Win32 MB_ flags (0: one OK
    // button) and answers the button chosen (IDOK, IDCANCEL, IDYES, IDNO...).
    virtual int ShowMessageBox(const KV::CUnicodeString& text, unsigned flags) = 0;
    // Shows the text of a failure as a warning; the caller goes on.
    virtual void ShowWarning(const KV::CUnicodeString& text) = 0;
};

// Registers the reporter (null: back to the log).
void RegisterMessageReporter(IMessageReporter* reporter);
IMessageReporter* GetMessageReporter();

// The message's text, with its placeholders filled by the parameters, in a
// message box of the registered reporter; answers its button.
int ReportMessageBox(const KV::CMessage& message, unsigned flags, const KV::CUnicodeString& p1 = KV::CUnicodeString(),
    const KV::CUnicodeString& p2 = KV::CUnicodeString(), const KV::CUnicodeString& p3 = KV::CUnicodeString());
// The text of the exception (the foundation's message text, else what()) as a
// warning of the registered reporter.
void ReportWarning(const std::exception& error);
