#pragma once
// Not for use outside platform/pdflib: how the library's sources reach the
// qpdf objects behind Cos objects. Includes qpdf.
#include "pdflib/PdfLib.h"

// qpdf 11 asks its users to say they are past PointerHolder (we never use it).
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDFObjectHandle.hh>

namespace PdfLib {

// The qpdf object of a Cos object; false for one the library never gave.
bool LookupCosObject(CPdfLibWrapper::CImpl& impl, CCosObj object, QPDFObjectHandle& handle);
// The Cos object of a qpdf object of an open document; false when the
// document is not open.
bool InternCosObject(CPdfLibWrapper::CImpl& impl, std::uint32_t document, QPDFObjectHandle handle, CCosObj& object);
// The page dictionary of an acquired page and its document's handle.
bool LookupPageObject(CPdfLibWrapper::CImpl& impl, THandle page, QPDFObjectHandle& object, std::uint32_t& document);
// The resource folder of a place in Initialize's list ("" when absent).
const char* GetResourceFolderOf(const CPdfLibWrapper::CImpl& impl, int index);

} // namespace PdfLib
