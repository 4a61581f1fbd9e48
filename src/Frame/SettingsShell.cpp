// The shell's record of options: its setting objects, load and save orders
// and folder fallbacks.
#include "SettingsShell.h"

#include "Shared/UnSup/MetricTools.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"
#include "kv/Helpers.h"
#include "win/Windows.h"

using KV::CCacheSetup;
using KV::CCacheSetupColor;
using KV::CCacheSetupEnum;
using KV::CEnumItem;
using KV::CSetup;
using KV::CUnicodeString;

namespace {

// Message identifiers, turned into text by UnicodeStr at the moment a default is filled in. The
// settings that use the three button texts have an empty string as their own default, and textOr
// puts the message in its place.
const KV::CMessage MsgYesName("MSG_KF_YES_NAME");
const KV::CMessage MsgNoName("MSG_KF_NO_NAME");
const KV::CMessage MsgSubmitByEmailText("MSG_VM_FORM_SUBMIT_BY_EMAIL_BUTTON_TEXT_DEFAULT");
const KV::CMessage MsgSubmitByHttpText("MSG_VM_FORM_SUBMIT_BY_HTTP_BUTTON_TEXT_DEFAULT");
const KV::CMessage MsgClearText("MSG_VM_FORM_CLEAR_BUTTON_TEXT_DEFAULT");

// Several groups below share one key: Dialogs holds the folders of the dialogs, of the image files
// and of the XML export, and Appearance holds grid, rulers and colours. A value name must
// therefore be unique within its key, not just within its CSetups. Changing a key or a name here
// leaves the values users have already stored behind.
constexpr const char16_t* KeyGeneral = u"Shell\\Options\\General";
constexpr const char16_t* KeyMainFrame = u"Shell\\MainFrame";
constexpr const char16_t* KeyDialogs = u"Shell\\Dialogs";
constexpr const char16_t* KeyAppearance = u"Shell\\Options\\Appearance";
constexpr const char16_t* KeyExport = u"Shell\\Options\\Export";
constexpr const char16_t* KeyImport = u"Shell\\Options\\Import";
constexpr const char16_t* KeyPdfForm = u"PdfForm";
constexpr const char16_t* KeyDistribution = u"Shell\\Options\\Distribution\\PdfForm";
constexpr const char16_t* KeyImage = u"Shell\\Options\\Image";
constexpr const char16_t* KeyEditor = u"Shell\\Options\\Editor";
constexpr const char16_t* KeyProperties = u"Shell\\Options\\Properties";

// Each table pairs a number with its name and ends at the null name. The number cannot mark the
// end, since the closing entry carries 0 and so does a real one, such as Millimeters. Numbers may
// have gaps: inches are 3 and there is no 2.
const CEnumItem MeasureUnitNames[] = {{0, u"Millimeters"}, {1, u"Centimeters"}, {3, u"Inches"}, {0, nullptr}};
const CEnumItem OptionsPageNames[] = {{0, u"View"}, {1, u"Export"}, {2, u"EmptyForm"}, {0, nullptr}};
const CEnumItem XvmImageFormatNames[] = {{0, u"Tiff"}, {1, u"Enhanced Metafile,(EMF)"}, {0, nullptr}};
const CEnumItem ImportDestinationNames[] = {{0, u"Print"}, {1, u"Forms"}, {2, u"Images"}, {0, nullptr}};
const CEnumItem ButtonsPositionNames[] = {{0, u"Top"}, {1, u"Bottom,"}, {2, u"TopAndBottom"}, {0, nullptr}};
const CEnumItem DistributionTypeNames[] = {{0, u"Email"}, {1, u"SaveRemote"}, {2, u"SaveLocal"}, {0, nullptr}};
const CEnumItem ScaleTypeNames[] = {
    {0, u"Normal"}, {1, u"Width"}, {2, u"Height"}, {3, u"Whole"}, {4, u"PixelToPixel"}, {0, nullptr}};

// The number of a format is not its position: 34 stands between 19 and 20, 17 is not used, and the
// list jumps from 33 to 43 and 50. Look an entry up by its number, and add new ones with an unused
// number before the null name.
const CEnumItem ImageFormatNames[] = {{1, u"BmpBwUncompressed"}, {2, u"BmpGrayUncompressed"},
    {3, u"BmpColorUncompressed"}, {4, u"DcxBwPackbits"}, {5, u"DcxGrayPackbits"}, {6, u"DcxColorPackbits"},
    {7, u"JpegGrayJfif"}, {8, u"JpegColorJfif"}, {9, u"PcxBwPackbits"}, {10, u"PcxGrayPackbits"},
    {11, u"PcxColorPackbits"}, {12, u"PngBwPng"}, {13, u"PngGrayPng"}, {14, u"PngColorPng"},
    {15, u"TiffBwUncompressed"}, {16, u"TiffBwCcittGroup3"}, {18, u"TiffBwCcittGroup4"}, {19, u"LTiffBwPackbits"},
    {34, u"TiffBwLZW"}, {20, u"TiffGrayUncompressed"}, {21, u"TiffGrayPackbits"}, {22, u"TiffGrayJpegJfif"},
    {23, u"TiffGrayOrvaneLossless"}, {35, u"TiffGrayLZW"}, {24, u"TiffColorUncompressed"},
    {25, u"TiffColorPackbits"}, {26, u"TiffColorJpegJfif"}, {27, u"TiffColorOrvaneLossless"}, {28, u"TiffBwZip"},
    {29, u"TiffGrayZip"}, {30, u"TiffColorZip"}, {36, u"TiffColorLZW"}, {31, u"Pdf"}, {32, u"Jpeg2kGray"},
    {33, u"Jpeg2kColor"}, {43, u"JBIG"}, {50, u"Emf"}, {0, nullptr}};

// Replaces an unusable folder (empty, missing or not accessible) by the fallback.
void replaceIfUnusable(CUnicodeString& path, const CUnicodeString& fallback)
{
    // The empty test comes first, so the file system is asked only about a real path.
    if (path.IsEmpty() || !KV::FileSystem::AccessDir(path)) {
        // The fallback is taken without a check of its own. When it is empty, as a special folder
        // that could not be found is, the path ends up empty too.
        path = fallback;
    }
}

CUnicodeString textOr(const CUnicodeString& text, const KV::CMessage& message)
{
    // An empty text counts as not set, so a user who clears a button text gets the default wording
    // back at the next load.
    return text.IsEmpty() ? message.UnicodeStr() : text;
}

} // namespace

