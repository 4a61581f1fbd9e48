#pragma once
// The options sheet (Edit > Options): the page editor's look and the
// interface language (view page), the picture format of the XML form
// description (export page), and the defaults of a new empty form (empty-form
// page). Page indexes 0 view, 1 export, 2 empty form are also the values of
// the shell setting "LastOptionsPage".
//
// The view and export pages exchange the shell settings record
// (GetShellSettings) directly: OK saves them into it, Cancel leaves it. The
// empty-form page edits a copy of the empty-form record
// (GetEmptyFormSettings) and copies it back on OK only, so that neither a
// style change nor Reset survives Cancel. The shell writes both records to
// the settings store at exit; only the interface language is stored at once.
#include "Dialogs/Elements/ColorControls.h"
#include "Dialogs/Options/OptionsControls.h"
#include "Frame/SettingsNewForm.h"
#include "Shared/FontCombo.h"
#include "Shared/UnSup/MeasurementSpinControl.h"
#include "wex/ColorButton.h"
#include "wex/Controls.h"
#include "wex/PropertySheet.h"

#include <memory>

class CAppOptionsViewPage : public WEX::CPropertyPage {
public:
    static constexpr int IdColorButton = 1394;
    static constexpr int IdHasGrid = 1077;
    static constexpr int IdGridVisible = 1080;
    static constexpr int IdGridHeight = 1079;
    static constexpr int IdGridWidth = 1078;
    static constexpr int IdHasRulers = 1111;
    static constexpr int IdMarginsVisible = 1110;
    static constexpr int IdTabSize = 1195;
    static constexpr int IdTabSpin = 1196;

    CAppOptionsViewPage();
    ~CAppOptionsViewPage() override;

    void DoDataExchange(WEX::CDataExchange& exchange) override;
    bool OnInitDialog() override;
    // The special controls are bound before the first WM_MEASUREITEM is handled.
    LRESULT OnMeasureItem(WPARAM, LPARAM);

    CInterfaceLanguageComboBox& GetLanguageCombo() { return LanguageCombo; }
    CColorItemList& GetColorList() { return ColorList; }
    WEX::CColorButton& GetColorButton() { return ColorButton; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    void bindSpecialControls();

    WEX::CColorButton ColorButton;
    CColorItemList ColorList;
    CInterfaceLanguageComboBox LanguageCombo;
    CMetricEdit GridHeightEdit{50, 500, 1, 0};
    CMetricEdit GridWidthEdit{50, 500, 1, 0};
    WEX::CSpinButtonCtrl TabSpin;
};

class CAppOptionsExportPage : public WEX::CPropertyPage {
public:
    static constexpr int IdFormat = 1221;
    static constexpr int IdResolution = 1244;

    CAppOptionsExportPage();
    ~CAppOptionsExportPage() override;

    void DoDataExchange(WEX::CDataExchange& exchange) override;
    bool OnInitDialog() override;
    // The TIFF resolution is enabled while TIFF is the chosen format.
    void DoUpdateUI() override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    void OnFormatChanged() { DoUpdateUI(); }
};

class CAppOptionsEmptyFormPage : public WEX::CPropertyPage {
public:
    static constexpr int IdPortrait = 1100;
    static constexpr int IdLandscape = 1101;
    static constexpr int IdPaper = 1102;
    static constexpr int IdWidth = 1103;
    static constexpr int IdHeight = 1104;
    static constexpr int IdTopMargin = 1105;
    static constexpr int IdRightMargin = 1106;
    static constexpr int IdBottomMargin = 1107;
    static constexpr int IdLeftMargin = 1108;
    static constexpr int IdFontName = 1109;
    static constexpr int IdColorStyle = 1160;
    static constexpr int IdBackgroundArea = 1161;
    static constexpr int IdBackgroundGrey = 1095;
    static constexpr int IdBackgroundColor = 1096;
    static constexpr int IdFontSize = 1381;
    static constexpr int IdReset = 1378;

    CAppOptionsEmptyFormPage();
    ~CAppOptionsEmptyFormPage() override;

    void DoDataExchange(WEX::CDataExchange& exchange) override;
    bool OnInitDialog() override;
    // Saves the controls into the copy, then the copy into the record.
    void OnOK() override;

    // The copy the page edits until OK.
    const CEmptyFormSettings& GetWorkingCopy() const { return Working; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    void OnOrientation(UINT id);
    void OnPaperChanged();
    void OnSizeChanged();
    void OnColorStyleChanged();
    void OnReset();
    void setUpColorControls(int style);

    CEmptyFormSettings* Record;
    CEmptyFormSettings Working;
    CColorChoice BackgroundChoice;
    std::unique_ptr<CMetricEdit> Edits[6];
    int RememberedOrientation = 0;
    CFontNameComboBox FontNameCombo;
    CFontSizeComboBox FontSizeCombo;
    int Updating = 0;
};

class CAppOptionsDialog : public WEX::CPropertySheet {
public:
    // Opens on the page of the index (0, 1 or 2; another is an internal error).
    CAppOptionsDialog(HWND parent, int initialPage);
    ~CAppOptionsDialog() override;

    INT_PTR DoModal() { return WEX::CPropertySheet::DoModal(parentWindow); }
    // The active page's index while the sheet exists, afterwards the one it
    // closed on.
    int GetActivePageIndex() const;
    void SetActivePageIndex(int index);

    CAppOptionsViewPage& GetViewPage() { return viewPage; }
    CAppOptionsExportPage& GetExportPage() { return exportPage; }
    CAppOptionsEmptyFormPage& GetEmptyFormPage() { return emptyFormPage; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    LRESULT OnDestroyMessage(WPARAM, LPARAM);
    int activeIndexOfWindow() const;

    int RememberedPageIndex;
    CAppOptionsViewPage viewPage;
    CAppOptionsExportPage exportPage;
    CAppOptionsEmptyFormPage emptyFormPage;
    HWND parentWindow;
};
