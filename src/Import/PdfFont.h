#pragma once
// The font wrapper: the import's view of a font used by text on a page (its
// kind, embedding, ToUnicode map, attributes and widths) and the translation
// of its codes through its text translator (PdfTextTranslator.h).
//
// Fonts are made and cached per library font handle by the object cache
// (CObjectCache::GetFont) once RegisterPdfFontCreator has run.
#include "Import/ObjectCache.h"
#include "Import/PdfTextTranslator.h"

#include <memory>

namespace Import {

class CPDFFontImpl : public IPDFFont, public CPDEObjectHolder {
public:
    CPDFFontImpl(IDocContext* context, THandle font);
    ~CPDFFontImpl() override;

    int GetKind() const override;
    bool IsMultiByte() const override;
    bool IsEmbedded() const override;
    bool HasToUnicode() const override;
    CPDFFontAttributes GetAttributes() const override;
    void TranslateText(const CByteArray& codes, KV::CArray<CPDECharInfo>& chars) override;
    void GetWidths(KV::CArray<CPDFCharWidth>& widths) override;
    KV::CPtr<IPDFObject> GetCosObject() const override;

private:
    std::unique_ptr<CPdfTextTranslator> translator; // made on the first translation
};

// The kind of a library font type name (7 for an unknown one).
int FontKindFromTypeName(const char* name);

// Lets the object cache make font wrappers (idempotent).
void RegisterPdfFontCreator();

} // namespace Import