// Finds out by trying: it creates a temporary file in the folder and deletes it again. Each call
// therefore touches the disk, and the answer holds only for that moment.
bool IsFolderWritable(const CUnicodeString& folder)
{
    // An empty path names no folder (the temporary file would land in the
    // current folder and call an unset folder writable).
    if (folder.IsEmpty()) {
        return false;
    }
    try {
        const CUnicodeString file = KV::TempFile::NewInDir(folder, u"tmp", u"tmp");
        // The deletion is part of the test: if it throws, the folder counts as not writable even
        // though the file could be created.
        KV::TempFile::Delete(file);
        return true;
    } catch (const KV::CException&) {
        // Only the library's own exceptions mean "not writable"; an exception of another type
        // passes on to the caller.
        return false;
    }
}

// Turns the exception for a folder that cannot be determined into an empty string, so that the
// Load methods can go on with their other values. Callers must be ready for the empty result.
CUnicodeString GetSpecialFolderOrEmpty(int folder)
{
    try {
        return KV::FileSystem::GetSpecialFolder(folder, false);
    } catch (const KV::CException&) {
        return CUnicodeString();
    }
}

// Asks the system anew at each call and keeps nothing, so a Load that needs the folder several
// times should hold on to the result, as CDialogFolderSettings does.
CUnicodeString GetDocumentsFolder()
{
    // Without a documents folder the home folder stands in, never the program's
    // own, where dialogs would start and the templates folder would be made.
    const CUnicodeString documents = GetSpecialFolderOrEmpty(KV::FileSystem::SF_Documents);
    if (KV::FileSystem::AccessDir(documents)) {
        return documents;
    }
    // The home folder is returned unchecked, and is empty when the system does not name one.
    return GetSpecialFolderOrEmpty(KV::FileSystem::SF_Home);
}

// ----- Main frame ------------------------------------------------------------------

struct CMainFrameSettings::CSetups {
    // The default 3 is the value of SW_SHOWMAXIMIZED, which Reset also sets by name.
    CSetup<int> showCmd{KeyMainFrame, u"FrameCmdShow", 3};
    // The empty default rectangle doubles as the sign that no window position has been stored:
    // Load recognises it and switches to the defaults.
    CSetup<KV::CRect> frameRect{KeyMainFrame, u"FrameRect", KV::CRect(0, 0, 0, 0)};
    CCacheSetup<bool> showStatusBar{KeyMainFrame, u"ShowStatusBar", true};
    CCacheSetup<bool> showPropertiesPane{KeyMainFrame, u"ShowPropertiesPane", false};
    CCacheSetup<bool> showTreePane{KeyMainFrame, u"ShowTreePane", false};
    CCacheSetup<CUnicodeString> rightPaneLayout{KeyMainFrame, u"RightPaneLayout", CUnicodeString()};
    CCacheSetup<CUnicodeString> leftPaneLayout{KeyMainFrame, u"LeftPaneLayout", CUnicodeString()};
    CCacheSetup<CUnicodeString> layout{KeyMainFrame, u"Layout", CUnicodeString()};
    CCacheSetup<CUnicodeString> mainRebarLayout{KeyMainFrame, u"MainRebarLayout", CUnicodeString()};
    CCacheSetup<CUnicodeString> toolsRebarLayout{KeyMainFrame, u"ToolsRebarLayout", CUnicodeString()};
    CCacheSetup<bool> largeToolButtons{KeyMainFrame, u"LargeToolButtons", false};
};

