// The page tab strip: layout, drawing, mouse and drag and drop.
#include "TabControl.h"

#include "RegisteredMessages.h"

#include "Form/GdiObjectsStorage.h"
#include "kv/Errors.h"
#include "win/WinQtWindows.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QToolButton>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

namespace {

const KV::CMessage MsgLeftArrow("MSG_WEX_TCTT_LEFTARROW");
const KV::CMessage MsgRightArrow("MSG_WEX_TCTT_RIGHTARROW");

constexpr const char16_t* TabStripClass = u"VelmoraTabStrip";

// The strip's widget paints through its control and asks it for tooltips.
class CTabStripWidget : public QWidget {
public:
    CTabStripWidget(WEX_Old::CTabControl* owner, QWidget* parent) : QWidget(parent), owner(owner)
    {
        // Paint fills the whole client area itself, so Qt need not clear it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Without tracking, Qt reports moves only while a button is held, and the highlight under
        // the pointer would have to wait for the idle update.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        owner->Paint(painter);
    }
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const KV::CUnicodeString tip = owner->GetToolTipAt(POINT{help->pos().x(), help->pos().y()});
            // An empty tip also takes away one still showing from a neighbouring tab.
            if (tip.IsEmpty()) {
                QToolTip::hideText();
                event->ignore();
            } else {
                QToolTip::showText(help->globalPos(), tip.ToQString(), this);
            }
            return true;
        }
        return QWidget::event(event);
    }

private:
    WEX_Old::CTabControl* owner;
};

// Create passes the control as the creation parameter. It travels as a void pointer and is cast
// straight back, so it has to be passed as a CTabControl pointer.
QWidget* makeTabStrip(const CREATESTRUCTW& create, QWidget* parent)
{
    return new CTabStripWidget(static_cast<WEX_Old::CTabControl*>(create.lpCreateParams), parent);
}

