// The controls pane: the windowless controls, their wrapping, highlight and
// icons, and the panes' painting, mouse handling and layouts.
#include "Dialogs/Elements/ControlsPane.h"

#include "Dialogs/Elements/AddGUITools.h"
#include "Dialogs/Elements/AlphaFill.h"
#include "Form/GdiObjectsStorage.h"
#include "Shared/SystemInfo.h"
#include "kv/Errors.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

// Draws and drives child elements that have no window of their own, inside one pane window that
// owns them. The pane's layout gives each element a rectangle in scrolled coordinates; the element
// passes it on to its text and icon parts, which wrap, centre and invalidate. Painting offsets the
// device context by the scroll position and lets the elements draw themselves in list order. Mouse
// moves and idle time refresh the hot flag, and a release over a hot, enabled element posts the
// notification and then moves the pane's single selection. Fonts must be set before texts, and
// images before the element is added, because adding lays out at once.
const UINT WM_ControlsPaneControlSelected = RegisterWindowMessageW(u"WM_ControlsPaneControlSelected");

namespace {

// The highlight's colours of one state.
struct CHighlightColors {
    COLORREF border;
    // Used in place of the two gradients when the target has 8 bits per pixel or fewer.
    COLORREF flat;
    // The upper pair shades the top half from its upper edge to the middle, the lower pair the
    // rest.
    COLORREF upperTop;
    COLORREF upperBottom;
    COLORREF lowerTop;
    COLORREF lowerBottom;
};
// COLORREF values read 0x00BBGGRR: the border 0x99CEDB is red 0xDB, green 0xCE, blue 0x99.
constexpr CHighlightColors HotColors{0x99CEDB, 0x9EE6FE, 0xBAFDFF, 0xBAEFFF, 0x71DBFF, 0xA2E9FF};
constexpr CHighlightColors CheckedColors{0x668EA7, 0x6BCEFE, 0xB7DBF8, 0x8FD2FA, 0x57C1FE, 0x9BE9FE};

// Blue, not red, because the highest byte of the three is the blue one.
constexpr COLORREF HotTextColor = 0xFF0000;
constexpr COLORREF CaptionBandColor = 0xEEE7DD;

// The bold message font (texts, captions) and the message font (buttons).
HFONT textFont()
{
    // The handle is borrowed: text containers store it and never delete it. The stock font stands
    // in so that SetFont does not get a null handle from an unset system font.
    const WEX::CFont& font = GetSystemFonts()[CSystemFonts::MenuBoldFont];
    return font.IsNull() ? static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)) : font.GetSafeHandle();
}

HFONT buttonFont()
{
    const WEX::CFont& font = GetSystemFonts()[CSystemFonts::MenuFont];
    return font.IsNull() ? static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)) : font.GetSafeHandle();
}

HCURSOR storeCursor(bool button)
{
    // Enabled buttons ask with true; texts, disabled buttons and the bare pane ask with false.
    GdiObjectsStorage& store = GetGdiObjectsStorage();
    return button ? store.GetCursor1628().GetSafeHandle() : store.GetCursor108().GetSafeHandle();
}

KV::CRect shrunk(KV::CRect rect, int by)
{
    rect.DeflateRect(by, by);
    return rect;
}

// Rounded half away from zero.
int roundHalfAway(double value)
{
    return static_cast<int>(std::lround(value));
}

} // namespace

// ----- CBaseControl ---------------------------------------------------------------------------

CBaseControl::CBaseControl(CBaseControlsPane* owner, int id) : owner(owner), id(id)
{
    KV_ASSERT(owner != nullptr);
}

void CBaseControl::SetRect(const KV::CRect& value)
{
    // Relayouts run at each resize and each added control, so an unchanged rectangle is not stored
    // or invalidated again here.
    if (value != rect) {
        rect = value;
        Invalidate();
    }
}

void CBaseControl::SetHot(bool on)
{
    // The comparison matters because Redraw paints synchronously; setting the same state again
    // must cost no paint.
    if (on != hot) {
        hot = on;
        Redraw();
    }
}

void CBaseControl::SetEnabled(bool on)
{
    if (on != enabled) {
        enabled = on;
        Redraw();
    }
}

void CBaseControl::SetChecked(bool on)
{
    if (on != checked) {
        checked = on;
        Redraw();
    }
}

KV::CRect CBaseControl::ClientRect() const
{
    // Turns layout into client coordinates: with the pane scrolled down by 100, a top of 120
    // becomes 20.
    KV::CRect client = rect;
    const POINT scroll = owner->GetScrollPosition();
    client.OffsetRect(-scroll.x, -scroll.y);
    return client;
}