// Only the setting objects are made here; the stored values reach the fields when Load is called.
// The same holds for the other groups, though the two PDF form groups also fill their fields with
// defaults.
CMainFrameSettings::CMainFrameSettings() : setups(std::make_unique<CSetups>()) {}
// Defined here and not in the header because CSetups is complete only in this file, and a
// unique_ptr needs the complete type to delete its object. The destructors of the other groups
// stand here for the same reason.
CMainFrameSettings::~CMainFrameSettings() = default;

// Reads each value into its field and checks the rectangle last, because the check may replace
// everything read before it.
void CMainFrameSettings::Load()
{
    ShowCmd = setups->showCmd.Get();
    FrameRect = setups->frameRect.Get();
    ShowStatusBar = setups->showStatusBar.Get();
    ShowPropertiesPane = setups->showPropertiesPane.Get();
    ShowTreePane = setups->showTreePane.Get();
    RightPaneLayout = setups->rightPaneLayout.Get();
    LeftPaneLayout = setups->leftPaneLayout.Get();
    Layout = setups->layout.Get();
    MainRebarLayout = setups->mainRebarLayout.Get();
    ToolsRebarLayout = setups->toolsRebarLayout.Get();
    LargeToolButtons = setups->largeToolButtons.Get();
    // A rectangle without width or height, or with its sides swapped, resets the whole group and
    // not just the position. With left 800 and right 200, for example, the stored pane layouts and
    // the tool button size are dropped as well.
    if (FrameRect.left >= FrameRect.right || FrameRect.top >= FrameRect.bottom) {
        Reset();
    }
}

// Writes the fields as they are, with no check of the rectangle; an empty one written here makes
// the next Load fall back to the defaults.
void CMainFrameSettings::Save()
{
    setups->showCmd.Set(ShowCmd);
    setups->frameRect.Set(FrameRect);
    setups->showStatusBar.Set(ShowStatusBar);
    setups->showPropertiesPane.Set(ShowPropertiesPane);
    setups->showTreePane.Set(ShowTreePane);
    setups->rightPaneLayout.Set(RightPaneLayout);
    setups->leftPaneLayout.Set(LeftPaneLayout);
    setups->layout.Set(Layout);
    setups->mainRebarLayout.Set(MainRebarLayout);
    setups->toolsRebarLayout.Set(ToolsRebarLayout);
    setups->largeToolButtons.Set(LargeToolButtons);
}

// Changes the fields only; the store keeps its old values until Save. Load calls this too, so it
// must not rely on a valid rectangle.
void CMainFrameSettings::Reset()
{
    ShowCmd = setups->showCmd.GetDefault();
    // Overwritten below with the screen size; the empty default must not stay in the field, or a
    // later Save would store it.
    FrameRect = setups->frameRect.GetDefault();
    ShowStatusBar = setups->showStatusBar.GetDefault();
    ShowPropertiesPane = setups->showPropertiesPane.GetDefault();
    ShowTreePane = setups->showTreePane.GetDefault();
    RightPaneLayout = setups->rightPaneLayout.GetDefault();
    LeftPaneLayout = setups->leftPaneLayout.GetDefault();
    Layout = setups->layout.GetDefault();
    MainRebarLayout = setups->mainRebarLayout.GetDefault();
    ToolsRebarLayout = setups->toolsRebarLayout.GetDefault();
    LargeToolButtons = setups->largeToolButtons.GetDefault();
    // The default rectangle is empty: the whole screen, maximised.
    FrameRect = KV::CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    ShowCmd = SW_SHOWMAXIMIZED;
}

// ----- Dialog folders --------------------------------------------------------------

struct CDialogFolderSettings::CSetups {
    // An empty default means that no folder has been chosen yet; Load then puts a real one in its
    // place for the templates and the forms.
    CCacheSetup<CUnicodeString> loadTemplatePath{KeyDialogs, u"LoadTemplatePath", CUnicodeString()};
    CCacheSetup<CUnicodeString> saveTemplatePath{KeyDialogs, u"SaveTemplatePath", CUnicodeString()};
    CCacheSetup<CUnicodeString> openFormPath{KeyDialogs, u"OpenFormPath", CUnicodeString()};
    CCacheSetup<CUnicodeString> importPdfPath{KeyDialogs, u"ImportPdfPath", CUnicodeString()};
    CCacheSetup<CUnicodeString> printedFormPath{KeyDialogs, u"PrintedFormPath", CUnicodeString()};
    CCacheSetup<CUnicodeString> printFilePath{KeyDialogs, u"PrintFilePath", CUnicodeString()};
};

CDialogFolderSettings::CDialogFolderSettings() : setups(std::make_unique<CSetups>()) {}
CDialogFolderSettings::~CDialogFolderSettings() = default;

