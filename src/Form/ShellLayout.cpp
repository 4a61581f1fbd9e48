// The page itself: construction, the undoable setters of its size, resolution,
// margins, name and colours, its units and clamping, its paper and the text
// that describes it. Its archive, undo events, block operations and
// publication have files of their own (Layout*.cpp, PageBlockOperations.cpp).
#include "Form/ShellLayout.h"

#include "Form/Block.h"

#include "Form/BlockList.h"
#include "Form/BlocksFamilies.h"
#include "Form/BlocksLinks.h"
#include "Form/LayoutUndoEvents.h"
#include "Shared/PaperSize.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"
#include "kv/Helpers.h"
#include "kv/SystemInfo.h"

namespace {

const KV::CMessage MsgLandscape("MSG_VM_LANDSCAPE_ORIENTATION");
const KV::CMessage MsgPortrait("MSG_VM_PORTRAIT_ORIENTATION");
const KV::CMessage MsgPageFormat("MSG_VM_PAGEFORMAT_STRING");

// Not owned: the registered object must live as long as pages may be printed, or be replaced by
// registering null.
IPrintDeviceMode* printDeviceMode = nullptr;

// Hundredths of a millimetre to whole millimetres, halves away from zero.
int wholeMillimetres(int value)
{
    // Integer division drops the fraction toward zero, so half a unit is added in the direction of
    // the sign first: 149 gives 1, 150 gives 2 and -150 gives -2.
    return value > 0 ? (value + 50) / 100 : (value - 50) / 100;
}

} // namespace

// Construction and destruction ---------------------------------------------------

CShellLayout::CShellLayout(CFormFile* owner) : owner(owner)
{
    backgroundColor = new CBackgroundColorInfo(CColorValue(DC_White, 0));
    links = new CBlocksLinks();
    defaultFontName = u"Times New Roman";
    colorSystem = new CColorSystem(static_cast<IUndoable*>(this));
    colorSystem->Advise(static_cast<IColorSystemNotification*>(this), 0);
    // The colour system is attached before the page subscribes to the background colour, so
    // attaching cannot call back into the half-built page through that subscription.
    backgroundColor->AttachColorSystem(colorSystem.Ptr());
    backgroundColor->Advise(static_cast<IColorInfoNotification*>(this), 0);
}

CShellLayout::~CShellLayout()
{
    // Both objects are counted and may outlive the page if someone else holds them. The page must
    // therefore withdraw as their listener, or they would later call a destroyed object.
    if (backgroundColor) {
        backgroundColor->Unadvise(static_cast<IColorInfoNotification*>(this));
        backgroundColor->AttachColorSystem(nullptr);
    }
    if (colorSystem) {
        colorSystem->Unadvise(static_cast<IColorSystemNotification*>(this));
    }
}

void CShellLayout::Initialize()
{
    // A page is initialised once, either here or by InitializeForReading; a second call of either
    // one fails this check.
    KV_ASSERT(!blocks && !families);
    blocks = new CShellBlocks(this);
    families = new CBlocksFamilies(this);
    // IsInitialized turns true only with this call, so code run while the families are being
    // constructed cannot use GetBlocks yet.
    families->SetInitialized();
}

CShellLayout* CheckShellLayout(ILayout* page)
{
    CShellLayout* shell = page != nullptr ? page->AsShellLayout() : nullptr;
    if (shell == nullptr) {
        KV::CastError(__LINE__);
    }
    return shell;
}

void CShellLayout::InitializeForReading()
{
    KV_ASSERT(!blocks && !families);
    blocks = new CShellBlocks(this);
    families = new CBlocksFamilies(this, CBlocksFamilies::CBuildOnFirstNeed{});
    families->SetInitialized();
}

bool CShellLayout::IsInitialized() const
{
    return blocks && families && families->IsInitialized();
}

IBlocks* CShellLayout::GetBlocks()
{
    KV_ASSERT(IsInitialized());
    return blocks.Ptr();
}

