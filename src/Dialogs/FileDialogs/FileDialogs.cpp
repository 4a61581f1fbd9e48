// The open and save dialogs of forms and templates, and the XML and PDF save
// dialogs (FileDialogs.h).
#include "Dialogs/FileDialogs/FileDialogs.h"

#include "Frame/SettingsShell.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"

#include <QDir>

namespace {

// Builds the type list, starting folder and proposed name for each dialog, runs it, and passes
// back the chosen path. The Run functions use a context that lives for one call, while the XML and
// PDF dialogs work on static contexts that their constructors set up afresh before each run. A
// dialog takes its context by reference and reports the chosen type and folder through it, so the
// context has to outlive the dialog and is read after DoModal. Folders come from and go back to
// the shell settings only where a dialog says so. The PDF options dialog is reached through a
// registered pointer, which may be null.
const KV::CMessage MsgOpenCaption("MSG_SH_OPEN_CAPTION");
const KV::CMessage MsgOpenLayoutCaption("MSG_SH_OPEN_LAYOUT_CAPTION");
const KV::CMessage MsgImportPageCaption("MSG_VM_IMPORT_PAGE_CAPTION");
const KV::CMessage MsgSaveTemplateCaption("MSG_SH_SAVE_TEMPLATE_CAPTION");
const KV::CMessage MsgXmlSaveCaption("MSG_VM_XML_SAVE_CAPTION");
const KV::CMessage MsgExportToPdfCaption("MSG_VM_EXPORT_TO_PDF_CAPTION");
const KV::CMessage MsgAllFilesFilter("MSG_SH_ALL_FILES_FILTER");
const KV::CMessage MsgXmlFormatDescription("MSG_VM_XML_FORMAT_DESCRIPTION");
const KV::CMessage MsgFormTemplateFilter("MSG_VM_FORM_TEMPLATE_FILTER");
const KV::CMessage MsgPageTemplateFilter("MSG_VM_PAGE_TEMPLATE_FILTER");
const KV::CMessage MsgPdfFormFormatDescription("MSG_VM_PDF_FORM_FORMAT_DESCRIPTION");
const KV::CMessage MsgPdfFormat("MSG_IMG_PDF_FORMAT");

constexpr DWORD OpenFlags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING;
// OFN_OVERWRITEPROMPT leaves the question about an existing file to the dialog itself, so callers
// that get a path back have no need to ask again.
constexpr DWORD SaveFlags =
    OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN | OFN_EXPLORER | OFN_ENABLESIZING | OFN_OVERWRITEPROMPT;

const char16_t* const FormTemplateExtension = u".dtf";
const char16_t* const PageTemplateExtension = u".ptf";

// Read when a PDF save dialog opens, to set its button, and again on each click. Registering a
// dialog while a save dialog is open does not enable the button already shown.
IPdfExportOptionsDialog* pdfOptionsDialog = nullptr;

// The masks are taken as given, and only the default extension is normalised. Callers that hold
// ".dtf" and callers that hold "xvm" can therefore share this helper.
WEX::CFileDialogFormat fileFormat(int id, const KV::CUnicodeString& description, const KV::CUnicodeString& masks,
    const KV::CUnicodeString& extension)
{
    WEX::CFileDialogFormat format;
    format.Id = id;
    format.Description = description;
    format.Masks = masks;
    // Default extensions are kept without their dot.
    format.DefaultExtension = extension;
    // Strips every leading dot: ".dtf" becomes "dtf". The emptiness test has to come first,
    // because an empty extension, as the all-files entry has, offers no first character to look
    // at.
    while (!format.DefaultExtension.IsEmpty() && format.DefaultExtension[0] == u'.') {
        format.DefaultExtension = format.DefaultExtension.Mid(1);
    }
    return format;
}

WEX::CFileDialogFormat allFilesFormat(int id)
{
    return fileFormat(id, MsgAllFilesFilter.UnicodeStr(), u"*.*", KV::CUnicodeString());
}

// SwitchType recognises template entries by the description set here, so both must keep using the
// same two messages.
WEX::CFileDialogFormat templateFormat(bool formTemplate, int id)
{
    const KV::CUnicodeString extension = formTemplate ? FormTemplateExtension : PageTemplateExtension;
    return fileFormat(id, (formTemplate ? MsgFormTemplateFilter : MsgPageTemplateFilter).UnicodeStr(),
        MakeExtensionWildcard(extension), extension);
}

// The XML list: one entry, built on first use.
WEX::CFileDialogContext& xmlContext()
{
    // The message text is read on the first call only. The context is handed out by reference
    // because the dialog keeps its state in it; a copy would lose the folder that
    // CSaveXMLDialog::DoModal reads afterwards.
    static WEX::CFileDialogContext context = [] {
        WEX::CFileDialogContext made;
        made.Entries.Add(fileFormat(0, KV::SubstParam(MsgXmlFormatDescription.UnicodeStr(), u"xvm"), u"*.xvm", u"xvm"));
        return made;
    }();
    return context;
}

// The PDF list: one entry, built on first use.
WEX::CFileDialogContext& pdfContext()
{
    static WEX::CFileDialogContext context = [] {
        WEX::CFileDialogContext made;
        // One message serves twice: as written it fills the description, and in lower case it
        // gives the extension, so "PDF" leads to the mask "*.pdf" and the default extension "pdf".
        const KV::CUnicodeString pdf = MsgPdfFormat.UnicodeStr();
        // The format's name ("PDF") is the extension; on Linux names are
        // case-sensitive and PDF files end in ".pdf".
        const KV::CUnicodeString extension = KV::CUnicodeString::FromQString(pdf.ToQString().toLower());
        KV::CUnicodeString masks(u"*.");
        masks += extension;
        made.Entries.Add(
            fileFormat(0, KV::SubstParam(MsgPdfFormFormatDescription.UnicodeStr(), pdf), masks, extension));
        return made;
    }();
    return context;
}

// Compares the paths as text after making them absolute and tidying them, so "/a/b/" and "/a/./b"
// are the same folder. Links are not followed, and QDir takes an empty path as the working
// directory.
bool sameFolder(const KV::CUnicodeString& a, const KV::CUnicodeString& b)
{
    return QDir::cleanPath(QDir(a.ToQString()).absolutePath()) == QDir::cleanPath(QDir(b.ToQString()).absolutePath());
}

bool hasFolder(const KV::CUnicodeString& path)
{
    return !KV::FileSystem::GetDrivePath(path).IsEmpty();
}

// Any extension already present is kept, even a different one: with "xvm", "plan" becomes
// "plan.xvm" but "plan.ptf" stays as it is. An empty path stays empty instead of turning into a
// bare extension.
KV::CUnicodeString addExtIfNone(const KV::CUnicodeString& path, const KV::CUnicodeString& extension)
{
    if (path.IsEmpty() || extension.IsEmpty() || !KV::FileSystem::GetExt(path).IsEmpty()) {
        return path;
    }
    KV::CUnicodeString result = path;
    if (extension[0] != u'.') {
        result += u".";
    }
    result += extension;
    return result;
}

} // namespace

