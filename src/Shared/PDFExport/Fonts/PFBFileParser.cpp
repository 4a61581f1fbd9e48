// The Type 1 parser: PFB segments, eexec, the tokens of the font's text, the
// /Encoding array and the /CharStrings dictionary, subsets and writing.
#include "PFBFileParser.h"

#include "PFBFileParserTables.h"

#include "kv/Errors.h"

#include <cstring>
#include <set>
#include <string>

namespace {

const KV::CError pfbUnsupportedFont("ERR_EXP_UNSUPPORTED_FONT");
constexpr std::uint16_t pfbPrivateKey = 55665;
constexpr std::uint16_t pfbCharStringKey = 4330;

// Only these four bytes count as white space. A NUL or a form feed is an ordinary character here
// and becomes part of a token.
bool pfbIsSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Characters that open the next token without a space before them, so "dup/A" splits into "dup"
// and "/A". NextToken tests them from the second byte of a token on, which lets a token begin with
// one.
bool pfbEndsToken(unsigned char c)
{
    return c == '(' || c == '{' || c == '<' || c == '[' || c == '/' || c == '%';
}

// A closing character ends its token and belongs to it: "[0 1]" gives "[0" and "1]".
bool pfbClosesToken(unsigned char c)
{
    return c == ')' || c == '}' || c == '>' || c == ']';
}

// Takes the whole six-byte segment header and reads its bytes 2 to 5, low byte first: E8 03 00 00
// is 1000. Widening each byte to 32 unsigned bits first keeps a high byte of 0x80 or more from
// shifting into the sign bit of an int.
std::uint32_t pfbReadLength(const unsigned char* header)
{
    return std::uint32_t{header[2]} | (std::uint32_t{header[3]} << 8) | (std::uint32_t{header[4]} << 16)
        | (std::uint32_t{header[5]} << 24);
}

// Writes the header that pfbReadLength reads back: the marker 0x80, the type, four length bytes
// with the lowest first, then the data.
void pfbAppendSegment(std::vector<unsigned char>& out, int type, const unsigned char* data, std::size_t length)
{
    out.push_back(0x80);
    out.push_back(static_cast<unsigned char>(type));
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<unsigned char>(length >> shift));
    }
    out.insert(out.end(), data, data + length);
}

int pfbHexDigit(unsigned char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // A value no digit has, since 0 is a valid digit; callers test for a negative result.
    return -1;
}

} // namespace

// ----- eexec ------------------------------------------------------------------------------

void Type1Decrypt(unsigned char* bytes, std::size_t count, std::uint16_t key)
{
    // The key stream depends on the cipher bytes already passed, so decryption must start at the
    // first byte of an encrypted run and cannot begin in the middle. With the key 55665 (0xD971)
    // the first byte is XORed with 0xD9.
    std::uint16_t r = key;
    for (std::size_t i = 0; i < count; ++i) {
        // The cipher byte is kept aside because the next key is computed from it, after the buffer
        // already holds the plain byte.
        const unsigned char cipher = bytes[i];
        bytes[i] = static_cast<unsigned char>(cipher ^ (r >> 8));
        // The unsigned factor matters: the sum can reach 65790, and its product with 52845 exceeds
        // the range of a signed int. The cast then keeps the low 16 bits.
        r = static_cast<std::uint16_t>((cipher + r) * 52845U + 22719U);
    }
}

void Type1Encrypt(unsigned char* bytes, std::size_t count, std::uint16_t key)
{
    std::uint16_t r = key;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char cipher = static_cast<unsigned char>(bytes[i] ^ (r >> 8));
        bytes[i] = cipher;
        // The key advances by the byte just produced, the same one Type1Decrypt will read, so both
        // run through the same key sequence. A change to one plain byte therefore alters the
        // cipher bytes after it as well, and an edited private part has to be encrypted again as a
        // whole.
        r = static_cast<std::uint16_t>((cipher + r) * 52845U + 22719U);
    }
}

// ----- The font layer's PFB form -----------------------------------------------------------

namespace {

// A PFB file with neighbouring data segments of one type joined.
bool pfbJoinSegments(std::vector<unsigned char>& bytes)
{
    struct CPiece {
        int Type;
        std::size_t Start;
        std::size_t Length;
    };
    std::vector<CPiece> pieces;
    std::size_t at = 0;
    for (;;) {
        // The subtraction cannot wrap: a piece is accepted only if it ends within the buffer, so
        // the offset never passes the size.
        if (bytes.size() - at < 2 || bytes[at] != 0x80) {
            return false;
        }
        const int type = bytes[at + 1];
        // The end marker is two bytes with no length field, so it is recognised before the
        // six-byte header check. Bytes after it are not carried over.
        if (type == 3) {
            break;
        }
        if (bytes.size() - at < 6) {
            return false;
        }
        const std::size_t length = pfbReadLength(&bytes[at]);
        // The length is compared with what remains rather than added to the offset, so a huge
        // damaged value cannot overflow the sum.
        if (length > bytes.size() - at - 6) {
            return false;
        }
        pieces.push_back({type, at + 6, length});
        at += 6 + length;
    }
    std::vector<unsigned char> joined;
    joined.reserve(bytes.size());
    for (std::size_t i = 0; i < pieces.size();) {
        std::size_t j = i;
        std::vector<unsigned char> data;
        // Collects the run of neighbours with one type, so segments of types 1, 2, 2, 2, 1 become
        // 1, 2, 1, the three-part order ParseSegments demands.
        while (j < pieces.size() && pieces[j].Type == pieces[i].Type) {
            data.insert(data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(pieces[j].Start),
                bytes.begin() + static_cast<std::ptrdiff_t>(pieces[j].Start + pieces[j].Length));
            ++j;
        }
        pfbAppendSegment(joined, pieces[i].Type, data.data(), data.size());
        i = j;
    }
    joined.push_back(0x80);
    joined.push_back(0x03);
    bytes.swap(joined);
    return true;
}

} // namespace

