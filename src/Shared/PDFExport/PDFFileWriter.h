#pragma once
// The linearized file layout and the files of one export.
//
// CPDFFileWriter owns the two files an export writes: the output, a temporary
// file beside the target (KV::CReplacingFile, written through the descriptor
// it was made with), and the store of stream bodies, a temporary file in the
// temporary folder that content streams and images fill while pages are
// added. WriteDocument numbers and writes the object tree into the output, with
// the hint stream, both cross-reference sections and the linearization
// dictionary; Commit then puts the output in the target's place. Until Commit
// the target is untouched, and the writer deletes both temporary files whatever
// happens, so a failed export leaves the old file as it was and nothing behind.
// A writer may also write into an output its caller made and commits (a file
// among others that replace their targets together).
//
// The file, in byte order: the header (16 bytes); the linearization dictionary
// from byte 16, ending before 173; the first-page cross-reference section from
// byte 173; the catalog and the page tree; the hint stream; the fonts and form
// objects; the first page; the other pages; the document information; the
// thumbnails; the main cross-reference section.
#include "PDFDataTree.h"

#include "kv/FileTools.h"
#include "kv/String.h"

#include <functional>
#include <memory>
#include <string>

class CPDFFileWriter {
public:
    // Creates the output file beside targetPath and the store of stream bodies;
    // raises the file exceptions of a folder that cannot take them.
    explicit CPDFFileWriter(const KV::CUnicodeString& targetPath);
    // Writes into output (made, not owned: its maker commits or discards it)
    // and creates the store of stream bodies.
    explicit CPDFFileWriter(KV::CReplacingFile& output);
    // Closes both files and deletes the temporary ones (the output too, unless
    // it was committed). Errors of the clean-up are ignored.
    ~CPDFFileWriter();
    CPDFFileWriter(const CPDFFileWriter&) = delete;
    CPDFFileWriter& operator=(const CPDFFileWriter&) = delete;

    // The archive every node of the tree writes the file through.
    KV::CArchive* GetOutputArchive() const { return output.get(); }
    // The archive of the stream bodies while pages are added, and the running
    // offset in it.
    KV::CArchive* GetBodyArchive() const { return bodies.get(); }
    int& BodyOffset() { return bodyOffset; }
    const KV::CUnicodeString& GetBodyFileName() const { return bodyName; }

    // Writes the whole file for root, whose pages are pageCount: adds fileInfo
    // (the document information node, taken over) before the thumbnails or at
    // the end, then the hint stream (compressed when compress) and the
    // linearization dictionary; numbers the tree from 1, writes it, writes both
    // cross-reference sections and finally the dictionary at byte 16.
    // treeWritten, when given, runs once the tree is written and before the
    // cross-reference sections (the exporter's progress reaches its end
    // there); what it raises ends the writing.
    void WriteDocument(CPDFData* root, CPDFData* fileInfo, int pageCount, bool compress,
        const std::function<void()>& treeWritten = {});
    // Puts the written output in the target's place (an output of the
    // caller's stays for it to commit). Only after WriteDocument.
    void Commit();

    // The file identifier both trailers carry as /ID (its two strings alike,
    // as for a new file): 32 hexadecimal digits, or empty for none. The root
    // must have reserved FileIdEntryLength more bytes for the first-page
    // section.
    void SetFileId(const std::string& hexDigits);
    // The bytes of the /ID entry in a trailer.
    static constexpr int FileIdEntryLength = 76;

    // Writes both cross-reference sections of a written tree through archive
    // and returns the value /T of the linearization dictionary: the offset of
    // the carriage return before the first entry of the main section. Both
    // trailers carry fileId (see SetFileId) when it is not empty.
    static int WriteCrossReferences(CPDFData* root, KV::CArchive& archive, const std::string& fileId = {});

private:
    void cleanUp() noexcept;

    void createBodies();

    KV::CUnicodeString targetName;
    std::string fileId;
    KV::CUnicodeString bodyName;
    // The output: owned (ownOutput) or the caller's.
    std::unique_ptr<KV::CReplacingFile> ownOutput;
    KV::CReplacingFile* outputFile = nullptr;
    std::unique_ptr<KV::CArchive> output;
    std::unique_ptr<KV::CFile> bodyFile;
    std::unique_ptr<KV::CArchive> bodies;
    int bodyOffset = 0;
    bool written = false;
    bool committed = false;
};
