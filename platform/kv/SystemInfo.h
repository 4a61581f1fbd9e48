#pragma once
// The one source of the current time, the user's name and the computer's name.
//
// Identifiers made from these (block and page identifiers, publish times,
// authors) are testable because tests install their own source.
#include "String.h"
#include "Time.h"

namespace KV {

class ISystemInformation {
public:
    virtual ~ISystemInformation() = default;
    virtual CTime CurrentTime() const = 0;
    virtual CUnicodeString UserName() const = 0;
    virtual CUnicodeString ComputerName() const = 0;
};

// The source in use (the system's own unless one was installed).
const ISystemInformation& GetSystemInformation();
// Installs a source for the process (null restores the system's own); the
// caller keeps it alive while it is installed.
void SetSystemInformation(const ISystemInformation* information);

// The name of the computer the process runs on.
CUnicodeString GetComputerNameW();

} // namespace KV
