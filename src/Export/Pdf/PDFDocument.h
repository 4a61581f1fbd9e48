#pragma once
// The document objects of a linearized PDF file: the root with the header and
// the numbering order, the storages that group objects under it, the catalog,
// the page tree and the pages with their resources.
//
// The tree the exporter builds, in the root's child order: the catalog; the page
// tree; with a form description the fonts (storage 2) and the form objects; the
// first page; the other pages (storage 0); the document information; the
// thumbnails (storage 1, when written); the hint stream; the linearization
// dictionary. Numbering gives the pages after the first, the document
// information and the thumbnails the numbers from 1, then the linearization
// dictionary, the catalog, the page tree, the first page, the fonts and form
// objects, and the hint stream last, so that the first-page section is one run
// of numbers at the end.
#include "Shared/PDFExport/PDFDataTree.h"

#include "kv/String.h"

// What the resources ask of an image object below them.
class IPDFImageObject {
public:
    virtual ~IPDFImageObject() = default;
    // A colour image (/ImageC) rather than a grey or black-and-white one (/ImageB).
    virtual bool IsColorImage() const = 0;
    // The image's resource name ("im" and a number).
    virtual KV::CString GetResourceName() const = 0;
};

// What the resources ask of a font object of the font storage.
class IPDFFontObject {
public:
    virtual ~IPDFFontObject() = default;
    // The number of the font's resource name "F" followed by it.
    virtual int GetResourceNumber() const = 0;
};

// The root: the header and the room reserved behind it, and the numbering order.
class CPDFFileBegin : public CPDFData {
public:
    // minorVersion: 3, or 4 for PDF/A and tagged output.
    CPDFFileBegin(KV::CArchive* archive, int minorVersion);

    void Number(int& counter) override;
    // The header (16 bytes), the reserved blanks, then every child but the last
    // (the linearization dictionary, written at the end by the writer).
    void Write(KV::CFile* source, int& offset) override;
    int GetKind() const override { return PNK_FileBegin; }
    int GetMinorVersion() const { return minorVersion; }
    // Reserves room for the first-page trailer's /ID entry (the writer's
    // FileIdEntryLength bytes); before Write.
    void ReserveFileId(int bytes) { fileIdRoom = bytes; }
    // The objects of the first-page section, known after Number.
    int GetFirstPageObjectCount() const { return firstPageObjectCount; }

private:
    int minorVersion;
    int firstPageObjectCount = 0;
    int fileIdRoom = 0;
};

// A grouping node without an object of its own: 0 the pages after the first,
// 1 the thumbnails, 2 the fonts. It numbers its children in order, those
// marked document-level after the others.
class CPDFDataStorage : public CPDFData {
public:
    CPDFDataStorage(KV::CArchive* archive, int key);
    void Number(int& counter) override;
    void Write(KV::CFile* source, int& offset) override;
    int GetKind() const override { return PNK_Storage; }
    int GetStorageKey() const override { return key; }

private:
    int key;
};

class CPDFCatalog : public CPDFData {
public:
    using CPDFData::CPDFData;
    // The XMP metadata stream and the output intent of a PDF/A file (nodes of
    // the tree, not owned), which the catalog names as /Metadata and
    // /OutputIntents; none by default.
    void SetConformance(CPDFData* metadata, CPDFData* outputIntent)
    {
        this->metadata = metadata;
        this->outputIntent = outputIntent;
    }
    void Number(int& counter) override;
    void Write(KV::CFile* source, int& offset) override;
    void WriteType() override { WriteNameEntry("Type", "Catalog"); }
    int GetKind() const override { return PNK_Catalog; }

private:
    CPDFData* metadata = nullptr;
    CPDFData* outputIntent = nullptr;
};

class CPDFPages : public CPDFData {
public:
    using CPDFData::CPDFData;
    void Number(int& counter) override;
    void Write(KV::CFile* source, int& offset) override;
    void WriteType() override { WriteNameEntry("Type", "Pages"); }
    int GetKind() const override { return PNK_Pages; }
};

class CPDFPage : public CPDFData {
public:
    CPDFPage(KV::CArchive* archive, int pageIndex);

    // The media box in thousandths of a point: lower-left x and y, upper-right
    // x and y.
    void SetMediaBox(int left, int bottom, int right, int top);
    int GetPageIndex() const { return pageIndex; }
    // The page's own thumbnail image (in the thumbnail storage), or null; the
    // tree owns it.
    void SetThumbnail(CPDFData* image) { thumbnail = image; }
    CPDFData* GetThumbnail() const { return thumbnail; }

    void Number(int& counter) override;
    void Write(KV::CFile* source, int& offset) override;
    void WriteType() override { WriteNameEntry("Type", "Page"); }
    int GetKind() const override { return PNK_Page; }

private:
    int mediaBox[4] = {0, 0, 0, 0};
    int pageIndex;
    CPDFData* thumbnail = nullptr;
};

// The resources of a page; its children are the page's images, which the page
// numbers and writes.
class CPDFResources : public CPDFData {
public:
    using CPDFData::CPDFData;
    void Number(int& counter) override;
    void Write(KV::CFile* source, int& offset) override;
    void WriteType() override { WriteNameEntry("Type", "Resources"); }
    int GetKind() const override { return PNK_Resources; }
};
