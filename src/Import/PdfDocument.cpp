// The open PDF document and its pages: see PdfDocument.h.
#include "Import/PdfDocument.h"

#include "Import/ObjectCache.h"
#include "kv/File.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace Import {

namespace {


// Shared by all documents and null until SetColorManagement is called. It is a plain pointer that
// nothing here owns, so the object must outlive every document: the destructor still calls it to
// give back profiles and transforms.
const CPDFDocumentImpl::CColorManagement* colorManagement = nullptr;

CPdfLibClient& PageLibrary()
{
    return CPdfLibClient::Get();
}

// Copies by length, so zero bytes inside the string survive. An empty string leaves the target at
// size 0 and skips memcpy, which must not be given a null pointer even for zero bytes.
void CopyBytes(const KV::CString& bytes, CByteArray& target)
{
    target.SetSize(bytes.Length());
    if (bytes.Length() != 0) {
        std::memcpy(target.GetPtr(), bytes.Ptr(), static_cast<std::size_t>(bytes.Length()));
    }
}

} // namespace

// CPDFDocumentImpl ------------------------------------------------------------------

CPDFDocumentImpl::CPDFDocumentImpl(
    THandle document, const KV::CUnicodeString& filePath, const KV::CUnicodeString& copyPath)
    : document(document), filePath(filePath), copyPath(copyPath), memoryManager(KV::GetCurrentMemoryManager())
{
}

// Teardown order matters: the colour handles go back first, while the document is still open, then
// the document is closed, then the file at copyPath is deleted. A failure in the first two steps
// is swallowed so that the later ones still run.
CPDFDocumentImpl::~CPDFDocumentImpl()
{
    CDocContextSwitcher switcher(this);
    try {
        if (colorManagement != nullptr) {
            if (outputProfile != 0) {
                colorManagement->CloseProfile(outputProfile);
            }
            for (const auto& [key, transform] : colorTransforms) {
                // Zero stands for no transform. Such an entry can sit in the map, but there is no
                // handle to release for it.
                if (transform != 0) {
                    colorManagement->ReleaseColorTransform(transform);
                }
            }
        }
    } catch (...) {
        // The library frees what is left with the document.
    }
    profileColorSpaces.clear();
    try {
        PageLibrary().CloseDocument(document);
    } catch (...) {
        // Closing cannot be refused; a library already gone closed it.
    }
    // Comes after the close because the library may be reading this file until then. An empty path
    // means there is no copy to remove.
    if (!copyPath.IsEmpty()) {
        KV::TempFile::Delete(copyPath);
    }
}

void CPDFDocumentImpl::SetColorManagement(const CColorManagement* management)
{
    colorManagement = management;
}

int CPDFDocumentImpl::GetPageCount()
{
    CDocContextSwitcher switcher(this);
    return PageLibrary().GetPageCount(document);
}

// Keeps one wrapper per library handle, so asking twice for a living page yields the same object.
// The maps hold plain pointers and do not keep pages alive; a page takes itself out through
// ForgetPage when it dies. Each wrapper stands for exactly one library acquisition, which its
// destructor returns.
KV::CPtr<IPDFPage> CPDFDocumentImpl::GetPage(int index)
{
    CDocContextSwitcher switcher(this);
    const THandle handle = PageLibrary().AcquirePage(document, index);
    if (auto it = pages.find(handle); it != pages.end()) {
        // The wrapper holds the page already: give this acquisition back.
        KV::CPtr<IPDFPage> page(it->second);
        PageLibrary().ReleasePage(handle);
        return page;
    }
    KV::CPtr<CPDFPageImpl> page;
    try {
        page = new CPDFPageImpl(this, handle);
        // Map nodes are allocated under the memory manager that was current when the document was
        // made, whichever one the caller is using now. ForgetPage switches to the same one to free
        // them.
        KV::CMemoryManagerSwitcher manager(memoryManager);
        pages[handle] = page.Ptr();
        pageHandles[page.Ptr()] = handle;
    } catch (...) {
        if (page) {
            // The page would give its acquisition back as it dies; it must not
            // be found in the maps it may have half entered.
            ForgetPage(page.Ptr());
            page.Release();
        } else {
            PageLibrary().ReleasePage(handle);
        }
        throw;
    }
    return KV::CPtr<IPDFPage>(page.Ptr());
}

