// The XFA packets and the fields' template and data elements (see
// XfaPackets.h).
#include "Export/Pdf/Xfa/XfaPackets.h"
#include "Shared/EmbeddedFont.h"

#include "Export/Pdf/Xfa/XfaForm.h"
#include "Export/Pdf/Xfa/XfaNamespaces.h"
#include "Export/Pdf/Xfa/XfaScripts.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/FormattedEntryField.h"
#include "Form/FieldBlock.h"
#include "Rules/SpanRules.h"
#include "Rules/TextRules.h"
#include "Shared/BlockFormatInfo.h"
#include "Shared/ExportSupport/Tools/ExportTools.h"
#include "Shared/XmlElement.h"
#include "kv/Errors.h"

#include <algorithm>
#include <memory>

namespace {

// The parent takes the child over, so the returned pointer is only borrowed and must not be
// deleted. It serves to add attributes and further children, which lets calls nest, as in
// tplAdd(tplAdd(field, u"ui"), u"button").
CXmlElement* tplAdd(CXmlElement* parent, const char16_t* name)
{
    KV_ASSERT(parent != nullptr);
    auto* child = new CXmlElement(name);
    parent->AddChild(child);
    return child;
}

// A child whose name is made while the program runs (the literal names above
// are looked up, not copied).
CXmlElement* tplAddNamed(CXmlElement* parent, const KV::CUnicodeString& name)
{
    KV_ASSERT(parent != nullptr);
    auto* child = new CXmlElement(name);
    parent->AddChild(child);
    return child;
}

CXmlElement* tplAddText(CXmlElement* parent, const char16_t* name, const KV::CUnicodeString& text)
{
    CXmlElement* child = tplAdd(parent, name);
    child->SetText(text);
    return child;
}

void tplSet(CXmlElement* element, const char16_t* name, const char16_t* value)
{
    element->SetAttribute(name, KV::CUnicodeString(value));
}

// Lengths computed as doubles pass through XfaLengthText, so rounding and the "pt" unit are the
// same throughout the packets.
void tplSetLength(CXmlElement* element, const char16_t* name, double points)
{
    element->SetAttribute(name, XfaLengthText(points));
}

// The tree as the UTF-8 bytes of its text.
std::string tplBytes(const CXmlElement& root)
{
    std::string bytes;
    // The callback may be handed the text in pieces, so it appends by count and does not rely on a
    // terminating zero.
    root.WriteUtf8([&bytes](const char* data, int count) { bytes.append(data, static_cast<std::size_t>(count)); });
    return bytes;
}

// F: the field element with its name and template rectangle.
CXmlElement* tplField(CXmlElement* parent, const CXfaField& field)
{
    CXmlElement* element = tplAdd(parent, u"field");
    element->SetAttribute(u"name", field.GetName());
    const CXfaRect& r = field.GetTemplateRect();
    // XFA wants a corner and a size, while the rectangle holds two corners. A button with x0 = 7.2
    // and x1 = 79.2 gets x "7.200pt" and w "72pt". The PDF rectangle would not do here, because
    // its y axis runs upwards.
    tplSetLength(element, u"x", r.x0);
    tplSetLength(element, u"y", r.y0);
    tplSetLength(element, u"w", r.x1 - r.x0);
    tplSetLength(element, u"h", r.y1 - r.y0);
    return element;
}

// T and A: the block's font and the vertically centred paragraph.
void tplFontAndPara(CXmlElement* field, const CBaseBlock* block)
{
    const auto* format = dynamic_cast<const IFormatInfo*>(block);
    // The block must also implement IFormatInfo. A button has a null block, which gives a null
    // cast and trips this assertion, so buttons write their font themselves.
    KV_ASSERT(format != nullptr);
    CXmlElement* font = tplAdd(field, u"font");
    font->SetAttribute(u"typeface", FaceToDraw(format->GetFontName()));
    // A size of -1 means the block gives none: the attribute is left out and the reader's default
    // applies. Writing it would yield "-1pt".
    if (format->GetFontSize() != -1) {
        font->SetAttribute(u"size", KV::UnicodeStr(format->GetFontSize()) + KV::CUnicodeString(u"pt"));
    }
    tplSet(tplAdd(field, u"para"), u"vAlign", u"middle");
}

// K: the lowered one-point frame and the margin of every edit control.
void tplControlFrame(CXmlElement* control)
{
    CXmlElement* border = tplAdd(control, u"border");
    tplSet(border, u"hand", u"right");
    // A single edge element is enough, since XFA applies it to all four sides of the border.
    CXmlElement* edge = tplAdd(border, u"edge");
    tplSet(edge, u"cap", u"butt");
    tplSet(edge, u"stroke", u"lowered");
    tplSet(edge, u"thickness", u"1pt");
    tplAdd(border, u"fill");
    tplAdd(control, u"margin");
}

// ui holding the control, which holds K.
CXmlElement* tplEditControl(CXmlElement* field, const char16_t* control)
{
    CXmlElement* ui = tplAdd(field, u"ui");
    CXmlElement* edit = tplAdd(ui, control);
    tplControlFrame(edit);
    return edit;
}

void tplAddValidate(CXmlElement* field, std::unique_ptr<CXmlElement> validate)
{
    // Ownership passes from the unique_ptr to the tree. After release() only the field's tree
    // frees the element.
    field->AddChild(validate.release());
}

bool tplRequired(const CBaseBlock* block)
{
    // The required flag lives in CFieldBaseBlock, not in CBaseBlock, hence the cast. A block of
    // another class, or a null one, trips the assertion.
    const auto* field = dynamic_cast<const CFieldBaseBlock*>(block);
    KV_ASSERT(field != nullptr);
    return field->IsRequired();
}

// A pageArea of the pageSet: its content area and medium of the page's size.
void tplPageArea(CXmlElement* pageSet, const CXfaPage& page)
{
    const CXfaRect& r = page.GetTemplateRect();
    const double w = r.x1 - r.x0;
    const double h = r.y1 - r.y0;
    CXmlElement* area = tplAdd(pageSet, u"pageArea");
    // The id is what the page subform's break refers to as "#" and this name, so both must come
    // from GetPageAreaName. If they differed, the page's fields would lose their page area.
    area->SetAttribute(u"id", page.GetPageAreaName());
    area->SetAttribute(u"name", page.GetPageAreaName());
    CXmlElement* content = tplAdd(area, u"contentArea");
    content->SetAttribute(u"name", page.GetContentAreaName());
    tplSet(content, u"x", u"0pt");
    tplSet(content, u"y", u"0pt");
    tplSetLength(content, u"w", w);
    tplSetLength(content, u"h", h);
    CXmlElement* medium = tplAdd(area, u"medium");
    // The medium is described by its shorter and longer side, not by width and height. A page of
    // 842 by 595 points gets short 595 and long 842, while its content area keeps w 842 and h 595.
    tplSetLength(medium, u"short", std::min(w, h));
    tplSetLength(medium, u"long", std::max(w, h));
    tplSet(medium, u"stock", u"custom");
}

// A writer that appends the bytes it prints to bytes.
CXmlStreamWriter tplStream(std::string& bytes)
{
    // The writer keeps a reference to bytes, so the string must outlive it and must not be read as
    // complete before Finish has been called.
    return CXmlStreamWriter(
        [&bytes](const char* data, int count) { bytes.append(data, static_cast<std::size_t>(count)); });
}

// The children of a holder element, each whole at the writer's depth.
void tplWriteChildren(CXmlStreamWriter& out, const CXmlElement& holder)
{
    // The holder's own tag is not printed; its name never reaches the packet. This lets a field
    // add no element, one or two (its value and its "Name_" companion) through the same parent
    // argument.
    for (const CXmlElement* child = holder.GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        out.WriteElement(*child);
    }
}

// The page subform: the break to its page area, no binding of its own, then
// its fields, each printed and freed before the next is made, so that a form
// of many fields is never held whole as a tree.
void tplPageSubform(CXmlStreamWriter& out, const CXfaPage& page)
{
    const CXfaRect& r = page.GetTemplateRect();
    CXmlElement subform(u"subform");
    subform.SetAttribute(u"name", page.GetPageName());
    tplSet(&subform, u"x", u"0pt");
    tplSet(&subform, u"y", u"0pt");
    tplSetLength(&subform, u"w", r.x1 - r.x0);
    tplSetLength(&subform, u"h", r.y1 - r.y0);
    CXmlElement* pageBreak = tplAdd(&subform, u"break");
    tplSet(pageBreak, u"before", u"pageArea");
    pageBreak->SetAttribute(u"beforeTarget", KV::CUnicodeString(u"#") + page.GetPageAreaName());
    // Without a data binding, the page adds no level to the data path. The fields' data can then
    // lie directly under topmostSubform, which is how WriteXfaDatasets writes them. A page that
    // bound by name would look for a data element that is not there.
    tplSet(tplAdd(&subform, u"bind"), u"match", u"none");
    // The break and the binding must be in the subform before this call, which prints them with
    // the start tag and leaves the element open for the fields.
    out.OpenElement(subform);
    for (const KV::CPtr<CXfaField>& field : page.GetFields()) {
        // The holder lives for one turn of the loop, so its destructor frees the field's tree
        // before the next field is built.
        CXmlElement holder(u"fieldTemplate");
        field->WriteTemplate(&holder);
        tplWriteChildren(out, holder);
    }
    out.CloseElement();
}

} // namespace

