// The fonts of the PDF library: handles per font dictionary, their type,
// attributes and embedding, and the translation of their codes to Unicode
// through CMaps (the font's /ToUnicode stream, or for Type0 fonts the encoding
// CMap and the collection's UCS2 CMap from the CMap folder).
//
// The CMap reader is our own: it knows code space ranges, bfchar, bfrange
// (with a string or an array of strings), cidchar, cidrange and usecmap, and
// ignores everything else. Ranges of up to 256 codes are entered code by code
// into a hash map; wider ones stay ranges, searched by binary search, so a
// code costs the same whether the map has ten entries or ten thousand.
#include "pdflib/PdfLib.h"

#include "pdflib/PdfLibPrivate.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFExc.hh>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace PdfLib {

namespace {

constexpr int kMaxUseCMapDepth = 16;
// Ranges wider than this stay ranges.
constexpr std::uint32_t kExpandLimit = 256;

THandle NewFontHandle()
{
    // Font handles live in their own space above the other handles' usual
    // values, so that a stale page or stream handle is never taken for a font.
    static THandle last = 0x40000000;
    if (++last == 0) {
        last = 0x40000001;
    }
    return last;
}

// A code of n bytes.
std::uint64_t CodeKey(std::uint32_t code, int bytes)
{
    return (static_cast<std::uint64_t>(bytes) << 32) | code;
}

class CCMap {
public:
    struct CRange {
        int Bytes;
        std::uint32_t First, Last;
        std::u16string Value;         // the first code's value (bfrange with a string)
        std::uint32_t Cid = 0;        // the first code's CID (cidrange)
        bool IsCid = false;
    };
    struct CSpace {
        int Bytes;
        std::uint8_t Low[4], High[4];
    };

    std::vector<CSpace> spaces;
    std::unordered_map<std::uint64_t, std::u16string> chars;
    std::unordered_map<std::uint64_t, std::uint32_t> cids;
    std::vector<CRange> ranges; // sorted by (Bytes, First) once read

    bool Empty() const { return chars.empty() && cids.empty() && ranges.empty(); }

    // The length of the code at data (1 to 4), by the code space ranges; the
    // default when none matches.
    int CodeLength(const std::uint8_t* data, int left, int fallback) const
    {
        for (int bytes = 1; bytes <= 4 && bytes <= left; ++bytes) {
            for (const CSpace& space : spaces) {
                if (space.Bytes != bytes) {
                    continue;
                }
                bool inside = true;
                for (int i = 0; i < bytes && inside; ++i) {
                    inside = data[i] >= space.Low[i] && data[i] <= space.High[i];
                }
                if (inside) {
                    return bytes;
                }
            }
        }
        return std::min(fallback, left);
    }

    const CRange* FindRange(std::uint32_t code, int bytes) const
    {
        auto it = std::upper_bound(ranges.begin(), ranges.end(), std::make_pair(bytes, code),
            [](const std::pair<int, std::uint32_t>& key, const CRange& range) {
                return key.first < range.Bytes || (key.first == range.Bytes && key.second < range.First);
            });
        // Ranges may nest; walk back over the few that start before the code.
        for (int steps = 0; it != ranges.begin() && steps < 8; ++steps) {
            --it;
            if (it->Bytes == bytes && code >= it->First && code <= it->Last) {
                return &*it;
            }
        }
        return nullptr;
    }

    bool Unicode(std::uint32_t code, int bytes, std::u16string& value) const
    {
        auto it = chars.find(CodeKey(code, bytes));
        if (it != chars.end()) {
            value = it->second;
            return true;
        }
        const CRange* range = FindRange(code, bytes);
        if (range == nullptr || range->IsCid || range->Value.empty()) {
            return false;
        }
        value = range->Value;
        value.back() = static_cast<char16_t>(value.back() + (code - range->First));
        return true;
    }