// Turns a Type 1 font in any of three forms (PFB, clear text with a binary private part, clear
// text with a hexadecimal one) into a PFB that ParseSegments can read. The result is built aside
// and swapped in at the end, so the bytes are unchanged when it returns false.
bool ConvertType1ToPfb(std::vector<unsigned char>& bytes)
{
    if (!bytes.empty() && bytes[0] == 0x80) {
        return pfbJoinSegments(bytes);
    }
    if (bytes.size() < 2 || bytes[0] != '%' || bytes[1] != '!') {
        return false;
    }
    const int eexec = CPFBFileParser::FindText(bytes, "eexec", 0);
    if (eexec < 0) {
        return false;
    }
    // The clear text ends with the line end after "eexec".
    std::size_t clearEnd = static_cast<std::size_t>(eexec) + 5;
    // Takes a single blank, or else a CR, an LF or a CR LF pair. Taking more could swallow cipher
    // bytes that happen to look like white space, and the decryption would then start at the wrong
    // byte.
    if (clearEnd < bytes.size() && (bytes[clearEnd] == ' ' || bytes[clearEnd] == '\t')) {
        ++clearEnd;
    } else {
        if (clearEnd < bytes.size() && bytes[clearEnd] == '\r') {
            ++clearEnd;
        }
        if (clearEnd < bytes.size() && bytes[clearEnd] == '\n') {
            ++clearEnd;
        }
    }
    // The private part, binary as it stands (.t1) or in hexadecimal (PFA);
    // sourceOf gives the source offset of each binary byte in a PFA.
    bool hex = bytes.size() - clearEnd >= 4;
    for (std::size_t i = 0; hex && i < 4; ++i) {
        // Four hexadecimal digits in a row mark the private part as hexadecimal; one other byte
        // among them, or fewer than four bytes left, makes it binary.
        hex = pfbHexDigit(bytes[clearEnd + i]) >= 0;
    }
    std::vector<unsigned char> binary;
    std::vector<std::size_t> sourceOf;
    std::size_t hexEnd = clearEnd;
    if (hex) {
        int high = -1;
        // Reads on until a byte that is neither a digit nor white space, which usually goes too
        // far: the zeros of a trailer are digits, and so is the "c" of "cleartomark". The right
        // end is found later in the decrypted text.
        for (; hexEnd < bytes.size(); ++hexEnd) {
            const unsigned char c = bytes[hexEnd];
            if (pfbIsSpace(c)) {
                continue;
            }
            const int digit = pfbHexDigit(c);
            if (digit < 0) {
                break;
            }
            if (high < 0) {
                high = digit;
                // Recorded at the first digit of each pair, so a trailer that starts at this byte
                // begins on a whole pair. A last unpaired digit leaves one more offset here than
                // there are binary bytes.
                sourceOf.push_back(hexEnd);
            } else {
                binary.push_back(static_cast<unsigned char>((high << 4) | digit));
                high = -1;
            }
        }
    } else {
        binary.assign(bytes.begin() + static_cast<std::ptrdiff_t>(clearEnd), bytes.end());
    }
    // The private part ends with "closefile" and its line end, which only
    // the decrypted text shows.
    std::vector<unsigned char> plain(binary);
    // A copy is decrypted, because the segment written below needs the cipher bytes. Trailer bytes
    // caught at the end do no harm, since a byte's decryption depends only on those before it.
    Type1Decrypt(plain.data(), plain.size(), pfbPrivateKey);
    const int closefile = CPFBFileParser::FindText(plain, "closefile", 0);
    if (closefile < 0) {
        return false;
    }
    // Plain and cipher bytes share their offsets, so this cut holds for both. With "closefile" at
    // 100 the cut is 109, or 111 after a CR LF pair.
    std::size_t cut = static_cast<std::size_t>(closefile) + 9;
    if (cut < plain.size() && plain[cut] == '\r') {
        ++cut;
    }
    if (cut < plain.size() && plain[cut] == '\n') {
        ++cut;
    }
    std::size_t trailer = 0;
    if (hex) {
        // Translates the cut back to the source text, where digits and line breaks make the
        // offsets differ. When the private part uses up every digit, the trailer starts where the
        // digits stopped.
        trailer = cut < sourceOf.size() ? sourceOf[cut] : hexEnd;
    } else {
        trailer = clearEnd + cut;
    }
    std::vector<unsigned char> pfb;
    pfb.reserve(bytes.size() + 32);
    pfbAppendSegment(pfb, 1, bytes.data(), clearEnd);
    pfbAppendSegment(pfb, 2, binary.data(), cut);
    pfbAppendSegment(pfb, 1, bytes.data() + trailer, bytes.size() - trailer);
    pfb.push_back(0x80);
    pfb.push_back(0x03);
    bytes.swap(pfb);
    return true;
}

