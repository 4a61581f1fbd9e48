// The pages of a form document: inserting, importing, removing, moving and
// putting back pages with their undo events, page numbers and default names,
// and publishing.
#include "FormFile/FormFile.h"
#include "FormFile/PageBlocks.h"

#include "Form/PageDefId.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"

#include <algorithm>

namespace {

const KV::CMessage MsgDefaultPageName("MSG_VM_DEFAULT_PAGE_NAME");
const KV::CError ErrFormAlreadyPublished("ERR_VM_FORM_ALREADY_PUBLISHED");
const char16_t PageIndexMark[] = u"<$Page Index$>";

KV::CUnicodeString lowered(KV::CUnicodeString text)
{
    text.MakeLower();
    return text;
}

// The number a page name carries in the form of the default page name, or
// false when the name has another form.
bool parseDefaultPageIndex(const KV::CUnicodeString& name, int& index)
{
    const KV::CUnicodeString mark(PageIndexMark);
    const KV::CUnicodeString pattern = KV::SubstParam(MsgDefaultPageName.UnicodeStr(), mark);
    const int at = pattern.Find(mark);
    if (at < 0) {
        return false;
    }
    const KV::CUnicodeString prefix = pattern.Left(at);
    const KV::CUnicodeString suffix = pattern.Mid(at + mark.Length());
    KV::CUnicodeString rest = name;
    if (!prefix.IsEmpty()) {
        if (lowered(rest).Find(lowered(prefix)) != 0 || rest.Length() <= prefix.Length()) {
            return false;
        }
        rest = rest.Mid(prefix.Length());
    }
    if (!suffix.IsEmpty()) {
        const int end = lowered(rest).Find(lowered(suffix));
        if (end <= 0) {
            return false;
        }
        rest = rest.Left(end);
    }
    return KV::Value(rest, index, 10);
}

CShellBlocks* blockListOf(CFormLayout* page)
{
    return PageBlockList(page);
}

} // namespace

CRemovePageUndoEvent::CRemovePageUndoEvent(CFormFile* form, int index, CFormLayout* page)
    : form(form), index(index), page(page)
{
    KV_ASSERT(form != nullptr && page != nullptr);
}

void CRemovePageUndoEvent::Apply()
{
    form->ReinsertPage(page.Ptr(), index);
}

// Listening and telling ---------------------------------------------------------------------

// The blocks a page already holds (those of an opened file) are listened to
// as those inserted later are, so that a change of any of them shows its page.
void CFormFile::listenToPage(CFormLayout* page)
{
    CShellBlocks* blocks = blockListOf(page);
    blocks->Advise(static_cast<IBlocksNotification*>(this), 0);
    for (int i = 0; i < blocks->GetCount(); ++i) {
        CShellBlock* block = PageBlockAt(blocks, i);
        block->Unadvise(static_cast<IBlockNotification*>(this));
        block->Advise(static_cast<IBlockNotification*>(this), 0);
    }
}

void CFormFile::stopListeningToPage(CFormLayout* page)
{
    CShellBlocks* blocks = blockListOf(page);
    blocks->Unadvise(static_cast<IBlocksNotification*>(this));
    for (int i = 0; i < blocks->GetCount(); ++i) {
        PageBlockAt(blocks, i)->Unadvise(static_cast<IBlockNotification*>(this));
    }
}

void CFormFile::firePageInserted(CFormLayout* page, int index, bool isNew)
{
    Notify([&](IDocumentNotification* listener) { listener->OnPageInserted(page, index, isNew); });
}

void CFormFile::firePageRemoved(CFormLayout* page, int index)
{
    Notify([&](IDocumentNotification* listener) { listener->OnPageRemoved(page, index); });
}

void CFormFile::recordEvent(IUndoEvent* event)
{
    KV::CPtr<IUndoEvent> held(event);
    KV_ASSERT(undoStack != nullptr);
    undoStack->AddEvent(held.Ptr());
}

// Pages ------------------------------------------------------------------------------------

CFormLayout* CFormFile::GetPage(int index) const
{
    KV_ASSERT(index >= 0 && index < pages.Size());
    return pages[index].Ptr();
}

