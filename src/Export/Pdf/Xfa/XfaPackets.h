#pragma once
// The packets of the XFA form of an interactive PDF export: seven texts that,
// joined in this order, make one XDP document, each stored as one stream of
// the form dictionary's /XFA array (XfaStreams.h): the preamble (the XML
// declaration and the start tag of xdp:xdp), config, template, datasets,
// localeSet, PDFSecurity and the postamble (the end tag). No connectionSet is
// written.
//
// Every packet but the preamble and the postamble is a CXmlElement tree
// written by its text writer (a TAB per depth, CR line ends) as UTF-8. The
// template and the datasets come from the XFA form model (XfaForm.h); the
// others are the same for every form. The namespaces are those of
// XfaNamespaces.h; nothing of our own is added to what XFA defines.
//
// Template, per page of the root (pages with fields only): a pageArea in the
// pageSet (its contentArea and medium of the page's size) and a page subform
// that breaks to it, binds with match="none" and holds the page's fields; the
// fields then bind directly below topmostSubform, as the datasets hold them.
// Field elements by kind:
//   entry    field(font, para, validate?, ui/textEdit)
//   list     field(font, para, validate?, ui/choiceList, items)
//   decimal  field(font, para, validate?, ui/numericEdit)
//   date     field(font, para, validate?, format/picture, value/date,
//            ui(dateTimeEdit, picture))
//   check    field(ui/checkButton, value/text "Off", items "1" "Off": the
//            on value first, the widget's on state)
//   button   field(ui/button, font, caption, border, bind, event/action)
// (validate: XfaScripts.h). Datasets: xfa:datasets/xfa:data/topmostSubform
// holding VM_formUid and the data elements of every field that is not a
// button.
//
// Lengths are points followed by "pt": an integer when the value has no
// fraction (at three decimals), else three decimals (595.200pt).
//
// The template and the datasets are printed while they are built
// (CXmlStreamWriter): each field's elements are made, printed and freed in
// turn, so the cost per field stays flat however large the form.
//
// The producers keep no state: a packet written twice has the same bytes.
#include "kv/String.h"

#include <string>

class CXfaRoot;

std::string WriteXfaPreamble();
std::string WriteXfaConfig();
// A null root is an internal error.
std::string WriteXfaTemplate(const CXfaRoot* root);
std::string WriteXfaDatasets(const CXfaRoot* root);
std::string WriteXfaLocaleSet();
std::string WriteXfaPdfSecurity();
std::string WriteXfaPostamble();

// The length text of a number of points: "612pt", "595.200pt", "-1.500pt".
KV::CUnicodeString XfaLengthText(double points);
