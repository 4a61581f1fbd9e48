// Menus over QMenu and QAction.
#include "Menu.h"

#include "kv/Errors.h"

#include <QAction>
#include <QFile>
#include <QStringList>
#include <QPoint>
#include <QActionGroup>
#include <QMenu>

namespace WEX {

namespace {

// The state of a menu command as the owner's update-UI rows set it.
class CMenuCmdUI : public CCmdUI {
public:
    explicit CMenuCmdUI(CMenuItem& item) : CCmdUI(item.GetCommandId()), item(item) {}
    void Enable(bool on) override { item.Enable(on); }
    void SetCheck(int check) override { item.SetCheck(check); }
    void SetRadio(bool on) override { item.SetCheck(on ? 1 : 0, true); }
    void SetText(const KV::CUnicodeString& text) override { item.SetText(text); }

private:
    // Only borrowed: UpdateCommands makes one of these objects for each command item and drops it
    // after DoUpdate.
    CMenuItem& item;
};

} // namespace

// ----- Items ----------------------------------------------------------------------------

CMenuItem::CMenuItem(CMenuWindow* menu, const KV::CUnicodeString& text, UINT commandId, CMenuWindow* submenu, bool separator)
    : menu(menu), commandId(commandId), submenu(submenu), action(new QAction(text.ToQString()))
{
    action->setSeparator(separator);
    if (submenu != nullptr) {
        action->setMenu(submenu->GetQMenu());
    }
    // Separators and submenu items have id 0 and send nothing.
    if (commandId != 0) {
        QObject::connect(action, &QAction::triggered, [this] {
            // The owner is looked up when the item is chosen, because a submenu gets its parent
            // only after its items are made. The command is posted, so its handler runs after Qt's
            // signal has returned. WM_COMMAND carries the id in its low word, so ids must fit in
            // 16 bits.
            if (HWND owner = this->menu == nullptr ? nullptr : this->menu->GetOwner()) {
                ::PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(this->commandId), 0), 0);
            }
        });
    }
}

CMenuItem::~CMenuItem()
{
    // Deleting the action also drops the connection whose lambda holds this item, and the radio
    // group, which is the action's child.
    delete action;
}

KV::CUnicodeString CMenuItem::GetText() const
{
    return KV::CUnicodeString::FromQString(action->text());
}

void CMenuItem::SetText(const KV::CUnicodeString& text)
{
    if (action->text() != text.ToQString()) {
        action->setText(text.ToQString());
    }
}

bool CMenuItem::IsEnabled() const
{
    return action->isEnabled();
}

void CMenuItem::Enable(bool enable)
{
    action->setEnabled(enable);
}

int CMenuItem::GetCheck() const
{
    return action->isChecked() ? 1 : 0;
}

void CMenuItem::SetCheck(int check, bool radio)
{
    // Becomes checkable at the first check and stays so when unchecked, while an item that was
    // never checked remains a plain one.
    action->setCheckable(check != 0 || action->isCheckable());
    if (radio && action->actionGroup() == nullptr) {
        // A radio item shows a dot: Qt draws one for an exclusive group.
        auto* group = new QActionGroup(action);
        // Each radio item has a group of its own, so checking one does not clear its neighbours:
        // the update-UI rows must uncheck them. The optional policy allows the group to have no
        // checked action.
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        group->addAction(action);
    }
    action->setChecked(check != 0);
}

bool CMenuItem::IsSeparator() const
{
    return action->isSeparator();
}

CCommandMenuItem::CCommandMenuItem(CMenuWindow* menu, const KV::CUnicodeString& text, UINT commandId)
    : CMenuItem(menu, text, commandId, nullptr, false)
{
    KV_ASSERT(commandId != 0);
}

CSeparatorMenuItem::CSeparatorMenuItem(CMenuWindow* menu) : CMenuItem(menu, KV::CUnicodeString(), 0, nullptr, true) {}

// The base takes the raw pointer before the member takes ownership, since bases are initialised
// first; the submenu stays at the same address through the move.
CSubmenuItem::CSubmenuItem(CMenuWindow* menu, const KV::CUnicodeString& text, std::unique_ptr<CMenuWindow> submenu)
    : CMenuItem(menu, text, 0, submenu.get(), false), owned(std::move(submenu))
{
    owned->parent = menu;
}

CSubmenuItem::~CSubmenuItem()
{
    // Runs before the owned menu is destroyed and before the base deletes the action, so the two
    // are parted while both still exist.
    GetAction()->setMenu(static_cast<QMenu*>(nullptr));
}

// ----- Menus -----------------------------------------------------------------------------

