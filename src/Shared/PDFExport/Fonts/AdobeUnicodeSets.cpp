// The CJK character collections and the characters each covers.
#include "AdobeUnicodeSets.h"

#include "PdfCMap.h"
#include "Shared/ExportSupport/Tools/ExportTools.h"
#include "kv/Errors.h"

#include <array>
#include <memory>

namespace {

// Turns a collection identifier into an index in a fixed table, from which its name and CMap names
// are derived, and works out which characters each collection covers. The constructor of
// CAdobeUnicodeSets walks the table group by group, filters the codes of each CMap by the
// collection's CID count and stores the result under the collection name. GetCollectionUnicodeSet
// goes back from identifier to name to find that set, in one instance shared by the whole process.
struct CCjkCollection {
    const char* name;
    const char* cmapStem;
};

// In the order of the identifiers ExportTools hands out.
constexpr std::array<CCjkCollection, 7> CjkCollections = {{
    {"Adobe-GB1-2", "UniGB-UCS2-"},
    {"Adobe-GB1-4", "UniGB-UCS2-"},
    {"Adobe-CNS1-0", "UniCNS-UCS2-"},
    {"Adobe-CNS1-3", "UniCNS-UCS2-"},
    {"Adobe-Japan1-2", "UniJIS-UCS2-"},
    {"Adobe-Japan1-4", "UniJIS-UCS2-"},
    {"Adobe-Korea1-1", "UniKS-UCS2-"},
}};

// The groups of collections that share registry and ordering: first position and count.
constexpr std::array<std::pair<int, int>, 4> CjkGroups = {{{0, 2}, {2, 2}, {4, 2}, {6, 1}}};

const CCjkCollection& CjkCollectionOf(int id)
{
    // Must precede the subtraction: an identifier below rangeStart would give a negative
    // difference, which the cast turns into a huge index. With rangeStart + 5 the index is 5,
    // "Adobe-Japan1-4".
    KV_ASSERT(IsCjkCollection(id));
    return CjkCollections[static_cast<std::size_t>(id - ExportTools::GetCjkCollectionCodePages().rangeStart)];
}

} // namespace

bool IsCjkCollection(int id)
{
    return ExportTools::IsCjkCollectionCodePage(id);
}

KV::CString GetCollectionName(int id)
{
    return CjkCollectionOf(id).name;
}

void GetCIDSystemInfo(int id, KV::CString& registry, KV::CString& ordering, int& supplement)
{
    const KV::CString name = GetCollectionName(id);
    // For "Adobe-GB1-4" the hyphens are at 5 and 9, so the parts are Left(5) "Adobe", Mid(6, 3)
    // "GB1" and Mid(10) "4". A missing hyphen leaves second at -1, which the one assertion below
    // catches in either case.
    const int first = name.Find('-');
    const int second = first < 0 ? -1 : name.Find('-', first + 1);
    KV_ASSERT(second > first);
    registry = name.Left(first);
    ordering = name.Mid(first + 1, second - first - 1);
    const bool isNumber = KV::Value(KV::AnsiToUnicode(name.Mid(second + 1).GetView()), supplement);
    KV_ASSERT(isNumber);
}

KV::CString GetCollectionCMapName(int id, bool vertical)
{
    return KV::CString(CjkCollectionOf(id).cmapStem) + (vertical ? "V" : "H");
}

CPdfCMap* GetCollectionCMap(int id, bool vertical)
{
    return GetPdfCMapCache().GetCMap(GetCollectionCMapName(id, vertical));
}

CAdobeUnicodeSets::CAdobeUnicodeSets(CPdfCMapCache& cache)
{
    const int start = ExportTools::GetCjkCollectionCodePages().rangeStart;
    for (const auto& [firstIndex, count] : CjkGroups) {
        KV::CString registry;
        KV::CString ordering;
        int supplement = 0;
        GetCIDSystemInfo(start + firstIndex, registry, ordering, supplement);
        // Checks that CjkGroups agrees with the names in CjkCollections. The supplement is read
        // but not compared, since it differs within a group, such as 2 and 4 for GB1.
        for (int i = firstIndex; i < firstIndex + count; ++i) {
            KV::CString otherRegistry;
            KV::CString otherOrdering;
            GetCIDSystemInfo(start + i, otherRegistry, otherOrdering, supplement);
            KV_ASSERT(otherRegistry == registry && otherOrdering == ordering);
        }
        for (int i = firstIndex; i < firstIndex + count; ++i) {
            const KV::CString name = GetCollectionName(start + i);
            const CPdfCMap counted(name, cache.GetFolder(), nullptr, true);
            // A negative count would make the range test below reject every CID and leave an empty
            // set without any error.
            if (counted.GetCIDCount() < 0) {
                KV::GenerateCheck(KV::CError("ERR_EXP_CMAP_CORRUPTED"), KV::AnsiToUnicode(name.GetView()));
            }
            for (bool vertical : {false, true}) {
                const CPdfCMap* cmap = cache.GetCMap(GetCollectionCMapName(start + i, vertical));
                auto codes = std::make_unique<KV::CUnicodeSet>();
                auto values = std::make_unique<KV::CUnicodeSet>();
                cmap->EnumerateCodes(*codes, *values);
                auto covered = std::make_unique<KV::CUnicodeSet>();
                // Starting from -1 lets code 0 be found too; a negative result ends the loop.
                for (int code = codes->FindNext(-1); code >= 0; code = codes->FindNext(code)) {
                    const std::int32_t cid = cmap->GetCid(static_cast<std::uint32_t>(code));
                    // The upper bound is what tells the members of a group apart: "Adobe-GB1-2"
                    // and "Adobe-GB1-4" share the same UCS2 CMaps, so only their CID counts can
                    // make their sets differ.
                    if (cid >= 0 && cid < counted.GetCIDCount()) {
                        covered->Include(static_cast<char16_t>(code));
                    }
                }
                sets.Add(name, *covered);
            }
        }
    }
}

const KV::CUnicodeSet* CAdobeUnicodeSets::Find(const KV::CString& name) const
{
    const int position = sets.FindPosition(name);
    // The pointer leads into the map, so it is valid only while this object lives.
    return position < 0 ? nullptr : &sets.GetValueAt(position);
}

const CAdobeUnicodeSets& GetAdobeUnicodeSets()
{
    // Built by the first call only. If the constructor throws, the static stays uninitialised and
    // the next call tries again.
    static const CAdobeUnicodeSets sets(GetPdfCMapCache());
    return sets;
}

const KV::CUnicodeSet& GetCollectionUnicodeSet(int id)
{
    const KV::CUnicodeSet* set = GetAdobeUnicodeSets().Find(GetCollectionName(id));
    // Holds for each valid identifier because CjkGroups spans all seven table positions, so the
    // constructor has added a set for every name.
    KV_ASSERT(set != nullptr);
    return *set;
}
