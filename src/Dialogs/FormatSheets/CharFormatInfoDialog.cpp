// The character format sheet: its two variants, the base of the format
// sheets' pages, the preview control and the writing of a context into the
// edited characters.
#include "Dialogs/FormatSheets/CharFormatInfoDialog.h"

#include "Dialogs/Elements/ColorControls.h"
#include "Dialogs/FormatSheets/FontPropertyPage.h"
#include "Dialogs/FormatSheets/FormatPreview.h"
#include "Dialogs/FormatSheets/FormatSheetIds.h"
#include "Dialogs/FormatSheets/SpacingPropertyPage.h"
#include "Form/Background.h"
#include "Form/Block.h"
#include "Form/GreyScalePalette.h"
#include "Form/Layout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"
#include "wex/Gdi.h"
#include "win/GdiQt.h"

namespace {

const KV::CMessage MsgCharFormatTitle("MSG_VM_CHAR_FORMAT_INFO_PROPERTIES_SHEET_TITLE");
const KV::CMessage MsgCharFormatSample("MSG_VM_CHAR_FORMAT_SAMPLE_TEXT");

// The runs the preview shows at most.
constexpr int PreviewRunCount = 10;

} // namespace

// ----- Pages ----------------------------------------------------------------------------------

CFormatSheetPage::CFormatSheetPage(const KV::CUnicodeString& templateName, CFormatContext* context,
    const char* helpTopic)
    : WEX::CPropertyPage(templateName), context(context), helpTopic(helpTopic)
{
    KV_ASSERT(context != nullptr);
}

bool CFormatSheetPage::OnInitDialog()
{
    // The help topic stays a name: the shell has no help to show it in.
    KV_ASSERT(preview.CreateInPlace(GetSafeHwnd(), IDC_VM_FORMAT_PREVIEW));
    const bool result = WEX::CPropertyPage::OnInitDialog();
    // Set only after the controls have been filled. ControlChanged tests it, so change
    // notifications during the filling neither redraw the preview nor mark the page as modified.
    initialised = true;
    RefreshPreview();
    return result;
}

void CFormatSheetPage::ShowPreview(const QImage& picture)
{
    previewImage = picture;
    auto shown = std::make_unique<WEX::CBitmap>();
    if (!picture.isNull()) {
        shown->Attach(WinQt::ImageToBitmap(picture, false));
    }
    // The control gets the new bitmap before the assignment below destroys the old one, so it is
    // not left pointing at a deleted object. The new one must stay in previewBitmap for as long as
    // it is shown.
    preview.SetBitmap(shown.get());
    previewBitmap = std::move(shown);
    if (preview.GetSafeHwnd() != nullptr) {
        preview.Invalidate(true);
        preview.UpdateWindow();
    }
}

void CFormatSheetPage::DoDataExchange(WEX::CDataExchange& exchange)
{
    // The same exchange serves loading and saving. DrawPreview calls ExchangeWithContext itself
    // with a copy, to read the controls without changing the page's own context.
    ExchangeWithContext(context, exchange);
}

bool CFormatSheetPage::OnSetActive()
{
    // The preview combines the values of all initialised pages, so it may be out of date after
    // edits on another page.
    RefreshPreview();
    return WEX::CPropertyPage::OnSetActive();
}

bool CFormatSheetPage::OnApply()
{
    if (SaveData()) {
        return true;
    }
    // A value that cannot be saved may be on a page that is not in front. That page is brought
    // forward so the user sees the field, and false stops the apply.
    if (WEX::CPropertySheet* sheet = GetSheet(); sheet != nullptr && sheet->GetActivePage() != this) {
        for (int i = 0; i < sheet->GetPageCount(); ++i) {
            if (sheet->GetPage(i) == this) {
                sheet->SetActivePage(i);
            }
        }
    }
    return false;
}

void CFormatSheetPage::ControlChanged()
{
    if (initialised) {
        RefreshPreview();
        SetModified(true);
    }
}

CCharFormatPropertyPage::CCharFormatPropertyPage(const KV::CUnicodeString& templateName, CFormatContext* context)
    : CFormatSheetPage(templateName, context, "Font_Settings")
{
}

