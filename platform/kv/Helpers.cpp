/*
 * Finds the running program's file and the user's name; the path is resolved once, on the first
 * call, and both module functions share that stored result.
 */
#include "Helpers.h"

#include "Errors.h"
#include "File.h"
#include "SystemInfo.h"

#include <QFileInfo>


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
    // The path is empty when the link cannot be resolved; callers then get null.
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
        // This call does not return, so info is never null below.
        GenerateInternalError(0, "", "", "StaticPart", __LINE__, 0);
    }
    return FileSystem::GetDrivePath(info->path);
}

CUnicodeString GetUserNameW()
{
    return GetSystemInformation().UserName();
}

} // namespace KV
