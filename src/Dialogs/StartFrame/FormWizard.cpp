// The new-form wizard: the common page, the four pages, the field template
// tree, the list of chosen elements and the sheet.
#include "Dialogs/StartFrame/FormWizard.h"

#include "Dialogs/Options/OptionsTools.h"
#include "Dialogs/StartFrame/GeneratePreview.h"
#include "Form/GdiObjectsStorage.h"
#include "Shared/PaperSize.h"
#include "kv/Errors.h"

#include <algorithm>

// Collects the settings of a new form on four wizard pages and gives them to the caller only when
// the user finishes. The pages share one settings record inside the sheet: a change in a control
// is saved to it at once and marks the preview, which is redrawn at idle time. A page prepares its
// own controls before it calls the common OnInitDialog, because changes count from then on. The
// element list and the template tree report to the last page with the registered messages below,
// which are posted so that the page acts after the control's own handler is done.
const UINT WM_AddedElementsListCtrl_DblClk = RegisterWindowMessageW(u"WM_AddedElementsListCtrl_DblClk");
const UINT WM_AddedElementsListCtrl_KeyDown_Del = RegisterWindowMessageW(u"WM_AddedElementsListCtrl_KeyDown_Del");
const UINT WM_WizardTreeCtrl_ElementSelected = RegisterWindowMessageW(u"WM_WizardTreeCtrl_ElementSelected");