// ----- The parser -----------------------------------------------------------------------

CPFBFileParser::CPFBFileParser(std::vector<unsigned char> bytes, const KV::CUnicodeString& fontName)
    : source(std::make_unique<KV::CMemoryFile>(bytes.data(), static_cast<int>(bytes.size()))), fontName(fontName)
{
    // Segment offsets and token positions are kept as int throughout the parser, which sets this
    // limit.
    KV_ASSERT(bytes.size() <= 0x7FFFFFFF);
}

CPFBFileParser::CPFBFileParser(const KV::CUnicodeString& fileName)
    : source(std::make_unique<KV::CFile>(fileName, KV::CFile::OM_Read)), namedFile(true), fontName(fileName)
{
}

// The parsing methods carry on after a call as if it never returns: the values they tested are
// used unchecked on the next lines. The error names the file when the font was opened by name,
// else the font name given with the bytes.
void CPFBFileParser::Fail() const
{
    KV::GenerateCheck(pfbUnsupportedFont, namedFile ? source->GetFileName() : fontName);
}

// Segments count from 1: clear text, private part, trailer. After ParseSegments the second one
// holds decrypted bytes, and it stays so until a write encrypts it in place.
const std::vector<unsigned char>& CPFBFileParser::GetSegment(int number) const
{
    KV_ASSERT(number >= 1 && number <= 3);
    return segments[number - 1].Bytes;
}

// Must run once, before any method that reads or changes the font. The offsets are those of the
// font within the source, which lets a font be read out of a larger file; the parsed flag is set
// only after the last check has passed.
void CPFBFileParser::ParseSegments(std::int64_t start, std::int64_t end)
{
    KV_ASSERT(!parsed && !written);
    const std::int64_t fileLength = source->GetLength();
    const std::int64_t until = end == WholeFile ? fileLength : end;
    if (start < 0 || start > fileLength) {
        Fail();
    }
    source->Seek(start, KV::CFile::SO_Begin);
    for (int headers = 1;; ++headers) {
        unsigned char header[6] = {};
        // A fifth header, or one that is not there, is damage.
        if (headers > 4 || source->Read(header, 2) != 2 || header[0] != 0x80) {
            Fail();
        }
        const int type = header[1];
        if (type == 3) {
            // The end marker: the font must end at or beyond its end offset.
            if (source->GetPosition() < until) {
                Fail();
            }
            break;
        }
        if (source->Read(header + 2, 4) != 4) {
            Fail();
        }
        const std::uint32_t length = pfbReadLength(header);
        if (type != 1 && type != 2) {
            continue;
        }
        // Three data segments at most, clear, binary, clear: a split part is
        // the caller's to join first (ConvertType1ToPfb), and what reaches
        // here unjoined (an archive's font, say) is damaged data.
        if (headers > 3 || type != (headers == 2 ? 2 : 1)) {
            Fail();
        }
        // Checked before the buffer is resized, so a damaged length does not lead to a huge
        // allocation.
        if (length > fileLength - source->GetPosition()) {
            Fail();
        }
        CSegment& segment = segments[headers - 1];
        std::memcpy(segment.Header, header, sizeof header);
        segment.Bytes.resize(length);
        if (length > 0 && source->Read(segment.Bytes.data(), static_cast<int>(length)) != static_cast<int>(length)) {
            Fail();
        }
        segment.Present = true;
    }
    // An end marker that comes too early, for example right after the clear text, leaves segments
    // unfilled; the methods below count on all three.
    for (const CSegment& segment : segments) {
        if (!segment.Present) {
            Fail();
        }
    }
    // "eexec" and at most a line end close the clear text.
    const std::vector<unsigned char>& clear = segments[0].Bytes;
    // Seven bytes are the five of "eexec" and a line end of up to two, so in a text of 1000 bytes
    // the word must start at 993 or later.
    const int from = clear.size() > 7 ? static_cast<int>(clear.size()) - 7 : 0;
    const int eexec = FindText(clear, "eexec", from);
    if (eexec < 0 || clear.size() - static_cast<std::size_t>(eexec) - 5 > 2) {
        Fail();
    }
    // Decrypted in place: from here on the glyph methods search and cut plain text, and the bytes
    // in memory are not what a font file holds until EncryptPrivatePart has run.
    Type1Decrypt(segments[1].Bytes.data(), segments[1].Bytes.size(), pfbPrivateKey);
    parsed = true;
}

// ----- Text and tokens ----------------------------------------------------------------------

int CPFBFileParser::FindText(const std::vector<unsigned char>& segment, const char* text, int from)
{
    const std::size_t length = std::strlen(text);
    // A negative start would turn into a huge offset in the cast below. Callers pass on the result
    // of an earlier search or a token end, and a start beyond the text simply finds nothing.
    if (from < 0 || length == 0 || segment.size() < length) {
        return -1;
    }
    for (std::size_t at = static_cast<std::size_t>(from); at + length <= segment.size(); ++at) {
        // Compares raw bytes without regard to token borders, so a match may lie inside a longer
        // word. Where that matters the caller checks the byte that follows or reads tokens
        // instead.
        if (std::memcmp(segment.data() + at, text, length) == 0) {
            return static_cast<int>(at);
        }
    }
    return -1;
}

