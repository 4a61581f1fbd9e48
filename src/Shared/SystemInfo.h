#pragma once
// Process-wide system information for the user-interface thread.
#include <cstdint>

// Seconds from 2003-01-01 00:00:00 local time to now (the time of the
// foundation's system-information source), as a signed 32-bit number; a
// negative difference has 2147483647 added. Pages make block and page
// identifiers from it that differ from one run of the program to the next.
std::int32_t SecondsSince2003();

namespace WEX {
class CFont;
}

// The user-interface fonts taken once from the desktop's metrics, in this
// order: 0 the menu font, 1 the menu font underlined, 2 the menu font bold,
// 3 the status font, 4 the message font, 5 the icon title font, 6 the stock
// default GUI font. Fonts 0 to 5 take font 6's character set.
struct CSystemFonts {
    enum { MenuFont, MenuUnderlineFont, MenuBoldFont, StatusFont, MessageFont, IconTitleFont, DefaultGuiFont, Count };
    CSystemFonts();
    ~CSystemFonts();
    CSystemFonts(const CSystemFonts&) = delete;
    CSystemFonts& operator=(const CSystemFonts&) = delete;

    WEX::CFont& operator[](int index);
    const WEX::CFont& operator[](int index) const;

private:
    WEX::CFont* fonts;
};

// The process's font set, made on the first call and kept until exit.
const CSystemFonts& GetSystemFonts();
// Fills a font set from the desktop's metrics; where they cannot be had, the
// menu, status and message fonts are the default GUI font and the underlined
// and bold menu fonts stay empty, and the icon title font is the default GUI font.
void CreateSystemFonts(CSystemFonts& fonts);
