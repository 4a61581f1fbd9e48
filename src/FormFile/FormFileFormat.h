#pragma once
// The native form file: a 12-byte header, then the stream of a foundation
// archive on the same file. One layout serves three kinds of file, told apart
// by the header's magic:
//   "7VMF" a form file          written by SaveFormFile, read by LoadFormFile
//   "TDDF" a form template      the same, with the bytes of a source file
//   "TPDF" a page file          one page with the data-model fields its blocks
//                               use; WritePageFile and ReadPageFile
//
// Header (FormFileHeader), little-endian, written and read as raw bytes: the
// magic (four ASCII characters, the first at offset 0), the format version
// (uint32; 4 in every file written, 0 to 4 read, 0 like 1) and the page count
// (int32; at least 1).
//
// Archive of a form file or template, in this order:
//   1. templates only: the source block (archive version 1, the length L as a
//      raw int32, then L raw bytes; L is 0 without a source file);
//   2. the form identifier (string; empty in a template);        version 3 on
//   3. the rule-definition block (SerializeFormFileRuleDefs);     version 4 on
//   4. the page records, page count times (a template's without identifiers);
//   5. the data model (CDocumentModel::Serialize);                version 2 on
// A file of version 0 or 1 takes its form identifier from its first page and
// gets new data-model fields for its blocks; so does version 2.
// Archive of a page file: the page record without identifier, then the
// sub-model of the fields of the page's blocks.
//
// Writing never touches the target before the new file is complete: the file
// is written beside it under a temporary name, which then takes the target's
// name in one step. Reading never allocates for counts and lengths the file
// cannot hold: they are checked against the file's size first.
#include "kv/Array.h"
#include "kv/Object.h"
#include "kv/String.h"

#include <cstdint>
#include <functional>

namespace KV {
class CArchive;
class CFile;
}
class CDocumentModel;
class CFormFile;
class CFormLayout;
class CRuleDefs;

// The pages of a form, in order.
using CFormPages = KV::CArray<KV::CPtr<CFormLayout>>;

// The magic of a header: the four characters, the first in the lowest byte.
constexpr std::uint32_t FormFileMagic(char a, char b, char c, char d)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a))
        | static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8
        | static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16
        | static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}
constexpr std::uint32_t MagicFormFile = FormFileMagic('7', 'V', 'M', 'F');
constexpr std::uint32_t MagicFormTemplate = FormFileMagic('T', 'D', 'D', 'F');
constexpr std::uint32_t MagicPageFile = FormFileMagic('T', 'P', 'D', 'F');
constexpr std::uint32_t CurrentFormFileVersion = 4;
constexpr int FormFileHeaderSize = 12;

// The 12 bytes at the start of every native form file.
struct FormFileHeader {
    std::uint32_t magic = MagicFormFile;
    std::uint32_t version = CurrentFormFileVersion;
    std::int32_t pageCount = 0;

    // One of the three magics and a version of at most 4.
    bool IsValid() const;
    // Writes the 12 bytes at the archive's position. A magic that is none of
    // the three, a version other than 4 or no page is an internal error.
    void Write(KV::CArchive& archive) const;
    // Reads the header from offset 0; a file shorter than 12 bytes gives magic
    // 0, which is not valid. The file then stands right after the header.
    void Read(KV::CFile& file);
};

// Writes a form file ("7VMF") of the pages, definitions and model, or with
// withSource a form template ("TDDF") that embeds the bytes of the source file
// (none for an empty source path; a missing source file is an internal error).
// Pages of a template are written without their identifiers. Failures are the
// foundation's exceptions; the target is then as it was, except a target
// with hard links whose write in place failed once begun: its complete copy
// then lies beside it as "<path>.saving" (KV::CReplacingFile says which
// road keeps what).
void SaveFormFile(const CFormPages& pages, const KV::CUnicodeString& path, CDocumentModel* model,
    CRuleDefs* definitions, bool withSource, const KV::CUnicodeString& sourcePath, const KV::CUnicodeString& formId);

// Reads a form file or, with fromTemplate, a template into the pages (emptied
// first; each page is made for the form), the definitions, the form's data
// model and the form identifier. A file that is no native form file, or whose
// header or source block does not fit the file, is ERR_VM_BAD_FILE_FORMAT with
// the path. A header of a newer format version is
// ERR_VM_VMD_VERSION_EXCEEDS_CURRENT; any checked error while a page reads
// (a record that seems newer included: the header says it is not) is
// ERR_VM_BAD_FILE_FORMAT, both with the path; errors of the other pieces
// are raised as they are. After a failure the pages read so far stay in the
// array: the caller discards them. When the file carries its data model,
// pageRead gets each page as soon as it and its blocks are read (and refer to
// the form); no page's blocks change after that during the load. Pages are
// taken as stored, published or not: what this version would store otherwise
// is left to RepairReadPages, after the form is open.
void LoadFormFile(CFormFile* form, CFormPages& pages, const KV::CUnicodeString& path, CRuleDefs* definitions,
    bool fromTemplate, KV::CUnicodeString& formId, const std::function<void(CFormLayout*)>& pageRead);

// Writes a page file ("TPDF") of the page, with the sub-model of the model's
// fields that the page's blocks are bound to (blocks in tables are represented
// by their table's field).
void WritePageFile(CFormLayout* page, const KV::CUnicodeString& path, CDocumentModel* model);

// Reads a page file into a new page and a new, free-standing model. Any of the
// three magics is read as a page file. Errors as LoadFormFile's, every checked
// error of the page and the model converted.
void ReadPageFile(const KV::CUnicodeString& path, CFormLayout* page, CDocumentModel* model);

// Writes a file through write, under a temporary name beside the target
// (KV::CReplacingFile: in a folder of its own, private to the user), then
// gives it the target's permissions (a new file's when there is no target)
// and the target's name in one step. A read-only target is refused with the
// file exception of access denied. On failure the temporary file is removed
// (only while its name still names it) and the target is as it was.
void WriteFileSafely(const KV::CUnicodeString& path, const std::function<void(KV::CFile& file)>& write);
