// The "ToolbarWindow32" class: a row of buttons, each with its command id,
// over a plain widget whose QToolButtons this class places itself, so that
// every item has the rectangle Win32 would give it; separators are gaps.
// Child windows of the toolbar (a combo box put in place of a button) are
// placed by their owner. A toolbar given less room than its row takes (a
// small screen, a large scale) ends in a chevron in place of the buttons that
// do not fit, which shows them in a popup, as a rebar band's chevron does.
#include "WindowPrivate.h"

#include "WinQtWindows.h"

#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

#include <vector>

namespace {

constexpr int DefaultButtonWidth = 24;
constexpr int DefaultButtonHeight = 22;
constexpr int SeparatorWidth = 8;

struct CItem {
    int command = 0;
    BYTE state = TBSTATE_ENABLED;
    BYTE style = TBSTYLE_BUTTON;
    int width = 0; // a separator's width given by its button info; 0: the default
    int image = -1;
    QToolButton* button = nullptr; // none for a separator
};

class CQtToolBar : public QWidget {
public:
    using QWidget::QWidget;
    HWND window = nullptr;
    HWND notify = nullptr; // receives the commands in place of the parent
    bool vertical = false;
    int buttonWidth = DefaultButtonWidth;
    int buttonHeight = DefaultButtonHeight;
    QSize imageSize;
    std::vector<QIcon> images;
    std::vector<CItem> items;
    QToolButton* chevron = nullptr; // while buttons do not fit

    QSize sizeHint() const override
    {
        if (items.empty()) {
            return QSize(buttonWidth, buttonHeight);
        }
        const RECT last = ItemRect(items.size() - 1);
        return vertical ? QSize(buttonWidth, last.bottom) : QSize(last.right, buttonHeight);
    }
    // A narrow window may cut the row short rather than widen the window.
    QSize minimumSizeHint() const override { return QSize(buttonWidth, buttonHeight); }

    // Places the buttons after a change of the items or of the room.
    void Relayout();
    RECT ItemRect(std::size_t index) const;
    // The button of an item exactly while it is no separator.
    void MatchButton(CItem& item);
    // The command of the item to the notified window, as a click sends it.
    void SendCommand(const CItem& item) const;
    // The buttons that do not fit, in a popup under the chevron.
    void ShowHidden();

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        Relayout();
    }
};

RECT CQtToolBar::ItemRect(std::size_t index) const
{
    int at = 0;
    for (std::size_t i = 0;; ++i) {
        const CItem& item = items[i];
        const bool separator = (item.style & TBSTYLE_SEP) != 0;
        const int extent = !separator ? (vertical ? buttonHeight : buttonWidth)
                                      : item.width > 0 ? item.width : SeparatorWidth;
        if (i == index) {
            return vertical ? RECT{0, at, buttonWidth, at + extent} : RECT{at, 0, at + extent, buttonHeight};
        }
        at += extent;
    }
}

void CQtToolBar::MatchButton(CItem& item)
{
    const bool separator = (item.style & TBSTYLE_SEP) != 0;
    if (separator && item.button != nullptr) {
        delete item.button;
        item.button = nullptr;
    } else if (!separator && item.button == nullptr) {
        item.button = new QToolButton(this);
        item.button->setAutoRaise(true);
        item.button->setFocusPolicy(Qt::NoFocus);
        QToolButton* button = item.button;
        QObject::connect(button, &QToolButton::clicked, this, [this, button] {
            for (const CItem& clicked : items) {
                if (clicked.button == button) {
                    SendCommand(clicked);
                    return;
                }
            }
        });
    }
}

void CQtToolBar::SendCommand(const CItem& item) const
{
    WinWnd::CWindowRecord* record = WinWnd::RecordOf(window);
    HWND target = notify != nullptr ? notify : record == nullptr ? nullptr : record->parent;
    if (target != nullptr) {
        SendMessageW(target, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(item.command), BN_CLICKED),
            reinterpret_cast<LPARAM>(window));
    }
}

