// The PDF library over qpdf. Each open document keeps a table of the Cos
// objects it has handed out: one index per object (indirect objects by number
// and generation, names by their text, other direct objects by qpdf's object),
// so that equality and hashing of Cos objects are comparisons of two words and
// repeated questions about the same object do not grow the table.
#include "pdflib/PdfLib.h"

#include "pdflib/PdfLibPrivate.h"
#include "pdflib/PdfRender.h"

namespace PdfLib {

// Turns a qpdf handle into the small two-word value that callers keep. The indirect test comes
// first, so an indirect name or null is keyed by its object number, while a direct name is keyed
// by its text. Asking again for a known object returns the index it already has; a new one is
// appended, so indexes handed out earlier stay valid until the document closes.
CCosObj CQpdfLibrary::CImpl::Intern(CDocument& document, QPDFObjectHandle object)
{
    // Appends an entry with no cached text and gives its position. It runs at most once per call,
    // after a table lookup has missed.
    auto add = [&]() {
        document.objects.push_back(CEntry{object, {}, false});
        return static_cast<std::uint32_t>(document.objects.size() - 1);
    };
    std::uint32_t index = 0;
    if (object.isIndirect()) {
        const QPDFObjGen og = object.getObjGen();
        // The object number fills the upper 32 bits and the generation the lower 32: object 12
        // generation 0 gives 12 * 2^32 = 51539607552. The casts through an unsigned 32-bit type
        // keep a negative value from spilling sign bits into the other half.
        const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(og.getObj())) << 32)
            | static_cast<std::uint32_t>(og.getGen());
        auto it = document.indirect.find(key);
        // The right side of an assignment is evaluated first, so if add() throws, the map gains no
        // slot that would wrongly point at index 0.
        index = it != document.indirect.end() ? it->second : (document.indirect[key] = add());
    } else if (object.isNull()) {
        // Index 0 is the null entry that OpenDocument puts in first. Direct nulls share it, so a
        // missing dictionary key costs no new entry.
        index = 0;
    } else if (object.isName()) {
        const std::string name = object.getName();
        auto it = document.names.find(name);
        index = it != document.names.end() ? it->second : (document.names[name] = add());
    } else {
        // Direct objects are shared by every handle qpdf gives for them; the
        // table's own handle keeps the object, and so its address, alive.
        const void* key = object.getObjectPtr();
        auto it = document.direct.find(key);
        index = it != document.direct.end() ? it->second : (document.direct[key] = add());
    }
    return CCosObj{document.id, index};
}

// Releases what hangs on the document but leaves the record itself in the documents map; the
// callers remove it afterwards. That lets Terminate call this while it walks that map.
void CQpdfLibrary::CImpl::CloseDocument(CDocument& document)
{
    // Open streams hold their own copies of the data, so they are found by document id and freed
    // here. erase gives the next iterator, which is why the loop header does not advance.
    for (auto it = streams.begin(); it != streams.end();) {
        if (it->second.document == document.id) {
            Free(it->second.data);
            it = streams.erase(it);
        } else {
            ++it;
        }
    }
    // A slot of 0 means the page is not acquired at the moment. The page records hold a plain
    // pointer to the document, so they must go before it does.
    for (THandle page : document.pageHandles) {
        if (page != 0) {
            pages.erase(page);
        }
    }
    ForgetContents(document);
    // The renderer was opened on the raw bytes of the file, so it goes before FreeFile releases
    // them.
    document.renderer.reset();
    // qpdf reads from the bytes until it is gone.
    document.objects.clear();
    // The remaining qpdf handles are dropped before the QPDF object they came from.
    document.pages.clear();
    document.pdf.reset();
    FreeFile(document);
}

// Also serves a document whose reading stopped halfway: it frees the blocks obtained so far.
// Resetting the list, the size and the joined copy leaves nothing pointing at freed memory, so a
// second call finds no blocks. Whatever reads from these bytes must be gone before the call.
void CQpdfLibrary::CImpl::FreeFile(CDocument& document)
{
    for (char* block : document.file.blocks) {
        Free(block);
    }
    document.file.blocks.clear();
    document.file.size = 0;
    Free(document.whole);
    document.whole = nullptr;
}

