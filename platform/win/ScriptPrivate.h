#pragma once
// Inside the shaping layer: script numbers against ICU's script codes, and the
// character classes that itemizing, breaking and shaping share. Not for use
// outside platform/win.
#include "WinScript.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

namespace WinScript {

// Script 0 is the undefined script; script n > 0 is ICU's script code n - 1,
// so that the numbers are stable across ICU versions.
constexpr int UndefinedScript = 0;
int ScriptNumberOf(UScriptCode code);
// USCRIPT_INVALID_CODE for script 0 or a number outside the table.
UScriptCode IcuScriptOf(int number);
// The number of entries of the properties table.
int ScriptCount();

// Whether a script needs shaping beyond the character map (joining,
// reordering, conjuncts, right-to-left reading).
bool IsComplexScript(UScriptCode code);
// Whether a script's marks must follow a base of their own (ScriptBreak
// flags a mark after a space or punctuation as invalid).
bool HasInvalidClusters(UScriptCode code);

// Common, inherited and unknown characters take the script of the text around them.
inline bool IsNeutralScript(UScriptCode code)
{
    return code == USCRIPT_COMMON || code == USCRIPT_INHERITED || code == USCRIPT_UNKNOWN || code == USCRIPT_INVALID_CODE;
}

// The script of a code point (ASCII answered without a property lookup).
UScriptCode ScriptOfCodePoint(UChar32 c);

// Whether a code point needs complex processing (see ScriptIsComplex).
bool IsComplexCodePoint(UChar32 c);

// Whether a code point has a mark's general category.
bool IsMark(UChar32 c);

// Whether a code point is drawn as nothing: controls and default-ignorable
// characters (joiners, bidirectional marks).
bool IsInvisible(UChar32 c);

} // namespace WinScript
