// The main frame's print commands (40182, 40180, 40186).
#include "MainFrame.h"
#include "PrintDoc.h"
#include "VelmoraApp.h"
#include "VelmoraDoc.h"
#include "VelmoraView.h"

#include "Shared/UserMessages.h"
#include "kv/Errors.h"
#include "wex/App.h"

void CMainFrame::PrintForm(bool withDialog)
{
    CVelmoraView* view = GetView();
    CVelmoraDoc* document = GetDocument();
    if (view == nullptr || document == nullptr || !document->IsFormOpen()) {
        return;
    }
    ActivateViewPane();
    try {
        CPrintDoc job(view);
        // The job, and a PDF it writes, go by the form's name as the exports
        // give it, not by the window's title.
        job.Print(withDialog, document->GetFormTitle());
    } catch (const KV::CUserException&) {
    } catch (const KV::CException& error) {
        ::ShowWarning(error);
    }
    view->Invalidate(false);
}

void CMainFrame::PrintFromFrame()
{
    CVelmoraDoc* document = GetDocument();
    if (GetView() == nullptr || document == nullptr || !document->IsFormOpen()) {
        // The command line's printing must not report a print that never ran.
        ::ShowWarning(KV::CMessage("ERR_SH_NO_FORM_TO_PRINT").UnicodeStr());
        return;
    }
    ActivateViewPane();
    // The command line's printing prints every page at once: a dialog would
    // wait for an answer nobody gives.
    const auto* app = dynamic_cast<CVelmoraApp*>(WEX::GetApp());
    const bool withDialog = app == nullptr || !app->IsCommandLinePrinting();
    try {
        CPrintDoc job(this);
        job.Print(withDialog, document->GetFormTitle());
    } catch (const KV::CUserException&) {
    } catch (const KV::CException& error) {
        ::ShowWarning(error);
    }
    Invalidate(false);
}

void CMainFrame::OnUpdatePrint(WEX::CCmdUI* ui)
{
    CVelmoraDoc* document = GetDocument();
    ui->Enable(GetView() != nullptr && document != nullptr && document->IsFormOpen());
}
