// The fill-profile dialogs (see ProfileDialogs.h).
#include "DatabasePrinter/ProfileDialogs.h"

#include "DatabasePrinter/DatabaseReader.h"
#include "kv/Errors.h"
#include "win/WinControls.h"
#include "win/WinGdi.h"

#include <algorithm>

namespace {

const KV::CError ErrSameConnectionString("ERR_VM_THE_SAME_CONNECTION_STRING_ALREADY_EXISTS");

bool holdsProfile(const CFillDataProfileList& list, const CFillDataProfile& profile)
{
    // Passwords are never stored, so two sources that differ only in theirs
    // would become one entry.
    const CFillDataProfile stored = WithoutPassword(profile);
    // The held entries are stripped as well, since one added in this session may still carry its
    // password: sources that differ only in Pwd=a and Pwd=b count as the same.
    return std::any_of(list.Profiles.begin(), list.Profiles.end(),
        [&](const CFillDataProfile& held) { return WithoutPassword(held) == stored; });
}

} // namespace

// ----- The profile list ---------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CSelectDataConnectionStringDialog, WEX::CDialog)
    WEX::OnControl<&CSelectDataConnectionStringDialog::OnAdd>(BN_CLICKED, CSelectDataConnectionStringDialog::IdAdd),
    WEX::OnControl<&CSelectDataConnectionStringDialog::OnRemove>(BN_CLICKED, CSelectDataConnectionStringDialog::IdRemove),
    WEX::OnControl<&CSelectDataConnectionStringDialog::OnUp>(BN_CLICKED, CSelectDataConnectionStringDialog::IdUp),
    WEX::OnControl<&CSelectDataConnectionStringDialog::OnDown>(BN_CLICKED, CSelectDataConnectionStringDialog::IdDown),
WEX_END_MESSAGE_MAP()

CSelectDataConnectionStringDialog::CSelectDataConnectionStringDialog(HWND parent)
    : WEX::CDialog(u"IDD_VM_DATABASE_PRINT_SELECT_DATA_CONNECTION_STRING"), parentWindow(parent)
{
}

HWND CSelectDataConnectionStringDialog::list() const
{
    return GetDlgItem(IdProfiles);
}

// LB_GETCURSEL answers LB_ERR, which is -1, when no line is selected; the callers test for a
// negative index.
int CSelectDataConnectionStringDialog::listSelection() const
{
    return static_cast<int>(::SendMessageW(list(), LB_GETCURSEL, 0, 0));
}

bool CSelectDataConnectionStringDialog::OnInitDialog()
{
    const HWND profiles = list();
    KV_ASSERT(profiles != nullptr);
    // The lines stand for the list's entries by position.
    const auto style = static_cast<DWORD>(::GetWindowLongW(profiles, GWL_STYLE));
    KV_ASSERT((style & (LBS_SORT | LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) == 0);
    // From here on the buttons change only this copy; writeBack carries it into the shared list.
    working = GetFillDataProfiles();
    selection = -1;
    // An empty shared list comes with -1. The 0 set here does not reach the list box in that case,
    // and writeBack works out LastUsed anew instead of taking it from the copy.
    if (working.LastUsed < 0 || working.LastUsed >= working.Profiles.Size()) {
        working.LastUsed = 0;
    }
    fillList(working.Profiles.IsEmpty() ? -1 : working.LastUsed);
    return WEX::CDialog::OnInitDialog();
}

// Rebuilds every line from the working copy, so that line numbers and list indexes stay equal
// after an add, a removal or a move. Passing -1 leaves no line selected.
void CSelectDataConnectionStringDialog::fillList(int select)
{
    const HWND profiles = list();
    ::SendMessageW(profiles, LB_RESETCONTENT, 0, 0);
    for (const CFillDataProfile& profile : working.Profiles) {
        // A hand-typed source may hold a password: never shown in the clear.
        const KV::CUnicodeString line = FormatFillDataProfileForDisplay(profile);
        ::SendMessageW(profiles, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.Ptr()));
    }
    updateExtent();
    ::SendMessageW(profiles, LB_SETCURSEL, static_cast<WPARAM>(select), 0);
}

void CSelectDataConnectionStringDialog::updateExtent()
{
    const HWND profiles = list();
    HDC dc = ::GetDC(profiles);
    // A fresh device context holds the system font; without the list's own font the measured
    // widths would not fit the lines shown. The old font goes back in before the context is
    // released.
    const HGDIOBJ oldFont = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(profiles, WM_GETFONT, 0, 0)));
    int widest = 0;
    for (const CFillDataProfile& profile : working.Profiles) {
        const KV::CUnicodeString line = FormatFillDataProfileForDisplay(profile);
        SIZE size{0, 0};
        if (::GetTextExtentPoint32W(dc, line.Ptr(), line.Length(), &size)) {
            widest = std::max(widest, static_cast<int>(size.cx));
        }
    }
    ::SelectObject(dc, oldFont);
    ::ReleaseDC(profiles, dc);
    // With no lines, or none that could be measured, the visible width serves as the extent, so
    // there is nothing to scroll.
    if (widest == 0) {
        RECT client{};
        ::GetClientRect(profiles, &client);
        widest = client.right - client.left;
    }
    ::SendMessageW(profiles, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest), 0);
}