void CBaseControl::Invalidate()
{
    // Controls can be changed before the pane has a window. The test is essential, as
    // InvalidateRect with a null window would repaint all windows on the screen.
    if (owner->GetSafeHwnd() == nullptr) {
        return;
    }
    const RECT client = ClientRect();
    ::InvalidateRect(owner->GetSafeHwnd(), &client, TRUE);
}

void CBaseControl::Redraw()
{
    Invalidate();
    // UpdateWindow runs the pane's OnPaint inside this call, so callers must have stored the new
    // state before they call Redraw.
    if (owner->GetSafeHwnd() != nullptr) {
        owner->UpdateWindow();
    }
}

void CBaseControl::UpdateHover()
{
    // Hot while the cursor is over the control inside its (visible) pane.
    POINT cursor{};
    bool over = false;
    // Asks for the live cursor position instead of taking one from a message, so it also works
    // from idle time, when there is no mouse message.
    if (owner->GetSafeHwnd() != nullptr && owner->IsWindowVisible() && ::GetCursorPos(&cursor)) {
        ::ScreenToClient(owner->GetSafeHwnd(), &cursor);
        const RECT paneClient = owner->GetClientRect();
        // Both tests are needed: a control scrolled partly out of view has a rectangle reaching
        // beyond the pane, and the cursor there must not make it hot.
        over = KV::CRect(paneClient).PtInRect(KV::CPoint(cursor.x, cursor.y)) &&
               ClientRect().PtInRect(KV::CPoint(cursor.x, cursor.y));
    }
    if (over != IsHot()) {
        SetHot(over);
    }
}

// ----- Text --------------------------------------------------------------------------------

void CBaseTextContainer::SetFont(HFONT value)
{
    KV_ASSERT(value != nullptr);
    // Does not wrap again: SetText and SetTextRect do, and both require a font, so the
    // constructors set the font first.
    font = value;
    control.Invalidate();
}

void CBaseTextContainer::SetText(const KV::CUnicodeString& text)
{
    KV_ASSERT(font != nullptr);
    // The words are kept so that a later SetTextRect can wrap them again without the original
    // text.
    SplitStringByChar(text, u' ', words);
    Wrap();
    control.Invalidate();
}

void CBaseTextContainer::SetTextRect(const KV::CRect& rect)
{
    KV_ASSERT(font != nullptr);
    textRect = rect;
    Wrap();
    control.Invalidate();
}

SIZE CBaseTextContainer::Measure(const KV::CUnicodeString& text) const
{
    WEX::CWindowDC dc(control.GetOwner()->GetSafeHwnd());
    // The extent depends on the selected font, so measuring must use the same font that DrawLines
    // renders with.
    WEX::CGdiObjectSwitcher selected(dc, font);
    SIZE size{0, 0};
    const BOOL measured = ::GetTextExtentPoint32W(dc, text.Ptr(), text.Length(), &size);
    KV_ASSERT(measured != FALSE);
    return size;
}

int CBaseTextContainer::GetLineHeight() const
{
    KV_ASSERT(font != nullptr);
    // The 4 extra pixels are not part of the wrapped lines, which use the bare extent; Wrap's
    // centring shares them out. A font 16 high gives 20, so a single line gets 2 above and 2
    // below.
    return Measure(u" ").cy + 4;
}

void CBaseTextContainer::Wrap()
{
    // Fills lines by greedy wrapping. In a rectangle 100 wide, if two words joined measure 90 and
    // three measure 120, the first two make a line and the third starts the next.
    lines.SetSize(0);
    lineRects.SetSize(0);
    int y = textRect.top;
    KV::CUnicodeString current;
    SIZE extent{0, 0};
    const auto emitLine = [&] {
        // Closes the current line at y and moves y to its bottom. The right edge is cut at the
        // rectangle for a word wider than it.
        KV::CRect line(textRect.left, y, std::min(textRect.right, static_cast<int>(textRect.left + extent.cx)), y + extent.cy);
        // The line is still added, with zero height, so that lines and lineRects stay parallel as
        // DrawLines asserts. With a text rectangle 20 high and lines of 16, the second would end
        // at 32 and is collapsed.
        if (line.bottom > textRect.bottom) {
            line.bottom = line.top; // below the rectangle: not drawn
        }
        lines.Add(current);
        lineRects.Add(line);
        y = line.bottom;
    };
    for (int i = 0; i < words.Size(); ++i) {
        KV::CUnicodeString candidate = current;
        if (!current.IsEmpty()) {
            candidate += u" ";
        }
        candidate += words[i];
        const SIZE candidateExtent = Measure(candidate);
        // An empty current line takes a word of any width; without that test, an overlong first
        // word would put out an empty line before it.
        if (!current.IsEmpty() && textRect.Width() < candidateExtent.cx) {
            emitLine();
            current = words[i];
            extent = Measure(current);
        } else {
            current = candidate;
            extent = candidateExtent;
        }
    }
    // The loop puts out a line only when the next word does not fit, so the last one is still
    // pending here.
    if (!current.IsEmpty()) {
        emitLine();
    }
    // Moves the whole block down by half the space left: 20 high with one line of 16 gives 2, and
    // 5 pixels left give 3. Nothing moves when there is no space.
    const int centring = roundHalfAway((textRect.bottom - y) / 2.0);
    if (centring > 0) {
        for (int i = 0; i < lineRects.Size(); ++i) {
            lineRects[i].OffsetRect(0, centring);
        }
    }
}

