// The checkmark, picture, background and hint pages, and the hint controls.
#include "Dialogs/Properties/BlockPropertiesDialogs.h"

#include "Dialogs/FileDialogs/ImageFileDialogs.h"
#include "Dialogs/Properties/FormatPropertiesDialogs.h"
#include "Dialogs/Properties/MaskedExchange.h"
#include "Dialogs/Properties/PropertyPageIds.h"
#include "Form/Blocks/PictureBlock.h"
#include "Shared/UnSup/MeasurementSpinControl.h"
#include "Shared/UnSup/MetricTools.h"
#include "kv/Errors.h"
#include "kv/FileTools.h"

namespace {

// Drives the property pages for checkmarks, pictures, backgrounds and hints, plus hint controls
// that several pages share. A page sets up its controls in OnInitDialog, shows a selection's
// CFormatContext in ReloadFromContext and moves values both ways in ExchangeWithContext, which
// runs for loading, validating and saving; control notifications lead to Apply. Two masks in the
// context steer this: PresentMask says whether the selection has a value at all, UniformMask
// whether the context's value stands for the whole selection. A value without its uniform bit
// shows as an empty or undecided control, and saving a user's input sets the bit.
const KV::CMessage MsgCheckmarkSize("MSG_VM_CHECKMARK_SIZE_FORMAT");
const KV::CMessage MsgUnsupportedPicture("ERR_VM_UNSUPPORTED_PICTURE_FORMAT");

// A loaded checkmark size this close to an offered one shows as that one.
constexpr int CheckmarkSizeTolerance = 5;
// Serves both as the typing limit of the path edit and as the upper bound given to the exchange,
// so the two agree.
constexpr int MaxPicturePathLength = 260;

// Empties the list before filling it, so a second call does not double the entries. Each pair
// holds a message name, looked up for the visible text, and a number attached as item data.
// Selections and exchanges go by that number, so it has to match the value kept in the context,
// whatever the entry's wording.
void fillBlockPageCombo(HWND combo, std::initializer_list<std::pair<const char*, int>> items)
{
    KV_ASSERT(combo != nullptr);
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const auto& [name, data] : items) {
        AddComboItem(combo, KV::MessageText(name), data);
    }
}

// Holds the replaceable chooser in a function-local static that is built on first use and starts
// out empty. Returning a reference lets SetPictureFileChooser assign to the same object that
// choosePictureFile calls.
TPictureFileChooser& pictureFileChooser()
{
    static TPictureFileChooser chooser;
    return chooser;
}

KV::CUnicodeString choosePictureFile(HWND parent)
{
    // An empty std::function tests as false, so the image dialog runs until a chooser is set, and
    // setting an empty one brings the dialog back.
    if (pictureFileChooser()) {
        return pictureFileChooser()(parent);
    }
    COpenImageDialog dialog(parent);
    // Cancel gives an empty string, which OnBrowse takes as nothing chosen.
    return dialog.DoModal() == IDOK ? dialog.GetFileName() : KV::CUnicodeString();
}

// Trims a copy: the edit keeps the blanks the user typed, while the file check and the comparison
// with the context see the path without them.
KV::CUnicodeString trimmedWindowText(HWND window)
{
    KV::CUnicodeString text = WEX::WindowText(window);
    text.Trim();
    return text;
}

} // namespace

// Applies to the whole process, not to one page, and stays in force until the next call.
void SetPictureFileChooser(TPictureFileChooser chooser)
{
    pictureFileChooser() = std::move(chooser);
}

KV::CUnicodeString CheckmarkSizeText(int size)
{
    // Callers have to pass a real size. FillSizes formats the context's size only after checking
    // its uniform bit.
    KV_ASSERT(size >= 1);
    // A size of 350 gives "3.5 x 3.5 mm". The same size is formatted twice, and the differing
    // third argument accounts for the two halves.
    return KV::SubstParam(MsgCheckmarkSize.UnicodeStr(), FormatMeasurement(size, 1, 6, true),
        FormatMeasurement(size, 1, 0, true));
}

