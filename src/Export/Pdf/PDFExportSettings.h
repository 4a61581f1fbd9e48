#pragma once
// How a PDF export is configured and how the writer reports while it works.
//
// CPdfExportSettings is the record the shell keeps with its other settings
// under the key "PdfExport" and hands to the exporter for each export; it is a
// plain value, copied freely. Four switches under "Export" and
// "Export\DebugOptions" are read by the writer itself and never written by the
// program.
//
// PDF/A and tagged output only raise the file's version to 1.4 here; what
// PDF/A changes in the fonts is the font code's business.
//
// IPDFExporterCallback carries progress and one-time warnings from the writer
// to the command that runs the export; CPDFExporterCallback is the program's,
// over a progress dialog's indicator, showing each warning kind at most once
// through the registered user-message reporter (a message box in the program,
// nothing or a log line in tests and unattended runs).
#include "kv/String.h"

class IProgressIndicator;

// The settings record. Enumerated fields keep their values; the store holds
// their names (the tables below).
class CPdfExportSettings {
public:
    enum TExportMode { EM_Image = 0, EM_Text = 1 };
    enum TColorType { CT_BlackWhite = 0, CT_Gray = 1, CT_Color = 2 };
    enum TFontMode { FM_UseStandardFonts = 0, FM_UseFontsFromIText = 1 };
    enum TFontEmbeddingMode { FEM_DontEmbed = 0, FEM_EmbedSubset = 1, FEM_EmbedFull = 2 };

    // Every field at its default.
    CPdfExportSettings();

    // Every field := the default of its setting.
    void SetDefaults();
    // Every field := its setting's stored value; a value that is absent, or an
    // enumerated value whose text names no entry, reads as the default. Each
    // call reads the store afresh, so a record loaded later sees what another
    // record saved.
    void Load();
    // Every setting := the field's value, at once.
    void Save() const;

    // 4 with PDF/A or tagged output, else 3: the file starts "%PDF-1." and it.
    int GetPdfMinorVersion() const { return isPdfa || isTagged ? 4 : 3; }

    int exportMode = EM_Text;          // "exportMode"
    int quality = 50;                  // "quality": JPEG quality 1 .. 100
    int pictureResolution = 96;        // "pictureResolution": dots per inch
    bool isWriteThumbnails = true;     // "isWriteThumbnails"
    int colorType = CT_Color;          // "colorType"
    int fontMode = FM_UseFontsFromIText;        // "fontMode"
    int fontEmbeddingMode = FEM_EmbedSubset;    // "fontEmbeddingMode"
    bool isPdfa = false;               // "isPdfa"
    bool isTagged = false;             // "isTagged"
};

// The writer's switches (default false, read once and kept).
namespace PdfExportSwitches {

// "Export"/"PDFDontCompressTextStream": streams are written uncompressed.
bool IsDontCompressTextStream();
// "Export"/"PDFDontWriteCreationTime": the information dictionary has no dates.
bool IsDontWriteCreationTime();
// "Export\DebugOptions"/"Final_PDFWriteSubsettedFonts": embedded font programs
// are also saved as files, in the folder below.
bool IsWriteSubsettedFonts();
// "Export\DebugOptions"/"Final_PDFSubsettedFontsFolder"; the temporary folder
// by default.
KV::CUnicodeString GetSubsettedFontsFolder();

} // namespace PdfExportSwitches

class IPDFExporterCallback {
public:
    virtual ~IPDFExporterCallback() = default;
    // May raise ERR_VM_PROGRESS_WAS_CANCELED, which passes to the caller.
    virtual void SetProgress(int position) = 0;
    virtual int GetProgressRange() = 0;
    // Shows the message of a warning kind (WK_...) the first time it is asked
    // for during one export; another kind is an internal error.
    virtual void WarnOnce(int kind) = 0;
    // Shows which faces of the form are not installed and were written in
    // the face that draws them on the page ("name: shown in stand-in", one
    // a line); called once, at the end of an export that had any. A caller
    // that shows no messages leaves it as it is.
    virtual void WarnFacesStoodIn(const KV::CUnicodeString& faces) { static_cast<void>(faces); }
};

// Warning kinds of WarnOnce.
enum TPDFWarningKind {
    WK_CharsNotExportedWithStandardFonts = 0,
    WK_CharsNotExportedWithSystemFonts = 1,
    WK_ClearButtonsLeftOutOfPdfa = 2,
    WK_FacesNotEmbedded = 3,
};

// The callback of one export command.
class CPDFExporterCallback : public IPDFExporterCallback {
public:
    // indicator: the progress dialog's (not owned), or null.
    explicit CPDFExporterCallback(IProgressIndicator* indicator);

    // Without an indicator nothing happens.
    void SetProgress(int position) override;
    // The indicator's range, or 100 without one.
    int GetProgressRange() override;
    void WarnOnce(int kind) override;
    void WarnFacesStoodIn(const KV::CUnicodeString& faces) override;

private:
    bool shown[4] = {false, false, false, false};
    IProgressIndicator* indicator;
};