void CBaseTextContainer::DrawLines(HDC dc) const
{
    KV_ASSERT(font != nullptr && lines.Size() == lineRects.Size());
    for (int i = 0; i < lines.Size(); ++i) {
        const KV::CRect& rect = lineRects[i];
        // The lines share one font and so one height: once a line has not fitted, those after it
        // do not fit either.
        if (rect.IsRectEmpty()) {
            break;
        }
        // Rendered on white and combined with SRCAND: only the glyphs darken
        // what lies below (the highlight stays).
        WEX::CBitmap line;
        RenderTextLine(SIZE{rect.Width(), rect.Height()}, line, lines[i], font, GetTextColor());
        WEX::CMemoryDC memory(dc);
        WEX::CGdiObjectSwitcher selected(memory, line.GetSafeHandle());
        ::BitBlt(dc, rect.left, rect.top, rect.Width(), rect.Height(), memory, 0, 0, SRCAND);
    }
}

COLORREF CBaseTextContainer::TextColorOf(const CBaseControl& control)
{
    // Tested before hot, because SetEnabled leaves the hot flag alone and a control can be
    // disabled under the cursor.
    if (!control.IsEnabled()) {
        return ::GetSysColor(COLOR_GRAYTEXT);
    }
    return control.IsHot() ? HotTextColor : ::GetSysColor(COLOR_WINDOWTEXT);
}

// ----- Highlight ------------------------------------------------------------------------------

void CBaseButtonContainer::DrawHighlight(HDC dc, int depth) const
{
    if (!control.IsChecked() && !control.IsHot()) {
        return;
    }
    // Checked wins over hot, so hovering over the selected button does not change its highlight.
    const CHighlightColors& colors = control.IsChecked() ? CheckedColors : HotColors;
    // In layout coordinates, so the device context must already carry the pane's scroll offset, as
    // it does in OnPaint.
    const KV::CRect rect = control.GetRect();
    const int width = rect.Width();
    const int height = rect.Height();
    if (width <= 0 || height <= 0) {
        return;
    }
    if (depth < 0) {
        depth = ::GetDeviceCaps(dc, BITSPIXEL);
    }
    WEX::CMemoryDC memory(dc);
    WEX::CBitmap picture;
    if (!picture.CreateCompatibleBitmap(dc, width, height)) {
        KV::GenerateCheck(KV::CError("ERR_NO_GDI_RESOURCE"));
    }
    // The existing pixels are copied in first. The whole rectangle is copied back at the end, and
    // the corners outside the rounded region must still show what lay below.
    WEX::CGdiObjectSwitcher selected(memory, picture.GetSafeHandle());
    ::BitBlt(memory, 0, 0, width, height, dc, rect.left, rect.top, SRCCOPY);
    WEX::CRgn rounded;
    // The region leaves out its right and bottom edges, hence the 1 added to each: a button 100
    // wide needs 101 to cover its last column.
    rounded.Attach(::CreateRoundRectRgn(0, 0, width + 1, height + 1, 3, 3));
    ::SelectClipRgn(memory, rounded);
    if (depth > 8) {
        // An odd height gives the upper half the extra row: 25 splits into 13 and 12, with no gap
        // between the gradients.
        const int middle = roundHalfAway(height / 2.0);
        FillGradientAlpha(memory, RECT{0, 0, width, middle}, AlphaColor(colors.upperTop, 255), AlphaColor(colors.upperBottom, 255));
        FillGradientAlpha(memory, RECT{0, middle, width, height}, AlphaColor(colors.lowerTop, 255), AlphaColor(colors.lowerBottom, 255));
    } else {
        WEX::FillSolidRect(memory, RECT{0, 0, width, height}, colors.flat);
    }
    ::SelectClipRgn(memory, nullptr);
    // The frame comes after the fill, which would otherwise cover it.
    WEX::CBrush border(colors.border);
    ::FrameRgn(memory, rounded, border, 1, 1);
    ::BitBlt(dc, rect.left, rect.top, width, height, memory, 0, 0, SRCCOPY);
}

