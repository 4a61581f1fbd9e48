// The PDF library's client: see PdfLibClient.h.
#include "Import/PdfLibClient.h"

#include "kv/File.h"
#include "kv/Memory.h"

#include <exception>
#include <vector>

namespace Import {

namespace {

// The library from its module, loaded on the first import; null when the
// module cannot be loaded.
std::unique_ptr<PdfLib::CPdfLibWrapper> MakeQpdfWrapper()
{
    // Hands back whatever the loader gives, null included; GetWrapper turns a null into the
    // PDFLIB_CANNOT_INIT error, so the failure is reported in one place for this factory and for a
    // substituted one.
    return PdfLib::LoadPdfLibrary();
}

// Shared by the whole process and read only when GetWrapper has no library yet. A factory set
// while a library is loaded therefore takes effect after the next Terminate.
CPdfLibClient::TWrapperFactory wrapperFactory = &MakeQpdfWrapper;

// Where poppler-data keeps the CMaps of the Adobe character collections.
const char16_t PopplerCMapFolder[] = u"/usr/share/poppler/cMap";

// Two-call protocol: learn the size, then fetch into a buffer of that size
// (plus slack). A second answer larger than the buffer left it unwritten;
// the fetch is repeated with the new size.
template <class F>
KV::CString FetchBytes(F&& call)
{
    // The size goes in as 0 with a null buffer, which asks for the length alone; call must write
    // its answer into the same variable.
    int size = 0;
    call(nullptr, size);
    for (int attempt = 0;; ++attempt) {
        KV::CString bytes;
        // The slack spares a repeat for small differences: a first answer of 10 gives a capacity
        // of 12, so a second answer of 11 or 12 is taken as it is, while 13 leads to another
        // round.
        const int capacity = size + 2;
        char* buffer = bytes.GetBuffer(capacity);
        // Carries the capacity in and the real length out. It is a separate variable so that the
        // comparison below still has the capacity to compare with.
        int answer = capacity;
        call(buffer, answer);
        if (answer <= capacity) {
            bytes.ReleaseBuffer(answer);
            return bytes;
        }
        // Each GetBuffer is paired with a ReleaseBuffer before the string goes; the length is 0
        // because the library wrote nothing into it.
        bytes.ReleaseBuffer(0);
        // A document does not change while it is open: an answer that keeps
        // growing is a fault of the library.
        KV_ASSERT(attempt < 2);
        // The next round allocates for the larger answer. With the check above, two answers that
        // are too large are put up with and a third is an internal error, so the loop makes at
        // most three fetches.
        size = answer;
    }
}

// What EnumerateDictionary sends through the library as an untyped pointer: the caller's function
// and its data, and a place to bring an exception back. It lives on EnumerateDictionary's stack,
// so it is valid only for the length of that one enumeration.
struct CEnumRecord {
    TDictEntryFunction function;
    void* userData;
    // Null as long as the callback has not thrown; EnumerateDictionary tests it to tell a failure
    // of the callback from one of the library.
    std::exception_ptr caught;
};

// The callback handed to the library in place of the caller's own. An exception must not unwind
// through the library's frames, so it is kept in the record here and thrown again by
// EnumerateDictionary once the library has returned.
int EnumBridge(CCosObj key, CCosObj value, void* record)
{
    auto* enumRecord = static_cast<CEnumRecord*>(record);
    try {
        enumRecord->function(key, value, enumRecord->userData);
        return 0;
    } catch (...) {
        enumRecord->caught = std::current_exception();
        // Any answer other than 0 reports a failure to the library. The value itself does not
        // reach the error check, because EnumerateDictionary replaces the answer when the record
        // holds an exception.
        return 11;
    }
}

} // namespace

// One client for the process, built on the first use. As a function-local static it is destroyed
// at program exit, and its destructor then terminates a library that is still loaded.
CPdfLibClient& CPdfLibClient::Get()
{
    static CPdfLibClient client;
    return client;
}

// Ends the library if it is still loaded. An exception leaving a destructor would end the program,
// so a failure to terminate is dropped here.
CPdfLibClient::~CPdfLibClient()
{
    try {
        Terminate();
    } catch (...) {
    }
}

// Null brings back the default factory, so wrapperFactory is never null and GetWrapper can call it
// without a test. A library that is already loaded stays in use.
void CPdfLibClient::SetWrapperFactory(TWrapperFactory factory)
{
    wrapperFactory = factory != nullptr ? factory : &MakeQpdfWrapper;
}

// Looks at the disk on each call, unlike GetAfmFolder, but GetWrapper asks just once per loading
// of the library. The result is an empty string when the folder does not exist.
KV::CUnicodeString CPdfLibClient::GetCMapFolder()
{
    const KV::CUnicodeString folder(PopplerCMapFolder);
    return KV::FileSystem::DirExists(folder) ? folder : KV::CUnicodeString();
}

// Gives the first of two known places that exists, or an empty string. That answer is kept for the
// rest of the run, an empty one too: fonts installed later are noticed after a restart.
KV::CUnicodeString CPdfLibClient::GetAfmFolder()
{
    // Found once: the folder does not move while the program runs.
    static const KV::CUnicodeString folder = []() {
        // The order is the preference: when both folders exist, the type1 one is taken.
        for (const char16_t* place : {u"/usr/share/fonts/type1/urw-base35", u"/usr/share/fonts/urw-base35"}) {
            if (KV::FileSystem::DirExists(KV::CUnicodeString(place))) {
                return KV::CUnicodeString(place);
            }
        }
        return KV::CUnicodeString();
    }();
    return folder;
}

// Loads and initialises the library on the first call and returns the same object until Terminate.
// The members are set only after everything has succeeded, so a failed attempt leaves the client
// unloaded and the next call tries again from the start.
PdfLib::CPdfLibWrapper* CPdfLibClient::GetWrapper()
{
    if (wrapper != nullptr) {
        return wrapper.get();
    }
    // Declared before the manager and the library so that it is destroyed after them: when an
    // exception leaves this method, both are still torn down with the default allocator switched
    // in.
    KV::CMemoryManagerSwitcher defaultAllocator(nullptr);
    // The wrapper and its memory manager are set together here and dropped together in Terminate;
    // a manager without a wrapper would mean that this pairing was broken.
    KV_ASSERT(memoryManager == nullptr);
    // Must stay declared before the library. Locals are destroyed in reverse order, so on a
    // failure the library goes first and its allocator after it, the same order that Terminate
    // keeps.
    auto manager = std::make_unique<CMemoryManager>();
    std::unique_ptr<PdfLib::CPdfLibWrapper> library = wrapperFactory();
    if (library == nullptr) {
        // Has to leave by an exception, since the lines below use the library without another
        // test.
        CheckLibraryError(PdfLib::PDFLIB_CANNOT_INIT);
    }
    // The folders stay the library's until it is terminated; it copies them.
    const std::string cmapFolder = GetCMapFolder().ToUtf8();
    // Both strings must outlive the Initialize call, as the array below points into them. A folder
    // that was not found still takes its place as an empty string, so the AFM folder stays second;
    // the null pointer ends the list.
    const std::string afmFolder = GetAfmFolder().ToUtf8();
    const char* const folders[] = {cmapFolder.c_str(), afmFolder.c_str(), nullptr};
    // A refused initialisation leaves nothing loaded: the library and the
    // manager made for it go with the exception.
    CheckLibraryError(library->Initialize(folders, manager.get()));
    // Moving a unique_ptr does not move the object it owns, so the address the library was given
    // in Initialize stays valid.
    memoryManager = std::move(manager);
    wrapper = std::move(library);
    return wrapper.get();
}

// Counts one more user and does nothing else: the library is loaded by the first call that needs
// it, not by taking a reference.
void CPdfLibClient::AddRef()
{
    KV_ASSERT(refCount >= 0);
    ++refCount;
}

// Gives up one reference and tells whether it was the last one. True says nothing about whether
// the library was ended: it stays loaded for the next user unless its memory use is high or it
// asks to be terminated itself.
bool CPdfLibClient::Release()
{
    KV_ASSERT(refCount > 0);
    if (--refCount > 0) {
        return false;
    }
    // References can come and go without a single library call; there is nothing to end then, and
    // the test also keeps the use of the wrapper below from meeting a null pointer.
    if (wrapper == nullptr) {
        return true;
    }
    // Ending the library costs a new load and initialisation at the next call, so it happens only
    // for one of these two reasons.
    if (IsMemoryUsageHigh() || wrapper->ShouldTerminate()) {
        Terminate();
    }
    return true;
}

// Ends the library and frees its allocator; without a loaded library it does nothing, so calling
// it twice is harmless. The reference count is neither looked at nor changed, and the next library
// call loads a new library through GetWrapper. Handles obtained before this belong to the library
// that was ended and must not be used with the new one.
void CPdfLibClient::Terminate()
{
    if (wrapper == nullptr) {
        return;
    }
    KV::CMemoryManagerSwitcher defaultAllocator(nullptr);
    // The library first: it must never see its allocator go.
    wrapper->Terminate();
    // The wrapper object is destroyed while the memory manager still exists; swapping this line
    // with the next would let its destructor run without its allocator.
    wrapper.reset();
    memoryManager.reset();
}

// False when no library is loaded. The limit itself does not count as high: only more than
// HighMemoryUsage bytes does.
bool CPdfLibClient::IsMemoryUsageHigh() const
{
    return wrapper != nullptr && memoryManager != nullptr && memoryManager->GetAllocatedBytes() > HighMemoryUsage;
}

// Every library call runs with the default allocator switched in. The
// library keeps no floating-point control state of its own to switch in
// beside it: qpdf, lcms2 and poppler run in the process's state (round to
// nearest, exceptions masked) and leave it as they found it, so the frame
// has nothing to save or restore there.
template <class F>
void CPdfLibClient::Call(F&& operation)
{
    // Placed ahead of GetWrapper so that loading the library on demand happens under the default
    // allocator as well, and kept until the answer has been checked. When the operation fails,
    // CheckLibraryError throws, so the callers below read their results only after a success.
    KV::CMemoryManagerSwitcher defaultAllocator(nullptr);
    PdfLib::CPdfLibWrapper* library = GetWrapper();
    CheckLibraryError(operation(*library));
}

// Differs from Call in one point: the answer is judged by CheckColorLibraryError. Colour
// operations must go through here, or their codes would be read as those of the document calls.
template <class F>
void CPdfLibClient::ColorCall(F&& operation)
{
    KV::CMemoryManagerSwitcher defaultAllocator(nullptr);
    PdfLib::CPdfLibWrapper* library = GetWrapper();
    CheckColorLibraryError(operation(*library));
}

// Page content --------------------------------------------------------------------------

template <class T, class Member>
T CPdfLibClient::Query(THandle handle, Member member)
{
    // Value-initialised, so numbers and handles start at 0, pointers at null and flags at false.
    // Fits library methods whose only arguments are the handle and the result; those that need an
    // index, an owner or a COS object are written out with Call instead.
    T value{};
    Call([&](PdfLib::CPdfLibWrapper& library) { return (library.*member)(handle, value); });
    return value;
}

int CPdfLibClient::GetElementType(THandle element)
{
    return Query<int>(element, &PdfLib::CPdfLibWrapper::GetElementType);
}

CFixedRect CPdfLibClient::GetElementBBox(THandle element)
{
    return Query<CFixedRect>(element, &PdfLib::CPdfLibWrapper::GetElementBBox);
}

CFixedMatrix CPdfLibClient::GetElementMatrix(THandle element)
{
    return Query<CFixedMatrix>(element, &PdfLib::CPdfLibWrapper::GetElementMatrix);
}

CGraphicsState CPdfLibClient::GetElementGraphicsState(THandle path)
{
    return Query<CGraphicsState>(path, &PdfLib::CPdfLibWrapper::GetElementGraphicsState);
}

int CPdfLibClient::GetContentElementCount(THandle content)
{
    return Query<int>(content, &PdfLib::CPdfLibWrapper::GetContentElementCount);
}

THandle CPdfLibClient::GetContentElement(THandle content, int index)
{
    // Starts at 0 in case the library answers without setting it; a failed call does not get as
    // far as the return. The same pattern is used by the single-result methods below.
    THandle element = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetContentElement(content, index, element); });
    return element;
}

