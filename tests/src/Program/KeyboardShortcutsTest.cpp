// The keys of the menus, pressed as a user presses them on the running
// program's main frame and on its document-model tree: each key's command
// reaches the handler its menu item reaches, or its update rule refuses it,
// exactly as the item would be grayed. The keys come from the accelerator
// resources themselves, so a key added there without a row here fails.
#include "ProgramFixture.h"

#include "DocumentModel/DocumentModel.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Frame/LayoutTreeView.h"
#include "Frame/MainSplitter.h"
#include "Frame/VelmoraView.h"
#include "Layout/BoxPresentation.h"
#include "wex/Frame.h"
#include "wex/PrintSession.h"

#include <QKeySequence>
#include <QPrinter>
#include <QTest>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace {

using WEX::TCommandOutcome;

// The list lives in a function static because the command recorder set below is a lambda without
// captures, and both it and the step loop have to reach the same entries. The loop empties it
// right before a key and compares it right after.
std::vector<std::pair<UINT, TCommandOutcome>>& Recorded()
{
    static std::vector<std::pair<UINT, TCommandOutcome>> recorded;
    return recorded;
}

// The file dialogs answer "cancelled" and say that they were asked.
class CRecordingShellDialogs : public CShellDialogs {
public:
    // Returning false is the cancel, so the command that asked ends without a file and the last
    // parameter is left as the caller passed it.
    bool RunOpenFileDialog(const KV::CUnicodeString&, const KV::CUnicodeString&, const KV::CUnicodeString&,
        KV::CUnicodeString&) override
    {
        asked.push_back("open");
        return false;
    }
    // Cancelling here keeps the form unsaved, so it still counts as changed when Ctrl+N comes two
    // steps later and asks its save question.
    bool RunSaveDialog(bool, const KV::CUnicodeString&, const KV::CUnicodeString&, const KV::CUnicodeString&,
        const KV::CUnicodeString&, KV::CUnicodeString&, int&) override
    {
        asked.push_back("save");
        return false;
    }
    // The requests in the order they came. A step clears the list before its key, so comparing it
    // with one entry shows both that the right dialog was asked for and that no second one was.
    std::vector<std::string> asked;
};

// A step of the table: the key of a resource (by its command) pressed in the
// page view or the tree, the outcome its command must have, and what the
// handler must have done (checked after the key).
struct CKeyStep {
    const char* name;
    // Picks both the key map the command is looked up in and the widget that receives the key.
    bool inTree;
    UINT command;
    std::optional<TCommandOutcome> outcome; // none: any outcome of the command
    // Runs before the recorded commands are cleared, so commands it sends itself do not count as
    // the key's.
    std::function<void()> before;
    // Runs once the key's events are processed. Either function may be empty, and the loop tests
    // for that before calling it.
    std::function<void()> after;
};

class KeyboardShortcuts : public ProgramFixture {};

