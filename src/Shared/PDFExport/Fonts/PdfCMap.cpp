// CMap resource files, the folder they are found in, and the cache.
#include "PdfCMap.h"

#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"

#include <algorithm>
#include <string>

namespace {

// Finds CMap files by name, reads their text line by line into single codes and code ranges, and
// looks codes up in them. The folder indexes its files once; a CMap built by name gets its path
// there, loads the whole text and hands it to a short-lived reader that fills the CMap's fields. A
// usecmap line makes the reader ask the cache for the parent, which may construct further CMaps,
// so reading is recursive. Lookups try a CMap's own entries before its parent's. Malformed text
// raises one error that carries the file name.
const KV::CError CMapCorrupted("ERR_EXP_CMAP_CORRUPTED");

// Far above the largest Adobe CMap (about 1 MB); a larger file is not one.
constexpr std::int64_t CMapMaxFileSize = 64 * 1024 * 1024;

// Where poppler-data installs its CMaps.
constexpr const char16_t* CMapSystemFolders[] = {
    u"/usr/share/poppler/cMap",
    u"/usr/local/share/poppler/cMap",
};

// The tokens are views into the text being read and must not outlive it. Only blanks and tabs
// separate, so "<00><1F>" written without a gap is one token and fails the count check of its
// entry.
std::vector<std::string_view> CMapTokens(std::string_view line)
{
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        if (i > start) {
            tokens.push_back(line.substr(start, i - start));
        }
    }
    return tokens;
}

bool CMapDecimal(std::string_view token, std::uint32_t& value)
{
    // Ten digits are enough for 2147483647, and no ten-digit number can overflow the 64-bit sum.
    // Leading zeros count towards the ten.
    if (token.empty() || token.size() > 10) {
        return false;
    }
    std::uint64_t result = 0;
    for (char c : token) {
        if (c < '0' || c > '9') {
            return false;
        }
        result = result * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Values stay within a signed 32-bit integer because CIDCount and the result of GetCid are
    // signed, with negative numbers meaning none. On failure the caller's value is left untouched.
    if (result > 0x7FFFFFFF) {
        return false;
    }
    value = static_cast<std::uint32_t>(result);
    return true;
}

} // namespace

// ----- The folder ----------------------------------------------------------------------

CPdfCMapFolder::CPdfCMapFolder(const KV::CUnicodeString& root) : root(root)
{
    const auto addFiles = [this](const KV::CUnicodeString& folder, KV::CArray<KV::CFileFindData>& subfolders) {
        KV::CArray<KV::CFileFindData> entries;
        KV::FileSystem::GetFilesInDir(folder, u"*", entries);
        for (const KV::CFileFindData& entry : entries) {
            if ((entry.Attributes & KV::FA_Directory) != 0) {
                subfolders.Add(entry);
                continue;
            }
            const KV::CString name = KV::UnicodeToAnsi(entry.Name);
            // The first file of a name wins. Since the root is scanned before its subfolders, a
            // file directly in the root hides one of the same name in a collection.
            if (!files.Has(name)) {
                files.Add(name, folder + u"/" + entry.Name);
            }
        }
    };
    KV::CArray<KV::CFileFindData> collections;
    addFiles(root, collections);
    for (const KV::CFileFindData& collection : collections) {
        // A separate array is needed here: adding to collections would change the array this loop
        // is walking.
        KV::CArray<KV::CFileFindData> deeper; // not looked into
        addFiles(root + u"/" + collection.Name, deeper);
    }
}

KV::CUnicodeString CPdfCMapFolder::FindFile(const KV::CString& name) const
{
    const int position = files.FindPosition(name);
    // An empty path means the name is not in the index; CMapReadFile turns that into the not-found
    // error.
    return position < 0 ? KV::CUnicodeString() : files.GetValueAt(position);
}

const CPdfCMapFolder& GetPdfCMapFolder()
{
    static const CPdfCMapFolder folder([] {
        for (const char16_t* candidate : CMapSystemFolders) {
            if (KV::FileSystem::AccessDir(candidate)) {
                return KV::CUnicodeString(candidate);
            }
        }
        // With neither folder present the first one still serves as the root, so a later not-found
        // error can name a full path.
        return KV::CUnicodeString(CMapSystemFolders[0]);
    }());
    return folder;
}