KV::CUnicodeString XfaLengthText(double points)
{
    KV::CString text = ExportTools::FormatFixed3(points);
    // The size test keeps at least one character in front of ".000". For example, 72 becomes
    // "72.000" and then "72pt", 7.2 stays "7.200pt", and -0.0001 becomes "-0.000", then "-0", and
    // ends as "0pt".
    std::string digits(text.Ptr(), static_cast<std::size_t>(text.Length()));
    // No fraction at three decimals: the integer alone, and never "-0".
    if (digits.size() > 4 && digits.compare(digits.size() - 4, 4, ".000") == 0) {
        digits.resize(digits.size() - 4);
        if (digits == "-0") {
            digits = "0";
        }
    }
    digits += "pt";
    return KV::CUnicodeString::FromUtf8(digits);
}

// ----- Field elements ----------------------------------------------------------------------

void CXfaField::WriteData(CXmlElement* parent) const
{
    KV_ASSERT(parent != nullptr);
    // The element is added even for an unbound field, so each field that is not a button has a
    // data node to hold its value. Its name must equal the template field's name, because the two
    // are matched by name.
    tplAddNamed(parent, name);
    if (!dataPath.IsEmpty()) {
        tplAddNamed(parent, KV::CUnicodeString(u"Name_") + name)->SetText(dataPath);
    }
}

