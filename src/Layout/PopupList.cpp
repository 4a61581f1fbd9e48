// The popup frame and the popup list over a Qt popup window with a local
// event loop.
#include "Layout/PopupList.h"

#include "kv/Errors.h"
#include "win/WinQtWindows.h"
#include "win/Windows.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const UINT popupDeactivateMessage = RegisterWindowMessageW(u"WM_ORVANE_QUORIX8_POPUP_FRAME_DEACTIVATE");

IPopupListRunner* popupRunner = nullptr;

QString popupText(const KV::CUnicodeString& text)
{
    return QString::fromUtf16(text.Ptr(), text.Length());
}

} // namespace

UINT GetPopupFrameDeactivateMessage()
{
    return popupDeactivateMessage;
}

// The popup window's own events: closing from outside and deactivation.
class CPopupFrame::CFilter : public QObject {
public:
    explicit CFilter(CPopupFrame* owner) : frame(owner) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != frame->window) {
            return false;
        }
        switch (event->type()) {
        case QEvent::Hide:
        case QEvent::Close:
            // Qt closed the popup (a press outside it, which Qt passes on to
            // its window unless the frame asked otherwise).
            if (frame->running && !frame->ended) {
                frame->EndPopup(frame->GetResult());
            }
            break;
        case QEvent::WindowDeactivate:
            if (frame->running && !frame->ended) {
                frame->postDeactivate();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    CPopupFrame* frame;
};

CPopupFrame::CPopupFrame(bool noRepostFlag, bool filterMovesFlag)
    : noRepost(noRepostFlag), filterMoves(filterMovesFlag), filter(std::make_unique<CFilter>(this))
{
}

CPopupFrame::~CPopupFrame()
{
    delete window;
}

void CPopupFrame::createWindow(HWND parent, const KV::CRect& rect)
{
    KV_ASSERT(window == nullptr);
    QWidget* parentWidget = parent != nullptr ? WinQt::WidgetOf(parent) : nullptr;
    window = new QWidget(parentWidget, Qt::Popup | Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_NoMouseReplay, noRepost);
    window->setGeometry(rect.left, rect.top, std::max(0, rect.Width()), std::max(0, rect.Height()));
    window->installEventFilter(filter.get());
}

void CPopupFrame::MoveWindow(const KV::CRect& rect)
{
    KV_ASSERT(window != nullptr);
    window->setGeometry(rect.left, rect.top, std::max(0, rect.Width()), std::max(0, rect.Height()));
}

KV::CRect CPopupFrame::GetWindowRect() const
{
    if (window == nullptr) {
        return KV::CRect();
    }
    const QRect r = window->geometry();
    return KV::CRect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height());
}

int CPopupFrame::RunModal()
{
    KV_ASSERT(window != nullptr && !running);
    running = true;
    ended = false;
    loopResult = -1;
    QEventLoop loop;
    QPointer<QWidget> shown(window);
    window->show();
    window->activateWindow();
    if (!ended) {
        QObject::connect(window, &QObject::destroyed, &loop, [this, &loop] {
            if (!ended) {
                ended = true;
                loopResult = GetResult();
            }
            loop.quit();
        });
        // Turning to another application deactivates the popup too.
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &loop, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive && running && !ended) {
                postDeactivate();
            }
        });
        // The loop ends through EndPopup.
        activeLoop = &loop;
        loop.exec();
        activeLoop = nullptr;
    }
    running = false;
    if (shown != nullptr) {
        shown->removeEventFilter(filter.get());
        delete shown.data();
    }
    window = nullptr;
    return loopResult;
}

void CPopupFrame::EndPopup(int result)
{
    if (ended) {
        return;
    }
    ended = true;
    loopResult = result;
    if (activeLoop != nullptr) {
        activeLoop->quit();
    }
    if (window != nullptr && window->isVisible()) {
        window->hide();
    }
}

void CPopupFrame::postDeactivate()
{
    // Posted to itself, as the registered message is; the window's going
    // drops it.
    CPopupFrame* owner = this;
    QTimer::singleShot(0, window, [owner] { owner->onDeactivateMessage(); });
}

void CPopupFrame::onDeactivateMessage()
{
    EndPopup(GetResult());
}