void CCharFormatPropertyPage::RefreshPreview()
{
    auto* sheet = dynamic_cast<CCharFormatInfoDialog*>(GetSheet());
    // These pages work only inside a CCharFormatInfoDialog, because the sheet holds the sample
    // text and draws it.
    KV_ASSERT(sheet != nullptr);
    if (GetPreview().GetSafeHwnd() == nullptr) {
        return;
    }
    const RECT client = GetPreview().GetClientRect();
    QImage image;
    sheet->DrawPreview(image, KV::CSize(client.right - client.left, client.bottom - client.top));
    ShowPreview(image);
}

// ----- Sheet ----------------------------------------------------------------------------------

CCharFormatInfoDialog::CCharFormatInfoDialog(CFormatContext* context)
    : WEX::CPropertySheet(MsgCharFormatTitle.UnicodeStr()), context(context)
{
    KV_ASSERT(context != nullptr);
}

CCharFormatInfoDialog::~CCharFormatInfoDialog()
{
    DestroyWindow();
}

// Called from the constructors of the variants, not from the base constructor: it uses functions
// the variants override, and during the base constructor those overrides would not be reached yet.
// Whatever they read, such as the preview runs, must be set before the call.
void CCharFormatInfoDialog::InitializeSheet()
{
    colorSystem = GetColorSystem();
    background = GetBackgroundColor();
    CFormatedChars runs;
    GetTextRuns(runs);
    sample = new CFormatedText();
    sample->SetColorSystem(colorSystem.Ptr(), false);
    sample->GetTextFormat()->SetMultiline(false);
    if (runs.IsEmpty()) {
        sample->SetText(MsgCharFormatSample.UnicodeStr());
        return;
    }
    KV::CPtr<CFormatedParagraph> paragraph(new CFormatedParagraph());
    sample->AppendParagraph(paragraph.Ptr());
    // The preview costs the same whatever the selection: it shows the first runs only.
    for (int i = 0; i < runs.Size() && i < PreviewRunCount; ++i) {
        // The runs are copied, since drawing writes formats into the sample and must not touch the
        // edited characters. Of 25 runs the first 10 are copied.
        KV::CPtr<CFormatedChar> copy(new CFormatedChar());
        CopyFormatedChar(runs[i].Ptr(), copy.Ptr());
        paragraph->AppendChar(copy.Ptr());
    }
}

CColorSystem* CCharFormatInfoDialog::GetColorSystem()
{
    // A context without blocks has no layout to ask, so the sample then gets a null colour system.
    if (context->Blocks.IsEmpty()) {
        return nullptr;
    }
    return context->Blocks[0]->GetLayout()->GetColorSystem();
}

void CCharFormatInfoDialog::ApplyToSampleText(CFormatContext* values)
{
    for (const KV::CPtr<CFormatedParagraph>& paragraph : sample->GetParagraphs()) {
        // Only values that are uniform over the selection are applied; where the selection is
        // mixed, the sample's characters keep their own formats.
        values->ApplyFormatToParagraph(values->UniformMask, paragraph.Ptr());
    }
}

void CCharFormatInfoDialog::DrawPreview(QImage& image, const KV::CSize& size)
{
    // The controls are read into a copy, so a preview of unfinished edits leaves the sheet's
    // context as it was and Cancel has nothing to restore.
    KV::CPtr<CFormatContext> copy(new CFormatContext(*context));
    for (int i = 0; i < GetPageCount(); ++i) {
        auto* page = dynamic_cast<CFormatSheetPage*>(GetPage(i));
        KV_ASSERT(page != nullptr);
        // A page not opened yet has no controls to read; the copy keeps the context's values for
        // it.
        if (!page->IsInitialised()) {
            continue;
        }
        // Saving checks nothing; what does not read leaves the copy's value.
        try {
            WEX::CDataExchange exchange(*page, WEX::UDS_Save);
            page->ExchangeWithContext(copy.Ptr(), exchange);
        } catch (const KV::CUserException&) {
        } catch (const KV::CCheckException&) {
        }
    }
    // Must come between reading and applying. The sample lives on between drawings, so a dropped
    // value, such as a half-typed size, leaves the characters with what an earlier drawing gave
    // them.
    DropValuesThePreviewCannotShow(*copy);
    ApplyToSampleText(copy.Ptr());
    RenderFormatPreview(image, size, GetSafeHwnd(), background, sample.Ptr(), true);
}

