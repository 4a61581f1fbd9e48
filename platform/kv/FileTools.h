#pragma once
// File-system operations beyond the path helpers of File.h: existence of any
// entry, renames that replace, hard links, copies, folder listings, attributes,
// the application-data folder and the system's one-step file replacement.
// The replacement of a user's file by a complete new one (CReplacingFile)
// has a file of its own, ReplacingFile.h, included here for its callers.
//
// Paths are Linux paths: "/" separates, names compare case-sensitively.
// Failures raise CFileException with the file's name unless said otherwise.
#include "Array.h"
#include "String.h"

#include <memory>
#include <string>

namespace KV {

class CFile;

// The attribute bits the program passes and reads (the Windows values).
enum TFileAttribute {
    FA_ReadOnly = 0x01,
    FA_Hidden = 0x02,
    FA_Directory = 0x10,
    FA_Normal = 0x80,
};

// One entry of a folder listing.
struct CFileFindData {
    CUnicodeString Name; // without its folder
    int Attributes = 0;  // TFileAttribute bits
};

namespace FileSystem {

// Raises the CFileException of an errno-style code for the path.
[[noreturn]] void ThrowErrno(int error, const CUnicodeString& path);
// Whether anything (a file, a folder, even a dangling link) stands at the path.
bool AccessFile(const CUnicodeString& path);
// Renames a file; an existing file at the new path is replaced in one step, so
// that path never lacks a file.
void Rename(const CUnicodeString& from, const CUnicodeString& to);
// A second name for an existing file on the same file system.
void CreateHardLink(const CUnicodeString& existing, const CUnicodeString& link);
// Copies a file; an existing file at the target is replaced only once the copy
// is complete.
void CopyFile(const CUnicodeString& from, const CUnicodeString& to);
// Removes a file; a missing or undeletable file is no error.
void RemoveIgnoreErrors(const CUnicodeString& path);
// A path taken relative to base; an absolute path stays as it is.
CUnicodeString MergePath(const CUnicodeString& base, const CUnicodeString& path);
// The entries of a folder whose names match the mask ("*" and "?" wildcards,
// case-sensitive), sorted by name, without "." and "..". A missing folder gives
// no entries.
void GetFilesInDir(const CUnicodeString& folder, const CUnicodeString& mask, CArray<CFileFindData>& result);
// Sets the attributes of a file: FA_ReadOnly takes the write permissions away,
// its absence gives the owner's back; other bits have no meaning here.
void SetAttributes(const CUnicodeString& path, int attributes);
// The attributes of what stands at the path, as a folder listing gives them
// (FA_ReadOnly also when the file has no write permission at all, as
// SetAttributes leaves it); -1 when nothing stands there.
int GetAttributes(const CUnicodeString& path);
// Whether a file could be created at the path, asked without creating one:
// its folder must exist and this user must be allowed to add files to it.
// Raises the CFileException that creating the file would meet otherwise.
void CheckCanCreateFile(const CUnicodeString& path);
// The per-user folder for the program's data files (path type 1), ending in "/":
// $XDG_DATA_HOME/Orvane/ (by default ~/.local/share/Orvane/). It is created when
// missing.
CUnicodeString GetApplicationDataPath(int pathType);
// The system's file replacement: the replacement takes the target's name in one
// step and the target's previous content stays under the backup path (a hard
// link, or a copy where the file system has none; no backup when the backup path
// is empty). The target must exist. Failures raise CSystemException with the
// system's error code (CMemoryException when the system ran out of memory).
void ReplaceFile(const CUnicodeString& target, const CUnicodeString& replacement, const CUnicodeString& backup);
// Whether the path is an existing folder this user may enter and list.
bool AccessDir(const CUnicodeString& path);
// The special folders the program asks for, ending in "/": SF_Documents the
// user's documents folder, SF_Pictures the default folder of image files,
// SF_Home the user's home folder (the desktop's own, through QStandardPaths). With create, a missing folder is
// made. A folder the desktop does not name, or one that cannot be made,
// raises CFileException.
enum TSpecialFolder {
    SF_Pictures = 26,
    SF_Documents = 29,
    SF_Home = 40,
};
CUnicodeString GetSpecialFolder(int folder, bool create);

} // namespace FileSystem

} // namespace KV

#include "ReplacingFile.h"
