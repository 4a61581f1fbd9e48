// The XML form description export and the form distribution (see
// DistributionCommands.h).
#include "DistributionCommands.h"

#include "DocumentServices.h"
#include "InternetFileManager.h"
#include "MainFrame.h"
#include "PdfExportCommands.h"
#include "SettingsShell.h"
#include "VelmoraDoc.h"
#include "VelmoraView.h"

#include "Export/Pdf/PDFExportSettings.h"
#include "FormFile/FormFile.h"
#include "FormFile/Xvm/XvmWriter.h"
#include "Shared/MapiMail.h"
#include "Shared/ProgressIndicator.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "net/Upload.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <memory>
#include <vector>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

using KV::CUnicodeString;

namespace {

const KV::CError ErrUnpublishedXvm("ERR_VM_CAN_NOT_EXPORT_UNPUBLISHED_FORM_TO_XVM");
const KV::CError ErrNoEditableElements("ERR_VM_CANT_DISTRIBUTE_FORM_HAS_NO_EDITABLE_ELEMENTS");
const KV::CError ErrPublicationFailed("ERR_VM_PUBLICATION_OF_THE_FORM_WAS_UNSUCCESSEFULL");
const KV::CError ErrProgressCanceled("ERR_VM_PROGRESS_WAS_CANCELED");
const KV::CError ErrFailedMapiSend("ERR_FAILED_MAPI_SEND");
const KV::CError ErrMailNotHandedOver("ERR_VM_DISTRIBUTION_MAIL_NOT_HANDED_OVER");
const KV::CMessage MsgMailProgramFailed("MSG_VM_DISTRIBUTION_MAIL_PROGRAM_FAILED");
const KV::CMessage MsgAskPublish("MSG_VM_CAN_NOT_DISTRIBUTE_UNPUBLISHED_FORM");

// The send types of the distribution settings.
enum TDistributionType { DT_Mail = 0, DT_Remote = 1, DT_LocalFolder = 2 };

// The name the working folders of the distribution start with; mkdtemp adds
// six characters.
constexpr char16_t DistributionFolderPrefix[] = u"VelmoraDistribution";
constexpr int DistributionFolderSuffixLength = 6;
// How long the folder of a mailed file stays for the mail program.
constexpr qint64 MailedFolderLifetimeSeconds = 24 * 60 * 60;

// The hours the file of a message stays, as the messages that name it say.
CUnicodeString mailedFileLifetimeHours()
{
    return KV::UnicodeStr(static_cast<int>(MailedFolderLifetimeSeconds / (60 * 60)));
}

bool isCancel(const KV::CCheckException& error)
{
    return KV::CCheckException::Tests(error, ErrProgressCanceled);
}

// The export data of a distributed (published) form.
CPdfFormDescription distributionData(CVelmoraDoc& doc)
{
    CPdfFormDescription data;
    const CFormFile& form = doc.GetForm();
    data.formIdentifier = form.GetFormIdWithCheckDigit();
    data.responseTypes = CopyResponseTypes(GetShellSettings()->PdfFormButtons);
    data.dataModel = form.GetDocumentModel();
    return data;
}

} // namespace

// ----- Shared steps ------------------------------------------------------------------------

bool FindDistributionTempFolder(const CUnicodeString&, CUnicodeString& folder)
{
    // Mended: the folder was the temporary folder itself or "tmpVM<n>" below
    // it, names anyone could plant beforehand, and a file of the export's name
    // found there was deleted. A private folder made for this distribution
    // alone holds nothing but what it writes.
    folder = KV::TempFile::NewDir(DistributionFolderPrefix);
    return true;
}

namespace {

// A mail program that started and then failed (xdg-email without a mail
// program set up) is told by the user's message, which names the file to
// send by hand.
void showMailProgramFailure(const KV::CArray<CUnicodeString>& attachments, int exitCode)
{
    for (const CUnicodeString& path : attachments) {
        ShowMessageBox(
            MsgMailProgramFailed, MB_OK | MB_ICONWARNING, KV::UnicodeStr(exitCode), path, mailedFileLifetimeHours());
    }
}

} // namespace