// Reads the stored folders and replaces those of the templates and forms that cannot be used. The
// documents folder is found first, since it serves as the starting point as well as the fallback.
void CDialogFolderSettings::Load()
{
    LoadTemplatePath = setups->loadTemplatePath.Get();
    SaveTemplatePath = setups->saveTemplatePath.Get();
    const CUnicodeString documents = GetDocumentsFolder();
    DocumentsPath = documents;
    // Only a path that was never stored gets the language's own folder. A stored one that has
    // disappeared goes straight to the documents folder below.
    if (LoadTemplatePath.IsEmpty()) {
        LoadTemplatePath = DocumentsPath;
        // The Russian interface keeps its templates in a folder of their own.
        if (KV::GetCurrentLanguageCode() == 1) {
            // With documents in "/home/u/Documents" this gives the folder "Russian" below it. It
            // is not created here: if it is missing, the next check sets the path back to the
            // documents folder.
            LoadTemplatePath = KV::FileSystem::MergeName(DocumentsPath, u"Russian");
        }
    }
    replaceIfUnusable(LoadTemplatePath, documents);
    replaceIfUnusable(SaveTemplatePath, documents);
    OpenFormPath = setups->openFormPath.Get();
    replaceIfUnusable(OpenFormPath, documents);
    // Kept as stored: a folder or file gone is passed over where it is used.
    ImportPdfPath = setups->importPdfPath.Get();
    PrintedFormPath = setups->printedFormPath.Get();
    PrintFilePath = setups->printFilePath.Get();
}

// DocumentsPath is not stored, as Load works it out each time. The other paths are written as they
// stand, so a fallback that Load put in replaces the earlier stored folder.
void CDialogFolderSettings::Save()
{
    setups->loadTemplatePath.Set(LoadTemplatePath);
    setups->saveTemplatePath.Set(SaveTemplatePath);
    setups->openFormPath.Set(OpenFormPath);
    setups->importPdfPath.Set(ImportPdfPath);
    setups->printedFormPath.Set(PrintedFormPath);
    setups->printFilePath.Set(PrintFilePath);
}

// ----- Grid and rulers ---------------------------------------------------------------

struct CGridSettings::CSetups {
    CCacheSetup<bool> hasGrid{KeyAppearance, u"HasGrid", true};
    CCacheSetup<bool> isGridVisible{KeyAppearance, u"IsGridVisible", true};
    CCacheSetup<int> gridHeight{KeyAppearance, u"GridHeight", 100};
    CCacheSetup<int> gridWidth{KeyAppearance, u"GridWidth", 100};
};

CGridSettings::CGridSettings() : setups(std::make_unique<CSetups>()) {}
CGridSettings::~CGridSettings() = default;

// Takes the sizes as stored and sets no lower or upper limit on them.
void CGridSettings::Load()
{
    HasGrid = setups->hasGrid.Get();
    IsGridVisible = setups->isGridVisible.Get();
    GridHeight = setups->gridHeight.Get();
    GridWidth = setups->gridWidth.Get();
}

void CGridSettings::Save()
{
    setups->hasGrid.Set(HasGrid);
    setups->isGridVisible.Set(IsGridVisible);
    setups->gridHeight.Set(GridHeight);
    setups->gridWidth.Set(GridWidth);
}

struct CRulerSettings::CSetups {
    CCacheSetup<bool> hasRulers{KeyAppearance, u"HasRulers", true};
    // The stored name has a double "l" and differs from the field's name. It must stay that way,
    // or the choice users have saved is no longer found.
    CCacheSetup<bool> showAlignRulers{KeyAppearance, u"ShowAlignRullers", true};
    CCacheSetup<bool> autoSnap{KeyAppearance, u"AutoSnapRulerToBlocks", false};
    CCacheSetupColor alignRulerColor{KeyAppearance, u"AlignRulerColor", 0x3250BE};
};

CRulerSettings::CRulerSettings() : setups(std::make_unique<CSetups>()) {}
CRulerSettings::~CRulerSettings() = default;

void CRulerSettings::Load()
{
    HasRulers = setups->hasRulers.Get();
    ShowAlignRulers = setups->showAlignRulers.Get();
    AutoSnapRulerToBlocks = setups->autoSnap.Get();
    AlignRulerColor = setups->alignRulerColor.Get();
}

void CRulerSettings::Save()
{
    setups->hasRulers.Set(HasRulers);
    setups->showAlignRulers.Set(ShowAlignRulers);
    setups->autoSnap.Set(AutoSnapRulerToBlocks);
    setups->alignRulerColor.Set(AlignRulerColor);
}

// ----- Image files -------------------------------------------------------------------

const KV::CEnumItem* GetImageFormatTable()
{
    // Hands out the static table itself, so it stays valid for the whole run and must not be
    // freed. The caller walks it up to the entry whose name is null, as no count is given.
    return ImageFormatNames;
}

