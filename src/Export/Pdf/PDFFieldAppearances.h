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
#include "Export/Pdf/PDFAdjusted.h"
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

// The grey box, and the caption centred in it, as the XFA template draws it
// (Arial 10, bold where the form draws it bold): viewers that draw only the
// normal appearance show the caption too. The caption's texts are the page
// adjuster's (CPDFAdjuster::AdjustCaption), drawn in the export's own fonts,
// which the file embeds with their ToUnicode maps: every script the page text
// can show, and readers take the caption's text back. A caption wider than
// the box less 2 points each side is made smaller as a whole until it fits.
class CPdfBtnFieldApprnc : public CPdfFieldApprnc {
public:
    using CPdfFieldApprnc::CPdfFieldApprnc;
    // Marks the caption's fonts as document-level objects: the form reaches
    // them through this appearance. Once the caption is laid out and before
    // the tree is numbered, which numbers those fonts apart.
    void MarkCaptionFonts();
    std::string GetContent() const override;
    // The fonts of the caption by their page resource names (/F and the font
    // index), each the export's font object.
    std::string GetResourceEntries() const override;
    // The caption's texts in the box's space (points, its lower left corner
    // at the origin), their fonts chosen; the list owns them.
    CPDFAdjustedList& GetCaptionTexts() { return captionTexts; }

private:
    CPDFAdjustedList captionTexts;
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
