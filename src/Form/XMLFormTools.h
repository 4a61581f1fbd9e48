#pragma once
// The XML writers that read a page or the colour of a line or a text (the
// plain tag and element builders are in Shared/XMLTools.h).
#include "Form/FormatInfo.h"
#include "Shared/XMLTools.h"

class ILayout;

// "LineFormat" holding "Width" (the line width converted to dots by the page),
// "Style" and "LineColor" (the name of the dropout colour the line's colour
// shows). A null page or line format is an internal error.
KV::CUnicodeString XmlLineFormatElement(const ILayout* layout, const ILineFormatInfo* lineFormat);
// "TextFormat" holding "FontName", "FontSize", "IsFontBold", "IsFontUnderline",
// "IsFontItalic", "IsFontStrikeout" and "TextColor"; the empty string for a
// null format.
KV::CUnicodeString XmlTextFormatElement(const ICharFormatInfo* format);