// ----- Icon -------------------------------------------------------------------------------

void CBaseIconContainer::SetImage(const WEX::CImageList* list, int value)
{
    KV_ASSERT(list != nullptr);
    // Only the pointer is kept, so the list must outlive its use by this control.
    images = list;
    index = value;
    // Cached for the layouts, which read it through GetIconSize. Setting an image does not lay out
    // again, so set it before adding the control to a pane.
    iconSize = list->GetIconSize();
    control.Invalidate();
}

void CBaseIconContainer::SetIconRect(const KV::CRect& rect)
{
    KV_ASSERT(!rect.IsRectEmpty());
    iconRect = rect;
    control.Invalidate();
}

void CBaseIconContainer::DrawIcon(HDC dc) const
{
    // The initial index of -1 and any index past the end draw nothing and are not treated as
    // errors.
    if (images == nullptr || index < 0 || index >= images->GetImageCount()) {
        return;
    }
    // Centres the image: a 16-pixel icon in a rectangle 24 wide starts 4 pixels from its left
    // edge.
    const POINT at{iconRect.left + (iconRect.Width() - iconSize.cx) / 2, iconRect.top + (iconRect.Height() - iconSize.cy) / 2};
    if (!control.IsEnabled()) {
        WEX::DrawAlphaDisabled(*images, dc, index, at);
    } else if (control.IsHot()) {
        WEX::DrawAlphaHot(*images, dc, index, at);
    } else {
        WEX::DrawAlpha(*images, dc, index, at);
    }
}

// ----- The controls --------------------------------------------------------------------------

CStaticTextControl::CStaticTextControl(CBaseControlsPane* owner, const KV::CUnicodeString& text)
    : CBaseControl(owner, 0), CBaseTextContainer(static_cast<CBaseControl&>(*this))
{
    // Texts carry the id 0, the same value the notification uses for no earlier selection.
    SetFont(textFont());
    if (!text.IsEmpty()) {
        SetText(text);
    }
}

void CStaticTextControl::SetRect(const KV::CRect& rect)
{
    CBaseControl::SetRect(rect);
    SetTextRect(rect);
}

int CStaticTextControl::GetHeight(int) const
{
    return GetLineHeight();
}

HCURSOR CStaticTextControl::GetCursor() const
{
    return storeCursor(false);
}

void CStaticTextControl::DrawImpl(HDC dc)
{
    // The background must come first, since the text is combined with the pixels already there.
    DrawBackground(dc);
    DrawLines(dc);
}

CCaptionTextControl::CCaptionTextControl(CBaseControlsPane* owner) : CStaticTextControl(owner) {}

void CCaptionTextControl::SetRect(const KV::CRect& rect)
{
    CBaseControl::SetRect(rect);
    KV::CRect band = rect;
    // The text stays in the upper band, with the same height that DrawBackground fills; the strip
    // below holds only the gradient.
    band.bottom = band.top + GetLineHeight();
    SetTextRect(band);
}

int CCaptionTextControl::GetHeight(int) const
{
    const int line = GetLineHeight();
    // Adds a tenth of the line for the gradient strip, at least 1 pixel: a line of 24 gives 24 + 2
    // = 26.
    return line + std::max(1, roundHalfAway(line * 0.1));
}

void CCaptionTextControl::DrawBackground(HDC dc)
{
    const KV::CRect rect = GetRect();
    const RECT band{rect.left, rect.top, rect.right, rect.top + GetLineHeight()};
    // With ETO_OPAQUE and no characters, ExtTextOutW just fills the band with the background
    // colour. The old colour is put back because the other controls draw on the same device
    // context.
    const COLORREF oldBack = ::SetBkColor(dc, CaptionBandColor);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &band, u"", 0, nullptr);
    ::SetBkColor(dc, oldBack);
    FillGradientAlpha(dc, RECT{rect.left, band.bottom, rect.right, rect.bottom}, AlphaColor(0xC0C0C0, 255),
        AlphaColor(0xFFFFFF, 255));
}

