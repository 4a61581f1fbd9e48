// The common file dialog over Qt's non-native QFileDialog: the type list, the
// extension template below the standard controls, the type-change
// notification and the check of a confirmed name (FileDialog.h).
#include "FileDialog.h"

#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"
#include "win/WinQtWindows.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>

namespace WEX {

namespace {

// Runs a Qt file dialog as a window of this library. DoModal creates the window, whose widget is a
// CQtDialog, fills it from the context, executes it and writes the user's choice back after OK. A
// confirmation goes from CQtDialog::accept through AcceptName to the OnFileNameOK hook, and the
// accepted names end up in chosen. The query methods depend on that state: they read chosen or the
// live dialog during a run and fall back to the context when there is neither. A type change takes
// its own path, through TypeChanged to a WM_NOTIFY message to this object.
constexpr const char16_t* FileDialogClass = u"WexFileDialog";

const KV::CMessage MsgFileNotFound("MSG_WEX_FILE_NOT_FOUND");
const KV::CMessage MsgFolderNotFound("MSG_WEX_FOLDER_NOT_FOUND");
const KV::CMessage MsgFileExistsReplace("MSG_WEX_FILE_EXISTS_REPLACE");

// Qt's form of a type: the description, then the masks in parentheses, which
// Qt reads as the filter and hides from the list (HideNameFilterDetails).
QString nameFilterOf(const CFileDialogFormat& format)
{
    QStringList masks;
    // With the description "Images", the masks "*.png; *.jpg" give "Images (*.png *.jpg)": the
    // split is at the semicolon, and trimming removes the blank after it.
    for (const QString& mask : format.Masks.ToQString().split(u';', Qt::SkipEmptyParts)) {
        if (!mask.trimmed().isEmpty()) {
            masks.append(mask.trimmed());
        }
    }
    // A type without masks lists every file instead of passing Qt empty parentheses.
    if (masks.isEmpty()) {
        masks.append(QStringLiteral("*"));
    }
    return format.Description.ToQString() + QStringLiteral(" (") + masks.join(u' ') + u')';
}

QString suffixOf(const KV::CUnicodeString& extension)
{
    QString suffix = extension.ToQString();
    // The dot is supplied where the suffix is used, so ".png" and "png" must both come out as
    // "png".
    while (suffix.startsWith(u'.')) {
        suffix.remove(0, 1);
    }
    return suffix;
}

} // namespace

// Qt's dialog, whose accept asks the window library first.
class CFileDialog::CQtDialog : public QFileDialog {
public:
    CQtDialog(CFileDialog& owner, QWidget* parent) : QFileDialog(parent), owner(owner) {}

    void accept() override
    {
        const QStringList files = selectedFiles();
        // A folder typed or selected is opened, as Qt does; only a file ends the run.
        if (files.size() == 1 && QFileInfo(files.front()).isDir()) {
            QFileDialog::accept();
            return;
        }
        // Returning without closing keeps the dialog open, so the user can correct the name after
        // a refusal.
        if (files.isEmpty() || !owner.AcceptName()) {
            return;
        }
        // Qt's own checks would ask in its own message boxes; the library's
        // check (OnFileNameOK) has decided.
        QDialog::accept();
    }

    // The entry the type list shows (the filter texts may repeat; the list's
    // position does not).
    int CurrentTypeIndex() const
    {
        // Qt's own dialog gives its type list this object name. The fallback searches by text, so
        // among equal texts it finds the first.
        if (const auto* combo = findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
            return combo->currentIndex();
        }
        return nameFilters().indexOf(selectedNameFilter());
    }

private:
    CFileDialog& owner;
};

// The extension template's child dialog: its controls notify the file
// dialog's object, whose message map handles them.
class CFileDialog::CExtension : public CDialog {
public:
    // Both references are borrowed uses of the running CFileDialog, which creates this child in
    // DoModal and deletes it there before its own window goes.
    CExtension(const KV::CUnicodeString& templateName, CFileDialog& owner) : CDialog(templateName), owner(owner) {}
    bool OnCommand(WPARAM wParam, LPARAM lParam) override { return owner.OnCommand(wParam, lParam); }
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        return owner.OnNotify(wParam, lParam, result);
    }
    bool PreTranslateMessage(MSG*) override { return false; }
    bool OnInitDialog() override { return false; }

private:
    CFileDialog& owner;
};

