// The in-place edit window of a formatted text: input handed to the text
// editor, painting with the selection and a blinking caret, the character
// style, face and size commands, the format sheets and the context menu.
#include "Layout/FormatedTextEditWindow.h"

#include "Form/Background.h"
#include "Form/BaseRegion.h"
#include "Form/Block.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/Blocks/StaticText.h"
#include "Form/FormatInfo.h"
#include "Form/GreyScalePalette.h"
#include "Layout/BoxPageView.h"
#include "ModelTools/NotifySource.h"
#include "Shared/FontCombo.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"
#include "wex/Gdi.h"
#include "wex/Menu.h"
#include "win/WinQtWindows.h"
#include "win/WinUserDraw.h"

#include <algorithm>

using KV::CPoint;
using KV::CRect;

namespace {

// A function-local static gives the pointer one home that is ready at first use, whatever order
// the program's globals start in. It returns a reference so that RegisterTextFormatSheets can
// assign through it. Until something is registered the value is null, which both sheet commands
// test for.
ITextFormatSheets*& textFormatSheets()
{
    static ITextFormatSheets* sheets = nullptr;
    return sheets;
}

// A registered message gets its number at run time, so it is held in a variable and entered in the
// message map through OnRegisteredMessage rather than as a constant.
const UINT editWindowShortcutOverride = WinQt::ShortcutOverrideMessage();

// Resource ids of two popup menus. OnContextMenuMessage loads the first and appends the second to
// it, so the entries of the second come last in the menu shown.
constexpr int EditWindowMenu = 1591;
constexpr int EditWindowMenuTail = 1598;

// Accepts the three block kinds that GetTextArea also knows. A further kind has to be added in
// both places, otherwise one of the two asserts.
CStaticText* textPartOf(IBlock* block)
{
    KV_ASSERT(block != nullptr);
    const int kind = block->GetBlockType();
    KV_ASSERT(kind == BT_StaticText || kind == BT_Checkmark || kind == BT_Group);
    auto* part = dynamic_cast<CStaticText*>(block);
    KV_ASSERT(part != nullptr);
    return part;
}

// Names the base through which the text is observed, so that Advise in the constructor and
// Unadvise in StopFollowingText reach the same notification source.
INotifySource<IFormatedTextNotification>* textNotifications(CFormatedText* text)
{
    return static_cast<INotifySource<IFormatedTextNotification>*>(text);
}

// Whether the focus goes to the format toolbar's face or size box (or to a
// window inside one, such as its edit field).
bool isFontBox(HWND window)
{
    // Looks at the window, its parent and its grandparent, then gives up. A null window, such as
    // when the focus leaves for another program, gives false at once, and a handle without a
    // window object fails both casts and passes the search on to its parent.
    for (int depth = 0; window != nullptr && depth < 3; ++depth) {
        WEX::CWindow* object = WEX::CWindow::FromHandle(window);
        if (dynamic_cast<CFontNameComboBox*>(object) != nullptr || dynamic_cast<CFontSizeComboBox*>(object) != nullptr) {
            return true;
        }
        window = ::GetParent(window);
    }
    return false;
}

int modifiersOfMessage()
{
    // Translates the MK_ flags held for the current message into the editor's TEM_ flags. Key
    // messages carry no such flags in their parameters, which is why the state is asked for here.
    const WPARAM held = ::GetMessageModifiers();
    int modifiers = 0;
    modifiers |= (held & MK_SHIFT) != 0 ? TEM_Shift : 0;
    modifiers |= (held & MK_CONTROL) != 0 ? TEM_Ctrl : 0;
    modifiers |= (held & MK_ALT) != 0 ? TEM_Alt : 0;
    return modifiers;
}

// Mouse modifiers and buttons: Shift and Ctrl from the event itself (the
// message's key flags carry the same), the buttons from the flags.
int modifiersOfMouse(WPARAM keys)
{
    int modifiers = modifiersOfMessage();
    modifiers |= (keys & MK_SHIFT) != 0 ? TEM_Shift : 0;
    modifiers |= (keys & MK_CONTROL) != 0 ? TEM_Ctrl : 0;
    modifiers |= (keys & MK_LBUTTON) != 0 ? TEM_LeftButton : 0;
    modifiers |= (keys & MK_RBUTTON) != 0 ? TEM_RightButton : 0;
    modifiers |= (keys & MK_MBUTTON) != 0 ? TEM_MiddleButton : 0;
    return modifiers;
}

bool hasStyle(const CFormatedChar* character, int bit)
{
    // Bit 0 is bold, 1 italic and 2 underline. The numbering must agree with setStyle, because
    // ToggleStyle reads with one and writes with the other.
    return (character->GetCharFormat()->GetAttributes() & (1U << bit)) != 0;
}

void setStyle(ICharFormatInfo* format, int bit, bool on)
{
    switch (bit) {
    case 0: format->SetBold(on); break;
    case 1: format->SetItalic(on); break;
    case 2: format->SetUnderline(on); break;
    default: KV_ASSERT(false);
    }
}

} // namespace

void RegisterTextFormatSheets(ITextFormatSheets* sheets)
{
    textFormatSheets() = sheets;
}

ITextFormatSheets* GetTextFormatSheets()
{
    return textFormatSheets();
}

