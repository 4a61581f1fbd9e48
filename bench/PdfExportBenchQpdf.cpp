// libqpdf's side of the PDF export benchmark, in a source of its own: qpdf's
// headers need C++17 under clang (see platform/pdflib/CMakeLists.txt).
// The current qpdf interface, without its transition warning.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

// Whether the stream's decoded samples are all of one value (a picture or
// thumbnail left white, or black); a stream qpdf cannot decode counts as
// blank too.
bool isBlank(QPDFObjectHandle stream)
{
    std::shared_ptr<Buffer> data;
    try {
        data = stream.getStreamData(qpdf_dl_all);
    } catch (const std::exception&) {
        return true;
    }
    const unsigned char* bytes = data->getBuffer();
    const std::size_t size = data->getSize();
    return size == 0 || std::all_of(bytes, bytes + size, [&](unsigned char b) { return b == bytes[0]; });
}

// The images the page draws through its resources (not the form's fields).
std::vector<QPDFObjectHandle> pageImages(QPDFPageObjectHelper page)
{
    std::vector<QPDFObjectHandle> images;
    for (auto& [name, object] : page.getImages()) {
        images.push_back(object);
    }
    return images;
}

} // namespace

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
            // Every page holds frames, tables and a picture of a gradient:
            // its thumbnail and its picture show something.
            if (isBlank(page.getKey("/Thumb"))) {
                return path + ": page " + std::to_string(i + 1) + "'s thumbnail is blank";
            }
            const std::vector<QPDFObjectHandle> images = pageImages(all[i]);
            if (images.empty()) {
                return path + ": page " + std::to_string(i + 1) + " has no picture";
            }
            for (const QPDFObjectHandle& image : images) {
                if (isBlank(image)) {
                    return path + ": a picture of page " + std::to_string(i + 1) + " is blank";
                }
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

// What bench/check-breaks needs of an export that left its pictures
// ("pictures") or its thumbnails ("thumbnails") white: the file written again
// with those streams' samples all white.
void QpdfBlankImages(const std::string& path, const std::string& which)
{
    QPDF pdf;
    pdf.processFile(path.c_str());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        std::vector<QPDFObjectHandle> streams;
        if (which == "thumbnails") {
            streams.push_back(page.getObjectHandle().getKey("/Thumb"));
        } else {
            streams = pageImages(page);
        }
        for (QPDFObjectHandle& stream : streams) {
            if (!stream.isStream()) {
                continue;
            }
            QPDFObjectHandle dict = stream.getDict();
            const long long width = dict.getKey("/Width").getIntValueAsInt();
            const long long height = dict.getKey("/Height").getIntValueAsInt();
            const long long components = dict.getKey("/ColorSpace").isName() &&
                    dict.getKey("/ColorSpace").getName() == "/DeviceGray" ? 1 : 3;
            stream.replaceStreamData(std::string(static_cast<std::size_t>(width * height * components), '\xff'),
                QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        }
    }
    const std::string blanked = path + ".blank";
    QPDFWriter writer(pdf, blanked.c_str());
    writer.setLinearization(true);
    writer.write();
    std::rename(blanked.c_str(), path.c_str());
}
