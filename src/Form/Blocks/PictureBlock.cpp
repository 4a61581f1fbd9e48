// The picture block and its picture storage.
#include "Form/Blocks/PictureBlock.h"

#include "Form/Layout.h"
#include "Shared/KelvraExt.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UserMessages.h"
#include "Shared/XMLTools.h"
#include "wex/Window.h"

#include "kv/Archive.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"

#include <algorithm>
#include <cstdint>

namespace {

// Loads, places, stores and describes a picture inside a form block. CPictureSupport keeps a
// private copy of the picture file, a working folder and the decoded document; a picture that
// cannot be decoded is kept as raw bytes, so that storing writes it back unchanged. Loading from
// disk and from an archive both end in LoadPictureFile, which tries twice and replaces the held
// picture only on success. The block adds name, page, size mode and alignment, and its undoable
// changes take a snapshot between the before and after notifications. CalcPictureRect turns those
// settings into a target and a source rectangle.
constexpr int PictureVersion = 5;

const KV::CMessage ErrUnsupportedPicture("ERR_VM_UNSUPPORTED_PICTURE_FORMAT");

// The codes of AlignRect.
constexpr int AlignLeft = 0;
constexpr int AlignRight = 2;
constexpr int AlignCentre = 6;
constexpr int AlignTop = 0;
constexpr int AlignBottom = 8;
constexpr int AlignMiddle = 24;

// Temporary files of one step, deleted when the step ends unless kept.
class CTemporaryPath {
public:
    explicit CTemporaryPath(const KV::CUnicodeString& path, bool folder = false) : path(path), folder(folder) {}
    // An empty path means that nothing is owned, either because Keep handed it over or because
    // none was given.
    ~CTemporaryPath()
    {
        if (path.IsEmpty()) {
            return;
        }
        if (folder) {
            KV::TempFile::DeleteDir(path);
        } else {
            KV::TempFile::Delete(path);
        }
    }
    // Two copies would each delete the same path, and the first to go would take the file from the
    // other.
    CTemporaryPath(const CTemporaryPath&) = delete;
    CTemporaryPath& operator=(const CTemporaryPath&) = delete;

