#pragma once
// How code below the user interface tells the user something it cannot
// return to a caller: a warning that was caught and dropped so that the work
// goes on (a rule definition that does not compile, a rule class that could
// not be made).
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
};

// Registers the reporter (not owned; it must outlive its registration). Null
// brings back the default, which shows nothing.
void RegisterUserMessages(IUserMessages* messages);
IUserMessages& GetUserMessages();

// Shows the text through the registered reporter.
void ShowWarning(const KV::CUnicodeString& text);
// Shows the text of a caught error of the foundation library as a warning.
void ShowWarning(const KV::CException& error);
