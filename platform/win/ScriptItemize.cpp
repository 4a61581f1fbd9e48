// Itemizing and ordering: the script table, digit substitution settings, the
// split of a paragraph into items of one script and one bidirectional level
// (ICU's bidi algorithm and script property), the complexity test, and the
// visual order of runs.
#include "ScriptPrivate.h"

#include <unicode/ubidi.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace WinScript {

namespace {

// The properties table, one entry per script number, built once.
struct CScriptTable {
    std::vector<SCRIPT_PROPERTIES> entries;
    std::vector<const SCRIPT_PROPERTIES*> pointers;

    CScriptTable() : entries(static_cast<std::size_t>(USCRIPT_CODE_LIMIT) + 1, SCRIPT_PROPERTIES{})
    {
        static_assert(USCRIPT_CODE_LIMIT + 1 <= 0x400, "script numbers must fit the 10 bits of eScript");
        for (int number = 1; number < static_cast<int>(entries.size()); ++number) {
            const UScriptCode code = IcuScriptOf(number);
            entries[number].langid = LANG_NEUTRAL;
            entries[number].fComplex = IsComplexScript(code) ? 1 : 0;
            entries[number].fInvalidLogClust = HasInvalidClusters(code) ? 1 : 0;
        }
        for (const SCRIPT_PROPERTIES& entry : entries) {
            pointers.push_back(&entry);
        }
    }
};

const CScriptTable& scriptTable()
{
    static const CScriptTable table;
    return table;
}

} // namespace

int ScriptNumberOf(UScriptCode code)
{
    return code < 0 || code >= USCRIPT_CODE_LIMIT ? UndefinedScript : static_cast<int>(code) + 1;
}

UScriptCode IcuScriptOf(int number)
{
    return number <= 0 || number > USCRIPT_CODE_LIMIT ? USCRIPT_INVALID_CODE : static_cast<UScriptCode>(number - 1);
}

int ScriptCount()
{
    return USCRIPT_CODE_LIMIT + 1;
}

bool IsComplexScript(UScriptCode code)
{
    // Scripts whose letters are drawn one glyph per character from the
    // character map; every other script needs the shaper.
    switch (code) {
    case USCRIPT_INVALID_CODE:
    case USCRIPT_COMMON:
    case USCRIPT_UNKNOWN:
    case USCRIPT_LATIN:
    case USCRIPT_GREEK:
    case USCRIPT_CYRILLIC:
    case USCRIPT_ARMENIAN:
    case USCRIPT_GEORGIAN:
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_BOPOMOFO:
    case USCRIPT_YI:
    case USCRIPT_ETHIOPIC:
    case USCRIPT_CHEROKEE:
    case USCRIPT_CANADIAN_ABORIGINAL:
    case USCRIPT_OGHAM:
    case USCRIPT_RUNIC:
        return false;
    default:
        return true;
    }
}

bool HasInvalidClusters(UScriptCode code)
{
    switch (code) {
    case USCRIPT_THAI:
    case USCRIPT_LAO:
    case USCRIPT_DEVANAGARI:
    case USCRIPT_BENGALI:
    case USCRIPT_GURMUKHI:
    case USCRIPT_GUJARATI:
    case USCRIPT_ORIYA:
    case USCRIPT_TAMIL:
    case USCRIPT_TELUGU:
    case USCRIPT_KANNADA:
    case USCRIPT_MALAYALAM:
    case USCRIPT_SINHALA:
    case USCRIPT_TIBETAN:
    case USCRIPT_MYANMAR:
    case USCRIPT_KHMER:
        return true;
    default:
        return false;
    }
}

