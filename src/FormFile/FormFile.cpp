// The form document's life: construction, a new form, opening a form file or
// an XML form description, saving, and closing. Pages are in FormPages.cpp,
// fields, the index and notifications in FormFields.cpp.
#include "FormFile/FormFile.h"

#include "FormFile/FormDocumentServices.h"
#include "Form/ShellLayout.h"
#include "Rules/RuleDef.h"
#include "Shared/PaperSize.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UserMessages.h"
#include "kv/BenchBreak.h"
#include "kv/Errors.h"
#include "kv/File.h"

namespace {

const KV::CError ErrBadFormFile("ERR_VM_BAD_FILE_FORMAT");
// The form was saved under its name, but parted from its other names.
const KV::CError ErrLinksNotKept("ERR_FILE_LINKS_NOT_KEPT");

// The size in dots of a paper given in hundredths of a millimetre. A named
// paper takes its size from the paper table, as the page factory's A4 page
// does: the metric size rounds A4 to 3508 dots, and the first page of a new
// form would be one dot taller than every page added to it later.
KV::CSize pageSizeInDots(const CFormLayout& page, const KV::CSize& metric)
{
    int paper = 0;
    bool landscape = false;
    if (!FindPaperSizeId(metric, paper, landscape) || paper == 0) {
        return KV::CSize(page.MetricToDots(metric.cx), page.MetricToDots(metric.cy));
    }
    const KV::CSize twips = GetPaperSizeTwips(paper);
    const int resolution = page.GetResolution();
    const KV::CSize dots(twips.cx * resolution / 1440, twips.cy * resolution / 1440);
    return landscape ? KV::CSize(dots.cy, dots.cx) : dots;
}


} // namespace

void CFormFile::CRuleDefsPtr::Initialize(CModelNode* node, KV::CPtr<CRuleDefs> definitions)
{
    Attach(node);
    definitions->SetParent(node);
    LoadValue(std::move(definitions));
}

CFormFile::CFormFile() : model(new CDocumentModel())
{
    ruleDefs.Initialize(this, KV::CPtr<CRuleDefs>(new CRuleDefs()));
    model->SetFormFile(this);
    model->Advise(static_cast<INodesNotification*>(this), 0);
}

CFormFile::~CFormFile()
{
    model->Unadvise(static_cast<INodesNotification*>(this));
    if (IsOpen()) {
        discardContent();
    }
    model->SetFormFile(nullptr);
    // The definitions may be held elsewhere: they must not point back here.
    GetRuleDefs()->SetParent(nullptr);
}

void CFormFile::SetOwner(IFormFileOwner* newOwner)
{
    KV_ASSERT(owner == nullptr && newOwner != nullptr);
    owner = newOwner;
}

IFormFileOwner& CFormFile::requireOwner() const
{
    KV_ASSERT(owner != nullptr);
    return *owner;
}

void CFormFile::tellOwner()
{
    IFormFileOwner& documentOwner = requireOwner();
    documentOwner.OnFormChanged();
    documentOwner.RefreshPanes();
}

// A new form -------------------------------------------------------------------------------

void CFormFile::New()
{
    KV_ASSERT(!IsOpen());
    const KV::CUnicodeString temporary = KV::TempFile::New(u"VM", u"tmp");
    KV_ASSERT(!temporary.IsEmpty());
    try {
        path = temporary;
        GetRuleDefs()->RemoveAll();
        KV::CPtr<CFormLayout> page = CreateA4FormLayout(this);
        pages.Add(page);
        AssignPageNumberAndName(page.Ptr());
        applyEmptyFormDefaults(page.Ptr());
        page->ApplyPaperToPrinter();
        firePageInserted(page.Ptr(), 0, true);
        page->AdviseBlocksLinks();
        listenToPage(page.Ptr());
        attachUndoStack(createUndoStack());
    } catch (...) {
        discardContent();
        throw;
    }
}

void CFormFile::applyEmptyFormDefaults(CFormLayout* page)
{
    const CEmptyPageDefaults defaults = requireOwner().GetEmptyPageDefaults();
    page->SetSize(pageSizeInDots(*page, defaults.paperSize));
    const KV::CRect& m = defaults.margins;
    page->SetMargins(KV::CRect(page->MetricToDots(m.left), page->MetricToDots(m.top), page->MetricToDots(m.right),
        page->MetricToDots(m.bottom)));
    page->SetColorSystemMode(defaults.colorMode, false);
    page->SetBackgroundInsideMargins(defaults.backgroundInsideMargins);
    page->GetBackgroundColorInfo()->SetColorValue(defaults.backgroundColor);
    page->SetDefaultFont(defaults.fontName, defaults.fontSize);
}

