#pragma once
// The appearance streams of the interactive form's widgets: form XObjects in
// the field's own space, (0, 0) to (width, height) in points. Text and list
// fields get a white box with a sunken bevel; buttons a grey box; check boxes
// of both families an On (grey box with the mark), an Off (grey box), a
// Neutral (the mark alone) and a Blank (nothing) appearance. The mark of the rect family is a cross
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
    // The /Resources dictionary's entries after "/ProcSet[/PDF]" (the fonts
    // that the content shows text in); none by default.
    virtual std::string GetResourceEntries() const { return std::string(); }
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

// The grey box, and the caption centred in it in Helvetica 10 (bold when
// the form draws it bold), as the XFA template draws it in Arial: viewers
// that draw only the normal appearance (and print) show the caption too.
class CPdfBtnFieldApprnc : public CPdfFieldApprnc {
public:
    using CPdfFieldApprnc::CPdfFieldApprnc;
    std::string GetContent() const override;
    std::string GetResourceEntries() const override;
    void SetCaption(const KV::CUnicodeString& text, bool isBold)
    {
        caption = text;
        bold = isBold;
    }

private:
    KV::CUnicodeString caption;
    bool bold = false;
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

// The normal appearance of an unchecked box of either family: it draws
// nothing, so that the box the page itself draws (round or square, white
// inside) shows through; the grey Off box is for the pressed state only.
class CPdfCmrkFieldBlankApprnc : public CPdfFieldApprnc {
public:
    using CPdfFieldApprnc::CPdfFieldApprnc;
    std::string GetContent() const override { return std::string(); }
};
