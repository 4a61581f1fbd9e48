// libqpdf's side of the PDF export benchmark, in a source of its own: qpdf's
// headers need C++17 under clang (see platform/pdflib/CMakeLists.txt).
// The current qpdf interface, without its transition warning.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <string>

// Reads the file and writes the same objects again, linearized or not.
void QpdfRewriteFile(const std::string& source, const std::string& target, bool linearized)
{
    QPDF pdf;
    pdf.processFile(source.c_str());
    QPDFWriter writer(pdf, target.c_str());
    writer.setLinearization(linearized);
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.write();
}

void QpdfRewriteLinearized(const std::string& source, const std::string& target)
{
    QpdfRewriteFile(source, target, true);
}
