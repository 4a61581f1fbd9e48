#pragma once
// The open PDF document and its pages.
//
// A document wraps one library document handle; only the reader makes one. It
// is the document context of every call made on its behalf, hands out one
// page wrapper per page while that wrapper lives, and owns the temporary copy
// of the file when the library had to read one (deleted with the document).
// A page wraps one acquisition of a library page and keeps its document open.
#include "Import/CoordsConverter.h"
#include "Import/DocContext.h"
#include "Import/PdfLibClient.h"
#include "Import/PdfObjects.h"
#include "kv/Memory.h"

#include <unordered_map>

namespace Import {

class IPDFPage;

class IPDFDocument : public virtual KV::IObject {
public:
    virtual KV::CUnicodeString GetFilePath() const = 0;
    virtual int GetPageCount() = 0;
    // Pages are numbered from 0; never null.
    virtual KV::CPtr<IPDFPage> GetPage(int index) = 0;
    // The Info entry (an ASCII key such as "Title") as text; empty when absent.
    virtual KV::CUnicodeString GetInfo(const char* key) = 0;
    virtual KV::CPtr<IPDFDictObject> GetInfoDictionary() = 0;
    virtual KV::CPtr<IPDFDictObject> GetCatalog() = 0;
    virtual KV::CPtr<IPDFNameTree> GetNameTree(const char* name) = 0;
    // The two elements of the file identifier (empty when absent).
    virtual void GetId(CByteArray& first, CByteArray& second) = 0;
};

class IPDFPage : public virtual KV::IObject {
public:
    virtual const IPDFDocument* GetDocument() const = 0;
    virtual IPDFDocument* GetDocument() = 0;
    // The media box; the crop box; the area a rendering covers.
    virtual CRationalRect GetBox1() = 0;
    virtual CRationalRect GetBox2() = 0;
    virtual CRationalRect GetBox3() = 0;
    // Page space to output space: the page matrix (y down when flipped), then
    // matrix.
    virtual KV::CPtr<IPDFCoordsConverter> CreateCoordsConverter(bool flipped, const CRationalMatrix& matrix) = 0;
    virtual int GetRenderSize(int numerator, int denominator, int colorModel, const KV::CRect& rect, int options) = 0;
    virtual int GetRenderSize(bool flipped, const CRationalMatrix& matrix, int colorModel, const KV::CRect& rect,
        int options) = 0;
    virtual int Render(int numerator, int denominator, int colorModel, const KV::CRect& rect, std::uint8_t* buffer,
        int size, int options) = 0;
    virtual int Render(bool flipped, const CRationalMatrix& matrix, int colorModel, const KV::CRect& rect,
        std::uint8_t* buffer, int size, int options) = 0;
    // Box 3 in output pixels at the resolution numerator/denominator dpi.
    virtual KV::CRect& GetRenderRect(KV::CRect& rect, int numerator, int denominator) = 0;
    virtual KV::CPtr<IPDEContent> GetContent() = 0;
    virtual KV::CPtr<IPDFObject> GetPageObject() = 0;
    int GetObjNum() { return GetPageObject()->GetObjNum(); }
};

class CPDFPageImpl;

class CPDFDocumentImpl : public IPDFDocument, public IDocContext, public CPdfLibLocker {
public:
    // Made by the reader over an open library document; copyPath is the
    // temporary copy the library reads, or empty.
    CPDFDocumentImpl(THandle document, const KV::CUnicodeString& filePath, const KV::CUnicodeString& copyPath);
    ~CPDFDocumentImpl() override;

    // IPDFDocument
    KV::CUnicodeString GetFilePath() const override { return filePath; }
    int GetPageCount() override;
    KV::CPtr<IPDFPage> GetPage(int index) override;
    KV::CUnicodeString GetInfo(const char* key) override;
    KV::CPtr<IPDFDictObject> GetInfoDictionary() override;
    KV::CPtr<IPDFDictObject> GetCatalog() override;
    KV::CPtr<IPDFNameTree> GetNameTree(const char* name) override;
    void GetId(CByteArray& first, CByteArray& second) override;

    // IDocContext: the colour state of the colour conversion.
    std::uint32_t GetOutputProfile() override;
    bool FindProfileColorSpace(std::uint32_t key, int& value) override;
    void AddProfileColorSpace(std::uint32_t key, int value) override;
    bool FindColorTransform(std::uint32_t key, std::uint32_t& value) override;
    void AddColorTransform(std::uint32_t key, std::uint32_t value) override;

    // The library's colour management, registered by the colour conversion
    // when it comes: makes the output profile, closes a profile, releases a
    // transform. Without it the document has no output profile to give.
    struct CColorManagement {
        std::uint32_t (*CreateOutputProfile)();
        void (*CloseProfile)(std::uint32_t profile);
        void (*ReleaseColorTransform)(std::uint32_t transform);
    };
    static void SetColorManagement(const CColorManagement* management);

    THandle GetHandle() const { return document; }
    const KV::CUnicodeString& GetCopyPath() const { return copyPath; }
    // Live page wrappers.
    int GetPageWrapperCount() const { return static_cast<int>(pages.size()); }

private:
    friend class CPDFPageImpl;
    // Called by a dying page.
    void ForgetPage(CPDFPageImpl* page);
    KV::CPtr<IPDFDictObject> WrapDictionary(CCosObj object);

    THandle document;
    KV::CUnicodeString filePath;
    KV::CUnicodeString copyPath;
    KV::IMemoryManager* memoryManager;
    std::unordered_map<THandle, CPDFPageImpl*> pages;
    std::unordered_map<CPDFPageImpl*, THandle> pageHandles;
    std::uint32_t outputProfile = 0;
    std::unordered_map<std::uint32_t, int> profileColorSpaces;
    std::unordered_map<std::uint32_t, std::uint32_t> colorTransforms;
};

class CPDFPageImpl : public IPDFPage, public CPdfLibLocker {
public:
    // Takes over one acquisition of the page.
    CPDFPageImpl(CPDFDocumentImpl* document, THandle page) : page(page), document(document) {}
    ~CPDFPageImpl() override;

    const IPDFDocument* GetDocument() const override { return document.Ptr(); }
    IPDFDocument* GetDocument() override { return document.Ptr(); }
    CRationalRect GetBox1() override;
    CRationalRect GetBox2() override;
    CRationalRect GetBox3() override;
    KV::CPtr<IPDFCoordsConverter> CreateCoordsConverter(bool flipped, const CRationalMatrix& matrix) override;
    int GetRenderSize(int numerator, int denominator, int colorModel, const KV::CRect& rect, int options) override;
    int GetRenderSize(bool flipped, const CRationalMatrix& matrix, int colorModel, const KV::CRect& rect,
        int options) override;
    int Render(int numerator, int denominator, int colorModel, const KV::CRect& rect, std::uint8_t* buffer, int size,
        int options) override;
    int Render(bool flipped, const CRationalMatrix& matrix, int colorModel, const KV::CRect& rect,
        std::uint8_t* buffer, int size, int options) override;
    KV::CRect& GetRenderRect(KV::CRect& rect, int numerator, int denominator) override;
    KV::CPtr<IPDEContent> GetContent() override;
    KV::CPtr<IPDFObject> GetPageObject() override;

    THandle GetHandle() const { return page; }
    // The scale of a resolution: numerator / (72 × denominator) on both axes.
    static CRationalMatrix ResolutionScale(int numerator, int denominator);

private:
    THandle page;
    KV::CPtr<CPDFDocumentImpl> document;
};

} // namespace Import
