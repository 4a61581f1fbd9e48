#pragma once
// The checkmark-group wizard: the type page (the kind of group from the class
// and type panes, and the box shape), then the matrix/table page (labels,
// counts, text directions) or the list page (templates and the questions
// list). The pages edit the wizard's own copy of the description; every page
// shows a live picture of the group the description builds, rebuilt after
// each change (one second after the last keystroke in an edit) at idle time.
// The caller takes the copy back only when DoModal answers ID_WIZFINISH.
#include "Dialogs/Elements/CheckmarkGroupTypePanes.h"
#include "Dialogs/Elements/QuestionsListCtrl.h"
#include "Dialogs/Elements/WizardControls.h"
#include "Frame/SettingsNewForm.h"
#include "Layout/CheckmarkGroupDescription.h"
#include "Layout/CheckmarkGroupOperation.h"
#include "Shared/WizardTitleFont.h"
#include "wex/Controls.h"
#include "wex/PropertySheet.h"
#include "wex/ToolBar.h"

#include <memory>
#include <optional>

class CCheckmarkGroupWizard;

class CCheckmarkGroupBasePage : public WEX::CPropertyPage {
public:
    // The description and the settings are the wizard's; both outlive the page.
    CCheckmarkGroupBasePage(const KV::CUnicodeString& templateName, CCheckmarkGroupDescription* description,
        CNewFormSettings* settings);
    ~CCheckmarkGroupBasePage() override;

    void OnIdleUpdate() override;
    KV::CUnicodeString GetHelpTopic() const { return u"New_Form"; }
    bool OnInitDialog() override;
    bool OnSetActive() override;
    // Stores the controls into the description and marks the picture stale.
    virtual void UpdatePreview();
    // Renders the description into a new picture of the preview's size.
    void RenderPreview();

    CBitmapCtrl* GetPreview() const { return preview.get(); }
    bool IsPreviewDirty() const { return previewDirty; }
    CCheckmarkGroupDescription& Description() const { return *description; }

    WEX_DECLARE_MESSAGE_MAP()

protected:
    CCheckmarkGroupWizard& Wizard() const;
    // Timer 0 again at one second: the picture follows typing once it pauses.
    void RestartEditTimer();
    // The page timers besides 0; false leaves the timer alone.
    virtual bool OnPageTimer(UINT_PTR id) { return false; }
    bool IsInitialised() const { return initialised; }

private:
    LRESULT OnTimer(WPARAM id, LPARAM);

    CCheckmarkGroupDescription* description;
    CNewFormSettings* settings;
    std::unique_ptr<CWizardTitleFont> titleFont;
    std::unique_ptr<CBitmapCtrl> preview;
    bool initialised = false;
    bool previewDirty = false;
};

// Toggles "<N>" in a template edit as its check box says: checked inserts it at
// the selection's start (selected); unchecked removes the first one only.
void ToggleNumberPlaceholder(HWND dialog, int checkId, int editId);

class CCheckmarkGroupTypePage : public CCheckmarkGroupBasePage {
public:
    CCheckmarkGroupTypePage(CCheckmarkGroupDescription* description, CNewFormSettings* settings);
    ~CCheckmarkGroupTypePage() override;

    bool OnInitDialog() override;
    bool OnSetActive() override;
    void DoDataExchange(WEX::CDataExchange& exchange) override;
    void DoUpdateUI() override;
    LRESULT OnWizardNext() override;

    CCheckmarkGroupTypeClassPane& GetClassPane() const { return *classPane; }
    CCheckmarkGroupTypePane& GetTypePane() const { return *typePane; }
    int GetShape() const { return shape; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    // The placeholder's rectangle; the placeholder itself goes.
    RECT takePlaceholder(int id);
    void makeShapeBar(WEX::CToolBar& bar, int placeholder, int bitmap, UINT command);
    void OnSquare() { shape = 0; }
    void OnCircle() { shape = 1; }
    void OnUpdateSquare(WEX::CCmdUI* ui);
    void OnUpdateCircle(WEX::CCmdUI* ui);
    LRESULT OnTypeSelected(WPARAM, LPARAM);

    std::unique_ptr<CCheckmarkGroupTypeClassPane> classPane;
    std::unique_ptr<CCheckmarkGroupTypePane> typePane;
    WEX::CStatic typeTitle;
    std::unique_ptr<WEX::CToolBar> squareBar;
    std::unique_ptr<WEX::CToolBar> circleBar;
    int shape = 0;
};

class CCheckmarkGroupMatrixTablePage : public CCheckmarkGroupBasePage {
public:
    CCheckmarkGroupMatrixTablePage(CCheckmarkGroupDescription* description, CNewFormSettings* settings);

