#pragma once
// The Adobe CJK character collections the PDF writer embeds text with, each
// treated like a code page: its identifier (from ExportTools, just above the
// language layer's last code page), its name ("Adobe-Japan1-4"), its CID
// system information, the UCS2 CMaps that map Unicode to its CIDs for
// horizontal and vertical writing, and the set of characters it covers.
//
// The identifiers, in order: L+1 "Adobe-GB1-2", L+2 "Adobe-GB1-4",
// L+3 "Adobe-CNS1-0", L+4 "Adobe-CNS1-3", L+5 "Adobe-Japan1-2",
// L+6 "Adobe-Japan1-4", L+7 "Adobe-Korea1-1"; L+8 is the end. Asking for the
// name or CMap of another identifier is an internal error.
//
// The character sets are computed once, on first use, from the CMaps of the
// system's CMap folder: a collection covers the characters its horizontal
// UCS2 CMap maps to a CID below the collection's CID count, read from the
// CMap file that bears the collection's name. User-interface thread only.
#include "kv/Map.h"
#include "kv/String.h"

class CPdfCMap;
class CPdfCMapCache;

// Whether the identifier is one of the seven collections.
bool IsCjkCollection(int id);
// "Adobe-Japan1-4" for L+6.
KV::CString GetCollectionName(int id);
// The parts of the name: registry, ordering and supplement ("Adobe", "Japan1", 4).
void GetCIDSystemInfo(int id, KV::CString& registry, KV::CString& ordering, int& supplement);
// The UCS2 CMap's name: "UniJIS-UCS2-H" for L+5 horizontal, "...-V" vertical.
KV::CString GetCollectionCMapName(int id, bool vertical);
// That CMap, from the process-wide CMap cache.
CPdfCMap* GetCollectionCMap(int id, bool vertical);

// The character sets of the collections, by collection name.
class CAdobeUnicodeSets {
public:
    // Builds the sets from the CMaps of a cache (which resolves the UCS2 CMaps;
    // the CID counts are read from its folder). ERR_EXP_CMAP_CORRUPTED naming
    // the collection when its CID-count file lacks "/CIDCount"; the CMap
    // errors, or the file error of a missing file, otherwise.
    explicit CAdobeUnicodeSets(CPdfCMapCache& cache);

    // The set stored under a collection name; null for an unknown name.
    const KV::CUnicodeSet* Find(const KV::CString& name) const;

private:
    // Both writing directions are stored; a lookup finds the horizontal one,
    // added first.
    KV::CMap<KV::CString, KV::CUnicodeSet> sets;
};

// The sets over the system's CMaps, built on the first call.
const CAdobeUnicodeSets& GetAdobeUnicodeSets();
// The set of a collection identifier (internal error for another identifier).
const KV::CUnicodeSet& GetCollectionUnicodeSet(int id);
