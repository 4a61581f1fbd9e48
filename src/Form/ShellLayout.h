#pragma once
// A page of a form: its paper, resolution, margins, name, default font,
// background and colour mode, its block list, the links between its blocks and
// the default (family) block of every kind.
//
// CShellLayout implements ILayout; CFormLayout is the page class of a form
// document and adds the author and the publication state. Every setter is
// undoable and announced to the page's listeners through ILayoutNotification.
// A page is constructed, then sized, given a resolution and margins, then
// initialised (Initialize); only then may its blocks, families or undo stack be
// touched.
#include "Form/GreyScalePalette.h"
#include "Form/Layout.h"
#include "ModelTools/NotifySource.h"
#include "Shared/UndoStack/Undoable.h"
#include "kv/Time.h"

#include <functional>

class CFormFile;
class CShellBlocks;
class CBlocksFamilies;
class CBlocksLinks;
class CShellBlock;
class CFormLayout;

class CShellLayout : public ILayout,
                     public CNotifySourceImpl<INotifySource<ILayoutNotification>>,
                     public virtual CUndoableImpl,
                     public virtual IColorInfoNotification,
                     public virtual IColorSystemNotification {
public:
    explicit CShellLayout(CFormFile* owner);
    ~CShellLayout() override;
    CShellLayout(const CShellLayout&) = delete;
    CShellLayout& operator=(const CShellLayout&) = delete;

    // ILayout
    IBlocks* GetBlocks() override;
    KV::CPtr<IBlock> CreateBlockInRect(int kind, const KV::CRect& rect) override;
    KV::CPtr<IBlock> CreateBlockAt(int kind, const KV::CPoint* position, const KV::CSize* size) override;
    KV::CPtr<IBlock> CreateBlockAtPoint(int kind, const KV::CPoint* position, const KV::CSize* size) override;
    KV::CPtr<IBlock> AddBlockCopy(IBlock* block, bool flag) override;
    CShellLayout* AsShellLayout() override { return this; }
    KV::CSize GetSize() const override { return size; }
    bool SetSize(const KV::CSize& newSize) override;
    int GetResolution() const override { return resolution; }
    void SetResolution(int newResolution) override;
    KV::CRect GetMargins() const override { return margins; }
    void SetMargins(const KV::CRect& newMargins) override;
    bool IsLocked() const override { return false; }
    KV::CUnicodeString GetDescription() const override { return description; }
    CColorInfo* GetBackgroundColorInfo() const override;
    CColorInfo* GetBackgroundColorObject() const override;
    COLORREF GetBackgroundColor(HDC dc) const override;
    int GetColorSystemMode() const override;
    int GetBackgroundInsideMargins() const override { return backgroundInsideMargins; }
    CColorSystem* GetColorSystem() const override;
    int GetPageTag() const override { return pageTag; }
    void SetPageTag(int tag) override { pageTag = tag; }
    KV::CUnicodeString GetName() const override { return name; }
    void SetName(const KV::CUnicodeString& newName) override;
    int MetricToDots(int value) const override;
    int DotsToMetric(int value) const override;
    KV::CRect* ClampRect(KV::CRect* rect, const KV::CSize& minSize) const override;
    void FitRegionInPage(CRegion& region, const KV::CSize& minSize) const override;
    // The page's own archive: the shell part. Reading is all or nothing: a
    // damaged archive raises its error and leaves the page as it was. A page is
    // read only while it has no undo stack, no listeners and no blocks.
    void Serialize(KV::CArchive& archive) override;
    void SerializeShell(KV::CArchive& archive);
    // Reads the head of a stored page (resolution, size and margins) back into
    // this page, in place, and tells the listeners of every value that changes:
    // the undo snapshot of a resolution change uses it.
    virtual void RestorePageHead(KV::CArchive& archive);
    virtual KV::CRect GetWorkMargins() const { return workMargins; }
    virtual void SetWorkMargins(const KV::CRect& rect) { workMargins = rect; }

    // Creates the block list and the families; once, after size, resolution and margins.
    void Initialize();
    // Initialize for a page about to be read whole (a form file's page): its
    // family blocks are made on first need, as reading brings families of
    // its own. Until they are made, blocks the page creates keep their
    // class's defaults, which are exactly what such families would hold.
    void InitializeForReading();
    bool IsInitialized() const;
    // True only while the page's block list makes the blocks it is about to
    // read, one after the other and nothing else between: each of them is
    // read straight after, or dropped with the list when the read fails. A
    // constructor may then leave out defaults that the block's archive
    // replaces (reading an older archive that does not, the block sets them
    // itself first).
    bool MakesBlocksToRead() const { return makingBlocksToRead; }
    void SetMakingBlocksToRead(bool making) { makingBlocksToRead = making; }
    // Lets the page's links follow blocks added to and removed from the page.
    void AdviseBlocksLinks();
    void SetBackgroundInsideMargins(int value);
    // Sets the colour mode; with convertColors, the page's colours are converted
    // from the old mode to the new one when the mode changes.
    void SetColorSystemMode(int mode, bool convertColors);
    void UpdateDescription();
    // The standard paper the page's size matches (0 for none) and its orientation.
    void GetPaperSize(int& paperId, bool& landscape) const;
    // Records the page's paper and orientation for the next print; printing a
    // page calls it (storing and loading pages do not).
    void ApplyPaperToPrinter() const;
    CBlocksFamilies* GetFamilies() const;
    CBlocksLinks& GetLinks() { return *links; }

    // Attaches the stack to the page, its block list, its family blocks and its links.
    void SetUndoStack(IUndoStack* stack) override;

    // The form file that holds the page (null for none).
    CFormFile* GetOwner() const { return owner; }
    // A page read by one form and taken over whole by another
    // (CFormFile::TakeOpenedFrom) changes its owner; nothing else does.
    void SetOwner(CFormFile* form) { owner = form; }
    // A new block identifier, one no block of the page holds (BlockIds.cpp).
    int NextBlockId();
    int GetBlockIdCounter() const { return blockIdCounter; }
    int GetMinOccurs() const { return minOccurs; }
    int GetMaxOccurs() const { return maxOccurs; }
    // Stored as they are, without undo (reading and making pages).
    void SetOccurs(int minimum, int maximum);
    const KV::CUnicodeString& GetDefaultFontName() const { return defaultFontName; }
    int GetDefaultFontSize() const { return defaultFontSize; }
    // The font of the page's new texts; stored as it is, without undo or notification.
    void SetDefaultFont(const KV::CUnicodeString& fontName, int fontSize);
    // The user's changes of the same (the page properties): undoable; equal
    // values record nothing.
    void ChangeOccurs(int minimum, int maximum);
    void ChangeDefaultFont(const KV::CUnicodeString& fontName, int fontSize);
    // The block whose text names the page, while it is on the page.
    CShellBlock* GetTitleBlock() const;

    // Block operations of the page as a whole.
    // Copies the anchor defaults into every anchor of the page, undoably.
    void ApplyAnchorFamily();
    // Lets every group box of the page (but the excluded one) link the blocks
    // that lie inside it.
    void LinkBlocksInsideGroups(IBlocks* blockList, int value, IBlock* excluded);
    // The block whose text names the page; it must be one of the page's blocks.
    void SetTitleBlock(CShellBlock* block);
    // A file name made of the title text or of the topmost static text.
    KV::CUnicodeString GetDefaultFileName();
    // A new page of this page's owner, size, resolution and margins holding
    // copies of the selected blocks and of the links between them.
    KV::CPtr<CFormLayout> CopySelectionToNewPage(const KV::CArray<int>& selection);

    // The page's align rulers (AlignRulerLinking.cpp), in block-list order.
    // The offset (x, y) that moves the rectangle onto the nearest ruler near one
    // of its edges, per axis; AlignRulerNoOffset for an axis without one.
    KV::CPoint SnapOffsetToRulers(const KV::CRect& rect);
    // The point with each coordinate moved onto the nearest ruler near it;
    // AlignRulerNoPosition for an axis without one.
    KV::CPoint SnapPointToRulers(const KV::CPoint& point);
    // After blocks were moved, resized or created: each ruler, last to first,
    // links the given blocks it aligns (when link is set; they must be given
    // then) and unlinks the blocks it no longer aligns.
    void RefreshAlignRulers(bool link, const KV::CArray<IBlock*>* blocks);
    // Each ruler, last to first, links every block of the page it aligns (link
    // set) or drops all its links; the blocks linked or unlinked are appended to
    // changedBlocks.
    void LinkAllRulers(bool link, KV::CArray<IBlock*>& changedBlocks);

    // IColorInfoNotification: the background colour.
    void OnColorInfoChanging(CColorInfo* info) override;
    void OnColorInfoChanged(CColorInfo* info) override;
    // IColorSystemNotification: the page's colour system.
    void OnColorModeChanging(CColorSystem* system, TColorMode newMode) override;
    void OnColorModeChanged(CColorSystem* system, TColorMode oldMode) override;
    void OnConvertColors(CColorSystem* system, TColorMode oldMode, TColorMode newMode) override;

protected:
    // The head of a page archive.
    struct CHead {
        int resolution = 300;
        KV::CSize size{1, 1};
        KV::CRect margins;
    };
    // What the shell part of a page archive holds besides the blocks: the
    // page's own values and objects when storing, fresh ones when loading,
    // which the page takes only once everything was read.
    struct CContent {
        CHead head;
        KV::CPtr<CColorSystem> colorSystem;
        KV::CPtr<CColorInfo> backgroundColor;
        KV::CPtr<CBlocksFamilies> families;
        KV::CPtr<CBlocksLinks> links;
        KV::CUnicodeString defaultFontName;
        int defaultFontSize = 12;
        int backgroundInsideMargins = 0;
        int pageTag = -1;
        KV::CUnicodeString name;
        int minOccurs = 1;
        int maxOccurs = 1;
    };

    void recordColorSettings();
    // Records the occurrences and the default font for undo.
    void recordPageDefaults();
    void notifyColorsChanged();

    // The archive (LayoutArchive.cpp).
    CContent currentContent();
    CContent freshContent();
    void takeContent(CContent& content);
    // Reads the shell part, then whatever readRest reads after it; the page
    // takes the shell part only when both were read.
    void readShell(KV::CArchive& archive, const std::function<void()>& readRest);
    // Answers the version; a loaded head is checked before anything uses it.
    static int serializeHead(KV::CArchive& archive, CHead& head);
    void serializeContent(KV::CArchive& archive, CContent& content);
    void serializeBody(KV::CArchive& archive, CContent& content, int version);
    void readOldBody(KV::CArchive& archive, CContent& content, int version);
    void restoreHead(const CHead& head);

    CFormFile* owner;
    int backgroundInsideMargins = 0;
    KV::CPtr<CColorInfo> backgroundColor;
    KV::CSize size{1, 1};
    int resolution = 300;
    KV::CRect margins;
    KV::CRect workMargins;
    KV::CPtr<CShellBlocks> blocks;
    KV::CPtr<CBlocksFamilies> families;
    // Held while the block is off the page too: an undone deletion brings
    // the title back, and the undo history may free the block meanwhile.
    KV::CPtr<CShellBlock> titleBlock;
    KV::CPtr<CBlocksLinks> links;
    KV::CUnicodeString description;
    // What the description was built from: storing a page rebuilds it, and
    // its texts change only with the language, the size, the resolution or
    // the colour mode.
    bool described = false;
    int describedLanguage = 0;
    KV::CSize describedSize;
    int describedResolution = 0;
    int describedMode = 0;
    int blockIdCounter = 0;
    // The last block identifier the page made (BlockIds.cpp).
    std::uint32_t lastBlockId = 0;
    KV::CUnicodeString defaultFontName;
    int defaultFontSize = 12;
    int pageTag = -1;
    KV::CUnicodeString name;
    int minOccurs = 1;
    int maxOccurs = 1;
    KV::CPtr<CColorSystem> colorSystem;
    bool makingBlocksToRead = false;
};

