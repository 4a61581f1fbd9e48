// The checkmark-group wizard as the program wires it: the group tool's drag
// on the open form's page runs the registered wizard; Finish places the
// wizard's group from the dragged rectangle on (at least that area, more where
// its captions need it) in one undo step, Cancel
// places nothing.
#include "ProgramFixture.h"
#include "WidgetTest.h"

#include "Dialogs/CheckmarkGroupWizard.h"
#include "Dialogs/Elements/ControlsPane.h"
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
#include "Export/Pdf/PDFExportSettings.h"
#include "Export/Pdf/PDFExporter.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Shared/UndoStack/UndoStack.h"
#include "image/ImageLibrary.h"

#include "../../support/ToolRun.h"

#include <QApplication>
#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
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


// A list group taller than the free room below the click on the default new
// form (its title above, its anchors and identifier at the bottom) is made
// where it was clicked with the answers that room holds, says how many were
// left out, and covers none of the blocks there.
TEST_F(CheckmarkGroupWizardWiring, AListTallerThanTheRoomBelowTheClickIsMadeThereOverNothing)
{
    std::vector<KV::CRect> others;
    KV::CRect margins;
    KV::CRect placed;
    KV::CPoint at;
    std::vector<std::string> said;
    RunApp({}, [&](CVelmoraApp& app) {
        app.OnNewForm(ID_NEW_DEFAULT_FORM);
        ProcessEvents();
        CVelmoraDoc& doc = *app.GetFormDocument();
        CVelmoraView* view = app.GetMainFrame().GetView();
        ASSERT_NE(view, nullptr);
        CFormLayout* page = doc.GetForm().GetPage(0);
        margins = KV::CheckCast<CShellLayout>(page)->GetMargins();
        const int before = page->GetBlocks()->GetCount();
        for (int i = 0; i < before; ++i) {
            others.push_back(KV::CheckCast<CShellBlock>(page->GetBlocks()->GetAt(i))->GetBoundingRect());
        }
        MessageBoxes().shown.clear();
        OnCheckmarkWizard([](CCheckmarkGroupWizard& wizard) {
            // The list's picture on the type page, as a click chooses it.
            CCheckmarkGroupTypePage& type = wizard.GetTypePage();
            type.GetTypePane().SelectById(11);
            ::SendMessageW(type.GetSafeHwnd(), WM_ControlsPaneControlSelected, 11, 11);
            wizard.PressButton(WEX::PSBTN_NEXT);
            ProcessEvents();
            // Add Question, as its button gives it, to 20 questions.
            const HWND list = wizard.GetListPage().GetSafeHwnd();
            for (int i = 0; i < 17; ++i) {
                ::SendMessageW(list, WM_COMMAND, MAKEWPARAM(1356, BN_CLICKED), 0);
            }
            wizard.PressButton(WEX::PSBTN_FINISH);
        });
        at = KV::CPoint(page->MetricToDots(2000), page->MetricToDots(13000));
        {
            CCreateCheckmarkGroupClickOperation click(view, at, &doc.GetForm());
            click.Begin();
            KV::CArray<CBoxPresentation*> selected;
            click.Finish(selected);
        }
        for (const CShownMessageBox& box : MessageBoxes().shown) {
            said.push_back(box.text.ToUtf8());
        }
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
    });
    ASSERT_FALSE(placed.IsRectEmpty()) << "the list was made";
    ASSERT_EQ(said.size(), 1u) << "the answers left out are named";
    EXPECT_NE(said[0].find("did not fit"), std::string::npos) << said[0];
    SCOPED_TRACE("made at " + std::to_string(placed.left) + "," + std::to_string(placed.top) + " to " +
        std::to_string(placed.right) + "," + std::to_string(placed.bottom));
    EXPECT_EQ(placed.top, at.y) << "the list starts where it was clicked";
    EXPECT_LE(placed.bottom, margins.bottom);
    for (const KV::CRect& other : others) {
        KV::CRect common;
        EXPECT_FALSE(common.IntersectRect(placed, other))
            << "covers the block at " << other.left << "," << other.top << " to " << other.right << "," << other.bottom;
    }
}

