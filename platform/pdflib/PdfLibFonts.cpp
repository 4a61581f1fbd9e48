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

#include "pdflib/PdfLibEncodingNames.h"
#include "pdflib/PdfLibPrivate.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QUtil.hh>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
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
                // A range may end at the last code of its width (<FFFFFFFF>):
                // the loops below count in 64 bits, so that the counter
                // cannot wrap back to the range's start and run forever.
                const std::uint64_t end = std::uint64_t{last} + 1;
                const CCMapTokens::TKind targetKind = tokens.Next(target);
                if (cid) {
                    if (targetKind != CCMapTokens::TK_Word) {
                        throw std::runtime_error("bad cidrange");
                    }
                    const std::uint32_t base = static_cast<std::uint32_t>(ParseInt(target));
                    if (last - first < kExpandLimit) {
                        for (std::uint64_t code = first; code < end; ++code) {
                            const auto at = static_cast<std::uint32_t>(code);
                            map.cids[CodeKey(at, bytes)] = base + (at - first);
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
                        for (std::uint64_t code = first; code < end; ++code) {
                            const auto at = static_cast<std::uint32_t>(code);
                            std::u16string units = value;
                            units.back() = static_cast<char16_t>(units.back() + (at - first));
                            map.chars[CodeKey(at, bytes)] = units;
                        }
                    } else {
                        map.ranges.push_back(CCMap::CRange{bytes, first, last, value, 0, false});
                    }
                } else if (targetKind == CCMapTokens::TK_Open) {
                    std::string item;
                    std::uint64_t code = first;
                    for (CCMapTokens::TKind itemKind = tokens.Next(item); itemKind != CCMapTokens::TK_Close;
                         itemKind = tokens.Next(item)) {
                        if (itemKind != CCMapTokens::TK_Hex) {
                            throw std::runtime_error("bad bfrange array");
                        }
                        // Items past the range's end are ignored, not
                        // wrapped round to its start.
                        if (code < end) {
                            map.chars[CodeKey(static_cast<std::uint32_t>(code), bytes)] = HexUnits(item);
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

// The largest resource file read (the installed CMaps and AFM files are a few
// hundred kilobytes at most).
constexpr off_t kMaxResourceFile = 4 * 1024 * 1024;

// Reads a resource file whole. Only a regular file of a bounded size is read:
// a device, a pipe or a huge file reached through a name taken from a PDF
// would otherwise be read without end (or block the open).
bool ReadFile(const std::string& path, std::string& text)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxResourceFile;
    if (read) {
        text.assign(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        text.resize(done);
    }
    ::close(fd);
    return read;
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
    // Glyph metrics, read on first use: a simple font's advances by code, a
    // Type0 font's by CID (/W) with /DW for the rest; ascent and descent.
    bool metricsRead = false;
    double widths[256] = {};
    std::unordered_map<std::uint32_t, double> cidWidths;
    double defaultWidth = 0;
    double ascent = 750, descent = -250;
};

// One character of a text element.
struct CTextChar {
    std::string code;
    CFixedMatrix matrix;
    CFixedRect box;
    // Drawn a word gap after the glyph before it in its run, with no space
    // character between.
    bool spaceBefore = false;
    // Inside a marked-content sequence with an /ActualText: the text (as
    // big-endian UTF-16) on the sequence's first glyph, empty on the others.
    bool hasActualText = false;
    std::string actualText;
};

struct CTextRun {
    THandle font = 0;
    CTextState state;
    // The graphics state when the run's first glyph was shown; without one
    // (text read on its own) the run is black.
    CGraphicsState graphics;
    bool hasGraphics = false;
    int colorId = 0; // text read on its own: the colour operators seen before it
    CFixedMatrix matrix;
    CFixedRect box;
    int first = 0;
    int count = 0;
};

struct CTextObject {
    std::uint32_t document = 0;
    std::vector<CTextChar> chars;
    std::vector<CTextRun> runs;
};

// A standard font's metrics from its AFM file.
struct CAfmMetrics {
    std::unordered_map<std::string, double> byName;
    std::unordered_map<int, double> byCode;
    double ascent = 0, descent = 0;
};

class CQpdfLibrary::CFontArea {
public:
    std::unordered_map<THandle, CFontRecord> fonts;
    // By document, then by the dictionary's object identity.
    std::map<std::pair<std::uint32_t, std::uint64_t>, THandle> byDictionary;
    // Predefined CMaps read from the folder, by name ("" entries: not found).
    std::unordered_map<std::string, std::unique_ptr<CCMap>> predefined;
    // Standard fonts' AFM metrics by file name (null: not found).
    std::unordered_map<std::string, std::unique_ptr<CAfmMetrics>> afm;
    std::unordered_map<THandle, CTextObject> texts;
    // A page's text elements, by document and page object.
    std::map<std::pair<std::uint32_t, std::uint64_t>, std::vector<THandle>> pageTexts;
};

CQpdfLibrary::CFontArea& CQpdfLibrary::Fonts()
{
    if (fonts == nullptr) {
        fonts = new CFontArea;
    }
    return *fonts;
}

bool CQpdfLibrary::IsFontHandle(THandle handle) const
{
    return fonts != nullptr && (fonts->fonts.count(handle) != 0 || fonts->texts.count(handle) != 0);
}

void CQpdfLibrary::DropFonts(std::uint32_t document)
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
    for (auto it = fonts->texts.begin(); it != fonts->texts.end();) {
        it = it->second.document == document ? fonts->texts.erase(it) : std::next(it);
    }
    for (auto it = fonts->pageTexts.begin(); it != fonts->pageTexts.end();) {
        it = it->first.first == document ? fonts->pageTexts.erase(it) : std::next(it);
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

// A name that is a file or folder of the CMap folder: letters, digits and
// "-" only (as every installed CMap and collection is named). The names come
// from the PDF (the encoding, usecmap, the CIDSystemInfo's registry and
// ordering), so anything else (a "/", "..") could reach outside the folder.
bool SafeCMapName(const std::string& name)
{
    return !name.empty() && name.size() <= 128 && std::all_of(name.begin(), name.end(), [](char ch) {
        return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-';
    });
}


// A predefined CMap of the folder's collection folders, read once (null when
// it is not there).
CCMap* PredefinedCMap(CQpdfLibrary::CFontArea& area, const std::string& folder, const std::string& name,
    const std::string& collection)
{
    if (folder.empty() || !SafeCMapName(name)) {
        return nullptr;
    }
    auto found = area.predefined.find(name);
    if (found != area.predefined.end()) {
        return found->second.get();
    }
    std::unique_ptr<CCMap> map;
    std::vector<std::string> places;
    // The collection names a folder, so it passes the same check as the name.
    if (SafeCMapName(collection)) {
        places.push_back(folder + "/" + collection + "/" + name);
    }
    for (const char* known : {"Adobe-Japan1", "Adobe-GB1", "Adobe-CNS1", "Adobe-Korea1", "Adobe-KR"}) {
        places.push_back(folder + "/" + known + "/" + name);
    }
    for (const std::string& place : places) {
        std::string text;
        if (!ReadFile(place, text)) {
            continue;
        }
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
    CCMap* result = map.get();
    area.predefined.emplace(name, std::move(map));
    return result;
}

// A Type0 font's encoding CMap (null for Identity) and its collection's UCS2
// map, read once.
void ReadType0Encoding(CQpdfLibrary::CFontArea& area, const std::string& folder, CFontRecord& record)
{
    if (record.encodingRead) {
        return;
    }
    record.encodingRead = true;
    QPDFObjectHandle descendant = Descendant(record.dictionary);
    std::string collection;
    QPDFObjectHandle info = descendant.isDictionary() ? descendant.getKey("/CIDSystemInfo") : QPDFObjectHandle::newNull();
    if (info.isDictionary() && info.getKey("/Registry").isString() && info.getKey("/Ordering").isString()) {
        collection = info.getKey("/Registry").getStringValue() + "-" + info.getKey("/Ordering").getStringValue();
        // A collection that cannot be a folder of the CMap folder is no
        // collection we have (and must not become a path).
        if (!SafeCMapName(collection)) {
            collection.clear();
        }
    }
    const std::string encodingName = NameOf(record.dictionary.getKey("/Encoding"));
    if (!encodingName.empty() && encodingName != "Identity-H" && encodingName != "Identity-V") {
        if (CCMap* encoding = PredefinedCMap(area, folder, encodingName, collection)) {
            record.encoding = std::make_unique<CCMap>(*encoding);
            if (collection.empty()) {
                // The CMap's folder names its collection.
                for (const char* known : {"Adobe-Japan1", "Adobe-GB1", "Adobe-CNS1", "Adobe-Korea1"}) {
                    struct stat info {};
                    if (::stat((folder + "/" + known + "/" + encodingName).c_str(), &info) == 0
                        && S_ISREG(info.st_mode)) {
                        collection = known;
                        break;
                    }
                }
            }
        }
    }
    if (!collection.empty() && collection.find("Identity") == std::string::npos) {
        if (CCMap* ucs2 = PredefinedCMap(area, folder, collection + "-UCS2", collection)) {
            record.ucs2 = std::make_unique<CCMap>(*ucs2);
        }
    }
}

} // namespace

int CQpdfLibrary::GetFontFromCosObject(CCosObj dictionary, THandle& font)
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

int CQpdfLibrary::GetFontCosObject(THandle font, CCosObj& dictionary)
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

int CQpdfLibrary::GetFontType(THandle font, const char*& type)
{
    if (fonts == nullptr || fonts->fonts.count(font) == 0) {
        return PDFLIB_BAD_HANDLE;
    }
    type = fonts->fonts.at(font).type.c_str();
    return PDFLIB_OK;
}

int CQpdfLibrary::IsFontMultiByte(THandle font, bool& multiByte)
{
    if (fonts == nullptr || fonts->fonts.count(font) == 0) {
        return PDFLIB_BAD_HANDLE;
    }
    multiByte = fonts->fonts.at(font).type == "Type0";
    return PDFLIB_OK;
}

int CQpdfLibrary::IsFontEmbedded(THandle font, bool& embedded)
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

int CQpdfLibrary::GetFontAttributes(THandle font, CFontAttributes& attributes)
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

int CQpdfLibrary::TranslateGlyphIdsToUnicode(THandle font, const std::uint8_t* codes, int length,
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

int CQpdfLibrary::TranslateCodesToUnicode(THandle font, const std::uint8_t* codes, int length,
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
        ReadType0Encoding(area, GetResourceFolderOf(*impl, 0), record);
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

// Glyph metrics and text ---------------------------------------------------------------------

namespace PdfLib {

namespace {

// The URW base 35 files of the standard 14 fonts.
const char* StandardFontFile(const std::string& baseFont)
{
    static const std::pair<const char*, const char*> files[] = {
        {"Helvetica", "NimbusSans-Regular"}, {"Helvetica-Bold", "NimbusSans-Bold"},
        {"Helvetica-Oblique", "NimbusSans-Italic"}, {"Helvetica-BoldOblique", "NimbusSans-BoldItalic"},
        {"Times-Roman", "NimbusRoman-Regular"}, {"Times-Bold", "NimbusRoman-Bold"},
        {"Times-Italic", "NimbusRoman-Italic"}, {"Times-BoldItalic", "NimbusRoman-BoldItalic"},
        {"Courier", "NimbusMonoPS-Regular"}, {"Courier-Bold", "NimbusMonoPS-Bold"},
        {"Courier-Oblique", "NimbusMonoPS-Italic"}, {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic"},
        {"Symbol", "StandardSymbolsPS"}, {"ZapfDingbats", "D050000L"},
    };
    for (const auto& [name, file] : files) {
        if (baseFont == name) {
            return file;
        }
    }
    return nullptr;
}

const CAfmMetrics* AfmMetrics(CQpdfLibrary::CFontArea& area, const std::string& folder, const char* file)
{
    auto found = area.afm.find(file);
    if (found != area.afm.end()) {
        return found->second.get();
    }
    std::unique_ptr<CAfmMetrics> metrics;
    std::string text;
    if (!folder.empty() && ReadFile(folder + "/" + file + ".afm", text)) {
        metrics = std::make_unique<CAfmMetrics>();
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("C ", 0) == 0) {
                int code = -1;
                double width = 0;
                std::string name;
                std::istringstream fields(line);
                std::string field;
                while (std::getline(fields, field, ';')) {
                    std::istringstream parts(field);
                    std::string key;
                    parts >> key;
                    if (key == "C") {
                        parts >> code;
                    } else if (key == "WX") {
                        parts >> width;
                    } else if (key == "N") {
                        parts >> name;
                    }
                }
                if (!name.empty()) {
                    metrics->byName[name] = width;
                }
                if (code >= 0 && code <= 255) {
                    metrics->byCode[code] = width;
                }
            } else if (line.rfind("Ascender ", 0) == 0) {
                metrics->ascent = std::atof(line.c_str() + 9);
            } else if (line.rfind("Descender ", 0) == 0) {
                metrics->descent = std::atof(line.c_str() + 10);
            }
        }
    }
    const CAfmMetrics* result = metrics.get();
    area.afm.emplace(file, std::move(metrics));
    return result;
}

double Number(QPDFObjectHandle object, double fallback)
{
    double value = 0;
    return object.getValueAsNumber(value) && std::isfinite(value) ? value : fallback;
}

std::string BaseName(const std::string& name)
{
    return name.size() > 7 && name[6] == '+' ? name.substr(7) : name;
}

// The glyph names of a simple font's codes: its base encoding, then its
// Differences (for the AFM widths of standard fonts).
void SimpleGlyphNames(QPDFObjectHandle font, bool symbolic, std::string names[256])
{
    QPDFObjectHandle encoding = font.getKey("/Encoding");
    std::string base = encoding.isDictionary() ? NameOf(encoding.getKey("/BaseEncoding")) : NameOf(encoding);
    const char* const* table = symbolic ? nullptr : StandardNames;
    if (base == "WinAnsiEncoding") {
        table = WinAnsiNames;
    } else if (base == "MacRomanEncoding") {
        table = MacRomanNames;
    } else if (base == "MacExpertEncoding") {
        table = MacExpertNames;
    } else if (base == "StandardEncoding") {
        table = StandardNames;
    }
    for (int code = 0; code < 256; ++code) {
        names[code] = table != nullptr && table[code] != nullptr ? table[code] : "";
    }
    QPDFObjectHandle differences = encoding.isDictionary() ? encoding.getKey("/Differences") : QPDFObjectHandle();
    if (differences.isArray()) {
        int code = 0;
        for (int i = 0; i < differences.getArrayNItems(); ++i) {
            QPDFObjectHandle item = differences.getArrayItem(i);
            if (item.isInteger()) {
                code = static_cast<int>(item.getIntValue());
            } else if (item.isName()) {
                if (code >= 0 && code <= 255) {
                    names[code] = NameOf(item);
                }
                ++code;
            }
        }
    }
}

void ReadMetrics(CQpdfLibrary::CFontArea& area, const std::string& afmFolder, CFontRecord& record)
{
    if (record.metricsRead) {
        return;
    }
    record.metricsRead = true;
    QPDFObjectHandle font = record.dictionary;
    QPDFObjectHandle descriptor = Descriptor(record);
    const std::string baseFont = BaseName(NameOf(font.getKey("/BaseFont")));
    const char* afmFile = record.type == "Type1" || record.type == "MMType1" || record.type == "TrueType"
        ? StandardFontFile(baseFont)
        : nullptr;
    const CAfmMetrics* afm = afmFile != nullptr ? AfmMetrics(area, afmFolder, afmFile) : nullptr;
    if (descriptor.isDictionary() && descriptor.hasKey("/Ascent") && Number(descriptor.getKey("/Ascent"), 0) != 0) {
        record.ascent = Number(descriptor.getKey("/Ascent"), 750);
        record.descent = Number(descriptor.getKey("/Descent"), -250);
    } else if (afm != nullptr && afm->ascent != 0) {
        record.ascent = afm->ascent;
        record.descent = afm->descent;
    }
    if (record.type == "Type0") {
        QPDFObjectHandle descendant = Descendant(font);
        record.defaultWidth = descendant.isDictionary() ? Number(descendant.getKey("/DW"), 1000) : 1000;
        QPDFObjectHandle w = descendant.isDictionary() ? descendant.getKey("/W") : QPDFObjectHandle();
        if (w.isArray()) {
            const int n = w.getArrayNItems();
            for (int i = 0; i + 1 < n;) {
                QPDFObjectHandle first = w.getArrayItem(i);
                QPDFObjectHandle second = w.getArrayItem(i + 1);
                if (!first.isInteger()) {
                    break;
                }
                const long long c = first.getIntValue();
                if (second.isArray()) {
                    for (int k = 0; k < second.getArrayNItems() && k < 65536; ++k) {
                        record.cidWidths[static_cast<std::uint32_t>(c + k)] = Number(second.getArrayItem(k), 0);
                    }
                    i += 2;
                } else if (i + 2 < n && second.isInteger()) {
                    const long long last = second.getIntValue();
                    const double width = Number(w.getArrayItem(i + 2), 0);
                    for (long long cid = c; cid <= last && cid - c < 65536; ++cid) {
                        record.cidWidths[static_cast<std::uint32_t>(cid)] = width;
                    }
                    i += 3;
                } else {
                    break;
                }
            }
        }
        return;
    }
    const double missing = descriptor.isDictionary() ? Number(descriptor.getKey("/MissingWidth"), 0) : 0;
    for (double& width : record.widths) {
        width = missing;
    }
    if (afm != nullptr) {
        const bool symbolic = baseFont == "Symbol" || baseFont == "ZapfDingbats";
        if (symbolic && !font.hasKey("/Encoding")) {
            for (const auto& [code, width] : afm->byCode) {
                record.widths[code] = width;
            }
        } else {
            std::string names[256];
            SimpleGlyphNames(font, symbolic, names);
            for (int code = 0; code < 256; ++code) {
                auto it = afm->byName.find(names[code]);
                if (it != afm->byName.end()) {
                    record.widths[code] = it->second;
                }
            }
        }
    }
    QPDFObjectHandle widths = font.getKey("/Widths");
    QPDFObjectHandle firstChar = font.getKey("/FirstChar");
    if (widths.isArray() && firstChar.isInteger()) {
        const long long first = firstChar.getIntValue();
        for (int i = 0; i < widths.getArrayNItems(); ++i) {
            const long long code = first + i;
            if (code >= 0 && code <= 255) {
                record.widths[code] = Number(widths.getArrayItem(i), record.widths[code]);
            }
        }
    }
}

// The length of the code at data and its advance (1/1000 of the size).
int NextCode(CFontRecord& record, const std::uint8_t* data, int left, double& width)
{
    if (record.type != "Type0") {
        width = record.widths[data[0]];
        return 1;
    }
    int bytes = 2;
    std::uint32_t code = 0;
    std::uint32_t cid = 0;
    if (record.encoding != nullptr) {
        bytes = record.encoding->CodeLength(data, left, 1);
        for (int i = 0; i < bytes; ++i) {
            code = (code << 8) | data[i];
        }
        if (!record.encoding->Cid(code, bytes, cid)) {
            cid = 0;
        }
    } else {
        bytes = std::min(2, left);
        for (int i = 0; i < bytes; ++i) {
            code = (code << 8) | data[i];
        }
        cid = code;
    }
    auto it = record.cidWidths.find(cid);
    width = it != record.cidWidths.end() ? it->second : record.defaultWidth;
    return bytes;
}

// 2-D affine matrices as doubles (a b c d e f, as PDF).
struct CMatrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// m then n: a point goes through m first.
CMatrix Multiply(const CMatrix& m, const CMatrix& n)
{
    return CMatrix{m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d, m.c * n.a + m.d * n.c, m.c * n.b + m.d * n.d,
        m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

void Apply(const CMatrix& m, double x, double y, double& outX, double& outY)
{
    outX = m.a * x + m.c * y + m.e;
    outY = m.b * x + m.d * y + m.f;
}

TFixed Fixed(double value)
{
    if (!std::isfinite(value)) {
        return 0;
    }
    const double scaled = std::floor(std::clamp(value, -32767.0, 32767.0) * 65536.0 + 0.5);
    return static_cast<TFixed>(scaled);
}

CFixedMatrix FixedMatrix(const CMatrix& m)
{
    return CFixedMatrix{Fixed(m.a), Fixed(m.b), Fixed(m.c), Fixed(m.d), Fixed(m.e), Fixed(m.f)};
}

bool Invert(const CMatrix& m, CMatrix& inverse)
{
    const double det = m.a * m.d - m.b * m.c;
    if (det == 0 || !std::isfinite(det)) {
        return false;
    }
    inverse = CMatrix{m.d / det, -m.b / det, -m.c / det, m.a / det, (m.c * m.f - m.d * m.e) / det,
        (m.b * m.e - m.a * m.f) / det};
    return true;
}

} // namespace

// Builds the text elements of one content stream from its operators: the
// text operators themselves, and what the text depends on of the rest (the
// transformation and a count of graphics-state changes).
class CTextBuilder {
public:
    CTextBuilder(CQpdfLibrary& library, CQpdfLibrary::CFontArea& area, std::uint32_t document,
        QPDFObjectHandle resources, std::string cmapFolder, std::string afmFolder)
        : library(library), area(area), document(document), resources(resources), cmapFolder(std::move(cmapFolder)),
          afmFolder(std::move(afmFolder))
    {
    }

    // A builder for the content of the library that owns impl.
    static CTextBuilder* Make(CQpdfLibrary::CImpl& impl, std::uint32_t document, QPDFObjectHandle resources,
        const double matrix[6])
    {
        CQpdfLibrary& library = *impl.wrapper;
        auto* builder = new CTextBuilder(library, library.Fonts(), document, resources, GetResourceFolderOf(impl, 0),
            GetResourceFolderOf(impl, 1));
        builder->ctm = CMatrix{matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]};
        return builder;
    }

    static CQpdfLibrary::CFontArea& AreaOf(CQpdfLibrary::CImpl& impl) { return impl.wrapper->Fonts(); }

    // Handles one operator; text elements are finished at ET.
    void Operator(const std::string& op, std::vector<QPDFObjectHandle>& operands)
    {
        auto number = [&](std::size_t i) { return i < operands.size() ? Number(operands[i], 0) : 0.0; };
        if (op == "q") {
            stack.push_back(CSaved{ctm, textState});
        } else if (op == "Q") {
            // The text state belongs to the graphics state: ghostscript sets
            // the word spacing of one table cell inside q ... Q, and the next
            // cell is drawn without it.
            if (!stack.empty()) {
                ctm = stack.back().ctm;
                textState = stack.back().text;
                stack.pop_back();
            }
            ++colorId;
        } else if (op == "cm" && operands.size() == 6) {
            ctm = Multiply(CMatrix{number(0), number(1), number(2), number(3), number(4), number(5)}, ctm);
        } else if (op == "BT") {
            tm = tlm = CMatrix();
            inText = true;
            current = CTextObject();
            current.document = document;
            open = false;
        } else if (op == "ET") {
            if (inText && !current.chars.empty()) {
                const THandle handle = NewFontHandle();
                area.texts.emplace(handle, std::move(current));
                made.push_back(handle);
            }
            inText = false;
        } else if (op == "Tf" && operands.size() == 2) {
            SelectFont(operands[0]);
            textState.fontSize = number(1);
        } else if (op == "Tc" && operands.size() == 1) {
            SetCharSpacing(number(0));
        } else if (op == "Tw" && operands.size() == 1) {
            textState.wordSpacing = number(0);
        } else if (op == "Tz" && operands.size() == 1) {
            textState.scaling = number(0);
        } else if (op == "TL" && operands.size() == 1) {
            textState.leading = number(0);
        } else if (op == "Ts" && operands.size() == 1) {
            textState.rise = number(0);
        } else if (op == "Tr" && operands.size() == 1) {
            const double mode = number(0);
            textState.renderMode = mode >= 0 && mode <= 7 ? static_cast<int>(mode) : textState.renderMode;
        } else if (op == "Td" && operands.size() == 2) {
            MoveLine(number(0), number(1));
        } else if (op == "TD" && operands.size() == 2) {
            textState.leading = -number(1);
            MoveLine(number(0), number(1));
        } else if (op == "Tm" && operands.size() == 6) {
            tm = tlm = CMatrix{number(0), number(1), number(2), number(3), number(4), number(5)};
        } else if (op == "T*") {
            MoveLine(0, -textState.leading);
        } else if (op == "Tj" && operands.size() == 1 && operands[0].isString()) {
            Show(operands[0].getStringValue());
        } else if (op == "'" && operands.size() == 1 && operands[0].isString()) {
            MoveLine(0, -textState.leading);
            Show(operands[0].getStringValue());
        } else if (op == "\"" && operands.size() == 3 && operands[2].isString()) {
            textState.wordSpacing = number(0);
            SetCharSpacing(number(1));
            MoveLine(0, -textState.leading);
            Show(operands[2].getStringValue());
        } else if (IsColorOperator(op)) {
            ++colorId;
        } else if (op == "BMC" || op == "BDC") {
            BeginMarked(op == "BDC" && operands.size() == 2 ? operands[1] : QPDFObjectHandle());
        } else if (op == "EMC") {
            if (!marked.empty()) {
                if (actualTextAt == static_cast<int>(marked.size()) - 1) {
                    actualTextAt = -1;
                }
                marked.pop_back();
            }
        } else if (op == "TJ" && operands.size() == 1 && operands[0].isArray()) {
            repeatedGapSet = RepeatedDisplacement(operands[0], repeatedGap);
            for (int i = 0; i < operands[0].getArrayNItems(); ++i) {
                QPDFObjectHandle item = operands[0].getArrayItem(i);
                if (item.isString()) {
                    Show(item.getStringValue());
                } else {
                    const double adjust = Number(item, 0);
                    const double move = -adjust / 1000.0 * textState.fontSize * textState.scaling / 100.0;
                    tm = Multiply(CMatrix{1, 0, 0, 1, move, 0}, tm);
                }
            }
            repeatedGapSet = false;
        }
    }

    const std::vector<THandle>& Made() const { return made; }
    void SetGraphicsState(const CGraphicsState* state) { graphics = state; }

private:
    static bool IsColorOperator(const std::string& op)
    {
        static const std::set<std::string> ops = {"gs", "CS", "cs", "SC", "SCN", "sc", "scn", "G", "g", "RG", "rg",
            "K", "k"};
        return ops.count(op) != 0;
    }

    // A marked-content sequence begins: one with an /ActualText (in its
    // properties, given in the stream or by name from the resources) names
    // the glyphs it holds, unless a sequence around it does already.
    void BeginMarked(QPDFObjectHandle properties)
    {
        if (properties.isName()) {
            QPDFObjectHandle named = resources.isDictionary() ? resources.getKey("/Properties") : QPDFObjectHandle();
            properties = named.isDictionary() ? named.getKey(properties.getName()) : QPDFObjectHandle();
        }
        CMarked sequence;
        if (properties.isDictionary() && properties.getKey("/ActualText").isString()) {
            std::string units = QUtil::utf8_to_utf16(properties.getKey("/ActualText").getUTF8Value());
            if (units.size() >= 2 && static_cast<unsigned char>(units[0]) == 0xFE
                && static_cast<unsigned char>(units[1]) == 0xFF) {
                units.erase(0, 2);
            }
            sequence.actualText = std::move(units);
            sequence.hasActualText = true;
        }
        marked.push_back(std::move(sequence));
        if (actualTextAt < 0 && marked.back().hasActualText) {
            actualTextAt = static_cast<int>(marked.size()) - 1;
        }
    }

    void SelectFont(QPDFObjectHandle name)
    {
        textState.font = 0;
        QPDFObjectHandle fonts = resources.isDictionary() ? resources.getKey("/Font") : QPDFObjectHandle();
        if (!name.isName() || !fonts.isDictionary()) {
            return;
        }
        QPDFObjectHandle dictionary = fonts.getKey(name.getName());
        CCosObj object;
        if (!dictionary.isDictionary()) {
            return;
        }
        if (!InternCosObject(*library.impl, document, dictionary, object)) {
            return;
        }
        THandle handle = 0;
        if (library.GetFontFromCosObject(object, handle) == PDFLIB_OK) {
            textState.font = handle;
            CFontRecord& record = area.fonts.at(handle);
            ReadMetrics(area, afmFolder, record);
            if (record.type == "Type0") {
                ReadType0Encoding(area, cmapFolder, record);
            }
        }
    }

    void MoveLine(double tx, double ty)
    {
        tlm = Multiply(CMatrix{1, 0, 0, 1, tx, ty}, tlm);
        tm = tlm;
    }

    void Show(const std::string& bytes)
    {
        if (!inText || textState.font == 0) {
            return;
        }
        CFontRecord& record = area.fonts.at(textState.font);
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        const int length = static_cast<int>(bytes.size());
        const double h = textState.scaling / 100.0;
        // A string that holds space characters sets its words apart by
        // them: the gaps between its other glyphs (the letter spacing of
        // PostScript's ashow, however wide) are no word gaps.
        bool holdsSpace = false;
        for (int at = 0; at < length;) {
            double ignored = 0;
            const int count = NextCode(record, data + at, length - at, ignored);
            holdsSpace = holdsSpace || (count == 1 && data[at] == 32);
            at += count;
        }
        if (holdsSpace && textState.charSpacing != 0) {
            textState.letterSpacing = true;
        }
        for (int at = 0; at < length;) {
            double width = 0;
            const int count = NextCode(record, data + at, length - at, width);
            const CMatrix textToPage = Multiply(tm, ctm);
            const CMatrix rendering
                = Multiply(CMatrix{textState.fontSize * h, 0, 0, textState.fontSize, 0, textState.rise}, textToPage);
            CTextChar ch;
            ch.code.assign(bytes, static_cast<std::size_t>(at), static_cast<std::size_t>(count));
            ch.matrix = FixedMatrix(rendering);
            double x[4], y[4];
            const double w = width / 1000.0;
            Apply(rendering, 0, record.descent / 1000.0, x[0], y[0]);
            Apply(rendering, w, record.descent / 1000.0, x[1], y[1]);
            Apply(rendering, 0, record.ascent / 1000.0, x[2], y[2]);
            Apply(rendering, w, record.ascent / 1000.0, x[3], y[3]);
            const double r[4] = {*std::min_element(x, x + 4), *std::min_element(y, y + 4), *std::max_element(x, x + 4),
                *std::max_element(y, y + 4)};
            ch.box = CFixedRect{Fixed(r[0]), Fixed(r[1]), Fixed(r[2]), Fixed(r[3])};
            if (actualTextAt >= 0) {
                CMarked& sequence = marked[static_cast<std::size_t>(actualTextAt)];
                ch.hasActualText = true;
                if (!sequence.given) {
                    ch.actualText = sequence.actualText;
                    sequence.given = true;
                }
            }
            const bool space = count == 1 && data[at] == 32;
            const double glyphWidth = w * textState.fontSize * h;
            const double advance
                = (w * textState.fontSize + textState.charSpacing + (space ? textState.wordSpacing : 0)) * h;
            // A stretch of spaces far wider than the font's own (more than
            // two of them) sets columns apart: writers stand table cells so,
            // by word spacing or by a row of spaces. It ends the run there
            // and belongs to no run, so the cells read as texts of their own.
            if (space && (inColumnGap || (open && trailingAdvance + std::fabs(advance) > 2 * SpaceAdvance()))) {
                DropTrailingSpaces();
                open = false;
                inColumnGap = true;
            } else {
                inColumnGap = inColumnGap && space;
                AddToRun(ch, r, textToPage, glyphWidth, space, holdsSpace && at > 0);
                if (space) {
                    trailingAdvance += std::fabs(advance);
                }
            }
            lastWasSpace = space;
            tm = Multiply(CMatrix{1, 0, 0, 1, advance, 0}, tm);
            // The run continues from the advanced position.
            lastEnd = tm;
            at += count;
        }
    }

    // A space of the font with the character spacing in force, along the
    // text space: what word gaps are judged against. At least a hundredth of
    // the size, so that a tight spacing leaves a measure.
    double SpaceAdvance() const
    {
        const double h = std::fabs(textState.scaling) / 100.0;
        const double size = std::fabs(textState.fontSize);
        const double space = (SpaceWidth(area.fonts.at(textState.font)) / 1000.0 * size + textState.charSpacing) * h;
        return std::max(space, 0.01 * std::max(size, 1.0));
    }

    // A new character spacing is not known to be letter spacing until a
    // string with spaces of its own shows it between its letters; the same
    // spacing set again (writers set it in every text object) stays known.
    void SetCharSpacing(double spacing)
    {
        if (spacing != textState.charSpacing) {
            textState.charSpacing = spacing;
            textState.letterSpacing = false;
        }
    }

    // Whether the TJ array shows one glyph per string (at least four) with
    // the same displacement between every two, spaces included, as
    // PostScript's kshow comes out; gap is then the gap it leaves between two
    // glyphs along the text space, with the character spacing.
    bool RepeatedDisplacement(QPDFObjectHandle array, double& gap)
    {
        if (!inText || textState.font == 0) {
            return false;
        }
        CFontRecord& record = area.fonts.at(textState.font);
        std::vector<double> displacements;
        double pending = 0;
        int strings = 0;
        for (int i = 0; i < array.getArrayNItems(); ++i) {
            QPDFObjectHandle item = array.getArrayItem(i);
            if (item.isString()) {
                const std::string bytes = item.getStringValue();
                double width = 0;
                const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
                const int length = static_cast<int>(bytes.size());
                if (length == 0 || NextCode(record, data, length, width) != length) {
                    return false;
                }
                if (strings++ > 0) {
                    displacements.push_back(pending);
                }
                pending = 0;
            } else {
                pending += Number(item, 0);
            }
        }
        if (displacements.size() < 3) {
            return false;
        }
        // Writers round the displacement (ghostscript writes -49.9917 for
        // -50): a hundredth of it, or half a thousandth of an em, apart.
        const double first = displacements.front();
        const double slack = std::max(0.5, std::fabs(first) / 100);
        for (const double displacement : displacements) {
            if (std::fabs(displacement - first) > slack) {
                return false;
            }
        }
        gap = (-first / 1000.0 * textState.fontSize + textState.charSpacing) * textState.scaling / 100.0;
        return true;
    }

    // Whether a gap between two glyphs is no wider than the displacement a
    // kshow-like TJ array repeats between every glyph: letter spacing.
    bool IsLetterGap(double gap) const
    {
        const double rounding = 0.01 * std::max(std::fabs(textState.fontSize), 1.0);
        return repeatedGapSet && gap <= repeatedGap + rounding;
    }

    // Whether a gap between two glyphs (from the end of the one to the start
    // of the other, along the text space) stands for a space. Letter spacing
    // (Tc) narrower than the font's space stands between letters: a word gap
    // is half a space wider than it. Spacing of a space or more stands
    // between words (ghostscript spaces the words of groff's lines so), and
    // then so does every gap of half a space, unless a string with spaces of
    // its own showed that spacing between its letters: then it is letter
    // spacing, however wide, in every later string and text object until the
    // spacing changes, as it spaces their letters when the page is drawn.
    bool IsWordGap(double gap) const
    {
        const double h = std::fabs(textState.scaling) / 100.0;
        const double size = std::fabs(textState.fontSize);
        const double rounding = 0.01 * std::max(size, 1.0);
        const double spaceWidth = SpaceWidth(area.fonts.at(textState.font)) / 1000.0 * size * h;
        const double letterSpacing = textState.charSpacing * h;
        if (letterSpacing >= spaceWidth - rounding && !textState.letterSpacing) {
            return gap >= spaceWidth / 2 - rounding;
        }
        return gap - letterSpacing >= spaceWidth / 2 - rounding;
    }

    // Takes the spaces at the end of the open run out of it (a run of them
    // alone goes with them), with their share of its box.
    void DropTrailingSpaces()
    {
        if (!open || trailingSpaces == 0 || current.runs.empty()) {
            return;
        }
        CTextRun& run = current.runs.back();
        current.chars.resize(current.chars.size() - static_cast<std::size_t>(trailingSpaces));
        run.count -= trailingSpaces;
        if (run.count == 0) {
            current.runs.pop_back();
        } else {
            std::copy(boxBeforeSpaces, boxBeforeSpaces + 4, runBox);
            run.box = CFixedRect{Fixed(runBox[0]), Fixed(runBox[1]), Fixed(runBox[2]), Fixed(runBox[3])};
        }
        trailingSpaces = 0;
        trailingAdvance = 0;
    }

    // Starts a new run unless the character continues the open one: on its
    // line, in its font and state, placed after the run's last glyph or,
    // for right-to-left text drawn in reading order, before its first one.
    // spacedByOwnSpaces: the glyph follows another of a string that holds
    // space characters.
    void AddToRun(const CTextChar& ch, const double box[4], const CMatrix& textToPage, double glyphWidth, bool isSpace,
        bool spacedByOwnSpaces)
    {
        const CTextState state{Fixed(textState.charSpacing), Fixed(textState.wordSpacing), textState.renderMode,
            Fixed(textState.fontSize), Fixed(textState.scaling), Fixed(textState.rise)};
        // Character and word spacing may change inside a word (ghostscript
        // stands a space by Tc, groff justifies by Tw word by word): the
        // glyphs are placed by them, and they do not end the run.
        bool continues = open && textState.font == runFont && SameState(state, runState)
            && SameColors(current.runs.back()) && SameLinear(textToPage, runMatrix);
        bool spaceBefore = false;
        double u = 0;
        int direction = 0;
        double gap = 0;
        if (continues) {
            // The new origin in the run's text space, against where the last
            // glyph's advance ended.
            CMatrix inverse;
            double v = 0, ue = 0, ve = 0;
            const CMatrix endToPage = Multiply(lastEnd, ctm);
            continues = Invert(runMatrix, inverse);
            if (continues) {
                Apply(inverse, textToPage.e, textToPage.f, u, v);
                Apply(inverse, endToPage.e, endToPage.f, ue, ve);
                // Moves are judged against a space of the font with the
                // character spacing in force; writers round where they place
                // glyphs, so a hundredth of the size is given.
                const double space = SpaceAdvance();
                const double rounding = 0.01 * std::max(std::fabs(textState.fontSize), 1.0);
                continues = std::fabs(v - ve) <= rounding;
                // Placed after the run: from where the last advance ended, a
                // space back (marks are set back over their letter) to two
                // spaces on; wider moves set columns apart. The gap is
                // measured from the rightmost glyph's end.
                if (continues && runDirection >= 0 && u - ue >= -space && u - ue <= 2 * space) {
                    direction = 1;
                    gap = u - runEnd;
                    spaceBefore = !lastWasSpace && !isSpace && !spacedByOwnSpaces && !IsLetterGap(gap) && IsWordGap(gap);
                } else if (continues && runDirection <= 0 && u < runStart) {
                    // Placed before the run: its glyph ends where the run
                    // starts, or a gap of up to two spaces before it.
                    gap = runStart - (u + glyphWidth);
                    continues = gap >= -space && gap <= 2 * space;
                    direction = -1;
                    spaceBefore = continues && !lastWasSpace && !isSpace && !spacedByOwnSpaces && !IsLetterGap(gap)
                        && IsWordGap(gap);
                } else {
                    continues = false;
                }
            }
        }
        if (!continues) {
            CTextRun run;
            run.font = textState.font;
            run.state = state;
            run.matrix = FixedMatrix(textToPage);
            run.first = static_cast<int>(current.chars.size());
            run.box = ch.box;
            if (graphics != nullptr) {
                run.graphics = *graphics;
                run.hasGraphics = true;
            }
            run.colorId = colorId;
            current.runs.push_back(run);
            std::copy(box, box + 4, runBox);
            runFont = textState.font;
            runState = state;
            runMatrix = textToPage;
            runStart = 0;
            runEnd = glyphWidth;
            runDirection = 0;
            trailingSpaces = 0;
            trailingAdvance = 0;
            open = true;
        } else {
            if (isSpace && trailingSpaces == 0) {
                std::copy(runBox, runBox + 4, boxBeforeSpaces);
            }
            runBox[0] = std::min(runBox[0], box[0]);
            runBox[1] = std::min(runBox[1], box[1]);
            runBox[2] = std::max(runBox[2], box[2]);
            runBox[3] = std::max(runBox[3], box[3]);
            current.runs.back().box = CFixedRect{Fixed(runBox[0]), Fixed(runBox[1]), Fixed(runBox[2]), Fixed(runBox[3])};
            runStart = std::min(runStart, u);
            runEnd = std::max(runEnd, u + glyphWidth);
            runDirection = direction;
        }
        if (isSpace) {
            ++trailingSpaces;
        } else {
            trailingSpaces = 0;
            trailingAdvance = 0;
        }
        current.chars.push_back(ch);
        current.chars.back().spaceBefore = spaceBefore;
        ++current.runs.back().count;
    }

    // The font's space in thousandths of an em.
    static double SpaceWidth(const CFontRecord& record)
    {
        const double width = record.type == "Type0" ? record.defaultWidth / 4 : record.widths[32];
        // A subset without a space glyph: a quarter em.
        return width > 0 ? width : 250;
    }

    static bool SameState(const CTextState& a, const CTextState& b)
    {
        return a.RenderMode == b.RenderMode && a.FontSize == b.FontSize && a.HorizontalScaling == b.HorizontalScaling
            && a.Rise == b.Rise;
    }

    // Whether the colours in force are the run's: each run keeps the colours
    // it was shown in, so a change of colour inside a text object starts a
    // new run.
    bool SameColors(const CTextRun& run) const
    {
        if (graphics == nullptr || !run.hasGraphics) {
            return graphics == nullptr && !run.hasGraphics && colorId == run.colorId;
        }
        return std::memcmp(&graphics->Fill, &run.graphics.Fill, sizeof(CColorSpec)) == 0
            && std::memcmp(&graphics->Stroke, &run.graphics.Stroke, sizeof(CColorSpec)) == 0;
    }

    static bool SameLinear(const CMatrix& a, const CMatrix& b)
    {
        auto near = [](double x, double y) { return std::fabs(x - y) <= 1e-6 * std::max(1.0, std::fabs(x)); };
        return near(a.a, b.a) && near(a.b, b.b) && near(a.c, b.c) && near(a.d, b.d);
    }

    CQpdfLibrary& library;
    CQpdfLibrary::CFontArea& area;
    std::uint32_t document;
    QPDFObjectHandle resources;
    std::string cmapFolder, afmFolder;
    std::vector<THandle> made;
    // Graphics state that text depends on.
    CMatrix ctm;
    // The interpreter's, when the builder runs inside one; text read on its
    // own only counts the operators that may change colours.
    const CGraphicsState* graphics = nullptr;
    int colorId = 0;
    // The text state, saved and restored with the graphics state by q and Q.
    struct CTextStateValues {
        THandle font = 0;
        double fontSize = 0, charSpacing = 0, wordSpacing = 0, scaling = 100, leading = 0, rise = 0;
        int renderMode = 0;
        // The character spacing was shown to be letter spacing (IsWordGap).
        bool letterSpacing = false;
    };
    CTextStateValues textState;
    struct CSaved {
        CMatrix ctm;
        CTextStateValues text;
    };
    std::vector<CSaved> stack;
    // The open marked-content sequences, and the outermost one with an
    // /ActualText (-1 for none).
    struct CMarked {
        bool hasActualText = false;
        std::string actualText;
        bool given = false;
    };
    std::vector<CMarked> marked;
    int actualTextAt = -1;
    bool inText = false;
    CMatrix tm, tlm, lastEnd;
    bool lastWasSpace = false;
    CTextObject current;
    // The open run: its font, state and matrix (its text space is the text
    // space of its first glyph), and its box on the page.
    bool open = false;
    THandle runFont = 0;
    CTextState runState;
    CMatrix runMatrix;
    double runBox[4] = {};
    // Along the run's text space: where its leftmost glyph starts and where
    // its rightmost glyph ends (without the spacing after it), and which way
    // its glyphs were placed: 0 while it holds one glyph, 1 rightwards, -1
    // leftwards (right-to-left text drawn in the order it is read).
    double runStart = 0, runEnd = 0;
    int runDirection = 0;
    // While a TJ array shows one glyph per string with the same displacement
    // between every two: the gap that displacement leaves along the text
    // space, which is letter spacing (PostScript's kshow comes out so).
    bool repeatedGapSet = false;
    double repeatedGap = 0;
    // The spaces at the end of the run: how many, what they advance, and the
    // run's box before them; a stretch wider than two spaces sets columns
    // apart and leaves the run.
    int trailingSpaces = 0;
    double trailingAdvance = 0;
    double boxBeforeSpaces[4] = {};
    // Spaces of such a stretch after its run ended are dropped too.
    bool inColumnGap = false;
};

CTextBuilder* NewTextBuilder(CQpdfLibrary::CImpl& impl, std::uint32_t document, QPDFObjectHandle resources,
    const double matrix[6])
{
    return CTextBuilder::Make(impl, document, resources, matrix);
}

void SetTextBuilderGraphicsState(CTextBuilder* builder, const CGraphicsState* state)
{
    if (builder != nullptr) {
        builder->SetGraphicsState(state);
    }
}

void DeleteTextBuilder(CTextBuilder* builder)
{
    delete builder;
}

THandle TextBuilderOperator(CTextBuilder* builder, const std::string& op, std::vector<QPDFObjectHandle>& operands)
{
    if (builder == nullptr) {
        return 0;
    }
    const std::size_t before = builder->Made().size();
    builder->Operator(op, operands);
    return builder->Made().size() > before ? builder->Made().back() : 0;
}

void RekeyText(CQpdfLibrary::CImpl& impl, THandle from, THandle to, CFixedRect& box)
{
    CQpdfLibrary::CFontArea& area = CTextBuilder::AreaOf(impl);
    auto it = area.texts.find(from);
    if (it == area.texts.end()) {
        return;
    }
    CTextObject text = std::move(it->second);
    area.texts.erase(it);
    double r[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const CTextRun& run : text.runs) {
        r[0] = std::min(r[0], run.box.x0 / 65536.0);
        r[1] = std::min(r[1], run.box.y0 / 65536.0);
        r[2] = std::max(r[2], run.box.x1 / 65536.0);
        r[3] = std::max(r[3], run.box.y1 / 65536.0);
    }
    if (!text.runs.empty()) {
        box = CFixedRect{Fixed(r[0]), Fixed(r[1]), Fixed(r[2]), Fixed(r[3])};
    }
    area.texts.emplace(to, std::move(text));
}

namespace {

class CTextCallbacks : public QPDFObjectHandle::ParserCallbacks {
public:
    explicit CTextCallbacks(CTextBuilder& builder) : builder(builder) {}
    void handleObject(QPDFObjectHandle object) override
    {
        if (object.isOperator()) {
            builder.Operator(object.getOperatorValue(), operands);
            operands.clear();
        } else {
            operands.push_back(object);
        }
    }
    void handleEOF() override {}

private:
    CTextBuilder& builder;
    std::vector<QPDFObjectHandle> operands;
};

CTextObject* FindText(CQpdfLibrary::CFontArea* area, THandle text)
{
    if (area == nullptr) {
        return nullptr;
    }
    auto it = area->texts.find(text);
    return it == area->texts.end() ? nullptr : &it->second;
}

} // namespace

int CQpdfLibrary::GetPageTextCount(THandle page, int& count)
{
    return FontGuard([&]() -> int {
        QPDFObjectHandle object;
        std::uint32_t document = 0;
        if (!LookupPageObject(*impl, page, object, document)) {
            return PDFLIB_BAD_HANDLE;
        }
        CFontArea& area = Fonts();
        const QPDFObjGen og = object.getObjGen();
        const auto key = std::make_pair(document,
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(og.getObj())) << 32) | static_cast<std::uint32_t>(og.getGen()));
        auto it = area.pageTexts.find(key);
        if (it == area.pageTexts.end()) {
            QPDFObjectHandle resources = object.getKey("/Resources");
            CTextBuilder builder(*this, area, document, resources, GetResourceFolderOf(*impl, 0),
                GetResourceFolderOf(*impl, 1));
            CTextCallbacks callbacks(builder);
            QPDFObjectHandle contents = object.getKey("/Contents");
            if (contents.isStream() || contents.isArray()) {
                QPDFObjectHandle::parseContentStream(contents, &callbacks);
            }
            it = area.pageTexts.emplace(key, builder.Made()).first;
        }
        count = static_cast<int>(it->second.size());
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::GetPageText(THandle page, int index, THandle& text)
{
    int count = 0;
    const int code = GetPageTextCount(page, count);
    if (code != PDFLIB_OK) {
        return code;
    }
    if (index < 0 || index >= count) {
        return PDFLIB_BAD_HANDLE;
    }
    QPDFObjectHandle object;
    std::uint32_t document = 0;
    LookupPageObject(*impl, page, object, document);
    const QPDFObjGen og = object.getObjGen();
    const auto key = std::make_pair(document,
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(og.getObj())) << 32) | static_cast<std::uint32_t>(og.getGen()));
    text = fonts->pageTexts.at(key)[static_cast<std::size_t>(index)];
    return PDFLIB_OK;
}

int CQpdfLibrary::GetTextRunCount(THandle text, int& count)
{
    const CTextObject* object = FindText(fonts, text);
    if (object == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    count = static_cast<int>(object->runs.size());
    return PDFLIB_OK;
}

int CQpdfLibrary::GetTextRunBBox(THandle text, int selector, int index, CFixedRect& box)
{
    const CTextObject* object = FindText(fonts, text);
    if (object == nullptr || index < 0) {
        return PDFLIB_BAD_HANDLE;
    }
    if (selector == TEXT_BY_RUN && static_cast<std::size_t>(index) < object->runs.size()) {
        box = object->runs[static_cast<std::size_t>(index)].box;
    } else if (selector == TEXT_BY_CHAR && static_cast<std::size_t>(index) < object->chars.size()) {
        box = object->chars[static_cast<std::size_t>(index)].box;
    } else {
        return PDFLIB_BAD_HANDLE;
    }
    return PDFLIB_OK;
}

int CQpdfLibrary::GetTextRunMatrix(THandle text, int selector, int index, CFixedMatrix& matrix)
{
    const CTextObject* object = FindText(fonts, text);
    if (object == nullptr || index < 0) {
        return PDFLIB_BAD_HANDLE;
    }
    if (selector == TEXT_BY_RUN && static_cast<std::size_t>(index) < object->runs.size()) {
        matrix = object->runs[static_cast<std::size_t>(index)].matrix;
    } else if (selector == TEXT_BY_CHAR && static_cast<std::size_t>(index) < object->chars.size()) {
        matrix = object->chars[static_cast<std::size_t>(index)].matrix;
    } else {
        return PDFLIB_BAD_HANDLE;
    }
    return PDFLIB_OK;
}

namespace {

const CTextRun* FindRun(CQpdfLibrary::CFontArea* area, THandle text, int run)
{
    const CTextObject* object = FindText(area, text);
    if (object == nullptr || run < 0 || static_cast<std::size_t>(run) >= object->runs.size()) {
        return nullptr;
    }
    return &object->runs[static_cast<std::size_t>(run)];
}

} // namespace

int CQpdfLibrary::GetTextRunFont(THandle text, int run, THandle& font)
{
    const CTextRun* record = FindRun(fonts, text, run);
    if (record == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    font = record->font;
    return PDFLIB_OK;
}

int CQpdfLibrary::GetTextRunTextState(THandle text, int run, CTextState& state)
{
    const CTextRun* record = FindRun(fonts, text, run);
    if (record == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    state = record->state;
    return PDFLIB_OK;
}

int CQpdfLibrary::GetTextRunGraphicsState(THandle text, int run, CGraphicsState& state)
{
    const CTextRun* record = FindRun(fonts, text, run);
    if (record == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    if (record->hasGraphics) {
        state = record->graphics;
        return PDFLIB_OK;
    }
    CDocument* document = impl->FindDocument(FindText(fonts, text)->document);
    if (document == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    return FontGuard([&]() -> int {
        CGraphicsState black;
        black.Fill.Space = black.Stroke.Space = impl->ColorSpaceHandle(*document, QPDFObjectHandle::newName("/DeviceGray"));
        state = black;
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::GetTextRunFirstChar(THandle text, int run, int& first)
{
    const CTextRun* record = FindRun(fonts, text, run);
    if (record == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    first = record->first;
    return PDFLIB_OK;
}

int CQpdfLibrary::GetTextRunCharCount(THandle text, int run, int& count)
{
    const CTextRun* record = FindRun(fonts, text, run);
    if (record == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    count = record->count;
    return PDFLIB_OK;
}

int CQpdfLibrary::HasSpaceBefore(THandle text, int charIndex, bool& space)
{
    const CTextObject* object = FindText(fonts, text);
    if (object == nullptr || charIndex < 0 || static_cast<std::size_t>(charIndex) >= object->chars.size()) {
        return PDFLIB_BAD_HANDLE;
    }
    space = object->chars[static_cast<std::size_t>(charIndex)].spaceBefore;
    return PDFLIB_OK;
}

int CQpdfLibrary::GetActualText(THandle text, int charIndex, std::uint8_t* buffer, int& size, bool& has)
{
    const CTextObject* object = FindText(fonts, text);
    if (object == nullptr || charIndex < 0 || static_cast<std::size_t>(charIndex) >= object->chars.size()) {
        return PDFLIB_BAD_HANDLE;
    }
    const CTextChar& ch = object->chars[static_cast<std::size_t>(charIndex)];
    has = ch.hasActualText;
    return CopyBytes(std::vector<std::uint8_t>(ch.actualText.begin(), ch.actualText.end()), buffer, size);
}

int CQpdfLibrary::GetTextRunText(THandle text, int charIndex, std::uint8_t* buffer, int& size)
{
    const CTextObject* object = FindText(fonts, text);
    if (object == nullptr || charIndex < 0 || static_cast<std::size_t>(charIndex) >= object->chars.size()) {
        return PDFLIB_BAD_HANDLE;
    }
    const std::string& code = object->chars[static_cast<std::size_t>(charIndex)].code;
    return CopyBytes(std::vector<std::uint8_t>(code.begin(), code.end()), buffer, size);
}

int CQpdfLibrary::GetGlyphWidth(THandle font, const std::uint8_t* code, int length, std::int32_t& width)
{
    if (fonts == nullptr || fonts->fonts.count(font) == 0 || code == nullptr || length <= 0) {
        return PDFLIB_BAD_HANDLE;
    }
    CFontRecord& record = fonts->fonts.at(font);
    return FontGuard([&]() -> int {
        ReadMetrics(*fonts, GetResourceFolderOf(*impl, 1), record);
        if (record.type == "Type0") {
            ReadType0Encoding(*fonts, GetResourceFolderOf(*impl, 0), record);
        }
        double advance = 0;
        NextCode(record, code, length, advance);
        width = static_cast<std::int32_t>(std::lround(advance));
        return PDFLIB_OK;
    });
}

} // namespace PdfLib
