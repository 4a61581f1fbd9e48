#pragma once
// The shell's record of options (CShellSettings): main-frame placement and
// pane layout, remembered folders and dialog pages, grid, rulers, image and
// XML export formats, import, the PDF form buttons and distribution, zoom and
// colours. One process-wide record (GetShellSettings) is loaded at start-up
// and saved at exit; in between, commands and dialogs read and change its
// fields directly.
//
// Every field has a typed setting (kv/Setup.h) under the application key; the
// key paths and value names below are what users find in the settings file.
// Each record owns its setting objects, so a record made by a test reads the
// store afresh. Records are not copied.
//
// Folder fields end up usable or empty: a stored folder that is missing or not
// accessible is replaced at load by its fallback (the documents folder, the
// pictures folder or the program's folder, as each group says).
#include "Export/Pdf/PDFExportSettings.h"
#include "kv/Geometry.h"
#include "kv/Setup.h"

#include <memory>

// Whether a file can be created in the folder: makes a temporary file there
// and deletes it. Never raises.
bool IsFolderWritable(const KV::CUnicodeString& folder);

// A folder of the desktop ("Documents", "Pictures": KV::SF_...), the empty
// text when the desktop names none.
KV::CUnicodeString GetSpecialFolderOrEmpty(int folder);
// The folder where the file dialogs start and the templates folder lies: the
// desktop's documents folder when it exists, else the home folder (never the
// program's own folder, which may be a system folder).
KV::CUnicodeString GetDocumentsFolder();

// The main window's placement and panes (key "Shell\MainFrame").
class CMainFrameSettings {
public:
    CMainFrameSettings();
    ~CMainFrameSettings();
    CMainFrameSettings(const CMainFrameSettings&) = delete;
    CMainFrameSettings& operator=(const CMainFrameSettings&) = delete;

    // Reads every field; an empty or inverted rectangle resets all of them.
    void Load();
    void Save();
    // Defaults, the rectangle the whole screen and the show command maximised.
    void Reset();

    int ShowCmd = 0;
    KV::CRect FrameRect;
    bool ShowStatusBar = false;
    bool ShowPropertiesPane = false;
    bool ShowTreePane = false;
    KV::CUnicodeString RightPaneLayout;
    KV::CUnicodeString LeftPaneLayout;
    KV::CUnicodeString Layout;
    KV::CUnicodeString MainRebarLayout;
    KV::CUnicodeString ToolsRebarLayout;
    bool LargeToolButtons = false;

private:
    struct CSetups;
    std::unique_ptr<CSetups> setups;
};

// Remembered template folders (key "Shell\Dialogs") and the documents folder.
class CDialogFolderSettings {
public:
    CDialogFolderSettings();
    ~CDialogFolderSettings();
    CDialogFolderSettings(const CDialogFolderSettings&) = delete;
    CDialogFolderSettings& operator=(const CDialogFolderSettings&) = delete;

    void Load();
    void Save();

    KV::CUnicodeString LoadTemplatePath;
    KV::CUnicodeString SaveTemplatePath;
    // The folder the open dialog of forms starts in: the last form opened's.
    KV::CUnicodeString OpenFormPath;
    // The folder the dialog of Import from PDF starts in: the last imported
    // PDF's; empty until a PDF was imported (the documents folder then).
    KV::CUnicodeString ImportPdfPath;
    // The form last printed into a file (its path) and that file: Print and
    // Print from Database propose the file again for that form, also after
    // a restart.
    KV::CUnicodeString PrintedFormPath;
    KV::CUnicodeString PrintFilePath;
    // Not stored: the documents folder, or the program's folder without one.
    KV::CUnicodeString DocumentsPath;

private:
    struct CSetups;
    std::unique_ptr<CSetups> setups;
};

// Grid steps in hundredths of a millimetre (key "Shell\Options\Appearance").
class CGridSettings {
public:
    CGridSettings();
    ~CGridSettings();
    CGridSettings(const CGridSettings&) = delete;
    CGridSettings& operator=(const CGridSettings&) = delete;

    void Load();
    void Save();

    bool HasGrid = false;
    bool IsGridVisible = false;
    int GridHeight = 0;
    int GridWidth = 0;

private:
    struct CSetups;
    std::unique_ptr<CSetups> setups;
};

// Rulers and align rulers (key "Shell\Options\Appearance").
class CRulerSettings {
public:
    CRulerSettings();
    ~CRulerSettings();
    CRulerSettings(const CRulerSettings&) = delete;
    CRulerSettings& operator=(const CRulerSettings&) = delete;

    void Load();
    void Save();

    bool HasRulers = false;
    bool ShowAlignRulers = false;
    bool AutoSnapRulerToBlocks = false;
    // COLORREF.
    std::uint32_t AlignRulerColor = 0;

private:
    struct CSetups;
    std::unique_ptr<CSetups> setups;
};

// The image library's format codes and names of the three save formats, in
// table order, ended by a null name.
const KV::CEnumItem* GetImageFormatTable();

// Image export formats and the image dialogs' folders.
class CImageFileSettings {
public:
    CImageFileSettings();
    ~CImageFileSettings();
    CImageFileSettings(const CImageFileSettings&) = delete;
    CImageFileSettings& operator=(const CImageFileSettings&) = delete;

    // Reads the eight fields; unusable folders become the pictures folder.
    void Load();
    void Save();
    // The save format of a colour type: 0 black-and-white, 1 grey, 2 colour.
    // Another type is an internal error.
    int GetSaveFormat(int colorType) const;
    void SetSaveFormat(int colorType, int format);

