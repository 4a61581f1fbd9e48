#pragma once
// The page tab strip: a self-drawn control with one tab per page of the form,
// two scroll arrows at its right end and an optional new-tab pseudo-tab after
// the last tab.
//
// The strip keeps its tabs (value, text, tooltip, image), lays them out in one
// row from the first visible tab, keeps the current tab in sight and tells its
// parent about presses and clicks through WM_NOTIFY (NMTABSTRIP). A text wider
// than 30 average characters is shortened with an ellipsis in its middle and
// gets a tooltip with the whole text. Coordinates are client pixels.
//
// CDragAnDropTabControl adds reordering: a tab dragged onto another moves
// there and the parent gets WM_DragAnDropTabControl_TabDroped (low word: the
// dragged tab, high word: where it was dropped). The drop marker, a 10-pixel
// frame around the target tab, is drawn by the next paint.
#include "wex/Window.h"

#include <vector>

class QFont;
class QFontMetrics;
class QPainter;
class QWidget;

// Notification codes of the strip.
constexpr UINT TCN_TABPRESSED = static_cast<UINT>(-560);
constexpr UINT TCN_TABCLICKED = static_cast<UINT>(-561);
constexpr UINT TCN_TABRELEASED = static_cast<UINT>(-562);
constexpr UINT TCN_BUTTONCOMMAND = static_cast<UINT>(-551);
// The item TCN_BUTTONCOMMAND carries when the new-tab pseudo-tab was pressed.
constexpr int TabNewTabItem = -5;

// WM_NOTIFY's record: the header, the mouse message (for TCN_BUTTONCOMMAND:
// the item), the point and the tab.
struct NMTABSTRIP {
    NMHDR hdr;
    int message;
    int x;
    int y;
    int tab;
};

namespace WEX_Old {

struct CTabItem {
    int value = 0;
    KV::CUnicodeString text;
    KV::CUnicodeString displayText;
    KV::CUnicodeString tooltip;
    int image = -1;
    bool visible = true;
    RECT tabRect{};
    RECT textRect{};
    RECT imageRect{};
};

class CTabControl : public WEX::CWindow {
public:
    // Style bits.
    static constexpr DWORD TS_Bottom = 0x001;
    static constexpr DWORD TS_NewTab = 0x400;
    // Field masks of SetTab.
    static constexpr UINT TM_Value = 1;
    static constexpr UINT TM_Text = 2;
    static constexpr UINT TM_Tooltip = 4;
    static constexpr UINT TM_Image = 8;
    // The value of the new-tab pseudo-tab.
    static constexpr int NewTabValue = 103;
    // Commands of the arrows.
    static constexpr UINT ID_ScrollLeft = 100;
    static constexpr UINT ID_ScrollRight = 101;
    // Widest text, in average character widths.
    static constexpr int TextLimit = 30;
    static constexpr int ArrowSize = 16;

    CTabControl() = default;
    ~CTabControl() override;

    // Creates the strip (control id 1001) with the new-tab pseudo-tab shown.
    bool Create(const RECT& rect, HWND parent, UINT id = 1001);

    // Index 0..count; an index outside is an internal error.
    void InsertTab(int index, int value, const KV::CUnicodeString& text, int image = -1,
        const KV::CUnicodeString& tooltip = KV::CUnicodeString());
    void DeleteTab(int index);
    // All tabs but the new-tab pseudo-tab.
    void DeleteAllTabs();
    int GetTabCount() const { return static_cast<int>(tabs.size()); }
    // Tabs that stand for pages (the pseudo-tab not counted).
    int GetPageTabCount() const { return GetTabCount() - (HasNewTab() ? 1 : 0); }
    const CTabItem& GetTab(int index) const;
    // The tab's position among the visible tabs, -1 when hidden.
    int GetVisiblePosition(int index) const;
    void SetTab(int index, UINT mask, int value, const KV::CUnicodeString& text,
        const KV::CUnicodeString& tooltip = KV::CUnicodeString(), int image = -1);
    // -1 for none; any other index outside the list is an internal error.
    int SetCurSel(int index);
    int GetCurSel() const { return currentTab; }
    void SetTabVisible(int index, bool visible);
    void MoveTab(int from, int to);
    // The tab under a client point, -1 over no tab, the pseudo-tab or the arrows.
    int HitTest(POINT point) const;
    void ShowNewTab(bool shown);
    bool HasNewTab() const { return (styleBits & TS_NewTab) != 0; }
    void SetNewTabText(const KV::CUnicodeString& text, const KV::CUnicodeString& tooltip);
    // Lays out again keeping the current tab in sight.
    void UpdateLayout();
    int GetFirstVisible() const { return firstVisible; }
    int GetLastVisible() const { return lastVisible; }
    bool IsLastClipped() const { return lastClipped; }
    int GetHotTab() const { return hotTab; }
    int GetPressedTab() const { return pressedTab; }
    bool IsLeftArrowEnabled() const;
    bool IsRightArrowEnabled() const;
    // The strip's own client height.
    int GetStripHeight() const;

    // Draws the strip (the widget's paint).
    virtual void Paint(QPainter& painter);
    // The tooltip for a client point (empty: none).
    KV::CUnicodeString GetToolTipAt(POINT point) const;

    void OnIdleUpdate() override;

    WEX_DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnCancelMode(WPARAM wParam, LPARAM lParam);
    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnSettingChange(WPARAM wParam, LPARAM lParam);
    void OnScrollLeft();
    void OnScrollRight();
    // The hot tab follows the pointer.
    void updateHot(POINT point);
    void notify(UINT code, int message, POINT point, int tab);
    bool hasCapture() const;
    void invalidate() { Invalidate(false); }

    std::vector<CTabItem> tabs;
    DWORD styleBits = 0;
    int currentTab = -1;
    int firstVisible = 0;
    int lastVisible = -1;
    bool lastClipped = false;
    int pressedTab = -1;
    int hotTab = -1;

private:
    void recalcLayout();
    void layoutTabs();
    // The font the tab's text is drawn and measured in.
    QFont tabFont(int index) const;
    void fitText(CTabItem& tab, const QFontMetrics& metrics) const;
    int arrowsLeft() const;
    void updateArrows();
    QWidget* widget() const;

    int A = 0;
    int B = 0;
    int H = 0;
    int imageWidth = 0;
    int imageHeight = 0;
    QWidget* leftArrow = nullptr;
    QWidget* rightArrow = nullptr;
};

} // namespace WEX_Old

class CDragAnDropTabControl : public WEX_Old::CTabControl {
public:
    // Switching drag off during a drag ends it without a drop.
    void SetDragEnabled(bool enabled);
    bool IsDragEnabled() const { return dragEnabled; }
    bool IsDragging() const { return dragging; }
    // The drop marker the next paint draws (empty: none).
    RECT GetDropMarker() const { return marker; }

    void Paint(QPainter& painter) override;
    void OnIdleUpdate() override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    LRESULT OnDragButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnDragMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnDragButtonUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnDragKeyDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnDragCancelMode(WPARAM wParam, LPARAM lParam);
    void feedback(POINT point);
    void endDrag();
    int targetAt(POINT point) const;

    bool dragEnabled = true;
    bool dragging = false;
    bool pressed = false;
    RECT marker{};
    POINT pressPoint{};
    HCURSOR savedCursor = nullptr;
};
