// The recent files list: its settings, entries, display texts and menu.
#include "FileList.h"

#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/Setup.h"

#include <memory>

namespace {

// Keeps a most-recent-first list of paths and special names and turns it into menu items and
// display texts. The entries array is the one source: Add, RemoveAt and LoadRecentFileList change
// it and then call Rebuild, which derives the real-file and special lists that the menu code
// reads. SaveRecentFileList stores entries alone. Display texts run from RecentFileMenuText
// through CRecentFileNamer to CompactPath, and the two size settings are range-checked on each
// read.
const KV::CMessage MsgEmptyFile("MSG_VM_EMPTY_FILE");
const KV::CMessage MsgBaseFile("MSG_VM_BASE_FILE");
const KV::CMessage MsgWizardFile("MSG_VM_WIZARD_FILE");

constexpr const char16_t* SettingsKey = u"Shell\\MRU_List";

// A value outside its range reads as the default. (The list clamped the
// values into their ranges and kept a stored -1, which made the menu's length
// check fail; ListSize also stays within the menu's eleven commands.)
int inRangeOrDefault(const KV::CCacheSetup<int>& setting, int minimum, int maximum)
{
    const int value = setting.Get();
    // The default is returned unchecked, so it must itself lie within the range. With 1 to 11 and
    // a default of 9, a stored 11 stays 11, while 12, 0 and -1 read as 9.
    return value < minimum || value > maximum ? setting.GetDefault() : value;
}

const KV::CMessage* specialText(const KV::CUnicodeString& entry)
{
    // Lower case never makes a text shorter, so nothing longer than the
    // longest name can match; paths skip the three case-blind comparisons
    // (lists ask this for every entry).
    if (entry.Length() > 10) {
        return nullptr;
    }
    if (entry.CmpNoCase(u"EmptyFile") == 0) {
        return &MsgEmptyFile;
    }
    if (entry.CmpNoCase(u"BaseFile") == 0) {
        return &MsgBaseFile;
    }
    return entry.CmpNoCase(u"WizardFile") == 0 ? &MsgWizardFile : nullptr;
}

void cutTo(KV::CArray<KV::CUnicodeString>& entries, int size)
{
    if (entries.Size() > size) {
        entries.DeleteAt(size, entries.Size() - size);
    }
}

} // namespace

KV::CCacheSetup<KV::CArray<KV::CUnicodeString>>& RecentFileListSetting()
{
    static KV::CCacheSetup<KV::CArray<KV::CUnicodeString>> setting(SettingsKey, u"List", {});
    return setting;
}

KV::CCacheSetup<int>& RecentFileListSizeSetting()
{
    static KV::CCacheSetup<int> setting(SettingsKey, u"ListSize", 9);
    return setting;
}

KV::CCacheSetup<int>& RecentFileMaxDisplayLengthSetting()
{
    static KV::CCacheSetup<int> setting(SettingsKey, u"MaxDisplayLength", 48);
    return setting;
}

int GetRecentFileListSize()
{
    return inRangeOrDefault(RecentFileListSizeSetting(), 1, MaxRecentFileCommands);
}

int GetRecentFileMaxDisplayLength()
{
    return inRangeOrDefault(RecentFileMaxDisplayLengthSetting(), 16, 260);
}

bool IsSpecialRecentFile(const KV::CUnicodeString& entry)
{
    return specialText(entry) != nullptr;
}

// ----- The list ------------------------------------------------------------------------------

void CRecentFileList::Add(const KV::CUnicodeString& path)
{
    // The entry is completed before the list is touched, so a path that raises the exception
    // leaves the list as it was.
    const KV::CUnicodeString entry =
        IsSpecialRecentFile(path) ? path : KV::FileSystem::CanonicalizePath(KV::FileSystem::MakeFullPath(path));
    // Runs from the end because DeleteAt moves the later entries down.
    for (int i = entries.Size() - 1; i >= 0; --i) {
        if (entries[i] == entry) {
            entries.DeleteAt(i);
        }
    }
    entries.InsertAt(0, entry);
    cutTo(entries, GetRecentFileListSize());
    Rebuild();
}

void CRecentFileList::RemoveAt(int fileIndex)
{
    KV_ASSERT(fileIndex >= 0 && fileIndex < filePositions.Size());
    // The index counts real files only. With the entries A, BaseFile, B the positions are 0 and 2,
    // so RemoveAt(1) deletes entry 2.
    entries.DeleteAt(filePositions[fileIndex]);
    Rebuild();
}

void CRecentFileList::Rebuild()
{
    filePositions.DeleteAll();
    fileEntries.DeleteAll();
    specialEntries.DeleteAll();
    for (int i = 0; i < entries.Size(); ++i) {
        if (IsSpecialRecentFile(entries[i])) {
            specialEntries.Add(entries[i]);
        } else {
            filePositions.Add(i);
            fileEntries.Add(entries[i]);
        }
    }
}