// Returns the next token as a half-open range and moves the position to its end. Comments and
// strings get no special treatment: "(Foo Bar)" comes out as two tokens, "(Foo" and "Bar)".
CPFBFileParser::CToken CPFBFileParser::NextToken(const std::vector<unsigned char>& segment, int& at) const
{
    const int size = static_cast<int>(segment.size());
    while (at < size && pfbIsSpace(segment[static_cast<std::size_t>(at)])) {
        ++at;
    }
    // Running out of text where a token must follow: the font is damaged
    // (outside data; not a fault of the caller).
    if (at >= size) {
        Fail();
    }
    CToken token;
    token.Start = at;
    const unsigned char first = segment[static_cast<std::size_t>(at++)];
    // A closing character met first is a whole token of its own, so "]def" gives "]" and "def".
    if (!pfbClosesToken(first)) {
        while (at < size) {
            const unsigned char c = segment[static_cast<std::size_t>(at)];
            if (pfbIsSpace(c) || pfbEndsToken(c)) {
                break;
            }
            ++at;
            if (pfbClosesToken(c)) {
                break;
            }
        }
    }
    token.End = at;
    return token;
}

bool CPFBFileParser::TokenIs(const std::vector<unsigned char>& segment, const CToken& token, const char* text) const
{
    const std::size_t length = std::strlen(text);
    return static_cast<std::size_t>(token.End - token.Start) == length
        && std::memcmp(segment.data() + token.Start, text, length) == 0;
}

KV::CString CPFBFileParser::TokenText(const std::vector<unsigned char>& segment, const CToken& token) const
{
    return KV::CString(reinterpret_cast<const char*>(segment.data() + token.Start), token.End - token.Start);
}