void CSelectDataConnectionStringDialog::DoUpdateUI()
{
    const int current = listSelection();
    const bool selected = current >= 0;
    ::EnableWindow(GetDlgItem(IDOK), selected ? TRUE : FALSE);
    ::EnableWindow(GetDlgItem(IdRemove), selected ? TRUE : FALSE);
    ::EnableWindow(GetDlgItem(IdUp), selected && current > 0 ? TRUE : FALSE);
    ::EnableWindow(GetDlgItem(IdDown), selected && current < working.Profiles.Size() - 1 ? TRUE : FALSE);
}

void CSelectDataConnectionStringDialog::OnAdd()
{
    CCreateDataConnectionStringDialog create(GetSafeHwnd(), working);
    CFillDataProfile profile;
    if (create.DoModal() != IDOK || !create.GetResult(profile)) {
        return;
    }
    // The create dialog makes the same test against the same list before it closes; this one
    // guards the add itself.
    if (holdsProfile(working, profile)) {
        KV::GenerateCheck(ErrSameConnectionString, FormatFillDataProfileForDisplay(profile));
    }
    // Added with its password as typed: GetSelectedProfile can hand it to the run, while saving
    // writes the entry without it.
    working.Profiles.Add(profile);
    fillList(working.Profiles.Size() - 1);
}

void CSelectDataConnectionStringDialog::OnRemove()
{
    const int current = listSelection();
    if (current < 0 || current >= working.Profiles.Size()) {
        return;
    }
    working.Profiles.DeleteAt(current);
    // The selection stays at its position, or moves up when the last line went: removing index 2
    // of three selects 1, and removing the only profile gives -1, no selection.
    fillList(std::min(current, working.Profiles.Size() - 1));
}

void CSelectDataConnectionStringDialog::move(int by)
{
    const int current = listSelection();
    const int target = current + by;
    if (current < 0 || target < 0 || target >= working.Profiles.Size()) {
        return;
    }
    const CFillDataProfile moved = working.Profiles[current];
    working.Profiles[current] = working.Profiles[target];
    working.Profiles[target] = moved;
    fillList(target);
}

void CSelectDataConnectionStringDialog::OnUp()
{
    move(-1);
}

void CSelectDataConnectionStringDialog::OnDown()
{
    move(1);
}

// Needs the selection field set beforehand, because it becomes LastUsed; with nothing selected the
// first profile is taken, and an empty list gets -1. The shared list receives the profiles as they
// are, and SaveFillDataProfiles strips passwords on the way to the settings.
void CSelectDataConnectionStringDialog::writeBack()
{
    CFillDataProfileList& shared = GetFillDataProfiles();
    shared.Profiles = working.Profiles;
    if (shared.Profiles.IsEmpty()) {
        shared.LastUsed = -1;
    } else if (selection < 0) {
        shared.LastUsed = 0;
    } else {
        shared.LastUsed = std::min(selection, shared.Profiles.Size() - 1);
    }
    SaveFillDataProfiles(shared);
}

void CSelectDataConnectionStringDialog::OnOK()
{
    // Kept in a field because GetSelectedProfile is asked after the dialog has closed, when there
    // is no list box left to query.
    selection = listSelection();
    writeBack();
    EndDialog(IDOK);
}

void CSelectDataConnectionStringDialog::OnCancel()
{
    // Add and Remove acted at once: Cancel only declines the run.
    selection = listSelection();
    writeBack();
    // Cleared only after writeBack has used it: the line is remembered as last used, yet
    // GetSelectedProfile returns false.
    selection = -1;
    EndDialog(IDCANCEL);
}

bool CSelectDataConnectionStringDialog::GetSelectedProfile(CFillDataProfile& profile) const
{
    const int index = selection;
    if (index < 0 || index >= working.Profiles.Size()) {
        return false;
    }
    profile = working.Profiles[index];
    return true;
}

// ----- A new profile --------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CCreateDataConnectionStringDialog, WEX::CDialog)
    WEX::OnControl<&CCreateDataConnectionStringDialog::OnBrowse>(BN_CLICKED, CCreateDataConnectionStringDialog::IdBrowse),
    WEX::OnControl<&CCreateDataConnectionStringDialog::OnBuild>(BN_CLICKED, CCreateDataConnectionStringDialog::IdBuild),