CBlocksFamilies* CShellLayout::GetFamilies() const
{
    // Weaker than the check in GetBlocks: the families object only has to exist, it need not be
    // marked initialised.
    KV_ASSERT(families);
    return families.Ptr();
}

void CShellLayout::AdviseBlocksLinks()
{
    KV_ASSERT(IsInitialized());
    blocks->Advise(links.Ptr(), 0);
}

void CShellLayout::SetUndoStack(IUndoStack* stack)
{
    KV_ASSERT(IsInitialized());
    // The page's own setters record on the stack kept by the base class; the block list, families
    // and links each need it handed to them. The colour system is absent here because it was given
    // the page itself as its undoable object.
    CUndoableImpl::SetUndoStack(stack);
    blocks->SetUndoStack(stack);
    families->SetUndoStack(stack);
    links->SetUndoStack(stack);
}

// Setters --------------------------------------------------------------------------

bool CShellLayout::SetSize(const KV::CSize& newSize)
{
    if (newSize == size) {
        return true;
    }
    KV_ASSERT(newSize.cx >= 1 && newSize.cy >= 1);
    // A page the view could not show at any zoom is refused before it exists.
    if (newSize.cx > MaxPageSide || newSize.cy > MaxPageSide) {
        // Raised before the undo group opens, so a refused size leaves neither an undo event nor a
        // changed page.
        KV::GenerateCheck(KV::CError("ERR_PAGE_TOO_LARGE"), KV::UnicodeStr(MaxPageSide));
    }
    // The group stays open until the listeners have voted, so whatever they record on this stack
    // joins the resize in one undo step.
    CUndoGroupGuard group(GetUndoStack());
    const KV::CSize oldSize = size;
    if (IUndoStack* stack = GetUndoStack()) {
        stack->AddEvent(KV::CPtr<IUndoEvent>(new CLayoutResizeUndoEvent(this, oldSize)).Ptr());
    }
    size = newSize;
    // Rebuilt before the vote, so a listener that asks for the description already gets the one
    // for the new size.
    UpdateDescription();
    // The new size is in place when the listeners vote. A refusal is only passed on to the caller;
    // nothing here puts the old size back.
    return Vote([&](ILayoutNotification* listener) { return listener->OnSizeChanged(this, oldSize); });
}

void CShellLayout::SetResolution(int newResolution)
{
    if (newResolution == resolution) {
        return;
    }
    // Below this resolution the view has no zoom that shows the page.
    if (newResolution < MinPageResolution) {
        KV::GenerateCheck(KV::CError("ERR_PAGE_RESOLUTION_TOO_LOW"), KV::UnicodeStr(MinPageResolution));
    }
    // The snapshot is taken from the page, so it has to come before the assignment, while the old
    // resolution is still there.
    PushLayoutSnapshot(this);
    const int oldResolution = resolution;
    resolution = newResolution;
    Notify([&](ILayoutNotification* listener) { listener->OnResolutionChanged(this, oldResolution); });
}

void CShellLayout::SetMargins(const KV::CRect& newMargins)
{
    if (newMargins == margins) {
        return;
    }
    CUndoGroupGuard group(GetUndoStack());
    if (IUndoStack* stack = GetUndoStack()) {
        // The event receives only the page, not the old margins, so it must be built before they
        // are overwritten. The name setter depends on the same order.
        stack->AddEvent(KV::CPtr<IUndoEvent>(new CLayoutMarginsChangeUndoEvent(this)).Ptr());
    }
    margins = newMargins;
    // Work margins set separately through SetWorkMargins are overwritten here. Setting equal
    // margins returns earlier and leaves them alone.
    workMargins = newMargins;
    Notify([&](ILayoutNotification* listener) { listener->OnLayoutChanged(this); });
}

void CShellLayout::SetName(const KV::CUnicodeString& newName)
{
    if (newName == name) {
        return;
    }
    CUndoGroupGuard group(GetUndoStack());
    if (IUndoStack* stack = GetUndoStack()) {
        stack->AddEvent(KV::CPtr<IUndoEvent>(new CLayoutNameChangeUndoEvent(this)).Ptr());
    }
    const KV::CUnicodeString oldName = name;
    name = newName;
    Notify([&](ILayoutNotification* listener) { listener->OnNameChanged(this, oldName); });
}

