// libqpdf's side of the PDF export benchmark, in a source of its own: qpdf's
// headers need C++17 under clang (see platform/pdflib/CMakeLists.txt).
// The current qpdf interface, without its transition warning.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <string>
#include <vector>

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

// Empty when qpdf reads the file, linearized and without warnings, as an
// export of the page count, every page with its contents and its thumbnail,
// with the form's fields when withForm is set and without them otherwise;
// else what is wrong.
std::string QpdfCheckExport(const std::string& path, int pages, bool withForm)
{
    try {
        QPDF pdf;
        pdf.processFile(path.c_str());
        if (!pdf.isLinearized()) {
            return path + " is not linearized";
        }
        const std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(pdf).getAllPages();
        if (static_cast<int>(all.size()) != pages) {
            return path + " has " + std::to_string(all.size()) + " pages, not " + std::to_string(pages);
        }
        for (std::size_t i = 0; i < all.size(); ++i) {
            QPDFObjectHandle page = all[i].getObjectHandle();
            if (!page.hasKey("/Contents") || !page.getKey("/Thumb").isStream()) {
                return path + ": page " + std::to_string(i + 1) + " lacks its contents or its thumbnail";
            }
        }
        const bool hasForm = pdf.getRoot().hasKey("/AcroForm");
        if (hasForm != withForm) {
            return path + (withForm ? " has no form" : " has a form");
        }
        if (pdf.anyWarnings()) {
            return path + ": qpdf warned while reading it";
        }
        return std::string();
    } catch (const std::exception& error) {
        return path + ": " + error.what();
    }
}
