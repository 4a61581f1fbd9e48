#pragma once
// The common file dialog of the window library (CFileDialog): a configuration
// of file types, a preselected type, a folder and a proposed name, run modally
// over Qt's own file dialog. The dialog is Qt's non-native one, so that it
// looks the same on every desktop and can carry extra controls: an extension
// template (a child dialog of the resource module) sits below the standard
// controls, and its controls' notifications reach the CFileDialog object's
// message map as they would reach a dialog's.
//
// What a configuration says is the caller's (CFileDialogContext); the dialog
// writes the type the user left selected, the folder and the chosen name back
// into it when it ends with OK, so a context kept between runs starts the next
// run where the last one ended.
//
// Hooks for derived dialogs:
// - OnInitDone: the dialog and its extension exist, before it shows.
// - OnNotify with a header whose code is CDN_TYPECHANGE: the user picked
//   another type (GetCurrentTypeIndex tells which).
// - OnFileNameOK: the user confirmed a name; false keeps the dialog open.
// While the dialog runs, SetFolderPath and SetControlText (the file-name box,
// id 1152) move it to another folder and propose another name.
#include "Dialog.h"

#include "kv/Array.h"

// Flags of the open-file-name record that this library honours.
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_ENABLESIZING = 0x00800000;
// The notification of a type change (WM_NOTIFY to the dialog's object).
constexpr UINT CDN_TYPECHANGE = static_cast<UINT>(-607);
// The file-name box of the dialog.
constexpr int FileDialogNameBoxId = 1152;

namespace WEX {

// One line of the type list.
struct CFileDialogFormat {
    int Id = 0;
    // The text shown in the type list.
    KV::CUnicodeString Description;
    // File masks, several joined by "; " ("*.png; *.jpg").
    KV::CUnicodeString Masks;
    // Added to a typed name without extension while this type is selected;
    // with or without its dot; may be empty.
    KV::CUnicodeString DefaultExtension;
};

// What a dialog shows, and after OK what the user chose.
struct CFileDialogContext {
    KV::CArray<CFileDialogFormat> Entries;
    // 0-based index of the selected entry; -1 none. After OK: the one left selected.
    int SelectedIndex = -1;
    // The initial folder; after OK, the chosen file's folder.
    KV::CUnicodeString Folder;
    // The proposed name; after OK, the chosen file's name (with its extension).
    KV::CUnicodeString FileName;
};

// Named after the Win32 common dialogs; nothing of its own yet.
class CCommonDialog : public CDialog {
public:
    explicit CCommonDialog(const KV::CUnicodeString& templateName) : CDialog(templateName) {}
};

class CFileDialog : public CCommonDialog {
public:
    // The context must outlive the dialog. flags: OFN_ values, OFN_FILEMUSTEXIST
    // making an open dialog; caption: empty for Qt's default; extensionTemplate:
    // a child dialog template (WS_CHILD) shown below the standard controls, or
    // empty; parent: the owner window, null for the window that owns prompts.
    CFileDialog(CFileDialogContext& context, DWORD flags, const KV::CUnicodeString& caption,
        const KV::CUnicodeString& extensionTemplate, HWND parent);
    ~CFileDialog() override;

    // Runs the dialog modally; IDOK or IDCANCEL.
    virtual INT_PTR DoModal();

    CFileDialogContext& GetContext() const { return context; }
    DWORD GetFlags() const { return flags; }
    // An open dialog asks for existing files; a save dialog for a new name.
    bool IsOpenDialog() const { return (flags & OFN_FILEMUSTEXIST) != 0; }

    // The chosen file (after OK), or while the dialog runs the one typed or selected.
    KV::CUnicodeString GetPathName() const;
    // Its name with extension, without the folder.
    KV::CUnicodeString GetFileName() const;
    // The chosen files (one unless several were selected).
    KV::CArray<KV::CUnicodeString> GetSelectedFiles() const;
    // The folder the dialog shows (while running), else the context's.
    KV::CUnicodeString GetFolderPath() const;
    // The index of the type selected now (while running), else the context's.
    int GetCurrentTypeIndex() const;

    // While running: opens the folder.
    void SetFolderPath(const KV::CUnicodeString& folder);
    // While running: the text of the file-name box (FileDialogNameBoxId) or of
    // a control of the extension template.
    void SetControlText(int id, const KV::CUnicodeString& text);
    // A control of the extension template; null without one.
    HWND GetExtensionItem(int id) const;

    // Keys go to Qt's own dialog, not the dialog manager.
    bool PreTranslateMessage(MSG* message) override { return false; }

protected:
    // The library's own check of a confirmed name: an open dialog needs
    // existing files (MSG_WEX_FILE_NOT_FOUND; a name without extension may
    // name a file of the selected type), a save dialog an existing
    // folder, and with OFN_OVERWRITEPROMPT the user's yes to replace a file
    // (MSG_WEX_FILE_EXISTS_REPLACE). True accepts the name.
    virtual bool OnFileNameOK();
    virtual void OnInitDone() {}

private:
    class CQtDialog;
    class CExtension;
    friend class CQtDialog;

    // The Qt dialog's accept: the hook, then the library's end of the run.
    bool AcceptName();
    void TypeChanged(int index);
    void UpdateDefaultSuffix(int index);

    CFileDialogContext& context;
    DWORD flags;
    KV::CUnicodeString caption;
    HWND parent;
    CQtDialog* dialog = nullptr;
    CExtension* extension = nullptr;
    KV::CArray<KV::CUnicodeString> chosen;
};

} // namespace WEX
