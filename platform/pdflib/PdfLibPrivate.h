#pragma once
// The PDF library's inner records, shared by its sources (documents, pages,
// page contents and their elements, colour spaces, streams). Not for use
// outside platform/pdflib: it includes qpdf's headers.
#include "pdflib/PdfLib.h"
#include "pdflib/PdfLibQpdf.h"
#include "pdflib/PdfRender.h"

// qpdf 11 asks its users to say they are past PointerHolder (we never use it).
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/InputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFNumberTreeObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QUtil.hh>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace PdfLib {

// The pieces of the library's sources: inner records and helpers, inline so
// that every source sees one definition.
namespace Detail {


constexpr TFixed kFixedMax = 0x7FFFFFFF;
// A caller that keeps answering with wrong passwords is asked this often.
constexpr int kMaxPasswordRequests = 3;
// Inherited page attributes are looked up this many /Parent levels up; a
// damaged tree with a /Parent loop ends here.
constexpr int kMaxInheritanceDepth = 256;

inline TFixed FixedFromDouble(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    const double scaled = std::floor(value * 65536.0 + 0.5);
    if (scaled >= kFixedMax) {
        return kFixedMax;
    }
    if (scaled <= -kFixedMax) {
        return -kFixedMax;
    }
    return static_cast<TFixed>(scaled);
}

inline double DoubleFromFixed(TFixed value)
{
    return value / 65536.0;
}

// Handles are unique for the life of the process, so that a handle of a closed
// document or a terminated library is never mistaken for a live one.
inline THandle NewHandle()
{
    static THandle last = 0;
    if (++last == 0) {
        ++last;
    }
    return last;
}

// The code of the exception being handled.
inline int CurrentExceptionCode()
{
    try {
        throw;
    } catch (const QPDFExc& e) {
        switch (e.getErrorCode()) {
        case qpdf_e_system:
            return PDFLIB_FILE;
        case qpdf_e_password:
            return PDFLIB_ENCRYPTED;
        case qpdf_e_unsupported:
            return PDFLIB_NOT_PERMITTED;
        case qpdf_e_damaged_pdf:
        case qpdf_e_pages:
        case qpdf_e_object:
        case qpdf_e_json:
        case qpdf_e_linearization:
            return PDFLIB_DAMAGED;
        default:
            return PDFLIB_UNKNOWN;
        }
    } catch (const QPDFSystemError&) {
        return PDFLIB_FILE;
    } catch (const std::bad_alloc&) {
        return PDFLIB_NO_MEMORY;
    } catch (...) {
        return PDFLIB_UNKNOWN;
    }
}

// Runs an operation and turns whatever it throws into a code.
template <class F>
int Guard(F&& operation)
{
    try {
        return operation();
    } catch (...) {
        return CurrentExceptionCode();
    }
}

struct CEntry {
    QPDFObjectHandle object;
    std::string text; // the string's bytes or the name without "/", once asked
    bool hasText = false;
};

struct CTree;

// An open document's file is held in blocks of this size. Blocks below the
// memory manager's large-block size come from its heap; one block of the whole
// file would be mapped from the system at every open and unmapped at every
// close, which made opening a file of 1,000 pages cost half as much again as
// qpdf's parse of it.
constexpr std::size_t kByteBlockSize = 0x8000;

// The bytes of a file held in blocks (every block full but the last).
struct CFileBytes {
    std::vector<char*> blocks;
    std::size_t size = 0;

    // Copies count bytes from offset (which the caller keeps inside the file).
    void Copy(std::size_t offset, char* target, std::size_t count) const
    {
        while (count > 0) {
            const std::size_t inBlock = offset % kByteBlockSize;
            const std::size_t n = std::min(count, kByteBlockSize - inBlock);
            std::memcpy(target, blocks[offset / kByteBlockSize] + inBlock, n);
            target += n;
            offset += n;
            count -= n;
        }
    }
    char At(std::size_t offset) const { return blocks[offset / kByteBlockSize][offset % kByteBlockSize]; }
};

// qpdf's input over a file's blocks, as its own buffer input behaves over one
// block: reads stop at the end, a seek before the start is an error.
class CBlockInputSource : public InputSource {
public:
    CBlockInputSource(const CFileBytes& bytes, std::string name) : bytes(bytes), name(std::move(name)) {}

    std::string const& getName() const override { return name; }
    qpdf_offset_t tell() override { return position; }
    void rewind() override { position = 0; }
    void seek(qpdf_offset_t offset, int whence) override
    {
        const qpdf_offset_t end = static_cast<qpdf_offset_t>(bytes.size);
        qpdf_offset_t base = 0;
        switch (whence) {
        case SEEK_SET: base = 0; break;
        case SEEK_END: base = end; break;
        case SEEK_CUR: base = position; break;
        default: throw std::logic_error(name + ": invalid seek");
        }
        if ((offset > 0 && base > std::numeric_limits<qpdf_offset_t>::max() - offset) || base + offset < 0) {
            throw std::runtime_error(name + ": seek before beginning of buffer");
        }
        position = base + offset;
    }
    std::size_t read(char* buffer, std::size_t length) override
    {
        const qpdf_offset_t end = static_cast<qpdf_offset_t>(bytes.size);
        if (position >= end) {
            last_offset = end;
            return 0;
        }
        last_offset = position;
        const std::size_t count = std::min(static_cast<std::size_t>(end - position), length);
        bytes.Copy(static_cast<std::size_t>(position), buffer, count);
        position += static_cast<qpdf_offset_t>(count);
        return count;
    }
    void unreadCh(char) override
    {
        if (position > 0) {
            --position;
        }
    }
    qpdf_offset_t findAndSkipNextEOL() override
    {
        const qpdf_offset_t end = static_cast<qpdf_offset_t>(bytes.size);
        const auto isEol = [&](qpdf_offset_t at) {
            const char c = bytes.At(static_cast<std::size_t>(at));
            return c == '\r' || c == '\n';
        };
        if (position >= end) {
            last_offset = end;
            position = end;
            return end;
        }
        qpdf_offset_t at = position;
        while (at < end && !isEol(at)) {
            ++at;
        }
        if (at == end) {
            position = end;
            return end;
        }
        position = at + 1;
        while (position < end && isEol(position)) {
            ++position;
        }
        return at;
    }

private:
    const CFileBytes& bytes;
    std::string name;
    qpdf_offset_t position = 0;
};

struct CDocument {
    THandle id = 0;
    std::unique_ptr<QPDF> pdf;
    CFileBytes file;
    // The file in one block, made for the page renderer when it first draws.
    char* whole = nullptr;
    // A deque: the texts of entries stay where they are as the table grows.
    std::deque<CEntry> objects;
    std::unordered_map<std::uint64_t, std::uint32_t> indirect;
    std::unordered_map<const void*, std::uint32_t> direct;
    std::unordered_map<std::string, std::uint32_t> names;
    std::vector<QPDFObjectHandle> pages;
    std::vector<THandle> pageHandles; // 0 while the page is not acquired
    // Trees read on their own, by owner (see CTree::key).
    std::unordered_map<std::string, CTree*> trees;
    // Colour-space handles by the index of the space's object.
    std::unordered_map<std::uint32_t, THandle> colorSpaces;
    // The password that opened the document, for the page renderer, which
    // reads the same bytes; never written anywhere.
    std::string password;
    std::unique_ptr<CPageRenderer> renderer; // on the first page picture
};

struct CPage {
    CDocument* document = nullptr;
    int index = 0;
    int acquisitions = 0;
    // The boxes and the turn, read once per acquisition: a document never
    // changes while it is open.
    bool geometryRead = false;
    CFixedRect media, crop, area;
    int rotation = 0;
    THandle content = 0; // while the page's content is held
};

// A list of elements: the content of a page, a form or a marked-content
// sequence.
struct CContent {
    CDocument* document = nullptr;
    CTree* tree = nullptr;
    std::vector<THandle> elements;
    CContentAttributes attributes{CFixedRect{}, CFixedMatrix{0x10000, 0, 0, 0x10000, 0, 0}};
    int holds = 0;
};

// What elements other than paths carry.
struct CElementExtra {
    // The image's stream (null for an inline image), the form XObject, the
    // shading, or the marked-content dictionary.
    QPDFObjectHandle object;
    CImageAttributes image;
    THandle colorSpace = 0;
    THandle linked = 0;
    // Forms: the forms being drawn around this one, outermost first, and the
    // resources its content falls back on when it has none of its own.
    std::vector<QPDFObjGen> formPath;
    QPDFObjectHandle resources;
    // Marked content.
    std::string tag;
    bool hasDictionary = false;
    bool inlineDictionary = false;
    long long mcid = -1;
    // A form's or a sequence's content (0 while there is none).
    THandle content = 0;
};

struct CElement {
    CDocument* document = nullptr;
    CTree* tree = nullptr;
    int type = 0;
    int holds = 0;
    CFixedRect bbox;
    CFixedMatrix matrix;
    // Paths: the data is pathCount values at pathOffset of the tree's path
    // data (one block for all, not one allocation per path).
    int paintOp = 0;
    std::size_t pathOffset = 0;
    std::size_t pathCount = 0;
    // The graphics state: an index into the tree's states (paths drawn in a
    // row mostly share one).
    std::uint32_t state = 0;
    std::unique_ptr<CElementExtra> extra;
};

// Everything interpreted from one content stream (a page's, a form's): its
// content, the contents of its marked-content sequences, and their elements.
// The handles go together when the last hold on any of them ends.
struct CTree {
    CDocument* document = nullptr;
    THandle root = 0;
    int holds = 0;
    std::vector<THandle> handles;
    std::vector<std::int32_t> pathData;
    std::vector<CGraphicsState> states;
    // Containers by marked-content identifier (the first one wins).
    std::unordered_map<long long, THandle> mcids;
    // The owner's key in the document's table of trees read on their own
    // (pages, and forms named by the structure tree); empty for a form drawn
    // by another content.
    std::string key;
};

// A colour space of a document's page content.
struct CColorSpace {
    CDocument* document = nullptr;
    int family = FAMILY_UNKNOWN;
    int components = 0;
    CCosObj object;
};

struct CStream {
    THandle document = 0;
    char* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
};

// Two-call answers: a buffer that is too short is never written, whatever
// the caller learnt before; the caller gets the size it needs instead.
inline int CopyOut(const std::string& bytes, char* buffer, int& size)
{
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        return PDFLIB_DAMAGED;
    }
    const int needed = static_cast<int>(bytes.size());
    if (buffer != nullptr && size >= needed) {
        std::memcpy(buffer, bytes.data(), bytes.size());
    }
    size = needed;
    return PDFLIB_OK;
}

inline bool ReadRect(QPDFObjectHandle array, double r[4])
{
    if (!array.isArray() || array.getArrayNItems() != 4) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (!array.getArrayItem(i).getValueAsNumber(r[i]) || !std::isfinite(r[i])) {
            return false;
        }
    }
    if (r[0] > r[2]) {
        std::swap(r[0], r[2]);
    }
    if (r[1] > r[3]) {
        std::swap(r[1], r[3]);
    }
    return true;
}

