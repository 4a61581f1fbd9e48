// Hunspell dictionaries: opening, word checks and the alphabet of the words.
#include "HunspellDictionary.h"

#include "kv/Errors.h"

#include "SpellerModule.h"
#include "pdflib/ModuleFiles.h"

#include <dlfcn.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace Morphology {

namespace {

bool isUtf8(const std::string& encoding)
{
    return encoding == "UTF-8" || encoding == "utf-8" || encoding == "UTF8";
}

// The affix file of a word list: the same name with the extension ".aff".
KV::CUnicodeString affixPath(const KV::CUnicodeString& dicPath)
{
    const int dot = dicPath.ReverseFind(u'.');
    const int slash = dicPath.ReverseFind(u'/');
    const KV::CUnicodeString stem = dot > slash ? dicPath.Left(dot) : dicPath;
    return stem + u".aff";
}

void requireFile(const KV::CUnicodeString& path)
{
    std::ifstream file(path.ToUtf8(), std::ios::binary);
    if (!file) {
        KV::ThrowFileException(KV::FE_NotFound, path);
    }
}

// The fields of a line, split at blanks and tabs.
std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t\r", at);
        if (start == std::string_view::npos) {
            break;
        }
        const std::size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
        fields.push_back(line.substr(start, end - start));
        at = end;
    }
    return fields;
}

// A word list entry without its flags ("word/flags") and its morphological
// fields; "\/" stands for a slash inside the word.
std::string_view entryWord(std::string_view line)
{
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t' || c == ' ' || c == '\r' || (c == '/' && (i == 0 || line[i - 1] != '\\'))) {
            return line.substr(0, i);
        }
    }
    return line;
}

} // namespace

CDictionaryCodec::CDictionaryCodec(const std::string& encoding)
{
    if (isUtf8(encoding)) {
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    converter = ucnv_open(encoding.c_str(), &status);
    if (U_FAILURE(status)) {
        // An encoding ICU does not know: read the bytes as Latin-1 rather
        // than refuse the dictionary.
        status = U_ZERO_ERROR;
        converter = ucnv_open("ISO-8859-1", &status);
    }
    if (U_FAILURE(status)) {
        KV_INTERNAL_ERROR();
    }
    status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
}

CDictionaryCodec::~CDictionaryCodec()
{
    if (converter != nullptr) {
        ucnv_close(converter);
    }
}

KV::CUnicodeString CDictionaryCodec::Decode(std::string_view bytes) const
{
    if (converter == nullptr) {
        return KV::CUnicodeString::FromUtf8(bytes);
    }
    std::u16string text(bytes.size() * 2 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(converter, text.data(), static_cast<int32_t>(text.size()), bytes.data(),
        static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) {
        return {};
    }
    return KV::CUnicodeString(text.data(), length);
}

std::optional<std::string> CDictionaryCodec::Encode(const KV::CUnicodeString& text) const
{
    if (converter == nullptr) {
        return text.ToUtf8();
    }
    std::string bytes(static_cast<std::size_t>(text.Length()) * 4 + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(converter);
    const int32_t length = ucnv_fromUChars(converter, bytes.data(), static_cast<int32_t>(bytes.size()), text.Ptr(),
        text.Length(), &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(length));
    return bytes;
}

namespace {

using TCreateSpeller = decltype(&VelmoraSpellerCreate);

// Hunspell lives in a module loaded with the first dictionary: only patterns
// that name a dictionary need it.
TCreateSpeller loadSpellerModule()
{
    return reinterpret_cast<TCreateSpeller>(
        PdfLib::OpenModuleEntry(VELMORA_SPELLER_MODULE, VELMORA_SPELLER_CREATE, "dictionaries"));
}

} // namespace

CHunspellDictionary::CHunspellDictionary(const KV::CUnicodeString& dicPath)
{
    const KV::CUnicodeString affPath = affixPath(dicPath);
    requireFile(dicPath);
    requireFile(affPath);
    // Tried once: a missing module stays missing for the process, and every
    // dictionary then fails to open as one whose files are missing.
    static const TCreateSpeller create = loadSpellerModule();
    if (create == nullptr) {
        KV::ThrowFileException(KV::FE_NotFound, dicPath);
    }
    speller.reset(create(affPath.ToUtf8().c_str(), dicPath.ToUtf8().c_str()));
    codec = std::make_unique<CDictionaryCodec>(speller->GetEncoding());
    collectAlphabet(dicPath.ToUtf8(), affPath.ToUtf8());
}

CHunspellDictionary::~CHunspellDictionary() = default;

bool CHunspellDictionary::CheckWord(const KV::CUnicodeString& text) const
{
    if (text.IsEmpty() || text.Length() > MaxWordLength) {
        return false;
    }
    const std::optional<std::string> bytes = codec->Encode(text);
    return bytes.has_value() && speller->Spell(*bytes);
}

// The characters of the word list's entries and of the affixes' texts, the
// word characters the affix file declares, and the other case of each.
void CHunspellDictionary::collectAlphabet(const std::string& dicPath, const std::string& affPath)
{
    std::ifstream dic(dicPath, std::ios::binary);
    std::string line;
    std::getline(dic, line); // the entry count
    while (std::getline(dic, line)) {
        addCharacters(entryWord(line));
    }
    std::ifstream aff(affPath, std::ios::binary);
    while (std::getline(aff, line)) {
        const std::vector<std::string_view> fields = splitFields(line);
        const bool isAffixRule = fields.size() >= 5 && (fields[0] == "PFX" || fields[0] == "SFX");
        if (isAffixRule && fields[3] != "0") {
            addCharacters(entryWord(fields[3]));
        }
    }
    for (const char16_t ch : speller->GetWordCharacters()) {
        alphabet.Include(ch);
    }
    KV::CUnicodeSet cased = alphabet;
    for (int ch = alphabet.FindNext(-1); ch >= 0; ch = alphabet.FindNext(ch)) {
        for (UChar32 other : {u_toupper(ch), u_tolower(ch)}) {
            if (other <= 0xFFFF) {
                cased.Include(static_cast<char16_t>(other));
            }
        }
    }
    alphabet = cased;
}

void CHunspellDictionary::addCharacters(std::string_view bytes)
{
    const KV::CUnicodeString text = codec->Decode(bytes);
    for (int i = 0; i < text.Length(); ++i) {
        alphabet.Include(text[i]);
    }
}

} // namespace Morphology