void CQtToolBar::ShowHidden()
{
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    // The hidden buttons run on in the toolbar's direction, in as many lines
    // as the screen needs.
    auto* grid = new QGridLayout(popup);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(0);
    const QRect room = screen() != nullptr ? screen()->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
    const int perLine = std::max(1, vertical ? (room.height() - 8) / buttonHeight : (room.width() - 8) / buttonWidth);
    int placed = 0;
    for (const CItem& item : items) {
        if (item.button == nullptr || !item.button->isHidden()) {
            continue;
        }
        auto* copy = new QToolButton(popup);
        copy->setAutoRaise(true);
        copy->setFocusPolicy(Qt::NoFocus);
        copy->setFixedSize(buttonWidth, buttonHeight);
        copy->setIcon(item.button->icon());
        copy->setIconSize(item.button->iconSize());
        copy->setEnabled(item.button->isEnabled());
        copy->setCheckable(item.button->isCheckable());
        copy->setChecked(item.button->isChecked());
        const int command = item.command;
        QObject::connect(copy, &QToolButton::clicked, this, [this, popup, command] {
            popup->close();
            for (const CItem& clicked : items) {
                if (clicked.command == command) {
                    SendCommand(clicked);
                    return;
                }
            }
        });
        const int along = placed % perLine;
        const int across = placed / perLine;
        grid->addWidget(copy, vertical ? along : across, vertical ? across : along);
        ++placed;
    }
    popup->adjustSize();
    // Beside the chevron, on the screen: a bar at the screen's edge gets its
    // popup moved back over the screen.
    QRect place(mapToGlobal(vertical ? chevron->geometry().topRight() + QPoint(1, 0)
                                     : chevron->geometry().bottomLeft() + QPoint(0, 1)),
        popup->size());
    place.moveRight(std::min(place.right(), room.right()));
    place.moveBottom(std::min(place.bottom(), room.bottom()));
    place.moveLeft(std::max(place.left(), room.left()));
    place.moveTop(std::max(place.top(), room.top()));
    popup->move(place.topLeft());
    popup->show();
}

void CQtToolBar::Relayout()
{
    // With less room than the row takes, the buttons end before a chevron.
    const int room = vertical ? height() : width();
    const int full = vertical ? sizeHint().height() : sizeHint().width();
    const int chevronExtent = vertical ? buttonHeight : buttonWidth;
    const bool cut = !items.empty() && room > 0 && room < full;
    bool anyHidden = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        CItem& item = items[i];
        MatchButton(item);
        if (item.button != nullptr) {
            const RECT r = ItemRect(i);
            const bool fits = !cut || (vertical ? r.bottom : r.right) <= room - chevronExtent;
            anyHidden = anyHidden || !fits;
            item.button->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
            item.button->setEnabled((item.state & TBSTATE_ENABLED) != 0);
            item.button->setCheckable((item.state & TBSTATE_CHECKED) != 0 || item.button->isChecked());
            item.button->setChecked((item.state & TBSTATE_CHECKED) != 0);
            if (item.image >= 0 && item.image < static_cast<int>(images.size())) {
                item.button->setIcon(images[static_cast<std::size_t>(item.image)]);
                item.button->setIconSize(imageSize);
            }
            item.button->setVisible(fits);
        }
    }
    if (anyHidden && chevron == nullptr) {
        chevron = new QToolButton(this);
        chevron->setAutoRaise(true);
        chevron->setFocusPolicy(Qt::NoFocus);
        chevron->setIcon(style()->standardIcon(vertical ? QStyle::SP_ToolBarVerticalExtensionButton
                                                        : QStyle::SP_ToolBarHorizontalExtensionButton));
        QObject::connect(chevron, &QToolButton::clicked, this, [this] { ShowHidden(); });
    }
    if (chevron != nullptr) {
        if (vertical) {
            chevron->setGeometry(0, room - chevronExtent, buttonWidth, chevronExtent);
        } else {
            chevron->setGeometry(room - chevronExtent, 0, chevronExtent, buttonHeight);
        }
        chevron->setVisible(anyHidden);
    }
}

CQtToolBar* toolBarOf(HWND window)
{
    WinWnd::CWindowRecord* record = WinWnd::RecordOf(window);
    return record == nullptr ? nullptr : dynamic_cast<CQtToolBar*>(record->widget.data());
}

// The index of a button info's button: by index or by command; -1 when none.
int indexOf(const CQtToolBar& bar, WPARAM which, const TBBUTTONINFOW& info)
{
    const auto count = static_cast<int>(bar.items.size());
    if ((info.dwMask & TBIF_BYINDEX) != 0) {
        const auto index = static_cast<int>(which);
        return index >= 0 && index < count ? index : -1;
    }
    for (int i = 0; i < count; ++i) {
        if (bar.items[static_cast<std::size_t>(i)].command == static_cast<int>(which)) {
            return i;
        }
    }
    return -1;
}

