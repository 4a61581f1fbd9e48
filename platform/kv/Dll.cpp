// The library loader over the dynamic linker.
#include "Dll.h"

#include "Errors.h"

#include <dlfcn.h>
#include <link.h>

namespace KV {

namespace {

const CError ErrCantLoadDll("ERR_CANT_LOAD_DLL");

CUnicodeString loaderReason()
{
    const char* reason = dlerror();
    return CUnicodeString::FromUtf8(reason != nullptr ? reason : "");
}

} // namespace

CDll::CDll(const CUnicodeString& name)
{
    Load(LM_Module, name);
}

CDll::~CDll()
{
    Unload();
}

void CDll::Load(int mode, const CUnicodeString& name)
{
    KV_ASSERT(module == nullptr);
    KV_ASSERT(mode == LM_Module || mode == LM_System);
    loadMode = mode;
    // Mode 1 looks for a library's own dependencies beside it, as the Windows
    // loader's altered search path did; the dynamic linker does that through the
    // library's run path, so both modes load the same way and differ in Unload.
    void* handle = dlopen(name.ToUtf8().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // The dynamic linker reports no error code, only a text; the user sees
        // the library's name with it.
        GenerateCheck(ErrCantLoadDll, name, loaderReason());
    }
    module = handle;
}

void CDll::Unload()
{
    if (module == nullptr) {
        return;
    }
    switch (loadMode) {
    case LM_Module:
        break;
    case LM_System:
        dlclose(module);
        break;
    default:
        KV_INTERNAL_ERROR();
    }
    module = nullptr;
}

CUnicodeString CDll::GetModuleFileName() const
{
    KV_ASSERT(module != nullptr);
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
        KV_INTERNAL_ERROR();
    }
    return CUnicodeString::FromUtf8(map->l_name);
}

void* CDll::GetFunction(const char* name) const
{
    KV_ASSERT(module != nullptr && name != nullptr);
    dlerror();
    void* address = dlsym(module, name);
    if (address == nullptr) {
        GenerateCheck(ErrCantLoadDll, GetModuleFileName(), CUnicodeString::FromUtf8(name));
    }
    return address;
}

} // namespace KV
