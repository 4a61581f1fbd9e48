// File identities: disk and memory identities, shared memory files with their
// share counts and growth, copies and moves between the kinds.
#include "Shared/GenericFileId.h"

#include "FileTestTools.h"

#include "kv/Errors.h"
#include "kv/FileTools.h"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

namespace {

using KV::CFile;
using KV::CPtr;
using KV::CUnicodeString;

CMemoryFileId& memoryOf(const CPtr<IGenericFileId>& id)
{
    return *KV::CheckCast<CMemoryFileId>(id.Ptr());
}

std::string contentOf(const CPtr<IGenericFileId>& id)
{
    const CMemoryFileId& memory = memoryOf(id);
    return memory.Size() == 0 ? std::string() : std::string(reinterpret_cast<const char*>(memory.Data()), memory.Size());
}

void write(const CPtr<IGenericFileId>& id, const std::string& bytes, int flags = OF_CreateExclusive)
{
    std::unique_ptr<CFile> file = id->OpenFile(flags);
    file->Write(bytes.data(), static_cast<int>(bytes.size()));
    file->Close();
}

int fileErrorKind(const std::function<void()>& action)
{
    try {
        action();
    } catch (const KV::CFileException& error) {
        return error.Kind();
    }
    return -1;
}

std::string pattern(int size)
{
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (int i = 0; i < size; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(i * 7 + i / 256);
    }
    return bytes;
}

TEST(MemoryFileId, ContentGrowsInSteps)
{
    CPtr<IGenericFileId> id = MakeMemoryFileId();
    std::unique_ptr<CFile> file = id->OpenFile(OF_CreateExclusive);
    EXPECT_EQ(file->GetFileName(), KV::CMessage("MSG_MEMORY_FILE").UnicodeStr());
    file->Write("x", 1);
    EXPECT_EQ(memoryOf(id).Size(), 1);
    EXPECT_EQ(memoryOf(id).Capacity(), 1024);
    const std::string more = pattern(1024);
    file->Write(more.data(), 1024);
    EXPECT_EQ(memoryOf(id).Size(), 1025);
    EXPECT_EQ(memoryOf(id).Capacity(), 2048);
    EXPECT_EQ(file->GetPosition(), 1025);

    // Growing by SetLength adds zero bytes; a smaller length only pulls the
    // position back.
    file->SetLength(1030);
    EXPECT_EQ(file->GetLength(), 1030);
    EXPECT_EQ(memoryOf(id).Data()[1029], 0);
    file->SetLength(10);
    EXPECT_EQ(file->GetPosition(), 10);
    EXPECT_EQ(file->GetLength(), 1030);
    EXPECT_THROW(file->SetLength(-1), KV::CInternalException);
    EXPECT_THROW(file->Write("x", -1), KV::CInternalException);
}

TEST(MemoryFileId, SeekingOutsideTheContentFailsAndRewinds)
{
    CPtr<IGenericFileId> id = MakeMemoryFileId();
    write(id, "abcdef");
    std::unique_ptr<CFile> file = id->OpenFile(0);
    EXPECT_EQ(file->Seek(-2, CFile::SO_End), 4);
    char buffer[8] = {};
    EXPECT_EQ(file->Read(buffer, 8), 2);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(file->Seek(6, CFile::SO_Begin), 6);
    EXPECT_EQ(file->Read(buffer, 8), 0);
    EXPECT_TRUE(static_cast<CSharedMemoryFile&>(*file).IsEndOfFile());

    file->Seek(3, CFile::SO_Begin);
    EXPECT_EQ(fileErrorKind([&] { file->Seek(4, CFile::SO_Current); }), KV::FE_Generic);
    EXPECT_EQ(file->GetPosition(), 0);
    EXPECT_EQ(fileErrorKind([&] { file->Seek(-1, CFile::SO_Begin); }), KV::FE_Generic);
    EXPECT_THROW(file->Seek(0, static_cast<CFile::TSeekOrigin>(3)), KV::CInternalException);
    EXPECT_THROW(file->Read(buffer, -1), KV::CInternalException);
}

TEST(MemoryFileId, ReadingAnEmptyContentIsTheEndOfTheFile)
{
    CPtr<IGenericFileId> id = MakeMemoryFileId();
    std::unique_ptr<CFile> file = id->OpenFile(0);
    char buffer[4];
    EXPECT_EQ(file->Read(buffer, 4), 0);
}

TEST(MemoryFileId, ShareModesRefuseWritersUntilTheSharersAreGone)
{
    CPtr<IGenericFileId> id = MakeMemoryFileId();
    write(id, "data");
    const int sharingViolation = KV::FE_SharingViolation;

    std::unique_ptr<CFile> first = id->OpenFile(OF_ReadDenyWrite);
    std::unique_ptr<CFile> second = id->OpenFile(OF_ReadDenyWrite);
    EXPECT_EQ(memoryOf(id).WriteBlockCount(), 2);
    EXPECT_EQ(fileErrorKind([&] { id->OpenFile(OF_CreateExclusive); }), sharingViolation);
    EXPECT_EQ(fileErrorKind([&] { id->OpenFile(CFile::OM_ReadWrite); }), sharingViolation);
    // Readers are never refused.
    EXPECT_NO_THROW(id->OpenFile(CFile::OM_Read));

    first->Close();
    EXPECT_EQ(fileErrorKind([&] { id->OpenFile(OF_CreateExclusive); }), sharingViolation);
    // Ending a file by Abort gives its counts back as Close does.
    static_cast<CSharedMemoryFile&>(*second).Abort();
    EXPECT_EQ(memoryOf(id).ReadWriteBlockCount(), 0);
    EXPECT_EQ(memoryOf(id).WriteBlockCount(), 0);
    EXPECT_NO_THROW(id->OpenFile(OF_CreateExclusive));

    // A file opened without share bits counts for nothing; destroying an open
    // file closes it.
    {
        std::unique_ptr<CFile> plain = id->OpenFile(0);
        EXPECT_NO_THROW(id->OpenFile(OF_CreateExclusive));
        std::unique_ptr<CFile> sharer = id->OpenFile(OF_ReadDenyWrite);
    }
    EXPECT_EQ(memoryOf(id).WriteBlockCount(), 0);
}

// Creating starts from an empty content, so a copy of fewer bytes leaves no
// old tail behind; other open files then read nothing and write harmlessly.
TEST(MemoryFileId, CreatingEmptiesTheContent)
{
    CPtr<IGenericFileId> id = MakeMemoryFileId();
    write(id, "0123456789");
    std::unique_ptr<CFile> reader = id->OpenFile(0);
    reader->Seek(8, CFile::SO_Begin);

    write(id, "abc");
    EXPECT_EQ(contentOf(id), "abc");
    char buffer[4];
    EXPECT_EQ(reader->Read(buffer, 4), 0);
    reader->Write("Z", 1);
    EXPECT_EQ(contentOf(id), std::string("abc\0\0\0\0\0Z", 9));

    write(id, "xy", OF_CreateExclusive | OF_KeepContent);
    EXPECT_EQ(contentOf(id), std::string("xyc\0\0\0\0\0Z", 9));
}

TEST(FileIds, CopiesBetweenAllKinds)
{
    CTestFolder folder;
    const std::string bytes = pattern(4097);
    CPtr<IGenericFileId> disk = MakeDiskFileId(folder.Path("source.bin"));
    WriteBytes(folder.Path("source.bin"), bytes);

    // Disk to memory and memory to disk go through opened files, in chunks.
    CPtr<IGenericFileId> memory = MakeMemoryFileId();
    write(memory, "an older and longer content than nothing at all");
    disk->CopyTo(memory);
    EXPECT_EQ(contentOf(memory), bytes);
    memory->CopyTo(MakeDiskFileId(folder.Path("back.bin")));
    EXPECT_EQ(ReadBytes(folder.Path("back.bin")), bytes);

    // Disk to disk is a file-system copy; memory to memory a byte copy whose
    // capacity is exactly the size.
    disk->CopyTo(MakeDiskFileId(folder.Path("copy.bin")));
    EXPECT_EQ(ReadBytes(folder.Path("copy.bin")), bytes);
    CPtr<IGenericFileId> twin = MakeMemoryFileId();
    memory->CopyTo(twin);
    EXPECT_EQ(contentOf(twin), bytes);
    EXPECT_EQ(memoryOf(twin).Capacity(), 4097);

    // An empty file copies to an empty file.
    WriteBytes(folder.Path("empty.bin"), "");
    CPtr<IGenericFileId> empty = MakeMemoryFileId();
    MakeDiskFileId(folder.Path("empty.bin"))->CopyTo(empty);
    empty->CopyTo(MakeDiskFileId(folder.Path("empty-copy.bin")));
    EXPECT_EQ(ReadBytes(folder.Path("empty-copy.bin")), "");

    // A source that is missing raises the file error and keeps the files of the
    // copy closed (the memory target takes writers again).
    EXPECT_THROW(MakeDiskFileId(folder.Path("missing.bin"))->CopyTo(memory), KV::CFileException);
    EXPECT_NO_THROW(memory->OpenFile(OF_CreateExclusive));
}

// A copy hands the identity to counted pointers in the middle of the call; an
// identity that no counted pointer held would be deleted there. So identities
// are made only by the functions that return them counted.
TEST(FileIds, IdentitiesAreMadeOnlyAsCountedObjects)
{
    EXPECT_FALSE((std::is_constructible_v<CDiskFileId, const CUnicodeString&, bool>));
    EXPECT_FALSE(std::is_default_constructible_v<CMemoryFileId>);

    CTestFolder folder;
    CPtr<IGenericFileId> memory = MakeMemoryFileId();
    write(memory, "abc");
    CPtr<IGenericFileId> disk = MakeDiskFileId(folder.Path("copy.bin"));
    memory->CopyTo(disk);
    disk->CopyTo(MakeMemoryFileId());
    EXPECT_EQ(memory->RefCount(), 1);
    EXPECT_EQ(disk->RefCount(), 1);
    EXPECT_EQ(contentOf(memory), "abc");
}

TEST(FileIds, MovesGiveNewIdentities)
{
    CTestFolder folder;
    WriteBytes(folder.Path("a.bin"), "A");
    CPtr<IGenericFileId> disk = MakeDiskFileId(folder.Path("a.bin"));
    CPtr<IGenericFileId> moved = disk->MoveTo(folder.Path("b.bin"));
    EXPECT_EQ(KV::CheckCast<CDiskFileId>(disk.Ptr())->Path(), folder.Path("a.bin"));
    EXPECT_EQ(KV::CheckCast<CDiskFileId>(moved.Ptr())->Path(), folder.Path("b.bin"));
    EXPECT_FALSE(Exists(folder.Path("a.bin")));
    EXPECT_EQ(ReadBytes(folder.Path("b.bin")), "A");

    CPtr<IGenericFileId> memory = MakeMemoryFileId();
    write(memory, "M");
    CPtr<IGenericFileId> written = memory->MoveTo(folder.Path("m.bin"));
    EXPECT_EQ(ReadBytes(folder.Path("m.bin")), "M");
    EXPECT_EQ(contentOf(memory), "M");
    EXPECT_FALSE(KV::CheckCast<CDiskFileId>(written.Ptr())->IsTemporary());
}

TEST(FileIds, TemporaryIdentitiesDeleteTheirFileUnlessMoved)
{
    CTestFolder folder;
    CUnicodeString path;
    {
        CPtr<IGenericFileId> temp = MakeTempDiskFileIdInDir(folder.Folder(), u"pic");
        path = KV::CheckCast<CDiskFileId>(temp.Ptr())->Path();
        EXPECT_TRUE(Exists(path));
        EXPECT_TRUE(KV::FileSystem::GetExt(path) == CUnicodeString(u"tmp"));
        write(temp, "T");
    }
    EXPECT_FALSE(Exists(path));

    {
        CPtr<IGenericFileId> temp = MakeTempDiskFileIdInDir(folder.Folder(), u"pic");
        path = KV::CheckCast<CDiskFileId>(temp.Ptr())->Path();
        write(temp, "kept");
        CPtr<IGenericFileId> kept = temp->MoveTo(folder.Path("kept.bin"));
        EXPECT_FALSE(KV::CheckCast<CDiskFileId>(temp.Ptr())->IsTemporary());
        EXPECT_FALSE(KV::TempFile::IsTempFile(path));
    }
    EXPECT_EQ(ReadBytes(folder.Path("kept.bin")), "kept");

    CPtr<IGenericFileId> inTempFolder = MakeTempDiskFileId(u"velmora-test");
    path = KV::CheckCast<CDiskFileId>(inTempFolder.Ptr())->Path();
    EXPECT_TRUE(Exists(path));
    inTempFolder = nullptr;
    EXPECT_FALSE(Exists(path));
}

TEST(FileIds, DiskAttributes)
{
    CTestFolder folder;
    WriteBytes(folder.Path("a.bin"), "A");
    CPtr<IGenericFileId> disk = MakeDiskFileId(folder.Path("a.bin"));
    disk->SetAttributes(KV::FA_ReadOnly);
    EXPECT_FALSE(QFile(folder.Path("a.bin").ToQString()).permissions() & QFileDevice::WriteOwner);
    disk->SetAttributes(KV::FA_Normal);
    EXPECT_TRUE(QFile(folder.Path("a.bin").ToQString()).permissions() & QFileDevice::WriteOwner);
    EXPECT_NO_THROW(MakeMemoryFileId()->SetAttributes(KV::FA_ReadOnly));
}

} // namespace
