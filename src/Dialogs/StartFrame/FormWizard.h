#pragma once
// The new-form wizard: four pages (paper, colour style, content, additional
// elements) that edit a copy of a new-form settings record, each with a live
// picture of the form the current choices build (GeneratePreview.h).
//
// Pages write into the copy at every change, so the picture and the other
// pages always see the latest choices; the picture itself is rebuilt once per
// burst of changes, at the next idle time. The caller runs the sheet and,
// when DoModal answers ID_WIZFINISH, reads the copy (GetSettings).
//
// Every run starts without additional elements, whatever the record held.
#include "Dialogs/Elements/WizardControls.h"
#include "Frame/SettingsNewForm.h"
#include "Shared/WizardTitleFont.h"
#include "wex/ImageComboBox.h"
#include "wex/PropertySheet.h"
#include "wex/TreeCtrl.h"

#include <deque>
#include <memory>
#include <vector>

// The list and the tree tell their page about gestures with these (registered
// by name): the list's double-click (wParam: the item's index), its Delete key
// (0, 0), and the tree's double-click on a field template (wParam: the tree's
// id, lParam 0; the template itself waits, copied, in the tree's queue).
extern const UINT WM_AddedElementsListCtrl_DblClk;
extern const UINT WM_AddedElementsListCtrl_KeyDown_Del;
extern const UINT WM_WizardTreeCtrl_ElementSelected;

// At most this many additional elements.
constexpr int MaxAdditionalElements = 50;

// A field template of the catalogue: a block kind and its display text.
struct CFieldTemplate {
    int Kind = 3;
    KV::CUnicodeString Name;
};

// The catalogue of field templates by category, built once per process.
struct CFieldTemplateCategory {
    KV::CUnicodeString Name;
    std::vector<CFieldTemplate> Templates;
};
const std::vector<CFieldTemplateCategory>& GetFieldTemplateCatalogue();

class CFormWizardPage : public WEX::CPropertyPage {
public:
    // The record is the sheet's copy; it outlives the page.
    CFormWizardPage(const KV::CUnicodeString& templateName, CNewFormSettings* settings);
    ~CFormWizardPage() override;

    bool OnInitDialog() override;
    bool OnSetActive() override;
    // Rebuilds the picture once after a burst of changes.
    void OnIdleUpdate() override;
    KV::CUnicodeString GetHelpTopic() const { return u"New_Form"; }

    CBitmapCtrl* GetPreview() const { return preview.get(); }
    bool IsPreviewDirty() const { return previewDirty; }
    // Renders the record into a new picture of the preview's size.
    void RebuildPreview();

protected:
    // Stores the controls into the record and marks the picture stale.
    void OnChange();
    // A heavy, not enlarged font for the check box's caption.
    void MakeBoldFont(int id);
    CNewFormSettings& Settings() const { return *settings; }

private:
    CNewFormSettings* settings;
    std::unique_ptr<CWizardTitleFont> titleFont;
    std::unique_ptr<CBitmapCtrl> preview;
    std::vector<std::unique_ptr<CWizardTitleFont>> boldFonts;
    bool initialised = false;
    bool previewDirty = false;
};

// Paper size and orientation.
class CFormWizardPagePage : public CFormWizardPage {
public:
    explicit CFormWizardPagePage(CNewFormSettings* settings);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    void DoDataExchange(WEX::CDataExchange& exchange) override;

    WEX_DECLARE_MESSAGE_MAP()
};

// Colour style, background fill and anchor type.
class CFormWizardStylePage : public CFormWizardPage {
public:
    explicit CFormWizardStylePage(CNewFormSettings* settings);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    void DoDataExchange(WEX::CDataExchange& exchange) override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    void ApplyEnableRule();
    void OnFillClicked();
    void OnStyleChanged();
    void OnListChanged();

    WEX::CUnicodeComboBox styleCombo;
    WEX::CUnicodeComboBox anchorCombo;
};

