#pragma once
// An environment variable set for the life of an object and put back as it
// was, or unset again, when the object goes: tests that point the program at
// folders of their own (settings, data, temporary files, a home) leave the
// process as they found it.
#include <QByteArray>
#include <QtGlobal>

namespace testsupport {

class CEnvironmentVariable {
public:
    CEnvironmentVariable(const char* name, const QByteArray& value)
        : name(name), wasSet(qEnvironmentVariableIsSet(name)), saved(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~CEnvironmentVariable()
    {
        if (wasSet) {
            qputenv(name, saved);
        } else {
            qunsetenv(name);
        }
    }
    CEnvironmentVariable(const CEnvironmentVariable&) = delete;
    CEnvironmentVariable& operator=(const CEnvironmentVariable&) = delete;

private:
    const char* name;
    bool wasSet;
    QByteArray saved;
};

} // namespace testsupport