CContentAttributes CPdfLibClient::GetContentAttributes(THandle content)
{
    return Query<CContentAttributes>(content, &PdfLib::CPdfLibWrapper::GetContentAttributes);
}

int CPdfLibClient::GetPathPaintOp(THandle path)
{
    return Query<int>(path, &PdfLib::CPdfLibWrapper::GetPathPaintOp);
}

KV::CArray<std::int32_t> CPdfLibClient::GetPathData(THandle path)
{
    // First call of two: the null pointer asks for the number of 32-bit values, not of bytes.
    // Unlike FetchBytes, this fetch takes no slack and has no repeat.
    int count = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetPathData(path, nullptr, count); });
    KV::CArray<std::int32_t> data;
    data.SetSize(count);
    int answer = count;
    Call([&](PdfLib::CPdfLibWrapper& library) {
        // An empty array has no element to point to, so an empty path passes null again; the
        // second call is then another question for the size, and the answer must still be 0.
        return library.GetPathData(path, count == 0 ? nullptr : data.GetPtr(), answer);
    });
    // A path does not change while it is held.
    KV_ASSERT(answer == count);
    return data;
}

CImageAttributes CPdfLibClient::GetImageAttributes(THandle image)
{
    return Query<CImageAttributes>(image, &PdfLib::CPdfLibWrapper::GetImageAttributes);
}