class CFormLayout : public CShellLayout {
public:
    explicit CFormLayout(CFormFile* owner);

    bool IsLocked() const override { return locked != 0 && serializing == 0; }
    const KV::CUnicodeString& GetAuthor() const { return author; }
    void SetAuthor(const KV::CUnicodeString& text) { author = text; }

    // Publication (page definition identifiers).
    bool AssignPageDefId(int pageNumber);
    void SetPageDefId(const KV::CUnicodeString& identifier);
    const KV::CUnicodeString& GetPageDefId() const { return pageDefId; }
    KV::CUnicodeString GetPageDefIdBarcodeText() const;
    bool ClearPageDefId();
    const KV::CTime& GetPublishTime() const { return publishTime; }
    // Stores the time (a page read from an XML form description); no undo,
    // no notification.
    void SetPublishTime(const KV::CTime& time) { publishTime = time; }
    virtual void Unlock();
    virtual void Relock();

    // The page's own archive: the form-page part around the shell part, with
    // the page definition identifier.
    void Serialize(KV::CArchive& archive) override;
    // The form file's variant: an empty identifier is written, and the one read
    // is dropped, so the publication state is left as it is.
    void SerializeForFormFile(KV::CArchive& archive);
    void RestorePageHead(KV::CArchive& archive) override;

protected:
    void serializeFormPart(KV::CArchive& archive, bool forFormFile);
    void readFormPart(KV::CArchive& archive, bool forFormFile);

