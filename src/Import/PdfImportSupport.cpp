// The PDF importer's rules for fonts, characters, sizes and ink colours
// (PdfImportSupport.h).
#include "Import/PdfImportSupport.h"

#include "Form/Layout.h"
#include "Shared/EmbeddedFont.h"
#include "TextLayout/TextFormatInfoImpl.h"
#include "kv/Errors.h"
#include "wex/Gdi.h"
#include "win/WinFontFallback.h"
#include "win/WinGdi.h"

#include <algorithm>
#include <string>
#include <utility>

namespace Import {

const char16_t* const FallbackFontFamily = u"Times New Roman";

namespace {

// The Windows families that fontconfig stands in for by metric-compatible faces.
const char16_t* const StandInFamilies[] = {u"Arial", u"Times New Roman", u"Courier New"};

int collectFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM parameter)
{
    const KV::CUnicodeString name(font->lfFaceName);
    // The program's own face, renamed at every start, is no face to match:
    // an imported text would keep a name the next start no longer has.
    if (!IsOwnFaceName(name)) {
        reinterpret_cast<KV::CArray<KV::CUnicodeString>*>(parameter)->Add(name);
    }
    return 1;
}

std::string lowerAscii(std::string text)
{
    for (char& ch : text) {
        if (ch >= 'A' && ch <= 'Z') {
            ch = static_cast<char>(ch - 'A' + 'a');
        }
    }
    return text;
}

std::string withoutAny(const std::string& text, const char* characters)
{
    std::string result;
    result.reserve(text.size());
    for (char ch : text) {
        if (std::string_view(characters).find(ch) == std::string_view::npos) {
            result.push_back(ch);
        }
    }
    return result;
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool containsAnyWord(const KV::CString& name, std::initializer_list<const char*> words)
{
    const std::string lower = lowerAscii(std::string(name.Ptr(), static_cast<std::size_t>(name.Length())));
    for (const char* word : words) {
        if (lower.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The family and style parts of a font name, after its subset prefix.
void splitFontName(const KV::CString& pdfFontName, std::string& family, std::string& style)
{
    std::string name(pdfFontName.Ptr(), static_cast<std::size_t>(pdfFontName.Length()));
    if (name.size() > 7 && name[6] == '+') {
        bool prefix = true;
        for (int i = 0; i < 6; ++i) {
            prefix = prefix && name[i] >= 'A' && name[i] <= 'Z';
        }
        if (prefix) {
            name.erase(0, 7);
        }
    }
    name = withoutAny(name, " ");
    const std::size_t cut = name.find_last_of("-,");
    if (cut != std::string::npos && cut > 0) {
        family = withoutAny(name.substr(0, cut), "-,");
        style = name.substr(cut + 1);
    } else {
        family = name;
        style.clear();
    }
    // The standard fonts every PDF reader has, named without being embedded,
    // are these Windows families (the ones fontconfig stands in for).
    static const std::pair<const char*, const char*> StandardFamilies[] = {
        {"Helvetica", "Arial"}, {"Courier", "CourierNew"}, {"Times", "TimesNewRoman"}};
    for (const auto& [standard, windows] : StandardFamilies) {
        if (family == standard) {
            family = windows;
            break;
        }
    }
    if (style.find("Black") != std::string::npos) {
        if (endsWith(family, "PS")) {
            family.erase(family.size() - 2);
            family += "BlackPS";
        } else {
            family += "Black";
        }
    }
}

} // namespace

void GetInstalledFontFamilies(KV::CArray<KV::CUnicodeString>& families)
{
    families.DeleteAll();
    {
        WEX::CDC display(u"DISPLAY", u"", nullptr);
        LOGFONTW font{};
        font.lfCharSet = DEFAULT_CHARSET;
        ::EnumFontFamiliesExW(display.GetSafeHdc(), &font, collectFamily, reinterpret_cast<LPARAM>(&families), 0);
    }
    const int enumerated = families.Size();
    for (const char16_t* standIn : StandInFamilies) {
        for (int i = 0; i < enumerated; ++i) {
            if (IsMetricCompatibleFace(standIn, families[i].Ptr())) {
                families.Add(KV::CUnicodeString(standIn));
                break;
            }
        }
    }
    KV::QuickSort(families, [](const KV::CUnicodeString& a, const KV::CUnicodeString& b) { return a.Cmp(b); });
    for (int i = families.Size() - 1; i >= 1; --i) {
        if (families[i].Equals(families[i - 1])) {
            families.DeleteAt(i);
        }
    }
}

KV::CUnicodeString MatchFontFamily(const KV::CString& pdfFontName, const KV::CArray<KV::CUnicodeString>& families)
{
    std::string family;
    std::string style;
    splitFontName(pdfFontName, family, style);
    const std::string lowerFamily = lowerAscii(family);
    for (const KV::CUnicodeString& face : families) {
        const std::string key = lowerAscii(withoutAny(face.ToUtf8(), " -,"));
        if (key.empty() || lowerFamily.compare(0, key.size(), key) != 0) {
            continue;
        }
        const std::string rest = family.substr(key.size());
        // "MT" and "PSMT" only name the foundry's build of the face: they hold
        // with any style, so "ArialMT,Italic" is Arial in italics.
        if (rest.empty() || rest == "PS" || rest == "MT" || rest == "PSMT") {
            return face;
        }
    }
    return KV::CUnicodeString(FallbackFontFamily);
}

KV::CUnicodeString MatchFontFamily(
    const KV::CString& pdfFontName, const KV::CString& collection, const KV::CArray<KV::CUnicodeString>& families)
{
    KV::CUnicodeString byName = MatchFontFamily(pdfFontName, families);
    static const std::pair<const char*, const char*> Languages[] = {
        {"Japan1", "ja"}, {"GB1", "zh-cn"}, {"CNS1", "zh-tw"}, {"Korea1", "ko"}};
    const char* language = nullptr;
    for (const auto& [ordering, tag] : Languages) {
        if (collection == KV::CString(ordering)) {
            language = tag;
        }
    }
    if (language == nullptr || !byName.Equals(KV::CUnicodeString(FallbackFontFamily))) {
        return byName;
    }
    // The serif styles first: "HeiseiMin" is a Mincho, whatever "Heisei" holds.
    const bool serif = containsAnyWord(pdfFontName, {"min", "song", "ming", "batang", "myungjo", "kai"})
        || !containsAnyWord(pdfFontName, {"goth", "kakugo", "marugo", "kozgo", "shingo", "hei", "gulim", "dotum", "sans"});
    const std::u16string face = GetLanguageFaceW(language, serif);
    return face.empty() ? byName : KV::CUnicodeString(face.c_str());
}

bool IsBoldFontName(const KV::CString& pdfFontName)
{
    return containsAnyWord(pdfFontName, {"medium", "bold", "black", "broad", "super", "heavy"});
}

bool IsItalicFontName(const KV::CString& pdfFontName)
{
    return containsAnyWord(pdfFontName, {"italic", "oblique"});
}

char16_t ImportedCharacter(char16_t ch)
{
    if (ch <= 0x1F || ch == 0x00A0 || ch == 0xFFFD) {
        return u' ';
    }
    // WinAnsi 173 arrives as the soft hyphen, which a form would keep
    // invisible: "co-op" would read "coop".
    if (ch == 0x00AD) {
        return u'-';
    }
    return ch;
}

int FontSizeToPoints(const rational64& sizeInDots, int resolution)
{
    KV_ASSERT(resolution > 0);
    const int dots = sizeInDots.Round();
    // Points are dots × 72 / resolution; scaling by resolution / 72 instead
    // made 12-point text at 300 dots per inch 10 points.
    const int points = WinMulDiv(dots, 72, resolution);
    // A text takes sizes from MinFontSize to MaxFontSize only: a PDF may draw
    // larger (a poster's letters), and such a run is set in the largest size
    // rather than stopping the import.
    return std::clamp(points, MinFontSize, MaxFontSize);
}

bool FindPaletteEntry(std::int32_t color, int& palette, int& entry)
{
    if (color < 0) {
        return false;
    }
    for (int p = CP_Orange; p <= CP_Grey; ++p) {
        for (int e = DC_White; e <= DC_Black; ++e) {
            if (ColorToDeviceColor(e, CColorPalette(p), nullptr) == static_cast<COLORREF>(color)) {
                palette = p;
                entry = e;
                return true;
            }
        }
    }
    return false;
}

TColorMode ModeOfPalette(int palette)
{
    static constexpr TColorMode modes[] = {CM_Orange, CM_Red, CM_Green, CM_Gray};
    KV_ASSERT(palette >= 0 && palette <= 3);
    return modes[palette];
}

int PaletteOfMode(TColorMode mode)
{
    switch (mode) {
    case CM_Orange:
        return CP_Orange;
    case CM_Red:
        return CP_Red;
    case CM_Green:
        return CP_Green;
    case CM_Gray:
    case CM_Color:
        return CP_Grey;
    case CM_BlackWhite:
        return -1;
    default:
        KV_INTERNAL_ERROR();
    }
}

int WinningInkPalette(const int counts[4], int preferred)
{
    int best = 0;
    for (int p = 0; p < 4; ++p) {
        best = counts[p] > best ? counts[p] : best;
    }
    if (best == 0) {
        return -1;
    }
    if (preferred >= 0 && preferred < 4 && counts[preferred] == best) {
        return preferred;
    }
    for (int p = 0; p < 4; ++p) {
        if (counts[p] == best) {
            return p;
        }
    }
    return -1;
}

} // namespace Import