THandle CPdfLibClient::GetImageColorSpace(THandle image)
{
    return Query<THandle>(image, &PdfLib::CPdfLibWrapper::GetImageColorSpace);
}

THandle CPdfLibClient::GetLinkedImage(THandle image)
{
    return Query<THandle>(image, &PdfLib::CPdfLibWrapper::GetLinkedImage);
}

bool CPdfLibClient::IsImageCosObject(THandle image)
{
    return Query<bool>(image, &PdfLib::CPdfLibWrapper::IsImageCosObject);
}

CCosObj CPdfLibClient::GetImageCosObject(THandle image)
{
    return Query<CCosObj>(image, &PdfLib::CPdfLibWrapper::GetImageCosObject);
}

CCosObj CPdfLibClient::GetFormCosObject(THandle form)
{
    return Query<CCosObj>(form, &PdfLib::CPdfLibWrapper::GetFormCosObject);
}

THandle CPdfLibClient::AcquireFormContent(THandle form)
{
    return Query<THandle>(form, &PdfLib::CPdfLibWrapper::AcquireFormContent);
}

KV::CString CPdfLibClient::GetPlaceTag(THandle place)
{
    // The library answers with a C string of its own; it becomes a KV::CString here so that
    // callers do not have to deal with the library's pointer. GetContainerTag does the same.
    return KV::CString(Query<const char*>(place, &PdfLib::CPdfLibWrapper::GetPlaceTag));
}

