// The properties pane's tabbed window and its page slots.
#include "PropertiesWindow.h"

#include "AcceleratorKeyNames.h"

#include "Form/Layout.h"
#include "kv/Errors.h"
#include "wex/Frame.h"

#include <QStringList>

namespace {

// Keeps one page object per page type for the life of the window, and gives a window and a tab to
// those that apply to the current selection. A context enters through SetFormatContext, which
// guards against re-entry; showPagesFor then tests each type with PropertiesPageApplies, and
// showPage adds, refreshes or removes its tab. The page's window handle links tab and type:
// pageTypeOfTab and FindTabOfType both search by it. Edits travel the other way, from a page
// through ApplyContext to the handler. The factory has to be registered before a pane is
// constructed, since the slots are filled once, in the constructor.
IPropertiesPageFactory* registeredPageFactory = nullptr;

// The kinds (block kind codes) each page type covers.
const std::initializer_list<int> PropertiesPageKinds[PT_Count] = {
    {},                                      // general: any selection
    {1, 2, 14},                              // format
    {1, 3, 10, 11},                          // alignment
    {2},                                     // checkmark
    {3, 10, 11},                             // entry field
    {5, 7, 12, 14},                          // frame
    {8},                                     // picture
    {9},                                     // identifier
    {4},                                     // anchor style
    {1, 2, 3, 7, 8, 10, 11, 12, 14},         // background
    {10},                                    // date
    {11},                                    // numeric
    {2, 3},                                  // hint
    {2, 3, 10, 11, 12, 14},                  // field
    {12},                                    // table
    {3, 10, 11},                             // constraints
};

// Indexed by page type, so the entries must stay in the order of the enumeration.
const char* const PropertiesPageTitles[PT_Count] = {"MSG_VM_PROPPAGE_GENERAL_PAGE", "MSG_VM_PROPPAGE_FORMAT",
    "MSG_VM_PROPPAGE_ALIGNMENT", "MSG_VM_PROPPAGE_CHECKMARK", "MSG_VM_PROPPAGE_ENTRYFIELD", "MSG_VM_PROPPAGE_FRAME",
    "MSG_VM_PROPPAGE_PICTURE", "MSG_VM_PROPPAGE_IDENTIFIER", "MSG_VM_PROPPAGE_ANCHORSTYLE",
    "MSG_VM_PROPPAGE_BACKGROUND", "MSG_VM_PROPPAGE_DATE", "MSG_VM_PROPPAGE_NUMERIC", "MSG_VM_PROPPAGE_HINT",
    "MSG_VM_PROPPAGE_FIELD", "MSG_VM_PROPPAGE_TABLE", "MSG_VM_PROPPAGE_CONSTRAINTS"};

// The order in which pages are decided (the tab order is the type order).
constexpr int PropertiesDecisionOrder[PT_Count] = {PT_General, PT_Format, PT_Alignment, PT_EntryField, PT_Checkmark,
    PT_Frame, PT_Picture, PT_AnchorStyle, PT_Identifier, PT_Date, PT_Numeric, PT_Hint, PT_Background, PT_Table,
    PT_Constraints, PT_Field};

// A slot's page until the dialogs library registers the real pages: an empty
// window titled with the page's name, keeping the context it was given.
class CPlaceholderPropertiesPage : public IPropertiesPage {
public:
    explicit CPlaceholderPropertiesPage(int type) : type(type) {}
    // Also runs when CreatePage was never called or DestroyPage has already run, so the window may
    // be gone by now.
    ~CPlaceholderPropertiesPage() override { DestroyPage(); }

