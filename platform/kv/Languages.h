#pragma once
// The interface languages and their message catalogues.
//
// Each language has a catalogue of its own: 1033 (U.S. English) is built into
// the resource module, another language ships as "messages/<code>.txt" (the
// format of the built-in one) in the language folder, the program's folder by
// default. A text a catalogue lacks comes from 1033. The languages are 1033,
// then every code with a catalogue in ascending order; FindLanguageIndex
// (Errors.h) gives a code's place among them, -1 for one without a catalogue.
// MessageText (Errors.h) gives the texts of the current language.
#include "String.h"

namespace KV {

int NumberOfLanguages();
// The code at the index (0 is 1033); an index out of range is an internal error.
int GetLanguageCode(int index);
// The language's own name for itself: its catalogue's "MSG_SH_LANGUAGE_NAME",
// else the code in decimal.
CUnicodeString GetLanguageDisplayName(int code);
// The text of the identifier in the language's catalogue, else in 1033's,
// else the identifier itself.
CUnicodeString MessageTextIn(const char* identifier, int code);
// The folder (ending in "/") holding "messages/"; empty restores the program's folder.
void SetLanguageFolder(const CUnicodeString& folder);
CUnicodeString GetLanguageFolder();

} // namespace KV
