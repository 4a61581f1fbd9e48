// The document: its form, pages, title and modified state; saving, opening,
// importing and publishing.
#include "VelmoraDoc.h"

#include "FormFile/FormChecker.h"

#include "MainFrame.h"
#include "SettingsShell.h"
#include "VelmoraApp.h"

#include "Form/Block.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormDocumentServices.h"
#include "FormFile/FormRepair.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"
#include "wex/App.h"
#include "wex/Window.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

using KV::CUnicodeString;

namespace {

const KV::CMessage MsgSaveDocument("MSG_SH_SAVE_DOCUMENT");
const KV::CMessage MsgFormStatePublished("MSG_VM_FORM_STATE_PUBLISHED");
const KV::CError ErrFormAlreadyPublished("ERR_VM_FORM_ALREADY_PUBLISHED");
const KV::CMessage MsgCheckFormNoErrors("MSG_VM_CHECKFORM_NO_ERRORS");
const KV::CMessage MsgHowToEditPublished("MSG_VM_HOW_TO_EDIT_PUBLISHED_FORM_DESCRIPTION");
const KV::CMessage MsgFormRepaired("MSG_VM_FORM_REPAIRED_AFTER_OPEN");
const KV::CMessage MsgFacesNotInstalled("MSG_VM_FORM_FACES_NOT_INSTALLED");
const KV::CMessage MsgCannotUnpublishSameName("MSG_VM_FORM_CANNOT_BE_UNPUBLISHED_WITH_SAME_FILENAME");
const KV::CError ErrDocCantOpenFile("ERR_SH_CANT_OPEN_FILE");
const KV::CError ErrExportWouldReplaceForm("ERR_VM_EXPORT_WOULD_REPLACE_FORM");
const KV::CMessage MsgSaveFolderNotWritable("MSG_VM_SAVE_FOLDER_NOT_WRITABLE");
const KV::CMessage MsgSaveFileReadOnly("MSG_VM_SAVE_FILE_READ_ONLY");
const KV::CMessage MsgSaveFileOfOtherUser("MSG_VM_SAVE_FILE_OF_OTHER_USER");
const KV::CMessage MsgFileChangedOnDisk("MSG_VM_FILE_CHANGED_ON_DISK");
const KV::CMessage MsgFileChangedToLink("MSG_VM_FILE_CHANGED_TO_LINK");
const KV::CMessage MsgUnfinishedSaveCopy("MSG_VM_UNFINISHED_SAVE_COPY");
const KV::CMessage MsgFormOpenElsewhere("MSG_VM_FORM_OPEN_ELSEWHERE");

IShellDialogs* shellDialogs = nullptr;
IFormChecker* formChecker = nullptr;
IStaticTextFitter* textFitter = nullptr;

// The owner of a form read only to prove a file readable: it shows nothing
// and gives the document's defaults.
class CProbeOwner : public IFormFileOwner {
public:
    explicit CProbeOwner(const CVelmoraDoc& document) : document(document) {}
    int GetCurrentPageIndex() const override { return 0; }
    void SelectPage(int, bool) override {}
    void OnFormChanged() override {}
    void RefreshPanes() override {}
    CEmptyPageDefaults GetEmptyPageDefaults() const override { return document.GetEmptyPageDefaults(); }

private:
    const CVelmoraDoc& document;
};

bool hasExtension(const CUnicodeString& filePath, const CUnicodeString& extension)
{
    // The extension is given with its leading dot.
    return QString(u'.' + KV::FileSystem::GetExt(filePath).ToQString())
               .compare(extension.ToQString(), Qt::CaseInsensitive) == 0;
}

CUnicodeString addExtIfNone(const CUnicodeString& filePath, const CUnicodeString& extension)
{
    if (filePath.IsEmpty() || extension.IsEmpty() || !KV::FileSystem::GetExt(filePath).IsEmpty()) {
        return filePath;
    }
    CUnicodeString result = filePath;
    result += extension;
    return result;
}

// The name of a file without its folder and extension.
CUnicodeString nameWithoutExt(const CUnicodeString& filePath)
{
    const QString name = KV::FileSystem::GetNameExt(filePath).ToQString();
    const int dot = name.lastIndexOf(u'.');
    return CUnicodeString::FromQString(dot > 0 ? name.left(dot) : name);
}

// A name the file system takes as one file name.
bool isValidFileName(const QString& name)
{
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") && name.size() <= 255 &&
        !name.contains(u'/') && !name.contains(QChar(0));
}

CUnicodeString formFolder(const CUnicodeString& filePath)
{
    const CUnicodeString folder = KV::FileSystem::GetDrivePath(filePath);
    return folder.IsEmpty() ? KV::FileSystem::GetCurrentDir() : folder;
}

// Why Save cannot write the file where it stands. The user is told every
// reason but a file that was never saved or has gone.
enum class ESaveRefusal { None, NoFile, ReadOnly, OtherUsers, Folder };

ESaveRefusal saveRefusal(const CUnicodeString& filePath)
{
    if (filePath.IsEmpty()) {
        return ESaveRefusal::NoFile;
    }
    // A file that no longer exists counts as not writable, so the user is
    // asked for a name rather than a file quietly recreated.
    const int attributes = KV::FileSystem::GetAttributes(filePath);
    if (attributes == -1) {
        return ESaveRefusal::NoFile;
    }
    if ((attributes & KV::FA_ReadOnly) != 0) {
        // Writable by its owner, who is someone else: another user's file.
        // Writable by no one: read-only, whoever owns it.
        const QFileInfo file(filePath.ToQString());
        const bool ownerWrites = (file.permissions() & QFileDevice::WriteOwner) != 0;
        return ownerWrites && file.ownerId() != ::geteuid() ? ESaveRefusal::OtherUsers : ESaveRefusal::ReadOnly;
    }
    // A writable file in a folder this user may not add to: the save puts a
    // new file there.
    return IsFolderWritable(formFolder(filePath)) ? ESaveRefusal::None : ESaveRefusal::Folder;
}

// Says why the form cannot be saved where it is, before the save dialog.
void tellSaveRefusal(ESaveRefusal refusal, const CUnicodeString& target)
{
    switch (refusal) {
    case ESaveRefusal::ReadOnly: ShowMessageBox(MsgSaveFileReadOnly, MB_OK | MB_ICONINFORMATION, target); break;
    case ESaveRefusal::OtherUsers: {
        const QString owner = QFileInfo(target.ToQString()).owner();
        ShowMessageBox(MsgSaveFileOfOtherUser, MB_OK | MB_ICONINFORMATION, target,
            CUnicodeString::FromQString(owner.isEmpty() ? QString::number(QFileInfo(target.ToQString()).ownerId()) : owner));
        break;
    }
    case ESaveRefusal::Folder:
        ShowMessageBox(MsgSaveFolderNotWritable, MB_OK | MB_ICONINFORMATION, target, formFolder(target));
        break;
    case ESaveRefusal::None:
    case ESaveRefusal::NoFile: break;
    }
}

// The lock files that tell running windows a form is open: in the user's
// runtime folder (never beside the form, whose folder may be read-only or
// shared), named by the form's real path and then by the window. Every
// window holds its own, so that the warning does not go with the window
// that opened the form first while others keep it open.
QString openLockPrefix(const QString& canonicalPath)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        return QString();
    }
    const QByteArray digest = QCryptographicHash::hash(QFile::encodeName(canonicalPath), QCryptographicHash::Sha256);
    return folder + QStringLiteral("/velmora-") + QString::fromLatin1(digest.toHex()) + QStringLiteral("-");
}

