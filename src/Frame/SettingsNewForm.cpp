// The new-form and empty-form records, and the filling-sample table.
#include "SettingsNewForm.h"

#include "Shared/KelvraExt.h"
#include "Shared/PaperSize.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"
#include "kv/Setup.h"

using KV::CEnumItem;
using KV::CUnicodeString;

namespace {

// Moves the settings of a new form and of an empty form between plain fields and stored setup
// values, and reads the table of filling samples. CPageSetups and CContentSetups bind each value
// to its key, name and default; they are built afresh for each load, save or reset, while the
// fields hold the working copy. CNewFormSettings combines page values, held in a
// CEmptyFormSettings under its own key, with content and elements. Resets change the fields alone,
// so nothing is stored until a save method runs. The two accessors at the end each hand out one
// shared object, loaded on first use.
const KV::CMessage MsgDefaultTitle("MSG_VM_NEW_FORM_WIZARD_DEFAULT_FORM_TITLE");
// The stored title that stands for the localised default title.
constexpr const char16_t* DefaultTitle = u"Default Title";
constexpr int PaperA4 = 4;

// These names also form the section headers of the samples file, through GetColorStyleName. The
// closing entry is recognised by its null name, since its value 0 is also that of Gray.
const CEnumItem ColorStyleNames[] = {{0, u"Gray"}, {1, u"BlackWhite"}, {2, u"Orange"}, {3, u"Red"}, {4, u"Green"},
    {5, u"Color"}, {0, nullptr}};
const CEnumItem BackgroundFillNames[] = {{0, u"WholePage"}, {1, u"InsideMargins"}, {0, nullptr}};
const CEnumItem BackgroundGrayNames[] = {
    {0, u"White"}, {1, u"LightGray"}, {2, u"MidGray"}, {3, u"DarkGray"}, {4, u"Black"}, {0, nullptr}};
const CEnumItem AnchorTypeNames[] = {{0, u"BlackSquare"}, {1, u"Corner"}, {0, nullptr}};
const CEnumItem IdentifierTypeNames[] = {
    {0, u"BarcodeWithoutText"}, {1, u"BarcodeWithText"}, {2, u"TextOnly"}, {0, nullptr}};
const CEnumItem IdentifierAlignmentNames[] = {{0, u"LeftBottomCorner"}, {1, u"RightBottomCorner"}, {0, nullptr}};

// Joins with a backslash: "NewForm" and "Form" give "NewForm\Form".
CUnicodeString subKey(const CUnicodeString& key, const char16_t* sub)
{
    CUnicodeString path = key;
    path += u'\\';
    path += sub;
    return path;
}

// The setting objects of one page record, made from its keys.
struct CPageSetups {
    // Page values live under the base key's "Form" subkey and font values under the font key's
    // "Font" subkey. The default paper size of 0 by 0 means that none is stored, and the callers
    // replace it with A4.
    CPageSetups(const CUnicodeString& baseKey, const CUnicodeString& fontKey)
        : paperSize(subKey(baseKey, u"Form"), u"paperSize", KV::CSize(0, 0)),
          margins(subKey(baseKey, u"Form"), u"margins", KV::CRect(1000, 1000, 1000, 1000)),
          colorStyle(subKey(baseKey, u"Form"), u"formColorStyle", ColorStyleNames, 1),
          backgroundFill(subKey(baseKey, u"Form"), u"formBackgroundFill", BackgroundFillNames, 1),
          backgroundGray(subKey(baseKey, u"Form"), u"formBackgroundColorGray", BackgroundGrayNames, 0),
          backgroundColor(subKey(baseKey, u"Form"), u"formBackgroundColorRgb", 0xFFFFFF),
          fontName(subKey(fontKey, u"Font"), u"name", u"Times New Roman"),
          fontSize(subKey(fontKey, u"Font"), u"size", 12)
    {
    }

