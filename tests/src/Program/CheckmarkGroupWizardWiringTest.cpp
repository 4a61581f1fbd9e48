// The checkmark-group wizard as the program wires it: the group tool's drag
// on the open form's page runs the registered wizard; Finish places the
// wizard's group from the dragged rectangle on (at least that area, more where
// its captions need it) in one undo step, Cancel
// places nothing.
#include "ProgramFixture.h"
#include "WidgetTest.h"

#include "Dialogs/CheckmarkGroupWizard.h"
#include "Dialogs/Elements/QuestionsListCtrl.h"
#include "Dialogs/FormCheckResultsDlg.h"
#include "DocumentModel/DocumentModel.h"
#include "Form/Block.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "FormFile/FormChecker.h"
#include "Frame/MainFrame.h"
#include "Frame/MainSplitter.h"
#include "Frame/VelmoraApp.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "Layout/BoxPresentation.h"
#include "Layout/CheckmarkGroupOperation.h"
#include "Shared/UndoStack/UndoStack.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

namespace {

// Runs the action on the checkmark-group wizard as soon as it runs modally.
void OnCheckmarkWizard(std::function<void(CCheckmarkGroupWizard&)> action)
{
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget* widget = QApplication::activeModalWidget();
        auto* wizard = widget == nullptr
            ? nullptr
            : dynamic_cast<CCheckmarkGroupWizard*>(WEX::CWindow::FromHandle(WinQt::WindowOf(widget)));
        if (wizard == nullptr) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        action(*wizard);
    });
    timer->start();
}

class CheckmarkGroupWizardWiring : public ProgramFixture {};

TEST_F(CheckmarkGroupWizardWiring, ADragAndFinishPlaceTheGroupInOneUndoStepAndCancelPlacesNothing)
{
    int blocksBefore = -1;
    int afterFinish = -1;
    int afterUndo = -1;
    int afterCancel = -1;
    KV::CRect dragged;
    KV::CRect placed;
    RunApp({}, [&](CVelmoraApp& app) {
        CVelmoraDoc& doc = *app.GetFormDocument();
        if (!doc.IsFormOpen()) {
            doc.NewForm();
        }
        CVelmoraView* view = app.GetMainFrame().GetView();
        ASSERT_NE(view, nullptr);
        CFormLayout* page = doc.GetForm().GetPage(0);
        blocksBefore = page->GetBlocks()->GetCount();
        // 60 × 40 mm from 20 mm in.
        const KV::CPoint from(page->MetricToDots(2000), page->MetricToDots(2000));
        const KV::CPoint to(page->MetricToDots(8000), page->MetricToDots(6000));
        dragged = KV::CRect(from.x, from.y, to.x, to.y);

        OnCheckmarkWizard([](CCheckmarkGroupWizard& wizard) {
            wizard.GetDescription().AnswersCount = 2;
            wizard.GetDescription().QuestionsCount = 2;
            wizard.PressButton(WEX::PSBTN_NEXT);
            wizard.PressButton(WEX::PSBTN_FINISH);
        });
        {
            CCreateCheckmarkGroupDragOperation drag(view, from, 0, &doc.GetForm());
            drag.Begin();
            drag.MoveTo(to, 0);
            KV::CArray<CBoxPresentation*> selected;
            drag.Finish(selected);
        }
        afterFinish = page->GetBlocks()->GetCount();
        // The table and its cells, from the dragged rectangle on.
        for (int i = blocksBefore; i < afterFinish; ++i) {
            const KV::CRect bounds = KV::CheckCast<CShellBlock>(page->GetBlocks()->GetAt(i))->GetBoundingRect();
            if (placed.IsRectEmpty()) {
                placed = bounds;
            } else {
                KV::CRect both;
                both.UnionRect(placed, bounds);
                placed = both;
            }
        }
        page->GetUndoStack()->Undo();
        afterUndo = page->GetBlocks()->GetCount();

        OnCheckmarkWizard([](CCheckmarkGroupWizard& wizard) { wizard.PressButton(WEX::PSBTN_CANCEL); });
        {
            CCreateCheckmarkGroupDragOperation drag(view, from, 0, &doc.GetForm());
            drag.Begin();
            drag.MoveTo(to, 0);
            KV::CArray<CBoxPresentation*> selected;
            drag.Finish(selected);
        }
        afterCancel = page->GetBlocks()->GetCount();
    });
    EXPECT_GT(afterFinish, blocksBefore) << "the table and its cells";
    // The group starts where the drag did and takes at least the dragged
    // area, more where its captions need more room.
    EXPECT_EQ(placed.TopLeft(), dragged.TopLeft());
    EXPECT_GE(placed.right, dragged.right - 1);
    EXPECT_GE(placed.bottom, dragged.bottom - 1);
    EXPECT_EQ(afterUndo, blocksBefore) << "one undo removes the group";
    EXPECT_EQ(afterCancel, blocksBefore);
}