CMenuWindow::CMenuWindow() : menu(std::make_unique<QMenu>())
{
    QObject::connect(menu.get(), &QMenu::aboutToShow, [this] {
        // States are refreshed before OnShowSubmenu, so an override sees current items. Without a
        // window object for the owner they stay as they were.
        if (CWindow* target = CWindow::FromHandle(GetOwner())) {
            UpdateCommands(*target);
        }
        OnShowSubmenu();
    });
    QObject::connect(menu.get(), &QMenu::aboutToHide, [this] { OnHideSubmenu(); });
}

CMenuWindow::~CMenuWindow()
{
    // The items delete their actions here, while the QMenu that shows them still exists.
    items.clear();
}

CMenuItem& CMenuWindow::Item(int index) const
{
    KV_ASSERT(index >= 0 && index < GetItemCount());
    return *items[static_cast<std::size_t>(index)];
}

int CMenuWindow::FindMenuItemIndex(UINT commandId) const
{
    for (int i = 0; i < GetItemCount(); ++i) {
        // Id 0 is never found, since separators and submenu items share it. Only this menu's own
        // items are searched, not those of its submenus.
        if (commandId != 0 && items[static_cast<std::size_t>(i)]->GetCommandId() == commandId) {
            return i;
        }
    }
    return -1;
}

bool CMenuWindow::SetDefaultItem(UINT commandId)
{
    const int index = FindMenuItemIndex(commandId);
    // An unknown id, or 0, clears the default and returns false; RemoveItem relies on this.
    defaultCommand = index >= 0 ? commandId : 0;
    menu->setDefaultAction(index >= 0 ? items[static_cast<std::size_t>(index)]->GetAction() : nullptr);
    return index >= 0;
}

void CMenuWindow::InsertItem(int index, std::unique_ptr<CMenuItem> item)
{
    KV_ASSERT(item != nullptr);
    if (index < 0 || index > GetItemCount()) {
        index = GetItemCount();
    }
    // Qt inserts before an action, and a null one means the end. The same index then serves the
    // item list, which keeps both in one order.
    QAction* before = index < GetItemCount() ? items[static_cast<std::size_t>(index)]->GetAction() : nullptr;
    menu->insertAction(before, item->GetAction());
    items.insert(items.begin() + index, std::move(item));
}

void CMenuWindow::RemoveItem(int index)
{
    KV_ASSERT(index >= 0 && index < GetItemCount());
    // The default is cleared while its action still exists. With no default set, an item of id 0
    // also matches, which merely clears it again.
    if (items[static_cast<std::size_t>(index)]->GetCommandId() == defaultCommand) {
        SetDefaultItem(0);
    }
    menu->removeAction(items[static_cast<std::size_t>(index)]->GetAction());
    items.erase(items.begin() + index);
}

void CMenuWindow::SetOwner(HWND window)
{
    owner = window;
}

HWND CMenuWindow::GetOwner() const
{
    // A menu's own owner wins; otherwise the nearest owner up the chain of parents is used, so
    // setting it on the top menu serves all submenus without one.
    return owner != nullptr || parent == nullptr ? owner : parent->GetOwner();
}

void CMenuWindow::UpdateCommands(CCmdTarget& target)
{
    for (const auto& item : items) {
        if (item->GetCommandId() != 0) {
            CMenuCmdUI state(*item);
            state.DoUpdate(target);
        } else if (CMenuWindow* submenu = item->GetSubmenu()) {
            submenu->UpdateCommands(target);
        }
    }
}

// ----- Menu resources --------------------------------------------------------------------