KV::CUnicodeString MakeExtensionWildcard(const KV::CUnicodeString& extension)
{
    KV::CUnicodeString mask(u"*");
    // Handled before the dot test below, which reads the first character and needs one to be
    // there.
    if (extension.IsEmpty()) {
        return mask;
    }
    if (extension[0] != u'.') {
        mask += u".";
    }
    mask += extension;
    return mask;
}

// Only the path is reported, not the entry that was chosen, so the caller has to tell a native
// form from an XML description by the file itself.
bool RunOpenFileDialog(const KV::CUnicodeString& extension, KV::CUnicodeString& path,
    const KV::CUnicodeString& description, HWND parent, const KV::CUnicodeString& folder)
{
    WEX::CFileDialogContext context;
    context.Entries.Add(fileFormat(0, description, MakeExtensionWildcard(extension), extension));
    context.Entries.Add(fileFormat(1, KV::SubstParam(MsgXmlFormatDescription.UnicodeStr(), u"xvm"), u"*.xvm", u"xvm"));
    context.Entries.Add(allFilesFormat(2));
    context.SelectedIndex = 0;
    context.Folder = folder;
    WEX::CFileDialog dialog(context, OpenFlags, MsgOpenCaption.UnicodeStr(), KV::CUnicodeString(), parent);
    if (dialog.DoModal() != IDOK) {
        return false;
    }
    path = dialog.GetPathName();
    return true;
}