    bool Cid(std::uint32_t code, int bytes, std::uint32_t& cid) const
    {
        auto it = cids.find(CodeKey(code, bytes));
        if (it != cids.end()) {
            cid = it->second;
            return true;
        }
        const CRange* range = FindRange(code, bytes);
        if (range == nullptr || !range->IsCid) {
            return false;
        }
        cid = range->Cid + (code - range->First);
        return true;
    }
};

// PostScript-like tokens of a CMap: hex strings <..>, names /x, arrays [ ],
// numbers and words; comments skipped.
class CCMapTokens {
public:
    explicit CCMapTokens(const std::string& text) : text(text) {}

    enum TKind { TK_End, TK_Hex, TK_Name, TK_Word, TK_Open, TK_Close, TK_Other };

    TKind Next(std::string& token)
    {
        token.clear();
        while (at < text.size()) {
            const char ch = text[at];
            if (ch == '%') {
                while (at < text.size() && text[at] != '\n' && text[at] != '\r') {
                    ++at;
                }
            } else if (std::strchr(" \t\r\n\f", ch) != nullptr || ch == '\0') {
                ++at;
            } else {
                break;
            }
        }
        if (at >= text.size()) {
            return TK_End;
        }
        const char ch = text[at++];
        if (ch == '<') {
            if (at < text.size() && text[at] == '<') {
                ++at;
                return TK_Other;
            }
            while (at < text.size() && text[at] != '>') {
                if (std::isxdigit(static_cast<unsigned char>(text[at]))) {
                    token += text[at];
                }
                ++at;
            }
            if (at >= text.size()) {
                throw std::runtime_error("unterminated hex string");
            }
            ++at;
            return TK_Hex;
        }
        if (ch == '[') {
            return TK_Open;
        }
        if (ch == ']') {
            return TK_Close;
        }
        if (ch == '(') {
            // A literal string (in the CMap's header): skipped, nesting counted.
            int depth = 1;
            while (at < text.size() && depth > 0) {
                if (text[at] == '\\') {
                    ++at;
                } else if (text[at] == '(') {
                    ++depth;
                } else if (text[at] == ')') {
                    --depth;
                }
                ++at;
            }
            return TK_Other;
        }
        const bool name = ch == '/';
        if (!name) {
            token += ch;
        }
        while (at < text.size() && std::strchr(" \t\r\n\f<>[]()/%{}", text[at]) == nullptr && text[at] != '\0') {
            token += text[at++];
        }
        return name ? TK_Name : TK_Word;
    }

private:
    const std::string& text;
    std::size_t at = 0;
};

bool HexBytes(const std::string& hex, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    std::string digits = hex;
    if (digits.size() % 2 != 0) {
        digits += '0';
    }
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return !bytes.empty();
}

bool HexCode(const std::string& hex, std::uint32_t& code, int& bytes)
{
    std::vector<std::uint8_t> data;
    if (!HexBytes(hex, data) || data.size() > 4) {
        return false;
    }
    code = 0;
    for (std::uint8_t byte : data) {
        code = (code << 8) | byte;
    }
    bytes = static_cast<int>(data.size());
    return true;
}

std::u16string HexUnits(const std::string& hex)
{
    std::vector<std::uint8_t> data;
    std::u16string units;
    if (!HexBytes(hex, data)) {
        return units;
    }
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        units += static_cast<char16_t>((data[i] << 8) | data[i + 1]);
    }
    if (data.size() % 2 != 0) {
        // A one-byte destination (seen in the wild) is taken as that value.
        units += static_cast<char16_t>(data.back());
    }
    return units;
}

int ParseInt(const std::string& word)
{
    std::size_t used = 0;
    const long value = std::stol(word, &used, 10);
    if (used != word.size() || value < 0 || value > 0x7FFFFFFF) {
        throw std::runtime_error("bad number");
    }
    return static_cast<int>(value);
}

