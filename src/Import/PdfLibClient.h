#pragma once
// The PDF library's one client: its lifetime in the process, and one function
// per library operation that raises the program's errors instead of answering
// codes.
//
// The library is linked in; the client initialises it on first use (with a
// new CMemoryManager as its allocator and the CMap folder of poppler-data when
// installed), counts the wrapper objects that use it (CPdfLibLocker), and when
// the last goes unloads it if its allocator holds more than 10,485,760 bytes
// or the library asks for it. Terminate unloads it at once; the next use loads
// it afresh, and handles from before are never valid again.
//
// Every client function switches the foundation allocator to its default
// manager around the call and raises through CheckLibraryError; a failed call
// returns nothing partial. Single-threaded, like all of the import.
#include "Import/MemoryManager.h"
#include "Import/PdfLibErrors.h"
#include "kv/Array.h"
#include "kv/String.h"
#include "pdflib/PdfLib.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace Import {

using PdfLib::CCosObj;
using PdfLib::CColorSpec;
using PdfLib::CContentAttributes;
using PdfLib::CFixedMatrix;
using PdfLib::CFixedRect;
using PdfLib::CMarkedContentRecord;
using PdfLib::CGraphicsState;
using PdfLib::CImageAttributes;
using PdfLib::CMarkedDictionary;
using PdfLib::CNameTree;
using PdfLib::TFixed;
using PdfLib::THandle;

// Called once per dictionary entry; a foundation exception it throws ends the
// enumeration and leaves EnumerateDictionary unchanged.
using TDictEntryFunction = void (*)(CCosObj key, CCosObj value, void* userData);

class CPdfLibClient {
public:
    static constexpr std::int64_t HighMemoryUsage = 10485760;

    // The one client of the process.
    static CPdfLibClient& Get();

    // Makes the library object at each load; the default makes it through the
    // library's module (PdfLib::LoadPdfLibrary), loaded on the first load.
    using TWrapperFactory = std::unique_ptr<PdfLib::CPdfLibWrapper> (*)();
    static void SetWrapperFactory(TWrapperFactory factory);
    // The folder of CMap files handed to the library ("" when poppler-data is
    // not installed).
    static KV::CUnicodeString GetCMapFolder();

    // The library, loaded and initialised on first use.
    PdfLib::CPdfLibWrapper* GetWrapper();
    PdfLib::CPdfLibWrapper* EnsureInitialized() { return GetWrapper(); }
    bool IsLoaded() const { return wrapper != nullptr; }
    // One more user; internal error on a negative count.
    void AddRef();
    // One user less; true when none remain. Internal error when there was none.
    bool Release();
    int GetRefCount() const { return refCount; }
    // Unloads the library now, whatever the count; nothing when not loaded.
    void Terminate();
    // Loaded, and its allocator holds more than HighMemoryUsage bytes.
    bool IsMemoryUsageHigh() const;
    // The allocator of the loaded library (null when not loaded).
    CMemoryManager* GetMemoryManager() const { return memoryManager.get(); }

    // Numbers and matrices.
    std::pair<std::int64_t, std::int64_t> FixedToRatio(TFixed value);
    TFixed RatioToFixed(std::int64_t numerator, std::int64_t denominator);
    CFixedMatrix InvertMatrix(const CFixedMatrix& matrix);
    CFixedRect TransformRect(const CFixedRect& rect, const CFixedMatrix& matrix);

    // Documents and pages.
    THandle OpenDocument(const KV::CString& path, IPasswordCallback* callback, const KV::CString& scratchName);
    void CloseDocument(THandle document);
    THandle GetCosDocument(THandle document);
    int GetPageCount(THandle document);
    // The bytes of an Info entry's text string (empty when absent).
    KV::CString GetDocumentInfo(THandle document, const char* key);
    KV::CUnicodeString TextStringToUnicode(const KV::CString& text);
    THandle AcquirePage(THandle document, int index);
    void ReleasePage(THandle page);
    CCosObj GetPageCosObject(THandle page);
    CFixedRect GetPageBox1(THandle page);
    CFixedRect GetPageBox2(THandle page);
    CFixedRect GetPageBox3(THandle page);
    CFixedMatrix GetPageMatrix(THandle page);
    CFixedMatrix GetPageMatrixAlt(THandle page);
    // The bytes the picture needs; the buffer is written only when it holds them.
    int RenderPage(THandle page, const PdfLib::CRenderParams& params, std::uint8_t* buffer, int size);
    THandle AcquirePageContent(THandle page);
    void ReleasePageContent(THandle page);
    CNameTree GetDocumentNameTree(THandle document, const char* treeName);
    // The bytes of element 0 or 1 of the file identifier (empty when absent).
    KV::CString GetDocumentId(THandle document, int element);

