#pragma once
// The paragraph format sheet: a modal property sheet over the paragraphs
// selected in the in-place text editor, for their alignment, indentations,
// spacings before and after, and line spacing. Its one page previews the
// first selected paragraph (its first 100 characters) between two grey
// sample paragraphs. Apply and OK save the page, then write the context into
// every selected paragraph, in one undo group of their text.
#include "Dialogs/FormatSheets/CharFormatInfoDialog.h"

#include <memory>

class CMetricEdit;

// The line spacing factor as the list shows it: percent, to the nearest.
int LineSpacingPercent(double factor);

class CParagraphFormatPropertyPage : public CFormatSheetPage {
public:
    CParagraphFormatPropertyPage(const KV::CUnicodeString& templateName, CFormatContext* context);
    void RefreshPreview() override;
};

class CParagraphSpacingPropertyPage : public CParagraphFormatPropertyPage {
public:
    explicit CParagraphSpacingPropertyPage(CFormatContext* context);
    ~CParagraphSpacingPropertyPage() override;

    bool OnInitDialog() override;
    void ExchangeWithContext(CFormatContext* context, WEX::CDataExchange& exchange) override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    void OnChanged() { ControlChanged(); }

    std::unique_ptr<CMetricEdit> edits[4];
    int loaded[4] = {};
    double loadedLineSpacing = 1.0;
};

class CParagraphFormatInfoDialog : public WEX::CPropertySheet {
public:
    // At least one paragraph (internal error otherwise).
    CParagraphFormatInfoDialog(CFormatContext* context, const CFormatedParagraphs& paragraphs);
    ~CParagraphFormatInfoDialog() override;

    bool OnApply() override;
    void OnOK() override;

    // Draws the preview of what the initialised pages hold (on a copy of the
    // context) into image, size pixels.
    void DrawPreview(QImage& image, const KV::CSize& size);

    CFormatContext* GetContext() const { return context; }
    CFormatedText* GetSampleText() const { return sample.Ptr(); }
    CParagraphSpacingPropertyPage& GetSpacingPage() { return *page; }
    // Whether Apply or OK wrote into the paragraphs.
    bool HasWritten() const { return written; }

private:
    void BuildSampleText();
    // Writes the context into every paragraph, in one undo group.
    void WriteParagraphs();

    CFormatContext* context;
    CFormatedParagraphs paragraphs;
    KV::CPtr<CFormatedText> sample;
    KV::CPtr<CColorSystem> colorSystem;
    COLORREF background = 0xFFFFFF;
    std::unique_ptr<CParagraphSpacingPropertyPage> page;
    bool written = false;
};
