// The linearized file layout: writing the tree, the cross-reference sections
// and the trailers; the output and body files of an export.
#include "PDFFileWriter.h"

#include "PDFLinearization.h"

#include "kv/Errors.h"
#include "kv/File.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Where the first-page cross-reference section starts.
constexpr int FirstPageSectionOffset = 173;

struct COffsetEntry {
    int number;
    int offset;
};

void collectOffsets(CPDFData* node, int headerLength, std::vector<COffsetEntry>& table)
{
    for (CPDFData* child = node->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        collectOffsets(child, headerLength, table);
    }
    if (node->GetParent() == nullptr || node->GetKind() == PNK_Storage) {
        return;
    }
    // The linearization dictionary is written last, at the end of the header.
    const int offset = node->GetKind() == PNK_LinearParams ? headerLength : node->GetStartOffset();
    table.push_back({node->GetObjectNumber(), offset});
}

CPDFData* findChild(CPDFData* root, int kind)
{
    for (CPDFData* child = root->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->GetKind() == kind) {
            return child;
        }
    }
    return nullptr;
}

void writeText(KV::CArchive& archive, std::string_view text)
{
    archive.Write(text.data(), static_cast<int>(text.size()));
}

void writeNumber(KV::CArchive& archive, long long n)
{
    writeText(archive, std::to_string(n));
}

void writeEntry(KV::CArchive& archive, int offset)
{
    // Offsets are int32, so they always fit the ten digits of an entry.
    KV_ASSERT(offset > 0);
    char text[24];
    std::snprintf(text, sizeof text, "%010d 00000 n\r\n", offset);
    writeText(archive, text);
}

int decimalDigits(int n)
{
    int digits = 1;
    for (; n >= 10; n /= 10) {
        ++digits;
    }
    return digits;
}

} // namespace

CPDFFileWriter::CPDFFileWriter(const KV::CUnicodeString& targetPath) : targetName(targetPath)
{
    KV_ASSERT(!targetPath.IsEmpty());
    try {
        // The output goes beside the target, so that the final rename stays on
        // one file system and replaces the target in one step.
        const KV::CUnicodeString fullPath = KV::FileSystem::MakeFullPath(targetPath);
        ownOutput = std::make_unique<KV::CReplacingFile>();
        ownOutput->Create(KV::FileSystem::GetPath(fullPath), KV::FileSystem::GetNameExt(fullPath));
        outputFile = ownOutput.get();
        output = std::make_unique<KV::CArchive>(outputFile->File(), KV::CArchive::D_Store);
        createBodies();
    } catch (...) {
        cleanUp();
        throw;
    }
}

CPDFFileWriter::CPDFFileWriter(KV::CReplacingFile& output) : outputFile(&output)
{
    KV_ASSERT(output.IsCreated());
    try {
        this->output = std::make_unique<KV::CArchive>(outputFile->File(), KV::CArchive::D_Store);
        createBodies();
    } catch (...) {
        cleanUp();
        throw;
    }
}

void CPDFFileWriter::createBodies()
{
    bodyName = KV::TempFile::New(KV::CUnicodeString(u"tmp"), KV::CUnicodeString(u"tmp"));
    bodyFile = std::make_unique<KV::CFile>(bodyName, KV::CFile::OM_ReadWrite | KV::CFile::OM_Create);
    bodies = std::make_unique<KV::CArchive>(*bodyFile, KV::CArchive::D_Store);
}

CPDFFileWriter::~CPDFFileWriter()
{
    cleanUp();
}

void CPDFFileWriter::cleanUp() noexcept
{
    // The archives' buffered bytes do not matter any more: both files go.
    try {
        bodies.reset();
    } catch (...) {
    }
    try {
        output.reset();
    } catch (...) {
    }
    try {
        if (bodyFile) {
            bodyFile->Close();
        }
    } catch (...) {
    }
    bodyFile.reset();
    if (!bodyName.IsEmpty()) {
        KV::TempFile::Delete(bodyName);
        bodyName.Empty();
    }
    // An output of the caller's stays for it to commit or discard.
    if (ownOutput != nullptr && !committed) {
        ownOutput->Discard();
    }
}

void CPDFFileWriter::WriteDocument(CPDFData* root, CPDFData* fileInfo, int pageCount, bool compress,
    const std::function<void()>& treeWritten)
{
    KV_ASSERT(root != nullptr && fileInfo != nullptr && !written && output && bodies);
    // The document information goes before the thumbnails, or at the end.
    root->InsertChildBefore(fileInfo, FindStorage(root, PSK_Thumbnails));
    auto* hint = new CPDFHintTable(output.get(), compress);
    root->AddChild(hint);
    hint->AddChild(new CPDFLength(output.get()));
    auto* params = new CPDFLinearParams(output.get());
    root->AddChild(params);

    // The bodies are read back while the tree is written.
    bodies->Close();
    bodies.reset();
    bodyFile->Close();
    bodyFile->Open(bodyName, KV::CFile::OM_Read);

    int counter = 1;
    root->Number(counter);
    int offset = 0;
    root->Write(bodyFile.get(), offset);
    if (treeWritten) {
        treeWritten();
    }
    const int mainCrossReference = WriteCrossReferences(root, *output, fileId);
    params->SetPageCount(pageCount);
    params->SetMainCrossReference(mainCrossReference);
    params->Write(bodyFile.get(), offset);
    output->Close();
    bodyFile->Close();
    written = true;
}