bool RunSaveTemplateDialog(const CSaveTemplateRequest& request, KV::CUnicodeString& path, int& kind)
{
    CDialogFolderSettings& folders = GetShellSettings()->DialogFolders;
    KV::CUnicodeString proposed = request.ProposedName;
    // A bare name gets the remembered folder first and the extension second; the result is then
    // split into folder and name for the context. A proposal that brings its own folder keeps it.
    if (!hasFolder(proposed)) {
        proposed = KV::FileSystem::MergeName(folders.SaveTemplatePath, proposed);
    }
    proposed = addExtIfNone(proposed, request.Extension);

    WEX::CFileDialogContext context;
    context.Entries.Add(fileFormat(0, request.FilterName, MakeExtensionWildcard(request.Extension), request.Extension));
    // The positions matter below: 0 is the form type, 1 and 2 are the templates when offered, and
    // all files comes last, at 3 with templates or at 1 without them.
    if (request.OfferTemplates) {
        context.Entries.Add(templateFormat(true, 1));
        context.Entries.Add(templateFormat(false, 2));
    }
    // The size is taken before the entry is added, so the id equals the position the entry gets.
    context.Entries.Add(allFilesFormat(context.Entries.Size()));
    context.SelectedIndex = 0;
    context.Folder = KV::FileSystem::GetDrivePath(proposed);
    context.FileName = KV::FileSystem::GetNameExt(proposed);
    CSaveFormDialog dialog(request.Parent, context, MsgSaveTemplateCaption.UnicodeStr(), request.TemplatesFolder);
    if (dialog.DoModal() != IDOK) {
        return false;
    }
    path = dialog.GetPathName();
    kind = SaveKind_Form;
    // The index alone is not enough: without templates, index 1 is the all-files entry and must
    // count as a form. The index is read from the context, where the dialog leaves the user's
    // final type.
    if (request.OfferTemplates && context.SelectedIndex == 1) {
        kind = SaveKind_FormTemplate;
    } else if (request.OfferTemplates && context.SelectedIndex == 2) {
        kind = SaveKind_PageTemplate;
    }
    // A template goes to the templates folder, which must not become the place where the next form
    // save starts.
    if (kind == SaveKind_Form) {
        folders.SaveTemplatePath = KV::FileSystem::GetDrivePath(path);
    }
    return true;
}

bool RunOpenTemplateDialog(KV::CUnicodeString& path, bool formTemplate, const KV::CUnicodeString& folder,
    HWND parent)
{
    WEX::CFileDialogContext context;
    context.Entries.Add(templateFormat(formTemplate, 0));
    context.SelectedIndex = 0;
    context.Folder = folder;
    // Both choices are named objects of one type, so the reference binds to the chosen message
    // itself and no copy is made.
    const KV::CMessage& caption = formTemplate ? MsgOpenLayoutCaption : MsgImportPageCaption;
    WEX::CFileDialog dialog(context, OpenFlags, caption.UnicodeStr(), KV::CUnicodeString(), parent);
    if (dialog.DoModal() != IDOK) {
        return false;
    }
    path = dialog.GetPathName();
    return true;
}

bool RunExportSaveDialog(const KV::CUnicodeString& caption, const KV::CUnicodeString& proposed,
    const KV::CUnicodeString& description, const KV::CUnicodeString& extension, KV::CUnicodeString& path,
    HWND parent)
{
    WEX::CFileDialogContext context;
    context.Entries.Add(fileFormat(0, description, MakeExtensionWildcard(extension), extension));
    context.SelectedIndex = 0;
    // The folder and the name are taken apart because the dialog wants them separately; a bare
    // name yields an empty folder.
    context.Folder = KV::FileSystem::GetDrivePath(proposed);
    // A form never saved has no folder: the one its save would start in.
    if (context.Folder.IsEmpty()) {
        context.Folder = GetShellSettings()->DialogFolders.SaveTemplatePath;
    }
    context.FileName = KV::FileSystem::GetNameExt(proposed);
    WEX::CFileDialog dialog(context, SaveFlags, caption, KV::CUnicodeString(), parent);
    if (dialog.DoModal() != IDOK) {
        return false;
    }
    path = dialog.GetPathName();
    return true;
}

