// Every menu of the resources, as the window library loads it, gives each of
// its items a mnemonic that no other item of the same menu has: Alt+F, X
// reaches Exit and nothing else.
#include "wex/Menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QKeySequence>
#include <QMenu>

#include <map>
#include <string>

namespace {

// The menu's items by their mnemonic, then its submenus the same way.
void CheckMenu(const QMenu& menu, const std::string& path, std::vector<std::string>& clashes)
{
    std::map<int, QString> byKey;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            continue;
        }
        const QString text = action->text();
        const QKeySequence mnemonic = QKeySequence::mnemonic(text);
        if (!mnemonic.isEmpty()) {
            const int key = mnemonic[0].key();
            if (const auto found = byKey.find(key); found != byKey.end()) {
                clashes.push_back(path + ": \"" + found->second.toStdString() + "\" and \"" + text.toStdString() + "\"");
            } else {
                byKey.emplace(key, text);
            }
        }
        if (const QMenu* submenu = action->menu()) {
            CheckMenu(*submenu, path + " > " + text.toStdString(), clashes);
        }
    }
}

TEST(MenuMnemonics, NoTwoItemsOfAnyResourceMenuShareAMnemonic)
{
    const QStringList names = QDir(QStringLiteral(":/menus")).entryList({QStringLiteral("*.menu")}, QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    std::vector<std::string> clashes;
    for (const QString& name : names) {
        bool number = false;
        const int id = name.section(u'.', 0, 0).toInt(&number);
        ASSERT_TRUE(number) << name.toStdString();
        const std::unique_ptr<WEX::CMenuWindow> menu = WEX::LoadMenuResource(id);
        ASSERT_NE(menu, nullptr) << name.toStdString();
        CheckMenu(*menu->GetQMenu(), name.toStdString(), clashes);
    }
    EXPECT_EQ(clashes, std::vector<std::string>{});
}

} // namespace