// The popup list's picking: moves, releases and keys of the list.
class CPopupList::CListFilter : public QObject {
public:
    explicit CListFilter(CPopupList* owner) : popup(owner) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (popup->list == nullptr || (watched != popup->list && watched != popup->list->viewport())) {
            return false;
        }
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                const int index = popup->GetSelectedIndex();
                if (index >= 0) {
                    popup->choose(index);
                }
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                popup->EndPopup(popup->result);
                return true;
            }
            return false;
        }
        case QEvent::MouseMove:
            if (watched == popup->list->viewport() && (popup->flags & PLF_SelectOnMove) != 0) {
                const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
                const int index = popup->entryAt(at.x(), at.y());
                if (index >= 0) {
                    popup->selectEntry(index);
                }
            }
            return false;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const bool release = event->type() == QEvent::MouseButtonRelease;
            const int flag = release ? PLF_ChooseOnRelease : PLF_ChooseOnDoubleClick;
            if (watched != popup->list->viewport() || mouse->button() != Qt::LeftButton ||
                (popup->flags & flag) == 0) {
                return false;
            }
            const QPoint at = mouse->position().toPoint();
            const int index = popup->entryAt(at.x(), at.y());
            if (index >= 0) {
                popup->selectEntry(index);
                popup->choose(index);
                return true;
            }
            return false;
        }
        default:
            return false;
        }
    }

private:
    CPopupList* popup;
};

CPopupList::CPopupList() : CPopupFrame(false, false), listFilter(std::make_unique<CListFilter>(this)) {}

CPopupList::~CPopupList()
{
    // The window goes with the frame, after this part: let go of the list first.
    listFilter.reset();
    list = nullptr;
}

void CPopupList::Show(const KV::CArray<CPopupListItem>& entries, HWND parent, const KV::CRect& rect)
{
    result = -1;
    items = entries;
    createWindow(parent, rect);
    QWidget* frame = GetWindow();
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    list = new QTreeWidget(frame);
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    list->setIndentation(0);
    list->setColumnCount(1);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setDragDropMode(QAbstractItemView::NoDragDrop);
    list->setMouseTracking(true);
    list->viewport()->setMouseTracking(true);
    list->installEventFilter(listFilter.get());
    list->viewport()->installEventFilter(listFilter.get());
    QObject::connect(list, &QObject::destroyed, listFilter.get(), [this] { list = nullptr; });
    layout->addWidget(list);
    frame->setStyleSheet(QStringLiteral("QWidget#popupFrame { border: 1px solid palette(shadow); }"));
    frame->setObjectName(QStringLiteral("popupFrame"));
    fill();
    fit();
    list->setFocus();
}

void CPopupList::fill()
{
    list->clear();
    for (int i = 0; i < items.Size(); ++i) {
        auto* item = new QTreeWidgetItem(list, QStringList(popupText(items[i].text)));
        item->setData(0, Qt::UserRole, i);
        if (items[i].value == result) {
            QFont bold = item->font(0);
            bold.setBold(true);
            item->setFont(0, bold);
            list->setCurrentItem(item);
            item->setSelected(true);
        }
    }
}

void CPopupList::fit()
{
    QWidget* frame = GetWindow();
    frame->layout()->activate();
    list->doItemsLayout();
    int right = 0;
    int bottom = 0;
    const QFontMetrics metrics(list->font());
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        const QRect r = list->visualItemRect(item);
        right = std::max(right, r.left() + metrics.horizontalAdvance(item->text(0)) + 8);
        bottom = std::max(bottom, r.bottom() + 1);
    }
    const QRect client = list->viewport()->rect();
    const int scrollWidth =
        list->verticalScrollBar()->isVisible() ? list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    KV::CRect rect = GetWindowRect();
    const int shrinkX = client.width() - scrollWidth - right;
    const int shrinkY = client.height() - bottom;
    if (shrinkX > 0) {
        rect.right -= shrinkX;
    }
    if (shrinkY > 0) {
        rect.bottom -= shrinkY;
    }
    MoveWindow(rect);
}

int CPopupList::entryAt(int x, int y) const
{
    QTreeWidgetItem* item = list->itemAt(x, y);
    return item != nullptr ? item->data(0, Qt::UserRole).toInt() : -1;
}

int CPopupList::GetSelectedIndex() const
{
    if (list == nullptr) {
        return -1;
    }
    const QList<QTreeWidgetItem*> chosen = list->selectedItems();
    return chosen.isEmpty() ? -1 : chosen.first()->data(0, Qt::UserRole).toInt();
}

void CPopupList::selectEntry(int index)
{
    QTreeWidgetItem* item = list->topLevelItem(index);
    if (item != nullptr && !item->isSelected()) {
        list->setCurrentItem(item);
        item->setSelected(true);
    }
}

void CPopupList::choose(int index)
{
    KV_ASSERT(index >= 0 && index < items.Size());
    result = items[index].value;
    EndPopup(result);
}

// The default runner ------------------------------------------------------------------

void RegisterPopupListRunner(IPopupListRunner* runner)
{
    popupRunner = runner;
}

int RunPopupList(const KV::CArray<CPopupListItem>& entries, HWND parent, const KV::CRect& rect)
{
    if (popupRunner != nullptr) {
        return popupRunner->RunPopupList(entries, parent, rect);
    }
    CPopupList popup;
    popup.Show(entries, parent, rect);
    return popup.RunModal();
}
