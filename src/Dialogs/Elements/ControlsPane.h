#pragma once
// Panes of light-weight controls without windows of their own: static texts,
// captions, text buttons, icon-and-text buttons and icon buttons, which the
// pane owns, lays out (a vertical list or a flow of icons that wraps into
// rows and scrolls), paints, hit-tests and highlights. Exactly one clickable
// control is selected at a time, like a group of radio buttons; a click is
// posted to the notification window as "WM_ControlsPaneControlSelected"
// (wParam: the clicked control's id, lParam: the id selected before, 0 for
// none) before the selection changes.
//
// Control rectangles are in the pane's layout coordinates: client
// coordinates plus the scroll position. Violated preconditions (null
// control, font or image list, an empty icon rectangle, an index out of
// range, an unknown id for EnsureVisible) are internal errors.
#include "kv/Array.h"
#include "kv/Geometry.h"
#include "kv/String.h"
#include "wex/Frame.h"
#include "wex/Gdi.h"
#include "wex/Scrolling.h"
#include "wex/ToolTip.h"

extern const UINT WM_ControlsPaneControlSelected;

class CBaseControlsPane;

class CBaseControl {
public:
    CBaseControl(CBaseControlsPane* owner, int id);
    virtual ~CBaseControl() = default;
    CBaseControl(const CBaseControl&) = delete;
    CBaseControl& operator=(const CBaseControl&) = delete;

    int GetId() const { return id; }
    const KV::CRect& GetRect() const { return rect; }
    CBaseControlsPane* GetOwner() const { return owner; }

    // Stores a different rectangle and invalidates the control.
    virtual void SetRect(const KV::CRect& rect);
    // The height the control wants for the width (the panes pass 0).
    virtual int GetHeight(int width) const = 0;
    virtual bool IsHot() const { return hot; }
    virtual void SetHot(bool on);
    virtual bool IsEnabled() const { return enabled; }
    virtual void SetEnabled(bool on);
    virtual bool IsChecked() const { return checked; }
    virtual void SetChecked(bool on);
    // The control's place in the pane and its parent, to be painted again.
    virtual void Invalidate();
    // The same, painted at once.
    virtual void Redraw();
    void Draw(HDC dc) { DrawImpl(dc); }
    virtual HCURSOR GetCursor() const = 0;
    // Hot when the mouse is over the control in its pane.
    virtual void UpdateHover();

protected:
    virtual void DrawImpl(HDC dc) = 0;
    // The rectangle in the pane's client coordinates.
    KV::CRect ClientRect() const;

private:
    CBaseControlsPane* owner;
    int id;
    KV::CRect rect;
    bool hot = false;
    bool enabled = true;
    bool checked = false;
};

// Words wrapped into lines over a text rectangle, drawn over what lies below.
class CBaseTextContainer {
public:
    explicit CBaseTextContainer(CBaseControl& control) : control(control) {}
    virtual ~CBaseTextContainer() = default;

    void SetFont(HFONT font);
    HFONT GetFont() const { return font; }
    // Splits the text into words at spaces and wraps them; a font must be set.
    void SetText(const KV::CUnicodeString& text);
    void SetTextRect(const KV::CRect& rect);
    const KV::CArray<KV::CUnicodeString>& GetLines() const { return lines; }
    const KV::CArray<KV::CRect>& GetLineRects() const { return lineRects; }
    // The height of a line: the extent of one space, plus 4.
    int GetLineHeight() const;
    virtual COLORREF GetTextColor() const = 0;

protected:
    void Wrap();
    void DrawLines(HDC dc) const;
    // The text colour of a control: grey when disabled, blue when hot.
    static COLORREF TextColorOf(const CBaseControl& control);

private:
    SIZE Measure(const KV::CUnicodeString& text) const;

    CBaseControl& control;
    HFONT font = nullptr;
    KV::CRect textRect;
    KV::CArray<KV::CUnicodeString> words;
    KV::CArray<KV::CUnicodeString> lines;
    KV::CArray<KV::CRect> lineRects;
};

// The rounded hover and selection highlight of buttons.
class CBaseButtonContainer {
public:
    explicit CBaseButtonContainer(CBaseControl& control) : control(control) {}
    virtual ~CBaseButtonContainer() = default;
    // Draws the highlight of the control's state (nothing unless checked or
    // hot); depth is the target's bits per pixel (8 or fewer: a flat fill),
    // -1 for the device context's own.
    void DrawHighlight(HDC dc, int depth = -1) const;

private:
    CBaseControl& control;
};

// One image of an image list, centred in an icon rectangle.
class CBaseIconContainer {
public:
    explicit CBaseIconContainer(CBaseControl& control) : control(control) {}
    virtual ~CBaseIconContainer() = default;
    // The list stays the caller's; null is an internal error.
    void SetImage(const WEX::CImageList* images, int index);
    void SetIconRect(const KV::CRect& rect);
    SIZE GetIconSize() const { return iconSize; }
    const KV::CRect& GetIconRect() const { return iconRect; }

protected:
    void DrawIcon(HDC dc) const;

private:
    CBaseControl& control;
    const WEX::CImageList* images = nullptr;
    int index = -1;
    SIZE iconSize{0, 0};
    KV::CRect iconRect;
};

