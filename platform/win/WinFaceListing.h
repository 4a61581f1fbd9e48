#pragma once
// A call before the installed faces are listed (EnumFontFamiliesExW): a font
// that the program registers only when it is first needed registers itself
// there, so that every list shows it.

namespace WinGdi {

// Null removes it.
void SetBeforeFacesListed(void (*prepare)());

} // namespace WinGdi