// Reads a CMap text into map; names of usecmap go to used (the caller loads
// them first, as the map they extend).
void ParseCMap(const std::string& text, CCMap& map, std::vector<std::string>& used)
{
    CCMapTokens tokens(text);
    std::string token;
    std::string previous; // the last name or word, for usecmap
    for (CCMapTokens::TKind kind = tokens.Next(token); kind != CCMapTokens::TK_End; kind = tokens.Next(token)) {
        if (kind == CCMapTokens::TK_Name) {
            previous = token;
            continue;
        }
        if (kind != CCMapTokens::TK_Word) {
            continue;
        }
        if (token == "usecmap") {
            if (!previous.empty()) {
                used.push_back(previous);
            }
        } else if (token == "begincodespacerange") {
            std::string low, high;
            while (tokens.Next(low) == CCMapTokens::TK_Hex) {
                if (tokens.Next(high) != CCMapTokens::TK_Hex) {
                    throw std::runtime_error("bad code space");
                }
                std::vector<std::uint8_t> a, b;
                if (!HexBytes(low, a) || !HexBytes(high, b) || a.size() != b.size() || a.size() > 4) {
                    throw std::runtime_error("bad code space");
                }
                CCMap::CSpace space{static_cast<int>(a.size()), {}, {}};
                std::copy(a.begin(), a.end(), space.Low);
                std::copy(b.begin(), b.end(), space.High);
                map.spaces.push_back(space);
            }
        } else if (token == "beginbfchar" || token == "begincidchar") {
            const bool cid = token == "begincidchar";
            std::string source, target;
            while (tokens.Next(source) == CCMapTokens::TK_Hex) {
                std::uint32_t code = 0;
                int bytes = 0;
                const CCMapTokens::TKind targetKind = tokens.Next(target);
                if (!HexCode(source, code, bytes)) {
                    throw std::runtime_error("bad code");
                }
                if (cid && targetKind == CCMapTokens::TK_Word) {
                    map.cids[CodeKey(code, bytes)] = static_cast<std::uint32_t>(ParseInt(target));
                } else if (!cid && targetKind == CCMapTokens::TK_Hex) {
                    map.chars[CodeKey(code, bytes)] = HexUnits(target);
                } else if (!cid && targetKind == CCMapTokens::TK_Name) {
                    // A glyph name as destination: nothing we can translate.
                } else {
                    throw std::runtime_error("bad bfchar");
                }
            }
        } else if (token == "beginbfrange" || token == "begincidrange") {
            const bool cid = token == "begincidrange";
            std::string low, high, target;
            while (tokens.Next(low) == CCMapTokens::TK_Hex) {
                std::uint32_t first = 0, last = 0;
                int bytes = 0, lastBytes = 0;
                if (tokens.Next(high) != CCMapTokens::TK_Hex || !HexCode(low, first, bytes)
                    || !HexCode(high, last, lastBytes) || bytes != lastBytes || last < first) {
                    throw std::runtime_error("bad range");
                }
                const CCMapTokens::TKind targetKind = tokens.Next(target);
                if (cid) {
                    if (targetKind != CCMapTokens::TK_Word) {
                        throw std::runtime_error("bad cidrange");
                    }
                    const std::uint32_t base = static_cast<std::uint32_t>(ParseInt(target));
                    if (last - first < kExpandLimit) {
                        for (std::uint32_t code = first; code <= last; ++code) {
                            map.cids[CodeKey(code, bytes)] = base + (code - first);
                        }
                    } else {
                        map.ranges.push_back(CCMap::CRange{bytes, first, last, {}, base, true});
                    }
                } else if (targetKind == CCMapTokens::TK_Hex) {
                    std::u16string value = HexUnits(target);
                    if (value.empty()) {
                        throw std::runtime_error("bad bfrange");
                    }
                    if (last - first < kExpandLimit) {
                        for (std::uint32_t code = first; code <= last; ++code) {
                            std::u16string units = value;
                            units.back() = static_cast<char16_t>(units.back() + (code - first));
                            map.chars[CodeKey(code, bytes)] = units;
                        }
                    } else {
                        map.ranges.push_back(CCMap::CRange{bytes, first, last, value, 0, false});
                    }
                } else if (targetKind == CCMapTokens::TK_Open) {
                    std::string item;
                    std::uint32_t code = first;
                    for (CCMapTokens::TKind itemKind = tokens.Next(item); itemKind != CCMapTokens::TK_Close;
                         itemKind = tokens.Next(item)) {
                        if (itemKind != CCMapTokens::TK_Hex) {
                            throw std::runtime_error("bad bfrange array");
                        }
                        if (code <= last) {
                            map.chars[CodeKey(code, bytes)] = HexUnits(item);
                        }
                        ++code;
                    }
                } else {
                    throw std::runtime_error("bad bfrange");
                }
            }
        }
        previous.clear();
    }
}