inline CFixedRect FixedRect(const double r[4])
{
    return CFixedRect{FixedFromDouble(r[0]), FixedFromDouble(r[1]), FixedFromDouble(r[2]), FixedFromDouble(r[3])};
}

inline QPDFObjectHandle Inherited(QPDFObjectHandle page, const char* key)
{
    for (int depth = 0; depth < kMaxInheritanceDepth && page.isDictionary(); ++depth) {
        if (page.hasKey(key)) {
            return page.getKey(key);
        }
        page = page.getKey("/Parent");
    }
    return QPDFObjectHandle::newNull();
}

inline std::string PdfName(const char* key)
{
    std::string name = key == nullptr ? std::string() : std::string(key);
    if (name.empty() || name[0] != '/') {
        name.insert(name.begin(), '/');
    }
    return name;
}


} // namespace Detail

using namespace Detail;

class CQpdfLibrary::CImpl {
public:
    bool initialized = false;
    CQpdfLibrary* wrapper = nullptr; // the owner (the text area reaches its fonts through it)
    IMemoryCallback* memory = nullptr;
    std::vector<std::string> folders;
    std::unordered_map<THandle, std::unique_ptr<CDocument>> documents;
    std::unordered_map<THandle, CPage> pages;
    std::unordered_map<THandle, CStream> streams;
    std::unordered_map<THandle, CContent> contents;
    std::unordered_map<THandle, CElement> elements;
    std::unordered_map<CTree*, std::unique_ptr<CTree>> trees;
    std::unordered_map<THandle, CColorSpace> colorSpaces;
    // Colour management (PdfColor.cpp): lcms2 profiles and transforms.
    struct CTransform {
        void* transform = nullptr; // null: the device CMYK formula
        int mode = TRANSFORM_NONE;
    };
    std::unordered_map<THandle, void*> profiles;
    std::unordered_map<THandle, CTransform> transforms;

