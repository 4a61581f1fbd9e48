// The interactive form's nodes (see PDFFormFields.h).
#include "Export/Pdf/PDFFormFields.h"

#include "Export/Pdf/PDFFieldAppearances.h"
#include "Export/Pdf/Xfa/XfaStreams.h"
#include "kv/Errors.h"

namespace {

// Whether the character has the same single byte in PDFDocEncoding.
bool isPdfDocByte(char16_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFF && c != 0xAD);
}

// The default appearance of text and list fields: Helvetica, black, the
// viewer's fitting size (0) or the field's fixed size.
void writeTextDefaultAppearance(CPDFData& node, int fontSize)
{
    node.WriteText("/DA (/Helv ");
    node.WriteInt(fontSize);
    node.WriteText(" Tf 0 g)");
}

void writeRotation(CPDFData& node, int rotation)
{
    if (rotation == 1) {
        node.WriteText("/R 90");
    } else if (rotation == 2) {
        node.WriteText("/R -90");
    }
}

// A URL or mailto: target as the 7-bit bytes of a PDF /FS /URL entry:
// characters outside ASCII (and blanks) as percent-escaped UTF-8.
std::string urlBytes(const KV::CUnicodeString& target)
{
    static const char hex[] = "0123456789ABCDEF";
    const std::string utf8 = target.ToUtf8();
    std::string bytes;
    for (unsigned char c : utf8) {
        if (c > 0x20 && c < 0x7F) {
            bytes += static_cast<char>(c);
        } else {
            bytes += '%';
            bytes += hex[c >> 4];
            bytes += hex[c & 0xF];
        }
    }
    return bytes;
}

} // namespace

std::string PdfTextStringBytes(const KV::CUnicodeString& text)
{
    bool single = true;
    for (int i = 0; i < text.Length() && single; ++i) {
        single = isPdfDocByte(text[i]);
    }
    std::string bytes;
    if (single) {
        bytes.reserve(static_cast<std::size_t>(text.Length()));
        for (int i = 0; i < text.Length(); ++i) {
            bytes += static_cast<char>(text[i]);
        }
        return bytes;
    }
    bytes.reserve(2 + 2 * static_cast<std::size_t>(text.Length()));
    bytes += '\xFE';
    bytes += '\xFF';
    for (int i = 0; i < text.Length(); ++i) {
        bytes += static_cast<char>(text[i] >> 8);
        bytes += static_cast<char>(text[i] & 0xFF);
    }
    return bytes;
}

// ----- CPdfIntForm -------------------------------------------------------------------------

CPdfFormFont::CPdfFormFont(KV::CArchive* archive, const char* resourceName, const char* baseFont, bool winAnsi)
    : CPDFData(archive), resourceName(resourceName), baseFont(baseFont), winAnsi(winAnsi)
{
}

void CPdfFormFont::Number(int& counter)
{
    KV_ASSERT(!HasChildren());
    TakeNumber(counter);
}

void CPdfFormFont::Write(KV::CFile*, int& offset)
{
    BeginObject();
    WriteText("<</Type/Font/Subtype/Type1/BaseFont/");
    WriteText(baseFont);
    if (winAnsi) {
        WriteText("/Encoding/WinAnsiEncoding");
    }
    WriteText(">>\r");
    EndObject(offset);
}

CPdfIntForm::CPdfIntForm(KV::CArchive* archive, bool pdfa) : CPDFData(archive)
{
    if (!pdfa) {
        AddChild(new CPdfFormFont(archive, "Helv", "Helvetica", true));
        AddChild(new CPdfFormFont(archive, "ZaDb", "ZapfDingbats", false));
    }
}

void CPdfIntForm::Number(int& counter)
{
    TakeNumber(counter);
    NumberChildren(counter);
}

