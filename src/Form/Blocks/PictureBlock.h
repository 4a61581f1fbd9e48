#pragma once
// The picture block (kind 8) and the picture storage it owns.
//
// A picture block shows one page of an image file inside its rectangle. The
// user picks a file; the block keeps the file's path for display, loads the
// picture through its CPictureSupport, which keeps a private working copy of
// the whole file, and stores that file's bytes inside the form, so that a saved
// form no longer depends on the file it was loaded from. Size mode and
// alignment decide where and how large the picture shows inside the block.
// Every change is undoable.
//
// The picture's presentation, the form checker, the writer of the XML form
// description and the exports read the block's CPictureSupport directly.
//
// Messages about files that cannot be loaded go through the reporter of user
// messages (Shared/UserMessages.h), so loading never blocks a headless run.
#include "Form/Background.h"
#include "Form/Block.h"
#include "image/ImageInterfaces.h"

#include <string>

// Size modes: the picture keeps its physical size and is cut to the block,
// fills the block, or keeps its proportions and fits the block.
constexpr int PSM_Clip = 0;
constexpr int PSM_Stretch = 1;
constexpr int PSM_Zoom = 2;

// Alignments of the picture inside the block (PIA_, apart from the paragraph
// alignments PA_ of the text formats).
constexpr int PIA_TopLeft = 0;
constexpr int PIA_TopRight = 1;
constexpr int PIA_Center = 2;
constexpr int PIA_BottomLeft = 3;
constexpr int PIA_BottomRight = 4;

// What GetPictureFileKind answers.
constexpr int PFK_Readable = 0;
constexpr int PFK_Unsupported = 2;

// One page of an image file, loaded through the image library.
//
// The support owns a working copy of the whole file and a working folder,
// both made with the foundation's temporary-file service; it deletes them when
// another picture replaces them, on Clear and when it goes, so that they never
// fill the temporary folder. A load replaces the previous picture only once
// the new one is ready: a failed load leaves it in place.
//
// An embedded picture that cannot be loaded is kept as its raw bytes and
// written back unchanged when the block is stored, so the form never loses
// the picture.
class CPictureSupport {
public:
    CPictureSupport() = default;
    virtual ~CPictureSupport();
    CPictureSupport(const CPictureSupport&) = delete;
    CPictureSupport& operator=(const CPictureSupport&) = delete;

    // Whether a picture is loaded.
    bool IsLoaded() const { return kind == PFK_Readable && document != nullptr; }
    // The picture's width and height in pixels. Nothing loaded: internal error.
    KV::CSize GetSize() const;
    // The picture's resolution in dots per inch (0 when unknown); its
    // horizontal and vertical resolutions are equal. Nothing loaded: internal
    // error.
    int GetResolution() const;
    // The page image. Nothing loaded: internal error.
    KV::CPtr<Image::IImage> GetImage() const;
    // Drops the picture, its working files and any raw bytes kept.
    void Clear();
    // Whether raw bytes of an embedded picture that could not be loaded are kept.
    bool HasUndecodedData() const { return !undecoded.empty(); }

private:
    friend bool LoadPictureFile(CPictureSupport&, const KV::CUnicodeString&, const KV::CUnicodeString&, int&, bool);
    friend void SaveToFile(const CPictureSupport&, const KV::CUnicodeString&);
    friend void SavePictureData(const CPictureSupport&, const KV::CUnicodeString&);
    friend void SerializePictureFile(CPictureSupport&, KV::CArchive&, int&, bool, const KV::CUnicodeString&);

    // One attempt at loading; see the .cpp.
    bool loadFromFile(
        const KV::CUnicodeString& path, const KV::CUnicodeString& shownName, int& page, bool chooseBestPage, bool retry);
    void deleteWorkingFiles();