    bool CreatePage(HWND parent) override
    {
        const KV::CUnicodeString className = WEX::RegisterWindowClass(0, ::LoadCursorW(nullptr, IDC_ARROW),
            ::GetSysColorBrush(COLOR_BTNFACE));
        // showPage reads this window text back as the label of the tab.
        const KV::CUnicodeString title = KV::CMessage(PropertiesPageTitles[type]).UnicodeStr();
        // Without WS_VISIBLE the page starts hidden, one pixel in size; nothing in this class
        // shows or sizes it.
        return window.CreateEx(0, className.Ptr(), title.Ptr(), WS_CHILD, RECT{0, 0, 1, 1}, parent, 0);
    }
    HWND GetPageWindow() const override { return window.GetSafeHwnd(); }
    void SetFormatContext(CFormatContext* shown) override { context = shown; }
    void DestroyPage() override { window.DestroyWindow(); }

private:
    int type;
    WEX::CWindow window;
    KV::CPtr<CFormatContext> context;
};

// The result is never null: a factory that returns null for a type gets the placeholder for that
// slot. GetPage's callers and pageTypeOfTab rely on this and dereference the slots unchecked.
std::unique_ptr<IPropertiesPage> makePropertiesPage(int type, ILayout* layout, bool readOnly,
    CPropertiesWindow& window)
{
    if (registeredPageFactory != nullptr) {
        if (std::unique_ptr<IPropertiesPage> page =
                registeredPageFactory->CreatePropertiesPage(type, layout, readOnly, window)) {
            return page;
        }
    }
    return std::make_unique<CPlaceholderPropertiesPage>(type);
}


} // namespace

void RegisterPropertiesPageFactory(IPropertiesPageFactory* factory)
{
    // Panes that already exist keep their pages. The factory must stay alive as long as it is
    // registered, because each new pane calls it.
    registeredPageFactory = factory;
}

IPropertiesPageFactory* GetPropertiesPageFactory()
{
    return registeredPageFactory;
}

bool PropertiesPageApplies(int type, std::uint32_t kinds)
{
    KV_ASSERT(type >= 0 && type < PT_Count);
    // Needed because an empty selection has no bit outside a page's set, so the test at the end
    // would let every page through.
    if (kinds == 0) {
        return false;
    }
    // The general page has an empty set in the table, which the test below would take as covering
    // nothing.
    if (type == PT_General) {
        return true;
    }
    std::uint32_t covered = 0;
    for (int kind : PropertiesPageKinds[type]) {
        covered |= GetBlockKindMask(kind);
    }
    // A single uncovered kind rules the page out. With kinds 1 and 3 selected, alignment (1, 3,
    // 10, 11) leaves no bit and applies, while format (1, 2, 14) leaves the bit of kind 3 and does
    // not.
    return (kinds & ~covered) == 0;
}

WEX_BEGIN_MESSAGE_MAP(CPropertiesWindow, WEX::CTabbedWindow)
    WEX::OnCommand<&CPropertiesWindow::OnHidePane>(ID_HIDE_PROPERTIES_PANE),
    WEX::OnUpdateCommandUI<&CPropertiesWindow::OnUpdateHidePane>(ID_HIDE_PROPERTIES_PANE),
WEX_END_MESSAGE_MAP()

CPropertiesWindow::CPropertiesWindow(HWND parent, ILayout* page, bool locked) : readOnly(locked), layout(page)
{
    KV_ASSERT(layout != nullptr);
    // Constructed in this order: the general and anchor-style pages read the
    // layout, the others only the read-only flag.
    for (int type : {PT_General, PT_AnchorStyle, PT_Format, PT_Alignment, PT_Checkmark, PT_EntryField, PT_Frame,
             PT_Picture, PT_Identifier, PT_Background, PT_Date, PT_Numeric, PT_Hint, PT_Field, PT_Table,
             PT_Constraints}) {
        // The pages receive this object before Create has run, so a page may keep the reference
        // but has no parent window to use yet.
        pages[static_cast<std::size_t>(type)] = makePropertiesPage(type, layout, readOnly, *this);
    }
    KV_ASSERT(Create(parent, RECT{0, 0, 1, 1}, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0));
    std::vector<WEX::CAcceleratorEntry> keys;
    WEX::ReadAcceleratorResource(AcceleratorResource, keys);
    for (const WEX::CAcceleratorEntry& entry : keys) {
        const QStringList parts = entry.sequence.split(u'+');
        // The last part names the key and the parts before it the modifiers: "Ctrl+Shift+F2" gives
        // F2 with control and shift set.
        CPaneKey key{AcceleratorVirtualKeyOf(parts.last()), false, false, false, entry.command};
        for (int i = 0; i + 1 < parts.size(); ++i) {
            key.control = key.control || parts[i] == QLatin1String("Ctrl");
            key.shift = key.shift || parts[i] == QLatin1String("Shift");
            key.alt = key.alt || parts[i] == QLatin1String("Alt");
        }
        // A key name without a virtual key code could not be matched to a key message, so its
        // entry is left out.
        if (key.key != 0) {
            paneKeys.push_back(key);
        }
    }
}