KV::CUnicodeString MakeTemplateFileName(const KV::CUnicodeString& folder, bool formTemplate)
{
    const KV::CUnicodeString base = formTemplate ? u"FormTemplate" : u"PageTemplate";
    const KV::CUnicodeString extension = formTemplate ? FormTemplateExtension : PageTemplateExtension;
    KV::CUnicodeString name = base;
    name += extension;
    // The plain name is tried before any number. If "FormTemplate.dtf" and "FormTemplate1.dtf"
    // exist, the loop ends with "FormTemplate2.dtf". The file is not created here, so the name is
    // a proposal and not a reservation.
    for (int n = 1; KV::FileSystem::FileExists(KV::FileSystem::MergeName(folder, name)); ++n) {
        name = base;
        name += KV::UnicodeStr(n);
        name += extension;
    }
    return name;
}

// ----- The save dialog of forms ------------------------------------------------------------

CSaveFormDialog::CSaveFormDialog(HWND parent, WEX::CFileDialogContext& context, const KV::CUnicodeString& caption,
    const KV::CUnicodeString& templateFolder)
    : CFileDialog(context, SaveFlags, caption, KV::CUnicodeString(), parent), templateFolder(templateFolder)
{
}

// The type change is acted on but not consumed: the base class still receives the notification,
// and its answer is the one returned.
bool CSaveFormDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && header->code == CDN_TYPECHANGE) {
        SwitchType();
    }
    return CFileDialog::OnNotify(wParam, lParam, result);
}

// The clean-up runs after OK and after cancel alike. The flag limits it to a folder this dialog
// created, so an empty templates folder that was there before is left alone; it is cleared so that
// another run starts fresh.
INT_PTR CSaveFormDialog::DoModal()
{
    const INT_PTR result = CFileDialog::DoModal();
    if (madeTemplateFolder) {
        // Only an empty folder is removed; saving a template makes it anew.
        QDir().rmdir(templateFolder.ToQString());
        madeTemplateFolder = false;
    }
    return result;
}

// Called on each change of type. For a template type it makes sure the folder exists, picks a free
// name in it, notes the folder being left and only then moves; for other types it goes back.
void CSaveFormDialog::SwitchType()
{
    const int index = GetCurrentTypeIndex();
    // With no valid type selected, the folder and the name stay as they are.
    if (index < 0 || index >= GetContext().Entries.Size()) {
        return;
    }
    const KV::CUnicodeString& description = GetContext().Entries[index].Description;
    // The type is recognised by its text and not by its position, since positions depend on which
    // entries were offered.
    const bool formTemplate = description == MsgFormTemplateFilter.UnicodeStr();
    if (formTemplate || description == MsgPageTemplateFilter.UnicodeStr()) {
        // The dialog can show only a folder that exists: a missing templates
        // folder is made for it, and goes again with the dialog unless a
        // template is saved into it.
        if (!templateFolder.IsEmpty() && !KV::FileSystem::DirExists(templateFolder)) {
            try {
                KV::FileSystem::CreateDir(templateFolder);
                madeTemplateFolder = true;
            } catch (const KV::CException&) {
                // The dialog stays where it is; saving reports the folder.
            }
        }
        const KV::CUnicodeString name = MakeTemplateFileName(templateFolder, formTemplate);
        // Must be read before SetFolderPath below, or the folder the user was in would be lost.
        const KV::CUnicodeString current = GetFolderPath();
        // Going from form templates straight to page templates finds the dialog already in the
        // templates folder. Recording that one would make a later switch to the form type stay
        // there instead of returning.
        if (!sameFolder(templateFolder, current)) {
            folderBeforeSwitch = current;
        }
        SetFolderPath(templateFolder);
        SetControlText(FileDialogNameBoxId, name);
        return;
    }
    // Empty when no template type was chosen from another folder, in which case there is nowhere
    // to return to.
    if (!folderBeforeSwitch.IsEmpty()) {
        SetFolderPath(folderBeforeSwitch);
    }
    SetControlText(FileDialogNameBoxId, GetContext().FileName);
}