// Goes from the wrapper to its handle through pageHandles, then clears both maps. A page that is
// not entered is ignored, so a second call for the same page does nothing.
void CPDFDocumentImpl::ForgetPage(CPDFPageImpl* page)
{
    KV::CMemoryManagerSwitcher manager(memoryManager);
    auto it = pageHandles.find(page);
    if (it == pageHandles.end()) {
        return;
    }
    auto entry = pages.find(it->second);
    // The handle's entry is erased only if it still names this page, so another wrapper entered
    // under the same handle would stay.
    if (entry != pages.end() && entry->second == page) {
        pages.erase(entry);
    }
    pageHandles.erase(it);
}

KV::CUnicodeString CPDFDocumentImpl::GetInfo(const char* key)
{
    CDocContextSwitcher switcher(this);
    const KV::CString bytes = PageLibrary().GetDocumentInfo(document, key);
    return PageLibrary().TextStringToUnicode(bytes);
}

// Expects the caller to have switched to this document's context already, as GetInfoDictionary and
// GetCatalog do. A null object or one of another kind fails the cast and is reported as a bad
// object.
KV::CPtr<IPDFDictObject> CPDFDocumentImpl::WrapDictionary(CCosObj object)
{
    KV::CPtr<IPDFObject> wrapper = CObjectCache::Get().GetObject(this, object);
    auto* dictionary = dynamic_cast<IPDFDictObject*>(wrapper.Ptr());
    if (dictionary == nullptr) {
        CheckLibraryError(PdfLib::PDFLIB_BAD_OBJECT);
    }
    return KV::CPtr<IPDFDictObject>(dictionary);
}

KV::CPtr<IPDFDictObject> CPDFDocumentImpl::GetInfoDictionary()
{
    CDocContextSwitcher switcher(this);
    return WrapDictionary(PageLibrary().GetCosDocumentInfo(PageLibrary().GetCosDocument(document)));
}

KV::CPtr<IPDFDictObject> CPDFDocumentImpl::GetCatalog()
{
    CDocContextSwitcher switcher(this);
    return WrapDictionary(PageLibrary().GetCosDocumentRoot(PageLibrary().GetCosDocument(document)));
}

KV::CPtr<IPDFNameTree> CPDFDocumentImpl::GetNameTree(const char* name)
{
    CDocContextSwitcher switcher(this);
    const PdfLib::CNameTree tree = PageLibrary().GetDocumentNameTree(document, name);
    return CObjectCache::Get().GetNameTree(this, CCosObj{tree.Document, tree.Index});
}

// Both strings are fetched before either is copied, so a failure while reading the second leaves
// both output arrays as they were.
void CPDFDocumentImpl::GetId(CByteArray& first, CByteArray& second)
{
    CDocContextSwitcher switcher(this);
    const KV::CString one = PageLibrary().GetDocumentId(document, 0);
    const KV::CString two = PageLibrary().GetDocumentId(document, 1);
    CopyBytes(one, first);
    CopyBytes(two, second);
}

// Made on the first request and kept until the document dies; 0 means not made yet.
// SetColorManagement must have been called before. If creation throws, the field stays 0 and the
// next call tries again.
std::uint32_t CPDFDocumentImpl::GetOutputProfile()
{
    if (outputProfile == 0) {
        KV_ASSERT(colorManagement != nullptr);
        CDocContextSwitcher switcher(this);
        outputProfile = colorManagement->CreateOutputProfile();
        KV_ASSERT(outputProfile != 0);
    }
    return outputProfile;
}

// On a miss value is left untouched, so callers must look at the result before using it.
bool CPDFDocumentImpl::FindProfileColorSpace(std::uint32_t key, int& value)
{
    auto it = profileColorSpaces.find(key);
    if (it == profileColorSpaces.end()) {
        return false;
    }
    value = it->second;
    return true;
}

