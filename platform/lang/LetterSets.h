#pragma once
// The letter and space sets of the language library, taken from ICU's
// character properties over the 16-bit code units (surrogate halves belong to
// none of them).
//
// Each set is built once, on first use in the process, and lives until the
// end of the process; the references stay valid everywhere.
#include "kv/String.h"

namespace LettersSets {

// Every letter: the general categories Lu, Ll, Lt, Lm and Lo.
const KV::CUnicodeSet& Letters();
// The upper-case letters: the general category Lu.
const KV::CUnicodeSet& UppercaseLetters();
// The lower-case letters: the general category Ll.
const KV::CUnicodeSet& LowercaseLetters();
// The white space characters: the White_Space property (the members of
// KV::IsSpace).
const KV::CUnicodeSet& Spaces();

} // namespace LettersSets