CFileDialog::CFileDialog(CFileDialogContext& context, DWORD flags, const KV::CUnicodeString& caption,
    const KV::CUnicodeString& extensionTemplate, HWND parent)
    : CCommonDialog(extensionTemplate), context(context), flags(flags), caption(caption), parent(parent)
{
}

CFileDialog::~CFileDialog()
{
    // A run that returns normally has already deleted the extension and set it to null; this
    // covers a run left by an exception.
    delete extension;
}

INT_PTR CFileDialog::DoModal()
{
    // One object runs one dialog at a time. The pointer is null again after each completed run, so
    // the object can be run repeatedly.
    KV_ASSERT(dialog == nullptr);
    auto makeDialog = [](const CREATESTRUCTW& create, QWidget* parentWidget) -> QWidget* {
        // lpCreateParams is the `this` passed as the last argument of CreateEx below; the two must
        // keep the same type.
        return new CQtDialog(*static_cast<CFileDialog*>(create.lpCreateParams), parentWidget);
    };
    WinQt::RegisterWidgetClass(FileDialogClass, ::DefWindowProcW, makeDialog);
    if (!CreateEx(0, FileDialogClass, caption.Ptr(), WS_POPUP | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, 0, this)) {
        return -1;
    }
    dialog = static_cast<CQtDialog*>(WinQt::WidgetOf(GetSafeHwnd()));
    HWND owner = parent != nullptr ? parent : GetOwnerWindow();
    if (QWidget* ownerWidget = WinQt::WidgetOf(owner)) {
        // The flags are passed along because setParent without them would turn the dialog into a
        // plain child widget of the owner.
        dialog->setParent(ownerWidget->window(), dialog->windowFlags() | Qt::Dialog);
    }
    // The searches for the type list, the name box and the grid layout need Qt's own widgets,
    // which a native dialog would not have.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog->setAcceptMode(IsOpenDialog() ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Names of files that don't exist must get as far as OnFileNameOK, which reports them or
    // completes them with an extension.
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!caption.IsEmpty()) {
        dialog->setWindowTitle(caption.ToQString());
    }
    QStringList filters;
    for (int i = 0; i < context.Entries.Size(); ++i) {
        filters.append(nameFilterOf(context.Entries[i]));
    }
    // The filters keep the order of Entries, so a position in the type list is also an index into
    // Entries.
    dialog->setNameFilters(filters);
    // An index outside the entries, such as -1, leaves the type that Qt preselects.
    if (context.SelectedIndex >= 0 && context.SelectedIndex < filters.size()) {
        dialog->selectNameFilter(filters[context.SelectedIndex]);
    }
    // The type-change handler is connected further down, so the suffix of the initial type has to
    // be set here.
    UpdateDefaultSuffix(GetCurrentTypeIndex());
    if (!context.Folder.IsEmpty() && KV::FileSystem::AccessDir(context.Folder)) {
        dialog->setDirectory(context.Folder.ToQString());
    }
    if (!context.FileName.IsEmpty()) {
        dialog->selectFile(context.FileName.ToQString());
    }
    // The signal carries only the filter text, which may repeat, so the handler ignores it and
    // reads the list position.
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
        [this](const QString&) { TypeChanged(dialog->CurrentTypeIndex()); });

    if (!GetTemplateName().IsEmpty()) {
        extension = new CExtension(GetTemplateName(), *this);
        if (extension->Create(GetSafeHwnd())) {
            QWidget* extra = WinQt::WidgetOf(extension->GetSafeHwnd());
            // The size taken from the template becomes the minimum, so that the layout can't
            // squeeze the controls.
            extra->setMinimumSize(extra->size());
            if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
                // Rows count from 0, so rowCount() is the first free one: in a grid of 4 rows the
                // extension goes into row 4, across all columns.
                grid->addWidget(extra, grid->rowCount(), 0, 1, grid->columnCount());
            }
            extension->ShowWindow(SW_SHOW);
        }
    }
    OnInitDone();
    // Names left from an earlier run would hide the live selection, because GetPathName and
    // GetSelectedFiles look at chosen first.
    chosen.DeleteAll();
    const int result = dialog->exec();
    if (result == QDialog::Accepted) {
        // The results are read while the dialog still exists, since the type index comes from its
        // list. After a cancel the context stays as it was.
        const KV::CUnicodeString path = GetPathName();
        context.SelectedIndex = dialog->CurrentTypeIndex();
        context.Folder = KV::FileSystem::GetDrivePath(path);
        context.FileName = KV::FileSystem::GetNameExt(path);
    }
    // The extension goes first, while its parent window still exists. The dialog pointer is
    // cleared before the window is destroyed, so later queries use chosen or the context.
    delete extension;
    extension = nullptr;
    dialog = nullptr;
    DestroyWindow();
    return result == QDialog::Accepted ? IDOK : IDCANCEL;
}

