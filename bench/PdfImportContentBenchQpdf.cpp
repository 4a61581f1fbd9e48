// qpdf's own content parser over the benchmark's page, with a callback that
// does nothing: the floor the import's interpreter is measured against.
#define POINTERHOLDER_TRANSITION 4
#include "PdfImportContentBench.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace PdfImportContentBench {

namespace {

class CEmptyCallbacks : public QPDFObjectHandle::ParserCallbacks {
public:
    void handleObject(QPDFObjectHandle, size_t, size_t) override {}
    void handleEOF() override {}
};

} // namespace

void ParseWithEmptyCallback(const std::string& path, benchmark::State& state)
{
    QPDF pdf;
    pdf.processFile(path.c_str());
    QPDFObjectHandle page = pdf.getAllPages().at(0);
    QPDFObjectHandle contents = page.getKey("/Contents");
    for (auto _ : state) {
        CEmptyCallbacks callbacks;
        QPDFObjectHandle::parseContentStream(contents, &callbacks);
    }
}

} // namespace PdfImportContentBench
