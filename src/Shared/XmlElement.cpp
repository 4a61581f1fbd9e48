// The XML element tree and its text form (see XmlElement.h).
#include "XmlElement.h"

#include "XMLTools.h"

#include "kv/Errors.h"
#include "kv/Map.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

using KV::CUnicodeString;

namespace {

// What an escaped piece of text is: a name (XmlEscape alone), text (carriage
// returns as references too) or an attribute value (tab, line feed and
// carriage return as references).
enum class EscapeKind { Name, Text, Value };


// IsPlainXmlUnit, without a call for the units of ASCII.
constexpr bool isPlainAscii(char16_t unit)
{
    return unit >= 0x20 && unit != u'"' && unit != u'&' && unit != u'\'' && unit != u'<' && unit != u'>';
}

struct CPlainUnits {
    bool ascii[128];
    constexpr CPlainUnits() : ascii()
    {
        for (char16_t unit = 0; unit < 128; ++unit) {
            ascii[unit] = isPlainAscii(unit);
        }
    }
};

constexpr CPlainUnits plainUnits;

inline bool isPlainUnit(char16_t unit)
{
    return unit < 128 ? plainUnits.ascii[unit] : IsPlainXmlUnit(unit);
}

// Copies units from the start while they are ASCII that needs no escaping of
// any kind, eight at a time; answers how many were copied (a multiple of
// eight: the caller goes on unit by unit).
inline std::size_t copyPlainAscii(char16_t* to, const char16_t* from, std::size_t length)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi16(0x1F);
    const __m128i above = _mm_set1_epi16(0x80);
    const __m128i quote = _mm_set1_epi16(u'"');
    const __m128i amp = _mm_set1_epi16(u'&');
    const __m128i apos = _mm_set1_epi16(u'\'');
    const __m128i less = _mm_set1_epi16(u'<');
    const __m128i greater = _mm_set1_epi16(u'>');
    for (; i + 8 <= length; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        // Signed compares: units from 0x8000 on count as below 0x20.
        const __m128i inRange = _mm_and_si128(_mm_cmpgt_epi16(units, below), _mm_cmplt_epi16(units, above));
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, amp)),
            _mm_or_si128(_mm_cmpeq_epi16(units, apos),
                _mm_or_si128(_mm_cmpeq_epi16(units, less), _mm_cmpeq_epi16(units, greater))));
        if (_mm_movemask_epi8(_mm_andnot_si128(special, inRange)) != 0xFFFF) {
            break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), units);
    }
#else
    (void)to;
    (void)from;
    (void)length;
#endif
    return i;
}

// Appends the text escaped as XmlEscape (XMLTools.h) escapes it, followed by
// the character references of the kind, in one pass and without a copy of
// the text.
void appendEscaped(std::u16string& out, const char16_t* units, int length, EscapeKind kind)
{
    int plain = 0;
    while (plain < length && isPlainUnit(units[plain])) {
        ++plain;
    }
    out.append(units, static_cast<std::size_t>(plain));
    for (int i = plain; i < length; ++i) {
        const char16_t ch = units[i];
        switch (ch) {
        case u'"':
            out += u"&quot;";
            continue;
        case u'&':
            out += u"&amp;";
            continue;
        case u'\'':
            out += u"&apos;";
            continue;
        case u'<':
            out += u"&lt;";
            continue;
        case u'>':
            out += u"&gt;";
            continue;
        case u'\r':
            out += kind == EscapeKind::Name ? u"\r" : u"&#13;";
            continue;
        case u'\n':
            out += kind == EscapeKind::Value ? u"&#10;" : u"\n";
            continue;
        case u'\t':
            out += kind == EscapeKind::Value ? u"&#9;" : u"\t";
            continue;
        default:
            break;
        }
        if (IsHighSurrogate(ch) && i + 1 < length && IsLowSurrogate(units[i + 1])) {
            out += ch;
            out += units[i + 1];
            ++i;
            continue;
        }
        // A character no XML reader accepts: leaving it would make the whole
        // document unreadable.
        if (ch < 0x20 || IsHighSurrogate(ch) || IsLowSurrogate(ch) || ch == 0xFFFE || ch == 0xFFFF) {
            continue;
        }
        out += ch;
    }
}

void appendEscaped(std::u16string& out, const CUnicodeString& value, EscapeKind kind)
{
    appendEscaped(out, value.Ptr(), value.Length(), kind);
}