// Runs the group tool's drag over 20..80 x 20..60 mm of the form's first page
// (the wizard comes up modally inside it).
void DragCheckmarkGroup(CVelmoraApp& app)
{
    CVelmoraDoc& doc = *app.GetFormDocument();
    if (!doc.IsFormOpen()) {
        doc.NewForm();
    }
    CVelmoraView* view = app.GetMainFrame().GetView();
    ASSERT_NE(view, nullptr);
    CFormLayout* page = doc.GetForm().GetPage(0);
    const KV::CPoint from(page->MetricToDots(2000), page->MetricToDots(2000));
    const KV::CPoint to(page->MetricToDots(8000), page->MetricToDots(6000));
    CCreateCheckmarkGroupDragOperation drag(view, from, 0, &doc.GetForm());
    drag.Begin();
    drag.MoveTo(to, 0);
    KV::CArray<CBoxPresentation*> selected;
    drag.Finish(selected);
}

TEST_F(CheckmarkGroupWizardWiring, TabMovesTheQuestionsListEditorOnAndItStaysOpenForTyping)
{
    struct CSeen {
        int row = -1;
        int column = -1;
        bool focused = false;
    };
    std::vector<CSeen> afterTabs;
    std::vector<int> answers;
    std::vector<int> columns;
    int answersColumn = -1;
    int columnsColumn = -1;
    RunApp({}, [&](CVelmoraApp& app) {
        OnCheckmarkWizard([&](CCheckmarkGroupWizard& wizard) {
            wizard.SetActivePage(2);
            ProcessEvents();
            CQestionsListCtrl& list = wizard.GetListPage().GetList();
            answersColumn = list.GetAnswersColumn();
            columnsColumn = list.GetColumnsColumn();
            list.BeginEdit(answersColumn, 0);
            ProcessEvents();
            // Types into whatever has the focus, as the keyboard does.
            const auto type = [](const QString& text) {
                QWidget* focused = QApplication::focusWidget();
                ASSERT_NE(focused, nullptr);
                QTest::keyClicks(focused, text);
            };
            const auto tab = [&] {
                QWidget* focused = QApplication::focusWidget();
                ASSERT_NE(focused, nullptr);
                QTest::keyClick(focused, Qt::Key_Tab);
                // The change notices the old editor posted arrive now.
                ProcessEvents();
                CSeen seen;
                if (CListSpinButton* editor = list.GetEditor()) {
                    seen.row = editor->GetRow();
                    seen.column = editor->GetColumn();
                    seen.focused = QApplication::focusWidget() == WinQt::WidgetOf(editor->GetEdit().GetSafeHwnd());
                }
                afterTabs.push_back(seen);
            };
            type(QStringLiteral("7"));
            tab();
            type(QStringLiteral("3"));
            tab();
            type(QStringLiteral("9"));
            if (QWidget* focused = QApplication::focusWidget()) {
                QTest::keyClick(focused, Qt::Key_Return);
            }
            ProcessEvents();
            for (int row = 0; row < list.GetEntries().Size(); ++row) {
                answers.push_back(list.GetEntries()[row].AnswersCount);
                columns.push_back(list.GetEntries()[row].ColumnsCount);
            }
            wizard.PressButton(WEX::PSBTN_CANCEL);
        });
        DragCheckmarkGroup(app);
    });
    ASSERT_EQ(afterTabs.size(), 2u);
    EXPECT_EQ(afterTabs[0].row, 0);
    EXPECT_EQ(afterTabs[0].column, columnsColumn);
    EXPECT_TRUE(afterTabs[0].focused) << "the next cell's editor takes the keys";
    EXPECT_EQ(afterTabs[1].row, 1);
    EXPECT_EQ(afterTabs[1].column, answersColumn);
    EXPECT_TRUE(afterTabs[1].focused);
    ASSERT_GE(answers.size(), 2u);
    EXPECT_EQ(answers[0], 7);
    EXPECT_EQ(columns[0], 3);
    EXPECT_EQ(answers[1], 9);
}