CMarkedDictionary CPdfLibClient::GetPlaceDictionary(THandle place)
{
    return Query<CMarkedDictionary>(place, &PdfLib::CPdfLibWrapper::GetPlaceDictionary);
}

KV::CString CPdfLibClient::GetContainerTag(THandle container)
{
    return KV::CString(Query<const char*>(container, &PdfLib::CPdfLibWrapper::GetContainerTag));
}

CMarkedDictionary CPdfLibClient::GetContainerDictionary(THandle container)
{
    return Query<CMarkedDictionary>(container, &PdfLib::CPdfLibWrapper::GetContainerDictionary);
}

THandle CPdfLibClient::AcquireContainerContent(THandle container)
{
    return Query<THandle>(container, &PdfLib::CPdfLibWrapper::AcquireContainerContent);
}

CCosObj CPdfLibClient::GetContainerStructElement(THandle container, CCosObj owner)
{
    // Written out because the library method also needs the owner besides the container handle,
    // which Query cannot pass.
    CCosObj element;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetContainerStructElement(container, owner, element); });
    return element;
}

int CPdfLibClient::GetColorSpaceFamily(THandle colorSpace)
{
    return Query<int>(colorSpace, &PdfLib::CPdfLibWrapper::GetColorSpaceFamily);
}

int CPdfLibClient::GetColorSpaceComponentCount(THandle colorSpace)
{
    return Query<int>(colorSpace, &PdfLib::CPdfLibWrapper::GetColorSpaceComponentCount);
}

CCosObj CPdfLibClient::GetColorSpaceCosObject(THandle colorSpace)
{
    return Query<CCosObj>(colorSpace, &PdfLib::CPdfLibWrapper::GetColorSpaceCosObject);
}

// Colour management -----------------------------------------------------------------------

THandle CPdfLibClient::OpenColorProfile(const void* data, int size)
{
    // A profile opened or created by the methods of this group is held by the library under its
    // handle; CloseProfile is the way to give it back.
    THandle profile = 0;
    ColorCall([&](PdfLib::CPdfLibWrapper& library) { return library.OpenColorProfile(data, size, profile); });
    return profile;
}

THandle CPdfLibClient::CreateCalGrayProfile(const PdfLib::CCalGrayRecord& record)
{
    THandle profile = 0;
    ColorCall([&](PdfLib::CPdfLibWrapper& library) { return library.CreateCalGrayProfile(record, profile); });
    return profile;
}

THandle CPdfLibClient::CreateCalRgbProfile(const PdfLib::CCalRgbRecord& record)
{
    THandle profile = 0;
    ColorCall([&](PdfLib::CPdfLibWrapper& library) { return library.CreateCalRgbProfile(record, profile); });
    return profile;
}

THandle CPdfLibClient::CreateLabProfile(const PdfLib::CLabRecord& record)
{
    THandle profile = 0;
    ColorCall([&](PdfLib::CPdfLibWrapper& library) { return library.CreateLabProfile(record, profile); });
    return profile;
}

THandle CPdfLibClient::CreateOutputProfile()
{
    THandle profile = 0;
    ColorCall([&](PdfLib::CPdfLibWrapper& library) { return library.CreateOutputProfile(profile); });
    return profile;
}

int CPdfLibClient::GetProfileColorSpace(THandle profile)
{
    int space = 0;
    ColorCall([&](PdfLib::CPdfLibWrapper& library) { return library.GetProfileColorSpace(profile, space); });
    return space;
}

void CPdfLibClient::CloseProfile(THandle profile)
{
    ColorCall([&](PdfLib::CPdfLibWrapper& library) { return library.CloseProfile(profile); });
}

THandle CPdfLibClient::CreateColorTransform(THandle source, THandle destination)
{
    // Takes profile handles, not profile data. The transform has a handle of its own, which goes
    // back through ReleaseColorTransform and not through CloseProfile.
    THandle transform = 0;
    ColorCall([&](PdfLib::CPdfLibWrapper& library) {
        return library.CreateColorTransform(source, destination, transform);
    });
    return transform;
}

THandle CPdfLibClient::CreateDeviceCmykTransform()
{
    THandle transform = 0;
    ColorCall([&](PdfLib::CPdfLibWrapper& library) { return library.CreateDeviceCmykTransform(transform); });
    return transform;
}

std::int32_t CPdfLibClient::TransformColor(THandle transform, const std::uint8_t* bytes, int mode)
{
    // The byte pointer carries no length, so the caller has to supply as many bytes as the
    // transform and mode read; nothing is checked here.
    std::int32_t color = 0;
    ColorCall([&](PdfLib::CPdfLibWrapper& library) { return library.TransformColor(transform, bytes, mode, color); });
    return color;
}

void CPdfLibClient::ReleaseColorTransform(THandle transform)
{
    ColorCall([&](PdfLib::CPdfLibWrapper& library) { return library.ReleaseColorTransform(transform); });
}

// Numbers and matrices --------------------------------------------------------------

std::pair<std::int64_t, std::int64_t> CPdfLibClient::FixedToRatio(TFixed value)
{
    // The library fills the two halves as separate 64-bit results of one call, so they belong to
    // the same value.
    std::pair<std::int64_t, std::int64_t> ratio;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.FixedToRatio(value, ratio.first, ratio.second); });
    return ratio;
}

