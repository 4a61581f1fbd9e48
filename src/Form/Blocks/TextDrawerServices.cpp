// The registration of the text drawer that measures the blocks' text.
#include "Form/Blocks/TextDrawerServices.h"

#include "kv/Errors.h"

namespace {

IBlockTextDrawer* registeredDrawer = nullptr;
unsigned long long drawerRegistrations = 0;

} // namespace

void RegisterBlockTextDrawer(IBlockTextDrawer* drawer)
{
    registeredDrawer = drawer;
    ++drawerRegistrations;
}

unsigned long long GetBlockTextDrawerRegistration()
{
    return drawerRegistrations;
}

IBlockTextDrawer& GetBlockTextDrawer()
{
    KV_ASSERT(registeredDrawer != nullptr);
    return *registeredDrawer;
}
