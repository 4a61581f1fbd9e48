// The paragraph format sheet and its page.
#include "Dialogs/FormatSheets/ParagraphFormatInfoDialog.h"

#include "Dialogs/FormatSheets/FormatPreview.h"
#include "Dialogs/FormatSheets/FormatSheetIds.h"
#include "Dialogs/FormatSheets/SpacingPropertyPage.h"
#include "Dialogs/Properties/MaskedExchange.h"
#include "Dialogs/Properties/PropertiesDialog.h"
#include "Form/GreyScalePalette.h"
#include "Shared/UnSup/MeasurementSpinControl.h"
#include "Shared/UndoStack/UndoStack.h"
#include "TextLayout/TextFormatInfoImpl.h"
#include "kv/Errors.h"

#include <cmath>

namespace {

const KV::CMessage MsgParagraphFormatTitle("MSG_VM_PAR_FORMAT_INFO_PROPERTIES_SHEET_TITLE");
const KV::CMessage MsgPreviousSampleParagraph("MSG_VM_PAR_FORMAT_INFO_PEV_PREIEW_PARGRAPH");
const KV::CMessage MsgNextSampleParagraph("MSG_VM_PAR_FORMAT_INFO_NEXT_PREIEW_PARGRAPH");

// Percentages, used both for the text of the list entries and as their values.
constexpr int LineSpacingEntries[] = {50, 100, 150, 200, 300, 500};
constexpr int ParagraphPreviewLength = 100;
// The upper limit of all four measurements, given to the edits when they are built and again to
// the exchange, so both accept the same range.
constexpr int IndentationMaximum = 1000;
constexpr int ParagraphPointUnit = 5;
// The order matters: edits, loaded, and the fields and bits arrays in ExchangeWithContext are all
// indexed in step with this one.
constexpr int MeasurementIds[4] = {IDC_VM_PAR_LEFT_INDENTATION, IDC_VM_PAR_RIGHT_INDENTATION,
    IDC_VM_PAR_BEFORE_SPACING, IDC_VM_PAR_AFTER_SPACING};

// Arial 6 pt in the grey entry, on the sheet's own colour system.
KV::CPtr<CCharFormatInfoImpl> sampleCharFormat(CColorSystem* system, TDropoutColor entry)
{
    KV::CPtr<CCharFormatInfoImpl> format(new CCharFormatInfoImpl());
    format->SetFontName(KV::CUnicodeString(u"Arial"));
    format->SetFontSize(6);
    format->GetColor()->AttachColorSystem(system);
    // The colour value holds both the palette entry and the device colour worked out from this
    // system's palette.
    format->GetColor()->SetColorValue(CColorValue(entry, ColorToDeviceColor(entry, system->GetPalette(), nullptr)));
    return format;
}

} // namespace

int LineSpacingPercent(double factor)
{
    // Rounded: 1.15 is 114.999... in binary and shows as 115 %.
    return static_cast<int>(std::lround(factor * 100.0));
}

// ----- Page -----------------------------------------------------------------------------------

CParagraphFormatPropertyPage::CParagraphFormatPropertyPage(const KV::CUnicodeString& templateName,
    CFormatContext* context)
    : CFormatSheetPage(templateName, context, "Paragraph_Settings")
{
}

// Runs only for a page inside a CParagraphFormatInfoDialog, since the sheet owns the sample text
// and does the drawing. The page contributes the size of its preview control and shows the
// finished picture.
void CParagraphFormatPropertyPage::RefreshPreview()
{
    auto* sheet = dynamic_cast<CParagraphFormatInfoDialog*>(GetSheet());
    KV_ASSERT(sheet != nullptr);
    // Without a preview window there is no size to draw for, so the request is dropped.
    if (GetPreview().GetSafeHwnd() == nullptr) {
        return;
    }
    const RECT client = GetPreview().GetClientRect();
    QImage image;
    sheet->DrawPreview(image, KV::CSize(client.right - client.left, client.bottom - client.top));
    ShowPreview(image);
}

