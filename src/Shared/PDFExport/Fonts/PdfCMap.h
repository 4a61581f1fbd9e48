#pragma once
// Adobe CMap resource files, as the PDF writer reads them to find the CID of a
// character of CJK text and the characters a character collection covers.
//
// The files are those of the system's poppler-data package, laid out as
// <folder>/<collection>/<name> ("Adobe-Japan1/UniJIS-UCS2-H"); the folder is
// found once, on first use, and the files are read where they stand. A CMap is
// known by its name alone: CPdfCMapFolder lists the folder once and maps each
// file name to its path, so a name read from a file (a "usecmap" parent)
// reaches nothing outside the folder.
//
// CPdfCMap reads a small, line-oriented subset of the CMap syntax: "/CIDCount",
// "usecmap" and the blocks cidrange, bfchar and bfrange (other lines are
// ignored). Damage raises ERR_EXP_CMAP_CORRUPTED with the file's path; a
// missing file raises the file error. A CMap is read whole in its constructor
// and never changes afterwards.
//
// CPdfCMapCache keeps every CMap read, by name, and resolves "usecmap"; a chain
// of parents that leads back to a CMap being read is refused as corrupted.
// GetPdfCMapCache is the process-wide cache over the system folder.
// User-interface thread only.
#include "kv/Map.h"
#include "kv/Object.h"
#include "kv/String.h"

#include <cstdint>
#include <string_view>
#include <vector>

class CPdfCMapCache;

// The CMap files below a folder, by name.
class CPdfCMapFolder {
public:
    // Lists the files of the folder and of its subfolders (one level); a
    // missing folder has no files.
    explicit CPdfCMapFolder(const KV::CUnicodeString& root);
    CPdfCMapFolder(const CPdfCMapFolder&) = delete;
    CPdfCMapFolder& operator=(const CPdfCMapFolder&) = delete;

    const KV::CUnicodeString& GetRoot() const { return root; }
    // The path of the CMap of the name; empty when the folder has none.
    KV::CUnicodeString FindFile(const KV::CString& name) const;

private:
    KV::CUnicodeString root;
    KV::CMap<KV::CString, KV::CUnicodeString> files;
};

// The system's CMap folder (poppler-data's "cMap"), found on first use and
// kept for the life of the process.
const CPdfCMapFolder& GetPdfCMapFolder();

class CPdfCMap : public KV::IObject {
public:
    // Reads the CMap of the name from the folder. resolver resolves "usecmap"
    // (none: a "usecmap" line is corrupted); with stopAtCIDCount reading ends
    // at the first "/CIDCount" line.
    CPdfCMap(const KV::CString& name, const CPdfCMapFolder& folder, CPdfCMapCache* resolver, bool stopAtCIDCount);
    // Reads CMap text; fileName names it in errors. For the constructor above
    // and for tests.
    CPdfCMap(std::string_view text, const KV::CUnicodeString& fileName, CPdfCMapCache* resolver, bool stopAtCIDCount);

    // The value of a code: the first single entry of the code, else the range
    // that holds it (ranges in ascending order, as the files have them), else
    // the parent's; -1 when none has it.
    std::int32_t GetCid(std::uint32_t code) const;
    // The "/CIDCount" read; -1 when none.
    std::int32_t GetCIDCount() const { return cidCount; }
    // Adds every code the CMap and its parents map to codes, and every value
    // to values (as 16-bit characters): parents first, then single codes,
    // then the ranges.
    void EnumerateCodes(KV::CUnicodeSet& codes, KV::CUnicodeSet& values) const;
    const CPdfCMap* GetParent() const { return parent.Ptr(); }

private:
    struct CRange {
        std::uint32_t first;
        std::uint32_t last;
        std::uint32_t value;
    };
    class CReader;

    CPdfCMapCache* resolver; // not owned
    bool stopAtCIDCount;
    std::int32_t cidCount = -1;
    KV::CPtr<CPdfCMap> parent;
    KV::CMap<std::uint32_t, std::uint32_t> singles;
    std::vector<CRange> ranges;
};

class CPdfCMapCache {
public:
    // A cache over a folder, which must outlive it.
    explicit CPdfCMapCache(const CPdfCMapFolder& folder) : folder(folder) {}
    CPdfCMapCache(const CPdfCMapCache&) = delete;
    CPdfCMapCache& operator=(const CPdfCMapCache&) = delete;

    // The CMap of the name, read on first use (with this cache as resolver and
    // without stopping at "/CIDCount"). A failed read caches nothing. The
    // cache keeps the reference; callers use the CMap while the cache lives.
    CPdfCMap* GetCMap(const KV::CString& name);
    const CPdfCMapFolder& GetFolder() const { return folder; }

private:
    const CPdfCMapFolder& folder;
    KV::CMap<KV::CString, KV::CPtr<CPdfCMap>> cmaps;
    std::vector<KV::CString> reading; // the chain of CMaps being read
};

// The process-wide cache over the system's CMap folder.
CPdfCMapCache& GetPdfCMapCache();
