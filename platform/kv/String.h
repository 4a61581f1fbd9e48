#pragma once
// The foundation strings.
//
// CUnicodeString holds UTF-16 code units (char16_t), CString 8-bit characters.
// A string object is one pointer to a shared, reference-counted body (null for
// the empty string); a change to a shared body copies it first. Because a
// string is one pointer, the containers move strings bitwise.
//
// Comparison is by code units taken as unsigned numbers: exact and
// case-sensitive. Narrow text in "code page 0" is read as UTF-8 when it is
// valid UTF-8 and as Windows-1252 otherwise.
#include "Relocation.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class QString;

namespace KV {

template <class Ch>
class TString {
public:
    using CharType = Ch;
    using View = std::basic_string_view<Ch>;

    TString() noexcept = default;
    TString(const Ch* text);
    TString(const Ch* text, int length);
    explicit TString(View text);
    TString(Ch ch, int count);
    // Code page 0 text (UTF-8 when valid, else Windows-1252); wide strings only.
    TString(const char* text)
        requires std::is_same_v<Ch, char16_t>;
    TString(const TString& other) noexcept;
    TString(TString&& other) noexcept : body(other.body) { other.body = nullptr; }
    ~TString() { release(); }

    TString& operator=(const TString& other) noexcept;
    TString& operator=(TString&& other) noexcept;
    TString& operator=(const Ch* text);

    int Length() const { return body == nullptr ? 0 : body->length; }
    bool IsEmpty() const { return Length() == 0; }
    // The characters, always terminated by a null unit; never null.
    const Ch* Ptr() const { return body == nullptr ? emptyText() : body->data; }
    View GetView() const { return View(Ptr(), static_cast<std::size_t>(Length())); }
    Ch operator[](int index) const { return body->data[index]; }
    Ch GetAt(int index) const { return body->data[index]; }
    void SetAt(int index, Ch ch);
    void Empty() { release(); }

    // Writable buffer of at least length units; ReleaseBuffer fixes the length
    // (-1: up to the first null unit).
    Ch* GetBuffer(int length);
    void ReleaseBuffer(int length = -1);

    int Cmp(const TString& other) const;
    // Cmp(other) == 0, answered without walking texts of different lengths.
    bool Equals(const TString& other) const;
    int Cmp(const Ch* other) const;
    int CmpNoCase(const TString& other) const;
    int Compare(const Ch* other) const { return Cmp(other); }

    TString Mid(int first) const;
    TString Mid(int first, int count) const;
    TString Left(int count) const;
    TString Right(int count) const;

    int Find(Ch ch, int start = 0) const;
    int Find(const TString& text, int start = 0) const;
    int ReverseFind(Ch ch) const;
    int FindOneOf(const TString& characters) const;

    void MakeUpper();
    void MakeLower();
    void Trim();
    void TrimLeft();
    void TrimRight();
    int Replace(const TString& from, const TString& to);
    int Replace(Ch from, Ch to);
    void Insert(int index, const TString& text);
    void Delete(int index, int count = 1);

    // Appends in place while the body is this string's alone and has room;
    // a text in another body cannot overlap this one.
    TString& operator+=(const TString& text)
    {
        if (body != nullptr && text.body != nullptr && text.body != body
            && text.body->length <= body->capacity - body->length
            && body->refs.load(std::memory_order_acquire) == 1) {
            std::memcpy(body->data + body->length, text.body->data, static_cast<std::size_t>(text.body->length) * sizeof(Ch));
            body->length += text.body->length;
            body->data[body->length] = 0;
        } else {
            appendSlow(text);
        }
        return *this;
    }
    TString& operator+=(const Ch* text);
    // Appends in place while the body is this string's alone and has room.
    TString& operator+=(Ch ch)
    {
        if (body != nullptr && body->length < body->capacity && body->refs.load(std::memory_order_acquire) == 1) {
            body->data[body->length] = ch;
            body->data[++body->length] = 0;
        } else {
            appendSlow(ch);
        }
        return *this;
    }
    void Append(const Ch* text, int length);

    std::string ToUtf8() const;
    static TString FromUtf8(std::string_view text);

    // Qt bridges for the platform layers (wide strings only).
    QString ToQString() const
        requires std::is_same_v<Ch, char16_t>;
    static TString FromQString(const QString& text)
        requires std::is_same_v<Ch, char16_t>;

    friend void Swap(TString& a, TString& b)
    {
        TString temporary(b);
        b = a;
        a = temporary;
    }

private:
    struct Body {
        std::atomic<int> refs;
        int length;
        int capacity;
        Ch data[1];
    };
    Body* body = nullptr;

    static const Ch* emptyText()
    {
        static const Ch empty[1] = {0};
        return empty;
    }
    static Body* allocate(int capacity);
    void release() noexcept;
    void makeUnique(int capacity);
    void assign(const Ch* text, int length);
    void changeCase(bool upper);
    void appendSlow(Ch ch);
    void appendSlow(const TString& text);