UScriptCode ScriptOfCodePoint(UChar32 c)
{
    if (c < 0x80) {
        return (c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? USCRIPT_LATIN : USCRIPT_COMMON;
    }
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode code = uscript_getScript(c, &status);
    return U_SUCCESS(status) ? code : USCRIPT_UNKNOWN;
}

bool IsMark(UChar32 c)
{
    const std::int32_t mask = U_GET_GC_MASK(c);
    return (mask & (U_GC_MN_MASK | U_GC_MC_MASK | U_GC_ME_MASK)) != 0;
}

bool IsInvisible(UChar32 c)
{
    return (U_GET_GC_MASK(c) & U_GC_CC_MASK) != 0 || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool IsComplexCodePoint(UChar32 c)
{
    // Latin-1, Latin Extended and IPA hold nothing complex.
    if (c < 0x0300) {
        return false;
    }
    if (IsMark(c) || c == 0x200C || c == 0x200D) {
        return true;
    }
    switch (u_charDirection(c)) {
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
    case U_ARABIC_NUMBER:
    case U_LEFT_TO_RIGHT_EMBEDDING:
    case U_LEFT_TO_RIGHT_OVERRIDE:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_OVERRIDE:
    case U_POP_DIRECTIONAL_FORMAT:
    case U_LEFT_TO_RIGHT_ISOLATE:
    case U_RIGHT_TO_LEFT_ISOLATE:
    case U_FIRST_STRONG_ISOLATE:
    case U_POP_DIRECTIONAL_ISOLATE:
        return true;
    default:
        break;
    }
    return IsComplexScript(ScriptOfCodePoint(c));
}

} // namespace WinScript

using namespace WinScript;

namespace {

// The deepest level an analysis holds (5 bits); deeper levels keep their parity.
BYTE clampLevel(UBiDiLevel level)
{
    return static_cast<BYTE>(level <= 31 ? level : 30 + (level & 1));
}

// Whether a text may hold anything that is not left to right: the bidi
// algorithm can be skipped for a left-to-right paragraph without it.
bool mayHoldRightToLeft(const WCHAR* text, int count)
{
    for (int i = 0; i < count; ++i) {
        if (text[i] >= 0x0590) {
            return true;
        }
    }
    return false;
}

// The resolved embedding level of every code unit.
bool resolveLevels(const WCHAR* text, int count, UBiDiLevel paragraphLevel, std::vector<BYTE>& levels)
{
    levels.assign(static_cast<std::size_t>(count), paragraphLevel);
    if (paragraphLevel == 0 && !mayHoldRightToLeft(text, count)) {
        return true;
    }
    struct CCloser {
        void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
    };
    thread_local std::unique_ptr<UBiDi, CCloser> bidi(ubidi_open());
    if (!bidi) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    ubidi_setPara(bidi.get(), text, count, paragraphLevel, nullptr, &status);
    const UBiDiLevel* resolved = U_SUCCESS(status) ? ubidi_getLevels(bidi.get(), &status) : nullptr;
    if (U_FAILURE(status) || resolved == nullptr) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        levels[i] = clampLevel(resolved[i]);
    }
    return true;
}

// The script of every code unit. Neutral characters (spaces, digits,
// punctuation, marks) take the script before them in their run of one level,
// or at the start of the run the first script after them there, so that they
// join an item of their own direction. A run of neutrals only takes the
// script before it; what is still open at the end takes the text's first
// script, Latin for a text of neutrals only.
void resolveScripts(const WCHAR* text, int count, const std::vector<BYTE>& levels, std::vector<UScriptCode>& scripts)
{
    scripts.assign(static_cast<std::size_t>(count), USCRIPT_INVALID_CODE);
    UScriptCode runScript = USCRIPT_INVALID_CODE;
    UScriptCode lastScript = USCRIPT_INVALID_CODE;
    UScriptCode firstScript = USCRIPT_INVALID_CODE;
    int open = 0; // the first neutral of the run still without a script
    auto closeRun = [&](int end) {
        if (runScript == USCRIPT_INVALID_CODE && lastScript != USCRIPT_INVALID_CODE) {
            std::fill(scripts.begin() + open, scripts.begin() + end, lastScript);
        }
    };
    int i = 0;
    while (i < count) {
        const int start = i;
        if (start > 0 && levels[start] != levels[start - 1]) {
            closeRun(start);
            runScript = USCRIPT_INVALID_CODE;
            open = start;
        }
        UChar32 c = 0;
        U16_NEXT(text, i, count, c);
        const UScriptCode own = ScriptOfCodePoint(c);
        if (!IsNeutralScript(own)) {
            if (runScript == USCRIPT_INVALID_CODE) {
                std::fill(scripts.begin() + open, scripts.begin() + start, own);
            }
            runScript = own;
            lastScript = own;
            firstScript = firstScript == USCRIPT_INVALID_CODE ? own : firstScript;
        }
        if (runScript != USCRIPT_INVALID_CODE) {
            std::fill(scripts.begin() + start, scripts.begin() + i, runScript);
        }
    }
    closeRun(count);
    const UScriptCode rest = firstScript != USCRIPT_INVALID_CODE ? firstScript : USCRIPT_LATIN;
    std::replace(scripts.begin(), scripts.end(), USCRIPT_INVALID_CODE, rest);
}

SCRIPT_ANALYSIS analysisOf(UScriptCode script, BYTE level, const SCRIPT_STATE* state)
{
    SCRIPT_ANALYSIS analysis{};
    if (state != nullptr) {
        analysis.s = *state;
    }
    analysis.eScript = static_cast<WORD>(ScriptNumberOf(script));
    analysis.fRTL = level & 1;
    analysis.fLayoutRTL = level & 1;
    analysis.s.uBidiLevel = level;
    return analysis;
}

} // namespace

