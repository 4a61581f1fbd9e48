// libqpdf's side of the PDF library benchmark, in a source of its own: qpdf's
// headers need C++17 under clang (see platform/pdflib/CMakeLists.txt). The same
// work as the library's open and walk: the file read into memory and parsed,
// its pages listed, and every page's media box, crop box and turn read with
// their inheritance from the page tree.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdio>
#include <string>
#include <vector>

namespace {

double RectSum(QPDFObjectHandle box)
{
    double sum = 0;
    if (box.isArray() && box.getArrayNItems() == 4) {
        for (int i = 0; i < 4; ++i) {
            double value = 0;
            box.getArrayItem(i).getValueAsNumber(value);
            sum += value;
        }
    }
    return sum;
}

} // namespace

double QpdfOpenAndWalk(const std::string& path)
{
    // The file in one read into a buffer of its size: qpdf's own file input
    // (processFile) reads in small pieces and takes five times as long.
    std::vector<char> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        std::fseek(file, 0, SEEK_END);
        bytes.resize(static_cast<std::size_t>(std::ftell(file)));
        std::fseek(file, 0, SEEK_SET);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
    }
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile(path.c_str(), bytes.data(), bytes.size());
    double sum = 0;
    for (const QPDFObjectHandle& object : pdf.getAllPages()) {
        QPDFPageObjectHelper page(object);
        sum += RectSum(page.getMediaBox());
        sum += RectSum(page.getCropBox());
        QPDFObjectHandle turn = page.getAttribute("/Rotate", false);
        sum += turn.isInteger() ? static_cast<double>(turn.getIntValue()) : 0.0;
    }
    return sum;
}