void CPdfIntForm::Write(KV::CFile* source, int& offset)
{
    CPDFData* root = GetParent();
    KV_ASSERT(root != nullptr && root->GetKind() == PNK_FileBegin);
    BeginObject();
    WriteText("<<\r/Fields [");
    for (CPDFData* child = root->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (dynamic_cast<CPdfPagesFields*>(child) != nullptr) {
            WriteByte(' ');
            WriteReference(child->GetObjectNumber());
        }
    }
    WriteText("] \r");
    for (CPDFData* child = root->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (dynamic_cast<CPdfXfaSplitted*>(child) != nullptr) {
            WriteText("/XFA ");
            WriteByte(' ');
            WriteReference(child->GetObjectNumber());
            break;
        }
    }
    // Default resources and appearance give a viewer a font to draw typed text
    // with.
    if (HasChildren()) {
        WriteText("/DR <</Font <<");
        for (CPDFData* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
            auto* font = dynamic_cast<CPdfFormFont*>(child);
            KV_ASSERT(font != nullptr);
            WriteByte('/');
            WriteText(font->GetResourceName());
            WriteByte(' ');
            WriteReference(font->GetObjectNumber());
        }
        WriteText(">>>>\r");
    }
    WriteText("/DA (/Helv 0 Tf 0 g)\r");
    WriteText(">>\r");
    EndObject(offset);
    WriteChildren(source, offset);
}

// ----- CPdfPagesFields and CPdfFields ------------------------------------------------------

void CPdfPagesFields::Write(KV::CFile* source, int& offset)
{
    BeginObject();
    WriteText("<</T(topmostSubform)\r/Kids [");
    for (CPDFData* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        KV_ASSERT(dynamic_cast<CPdfFields*>(child) != nullptr);
        WriteByte(' ');
        WriteReference(child->GetObjectNumber());
    }
    WriteText("]\r>>\r");
    EndObject(offset);
    WriteChildren(source, offset);
}

CPdfFields::CPdfFields(KV::CArchive* archive, const KV::CUnicodeString& name, CPDFPage* page)
    : CPDFData(archive), name(name), page(page)
{
    KV_ASSERT(page != nullptr);
}

void CPdfFields::Write(KV::CFile* source, int& offset)
{
    CPDFData* parent = GetParent();
    KV_ASSERT(parent != nullptr);
    BeginObject();
    WriteText("<</Parent ");
    WriteReference(parent->GetObjectNumber());
    WriteText("/T");
    WriteLiteralString(PdfTextStringBytes(name));
    WriteText("\r/Kids [");
    for (CPDFData* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        KV_ASSERT(dynamic_cast<CPdfField*>(child) != nullptr);
        WriteByte(' ');
        WriteReference(child->GetObjectNumber());
    }
    WriteText("]\r>>\r");
    EndObject(offset);
    WriteChildren(source, offset);
}

// ----- CPdfAnnots --------------------------------------------------------------------------

CPdfAnnots::CPdfAnnots(KV::CArchive* archive, CPdfFields* fields) : CPDFData(archive), fields(fields)
{
    KV_ASSERT(fields != nullptr);
}

void CPdfAnnots::Number(int& counter)
{
    KV_ASSERT(!HasChildren());
    TakeNumber(counter);
}

void CPdfAnnots::Write(KV::CFile*, int& offset)
{
    KV_ASSERT(!HasChildren());
    CPDFData* root = GetRoot();
    CPDFData* parent = GetParent();
    KV_ASSERT(root->GetKind() == PNK_FileBegin && parent != nullptr && parent->GetKind() == PNK_Page);
    // The page's own subform, standing in the tree's top subform.
    KV_ASSERT(fields->GetPage() == parent && fields->GetParent() != nullptr
        && dynamic_cast<CPdfPagesFields*>(fields->GetParent()) != nullptr && fields->GetRoot() == root);
    BeginObject();
    WriteText("[ ");
    for (CPDFData* child = fields->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        KV_ASSERT(dynamic_cast<CPdfField*>(child) != nullptr);
        WriteReference(child->GetObjectNumber());
        WriteByte(' ');
    }
    WriteText("]");
    EndObject(offset);
}

// ----- CPdfField ---------------------------------------------------------------------------

CPdfField::CPdfField(KV::CArchive* archive, const CPDFRect& rect, const KV::CUnicodeString& name, CPDFPage* page)
    : CPDFData(archive), rect(rect), name(name), page(page)
{
    KV_ASSERT(page != nullptr);
}

void CPdfField::Write(KV::CFile*, int&)
{
    KV_INTERNAL_ERROR();
}

CPDFRect CPdfField::GetBBox() const
{
    return {0, 0, rect.right - rect.left, rect.top - rect.bottom};
}

void CPdfField::writeWidgetHead()
{
    WriteText("/Type/Annot/Subtype/Widget/Rect");
    WriteRealArray4(rect);
}