namespace {

// Control ids of the four templates.
constexpr int IdTitle = 1205;
constexpr int IdPreview = 1132;
constexpr int IdPaper = 1130;
constexpr int IdPortrait = 1131;
constexpr int IdLandscape = 1122;
constexpr int IdColorStyle = 1194;
constexpr int IdFill = 1369;
constexpr int IdFillArea = 1193;
constexpr int IdAnchorType = 1128;
constexpr int IdHasTitle = 1274;
constexpr int IdTitleText = 1129;
constexpr int IdHasIdentifier = 1123;
constexpr int IdIdentifierType = 1124;
constexpr int IdIdentifierAlignment = 1125;
constexpr int IdHasSample = 1126;
constexpr int IdSample = 1127;
constexpr int IdSampleLabel = 1265;
constexpr int IdHasElements = 1275;
constexpr int IdTree = 1276;
constexpr int IdElements = 1144;
constexpr int IdAdd = 1277;
constexpr int IdRemove = 1278;

// The two colour styles the style page treats specially: the first never has a filled background,
// the second keeps its fill as a colour, and the others keep it as the gray flag.
constexpr int BlackAndWhite = 1;
constexpr int ColorStyleColor = 5;
constexpr COLORREF White = 0xFFFFFF;

const KV::CMessage MsgCaption("MSG_VM_FORM_WIZARD_CAPTION");
const KV::CError ErrTooManyElements("ERR_VM_FORM_WIZARD_TOO_MANY_ADDITIONAL_ELEMENTS");

const KV::CMessage MsgAreaWholePage("MSG_VM_BACKGROUNDFILLED_AREA_WHOLEPAGE");
const KV::CMessage MsgAreaInsideMargins("MSG_VM_BACKGROUNDFILLED_AREA_INSIDEMARGINS");
const KV::CMessage MsgAnchorBlackSquare("MSG_VM_ANCHOR_TYPE_BLACKSQUARE");
const KV::CMessage MsgAnchorCorner("MSG_VM_ANCHOR_TYPE_CORNER");
const KV::CMessage MsgBarcodeWithoutText("MSG_VM_IDBLOCK_BARCODE_WITHOUT_TEXT");
const KV::CMessage MsgBarcodeWithText("MSG_VM_IDBLOCK_BARCODE_WITH_TEXT");
const KV::CMessage MsgTextOnly("MSG_VM_IDBLOCK_TEXT_ONLY");
const KV::CMessage MsgLeftBottom("MSG_VM_FORMID_ALIGNMENT_LEFTBOTTOMCORNER");
const KV::CMessage MsgRightBottom("MSG_VM_FORMID_ALIGNMENT_RIGHTBOTTOMCORNER");

// The program's table of field templates: categories, each with at most 100
// templates, ended by an empty entry. Every template is an entry field.
struct CTemplateRow {
    const char* category;
    // One slot more than the 100 templates allowed, so that even a full row ends with a null.
    // Slots not written out in the table are null too.
    const char* templates[101];
};
const CTemplateRow TemplateTable[] = {
    {"MSG_VM_FIELDTEMPLATES_CATEGORY_BASE", {"MSG_VM_FIELDTEMPLATES_FIRSTNAME", "MSG_VM_FIELDTEMPLATES_LASTNAME", nullptr}},
    {"MSG_VM_FIELDTEMPLATES_CATEGORY_CONTACTS",
        {"MSG_VM_FIELDTEMPLATES_COMPANY", "MSG_VM_FIELDTEMPLATES_FIRSTNAME", "MSG_VM_FIELDTEMPLATES_LASTNAME",
            "MSG_VM_FIELDTEMPLATES_EMAIL", nullptr}},
};
// The same identifiers, written out so that the catalogue check finds them.
[[maybe_unused]] const KV::CMessage TemplateMessages[] = {
    KV::CMessage("MSG_VM_FIELDTEMPLATES_CATEGORY_BASE"),
    KV::CMessage("MSG_VM_FIELDTEMPLATES_CATEGORY_CONTACTS"),
    KV::CMessage("MSG_VM_FIELDTEMPLATES_FIRSTNAME"),
    KV::CMessage("MSG_VM_FIELDTEMPLATES_LASTNAME"),
    KV::CMessage("MSG_VM_FIELDTEMPLATES_COMPANY"),
    KV::CMessage("MSG_VM_FIELDTEMPLATES_EMAIL"),
};
constexpr int EntryFieldKind = 3;
constexpr int MaxTemplatesPerCategory = 100;

bool isChecked(HWND dialog, int id)
{
    // A box in the third, undetermined state counts as not checked, and so does a missing control,
    // for which the message returns 0.
    return ::SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void enable(HWND dialog, int id, bool on)
{
    ::EnableWindow(::GetDlgItem(dialog, id), on ? TRUE : FALSE);
}

} // namespace

const std::vector<CFieldTemplateCategory>& GetFieldTemplateCatalogue()
{
    // Built once and kept to the end of the process: tree items point into it.
    static const std::vector<CFieldTemplateCategory> catalogue = [] {
        // The texts are looked up during the first call and then stay fixed, so the message texts
        // must be available by that time.
        std::vector<CFieldTemplateCategory> made;
        for (const CTemplateRow& row : TemplateTable) {
            CFieldTemplateCategory category;
            category.Name = KV::MessageText(row.category);
            // Reading stops at a null, at an empty text or after 100 entries, whichever comes
            // first. The first row, with two names and a null, gives two templates.
            for (int i = 0; i < MaxTemplatesPerCategory && row.templates[i] != nullptr && *row.templates[i] != 0; ++i) {
                category.Templates.push_back(CFieldTemplate{EntryFieldKind, KV::MessageText(row.templates[i])});
            }
            made.push_back(std::move(category));
        }
        return made;
    }();
    return catalogue;
}

// ----- The common page -----------------------------------------------------------------------

CFormWizardPage::CFormWizardPage(const KV::CUnicodeString& templateName, CNewFormSettings* settings)
    : WEX::CPropertyPage(templateName), settings(settings)
{
    // The page keeps the pointer without owning the record, so the record must outlive the page.
    KV_ASSERT(settings != nullptr);
}

CFormWizardPage::~CFormWizardPage()
{
    // The preview exists only if the page was initialised, and a page the user never reached has
    // none. The window goes first, so nothing can paint the bitmap while it is being deleted;
    // SetBitmap(nullptr) hands back the last one.
    if (preview) {
        preview->DestroyWindow();
        delete preview->SetBitmap(nullptr);
    }
}

bool CFormWizardPage::OnInitDialog()
{
    const HWND title = GetDlgItem(IdTitle);
    // The page may be initialised just once: a second run would find the font and the preview
    // already made.
    KV_ASSERT(title != nullptr && !titleFont && !preview);
    titleFont = std::make_unique<CWizardTitleFont>(title, true);
    preview = std::make_unique<CBitmapCtrl>();
    const bool made = preview->CreateInPlace(GetSafeHwnd(), IdPreview);
    KV_ASSERT(made);
    const bool result = WEX::CPropertyPage::OnInitDialog();
    // Set last, so that notifications sent while the controls are being filled do not make
    // OnChange save half-loaded values over the settings.
    initialised = true;
    return result;
}

bool CFormWizardPage::OnSetActive()
{
    // Other pages may have changed the shared settings since this page was last shown, so its
    // picture is drawn anew on each activation.
    RebuildPreview();
    return WEX::CPropertyPage::OnSetActive();
}

void CFormWizardPage::OnIdleUpdate()
{
    WEX::CPropertyPage::OnIdleUpdate();
    // Many changes between two idle moments, such as quick typing in the title, cost one drawing
    // instead of one each.
    if (previewDirty) {
        if (initialised) {
            RebuildPreview();
        }
        previewDirty = false;
    }
}

void CFormWizardPage::RebuildPreview()
{
    KV_ASSERT(preview != nullptr);
    // The picture is drawn at the size of the preview's client area, so it needs no scaling
    // afterwards. The preview window must already exist, which is why OnInitDialog has to run
    // before OnSetActive.
    const RECT client = preview->GetClientRect();
    auto picture = std::make_unique<WEX::CBitmap>();
    RenderPreviewBitmap(GetSafeHwnd(), *settings, *picture,
        KV::CSize(client.right - client.left, client.bottom - client.top));
    // Ownership changes hands twice: the control takes the new bitmap, and the old one it returns
    // is deleted here. On the first call there is no old one, and deleting null does nothing.
    delete preview->SetBitmap(picture.release());
    preview->Invalidate(true);
    preview->UpdateWindow();
}

void CFormWizardPage::OnChange()
{
    // The data is saved at once, because the preview is drawn from the settings and not from the
    // controls. The drawing itself waits for OnIdleUpdate.
    if (initialised) {
        SaveData();
        previewDirty = true;
    }
}

void CFormWizardPage::MakeBoldFont(int id)
{
    const HWND box = GetDlgItem(id);
    KV_ASSERT(box != nullptr);
    // The font object is kept in the page so that it lives as long as the control that uses it.
    boldFonts.push_back(std::make_unique<CWizardTitleFont>(box, false));
}

// ----- Paper ----------------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CFormWizardPagePage, CFormWizardPage)
    WEX::OnControl<&CFormWizardPagePage::OnChange>(CBN_SELCHANGE, IdPaper),
    WEX::OnCommand<&CFormWizardPagePage::OnChange>(IdPortrait),
    WEX::OnCommand<&CFormWizardPagePage::OnChange>(IdLandscape),
WEX_END_MESSAGE_MAP()

CFormWizardPagePage::CFormWizardPagePage(CNewFormSettings* settings)
    : CFormWizardPage(u"IDD_VM_FORM_WIZARD_PAGE", settings)
{
}

bool CFormWizardPagePage::OnInitDialog()
{
    // A local wrapper is attached to the template's list just for filling it. It must be detached
    // again before it goes out of scope, as the control lives on.
    WEX::CComboBox papers;
    papers.SubclassDlgItem(IdPaper, GetSafeHwnd());
    KV::CArray<KV::CUnicodeString> names;
    ListPaperSizeNames(names);
    for (int i = 0; i < names.Size(); ++i) {
        const int id = FindPaperSizeByName(names[i]);
        // A name without a positive id is left out, because 0 stands for "no listed paper" in
        // DoDataExchange. The id goes along as item data, since a position in the list says
        // nothing about the size.
        if (id > 0) {
            papers.SetItemData(papers.AddString(names[i]), id);
        }
    }
    papers.UnsubclassWindow();
    return CFormWizardPage::OnInitDialog();
}

bool CFormWizardPagePage::OnSetActive()
{
    // The first page has no Back button.
    GetSheet()->SetWizardButtons(WEX::PSWIZB_NEXT);
    return CFormWizardPage::OnSetActive();
}

void CFormWizardPagePage::DoDataExchange(WEX::CDataExchange& exchange)
{
    CEmptyFormSettings& page = Settings().Page;
    int paperId = 0;
    // Orientation is not stored but follows from the sides: a width of 297 and a height of 210 is
    // landscape, and equal sides count as portrait.
    bool landscape = page.PaperHeight < page.PaperWidth;
    if (exchange.IsLoading()) {
        bool turned = false;
        // The stored sides are turned back into a paper id only when loading. When saving, the id
        // starts at 0 and comes from the list.
        FindPaperSizeId(KV::CSize(page.PaperWidth, page.PaperHeight), paperId, turned);
    }
    exchange.ListData(IdPaper, paperId);
    exchange.RadioBool(IdPortrait, landscape);
    if (!exchange.IsSaving()) {
        return;
    }
    // A size of no listed paper (nothing selected) keeps its sides and only turns.
    KV::CSize size = paperId > 0 ? GetPaperSizeMetric(paperId) : KV::CSize(page.PaperWidth, page.PaperHeight);
    // The sides are swapped only if they disagree with the chosen button. For 210 by 297 with
    // landscape chosen, cy < cx is false and landscape is true, so the result is 297 by 210. With
    // equal sides the swap changes nothing.
    if ((size.cy < size.cx) != landscape) {
        std::swap(size.cx, size.cy);
    }
    page.PaperWidth = size.cx;
    page.PaperHeight = size.cy;
}

// ----- Style ----------------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CFormWizardStylePage, CFormWizardPage)
    WEX::OnCommand<&CFormWizardStylePage::OnFillClicked>(IdFill),
    WEX::OnControl<&CFormWizardStylePage::OnChange>(CBN_SELCHANGE, IdFillArea),
    WEX::OnControl<&CFormWizardStylePage::OnStyleChanged>(CBN_SELCHANGE, IdColorStyle),
    WEX::OnControl<&CFormWizardStylePage::OnStyleChanged>(CBN_CLOSEUP, IdColorStyle),
    WEX::OnControl<&CFormWizardStylePage::OnListChanged>(CBN_SELCHANGE, IdAnchorType),
    WEX::OnControl<&CFormWizardStylePage::OnListChanged>(CBN_CLOSEUP, IdAnchorType),
WEX_END_MESSAGE_MAP()

CFormWizardStylePage::CFormWizardStylePage(CNewFormSettings* settings)
    : CFormWizardPage(u"IDD_VM_FORM_WIZARD_STYLE", settings)
{
}

bool CFormWizardStylePage::OnInitDialog()
{
    WEX::CComboBox area;
    area.SubclassDlgItem(IdFillArea, GetSafeHwnd());
    // The item data 0 and 1 are the values that BackgroundFill takes when the page is saved.
    area.SetItemData(area.AddString(MsgAreaWholePage.UnicodeStr()), 0);
    area.SetItemData(area.AddString(MsgAreaInsideMargins.UnicodeStr()), 1);
    area.UnsubclassWindow();

    // The template's placeholder only fixes where the style list goes.
    const HWND placeholder = GetDlgItem(IdColorStyle);
    KV_ASSERT(placeholder != nullptr);
    RECT rect{};
    ::GetWindowRect(placeholder, &rect);
    ::MapWindowPoints(nullptr, GetSafeHwnd(), reinterpret_cast<POINT*>(&rect), 2);
    ::DestroyWindow(placeholder);
    RECT workArea{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    // The height given to a combo box at creation includes its dropped list, so the rectangle is
    // made longer by the height of the work area. A bottom of 100 and a work area of 1040 give
    // 1140; without this the list would have little or no room to open.
    rect.bottom += workArea.bottom - workArea.top;
    GdiObjectsStorage& store = GetGdiObjectsStorage();
    // The new list takes over the placeholder's id, so the message map and DoDataExchange reach it
    // under the same number. The placeholder had to be destroyed first, or two controls would
    // share that id.
    const bool made = styleCombo.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, GetSafeHwnd(), IdColorStyle, 1,
        &store.GetColorStyleImages());
    KV_ASSERT(made);
    // The styles in the order every list of them shows, each with its picture.
    static constexpr int StyleImages[ColorStyleCount] = {3, 4, 0, 1, 2, 5};
    for (int style = 0; style < ColorStyleCount; ++style) {
        styleCombo.AddItem(ColorStyleName(style), style, StyleImages[style]);
    }

    const bool subclassed = anchorCombo.SubclassDlgItem(IdAnchorType, GetSafeHwnd(), &store.GetAnchorTypeImages());
    KV_ASSERT(subclassed);
    // The pictures are stored in the opposite order to the types, so type 0 takes picture 1 and
    // type 1 takes picture 0.
    anchorCombo.AddItem(MsgAnchorBlackSquare.UnicodeStr(), 0, 1);
    anchorCombo.AddItem(MsgAnchorCorner.UnicodeStr(), 1, 0);

    // The lists must be full before the common initialisation, and the enable rule must follow it,
    // because the rule asserts that a style is selected and reads the Fill box.
    CFormWizardPage::OnInitDialog();
    ApplyEnableRule();
    anchorCombo.SetFocus();
    return false; // the focus is given, to the anchor list
}

bool CFormWizardStylePage::OnSetActive()
{
    GetSheet()->SetWizardButtons(WEX::PSWIZB_BACK | WEX::PSWIZB_NEXT);
    const bool result = CFormWizardPage::OnSetActive();
    anchorCombo.SetFocus();
    return result;
}

void CFormWizardStylePage::ApplyEnableRule()
{
    // Black and white turns off both the Fill box and the area list; any other style allows Fill,
    // and the area only while Fill is ticked. The tick itself is not removed, so it is still there
    // when the user returns to another style. DoDataExchange deals with a tick left under black
    // and white.
    const int selected = styleCombo.GetCurSel();
    KV_ASSERT(selected >= 0);
    const bool blackAndWhite = styleCombo.GetItemData(selected) == BlackAndWhite;
    enable(GetSafeHwnd(), IdFill, !blackAndWhite);
    enable(GetSafeHwnd(), IdFillArea, !blackAndWhite && isChecked(GetSafeHwnd(), IdFill));
}

void CFormWizardStylePage::OnFillClicked()
{
    // The area list depends on the Fill box, so the rule is applied before the change is saved.
    ApplyEnableRule();
    OnChange();
}

void CFormWizardStylePage::OnStyleChanged()
{
    // A choice made in the dropped list counts when the list closes: the
    // selection changes while it is dropped are passed over, and the
    // close-up takes what was chosen (with the mouse or the keyboard).
    if (!styleCombo.GetDroppedState()) {
        ApplyEnableRule();
        OnChange();
    }
}

void CFormWizardStylePage::OnListChanged()
{
    // The list waits for its close-up as the style list does, but no other control depends on the
    // anchor type, so there is no enable rule to apply.
    if (!anchorCombo.GetDroppedState()) {
        OnChange();
    }
}

void CFormWizardStylePage::DoDataExchange(WEX::CDataExchange& exchange)
{
    CEmptyFormSettings& page = Settings().Page;
    // The tick is not stored but worked out from the background: a colour other than white for the
    // colour style, the gray flag for the rest. When saving, the exchange below replaces this
    // value with the state of the box.
    bool filled = page.ColorStyle == ColorStyleColor ? static_cast<COLORREF>(page.BackgroundColor) != White
                                                     : page.BackgroundGray != 0;
    exchange.Check(IdFill, filled);
    exchange.ListData(IdColorStyle, page.ColorStyle);
    exchange.ListData(IdFillArea, page.BackgroundFill);
    exchange.ListData(IdAnchorType, Settings().AnchorType);
    if (!exchange.IsSaving()) {
        return;
    }
    if (filled) {
        // Black and white keeps the flag at 0 even with the box ticked, and every other style gets
        // 1. The background colour is left as it was.
        page.BackgroundGray = page.ColorStyle == BlackAndWhite ? 0 : 1;
    } else {
        // Colour and flag are both reset, so the page loads with Fill unticked next time,
        // whichever style is chosen by then.
        page.BackgroundColor = static_cast<int>(White);
        page.BackgroundGray = 0;
        page.BackgroundFill = 0;
    }
}

// ----- Content --------------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CFormWizardElementsPage, CFormWizardPage)
    WEX::OnCommand<&CFormWizardElementsPage::OnChange>(IdHasTitle),
    WEX::OnCommand<&CFormWizardElementsPage::OnChange>(IdHasIdentifier),
    WEX::OnCommand<&CFormWizardElementsPage::OnChange>(IdHasSample),
    WEX::OnControl<&CFormWizardElementsPage::OnChange>(EN_CHANGE, IdTitleText),
    WEX::OnControl<&CFormWizardElementsPage::OnChange>(CBN_SELCHANGE, IdSample),
    WEX::OnControl<&CFormWizardElementsPage::OnListChanged>(CBN_SELCHANGE, IdIdentifierType),
    WEX::OnControl<&CFormWizardElementsPage::OnListChanged>(CBN_CLOSEUP, IdIdentifierType),
    WEX::OnControl<&CFormWizardElementsPage::OnListChanged>(CBN_SELCHANGE, IdIdentifierAlignment),
    WEX::OnControl<&CFormWizardElementsPage::OnListChanged>(CBN_CLOSEUP, IdIdentifierAlignment),
WEX_END_MESSAGE_MAP()

CFormWizardElementsPage::CFormWizardElementsPage(CNewFormSettings* settings)
    : CFormWizardPage(u"IDD_VM_FORM_WIZARD_ELEMENTS", settings)
{
}

bool CFormWizardElementsPage::OnInitDialog()
{
    GdiObjectsStorage& store = GetGdiObjectsStorage();
    bool subclassed = identifierTypeCombo.SubclassDlgItem(IdIdentifierType, GetSafeHwnd(), &store.GetBarcodeTypeImages());
    KV_ASSERT(subclassed);
    identifierTypeCombo.AddItem(MsgBarcodeWithoutText.UnicodeStr(), 0, 0);
    identifierTypeCombo.AddItem(MsgBarcodeWithText.UnicodeStr(), 1, 1);
    identifierTypeCombo.AddItem(MsgTextOnly.UnicodeStr(), 2, 2);
    subclassed = identifierAlignmentCombo.SubclassDlgItem(IdIdentifierAlignment, GetSafeHwnd(), &store.GetIdPositionImages());
    KV_ASSERT(subclassed);
    // As with the anchor types, the pictures run the other way: alignment 0 shows picture 1.
    identifierAlignmentCombo.AddItem(MsgLeftBottom.UnicodeStr(), 0, 1);
    identifierAlignmentCombo.AddItem(MsgRightBottom.UnicodeStr(), 1, 0);
    FillSamples();
    MakeBoldFont(IdHasTitle);
    MakeBoldFont(IdHasIdentifier);
    MakeBoldFont(IdHasSample);
    return CFormWizardPage::OnInitDialog();
}

int CFormWizardElementsPage::SampleCount() const
{
    // Samples are grouped by colour style, and a style without an entry counts as having none.
    const auto found = Settings().FillingSamples.find(Settings().Page.ColorStyle);
    return found == Settings().FillingSamples.end() ? 0 : found->second.Size();
}

void CFormWizardElementsPage::FillSamples()
{
    WEX::CComboBox samples;
    samples.SubclassDlgItem(IdSample, GetSafeHwnd());
    // The method runs again on each activation of the page, so the old names must go first or they
    // would pile up.
    samples.ResetContent();
    const auto found = Settings().FillingSamples.find(Settings().Page.ColorStyle);
    if (found != Settings().FillingSamples.end()) {
        for (int i = 0; i < found->second.Size(); ++i) {
            samples.SetItemData(samples.AddString(found->second[i].Name), i);
        }
    }
    samples.UnsubclassWindow();
}

bool CFormWizardElementsPage::OnSetActive()
{
    // The colour style may have changed on the style page.
    FillSamples();
    // Refilling the list drops its selection, so the settings are loaded again to restore it.
    LoadData();
    GetSheet()->SetWizardButtons(WEX::PSWIZB_BACK | WEX::PSWIZB_NEXT);
    return CFormWizardPage::OnSetActive();
}

void CFormWizardElementsPage::OnListChanged()
{
    // Both lists share this handler, so a change is saved only while neither of them is open.
    if (!identifierTypeCombo.GetDroppedState() && !identifierAlignmentCombo.GetDroppedState()) {
        OnChange();
    }
}

void CFormWizardElementsPage::DoDataExchange(WEX::CDataExchange& exchange)
{
    CNewFormSettings& settings = Settings();
    exchange.Check(IdHasTitle, settings.HasTitle);
    exchange.Text(IdTitleText, settings.Title, 0, INT_MAX, WEX::TM_Both);
    exchange.Check(IdHasIdentifier, settings.HasIdentifier);
    exchange.ListData(IdIdentifierType, settings.IdentifierType);
    exchange.ListData(IdIdentifierAlignment, settings.IdentifierAlignment);
    exchange.Check(IdHasSample, settings.HasSample);
    if (exchange.IsLoading()) {
        // The stored number may be too high for the current style: 4 with three samples shows 2,
        // and with no samples it shows 0. The limit applies to a local copy, so merely loading the
        // page does not alter the stored choice.
        int shown = std::clamp(settings.SampleNumber, 0, std::max(SampleCount() - 1, 0));
        exchange.ListData(IdSample, shown);
    } else {
        exchange.ListData(IdSample, settings.SampleNumber);
    }
}

void CFormWizardElementsPage::DoUpdateUI()
{
    CFormWizardPage::DoUpdateUI();
    const HWND page = GetSafeHwnd();
    const bool samples = SampleCount() > 0;
    enable(page, IdTitleText, isChecked(page, IdHasTitle));
    enable(page, IdIdentifierType, isChecked(page, IdHasIdentifier));
    enable(page, IdIdentifierAlignment, isChecked(page, IdHasIdentifier));
    enable(page, IdHasSample, samples);
    if (!samples) {
        ::SendDlgItemMessageW(page, IdHasSample, BM_SETCHECK, BST_UNCHECKED, 0);
    }
    // The sample list and its label need both a sample to offer and a ticked box. Without samples
    // the box is unticked just above, so both stay off.
    const bool sample = samples && isChecked(page, IdHasSample);
    enable(page, IdSample, sample);
    enable(page, IdSampleLabel, sample);
}

// ----- The chosen elements' list ---------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CAddedElementsListCtrl, WEX::CListCtrl)
    WEX::OnMessage<&CAddedElementsListCtrl::OnDoubleClick>(WM_LBUTTONDBLCLK),
    WEX::OnMessage<&CAddedElementsListCtrl::OnKeyDown>(WM_KEYDOWN),
WEX_END_MESSAGE_MAP()

LRESULT CAddedElementsListCtrl::OnDoubleClick(WPARAM, LPARAM)
{
    // The list control handles the click first, so that the selection read next is the one this
    // click has made.
    const LRESULT result = Default();
    const int selected = GetNextItem(-1, LVNI_SELECTED);
    if (selected >= 0) {
        ::PostMessageW(GetParent(), WM_AddedElementsListCtrl_DblClk, static_cast<WPARAM>(selected), 0);
    }
    return result;
}

LRESULT CAddedElementsListCtrl::OnKeyDown(WPARAM key, LPARAM)
{
    const LRESULT result = Default();
    // Unlike the double click, this message carries no index: several entries may be selected, and
    // the page reads the selection itself when the message arrives.
    if (key == VK_DELETE && GetNextItem(-1, LVNI_SELECTED) >= 0) {
        ::PostMessageW(GetParent(), WM_AddedElementsListCtrl_KeyDown_Del, 0, 0);
    }
    return result;
}

// ----- The field template tree ------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CWizardTreeCtrl, WEX::CTreeCtrl)
    WEX::OnReflectedNotify<&CWizardTreeCtrl::OnDoubleClick>(NM_DBLCLK),
WEX_END_MESSAGE_MAP()

CWizardTreeCtrl::CWizardTreeCtrl()
{
    // The result is not used here; the call only makes sure that the catalogue is built before the
    // tree is filled.
    GetFieldTemplateCatalogue();
}

bool CWizardTreeCtrl::CreateInPlace(HWND parent, int id)
{
    KV_ASSERT(parent != nullptr);
    const HWND placeholder = ::GetDlgItem(parent, id);
    KV_ASSERT(placeholder != nullptr);
    RECT rect{};
    ::GetWindowRect(placeholder, &rect);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    ::DestroyWindow(placeholder);
    // Position and id come from the template's placeholder, which has to be measured before it is
    // destroyed. If creation fails, the placeholder is already gone and the tree stays unfilled.
    if (!CreateEx(0, WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
            rect, parent, static_cast<UINT>(id))) {
        return false;
    }
    controlId = id;
    Fill();
    return true;
}

void CWizardTreeCtrl::Fill()
{
    DeleteAllItems();
    for (const CFieldTemplateCategory& category : GetFieldTemplateCatalogue()) {
        const HTREEITEM root = InsertItem(category.Name, -1, -1, TVI_ROOT, TVI_LAST);
        // A category carries 0 in place of a template pointer, which is how GetSelectedTemplate
        // tells the two kinds of item apart.
        SetItemData(root, 0);
        for (const CFieldTemplate& entry : category.Templates) {
            const HTREEITEM item = InsertItem(entry.Name, -1, -1, root, TVI_LAST);
            // The pointer leads into the static catalogue, not into the tree, so it stays valid
            // when the items are deleted.
            SetItemData(item, reinterpret_cast<DWORD_PTR>(&entry));
        }
        Expand(root);
    }
}

const CFieldTemplate* CWizardTreeCtrl::GetSelectedTemplate() const
{
    const HTREEITEM selected = GetSelectedItem();
    // Null means either that nothing is selected or that a category is, so callers need a single
    // test.
    return selected == nullptr ? nullptr : reinterpret_cast<const CFieldTemplate*>(GetItemData(selected));
}

bool CWizardTreeCtrl::TakeChosenTemplate(CFieldTemplate& taken)
{
    if (chosen.empty()) {
        return false;
    }
    // Templates leave in the order of the double clicks, one for each posted message. A message
    // that finds the queue empty adds nothing.
    taken = chosen.front();
    chosen.pop_front();
    return true;
}

bool CWizardTreeCtrl::OnDoubleClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    const HTREEITEM selected = GetSelectedItem();
    const CFieldTemplate* entry = GetSelectedTemplate();
    if (selected == nullptr || entry == nullptr) {
        return false;
    }
    RECT rect{};
    POINT cursor{};
    ::GetCursorPos(&cursor);
    ::ScreenToClient(GetSafeHwnd(), &cursor);
    // The notification also comes for a double click beside the items, while an earlier selection
    // still stands. The cursor must therefore lie in the selected item's rectangle, which is in
    // client coordinates, hence the conversion above.
    if (!GetItemRect(selected, rect) || !KV::CRect(rect).PtInRect(KV::CPoint(cursor.x, cursor.y))) {
        return false;
    }
    const HWND parent = GetParent();
    // The message names the tree by its control id, so the parent must be able to find this very
    // window under that id.
    KV_ASSERT(::GetDlgItem(parent, controlId) == GetSafeHwnd());
    // The page gets a copy, not a pointer into the tree: the tree may be
    // filled again before the message arrives.
    chosen.push_back(*entry);
    ::PostMessageW(parent, WM_WizardTreeCtrl_ElementSelected, static_cast<WPARAM>(controlId), 0);
    return false;
}

