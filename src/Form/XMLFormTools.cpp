/*
 * Builds XML fragments as strings: both writers open a tag, append their child elements in a fixed
 * order and close the tag. They take a colour's text through one helper that insists on a colour
 * info, so a format handed to them must carry its colour. Nothing is kept between calls.
 */
#include "XMLFormTools.h"

#include "Form/GreyScalePalette.h"
#include "Form/Layout.h"

#include "kv/Errors.h"

using KV::CUnicodeString;

namespace {

// The name of the dropout colour that a colour info shows in its page's mode.
CUnicodeString shownDropoutName(const CColorInfo* color)
{
    KV_ASSERT(color != nullptr);
    return DropoutColorName(color->GetColor().Dropout);
}

} // namespace

CUnicodeString XmlLineFormatElement(const ILayout* layout, const ILineFormatInfo* lineFormat)
{
    KV_ASSERT(layout != nullptr && lineFormat != nullptr);
    CUnicodeString text = XmlOpenTag(u"LineFormat");
    text += XmlLineStyleElements(lineFormat->GetLineStyle(), layout->MetricToDots(lineFormat->GetLineWidth()));
    text += XmlTextElement(u"LineColor", shownDropoutName(lineFormat->GetLineColor()));
    text += XmlCloseTag(u"LineFormat", true);
    return text;
}

CUnicodeString XmlTextFormatElement(const ICharFormatInfo* format)
{
    // Returning before the open tag is written keeps an absent format from leaving an empty
    // element in the caller's text.
    if (format == nullptr) {
        return CUnicodeString();
    }
    CUnicodeString text = XmlOpenTag(u"TextFormat");
    text += XmlTextElement(u"FontName", format->GetFontName());
    text += XmlIntElement(u"FontSize", format->GetFontSize());
    text += XmlBoolElement(u"IsFontBold", IsFontBold(format));
    text += XmlBoolElement(u"IsFontUnderline", IsFontUnderline(format));
    text += XmlBoolElement(u"IsFontItalic", IsFontItalic(format));
    text += XmlBoolElement(u"IsFontStrikeout", IsFontStrikeOut(format));
    text += XmlTextElement(u"TextColor", shownDropoutName(format->GetColor()));
    text += XmlCloseTag(u"TextFormat", true);
    return text;
}