namespace {

// One line of a menu text split into its keyword, quoted text and number.
struct CMenuLine {
    QString keyword;
    QString text;
    UINT id = 0;
};

// Splits, for example, MENUITEM "Open\tCtrl+O" 101 into the keyword MENUITEM, the text Open, a
// tab, Ctrl+O, and the id 101. A word alone, such as END, is valid and leaves the text empty and
// the id 0.
bool parseMenuLine(const QString& raw, CMenuLine& line)
{
    const QString trimmed = raw.trimmed();
    const int space = trimmed.indexOf(u' ');
    line.keyword = space < 0 ? trimmed : trimmed.left(space);
    line.text.clear();
    line.id = 0;
    if (space < 0) {
        return true;
    }
    QString rest = trimmed.mid(space + 1).trimmed();
    if (!rest.startsWith(u'"')) {
        return false;
    }
    int i = 1;
    for (; i < rest.size() && rest[i] != u'"'; ++i) {
        // A backslash makes the next character literal, so a quote can stand in the text; only t
        // becomes a tab.
        if (rest[i] == u'\\' && i + 1 < rest.size()) {
            ++i;
            line.text += rest[i] == u't' ? QChar(u'\t') : rest[i];
        } else {
            line.text += rest[i];
        }
    }
    if (i >= rest.size()) {
        return false;
    }
    rest = rest.mid(i + 1).trimmed();
    if (!rest.isEmpty()) {
        bool ok = false;
        // The number may be absent, leaving 0, which a POPUP accepts and a MENUITEM does not.
        // Anything after it on the line makes the conversion fail.
        line.id = rest.toUInt(&ok);
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Reads items into the menu until the END of its popup (or the text's end at
// the top level); false on damage.
bool readMenuItems(const QStringList& lines, int& at, CMenuWindow& menu, bool topLevel)
{
    // The position is shared with the nested calls: each popup leaves it just past its own END,
    // where the outer menu goes on.
    while (at < lines.size()) {
        CMenuLine line;
        const QString raw = lines[at++];
        if (raw.trimmed().isEmpty() || raw.trimmed().startsWith(u'#')) {
            continue;
        }
        if (!parseMenuLine(raw, line)) {
            return false;
        }
        const KV::CUnicodeString text = KV::CUnicodeString::FromQString(line.text);
        if (line.keyword == u"END") {
            // END closes a popup but is damage at the top level; running out of lines is judged
            // the other way round below.
            return !topLevel;
        }
        if (line.keyword == u"SEPARATOR") {
            menu.AppendItem(std::make_unique<CSeparatorMenuItem>(&menu));
        } else if (line.keyword == u"MENUITEM" && line.id != 0) {
            menu.AppendItem(std::make_unique<CCommandMenuItem>(&menu, text, line.id));
        } else if (line.keyword == u"POPUP") {
            auto submenu = std::make_unique<CMenuWindow>();
            if (!readMenuItems(lines, at, *submenu, false)) {
                return false;
            }
            submenu->GetQMenu()->setTitle(line.text);
            menu.AppendItem(std::make_unique<CSubmenuItem>(&menu, text, std::move(submenu)));
        } else {
            return false;
        }
    }
    return topLevel;
}

QStringList menuText(int id)
{
    QFile file(QStringLiteral(":/menus/%1.menu").arg(id));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(u'\n');
}

} // namespace

std::unique_ptr<CMenuWindow> LoadMenuResource(int id)
{
    const QStringList lines = menuText(id);
    // Only a resource that cannot be opened ends here; one with nothing but blank lines or remarks
    // gives an empty menu.
    if (lines.isEmpty()) {
        return nullptr;
    }
    auto menu = std::make_unique<CMenuWindow>();
    int at = 0;
    // A damaged text gives no menu rather than part of one.
    return readMenuItems(lines, at, *menu, true) ? std::move(menu) : nullptr;
}

std::unique_ptr<CMenuWindow> LoadPopupMenuResource(int id, int index)
{
    auto popup = std::make_unique<CMenuWindow>();
    return AppendPopupMenuResource(*popup, id, index) ? std::move(popup) : nullptr;
}

bool AppendPopupMenuResource(CMenuWindow& target, int id, int index)
{
    const QStringList lines = menuText(id);
    int at = 0;
    int popups = 0;
    while (at < lines.size()) {
        CMenuLine line;
        const QString raw = lines[at++];
        if (raw.trimmed().isEmpty() || raw.trimmed().startsWith(u'#')) {
            continue;
        }
        if (!parseMenuLine(raw, line) || line.keyword != u"POPUP") {
            return false;
        }
        // Popups count from 0 at the top level: for index 1 the first compares 0 and is skipped,
        // the second compares 1 and is read.
        if (popups++ == index) {
            // Read into a scratch menu first: a damaged popup adds nothing.
            CMenuWindow scratch;
            int check = at;
            if (!readMenuItems(lines, check, scratch, false)) {
                return false;
            }
            // The lines are read a second time because each item is made with a pointer to its
            // menu; items moved out of the scratch menu would still point to it.
            return readMenuItems(lines, at, target, false);
        }
        // Skipping needs a full read, since nested popups have END lines of their own. Damage in a
        // skipped popup fails the call too.
        CMenuWindow skipped;
        if (!readMenuItems(lines, at, skipped, false)) {
            return false;
        }
    }
    return false;
}

void TrackPopupMenu(CMenuWindow& menu, int x, int y, HWND owner)
{
    // Must come before the menu is shown: a chosen command is posted to this owner. The menu keeps
    // it after the popup closes.
    menu.SetOwner(owner);
    if (CWindow* target = CWindow::FromHandle(owner)) {
        menu.UpdateCommands(*target);
    }
    menu.GetQMenu()->exec(QPoint(x, y));
}

void CMenuWindow::MapCommandToImage(UINT commandId, const QIcon& image)
{
    for (const std::unique_ptr<CMenuItem>& item : items) {
        // Goes through all levels and does not stop at the first match, so a command that stands
        // in several menus gets its picture in each.
        if (item->GetSubmenu() != nullptr) {
            item->GetSubmenu()->MapCommandToImage(commandId, image);
        } else if (item->GetCommandId() == commandId && item->GetAction() != nullptr) {
            item->GetAction()->setIcon(image);
        }
    }
}

} // namespace WEX
