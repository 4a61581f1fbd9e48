/*
 * Implements a reference-counted string for narrow and wide characters, plus the text conversions,
 * number parsing, hashing and character sets built around it. Copies share one heap body until one
 * of them changes. Members that write in place first go through makeUnique, which gives the string
 * a body of its own, while others build a new string and assign it. A null body stands for empty
 * text, so code reads body->data only after a length or null check. Wide case mapping, UTF-8 and
 * number parsing go through QString, and narrow text enters wide strings through AnsiToUnicode.
 */
#include "String.h"

#include "Memory.h"

#include <QString>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

namespace KV {

namespace {

// Counts units up to the terminating null and treats a null pointer as empty text, so the
// constructors and operators taking a raw pointer accept null.
template <class Ch>
int unitLength(const Ch* text)
{
    if (text == nullptr) {
        return 0;
    }
    int length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return length;
}

// Only these six ASCII characters are trimmed. A no-break space (U+00A0) in a wide string stays,
// although IsSpace, which asks Qt, counts it as a space.
template <class Ch>
bool isBlank(Ch ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

// Comparing through the unsigned type orders narrow bytes from 0x80 up after ASCII, whether or not
// plain char is signed on the platform.
template <class Ch>
using Unsigned = std::make_unsigned_t<Ch>;

} // namespace

int safeStrLen(const char16_t* text)
{
    return unitLength(text);
}

int safeStrLen(const char* text)
{
    return unitLength(text);
}

// Gives a body with one reference, owned by the caller, that holds an empty text. The caller must
// fill in the units, the terminator and the length.
template <class Ch>
typename TString<Ch>::Body* TString<Ch>::allocate(int capacity)
{
    // The extra unit is for the terminating null, which capacity does not count: a capacity of 5
    // in a wide string takes 6 units, or 12 bytes, after the header.
    std::size_t bytes = offsetof(Body, data) + (static_cast<std::size_t>(capacity) + 1) * sizeof(Ch);
    auto* body = static_cast<Body*>(CurrentMemoryManager::Alloc(bytes));
    // The memory comes raw from the manager, so the atomic counter has to be constructed in place
    // before anything uses it.
    new (&body->refs) std::atomic<int>(1);
    body->length = 0;
    body->capacity = capacity;
    body->data[0] = 0;
    return body;
}

// Drops this string's reference and leaves it empty. The thread that takes the count from 1 to 0
// frees the body; acquire-release ordering makes the other owners' earlier accesses complete
// before that.
template <class Ch>
void TString<Ch>::release() noexcept
{
    if (body != nullptr) {
        Body* old = body;
        body = nullptr;
        if (old->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            CurrentMemoryManager::Free(old);
        }
    }
}

// Ensures the body is this string's alone and can hold capacity units.
template <class Ch>
void TString<Ch>::makeUnique(int capacity)
{
    int length = Length();
    // A request below the current length is raised to it, so making a string unique never cuts its
    // text.
    if (capacity < length) {
        capacity = length;
    }
    // A count of 1 means no other string shares the body, so it can be written in place. Any
    // higher count forces a copy, even when the capacity would do.
    if (body != nullptr && body->refs.load(std::memory_order_acquire) == 1 && body->capacity >= capacity) {
        return;
    }
    int newCapacity = capacity;
    // A body that is too small grows by at least half, so that repeated appends do not reallocate
    // each time: with capacity 100 and 101 units needed, the new capacity is 150. A first body, or
    // a copy made only because of sharing, gets just the requested size.
    if (body != nullptr && body->capacity < capacity) {
        newCapacity = std::max(capacity, body->capacity + body->capacity / 2);
    }
    Body* fresh = allocate(newCapacity);
    if (length > 0) {
        std::memcpy(fresh->data, body->data, static_cast<std::size_t>(length) * sizeof(Ch));
    }
    fresh->length = length;
    fresh->data[length] = 0;
    // The old body is the source of the copy above, so its reference may be dropped only now.
    release();
    body = fresh;
}

// Replaces the text with a copy of the given units. A length of zero or less leaves a null body
// without reading the pointer.
template <class Ch>
void TString<Ch>::assign(const Ch* text, int length)
{
    if (length <= 0) {
        release();
        return;
    }
    // The new body is filled before the old one is released, so text may point into this string's
    // own units.
    Body* fresh = allocate(length);
    std::memcpy(fresh->data, text, static_cast<std::size_t>(length) * sizeof(Ch));
    fresh->data[length] = 0;
    fresh->length = length;
    release();
    body = fresh;
}

template <class Ch>
TString<Ch>::TString(const Ch* text)
{
    assign(text, unitLength(text));
}

template <class Ch>
TString<Ch>::TString(const Ch* text, int length)
{
    assign(text, length);
}

template <class Ch>
TString<Ch>::TString(View text)
{
    assign(text.data(), static_cast<int>(text.size()));
}

template <class Ch>
TString<Ch>::TString(Ch ch, int count)
{
    if (count > 0) {
        body = allocate(count);
        for (int i = 0; i < count; ++i) {
            body->data[i] = ch;
        }
        body->data[count] = 0;
        body->length = count;
    }
}

template <class Ch>
TString<Ch>::TString(const TString& other) noexcept : body(other.body)
{
    // Relaxed order is enough for taking a reference: the other string already holds one, so the
    // body cannot go away meanwhile.
    if (body != nullptr) {
        body->refs.fetch_add(1, std::memory_order_relaxed);
    }
}

template <class Ch>
TString<Ch>& TString<Ch>::operator=(const TString& other) noexcept
{
    // The new reference is taken before the old one is dropped. In a self-assignment the count
    // goes up and down again, and the body survives.
    if (other.body != nullptr) {
        other.body->refs.fetch_add(1, std::memory_order_relaxed);
    }
    Body* old = other.body;
    release();
    body = old;
    return *this;
}

template <class Ch>
TString<Ch>& TString<Ch>::operator=(TString&& other) noexcept
{
    if (this != &other) {
        release();
        body = other.body;
        other.body = nullptr;
    }
    return *this;
}

template <class Ch>
TString<Ch>& TString<Ch>::operator=(const Ch* text)
{
    assign(text, unitLength(text));
    return *this;
}

// The index is not checked; it must lie inside the text. Other strings that shared the body keep
// the old character.
template <class Ch>
void TString<Ch>::SetAt(int index, Ch ch)
{
    makeUnique(Length());
    body->data[index] = ch;
}

// Gives a writable buffer of at least one unit that belongs to this string alone and still holds
// the current text. The stored length does not follow what is written there, so ReleaseBuffer must
// be called before the string is used again.
template <class Ch>
Ch* TString<Ch>::GetBuffer(int length)
{
    if (length <= 0 && body == nullptr) {
        length = 0;
    }
    makeUnique(std::max(length, 1));
    return body->data;
}

template <class Ch>
void TString<Ch>::ReleaseBuffer(int length)
{
    if (body == nullptr) {
        return;
    }
    // A negative length means the text ends at the first null in the buffer. An explicit length is
    // taken as it is, up to the capacity, so it can keep nulls inside the text.
    if (length < 0) {
        length = unitLength(body->data);
    }
    if (length > body->capacity) {
        length = body->capacity;
    }
    body->length = length;
    body->data[length] = 0;
    // Returning to a null body keeps one form for empty text and gives back the buffer.
    if (length == 0) {
        release();
    }
}

// Compares unit by unit up to the first difference or common null, with null pointers read as
// empty text. The order is by code unit value, not by any language's rules.
template <class Ch>
int TString<Ch>::Cmp(const Ch* other) const
{
    const Ch* a = Ptr();
    const Ch* b = other == nullptr ? emptyText() : other;
    for (;; ++a, ++b) {
        auto ua = static_cast<Unsigned<Ch>>(*a);
        auto ub = static_cast<Unsigned<Ch>>(*b);
        if (ua != ub) {
            return ua < ub ? -1 : 1;
        }
        if (ua == 0) {
            return 0;
        }
    }
}

namespace {

// The index at which the walk of Cmp stops: the first unit that differs, or
// the first null unit of both texts. readable units can be read in both, and
// the last of them must be a stop (the shorter text's terminating null).
// Eight bytes are compared at a time: a lane flags a stop when it differs
// between the texts or is null in the first one; the lowest flagged lane is
// the stop (a null lane may flag lanes above it too, never below).
template <class Ch>
int walkStop(const Ch* a, const Ch* b, int readable)
{
    static_assert(std::endian::native == std::endian::little, "lane 0 is the lowest");
    constexpr int laneBits = 8 * sizeof(Ch);
    constexpr int lanes = 8 / sizeof(Ch);
    // Dividing all ones by the largest lane value puts a 1 in each lane: 0x0001000100010001 for
    // wide text, 0x0101010101010101 for narrow. Shifted left, these become the top bit of each
    // lane, which serves as its flag.
    constexpr std::uint64_t ones = ~std::uint64_t{0} / ((std::uint64_t{1} << laneBits) - 1);
    constexpr std::uint64_t highs = ones << (laneBits - 1);
    int i = 0;
    for (; i + lanes <= readable; i += lanes) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        const std::uint64_t diff = x ^ y;
        // Adding 0x7FFF to the low 15 bits of a wide lane carries into its top bit exactly when
        // one of those bits is set, and or-ing diff covers the top bit itself. The sum cannot
        // spill into the next lane, so this flag is exact.
        const std::uint64_t differs = (((diff & ~highs) + ~highs) | diff) & highs;
        const std::uint64_t null = (x - ones) & ~x & highs;
        if ((differs | null) != 0) {
            // The flag is the top bit of its lane, so dividing its position by the lane width
            // gives the lane: for wide text bit 47 gives 47 / 16 = 2, the third unit of the block.
            return i + std::countr_zero(differs | null) / laneBits;
        }
    }
    // Handles the units left after the last full block, fewer than eight bytes, without reading
    // past what both texts hold.
    while (i < readable && a[i] == b[i] && a[i] != 0) {
        ++i;
    }
    return i;
}

} // namespace

template <class Ch>
int TString<Ch>::Cmp(const TString& other) const
{
    if (body == other.body) {
        return 0;
    }
    const Ch* units = Ptr();
    const Ch* otherUnits = other.Ptr();
    // The extra 1 takes in the shorter text's terminating null. There the texts either differ or
    // both end, so the walk is sure to have a stop.
    const int stop = walkStop(units, otherUnits, std::min(Length(), other.Length()) + 1);
    const auto ua = static_cast<Unsigned<Ch>>(units[stop]);
    const auto ub = static_cast<Unsigned<Ch>>(otherUnits[stop]);
    return ua == ub ? 0 : (ua < ub ? -1 : 1);
}

// Equality is the walk of Cmp: exact up to the first null of both texts.
// Texts of one length with the same units are equal whatever they hold, which
// memcmp settles; otherwise the walk decides, stopping at the first
// difference.
template <class Ch>
bool TString<Ch>::Equals(const TString& other) const
{
    if (body == other.body) {
        return true;
    }
    const int length = Length();
    const int otherLength = other.Length();
    const Ch* units = Ptr();
    const Ch* otherUnits = other.Ptr();
    if (length == otherLength
        && std::memcmp(units, otherUnits, static_cast<std::size_t>(length) * sizeof(Ch)) == 0) {
        return true;
    }
    const int stop = walkStop(units, otherUnits, std::min(length, otherLength) + 1);
    return units[stop] == otherUnits[stop];
}

// Lower-cases two copies, so neither operand changes. Wide strings fold by Unicode rules and
// narrow ones by ASCII only, as changeCase does.
template <class Ch>
int TString<Ch>::CmpNoCase(const TString& other) const
{
    TString a(*this);
    TString b(other);
    a.MakeLower();
    b.MakeLower();
    return a.Cmp(b);
}

template <class Ch>
TString<Ch> TString<Ch>::Mid(int first) const
{
    return Mid(first, Length() - first);
}

template <class Ch>
TString<Ch> TString<Ch>::Mid(int first, int count) const
{
    int length = Length();
    // A start before the text uses up part of the count: Mid(-2, 5) becomes the first 3 units.
    // Mid(-2) on 5 units asks for 7 and so still gives the whole text.
    if (first < 0) {
        count += first;
        first = 0;
    }
    if (first > length) {
        first = length;
    }
    if (count > length - first) {
        count = length - first;
    }
    if (count <= 0) {
        return TString();
    }
    // The whole text is returned as a shared copy, without allocating.
    if (first == 0 && count == length) {
        return *this;
    }
    return TString(Ptr() + first, count);
}

template <class Ch>
TString<Ch> TString<Ch>::Left(int count) const
{
    return Mid(0, count);
}

template <class Ch>
TString<Ch> TString<Ch>::Right(int count) const
{
    // Cutting the count to the length keeps the start from going negative, where Mid would shorten
    // the count a second time.
    int length = Length();
    if (count > length) {
        count = length;
    }
    return Mid(length - count, count);
}

template <class Ch>
int TString<Ch>::Find(Ch ch, int start) const
{
    int length = Length();
    for (int i = std::max(start, 0); i < length; ++i) {
        if (body->data[i] == ch) {
            return i;
        }
    }
    return -1;
}

// A negative start counts as 0, and a start beyond the end finds nothing. An empty search text is
// found at start itself, which is why Replace turns it away first.
template <class Ch>
int TString<Ch>::Find(const TString& text, int start) const
{
    if (start < 0) {
        start = 0;
    }
    if (start > Length()) {
        return -1;
    }
    auto position = GetView().find(text.GetView(), static_cast<std::size_t>(start));
    return position == View::npos ? -1 : static_cast<int>(position);
}

template <class Ch>
int TString<Ch>::ReverseFind(Ch ch) const
{
    for (int i = Length() - 1; i >= 0; --i) {
        if (body->data[i] == ch) {
            return i;
        }
    }
    return -1;
}

template <class Ch>
int TString<Ch>::FindOneOf(const TString& characters) const
{
    int length = Length();
    for (int i = 0; i < length; ++i) {
        if (characters.Find(body->data[i]) >= 0) {
            return i;
        }
    }
    return -1;
}

// Maps the letters of a string: wide strings by Unicode's case rules, narrow
// ones by ASCII only.
template <class Ch>
void TString<Ch>::changeCase(bool upper)
{
    if (IsEmpty()) {
        return;
    }
    // Unicode mapping can change the length (upper-casing U+00DF gives "SS"), so the result
    // replaces the whole string instead of being written over the old units.
    if constexpr (std::is_same_v<Ch, char16_t>) {
        *this = FromQString(upper ? ToQString().toUpper() : ToQString().toLower());
    } else {
        const Ch from = upper ? 'a' : 'A';
        const Ch to = upper ? 'A' : 'a';
        makeUnique(Length());
        for (int i = 0; i < body->length; ++i) {
            if (body->data[i] >= from && body->data[i] <= from + 25) {
                body->data[i] = static_cast<Ch>(body->data[i] - from + to);
            }
        }
    }
}

template <class Ch>
void TString<Ch>::MakeUpper()
{
    changeCase(true);
}

template <class Ch>
void TString<Ch>::MakeLower()
{
    changeCase(false);
}

template <class Ch>
void TString<Ch>::TrimLeft()
{
    int length = Length();
    int first = 0;
    while (first < length && isBlank(body->data[first])) {
        ++first;
    }
    if (first > 0) {
        *this = Mid(first);
    }
}

template <class Ch>
void TString<Ch>::TrimRight()
{
    int length = Length();
    int end = length;
    while (end > 0 && isBlank(body->data[end - 1])) {
        --end;
    }
    if (end < length) {
        *this = Left(end);
    }
}

template <class Ch>
void TString<Ch>::Trim()
{
    TrimRight();
    TrimLeft();
}

// Builds the result in a second string and assigns it at the end, so from and to may be this very
// string. Returns the number of replacements; without any, the string keeps its body.
template <class Ch>
int TString<Ch>::Replace(const TString& from, const TString& to)
{
    if (from.IsEmpty() || IsEmpty()) {
        return 0;
    }
    TString result;
    int count = 0;
    int position = 0;
    for (;;) {
        int found = Find(from, position);
        if (found < 0) {
            break;
        }
        result.Append(Ptr() + position, found - position);
        result += to;
        // The search goes on after the match in the original text, so inserted text is not
        // searched again and matches do not overlap: replacing "aa" by "b" in "aaa" gives "ba" and
        // a count of 1.
        position = found + from.Length();
        ++count;
    }
    if (count > 0) {
        result.Append(Ptr() + position, Length() - position);
        *this = result;
    }
    return count;
}

template <class Ch>
int TString<Ch>::Replace(Ch from, Ch to)
{
    int count = 0;
    for (int i = 0; i < Length(); ++i) {
        if (body->data[i] == from) {
            // The body is made unique at the first match only, so a string without a match stays
            // shared.
            if (count == 0) {
                makeUnique(Length());
            }
            body->data[i] = to;
            ++count;
        }
    }
    return count;
}

template <class Ch>
void TString<Ch>::Insert(int index, const TString& text)
{
    int length = Length();
    // An index outside the text inserts at the nearer end. Both parts are built before the
    // assignment, so text may be this string.
    index = std::clamp(index, 0, length);
    *this = concatStr(Ptr(), index, text.Ptr(), text.Length()) + TString(Ptr() + index, length - index);
}

template <class Ch>
void TString<Ch>::Delete(int index, int count)
{
    int length = Length();
    if (index < 0 || index >= length || count <= 0) {
        return;
    }
    // The cut keeps the tail length below from going negative when count reaches past the end.
    count = std::min(count, length - index);
    *this = concatStr(Ptr(), index, Ptr() + index + count, length - index - count);
}

template <class Ch>
void TString<Ch>::Append(const Ch* text, int length)
{
    if (length <= 0) {
        return;
    }
    int old = Length();
    // Text inside this string's own body (the string itself, or a string
    // sharing its body) is copied first: growing may move or free the body.
    const auto address = reinterpret_cast<std::uintptr_t>(text);
    if (body != nullptr && address >= reinterpret_cast<std::uintptr_t>(body->data)
        && address <= reinterpret_cast<std::uintptr_t>(body->data + old)) {
        // The copy has a body of its own, so the nested call does not take this branch again.
        TString copy(text, length);
        Append(copy.Ptr(), length);
        return;
    }
    makeUnique(old + length);
    std::memcpy(body->data + old, text, static_cast<std::size_t>(length) * sizeof(Ch));
    body->length = old + length;
    body->data[body->length] = 0;
}

// The argument is not copied: Append copies text only when it lies in this
// string's body.
template <class Ch>
void TString<Ch>::appendSlow(const TString& text)
{
    // An empty string takes a share of the other's body instead of copying its units.
    if (IsEmpty()) {
        *this = text;
    } else {
        Append(text.Ptr(), text.Length());
    }
}

template <class Ch>
TString<Ch>& TString<Ch>::operator+=(const Ch* text)
{
    Append(text, unitLength(text));
    return *this;
}

template <class Ch>
void TString<Ch>::appendSlow(Ch ch)
{
    Append(&ch, 1);
}

template <class Ch>
std::string TString<Ch>::ToUtf8() const
{
    if constexpr (std::is_same_v<Ch, char16_t>) {
        return ToQString().toStdString();
    } else {
        return std::string(Ptr(), static_cast<std::size_t>(Length()));
    }
}

template <class Ch>
TString<Ch> TString<Ch>::FromUtf8(std::string_view text)
{
    if constexpr (std::is_same_v<Ch, char16_t>) {
        return FromQString(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    } else {
        return TString(text.data(), static_cast<int>(text.size()));
    }
}

// Joins both parts with a single allocation of the exact size, writing straight into the result's
// body. Either part may be empty; if both are, the result has a null body.
template <class Ch>
TString<Ch> concatStr(const Ch* left, int leftLength, const Ch* right, int rightLength)
{
    TString<Ch> result;
    int length = leftLength + rightLength;
    if (length <= 0) {
        return result;
    }
    auto* body = TString<Ch>::allocate(length);
    if (leftLength > 0) {
        std::memcpy(body->data, left, static_cast<std::size_t>(leftLength) * sizeof(Ch));
    }
    if (rightLength > 0) {
        std::memcpy(body->data + leftLength, right, static_cast<std::size_t>(rightLength) * sizeof(Ch));
    }
    body->data[length] = 0;
    body->length = length;
    result.body = body;
    return result;
}

// The narrow string is instantiated before the wide-only members are defined:
// an explicit instantiation covers only the members defined at its point, and
// clang would otherwise instantiate the constrained ones for char as well.
template class TString<char>;

template <class Ch>
TString<Ch>::TString(const char* text)
    requires std::is_same_v<Ch, char16_t>
{
    *this = AnsiToUnicode(text == nullptr ? std::string_view() : std::string_view(text));
}

template <class Ch>
QString TString<Ch>::ToQString() const
    requires std::is_same_v<Ch, char16_t>
{
    // QString copies the units here, so it does not depend on this string's lifetime.
    return QString(reinterpret_cast<const QChar*>(Ptr()), Length());
}

template <class Ch>
TString<Ch> TString<Ch>::FromQString(const QString& text)
    requires std::is_same_v<Ch, char16_t>
{
    return TString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int>(text.size()));
}

template class TString<char16_t>;
template CUnicodeString concatStr(const char16_t*, int, const char16_t*, int);
template CString concatStr(const char*, int, const char*, int);

// Code page 0 ------------------------------------------------------------------

namespace {

// Windows-1252 bytes 0x80..0x9F; the five unassigned bytes map to themselves.
const char16_t cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

// Accepts only well-formed UTF-8. Lead bytes 0xC0 and 0xC1 could only start overlong forms, and
// those above 0xF4 only codes past U+10FFFF, so they fail at once. Empty text is valid.
bool IsValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        std::uint32_t code;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid; the check also keeps the loop
        // below inside the view.
        if (i + static_cast<std::size_t>(extra) >= n) {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            // Each continuation byte adds six bits: C3 A9 starts with 3 and gives (3 << 6) | 0x29
            // = 0xE9.
            code = (code << 6) | (cc & 0x3F);
        }
        // Rejects what the lead byte alone cannot rule out: codes that fit a shorter form, the
        // surrogates D800 to DFFF, and values above 10FFFF.
        if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF))) {
            return false;
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// The decision covers the whole text: one malformed sequence makes every byte be read as
// Windows-1252. The four bytes 63 61 66 E9 fail as UTF-8, because E9 needs two more bytes, and
// give "café".
CUnicodeString AnsiToUnicode(std::string_view text)
{
    if (text.empty()) {
        return CUnicodeString();
    }
    if (IsValidUtf8(text)) {
        return CUnicodeString::FromUtf8(text);
    }
    CUnicodeString result;
    char16_t* out = result.GetBuffer(static_cast<int>(text.size()));
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        out[i] = (c >= 0x80 && c < 0xA0) ? cp1252High[c - 0x80] : static_cast<char16_t>(c);
    }
    // The length is passed explicitly because the text may contain null bytes, at which a search
    // for the end would stop.
    result.ReleaseBuffer(static_cast<int>(text.size()));
    return result;
}