void CXfaEntryField::WriteTemplate(CXmlElement* parent) const
{
    CXmlElement* field = tplField(parent, *this);
    tplFontAndPara(field, block);
    const bool required = tplRequired(block);
    const auto* patterns = FindRuleDef<CPatternRuleDef>(block, u"RegExpRule");
    // An optional field without a pattern rule gets no validate element at all. With only one of
    // the two conditions met, WriteEntryValidate is told which: patterns may be null here, and
    // required may be false.
    if (required || patterns != nullptr) {
        tplAddValidate(field, WriteEntryValidate(required, patterns));
    }
    CXmlElement* edit = tplAdd(tplAdd(field, u"ui"), u"textEdit");
    // The widget of the AcroForm takes several lines for a field of several
    // rows; the XFA field does the same, so both viewers agree.
    const auto* entry = dynamic_cast<const CEntryFieldBaseBlock*>(block);
    KV_ASSERT(entry != nullptr);
    if (entry->IsMultiRow() || entry->IsMultiline()) {
        tplSet(edit, u"multiLine", u"1");
    }
    tplControlFrame(edit);
}

void CXfaListField::WriteTemplate(CXmlElement* parent) const
{
    CXmlElement* field = tplField(parent, *this);
    tplFontAndPara(field, block);
    if (tplRequired(block)) {
        tplAddValidate(field, WriteListValidate());
    }
    CXmlElement* choice = tplAdd(tplAdd(field, u"ui"), u"choiceList");
    // With textEntry the user may also type a value that is not among the items.
    if (list->IsTextEntry()) {
        tplSet(choice, u"textEntry", u"1");
    }
    tplControlFrame(choice);
    CXmlElement* items = tplAdd(field, u"items");
    // Marks this column as the values to be saved. As there is only one items element, the text
    // shown and the value stored are the same.
    tplSet(items, u"save", u"1");
    for (const KV::CUnicodeString& item : list->Items()) {
        tplAddText(items, u"text", item);
    }
}

