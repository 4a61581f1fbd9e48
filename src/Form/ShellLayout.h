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

class CFormFile;
class CShellBlocks;
class CBlocksFamilies;
class CBlocksLinks;
class CShellBlock;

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
    // The page's own archive: the shell part.
    void Serialize(KV::CArchive& archive) override;
    void SerializeShell(KV::CArchive& archive);
    // Reads the head of a stored page (resolution, size and margins) back into
    // this page, in place: the undo snapshot of a resolution change uses it.
    virtual void RestorePageHead(KV::CArchive& archive);
    virtual KV::CRect GetWorkMargins() const { return workMargins; }
    virtual void SetWorkMargins(const KV::CRect& rect) { workMargins = rect; }

    // Creates the block list and the families; once, after size, resolution and margins.
    void Initialize();
    bool IsInitialized() const;
    // Lets the page's links follow blocks added to and removed from the page.
    void AdviseBlocksLinks();
    void SetBackgroundInsideMargins(int value);
    // Sets the colour mode; with convertColors, the page's colours are converted
    // from the old mode to the new one when the mode changes.
    void SetColorSystemMode(int mode, bool convertColors);
    void UpdateDescription();
    // The standard paper the page's size matches (0 for none) and its orientation.
    void GetPaperSize(int& paperId, bool& landscape) const;
    // Records the page's paper and orientation for the next print.
    void ApplyPaperToPrinter() const;
    CBlocksFamilies* GetFamilies() const;
    CBlocksLinks& GetLinks() { return *links; }

    // Attaches the stack to the page, its block list, its family blocks and its links.
    void SetUndoStack(IUndoStack* stack) override;

    // The form file that holds the page (null for none).
    CFormFile* GetOwner() const { return owner; }
    // A new block identifier.
    int NextBlockId();
    int GetBlockIdCounter() const { return blockIdCounter; }
    int GetMinOccurs() const { return minOccurs; }
    int GetMaxOccurs() const { return maxOccurs; }
    void SetOccurs(int minimum, int maximum);
    const KV::CUnicodeString& GetDefaultFontName() const { return defaultFontName; }
    int GetDefaultFontSize() const { return defaultFontSize; }
    CShellBlock* GetTitleBlock() const { return titleBlock; }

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

    // IColorInfoNotification: the background colour.
    void OnColorInfoChanging(CColorInfo* info) override;
    void OnColorInfoChanged(CColorInfo* info) override;
    // IColorSystemNotification: the page's colour system.
    void OnColorModeChanging(CColorSystem* system, TColorMode newMode) override;
    void OnColorModeChanged(CColorSystem* system, TColorMode oldMode) override;
    void OnConvertColors(CColorSystem* system, TColorMode oldMode, TColorMode newMode) override;

protected:
    void recordColorSettings();
    void readHead(KV::CArchive& archive, int& version);
    void notifyColorsChanged();

    CFormFile* owner;
    int backgroundInsideMargins = 0;
    KV::CPtr<CColorInfo> backgroundColor;
    KV::CSize size{1, 1};
    int resolution = 300;
    KV::CRect margins;
    KV::CRect workMargins;
    KV::CPtr<CShellBlocks> blocks;
    KV::CPtr<CBlocksFamilies> families;
    CShellBlock* titleBlock = nullptr;
    KV::CPtr<CBlocksLinks> links;
    KV::CUnicodeString description;
    int blockIdCounter = 0;
    KV::CUnicodeString defaultFontName;
    int defaultFontSize = 12;
    int pageTag = -1;
    KV::CUnicodeString name;
    int minOccurs = 1;
    int maxOccurs = 1;
    KV::CPtr<CColorSystem> colorSystem;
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

    KV::CUnicodeString author;
    int serializing = 0;
    int locked = 0;
    KV::CUnicodeString pageDefId;
    KV::CTime publishTime;
};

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
