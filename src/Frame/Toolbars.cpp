// Toolbar groups, the rebar sets of the main frame and the format toolbar.
#include "Toolbars.h"

#include "ContainerView.h"
#include "MainFrame.h"
#include "StandardToolbar.h"
#include "VelmoraView.h"

#include "kv/Errors.h"

#include <QToolBar>

namespace {

enum TToolbarVariantKind { TBK_Standard, TBK_Plain, TBK_Format };

// The small and large ids do double duty: each is the resource a toolbar is created from and the
// id of its band in the rebar. Rows that share a rebar therefore need ids that differ.
struct CToolbarVariants {
    int smallId, smallNormal, smallDisabled;
    int largeId, largeNormal, largeDisabled;
    int kind;
    DWORD style;
};

// Groups 0 to 3 of the top rebar, then the tools group.
constexpr CToolbarVariants ToolbarTable[] = {
    {102, 1565, 1566, 1547, 1574, 1575, TBK_Standard, 0x5600094C},
    {146, 1558, 1559, 1543, 1567, 1568, TBK_Plain, 0x5600094C},
    {104, 1560, 1562, 1549, 1569, 1570, TBK_Format, 0x5000094C},
    {105, 1576, 1577, 1551, 1578, 1579, TBK_Plain, 0x5600094C},
    {103, 1563, 1564, 149, 1571, 1573, TBK_Plain, 0x560009CD},
};
// An index into ToolbarTable. CreateTopBars walks rows 0 to 3 by number and CreateToolsBars takes
// this one, so the order of the rows matters.
constexpr int ToolsGroupRow = 4;
constexpr DWORD TopRebarStyle = 0x5600A748;
constexpr int MainMenuResource = 101;

// A toolbar of the kind, made from its resource with its images and wired to the frame.
std::unique_ptr<WEX::CToolBar> makeToolbarVariant(CMainFrame& frame, HWND rebar, int kind, int id, DWORD style,
    int normalBitmap, int disabledBitmap)
{
    std::unique_ptr<WEX::CToolBar> toolbar;
    if (kind == TBK_Standard) {
        toolbar = std::make_unique<CStandardToolbar>();
    } else if (kind == TBK_Format) {
        toolbar = std::make_unique<CFormatToolbar>();
    } else {
        toolbar = std::make_unique<WEX::CToolBar>();
    }
    KV_ASSERT(toolbar->CreateFromResource(rebar, id, style));
    toolbar->LoadImages(normalBitmap, 0, disabledBitmap);
    toolbar->SetNotifyTarget(frame.GetSafeHwnd());
    CVelmoraView* view = frame.GetView();
    HWND target = view == nullptr ? nullptr : view->GetSafeHwnd();
    // The boxes are placed only once the toolbar window exists. With no view yet they get a null
    // target window.
    if (auto* standard = dynamic_cast<CStandardToolbar*>(toolbar.get())) {
        standard->SetupScaleCombo(target);
    } else if (auto* format = dynamic_cast<CFormatToolbar*>(toolbar.get())) {
        format->SetupBoxes(target);
    }
    toolbar->UpdateButtons(frame);
    return toolbar;
}

} // namespace

// ----- Format toolbar ------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CFormatToolbar, WEX::CToolBar)
    WEX::OnMessage<&CFormatToolbar::OnCreate>(WM_CREATE),
WEX_END_MESSAGE_MAP()

LRESULT CFormatToolbar::OnCreate(WPARAM, LPARAM)
{
    // A nonzero result becomes -1, the WM_CREATE answer that makes window creation fail.
    return Default() == 0 ? 0 : -1;
}

void CFormatToolbar::SetupBoxes(HWND target)
{
    // The boxes' lists drop over the page: the bar must not clip them away.
    ModifyStyle(WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0);
    fontName.FontTypes = 4;
    fontName.Exclusions = CFontNameComboBox::ExcludeSymbolFonts;
    fontName.SetTargetWindow(target);
    fontName.PlaceOnToolBar(this, ID_FONT_NAME, u"Lucida Sans Unicode");
    fontName.EnableWindow(false);
    fontSize.SetTargetWindow(target);
    fontSize.PlaceOnToolBar(this, ID_FONT_SIZE, u"100");
}

