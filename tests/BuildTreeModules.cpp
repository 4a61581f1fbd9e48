// Marks a test program or benchmark: these run from folders of the build tree
// without the loaded modules beside them, and may load them from where the
// build made them (pdflib/ModuleFiles.h). The program itself has no such mark,
// and so holds none of these paths.
#include <cstring>

extern "C" __attribute__((visibility("default"), used)) const char* VelmoraBuildTreeModulePath(const char* fileName)
{
    // Each module's file name (as the layers that load it name it) and where
    // the build made it.
    static const char* const modules[][2] = {
        {"velmora_pdflib.so", VELMORA_PDFLIB_BUILT},
        {"velmora_pdfrender.so", VELMORA_PDFRENDER_BUILT},
        {"velmora_speller.so", VELMORA_SPELLER_BUILT},
        {"velmora_dialogs.so", VELMORA_DIALOGS_BUILT},
    };
    for (const auto& module : modules) {
        if (fileName != nullptr && std::strcmp(fileName, module[0]) == 0) {
            return module[1];
        }
    }
    return nullptr;
}
