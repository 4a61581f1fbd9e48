#pragma once
// One entry of the new-form element list, and its text form in the settings:
// the block kind's name in the XML form description, a colon and the text
// ("EntryField:Name"). The list is stored whole in one value through
// KV::CSetupArray, which finds the two conversions below by argument lookup.
//
// A kind and its name are not one-to-one: the entry, date and decimal fields
// are all "EntryField", so kinds 10 and 11 read back as 3.
#include "Form/Block.h"
#include "kv/Setup.h"

struct CElementDescription {
    // A block kind code (TBlockType); a new entry is an entry field.
    int Kind = 3;
    KV::CUnicodeString Text;

    bool operator==(const CElementDescription& other) const { return Kind == other.Kind && Text == other.Text; }
};

// ParseBlockTypeXmlName (Form/Block.h) reads the names back.

KV::CUnicodeString SetupArrayItemToString(const CElementDescription& item);
// The colon must stand neither first nor last; the trimmed name must be a
// block type and the trimmed text must not be empty. False otherwise, which
// empties the whole list.
bool SetupArrayItemFromString(const KV::CUnicodeString& text, CElementDescription& item);

using CElementDescriptions = KV::CArray<CElementDescription>;