void SortRanges(CCMap& map)
{
    std::stable_sort(map.ranges.begin(), map.ranges.end(), [](const CCMap::CRange& a, const CCMap::CRange& b) {
        return a.Bytes < b.Bytes || (a.Bytes == b.Bytes && a.First < b.First);
    });
}

// Adds the entries of base that map does not have (usecmap: the map extends
// its base).
void MergeBase(CCMap& map, const CCMap& base)
{
    map.spaces.insert(map.spaces.end(), base.spaces.begin(), base.spaces.end());
    for (const auto& entry : base.chars) {
        map.chars.emplace(entry.first, entry.second);
    }
    for (const auto& entry : base.cids) {
        map.cids.emplace(entry.first, entry.second);
    }
    map.ranges.insert(map.ranges.end(), base.ranges.begin(), base.ranges.end());
}

std::string StreamText(QPDFObjectHandle stream)
{
    std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

bool ReadFile(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

void AppendBigEndian(std::vector<std::uint8_t>& out, const std::u16string& units)
{
    for (char16_t unit : units) {
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    }
}

int CopyBytes(const std::vector<std::uint8_t>& bytes, std::uint8_t* buffer, int& size)
{
    const int needed = static_cast<int>(bytes.size());
    if (buffer != nullptr && size >= needed && needed > 0) {
        std::memcpy(buffer, bytes.data(), bytes.size());
    }
    size = needed;
    return PDFLIB_OK;
}

std::string NameOf(QPDFObjectHandle object)
{
    return object.isName() ? object.getName().substr(1) : std::string();
}

} // namespace

struct CFontRecord {
    std::uint32_t document = 0;
    QPDFObjectHandle dictionary;
    std::string type;
    bool toUnicodeRead = false;
    std::unique_ptr<CCMap> toUnicode; // null without a usable map
    bool encodingRead = false;
    std::unique_ptr<CCMap> encoding;  // a Type0 font's code-to-CID map (null: Identity)
    std::unique_ptr<CCMap> ucs2;      // its collection's CID-to-Unicode map
};

class CPdfLibWrapper::CFontArea {
public:
    std::unordered_map<THandle, CFontRecord> fonts;
    // By document, then by the dictionary's object identity.
    std::map<std::pair<std::uint32_t, std::uint64_t>, THandle> byDictionary;
    // Predefined CMaps read from the folder, by name ("" entries: not found).
    std::unordered_map<std::string, std::unique_ptr<CCMap>> predefined;
};

CPdfLibWrapper::CFontArea& CPdfLibWrapper::Fonts()
{
    if (fonts == nullptr) {
        fonts = new CFontArea;
    }
    return *fonts;
}

bool CPdfLibWrapper::IsFontHandle(THandle handle) const
{
    return fonts != nullptr && fonts->fonts.count(handle) != 0;
}

void CPdfLibWrapper::DropFonts(std::uint32_t document)
{
    if (fonts == nullptr) {
        return;
    }
    if (document == 0) {
        delete fonts;
        fonts = nullptr;
        return;
    }
    for (auto it = fonts->fonts.begin(); it != fonts->fonts.end();) {
        it = it->second.document == document ? fonts->fonts.erase(it) : std::next(it);
    }
    for (auto it = fonts->byDictionary.begin(); it != fonts->byDictionary.end();) {
        it = it->first.first == document ? fonts->byDictionary.erase(it) : std::next(it);
    }
}

namespace {

// Runs a font operation and turns whatever it throws into a code.
template <class F>
int FontGuard(F&& operation)
{
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        return PDFLIB_NO_MEMORY;
    } catch (const QPDFExc&) {
        return PDFLIB_DAMAGED;
    } catch (const std::exception&) {
        // A malformed CMap or a stream qpdf cannot decode.
        return PDFLIB_BAD_OBJECT;
    }
}

QPDFObjectHandle Descendant(QPDFObjectHandle font)
{
    QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
    if (descendants.isArray() && descendants.getArrayNItems() > 0 && descendants.getArrayItem(0).isDictionary()) {
        return descendants.getArrayItem(0);
    }
    return QPDFObjectHandle::newNull();
}

QPDFObjectHandle Descriptor(const CFontRecord& record)
{
    QPDFObjectHandle font = record.type == "Type0" ? Descendant(record.dictionary) : record.dictionary;
    if (!font.isDictionary()) {
        return QPDFObjectHandle::newNull();
    }
    QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
    return descriptor.isDictionary() ? descriptor : QPDFObjectHandle::newNull();
}

// Reads a ToUnicode stream and the chain of its /UseCMap streams.
void LoadToUnicode(QPDFObjectHandle stream, CCMap& map, std::set<QPDFObjGen>& path, int depth)
{
    if (depth > kMaxUseCMapDepth) {
        throw std::runtime_error("usecmap chain too deep");
    }
    if (stream.isIndirect() && !path.insert(stream.getObjGen()).second) {
        throw std::runtime_error("usecmap cycle");
    }
    std::vector<std::string> used;
    ParseCMap(StreamText(stream), map, used);
    QPDFObjectHandle base = stream.getDict().getKey("/UseCMap");
    if (base.isStream()) {
        CCMap baseMap;
        LoadToUnicode(base, baseMap, path, depth + 1);
        MergeBase(map, baseMap);
    }
    if (stream.isIndirect()) {
        path.erase(stream.getObjGen());
    }
}

bool SafeCMapName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos
        && name.find('\0') == std::string::npos;
}

} // namespace

