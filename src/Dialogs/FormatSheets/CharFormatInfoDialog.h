#pragma once
// The character format sheet: a modal property sheet over a formatting
// context for the font (and, for text, the scale, spacing and raising of the
// characters). Each page shows a preview of a sample text in what is entered
// on all pages so far.
//
// Two ways of running it:
// - over a context alone: the property pages' font buttons copy their
//   context, run the sheet over the copy and take the copy back after OK;
// - over a context and the selected characters of the in-place text editor
//   (CTextCharFormatInfoDialog with runs): Apply and OK write the context into
//   every one of those characters, in one undo group of their text.
//
// The text variant edits the Text fields; the hint variant
// (CHintCharFormatInfoDialog) has the font page only and edits the Hint
// fields, previewing them on a white background.
#include "Dialogs/Elements/WizardControls.h"
#include "Layout/FormatContext.h"
#include "TextLayout/FormatedText.h"
#include "wex/PropertySheet.h"

#include <QImage>

#include <memory>
#include <vector>

class CColorSystem;
class CSpacingPropertyPage;
class CTextFontPropertyPage;
class CHintFontPropertyPage;

// The base of the format sheets' pages: the context, the initialised flag
// and the preview.
class CFormatSheetPage : public WEX::CPropertyPage {
public:
    // A null context is an internal error.
    CFormatSheetPage(const KV::CUnicodeString& templateName, CFormatContext* context, const char* helpTopic);

    // Each page exchanges its controls with the given context.
    virtual void ExchangeWithContext(CFormatContext* context, WEX::CDataExchange& exchange) = 0;

    bool OnInitDialog() override;
    void DoDataExchange(WEX::CDataExchange& exchange) override;
    bool OnSetActive() override;
    // Validates, then saves the page into its context; a refusal shows the page.
    bool OnApply() override;

    // After a control changed: the preview follows and the page is modified,
    // once the page is initialised.
    void ControlChanged();
    // Draws the preview anew.
    virtual void RefreshPreview() = 0;

    bool IsInitialised() const { return initialised; }
    CFormatContext* GetContext() const { return context; }
    const char* GetHelpTopic() const { return helpTopic; }
    // The control that shows the preview, centred and cut at its edges.
    CBitmapCtrl& GetPreview() { return preview; }
    // The picture the preview shows; null before the first.
    const QImage& GetPreviewImage() const { return previewImage; }
    // Shows the picture in the preview control.
    void ShowPreview(const QImage& picture);

protected:
    CFormatContext* context;

private:
    bool initialised = false;
    const char* helpTopic;
    QImage previewImage;
    // The bitmap the control shows: the control does not own it, so it is
    // declared first and outlives the control.
    std::unique_ptr<WEX::CBitmap> previewBitmap;
    CBitmapCtrl preview;
};

// The pages of the character format sheet.
class CCharFormatPropertyPage : public CFormatSheetPage {
public:
    CCharFormatPropertyPage(const KV::CUnicodeString& templateName, CFormatContext* context);
    void RefreshPreview() override;
};

class CCharFormatInfoDialog : public WEX::CPropertySheet {
public:
    ~CCharFormatInfoDialog() override;

    // The palette entries the font page's colour list offers.
    virtual void GetColorModes(std::vector<int>& entries) = 0;
    // The characters that give the preview its sample text.
    virtual void GetTextRuns(CFormatedChars& runs) = 0;
    // The colour system of the context's first block; none without blocks.
    virtual CColorSystem* GetColorSystem();
    // The preview's background.
    virtual COLORREF GetBackgroundColor() = 0;
    // Writes a context into the sample text.
    virtual void ApplyToSampleText(CFormatContext* context);

    // Draws the preview of what the initialised pages hold (on a copy of the
    // context) into image, size pixels.
    void DrawPreview(QImage& image, const KV::CSize& size);

    CFormatContext* GetContext() const { return context; }
    CFormatedText* GetSampleText() const { return sample.Ptr(); }
    COLORREF GetPreviewBackground() const { return background; }

protected:
    explicit CCharFormatInfoDialog(CFormatContext* context);
    // Colour system, background, sample text and caption; run by the
    // variants' constructors once their pages exist.
    void InitializeSheet();

    CFormatContext* context;

private:
    KV::CPtr<CColorSystem> colorSystem;
    COLORREF background = 0xFFFFFF;
    KV::CPtr<CFormatedText> sample;
};

class CTextCharFormatInfoDialog : public CCharFormatInfoDialog {
public:
    // Over the context and the characters Apply and OK change (with an Apply button).
    CTextCharFormatInfoDialog(CFormatContext* context, const CFormatedChars& runs);
    // Over the context alone (no Apply button; nothing is written).
    explicit CTextCharFormatInfoDialog(CFormatContext* context);
    ~CTextCharFormatInfoDialog() override;

    void GetColorModes(std::vector<int>& entries) override;
    void GetTextRuns(CFormatedChars& runs) override;
    COLORREF GetBackgroundColor() override;

    bool OnApply() override;
    void OnOK() override;

    CTextFontPropertyPage& GetFontPage() { return *fontPage; }
    CSpacingPropertyPage& GetSpacingPage() { return *spacingPage; }
    // Whether Apply or OK wrote into the runs.
    bool HasWritten() const { return written; }

private:
    void construct();
    // Writes the context's defined character fields into every run, in one
    // undo group of their text.
    void WriteRuns();

    CFormatedChars runs;
    CFormatedChars previewRuns;
    bool written = false;
    std::unique_ptr<CTextFontPropertyPage> fontPage;
    std::unique_ptr<CSpacingPropertyPage> spacingPage;
};

class CHintCharFormatInfoDialog : public CCharFormatInfoDialog {
public:
    explicit CHintCharFormatInfoDialog(CFormatContext* context);
    ~CHintCharFormatInfoDialog() override;

    void GetColorModes(std::vector<int>& entries) override;
    void GetTextRuns(CFormatedChars& runs) override { runs.DeleteAll(); }
    COLORREF GetBackgroundColor() override { return 0xFFFFFF; }
    // The Hint fields are previewed as the Text fields.
    void ApplyToSampleText(CFormatContext* context) override;

    CHintFontPropertyPage& GetFontPage() { return *fontPage; }

private:
    std::unique_ptr<CHintFontPropertyPage> fontPage;
};

// The preview saves the pages without checking them: a value the text model
// refuses (a size of 0, a spacing past its range, ...) leaves its field out
// of the preview instead of reaching the sample text.
void DropValuesThePreviewCannotShow(CFormatContext& copy);

// Writes the context's defined character fields into the character formats
// of the runs (name, size, colour entry, RGB colour, bold, italic, underline,
// strike-out, scale, spacing, raising); the other fields stay as each run has them.
void WriteCharFormatToRuns(const CFormatContext& context, const CFormatedChars& runs);
