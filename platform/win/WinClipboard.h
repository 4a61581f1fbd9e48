#pragma once
// The clipboard as the program calls it: open, empty, put and take data of
// numbered formats in global memory blocks, close.
//
// Underneath lies the desktop's clipboard (QClipboard), which needs a running
// QGuiApplication; without one, OpenClipboard fails. Formats travel as MIME
// types of one QMimeData:
// - CF_UNICODETEXT is "text/plain", the text every other program exchanges,
//   and also "text/plain;charset=utf-8" (either is read);
// - CF_TEXT is this program's own "application/x-velmora-ansi-text"; where
//   only plain text is there, CF_TEXT is made from it (code page 0), as the
//   desktop's text must paste into places that take 8-bit text;
// - a registered format is "application/x-velmora-format." followed by its
//   name, percent-encoded, so the same name meets the same data in every
//   running instance; a registered name that is itself a MIME type
//   ("application/x-velmora-blocks") travels unchanged under that type.
// What is put between OpenClipboard and CloseClipboard reaches the desktop's
// clipboard in one piece when the clipboard is closed. EmptyClipboard drops
// every format; without it, formats already there stay beside the new ones.
#include "WinMemory.h"
#include "WinTypes.h"

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_UNICODETEXT = 13;

constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;

// Opens the clipboard for this process (the owner window may be null). False,
// with ERROR_ACCESS_DENIED, while it is already open or when there is no GUI
// application.
BOOL OpenClipboard(HWND owner);
// Hands what was put since opening to the desktop's clipboard and frees the
// blocks that GetClipboardData gave out. False when the clipboard is not open.
BOOL CloseClipboard();
// Drops every format, also those the desktop's clipboard holds now.
BOOL EmptyClipboard();
// Puts the block's bytes under the format; the clipboard owns the block from
// then on (it is freed when the clipboard closes). Null, with the block still
// the caller's, for a format that cannot travel, a block that is not live, or a
// closed clipboard. Text blocks end at their first NUL.
HANDLE SetClipboardData(UINT format, HANDLE block);
// A block with the format's bytes (text with its terminating NUL), owned by
// the clipboard and valid until it closes; null when the format is absent.
HANDLE GetClipboardData(UINT format);
// Whether the format can be had now (the clipboard need not be open).
BOOL IsClipboardFormatAvailable(UINT format);
// One number from 0xC000 upwards per name, for the life of the process; 0,
// with ERROR_INVALID_PARAMETER, for an empty name.
UINT RegisterClipboardFormatW(LPCWSTR name);
