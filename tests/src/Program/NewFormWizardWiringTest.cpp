// The new-form wizard as the program wires it: the application's new-form
// handler runs it through the registered shell dialogs, builds the finished
// form, and "WizardFile" builds the same form again without it; Cancel keeps
// the open form. The style page's lists take a choice made with the mouse.
// The added entry fields come with their captions, wide enough to be filled.
// Escape cancels it.
#include "ProgramFixture.h"
#include "WidgetTest.h"

#include "Dialogs/StartFrame/FormWizard.h"
#include "Form/Blocks/AnchorBlock.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/BlocksLinks.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Frame/VelmoraApp.h"
#include "Frame/VelmoraDoc.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs the action on the wizard as soon as it runs modally.
void OnWizard(std::function<void(CFormWizard&)> action)
{
    // The wizard runs its own modal loop inside the new-form handler, so the action has to be
    // arranged before that call and is started by a timer tick from within the loop.
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget* widget = QApplication::activeModalWidget();
        auto* wizard = widget == nullptr ? nullptr : dynamic_cast<CFormWizard*>(WEX::CWindow::FromHandle(WinQt::WindowOf(widget)));
        // No modal window yet, or a different one such as a message box: the timer keeps running
        // and looks again 5 ms later.
        if (wizard == nullptr) {
            return;
        }
        // Stopped before the action runs, because actions process events themselves and another
        // tick would start the same action a second time.
        timer->stop();
        // Deleted later, since the timer is still emitting the signal and its connection holds
        // this lambda and the action.
        timer->deleteLater();
        action(*wizard);
    });
    timer->start();
}

// Selects by the entry's data, so the order of the list does not matter. If no entry has the data,
// nothing changes and nothing is reported here; the caller sees it in the finished form.
void Choose(HWND page, int id, LPARAM data)
{
    const HWND box = GetDlgItem(page, id);
    for (int i = 0; i < SendMessageW(box, CB_GETCOUNT, 0, 0); ++i) {
        if (SendMessageW(box, CB_GETITEMDATA, i, 0) == data) {
            SendMessageW(box, CB_SETCURSEL, i, 0);
            // Setting the selection by message sends no notification of its own, so the page is
            // told by hand, as it would be after a user's choice.
            SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
        }
    }
}

// The values by which two forms are compared. The defaults of -1 cannot pass for a block count, so
// a shape that was not filled in fails the checks.
struct CFormShape {
    KV::CSize size;
    int colorStyle = -1;
    int blocks = -1;
    bool operator==(const CFormShape&) const = default;
};

// Reads the first page and returns plain values, which can still be compared after the program has
// ended.
CFormShape ShapeOf(CVelmoraDoc& doc)
{
    auto* page = static_cast<CShellLayout*>(doc.GetForm().GetPage(0));
    return {page->GetSize(), page->GetColorSystemMode(), page->GetBlocks()->GetCount()};
}

// Opens the box's list with a click and clicks the entry with the data, as
// a user does with the mouse.
void ClickEntry(HWND page, int id, LPARAM data)
{
    const HWND window = GetDlgItem(page, id);
    auto* box = qobject_cast<QComboBox*>(WinQt::WidgetOf(window));
    ASSERT_NE(box, nullptr);
    int index = -1;
    for (int i = 0; i < SendMessageW(window, CB_GETCOUNT, 0, 0); ++i) {
        if (SendMessageW(window, CB_GETITEMDATA, i, 0) == data) {
            index = i;
        }
    }
    // Stops when no entry has the data, before an invalid row is used for the click.
    ASSERT_GE(index, 0);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
    QAbstractItemView* list = box->view();
    // The list is a window of its own, and its entries can be clicked once it is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    ASSERT_TRUE(SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0) != 0);
    // A release right after the list opened is the opening click's own.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // The rectangle is in the coordinates of the list's viewport, which is why the viewport gets
    // the click and not the list.
    const QRect entry = list->visualRect(list->model()->index(index, box->modelColumn()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, entry.center());
    ProcessEvents();
    EXPECT_EQ(SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0), 0) << "the list closed";
    EXPECT_EQ(SendMessageW(window, CB_GETCURSEL, 0, 0), index);
}

