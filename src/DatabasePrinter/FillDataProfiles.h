#pragma once
// Fill profiles: the record sources database printing remembers, kept in the
// settings under "FillDataProfiles" ("count", "lastUsed", "profile0", ...).
//
// A profile's text form, stored in the settings, shown in lists and taken on
// the command line, is "File:" or "Database:" followed by the source in
// double quotes (straight ones unless the source is already enclosed in
// straight or curly quotes).
//
// No password is stored: a database source loses its "Password=" and "Pwd="
// pairs when the list is saved or loaded, and opening asks for it. Texts
// shown to the user go through FormatFillDataProfileForDisplay, which masks a
// password a hand-typed source may still hold.
#include "kv/Array.h"
#include "kv/String.h"

struct CFillDataProfile {
    int Kind = 0; // TDatabaseReaderKind
    KV::CUnicodeString Source;
    bool operator==(const CFillDataProfile& other) const { return Kind == other.Kind && Source == other.Source; }
};

struct CFillDataProfileList {
    KV::CArray<CFillDataProfile> Profiles;
    int LastUsed = -1; // -1 when the list is empty
};

// The text form; a kind other than 0 and 1 is an internal error.
KV::CUnicodeString FormatFillDataProfile(const CFillDataProfile& profile);
// The text form with any password masked.
KV::CUnicodeString FormatFillDataProfileForDisplay(const CFillDataProfile& profile);
// Reads a text form (prefixes case-sensitive); false for another text or an
// empty source.
bool ParseFillDataProfile(const KV::CUnicodeString& text, CFillDataProfile& profile);
// The profile as it may be stored: a database source without its password.
CFillDataProfile WithoutPassword(const CFillDataProfile& profile);

// The list as the settings hold it (texts that do not parse are skipped).
CFillDataProfileList LoadFillDataProfiles();
void SaveFillDataProfiles(const CFillDataProfileList& list);
// The program's one list, loaded on first use.
CFillDataProfileList& GetFillDataProfiles();