    void* Alloc(std::size_t size) { return memory != nullptr ? memory->Alloc(size) : std::malloc(size); }
    void Free(void* block)
    {
        if (memory != nullptr) {
            memory->Free(block);
        } else {
            std::free(block);
        }
    }

    CDocument* FindDocument(THandle handle)
    {
        auto it = documents.find(handle);
        return it == documents.end() ? nullptr : it->second.get();
    }
    CPage* FindPage(THandle handle)
    {
        auto it = pages.find(handle);
        return it == pages.end() ? nullptr : &it->second;
    }
    CEntry* FindObject(CCosObj object, CDocument** document = nullptr)
    {
        CDocument* owner = FindDocument(object.Document);
        if (owner == nullptr || object.Index >= owner->objects.size()) {
            return nullptr;
        }
        if (document != nullptr) {
            *document = owner;
        }
        return &owner->objects[object.Index];
    }

    CCosObj Intern(CDocument& document, QPDFObjectHandle object);
    // The file's bytes in blocks of the library's allocator: size bytes read
    // from fd into the document, or the error (what was read stays until
    // FreeFile).
    int ReadFile(int fd, std::size_t size, CDocument& document);
    void FreeFile(CDocument& document);
    // The file in one block (null without memory).
    const char* WholeFile(CDocument& document);
    CElement* FindElement(THandle handle)
    {
        auto it = elements.find(handle);
        return it == elements.end() ? nullptr : &it->second;
    }
    CContent* FindContent(THandle handle)
    {
        auto it = contents.find(handle);
        return it == contents.end() ? nullptr : &it->second;
    }
    // Page content (PdfContent.cpp). Interprets a content stream (or array of
    // streams, or null) into a new tree whose root content gets one hold.
    int Interpret(CDocument& document, QPDFObjectHandle contents, QPDFObjectHandle resources,
        const CFixedMatrix& matrix, const std::vector<QPDFObjGen>& formPath, const CContentAttributes& attributes,
        const std::string& key, THandle& root);
    // The tree of a page or form XObject read on its own, interpreted on first
    // use (without a hold).
    int StandaloneTree(CDocument& document, QPDFObjectHandle owner, CTree*& tree);
    // The container of a marked-content identifier in the content of a page
    // or form XObject (0 when there is none).
    int FindMarkedContent(CDocument& document, QPDFObjectHandle owner, long long mcid, THandle& element);
    // Drops every handle of a tree.
    void FreeTree(CTree* tree);
    // Drops the trees and colour spaces of a closing document.
    void ForgetContents(CDocument& document);
    // The colour-space handle of a space object (a name or an array).
    THandle ColorSpaceHandle(CDocument& document, QPDFObjectHandle space);
    // Frees the colour-management objects.
    void FreeColorManagement();
    void CloseDocument(CDocument& document);
    int TryOpen(CDocument& document, const char* description, const char* password);
    // The page's boxes and turn, read on first use.
    int PageGeometry(THandle handle, CPage*& page);
};

