#include "SystemInfo.h"

#include "kv/Errors.h"
#include "kv/Time.h"
#include "wex/Gdi.h"
#include "win/WinUserDraw.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// 2003-01-01 00:00:00 in the local time zone, in seconds since 1970 UTC.
std::int64_t localEpoch2003()
{
    std::tm fields{};
    fields.tm_year = 2003 - 1900;
    fields.tm_mon = 0;
    fields.tm_mday = 1;
    fields.tm_isdst = -1; // let the library decide whether daylight saving applies
    const std::time_t epoch = std::mktime(&fields);
    if (epoch == static_cast<std::time_t>(-1)) {
        KV_INTERNAL_ERROR();
    }
    return static_cast<std::int64_t>(epoch);
}

// The local epoch, worked out again only when TZ changes: mktime looks at
// /etc/localtime on every call (a system call each), and every new block
// asks for the seconds. A zone file replaced while the program runs is not
// seen, as it is not by programs that set their zone once at start.
std::int64_t cachedLocalEpoch2003()
{
    static std::optional<std::string> zone;
    static std::int64_t epoch = 0;
    static bool known = false;
    const char* current = std::getenv("TZ");
    const bool same = known && (current == nullptr ? !zone.has_value() : zone.has_value() && *zone == current);
    if (!same) {
        epoch = localEpoch2003();
        zone = current == nullptr ? std::nullopt : std::optional<std::string>(current);
        known = true;
    }
    return epoch;
}

} // namespace

std::int32_t SecondsSince2003()
{
    const std::int64_t difference = KV::CTime::GetCurrentTime().Seconds() - cachedLocalEpoch2003();
    // The low 32 bits, taken as a signed number.
    auto seconds = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(difference)));
    if (seconds < 0) {
        seconds += 2147483647;
    }
    return seconds;
}

// System fonts -------------------------------------------------------------------------------

CSystemFonts::CSystemFonts() : fonts(new WEX::CFont[Count]) {}

CSystemFonts::~CSystemFonts()
{
    delete[] fonts;
}

WEX::CFont& CSystemFonts::operator[](int index)
{
    KV_ASSERT(index >= 0 && index < Count);
    return fonts[index];
}

const WEX::CFont& CSystemFonts::operator[](int index) const
{
    KV_ASSERT(index >= 0 && index < Count);
    return fonts[index];
}

void CreateSystemFonts(CSystemFonts& fonts)
{
    const auto defaultGui = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    fonts[CSystemFonts::DefaultGuiFont].Attach(defaultGui);
    LOGFONTW guiLog{};
    fonts[CSystemFonts::DefaultGuiFont].GetLogFont(guiLog);

    NONCLIENTMETRICSW nonClient{};
    nonClient.cbSize = sizeof nonClient;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof nonClient, &nonClient, 0)) {
        nonClient.lfMenuFont.lfCharSet = guiLog.lfCharSet;
        nonClient.lfStatusFont.lfCharSet = guiLog.lfCharSet;
        nonClient.lfMessageFont.lfCharSet = guiLog.lfCharSet;
        fonts[CSystemFonts::MenuFont].CreateFontIndirectW(&nonClient.lfMenuFont);
        fonts[CSystemFonts::StatusFont].CreateFontIndirectW(&nonClient.lfStatusFont);
        fonts[CSystemFonts::MessageFont].CreateFontIndirectW(&nonClient.lfMessageFont);
        LOGFONTW underlined = nonClient.lfMenuFont;
        underlined.lfUnderline = 1;
        fonts[CSystemFonts::MenuUnderlineFont].CreateFontIndirectW(&underlined);
        LOGFONTW bold = nonClient.lfMenuFont;
        bold.lfUnderline = 0;
        bold.lfWeight = FW_BOLD;
        fonts[CSystemFonts::MenuBoldFont].CreateFontIndirectW(&bold);
    } else {
        fonts[CSystemFonts::MenuFont].Attach(defaultGui);
        fonts[CSystemFonts::StatusFont].Attach(defaultGui);
        fonts[CSystemFonts::MessageFont].Attach(defaultGui);
    }

    ICONMETRICSW icon{};
    icon.cbSize = sizeof icon;
    if (SystemParametersInfoW(SPI_GETICONMETRICS, sizeof icon, &icon, 0)) {
        icon.lfFont.lfCharSet = guiLog.lfCharSet;
        fonts[CSystemFonts::IconTitleFont].CreateFontIndirectW(&icon.lfFont);
    } else {
        fonts[CSystemFonts::IconTitleFont].Attach(defaultGui);
    }
}

const CSystemFonts& GetSystemFonts()
{
    // Built on first use; destroyed with the process's static objects at exit.
    static CSystemFonts fonts;
    static const bool built = (CreateSystemFonts(fonts), true);
    (void)built;
    return fonts;
}
