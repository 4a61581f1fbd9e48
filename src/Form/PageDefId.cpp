// Identifiers of published forms and pages, made of the computer's name and
// the time, and their barcode text.
#include "Form/PageDefId.h"

#include "Form/ShellLayout.h"
#include "Shared/SystemInfo.h"
#include "kv/Errors.h"
#include "kv/Setup.h"
#include "kv/SystemInfo.h"

#include <cstdio>

namespace {

TEanCheckDigitFunction eanCheckDigit = nullptr;

// The last time part this computer issued, so that publications made seconds
// apart never share an identifier.
KV::CSetup<KV::CUnicodeString>& lastTimePartSetting()
{
    static KV::CSetup<KV::CUnicodeString> setting(u"Form\\Publishing", u"LastPageDefTime", KV::CUnicodeString());
    return setting;
}

KV::CUnicodeString lastDigits(long long value, int digits)
{
    char text[32];
    std::snprintf(text, sizeof text, "%0*lld", digits, value);
    KV::CUnicodeString result(text);
    return result.Right(digits);
}

// The reservation of the publication under way, null outside one.
CFormIdReservation* activeReservation = nullptr;

KV::CUnicodeString computerPart()
{
    const KV::CUnicodeString computer = KV::GetComputerNameW();
    static const int weights[4] = {1, 3, 5, 7};
    long long sum = 0;
    for (int i = 0; i < computer.Length(); ++i) {
        sum += static_cast<long long>(computer[i]) * weights[i % 4];
    }
    return lastDigits(sum, 3);
}

// The time part of n, above the last one issued.
long long nextTimePart(int n, long long& last, bool hasLast)
{
    long long timePart = static_cast<long long>(n) + SecondsSince2003();
    if (hasLast && timePart <= last) {
        timePart = last + 1;
    }
    last = timePart;
    return timePart;
}

KV::CUnicodeString makeIdentifier(const KV::CUnicodeString& computer, long long timePart)
{
    KV::CUnicodeString identifier = computer + lastDigits(timePart, 9);
    KV_ASSERT(identifier.Length() == 12);
    return identifier;
}

} // namespace

KV::CUnicodeString MakeFormId(int n)
{
    if (activeReservation != nullptr) {
        KV::CUnicodeString reserved = activeReservation->Take(n);
        if (!reserved.IsEmpty()) {
            return reserved;
        }
    }
    long long last = 0;
    const bool hasLast = KV::Value(lastTimePartSetting().Get(), last);
    const long long timePart = nextTimePart(n, last, hasLast);
    lastTimePartSetting().Set(KV::UnicodeStr(timePart));
    return makeIdentifier(computerPart(), timePart);
}

CFormIdReservation::CFormIdReservation(int count)
{
    KV_ASSERT(activeReservation == nullptr && count >= 0);
    // The same time parts as count calls of MakeFormId in a row: each above
    // the one before it and above the stored counter.
    const KV::CUnicodeString computer = computerPart();
    long long last = 0;
    bool hasLast = KV::Value(lastTimePartSetting().Get(), last);
    for (int n = 0; n < count; ++n) {
        identifiers.Add(makeIdentifier(computer, nextTimePart(n, last, hasLast)));
        hasLast = true;
    }
    if (count > 0) {
        // Written before any identifier is given out.
        lastTimePartSetting().Set(KV::UnicodeStr(last));
    }
    activeReservation = this;
}

CFormIdReservation::~CFormIdReservation()
{
    activeReservation = nullptr;
}

KV::CUnicodeString CFormIdReservation::Take(int n)
{
    KV::CUnicodeString result;
    if (n >= 0 && n < identifiers.Size()) {
        result = identifiers[n];
        identifiers[n].Empty();
    }
    return result;
}

void RegisterEanCheckDigit(TEanCheckDigitFunction function)
{
    eanCheckDigit = function;
}

bool IsFormIdText(const KV::CUnicodeString& text)
{
    if (text.Length() != 12) {
        return false;
    }
    for (int i = 0; i < text.Length(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') {
            return false;
        }
    }
    return true;
}

KV::CUnicodeString MakeBarcodeText(const KV::CUnicodeString& identifier)
{
    if (identifier.IsEmpty()) {
        return KV::CUnicodeString();
    }
    KV_ASSERT(eanCheckDigit != nullptr);
    const int digit = eanCheckDigit(identifier);
    KV_ASSERT(digit >= 0 && digit <= 9);
    return static_cast<char16_t>(u'0' + digit) + identifier;
}
