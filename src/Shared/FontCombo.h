#pragma once
// The font name and font size combo boxes of the format toolbar and of the
// dialog pages. The name box lists the installed font families and tells the
// frame the chosen face; the size box lists sizes in points and tells the frame
// the chosen size in twentieths of a point.
#include "Shared/UnSup/ComboBoxExt.h"

namespace WEX {
class CDataExchange;
}

// Sent to the frame: wParam the address of the chosen face name's characters
// (null-terminated, valid during the call), lParam 0.
extern const UINT ZENT_WM_CHANGEFONTNAME;
// Sent to the frame: wParam the size in twentieths of a point (80 to 2400).
extern const UINT ZENT_WM_CHANGEFONTSIZE;

class CFontNameComboBox : public CComboBoxExt {
public:
    CFontNameComboBox();

    // Lists the installed families: sorted, each name once. The faces are
    // read when the list is first used (its items asked for, the box focused,
    // clicked, scrolled or dropped), not here: the toolbar's box is made
    // before the main window first paints, and the list is not needed then.
    void FillList() override;
    // Selects the first face that begins with the text and tells the frame.
    void ApplyText(const KV::CUnicodeString& text) override;

    // The font types (RASTER_FONTTYPE, DEVICE_FONTTYPE, TRUETYPE_FONTTYPE) to keep.
    DWORD FontTypes = RASTER_FONTTYPE | DEVICE_FONTTYPE | TRUETYPE_FONTTYPE;
    // Leaves out fonts that name no Unicode range.
    static constexpr DWORD ExcludeNoUnicodeRanges = 0x10;
    // Leaves out symbol fonts (SYMBOL_CHARSET).
    static constexpr DWORD ExcludeSymbolFonts = 0x10000;
    DWORD Exclusions = 0;

    WEX_DECLARE_MESSAGE_MAP()

protected:
    // The installed fonts changed: refills the list, keeping the selection.
    LRESULT OnFontChange(WPARAM, LPARAM);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    // Reads the faces into the list when FillList asked for them and they
    // have not been read since; the text in the field stays as it was.
    void ReadFacesIfWanted();
    void ReadFaces();

    bool facesWanted = false;
    static int AddFace(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LPARAM parameter);
};

class CFontSizeComboBox : public CComboBoxExt {
public:
    CFontSizeComboBox();
    ~CFontSizeComboBox() override;

    // The short list (6 to 16 points) when ShortList is set, else the full one (6 to 72).
    void FillList() override;
    // Tells the frame the size when the text reads as one.
    void ApplyText(const KV::CUnicodeString& text) override;

    bool ShortList = false;
};

// The size in points that the text gives, in twentieths of a point rounded
// half away from zero and kept within 80..2400 (4 to 120 points); -1 when the
// text is no number.
int ParseFontSize(const KV::CUnicodeString& text);
// The text of a size in twentieths of a point, in points: whole points as an
// integer, else with the one or two decimals it has (250 is "12.5", 245 is
// "12.25"), so that the size reads back as it was.
KV::CUnicodeString FontSizeText(int twentieths);
// Exchanges a size held in twentieths of a point with the control's text;
// validating fails on a text that is no number.
void ExchangeFontSize(WEX::CDataExchange& exchange, int controlId, int& value);
