/*
 * Turns record sources into one-line texts and back, and keeps the list of them in the settings.
 * Loading parses each stored text, drops the password of database sources and brings the last-used
 * index into range; saving drops passwords again, because entries added in memory may still hold
 * one. The program shares one list, filled on first request, and a change to it reaches the
 * settings only through SaveFillDataProfiles.
 */
#include "FillDataProfiles.h"

#include "DatabaseReader.h"

#include "ado/ConnectionString.h"

#include "kv/Errors.h"
#include "kv/Setup.h"

#include <algorithm>

namespace {

const char16_t ProfilesKey[] = u"FillDataProfiles";
const char16_t FilePrefix[] = u"File:";
const char16_t DatabasePrefix[] = u"Database:";

// A lone quote must not count as both its opening and its closing, hence the minimum of two
// characters. Curly quotes may stand in either direction at either end, but a straight one does
// not pair with a curly one.
bool isEnclosed(const KV::CUnicodeString& text)
{
    if (text.Length() < 2) {
        return false;
    }
    const char16_t first = text[0];
    const char16_t last = text[text.Length() - 1];
    const auto curly = [](char16_t ch) { return ch == u'\u201C' || ch == u'\u201D'; };
    return (first == u'"' && last == u'"') || (curly(first) && curly(last));
}

KV::CUnicodeString profileValueName(int index)
{
    return KV::CUnicodeString(u"profile") + KV::UnicodeStr(index);
}

} // namespace

KV::CUnicodeString FormatFillDataProfile(const CFillDataProfile& profile)
{
    KV_ASSERT(profile.Kind == DRK_TextFile || profile.Kind == DRK_Database);
    KV::CUnicodeString text(profile.Kind == DRK_TextFile ? FilePrefix : DatabasePrefix);
    if (isEnclosed(profile.Source)) {
        text += profile.Source;
    } else {
        text += u'"';
        text += profile.Source;
        text += u'"';
    }
    return text;
}

KV::CUnicodeString FormatFillDataProfileForDisplay(const CFillDataProfile& profile)
{
    return MaskPassword(FormatFillDataProfile(profile));
}

bool ParseFillDataProfile(const KV::CUnicodeString& text, CFillDataProfile& profile)
{
    const KV::CUnicodeString database(DatabasePrefix);
    const KV::CUnicodeString file(FilePrefix);
    KV::CUnicodeString rest;
    int kind = 0;
    if (text.Left(database.Length()) == database) {
        kind = DRK_Database;
        rest = text.Mid(database.Length());
    } else if (text.Left(file.Length()) == file) {
        kind = DRK_TextFile;
        rest = text.Mid(file.Length());
    } else {
        return false;
    }
    // Strips nested pairs too: ""a.txt"" gives a.txt. A source of nothing but a pair of quotes
    // ends up empty and is refused below.
    while (isEnclosed(rest)) {
        rest = rest.Mid(1, rest.Length() - 2);
    }
    if (rest.IsEmpty()) {
        return false;
    }
    // Written only on success, so a text that does not parse leaves the caller's profile as it
    // was.
    profile.Kind = kind;
    profile.Source = rest;
    return true;
}

CFillDataProfile WithoutPassword(const CFillDataProfile& profile)
{
    // Works on a copy: the caller's profile keeps its password in memory.
    CFillDataProfile stored(profile);
    if (stored.Kind == DRK_Database) {
        stored.Source = StripPassword(stored.Source);
    }
    return stored;
}

CFillDataProfileList LoadFillDataProfiles()
{
    CFillDataProfileList list;
    // The stored count is only a claim: a damaged or hand-edited file may say
    // 2^31 - 1, and each profile is a read of the file. The file cannot hold
    // more profiles than it has values under the key.
    const int count = std::min(KV::CSetup<int>(ProfilesKey, u"count", 0).Get(), KV::CountSetupValues(ProfilesKey));
    for (int i = 0; i < count; ++i) {
        const KV::CUnicodeString text =
            KV::CSetup<KV::CUnicodeString>(ProfilesKey, profileValueName(i), KV::CUnicodeString()).Get();
        CFillDataProfile profile;
        // A missing value reads as the empty default, which has no prefix and is skipped. Skipping
        // closes the gap, so later profiles may get a lower index than their stored number.
        if (ParseFillDataProfile(text, profile)) {
            // A password stored by an older version stays on disk until the
            // next save, but no longer travels with the profile.
            list.Profiles.Add(WithoutPassword(profile));
        }
    }
    if (!list.Profiles.IsEmpty()) {
        const int lastUsed = KV::CSetup<int>(ProfilesKey, u"lastUsed", 0).Get();
        // With three profiles, a stored 7 becomes 2 and a stored -4 becomes 0.
        list.LastUsed = lastUsed < 0 ? 0 : (lastUsed >= list.Profiles.Size() ? list.Profiles.Size() - 1 : lastUsed);
    }
    return list;
}

void SaveFillDataProfiles(const CFillDataProfileList& list)
{
    KV::CSetup<int>(ProfilesKey, u"count", 0).Set(list.Profiles.Size());
    for (int i = 0; i < list.Profiles.Size(); ++i) {
        KV::CSetup<KV::CUnicodeString>(ProfilesKey, profileValueName(i), KV::CUnicodeString())
            .Set(FormatFillDataProfile(WithoutPassword(list.Profiles[i])));
    }
    KV::CSetup<int>(ProfilesKey, u"lastUsed", 0).Set(list.LastUsed);
}

CFillDataProfileList& GetFillDataProfiles()
{
    // Later calls return this same object, so what one caller changes the others see without
    // loading again.
    static CFillDataProfileList shared = LoadFillDataProfiles();
    return shared;
}