// All six controls lead to the same handler: the two lists report a new selection, the four edits
// each change of their text.
WEX_BEGIN_MESSAGE_MAP(CParagraphSpacingPropertyPage, CParagraphFormatPropertyPage)
    WEX::OnControl<&CParagraphSpacingPropertyPage::OnChanged>(CBN_SELCHANGE, IDC_VM_PAR_ALIGNMENT),
    WEX::OnControl<&CParagraphSpacingPropertyPage::OnChanged>(CBN_SELCHANGE, IDC_VM_PAR_LINE_SPACING),
    WEX::OnControl<&CParagraphSpacingPropertyPage::OnChanged>(EN_CHANGE, IDC_VM_PAR_LEFT_INDENTATION),
    WEX::OnControl<&CParagraphSpacingPropertyPage::OnChanged>(EN_CHANGE, IDC_VM_PAR_RIGHT_INDENTATION),
    WEX::OnControl<&CParagraphSpacingPropertyPage::OnChanged>(EN_CHANGE, IDC_VM_PAR_BEFORE_SPACING),
    WEX::OnControl<&CParagraphSpacingPropertyPage::OnChanged>(EN_CHANGE, IDC_VM_PAR_AFTER_SPACING),
WEX_END_MESSAGE_MAP()

CParagraphSpacingPropertyPage::CParagraphSpacingPropertyPage(CFormatContext* context)
    : CParagraphFormatPropertyPage(u"IDD_VM_PAR_FORMAT_INFO_PROP_SPACING", context)
{
    // The edits exist from construction on but have no window until OnInitDialog attaches them to
    // the template's controls.
    for (auto& edit : edits) {
        edit = std::make_unique<CMetricEdit>(0, IndentationMaximum, 0, ParagraphPointUnit);
    }
}

CParagraphSpacingPropertyPage::~CParagraphSpacingPropertyPage() = default;

// Attaches the edits and fills both lists before calling the base class, so that anything it does
// with the controls finds them ready.
bool CParagraphSpacingPropertyPage::OnInitDialog()
{
    for (int i = 0; i < 4; ++i) {
        KV_ASSERT(edits[i]->AttachToDlgItem(GetSafeHwnd(), static_cast<UINT>(MeasurementIds[i])));
    }
    HWND alignment = GetDlgItem(IDC_VM_PAR_ALIGNMENT);
    ::SendMessageW(alignment, CB_RESETCONTENT, 0, 0);
    // The numbers 0 to 3 are the alignment values that the exchange moves to and from the
    // context's Alignment.
    AddComboItem(alignment, KV::MessageText("MSG_VM_TEXT_ALIGNMNET_LEFT"), 0);
    AddComboItem(alignment, KV::MessageText("MSG_VM_TEXT_ALIGNMNET_CENTER_HORIZONTAL"), 1);
    AddComboItem(alignment, KV::MessageText("MSG_VM_TEXT_ALIGNMNET_RIGHT"), 2);
    AddComboItem(alignment, KV::MessageText("MSG_VM_TEXT_ALIGNMNET_JUSTIFY"), 3);
    HWND lineSpacing = GetDlgItem(IDC_VM_PAR_LINE_SPACING);
    ::SendMessageW(lineSpacing, CB_RESETCONTENT, 0, 0);
    for (int percent : LineSpacingEntries) {
        AddComboItem(lineSpacing, FormatPercentEntry(percent), percent);
    }
    return CParagraphFormatPropertyPage::OnInitDialog();
}

