#pragma once
// The field link page (binds the selected blocks to a field of the form's
// data model), the table page (title row and cell spacing) and the value
// rules page (whether a value is required and which rule definitions the
// fields carry; definitions are added through the rule definition chooser and
// edited through their rule class's editor).
#include "Dialogs/Properties/PropertiesDialog.h"
#include "wex/Controls.h"

#include <memory>

class CDocModelNode;
class CFormFile;
class CMetricEdit;

// The form of the context's first block (a block bound to no field yet knows
// its form through its page); null without blocks.
CFormFile* GetContextForm(const CFormatContext& context);

// Whether a data-model field may be offered to the selection: any field but
// a boolean one; a boolean field no block is bound to (asked through the
// form's field index); a bound boolean field only inside a table node of the
// data model, and only when the selection shares a group.
bool IsFieldOfferable(CDocModelNode* node, const CFormatContext& context);
// The data-model fields offered to the selection, in order, with the index
// of the one the selection is bound to (-1 for none).
void CollectOfferedFields(const CFormatContext& context, KV::CArray<CDocModelNode*>& candidates, int& selection);

class CFieldPropertiesDialog : public CPropertiesDialog {
public:
    explicit CFieldPropertiesDialog(bool readOnly);
    ~CFieldPropertiesDialog() override;

    bool OnInitDialog() override;
    void ReloadFromContext() override;
    void ExchangeWithContext(WEX::CDataExchange& exchange) override;

    const KV::CArray<CDocModelNode*>& GetCandidates() const { return Candidates; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    int Selection = -1;
    KV::CArray<CDocModelNode*> Candidates;
};

class CTablePropertiesPropertiesDialog : public CPropertiesDialog {
public:
    explicit CTablePropertiesPropertiesDialog(bool readOnly);
    ~CTablePropertiesPropertiesDialog() override;

    bool OnInitDialog() override;
    void ReloadFromContext() override;
    void ExchangeWithContext(WEX::CDataExchange& exchange) override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    std::unique_ptr<CMetricEdit> SpacingEdit;
    int InitialSpacing = -1;
};

class CConstraintsPropertiesDialog : public CPropertiesDialog {
public:
    explicit CConstraintsPropertiesDialog(bool readOnly);
    ~CConstraintsPropertiesDialog() override;

    bool OnInitDialog() override;
    void ReloadFromContext() override;
    void ExchangeWithContext(WEX::CDataExchange& exchange) override;
    void DoUpdateUI() override;

    const KV::CArray<KV::CUnicodeString>& GetShownRules() const { return ShownRules; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    void OnAdd();
    void OnEdit();
    void OnRemove();
    void DisableWhenReadOnly();
    void FillList();

    WEX::CListBox RulesList;
    // Whether a rule class applies to the shown selection, asked once per
    // reload rather than at every idle update.
    bool AddAllowed = false;
    KV::CArray<KV::CUnicodeString> ShownRules;
    KV::CArray<KV::CUnicodeString> LoadedRules;
};