class CStaticTextControl : public CBaseControl, public CBaseTextContainer {
public:
    explicit CStaticTextControl(CBaseControlsPane* owner, const KV::CUnicodeString& text = KV::CUnicodeString());
    void SetRect(const KV::CRect& rect) override;
    int GetHeight(int width) const override;
    bool IsHot() const override { return false; }
    void SetHot(bool) override {}
    bool IsChecked() const override { return false; }
    void UpdateHover() override {}
    HCURSOR GetCursor() const override;
    COLORREF GetTextColor() const override { return TextColorOf(*this); }

protected:
    void DrawImpl(HDC dc) override;
    virtual void DrawBackground(HDC) {}
};

class CCaptionTextControl : public CStaticTextControl {
public:
    explicit CCaptionTextControl(CBaseControlsPane* owner);
    void SetRect(const KV::CRect& rect) override;
    int GetHeight(int width) const override;

protected:
    void DrawBackground(HDC dc) override;
};

class CTextButtonControl : public CBaseControl, public CBaseTextContainer, public CBaseButtonContainer {
public:
    CTextButtonControl(CBaseControlsPane* owner, int id, const KV::CUnicodeString& text = KV::CUnicodeString());
    void SetRect(const KV::CRect& rect) override;
    int GetHeight(int width) const override;
    HCURSOR GetCursor() const override;
    COLORREF GetTextColor() const override { return TextColorOf(*this); }

protected:
    void DrawImpl(HDC dc) override;
};

class CIconTextButtonControl : public CBaseControl,
                               public CBaseTextContainer,
                               public CBaseButtonContainer,
                               public CBaseIconContainer {
public:
    CIconTextButtonControl(CBaseControlsPane* owner, int id, const KV::CUnicodeString& text = KV::CUnicodeString());
    void SetRect(const KV::CRect& rect) override;
    int GetHeight(int width) const override;
    HCURSOR GetCursor() const override;
    COLORREF GetTextColor() const override { return TextColorOf(*this); }
    void SetTipText(const KV::CUnicodeString& text);
    const WEX::CToolTipCtrl& GetToolTip() const { return toolTip; }

protected:
    void DrawImpl(HDC dc) override;

private:
    void RegisterTip();

    WEX::CToolTipCtrl toolTip;
    KV::CUnicodeString tipText;
};

class CIconButtonControl : public CBaseControl, public CBaseButtonContainer, public CBaseIconContainer {
public:
    CIconButtonControl(CBaseControlsPane* owner, int id);
    void SetRect(const KV::CRect& rect) override;
    int GetHeight(int width) const override;
    HCURSOR GetCursor() const override;

protected:
    void DrawImpl(HDC dc) override;
};

class CBaseControlsPane : public WEX::CFrameWindow, public WEX::CScrolling {
public:
    CBaseControlsPane() = default;
    ~CBaseControlsPane() override;

    // The pane as a child of the parent, which becomes the notification window.
    bool Create(HWND parent, DWORD exStyle, DWORD style, const RECT& rect);
    void SetNotificationWindow(HWND window) { notificationWindow = window; }
    HWND GetNotificationWindow() const { return notificationWindow; }
    // Takes the control over (null is an internal error) and lays out again.
    void AddControl(CBaseControl* control);
    int GetControlCount() const { return controls.Size(); }
    CBaseControl* GetControl(int index) const { return controls[index]; }
    // Selects the first control with the id, posting nothing; -1 when none has it.
    int SelectById(int id);
    // The control at the index becomes the selected one when it can be checked.
    void Select(int index);
    CBaseControl* GetSelected() const { return selected; }
    // Scrolls so that the control with the id is inside the client area.
    virtual void EnsureVisible(int id);
    virtual void RecalcLayout() = 0;
    // The scroll position, for conversions to and from layout coordinates.
    POINT GetScrollPosition() const { return GetScrollOffset(); }

    void OnIdleUpdate() override;

    WEX_DECLARE_MESSAGE_MAP()

protected:
    KV::CRect ClientRect() const;
    // Before the controls are painted: the area (layout coordinates) to
    // paint. The pane leaves what lies under it by default.
    virtual void EraseBackground(HDC dc, const KV::CRect& area) {}

private:
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnSize(WPARAM, LPARAM);
    bool OnSetCursor(WPARAM, LPARAM hitTest);
    bool OnLeftButtonDown(WPARAM, LPARAM);
    bool OnLeftButtonUp(WPARAM, LPARAM point);

    KV::CArray<CBaseControl*> controls;
    HWND notificationWindow = nullptr;
    CBaseControl* selected = nullptr;
};

// One control under the other, each as high as it asks, 2 pixels apart.
class CListControlsPane : public CBaseControlsPane {
public:
    void RecalcLayout() override;
};

// Icon buttons flowing into rows (cells 1.2 times the icon), other controls
// a row of their own; scrolls up and down when the rows are taller than the pane.
class CIconsControlsPane : public CBaseControlsPane {
public:
    void RecalcLayout() override;

private:
    // Places the controls in rows of the width; the bottom of the last row.
    int layOut(const KV::CRect& client, int width);
};
