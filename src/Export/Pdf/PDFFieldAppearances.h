#pragma once
// The appearance streams of the interactive form's widgets: form XObjects in
// the field's own space, (0, 0) to (width, height) in points. Text and list
// fields get a white box with a sunken bevel; buttons a grey box; check boxes
// of both families an On (grey box with the mark), an Off (grey box) and a
// Neutral (the mark alone) appearance. The mark of the rect family is a cross
// over the box deflated by 2 points, that of the round family a filled circle.
//
// Check box appearances are never compressed; the others follow the export's
// compression switch. Each appearance has one CPDFLength child.
#include "Shared/PDFExport/PDFDataTree.h"

#include <string>

class CPdfFieldApprnc : public CPDFData {
public:
    CPdfFieldApprnc(KV::CArchive* archive, const CPDFRect& bbox, bool compress);
    void Number(int& counter) override;
    void Write(KV::CFile* source, int& offset) override;
    virtual void WriteDictionary(bool compressed);
    // The content stream's operators.
    virtual std::string GetContent() const = 0;
    const CPDFRect& GetBBox() const { return bbox; }

protected:
    CPDFRect bbox;
    bool compress;
};

class CPdfTxFieldApprnc : public CPdfFieldApprnc {
public:
    using CPdfFieldApprnc::CPdfFieldApprnc;
    std::string GetContent() const override;
};

class CPdfBtnFieldApprnc : public CPdfFieldApprnc {
public:
    using CPdfFieldApprnc::CPdfFieldApprnc;
    std::string GetContent() const override;
};

class CPdfRectCmrkFieldOnApprnc : public CPdfFieldApprnc {
public:
    using CPdfFieldApprnc::CPdfFieldApprnc;
    std::string GetContent() const override;
};

class CPdfRectCmrkFieldOffApprnc : public CPdfFieldApprnc {
public:
    using CPdfFieldApprnc::CPdfFieldApprnc;
    std::string GetContent() const override;
};

class CPdfRectCmrkFieldNeutralApprnc : public CPdfFieldApprnc {
public:
    using CPdfFieldApprnc::CPdfFieldApprnc;
    std::string GetContent() const override;
};

class CPdfRoundCmrkFieldOnApprnc : public CPdfFieldApprnc {
public:
    using CPdfFieldApprnc::CPdfFieldApprnc;
    std::string GetContent() const override;
};

// Like the rect family's Off: a grey rectangle.
class CPdfRoundCmrkFieldOffApprnc : public CPdfFieldApprnc {
public:
    using CPdfFieldApprnc::CPdfFieldApprnc;
    std::string GetContent() const override;
};

class CPdfRoundCmrkFieldNeutralApprnc : public CPdfFieldApprnc {
public:
    using CPdfFieldApprnc::CPdfFieldApprnc;
    std::string GetContent() const override;
};
