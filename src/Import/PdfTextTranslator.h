#pragma once
// Text translation per font: the character codes of a text become Unicode
// character records.
//
// In this order: the font's ToUnicode map, then for a Type0 font the
// library's translation of its codes, then for a simple font (Type1, Type3,
// MMType1, TrueType) a 256-entry table built once from the font dictionary's
// encoding, the published encodings and the embedded program's own encoding.
//
// Fonts that would end a whole import are read as well as they can be: an
// unknown encoding name, Differences past code 255, a Type 3 font without
// Encoding and conflicting font program entries fall back to the implicit
// encoding (codes without a translation give U+FFFD); an embedded Type 1
// program without /Encoding is read as StandardEncoding. Objects of the
// wrong type still raise ERR_EN_BAD_PDF_OBJECT.
#include "Import/ImportEncodings.h"
#include "Import/PdfLibClient.h"
#include "Import/PdfObjects.h"

namespace Import {

class CPDFFontImpl;

class CPdfTextTranslator {
public:
    // font owns the translator and outlives it.
    explicit CPdfTextTranslator(CPDFFontImpl* font);

    // Appends the records of the codes to chars.
    void Translate(const CByteArray& codes, KV::CArray<CPDECharInfo>& chars);

    // The table (built by the first translation that needs it).
    const CTranslationEntry* GetTable() const { return table; }

private:
    bool TranslateByToUnicode(const CByteArray& codes, KV::CArray<CPDECharInfo>& chars);
    void TranslateByLibrary(const CByteArray& codes, KV::CArray<CPDECharInfo>& chars);
    void BuildTable();
    bool ApplyBaseEncoding(CCosObj encoding);
    void ApplyImplicitEncoding(int kind, CCosObj dictionary, bool trueTypeWingdings);
    void ApplyEmbeddedEncoding(CCosObj dictionary);
    void ApplyDifferences(CCosObj encoding, bool type3Rule);
    void SetEntryFromName(int code, const KV::CString& name, bool type3Rule);

    CPDFFontImpl* font;
    bool hasToUnicode;
    CTranslationEntry table[256];
    bool tableBuilt = false;
    bool noTable = false;
    bool zapfDingbats = false;
    // A Type 1 font named Symbol: without a program or an encoding of its
    // own it takes the Symbol encoding.
    bool symbol = false;
};

// The Type 1 encoding reader over the clear-text part of a Type 1 program:
// "/Encoding StandardEncoding" (or ISOLatin1Encoding) loads that table, a
// "dup code /name put" list sets its codes. false when the program has no
// "/Encoding ... def" or the list breaks off (the entries read so far stay).
bool ReadType1Encoding(const std::uint8_t* data, int size, bool zapfDingbats, CTranslationEntry table[256]);

// Whether a font name is base or base with a subset prefix ("ABCDEF+base").
bool IsFontNamed(const KV::CString& fontName, const char* base);

} // namespace Import