void CXfaNumericField::WriteTemplate(CXmlElement* parent) const
{
    CXmlElement* field = tplField(parent, *this);
    tplFontAndPara(field, block);
    const bool required = tplRequired(block);
    const auto* spans = FindRuleDef<CSpanRuleDef>(block, u"SpanRule");
    // The same scheme as for entry fields, with the span rule in place of the patterns. A null
    // spans pointer means that only the required check is wanted.
    if (required || spans != nullptr) {
        tplAddValidate(field, WriteNumericValidate(required, spans));
    }
    tplEditControl(field, u"numericEdit");
}

void CXfaDateField::WriteTemplate(CXmlElement* parent) const
{
    const auto* date = dynamic_cast<const CDateField*>(block);
    KV_ASSERT(date != nullptr);
    // The separator, order and year size feed both the pictures and the validation script below.
    // Reading them once keeps the format shown and the format checked in step.
    const KV::CUnicodeString separator = date->GetSeparator();
    const int order = date->GetDateOrder();
    const int yearSize = date->GetYearSize();
    const KV::CUnicodeString picture = MakeXfaDatePicture(yearSize, separator, order);

    CXmlElement* field = tplField(parent, *this);
    tplFontAndPara(field, block);
    // Every date field checks its format, required or not: the format test
    // passes an empty value.
    const auto* spans = FindRuleDef<CDateSpanRuleDef>(block, u"DateSpanRule");
    tplAddValidate(field, WriteDateValidate(tplRequired(block), spans, separator, order, yearSize));
    tplAddText(tplAdd(field, u"format"), u"picture", picture);
    // An empty date element types the value as a date without giving the field an initial one.
    tplAdd(tplAdd(field, u"value"), u"date");
    CXmlElement* ui = tplAdd(field, u"ui");
    tplControlFrame(tplAdd(ui, u"dateTimeEdit"));
    // The editing picture lists alternatives divided by "|": the field's own separator, a hyphen,
    // and no separator. With "/" as separator, a date may therefore be typed with slashes, with
    // hyphens or as digits run together. All three keep the same order and year size, so changing
    // either affects each alternative.
    tplAddText(ui, u"picture",
        picture + KV::CUnicodeString(u"|") + MakeXfaDatePicture(yearSize, KV::CUnicodeString(u"-"), order)
            + KV::CUnicodeString(u"|") + MakeXfaDatePicture(yearSize, KV::CUnicodeString(), order));
}

void CXfaCheckmark::WriteTemplate(CXmlElement* parent) const
{
    // A check box gets neither the block's font nor a paragraph, since the field covers the box
    // alone and holds no text.
    CXmlElement* field = tplField(parent, *this);
    CXmlElement* button = tplAdd(tplAdd(field, u"ui"), u"checkButton");
    if (GetShape() == XCS_Round) {
        tplSet(button, u"shape", u"round");
    } else {
        tplSet(button, u"mark", u"cross");
    }
    // The mark must fit the narrower side: a box of 12 by 10 points gets the size "10pt".
    tplSetLength(button, u"size", std::min(templateRect.x1 - templateRect.x0, templateRect.y1 - templateRect.y0));
    tplControlFrame(button);
    // A check button's first item is its on value and its second the off
    // value, so "Off" goes second (first, every empty box would show ticked).
    // The on value is the widget's on state "1": a reader that carries the
    // AcroForm value into the datasets, or back, keeps a value listed here.
    tplAddText(tplAdd(field, u"value"), u"text", KV::CUnicodeString(u"Off"));
    CXmlElement* items = tplAdd(field, u"items");
    tplAddText(items, u"text", KV::CUnicodeString(u"1"));
    tplAddText(items, u"text", KV::CUnicodeString(u"Off"));
}

void CXfaCheckmark::WriteData(CXmlElement* parent) const
{
    KV_ASSERT(parent != nullptr);
    // Unlike the base class, this writes a value at once. An empty element would match neither of
    // the items "1" and "Off" that the template lists, so the text here must stay equal to the off
    // item.
    tplAddNamed(parent, name)->SetText(KV::CUnicodeString(u"Off"));
    if (!dataPath.IsEmpty()) {
        tplAddNamed(parent, KV::CUnicodeString(u"Name_") + name)->SetText(dataPath);
    }
}