struct CImageFileSettings::CSetups {
    // The three defaults are numbers from ImageFormatNames, not positions: 18 is
    // TiffBwCcittGroup4, 22 is TiffGrayJpegJfif and 26 is TiffColorJpegJfif.
    CCacheSetupEnum bwSaveFormat{KeyExport, u"BwSaveImageFormat", ImageFormatNames, 18};
    CCacheSetupEnum graySaveFormat{KeyExport, u"GraySaveImageFormat", ImageFormatNames, 22};
    CCacheSetupEnum colorSaveFormat{KeyExport, u"ColorSaveImageFormat", ImageFormatNames, 26};
    CCacheSetup<int> tiffResolution{KeyExport, u"TiffResolution", 300};
    // The paths and formats last used in the image dialogs are kept under the Dialogs key, while
    // the formats and the resolution for saving are under Export.
    CCacheSetup<CUnicodeString> loadImagePath{KeyDialogs, u"LoadImagePath", CUnicodeString()};
    CCacheSetup<int> loadImageFormat{KeyDialogs, u"LoadImageFormat", 0};
    CCacheSetup<CUnicodeString> saveImagePath{KeyDialogs, u"SaveImagePath", CUnicodeString()};
    CCacheSetup<int> saveImageFormat{KeyDialogs, u"SaveImageFormat", -1};
};

CImageFileSettings::CImageFileSettings() : setups(std::make_unique<CSetups>()) {}
CImageFileSettings::~CImageFileSettings() = default;

void CImageFileSettings::Load()
{
    BwSaveImageFormat = setups->bwSaveFormat.Get();
    GraySaveImageFormat = setups->graySaveFormat.Get();
    ColorSaveImageFormat = setups->colorSaveFormat.Get();
    TiffResolution = setups->tiffResolution.Get();
    LoadImagePath = setups->loadImagePath.Get();
    LoadImageFormat = setups->loadImageFormat.Get();
    SaveImagePath = setups->saveImagePath.Get();
    SaveImageFormat = setups->saveImageFormat.Get();
    // One lookup serves both paths. If there is no pictures folder the fallback is empty, so an
    // unusable path becomes empty and not the documents folder.
    const CUnicodeString pictures = GetSpecialFolderOrEmpty(KV::FileSystem::SF_Pictures);
    replaceIfUnusable(LoadImagePath, pictures);
    replaceIfUnusable(SaveImagePath, pictures);
}

void CImageFileSettings::Save()
{
    setups->bwSaveFormat.Set(BwSaveImageFormat);
    setups->graySaveFormat.Set(GraySaveImageFormat);
    setups->colorSaveFormat.Set(ColorSaveImageFormat);
    setups->tiffResolution.Set(TiffResolution);
    setups->loadImagePath.Set(LoadImagePath);
    setups->loadImageFormat.Set(LoadImageFormat);
    setups->saveImagePath.Set(SaveImagePath);
    setups->saveImageFormat.Set(SaveImageFormat);
}

// Colour type 0 is black and white, 1 grey and 2 colour; the result is a number from
// ImageFormatNames. Any other type is an internal error, and a new type needs a case here and in
// SetSaveFormat.
int CImageFileSettings::GetSaveFormat(int colorType) const
{
    switch (colorType) {
    case 0: return BwSaveImageFormat;
    case 1: return GraySaveImageFormat;
    case 2: return ColorSaveImageFormat;
    default: KV_INTERNAL_ERROR();
    }
}

// Counterpart of GetSaveFormat with the same colour types. The format is not checked against the
// table, and it reaches the store only with the next Save.
void CImageFileSettings::SetSaveFormat(int colorType, int format)
{
    switch (colorType) {
    case 0: BwSaveImageFormat = format; break;
    case 1: GraySaveImageFormat = format; break;
    case 2: ColorSaveImageFormat = format; break;
    default: KV_INTERNAL_ERROR();
    }
}

// ----- XML export and import -----------------------------------------------------------

struct CXmlExportSettings::CSetups {
    // The default 1 is the metafile entry of XvmImageFormatNames.
    CCacheSetupEnum imageFormat{KeyExport, u"XVMImageFormat", XvmImageFormatNames, 1};
    CCacheSetup<CUnicodeString> saveXmlPath{KeyDialogs, u"SaveXMLPath", CUnicodeString()};
    CCacheSetup<bool> createEmfAlongWithXvm{KeyExport, u"CreateEMFFileAlongWithXVMFile", false};
};

CXmlExportSettings::CXmlExportSettings() : setups(std::make_unique<CSetups>()) {}
CXmlExportSettings::~CXmlExportSettings() = default;

void CXmlExportSettings::Load()
{
    ImageFormat = setups->imageFormat.Get();
    SaveXmlPath = setups->saveXmlPath.Get();
    CreateEmfAlongWithXvm = setups->createEmfAlongWithXvm.Get();
    // The folder must take new files, so it is tested by writing and not with AccessDir as the
    // other folders are. An empty path fails the test too, which covers the first start. The
    // documents folder put in its place is not tested in turn.
    if (!IsFolderWritable(SaveXmlPath)) {
        SaveXmlPath = GetDocumentsFolder();
    }
}

