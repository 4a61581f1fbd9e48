// SQLite's, unixODBC's and libpq's functions, used only on the library Qt's plugin
// runs on (AdoLibraries.h).
#include "AdoLibraries.h"

#include "kv/LibraryOnFirstUse.h"

#include <QMetaObject>
#include <QSqlDriver>

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

namespace Ado {

namespace {

// The search of ImportedFunction: the module that holds an address, and
// there the slot of a name.
struct CImportSearch {
    std::uintptr_t Address = 0;
    const char* Name = nullptr;
    void* Found = nullptr;
};

// A pointer of the dynamic section: glibc relocates most of them in place,
// other loaders leave the module's own offsets.
std::uintptr_t dynamicPointer(std::uintptr_t value, std::uintptr_t base)
{
    return value >= base ? value : value + base;
}

bool holdsAddress(const dl_phdr_info& info, std::uintptr_t address)
{
    for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info.dlpi_phdr[i];
        const std::uintptr_t start = info.dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && address >= start && address - start < segment.p_memsz) {
            return true;
        }
    }
    return false;
}

// The slot of the name among relocations (REL or RELA), read as a pointer.
template <class Relocation>
void* slotOf(const Relocation* relocations, std::size_t bytes, const ElfW(Sym)* symbols, const char* strings,
    std::uintptr_t base, const char* name)
{
    for (std::size_t i = 0; i < bytes / sizeof(Relocation); ++i) {
#if __ELF_NATIVE_CLASS == 64
        const std::size_t symbol = ELF64_R_SYM(relocations[i].r_info);
#else
        const std::size_t symbol = ELF32_R_SYM(relocations[i].r_info);
#endif
        if (symbol != 0 && std::strcmp(strings + symbols[symbol].st_name, name) == 0) {
            return *reinterpret_cast<void* const*>(base + relocations[i].r_offset);
        }
    }
    return nullptr;
}

int searchModule(dl_phdr_info* info, size_t, void* data)
{
    auto& search = *static_cast<CImportSearch*>(data);
    if (!holdsAddress(*info, search.Address)) {
        return 0;
    }
    const std::uintptr_t base = info->dlpi_addr;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type != PT_DYNAMIC) {
            continue;
        }
        const auto* dynamic = reinterpret_cast<const ElfW(Dyn)*>(base + info->dlpi_phdr[i].p_vaddr);
        std::uintptr_t symbols = 0, strings = 0, plt = 0, rel = 0, rela = 0;
        std::size_t pltBytes = 0, relBytes = 0, relaBytes = 0;
        ElfW(Sxword) pltKind = DT_RELA;
        for (; dynamic->d_tag != DT_NULL; ++dynamic) {
            switch (dynamic->d_tag) {
            case DT_SYMTAB: symbols = dynamicPointer(dynamic->d_un.d_ptr, base); break;
            case DT_STRTAB: strings = dynamicPointer(dynamic->d_un.d_ptr, base); break;
            case DT_JMPREL: plt = dynamicPointer(dynamic->d_un.d_ptr, base); break;
            case DT_PLTRELSZ: pltBytes = dynamic->d_un.d_val; break;
            case DT_PLTREL: pltKind = static_cast<ElfW(Sxword)>(dynamic->d_un.d_val); break;
            case DT_REL: rel = dynamicPointer(dynamic->d_un.d_ptr, base); break;
            case DT_RELSZ: relBytes = dynamic->d_un.d_val; break;
            case DT_RELA: rela = dynamicPointer(dynamic->d_un.d_ptr, base); break;
            case DT_RELASZ: relaBytes = dynamic->d_un.d_val; break;
            default: break;
            }
        }
        if (symbols == 0 || strings == 0) {
            return 1;
        }
        const auto* symbolTable = reinterpret_cast<const ElfW(Sym)*>(symbols);
        const auto* stringTable = reinterpret_cast<const char*>(strings);
        void* found = nullptr;
        // Calls go through the procedure-linkage slots; a module built
        // without them (or taking the function's address) has a data slot.
        if (plt != 0 && pltKind == DT_RELA) {
            found = slotOf(reinterpret_cast<const ElfW(Rela)*>(plt), pltBytes, symbolTable, stringTable, base, search.Name);
        } else if (plt != 0) {
            found = slotOf(reinterpret_cast<const ElfW(Rel)*>(plt), pltBytes, symbolTable, stringTable, base, search.Name);
        }
        if (found == nullptr && rela != 0) {
            found = slotOf(reinterpret_cast<const ElfW(Rela)*>(rela), relaBytes, symbolTable, stringTable, base, search.Name);
        }
        if (found == nullptr && rel != 0) {
            found = slotOf(reinterpret_cast<const ElfW(Rel)*>(rel), relBytes, symbolTable, stringTable, base, search.Name);
        }
        search.Found = found;
        return 1;
    }
    return 1;
}

