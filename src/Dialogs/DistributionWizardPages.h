#pragma once
// The distribution wizard's two pages and the wizard itself (see
// DistributionWizard.h for what they edit and check).
#include "Dialogs/DistributionWizard.h"
#include "wex/PropertySheet.h"

#include <memory>
#include <vector>

class CBitmapCtrl;
class CWizardTitleFont;
namespace WEX {
class CBitmap;
}

// What both pages share: the heavy, enlarged title (1205), the header picture
// in place of the placeholder 1132, heavy captions on request, the help topic.
class CFormDistributionPage : public WEX::CPropertyPage {
public:
    static constexpr int IdTitle = 1205;
    static constexpr int IdPicture = 1132;
    static constexpr int HeaderBitmap = 1481;

    explicit CFormDistributionPage(const KV::CUnicodeString& templateName);
    ~CFormDistributionPage() override;

    virtual KV::CUnicodeString GetHelpTopic() const { return u"Distribute_Form"; }
    bool OnInitDialog() override;
    // The pages check and store themselves on Next, Back and Finish; leaving
    // a page asks nothing more (its questions are asked once).
    bool OnKillActive() override { return true; }
    bool IsInitialized() const { return initialized; }
    CBitmapCtrl* GetPicture() const { return picture.get(); }

protected:
    // A heavy caption on the control; a missing control is an internal error.
    void SetHeavyCaption(int id);
    // Activates the wizard's page of the template (internal error when absent).
    void ActivatePage(const KV::CUnicodeString& templateName);

private:
    // The title font and the header picture.
    void decorate();

    std::unique_ptr<CWizardTitleFont> titleFont;
    std::vector<std::unique_ptr<CWizardTitleFont>> fonts;
    std::unique_ptr<CBitmapCtrl> picture;
    std::unique_ptr<WEX::CBitmap> pictureBitmap;
    bool initialized = false;
};

// How the PDF form leaves the program: e-mail (1289), upload (1290, the
// address in 1300), a local file (1291, the path in 1302, browse 1303), and
// printing at once (1378).
class CFormDistributionSendTypePage : public CFormDistributionPage {
public:
    static constexpr int IdHeading = 1402;
    static constexpr int IdEmail = 1289;
    static constexpr int IdRemote = 1290;
    static constexpr int IdLocal = 1291;
    static constexpr int IdRemoteUrl = 1300;
    static constexpr int IdRemoteUrlLabel = 1301;
    static constexpr int IdLocalPath = 1302;
    static constexpr int IdBrowse = 1303;
    static constexpr int IdPrint = 1378;

    // Null records are internal errors.
    CFormDistributionSendTypePage(CPdfFormDistributionSettings* settings, KV::CUnicodeString* pdfFileName);

    bool OnInitDialog() override;
    bool OnSetActive() override;
    LRESULT OnWizardNext() override;
    void DoDataExchange(WEX::CDataExchange& exchange) override;
    // 1300 and 1301 follow 1290, 1302 follows 1291.
    void UpdateControls();

    WEX_DECLARE_MESSAGE_MAP()

private:
    void OnTypeClicked() { UpdateControls(); }
    void OnBrowse();
    void OnPrint();

    CPdfFormDistributionSettings* settings;
    KV::CUnicodeString* pdfFileName;
    KV::CUnicodeString remoteUrl;
    KV::CUnicodeString localFilePath;
};

// The response buttons the PDF form carries; a button's texts are read-only
// while it is off, the position list disabled while all are off.
class CFormDistributionResponseTypesPage : public CFormDistributionPage {
public:
    // A null record is an internal error.
    explicit CFormDistributionResponseTypesPage(CPdfFormButtonSettings* settings);

    bool OnInitDialog() override;
    bool OnSetActive() override;
    LRESULT OnWizardBack() override;
    bool OnWizardFinish() override;
    void DoDataExchange(WEX::CDataExchange& exchange) override;
    void UpdateControls();

    WEX_DECLARE_MESSAGE_MAP()

private:
    void OnButtonClicked() { UpdateControls(); }

    CPdfFormButtonSettings* settings;
};

// The two pages in wizard mode; DoModal answers ID_WIZFINISH when finished.
class CFormDistributionWizard : public WEX::CPropertySheet {
public:
    CFormDistributionWizard(CPdfFormButtonSettings* responseSettings, CPdfFormDistributionSettings* sendSettings,
        KV::CUnicodeString* pdfFileName);

    CFormDistributionSendTypePage& GetSendTypePage() { return sendTypePage; }
    CFormDistributionResponseTypesPage& GetResponseTypesPage() { return responseTypesPage; }

private:
    CFormDistributionSendTypePage sendTypePage;
    CFormDistributionResponseTypesPage responseTypesPage;
};