// Whether another window holds a lock of the form; the locks of windows that
// ended without closing the form are removed on the way.
bool openInOtherWindow(const QString& prefix)
{
    const QFileInfo start(prefix);
    const QDir folder = start.dir();
    bool held = false;
    for (const QString& name : folder.entryList({start.fileName() + QStringLiteral("*.lock")}, QDir::Files)) {
        QLockFile other(folder.filePath(name));
        other.setStaleLockTime(0);
        if (other.tryLock(0)) {
            other.unlock();
        } else if (other.error() == QLockFile::LockFailedError) {
            held = true;
        }
    }
    return held;
}

CVelmoraDoc*& currentDocument()
{
    static CVelmoraDoc* document = nullptr;
    return document;
}

// Asks whether to replace a file another program changed since the window
// read it; a name that is now a link says where the save would go.
int askReplaceChanged(const CUnicodeString& filePath)
{
    const QFileInfo name(filePath.ToQString());
    if (name.isSymLink()) {
        return ShowMessageBox(MsgFileChangedToLink, MB_YESNO | MB_ICONWARNING, KV::FileSystem::GetNameExt(filePath),
            CUnicodeString::FromQString(name.symLinkTarget()));
    }
    return ShowMessageBox(MsgFileChangedOnDisk, MB_YESNO | MB_ICONWARNING, KV::FileSystem::GetNameExt(filePath));
}

// The form to open: a save written in place that was stopped (a kill, a
// crash, a full disk) leaves the complete form it was saving beside the
// file as "<form>.saving" (a file of this user's), while the form itself
// may be torn. The user is told and may open that copy instead.
CUnicodeString formOrUnfinishedSaveCopy(const CUnicodeString& filePath)
{
    const CUnicodeString copy = filePath + u".saving";
    struct stat status {};
    if (::lstat(QFile::encodeName(copy.ToQString()).constData(), &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_uid == ::geteuid() &&
        ShowMessageBox(MsgUnfinishedSaveCopy, MB_YESNO | MB_ICONWARNING, KV::FileSystem::GetNameExt(filePath), copy) ==
            IDYES) {
        return copy;
    }
    return filePath;
}

void addToRecentFiles(const CUnicodeString& filePath)
{
    if (auto* app = dynamic_cast<CVelmoraApp*>(WEX::GetApp())) {
        app->AddToRecentFiles(filePath);
    }
}

} // namespace

