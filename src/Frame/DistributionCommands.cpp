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

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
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
// The file in each such folder that marks it as the program's own.
constexpr char16_t DistributionFolderMarker[] = u".velmora-distribution";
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

namespace {

// The working folder of one distribution, private and fresh, with the marker
// that tells the start-up clean-up the folder is the program's own.
CUnicodeString MakeDistributionFolder()
{
    const CUnicodeString folder = KV::TempFile::NewDir(DistributionFolderPrefix);
    const QByteArray marker = QFile::encodeName(folder.ToQString() + u'/' + QString::fromUtf16(DistributionFolderMarker));
    const int made = ::open(marker.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made < 0) {
        const int failure = errno;
        KV::TempFile::DeleteDir(folder);
        KV::ThrowFileException(failure == ENOSPC || failure == EDQUOT ? KV::FE_DiskFull : KV::FE_AccessDenied, folder);
    }
    ::close(made);
    return folder;
}

} // namespace

bool FindDistributionTempFolder(const CUnicodeString&, CUnicodeString& folder)
{
    // A private folder made for this distribution alone holds nothing but
    // what it writes: no file planted beforehand under a guessed name.
    folder = MakeDistributionFolder();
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
    // The file is always attached, so no mail goes out without its form: the
    // mail layer refuses a missing one, and every failure of the send is
    // raised.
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

namespace {

// Folders deeper than this are not the program's: it writes one level.
constexpr int StaleFolderDepthLimit = 16;

// The newest modification time over the folder open at descriptor and
// everything under it, links not followed; false when the tree cannot be
// read whole (or is deeper than the program makes), so that it stays.
bool newestTimeUnder(int descriptor, int depth, time_t& newest)
{
    struct stat status {};
    if (depth > StaleFolderDepthLimit || ::fstat(descriptor, &status) != 0) {
        return false;
    }
    newest = std::max(newest, status.st_mtime);
    // A description of its own: a duplicate would share the reading
    // position, and the next walk over the folder would find it read.
    const int reading = ::openat(descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = reading >= 0 ? ::fdopendir(reading) : nullptr;
    if (entries == nullptr) {
        if (reading >= 0) {
            ::close(reading);
        }
        return false;
    }
    bool whole = true;
    while (const dirent* entry = ::readdir(entries)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        if (::fstatat(descriptor, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            whole = false;
            break;
        }
        newest = std::max(newest, status.st_mtime);
        if (S_ISDIR(status.st_mode)) {
            const int sub = ::openat(descriptor, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            whole = sub >= 0 && newestTimeUnder(sub, depth + 1, newest);
            if (sub >= 0) {
                ::close(sub);
            }
            if (!whole) {
                break;
            }
        }
    }
    ::closedir(entries);
    return whole;
}

// Removes everything in the folder open at descriptor, through descriptors
// alone: a name swapped for a link on the way is removed as the link, and
// nothing outside the folder is reached.
void emptyFolder(int descriptor, int depth)
{
    if (depth > StaleFolderDepthLimit) {
        return;
    }
    // A description of its own: a duplicate would share the reading
    // position, and the next walk over the folder would find it read.
    const int reading = ::openat(descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = reading >= 0 ? ::fdopendir(reading) : nullptr;
    if (entries == nullptr) {
        if (reading >= 0) {
            ::close(reading);
        }
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(entries);
    for (const std::string& name : names) {
        if (::unlinkat(descriptor, name.c_str(), 0) == 0 || (errno != EISDIR && errno != EPERM)) {
            continue;
        }
        const int sub = ::openat(descriptor, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
            emptyFolder(sub, depth + 1);
            ::close(sub);
            ::unlinkat(descriptor, name.c_str(), AT_REMOVEDIR);
        }
    }
}

} // namespace

void RemoveStaleDistributionFolders()
{
    const QByteArray prefix = QString::fromUtf16(DistributionFolderPrefix).toUtf8();
    const QByteArray marker = QString::fromUtf16(DistributionFolderMarker).toUtf8();
    const time_t limit = static_cast<time_t>(QDateTime::currentSecsSinceEpoch() - MailedFolderLifetimeSeconds);
    // The temporary folder's entries, often thousands, are read by name
    // alone; only names of the distribution's own pattern, letter case
    // included, are looked at further.
    const QByteArray temp = QFile::encodeName(QDir::tempPath());
    const int tempFolder = ::open(temp.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tempFolder < 0) {
        return;
    }
    std::vector<std::string> candidates;
    if (DIR* entries = ::opendir(temp.constData())) {
        while (const dirent* entry = ::readdir(entries)) {
            if (std::strlen(entry->d_name) == static_cast<std::size_t>(prefix.size() + DistributionFolderSuffixLength) &&
                std::strncmp(entry->d_name, prefix.constData(), static_cast<std::size_t>(prefix.size())) == 0) {
                candidates.emplace_back(entry->d_name);
            }
        }
        ::closedir(entries);
    }
    for (const std::string& name : candidates) {
        // Only a folder itself (no link to one), this user's, that holds the
        // marker the program wrote into it, and in which nothing at any depth
        // was changed within the day: the mail program may still read it.
        const int folder = ::openat(tempFolder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0) {
            continue;
        }
        struct stat status {};
        struct stat markerStatus {};
        time_t newest = 0;
        if (::fstat(folder, &status) == 0 && status.st_uid == ::getuid() &&
            ::fstatat(folder, marker.constData(), &markerStatus, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(markerStatus.st_mode) && markerStatus.st_uid == ::getuid() && newestTimeUnder(folder, 0, newest) &&
            newest <= limit) {
            emptyFolder(folder, 0);
            ::unlinkat(tempFolder, name.c_str(), AT_REMOVEDIR);
        }
        ::close(folder);
    }
    ::close(tempFolder);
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
    // The name is one escaped path segment: as it stands, "my form.pdf" makes
    // no address, and "Q#1.pdf" or "a?b.pdf" would upload to "Q" and "a", over
    // another file.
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
    // The page pictures are drawn by a hidden view, which takes the blocks'
    // selection state: the view's selection comes back however the export ends.
    struct CReselect {
        CVelmoraView* view;
        KV::CArray<IBlock*> blocks;
        ~CReselect()
        {
            if (view != nullptr) {
                view->ReselectBlocks(blocks);
            }
        }
    } reselect{GetView(), {}};
    if (reselect.view != nullptr) {
        reselect.view->GetSelectedBlocksInOrder(reselect.blocks);
    }
    {
        CXVMWriter writer(&form);
        // The writer refreshes the fields' occurrences inside an undo group and
        // takes them back when done, but the modified mark read while it runs
        // (the frame's title follows it during the progress dialog) would stay
        // set, and closing would ask to save changes nobody made. The mark is
        // read again once the form is as it was, also on failure.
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
    // Without a mail program (or one that cannot start) the PDF stays and the
    // message names it, so that it can be sent by hand.
    try {
        SendFormByMail(path);
    } catch (const KV::CCheckException& error) {
        // The file lies in a temporary folder: the user learns how long it
        // stays there to be sent by hand.
        KV::GenerateCheck(ErrMailNotHandedOver, error.MessageText(), path, mailedFileLifetimeHours());
    }
    // The folder stays, since the mail program may send the file long after it
    // started, even after exit; a start a day later removes it
    // (RemoveStaleDistributionFolders).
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