    const KV::CUnicodeString& Path() const { return path; }
    // Hands the path over; it is no longer deleted here.
    KV::CUnicodeString Keep()
    {
        KV::CUnicodeString kept = path;
        // Emptying the path is what disarms the destructor, so the value is copied out first.
        path.Empty();
        return kept;
    }

private:
    KV::CUnicodeString path;
    bool folder;
};

KV::CUnicodeString newTempFile()
{
    return KV::TempFile::New(u"tmp", u"tmp");
}

// The whole content of a file; a short read is an internal error.
std::string readWholeFile(const KV::CUnicodeString& path)
{
    KV::CFile file(path, KV::CFile::OM_Read);
    const std::int64_t length = file.GetLength();
    // The upper limit comes from the cast to int in the read below.
    KV_ASSERT(length >= 0 && length <= INT32_MAX);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (length > 0) {
        KV_ASSERT(file.Read(bytes.data(), static_cast<int>(length)) == length);
    }
    return bytes;
}

void writeWholeFile(const KV::CUnicodeString& path, const std::string& bytes)
{
    KV::CFile file(path, KV::CFile::OM_Create | KV::CFile::OM_Write);
    if (!bytes.empty()) {
        file.Write(bytes.data(), static_cast<int>(bytes.size()));
    }
    file.Close();
}

// The page of a file of several pages the block shows when none is chosen:
// the first colour page, else the first grey one, else the first.
int bestPage(Image::IImageFile* file)
{
    int best = 0;
    int bestType = -1;
    for (int i = 0; i < file->GetPageCount(); ++i) {
        int type = file->GetPage(i)->GetColorType();
        // The library knows no other image types; one would count as black and white.
        if (type < Image::CT_BlackWhite || type > Image::CT_Color) {
            type = Image::CT_BlackWhite;
        }
        // The strict comparison keeps the earliest page of a type. For black and white, grey,
        // grey, colour the choice moves from 0 to 1 to 3; without the colour page it stays at 1.
        // This relies on the type codes rising from black and white to colour.
        if (type > bestType) {
            best = i;
            bestType = type;
        }
        if (type == Image::CT_Color) {
            break;
        }
    }
    return best;
}

KV::CUnicodeString sizeModeName(int mode)
{
    switch (mode) {
    case PSM_Clip:
        return u"Clip";
    case PSM_Stretch:
        return u"Stretch";
    case PSM_Zoom:
        return u"Zoom";
    default:
        KV_INTERNAL_ERROR();
    }
}

KV::CUnicodeString alignmentName(int alignment)
{
    switch (alignment) {
    case PIA_TopLeft:
        return u"TopLeft";
    case PIA_TopRight:
        return u"TopRight";
    case PIA_Center:
        return u"Center";
    case PIA_BottomLeft:
        return u"BottomLeft";
    case PIA_BottomRight:
        return u"BottomRight";
    default:
        KV_INTERNAL_ERROR();
    }
}

// The AlignRect codes of an alignment.
void alignmentCodes(int alignment, int& horizontal, int& vertical)
{
    switch (alignment) {
    case PIA_TopLeft:
        horizontal = AlignLeft;
        vertical = AlignTop;
        break;
    case PIA_TopRight:
        horizontal = AlignRight;
        vertical = AlignTop;
        break;
    case PIA_Center:
        horizontal = AlignCentre;
        vertical = AlignMiddle;
        break;
    case PIA_BottomLeft:
        horizontal = AlignLeft;
        vertical = AlignBottom;
        break;
    case PIA_BottomRight:
        horizontal = AlignRight;
        vertical = AlignBottom;
        break;
    default:
        KV_INTERNAL_ERROR();
    }
}

bool isSizeMode(int mode)
{
    return mode >= PSM_Clip && mode <= PSM_Zoom;
}

bool isAlignment(int value)
{
    // Works as a range test because the alignments lie between PIA_TopLeft and PIA_BottomRight; a
    // value added outside these two would be refused on load.
    return value >= PIA_TopLeft && value <= PIA_BottomRight;
}

// floor(a × b / c) for non-negative a, b and positive c.
int scaled(std::int64_t a, std::int64_t b, std::int64_t c)
{
    // The 64-bit parameters keep the product from overflowing before the division; the quotient
    // must fit an int. For example 5 × 96 / 300 gives 1, the fraction being dropped.
    return static_cast<int>(a * b / c);
}

} // namespace

// Picture storage ------------------------------------------------------------------

CPictureSupport::~CPictureSupport()
{
    deleteWorkingFiles();
}

void CPictureSupport::deleteWorkingFiles()
{
    // Each path is emptied once its file is gone, so a second call does nothing.
    if (!workingCopy.IsEmpty()) {
        KV::TempFile::Delete(workingCopy);
        workingCopy.Empty();
    }
    if (!workingFolder.IsEmpty()) {
        KV::TempFile::DeleteDir(workingFolder);
        workingFolder.Empty();
    }
}

KV::CSize CPictureSupport::GetSize() const
{
    const KV::CPtr<Image::IImage> image = GetImage();
    return KV::CSize(image->GetWidth(), image->GetHeight());
}

int CPictureSupport::GetResolution() const
{
    const KV::CPtr<Image::IImage> image = GetImage();
    // One number serves both directions in the callers' scaling, so a picture with different
    // horizontal and vertical resolutions cannot be described here.
    KV_ASSERT(image->GetXResolution() == image->GetYResolution());
    return image->GetXResolution();
}