    // Name trees: found tells whether the key is in the tree.
    CNameTree GetNameTreeOfDict(CCosObj dictionary);
    CCosObj LookupNameTree(CNameTree tree, const KV::CString& key, bool& found);

    // Holds on page-content objects (contents, and elements as they come).
    void AcquireElement(THandle handle);
    void ReleaseElement(THandle handle);

    // Page content: elements, contents, colour spaces (see PdfLib.h).
    int GetElementType(THandle element);
    CFixedRect GetElementBBox(THandle element);
    CFixedMatrix GetElementMatrix(THandle element);
    CGraphicsState GetElementGraphicsState(THandle path);
    int GetContentElementCount(THandle content);
    THandle GetContentElement(THandle content, int index);
    CContentAttributes GetContentAttributes(THandle content);
    int GetPathPaintOp(THandle path);
    // The path data (two calls: the count, then the values).
    KV::CArray<std::int32_t> GetPathData(THandle path);
    CImageAttributes GetImageAttributes(THandle image);
    THandle GetImageColorSpace(THandle image);
    // Held once: the caller releases it.
    THandle GetLinkedImage(THandle image);
    bool IsImageCosObject(THandle image);
    CCosObj GetImageCosObject(THandle image);
    CCosObj GetFormCosObject(THandle form);
    // Held once: the caller releases it (ReleaseElement).
    THandle AcquireFormContent(THandle form);
    KV::CString GetPlaceTag(THandle place);
    CMarkedDictionary GetPlaceDictionary(THandle place);
    KV::CString GetContainerTag(THandle container);
    CMarkedDictionary GetContainerDictionary(THandle container);
    THandle AcquireContainerContent(THandle container);
    CCosObj GetContainerStructElement(THandle container, CCosObj owner);
    int GetColorSpaceFamily(THandle colorSpace);
    int GetColorSpaceComponentCount(THandle colorSpace);
    CCosObj GetColorSpaceCosObject(THandle colorSpace);

    // Colour management; failures are ERR_IMAGE_PDF_INVALID_PDF_FILE
    // (CheckColorLibraryError).
    THandle OpenColorProfile(const void* data, int size);
    THandle CreateCalGrayProfile(const PdfLib::CCalGrayRecord& record);
    THandle CreateCalRgbProfile(const PdfLib::CCalRgbRecord& record);
    THandle CreateLabProfile(const PdfLib::CLabRecord& record);
    THandle CreateOutputProfile();
    int GetProfileColorSpace(THandle profile);
    void CloseProfile(THandle profile);
    THandle CreateColorTransform(THandle source, THandle destination);
    THandle CreateDeviceCmykTransform();
    std::int32_t TransformColor(THandle transform, const std::uint8_t* bytes, int mode);
    void ReleaseColorTransform(THandle transform);

    // The structure tree.
    struct CStructKid {
        CCosObj Object;
        CMarkedContentRecord Record;
        THandle PageElement = 0;
        int Kind = 0;
    };
    // The kids of the structure tree's root (0 for a null root: no tree).
    int GetStructRootKidCount(CCosObj root);
    CCosObj GetStructRootKid(CCosObj root, int index);
    CCosObj GetStructParentElement(CCosObj object);
    int GetStructElementKidCount(CCosObj element);
    CStructKid GetStructElementKid(CCosObj element, int index);
    CCosObj GetStructElementDict(CCosObj element);

