#pragma once
// The namespace names the XFA packets are written with, each exactly as the
// published XFA standards give it: XDP for the document around the packets, XCI 1.0
// for the configuration, the XFA template 2.5, the XFA data 1.0 for the
// datasets, the XFA locale set 2.1 and XTD for the PDF security packet.
// Readers of XFA recognise packets by these names, so no other text may
// stand in for them.

inline constexpr char16_t XfaNsXdp[] = u"http://ns.adobe.com/xdp/";
inline constexpr char16_t XfaNsConfig[] = u"http://www.xfa.org/schema/xci/1.0/";
inline constexpr char16_t XfaNsTemplate[] = u"http://www.xfa.org/schema/xfa-template/2.5/";
inline constexpr char16_t XfaNsData[] = u"http://www.xfa.org/schema/xfa-data/1.0/";
inline constexpr char16_t XfaNsLocaleSet[] = u"http://www.xfa.org/schema/xfa-locale-set/2.1/";
inline constexpr char16_t XfaNsSecurity[] = u"http://ns.adobe.com/xtd/";