KV::CPtr<Image::IImage> CPictureSupport::GetImage() const
{
    KV_ASSERT(IsLoaded());
    // Every type other than black and white, grey included, is fetched as a colour image.
    KV::CPtr<Image::IImage> image = document->GetImageType() == Image::CT_BlackWhite
        ? document->GetBlackWhiteImage()
        : document->GetColorImage();
    KV_ASSERT(image != nullptr);
    return image;
}

void CPictureSupport::Clear()
{
    kind = PFK_Unsupported;
    // The document and the image file are let go before the working folder and the working copy
    // they were made from are deleted.
    document = nullptr;
    imageFile = nullptr;
    deleteWorkingFiles();
    undecoded.clear();
}

// One attempt: the services, a creation mode (the retry resamples a page of
// unequal resolutions to 300 dots per inch), a working copy of the file, the
// page chosen, a working folder and the page's document. Only once the
// document exists does it replace the picture held so far. A failure deletes
// what the attempt made; the first attempt answers false, the retry passes
// the exception on.
bool CPictureSupport::loadFromFile(
    const KV::CUnicodeString& path, const KV::CUnicodeString& shownName, int& page, bool chooseBestPage, bool retry)
{
    // Declared outside the try block because the temporary path object is already destroyed when a
    // handler runs, and the handler still needs the name.
    KV::CUnicodeString copied;
    try {
        auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
        auto mode = KV::CreateObject<Image::ICreateDocumentMode>(u"Image.CreateDocumentMode");
        mode->SetMode(Image::ICreateDocumentMode::CDM_Decoded);
        if (retry) {
            mode->SetFlags(0, Image::ICreateDocumentMode::CDMF_Resample);
            mode->SetResolution(300, 300);
        }
        // Saving and storing later read the file behind imageFile, so working from a copy keeps
        // the picture available when the user's file is moved or changed.
        CTemporaryPath copy(newTempFile());
        copied = copy.Path();
        KV::FileSystem::CopyFile(path, copy.Path());
        KV::CPtr<Image::IImageFile> file = services->OpenImageFile(copy.Path());
        if (file == nullptr) {
            KV::GenerateCheck(KV::CError("ERR_IMAGE_UNRECOGNIZED_IMAGE_FILE_FORMAT"), shownName);
        }
        const int count = file->GetPageCount();
        KV_ASSERT(count >= 1);
        int chosen = page;
        if (count > 1 && chooseBestPage) {
            chosen = bestPage(file.Ptr());
        }
        // A page the file does not have falls back to the first: page 7 of a file with 3 pages
        // becomes 0.
        if (chosen < 0 || chosen >= count) {
            chosen = 0;
        }
        // The declaration order matters on failure. Locals are destroyed in reverse, so the
        // document goes before its folder and the image file before the copy it was opened from.
        CTemporaryPath folder(KV::TempFile::NewDir(u"tmp"), true);
        KV::CPtr<Image::IImageDocument> made = services->CreateImageDocument(file->GetPage(chosen).Ptr(), mode.Ptr(),
            folder.Path());
        // Must come before the members are assigned, since it deletes whatever the working paths
        // name; called later, it would delete the new files.
        Clear();
        document = made;
        imageFile = file;
        workingCopy = copy.Keep();
        workingFolder = folder.Keep();
        kind = PFK_Readable;
        // The caller's page is written on success only, so a failed attempt leaves the requested
        // page for the retry.
        page = chosen;
        return true;
    } catch (const KV::CCheckException& error) {
        if (!retry) {
            return false;
        }
        // The image library names the file it read, the working copy: the
        // user knows the picture by its own name.
        const bool namesFileRead = error.Param(0) == copied || error.Param(0) == path;
        throw KV::CCheckException(
            error.Error(), namesFileRead ? shownName : error.Param(0), error.Param(1), error.Param(2));
    } catch (const KV::CException&) {
        if (retry) {
            throw;
        }
        return false;
    }
}