#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMORA_XML_AVX2 1
// ASCII units as bytes, 32 at a time while they are ASCII, on processors that
// have the instructions; answers how many were written.
__attribute__((target("avx2"))) std::size_t narrowAsciiAvx2(char* out, const char16_t* text, std::size_t length)
{
    const __m256i high = _mm256_set1_epi16(static_cast<short>(0xFF80));
    std::size_t i = 0;
    for (; i + 32 <= length; i += 32) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + 16));
        if (!_mm256_testz_si256(_mm256_or_si256(first, second), high)) {
            break;
        }
        // Packing works per 128-bit lane: the quarters are put back in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), packed);
    }
    return i;
}

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// The UTF-8 bytes of UTF-16 units written from out on (see
// XmlUnicodeToUtf8); out has room for three bytes a unit. Answers the end of
// what was written.
char* writeUtf8Text(char* out, const char16_t* text, std::size_t length)
{
#if defined(VELMORA_XML_AVX2)
    const bool wide = hasAvx2();
#endif
    for (std::size_t i = 0; i < length; ++i) {
        // Nearly all of a document is ASCII: many units at a time while they are.
#if defined(VELMORA_XML_AVX2)
        if (wide && i + 32 <= length) {
            const std::size_t done = narrowAsciiAvx2(out, text + i, length - i);
            out += done;
            i += done;
        }
#endif
#if defined(__SSE2__)
        const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
        while (i + 16 <= length) {
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 8));
            const __m128i beyond = _mm_and_si128(_mm_or_si128(first, second), high);
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(beyond, _mm_setzero_si128())) != 0xFFFF) {
                break;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(first, second));
            out += 16;
            i += 16;
        }
#endif
        while (i + 8 <= length) {
            char16_t any = 0;
            for (std::size_t k = 0; k < 8; ++k) {
                any |= text[i + k];
            }
            if ((any & 0xFF80) != 0) {
                break;
            }
            for (std::size_t k = 0; k < 8; ++k) {
                out[k] = static_cast<char>(text[i + k]);
            }
            out += 8;
            i += 8;
        }
        if (i == length) {
            break;
        }
        const char16_t unit = text[i];
        if (unit < 0x80) {
            *out++ = static_cast<char>(unit);
            continue;
        }
        if (unit < 0x800) {
            *out++ = static_cast<char>(0xC0 | (unit >> 6));
            *out++ = static_cast<char>(0x80 | (unit & 0x3F));
            continue;
        }
        if (IsHighSurrogate(unit) && i + 1 < length && IsLowSurrogate(text[i + 1])) {
            const char32_t ch = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            *out++ = static_cast<char>(0xF0 | (ch >> 18));
            *out++ = static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (ch & 0x3F));
            ++i;
            continue;
        }
        *out++ = static_cast<char>(0xE0 | ((unit >> 12) & 0x0F));
        *out++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (unit & 0x3F));
    }
    return out;
}

// The slots of a KV::CMap index as long as it keeps its first size: the
// primary slots, then the overflow groups of 4 (see kv/Map.h).
constexpr int MapHashSize = 31;
constexpr int MapOverflowRoom = (MapHashSize / 2 + 3) / 4 * 4;
constexpr int EmptySlot = -1;

bool isLinkSlot(int slot)
{
    return slot < EmptySlot;
}
int linkTarget(int slot)
{
    return -slot - 2;
}
int makeLink(int group)
{
    return -group - 2;
}

// The table of shared strings starts again when it has grown this large, so
// that names of a document's own cannot make it grow without end.
constexpr std::size_t MaxSharedStrings = 16384;

struct CStringHash {
    std::size_t operator()(const CUnicodeString& text) const { return KV::HashKey(text); }
};

// The one body of a string of the same text: element and attribute names
// recur hundreds of thousands of times in a large document, and a body of its
// own for each took more memory than the rest of the tree. (Values are not
// shared: a large document is printed while it is built, and the look-up
// cost more time than the copies of a part cost memory.)
CUnicodeString shared(const CUnicodeString& text)
{
    thread_local std::unordered_set<CUnicodeString, CStringHash> table;
    const auto found = table.find(text);
    if (found != table.end()) {
        return *found;
    }
    if (table.size() >= MaxSharedStrings) {
        table.clear();
    }
    table.insert(text);
    return text;
}