void CPdfField::writeParentFlagsPage(bool printed)
{
    CPDFData* parent = GetParent();
    KV_ASSERT(parent != nullptr);
    WriteText("/Parent ");
    WriteReference(parent->GetObjectNumber());
    WriteText(printed ? "/F 4/P " : "/P ");
    WriteReference(page->GetObjectNumber());
}

void CPdfField::writeTextString(const KV::CUnicodeString& text)
{
    WriteLiteralString(PdfTextStringBytes(text));
}

void CPdfField::writeName()
{
    WriteText("/T");
    writeTextString(name);
}

void CPdfField::writeSingleAppearanceAndEnd(KV::CFile* source, int& offset)
{
    CPDFData* appearance = GetFirstChild();
    KV_ASSERT(appearance != nullptr && appearance == GetLastChild());
    WriteText("/AP<</N ");
    WriteReference(appearance->GetObjectNumber());
    WriteText(">>\r>>\r");
    EndObject(offset);
    WriteChildren(source, offset);
}

// ----- Text and list fields ----------------------------------------------------------------

CPdfTxField::CPdfTxField(
    KV::CArchive* archive, const CPDFRect& rect, const KV::CUnicodeString& name, CPDFPage* page, bool compress)
    : CPdfField(archive, rect, name, page)
{
    AddChild(new CPdfTxFieldApprnc(archive, GetBBox(), compress));
}

void CPdfTxField::Write(KV::CFile* source, int& offset)
{
    BeginObject();
    WriteText("<<");
    writeWidgetHead();
    WriteText("/BS<</S/I/W 1>>\r");
    writeParentFlagsPage();
    writeName();
    WriteText("/FT/Tx/MK<<");
    writeRotation(*this, rotation);
    WriteText("/BC[0.0 0.0 0.0]/BG[1.0 1.0 1.0]>>\r");
    writeTextDefaultAppearance(*this, fontSize);
    if (multiline) {
        WriteText("/Ff 4096");
    }
    writeSingleAppearanceAndEnd(source, offset);
}

CPdfTxListField::CPdfTxListField(
    KV::CArchive* archive, const CPDFRect& rect, const KV::CUnicodeString& name, CPDFPage* page, bool compress)
    : CPdfField(archive, rect, name, page)
{
    AddChild(new CPdfTxFieldApprnc(archive, GetBBox(), compress));
}

void CPdfTxListField::Write(KV::CFile* source, int& offset)
{
    BeginObject();
    WriteText("<<");
    writeWidgetHead();
    WriteText("/BS<</S/I/W 1>>\r");
    writeParentFlagsPage();
    writeName();
    WriteText("/FT/Ch/MK<<");
    writeRotation(*this, rotation);
    WriteText("/BC[0.0 0.0 0.0]/BG[1.0 1.0 1.0]>>\r");
    writeTextDefaultAppearance(*this, fontSize);
    // A combo box that commits on selection change, editable or not.
    WriteText(textEntry ? "/Ff 67502080" : "/Ff 67239936");
    WriteText("/Opt [");
    for (int i = 0; i < options.Size(); ++i) {
        if (i > 0) {
            WriteByte(' ');
        }
        WriteByte('[');
        writeTextString(options[i]);
        WriteByte(' ');
        writeTextString(options[i]);
        WriteByte(']');
    }
    WriteText("]");
    writeSingleAppearanceAndEnd(source, offset);
}

// ----- Check boxes -------------------------------------------------------------------------

void CPdfCmrkField::Write(KV::CFile* source, int& offset)
{
    CPDFData* on = GetFirstChild();
    CPDFData* off = on != nullptr ? on->GetNextSibling() : nullptr;
    CPDFData* neutral = off != nullptr ? off->GetNextSibling() : nullptr;
    CPDFData* blank = neutral != nullptr ? neutral->GetNextSibling() : nullptr;
    KV_ASSERT(blank != nullptr && blank == GetLastChild());
    BeginObject();
    WriteText("<<");
    // Both dictionaries hold both states: with only the on state, viewers draw
    // the off state each their own way.
    WriteText("/AP<<");
    if (!normalOnly) {
        WriteText("/D<</1 ");
        WriteReference(on->GetObjectNumber());
        WriteText("/Off ");
        WriteReference(off->GetObjectNumber());
        WriteText(">>\r");
    }
    WriteText("/N<</1 ");
    WriteReference(neutral->GetObjectNumber());
    // The normal off state draws nothing over the page, so the page's own box
    // shows: the grey pressed box would make a round box look square and every
    // empty box grey.
    WriteText("/Off ");
    WriteReference(blank->GetObjectNumber());
    WriteText(">>\r>>\r");
    WriteText("/AS /Off/V /Off/MK<<");
    WriteCaption();
    WriteText(">>\r");
    writeWidgetHead();
    CPDFData* parent = GetParent();
    KV_ASSERT(parent != nullptr);
    WriteText("/Parent ");
    WriteReference(parent->GetObjectNumber());
    WriteText("/F 4/DA (/ZaDb 10.00 Tf 0 g)/P ");
    WriteReference(page->GetObjectNumber());
    writeName();
    WriteText("/FT/Btn>>\r");
    EndObject(offset);
    WriteChildren(source, offset);
}