// ----- Toolbar group -------------------------------------------------------------------------

CToolbarGroup::~CToolbarGroup()
{
    // The toolbars go in the order they were added. The maps still hold plain pointers to them,
    // which must not be followed from here on.
    for (std::unique_ptr<WEX::CToolBar>& toolbar : toolbars) {
        toolbar.reset();
    }
}

void CToolbarGroup::SetVariantMaker(CVariantMaker value, UINT smallBandId, UINT largeBandId)
{
    maker = std::move(value);
    bandIds[0] = smallBandId;
    bandIds[1] = largeBandId;
}

// Takes ownership of the toolbar; bySize, sizeOf and bandOf keep plain pointers that stay valid as
// long as the entry in toolbars. The rebar must be set first.
void CToolbarGroup::AddVariant(std::unique_ptr<WEX::CToolBar> toolbar, UINT bandId, int sizeIndex)
{
    KV_ASSERT(rebar != nullptr && toolbar != nullptr);
    WEX::CToolBar* added = toolbar.get();
    // The position comes from the first variant made, shown or hidden. A tools group that started
    // small has band 103, so its large variant is inserted with id 149 and 103 as the reference.
    if (!toolbars.empty()) {
        // Made later (the size changed): it takes the place of the variant there is.
        rebar->InsertToolbarBand(added->GetSafeHwnd(), bandId, bandOf[toolbars.front().get()]);
    } else {
        // Each group starts a row of its own (band style 0x281: break, gripper, chevron).
        rebar->AddToolbarBand(added->GetSafeHwnd(), bandId, KV::CUnicodeString(), 0x281);
    }
    bySize[sizeIndex] = added;
    sizeOf[added] = sizeIndex;
    bandOf[added] = bandId;
    toolbars.push_back(std::move(toolbar));
}

// Returns the variant if it exists, otherwise builds it and adds its band without changing what
// the user sees. Asking for the small variant while the large one is in use leaves the new band
// hidden, because ShowVariants shows only the size held in large.
WEX::CToolBar& CToolbarGroup::MakeVariant(int sizeIndex)
{
    if (WEX::CToolBar* made = GetToolbar(sizeIndex)) {
        return *made;
    }
    KV_ASSERT(maker && (sizeIndex == 0 || sizeIndex == 1));
    // Read before the new band is added, since IsShown looks at every band of the group. For the
    // very first variant it is false, so the band stays hidden until a caller shows it.
    const bool shown = IsShown();
    std::unique_ptr<WEX::CToolBar> toolbar = maker(sizeIndex);
    WEX::CToolBar& made = *toolbar;
    AddVariant(std::move(toolbar), bandIds[sizeIndex], sizeIndex);
    ShowVariants(shown);
    return made;
}

WEX::CToolBar* CToolbarGroup::GetToolbar(int sizeIndex) const
{
    const auto found = bySize.find(sizeIndex);
    return found == bySize.end() ? nullptr : found->second;
}

// At most one variant is visible: with large at 1, the group of row 1 hides band 146 and shows
// band 1543. Bands are looked up by id each time because their indexes change when bands are moved
// or inserted.
void CToolbarGroup::ShowVariants(bool visible)
{
    for (const std::unique_ptr<WEX::CToolBar>& toolbar : toolbars) {
        const int band = rebar->IDToIndex(bandOf[toolbar.get()]);
        rebar->ShowBand(band, visible && sizeOf[toolbar.get()] == large);
    }
}

// Asks the rebar itself instead of keeping a flag, so a visibility changed by a restored layout is
// seen. A group without variants counts as hidden.
bool CToolbarGroup::IsShown() const
{
    for (const auto& [toolbar, band] : bandOf) {
        if (rebar->IsBandVisible(rebar->IDToIndex(band))) {
            return true;
        }
    }
    return false;
}

void CToolbarGroup::SetLarge(int sizeIndex)
{
    if (sizeIndex == large) {
        return;
    }
    const bool shown = IsShown();
    // Set before MakeVariant, whose ShowVariants call compares against it. A hidden group changes
    // size too but stays hidden.
    large = sizeIndex;
    if (GetToolbar(sizeIndex) == nullptr && maker) {
        MakeVariant(sizeIndex);
    }
    ShowVariants(shown);
}