void CPDFDocumentImpl::AddProfileColorSpace(std::uint32_t key, int value)
{
    KV_ASSERT(profileColorSpaces.emplace(key, value).second);
}

// True means that the key is recorded, not that the transform is usable: a stored 0 is also found
// and handed back.
bool CPDFDocumentImpl::FindColorTransform(std::uint32_t key, std::uint32_t& value)
{
    auto it = colorTransforms.find(key);
    if (it == colorTransforms.end()) {
        return false;
    }
    value = it->second;
    return true;
}

void CPDFDocumentImpl::AddColorTransform(std::uint32_t key, std::uint32_t value)
{
    KV_ASSERT(colorTransforms.emplace(key, value).second);
}

// CPDFPageImpl -----------------------------------------------------------------------

CPDFPageImpl::~CPDFPageImpl()
{
    CDocContextSwitcher switcher(document.Ptr());
    // Leaves the maps before the handle is released. Otherwise GetPage could meet the same handle
    // again and hand out this dying wrapper.
    document->ForgetPage(this);
    try {
        PageLibrary().ReleasePage(page);
    } catch (...) {
        // A page of a closed document is gone with it.
    }
}

CRationalRect CPDFPageImpl::GetBox1()
{
    CDocContextSwitcher switcher(document.Ptr());
    return FixedToRationalConversion::FixedToRational(PageLibrary().GetPageBox1(page));
}

CRationalRect CPDFPageImpl::GetBox2()
{
    CDocContextSwitcher switcher(document.Ptr());
    return FixedToRationalConversion::FixedToRational(PageLibrary().GetPageBox2(page));
}

CRationalRect CPDFPageImpl::GetBox3()
{
    CDocContextSwitcher switcher(document.Ptr());
    return FixedToRationalConversion::FixedToRational(PageLibrary().GetPageBox3(page));
}

KV::CPtr<IPDFCoordsConverter> CPDFPageImpl::CreateCoordsConverter(bool flipped, const CRationalMatrix& matrix)
{
    CDocContextSwitcher switcher(document.Ptr());
    const PdfLib::CFixedMatrix pageMatrix = flipped ? PageLibrary().GetPageMatrixAlt(page) : PageLibrary().GetPageMatrix(page);
    // The page's own matrix is the left operand and the caller's the right. Matrix products depend
    // on order, so swapping them would change the result for most pages.
    const CRationalMatrix composed =
        MultiplyMatrices(FixedToRationalConversion::FixedToRational(pageMatrix), matrix);
    return KV::CPtr<IPDFCoordsConverter>(new CPDFCoordsConverterImpl(composed));
}

// PDF user space has 72 units to the inch, so the scale is the resolution over 72, kept as an
// exact fraction. 300/1 gives 300/72 = 25/6, and 600/2 gives the same 600/144. The denominator
// must not be zero.
CRationalMatrix CPDFPageImpl::ResolutionScale(int numerator, int denominator)
{
    const rational64 scale = rational64(numerator) / (rational64(72) * rational64(denominator));
    return CRationalMatrix{scale, 0, 0, scale, 0, 0};
}

int CPDFPageImpl::GetRenderSize(int numerator, int denominator, int colorModel, const KV::CRect& rect, int options)
{
    return GetRenderSize(true, ResolutionScale(numerator, denominator), colorModel, rect, options);
}

// Runs the same path as a real drawing but with a null buffer of size 0, and returns what the
// library answers. Pass the same arguments to Render afterwards, so that the size fits the
// drawing.
int CPDFPageImpl::GetRenderSize(
    bool flipped, const CRationalMatrix& matrix, int colorModel, const KV::CRect& rect, int options)
{
    return Render(flipped, matrix, colorModel, rect, nullptr, 0, options);
}

int CPDFPageImpl::Render(int numerator, int denominator, int colorModel, const KV::CRect& rect,
    std::uint8_t* buffer, int size, int options)
{
    return Render(true, ResolutionScale(numerator, denominator), colorModel, rect, buffer, size, options);
}

