#pragma once
// The namespace names the InfoPath template files declare, in one place.
//
// The published names are the InfoPath format's own (its solution definition,
// XSLT extensions and so on) and the W3C's; they are written exactly as the
// format reads them. The solution prefix and the namespace prefix are ours:
// fixed texts, the same for every export, that the template name follows.
#include "kv/String.h"

namespace InfoPathNs {

// A declaration as the files write it: "xmlns:", the prefix, "=\"", the name, "\"".
inline KV::CUnicodeString Declaration(const char16_t* prefix, const char16_t* name)
{
    return KV::CUnicodeString(u"xmlns:") + prefix + u"=\"" + name + u"\"";
}

// Ours: the solution name is "urn:" + SolutionPrefix + template name; the
// template namespace is NamespacePrefix + template name + "_xsd".
inline constexpr char16_t SolutionPrefix[] = u"velmora-forms:";
inline constexpr char16_t NamespacePrefix[] = u"http://velmora.invalid/infopath/";

// W3C.
inline constexpr char16_t Xsd[] = u"http://www.w3.org/2001/XMLSchema";
inline constexpr char16_t Xsi[] = u"http://www.w3.org/2001/XMLSchema-instance";
inline constexpr char16_t Xml[] = u"http://www.w3.org/XML/1998/namespace";
inline constexpr char16_t Xsl[] = u"http://www.w3.org/1999/XSL/Transform";
inline constexpr char16_t Sig[] = u"http://www.w3.org/2000/09/xmldsig#";

// The InfoPath format's.
inline constexpr char16_t Msxsl[] = u"urn:schemas-microsoft-com:xslt";
inline constexpr char16_t Excel[] = u"urn:schemas-microsoft-com:office:excel";
inline constexpr char16_t Xsf[] = u"http://schemas.microsoft.com/office/infopath/2003/solutionDefinition";
inline constexpr char16_t Xsf2[] = u"http://schemas.microsoft.com/office/infopath/2006/solutionDefinition/extensions";
inline constexpr char16_t Xd[] = u"http://schemas.microsoft.com/office/infopath/2003";
inline constexpr char16_t XdUtil[] = u"http://schemas.microsoft.com/office/infopath/2003/xslt/Util";
inline constexpr char16_t XdXDocument[] = u"http://schemas.microsoft.com/office/infopath/2003/xslt/xDocument";
inline constexpr char16_t XdMath[] = u"http://schemas.microsoft.com/office/infopath/2003/xslt/Math";
inline constexpr char16_t XdDate[] = u"http://schemas.microsoft.com/office/infopath/2003/xslt/Date";
inline constexpr char16_t XdExtension[] = u"http://schemas.microsoft.com/office/infopath/2003/xslt/extension";
inline constexpr char16_t XdSolution[] = u"http://schemas.microsoft.com/office/infopath/2003/xslt/solution";
inline constexpr char16_t XdFormatting[] = u"http://schemas.microsoft.com/office/infopath/2003/xslt/formatting";
inline constexpr char16_t XdImage[] = u"http://schemas.microsoft.com/office/infopath/2003/xslt/xImage";
inline constexpr char16_t XdSignatureProperties[] =
    u"http://schemas.microsoft.com/office/infopath/2003/SignatureProperties";
inline constexpr char16_t IpApp[] = u"http://schemas.microsoft.com/office/infopath/2006/XPathExtension/ipApp";
inline constexpr char16_t XdEnvironment[] = u"http://schemas.microsoft.com/office/infopath/2006/xslt/environment";
inline constexpr char16_t XdUser[] = u"http://schemas.microsoft.com/office/infopath/2006/xslt/User";

} // namespace InfoPathNs
