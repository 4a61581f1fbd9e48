#pragma once
// The properties pane: the property pages that apply to the selection, as
// tabs of one window (CPropertiesWindow over WEX::CTabbedWindow).
//
// The window owns sixteen pages, one per page type, and shows exactly those
// whose block kinds cover the selection's BlockKinds, in type order. Each new
// formatting context of the selection arrives through SetFormatContext, which
// is safe against re-entry: a context that arrives while one is being shown
// is shown right after it (of several, only the last). A page the user
// changed hands the context back through ApplyContext, which applies it to
// the selected blocks unless the window was made read-only (a published page).
//
// The pages themselves are the dialogs library's: it registers a factory
// (RegisterPropertiesPageFactory). Until one is registered every slot holds an
// empty placeholder page titled with its type's name.
#include "Layout/FormatContext.h"
#include "wex/TabbedWindow.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class ILayout;
class CPropertiesWindow;

// Page types: also the tab order. PT_None: no page.
enum TPropertiesPageType {
    PT_General = 0,
    PT_Format = 1,
    PT_Alignment = 2,
    PT_Checkmark = 3,
    PT_EntryField = 4,
    PT_Frame = 5,
    PT_Picture = 6,
    PT_Identifier = 7,
    PT_AnchorStyle = 8,
    PT_Background = 9,
    PT_Date = 10,
    PT_Numeric = 11,
    PT_Hint = 12,
    PT_Field = 13,
    PT_Table = 14,
    PT_Constraints = 15,
    PT_Count = 16,
    PT_None = 16,
};

// One property page as the window drives it.
class IPropertiesPage {
public:
    virtual ~IPropertiesPage() = default;
    // Creates the page's window as a child of the properties window; false on failure.
    virtual bool CreatePage(HWND parent) = 0;
    // The page's window; null before CreatePage and after DestroyPage.
    virtual HWND GetPageWindow() const = 0;
    // Shows the context (the page keeps a reference).
    virtual void SetFormatContext(CFormatContext* context) = 0;
    // Destroys the page's window (what WM_CLOSE does to a page).
    virtual void DestroyPage() = 0;
};

// Makes the page of a type for a window on a page layout.
class IPropertiesPageFactory {
public:
    virtual ~IPropertiesPageFactory() = default;
    virtual std::unique_ptr<IPropertiesPage> CreatePropertiesPage(int type, ILayout* layout, bool readOnly,
        CPropertiesWindow& window) = 0;
};
// Registers the factory (not owned; null: placeholders again).
void RegisterPropertiesPageFactory(IPropertiesPageFactory* factory);
// The registered factory; null while none is.
IPropertiesPageFactory* GetPropertiesPageFactory();

// Whether a page of the type applies to a selection of these kinds (bits of
// GetBlockKindMask): the kinds share a bit with the page's set and have none
// outside it. A type outside 0 to 15 is an internal error.
bool PropertiesPageApplies(int type, std::uint32_t kinds);

class CPropertiesWindow : public WEX::CTabbedWindow {
public:
    // Applies a context's changed attributes to the selection.
    using TApplyHandler = std::function<void(CFormatContext* context, const CFormatMask& changed)>;
    static constexpr UINT ID_HIDE_PROPERTIES_PANE = 40417;
    static constexpr int AcceleratorResource = 1594;

    // Constructs the sixteen pages for the layout (null is an internal error)
    // and creates the window as a child of parent.
    CPropertiesWindow(HWND parent, ILayout* layout, bool readOnly);
    ~CPropertiesWindow() override;

    void SetApplyHandler(TApplyHandler handler) { applyHandler = std::move(handler); }
    // Shows the pages for the context (null: none), re-entry safe.
    void SetFormatContext(CFormatContext* context);
    // A page changed the context: the changed attributes go to the selection
    // unless the window is read-only.
    void ApplyContext(const CFormatMask& changed);
    // A key message offered by a page before the page handles it: the pane's
    // keys (accelerator resource 1594) send their command to the main window,
    // then Ctrl+Tab and Ctrl+Shift+Tab step through the tabs. Whether a key
    // was taken.
    bool TranslateAccelerators(const MSG* message);

    // The type of the active tab's page; PT_None without tabs.
    int GetActivePageType() const;
    // Activates the tab of the type (the first tab when there is none of it);
    // the tab activated, -1 without tabs.
    int ActivatePageOfType(int type);
    // The tab of the type; -1 when it has none.
    int FindTabOfType(int type) const;

    bool IsReadOnly() const { return readOnly; }
    ILayout* GetLayout() const { return layout; }
    CFormatContext* GetContext() const { return context.Ptr(); }
    IPropertiesPage* GetPage(int type) const;
    // Shows (re)drawn since construction: a count for tests of the re-entry rule.
    int GetShowCount() const { return showCount; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    void showPagesFor(CFormatContext* shown);
    // Shows or hides one page; true when its tab came or went.
    bool showPage(int type, bool shown);
    int pageTypeOfTab(int index) const;
    void OnHidePane();
    void OnUpdateHidePane(WEX::CCmdUI* ui);

    bool readOnly;
    ILayout* layout;
    KV::CPtr<CFormatContext> context;
    bool busy = false;
    KV::CPtr<CFormatContext> pending;
    bool hasPending = false;
    std::array<std::unique_ptr<IPropertiesPage>, PT_Count> pages;
    TApplyHandler applyHandler;
    int showCount = 0;
    struct CPaneKey {
        UINT key;
        bool control, shift, alt;
        UINT command;
    };
    std::vector<CPaneKey> paneKeys;
};
