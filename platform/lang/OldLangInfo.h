#pragma once
// The older language-information codes that early files of the program
// stored in place of a code page (the font metrics archive's version-3
// records): they are the GDI character sets of the code pages (0 Western
// European, 204 Cyrillic, 238 Central European ...).
namespace OldLangInfoSupport {

// The code page of an older code; 0 (no code page) for a code that names none.
int GetIdFromCode(int code);

} // namespace OldLangInfoSupport