void CXfaButton::WriteTemplate(CXmlElement* parent) const
{
    CXmlElement* field = tplField(parent, *this);
    // Shown on the screen, never printed, as the widget is.
    field->SetAttribute(u"relevant", KV::CUnicodeString(u"-print"));
    tplAdd(tplAdd(field, u"ui"), u"button");
    // The typeface is fixed, because a button has no block to take a font from.
    tplSet(tplAdd(field, u"font"), u"typeface", u"Arial");
    CXmlElement* caption = tplAdd(field, u"caption");
    tplAddText(tplAdd(caption, u"value"), u"text", GetCaption());
    CXmlElement* para = tplAdd(caption, u"para");
    tplSet(para, u"vAlign", u"middle");
    tplSet(para, u"hAlign", u"center");
    CXmlElement* font = tplAdd(caption, u"font");
    tplSet(font, u"typeface", u"Arial");
    tplSet(font, u"baselineShift", u"0pt");
    if (IsCaptionBold()) {
        tplSet(font, u"weight", u"bold");
    }
    tplSetLength(font, u"size", 10);
    CXmlElement* border = tplAdd(field, u"border");
    tplSet(border, u"hand", u"right");
    CXmlElement* edge = tplAdd(border, u"edge");
    tplSet(edge, u"cap", u"butt");
    tplSet(edge, u"stroke", u"lowered");
    tplSet(edge, u"thickness", u"1pt");
    CXmlElement* corner = tplAdd(border, u"corner");
    tplSet(corner, u"thickness", u"1pt");
    tplSet(corner, u"join", u"round");
    tplSetLength(corner, u"radius", 10);
    tplSet(tplAdd(tplAdd(border, u"fill"), u"color"), u"value", u"192, 192, 192");
    // A button takes part in no data binding, in keeping with WriteXfaDatasets, which writes
    // nothing for it.
    tplSet(tplAdd(field, u"bind"), u"match", u"none");
    CXmlElement* event = tplAdd(field, u"event");
    tplSet(event, u"activity", u"click");
    // CreateAction hands over a new element, and the event then owns it. Each button class
    // supplies its own submit or script here, while the look above is shared.
    event->AddChild(CreateAction());
}

CXmlElement* CXfaEmailButton::CreateAction() const
{
    auto* submit = new CXmlElement(u"submit");
    tplSet(submit, u"format", u"xml");
    // GetTarget supplies the complete address with its "mailto:" prefix, so nothing is added here.
    submit->SetAttribute(u"target", GetTarget());
    tplSet(submit, u"textEncoding", u"UTF-8");
    return submit;
}

CXmlElement* CXfaHttpButton::CreateAction() const
{
    auto* submit = new CXmlElement(u"submit");
    tplSet(submit, u"format", u"urlencoded");
    // The target is the URL already normalised for this button, the same one that GetTarget gives
    // to other callers.
    submit->SetAttribute(u"target", GetTarget());
    tplSet(submit, u"textEncoding", u"UTF-8");
    return submit;
}

CXmlElement* CXfaClearButton::CreateAction() const
{
    auto* script = new CXmlElement(u"script");
    tplSet(script, u"contentType", u"application/x-javascript");
    // Called without arguments, resetData resets all fields of the form, not just those on the
    // button's page.
    script->SetText(KV::CUnicodeString(u"xfa.host.resetData();"));
    return script;
}

// ----- Packets -----------------------------------------------------------------------------

std::string WriteXfaPreamble()
{
    // The root tag is written as plain text because it stays open: the packets follow it, and
    // WriteXfaPostamble closes it. Both functions must therefore use the same "xdp:xdp" name.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<xdp:xdp xmlns:xdp=\"")
        + KV::CUnicodeString(XfaNsXdp).ToUtf8() + "\">";
}

std::string WriteXfaPostamble()
{
    return "</xdp:xdp>";
}

std::string WriteXfaConfig()
{
    CXmlElement config(u"config");
    tplSet(&config, u"xmlns", XfaNsConfig);
    CXmlElement* pdf = tplAdd(tplAdd(&config, u"present"), u"pdf");
    tplAddText(pdf, u"version", KV::CUnicodeString(u"1.65"));
    tplAddText(pdf, u"interactive", KV::CUnicodeString(u"1"));
    tplAddText(pdf, u"tagged", KV::CUnicodeString(u"0"));
    CXmlElement* permissions = tplAdd(tplAdd(pdf, u"encryption"), u"permissions");
    // Each permission is granted with "1". WriteXfaPdfSecurity repeats the same rights as
    // attributes, with "metadata" in place of "plaintextMetadata", so a change to one list belongs
    // in the other too.
    for (const char16_t* name : {u"accessibleContent", u"contentCopy", u"documentAssembly", u"formFieldFilling",
             u"modifyAnnots", u"print", u"printHighQuality", u"change", u"plaintextMetadata"}) {
        tplAddText(permissions, name, KV::CUnicodeString(u"1"));
    }
    return tplBytes(config);
}