void CRecentFileList::FillMenu(WEX::CMenuWindow& menu)
{
    const int size = GetRecentFileListSize();
    const int place = menu.FindMenuItemIndex(ID_FILE_MRU_FIRST);
    KV_ASSERT(place >= 0 && entries.Size() <= size && size <= MaxRecentFileCommands);
    // The placeholder's text is read before its item is removed below, since it is needed again
    // whenever the list becomes empty.
    if (emptyListText.IsEmpty()) {
        emptyListText = menu.Item(place).GetText();
    }
    // Backwards, so that a removal does not shift the items still to be checked. With a size of 9
    // the commands 41000 to 41008 go.
    for (int i = menu.GetItemCount() - 1; i >= 0; --i) {
        const UINT command = menu.Item(i).GetCommandId();
        if (command >= ID_FILE_MRU_FIRST && command < ID_FILE_MRU_FIRST + static_cast<UINT>(size)) {
            menu.RemoveItem(i);
        }
    }
    if (fileEntries.IsEmpty()) {
        menu.InsertItem(place, std::make_unique<WEX::CCommandMenuItem>(&menu, emptyListText, ID_FILE_MRU_FIRST));
        return;
    }
    // Each item goes in at the same place and pushes the earlier ones down, so inserting the last
    // file first leaves them in list order. The command id less 41000 is the index that GetFile
    // and RemoveAt take.
    for (int i = fileEntries.Size() - 1; i >= 0; --i) {
        menu.InsertItem(place, std::make_unique<WEX::CCommandMenuItem>(&menu, RecentFileMenuText(i, fileEntries[i]),
                                   ID_FILE_MRU_FIRST + static_cast<UINT>(i)));
    }
}

void CRecentFileList::UpdateCommand(WEX::CCmdUI* command) const
{
    if (!fileEntries.IsEmpty()) {
        command->Enable(true);
        return;
    }
    if (!emptyListText.IsEmpty()) {
        command->SetText(emptyListText);
    }
    command->Enable(false);
}

void LoadRecentFileList(CRecentFileList& list)
{
    KV::CArray<KV::CUnicodeString> stored = RecentFileListSetting().Get();
    list.entries.DeleteAll();
    for (const KV::CUnicodeString& entry : stored) {
        if (!entry.IsEmpty()) {
            list.entries.Add(entry);
        }
    }
    // Cut only after the empty entries are dropped, so that they take no place from the others.
    cutTo(list.entries, GetRecentFileListSize());
    list.Rebuild();
}

void SaveRecentFileList(const CRecentFileList& list)
{
    RecentFileListSetting().Set(list.entries);
}

// ----- Display texts -----------------------------------------------------------------------

KV::CUnicodeString RecentFileDisplayName(const KV::CUnicodeString& path)
{
    return CRecentFileNamer().DisplayName(path);
}

KV::CUnicodeString CRecentFileNamer::DisplayName(const KV::CUnicodeString& path)
{
    KV_ASSERT(!path.IsEmpty());
    if (const KV::CMessage* text = specialText(path)) {
        return text->UnicodeStr();
    }
    if (!haveCurrentDir) {
        currentDir = KV::FileSystem::GetCurrentDir();
        maxLength = GetRecentFileMaxDisplayLength();
        haveCurrentDir = true;
    }
    const KV::CUnicodeString folder = KV::FileSystem::GetDrivePath(path);
    // Each folder spelling is compared once. The current folder and the maximum length are also
    // read once, so a namer kept after either changes goes on giving the old texts.
    auto known = inCurrentDir.find(folder.ToQString());
    if (known == inCurrentDir.end()) {
        known = inCurrentDir.emplace(folder.ToQString(), KV::FileSystem::CmpNames(folder, currentDir) == 0).first;
    }
    if (known->second) {
        return KV::FileSystem::GetName(path);
    }
    return CompactPath(path, maxLength);
}

KV::CUnicodeString CompactPath(const KV::CUnicodeString& path, int maximum)
{
    if (path.Length() <= maximum) {
        return path;
    }
    const KV::CUnicodeString name = KV::FileSystem::GetNameExt(path);
    // The name is never cut, so the result can be longer than the maximum.
    if (name.Length() > maximum) {
        return name;
    }
    const KV::CUnicodeString root = KV::FileSystem::GetRoot(path);
    KV::CUnicodeString folder = KV::FileSystem::GetPath(path);
    if (!root.IsEmpty() && folder.Left(root.Length()) == root) {
        folder = folder.Mid(root.Length() - 1);
    }
    const KV::CUnicodeString start = root + u"...";
    const int room = maximum - (start.Length() + name.Length());
    if (room <= 0) {
        return name;
    }
    while (folder.Length() > room) {
        // Drop the first folder; the separator in front of the next one stays.
        const int next = folder.Mid(1).FindOneOf(u"\\/");
        if (next < 0) {
            folder.Empty();
            break;
        }
        folder = folder.Mid(next + 1);
    }
    return start + folder + name;
}

KV::CUnicodeString RecentFileMenuText(int index, const KV::CUnicodeString& path)
{
    KV::CUnicodeString text = RecentFileDisplayName(path);
    // A single "&" in a menu text marks the access key, so those of the path are doubled. This
    // comes before the number's own "&" is put in front, which must stay single.
    text.Replace(KV::CUnicodeString(u"&"), KV::CUnicodeString(u"&&"));
    return KV::CUnicodeString(u"&") + KV::UnicodeStr((index + 1) % 10) + u' ' + text;
}