int CPFBFileParser::ParseDecimal(const std::vector<unsigned char>& segment, const CToken& token) const
{
    const int length = token.End - token.Start;
    // Nine digits at most keep the value below 1000000000, which fits an int, so the loop needs no
    // overflow check.
    if (length < 1 || length > 9) {
        Fail();
    }
    int value = 0;
    for (int i = token.Start; i < token.End; ++i) {
        const unsigned char c = segment[static_cast<std::size_t>(i)];
        if (c < '0' || c > '9') {
            Fail();
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// Finds the value between a key and its "def" or "readonly def", without brackets or leading
// slash. In "/FontName /Foo def" the value is "Foo", and position and length cover just those
// three bytes, so SetFontName can replace them and leave the slash.
CPFBFileParser::CKeyValue CPFBFileParser::GetKeyValue(const char* key) const
{
    KV_ASSERT(parsed);
    const std::vector<unsigned char>& clear = segments[0].Bytes;
    const int keyAt = FindText(clear, key, 0);
    if (keyAt < 0) {
        Fail();
    }
    const int valueStart = keyAt + static_cast<int>(std::strlen(key));
    int at = valueStart;
    int valueEnd = valueStart;
    for (;;) {
        const CToken token = NextToken(clear, at);
        if (TokenIs(clear, token, "def")) {
            break;
        }
        if (TokenIs(clear, token, "readonly")) {
            if (!TokenIs(clear, NextToken(clear, at), "def")) {
                Fail();
            }
            break;
        }
        // Moves only past tokens that belong to the value, so the closing "def" or "readonly"
        // stays out of it.
        valueEnd = token.End;
    }
    KV::CString value(reinterpret_cast<const char*>(clear.data() + valueStart), valueEnd - valueStart);
    value.Trim();
    if (!value.IsEmpty() && value[0] == '(') {
        const int close = value.Find(')');
        // The first closing bracket must be the last character. "(A (B) C)" has its first one at
        // index 5 of 9 characters and is refused, since nested brackets are not resolved here.
        if (close != value.Length() - 1) {
            Fail();
        }
        value = value.Mid(1, value.Length() - 2);
        value.Trim();
    }
    if (!value.IsEmpty() && value[0] == '/') {
        value = value.Mid(1);
    }
    if (value.IsEmpty()) {
        Fail();
    }
    // The value is looked up again as a C string below: a NUL in it would cut
    // that search short.
    for (int i = 0; i < value.Length(); ++i) {
        if (value[i] == '\0') {
            Fail();
        }
    }
    CKeyValue result;
    result.Value = value;
    // Searched from the end of the key, because the same text may also stand earlier in the font,
    // for instance in a leading comment.
    result.Position = FindText(clear, value.Ptr(), valueStart);
    result.Length = value.Length();
    KV_ASSERT(result.Position >= 0);
    return result;
}

KV::CString CPFBFileParser::GetFontName() const
{
    return GetKeyValue("/FontName").Value;
}

KV::CString CPFBFileParser::GetFullName() const
{
    return GetKeyValue("/FullName").Value;
}

// Takes the name without a slash. The replacement may be longer or shorter, which shifts
// everything behind it in the clear text; the encoding methods are unaffected because they read
// their entries anew on each call.
void CPFBFileParser::SetFontName(const KV::CString& name)
{
    KV_ASSERT(!written && !name.IsEmpty());
    const CKeyValue current = GetKeyValue("/FontName");
    if (current.Value == name) {
        return;
    }
    std::vector<unsigned char>& clear = segments[0].Bytes;
    const auto at = clear.begin() + current.Position;
    clear.erase(at, at + current.Length);
    // The insertion point is computed afresh, as the erase has invalidated the earlier iterator.
    clear.insert(clear.begin() + current.Position, name.Ptr(), name.Ptr() + name.Length());
    SetHeaderLength(1);
}

// ----- Encoding --------------------------------------------------------------------------

bool CPFBFileParser::ReadEncodingEntries(std::vector<CEntry>& entries, KV::CString* named) const
{
    // Returns true for an encoding given as an array, even one without entries, and false for one
    // given by name, which goes to the optional output. Entry names keep their slash, as in the
    // glyph dictionary.
    KV_ASSERT(parsed);
    entries.clear();
    const std::vector<unsigned char>& clear = segments[0].Bytes;
    const int key = FindText(clear, "/Encoding", 0);
    if (key < 0 || static_cast<std::size_t>(key) + 9 >= clear.size() || clear[static_cast<std::size_t>(key) + 9] != ' ') {
        Fail();
    }
    int at = key + 9;
    const CToken size = NextToken(clear, at);
    bool numeric = true;
    for (int i = size.Start; i < size.End; ++i) {
        numeric = numeric && clear[static_cast<std::size_t>(i)] >= '0' && clear[static_cast<std::size_t>(i)] <= '9';
    }
    // A size made of digits means an array; anything else, such as "StandardEncoding", is the name
    // of a predefined encoding.
    if (!numeric) {
        if (named != nullptr) {
            *named = TokenText(clear, size);
        }
        return false;
    }
    const int declared = ParseDecimal(clear, size);
    // Searching for the first "dup" jumps over whatever prepares the array between its size and
    // its entries, such as a loop that fills it with .notdef.
    const int firstDup = FindText(clear, "dup", size.End);
    if (firstDup < 0) {
        return true; // an array of .notdef only
    }
    int previousEnd = firstDup;
    // The white space before the first entry is counted as part of it, as it is for the later
    // ones, so a removed entry takes its line break along.
    while (previousEnd > size.End && pfbIsSpace(clear[static_cast<std::size_t>(previousEnd) - 1])) {
        --previousEnd;
    }
    at = firstDup;
    while (static_cast<int>(entries.size()) < declared) {
        int next = at;
        const CToken dup = NextToken(clear, next);
        if (!TokenIs(clear, dup, "dup")) {
            break;
        }
        CEntry entry;
        // Each entry starts where the one before it ended, so the entries cover their part of the
        // text without gaps. RemoveEntries relies on this when it copies only the kept ones.
        entry.From = previousEnd;
        entry.Code = ParseDecimal(clear, NextToken(clear, next));
        entry.Name = TokenText(clear, NextToken(clear, next));
        const CToken put = NextToken(clear, next);
        if (!TokenIs(clear, put, "put")) {
            Fail();
        }
        entry.End = put.End;
        previousEnd = put.End;
        entries.push_back(entry);
        at = next;
    }
    return true;
}

// Fills the glyph name per code, without slash, and adds the characters to the set without
// clearing it first. False means an encoding name that is not known here; the names are then those
// of StandardEncoding.
bool CPFBFileParser::GetEncoding(KV::CUnicodeSet& values, KV::CString names[256]) const
{
    const CAdobeGlyphList& list = GetAdobeGlyphList();
    std::vector<CEntry> entries;
    KV::CString named;
    if (!ReadEncodingEntries(entries, &named)) {
        bool known = true;
        if (named == KV::CString("ISOLatin1Encoding")) {
            FillEncodingGlyphNames(PE_IsoLatin1, names);
        } else {
            known = named == KV::CString("StandardEncoding");
            FillEncodingGlyphNames(PE_Standard, names);
        }
        for (int code = 0; code < 256; ++code) {
            if (!names[code].IsEmpty()) {
                if (const std::uint16_t value = GlyphNameToUnicode(names[code], list)) {
                    values.Include(value);
                }
            }
        }
        return known;
    }
    for (int code = 0; code < 256; ++code) {
        // The array sets only the codes it lists, so names left over from the caller must go
        // first.
        names[code].Empty();
    }
    for (const CEntry& entry : entries) {
        const KV::CString name = entry.Name.Length() > 0 && entry.Name[0] == '/' ? entry.Name.Mid(1) : entry.Name;
        if (const std::uint16_t value = GlyphNameToUnicode(name, list)) {
            values.Include(value);
        }
        if (entry.Code < 256) {
            // When a code is listed twice the later name replaces the earlier one, while the
            // characters of both stay in the set.
            names[entry.Code] = name;
        }
    }
    return true;
}

// Gives pairs of code and name in the order of the array, as "32 /space 65 /A " with a blank at
// the end. A named encoding yields an empty text.
KV::CString CPFBFileParser::GetEncodingDifferences() const
{
    std::vector<CEntry> entries;
    KV::CString text;
    if (!ReadEncodingEntries(entries, nullptr)) {
        return text;
    }
    for (const CEntry& entry : entries) {
        text += KV::CString(std::to_string(entry.Code).c_str());
        text += ' ';
        text += entry.Name;
        text += ' ';
    }
    return text;
}

// ----- CharStrings and subsets ------------------------------------------------------------------

void CPFBFileParser::ReadCharStrings(std::vector<CEntry>& entries) const
{
    // Reads entries of the form "/A 50 RD", one blank, 50 bytes of data, "ND". The data can
    // contain any byte, including blanks and slashes, so it is skipped by its length and never
    // read as tokens.
    KV_ASSERT(parsed);
    entries.clear();
    const std::vector<unsigned char>& plain = segments[1].Bytes;
    const int key = FindText(plain, "/CharStrings", 0);
    if (key < 0 || static_cast<std::size_t>(key) + 12 >= plain.size() || plain[static_cast<std::size_t>(key) + 12] != ' ') {
        Fail();
    }
    int at = key + 12;
    const int count = ParseDecimal(plain, NextToken(plain, at));
    for (const char* word : {"dict", "dup", "begin"}) {
        if (!TokenIs(plain, NextToken(plain, at), word)) {
            Fail();
        }
    }
    // The first entry begins right after "begin", so here too the entries adjoin each other as
    // RemoveEntries needs.
    int previousEnd = at;
    entries.reserve(static_cast<std::size_t>(count));
    while (static_cast<int>(entries.size()) < count) {
        int next = at;
        const CToken name = NextToken(plain, next);
        // A dictionary cut down before keeps its declared count.
        if (TokenIs(plain, name, "end")) {
            break;
        }
        if (plain[static_cast<std::size_t>(name.Start)] != '/') {
            Fail();
        }
        CEntry entry;
        entry.From = previousEnd;
        entry.Name = TokenText(plain, name);
        const int length = ParseDecimal(plain, NextToken(plain, next));
        if (!TokenIs(plain, NextToken(plain, next), "RD")) {
            Fail();
        }
        // One space, then the charstring.
        if (length >= static_cast<int>(plain.size()) - next) {
            Fail();
        }
        entry.DataStart = next + 1;
        entry.DataLength = length;
        next += length + 1;
        const CToken nd = NextToken(plain, next);
        if (!TokenIs(plain, nd, "ND")) {
            Fail();
        }
        entry.End = nd.End;
        previousEnd = nd.End;
        entries.push_back(entry);
        at = next;
    }
}

// Copies the text before the first entry, the kept entries and the text after the last one. The
// declared counts in the text are not adjusted, all entry offsets are void afterwards, and the
// caller has to renew the segment's header length.
void CPFBFileParser::RemoveEntries(std::vector<unsigned char>& segment, const std::vector<CEntry>& entries,
    const std::vector<bool>& keep)
{
    if (entries.empty()) {
        return;
    }
    std::vector<unsigned char> result;
    result.reserve(segment.size());
    const auto begin = segment.begin();
    result.insert(result.end(), begin, begin + entries.front().From);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (keep[i]) {
            result.insert(result.end(), begin + entries[i].From, begin + entries[i].End);
        }
    }
    result.insert(result.end(), begin + entries.back().End, segment.end());
    segment.swap(result);
}

int CPFBFileParser::ReadLenIV() const
{
    const std::vector<unsigned char>& plain = segments[1].Bytes;
    const int key = FindText(plain, "/lenIV", 0);
    if (key < 0) {
        // Four is the Type 1 default for the number of random bytes in front of each charstring.
        return 4;
    }
    int at = key + 6;
    const CToken token = NextToken(plain, at);
    // A lone "-" is not taken as a sign; it reaches ParseDecimal as it is and fails there.
    const bool negative = token.End - token.Start > 1 && plain[static_cast<std::size_t>(token.Start)] == '-';
    CToken digits = token;
    if (negative) {
        ++digits.Start;
    }
    const int value = ParseDecimal(plain, digits);
    return negative ? -value : value;
}

// Steps through one glyph program, telling numbers from operators without drawing or following
// calls, until it meets the operator that composes an accented glyph. A program that breaks off in
// the middle of a number or an operator counts as having none.
bool CPFBFileParser::FindSeac(const CEntry& entry, int lenIV, int& base, int& accent) const
{
    std::vector<unsigned char> program(segments[1].Bytes.begin() + entry.DataStart,
        segments[1].Bytes.begin() + entry.DataStart + entry.DataLength);
    int at = 0;
    // A negative lenIV means the charstrings are not encrypted. Otherwise a copy is decrypted and
    // its first lenIV bytes are skipped; if the program is shorter than that, the loop does not
    // run at all.
    if (lenIV >= 0) {
        Type1Decrypt(program.data(), program.size(), pfbCharStringKey);
        at = lenIV;
    }
    const int size = static_cast<int>(program.size());
    std::vector<std::int32_t> stack;
    while (at < size) {
        const int v = program[static_cast<std::size_t>(at++)];
        if (v >= 32 && v <= 246) {
            // One-byte numbers: 32 gives -107, 139 gives 0 and 246 gives 107.
            stack.push_back(v - 139);
        } else if (v >= 247 && v <= 254) {
            if (at >= size) {
                return false;
            }
            const int w = program[static_cast<std::size_t>(at++)];
            // Two-byte numbers continue on both sides: 247 and 0 give 108, 250 and 255 give 1131,
            // 251 and 0 give -108, 254 and 255 give -1131.
            stack.push_back(v <= 250 ? (v - 247) * 256 + w + 108 : -(v - 251) * 256 - w - 108);
        } else if (v == 255) {
            if (size - at < 4) {
                return false;
            }
            std::uint32_t value = 0;
            for (int i = 0; i < 4; ++i) {
                // Four bytes with the highest first, unlike the segment lengths; collected
                // unsigned so that the shifts are well defined, then reinterpreted as signed.
                value = (value << 8) | program[static_cast<std::size_t>(at++)];
            }
            stack.push_back(static_cast<std::int32_t>(value));
        } else if (v == 12) {
            if (at >= size) {
                return false;
            }
            const int op = program[static_cast<std::size_t>(at++)];
            if (op == 6 && stack.size() >= 5) {
                // seac: asb adx ady bchar achar, codes of StandardEncoding.
                base = stack[stack.size() - 2];
                accent = stack[stack.size() - 1];
                return true;
            }
            // Operators use up their operands, so numbers left from an earlier one must not be
            // mistaken for the arguments of seac.
            stack.clear();
        } else {
            stack.clear();
        }
    }
    return false;
}

// Keeps glyphs by name (with slash) and, if a set is given, also by the character their name
// stands for. The entry offsets point into the private part, so every decision is made before the
// single removal at the end.
void CPFBFileParser::SubsetCharStrings(const std::vector<KV::CString>& keptNames, const KV::CUnicodeSet* values)
{
    std::vector<CEntry> entries;
    ReadCharStrings(entries);
    if (entries.empty()) {
        Fail();
    }
    std::set<std::string> keptSet;
    for (const KV::CString& name : keptNames) {
        keptSet.insert(name.Ptr());
    }
    const CAdobeGlyphList& list = GetAdobeGlyphList();
    std::vector<bool> keep(entries.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const KV::CString& name = entries[i].Name;
        // These two stay in every subset: .notdef is the glyph shown for codes without one, and
        // the space is kept by both callers in the encoding too.
        if (name == KV::CString("/.notdef") || name == KV::CString("/space") || keptSet.count(name.Ptr()) != 0) {
            keep[i] = true;
        } else if (values != nullptr) {
            const std::uint16_t value = GlyphNameToUnicode(name.Mid(1), list);
            keep[i] = value != 0 && values->Has(value);
        }
    }
    // An accented glyph built with seac draws two other glyphs, named by
    // their StandardEncoding codes: they stay with it, or the accented glyph
    // would print blank.
    const int lenIV = ReadLenIV();
    KV::CString standard[256];
    FillEncodingGlyphNames(PE_Standard, standard);
    std::set<std::string> components;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        int base = 0;
        int accent = 0;
        if (keep[i] && FindSeac(entries[i], lenIV, base, accent)) {
            for (const int code : {base, accent}) {
                if (code >= 0 && code < 256 && !standard[code].IsEmpty()) {
                    // The tables hold names without a slash and the dictionary with one. For an
                    // Aacute made of the codes 65 and 194 this adds "/A" and "/acute".
                    components.insert(std::string("/") + standard[code].Ptr());
                }
            }
        }
    }
    // A separate pass, because a component may stand before the accented glyph in the dictionary.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        keep[i] = keep[i] || components.count(entries[i].Name.Ptr()) != 0;
    }
    RemoveEntries(segments[1].Bytes, entries, keep);
    SetHeaderLength(2);
}

