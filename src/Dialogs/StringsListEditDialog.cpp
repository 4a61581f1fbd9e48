// The label editor and the label files of the checkmark-group wizard.
#include "Dialogs/StringsListEditDialog.h"

#include "Layout/CheckmarkGroupDescription.h"
#include "Shared/UnicodeTextFile.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"
#include "kv/FileTools.h"
#include "kv/Setup.h"
#include "wex/CommonControls.h"
#include "wex/FileDialog.h"

#include <QFileInfo>

namespace {

// Edits an ordered list of labels in a dialog and reads such lists from text files. The labels
// live in three places that must change together: the array in row order, the list view with the
// same indexes, and a collection of case-folded keys that stops a label from being typed twice.
// Button commands change all three, and DoUpdateUI derives from the selection and the row count
// which buttons are usable. Loading a file replaces the whole list and stores its folder, where
// the next file dialog starts.
constexpr int IdList = 40467;
constexpr int IdEdit = 40466;
constexpr int IdAdd = 40468;
constexpr int IdRemove = 40469;
constexpr int IdUp = 1396;
constexpr int IdDown = 40473;
constexpr int IdLoad = 40470;
constexpr int IdClear = 40471;
constexpr int MaxLabelLength = 100;
// The folder the program's other file dialogs fall back to.
constexpr int FallbackFolder = 29;

const KV::CError ErrEmptyItem("ERR_VM_STRINGSLIST_EDIT_DIALOG_CANT_ADD_EMPTY_ITEM");
const KV::CError ErrExists("ERR_VM_STRINGSLIST_EDIT_DIALOG_ITEM_ALREADY_EXISTS");
const KV::CError ErrNoSelection("ERR_VM_STRINGSLIST_EDIT_DIALOG_NO_SELECTION_TO_REMOVE");
const KV::CError ErrTooFew("ERR_VM_STRINGSLIST_EDIT_DIALOG_CANT_CREATE_LIST_TO_FEW_LIST_ITEMS");
const KV::CMessage MsgOpenTitle("MSG_VM_LOAD_CHECKMARK_LABLES_LIST_FILE_OPEN_DIALOG_TITLE");
const KV::CMessage MsgTextFiles("MSG_VM_TXT_FILE_FORMAT_NAME");

KV::CCacheSetup<KV::CUnicodeString>& folderSetup()
{
    // A local static is built on the first call, not during program start-up.
    static KV::CCacheSetup<KV::CUnicodeString> setup(u"CheckmarkGroupWizard", u"textFilePathSetup", KV::CUnicodeString());
    return setup;
}

KV::CUnicodeString trimmed(const KV::CUnicodeString& text)
{
    return KV::CUnicodeString::FromQString(text.ToQString().trimmed());
}

} // namespace

void ReadLabelFile(const KV::CUnicodeString& path, KV::CArray<KV::CUnicodeString>& labels)
{
    // Labels are collected here and handed over only after the file has been read and closed. An
    // error on the way leaves the caller's array as it was, and on success the new labels are
    // added behind those already in it.
    KV::CArray<KV::CUnicodeString> read;
    CUnicodeTextFile file(path);
    file.SetMode(CUnicodeTextFile::M_Read);
    file.Open();
    KV::CUnicodeString line;
    KV::CArray<KV::CUnicodeString> pieces;
    while (file.ReadLine(line)) {
        pieces.DeleteAll();
        SplitLabelList(line, u"\t;\r", pieces);
        for (const KV::CUnicodeString& piece : pieces) {
            KV::CUnicodeString label = trimmed(piece);
            // Strips matching pairs of quotes: ""Blue"" becomes "Blue" and then Blue. A lone quote
            // is too short and stays, while an empty pair shrinks to nothing and is dropped below.
            // Spaces inside the quotes are kept, because trimming came first.
            while (label.Length() >= 2 && label[0] == u'"' && label[label.Length() - 1] == u'"') {
                label = label.Mid(1, label.Length() - 2);
            }
            if (!label.IsEmpty()) {
                read.Add(label);
            }
        }
    }
    file.Close();
    for (const KV::CUnicodeString& label : read) {
        labels.Add(label);
    }
}

// Empty labels leave no trace, not even a separator: A, an empty one and B give "A;B".
KV::CUnicodeString JoinLabelList(const KV::CArray<KV::CUnicodeString>& labels)
{
    KV::CUnicodeString joined;
    for (const KV::CUnicodeString& label : labels) {
        if (label.IsEmpty()) {
            continue;
        }
        if (!joined.IsEmpty()) {
            joined += u";";
        }
        joined += label;
    }
    return joined;
}

KV::CUnicodeString GetLabelFileFolder()
{
    return folderSetup().Get();
}

