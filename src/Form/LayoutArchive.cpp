// The binary archive of a page: the shell part and the form-page part around it.
//
// Storing writes the page's own values. Loading is all or nothing: the head,
// the colours, the families, the links and the other fields are read into
// fresh objects, and the blocks into the page's list, which a page being read
// must have empty; the page takes what was read only when the whole archive
// was read, and a damaged archive leaves it exactly as it was.
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/BlocksFamilies.h"
#include "Form/BlocksLinks.h"
#include "Form/PageDefId.h"
#include "Form/ShellLayout.h"
#include "kv/Archive.h"
#include "kv/Errors.h"

#include <cstdint>
#include <functional>

namespace {

const KV::CError ErrBadLayoutFormat("ERR_BAD_LAYOUT_FORMAT");

constexpr int ShellVersion = 8;
constexpr int FormPageVersion = 1;
constexpr std::uint32_t OpeningGuard = 0x47F78A43;
constexpr std::uint32_t ClosingGuard = 0xB80875BC;

void serializeGuard(KV::CArchive& archive, std::uint32_t guard)
{
    if (archive.IsStoring()) {
        archive << guard;
        return;
    }
    std::uint32_t stored = 0;
    archive >> stored;
    if (stored != guard) {
        KV::GenerateCheck(ErrBadLayoutFormat, archive.UnicodeName());
    }
}

void serializeInt(KV::CArchive& archive, int& value)
{
    KV::SerializeInt(value, archive);
}

void serializeSmall(KV::CArchive& archive, int& value)
{
    if (archive.IsStoring()) {
        archive.WriteSmallValue(value);
    } else {
        value = archive.ReadSmallValue();
    }
}

void serializeText(KV::CArchive& archive, KV::CUnicodeString& text)
{
    if (archive.IsStoring()) {
        archive << text;
    } else {
        archive >> text;
    }
}

void serializeSize(KV::CArchive& archive, KV::CSize& size)
{
    serializeInt(archive, size.cx);
    serializeInt(archive, size.cy);
}

void serializeRect(KV::CArchive& archive, KV::CRect& rect)
{
    serializeInt(archive, rect.left);
    serializeInt(archive, rect.top);
    serializeInt(archive, rect.right);
    serializeInt(archive, rect.bottom);
}

// A side the page view can show (see MaxPageSide).
bool isPageSize(int value)
{
    return value >= 1 && value <= MaxPageSide;
}

// The blocks read into a page's list go again unless the page took them.
class CLoadedBlocks {
public:
    explicit CLoadedBlocks(CShellBlocks& list) : list(list) {}
    ~CLoadedBlocks()
    {
        if (!kept) {
            list.ReleaseAllBlocks();
        }
    }
    CLoadedBlocks(const CLoadedBlocks&) = delete;
    CLoadedBlocks& operator=(const CLoadedBlocks&) = delete;

    void Keep() { kept = true; }

private:
    CShellBlocks& list;
    bool kept = false;
};

} // namespace

// What a page archive holds -------------------------------------------------------------

// Storing: the page's own values and objects.
CShellLayout::CContent CShellLayout::currentContent()
{
    CContent content;
    content.head = CHead{resolution, size, margins};
    content.colorSystem = colorSystem;
    content.backgroundColor = backgroundColor;
    content.families = families;
    content.links = links;
    content.defaultFontName = defaultFontName;
    content.defaultFontSize = defaultFontSize;
    content.backgroundInsideMargins = backgroundInsideMargins;
    content.pageTag = pageTag;
    content.name = name;
    content.minOccurs = minOccurs;
    content.maxOccurs = maxOccurs;
    return content;
}

// Loading: fresh objects that start as the page's, so that what an old version
// lacks keeps the page's value.
CShellLayout::CContent CShellLayout::freshContent()
{
    CContent content = currentContent();
    content.colorSystem = new CColorSystem(nullptr);
    content.colorSystem->CopyStateFrom(*colorSystem);
    content.backgroundColor = new CBackgroundColorInfo(backgroundColor->GetStoredValue());
    content.families = new CBlocksFamilies(this);
    content.links = new CBlocksLinks();
    return content;
}