class NewFormWizardWiring : public ProgramFixture {};

// Results are copied into locals while the program runs and checked after it has ended, since the
// document and its blocks belong to the running program.
TEST_F(NewFormWizardWiring, TheColourStyleAndAnchorTypeClickedInTheirListsMakeTheForm)
{
    bool made = false;
    bool fillEnabled = false;
    int style = -1;
    std::vector<int> anchorStyles;
    RunApp({}, [&](CVelmoraApp& app) {
        OnWizard([&fillEnabled](CFormWizard& wizard) {
            // The wizard opens on the paper page, and the lists clicked here are on the next one.
            wizard.PressButton(WEX::PSBTN_NEXT);
            const HWND page = wizard.GetStylePage().GetSafeHwnd();
            ProcessEvents();
            ClickEntry(page, 1194, 3); // red
            ClickEntry(page, 1128, 1); // corner
            // Read after the colour style was clicked and before the page is left, so it shows the
            // state that choice produced.
            fillEnabled = IsWindowEnabled(GetDlgItem(page, 1369)) != FALSE;
            wizard.PressButton(WEX::PSBTN_NEXT);
            wizard.PressButton(WEX::PSBTN_NEXT);
            wizard.PressButton(WEX::PSBTN_FINISH);
        });
        // Returns when the wizard has closed, so the action above has finished by the time the
        // document is read.
        made = app.OnNewForm(ID_START_WINDOW);
        CVelmoraDoc& doc = *app.GetFormDocument();
        style = ShapeOf(doc).colorStyle;
        CFormLayout* page = doc.GetForm().GetPage(0);
        for (int i = 0; i < page->GetBlocks()->GetCount(); ++i) {
            if (auto* anchor = dynamic_cast<IAnchorBlock*>(page->GetBlocks()->GetAt(i))) {
                anchorStyles.push_back(anchor->GetAnchorStyle());
            }
        }
    });
    ASSERT_TRUE(made);
    EXPECT_TRUE(fillEnabled) << "\"Fill the background\" follows the colour style";
    EXPECT_EQ(style, 3) << "red";
    // Without this the next comparison would hold for a form with no anchors, as two empty lists
    // are equal. With four anchors it compares with {1, 1, 1, 1}.
    ASSERT_FALSE(anchorStyles.empty());
    EXPECT_EQ(anchorStyles, std::vector<int>(anchorStyles.size(), 1)) << "corners";
}

TEST_F(NewFormWizardWiring, FinishBuildsTheWizardsFormWizardFileRebuildsItAndCancelKeepsTheForm)
{
    CFormShape finished;
    CFormShape rebuilt;
    CFormShape afterCancel;
    // Both flags start opposite to the expected result, so a call that was not reached fails the
    // test.
    bool ranFinish = false;
    bool ranCancel = true;
    RunApp({}, [&](CVelmoraApp& app) {
        OnWizard([](CFormWizard& wizard) {
            Choose(wizard.GetPaperPage().GetSafeHwnd(), 1130, 5); // A5
            wizard.PressButton(WEX::PSBTN_NEXT);
            Choose(wizard.GetStylePage().GetSafeHwnd(), 1194, 3); // red
            wizard.PressButton(WEX::PSBTN_NEXT);
            wizard.PressButton(WEX::PSBTN_NEXT);
            // An added element makes the block count depend on the wizard's last page as well, so
            // the rebuilt form has to reproduce that page's choice too.
            wizard.GetAddElementsPage().Add(CFieldTemplate{3, u"E-mail"});
            wizard.PressButton(WEX::PSBTN_FINISH);
        });
        ranFinish = app.OnNewForm(ID_START_WINDOW);
        CVelmoraDoc& doc = *app.GetFormDocument();
        finished = ShapeOf(doc);
        doc.ResetUndo();
        // No wizard action is arranged for this call: the form has to come from the stored choices
        // without a wizard opening.
        app.OnNewForm(ID_NEW_LAST_FORM);
        rebuilt = ShapeOf(doc);
        doc.ResetUndo();
        OnWizard([](CFormWizard& wizard) { wizard.PressButton(WEX::PSBTN_CANCEL); });
        ranCancel = app.OnNewForm(ID_START_WINDOW);
        afterCancel = ShapeOf(doc);
    });
    EXPECT_TRUE(ranFinish);
    EXPECT_FALSE(ranCancel);
    EXPECT_EQ(finished.colorStyle, 3);
    // A5 at 300 dots per inch: 148 × 210 mm.
    EXPECT_NEAR(finished.size.cx, 1748, 2);
    // 210 / 25.4 × 300 is about 2480.3 and 148 / 25.4 × 300 about 1748.0; the margin of 2 dots
    // leaves room for rounding.
    EXPECT_NEAR(finished.size.cy, 2480, 2);
    EXPECT_GT(finished.blocks, 0);
    EXPECT_EQ(rebuilt, finished) << "WizardFile builds the same form without the wizard";
    EXPECT_EQ(afterCancel, finished) << "Cancel keeps the open form";
}

