#pragma once
// PDF files for the PDF benchmarks, written with a correct cross-reference
// table so that qpdf takes no repair path: Letter pages under one /Pages node,
// each with a crop box and a quarter turn.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace PdfBenchFiles {

// A PDF of the given number of Letter pages, every page under one /Pages node.
inline std::string MakePdf(int pages)
{
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    auto object = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        kids += std::to_string(3 + i) + " 0 R ";
    }
    object("<< /Type /Pages /Count " + std::to_string(pages) + " /MediaBox [0 0 612 792] /Kids [" + kids + "] >>");
    for (int i = 0; i < pages; ++i) {
        object("<< /Type /Page /Parent 2 0 R /CropBox [10 10 602 782] /Rotate " + std::to_string(90 * (i % 4)) + " >>");
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

class CTempPdf {
public:
    explicit CTempPdf(int pages)
    {
        char name[] = "/tmp/pdflib-bench-XXXXXX";
        const int fd = mkstemp(name);
        const std::string pdf = MakePdf(pages);
        if (fd < 0 || write(fd, pdf.data(), pdf.size()) != static_cast<ssize_t>(pdf.size())) {
            std::abort();
        }
        close(fd);
        path = name;
    }
    ~CTempPdf() { unlink(path.c_str()); }
    std::string path;
};

} // namespace PdfBenchFiles