// ----- Reading -------------------------------------------------------------------------

class CPdfCMap::CReader {
public:
    // The reader keeps references to the CMap and the file name and a view of the text, so all
    // three must live until Read returns.
    CReader(CPdfCMap& cmap, std::string_view text, const KV::CUnicodeString& fileName)
        : cmap(cmap), text(text), fileName(fileName)
    {
    }

    void Read()
    {
        std::string_view line;
        while (NextLine(line)) {
            if (line.empty() || line[0] == '%') {
                continue;
            }
            const std::vector<std::string_view> tokens = CMapTokens(line);
            if (tokens.size() == 3 && tokens[0] == "/CIDCount" && tokens[2] == "def") {
                std::uint32_t count = 0;
                // A count that is already set makes a second /CIDCount line an error.
                Check(cmap.cidCount < 0 && CMapDecimal(tokens[1], count));
                cmap.cidCount = static_cast<std::int32_t>(count);
                // For callers that need just the count: the rest of the file, with its mappings,
                // is not read.
                if (cmap.stopAtCIDCount) {
                    return;
                }
            } else if (tokens.size() == 2 && tokens[1] == "usecmap") {
                // One parent per CMap, named as "/Name usecmap". A CMap built without a resolver
                // cannot have a parent, so such a line is then an error.
                Check(cmap.parent == nullptr && cmap.resolver != nullptr && tokens[0].size() > 1 && tokens[0][0] == '/');
                const std::string_view parentName = tokens[0].substr(1);
                cmap.parent = cmap.resolver->GetCMap(KV::CString(parentName.data(), static_cast<int>(parentName.size())));
            } else if (tokens.size() == 2 && tokens[1] == "begincidrange") {
                // The number before the keyword is not used; the block ends at its end keyword,
                // whatever count was announced.
                ReadBlock("endcidrange", [this](const std::vector<std::string_view>& entry) { CidRange(entry); });
            } else if (tokens.size() == 2 && tokens[1] == "beginbfchar") {
                ReadBlock("endbfchar", [this](const std::vector<std::string_view>& entry) { BfChar(entry); });
            } else if (tokens.size() == 2 && tokens[1] == "beginbfrange") {
                ReadBlock("endbfrange", [this](const std::vector<std::string_view>& entry) { BfRange(entry); });
            }
        }
    }

private:
    bool NextLine(std::string_view& line)
    {
        if (position >= text.size()) {
            return false;
        }
        std::size_t end = position;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') {
            ++end;
        }
        // Line ends may be LF, CR or CR LF. In "a\r\nb" the first line ends at 1 and the next
        // starts at 3; stepping by one there would yield an extra empty line, which fails as an
        // entry inside a block. After an unterminated last line the position lies one past the
        // size, hence the >= test above.
        line = text.substr(position, end - position);
        const bool crlf = end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n';
        position = end + (crlf ? 2 : 1);
        return true;
    }

    void Check(bool condition) const
    {
        if (!condition) {
            KV::GenerateCheck(CMapCorrupted, fileName);
        }
    }

    // Every line up to the end keyword is an entry; the end of the file
    // inside the block is corrupted.
    template <class Entry>
    void ReadBlock(std::string_view endKeyword, Entry entry)
    {
        std::string_view line;
        for (;;) {
            Check(NextLine(line));
            const std::vector<std::string_view> tokens = CMapTokens(line);
            if (tokens.size() == 1 && tokens[0] == endKeyword) {
                return;
            }
            // Blank and comment lines are not skipped inside a block: a blank line gives no tokens
            // and fails the entry's count check.
            entry(tokens);
        }
    }

    // A hexadecimal token "<...>"; more than eight digits give 0xFFFFFFFF.
    std::uint32_t Hex(std::string_view token) const
    {
        Check(token.size() >= 2 && token.front() == '<' && token.back() == '>');
        const std::string_view digits = token.substr(1, token.size() - 2);
        Check(!digits.empty());
        // The digits of such a long token are not examined. The result lies above 0xFFFF, so range
        // bounds reject it and bf destinations skip it.
        if (digits.size() > 8) {
            return 0xFFFFFFFFU;
        }
        std::uint32_t value = 0;
        for (char c : digits) {
            int digit = -1;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            }
            Check(digit >= 0);
            // Each digit shifts the value by four bits: "<1F>" gives 1, then 1 * 16 + 15 = 31.
            value = (value << 4) | static_cast<std::uint32_t>(digit);
        }
        return value;
    }

    void Store(std::uint32_t first, std::uint32_t last, std::uint32_t value)
    {
        if (first == last) {
            // The first entry of a code is the one looked up.
            if (!cmap.singles.Has(first)) {
                cmap.singles.Add(first, value);
            }
        } else {
            // Ranges keep the order of the file. GetCid searches them by halving, which relies on
            // the file listing them in ascending order without overlap.
            cmap.ranges.push_back(CRange{first, last, value});
        }
    }

    void CidRange(const std::vector<std::string_view>& tokens)
    {
        Check(tokens.size() == 3);
        const std::uint32_t low = Hex(tokens[0]);
        const std::uint32_t high = Hex(tokens[1]);
        std::uint32_t cid = 0;
        // The bounds are limited to 16 bits, which also keeps the loop over a range in
        // EnumerateCodes finite and short.
        Check(low <= 0xFFFF && high <= 0xFFFF && high >= low && CMapDecimal(tokens[2], cid));
        Store(low, high, cid);
    }

    void BfChar(const std::vector<std::string_view>& tokens)
    {
        Check(tokens.size() == 2);
        const std::uint32_t source = Hex(tokens[0]);
        const std::uint32_t destination = Hex(tokens[1]);
        // A destination above 0xFFFF, such as the surrogate pair <D83DDE00>, does not fit a single
        // 16-bit value; the entry is skipped without an error, and the code stays unmapped here.
        if (destination <= 0xFFFF) {
            Store(source, source, destination);
        }
    }

    void BfRange(const std::vector<std::string_view>& tokens)
    {
        Check(tokens.size() == 3);
        const std::uint32_t low = Hex(tokens[0]);
        const std::uint32_t high = Hex(tokens[1]);
        Check(low <= 0xFFFF && high <= 0xFFFF && high >= low);
        const std::uint32_t destination = Hex(tokens[2]);
        if (destination <= 0xFFFF) {
            // Only the first destination is stored; the others follow by offset. <0041> <0043>
            // <0061> maps 0x42 to 0x62.
            Store(low, high, destination);
        }
    }

    CPdfCMap& cmap;
    std::string_view text;
    const KV::CUnicodeString& fileName;
    std::size_t position = 0;
};

