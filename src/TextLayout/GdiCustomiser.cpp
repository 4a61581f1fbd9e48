// The device-context customizer: remembers and restores what a drawing
// operation changes in a device context.
#include "TextLayout/GdiCustomiser.h"

#include "kv/Errors.h"

namespace {

// The error of a failed clip selection, as the caller of the last GDI call sees it.
[[noreturn]] void throwClipError()
{
    const DWORD error = GetLastError();
    if (error == ERROR_NOT_ENOUGH_MEMORY) {
        throw KV::CMemoryException();
    }
    throw KV::CSystemException(static_cast<long>(error));
}

} // namespace

CDCCustomizer::CDCCustomizer(HDC dc) : dc(dc)
{
    // An empty region to copy the initial clip into.
    if (!savedClip.CreateRectRgn(0, 0, 0, 0)) {
        throw KV::CMemoryException();
    }
}

CDCCustomizer::~CDCCustomizer()
{
    RestoreObjects();
    RestoreValues();
    RestoreClip();
}

void CDCCustomizer::SelectObject(HGDIOBJ object)
{
    const DWORD type = GetObjectType(object);
    HGDIOBJ previous = ::SelectObject(dc, object);
    initial.try_emplace(type, previous);
    auto found = owned.find(type);
    if (found != owned.end() && found->second != object) {
        // No longer selected: the new object took its place.
        DeleteObject(found->second);
    }
    owned[type] = object;
}

void CDCCustomizer::IntersectClipRegion(HRGN region)
{
    if (clipState == -1) {
        clipState = GetClipRgn(dc, savedClip);
    }
    int result = RGN_ERROR;
    if (clipState == 1) {
        WEX::CRgn combined;
        if (!combined.CreateRectRgn(0, 0, 0, 0)) {
            throw KV::CMemoryException();
        }
        combined.CombineRgn(savedClip, region, RGN_AND);
        result = SelectClipRgn(dc, combined);
    } else if (clipState == 0) {
        result = SelectClipRgn(dc, region);
    } else {
        return;
    }
    if (result == RGN_ERROR) {
        throwClipError();
    }
}

void CDCCustomizer::RememberViewport()
{
    POINT current{0, 0};
    GetViewportOrgEx(dc, &current);
    viewport.Remember(current);
}

void CDCCustomizer::OffsetViewportOrg(int dx, int dy)
{
    POINT current{0, 0};
    GetViewportOrgEx(dc, &current);
    viewport.Remember(current);
    SetViewportOrgEx(dc, current.x + dx, current.y + dy, nullptr);
}

void CDCCustomizer::SetViewportOrg(int x, int y)
{
    RememberViewport();
    SetViewportOrgEx(dc, x, y, nullptr);
}

void CDCCustomizer::SetBkMode(int mode)
{
    bkMode.Remember(::SetBkMode(dc, mode));
}

void CDCCustomizer::SetTextColor(COLORREF colour)
{
    textColour.Remember(::SetTextColor(dc, colour));
}

void CDCCustomizer::SetBkColor(COLORREF colour)
{
    bkColour.Remember(::SetBkColor(dc, colour));
}

void CDCCustomizer::SetTextAlign(UINT flags)
{
    textAlign.Remember(::SetTextAlign(dc, flags));
}

void CDCCustomizer::SetROP2(int mode)
{
    mixMode.Remember(::SetROP2(dc, mode));
}

void CDCCustomizer::RestoreObjects()
{
    for (const auto& [type, object] : initial) {
        if (object != nullptr) {
            ::SelectObject(dc, object);
        }
    }
    for (const auto& [type, object] : owned) {
        DeleteObject(object);
    }
}

void CDCCustomizer::RestoreValues()
{
    if (viewport.saved) {
        SetViewportOrgEx(dc, viewport.value.x, viewport.value.y, nullptr);
    }
    if (bkMode.saved) {
        ::SetBkMode(dc, bkMode.value);
    }
    if (textColour.saved) {
        ::SetTextColor(dc, textColour.value);
    }
    if (bkColour.saved) {
        ::SetBkColor(dc, bkColour.value);
    }
    if (textAlign.saved) {
        ::SetTextAlign(dc, textAlign.value);
    }
    if (mixMode.saved) {
        ::SetROP2(dc, mixMode.value);
    }
}

// A destructor must not throw: a clip region that cannot be put back is left
// as it is (the device context stays usable, only more narrowly clipped).
void CDCCustomizer::RestoreClip()
{
    if (clipState == 1) {
        SelectClipRgn(dc, savedClip);
    } else if (clipState == 0) {
        SelectClipRgn(dc, nullptr);
    }
}