KV::CUnicodeString CFileDialog::GetPathName() const
{
    // Accepted names come first because OnFileNameOK may have added an extension that the dialog's
    // own selection lacks. With several files this gives the first.
    if (!chosen.IsEmpty()) {
        return chosen[0];
    }
    if (dialog != nullptr) {
        const QStringList files = dialog->selectedFiles();
        return files.isEmpty() ? KV::CUnicodeString() : KV::CUnicodeString::FromQString(files.front());
    }
    return context.FileName.IsEmpty() ? KV::CUnicodeString() : KV::FileSystem::MergeName(context.Folder, context.FileName);
}

KV::CUnicodeString CFileDialog::GetFileName() const
{
    return KV::FileSystem::GetNameExt(GetPathName());
}

KV::CArray<KV::CUnicodeString> CFileDialog::GetSelectedFiles() const
{
    if (!chosen.IsEmpty() || dialog == nullptr) {
        KV::CArray<KV::CUnicodeString> files = chosen;
        // With no dialog and nothing chosen, the context's proposed name becomes a list of one;
        // without a name the list stays empty.
        if (files.IsEmpty() && !GetPathName().IsEmpty()) {
            files.Add(GetPathName());
        }
        return files;
    }
    KV::CArray<KV::CUnicodeString> files;
    for (const QString& file : dialog->selectedFiles()) {
        files.Add(KV::CUnicodeString::FromQString(file));
    }
    return files;
}

KV::CUnicodeString CFileDialog::GetFolderPath() const
{
    if (dialog == nullptr) {
        return context.Folder;
    }
    return KV::CUnicodeString::FromQString(dialog->directory().absolutePath());
}

int CFileDialog::GetCurrentTypeIndex() const
{
    return dialog == nullptr ? context.SelectedIndex : dialog->CurrentTypeIndex();
}

void CFileDialog::SetFolderPath(const KV::CUnicodeString& folder)
{
    if (dialog != nullptr && !folder.IsEmpty()) {
        dialog->setDirectory(folder.ToQString());
    }
}

void CFileDialog::SetControlText(int id, const KV::CUnicodeString& text)
{
    if (id == FileDialogNameBoxId) {
        if (dialog != nullptr) {
            // This is the object name of the line edit in Qt's own dialog.
            if (auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                box->setText(text.ToQString());
            }
        }
        return;
    }
    if (HWND control = GetExtensionItem(id)) {
        ::SetWindowTextW(control, text.Ptr());
    }
}

HWND CFileDialog::GetExtensionItem(int id) const
{
    return extension == nullptr ? nullptr : extension->GetDlgItem(id);
}