bool LoadPictureFile(CPictureSupport& support, const KV::CUnicodeString& path, int& page, bool chooseBestPage)
{
    return LoadPictureFile(support, path, path, page, chooseBestPage);
}

bool LoadPictureFile(CPictureSupport& support, const KV::CUnicodeString& path, const KV::CUnicodeString& shownName,
    int& page, bool chooseBestPage)
{
    WEX::CWaitCursor wait;
    // Refusing here leaves the picture held so far in place, and neither attempt is made.
    if (GetPictureFileKind(path) == PFK_Unsupported) {
        ShowMessageBox(ErrUnsupportedPicture, 0);
        return false;
    }
    // The first attempt fails silently. The user sees a warning only when the resampling retry
    // fails too, and then the exception ends here as a false result.
    if (support.loadFromFile(path, shownName, page, chooseBestPage, false)) {
        return true;
    }
    try {
        return support.loadFromFile(path, shownName, page, chooseBestPage, true);
    } catch (const KV::CException& error) {
        ShowWarning(error);
        return false;
    }
}

void SaveToFile(const CPictureSupport& support, const KV::CUnicodeString& path)
{
    WEX::CWaitCursor wait;
    KV_ASSERT(support.IsLoaded());
    // The file is copied as it stands rather than re-encoded from the decoded image, so its format
    // and its other pages survive.
    KV::FileSystem::CopyFile(support.imageFile->GetFileName(), path);
}

void SavePictureData(const CPictureSupport& support, const KV::CUnicodeString& path)
{
    if (support.IsLoaded()) {
        SaveToFile(support, path);
    } else {
        // With no picture at all this writes an empty file, so a caller can read the path back in
        // each case.
        writeWholeFile(path, support.undecoded);
    }
}

KV::CUnicodeString GetImageFormatName(const KV::CUnicodeString& path)
{
    auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    // Each failure, be it an unreadable class, a null file, an unknown format or one of the two
    // caught exceptions, falls through to the last return.
    if (services->ClassifyFile(path) != Image::IImageServices::FC_Unreadable) {
        try {
            KV::CPtr<Image::IImageFile> file = services->OpenImageFile(path);
            KV::CPtr<Image::IImageFileFormat> format
                = file != nullptr ? services->GetFileFormats()->GetFormat(file->GetFormat()) : nullptr;
            if (format != nullptr) {
                return format->GetText();
            }
        } catch (const KV::CCheckException&) {
        } catch (const KV::CFileException&) {
        }
    }
    // A name in the form's XML, not a text for the user.
    return u"Unknown";
}

int GetPictureFileKind(const KV::CUnicodeString& path)
{
    auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    if (services->ClassifyFile(path) == Image::IImageServices::FC_Unreadable) {
        return PFK_Unsupported;
    }
    try {
        KV::CPtr<Image::IImageFile> file = services->OpenImageFile(path);
        // Both conditions are needed: the services may return no file, or one whose format is
        // FF_None.
        return file != nullptr && file->GetFormat() != Image::FF_None ? PFK_Readable : PFK_Unsupported;
    } catch (const KV::CCheckException&) {
        return PFK_Unsupported;
    } catch (const KV::CFileException&) {
        return PFK_Unsupported;
    }
}

void SerializePictureFile(CPictureSupport& support, KV::CArchive& archive, int& page, bool chooseBestPage)
{
    SerializePictureFile(support, archive, page, chooseBestPage, KV::CUnicodeString());
}

