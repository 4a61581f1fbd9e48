#pragma once
// Text runs of the page content: a run's box, font, text state and matrix,
// and its characters, each with its code, one UTF-16 unit of its text (the
// font's translation, ligatures U+FB00 to U+FB04 split into their letters),
// its origin and its box.
//
// A run is made by the object cache (GetTextRun) once RegisterPdfTextRuns has
// run; it builds its characters when it is made, because its box encloses
// theirs. A zero-width box is widened by 1/65536 so that it has an inside;
// a far smaller step overflows the exact arithmetic once mapped onto a page.
#include "Import/ObjectCache.h"
#include "Import/PageElements.h"

namespace Import {

class CPDETextRunImpl : public IPDETextRun, public CPdfLibLocker {
public:
    // Under the context: acquires the text handle and builds the box.
    CPDETextRunImpl(THandle text, int index, IDocContext* context);
    ~CPDETextRunImpl() override;
    CPDETextRunImpl(const CPDETextRunImpl&) = delete;
    CPDETextRunImpl& operator=(const CPDETextRunImpl&) = delete;

    CRationalRect GetBBox() const override { return box; }
    KV::CPtr<IPDFFont> GetFont() override;
    CPDETextState GetTextState() const override;
    CRationalMatrix GetMatrix() const override;
    KV::CPtr<IPDEGraphicsState> GetGraphicsState() const override;
    int GetCharCount() override;
    void GetChar(int index, CPDECharInfo& info) override;

    // What widens a zero-width box.
    static rational64 ZeroWidthStep() { return rational64(1, 65536); }

private:
    void BuildChars();

    THandle text;
    int index;
    KV::CPtr<IDocContext> context;
    CRationalRect box;
    KV::IMemoryManager* memoryManager;
    bool charsBuilt = false;
    KV::CArray<CPDECharInfo> chars;
    KV::CPtr<IPDFFont> font;
};

// A text element of the page content: its runs, in order.
class CPDETextImpl : public CPDEElementImpl<IPDEText> {
public:
    // Fetches every run through the object cache.
    CPDETextImpl(CCosObj owner, IDocContext* context, THandle element);
    int GetCount() const override { return runs.GetCount(); }
    IPDETextRun* GetAt(int index) const override { return runs.GetAt(index); }

private:
    CArrayImpl<IPDETextRun> runs;
};

// The letters a ligature stands for (up to three; 0 ends), null for other
// characters.
const char16_t* GetLigatureLetters(char16_t value);

// Lets the object cache make text runs and the page content make text
// elements (idempotent).
void RegisterPdfTextRuns();

} // namespace Import
