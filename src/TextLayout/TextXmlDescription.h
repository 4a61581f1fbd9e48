#pragma once
// The XML description of formatted text: how a CFormatedText travels inside
// the XML form description, as one element "FormatedText".
//
//   FormatedText   one Paragraph per paragraph, then Format (whole text)
//   Paragraph      one Char per character, then Format (paragraph)
//   Char           Value (the character, one UTF-16 code unit), then Format
//                  (character; its text the grey-level name, one Color child)
//   Color          Grayscale (grey-level name), then Rgb (decimal COLORREF)
//
// Attributes of the character Format: "Name", "Size", "Scale", "Spacing",
// "Raising" (decimal integers), "Bold", "Italic", "Underline", "StrikeOut"
// (booleans). Of the paragraph Format: "Alignment" (name), "LeftIndentation",
// "RightIndentation", "BeforeSpacing", "AfterSpacing" (decimal integers),
// "LineSpacing" (real number). Of the whole-text Format: "IsMultiline"
// (boolean), "Orientation" and "VerticalAlignment" (names, or 0 to 2 when
// read), "Palette" (name; written, not read). Units are those of the formats
// (TextFormatInfoImpl.h).
//
// Element and attribute names are exact. Grey-level, alignment, vertical
// alignment and palette names are read in any letter case; orientation names
// only as written.
//
// The writer builds elements of the XML element tree (Shared/XmlElement.h)
// and only reads the model. The reader works on DOM nodes of a loaded
// document (platform/xml) and changes the text and formats it is given
// through their undoable setters. It is all or nothing: everything is read
// and checked first, and only a complete, valid description changes the
// target, so a bad one leaves it as it was. Failures:
// - a required element or attribute missing: ERR_XML_CANT_FIND_TAG with its
//   name (see the functions for what is required);
// - a size, scale, spacing, raising or line spacing outside the range the
//   formats hold: ERR_XML_INVALID_ATTRIBUTE_VALUE (name, text);
// - any other value that does not convert (not a number, an unknown name) is
//   skipped, and that property keeps its value.
// Null arguments are internal errors.
#include "TextLayout/FormatedText.h"

#include "Shared/XmlElement.h"
#include "xml/XmlDom.h"

#include "kv/Object.h"
#include "kv/String.h"

#include <memory>
#include <string>

class CColorInfo;
class ILayout;

// Names of the values. The name functions take a code of their list (any
// other code is an internal error); the parse functions answer false, code
// untouched, for a text that is no name of the list.
// Grey levels 0..4: "White", "LightDropout", "MiddleDropout", "DeepDropout",
// "Black".
KV::CUnicodeString GetGrayLevelXmlName(int grayLevel);
bool ParseGrayLevelXmlName(const KV::CUnicodeString& name, int& grayLevel);
// Paragraph alignments 0..3: "Left", "Center", "Right", "Justify".
KV::CUnicodeString GetParagraphAlignmentXmlName(int alignment);
bool ParseParagraphAlignmentXmlName(const KV::CUnicodeString& name, int& alignment);
// Vertical alignments 0..2 of a whole text: "Top", "Center", "Bottom".
KV::CUnicodeString GetTextVerticalAlignmentXmlName(int alignment);
bool ParseTextVerticalAlignmentXmlName(const KV::CUnicodeString& name, int& alignment);
// Accepts 0, 1 and 2 as they are.
bool TextVerticalAlignmentFromInt(int value, int& alignment);
// Palettes 0..4: "BlackWhiteGray", "BlackWhite", "WhiteGray", "Black", "White".
KV::CUnicodeString GetPaletteXmlName(int palette);
bool ParsePaletteXmlName(const KV::CUnicodeString& name, int& palette);

