#pragma once
// A frame that plays the application's main frame for the toolbar combo
// boxes: a toolbar with the font name, font size and zoom buttons, and a
// record of what the boxes tell it and ask it.
#include "../../platform/win/WidgetTest.h"

#include "Shared/FontCombo.h"
#include "Shared/UnSup/ScaleCombo.h"

#include <string>
#include <vector>

constexpr UINT ID_SCALE = 40060;
constexpr UINT ID_FONT_NAME = 40064;
constexpr UINT ID_FONT_SIZE = 40065;

class CTargetFrame : public WEX::CFrameWindow {
public:
    // Makes the frame with its toolbar, shown and active.
    bool Make();

    WEX::CToolBar toolBar;
    std::vector<std::u16string> faces;
    std::vector<int> sizes;
    std::vector<CScale> scales;
    std::vector<UINT> queried;
    // The answer to the idle query: -1 leaves the default.
    int enabledAnswer = -1;
    CScaleList offered;

    WEX_DECLARE_MESSAGE_MAP()

private:
    LRESULT OnChangeFontName(WPARAM face, LPARAM);
    LRESULT OnChangeFontSize(WPARAM size, LPARAM);
    LRESULT OnQueryTarget(WPARAM id, LPARAM enabled);
    LRESULT OnGetScaleList(WPARAM list, LPARAM);
    LRESULT OnScaleChanged(WPARAM scale, LPARAM);
};
