// The export tools: field names, three-decimal numbers, code pages, CJK blocks.
#include "ExportTools.h"

#include "DocumentModel/NodeNames.h"
#include "Form/Block.h"
#include "kv/Errors.h"
#include "lang/CodePages.h"
#include "lang/UnicodeScripts.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <string>

namespace ExportTools {

namespace {

KV::CUnicodeString fieldUidOf(IBlock* block)
{
    auto* shellBlock = dynamic_cast<CShellBlock*>(block);
    return shellBlock != nullptr ? shellBlock->GetFieldUid() : KV::CUnicodeString();
}

// The field UID as a part of an NCName: a character that may not stand in
// one (":" included, and every character outside the Basic Multilingual
// Plane) becomes "_" and its code point in upper-case hexadecimal.
KV::CUnicodeString ncNamePart(const KV::CUnicodeString& uid)
{
    KV::CUnicodeString part;
    const int length = uid.Length();
    for (int i = 0; i < length; ++i) {
        const char16_t unit = uid[i];
        if (unit != u':' && IsXmlNameChar(unit)) {
            part += unit;
            continue;
        }
        char32_t code = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && uid[i + 1] >= 0xDC00 && uid[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (uid[i + 1] - 0xDC00);
            ++i;
        }
        char hex[16];
        std::snprintf(hex, sizeof hex, "_%X", static_cast<unsigned>(code));
        part += KV::CUnicodeString::FromUtf8(hex);
    }
    return part;
}

} // namespace

KV::CUnicodeString MakeExportFieldName(IBlock* block)
{
    KV_ASSERT(block != nullptr);
    const KV::CUnicodeString uid = fieldUidOf(block);
    KV::CUnicodeString name;
    if (uid.IsEmpty()) {
        // Every unbound block once shared one name, so fields collided in the
        // PDF and InfoPath forms; the block's id keeps them apart.
        name = KV::CUnicodeString(u"VM_staticField_") + block->GetIdText();
    } else {
        // The UID goes in as a valid name part: a UID such as "a b" or "x&y"
        // would make element names no XML reader accepts.
        name = KV::CUnicodeString(u"VM_field_") + ncNamePart(uid);
    }
    if (IBlocksGroup* parent = block->GetParent()) {
        int before = 0;
        for (int i = 0; i < parent->GetMemberCount(); ++i) {
            IBlock* member = parent->GetMember(i);
            if (member == block) {
                break;
            }
            if (member != nullptr && fieldUidOf(member) == uid) {
                ++before;
            }
        }
        name = name + KV::CUnicodeString(u"_") + KV::CUnicodeString::FromUtf8(std::to_string(before));
    }
    return name;
}

KV::CString FormatFixed3(double x)
{
    char text[32];
    return KV::CString(text, FormatFixed3(x, text));
}

int FormatFixed3(double x, char* out)
{
    const double scaled = std::fabs(x) * 1000.0;
    if (!(scaled < 2147483647.0)) {
        KV_INTERNAL_ERROR();
    }
    // Half up on the absolute value: scaled + 0.5 is positive and below 2^31,
    // so cutting off its fraction is its floor, and the thousandths fit in 32
    // bits.
    const auto d = static_cast<std::uint32_t>(scaled + 0.5);
    // Written forwards, two digits at a time from a table: a content stream
    // holds thousands of these numbers, and printf's formatting cost more than
    // the rest of the page's writing.
    static constexpr char Pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                    "8081828384858687888990919293949596979899";
    char* p = out;
    if (x < 0) {
        *p++ = '-';
    }
    const std::uint32_t whole = d / 1000;
    const std::uint32_t fraction = d - whole * 1000;
    if (whole < 10) {
        *p++ = static_cast<char>('0' + whole);
    } else if (whole < 100) {
        std::memcpy(p, Pairs + 2 * whole, 2);
        p += 2;
    } else if (whole < 1000) {
        *p++ = static_cast<char>('0' + whole / 100);
        std::memcpy(p, Pairs + 2 * (whole % 100), 2);
        p += 2;
    } else if (whole < 10000) {
        std::memcpy(p, Pairs + 2 * (whole / 100), 2);
        std::memcpy(p + 2, Pairs + 2 * (whole % 100), 2);
        p += 4;
    } else {
        p = std::to_chars(p, out + 32, whole).ptr;
    }
    *p++ = '.';
    *p++ = static_cast<char>('0' + fraction / 100);
    std::memcpy(p, Pairs + 2 * (fraction % 100), 2);
    p += 2;
    return static_cast<int>(p - out);
}

int GetLatinCodePage()
{
    static const int latin = CodePages::GetId(KV::CUnicodeString(u"Latin"));
    return latin;
}

const CCjkCollectionCodePages& GetCjkCollectionCodePages()
{
    static const CCjkCollectionCodePages pages = [] {
        CCjkCollectionCodePages result{};
        result.last = CodePages::GetLastUserCodePage();
        for (int i = 0; i < 7; ++i) {
            result.ids[static_cast<std::size_t>(i)] = result.last + 1 + i;
        }
        result.rangeStart = result.ids[0];
        result.rangeEnd = result.ids[6] + 1;
        return result;
    }();
    return pages;
}

bool IsCjkCollectionCodePage(int codePage)
{
    const CCjkCollectionCodePages& pages = GetCjkCollectionCodePages();
    return codePage >= pages.rangeStart && codePage < pages.rangeEnd;
}

const std::array<CCjkUnicodeBlock, 10>& GetCjkUnicodeBlocks()
{
    static const std::array<CCjkUnicodeBlock, 10> blocks = [] {
        std::array<CCjkUnicodeBlock, 10> result = {{
            {"CJKRadicalsSupplement", 0, 0},
            {"IdeographicDescriptionCharacters", 0, 0},
            {"CJKSymbolsAndPunctuation", 0, 0},
            {"Hiragana", 0, 0},
            {"Katakana", 0, 0},
            {"CJKCompatibility", 0, 0},
            {"CJKUnifiedIdeographsExtensionA", 0, 0},
            {"CJKUnifiedIdeographs", 0, 0},
            {"CJKCompatibilityIdeographs", 0, 0},
            {"CJKCompatibilityForms", 0, 0},
        }};
        for (CCjkUnicodeBlock& block : result) {
            const bool found = UnicodeScripts::GetRange(UnicodeScripts::GetId(block.name), block.first, block.last);
            KV_ASSERT(found);
        }
        return result;
    }();
    return blocks;
}

bool IsInCjkUnicodeBlock(char32_t ch)
{
    for (const CCjkUnicodeBlock& block : GetCjkUnicodeBlocks()) {
        if (ch >= block.first && ch <= block.last) {
            return true;
        }
    }
    return false;
}

} // namespace ExportTools