CPropertiesWindow::~CPropertiesWindow()
{
    // The page windows below go away while their tabs still exist, unlike in showPage, which
    // removes the tab first; notifications therefore stop before that.
    StopTabNotifications();
    // All windows go before the first page object does. While a window is being destroyed every
    // slot is still filled, which pageTypeOfTab needs.
    for (std::unique_ptr<IPropertiesPage>& page : pages) {
        if (page != nullptr && page->GetPageWindow() != nullptr) {
            page->DestroyPage();
        }
    }
    for (std::unique_ptr<IPropertiesPage>& page : pages) {
        page.reset();
    }
    context = nullptr;
    DestroyWindow();
}

IPropertiesPage* CPropertiesWindow::GetPage(int type) const
{
    // Also rejects PT_None, which has the same value as PT_Count.
    KV_ASSERT(type >= 0 && type < PT_Count);
    return pages[static_cast<std::size_t>(type)].get();
}

void CPropertiesWindow::SetFormatContext(CFormatContext* shown)
{
    if (busy) {
        // Shown once the present one is done; an earlier pending one is dropped.
        pending = shown;
        // A flag of its own is needed because a null context is a valid request, the one that
        // removes all tabs.
        hasPending = true;
        return;
    }
    busy = true;
    hasPending = false;
    pending = nullptr;
    try {
        showPagesFor(shown);
        if (hasPending) {
            // The local reference keeps the context alive once pending is cleared for the next
            // arrival.
            KV::CPtr<CFormatContext> next = pending;
            hasPending = false;
            pending = nullptr;
            showPagesFor(next.Ptr());
        }
    } catch (...) {
        // Left set, the flag would make every later call store its context and show nothing.
        busy = false;
        throw;
    }
    busy = false;
}

void CPropertiesWindow::showPagesFor(CFormatContext* shown)
{
    // Counts rounds, not calls: one SetFormatContext call that finds a pending context afterwards
    // adds two.
    ++showCount;
    // Set before the loop because showPage passes this member, not the parameter, to the pages.
    context = shown;
    // Zero kinds makes PropertiesPageApplies refuse every type, so a null context removes all
    // tabs.
    const std::uint32_t kinds = shown == nullptr ? 0 : shown->BlockKinds;
    bool changed = false;
    for (int type : PropertiesDecisionOrder) {
        // showPage stands on the left so that it runs for every type; after "changed ||" it would
        // be skipped once one tab had changed.
        changed = showPage(type, PropertiesPageApplies(type, kinds)) || changed;
    }
    if (changed) {
        Invalidate(true);
    }
}

bool CPropertiesWindow::showPage(int type, bool shown)
{
    IPropertiesPage* page = GetPage(type);
    HWND window = page->GetPageWindow();
    if (!shown) {
        if (window == nullptr) {
            return false;
        }
        // The tab is found by the window handle, so it has to be removed before DestroyPage
        // invalidates that handle.
        const int tab = FindTabIndex(window);
        KV_ASSERT(tab >= 0);
        DeleteTabItem(tab);
        page->DestroyPage();
        return true;
    }
    bool changed = false;
    if (window == nullptr) {
        KV_ASSERT(FindTabOfType(type) < 0);
        // A page made for a new selection gives its first box the keyboard,
        // and putting it into the tabs then drops the keyboard to nothing:
        // right after a tool placed a block, F2, typing and the arrows went
        // nowhere. The keyboard stays where the user had it.
        const HWND focus = ::GetFocus();
        // The destructor does the work, so the focus returns after InsertTabItem, when this block
        // ends, and also when an exception leaves it early.
        const struct CKeepFocus {
            HWND focus;
            ~CKeepFocus()
            {
                // Creating the page may have destroyed the window that had the focus, hence the
                // IsWindow check.
                if (focus != nullptr && ::IsWindow(focus) && ::GetFocus() != focus) {
                    ::SetFocus(focus);
                }
            }
        } keepFocus{focus};
        KV_ASSERT(page->CreatePage(GetSafeHwnd()));
        window = page->GetPageWindow();
        int position = GetTabCount();
        // Finds the first tab of a higher type and inserts before it, or appends when there is
        // none. With tabs of types 0, 1 and 9, a page of type 2 goes to position 2, ahead of type
        // 9.
        for (int i = 0; i < GetTabCount(); ++i) {
            if (pageTypeOfTab(i) > type) {
                position = i;
                break;
            }
        }
        InsertTabItem(position, window, CWindow::FromHandle(window) != nullptr
                ? CWindow::FromHandle(window)->GetWindowTextW()
                : KV::CUnicodeString());
        changed = true;
    }
    // Reached by pages that were already open as well, so an unchanged set of tabs still gets the
    // new context.
    page->SetFormatContext(context.Ptr());
    return changed;
}

