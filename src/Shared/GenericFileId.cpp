/*
 * Gives files on disk and files held in memory one interface to open, move and copy them by. A
 * disk identity works through its path and, while temporary, removes its file when it is
 * destroyed; a successful move ends that duty. A memory identity owns a byte array, and the file
 * objects opened on it hold a bare pointer to it and keep only their own position and flags. Those
 * files share the content and two block counts, taken in the constructor and given back once by
 * closing or destruction. Copies between unlike identities run in blocks through opened files.
 */
#include "GenericFileId.h"

#include "kv/Errors.h"
#include "kv/FileTools.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

const KV::CMessage MsgMemoryFile("MSG_MEMORY_FILE");

constexpr int CopyBufferSize = 4096;
constexpr std::int64_t CapacityStep = 1024;

// Copies the source's content through opened files into the target. The
// caller holds both.
void chunkedCopy(IGenericFileId& source, IGenericFileId& target)
{
    std::unique_ptr<char[]> buffer(new char[CopyBufferSize]);
    // The source is opened before the target, so a source that cannot be opened leaves the
    // target's old content alone.
    std::unique_ptr<KV::CFile> from = source.OpenFile(OF_ReadDenyWrite);
    std::unique_ptr<KV::CFile> to = target.OpenFile(OF_CreateExclusive);
    // The length is taken once and counted down: 10000 bytes go as blocks of 4096, 4096 and 1808,
    // and an empty source only creates an empty target.
    std::int64_t left = from->GetLength();
    while (left > 0) {
        const int n = static_cast<int>(std::min<std::int64_t>(CopyBufferSize, left));
        // A short block raises an exception before it is written, so stale buffer bytes never
        // reach the target; blocks already written stay there.
        if (from->Read(buffer.get(), n) < n) {
            KV::ThrowFileException(KV::FE_EndOfFile, from->GetFileName());
        }
        to->Write(buffer.get(), n);
        left -= n;
    }
    from->Close();
    to->Close();
}

// One of the three bits is enough, so an open that only creates or appends also counts as writing.
bool hasWriteAccess(int flags)
{
    return (flags & (KV::CFile::OM_Write | KV::CFile::OM_Create | KV::CFile::OM_Append)) != 0;
}

} // namespace

// Disk identity -----------------------------------------------------------------------

KV::CPtr<IGenericFileId> CDiskFileId::Create(const KV::CUnicodeString& path, bool isTemporary)
{
    return KV::CPtr<IGenericFileId>(new CDiskFileId(path, isTemporary));
}

CDiskFileId::CDiskFileId(const KV::CUnicodeString& path, bool isTemporary) : path(path), isTemporary(isTemporary) {}

KV::CPtr<IGenericFileId> CDiskFileId::CreateReplacing(const KV::CUnicodeString& folder, const KV::CUnicodeString& name)
{
    auto replacing = std::make_unique<KV::CReplacingFile>();
    replacing->Create(folder, name);
    // The identity opens the file by its path when asked: the descriptor it
    // was made with serves the move.
    replacing->File().Close();
    auto* identity = new CDiskFileId(replacing->GetPath(), true);
    // From here the identity owns the replacing file. Both MoveTo and the destructor test this
    // pointer before isTemporary, so the file is never handled as an ordinary recorded temporary.
    identity->replacing = std::move(replacing);
    return KV::CPtr<IGenericFileId>(identity);
}

// The file goes only while the identity still owns it. MoveTo clears both marks after a successful
// move, so destroying the old identity then removes nothing.
CDiskFileId::~CDiskFileId()
{
    if (replacing != nullptr) {
        replacing->Discard();
    } else if (isTemporary) {
        KV::TempFile::Delete(path);
    }
}

std::unique_ptr<KV::CFile> CDiskFileId::OpenFile(int openFlags)
{
    constexpr int accessBits = KV::CFile::OM_ReadWrite | KV::CFile::OM_Create | KV::CFile::OM_Append;
    // Share bits and OF_KeepContent are masked off here, as KV::CFile is given the access bits
    // alone.
    int mode = openFlags & accessBits;
    if (mode == 0) {
        mode = KV::CFile::OM_Read;
    }
    // A temporary made in a folder of its own is reached through that
    // folder's descriptor, never by a name others may redirect.
    const KV::CUnicodeString& opened = replacing != nullptr ? replacing->WritePath() : path;
    if ((mode & KV::CFile::OM_Create) && (openFlags & OF_KeepContent)) {
        // Open or create without emptying: make sure the file stands, then open it.
        if (!KV::FileSystem::AccessFile(opened)) {
            KV::CFile(opened, KV::CFile::OM_Create).Close();
        }
        // The create bit may have come without the write bit, so write access is added as create
        // is taken away.
        mode = (mode & ~KV::CFile::OM_Create) | KV::CFile::OM_Write;
    }
    return std::make_unique<KV::CFile>(opened, mode);
}

