#pragma once
// The PDF export options (template "IDD_VM_SAVE_PDF_FORM_OPTIONS"): text or
// page images, which fonts the text uses, and whether they are embedded. The
// record is written only when the dialog ends with OK; the font controls are
// disabled for page images but still stored.
#include "wex/Dialog.h"

class CPdfExportSettings;

class CExportPdfOptionsDialog : public WEX::CDialog {
public:
    static constexpr int IdExportMode = 1297;
    static constexpr int IdFontMode = 1298;
    static constexpr int IdEmbedFonts = 1296;

    // A null record is an internal error.
    CExportPdfOptionsDialog(CPdfExportSettings* settings, HWND parent);

    INT_PTR DoModal() { return WEX::CDialog::DoModal(parent); }

    bool OnInitDialog() override;
    void DoDataExchange(WEX::CDataExchange& exchange) override;
    // Text mode enables the font controls, image mode disables them; no
    // valid selection is an internal error.
    void UpdateFontControls();

    WEX_DECLARE_MESSAGE_MAP()

private:
    void OnExportModeChange() { UpdateFontControls(); }

    CPdfExportSettings* settings;
    bool embedFonts = false;
    HWND parent;
};

// Runs the dialog over the record; true when it ended with OK.
bool RunExportPdfOptionsDialog(CPdfExportSettings& settings, HWND parent);