// ----- Hint controls --------------------------------------------------------------------------

void CHintControls::Attach(CPropertiesDialog& page)
{
    ColorEdit.Attach(page, IDC_VM_PROP_HINT_COLOR_NAME, IDC_VM_PROP_HINT_COLOR_SWATCH);
}

// Prepares the controls for the selection. It has to run before the load, so that the automatic
// size box already has the style for a uniform or a mixed value when Exchange sets its state.
void CHintControls::Reload(CPropertiesDialog& page, const CFormatContext& context)
{
    SetCheckStyleFromMasks(context, page.GetDlgItem(IDC_VM_PROP_HINT_AUTO_SIZE), FB_HintFlag);
    ColorEdit.SetMode(GetSelectionColorMode(context));
    // The button waits for the character format sheet while none is registered.
    ::EnableWindow(page.GetDlgItem(IDC_VM_PROP_FONT_BUTTON),
        !page.IsReadOnly() && context.PresentMask.Has(FB_HintFontName) && HasHintFormatSheet()
            ? TRUE
            : FALSE);
}

// Runs for loading and saving alike, but only the automatic size travels back into the context.
// The font description, colour name and colour go through locals built from the context, so
// whatever a save puts into them is dropped.
void CHintControls::Exchange(WEX::CDataExchange& exchange, CFormatContext& context)
{
    ExchangeMaskedCheck(exchange, IDC_VM_PROP_HINT_AUTO_SIZE, context.HintFlag, context.UniformMask, FB_HintFlag);
    KV::CUnicodeString font = GetHintFontDescription(context);
    exchange.Text(IDC_VM_PROP_FONT_DESCRIPTION, font, 0, INT_MAX, WEX::TM_Both);
    // Display only: the sample's values are not written back.
    KV::CUnicodeString name = GetHintColorName(context);
    int color = GetHintColorKindOrNone(context);
    ColorEdit.Exchange(exchange, color, name);
}

// Lets the sheet edit a copy, so that a cancelled sheet leaves the context as it was. After OK the
// description, colour name and swatch are set directly from the new values, without reloading the
// page.
void CHintControls::RunFontSheet(CPropertiesDialog& page)
{
    CFormatContext& context = *page.GetContext();
    if (!HasHintFormatSheet()) {
        return;
    }
    KV::CPtr<CFormatContext> copy(new CFormatContext(context));
    if (!RunHintFormatSheet(page.GetSafeHwnd(), *copy)) {
        return;
    }
    // A new font or colour at the same size leaves the automatic size as it was.
    if (copy->HintFontSize != context.HintFontSize) {
        // A size the user set replaces the size the field computes.
        copy->HintFlag = false;
        // With the bit set, the cleared flag counts for the whole selection even if it was mixed
        // before. The check box must be cleared as well: the Apply that follows reads it in
        // Exchange and would otherwise switch the automatic size back on.
        copy->UniformMask.Include(FB_HintFlag);
        ::SendMessageW(page.GetDlgItem(IDC_VM_PROP_HINT_AUTO_SIZE), BM_SETCHECK, BST_UNCHECKED, 0);
    }
    // Assigns into the existing object, so pointers and references to the page's context stay
    // valid.
    context.Assign(*copy);
    ::SetWindowTextW(page.GetDlgItem(IDC_VM_PROP_FONT_DESCRIPTION), GetHintFontDescription(context).Ptr());
    ::SetWindowTextW(ColorEdit.GetNameEdit().GetSafeHwnd(), GetHintColorName(context).Ptr());
    ColorEdit.GetSwatch().SetColor(static_cast<std::uint32_t>(GetHintColorKindOrNone(context)));
}