// Escape cancels the wizard wherever its keyboard is: where the wizard puts
// it, on a list of a page, on one of the sheet's own buttons.
TEST_F(NewFormWizardWiring, EscapeCancelsTheWizardWhereverItsKeyboardIs)
{
    enum TFocus { AsOpened, StyleList, NextButton };
    const struct {
        const char* name;
        TFocus focus;
    } cases[] = {{"as opened", AsOpened}, {"the colour style list", StyleList}, {"the Next button", NextButton}};
    // The program is started anew for each case, so a wizard closed in one leaves nothing to the
    // next.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        bool pressed = false;
        bool closed = false;
        // Starts as true, so the last check passes when the handler ran and returned false, and
        // not by default.
        bool made = true;
        RunApp({}, [&](CVelmoraApp& app) {
            OnWizard([&](CFormWizard& wizard) {
                QWidget* window = WinQt::WidgetOf(wizard.GetSafeHwnd());
                // A widget gets the keyboard focus when its window is active, so the cases below
                // would have no focus to test without this.
                window->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(window));
                if (test.focus == StyleList) {
                    wizard.PressButton(WEX::PSBTN_NEXT);
                    ProcessEvents();
                    // The list is on the second page, which must be showing before the list can
                    // take the focus.
                    WinQt::WidgetOf(GetDlgItem(wizard.GetStylePage().GetSafeHwnd(), 1194))->setFocus(Qt::TabFocusReason);
                } else if (test.focus == NextButton) {
                    window->findChild<QPushButton*>(QStringLiteral("wizardNext"))->setFocus(Qt::TabFocusReason);
                }
                ProcessEvents();
                if (test.focus == AsOpened) {
                    QWidget* focused = QApplication::focusWidget();
                    EXPECT_TRUE(focused != nullptr && focused->window() == window)
                        << "a control of the first page has the keyboard";
                }
                // A key goes to the focused widget, or to the active window
                // when none has the focus.
                QWidget* target = QApplication::focusWidget();
                // With no focused widget the key still has a place to go, and the check below
                // decides whether that place belongs to the wizard.
                if (target == nullptr) {
                    target = QApplication::activeWindow();
                }
                if (target == nullptr || target->window() != window) {
                    ADD_FAILURE() << "the wizard has no keyboard";
                    // The wizard's modal loop has to end even on failure, or the new-form call
                    // would not return and the test would hang.
                    wizard.PressButton(WEX::PSBTN_CANCEL);
                    return;
                }
                pressed = true;
                QTest::keyClick(target, Qt::Key_Escape);
                ProcessEvents();
                // Either sign counts as closed: the window may be destroyed or merely hidden at
                // this point.
                closed = !wizard.IsWindow() || !wizard.IsWindowVisible();
                if (!closed) {
                    wizard.PressButton(WEX::PSBTN_CANCEL);
                }
            });
            made = app.OnNewForm(ID_START_WINDOW);
        });
        EXPECT_TRUE(pressed);
        EXPECT_TRUE(closed) << "Escape closed the wizard";
        EXPECT_FALSE(made) << "no form was made";
    }
}