WEX_BEGIN_MESSAGE_MAP(CStringsListEditDialog, WEX::CDialog)
    WEX::OnCommand<&CStringsListEditDialog::OnLoad>(IdLoad),
    WEX::OnCommand<&CStringsListEditDialog::Clear>(IdClear),
    WEX::OnCommand<&CStringsListEditDialog::AddTyped>(IdAdd),
    WEX::OnCommand<&CStringsListEditDialog::RemoveSelected>(IdRemove),
    WEX::OnCommand<&CStringsListEditDialog::MoveUp>(IdUp),
    WEX::OnCommand<&CStringsListEditDialog::MoveDown>(IdDown),
WEX_END_MESSAGE_MAP()

CStringsListEditDialog::CStringsListEditDialog(HWND parent, const KV::CArray<KV::CUnicodeString>& initial)
    : WEX::CDialog(u"IDD_VM_STRINGSLIST_EDIT_DIALOG"), parent(parent), labels(initial)
{
    // Every path that puts a label into the array also adds its key, because RemoveSelected
    // expects to find one for each row.
    for (const KV::CUnicodeString& label : labels) {
        keys.insert(key(label));
    }
}

INT_PTR CStringsListEditDialog::RunModal()
{
    return DoModal(parent);
}

CStringsListEditDialog::~CStringsListEditDialog()
{
    DestroyWindow();
}

QString CStringsListEditDialog::key(const KV::CUnicodeString& label)
{
    return label.ToQString().toCaseFolded();
}

