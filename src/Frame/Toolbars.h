#pragma once
// The main frame's toolbars. Every toolbar comes in two variants, with small
// and with large buttons (a CToolbarGroup); only the variant of the
// "LargeToolButtons" size shows, and a variant is made when first needed. A CMainReBars holds the groups of one rebar and shows them by
// the user's choice and by the mode (normal or preview), saves and restores
// the band layout, and for the top rebar holds the menu bar, whose items show
// the toolbar images of their commands. CFormatToolbar carries the font name
// and size boxes.
//
//   group      small: id, bitmaps   large: id, bitmaps   list
//   top 0      102: 1565, 1566      1547: 1574, 1575     normal (standard, with the zoom box)
//   top 1      146: 1558, 1559      1543: 1567, 1568     normal (arrangement)
//   top 2      104: 1560, 1562      1549: 1569, 1570     normal (format, with the font boxes)
//   top 3      105: 1576, 1577      1551: 1578, 1579     preview
//   tools      103: 1563, 1564       149: 1571, 1573     normal (vertical, on the container view)
#include "Shared/FontCombo.h"
#include "wex/Menu.h"
#include "wex/ReBar.h"
#include "wex/ToolBar.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CMainFrame;

class CFormatToolbar : public WEX::CToolBar {
public:
    static constexpr UINT ID_FONT_NAME = 40064;
    static constexpr UINT ID_FONT_SIZE = 40065;

    // WM_CREATE: 0 on success, -1 on failure.
    LRESULT OnCreate(WPARAM, LPARAM);
    // The boxes tell the target (the page view) what the user chose; they
    // stand over the buttons of 40064 and 40065, the name box disabled until
    // the view's update fills it.
    void SetupBoxes(HWND target);
    CFontNameComboBox& GetFontNameBox() { return fontName; }
    CFontSizeComboBox& GetFontSizeBox() { return fontSize; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    CFontNameComboBox fontName;
    CFontSizeComboBox fontSize;
};

class CToolbarGroup {
public:
    CToolbarGroup() = default;
    ~CToolbarGroup();
    CToolbarGroup(const CToolbarGroup&) = delete;
    CToolbarGroup& operator=(const CToolbarGroup&) = delete;

    using CVariantMaker = std::function<std::unique_ptr<WEX::CToolBar>(int sizeIndex)>;

    void SetReBar(WEX::CReBar* bar) { rebar = bar; }
    // How the variant of a size (0 small, 1 large) is made, and its band id.
    void SetVariantMaker(CVariantMaker maker, UINT smallBandId, UINT largeBandId);
    // Adds the toolbar (owned) as a band of the rebar, its id the band id;
    // size index 0 small, 1 large. A variant added beside the other one of
    // the group shares its row.
    void AddVariant(std::unique_ptr<WEX::CToolBar> toolbar, UINT bandId, int sizeIndex);
    // The variant of the size, made by the maker when there is none yet
    // (hidden unless it is the group's shown size).
    WEX::CToolBar& MakeVariant(int sizeIndex);
    // Shows the band of the variant of the group's size when visible, hides the others.
    void ShowVariants(bool visible);
    // Some band of the group is visible.
    bool IsShown() const;
    // Makes the variant of the size when there is none.
    void SetLarge(int sizeIndex);
    int GetLarge() const { return large; }
    WEX::CToolBar* GetSmallToolbar() const { return GetToolbar(0); }
    // Null while the variant of the size is not made.
    WEX::CToolBar* GetToolbar(int sizeIndex) const;
    // Buttons without a command handler stay enabled.
    void DisableAutoDisable() { autoDisable = false; }
    void UpdateButtons(WEX::CCmdTarget& target);

private:
    WEX::CReBar* rebar = nullptr;
    CVariantMaker maker;
    UINT bandIds[2] = {0, 0};
    std::vector<std::unique_ptr<WEX::CToolBar>> toolbars;
    std::map<int, WEX::CToolBar*> bySize;
    std::map<WEX::CToolBar*, int> sizeOf;
    std::map<WEX::CToolBar*, UINT> bandOf;
    int large = 0;
    bool autoDisable = true;
};

class CMainReBars {
public:
    enum TList { LK_Normal = 0, LK_Preview = 1 };
    enum TMode { MD_Normal = 0, MD_Preview = 1 };
    static constexpr int MenuBarBand = 101;

    CMainReBars();
    ~CMainReBars();
    CMainReBars(const CMainReBars&) = delete;
    CMainReBars& operator=(const CMainReBars&) = delete;

    // A new rebar on the frame, owned.
    void CreateRebar(HWND frame);
    // A rebar of another window (not owned).
    void AttachRebar(WEX::CReBar* bar);
    WEX::CReBar* GetRebar() const { return rebar; }
    void AddGroup(CToolbarGroup* group, int list);
    void SetMode(int value);
    int GetMode() const { return mode; }
    // Called before the bars are made, only that size's variants are made.
    void SetLarge(bool value);
    bool IsLarge() const { return large; }
    bool IsGroupShown(const CToolbarGroup* group) const;
    void SetGroupShown(CToolbarGroup* group, bool shown);
    void Apply();
    // Only in normal mode; afterwards each normal group is shown as its bands
    // are, each preview group is marked shown.
    void RestoreLayout(const KV::CUnicodeString& text);
    KV::CUnicodeString SaveLayout() const;
    // Preview mode runs without a menu bar.
    void ShowMenuBar(bool show);
    bool IsMenuBarShown() const { return menuShown; }
    WEX::CMenuWindow* GetMenuBar() const { return menuBar.get(); }
    CToolbarGroup& GetGroup(int index);
    int GetGroupCount() const { return static_cast<int>(groups.size()); }

    // The top set: the rebar, groups 0 to 3 and the menu bar (menu 101).
    void CreateTopBars(CMainFrame& frame);
    // The tools set on the container view's rebar.
    void CreateToolsBars(WEX::CReBar* bar, CMainFrame& frame);
    // The toolbar's images on the menu items of their commands.
    void MapImagesToMenu(const WEX::CToolBar& toolbar);
    void UpdateButtons(WEX::CCmdTarget& target);

private:
    std::unique_ptr<CToolbarGroup> createGroup(CMainFrame& frame, int index);

    WEX::CReBar* rebar = nullptr;
    std::unique_ptr<WEX::CReBar> ownedRebar;
    struct CListed {
        CToolbarGroup* group;
        bool shown;
    };
    std::vector<CListed> normalGroups;
    std::vector<CListed> previewGroups;
    int mode = MD_Normal;
    bool large = false;
    std::vector<std::unique_ptr<CToolbarGroup>> groups;
    std::unique_ptr<WEX::CMenuWindow> menuBar;
    HWND frameWindow = nullptr;
    bool menuShown = false;
};