// Despite the name, the result is UTF-8, the encoding that AnsiToUnicode tries first.
CString UnicodeToAnsi(const CUnicodeString& text)
{
    std::string utf8 = text.ToUtf8();
    return CString(utf8.data(), static_cast<int>(utf8.size()));
}

// Numbers ----------------------------------------------------------------------

CUnicodeString UnicodeStr(long long value, int radix)
{
    if (radix < 2 || radix > 36) {
        radix = 10;
    }
    // Base 2 needs the most room: 64 digits, a sign and the terminating null, 66 units in all.
    char16_t digits[72];
    int position = 71;
    digits[position] = 0;
    bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest long long, whose positive
    // counterpart does not fit the signed type.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    // Digits are written from the end backwards, so 255 in base 16 gives "ff". The body runs at
    // least once, so that 0 gives "0".
    do {
        int digit = static_cast<int>(magnitude % static_cast<unsigned>(radix));
        digits[--position] = static_cast<char16_t>(digit < 10 ? u'0' + digit : u'a' + digit - 10);
        magnitude /= static_cast<unsigned>(radix);
    } while (magnitude != 0);
    if (negative) {
        digits[--position] = u'-';
    }
    return CUnicodeString(digits + position);
}

CUnicodeString UnicodeStr(double value)
{
    // Fifteen significant digits print 0.1 as "0.1", but a double that needs 16 or 17 digits does
    // not read back exactly.
    return CUnicodeString::FromQString(QString::number(value, 'g', 15));
}