void SerializePictureFile(
    CPictureSupport& support, KV::CArchive& archive, int& page, bool chooseBestPage, const KV::CUnicodeString& shownName)
{
    if (archive.IsStoring()) {
        std::string bytes;
        if (support.IsLoaded()) {
            bytes = readWholeFile(support.imageFile->GetFileName());
        } else {
            // Bytes that could not be decoded on loading are written back unchanged, so opening
            // and saving a form does not lose its picture.
            bytes = support.undecoded;
        }
        KV_ASSERT(bytes.size() <= INT32_MAX);
        // The stored form is a 4-byte length followed by that many bytes; a block without a
        // picture writes 0 and no bytes.
        archive << static_cast<std::int32_t>(bytes.size());
        if (!bytes.empty()) {
            archive.Write(bytes.data(), static_cast<int>(bytes.size()));
        }
        return;
    }
    std::int32_t length = 0;
    archive >> length;
    // A length of 0 means no picture, and a negative one is treated alike. The caller's page is
    // left alone.
    if (length <= 0) {
        support.Clear();
        return;
    }
    // The length is checked against what the archive holds before anything is
    // allocated, so a damaged length cannot ask for a huge buffer.
    if (length > archive.Remaining()) {
        archive.ThrowBadArchive();
    }
    std::string bytes(static_cast<std::size_t>(length), '\0');
    archive.Read(bytes.data(), length);
    // This file may go at the end of the function because a successful load works from its own
    // copy.
    CTemporaryPath embedded(newTempFile());
    writeWholeFile(embedded.Path(), bytes);
    // The embedded bytes are read from a temporary file the user never saw.
    const KV::CUnicodeString name = shownName.IsEmpty() ? KV::MessageText("MSG_VM_FORM_PICTURE") : shownName;
    if (!LoadPictureFile(support, embedded.Path(), name, page, chooseBestPage)) {
        // Clear also empties the undecoded bytes, so it has to run before they are stored. It
        // drops the former picture too, which a failed load from disk would have kept.
        support.Clear();
        support.undecoded = std::move(bytes);
    }
}

// The block -----------------------------------------------------------------------

CPictureBlock::CPictureBlock(ILayout* layout) : CStaticBaseBlock(layout, BT_Picture), CBackground(layout, CK_Common)
{
}

void CPictureBlock::GetPictureFile(KV::CUnicodeString& file, int& page) const
{
    file = sourceFile;
    page = filePage;
}

void CPictureBlock::SetPictureFile(const KV::CUnicodeString& file, int page, bool load)
{
    if (load) {
        loadPictureFile(file, page);
    } else {
        // Without loading, just the name and page are recorded: no undo event, no notification,
        // and the picture held stays.
        sourceFile = file;
        filePage = page;
    }
}

bool CPictureBlock::loadPictureFile(const KV::CUnicodeString& file, int page)
{
    NotifyBeforeChange();
    if (IUndoStack* stack = GetUndoStack()) {
        // The event copies the current picture file in its constructor, so it must be made before
        // the load replaces that picture.
        stack->AddEvent(new CPictureFileNameChangeUndoEvent(this));
    }
    // A separate variable, because the load may answer with another page; filePage takes it over
    // only on success. The after notification follows a failed load as well, to match the one
    // before.
    int loaded = page;
    const bool done = LoadPictureFile(support, file, loaded, false);
    if (done) {
        sourceFile = file;
        filePage = loaded;
    }
    NotifyAfterChange();
    return done;
}

// Empties the block while giving it a name and page. Undo uses it to return to a state without a
// loaded picture, and since it records an event first, that step can be reversed.
void CPictureBlock::clearPicture(const KV::CUnicodeString& file, int page)
{
    NotifyBeforeChange();
    if (IUndoStack* stack = GetUndoStack()) {
        stack->AddEvent(new CPictureFileNameChangeUndoEvent(this));
    }
    support.Clear();
    sourceFile = file;
    filePage = page;
    NotifyAfterChange();
}

template <class TChange>
void CPictureBlock::changeAttribute(TChange change)
{
    NotifyBeforeChange();
    if (IUndoStack* stack = GetUndoStack()) {
        // The snapshot is taken before the change runs. Callers compare the value first, so
        // setting an equal one adds no event and fires no notification.
        stack->AddEvent(new CPictureAttributesChangeUndoEvent(this));
    }
    change();
    NotifyAfterChange();
}

