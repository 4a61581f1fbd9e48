#pragma once
// The program's private TrueType font. It is carried scrambled among the
// resources; installing restores it, gives its names a fresh unique name that
// no installed font can clash with, writes it into the application-data folder
// and registers the file for this process with Qt's font database, which also
// lists it among fontconfig's application fonts (so that drawing finds it by
// family and the PDF code by its full name). Removing undoes all of this.
#include "kv/String.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

class CEmbeddedFont {
public:
    CEmbeddedFont();
    // Removes the font when it is still installed.
    ~CEmbeddedFont();
    CEmbeddedFont(const CEmbeddedFont&) = delete;
    CEmbeddedFont& operator=(const CEmbeddedFont&) = delete;

    // Installs the font of the resource ResourceId(); returns the number of fonts
    // registered (0 when the font's name table was not found: the user is told
    // and the written font file stays). A missing resource is an internal error.
    int Install();
    // Installs the font the first time it is needed instead: when its names
    // or its file are asked for, or when the installed fonts are listed (so
    // that every font list shows it). Nothing at start needs it, and
    // installing it there (restoring, writing and registering the file) made
    // the start slower. A failure then is shown to the user and leaves the
    // font uninstalled.
    void InstallWhenNeeded();
    // Unregisters the font and deletes its file; true when it is (or already
    // was) uninstalled.
    bool Uninstall();
    // When still installed: unregisters and deletes the file ignoring failures;
    // then forgets the names.
    void Remove();

    // The full name as it stands in the installed font: the name to ask for.
    // These three install a font that waits for its first use.
    const KV::CUnicodeString& FaceName();
    const KV::CUnicodeString& UniqueName();
    // The written font file ("<unique name>.ttr" in the application-data folder).
    KV::CUnicodeString FontFilePath();
    // The number of fonts registered; 0 when not installed (also while
    // waiting for the first use).
    int Installed() const { return installed; }
    // The face name while installed, empty otherwise; installs nothing.
    const KV::CUnicodeString& InstalledFaceName() const { return faceName; }
    int ResourceId() const { return resourceId; }
    void SetResourceId(int id) { resourceId = id; }
    int ResourceSize() const { return resourceSize; }

private:
    bool unregister();
    KV::CUnicodeString fontFilePath() const;
    // Installs the font when it waits for its first use.
    void installIfWaiting();
    void stopWaiting();
    static void installWaitingFonts();

    KV::CUnicodeString faceName;
    KV::CUnicodeString uniqueName;
    KV::CUnicodeString resourceFileBaseName;
    KV::CUnicodeString fontFileBaseName;
    int installed = 0;
    std::uint32_t nameStoragePosition = 0;
    int resourceId = 105;
    int resourceSize = 0;
    int applicationFontId = -1; // Qt's id of the registered font
    bool waiting = false; // for its first use
};

// The process-wide private font: created by the application's initialisation,
// null before that and after DestroyEmbeddedFont.
CEmbeddedFont* GetEmbeddedFont();
CEmbeddedFont& CreateEmbeddedFont();
// Unregisters the process-wide font and deletes its file; true when it is (or
// already was) uninstalled, or there is none.
bool UninstallEmbeddedFont();
// Destroys the process-wide font (removing it when still installed).
void DestroyEmbeddedFont();

// How the font tells the user about a font it cannot use. The window layer
// installs its message box at start-up; until then the text goes to the log.
using TEmbeddedFontMessageBox = void (*)(const KV::CUnicodeString& text);
void SetEmbeddedFontMessageBox(TEmbeddedFontMessageBox messageBox);

// Gives the name records of a TrueType font a new name, found through the
// font's table directory: every full-name (4) and family-name (1, 16) record of
// the Windows platform (UTF-16) and of the Macintosh Roman encoding receives as
// many characters of newName as fit in it, and the 'name' table's checksum is
// recomputed. faceName becomes the text of the last Windows full-name record.
// False, with the font unchanged, when it has no 'name' table; a damaged table
// is an internal error. nameStoragePosition, when given, receives the position
// of the table's string storage.
bool RenameTrueTypeFont(QByteArray& font, const KV::CUnicodeString& newName, KV::CUnicodeString& faceName,
    std::uint32_t* nameStoragePosition = nullptr);
// The names of the records RenameTrueTypeFont renames (Windows platform, each
// once, in record order); none when the font has no sound 'name' table.
std::vector<KV::CUnicodeString> ReadTrueTypeFaceNames(const QByteArray& font);

// Whether the name is one the program's own face takes at some start (of this
// process or another): one of the font's names with a unique name written
// over its start. Such a name is made anew at each start and names nothing
// at the next, so it is no name for the user to choose or a form to keep.
// The resource is read for it the first time; nothing is installed.
bool IsOwnFaceName(const KV::CUnicodeString& name);

// The face of the empty page: what a page whose default names no face any
// more draws its vanished faces in.
inline constexpr char16_t EmptyPageFaceName[] = u"Times New Roman";

// The face a text stored with the face name is drawn, measured and exported
// in. A name the program's own face took at another start names no face now:
// such a text is drawn in the stand-in of the page being drawn (the innermost
// CVanishedFaceStandIn), else in EmptyPageFaceName. The stored name is kept
// as it is (a published page is never changed); every other name, the own
// face's name of this start among them, is its own face.
const KV::CUnicodeString& FaceToDraw(const KV::CUnicodeString& stored);

// While one lives, vanished faces are drawn in the page default face given
// (EmptyPageFaceName when it is empty or names a vanished face itself). Drawing and
// exporting a page set one for the page; they nest.
class CVanishedFaceStandIn {
public:
    explicit CVanishedFaceStandIn(const KV::CUnicodeString& pageDefaultFace);
    ~CVanishedFaceStandIn();
    CVanishedFaceStandIn(const CVanishedFaceStandIn&) = delete;
    CVanishedFaceStandIn& operator=(const CVanishedFaceStandIn&) = delete;

private:
    const KV::CUnicodeString* previous;
    KV::CUnicodeString face;
};
