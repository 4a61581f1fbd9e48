// The start window's list of form pictures (PreviewFrame.h).
#include "Dialogs/StartFrame/PreviewFrame.h"

#include "Dialogs/StartFrame/GeneratePreview.h"
#include "Shared/UnSup/FileList.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"
#include "win/WinQtWindows.h"

#include <QHeaderView>
#include <QLabel>
#include <QRect>
#include <QTreeView>
#include <QVBoxLayout>

const UINT WM_OpenFileName = RegisterWindowMessageW(u"WM_OpenFileName");

namespace {

constexpr UINT PreviewListId = 1;
constexpr UINT_PTR PreviewRenderTimer = 1;
// Recent forms tested and listed at once: as many rows as the list shows of
// its 150-pixel pictures, and one more at each end; while the list has no
// height yet, more than even a maximised window shows. The rest of a longer
// list is tested and listed at idle time, in order, before any picture is
// made, so a long list opens as fast as a short one, and the rows in view are
// the same.
constexpr int RecentListedWithoutHeight = 16;
// Recent forms tested and listed per idle step.
constexpr int RecentListedPerStep = 32;

bool isPreviewSpecialName(const KV::CUnicodeString& entry)
{
    return IsSpecialRecentFile(entry);
}

// Paths compare as the file system names them; special names stand as they are.
KV::CUnicodeString normalizedPreviewPath(const KV::CUnicodeString& path)
{
    KV_ASSERT(!path.IsEmpty());
    return isPreviewSpecialName(path) ? path : KV::FileSystem::MakeFullPath(path);
}

} // namespace

WEX_BEGIN_MESSAGE_MAP(CPreviewFrame, WEX::CFrameWindow)
    WEX::OnNotify<&CPreviewFrame::OnDoubleClick>(NM_DBLCLK, PreviewListId),
    WEX::OnMessage<&CPreviewFrame::OnSize>(WM_SIZE),
    WEX::OnMessage<&CPreviewFrame::OnTimer>(WM_TIMER),
WEX_END_MESSAGE_MAP()

CPreviewFrame::CPreviewFrame(const IStartWindowFiles& files)
    : files(files), render([](WEX::CBitmap& bitmap, const KV::CUnicodeString& pathOrName) {
          RenderFilePreview(bitmap, nullptr, pathOrName);
      })
{
}

CPreviewFrame::~CPreviewFrame()
{
    // The list goes before the image list it shows.
    list.DestroyWindow();
    caption.DestroyWindow();
    DestroyWindow();
}

bool CPreviewFrame::Create(HWND parent)
{
    startWindow = parent;
    if (!CreateChildFrame(parent, RECT{0, 0, 1, 1}, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN)) {
        return false;
    }
    constexpr DWORD listStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER | WS_VSCROLL | WS_TABSTOP |
        LVS_SHAREIMAGELISTS | LVS_SHOWSELALWAYS | LVS_SINGLESEL | LVS_ICON;
    if (!list.Create(listStyle, RECT{0, 0, 1, 1}, GetSafeHwnd(), PreviewListId)) {
        return false;
    }
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
    list.InsertColumn(0, KV::CUnicodeString(), LVCFMT_LEFT, -1);
    // The list shows one picture and its caption per row: the one column
    // takes the list's whole width, so captions are not cut short.
    if (auto* view = qobject_cast<QTreeView*>(WinQt::WidgetOf(list.GetSafeHwnd()))) {
        view->header()->setStretchLastSection(true);
        // An empty template list says where templates come from.
        emptyHint = new QLabel(view->viewport());
        emptyHint->setWordWrap(true);
        emptyHint->setTextFormat(Qt::PlainText);
        emptyHint->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        emptyHint->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QVBoxLayout(view->viewport());
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(emptyHint);
        emptyHint->hide();
    }
    if (!images.Create(ListPreviewSize, ListPreviewSize, ILC_COLOR32, 0, 1)) {
        return false;
    }
    list.SetImageList(images, LVSIL_NORMAL);
    if (!caption.Create(GetSafeHwnd(), 2)) {
        return false;
    }
    SetDockHost(GetSafeHwnd());
    AddDockedPane(caption.GetSafeHwnd(), WEX::DS_Top, 16);
    WEX::CDocking::SetWorkAreaWindow(list.GetSafeHwnd());
    ready = true;
    return true;
}

void CPreviewFrame::SetMode(int newMode)
{
    KV_ASSERT(newMode >= 0 && newMode <= 3);
    if (newMode == mode) {
        return;
    }
    mode = newMode;
    Reload();
}

const KV::CUnicodeString& CPreviewFrame::GetEntryPath(int index) const
{
    KV_ASSERT(index >= 0 && index < entries.Size());
    return entries[index].path;
}

int CPreviewFrame::GetEntryImage(int index) const
{
    KV_ASSERT(index >= 0 && index < entries.Size());
    return entries[index].image;
}