void SendFormByMail(const CUnicodeString& path)
{
    static bool initialised = false;
    if (!initialised) {
        InitMapiMail();
        SetMailProgramFailureHandler(showMailProgramFailure);
        initialised = true;
    }
    MapiMessage message;
    message.Subject = KV::MessageText("MSG_VM_DISTRIBUTION_MAIL_FILL_FORM_SUBJECT");
    message.NoteText = KV::MessageText("MSG_VM_DISTRIBUTION_MAIL_FILL_FORM_TEXT");
    // Mended: a missing file went out as a mail without attachment, and the
    // send result was not looked at. The file is always attached; the mail
    // layer refuses a missing one, and every failure is raised.
    if (!KV::FileSystem::FileExists(path)) {
        KV::GenerateCheck(ErrFailedMapiSend);
    }
    message.Files.Add(MapiFileDesc{path});
    SendMailWithMapi(message);
}

void CleanUpDistributionFile(bool folderCreated, const CUnicodeString& path)
{
    if (KV::FileSystem::FileExists(path)) {
        try {
            KV::FileSystem::DeleteFile(path);
        } catch (const KV::CException&) {
        }
    }
    if (folderCreated) {
        // The folder as it was made, without the separator GetPath ends with.
        CUnicodeString folder = KV::FileSystem::GetPath(path);
        while (folder.Length() > 1 && folder.Right(1) == u"/") {
            folder = folder.Left(folder.Length() - 1);
        }
        KV::TempFile::DeleteDir(folder);
    }
}

void RemoveStaleDistributionFolders()
{
    const QString prefix = QString::fromUtf16(DistributionFolderPrefix);
    const qint64 limit = QDateTime::currentSecsSinceEpoch() - MailedFolderLifetimeSeconds;
    // The temporary folder's entries, often thousands, are read by name
    // alone: a name filter matched each against a regular expression, and a
    // directory iterator gathers each one's file information, a twentieth
    // of the program's start. Letter case is ignored, as such a filter
    // ignores it; symbolic links are left out.
    QFileInfoList folders;
    const QByteArray temp = QFile::encodeName(QDir::tempPath());
    const QByteArray start = prefix.toUtf8();
    if (DIR* entries = ::opendir(temp.constData())) {
        while (const dirent* entry = ::readdir(entries)) {
            if (::strncasecmp(entry->d_name, start.constData(), static_cast<std::size_t>(start.size())) != 0) {
                continue;
            }
            const QString path = QFile::decodeName(temp + '/' + entry->d_name);
            struct stat status {};
            const bool folder = entry->d_type == DT_DIR
                || (entry->d_type == DT_UNKNOWN && ::lstat(QFile::encodeName(path).constData(), &status) == 0
                    && S_ISDIR(status.st_mode));
            if (folder) {
                folders.append(QFileInfo(path));
            }
        }
        ::closedir(entries);
    }
    for (const QFileInfo& folder : folders) {
        // Only this user's folders of the distribution's own pattern; never
        // one that a file in it shows as used within the day.
        if (folder.isSymLink() || folder.fileName().size() != prefix.size() + DistributionFolderSuffixLength ||
            folder.ownerId() != ::getuid() || folder.lastModified().toSecsSinceEpoch() > limit) {
            continue;
        }
        bool stale = true;
        const QFileInfoList files = QDir(folder.absoluteFilePath()).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo& file : files) {
            stale = stale && file.lastModified().toSecsSinceEpoch() <= limit;
        }
        if (stale) {
            QDir(folder.absoluteFilePath()).removeRecursively();
        }
    }
}

CUnicodeString JoinUrlPath(const CUnicodeString& base, const CUnicodeString& name)
{
    if (name.IsEmpty()) {
        return base;
    }
    // An empty base gives the name alone: "/name" would be no address at all.
    if (base.IsEmpty()) {
        return name;
    }
    // Mended: the name went into the address as it stood, so "my form.pdf"
    // made no address and "Q#1.pdf" or "a?b.pdf" uploaded to "Q" and "a",
    // over another file. The name is one escaped path segment.
    std::string address;
    if (Net::AppendPathSegment(base.ToUtf8(), name.ToUtf8(), address)) {
        return CUnicodeString::FromUtf8(address);
    }
    // A base that is no address stays as typed; the upload refuses it.
    return base + u"/" + name;
}

// ----- The XML form description export -------------------------------------------------------