// Cuts the encoding to the given codes and then the glyphs to the names those codes had. A font
// with a named encoding is left whole.
void CPFBFileParser::SubsetByCodes(const KV::CBitSet<256>& codes)
{
    KV_ASSERT(parsed && !written && !codes.IsEmpty());
    std::vector<CEntry> entries;
    if (!ReadEncodingEntries(entries, nullptr)) {
        return;
    }
    // An encoding of no entries, or none the codes keep, leaves no glyph to
    // subset: the font cannot serve these codes.
    if (entries.empty()) {
        Fail();
    }
    std::vector<bool> keep(entries.size(), false);
    std::vector<KV::CString> names;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int code = entries[i].Code;
        // The space code is kept without being asked for. An array may list codes beyond 255,
        // which the bit set cannot be asked about.
        if (code == 32 || (code < 256 && codes.Has(code))) {
            keep[i] = true;
            names.push_back(entries[i].Name);
        }
    }
    if (names.empty()) {
        Fail();
    }
    RemoveEntries(segments[0].Bytes, entries, keep);
    SetHeaderLength(1);
    // Without a character set the glyphs are chosen by name alone, so a glyph whose name has no
    // Unicode value survives if its code is used.
    SubsetCharStrings(names, nullptr);
}

// Chooses by character instead of code: the encoding entries and the glyphs are tested separately
// against the same set, so a glyph that no code refers to stays if its character is wanted.
void CPFBFileParser::SubsetByUnicode(const KV::CUnicodeSet& values)
{
    KV_ASSERT(parsed && !written && !values.IsEmpty());
    std::vector<CEntry> entries;
    if (!ReadEncodingEntries(entries, nullptr)) {
        // A named encoding (StandardEncoding) stays as it is; the glyphs are
        // cut all the same, by their names: a subset is what it is named.
        SubsetCharStrings({}, &values);
        return;
    }
    const CAdobeGlyphList& list = GetAdobeGlyphList();
    std::vector<bool> keep(entries.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const KV::CString& name = entries[i].Name;
        // A bare "/" has no name behind it and counts as no character.
        const std::uint16_t value = name.Length() > 1 ? GlyphNameToUnicode(name.Mid(1), list) : 0;
        keep[i] = entries[i].Code == 32 || (value != 0 && values.Has(value));
    }
    RemoveEntries(segments[0].Bytes, entries, keep);
    SetHeaderLength(1);
    SubsetCharStrings({}, &values);
}