void RegisterShellDialogs(IShellDialogs* dialogs)
{
    shellDialogs = dialogs;
}

IShellDialogs* GetShellDialogs()
{
    return shellDialogs;
}

void RegisterFormChecker(IFormChecker* checker)
{
    formChecker = checker;
}

IFormChecker* GetFormChecker()
{
    return formChecker;
}

void RegisterStaticTextFitter(IStaticTextFitter* fitter)
{
    textFitter = fitter;
}

IStaticTextFitter* GetStaticTextFitter()
{
    return textFitter;
}

CVelmoraDoc* GetVelmoraDoc()
{
    return currentDocument();
}

CVelmoraDoc::CVelmoraDoc() : templateStrings(CDocTemplateStrings::Load())
{
    form.SetOwner(this);
    title = templateStrings.GetDocTemplateString(1);
    if (currentDocument() == nullptr) {
        currentDocument() = this;
    }
}

CVelmoraDoc::~CVelmoraDoc()
{
    if (currentDocument() == this) {
        currentDocument() = nullptr;
    }
    forgetFileOnDisk();
    form.Clear();
}

// Windows ------------------------------------------------------------------------------------

void CVelmoraDoc::AttachFrame(CMainFrame& frame)
{
    KV_ASSERT(mainFrame == nullptr);
    mainFrame = &frame;
}

void CVelmoraDoc::AttachView(IDocumentView* newView)
{
    KV_ASSERT(view == nullptr && newView != nullptr);
    view = newView;
}

void CVelmoraDoc::DetachView(IDocumentView* oldView)
{
    if (view == oldView) {
        view = nullptr;
    }
}

void CVelmoraDoc::DetachPanes(IDocumentPanes* oldPanes)
{
    if (panes == oldPanes) {
        panes = nullptr;
    }
}

void CVelmoraDoc::AttachPanes(IDocumentPanes* newPanes)
{
    KV_ASSERT(panes == nullptr && newPanes != nullptr);
    panes = newPanes;
}

void CVelmoraDoc::updateFrameTitle()
{
    if (panes != nullptr) {
        panes->UpdateTitle();
    } else if (mainFrame != nullptr && mainFrame->IsWindow()) {
        CUnicodeString caption = title;
        if (IsModified()) {
            caption += u"*";
        }
        caption += u" - ";
        caption += WEX::WexGetAppTitle();
        mainFrame->SetWindowTextW(caption);
    }
}

void CVelmoraDoc::showFirstPage()
{
    if (view != nullptr) {
        view->ShowPage(0);
    }
    if (panes != nullptr) {
        panes->SetLayoutTreeDocument(this);
    }
}

// Owner of the form ---------------------------------------------------------------------------

void CVelmoraDoc::OnFormChanged()
{
    UpdateModified();
}

void CVelmoraDoc::RefreshPanes()
{
    if (panes != nullptr) {
        panes->SetLayoutTreeDocument(form.IsOpen() ? this : nullptr);
    }
}

CEmptyPageDefaults CVelmoraDoc::GetEmptyPageDefaults() const
{
    const CEmptyFormSettings& settings = *GetEmptyFormSettings();
    CEmptyPageDefaults defaults;
    if (settings.PaperWidth > 0 && settings.PaperHeight > 0) {
        defaults.paperSize = KV::CSize(settings.PaperWidth, settings.PaperHeight);
        defaults.margins = KV::CRect(settings.MarginLeft, settings.MarginTop,
            settings.PaperWidth - settings.MarginRight, settings.PaperHeight - settings.MarginBottom);
        defaults.colorMode = settings.ColorStyle;
        defaults.backgroundInsideMargins = settings.BackgroundFill;
        defaults.backgroundColor = CColorValue(settings.BackgroundGray, static_cast<COLORREF>(settings.BackgroundColor));
    }
    if (!settings.FontName.IsEmpty() && settings.FontSize > 0) {
        defaults.fontName = settings.FontName;
        defaults.fontSize = settings.FontSize;
    }
    return defaults;
}

// Title and state -------------------------------------------------------------------------------

void CVelmoraDoc::ResetToUntitled()
{
    SetTitle(templateStrings.GetDocTemplateString(1));
    path.Empty();
    forgetFileOnDisk();
}

void CVelmoraDoc::SetTitle(const CUnicodeString& text)
{
    title = text;
    if (form.IsOpen() && form.GetPageCount() > 0 && !form.GetPage(0)->GetPageDefId().IsEmpty()) {
        title += KV::SubstParam(CUnicodeString(u" (%1)"), MsgFormStatePublished.UnicodeStr());
    }
}

void CVelmoraDoc::UpdateTitleFromPath()
{
    path = form.GetPath();
    rememberFileOnDisk();
    // A form with its file is no longer new work.
    newWork = newWork && path.IsEmpty();
    SetTitle(KV::FileSystem::GetNameExt(path));
    UpdateModified();
}

void CVelmoraDoc::UpdateModified()
{
    modified = form.IsModified();
    updateFrameTitle();
}

