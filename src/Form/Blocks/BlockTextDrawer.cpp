// The block kinds' text measuring over the text engine's drawer, with the
// layouts of the texts measured last kept (see the header).
#include "Form/Blocks/BlockTextDrawer.h"

#include "Form/BaseRegion.h"
#include "TextLayout/TextDrawer.h"

#include "kv/Errors.h"

#include <algorithm>

namespace {

} // namespace

CBlockTextDrawer::CBlockTextDrawer() = default;

CBlockTextDrawer::~CBlockTextDrawer() = default;

CTextDrawer& CBlockTextDrawer::DrawerFor(CFormatedText* text, int resolution, const CRegion& region)
{
    KV_ASSERT(text != nullptr && resolution > 0);
    auto found = std::find_if(kept.begin(), kept.end(), [&](const CKept& each) {
        return each.text == text && each.resolution == resolution && AreRegionsEqual(each.region, region);
    });
    if (found != kept.end()) {
        std::rotate(kept.begin(), found, found + 1);
        return *kept.front().drawer;
    }
    KV::CPtr<CTextDrawer> drawer(new CTextDrawer(resolution, text));
    drawer->SetRegion(region);
    if (kept.size() == KeptLayouts) {
        kept.pop_back();
    }
    kept.insert(kept.begin(), CKept{text, resolution, region, drawer});
    return *drawer;
}

void CBlockTextDrawer::GetOccupiedRegion(CFormatedText* text, int resolution, const CRegion& region, CRegion& occupied)
{
    DrawerFor(text, resolution, region).GetOccupiedRegion(occupied);
}

void CBlockTextDrawer::GetClusterRects(CFormatedText* text, int resolution, const CRegion& region,
    CTextPieces& pieces, bool perCluster)
{
    DrawerFor(text, resolution, region).GetClusterRects(pieces, perCluster);
}

void RegisterTextEngineDrawer()
{
    // Never destroyed: its layouts hold texts whose blocks and documents may
    // be gone when static objects are destroyed at exit.
    static CBlockTextDrawer* drawer = new CBlockTextDrawer();
    RegisterBlockTextDrawer(drawer);
}
