// Finding the library's loaded modules (the library itself, the page pictures):
// beside the running program, where the build and an installed program keep
// them; for the tests and benchmarks that run from other folders of the build
// tree, also where the build made them. Inline: both the program's side and
// the library's module use it, and a test may link both.
#pragma once

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

// Defined by the test programs and benchmarks alone (tests/BuildTreeModules.cpp),
// which run from folders of the build tree without the modules beside them:
// where the build made the module of that file name, or null. The program
// itself has neither the function nor those paths.
extern "C" __attribute__((weak)) const char* VelmoraBuildTreeModulePath(const char* fileName);

// Whether the file may be loaded from where the build made it: only in a test
// program, and only when the file and every folder above it belong to the
// user or root and others cannot write them (a folder others may write, such
// as /tmp, only with its sticky bit, which keeps them from replacing what
// the user made in it). A missing build folder in a shared place could
// otherwise be made by another user, with a library of theirs in it.
inline bool BuildTreeModuleTrusted(const char* builtPath)
{
    if (VelmoraBuildTreeModulePath == nullptr || builtPath == nullptr || builtPath[0] != '/') {
        return false;
    }
    std::string path(builtPath);
    const uid_t user = getuid();
    while (!path.empty()) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || S_ISLNK(status.st_mode) ||
            (status.st_uid != user && status.st_uid != 0)) {
            return false;
        }
        const bool isFile = path.size() == std::strlen(builtPath);
        if ((status.st_mode & S_IWOTH) != 0 && (isFile || (status.st_mode & S_ISVTX) == 0)) {
            return false;
        }
        if (path == "/") {
            break;
        }
        const std::size_t slash = path.rfind('/');
        path = slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    return true;
}

// The module's handle, or null with every file tried and why in tried (a line
// each). The program loads its modules from its own folder alone; a test
// program also from where the build made them, when that place is trusted.
inline void* OpenModule(const char* fileName, std::string& tried)
{
    std::vector<std::string> paths{ProgramFolder() + fileName};
    const char* builtPath = VelmoraBuildTreeModulePath != nullptr ? VelmoraBuildTreeModulePath(fileName) : nullptr;
    if (BuildTreeModuleTrusted(builtPath)) {
        paths.emplace_back(builtPath);
    }
    for (const std::string& path : paths) {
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
inline void* OpenModuleEntry(const char* fileName, const char* entryName, const char* what)
{
    std::string tried;
    if (void* handle = OpenModule(fileName, tried)) {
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