// The page takes what was read. Nothing here can fail on account of the archive.
// The paper goes to the print settings when the page is printed, not here: undo
// snapshots, clipboard copies and saves store and load pages all the time.
void CShellLayout::takeContent(CContent& content)
{
    resolution = content.head.resolution;
    size = content.head.size;
    margins = content.head.margins;
    // Corner anchors placed after loading use the page's real margins.
    workMargins = margins;
    colorSystem->CopyStateFrom(*content.colorSystem);
    backgroundColor->SetColorValue(content.backgroundColor->GetStoredValue());
    families->Swap(*content.families);
    links->Swap(*content.links);
    defaultFontName = content.defaultFontName;
    defaultFontSize = content.defaultFontSize;
    backgroundInsideMargins = content.backgroundInsideMargins;
    pageTag = content.pageTag;
    name = content.name;
    minOccurs = content.minOccurs;
    maxOccurs = content.maxOccurs;
    UpdateDescription();
}

// The shell part ---------------------------------------------------------------------------

void CShellLayout::Serialize(KV::CArchive& archive)
{
    SerializeShell(archive);
}

void CShellLayout::SerializeShell(KV::CArchive& archive)
{
    if (archive.IsStoring()) {
        KV_ASSERT(IsInitialized());
        CContent content = currentContent();
        serializeContent(archive, content);
        UpdateDescription();
        return;
    }
    readShell(archive, [] {});
}

void CShellLayout::readShell(KV::CArchive& archive, const std::function<void()>& readRest)
{
    KV_ASSERT(IsInitialized());
    KV_ASSERT(GetUndoStack() == nullptr && GetListenerCount() == 0);
    CContent content = freshContent();
    CLoadedBlocks loadedBlocks(*blocks);
    serializeContent(archive, content);
    readRest();
    takeContent(content);
    loadedBlocks.Keep();
}

int CShellLayout::serializeHead(KV::CArchive& archive, CHead& head)
{
    const int version = archive.SerializeVersion(ShellVersion);
    serializeGuard(archive, OpeningGuard);
    serializeInt(archive, head.resolution);
    serializeSize(archive, head.size);
    serializeRect(archive, head.margins);
    // Bounded before anything computes with them; the page keeps what it had.
    if (archive.IsLoading() && (head.resolution < MinPageResolution || !isPageSize(head.size.cx) || !isPageSize(head.size.cy) ||
                                   !IsWithinPageLimits(head.margins))) {
        archive.ThrowBadArchive();
    }
    return version;
}

void CShellLayout::serializeContent(KV::CArchive& archive, CContent& content)
{
    const int version = serializeHead(archive, content.head);
    if (archive.IsStoring()) {
        // A page is never written in an old version.
        KV_ASSERT(version == ShellVersion);
    }
    if (version >= 7) {
        serializeBody(archive, content, version);
    } else {
        readOldBody(archive, content, version);
    }
    if (archive.IsLoading() && version >= 5) {
        content.links->ResolveAll(blocks.Ptr());
    }
    serializeGuard(archive, ClosingGuard);
    if (version >= 4) {
        serializeInt(archive, content.pageTag);
        serializeText(archive, content.name);
    }
    if (version >= 5) {
        serializeInt(archive, content.minOccurs);
        serializeInt(archive, content.maxOccurs);
    }
}

// Versions 7 and 8, the only body that is written.
void CShellLayout::serializeBody(KV::CArchive& archive, CContent& content, int version)
{
    content.colorSystem->Serialize(archive);
    content.backgroundColor->Serialize(archive);
    blocks->Serialize(archive);
    content.families->Serialize(archive);
    content.links->Serialize(archive);
    serializeText(archive, content.defaultFontName);
    serializeInt(archive, content.defaultFontSize);
    if (version >= 8) {
        serializeSmall(archive, content.backgroundInsideMargins);
    }
}