KV::CPtr<IUndoStack> CFormFile::createUndoStack()
{
    return KV::CreateObject<IUndoStack>(u"UndoStack");
}

void CFormFile::attachUndoStack(const KV::CPtr<IUndoStack>& stack)
{
    KV_ASSERT(undoStack == nullptr && stack != nullptr);
    undoStack = stack;
    for (const KV::CPtr<CFormLayout>& page : pages) {
        KV_ASSERT(page != nullptr);
        // A page made ready while it was read carries the stack already.
        if (page->GetUndoStack() == nullptr) {
            page->SetUndoStack(undoStack.Ptr());
        }
    }
    model->SetUndoStack(undoStack.Ptr());
}

// Opening ----------------------------------------------------------------------------------

template <class F>
void CFormFile::openGuarded(const KV::CUnicodeString& filePath, F&& open)
{
    KV_ASSERT(!filePath.IsEmpty() && !IsOpen());
    try {
        open();
    } catch (const KV::CCheckException&) {
        discardFailedOpen();
        throw;
    } catch (const KV::CException& error) {
        ShowWarning(error);
        discardFailedOpen();
        KV::GenerateCheck(ErrBadFormFile, filePath);
    }
}

void CFormFile::Open(const KV::CUnicodeString& filePath, bool fromTemplate)
{
    // The stack becomes the form's only once the whole file is read: until
    // then nothing of the form records into it. It outlives a failed open,
    // whose pages are taken off it as they are discarded.
    const KV::CPtr<IUndoStack> stack = createUndoStack();
    openGuarded(filePath, [&] {
        pages.DeleteAll();
        GetRuleDefs()->RemoveAll();
        fieldIndex.DeleteAll();
        LoadFormFile(this, pages, filePath, GetRuleDefs(), fromTemplate, formId,
            [&](CFormLayout* page) { readyReadPage(page, stack.Ptr()); });
        finishOpen(filePath, stack);
    });
}

void CFormFile::OpenXVM(const KV::CUnicodeString& filePath, bool confirm)
{
    openGuarded(filePath, [&] {
        pages.DeleteAll();
        std::unique_ptr<IXVMReader> reader = CreateXVMReader();
        if (!reader->Open(filePath, confirm)) {
            // Declined by the user: the form stays closed rather than open
            // without pages.
            return;
        }
        reader->ReadForm(this);
        reader.reset();
        KV_ASSERT(!pages.IsEmpty());
        finishOpen(filePath, createUndoStack());
    });
}

// A page is made ready as soon as it is read, while its blocks are still in
// the cache: once a large form's blocks no longer fit in it, a walk over all
// pages afterwards fetched every block from memory again, once for listening,
// once for the undo stack and once for the field index. A page without a
// number is left to finishOpen, as numbering it records its new name.
void CFormFile::readyReadPage(CFormLayout* page, IUndoStack* stack)
{
    if (page->GetPageTag() == -1) {
        return;
    }
    listenToPage(page);
    page->SetUndoStack(stack);
    indexPageFields(page);
}

void CFormFile::finishOpen(const KV::CUnicodeString& filePath, const KV::CPtr<IUndoStack>& stack)
{
    path = filePath;
    numberLoadedPages();
    // The pages that were not made ready as they were read have no stack yet.
    bool allReady = true;
    for (const KV::CPtr<CFormLayout>& page : pages) {
        if (page->GetUndoStack() == nullptr) {
            allReady = false;
            // Every open listens to its pages, the native file's too, so
            // that the form hears of changes on an opened page.
            listenToPage(page.Ptr());
        }
    }
    attachUndoStack(stack);
    // The index holds the blocks in page order, whichever pages were ready.
    if (!allReady) {
        BuildFieldIndex();
    }
    // Mend: the listeners hear of the pages last, not before the stack and
    // the index: pages made ready as they were read carry the stack already.
    // A listener (the page tabs) only takes the page's name.
    for (int i = 0; i < pages.Size(); ++i) {
        firePageInserted(pages[i].Ptr(), i, true);
    }
}

