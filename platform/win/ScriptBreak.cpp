// Break attributes of an item's characters from ICU's character (grapheme),
// word and line break rules, with the item's script deciding which marks are
// invalid.
#include "ScriptPrivate.h"

#include <unicode/ubrk.h>
#include <unicode/utf16.h>

#include <cstring>
#include <memory>

using namespace WinScript;

namespace {

struct CBreakCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
using CBreakIterator = std::unique_ptr<UBreakIterator, CBreakCloser>;

// One iterator of each kind, opened once per thread (opening one loads and
// compiles rules) and pointed at each new text.
UBreakIterator* iteratorOf(UBreakIteratorType type, const WCHAR* text, int count)
{
    thread_local CBreakIterator iterators[4];
    CBreakIterator& iterator = iterators[type];
    UErrorCode status = U_ZERO_ERROR;
    if (!iterator) {
        iterator.reset(ubrk_open(type, "", nullptr, 0, &status));
        if (U_FAILURE(status)) {
            iterator.reset();
            return nullptr;
        }
    }
    ubrk_setText(iterator.get(), text, count, &status);
    return U_SUCCESS(status) ? iterator.get() : nullptr;
}

// Calls mark(position) for every boundary strictly inside the text.
template <class TMark>
bool forEachBoundary(UBreakIteratorType type, const WCHAR* text, int count, TMark mark)
{
    UBreakIterator* iterator = iteratorOf(type, text, count);
    if (iterator == nullptr) {
        return false;
    }
    for (int32_t p = ubrk_next(iterator); p != UBRK_DONE && p < count; p = ubrk_next(iterator)) {
        mark(p);
    }
    return true;
}

// Whether nothing in the text can join two code units into one grapheme but
// a CR LF pair.
bool isSimpleText(const WCHAR* text, int count)
{
    for (int i = 0; i < count; ++i) {
        if (text[i] >= 0x0300) {
            return false;
        }
    }
    return true;
}

bool markCharacterStops(const WCHAR* text, int count, SCRIPT_LOGATTR* attributes)
{
    attributes[0].fCharStop = 1;
    if (isSimpleText(text, count)) {
        for (int i = 1; i < count; ++i) {
            attributes[i].fCharStop = text[i] == u'\n' && text[i - 1] == u'\r' ? 0 : 1;
        }
        return true;
    }
    return forEachBoundary(UBRK_CHARACTER, text, count, [&](int p) { attributes[p].fCharStop = 1; });
}

// A word stop is a word boundary before anything but white space.
bool markWordStops(const WCHAR* text, int count, SCRIPT_LOGATTR* attributes)
{
    attributes[0].fWordStop = attributes[0].fWhiteSpace ? 0 : 1;
    return forEachBoundary(UBRK_WORD, text, count, [&](int p) { attributes[p].fWordStop = attributes[p].fWhiteSpace ? 0 : 1; });
}

bool markSoftBreaks(const WCHAR* text, int count, SCRIPT_LOGATTR* attributes)
{
    return forEachBoundary(UBRK_LINE, text, count, [&](int p) { attributes[p].fSoftBreak = 1; });
}

void markWhiteSpace(const WCHAR* text, int count, SCRIPT_LOGATTR* attributes)
{
    for (int i = 0; i < count; ++i) {
        const WCHAR c = text[i];
        // Surrogates are never white space.
        attributes[i].fWhiteSpace = c == u' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x80 && u_isUWhiteSpace(c)) ? 1 : 0;
    }
}

// A mark of a script that builds clusters is invalid after a character that
// cannot carry it (a space, punctuation, a digit). A mark at the start of the
// item is left alone: what stands before the item is unknown here.
void markInvalidMarks(const WCHAR* text, int count, SCRIPT_LOGATTR* attributes)
{
    bool canCarry = true;
    int i = 0;
    while (i < count) {
        const int start = i;
        UChar32 c = 0;
        U16_NEXT(text, i, count, c);
        if (IsMark(c)) {
            if (!canCarry) {
                attributes[start].fInvalid = 1;
            }
            continue;
        }
        canCarry = (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0;
    }
}

} // namespace

HRESULT ScriptBreak(const WCHAR* text, int count, const SCRIPT_ANALYSIS* analysis, SCRIPT_LOGATTR* attributes)
{
    if (text == nullptr || count <= 0 || analysis == nullptr || attributes == nullptr) {
        return E_INVALIDARG;
    }
    std::memset(attributes, 0, sizeof(SCRIPT_LOGATTR) * static_cast<std::size_t>(count));
    markWhiteSpace(text, count, attributes);
    if (!markCharacterStops(text, count, attributes) || !markWordStops(text, count, attributes) ||
        !markSoftBreaks(text, count, attributes)) {
        return E_OUTOFMEMORY;
    }
    if (HasInvalidClusters(IcuScriptOf(analysis->eScript))) {
        markInvalidMarks(text, count, attributes);
    }
    return S_OK;
}
