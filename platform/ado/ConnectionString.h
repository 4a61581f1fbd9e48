#pragma once
// Connection strings: "key=value" pairs separated by ";", as ODBC and ADO
// write them. A value may be enclosed in braces ({...}, a "}" inside doubled)
// or in double quotes, so that it can hold ";". Keys ignore case.
//
// Secrets of a connection string are never stored with a fill profile and
// never shown: the value of every key that names a password or secret (a key
// holding "pass", "pwd", "secret" or "token" in any case: "Pwd", "Password",
// "sslpassphrase", "Client_Secret", "AccessToken", "PWD1") and the password
// of a URI ("postgresql://user:password@host"). StripPassword takes them out
// before anything is stored, MaskPassword replaces them by "***" in any text
// that is shown, and WithPassword and WithSecret put what the user typed
// back in for the moment of opening.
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

// Whether a key names the login password ("Password", "Pwd", any case): the
// one the user is asked for, and given to the driver as its password.
bool IsPasswordKey(const KV::CUnicodeString& key);
// Whether a key names a password or secret (see above), its ASCII letters in
// any case. A key with nulls in it is judged by each part between them, as
// whatever reads it as a C string would take only a part.
bool IsSecretKey(const KV::CUnicodeString& key);
// Whether the connection string holds a login password pair.
bool HasPassword(const KV::CUnicodeString& text);
// The connection string without its secrets: the login password's pairs
// taken out, every other secret's value emptied (its key stays, so that
// opening asks for it: GetDroppedSecretKeys), and the passwords of its URIs
// taken out (their user stays); every other character stays as written.
KV::CUnicodeString StripPassword(const KV::CUnicodeString& text);
// The keys, as written, of the secrets other than the login password whose
// value is empty (dropped by StripPassword), in order.
KV::CArray<KV::CUnicodeString> GetDroppedSecretKeys(const KV::CUnicodeString& text);
// The connection string with the empty value of the key (ignoring case)
// replaced by the value, braced when it needs to be.
KV::CUnicodeString WithSecret(const KV::CUnicodeString& text, const KV::CUnicodeString& key,
    const KV::CUnicodeString& value);
// The text with the value of every secret key followed by "=" and the
// password of every URI replaced by "***"; usable on whole messages that
// quote a connection string. A secret's value is masked as far as the parser
// reads it (ParseConnectionString: an unbraced value runs to its ";", over
// quotes and line breaks), and every pair the parser reads whose key names a
// secret is masked, whatever else the key holds ("Pass(1)").
KV::CUnicodeString MaskPassword(const KV::CUnicodeString& text);
// A value as a connection string holds it: braced (with "}" doubled) when it
// holds ";", braces or quotes or has blanks at its ends, so that a value can
// neither add pairs of its own nor lose its blanks.
KV::CUnicodeString ConnectionStringValue(const KV::CUnicodeString& value);
// The connection string with its password pairs replaced by "Pwd=" and the
// password, braced when it needs to be.
KV::CUnicodeString WithPassword(const KV::CUnicodeString& text, const KV::CUnicodeString& password);