WEX_END_MESSAGE_MAP()

CCreateDataConnectionStringDialog::CCreateDataConnectionStringDialog(HWND parent, const CFillDataProfileList& profiles)
    : WEX::CDialog(u"IDD_VM_DATABASE_PRINT_CREATE_DATA_CONNECTION_STRING"), parentWindow(parent), profiles(profiles)
{
}

bool CCreateDataConnectionStringDialog::OnInitDialog()
{
    return WEX::CDialog::OnInitDialog();
}

// The fields bound here are those makeProfile reads, so they match the controls only after
// SaveData. The kind starts at 1, DRK_Database, which makes the database source the first choice.
void CCreateDataConnectionStringDialog::DoDataExchange(WEX::CDataExchange& exchange)
{
    // The file radio comes first in the group: its index is the kind.
    exchange.Radio(IdFileRadio, kind);
    exchange.Text(IdFileEdit, fileText, 0, INT_MAX, WEX::TM_Both);
    exchange.Text(IdDatabaseEdit, databaseText, 0, INT_MAX, WEX::TM_Both);
}

// Asks the radio buttons themselves, because the kind field lags behind a click until the next
// SaveData; -1 when neither is checked.
int CCreateDataConnectionStringDialog::checkedKind() const
{
    if (::SendMessageW(GetDlgItem(IdFileRadio), BM_GETCHECK, 0, 0) == BST_CHECKED) {
        return DRK_TextFile;
    }
    if (::SendMessageW(GetDlgItem(IdDatabaseRadio), BM_GETCHECK, 0, 0) == BST_CHECKED) {
        return DRK_Database;
    }
    return -1;
}

void CCreateDataConnectionStringDialog::DoUpdateUI()
{
    const int checked = checkedKind();
    const BOOL file = checked == DRK_TextFile ? TRUE : FALSE;
    const BOOL database = checked == DRK_Database ? TRUE : FALSE;
    ::EnableWindow(GetDlgItem(IdFileEdit), file);
    ::EnableWindow(GetDlgItem(IdBrowse), file);
    ::EnableWindow(GetDlgItem(IdDatabaseEdit), database);
    ::EnableWindow(GetDlgItem(IdBuild), database);
    // Only the text of the checked kind counts for OK; the other box may keep its text. With
    // neither checked, the database box picked here is not queried, because the test below stops
    // at the negative kind.
    const HWND edit = checked == DRK_TextFile ? GetDlgItem(IdFileEdit) : GetDlgItem(IdDatabaseEdit);
    const bool hasText = checked >= 0 && ::GetWindowTextLengthW(edit) > 0;
    ::EnableWindow(GetDlgItem(IDOK), hasText ? TRUE : FALSE);
}

void CCreateDataConnectionStringDialog::chooseSource(int sourceKind)
{
    // Takes over what was typed so far. Without it, the LoadData at the end would overwrite both
    // boxes with older field values.
    if (!SaveData()) {
        return;
    }
    KV::CPtr<IDatabaseReader> reader = CreateDatabaseReader(sourceKind);
    KV::CUnicodeString& text = sourceKind == DRK_TextFile ? fileText : databaseText;
    // The source is written straight into the field through the reference, and LoadData then shows
    // whatever the field holds, so the result is not tested.
    reader->ChooseSource(GetSafeHwnd(), text);
    LoadData();
}

void CCreateDataConnectionStringDialog::OnBrowse()
{
    chooseSource(DRK_TextFile);
}

void CCreateDataConnectionStringDialog::OnBuild()
{
    chooseSource(DRK_Database);
}

CFillDataProfile CCreateDataConnectionStringDialog::makeProfile() const
{
    CFillDataProfile profile;
    profile.Kind = kind;
    profile.Source = kind == DRK_TextFile ? fileText : databaseText;
    return profile;
}

void CCreateDataConnectionStringDialog::OnOK()
{
    if (!SaveData()) {
        return;
    }
    accepted = true;
    const CFillDataProfile profile = makeProfile();
    // A repeated source raises an error before EndDialog is reached, so the dialog stays open and
    // the entry can be changed.
    if (holdsProfile(profiles, profile)) {
        KV::GenerateCheck(ErrSameConnectionString, FormatFillDataProfileForDisplay(profile));
    }
    EndDialog(IDOK);
}

// Works from the fields, not the controls, and so can be called once the dialog is gone.
bool CCreateDataConnectionStringDialog::GetResult(CFillDataProfile& profile) const
{
    if (!accepted) {
        return false;
    }
    profile = makeProfile();
    return true;
}