void CXmlExportSettings::Save()
{
    setups->imageFormat.Set(ImageFormat);
    setups->saveXmlPath.Set(SaveXmlPath);
    setups->createEmfAlongWithXvm.Set(CreateEmfAlongWithXvm);
}

struct CImportSettings::CSetups {
    // The lists have no default of their own here, because the first entry depends on the
    // interface language; ApplyListDefaults supplies them.
    KV::CSetupArray<KV::CArray<CUnicodeString>> yesList{KeyImport, u"ImportYesList"};
    KV::CSetupArray<KV::CArray<CUnicodeString>> noList{KeyImport, u"ImportNoList"};
    CCacheSetup<CUnicodeString> dateFormat{KeyImport, u"ImportDateFormat", CUnicodeString()};
    CCacheSetup<CUnicodeString> srcFile{KeyImport, u"ImportSrcFile", CUnicodeString()};
    CCacheSetup<CUnicodeString> dstFolder{KeyImport, u"ImportDstFolder", CUnicodeString()};
    CCacheSetupEnum destination{KeyImport, u"ImportDestination", ImportDestinationNames, 0};
    CCacheSetup<bool> hasHeaderLine{KeyImport, u"HasHeaderLine", true};
};

CImportSettings::CImportSettings() : setups(std::make_unique<CSetups>()) {}
CImportSettings::~CImportSettings() = default;

// Gives an empty list its three standard entries, for yes the localised word, "1" and "+". A list
// with even one entry is left alone, so a second call adds nothing. The two lists are judged
// separately: an own yes list can stand beside the standard no list.
void CImportSettings::ApplyListDefaults()
{
    if (YesList.IsEmpty()) {
        YesList.Add(MsgYesName.UnicodeStr());
        YesList.Add(u"1");
        YesList.Add(u"+");
    }
    if (NoList.IsEmpty()) {
        NoList.Add(MsgNoName.UnicodeStr());
        NoList.Add(u"0");
        NoList.Add(u"-");
    }
}

void CImportSettings::Load()
{
    YesList = setups->yesList.Get();
    NoList = setups->noList.Get();
    DateFormat = setups->dateFormat.Get();
    SrcFile = setups->srcFile.Get();
    DstFolder = setups->dstFolder.Get();
    Destination = setups->destination.Get();
    HasHeaderLine = setups->hasHeaderLine.Get();
    // Must follow the reading of both lists, since the assignments above would otherwise overwrite
    // the defaults.
    ApplyListDefaults();
    // Only the target folder is checked; the source file keeps its stored path even if the file no
    // longer exists.
    replaceIfUnusable(DstFolder, GetDocumentsFolder());
}

void CImportSettings::Save()
{
    // Fills lists emptied since Load, so an empty list is never stored. This also changes the
    // fields of the object, and the localised word is then stored as plain text that no longer
    // follows the interface language.
    ApplyListDefaults();
    setups->yesList.Set(YesList);
    setups->noList.Set(NoList);
    setups->dateFormat.Set(DateFormat);
    setups->srcFile.Set(SrcFile);
    setups->dstFolder.Set(DstFolder);
    setups->destination.Set(Destination);
    setups->hasHeaderLine.Set(HasHeaderLine);
}

// ----- PDF form buttons and distribution -------------------------------------------------

struct CPdfFormButtonSettings::CSetups {
    // The value names in this key start with a small letter, unlike those of the other groups;
    // they are part of the stored format.
    CCacheSetup<bool> hasSubmitByEmail{KeyPdfForm, u"hasSubmitByEmailButton", true};
    CCacheSetup<bool> hasSubmitByHttp{KeyPdfForm, u"hasSubmitByHttpButton", false};
    CCacheSetup<bool> hasClear{KeyPdfForm, u"hasClearButton", false};
    CCacheSetup<CUnicodeString> emailText{KeyPdfForm, u"submitByEmailButtonText", CUnicodeString()};
    CCacheSetup<CUnicodeString> httpText{KeyPdfForm, u"submitByHttpButtonText", CUnicodeString()};
    CCacheSetup<CUnicodeString> clearText{KeyPdfForm, u"clearButtonText", CUnicodeString()};
    CCacheSetup<CUnicodeString> emailAddress{KeyPdfForm, u"emailAddress", CUnicodeString()};
    CCacheSetup<CUnicodeString> url{KeyPdfForm, u"url", CUnicodeString()};
    // The default 2 places the buttons at the top and the bottom.
    CCacheSetupEnum position{KeyPdfForm, u"buttonsPosition", ButtonsPositionNames, 2};
};

CPdfFormButtonSettings::CPdfFormButtonSettings() : setups(std::make_unique<CSetups>())
{
    // Gives usable values even without Load. It needs the setting objects, which the initialiser
    // has already made, and it fetches the button texts from the messages.
    Reset();
}

CPdfFormButtonSettings::~CPdfFormButtonSettings() = default;

