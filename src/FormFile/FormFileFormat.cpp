// Writing and reading the native form file: the header, the pieces in their
// order by format version and kind, the conversion of archive errors into the
// form file's own, and the safe replacement of the file written.
#include "FormFile/FormFileFormat.h"

#include "DocumentModel/DocumentModel.h"
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "FormFile/FormFile.h"
#include "Form/PageDefId.h"
#include "Form/ShellLayout.h"
#include "Rules/RuleDef.h"
#include "kv/Archive.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"

#include <climits>
#include <vector>

namespace {

const KV::CError ErrBadFileFormat("ERR_VM_BAD_FILE_FORMAT");
const KV::CError ErrVersionExceedsCurrent("ERR_VM_VMD_VERSION_EXCEEDS_CURRENT");

// The least a page record can take: the versions of its two parts. The page
// count of a header is checked against it before any page is made.
constexpr std::int64_t MinPageRecordBytes = 8;
// Bytes of a template's source block skipped at a time.
constexpr int SkipChunkSize = 4096;
constexpr int SourceBlockVersion = 1;

void writeRaw(KV::CArchive& archive, std::int32_t value)
{
    archive.Write(&value, sizeof value);
}

std::int32_t readRaw(KV::CArchive& archive)
{
    std::int32_t value = 0;
    archive.Read(&value, sizeof value);
    return value;
}

// Runs read and turns a checked error it raises into the form file's own,
// ERR_VM_BAD_FILE_FORMAT naming the file. A record that claims a newer
// version is damage too: only the header says that a newer version wrote
// the file (a write torn mid-page leaves any bytes where a record's version
// stood, and the user would look for an update instead of the copy).
template <class F>
void readConverted(const KV::CUnicodeString& path, F&& read)
{
    try {
        read();
    } catch (const KV::CCheckException& error) {
        if (error.Error() == ErrVersionExceedsCurrent) {
            throw;
        }
        KV::GenerateCheck(ErrBadFileFormat, path);
    }
}

// The source block of a template: its version, its length and the whole
// source file, read into memory once.
void writeSourceBlock(KV::CArchive& archive, const KV::CUnicodeString& sourcePath)
{
    archive.SerializeVersion(SourceBlockVersion);
    if (sourcePath.IsEmpty()) {
        writeRaw(archive, 0);
        return;
    }
    KV_ASSERT(KV::FileSystem::FileExists(sourcePath));
    KV::CFile source(sourcePath, KV::CFile::OM_Read);
    const std::int64_t length = source.GetLength();
    KV_ASSERT(length >= 0 && length <= INT32_MAX);
    std::vector<char> content(static_cast<std::size_t>(length));
    if (length > 0 && source.Read(content.data(), static_cast<int>(length)) != static_cast<int>(length)) {
        KV::ThrowFileException(KV::FE_EndOfFile, sourcePath);
    }
    writeRaw(archive, static_cast<std::int32_t>(length));
    archive.Write(content.data(), static_cast<int>(length));
}

// Skips a template's source block without holding its bytes. A length the
// file cannot hold is damage.
void skipSourceBlock(KV::CArchive& archive, const KV::CUnicodeString& path)
{
    if (archive.SerializeVersion(SourceBlockVersion) <= 0) {
        return;
    }
    std::int32_t length = readRaw(archive);
    if (length < 0 || length > archive.Remaining()) {
        KV::GenerateCheck(ErrBadFileFormat, path);
    }
    char chunk[SkipChunkSize];
    while (length > 0) {
        const int count = length < SkipChunkSize ? length : SkipChunkSize;
        archive.Read(chunk, count);
        length -= count;
    }
}

// Gives a page that a record will be read into margins of 10 mm, which the
// record then overwrites.
void prepareToRead(CFormLayout* page)
{
    const KV::CSize size = page->GetSize();
    const int margin = page->MetricToDots(1000);
    page->SetMargins(KV::CRect(margin, margin, size.cx - margin, size.cy - margin));
    page->ApplyPaperToPrinter();
}

// Reads the header and refuses a file that is no native form file or whose
// page count its size cannot hold.
FormFileHeader readCheckedHeader(KV::CFile& file, const KV::CUnicodeString& path)
{
    FormFileHeader header;
    header.Read(file);
    const bool knownMagic =
        header.magic == MagicFormFile || header.magic == MagicFormTemplate || header.magic == MagicPageFile;
    if (knownMagic && header.version > CurrentFormFileVersion) {
        KV::GenerateCheck(ErrVersionExceedsCurrent, path);
    }
    const std::int64_t body = file.GetLength() - FormFileHeaderSize;
    if (!header.IsValid() || header.pageCount < 1 || header.pageCount > body / MinPageRecordBytes) {
        KV::GenerateCheck(ErrBadFileFormat, path);
    }
    return header;
}

// The field UIDs of the page's blocks, a table's cells left to the table's own.
KV::CArray<KV::CUnicodeString> collectPageFieldUids(CFormLayout* page)
{
    KV::CArray<KV::CUnicodeString> uids;
    IBlocks* blocks = page->GetBlocks();
    for (int i = 0; i < blocks->GetCount(); ++i) {
        auto* block = KV::CheckCast<CShellBlock>(blocks->GetAt(i));
        const IBlock* parent = block->GetParentBlock();
        if (!block->GetFieldUid().IsEmpty() && (parent == nullptr || parent->GetBlockType() != BT_Table)) {
            uids.Add(block->GetFieldUid());
        }
    }
    return uids;
}

} // namespace