// Must run before the value changes, since the event gets its old state from the page. The group
// closes on return, so it does not cover the change itself or what listeners do afterwards.
void CShellLayout::recordColorSettings()
{
    if (IUndoStack* stack = GetUndoStack()) {
        CUndoGroupGuard group(stack);
        stack->AddEvent(KV::CPtr<IUndoEvent>(new CLayoutColorSettingsChangeUndoEvent(this)).Ptr());
    }
}

void CShellLayout::notifyColorsChanged()
{
    Notify([&](ILayoutNotification* listener) { listener->OnColorsChanged(this); });
}

void CShellLayout::SetBackgroundInsideMargins(int value)
{
    if (value == backgroundInsideMargins) {
        return;
    }
    recordColorSettings();
    backgroundInsideMargins = value;
    notifyColorsChanged();
}

void CShellLayout::SetDefaultFont(const KV::CUnicodeString& fontName, int fontSize)
{
    KV_ASSERT(fontSize > 0);
    defaultFontName = fontName;
    defaultFontSize = fontSize;
}

void CShellLayout::SetOccurs(int minimum, int maximum)
{
    minOccurs = minimum;
    maxOccurs = maximum;
}

// One event covers both the occurrences and the default font, so ChangeOccurs and
// ChangeDefaultFont share it. Both call it before storing, as it reads the old values from the
// page.
void CShellLayout::recordPageDefaults()
{
    if (IUndoStack* stack = GetUndoStack()) {
        stack->AddEvent(KV::CPtr<IUndoEvent>(new CLayoutPageDefaultsUndoEvent(this)).Ptr());
    }
}

void CShellLayout::ChangeOccurs(int minimum, int maximum)
{
    if (minimum == minOccurs && maximum == maxOccurs) {
        return;
    }
    recordPageDefaults();
    SetOccurs(minimum, maximum);
}

void CShellLayout::ChangeDefaultFont(const KV::CUnicodeString& fontName, int fontSize)
{
    if (fontName == defaultFontName && fontSize == defaultFontSize) {
        return;
    }
    recordPageDefaults();
    SetDefaultFont(fontName, fontSize);
}

void CShellLayout::SetColorSystemMode(int mode, bool convertColors)
{
    const TColorMode oldMode = colorSystem->GetMode();
    colorSystem->SetMode(mode);
    // The mode is read back instead of trusting the argument, so colours are converted only when
    // the colour system really ended up in another mode.
    if (convertColors && oldMode != colorSystem->GetMode()) {
        colorSystem->FireConvertColors(oldMode, colorSystem->GetMode());
    }
    UpdateDescription();
}

// The background colour reports its own changes in two steps: this call records the old state
// while it still holds, and OnColorInfoChanged then tells the page's listeners.
// SetBackgroundInsideMargins follows the same two steps directly.
void CShellLayout::OnColorInfoChanging(CColorInfo*)
{
    recordColorSettings();
}

void CShellLayout::OnColorInfoChanged(CColorInfo*)
{
    notifyColorsChanged();
}

// Unlike a change of the background colour, a change of mode makes the page record no event of its
// own.
void CShellLayout::OnColorModeChanging(CColorSystem*, TColorMode) {}

void CShellLayout::OnColorModeChanged(CColorSystem*, TColorMode)
{
    notifyColorsChanged();
}

void CShellLayout::OnConvertColors(CColorSystem*, TColorMode, TColorMode) {}

// Colours ---------------------------------------------------------------------------

CColorInfo* CShellLayout::GetBackgroundColorInfo() const
{
    KV_ASSERT(backgroundColor);
    return backgroundColor.Ptr();
}

CColorInfo* CShellLayout::GetBackgroundColorObject() const
{
    return GetBackgroundColorInfo();
}