    int BwSaveImageFormat = 0;
    int GraySaveImageFormat = 0;
    int ColorSaveImageFormat = 0;
    int TiffResolution = 0;
    KV::CUnicodeString LoadImagePath;
    int LoadImageFormat = 0;
    KV::CUnicodeString SaveImagePath;
    int SaveImageFormat = 0;

private:
    struct CSetups;
    std::unique_ptr<CSetups> setups;
};

// The XML form description's picture format and save folder.
class CXmlExportSettings {
public:
    CXmlExportSettings();
    ~CXmlExportSettings();
    CXmlExportSettings(const CXmlExportSettings&) = delete;
    CXmlExportSettings& operator=(const CXmlExportSettings&) = delete;

    // A save folder where no file can be made becomes the documents folder.
    void Load();
    void Save();

    // 0 TIFF, 1 enhanced metafile.
    int ImageFormat = 0;
    KV::CUnicodeString SaveXmlPath;
    // With enhanced-metafile pictures, keep a copy of every page picture in
    // the current folder as well.
    bool CreateEmfAlongWithXvm = false;

private:
    struct CSetups;
    std::unique_ptr<CSetups> setups;
};

// Import of filled forms (key "Shell\Options\Import").
class CImportSettings {
public:
    CImportSettings();
    ~CImportSettings();
    CImportSettings(const CImportSettings&) = delete;
    CImportSettings& operator=(const CImportSettings&) = delete;

    // Empty yes and no lists become the localised word, "1" and "+" (and "0", "-").
    void Load();
    void Save();

    KV::CArray<KV::CUnicodeString> YesList;
    KV::CArray<KV::CUnicodeString> NoList;
    KV::CUnicodeString DateFormat;
    KV::CUnicodeString SrcFile;
    KV::CUnicodeString DstFolder;
    // 0 print, 1 forms, 2 images.
    int Destination = 0;
    bool HasHeaderLine = false;

private:
    void ApplyListDefaults();

    struct CSetups;
    std::unique_ptr<CSetups> setups;
};

// The buttons of an interactive PDF form (key "PdfForm" below the application key).
class CPdfFormButtonSettings {
public:
    CPdfFormButtonSettings();
    ~CPdfFormButtonSettings();
    CPdfFormButtonSettings(const CPdfFormButtonSettings&) = delete;
    CPdfFormButtonSettings& operator=(const CPdfFormButtonSettings&) = delete;

    // Empty button texts read as their localised defaults.
    void Load();
    void Save();
    void Reset();
    // No buttons: every switch off, every text empty, position 0.
    void Clear();

    bool HasSubmitByEmailButton = false;
    bool HasSubmitByHttpButton = false;
    bool HasClearButton = false;
    KV::CUnicodeString SubmitByEmailButtonText;
    KV::CUnicodeString SubmitByHttpButtonText;
    KV::CUnicodeString ClearButtonText;
    KV::CUnicodeString EmailAddress;
    KV::CUnicodeString Url;
    // 0 top, 1 bottom, 2 top and bottom.
    int ButtonsPosition = 0;

private:
    struct CSetups;
    std::unique_ptr<CSetups> setups;
};

// Where a distributed PDF form goes (key "Shell\Options\Distribution\PdfForm").
class CPdfFormDistributionSettings {
public:
    CPdfFormDistributionSettings();
    ~CPdfFormDistributionSettings();
    CPdfFormDistributionSettings(const CPdfFormDistributionSettings&) = delete;
    CPdfFormDistributionSettings& operator=(const CPdfFormDistributionSettings&) = delete;

    // A stored local folder that is no longer there falls back to the
    // documents folder, then to the program's folder.
    void Load();
    void Save();
    void Reset();

    // 0 mail, 1 remote, 2 local folder.
    int Type = 0;
    KV::CUnicodeString RemotePath;
    KV::CUnicodeString LocalPath;

private:
    struct CSetups;
    std::unique_ptr<CSetups> setups;
};

class CShellSettings {
public:
    // Everything empty or zero except the PDF form groups, which take their
    // defaults; nothing is read until Load.
    CShellSettings();
    ~CShellSettings();
    CShellSettings(const CShellSettings&) = delete;
    CShellSettings& operator=(const CShellSettings&) = delete;

    // Reads, then writes, the general fields and every group in one order.
    void Load();
    void Save();

    int FrameCmd = 0;
    // 0 millimetres, 1 centimetres, 3 inches.
    int MeasureUnits = 0;
    int LastNewCommand = 0;
    // 0 view, 1 export, 2 empty form.
    int LastOptionsPage = 0;
    KV::CUnicodeString LastPropertyPage;
    KV::CUnicodeString LastPageSettingsPage;

    CMainFrameSettings MainFrame;
    CDialogFolderSettings DialogFolders;
    CGridSettings Grid;
    CRulerSettings Rulers;
    CImageFileSettings ImageFiles;
    CXmlExportSettings XmlExport;
    CImportSettings Import;
    CPdfFormButtonSettings PdfFormButtons;
    CPdfFormDistributionSettings PdfFormDistribution;
    // The PDF export settings under "PdfExport".
    CPdfExportSettings PdfExport;

    // 0 normal, 1 fit width, 2 fit height, 3 whole page, 4 pixel to pixel.
    int ScaleType = 0;
    int Scale = 0;
    // COLORREF values.
    std::uint32_t EditBkColor = 0;
    std::uint32_t MarginsColor = 0;
    bool AreMarginsVisible = false;
    int TabSize = 0;
    // The properties window lets entry fields take any size.
    bool EntrySizeFree = false;

private:
    struct CSetups;
    std::unique_ptr<CSetups> setups;
};

// The process-wide record, made on first use and loaded by the application.
CShellSettings* GetShellSettings();