// ----- The XML save dialog ----------------------------------------------------------------

CSaveXMLDialog::CSaveXMLDialog(const KV::CUnicodeString& documentPath, HWND parent)
    : CFileDialog(xmlContext(), SaveFlags, MsgXmlSaveCaption.UnicodeStr(), KV::CUnicodeString(), parent)
{
    // This is the shared XML context, so the name, folder and type are all set here to replace
    // what the previous run left.
    WEX::CFileDialogContext& context = GetContext();
    QString name = KV::FileSystem::GetNameExt(documentPath).ToQString();
    // Only the last extension is cut: "a.b.ptf" gives "a.b". A dot in first place does not count,
    // so ".plan" is kept whole rather than cut down to nothing.
    if (const int dot = name.lastIndexOf(u'.'); dot > 0) {
        name.truncate(dot);
    }
    // The name shows the extension that will be written: a bare name
    // would not tell the user what the file becomes.
    if (!name.isEmpty()) {
        name += QStringLiteral(".xvm");
    }
    context.FileName = KV::CUnicodeString::FromQString(name);
    context.Folder = KV::FileSystem::GetDrivePath(documentPath);
    if (!IsFolderWritable(context.Folder)) {
        context.Folder = GetShellSettings()->XmlExport.SaveXmlPath;
    }
    context.SelectedIndex = 0;
}

// Relies on the base dialog having put the chosen folder into the context; after a cancel the
// stored folder is not touched.
INT_PTR CSaveXMLDialog::DoModal()
{
    const INT_PTR result = CFileDialog::DoModal();
    if (result == IDOK) {
        CXmlExportSettings& settings = GetShellSettings()->XmlExport;
        settings.SaveXmlPath = GetContext().Folder;
        settings.Save();
    }
    return result;
}

// ----- The PDF save dialog ------------------------------------------------------------------

void RegisterPdfExportOptionsDialog(IPdfExportOptionsDialog* dialog)
{
    pdfOptionsDialog = dialog;
}

IPdfExportOptionsDialog* GetPdfExportOptionsDialog()
{
    return pdfOptionsDialog;
}

// Routes a click on the options button, which belongs to the extension template named in the
// constructor, to OnOptions.
WEX_BEGIN_MESSAGE_MAP(CSavePdfFormDialog, WEX::CFileDialog)
    WEX::OnCommand<&CSavePdfFormDialog::OnOptions>(CSavePdfFormDialog::IdPdfOptionsButton),
WEX_END_MESSAGE_MAP()

CSavePdfFormDialog::CSavePdfFormDialog(const KV::CUnicodeString& folder, const KV::CUnicodeString& fileName,
    HWND parent, CPdfExportSettings* settings)
    : CFileDialog(pdfContext(), SaveFlags, MsgExportToPdfCaption.UnicodeStr(), u"IDD_VM_SAVE_PDF_FORM_EXT", parent),
      settings(settings)
{
    // The context is shared by all PDF save dialogs, so each constructor call overwrites the
    // folder, name and type of the run before.
    GetContext().Folder = folder;
    GetContext().FileName = fileName;
    GetContext().SelectedIndex = 0;
}

void CSavePdfFormDialog::OnInitDone()
{
    // Until the options dialog exists, the button offers nothing.
    if (HWND button = GetExtensionItem(IdPdfOptionsButton)) {
        ::EnableWindow(button, pdfOptionsDialog != nullptr ? TRUE : FALSE);
    }
}

void CSavePdfFormDialog::OnOptions()
{
    if (pdfOptionsDialog == nullptr) {
        return;
    }
    // The record is checked only here, when it is first needed; the constructor accepts it
    // unchecked.
    KV_ASSERT(settings != nullptr);
    // The record is edited in place and the result is not used: options confirmed there stay
    // changed even if the save dialog is then cancelled.
    pdfOptionsDialog->RunExportPdfOptionsDialog(*settings, GetSafeHwnd());
    if (HWND button = GetExtensionItem(IdPdfOptionsButton)) {
        ::SetFocus(button);
    }
}