// Serves both directions: loading fills the controls from the context, saving reads them back.
// DrawPreview also saves through it, into a copy, so the remembered line spacing is assigned only
// on loading and a preview doesn't disturb it.
void CParagraphSpacingPropertyPage::ExchangeWithContext(CFormatContext* values, WEX::CDataExchange& exchange)
{
    KV_ASSERT(values != nullptr);
    CFormatContext& c = *values;
    ExchangeMaskedComboData(exchange, IDC_VM_PAR_ALIGNMENT, c.Alignment, c.UniformMask, FB_Alignment);

    // The percentage shown when the page was loaded. On saving it comes from the remembered
    // factor, because the context being saved into is not the reference for what was loaded.
    const int loadedPercent = LineSpacingPercent(exchange.IsLoading() ? c.LineSpacing : loadedLineSpacing);
    if (exchange.IsLoading()) {
        loadedLineSpacing = c.LineSpacing;
    }
    // The list works in whole percent while the context keeps a factor, so the exchange goes
    // through this local; on saving it receives the chosen entry.
    int percent = LineSpacingPercent(c.LineSpacing);
    ExchangeMaskedComboData(exchange, IDC_VM_PAR_LINE_SPACING, percent, c.UniformMask, FB_LineSpacing);
    // A factor of 1.004 loads as 100 %: saving with 100 still chosen writes 1.004 back, while
    // choosing 150 writes 1.5. When the mask lacks the line spacing bit, the context's factor
    // stays as it is.
    if (exchange.IsSaving() && c.UniformMask.Has(FB_LineSpacing)) {
        // An untouched entry keeps the exact factor it was loaded with.
        c.LineSpacing = percent == loadedPercent ? loadedLineSpacing : percent * 0.01;
    }

    int* fields[4] = {&c.LeftIndentation, &c.RightIndentation, &c.BeforeSpacing, &c.AfterSpacing};
    const int bits[4] = {FB_LeftIndentation, FB_RightIndentation, FB_BeforeSpacing, FB_AfterSpacing};
    for (int i = 0; i < 4; ++i) {
        if (exchange.IsLoading()) {
            // Recorded before the exchange, which receives the loaded value next to the field
            // itself.
            loaded[i] = *fields[i];
        }
        ExchangeMaskedMeasurement(exchange, MeasurementIds[i], *fields[i], loaded[i], 0, IndentationMaximum,
            c.UniformMask, bits[i], ParagraphPointUnit);
    }
}

// ----- Sheet ----------------------------------------------------------------------------------

CParagraphFormatInfoDialog::CParagraphFormatInfoDialog(CFormatContext* context,
    const CFormatedParagraphs& selected)
    : WEX::CPropertySheet(MsgParagraphFormatTitle.UnicodeStr()), context(context), paragraphs(selected)
{
    KV_ASSERT(context != nullptr);
    colorSystem = new CColorSystem(nullptr);
    // The grey mode draws every palette entry, so the two sample paragraphs
    // show in light grey (black-and-white would drop them).
    colorSystem->SetMode(CM_Gray);
    // The page gets the same context as the sheet, so what it saves is what WriteParagraphs later
    // applies.
    page = std::make_unique<CParagraphSpacingPropertyPage>(context);
    // Needs the colour system and its mode set up above, because the sample's text and formats are
    // attached to it.
    BuildSampleText();
    AddPage(page.get());
}

CParagraphFormatInfoDialog::~CParagraphFormatInfoDialog()
{
    // Done in the destructor's body, while the page and the sample still exist; members are
    // destroyed only after it.
    DestroyWindow();
}

// Builds three paragraphs: a grey one, the selected one in black, and another grey one. The
// neighbours make indents and the spacing before and after visible, and DrawPreview relies on them
// being first and last.
void CParagraphFormatInfoDialog::BuildSampleText()
{
    KV_ASSERT(!paragraphs.IsEmpty() && sample.Ptr() == nullptr);
    sample = new CFormatedText();
    sample->GetTextFormat()->SetMultiline(true);
    sample->SetColorSystem(colorSystem.Ptr(), false);
    const KV::CPtr<CCharFormatInfoImpl> grey = sampleCharFormat(colorSystem.Ptr(), DC_LightDropout);
    const KV::CPtr<CCharFormatInfoImpl> black = sampleCharFormat(colorSystem.Ptr(), DC_Black);

    KV::CPtr<CFormatedParagraph> previous(new CFormatedParagraph(MsgPreviousSampleParagraph.UnicodeStr()));
    sample->AppendParagraph(previous.Ptr());
    previous->SetCharFormat(grey.Ptr());

    // Only the first paragraph is shown, and only its start: the preview
    // costs the same whatever the selection.
    KV::CPtr<CFormatedParagraph> shown(new CFormatedParagraph());
    // A copy, so neither shortening it nor formatting it for the preview touches the selected
    // paragraph.
    CopyFormatedParagraph(paragraphs[0].Ptr(), shown.Ptr());
    const int length = shown->GetChars().Size();
    // A paragraph of 250 characters loses the 150 from position 100 on; one of 100 or fewer stays
    // whole.
    if (length > ParagraphPreviewLength) {
        shown->DeleteChars(ParagraphPreviewLength, length - ParagraphPreviewLength);
    }
    // Replaces the character formats that came with the copy, so the paragraph appears in the same
    // small type as its neighbours.
    shown->SetCharFormat(black.Ptr());
    sample->AppendParagraph(shown.Ptr());

    KV::CPtr<CFormatedParagraph> next(new CFormatedParagraph(MsgNextSampleParagraph.UnicodeStr()));
    sample->AppendParagraph(next.Ptr());
    next->SetCharFormat(grey.Ptr());
}