int CFormFile::GetPageIndex(const ILayout* page) const
{
    for (int i = 0; i < pages.Size(); ++i) {
        if (static_cast<const ILayout*>(pages[i].Ptr()) == page) {
            return i;
        }
    }
    return -1;
}

int CFormFile::InsertPage(int index, bool initial)
{
    KV_ASSERT(index >= 0 && index <= pages.Size());
    KV_ASSERT(initial || undoStack != nullptr);
    KV::CPtr<CFormLayout> page = CreateA4FormLayout(this);
    AssignPageNumberAndName(page.Ptr());
    pages.InsertAt(index, page);
    if (!initial) {
        page->SetUndoStack(undoStack.Ptr());
        listenToPage(page.Ptr());
        firePageInserted(page.Ptr(), index, true);
        recordEvent(new CAddPageUndoEvent(this, index));
    }
    page->ApplyPaperToPrinter();
    page->AdviseBlocksLinks();
    return index;
}

int CFormFile::ImportPageFromFile(int index, const KV::CUnicodeString& filePath)
{
    KV_ASSERT(index >= 0 && index <= pages.Size());
    KV_ASSERT(undoStack != nullptr);
    KV::CPtr<CFormLayout> page = CreateA4FormLayout(this);
    KV::CPtr<CDocumentModel> imported(new CDocumentModel());
    ReadPageFile(filePath, page.Ptr(), imported.Ptr());

    // The merged fields and the page come and go as one undo step.
    CUndoGroupGuard group(undoStack.Ptr());
    CUidMap renamed;
    try {
        MergeDocumentModel(renamed, imported.Ptr(), model.Ptr());
        bindImportedBlocks(page.Ptr(), renamed);
    } catch (...) {
        IBlocks* blocks = page->GetBlocks();
        for (int i = 0; i < blocks->GetCount(); ++i) {
            IBlock* block = blocks->GetAt(i);
            fieldIndex.Remove(KV::CheckCast<CShellBlock>(block)->GetFieldUid(), block);
        }
        RollbackToUndoMark(group);
        throw;
    }
    pages.InsertAt(index, page);
    AssignPageNumberAndName(page.Ptr());
    page->SetUndoStack(undoStack.Ptr());
    listenToPage(page.Ptr());
    firePageInserted(page.Ptr(), index, true);
    requireOwner().SelectPage(index, false);
    recordEvent(new CAddPageUndoEvent(this, index));
    page->ApplyPaperToPrinter();
    page->AdviseBlocksLinks();
    return index;
}

// Every block is looked up once by the UID it was read with: a block renamed
// twice (as a group member and again on its own) could take a UID the map
// gives another field.
void CFormFile::bindImportedBlocks(CFormLayout* page, const CUidMap& renamed)
{
    IBlocks* blocks = page->GetBlocks();
    KV::CArray<KV::CUnicodeString> newUids;
    for (int i = 0; i < blocks->GetCount(); ++i) {
        auto* block = KV::CheckCast<CShellBlock>(blocks->GetAt(i));
        block->SetFormFile(this);
        const KV::CUnicodeString uid = block->GetFieldUid();
        renamed.GetAll(uid, newUids);
        KV_ASSERT(newUids.Size() <= 1);
        if (!newUids.IsEmpty()) {
            block->BindToModelField(this, newUids[0]);
        } else if (!uid.IsEmpty()) {
            AddBlockToFieldIndex(fieldIndex, block, uid);
        }
    }
}

void CFormFile::RemovePage(int index)
{
    KV_ASSERT(index >= 0 && index < pages.Size());
    KV_ASSERT(undoStack != nullptr);
    const KV::CPtr<CFormLayout> page = pages[index];
    // The blocks too: a block the form kept listening to would be advised a
    // second time when undo puts it back.
    stopListeningToPage(page.Ptr());
    {
        CUndoGroupGuard group(undoStack.Ptr());
        page->GetBlocks()->DeleteAll();
        pages.DeleteAt(index);
        firePageRemoved(page.Ptr(), index);
        recordEvent(new CRemovePageUndoEvent(this, index, page.Ptr()));
    }
    IFormFileOwner& documentOwner = requireOwner();
    if (documentOwner.GetCurrentPageIndex() == index && !pages.IsEmpty()) {
        documentOwner.SelectPage(index > 0 ? index - 1 : 0, true);
    }
}

