#pragma once
// Formatted text on the clipboard.
//
// Copying puts three formats at once, after emptying the clipboard:
// - the private format "<full title>: FormatedText": exactly the bytes of the
//   text's archive (FormatedText.h), so that paragraphs, characters and all
//   formats come back;
// - CF_UNICODETEXT: the plain text, paragraphs separated by CR, for other
//   programs;
// - CF_TEXT: the same text in code page 0.
// Pasting prefers the private format and falls back to the Unicode text,
// which is split into paragraphs like typed text. CF_TEXT is never read.
//
// The text editor's copy and paste commands call these; the page view's
// clipboard of blocks is a format of its own.
#include "TextLayout/FormatedText.h"

#include "win/WinTypes.h"

#include "kv/Object.h"

// The private format's number, registered on the first call (and again on
// later calls while no registration has succeeded).
UINT getFormatedTextClipboardFormat();

// Puts the text on the clipboard in the three formats. window owns the
// clipboard while it is open (may be null). A null text is an internal error;
// a clipboard that cannot be opened, emptied or take a format raises the
// memory exception when memory ran out and a system exception otherwise; the
// clipboard is closed again in every case.
void CopyFormatedTextToClipboard(HWND window, const KV::CPtr<CFormatedText>& text);

// A new text from the clipboard, or null when it holds neither the private
// format nor Unicode text. The text has no undo stack, no colour system and no
// listeners; the caller puts its content where it wants. Damaged private data
// raises ERR_BAD_ARCHIVE (or ERR_BAD_ARCHIVE_VERSION); the clipboard is closed
// again in every case.
KV::CPtr<CFormatedText> PasteFormatedTextFromClipboard(HWND window);