    template <class C>
    friend TString<C> concatStr(const C* left, int leftLength, const C* right, int rightLength);
};

using CUnicodeString = TString<char16_t>;
using CString = TString<char>;

template <class Ch>
struct IsBitwiseMovable<TString<Ch>> : std::true_type {
};

// Length of a null-terminated text; a null text counts as empty.
int safeStrLen(const char16_t* text);
int safeStrLen(const char* text);

// A new string holding left followed by right.
template <class Ch>
TString<Ch> concatStr(const Ch* left, int leftLength, const Ch* right, int rightLength);

template <class Ch>
bool operator==(const TString<Ch>& a, const TString<Ch>& b)
{
    return a.Equals(b);
}
template <class Ch>
bool operator==(const TString<Ch>& a, const Ch* b)
{
    return a.Cmp(b) == 0;
}
template <class Ch>
bool operator<(const TString<Ch>& a, const TString<Ch>& b)
{
    return a.Cmp(b) < 0;
}

template <class Ch>
TString<Ch> operator+(const TString<Ch>& a, const TString<Ch>& b)
{
    return concatStr(a.Ptr(), a.Length(), b.Ptr(), b.Length());
}
template <class Ch>
TString<Ch> operator+(const Ch* a, const TString<Ch>& b)
{
    return concatStr(a, safeStrLen(a), b.Ptr(), b.Length());
}
template <class Ch>
TString<Ch> operator+(const TString<Ch>& a, const Ch* b)
{
    return concatStr(a.Ptr(), a.Length(), b, safeStrLen(b));
}
template <class Ch>
TString<Ch> operator+(Ch a, const TString<Ch>& b)
{
    return concatStr(&a, 1, b.Ptr(), b.Length());
}
template <class Ch>
TString<Ch> operator+(const TString<Ch>& a, Ch b)
{
    return concatStr(a.Ptr(), a.Length(), &b, 1);
}

// Code page 0 conversions: narrow text in (UTF-8 when valid, else Windows-1252),
// and wide text out as UTF-8.
CUnicodeString AnsiToUnicode(std::string_view text);
CString UnicodeToAnsi(const CUnicodeString& text);
bool IsValidUtf8(std::string_view text);

// Numbers to and from text.
CUnicodeString UnicodeStr(long long value, int radix = 10);
inline CUnicodeString UnicodeStr(int value, int radix = 10)
{
    return UnicodeStr(static_cast<long long>(value), radix);
}
inline CUnicodeString UnicodeStr(long value, int radix = 10)
{
    return UnicodeStr(static_cast<long long>(value), radix);
}
CUnicodeString UnicodeStr(double value);
// Parses a whole text (leading and trailing blanks allowed) as an integer in the radix.
bool Value(const CUnicodeString& text, int& result, int radix = 10);
bool Value(const CUnicodeString& text, long long& result, int radix = 10);
bool Value(const CUnicodeString& text, double& result);

// FNV-1a (32-bit) over the UTF-16LE units of a string or the bytes of a narrow one;
// an integer key hashes to its own value.
std::uint32_t HashKey(const CUnicodeString& key);
std::uint32_t HashKey(const CString& key);
inline std::uint32_t HashKey(int key)
{
    return static_cast<std::uint32_t>(key);
}
inline std::uint32_t HashKey(unsigned key)
{
    return key;
}

// Whether a code unit is white space: the characters of the Unicode White_Space
// property that fit one unit (tab to carriage return, space, U+0085, U+00A0, the
// space separators and the line and paragraph separators).
bool IsSpace(char16_t ch);

// A set of UTF-16 code units (all 65536 of them, 8 KB held by value).
class CUnicodeSet {
public:
    CUnicodeSet() = default;
    explicit CUnicodeSet(const CUnicodeString& members);
    CUnicodeSet(const char16_t* members) : CUnicodeSet(CUnicodeString(members)) {}

    bool Has(char16_t ch) const { return (words[ch >> 6] >> (ch & 63)) & 1U; }
    void Include(char16_t ch) { words[ch >> 6] |= std::uint64_t{1} << (ch & 63); }
    void Exclude(char16_t ch) { words[ch >> 6] &= ~(std::uint64_t{1} << (ch & 63)); }
    void IncludeRange(char16_t first, char16_t last);
    // Removes every member; then the set holds exactly what it did not hold.
    void Empty();
    void Complement();
    bool IsEmpty() const;
    // The smallest member greater than position (-1 asks for the first member),
    // or -1 when there is none.
    int FindNext(int position) const;
    // The first position of any member in the text, -1 when none.
    int FindOneOf(const CUnicodeString& text, int start = 0) const;

    CUnicodeSet operator|(const CUnicodeSet& other) const;
    CUnicodeSet operator&(const CUnicodeSet& other) const;
    bool operator==(const CUnicodeSet& other) const;

private:
    std::uint64_t words[1024] = {};
};

} // namespace KV
