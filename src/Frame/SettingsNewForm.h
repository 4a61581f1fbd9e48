#pragma once
// What a new form looks like. CEmptyFormSettings holds the page settings of a
// new page (paper, margins, colour style and background, default font);
// GetEmptyFormSettings() is the user's default for every new page.
// CNewFormSettings is what the new-form commands and the wizard build a form
// from: page settings of the same kind, the content (title, anchors,
// identifier, filling sample) and additional elements;
// GetLastNewFormSettings() keeps the last one used.
//
// Both are plain values: they read and write the store only in Load and Save
// (setting objects are made for each call from the record's keys). Sizes and
// margins are in hundredths of a millimetre.
//
// Store layout below the application key: "EmptyForm\Form" and
// "EmptyForm\Font" for the defaults, "NewForm\Form", "NewForm\Font" and
// "NewForm" for the last new form. Each record keeps its font under its own
// key, so saving the last new form leaves the default font alone.
#include "ElementDescription.h"

#include "kv/Array.h"
#include "kv/String.h"

#include <map>

class CEmptyFormSettings {
public:
    // baseKey "EmptyForm" for the defaults, "NewForm" inside CNewFormSettings;
    // the font lives below fontKey. Values are zero until Load.
    explicit CEmptyFormSettings(const KV::CUnicodeString& baseKey = u"EmptyForm",
        const KV::CUnicodeString& fontKey = u"EmptyForm");

    // Reads every value; a zero paper side becomes A4 and the margins are
    // normalised against the paper (none negative; a pair of zero margins
    // becomes 10 mm each when the paper is wider, or higher, than 20 mm).
    void Load();
    // Writes every value as it is.
    void Save();
    // Every value the default of its setting (paper and margins normalised as
    // by Load); the store is not touched.
    void ResetToDefaults();
    // The ten numbers and the font, never the keys.
    void CopyPageValuesFrom(const CEmptyFormSettings& other);

    int PaperWidth = 0;
    int PaperHeight = 0;
    int MarginLeft = 0;
    int MarginTop = 0;
    int MarginRight = 0;
    int MarginBottom = 0;
    // 0 grey, 1 black and white, 2 orange, 3 red, 4 green, 5 colour.
    int ColorStyle = 0;
    // 0 the whole page, 1 inside the margins.
    int BackgroundFill = 0;
    // 0 white, 1 light grey, 2 mid grey, 3 dark grey, 4 black.
    int BackgroundGray = 0;
    // COLORREF.
    int BackgroundColor = 0;
    KV::CUnicodeString FontName;
    int FontSize = 0;

    const KV::CUnicodeString& GetBaseKey() const { return baseKey; }
    const KV::CUnicodeString& GetFontKey() const { return fontKey; }

private:
    void NormalizeMargins();

    KV::CUnicodeString fontKey;
    KV::CUnicodeString baseKey;
};

// The name a colour style has in the settings and the samples file ("Gray" ..
// "Color"); an unknown style is an internal error.
KV::CUnicodeString GetColorStyleName(int colorStyle);

// One filling sample: its display name and the full path of its file.
struct CFillingSample {
    KV::CUnicodeString Name;
    KV::CUnicodeString Path;
};
// The samples offered for each colour style 0 to 5.
using CFillingSamples = std::map<int, KV::CArray<CFillingSample>>;

// Reads "FillingSamples<language code>.ini" in the folder: for each colour
// style the lines "name = file" of its section "[<style name>]" whose file
// exists in the folder. A file that cannot be read gives empty lists.
CFillingSamples ReadFillingSamples(const KV::CUnicodeString& folder, int languageCode);
// The process-wide table, read once from the shared "FillingSamples" folder
// in the current interface language.
const CFillingSamples& GetFillingSamples();

class CNewFormSettings {
public:
    // Builds the three parts and loads them.
    CNewFormSettings();

    // Page settings, content, elements, in this order.
    void Load();
    void Save();
    // Page values from the empty-form defaults; content and elements reset.
    void Reset();
    // As Reset, then no title, anchors, identifier or filling sample.
    void ResetToEmptyForm();
    // The stored sample number within the samples of the colour style (0 when
    // it has none).
    int GetSampleNumber(int colorStyle) const;

    CEmptyFormSettings Page;

    bool HasTitle = false;
    KV::CUnicodeString Title;
    bool HasAnchors = false;
    // 0 black square, 1 corner.
    int AnchorType = 0;
    bool HasIdentifier = false;
    // 0 barcode without text, 1 barcode with text, 2 text only.
    int IdentifierType = 0;
    // 0 bottom left, 1 bottom right.
    int IdentifierAlignment = 0;
    bool HasSample = false;
    int SampleNumber = 0;
    CFillingSamples FillingSamples;

    bool HasElements = false;
    CElementDescriptions Elements;

private:
    void LoadContent();
    void SaveContent() const;
    void ResetContent();
};

// The user's defaults for new pages, loaded on first use.
CEmptyFormSettings* GetEmptyFormSettings();
// The last new form's settings, constructed (so loaded) on first use.
CNewFormSettings* GetLastNewFormSettings();