void CMainFrame::ExportXvm()
{
    CVelmoraDoc* doc = GetDocument();
    if (doc == nullptr || !doc->IsFormOpen()) {
        return;
    }
    ActivateViewPane();
    CFormFile& form = doc->GetForm();
    if (!form.IsPublished()) {
        KV::GenerateCheck(ErrUnpublishedXvm);
    }
    IShellDialogs* dialogs = GetShellDialogs();
    CUnicodeString path;
    if (dialogs == nullptr || !dialogs->RunSaveXmlDialog(doc->GetPath(), path)) {
        return;
    }
    doc->RefuseFormFileAsTarget(path);
    CExportProgress progress("MSG_VM_XVM_EXPORT_DIALOG_NAME", "MSG_VM_XVM_EXPORT_DIALOG_COMMENT", false);
    {
        CXVMWriter writer(&form);
        // Mended: the writer refreshes the fields' occurrences inside an undo
        // group and takes them back when done, but the modified mark read
        // while it ran (the frame's title follows it during the progress
        // dialog) stayed set, so closing asked to save changes nobody made.
        // The mark is read again once the form is as it was, also on failure.
        try {
            writer.WriteFile(path, progress.Dialog());
        } catch (...) {
            doc->UpdateModified();
            throw;
        }
        doc->UpdateModified();
    }
    progress.Close();
}

void CMainFrame::OnUpdateXvmExport(WEX::CCmdUI* ui)
{
    CVelmoraDoc* doc = GetDocument();
    ui->Enable(GetView() != nullptr && doc != nullptr && doc->IsFormOpen());
}

// ----- The form distribution -------------------------------------------------------------------

