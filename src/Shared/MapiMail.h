#pragma once
// Mail: hands a message with attachments to the user's mail program, where the
// user completes and sends it. The distribution command builds the message,
// calls InitMapiMail once on first use and ShutdownMapiMail at exit.
#include "mail/Mail.h"

// Clears the mail state and sets the report-errors flag.
void InitMapiMail();
// Lets go of the mail program.
void ShutdownMapiMail();
// Whether the desktop's mail hand-off program is installed.
bool IsMapiAvailable();
// Hands the message over: 0 sent (the mail program started with it), 1 cancelled,
// 2 failed. A missing mail program raises ERR_FAILED_MAPI_LOAD; with the
// report-errors flag set, a cancel raises ERR_EMAIL_USER_CANCELED and a failure
// ERR_FAILED_MAPI_SEND instead of returning a code.
int SendMailWithMapi(const MapiMessage& message);