void CFormFile::ReinsertPage(CFormLayout* page, int index)
{
    KV_ASSERT(page != nullptr && index >= 0 && index <= pages.Size());
    pages.InsertAt(index, KV::CPtr<CFormLayout>(page));
    listenToPage(page);
    firePageInserted(page, index, false);
    requireOwner().SelectPage(index, true);
    recordEvent(new CAddPageUndoEvent(this, index));
}

void CFormFile::MovePage(int from, int to, bool notify)
{
    KV_ASSERT(from >= 0 && from < pages.Size() && to >= 0 && to < pages.Size());
    if (from != to) {
        CUndoGroupGuard group(undoStack.Ptr());
        if (undoStack != nullptr) {
            recordEvent(new CMovePageUndoEvent(this, from, to));
        }
        const KV::CPtr<CFormLayout> page = pages[from];
        pages.DeleteAt(from);
        if (notify) {
            firePageRemoved(page.Ptr(), from);
        }
        pages.InsertAt(to, page);
        if (notify) {
            firePageInserted(page.Ptr(), to, false);
        }
    }
    requireOwner().SelectPage(to, true);
}

// Numbers and names --------------------------------------------------------------------------

void CFormFile::AssignPageNumberAndName(CFormLayout* page)
{
    KV_ASSERT(page != nullptr);
    ++pageNumberCounter;
    page->SetPageTag(pageNumberCounter);
    page->SetName(MakeDefaultPageName());
}

KV::CUnicodeString CFormFile::MakeDefaultPageName() const
{
    int largest = 0;
    for (const KV::CPtr<CFormLayout>& page : pages) {
        int index = 0;
        if (parseDefaultPageIndex(page->GetName(), index)) {
            largest = std::max(largest, index);
        }
    }
    // Wide: a page named after the largest int must not wrap the next
    // number round to a negative one.
    return KV::SubstParam(MsgDefaultPageName.UnicodeStr(), KV::UnicodeStr(static_cast<long long>(largest) + 1));
}

// The counter continues after the largest number any page carries, so that a
// page added later never repeats a number, whatever the pages' order.
void CFormFile::numberLoadedPages()
{
    pageNumberCounter = 0;
    for (const KV::CPtr<CFormLayout>& page : pages) {
        pageNumberCounter = std::max(pageNumberCounter, page->GetPageTag());
    }
    for (const KV::CPtr<CFormLayout>& page : pages) {
        if (page->GetPageTag() == -1) {
            AssignPageNumberAndName(page.Ptr());
        }
    }
}

// Publishing -----------------------------------------------------------------------------------

bool CFormFile::IsPublished() const
{
    for (const KV::CPtr<CFormLayout>& page : pages) {
        if (!page->GetPageDefId().IsEmpty()) {
            return true;
        }
    }
    return false;
}

bool CFormFile::Publish(bool clearUndoHistory)
{
    // A published form is refused before anything changes: publishing again
    // would replace the form identifier and only then fail on the first page's
    // identifier, leaving memory out of step with the file.
    if (IsPublished()) {
        KV::GenerateCheck(ErrFormAlreadyPublished);
    }
    // The form and every page take their identifiers from one reservation:
    // one write of the settings counter instead of one synced write each.
    CFormIdReservation reservation(pages.Size() + 1);
    formId = MakeFormId(0);
    bool published = true;
    for (int i = 0; i < pages.Size() && published; ++i) {
        published = pages[i]->AssignPageDefId(i + 1);
    }
    if (!published) {
        formId.Empty();
    }
    if (clearUndoHistory && undoStack != nullptr) {
        undoStack->Clear();
    }
    return published;
}

bool CFormFile::Unpublish()
{
    for (const KV::CPtr<CFormLayout>& page : pages) {
        page->ClearPageDefId();
    }
    return true;
}

KV::CUnicodeString CFormFile::GetFormIdWithCheckDigit() const
{
    KV_ASSERT(!formId.IsEmpty());
    return MakeBarcodeText(formId);
}