// ----- Text variant ---------------------------------------------------------------------------

CTextCharFormatInfoDialog::CTextCharFormatInfoDialog(CFormatContext* context, const CFormatedChars& characters)
    : CCharFormatInfoDialog(context), runs(characters), previewRuns(characters)
{
    construct();
}

CTextCharFormatInfoDialog::CTextCharFormatInfoDialog(CFormatContext* context) : CCharFormatInfoDialog(context)
{
    // With a context alone both run lists stay empty, the preview uses the sample message, and
    // WriteRuns has nothing to write.
    construct();
    // Over a context alone the caller takes the context back after OK.
    SetApplyButton(false);
}

void CTextCharFormatInfoDialog::construct()
{
    fontPage = std::make_unique<CTextFontPropertyPage>(context);
    spacingPage = std::make_unique<CSpacingPropertyPage>(context);
    AddPage(fontPage.get());
    AddPage(spacingPage.get());
    // Reads previewRuns through GetTextRuns, which the constructor's initialiser list has already
    // filled.
    InitializeSheet();
}

CTextCharFormatInfoDialog::~CTextCharFormatInfoDialog()
{
    // The window goes while the page members still exist; the base destructor runs only after
    // fontPage and spacingPage are gone.
    DestroyWindow();
}

void CTextCharFormatInfoDialog::GetColorModes(std::vector<int>& entries)
{
    entries = PaletteEntriesOf(context->TextAllowed);
}

void CTextCharFormatInfoDialog::GetTextRuns(CFormatedChars& out)
{
    out = previewRuns;
}

COLORREF CTextCharFormatInfoDialog::GetBackgroundColor()
{
    // White stands in both when there is no block and when the block's background gives no usable
    // colour.
    if (context->Blocks.IsEmpty()) {
        return 0xFFFFFF;
    }
    CColorInfo* info = CBackground::GetEffectiveColorInfo(context->Blocks[0].Ptr());
    if (info == nullptr || info->GetColorSystem() == nullptr) {
        return 0xFFFFFF;
    }
    WEX::CWindowDC screen(nullptr);
    return info->GetDrawColor(screen.GetSafeHdc());
}

bool CTextCharFormatInfoDialog::OnApply()
{
    if (!WEX::CPropertySheet::OnApply()) {
        return false;
    }
    // Written only after every page has saved, because WriteRuns takes its values from the context
    // and not from the controls.
    WriteRuns();
    return true;
}

void CTextCharFormatInfoDialog::OnOK()
{
    // The pages save first, so the characters get what the pages show.
    if (!WEX::CPropertySheet::OnApply()) {
        return;
    }
    WriteRuns();
    EndSheet(IDOK);
}

void CTextCharFormatInfoDialog::WriteRuns()
{
    // Also protects the access to the first run below, whose undo stack serves the group for all
    // the runs.
    if (runs.IsEmpty()) {
        return;
    }
    // The guard joins the changes of all runs into one undo step and closes it on leaving the
    // function.
    CUndoGroupGuard group(runs[0]->GetUndoStack());
    WriteCharFormatToRuns(*context, runs);
    written = true;
}

// ----- Hint variant ---------------------------------------------------------------------------

CHintCharFormatInfoDialog::CHintCharFormatInfoDialog(CFormatContext* context) : CCharFormatInfoDialog(context)
{
    fontPage = std::make_unique<CHintFontPropertyPage>(context);
    AddPage(fontPage.get());
    InitializeSheet();
    SetApplyButton(false);
}

CHintCharFormatInfoDialog::~CHintCharFormatInfoDialog()
{
    DestroyWindow();
}

void CHintCharFormatInfoDialog::GetColorModes(std::vector<int>& entries)
{
    entries = PaletteEntriesOf(context->HintAllowed);
}