// The library by its shared-object name when it is loaded already; the
// layer never loads a copy of its own.
void* loadedLibrary(const char* soName)
{
    return dlopen(soName, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
}

#define VELMORA_LIBRARY_LOOKUP(name)                                                                                   \
    if (!KV::FindLibrarySymbol(handle, soName, #name, functions.name)) {                                               \
        return false;                                                                                                  \
    }

bool lookUp(void* handle, const char* soName, CSqliteFunctions& functions)
{
    VELMORA_SQLITE_FUNCTIONS(VELMORA_LIBRARY_LOOKUP)
    return true;
}

bool lookUp(void* handle, const char* soName, COdbcFunctions& functions)
{
    VELMORA_ODBC_FUNCTIONS(VELMORA_LIBRARY_LOOKUP)
    return true;
}

bool lookUp(void* handle, const char* soName, CPqFunctions& functions)
{
    VELMORA_PQ_FUNCTIONS(VELMORA_LIBRARY_LOOKUP)
    return true;
}

#undef VELMORA_LIBRARY_LOOKUP

// Whether two addresses are the same function of the same loaded file.
bool sameFunction(const void* imported, const void* ours)
{
    if (imported == nullptr || imported != ours) {
        return false;
    }
    Dl_info importedInfo{};
    Dl_info ourInfo{};
    return dladdr(imported, &importedInfo) != 0 && dladdr(ours, &ourInfo) != 0 &&
           importedInfo.dli_fbase == ourInfo.dli_fbase;
}

template <class Functions>
struct CShared {
    std::mutex Lock;
    Functions Table;
    // The table, once filled from a library a plugin was proven to run on.
    std::atomic<const Functions*> Ready{nullptr};
    // Per plugin (the base of its module): whether it runs on the library.
    std::map<const void*, bool> Plugins;
};

// The functions when the plugin of the driver imports the probe function
// from the library of soName; null otherwise.
template <class Functions, class Probe>
const Functions* sharedWith(CShared<Functions>& shared, const QSqlDriver* driver, const char* soName,
    const char* probeName, Probe probe)
{
    if (driver == nullptr) {
        return nullptr;
    }
    // The driver's class lives in Qt's plugin: its meta-object is the
    // plugin's own data.
    const void* inPlugin = driver->metaObject();
    Dl_info plugin{};
    if (dladdr(inPlugin, &plugin) == 0) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(shared.Lock);
    const auto known = shared.Plugins.find(plugin.dli_fbase);
    if (known != shared.Plugins.end()) {
        return known->second ? shared.Ready.load() : nullptr;
    }
    const void* imported = ImportedFunction(inPlugin, probeName);
    Dl_info where{};
    if (imported == nullptr || dladdr(imported, &where) == 0 || where.dli_fbase == plugin.dli_fbase) {
        // Not imported, or its slot not bound yet (lazy binding points it
        // into the plugin): the driver's own road, asked again next time.
        return nullptr;
    }
    bool same = false;
    // The reference RTLD_NOLOAD takes stays: the plugin holds the library
    // for the process anyway.
    if (void* handle = loadedLibrary(soName)) {
        Functions functions;
        if (lookUp(handle, soName, functions)) {
            same = sameFunction(imported, reinterpret_cast<const void*>(probe(functions)));
            if (same && shared.Ready.load() == nullptr) {
                shared.Table = functions;
                shared.Ready.store(&shared.Table);
            }
        }
    }
    shared.Plugins[plugin.dli_fbase] = same;
    return same ? shared.Ready.load() : nullptr;
}

CShared<CSqliteFunctions>& sqliteShared()
{
    static CShared<CSqliteFunctions> shared;
    return shared;
}

CShared<COdbcFunctions>& odbcShared()
{
    static CShared<COdbcFunctions> shared;
    return shared;
}

CShared<CPqFunctions>& pqShared()
{
    static CShared<CPqFunctions> shared;
    return shared;
}

} // namespace

void* ImportedFunction(const void* addressInModule, const char* name)
{
    CImportSearch search;
    search.Address = reinterpret_cast<std::uintptr_t>(addressInModule);
    search.Name = name;
    dl_iterate_phdr(searchModule, &search);
    return search.Found;
}

const CSqliteFunctions* SqliteOfDriver(const QSqlDriver* driver)
{
    return sharedWith(sqliteShared(), driver, VELMORA_SQLITE3_SONAME, "sqlite3_step",
        [](const CSqliteFunctions& functions) { return functions.sqlite3_step; });
}

const COdbcFunctions* OdbcOfDriver(const QSqlDriver* driver)
{
    return sharedWith(odbcShared(), driver, VELMORA_ODBC_SONAME, "SQLAllocHandle",
        [](const COdbcFunctions& functions) { return functions.SQLAllocHandle; });
}

const CPqFunctions* PqOfDriver(const QSqlDriver* driver)
{
    // Qt's driver asks each connection's status once it is made.
    return sharedWith(pqShared(), driver, VELMORA_PQ_SONAME, "PQstatus",
        [](const CPqFunctions& functions) { return functions.PQstatus; });
}

const CSqliteFunctions* Sqlite()
{
    return sqliteShared().Ready.load(std::memory_order_acquire);
}

const COdbcFunctions* Odbc()
{
    return odbcShared().Ready.load(std::memory_order_acquire);
}

} // namespace Ado
