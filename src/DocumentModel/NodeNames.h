#pragma once
// Names of data-model nodes, the field types of block kinds, and the making of
// new fields.
//
// A node name has at most 50 characters, consists of XML name characters and
// spaces, and is unique among the children of one group (two fields of one
// name in different groups are allowed). Default names, by contrast, are
// unique in the whole model. The XML name characters are the classes of
// Appendix B of the XML 1.0 recommendation; the same classes make the element
// names of the model's XML Schema (NameToXmlElementName).
#include "DocumentModel/DocModelNode.h"
#include "kv/String.h"

// XML 1.0 character classes (UTF-16 code units of the Basic Multilingual
// Plane; a surrogate belongs to none).
// BaseChar or Ideographic.
bool IsXmlLetter(char16_t ch);
// Letter, Digit, ".", "-", "_", ":", CombiningChar or Extender.
bool IsXmlNameChar(char16_t ch);
// Letter, "_" or ":".
bool IsXmlNameStartChar(char16_t ch);

// Trims, then makes every run of spaces one space.
KV::CUnicodeString NormalizeNameSpaces(const KV::CUnicodeString& name);
// Drops one final ":", then makes every ":" and every character that is
// neither an XML name character nor a space "_".
KV::CUnicodeString ReplaceInvalidNameChars(const KV::CUnicodeString& name);
// The characters, in order and with repeats, that ReplaceInvalidNameChars
// replaces: every ":" and every non-name character other than space.
KV::CUnicodeString GetInvalidNameChars(const KV::CUnicodeString& name);
// A valid name for a new node of the type in the group: spaces normalised,
// invalid characters replaced, the model's default name when nothing is left,
// cut to 50 characters, then made unique among the group's children.
KV::CUnicodeString MakeValidNodeName(const KV::CUnicodeString& proposal, int fieldType, CDocModelNode* group);
// The same for the field of a block kind; a kind without field leaves the
// proposal as it is.
KV::CUnicodeString MakeValidNodeNameForBlockType(const KV::CUnicodeString& proposal, int blockType,
    CDocModelNode* group);
// The name with a number suffix ("_0", "_1", ... or, for a name ending in "_"
// and a number, from that number on) that no child of the group has; the base
// is shortened first so that the result never exceeds 50 characters. An empty
// name is an internal error.
KV::CUnicodeString MakeNameUniqueAmongSiblings(const KV::CUnicodeString& name, CDocModelNode* group);
// How many children of the group have exactly this name (the group must exist
// and be a group).
int CountChildrenWithName(CDocModelNode* group, const KV::CUnicodeString& name);

// Element names of the XML Schema.
// A valid XML name for the node name: a space in front of a first character
// that may not start a name, every ":" and every other non-name character made
// "_"; then "_" doubled and spaces made "_".
KV::CUnicodeString NameToXmlElementName(const KV::CUnicodeString& name);
// The node name back from an element name: a leading single "_" dropped, then
// "__" gives "_" and a single "_" a space.
KV::CUnicodeString XmlElementNameToName(const KV::CUnicodeString& elementName);

// Field types of block kinds.
// The field type of a block kind 0..15, -1 for a kind without field; a kind
// above 15 (or below 0) is an internal error.
int BlockTypeToDocFieldType(int blockType);
// The block kind of a field type, -1 for none (group types give the blocks
// group, kind 0).
int DocFieldTypeToBlockType(int fieldType);
// The text of the default name template of block kinds 0..12, an empty text
// for 13 (align ruler) and 14 (group box); other kinds are internal errors.
KV::CUnicodeString GetBlockNameTemplate(int blockType);

// New fields.
// An empty node of the type: a field for 0, 1, 2 and 4, a group for 5 and 6,
// a table for 8; other codes are internal errors.
KV::CPtr<CDocModelNode> CreateDocField(int fieldType);
// A new field with the UID and a valid name unique in the group; it is not
// added to the group.
KV::CPtr<CDocModelNode> CreateNamedDocField(int fieldType, const KV::CUnicodeString& proposedName,
    const KV::CUnicodeString& uid, CDocModelNode* group);
// The same for a block kind; null for a kind without field.
KV::CPtr<CDocModelNode> CreateDocFieldForBlockType(int blockType, const KV::CUnicodeString& proposedName,
    const KV::CUnicodeString& uid, CDocModelNode* group);
