#pragma once
// PDF files for the PDF benchmarks, written with a correct cross-reference
// table so that qpdf takes no repair path: Letter pages under one /Pages node,
// each with a crop box and a quarter turn.
#include "../tests/src/Import/HandWrittenPdf.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace PdfBenchFiles {

// A PDF of the given number of Letter pages, every page under one /Pages node.
inline std::string MakePdf(int pages)
{
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        kids += std::to_string(3 + i) + " 0 R ";
    }
    bodies.push_back("<< /Type /Pages /Count " + std::to_string(pages) + " /MediaBox [0 0 612 792] /Kids [" + kids + "] >>");
    for (int i = 0; i < pages; ++i) {
        bodies.push_back("<< /Type /Page /Parent 2 0 R /CropBox [10 10 602 782] /Rotate " + std::to_string(90 * (i % 4)) + " >>");
    }
    return HandWrittenPdf::FromObjects(bodies);
}

// A temporary file holding the bytes given, removed with the object.
class CTempFile {
public:
    explicit CTempFile(const std::string& bytes)
    {
        char name[] = "/tmp/velmora-pdf-bench-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            std::abort();
        }
        close(fd);
        path = name;
    }
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;
    ~CTempFile() { unlink(path.c_str()); }
    std::string path;
};

// A temporary file of the given number of Letter pages.
class CTempPdf : public CTempFile {
public:
    explicit CTempPdf(int pages) : CTempFile(MakePdf(pages)) {}
};

} // namespace PdfBenchFiles