// The shared string of a name given as a literal, found by the literal's
// address: no string is made and no text hashed for the names that the
// builders of a large document give hundreds of thousands of times. The text
// is compared as well, so an address whose text has changed meanwhile gets
// its new text.
CUnicodeString sharedLiteral(const char16_t* text)
{
    KV_ASSERT(text != nullptr);
    thread_local std::unordered_map<const char16_t*, CUnicodeString> table;
    const auto found = table.find(text);
    if (found != table.end()) {
        const char16_t* known = found->second.Ptr();
        int i = 0;
        while (known[i] != 0 && known[i] == text[i]) {
            ++i;
        }
        if (known[i] == text[i]) {
            return found->second;
        }
    }
    CUnicodeString name = shared(CUnicodeString(text));
    if (table.size() >= MaxSharedStrings) {
        table.clear();
    }
    table[text] = name;
    return name;
}

} // namespace

// ---------------------------------------------------------------------------
// Element storage

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_XML_ELEMENT_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_XML_ELEMENT_POOL 0
#endif
#endif
#ifndef VELMORA_XML_ELEMENT_POOL
#define VELMORA_XML_ELEMENT_POOL 1
#endif

// Freed elements kept for the next ones: a document is built and freed one
// part at a time, hundreds of thousands of elements, and the general heap
// spent more time on them than the building itself. At most this many are
// kept; the sanitized build uses the heap alone, so that it still sees every
// use of a freed element.
#if VELMORA_XML_ELEMENT_POOL
constexpr std::size_t MaxPooledElements = 1 << 16;

struct CFreeElement {
    CFreeElement* next;
};

// The pool of a thread lives in plain thread-local variables, valid as long
// as the thread; the guard gives the blocks back when the thread ends, after
// which elements freed late (by static objects) go to the heap.
thread_local CFreeElement* pooledFirst = nullptr;
thread_local std::size_t pooledCount = 0;
thread_local bool poolClosed = false;

struct CElementPoolGuard {
    ~CElementPoolGuard()
    {
        poolClosed = true;
        while (pooledFirst != nullptr) {
            CFreeElement* block = pooledFirst;
            pooledFirst = block->next;
            ::operator delete(block);
        }
        pooledCount = 0;
    }
};

// Whether the pool may be used; makes sure its guard exists.
bool poolOpen()
{
    if (poolClosed) {
        return false;
    }
    thread_local CElementPoolGuard guard;
    (void)guard;
    return true;
}
#endif

} // namespace

void* CXmlElement::operator new(std::size_t size)
{
#if VELMORA_XML_ELEMENT_POOL
    if (size == sizeof(CXmlElement) && pooledFirst != nullptr && poolOpen()) {
        CFreeElement* block = pooledFirst;
        pooledFirst = block->next;
        --pooledCount;
        return block;
    }
#endif
    return ::operator new(size);
}

void CXmlElement::operator delete(void* block, std::size_t size)
{
#if VELMORA_XML_ELEMENT_POOL
    if (block != nullptr && size == sizeof(CXmlElement) && pooledCount < MaxPooledElements && poolOpen()) {
        auto* freed = static_cast<CFreeElement*>(block);
        freed->next = pooledFirst;
        pooledFirst = freed;
        ++pooledCount;
        return;
    }
#endif
    ::operator delete(block);
}

// The growing text of a tree being printed. With a writer, the UTF-8 bytes of
// what is printed so far go out whenever the buffer has grown large; the
// text is only cut between elements, after a line end, so that no surrogate
// pair is ever split.
class CXmlElement::CPrinter {
public:
    static constexpr std::size_t FlushSize = 1 << 18;

    explicit CPrinter(const std::function<void(const char*, int)>* write = nullptr) : write(write)
    {
        if (write != nullptr) {
            text.reserve(FlushSize + FlushSize / 4);
        }
    }

    void FlushIfLarge()
    {
        if (write != nullptr && text.size() >= FlushSize) {
            Flush();
        }
    }

    void Flush()
    {
        if (write == nullptr) {
            return;
        }
        // Grown only, never filled beforehand: up to three bytes a unit.
        if (byteRoom < 3 * text.size()) {
            byteRoom = 3 * text.size();
            bytes.reset(new char[byteRoom]);
        }
        const char* end = writeUtf8Text(bytes.get(), text.data(), text.size());
        text.clear();
        const auto count = static_cast<int>(end - bytes.get());
        if (count > 0) {
            (*write)(bytes.get(), count);
        }
    }