// Versions 0 to 6, read only.
void CShellLayout::readOldBody(KV::CArchive& archive, CContent& content, int version)
{
    blocks->Serialize(archive);
    content.families->Serialize(archive);
    if (version >= 5) {
        content.links->Serialize(archive);
    }
    if (version < 2) {
        return;
    }
    content.colorSystem->SerializeColorPalette(archive);
    const int mode = archive.ReadSmallValue();
    if (mode < CM_Gray || mode > CM_Color) {
        archive.ThrowBadArchive();
    }
    content.colorSystem->SetMode(mode);
    content.backgroundInsideMargins = archive.ReadSmallValue();
    const int innerVersion = archive.SerializeVersion(1);
    const int dropout = archive.ReadSmallValue();
    if (dropout < DC_White || dropout > DC_Black) {
        archive.ThrowBadArchive();
    }
    content.backgroundColor->SetDropoutColor(dropout);
    if (innerVersion >= 1) {
        archive.ReadSmallValue();
    }
}

// The head alone (the undo snapshot of a resolution change) -----------------------------

void CShellLayout::RestorePageHead(KV::CArchive& archive)
{
    CHead head;
    serializeHead(archive, head);
    restoreHead(head);
}

// Tells the listeners of every value that changes, as the setters would.
void CShellLayout::restoreHead(const CHead& head)
{
    const int oldResolution = resolution;
    const KV::CSize oldSize = size;
    const KV::CRect oldMargins = margins;
    resolution = head.resolution;
    size = head.size;
    margins = head.margins;
    if (size != oldSize || resolution != oldResolution) {
        UpdateDescription();
    }
    if (margins != oldMargins) {
        workMargins = margins;
    }
    if (resolution != oldResolution) {
        Notify([&](ILayoutNotification* listener) { listener->OnResolutionChanged(this, oldResolution); });
    }
    if (size != oldSize) {
        // As when a resize is undone, the listeners' answer changes nothing.
        Vote([&](ILayoutNotification* listener) { return listener->OnSizeChanged(this, oldSize); });
    }
    if (margins != oldMargins) {
        Notify([&](ILayoutNotification* listener) { listener->OnLayoutChanged(this); });
    }
}

// The form page ------------------------------------------------------------------------------

void CFormLayout::serializeFormPart(KV::CArchive& archive, bool forFormFile)
{
    serializing = 1;
    try {
        archive.SerializeVersion(FormPageVersion);
        if (archive.IsStoring()) {
            SerializeShell(archive);
            archive << (forFormFile ? KV::CUnicodeString() : pageDefId) << publishTime << author;
        } else {
            readFormPart(archive, forFormFile);
        }
    } catch (...) {
        serializing = 0;
        throw;
    }
    serializing = 0;
}

// The form-page fields follow the shell part: the page takes nothing of
// either until both were read.
void CFormLayout::readFormPart(KV::CArchive& archive, bool forFormFile)
{
    KV::CUnicodeString identifier;
    KV::CTime time;
    KV::CUnicodeString writer;
    readShell(archive, [&] {
        archive >> identifier >> time >> writer;
        if (!forFormFile && !identifier.IsEmpty() && !IsFormIdText(identifier)) {
            archive.ThrowBadArchive();
        }
    });
    publishTime = time;
    author = writer;
    if (!forFormFile) {
        pageDefId = identifier;
        locked = identifier.IsEmpty() ? 0 : 1;
    }
}

void CFormLayout::Serialize(KV::CArchive& archive)
{
    serializeFormPart(archive, false);
}

void CFormLayout::SerializeForFormFile(KV::CArchive& archive)
{
    serializeFormPart(archive, true);
}

void CFormLayout::RestorePageHead(KV::CArchive& archive)
{
    archive.SerializeVersion(FormPageVersion);
    CShellLayout::RestorePageHead(archive);
}