// ----- Writing -----------------------------------------------------------------------------

void CPFBFileParser::SetHeaderLength(int number)
{
    CSegment& segment = segments[number - 1];
    const std::size_t length = segment.Bytes.size();
    for (int i = 0; i < 4; ++i) {
        // Same byte order as pfbReadLength. The marker and type in the first two bytes remain as
        // ParseSegments read them.
        segment.Header[2 + i] = static_cast<unsigned char>(length >> (8 * i));
    }
}

// Rotates the sum left by 5 bits and mixes in each byte of the private part; the clear text, and
// with it the font name, has no influence. The result changes once a write has encrypted that
// part, so it has to be taken before.
std::uint32_t CPFBFileParser::ComputeDataHash() const
{
    KV_ASSERT(parsed);
    std::uint32_t h = 0;
    for (const unsigned char b : segments[1].Bytes) {
        h = b ^ ((h << 5) | (h >> 27));
    }
    return h;
}

// Works in place and is not repeatable, as a second run would encrypt the cipher bytes again. Both
// writers set the written flag first, and their assertion on it rules that out.
void CPFBFileParser::EncryptPrivatePart()
{
    Type1Encrypt(segments[1].Bytes.data(), segments[1].Bytes.size(), pfbPrivateKey);
}

// Writes the clear text and the encrypted private part without segment headers, and reports the
// length of each part, which a PDF font stream has to state. The object cannot be changed or
// written again afterwards.
void CPFBFileParser::WriteForPdf(int lengths[3], KV::CArchive& archive)
{
    KV_ASSERT(parsed && !written);
    written = true;
    EncryptPrivatePart();
    for (int i = 0; i < 2; ++i) {
        const std::vector<unsigned char>& bytes = segments[i].Bytes;
        archive.Write(bytes.data(), static_cast<int>(bytes.size()));
        lengths[i] = static_cast<int>(bytes.size());
    }
    // The trailer is left out of the embedded font, so its length is zero.
    lengths[2] = 0;
}