int CPropertiesWindow::pageTypeOfTab(int index) const
{
    HWND window = GetTabWindow(index);
    for (int type = 0; type < PT_Count; ++type) {
        if (pages[static_cast<std::size_t>(type)]->GetPageWindow() == window) {
            return type;
        }
    }
    // Tabs are inserted by showPage alone in this class, each with a page's window, so a tab
    // without a page is an internal error.
    KV_INTERNAL_ERROR();
}

int CPropertiesWindow::FindTabOfType(int type) const
{
    HWND window = GetPage(type)->GetPageWindow();
    // A page without a window has no tab, and a null handle is not looked up.
    return window == nullptr ? -1 : FindTabIndex(window);
}

int CPropertiesWindow::GetActivePageType() const
{
    const int active = GetActiveTab();
    // PT_None is 16, one past the last slot, so callers must test for it before passing the result
    // to GetPage.
    return active < 0 ? PT_None : pageTypeOfTab(active);
}

int CPropertiesWindow::ActivatePageOfType(int type)
{
    if (GetTabCount() == 0) {
        return -1;
    }
    // Out-of-range types, PT_None among them, skip the lookup, which would assert, and end at the
    // first tab. The returned index can thus belong to a page of another type.
    int tab = type >= 0 && type < PT_Count ? FindTabOfType(type) : -1;
    if (tab < 0) {
        tab = 0;
    }
    ActivateTab(tab);
    return tab;
}

void CPropertiesWindow::ApplyContext(const CFormatMask& changed)
{
    // Without a context or a handler, or in a read-only window, the change is dropped silently.
    // The context handed on is the one last shown, not a pending one.
    if (context != nullptr && !readOnly && applyHandler) {
        applyHandler(context.Ptr(), changed);
    }
}

bool CPropertiesWindow::TranslateAccelerators(const MSG* message)
{
    // Windows reports keys pressed together with Alt as WM_SYSKEYDOWN, so both messages are
    // needed.
    if (message == nullptr || (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN)) {
        return false;
    }
    const auto key = static_cast<UINT>(message->wParam);
    // The high bit means the key is down; the low bit is only the toggle state.
    const bool control = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    const bool shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    const bool alt = (::GetKeyState(VK_MENU) & 0x8000) != 0;
    for (const CPaneKey& entry : paneKeys) {
        // All three modifiers must match exactly, so an entry for Ctrl+F2 does not react to
        // Ctrl+Shift+F2.
        if (entry.key == key && entry.control == control && entry.shift == shift && entry.alt == alt) {
            // The command is sent, not posted, so it has been handled when this returns. The 1 in
            // the high word marks it as coming from an accelerator.
            HWND frame = WEX::GetMainWindow();
            ::SendMessageW(frame != nullptr ? frame : GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(entry.command, 1), 0);
            return true;
        }
    }
    // The tab strip's own keys.
    if (key == VK_TAB && control && !alt && GetTabCount() > 1) {
        const int count = GetTabCount();
        // Going back adds count - 1 so that the sum never turns negative: with four tabs, back
        // from tab 0 gives (0 + 3) % 4 = 3, and forward from tab 3 gives 0. No active tab (-1)
        // counts as tab 0.
        ActivateTab((std::max(GetActiveTab(), 0) + (shift ? count - 1 : 1)) % count);
        return true;
    }
    return false;
}

void CPropertiesWindow::OnHidePane()
{
    // Posted, so this handler has returned before the main window acts on the command; without a
    // main window nothing happens.
    if (HWND frame = WEX::GetMainWindow()) {
        ::PostMessageW(frame, WM_COMMAND, MAKEWPARAM(ID_HIDE_PROPERTIES_PANE, 0), 0);
    }
}

void CPropertiesWindow::OnUpdateHidePane(WEX::CCmdUI* ui)
{
    ui->Enable(true);
}