void CPDFFileWriter::Commit()
{
    KV_ASSERT(written && !committed);
    output.reset();
    if (ownOutput != nullptr) {
        ownOutput->Commit(targetName);
    }
    committed = true;
}

void CPDFFileWriter::SetFileId(const std::string& hexDigits)
{
    KV_ASSERT(hexDigits.empty() || hexDigits.size() == 32);
    fileId = hexDigits;
}

int CPDFFileWriter::WriteCrossReferences(CPDFData* root, KV::CArchive& archive, const std::string& fileId)
{
    KV_ASSERT(fileId.empty() || fileId.size() == 32);
    const std::string idEntry = fileId.empty() ? std::string() : "/ID [<" + fileId + "><" + fileId + ">] \r";
    KV_ASSERT(idEntry.empty() || static_cast<int>(idEntry.size()) == FileIdEntryLength);
    std::vector<COffsetEntry> table;
    collectOffsets(root, root->GetWrittenBytes(), table);

    auto* hint = static_cast<CPDFHintTable*>(findChild(root, PNK_HintTable));
    CPDFData* params = findChild(root, PNK_LinearParams);
    CPDFData* info = findChild(root, PNK_FileInfo);
    CPDFData* catalog = findChild(root, PNK_Catalog);
    KV_ASSERT(hint != nullptr && params != nullptr && info != nullptr && catalog != nullptr);
    const int count = static_cast<int>(table.size());
    KV_ASSERT(count == hint->GetObjectNumber() + 1);
    CPDFData* hintLength = hint->GetFirstChild();
    KV_ASSERT(hintLength != nullptr && hintLength == hint->GetLastChild() && hintLength->GetKind() == PNK_Length);

    // Everything behind the place the hint stream went in moved by its size.
    const int h = hint->GetStartOffset();
    const int s = hint->GetHintLength();
    for (COffsetEntry& entry : table) {
        if (entry.offset >= h && entry.number != hint->GetObjectNumber()
            && entry.number != hintLength->GetObjectNumber()) {
            entry.offset += s;
        }
    }
    std::sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    for (int i = 0; i < count; ++i) {
        KV_ASSERT(table[static_cast<std::size_t>(i)].number == i + 1);
        KV_ASSERT(table[static_cast<std::size_t>(i)].offset > 0);
    }

    // The first-page section, at byte 173, in the room the root reserved.
    const int a = params->GetObjectNumber();
    const int n = count - a + 1;
    KV::CFile& file = archive.GetFile();
    archive.Flush();
    const std::int64_t mainOffset = file.GetLength();
    file.Seek(FirstPageSectionOffset, KV::CFile::SO_Begin);
    writeText(archive, "xref\r");
    writeNumber(archive, a);
    writeText(archive, " ");
    writeNumber(archive, n);
    writeText(archive, " \r");
    for (int number = a; number <= count; ++number) {
        writeEntry(archive, table[static_cast<std::size_t>(number - 1)].offset);
    }
    writeText(archive, "trailer\r<<\r/Size ");
    writeNumber(archive, count + 1);
    writeText(archive, "\r/Prev ");
    writeNumber(archive, mainOffset);
    writeText(archive, "\r/Info ");
    writeNumber(archive, info->GetObjectNumber());
    writeText(archive, " 0 R \r/Root ");
    writeNumber(archive, catalog->GetObjectNumber());
    writeText(archive, " 0 R \r");
    writeText(archive, idEntry.c_str());
    writeText(archive, ">>\rstartxref\r0\r%%EOF\r");
    archive.Flush();
    // The section must end inside the reserved room, before the catalog.
    KV_ASSERT(file.GetPosition()
        <= 263 + 20 * n + 5 * decimalDigits(hint->GetObjectNumber()) + static_cast<int>(idEntry.size()));

    // The main section at the end: object 0 and the objects before a.
    file.Seek(0, KV::CFile::SO_End);
    writeText(archive, "xref\r0 ");
    writeNumber(archive, a);
    writeText(archive, " \r");
    archive.Flush();
    const std::int64_t t = file.GetLength() - 1;
    writeText(archive, "0000000000 65535 f\r\n");
    for (int number = 1; number < a; ++number) {
        writeEntry(archive, table[static_cast<std::size_t>(number - 1)].offset);
    }
    writeText(archive, "trailer\r<<\r/Size ");
    writeNumber(archive, a);
    writeText(archive, "\r");
    writeText(archive, idEntry.c_str());
    writeText(archive, ">>\rstartxref\r173\r%%EOF\r");
    archive.Flush();
    return static_cast<int>(t);
}
