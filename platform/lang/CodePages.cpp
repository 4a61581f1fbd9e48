// Code pages by name and number, and the translation of single bytes, over
// ICU's converters ("windows-1252" ...). Each code page's table of the 256
// single bytes is decoded once and both directions are answered from it, so
// that a character maps to a byte exactly when that byte decodes to it: there
// are no best-fit replacements.
#include "CodePages.h"
#include "OldLangInfo.h"

#include "kv/Errors.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

struct CCodePageInfo {
    int id;
    int charSet;          // the GDI character set
    bool multiByte;
    const char* message;  // the identifier of its display name
};

// The Windows code pages the program writes with, and their GDI character sets.
constexpr CCodePageInfo KnownCodePages[] = {
    {874, 222, false, "MSG_CODEPAGE_874"},
    {932, 128, true, "MSG_CODEPAGE_932"},
    {936, 134, true, "MSG_CODEPAGE_936"},
    {949, 129, true, "MSG_CODEPAGE_949"},
    {950, 136, true, "MSG_CODEPAGE_950"},
    {1250, 238, false, "MSG_CODEPAGE_1250"},
    {1251, 204, false, "MSG_CODEPAGE_1251"},
    {1252, 0, false, "MSG_CODEPAGE_1252"},
    {1253, 161, false, "MSG_CODEPAGE_1253"},
    {1254, 162, false, "MSG_CODEPAGE_1254"},
    {1255, 177, false, "MSG_CODEPAGE_1255"},
    {1256, 178, false, "MSG_CODEPAGE_1256"},
    {1257, 186, false, "MSG_CODEPAGE_1257"},
    {1258, 163, false, "MSG_CODEPAGE_1258"},
};

const CCodePageInfo* findInfo(int codePage)
{
    for (const CCodePageInfo& info : KnownCodePages) {
        if (info.id == codePage) {
            return &info;
        }
    }
    return nullptr;
}

// The single bytes of one code page, both ways.
struct CByteTable {
    bool valid = false;
    std::array<char16_t, 256> toUnicode{};
    std::unordered_map<char16_t, unsigned char> fromUnicode;
    KV::CUnicodeSet symbols;
};

void decodeBytes(UConverter* converter, CByteTable& table)
{
    for (int b = 1; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        UChar out[4] = {};
        UErrorCode status = U_ZERO_ERROR;
        ucnv_reset(converter);
        const int32_t length = ucnv_toUChars(converter, out, 4, &byte, 1, &status);
        // A lead byte alone is truncated and an undefined byte stops the
        // converter; some tables give SUB (U+001A) for an undefined byte.
        const bool substitute = out[0] == 0xFFFD || (out[0] == 0x1A && b != 0x1A);
        if (U_FAILURE(status) || length != 1 || out[0] == 0 || substitute) {
            continue;
        }
        table.toUnicode[static_cast<std::size_t>(b)] = out[0];
        // The first byte that decodes to a character encodes it.
        table.fromUnicode.emplace(out[0], static_cast<unsigned char>(b));
        table.symbols.Include(out[0]);
    }
}

const CByteTable& byteTable(int codePage)
{
    static std::map<int, std::unique_ptr<CByteTable>> tables;
    auto found = tables.find(codePage);
    if (found != tables.end()) {
        return *found->second;
    }
    auto table = std::make_unique<CByteTable>();
    if (findInfo(codePage) != nullptr) {
        const std::string name = "windows-" + std::to_string(codePage);
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(name.c_str(), &status);
        if (U_SUCCESS(status) && converter != nullptr) {
            status = U_ZERO_ERROR;
            ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
            decodeBytes(converter, *table);
            table->valid = true;
        }
        if (converter != nullptr) {
            ucnv_close(converter);
        }
    }
    return *tables.emplace(codePage, std::move(table)).first->second;
}

// Code page 0 translates single bytes as Windows-1252 (see the header).
int byteCodePage(int codePage)
{
    return codePage == 0 ? CodePages::LatinCodePage : codePage;
}

} // namespace

namespace CodePages {

int GetId(const KV::CUnicodeString& name)
{
    if (name == KV::CUnicodeString(u"Latin")) {
        return LatinCodePage;
    }
    // A decimal number of at most five digits, without sign or blanks.
    if (name.IsEmpty() || name.Length() > 5) {
        return 0;
    }
    int value = 0;
    for (int i = 0; i < name.Length(); ++i) {
        const char16_t ch = name[i];
        if (ch < u'0' || ch > u'9') {
            return 0;
        }
        value = value * 10 + (ch - u'0');
    }
    return value > 0 && value <= LastUserCodePage ? value : 0;
}

int GetLastUserCodePage()
{
    return LastUserCodePage;
}

bool IsValidId(int codePage)
{
    return findInfo(codePage) != nullptr && byteTable(codePage).valid;
}

std::vector<int> GetValidIds()
{
    std::vector<int> ids;
    for (const CCodePageInfo& info : KnownCodePages) {
        if (IsValidId(info.id)) {
            ids.push_back(info.id);
        }
    }
    return ids;
}

bool IsMultiByte(int codePage)
{
    return IsValidId(codePage) && findInfo(codePage)->multiByte;
}

bool CheckCodePageType(int codePage, int type)
{
    if (!IsValidId(codePage)) {
        return false;
    }
    switch (type) {
    case CPT_SingleByte:
        return !IsMultiByte(codePage);
    case CPT_MultiByte:
        return IsMultiByte(codePage);
    default:
        return false;
    }
}

int GetDefaultCharSetCode(int codePage)
{
    const CCodePageInfo* info = findInfo(codePage);
    return info != nullptr ? info->charSet : 1;
}

char GetDefaultChar(int)
{
    return '?';
}

const KV::CUnicodeSet& GetSymbols(int codePage)
{
    static const KV::CUnicodeSet none;
    return IsValidId(codePage) ? byteTable(codePage).symbols : none;
}

KV::CUnicodeString GetDisplayName(int codePage)
{
    const CCodePageInfo* info = findInfo(codePage);
    if (info != nullptr && KV::HasMessageText(info->message)) {
        return KV::MessageText(info->message);
    }
    return KV::UnicodeStr(codePage);
}

} // namespace CodePages

namespace OldLangInfoSupport {

int GetIdFromCode(int code)
{
    for (const CCodePageInfo& info : KnownCodePages) {
        if (info.charSet == code) {
            return info.id;
        }
    }
    return 0;
}

} // namespace OldLangInfoSupport

namespace Unicode {

unsigned char TranslateUnicodeToChar(char16_t ch, int codePage)
{
    const CByteTable& table = byteTable(byteCodePage(codePage));
    const auto found = table.fromUnicode.find(ch);
    return found != table.fromUnicode.end() ? found->second : 0;
}

char16_t TranslateCharToUnicode(unsigned char byte, int codePage)
{
    return byteTable(byteCodePage(codePage)).toUnicode[byte];
}

} // namespace Unicode