WEX_BEGIN_MESSAGE_MAP(CFormatedTextEditWindow, WEX::CWindow)
    WEX::OnMessage<&CFormatedTextEditWindow::OnCreateMessage>(WM_CREATE),
    WEX::OnMessage<&CFormatedTextEditWindow::OnKillFocusMessage>(WM_KILLFOCUS),
    WEX::OnMessage<&CFormatedTextEditWindow::OnSetFocusMessage>(WM_SETFOCUS),
    WEX::OnMessage<&CFormatedTextEditWindow::OnLButtonDown>(WM_LBUTTONDOWN),
    WEX::OnMessage<&CFormatedTextEditWindow::OnLButtonDblClk>(WM_LBUTTONDBLCLK),
    WEX::OnMessage<&CFormatedTextEditWindow::OnLButtonUp>(WM_LBUTTONUP),
    WEX::OnMessage<&CFormatedTextEditWindow::OnRButtonDown>(WM_RBUTTONDOWN),
    WEX::OnMessage<&CFormatedTextEditWindow::OnRButtonDblClk>(WM_RBUTTONDBLCLK),
    WEX::OnMessage<&CFormatedTextEditWindow::OnRButtonUp>(WM_RBUTTONUP),
    WEX::OnMessage<&CFormatedTextEditWindow::OnMouseMove>(WM_MOUSEMOVE),
    WEX::OnMessage<&CFormatedTextEditWindow::OnKeyDown>(WM_KEYDOWN),
    WEX::OnMessage<&CFormatedTextEditWindow::OnCharMessage>(WM_CHAR),
    WEX::OnMessage<&CFormatedTextEditWindow::OnPaintMessage>(WM_PAINT),
    WEX::OnMessage<&CFormatedTextEditWindow::OnSizeMessage>(WM_SIZE),
    WEX::OnMessage<&CFormatedTextEditWindow::OnTimerMessage>(WM_TIMER),
    WEX::OnMessage<&CFormatedTextEditWindow::OnContextMenuMessage>(WM_CONTEXTMENU),
    WEX::OnMessage<&CFormatedTextEditWindow::OnSetCursorMessage>(WM_SETCURSOR),
    WEX::OnRegisteredMessage<&CFormatedTextEditWindow::OnChangeFontName>(ZENT_WM_CHANGEFONTNAME),
    WEX::OnRegisteredMessage<&CFormatedTextEditWindow::OnChangeFontSize>(ZENT_WM_CHANGEFONTSIZE),
    WEX::OnRegisteredMessage<&CFormatedTextEditWindow::OnShortcutOverride>(editWindowShortcutOverride),
    WEX::OnCommand<&CFormatedTextEditWindow::OnBold>(ID_TEXT_BOLD),
    WEX::OnCommand<&CFormatedTextEditWindow::OnItalic>(ID_TEXT_ITALIC),
    WEX::OnCommand<&CFormatedTextEditWindow::OnUnderline>(ID_TEXT_UNDERLINE),
    WEX::OnUpdateCommandUI<&CFormatedTextEditWindow::OnUpdateBold>(ID_TEXT_BOLD),
    WEX::OnUpdateCommandUI<&CFormatedTextEditWindow::OnUpdateItalic>(ID_TEXT_ITALIC),
    WEX::OnUpdateCommandUI<&CFormatedTextEditWindow::OnUpdateUnderline>(ID_TEXT_UNDERLINE),
    WEX::OnUpdateCommandUI<&CFormatedTextEditWindow::OnUpdateFontName>(ID_TEXT_FONT_NAME),
    WEX::OnUpdateCommandUI<&CFormatedTextEditWindow::OnUpdateFontSize>(ID_TEXT_FONT_SIZE),
    WEX::OnCommand<&CFormatedTextEditWindow::OnCut>(ID_TEXT_EDIT_CUT),
    WEX::OnUpdateCommandUI<&CFormatedTextEditWindow::OnUpdateCutCopy>(ID_TEXT_EDIT_CUT),
    WEX::OnCommand<&CFormatedTextEditWindow::OnCopy>(ID_TEXT_EDIT_COPY),
    WEX::OnUpdateCommandUI<&CFormatedTextEditWindow::OnUpdateCutCopy>(ID_TEXT_EDIT_COPY),
    WEX::OnCommand<&CFormatedTextEditWindow::OnPaste>(ID_TEXT_EDIT_PASTE),
    WEX::OnUpdateCommandUI<&CFormatedTextEditWindow::OnUpdateAlways>(ID_TEXT_EDIT_PASTE),
    WEX::OnCommand<&CFormatedTextEditWindow::OnClear>(ID_TEXT_EDIT_CLEAR),
    WEX::OnUpdateCommandUI<&CFormatedTextEditWindow::OnUpdateAlways>(ID_TEXT_EDIT_CLEAR),
    WEX::OnCommand<&CFormatedTextEditWindow::OnCharFormat>(ID_TEXT_CHAR_FORMAT),
    WEX::OnUpdateCommandUI<&CFormatedTextEditWindow::OnUpdateCharFormat>(ID_TEXT_CHAR_FORMAT),
    WEX::OnCommand<&CFormatedTextEditWindow::OnParagraphFormat>(ID_TEXT_PARAGRAPH_FORMAT),
    WEX::OnUpdateCommandUI<&CFormatedTextEditWindow::OnUpdateAlways>(ID_TEXT_PARAGRAPH_FORMAT),
WEX_END_MESSAGE_MAP()

CFormatedTextEditWindow::CFormatedTextEditWindow(IBlock* editedBlock, CBoxPageView* pageView)
    : block(editedBlock), view(pageView)
{
    // The members build on each other in this order: the text comes from the block, the drawer
    // needs the text, and the editor works on the drawer's formed text at the view's scale.
    KV_ASSERT(view != nullptr);
    text = textPartOf(block)->GetFormatedText();
    KV_ASSERT(text != nullptr);
    drawer = new CTextDrawer(block->GetLayout()->GetResolution(), text.Ptr());
    // The drawer gets its area before the editor is made, so the editor starts on a text that
    // already has a region to be laid out in.
    GiveTextAreaToDrawer();
    const KV::rational scale = GetViewTextScale();
    editor = std::make_unique<CTextEditor>(drawer->GetFormedText(), static_cast<int>(scale.Numerator()),
        static_cast<int>(scale.Denominator()), this);
    background = backgroundOf();
    // Subscribing comes last, so that no notification can arrive while the drawer or the editor is
    // still missing.
    textNotifications(text.Ptr())->Advise(this, 0);
}

CFormatedTextEditWindow::~CFormatedTextEditWindow()
{
    // Notifications stop before anything is torn down. The window is then destroyed while the
    // members still exist, since Windows sends it messages during its destruction and the handlers
    // use them.
    StopFollowingText();
    DestroyWindow();
}

