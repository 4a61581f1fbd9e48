// The registered message reporter and its log-only default.
#include "Shared/MessageReporter.h"

#include <QtGlobal>

namespace {

IMessageReporter* registered = nullptr;

// IDOK of the Win32 message boxes.
constexpr int ButtonOk = 1;

} // namespace

void RegisterMessageReporter(IMessageReporter* reporter)
{
    registered = reporter;
}

IMessageReporter* GetMessageReporter()
{
    return registered;
}

int ReportMessageBox(const KV::CMessage& message, unsigned flags, const KV::CUnicodeString& p1,
    const KV::CUnicodeString& p2, const KV::CUnicodeString& p3)
{
    // The placeholders are filled before the branch, so the reporter and the log receive the same
    // text.
    const KV::CUnicodeString text = KV::SubstParam(message.UnicodeStr(), p1, p2, p3);
    if (registered != nullptr) {
        return registered->ShowMessageBox(text, flags);
    }
    // The text is an argument of the format, not the format itself, so a percent sign in it is
    // printed as it stands.
    qWarning("%s", text.ToUtf8().c_str());
    return ButtonOk;
}

void ReportWarning(const std::exception& error)
{
    // The pointer form of the cast gives null for an exception of another family, whose what() is
    // then read as UTF-8.
    const auto* own = dynamic_cast<const KV::CException*>(&error);
    const KV::CUnicodeString text = own != nullptr ? own->MessageText() : KV::CUnicodeString::FromUtf8(error.what());
    if (registered != nullptr) {
        registered->ShowWarning(text);
    } else {
        qWarning("%s", text.ToUtf8().c_str());
    }
}
