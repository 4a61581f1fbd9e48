// The frame that plays the main frame for the combo box tests.
#include "TargetFrame.h"

// Maps five registered messages to handlers that either record what a combo box sent or answer
// from values the test has set. Make has to succeed first, since it creates the window that
// receives them and the toolbar the boxes are placed on. The parameters carry addresses in the
// sender's memory, so the handlers copy what they keep.
WEX_BEGIN_MESSAGE_MAP(CTargetFrame, WEX::CFrameWindow)
    WEX::OnRegisteredMessage<&CTargetFrame::OnChangeFontName>(ZENT_WM_CHANGEFONTNAME),
    WEX::OnRegisteredMessage<&CTargetFrame::OnChangeFontSize>(ZENT_WM_CHANGEFONTSIZE),
    WEX::OnRegisteredMessage<&CTargetFrame::OnQueryTarget>(ZENT_WM_QUERYTARGET),
    WEX::OnRegisteredMessage<&CTargetFrame::OnGetScaleList>(WM_GETSCALELIST),
    WEX::OnRegisteredMessage<&CTargetFrame::OnScaleChanged>(WM_SCALECHANGED),
WEX_END_MESSAGE_MAP()

bool CTargetFrame::Make()
{
    const RECT place{100, 100, 700, 400};
    // The toolbar needs the frame's handle as its parent, so it is created second and skipped if
    // the frame fails.
    if (!CreateFrame(u"Target", WS_OVERLAPPEDWINDOW, &place) ||
        !toolBar.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 600, 30}, GetSafeHwnd(), 1)) {
        return false;
    }
    const TBBUTTON buttons[] = {
        {0, 100, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
        {0, static_cast<int>(ID_FONT_NAME), TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
        {0, static_cast<int>(ID_FONT_SIZE), TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
        {0, static_cast<int>(ID_SCALE), TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
    };
    toolBar.AddButtons(4, buttons);
    return ShowActive(GetSafeHwnd());
}

LRESULT CTargetFrame::OnChangeFontName(WPARAM face, LPARAM)
{
    faces.emplace_back(reinterpret_cast<const char16_t*>(face));
    return 0;
}

LRESULT CTargetFrame::OnChangeFontSize(WPARAM size, LPARAM)
{
    sizes.push_back(static_cast<int>(size));
    return 0;
}

LRESULT CTargetFrame::OnQueryTarget(WPARAM id, LPARAM enabled)
{
    queried.push_back(static_cast<UINT>(id));
    // At -1 the sender's byte stays as it was; 0 or more overwrites that one byte.
    if (enabledAnswer >= 0) {
        *reinterpret_cast<BYTE*>(enabled) = static_cast<BYTE>(enabledAnswer);
    }
    return 0;
}

LRESULT CTargetFrame::OnGetScaleList(WPARAM list, LPARAM)
{
    // The sender owns the list. Scales are appended without emptying it first.
    auto& scaleList = *reinterpret_cast<CScaleList*>(list);
    for (const CScale& scale : offered) {
        scaleList.Add(scale);
    }
    return 0;
}

LRESULT CTargetFrame::OnScaleChanged(WPARAM scale, LPARAM)
{
    scales.push_back(*reinterpret_cast<const CScale*>(scale));
    return 0;
}
