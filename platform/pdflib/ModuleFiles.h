// Finding the library's loaded modules (the library itself, the page pictures):
// beside the running program first, where an installed program keeps them,
// then where the build made them, for the tests and benchmarks that run from
// other folders of the build tree. Inline: both the program's side and the
// library's module use it, and a test may link both.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace PdfLib {

// The folder of the running program, with its closing slash; empty when
// unknown.
inline std::string ProgramFolder()
{
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) {
        return {};
    }
    path.resize(static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/') + 1);
}

// The module's handle, or null with every file tried and why in tried (a line
// each).
inline void* OpenModule(const char* fileName, const char* builtPath, std::string& tried)
{
    for (const std::string& path : {ProgramFolder() + fileName, std::string(builtPath)}) {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr) {
            return handle;
        }
        const char* error = dlerror();
        tried += "\n  " + (error != nullptr ? std::string(error) : path);
    }
    return nullptr;
}

// The one entry point of a module, or null with standard error naming the
// module and every file tried and why; what says what needs the module ("PDF
// files").
inline void* OpenModuleEntry(const char* fileName, const char* builtPath, const char* entryName, const char* what)
{
    std::string tried;
    if (void* handle = OpenModule(fileName, builtPath, tried)) {
        if (void* entry = dlsym(handle, entryName)) {
            return entry;
        }
        tried += std::string("\n  a module without the entry point ") + entryName;
    }
    std::fprintf(stderr, "velmora: %s need the module %s beside the program, which could not be loaded:%s\n", what,
        fileName, tried.c_str());
    return nullptr;
}

} // namespace PdfLib