    KV::CSetup<KV::CSize> paperSize;
    KV::CSetup<KV::CRect> margins;
    KV::CSetupEnum colorStyle;
    KV::CSetupEnum backgroundFill;
    KV::CSetupEnum backgroundGray;
    KV::CSetup<int> backgroundColor;
    KV::CSetup<CUnicodeString> fontName;
    KV::CSetup<int> fontSize;
};

// The content and element settings of the last new form (key "NewForm").
struct CContentSetups {
    // The same key as the page record of CNewFormSettings. The two do not collide because page
    // values sit in its subkeys and these directly under it.
    static constexpr const char16_t* Key = u"NewForm";
    KV::CSetup<bool> hasTitle{Key, u"hasTitle", true};
    // The default is the fixed marker text, which readTitle swaps for the localised title.
    KV::CSetup<CUnicodeString> title{Key, u"title", DefaultTitle};
    KV::CSetup<bool> hasAnchor{Key, u"hasAnchor", true};
    KV::CSetupEnum anchorType{Key, u"anchorType", AnchorTypeNames, 0};
    KV::CSetup<bool> hasIdentifier{Key, u"hasIdentifier", true};
    KV::CSetupEnum identifierType{Key, u"identifierType", IdentifierTypeNames, 1};
    KV::CSetupEnum identifierAlignment{Key, u"identifierAlignment", IdentifierAlignmentNames, 1};
    KV::CSetup<bool> hasSample{Key, u"hasSample", false};
    KV::CSetup<int> sampleNumber{Key, u"sampleNumber", 0};
    KV::CSetup<bool> hasElements{Key, u"hasElements", false};
    KV::CSetupArray<CElementDescriptions> elements{Key, u"elements"};
};

CUnicodeString readTitle(const KV::CSetup<CUnicodeString>& setting)
{
    const CUnicodeString title = setting.Get();
    // Only an exact match is replaced; any other title, an empty one included, is returned as
    // stored.
    return title == CUnicodeString(DefaultTitle) ? MsgDefaultTitle.UnicodeStr() : title;
}

// Normalises one pair of opposite margins against the paper's side.
void normalizePair(int& first, int& second, int side)
{
    // Negative values become 0 first, so they count as missing in the test below.
    first = std::max(first, 0);
    second = std::max(second, 0);
    // Only a pair with both margins at 0 is reset: (-5, 0) on a side of 21000 becomes (1000,
    // 1000), while (0, 500) stays. On a side of 2000 or less, two margins of 1000 would leave no
    // room, so the zeros remain.
    if (first == 0 && second == 0 && side > 2000) {
        first = 1000;
        second = 1000;
    }
}

} // namespace

// ----- Empty form ----------------------------------------------------------------------

CEmptyFormSettings::CEmptyFormSettings(const CUnicodeString& baseKey, const CUnicodeString& fontKey)
    : fontKey(fontKey), baseKey(baseKey)
{
}

void CEmptyFormSettings::Load()
{
    const CPageSetups setups(baseKey, fontKey);
    KV::CSize paper = setups.paperSize.Get();
    // One side of 0 is enough to discard both, as NormalizeMargins asserts that neither is 0.
    if (paper.cx == 0 || paper.cy == 0) {
        paper = GetPaperSizeMetric(PaperA4);
    }
    PaperWidth = paper.cx;
    PaperHeight = paper.cy;
    const KV::CRect margins = setups.margins.Get();
    MarginLeft = margins.left;
    MarginTop = margins.top;
    MarginRight = margins.right;
    MarginBottom = margins.bottom;
    // Has to follow the assignment of the paper size and the margins, because it works on those
    // fields.
    NormalizeMargins();
    ColorStyle = setups.colorStyle.Get();
    BackgroundFill = setups.backgroundFill.Get();
    BackgroundGray = setups.backgroundGray.Get();
    BackgroundColor = setups.backgroundColor.Get();
    FontName = setups.fontName.Get();
    FontSize = setups.fontSize.Get();
}

void CEmptyFormSettings::ResetToDefaults()
{
    // The setup objects serve only as the source of the defaults here; the stored values stay as
    // they are until Save.
    const CPageSetups setups(baseKey, fontKey);
    KV::CSize paper = setups.paperSize.GetDefault();
    // The default size is 0 by 0, so a reset ends up with A4.
    if (paper.cx == 0 || paper.cy == 0) {
        paper = GetPaperSizeMetric(PaperA4);
    }
    PaperWidth = paper.cx;
    PaperHeight = paper.cy;
    const KV::CRect margins = setups.margins.GetDefault();
    MarginLeft = margins.left;
    MarginTop = margins.top;
    MarginRight = margins.right;
    MarginBottom = margins.bottom;
    NormalizeMargins();
    ColorStyle = setups.colorStyle.GetDefault();
    BackgroundFill = setups.backgroundFill.GetDefault();
    BackgroundGray = setups.backgroundGray.GetDefault();
    BackgroundColor = setups.backgroundColor.GetDefault();
    FontName = setups.fontName.GetDefault();
    FontSize = setups.fontSize.GetDefault();
}

void CEmptyFormSettings::NormalizeMargins()
{
    // Code that changes the paper size must set both sides before calling this.
    KV_ASSERT(PaperWidth != 0 && PaperHeight != 0);
    normalizePair(MarginLeft, MarginRight, PaperWidth);
    normalizePair(MarginTop, MarginBottom, PaperHeight);
}