// ----- Checkmark page -------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CCheckmarkPropertiesDialog, CPropertiesDialog)
    WEX::OnControl<&CPropertiesDialog::Apply>(CBN_SELCHANGE, IDC_VM_PROP_CHECKMARK_TYPE),
    WEX::OnControl<&CPropertiesDialog::Apply>(CBN_SELCHANGE, IDC_VM_PROP_CHECKMARK_ORIENTATION),
    WEX::OnControl<&CCheckmarkPropertiesDialog::OnSizeChanged>(CBN_SELCHANGE, IDC_VM_PROP_CHECKMARK_SIZE),
    WEX::OnControl<&CPropertiesDialog::Apply>(CBN_SELCHANGE, IDC_VM_PROP_CHECKMARK_COLOR),
    WEX::OnCommand<&CPropertiesDialog::Apply>(IDC_VM_PROP_CHECKMARK_COLOR_BUTTON),
    WEX::OnControl<&CPropertiesDialog::Apply>(EN_KILLFOCUS, IDC_VM_PROP_CHECKMARK_LINE_WIDTH),
    WEX::OnControl<&CPropertiesDialog::Apply>(EN_KILLFOCUS, IDC_VM_PROP_CHECKMARK_DISTANCE),
WEX_END_MESSAGE_MAP()

CCheckmarkPropertiesDialog::CCheckmarkPropertiesDialog(bool readOnly)
    : CPropertiesDialog(u"IDD_VM_PROP_CHECKMARK", readOnly)
{
    // These limits repeat the ones ExchangeWithContext passes for the same controls, 40 to 80 for
    // the line width and 200 to 700 for the distance. Change them in both places, or the edit and
    // the exchange work with different ranges.
    LineWidthEdit = std::make_unique<CMetricEdit>(40, 80, 1, 0);
    DistanceEdit = std::make_unique<CMetricEdit>(200, 700, 1, 0);
}

// Calls DestroyPage here because the members still exist and virtual calls still reach this class,
// which is no longer so in the base's destructor. The body also has to stay in this file: the
// header only declares CMetricEdit, and unique_ptr needs the full type to delete it.
CCheckmarkPropertiesDialog::~CCheckmarkPropertiesDialog()
{
    DestroyPage();
}

// Makes the two edits read-only instead of disabling them, so their text can still be selected and
// copied; the lists and the colour button are disabled. It runs at start and again at each reload,
// after the colour choice has been set up anew.
void CCheckmarkPropertiesDialog::DisableWhenReadOnly()
{
    if (IsReadOnly()) {
        for (int id : {IDC_VM_PROP_CHECKMARK_LINE_WIDTH, IDC_VM_PROP_CHECKMARK_DISTANCE}) {
            ::SendMessageW(GetDlgItem(id), EM_SETREADONLY, TRUE, 0);
        }
        EnableControls({IDC_VM_PROP_CHECKMARK_TYPE, IDC_VM_PROP_CHECKMARK_ORIENTATION, IDC_VM_PROP_CHECKMARK_SIZE,
                           IDC_VM_PROP_CHECKMARK_COLOR, IDC_VM_PROP_CHECKMARK_COLOR_BUTTON},
            false);
        // Follows the locking of the edits, so that the spin buttons are updated for the new
        // state.
        LineWidthEdit->UpdateSpinButtons();
        DistanceEdit->UpdateSpinButtons();
    }
}

// The fixed lists and attached controls are in place before the base's initialisation runs. The
// size and colour lists are left to the reload, because their contents depend on the selection.
bool CCheckmarkPropertiesDialog::OnInitDialog()
{
    fillBlockPageCombo(GetDlgItem(IDC_VM_PROP_CHECKMARK_TYPE),
        {{"MSG_KF_CT_SQUARE", 0}, {"MSG_KF_CT_CIRCLE", 1}, {"MSG_KF_CT_UNDERSCORE", 2}});
    fillBlockPageCombo(GetDlgItem(IDC_VM_PROP_CHECKMARK_ORIENTATION),
        {{"MSG_KF_CHECKMARK_ORIENTATION_LEFT", 0}, {"MSG_KF_CHECKMARK_ORIENTATION_RIGHT", 1},
            {"MSG_KF_CHECKMARK_ORIENTATION_TOP", 2}, {"MSG_KF_CHECKMARK_ORIENTATION_BOTTOM", 3}});
    ColorChoice.Attach(*this, IDC_VM_PROP_CHECKMARK_COLOR, IDC_VM_PROP_CHECKMARK_COLOR_BUTTON);
    KV_ASSERT(LineWidthEdit->AttachToDlgItem(GetSafeHwnd(), IDC_VM_PROP_CHECKMARK_LINE_WIDTH));
    KV_ASSERT(DistanceEdit->AttachToDlgItem(GetSafeHwnd(), IDC_VM_PROP_CHECKMARK_DISTANCE));
    DisableWhenReadOnly();
    return CPropertiesDialog::OnInitDialog();
}

