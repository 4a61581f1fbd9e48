// The dialogs the shell and the page view ask for (ShellDialogs.h).
#include "Dialogs/ShellDialogs.h"

#include "Dialogs/FormPropertiesDialog.h"
#include "Dialogs/SampleLanguageDialog.h"
#include "Dialogs/SelectByTypeDlg.h"
#include "Dialogs/TableDialog.h"
#include "Frame/ViewArrange.h"

bool CShellDialogs::RunOpenFileDialog(const KV::CUnicodeString&, const KV::CUnicodeString&,
    const KV::CUnicodeString&, KV::CUnicodeString&)
{
    return false;
}

bool CShellDialogs::RunSaveDialog(bool, const KV::CUnicodeString&, const KV::CUnicodeString&,
    const KV::CUnicodeString&, const KV::CUnicodeString&, KV::CUnicodeString&, int&)
{
    return false;
}

bool CShellDialogs::RunOpenTemplateDialog(const KV::CUnicodeString&, KV::CUnicodeString&)
{
    return false;
}

bool CShellDialogs::RunNewFormWizard(CNewFormSettings&)
{
    return false;
}

bool CShellDialogs::RunOptions(int&)
{
    return false;
}

void CShellDialogs::RunStartWindow(CVelmoraApp&)
{
}

bool CShellDialogs::RunPublishWithWarnings()
{
    return false;
}

bool CBlockCreationDialogs::AskPictureFile(HWND, KV::CUnicodeString&)
{
    return false;
}

bool CBlockCreationDialogs::AskTableDescription(HWND parent, TableDescription& description)
{
    CTableDialog dialog(parent);
    if (dialog.DoModal() != IDOK) {
        return false;
    }
    description = dialog.GetDescription();
    return true;
}

bool CShellDialogs::RunFormPropertiesDialog(HWND parent, CVelmoraDoc& document)
{
    CFormPropertiesDialog dialog(parent, &document);
    return dialog.DoModal() == IDOK;
}

bool CPageDialogs::RunPagePropertiesDialog(HWND, CFormLayout*, CVelmoraDoc&, int&)
{
    return false;
}

bool CPageDialogs::RunFillingTemplateDialog(HWND parent, const KV::CArray<KV::CUnicodeString>& names, int& selected)
{
    // Nothing to choose from: no dialog (it needs at least one choice).
    if (names.Size() == 0) {
        return false;
    }
    // Each choice shows a template's name and stands for its index.
    KV::CArray<CSampleLanguageDialog::TChoice> choices;
    for (int i = 0; i < names.Size(); ++i) {
        choices.Add(CSampleLanguageDialog::TChoice(names[i], KV::UnicodeStr(i)));
    }
    CSampleLanguageDialog dialog(choices, parent, selected);
    if (dialog.DoModal() != IDOK) {
        return false;
    }
    selected = dialog.GetSelectedIndex();
    return true;
}

void RegisterDialogsLibraryServices()
{
    static CShellDialogs shellDialogs;
    RegisterShellDialogs(&shellDialogs);
    static CBlockCreationDialogs blockCreationDialogs;
    RegisterBlockCreationDialogs(&blockCreationDialogs);
    static CPageDialogs pageDialogs;
    RegisterPageDialogs(&pageDialogs);
    static CSelectByTypeDialogRunner selectByType;
    RegisterSelectByTypeDialog(&selectByType);
}
