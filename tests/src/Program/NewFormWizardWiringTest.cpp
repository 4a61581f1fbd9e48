// The new-form wizard as the program wires it: the application's new-form
// handler runs it through the registered shell dialogs, builds the finished
// form, and "WizardFile" builds the same form again without it; Cancel keeps
// the open form.
#include "ProgramFixture.h"
#include "WidgetTest.h"

#include "Dialogs/StartFrame/FormWizard.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Frame/VelmoraApp.h"
#include "Frame/VelmoraDoc.h"

#include <QApplication>
#include <QTimer>

#include <functional>

namespace {

// Runs the action on the wizard as soon as it runs modally.
void OnWizard(std::function<void(CFormWizard&)> action)
{
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget* widget = QApplication::activeModalWidget();
        auto* wizard = widget == nullptr ? nullptr : dynamic_cast<CFormWizard*>(WEX::CWindow::FromHandle(WinQt::WindowOf(widget)));
        if (wizard == nullptr) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        action(*wizard);
    });
    timer->start();
}

void Choose(HWND page, int id, LPARAM data)
{
    const HWND box = GetDlgItem(page, id);
    for (int i = 0; i < SendMessageW(box, CB_GETCOUNT, 0, 0); ++i) {
        if (SendMessageW(box, CB_GETITEMDATA, i, 0) == data) {
            SendMessageW(box, CB_SETCURSEL, i, 0);
            SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
        }
    }
}

struct CFormShape {
    KV::CSize size;
    int colorStyle = -1;
    int blocks = -1;
    bool operator==(const CFormShape&) const = default;
};

CFormShape ShapeOf(CVelmoraDoc& doc)
{
    auto* page = static_cast<CShellLayout*>(doc.GetForm().GetPage(0));
    return {page->GetSize(), page->GetColorSystemMode(), page->GetBlocks()->GetCount()};
}

class NewFormWizardWiring : public ProgramFixture {};

TEST_F(NewFormWizardWiring, FinishBuildsTheWizardsFormWizardFileRebuildsItAndCancelKeepsTheForm)
{
    CFormShape finished;
    CFormShape rebuilt;
    CFormShape afterCancel;
    bool ranFinish = false;
    bool ranCancel = true;
    RunApp({}, [&](CVelmoraApp& app) {
        OnWizard([](CFormWizard& wizard) {
            Choose(wizard.GetPaperPage().GetSafeHwnd(), 1130, 5); // A5
            wizard.PressButton(WEX::PSBTN_NEXT);
            Choose(wizard.GetStylePage().GetSafeHwnd(), 1194, 3); // red
            wizard.PressButton(WEX::PSBTN_NEXT);
            wizard.PressButton(WEX::PSBTN_NEXT);
            wizard.GetAddElementsPage().Add(CFieldTemplate{3, u"E-mail"});
            wizard.PressButton(WEX::PSBTN_FINISH);
        });
        ranFinish = app.OnNewForm(ID_START_WINDOW);
        CVelmoraDoc& doc = *app.GetFormDocument();
        finished = ShapeOf(doc);
        doc.ResetUndo();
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
    EXPECT_NEAR(finished.size.cy, 2480, 2);
    EXPECT_GT(finished.blocks, 0);
    EXPECT_EQ(rebuilt, finished) << "WizardFile builds the same form without the wizard";
    EXPECT_EQ(afterCancel, finished) << "Cancel keeps the open form";
}

} // namespace