// ----- Additional elements ---------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CFormWizardAddElementsPage, CFormWizardPage)
    WEX::OnCommand<&CFormWizardAddElementsPage::OnCheckClicked>(IdHasElements),
    WEX::OnRegisteredMessage<&CFormWizardAddElementsPage::OnTreeElementSelected>(WM_WizardTreeCtrl_ElementSelected),
    WEX::OnCommand<&CFormWizardAddElementsPage::OnAddClicked>(IdAdd),
    WEX::OnRegisteredMessage<&CFormWizardAddElementsPage::OnListDoubleClick>(WM_AddedElementsListCtrl_DblClk),
    WEX::OnRegisteredMessage<&CFormWizardAddElementsPage::OnListDelete>(WM_AddedElementsListCtrl_KeyDown_Del),
    WEX::OnCommand<&CFormWizardAddElementsPage::RemoveSelected>(IdRemove),
WEX_END_MESSAGE_MAP()

CFormWizardAddElementsPage::CFormWizardAddElementsPage(CNewFormSettings* settings)
    : CFormWizardPage(u"IDD_VM_FORM_WIZARD_ADDELEMENTS", settings), list(new CAddedElementsListCtrl),
      tree(new CWizardTreeCtrl)
{
}

CFormWizardAddElementsPage::~CFormWizardAddElementsPage()
{
    // The page owns both control objects. They are made in the constructor, so they exist and must
    // be deleted even if the page was never opened.
    delete list;
    delete tree;
}