void CToolbarGroup::UpdateButtons(WEX::CCmdTarget& target)
{
    // Buttons of a hidden group or of the size not in use are left as they are.
    if (WEX::CToolBar* shown = GetToolbar(large); shown != nullptr && rebar->IsBandVisible(rebar->IDToIndex(bandOf[shown]))) {
        shown->UpdateButtons(target, autoDisable);
    }
}

// ----- Rebar sets ------------------------------------------------------------------------------

CMainReBars::CMainReBars() = default;

CMainReBars::~CMainReBars()
{
    // The toolbars are child windows of the rebar and the groups point to it, so they go first. A
    // rebar passed to AttachRebar is not owned here and survives.
    groups.clear();
    ownedRebar.reset();
}

void CMainReBars::CreateRebar(HWND frame)
{
    KV_ASSERT(rebar == nullptr);
    ownedRebar = std::make_unique<WEX::CReBar>();
    KV_ASSERT(ownedRebar->Create(frame, TopRebarStyle, 0));
    rebar = ownedRebar.get();
}

void CMainReBars::AttachRebar(WEX::CReBar* bar)
{
    KV_ASSERT(rebar == nullptr && bar != nullptr);
    rebar = bar;
}

void CMainReBars::AddGroup(CToolbarGroup* group, int list)
{
    KV_ASSERT(list == LK_Normal || list == LK_Preview);
    std::vector<CListed>& into = list == LK_Normal ? normalGroups : previewGroups;
    // The group is not owned by the list. Its visibility at this moment becomes the wish that
    // Apply works from.
    into.push_back(CListed{group, group->IsShown()});
}

// The shown flag is the wish and survives a mode change: a preview group with shown true is hidden
// in normal mode and returns in preview mode. A group must be in one list only, as the second loop
// would override the first.
void CMainReBars::Apply()
{
    for (CListed& listed : normalGroups) {
        listed.group->ShowVariants(mode == MD_Normal && listed.shown);
    }
    for (CListed& listed : previewGroups) {
        listed.group->ShowVariants(mode == MD_Preview && listed.shown);
    }
}

void CMainReBars::SetMode(int value)
{
    mode = value;
    Apply();
}

void CMainReBars::SetLarge(bool value)
{
    // Kept as well as passed on, because createGroup reads it for groups made later.
    large = value;
    for (std::unique_ptr<CToolbarGroup>& group : groups) {
        group->SetLarge(value ? 1 : 0);
    }
}

// Answers with the wish, not with what is on screen, so a preview group can report true during
// normal mode. A group in neither list is an internal error.
bool CMainReBars::IsGroupShown(const CToolbarGroup* group) const
{
    for (const std::vector<CListed>* list : {&normalGroups, &previewGroups}) {
        for (const CListed& listed : *list) {
            if (listed.group == group) {
                return listed.shown;
            }
        }
    }
    KV_INTERNAL_ERROR();
}

void CMainReBars::SetGroupShown(CToolbarGroup* group, bool shown)
{
    for (std::vector<CListed>* list : {&normalGroups, &previewGroups}) {
        for (CListed& listed : *list) {
            if (listed.group == group) {
                listed.shown = shown;
            }
        }
    }
    Apply();
}

void CMainReBars::RestoreLayout(const KV::CUnicodeString& text)
{
    // The wishes are read back from the bands below. In preview mode the normal groups are hidden
    // and would all be recorded as unwanted.
    KV_ASSERT(mode == MD_Normal);
    KV_ASSERT(rebar != nullptr);
    rebar->RestoreLayout(text);
    for (CListed& listed : normalGroups) {
        listed.shown = listed.group->IsShown();
    }
    // Preview groups are hidden in normal mode, so their bands say nothing about the wish.
    for (CListed& listed : previewGroups) {
        listed.shown = true;
    }
}

KV::CUnicodeString CMainReBars::SaveLayout() const
{
    return rebar == nullptr ? KV::CUnicodeString() : rebar->SaveLayout();
}