// A group placed with one click and the wizard's defaults beside fields that
// are there already stays inside the page's margins and off those fields; the
// form check's findings about it each name the element they are about.
TEST_F(CheckmarkGroupWizardWiring, AGroupPlacedWithAClickStaysInsideTheMarginsAndOffTheBlocksThere)
{
    KV::CRect margins;
    std::vector<KV::CRect> fields;
    KV::CRect placed;
    std::vector<std::string> unnamed;
    int findings = 0;
    RunApp({}, [&](CVelmoraApp& app) {
        CVelmoraDoc& doc = *app.GetFormDocument();
        if (!doc.IsFormOpen()) {
            doc.NewForm();
        }
        CMainFrame& frame = app.GetMainFrame();
        CVelmoraView* view = frame.GetView();
        ASSERT_NE(view, nullptr);
        CFormLayout* page = doc.GetForm().GetPage(0);
        const auto dots = [page](int mm) { return page->MetricToDots(mm * 100); };
        margins = KV::CheckCast<CShellLayout>(page)->GetMargins();
        // Three fields left of the click and below it, where a group moved
        // left to fit the page would lie.
        for (int i = 0; i < 3; ++i) {
            const KV::CPoint at(dots(70), dots(112 + 14 * i));
            const KV::CSize size(dots(35), dots(9));
            KV::CPtr<IBlock> field = page->CreateBlockAt(BT_EntryField, &at, &size);
            ASSERT_NE(field, nullptr);
            field->SetRegionRect(KV::CRect(at.x, at.y, at.x + size.cx, at.y + size.cy));
        }
        const int before = page->GetBlocks()->GetCount();
        for (int i = 0; i < before; ++i) {
            IBlock* block = page->GetBlocks()->GetAt(i);
            if (block->GetBlockType() == BT_EntryField) {
                fields.push_back(KV::CheckCast<CShellBlock>(block)->GetBoundingRect());
            }
        }
        ASSERT_EQ(fields.size(), 3u);

        OnCheckmarkWizard([](CCheckmarkGroupWizard& wizard) {
            wizard.PressButton(WEX::PSBTN_NEXT);
            wizard.PressButton(WEX::PSBTN_FINISH);
        });
        {
            CCreateCheckmarkGroupClickOperation click(view, KV::CPoint(dots(110), dots(110)), &doc.GetForm());
            click.Begin();
            KV::CArray<CBoxPresentation*> selected;
            click.Finish(selected);
        }
        ASSERT_GT(page->GetBlocks()->GetCount(), before);
        for (int i = before; i < page->GetBlocks()->GetCount(); ++i) {
            const KV::CRect bounds = KV::CheckCast<CShellBlock>(page->GetBlocks()->GetAt(i))->GetBoundingRect();
            if (placed.IsRectEmpty()) {
                placed = bounds;
            } else {
                KV::CRect both;
                both.UnionRect(placed, bounds);
                placed = both;
            }
        }

        // File > Check Form, as its menu item gives it.
        frame.SendMessageW(WM_COMMAND, MAKEWPARAM(40163, 0), 0);
        ProcessEvents();
        auto* results = dynamic_cast<CFormCheckResultsDlg*>(frame.GetSplitter()->GetLeft().GetResultsWindow());
        ASSERT_NE(results, nullptr);
        for (int i = 0; i < results->GetResults().Size(); ++i) {
            const CFormCheckResult& finding = results->GetResults()[i];
            const QString line = results->GetLine(i).ToQString();
            ++findings;
            for (const KV::CPtr<IBlock>& block : finding.Blocks) {
                // A field block by its field's name, any other by its kind.
                const KV::CUnicodeString uid = KV::CheckCast<CShellBlock>(block.Ptr())->GetFieldUid();
                CDocModelNode* field = uid.IsEmpty() ? nullptr : doc.GetForm().GetDocumentModel()->FindById(uid);
                const KV::CUnicodeString name =
                    field != nullptr ? field->GetName() : GetBlockTypeDisplayName(block->GetBlockType());
                if (name.IsEmpty() || !line.contains(name.ToQString())) {
                    unnamed.push_back(line.toStdString());
                }
            }
        }
    });
    SCOPED_TRACE("placed " + std::to_string(placed.left) + "," + std::to_string(placed.top) + " to " +
        std::to_string(placed.right) + "," + std::to_string(placed.bottom));
    EXPECT_GE(placed.left, margins.left);
    EXPECT_GE(placed.top, margins.top);
    EXPECT_LE(placed.right, margins.right);
    EXPECT_LE(placed.bottom, margins.bottom);
    for (const KV::CRect& field : fields) {
        KV::CRect common;
        EXPECT_FALSE(common.IntersectRect(placed, field)) << "covers the field at " << field.left << "," << field.top;
    }
    EXPECT_GT(findings, 0);
    EXPECT_EQ(unnamed, std::vector<std::string>{}) << "every finding names its elements";
}

} // namespace