void CFormatedTextEditWindow::StopFollowingText()
{
    // The flag makes a second call harmless, so this may run ahead of the destructor, which calls
    // it again.
    if (following) {
        textNotifications(text.Ptr())->Unadvise(this);
        following = false;
    }
}

KV::rational CFormatedTextEditWindow::GetViewTextScale() const
{
    // Zoom turns layout units into screen pixels; the factor of resolution over ScreenDpi turns
    // that into a scale for text. With a resolution of twice ScreenDpi and a zoom of 1/4 the text
    // scale is 1/2.
    const KV::rational scale = view->GetZoom() * KV::rational::make(block->GetLayout()->GetResolution(),
                                                       CBoxPageView::ScreenDpi);
    // The editor needs a positive scale; a view without a zoom yet edits at 1.
    return scale.Numerator() > 0 ? scale : KV::rational(1);
}

CRegion CFormatedTextEditWindow::GetTextArea(IBlock* block)
{
    // A static text is edited over its whole region, which need not be a rectangle. For a
    // checkmark or a group just the caption rectangle holds editable text, so the rest of the
    // block is left out.
    switch (block->GetBlockType()) {
    case BT_StaticText: {
        CRegion region;
        block->GetRegion(region);
        return region;
    }
    case BT_Checkmark:
        return RegionFromRect(KV::CheckCast<CCheckmarkBlock>(block)->GetCaptionRect());
    case BT_Group:
        return RegionFromRect(KV::CheckCast<CGroupBlock>(block)->GetCaptionRect());
    default:
        KV_ASSERT(false);
        return CRegion();
    }
}

COLORREF CFormatedTextEditWindow::backgroundOf() const
{
    // Blocks that carry a background give its print colour and others count as white. The result
    // is cached in a member, so OnTextChangedStep has to ask again to pick up a changed colour.
    if (auto* own = dynamic_cast<CBackground*>(block)) {
        return own->GetPrintColor(block->GetLayout());
    }
    return RGB(255, 255, 255);
}

void CFormatedTextEditWindow::SetTopLeft(const CPoint& inLayout, const CPoint& inDevice)
{
    // Stores the window's corner in both coordinate systems without repainting. Paint and
    // scrollCaretIntoView use the device point, and the flag lets the latter ask the view to
    // scroll, which would be meaningless before the position is known.
    topLeftLayout = inLayout;
    topLeftDevice = inDevice;
    placed = true;
}

// ----- Window messages --------------------------------------------------------------------

LRESULT CFormatedTextEditWindow::OnCreateMessage(WPARAM, LPARAM)
{
    const LRESULT result = Default();
    // The window lives inside the page view window it edits for.
    KV_ASSERT(GetParent() == view->GetSafeHwnd());
    // The timer keeps running for the life of the window, and each tick flips the caret in
    // OnTimerMessage.
    SetTimer(CaretTimer, CaretBlinkMilliseconds);
    return result;
}

LRESULT CFormatedTextEditWindow::OnKillFocusMessage(WPARAM wParam, LPARAM)
{
    invalidateCaret();
    // Losing the focus ends the editing, with two exceptions: the window's own context menu, which
    // sets keepAlive, and the font boxes. Without the second, choosing a face would destroy the
    // selection it is meant for. The message's wParam is the window that gains the focus and may
    // be null.
    if (!keepAlive && !isFontBox(reinterpret_cast<HWND>(wParam))) {
        // Ending destroys this window: nothing of it may be touched after.
        view->EndInPlaceEditing();
        return 0;
    }
    return Default();
}

LRESULT CFormatedTextEditWindow::OnSetFocusMessage(WPARAM, LPARAM)
{
    restartBlink();
    return Default();
}

CPoint CFormatedTextEditWindow::toEditor(LPARAM lParam) const
{
    // Client coordinates become editor coordinates by adding the scroll offset: x = 10 with an
    // offset of 30 gives 40. The signed macros matter, because a drag beyond the left or top edge
    // delivers negative values.
    return CPoint(GET_X_LPARAM(lParam) + offset.x, GET_Y_LPARAM(lParam) + offset.y);
}

LRESULT CFormatedTextEditWindow::OnLButtonDown(WPARAM wParam, LPARAM lParam)
{
    // The focus brings the key messages here, and the capture keeps mouse moves coming when the
    // pointer leaves the window. OnMouseMove also takes the capture as its sign that a drag is
    // under way.
    SetFocus();
    ::SetCapture(GetSafeHwnd());
    const CPoint at = toEditor(lParam);
    // A press places the caret (Shift extends); the word rule is the double click's.
    editor->OnLButtonDown(false, at.x, at.y, modifiersOfMouse(wParam) & ~TCM_Word);
    return 0;
}

LRESULT CFormatedTextEditWindow::OnLButtonDblClk(WPARAM wParam, LPARAM lParam)
{
    const CPoint at = toEditor(lParam);
    editor->OnLButtonDblClk(false, at.x, at.y, modifiersOfMouse(wParam));
    return 0;
}

LRESULT CFormatedTextEditWindow::OnLButtonUp(WPARAM, LPARAM)
{
    // Tested first because ReleaseCapture would otherwise take the mouse away from whichever
    // window of this thread holds it.
    if (::GetCapture() == GetSafeHwnd()) {
        ::ReleaseCapture();
    }
    return 0;
}

LRESULT CFormatedTextEditWindow::OnRButtonDown(WPARAM wParam, LPARAM lParam)
{
    const CPoint at = toEditor(lParam);
    // The first argument marks the right button, and its flag is set whatever the message says. No
    // capture is taken, so a right press does not start a drag selection.
    editor->OnLButtonDown(true, at.x, at.y, modifiersOfMouse(wParam) | TEM_RightButton);
    return 0;
}

LRESULT CFormatedTextEditWindow::OnRButtonDblClk(WPARAM wParam, LPARAM lParam)
{
    const CPoint at = toEditor(lParam);
    editor->OnLButtonDblClk(true, at.x, at.y, modifiersOfMouse(wParam) | TEM_RightButton);
    return 0;
}

