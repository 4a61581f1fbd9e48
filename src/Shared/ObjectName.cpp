// The name check of user-given object names.
#include "Shared/ObjectName.h"

#include "kv/Errors.h"

namespace {

const KV::CMessage MsgEmptyName("MSG_EN_EMPTY_NAME");
const KV::CMessage MsgBadCharacter("MSG_EN_BAD_CHARACTER_IN_NAME");
const KV::CMessage MsgLengthOutOfRange("MSG_EN_NAME_LENGTH_OUT_OF_RANGE");

constexpr char16_t ForbiddenCharacters[] = u"\\|/?\"[]:;*<>\t\r\n";

bool isForbidden(char16_t ch)
{
    // The loop ends at the array's terminating null, so a null character in a name is not found
    // here; it is left to the control character test.
    for (const char16_t* forbidden = ForbiddenCharacters; *forbidden != 0; ++forbidden) {
        if (*forbidden == ch) {
            return true;
        }
    }
    return false;
}

// C0 and C1 controls and DEL.
bool isControl(char16_t ch)
{
    return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F);
}

// The index of the first character that passes the test, or -1.
template <class TTest>
int findFirst(const KV::CUnicodeString& name, TTest test)
{
    for (int i = 0; i < name.Length(); ++i) {
        if (test(name[i])) {
            return i;
        }
    }
    return -1;
}

// Always answers false, so that each test of CheckObjectName can report its text and return in one
// statement. A null reason skips building the text.
bool fail(KV::CUnicodeString* reason, const KV::CMessage& message, const KV::CUnicodeString& parameter = {})
{
    if (reason != nullptr) {
        *reason = KV::SubstParam(message.UnicodeStr(), parameter);
    }
    return false;
}

} // namespace

bool CheckObjectName(const KV::CUnicodeString& name, KV::CUnicodeString* reason)
{
    if (name.IsEmpty()) {
        return fail(reason, MsgEmptyName);
    }
    if (const int at = findFirst(name, isForbidden); at >= 0) {
        return fail(reason, MsgBadCharacter, KV::CUnicodeString(name[at], 1));
    }
    // A name of exactly 50 passes and one of 51 fails. A long name with a forbidden character has
    // already been refused for the character.
    if (name.Length() > MaxObjectNameLength) {
        return fail(reason, MsgLengthOutOfRange, KV::UnicodeStr(MaxObjectNameLength));
    }
    // Tab, carriage return and line feed were refused above, so the white space exemption matters
    // only for the other control characters that IsSpace accepts.
    const int control = findFirst(name, [](char16_t ch) { return isControl(ch) && !KV::IsSpace(ch); });
    if (control >= 0) {
        return fail(reason, MsgBadCharacter, KV::CUnicodeString(name[control], 1));
    }
    if (reason != nullptr) {
        reason->Empty();
    }
    return true;
}
