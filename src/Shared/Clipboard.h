#pragma once
// Reading one clipboard format into a memory file, from which the caller reads
// an archive (the page view's paste).
#include "kv/File.h"
#include "win/WinTypes.h"

// Copies the bytes of the format on the clipboard into the file, positioned
// at its start, and returns true; returns false, leaving the file untouched,
// when the format is not on the clipboard. A clipboard that cannot be opened
// or a block that cannot be read raises the foundation library's memory
// exception (ERROR_NOT_ENOUGH_MEMORY) or its system exception with the error
// code; the clipboard is closed again in every case.
bool ReadClipboardToMemoryFile(UINT format, KV::CMemoryFileEx& file);
