/*
 * Sends a message through the user's mail program and turns the outcome into a code or an
 * exception. The program found for a send is kept in one process-wide state, taken by load and
 * dropped by unload on every way out. InitMapiMail resets that state and switches on exceptions
 * for cancelled and failed sends.
 */
#include "MapiMail.h"

#include "kv/Errors.h"

namespace {

const KV::CError ErrFailedMapiLoad("ERR_FAILED_MAPI_LOAD");
const KV::CError ErrFailedMapiSend("ERR_FAILED_MAPI_SEND");
const KV::CError ErrEmailUserCanceled("ERR_EMAIL_USER_CANCELED");

// The process-wide mail state.
struct CMailState {
    bool reportErrors = false;
    // The mail program found for the send under way; empty when none is taken.
    KV::CUnicodeString program;
};

CMailState state;

void load()
{
    if (!state.program.IsEmpty()) {
        return;
    }
    state.program = GetMailLauncher().FindProgram();
    if (state.program.IsEmpty()) {
        // Raised whatever the report-errors flag says: the flag governs only cancels and failed
        // sends.
        KV::GenerateCheck(ErrFailedMapiLoad);
    }
}

void unload()
{
    state.program.Empty();
}

} // namespace

void InitMapiMail()
{
    state = CMailState();
    state.reportErrors = true;
}

void ShutdownMapiMail()
{
    unload();
}

bool IsMapiAvailable()
{
    return !GetMailLauncher().FindProgram().IsEmpty();
}

int SendMailWithMapi(const MapiMessage& message)
{
    int result = MAPI_E_FAILURE;
    try {
        load();
        result = MAPISendMail(state.program, message);
    } catch (...) {
        // Without this a failed send would leave the program name behind, and the next load would
        // reuse it without looking again.
        unload();
        throw;
    }
    unload();
    if (result == SUCCESS_SUCCESS) {
        return 0;
    }
    if (result == MAPI_USER_ABORT) {
        if (state.reportErrors) {
            KV::GenerateCheck(ErrEmailUserCanceled);
        }
        return 1;
    }
    if (state.reportErrors) {
        KV::GenerateCheck(ErrFailedMapiSend);
    }
    return 2;
}
