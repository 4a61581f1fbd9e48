#include "Helpers.h"

#include "Errors.h"
#include "File.h"

#include <QFileInfo>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace KV {

namespace {

struct CModuleInfo {
    CUnicodeString path;
};

const CModuleInfo* moduleInfo()
{
    static const CModuleInfo info = [] {
        CModuleInfo result;
        QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        result.path = CUnicodeString::FromQString(path);
        return result;
    }();
    return info.path.IsEmpty() ? nullptr : &info;
}

} // namespace

const void* GetStaticModuleHandle()
{
    return moduleInfo();
}

CUnicodeString GetModuleDrivePath()
{
    const auto* info = static_cast<const CModuleInfo*>(GetStaticModuleHandle());
    if (info == nullptr) {
        GenerateInternalError(0, "", "", "StaticPart", __LINE__, 0);
    }
    return FileSystem::GetDrivePath(info->path);
}

CUnicodeString GetUserNameW()
{
    if (const passwd* entry = getpwuid(geteuid()); entry != nullptr && entry->pw_name != nullptr) {
        return CUnicodeString(entry->pw_name);
    }
    if (const char* user = std::getenv("USER"); user != nullptr) {
        return CUnicodeString(user);
    }
    return CUnicodeString();
}

} // namespace KV
