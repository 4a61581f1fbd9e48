#pragma once
// Small helpers shared by the whole program: the running module's location and
// the current user's name. (Check, IsCheckError, SerializeInt and ReadBool stand
// beside the exceptions and the archive.)
#include "Array.h"
#include "Geometry.h"
#include "String.h"

namespace KV {

// A handle of the running program module, asked from the system once.
const void* GetStaticModuleHandle();
// The folder of the running program's file, ending in "/".
CUnicodeString GetModuleDrivePath();
// The name of the user the process runs as.
CUnicodeString GetUserNameW();

// Adds an offset to every rectangle of an array; nothing when the offset is (0, 0).
template <class Manager>
void OffsetRects(const CPoint& offset, CArray<CRect, Manager>& rects)
{
    if (offset.x == 0 && offset.y == 0) {
        return;
    }
    for (CRect& r : rects) {
        r.OffsetRect(offset.x, offset.y);
    }
}

} // namespace KV
