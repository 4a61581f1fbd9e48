#pragma once
// The frame page (line style, colour and width of frames, separators, tables
// and groups, with the corner shape and radius of frames and groups) and the
// identifier page (what the form identifier block shows, which way it reads,
// where its value comes from and its barcode type).
#include "Dialogs/Elements/ColorControls.h"
#include "Dialogs/Properties/PropertiesDialog.h"
#include "wex/ToolBar.h"

#include <memory>

class CMetricEdit;

// The corner radius a corner-style button suggests for an empty radius, from
// the selection's size (0.01 mm): 2 mm without a size; otherwise from the
// smaller side m (a mixed one counts -1): a = m / 2, b = a / 5; b when b is
// at least 2 mm, else 2 mm when a is larger, else a (never below 0).
int SuggestCornerRadius(const CFormatContext& context);

class CFramePropertiesDialog : public CPropertiesDialog {
public:
    explicit CFramePropertiesDialog(bool readOnly);
    ~CFramePropertiesDialog() override;

    bool OnInitDialog() override;
    void ReloadFromContext() override;
    void ExchangeWithContext(WEX::CDataExchange& exchange) override;
    void DoUpdateUI() override;

    // Whether the corner radius applies: a context, not read-only, and only
    // frames and groups selected.
    bool RadiusApplies() const;
    int GetCornerStyle() const { return CornerStyle; }
    CColorChoice& GetLineColorChoice() { return LineColorChoice; }
    WEX::CToolBar& GetCornerToolBar() { return CornerToolBar; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    void OnCornerStyle(UINT command);
    void OnUpdateCornerStyle(WEX::CCmdUI* ui);
    void SuggestRadius();
    void EnableRadiusControls(bool enable);
    void DisableWhenReadOnly();

    // The page's working corner style 0..3, taken from the context on every load.
    int CornerStyle = 0;
    // A corner button was pressed since the last load: saving defines the style.
    bool CornerStyleChosen = false;
    CColorChoice LineColorChoice;
    std::unique_ptr<CMetricEdit> LineWidthEdit;
    std::unique_ptr<CMetricEdit> RadiusEdit;
    WEX::CToolBar CornerToolBar;
};

class CIdentifierPropertiesDialog : public CPropertiesDialog {
public:
    explicit CIdentifierPropertiesDialog(bool readOnly);
    ~CIdentifierPropertiesDialog() override;

    bool OnInitDialog() override;
    void ReloadFromContext() override;
    void ExchangeWithContext(WEX::CDataExchange& exchange) override;
    // The base's apply, then the value edit follows the custom-value radio.
    void Apply() override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    void OnContentChanged();
    void OnSourceChanged();
    void OnBarcodeTypeChanged();
    void DisableWhenReadOnly();
};

// Whether the text is a value the barcode of the kind (BK_EAN13, BK_EAN8)
// encodes; shows the kind's message when it is not.
bool ValidateIdentifierBarcodeText(int kind, const KV::CUnicodeString& text, HWND owner);
