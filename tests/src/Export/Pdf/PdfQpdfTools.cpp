// libqpdf's side of the PDF form tests, in a source of its own: qpdf's headers
// need C++17 under clang (see platform/pdflib/CMakeLists.txt).
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <string>

// Copies source to target with the widget whose /T is fieldName set to the
// state (its /AS and /V); false when there is no such widget.
bool SetWidgetState(const std::string& source, const std::string& target, const std::string& fieldName,
    const std::string& state)
{
    QPDF pdf;
    pdf.processFile(source.c_str());
    bool found = false;
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (!object.isDictionary() || !object.hasKey("/T") || !object.hasKey("/AS")) {
            continue;
        }
        if (object.getKey("/T").getUTF8Value() == fieldName) {
            object.replaceKey("/AS", QPDFObjectHandle::newName(state));
            object.replaceKey("/V", QPDFObjectHandle::newName(state));
            found = true;
        }
    }
    QPDFWriter writer(pdf, target.c_str());
    writer.write();
    return found;
}