std::string WriteXfaLocaleSet()
{
    // The set is left empty: the form defines no locale of its own.
    CXmlElement localeSet(u"localeSet");
    tplSet(&localeSet, u"xmlns", XfaNsLocaleSet);
    return tplBytes(localeSet);
}

std::string WriteXfaPdfSecurity()
{
    CXmlElement security(u"PDFSecurity");
    for (const char16_t* name : {u"print", u"printHighQuality", u"change", u"modifyAnnots", u"formFieldFilling",
             u"documentAssembly", u"contentCopy", u"accessibleContent", u"metadata"}) {
        tplSet(&security, name, u"1");
    }
    tplSet(&security, u"xmlns", XfaNsSecurity);
    return tplBytes(security);
}

std::string WriteXfaTemplate(const CXfaRoot* root)
{
    KV_ASSERT(root != nullptr);
    std::string bytes;
    CXmlStreamWriter out = tplStream(bytes);
    CXmlElement xfaTemplate(u"template");
    tplSet(&xfaTemplate, u"xmlns", XfaNsTemplate);
    tplSet(&xfaTemplate, u"baseProfile", u"interactiveForms");
    out.OpenElement(xfaTemplate);
    {
        CXmlElement topmost(u"subform");
        tplSet(&topmost, u"name", u"topmostSubform");
        CXmlElement* variables = tplAdd(&topmost, u"variables");
        variables->SetText(MakeXfaFunctionsScript());
        // The script is printed without escaping, so MakeXfaFunctionsScript must return text that
        // is already well-formed XML. A bare "<" or "&" in it would break the whole packet.
        variables->SetEscapeText(false);
        CXmlElement* pageSet = tplAdd(&topmost, u"pageSet");
        // The pages are walked twice. All page areas go into the pageSet first, as it is part of
        // the head printed by OpenElement; the page subforms that refer to them are streamed
        // afterwards.
        for (const KV::CPtr<CXfaPage>& page : root->GetPages()) {
            tplPageArea(pageSet, *page);
        }
        out.OpenElement(topmost);
    }
    for (const KV::CPtr<CXfaPage>& page : root->GetPages()) {
        tplPageSubform(out, *page);
    }
    // The two calls close topmostSubform and then template. Each page subform has already closed
    // itself, and Finish must come before bytes is returned.
    out.CloseElement();
    out.CloseElement();
    out.Finish();
    return bytes;
}

std::string WriteXfaDatasets(const CXfaRoot* root)
{
    KV_ASSERT(root != nullptr);
    std::string bytes;
    CXmlStreamWriter out = tplStream(bytes);
    CXmlElement datasets(u"xfa:datasets");
    tplSet(&datasets, u"xmlns:xfa", XfaNsData);
    out.OpenElement(datasets);
    // The element is a temporary, gone after this statement, while the tag stays open until its
    // CloseElement.
    out.OpenElement(CXmlElement(u"xfa:data"));
    {
        // This name must match the template's outermost subform, since the reader pairs data with
        // subforms by name. The form's identification goes in first, ahead of the fields' values.
        CXmlElement topmost(u"topmostSubform");
        tplAddText(&topmost, u"VM_formUid", root->GetFormIdentification());
        out.OpenElement(topmost);
    }
    for (const KV::CPtr<CXfaPage>& page : root->GetPages()) {
        // Fields of all pages are written side by side with no element per page, matching the page
        // subforms that bind to nothing. Field names therefore have to tell the fields apart
        // across the whole form.
        for (const KV::CPtr<CXfaField>& field : page->GetFields()) {
            if (field->GetKind() != XFK_Button) {
                CXmlElement holder(u"fieldData");
                field->WriteData(&holder);
                tplWriteChildren(out, holder);
            }
        }
    }
    // Closes topmostSubform, xfa:data and xfa:datasets, in that order.
    out.CloseElement();
    out.CloseElement();
    out.CloseElement();
    out.Finish();
    return bytes;
}
