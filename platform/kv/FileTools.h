#pragma once
// File-system operations beyond the path helpers of File.h: existence of any
// entry, renames that replace, hard links, copies, folder listings, attributes,
// the application-data folder and the system's one-step file replacement.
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

// A file written under a temporary name and given a target's name in one step
// once complete: the way every file the program writes for the user (the
// form, the exports, the reports) replaces what stood at its name.
//
// The temporary lies in a folder of its own that Create makes in the given
// folder (".VM" and six characters), private to the user (mode 0700): in a
// folder others may write (a team's folder without the sticky bit) nobody
// else can give the temporary's name to another file or a link. The file is
// made there with O_EXCL and written through the descriptor it was made with
// (File()); Commit gives it, through that descriptor, the target's
// permissions (those of any new file when there is no target) and flushes
// it, checks that its name still names it, and renames it from its folder to
// the target; the folder that holds the target is flushed after. A failure,
// or an object destroyed without Commit, removes the temporary, only while
// its name still names the file made, and its folder. The target stays as it
// was until the rename.
//
// A library that writes files only by name (image codecs) writes the
// temporary by WritePath(), a path through the descriptor of the private
// folder: others who may write the target's folder may rename the private
// folder away and put their own, with a link, at its name, so GetPath()
// could lead elsewhere, while within the folder opened nobody else can give
// the temporary's name to another file. The library must write the file in
// place (open, truncate, write), not put another file at that name.
class CReplacingFile {
public:
    CReplacingFile() = default;
    // Discards the temporary unless it was committed.
    ~CReplacingFile();
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    // Makes the private folder in folder and the empty temporary file name
    // in it, open for reading and writing. Raises CFileException naming the
    // folder when it cannot.
    void Create(const CUnicodeString& folder, const CUnicodeString& name);
    bool IsCreated() const { return descriptor >= 0; }
    // The temporary, open until Commit or Discard.
    CFile& File() { return *file; }
    const CUnicodeString& GetPath() const { return path; }
    // The temporary by way of its private folder's descriptor (see above).
    const CUnicodeString& WritePath() const { return writePath; }
    // Puts the complete temporary in the target's place (see above); a
    // target in another file system gets a copy, made in its own folder the
    // same way. Raises CFileException naming the target; the temporary is
    // then discarded.
    void Commit(const CUnicodeString& target);
    // Removes the temporary (only the file made) and its folder, ignoring failures.
    void Discard() noexcept;

private:
    bool stillNamed() const;
    void removeFolder() noexcept;

    int parent = -1;        // the folder the private folder lies in
    int privateFolder = -1;
    int descriptor = -1;    // the file made
    std::string folderName; // the private folder's name in parent
    std::string fileName;   // the temporary's name in the private folder
    CUnicodeString path;
    CUnicodeString writePath;
    std::unique_ptr<CFile> file;
};

namespace FileSystem {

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
