// Tabbed windows over QTabWidget.
#include "TabbedWindow.h"

#include "win/WinQtWindows.h"

#include <QTabWidget>

namespace WEX {

namespace {

// Wraps a QTabWidget made through a registered window class and found again from the window handle
// on each call. Tabs, titles and the current index are held by the QTabWidget alone, so the
// methods translate between page handles and widgets and return -1, 0 or an empty value when there
// is no widget. Its currentChanged signal reaches OnTabActivated from Create until
// StopTabNotifications, whether the user or the code changed the tab.
constexpr const char16_t* TabbedClass = u"WexTabbedWindow";

QWidget* makeTabbed(const CREATESTRUCTW&, QWidget* parent)
{
    auto* tabs = new QTabWidget(parent);
    tabs->setDocumentMode(true);
    tabs->setUsesScrollButtons(true);
    return tabs;
}

QTabWidget* tabbedWidgetOf(HWND window)
{
    return qobject_cast<QTabWidget*>(WinQt::WidgetOf(window));
}

} // namespace

bool CTabbedWindow::Create(HWND parent, const RECT& rect, DWORD style, UINT id)
{
    WinQt::RegisterWidgetClass(TabbedClass, ::DefWindowProcW, makeTabbed);
    if (!CreateEx(0, TabbedClass, u"", style | WS_CHILD, rect, parent, id)) {
        return false;
    }
    QTabWidget* tabs = tabbedWidgetOf(GetSafeHwnd());
    // The lambda holds this, so the connection is kept in order to be cut before the object goes.
    // The index is -1 once the last tab is removed.
    activation = QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [this](int index) { OnTabActivated(index); });
    return true;
}

CTabbedWindow::~CTabbedWindow()
{
    StopTabNotifications();
}

void CTabbedWindow::StopTabNotifications()
{
    // Harmless when repeated or when Create never connected: disconnecting an empty connection
    // does nothing.
    QObject::disconnect(activation);
}

int CTabbedWindow::GetTabCount() const
{
    const QTabWidget* tabs = tabbedWidgetOf(GetSafeHwnd());
    return tabs == nullptr ? 0 : tabs->count();
}

int CTabbedWindow::InsertTabItem(int index, HWND page, const KV::CUnicodeString& title)
{
    QTabWidget* tabs = tabbedWidgetOf(GetSafeHwnd());
    QWidget* widget = WinQt::WidgetOf(page);
    if (tabs == nullptr || widget == nullptr) {
        return -1;
    }
    // Qt appends the page when the index is out of range, so the result may differ from index. The
    // first page inserted becomes current, which calls OnTabActivated before this returns.
    return tabs->insertTab(index, widget, title.ToQString());
}

void CTabbedWindow::DeleteTabItem(int index)
{
    QTabWidget* tabs = tabbedWidgetOf(GetSafeHwnd());
    if (tabs == nullptr || index < 0 || index >= tabs->count()) {
        return;
    }
    // The page is fetched first, because after removeTab the same index names the next tab.
    // removeTab does not delete the page, and removing the current tab calls OnTabActivated before
    // the page has its new parent.
    QWidget* widget = tabs->widget(index);
    tabs->removeTab(index);
    // The page stays a child of this window until its owner destroys it.
    widget->setParent(tabs);
    widget->hide();
}

int CTabbedWindow::FindTabIndex(HWND page) const
{
    const QTabWidget* tabs = tabbedWidgetOf(GetSafeHwnd());
    const QWidget* widget = WinQt::WidgetOf(page);
    return tabs == nullptr || widget == nullptr ? -1 : tabs->indexOf(const_cast<QWidget*>(widget));
}

HWND CTabbedWindow::GetTabWindow(int index) const
{
    const QTabWidget* tabs = tabbedWidgetOf(GetSafeHwnd());
    return tabs == nullptr ? nullptr : WinQt::WindowOf(tabs->widget(index));
}

KV::CUnicodeString CTabbedWindow::GetTabTitle(int index) const
{
    const QTabWidget* tabs = tabbedWidgetOf(GetSafeHwnd());
    return tabs == nullptr ? KV::CUnicodeString() : KV::CUnicodeString::FromQString(tabs->tabText(index));
}

int CTabbedWindow::GetActiveTab() const
{
    const QTabWidget* tabs = tabbedWidgetOf(GetSafeHwnd());
    // Also -1 when the window exists but has no tabs.
    return tabs == nullptr ? -1 : tabs->currentIndex();
}

void CTabbedWindow::ActivateTab(int index)
{
    if (QTabWidget* tabs = tabbedWidgetOf(GetSafeHwnd()); tabs != nullptr && index != tabs->currentIndex()) {
        tabs->setCurrentIndex(index);
    }
}

} // namespace WEX