bool CFileDialog::OnFileNameOK()
{
    // AcceptName has emptied chosen before the call, so this is what the dialog shows now.
    const KV::CArray<KV::CUnicodeString> files = GetSelectedFiles();
    KV::CArray<KV::CUnicodeString> found;
    for (int i = 0; i < files.Size(); ++i) {
        const KV::CUnicodeString& file = files[i];
        if (IsOpenDialog()) {
            // A name typed without extension names the file of the selected type.
            const int type = GetCurrentTypeIndex();
            // With a default extension ".png", the typed name "photo" gives "photo.png". The
            // result is empty if no valid type is selected, the type has no extension or the name
            // already has one.
            const KV::CUnicodeString withType = type >= 0 && type < context.Entries.Size() &&
                    !context.Entries[type].DefaultExtension.IsEmpty() && KV::FileSystem::GetExt(file).IsEmpty()
                ? KV::CUnicodeString::FromQString(file.ToQString() + u'.' + suffixOf(context.Entries[type].DefaultExtension))
                : KV::CUnicodeString();
            // The name as typed wins over the completed one when both files exist.
            if (KV::FileSystem::FileExists(file)) {
                found.Add(file);
            } else if (!withType.IsEmpty() && KV::FileSystem::FileExists(withType)) {
                found.Add(withType);
            } else {
                ::MessageBoxW(GetSafeHwnd(), KV::SubstParam(MsgFileNotFound.UnicodeStr(), file).Ptr(),
                    WexGetAppTitle().Ptr(), MB_OK | MB_ICONWARNING);
                // One file that can't be found refuses the whole selection, and found is dropped
                // with it.
                return false;
            }
            continue;
        }
        const KV::CUnicodeString folder = KV::FileSystem::GetDrivePath(file);
        if ((flags & OFN_PATHMUSTEXIST) != 0 && !folder.IsEmpty() && !KV::FileSystem::AccessDir(folder)) {
            ::MessageBoxW(GetSafeHwnd(), KV::SubstParam(MsgFolderNotFound.UnicodeStr(), folder).Ptr(),
                WexGetAppTitle().Ptr(), MB_OK | MB_ICONWARNING);
            return false;
        }
        // The question appears only if the flag is set and the file exists; any answer but Yes
        // keeps the dialog open.
        if ((flags & OFN_OVERWRITEPROMPT) != 0 && KV::FileSystem::FileExists(file) &&
            ::MessageBoxW(GetSafeHwnd(), KV::SubstParam(MsgFileExistsReplace.UnicodeStr(), file).Ptr(),
                WexGetAppTitle().Ptr(), MB_YESNO | MB_ICONWARNING) != IDYES) {
            return false;
        }
    }
    // An open dialog must pass on the completed names. A save dialog leaves chosen empty, and
    // AcceptName fills it from the selection.
    if (IsOpenDialog()) {
        chosen = found;
    }
    return true;
}

bool CFileDialog::AcceptName()
{
    chosen.DeleteAll();
    bool accepted = false;
    // An exception from the hook is stopped here, before it can pass through Qt's code that called
    // accept. It counts as a refusal, so the dialog stays open.
    try {
        accepted = OnFileNameOK();
    } catch (const KV::CException& error) {
        HandleWindowProcException(error);
    }
    // An overriding hook may accept without filling chosen, as the save branch of OnFileNameOK
    // also does.
    if (accepted && chosen.IsEmpty()) {
        chosen = GetSelectedFiles();
    }
    // An overriding hook may call the base check, which fills chosen, and then refuse; the names
    // must not survive that.
    if (!accepted) {
        chosen.DeleteAll();
    }
    return accepted;
}

void CFileDialog::UpdateDefaultSuffix(int index)
{
    // A save dialog completes a typed name with the type's extension; an
    // open dialog keeps the name as typed and looks for it in OnFileNameOK.
    QString suffix;
    if (!IsOpenDialog() && index >= 0 && index < context.Entries.Size()) {
        suffix = suffixOf(context.Entries[index].DefaultExtension);
    }
    // This needs a running dialog. Setting an empty suffix also removes the one of the previously
    // selected type.
    dialog->setDefaultSuffix(suffix);
}

void CFileDialog::TypeChanged(int index)
{
    UpdateDefaultSuffix(index);
    // The header lives on the stack, so the message has to be sent, not posted, and a handler may
    // use the pointer only during the call.
    NMHDR header{GetSafeHwnd(), 0, CDN_TYPECHANGE};
    SendMessageW(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
}

} // namespace WEX