    std::u16string text;
    // Reused for the print order of each element.
    std::vector<int> order;

private:
    const std::function<void(const char*, int)>* write;
    std::unique_ptr<char[]> bytes;
    std::size_t byteRoom = 0;
};

CXmlElement::CXmlElement(const CUnicodeString& name) : name(shared(name))
{
    KV_ASSERT(!name.IsEmpty());
}

CXmlElement::CXmlElement(const char16_t* name) : name(sharedLiteral(name))
{
    KV_ASSERT(!this->name.IsEmpty());
}

void CXmlElement::SetText(const CUnicodeString& newText)
{
    text = newText;
}

void CXmlElement::SetAttribute(const CUnicodeString& attributeName, const CUnicodeString& value)
{
    setAttributeShared(shared(attributeName), value);
}

void CXmlElement::SetAttribute(const char16_t* attributeName, const CUnicodeString& value)
{
    setAttributeShared(sharedLiteral(attributeName), value);
}

void CXmlElement::setAttributeShared(const CUnicodeString& attributeName, const CUnicodeString& value)
{
    for (auto& attribute : attributes) {
        if (attribute.first == attributeName) {
            attribute.second = value;
            return;
        }
    }
    // Most elements hold a few attributes: room for four at once spares the
    // first steps of growing.
    if (attributes.empty()) {
        attributes.reserve(4);
    }
    attributes.emplace_back(attributeName, value);
}

bool CXmlElement::GetAttribute(const CUnicodeString& attributeName, CUnicodeString& value) const
{
    for (const auto& attribute : attributes) {
        if (attribute.first == attributeName) {
            value = attribute.second;
            return true;
        }
    }
    return false;
}

// The documents written from these trees have always printed the attributes
// in the slot order of the KV::CMap that held them, and files compared byte
// for byte keep that order. Setting a name again replaced its pair in the
// map's slot, so the map's order is that of adding each name once, in the
// order of first setting. Its index is replayed here for the few names of an
// element; the rare element whose names would overflow the map's first index
// is ordered by a real map.
void CXmlElement::getPrintOrder(std::vector<int>& order) const
{
    order.clear();
    const int count = static_cast<int>(attributes.size());
    if (count <= 1) {
        if (count == 1) {
            order.push_back(0);
        }
        return;
    }
    int mapSlots[MapHashSize + MapOverflowRoom];
    int size = MapHashSize;
    std::fill(mapSlots, mapSlots + size, EmptySlot);
    bool fits = true;
    for (int n = 0; n < count && fits; ++n) {
        int p = static_cast<int>(KV::HashKey(attributes[static_cast<std::size_t>(n)].first) % MapHashSize);
        if (isLinkSlot(mapSlots[p])) {
            p = linkTarget(mapSlots[p]);
        }
        int last = -1;
        bool placed = false;
        while (p >= 0) {
            if (mapSlots[p] == EmptySlot) {
                mapSlots[p] = n;
                placed = true;
                break;
            }
            last = p;
            if (p < MapHashSize || (p - MapHashSize + 1) % 4 == 0) {
                p = -1;
            } else {
                p = isLinkSlot(mapSlots[p + 1]) ? linkTarget(mapSlots[p + 1]) : p + 1;
            }
        }
        if (placed) {
            continue;
        }
        if (size + 4 > MapHashSize + MapOverflowRoom) {
            fits = false;
            break;
        }
        const int group = size;
        std::fill(mapSlots + group, mapSlots + group + 4, EmptySlot);
        size += 4;
        mapSlots[group] = mapSlots[last];
        mapSlots[group + 1] = n;
        mapSlots[last] = makeLink(group);
    }
    if (fits) {
        for (int p = 0; p < size; ++p) {
            if (mapSlots[p] >= 0) {
                order.push_back(mapSlots[p]);
            }
        }
        return;
    }
    KV::CMap<CUnicodeString, int> map;
    for (int n = 0; n < count; ++n) {
        map.Add(attributes[static_cast<std::size_t>(n)].first, n);
    }
    for (int p = map.GetFirstPosition(); p >= 0; p = map.GetNextPosition(p)) {
        order.push_back(map.GetValueAt(p));
    }
}

