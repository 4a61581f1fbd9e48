#pragma once
// The program's file dialogs, each a configuration of the window library's
// file dialog (wex/FileDialog.h): the open and save dialogs of forms and
// templates, and the save dialogs of the XML form description and of PDF
// export. The picture dialogs are in ImageFileDialogs.h.
//
// The type lists of the XML and PDF dialogs are process-wide contexts built on
// first use, so the type, folder and name a run ends with carry over to the
// next run while the program runs; the settings carry only what each dialog
// says it stores.
#include "wex/FileDialog.h"

class CPdfExportSettings;

// The file mask of an extension: "*" for none, else "*." and the extension
// (given with or without its dot).
KV::CUnicodeString MakeExtensionWildcard(const KV::CUnicodeString& extension);

// The open dialog of forms: the native form type (filter name and extension,
// with or without its dot), the XML form description and all files; it starts
// in the folder. True with the chosen file; false when cancelled, the path
// untouched. Nothing is remembered here: the shell keeps the folder.
bool RunOpenFileDialog(const KV::CUnicodeString& extension, KV::CUnicodeString& path,
    const KV::CUnicodeString& description, HWND parent, const KV::CUnicodeString& folder);

// What the save dialog of forms offers.
struct CSaveTemplateRequest {
    // The native form type's filter name and extension.
    KV::CUnicodeString FilterName;
    KV::CUnicodeString Extension;
    // The proposed file: a name (placed in "SaveTemplatePath") or a full path.
    KV::CUnicodeString ProposedName;
    // Whether the form-template and page-template types are offered.
    bool OfferTemplates = false;
    KV::CUnicodeString TemplatesFolder;
    HWND Parent = nullptr;
};

// Kinds of RunSaveTemplateDialog's answer.
enum TSaveKind { SaveKind_Form = 0, SaveKind_FormTemplate = 1, SaveKind_PageTemplate = 2 };

// The save dialog of forms and templates (CSaveFormDialog). True with the
// chosen file and its kind (the entry for all files counts as the form type);
// after the form type "SaveTemplatePath" becomes the chosen folder (in the
// shell's settings record). False when cancelled, nothing changed.
bool RunSaveTemplateDialog(const CSaveTemplateRequest& request, KV::CUnicodeString& path, int& kind);

// The open dialog of templates in the folder: form templates (".dtf") or page
// templates (".ptf"), no other type. A page template is only ever opened to
// import its page, and the dialog is titled so. Nothing is remembered.
bool RunOpenTemplateDialog(KV::CUnicodeString& path, bool formTemplate, const KV::CUnicodeString& folder,
    HWND parent);

// The save dialog of an export under its caption: one file type (the
// description, the extension with or without its dot), starting from the
// proposed path (its folder, else "SaveTemplatePath", and its name). Nothing
// is remembered. False when cancelled.
bool RunExportSaveDialog(const KV::CUnicodeString& caption, const KV::CUnicodeString& proposed,
    const KV::CUnicodeString& description, const KV::CUnicodeString& extension, KV::CUnicodeString& path,
    HWND parent);

// The proposed name of a new template in the folder: "FormTemplate.dtf" (or
// "PageTemplate.ptf"), else the first of "FormTemplate1.dtf", "FormTemplate2.dtf",
// ... that no file has. The name only, without the folder.
KV::CUnicodeString MakeTemplateFileName(const KV::CUnicodeString& folder, bool formTemplate);

// The save dialog of forms: switching to a template type moves to the
// templates folder with a free template name; switching back returns to the
// folder the user was in and the proposed name.
class CSaveFormDialog : public WEX::CFileDialog {
public:
    CSaveFormDialog(HWND parent, WEX::CFileDialogContext& context, const KV::CUnicodeString& caption,
        const KV::CUnicodeString& templateFolder);

    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // Runs the dialog; a templates folder it made to show stays only when it
    // holds something (the caller makes it again to save a template in it).
    INT_PTR DoModal() override;

private:
    void SwitchType();

    KV::CUnicodeString templateFolder;
    KV::CUnicodeString folderBeforeSwitch;
    bool madeTemplateFolder = false;
};

// The save dialog of the XML form description (".xvm") for the document at
// the path: it opens in the document's folder, or in "SaveXMLPath" when no
// file can be made there, proposing the document's name with ".xvm". After OK
// "SaveXMLPath" becomes the chosen folder and the XML settings are written.
class CSaveXMLDialog : public WEX::CFileDialog {
public:
    CSaveXMLDialog(const KV::CUnicodeString& documentPath, HWND parent);
    INT_PTR DoModal() override;
};

// The PDF export options dialog, which the options button of the PDF save
// dialog opens; registered by the library that provides it. True when the
// settings were changed and confirmed.
class IPdfExportOptionsDialog {
public:
    virtual ~IPdfExportOptionsDialog() = default;
    virtual bool RunExportPdfOptionsDialog(CPdfExportSettings& settings, HWND parent) = 0;
};
// The dialog in use (not owned; null: none, and the options button stays disabled).
void RegisterPdfExportOptionsDialog(IPdfExportOptionsDialog* dialog);
IPdfExportOptionsDialog* GetPdfExportOptionsDialog();

// The save dialog of a PDF export in the folder with the proposed name; its
// options button (IdPdfOptionsButton) edits the settings record. It
// remembers nothing.
class CSavePdfFormDialog : public WEX::CFileDialog {
public:
    static constexpr int IdPdfOptionsButton = 1291;

    CSavePdfFormDialog(const KV::CUnicodeString& folder, const KV::CUnicodeString& fileName, HWND parent,
        CPdfExportSettings* settings);

    WEX_DECLARE_MESSAGE_MAP()

protected:
    void OnInitDone() override;

private:
    void OnOptions();

    CPdfExportSettings* settings;
};
