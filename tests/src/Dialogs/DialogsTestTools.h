#pragma once
// What the tests of the rule definition dialogs share: the form doubles of
// the rules tests with the real dialogs registered, recorded message boxes,
// and driving a dialog's controls as a user would (clicks and typing with
// QTest), also inside a modal run.
#include "ArchiveBytes.h"
#include "RulesTestTools.h"
#include "WidgetTest.h"

#include "Dialogs/DateSpanRuleDialog.h"
#include "Dialogs/ListRuleDialog.h"
#include "Dialogs/PatternRuleDialog.h"
#include "Dialogs/RenameRuleDialog.h"
#include "Dialogs/RuleDialogs.h"
#include "Dialogs/SpanRuleDialog.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace dialogstest {

using namespace rulestest;

// Control ids of the templates, as a user sees the controls.
constexpr int IdName = 1372;
constexpr int IdMessage = 1370;
constexpr int IdCheck = 1369;
constexpr int IdRename = 40470;
constexpr int IdLower = 40463;
constexpr int IdUpper = 40464;
constexpr int IdNewName = 1373;

inline QWidget* Widget(HWND dialog, int id)
{
    return WinQt::WidgetOf(GetDlgItem(dialog, id));
}

// A click near the left end of a button (on a check box's box), which does
// nothing when the button is disabled.
inline void Click(HWND dialog, int id)
{
    QWidget* button = Widget(dialog, id);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// The command of a button, sent whatever the button's state.
inline void Command(HWND dialog, int id)
{
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
        reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Replaces an edit's text by typing.
inline void Type(HWND dialog, int id, const QString& text)
{
    QWidget* edit = Widget(dialog, id);
    SendMessageW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
    QTest::keyClicks(edit, text);
}

inline std::string Text(HWND dialog, int id)
{
    return WEX::WindowText(GetDlgItem(dialog, id)).ToUtf8();
}

inline bool Enabled(HWND dialog, int id)
{
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

inline bool Checked(HWND dialog, int id)
{
    return SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The texts of a list view's rows.
std::vector<std::string> Rows(HWND dialog, int listId);
// Selects a row of a list view.
void SelectRow(HWND dialog, int listId, int row);

// The text of a message identifier, as UTF-8.
inline std::string TextOf(const char* id)
{
    return KV::MessageText(id).ToUtf8();
}

// The window of the modal dialog that runs now; null when none does.
inline HWND ActiveModalDialog()
{
    QWidget* widget = QApplication::activeModalWidget();
    return widget == nullptr ? nullptr : WinQt::WindowOf(widget);
}

// Runs action on the next modal dialog (one other than the dialog that runs
// now) as soon as it runs.
void OnNextModal(std::function<void(HWND dialog)> action);

struct DialogsFixture : RulesFixture {
    DialogsFixture()
    {
        RegisterRuleDefinitionDialogs();
        MessageBoxes().shown.clear();
        MessageBoxes().answer = IDOK;
    }
    ~DialogsFixture() override { RegisterRuleDefinitionDialogFactory(nullptr); }

    // The texts of the message boxes shown since the last call.
    std::vector<std::string> Shown()
    {
        std::vector<std::string> texts;
        for (const CShownMessageBox& box : MessageBoxes().shown) {
            texts.push_back(box.text.ToUtf8());
        }
        MessageBoxes().shown.clear();
        return texts;
    }
    // Runs the class's editor on the definition, as the shell does.
    bool Edit(CRuleDef* definition)
    {
        return definition->GetRuleClass()->GetDefinitionEditor()->Edit(definition, nullptr, 0);
    }
};

} // namespace dialogstest