// The header ------------------------------------------------------------------------------

bool FormFileHeader::IsValid() const
{
    const bool knownMagic = magic == MagicFormFile || magic == MagicFormTemplate || magic == MagicPageFile;
    return knownMagic && version <= CurrentFormFileVersion;
}

void FormFileHeader::Write(KV::CArchive& archive) const
{
    KV_ASSERT(IsValid() && version == CurrentFormFileVersion && pageCount >= 1);
    archive << magic << version << pageCount;
}

void FormFileHeader::Read(KV::CFile& file)
{
    *this = FormFileHeader();
    if (file.GetLength() < FormFileHeaderSize) {
        magic = 0;
        return;
    }
    file.Seek(0, KV::CFile::SO_Begin);
    unsigned char bytes[FormFileHeaderSize];
    if (file.Read(bytes, FormFileHeaderSize) != FormFileHeaderSize) {
        magic = 0;
        return;
    }
    auto field = [&bytes](int offset) {
        return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8
            | static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
    };
    magic = field(0);
    version = field(4);
    pageCount = static_cast<std::int32_t>(field(8));
}

// Writing ---------------------------------------------------------------------------------

void WriteFileSafely(const KV::CUnicodeString& path, const std::function<void(KV::CFile& file)>& write)
{
    // A read-only file is refused as opening it for writing would refuse it:
    // a rename would replace it regardless.
    const int attributes = KV::FileSystem::GetAttributes(path);
    if (attributes != -1 && (attributes & KV::FA_ReadOnly) != 0) {
        KV::ThrowFileException(KV::FE_AccessDenied, path);
    }
    KV::CUnicodeString folder = KV::FileSystem::GetDrivePath(path);
    if (folder.IsEmpty()) {
        folder = u"./";
    }
    // The user knows the target, not the temporary file beside it or the
    // folder: a failure to write names the target, with the reason. The
    // temporary is written, given its mode, checked and put in the target's
    // place through the descriptor it was made with, from a folder private
    // to the user (KV::CReplacingFile): in a folder where others can write,
    // nothing they put at its name is renamed, removed or changed.
    KV::CReplacingFile temporary;
    try {
        temporary.Create(folder, KV::FileSystem::GetNameExt(path));
        write(temporary.File());
        temporary.Commit(path);
    } catch (const KV::CFileException& error) {
        temporary.Discard();
        if (error.FileName() != path) {
            KV::ThrowFileException(error.Kind(), path);
        }
        throw;
    }
}

