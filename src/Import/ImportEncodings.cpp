// Encoding tables and glyph names of the import: see ImportEncodings.h.
#include "Import/ImportEncodings.h"

#include "Import/ImportFontTablesData.h"
#include "kv/Errors.h"

namespace Import {

namespace {

using Data = ImportFontTablesData::CGlyphListEntry;

// Turns character codes and glyph names into UTF-16 units. Codes are looked up directly in
// constant tables, while names go through maps that are filled once, inside function-local
// statics, and only read afterwards. ImportGlyphNameToUnicode ties the name sources together: it
// tries them in a fixed order, and the first that knows the name writes the entry. SetUnits and
// SetSingle do the writing and keep the entry's units ended by 0 when there are fewer than four.
class CImportGlyphList {
public:
    CImportGlyphList()
    {
        for (const Data& entry : ImportFontTablesData::GlyphList) {
            // The map holds the address of the entry, not a copy, so it relies on the generated
            // table staying in place.
            byName.Add(KV::CString(entry.Name), &entry);
        }
    }
    const Data* Find(const KV::CString& name) const
    {
        const int position = byName.FindPosition(name);
        return position < 0 ? nullptr : byName.GetValueAt(position);
    }

private:
    KV::CMap<KV::CString, const Data*> byName;
};

const CImportGlyphList& GetImportGlyphList()
{
    static const CImportGlyphList list;
    return list;
}

void SetUnits(CTranslationEntry& entry, const char16_t* units, int count)
{
    int i = 0;
    // Stops at the first 0 unit. For "T_h" it copies 0x0054 and 0x0068, then the terminator goes
    // to index 2 and index 3 keeps its old content. Four full units leave no room for a
    // terminator, so readers must also stop at four.
    for (; i < count && i < 4 && units[i] != 0; ++i) {
        entry.Units[i] = units[i];
    }
    if (i < 4) {
        entry.Units[i] = 0;
    }
}

void SetSingle(CTranslationEntry& entry, char16_t value)
{
    entry.Units[0] = value;
    entry.Units[1] = 0;
}

int HexDigit(char ch)
{
    if (ch >= '0' && ch <= '9') {
        return ch - '0';
    }
    if (ch >= 'A' && ch <= 'F') {
        return ch - 'A' + 10;
    }
    if (ch >= 'a' && ch <= 'f') {
        return ch - 'a' + 10;
    }
    return -1;
}

} // namespace

std::uint16_t GetEncodingValue(int number, int code)
{
    // Both indexes are checked here because the table access below has no check of its own;
    // FillEncodingTable relies on this for its number.
    if (number < 0 || number >= ImportFontTablesData::EncodingTableCount || code < 0 || code > 255) {
        KV_INTERNAL_ERROR();
    }
    return ImportFontTablesData::EncodingTables[number][code];
}

void FillEncodingTable(int number, CTranslationEntry table[256])
{
    for (int code = 0; code < 256; ++code) {
        const std::uint16_t value = GetEncodingValue(number, code);
        CTranslationEntry& entry = table[code];
        // A value of 0 normally means that the code has no character, but codes 0 and 255 count as
        // valid even then and keep the 0 instead of U+FFFD.
        if (value != 0 || code == 0 || code == 255) {
            SetSingle(entry, value);
            entry.Valid = true;
        } else {
            SetSingle(entry, 0xFFFD);
            entry.Valid = false;
        }
    }
}

bool LookupImportGlyphList(const KV::CString& name, CTranslationEntry& entry)
{
    if (const Data* found = GetImportGlyphList().Find(name)) {
        char16_t units[4];
        for (int i = 0; i < 4; ++i) {
            units[i] = found->Units[i];
        }
        SetUnits(entry, units, 4);
        return true;
    }
    SetSingle(entry, 0xFFFD);
    return false;
}

CImportGlyphNameTable::CImportGlyphNameTable()
{
    extraNames.Add(KV::CString("hyphenminus"), CExtraName{{0x002D, 0, 0, 0}, true});
    // A missing glyph is read as a space and counts as known, so it does not show up as U+FFFD.
    extraNames.Add(KV::CString(".notdef"), CExtraName{{0x0020, 0, 0, 0}, true});
    extraNames.Add(KV::CString("T_h"), CExtraName{{0x0054, 0x0068, 0, 0}, true});
    for (const ImportFontTablesData::CZapfDingbatsName& entry : ImportFontTablesData::ZapfDingbatsNames) {
        zapfDingbatsNames.Add(KV::CString(entry.Name), entry.Value);
    }
    // The array has no initializer, and GetGValue promises 0 for codes without a value, so it is
    // cleared before the few entries are set.
    for (std::uint16_t& value : gTable) {
        value = 0;
    }
    // These values agree with Windows-1252 at the same codes. Codes left out, such as 0x98, stay
    // 0.
    gTable[0x91] = 0x2018;
    gTable[0x92] = 0x2019;
    gTable[0x93] = 0x201C;
    gTable[0x94] = 0x201D;
    gTable[0x95] = 0x2022;
    gTable[0x96] = 0x2013;
    gTable[0x97] = 0x2014;
    gTable[0x99] = 0x2122;
}

const CImportGlyphNameTable::CExtraName* CImportGlyphNameTable::FindExtraName(const KV::CString& name) const
{
    const int position = extraNames.FindPosition(name);
    // Points into the map, so it is valid as long as the table lives; nothing is added after the
    // constructor.
    return position < 0 ? nullptr : &extraNames.GetValueAt(position);
}

std::uint16_t CImportGlyphNameTable::FindZapfDingbatsName(const KV::CString& name) const
{
    const int position = zapfDingbatsNames.FindPosition(name);
    return position < 0 ? 0 : zapfDingbatsNames.GetValueAt(position);
}

const CImportGlyphNameTable& GetImportGlyphNameTable()
{
    static const CImportGlyphNameTable table;
    return table;
}

bool ImportGlyphNameToUnicode(const KV::CString& name, const CImportGlyphNameTable& table, bool useZapfDingbats,
    CTranslationEntry& entry)
{
    // A miss has already written U+FFFD into the entry, which the later steps overwrite. A listed
    // name whose first unit is U+FFFD is treated as a miss too. The entry's Valid flag is not set
    // on any path here, so the caller has to take it from the answer.
    if (LookupImportGlyphList(name, entry) && entry.Units[0] != 0xFFFD) {
        return true;
    }
    if (useZapfDingbats) {
        if (const std::uint16_t value = table.FindZapfDingbatsName(name)) {
            SetSingle(entry, value);
            return true;
        }
    }
    if (const CImportGlyphNameTable::CExtraName* extra = table.FindExtraName(name)) {
        SetUnits(entry, extra->Units, 4);
        return extra->Known;
    }
    if (name.Length() == 3 && name[0] == 'G') {
        const int high = HexDigit(name[1]);
        const int low = HexDigit(name[2]);
        if (high >= 0 && low >= 0) {
            // "G41" gives 4 * 16 + 1 = 0x41, the letter A. "G93" gives 0x93, which the table maps
            // to U+201C, and "G80" has no value there and becomes U+FFFD. All three answer false.
            const int value = high * 16 + low;
            if (value <= 0x7F) {
                SetSingle(entry, static_cast<char16_t>(value));
            } else {
                const std::uint16_t mapped = table.GetGValue(value);
                SetSingle(entry, mapped != 0 ? mapped : 0xFFFD);
            }
            return false;
        }
    }
    SetSingle(entry, 0xFFFD);
    return false;
}

} // namespace Import