int CPDFPageImpl::Render(bool flipped, const CRationalMatrix& matrix, int colorModel, const KV::CRect& rect,
    std::uint8_t* buffer, int size, int options)
{
    CDocContextSwitcher switcher(document.Ptr());
    KV::CPtr<IPDFCoordsConverter> converter = CreateCoordsConverter(flipped, matrix);
    const CRationalMatrix composed = converter->GetMatrix();
    KV_ASSERT(colorModel >= 0 && colorModel <= 3);
    // The first y is made the larger: the rectangle's bottom edge.
    KV::CRect output = rect;
    // Puts the edges in order whichever way the caller gave them. A rectangle with left 0, top 0,
    // right 200, bottom 100 goes on as left 0, top 100, right 200, bottom 0.
    if (output.left > output.right) {
        std::swap(output.left, output.right);
    }
    if (output.top < output.bottom) {
        std::swap(output.top, output.bottom);
    }
    using namespace FixedToRationalConversion;
    PdfLib::CRenderParams params{};
    // The same area is passed twice, in page space through the inverse matrix and in output space
    // as given, together with the matrix linking them. The arithmetic stays rational up to here
    // and is narrowed to floats only for the library.
    const std::array<float, 4> onPage = ToFloats(converter->InverseTransformRect(output));
    const std::array<float, 4> pixels = ToFloats(output);
    const std::array<float, 6> floats = ToFloats(composed);
    std::copy(onPage.begin(), onPage.end(), params.pageRect);
    std::copy(pixels.begin(), pixels.end(), params.outputRect);
    std::copy(floats.begin(), floats.end(), params.matrix);
    params.version = 10;
    // Only the three drawing hints reach the library, each as the same bit.
    static constexpr FlagsConverter::CBitPair hints[] = {{1, 1}, {2, 2}, {4, 4}};
    // Other option bits are dropped: 11 (1 + 2 + 8) reaches the library as 3.
    params.options = static_cast<std::int32_t>(
        FlagsConverter::Convert(FlagsConverter::CBitTable{hints, 3}, static_cast<unsigned>(options)));
    params.colorModel = colorModel;
    // Every byte starts as 0xFF, so whatever the library leaves undrawn keeps that value. A size
    // query has no buffer and skips this.
    if (buffer != nullptr && size > 0) {
        std::memset(buffer, 0xFF, static_cast<std::size_t>(size));
    }
    return PageLibrary().RenderPage(page, params, buffer, size);
}

// Fills the caller's rect and returns a reference to that same object. It uses the flipped matrix
// and the scale of the resolution overload of Render, so the result can be passed there directly.
// With a page matrix that does not scale, a box 612 by 792 at 300/1 comes out 2550 by 3300.
KV::CRect& CPDFPageImpl::GetRenderRect(KV::CRect& rect, int numerator, int denominator)
{
    KV::CPtr<IPDFCoordsConverter> converter = CreateCoordsConverter(true, ResolutionScale(numerator, denominator));
    rect = converter->TransformRect(GetBox3(), false);
    return rect;
}

// The page's content is acquired only while the wrapper is being made and is released on both the
// normal and the failing path. On failure, an error from the release is dropped so that the
// original one reaches the caller.
KV::CPtr<IPDEContent> CPDFPageImpl::GetContent()
{
    CDocContextSwitcher switcher(document.Ptr());
    const THandle content = PageLibrary().AcquirePageContent(page);
    KV::CPtr<IPDEContent> wrapper;
    try {
        const CCosObj owner = PageLibrary().GetPageCosObject(page);
        wrapper = CObjectCache::Get().GetContent(content, document.Ptr(), owner);
    } catch (...) {
        try {
            PageLibrary().ReleasePageContent(page);
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }
    PageLibrary().ReleasePageContent(page);
    return wrapper;
}

KV::CPtr<IPDFObject> CPDFPageImpl::GetPageObject()
{
    CDocContextSwitcher switcher(document.Ptr());
    return CObjectCache::Get().GetObject(document.Ptr(), PageLibrary().GetPageCosObject(page));
}

} // namespace Import