int CPdfLibWrapper::GetFontFromCosObject(CCosObj dictionary, THandle& font)
{
    return FontGuard([&]() -> int {
        QPDFObjectHandle object;
        if (!LookupCosObject(*impl, dictionary, object)) {
            return static_cast<int>(PDFLIB_BAD_HANDLE);
        }
        if (!object.isDictionary()) {
            return static_cast<int>(PDFLIB_BAD_OBJECT);
        }
        CFontArea& area = Fonts();
        const auto key = std::make_pair(dictionary.Document, static_cast<std::uint64_t>(dictionary.Index));
        auto it = area.byDictionary.find(key);
        if (it != area.byDictionary.end()) {
            font = it->second;
            return static_cast<int>(PDFLIB_OK);
        }
        CFontRecord record;
        record.document = dictionary.Document;
        record.dictionary = object;
        record.type = NameOf(object.getKey("/Subtype"));
        const THandle handle = NewFontHandle();
        area.fonts.emplace(handle, std::move(record));
        area.byDictionary.emplace(key, handle);
        font = handle;
        return static_cast<int>(PDFLIB_OK);
    });
}

int CPdfLibWrapper::GetFontCosObject(THandle font, CCosObj& dictionary)
{
    if (fonts == nullptr || fonts->fonts.count(font) == 0) {
        return PDFLIB_BAD_HANDLE;
    }
    const CFontRecord& record = fonts->fonts.at(font);
    return FontGuard([&]() -> int {
        return InternCosObject(*impl, record.document, record.dictionary, dictionary) ? PDFLIB_OK
                                                                                       : PDFLIB_BAD_HANDLE;
    });
}

