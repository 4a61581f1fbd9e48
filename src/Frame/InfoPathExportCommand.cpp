// The main frame's InfoPath export (40431): the form as an InfoPath form
// template in a folder the user picks, named after the form.
#include "MainFrame.h"
#include "VelmoraDoc.h"

#include "Export/InfoPath/InfoPathExporter.h"
#include "Form/ShellLayout.h"
#include "Frame/DocumentServices.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"

namespace {

// The template folder's name: the form file's name without its extension,
// or for a form never saved the document's default file name.
KV::CUnicodeString templateFolderName(const CVelmoraDoc& doc)
{
    KV::CUnicodeString name;
    if (!KV::TempFile::IsTempFile(doc.GetPath())) {
        name = KV::FileSystem::GetName(doc.GetPath());
        const KV::CUnicodeString extension = KV::FileSystem::GetExt(name);
        if (!extension.IsEmpty()) {
            name = name.Left(name.Length() - extension.Length() - 1);
        }
    }
    return name.IsEmpty() ? doc.GetDefaultFileName() : name;
}

} // namespace

void CMainFrame::ExportInfoPath()
{
    CVelmoraDoc* doc = GetDocument();
    if (doc == nullptr || !doc->IsFormOpen()) {
        return;
    }
    ActivateViewPane();
    if (!doc->HasFieldBlocks()) {
        KV::GenerateCheck(KV::CError("ERR_VM_CANT_EXPORT_FORM_HAS_NO_EDITABLE_ELEMENTS"));
    }
    IShellDialogs* dialogs = GetShellDialogs();
    if (dialogs == nullptr) {
        return;
    }
    KV::CUnicodeString start;
    if (!KV::TempFile::IsTempFile(doc->GetPath())) {
        start = KV::FileSystem::GetPath(doc->GetPath());
    }
    KV::CUnicodeString chosen;
    if (!dialogs->RunFolderDialog(GetSafeHwnd(), start, KV::MessageText("MSG_VM_EXPORT_TO_INFOPATH_PROMPT"), chosen)) {
        return;
    }
    const CFormFile& form = doc->GetForm();
    KV::CArray<ILayout*> pages;
    for (int i = 0; i < form.GetPageCount(); ++i) {
        pages.Add(form.GetPage(i));
    }
    const KV::CUnicodeString target = KV::FileSystem::MergeName(chosen, templateFolderName(*doc));
    // The template's files replace files of their names in its folder; the
    // form's own file is never one of them.
    for (const char16_t* name : {u"manifest.xsf", u"myschema.xsd", u"template.xml", u"sampledata.xml", u"view.xsl"}) {
        doc->RefuseFormFileAsTarget(KV::FileSystem::MergeName(target, name));
    }
    if (KV::FileSystem::GetExt(doc->GetPath()) == u"png") {
        doc->RefuseFormFileAsTarget(KV::FileSystem::MergeName(target, KV::FileSystem::GetNameExt(doc->GetPath())));
    }
    CInfoPathExporter exporter(target, pages);
    exporter.Export();
}
