/*
 * Reports use of an empty owner as an internal error with the given line.
 */
#include "Shared/UnSup/PtrOwner.h"

void PtrOwnerEmptyError(int line)
{
    KV::GenerateInternalError(0, "", "", "PtrOwner", line, 0);
}