void CFormFile::TakeOpenedFrom(CFormFile& source)
{
    KV_ASSERT(&source != this && !IsOpen() && source.IsOpen());
    // The source lets go of its pages without discarding them.
    CFormPages taken;
    for (const KV::CPtr<CFormLayout>& page : source.pages) {
        source.stopListeningToPage(page.Ptr());
        page->SetUndoStack(nullptr);
        taken.Add(page);
    }
    source.pages.DeleteAll();
    source.fieldIndex.DeleteAll();
    if (source.undoStack != nullptr) {
        source.undoStack->Clear();
        source.undoStack = nullptr;
    }
    source.model->SetUndoStack(nullptr);
    model->TakeOverFrom(*source.model);
    // The definitions change hands as they are: each list is the parent of
    // its definitions.
    const KV::CPtr<CRuleDefs> mine = ruleDefs.Get();
    const KV::CPtr<CRuleDefs> read = source.ruleDefs.Get();
    ruleDefs.LoadValue(read);
    read->SetParent(this);
    source.ruleDefs.LoadValue(mine);
    mine->SetParent(&source);
    mine->RemoveAll();
    path = source.path;
    formId = source.formId;
    pageNumberCounter = source.pageNumberCounter;
    // Emptied without the temporary file a new form's path names: it is
    // this form's now.
    source.path.Empty();
    source.formId.Empty();
    source.pageNumberCounter = 0;
    for (const KV::CPtr<CFormLayout>& page : taken) {
        page->SetOwner(this);
        SetBlocksDocument(page.Ptr(), this);
        listenToPage(page.Ptr());
        pages.Add(page);
    }
    BuildFieldIndex();
    attachUndoStack(createUndoStack());
    for (int i = 0; i < pages.Size(); ++i) {
        firePageInserted(pages[i].Ptr(), i, true);
    }
}

void CFormFile::discardFailedOpen()
{
    discardContent();
    // Nothing of what was read may stay: the definitions go too (no undo
    // stack is attached, so this records nothing).
    GetRuleDefs()->RemoveAll();
    requireOwner().OnFormChanged();
}

// Saving -----------------------------------------------------------------------------------

bool CFormFile::SaveAs(const KV::CUnicodeString& filePath)
{
    KV_ASSERT(IsOpen());
    try {
        if (KV::IsBenchBreak(KV::EBenchBreak::SaveOnlyChanged) && filePath == path && !IsModified()) {
            return true;
        }
        if (KV::TempFile::IsTempFile(path)) {
            KV::TempFile::Delete(path);
        }
        SaveFormFile(pages, filePath, model.Ptr(), GetRuleDefs(), false, KV::CUnicodeString(), formId);
        path = filePath;
        if (undoStack != nullptr) {
            undoStack->SetSavePoint();
        }
        return true;
    } catch (const KV::CException& error) {
        ShowWarning(error);
        // Saved all the same: the user is told what became of the other names.
        if (KV::IsCheckError(error, ErrLinksNotKept)) {
            path = filePath;
            if (undoStack != nullptr) {
                undoStack->SetSavePoint();
            }
            return true;
        }
        return false;
    }
}

void CFormFile::SaveWithSourceFile(const KV::CUnicodeString& filePath, const KV::CUnicodeString& sourcePath)
{
    KV_ASSERT(IsOpen());
    SaveFormFile(pages, filePath, model.Ptr(), GetRuleDefs(), true, sourcePath, KV::CUnicodeString());
}

void CFormFile::SavePage(const KV::CUnicodeString& filePath, int index)
{
    KV_ASSERT(IsOpen());
    WritePageFile(GetPage(index), filePath, model.Ptr());
}

// Closing ----------------------------------------------------------------------------------

void CFormFile::Clear()
{
    discardContent();
}

void CFormFile::discardContent()
{
    for (const KV::CPtr<CFormLayout>& page : pages) {
        if (undoStack != nullptr) {
            undoStack->Clear();
        }
        // A page held elsewhere must not call back into this form.
        stopListeningToPage(page.Ptr());
        page->SetUndoStack(nullptr);
    }
    if (undoStack != nullptr) {
        undoStack->Clear();
    }
    pages.DeleteAll();
    undoStack = nullptr;
    if (KV::TempFile::IsTempFile(path)) {
        KV::TempFile::Delete(path);
    }
    path.Empty();
    formId.Empty();
    pageNumberCounter = 0;
    // The model empties without undo events and without a notification per
    // node: nothing shows the closed form's fields any more.
    model->SetUndoStack(nullptr);
    const bool listening = model->Unadvise(static_cast<INodesNotification*>(this)) >= 0;
    model->Clear();
    model->SetDefaultName();
    if (listening) {
        model->Advise(static_cast<INodesNotification*>(this), 0);
    }
    fieldIndex.DeleteAll();
}

void CFormFile::ResetUndoStack()
{
    if (undoStack != nullptr) {
        undoStack->SetSavePoint();
        undoStack->Clear();
    }
}

// The model-node part ------------------------------------------------------------------------

bool CFormFile::IsModified() const
{
    return undoStack != nullptr && undoStack->IsModified();
}

void CFormFile::OnChanged()
{
    CModelNode::OnChanged();
    tellOwner();
}