// Rebuilds the list from scratch at each load, because an earlier selection may have left an extra
// entry for its own size. A mixed selection ends with no entry selected.
void CCheckmarkPropertiesDialog::FillSizes()
{
    const CFormatContext& context = RequireContext();
    KV_ASSERT(context.PresentMask.Has(FB_CheckmarkSize));
    HWND combo = GetDlgItem(IDC_VM_PROP_CHECKMARK_SIZE);
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (int size : OfferedSizes) {
        AddComboItem(combo, CheckmarkSizeText(size), size);
    }
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    if (!context.UniformMask.Has(FB_CheckmarkSize)) {
        return;
    }
    // A size close to an offered one shows as that one; the context keeps
    // the blocks' own size, so that saving the page without touching the
    // list does not resize the boxes.
    for (int size : OfferedSizes) {
        // With the tolerance of 5, a loaded 353 shows as 350 (3 away), while 360 is 10 away from
        // 350 and 40 from 400 and gets its own entry below. The offered sizes lie 50 apart, so at
        // most one can match.
        if (std::abs(size - context.CheckmarkSize) <= CheckmarkSizeTolerance) {
            SelectComboItemByData(size, combo);
            return;
        }
    }
    AddComboItem(combo, CheckmarkSizeText(context.CheckmarkSize), context.CheckmarkSize);
    SelectComboItemByData(context.CheckmarkSize, combo);
}