// Writer. Each function answers a new element, which the caller owns until it
// adds it to its tree.
// "FormatedText"; layout is the page that holds the text (its colour mode
// chooses the palette written).
std::unique_ptr<CXmlElement> WriteFormatedTextXml(const CFormatedText* text, const ILayout* layout);
// The same element printed straight into a document at its present depth.
void PrintFormatedTextXml(CXmlStreamWriter& out, const CFormatedText* text, const ILayout* layout);
// A paragraph's characters are one printed child (CXmlElement::NewPrinted)
// that prints their "Char" elements, each Format printed once per run of
// characters that say the same; the paragraph's "Format" follows it.
std::unique_ptr<CXmlElement> WriteParagraphXml(const CFormatedParagraph* paragraph);
std::unique_ptr<CXmlElement> WriteCharXml(const CFormatedChar* character);
// "Format" elements.
std::unique_ptr<CXmlElement> WriteTextFormatXml(const ITextFormatInfo* format, const ILayout* layout);
std::unique_ptr<CXmlElement> WriteParagraphFormatXml(const IParagraphFormatInfo* format);
std::unique_ptr<CXmlElement> WriteCharFormatXml(const ICharFormatInfo* format);
// The text of WriteCharFormatXml's element at depth 0; the last one made is
// kept and given again for a format that says the same.
std::shared_ptr<const std::u16string> PrintCharFormatXml(const ICharFormatInfo* format);
// Adds a "Color" element to the parent and makes the parent's own text the
// grey-level name, for readers that know a colour only as an element's text.
// The colour is written as it shows in its colour system's mode.
void WriteColorXml(CXmlElement* parent, const CColorInfo* color);

// Reader.
// Replaces the content of the text by the "FormatedText" child of the element
// (its paragraphs and whole-text format, in one undo group on the text's
// stack; the default character format stays). False, text untouched, when
// there is no such child. Requires at least one "Paragraph" and the "Format"
// of the "FormatedText".
bool ReadFormatedTextXml(const CXmlDomNode& element, CFormatedText* text);
// A new paragraph from a "Paragraph" element; no "Char" gives an empty one.
KV::CPtr<CFormatedParagraph> ReadParagraphXml(const CXmlDomNode& paragraph);
// A new character from a "Char" element, which needs a "Value"; an empty
// value reads as a space (U+0020), since a space alone may come back empty.
KV::CPtr<CFormatedChar> ReadCharXml(const CXmlDomNode& character);
// The whole-text "Format" child of a "FormatedText" element (required) into
// the format: "IsMultiline", "Orientation" and "VerticalAlignment" are
// required.
void ReadTextFormatXml(const CXmlDomNode& text, ITextFormatInfo* format);
// The "Format" child of a "Paragraph" or "Char" element into the format; false,
// format untouched, when there is none. Every attribute is required.
bool ReadParagraphFormatXml(const CXmlDomNode& paragraph, IParagraphFormatInfo* format);
bool ReadCharFormatXml(const CXmlDomNode& character, ICharFormatInfo* format);
// A colour from an element: from its "Color" child ("Grayscale" and "Rgb",
// each used when present and readable; true also when neither is), else from
// the element's own text as a grey-level name (false, colour untouched, when
// it is none). A null element gives false.
bool ReadColorXml(const CXmlDomNode& element, CColorInfo* color);

// Text and attribute access.
// The node's text; false with an empty text when it cannot be taken.
bool GetXmlNodeText(const CXmlDomNode& node, KV::CUnicodeString& text);
// The node's text as a decimal integer; false when it is none.
bool GetXmlNodeInt(const CXmlDomNode& node, int& value);
// The attribute of that name: ERR_XML_CANT_FIND_TAG (name) when the element
// has none; false with an empty text when its value cannot be taken.
bool GetXmlAttributeText(const CXmlDomNode& element, const KV::CUnicodeString& name, KV::CUnicodeString& text);
// The attribute as a boolean or decimal integer; missing as above, false
// (value untouched) when it does not convert.
bool GetXmlAttributeBool(const CXmlDomNode& element, const KV::CUnicodeString& name, bool& value);
bool GetXmlAttributeInt(const CXmlDomNode& element, const KV::CUnicodeString& name, int& value);