LRESULT CFormatedTextEditWindow::OnRButtonUp(WPARAM wParam, LPARAM lParam)
{
    // The context menu follows from the default handling.
    const CPoint at = toEditor(lParam);
    return ::DefWindowProcW(GetSafeHwnd(), WM_RBUTTONUP, wParam,
        MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
}

LRESULT CFormatedTextEditWindow::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    // Without the capture the pointer is merely passing over the window, and the move must not
    // extend the selection.
    if (::GetCapture() != GetSafeHwnd()) {
        return Default();
    }
    const CPoint at = toEditor(lParam);
    editor->OnMouseMove(at.x, at.y, modifiersOfMouse(wParam));
    return 0;
}

LRESULT CFormatedTextEditWindow::OnKeyDown(WPARAM wParam, LPARAM)
{
    editor->OnKeyDown(static_cast<int>(wParam), modifiersOfMessage());
    return 0;
}

LRESULT CFormatedTextEditWindow::OnCharMessage(WPARAM wParam, LPARAM)
{
    // Each message brings one UTF-16 unit, so a character outside the basic plane arrives as two
    // calls.
    editor->InsertChar(static_cast<char16_t>(wParam));
    return 0;
}

LRESULT CFormatedTextEditWindow::OnSizeMessage(WPARAM, LPARAM)
{
    const LRESULT result = Default();
    UpdateScale();
    return result;
}

void CFormatedTextEditWindow::UpdateScale()
{
    const KV::rational scale = GetViewTextScale();
    // Compared as fractions, so 2/4 and 1/2 count as equal. A resize that leaves the zoom alone
    // then causes no new scale and no repaint.
    if (KV::rational::make(editor->GetScaleNumerator(), editor->GetScaleDenominator()) == scale) {
        return;
    }
    // The scale goes in before the caret is recomputed, since the editor's caret rectangle depends
    // on it.
    editor->SetScale(static_cast<int>(scale.Numerator()), static_cast<int>(scale.Denominator()));
    updateCaret();
    Invalidate(false);
}

LRESULT CFormatedTextEditWindow::OnTimerMessage(WPARAM wParam, LPARAM)
{
    if (wParam != CaretTimer) {
        return Default();
    }
    // Only the state changes here. The invalidated caret rectangle leads to a WM_PAINT, and Paint
    // draws the bar or leaves it out.
    caretOn = !caretOn;
    invalidateCaret();
    return 0;
}

LRESULT CFormatedTextEditWindow::OnContextMenuMessage(WPARAM, LPARAM lParam)
{
    std::unique_ptr<WEX::CMenuWindow> popup = WEX::LoadPopupMenuResource(EditWindowMenu);
    if (popup == nullptr) {
        return 0;
    }
    WEX::AppendPopupMenuResource(*popup, EditWindowMenuTail);
    int x = GET_X_LPARAM(lParam);
    int y = GET_Y_LPARAM(lParam);
    // Windows sends -1, -1 when the menu is called up by a key, and screen coordinates otherwise.
    // The caret rectangle is in client coordinates, hence the conversion.
    if (x == -1 && y == -1) {
        // From the keyboard: at the caret.
        POINT at{caretRect.left, caretRect.bottom};
        ::ClientToScreen(GetSafeHwnd(), &at);
        x = at.x;
        y = at.y;
    }
    // The window keeps editing while its menu has the focus.
    const bool kept = keepAlive;
    keepAlive = true;
    // The handle is kept in a local because a command chosen from the menu may end the editing and
    // destroy this object. After that even reading the member would be invalid.
    const HWND self = GetSafeHwnd();
    WEX::TrackPopupMenu(*popup, x, y, self);
    // The flag is restored to its former value, not simply cleared, and just when the window has
    // survived the menu.
    if (::IsWindow(self)) {
        keepAlive = kept;
    }
    return 0;
}

LRESULT CFormatedTextEditWindow::OnShortcutOverride(WPARAM wParam, LPARAM)
{
    // Letters typed without Ctrl or Alt are text: the editing view's
    // pre-translation only makes them characters, so no accelerator of the
    // frame may take them first.
    const WPARAM held = ::GetMessageModifiers();
    // The virtual key codes of letters equal their capital ASCII codes whether or not Shift is
    // down. B alone or with Shift answers 1 and stays text; Ctrl+B answers 0 and is left to the
    // accelerators.
    const bool letter = wParam >= 'A' && wParam <= 'Z';
    return letter && (held & (MK_CONTROL | MK_ALT)) == 0 ? 1 : 0;
}

LRESULT CFormatedTextEditWindow::OnSetCursorMessage(WPARAM, LPARAM)
{
    ::SetCursor(::LoadCursorW(nullptr, IDC_IBEAM));
    return 0;
}

bool CFormatedTextEditWindow::PreTranslateMessage(MSG* message)
{
    // The parent is offered the key first, before the editor sees it. Keys meant for other windows
    // go straight to the base class.
    if (message->message == WM_KEYDOWN && message->hwnd == GetSafeHwnd()) {
        NMTEXTEDITKEY record{};
        record.hdr.hwndFrom = GetSafeHwnd();
        record.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
        record.hdr.code = TEN_KEYMESSAGE;
        record.message = message->message;
        record.wParam = message->wParam;
        record.lParam = message->lParam;
        // Remembered before the call, because the parent may end the editing while it handles the
        // notification. SendMessage returns after the handling is done, so a record on the stack
        // is enough.
        const HWND self = GetSafeHwnd();
        // A nonzero answer means that the parent has used the key, and nothing further is done
        // with it.
        if (::SendMessageW(::GetParent(self), WM_NOTIFY, record.hdr.idFrom, reinterpret_cast<LPARAM>(&record)) != 0) {
            return true;
        }
        // Return goes to the editor right here and stops, so the base pre-translation gets no
        // chance to use it for something else. The handle is checked first, since the editor is
        // gone if the parent ended the editing.
        if (::IsWindow(self) && message->wParam == VK_RETURN) {
            editor->OnKeyDown(VK_RETURN, modifiersOfMessage());
            return true;
        }
    }
    return WEX::CWindow::PreTranslateMessage(message);
}

