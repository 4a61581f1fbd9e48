// The form check's results window and the publishing question (FormCheckResultsDlg.h).
#include "Dialogs/FormCheckResultsDlg.h"

#include "Form/Block.h"
#include "Form/Layout.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "Shared/KelvraExt.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"
#include "wex/FileDialog.h"

#include <algorithm>

namespace {

const KV::CMessage MsgFormAlreadyPublished("MSG_VM_FORM_ALREADY_PUBLISHED");
const KV::CMessage MsgSomeBlocksDeleted("MSG_VM_FORM_CHECK_SOME_BLOCKS_DELETED");
// Filled by GetLine with the finished line first and the joined element names second; a text for
// this message has to place both.
const KV::CMessage MsgFindingElements("MSG_VM_CHECKFORM_FINDING_ELEMENTS");

// A finding about more elements than this (every field of a colour) names
// none: the line would run on, and go-to selects them all.
constexpr int MostNamedElements = 3;

// The width of a line in the list's own font, with room for the frame.
int lineWidth(HDC dc, const KV::CUnicodeString& line)
{
    // Starting from zero keeps a failed measurement harmless: the line then counts as 5 wide
    // instead of carrying an undefined width into the scroll range.
    SIZE size{0, 0};
    ::GetTextExtentPoint32W(dc, line.Ptr(), line.Length(), &size);
    return size.cx + 5;
}

} // namespace

WEX_BEGIN_MESSAGE_MAP(CFormCheckResultsDlg, WEX::CDialog)
WEX::OnControl<&CFormCheckResultsDlg::OnCheckAgainClicked>(BN_CLICKED, CFormCheckResultsDlg::IdCheckAgain),
    WEX::OnControl<&CFormCheckResultsDlg::OnGoToClicked>(BN_CLICKED, CFormCheckResultsDlg::IdGoTo),
    WEX::OnControl<&CFormCheckResultsDlg::OnSaveReportClicked>(BN_CLICKED, CFormCheckResultsDlg::IdSaveReport),
    WEX::OnControl<&CFormCheckResultsDlg::OnListDoubleClick>(LBN_DBLCLK, CFormCheckResultsDlg::IdList),
    WEX::OnControl<&CFormCheckResultsDlg::OnListSelChange>(LBN_SELCHANGE, CFormCheckResultsDlg::IdList),
    WEX::OnControl<&CFormCheckResultsDlg::OnListSetFocus>(LBN_SETFOCUS, CFormCheckResultsDlg::IdList),
    WEX::OnMessage<&CFormCheckResultsDlg::OnSize>(WM_SIZE),
WEX_END_MESSAGE_MAP()

CFormCheckResultsDlg::CFormCheckResultsDlg(CVelmoraDoc* document)
    : WEX::CDialog(u"IDD_DLG_CHECK_FORM_RESULTS"), document(document)
{
    // The document is kept as a plain pointer and used later without a null check, so it must
    // outlive this window.
    KV_ASSERT(document != nullptr);
}

CFormCheckResultsDlg::~CFormCheckResultsDlg() = default;