// Ignores white space around the number, but the rest must parse as a whole. On failure, result
// keeps its earlier value, so a caller can put a default there first.
bool Value(const CUnicodeString& text, long long& result, int radix)
{
    QString trimmed = text.ToQString().trimmed();
    if (trimmed.isEmpty()) {
        return false;
    }
    bool ok = false;
    long long parsed = trimmed.toLongLong(&ok, radix);
    if (ok) {
        result = parsed;
    }
    return ok;
}

bool Value(const CUnicodeString& text, int& result, int radix)
{
    long long wide = 0;
    // Parsing in the wider type first lets a number beyond the range of int be refused rather than
    // cut: "3000000000" gives false.
    if (!Value(text, wide, radix) || wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
        return false;
    }
    result = static_cast<int>(wide);
    return true;
}

bool Value(const CUnicodeString& text, double& result)
{
    QString trimmed = text.ToQString().trimmed();
    bool ok = false;
    double parsed = trimmed.toDouble(&ok);
    // Qt also parses "inf" and "nan"; the finite check refuses them, so result never receives
    // either.
    if (ok && std::isfinite(parsed)) {
        result = parsed;
        return true;
    }
    return false;
}

// Hashing ----------------------------------------------------------------------

namespace {

constexpr std::uint32_t FnvOffset = 2166136261U;
constexpr std::uint32_t FnvPrime = 16777619U;

inline std::uint32_t fnvByte(std::uint32_t hash, unsigned char byte)
{
    return (hash ^ byte) * FnvPrime;
}

} // namespace