bool CFormWizardAddElementsPage::OnInitDialog()
{
    const bool subclassed = list->SubclassDlgItem(IdElements, GetSafeHwnd());
    KV_ASSERT(subclassed);
    const RECT client = list->GetClientRect();
    // Room for a vertical scroll bar is left free from the start: a client width of 200 and a bar
    // of 17 give a column of 183. A long list then does not need a horizontal bar as well.
    list->InsertColumn(0, KV::CUnicodeString(), LVCFMT_LEFT,
        client.right - client.left - ::GetSystemMetrics(SM_CXVSCROLL));
    const bool made = tree->CreateInPlace(GetSafeHwnd(), IdTree);
    KV_ASSERT(made);
    // CreateInPlace does not give the tree this style, and without it the Tab key would pass over
    // the tree.
    tree->ModifyStyle(0, WS_TABSTOP);
    MakeBoldFont(IdHasElements);
    // Every run starts without additional elements.
    Settings().Elements.SetSize(0);
    return CFormWizardPage::OnInitDialog();
}

bool CFormWizardAddElementsPage::OnSetActive()
{
    // Finish is offered on this last page alone; the earlier ones lead on with Next.
    GetSheet()->SetWizardButtons(WEX::PSWIZB_BACK | WEX::PSWIZB_FINISH);
    return CFormWizardPage::OnSetActive();
}

