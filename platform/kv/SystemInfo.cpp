/*
 * Answers who, where and when through one replaceable source. The free functions and
 * CTime::GetCurrentTime ask GetSystemInformation on each call, which reads an atomic pointer and
 * falls back to the built-in object while that is null. Installing another source therefore
 * changes later answers at once.
 */
#include "SystemInfo.h"

#include <QSysInfo>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace KV {

namespace {

class CSystemOwnInformation : public ISystemInformation {
public:
    CTime CurrentTime() const override
    {
        auto now = std::chrono::system_clock::now().time_since_epoch();
        return CTime(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
    }

    CUnicodeString UserName() const override
    {
        // The account of the effective user ID wins over USER, which is merely inherited from the
        // environment; with neither, the name is empty.
        if (const passwd* entry = getpwuid(geteuid()); entry != nullptr && entry->pw_name != nullptr) {
            return CUnicodeString(entry->pw_name);
        }
        if (const char* user = std::getenv("USER"); user != nullptr) {
            return CUnicodeString(user);
        }
        return CUnicodeString();
    }

    CUnicodeString ComputerName() const override { return CUnicodeString::FromQString(QSysInfo::machineHostName()); }
};

const CSystemOwnInformation systemOwn;
std::atomic<const ISystemInformation*> installed{nullptr};

} // namespace

const ISystemInformation& GetSystemInformation()
{
    // Pairs with the release store below, so a thread that sees the pointer also sees the object
    // set up before it was installed.
    const ISystemInformation* information = installed.load(std::memory_order_acquire);
    return information != nullptr ? *information : systemOwn;
}

void SetSystemInformation(const ISystemInformation* information)
{
    installed.store(information, std::memory_order_release);
}

CUnicodeString GetComputerNameW()
{
    return GetSystemInformation().ComputerName();
}

CTime CTime::GetCurrentTime()
{
    return GetSystemInformation().CurrentTime();
}

} // namespace KV
