#pragma once
// Files: a file on disk (CFile) and a file in memory (CMemoryFile), with one
// interface so that archives work over either; the path helpers of FileSystem.
// Failures raise CFileException with the file's name.
#include "String.h"

#include <cstdint>
#include <memory>
#include <string>

class QFile;

namespace KV {

class CFile {
public:
    enum TOpenMode {
        OM_Read = 0x0001,
        OM_Write = 0x0002,
        OM_ReadWrite = OM_Read | OM_Write,
        OM_Create = 0x1000,   // create or truncate
        OM_Append = 0x4000,
    };
    enum TSeekOrigin { SO_Begin = 0, SO_Current = 1, SO_End = 2 };

    CFile();
    CFile(const CUnicodeString& fileName, int mode);
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    virtual void Open(const CUnicodeString& fileName, int mode);
    virtual bool IsOpen() const;
    // Reads up to count bytes; returns the number read (less at the end of the file).
    virtual int Read(void* buffer, int count);
    virtual void Write(const void* buffer, int count);
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin);
    virtual std::int64_t GetPosition() const;
    virtual std::int64_t GetLength() const;
    virtual void SetLength(std::int64_t length);
    virtual void Flush();
    virtual void Close();
    virtual CUnicodeString GetFileName() const { return fileName; }
    // Takes over a descriptor open as the mode says (OM_Read, OM_Write or
    // both) on the file named name, which is not opened again: the file is
    // the one the descriptor was made for whatever the name now holds. The
    // descriptor is closed with the file; a failure leaves it to the caller.
    void OpenHandle(int descriptor, const CUnicodeString& name, int mode);
    // The open file's descriptor; -1 when it is not open.
    int GetHandle() const;

protected:
    CUnicodeString fileName;

private:
    [[noreturn]] void fail() const;
    // Writes the buffered bytes; a failure raises the file error with its reason.
    void flushWrites() const;
    std::unique_ptr<QFile> file;
};

// A file held in memory; it grows as it is written, by at least growBy bytes
// and at least by half of what it holds, so that writing n bytes costs O(n).
// Room it takes is not cleared before it is written; only a gap left by
// seeking or setting the length past the end reads as zeros.
class CMemoryFile : public CFile {
public:
    explicit CMemoryFile(int growBy = 1024);
    // A file over a copy of the given bytes, positioned at its beginning.
    CMemoryFile(const void* data, int length);

    void Open(const CUnicodeString& fileName, int mode) override;
    bool IsOpen() const override { return true; }
    int Read(void* buffer, int count) override;
    void Write(const void* buffer, int count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t GetPosition() const override { return position; }
    std::int64_t GetLength() const override { return static_cast<std::int64_t>(length); }
    void SetLength(std::int64_t newLength) override;
    void Flush() override {}
    void Close() override {}
    void SetFileName(const CUnicodeString& name) { fileName = name; }

    // A copy of the file's bytes.
    std::string Data() const { return std::string(bytes.get(), length); }

protected:
    // Makes room for at least size bytes.
    void reserve(std::size_t size);
    // Zeros the bytes from the length up to size and makes size the length.
    void extendWithZeros(std::size_t size);

    std::unique_ptr<char[]> bytes;
    std::size_t length = 0;
    std::size_t capacity = 0;
    std::int64_t position = 0;
    int growBy;
};

// A memory file that can take over a block of bytes.
class CMemoryFileEx : public CMemoryFile {
public:
    using CMemoryFile::CMemoryFile;
    // Takes over a block from the foundation allocator (doAlloc) as the file's
    // content, positioned at its beginning; the block is the file's from now on
    // (it is freed here). The file then grows by growBy bytes at a time.
    void Attach(void* block, int length, int growBy);
};

namespace FileSystem {

// The folder part of a path, ending in "/" ("" when the path has no folder).
CUnicodeString GetDrivePath(const CUnicodeString& path);
// The folder part of a path with its root, as GetDrivePath.
CUnicodeString GetPath(const CUnicodeString& path);
// The root of an absolute path ("/"); "" for a relative one.
CUnicodeString GetRoot(const CUnicodeString& path);
// The last component of a path.
CUnicodeString GetName(const CUnicodeString& path);
// The last component of a path: the name with its extension.
CUnicodeString GetNameExt(const CUnicodeString& path);
// The process's current folder, ending in "/".
CUnicodeString GetCurrentDir();
// An absolute path: a relative path is taken from the current folder.
CUnicodeString MakeFullPath(const CUnicodeString& path);
// The path without "." and ".." components and repeated separators (links are
// not followed; ".." above the root stays at the root).
CUnicodeString CanonicalizePath(const CUnicodeString& path);
// 0 when two paths name the same file (compared full and canonical, case
// sensitively), else their order.
int CmpNames(const CUnicodeString& a, const CUnicodeString& b);
// The extension of the last component, without its dot ("" when none).
CUnicodeString GetExt(const CUnicodeString& path);
CUnicodeString MergeName(const CUnicodeString& folder, const CUnicodeString& name);
bool FileExists(const CUnicodeString& path);
bool DirExists(const CUnicodeString& path);
void CreateDir(const CUnicodeString& path);
void DeleteFile(const CUnicodeString& path);
void MoveFile(const CUnicodeString& from, const CUnicodeString& to);
CUnicodeString GetTempPath();

} // namespace FileSystem

// A temporary file name that is removed with this object.
class TempFile {
public:
    explicit TempFile(const CUnicodeString& extension = CUnicodeString());
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const CUnicodeString& Name() const { return name; }

    // The library's record of temporary files that outlive one scope (FileTools.cpp).
    // New and NewInDir create a fresh empty file "<text>XXXXXX.<extension>" in the
    // temporary folder or the given one and record it; Delete removes a file
    // (ignoring failures) and its record; MakePermanent moves a recorded file to a
    // lasting path and forgets it.
    static CUnicodeString New(const CUnicodeString& text, const CUnicodeString& extension);
    static CUnicodeString NewInDir(
        const CUnicodeString& folder, const CUnicodeString& text, const CUnicodeString& extension);
    static bool IsTempFile(const CUnicodeString& path);
    static void Delete(const CUnicodeString& path);
    static void MakePermanent(const CUnicodeString& path, const CUnicodeString& newPath);
    // NewDir creates a fresh empty folder "<text>XXXXXX" in the temporary folder
    // and records it; DeleteDir removes such a folder with everything in it
    // (ignoring failures) and its record. DeleteDir leaves a path that NewDir
    // did not make alone, so that it never removes a folder it was not given.
    static CUnicodeString NewDir(const CUnicodeString& text);
    static void DeleteDir(const CUnicodeString& path);

private:
    CUnicodeString name;
};

} // namespace KV
