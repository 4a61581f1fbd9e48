#pragma once
// Menus of the window library: a menu holds items in order, each carrying its
// command id; choosing an item sends WM_COMMAND (the id, code 0) to the menu's
// owner window. Before a menu shows, its command items take their state from
// the owner's update-UI rows (CCmdUI), and OnShowSubmenu runs.
//
// Texts use "&" before the access key and "&&" for an "&"; a tab separates a
// shortcut's text.
#include "Window.h"

#include <memory>
#include <vector>

class QAction;
class QIcon;
class QMenu;

namespace WEX {

class CMenuWindow;

// One item of a menu: a command, a separator or a submenu. A menu owns its
// items; an item knows the menu it was made for.
class CMenuItem {
public:
    virtual ~CMenuItem();
    CMenuItem(const CMenuItem&) = delete;
    CMenuItem& operator=(const CMenuItem&) = delete;

    CMenuWindow* GetMenu() const { return menu; }
    // The command id; 0 for separators and submenus.
    UINT GetCommandId() const { return commandId; }
    KV::CUnicodeString GetText() const;
    void SetText(const KV::CUnicodeString& text);
    bool IsEnabled() const;
    void Enable(bool enable = true);
    // 0 unchecked, 1 checked (a check mark), radio items show a dot.
    int GetCheck() const;
    void SetCheck(int check, bool radio = false);
    CMenuWindow* GetSubmenu() const { return submenu; }
    bool IsSeparator() const;
    QAction* GetAction() const { return action; }

protected:
    CMenuItem(CMenuWindow* menu, const KV::CUnicodeString& text, UINT commandId, CMenuWindow* submenu, bool separator);

private:
    CMenuWindow* menu;
    UINT commandId;
    CMenuWindow* submenu;
    QAction* action;
};

// An item that sends its command.
class CCommandMenuItem : public CMenuItem {
public:
    CCommandMenuItem(CMenuWindow* menu, const KV::CUnicodeString& text, UINT commandId);
};

class CSeparatorMenuItem : public CMenuItem {
public:
    explicit CSeparatorMenuItem(CMenuWindow* menu);
};

// An item that opens a submenu; the item owns the submenu.
class CSubmenuItem : public CMenuItem {
public:
    CSubmenuItem(CMenuWindow* menu, const KV::CUnicodeString& text, std::unique_ptr<CMenuWindow> submenu);
    ~CSubmenuItem() override;

private:
    std::unique_ptr<CMenuWindow> owned;
};

class CMenuWindow {
public:
    CMenuWindow();
    virtual ~CMenuWindow();
    CMenuWindow(const CMenuWindow&) = delete;
    CMenuWindow& operator=(const CMenuWindow&) = delete;

    int GetItemCount() const { return static_cast<int>(items.size()); }
    CMenuItem& Item(int index) const;
    // The index of the item with the command, -1 when none.
    int FindMenuItemIndex(UINT commandId) const;
    // Inserts before the item at the index (the count or -1: at the end).
    void InsertItem(int index, std::unique_ptr<CMenuItem> item);
    void AppendItem(std::unique_ptr<CMenuItem> item) { InsertItem(-1, std::move(item)); }
    // Removes and deletes the item.
    void RemoveItem(int index);

    // The window that receives the commands (also those of submenus).
    void SetOwner(HWND window);
    HWND GetOwner() const;
    // Asks the target for the state of every command item, submenus included.
    void UpdateCommands(CCmdTarget& target);
    // Every item of the command, submenus included, shows the image.
    void MapCommandToImage(UINT commandId, const QIcon& image);
    // The item of the command becomes the menu's default item (shown bold);
    // 0 or a command the menu lacks: none. False when the command is missing.
    bool SetDefaultItem(UINT commandId);
    // The command of the default item; 0 when none.
    UINT GetDefaultItem() const { return defaultCommand; }

    virtual void OnShowSubmenu() {}
    virtual void OnHideSubmenu() {}

    QMenu* GetQMenu() const { return menu.get(); }

private:
    friend class CSubmenuItem;
    std::unique_ptr<QMenu> menu;
    std::vector<std::unique_ptr<CMenuItem>> items;
    HWND owner = nullptr;
    CMenuWindow* parent = nullptr; // the menu this one is a submenu of
    UINT defaultCommand = 0;
};

// Menu resources of the resource module (":/menus/<id>.menu"), a text of
// nested popups:
//   POPUP "&File"
//       MENUITEM "&Open...\tCtrl+O" 40178
//       SEPARATOR
//   END
// Texts are double-quoted; "\t" is a tab and "\"" a quote.
// The menu bar of the resource (its top-level popups as submenu items); null
// when the module has no such menu or its text is damaged.
std::unique_ptr<CMenuWindow> LoadMenuResource(int id);
// The popup at the index of the resource's top level as a menu of its own;
// null when there is none.
std::unique_ptr<CMenuWindow> LoadPopupMenuResource(int id, int index = 0);
// Appends the items of that popup to the menu; false when there is none.
bool AppendPopupMenuResource(CMenuWindow& target, int id, int index = 0);
// Shows the menu as a popup at a screen point until it closes; its commands
// go to the owner.
void TrackPopupMenu(CMenuWindow& menu, int x, int y, HWND owner);

} // namespace WEX