// The words pdftotext finds on the first page of a PDF file, with how often.
std::map<std::string, int> PdfWords(const QString& pdf)
{
    const testsupport::CToolRun run = testsupport::RunTool(QStringLiteral("pdftotext"),
        {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
            pdf, QStringLiteral("-")});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    static const QRegularExpression word(QStringLiteral("<word [^>]*>([^<]*)</word>"));
    std::map<std::string, int> words;
    for (auto it = word.globalMatch(QString::fromUtf8(run.output)); it.hasNext();) {
        ++words[it.next().captured(1).toStdString()];
    }
    return words;
}

// The words of the texts, with how often.
std::map<std::string, int> WordsOf(const std::vector<std::string>& texts)
{
    std::map<std::string, int> words;
    for (const std::string& text : texts) {
        for (const QString& word : QString::fromStdString(text).split(u' ', Qt::SkipEmptyParts)) {
            ++words[word.toStdString()];
        }
    }
    return words;
}

// Writes the form's first page to a PDF file over a white page picture.
void ExportFirstPage(CFormLayout* page, const QString& pdf, const QString& picture)
{
    const KV::CSize size = page->GetSize();
    QImage white(size.cx, size.cy, QImage::Format_RGB32);
    white.fill(Qt::white);
    const int perMetre = static_cast<int>(page->GetResolution() / 0.0254 + 0.5);
    white.setDotsPerMeterX(perMetre);
    white.setDotsPerMeterY(perMetre);
    ASSERT_TRUE(white.save(picture));
    auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    KV::CPtr<Image::IImageFile> file = services->OpenImageFile(KV::CUnicodeString::FromQString(picture));
    CPdfExportSettings settings;
    CPDFExporter exporter(KV::CUnicodeString::FromQString(pdf), 1, nullptr, &settings, nullptr);
    exporter.AddPage(file->GetPage(0)->GetImage().Ptr(), page);
    exporter.Close();
}

// What a matrix group made with one click at 20 mm on the new form's A4 page
// holds, the wizard run through its pages with the counts; every message box
// the wizard shows is answered in turn with the answers given (the last one
// again), the wizard cancelled when it still runs after them.
struct CMadeMatrix {
    std::vector<std::string> boxes;
    // The wizard still ran after the last answer.
    bool keptOpen = false;
    bool finished = false;
    int columns = 0;
    int rows = 0;
    // The question labels across the top, the answer labels down the left.
    std::vector<std::string> questions;
    std::vector<std::string> answers;
    // Every text cell whose laid-out text reaches past its cell.
    std::vector<std::string> cut;
    KV::CRect bounds;
    KV::CRect margins;
    // Where the click was, and the blocks on the page before it.
    KV::CPoint at;
    std::vector<KV::CRect> others;
    std::map<std::string, int> printedWords;
    std::map<std::string, int> cellWords;
};