    // Cos documents and objects.
    CCosObj GetCosDocumentRoot(THandle cosDocument);
    CCosObj GetCosDocumentInfo(THandle cosDocument);
    int GetCosObjectType(CCosObj object);
    int GetCosObjectNumber(CCosObj object);
    int GetCosObjectGeneration(CCosObj object);
    bool IsCosObjectIndirect(CCosObj object);
    std::uint32_t HashCosObject(CCosObj object);
    bool CosObjectsEqual(CCosObj a, CCosObj b);
    // Calls function for each entry; an exception it throws comes out of here
    // unchanged, after the enumeration has stopped.
    void EnumerateDictionary(CCosObj dictionary, TDictEntryFunction function, void* userData);
    bool GetBoolValue(CCosObj object);
    int GetIntValue(CCosObj object);
    TFixed GetFixedValue(CCosObj object);
    bool IsHexString(CCosObj object);
    // The string's bytes (the library's copy stays valid while the document is open).
    std::pair<const char*, int> GetStringBytes(CCosObj object);
    KV::CString GetNameText(CCosObj object);
    CCosObj GetDictValue(CCosObj object, const char* key);
    int GetArrayCount(CCosObj object);
    CCosObj GetArrayItem(CCosObj object, int index);
    CCosObj GetStreamDict(CCosObj object);
    int GetStreamLength(CCosObj object);
    THandle OpenCosStream(CCosObj object, int mode);
    void CloseStream(THandle stream);
    int ReadStream(THandle stream, char* buffer, int count);

    // Fonts (PdfLib.h): a handle per font dictionary.
    THandle GetFontFromCosObject(CCosObj dictionary);
    CCosObj GetFontCosObject(THandle font);
    KV::CString GetFontType(THandle font);
    bool IsFontMultiByte(THandle font);
    bool IsFontEmbedded(THandle font);
    PdfLib::CFontAttributes GetFontAttributes(THandle font);
    // The codes as big-endian UTF-16, written into buffer when its size (in
    // bytes) holds them all; the answer is the size the text needs (0: no
    // translation). A short buffer is not written.
    int TranslateGlyphIdsToUnicode(THandle font, const std::uint8_t* codes, int length, std::uint8_t* buffer, int size);
    int TranslateCodesToUnicode(THandle font, const std::uint8_t* codes, int length, std::uint8_t* buffer, int size);

    // Text elements and their runs (PdfLib.h); selector 1 counts runs, 0
    // characters.
    int GetTextRunCount(THandle text);
    CFixedRect GetTextRunBBox(THandle text, int selector, int index);
    CFixedMatrix GetTextRunMatrix(THandle text, int selector, int index);
    THandle GetTextRunFont(THandle text, int run);
    PdfLib::CTextState GetTextRunTextState(THandle text, int run);
    CGraphicsState GetTextRunGraphicsState(THandle text, int run);
    int GetTextRunFirstChar(THandle text, int run);
    int GetTextRunCharCount(THandle text, int run);
    // The code bytes of a character (size query, then the bytes).
    void GetTextRunText(THandle text, int charIndex, KV::CArray<std::uint8_t>& bytes);
    // Whether the character stands a space's width after the glyph before it
    // with no space character between.
    bool HasSpaceBefore(THandle text, int charIndex);
    // The actual text a marked-content sequence gives the character (empty
    // but for the sequence's first glyph); false outside such a sequence.
    bool GetActualText(THandle text, int charIndex, KV::CArray<char16_t>& units);
    int GetPageTextCount(THandle page);
    THandle GetPageText(THandle page, int index);
    // The folder of the standard fonts' AFM files ("" when fonts-urw-base35
    // is not installed).
    static KV::CUnicodeString GetAfmFolder();

    ~CPdfLibClient();

private:
    CPdfLibClient() = default;
    // Runs one operation in the call frame: default allocator, library loaded,
    // code checked.
    template <class F>
    void Call(F&& operation);
    // The same, for the colour-management operations.
    template <class F>
    void ColorCall(F&& operation);
    // The one output of an operation on a handle.
    template <class T, class Member>
    T Query(THandle handle, Member member);

    std::unique_ptr<CMemoryManager> memoryManager;
    std::unique_ptr<PdfLib::CPdfLibWrapper> wrapper;
    int refCount = 0;
};

// The base of every object that wraps a library object: one client reference
// for its lifetime.
class CPdfLibLocker {
public:
    CPdfLibLocker() { CPdfLibClient::Get().AddRef(); }
    CPdfLibLocker(const CPdfLibLocker&) : CPdfLibLocker() {}
    CPdfLibLocker& operator=(const CPdfLibLocker&) { return *this; }
    ~CPdfLibLocker();
};

// Releases one client reference; never throws (it runs in destructors).
void ReleasePdfLibraryClient() noexcept;

} // namespace Import