// ----- Painting and the caret --------------------------------------------------------------

LRESULT CFormatedTextEditWindow::OnPaintMessage(WPARAM, LPARAM)
{
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(GetSafeHwnd(), &paint);
    // EndPaint follows even when there is no device context. BeginPaint has marked the area as
    // painted, and the two calls have to be paired.
    if (dc != nullptr) {
        Paint(dc);
    }
    ::EndPaint(GetSafeHwnd(), &paint);
    return 0;
}

void CFormatedTextEditWindow::Paint(HDC dc)
{
    const RECT client = GetClientRect();
    // The invalidations in this class ask for no erasing, so the old picture, including an old
    // caret, is removed by this fill.
    WEX::FillSolidRect(dc, client, RGB(255, 255, 255));
    const KV::rational zoom = view->GetZoom();
    // A view without a zoom has no page scale to draw by, and the division below would have a zero
    // denominator. Such a window shows white and, if it is on, the caret.
    if (zoom.Numerator() > 0) {
        // Device pixels of the page, moved so that the window's corner lands
        // at the client origin; the clip is the client area in the page.
        POINT previous{};
        ::SetViewportOrgEx(dc, -(topLeftDevice.x + offset.x), -(topLeftDevice.y + offset.y), &previous);
        // The client area is moved to page pixels and then divided by the zoom to get layout
        // units. A client area of 100 by 50 at device point (200, 300) with no offset is (200,
        // 300, 300, 350), and at zoom 1/2 becomes (400, 600, 600, 700). Rounding outward keeps
        // text at the edges from being clipped away.
        CRect clip(client.left, client.top, client.right, client.bottom);
        clip.OffsetRect(topLeftDevice.x + offset.x, topLeftDevice.y + offset.y);
        clip = ScaleRectOutward(clip, KV::rational::make(zoom.Denominator(), zoom.Numerator()));
        const CRect area = GetRegionBoundingRect(GetTextArea(block));
        const KV::rational textScale = GetViewTextScale();
        // The drawer gets the same text scale as the editor, so that the drawn characters and the
        // caret agree, and the zoom as a second fraction. Passing this window lets
        // GetCharDrawAttributes and GetBackgroundColor decide on the colours.
        drawer->Draw(area.TopLeft(), dc, RegionFromRect(clip), false, this, static_cast<int>(textScale.Numerator()),
            static_cast<int>(textScale.Denominator()), static_cast<int>(zoom.Numerator()),
            static_cast<int>(zoom.Denominator()));
        ::SetViewportOrgEx(dc, previous.x, previous.y, nullptr);
    }
    // The origin is back at the client corner by now, which the caret rectangle needs, as it is in
    // client coordinates. If the rectangle has changed, updateCaret invalidates it and a further
    // paint follows.
    updateCaret();
    if (caretOn && !caretRect.IsRectEmpty()) {
        WEX::FillSolidRect(dc, caretRect, RGB(0, 0, 0));
    }
}

void CFormatedTextEditWindow::GetCharDrawAttributes(HDC dc, int paragraph, int position, COLORREF& textColour,
    bool& fillBackground, bool& drawText, COLORREF& backgroundColour, int& rasterOperation)
{
    // Selected characters take the system's highlight colours and are filled behind. For the
    // others the drawer's own rule applies, so normal text looks the same as outside the editing.
    if (editor->GetSelection().Contains(paragraph, position)) {
        textColour = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
        backgroundColour = ::GetSysColor(COLOR_HIGHLIGHT);
        fillBackground = true;
        drawText = true;
        return;
    }
    drawer->GetCharDrawAttributes(dc, paragraph, position, textColour, fillBackground, drawText, backgroundColour,
        rasterOperation);
}

bool CFormatedTextEditWindow::GetBackgroundColor(HDC, COLORREF& colour)
{
    colour = background;
    return true;
}

void CFormatedTextEditWindow::updateCaret()
{
    // The rectangle stays empty when the caret is not set, which hides it: Paint and
    // invalidateCaret both skip an empty one.
    CRect rect;
    const CTextPosition caret = editor->GetCaret();
    if (caret.IsSet()) {
        rect = editor->GetCaretRect(caret);
        if (!rect.IsRectEmpty()) {
            // One pixel wide, as high as the editor's caret, at its top-left.
            rect = CRect(rect.left - offset.x, rect.top - offset.y, rect.left - offset.x + 1, rect.bottom - offset.y);
        }
    }
    // The old place is invalidated to wipe the bar and the new one to draw it. Doing only one
    // would leave a stale bar behind or show the new one late.
    if (rect != caretRect) {
        invalidateCaret();
        caretRect = rect;
        invalidateCaret();
    }
}

void CFormatedTextEditWindow::invalidateCaret()
{
    // The caret can be updated before the window has been created, when there is nothing to
    // invalidate.
    if (GetSafeHwnd() != nullptr && !caretRect.IsRectEmpty()) {
        const RECT area{caretRect.left, caretRect.top, caretRect.right, caretRect.bottom};
        InvalidateRect(&area, false);
    }
}

void CFormatedTextEditWindow::restartBlink()
{
    // Setting a timer under an id already in use restarts its countdown. A caret that keeps moving
    // while the user types therefore stays visible instead of blinking off midway.
    caretOn = true;
    if (GetSafeHwnd() != nullptr) {
        SetTimer(CaretTimer, CaretBlinkMilliseconds);
    }
    invalidateCaret();
}