CUnicodeString CXmlElement::ToStringIndented(int depth) const
{
    CPrinter out;
    appendTo(out, depth);
    return CUnicodeString(out.text.data(), static_cast<int>(out.text.size()));
}

void CXmlElement::WriteUtf8(const std::function<void(const char* bytes, int count)>& write) const
{
    CPrinter out(&write);
    appendTo(out, 0);
    out.Flush();
}

// Appends the element and its subtree to one growing text, so that a large
// tree is copied once, not once per level.
void CXmlElement::appendTo(CPrinter& printer, int depth) const
{
    if (printed != nullptr) {
        printer.FlushIfLarge();
        (*printed)(printer.text, depth);
        return;
    }
    const std::size_t bodyStart = appendStart(printer, depth);
    std::u16string& out = printer.text;
    if (!HasChildren()) {
        if (out.size() == bodyStart) {
            out.back() = u'/';
            out += u">\r";
            return;
        }
        out += u"</";
        out.append(name.Ptr(), static_cast<std::size_t>(name.Length()));
        out += u">\r";
        return;
    }
    out += u'\r';
    for (const CXmlElement* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        child->appendTo(printer, depth + 1);
    }
    appendEnd(printer.text, name, depth);
}

// The indentation, the start tag with its attributes and the text; answers
// where the text began.
std::size_t CXmlElement::appendStart(CPrinter& printer, int depth) const
{
    KV_ASSERT(depth >= 0);
    printer.FlushIfLarge();
    std::u16string& out = printer.text;
    out.append(static_cast<std::size_t>(depth), u'\t');
    out += u'<';
    out.append(name.Ptr(), static_cast<std::size_t>(name.Length()));
    getPrintOrder(printer.order);
    for (const int n : printer.order) {
        const auto& attribute = attributes[static_cast<std::size_t>(n)];
        out += u' ';
        appendEscaped(out, attribute.first, EscapeKind::Name);
        out += u"=\"";
        appendEscaped(out, attribute.second, EscapeKind::Value);
        out += u'"';
    }
    out += u'>';
    const std::size_t bodyStart = out.size();
    if (escapeText) {
        appendEscaped(out, text, EscapeKind::Text);
    } else {
        out.append(text.Ptr(), static_cast<std::size_t>(text.Length()));
    }
    return bodyStart;
}

void CXmlElement::appendEnd(std::u16string& out, const CUnicodeString& name, int depth)
{
    out.append(static_cast<std::size_t>(depth), u'\t');
    out += u"</";
    out.append(name.Ptr(), static_cast<std::size_t>(name.Length()));
    out += u">\r";
}

std::unique_ptr<CXmlElement> CXmlElement::Clone() const
{
    // The name is shared already; the copy takes it as it is.
    std::unique_ptr<CXmlElement> copy(new CXmlElement(*this, CopyTag{}));
    for (const CXmlElement* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        copy->AddChild(child->Clone().release());
    }
    return copy;
}

CXmlElement::CXmlElement(const CXmlElement& other, CopyTag)
    : name(other.name), text(other.text), attributes(other.attributes), escapeText(other.escapeText),
      printed(other.printed)
{
}

std::unique_ptr<CXmlElement> CXmlElement::NewPrinted(CPrintFunction print)
{
    KV_ASSERT(print != nullptr);
    std::unique_ptr<CXmlElement> element(new CXmlElement(u"#printed"));
    element->printed = std::make_shared<const CPrintFunction>(std::move(print));
    return element;
}

// ---------------------------------------------------------------------------
// Printing while building

CXmlStreamWriter::CXmlStreamWriter(std::function<void(const char* bytes, int count)> write)
    : write(std::move(write)), printer(std::make_unique<CXmlElement::CPrinter>(&this->write))
{
}

CXmlStreamWriter::~CXmlStreamWriter() = default;

CXmlStreamWriter::CXmlStreamWriter() : printer(std::make_unique<CXmlElement::CPrinter>())
{
}

const std::u16string& CXmlStreamWriter::GetText() const
{
    flushStage();
    return printer->text;
}

void CXmlStreamWriter::OpenElement(const CXmlElement& element)
{
    KV_ASSERT(element.printed == nullptr && started == nullptr);
    flushStage();
    const int depth = static_cast<int>(open.size());
    element.appendStart(*printer, depth);
    printer->text += u'\r';
    for (const CXmlElement* child = element.GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        child->appendTo(*printer, depth + 1);
    }
    const CUnicodeString& name = element.GetName();
    open.push_back(COpenElement{name.Ptr(), static_cast<std::size_t>(name.Length()), name});
}