void CFormWizardAddElementsPage::DoDataExchange(WEX::CDataExchange& exchange)
{
    // Only the tick is exchanged here. The elements are written to the settings directly as they
    // are added or removed, and unticking the box does not delete them.
    exchange.Check(IdHasElements, Settings().HasElements);
}

void CFormWizardAddElementsPage::DoUpdateUI()
{
    CFormWizardPage::DoUpdateUI();
    const HWND page = GetSafeHwnd();
    const bool on = isChecked(page, IdHasElements);
    enable(page, IdElements, on);
    enable(page, IdTree, on);
    // A selected category yields no template, so Add stays disabled for it.
    enable(page, IdAdd, on && tree->GetSelectedTemplate() != nullptr);
    enable(page, IdRemove, on && list->GetNextItem(-1, LVNI_SELECTED) >= 0);
}

void CFormWizardAddElementsPage::Add(const CFieldTemplate& entry)
{
    CElementDescriptions& elements = Settings().Elements;
    // At most 50: the check stands before adding, so the 51st is refused.
    if (elements.Size() >= MaxAdditionalElements) {
        KV::GenerateCheck(ErrTooManyElements, KV::UnicodeStr(MaxAdditionalElements));
    }
    // The visible list and Settings().Elements run in parallel: entry i of one is entry i of the
    // other. The new entry is therefore put at the end of both, and removal relies on this order.
    list->InsertItem(list->GetItemCount(), entry.Name);
    elements.Add(CElementDescription{entry.Kind, entry.Name});
    OnChange();
}

