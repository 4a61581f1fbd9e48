#pragma once
// Handing a message to the desktop's mail program: the stand-in for Simple
// MAPI's send call. The message goes to "xdg-email", which opens the user's
// mail program with a new message (subject, text, attachments) for the user to
// complete and send. The program is started with an argument list, never
// through a shell, so no text of the message can change what runs.
//
// The launcher is replaceable, so that tests see the arguments without
// starting anything.
#include "kv/Array.h"
#include "kv/String.h"

#include <functional>

// Result codes of the send call (Simple MAPI's values).
constexpr int SUCCESS_SUCCESS = 0;
constexpr int MAPI_USER_ABORT = 1;
constexpr int MAPI_E_FAILURE = 2;
constexpr int MAPI_E_ATTACHMENT_NOT_FOUND = 11;

// One attached file, by its path; the mail program shows the file's own name.
struct MapiFileDesc {
    KV::CUnicodeString PathName;
};

// A message as the program builds it.
struct MapiMessage {
    KV::CUnicodeString Subject;
    KV::CUnicodeString NoteText;
    KV::CArray<MapiFileDesc> Files;
};

// Told when a mail program that had started ends with a failure (xdg-email
// answers so when no mail program is set up): the paths attached to that
// message and the program's exit code. Called on the user-interface thread,
// from its event loop. Null: nobody is told.
using TMailProgramFailureHandler =
    std::function<void(const KV::CArray<KV::CUnicodeString>& attachments, int exitCode)>;
void SetMailProgramFailureHandler(TMailProgramFailureHandler handler);
// Tells the handler of the failure of the program started with the arguments
// (as MailProgramArguments made them). Launchers call it.
void ReportMailProgramFailure(const KV::CArray<KV::CUnicodeString>& arguments, int exitCode);

// Finds and starts the mail hand-off program.
class IMailLauncher {
public:
    virtual ~IMailLauncher() = default;
    // The full path of the program; empty when it is not installed.
    virtual KV::CUnicodeString FindProgram() const = 0;
    // Starts the program detached with the arguments; true when it started.
    // The system's launcher watches it from the event loop and reports a
    // failed end (ReportMailProgramFailure); the program outlives this one.
    virtual bool StartDetached(const KV::CUnicodeString& program, const KV::CArray<KV::CUnicodeString>& arguments) = 0;
};

// The launcher in use (the system's own unless one was installed).
IMailLauncher& GetMailLauncher();
// Installs a launcher for the process (null restores the system's own); the
// caller keeps it alive while it is installed.
void SetMailLauncher(IMailLauncher* launcher);

// The arguments that hand the message over: "--utf8", then "--subject" and the
// subject and "--body" and the text when they are not empty, then "--attach"
// and the absolute path of each file.
KV::CArray<KV::CUnicodeString> MailProgramArguments(const MapiMessage& message);

// Hands the message to the program: SUCCESS_SUCCESS once the program started,
// MAPI_E_ATTACHMENT_NOT_FOUND when an attached file is missing, MAPI_E_FAILURE
// when the program could not be started.
int MAPISendMail(const KV::CUnicodeString& program, const MapiMessage& message);