void CXmlStreamWriter::WriteElement(const CXmlElement& element)
{
    KV_ASSERT(started == nullptr);
    flushStage();
    element.appendTo(*printer, static_cast<int>(open.size()));
}

void CXmlStreamWriter::Finish()
{
    KV_ASSERT(open.empty() && started == nullptr);
    flushStage();
    printer->Flush();
}

void CXmlStreamWriter::flushStage() const
{
    if (staged != 0) {
        printer->text.append(stage, staged);
        staged = 0;
    }
}

inline void CXmlStreamWriter::flushIfLarge()
{
    if (printer->text.size() + staged >= CXmlElement::CPrinter::FlushSize) {
        flushLarge();
    }
}

void CXmlStreamWriter::flushLarge()
{
    flushStage();
    printer->FlushIfLarge();
}

// Most pieces are a few units long: copied here, without a call.
inline void CXmlStreamWriter::put(const char16_t* units, std::size_t count)
{
    if (staged + count > StageSize) {
        flushStage();
        if (count > StageSize) {
            printer->text.append(units, count);
            return;
        }
    }
    char16_t* to = stage + staged;
    if (count > 32) {
        std::memcpy(to, units, count * sizeof(char16_t));
        staged += count;
        return;
    }
    // Groups of four, then the fewer than four left, written out: a tail
    // loop here had bounds the optimiser could not see (it warned of an
    // iteration past 2^63).
    const std::size_t whole = count & ~std::size_t{3};
    for (std::size_t i = 0; i < whole; i += 4) {
        std::memcpy(to + i, units + i, 4 * sizeof(char16_t));
    }
    switch (count - whole) {
    case 3:
        to[whole + 2] = units[whole + 2];
        [[fallthrough]];
    case 2:
        to[whole + 1] = units[whole + 1];
        [[fallthrough]];
    case 1:
        to[whole] = units[whole];
        break;
    default:
        break;
    }
    staged += count;
}

namespace {

constexpr char16_t tabUnits[] = u"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
constexpr std::size_t TabUnitCount = sizeof tabUnits / sizeof tabUnits[0] - 1;

} // namespace

inline void CXmlStreamWriter::putTabs(std::size_t count)
{
    // Nearly every line: all the tabs copied at once, the count kept.
    if (count <= TabUnitCount && staged + TabUnitCount <= StageSize) {
        std::memcpy(stage + staged, tabUnits, TabUnitCount * sizeof(char16_t));
        staged += count;
        return;
    }
    putManyTabs(count);
}

void CXmlStreamWriter::putManyTabs(std::size_t count)
{
    while (count > TabUnitCount) {
        put(tabUnits, TabUnitCount);
        count -= TabUnitCount;
    }
    put(tabUnits, count);
}

void CXmlStreamWriter::CloseElement()
{
    KV_ASSERT(!open.empty() && started == nullptr);
    putTabs(open.size() - 1);
    put(u"</", 2);
    put(open.back().units, open.back().length);
    put(u">\r", 2);
    open.pop_back();
}

void CXmlStreamWriter::startElement(const char16_t* name, std::size_t length)
{
    KV_ASSERT(name != nullptr && length != 0 && started == nullptr);
    flushIfLarge();
    putTabs(open.size());
    put(u"<", 1);
    startedLength = length;
    put(name, length);
    started = name;
    attributesGiven = false;
}

namespace {

// The decimal digits of 0 to 99, two units each.
struct CDigitPairs {
    char16_t units[200];
    constexpr CDigitPairs() : units()
    {
        for (int n = 0; n < 100; ++n) {
            units[2 * n] = static_cast<char16_t>(u'0' + n / 10);
            units[2 * n + 1] = static_cast<char16_t>(u'0' + n % 10);
        }
    }
};

constexpr CDigitPairs digitPairs;

} // namespace