// The rows run in one session of the program and in table order, and many start from the state the
// row before them left. A row that is moved or removed changes what the later ones find.
TEST_F(KeyboardShortcuts, EveryKeyOfTheMenusReachesItsCommandOrItsUpdateRuleRefusesIt)
{
    // A local object whose address is registered with the program, so the earlier dialogs have to
    // be registered again before the test ends.
    CRecordingShellDialogs dialogs;
    IShellDialogs* const programDialogs = GetShellDialogs();
    RegisterShellDialogs(&dialogs);
    // The save question of Ctrl+N is answered "No".
    MessageBoxes().answer = IDNO;

    // The keys of the resources, as the frame and the tree load them.
    std::map<UINT, QKeySequence> frameKeys;
    std::vector<WEX::CAcceleratorEntry> entries;
    ASSERT_TRUE(WEX::ReadAcceleratorResource(101, entries));
    for (const WEX::CAcceleratorEntry& entry : entries) {
        // Keyed by command, so a row can name its command and have whatever key the resource gives
        // it. If a command has two entries, the later one replaces the earlier.
        frameKeys[entry.command] = QKeySequence(entry.sequence, QKeySequence::PortableText);
    }
    // Entered in the map by hand after the resource's keys, so the closing check demands a row for
    // it too.
    frameKeys[57632] = QKeySequence(Qt::Key_Delete); // the frame's own Del
    std::map<UINT, QKeySequence> treeKeys;
    ASSERT_TRUE(WEX::ReadAcceleratorResource(1530, entries));
    for (const WEX::CAcceleratorEntry& entry : entries) {
        treeKeys[entry.command] = QKeySequence(entry.sequence, QKeySequence::PortableText);
    }

    std::vector<std::string> failures;
    // The flag is true for the tree. A command is noted per place, so pressing it in the page view
    // does not count for a tree key with the same command.
    std::set<std::pair<bool, UINT>> pressed;
    RunApp({}, [&](CVelmoraApp& app) {
        app.OnNewForm(ID_NEW_DEFAULT_FORM);
        CVelmoraDoc* doc = app.GetFormDocument();
        ASSERT_NE(doc, nullptr);
        CVelmoraView* view = app.GetMainFrame().GetView();
        CLayoutTreeView* tree = app.GetMainFrame().GetSplitter()->GetRight().GetLayoutTree();
        ASSERT_TRUE(view != nullptr && tree != nullptr);
        // The tree's keys work while its pane shows (View > Tree).
        app.GetMainFrame().GetSplitter()->ShowTreePane(true);
        // The page is looked up at each call instead of being kept, because Ctrl+N replaces the
        // form halfway through the table.
        const auto blocks = [doc] { return doc->GetForm().GetPage(doc->GetCurrentPageIndex())->GetBlocks()->GetCount(); };
        const auto fields = [doc] { return doc->GetForm().GetDocumentModel()->GetChildren()->GetCount(); };
        // The block count of the untouched default form. It must be above 0, or the paste and
        // duplicate rows would compare equal counts and pass without anything having happened.
        const int title = blocks();
        ASSERT_GT(title, 0) << "the default form has its title";
        // These counters are declared outside the table because the rows' lambdas share them by
        // reference: count, set before Ctrl+V, is still the reference for Ctrl+Z and Ctrl+Y.
        int count = 0;
        int fieldCount = 0;
        int printDialogs = 0;
        int formBlocks = 0;
        const auto expectBlocks = [&](int expected, const char* what) {
            EXPECT_EQ(blocks(), expected) << what;
        };
        // Selects by the command itself, not by its key, so a row's preparation does not depend on
        // the keyboard.
        const std::function<void()> selectAll = [view] { view->SendMessageW(WM_COMMAND, 57642, 0); };

        // With a title of one block the page goes from 1 to 2 at the paste, back to 1 at the undo,
        // to 2 at the redo, to 4 at the duplicate and to 0 at the cut.
        const std::vector<CKeyStep> steps = {
            {"Ctrl+A selects every block", false, 57642, TCommandOutcome::Ran, {},
                [&] { EXPECT_EQ(view->GetSelectedCount(), title); }},
            {"Ctrl+C copies", false, 57634, TCommandOutcome::Ran, {}, {}},
            {"Ctrl+V pastes", false, 57637, TCommandOutcome::Ran, [&] { count = blocks(); },
                [&] { expectBlocks(count + title, "pasted"); }},
            {"Ctrl+Z undoes the paste", false, 57643, TCommandOutcome::Ran, {},
                [&] { expectBlocks(count, "undone"); }},
            {"Ctrl+Y redoes it", false, 57644, TCommandOutcome::Ran, {},
                [&] { expectBlocks(count + title, "redone"); }},
            {"Ctrl+D duplicates the selection", false, 40150, TCommandOutcome::Ran,
                [&] {
                    // The whole page has to be selected for the count to double exactly.
                    selectAll();
                    count = blocks();
                },
                [&] { expectBlocks(2 * count, "each block duplicated"); }},
            {"Ctrl+X cuts the selection", false, 57635, TCommandOutcome::Ran, selectAll,
                [&] { expectBlocks(0, "everything cut"); }},
            {"Del without a selection is refused", false, 57632, TCommandOutcome::Refused,
                [&] {
                    // The cut left the page empty, so blocks are brought back first. Clearing the
                    // selection afterwards makes its absence the reason for the refusal.
                    view->SendMessageW(WM_COMMAND, 57637, 0); // paste the cut blocks back
                    view->ClearSelection();
                    count = blocks();
                },
                [&] { expectBlocks(count, "nothing deleted"); }},
            {"Del deletes the selection", false, 57632, TCommandOutcome::Ran, selectAll,
                [&] { expectBlocks(0, "everything selected was deleted"); }},
            {"F1 is refused without a help file", false, 40004, TCommandOutcome::Refused, {}, {}},
            {"Ctrl+O asks for a file", false, 40178, TCommandOutcome::Ran, [&] { dialogs.asked.clear(); },
                [&] { EXPECT_EQ(dialogs.asked, std::vector<std::string>{"open"}); }},
            {"Ctrl+S asks for a name for the new form", false, 40179, TCommandOutcome::Ran,
                [&] { dialogs.asked.clear(); },
                [&] { EXPECT_EQ(dialogs.asked, std::vector<std::string>{"save"}); }},
            {"Ctrl+N starts a new default form", false, 40151, TCommandOutcome::Ran, [&] { MessageBoxes().shown.clear(); },
                [&] {
                    // The answer "No" lets the new form replace the changed one. The page was
                    // empty after Del, so the title blocks can come from nowhere but the new form.
                    EXPECT_EQ(MessageBoxes().shown.size(), 1u) << "the changed form asks to be saved";
                    expectBlocks(title, "the new form has its title again");
                }},
            {"Ins in the tree adds a field", true, 40212, TCommandOutcome::Ran,
                [&] {
                    tree->SelectItem(tree->GetRootItem());
                    fieldCount = fields();
                    // Taken before the field exists. The later Del row compares with this number
                    // to see that the blocks that came with the field are gone again.
                    formBlocks = blocks();
                },
                [&] { EXPECT_EQ(fields(), fieldCount + 1); }},
            {"F2 in the tree edits the field's name", true, 40234, TCommandOutcome::Ran,
                [&] { tree->SelectItem(tree->GetRootItem()); },
                [&] {
                    EXPECT_NE(tree->GetEditControl(), nullptr);
                    // Ends the editing, so that the keys of the next rows meet the tree and not an
                    // open edit control.
                    tree->SendMessageW(WM_COMMAND, 40390, 0); // Escape's command
                }},
            {"Ctrl+Up in the tree is refused for the only field", true, 40393, TCommandOutcome::Refused,
                [&] {
                    ASSERT_EQ(fields(), 1) << "the default form has no fields of its own";
                    // An only child has no neighbour to change places with. The Ctrl+Down row has
                    // no preparation and relies on this selection.
                    tree->SelectNode(doc->GetForm().GetDocumentModel()->GetChildren()->GetAt(0));
                },
                {}},
            {"Ctrl+Down in the tree is refused for the only field", true, 40392, TCommandOutcome::Refused, {}, {}},
            {"Del in the tree deletes the field, not the selected blocks of the page", true, 40204,
                TCommandOutcome::Ran,
                [&] {
                    // Gives the key a wrong target on purpose: if Del reached the page view, its
                    // selected blocks would go and the count would drop to 0 instead of
                    // formBlocks.
                    selectAll();
                    tree->SelectNode(doc->GetForm().GetDocumentModel()->GetChildren()->GetAt(0));
                },
                [&] {
                    EXPECT_EQ(fields(), fieldCount);
                    expectBlocks(formBlocks, "the field's blocks went, the others stay");
                }},
            // The print dialog stands for the user, who cancels it.
            {"Ctrl+P opens the print dialog", false, 40182, TCommandOutcome::Ran,
                [&] {
                    printDialogs = 0;
                    WEX::SetPrintDialogRunner([&](WEX::CPrintDialog&, QPrinter&) {
                        ++printDialogs;
                        return false;
                    });
                },
                [&] {
                    // The runner refers to a local counter, so it is taken away as soon as the key
                    // has been checked.
                    WEX::SetPrintDialogRunner(nullptr);
                    EXPECT_EQ(printDialogs, 1);
                }},
        };

        QWidget* viewWidget = WinQt::WidgetOf(view->GetSafeHwnd());
        QWidget* treeWidget = WinQt::WidgetOf(tree->GetSafeHwnd());
        // Set after the setup commands and before the first row.
        WEX::SetCommandRecorder([](UINT id, TCommandOutcome outcome) { Recorded().emplace_back(id, outcome); });
        for (const CKeyStep& step : steps) {
            SCOPED_TRACE(step.name);
            const std::map<UINT, QKeySequence>& keys = step.inTree ? treeKeys : frameKeys;
            ASSERT_TRUE(keys.count(step.command) != 0) << "no key for the command";
            pressed.insert({step.inTree, step.command});
            if (step.before) {
                step.before();
            }
            // Lets the preparation settle before the focus moves, as selecting or editing may have
            // left it elsewhere.
            ProcessEvents();
            QWidget* target = step.inTree ? treeWidget : viewWidget;
            target->activateWindow();
            target->setFocus();
            Recorded().clear();
            const QKeyCombination key = keys.at(step.command)[0];
            QTest::keyClick(target, key.key(), key.keyboardModifiers());
            ProcessEvents();
            if (step.outcome) {
                // Compares the whole list, so a key that fires its command twice, or a second
                // command with it, fails as well as one that fires nothing.
                EXPECT_EQ(Recorded(), (std::vector<std::pair<UINT, TCommandOutcome>>{{step.command, *step.outcome}}));
            } else {
                ASSERT_EQ(Recorded().size(), 1u);
                EXPECT_EQ(Recorded()[0].first, step.command);
            }
            if (step.after) {
                step.after();
            }
        }
        WEX::SetCommandRecorder(nullptr);
    });
    RegisterShellDialogs(programDialogs);
    MessageBoxes().answer = IDOK;

    // The reverse check: each key loaded above must have been pressed in its own place, which is
    // how a key added to a resource without a row is noticed.
    for (const auto& [command, key] : frameKeys) {
        EXPECT_TRUE(pressed.count({false, command}) != 0) << key.toString().toStdString() << " has no row";
    }
    for (const auto& [command, key] : treeKeys) {
        EXPECT_TRUE(pressed.count({true, command}) != 0) << key.toString().toStdString() << " has no row";
    }
}

} // namespace
