#pragma once
// The page properties sheet (Page > Page Properties): a modal sheet of two
// pages over the current page of the form. The general page edits the page's
// name and how often the page may occur and shows its identifier; the layout
// page edits the paper (size and orientation), the margins, the colour style,
// the background and the page's default font.
//
// Nothing reaches the page before OK: the pages keep their values in members,
// and OK writes each page's values in an undo group of its own, inside the
// group the page command keeps open around the whole sheet. A new size the
// page refuses (its blocks do not fit) is taken back with everything the
// layout page wrote, and the rest of the layout page is not applied.
//
// Lengths are hundredths of a millimetre; the page keeps dots and converts.
// The sheet remembers its active page by template name in the shell setting
// "LastPageSettingsPage".
#include "Dialogs/Elements/ColorControls.h"
#include "Shared/FontCombo.h"
#include "Shared/UnSup/MeasurementSpinControl.h"
#include "Shared/UnSup/ZentPropertyPage.h"
#include "wex/Controls.h"
#include "wex/PropertySheet.h"

#include <memory>

class CFormLayout;
class CVelmoraDoc;

class CPagePropertiesGeneralPage : public CZentPropertyPage {
public:
    static constexpr int IdName = 1228;
    static constexpr int IdMinOccurs = 1229;
    static constexpr int IdMinSpin = 1203;
    static constexpr int IdMaxOccurs = 1230;
    static constexpr int IdMaxSpin = 1135;
    static constexpr int IdPageId = 1242;
    static constexpr int MaxOccursLimit = 32767;

    // A null page is an internal error.
    explicit CPagePropertiesGeneralPage(CFormLayout* page);
    ~CPagePropertiesGeneralPage() override;

    void DoDataExchange(WEX::CDataExchange& exchange) override;
    // Writes the occurrences and the name into the page, in one undo group.
    void OnOK() override;
    bool OnInitDialog() override;
    // Validates and saves the controls; false (the sheet stays) when a value
    // is refused or the name is empty.
    bool OnApply() override;
    // A change in a control enables Apply.
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

    int MinOccurs = 1;
    int MaxOccurs = 1;
    KV::CUnicodeString PageIdText;
    KV::CUnicodeString PageName;

    WEX_DECLARE_MESSAGE_MAP()

private:
    // A typed count beyond the spins' range moves the spin to its nearer end.
    void OnMinOccursUpdate() { keepInRange(MinSpin, IdMinOccurs, minGuard); }
    void OnMaxOccursUpdate() { keepInRange(MaxSpin, IdMaxOccurs, maxGuard); }
    void keepInRange(WEX::CSpinButtonCtrl& spin, int editId, bool& guard);

    CFormLayout* Layout;
    WEX::CSpinButtonCtrl MinSpin;
    WEX::CSpinButtonCtrl MaxSpin;
    bool minGuard = false;
    bool maxGuard = false;
    bool followsChanges = false;
};

class CPagePropertiesLayoutPage : public CZentPropertyPage {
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
    static constexpr int MinPaperSide = 7600;
    static constexpr int MaxPaperSide = 50000;
    static constexpr int MinMargin = 800;
    static constexpr int MaxMargin = 2540;

    // A null page is an internal error.
    explicit CPagePropertiesLayoutPage(CFormLayout* page);
    ~CPagePropertiesLayoutPage() override;

    void DoDataExchange(WEX::CDataExchange& exchange) override;
    // Applies the values to the page in one undo group.
    void OnOK() override;
    bool OnInitDialog() override;
    // A change in a control enables Apply.
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

    int Width = 0;
    int Height = 0;
    int LeftMargin = 0;
    int RightMargin = 0;
    int TopMargin = 0;
    int BottomMargin = 0;
    int Landscape = 0;
    int ColorStyle = 0;
    int BackgroundArea = 0;
    int BackgroundColor = 0;
    int BackgroundColorKind = 0xFFFFFF;
    KV::CUnicodeString FontName;
    int FontSize = 12;
    // The exact values the edits showed when loaded (the page's, a chosen
    // paper's): the edits show whole millimetres, and a value the user leaves
    // as shown is written back exact, not as its rounded text.
    int LoadedWidth = 0;
    int LoadedHeight = 0;
    int LoadedLeftMargin = 0;
    int LoadedRightMargin = 0;
    int LoadedTopMargin = 0;
    int LoadedBottomMargin = 0;

    WEX_DECLARE_MESSAGE_MAP()

private:
    void loadFromPage();
    // The colour style, background area and background colour controls.
    void exchangeColorControls(WEX::CDataExchange& exchange);
    void apply();
    void OnOrientation(UINT id);
    void OnPaperChanged();
    void OnSizeChanged();
    void OnColorStyleChanged();
    void applyColorStyle(int style);
    // The checked orientation radio: 0 portrait, 1 landscape; none is an internal error.
    int checkedOrientation() const;
    void showOrientation(int landscape);
    void selectPaper(int paperId);
    int selectedPaper() const;

    CFormLayout* Layout;
    int Updating = 0;
    CColorChoice BackgroundChoice;
    CFontNameComboBox FontNameCombo;
    CFontSizeComboBox FontSizeCombo;
    std::unique_ptr<CMetricEdit> Edits[6];
    bool followsChanges = false;
};

class CPagePropertiesDialog : public WEX::CPropertySheet {
public:
    // The page must be the document's current page (internal error otherwise).
    CPagePropertiesDialog(CFormLayout* page, CVelmoraDoc& document);
    ~CPagePropertiesDialog() override;

    // Activates the page whose template name "LastPageSettingsPage" holds.
    void RestoreActivePage();
    // Stores the active page's template name in "LastPageSettingsPage".
    bool RememberActivePage();

    // After the window exists: a locked page cannot be changed, so OK is disabled.
    void OnInitialized() override;
    void OnOK() override;
    void OnCancel() override;
    // Validates every page (a refusal activates that page), then each writes
    // into the form page; false when a page refused.
    bool OnApply() override;

    CPagePropertiesGeneralPage& GetGeneralPage() { return generalPage; }
    CPagePropertiesLayoutPage& GetLayoutPage() { return layoutPage; }

private:
    CFormLayout* Layout;
    CPagePropertiesGeneralPage generalPage;
    CPagePropertiesLayoutPage layoutPage;
};