// FNV-1a over the two bytes of each unit, low byte first. A unit whose high
// byte is 0 (all Latin-1 text) takes one multiplication by the prime squared:
// xor with 0 changes nothing, so its two steps are one.
std::uint32_t HashKey(const CUnicodeString& key)
{
    // The product wraps modulo 2^32, as each hash step does, so one multiplication by it equals
    // two by the prime.
    constexpr std::uint32_t FnvPrimeSquared = FnvPrime * FnvPrime;
    std::uint32_t hash = FnvOffset;
    const char16_t* units = key.Ptr();
    const int length = key.Length();
    for (int i = 0; i < length; ++i) {
        const unsigned unit = units[i];
        if ((unit >> 8) == 0) {
            hash = (hash ^ unit) * FnvPrimeSquared;
        } else {
            hash = fnvByte(hash, static_cast<unsigned char>(unit & 0xFF));
            hash = fnvByte(hash, static_cast<unsigned char>(unit >> 8));
        }
    }
    return hash;
}

// Takes one step per byte, whereas the wide version covers two bytes per unit, so the same text
// hashes differently as a narrow and as a wide string.
std::uint32_t HashKey(const CString& key)
{
    std::uint32_t hash = FnvOffset;
    const char* bytes = key.Ptr();
    for (int i = 0; i < key.Length(); ++i) {
        hash = fnvByte(hash, static_cast<unsigned char>(bytes[i]));
    }
    return hash;
}