int CPdfLibWrapper::GetFontType(THandle font, const char*& type)
{
    if (fonts == nullptr || fonts->fonts.count(font) == 0) {
        return PDFLIB_BAD_HANDLE;
    }
    type = fonts->fonts.at(font).type.c_str();
    return PDFLIB_OK;
}

int CPdfLibWrapper::IsFontMultiByte(THandle font, bool& multiByte)
{
    if (fonts == nullptr || fonts->fonts.count(font) == 0) {
        return PDFLIB_BAD_HANDLE;
    }
    multiByte = fonts->fonts.at(font).type == "Type0";
    return PDFLIB_OK;
}

int CPdfLibWrapper::IsFontEmbedded(THandle font, bool& embedded)
{
    if (fonts == nullptr || fonts->fonts.count(font) == 0) {
        return PDFLIB_BAD_HANDLE;
    }
    const CFontRecord& record = fonts->fonts.at(font);
    return FontGuard([&]() -> int {
        QPDFObjectHandle descriptor = Descriptor(record);
        embedded = descriptor.isDictionary()
            && (descriptor.getKey("/FontFile").isStream() || descriptor.getKey("/FontFile2").isStream()
                || descriptor.getKey("/FontFile3").isStream());
        return PDFLIB_OK;
    });
}

int CPdfLibWrapper::GetFontAttributes(THandle font, CFontAttributes& attributes)
{
    if (fonts == nullptr || fonts->fonts.count(font) == 0) {
        return PDFLIB_BAD_HANDLE;
    }
    const CFontRecord& record = fonts->fonts.at(font);
    return FontGuard([&]() -> int {
        CFontAttributes result;
        QPDFObjectHandle dictionary = record.dictionary;
        result.Name = NameOf(dictionary.getKey("/BaseFont"));
        result.Type = record.type;
        QPDFObjectHandle encoding = dictionary.getKey("/Encoding");
        result.Encoding = encoding.isDictionary() ? NameOf(encoding.getKey("/BaseEncoding")) : NameOf(encoding);
        QPDFObjectHandle descendant = Descendant(dictionary);
        result.DescendantType = record.type == "Type0" ? NameOf(descendant.getKey("/Subtype")) : record.type;
        QPDFObjectHandle descriptor = Descriptor(record);
        if (descriptor.isDictionary()) {
            long long flags = 0;
            QPDFObjectHandle flagsObject = descriptor.getKey("/Flags");
            if (flagsObject.isInteger()) {
                flags = flagsObject.getIntValue();
            }
            result.Flags = static_cast<std::uint32_t>(flags);
            QPDFObjectHandle box = descriptor.getKey("/FontBBox");
            if (box.isArray() && box.getArrayNItems() == 4) {
                double r[4] = {};
                bool numbers = true;
                for (int i = 0; i < 4; ++i) {
                    numbers = numbers && box.getArrayItem(i).getValueAsNumber(r[i]) && std::isfinite(r[i]);
                }
                if (numbers) {
                    auto fixed = [](double v) {
                        const double scaled = std::floor(std::clamp(v, -32767.0, 32767.0) * 65536.0 + 0.5);
                        return static_cast<TFixed>(scaled);
                    };
                    result.BBox = CFixedRect{fixed(r[0]), fixed(r[1]), fixed(r[2]), fixed(r[3])};
                }
            }
            static const char* const metricKeys[11] = {"/MissingWidth", "/StemV", "/StemH", "/CapHeight",
                "/XHeight", "/Ascent", "/Descent", "/Leading", "/MaxWidth", "/AvgWidth", "/ItalicAngle"};
            for (int i = 0; i < 11; ++i) {
                double value = 0;
                if (descriptor.getKey(metricKeys[i]).getValueAsNumber(value) && std::isfinite(value)) {
                    result.Metrics[i] = static_cast<std::int32_t>(std::lround(std::clamp(value, -1e9, 1e9)));
                }
            }
            result.Embedded = descriptor.getKey("/FontFile").isStream() || descriptor.getKey("/FontFile2").isStream()
                || descriptor.getKey("/FontFile3").isStream();
            QPDFObjectHandle family = descriptor.getKey("/FontFamily");
            if (family.isString()) {
                result.FontFamily = family.getStringValue();
            }
            result.FontStretch = NameOf(descriptor.getKey("/FontStretch"));
            double weight = 0;
            if (descriptor.getKey("/FontWeight").getValueAsNumber(weight) && std::isfinite(weight)) {
                result.FontWeight = static_cast<std::int32_t>(std::lround(std::clamp(weight, 0.0, 1e6)));
            }
        }
        // Bit 6 (value 32) marks a nonsymbolic font: its characters are the
        // standard Latin set.
        if (record.type != "Type0" && (result.Flags & 32u) != 0) {
            result.CharSet = "Roman";
        }
        attributes = std::move(result);
        return PDFLIB_OK;
    });
}

