#pragma once
// How code below the user interface tells the user something it cannot
// return to a caller: a warning that was caught and dropped so that the work
// goes on (a rule definition that does not compile, a rule class that could
// not be made, a picture that cannot be loaded), or a message box with a text
// of the resource module (a picture file in a format that cannot be read).
//
// The shell registers a reporter that shows a message box; tests and series
// printing register their own, or none: the default reporter drops the text,
// so nothing ever blocks waiting for a click.
#include "kv/Errors.h"
#include "kv/String.h"

class IUserMessages {
public:
    virtual ~IUserMessages() = default;
    // Shows a warning; returns once the user has seen it (or at once).
    virtual void ShowWarning(const KV::CUnicodeString& text) = 0;
    // Shows a message box with the Win32 MB_ flags (0: one OK button) and
    // answers the button chosen (IDOK, IDCANCEL, IDYES...). A reporter
    // without message boxes of its own shows the text as a warning and
    // answers IDOK.
    virtual int ShowMessageBox(const KV::CUnicodeString& text, unsigned flags)
    {
        ShowWarning(text);
        return 1;
    }
};

// Registers the reporter (not owned; it must outlive its registration). Null
// brings back the default, which shows nothing.
void RegisterUserMessages(IUserMessages* messages);
IUserMessages& GetUserMessages();

// Shows the text through the registered reporter.
void ShowWarning(const KV::CUnicodeString& text);
// Shows the text of a caught error of the foundation library as a warning.
void ShowWarning(const KV::CException& error);
// Shows the message's text, its placeholders filled by the parameters, in a
// message box of the registered reporter; answers its button (IDOK from the
// default reporter).
int ShowMessageBox(const KV::CMessage& message, unsigned flags, const KV::CUnicodeString& p1 = KV::CUnicodeString(),
    const KV::CUnicodeString& p2 = KV::CUnicodeString(), const KV::CUnicodeString& p3 = KV::CUnicodeString());