void CEmptyFormSettings::Save()
{
    // The fields are written as they stand, without normalising; Load does that when it reads them
    // back.
    CPageSetups setups(baseKey, fontKey);
    setups.paperSize.Set(KV::CSize(PaperWidth, PaperHeight));
    setups.margins.Set(KV::CRect(MarginLeft, MarginTop, MarginRight, MarginBottom));
    setups.colorStyle.Set(ColorStyle);
    setups.backgroundFill.Set(BackgroundFill);
    setups.backgroundGray.Set(BackgroundGray);
    setups.backgroundColor.Set(BackgroundColor);
    setups.fontName.Set(FontName);
    setups.fontSize.Set(FontSize);
}

void CEmptyFormSettings::CopyPageValuesFrom(const CEmptyFormSettings& other)
{
    // Copies field by field and leaves baseKey and fontKey alone. Assigning the whole object would
    // make this record save under the other one's keys.
    PaperWidth = other.PaperWidth;
    PaperHeight = other.PaperHeight;
    MarginLeft = other.MarginLeft;
    MarginTop = other.MarginTop;
    MarginRight = other.MarginRight;
    MarginBottom = other.MarginBottom;
    ColorStyle = other.ColorStyle;
    BackgroundFill = other.BackgroundFill;
    BackgroundGray = other.BackgroundGray;
    BackgroundColor = other.BackgroundColor;
    FontName = other.FontName;
    FontSize = other.FontSize;
}

CUnicodeString GetColorStyleName(int colorStyle)
{
    // Stops at the null name. A value that is not in the table is an internal error, so callers
    // must pass 0 to 5.
    for (const CEnumItem* item = ColorStyleNames; item->name != nullptr; ++item) {
        if (item->value == colorStyle) {
            return CUnicodeString(item->name);
        }
    }
    KV_INTERNAL_ERROR();
}

// ----- Filling samples -------------------------------------------------------------------

CFillingSamples ReadFillingSamples(const CUnicodeString& folder, int languageCode)
{
    // The language code is part of the file name: code 9 gives "FillingSamples9.ini".
    CUnicodeString name(u"FillingSamples");
    name += KV::UnicodeStr(languageCode);
    name += u".ini";
    KV::CArray<CUnicodeString> lines;
    try {
        ReadTextFileLines(KV::FileSystem::MergeName(folder, name), lines);
    } catch (const KV::CException&) {
        // A file that cannot be read counts as an empty one, and lines read before the failure are
        // dropped too.
        lines.DeleteAll();
    }
    CFillingSamples samples;
    // The range must match ColorStyleNames, or GetColorStyleName fails.
    for (int style = 0; style <= 5; ++style) {
        // The lookup creates the entry, so each style has a list even when its section is missing
        // or empty.
        KV::CArray<CFillingSample>& list = samples[style];
        CUnicodeString header(u"[");
        header += GetColorStyleName(style);
        header += u']';
        int line = 0;
        // The whole line must equal the header, such as "[Gray]"; the first such line is used.
        while (line < lines.Size() && lines[line] != header) {
            ++line;
        }
        // The first step moves past the header. If no header was found, line already equals the
        // size and the loop does not run. A '[' anywhere in a line ends the section, so a sample's
        // name or path cannot contain one.
        for (++line; line < lines.Size() && lines[line].Find(u'[') < 0; ++line) {
            const CUnicodeString& text = lines[line];
            const int equals = text.Find(u'=');
            // Skips lines without '=', with nothing before it or with nothing after it.
            // "Plain=a.jpg" has it at 5 and splits into "Plain" and "a.jpg".
            if (equals <= 0 || equals == text.Length() - 1) {
                continue;
            }
            CFillingSample sample{text.Left(equals), text.Mid(equals + 1)};
            sample.Name.Trim();
            sample.Path.Trim();
            // Needed besides the check above: in "A = " the '=' is not the last character, yet the
            // path is empty once trimmed.
            if (sample.Name.IsEmpty() || sample.Path.IsEmpty()) {
                continue;
            }
            // Paths in the file are relative to the samples folder, so they are merged before the
            // existence check.
            sample.Path = KV::FileSystem::MergePath(folder, sample.Path);
            // Samples whose file is missing are left out, so a sample's number counts only the
            // files that were found.
            if (KV::FileSystem::FileExists(sample.Path)) {
                list.Add(sample);
            }
        }
    }
    return samples;
}

const CFillingSamples& GetFillingSamples()
{
    // Read once per process, on the first call; a later change of the language or of the files has
    // no effect on the table.
    static const CFillingSamples samples =
        ReadFillingSamples(GetSharedFilesFolder(u"FillingSamples", u"FillingSamples"), KV::GetCurrentLanguageCode());
    return samples;
}