CTextButtonControl::CTextButtonControl(CBaseControlsPane* owner, int id, const KV::CUnicodeString& text)
    : CBaseControl(owner, id), CBaseTextContainer(static_cast<CBaseControl&>(*this)),
      CBaseButtonContainer(static_cast<CBaseControl&>(*this))
{
    SetFont(buttonFont());
    if (!text.IsEmpty()) {
        SetText(text);
    }
}

void CTextButtonControl::SetRect(const KV::CRect& rect)
{
    // An empty rectangle is ignored and the control keeps its previous place.
    if (rect.IsRectEmpty()) {
        return;
    }
    // Must precede the base call: the text's invalidation still sees the old rectangle and so
    // marks the place being left, then the base class marks the new one.
    SetTextRect(shrunk(rect, 2));
    CBaseControl::SetRect(rect);
}

int CTextButtonControl::GetHeight(int) const
{
    // Makes up for the 2 pixels that SetRect takes off above and below, leaving the text one full
    // line height. The width is ignored, so room is asked for one line only.
    return GetLineHeight() + 4;
}

HCURSOR CTextButtonControl::GetCursor() const
{
    return storeCursor(IsEnabled());
}

void CTextButtonControl::DrawImpl(HDC dc)
{
    // The highlight overwrites its whole rectangle, so it has to be drawn before the text.
    DrawHighlight(dc);
    DrawLines(dc);
}

CIconTextButtonControl::CIconTextButtonControl(CBaseControlsPane* owner, int id, const KV::CUnicodeString& text)
    : CBaseControl(owner, id), CBaseTextContainer(static_cast<CBaseControl&>(*this)),
      CBaseButtonContainer(static_cast<CBaseControl&>(*this)), CBaseIconContainer(static_cast<CBaseControl&>(*this))
{
    // The pane's window handle is read once here, so create the pane's window before constructing
    // this control.
    toolTip.Create(owner->GetSafeHwnd(), WS_POPUP);
    SetFont(buttonFont());
    if (!text.IsEmpty()) {
        SetText(text);
    }
}

void CIconTextButtonControl::RegisterTip()
{
    const HWND pane = GetOwner()->GetSafeHwnd();
    // The tool is removed and added again so that it takes the new text and rectangle. The id 1
    // can be the same in all controls, since each has a tip window of its own.
    if (toolTip.HasTool(pane, 1)) {
        toolTip.DelTool(pane, 1);
    }
    // An empty text therefore leaves the control without a tip.
    if (!tipText.IsEmpty() && pane != nullptr) {
        toolTip.AddTool(pane, tipText, ClientRect(), 1);
    }
}

void CIconTextButtonControl::SetTipText(const KV::CUnicodeString& text)
{
    if (text != tipText) {
        tipText = text;
        RegisterTip();
    }
}

void CIconTextButtonControl::SetRect(const KV::CRect& rect)
{
    if (rect.IsRectEmpty()) {
        return;
    }
    const KV::CRect inner = shrunk(rect, 2);
    // For a control 200 by 24 at the origin and a 16-pixel icon, the icon gets x from 2 to 18 and
    // the text starts at 21. Without an image the width is 0 and SetIconRect's assertion fails, so
    // SetImage has to come before the layout.
    const KV::CRect icon(inner.left, inner.top, inner.left + GetIconSize().cx, inner.bottom);
    SetIconRect(icon);
    SetTextRect(KV::CRect(icon.right + 3, rect.top, rect.right, rect.bottom));
    CBaseControl::SetRect(rect);
    // Comes last because the tip's area is computed from the rectangle the base class has just
    // stored.
    RegisterTip();
}

int CIconTextButtonControl::GetHeight(int) const
{
    // The taller part decides: an icon of 16 beside a line of 20 gives 24, an icon of 32 gives 36.
    return std::max(static_cast<int>(GetIconSize().cy), GetLineHeight()) + 4;
}

HCURSOR CIconTextButtonControl::GetCursor() const
{
    return storeCursor(IsEnabled());
}

void CIconTextButtonControl::DrawImpl(HDC dc)
{
    DrawHighlight(dc);
    DrawIcon(dc);
    DrawLines(dc);
}

CIconButtonControl::CIconButtonControl(CBaseControlsPane* owner, int id)
    : CBaseControl(owner, id), CBaseButtonContainer(static_cast<CBaseControl&>(*this)),
      CBaseIconContainer(static_cast<CBaseControl&>(*this))
{
}

