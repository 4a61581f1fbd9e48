// The recent files list: adding, cutting to its size, special entries, the
// settings it keeps, the sizes read back, the menu it fills and the shortened
// paths it shows.
#include "Shared/UnSup/FileList.h"

#include "../../platform/win/WidgetTest.h"
#include "kv/Errors.h"
#include "kv/File.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using KV::CUnicodeString;

// The path is absolute and holds no dots to resolve, so an entry that Add has made canonical still
// compares equal to it: path(5) is "/forms/form5.dtf" on the way in and on the way out.
CUnicodeString path(int number)
{
    return CUnicodeString(u"/forms/form") + KV::UnicodeStr(number) + u".dtf";
}

// A command whose state is recorded.
class CRecordedCommand : public WEX::CCmdUI {
public:
    // The command carries the placeholder's id, the first of the ids given to the recent files.
    CRecordedCommand() : WEX::CCmdUI(ID_FILE_MRU_FIRST) {}
    // Both overrides keep just the last value they were given, so one object can be passed to
    // UpdateCommand again and looked at after each call.
    void Enable(bool on) override { enabled = on; }
    void SetText(const CUnicodeString& value) override { text = value; }
    bool enabled = false;
    CUnicodeString text;
};

// The settings outlive a single test, so the suite moves them into a temporary directory once, and
// SetUp then puts the three that the tests change back to known values before each test.
class RecentFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        config = new QTemporaryDir;
        // This must be in place before SetUp first writes a setting, so that configuration kept
        // under XDG_CONFIG_HOME lands in the temporary directory and not in the user's own.
        qputenv("XDG_CONFIG_HOME", config->path().toUtf8());
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the directory and its content from the disk.
        delete config;
        config = nullptr;
    }
    void SetUp() override
    {
        // 9 and 48 are also the values that sizes out of range read as, so a test that sets
        // neither works with the defaults.
        RecentFileListSizeSetting().Set(9);
        RecentFileMaxDisplayLengthSetting().Set(48);
        RecentFileListSetting().Set({});
    }
    // A menu with the recent files' placeholder between two other commands.
    static std::unique_ptr<WEX::CMenuWindow> FileMenu()
    {
        // The placeholder is found by its id, ID_FILE_MRU_FIRST. The commands 1 and 2 around it
        // let a test see that filling the menu leaves its neighbours in place and in order.
        auto menu = std::make_unique<WEX::CMenuWindow>();
        menu->AppendItem(std::make_unique<WEX::CCommandMenuItem>(menu.get(), u"&Open", 1));
        menu->AppendItem(std::make_unique<WEX::CCommandMenuItem>(menu.get(), u"No recent files", ID_FILE_MRU_FIRST));
        menu->AppendItem(std::make_unique<WEX::CCommandMenuItem>(menu.get(), u"E&xit", 2));
        return menu;
    }
    static QTemporaryDir* config;
};

QTemporaryDir* RecentFiles::config = nullptr;

TEST_F(RecentFiles, AddingPutsAPathFirstOnceAndCutsTheListToItsSize)
{
    CRecentFileList list;
    // Ten paths go into a list of nine: form10 ends up at index 0, form2 at index 8, and form1
    // falls off the end.
    for (int i = 1; i <= 10; ++i) {
        list.Add(path(i));
    }
    ASSERT_EQ(list.GetFileCount(), 9);
    EXPECT_EQ(list.GetFile(0), path(10));
    EXPECT_EQ(list.GetFile(8), path(2)) << "the oldest is dropped";
    // With "sub/.." and "." resolved this is form5, already in the list. The entry moves instead
    // of being added again, so the count stays 9 and form10 slips to index 1.
    list.Add(u"/forms/sub/.././form5.dtf");
    EXPECT_EQ(list.GetFileCount(), 9);
    EXPECT_EQ(list.GetFile(0), path(5)) << "made canonical, found and moved to the front";
    EXPECT_EQ(list.GetFile(1), path(10));
    // A relative path is completed with the current directory, whose text ends in a separator, as
    // the name is appended to it directly.
    list.Add(u"relative.dtf");
    EXPECT_EQ(list.GetFile(0), KV::FileSystem::GetCurrentDir() + u"relative.dtf");
    list.RemoveAt(0);
    EXPECT_EQ(list.GetFile(0), path(5));
    // The count is the first index past the end, so it is refused.
    EXPECT_THROW(list.RemoveAt(list.GetFileCount()), KV::CInternalException);
    EXPECT_THROW(list.Add(CUnicodeString()), KV::CFileException) << "no path to make full";
    EXPECT_EQ(list.GetFile(0), path(5)) << "a failed Add changes nothing";
}

