// The /XFA array and the packet streams (see XfaStreams.h).
#include "Export/Pdf/Xfa/XfaStreams.h"

#include "Export/Pdf/PDFExporter.h"
#include "Export/Pdf/Xfa/XfaForm.h"
#include "Export/Pdf/Xfa/XfaPackets.h"
#include "kv/Errors.h"

#include <algorithm>

namespace {

// The packet names of the array, in the parts' order.
const char* const XfaPacketNames[] = {
    "(preamble)", "(config)", "(template)", "(datasets)", "(localeSet)", "(PDFSecurity)", "(postamble)"};

} // namespace

// ----- CPdfXfaSplitted ---------------------------------------------------------------------

CPdfXfaSplitted::CPdfXfaSplitted(KV::CArchive* archive, const CPdfFormDescription& description, bool compress)
    : CPDFData(archive), root(new CXfaRoot(description.formIdentifier))
{
    // The model has no pages yet when the parts receive it. They keep the pointer and read the
    // model only when written, so pages appended later through GetXfaRoot still reach the packets.
    const CXfaRoot* model = root.Ptr();
    // Write pairs the children with XfaPacketNames by position, so a part moved here needs the
    // same move in that table.
    AddChild(new CPdfPreambleXfaPart(archive, model, compress));
    AddChild(new CPdfConfigXfaPart(archive, model, compress));
    AddChild(new CPdfTemplateXfaPart(archive, model, compress));
    AddChild(new CPdfDatasetsXfaPart(archive, model, compress));
    AddChild(new CPdfLocaleSetXfaPart(archive, model, compress));
    AddChild(new CPdfPDFSecurityXfaPart(archive, model, compress));
    AddChild(new CPdfPostambleXfaPart(archive, model, compress));
}

// Defined here, where CXfaRoot is complete.
CPdfXfaSplitted::~CPdfXfaSplitted() = default;

// Has to run before Write, which prints the numbers as references. If the array takes number 10,
// the parts get 11, 13 and so on up to 23, with their lengths in between.
void CPdfXfaSplitted::Number(int& counter)
{
    TakeNumber(counter);
    NumberChildren(counter);
}

void CPdfXfaSplitted::Write(KV::CFile* source, int& offset)
{
    BeginObject();
    WriteText("[");
    int index = 0;
    for (CPDFData* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling(), ++index) {
        // The index is checked before it is used on the table, which has seven names.
        KV_ASSERT(index < 7 && dynamic_cast<CPdfXfaPart*>(child) != nullptr);
        WriteText(XfaPacketNames[index]);
        WriteReference(child->GetObjectNumber());
    }
    KV_ASSERT(index == 7);
    WriteText("]");
    EndObject(offset);
    // The parts follow only after the array object is closed, because indirect objects can't be
    // nested in a PDF file.
    WriteChildren(source, offset);
}

// ----- CPdfXfaPart -------------------------------------------------------------------------

CPdfXfaPart::CPdfXfaPart(KV::CArchive* archive, const CXfaRoot* root, bool compress)
    : CPDFData(archive), root(root), compress(compress)
{
    AddChild(new CPDFLength(archive));
}

void CPdfXfaPart::Number(int& counter)
{
    CPDFData* length = GetFirstChild();
    KV_ASSERT(length != nullptr && length == GetLastChild());
    TakeNumber(counter);
    length->Number(counter);
}

void CPdfXfaPart::Write(KV::CFile*, int& offset)
{
    CPDFData* child = GetFirstChild();
    KV_ASSERT(child != nullptr && child == GetLastChild() && child->GetKind() == PNK_Length);
    auto* length = static_cast<CPDFLength*>(child);
    BeginObject();
    WriteText("<<\r/Length ");
    WriteReference(length->GetObjectNumber());
    // The packet is produced at this point, so the form model must be complete before writing
    // starts.
    const std::string text = GetPacketText();
    CPDFByteBuffer buffer;
    buffer.SetSize(static_cast<int>(text.size()));
    std::copy(text.begin(), text.end(), buffer.GetPtr());
    // An empty packet stays uncompressed (CompressStreamBuffer answers false).
    if (CompressStreamBuffer(buffer, compress ? 2 : 0)) {
        // Compression has to come before the dictionary is closed, since only its result tells
        // whether a filter entry is needed.
        WriteNameEntry("Filter", "FlateDecode");
    }
    WriteText(">>\r");
    BeginStream();
    if (buffer.Size() > 0) {
        WriteBytes(buffer.GetPtr(), buffer.Size());
    }
    EndStream();
    // The size is taken after compression, because /Length counts the stored bytes. It must be set
    // before the length object is written below.
    length->SetLength(buffer.Size());
    EndObject(offset);
    length->Write(nullptr, offset);
}

void CPdfXfaPart::WriteType()
{
    KV_INTERNAL_ERROR();
}

std::string CPdfPreambleXfaPart::GetPacketText() const
{
    return WriteXfaPreamble();
}

std::string CPdfConfigXfaPart::GetPacketText() const
{
    return WriteXfaConfig();
}

// Only this packet and the datasets read the form model; the other five ignore the root they were
// given.
std::string CPdfTemplateXfaPart::GetPacketText() const
{
    return WriteXfaTemplate(root);
}

std::string CPdfDatasetsXfaPart::GetPacketText() const
{
    return WriteXfaDatasets(root);
}

std::string CPdfLocaleSetXfaPart::GetPacketText() const
{
    return WriteXfaLocaleSet();
}

std::string CPdfPDFSecurityXfaPart::GetPacketText() const
{
    return WriteXfaPdfSecurity();
}

std::string CPdfPostambleXfaPart::GetPacketText() const
{
    return WriteXfaPostamble();
}
