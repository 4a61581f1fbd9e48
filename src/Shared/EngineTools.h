#pragma once
// Small file services: replacing a file by a freshly written one while keeping
// a backup, deleting a file that may be a recorded temporary file, making a
// file name safe and unique inside a folder, and listing a folder's files.
// Paths are full paths; failures raise the foundation's exceptions.
#include "kv/Array.h"
#include "kv/Setup.h"
#include "kv/String.h"

// The setting "UseApiReplaceFileFunction" under "Controller" (false by default),
// read once: true replaces with the system's one-step call, false with the chain
// of a backup link and a rename.
KV::CCacheSetup<bool>& UseApiReplaceFileFunction();

// Makes newPath the file at targetPath; the previous target becomes the file at
// backupPath. The target's name never stands empty: the backup is made as a
// second name of the target first, then the new file takes the target's name in
// one step. A missing target is simply replaced by the new file and no backup
// is touched. The new file is never deleted; a failure leaves the files as the
// failed step found them.
void ReplaceFileSafely(
    const KV::CUnicodeString& targetPath, const KV::CUnicodeString& newPath, const KV::CUnicodeString& backupPath);

// Deletes a recorded temporary file (and its record) or else any file, ignoring
// failures.
void DeleteFileOrTempFile(const KV::CUnicodeString& path);

// False for the characters that a file name may not hold: TAB and * ? < > : " | \ /.
bool IsFileNameChar(char16_t ch);

// A file name (without folder) that does not yet exist in the folder: the name
// with each character that IsFileNameChar refuses written as "%" and its code in
// lower-case hexadecimal, then the suffix; while that exists, the same with
// "(1)", "(2)", ... before the suffix.
KV::CUnicodeString MakeUniqueEscapedFileName(
    const KV::CUnicodeString& folder, const KV::CUnicodeString& name, const KV::CUnicodeString& suffix);

// The names of the entries of a folder that match the mask, folders left out,
// sorted by name.
void GetFileNamesInFolder(
    const KV::CUnicodeString& folder, const KV::CUnicodeString& mask, KV::CArray<KV::CUnicodeString>& result);