TEST_F(RecentFiles, SpecialEntriesStayAsTheyAreAndShowTheirMessageTexts)
{
    CRecentFileList list;
    list.Add(path(1));
    list.Add(u"wizardFILE");
    list.Add(u"EmptyFile");
    // Each Add puts its entry first, so the order is now EmptyFile, wizardFILE, form1.
    EXPECT_EQ(list.GetEntries()[0], CUnicodeString(u"EmptyFile"));
    EXPECT_EQ(list.GetEntries()[1], CUnicodeString(u"wizardFILE")) << "never made into a path";
    // The file count leaves the special entries out, and GetFilePositions maps a file's number to
    // its index among all entries: file 0 sits at index 2, behind the two special ones.
    EXPECT_EQ(list.GetFileCount(), 1);
    EXPECT_EQ(list.GetFilePositions()[0], 2);
    EXPECT_EQ(list.GetSpecialEntries().Size(), 2);
    // The special names are recognised whatever the case of their letters; "wizardFILE" here and
    // "basefile" in a later test still give the message texts.
    EXPECT_EQ(RecentFileDisplayName(u"wizardFILE"), KV::CMessage("MSG_VM_WIZARD_FILE").UnicodeStr());
    EXPECT_EQ(RecentFileDisplayName(u"BaseFile"), KV::CMessage("MSG_VM_BASE_FILE").UnicodeStr());
    EXPECT_THROW(RecentFileDisplayName(CUnicodeString()), KV::CInternalException);
}

TEST_F(RecentFiles, TheSettingsKeepTheListAndALoadedListHasAtMostListSizeEntries)
{
    KV::CArray<CUnicodeString> stored;
    for (int i = 1; i <= 14; ++i) {
        // The third of the 14 entries is empty. Dropping it leaves 13, which are cut to form1,
        // form2 and form4 to form10, so index 2 holds form4.
        stored.Add(i == 3 ? CUnicodeString() : path(i));
    }
    RecentFileListSetting().Set(stored);
    CRecentFileList list;
    LoadRecentFileList(list);
    ASSERT_EQ(list.GetFileCount(), 9);
    EXPECT_EQ(list.GetFile(2), path(4)) << "empty entries are dropped";
    list.Add(u"/forms/new & old.dtf");
    SaveRecentFileList(list);
    // The stored list is read through a separate setting object with the section and name spelled
    // out, so the test also pins down where the list is kept.
    KV::CSetup<KV::CArray<CUnicodeString>> store(u"Shell\\MRU_List", u"List", {});
    const KV::CArray<CUnicodeString> written = store.Get();
    // The loaded list was already full, so the new entry pushed form10 out and the size stays 9.
    ASSERT_EQ(written.Size(), 9);
    EXPECT_EQ(written[0], CUnicodeString(u"/forms/new & old.dtf"));
}