int CPdfLibWrapper::TranslateGlyphIdsToUnicode(THandle font, const std::uint8_t* codes, int length,
    std::uint8_t* buffer, int& size)
{
    if (fonts == nullptr || fonts->fonts.count(font) == 0) {
        return PDFLIB_BAD_HANDLE;
    }
    CFontRecord& record = fonts->fonts.at(font);
    return FontGuard([&]() -> int {
        if (!record.toUnicodeRead) {
            QPDFObjectHandle stream = record.dictionary.getKey("/ToUnicode");
            if (stream.isStream()) {
                auto map = std::make_unique<CCMap>();
                std::set<QPDFObjGen> path;
                LoadToUnicode(stream, *map, path, 0);
                SortRanges(*map);
                record.toUnicode = std::move(map);
            }
            record.toUnicodeRead = true;
        }
        std::vector<std::uint8_t> out;
        if (record.toUnicode != nullptr && codes != nullptr) {
            const int fallback = record.type == "Type0" ? 2 : 1;
            for (int at = 0; at < length;) {
                const int bytes = record.toUnicode->CodeLength(codes + at, length - at, fallback);
                std::uint32_t code = 0;
                for (int i = 0; i < bytes; ++i) {
                    code = (code << 8) | codes[at + i];
                }
                std::u16string units;
                if (record.toUnicode->Unicode(code, bytes, units)) {
                    AppendBigEndian(out, units);
                }
                at += bytes;
            }
        }
        return CopyBytes(out, buffer, size);
    });
}