void CFormatedTextEditWindow::scrollCaretIntoView()
{
    const CTextPosition caret = editor->GetCaret();
    if (!caret.IsSet() || GetSafeHwnd() == nullptr) {
        return;
    }
    // Taken from the editor afresh and at its full width, while caretRect is cut to one pixel.
    const CRect rect = editor->GetCaretRect(caret);
    if (rect.IsRectEmpty()) {
        return;
    }
    const RECT client = GetClientRect();
    // The smallest shift on each axis that brings the caret into the window.
    CPoint shift;
    const CRect inClient(rect.left - offset.x, rect.top - offset.y, rect.right - offset.x, rect.bottom - offset.y);
    // The shift is added to the scroll offset. If the caret's right edge is at 121 in a client
    // area 100 wide, the shift is 21 and the edge lands at 100. A left edge at -5 gives a shift of
    // -5, which brings it to 0.
    if (inClient.right > client.right) {
        shift.x = inClient.right - client.right;
    }
    if (inClient.left + shift.x < client.left) {
        shift.x = inClient.left - client.left;
    }
    if (inClient.bottom > client.bottom) {
        shift.y = inClient.bottom - client.bottom;
    }
    if (inClient.top + shift.y < client.top) {
        shift.y = inClient.top - client.top;
    }
    // The offset moves everything in the window, so all of it is repainted, and the caret
    // rectangle is computed again before it is used below.
    if (shift.x != 0 || shift.y != 0) {
        offset.x += shift.x;
        offset.y += shift.y;
        Invalidate(false);
        updateCaret();
    }
    // Then the page view, so that the caret shows in its client area (once
    // the view has placed the window).
    CRect device(caretRect);
    device.OffsetRect(topLeftDevice.x, topLeftDevice.y);
    if (placed && !device.IsRectEmpty()) {
        view->EnsureVisible(device);
    }
}

void CFormatedTextEditWindow::OnCaretMoved()
{
    // The rectangle is brought up to date first, because the scrolling ends by handing caretRect
    // to the page view.
    updateCaret();
    restartBlink();
    scrollCaretIntoView();
}

void CFormatedTextEditWindow::InvalidateRects(const KV::CArray<CRect>& rects)
{
    if (GetSafeHwnd() == nullptr) {
        return;
    }
    for (CRect rect : rects) {
        // Widths and heights must be positive before the margin is taken from them. A rectangle 10
        // wide and 20 high is given margins of 12 and 24, so parts of glyphs that reach outside
        // their boxes are repainted too. The shift by the offset then leads to client coordinates.
        rect.NormalizeRect();
        const int dx = rect.Width() * 6 / 5;
        const int dy = rect.Height() * 6 / 5;
        rect.InflateRect(dx, dy);
        rect.OffsetRect(-offset.x, -offset.y);
        const RECT area{rect.left, rect.top, rect.right, rect.bottom};
        InvalidateRect(&area, false);
    }
}

// ----- Text changes -----------------------------------------------------------------------

void CFormatedTextEditWindow::followOutsideChange()
{
    // Changes made within an edit of this window are passed over here; their refresh comes through
    // OnTextChangedStep when the step is done, as changeCharacters shows for a nested edit.
    if (!IsEditInProgress()) {
        OnTextChangedStep();
    }
}

void CFormatedTextEditWindow::GiveTextAreaToDrawer()
{
    // A new region lays the whole text out again; the same one would only
    // throw away a layout that follows the text's changes by itself.
    const CRegion area = GetTextArea(block);
    const int orientation = drawer->GetOrientation();
    // The orientation counts as well, since the same region has to be laid out anew when the text
    // is turned. On the first call nothing has been given yet, so the region is handed over.
    if (givenArea.has_value() && orientation == givenOrientation && AreRegionsEqual(area, *givenArea)) {
        return;
    }
    drawer->SetRegion(area);
    givenArea = area;
    givenOrientation = orientation;
}

void CFormatedTextEditWindow::OnTextChangedStep()
{
    // The layout comes first because the caret's rectangle is read from it. These three steps also
    // run without a window, so the state is right by the time one is created.
    GiveTextAreaToDrawer();
    background = backgroundOf();
    updateCaret();
    if (GetSafeHwnd() == nullptr) {
        return;
    }
    Invalidate(false);
    // The parent is told synchronously and may end the editing in reply. The handle is therefore
    // held in a local and tested before the object is touched again.
    const HWND self = GetSafeHwnd();
    ::SendMessageW(::GetParent(self), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), TEN_CHANGED),
        reinterpret_cast<LPARAM>(self));
    if (::IsWindow(self)) {
        scrollCaretIntoView();
    }
}

void CFormatedTextEditWindow::Cut()
{
    if (HasSelection()) {
        editor->Cut();
    }
}

void CFormatedTextEditWindow::Copy()
{
    editor->Copy();
}

void CFormatedTextEditWindow::Paste()
{
    editor->Paste();
}

void CFormatedTextEditWindow::Delete()
{
    editor->Delete();
}

void CFormatedTextEditWindow::selectedCharacters(CFormatedChars& characters)
{
    // Clearing first means that an empty result tells the caller there is no selection, whatever
    // the array held before.
    characters.DeleteAll();
    if (editor->GetSelection().IsEmpty()) {
        return;
    }
    CTextPosition first;
    CTextPosition last;
    editor->GetSelectedRange(first, last);
    editor->GetChars(first, last, characters);
}

void CFormatedTextEditWindow::GetFormatCharacters(CFormatedChars& characters)
{
    // With no selection this falls back to one character at the caret, so the toolbar and the
    // sheet have a format to show. The commands that change styles use selectedCharacters instead
    // and do nothing in that case.
    if (!editor->GetSelection().IsEmpty()) {
        selectedCharacters(characters);
        return;
    }
    characters.DeleteAll();
    const CTextPosition caret = editor->GetCaret();
    if (!caret.IsSet() || caret.Paragraph >= text->GetParagraphs().Size()) {
        return;
    }
    const CFormatedChars& inParagraph = text->GetParagraphs()[caret.Paragraph]->GetChars();
    // The character before the caret counts: position 5 reads index 4. At the start of a paragraph
    // it is the first character, and an empty paragraph yields none.
    const int index = caret.Position > 0 ? caret.Position - 1 : 0;
    if (index < inParagraph.Size()) {
        characters.Add(inParagraph[index]);
    }
}

