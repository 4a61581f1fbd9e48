// Reading and writing the delay-load profile format.
#include "DelayLoadProfile.h"

#include "kv/File.h"

#include <cstring>

namespace DelayLoad {

namespace {

constexpr char Magic[4] = {'D', 'L', 'P', 'F'};

// Writes or reads one list, as the archive's direction says; reading replaces the old names
// instead of adding to them.
void serializeNames(KV::CArchive& archive, KV::CArray<KV::CUnicodeString>& names)
{
    if (archive.IsStoring()) {
        archive.WriteCount(names.Size());
        for (int i = 0; i < names.Size(); ++i) {
            archive << names[i];
        }
        return;
    }
    // Each name takes at least its one-byte length.
    const int count = archive.ReadCount(1);
    // Collected apart, so that an exception partway leaves the caller's list as it was.
    KV::CArray<KV::CUnicodeString> read;
    for (int i = 0; i < count; ++i) {
        KV::CUnicodeString name;
        archive >> name;
        read.Add(name);
    }
    names = read;
}

} // namespace

// A failed read can leave this object half filled, with a new FileName and old lists; CProfile
// therefore reads into a temporary module.
void CModuleInfo::Serialize(KV::CArchive& archive)
{
    archive.SerializeVersion(0);
    if (archive.IsStoring()) {
        archive << FileName << Flags;
    } else {
        archive >> FileName >> Flags;
    }
    // The two lists carry no tag in the archive: their order alone tells them apart, for writing
    // and reading alike.
    serializeNames(archive, ObjectNames);
    serializeNames(archive, SecondNames);
}

void CProfile::Serialize(KV::CArchive& archive)
{
    if (archive.IsStoring()) {
        archive.Write(Magic, 4);
        archive.SerializeVersion(1);
        archive << Value;
        archive.WriteCount(Modules.Size());
        for (int i = 0; i < Modules.Size(); ++i) {
            Modules[i].Serialize(archive);
        }
        return;
    }
    char magic[4] = {};
    archive.Read(magic, 4);
    if (std::memcmp(magic, Magic, 4) != 0) {
        archive.ThrowBadArchive();
    }
    const int version = archive.SerializeVersion(1);
    // A version 0 profile holds no value, so it reads as 0.
    int value = 0;
    if (version >= 1) {
        archive >> value;
    }
    // A module takes at least its version, an empty name, flags and two counts.
    const int count = archive.ReadCount(17);
    KV::CArray<CModuleInfo> modules;
    for (int i = 0; i < count; ++i) {
        CModuleInfo module;
        module.Serialize(archive);
        modules.Add(module);
    }
    // Reached only once every module was read, so Value and Modules change together or not at all.
    Value = value;
    Modules = modules;
}

KV::CUnicodeString GetProfilePath(const KV::CUnicodeString& executable)
{
    const KV::CUnicodeString ext = KV::FileSystem::GetExt(executable);
    // The extra 1 drops the dot: "/opt/app.exe" keeps 12 - 3 - 1 = 8 characters, giving
    // "/opt/app.dlp".
    KV::CUnicodeString path = ext.IsEmpty() ? executable : executable.Left(executable.Length() - ext.Length() - 1);
    path += u".dlp";
    return path;
}

} // namespace DelayLoad
