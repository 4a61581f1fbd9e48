#pragma once
// A file written under a temporary name and put in a target's place once
// complete (CReplacingFile).
#include "String.h"

#include <memory>
#include <string>

namespace KV {

class CFile;

// A file written under a temporary name and given a target's name in one step
// once complete: the way every file the program writes for the user (the
// form, the exports, the reports) replaces what stood at its name.
//
// Create takes the target's identity once, as one value: a link at the
// target's name is followed to the file it names (the save replaces that
// file, the link stays), the folder that holds that file is opened, and what
// stands there is read by its name in that folder: its permissions, group,
// access list and number of names. Commit uses only that value, never the
// target's path again: a folder above swapped for a link to another folder
// in the meantime does not send the file there.
//
// An existing target that this user may not write (no write permission, or
// the system refuses this user) is refused at Create with the error of a
// read-only file, as the form save refuses it: a rename would replace it
// regardless.
//
// The temporary lies in a folder of its own that Create makes beside the
// target (".VM" and six characters), private to the user (mode 0700) and
// marked as the program's own by a file in it: in a folder others may write
// (a team's folder without the sticky bit) nobody else can give the
// temporary's name to another file or a link. The file is made there with
// O_EXCL and written through the descriptor it was made with (File());
// Commit gives it, through that descriptor, the target's permission bits
// (0777, never setuid or setgid; those of any new file when there is no
// target), group (where this user may give it) and access list (a failure to
// copy the list refuses the commit rather than widen access), flushes it,
// checks that its name still names it, and renames it from its folder into
// the target's folder; that folder is flushed after. A target with more than
// one name (hard links) keeps them: once the temporary is complete and on
// the disk, its bytes are written over the target in place; should that
// fail, the complete temporary takes the name as for any target. A failure,
// or an object destroyed without Commit, removes the temporary, only while
// its name still names the file made, and its folder. The target stays as it
// was until the rename.
//
// A private folder left behind by a process that died mid-write holds a full
// copy of a file: Create removes, in the folder it writes into, this user's
// marked private folders in which nothing changed for a day, and nothing
// else.
//
// A library that writes files only by name (image codecs) writes the
// temporary by WritePath(), a path through the descriptor of the private
// folder: others who may write the target's folder may rename the private
// folder away and put their own, with a link, at its name, so GetPath()
// could lead elsewhere, while within the folder opened nobody else can give
// the temporary's name to another file. The library must write the file in
// place (open, truncate, write), not put another file at that name.
//
// A pending object holds three descriptors (the target's folder, the private
// folder, the file) and, until Commit, the File()'s own.
class CReplacingFile {
public:
    CReplacingFile() = default;
    // Discards the temporary unless it was committed.
    ~CReplacingFile();
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    // Takes the identity of the target folder/name (see above), makes the
    // private folder beside it and the empty temporary file name in it, open
    // for reading and writing. Raises CFileException naming the folder when
    // it cannot, the read-only file's check error naming folder/name for a
    // target this user may not write.
    void Create(const CUnicodeString& folder, const CUnicodeString& name);
    bool IsCreated() const { return descriptor >= 0; }
    // The temporary, open until Commit or Discard.
    CFile& File() { return *file; }
    const CUnicodeString& GetPath() const { return path; }
    // The temporary by way of its private folder's descriptor (see above).
    const CUnicodeString& WritePath() const { return writePath; }
    // Puts the complete temporary in the target's place (see above). The
    // target is the one Create was given (folder/name); another target (a
    // temporary made under a name of its own) has its identity taken now,
    // and one in another folder gets a copy, made in its own folder the same
    // way. Raises CFileException naming the target, or the check error of
    // an access list that could not be copied; the temporary is then
    // discarded.
    void Commit(const CUnicodeString& target);
    // Removes the temporary (only the file made) and its folder, ignoring failures.
    void Discard() noexcept;

    // What stands at a target's name, read in the folder that holds it.
    struct CTargetIdentity {
        std::string name;     // in the folder, after links
        bool exists = false;  // a file stands there
        unsigned mode = 0;    // its permission bits
        unsigned group = 0;
        unsigned long links = 0;
        unsigned long device = 0;
        unsigned long node = 0;
        bool hasAccessList = false;
        std::string accessList; // the system's encoding, copied as it is
    };

private:
    bool stillNamed() const;
    void removeFolder() noexcept;
    void commitInto(int folder, const CTargetIdentity& identity, const CUnicodeString& shownTarget);
    bool writeInPlace(int folder, const CTargetIdentity& identity) const;

    int parent = -1;        // the folder the target and the private folder lie in
    int privateFolder = -1;
    int descriptor = -1;    // the file made
    std::string folderName; // the private folder's name in parent
    std::string fileName;   // the temporary's name in the private folder
    CUnicodeString givenTarget; // folder/name as Create was given them
    CTargetIdentity target;
    CUnicodeString path;
    CUnicodeString writePath;
    std::unique_ptr<CFile> file;
};

namespace FileToolsDetail {
// Called, when set, by CReplacingFile::Create between the making of the
// private folder and its opening, with the target's folder (a descriptor)
// and the private folder's name in it (tests: someone swapping the folder at
// that moment). Null: none.
void SetAfterPrivateFolderMadeForTests(void (*hook)(int folder, const char* name));
} // namespace FileToolsDetail


} // namespace KV