void CFormatedTextEditWindow::GetSelectedParagraphs(CFormatedParagraphs& paragraphs)
{
    paragraphs.DeleteAll();
    const CFormatedParagraphs& all = text->GetParagraphs();
    // Without a selection the caret's paragraph is both first and last. A negative index leaves
    // the list empty.
    int first = editor->GetCaret().Paragraph;
    int last = first;
    if (!editor->GetSelection().IsEmpty()) {
        CTextPosition start;
        CTextPosition end;
        editor->GetSelectedRange(start, end);
        first = start.Paragraph;
        last = end.Paragraph;
    }
    if (first < 0) {
        return;
    }
    // Both ends are included: a selection from paragraph 2 into paragraph 4 gives 2, 3 and 4, even
    // when it ends at the very start of 4.
    for (int i = first; i <= last && i < all.Size(); ++i) {
        paragraphs.Add(all[i]);
    }
}

// Runs one format change over the given characters as a single edit and a single undo step.
// Callers gather the characters beforehand, so the selection is not consulted again while formats
// change.
template <class TChange>
void CFormatedTextEditWindow::changeCharacters(const CFormatedChars& characters, TChange change)
{
    // Recorded before BeginEdit, which would make the answer true in any case. It decides who
    // closes the edit.
    const bool wasEditing = editor->IsEditing();
    editor->BeginEdit();
    struct CEndEdit {
        CTextEditor& editor;
        bool keep;
        ~CEndEdit()
        {
            // An edit that was already open belongs to an outer caller and is left open. The
            // destructor closes the other kind even if a change throws.
            if (!keep) {
                editor.EndEdit();
            }
        }
    } endEdit{*editor, wasEditing};
    // Declared after the edit guard, so it is also destroyed before it. On the normal path the
    // group is ended explicitly, and the undo step is complete before the edit closes.
    CUndoGroupGuard group(text->GetUndoStack());
    ChangeCharFormats(characters, [&](CCharFormatInfoImpl& format) { change(&format); });
    group.End();
    // Inside an outer edit no EndEdit happens here, so the layout, the caret and the parent are
    // brought up to date directly.
    if (wasEditing) {
        OnTextChangedStep();
    }
}

void CFormatedTextEditWindow::ToggleStyle(int bit)
{
    CFormatedChars characters;
    selectedCharacters(characters);
    if (characters.IsEmpty()) {
        return;
    }
    // Decided once, before the first change. If two of three characters are bold, all become bold;
    // the next call finds them all bold and turns it off for all.
    const bool all = std::all_of(characters.begin(), characters.end(),
        [bit](const KV::CPtr<CFormatedChar>& character) { return hasStyle(character.Ptr(), bit); });
    changeCharacters(characters, [bit, all](ICharFormatInfo* format) { setStyle(format, bit, !all); });
}

void CFormatedTextEditWindow::SetSelectionFontName(const KV::CUnicodeString& name)
{
    CFormatedChars characters;
    selectedCharacters(characters);
    if (!characters.IsEmpty()) {
        changeCharacters(characters, [&name](ICharFormatInfo* format) { format->SetFontName(name); });
    }
}

void CFormatedTextEditWindow::SetSelectionFontSize(int points)
{
    CFormatedChars characters;
    selectedCharacters(characters);
    if (!characters.IsEmpty()) {
        changeCharacters(characters, [points](ICharFormatInfo* format) { format->SetFontSize(points); });
    }
}

LRESULT CFormatedTextEditWindow::OnChangeFontName(WPARAM wParam, LPARAM)
{
    // The message carries the face name as a pointer to a null-terminated string. A null pointer
    // is ignored.
    const auto* face = reinterpret_cast<const char16_t*>(wParam);
    if (face != nullptr) {
        SetSelectionFontName(KV::CUnicodeString(face));
    }
    return 0;
}

LRESULT CFormatedTextEditWindow::OnChangeFontSize(WPARAM wParam, LPARAM)
{
    // The size arrives in twentieths of a point and is cut to whole points: 240 gives 12, and so
    // does 250.
    SetSelectionFontSize(static_cast<int>(wParam) / 20);
    return 0;
}

// ----- Update handlers --------------------------------------------------------------------

void CFormatedTextEditWindow::OnUpdateFontName(WEX::CCmdUI* ui)
{
    CFormatedChars characters;
    GetFormatCharacters(characters);
    KV::CUnicodeString name;
    if (!characters.IsEmpty()) {
        // The first name is compared with the rest, and the first difference empties the text. The
        // box is thus blank for a mixed selection as well as when there is no character to ask.
        name = characters[0]->GetCharFormat()->GetFontName();
        for (const KV::CPtr<CFormatedChar>& character : characters) {
            if (character->GetCharFormat()->GetFontName() != name) {
                name = KV::CUnicodeString();
                break;
            }
        }
    }
    ui->SetText(name);
    ui->Enable(true);
}

void CFormatedTextEditWindow::OnUpdateFontSize(WEX::CCmdUI* ui)
{
    CFormatedChars characters;
    GetFormatCharacters(characters);
    KV::CUnicodeString shown;
    if (!characters.IsEmpty()) {
        const int size = characters[0]->GetCharFormat()->GetFontSize();
        const bool same = std::all_of(characters.begin(), characters.end(),
            [size](const KV::CPtr<CFormatedChar>& character) { return character->GetCharFormat()->GetFontSize() == size; });
        if (same) {
            // A negative size is shown without its sign, so -12 reads 12. The comparison above
            // uses the signed values, so -12 together with 12 leaves the box blank.
            shown = KV::UnicodeStr(static_cast<long long>(size < 0 ? -size : size));
        }
    }
    ui->SetText(shown);
    ui->Enable(true);
}

void CFormatedTextEditWindow::updateStyle(WEX::CCmdUI* ui, int bit, bool selectionOnly)
{
    CFormatedChars characters;
    // The flag chooses whether the state without a selection is simply off or follows the
    // character at the caret.
    if (selectionOnly) {
        selectedCharacters(characters);
    } else {
        GetFormatCharacters(characters);
    }
    // The emptiness test is needed because all_of is true for an empty range and would show the
    // style as set.
    const bool all = !characters.IsEmpty() && std::all_of(characters.begin(), characters.end(),
        [bit](const KV::CPtr<CFormatedChar>& character) { return hasStyle(character.Ptr(), bit); });
    ui->SetCheck(all ? 1 : 0);
    ui->Enable(true);
}

