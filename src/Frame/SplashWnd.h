#pragma once
// The window that stands on the screen while the program starts: the
// start-up picture (bitmap 117) in a frameless window centred on the primary
// screen. It lives on the stack of start-up and goes before the start window
// opens or once a file was opened; the printing modes never show it.
#include "wex/Window.h"

class CSplashWnd : public WEX::CWindow {
public:
    ~CSplashWnd() override;

    // Loads the picture, creates the window with the title as its text,
    // centred on the primary screen, and shows it at once.
    bool Create(const KV::CUnicodeString& title);
    // The place a window of the size takes on the screen: centred, halves
    // rounded down.
    static RECT CenteredOnScreen(int width, int height);
};
