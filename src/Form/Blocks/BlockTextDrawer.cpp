// The block kinds' text measuring over the text engine's drawer.
#include "Form/Blocks/BlockTextDrawer.h"

#include "TextLayout/TextDrawer.h"

#include "kv/Errors.h"

void CBlockTextDrawer::GetOccupiedRegion(CFormatedText* text, int resolution, const CRegion& region, CRegion& occupied)
{
    KV_ASSERT(text != nullptr && resolution > 0);
    KV::CPtr<CTextDrawer> drawer(new CTextDrawer(resolution, text));
    drawer->SetRegion(region);
    drawer->GetOccupiedRegion(occupied);
}

void CBlockTextDrawer::GetClusterRects(CFormatedText* text, int resolution, const CRegion& region,
    CTextPieces& pieces, bool perCluster)
{
    KV_ASSERT(text != nullptr && resolution > 0);
    KV::CPtr<CTextDrawer> drawer(new CTextDrawer(resolution, text));
    drawer->SetRegion(region);
    drawer->GetClusterRects(pieces, perCluster);
}

void RegisterTextEngineDrawer()
{
    static CBlockTextDrawer drawer;
    RegisterBlockTextDrawer(&drawer);
}
