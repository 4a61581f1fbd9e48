#pragma once
// The schema copy that libxml2 compiles, reshaped while it compiles so that
// the cost per particle stays the same however long a content model grows
// (see XmlSchemaGate.cpp). Private to platform/xml and its tests.
#include <libxml/tree.h>

#include <memory>
#include <vector>

class CXmlSchemaGate {
public:
    // The copied schema document; nothing changes before Cut.
    explicit CXmlSchemaGate(xmlDocPtr document);
    // Puts every piece back (Restore).
    ~CXmlSchemaGate();
    CXmlSchemaGate(const CXmlSchemaGate&) = delete;
    CXmlSchemaGate& operator=(const CXmlSchemaGate&) = delete;

    // Cuts each long sequence that can be cut exactly into pieces, each
    // compiled as a complex type of its own. False, cutting nothing, when
    // such a sequence breaks unique particle attribution, which libxml2
    // refuses the whole sequence for. No memory is CMemoryException.
    bool Cut();
    // Returns every piece to its sequence, in order, and removes the types
    // that held them: the document is again as it was before Cut.
    void Restore();

    // How many element particles of a long sequence libxml2 compiles at
    // once; 0 compiles every sequence whole. Returns the previous length.
    // For tests, which cut short sequences to check the cut against libxml2.
    static int SetPieceLength(int length);

private:
    struct CPieces;

    xmlDocPtr document;
    std::vector<std::unique_ptr<CPieces>> cuts;
};