bool CStringsListEditDialog::OnInitDialog()
{
    // The edit control is taken over just long enough to make it a single line of plain text with
    // limited length, and is then released. The list, by contrast, stays attached to its member.
    WEX::CRichEditCtrl edit;
    if (edit.SubclassDlgItem(IdEdit, GetSafeHwnd())) {
        edit.ModifyStyle(ES_MULTILINE, 0);
        edit.SetTextMode(TM_PLAINTEXT | TM_MULTICODEPAGE);
        edit.LimitText(MaxLabelLength);
        edit.UnsubclassWindow();
    }
    const bool attached = list.SubclassDlgItem(IdList, GetSafeHwnd());
    KV_ASSERT(attached);
    // GetSelected reports one row and the commands act on that one, hence the single selection. It
    // stays visible while the focus is in the edit field.
    list.ModifyStyle(0, LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    setUpList();
    return WEX::CDialog::OnInitDialog();
}

void CStringsListEditDialog::setUpList()
{
    ::SetDlgItemTextW(GetSafeHwnd(), IdEdit, u"");
    list.DeleteAllItems();
    // Clear and LoadFromFile come here again, and deleting the items does not remove the column,
    // so it must be inserted only once.
    if (!columnMade) {
        list.InsertColumn(0, KV::CUnicodeString(), LVCFMT_LEFT, 100);
        columnMade = true;
    }
    for (int i = 0; i < labels.Size(); ++i) {
        list.InsertItem(i, labels[i]);
    }
    resizeColumn();
}

void CStringsListEditDialog::resizeColumn()
{
    list.SetColumnWidth(0, LVSCW_AUTOSIZE);
}

int CStringsListEditDialog::GetSelected() const
{
    return list.GetNextItem(-1, LVNI_SELECTED);
}

// Takes the selection and focus marks off the old row first. A negative row therefore just clears
// the selection.
void CStringsListEditDialog::Select(int row)
{
    const int old = GetSelected();
    if (old >= 0) {
        list.SetItemState(old, 0, LVIS_SELECTED | LVIS_FOCUSED);
    }
    if (row >= 0) {
        list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        list.EnsureVisible(row);
    }
}

// With three rows, row 0 can only move down, row 2 only up (2 < 3 - 1 is false), and row 1 both
// ways.
void CStringsListEditDialog::DoUpdateUI()
{
    const int s = GetSelected();
    const int n = list.GetItemCount();
    const auto enable = [this](int id, bool on) { ::EnableWindow(GetDlgItem(id), on ? TRUE : FALSE); };
    enable(IDOK, n > 0);
    enable(IdRemove, s != -1);
    enable(IdAdd, ::GetWindowTextLengthW(GetDlgItem(IdEdit)) > 0);
    enable(IdUp, s != -1 && s != 0);
    enable(IdDown, s != -1 && s < n - 1);
    enable(IdClear, s != -1);
    WEX::CDialog::DoUpdateUI();
}

void CStringsListEditDialog::AddTyped()
{
    // The count passed below, 101, includes the terminating null, so a label of full length is
    // read whole.
    wchar_t buffer[MaxLabelLength + 2] = {};
    ::GetDlgItemTextW(GetSafeHwnd(), IdEdit, reinterpret_cast<LPWSTR>(buffer), MaxLabelLength + 1);
    const KV::CUnicodeString text(reinterpret_cast<const char16_t*>(buffer));
    if (text.IsEmpty()) {
        KV::GenerateCheck(ErrEmptyItem);
    }
    // Letter case does not make a new label (the list view's own search
    // ignores it too).
    if (keys.count(key(text)) != 0) {
        KV::GenerateCheck(ErrExists);
    }
    const int selected = GetSelected();
    // The new label goes right below the selected row, or to the end without a selection: with row
    // 1 selected it becomes row 2. The same index serves the view and the array.
    const int at = selected >= 0 ? selected + 1 : labels.Size();
    ::SetDlgItemTextW(GetSafeHwnd(), IdEdit, u"");
    list.InsertItem(at, text);
    labels.InsertAt(at, text);
    keys.insert(key(text));
    Select(at);
    resizeColumn();
}

void CStringsListEditDialog::RemoveSelected()
{
    const int selected = GetSelected();
    if (selected < 0) {
        KV::GenerateCheck(ErrNoSelection);
    }
    list.DeleteItem(selected);
    // The key is computed from the array, so this must come before DeleteAt. The search has to
    // succeed, since erasing the end iterator is undefined.
    keys.erase(keys.find(key(labels[selected])));
    labels.DeleteAt(selected);
    if (!labels.IsEmpty()) {
        // The row above takes over the selection; after row 0 is removed, the new row 0 does.
        Select(selected > 0 ? selected - 1 : 0);
    }
    resizeColumn();
}

void CStringsListEditDialog::MoveUp()
{
    const int s = GetSelected();
    if (s > 0) {
        // A copy, because DeleteAt removes the element before it is inserted again. The keys need
        // no change, as the same labels remain.
        const KV::CUnicodeString label = labels[s];
        labels.DeleteAt(s);
        labels.InsertAt(s - 1, label);
        list.DeleteItem(s);
        list.InsertItem(s - 1, label);
        Select(s - 1);
    }
}

void CStringsListEditDialog::MoveDown()
{
    const int s = GetSelected();
    if (s >= 0 && s < labels.Size() - 1) {
        const KV::CUnicodeString label = labels[s];
        labels.DeleteAt(s);
        // The deletion has already shifted the later rows up. Moving A down in A, B, C leaves B,
        // C, and inserting at 1 gives B, A, C.
        labels.InsertAt(s + 1, label);
        list.DeleteItem(s);
        list.InsertItem(s + 1, label);
        Select(s + 1);
    }
}

void CStringsListEditDialog::Clear()
{
    labels.DeleteAll();
    keys.clear();
    setUpList();
}

void CStringsListEditDialog::LoadFromFile(const KV::CUnicodeString& path)
{
    KV::CArray<KV::CUnicodeString> read;
    try {
        ReadLabelFile(path, read);
    } catch (const KV::CException& error) {
        ShowWarning(error);
        return;
    }
    // A file that holds no labels leaves the current list and the stored folder untouched, just as
    // an unreadable one does.
    if (read.IsEmpty()) {
        return;
    }
    labels = read;
    keys.clear();
    for (const KV::CUnicodeString& label : labels) {
        keys.insert(key(label));
    }
    setUpList();
    folderSetup().Set(KV::CUnicodeString::FromQString(QFileInfo(path.ToQString()).absolutePath()));
}

void CStringsListEditDialog::OnLoad()
{
    WEX::CFileDialogContext context;
    WEX::CFileDialogFormat format;
    format.Id = 1;
    format.Description = MsgTextFiles.UnicodeStr();
    format.Masks = u"*.txt";
    format.DefaultExtension = u"txt";
    context.Entries.Add(format);
    context.SelectedIndex = 0;
    const KV::CUnicodeString remembered = folderSetup().Get();
    // The stored folder may have been removed or renamed since, so it is used only while it still
    // exists.
    context.Folder = !remembered.IsEmpty() && KV::FileSystem::AccessDir(remembered) ? remembered
                                                                        : KV::FileSystem::GetSpecialFolder(FallbackFolder, false);
    WEX::CFileDialog dialog(context, OFN_FILEMUSTEXIST, MsgOpenTitle.UnicodeStr(), KV::CUnicodeString(), GetSafeHwnd());
    if (dialog.DoModal() != IDOK) {
        return;
    }
    LoadFromFile(dialog.GetPathName());
}

void CStringsListEditDialog::OnOK()
{
    // DoUpdateUI disables the OK button for an empty list; this check keeps the rule should the
    // command arrive in another way.
    if (list.GetItemCount() == 0) {
        KV::GenerateCheck(ErrTooFew);
    }
    WEX::CDialog::OnOK();
}

// Return in a filled edit field acts as the Add button instead of reaching the dialog's own key
// handling. The command is posted, so AddTyped runs through the message map once this key has been
// dealt with. In an empty field, Return keeps its usual meaning.
bool CStringsListEditDialog::PreTranslateMessage(MSG* message)
{
    if (message->message == WM_KEYDOWN && message->wParam == VK_RETURN && message->hwnd == GetDlgItem(IdEdit) &&
        ::GetWindowTextLengthW(message->hwnd) > 0) {
        ::PostMessageW(GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IdAdd, 0), 0);
        return true;
    }
    return WEX::CDialog::PreTranslateMessage(message);
}