void CFormWizardAddElementsPage::RemoveEntry(int index)
{
    // The index is not checked here: it must be valid in both lists, which the callers see to.
    Settings().Elements.DeleteAt(index);
    list->DeleteItem(index);
}

void CFormWizardAddElementsPage::Remove(int index)
{
    // The index arrives with a posted message, and entries may have been removed in the meantime,
    // so it can be out of date. Such an index is ignored.
    if (index < 0 || index >= Settings().Elements.Size()) {
        return;
    }
    RemoveEntry(index);
    OnChange();
}

void CFormWizardAddElementsPage::RemoveSelected()
{
    bool removed = false;
    // The search resumes one place before the deleted entry, because the entries after it move up.
    // With 1 and 3 selected, 1 is deleted, the old 3 is now 2, and the search after 0 finds it.
    // For index 0 the search starts again at -1, the top.
    for (int index = list->GetNextItem(-1, LVNI_SELECTED); index >= 0;
         index = list->GetNextItem(index - 1, LVNI_SELECTED)) {
        RemoveEntry(index);
        removed = true;
    }
    // The change is reported once after the loop, not for each entry, and not at all if nothing
    // was selected.
    if (removed) {
        OnChange();
    }
}

void CFormWizardAddElementsPage::OnCheckClicked()
{
    OnChange();
}

