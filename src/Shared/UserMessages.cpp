// The registered reporter of user warnings and its silent default.
#include "Shared/UserMessages.h"

namespace {

class CSilentUserMessages : public IUserMessages {
public:
    void ShowWarning(const KV::CUnicodeString&) override {}
};

CSilentUserMessages silentMessages;
// Not owned: the registered object must stay alive until another, or null, replaces it. Null
// brings the silent default back.
IUserMessages* registeredMessages = nullptr;

} // namespace

void RegisterUserMessages(IUserMessages* messages)
{
    registeredMessages = messages;
}

IUserMessages& GetUserMessages()
{
    return registeredMessages != nullptr ? *registeredMessages : silentMessages;
}

void ShowWarning(const KV::CUnicodeString& text)
{
    GetUserMessages().ShowWarning(text);
}

void ShowWarning(const KV::CException& error)
{
    ShowWarning(error.MessageText());
}

int ShowMessageBox(const KV::CMessage& message, unsigned flags, const KV::CUnicodeString& p1,
    const KV::CUnicodeString& p2, const KV::CUnicodeString& p3)
{
    // The parameters are filled in before the reporter sees the text. The silent default does not
    // override this call, so with nothing registered the answer comes from IUserMessages itself.
    return GetUserMessages().ShowMessageBox(KV::SubstParam(message.UnicodeStr(), p1, p2, p3), flags);
}
