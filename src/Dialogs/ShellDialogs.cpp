// The dialogs the shell and the page view ask for (ShellDialogs.h).
#include "Dialogs/ShellDialogs.h"

#include "Shared/UserMessages.h"
#include "kv/Errors.h"
#include "win/Windows.h"

namespace {

const KV::CMessage MsgPublishWithFindings("MSG_VM_PUBLISH_WITH_CHECK_FINDINGS");

} // namespace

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
    // Publish anyway, or not: a yes/no question over the main window, with
    // the findings already in the results pane.
    return GetUserMessages().ShowMessageBox(MsgPublishWithFindings.UnicodeStr(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool CBlockCreationDialogs::AskPictureFile(HWND, KV::CUnicodeString&)
{
    return false;
}

bool CBlockCreationDialogs::AskTableDescription(HWND, TableDescription&)
{
    return false;
}

void RegisterDialogsLibraryServices()
{
    static CShellDialogs shellDialogs;
    RegisterShellDialogs(&shellDialogs);
    static CBlockCreationDialogs blockCreationDialogs;
    RegisterBlockCreationDialogs(&blockCreationDialogs);
}
