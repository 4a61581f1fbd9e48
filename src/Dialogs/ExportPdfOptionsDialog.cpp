// The PDF export options dialog (ExportPdfOptionsDialog.h).
#include "Dialogs/ExportPdfOptionsDialog.h"

#include "Export/Pdf/PDFExportSettings.h"
#include "kv/Errors.h"
#include "wex/Controls.h"

namespace {

// Lets the user edit the PDF export settings: the export mode, the font mode and whether fonts are
// embedded. The dialog works on a copy of the settings, which DoDataExchange loads into the
// controls and saves back, and the caller's record is replaced only on OK. The font controls
// follow the export mode and are enabled for text only.
const KV::CMessage MsgModeText("MSG_VM_EXPORT_PDF_SAVE_MODE_TEXT");
const KV::CMessage MsgModeImage("MSG_VM_EXPORT_PDF_SAVE_MODE_IMAGE");
const KV::CMessage MsgFontsFromText("MSG_VM_EXPORT_PDF_FONT_MODE_USE_FONTS_FROM_ITEXT");
const KV::CMessage MsgStandardFonts("MSG_VM_EXPORT_PDF_FONT_MODE_USE_STANDARD_FONTS");

void addItem(HWND combo, const KV::CMessage& text, int data)
{
    const KV::CUnicodeString shown = text.UnicodeStr();
    // The enum value is attached to the index the box returns, so reading the mode back does not
    // depend on the item's position.
    const auto index = ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.Ptr()));
    ::SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
}

} // namespace

WEX_BEGIN_MESSAGE_MAP(CExportPdfOptionsDialog, WEX::CDialog)
WEX::OnControl<&CExportPdfOptionsDialog::OnExportModeChange>(CBN_SELCHANGE, CExportPdfOptionsDialog::IdExportMode),
WEX_END_MESSAGE_MAP()

CExportPdfOptionsDialog::CExportPdfOptionsDialog(CPdfExportSettings* settings, HWND parent)
    : WEX::CDialog(u"IDD_VM_SAVE_PDF_FORM_OPTIONS"), settings(settings), parent(parent)
{
    KV_ASSERT(settings != nullptr);
}

bool CExportPdfOptionsDialog::OnInitDialog()
{
    // The items must be in the boxes before the base call, which loads the settings into them.
    // UpdateFontControls comes last because it asserts that a mode is selected.
    HWND mode = GetDlgItem(IdExportMode);
    addItem(mode, MsgModeText, CPdfExportSettings::EM_Text);
    addItem(mode, MsgModeImage, CPdfExportSettings::EM_Image);
    HWND fonts = GetDlgItem(IdFontMode);
    addItem(fonts, MsgFontsFromText, CPdfExportSettings::FM_UseFontsFromIText);
    addItem(fonts, MsgStandardFonts, CPdfExportSettings::FM_UseStandardFonts);
    const bool result = WEX::CDialog::OnInitDialog();
    UpdateFontControls();
    return result;
}

void CExportPdfOptionsDialog::DoDataExchange(WEX::CDataExchange& exchange)
{
    if (exchange.IsLoading()) {
        // The box has two states and the setting more, so loading only tells "not embedded" from
        // the rest; the exact mode stays in the settings for saving.
        embedFonts = settings->fontEmbeddingMode != CPdfExportSettings::FEM_DontEmbed;
    }
    exchange.ListData(IdExportMode, settings->exportMode);
    exchange.ListData(IdFontMode, settings->fontMode);
    exchange.Check(IdEmbedFonts, embedFonts);
    if (exchange.IsSaving()) {
        // A checked box keeps full embedding as it was: only a change of the
        // box changes the mode (turning it on embeds subsets).
        if (!embedFonts) {
            settings->fontEmbeddingMode = CPdfExportSettings::FEM_DontEmbed;
        } else if (settings->fontEmbeddingMode == CPdfExportSettings::FEM_DontEmbed) {
            settings->fontEmbeddingMode = CPdfExportSettings::FEM_EmbedSubset;
        }
    }
}

void CExportPdfOptionsDialog::UpdateFontControls()
{
    HWND mode = GetDlgItem(IdExportMode);
    const auto selected = ::SendMessageW(mode, CB_GETCURSEL, 0, 0);
    KV_ASSERT(selected >= 0);
    const auto data = static_cast<int>(::SendMessageW(mode, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
    KV_ASSERT(data == CPdfExportSettings::EM_Text || data == CPdfExportSettings::EM_Image);
    // Disabled controls keep their values and still take part in the exchange, so choosing the
    // image mode does not reset the font settings.
    const BOOL enable = data == CPdfExportSettings::EM_Text ? TRUE : FALSE;
    ::EnableWindow(GetDlgItem(IdFontMode), enable);
    ::EnableWindow(GetDlgItem(IdEmbedFonts), enable);
}

bool RunExportPdfOptionsDialog(CPdfExportSettings& settings, HWND parent)
{
    // The dialog edits a copy: the record changes only on OK.
    CPdfExportSettings edited = settings;
    // The dialog keeps a pointer to the copy, which is declared first and so outlives it.
    CExportPdfOptionsDialog dialog(&edited, parent);
    if (dialog.DoModal() != IDOK) {
        return false;
    }
    settings = edited;
    return true;
}