TFixed CPdfLibClient::RatioToFixed(std::int64_t numerator, std::int64_t denominator)
{
    TFixed value = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) {
        // This library method returns the number itself and no error code. It is stored through
        // the capture, and the 0 returned to Call stands for success; returning the number would
        // have it judged as an error code.
        value = library.RatioToFixed(numerator, denominator);
        return 0;
    });
    return value;
}

CFixedMatrix CPdfLibClient::InvertMatrix(const CFixedMatrix& matrix)
{
    CFixedMatrix inverse;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.InvertMatrix(matrix, inverse); });
    return inverse;
}

CFixedRect CPdfLibClient::TransformRect(const CFixedRect& rect, const CFixedMatrix& matrix)
{
    CFixedRect result;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.TransformRect(rect, matrix, result); });
    return result;
}

// Documents and pages -------------------------------------------------------------------

THandle CPdfLibClient::OpenDocument(const KV::CString& path, IPasswordCallback* callback, const KV::CString& scratchName)
{
    THandle document = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) {
        // The callback goes to the library as it is. The returned handle is the one that
        // CloseDocument takes.
        return library.OpenDocument(path.Ptr(), callback, scratchName.Ptr(), document);
    });
    return document;
}

void CPdfLibClient::CloseDocument(THandle document)
{
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.CloseDocument(document); });
}

THandle CPdfLibClient::GetCosDocument(THandle document)
{
    // A second handle for the same file at the level of its objects. GetCosDocumentRoot and
    // GetCosDocumentInfo take this one, while the page methods take the document handle.
    THandle cosDocument = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetCosDocument(document, cosDocument); });
    return cosDocument;
}

int CPdfLibClient::GetPageCount(THandle document)
{
    int count = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetPageCount(document, count); });
    return count;
}

KV::CString CPdfLibClient::GetDocumentInfo(THandle document, const char* key)
{
    // FetchBytes runs the two-call protocol and Call checks each of its steps. The size is passed
    // by reference through both, so the library's answer gets back to FetchBytes.
    return FetchBytes([&](char* buffer, int& size) {
        Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetDocumentInfo(document, key, buffer, size); });
    });
}

KV::CUnicodeString CPdfLibClient::TextStringToUnicode(const KV::CString& text)
{
    // First call of two, here counting UTF-16 units. The text goes with its length because a PDF
    // text string in UTF-16 holds zero bytes, which would end a C string early.
    int count = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) {
        return library.TextStringToUnicode(text.Ptr(), text.Length(), nullptr, count);
    });
    KV::CUnicodeString result;
    // One unit more than counted: a count of 5 gives a capacity of 6. The second call gets that
    // capacity in answer and leaves the true length there, which then sets the length of the
    // string.
    const int capacity = count + 1;
    char16_t* buffer = result.GetBuffer(capacity);
    int answer = capacity;
    Call([&](PdfLib::CPdfLibWrapper& library) {
        return library.TextStringToUnicode(text.Ptr(), text.Length(), buffer, answer);
    });
    // The conversion of the same bytes cannot grow between the two calls.
    KV_ASSERT(answer <= capacity);
    result.ReleaseBuffer(answer);
    return result;
}

THandle CPdfLibClient::AcquirePage(THandle document, int index)
{
    // Each page acquired has to be given back with ReleasePage.
    THandle page = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.AcquirePage(document, index, page); });
    return page;
}

void CPdfLibClient::ReleasePage(THandle page)
{
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.ReleasePage(page); });
}

CCosObj CPdfLibClient::GetPageCosObject(THandle page)
{
    CCosObj object;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetPageCosObject(page, object); });
    return object;
}

CFixedRect CPdfLibClient::GetPageBox1(THandle page)
{
    CFixedRect box;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetPageBox1(page, box); });
    return box;
}

CFixedRect CPdfLibClient::GetPageBox2(THandle page)
{
    CFixedRect box;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetPageBox2(page, box); });
    return box;
}

CFixedRect CPdfLibClient::GetPageBox3(THandle page)
{
    CFixedRect box;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetPageBox3(page, box); });
    return box;
}

CFixedMatrix CPdfLibClient::GetPageMatrix(THandle page)
{
    CFixedMatrix matrix;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetPageMatrix(page, matrix); });
    return matrix;
}

CFixedMatrix CPdfLibClient::GetPageMatrixAlt(THandle page)
{
    CFixedMatrix matrix;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetPageMatrixAlt(page, matrix); });
    return matrix;
}

int CPdfLibClient::RenderPage(THandle page, const PdfLib::CRenderParams& params, std::uint8_t* buffer, int size)
{
    // The lambda captures the by-value parameter by reference: size goes in as the room in the
    // buffer, and what the library leaves in it is returned. The caller's own variable does not
    // change.
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.RenderPage(page, params, buffer, size); });
    return size;
}

