#pragma once
// The display settings the page view reads ("Shell\Options\Appearance").
//
// The shell keeps them; it registers a source at start-up. Until it does, the
// view sees the shell's defaults.
#include "win/WinTypes.h"

struct CPageViewSettings {
    bool hasGrid = true;              // "HasGrid": points snap to the grid
    bool isGridVisible = true;        // "IsGridVisible"
    int gridWidth = 100;              // "GridWidth", hundredths of a millimetre
    int gridHeight = 100;             // "GridHeight", hundredths of a millimetre
    bool hasRulers = true;            // "HasRulers"
    bool showAlignRulers = true;      // "ShowAlignRullers"
    bool autoSnapRulerToBlocks = false; // "AutoSnapRulerToBlocks"
    COLORREF alignRulerColor = 3297470; // "AlignRulerColor": (190, 80, 50)
    bool areMarginsVisible = true;    // "AreMarginsVisible"
    COLORREF marginsColor = 0xFF0000; // "MarginsColor"
};

class IPageViewSettingsSource {
public:
    virtual ~IPageViewSettingsSource() = default;
    virtual CPageViewSettings GetPageViewSettings() const = 0;
};

// The source in use (null: the defaults); the caller keeps it alive.
void RegisterPageViewSettings(IPageViewSettingsSource* source);
CPageViewSettings GetPageViewSettings();
