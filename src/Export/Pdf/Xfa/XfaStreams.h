#pragma once
// The XFA form in the PDF file: the /XFA array of the form dictionary
// (CPdfXfaSplitted) and one stream per packet (the CPdfXfaPart classes),
// whose texts come from XfaPackets.h when the file is written.
//
// CPdfXfaSplitted stands among the root's children after the top subform
// (CPdfPagesFields). It owns the export's XFA form model (CXfaRoot), to which
// the exporter appends the pages with fields, and its seven parts, in packet
// order: preamble, config, template, datasets, localeSet, PDFSecurity,
// postamble. Each part is followed in the numbering by its one CPDFLength
// child, so the array's references step by two:
//   n 0 obj CR [(preamble)m 0 R (config)m+2 0 R ... (postamble)m+12 0 R ]endobj CR
// A part's stream is Flate-compressed when the export compresses its texts,
// except an empty packet, which is written as it is with length 0.
//
// Structural faults (a part without exactly one length child, an eighth part,
// WriteType on a part) are internal errors; the packet writers' errors pass.
#include "Shared/PDFExport/PDFDataTree.h"

#include "kv/Object.h"
#include "kv/String.h"

#include <string>

class CXfaRoot;
struct CPdfFormDescription;

class CPdfXfaSplitted : public CPDFData {
public:
    // The XFA root with the description's form identifier, and the seven
    // parts, each with the archive, the root and the compression switch.
    CPdfXfaSplitted(KV::CArchive* archive, const CPdfFormDescription& description, bool compress);
    ~CPdfXfaSplitted() override;

    void Number(int& counter) override;
    void Write(KV::CFile* source, int& offset) override;

    CXfaRoot* GetXfaRoot() const { return root.Ptr(); }

private:
    KV::CPtr<CXfaRoot> root;
};

// One packet stream. The root is the splitted node's (not owned).
class CPdfXfaPart : public CPDFData {
public:
    CPdfXfaPart(KV::CArchive* archive, const CXfaRoot* root, bool compress);

    // Takes a number, then numbers its length object.
    void Number(int& counter) override;
    // The stream dictionary (/Length, and /Filter when compressed), the
    // packet's bytes, then the length object.
    void Write(KV::CFile* source, int& offset) override;
    // Parts have no type entry: an internal error.
    void WriteType() override;

    // The packet's UTF-8 text.
    virtual std::string GetPacketText() const = 0;

protected:
    const CXfaRoot* root;
    bool compress;
};

class CPdfPreambleXfaPart : public CPdfXfaPart {
public:
    using CPdfXfaPart::CPdfXfaPart;
    std::string GetPacketText() const override;
};

class CPdfConfigXfaPart : public CPdfXfaPart {
public:
    using CPdfXfaPart::CPdfXfaPart;
    std::string GetPacketText() const override;
};

class CPdfTemplateXfaPart : public CPdfXfaPart {
public:
    using CPdfXfaPart::CPdfXfaPart;
    std::string GetPacketText() const override;
};

class CPdfDatasetsXfaPart : public CPdfXfaPart {
public:
    using CPdfXfaPart::CPdfXfaPart;
    std::string GetPacketText() const override;
};

class CPdfLocaleSetXfaPart : public CPdfXfaPart {
public:
    using CPdfXfaPart::CPdfXfaPart;
    std::string GetPacketText() const override;
};

class CPdfPDFSecurityXfaPart : public CPdfXfaPart {
public:
    using CPdfXfaPart::CPdfXfaPart;
    std::string GetPacketText() const override;
};

class CPdfPostambleXfaPart : public CPdfXfaPart {
public:
    using CPdfXfaPart::CPdfXfaPart;
    std::string GetPacketText() const override;
};