CPdfCMap::CPdfCMap(std::string_view text, const KV::CUnicodeString& fileName, CPdfCMapCache* resolver,
    bool stopAtCIDCount)
    : resolver(resolver), stopAtCIDCount(stopAtCIDCount)
{
    CReader(*this, text, fileName).Read();
}

namespace {

std::string CMapReadFile(const KV::CString& name, const CPdfCMapFolder& folder, KV::CUnicodeString& path)
{
    // The path is handed back to the caller as well, since the reader needs it for its error
    // messages.
    path = folder.FindFile(name);
    if (path.IsEmpty()) {
        KV::ThrowFileException(KV::FE_NotFound, folder.GetRoot() + u"/" + KV::AnsiToUnicode(name.GetView()));
    }
    KV::CFile file(path, KV::CFile::OM_Read);
    const std::int64_t length = file.GetLength();
    if (length > CMapMaxFileSize) {
        KV::GenerateCheck(CMapCorrupted, path);
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    // The size limit checked above keeps this cast to int from overflowing.
    const int read = length > 0 ? file.Read(text.data(), static_cast<int>(length)) : 0;
    // Cuts the text to the bytes really read, so that no padding zeros reach the reader; a
    // negative result counts as nothing read.
    text.resize(static_cast<std::size_t>(std::max(read, 0)));
    return text;
}

} // namespace

CPdfCMap::CPdfCMap(const KV::CString& name, const CPdfCMapFolder& folder, CPdfCMapCache* resolver, bool stopAtCIDCount)
    : resolver(resolver), stopAtCIDCount(stopAtCIDCount)
{
    KV::CUnicodeString path;
    // This must run before the reader is made, because it also fills path.
    const std::string text = CMapReadFile(name, folder, path);
    CReader(*this, text, path).Read();
}

// ----- Looking up ----------------------------------------------------------------------

std::int32_t CPdfCMap::GetCid(std::uint32_t code) const
{
    // The nearest CMap wins: singles first, then ranges, and only then the parent, so a child's
    // entry overrides its parent's for the same code.
    for (const CPdfCMap* cmap = this; cmap != nullptr; cmap = cmap->parent.Ptr()) {
        const int position = cmap->singles.FindPosition(code);
        if (position >= 0) {
            return static_cast<std::int32_t>(cmap->singles.GetValueAt(position));
        }
        // Finds the first range whose end is not below the code; the code is inside only if it
        // also reaches that range's start. With ranges 10-20 and 30-40, code 25 finds 30-40 and is
        // rejected, while 33 gives that range's value plus 3.
        const auto range = std::lower_bound(cmap->ranges.begin(), cmap->ranges.end(), code,
            [](const CRange& r, std::uint32_t c) { return r.last < c; });
        if (range != cmap->ranges.end() && code >= range->first) {
            return static_cast<std::int32_t>(code - range->first + range->value);
        }
    }
    return -1;
}

// Adds to both sets without emptying them. The parent's values are included even for codes this
// CMap maps differently.
void CPdfCMap::EnumerateCodes(KV::CUnicodeSet& codes, KV::CUnicodeSet& values) const
{
    if (parent != nullptr) {
        parent->EnumerateCodes(codes, values);
    }
    for (int p = singles.GetFirstPosition(); p >= 0; p = singles.GetNextPosition(p)) {
        codes.Include(static_cast<char16_t>(singles.GetKeyAt(p)));
        values.Include(static_cast<char16_t>(singles.GetValueAt(p)));
    }
    for (const CRange& range : ranges) {
        // The 32-bit counter matters: a range ending at 0xFFFF stops at 0x10000, where a 16-bit
        // one would wrap to 0 and never finish.
        for (std::uint32_t code = range.first; code <= range.last; ++code) {
            codes.Include(static_cast<char16_t>(code));
            values.Include(static_cast<char16_t>(code - range.first + range.value));
        }
    }
}

// ----- The cache -----------------------------------------------------------------------

CPdfCMap* CPdfCMapCache::GetCMap(const KV::CString& name)
{
    const int position = cmaps.FindPosition(name);
    if (position >= 0) {
        return cmaps.GetValueAt(position).Ptr();
    }
    // A parent chain that comes back to a CMap being read would recurse
    // without end.
    if (std::find(reading.begin(), reading.end(), name) != reading.end()) {
        KV::GenerateCheck(CMapCorrupted, folder.FindFile(name));
    }
    // The stack holds the names now being constructed, outermost first. If A uses B and B uses A,
    // it holds A and B when A is asked for again, and the check above fires.
    reading.push_back(name);
    KV::CPtr<CPdfCMap> cmap;
    try {
        cmap = new CPdfCMap(name, folder, this, false);
    } catch (...) {
        // The name must go on failure too, or the next request for it would be reported as a
        // cycle.
        reading.pop_back();
        throw;
    }
    reading.pop_back();
    // Only a completely read CMap enters the cache, so a failed one is read anew at the next
    // request.
    cmaps.Add(name, cmap);
    return cmap.Ptr();
}

CPdfCMapCache& GetPdfCMapCache()
{
    // Made on first use and shared from then on, so a parent used by several CMaps is read once.
    static CPdfCMapCache cache(GetPdfCMapFolder());
    return cache;
}
