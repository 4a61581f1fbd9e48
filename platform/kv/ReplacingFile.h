#pragma once
// A file written under a temporary name and put in a target's place once
// complete (CReplacingFile).
#include "String.h"

#include <memory>
#include <string>
#include <vector>

namespace KV {

class CFile;

// A file written under a temporary name and put in a target's place once
// complete: the way every file the program writes for the user (the form,
// the exports, the reports) replaces what stood at its name. Three
// decisions, each with its promise:
//
// Which target (taken once, at Create, as one value). The target's path is
// resolved one name at a time through folders opened without following
// links; a link at the target's name or on the way to it is followed when
// this user or root owns it, or when its owner may not write the folder it
// stands in (so it cannot have put it there). Any other link is neither
// followed nor replaced: Create raises ERR_FILE_LINK_OF_OTHER_USER naming
// the link and its owner. This is stricter than the system's rule for
// sticky folders and holds in team folders too. A followed link leads to
// the file the save replaces; the link stays. The folder that holds the
// file is opened and what stands there is read by its name in that folder:
// its owner, permissions, group, access list and number of names. Commit
// uses only that value, never the path again: a folder above swapped for a
// link in the meantime does not send the file elsewhere. An existing
// target that this user may not write (no write permission, or the system
// refuses this user) is refused at Create with the error of a read-only
// file: a rename would replace it regardless.
//
// How the new bytes take its place. The temporary lies in a folder of its
// own that Create makes beside the target (".VM" and six characters),
// private to the user (mode 0700) and marked as the program's own by an
// empty file in it; it is made there with O_EXCL and written through the
// descriptor it was made with (File()). Commit gives it, through that
// descriptor, the target's permission bits (0777, never setuid or setgid),
// group and access list when the target is a file of this user's (a group
// this user cannot give takes its rights along: the group bits, or the
// owning group's entry of the list, are cleared; a list that cannot be
// copied refuses the commit rather than widen access); a new target, or a
// file another user left at the name, gets what a file made there with
// open(O_CREAT, 0666) gets: its folder's default access list, or the umask
// where there is none. The temporary is then flushed and checked to be
// still the file made. Then one of two roads:
// - The rename road (a new target, or one with one name): the temporary is
//   renamed from its folder into the target's and that folder is flushed.
//   The target stays as it was until the rename; a failure leaves it so.
// - The in-place road (a target with other names, hard links, which a
//   rename would part from it): the room the new bytes need is reserved in
//   the target first (fallocate); the complete temporary then takes the
//   visible name "<target>.saving" beside it, the bytes are written over
//   the target, which is truncated and flushed, and only then the copy
//   goes. An earlier copy at that name goes with it only when it is this
//   user's regular file with one name and not newer than the target (the
//   copy of a torn write, which an open offered). Where the room cannot be
//   reserved or that name is otherwise taken, the target is not touched:
//   the temporary takes its name by the rename road (its other names keep
//   the old bytes) and Commit raises ERR_FILE_LINKS_NOT_KEPT after the
//   rename. A failure once the write in
//   place began raises ERR_FILE_IN_PLACE_WRITE_FAILED naming the target and
//   the copy, which stays, whole; so does a kill or a crash: the target may
//   then be torn, and "<target>.saving" holds what was being saved.
//
// What is cleaned up. A failure, or an object destroyed without Commit,
// removes the temporary (only while its name still names the file made)
// and its folder. Create removes, in the folder it writes into, the private
// folders that a process of this user's left exactly as the program leaves
// them (mode 0700, this user's, its marker an empty file with one name,
// besides it only files of this user's with one name each), in which
// nothing changed for a day, and whose file is not newer than the file of
// its name beside the folder; nothing else, and never a "<target>.saving".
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
    // target this user may not write, ERR_FILE_LINK_OF_OTHER_USER (the
    // link's path, its owner's name) for a link the rule refuses.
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
    // an access list that could not be copied or of a refused link; the
    // temporary is then discarded. The in-place road's two errors (see
    // above) come after the target got the new bytes under its name
    // (ERR_FILE_LINKS_NOT_KEPT) or with their complete copy kept beside it.
    void Commit(const CUnicodeString& target);
    // Removes the temporary (only the file made) and its folder, ignoring failures.
    void Discard() noexcept;

    // What stands at a target's name, read in the folder that holds it.
    struct CTargetIdentity {
        std::string name;     // in the folder, after links
        bool exists = false;  // a file stands there
        bool ownedByUser = false; // by this (effective) user
        unsigned mode = 0;    // its permission bits
        unsigned group = 0;
        unsigned long links = 0;
        unsigned long device = 0;
        unsigned long node = 0;
        bool hasAccessList = false;
        std::string accessList; // the system's encoding, copied as it is
    };

private:
    // The permissions and access list a file gets.
    struct CNewFileAttributes {
        unsigned mode = 0;
        bool hasAccessList = false;
        std::string accessList;
    };
    bool stillNamed() const;
    void removeFolder() noexcept;
    void commitInto(int folder, const CTargetIdentity& identity, const CUnicodeString& shownTarget);
    // What a file made with mode 0666 in the target's folder gets.
    CNewFileAttributes newFileAttributes() const;
    void giveAttributes(const CTargetIdentity& identity, const CUnicodeString& shownTarget);
    void renameInto(int folder, const CTargetIdentity& identity, const CUnicodeString& shownTarget);
    // The in-place road: false when it did not begin (the target untouched);
    // raises once begun.
    bool writeInPlace(int folder, const CTargetIdentity& identity, const CUnicodeString& shownTarget);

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
// Called, when set, after each write of the in-place road with the bytes
// written so far (tests: a kill mid-write, by throwing). Null: none.
void SetBetweenInPlaceWritesForTests(void (*hook)(long long written));

// Where a link stands, as the link rule weighs it.
struct CLinkStanding {
    unsigned user = 0;        // the effective user who would follow it
    unsigned linkOwner = 0;
    unsigned folderOwner = 0; // the folder the link stands in
    unsigned folderGroup = 0;
    unsigned folderMode = 0;  // its permission bits (sticky included)
    std::vector<unsigned> ownerGroups; // the groups of the link's owner
    bool groupsKnown = true;  // false: the owner has no account here
    std::string folderAccessList; // the folder's access list (system encoding), or empty
};
// Whether a link may be followed: when the user or root owns it, or when its
// owner may not write the folder it stands in (so it cannot have put it
// there). A folder's owner may always write it (he may change its mode).
bool MayFollowLink(const CLinkStanding& standing);
} // namespace FileToolsDetail

} // namespace KV
