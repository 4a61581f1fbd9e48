#pragma once
// File identities: a name for a file that can open, move and copy it without
// the caller knowing where its bytes live.
//
// A disk identity names a file on disk by its path and may own it as a recorded
// temporary file, which it deletes when it goes. A memory identity holds the
// file's bytes itself; every file opened on it reads and writes those same bytes
// (a shared memory file), with share counting between the files open on one
// identity and a capacity that grows in steps of 1024 bytes.
#include "kv/Array.h"
#include "kv/File.h"
#include "kv/FileTools.h"
#include "kv/Object.h"
#include "kv/String.h"

#include <cstdint>
#include <memory>

// Open flags of identities: the foundation's file modes (KV::CFile::OM_Read,
// OM_Write, OM_Create, OM_Append) together with these bits. Flags without any
// access bit open for reading. Disk files on Linux take no share modes; the
// files of a memory identity count them.
constexpr int OF_ShareExclusive = 0x10;
constexpr int OF_ShareDenyWrite = 0x20;
constexpr int OF_ShareDenyRead = 0x30;
constexpr int OF_ShareDenyNone = 0x40;
constexpr int OF_ShareMask = 0x70;
// With OM_Create: an existing content is kept instead of emptied.
constexpr int OF_KeepContent = 0x2000;

// The openings the program uses: reading while others may not write; creating
// for writing exclusively; creating for writing while others may not write.
constexpr int OF_ReadDenyWrite = int{KV::CFile::OM_Read} | OF_ShareDenyWrite;
constexpr int OF_CreateExclusive = int{KV::CFile::OM_Create} | int{KV::CFile::OM_Write} | OF_ShareExclusive;
constexpr int OF_CreateDenyWrite = int{KV::CFile::OM_Create} | int{KV::CFile::OM_Write} | OF_ShareDenyWrite;

class IGenericFileId : public virtual KV::IObject {
public:
    // A new file object opened on the identity with the flags.
    virtual std::unique_ptr<KV::CFile> OpenFile(int openFlags) = 0;
    // Moves the file to newPath and returns a new disk identity for it; this
    // identity keeps its old name.
    virtual KV::CPtr<IGenericFileId> MoveTo(const KV::CUnicodeString& newPath) = 0;
    // Makes the target's content a copy of this identity's content.
    virtual void CopyTo(KV::CPtr<IGenericFileId> target) = 0;
    // Sets the file's attributes (KV::TFileAttribute bits).
    virtual void SetAttributes(int attributes) = 0;
};

// Identities are made only as counted objects (Create, or the Make functions
// below): their calls hand them to counted pointers, which would delete an
// identity that none held.
class CDiskFileId : public IGenericFileId {
public:
    static KV::CPtr<IGenericFileId> Create(const KV::CUnicodeString& path, bool isTemporary);
    ~CDiskFileId() override;

    const KV::CUnicodeString& Path() const { return path; }
    bool IsTemporary() const { return isTemporary; }

    std::unique_ptr<KV::CFile> OpenFile(int openFlags) override;
    KV::CPtr<IGenericFileId> MoveTo(const KV::CUnicodeString& newPath) override;
    // A disk target gets a file-system copy; any other target the copy through
    // opened files.
    void CopyTo(KV::CPtr<IGenericFileId> target) override;
    void SetAttributes(int attributes) override;

    // A temporary identity in folder, for a file that will replace another:
    // its file lies in a folder of its own there, private to the user
    // (KV::CReplacingFile), and MoveTo puts it in the target's place through
    // the descriptor it was made with.
    static KV::CPtr<IGenericFileId> CreateReplacing(const KV::CUnicodeString& folder, const KV::CUnicodeString& name);

protected:
    CDiskFileId(const KV::CUnicodeString& path, bool isTemporary);

private:
    KV::CUnicodeString path;
    bool isTemporary;
    std::unique_ptr<KV::CReplacingFile> replacing;
};

class CMemoryFileId : public IGenericFileId {
public:
    static KV::CPtr<IGenericFileId> Create();
    ~CMemoryFileId() override;

    // A new shared memory file on this identity; the identity must outlive it.
    std::unique_ptr<KV::CFile> OpenFile(int openFlags) override;
    // Writes the content to a new file at newPath; the identity keeps its content.
    KV::CPtr<IGenericFileId> MoveTo(const KV::CUnicodeString& newPath) override;
    // A memory target gets a byte copy of the content; any other target the
    // copy through opened files.
    void CopyTo(KV::CPtr<IGenericFileId> target) override;
    void SetAttributes(int attributes) override {}

    int Size() const { return content.Size(); }
    int Capacity() const { return content.BufferSize(); }
    const std::uint8_t* Data() const { return content.GetPtr(); }
    int ReadWriteBlockCount() const { return readWriteBlockCount; }
    int WriteBlockCount() const { return writeBlockCount; }

protected:
    CMemoryFileId() = default;

private:
    friend class CSharedMemoryFile;
    // Grows the content to n bytes (never shrinks); the capacity rises to n
    // rounded up to 1024 bytes; the added bytes are zero.
    void growTo(std::int64_t n);

    KV::CArray<std::uint8_t> content;
    int readWriteBlockCount = 0;
    int writeBlockCount = 0;
};

// A file over the bytes of a memory identity. Opening refuses a writing file
// while a file opened with a share mode is open on the identity (a sharing
// violation); a creating open without OF_KeepContent empties the content.
class CSharedMemoryFile : public KV::CFile {
public:
    CSharedMemoryFile(CMemoryFileId* identity, int openFlags);
    ~CSharedMemoryFile() override;

    void Open(const KV::CUnicodeString& fileName, int mode) override;
    bool IsOpen() const override { return isOpen; }
    // Every memory file has the name of the message MSG_MEMORY_FILE.
    KV::CUnicodeString GetFileName() const override;
    int Read(void* buffer, int count) override;
    void Write(const void* buffer, int count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t GetPosition() const override { return position; }
    std::int64_t GetLength() const override;
    // Grows the content to length; a smaller length only moves a position
    // beyond it back to it.
    void SetLength(std::int64_t length) override;
    void Flush() override {}
    void Close() override;
    // Ends the file without flushing anything; like Close it gives back the
    // share counts that the opening took.
    void Abort();
    bool IsEndOfFile() const;

private:
    void release();

    CMemoryFileId* identity;
    std::int64_t position = 0;
    int openFlags = 0;
    bool isOpen = false;
};

KV::CPtr<IGenericFileId> MakeDiskFileId(const KV::CUnicodeString& path);
// A temporary disk identity for a fresh recorded temporary file (text as the
// start of its name, extension "tmp") in the temporary folder.
KV::CPtr<IGenericFileId> MakeTempDiskFileId(const KV::CUnicodeString& text);
// A temporary disk identity for a fresh file "<text>.tmp" in folder, in a
// folder of its own there (CDiskFileId::CreateReplacing): moved, it replaces
// its target as every file the program writes for the user does.
KV::CPtr<IGenericFileId> MakeTempDiskFileIdInDir(const KV::CUnicodeString& folder, const KV::CUnicodeString& text);
KV::CPtr<IGenericFileId> MakeMemoryFileId();