void SaveFormFile(const CFormPages& pages, const KV::CUnicodeString& path, CDocumentModel* model,
    CRuleDefs* definitions, bool withSource, const KV::CUnicodeString& sourcePath, const KV::CUnicodeString& formId)
{
    KV_ASSERT(model != nullptr && definitions != nullptr);
    WriteFileSafely(path, [&](KV::CFile& file) {
        FormFileHeader header;
        header.magic = withSource ? MagicFormTemplate : MagicFormFile;
        header.pageCount = pages.Size();
        // The header goes through the archive with the rest, so that the
        // archive's writes start on page boundaries of the file: a write
        // that ends mid-page costs the kernel a partial page twice.
        KV::CArchive archive(file, KV::CArchive::D_Store);
        header.Write(archive);
        if (withSource) {
            writeSourceBlock(archive, sourcePath);
        }
        archive << formId;
        SerializeFormFileRuleDefs(archive, definitions);
        for (const KV::CPtr<CFormLayout>& page : pages) {
            KV_ASSERT(page != nullptr);
            if (withSource) {
                page->SerializeForFormFile(archive);
            } else {
                page->Serialize(archive);
            }
        }
        model->Serialize(archive);
    });
}

void WritePageFile(CFormLayout* page, const KV::CUnicodeString& path, CDocumentModel* model)
{
    KV_ASSERT(page != nullptr && model != nullptr);
    WriteFileSafely(path, [&](KV::CFile& file) {
        FormFileHeader header;
        header.magic = MagicPageFile;
        header.pageCount = 1;
        KV::CArchive archive(file, KV::CArchive::D_Store);
        header.Write(archive);
        page->SerializeForFormFile(archive);
        KV::CPtr<CDocumentModel> subModel = CDocumentModel::ExtractSubModel(collectPageFieldUids(page), model);
        subModel->Serialize(archive);
    });
}

// Reading ---------------------------------------------------------------------------------

void LoadFormFile(CFormFile* form, CFormPages& pages, const KV::CUnicodeString& path, CRuleDefs* definitions,
    bool fromTemplate, KV::CUnicodeString& formId, const std::function<void(CFormLayout*)>& pageRead)
{
    KV_ASSERT(form != nullptr && form->GetDocumentModel() != nullptr && definitions != nullptr);
    KV::CFile file(path, KV::CFile::OM_Read);
    const FormFileHeader header = readCheckedHeader(file, path);
    pages.DeleteAll();
    KV::CArchive archive(file, KV::CArchive::D_Load);
    archive.SetUnicodeName(path);
    // The caller says whether a source block follows; the magic is not asked.
    if (fromTemplate) {
        skipSourceBlock(archive, path);
    }
    if (header.version >= 3) {
        archive >> formId;
        if (!formId.IsEmpty() && !IsFormIdText(formId)) {
            archive.ThrowBadArchive();
        }
    }
    if (header.version >= 4) {
        SerializeFormFileRuleDefs(archive, definitions);
    }
    const bool withModel = header.version >= 2 && header.magic != MagicPageFile;
    // Pages are made one by one as their records are read, so that a count
    // the file does not back up costs nothing.
    for (int i = 0; i < header.pageCount; ++i) {
        KV::CPtr<CFormLayout> page = CreateA4FormLayoutForReading(form);
        prepareToRead(page.Ptr());
        pages.Add(page);
        readConverted(path, [&] { page->Serialize(archive); });
        page->AdviseBlocksLinks();
        // While the page's blocks are still in the cache: a walk over all
        // pages afterwards fetches every block from memory again.
        if (header.version >= 2) {
            SetBlocksDocument(page.Ptr(), form);
        }
        // Without a model in the file the blocks get new fields below.
        if (withModel) {
            pageRead(page.Ptr());
        }
    }
    if (header.version < 3) {
        formId = pages[0]->GetPageDefId();
    }
    if (withModel) {
        form->GetDocumentModel()->Serialize(archive);
    } else {
        CreateFieldsForAllBlocks(pages, form);
    }
}

void ReadPageFile(const KV::CUnicodeString& path, CFormLayout* page, CDocumentModel* model)
{
    KV_ASSERT(page != nullptr && model != nullptr);
    KV::CFile file(path, KV::CFile::OM_Read);
    readConverted(path, [&] {
        readCheckedHeader(file, path);
        prepareToRead(page);
        KV::CArchive archive(file, KV::CArchive::D_Load);
        archive.SetUnicodeName(path);
        page->Serialize(archive);
        model->Serialize(archive);
    });
}
