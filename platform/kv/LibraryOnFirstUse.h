#pragma once
// Libraries that only some later command needs (image codecs, the database
// drivers, libxml2, lcms2) are not linked into the program, so that start-up
// does not load them: each is opened by its shared-object name on first use.
// When one cannot serve, standard error says why and the feature fails with
// its own message.
#include <dlfcn.h>

#include <cstdio>

namespace KV {

// The library opened by its shared-object name; null, with standard error
// naming it and what needs it ("TIFF files need ..."), when it cannot be.
inline void* OpenLibraryOnFirstUse(const char* soName, const char* neededBy)
{
    void* handle = dlopen(soName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        std::fprintf(stderr, "velmora: %s need %s, which could not be loaded: %s\n", neededBy, soName,
            error != nullptr ? error : "");
    }
    return handle;
}

// Sets pointer to the library's symbol of that name; false, with standard
// error naming it, when the library lacks it.
template <typename Pointer>
bool FindLibrarySymbol(void* handle, const char* soName, const char* name, Pointer& pointer)
{
    pointer = reinterpret_cast<Pointer>(dlsym(handle, name));
    if (pointer == nullptr) {
        std::fprintf(stderr, "velmora: %s lacks the function %s\n", soName, name);
        return false;
    }
    return true;
}

} // namespace KV