CColorSystem* CShellLayout::GetColorSystem() const
{
    KV_ASSERT(colorSystem);
    return colorSystem.Ptr();
}

int CShellLayout::GetColorSystemMode() const
{
    return GetColorSystem()->GetMode();
}

COLORREF CShellLayout::GetBackgroundColor(HDC dc) const
{
    return GetValueColor(dc, *GetColorSystem(), GetBackgroundColorInfo()->GetColor());
}

// Units and geometry ---------------------------------------------------------------

int CShellLayout::MetricToDots(int value) const
{
    // Metric values are hundredths of a millimetre, and an inch has 2540 of them: at 300 dots per
    // inch, 2540 gives 300 dots.
    return WinMulDiv(value, resolution, 2540);
}

int CShellLayout::DotsToMetric(int value) const
{
    // Converting there and back is not exact: 21000 becomes 2480 dots at 300 dots per inch, which
    // come back as 20997. Compare such values with a tolerance or after rounding; wholeMillimetres
    // turns 20997 into 210.
    return WinMulDiv(value, 2540, resolution);
}

KV::CRect* CShellLayout::ClampRect(KV::CRect* rect, const KV::CSize& minSize) const
{
    KV_ASSERT(rect != nullptr && size.cx > 0 && size.cy > 0);
    KV::CRect& r = *rect;
    // The minimum size is applied first, growing to the right and downwards, and the result is
    // then moved into the page. On a page 1000 wide with a minimum of 100, 950..980 grows to
    // 950..1050 and is shifted to 900..1000.
    if (r.Width() < minSize.cx) {
        r.right = r.left + minSize.cx;
    }
    if (r.Height() < minSize.cy) {
        r.bottom = r.top + minSize.cy;
    }
    // The page wins over the minimum size: anything wider than the page becomes exactly as wide.
    // In the other branches the width fits, so a single shift brings both edges inside.
    if (r.Width() > size.cx) {
        r.left = 0;
        r.right = size.cx;
    } else if (r.left < 0) {
        r.OffsetRect(-r.left, 0);
    } else if (r.right > size.cx) {
        r.OffsetRect(size.cx - r.right, 0);
    }
    if (r.Height() > size.cy) {
        r.top = 0;
        r.bottom = size.cy;
    } else if (r.top < 0) {
        r.OffsetRect(0, -r.top);
    } else if (r.bottom > size.cy) {
        r.OffsetRect(0, size.cy - r.bottom);
    }
    return rect;
}

void CShellLayout::FitRegionInPage(CRegion& region, const KV::CSize& minSize) const
{
    const KV::CRect bounds = GetRegionBoundingRect(region);
    KV::CRect clamped = bounds;
    ClampRect(&clamped, minSize);
    // The region is moved as a whole and then cut, so its shape survives where it fits. On a page
    // 1000 wide, 900..1100 moves to 800..1000 uncut, while 100..1300 moves to 0..1200 and is cut
    // to 0..1000. A region below the minimum size is not enlarged, only placed so that the minimum
    // would fit.
    OffsetRegion(KV::CPoint(clamped.left - bounds.left, clamped.top - bounds.top), region);
    IntersectRegionWithRect(region, clamped);
}

// Paper and description --------------------------------------------------------------

void CShellLayout::GetPaperSize(int& paperId, bool& landscape) const
{
    const KV::CSize metric(DotsToMetric(size.cx), DotsToMetric(size.cy));
    if (!FindPaperSizeId(metric, paperId, landscape)) {
        paperId = 0;
    }
    // Replaces the orientation found by the lookup, so it is right for custom sizes too. A square
    // page counts as portrait.
    landscape = size.cy < size.cx;
}

void CShellLayout::ApplyPaperToPrinter() const
{
    int paperId = 0;
    bool landscape = false;
    GetPaperSize(paperId, landscape);
    SetPrintDeviceMode(landscape ? 1 : 0, paperId);
}