THandle CPdfLibClient::AcquirePageContent(THandle page)
{
    // The handle returned is that of the content, but ReleasePageContent takes the handle of the
    // page. Callers must therefore keep the page's handle as long as they hold its content.
    THandle content = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.AcquirePageContent(page, content); });
    return content;
}

void CPdfLibClient::ReleasePageContent(THandle page)
{
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.ReleasePageContent(page); });
}

void CPdfLibClient::AcquireElement(THandle handle)
{
    // Paired with ReleaseElement: each hold taken here needs one release.
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.AcquireElement(handle); });
}

void CPdfLibClient::ReleaseElement(THandle handle)
{
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.ReleaseElement(handle); });
}

int CPdfLibClient::GetStructRootKidCount(CCosObj root)
{
    int count = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetStructRootKidCount(root, count); });
    return count;
}

CCosObj CPdfLibClient::GetStructRootKid(CCosObj root, int index)
{
    CCosObj kid;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetStructRootKid(root, index, kid); });
    return kid;
}

CCosObj CPdfLibClient::GetStructParentElement(CCosObj object)
{
    CCosObj element;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetStructParentElement(object, element); });
    return element;
}

int CPdfLibClient::GetStructElementKidCount(CCosObj element)
{
    int count = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetStructElementKidCount(element, count); });
    return count;
}

CPdfLibClient::CStructKid CPdfLibClient::GetStructElementKid(CCosObj element, int index)
{
    // The four fields come from a single library call, so they describe the same kid.
    CStructKid kid;
    Call([&](PdfLib::CPdfLibWrapper& library) {
        return library.GetStructElementKid(element, index, kid.Object, kid.Record, kid.PageElement, kid.Kind);
    });
    return kid;
}

CCosObj CPdfLibClient::GetStructElementDict(CCosObj element)
{
    CCosObj dictionary;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetStructElementDict(element, dictionary); });
    return dictionary;
}

CNameTree CPdfLibClient::GetDocumentNameTree(THandle document, const char* treeName)
{
    CNameTree tree;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetDocumentNameTree(document, treeName, tree); });
    return tree;
}

KV::CString CPdfLibClient::GetDocumentId(THandle document, int element)
{
    // A file identifier is binary and may hold zero bytes, so its length is the one the library
    // reports and not one found by looking for a terminator.
    return FetchBytes([&](char* buffer, int& size) {
        Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetDocumentId(document, element, buffer, size); });
    });
}

// Name trees ---------------------------------------------------------------------------

CNameTree CPdfLibClient::GetNameTreeOfDict(CCosObj dictionary)
{
    CNameTree tree;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetNameTreeOfDict(dictionary, tree); });
    return tree;
}

// Looks a key up by its bytes and length, so a key may hold zero bytes. The flag found tells a
// miss from a hit; an error of the library throws and leaves found as the caller had it.
CCosObj CPdfLibClient::LookupNameTree(CNameTree tree, const KV::CString& key, bool& found)
{
    CCosObj object;
    // A local flag, so that the caller's variable is written only after the call has succeeded.
    bool inTree = false;
    Call([&](PdfLib::CPdfLibWrapper& library) {
        return library.LookupNameTree(tree, key.Ptr(), key.Length(), object, inTree);
    });
    found = inTree;
    // After a miss, whatever the library left in object is dropped for a default one, so callers
    // do not see a stale object.
    return inTree ? object : CCosObj{};
}

// Cos documents and objects --------------------------------------------------------------

CCosObj CPdfLibClient::GetCosDocumentRoot(THandle cosDocument)
{
    CCosObj object;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetCosDocumentRoot(cosDocument, object); });
    return object;
}

CCosObj CPdfLibClient::GetCosDocumentInfo(THandle cosDocument)
{
    CCosObj object;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetCosDocumentInfo(cosDocument, object); });
    return object;
}

int CPdfLibClient::GetCosObjectType(CCosObj object)
{
    int type = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetCosObjectType(object, type); });
    return type;
}

int CPdfLibClient::GetCosObjectNumber(CCosObj object)
{
    int number = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetCosObjectNumber(object, number); });
    return number;
}

int CPdfLibClient::GetCosObjectGeneration(CCosObj object)
{
    int generation = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetCosObjectGeneration(object, generation); });
    return generation;
}

bool CPdfLibClient::IsCosObjectIndirect(CCosObj object)
{
    bool indirect = false;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.IsCosObjectIndirect(object, indirect); });
    return indirect;
}

std::uint32_t CPdfLibClient::HashCosObject(CCosObj object)
{
    // Equal hashes do not prove that two objects are the same; CosObjectsEqual decides that.
    std::uint32_t hash = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.HashCosObject(object, hash); });
    return hash;
}

bool CPdfLibClient::CosObjectsEqual(CCosObj a, CCosObj b)
{
    bool equal = false;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.CosObjectsEqual(a, b, equal); });
    return equal;
}