// With headers the result is a PFB with its private part encrypted; without them the three parts
// follow each other bare, the private one as decrypted text. Either way this is the last use of
// the object.
void CPFBFileParser::WriteFontFile(KV::CFile& file, bool withHeaders)
{
    KV_ASSERT(parsed && !written);
    written = true;
    if (withHeaders) {
        EncryptPrivatePart();
    }
    for (int i = 0; i < 3; ++i) {
        const std::vector<unsigned char>& bytes = segments[i].Bytes;
        if (withHeaders) {
            SetHeaderLength(i + 1);
            file.Write(segments[i].Header, 6);
        }
        file.Write(bytes.data(), static_cast<int>(bytes.size()));
    }
    if (withHeaders) {
        const unsigned char endMarker[2] = {0x80, 0x03};
        file.Write(endMarker, 2);
    }
}

// Builds a file name without folder or extension: "../a/b" becomes "a_b", and a name with nothing
// usable in it becomes "font".
KV::CString CPFBFileParser::MakeFontFileStem(const KV::CString& fontName)
{
    // The name comes from the font file: a part of it must not climb out of
    // the folder or name another one, so separators join plain parts.
    KV::CString stem;
    KV::CString part;
    // Ends the current part: empty parts, "." and ".." are dropped, the others are joined with an
    // underscore. It also has to run after the loop, since the last part has no separator behind
    // it.
    const auto flush = [&] {
        if (!part.IsEmpty() && part != KV::CString(".") && part != KV::CString("..")) {
            if (!stem.IsEmpty()) {
                stem += '_';
            }
            stem += part;
        }
        part.Empty();
    };
    for (int i = 0; i < fontName.Length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(fontName[i]);
        if (c == '/' || c == '\\') {
            flush();
        } else {
            // Control characters become underscores; other bytes, including those above 0x7F, pass
            // through unchanged.
            part += c < 0x20 || c == 0x7F ? '_' : static_cast<char>(c);
        }
    }
    flush();
    if (stem.IsEmpty()) {
        stem = "font";
    }
    // Room for the extension within a file name's 255 bytes.
    return stem.Length() > 200 ? stem.Left(200) : stem;
}

KV::CUnicodeString CPFBFileParser::WriteFontFile(const KV::CUnicodeString& folder, bool withHeaders)
{
    // The name is read from the clear text, so a name given by SetFontName also decides the file
    // name.
    const KV::CString stem = MakeFontFileStem(GetFontName());
    KV::CUnicodeString name = KV::AnsiToUnicode(stem.Ptr());
    name += withHeaders ? u".pfb" : u".pfa";
    const KV::CUnicodeString path = KV::FileSystem::MergeName(folder, name);
    KV::CFile file(path, KV::CFile::OM_Write | KV::CFile::OM_Create);
    WriteFontFile(file, withHeaders);
    file.Close();
    return path;
}