    KV::CPtr<Image::IImageFile> imageFile;
    KV::CPtr<Image::IImageDocument> document;
    int kind = PFK_Unsupported;
    KV::CUnicodeString workingCopy;
    KV::CUnicodeString workingFolder;
    std::string undecoded;
};

// Loads page of the picture file at path, under a wait cursor. A file the
// image library cannot read shows ERR_VM_UNSUPPORTED_PICTURE_FORMAT and
// answers false. Otherwise a first attempt is made, then a second that
// resamples a page of unequal resolutions to 300 dots per inch; a failure of
// the second shows as a warning and answers false. With chooseBestPage, the
// best page of a file of several pages is loaded (the first colour page, else
// the first grey one, else the first); a page outside the file loads page 0.
// page receives the page loaded.
bool LoadPictureFile(CPictureSupport& support, const KV::CUnicodeString& path, int& page, bool chooseBestPage);
// The same for a file the user knows by another name (a form's embedded
// picture, written to a temporary file to be read): the messages name the
// picture shownName, never the file read.
bool LoadPictureFile(CPictureSupport& support, const KV::CUnicodeString& path, const KV::CUnicodeString& shownName,
    int& page, bool chooseBestPage);
// Copies the loaded file, all its pages, byte for byte to path, under a wait
// cursor. Nothing loaded: internal error.
void SaveToFile(const CPictureSupport& support, const KV::CUnicodeString& path);
// Writes the picture's bytes to path: the loaded file, or the raw bytes kept;
// with neither, the file is made empty.
void SavePictureData(const CPictureSupport& support, const KV::CUnicodeString& path);
// The name of the format of the file in the image library's list, or
// "Unknown" for a file the library cannot read.
KV::CUnicodeString GetImageFormatName(const KV::CUnicodeString& path);
// PFK_Readable or PFK_Unsupported.
int GetPictureFileKind(const KV::CUnicodeString& path);
// The embedded picture in a block's archive: its length as 4 bytes, then its
// bytes (0 and nothing for no picture). Loading loads the bytes as
// LoadPictureFile does; a length beyond the bytes left raises ERR_BAD_ARCHIVE
// and leaves the support as it was.
void SerializePictureFile(CPictureSupport& support, KV::CArchive& archive, int& page, bool chooseBestPage);
// The same, the messages of a picture that cannot be loaded naming it
// shownName (the file the block's picture came from); an empty name is the
// picture of the form (MSG_VM_FORM_PICTURE).
void SerializePictureFile(
    CPictureSupport& support, KV::CArchive& archive, int& page, bool chooseBestPage, const KV::CUnicodeString& shownName);

class IPictureBlock : public virtual KV::IObject {
public:
    // The path the picture was loaded from and the page shown.
    virtual void GetPictureFile(KV::CUnicodeString& file, int& page) const = 0;
    // With load false, only assigns path and page. With load true, loads the
    // page of the file (undoably, with the block's change notifications); on
    // success the block takes the path and the page loaded, on failure it keeps
    // its previous picture and path.
    virtual void SetPictureFile(const KV::CUnicodeString& file, int page, bool load) = 0;
    virtual int GetSizeMode() const = 0;
    // Undoable; nothing for an equal value.
    virtual void SetSizeMode(int mode) = 0;
    virtual int GetAlignment() const = 0;
    // Undoable; nothing for an equal value.
    virtual void SetAlignment(int alignment) = 0;
};

class CPictureBlock : public CStaticBaseBlock, public CBackground, public IPictureBlock {
public:
    // Empty, page -1, zoomed, top left, display flag clear, and an ordinary
    // background colour that follows the page's background.
    explicit CPictureBlock(ILayout* layout);

    using CStaticBaseBlock::GetXmlDescription;

    void GetPictureFile(KV::CUnicodeString& file, int& page) const override;
    void SetPictureFile(const KV::CUnicodeString& file, int page, bool load) override;
    int GetSizeMode() const override { return sizeMode; }
    void SetSizeMode(int mode) override;
    int GetAlignment() const override { return alignment; }
    void SetAlignment(int value) override;