LRESULT getButtonInfo(const CQtToolBar& bar, WPARAM which, TBBUTTONINFOW& info)
{
    const int index = indexOf(bar, which, info);
    if (index < 0) {
        return -1;
    }
    const CItem& item = bar.items[static_cast<std::size_t>(index)];
    info.idCommand = (info.dwMask & TBIF_COMMAND) != 0 ? item.command : info.idCommand;
    info.fsState = (info.dwMask & TBIF_STATE) != 0 ? item.state : info.fsState;
    info.fsStyle = (info.dwMask & TBIF_STYLE) != 0 ? item.style : info.fsStyle;
    if ((info.dwMask & TBIF_SIZE) != 0) {
        const RECT r = bar.ItemRect(static_cast<std::size_t>(index));
        info.cx = static_cast<WORD>(r.right - r.left);
    }
    return index;
}

LRESULT setButtonInfo(CQtToolBar& bar, WPARAM which, const TBBUTTONINFOW& info)
{
    const int index = indexOf(bar, which, info);
    if (index < 0) {
        return FALSE;
    }
    CItem& item = bar.items[static_cast<std::size_t>(index)];
    item.command = (info.dwMask & TBIF_COMMAND) != 0 ? info.idCommand : item.command;
    item.state = (info.dwMask & TBIF_STATE) != 0 ? info.fsState : item.state;
    item.style = (info.dwMask & TBIF_STYLE) != 0 ? info.fsStyle : item.style;
    item.width = (info.dwMask & TBIF_SIZE) != 0 ? info.cx : item.width;
    bar.Relayout();
    bar.updateGeometry();
    return TRUE;
}

LRESULT toolBarProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CQtToolBar* bar = toolBarOf(window);
    if (bar == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
    case TB_BUTTONSTRUCTSIZE:
        return 0;
    case TB_ADDBUTTONSW: {
        const auto* buttons = reinterpret_cast<const TBBUTTON*>(lParam);
        for (WPARAM i = 0; buttons != nullptr && i < wParam; ++i) {
            CItem item;
            item.command = buttons[i].idCommand;
            item.state = buttons[i].fsState;
            item.style = buttons[i].fsStyle;
            item.image = buttons[i].iBitmap;
            bar->items.push_back(item);
        }
        bar->Relayout();
        bar->updateGeometry();
        return TRUE;
    }
    case TB_SETPARENT: {
        HWND previous = bar->notify;
        bar->notify = reinterpret_cast<HWND>(wParam);
        return reinterpret_cast<LRESULT>(previous);
    }
    case TB_BUTTONCOUNT:
        return static_cast<LRESULT>(bar->items.size());
    case TB_COMMANDTOINDEX: {
        TBBUTTONINFOW byCommand{};
        return indexOf(*bar, wParam, byCommand);
    }
    case TB_GETITEMRECT:
        if (wParam >= bar->items.size() || lParam == 0) {
            return FALSE;
        }
        *reinterpret_cast<RECT*>(lParam) = bar->ItemRect(wParam);
        return TRUE;
    case TB_GETBUTTONINFOW:
        return lParam == 0 ? -1 : getButtonInfo(*bar, wParam, *reinterpret_cast<TBBUTTONINFOW*>(lParam));
    case TB_SETBUTTONINFOW:
        return lParam == 0 ? FALSE : setButtonInfo(*bar, wParam, *reinterpret_cast<const TBBUTTONINFOW*>(lParam));
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

QWidget* makeToolBar(const CREATESTRUCTW& create, QWidget* parent)
{
    auto* bar = new CQtToolBar(parent);
    bar->vertical = (create.style & CCS_VERT) != 0;
    return bar;
}

void attachToolBar(HWND window, QWidget* widget)
{
    static_cast<CQtToolBar*>(widget)->window = window;
}

} // namespace

namespace WinQt {

void SetToolBarImages(HWND toolbar, const std::vector<QIcon>& images, int width, int height)
{
    CQtToolBar* bar = toolBarOf(toolbar);
    if (bar == nullptr) {
        return;
    }
    bar->images = images;
    bar->imageSize = QSize(width, height);
    bar->buttonWidth = std::max(DefaultButtonWidth, width + 8);
    bar->buttonHeight = std::max(DefaultButtonHeight, height + 6);
    bar->Relayout();
    bar->updateGeometry();
}

} // namespace WinQt

namespace WinWnd {

CWindowClass ToolBarClass()
{
    CWindowClass bar;
    bar.name = u"ToolbarWindow32";
    bar.procedure = toolBarProcedure;
    bar.make = makeToolBar;
    bar.attach = attachToolBar;
    return bar;
}

} // namespace WinWnd