void CVelmoraDoc::ResetUndo()
{
    form.ResetUndoStack();
    newWork = false;
    UpdateModified();
}

void CVelmoraDoc::MarkAsNewWork()
{
    newWork = form.IsOpen() && path.IsEmpty();
    updateFrameTitle();
}

// Forms and pages --------------------------------------------------------------------------------

void CVelmoraDoc::CloseForm()
{
    if (view != nullptr) {
        view->RefreshAll();
    }
    if (panes != nullptr) {
        panes->SetLayoutTreeDocument(nullptr);
        panes->ClearCheckResults();
    }
    form.Clear();
    forgetFileOnDisk();
    currentPage = 0;
    lastPrintFile.Empty();
    modified = false;
    newWork = false;
}

void CVelmoraDoc::forgetFileOnDisk()
{
    fileOnDisk = CFileOnDisk();
    openLock.reset();
    lockedFile.clear();
}

void CVelmoraDoc::rememberFileOnDisk()
{
    if (path.IsEmpty() || KV::TempFile::IsTempFile(path)) {
        forgetFileOnDisk();
        return;
    }
    fileOnDisk = CFileOnDisk();
    struct stat status {};
    if (::stat(QFile::encodeName(path.ToQString()).constData(), &status) == 0) {
        fileOnDisk.known = true;
        fileOnDisk.device = status.st_dev;
        fileOnDisk.node = status.st_ino;
        fileOnDisk.size = status.st_size;
        fileOnDisk.seconds = status.st_mtim.tv_sec;
        fileOnDisk.nanoseconds = status.st_mtim.tv_nsec;
    }
    const QString canonical = QFileInfo(path.ToQString()).canonicalFilePath();
    if (canonical == lockedFile) {
        return;
    }
    openLock.reset();
    lockedFile.clear();
    const QString prefix = canonical.isEmpty() ? QString() : openLockPrefix(canonical);
    if (prefix.isEmpty()) {
        return;
    }
    lockedFile = canonical;
    const bool elsewhere = openInOtherWindow(prefix);
    static int windows = 0;
    auto lock = std::make_unique<QLockFile>(
        prefix + QString::number(::getpid()) + u'-' + QString::number(++windows) + QStringLiteral(".lock"));
    // Held as long as the form is open, however long: only a lock whose
    // process has gone is stale.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        openLock = std::move(lock);
    }
    if (elsewhere) {
        ShowMessageBox(MsgFormOpenElsewhere, MB_OK | MB_ICONINFORMATION, KV::FileSystem::GetNameExt(path));
    }
}

bool CVelmoraDoc::changedOnDisk() const
{
    struct stat status {};
    if (!fileOnDisk.known || ::stat(QFile::encodeName(path.ToQString()).constData(), &status) != 0) {
        return false;
    }
    return status.st_dev != fileOnDisk.device || status.st_ino != fileOnDisk.node || status.st_size != fileOnDisk.size ||
        status.st_mtim.tv_sec != fileOnDisk.seconds || status.st_mtim.tv_nsec != fileOnDisk.nanoseconds;
}

void CVelmoraDoc::NewForm()
{
    form.New();
    currentPage = 0;
    lastPrintFile.Empty();
    ResetToUntitled();
    showFirstPage();
    UpdateModified();
    if (view != nullptr) {
        view->OnPageSelected();
    }
}

void CVelmoraDoc::NewForm(const CEmptyFormSettings& pageSettings)
{
    if (form.IsOpen()) {
        CloseForm();
    }
    NewForm();
    ApplyEmptyFormSettings(pageSettings);
    ResetUndo();
}