void CPreviewFrame::Reload()
{
    // The current folder may have changed since the last load.
    namer = CRecentFileNamer();
    LoadEntries();
    list.DeleteAllItems();
    for (int i = 0; i < entries.Size(); ++i) {
        AddRow(i);
    }
    // The first entry is the one Return runs until the user picks another; the
    // list shows it selected as well as current, so that Return on a start
    // window just opened runs it.
    if (!entries.IsEmpty()) {
        list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    static const char* const captions[] = {nullptr, "MSG_VM_NAVIGATIONBAR_OPEN_RECENT",
        "MSG_VM_NAVIGATIONBAR_CREATE_EMPTY", "MSG_VM_NAVIGATIONBAR_CREATE_FROM_TEMPLATE"};
    KV_ASSERT(mode >= 0 && mode <= 3);
    caption.SetCaptionText(mode == 0 ? KV::CUnicodeString() : KV::CMessage(captions[mode]).UnicodeStr());
    UpdateEmptyHint();
    ScheduleRendering();
}

void CPreviewFrame::UpdateEmptyHint()
{
    if (emptyHint == nullptr) {
        return;
    }
    const bool show = mode == 3 && entries.IsEmpty();
    if (show) {
        emptyHint->setText(KV::SubstParam(KV::CMessage("MSG_VM_NAVIGATIONBAR_NO_TEMPLATES").UnicodeStr(),
            files.GetTemplatesFolder(), KV::CMessage("MSG_VM_FORM_TEMPLATE_FILTER").UnicodeStr())
                               .ToQString());
    }
    emptyHint->setVisible(show);
}

KV::CUnicodeString CPreviewFrame::GetShownHint() const
{
    if (emptyHint == nullptr || emptyHint->isHidden()) {
        return KV::CUnicodeString();
    }
    return KV::CUnicodeString::FromQString(emptyHint->text());
}

void CPreviewFrame::AddRow(int index)
{
    // One message per row, with its text, picture and entry index together;
    // the namer asks for the current folder once for all display texts.
    const KV::CUnicodeString& path = entries[index].path;
    KV::CUnicodeString text;
    if (mode == 3) {
        // A template is listed by its name: the file's name without its
        // extension; the folder is the same for all of them.
        text = KV::FileSystem::GetNameExt(path);
        const int extension = KV::FileSystem::GetExt(path).Length();
        if (extension > 0 && extension < text.Length()) {
            text = text.Left(text.Length() - extension - 1);
        }
    } else {
        text = namer.DisplayName(path);
    }
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = index;
    item.pszText = const_cast<LPWSTR>(text.Ptr());
    item.lParam = index;
    if (entries[index].image >= 0) {
        item.mask |= LVIF_IMAGE;
        item.iImage = entries[index].image;
    }
    list.SendMessageW(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void CPreviewFrame::LoadEntries()
{
    ready = false;
    entries.DeleteAll();
    pending.clear();
    unlisted.DeleteAll();
    nextUnlisted = 0;
    try {
        switch (mode) {
        case 0: break;
        case 1: LoadRecentForms(); break;
        case 2: {
            KV::CArray<KV::CUnicodeString> names;
            names.Add(KV::CUnicodeString(u"EmptyFile"));
            names.Add(KV::CUnicodeString(u"BaseFile"));
            AddPaths(names);
            break;
        }
        case 3: LoadTemplates(); break;
        default: KV_ASSERT(false);
        }
    } catch (...) {
        ready = true;
        throw;
    }
    ready = true;
}

void CPreviewFrame::LoadRecentForms()
{
    files.GetRecentFiles(unlisted);
    nextUnlisted = 0;
    const RECT client = list.GetClientRect();
    const int height = client.bottom - client.top;
    const int atOnce = height > 0 ? height / ListPreviewSize + 2 : RecentListedWithoutHeight;
    // Until the rows in view are there: the window falls back on the new forms
    // only when no recent form is left at all.
    while (nextUnlisted < unlisted.Size() && entries.Size() < atOnce) {
        ListNextRecentForm();
    }
}

void CPreviewFrame::ListNextRecentForm()
{
    const KV::CUnicodeString& path = unlisted[nextUnlisted++];
    // Forms that are gone leave this list only; the stored list stays.
    if (isPreviewSpecialName(path) || KV::FileSystem::AccessFile(path)) {
        KV::CArray<KV::CUnicodeString> one;
        one.Add(path);
        AddPaths(one);
    }
}

int CPreviewFrame::ListPendingEntries(int count)
{
    while (count-- > 0 && nextUnlisted < unlisted.Size()) {
        const int before = entries.Size();
        ListNextRecentForm();
        if (entries.Size() > before) {
            AddRow(before);
        }
    }
    if (nextUnlisted >= unlisted.Size()) {
        unlisted.DeleteAll();
        nextUnlisted = 0;
    }
    return GetUnlistedCount();
}

void CPreviewFrame::LoadTemplates()
{
    const KV::CUnicodeString folder = files.GetTemplatesFolder();
    // A folder not made yet holds no template; looking makes nothing.
    if (!KV::FileSystem::DirExists(folder)) {
        return;
    }
    KV::CArray<KV::CFileFindData> found;
    KV::FileSystem::GetFilesInDir(folder, KV::CUnicodeString(u"*"), found);
    KV::CArray<KV::CUnicodeString> paths;
    for (int i = 0; i < found.Size(); ++i) {
        // Templates made where names ignore case may end in ".DTF": the
        // extension is compared without regard to case, as opening does.
        if ((found[i].Attributes & KV::FA_Directory) == 0 &&
            KV::FileSystem::GetExt(found[i].Name).ToQString().compare(QStringLiteral("dtf"), Qt::CaseInsensitive) == 0) {
            paths.Add(KV::FileSystem::MergeName(folder, found[i].Name));
        }
    }
    AddPaths(paths);
}

void CPreviewFrame::AddPaths(const KV::CArray<KV::CUnicodeString>& paths)
{
    for (int i = 0; i < paths.Size(); ++i) {
        CEntry entry;
        entry.path = normalizedPreviewPath(paths[i]);
        const auto cached = cache.find(entry.path.ToQString());
        if (cached != cache.end()) {
            entry.image = cached->second;
        } else {
            pending.insert(entries.Size());
        }
        entries.Add(entry);
    }
}

void CPreviewFrame::RenderEntry(int index)
{
    pending.erase(index);
    CEntry& entry = entries[index];
    const auto cached = cache.find(entry.path.ToQString());
    if (cached != cache.end()) {
        entry.image = cached->second;
    } else {
        try {
            WEX::CBitmap bitmap;
            render(bitmap, entry.path);
            const int image = images.AddAlpha(bitmap);
            if (image >= 0) {
                cache[entry.path.ToQString()] = image;
                entry.image = image;
            }
        } catch (const KV::CException&) {
            // A file that is no readable form keeps its caption without a
            // picture; nothing is cached, so the next load tries again.
            return;
        }
    }
    // Rows are made in entry order with the entry's index as their data.
    if (index < list.GetItemCount() && list.GetItemData(index) == index) {
        list.SetItemImage(index, entry.image);
    }
}

bool CPreviewFrame::IsEntryInView(int index) const
{
    RECT cell{};
    if (!list.GetSubItemRect(index, 0, LVIR_BOUNDS, cell)) {
        return false;
    }
    const RECT client = list.GetClientRect();
    return cell.bottom > client.top && cell.top < client.bottom;
}

int CPreviewFrame::RenderPendingPictures(int count)
{
    while (count-- > 0 && !pending.empty()) {
        int next = *pending.begin();
        for (const int index : pending) {
            if (IsEntryInView(index)) {
                next = index;
                break;
            }
        }
        RenderEntry(next);
    }
    return GetPendingCount();
}

void CPreviewFrame::ScheduleRendering()
{
    if ((!pending.empty() || GetUnlistedCount() > 0) && !renderTimer && IsWindow()) {
        // A zero timer fires once the event loop has nothing else to do.
        renderTimer = SetTimer(PreviewRenderTimer, 0) != 0;
    }
}

LRESULT CPreviewFrame::OnTimer(WPARAM wParam, LPARAM)
{
    if (wParam != PreviewRenderTimer) {
        return Default();
    }
    // The rest of a long recent list first, then the pictures.
    if (GetUnlistedCount() > 0) {
        ListPendingEntries(RecentListedPerStep);
    } else if (RenderPendingPictures(1) == 0) {
        KillTimer(PreviewRenderTimer);
        renderTimer = false;
    }
    return 0;
}

void CPreviewFrame::Activate(int index)
{
    KV_ASSERT(index >= 0 && index < entries.Size());
    // The start window gets its own copy: the entries may be reloaded
    // before the posted message arrives.
    activated.push_back(entries[index].path);
    ::PostMessageW(startWindow, WM_OpenFileName, 0, mode);
}

bool CPreviewFrame::TakeActivatedPath(KV::CUnicodeString& path)
{
    if (activated.empty()) {
        return false;
    }
    path = activated.front();
    activated.pop_front();
    return true;
}

bool CPreviewFrame::ActivateSelected()
{
    const int selected = list.GetNextItem(-1, LVNI_SELECTED);
    if (selected < 0 || selected >= entries.Size()) {
        return false;
    }
    Activate(static_cast<int>(list.GetItemData(selected)));
    return true;
}

bool CPreviewFrame::PreTranslateMessage(MSG* message)
{
    if (IsFreshKeyDown(*message, VK_RETURN) && ActivateSelected()) {
        return true;
    }
    return WEX::CFrameWindow::PreTranslateMessage(message);
}

void CPreviewFrame::OnDoubleClick(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const auto* item = reinterpret_cast<const NMLISTVIEW*>(header);
    if (item->iItem >= 0 && item->iItem < entries.Size()) {
        Activate(static_cast<int>(list.GetItemData(item->iItem)));
    }
}

LRESULT CPreviewFrame::OnSize(WPARAM, LPARAM)
{
    const LRESULT result = Default();
    // A resize lists again, so forms deleted meanwhile leave the recent list.
    if (ready) {
        Reload();
    }
    return result;
}