// Calls function for the entries the library enumerates. It runs inside Call, thus with the
// default allocator switched in, and may throw: the exception crosses the library as a stored
// pointer and comes out of this method with its type intact.
void CPdfLibClient::EnumerateDictionary(CCosObj dictionary, TDictEntryFunction function, void* userData)
{
    CEnumRecord record{function, userData, nullptr};
    // Kept apart from the value given to Call, which has to be 0 when the callback is what failed.
    int answer = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) {
        answer = library.EnumerateDictionary(dictionary, &EnumBridge, &record);
        // The callback's own exception, not the code it was turned into.
        return record.caught ? 0 : answer;
    });
    // Done after Call has returned, so the caller's allocator is back in place before the
    // exception goes on.
    if (record.caught) {
        std::rethrow_exception(record.caught);
    }
}

bool CPdfLibClient::GetBoolValue(CCosObj object)
{
    bool value = false;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetBoolValue(object, value); });
    return value;
}

int CPdfLibClient::GetIntValue(CCosObj object)
{
    int value = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetIntValue(object, value); });
    return value;
}

TFixed CPdfLibClient::GetFixedValue(CCosObj object)
{
    TFixed value = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetFixedValue(object, value); });
    return value;
}

bool CPdfLibClient::IsHexString(CCosObj object)
{
    bool hex = false;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.IsHexString(object, hex); });
    return hex;
}

// Returns the bytes together with their length, as a PDF string may contain zero bytes. Nothing is
// copied here: the pointer is the library's, so the caller must not free it and must not use it
// after the library has been terminated.
std::pair<const char*, int> CPdfLibClient::GetStringBytes(CCosObj object)
{
    const char* bytes = nullptr;
    int length = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetStringBytes(object, bytes, length); });
    return {bytes, length};
}

KV::CString CPdfLibClient::GetNameText(CCosObj object)
{
    const char* text = nullptr;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetNameText(object, text); });
    return KV::CString(text);
}

CCosObj CPdfLibClient::GetDictValue(CCosObj object, const char* key)
{
    // A default object unless the library fills it in, so that is what the caller gets if the
    // library succeeds without setting a value.
    CCosObj value;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetDictValue(object, key, value); });
    return value;
}

int CPdfLibClient::GetArrayCount(CCosObj object)
{
    int count = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetArrayCount(object, count); });
    return count;
}

CCosObj CPdfLibClient::GetArrayItem(CCosObj object, int index)
{
    CCosObj item;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetArrayItem(object, index, item); });
    return item;
}

CCosObj CPdfLibClient::GetStreamDict(CCosObj object)
{
    CCosObj dictionary;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetStreamDict(object, dictionary); });
    return dictionary;
}

int CPdfLibClient::GetStreamLength(CCosObj object)
{
    int length = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetStreamLength(object, length); });
    return length;
}

THandle CPdfLibClient::OpenCosStream(CCosObj object, int mode)
{
    // The stream stays open until CloseStream gets this handle; the data is then fetched piece by
    // piece with ReadStream.
    THandle stream = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.OpenCosStream(object, mode, stream); });
    return stream;
}

void CPdfLibClient::CloseStream(THandle stream)
{
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.CloseStream(stream); });
}

int CPdfLibClient::ReadStream(THandle stream, char* buffer, int count)
{
    // The number the library reports as read, which need not be the count asked for. Callers
    // should go by this result when they use the buffer.
    int read = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.ReadStream(stream, buffer, count, read); });
    return read;
}

// Fonts ------------------------------------------------------------------------------------

THandle CPdfLibClient::GetFontFromCosObject(CCosObj dictionary)
{
    THandle font = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetFontFromCosObject(dictionary, font); });
    return font;
}

CCosObj CPdfLibClient::GetFontCosObject(THandle font)
{
    CCosObj dictionary;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetFontCosObject(font, dictionary); });
    return dictionary;
}

KV::CString CPdfLibClient::GetFontType(THandle font)
{
    // Points to the library's text after the call and is turned into a KV::CString before the
    // return, as in GetNameText.
    const char* type = nullptr;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetFontType(font, type); });
    return KV::CString(type);
}

bool CPdfLibClient::IsFontMultiByte(THandle font)
{
    bool multiByte = false;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.IsFontMultiByte(font, multiByte); });
    return multiByte;
}

bool CPdfLibClient::IsFontEmbedded(THandle font)
{
    bool embedded = false;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.IsFontEmbedded(font, embedded); });
    return embedded;
}

PdfLib::CFontAttributes CPdfLibClient::GetFontAttributes(THandle font)
{
    PdfLib::CFontAttributes attributes;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetFontAttributes(font, attributes); });
    return attributes;
}

int CPdfLibClient::TranslateGlyphIdsToUnicode(
    THandle font, const std::uint8_t* codes, int length, std::uint8_t* buffer, int size)
{
    // Here size is both the room in the caller's buffer and the answer, as in RenderPage. Lengths
    // on both sides are in bytes, so a code of two bytes counts as 2.
    Call([&](PdfLib::CPdfLibWrapper& library) {
        return library.TranslateGlyphIdsToUnicode(font, codes, length, buffer, size);
    });
    return size;
}

int CPdfLibClient::TranslateCodesToUnicode(
    THandle font, const std::uint8_t* codes, int length, std::uint8_t* buffer, int size)
{
    // Same buffer rules as in TranslateGlyphIdsToUnicode; the library method called is the only
    // difference, so the caller has to know which kind of number the text holds.
    Call([&](PdfLib::CPdfLibWrapper& library) {
        return library.TranslateCodesToUnicode(font, codes, length, buffer, size);
    });
    return size;
}

