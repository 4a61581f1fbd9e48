#pragma once
// The linearization parameter dictionary and the primary hint stream.
//
// Both are children of the root: the hint stream (with its one CPDFLength) the
// last but one, the parameter dictionary the last. The hint stream inserts
// itself right after the page tree object by moving the rest of the file; the
// parameter dictionary is written last of all, at byte 16, into the room the
// root reserved behind the header.
//
// Positions inside the hint tables are those of the file without the hint
// stream, as a reader of linearized files expects; "/H" gives the hint stream's
// own position and "/E" adds the hint length.
#include "PDFDataTree.h"

#include <vector>

class CPDFLinearParams : public CPDFData {
public:
    using CPDFData::CPDFData;

    void SetPageCount(int count) { pageCount = count; }
    void SetMainCrossReference(int value) { mainCrossReference = value; }

    // Writes the dictionary at byte 16 of the output; it must end before byte
    // 173 (an internal error otherwise).
    void Write(KV::CFile* source, int& offset) override;
    void Number(int& counter) override;
    int GetKind() const override { return PNK_LinearParams; }

private:
    int pageCount = 0;
    int mainCrossReference = 0;
};

class CPDFHintTable : public CPDFData {
public:
    CPDFHintTable(KV::CArchive* archive, bool compress);

    // Inserts the hint stream object and its length object right after the page
    // tree object, moving the bytes behind it through a temporary file in 1 MiB
    // chunks; the temporary file is deleted on every path.
    void Write(KV::CFile* source, int& offset) override;
    // One number for itself, then its length child.
    void Number(int& counter) override;
    int GetKind() const override { return PNK_HintTable; }

    // The bytes of the hint stream object and its length object together.
    int GetHintLength() const;
    // The hint tables as they would be written (before compression): the page
    // offset table, the shared object table and, with thumbnails, the thumbnail
    // table; pageOffsetLength and sharedLength receive the first two lengths.
    void BuildTables(CPDFByteBuffer& body, int& pageOffsetLength, int& sharedLength);

private:
    void writeObject(int& offset);
    CPDFLength* lengthChild() const;

    bool compress;
};

// The pages of a tree in page order: the root's first page, then the pages of
// the storage with key 0.
std::vector<CPDFData*> CollectPages(CPDFData* root);
