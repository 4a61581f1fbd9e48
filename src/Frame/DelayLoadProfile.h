#pragma once
// The delay-load profile format (".dlp"): which module serves which named
// objects. The program loads its classes at link time and registers them at
// start-up, so nothing reads a profile while it starts; the format is kept
// readable and writable, with the checks any outside file gets, for the tools
// that handle such files.
//
// Layout (a foundation archive, kv/Archive.h): the four bytes "DLPF"; the
// profile's version (1); from version 1 on an int32 value; the module count
// (int32); for each module its version (0), file name, int32 flags (bit 0
// optional, bit 1 load at start, bit 2 skip), its object names and a second
// list of names (each a count and the strings). Wrong magic bytes, a negative
// count or a short file raise ERR_BAD_ARCHIVE.
#include "kv/Archive.h"

namespace DelayLoad {

class CModuleInfo {
public:
    void Serialize(KV::CArchive& archive);

    KV::CUnicodeString FileName;
    int Flags = 0;
    KV::CArray<KV::CUnicodeString> ObjectNames;
    KV::CArray<KV::CUnicodeString> SecondNames;
};

class CProfile {
public:
    // Reading is all or nothing: a damaged file leaves the profile as it was.
    void Serialize(KV::CArchive& archive);

    int Value = 0;
    KV::CArray<CModuleInfo> Modules;
};

// The profile of an executable: its path with the extension ".dlp".
KV::CUnicodeString GetProfilePath(const KV::CUnicodeString& executable);

} // namespace DelayLoad