    bool OnInitDialog() override;
    bool OnSetActive() override;
    void DoDataExchange(WEX::CDataExchange& exchange) override;
    LRESULT OnWizardBack() override;
    // Before the group is made: when the page has no room for all its
    // questions and answers, says which would be left out and asks whether
    // to make the smaller group; No keeps the wizard open to change it.
    bool OnWizardFinish() override;
    void UpdatePreview() override;

    // The labels the user confirmed in the label editor for the questions or
    // the answers: the source becomes the list, the labels are kept as they
    // are (a label may hold ";") and their joined text shown.
    void ApplyEditedLabels(bool questions, const KV::CArray<KV::CUnicodeString>& labels);
    // The labels the label editor starts with.
    KV::CArray<KV::CUnicodeString> CurrentLabels(bool questions) const;

    WEX_DECLARE_MESSAGE_MAP()

private:
    void onCountChanged(int editId, int spinId);
    void OnAnswersCountChanged() { onCountChanged(1336, 1337); }
    void OnQuestionsCountChanged() { onCountChanged(1339, 1338); }
    void OnTextChanged() { RestartEditTimer(); }
    void OnSourceClicked(UINT id);
    void OnOrientationChanged() { UpdatePreview(); }
    void OnAnswersNumbering();
    void OnQuestionsNumbering();
    void OnHintsClicked();
    void OnEditAnswers() { editLabels(false); }
    void OnEditQuestions() { editLabels(true); }
    void editLabels(bool questions);
    void setNumberingChecks();

    WEX::CSpinButtonCtrl answersSpin;
    WEX::CSpinButtonCtrl questionsSpin;
    bool adjusting = false;
};

class CCheckmarkGroupListPage : public CCheckmarkGroupBasePage {
public:
    CCheckmarkGroupListPage(CCheckmarkGroupDescription* description, CNewFormSettings* settings);

    bool OnInitDialog() override;
    bool OnSetActive() override;
    void DoDataExchange(WEX::CDataExchange& exchange) override;
    void DoUpdateUI() override;
    LRESULT OnWizardBack() override;
    void UpdatePreview() override;

    CQestionsListCtrl& GetList() { return list; }
    // Button 1255: every row selected is refused.
    void RemoveSelectedQuestions();

    WEX_DECLARE_MESSAGE_MAP()

protected:
    bool OnPageTimer(UINT_PTR id) override;

private:
    void OnAnswersTemplateChanged();
    void OnQuestionsTemplateChanged();
    void OnAnswersNumbering();
    void OnQuestionsNumbering();
    void OnAddQuestion() { list.AddQuestion(); }
    void OnListChanged() { UpdatePreview(); }
    void setNumberingChecks();

    CQestionsListCtrl list;
};

class CCheckmarkGroupWizard : public WEX::CPropertySheet {
public:
    // Copies the description and the settings; the drag size (null after a
    // click) must outlive the wizard.
    // The fit check (null: none) tells what of the group the page holds.
    CCheckmarkGroupWizard(const CNewFormSettings& settings, const CCheckmarkGroupDescription& description,
        const KV::CSize* dragSize, ICheckmarkGroupFitCheck* fitCheck = nullptr);
    // The window goes before the pages it shows.
    ~CCheckmarkGroupWizard() override { DestroyWindow(); }

    CCheckmarkGroupDescription& GetDescription() { return description; }
    const CNewFormSettings& GetSettings() const { return settings; }
    const KV::CSize* GetDragSize() const { return dragSize ? &*dragSize : nullptr; }
    ICheckmarkGroupFitCheck* GetFitCheck() const { return fitCheck; }
    CCheckmarkGroupTypePage& GetTypePage() { return typePage; }
    CCheckmarkGroupMatrixTablePage& GetMatrixTablePage() { return matrixTablePage; }
    CCheckmarkGroupListPage& GetListPage() { return listPage; }

private:
    CCheckmarkGroupDescription description;
    std::optional<KV::CSize> dragSize;
    ICheckmarkGroupFitCheck* fitCheck;
    CNewFormSettings settings;
    CCheckmarkGroupTypePage typePage;
    CCheckmarkGroupMatrixTablePage matrixTablePage;
    CCheckmarkGroupListPage listPage;
};

// The new-form settings of the open document's page (defaults without one).
CNewFormSettings CurrentCheckmarkGroupPageSettings();

// Registers the wizard with the checkmark-group tool's creator for the life
// of the process; the program calls it at start-up.
void RegisterCheckmarkGroupWizardDialog();