void CHintCharFormatInfoDialog::ApplyToSampleText(CFormatContext* values)
{
    // The sample knows only ordinary text formats, so the hint values are moved into the text
    // fields of a further copy; the caller's values stay as they are.
    KV::CPtr<CFormatContext> copy(new CFormatContext(*values));
    CFormatContext& c = *copy;
    auto move = [&c](int source, int target, auto& from, auto& to) {
        if (c.UniformMask.Has(source)) {
            c.PresentMask.Include(target);
            c.UniformMask.Include(target);
            to = from;
        } else {
            // A hint value that is mixed switches the text field off as well. Otherwise the text's
            // own value, say a uniform bold, would show up in the preview of the hint.
            c.PresentMask.Exclude(target);
            c.UniformMask.Exclude(target);
        }
    };
    move(FB_HintFontName, FB_FontName, c.HintFontName, c.FontName);
    move(FB_HintBold, FB_Bold, c.HintBold, c.Bold);
    move(FB_HintItalic, FB_Italic, c.HintItalic, c.Italic);
    move(FB_HintFontSize, FB_FontSize, c.HintFontSize, c.FontSize);
    move(FB_HintUnderline, FB_Underline, c.HintUnderline, c.Underline);
    move(FB_HintStrikeOut, FB_StrikeOut, c.HintStrikeOut, c.StrikeOut);
    move(FB_HintGray, FB_TextGray, c.HintGray, c.TextGray);
    move(FB_HintRgb, FB_TextRgb, c.HintRgb, c.TextRgb);
    CCharFormatInfoDialog::ApplyToSampleText(copy.Ptr());
}

// ----- Writing the runs -----------------------------------------------------------------------

void DropValuesThePreviewCannotShow(CFormatContext& copy)
{
    const struct {
        int bit;
        bool valid;
    } checks[] = {
        {FB_FontSize, IsValidFontSize(copy.FontSize)},
        {FB_HintFontSize, IsValidFontSize(copy.HintFontSize)},
        {FB_Scale, IsValidCharScale(copy.Scale)},
        {FB_Spacing, IsValidCharOffset(copy.Spacing)},
        {FB_Raising, IsValidCharOffset(copy.Raising)},
        {FB_LineSpacing, IsValidLineSpacing(copy.LineSpacing)},
        {FB_Alignment, copy.Alignment >= 0 && copy.Alignment <= 3},
    };
    for (const auto& check : checks) {
        if (!check.valid) {
            // Clearing the uniform bit is enough, as the sample is formatted by that mask alone.
            // Each value is checked whether or not its bit is set, since excluding an absent bit
            // changes nothing. An alignment of 3 passes, 4 is dropped.
            copy.UniformMask.Exclude(check.bit);
        }
    }
}

void WriteCharFormatToRuns(const CFormatContext& context, const CFormatedChars& runs)
{
    // Fields that are not uniform are left alone: if the runs have sizes 10 and 12 and only bold
    // is defined, both become bold and keep their sizes.
    const CFormatMask& defined = context.UniformMask;
    // One changed format for all the runs that shared one before.
    ChangeCharFormats(runs, [&](CCharFormatInfoImpl& changed) {
        CCharFormatInfoImpl* format = &changed;
        if (defined.Has(FB_FontName)) {
            format->SetFontName(context.FontName);
        }
        if (defined.Has(FB_FontSize)) {
            format->SetFontSize(context.FontSize);
        }
        // The two colour bits are tested independently; if both are set, the RGB colour is written
        // last.
        if (defined.Has(FB_TextGray)) {
            format->GetColor()->SetDropoutColor(context.TextGray);
        }
        if (defined.Has(FB_TextRgb)) {
            format->GetColor()->SetRgbColor(static_cast<COLORREF>(context.TextRgb));
        }
        if (defined.Has(FB_Bold)) {
            format->SetBold(context.Bold);
        }
        if (defined.Has(FB_Italic)) {
            format->SetItalic(context.Italic);
        }
        if (defined.Has(FB_Underline)) {
            format->SetUnderline(context.Underline);
        }
        if (defined.Has(FB_StrikeOut)) {
            format->SetStrikeOut(context.StrikeOut);
        }
        if (defined.Has(FB_Scale)) {
            format->SetScale(context.Scale);
        }
        if (defined.Has(FB_Spacing)) {
            format->SetSpacing(context.Spacing);
        }
        if (defined.Has(FB_Raising)) {
            format->SetRaising(context.Raising);
        }
    });
}