KV::CPtr<IGenericFileId> CDiskFileId::MoveTo(const KV::CUnicodeString& newPath)
{
    // Ownership is given up only after the move call returns. If that call throws, the identity
    // still counts as temporary and its destructor cleans up.
    if (replacing != nullptr) {
        replacing->Commit(newPath);
        replacing.reset();
        isTemporary = false;
    } else if (isTemporary) {
        KV::TempFile::MakePermanent(path, newPath);
        isTemporary = false;
    } else {
        KV::FileSystem::MoveFile(path, newPath);
    }
    // The new identity is not temporary, so the moved file outlives it.
    return Create(newPath, false);
}

void CDiskFileId::CopyTo(KV::CPtr<IGenericFileId> target)
{
    if (auto* disk = dynamic_cast<CDiskFileId*>(target.Ptr())) {
        KV::FileSystem::CopyFile(path, disk->path);
        return;
    }
    chunkedCopy(*this, *target);
}

void CDiskFileId::SetAttributes(int attributes)
{
    KV::FileSystem::SetAttributes(path, attributes);
}

// Memory identity ---------------------------------------------------------------------

KV::CPtr<IGenericFileId> CMemoryFileId::Create()
{
    return KV::CPtr<IGenericFileId>(new CMemoryFileId());
}

CMemoryFileId::~CMemoryFileId()
{
    content.FreeBuffer();
}

std::unique_ptr<KV::CFile> CMemoryFileId::OpenFile(int openFlags)
{
    return std::make_unique<CSharedMemoryFile>(this, openFlags);
}

// The bytes are taken straight from the array and not through OpenFile, so the block counts are
// neither checked nor changed.
KV::CPtr<IGenericFileId> CMemoryFileId::MoveTo(const KV::CUnicodeString& newPath)
{
    KV::CPtr<IGenericFileId> disk = CDiskFileId::Create(newPath, false);
    std::unique_ptr<KV::CFile> file = disk->OpenFile(OF_CreateDenyWrite);
    file->Write(content.GetPtr(), content.Size());
    file->Close();
    return disk;
}

void CMemoryFileId::CopyTo(KV::CPtr<IGenericFileId> target)
{
    if (auto* memory = dynamic_cast<CMemoryFileId*>(target.Ptr())) {
        // Without this test the SetSize(0) below would empty the source before it is read.
        if (memory == this) {
            return;
        }
        memory->content.SetSize(0);
        // The capacity rises to the exact size here, not to a multiple of 1024 as in growTo, and a
        // buffer that is already large enough is kept.
        if (memory->content.BufferSize() < content.Size()) {
            memory->content.SetBufferSize(content.Size());
        }
        memory->content.SetSize(content.Size());
        // With no content there may be no buffer either, so memcpy is not called on its pointer.
        if (content.Size() > 0) {
            std::memcpy(memory->content.GetPtr(), content.GetPtr(), static_cast<std::size_t>(content.Size()));
        }
        return;
    }
    chunkedCopy(*this, *target);
}

void CMemoryFileId::growTo(std::int64_t n)
{
    // The old size is kept because it marks where the zero filling starts once the array has
    // grown.
    const int size = content.Size();
    if (n <= size) {
        return;
    }
    // Stopping this far below INT_MAX keeps the rounded capacity within an int. The 64-bit
    // argument lets callers pass position plus count without wrapping.
    if (n > INT_MAX - CapacityStep) {
        throw KV::CMemoryException();
    }
    // Rounds up to a whole step: 1 gives 1024, 1024 stays 1024, and 1025 gives 2048.
    const std::int64_t capacityTarget = (n + CapacityStep - 1) / CapacityStep * CapacityStep;
    if (content.BufferSize() < capacityTarget) {
        content.SetBufferSize(static_cast<int>(capacityTarget));
    }
    content.SetSize(static_cast<int>(n));
    std::memset(content.GetPtr() + size, 0, static_cast<std::size_t>(n - size));
}

// Shared memory file ------------------------------------------------------------------