bool CFormCheckResultsDlg::Create(HWND parent)
{
    if (!WEX::CDialog::Create(parent)) {
        return false;
    }
    ::SetWindowLongPtrW(GetSafeHwnd(), GWLP_ID, IdWindow);
    // This size is the zero point from which OnSize works out its deltas, and the control places
    // recorded below belong to it. Both must be taken together, before anything resizes the
    // window. A WM_SIZE that arrives earlier does no harm, since childLayout is still empty and no
    // control is moved.
    const RECT window = GetWindowRect();
    initialWidth = window.right - window.left;
    initialHeight = window.bottom - window.top;
    KV_ASSERT(GetDlgItem(IdList) != nullptr);
    for (HWND child = GetWindow(GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        // The rectangle comes in screen coordinates and is mapped as two points into the dialog's
        // client area, because MoveWindow expects a child's place relative to its parent.
        RECT rect{};
        ::GetWindowRect(child, &rect);
        ::MapWindowPoints(nullptr, GetSafeHwnd(), reinterpret_cast<POINT*>(&rect), 2);
        childLayout.Add(CChildPlace{::GetDlgCtrlID(child), rect});
    }
    ShowWindow(SW_SHOW);
    return true;
}

bool CFormCheckResultsDlg::OnInitDialog()
{
    return WEX::CDialog::OnInitDialog();
}

void CFormCheckResultsDlg::DoUpdateUI()
{
    // The index is -1 without a selection, so it is tested before findings is indexed. Go-to also
    // needs a finding with blocks, as a finding about the form as a whole has nothing to select.
    const int index = selectedIndex();
    ::EnableWindow(GetDlgItem(IdGoTo), index >= 0 && !findings[index].Blocks.IsEmpty() ? TRUE : FALSE);
    ::EnableWindow(GetDlgItem(IdSaveReport), findings.IsEmpty() ? FALSE : TRUE);
}

KV::CUnicodeString CFormCheckResultsDlg::GetLine(int index) const
{
    KV_ASSERT(index >= 0 && index < findings.Size());
    const CFormCheckResult& finding = findings[index];
    KV::CUnicodeString line;
    const CFormFile& form = document->GetForm();
    // A page index outside the form leaves the name out, and the line then starts with ": ". With
    // page "Page 1" and message "No title" the line is "Page 1: No title".
    if (finding.PageIndex >= 0 && finding.PageIndex < form.GetPageCount()) {
        line = form.GetPage(finding.PageIndex)->GetName();
    }
    line += u": ";
    line += finding.Message;
    // The limit is inclusive: a finding with 3 blocks names them all, one with 4 returns the plain
    // line.
    if (finding.Blocks.IsEmpty() || finding.Blocks.Size() > MostNamedElements) {
        return line;
    }
    // Which element a finding is about, where several look alike (the
    // checkmarks of a group, the fields of a table).
    KV::CUnicodeString elements;
    CDocumentModel* model = document->GetForm().GetDocumentModel();
    for (const KV::CPtr<IBlock>& block : finding.Blocks) {
        if (!elements.IsEmpty()) {
            elements += u", ";
        }
        elements += GetElementName(block.Ptr(), model);
    }
    return KV::SubstParam(MsgFindingElements.UnicodeStr(), line, elements);
}

void CFormCheckResultsDlg::SetResults(const KV::CArray<CFormCheckResult>& results)
{
    // The findings are stored first because fillList reads them through GetLine.
    findings = results;
    fillList();
}

void CFormCheckResultsDlg::ClearResults()
{
    // Emptied before DoUpdateUI runs, so that both go-to and the report button end up disabled.
    findings.DeleteAll();
    HWND list = GetDlgItem(IdList);
    ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
    // The extent does not shrink with the content: without this reset the list could still be
    // scrolled as far as the widest line removed.
    const RECT client = GetClientRect();
    ::SendMessageW(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(client.right - client.left), 0);
    DoUpdateUI();
}

void CFormCheckResultsDlg::OnPageRemoved(int pageIndex)
{
    // One pass that keeps the order: removing findings one by one would
    // move the rest each time.
    KV::CArray<CFormCheckResult> remaining;
    remaining.SetBufferSize(findings.Size());
    for (const CFormCheckResult& finding : findings) {
        if (finding.PageIndex == pageIndex) {
            continue;
        }
        remaining.Add(finding);
        // Later pages have moved up by one. When page 2 is removed, findings on pages 1, 2 and 4
        // become findings on pages 1 and 3. The index is lowered in the copy, since the loop
        // variable is a const reference into the old list.
        if (finding.PageIndex > pageIndex) {
            --remaining[remaining.Size() - 1].PageIndex;
        }
    }
    findings = remaining;
    fillList();
}

void CFormCheckResultsDlg::fillList()
{
    HWND list = GetDlgItem(IdList);
    KV_ASSERT(list != nullptr);
    ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
    // A fresh device context has the system font selected, so the list's font is put in for
    // measuring. The old one goes back before the context is released.
    HDC dc = ::GetDC(list);
    const HGDIOBJ oldFont = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(list, WM_GETFONT, 0, 0)));
    int widest = 0;
    // Lines are added in the order of findings, and selectedIndex uses the list position directly
    // as an index into findings. The list box must therefore not sort its entries.
    for (int i = 0; i < findings.Size(); ++i) {
        const KV::CUnicodeString line = GetLine(i);
        ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.Ptr()));
        widest = std::max(widest, lineWidth(dc, line));
    }
    ::SelectObject(dc, oldFont);
    ::ReleaseDC(list, dc);
    const RECT client = GetClientRect();
    // The extent is at least the dialog's client width, also when there are no findings and widest
    // is still 0.
    widest = std::max(widest, static_cast<int>(client.right - client.left));
    ::SendMessageW(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest), 0);
    DoUpdateUI();
}

