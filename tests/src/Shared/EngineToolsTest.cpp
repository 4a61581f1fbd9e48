// Replacing files with a backup, deleting temporary files, escaped unique names
// and folder listings.
#include "Shared/EngineTools.h"

#include "FileTestTools.h"

#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/Setup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using KV::CUnicodeString;

// GoogleTest builds a new fixture object for each test, so folder is fresh every time, while the
// static config directory is shared by the whole suite.
class EngineTools : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The variable is set before the first test runs, so settings looked up under
        // XDG_CONFIG_HOME go to a temporary directory and not to the user's own configuration.
        config = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", config->path().toUtf8());
    }
    static void TearDownTestSuite()
    {
        // The setting is written while the directory still exists; deleting config removes the
        // directory with whatever was stored in it.
        UseApiReplaceFileFunction().Set(false);
        delete config;
        config = nullptr;
    }
    // The setting is not part of the fixture object and would outlast the test. Without this reset
    // a test that leaves it on would change how the next one replaces files.
    void TearDown() override { UseApiReplaceFileFunction().Set(false); }

    static QTemporaryDir* config;
    CTestFolder folder;
};

QTemporaryDir* EngineTools::config = nullptr;

// Returns 0 when stat fails, for example on a missing path, so two missing files would compare
// equal. Use it on files that are known to exist.
ino_t inodeOf(const CUnicodeString& path)
{
    struct stat info {};
    return ::stat(path.ToUtf8().c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(EngineTools, TheSettingLivesUnderControllerAndIsOffByDefault)
{
    EXPECT_FALSE(UseApiReplaceFileFunction().Get());
    UseApiReplaceFileFunction().Set(true);
    // A second setup object with the same section and name reads the value back. Its default is
    // false, so true can only come from what was stored.
    KV::CSetup<bool> stored(u"Controller", u"UseApiReplaceFileFunction", false);
    EXPECT_TRUE(stored.Get());
}

// Both ways of replacing leave the new content at the target and the old one in
// the backup (the target's own file under a second name), the old backup gone
// and the new file's name free.
TEST_F(EngineTools, ReplacementKeepsTheOldContentAsBackupWithEitherSetting)
{
    // Each round writes all three files again, because the first one leaves "new" in the target
    // and "old" in the backup.
    for (bool useApi : {false, true}) {
        SCOPED_TRACE(useApi ? "system replacement" : "chain of renames");
        UseApiReplaceFileFunction().Set(useApi);
        const CUnicodeString target = folder.Path("form.vmd");
        const CUnicodeString fresh = folder.Path("form.new");
        const CUnicodeString backup = folder.Path("form.bak");
        WriteBytes(target, "old");
        WriteBytes(fresh, "new");
        WriteBytes(backup, "older backup");
        // Taken before the replacement, because afterwards the path belongs to the new file. A
        // backup made by copying would hold the same bytes but have another inode.
        const ino_t oldTarget = inodeOf(target);

        ReplaceFileSafely(target, fresh, backup);

        EXPECT_EQ(ReadBytes(target), "new");
        EXPECT_EQ(ReadBytes(backup), "old");
        EXPECT_FALSE(Exists(fresh));
        EXPECT_EQ(inodeOf(backup), oldTarget);
    }
}

TEST_F(EngineTools, WithoutATargetTheNewFileIsRenamedAndNoBackupIsTouched)
{
    for (bool useApi : {false, true}) {
        UseApiReplaceFileFunction().Set(useApi);
        // The target's name differs per round: the first creates b.vmd, and with that name again
        // the second round would find a target and make a backup.
        const CUnicodeString target = folder.Path(useApi ? "a.vmd" : "b.vmd");
        const CUnicodeString fresh = folder.Path("new.tmp");
        const CUnicodeString backup = folder.Path("keep.bak");
        WriteBytes(fresh, "new");
        WriteBytes(backup, "unrelated");

        ReplaceFileSafely(target, fresh, backup);

        EXPECT_EQ(ReadBytes(target), "new");
        EXPECT_EQ(ReadBytes(backup), "unrelated");
        EXPECT_FALSE(Exists(fresh));
    }
}

// A failing step raises and loses nothing: the backup is made as a second name
// before the new file takes the target's name, so the target is never missing.
TEST_F(EngineTools, AMissingNewFileRaisesAndLeavesTheTarget)
{
    const CUnicodeString target = folder.Path("form.vmd");
    const CUnicodeString backup = folder.Path("form.bak");
    WriteBytes(target, "old");

    UseApiReplaceFileFunction().Set(false);
    EXPECT_THROW(ReplaceFileSafely(target, folder.Path("missing"), backup), KV::CFileException);
    EXPECT_EQ(ReadBytes(target), "old");

    // The exception type depends on the setting: CFileException from the renames, CSystemException
    // from the system replacement. The target keeps its content in both cases.
    UseApiReplaceFileFunction().Set(true);
    EXPECT_THROW(ReplaceFileSafely(target, folder.Path("missing"), backup), KV::CSystemException);
    EXPECT_EQ(ReadBytes(target), "old");
}

// A new file written on another file system (here memory-backed) still
// replaces the target; the copy takes the target's name in one step.
TEST_F(EngineTools, TheNewFileMayComeFromAnotherFileSystem)
{
    QTemporaryDir other(QStringLiteral("/dev/shm/velmora-XXXXXX"));
    // The directory is invalid when it could not be created, for instance where /dev/shm does not
    // exist; the test is then skipped, not failed.
    if (!other.isValid()) {
        GTEST_SKIP() << "no second file system to write to";
    }
    for (bool useApi : {false, true}) {
        UseApiReplaceFileFunction().Set(useApi);
        const CUnicodeString target = folder.Path("form.vmd");
        const CUnicodeString fresh = CUnicodeString::FromQString(other.filePath(QStringLiteral("form.new")));
        const CUnicodeString backup = folder.Path("form.bak");
        WriteBytes(target, "old");
        // The content differs per round, so a result left over from the first round cannot satisfy
        // the second.
        WriteBytes(fresh, useApi ? "new 2" : "new 1");

        ReplaceFileSafely(target, fresh, backup);

        EXPECT_EQ(ReadBytes(target), useApi ? "new 2" : "new 1");
        EXPECT_EQ(ReadBytes(backup), "old");
        EXPECT_FALSE(Exists(fresh));
    }
}

TEST_F(EngineTools, DeletesRecordedTemporaryFilesAndPlainFilesQuietly)
{
    const CUnicodeString temp = KV::TempFile::NewInDir(folder.Folder(), u"export", u"tmp");
    // Checks that the new name is recorded before the deletion; otherwise the check after it, that
    // the record is gone, would prove nothing.
    ASSERT_TRUE(KV::TempFile::IsTempFile(temp));
    DeleteFileOrTempFile(temp);
    EXPECT_FALSE(Exists(temp));
    EXPECT_FALSE(KV::TempFile::IsTempFile(temp));

    const CUnicodeString plain = folder.Path("plain.txt");
    WriteBytes(plain, "x");
    DeleteFileOrTempFile(plain);
    EXPECT_FALSE(Exists(plain));
    EXPECT_NO_THROW(DeleteFileOrTempFile(folder.Path("never there")));
}

TEST_F(EngineTools, FileNameCharacters)
{
    // Iterating over a string literal also visits its terminating zero, which the test inside the
    // loop leaves out. The same holds for the loop below.
    for (char16_t ch : u"\t*?<>:\"|\\/") {
        if (ch != 0) {
            EXPECT_FALSE(IsFileNameChar(ch)) << static_cast<int>(ch);
        }
    }
    for (char16_t ch : u"aZ09 .-_%()\u00e9\u4e2d") {
        if (ch != 0) {
            EXPECT_TRUE(IsFileNameChar(ch)) << static_cast<int>(ch);
        }
    }
}

TEST_F(EngineTools, EscapedNamesAreMadeUniqueWithNumbersBeforeTheSuffix)
{
    const CUnicodeString dir = folder.Folder();
    // The escape is a percent sign and the character's code in lower-case hex without padding: a
    // colon is 0x3a and gives %3a, a tab is 9 and gives %9.
    EXPECT_EQ(MakeUniqueEscapedFileName(dir, u"a:b", u".pdf"), CUnicodeString(u"a%3ab.pdf"));
    EXPECT_EQ(MakeUniqueEscapedFileName(dir, u"tab\there/x", u""), CUnicodeString(u"tab%9here%2fx"));
    WriteBytes(folder.Path("a%3ab.pdf"), "");
    EXPECT_EQ(MakeUniqueEscapedFileName(dir, u"a:b", u".pdf"), CUnicodeString(u"a%3ab(1).pdf"));
    WriteBytes(folder.Path("a%3ab(1).pdf"), "");
    EXPECT_EQ(MakeUniqueEscapedFileName(dir, u"a:b", u".pdf"), CUnicodeString(u"a%3ab(2).pdf"));
    // Names compare case-sensitively.
    EXPECT_EQ(MakeUniqueEscapedFileName(dir, u"A:b", u".pdf"), CUnicodeString(u"A%3ab.pdf"));

    // With an empty name the suffix alone is the file name, and once that is taken the number
    // still goes in front of it.
    EXPECT_EQ(MakeUniqueEscapedFileName(dir, u"", u".xvm"), CUnicodeString(u".xvm"));
    WriteBytes(folder.Path(".xvm"), "");
    EXPECT_EQ(MakeUniqueEscapedFileName(dir, u"", u".xvm"), CUnicodeString(u"(1).xvm"));
}

TEST_F(EngineTools, FolderListingLeavesOutFoldersAndFollowsTheMask)
{
    // Written out of order to show that the result is sorted. A.TXT fails the case-sensitive mask,
    // c.dat has another suffix, and the folder d.txt matches but is no file.
    WriteBytes(folder.Path("b.txt"), "");
    WriteBytes(folder.Path("a.txt"), "");
    WriteBytes(folder.Path("A.TXT"), "");
    WriteBytes(folder.Path("c.dat"), "");
    QDir(folder.Folder().ToQString()).mkdir(QStringLiteral("d.txt"));

    KV::CArray<CUnicodeString> names;
    // An entry from before the call must disappear, as the listing replaces the array's content
    // and does not add to it.
    names.Add(u"stale");
    GetFileNamesInFolder(folder.Folder(), u"*.txt", names);
    ASSERT_EQ(names.Size(), 2);
    EXPECT_EQ(names[0], CUnicodeString(u"a.txt"));
    EXPECT_EQ(names[1], CUnicodeString(u"b.txt"));

    // A missing folder gives an empty list without an exception, and again clears the two names
    // found before.
    GetFileNamesInFolder(folder.Path("no such folder"), u"*", names);
    EXPECT_EQ(names.Size(), 0);
}

} // namespace