    KV::CUnicodeString author;
    int serializing = 0;
    int locked = 0;
    KV::CUnicodeString pageDefId;
    KV::CTime publishTime;
};

// Pastes copies of the source page's top-level blocks, with the links between
// them, into the target page, as one undo step on the target's stack. Both
// pages have the same resolution. When their colour modes differ, the blocks
// take the target's mode: the source page is converted to it first.
void PasteBlocks(CShellLayout* source, CShellLayout* target, KV::CArray<IBlock*>& copies);
// Appends the members of the last source group and of the last copy group to
// the lists, pairwise (the copy made last to first).
void PairGroupMembers(KV::CArray<IBlock*>& copies, KV::CArray<IBlock*>& sources);
// Adds to the target links a link between the copies of every linked pair of
// sources, without undo events; links that leave the selection are dropped.
void CopyLinks(CBlocksLinks& target, const CBlocksLinks& source, const KV::CArray<IBlock*>& sources,
    const KV::CArray<IBlock*>& copies);

// A new page for the owner: sized, given its resolution and margins, initialised.
KV::CPtr<CFormLayout> CreateFormLayout(CFormFile* owner, const KV::CSize& size, int resolution, const KV::CRect& margins);
// A new page of the size at 300 dots per inch whose margins cover the whole page.
KV::CPtr<CFormLayout> CreateFormLayoutOfSize(CFormFile* owner, const KV::CSize& size);
// A new A4 page (2480 by 3507 dots) at 300 dots per inch whose margins cover the whole page.
KV::CPtr<CFormLayout> CreateA4FormLayout(CFormFile* owner);
// The page as a CShellLayout; null or any other page is an internal error (as
// KV::CheckCast, without the cross-cast).
CShellLayout* CheckShellLayout(ILayout* page);
// The same page initialised for reading (CShellLayout::InitializeForReading).
KV::CPtr<CFormLayout> CreateA4FormLayoutForReading(CFormFile* owner);

// The display name of a paper identifier 0..5 and of a colour mode 0..5.
KV::CUnicodeString PaperSizeName(int paperId);
KV::CUnicodeString FormStyleName(int mode);

// Records the paper and orientation for the next print, through the print
// settings the application registers at start-up (nothing before that).
// landscape is 0 (portrait) or 1; paper identifiers 1 to 5 choose a paper,
// 0 leaves it unchanged. No system printer setting is ever changed.
class IPrintDeviceMode {
public:
    virtual ~IPrintDeviceMode() = default;
    virtual void SetPrintDeviceMode(int landscape, int paperId) = 0;
};
void RegisterPrintDeviceMode(IPrintDeviceMode* target);
void SetPrintDeviceMode(int landscape, int paperId);