int CFormCheckResultsDlg::selectedIndex() const
{
    const auto index = static_cast<int>(::SendMessageW(GetDlgItem(IdList), LB_GETCURSEL, 0, 0));
    // LB_GETCURSEL answers -1 without a selection. The upper bound covers a list whose lines are
    // out of step with findings, so callers need only test for a negative value.
    return index >= 0 && index < findings.Size() ? index : -1;
}

CVelmoraView* CFormCheckResultsDlg::view() const
{
    // Gives null both when the document has no view and when its view is of another class.
    return dynamic_cast<CVelmoraView*>(document->GetView());
}

bool CFormCheckResultsDlg::guardPublished()
{
    CVelmoraView* shown = view();
    // Callers rely on this check: after guardPublished returns true they use view() without
    // testing it again.
    KV_ASSERT(shown != nullptr);
    ILayout* page = shown->GetLayout();
    // Without a page shown there is nothing that could be locked, so the caller may go on.
    if (page == nullptr || !page->IsLocked()) {
        return true;
    }
    ShowMessageBox(MsgFormAlreadyPublished, MB_OK | MB_ICONINFORMATION);
    // Closing the docked window hides its pane; the window stays for the next check.
    if (IDocumentPanes* panes = document->GetPanes()) {
        panes->ShowResultsPane(false);
    }
    return false;
}

void CFormCheckResultsDlg::clearMarks()
{
    // Needs only the general view interface, so unlike guardPublished it accepts a document
    // without a view and then does nothing.
    if (IDocumentView* shown = document->GetView()) {
        shown->ClearBlocksFlag();
        shown->Repaint();
    }
}

void CFormCheckResultsDlg::MarkSelected()
{
    if (!guardPublished()) {
        return;
    }
    CVelmoraView* shown = view();
    // Old marks go before the selection is looked at, so that they vanish even when no line is
    // selected.
    shown->ClearBlocksFlag();
    const int index = selectedIndex();
    if (index >= 0) {
        // The page is changed before the blocks are marked, and the repaint at the end shows both
        // together.
        document->SelectPage(findings[index].PageIndex, false);
        KV::CArray<IBlock*> existing;
        // Only blocks that still exist are marked. Deleted ones are skipped without a message
        // here; GoToSelected is the one that tells the user.
        shown->CollectExistingBlocks(findings[index].Blocks, existing);
        for (IBlock* block : existing) {
            block->SetMarked(true);
        }
    }
    shown->Repaint();
    DoUpdateUI();
}

void CFormCheckResultsDlg::GoToSelected()
{
    const int index = selectedIndex();
    // The selection is tested first, so that without one the message about a published form does
    // not appear.
    if (index < 0 || !guardPublished()) {
        return;
    }
    CVelmoraView* shown = view();
    const bool all = shown->ShowBlocksOfPage(findings[index].PageIndex, findings[index].Blocks);
    if (!all) {
        ShowMessageBox(MsgSomeBlocksDeleted, MB_OK | MB_ICONINFORMATION);
    }
    shown->SetFocus();
}

void CFormCheckResultsDlg::CheckAgain()
{
    // The marks belong to a finding of the old list, so they are removed before the new check.
    clearMarks();
    document->CheckForm();
}

