#pragma once
// The checkmark page (box shape, text side, box size, colour, line width and
// text distance), the picture page (size mode, alignment and source file),
// the background page (transparency and colour) and the hint page (hint text,
// font, colour and automatic size of checkmarks and entry fields), with the
// hint controls the numeric and date pages share.
#include "Dialogs/Elements/ColorControls.h"
#include "Dialogs/Properties/PropertiesDialog.h"

#include <memory>

class CMetricEdit;

// The hint controls of a page: the font button (1023) with its summary
// (1024), the colour sample (1025 name, 1065 swatch) and the automatic size
// box (1175). The font button runs the character format sheet the format
// sheets register (RegisterCharacterFormatSheet) on a copy of the context;
// without one it stays disabled.
class CHintControls {
public:
    void Attach(CPropertiesDialog& page);
    // Mode, the automatic size box's style and the font button's state.
    void Reload(CPropertiesDialog& page, const CFormatContext& context);
    void Exchange(WEX::CDataExchange& exchange, CFormatContext& context);
    // The font button: the sheet on a copy; after OK the copy becomes the
    // context, and a new hint size clears the automatic size. The caller
    // applies afterwards.
    void RunFontSheet(CPropertiesDialog& page);

    CColorEdit& GetColorEdit() { return ColorEdit; }

private:
    CColorEdit ColorEdit;
};

class CCheckmarkPropertiesDialog : public CPropertiesDialog {
public:
    explicit CCheckmarkPropertiesDialog(bool readOnly);
    ~CCheckmarkPropertiesDialog() override;

    bool OnInitDialog() override;
    void ReloadFromContext() override;
    void ExchangeWithContext(WEX::CDataExchange& exchange) override;

    const std::vector<int>& GetOfferedSizes() const { return OfferedSizes; }
    CColorChoice& GetColorChoice() { return ColorChoice; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    void FillSizes();
    void OnSizeChanged();
    void DisableWhenReadOnly();

    std::vector<int> OfferedSizes{350, 400, 450, 500};
    std::unique_ptr<CMetricEdit> LineWidthEdit;
    std::unique_ptr<CMetricEdit> DistanceEdit;
    CColorChoice ColorChoice;
    // The user chose a size since the last load: only then is it saved.
    bool SizeChosen = false;
};

// The text of a checkmark box size (0.01 mm): "3.5 x 3.5 mm".
KV::CUnicodeString CheckmarkSizeText(int size);

class CPicturePropertiesDialog : public CPropertiesDialog {
public:
    explicit CPicturePropertiesDialog(bool readOnly);
    ~CPicturePropertiesDialog() override;

    bool OnInitDialog() override;
    void ReloadFromContext() override;
    void ExchangeWithContext(WEX::CDataExchange& exchange) override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    void OnBrowse();
};

// Runs the picture open dialog over the parent; the chosen file, empty after
// Cancel. Tests replace it.
using TPictureFileChooser = std::function<KV::CUnicodeString(HWND parent)>;
void SetPictureFileChooser(TPictureFileChooser chooser);

class CBackgroundPropertiesDialog : public CPropertiesDialog {
public:
    // defaultColor, defaultColorKind: the form page's background as palette entry and RGB.
    CBackgroundPropertiesDialog(bool readOnly, int defaultColor, int defaultColorKind);
    ~CBackgroundPropertiesDialog() override;

    bool OnInitDialog() override;
    void ReloadFromContext() override;
    void ExchangeWithContext(WEX::CDataExchange& exchange) override;
    // The colour controls follow the transparency box, then the base's apply.
    void Apply() override;

    CColorChoice& GetColorChoice() { return ColorChoice; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    void UpdateColorControls();

    int DefaultColor;
    int DefaultColorKind;
    CColorChoice ColorChoice;
};

class CHintPropertiesDialog : public CPropertiesDialog {
public:
    explicit CHintPropertiesDialog(bool readOnly);
    ~CHintPropertiesDialog() override;

    bool OnInitDialog() override;
    void ReloadFromContext() override;
    void ExchangeWithContext(WEX::CDataExchange& exchange) override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    void OnFont();

    CHintControls Hint;
};