int CPdfLibWrapper::TranslateCodesToUnicode(THandle font, const std::uint8_t* codes, int length,
    std::uint8_t* buffer, int& size)
{
    if (fonts == nullptr || fonts->fonts.count(font) == 0) {
        return PDFLIB_BAD_HANDLE;
    }
    CFontRecord& record = fonts->fonts.at(font);
    CFontArea& area = *fonts;
    return FontGuard([&]() -> int {
        std::vector<std::uint8_t> out;
        if (record.type != "Type0" || codes == nullptr) {
            return CopyBytes(out, buffer, size);
        }
        const std::string folder = GetResourceFolderOf(*impl, 0);
        // A predefined CMap from the folder's collection folders, read once.
        auto predefined = [&](const std::string& name, const std::string& collection) -> CCMap* {
            if (folder.empty() || !SafeCMapName(name)) {
                return nullptr;
            }
            auto found = area.predefined.find(name);
            if (found != area.predefined.end()) {
                return found->second.get();
            }
            std::unique_ptr<CCMap> map;
            std::vector<std::string> places;
            if (!collection.empty()) {
                places.push_back(folder + "/" + collection + "/" + name);
            }
            for (const char* known : {"Adobe-Japan1", "Adobe-GB1", "Adobe-CNS1", "Adobe-Korea1", "Adobe-KR"}) {
                places.push_back(folder + "/" + known + "/" + name);
            }
            for (const std::string& place : places) {
                std::string text;
                if (ReadFile(place, text)) {
                    map = std::make_unique<CCMap>();
                    std::vector<std::string> used;
                    ParseCMap(text, *map, used);
                    // Predefined CMaps name their bases by name; a short chain.
                    for (int depth = 0; !used.empty() && depth < kMaxUseCMapDepth; ++depth) {
                        const std::string base = used.back();
                        used.clear();
                        std::string baseText;
                        const std::string basePath = place.substr(0, place.rfind('/') + 1) + base;
                        if (!SafeCMapName(base) || !ReadFile(basePath, baseText)) {
                            break;
                        }
                        CCMap baseMap;
                        ParseCMap(baseText, baseMap, used);
                        MergeBase(*map, baseMap);
                    }
                    SortRanges(*map);
                    break;
                }
            }
            CCMap* result = map.get();
            area.predefined.emplace(name, std::move(map));
            return result;
        };
        if (!record.encodingRead) {
            QPDFObjectHandle descendant = Descendant(record.dictionary);
            std::string collection;
            QPDFObjectHandle info = descendant.isDictionary() ? descendant.getKey("/CIDSystemInfo")
                                                              : QPDFObjectHandle::newNull();
            if (info.isDictionary() && info.getKey("/Registry").isString() && info.getKey("/Ordering").isString()) {
                collection = info.getKey("/Registry").getStringValue() + "-" + info.getKey("/Ordering").getStringValue();
            }
            const std::string encodingName = NameOf(record.dictionary.getKey("/Encoding"));
            if (!encodingName.empty() && encodingName != "Identity-H" && encodingName != "Identity-V") {
                CCMap* encoding = predefined(encodingName, collection);
                if (encoding != nullptr) {
                    record.encoding = std::make_unique<CCMap>(*encoding);
                    if (collection.empty()) {
                        // The CMap names its own collection in its folder.
                        for (const char* known : {"Adobe-Japan1", "Adobe-GB1", "Adobe-CNS1", "Adobe-Korea1"}) {
                            std::ifstream probe(folder + "/" + known + "/" + encodingName);
                            if (probe) {
                                collection = known;
                                break;
                            }
                        }
                    }
                }
            }
            if (!collection.empty() && collection.find("Identity") == std::string::npos) {
                if (CCMap* ucs2 = predefined(collection + "-UCS2", collection)) {
                    record.ucs2 = std::make_unique<CCMap>(*ucs2);
                }
            }
            record.encodingRead = true;
        }
        if (record.ucs2 == nullptr) {
            return CopyBytes(out, buffer, size);
        }
        for (int at = 0; at < length;) {
            std::uint32_t code = 0;
            int bytes = 2;
            std::uint32_t cid = 0;
            bool mapped = false;
            if (record.encoding != nullptr) {
                bytes = record.encoding->CodeLength(codes + at, length - at, 1);
                for (int i = 0; i < bytes; ++i) {
                    code = (code << 8) | codes[at + i];
                }
                mapped = record.encoding->Cid(code, bytes, cid);
            } else {
                bytes = std::min(2, length - at);
                for (int i = 0; i < bytes; ++i) {
                    code = (code << 8) | codes[at + i];
                }
                cid = code;
                mapped = true;
            }
            std::u16string units;
            if (mapped && record.ucs2->Unicode(cid, 2, units)) {
                AppendBigEndian(out, units);
            }
            at += bytes;
        }
        return CopyBytes(out, buffer, size);
    });
}

} // namespace PdfLib