// Shows the values now in the controls before they are applied: the pages save into a copy of the
// context, and the copy is applied to the sample. The context and the selected paragraphs stay
// unchanged.
void CParagraphFormatInfoDialog::DrawPreview(QImage& image, const KV::CSize& size)
{
    KV::CPtr<CFormatContext> copy(new CFormatContext(*context));
    for (int i = 0; i < GetPageCount(); ++i) {
        auto* each = dynamic_cast<CParagraphFormatPropertyPage*>(GetPage(i));
        KV_ASSERT(each != nullptr);
        // A page that hasn't been initialised has no filled controls to read; its values come from
        // the context through the copy.
        if (!each->IsInitialised()) {
            continue;
        }
        // Input may be incomplete while the user types. These two exceptions end only this page's
        // exchange: fields already saved stay in the copy, the later ones keep the context's
        // values, and the preview is drawn anyway.
        try {
            WEX::CDataExchange exchange(*each, WEX::UDS_Save);
            each->ExchangeWithContext(copy.Ptr(), exchange);
        } catch (const KV::CUserException&) {
        } catch (const KV::CCheckException&) {
        }
    }
    // Must come before the loop, which applies whatever the copy still holds.
    DropValuesThePreviewCannotShow(*copy);
    const CFormatedParagraphs& shown = sample->GetParagraphs();
    KV_ASSERT(shown.Size() >= 3);
    // Leaves out the first and last paragraphs, so the grey neighbours keep their own format as a
    // fixed reference.
    for (int i = 1; i < shown.Size() - 1; ++i) {
        copy->ApplyFormatToParagraph(copy->UniformMask, shown[i].Ptr());
    }
    RenderFormatPreview(image, size, GetSafeHwnd(), background, sample.Ptr(), false);
}

// Applies the context to every selected paragraph inside one undo group, so a single undo takes
// back the whole selection. The callers save the page into the context first.
void CParagraphFormatInfoDialog::WriteParagraphs()
{
    KV_ASSERT(!paragraphs.IsEmpty());
    CUndoGroupGuard group(paragraphs[0]->GetUndoStack());
    for (const KV::CPtr<CFormatedParagraph>& paragraph : paragraphs) {
        context->ApplyFormatToParagraph(context->UniformMask, paragraph.Ptr());
    }
    // Set once all paragraphs are written. ShowParagraphFormatSheet asks for this rather than for
    // the dialog's result, so an Apply followed by Cancel still counts as a change.
    written = true;
}

bool CParagraphFormatInfoDialog::OnApply()
{
    // The page saves first, so the paragraphs get what it shows.
    if (!WEX::CPropertySheet::OnApply()) {
        // When the page can't be saved, no paragraph is changed.
        return false;
    }
    WriteParagraphs();
    return true;
}

// Calls the base class's OnApply, not this class's own, which would write the paragraphs a second
// time. If saving fails, the sheet stays open and nothing is written.
void CParagraphFormatInfoDialog::OnOK()
{
    // The page saves before the paragraphs are written: writing them first
    // would lose the edits made since the last Apply.
    if (!WEX::CPropertySheet::OnApply()) {
        return;
    }
    WriteParagraphs();
    EndSheet(IDOK);
}
