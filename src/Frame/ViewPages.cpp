// The editing view's page commands: insert, append, import and delete a
// page, the page properties (one undo step for the whole sheet), the filling
// template of the page, and linking every page's blocks to its align rulers.
// The pages belong to the document; the view checks, asks and refreshes.
#include "VelmoraView.h"

#include "ContainerView.h"
#include "MainFrame.h"
#include "PageDialogs.h"
#include "SettingsNewForm.h"
#include "VelmoraDoc.h"

#include "Form/BlockList.h"
#include "Form/ShellLayout.h"
#include "Layout/BoxPresentation.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"

namespace {

IPageDialogs* registeredPageDialogs = nullptr;

CFormLayout* viewPagesFormPage(ILayout* layout)
{
    auto* page = dynamic_cast<CFormLayout*>(layout);
    KV_ASSERT(page != nullptr);
    return page;
}

} // namespace

void RegisterPageDialogs(IPageDialogs* dialogs)
{
    registeredPageDialogs = dialogs;
}

IPageDialogs* GetPageDialogs()
{
    return registeredPageDialogs;
}

// ----- Published pages ----------------------------------------------------------------------

bool CVelmoraView::IsPagePublished() const
{
    return HasPage() && !viewPagesFormPage(GetLayout())->GetPageDefId().IsEmpty();
}

bool CVelmoraView::IsPageUnpublished() const
{
    return HasPage() && viewPagesFormPage(GetLayout())->GetPageDefId().IsEmpty();
}

void CVelmoraView::beginPageCommand()
{
    KV_ASSERT(document != nullptr && document->IsFormOpen());
    EndInPlaceEditing();
    if (CMainFrame* frame = GetMainFrame()) {
        frame->ActivateViewPane();
    }
}

// ----- The page list ----------------------------------------------------------------------------

void CVelmoraView::OnUpdatePageListCommand(WEX::CCmdUI* ui)
{
    ui->Enable(IsPageUnpublished() && !CBoxPageView::IsPreviewMode());
}

void CVelmoraView::OnUpdateAppendPage(WEX::CCmdUI* ui)
{
    OnUpdatePageListCommand(ui);
}

void CVelmoraView::OnInsertPage()
{
    if (!IsPageUnpublished() || CBoxPageView::IsPreviewMode()) {
        return;
    }
    beginPageCommand();
    document->InsertPage(document->GetCurrentPageIndex() + 1);
}

void CVelmoraView::OnAppendPage()
{
    // The page tabs' new-tab button sends this too: the same rule applies.
    if (!IsPageUnpublished() || CBoxPageView::IsPreviewMode()) {
        return;
    }
    beginPageCommand();
    document->InsertPage(document->GetForm().GetPageCount());
}

void CVelmoraView::OnImportPage()
{
    if (!IsPageUnpublished() || CBoxPageView::IsPreviewMode()) {
        return;
    }
    beginPageCommand();
    IShellDialogs* dialogs = GetShellDialogs();
    if (dialogs == nullptr) {
        return;
    }
    KV::CUnicodeString path;
    if (dialogs->RunOpenTemplateDialog(false, document->GetTemplatesFolder(), path) && !path.IsEmpty()) {
        document->ImportPage(path, document->GetCurrentPageIndex() + 1);
    }
}

void CVelmoraView::OnUpdateDeletePage(WEX::CCmdUI* ui)
{
    ui->Enable(IsPageUnpublished() && !CBoxPageView::IsPreviewMode() && document != nullptr
        && document->GetForm().GetPageCount() > 1);
}

void CVelmoraView::OnDeletePage()
{
    if (!IsPageUnpublished() || CBoxPageView::IsPreviewMode() || document->GetForm().GetPageCount() <= 1) {
        return;
    }
    beginPageCommand();
    const int index = document->GetCurrentPageIndex();
    document->RemovePage(index);
    // The results of the removed page go and those of later pages move up,
    // so that each stays with its page; told once the page is gone, so that
    // the lines show the names of the pages that remain.
    if (IDocumentPanes* panes = document->GetPanes()) {
        panes->OnCheckedPageRemoved(index);
    }
}

// ----- Page properties and filling template ----------------------------------------------------

void CVelmoraView::OnUpdatePageProperties(WEX::CCmdUI* ui)
{
    ui->Enable(HasPage() && !CBoxPageView::IsPreviewMode());
}

void CVelmoraView::OnPageProperties()
{
    if (!HasPage() || CBoxPageView::IsPreviewMode()) {
        return;
    }
    KV_ASSERT(document != nullptr && document->IsFormOpen());
    IPageDialogs* dialogs = GetPageDialogs();
    if (dialogs == nullptr) {
        return;
    }
    CFormLayout* page = viewPagesFormPage(GetLayout());
    // Everything the sheet changes undoes in one step, also after Cancel.
    CUndoGroupGuard group(page->GetUndoStack());
    if (!dialogs->RunPagePropertiesDialog(GetSafeHwnd(), page, *document)) {
        return;
    }
    rebuildFormatContext();
    if (CMainFrame* frame = GetMainFrame()) {
        frame->UpdatePropertiesPane(formatContext.Ptr());
    }
    updateTabState();
    if (CContainerView* container = GetContainer()) {
        container->SetCurrentTabText(page->GetName());
    }
    Invalidate(true);
}