void CPictureBlock::SetSizeMode(int mode)
{
    if (mode != sizeMode) {
        changeAttribute([&] { sizeMode = mode; });
    }
}

void CPictureBlock::SetAlignment(int value)
{
    if (value != alignment) {
        changeAttribute([&] { alignment = value; });
    }
}

KV::CSize CPictureBlock::GetDefaultSize() const
{
    const ILayout* layout = GetLayout();
    // A square of 25 mm, given in hundredths of a millimetre and converted to page units.
    return KV::CSize(layout->MetricToDots(2500), layout->MetricToDots(2500));
}

void CPictureBlock::CopyAttributesFrom(IBlock* family)
{
    if (family == nullptr) {
        return;
    }
    auto* source = KV::CheckCast<CPictureBlock>(family);
    // Holds the undo events of the setters below together, so that they count as one step.
    CUndoGroupGuard group(GetUndoStack());
    sourceFile = source->sourceFile;
    SetSizeMode(source->GetSizeMode());
    SetAlignment(source->GetAlignment());
    displayFlag = source->displayFlag;
    CopyFrom(source);
}

void CPictureBlock::CalcPictureRect(const KV::CRect& blockRect, KV::CRect& target, KV::CRect& source) const
{
    // Both results are emptied first, so a block without a decoded picture yields two empty
    // rectangles.
    target = KV::CRect();
    source = KV::CRect();
    if (!support.IsLoaded()) {
        return;
    }
    const int f = GetLayout()->GetResolution();
    KV_ASSERT(f > 0);
    int g = support.GetResolution();
    if (g <= 0) {
        // A picture without a usable resolution is taken to have the page's, so one pixel becomes
        // one page unit.
        g = f;
    }
    const KV::CSize s = support.GetSize();
    const int width = blockRect.Width();
    const int height = blockRect.Height();
    switch (sizeMode) {
    case PSM_Clip: {
        // The picture's natural size in page units, cut to the block. A picture of 600 × 300
        // pixels at 300 dots per inch on a page of 100 is 200 × 100; a block of 150 × 150 cuts it
        // to 150 × 100.
        const int w = std::min(width, scaled(s.cx, f, g));
        const int h = std::min(height, scaled(s.cy, f, g));
        target = KV::CRect(0, 0, w, h);
        // Converts the visible part back to pixels, 450 × 300 in that example. Negative sizes are
        // raised to 0 because scaled expects none, and the result to 1 so that the source is not
        // empty.
        source = KV::CRect(0, 0, std::max(1, scaled(std::max(w, 0), g, f)), std::max(1, scaled(std::max(h, 0), g, f)));
        break;
    }
    case PSM_Stretch:
        target = KV::CRect(0, 0, width, height);
        source = KV::CRect(0, 0, s.cx, s.cy);
        break;
    case PSM_Zoom: {
        // The larger of the ratios s.cx / width and s.cy / height, compared by
        // cross products; a block without area fits no more than a pixel.
        int w = 1;
        int h = 1;
        if (width > 0 && height > 0) {
            // A picture of 400 × 200 in a block of 100 × 100 compares 40000 with 20000, so the
            // width decides and the result is 100 × 50. One of 200 × 400 takes the other branch
            // and becomes 50 × 100.
            if (std::int64_t{s.cx} * height >= std::int64_t{s.cy} * width) {
                w = scaled(s.cx, width, s.cx);
                h = scaled(s.cy, width, s.cx);
            } else {
                w = scaled(s.cx, height, s.cy);
                h = scaled(s.cy, height, s.cy);
            }
        }
        // Rounding down can reach 0: a picture of 1000 × 2 in a block of 100 × 100 would get
        // height 0, which is raised to 1.
        target = KV::CRect(0, 0, std::max(1, w), std::max(1, h));
        source = KV::CRect(0, 0, s.cx, s.cy);
        break;
    }
    default:
        KV_INTERNAL_ERROR();
    }
    int horizontal = 0;
    int vertical = 0;
    alignmentCodes(alignment, horizontal, vertical);
    AlignRect(horizontal, target, blockRect, vertical);
    // The same codes place the source within the picture, so clipping keeps the part that the
    // alignment asks for.
    AlignRect(horizontal, source, KV::CRect(0, 0, s.cx, s.cy), vertical);
}