HRESULT ScriptApplyDigitSubstitution(const SCRIPT_DIGITSUBSTITUTE* substitution, SCRIPT_CONTROL* control, SCRIPT_STATE* state)
{
    if (control == nullptr || state == nullptr) {
        return E_INVALIDARG;
    }
    SCRIPT_DIGITSUBSTITUTE user{};
    if (substitution == nullptr) {
        // The desktop has no setting for native digits: European digits, unchanged.
        user.NationalDigitLanguage = LANG_ENGLISH;
        user.TraditionalDigitLanguage = LANG_ENGLISH;
        user.DigitSubstitute = SCRIPT_DIGITSUBSTITUTE_NONE;
        substitution = &user;
    }
    switch (substitution->DigitSubstitute) {
    case SCRIPT_DIGITSUBSTITUTE_CONTEXT:
        control->uDefaultLanguage = substitution->TraditionalDigitLanguage;
        control->fContextDigits = 1;
        state->fDigitSubstitute = 1;
        break;
    case SCRIPT_DIGITSUBSTITUTE_NONE:
        control->uDefaultLanguage = substitution->NationalDigitLanguage;
        control->fContextDigits = 0;
        state->fDigitSubstitute = 0;
        break;
    case SCRIPT_DIGITSUBSTITUTE_NATIONAL:
        control->uDefaultLanguage = substitution->NationalDigitLanguage;
        control->fContextDigits = 0;
        state->fDigitSubstitute = 1;
        break;
    case SCRIPT_DIGITSUBSTITUTE_TRADITIONAL:
        control->uDefaultLanguage = substitution->TraditionalDigitLanguage;
        control->fContextDigits = 0;
        state->fDigitSubstitute = 1;
        break;
    default:
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT ScriptItemize(const WCHAR* text, int count, int maxItems, const SCRIPT_CONTROL* control, const SCRIPT_STATE* state,
    SCRIPT_ITEM* items, int* itemCount)
{
    if (text == nullptr || count <= 0 || maxItems < 2 || items == nullptr) {
        return E_INVALIDARG;
    }
    std::vector<BYTE> levels;
    std::vector<UScriptCode> scripts;
    if (!resolveLevels(text, count, state != nullptr ? state->uBidiLevel : 0, levels)) {
        return E_OUTOFMEMORY;
    }
    resolveScripts(text, count, levels, scripts);
    int written = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && levels[i] == levels[i - 1] && scripts[i] == scripts[i - 1]) {
            continue;
        }
        // Room is needed for this item and the terminator.
        if (written + 1 >= maxItems) {
            return E_OUTOFMEMORY;
        }
        items[written].iCharPos = i;
        items[written].a = analysisOf(scripts[i], levels[i], state);
        ++written;
    }
    items[written].iCharPos = count;
    items[written].a = SCRIPT_ANALYSIS{};
    if (itemCount != nullptr) {
        *itemCount = written;
    }
    return S_OK;
}

HRESULT ScriptGetProperties(const SCRIPT_PROPERTIES*** properties, int* count)
{
    if (properties == nullptr && count == nullptr) {
        return E_INVALIDARG;
    }
    const CScriptTable& table = scriptTable();
    if (properties != nullptr) {
        *properties = const_cast<const SCRIPT_PROPERTIES**>(table.pointers.data());
    }
    if (count != nullptr) {
        *count = static_cast<int>(table.pointers.size());
    }
    return S_OK;
}

HRESULT ScriptIsComplex(const WCHAR* text, int count, DWORD flags)
{
    if (text == nullptr || count <= 0) {
        return E_INVALIDARG;
    }
    int i = 0;
    while (i < count) {
        UChar32 c = 0;
        U16_NEXT(text, i, count, c);
        if (IsComplexCodePoint(c)) {
            return S_OK;
        }
    }
    return S_FALSE;
}

HRESULT ScriptLayout(int count, const BYTE* levels, int* visualToLogical, int* logicalToVisual)
{
    if (count <= 0 || levels == nullptr) {
        return E_INVALIDARG;
    }
    for (int i = 0; i < count; ++i) {
        if (levels[i] > UBIDI_MAX_EXPLICIT_LEVEL + 1) {
            return E_INVALIDARG;
        }
    }
    if (logicalToVisual != nullptr) {
        ubidi_reorderLogical(levels, count, logicalToVisual);
    }
    if (visualToLogical != nullptr) {
        ubidi_reorderVisual(levels, count, visualToLogical);
    }
    return S_OK;
}
