#pragma once
// CDll: one dynamically loaded library, over dlopen, dlsym and dlclose.
//
// Load mode 0 is the foundation's module loader: the library stays loaded for
// the life of the process and Unload only forgets the handle. Load mode 1 is
// the system loader proper: Unload closes the library. A function the library
// does not export raises ERR_CANT_LOAD_DLL with the library's full path and the
// function's name ("path (name)").
#include "String.h"

namespace KV {

class CDll {
public:
    enum TLoadMode { LM_Module = 0, LM_System = 1 };

    // Nothing loaded.
    CDll() = default;
    // Load(0, name).
    explicit CDll(const CUnicodeString& name);
    // Unload.
    virtual ~CDll();
    CDll(const CDll&) = delete;
    CDll& operator=(const CDll&) = delete;

    // Loads the library by name or path (the system's search rules apply to a
    // bare name). Loading while a library is loaded, or another mode, is an
    // internal error; a library that cannot be loaded raises ERR_CANT_LOAD_DLL
    // with the name and the loader's reason.
    void Load(int mode, const CUnicodeString& name);
    // Mode 0 forgets the handle (the library stays loaded); mode 1 closes the
    // library. Nothing when nothing is loaded.
    virtual void Unload();

    bool IsLoaded() const { return module != nullptr; }
    int GetLoadMode() const { return loadMode; }
    // The full path of the loaded library; an internal error when none is loaded.
    CUnicodeString GetModuleFileName() const;
    // The address of an exported function; an internal error when nothing is
    // loaded, ERR_CANT_LOAD_DLL ("path (name)") when the library lacks it.
    void* GetFunction(const char* name) const;

private:
    void* module = nullptr;
    int loadMode = LM_Module;
};

} // namespace KV