// Text runs ------------------------------------------------------------------------------

int CPdfLibClient::GetTextRunCount(THandle text)
{
    int count = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetTextRunCount(text, count); });
    return count;
}

CFixedRect CPdfLibClient::GetTextRunBBox(THandle text, int selector, int index)
{
    CFixedRect box;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetTextRunBBox(text, selector, index, box); });
    return box;
}

CFixedMatrix CPdfLibClient::GetTextRunMatrix(THandle text, int selector, int index)
{
    CFixedMatrix matrix;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetTextRunMatrix(text, selector, index, matrix); });
    return matrix;
}

THandle CPdfLibClient::GetTextRunFont(THandle text, int run)
{
    THandle font = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetTextRunFont(text, run, font); });
    return font;
}

PdfLib::CTextState CPdfLibClient::GetTextRunTextState(THandle text, int run)
{
    PdfLib::CTextState state;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetTextRunTextState(text, run, state); });
    return state;
}

CGraphicsState CPdfLibClient::GetTextRunGraphicsState(THandle text, int run)
{
    CGraphicsState state;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetTextRunGraphicsState(text, run, state); });
    return state;
}

int CPdfLibClient::GetTextRunFirstChar(THandle text, int run)
{
    int first = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetTextRunFirstChar(text, run, first); });
    return first;
}

int CPdfLibClient::GetTextRunCharCount(THandle text, int run)
{
    int count = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetTextRunCharCount(text, run, count); });
    return count;
}

void CPdfLibClient::GetTextRunText(THandle text, int charIndex, KV::CArray<std::uint8_t>& bytes)
{
    // Counts bytes, not characters; the null buffer in the first call asks for the size alone.
    int size = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetTextRunText(text, charIndex, nullptr, size); });
    // Comes before the early return so that an empty text also clears what the caller's array
    // held.
    bytes.SetSize(size);
    if (size == 0) {
        return;
    }
    // The second call carries the buffer's size: a text that grew in between
    // is refused instead of overrunning it.
    int capacity = size;
    Call([&](PdfLib::CPdfLibWrapper& library) {
        return library.GetTextRunText(text, charIndex, bytes.GetPtr(), capacity);
    });
    // The second answer must repeat the first. A shorter one would leave bytes at the end of the
    // array that the library did not write.
    KV_ASSERT(capacity == size);
}

// Fetches the replacement text and decodes it into UTF-16 units. The result tells whether there is
// such a text at all: true with no units means a text that is replaced by nothing, which is not
// the same as false.
bool CPdfLibClient::GetActualText(THandle text, int charIndex, KV::CArray<char16_t>& units)
{
    int size = 0;
    bool has = false;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetActualText(text, charIndex, nullptr, size, has); });
    // Emptied before the early return, so units from an earlier call do not survive when there is
    // no replacement text.
    units.SetSize(0);
    // Fewer than two bytes cannot make one unit, so the second call is spared; has still goes back
    // as the library gave it.
    if (!has || size < 2) {
        return has;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    int capacity = size;
    Call([&](PdfLib::CPdfLibWrapper& library) {
        return library.GetActualText(text, charIndex, bytes.data(), capacity, has);
    });
    KV_ASSERT(capacity == size);
    // Steps through whole pairs only: a size of 6 gives three units, and a size of 5 gives two,
    // the last byte being left out.
    for (int i = 0; i + 1 < size; i += 2) {
        // The high byte comes first: 0x30 followed by 0x42 becomes 0x3042. The bytes are unsigned
        // and widened to int before the shift, so no bits are lost.
        units.Add(static_cast<char16_t>((bytes[static_cast<std::size_t>(i)] << 8) | bytes[static_cast<std::size_t>(i) + 1]));
    }
    return true;
}

bool CPdfLibClient::HasSpaceBefore(THandle text, int charIndex)
{
    bool space = false;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.HasSpaceBefore(text, charIndex, space); });
    return space;
}

int CPdfLibClient::GetPageTextCount(THandle page)
{
    int count = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetPageTextCount(page, count); });
    return count;
}

THandle CPdfLibClient::GetPageText(THandle page, int index)
{
    THandle text = 0;
    Call([&](PdfLib::CPdfLibWrapper& library) { return library.GetPageText(page, index, text); });
    return text;
}

// Client references ---------------------------------------------------------------------

CPdfLibLocker::~CPdfLibLocker()
{
    // Gives up one reference as the locker goes out of scope. It goes through the noexcept
    // function below because a release can terminate the library, and an error there must not
    // leave a destructor.
    ReleasePdfLibraryClient();
}

// Release for places that cannot let an exception out. An error while the library is being
// terminated is dropped, and so is the answer whether this was the last reference; callers who
// need either use CPdfLibClient::Release itself.
void ReleasePdfLibraryClient() noexcept
{
    try {
        CPdfLibClient::Get().Release();
    } catch (...) {
    }
}

} // namespace Import
