// The registration of the text drawer that measures the blocks' text.
#include "Form/Blocks/TextDrawerServices.h"

#include "kv/Errors.h"

namespace {

IBlockTextDrawer* registeredDrawer = nullptr;

} // namespace

void RegisterBlockTextDrawer(IBlockTextDrawer* drawer)
{
    registeredDrawer = drawer;
}

IBlockTextDrawer& GetBlockTextDrawer()
{
    KV_ASSERT(registeredDrawer != nullptr);
    return *registeredDrawer;
}