void CShellLayout::UpdateDescription()
{
    const int language = KV::GetCurrentLanguageCode();
    const int mode = GetColorSystemMode();
    // The flag is needed because the remembered values mean nothing before the first build.
    // Anything new that the text depends on must be compared here and stored below, or the
    // description goes stale.
    if (described && language == describedLanguage && size == describedSize && resolution == describedResolution
        && mode == describedMode) {
        return;
    }
    int paperId = 0;
    bool landscape = false;
    GetPaperSize(paperId, landscape);
    const KV::CUnicodeString orientation = landscape ? MsgLandscape.UnicodeStr() : MsgPortrait.UnicodeStr();
    const int widthMm = wholeMillimetres(DotsToMetric(size.cx));
    const int heightMm = wholeMillimetres(DotsToMetric(size.cy));
    // The page format text has four placeholders: paper, orientation, width, height.
    KV::CUnicodeString format = MsgPageFormat.UnicodeStr();
    // SubstParam is given only three values below, so the fourth placeholder is filled in by hand
    // first.
    format.Replace(KV::CUnicodeString(u"%4"), KV::UnicodeStr(heightMm));
    description = KV::SubstParam(format, PaperSizeName(paperId), orientation, KV::UnicodeStr(widthMm));
    const KV::CUnicodeString style = FormStyleName(mode);
    // A mode without a style name gives an empty text; the description then starts with the paper,
    // without a stray comma.
    if (!style.IsEmpty()) {
        description = style + u", " + description;
    }
    // Marked only once the text is complete, so an error raised on the way does not record the new
    // state as described.
    described = true;
    describedLanguage = language;
    describedSize = size;
    describedResolution = resolution;
    describedMode = mode;
}

// The form page ------------------------------------------------------------------------

CFormLayout::CFormLayout(CFormFile* owner) : CShellLayout(owner)
{
    // A new page starts with the current user as its author; SetAuthor can replace it.
    author = KV::GetUserNameW();
}

// Names -----------------------------------------------------------------------------------

KV::CUnicodeString PaperSizeName(int paperId)
{
    // The paper identifier is the index, so the order must agree with the identifiers GetPaperSize
    // answers: 0 is custom, 4 is A4. A new paper needs an entry here and a higher bound below.
    static const char* const names[] = {
        "MSG_VM_PAPER_SIZE_CUSTOM",
        "MSG_VM_PAPER_SIZE_LETTER",
        "MSG_VM_PAPER_SIZE_LEGAL",
        "MSG_VM_PAPER_SIZE_A3",
        "MSG_VM_PAPER_SIZE_A4",
        "MSG_VM_PAPER_SIZE_A5",
    };
    if (paperId < 0 || paperId > 5) {
        KV_INTERNAL_ERROR();
    }
    return KV::MessageText(names[paperId]);
}

KV::CUnicodeString FormStyleName(int mode)
{
    static const char* const names[] = {"MSG_VM_STATUSBAR_FORMSTYLE_DROPOUT",
        "MSG_VM_STATUSBAR_FORMSTYLE_BLACK_WHITE", "MSG_VM_STATUSBAR_FORMSTYLE_ORANGE",
        "MSG_VM_STATUSBAR_FORMSTYLE_RED", "MSG_VM_STATUSBAR_FORMSTYLE_GREEN", "MSG_VM_STATUSBAR_FORMSTYLE_COLOR"};
    if (mode < 0 || mode > 5) {
        // More lenient than PaperSizeName, which treats an unknown identifier as an internal
        // error; UpdateDescription relies on the empty answer.
        return KV::CUnicodeString();
    }
    return KV::MessageText(names[mode]);
}

// Print settings -------------------------------------------------------------------------

void RegisterPrintDeviceMode(IPrintDeviceMode* target)
{
    printDeviceMode = target;
}

void SetPrintDeviceMode(int landscape, int paperId)
{
    // Checked before looking for a target, so a wrong value is reported even when no print
    // settings are registered.
    if (landscape != 0 && landscape != 1) {
        KV_INTERNAL_ERROR();
    }
    if (printDeviceMode != nullptr) {
        printDeviceMode->SetPrintDeviceMode(landscape, paperId);
    }
}