TEST_F(RecentFiles, SizesOutsideTheirRangesReadAsTheirDefaults)
{
    // One stored number is tried for both settings. A list size from 1 to 11 is taken as it is,
    // others give 9; for the display length 16 and 260 are the accepted ends, and 12 or 261 give
    // 48.
    const struct Case {
        int stored;
        int listSize;
        int displayLength;
    } cases[] = {{-1, 9, 48}, {0, 9, 48}, {1, 1, 48}, {11, 11, 48}, {12, 9, 48}, {16, 9, 16}, {260, 9, 260}, {261, 9, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        RecentFileListSizeSetting().Set(c.stored);
        RecentFileMaxDisplayLengthSetting().Set(c.stored);
        EXPECT_EQ(GetRecentFileListSize(), c.listSize);
        EXPECT_EQ(GetRecentFileMaxDisplayLength(), c.displayLength);
    }
}

TEST_F(RecentFiles, TheMenuShowsNumberedEntriesWithTheirAccessKeys)
{
    // 11 is the largest size accepted; it takes the menu past ten entries, where the access keys
    // start over.
    RecentFileListSizeSetting().Set(11);
    CRecentFileList list;
    // The numbers run downwards because each Add goes to the front: the menu then lists a&b first
    // and form2 to form11 after it.
    for (int i = 11; i >= 2; --i) {
        list.Add(path(i));
    }
    list.Add(u"/forms/a&b.dtf");
    auto menu = FileMenu();
    list.FillMenu(*menu);
    // Eleven files take the place of the one placeholder, between Open and Exit: 11 + 2 = 13.
    ASSERT_EQ(menu->GetItemCount(), 13);
    EXPECT_EQ(menu->Item(0).GetCommandId(), 1u);
    // A single & marks the access key in a menu text, so one that belongs to the path is doubled.
    EXPECT_EQ(menu->Item(1).GetText(), CUnicodeString(u"&1 /forms/a&&b.dtf"));
    EXPECT_EQ(menu->Item(2).GetText(), CUnicodeString(u"&2 /forms/form2.dtf"));
    // The key is the last digit of the entry's number: the tenth gets 0 and the eleventh 1 again.
    // The command ids don't wrap, so the eleventh has ID_FILE_MRU_FIRST + 10.
    EXPECT_EQ(menu->Item(10).GetText(), CUnicodeString(u"&0 /forms/form10.dtf"));
    EXPECT_EQ(menu->Item(11).GetText(), CUnicodeString(u"&1 /forms/form11.dtf"));
    EXPECT_EQ(menu->Item(11).GetCommandId(), ID_FILE_MRU_FIRST + 10);
    EXPECT_EQ(menu->Item(12).GetCommandId(), 2u);
    CRecordedCommand command;
    list.UpdateCommand(&command);
    EXPECT_TRUE(command.enabled);

    // Emptied, the list puts its placeholder back with the text it first had.
    while (list.GetFileCount() > 0) {
        list.RemoveAt(0);
    }
    // Filling the same menu a second time replaces the entries of the first fill, so no old file
    // is left in it.
    list.FillMenu(*menu);
    ASSERT_EQ(menu->GetItemCount(), 3);
    EXPECT_EQ(menu->Item(1).GetText(), CUnicodeString(u"No recent files"));
    EXPECT_EQ(menu->Item(1).GetCommandId(), ID_FILE_MRU_FIRST);
    list.UpdateCommand(&command);
    EXPECT_FALSE(command.enabled);
    EXPECT_EQ(command.text, CUnicodeString(u"No recent files"));
}

TEST_F(RecentFiles, AStoredSizeOfMinusOneLeavesTheMenuWorking)
{
    // -1 reads as the default of 9, so the Add below still keeps its path.
    RecentFileListSizeSetting().Set(-1);
    CRecentFileList list;
    list.Add(path(1));
    auto menu = FileMenu();
    EXPECT_NO_THROW(list.FillMenu(*menu));
    EXPECT_EQ(menu->Item(1).GetText(), CUnicodeString(u"&1 /forms/form1.dtf"));
    // This menu has no item with the id ID_FILE_MRU_FIRST, so there is no place to put the files.
    WEX::CMenuWindow withoutPlaceholder;
    EXPECT_THROW(list.FillMenu(withoutPlaceholder), KV::CInternalException);
}

TEST_F(RecentFiles, AFileInTheCurrentFolderShowsByItsName)
{
    EXPECT_EQ(RecentFileDisplayName(KV::FileSystem::GetCurrentDir() + u"here.dtf"), CUnicodeString(u"here.dtf"));
    // The shortened path has 15 characters, one less than this limit.
    RecentFileMaxDisplayLengthSetting().Set(16);
    EXPECT_EQ(RecentFileDisplayName(u"/home/user/documents/f/form.dtf"), CUnicodeString(u"/.../f/form.dtf"));
    // A namer for a whole list remembers each folder's answer apart, a folder
    // written another way included.
    CRecentFileNamer namer;
    const CUnicodeString here = KV::FileSystem::GetCurrentDir();
    EXPECT_EQ(namer.DisplayName(here + u"a.dtf"), CUnicodeString(u"a.dtf"));
    EXPECT_EQ(namer.DisplayName(u"/home/user/documents/f/form.dtf"), CUnicodeString(u"/.../f/form.dtf"));
    EXPECT_EQ(namer.DisplayName(here + u"./b.dtf"), CUnicodeString(u"b.dtf"));
    EXPECT_EQ(namer.DisplayName(here + u"c.dtf"), CUnicodeString(u"c.dtf"));
    EXPECT_EQ(namer.DisplayName(u"basefile"), KV::CMessage("MSG_VM_BASE_FILE").UnicodeStr());
}

TEST(CompactPath, KeepsTheRootTheLastFoldersThatFitAndTheName)
{
    // The limit bounds the folders, not the name: a name of 25 characters is shown whole at a
    // limit of 16. In the last case "/.../q1/input/form.dtf" has 22 characters, and "/2024" would
    // make it 27, over 26. ".../file.txt" has exactly 12 and fits.
    const struct Case {
        const char16_t* path;
        int maximum;
        const char16_t* expected;
    } cases[] = {
        {u"/a/b.dtf", 16, u"/a/b.dtf"},
        {u"/home/user/documents/f/form.dtf", 16, u"/.../f/form.dtf"},
        {u"/home/user/documents/forms/form.dtf", 16, u"/.../form.dtf"},
        {u"/home/user/a-very-long-file-name.dtf", 16, u"a-very-long-file-name.dtf"},
        {u"/home/user/documents/abcdefghij.dtf", 16, u"abcdefghij.dtf"},
        {u"docs/sub/more/file.txt", 12, u".../file.txt"},
        {u"/srv/forms/2024/q1/input/form.dtf", 26, u"/.../q1/input/form.dtf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.path).toStdString());
        EXPECT_EQ(CompactPath(c.path, c.maximum), CUnicodeString(c.expected));
    }
}

} // namespace
