// The PDF importer (PdfImporter.h).
#include "Import/PdfImporter.h"

#include "Import/PdfDocument.h"
#include "Import/PdfDocumentHolder.h"
#include "Import/PdfImportSupport.h"
#include "Import/PdfLibClient.h"
#include "Import/PdfPageConverter.h"

#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"

#include <algorithm>

namespace {

IPdfImportShell*& registeredShell()
{
    static IPdfImportShell* shell = nullptr;
    return shell;
}

// Runs the work of one page. The library's word for a damaged object says
// only that it is of an unexpected type, which left the user to guess where:
// the message names the page and whether its content stream is what is
// damaged.
template <class F>
void withPageNamedInErrors(Import::CPDFDocumentHolder& holder, int index, const KV::CUnicodeString& path, F&& work)
{
    try {
        work();
    } catch (const KV::CCheckException& error) {
        if (!(error.Error() == KV::CError("ERR_EN_BAD_PDF_OBJECT"))) {
            throw;
        }
        // Whether reading the page's content alone fails the same way; any
        // other failure of that look leaves the page's own message.
        bool contentDamaged = false;
        try {
            holder.GetDocument()->GetPage(index)->GetContent();
        } catch (const KV::CCheckException& again) {
            contentDamaged = again.Error() == error.Error();
        } catch (...) {
        }
        KV::GenerateCheck(KV::CError(contentDamaged ? "ERR_IMAGE_PDF_DAMAGED_PAGE_CONTENT" : "ERR_IMAGE_PDF_DAMAGED_PAGE"),
            KV::UnicodeStr(index + 1), path);
    }
}

} // namespace

void RegisterPdfImportShell(IPdfImportShell* shell)
{
    registeredShell() = shell;
}

IPdfImportShell* GetPdfImportShell()
{
    return registeredShell();
}

void CloseImportProgressDialog(std::unique_ptr<IProgressDialog>& owner)
{
    if (owner != nullptr) {
        owner->Close();
        owner.reset();
    }
}

CPdfImporter::CPdfImporter(CBoxPageView* view) : view(view)
{
    KV_ASSERT(view != nullptr);
    Import::GetInstalledFontFamilies(installedFamilies);
}

CPdfImporter::~CPdfImporter() = default;

void CPdfImporter::SetInstalledFamilies(const KV::CArray<KV::CUnicodeString>& families)
{
    installedFamilies = families;
    matchedFamilies.clear();
}

const KV::CUnicodeString& CPdfImporter::MatchFamily(const KV::CString& pdfFontName, const KV::CString& collection)
{
    // A name holds no NUL: the key is the name, a NUL and the collection.
    std::string key(pdfFontName.Ptr(), static_cast<std::size_t>(pdfFontName.Length()));
    key += '\0';
    key.append(collection.Ptr(), static_cast<std::size_t>(collection.Length()));
    auto found = matchedFamilies.find(key);
    if (found == matchedFamilies.end()) {
        found = matchedFamilies.emplace(key, Import::MatchFontFamily(pdfFontName, collection, installedFamilies)).first;
    }
    return found->second;
}

void CPdfImporter::Import(const KV::CUnicodeString& path)
{
    IPdfImportShell* shell = GetPdfImportShell();
    KV_ASSERT(shell != nullptr);
    CFormFile* form = shell->GetForm(*view);
    KV_ASSERT(form != nullptr && form->GetUndoStack() != nullptr);
    const int shownBefore = shell->GetShownPage(*view);
    // One undo step; a failure anywhere takes back everything the import did
    // to the form, added pages included, before the error goes on.
    CUndoGroupGuard group(form->GetUndoStack());
    try {
        importPages(path, *shell, *form);
    } catch (...) {
        RollbackToUndoMark(group);
        group.End();
        shell->ShowPage(*view, std::min(shownBefore, form->GetPageCount() - 1));
        throw;
    }
    group.End();
    shell->ShowPage(*view, std::min(shownBefore, form->GetPageCount() - 1));
}

void CPdfImporter::importPages(const KV::CUnicodeString& path, IPdfImportShell& shell, CFormFile& form)
{
    KV::CPtr<Import::CPDFDocumentHolder> holder(new Import::CPDFDocumentHolder(path, KV::CUnicodeString()));
    const int pageCount = holder->GetDocument()->GetPageCount();
    if (form.GetPageCount() < pageCount) {
        shell.AddPages(*view, pageCount - form.GetPageCount());
    }
    KV_ASSERT(form.GetPageCount() >= pageCount);
    // Each page first takes its PDF page's size: a page of another size or
    // turned a quarter would otherwise lose what lies outside the form page.
    for (int i = 0; i < pageCount; ++i) {
        KV::CPtr<Import::IPDFPage> page = holder->GetDocument()->GetPage(i);
        FitPageToPdfPage(form.GetPage(i), page.Ptr());
    }
    int total = 0;
    for (int i = 0; i < pageCount; ++i) {
        withPageNamedInErrors(*holder, i, path, [&] {
            CPdfPageConverter counter(this, holder.Ptr(), i, &form, nullptr);
            total += counter.GetElementCount();
        });
    }
    std::unique_ptr<IProgressDialog> progress;
    if (total > ProgressThreshold) {
        if (IProgressDialogFactory* factory = GetProgressDialogFactory()) {
            progress = factory->CreateProgressDialog(KV::MessageText("MSG_VM_PDF_IMPORT_PROGRESS_DIALOG_NAME"),
                KV::SubstParam(KV::MessageText("MSG_VM_PDF_IMPORT_PROGRESS_DIALOG_COMMENT"), KV::UnicodeStr(total)),
                false);
            progress->SetRange(total);
        }
    }
    try {
        for (int i = 0; i < holder->GetDocument()->GetPageCount(); ++i) {
            shell.ShowPage(*view, i);
            withPageNamedInErrors(*holder, i, path, [&] {
                CPdfPageConverter converter(this, holder.Ptr(), i, &form, progress.get());
                converter.Convert();
            });
        }
    } catch (...) {
        CloseImportProgressDialog(progress);
        throw;
    }
    holder = nullptr;
    Import::CPdfLibClient::Get().Terminate();
    CloseImportProgressDialog(progress);
}
