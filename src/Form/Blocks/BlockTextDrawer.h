#pragma once
// The text engine's drawer behind the block kinds' measuring interface
// (TextDrawerServices.h). The layouts of the texts measured last are kept:
// measuring a text again at the same resolution in the same region reuses
// its layout, which the text engine keeps valid by itself (it listens to the
// text and lays out again only after a change of the text or its formats).
#include "Form/Blocks/TextDrawerServices.h"

#include "kv/Object.h"

#include <vector>

class CTextDrawer;

class CBlockTextDrawer : public IBlockTextDrawer {
public:
    CBlockTextDrawer();
    ~CBlockTextDrawer();
    CBlockTextDrawer(const CBlockTextDrawer&) = delete;
    CBlockTextDrawer& operator=(const CBlockTextDrawer&) = delete;

    void GetOccupiedRegion(CFormatedText* text, int resolution, const CRegion& region, CRegion& occupied) override;
    void GetClusterRects(CFormatedText* text, int resolution, const CRegion& region, CTextPieces& pieces,
        bool perCluster) override;

    // How many layouts are kept (the ones used last).
    static constexpr std::size_t KeptLayouts = 16;

private:
    struct CKept {
        CFormatedText* text; // kept alive by the drawer
        int resolution;
        CRegion region;
        KV::CPtr<CTextDrawer> drawer;
    };
    // The drawer of the text at the resolution in the region: a kept one
    // (moved to the front) or a new one (dropping the one used longest ago).
    CTextDrawer& DrawerFor(CFormatedText* text, int resolution, const CRegion& region);

    // Most recently used first.
    std::vector<CKept> kept;
};

// Registers one process-wide CBlockTextDrawer. The program calls it once at
// start-up; tests that want real measuring may call it too (a GUI application
// must exist, since fonts are measured).
void RegisterTextEngineDrawer();