namespace {

// The names of the filling samples of the page's colour style, in order.
KV::CArray<KV::CUnicodeString> viewPagesFillingNames(const CNewFormSettings& settings, int style)
{
    KV::CArray<KV::CUnicodeString> names;
    if (const auto found = settings.FillingSamples.find(style); found != settings.FillingSamples.end()) {
        for (int i = 0; i < found->second.Size(); ++i) {
            names.Add(found->second[i].Name);
        }
    }
    return names;
}

} // namespace

bool CVelmoraView::HasFillingSamples() const
{
    if (document == nullptr || !document->IsFormOpen() || !HasPage()) {
        return false;
    }
    const CNewFormSettings settings = document->CurrentPageSettings();
    const auto found = settings.FillingSamples.find(viewPagesFormPage(GetLayout())->GetColorSystemMode());
    return found != settings.FillingSamples.end() && found->second.Size() > 0;
}

void CVelmoraView::OnUpdateFillingTemplate(WEX::CCmdUI* ui)
{
    // Without samples for the page's colour style there is nothing to offer.
    ui->Enable(IsToolCommandEnabled(ID_TOOL_PICTURE) && HasFillingSamples());
}

void CVelmoraView::OnFillingTemplate()
{
    if (!IsToolCommandEnabled(ID_TOOL_PICTURE) || !HasFillingSamples()) {
        return;
    }
    KV_ASSERT(document != nullptr && document->IsFormOpen());
    IPageDialogs* dialogs = GetPageDialogs();
    if (dialogs == nullptr) {
        return;
    }
    CFormLayout* page = viewPagesFormPage(GetLayout());
    const CNewFormSettings settings = document->CurrentPageSettings();
    const int style = page->GetColorSystemMode();
    const KV::CArray<KV::CUnicodeString> names = viewPagesFillingNames(settings, style);
    int selected = settings.GetSampleNumber(style);
    if (!dialogs->RunFillingTemplateDialog(GetSafeHwnd(), names, selected) || selected < 0 || selected >= names.Size()) {
        return;
    }
    document->ApplyFillingSample(document->GetCurrentPageIndex(), selected);
    SetWindowScrollPosition(KV::CPoint(CBoxPageView::GetScrollPosition().x, 0));
    Invalidate(true);
}

// ----- Align rulers of every page ------------------------------------------------------------

void CVelmoraView::LinkAllPagesToAlignRulers(bool link)
{
    if (document == nullptr || !document->IsFormOpen()) {
        return;
    }
    CFormFile& form = document->GetForm();
    for (int i = 0; i < form.GetPageCount(); ++i) {
        CFormLayout* page = form.GetPage(i);
        KV::CArray<IBlock*> changed;
        if (link) {
            page->LinkAllRulers(true, changed);
        } else {
            page->RefreshAlignRulers(false, nullptr);
        }
        if (page != GetLayout()) {
            continue;
        }
        for (int j = 0; j < changed.Size(); ++j) {
            if (CBoxPresentation* shown = FindPresentation(changed[j])) {
                shown->InvalidateBody();
            }
        }
    }
    if (!link && GetSafeHwnd() != nullptr) {
        Invalidate(false);
    }
}

// ----- Blocks of a form check's finding -------------------------------------------------------

bool CVelmoraView::CollectExistingBlocks(const KV::CArray<KV::CPtr<IBlock>>& blocks, KV::CArray<IBlock*>& found) const
{
    bool all = true;
    ILayout* shown = GetLayout();
    auto* list = shown == nullptr ? nullptr : KV::CheckCast<CShellBlocks>(shown->GetBlocks());
    for (const KV::CPtr<IBlock>& block : blocks) {
        // By identity through the page's own lookup: a block deleted since
        // is held alive by the finding, so no new block shares its address.
        auto* shellBlock = dynamic_cast<CShellBlock*>(block.Ptr());
        if (list != nullptr && shellBlock != nullptr && list->Holds(*shellBlock)
            && FindPresentation(block.Ptr()) != nullptr) {
            found.Add(block.Ptr());
        } else {
            all = false;
        }
    }
    return all;
}

bool CVelmoraView::ShowBlocksOfPage(int pageIndex, const KV::CArray<KV::CPtr<IBlock>>& blocks)
{
    if (document == nullptr || !document->IsFormOpen() || CBoxPageView::IsPreviewMode()) {
        return true;
    }
    CFormFile& form = document->GetForm();
    if (pageIndex < 0 || pageIndex >= form.GetPageCount()) {
        return true;
    }
    EndInPlaceEditing();
    if (pageIndex != document->GetCurrentPageIndex()) {
        document->SelectPage(pageIndex, false);
    }
    KV::CArray<IBlock*> found;
    const bool all = CollectExistingBlocks(blocks, found);
    SelectBlocksOrParents(found);
    ScrollToSelection();
    return all;
}