// Runs an operation on the entry of a Cos object.
template <class F>
inline int OnObject(CQpdfLibrary::CImpl& impl, CCosObj object, F&& operation)
{
    CDocument* document = nullptr;
    CEntry* entry = impl.FindObject(object, &document);
    if (entry == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    return Guard([&]() { return static_cast<int>(operation(*document, *entry)); });
}

// Bridges of the font and text area (PdfLibFonts.cpp).
// The text of a content stream as its interpreter passes the operators on:
// a builder per stream, starting from the content's matrix; an operator that
// ends a text object with text in it answers the new text handle (else 0).
class CTextBuilder;
CTextBuilder* NewTextBuilder(CQpdfLibrary::CImpl& impl, std::uint32_t document, QPDFObjectHandle resources,
    const double matrix[6]);
void DeleteTextBuilder(CTextBuilder* builder);
THandle TextBuilderOperator(CTextBuilder* builder, const std::string& op, std::vector<QPDFObjectHandle>& operands);
// The interpreter's graphics state, which each new run copies when it is
// shown; it must outlive the builder.
void SetTextBuilderGraphicsState(CTextBuilder* builder, const CGraphicsState* state);
// Files a text object under the handle of the element that stands for it,
// and gives its box.
void RekeyText(CQpdfLibrary::CImpl& impl, THandle from, THandle to, CFixedRect& box);
// The qpdf object of a Cos object; false for one the library never gave.
bool LookupCosObject(CQpdfLibrary::CImpl& impl, CCosObj object, QPDFObjectHandle& handle);
// The Cos object of a qpdf object of an open document; false when the
// document is not open.
bool InternCosObject(CQpdfLibrary::CImpl& impl, std::uint32_t document, QPDFObjectHandle handle, CCosObj& object);
// The page dictionary of an acquired page and its document's handle.
bool LookupPageObject(CQpdfLibrary::CImpl& impl, THandle page, QPDFObjectHandle& object, std::uint32_t& document);
// The resource folder of a place in Initialize's list ("" when absent).
const char* GetResourceFolderOf(const CQpdfLibrary::CImpl& impl, int index);

} // namespace PdfLib