// Reads size bytes into blocks of at most kByteBlockSize, so a large file needs no single large
// allocation. On failure the blocks read so far stay in the document, and the caller releases them
// with FreeFile.
int CQpdfLibrary::CImpl::ReadFile(int fd, std::size_t size, CDocument& document)
{
    document.file.size = size;
    for (std::size_t offset = 0; offset < size; offset += kByteBlockSize) {
        // The last block holds just what remains: with a block size of B and a file of 2B + 10
        // bytes, the counts are B, B and 10.
        const std::size_t count = std::min(kByteBlockSize, size - offset);
        auto* block = static_cast<char*>(Alloc(count));
        if (block == nullptr) {
            return PDFLIB_NO_MEMORY;
        }
        // The block is recorded before it is filled, so that a failed read still leaves it where
        // FreeFile can find it.
        document.file.blocks.push_back(block);
        std::size_t done = 0;
        while (done < count) {
            // read may deliver fewer bytes than asked, so the loop goes on until the block is
            // full. An interrupted call is simply repeated.
            const ssize_t n = ::read(fd, block + done, count - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // Zero means the file ended before the size found by fstat, for instance because it
            // was shortened meanwhile. That counts as a failure, since the rest of the block would
            // hold no file data.
            if (n <= 0) {
                return PDFLIB_FILE;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    return PDFLIB_OK;
}

// Gives the file as one contiguous run for the renderer. A file of one block is returned as it is;
// otherwise the blocks are joined on the first call and the copy is kept in document.whole for
// later ones. The memory belongs to the document. Null means either an empty file or a failed
// allocation, so the caller has to look at the file size to tell them apart.
const char* CQpdfLibrary::CImpl::WholeFile(CDocument& document)
{
    if (document.file.blocks.size() == 1) {
        return document.file.blocks[0];
    }
    if (document.whole == nullptr && document.file.size > 0) {
        document.whole = static_cast<char*>(Alloc(document.file.size));
        if (document.whole != nullptr) {
            document.file.Copy(0, document.whole, document.file.size);
        }
    }
    return document.whole;
}


// Makes one attempt to open the bytes already read, with one password. On success the document has
// its QPDF, its page list and the password, which RenderPage later gives to the renderer. On
// failure the QPDF and pages are dropped but the bytes stay, so OpenDocument can try another
// password without reading the file again.
int CQpdfLibrary::CImpl::TryOpen(CDocument& document, const char* description, const char* password)
{
    // The body does not itself return PDFLIB_ENCRYPTED; that code comes from Guard when qpdf
    // rejects the password. The casts to int give the lambda one return type.
    const int code = Guard([&]() {
        document.pdf = std::make_unique<QPDF>();
        document.pdf->setSuppressWarnings(true);
        document.pdf->processInputSource(
            std::make_shared<CBlockInputSource>(document.file, description != nullptr ? description : ""), password);
        // A document is open only with its catalogue and its pages: anything
        // less is damage, not a document with no pages.
        if (!document.pdf->getRoot().isDictionary()) {
            return static_cast<int>(PDFLIB_DAMAGED);
        }
        document.pages = document.pdf->getAllPages();
        document.password = password;
        return static_cast<int>(PDFLIB_OK);
    });
    // A failure can come after the QPDF was made, so both members are reset to leave no half-open
    // document.
    if (code != PDFLIB_OK) {
        document.pages.clear();
        document.pdf.reset();
        if (code == PDFLIB_DAMAGED) {
            // Only damage is looked at more closely. If the marker is absent from the first 1024
            // bytes, or from the whole of a shorter file, the answer becomes PDFLIB_NOT_PDF; with
            // the marker present it stays PDFLIB_DAMAGED.
            char first[1024];
            const std::size_t head = std::min<std::size_t>(document.file.size, sizeof first);
            document.file.Copy(0, first, head);
            const std::string_view start(first, head);
            if (start.find("%PDF-") == std::string_view::npos) {
                return PDFLIB_NOT_PDF;
            }
        }
    }
    return code;
}

// Shared first step of the page box, matrix and rendering calls. It finds the page record and, the
// first time, works out the boxes and the rotation and stores them there; later calls return at
// once. The result points into the page table, so it must not be kept beyond the page's release.
int CQpdfLibrary::CImpl::PageGeometry(THandle handle, CPage*& result)
{
    CPage* page = FindPage(handle);
    if (page == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    result = page;
    if (page->geometryRead) {
        return PDFLIB_OK;
    }
    return Guard([&]() {
        QPDFObjectHandle object = page->document->pages[static_cast<std::size_t>(page->index)];
        // A page without a usable media box is shown as US Letter, as viewers do.
        double m[4] = {0, 0, 612, 792};
        double m2[4];
        // The default is replaced only after a complete read into m2, so a failed read cannot
        // leave a mixture of both.
        if (ReadRect(Inherited(object, "/MediaBox"), m2)) {
            std::copy(m2, m2 + 4, m);
        }
        double c[4];
        // Without a usable crop box the media box stands in for it, which is also the default the
        // PDF standard gives.
        if (!ReadRect(Inherited(object, "/CropBox"), c)) {
            std::copy(m, m + 4, c);
        }
        // What a rendering covers: the crop box inside the media box.
        double a[4] = {std::max(c[0], m[0]), std::max(c[1], m[1]), std::min(c[2], m[2]), std::min(c[3], m[3])};
        // Boxes that do not overlap would give an empty or reversed area; the crop box alone is
        // used then. A crop of 700..800 across a media width of 0..612 gives a[0] = 700 and a[2] =
        // 612, and so takes this path.
        if (a[0] >= a[2] || a[1] >= a[3]) {
            std::copy(c, c + 4, a);
        }
        QPDFObjectHandle turn = Inherited(object, "/Rotate");
        // The remainder keeps the sign of the dividend, so negative turns are lifted into 0..359
        // below: -90 becomes 270, and 450 becomes 90.
        long long degrees = turn.isInteger() ? turn.getIntValue() % 360 : 0;
        if (degrees < 0) {
            degrees += 360;
        }
        page->media = FixedRect(m);
        page->crop = FixedRect(c);
        page->area = FixedRect(a);
        // Only quarter turns are meaningful; anything else is shown upright.
        page->rotation = degrees % 90 == 0 ? static_cast<int>(degrees) : 0;
        // Set last, so that an exception on the way leaves the page unread and the next call works
        // it out again.
        page->geometryRead = true;
        return static_cast<int>(PDFLIB_OK);
    });
}

CQpdfLibrary::CQpdfLibrary() : impl(std::make_unique<CImpl>())
{
    // The back pointer holds as long as this object stays where it is, which also owns the CImpl.
    impl->wrapper = this;
}

// Harmless after an explicit Terminate, which leaves the tables empty.
CQpdfLibrary::~CQpdfLibrary()
{
    Terminate();
}

// Gives other parts of the library the qpdf handle behind a Cos object. When the object is not
// found, the result is false and handle is left as it was.
bool LookupCosObject(CQpdfLibrary::CImpl& impl, CCosObj object, QPDFObjectHandle& handle)
{
    CEntry* entry = impl.FindObject(object);
    if (entry == nullptr) {
        return false;
    }
    handle = entry->object;
    return true;
}

// The opposite of LookupCosObject: enters a qpdf handle in the table of the document with this id.
// The handle must come from that same document, because Intern keys indirect objects by number and
// generation alone.
bool InternCosObject(CQpdfLibrary::CImpl& impl, std::uint32_t document, QPDFObjectHandle handle, CCosObj& object)
{
    CDocument* owner = impl.FindDocument(document);
    if (owner == nullptr) {
        return false;
    }
    object = impl.Intern(*owner, handle);
    return true;
}

// Gives the page dictionary and the id of its document together, so that objects reached from the
// page can be interned in the right table.
bool LookupPageObject(CQpdfLibrary::CImpl& impl, THandle page, QPDFObjectHandle& object, std::uint32_t& document)
{
    CPage* record = impl.FindPage(page);
    if (record == nullptr) {
        return false;
    }
    object = record->document->pages[static_cast<std::size_t>(record->index)];
    document = record->document->id;
    return true;
}

// The text belongs to the folder list and lasts until Initialize fills that list anew. An index
// outside the list gives a constant text and not a null pointer.
const char* GetResourceFolderOf(const CQpdfLibrary::CImpl& impl, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < impl.folders.size() ? impl.folders[index].c_str() : "";
}

// Refuses a second call until Terminate has run, because blocks already handed out belong to the
// present allocator. The folder list ends with a null pointer and may itself be null; its texts
// are copied, so the caller need not keep them. The memory callback is kept as a pointer and must
// outlive the use of the library.
int CQpdfLibrary::Initialize(const char* const* resourceFolders, IMemoryCallback* memory)
{
    if (impl->initialized) {
        return PDFLIB_CANNOT_INIT;
    }
    impl->folders.clear();
    for (const char* const* folder = resourceFolders; folder != nullptr && *folder != nullptr; ++folder) {
        impl->folders.emplace_back(*folder);
    }
    impl->memory = memory;
    impl->initialized = true;
    return PDFLIB_OK;
}

// Ends all use of the library: handles given out before are no longer valid. Initialize can be
// called again afterwards.
void CQpdfLibrary::Terminate()
{
    DropFonts(0);
    for (auto& entry : impl->documents) {
        impl->CloseDocument(*entry.second);
    }
    // The records are destroyed only after CloseDocument has emptied them, since their file blocks
    // are released there.
    impl->documents.clear();
    impl->pages.clear();
    impl->contents.clear();
    impl->elements.clear();
    impl->trees.clear();
    impl->colorSpaces.clear();
    impl->FreeColorManagement();
    for (auto& entry : impl->streams) {
        impl->Free(entry.second.data);
    }
    impl->streams.clear();
    // Cleared after the last block has been freed, so that blocks are released under the same
    // callback they were allocated under.
    impl->memory = nullptr;
    impl->initialized = false;
}

bool CQpdfLibrary::ShouldTerminate()
{
    return false;
}

const char* CQpdfLibrary::GetResourceFolder(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < impl->folders.size() ? impl->folders[index].c_str() : "";
}

// Numbers and matrices ----------------------------------------------------------

int CQpdfLibrary::FixedToRatio(TFixed value, std::int64_t& numerator, std::int64_t& denominator)
{
    numerator = value;
    denominator = 65536;
    return PDFLIB_OK;
}

// The inverse of FixedToRatio, with rounding and with clamping to -kFixedMax..kFixedMax. A zero
// denominator gives the limit with the numerator's sign, and 0 for 0 / 0.
TFixed CQpdfLibrary::RatioToFixed(std::int64_t numerator, std::int64_t denominator)
{
    if (denominator == 0) {
        return numerator > 0 ? kFixedMax : numerator < 0 ? -kFixedMax : 0;
    }
    // A 64-bit numerator times 65536 needs up to 80 bits, so the work is done in 128.
    __int128 n = static_cast<__int128>(numerator) * 65536;
    __int128 d = denominator;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    // Nearest, halves upwards: floor((2n + d) / 2d).
    __int128 q = (2 * n + d) / (2 * d);
    // Division cuts towards zero, so a negative inexact quotient is lowered by one to make it a
    // floor. For -1 / 3, n = -65536 and d = 3: (2n + d) / 2d = -131069 / 6 gives -21844, corrected
    // to -21845, the value nearest to -21845.33.
    if ((2 * n + d) % (2 * d) != 0 && (2 * n + d) < 0) {
        --q;
    }
    return q > kFixedMax ? kFixedMax : q < -kFixedMax ? -kFixedMax : static_cast<TFixed>(q);
}

// Computes in doubles and returns to fixed at the end. Points are row vectors, x' = a x + c y + e
// and y' = b x + d y + f. A scale by 2 with a shift e of 10 has det = 4 and inverts to a scale of
// 0.5 with a shift of -5. A matrix with no inverse is refused and leaves the result alone.
int CQpdfLibrary::InvertMatrix(const CFixedMatrix& m, CFixedMatrix& inverse)
{
    const double a = DoubleFromFixed(m.a), b = DoubleFromFixed(m.b), c = DoubleFromFixed(m.c);
    const double d = DoubleFromFixed(m.d), e = DoubleFromFixed(m.e), f = DoubleFromFixed(m.f);
    const double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) {
        return PDFLIB_BAD_OBJECT;
    }
    inverse = CFixedMatrix{FixedFromDouble(d / det), FixedFromDouble(-b / det), FixedFromDouble(-c / det),
        FixedFromDouble(a / det), FixedFromDouble((c * f - d * e) / det), FixedFromDouble((b * e - a * f) / det)};
    return PDFLIB_OK;
}

// The result is the smallest upright rectangle around the four moved corners, so under a rotation
// that is not a quarter turn it is larger than the moved shape. Since the extremes are searched
// for, a mirroring matrix still gives ordered corners.
int CQpdfLibrary::TransformRect(const CFixedRect& r, const CFixedMatrix& m, CFixedRect& result)
{
    const double xs[2] = {DoubleFromFixed(r.x0), DoubleFromFixed(r.x1)};
    const double ys[2] = {DoubleFromFixed(r.y0), DoubleFromFixed(r.y1)};
    // Starting from the infinities lets the first corner set both limits without a special case.
    double lo[2] = {INFINITY, INFINITY};
    double hi[2] = {-INFINITY, -INFINITY};
    for (double x : xs) {
        for (double y : ys) {
            const double px = DoubleFromFixed(m.a) * x + DoubleFromFixed(m.c) * y + DoubleFromFixed(m.e);
            const double py = DoubleFromFixed(m.b) * x + DoubleFromFixed(m.d) * y + DoubleFromFixed(m.f);
            lo[0] = std::min(lo[0], px);
            hi[0] = std::max(hi[0], px);
            lo[1] = std::min(lo[1], py);
            hi[1] = std::max(hi[1], py);
        }
    }
    result = CFixedRect{FixedFromDouble(lo[0]), FixedFromDouble(lo[1]), FixedFromDouble(hi[0]), FixedFromDouble(hi[1])};
    return PDFLIB_OK;
}

// Documents and pages --------------------------------------------------------------

int CQpdfLibrary::OpenDocument(const char* path, IPasswordCallback* callback, const char* scratchName, THandle& result)
{
    if (!impl->initialized) {
        return PDFLIB_BAD_HANDLE;
    }
    auto document = std::make_unique<CDocument>();
    // The whole file comes into the library's allocator, so that the memory
    // the open document holds is counted. Only a regular file is read: a
    // folder or a device has no size to trust.
    {
        // Without O_NONBLOCK, opening a named pipe would wait for a writer.
        const int fd = path == nullptr ? -1 : ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            return PDFLIB_FILE;
        }
        // The open descriptor is examined, not the path, so the file that is checked is the file
        // that is read.
        struct stat info {};
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
            ::close(fd);
            return PDFLIB_FILE;
        }
        const int read = impl->ReadFile(fd, static_cast<std::size_t>(info.st_size), *document);
        ::close(fd);
        if (read != PDFLIB_OK) {
            impl->FreeFile(*document);
            return read;
        }
    }
    // An encrypted file opens without asking when its user password is empty.
    int code = impl->TryOpen(*document, path, "");
    // Only a rejected password leads to another request; any other failure ends the loop. The
    // second argument to the callback is false on the first request and true afterwards, which
    // tells it that the earlier answers did not open the file.
    for (int request = 0; code == PDFLIB_ENCRYPTED && request < kMaxPasswordRequests; ++request) {
        const char* passwords[2] = {nullptr, nullptr};
        if (callback != nullptr) {
            try {
                callback->GetPassword(0, request > 0, passwords);
            } catch (...) {
                // An exception from the callback counts as no answer, so the document stays closed
                // with PDFLIB_ENCRYPTED.
                passwords[0] = passwords[1] = nullptr;
            }
        }
        if (passwords[0] == nullptr && passwords[1] == nullptr) {
            break;
        }
        if (passwords[0] != nullptr) {
            code = impl->TryOpen(*document, path, passwords[0]);
        }
        // The second password is tried only while the file is still locked, and not when it
        // repeats the first, since parsing the file again would give the same answer.
        if (code == PDFLIB_ENCRYPTED && passwords[1] != nullptr
            && (passwords[0] == nullptr || std::strcmp(passwords[0], passwords[1]) != 0)) {
            code = impl->TryOpen(*document, path, passwords[1]);
        }
    }
    if (code != PDFLIB_OK) {
        impl->FreeFile(*document);
        return code;
    }
    document->id = NewHandle();
    // This must be the first entry: Intern returns index 0 for direct nulls without looking.
    document->objects.push_back(CEntry{QPDFObjectHandle::newNull(), {}, false});
    // One slot per page, all 0 for not acquired. AcquirePage relies on the two lists having the
    // same length.
    document->pageHandles.assign(document->pages.size(), 0);
    result = document->id;
    // The map owns the record through a pointer, so the record's address stays the same while the
    // map grows. The page records depend on that.
    impl->documents.emplace(document->id, std::move(document));
    return PDFLIB_OK;
}

// Fonts go first, while the document is still whole; then its contents, and last the record.
int CQpdfLibrary::CloseDocument(THandle handle)
{
    auto it = impl->documents.find(handle);
    if (it == impl->documents.end()) {
        return PDFLIB_BAD_HANDLE;
    }
    DropFonts(handle);
    impl->CloseDocument(*it->second);
    impl->documents.erase(it);
    return PDFLIB_OK;
}

// The Cos view of a document uses the same handle, so both kinds of call reach the same object
// table.
int CQpdfLibrary::GetCosDocument(THandle document, THandle& cosDocument)
{
    if (impl->FindDocument(document) == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    cosDocument = document;
    return PDFLIB_OK;
}

int CQpdfLibrary::GetPageCount(THandle handle, int& count)
{
    CDocument* document = impl->FindDocument(handle);
    if (document == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    count = static_cast<int>(std::min<std::size_t>(document->pages.size(), INT_MAX));
    return PDFLIB_OK;
}

int CQpdfLibrary::GetDocumentInfo(THandle handle, const char* key, char* buffer, int& size)
{
    CDocument* document = impl->FindDocument(handle);
    if (document == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    return Guard([&]() {
        QPDFObjectHandle info = document->pdf->getTrailer().getKey("/Info");
        // An information dictionary that is absent or of another type is treated like one without
        // the key.
        QPDFObjectHandle value = info.isDictionary() ? info.getKey(PdfName(key)) : QPDFObjectHandle::newNull();
        return CopyOut(value.isString() ? value.getStringValue() : std::string(), buffer, size);
    });
}

// Decodes the bytes as a PDF text string, through UTF-8, into UTF-16 units. On entry count is the
// room in buffer, on return the number of units needed. A buffer that is too small is left
// untouched and the call still succeeds, so the caller must compare the two. No terminating zero
// is written or counted.
int CQpdfLibrary::TextStringToUnicode(const char* text, int length, char16_t* buffer, int& count)
{
    return Guard([&]() {
        const std::string bytes = text == nullptr || length <= 0 ? std::string() : std::string(text, length);
        const std::string utf16 = QUtil::utf8_to_utf16(QPDFObjectHandle::newString(bytes).getUTF8Value());
        // utf8_to_utf16 gives big-endian units after a byte-order mark.
        const std::size_t units = utf16.size() < 2 ? 0 : (utf16.size() - 2) / 2;
        if (units > static_cast<std::size_t>(INT_MAX)) {
            return static_cast<int>(PDFLIB_DAMAGED);
        }
        if (buffer != nullptr && count >= static_cast<int>(units)) {
            for (std::size_t i = 0; i < units; ++i) {
                buffer[i] = static_cast<char16_t>((static_cast<unsigned char>(utf16[2 + 2 * i]) << 8)
                    | static_cast<unsigned char>(utf16[3 + 2 * i]));
            }
        }
        count = static_cast<int>(units);
        return static_cast<int>(PDFLIB_OK);
    });
}

// A page has one handle for as long as somebody holds it. The first call makes the handle and the
// record, later ones only raise the count, so two acquisitions need two releases.
int CQpdfLibrary::AcquirePage(THandle handle, int index, THandle& result)
{
    CDocument* document = impl->FindDocument(handle);
    if (document == nullptr || index < 0 || static_cast<std::size_t>(index) >= document->pages.size()) {
        return PDFLIB_BAD_HANDLE;
    }
    THandle& page = document->pageHandles[static_cast<std::size_t>(index)];
    if (page == 0) {
        page = NewHandle();
        CPage& record = impl->pages[page];
        record.document = document;
        record.index = index;
    }
    ++impl->pages[page].acquisitions;
    result = page;
    return PDFLIB_OK;
}

int CQpdfLibrary::ReleasePage(THandle handle)
{
    CPage* page = impl->FindPage(handle);
    if (page == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    // At the last release the slot returns to 0, so the next AcquirePage makes a new handle and
    // the geometry is read afresh.
    if (--page->acquisitions == 0) {
        page->document->pageHandles[static_cast<std::size_t>(page->index)] = 0;
        impl->pages.erase(handle);
    }
    return PDFLIB_OK;
}

int CQpdfLibrary::GetPageCosObject(THandle handle, CCosObj& object)
{
    CPage* page = impl->FindPage(handle);
    if (page == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    return Guard([&]() {
        // Page dictionaries are normally indirect, so asking again, or reaching the page through
        // another object, gives the same Cos object.
        object = impl->Intern(*page->document, page->document->pages[static_cast<std::size_t>(page->index)]);
        return static_cast<int>(PDFLIB_OK);
    });
}

// The media box, or its default when the page has no usable one. On failure the result is not
// touched.
int CQpdfLibrary::GetPageBox1(THandle handle, CFixedRect& box)
{
    CPage* page = nullptr;
    const int code = impl->PageGeometry(handle, page);
    if (code == PDFLIB_OK) {
        box = page->media;
    }
    return code;
}

// The crop box as written, which may reach outside the media box.
int CQpdfLibrary::GetPageBox2(THandle handle, CFixedRect& box)
{
    CPage* page = nullptr;
    const int code = impl->PageGeometry(handle, page);
    if (code == PDFLIB_OK) {
        box = page->crop;
    }
    return code;
}

// The area that the page matrices and the rendering are based on.
int CQpdfLibrary::GetPageBox3(THandle handle, CFixedRect& box)
{
    CPage* page = nullptr;
    const int code = impl->PageGeometry(handle, page);
    if (code == PDFLIB_OK) {
        box = page->area;
    }
    return code;
}

namespace {

// The page as shown: the rendering area turned by /Rotate (clockwise), its
// top left corner at the origin; flipped: y downwards, else upwards.
CFixedMatrix ShownPageMatrix(const CFixedRect& area, int rotation, bool flipped)
{
    // With y upwards it is the lower left corner of the shown page that lands on the origin, with
    // y downwards the upper left. For an area of 0 0 612 792 turned by 90 and flipped, x' = y and
    // y' = x: the unturned page's lower left corner goes to (0, 0), the upper left, and its upper
    // left corner to (792, 0), the upper right.
    const TFixed x0 = area.x0, y0 = area.y0, x1 = area.x1, y1 = area.y1;
    constexpr TFixed one = 0x10000;
    switch (rotation) {
    case 90:
        return flipped ? CFixedMatrix{0, one, one, 0, -y0, -x0} : CFixedMatrix{0, -one, one, 0, -y0, x1};
    case 180:
        return flipped ? CFixedMatrix{-one, 0, 0, one, x1, -y0} : CFixedMatrix{-one, 0, 0, -one, x1, y1};
    case 270:
        return flipped ? CFixedMatrix{0, -one, -one, 0, y1, x1} : CFixedMatrix{0, one, -one, 0, y1, -x0};
    default:
        return flipped ? CFixedMatrix{one, 0, 0, -one, -x0, y1} : CFixedMatrix{one, 0, 0, one, -x0, -y0};
    }
}

} // namespace

int CQpdfLibrary::GetPageMatrix(THandle handle, CFixedMatrix& matrix)
{
    CPage* page = nullptr;
    const int code = impl->PageGeometry(handle, page);
    if (code == PDFLIB_OK) {
        matrix = ShownPageMatrix(page->area, page->rotation, false);
    }
    return code;
}

int CQpdfLibrary::GetPageMatrixAlt(THandle handle, CFixedMatrix& matrix)
{
    CPage* page = nullptr;
    const int code = impl->PageGeometry(handle, page);
    if (code == PDFLIB_OK) {
        matrix = ShownPageMatrix(page->area, page->rotation, true);
    }
    return code;
}

// Works in two steps for the caller: a first call with a null buffer reports the bytes needed, a
// second with enough room draws. Pixel rows are padded to four bytes. The renderer is created on
// the first real drawing and kept with the document.
int CQpdfLibrary::RenderPage(THandle handle, const CRenderParams& params, std::uint8_t* buffer, int& size)
{
    CPage* page = nullptr;
    const int code = impl->PageGeometry(handle, page);
    if (code != PDFLIB_OK) {
        return code;
    }
    // The colour model indexes the table of bits per pixel below, so its range is checked before
    // that.
    if (params.colorModel < 0 || params.colorModel > 3) {
        return PDFLIB_BAD_OBJECT;
    }
    for (const float v : params.matrix) {
        if (!std::isfinite(v)) {
            return PDFLIB_BAD_OBJECT;
        }
    }
    // Edges are rounded to whole pixels, halves upwards, so neighbouring rectangles that share an
    // edge share its rounded place too. Element 3 is the upper edge and element 1 the lower, with
    // y growing downwards.
    const double x0 = std::floor(params.outputRect[0] + 0.5), top = std::floor(params.outputRect[3] + 0.5);
    const double x1 = std::floor(params.outputRect[2] + 0.5), bottom = std::floor(params.outputRect[1] + 0.5);
    // The limit of INT_MAX / 2 on either side keeps both the edges and the differences between
    // them within the int arguments of Render.
    if (!std::isfinite(x0) || !std::isfinite(top) || !std::isfinite(x1) || !std::isfinite(bottom)
        || std::abs(x0) > INT_MAX / 2 || std::abs(x1) > INT_MAX / 2 || std::abs(top) > INT_MAX / 2
        || std::abs(bottom) > INT_MAX / 2) {
        return PDFLIB_BAD_OBJECT;
    }
    const auto width = static_cast<std::int64_t>(std::max(0.0, x1 - x0));
    const auto height = static_cast<std::int64_t>(std::max(0.0, bottom - top));
    constexpr int bits[] = {1, 8, 24, 32};
    // Rounds the row up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32
    // = 8 words, or 32 bytes. At 1 bit the same 10 pixels take one word, 4 bytes.
    const std::int64_t stride = (width * bits[params.colorModel] + 31) / 32 * 4;
    const std::int64_t needed = stride * height;
    if (needed > INT_MAX) {
        return PDFLIB_NO_MEMORY;
    }
    // Success here does not mean that something was drawn: a buffer that is too small also ends up
    // here, with the size it should have had. An empty rectangle reports 0.
    if (buffer == nullptr || size < needed || needed == 0) {
        size = static_cast<int>(needed);
        return PDFLIB_OK;
    }
    return Guard([&]() {
        CDocument& document = *page->document;
        if (document.renderer == nullptr) {
            auto renderer = std::make_unique<CPageRenderer>();
            const char* bytes = impl->WholeFile(document);
            // Null is an error only if the file has bytes; WholeFile also gives null for an empty
            // one.
            if (bytes == nullptr && document.file.size > 0) {
                return static_cast<int>(PDFLIB_NO_MEMORY);
            }
            const int opened = renderer->Open(bytes, document.file.size, document.password);
            if (opened != PDFLIB_OK) {
                return opened;
            }
            // Stored only after it has opened, so a failed attempt is made anew on the next call.
            document.renderer = std::move(renderer);
        }
        // The matrix asked maps page space to output; the renderer starts
        // from the page as shown, so it takes the rest of the map after the
        // shown page's own: inverse(shown) x asked.
        const CFixedMatrix shownFixed = ShownPageMatrix(page->area, page->rotation, true);
        const auto d = [](TFixed v) { return static_cast<double>(v) / 65536.0; };
        const double s[6] = {d(shownFixed.a), d(shownFixed.b), d(shownFixed.c), d(shownFixed.d), d(shownFixed.e),
            d(shownFixed.f)};
        // The shown page's matrix is a quarter turn with one mirroring, so its determinant is -1
        // and the divisions are sound.
        const double det = s[0] * s[3] - s[1] * s[2];
        const double inv[6] = {s[3] / det, -s[1] / det, -s[2] / det, s[0] / det, (s[2] * s[5] - s[3] * s[4]) / det,
            (s[1] * s[4] - s[0] * s[5]) / det};
        const float* m = params.matrix;
        // On an unturned 612 x 792 page, shown is {1, 0, 0, -1, 0, 792}. If {2, 0, 0, -2, 0, 1584}
        // is asked, rest comes out as {2, 0, 0, 2, 0, 0}: the flip is already in the shown page,
        // and the plain doubling remains.
        const double rest[6] = {inv[0] * m[0] + inv[1] * m[2], inv[0] * m[1] + inv[1] * m[3],
            inv[2] * m[0] + inv[3] * m[2], inv[2] * m[1] + inv[3] * m[3], inv[4] * m[0] + inv[5] * m[2] + m[4],
            inv[4] * m[1] + inv[5] * m[3] + m[5]};
        document.renderer->Render(page->index, rest, static_cast<int>(x0), static_cast<int>(top),
            static_cast<int>(width), static_cast<int>(height), params.colorModel, params.options & 7, buffer,
            static_cast<std::size_t>(stride));
        size = static_cast<int>(needed);
        return static_cast<int>(PDFLIB_OK);
    });
}

// A document without the named tree still succeeds: the tree then refers to the null object, and
// LookupNameTree answers that nothing is found.
int CQpdfLibrary::GetDocumentNameTree(THandle handle, const char* treeName, CNameTree& tree)
{
    CDocument* document = impl->FindDocument(handle);
    if (document == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    return Guard([&]() {
        QPDFObjectHandle names = document->pdf->getRoot().getKey("/Names");
        QPDFObjectHandle root = names.isDictionary() ? names.getKey(PdfName(treeName)) : QPDFObjectHandle::newNull();
        const CCosObj object = impl->Intern(*document, root.isDictionary() ? root : QPDFObjectHandle::newNull());
        tree = CNameTree{object.Document, object.Index};
        return static_cast<int>(PDFLIB_OK);
    });
}

int CQpdfLibrary::GetDocumentId(THandle handle, int element, char* buffer, int& size)
{
    CDocument* document = impl->FindDocument(handle);
    if (document == nullptr || element < 0 || element > 1) {
        return PDFLIB_BAD_HANDLE;
    }
    return Guard([&]() {
        QPDFObjectHandle id = document->pdf->getTrailer().getKey("/ID");
        // The length is checked as well as the type, since a damaged file may have an array with
        // fewer than two items.
        QPDFObjectHandle item = id.isArray() && id.getArrayNItems() > element ? id.getArrayItem(element)
                                                                              : QPDFObjectHandle::newNull();
        return CopyOut(item.isString() ? item.getStringValue() : std::string(), buffer, size);
    });
}

// Name trees ---------------------------------------------------------------------------

int CQpdfLibrary::GetNameTreeOfDict(CCosObj dictionary, CNameTree& tree)
{
    CEntry* entry = impl->FindObject(dictionary);
    if (entry == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    return Guard([&]() {
        if (!entry->object.isDictionary()) {
            return static_cast<int>(PDFLIB_BAD_OBJECT);
        }
        tree = CNameTree{dictionary.Document, dictionary.Index};
        return static_cast<int>(PDFLIB_OK);
    });
}

// A key that is absent is not an error: the call succeeds with found false and leaves object
// alone. The key is given with a length, so it may contain zero bytes.
int CQpdfLibrary::LookupNameTree(CNameTree tree, const char* key, int keyLength, CCosObj& object, bool& found)
{
    CDocument* document = nullptr;
    CEntry* entry = impl->FindObject(CCosObj{tree.Document, tree.Index}, &document);
    if (entry == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    return Guard([&]() {
        found = false;
        if (!entry->object.isDictionary()) {
            return static_cast<int>(PDFLIB_OK);
        }
        // qpdf compares the keys of a name tree as UTF-8 text.
        const std::string bytes = key == nullptr || keyLength <= 0 ? std::string() : std::string(key, keyLength);
        // The last argument turns off qpdf's automatic repair, so a lookup does not change the
        // open document.
        QPDFNameTreeObjectHelper helper(entry->object, *document->pdf, false);
        QPDFObjectHandle value;
        if (helper.findObject(QPDFObjectHandle::newString(bytes).getUTF8Value(), value)) {
            object = impl->Intern(*document, value);
            found = true;
        }
        return static_cast<int>(PDFLIB_OK);
    });
}

// Cos documents and objects -----------------------------------------------------------

int CQpdfLibrary::GetCosDocumentRoot(THandle cosDocument, CCosObj& object)
{
    CDocument* document = impl->FindDocument(cosDocument);
    if (document == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    return Guard([&]() {
        object = impl->Intern(*document, document->pdf->getRoot());
        return static_cast<int>(PDFLIB_OK);
    });
}

int CQpdfLibrary::GetCosDocumentInfo(THandle cosDocument, CCosObj& object)
{
    CDocument* document = impl->FindDocument(cosDocument);
    if (document == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    return Guard([&]() {
        // A trailer without /Info gives the null object and success, so callers have to check the
        // type.
        object = impl->Intern(*document, document->pdf->getTrailer().getKey("/Info"));
        return static_cast<int>(PDFLIB_OK);
    });
}

namespace {

// Indirect objects are reported by the type of what they refer to. Types without a counterpart
// here fall under COS_NULL together with real nulls.
int CosType(QPDFObjectHandle& object)
{
    switch (object.getTypeCode()) {
    case ot_boolean:
        return COS_BOOLEAN;
    case ot_integer:
        return COS_INTEGER;
    case ot_real:
        return COS_FIXED;
    case ot_string:
        return COS_STRING;
    case ot_name:
        return COS_NAME;
    case ot_array:
        return COS_ARRAY;
    case ot_dictionary:
        return COS_DICTIONARY;
    case ot_stream:
        return COS_STREAM;
    default:
        return COS_NULL;
    }
}

} // namespace

int CQpdfLibrary::GetCosObjectType(CCosObj object, int& type)
{
    return OnObject(*impl, object, [&](CDocument&, CEntry& entry) {
        type = CosType(entry.object);
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::GetCosObjectNumber(CCosObj object, int& number)
{
    return OnObject(*impl, object, [&](CDocument&, CEntry& entry) {
        // 0 stands for a direct object; in a PDF file, number 0 belongs to the free list and not
        // to a real object.
        number = entry.object.isIndirect() ? entry.object.getObjGen().getObj() : 0;
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::GetCosObjectGeneration(CCosObj object, int& generation)
{
    return OnObject(*impl, object, [&](CDocument&, CEntry& entry) {
        generation = entry.object.isIndirect() ? entry.object.getObjGen().getGen() : 0;
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::IsCosObjectIndirect(CCosObj object, bool& indirect)
{
    return OnObject(*impl, object, [&](CDocument&, CEntry& entry) {
        indirect = entry.object.isIndirect();
        return PDFLIB_OK;
    });
}

// Hashes the handle and not the value. Since Intern gives one index per object, objects that
// CosObjectsEqual calls equal hash alike.
int CQpdfLibrary::HashCosObject(CCosObj object, std::uint32_t& hash)
{
    if (impl->FindObject(object) == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    // FNV-1a over the two words.
    std::uint32_t h = 2166136261u;
    for (std::uint32_t word : {object.Document, object.Index}) {
        // Bytes are taken by shifting, lowest first, so the result does not depend on the
        // machine's byte order.
        for (int i = 0; i < 4; ++i) {
            h = (h ^ ((word >> (8 * i)) & 0xFF)) * 16777619u;
        }
    }
    hash = h;
    return PDFLIB_OK;
}

int CQpdfLibrary::CosObjectsEqual(CCosObj a, CCosObj b, bool& equal)
{
    if (impl->FindObject(a) == nullptr || impl->FindObject(b) == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    // This is identity and not equality of value: two separate direct integers 5 differ, while the
    // same direct name met twice is equal. Objects of different documents differ even if both are
    // null.
    equal = a.Document == b.Document && a.Index == b.Index;
    return PDFLIB_OK;
}

// Passes key and value of the entries to the callback; for a stream, those of its dictionary. An
// answer other than PDFLIB_OK stops the walk and becomes the result, so a callback can end the
// search early.
int CQpdfLibrary::EnumerateDictionary(CCosObj dictionary, TEnumDictCallback callback, void* record)
{
    std::vector<std::pair<CCosObj, CCosObj>> items;
    const int code = OnObject(*impl, dictionary, [&](CDocument& document, CEntry& entry) {
        QPDFObjectHandle object = entry.object.isStream() ? entry.object.getDict() : entry.object;
        if (!object.isDictionary()) {
            return PDFLIB_BAD_OBJECT;
        }
        // The entries are gathered first: the callback may ask for more objects.
        for (auto& item : object.ditems()) {
            items.emplace_back(impl->Intern(document, QPDFObjectHandle::newName(item.first)),
                impl->Intern(document, item.second));
        }
        return PDFLIB_OK;
    });
    if (code != PDFLIB_OK) {
        return code;
    }
    for (const auto& item : items) {
        if (const int answer = callback(item.first, item.second, record); answer != PDFLIB_OK) {
            return answer;
        }
    }
    return PDFLIB_OK;
}

int CQpdfLibrary::GetBoolValue(CCosObj object, bool& value)
{
    return OnObject(*impl, object, [&](CDocument&, CEntry& entry) {
        if (!entry.object.isBool()) {
            return PDFLIB_BAD_OBJECT;
        }
        value = entry.object.getBoolValue();
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::GetIntValue(CCosObj object, int& value)
{
    return OnObject(*impl, object, [&](CDocument&, CEntry& entry) {
        if (!entry.object.isInteger()) {
            return PDFLIB_BAD_OBJECT;
        }
        // PDF integers arrive in 64 bits and are clamped, not cut: 3000000000 becomes 2147483647.
        // A real number is refused, even a whole one.
        value = static_cast<int>(std::clamp<long long>(entry.object.getIntValue(), INT_MIN, INT_MAX));
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::GetFixedValue(CCosObj object, TFixed& value)
{
    return OnObject(*impl, object, [&](CDocument&, CEntry& entry) {
        double number = 0;
        // Takes integers as well as reals, unlike GetIntValue.
        if (!entry.object.getValueAsNumber(number)) {
            return PDFLIB_BAD_OBJECT;
        }
        value = FixedFromDouble(number);
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::IsHexString(CCosObj object, bool& hex)
{
    return OnObject(*impl, object, [&](CDocument&, CEntry& entry) {
        if (!entry.object.isString()) {
            return PDFLIB_BAD_OBJECT;
        }
        const std::string text = entry.object.unparse();
        hex = !text.empty() && text[0] == '<';
        return PDFLIB_OK;
    });
}

// The bytes are copied into the table entry at the first request and the pointer leads there, so
// the caller must not free it, and it ends with the document. A string may contain zero bytes; the
// length is what counts.
int CQpdfLibrary::GetStringBytes(CCosObj object, const char*& bytes, int& length)
{
    return OnObject(*impl, object, [&](CDocument&, CEntry& entry) {
        if (!entry.object.isString()) {
            return PDFLIB_BAD_OBJECT;
        }
        if (!entry.hasText) {
            entry.text = entry.object.getStringValue();
            entry.hasText = true;
        }
        if (entry.text.size() > static_cast<std::size_t>(INT_MAX)) {
            return PDFLIB_DAMAGED;
        }
        bytes = entry.text.data();
        length = static_cast<int>(entry.text.size());
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::GetNameText(CCosObj object, const char*& text)
{
    return OnObject(*impl, object, [&](CDocument&, CEntry& entry) {
        if (!entry.object.isName()) {
            return PDFLIB_BAD_OBJECT;
        }
        if (!entry.hasText) {
            const std::string name = entry.object.getName();
            // qpdf gives names with their leading slash, which is dropped here: /Type becomes
            // Type. The cache field is shared with GetStringBytes, which is possible because an
            // entry is either a name or a string.
            entry.text = name.empty() ? name : name.substr(1);
            entry.hasText = true;
        }
        text = entry.text.c_str();
        return PDFLIB_OK;
    });
}

// Works on dictionaries and on streams, through their dictionary. A missing key is not an error;
// it gives the null object.
int CQpdfLibrary::GetDictValue(CCosObj object, const char* key, CCosObj& value)
{
    return OnObject(*impl, object, [&](CDocument& document, CEntry& entry) {
        QPDFObjectHandle dictionary = entry.object.isStream() ? entry.object.getDict() : entry.object;
        if (!dictionary.isDictionary()) {
            return PDFLIB_BAD_OBJECT;
        }
        value = impl->Intern(document, dictionary.getKey(PdfName(key)));
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::GetArrayCount(CCosObj object, int& count)
{
    return OnObject(*impl, object, [&](CDocument&, CEntry& entry) {
        if (!entry.object.isArray()) {
            return PDFLIB_BAD_OBJECT;
        }
        count = entry.object.getArrayNItems();
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::GetArrayItem(CCosObj object, int index, CCosObj& item)
{
    return OnObject(*impl, object, [&](CDocument& document, CEntry& entry) {
        if (!entry.object.isArray()) {
            return PDFLIB_BAD_OBJECT;
        }
        // An index out of range has its own code, so it can be told from an object that is no
        // array.
        if (index < 0 || index >= entry.object.getArrayNItems()) {
            return PDFLIB_BAD_HANDLE;
        }
        item = impl->Intern(document, entry.object.getArrayItem(index));
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::GetStreamDict(CCosObj object, CCosObj& dictionary)
{
    return OnObject(*impl, object, [&](CDocument& document, CEntry& entry) {
        if (!entry.object.isStream()) {
            return PDFLIB_BAD_OBJECT;
        }
        dictionary = impl->Intern(document, entry.object.getDict());
        return PDFLIB_OK;
    });
}

// Reports the /Length entry, the size of the data as stored, which for a compressed stream is not
// the size read through STREAM_FILTERED. Negative values become 0.
int CQpdfLibrary::GetStreamLength(CCosObj object, int& length)
{
    return OnObject(*impl, object, [&](CDocument&, CEntry& entry) {
        if (!entry.object.isStream()) {
            return PDFLIB_BAD_OBJECT;
        }
        QPDFObjectHandle value = entry.object.getDict().getKey("/Length");
        if (!value.isInteger()) {
            return PDFLIB_BAD_OBJECT;
        }
        length = static_cast<int>(std::clamp<long long>(value.getIntValue(), 0, INT_MAX));
        return PDFLIB_OK;
    });
}

// Takes the whole content at once and copies it into the library's allocator; ReadStream then
// serves from that copy. The stream lives until CloseStream or until its document is closed.
int CQpdfLibrary::OpenCosStream(CCosObj object, int mode, THandle& stream)
{
    if (mode < STREAM_RAW || mode > STREAM_FILTERED) {
        return PDFLIB_BAD_HANDLE;
    }
    return OnObject(*impl, object, [&](CDocument& document, CEntry& entry) {
        if (!entry.object.isStream()) {
            return PDFLIB_BAD_OBJECT;
        }
        // Raw gives the bytes as stored, apart from encryption. Filtered undoes the lossless
        // filters; this decode level stops short of lossy ones such as DCTDecode.
        std::shared_ptr<Buffer> data = mode == STREAM_FILTERED ? entry.object.getStreamData(qpdf_dl_specialized)
                                                                : entry.object.getRawStreamData();
        const std::size_t size = data->getSize();
        // An empty stream still gets one byte, so that null can mean nothing but a failed
        // allocation.
        char* copy = static_cast<char*>(impl->Alloc(size == 0 ? 1 : size));
        if (copy == nullptr) {
            return PDFLIB_NO_MEMORY;
        }
        if (size != 0) {
            std::memcpy(copy, data->getBuffer(), size);
        }
        stream = NewHandle();
        impl->streams[stream] = CStream{document.id, copy, size, 0};
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::CloseStream(THandle handle)
{
    auto it = impl->streams.find(handle);
    if (it == impl->streams.end()) {
        return PDFLIB_BAD_HANDLE;
    }
    impl->Free(it->second.data);
    impl->streams.erase(it);
    return PDFLIB_OK;
}

// Reads on from where the last call stopped. The end is reported as success with read at 0, not as
// an error. A null buffer is accepted only with a count of 0.
int CQpdfLibrary::ReadStream(THandle handle, char* buffer, int count, int& read)
{
    auto it = impl->streams.find(handle);
    if (it == impl->streams.end() || count < 0 || (buffer == nullptr && count > 0)) {
        return PDFLIB_BAD_HANDLE;
    }
    CStream& stream = it->second;
    // position never passes size, so the unsigned difference cannot wrap. With 10 bytes, position
    // 8 and a count of 5, this gives 2, and 0 the next time.
    const std::size_t n = std::min(static_cast<std::size_t>(count), stream.size - stream.position);
    if (n != 0) {
        std::memcpy(buffer, stream.data + stream.position, n);
    }
    stream.position += n;
    read = static_cast<int>(n);
    return PDFLIB_OK;
}

// The structure tree ------------------------------------------------------------------

namespace {

// The kids of a structure element: its /K entry as a list.
std::vector<QPDFObjectHandle> StructKids(QPDFObjectHandle element)
{
    std::vector<QPDFObjectHandle> kids;
    QPDFObjectHandle k = element.getKey("/K");
    if (k.isArray()) {
        for (int i = 0; i < k.getArrayNItems(); ++i) {
            kids.push_back(k.getArrayItem(i));
        }
    } else if (!k.isNull()) {
        kids.push_back(k);
    }
    return kids;
}

} // namespace

int CQpdfLibrary::GetStructRootKidCount(CCosObj root, int& count)
{
    return OnObject(*impl, root, [&](CDocument&, CEntry& entry) {
        // A document without a structure tree has a null root here, which counts as a tree with no
        // kids.
        if (entry.object.isNull()) {
            count = 0;
            return PDFLIB_OK;
        }
        if (!entry.object.isDictionary()) {
            return PDFLIB_BAD_OBJECT;
        }
        count = static_cast<int>(std::min<std::size_t>(StructKids(entry.object).size(), INT_MAX));
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::GetStructRootKid(CCosObj root, int index, CCosObj& kid)
{
    return OnObject(*impl, root, [&](CDocument& document, CEntry& entry) {
        if (!entry.object.isDictionary()) {
            // With a null root any index is out of range, which agrees with the count of 0 from
            // GetStructRootKidCount.
            return entry.object.isNull() ? PDFLIB_BAD_HANDLE : PDFLIB_BAD_OBJECT;
        }
        const std::vector<QPDFObjectHandle> kids = StructKids(entry.object);
        if (index < 0 || static_cast<std::size_t>(index) >= kids.size()) {
            return PDFLIB_BAD_HANDLE;
        }
        QPDFObjectHandle item = kids[static_cast<std::size_t>(index)];
        if (!item.isDictionary()) {
            return PDFLIB_BAD_OBJECT;
        }
        kid = impl->Intern(document, item);
        return PDFLIB_OK;
    });
}

// Goes from an object, such as an annotation, up to its structure element: its /StructParent is a
// number that is looked up in the /ParentTree of the structure tree root. A link missing on the
// way gives PDFLIB_BAD_OBJECT.
int CQpdfLibrary::GetStructParentElement(CCosObj object, CCosObj& element)
{
    return OnObject(*impl, object, [&](CDocument& document, CEntry& entry) {
        QPDFObjectHandle dictionary = entry.object.isStream() ? entry.object.getDict() : entry.object;
        if (!dictionary.isDictionary()) {
            return PDFLIB_BAD_OBJECT;
        }
        QPDFObjectHandle key = dictionary.getKey("/StructParent");
        QPDFObjectHandle tree = document.pdf->getRoot().getKey("/StructTreeRoot").getKey("/ParentTree");
        if (!key.isInteger() || !tree.isDictionary()) {
            return PDFLIB_BAD_OBJECT;
        }
        QPDFNumberTreeObjectHelper helper(tree, *document.pdf, false);
        QPDFObjectHandle value;
        // The value must be a dictionary, because the parent tree also holds arrays, which belong
        // to the marked content of whole pages.
        if (!helper.findObject(key.getIntValue(), value) || !value.isDictionary()) {
            return PDFLIB_BAD_OBJECT;
        }
        element = impl->Intern(document, value);
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::GetStructElementKidCount(CCosObj element, int& count)
{
    return OnObject(*impl, element, [&](CDocument&, CEntry& entry) {
        if (!entry.object.isDictionary()) {
            return PDFLIB_BAD_OBJECT;
        }
        count = static_cast<int>(std::min<std::size_t>(StructKids(entry.object).size(), INT_MAX));
        return PDFLIB_OK;
    });
}

// Sorts a kid into one of three kinds. For marked content the page, an optional stream and the
// container go into record and pageElement, and kid is empty; for an object reference or a nested
// element kid is set and record is empty. On failure pageElement may already have been reset to 0,
// so the outputs count only after success.
int CQpdfLibrary::GetStructElementKid(CCosObj element, int index, CCosObj& kid, CMarkedContentRecord& record,
    THandle& pageElement, int& kind)
{
    return OnObject(*impl, element, [&](CDocument& document, CEntry& entry) {
        if (!entry.object.isDictionary()) {
            return PDFLIB_BAD_OBJECT;
        }
        const std::vector<QPDFObjectHandle> kids = StructKids(entry.object);
        if (index < 0 || static_cast<std::size_t>(index) >= kids.size()) {
            return PDFLIB_BAD_HANDLE;
        }
        QPDFObjectHandle item = kids[static_cast<std::size_t>(index)];
        CMarkedContentRecord content;
        pageElement = 0;
        if (item.isInteger()) {
            // A marked-content identifier on the element's own page.
            QPDFObjectHandle page = entry.object.getKey("/Pg");
            THandle container = 0;
            if (const int code = impl->FindMarkedContent(document, page, item.getIntValue(), container);
                code != PDFLIB_OK) {
                // The cast gives the lambda the same return type on its different paths.
                return static_cast<TErrorCode>(code);
            }
            content.First = impl->Intern(document, page);
            kid = CCosObj{};
            record = content;
            pageElement = container;
            kind = STRUCT_KID_CONTENT;
            return PDFLIB_OK;
        }
        if (!item.isDictionary()) {
            return PDFLIB_BAD_OBJECT;
        }
        QPDFObjectHandle type = item.getKey("/Type");
        if (type.isNameAndEquals("/MCR")) {
            // A reference may name its own page; otherwise that of the enclosing element applies.
            QPDFObjectHandle page = item.hasKey("/Pg") ? item.getKey("/Pg") : entry.object.getKey("/Pg");
            content.First = impl->Intern(document, page);
            QPDFObjectHandle stream = item.getKey("/Stm");
            if (stream.isStream()) {
                content.HasSecond = true;
                content.Second = impl->Intern(document, stream);
            }
            QPDFObjectHandle mcid = item.getKey("/MCID");
            THandle container = 0;
            if (mcid.isInteger()) {
                // Identifiers are unique within one content stream, so when /Stm names a stream
                // the search runs there and not in the page. Without an /MCID the kid is still
                // reported, with pageElement at 0.
                if (const int code = impl->FindMarkedContent(
                        document, stream.isStream() ? stream : page, mcid.getIntValue(), container);
                    code != PDFLIB_OK) {
                    return static_cast<TErrorCode>(code);
                }
            }
            pageElement = container;
            kid = CCosObj{};
            kind = STRUCT_KID_CONTENT;
        } else if (type.isNameAndEquals("/OBJR")) {
            // The kid is the object referred to, not the reference dictionary around it.
            kid = impl->Intern(document, item.getKey("/Obj"));
            kind = STRUCT_KID_OBJECT;
        } else {
            // The /Type of a structure element is optional, so a dictionary of no other known kind
            // is taken for one.
            kid = impl->Intern(document, item);
            kind = STRUCT_KID_ELEMENT;
        }
        record = content;
        return PDFLIB_OK;
    });
}

// A structure element is its own dictionary, so after the type check the same Cos object is
// returned.
int CQpdfLibrary::GetStructElementDict(CCosObj element, CCosObj& dictionary)
{
    return OnObject(*impl, element, [&](CDocument&, CEntry& entry) {
        if (!entry.object.isDictionary()) {
            return PDFLIB_BAD_OBJECT;
        }
        dictionary = element;
        return PDFLIB_OK;
    });
}

} // namespace PdfLib
