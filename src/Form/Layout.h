#pragma once
// A page of a form, as blocks, block lists, views, dialogs, the form file and
// the exporters reach it.
//
// Units: page size, margins and block rectangles are in dots at the page's
// resolution (dots per inch, 300 by default); hundredths of a millimetre are
// the metric unit (MetricToDots, DotsToMetric). The margins are kept as the
// rectangle of the printable area: a page without margins has the margins
// rectangle (0, 0, width, height).
#include "Form/BaseRegion.h"
#include "kv/Geometry.h"
#include "kv/Object.h"
#include "kv/String.h"

#include <cstdint>

class IBlock;
class IBlocks;
class ILayout;
class CShellLayout;
class CColorInfo;
class CColorSystem;
namespace KV {
class CArchive;
}

using COLORREF = std::uint32_t;
// An opaque device context handle of the drawing layer (null for none).
using HDC = struct HDC__*;

// The listeners of a page, advised with a priority on the page.
class ILayoutNotification {
public:
    virtual ~ILayoutNotification() = default;
    // Never called by the page.
    virtual int OnLayoutNotification(ILayout* layout) { return 0; }
    virtual void OnResolutionChanged(ILayout* layout, int oldResolution) {}
    // Each listener answers whether it accepts the new size; all are asked.
    virtual bool OnSizeChanged(ILayout* layout, const KV::CSize& oldSize) { return true; }
    virtual void OnNameChanged(ILayout* layout, const KV::CUnicodeString& oldName) {}
    // After the margins or the publication state changed.
    virtual void OnLayoutChanged(ILayout* layout) {}
    // After the background extent, the background colour or the colour system changed.
    virtual void OnColorsChanged(ILayout* layout) {}
};

class ILayout : public virtual KV::IObject {
public:
    // The block list (an internal error when the page is not initialised).
    virtual IBlocks* GetBlocks() = 0;
    virtual KV::CPtr<IBlock> CreateBlockInRect(int kind, const KV::CRect& rect) = 0;
    // Position and size may be null: (0, 0) and the block's default size.
    virtual KV::CPtr<IBlock> CreateBlockAt(int kind, const KV::CPoint* position, const KV::CSize* size) = 0;
    virtual KV::CPtr<IBlock> CreateBlockAtPoint(int kind, const KV::CPoint* position, const KV::CSize* size) = 0;
    // Appends a copy of the block to the page and answers the copy.
    virtual KV::CPtr<IBlock> AddBlockCopy(IBlock* block, bool flag) = 0;
    // The page as the form's page class, null for any other page: the blocks
    // ask it on every construction, where a cross-cast would be dear.
    virtual CShellLayout* AsShellLayout() { return nullptr; }
    virtual KV::CSize GetSize() const = 0;
    virtual bool SetSize(const KV::CSize& size) = 0;
    virtual int GetResolution() const = 0;
    virtual void SetResolution(int resolution) = 0;
    virtual KV::CRect GetMargins() const = 0;
    virtual void SetMargins(const KV::CRect& margins) = 0;
    virtual bool IsLocked() const = 0;
    virtual KV::CUnicodeString GetDescription() const = 0;
    virtual CColorInfo* GetBackgroundColorInfo() const = 0;
    virtual CColorInfo* GetBackgroundColorObject() const = 0;
    // The background colour as drawn on the device context (or for the screen).
    virtual COLORREF GetBackgroundColor(HDC dc) const = 0;
    virtual int GetColorSystemMode() const = 0;
    virtual int GetBackgroundInsideMargins() const = 0;
    virtual CColorSystem* GetColorSystem() const = 0;
    virtual int GetPageTag() const = 0;
    virtual void SetPageTag(int tag) = 0;
    virtual KV::CUnicodeString GetName() const = 0;
    virtual void SetName(const KV::CUnicodeString& name) = 0;
    virtual int MetricToDots(int value) const = 0;
    virtual int DotsToMetric(int value) const = 0;
    // Makes the rectangle at least minSize and moves it into the page.
    virtual KV::CRect* ClampRect(KV::CRect* rect, const KV::CSize& minSize) const = 0;
    virtual void FitRegionInPage(CRegion& region, const KV::CSize& minSize) const = 0;
    void Serialize(KV::CArchive& archive) override = 0;
};

// Win32's MulDiv: value × numerator / denominator rounded to the nearest
// integer, halves away from zero; -1 for a zero denominator.
int WinMulDiv(int value, int numerator, int denominator);