POINT pointOf(LPARAM lParam)
{
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

// The right and bottom edges are outside, so tabs that share an edge never both claim a point, and
// the empty rectangle of a tab not laid out contains none.
bool inside(const RECT& rect, POINT point)
{
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

bool sameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool emptyRect(const RECT& rect)
{
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

// QRect counts its right and bottom as the last pixel inside: left 10 and right 30 become a width
// of 20 whose right() is 29. Paint adds 1 where it needs the edge itself.
QRect qRect(const RECT& rect)
{
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

} // namespace

namespace WEX_Old {

WEX_BEGIN_MESSAGE_MAP(CTabControl, WEX::CWindow)
    WEX::OnMessage<&CTabControl::OnLButtonDown>(WM_LBUTTONDOWN),
    WEX::OnMessage<&CTabControl::OnMouseMove>(WM_MOUSEMOVE),
    WEX::OnMessage<&CTabControl::OnLButtonUp>(WM_LBUTTONUP),
    WEX::OnMessage<&CTabControl::OnCancelMode>(WM_CANCELMODE),
    WEX::OnMessage<&CTabControl::OnSize>(WM_SIZE),
    WEX::OnMessage<&CTabControl::OnSettingChange>(WM_SETTINGCHANGE),
    WEX::OnCommand<&CTabControl::OnScrollLeft>(CTabControl::ID_ScrollLeft),
    WEX::OnCommand<&CTabControl::OnScrollRight>(CTabControl::ID_ScrollRight),
WEX_END_MESSAGE_MAP()

CTabControl::~CTabControl()
{
    // The window goes while this class's members still exist, because the strip widget paints and
    // asks for tooltips through its pointer to the control.
    DestroyWindow();
}

QWidget* CTabControl::widget() const
{
    return WinQt::WidgetOf(GetSafeHwnd());
}

bool CTabControl::Create(const RECT& rect, HWND parent, UINT id)
{
    KV_ASSERT(parent != nullptr);
    WinQt::RegisterWidgetClass(TabStripClass, ::DefWindowProcW, makeTabStrip);
    if (!CreateEx(0, TabStripClass, u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect, parent, id,
            this)) {
        return false;
    }
    styleBits = TS_Bottom;
    QWidget* strip = widget();
    // The buttons are children of the strip, so Qt deletes them with it. A click is sent as
    // WM_COMMAND to the control itself, where the message map leads it to OnScrollLeft or
    // OnScrollRight.
    auto makeArrow = [this, strip](Qt::ArrowType type, UINT command, const KV::CMessage& tip) {
        auto* button = new QToolButton(strip);
        button->setArrowType(type);
        button->setAutoRaise(true);
        button->setFixedSize(ArrowSize, ArrowSize);
        button->setToolTip(tip.UnicodeStr().ToQString());
        QObject::connect(button, &QToolButton::clicked, [this, command] {
            SendMessageW(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
        });
        button->show();
        return button;
    };
    leftArrow = makeArrow(Qt::LeftArrow, ID_ScrollLeft, MsgLeftArrow);
    rightArrow = makeArrow(Qt::RightArrow, ID_ScrollRight, MsgRightArrow);
    // Measures the font and fixes the strip's height; ShowNewTab then measures again, with the
    // height of the plus sign taken in.
    recalcLayout();
    ShowNewTab(true);
    return true;
}

// ----- Tabs -----------------------------------------------------------------------------

void CTabControl::InsertTab(int index, int value, const KV::CUnicodeString& text, int image,
    const KV::CUnicodeString& tooltip)
{
    // While the new-tab entry is shown it has to stay the last one, since drawing and hit testing
    // know it by that position. A page inserted at the full count would land behind it.
    KV_ASSERT(index >= 0 && index <= GetTabCount());
    CTabItem tab;
    tab.value = value;
    tab.text = text;
    tab.tooltip = tooltip;
    tab.image = image;
    tabs.insert(tabs.begin() + index, tab);
    // The selection follows its tab: with tab 2 current, an insertion at 2 or before makes it 3.
    // No selection (-1) stays as it is.
    if (currentTab >= index) {
        ++currentTab;
    }
    UpdateLayout();
}

void CTabControl::DeleteTab(int index)
{
    KV_ASSERT(index >= 0 && index < GetTabCount());
    tabs.erase(tabs.begin() + index);
    // Deleting the current tab leaves none current; no neighbour is chosen in its place and the
    // parent is not told.
    if (currentTab == index) {
        currentTab = -1;
    } else if (currentTab > index) {
        --currentTab;
    }
    // Either index could now mean another tab or lie past the end.
    hotTab = -1;
    pressedTab = -1;
    UpdateLayout();
}

void CTabControl::DeleteAllTabs()
{
    // Works from the end, so that the indexes still to come stay valid.
    for (int i = GetPageTabCount() - 1; i >= 0; --i) {
        DeleteTab(i);
    }
}

const CTabItem& CTabControl::GetTab(int index) const
{
    KV_ASSERT(index >= 0 && index < GetTabCount());
    return tabs[static_cast<std::size_t>(index)];
}

// Counts the visible tabs in front: with tab 1 hidden, tab 3 has position 2 and tab 1 itself has
// -1.
int CTabControl::GetVisiblePosition(int index) const
{
    if (!GetTab(index).visible) {
        return -1;
    }
    int position = 0;
    for (int i = 0; i < index; ++i) {
        position += tabs[static_cast<std::size_t>(i)].visible ? 1 : 0;
    }
    return position;
}

void CTabControl::SetTab(int index, UINT mask, int value, const KV::CUnicodeString& text,
    const KV::CUnicodeString& tooltip, int image)
{
    KV_ASSERT(index >= 0 && index < GetTabCount());
    CTabItem& tab = tabs[static_cast<std::size_t>(index)];
    // Arguments whose bit is not in the mask are ignored; CTabCmdUI relies on this when it passes
    // 0 as the value along with TM_Text.
    if ((mask & TM_Value) != 0) {
        tab.value = value;
    }
    if ((mask & TM_Text) != 0) {
        tab.text = text;
    }
    if ((mask & TM_Tooltip) != 0) {
        tab.tooltip = tooltip;
    }
    if ((mask & TM_Image) != 0) {
        tab.image = image;
    }
    UpdateLayout();
}

// Takes -1 for no selection and makes a hidden tab visible when it is selected. The mouse handlers
// of this class do not call it: a click only notifies the parent, which has to make the selection
// itself.
int CTabControl::SetCurSel(int index)
{
    KV_ASSERT(index >= -1 && index < GetTabCount());
    if (index != currentTab) {
        currentTab = index;
        if (index >= 0) {
            tabs[static_cast<std::size_t>(index)].visible = true;
        }
        // The current tab is not drawn as hot; updateHot keeps to the same rule.
        if (hotTab == currentTab) {
            hotTab = -1;
        }
        UpdateLayout();
    }
    return currentTab;
}

void CTabControl::SetTabVisible(int index, bool visible)
{
    KV_ASSERT(index >= 0 && index < GetTabCount());
    tabs[static_cast<std::size_t>(index)].visible = visible;
    if (!visible && currentTab == index) {
        currentTab = -1;
    }
    UpdateLayout();
}

void CTabControl::MoveTab(int from, int to)
{
    KV_ASSERT(from >= 0 && from < GetTabCount() && to >= 0 && to < GetTabCount());
    CTabItem moved = tabs[static_cast<std::size_t>(from)];
    tabs.erase(tabs.begin() + from);
    // The target index counts after the removal: moving 1 to 3 in A B C D gives A C D B.
    tabs.insert(tabs.begin() + to, moved);
    // The current tab keeps designating the same tab.
    if (currentTab == from) {
        currentTab = to;
    } else if (currentTab > from && currentTab <= to) {
        // Tabs between the two places shift by one: moving 1 to 3 takes tabs 2 and 3 back, moving
        // 3 to 1 takes tabs 1 and 2 forward.
        --currentTab;
    } else if (currentTab < from && currentTab >= to) {
        ++currentTab;
    }
    UpdateLayout();
}

// Finds the page tab under a point in client coordinates. Gaps, the arrows' area and the new-tab
// entry all give -1, so callers that care about the new-tab entry test its rectangle themselves.
int CTabControl::HitTest(POINT point) const
{
    if (lastVisible < firstVisible) {
        return -1;
    }
    if (point.x >= arrowsLeft()) {
        return -1;
    }
    for (int i = firstVisible; i <= lastVisible && i < GetTabCount(); ++i) {
        const CTabItem& tab = tabs[static_cast<std::size_t>(i)];
        if (tab.visible && inside(tab.tabRect, point)) {
            const bool pseudo = HasNewTab() && i == GetTabCount() - 1;
            return pseudo ? -1 : i;
        }
    }
    return -1;
}

void CTabControl::ShowNewTab(bool shown)
{
    if (shown == HasNewTab()) {
        return;
    }
    if (shown) {
        // The pseudo-tab shows a plus sign drawn by the strip.
        imageWidth = 12;
        imageHeight = 12;
        styleBits |= TS_NewTab;
        tabs.push_back(CTabItem{NewTabValue, {}, {}, {}, 0});
        // UpdateLayout does not measure, so the height of the image set above has to reach H and
        // the strip's height here first.
        recalcLayout();
        UpdateLayout();
    } else {
        styleBits &= ~TS_NewTab;
        DeleteTab(GetTabCount() - 1);
    }
}

void CTabControl::SetNewTabText(const KV::CUnicodeString& text, const KV::CUnicodeString& tooltip)
{
    KV_ASSERT(HasNewTab());
    CTabItem& tab = tabs.back();
    tab.text = text;
    tab.tooltip = tooltip;
    UpdateLayout();
}

// ----- Layout ---------------------------------------------------------------------------

int CTabControl::GetStripHeight() const
{
    // With B = 2 and H = 16 the strip is 25 high: layoutTabs puts a tab from 3 to 23 and its text
    // from 5 to 21, which leaves B free below the tab.
    return 1 + 4 * B + H;
}

void CTabControl::recalcLayout()
{
    QWidget* strip = widget();
    KV_ASSERT(strip != nullptr);
    const QFontMetrics metrics(strip->font());
    A = std::max(1, metrics.averageCharWidth());
    B = 2;
    // The row has to hold the taller of the text and the plus sign.
    H = std::max(metrics.height(), imageHeight);
    const int height = GetStripHeight();
    if (strip->height() != height) {
        strip->setFixedHeight(height);
    }
    layoutTabs();
}

int CTabControl::arrowsLeft() const
{
    const QWidget* strip = widget();
    const int right = strip == nullptr ? 0 : strip->width();
    // Has to agree with updateArrows, which puts the left arrow at this x. Without a window the
    // result is negative, so no point on the strip passes as left of the arrows.
    return right - 1 - 1 - 2 * ArrowSize;
}

QFont CTabControl::tabFont(int index) const
{
    const QWidget* strip = widget();
    QFont font = strip == nullptr ? QFont() : strip->font();
    // The bold font makes widths depend on the selection, so a change of currentTab needs a new
    // layout and not just a repaint.
    font.setBold(index == currentTab);
    return font;
}

// Text as wide as the limit or wider loses its middle, so that its start and end stay readable; a
// single character is left alone. A displayText that differs from the text later makes
// GetToolTipAt offer the full text.
void CTabControl::fitText(CTabItem& tab, const QFontMetrics& metrics) const
{
    const int limit = TextLimit * A;
    const QString text = tab.text.ToQString();
    if (text.size() > 1 && metrics.horizontalAdvance(text) >= limit) {
        tab.displayText = KV::CUnicodeString::FromQString(metrics.elidedText(text, Qt::ElideMiddle, limit));
    } else {
        tab.displayText = tab.text;
    }
}

// Places tabs from left to right, starting at firstVisible, and reports through lastVisible and
// lastClipped how far they reach. It leaves firstVisible alone, so UpdateLayout can call it again
// and again while it tries scroll positions.
void CTabControl::layoutTabs()
{
    const QWidget* strip = widget();
    if (strip == nullptr) {
        return;
    }
    const int Y = 1;
    int x = A;
    const int limit = arrowsLeft() - A;
    lastClipped = false;
    // Holds when everything fits; the clipping branch below corrects it.
    lastVisible = GetTabCount() - 1;
    for (int i = 0; i < GetTabCount(); ++i) {
        CTabItem& tab = tabs[static_cast<std::size_t>(i)];
        if (i < firstVisible || !tab.visible) {
            tab.tabRect = tab.textRect = tab.imageRect = RECT{};
            continue;
        }
        // Measured in the font the tab is drawn with: the current tab's is
        // bold and wider, and a text measured in the normal font lost its
        // last letters ("Applicant" drawn as "Applican").
        const QFontMetrics metrics(tabFont(i));
        fitText(tab, metrics);
        const int w = tab.displayText.IsEmpty() ? 0 : metrics.horizontalAdvance(tab.displayText.ToQString());
        // With A = 7, a text 40 wide at x = 7 gives a tab from 7 to 61 with its text from 14 to
        // 54.
        tab.tabRect = RECT{x, B + Y, x + w + 2 * A, H + 3 * B + Y};
        tab.textRect = RECT{x + A, 2 * B + Y, x + w + A, H + 2 * B + Y};
        tab.imageRect = RECT{};
        // The image takes the place where the text began and pushes the text and the tab's right
        // edge on by its width and a gap of 2. With a width of 12, the tab in the example above
        // would end at 75 and its text start at 28.
        if (tab.image != -1 && imageWidth > 0) {
            tab.imageRect = RECT{x + A, 2 * B + Y, x + A + imageWidth, 2 * B + Y + H};
            tab.tabRect.right += imageWidth + 2;
            tab.textRect.left += imageWidth + 2;
            tab.textRect.right += imageWidth + 2;
        }
        if (tab.tabRect.right > limit) {
            // The first tab to pass the limit is cut there: with a limit of 100, a tab from 70 to
            // 130 ends at 100 and its text at 98 at the latest. The max calls keep a tab that
            // starts beyond the limit from getting a negative width.
            tab.tabRect.right = std::max(limit, static_cast<int>(tab.tabRect.left));
            tab.textRect.right = std::max(tab.textRect.left,
                std::min(tab.textRect.right, tab.tabRect.right - 2));
            // Paint leaves the plus sign out altogether once less than its full width remains.
            tab.imageRect.right = std::min(tab.textRect.left, limit);
            lastVisible = i;
            lastClipped = true;
            // OnLButtonDown tests the last tab's rectangle without asking lastVisible, so
            // rectangles left from an earlier layout must not survive behind the clipped tab.
            for (int j = i + 1; j < GetTabCount(); ++j) {
                tabs[static_cast<std::size_t>(j)].tabRect = RECT{};
            }
            break;
        }
        x = tab.tabRect.right;
    }
}

// Run after a change of tabs, selection or size: settles firstVisible, lays the tabs out, then
// brings the arrows and the picture up to date.
void CTabControl::UpdateLayout()
{
    if (GetTabCount() == 0) {
        firstVisible = 0;
        // With lastVisible below firstVisible, the loops over the visible range run zero times.
        lastVisible = -1;
        lastClipped = false;
        updateArrows();
        invalidate();
        return;
    }
    // A current tab that was scrolled out on the left pulls the strip back to itself.
    if (currentTab >= 0) {
        firstVisible = std::min(firstVisible, currentTab);
    }
    firstVisible = std::clamp(firstVisible, 0, GetTabCount() - 1);
    layoutTabs();
    // The current tab in sight.
    while (currentTab > firstVisible && (lastVisible < currentTab || (lastVisible == currentTab && lastClipped))) {
        // Gives up one tab on the left per pass until the current one fits whole or is itself the
        // first, in which case it may stay clipped. With five equal tabs of which three fit,
        // selecting tab 4 from the start ends with firstVisible 2.
        ++firstVisible;
        layoutTabs();
    }
    // Room on the right: bring earlier tabs back.
    while (firstVisible > 0 && lastVisible == GetTabCount() - 1 && !lastClipped) {
        // One more tab is tried on the left and kept only if the last tab still fits whole;
        // otherwise the step is undone. This fills the space that a wider strip or a deleted tab
        // leaves.
        --firstVisible;
        layoutTabs();
        if (lastVisible != GetTabCount() - 1 || lastClipped) {
            ++firstVisible;
            layoutTabs();
            break;
        }
    }
    updateArrows();
    invalidate();
}

bool CTabControl::IsLeftArrowEnabled() const
{
    return firstVisible > 0;
}

bool CTabControl::IsRightArrowEnabled() const
{
    // There is more to see when the last tab laid out is cut or is not the final one, but
    // scrolling ends once the final tab is the first shown, however narrow the strip is.
    return firstVisible < GetTabCount() - 1 && (lastClipped || lastVisible != GetTabCount() - 1);
}

void CTabControl::updateArrows()
{
    const QWidget* strip = widget();
    // Create makes the buttons after the window, so a size message that comes in between finds
    // none to place.
    if (strip == nullptr || leftArrow == nullptr) {
        return;
    }
    const int top = (strip->height() - ArrowSize) / 2;
    rightArrow->move(strip->width() - 1 - 1 - ArrowSize, top);
    leftArrow->move(strip->width() - 1 - 1 - 2 * ArrowSize, top);
    leftArrow->setEnabled(IsLeftArrowEnabled());
    rightArrow->setEnabled(IsRightArrowEnabled());
}

void CTabControl::OnScrollLeft()
{
    if (!IsLeftArrowEnabled()) {
        return;
    }
    // Calls layoutTabs and not UpdateLayout, which would move the strip to bring the current tab
    // back in sight and so could undo the user's step.
    --firstVisible;
    layoutTabs();
    updateArrows();
    invalidate();
}

void CTabControl::OnScrollRight()
{
    if (!IsRightArrowEnabled()) {
        return;
    }
    // This may scroll the current tab out of sight. It stays out until the next UpdateLayout: with
    // tab 0 current and firstVisible 1, that returns to 0.
    ++firstVisible;
    layoutTabs();
    updateArrows();
    invalidate();
}

LRESULT CTabControl::OnSize(WPARAM, LPARAM)
{
    UpdateLayout();
    return Default();
}

LRESULT CTabControl::OnSettingChange(WPARAM, LPARAM)
{
    // The font may have changed with the settings, so the metrics are taken anew before the tabs
    // are placed.
    recalcLayout();
    UpdateLayout();
    return 0;
}

// ----- Drawing --------------------------------------------------------------------------

void CTabControl::Paint(QPainter& painter)
{
    const QWidget* strip = widget();
    if (strip == nullptr) {
        return;
    }
    const QPalette& palette = strip->palette();
    const QColor face = palette.color(QPalette::Button);
    const QColor window = palette.color(QPalette::Base);
    const QColor background((face.red() + window.red()) / 2, (face.green() + window.green()) / 2,
        (face.blue() + window.blue()) / 2);
    const QColor lines = palette.color(QPalette::Disabled, QPalette::Text);
    const QRect client = strip->rect();
    painter.fillRect(client, background);
    painter.setPen(palette.color(QPalette::Mid));
    // drawRect draws its right and bottom lines one pixel past the given size, hence the -1. The
    // frame starts B down, below the band filled with the button colour.
    painter.drawRect(client.adjusted(0, B, -1, -1));
    painter.fillRect(QRect(0, 0, client.width(), B), face);
    // The same limit as in layoutTabs; a tab that starts there has no width left to draw.
    const int stop = arrowsLeft() - A;
    for (int i = firstVisible; i <= lastVisible && i < GetTabCount(); ++i) {
        const CTabItem& tab = tabs[static_cast<std::size_t>(i)];
        if (!tab.visible || tab.tabRect.left >= stop) {
            continue;
        }
        const QRect tabRect = qRect(tab.tabRect);
        const bool pseudo = HasNewTab() && i == GetTabCount() - 1;
        if (i == currentTab) {
            painter.fillRect(tabRect.adjusted(0, -1, 0, 0), face);
            painter.setPen(palette.color(QPalette::Light));
            painter.drawLine(tabRect.left() - 1, tabRect.top(), tabRect.left() - 1, tabRect.bottom() + 1);
            painter.setPen(palette.color(QPalette::Dark));
            painter.drawLine(tabRect.left() - 1, tabRect.bottom() + 1, tabRect.right() + 1, tabRect.bottom() + 1);
            painter.drawLine(tabRect.right() + 1, tabRect.top(), tabRect.right() + 1, tabRect.bottom() + 1);
        } else if (!pseudo && i + 1 != currentTab && !(HasNewTab() && i == GetTabCount() - 2)
            && i != GetTabCount() - 1) {
            // A separator stands only between two unselected page tabs: the current tab draws its
            // own edges, and neither the new-tab entry nor the tab in front of it gets one.
            painter.setPen(lines);
            painter.drawLine(tab.tabRect.right - 1, tab.textRect.top, tab.tabRect.right - 1, tab.textRect.bottom);
        }
        if (tab.image != -1 && tab.imageRect.right - tab.imageRect.left >= imageWidth && imageWidth > 0) {
            // The new-tab image: a plus sign.
            const QRect image(tab.imageRect.left, tab.imageRect.bottom - imageHeight, imageWidth, imageHeight);
            const QPoint c = image.center();
            painter.setPen(QPen(i == hotTab ? palette.color(QPalette::Highlight) : lines, 2));
            painter.drawLine(c.x() - 4, c.y(), c.x() + 4, c.y());
            painter.drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
        }
        painter.setFont(tabFont(i));
        QColor text(0x55, 0x55, 0x55);
        if (i == currentTab) {
            text = palette.color(QPalette::ButtonText);
        } else if (i == hotTab) {
            text = palette.color(QPalette::Highlight);
        }
        painter.setPen(text);
        painter.drawText(qRect(tab.textRect), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            tab.displayText.ToQString());
    }
}

KV::CUnicodeString CTabControl::GetToolTipAt(POINT point) const
{
    for (int i = firstVisible; i <= lastVisible && i < GetTabCount(); ++i) {
        const CTabItem& tab = tabs[static_cast<std::size_t>(i)];
        if (!tab.visible || !inside(tab.tabRect, point)) {
            continue;
        }
        // A tip appears only where it adds something: the text was shortened, the tab is clipped
        // at the right, or it has a tooltip of its own, which then goes before the text.
        if (tab.displayText != tab.text || !tab.tooltip.IsEmpty() || (i == lastVisible && lastClipped)) {
            return tab.tooltip.IsEmpty() ? tab.text : tab.tooltip;
        }
        return {};
    }
    return {};
}

// ----- Mouse ----------------------------------------------------------------------------

bool CTabControl::hasCapture() const
{
    // Without a window both handles could be null and compare equal, hence the second test.
    return ::GetCapture() == GetSafeHwnd() && GetSafeHwnd() != nullptr;
}

// Sends WM_NOTIFY and waits, so the parent may insert, delete or select tabs before this returns.
// The mouse handlers therefore settle pressedTab and the capture before they call it.
void CTabControl::notify(UINT code, int message, POINT point, int tab)
{
    HWND parent = GetParent();
    if (parent == nullptr) {
        return;
    }
    NMTABSTRIP note{};
    note.hdr.hwndFrom = GetSafeHwnd();
    note.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    note.hdr.code = code;
    note.message = message;
    note.x = point.x;
    note.y = point.y;
    note.tab = tab;
    ::SendMessageW(parent, WM_NOTIFY, note.hdr.idFrom, reinterpret_cast<LPARAM>(&note));
}

void CTabControl::updateHot(POINT point)
{
    // Once the capture is gone the release may go to another window, so the press is forgotten.
    if (!hasCapture()) {
        pressedTab = -1;
    }
    // HitTest would not do here: it answers -1 for the new-tab entry, which does light up under
    // the pointer.
    int under = -1;
    for (int i = firstVisible; i <= lastVisible && i < GetTabCount(); ++i) {
        const CTabItem& tab = tabs[static_cast<std::size_t>(i)];
        if (tab.visible && point.x < arrowsLeft() && inside(tab.tabRect, point)) {
            under = i;
            break;
        }
    }
    HWND capture = ::GetCapture();
    if ((capture != nullptr && capture != GetSafeHwnd()) || (pressedTab != -1 && pressedTab != under)
        || under == currentTab) {
        // Nothing is hot while another window holds the capture, while the pointer is off the tab
        // that was pressed, or over the current tab.
        under = -1;
    }
    // Called for each mouse move and at idle, so it repaints only on a change.
    if (under != hotTab) {
        hotTab = under;
        invalidate();
    }
}

LRESULT CTabControl::OnLButtonDown(WPARAM, LPARAM lParam)
{
    const POINT point = pointOf(lParam);
    updateHot(point);
    const bool onPseudo = HasNewTab() && GetTabCount() > 0 && point.x < arrowsLeft()
        && inside(tabs.back().tabRect, point);
    if (onPseudo) {
        // The new-tab entry acts on the press itself: it takes no capture and sets no pressedTab,
        // so its release notifies nothing.
        notify(TCN_BUTTONCOMMAND, TabNewTabItem, point, GetTabCount() - 1);
        return 0;
    }
    const int tab = HitTest(point);
    if (tab >= 0) {
        pressedTab = tab;
        ::SetCapture(GetSafeHwnd());
        notify(TCN_TABPRESSED, WM_LBUTTONDOWN, point, tab);
    }
    return 0;
}

LRESULT CTabControl::OnMouseMove(WPARAM, LPARAM lParam)
{
    updateHot(pointOf(lParam));
    return 0;
}

LRESULT CTabControl::OnLButtonUp(WPARAM, LPARAM lParam)
{
    const POINT point = pointOf(lParam);
    // Kept for the comparison below, because pressedTab is cleared before the parent is told.
    const int pressed = pressedTab;
    if (hasCapture()) {
        ::ReleaseCapture();
    }
    pressedTab = -1;
    const int tab = HitTest(point);
    if (pressed >= 0 && tab >= 0) {
        // Released on the tab that was pressed, it is a click; on another page tab, a release.
        // Anywhere else the parent hears nothing.
        notify(tab == pressed ? TCN_TABCLICKED : TCN_TABRELEASED, WM_LBUTTONUP, point, tab);
    }
    updateHot(point);
    return 0;
}

// Abandons the press without telling the parent.
LRESULT CTabControl::OnCancelMode(WPARAM, LPARAM)
{
    if (hasCapture()) {
        ::ReleaseCapture();
    }
    pressedTab = -1;
    hotTab = -1;
    invalidate();
    return 0;
}

namespace {

// A tab's state for the owner's update-UI rows (its value is the command id).
class CTabCmdUI : public WEX::CCmdUI {
public:
    CTabCmdUI(CTabControl& strip, int index) : CCmdUI(static_cast<UINT>(strip.GetTab(index).value)), strip(strip), index(index) {}
    // A tab has no disabled state, so an update row for a tab must not call this.
    void Enable(bool) override { KV_ASSERT(false); }
    void SetText(const KV::CUnicodeString& text) override { strip.SetTab(index, CTabControl::TM_Text, 0, text); }

private:
    CTabControl& strip;
    int index;
};

} // namespace

void CTabControl::OnIdleUpdate()
{
    if (auto* owner = WEX::CWindow::FromHandle(GetParent())) {
        for (int i = 0; i < GetPageTabCount(); ++i) {
            // Only tabs whose owner has rows for their value are touched.
            if (owner->FindMessageEntry(WM_COMMAND, WEX::CN_UPDATE_COMMAND_UI, static_cast<UINT>(tabs[static_cast<std::size_t>(i)].value)) != nullptr) {
                CTabCmdUI ui(*this, i);
                ui.DoUpdate(*owner);
            }
        }
    }
    // The pointer can leave the strip without a move message reaching it; asking for its position
    // at idle clears a highlight left behind.
    POINT cursor{};
    ::GetCursorPos(&cursor);
    ::ScreenToClient(GetSafeHwnd(), &cursor);
    updateHot(cursor);
}

} // namespace WEX_Old

// ----- Drag and drop --------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CDragAnDropTabControl, WEX_Old::CTabControl)
    WEX::OnMessage<&CDragAnDropTabControl::OnDragButtonDown>(WM_LBUTTONDOWN),
    WEX::OnMessage<&CDragAnDropTabControl::OnDragMouseMove>(WM_MOUSEMOVE),
    WEX::OnMessage<&CDragAnDropTabControl::OnDragButtonUp>(WM_LBUTTONUP),
    WEX::OnMessage<&CDragAnDropTabControl::OnDragKeyDown>(WM_KEYDOWN),
    WEX::OnMessage<&CDragAnDropTabControl::OnDragCancelMode>(WM_CANCELMODE),
WEX_END_MESSAGE_MAP()

void CDragAnDropTabControl::SetDragEnabled(bool enabled)
{
    // endDrag gives back the capture and the cursor, which the handlers would no longer do once
    // the flag is off.
    if (!enabled && (dragging || pressed)) {
        endDrag();
    }
    dragEnabled = enabled;
}

int CDragAnDropTabControl::targetAt(POINT point) const
{
    int target = HitTest(point);
    const RECT client = GetClientRect();
    if (target < 0 && inside(client, point)) {
        // A point above or below the tabs but inside the strip is tried again at half height, so a
        // drop need only match a tab's x. In a strip 25 high that is row 12, within the tabs' 3 to
        // 23.
        target = HitTest(POINT{point.x, (client.top + client.bottom) / 2});
    }
    return target;
}

void CDragAnDropTabControl::feedback(POINT point)
{
    if (hasCapture() && !dragging) {
        // The pointer has to go beyond the system's distance: with 4, a move of 4 is still a click
        // and one of 5 starts the drag. Once begun, the drag stays on even when the pointer
        // returns.
        dragging = std::abs(point.x - pressPoint.x) > ::GetSystemMetrics(SM_CXDRAG)
            || std::abs(point.y - pressPoint.y) > ::GetSystemMetrics(SM_CYDRAG);
    }
    const int source = HitTest(pressPoint);
    const int target = targetAt(point);
    RECT next{};
    // Over the tab being dragged, or over no tab, the marker is empty and any earlier one is
    // wiped.
    if (dragging && source >= 0 && target >= 0 && source != target && target < GetTabCount()) {
        next = GetTab(target).tabRect;
    }
    if (!sameRect(next, marker)) {
        marker = next;
        invalidate();
    }
    if (hasCapture()) {
        ::SetCursor(source >= 0 && target >= 0 && source != target ? ::LoadCursorW(nullptr, IDC_HAND) : savedCursor);
    }
}

// Ends the drag without moving a tab or telling the parent. It does not touch pressedTab, which is
// why the Escape handler clears that itself.
void CDragAnDropTabControl::endDrag()
{
    if (hasCapture()) {
        ::ReleaseCapture();
    }
    dragging = false;
    pressed = false;
    if (!emptyRect(marker)) {
        marker = RECT{};
        invalidate();
    }
    ::SetCursor(savedCursor);
}

LRESULT CDragAnDropTabControl::OnDragButtonDown(WPARAM wParam, LPARAM lParam)
{
    CTabControl::OnLButtonDown(wParam, lParam);
    // The base handler has already notified the parent; if that deleted a tab, DeleteTab reset
    // pressedTab and no drag starts.
    if (!dragEnabled || pressedTab < 0) {
        return 0;
    }
    dragging = false;
    pressed = true;
    pressPoint = pointOf(lParam);
    // The cursor in use until now is kept, for feedback to show where no drop is possible and for
    // endDrag to restore.
    savedCursor = ::SetCursor(GetGdiObjectsStorage().GetCursor114());
    ::SetCapture(GetSafeHwnd());
    // Escape reaches OnDragKeyDown only when the strip has the keyboard focus.
    SetFocus();
    feedback(pressPoint);
    return 0;
}

LRESULT CDragAnDropTabControl::OnDragMouseMove(WPARAM wParam, LPARAM lParam)
{
    CTabControl::OnMouseMove(wParam, lParam);
    if (dragEnabled && pressed) {
        feedback(pointOf(lParam));
    }
    return 0;
}

LRESULT CDragAnDropTabControl::OnDragButtonUp(WPARAM wParam, LPARAM lParam)
{
    const POINT point = pointOf(lParam);
    if (dragEnabled && pressed) {
        // A last look at the position, so that a quick pull counts as a drag even if no move
        // message came before the release.
        feedback(point);
    }
    // Both flags are read now because endDrag clears them.
    const bool began = dragging;
    const bool wasPressed = pressed;
    // The click or release notification goes out before the tab moves, so the index in it refers
    // to the old order.
    CTabControl::OnLButtonUp(wParam, lParam);
    if (!dragEnabled || !wasPressed) {
        return 0;
    }
    endDrag();
    if (!began) {
        return 0;
    }
    const int source = HitTest(pressPoint);
    const int target = targetAt(point);
    if (source >= 0 && target >= 0 && source != target) {
        MoveTab(source, target);
    }
    // Also sent when the drag came back to its own tab, so the parent has to compare the two
    // words: equal ones mean that nothing moved. When they differ, the strip is already in the new
    // order.
    if (source >= 0 && target >= 0) {
        if (HWND parent = GetParent()) {
            ::SendMessageW(parent, WM_DragAnDropTabControl_TabDroped,
                MAKEWPARAM(static_cast<WORD>(source), static_cast<WORD>(target)), reinterpret_cast<LPARAM>(GetSafeHwnd()));
        }
    }
    return 0;
}

LRESULT CDragAnDropTabControl::OnDragKeyDown(WPARAM wParam, LPARAM)
{
    if (wParam == VK_ESCAPE && hasCapture()) {
        endDrag();
        // With no tab pressed, letting go of the button after Escape is not taken as a click.
        pressedTab = -1;
        return 0;
    }
    return Default();
}

LRESULT CDragAnDropTabControl::OnDragCancelMode(WPARAM wParam, LPARAM lParam)
{
    endDrag();
    return CTabControl::OnCancelMode(wParam, lParam);
}

void CDragAnDropTabControl::OnIdleUpdate()
{
    CTabControl::OnIdleUpdate();
    // The update rows may have changed tab texts and so moved the tabs; the marker is worked out
    // again from the new rectangles.
    if (dragEnabled && pressed) {
        POINT cursor{};
        ::GetCursorPos(&cursor);
        ::ScreenToClient(GetSafeHwnd(), &cursor);
        feedback(cursor);
    }
}

void CDragAnDropTabControl::Paint(QPainter& painter)
{
    CTabControl::Paint(painter);
    if (!emptyRect(marker)) {
        // The drop marker: a 10-pixel frame inside the target tab's rectangle.
        QPen pen(QColor(0x50, 0x50, 0x50), 10);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        // The pen reaches 5 pixels to each side of its line, so moving the line in by 5 keeps the
        // frame within the tab. As the colours are combined by XOR, it has to be drawn after the
        // tabs.
        painter.drawRect(qRect(marker).adjusted(5, 5, -5, -5));
    }
}
