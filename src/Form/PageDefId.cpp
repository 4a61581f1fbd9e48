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

} // namespace

KV::CUnicodeString MakeFormId(int n)
{
    const KV::CUnicodeString computer = KV::GetComputerNameW();
    static const int weights[4] = {1, 3, 5, 7};
    long long sum = 0;
    for (int i = 0; i < computer.Length(); ++i) {
        sum += static_cast<long long>(computer[i]) * weights[i % 4];
    }

    long long timePart = static_cast<long long>(n) + SecondsSince2003();
    long long last = 0;
    if (KV::Value(lastTimePartSetting().Get(), last) && timePart <= last) {
        timePart = last + 1;
    }
    lastTimePartSetting().Set(KV::UnicodeStr(timePart));

    KV::CUnicodeString identifier = lastDigits(sum, 3) + lastDigits(timePart, 9);
    KV_ASSERT(identifier.Length() == 12);
    return identifier;
}

void RegisterEanCheckDigit(TEanCheckDigitFunction function)
{
    eanCheckDigit = function;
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