    // Kept, copied and stored for the presentation; no undo.
    bool GetDisplayFlag() const { return displayFlag; }
    void SetDisplayFlag(bool flag) { displayFlag = flag; }

    const CPictureSupport& GetPictureSupport() const { return support; }
    // Drops the picture and its file (undoably, with notifications).
    void ClearPicture() { clearPicture(KV::CUnicodeString(), -1); }

    // 25 by 25 millimetres in page units: the size of a picture made by a click.
    KV::CSize GetDefaultSize() const override;
    // Takes the source file, size mode, alignment, display flag and background
    // of another picture block; not its page or picture. Nothing for null;
    // another kind is an internal error.
    void CopyAttributesFrom(IBlock* family) override;
    // The opening tag, the bounding rectangle, the background, then
    // "PictureItem": the target rectangle, "SourceFile", "FilePage",
    // "Alignment", "SizeMode" and "PictureData" (format name, size and the
    // file's bytes in hexadecimal).
    KV::CUnicodeString GetXmlDescription(int resolution) const override;

    // Where the picture shows inside the block rectangle (page units) and
    // which part of the picture (pixels) shows there; both (0, 0, 0, 0) when
    // no picture is loaded. A picture of unknown resolution counts as having
    // the page's. A size mode or alignment outside its table and a page
    // resolution of 0 are internal errors.
    void CalcPictureRect(const KV::CRect& blockRect, KV::CRect& target, KV::CRect& source) const;

    // Version 5: the static block part, source file, size mode, alignment,
    // page, the embedded picture, the background, the display flag. Versions 0
    // to 4 are read only (see the .cpp).
    void Serialize(KV::CArchive& archive) override;

private:
    friend class CPictureFileNameChangeUndoEvent;

    // Loads with notifications and undo; answers whether the file loaded.
    bool loadPictureFile(const KV::CUnicodeString& file, int page);
    // Drops the picture and sets path and page, with notifications and undo.
    void clearPicture(const KV::CUnicodeString& file, int page);
    template <class TChange>
    void changeAttribute(TChange change);

    KV::CUnicodeString sourceFile;
    int filePage = -1;
    int sizeMode = PSM_Zoom;
    int alignment = PIA_TopLeft;
    CPictureSupport support;
    bool displayFlag = false;
};

// Restores the picture of a block as it was before a file change: a copy of the
// loaded file is saved when the event is made and loaded back when it is
// applied. An event made while the block had no picture takes the picture away
// again, so that undoing the first file given to an empty block removes it.
// Inside a group it absorbs newer file events of the same block, keeping the
// oldest state. The saved copy is deleted with the event.
class CPictureFileNameChangeUndoEvent : public IBlockUndoEvent {
public:
    // A null block is an internal error.
    explicit CPictureFileNameChangeUndoEvent(CPictureBlock* block);
    ~CPictureFileNameChangeUndoEvent() override;
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;
    KV::CPtr<IBlock> GetBlock() override { return KV::CPtr<IBlock>(block.Ptr()); }

private:
    KV::CPtr<CPictureBlock> block;
    KV::CUnicodeString sourceFile;
    int page;
    // The saved copy of the loaded file; empty when there was no picture or
    // saving it failed.
    KV::CUnicodeString savedCopy;
    bool hadPicture;
};

// Restores size mode and alignment of a picture block. Inside a group it
// absorbs newer events of the same block, keeping the oldest state.
class CPictureAttributesChangeUndoEvent : public IBlockUndoEvent {
public:
    // A null block is an internal error.
    explicit CPictureAttributesChangeUndoEvent(CPictureBlock* block);
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;
    KV::CPtr<IBlock> GetBlock() override { return KV::CPtr<IBlock>(block.Ptr()); }

private:
    KV::CPtr<CPictureBlock> block;
    int sizeMode;
    int alignment;
};