KV::CUnicodeString CPictureBlock::GetXmlDescription(int resolution) const
{
    KV::CRect target;
    KV::CRect source;
    CalcPictureRect(GetBoundingRect(), target, source);

    CTemporaryPath saved(newTempFile());
    // The data goes through a file because the format lookup takes a path. Decoded and undecoded
    // pictures are thereby treated alike.
    SavePictureData(support, saved.Path());
    const std::string bytes = readWholeFile(saved.Path());
    const KV::CUnicodeString type
        = support.IsLoaded() || support.HasUndecodedData() ? GetImageFormatName(saved.Path()) : KV::CUnicodeString();

    static const char16_t digits[] = u"0123456789ABCDEF";
    std::u16string hex;
    hex.reserve(2 * bytes.size());
    for (const char byte : bytes) {
        // Where char is signed, a byte such as 0xE9 would be negative and its shifted value would
        // index before the digits. As unsigned it gives 14 and 9, hence "E9".
        const auto value = static_cast<unsigned char>(byte);
        hex += digits[value >> 4];
        hex += digits[value & 0x0F];
    }

    KV::CUnicodeString text = GetXmlDescription() + GetRectXmlDescription(resolution) + CBackground::GetXmlDescription();
    text += XmlOpenTag(u"PictureItem");
    text += XmlRectElement(target, resolution);
    text += XmlTextElement(u"SourceFile", sourceFile);
    text += XmlIntElement(u"FilePage", filePage);
    text += XmlTextElement(u"Alignment", alignmentName(alignment));
    text += XmlTextElement(u"SizeMode", sizeModeName(sizeMode));
    text += XmlOpenTagWith2Attributes(u"PictureData", CStringPair(u"Type", type),
        CStringPair(u"Size", static_cast<int>(bytes.size())));
    text.Append(hex.data(), static_cast<int>(hex.size()));
    text += XmlCloseTag(u"PictureData", true);
    text += XmlCloseTag(u"PictureItem", true);
    return text;
}

// Stored versions:
//   5  static block part, source file, size mode and alignment as small
//      values, page as 4 bytes, the embedded picture (its stored page), the
//      background, the display flag as 4 bytes
//   4  as 5 without the page: page 0
//   3  block part without the static part's version, then as 4 but the
//      embedded picture shows the best page of a file of several pages
//   2  as 3 without the display flag
//   0, 1  as 2 without the background
void CPictureBlock::Serialize(KV::CArchive& archive)
{
    const int version = archive.SerializeVersion(PictureVersion);
    if (archive.IsStoring()) {
        KV_ASSERT(version == PictureVersion);
        CStaticBaseBlock::Serialize(archive);
        archive << sourceFile;
        archive.WriteSmallValue(sizeMode);
        archive.WriteSmallValue(alignment);
        archive << static_cast<std::int32_t>(filePage);
        // The page parameter is a non-const reference, so storing from this const-like step passes
        // a copy and cannot alter the block's page.
        int page = filePage;
        SerializePictureFile(support, archive, page, false);
        CBackground::Serialize(archive);
        CBackground::SerializeBoolAsInt(archive, displayFlag);
        return;
    }
    if (version >= 4) {
        CStaticBaseBlock::Serialize(archive);
    } else {
        CBaseBlock::Serialize(archive);
    }
    KV::CUnicodeString file;
    archive >> file;
    const int mode = archive.ReadSmallValue();
    const int align = archive.ReadSmallValue();
    std::int32_t page = 0;
    if (version >= 5) {
        archive >> page;
    }
    // Values outside their tables are damage: the picture could not be placed.
    if (!isSizeMode(mode) || !isAlignment(align)) {
        archive.ThrowBadArchive();
    }
    int loadedPage = page;
    // The stored file name is passed as the shown name, so a warning about the embedded bytes
    // speaks of the file the user chose.
    SerializePictureFile(support, archive, loadedPage, version <= 3, file);
    sourceFile = file;
    sizeMode = mode;
    alignment = align;
    // A decoded picture takes the page really shown, for example 0 when page 5 was stored for a
    // file of 2 pages. An undecoded one keeps the stored 5, to be written back with its bytes.
    filePage = support.IsLoaded() ? loadedPage : page;
    if (version >= 2) {
        CBackground::Serialize(archive);
    }
    if (version >= 3) {
        CBackground::SerializeBoolAsInt(archive, displayFlag);
    }
}

