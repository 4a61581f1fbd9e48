// The binary archive of a page: the shell part and the form-page part around it.
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/BlocksFamilies.h"
#include "Form/BlocksLinks.h"
#include "Form/ShellLayout.h"
#include "kv/Archive.h"
#include "kv/Errors.h"

#include <cstdint>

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

} // namespace

void CShellLayout::Serialize(KV::CArchive& archive)
{
    SerializeShell(archive);
}

void CShellLayout::readHead(KV::CArchive& archive, int& version)
{
    version = archive.SerializeVersion(ShellVersion);
    serializeGuard(archive, OpeningGuard);
    serializeInt(archive, resolution);
    serializeSize(archive, size);
    serializeRect(archive, margins);
}

void CShellLayout::SerializeShell(KV::CArchive& archive)
{
    KV_ASSERT(IsInitialized());
    if (archive.IsLoading()) {
        KV_ASSERT(GetUndoStack() == nullptr && GetListenerCount() == 0);
    }
    int version = 0;
    const KV::CSize sizeBefore = size;
    const int resolutionBefore = resolution;
    readHead(archive, version);
    if (archive.IsLoading() && (resolution <= 0 || size.cx < 1 || size.cy < 1)) {
        // The page keeps a size and resolution it can compute with.
        size = sizeBefore;
        resolution = resolutionBefore;
        archive.ThrowBadArchive();
    }
    if (archive.IsStoring()) {
        KV_ASSERT(version == ShellVersion);
    }

    if (version >= 7) {
        colorSystem->Serialize(archive);
        backgroundColor->Serialize(archive);
        blocks->Serialize(archive);
        families->Serialize(archive);
        links->Serialize(archive);
        if (archive.IsStoring()) {
            archive << defaultFontName;
        } else {
            archive >> defaultFontName;
        }
        serializeInt(archive, defaultFontSize);
        if (version >= 8) {
            serializeSmall(archive, backgroundInsideMargins);
        }
    } else {
        blocks->Serialize(archive);
        families->Serialize(archive);
        if (version >= 5) {
            links->Serialize(archive);
        }
        if (version >= 2) {
            colorSystem->SerializeColorPalette(archive);
            const int mode = archive.ReadSmallValue();
            if (mode < CM_Gray || mode > CM_Color) {
                archive.ThrowBadArchive();
            }
            colorSystem->SetMode(mode);
            backgroundInsideMargins = archive.ReadSmallValue();
            const int innerVersion = archive.SerializeVersion(1);
            const int dropout = archive.ReadSmallValue();
            if (dropout < DC_White || dropout > DC_Black) {
                archive.ThrowBadArchive();
            }
            backgroundColor->SetDropoutColor(dropout);
            if (innerVersion >= 1) {
                archive.ReadSmallValue();
            }
        }
    }
    if (archive.IsLoading() && version >= 5) {
        links->ResolveAll(blocks.Ptr());
    }

    serializeGuard(archive, ClosingGuard);
    if (version >= 4) {
        serializeInt(archive, pageTag);
        if (archive.IsStoring()) {
            archive << name;
        } else {
            archive >> name;
        }
    }
    if (version >= 5) {
        serializeInt(archive, minOccurs);
        serializeInt(archive, maxOccurs);
    }
    if (archive.IsLoading()) {
        // Corner anchors placed after loading use the page's real margins.
        workMargins = margins;
    }
    UpdateDescription();
    ApplyPaperToPrinter();
}

void CShellLayout::RestorePageHead(KV::CArchive& archive)
{
    int version = 0;
    const KV::CSize oldSize = size;
    const int oldResolution = resolution;
    const KV::CRect oldMargins = margins;
    readHead(archive, version);
    if (resolution <= 0 || size.cx < 1 || size.cy < 1) {
        resolution = oldResolution;
        size = oldSize;
        margins = oldMargins;
        archive.ThrowBadArchive();
    }
    if (resolution != oldResolution) {
        Notify([&](ILayoutNotification* listener) { listener->OnResolutionChanged(this, oldResolution); });
    }
}

void CFormLayout::serializeFormPart(KV::CArchive& archive, bool forFormFile)
{
    serializing = 1;
    try {
        archive.SerializeVersion(FormPageVersion);
        SerializeShell(archive);
        if (archive.IsStoring()) {
            archive << (forFormFile ? KV::CUnicodeString() : pageDefId) << publishTime << author;
        } else {
            KV::CUnicodeString identifier;
            archive >> identifier >> publishTime >> author;
            if (!forFormFile) {
                pageDefId = identifier;
                locked = identifier.IsEmpty() ? 0 : 1;
            }
        }
    } catch (...) {
        serializing = 0;
        throw;
    }
    serializing = 0;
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
