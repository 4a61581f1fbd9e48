/*
 * Gives tests a page that carries a resolution, a lock flag, a colour system and a background
 * colour but no blocks. Tests write the public resolution and locked fields directly, and the
 * conversions between dots and metric units read resolution at each call, so a change counts at
 * once. The background colour stays attached to the colour system for the life of the page. Size
 * and margins are constants that do not follow the resolution.
 */
#pragma once
// A small page for the tests of what lies on a page: resolution, lock, colour
// system, background colour and undo stack; everything about blocks is refused.
#include "Form/GreyScalePalette.h"
#include "Form/Layout.h"
#include "Shared/UndoStack/Undoable.h"

#include "kv/Errors.h"

class CTestLayout : public ILayout, public CUndoableImpl {
public:
    CTestLayout()
        : colorSystem(new CColorSystem(this)), backgroundColor(new CBackgroundColorInfo())
    {
        // Waits for the constructor body, where both members exist; the destructor takes the
        // attachment back.
        backgroundColor->AttachColorSystem(colorSystem.Ptr());
    }
    // The body runs before the members are destroyed, so the colour lets go of the colour system
    // while both still exist.
    ~CTestLayout() override { backgroundColor->AttachColorSystem(nullptr); }

    // No value is returned after KV_INTERNAL_ERROR, so it has to leave the function; a caller gets
    // an error here and not a null list.
    IBlocks* GetBlocks() override { KV_INTERNAL_ERROR(); }
    KV::CPtr<IBlock> CreateBlockInRect(int, const KV::CRect&) override { KV_INTERNAL_ERROR(); }
    KV::CPtr<IBlock> CreateBlockAt(int, const KV::CPoint*, const KV::CSize*) override { KV_INTERNAL_ERROR(); }
    KV::CPtr<IBlock> CreateBlockAtPoint(int, const KV::CPoint*, const KV::CSize*) override { KV_INTERNAL_ERROR(); }
    KV::CPtr<IBlock> AddBlockCopy(IBlock*, bool) override { KV_INTERNAL_ERROR(); }
    KV::CSize GetSize() const override { return KV::CSize(2480, 3507); }
    bool SetSize(const KV::CSize&) override { return false; }
    int GetResolution() const override { return resolution; }
    void SetResolution(int value) override { resolution = value; }
    KV::CRect GetMargins() const override { return KV::CRect(0, 0, 2480, 3507); }
    void SetMargins(const KV::CRect&) override {}
    bool IsLocked() const override { return locked; }
    KV::CUnicodeString GetDescription() const override { return KV::CUnicodeString(); }
    CColorInfo* GetBackgroundColorInfo() const override { return backgroundColor.Ptr(); }
    CColorInfo* GetBackgroundColorObject() const override { return backgroundColor.Ptr(); }
    COLORREF GetBackgroundColor(HDC dc) const override { return backgroundColor->GetDrawColor(dc); }
    int GetColorSystemMode() const override { return colorSystem->GetMode(); }
    int GetBackgroundInsideMargins() const override { return 0; }
    CColorSystem* GetColorSystem() const override { return colorSystem.Ptr(); }
    int GetPageTag() const override { return -1; }
    void SetPageTag(int) override {}
    KV::CUnicodeString GetName() const override { return KV::CUnicodeString(); }
    void SetName(const KV::CUnicodeString&) override {}
    // Metric values are hundredths of a millimetre, 2540 to the inch: 254 at 300 dots per inch
    // gives 254 * 300 / 2540 = 30.
    int MetricToDots(int value) const override { return WinMulDiv(value, resolution, 2540); }
    int DotsToMetric(int value) const override { return WinMulDiv(value, 2540, resolution); }
    KV::CRect* ClampRect(KV::CRect* rect, const KV::CSize&) const override { return rect; }
    void FitRegionInPage(CRegion&, const KV::CSize&) const override {}
    void Serialize(KV::CArchive&) override { KV_INTERNAL_ERROR(); }

    int resolution = 300;
    bool locked = false;
    KV::CPtr<CColorSystem> colorSystem;
    KV::CPtr<CColorInfo> backgroundColor;
};