CPdfRectCmrkField::CPdfRectCmrkField(
    KV::CArchive* archive, const CPDFRect& rect, const KV::CUnicodeString& name, CPDFPage* page, bool)
    : CPdfCmrkField(archive, rect, name, page)
{
    CreateAppearances(archive, GetBBox());
}

void CPdfRectCmrkField::CreateAppearances(KV::CArchive* archive, const CPDFRect& bbox)
{
    AddChild(new CPdfRectCmrkFieldOnApprnc(archive, bbox, false));
    AddChild(new CPdfRectCmrkFieldOffApprnc(archive, bbox, false));
    AddChild(new CPdfRectCmrkFieldNeutralApprnc(archive, bbox, false));
    AddChild(new CPdfCmrkFieldBlankApprnc(archive, bbox, false));
}

CPdfRoundCmrkField::CPdfRoundCmrkField(
    KV::CArchive* archive, const CPDFRect& rect, const KV::CUnicodeString& name, CPDFPage* page, bool)
    : CPdfCmrkField(archive, rect, name, page)
{
    CreateAppearances(archive, GetBBox());
}

void CPdfRoundCmrkField::CreateAppearances(KV::CArchive* archive, const CPDFRect& bbox)
{
    AddChild(new CPdfRoundCmrkFieldOnApprnc(archive, bbox, false));
    AddChild(new CPdfRoundCmrkFieldOffApprnc(archive, bbox, false));
    AddChild(new CPdfRoundCmrkFieldNeutralApprnc(archive, bbox, false));
    AddChild(new CPdfCmrkFieldBlankApprnc(archive, bbox, false));
}

// ----- Buttons -----------------------------------------------------------------------------

CPdfBtnField::CPdfBtnField(
    KV::CArchive* archive, const CPDFRect& rect, const KV::CUnicodeString& name, CPDFPage* page, bool compress)
    : CPdfField(archive, rect, name, page)
{
    AddChild(new CPdfBtnFieldApprnc(archive, GetBBox(), compress));
}

CPDFAdjustedList& CPdfBtnField::GetCaptionTexts()
{
    auto* appearance = dynamic_cast<CPdfBtnFieldApprnc*>(GetFirstChild());
    KV_ASSERT(appearance != nullptr);
    return appearance->GetCaptionTexts();
}

void CPdfBtnField::Write(KV::CFile* source, int& offset)
{
    BeginObject();
    WriteText("<<");
    writeWidgetHead();
    writeParentFlagsPage(printed);
    writeName();
    WriteText("/FT/Btn/Ff 65536/MK<</CA ");
    // Each button shows its own caption, submits to its target or resets the
    // form, and carries /BS once.
    writeTextString(caption);
    WriteText("/BG [0.831375 0.815689 0.784317]/BC [0.0 0.0 0.0]>>\r");
    WriteText("/BS<</W 1/S /B>>\r");
    if (submitTarget.IsEmpty()) {
        WriteText("/A<</S/ResetForm>>\r");
    } else {
        // ExportFormat (bit 3) makes it an HTML form post, as the XFA template
        // posts the same button URL-encoded: without flags a viewer without XFA
        // posts FDF, and the server would get another format depending on the
        // viewer.
        WriteText(submitAsHtmlForm ? "/A<</S/SubmitForm/Flags 4/F<</FS/URL/F" : "/A<</S/SubmitForm/F<</FS/URL/F");
        WriteLiteralString(urlBytes(submitTarget));
        WriteText(">>>>\r");
    }
    writeSingleAppearanceAndEnd(source, offset);
}