void CVelmoraDoc::RefuseUnlessFile(const CUnicodeString& filePath)
{
    // Before any reader opens it and reports it as a damaged form.
    struct stat status {};
    if (::stat(QFile::encodeName(filePath.ToQString()).constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
        KV::GenerateCheck(ErrDocCantOpenFile, filePath);
    }
}

void CVelmoraDoc::OpenFile(const CUnicodeString& filePath)
{
    RefuseUnlessFile(filePath);
    // The reader closes the open form only once the file has proved readable.
    if (hasExtension(filePath, u".xvm")) {
        ImportXvm(filePath, true);
    } else {
        OpenFormFile(false, filePath);
    }
}

void CVelmoraDoc::SelectPage(int index, bool force)
{
    KV_ASSERT(index >= 0 && index < form.GetPageCount());
    if (index == currentPage && !force) {
        return;
    }
    if (view != nullptr) {
        view->BeginNoRedraw();
    }
    currentPage = index;
    if (view != nullptr) {
        view->ShowPage(-1);
        view->ShowPage(index);
        view->EndNoRedraw();
        view->OnPageSelected();
    }
}

void CVelmoraDoc::InsertPage(int index)
{
    const CNewFormSettings settings = CurrentPageSettings();
    {
        // The page, its margins and its content are one undo step: undone
        // apart, the first Undo left a page without its title and anchors.
        CUndoGroupGuard group(form.GetUndoStack());
        const int inserted = form.InsertPage(index, false);
        SelectPage(inserted, true);
        KV_ASSERT(currentPage == inserted);
        ApplyPageSettings(settings.Page, inserted);
        ApplyPageContent(inserted, settings, true);
        group.End();
    }
    if (view != nullptr) {
        view->Repaint();
    }
    UpdateModified();
}

void CVelmoraDoc::AddPages(int count)
{
    if (count <= 0) {
        return;
    }
    const int previous = currentPage;
    for (int i = 0; i < count; ++i) {
        InsertPage(form.GetPageCount());
    }
    SelectPage(previous, false);
}

void CVelmoraDoc::ImportPage(const CUnicodeString& filePath, int index)
{
    const int inserted = form.ImportPageFromFile(index, filePath);
    SelectPage(inserted, true);
    KV_ASSERT(currentPage == inserted);
    if (view != nullptr) {
        view->Repaint();
    }
    UpdateModified();
    repairReadPages(inserted, inserted);
}

void CVelmoraDoc::MovePage(int from, int to)
{
    if (view != nullptr) {
        view->BeginNoRedraw();
    }
    form.MovePage(from, to, false);
    currentPage = to;
    if (view != nullptr) {
        view->ShowPage(-1);
        view->ShowPage(to);
        view->EndNoRedraw();
        view->OnPageSelected();
    }
}

void CVelmoraDoc::RemovePage(int index)
{
    KV_ASSERT(form.GetPageCount() > 1);
    form.RemovePage(index);
}

void CVelmoraDoc::CheckForm()
{
    KV::CArray<CFormLayout*> pages;
    for (int i = 0; i < form.GetPageCount(); ++i) {
        pages.Add(form.GetPage(i));
    }
    // Without a checker nothing was checked, and saying "no problems" would
    // claim a check that never ran.
    if (formChecker == nullptr) {
        return;
    }
    const KV::CArray<CFormCheckResult> results = formChecker->CheckForm(pages);
    if (!results.IsEmpty()) {
        if (panes != nullptr) {
            panes->ShowResultsPane(true);
            panes->SetCheckResults(results);
        }
        return;
    }
    if (panes != nullptr) {
        panes->ClearCheckResults();
    }
    ShowMessageBox(MsgCheckFormNoErrors, MB_OK | MB_ICONINFORMATION);
    if (panes != nullptr) {
        panes->ShowResultsPane(false);
    }
}

void CVelmoraDoc::RecheckFormIfShown()
{
    if (panes != nullptr && panes->IsResultsPaneShown()) {
        CheckForm();
    }
}

bool CVelmoraDoc::HasFieldBlocks() const
{
    for (int i = 0; i < form.GetPageCount(); ++i) {
        IBlocks* blocks = form.GetPage(i)->GetBlocks();
        for (int j = 0; j < blocks->GetCount(); ++j) {
            const int kind = blocks->GetAt(j)->GetBlockType();
            KV_ASSERT(kind >= 0 && kind <= 14);
            if (kind == BT_Checkmark || kind == BT_EntryField || kind == BT_DateField || kind == BT_DecimalField) {
                return true;
            }
        }
    }
    return false;
}

CUnicodeString CVelmoraDoc::GetTemplatesFolder() const
{
    CUnicodeString documents = GetShellSettings()->DialogFolders.DocumentsPath;
    if (documents.IsEmpty()) {
        documents = GetDocumentsFolder();
    }
    if (documents.IsEmpty()) {
        documents = KV::FileSystem::GetCurrentDir();
    }
    // Made only when a template is saved into it (EnsureTemplatesFolder):
    // looking for templates leaves no trace.
    return KV::FileSystem::MergeName(documents, u"Templates");
}

void CVelmoraDoc::EnsureTemplatesFolder(const CUnicodeString& templatePath) const
{
    const CUnicodeString folder = KV::FileSystem::GetDrivePath(templatePath);
    if (!folder.IsEmpty() && !KV::FileSystem::DirExists(folder)) {
        KV::FileSystem::CreateDir(folder);
    }
}

void CVelmoraDoc::ApplyPagePaperToPrinter(int index) const
{
    form.GetPage(index)->ApplyPaperToPrinter();
}

void CVelmoraDoc::IndexBlockField(IBlock* block, CFormFile* file)
{
    KV_ASSERT(block != nullptr && file != nullptr);
    file->OnBlockBound(block, KV::CheckCast<CShellBlock>(block)->GetFieldUid());
}

void CVelmoraDoc::UnindexBlockField(IBlock* block, const CUnicodeString& identifier, CFormFile* file)
{
    KV_ASSERT(block != nullptr && file != nullptr);
    file->OnBlockUnbound(block, identifier);
}

// Asking to save, saving ------------------------------------------------------------------------------

bool CVelmoraDoc::ConfirmSaveModified()
{
    if (!IsModified()) {
        return true;
    }
    switch (ShowMessageBox(MsgSaveDocument, MB_YESNOCANCEL | MB_ICONQUESTION, title)) {
    case IDYES: return Save();
    case IDNO: return true;
    default: return false;
    }
}

bool CVelmoraDoc::SaveModified()
{
    const bool goOn = ConfirmSaveModified();
    if (goOn) {
        CloseForm();
        if (panes != nullptr) {
            panes->ShowResultsPane(false);
        }
    }
    if (view != nullptr) {
        view->Repaint();
    }
    updateFrameTitle();
    return goOn;
}

CUnicodeString CVelmoraDoc::GetPathWithExtension() const
{
    return addExtIfNone(path, templateStrings.GetDocTemplateString(4));
}

CUnicodeString CVelmoraDoc::GetDefaultFileName() const
{
    QString name;
    if (form.IsOpen() && form.GetPageCount() > 0) {
        name = form.GetPage(0)->GetDefaultFileName().ToQString();
        while (name.startsWith(u'.')) {
            name.remove(0, 1);
        }
        while (name.endsWith(u'.')) {
            name.chop(1);
        }
    }
    if (!isValidFileName(name)) {
        return templateStrings.GetDocTemplateString(2);
    }
    return CUnicodeString::FromQString(name);
}

CUnicodeString CVelmoraDoc::GetFormTitle() const
{
    if (path.IsEmpty() || KV::TempFile::IsTempFile(path)) {
        return GetDefaultFileName();
    }
    CUnicodeString name = KV::FileSystem::GetName(path);
    const CUnicodeString extension = KV::FileSystem::GetExt(name);
    if (!extension.IsEmpty() && extension.Length() < name.Length() - 1) {
        name = name.Left(name.Length() - extension.Length() - 1);
    }
    return name.IsEmpty() ? GetDefaultFileName() : name;
}

void CVelmoraDoc::RefuseFormFileAsTarget(const CUnicodeString& target) const
{
    if (target.IsEmpty()) {
        return;
    }
    // Whatever name is typed, the open form's file is never an export's target:
    // a Yes to "replace" would write the export over the form.
    const QFileInfo targetInfo(target.ToQString());
    for (const CUnicodeString& own : {path, form.GetPath()}) {
        if (own.IsEmpty()) {
            continue;
        }
        const QFileInfo ownInfo(own.ToQString());
        const bool sameFile = targetInfo.exists() && ownInfo.exists()
            ? targetInfo.canonicalFilePath() == ownInfo.canonicalFilePath()
            : KV::FileSystem::CmpNames(target, own) == 0;
        if (sameFile) {
            KV::GenerateCheck(ErrExportWouldReplaceForm, target);
        }
    }
}

bool CVelmoraDoc::Save()
{
    WEX::CWaitCursor wait;
    CUnicodeString target = GetPathWithExtension();
    const ESaveRefusal refusal = saveRefusal(target);
    if (refusal != ESaveRefusal::None) {
        if (shellDialogs == nullptr) {
            return false;
        }
        tellSaveRefusal(refusal, target);
        const CUnicodeString extension = templateStrings.GetDocTemplateString(4);
        const CUnicodeString proposed =
            target.IsEmpty() ? addExtIfNone(GetDefaultFileName(), extension) : target;
        CUnicodeString chosen;
        int kind = SK_Form;
        if (!shellDialogs->RunSaveDialog(false, proposed, templateStrings.GetDocTemplateString(3), extension,
                GetTemplatesFolder(), chosen, kind)) {
            return false;
        }
        target = addExtIfNone(chosen, extension);
    }
    return SaveTo(target);
}

bool CVelmoraDoc::SaveTo(const CUnicodeString& filePath)
{
    // Nothing changed and the file is there: nothing to write. (A file that
    // has gone is written again.)
    if (!IsModified() && !form.IsModified() && KV::FileSystem::CmpNames(filePath, form.GetPath()) == 0 &&
        KV::FileSystem::FileExists(filePath)) {
        return true;
    }
    CheckFileNotReadOnly(filePath);
    // Another window or program saved the file since this window read it:
    // its changes would be lost without a word.
    if (KV::FileSystem::CmpNames(filePath, path) == 0 && changedOnDisk() && askReplaceChanged(filePath) != IDYES) {
        return false;
    }
    int shownPage = currentPage;
    KV::CPoint scroll;
    if (view != nullptr) {
        view->BeginNoRedraw();
        scroll = view->GetScrollPosition();
        if (panes != nullptr) {
            panes->SetLayoutTreeDocument(nullptr);
        }
        view->ShowPage(-1);
    }
    const bool saved = form.SaveAs(filePath);
    if (view != nullptr) {
        // The form is unchanged in memory whether or not the file was
        // written: the view gets its page back either way.
        view->ShowPage(shownPage);
        if (panes != nullptr) {
            panes->SetLayoutTreeDocument(this);
        }
        currentPage = shownPage;
        view->SetScrollPosition(scroll);
        view->EndNoRedraw();
    }
    if (saved) {
        UpdateTitleFromPath();
        // Only a file that was written is worth offering again.
        addToRecentFiles(filePath);
    }
    return saved;
}

bool CVelmoraDoc::SaveAsFormFile(const CUnicodeString& filePath)
{
    if (KV::FileSystem::CmpNames(filePath, form.GetPath()) != 0) {
        CheckCanWriteFile(filePath);
    }
    return SaveTo(filePath);
}

void CVelmoraDoc::SaveAsFormTemplate(const CUnicodeString& filePath)
{
    EnsureTemplatesFolder(filePath);
    form.SaveWithSourceFile(filePath, CUnicodeString());
}

void CVelmoraDoc::SavePageTemplate(const CUnicodeString& filePath)
{
    EnsureTemplatesFolder(filePath);
    form.SavePage(filePath, currentPage);
}

void CVelmoraDoc::OnFileSaveAs()
{
    if (shellDialogs == nullptr || !form.IsOpen()) {
        return;
    }
    const CUnicodeString extension = templateStrings.GetDocTemplateString(4);
    const CUnicodeString proposed = path.IsEmpty() ? addExtIfNone(GetDefaultFileName(), extension)
                                                   : KV::FileSystem::GetNameExt(path);
    CUnicodeString chosen;
    int kind = SK_Form;
    if (!shellDialogs->RunSaveDialog(true, proposed, templateStrings.GetDocTemplateString(3), extension,
            GetTemplatesFolder(), chosen, kind)) {
        return;
    }
    chosen = addExtIfNone(chosen, extension);
    try {
        switch (kind) {
        case SK_Form: SaveAsFormFile(chosen); break;
        case SK_FormTemplate: SaveAsFormTemplate(chosen); break;
        case SK_PageTemplate: SavePageTemplate(chosen); break;
        default: KV_ASSERT(false);
        }
    } catch (const KV::CUserException&) {
        // Ended silently: the user has been told.
    } catch (const KV::CCheckException& error) {
        ShowWarning(error);
    } catch (const KV::CFileException& error) {
        ShowWarning(error);
    }
}

// Opening ---------------------------------------------------------------------------------------------

bool CVelmoraDoc::ReadInPlaceOfForm(const std::function<void(CFormFile&)>& read)
{
    CProbeOwner owner(*this);
    CFormFile scratch;
    scratch.SetOwner(&owner);
    read(scratch);
    if (!scratch.IsOpen() || scratch.GetPageCount() == 0) {
        return false;
    }
    if (form.IsOpen()) {
        CloseForm();
    }
    form.TakeOpenedFrom(scratch);
    return true;
}

void CVelmoraDoc::OpenFormFile(bool asTemplate, const CUnicodeString& filePath)
{
    RefuseUnlessFile(filePath);
    const CUnicodeString opened = asTemplate ? filePath : formOrUnfinishedSaveCopy(filePath);
    // A damaged file must not cost the user the open form: the file is read
    // once, into a form of its own, and the open form goes only once that
    // read succeeded (its errors reach the caller with the form untouched).
    if (!ReadInPlaceOfForm([&](CFormFile& scratch) { scratch.Open(opened, asTemplate); })) {
        return;
    }
    currentPage = 0;
    showFirstPage();
    if (asTemplate) {
        // A template gives a new form: it stays unnamed until saved, so the
        // template itself is never written over.
        ResetToUntitled();
        UpdateModified();
    } else {
        UpdateTitleFromPath();
    }
    if (view != nullptr) {
        view->OnPageSelected();
    }
    repairReadPages(0, form.GetPageCount() - 1);
    tellFacesNotInstalled();
}

void CVelmoraDoc::repairReadPages(int first, int last)
{
    // The blocks shown are at most this many; a line counts the rest.
    constexpr int MaxBlocksNamed = 20;
    const KV::CArray<CRepairedBlock> repaired = RepairReadPages(form, first, last);
    if (repaired.IsEmpty()) {
        return;
    }
    UpdateModified();
    ShowMessageBox(MsgFormRepaired, MB_OK | MB_ICONINFORMATION, DescribeRepairedBlocks(form, repaired, MaxBlocksNamed));
}

// A form made on another machine may name faces this one lacks: the user is
// told once, at open, which and what they are drawn in; the form keeps them.
void CVelmoraDoc::tellFacesNotInstalled()
{
    const KV::CArray<CFaceStandIn> faces = FindFacesNotInstalled(form);
    if (!faces.IsEmpty()) {
        ShowMessageBox(MsgFacesNotInstalled, MB_OK | MB_ICONINFORMATION, DescribeFaceStandIns(faces));
    }
}

void CVelmoraDoc::ImportXvm(const CUnicodeString& filePath, bool confirm)
{
    RefuseUnlessFile(filePath);
    // As OpenFormFile: the open form stays until the file proved readable,
    // read once; the user has answered the reader's questions by then.
    if (!ReadInPlaceOfForm([&](CFormFile& scratch) { scratch.OpenXVM(filePath, confirm); })) {
        return;
    }
    currentPage = 0;
    showFirstPage();
    // The imported form is unnamed: the next save asks for a name, so the
    // XML file is never replaced by a native form file.
    ResetToUntitled();
    UpdateModified();
    if (view != nullptr) {
        view->OnPageSelected();
    }
    repairReadPages(0, form.GetPageCount() - 1);
    tellFacesNotInstalled();
}

bool CVelmoraDoc::OpenPath(const CUnicodeString& filePath)
{
    if (!KV::FileSystem::AccessFile(filePath)) {
        return false;
    }
    ResetToUntitled();
    OpenFormFile(false, filePath);
    return true;
}

// Publishing ---------------------------------------------------------------------------------------------

bool CVelmoraDoc::Publish()
{
    // A published form is refused before it is saved or touched.
    if (form.IsPublished()) {
        KV::GenerateCheck(ErrFormAlreadyPublished);
    }
    if (!Save()) {
        return false;
    }
    if (view != nullptr) {
        view->ClearBlocksFlag();
    }
    // The undo history goes only once the published form is stored: a save
    // that fails gives the form back as it was, edits and all.
    if (!form.Publish(false)) {
        return false;
    }
    modified = true;
    // Memory must not claim a publication the file does not hold: when the
    // second save fails, the identifiers go again and the form stays modified.
    auto withdraw = [this] {
        for (int i = 0; i < form.GetPageCount(); ++i) {
            form.GetPage(i)->SetPageDefId(CUnicodeString());
        }
        form.SetFormId(CUnicodeString());
        SetTitle(KV::FileSystem::GetNameExt(path).IsEmpty() ? templateStrings.GetDocTemplateString(1)
                                                             : KV::FileSystem::GetNameExt(path));
        modified = true;
        updateFrameTitle();
    };
    bool saved = false;
    try {
        saved = Save();
    } catch (...) {
        withdraw();
        throw;
    }
    if (!saved) {
        withdraw();
    } else {
        if (IUndoStack* stack = form.GetUndoStack()) {
            stack->Clear();
        }
        UpdateModified();
    }
    if (panes != nullptr) {
        panes->UpdatePropertiesPane();
    }
    return saved;
}

bool CVelmoraDoc::Unpublish()
{
    if (!form.Unpublish()) {
        return false;
    }
    UpdateModified();
    if (panes != nullptr) {
        panes->UpdatePropertiesPane();
    }
    return true;
}

CUnicodeString CVelmoraDoc::ProposeEditableCopyName(const CUnicodeString& formPath, const CUnicodeString& extension)
{
    CUnicodeString candidate = formPath;
    const CUnicodeString folder = KV::FileSystem::GetDrivePath(formPath);
    const CUnicodeString name = nameWithoutExt(formPath);
    for (int n = 1; KV::FileSystem::FileExists(candidate); ++n) {
        CUnicodeString file = name;
        file += u"_";
        file += KV::UnicodeStr(n);
        file += extension;
        candidate = KV::FileSystem::MergeName(folder, file);
    }
    return candidate;
}

bool CVelmoraDoc::OnEditPublishedForm()
{
    // Only a published form has an editable copy to make (the command is
    // disabled otherwise; a direct call does nothing).
    if (!form.IsOpen() || !form.IsPublished()) {
        return false;
    }
    ShowMessageBox(MsgHowToEditPublished, MB_OK);
    if (shellDialogs == nullptr) {
        return false;
    }
    const CUnicodeString extension = templateStrings.GetDocTemplateString(4);
    const CUnicodeString proposed = ProposeEditableCopyName(form.GetPath(), extension);
    CUnicodeString chosen;
    int kind = SK_Form;
    if (!shellDialogs->RunSaveDialog(false, proposed, templateStrings.GetDocTemplateString(3), extension,
            GetTemplatesFolder(), chosen, kind)) {
        return false;
    }
    chosen = addExtIfNone(chosen, extension);
    if (KV::FileSystem::CmpNames(chosen, form.GetPath()) == 0) {
        ShowMessageBox(MsgCannotUnpublishSameName, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // The copy is written first, unpublished; only when it was written does
    // the form in memory follow it. A failed save leaves the form published
    // and bound to the published file.
    KV::CArray<CUnicodeString> pageIds;
    for (int i = 0; i < form.GetPageCount(); ++i) {
        pageIds.Add(form.GetPage(i)->GetPageDefId());
    }
    if (!Unpublish()) {
        return false;
    }
    bool saved = false;
    try {
        saved = SaveAsFormFile(chosen);
    } catch (const KV::CUserException&) {
        saved = false;
    } catch (const KV::CCheckException& error) {
        ShowWarning(error);
        saved = false;
    }
    if (!saved) {
        for (int i = 0; i < form.GetPageCount(); ++i) {
            form.GetPage(i)->SetPageDefId(pageIds[i]);
        }
        UpdateTitleFromPath();
        if (panes != nullptr) {
            panes->UpdatePropertiesPane();
        }
    }
    return saved;
}