// Character sets ---------------------------------------------------------------

bool IsSpace(char16_t ch)
{
    // Qt's separators are the single-unit White_Space characters.
    return QChar(ch).isSpace();
}

CUnicodeSet::CUnicodeSet(const CUnicodeString& members)
{
    for (int i = 0; i < members.Length(); ++i) {
        Include(members[i]);
    }
}

void CUnicodeSet::IncludeRange(char16_t first, char16_t last)
{
    // The counter is wider than char16_t so that a range ending at 0xFFFF stops; a 16-bit counter
    // would wrap to 0 and run forever. If first is above last, nothing is added.
    for (std::uint32_t ch = first; ch <= last; ++ch) {
        Include(static_cast<char16_t>(ch));
    }
}

void CUnicodeSet::Empty()
{
    std::memset(words, 0, sizeof(words));
}

// Flips the membership of all 65536 units, including the null unit and the surrogates.
void CUnicodeSet::Complement()
{
    for (std::uint64_t& word : words) {
        word = ~word;
    }
}

bool CUnicodeSet::IsEmpty() const
{
    return std::all_of(std::begin(words), std::end(words), [](std::uint64_t word) { return word == 0; });
}

// Gives the smallest member above position, or -1 when there is none. Starting from -1 and passing
// each result back in visits the members in ascending order.
int CUnicodeSet::FindNext(int position) const
{
    int next = position < 0 ? 0 : position + 1;
    while (next < 65536) {
        // Drop the bits below next, then skip whole empty words.
        const std::uint64_t rest = words[next >> 6] >> (next & 63);
        if (rest != 0) {
            // The shift has moved next to bit 0, so the count of zero bits is the distance to the
            // member. From 70 (word 1, bit 6), a rest with its lowest set bit at 2 gives 72; an
            // empty rest moves on to 128.
            return next + std::countr_zero(rest);
        }
        next = ((next >> 6) + 1) << 6;
    }
    return -1;
}

// Returns a position in the text, not a member, and tests each unit with one lookup however large
// the set is. A negative start counts as 0.
int CUnicodeSet::FindOneOf(const CUnicodeString& text, int start) const
{
    for (int i = std::max(start, 0); i < text.Length(); ++i) {
        if (Has(text[i])) {
            return i;
        }
    }
    return -1;
}

CUnicodeSet CUnicodeSet::operator|(const CUnicodeSet& other) const
{
    CUnicodeSet result;
    for (int i = 0; i < 1024; ++i) {
        result.words[i] = words[i] | other.words[i];
    }
    return result;
}

CUnicodeSet CUnicodeSet::operator&(const CUnicodeSet& other) const
{
    CUnicodeSet result;
    for (int i = 0; i < 1024; ++i) {
        result.words[i] = words[i] & other.words[i];
    }
    return result;
}

bool CUnicodeSet::operator==(const CUnicodeSet& other) const
{
    return std::memcmp(words, other.words, sizeof(words)) == 0;
}

} // namespace KV