inline void CXmlStreamWriter::appendNumber(long long number)
{
    constexpr std::size_t Room = 24;
    if (staged + Room > StageSize) {
        flushStage();
    }
    char16_t* to = stage + staged;
    unsigned long long magnitude
        = number < 0 ? 0ULL - static_cast<unsigned long long>(number) : static_cast<unsigned long long>(number);
    if (number < 0) {
        *to++ = u'-';
    }
    // Most numbers of a document are coordinates and sizes of a few digits.
    const auto pairAt = [](char16_t* at, unsigned long long pair) {
        at[0] = digitPairs.units[2 * pair];
        at[1] = digitPairs.units[2 * pair + 1];
    };
    std::size_t digits = 0;
    if (magnitude < 10) {
        to[0] = static_cast<char16_t>(u'0' + magnitude);
        digits = 1;
    } else if (magnitude < 100) {
        pairAt(to, magnitude);
        digits = 2;
    } else if (magnitude < 1000) {
        to[0] = static_cast<char16_t>(u'0' + magnitude / 100);
        pairAt(to + 1, magnitude % 100);
        digits = 3;
    } else if (magnitude < 10000) {
        pairAt(to, magnitude / 100);
        pairAt(to + 2, magnitude % 100);
        digits = 4;
    } else {
        digits = 1;
        for (unsigned long long rest = magnitude; rest >= 10; rest /= 10) {
            ++digits;
        }
        // Written from the last digit back, two at a time.
        char16_t* at = to + digits;
        while (magnitude >= 100) {
            at -= 2;
            pairAt(at, magnitude % 100);
            magnitude /= 100;
        }
        if (magnitude >= 10) {
            pairAt(at - 2, magnitude);
        } else {
            at[-1] = static_cast<char16_t>(u'0' + magnitude);
        }
    }
    staged = static_cast<std::size_t>(to + digits - stage);
}

inline void CXmlStreamWriter::appendValue(const CXmlValue& value, int kind)
{
    if (value.isNumber) {
        appendNumber(value.number);
    } else if (value.length != 0) {
        appendText(value, kind);
    }
}

void CXmlStreamWriter::appendText(const CXmlValue& value, int kind)
{
    // Copied into the stage while the units need no escaping, which nearly
    // all values are; the first that does sends the value through escaping.
    const auto length = static_cast<std::size_t>(value.length);
    if (length <= StageSize) {
        if (staged + length > StageSize) {
            flushStage();
        }
        char16_t* to = stage + staged;
        std::size_t i = copyPlainAscii(to, value.units, length);
        while (i < length && isPlainUnit(value.units[i])) {
            to[i] = value.units[i];
            ++i;
        }
        if (i == length) {
            staged += length;
            return;
        }
    }
    flushStage();
    appendEscaped(printer->text, value.units, value.length, static_cast<EscapeKind>(kind));
}

void CXmlStreamWriter::Attribute(const char16_t* name, const CXmlValue& value)
{
    KV_ASSERT(started != nullptr && !attributesGiven);
    attributesGiven = true;
    put(u" ", 1);
    appendValue(CXmlValue(name), static_cast<int>(EscapeKind::Name));
    put(u"=\"", 2);
    appendValue(value, static_cast<int>(EscapeKind::Value));
    put(u"\"", 1);
}

void CXmlStreamWriter::Attributes(const CXmlAttributeNames& names, std::initializer_list<CXmlValue> values)
{
    KV_ASSERT(started != nullptr && !attributesGiven && values.size() == names.Size());
    attributesGiven = true;
    for (const int n : names.order) {
        const auto position = static_cast<std::size_t>(n);
        const std::u16string& name = names.printed[position];
        put(name.data(), name.size());
        appendValue(values.begin()[position], static_cast<int>(EscapeKind::Value));
        put(u"\"", 1);
    }
}

void CXmlStreamWriter::EndEmpty(const CXmlValue& text)
{
    KV_ASSERT(started != nullptr);
    if (text.IsEmpty()) {
        put(u"/>\r", 3);
    } else {
        put(u">", 1);
        appendValue(text, static_cast<int>(EscapeKind::Text));
        put(u"</", 2);
        put(started, startedLength);
        put(u">\r", 2);
    }
    started = nullptr;
}

void CXmlStreamWriter::EndStart(const CXmlValue& text)
{
    KV_ASSERT(started != nullptr);
    put(u">", 1);
    appendValue(text, static_cast<int>(EscapeKind::Text));
    put(u"\r", 1);
    open.push_back(COpenElement{started, startedLength, CUnicodeString()});
    started = nullptr;
}

void CXmlStreamWriter::WritePrinted(const CXmlElement::CPrintFunction& print)
{
    KV_ASSERT(started == nullptr && print != nullptr);
    flushStage();
    printer->FlushIfLarge();
    print(printer->text, static_cast<int>(open.size()));
}