void CMainReBars::ShowMenuBar(bool show)
{
    auto* frame = dynamic_cast<WEX::CFrameWindow*>(WEX::CWindow::FromHandle(frameWindow));
    if (frame == nullptr || menuBar == nullptr || show == menuShown) {
        return;
    }
    menuShown = show;
    // The menu bar stays owned here while detached, so it can be put back later.
    frame->SetMenuBar(show ? menuBar.get() : nullptr);
}

CToolbarGroup& CMainReBars::GetGroup(int index)
{
    KV_ASSERT(index >= 0 && index < GetGroupCount());
    return *groups[static_cast<std::size_t>(index)];
}

std::unique_ptr<CToolbarGroup> CMainReBars::createGroup(CMainFrame& frame, int row)
{
    const CToolbarVariants& variants = ToolbarTable[row];
    auto group = std::make_unique<CToolbarGroup>();
    group->SetReBar(rebar);
    // Only the variant of the shown size is made at start: building the other
    // one's buttons, images and boxes doubled the toolbars' share of the
    // start-up. The rebar and the frame outlive the group.
    group->SetVariantMaker(
        [&frame, bar = rebar, &variants](int size) {
            // The table row is captured by reference, which holds because ToolbarTable lives as
            // long as the program.
            return size == 0 ? makeToolbarVariant(frame, bar->GetSafeHwnd(), variants.kind, variants.smallId,
                                   variants.style, variants.smallNormal, variants.smallDisabled)
                             : makeToolbarVariant(frame, bar->GetSafeHwnd(), variants.kind, variants.largeId,
                                   variants.style, variants.largeNormal, variants.largeDisabled);
        },
        static_cast<UINT>(variants.smallId), static_cast<UINT>(variants.largeId));
    const int size = large ? 1 : 0;
    group->SetLarge(size);
    // SetLarge returns at once when the size is unchanged, so the variant may not exist yet. If
    // SetLarge did make it, this call just returns it.
    group->MakeVariant(size);
    group->ShowVariants(true);
    return group;
}

void CMainReBars::CreateTopBars(CMainFrame& frame)
{
    frameWindow = frame.GetSafeHwnd();
    CreateRebar(frameWindow);
    for (int row = 0; row < 4; ++row) {
        groups.push_back(createGroup(frame, row));
        AddGroup(groups.back().get(), row == 3 ? LK_Preview : LK_Normal);
    }
    menuBar = WEX::LoadMenuResource(MainMenuResource);
    if (menuBar != nullptr) {
        frame.SetMenuBar(menuBar.get());
        menuShown = true;
    }
    // Runs after the menu is loaded, since MapImagesToMenu does nothing without one. With large
    // bars this also builds the small variants, which stay hidden.
    for (std::unique_ptr<CToolbarGroup>& group : groups) {
        // The menu shows the small images, whatever size the bars have.
        MapImagesToMenu(group->MakeVariant(0));
    }
    // createGroup left every group visible; this hides the group of row 3 while the mode is
    // normal.
    Apply();
}

void CMainReBars::CreateToolsBars(WEX::CReBar* bar, CMainFrame& frame)
{
    frameWindow = frame.GetSafeHwnd();
    AttachRebar(bar);
    groups.push_back(createGroup(frame, ToolsGroupRow));
    AddGroup(groups.back().get(), LK_Normal);
    groups.back()->DisableAutoDisable();
    Apply();
}

void CMainReBars::MapImagesToMenu(const WEX::CToolBar& toolbar)
{
    if (menuBar == nullptr) {
        return;
    }
    const std::vector<UINT> commands = toolbar.GetButtonCommands();
    const std::vector<QIcon>& images = toolbar.GetImages();
    // Commands and images are paired by position and the shorter list ends the loop: with 10
    // commands and 8 images the last two commands get none.
    for (std::size_t i = 0; i < commands.size() && i < images.size(); ++i) {
        menuBar->MapCommandToImage(commands[i], images[i]);
    }
}

void CMainReBars::UpdateButtons(WEX::CCmdTarget& target)
{
    for (std::unique_ptr<CToolbarGroup>& group : groups) {
        group->UpdateButtons(target);
    }
}