class CheckmarkGroupWizardFit : public ProgramFixture {
protected:
    // Clicked at (x, y) mm on an empty page, or on the page of the default
    // new form (its title, anchors and identifier).
    CMadeMatrix MakeMatrix(int questions, int answers, std::vector<int> boxAnswers, int x = 20, int y = 20,
        bool defaultForm = false)
    {
        CMadeMatrix made;
        RunApp({}, [&](CVelmoraApp& app) {
            CVelmoraDoc& doc = *app.GetFormDocument();
            if (defaultForm) {
                app.OnNewForm(ID_NEW_DEFAULT_FORM);
                ProcessEvents();
            } else if (!doc.IsFormOpen()) {
                doc.NewForm();
            }
            CVelmoraView* view = app.GetMainFrame().GetView();
            ASSERT_NE(view, nullptr);
            CFormLayout* page = doc.GetForm().GetPage(0);
            made.margins = KV::CheckCast<CShellLayout>(page)->GetMargins();
            const int before = page->GetBlocks()->GetCount();
            for (int i = 0; i < before; ++i) {
                made.others.push_back(KV::CheckCast<CShellBlock>(page->GetBlocks()->GetAt(i))->GetBoundingRect());
            }
            made.at = KV::CPoint(page->MetricToDots(x * 100), page->MetricToDots(y * 100));
            MessageBoxes().shown.clear();
            OnCheckmarkWizard([&](CCheckmarkGroupWizard& wizard) {
                wizard.GetDescription().GroupClass = CGC_Matrix;
                wizard.PressButton(WEX::PSBTN_NEXT);
                ProcessEvents();
                ::SetDlgItemTextW(wizard.GetMatrixTablePage().GetSafeHwnd(), 1339,
                    KV::CUnicodeString::FromUtf8(std::to_string(questions)).Ptr());
                ::SetDlgItemTextW(wizard.GetMatrixTablePage().GetSafeHwnd(), 1336,
                    KV::CUnicodeString::FromUtf8(std::to_string(answers)).Ptr());
                for (const int answer : boxAnswers) {
                    MessageBoxes().answer = answer;
                    wizard.PressButton(WEX::PSBTN_FINISH);
                    ProcessEvents();
                    if (!wizard.IsWindow() || !wizard.IsWindowVisible()) {
                        break;
                    }
                }
                MessageBoxes().answer = IDOK;
                made.keptOpen = wizard.IsWindow() && wizard.IsWindowVisible();
                if (made.keptOpen) {
                    wizard.PressButton(WEX::PSBTN_CANCEL);
                }
            });
            {
                CCreateCheckmarkGroupClickOperation click(view, made.at, &doc.GetForm());
                click.Begin();
                KV::CArray<CBoxPresentation*> selected;
                click.Finish(selected);
            }
            for (const CShownMessageBox& box : MessageBoxes().shown) {
                made.boxes.push_back(box.text.ToUtf8());
            }
            CTableBlock* table = nullptr;
            for (int i = before; i < page->GetBlocks()->GetCount(); ++i) {
                if (page->GetBlocks()->GetAt(i)->GetBlockType() == BT_Table) {
                    table = KV::CheckCast<CTableBlock>(page->GetBlocks()->GetAt(i));
                }
            }
            made.finished = table != nullptr;
            if (table == nullptr) {
                return;
            }
            made.bounds = table->GetBoundingRect();
            made.rows = table->GetRowCount();
            made.columns = table->GetRowCellsCount(0);
            std::vector<std::string> texts;
            for (int r = 0; r < made.rows; ++r) {
                for (int c = 0; c < table->GetRowCellsCount(r); ++c) {
                    auto* text = dynamic_cast<CStaticTextBlock*>(table->GetCellBlock(r, c));
                    if (text == nullptr) {
                        continue;
                    }
                    const std::string label = text->GetText().ToUtf8();
                    texts.push_back(label);
                    (r == 0 ? made.questions : made.answers).push_back(label);
                    const KV::CRect cell = text->GetBoundingRect();
                    const KV::CSize extent = text->GetStaticTextExtent();
                    if (extent.cx > cell.Width() || extent.cy > cell.Height()) {
                        made.cut.push_back(label);
                    }
                }
            }
            made.cellWords = WordsOf(texts);
            ExportFirstPage(page, Path("group.pdf"), Path("white.png"));
            // The page's other texts aside: the cells' words as printed.
            const std::map<std::string, int> printed = PdfWords(Path("group.pdf"));
            for (const auto& [word, count] : made.cellWords) {
                const auto found = printed.find(word);
                made.printedWords[word] = found == printed.end() ? 0 : found->second;
            }
        });
        return made;
    }
};

// Whether what the wizard said names the labels of the kind that are left
// out ("Only 8 of the 20 answers fit ...; answers 9 to 20 would be left
// out"), or does not speak of the kind when none is.
bool NamesLeftOut(const std::string& said, const std::string& what, int fitted, int asked)
{
    if (fitted == asked) {
        return said.find(what) == std::string::npos;
    }
    const std::string next = std::to_string(fitted + 1);
    const std::string left = fitted + 1 == asked ? what + " " + next
        : fitted + 2 == asked                    ? what + "s " + next + " and " + std::to_string(asked)
                                                 : what + "s " + next + " to " + std::to_string(asked);
    return said.find("Only " + std::to_string(fitted) + " of the " + std::to_string(asked) + " " + what + "s") !=
        std::string::npos &&
        said.find(left + " would be left out") != std::string::npos;
}

std::vector<std::string> Numbered(const char* prefix, int count)
{
    std::vector<std::string> labels;
    for (int n = 1; n <= count; ++n) {
        labels.push_back(prefix + std::to_string(n));
    }
    return labels;
}