// Adds three fields on the wizard's last page, then finds each one on the finished page and
// follows its link to the text that names it.
TEST_F(NewFormWizardWiring, AddedEntryFieldsHaveTheirCaptionsAndAreFortyMillimetresWide)
{
    const std::vector<std::string> names = {"First name", "E-mail", "Company"};
    // Holds copies of the text and rectangles, because the blocks are gone when the expectations
    // run.
    struct CPlaced {
        std::string caption;
        KV::CRect field;
        KV::CRect label;
    };
    std::vector<CPlaced> placed;
    int fortyMillimetres = 0;
    RunApp({}, [&](CVelmoraApp& app) {
        OnWizard([&names](CFormWizard& wizard) {
            // Three steps lead from the paper page past the style page and the one after it to the
            // page where elements are added.
            for (int page = 0; page < 3; ++page) {
                wizard.PressButton(WEX::PSBTN_NEXT);
            }
            const HWND page = wizard.GetAddElementsPage().GetSafeHwnd();
            // A click toggles the box, so it is made when the box is not yet checked; clicking a
            // checked one would clear it.
            if (SendMessageW(GetDlgItem(page, 1275), BM_GETCHECK, 0, 0) != BST_CHECKED) {
                QWidget* check = WinQt::WidgetOf(GetDlgItem(page, 1275));
                QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, QPoint(6, check->height() / 2));
            }
            for (const std::string& name : names) {
                wizard.GetAddElementsPage().Add(CFieldTemplate{BT_EntryField, KV::CUnicodeString::FromUtf8(name.c_str())});
            }
            wizard.PressButton(WEX::PSBTN_FINISH);
        });
        ASSERT_TRUE(app.OnNewForm(ID_START_WINDOW));
        auto* page = static_cast<CShellLayout*>(app.GetFormDocument()->GetForm().GetPage(0));
        // The argument is in hundredths of a millimetre. At 300 dots per inch 40 mm are about 472
        // dots, and the margin of a twentieth used below is then 23.
        fortyMillimetres = page->MetricToDots(4000);
        const auto bounds = [](const IBlock* block) {
            CRegion region;
            block->GetRegion(region);
            return GetRegionBoundingRect(region);
        };
        for (int i = 0; i < page->GetBlocks()->GetCount(); ++i) {
            IBlock* field = page->GetBlocks()->GetAt(i);
            if (field->GetBlockType() != BT_EntryField) {
                continue;
            }
            // Starts with an empty caption, so a field without a linked text fails the comparison
            // of names.
            CPlaced row{"", bounds(field), {}};
            for (const CBlocksLink& link : page->GetLinks().GetLinksOf(field)) {
                // The field may be at either end of the link, so the block at the other end is the
                // candidate for its caption.
                IBlock* other = link.GetFirstBlock() == field ? link.GetSecondBlock() : link.GetFirstBlock();
                if (auto* label = dynamic_cast<CStaticTextBlock*>(other)) {
                    row.caption = label->GetText().ToUtf8();
                    row.label = bounds(label);
                }
            }
            placed.push_back(row);
        }
    });
    // Ends the test on a different count, as the loop uses the same index for both lists. The
    // fields must also lie on the page in the order they were added.
    ASSERT_EQ(placed.size(), names.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(placed[i].caption, names[i]) << "the field's caption";
        EXPECT_NEAR(placed[i].field.Width(), fortyMillimetres, fortyMillimetres / 20);
        EXPECT_LE(placed[i].label.right, placed[i].field.left) << "the caption stands left of its field";
        // Together with the next check this demands that caption and field overlap in height, so
        // they stand in the same row without having to line up exactly.
        EXPECT_LT(placed[i].label.top, placed[i].field.bottom);
        EXPECT_GT(placed[i].label.bottom, placed[i].field.top);
        if (i > 0) {
            // Compares with the field before, so the rows must run downwards without overlapping.
            EXPECT_GE(placed[i].field.top, placed[i - 1].field.bottom) << "one field per row";
        }
    }
}

} // namespace