void CIconButtonControl::SetRect(const KV::CRect& rect)
{
    if (rect.IsRectEmpty()) {
        return;
    }
    // The icon is centred in the whole button. As with the text buttons, this runs before the base
    // call so that the old place is invalidated too.
    SetIconRect(rect);
    CBaseControl::SetRect(rect);
}

int CIconButtonControl::GetHeight(int) const
{
    // Used by the list layout; the icon layout sizes these buttons itself, from the icon times
    // 1.2.
    return GetIconSize().cy + 4;
}

HCURSOR CIconButtonControl::GetCursor() const
{
    return storeCursor(IsEnabled());
}

void CIconButtonControl::DrawImpl(HDC dc)
{
    DrawHighlight(dc);
    DrawIcon(dc);
}

// ----- The pane ----------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CBaseControlsPane, WEX::CFrameWindow)
    WEX::OnMessage<&CBaseControlsPane::OnPaint>(WM_PAINT),
    WEX::OnMessage<&CBaseControlsPane::OnSize>(WM_SIZE),
    WEX::OnMessage<&CBaseControlsPane::OnSetCursor>(WM_MOUSEMOVE),
    WEX::OnMessage<&CBaseControlsPane::OnLeftButtonDown>(WM_LBUTTONDOWN),
    WEX::OnMessage<&CBaseControlsPane::OnLeftButtonUp>(WM_LBUTTONUP),
WEX_END_MESSAGE_MAP()

CBaseControlsPane::~CBaseControlsPane()
{
    // The window goes first, so that no message can reach a handler that walks the controls while
    // they are being deleted.
    DestroyWindow();
    for (int i = 0; i < controls.Size(); ++i) {
        // The pane deletes what AddControl was given, so controls must be created with new and not
        // be deleted elsewhere.
        delete controls[i];
    }
}

bool CBaseControlsPane::Create(HWND parent, DWORD exStyle, DWORD style, const RECT& rect)
{
    // Static, so the window class is registered at the first creation and its name shared by later
    // panes.
    static const KV::CUnicodeString className = WEX::RegisterWindowClass(0);
    if (!CreateEx(exStyle, className.Ptr(), u"", style, rect, parent, 0)) {
        return false;
    }
    // Overwrites any earlier value, so SetNotificationWindow has to be called after Create.
    notificationWindow = parent;
    SetScrollWindow(GetSafeHwnd());
    return true;
}

KV::CRect CBaseControlsPane::ClientRect() const
{
    return KV::CRect(GetClientRect());
}

void CBaseControlsPane::AddControl(CBaseControl* control)
{
    KV_ASSERT(control != nullptr);
    controls.Add(control);
    // The layout asks the new control for its height right away, so its font and image must be set
    // by now.
    RecalcLayout();
}

int CBaseControlsPane::SelectById(int id)
{
    for (int i = 0; i < controls.Size(); ++i) {
        if (controls[i]->GetId() == id) {
            Select(i);
            // The index is returned even if the control found cannot be checked and the selection
            // stays as it was.
            return i;
        }
    }
    return -1;
}

void CBaseControlsPane::Select(int index)
{
    KV_ASSERT(index >= 0 && index < controls.Size());
    CBaseControl* control = controls[index];
    control->SetChecked(true);
    // Static texts report unchecked whatever was set, so they never become the selection. The
    // second test keeps a control that is selected again from being unchecked below.
    if (control->IsChecked() && control != selected) {
        // Looks the control up again by id and takes the first match, so ids should be unique
        // within a pane.
        EnsureVisible(control->GetId());
        if (selected != nullptr) {
            selected->SetChecked(false);
        }
        selected = control;
    }
}

void CBaseControlsPane::EnsureVisible(int id)
{
    CBaseControl* found = nullptr;
    for (int i = 0; i < controls.Size() && found == nullptr; ++i) {
        if (controls[i]->GetId() == id) {
            found = controls[i];
        }
    }
    KV_ASSERT(found != nullptr);
    const POINT scroll = GetScrollOffset();
    KV::CRect view = ClientRect();
    // Moves the view into layout coordinates: a pane 100 high scrolled by 50 shows 50 to 150, so a
    // control from 140 to 170 needs dy = 20.
    view.OffsetRect(scroll.x, scroll.y);
    const KV::CRect& rect = found->GetRect();
    int dx = 0;
    int dy = 0;
    if (rect.bottom > view.bottom) {
        dy = rect.bottom - view.bottom;
    }
    if (rect.right > view.right) {
        dx = rect.right - view.right;
    }
    // Tested after the bottom edge so that it wins when both edges stick out: the control's top is
    // then brought into view. Left and right work the same way.
    if (rect.top < view.top) {
        dy = rect.top - view.top;
    }
    if (rect.left < view.left) {
        dx = rect.left - view.left;
    }
    if (dx != 0 || dy != 0) {
        Scroll(dx, dy, true);
    }
}