void CPdfFormButtonSettings::Load()
{
    HasSubmitByEmailButton = setups->hasSubmitByEmail.Get();
    HasSubmitByHttpButton = setups->hasSubmitByHttp.Get();
    HasClearButton = setups->hasClear.Get();
    // The text is used as stored unless it is empty; then the message in the interface language
    // takes its place.
    SubmitByEmailButtonText = textOr(setups->emailText.Get(), MsgSubmitByEmailText);
    SubmitByHttpButtonText = textOr(setups->httpText.Get(), MsgSubmitByHttpText);
    ClearButtonText = textOr(setups->clearText.Get(), MsgClearText);
    EmailAddress = setups->emailAddress.Get();
    Url = setups->url.Get();
    ButtonsPosition = setups->position.Get();
}

void CPdfFormButtonSettings::Save()
{
    setups->hasSubmitByEmail.Set(HasSubmitByEmailButton);
    setups->hasSubmitByHttp.Set(HasSubmitByHttpButton);
    setups->hasClear.Set(HasClearButton);
    // A default wording is stored like any other text. After one Save it comes back from the store
    // and stays as it is when the interface language changes.
    setups->emailText.Set(SubmitByEmailButtonText);
    setups->httpText.Set(SubmitByHttpButtonText);
    setups->clearText.Set(ClearButtonText);
    setups->emailAddress.Set(EmailAddress);
    setups->url.Set(Url);
    setups->position.Set(ButtonsPosition);
}

// Back to the defaults without touching the store. The texts come from the messages, since the
// defaults of their settings are empty.
void CPdfFormButtonSettings::Reset()
{
    HasSubmitByEmailButton = setups->hasSubmitByEmail.GetDefault();
    HasSubmitByHttpButton = setups->hasSubmitByHttp.GetDefault();
    HasClearButton = setups->hasClear.GetDefault();
    EmailAddress = setups->emailAddress.GetDefault();
    Url = setups->url.GetDefault();
    ButtonsPosition = setups->position.GetDefault();
    SubmitByEmailButtonText = MsgSubmitByEmailText.UnicodeStr();
    SubmitByHttpButtonText = MsgSubmitByHttpText.UnicodeStr();
    ClearButtonText = MsgClearText.UnicodeStr();
}

// Unlike Reset, leaves nothing switched on and all texts empty, with position 0 (top). The
// emptiness of the button texts does not outlast a Save and a Load: Load puts the default wording
// back, while the buttons stay off.
void CPdfFormButtonSettings::Clear()
{
    HasSubmitByEmailButton = false;
    HasSubmitByHttpButton = false;
    HasClearButton = false;
    SubmitByEmailButtonText.Empty();
    SubmitByHttpButtonText.Empty();
    ClearButtonText.Empty();
    EmailAddress.Empty();
    Url.Empty();
    ButtonsPosition = 0;
}

struct CPdfFormDistributionSettings::CSetups {
    // The default 1 is SaveRemote, so a new user starts with the upload type and an empty address.
    CCacheSetupEnum type{KeyDistribution, u"Type", DistributionTypeNames, 1};
    // No built-in server: the user names the upload address (the wizard
    // refuses an empty one).
    CCacheSetup<CUnicodeString> remotePath{KeyDistribution, u"RemotePath", CUnicodeString()};
    CCacheSetup<CUnicodeString> localPath{KeyDistribution, u"LocalPath", CUnicodeString()};
};

namespace {

// The local folder when none is stored or the stored one is gone.
CUnicodeString defaultLocalFolder()
{
    // Looked up at each call, so Load and Reset follow a documents folder that has moved in the
    // meantime.
    return GetDocumentsFolder();
}

} // namespace

CPdfFormDistributionSettings::CPdfFormDistributionSettings() : setups(std::make_unique<CSetups>())
{
    // As with the buttons, the fields are filled without Load. Reset also looks for the documents
    // folder, so constructing this group already reads the file system.
    Reset();
}

CPdfFormDistributionSettings::~CPdfFormDistributionSettings() = default;

void CPdfFormDistributionSettings::Load()
{
    Type = setups->type.Get();
    // The address as stored, whatever it holds: one with a login or a stray
    // "@" is refused when it is used (InternetFileManager), with a message
    // that says how to write it, and never cut here into another address.
    RemotePath = setups->remotePath.Get();
    // Linux has no drives: the stored folder itself must still be there.
    const CUnicodeString stored = setups->localPath.Get();
    // An unusable folder is replaced in the field only; the stored path stays until the next Save.
    LocalPath = !stored.IsEmpty() && KV::FileSystem::AccessDir(stored) ? stored : defaultLocalFolder();
}

void CPdfFormDistributionSettings::Save()
{
    setups->type.Set(Type);
    setups->remotePath.Set(RemotePath);
    setups->localPath.Set(LocalPath);
}

// The local folder does not come from the default of its setting, which is empty, but from the
// documents folder of the moment.
void CPdfFormDistributionSettings::Reset()
{
    Type = setups->type.GetDefault();
    RemotePath = setups->remotePath.GetDefault();
    LocalPath = defaultLocalFolder();
}