void CCheckmarkPropertiesDialog::ReloadFromContext()
{
    const CFormatContext& context = RequireContext();
    EnableControls({IDC_VM_PROP_CHECKMARK_SIZE}, context.PresentMask.Has(FB_CheckmarkSize) && !IsReadOnly());
    // The colours on offer depend on the selection, so they are set and filled in before the load
    // looks for the entry to select.
    ColorChoice.GetCombo().SetChoices(PaletteEntriesOf(context.CheckmarkAllowed));
    ColorChoice.GetCombo().Fill();
    ColorChoice.SetMode(GetSelectionColorMode(context));
    // Clears both lists, so that a mixed value does not leave the previous selection's entry
    // showing.
    for (int id : {IDC_VM_PROP_CHECKMARK_TYPE, IDC_VM_PROP_CHECKMARK_ORIENTATION}) {
        ::SendMessageW(GetDlgItem(id), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    }
    DisableWhenReadOnly();
    // Reset with every load: the list may show a nearby size that the user did not choose, and a
    // save must not take it for a choice.
    SizeChosen = false;
    LoadFromContext();
}

void CCheckmarkPropertiesDialog::ExchangeWithContext(WEX::CDataExchange& exchange)
{
    CFormatContext& context = RequireContext();
    // Type and orientation pass through locals that start with the context's values. If the
    // exchange leaves a local alone, the save writes the old value back.
    int type = context.CheckmarkType;
    int orientation = context.CheckmarkValue2;
    ExchangeMaskedComboData(exchange, IDC_VM_PROP_CHECKMARK_TYPE, type, context.UniformMask, FB_CheckmarkType);
    ExchangeMaskedComboData(exchange, IDC_VM_PROP_CHECKMARK_ORIENTATION, orientation, context.UniformMask,
        FB_CheckmarkValue2);
    // Skipped when the selection has no checkmark size, which FillSizes asserts.
    if (exchange.IsLoading() && context.PresentMask.Has(FB_CheckmarkSize)) {
        FillSizes();
    }
    if (exchange.IsSaving()) {
        context.CheckmarkType = type;
        context.CheckmarkValue2 = orientation;
        // If the blocks have 353 and the list shows 350, changing the type saves the page with
        // SizeChosen false, and 353 stays. After the user picks an entry, each save reads the size
        // from the list until the next reload.
        if (SizeChosen) {
            int size = context.CheckmarkSize;
            ExchangeMaskedComboData(exchange, IDC_VM_PROP_CHECKMARK_SIZE, size, context.UniformMask,
                FB_CheckmarkSize);
            context.CheckmarkSize = size;
        }
    }
    ColorChoice.ExchangeMaskedEntry(exchange, context.CheckmarkGray, context.UniformMask, FB_CheckmarkGray);
    ColorChoice.ExchangeMaskedRgb(exchange, context.CheckmarkRgb, context.UniformMask, FB_CheckmarkRgb);
    ExchangeOptionalMaskedMeasurement(exchange, IDC_VM_PROP_CHECKMARK_LINE_WIDTH, context.CheckmarkLineWidth, 40, 80,
        context.UniformMask, FB_CheckmarkLineWidth);
    ExchangeOptionalMaskedMeasurement(exchange, IDC_VM_PROP_CHECKMARK_DISTANCE, context.CheckmarkLength2, 200, 700,
        context.UniformMask, FB_CheckmarkLength2);
}

void CCheckmarkPropertiesDialog::OnSizeChanged()
{
    // Set before Apply, because the saving exchange tests it.
    SizeChosen = true;
    Apply();
}

// ----- Picture page ---------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CPicturePropertiesDialog, CPropertiesDialog)
    WEX::OnControl<&CPropertiesDialog::Apply>(CBN_SELCHANGE, IDC_VM_PROP_PICTURE_SIZE_MODE),
    WEX::OnControl<&CPropertiesDialog::Apply>(CBN_SELCHANGE, IDC_VM_PROP_PICTURE_ALIGNMENT),
    WEX::OnControl<&CPropertiesDialog::Apply>(EN_UPDATE, IDC_VM_PROP_PICTURE_PATH),
    WEX::OnCommand<&CPicturePropertiesDialog::OnBrowse>(IDC_VM_PROP_PICTURE_BROWSE),
WEX_END_MESSAGE_MAP()

CPicturePropertiesDialog::CPicturePropertiesDialog(bool readOnly)
    : CPropertiesDialog(u"IDD_VM_PROP_PICTURE", readOnly)
{
}

CPicturePropertiesDialog::~CPicturePropertiesDialog()
{
    DestroyPage();
}

bool CPicturePropertiesDialog::OnInitDialog()
{
    fillBlockPageCombo(GetDlgItem(IDC_VM_PROP_PICTURE_SIZE_MODE),
        {{"MSG_VM_PICTURE_SIZEMODE_CLIP", 0}, {"MSG_VM_PICTURE_SIZEMODE_STRETCH", 1},
            {"MSG_VM_PICTURE_SIZEMODE_ZOOM", 2}});
    fillBlockPageCombo(GetDlgItem(IDC_VM_PROP_PICTURE_ALIGNMENT),
        {{"MSG_VM_PICTURE_ALIGNMENT_TOPLEFT", 0}, {"MSG_VM_PICTURE_ALIGNMENT_TOPRIGHT", 1},
            {"MSG_VM_PICTURE_ALIGNMENT_CENTER", 2}, {"MSG_VM_PICTURE_ALIGNMENT_BOTTOMLEFT", 3},
            {"MSG_VM_PICTURE_ALIGNMENT_BOTTOMRIGHT", 4}});
    ::SendMessageW(GetDlgItem(IDC_VM_PROP_PICTURE_PATH), EM_LIMITTEXT, MaxPicturePathLength, 0);
    if (IsReadOnly()) {
        // The path stays editable: nothing is applied on a locked page.
        EnableControls({IDC_VM_PROP_PICTURE_SIZE_MODE, IDC_VM_PROP_PICTURE_ALIGNMENT, IDC_VM_PROP_PICTURE_BROWSE},
            false);
    }
    return CPropertiesDialog::OnInitDialog();
}

void CPicturePropertiesDialog::ReloadFromContext()
{
    CFormatContext& context = RequireContext();
    // Marks a file taken over since the last load. ExchangeWithContext sets it when it stores a
    // new path, and later saves leave it set until the page is reloaded.
    context.PictureFileChosen = 0;
    if (IsReadOnly()) {
        EnableControls({IDC_VM_PROP_PICTURE_SIZE_MODE, IDC_VM_PROP_PICTURE_ALIGNMENT, IDC_VM_PROP_PICTURE_BROWSE},
            false);
    }
    for (int id : {IDC_VM_PROP_PICTURE_SIZE_MODE, IDC_VM_PROP_PICTURE_ALIGNMENT}) {
        ::SendMessageW(GetDlgItem(id), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    }
    LoadFromContext();
}

// Loading shows the common path, or an empty edit when the files differ. Validating rejects a file
// of an unsupported kind. Saving stores size mode and alignment, and the path when it leads to a
// file that is new to the selection.
void CPicturePropertiesDialog::ExchangeWithContext(WEX::CDataExchange& exchange)
{
    CFormatContext& context = RequireContext();
    HWND pathEdit = exchange.PrepareCtrl(IDC_VM_PROP_PICTURE_PATH);
    if (exchange.IsLoading()) {
        KV::CUnicodeString shown = context.UniformMask.Has(FB_PictureSourceFile) ? context.PictureSourceFile
                                                                                  : KV::CUnicodeString();
        exchange.Text(IDC_VM_PROP_PICTURE_PATH, shown, 0, MaxPicturePathLength, WEX::TM_Both);
    }
    // Read from the window, so validating and saving see the user's current input; when loading,
    // it is the text just put there.
    const KV::CUnicodeString path = trimmedWindowText(pathEdit);
    // A path to no file is accepted and not saved: the pictures keep theirs.
    const bool readable = !path.IsEmpty() && KV::FileSystem::AccessFile(path);
    // The edit applies at each update, so half-typed paths arrive here. They lead to no file and
    // pass without a message; the format is checked once the path leads to one.
    if (exchange.IsValidating() && readable && GetPictureFileKind(path) == PFK_Unsupported) {
        exchange.Fail(MsgUnsupportedPicture.UnicodeStr(), IDC_VM_PROP_PICTURE_PATH);
    }
    int sizeMode = context.PictureSizeMode;
    int alignment = context.PictureAlignment;
    ExchangeMaskedComboData(exchange, IDC_VM_PROP_PICTURE_SIZE_MODE, sizeMode, context.UniformMask,
        FB_PictureSizeMode);
    ExchangeMaskedComboData(exchange, IDC_VM_PROP_PICTURE_ALIGNMENT, alignment, context.UniformMask,
        FB_PictureAlignment);
    if (exchange.IsSaving()) {
        context.PictureSizeMode = sizeMode;
        context.PictureAlignment = alignment;
        // When the files differ, any readable path counts as changed, even one equal to the text
        // still in the context, because that text does not stand for all the pictures. With a
        // common file the same path changes nothing, so editing the alignment does not mark the
        // picture as newly chosen.
        const bool changed = !(context.UniformMask.Has(FB_PictureSourceFile) && path == context.PictureSourceFile);
        if (readable && changed) {
            context.PictureFileChosen = 1;
            context.PictureSourceFile = path;
            context.UniformMask.Include(FB_PictureSourceFile);
        }
    }
}

// Hands the path to the edit, not to the context, so a browsed file goes through the same checks
// as a typed one. A path already shown is not set again, which would only apply the page for
// nothing.
void CPicturePropertiesDialog::OnBrowse()
{
    const KV::CUnicodeString chosen = choosePictureFile(GetSafeHwnd());
    HWND pathEdit = GetDlgItem(IDC_VM_PROP_PICTURE_PATH);
    if (!chosen.IsEmpty() && chosen != WEX::WindowText(pathEdit)) {
        // The edit's update notification applies it.
        ::SetWindowTextW(pathEdit, chosen.Ptr());
    }
}

// ----- Background page ------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CBackgroundPropertiesDialog, CPropertiesDialog)
    WEX::OnControl<&CPropertiesDialog::Apply>(CBN_SELCHANGE, IDC_VM_PROP_BACKGROUND_COLOR),
    WEX::OnCommand<&CPropertiesDialog::Apply>(IDC_VM_PROP_TRANSPARENT),
    WEX::OnCommand<&CPropertiesDialog::Apply>(IDC_VM_PROP_BACKGROUND_COLOR_BUTTON),
WEX_END_MESSAGE_MAP()

CBackgroundPropertiesDialog::CBackgroundPropertiesDialog(bool readOnly, int defaultColor, int defaultColorKind)
    : CPropertiesDialog(u"IDD_VM_PROP_BACKGROUND", readOnly), DefaultColor(defaultColor),
      DefaultColorKind(defaultColorKind)
{
}

CBackgroundPropertiesDialog::~CBackgroundPropertiesDialog()
{
    DestroyPage();
}

bool CBackgroundPropertiesDialog::OnInitDialog()
{
    ColorChoice.Attach(*this, IDC_VM_PROP_BACKGROUND_COLOR, IDC_VM_PROP_BACKGROUND_COLOR_BUTTON);
    if (IsReadOnly()) {
        EnableControls({IDC_VM_PROP_TRANSPARENT, IDC_VM_PROP_BACKGROUND_COLOR, IDC_VM_PROP_BACKGROUND_COLOR_BUTTON},
            false);
    }
    return CPropertiesDialog::OnInitDialog();
}

// The order matters: the colour list is filled before the load selects from it, and
// UpdateColorControls comes after the load because it reads the transparency box.
void CBackgroundPropertiesDialog::ReloadFromContext()
{
    const CFormatContext& context = RequireContext();
    SetCheckStyleFromMasks(context, GetDlgItem(IDC_VM_PROP_TRANSPARENT), FB_BackgroundSameAsForm);
    ColorChoice.SetMode(GetSelectionColorMode(context));
    ColorChoice.GetCombo().SetChoices(PaletteEntriesOf(context.BackgroundAllowed));
    ColorChoice.GetCombo().Fill();
    if (IsReadOnly()) {
        EnableControls({IDC_VM_PROP_TRANSPARENT, IDC_VM_PROP_BACKGROUND_COLOR, IDC_VM_PROP_BACKGROUND_COLOR_BUTTON},
            false);
    }
    LoadFromContext();
    UpdateColorControls();
}

// Follows the transparency box as it stands on screen, not the context. An undecided box of a
// mixed selection is not BST_CHECKED and leaves the colours available. A locked page returns at
// once, since the last branch could enable controls that have to stay disabled.
void CBackgroundPropertiesDialog::UpdateColorControls()
{
    if (IsReadOnly()) {
        return;
    }
    const bool transparent =
        ::SendMessageW(GetDlgItem(IDC_VM_PROP_TRANSPARENT), BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (transparent) {
        // The blocks show the page through: the combo shows the page's colour.
        EnableControls({IDC_VM_PROP_BACKGROUND_COLOR, IDC_VM_PROP_BACKGROUND_COLOR_BUTTON}, false);
        SelectComboItemByData(DefaultColor, GetDlgItem(IDC_VM_PROP_BACKGROUND_COLOR));
    } else {
        // Setting the current mode again leaves it to the colour choice to put its controls into
        // the state for that mode.
        ColorChoice.SetMode(ColorChoice.GetMode());
    }
}

// The first update fits the colour controls to the box before the base's apply runs, the second
// brings them back in line with it afterwards.
void CBackgroundPropertiesDialog::Apply()
{
    UpdateColorControls();
    CPropertiesDialog::Apply();
    UpdateColorControls();
}

void CBackgroundPropertiesDialog::ExchangeWithContext(WEX::CDataExchange& exchange)
{
    CFormatContext& context = RequireContext();
    // Exchanged before the colours, because the test below needs the new state: the save that
    // ticks the box must already leave the colours out.
    ExchangeMaskedCheck(exchange, IDC_VM_PROP_TRANSPARENT, context.BackgroundSameAsForm, context.UniformMask,
        FB_BackgroundSameAsForm);
    // A mixed selection has no uniform bit and counts as not transparent here, so its colours are
    // exchanged.
    const bool transparent = context.UniformMask.Has(FB_BackgroundSameAsForm) && context.BackgroundSameAsForm;
    // While the blocks are transparent the combo shows the page's colour,
    // which is not theirs to save.
    if (!(exchange.IsSaving() && transparent)) {
        ColorChoice.ExchangeMaskedEntry(exchange, context.BackgroundGray, context.UniformMask, FB_BackgroundGray);
        ColorChoice.ExchangeMaskedRgb(exchange, context.BackgroundRgb, context.UniformMask, FB_BackgroundRgb);
    }
}

// ----- Hint page ------------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CHintPropertiesDialog, CPropertiesDialog)
    WEX::OnControl<&CPropertiesDialog::Apply>(EN_UPDATE, IDC_VM_PROP_HINT_TEXT),
    WEX::OnCommand<&CPropertiesDialog::Apply>(IDC_VM_PROP_HINT_AUTO_SIZE),
    WEX::OnCommand<&CHintPropertiesDialog::OnFont>(IDC_VM_PROP_FONT_BUTTON),
WEX_END_MESSAGE_MAP()

CHintPropertiesDialog::CHintPropertiesDialog(bool readOnly)
    : CPropertiesDialog(u"IDD_VM_PROP_ENTRYFIELD_HINT_PAGE", readOnly)
{
}

CHintPropertiesDialog::~CHintPropertiesDialog()
{
    DestroyPage();
}

bool CHintPropertiesDialog::OnInitDialog()
{
    Hint.Attach(*this);
    if (IsReadOnly()) {
        EnableControls({IDC_VM_PROP_HINT_TEXT, IDC_VM_PROP_FONT_BUTTON, IDC_VM_PROP_HINT_AUTO_SIZE}, false);
    }
    return CPropertiesDialog::OnInitDialog();
}

void CHintPropertiesDialog::ReloadFromContext()
{
    const CFormatContext& context = RequireContext();
    Hint.Reload(*this, context);
    // The lock is repeated after Hint.Reload, which sets the state of the font button and the
    // style of the size box.
    if (IsReadOnly()) {
        EnableControls({IDC_VM_PROP_HINT_TEXT, IDC_VM_PROP_FONT_BUTTON, IDC_VM_PROP_HINT_AUTO_SIZE}, false);
    }
    LoadFromContext();
}

void CHintPropertiesDialog::ExchangeWithContext(WEX::CDataExchange& exchange)
{
    CFormatContext& context = RequireContext();
    Hint.Exchange(exchange, context);
    // This is what the page shows before the user types: the common hint, or nothing when the
    // hints differ. Comparing with it keeps an untouched page from replacing differing hints with
    // an empty one, while clearing a common hint is still saved.
    const KV::CUnicodeString loaded =
        context.UniformMask.Has(FB_HintText) ? context.HintText : KV::CUnicodeString();
    KV::CUnicodeString text = loaded;
    exchange.Text(IDC_VM_PROP_HINT_TEXT, text, 0, INT_MAX, WEX::TM_Both);
    // A typed hint reaches every selected field, also when their hints
    // differed before (the apply writes defined fields only).
    if (exchange.IsSaving() && text != loaded) {
        context.HintText = text;
        context.UniformMask.Include(FB_HintText);
    }
}

// RunFontSheet does not report whether the sheet was accepted, so Apply follows a cancelled sheet
// too and saves the controls as they stand.
void CHintPropertiesDialog::OnFont()
{
    Hint.RunFontSheet(*this);
    Apply();
}