void CXmlStreamWriter::WriteMarkup(const std::u16string& markup)
{
    KV_ASSERT(started == nullptr);
    flushIfLarge();
    const std::size_t depth = open.size();
    // The same few prints (formats of texts) come again and again at the
    // same depths: their indented lines are kept, found by what they say.
    for (const CIndentedMarkup& kept : indentedMarkup) {
        if (kept.depth == depth && kept.markup.size() == markup.size()
            && std::memcmp(kept.markup.data(), markup.data(), markup.size() * sizeof(char16_t)) == 0) {
            put(kept.indented.data(), kept.indented.size());
            return;
        }
    }
    std::u16string indented;
    const char16_t* units = markup.data();
    const std::size_t size = markup.size();
    std::size_t start = 0;
    while (start < size) {
        std::size_t end = start;
        while (end < size && units[end] != u'\r') {
            ++end;
        }
        end = end == size ? size : end + 1;
        indented.append(depth, u'\t');
        indented.append(units + start, end - start);
        start = end;
    }
    put(indented.data(), indented.size());
    CIndentedMarkup entry{markup, depth, std::move(indented)};
    if (indentedMarkup.size() < KeptMarkupCount) {
        indentedMarkup.push_back(std::move(entry));
    } else {
        indentedMarkup[nextIndented] = std::move(entry);
        nextIndented = (nextIndented + 1) % KeptMarkupCount;
    }
}

CXmlValue::CXmlValue(const char16_t* text)
    : units(text), length(static_cast<int>(std::char_traits<char16_t>::length(text)))
{
}

CXmlAttributeNames::CXmlAttributeNames(std::initializer_list<const char16_t*> given)
{
    // The order is the one an element given these names prints them in.
    CXmlElement element(CUnicodeString(u"x"));
    for (const char16_t* name : given) {
        KV_ASSERT(name != nullptr && name[0] != 0);
        // Names are printed as they are: they must need no escaping.
        for (const char16_t* unit = name; *unit != 0; ++unit) {
            KV_ASSERT(IsPlainXmlUnit(*unit));
        }
        std::u16string text(1, u' ');
        text.append(name);
        text.append(u"=\"");
        printed.push_back(std::move(text));
        element.SetAttribute(CUnicodeString(name), CUnicodeString());
    }
    // A name given twice would print once in the tree.
    KV_ASSERT(element.attributes.size() == printed.size());
    element.getPrintOrder(order);
}

namespace {

// The numbers and units whose texts are kept.
constexpr long long SharedNumberFirst = -16;
constexpr long long SharedNumberEnd = 8192;
constexpr char16_t SharedUnitEnd = 0x800;

} // namespace

CUnicodeString XmlNumberText(long long value)
{
    if (value < SharedNumberFirst || value >= SharedNumberEnd) {
        return KV::UnicodeStr(value);
    }
    thread_local std::vector<CUnicodeString> texts(static_cast<std::size_t>(SharedNumberEnd - SharedNumberFirst));
    CUnicodeString& text = texts[static_cast<std::size_t>(value - SharedNumberFirst)];
    if (text.IsEmpty()) {
        text = KV::UnicodeStr(value);
    }
    return text;
}

CUnicodeString XmlUnitText(char16_t unit)
{
    if (unit >= SharedUnitEnd) {
        return CUnicodeString(unit, 1);
    }
    thread_local std::vector<CUnicodeString> texts(SharedUnitEnd);
    CUnicodeString& text = texts[unit];
    if (text.IsEmpty()) {
        text = CUnicodeString(unit, 1);
    }
    return text;
}

KV::CString XmlUnicodeToUtf8(const CUnicodeString& text)
{
    std::string out(3 * static_cast<std::size_t>(text.Length()), '\0');
    const char* end = writeUtf8Text(out.data(), text.Ptr(), static_cast<std::size_t>(text.Length()));
    return KV::CString(out.data(), static_cast<int>(end - out.data()));
}

bool IsPlainXmlUnit(char16_t ch)
{
    if (ch < 0x20) {
        return false;
    }
    switch (ch) {
    case u'"':
    case u'&':
    case u'\'':
    case u'<':
    case u'>':
    case 0xFFFE:
    case 0xFFFF:
        return false;
    default:
        return ch < 0xD800 || ch > 0xDFFF;
    }
}
