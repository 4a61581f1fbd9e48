#pragma once
// The text engine's drawer behind the block kinds' measuring interface
// (TextDrawerServices.h): every question lays the text out afresh with a
// CTextDrawer (TextLayout/TextDrawer.h) made for it and dropped afterwards.
#include "Form/Blocks/TextDrawerServices.h"

class CBlockTextDrawer : public IBlockTextDrawer {
public:
    void GetOccupiedRegion(CFormatedText* text, int resolution, const CRegion& region, CRegion& occupied) override;
    void GetClusterRects(CFormatedText* text, int resolution, const CRegion& region, CTextPieces& pieces,
        bool perCluster) override;
};

// Registers one process-wide CBlockTextDrawer. The program calls it once at
// start-up; tests that want real measuring may call it too (a GUI application
// must exist, since fonts are measured).
void RegisterTextEngineDrawer();
