#pragma once
// Connection strings: "key=value" pairs separated by ";", as ODBC and ADO
// write them. A value may be enclosed in braces ({...}, a "}" inside doubled)
// or in double quotes, so that it can hold ";". Keys ignore case.
//
// The password of a connection string ("Password=" or "Pwd=") is a secret: it
// is never stored with a fill profile and never shown. StripPassword takes it
// out before anything is stored, MaskPassword replaces it by "***" in any
// text that is shown, and WithPassword puts the one the user typed back in
// for the moment of opening.
#include "kv/Array.h"
#include "kv/String.h"



struct CConnectionStringItem {
    KV::CUnicodeString Key;   // as written, without surrounding blanks
    KV::CUnicodeString Value; // without its braces or quotes
};

// The pairs of a connection string in order. A piece without "=" gives a key
// with an empty value; empty pieces are skipped.
KV::CArray<CConnectionStringItem> ParseConnectionString(const KV::CUnicodeString& text);

// The value of the first pair with the key (ignoring case); false when absent.
bool FindConnectionStringValue(const KV::CUnicodeString& text, const KV::CUnicodeString& key,
    KV::CUnicodeString& value);

// Whether a key names the password ("Password", "Pwd", any case).
bool IsPasswordKey(const KV::CUnicodeString& key);
// Whether the connection string holds a password pair.
bool HasPassword(const KV::CUnicodeString& text);
// The connection string without its password pairs; every other character
// stays as written.
KV::CUnicodeString StripPassword(const KV::CUnicodeString& text);
// The text with the value of every "Password=" and "Pwd=" pair replaced by
// "***"; usable on whole messages that quote a connection string.
KV::CUnicodeString MaskPassword(const KV::CUnicodeString& text);
// A value as a connection string holds it: braced (with "}" doubled) when it
// holds ";", braces or quotes or has blanks at its ends, so that a value can
// neither add pairs of its own nor lose its blanks.
KV::CUnicodeString ConnectionStringValue(const KV::CUnicodeString& value);
// The connection string with its password pairs replaced by "Pwd=" and the
// password, braced when it needs to be.
KV::CUnicodeString WithPassword(const KV::CUnicodeString& text, const KV::CUnicodeString& password);