// ----- The record ----------------------------------------------------------------------

struct CShellSettings::CSetups {
    // Kept under the key of the main frame although it belongs to the record itself, so
    // CMainFrameSettings must not use the name "FrameCmd" for something else.
    CSetup<int> frameCmd{KeyMainFrame, u"FrameCmd", 0};
    // The locale decides only the default: 3 (inches) for US measurement, otherwise 0
    // (millimetres). It is asked once, when the setting objects are made.
    CCacheSetupEnum measureUnits{KeyGeneral, u"MeasureUnits", MeasureUnitNames, IsUSMeasurementLocale() ? 3 : 0};
    CCacheSetup<int> lastNewCommand{KeyGeneral, u"LastNewCommand", 40076};
    CCacheSetupEnum lastOptionsPage{KeyGeneral, u"LastOptionsPage", OptionsPageNames, 0};
    CCacheSetup<CUnicodeString> lastPropertyPage{KeyGeneral, u"LastPropertyPage", CUnicodeString()};
    CCacheSetup<CUnicodeString> lastPageSettingsPage{KeyGeneral, u"LastPageSettingsPage", CUnicodeString()};
    // The default 1 is Width in ScaleTypeNames.
    CCacheSetupEnum scaleType{KeyImage, u"ScaleType", ScaleTypeNames, 1};
    CCacheSetup<int> scale{KeyImage, u"Scale", 100};
    CCacheSetupColor editBkColor{KeyAppearance, u"EditBkColor", 0xFFFFFF};
    CCacheSetupColor marginsColor{KeyAppearance, u"MarginsColor", 0xFF0000};
    CCacheSetup<bool> areMarginsVisible{KeyAppearance, u"AreMarginsVisible", true};
    CCacheSetup<int> tabSize{KeyEditor, u"TabSize", 4};
    CCacheSetup<bool> entrySizeFree{KeyProperties, u"EntrySizeFree", false};
};

CShellSettings::CShellSettings() : setups(std::make_unique<CSetups>()) {}
CShellSettings::~CShellSettings() = default;

// Reads the record's own values and lets each group load itself from its own keys. Groups that
// check folders touch the disk here, and the XML export writes and deletes a test file, so this is
// more than a cheap read. Calling it again discards changes that were not saved.
void CShellSettings::Load()
{
    FrameCmd = setups->frameCmd.Get();
    MeasureUnits = setups->measureUnits.Get();
    LastNewCommand = setups->lastNewCommand.Get();
    LastOptionsPage = setups->lastOptionsPage.Get();
    LastPropertyPage = setups->lastPropertyPage.Get();
    LastPageSettingsPage = setups->lastPageSettingsPage.Get();
    MainFrame.Load();
    DialogFolders.Load();
    Grid.Load();
    Rulers.Load();
    ImageFiles.Load();
    XmlExport.Load();
    Import.Load();
    PdfFormButtons.Load();
    PdfFormDistribution.Load();
    PdfExport.Load();
    ScaleType = setups->scaleType.Get();
    Scale = setups->scale.Get();
    EditBkColor = setups->editBkColor.Get();
    MarginsColor = setups->marginsColor.Get();
    AreMarginsVisible = setups->areMarginsVisible.Get();
    TabSize = setups->tabSize.Get();
    EntrySizeFree = setups->entrySizeFree.Get();
}

// Mirrors Load. A new option needs its field, its setting object and a line in both methods;
// without the line here, a change is lost at the next start. Groups may adjust their fields while
// saving, as the import lists do.
void CShellSettings::Save()
{
    setups->frameCmd.Set(FrameCmd);
    setups->measureUnits.Set(MeasureUnits);
    setups->lastNewCommand.Set(LastNewCommand);
    setups->lastOptionsPage.Set(LastOptionsPage);
    setups->lastPropertyPage.Set(LastPropertyPage);
    setups->lastPageSettingsPage.Set(LastPageSettingsPage);
    MainFrame.Save();
    DialogFolders.Save();
    Grid.Save();
    Rulers.Save();
    ImageFiles.Save();
    XmlExport.Save();
    Import.Save();
    PdfFormButtons.Save();
    PdfFormDistribution.Save();
    PdfExport.Save();
    setups->scaleType.Set(ScaleType);
    setups->scale.Set(Scale);
    setups->editBkColor.Set(EditBkColor);
    setups->marginsColor.Set(MarginsColor);
    setups->areMarginsVisible.Set(AreMarginsVisible);
    setups->tabSize.Set(TabSize);
    setups->entrySizeFree.Set(EntrySizeFree);
}

// The one shared record, constructed at the first call and alive until the program ends; callers
// must not delete it. Construction does not load it, so Load has to be called before the stored
// options are read, and a Save before that would overwrite them with the initial values.
CShellSettings* GetShellSettings()
{
    static CShellSettings settings;
    return &settings;
}