void CFormatedTextEditWindow::OnUpdateCharFormat(WEX::CCmdUI* ui)
{
    CFormatedChars characters;
    GetFormatCharacters(characters);
    // Uses the same list as ShowCharFormatSheet, which returns without a sheet when it is empty,
    // so the command is enabled exactly when it has an effect.
    ui->Enable(!characters.IsEmpty());
}

// ----- Format sheets ----------------------------------------------------------------------

void CFormatedTextEditWindow::ShowCharFormatSheet()
{
    CFormatedChars characters;
    GetFormatCharacters(characters);
    if (characters.IsEmpty()) {
        return;
    }
    KV::CPtr<CFormatContext> context(new CFormatContext);
    CFormatContext& c = *context;
    const ICharFormatInfo* first = characters[0]->GetCharFormat();
    // Each value is the first character's, uniform when every one agrees.
    auto uniform = [&](int bit, auto read, auto& member, auto conflict) {
        const auto value = read(first);
        const bool same = std::all_of(characters.begin(), characters.end(),
            [&](const KV::CPtr<CFormatedChar>& character) { return read(character->GetCharFormat()) == value; });
        // Where characters disagree the member gets the conflict value and the bit stays out of
        // UniformMask. Sizes 10, 10 and 12 give FontSize 0 without FB_FontSize, so the mask, not
        // the value, tells a mixed attribute from a real 0.
        member = same ? value : conflict;
        if (same) {
            c.UniformMask.Include(bit);
        }
    };
    uniform(FB_FontName, [](const ICharFormatInfo* f) { return f->GetFontName(); }, c.FontName, KV::CUnicodeString());
    uniform(FB_FontSize, [](const ICharFormatInfo* f) { return f->GetFontSize(); }, c.FontSize, 0);
    uniform(FB_Bold, [](const ICharFormatInfo* f) { return IsFontBold(f); }, c.Bold, false);
    uniform(FB_Italic, [](const ICharFormatInfo* f) { return IsFontItalic(f); }, c.Italic, false);
    uniform(FB_Underline, [](const ICharFormatInfo* f) { return IsFontUnderline(f); }, c.Underline, false);
    uniform(FB_StrikeOut, [](const ICharFormatInfo* f) { return IsFontStrikeOut(f); }, c.StrikeOut, false);
    uniform(FB_Scale, [](const ICharFormatInfo* f) { return f->GetScale(); }, c.Scale, 0);
    uniform(FB_Spacing, [](const ICharFormatInfo* f) { return f->GetSpacing(); }, c.Spacing, 0);
    uniform(FB_Raising, [](const ICharFormatInfo* f) { return f->GetRaising(); }, c.Raising, 0);
    uniform(FB_TextGray, [](const ICharFormatInfo* f) { return static_cast<int>(f->GetColor()->GetColor().Dropout); },
        c.TextGray, 0);
    uniform(FB_TextRgb, [](const ICharFormatInfo* f) { return static_cast<int>(f->GetColor()->GetColor().Rgb); },
        c.TextRgb, 0);
    // The palette of the first character's colour, uniform while every
    // character's palette is the same.
    const TColorMode mode = block->GetLayout()->GetColorSystemMode();
    // The allowed colours depend on the layout's colour mode. Palettes are compared by the first
    // word of their set.
    auto paletteOf = [mode](const ICharFormatInfo* f) {
        return GetDropoutColorSet(f->GetColor()->GetAllowedSetIndex(mode)).GetWord(0);
    };
    // The conflict value is the first character's palette rather than 0, so the sheet has a
    // palette in the mixed case too.
    uniform(FB_TextAllowed, paletteOf, c.TextAllowed, paletteOf(first));
    {
        // An empty group marks where the sheet's changes begin.
        CUndoGroupGuard mark(text->GetUndoStack());
    }
    // With no sheets registered the command ends quietly, having changed no format.
    if (ITextFormatSheets* sheets = GetTextFormatSheets()) {
        sheets->ShowCharFormatSheet(context.Ptr(), characters, GetSafeHwnd());
    }
}

void CFormatedTextEditWindow::ShowParagraphFormatSheet()
{
    CFormatedParagraphs paragraphs;
    GetSelectedParagraphs(paragraphs);
    KV::CPtr<CFormatContext> context(new CFormatContext);
    CFormatContext& c = *context;
    // The context gathers the values across all paragraphs and their characters, and its mask
    // records where they agree. An empty paragraph adds its paragraph values but no font.
    for (const KV::CPtr<CFormatedParagraph>& paragraph : paragraphs) {
        c.AddParagraphFormat(&paragraph->GetParagraphFormatValues());
        for (const KV::CPtr<CFormatedChar>& character : paragraph->GetChars()) {
            const ICharFormatInfo* chars = character->GetCharFormat();
            c.AddValue(FB_FontName, c.FontName, chars->GetFontName(), KV::CUnicodeString());
            c.AddValue(FB_FontSize, c.FontSize, chars->GetFontSize(), 0);
        }
    }
    // The sheet edits the six paragraph attributes. One the paragraphs
    // disagree on stays mixed: it would otherwise show (and write back) the
    // conflict value 0 into every paragraph.
    const CFormatMask gathered = c.UniformMask;
    // The mask is rebuilt from the gathered one, keeping just the bits from FB_Alignment to
    // FB_LineSpacing. The loop relies on these being consecutive values; an attribute placed
    // between them would be treated as one of the sheet's.
    c.UniformMask = CFormatMask();
    for (int bit = FB_Alignment; bit <= FB_LineSpacing; ++bit) {
        if (gathered.Has(bit)) {
            c.UniformMask.Include(bit);
        }
    }
    {
        CUndoGroupGuard mark(text->GetUndoStack());
    }
    if (ITextFormatSheets* sheets = GetTextFormatSheets()) {
        sheets->ShowParagraphFormatSheet(context.Ptr(), paragraphs, GetSafeHwnd());
    }
}
