#pragma once
// The rich edit ("RichEdit20W") of the Win32 subset, as far as the program
// uses it: a single-line plain-text edit over QLineEdit. It answers every
// message of the "EDIT" class (WinControls.h) and sends its notifications;
// besides, EM_SETTEXTMODE accepts the plain-text modes (the text is plain
// whatever the mode) and EM_EXLIMITTEXT limits the text's length. Taking
// ES_MULTILINE away changes nothing: the edit is always one line.
#include "WinUser.h"

constexpr const char16_t* RICHEDIT_CLASSW = u"RichEdit20W";

// wParam: TM_ flags; answers 0 (accepted).
constexpr UINT EM_SETTEXTMODE = WM_USER + 89;
// lParam: the longest text in characters (0: 64000).
constexpr UINT EM_EXLIMITTEXT = WM_USER + 53;

constexpr UINT TM_PLAINTEXT = 1;
constexpr UINT TM_RICHTEXT = 2;
constexpr UINT TM_SINGLELEVELUNDO = 4;
constexpr UINT TM_MULTILEVELUNDO = 8;
constexpr UINT TM_SINGLECODEPAGE = 16;
constexpr UINT TM_MULTICODEPAGE = 32;