void CFormCheckResultsDlg::SaveReport(const KV::CUnicodeString& path) const
{
    KV::CUnicodeString text;
    for (int i = 0; i < findings.Size(); ++i) {
        text += GetLine(i);
        text += u"\r\n";
    }
    KV::CUnicodeString folder = KV::FileSystem::GetDrivePath(path);
    // A bare name such as "report.txt" has no folder part; the temporary file then goes to the
    // current directory, where the target itself will be.
    if (folder.IsEmpty()) {
        folder = KV::FileSystem::GetCurrentDir();
    }
    // Written beside the report it replaces, through the descriptor it was
    // made with, and put in its place once complete.
    KV::CReplacingFile temporary;
    temporary.Create(folder, KV::FileSystem::GetNameExt(path));
    WriteUnicodeTextToFile(temporary.File(), text);
    temporary.Commit(path);
}

void CFormCheckResultsDlg::OnSaveReportClicked()
{
    if (findings.IsEmpty()) {
        return;
    }
    if (view() != nullptr) {
        if (IDocumentPanes* panes = document->GetPanes()) {
            panes->ActivateViewPane();
        }
    }
    WEX::CFileDialogContext context;
    WEX::CFileDialogFormat format;
    format.Description = u"*.txt";
    format.Masks = u"*.txt";
    format.DefaultExtension = u"txt";
    context.Entries.Add(format);
    context.SelectedIndex = 0;
    context.FileName = u"report.txt";
    context.Folder = KV::FileSystem::GetSpecialFolder(KV::FileSystem::SF_Documents, false);
    WEX::CFileDialog dialog(context,
        OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN | OFN_EXPLORER
            | OFN_ENABLESIZING,
        KV::CUnicodeString(), KV::CUnicodeString(), GetSafeHwnd());
    if (dialog.DoModal() != IDOK) {
        return;
    }
    SaveReport(dialog.GetPathName());
}

LRESULT CFormCheckResultsDlg::OnSize(WPARAM, LPARAM)
{
    // Places are worked out from the recorded ones each time, so repeated resizing adds up no
    // error. If the window grows from 400 x 300 to 500 x 340, dw is 100 and dh is 40: the list
    // becomes 100 wider and 40 higher, while every other control moves 100 to the right and keeps
    // its top and size.
    const RECT window = GetWindowRect();
    const int dw = (window.right - window.left) - initialWidth;
    const int dh = (window.bottom - window.top) - initialHeight;
    for (const CChildPlace& place : childLayout) {
        HWND child = GetDlgItem(place.Id);
        if (child == nullptr) {
            continue;
        }
        RECT rect = place.Rect;
        if (place.Id == IdList) {
            rect.right += dw;
            rect.bottom += dh;
        } else {
            rect.left += dw;
            rect.right += dw;
        }
        ::MoveWindow(child, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    }
    Invalidate(true);
    return 0;
}

// Each button ends the dialog with its own id, so the result to compare with is IdPublish, not
// IDOK.
WEX_BEGIN_MESSAGE_MAP(CPublishWithWarningsDlg, WEX::CDialog)
WEX::OnControl<&CPublishWithWarningsDlg::OnPublish>(BN_CLICKED, CPublishWithWarningsDlg::IdPublish),
    WEX::OnControl<&CPublishWithWarningsDlg::OnDontPublish>(BN_CLICKED, CPublishWithWarningsDlg::IdDontPublish),
WEX_END_MESSAGE_MAP()

namespace {

std::unique_ptr<ICheckResultsWindow> makeResultsWindow(HWND parent, CVelmoraDoc* document)
{
    auto window = std::make_unique<CFormCheckResultsDlg>(document);
    KV_ASSERT(window->Create(parent));
    return window;
}

} // namespace

void RegisterFormCheckResultsWindow()
{
    // Hands over the function, not a window: a window is made for the parent and document given at
    // each call.
    RegisterCheckResultsWindowFactory(&makeResultsWindow);
}