LRESULT CBaseControlsPane::OnPaint(WPARAM, LPARAM)
{
    PAINTSTRUCT paint;
    const HDC dc = ::BeginPaint(GetSafeHwnd(), &paint);
    if (dc == nullptr) {
        return 0;
    }
    // Controls draw at their layout rectangles, so the scroll offset must be applied before
    // anything is drawn.
    PrepareDC(dc);
    if (!CanReadBackDC(dc)) {
        // Blending needs the pixels below; paint again when they can be read.
        ::EndPaint(GetSafeHwnd(), &paint);
        // BeginPaint has already validated the update region, so without this no new WM_PAINT
        // would follow for the skipped painting.
        Invalidate(true);
        return 0;
    }
    const POINT scroll = GetScrollOffset();
    KV::CRect area(paint.rcPaint);
    area.OffsetRect(scroll.x, scroll.y);
    EraseBackground(dc, area);
    for (int i = 0; i < controls.Size(); ++i) {
        KV::CRect visible = controls[i]->GetRect();
        // An empty paint area does not filter: all controls with a rectangle are then drawn.
        if (!area.IsRectEmpty()) {
            visible.IntersectRect(visible, area);
        }
        if (!visible.IsRectEmpty()) {
            controls[i]->Draw(dc);
        }
    }
    ::EndPaint(GetSafeHwnd(), &paint);
    return 0;
}

LRESULT CBaseControlsPane::OnSize(WPARAM, LPARAM)
{
    RecalcLayout();
    OnClientSize();
    return Default();
}

// The window layer sends no WM_SETCURSOR: the cursor and the hover follow
// each mouse move instead.
bool CBaseControlsPane::OnSetCursor(WPARAM, LPARAM point)
{
    const POINT scroll = GetScrollOffset();
    // The message gives client coordinates, while the control rectangles include the scroll
    // position.
    const KV::CPoint at(GET_X_LPARAM(point) + scroll.x, GET_Y_LPARAM(point) + scroll.y);
    HCURSOR cursor = storeCursor(false);
    for (int i = 0; i < controls.Size(); ++i) {
        if (controls[i]->GetRect().PtInRect(at)) {
            cursor = controls[i]->GetCursor();
            break;
        }
    }
    ::SetCursor(cursor);
    // Runs over all enabled controls, without stopping at the one hit, because the control the
    // cursor has just left must lose its highlight.
    for (int i = 0; i < controls.Size(); ++i) {
        if (controls[i]->IsEnabled()) {
            controls[i]->UpdateHover();
        }
    }
    return false;
}

void CBaseControlsPane::OnIdleUpdate()
{
    // Once the cursor has left the pane no more mouse moves arrive, so the last hot control is
    // cleared here.
    for (int i = 0; i < controls.Size(); ++i) {
        if (controls[i]->IsEnabled()) {
            controls[i]->UpdateHover();
        }
    }
    WEX::CFrameWindow::OnIdleUpdate();
}

// With the mouse captured, the release arrives here even when it happens outside the pane. The
// pressed control is not remembered; the one under the release counts.
bool CBaseControlsPane::OnLeftButtonDown(WPARAM, LPARAM)
{
    ::SetCapture(GetSafeHwnd());
    return false;
}

bool CBaseControlsPane::OnLeftButtonUp(WPARAM, LPARAM point)
{
    // A release whose press did not start in this pane finds no capture and selects nothing.
    if (::GetCapture() == GetSafeHwnd()) {
        const POINT scroll = GetScrollOffset();
        const KV::CPoint at(GET_X_LPARAM(point) + scroll.x, GET_Y_LPARAM(point) + scroll.y);
        for (int i = 0; i < controls.Size(); ++i) {
            CBaseControl* control = controls[i];
            if (!control->GetRect().PtInRect(at)) {
                continue;
            }
            // Refreshes the flag, which may be stale since the last move. Static texts stay unhot,
            // so clicking them has no effect.
            control->UpdateHover();
            if (control->IsEnabled() && control->IsHot()) {
                ::PostMessageW(notificationWindow, WM_ControlsPaneControlSelected, static_cast<WPARAM>(control->GetId()),
                    static_cast<LPARAM>(selected == nullptr ? 0 : selected->GetId()));
                // Comes after the post, whose lParam must still read the old selection. Clicking
                // the selected control again also posts, with both ids equal, but changes nothing
                // here.
                Select(i);
            }
            break;
        }
    }
    ::ReleaseCapture();
    return false;
}

