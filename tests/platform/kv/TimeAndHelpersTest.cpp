// Times, the system-information source, errors, files, paths and the allocator.
#include "kv/KV.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using KV::CUnicodeString;

namespace {

// Exercises the base layer: calendar times, the replaceable source of time and names, error
// checks, memory managers, path functions, and files in memory and on disk. The system source and
// the current memory manager are shared settings that outlast a single call, so a test that
// changes one puts it back: the source by passing null, the manager by the end of a switcher's
// scope. Blocks are then freed under a different current manager than the one that made them, and
// the counting manager shows where they went.
TEST(Time, CalendarFields)
{
    // The last argument is in microseconds: 250000 reads back as 250 milliseconds.
    KV::CTime t = KV::CTime::FromUtc(2003, 1, 1, 0, 0, 10, 250000);
    EXPECT_EQ(t.GetYear(), 2003);
    EXPECT_EQ(t.GetMonth(), 1);
    EXPECT_EQ(t.GetDay(), 1);
    EXPECT_EQ(t.GetSecond(), 10);
    EXPECT_EQ(t.GetMillisecond(), 250);
    EXPECT_EQ(t.GetDayOfWeek(), 3); // a Wednesday
    // One second before the 1970 epoch, so the count is -1. The fields must round down to the day
    // before; rounding towards zero would land in 1970.
    KV::CTime before = KV::CTime::FromUtc(1969, 12, 31, 23, 59, 59);
    EXPECT_EQ(before.Seconds(), -1);
    EXPECT_EQ(before.GetYear(), 1969);
    EXPECT_EQ(before.GetHour(), 23);
    KV::CTime leap = KV::CTime::FromUtc(2024, 2, 29, 12);
    EXPECT_EQ(leap.GetMonth(), 2);
    EXPECT_EQ(leap.GetDay(), 29);
}

struct CFixedSystem : KV::ISystemInformation {
    KV::CTime CurrentTime() const override { return KV::CTime::FromUtc(2026, 1, 2, 3, 4, 5); }
    CUnicodeString UserName() const override { return u"ada"; }
    CUnicodeString ComputerName() const override { return u"desk-7"; }
};

TEST(SystemInformation, CanBeReplacedForTests)
{
    CFixedSystem fixed;
    // The source is passed by address, so it has to be replaced again before fixed goes out of
    // scope.
    KV::SetSystemInformation(&fixed);
    EXPECT_EQ(KV::CTime::GetCurrentTime(), KV::CTime::FromUtc(2026, 1, 2, 3, 4, 5));
    EXPECT_EQ(KV::GetUserNameW(), CUnicodeString(u"ada"));
    EXPECT_EQ(KV::GetComputerNameW(), CUnicodeString(u"desk-7"));
    // Null brings back the system's own source. The checks above are EXPECTs, which carry on after
    // a failure, so this line is still reached and later tests don't see the fixed time.
    KV::SetSystemInformation(nullptr);
    EXPECT_GT(KV::CTime::GetCurrentTime().GetYear(), 2020);
    EXPECT_FALSE(KV::GetUserNameW().IsEmpty());
}

TEST(Errors, CheckAndIsCheckError)
{
    const KV::CError badArchive("ERR_BAD_ARCHIVE");
    EXPECT_NO_THROW(KV::Check(badArchive, true));
    try {
        KV::Check(badArchive, false);
        // Reached if Check did not throw. FAIL records the failure and returns from the test, so
        // the handler below does not run.
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_TRUE(KV::IsCheckError(e, badArchive));
        EXPECT_FALSE(KV::IsCheckError(e, KV::CError("ERR_RATIONAL_OVERFLOW")));
        EXPECT_TRUE(KV::CCheckException::Tests(e, badArchive));
    }
    KV::CFileException fileError(KV::FE_NotFound, u"/tmp/x.vmd");
    // An exception that did not come from Check matches no check error, though it shares the
    // std::exception base.
    EXPECT_FALSE(KV::IsCheckError(fileError, badArchive));
    EXPECT_EQ(fileError.MessageText(), CUnicodeString(u"The file \"/tmp/x.vmd\" was not found."));

    try {
        KV_INTERNAL_ERROR();
    } catch (const KV::CInternalException& e) {
        // The macro stores the place where it stands, so the text names this source file. Find
        // gives -1 when the text is absent.
        EXPECT_NE(e.MessageText().Find(CUnicodeString(u"TimeAndHelpersTest.cpp")), -1);
        EXPECT_GT(e.Line(), 0);
    }
}

namespace {

// A memory manager over the C heap that counts its live blocks.
struct CCountingManager : KV::IMemoryManager {
    int blocks = 0;
    void* Alloc(std::size_t n) override
    {
        ++blocks;
        return std::malloc(n);
    }
    void Free(void* p) override
    {
        --blocks;
        std::free(p);
    }
};

} // namespace

TEST(Memory, FailedAllocationIsAMemoryExceptionAndABadAlloc)
{
    struct CRefusingManager : KV::IMemoryManager {
        void* Alloc(std::size_t) override { return nullptr; }
        void Free(void*) override {}
    } refusing;
    {
        KV::CMemoryManagerSwitcher scope(&refusing);
        // doAlloc hands the manager's null on to its caller, while CurrentMemoryManager::Alloc
        // turns the same null into an exception.
        EXPECT_EQ(KV::doAlloc(16), nullptr);
        EXPECT_THROW(KV::CurrentMemoryManager::Alloc(16), KV::CMemoryException);
        // The same exception is also caught as the standard type, so code that handles
        // std::bad_alloc keeps working.
        EXPECT_THROW(KV::CurrentMemoryManager::Alloc(16), std::bad_alloc);
    }
    // A block made under one manager goes back to it whatever manager is current.
    CCountingManager counting;
    // Declared outside the scope so that the block outlives the switch to the counting manager.
    void* block = nullptr;
    {
        KV::CMemoryManagerSwitcher scope(&counting);
        block = KV::doAlloc(32);
    }
    EXPECT_EQ(counting.blocks, 1);
    // The counting manager is no longer current here, yet its count drops from 1 to 0: the block
    // decides where it is freed, despite the function's name.
    KV::FreeWithDefaultManager(block);
    EXPECT_EQ(counting.blocks, 0);
}

// The default manager's blocks are plain C heap blocks; another manager's
// blocks still go back to it, also while default blocks come and go.
TEST(Memory, DefaultBlocksAreCHeapBlocksAndOthersGoBackToTheirManager)
{
    CCountingManager counting;
    void* plain = KV::doAlloc(40);
    ASSERT_NE(plain, nullptr);
    std::free(plain); // a sanitised build refuses a pointer malloc did not give

    void* foreign = nullptr;
    void* during = nullptr;
    {
        KV::CMemoryManagerSwitcher scope(&counting);
        foreign = KV::doAlloc(24);
        void* second = KV::doAlloc(0); // a block all the same
        ASSERT_NE(second, nullptr);
        KV::doFree(second);
        // Two blocks were made and the empty one freed, so foreign is the one still counted.
        EXPECT_EQ(counting.blocks, 1);
        // A default block freed while another manager is current goes to the C heap.
        KV::CMemoryManagerSwitcher inner(nullptr);
        // Made while the inner switcher selects the default manager, so the count stays at 1.
        during = KV::doAlloc(24);
    }
    KV::CMemoryManagerSwitcher scope(&counting);
    KV::doFree(during);
    // Still 1 for foreign. Had during been handed to the current manager, the count would have
    // dropped to 0.
    EXPECT_EQ(counting.blocks, 1);
    // Switchers end in reverse order, back before scope, and counting is declared before both, so
    // it outlives their use of it.
    KV::CMemoryManagerSwitcher back(nullptr);
    KV::doFree(foreign);
    EXPECT_EQ(counting.blocks, 0);
    // The C standard lets malloc(0) return null; the default manager must still give a block that
    // can be told from a failure.
    void* zero = KV::doAlloc(0);
    EXPECT_NE(zero, nullptr);
    KV::doFree(zero);
}

TEST(Files, PathsHaveLinuxMeanings)
{
    using namespace KV::FileSystem;
    // The folder keeps its closing slash, so a file name can be appended directly. A bare name has
    // no folder part.
    EXPECT_EQ(GetDrivePath(u"/home/ada/Forms/Order.vmd"), CUnicodeString(u"/home/ada/Forms/"));
    EXPECT_EQ(GetDrivePath(u"Order.vmd"), CUnicodeString());
    EXPECT_EQ(GetName(u"/home/ada/Forms/Order.vmd"), CUnicodeString(u"Order.vmd"));
    // The extension keeps its case, and a dot in a folder name does not count: "/a.b/Order" has no
    // extension.
    EXPECT_EQ(GetExt(u"/a.b/Order.VMD"), CUnicodeString(u"VMD"));
    EXPECT_EQ(GetExt(u"/a.b/Order"), CUnicodeString());
    EXPECT_EQ(MergeName(u"/tmp", u"x"), CUnicodeString(u"/tmp/x"));
    EXPECT_EQ(MergeName(u"/tmp/", u"x"), CUnicodeString(u"/tmp/x"));

    const CUnicodeString folder = KV::GetModuleDrivePath();
    EXPECT_EQ(folder[0], u'/');
    EXPECT_EQ(folder[folder.Length() - 1], u'/');
    // Relies on the closing slash checked above, and on the test program being called KvTest in
    // its own folder.
    EXPECT_TRUE(FileExists(folder + u"KvTest"));
}

TEST(Files, MemoryAndDiskFiles)
{
    KV::CMemoryFile memory;
    memory.Write("abcdef", 6);
    memory.Seek(2, KV::CFile::SO_Begin);
    char buffer[8] = {};
    // Two of six bytes are skipped, so a request for 8 gives 4. The zeroed buffer supplies the
    // terminator for the comparison below.
    EXPECT_EQ(memory.Read(buffer, 8), 4);
    EXPECT_STREQ(buffer, "cdef");
    memory.SetLength(3);
    // The read left the position at 6; shortening the file to 3 pulls it back to the new end.
    EXPECT_EQ(memory.GetPosition(), 3);
    // What lies past the end reads as zeros once the file reaches it again:
    // by setting the length, and by writing behind a gap.
    memory.SetLength(5);
    memory.Seek(8, KV::CFile::SO_Begin);
    memory.Write("!", 1);
    // Three letters, zeros at 3 to 7 and the mark at 8 make 9 bytes. The old "de" must not
    // reappear. The length is given because the literal holds zero bytes.
    EXPECT_EQ(memory.Data(), std::string("abc\0\0\0\0\0!", 9));
    // Growing by large and small writes keeps every byte.
    std::string expected = memory.Data();
    // The position is at the end, so the pieces append: 429 of 1500 bytes and 2571 of 3, 651213
    // bytes in all.
    for (int i = 0; i < 3000; ++i) {
        const std::string piece(static_cast<std::size_t>(i % 7 == 0 ? 1500 : 3), static_cast<char>('a' + i % 26));
        memory.Write(piece.data(), static_cast<int>(piece.size()));
        expected += piece;
    }
    EXPECT_EQ(memory.Data(), expected);

    try {
        KV::CFile missing(u"/nonexistent/folder/file.vmd", KV::CFile::OM_Read);
        FAIL();
    } catch (const KV::CFileException& e) {
        EXPECT_EQ(e.Kind(), KV::FE_NotFound);
        EXPECT_EQ(e.FileName(), CUnicodeString(u"/nonexistent/folder/file.vmd"));
    }
    CUnicodeString name;
    {
        KV::TempFile temp;
        name = temp.Name();
        // Declared after temp, so the file is closed before temp removes it.
        KV::CFile file(name, KV::CFile::OM_Create | KV::CFile::OM_ReadWrite);
        file.Write("xyz", 3);
        EXPECT_EQ(file.GetLength(), 3);
    }
    EXPECT_FALSE(KV::FileSystem::FileExists(name));
}

TEST(Files, TemporaryFoldersGoWithWhatTheyHoldAndOnlyWhenRecorded)
{
    const CUnicodeString folder = KV::TempFile::NewDir(u"tmp");
    EXPECT_TRUE(KV::FileSystem::DirExists(folder));
    const CUnicodeString second = KV::TempFile::NewDir(u"tmp");
    // The same argument twice must still give two different folders.
    EXPECT_NE(folder, second);
    KV::TempFile::DeleteDir(second);
    KV::FileSystem::CreateDir(folder + u"/inner");
    const CUnicodeString inside = KV::TempFile::NewInDir(folder + u"/inner", u"x", u"tmp");
    KV::TempFile::DeleteDir(folder);
    EXPECT_FALSE(KV::FileSystem::DirExists(folder));
    EXPECT_FALSE(KV::FileSystem::FileExists(inside));

    // A folder NewDir did not make, or made and already deleted, stays as it is.
    const CUnicodeString other = KV::TempFile::NewDir(u"tmp");
    KV::TempFile::DeleteDir(other);
    KV::FileSystem::CreateDir(other);
    // The first DeleteDir also dropped the record, so the folder made again by CreateDir is not
    // one that this call may remove.
    KV::TempFile::DeleteDir(other);
    EXPECT_TRUE(KV::FileSystem::DirExists(other));
    // DeleteDir leaves this folder alone, so the test removes it itself; rmdir succeeds only on an
    // empty folder.
    EXPECT_TRUE(QDir().rmdir(other.ToQString()));
}

} // namespace
