// Builds the letter and space sets from ICU's character properties.
#include "LetterSets.h"

#include <unicode/uchar.h>

namespace LettersSets {

namespace {

// The set of the code units for which the property holds.
template <class Property>
KV::CUnicodeSet collect(Property property)
{
    KV::CUnicodeSet set;
    for (UChar32 ch = 0; ch <= 0xFFFF; ++ch) {
        if (property(ch)) {
            set.Include(static_cast<char16_t>(ch));
        }
    }
    return set;
}

bool isInCategories(UChar32 ch, std::uint32_t categoryMask)
{
    return (U_GET_GC_MASK(ch) & categoryMask) != 0;
}

} // namespace

const KV::CUnicodeSet& Letters()
{
    static const KV::CUnicodeSet set = collect([](UChar32 ch) { return isInCategories(ch, U_GC_L_MASK); });
    return set;
}

const KV::CUnicodeSet& UppercaseLetters()
{
    static const KV::CUnicodeSet set = collect([](UChar32 ch) { return isInCategories(ch, U_GC_LU_MASK); });
    return set;
}

const KV::CUnicodeSet& LowercaseLetters()
{
    static const KV::CUnicodeSet set = collect([](UChar32 ch) { return isInCategories(ch, U_GC_LL_MASK); });
    return set;
}

const KV::CUnicodeSet& Spaces()
{
    static const KV::CUnicodeSet set = collect([](UChar32 ch) { return u_isUWhiteSpace(ch) != 0; });
    return set;
}

} // namespace LettersSets
