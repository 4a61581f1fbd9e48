#pragma once
// A tabbed window: a row of tabs over a work area, each tab holding one child
// window (a page), over QTabWidget. The active tab's window fills the area;
// the others are hidden. Tabs are addressed by index, from 0 on the left.
#include "Window.h"

#include <QMetaObject>

namespace WEX {

class CTabbedWindow : public CWindow {
public:
    ~CTabbedWindow() override;
    // Creates the window as a child of parent.
    bool Create(HWND parent, const RECT& rect, DWORD style, UINT id = 0);

    int GetTabCount() const;
    // Inserts a tab for the window before the tab at the index (the count:
    // at the end); the window moves into the work area. The tab's index.
    int InsertTabItem(int index, HWND page, const KV::CUnicodeString& title);
    // Removes the tab; its window leaves the work area, hidden, and is not destroyed.
    void DeleteTabItem(int index);
    // The tab holding the window; -1 when none does.
    int FindTabIndex(HWND page) const;
    HWND GetTabWindow(int index) const;
    KV::CUnicodeString GetTabTitle(int index) const;
    // -1 when there are no tabs.
    int GetActiveTab() const;
    void ActivateTab(int index);
    // After the active tab changed (by the user or by ActivateTab).
    virtual void OnTabActivated(int index) {}

protected:
    // No more activation calls (a derived window's destructor begins with it).
    void StopTabNotifications();

private:
    QMetaObject::Connection activation;
};

} // namespace WEX