void CMainFrame::DistributeForm()
{
    CVelmoraDoc* doc = GetDocument();
    if (doc == nullptr || !doc->IsFormOpen()) {
        return;
    }
    ActivateViewPane();
    if (!doc->HasFieldBlocks()) {
        KV::GenerateCheck(ErrNoEditableElements);
    }
    if (!doc->GetForm().IsPublished()) {
        if (ShowMessageBox(MsgAskPublish, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            return;
        }
        if (!doc->Publish()) {
            return;
        }
        if (!doc->GetForm().IsPublished()) {
            KV::GenerateCheck(ErrPublicationFailed);
        }
    }
    if (IsResultsPaneShown()) {
        ShowResultsPane(false);
    }
    // The form's name without its extension: "form.pdf", never "form.vmf.pdf".
    const CUnicodeString fileName = GetDefaultExportName(*this, u"pdf");
    CUnicodeString wizardName = fileName;
    IShellDialogs* dialogs = GetShellDialogs();
    CShellSettings* shell = GetShellSettings();
    if (dialogs == nullptr ||
        !dialogs->RunDistributionWizard(shell->PdfFormButtons, shell->PdfFormDistribution, wizardName)) {
        return;
    }
    switch (shell->PdfFormDistribution.Type) {
    case DT_Mail:
        DistributeByMail(fileName);
        break;
    case DT_Remote:
        DistributeRemote(fileName, wizardName);
        break;
    case DT_LocalFolder:
        DistributeToFolder(wizardName);
        break;
    default:
        KV_INTERNAL_ERROR();
    }
}

void CMainFrame::DistributeByMail(const CUnicodeString& name)
{
    CUnicodeString folder;
    const bool created = FindDistributionTempFolder(name, folder);
    const CUnicodeString path = KV::FileSystem::MergeName(folder, name);
    CExportProgress progress("MSG_FORM_DISTRIBUTION_PROGRESS_DIALOG_NAME", "MSG_VM_PDF_EXPORT_DIALOG_COMMENT", true);
    try {
        CPDFExporterCallback callback(progress.Dialog());
        RunPdfExport(*this, path, distributionData(*GetDocument()), GetShellSettings()->PdfExport, &callback);
    } catch (const KV::CCheckException& error) {
        progress.Close();
        CleanUpDistributionFile(created, path);
        if (!isCancel(error)) {
            throw;
        }
        ShowMessageBox(KV::CMessage("MSG_VM_DISTRIBUTION_PROCESS_WAS_CANCELED"), MB_OK | MB_ICONINFORMATION);
        return;
    } catch (...) {
        progress.Close();
        CleanUpDistributionFile(created, path);
        throw;
    }
    progress.Close();
    // Mended: without a mail program (or one that could not start) the PDF
    // was deleted and the error said nothing of it. The file stays and the
    // message names it, so that it can be sent by hand.
    try {
        SendFormByMail(path);
    } catch (const KV::CCheckException& error) {
        // The file lies in a temporary folder: the user learns how long it
        // stays there to be sent by hand.
        KV::GenerateCheck(ErrMailNotHandedOver, error.MessageText(), path, mailedFileLifetimeHours());
    }
    // Mended: the file was deleted as soon as the mail program was started,
    // and later at exit, before the mail program may have sent it. The folder
    // stays; a start a day later removes it (RemoveStaleDistributionFolders).
}

void CMainFrame::DistributeRemote(const CUnicodeString& name, const CUnicodeString& remoteName)
{
    // The address is checked before anything is written.
    const CUnicodeString address = JoinUrlPath(GetShellSettings()->PdfFormDistribution.RemotePath, remoteName);
    const bool isHttp = InternetFileManager::IsHttpAddress(address);
    CUnicodeString folder;
    const bool created = FindDistributionTempFolder(name, folder);
    const CUnicodeString path = KV::FileSystem::MergeName(folder, name);
    CExportProgress progress("MSG_FORM_DISTRIBUTION_PROGRESS_DIALOG_NAME", "MSG_VM_PDF_EXPORT_DIALOG_COMMENT", true);
    IProgressDialog* dialog = progress.Dialog();
    try {
        // Over HTTP the export fills the first half of the bar and the upload
        // the second; FTP reports no progress, so the export fills it all.
        if (isHttp && dialog != nullptr) {
            dialog->NextHalfStage();
        }
        {
            CPDFExporterCallback callback(dialog);
            RunPdfExport(*this, path, distributionData(*GetDocument()), GetShellSettings()->PdfExport, &callback);
        }
        InternetFileManager uploader;
        uploader.Open();
        if (dialog != nullptr) {
            if (isHttp) {
                dialog->SetText(KV::MessageText("MSG_VM_PDF_SAVE_REMOTE_HTTP_DIALOG_COMMENT"));
                dialog->NextHalfStage();
            } else {
                dialog->SetText(KV::MessageText("MSG_VM_PDF_SAVE_REMOTE_FTP_DIALOG_COMMENT"));
            }
        }
        uploader.Upload(path, address, dialog);
        uploader.Close();
    } catch (const KV::CCheckException& error) {
        progress.Close();
        CleanUpDistributionFile(created, path);
        if (!isCancel(error)) {
            throw;
        }
        ShowMessageBox(KV::CMessage("MSG_VM_DISTRIBUTION_PROCESS_WAS_CANCELED"), MB_OK | MB_ICONINFORMATION);
        return;
    } catch (...) {
        progress.Close();
        CleanUpDistributionFile(created, path);
        throw;
    }
    progress.Close();
    CleanUpDistributionFile(created, path);
}

void CMainFrame::DistributeToFolder(const CUnicodeString& name)
{
    const CUnicodeString folder = GetShellSettings()->PdfFormDistribution.LocalPath;
    if (!KV::FileSystem::DirExists(folder)) {
        KV::FileSystem::CreateDir(folder);
    }
    const CUnicodeString path = KV::FileSystem::MergeName(folder, name);
    CExportProgress progress("MSG_VM_PDF_EXPORT_DIALOG_NAME", "MSG_VM_PDF_EXPORT_DIALOG_COMMENT", true);
    try {
        CPDFExporterCallback callback(progress.Dialog());
        RunPdfExport(*this, path, distributionData(*GetDocument()), GetShellSettings()->PdfExport, &callback);
    } catch (const KV::CCheckException& error) {
        progress.Close();
        if (!isCancel(error)) {
            throw;
        }
        ShowMessageBox(KV::CMessage("MSG_VM_EXPORT_TO_PDF_WAS_CANCELED"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    progress.Close();
}

void CMainFrame::OnUpdateDistribute(WEX::CCmdUI* ui)
{
    CVelmoraView* view = GetView();
    CVelmoraDoc* doc = GetDocument();
    ui->Enable(view != nullptr && doc != nullptr && doc->IsFormOpen() && view->GetLayout() != nullptr);
}