// ----- Layouts ---------------------------------------------------------------------------------

void CListControlsPane::RecalcLayout()
{
    const KV::CRect client = ClientRect();
    int y = client.top + 2;
    for (int i = 0; i < GetControlCount(); ++i) {
        CBaseControl* control = GetControl(i);
        const int height = control->GetHeight(0);
        // With heights of 24 and 20, the controls stand at 2 to 26 and 28 to 48.
        control->SetRect(KV::CRect(client.left + 2, y, client.right - 2, y + height));
        y += height + 2;
    }
}

int CIconsControlsPane::layOut(const KV::CRect& client, int width)
{
    const int left = client.left + 2;
    const int top = client.top + 2;
    struct Cell {
        CBaseControl* control;
        SIZE size;
    };
    // Starts with one empty row so that rows.back() is valid from the first control on.
    std::vector<std::vector<Cell>> rows(1);
    int sum = 0;
    for (int i = 0; i < GetControlCount(); ++i) {
        CBaseControl* control = GetControl(i);
        // A control that is no icon button takes the full width, so the test below moves it, and
        // whatever follows it, to a new row.
        SIZE cell{width, control->GetHeight(0)};
        if (auto* icon = dynamic_cast<CIconButtonControl*>(control)) {
            // The product is truncated: an icon of 32 gets a cell of 38.
            cell = SIZE{static_cast<LONG>(icon->GetIconSize().cx * 1.2), static_cast<LONG>(icon->GetIconSize().cy * 1.2)};
        }
        // A cell that would fill the width exactly also wraps: at width 190, four cells of 38 make
        // 152 and the fifth reaches 190, so it starts a new row. The second test avoids an empty
        // row when one cell is wider than the pane.
        if (sum + cell.cx >= width && !rows.back().empty()) {
            rows.emplace_back();
            sum = 0;
        }
        rows.back().push_back(Cell{control, cell});
        sum += cell.cx;
    }
    int y = top;
    for (const std::vector<Cell>& row : rows) {
        int x = left;
        int tallest = 0;
        for (const Cell& cell : row) {
            cell.control->SetRect(KV::CRect(x, y, x + cell.size.cx, y + cell.size.cy));
            x += cell.size.cx;
            tallest = std::max(tallest, static_cast<int>(cell.size.cy));
        }
        // The next row starts below the tallest cell, so cells of different heights do not
        // overlap.
        y += tallest;
    }
    return y;
}

void CIconsControlsPane::RecalcLayout()
{
    const KV::CRect client = ClientRect();
    if (client.IsRectEmpty()) {
        return;
    }
    QScrollBar* bar = GetVerticalScrollBar();
    const int barWidth = bar != nullptr ? bar->sizeHint().width() : 0;
    // Laid out across the whole width first; rows taller than the pane are
    // laid out again beside the scroll bar, so that it covers no control.
    int y = layOut(client, client.Width() - 4);
    const bool scrolls = client.bottom < y;
    if (scrolls && barWidth > 0) {
        // Takes the new bottom, as narrower rows can need more height. With a pane 200 wide and a
        // bar of 16, the first pass uses 196 and this one 180.
        y = layOut(client, client.Width() - 4 - barWidth);
    }
    // Scrolling only when the rows are taller than the pane.
    SetScrollLineSize(SIZE{1, 1});
    SetScrollTotalSize(SIZE{0, scrolls ? y : 0});
    if (bar != nullptr) {
        // The bar lives in the parent's widget: it stands inside the pane's
        // right edge.
        RECT frame{};
        ::GetWindowRect(GetSafeHwnd(), &frame);
        ::MapWindowPoints(nullptr, ::GetParent(GetSafeHwnd()), reinterpret_cast<POINT*>(&frame), 2);
        const RECT inner = GetClientRect();
        // Half the difference between window and client width: 204 against 200 gives a border of
        // 2, which is used for the top as well.
        const int border = ((frame.right - frame.left) - (inner.right - inner.left)) / 2;
        bar->setGeometry(frame.right - border - barWidth, frame.top + border, barWidth, inner.bottom - inner.top);
        // Keeps the bar above its siblings in the parent, so that the pane does not cover it.
        bar->raise();
        bar->setVisible(scrolls);
    }
}
