#pragma once
// CDCCustomizer changes the state of a device context for one drawing
// operation and puts everything back when it ends: selected objects, viewport
// origin, background mode, text and background colours, text alignment, mix
// mode (ROP2) and clip region. Every change remembers the value it replaces
// the first time a change of its kind is made, so any number of changes is
// undone by one restore.
//
// Ownership: an object handed to SelectObject belongs to the customizer from
// then on (the caller gives up its own ownership, e.g. with Detach). It is
// deleted when another object of its type is selected through the customizer,
// or at the end after the initial object has been selected back, so it is
// never deleted while selected. The device context is not owned and must
// outlive the customizer.
//
// The customizer lives on the stack; its destructor never throws.
#include "wex/Gdi.h"
#include "win/Windows.h"

#include <map>

class CDCCustomizer {
public:
    // Nothing changed yet; the clip state is not looked at.
    explicit CDCCustomizer(HDC dc);
    // Restores, in order: the initial objects (then deletes the owned ones),
    // the viewport origin, background mode, text colour, background colour,
    // text alignment, mix mode and the clip region.
    ~CDCCustomizer();
    CDCCustomizer(const CDCCustomizer&) = delete;
    CDCCustomizer& operator=(const CDCCustomizer&) = delete;

    // Selects the object and takes it over (see above).
    void SelectObject(HGDIOBJ object);
    // Limits the clip region to the clip the context had before the first
    // call AND region (device units). Calls do not accumulate: each intersects
    // with that initial clip. Nothing happens when the initial clip could not
    // be read. A failing selection raises the memory exception when the system
    // ran out of memory, else the system error.
    void IntersectClipRegion(HRGN region);
    void OffsetViewportOrg(int dx, int dy);
    void SetViewportOrg(int x, int y);
    void SetBkMode(int mode);
    void SetTextColor(COLORREF colour);
    void SetBkColor(COLORREF colour);
    void SetTextAlign(UINT flags);
    void SetROP2(int mode);

private:
    // A remembered value: set at the first change only.
    template <class T>
    struct CSaved {
        bool saved = false;
        T value{};
        void Remember(T previous)
        {
            if (!saved) {
                saved = true;
                value = previous;
            }
        }
    };

    void RememberViewport();
    void RestoreObjects();
    void RestoreValues();
    void RestoreClip();

    HDC dc;
    std::map<DWORD, HGDIOBJ> owned;
    std::map<DWORD, HGDIOBJ> initial;
    CSaved<POINT> viewport;
    CSaved<int> bkMode;
    CSaved<COLORREF> textColour;
    CSaved<COLORREF> bkColour;
    CSaved<UINT> textAlign;
    CSaved<int> mixMode;
    // -1 not yet looked at (or GetClipRgn failed), 1 the context had a clip
    // region (copied into savedClip), 0 it had none.
    int clipState = -1;
    WEX::CRgn savedClip;
};
