#pragma once
// Identifiers of published forms and pages.
//
// An identifier is 12 decimal digits: 3 from the computer's name and 9 from
// the time. The barcode text is the EAN check digit followed by the 12 digits.
#include "kv/Array.h"
#include "kv/String.h"

// The identifier of the form (n = 0) or of its page n. The time part never
// repeats one this computer issued before, even for publications made within
// the same seconds: the last time part issued is kept in the settings.
KV::CUnicodeString MakeFormId(int n);

// Reserves the identifiers 0..count-1 of one publication with a single write
// of the settings counter, before any of them is given out; while it lives,
// MakeFormId(n) for such an n hands out the reserved identifier once, without
// writing the settings again. The counter is written with the largest time
// part reserved, so a crash may skip numbers but never reuse one. One
// reservation at a time, on the thread that publishes.
class CFormIdReservation {
public:
    explicit CFormIdReservation(int count);
    ~CFormIdReservation();
    CFormIdReservation(const CFormIdReservation&) = delete;
    CFormIdReservation& operator=(const CFormIdReservation&) = delete;

    // The reserved identifier of n, given out once; empty otherwise.
    KV::CUnicodeString Take(int n);

private:
    KV::CArray<KV::CUnicodeString> identifiers;
};
// Whether the text is an identifier: 12 decimal digits. Files hold what
// MakeFormId made; anything else in one is damage, which would stop the
// barcode of the form or page at every export.
bool IsFormIdText(const KV::CUnicodeString& text);

// The check digit followed by the identifier; empty for an empty identifier.
KV::CUnicodeString MakeBarcodeText(const KV::CUnicodeString& identifier);

// The EAN check digit (0..9) of a text of 12 or 7 digits, computed by the
// barcode generator of the block kinds, which registers it at start-up.
using TEanCheckDigitFunction = int (*)(const KV::CUnicodeString& digits);
void RegisterEanCheckDigit(TEanCheckDigitFunction function);
