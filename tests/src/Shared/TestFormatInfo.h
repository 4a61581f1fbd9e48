/*
 * Keeps each setting in a member that its getter returns and its setter overwrites, with no checks
 * or conversions. Style attributes are not among them: SetAttributes comes from the base
 * interface.
 */
#pragma once
// A block text format as a plain value, for the tests of the text tools.
#include "Shared/BlockFormatInfo.h"

class CTestFormat : public IFormatInfo {
public:
    // With no arguments this is left- and top-aligned multiline Arial of size 10. The escapement
    // is not a parameter; it starts at 0 and changes only through SetEscapement.
    explicit CTestFormat(std::int16_t horizontal = HA_Left, std::int16_t vertical = VA_Top, bool multiline = true,
        const char16_t* name = u"Arial", int size = 10)
        : name(name), size(size), horizontal(horizontal), vertical(vertical), multiline(multiline)
    {
    }
    // The reference is to the member, so it shows later SetFontName calls and must not outlive the
    // format.
    const KV::CUnicodeString& GetFontName() const override { return name; }
    void SetFontName(const KV::CUnicodeString& value) override { name = value; }
    int GetFontSize() const override { return size; }
    void SetFontSize(int value) override { size = value; }
    std::int16_t GetHorizontalAlignment() const override { return horizontal; }
    void SetHorizontalAlignment(std::int16_t value) override { horizontal = value; }
    std::int16_t GetVerticalAlignment() const override { return vertical; }
    void SetVerticalAlignment(std::int16_t value) override { vertical = value; }
    bool IsMultiline() const override { return multiline; }
    void SetMultiline(bool value) override { multiline = value; }
    int GetEscapement() const override { return escapement; }
    void SetEscapement(int value) override { escapement = value; }

private:
    KV::CUnicodeString name;
    int size;
    std::int16_t horizontal;
    std::int16_t vertical;
    bool multiline;
    int escapement = 0;
};