CSharedMemoryFile::CSharedMemoryFile(CMemoryFileId* identity, int openFlags) : identity(identity)
{
    KV_ASSERT(identity != nullptr);
    // The check comes before any count or content changes. A constructor that throws gets no
    // destructor call, so counts taken earlier would never be given back.
    const bool refused = ((openFlags & KV::CFile::OM_ReadWrite) == KV::CFile::OM_ReadWrite &&
                             identity->readWriteBlockCount > 0) ||
                         (hasWriteAccess(openFlags) && identity->writeBlockCount > 0);
    if (refused) {
        KV::ThrowFileException(KV::FE_SharingViolation, GetFileName());
    }
    if (openFlags & OF_ShareMask) {
        ++identity->readWriteBlockCount;
        ++identity->writeBlockCount;
    }
    // Creating starts from an empty file, so no old tail stays behind what is
    // written now. Other files open on the identity read nothing and write with
    // zeros filling up to their positions.
    if ((openFlags & KV::CFile::OM_Create) && !(openFlags & OF_KeepContent)) {
        identity->content.SetSize(0);
    }
    position = 0;
    this->openFlags = openFlags;
    isOpen = true;
}

CSharedMemoryFile::~CSharedMemoryFile()
{
    if (isOpen) {
        release();
    }
}

void CSharedMemoryFile::Open(const KV::CUnicodeString&, int)
{
    // A memory file is opened through its identity only.
    KV_INTERNAL_ERROR();
}

KV::CUnicodeString CSharedMemoryFile::GetFileName() const
{
    return MsgMemoryFile.UnicodeStr();
}

int CSharedMemoryFile::Read(void* buffer, int count)
{
    KV_ASSERT(count >= 0);
    KV_ASSERT(isOpen);
    if (count == 0) {
        return 0;
    }
    // The position can lie beyond the end after another file has emptied the content: position 100
    // with size 0 gives -100, which becomes 0, and the read returns 0.
    const std::int64_t available = std::max<std::int64_t>(0, identity->content.Size() - position);
    const int n = static_cast<int>(std::min<std::int64_t>(count, available));
    if (n > 0) {
        std::memcpy(buffer, identity->content.GetPtr() + position, static_cast<std::size_t>(n));
        position += n;
    }
    return n;
}

void CSharedMemoryFile::Write(const void* buffer, int count)
{
    KV_ASSERT(count >= 0);
    KV_ASSERT(isOpen);
    if (count == 0) {
        return;
    }
    // Growing may move the buffer, so the content pointer is fetched only afterwards.
    identity->growTo(position + count);
    std::memcpy(identity->content.GetPtr() + position, buffer, static_cast<std::size_t>(count));
    position += count;
}

std::int64_t CSharedMemoryFile::Seek(std::int64_t offset, TSeekOrigin origin)
{
    std::int64_t target = 0;
    switch (origin) {
    case SO_Begin:
        target = offset;
        break;
    case SO_Current:
        target = position + offset;
        break;
    case SO_End:
        target = identity->content.Size() + offset;
        break;
    default:
        KV_INTERNAL_ERROR();
    }
    // The end itself is a valid position, but one byte beyond it is not. A refused seek also puts
    // the position back to 0 before it throws.
    if (target < 0 || target > identity->content.Size()) {
        position = 0;
        KV::ThrowFileException(KV::FE_Generic, GetFileName());
    }
    position = target;
    return position;
}

std::int64_t CSharedMemoryFile::GetLength() const
{
    return identity->content.Size();
}

void CSharedMemoryFile::SetLength(std::int64_t length)
{
    KV_ASSERT(length >= 0);
    identity->growTo(length);
    if (position > length) {
        position = length;
    }
}

void CSharedMemoryFile::Close()
{
    // The test makes a second Close, or the destructor after a Close, do nothing, so the counts
    // are never given back twice.
    if (isOpen) {
        release();
    }
}

void CSharedMemoryFile::Abort()
{
    if (isOpen) {
        release();
    }
}

bool CSharedMemoryFile::IsEndOfFile() const
{
    return position >= identity->content.Size();
}

void CSharedMemoryFile::release()
{
    position = 0;
    // Uses the flags saved at opening, so exactly the counts that the constructor took are
    // returned.
    if (openFlags & OF_ShareMask) {
        --identity->readWriteBlockCount;
        --identity->writeBlockCount;
    }
    isOpen = false;
}

// Factories ---------------------------------------------------------------------------

KV::CPtr<IGenericFileId> MakeDiskFileId(const KV::CUnicodeString& path)
{
    return CDiskFileId::Create(path, false);
}

KV::CPtr<IGenericFileId> MakeTempDiskFileId(const KV::CUnicodeString& text)
{
    return CDiskFileId::Create(KV::TempFile::New(text, u"tmp"), true);
}

KV::CPtr<IGenericFileId> MakeTempDiskFileIdInDir(const KV::CUnicodeString& folder, const KV::CUnicodeString& text)
{
    return CDiskFileId::CreateReplacing(folder, text + u".tmp");
}

KV::CPtr<IGenericFileId> MakeMemoryFileId()
{
    return CMemoryFileId::Create();
}
