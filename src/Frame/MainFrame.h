#pragma once
// The main frame: the one top-level window of the application. It opens where
// the settings last saw it (CMainFrameSettings), records its place and show
// state back into the settings record when it is destroyed, and offers the
// commands it does not handle to the application. The panes, bars and views
// that fill it come with the editing view.
#include "wex/Frame.h"

class CMainFrame : public WEX::CFrameWindow {
public:
    // Creates the frame, hidden, over the stored rectangle (the screen when the
    // stored one is unusable) with the application's title.
    bool Create();
    // Writes the frame's normal rectangle and its show state into
    // GetShellSettings()->MainFrame; the settings file is written at exit.
    void SaveWindowState();

    // The frame's own rows first, then the application's.
    bool OnCmdMsg(UINT id, UINT code, void* extra, const WEX::CMessageMapEntry** found) override;

    // Records the window state before the frame goes.
    void OnDestroyFrame() override;
};