void CFormWizardAddElementsPage::OnAddClicked()
{
    // The button can be pressed while a category is selected only if the state is not yet updated;
    // the null test covers that case.
    if (const CFieldTemplate* entry = tree->GetSelectedTemplate()) {
        Add(*entry);
    }
}

LRESULT CFormWizardAddElementsPage::OnTreeElementSelected(WPARAM, LPARAM)
{
    CFieldTemplate chosen;
    // The template is taken from the queue before Add can refuse it, so an element over the limit
    // is dropped and not offered again with the next message.
    if (tree->TakeChosenTemplate(chosen)) {
        Add(chosen);
    }
    return 0;
}

LRESULT CFormWizardAddElementsPage::OnListDoubleClick(WPARAM index, LPARAM)
{
    Remove(static_cast<int>(index));
    return 0;
}

LRESULT CFormWizardAddElementsPage::OnListDelete(WPARAM, LPARAM)
{
    RemoveSelected();
    return 0;
}

// ----- The sheet ------------------------------------------------------------------------------

CFormWizard::CFormWizard(const CNewFormSettings& record)
    : WEX::CPropertySheet(MsgCaption.UnicodeStr()), settings(record), pagePage(&settings), stylePage(&settings),
      elementsPage(&settings), addElementsPage(&settings)
{
    // The pages hold the address of the sheet's own settings member, so the sheet must stay where
    // it was built: a copied or moved sheet would leave them pointing at the old record.
    SetWizardMode();
    // The order of these calls is the order of the pages, and the buttons each page sets depend on
    // it: no Back on the first, Finish on the last.
    AddPage(&pagePage);
    AddPage(&stylePage);
    AddPage(&elementsPage);
    AddPage(&addElementsPage);
}

bool RunFormWizard(CNewFormSettings& record)
{
    CFormWizard wizard(record);
    // Any result other than finish leaves the caller's record as it was, whatever had been saved
    // on the pages.
    if (wizard.DoModal(WEX::GetOwnerWindow()) != WEX::ID_WIZFINISH) {
        return false;
    }
    // The sheet object is still alive after its window has closed, so the settings can be copied
    // out here.
    record = wizard.GetSettings();
    return true;
}
