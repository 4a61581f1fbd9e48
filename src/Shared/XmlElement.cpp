// The XML element tree and its text form (see XmlElement.h).
#include "XmlElement.h"

#include "XMLTools.h"

#include "kv/Errors.h"

#include <string>

using KV::CUnicodeString;

namespace {

// XmlEscape, then each of the characters as a character reference.
CUnicodeString escapeWithReferences(const CUnicodeString& value, bool whiteSpace)
{
    CUnicodeString text(value);
    XmlEscape(text);
    text.Replace(CUnicodeString(u"\r"), CUnicodeString(u"&#13;"));
    if (whiteSpace) {
        text.Replace(CUnicodeString(u"\n"), CUnicodeString(u"&#10;"));
        text.Replace(CUnicodeString(u"\t"), CUnicodeString(u"&#9;"));
    }
    return text;
}

// Attribute values come back from a parser with tab, line feed and carriage
// return turned into spaces unless they are written as references.
CUnicodeString escapedAttributeValue(const CUnicodeString& value)
{
    return escapeWithReferences(value, true);
}

// Text comes back with every carriage return (and CR LF) turned into a line
// feed unless the carriage return is written as a reference.
CUnicodeString escapedText(const CUnicodeString& value)
{
    return escapeWithReferences(value, false);
}

CUnicodeString escapedName(const CUnicodeString& value)
{
    CUnicodeString text(value);
    XmlEscape(text);
    return text;
}

void appendUtf8(std::string& out, char32_t ch)
{
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += static_cast<char>(0xE0 | ((ch >> 12) & 0x0F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

} // namespace

CXmlElement::CXmlElement(const CUnicodeString& name) : name(name)
{
    KV_ASSERT(!name.IsEmpty());
}

void CXmlElement::SetAttribute(const CUnicodeString& attributeName, const CUnicodeString& value)
{
    attributes.Deletes(attributeName);
    attributes.Add(attributeName, value);
}

bool CXmlElement::GetAttribute(const CUnicodeString& attributeName, CUnicodeString& value) const
{
    const int position = attributes.FindPosition(attributeName);
    if (position < 0) {
        return false;
    }
    value = attributes.GetValueAt(position);
    return true;
}

CUnicodeString CXmlElement::ToStringIndented(int depth) const
{
    CUnicodeString out;
    appendTo(out, depth);
    return out;
}

// Appends the element and its subtree to one growing string, so that a large
// tree is copied once, not once per level.
void CXmlElement::appendTo(CUnicodeString& out, int depth) const
{
    KV_ASSERT(depth >= 0);
    const CUnicodeString indentation(u'\t', depth);
    out += indentation;
    out += u'<';
    out += name;
    for (int p = attributes.GetFirstPosition(); p >= 0; p = attributes.GetNextPosition(p)) {
        out += u' ';
        out += escapedName(attributes.GetKeyAt(p));
        out += u"=\"";
        out += escapedAttributeValue(attributes.GetValueAt(p));
        out += u'"';
    }
    const CUnicodeString body = escapeText ? escapedText(text) : text;
    if (!HasChildren()) {
        if (body.IsEmpty()) {
            out += u"/>\r";
            return;
        }
        out += u'>';
        out += body;
        out += u"</";
        out += name;
        out += u">\r";
        return;
    }
    out += u'>';
    out += body;
    out += u'\r';
    for (const CXmlElement* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        child->appendTo(out, depth + 1);
    }
    out += indentation;
    out += u"</";
    out += name;
    out += u">\r";
}

KV::CString XmlUnicodeToUtf8(const CUnicodeString& text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.Length()));
    const int length = text.Length();
    for (int i = 0; i < length; ++i) {
        const char16_t unit = text[i];
        const bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF;
        if (pair) {
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, unit);
        }
    }
    return KV::CString(out.data(), static_cast<int>(out.size()));
}
