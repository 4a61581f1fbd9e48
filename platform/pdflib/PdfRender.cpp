// Loads the page-picture module on the first page picture and keeps it loaded
// for the rest of the process: the program starts without poppler, which
// only the import's page pictures need.
#include "pdflib/PdfRender.h"

#include "pdflib/ModuleFiles.h"
#include "pdflib/PdfLib.h"
#include "pdflib/PdfRenderModule.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace PdfLib {

namespace {

struct CRenderModule {
    decltype(&VelmoraPdfRenderOpen) open = nullptr;
    decltype(&VelmoraPdfRenderClose) close = nullptr;
    decltype(&VelmoraPdfRenderPage) page = nullptr;
};

// Beside the program first (where it is installed), then where the build made
// it (the tests and benchmarks run from other folders of the build tree).
CRenderModule loadModule()
{
    CRenderModule module;
    std::string tried;
    void* handle = OpenModule(VELMORA_PDFRENDER_MODULE, tried);
    if (handle != nullptr) {
        module.open = reinterpret_cast<decltype(module.open)>(dlsym(handle, VELMORA_PDFRENDER_OPEN));
        module.close = reinterpret_cast<decltype(module.close)>(dlsym(handle, VELMORA_PDFRENDER_CLOSE));
        module.page = reinterpret_cast<decltype(module.page)>(dlsym(handle, VELMORA_PDFRENDER_PAGE));
        if (module.open != nullptr && module.close != nullptr && module.page != nullptr) {
            return module;
        }
        tried += "\n  a module without the entry points " VELMORA_PDFRENDER_OPEN ", " VELMORA_PDFRENDER_CLOSE
                 " and " VELMORA_PDFRENDER_PAGE;
        module = CRenderModule{};
    }
    std::fprintf(stderr, "velmora: page pictures of PDF files need the module " VELMORA_PDFRENDER_MODULE
                         " beside the program, which could not be loaded:%s\n",
        tried.c_str());
    return module;
}

const CRenderModule& renderModule()
{
    static const CRenderModule module = loadModule();
    return module;
}

} // namespace

CPageRenderer::CPageRenderer() = default;

CPageRenderer::~CPageRenderer()
{
    if (document != nullptr) {
        renderModule().close(document);
    }
}

int CPageRenderer::Open(const char* bytes, std::size_t size, const std::string& password)
{
    const CRenderModule& module = renderModule();
    if (module.open == nullptr) {
        return PDFLIB_CANNOT_INIT;
    }
    if (document != nullptr) {
        module.close(document);
        document = nullptr;
    }
    int result = PDFLIB_OK;
    document = module.open(bytes, size, password.data(), password.size(), &result);
    return document != nullptr ? PDFLIB_OK : result;
}

void CPageRenderer::Render(int index, const double shownToOutput[6], int left, int top, int width, int height,
    int colorModel, int hints, std::uint8_t* buffer, std::size_t stride)
{
    renderModule().page(document, index, shownToOutput, left, top, width, height, colorModel, hints, buffer, stride);
}

} // namespace PdfLib