// A matrix group clicked at 20 mm on A4, the wizard's Finish answered Yes
// when it asks: every question and answer is made, or the wizard said before
// which would be left out and the group holds just the others; every caption
// keeps its words whole and shows wholly (the page as pdftotext reads it
// holds exactly the cells' words); the group lies inside the margins.
TEST_F(CheckmarkGroupWizardFit, EveryLabelIsMadeOrNamedAsLeftOutAndEveryCaptionIsWhole)
{
    for (const auto& [questions, answers] : std::vector<std::pair<int, int>>{{10, 4}, {20, 20}}) {
        SCOPED_TRACE(std::to_string(questions) + " x " + std::to_string(answers));
        const CMadeMatrix made = MakeMatrix(questions, answers, {IDYES});
        ASSERT_TRUE(made.finished);
        ASSERT_LE(made.boxes.size(), 1u);
        const std::string said = made.boxes.empty() ? std::string() : made.boxes[0];
        const int fittedQuestions = static_cast<int>(made.questions.size());
        const int fittedAnswers = static_cast<int>(made.answers.size());
        ASSERT_GT(fittedQuestions, 0);
        ASSERT_GT(fittedAnswers, 0);
        EXPECT_EQ(made.questions, Numbered("Question #", fittedQuestions));
        EXPECT_EQ(made.answers, Numbered("Answer #", fittedAnswers));
        EXPECT_EQ(said.empty(), fittedQuestions == questions && fittedAnswers == answers) << said;
        EXPECT_TRUE(NamesLeftOut(said, "question", fittedQuestions, questions)) << said;
        EXPECT_TRUE(NamesLeftOut(said, "answer", fittedAnswers, answers)) << said;
        EXPECT_EQ(made.cut, std::vector<std::string>{});
        EXPECT_EQ(made.printedWords, made.cellWords);
        EXPECT_GE(made.bounds.left, made.margins.left);
        EXPECT_GE(made.bounds.top, made.margins.top);
        EXPECT_LE(made.bounds.right, made.margins.right);
        EXPECT_LE(made.bounds.bottom, made.margins.bottom);
    }
}

// A group taller than the free room below the click on the new form (its
// title above, its anchors and identifier at the bottom): Yes to the question
// makes it where it was clicked with the answers that room holds, as the
// question said, over none of the blocks there.
TEST_F(CheckmarkGroupWizardFit, AGroupTallerThanTheRoomBelowTheClickIsMadeThereWithFewerRowsOverNothing)
{
    const CMadeMatrix made = MakeMatrix(20, 20, {IDYES}, 20, 130, true);
    ASSERT_TRUE(made.finished);
    ASSERT_EQ(made.boxes.size(), 1u) << "the wizard asked";
    const std::string& said = made.boxes[0];
    const int fittedAnswers = static_cast<int>(made.answers.size());
    EXPECT_GT(fittedAnswers, 0);
    EXPECT_LT(fittedAnswers, 20);
    EXPECT_TRUE(NamesLeftOut(said, "answer", fittedAnswers, 20)) << said;
    EXPECT_TRUE(NamesLeftOut(said, "question", static_cast<int>(made.questions.size()), 20)) << said;
    SCOPED_TRACE("made at " + std::to_string(made.bounds.left) + "," + std::to_string(made.bounds.top) + " to " +
        std::to_string(made.bounds.right) + "," + std::to_string(made.bounds.bottom));
    EXPECT_EQ(made.bounds.top, made.at.y) << "the group starts where it was clicked";
    EXPECT_LE(made.bounds.bottom, made.margins.bottom);
    for (const KV::CRect& other : made.others) {
        KV::CRect common;
        EXPECT_FALSE(common.IntersectRect(made.bounds, other))
            << "covers the block at " << other.left << "," << other.top << " to " << other.right << "," << other.bottom;
    }
}

// No to the wizard's question makes nothing and keeps the wizard open to
// change the group (it is then cancelled here).
TEST_F(CheckmarkGroupWizardFit, NoToTheQuestionMakesNothingAndKeepsTheWizard)
{
    const CMadeMatrix kept = MakeMatrix(20, 20, {IDNO});
    ASSERT_EQ(kept.boxes.size(), 1u);
    EXPECT_TRUE(kept.keptOpen);
    EXPECT_FALSE(kept.finished);
}

} // namespace