// Title, form identifier and filling sample.
class CFormWizardElementsPage : public CFormWizardPage {
public:
    explicit CFormWizardElementsPage(CNewFormSettings* settings);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    void DoDataExchange(WEX::CDataExchange& exchange) override;
    void DoUpdateUI() override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    void FillSamples();
    int SampleCount() const;
    void OnListChanged();

    WEX::CUnicodeComboBox identifierTypeCombo;
    WEX::CUnicodeComboBox identifierAlignmentCombo;
};

// The list of chosen additional elements: tells its page of a double-click
// and of the Delete key.
class CAddedElementsListCtrl : public WEX::CListCtrl {
public:
    WEX_DECLARE_MESSAGE_MAP()

private:
    LRESULT OnDoubleClick(WPARAM, LPARAM);
    LRESULT OnKeyDown(WPARAM key, LPARAM);
};

// The catalogue of field templates: categories with their templates below.
class CWizardTreeCtrl : public WEX::CTreeCtrl {
public:
    CWizardTreeCtrl();

    // Takes the place of the parent's placeholder with the id and fills itself.
    bool CreateInPlace(HWND parent, int id);
    void Fill();
    // The selected template; null when nothing or a category is selected.
    const CFieldTemplate* GetSelectedTemplate() const;
    // The templates double-clicked and not yet taken, oldest first.
    bool TakeChosenTemplate(CFieldTemplate& chosen);

    WEX_DECLARE_MESSAGE_MAP()

private:
    bool OnDoubleClick(NMHDR*, LRESULT* result);

    int controlId = 0;
    std::deque<CFieldTemplate> chosen;
};

// The additional elements.
class CFormWizardAddElementsPage : public CFormWizardPage {
public:
    explicit CFormWizardAddElementsPage(CNewFormSettings* settings);
    ~CFormWizardAddElementsPage() override;
    bool OnInitDialog() override;
    bool OnSetActive() override;
    void DoDataExchange(WEX::CDataExchange& exchange) override;
    void DoUpdateUI() override;

    // Appends the template to the list and the record; the 51st is refused
    // with ERR_VM_FORM_WIZARD_TOO_MANY_ADDITIONAL_ELEMENTS.
    void Add(const CFieldTemplate& entry);
    // Removes the entry at the index; an index out of range does nothing.
    void Remove(int index);
    void RemoveSelected();

    CWizardTreeCtrl& GetTree() const { return *tree; }
    CAddedElementsListCtrl& GetList() const { return *list; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    void RemoveEntry(int index);
    void OnCheckClicked();
    void OnAddClicked();
    LRESULT OnTreeElementSelected(WPARAM, LPARAM);
    LRESULT OnListDoubleClick(WPARAM index, LPARAM);
    LRESULT OnListDelete(WPARAM, LPARAM);

    CAddedElementsListCtrl* list;
    CWizardTreeCtrl* tree;
};

// The sheet in wizard mode over its copy of the record.
class CFormWizard : public WEX::CPropertySheet {
public:
    explicit CFormWizard(const CNewFormSettings& record);
    // The window goes before the pages it shows (they are members, gone
    // before the base class's destructor runs).
    ~CFormWizard() override { DestroyWindow(); }

    // The copy the pages edit: after Finish, the form to build.
    CNewFormSettings& GetSettings() { return settings; }

    CFormWizardPagePage& GetPaperPage() { return pagePage; }
    CFormWizardStylePage& GetStylePage() { return stylePage; }
    CFormWizardElementsPage& GetElementsPage() { return elementsPage; }
    CFormWizardAddElementsPage& GetAddElementsPage() { return addElementsPage; }

private:
    CNewFormSettings settings;
    CFormWizardPagePage pagePage;
    CFormWizardStylePage stylePage;
    CFormWizardElementsPage elementsPage;
    CFormWizardAddElementsPage addElementsPage;
};

// Runs the wizard over the record, owned by the active window; true (and the
// record replaced by the wizard's) when the user finished it.
bool RunFormWizard(CNewFormSettings& record);