// ----- New form ---------------------------------------------------------------------------

CNewFormSettings::CNewFormSettings() : Page(u"NewForm", u"NewForm")
{
    // Constructing Page only stored its keys; the values are read here.
    Load();
}

void CNewFormSettings::Load()
{
    Page.Load();
    LoadContent();
    const CContentSetups setups;
    // The elements are handled here and not in LoadContent, so loading the content alone leaves
    // the element list untouched.
    HasElements = setups.hasElements.Get();
    Elements = setups.elements.Get();
}

void CNewFormSettings::Save()
{
    Page.Save();
    SaveContent();
    CContentSetups setups;
    setups.hasElements.Set(HasElements);
    setups.elements.Set(Elements);
}

void CNewFormSettings::LoadContent()
{
    const CContentSetups setups;
    HasTitle = setups.hasTitle.Get();
    Title = readTitle(setups.title);
    HasAnchors = setups.hasAnchor.Get();
    AnchorType = setups.anchorType.Get();
    HasIdentifier = setups.hasIdentifier.Get();
    IdentifierType = setups.identifierType.Get();
    IdentifierAlignment = setups.identifierAlignment.Get();
    HasSample = setups.hasSample.Get();
    // A copy of the shared table, taken anew with each load or reset of the content.
    FillingSamples = GetFillingSamples();
    // Kept as stored, even if the table has become shorter since; GetSampleNumber limits it on
    // use.
    SampleNumber = setups.sampleNumber.Get();
}

void CNewFormSettings::SaveContent() const
{
    // The sample table is not written, as it comes from the samples file; only the chosen number
    // is.
    CContentSetups setups;
    setups.hasTitle.Set(HasTitle);
    setups.title.Set(Title);
    setups.hasAnchor.Set(HasAnchors);
    setups.anchorType.Set(AnchorType);
    setups.hasIdentifier.Set(HasIdentifier);
    setups.identifierType.Set(IdentifierType);
    setups.identifierAlignment.Set(IdentifierAlignment);
    setups.hasSample.Set(HasSample);
    setups.sampleNumber.Set(SampleNumber);
}

void CNewFormSettings::ResetContent()
{
    const CContentSetups setups;
    HasTitle = setups.hasTitle.GetDefault();
    // The setting's own default is the marker text, so the localised title is taken directly.
    Title = MsgDefaultTitle.UnicodeStr();
    HasAnchors = setups.hasAnchor.GetDefault();
    AnchorType = setups.anchorType.GetDefault();
    HasIdentifier = setups.hasIdentifier.GetDefault();
    IdentifierType = setups.identifierType.GetDefault();
    IdentifierAlignment = setups.identifierAlignment.GetDefault();
    HasSample = setups.hasSample.GetDefault();
    FillingSamples = GetFillingSamples();
    SampleNumber = 0;
}

void CNewFormSettings::Reset()
{
    // The page values come from the shared empty-form settings, which the user may have changed,
    // and not from the built-in defaults.
    Page.CopyPageValuesFrom(*GetEmptyFormSettings());
    ResetContent();
    HasElements = false;
    Elements.DeleteAll();
}

void CNewFormSettings::ResetToEmptyForm()
{
    // Has to run first, because it turns title, anchors and identifier on through their defaults.
    // Their texts and types keep those defaults for when they are switched on again.
    Reset();
    HasTitle = false;
    HasAnchors = false;
    HasIdentifier = false;
    HasSample = false;
}

int CNewFormSettings::GetSampleNumber(int colorStyle) const
{
    // Uses find because this method is const and must not add an entry for an unknown style.
    const auto found = FillingSamples.find(colorStyle);
    const int count = found == FillingSamples.end() ? 0 : found->second.Size();
    // Limits the number to the style's list: 5 with three samples gives min(5, 2) = 2. With no
    // samples, min(5, -1) = -1 is raised to 0, so callers must check that the list is not empty
    // before using the result as an index.
    return std::max(0, std::min(SampleNumber, count - 1));
}

CEmptyFormSettings* GetEmptyFormSettings()
{
    // The lambda is needed because constructing the object does not load it. All callers share
    // this object, so an unsaved change to it already affects the next CNewFormSettings::Reset.
    static CEmptyFormSettings settings = [] {
        CEmptyFormSettings loaded;
        loaded.Load();
        return loaded;
    }();
    return &settings;
}

CNewFormSettings* GetLastNewFormSettings()
{
    // The constructor loads the values, once per process; later calls return the same object with
    // any changes made to it since.
    static CNewFormSettings settings;
    return &settings;
}
