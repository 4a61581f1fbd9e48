#pragma once
// The list of recently used form files, most recent first, kept in the
// settings under "Shell\MRU_List" ("List", "ListSize", "MaxDisplayLength").
//
// Besides paths the list holds three special entries, "EmptyFile", "BaseFile"
// and "WizardFile" (compared without regard to case), which stand for forms
// not backed by a file of the user's: they are shown by message texts and are
// never made into paths. The recent-files part of a menu holds commands 41000
// (the first entry, and the placeholder while the list is empty) to 41010.
#include "kv/Array.h"
#include "kv/Setup.h"
#include "kv/String.h"
#include "wex/Menu.h"

#include <QString>

#include <map>

constexpr UINT ID_FILE_MRU_FIRST = 41000;
constexpr int MaxRecentFileCommands = 11;

class CRecentFileList {
public:
    CRecentFileList() = default;

    // Puts the path first: made full and canonical unless it is a special
    // entry, an equal entry removed, the list cut to ListSize. A path that
    // cannot be made full raises the file exception.
    void Add(const KV::CUnicodeString& path);
    // Removes the real file at the index among the real files (an index out
    // of range is an internal error).
    void RemoveAt(int fileIndex);

    // Puts the list's commands into the menu in place of the placeholder
    // (command 41000): the real files in order, or the placeholder again with
    // its text when there is none. A menu without the placeholder or a list
    // longer than ListSize is an internal error.
    void FillMenu(WEX::CMenuWindow& menu);
    // Enables a command while there are real files, else shows the
    // placeholder's text and disables it.
    void UpdateCommand(WEX::CCmdUI* command) const;

    const KV::CArray<KV::CUnicodeString>& GetEntries() const { return entries; }
    int GetFileCount() const { return fileEntries.Size(); }
    const KV::CUnicodeString& GetFile(int fileIndex) const { return fileEntries[fileIndex]; }
    // The entry index of each real file, in order.
    const KV::CArray<int>& GetFilePositions() const { return filePositions; }
    const KV::CArray<KV::CUnicodeString>& GetSpecialEntries() const { return specialEntries; }

private:
    friend void LoadRecentFileList(CRecentFileList& list);
    friend void SaveRecentFileList(const CRecentFileList& list);
    // Rebuilds the real-file and special lists from the entries.
    void Rebuild();

    KV::CArray<KV::CUnicodeString> entries;
    KV::CArray<int> filePositions;
    KV::CArray<KV::CUnicodeString> fileEntries;
    KV::CArray<KV::CUnicodeString> specialEntries;
    KV::CUnicodeString emptyListText;
};

// Reads the list from the settings (empty entries dropped, at most ListSize
// kept) and writes it back.
void LoadRecentFileList(CRecentFileList& list);
void SaveRecentFileList(const CRecentFileList& list);

// The settings: the entries, the most entries kept (1 to 11, default 9) and
// the longest display text (16 to 260 characters, default 48).
KV::CCacheSetup<KV::CArray<KV::CUnicodeString>>& RecentFileListSetting();
KV::CCacheSetup<int>& RecentFileListSizeSetting();
KV::CCacheSetup<int>& RecentFileMaxDisplayLengthSetting();
// The two sizes in force: a value outside its range, -1 among them, reads as the default.
int GetRecentFileListSize();
int GetRecentFileMaxDisplayLength();

// Whether the entry is one of the special entries.
bool IsSpecialRecentFile(const KV::CUnicodeString& entry);
// The text that shows an entry: a special entry's message text, the name of a
// file in the current folder, else the path shortened to MaxDisplayLength.
// An empty path is an internal error.
KV::CUnicodeString RecentFileDisplayName(const KV::CUnicodeString& path);
// The same texts for many entries in a row (a list of them): the current
// folder is asked once, and each folder is compared with it once.
class CRecentFileNamer {
public:
    KV::CUnicodeString DisplayName(const KV::CUnicodeString& path);

private:
    bool haveCurrentDir = false;
    KV::CUnicodeString currentDir;
    int maxLength = 0;
    // Whether the folder (as the path gives it) is the current folder.
    std::map<QString, bool> inCurrentDir;
};
// The path shortened to at most the length: root, "...", the last folders
// that fit and the name; the name alone when nothing else fits.
KV::CUnicodeString CompactPath(const KV::CUnicodeString& path, int maximum);
// The menu text of the entry at the index: "&1 " to "&9 ", then "&0 ", before
// the display text with each "&" doubled.
KV::CUnicodeString RecentFileMenuText(int index, const KV::CUnicodeString& path);