// Undo events ---------------------------------------------------------------------

CPictureFileNameChangeUndoEvent::CPictureFileNameChangeUndoEvent(CPictureBlock* block)
    : block(block), page(-1), hadPicture(false)
{
    KV_ASSERT(block != nullptr);
    block->GetPictureFile(sourceFile, page);
    // Remembered apart from the copy, so that Apply can tell a block that had no loaded picture
    // from one whose picture could not be copied.
    hadPicture = block->support.IsLoaded();
    if (!hadPicture) {
        return;
    }
    try {
        savedCopy = newTempFile();
        SaveToFile(block->support, savedCopy);
    } catch (const KV::CException&) {
        // A copy that failed halfway is removed and the path emptied. The change itself goes
        // ahead, but Apply will then leave the block alone.
        if (!savedCopy.IsEmpty()) {
            KV::TempFile::Delete(savedCopy);
        }
        savedCopy.Empty();
    }
}

CPictureFileNameChangeUndoEvent::~CPictureFileNameChangeUndoEvent()
{
    // The event owns its copy for as long as it lives, since Apply may load from it.
    if (!savedCopy.IsEmpty()) {
        KV::TempFile::Delete(savedCopy);
    }
}

void CPictureFileNameChangeUndoEvent::Apply()
{
    if (!hadPicture) {
        block->clearPicture(sourceFile, page);
        return;
    }
    if (savedCopy.IsEmpty()) {
        return;
    }
    try {
        // Loading records an event for the state being left, so the undo can be undone. It also
        // names the temporary copy as the source, which is why name and page are put back
        // afterwards.
        if (block->loadPictureFile(savedCopy, page)) {
            block->sourceFile = sourceFile;
            block->filePage = page;
        }
    } catch (const KV::CException&) {
        // With the copy gone, a later Apply of this event returns early.
        KV::TempFile::Delete(savedCopy);
        savedCopy.Empty();
    }
}

bool CPictureFileNameChangeUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result)
{
    // Events are matched by their block; the older one already holds the picture from before the
    // first change.
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CPictureFileNameChangeUndoEvent::block);
}

CPictureAttributesChangeUndoEvent::CPictureAttributesChangeUndoEvent(CPictureBlock* block)
    : block(block), sizeMode(PSM_Zoom), alignment(PIA_TopLeft)
{
    KV_ASSERT(block != nullptr);
    // These replace the placeholder values of the initialiser list, which are there only until the
    // null check has passed.
    sizeMode = block->GetSizeMode();
    alignment = block->GetAlignment();
}

void CPictureAttributesChangeUndoEvent::Apply()
{
    // Going through the setters skips an attribute that already matches and records the present
    // values before each real change.
    block->SetSizeMode(sizeMode);
    block->SetAlignment(alignment);
}

bool CPictureAttributesChangeUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result)
{
    // Matches events by block, as for the file name event.
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CPictureAttributesChangeUndoEvent::block);
}
