#pragma once
// The one document of the application (CVelmoraDoc): the open form
// (CFormFile), the page shown, the title and the modified state, and the
// seven document template strings. Every page change goes through it so that
// the page view, the page tabs and the layout tree follow (IDocumentView,
// IDocumentPanes: the editing view and the main frame attach themselves).
//
// Saving, opening, importing and publishing decide names, questions and the
// order of steps here; the formats are the form file's. Saves write a
// temporary file beside the target and replace the target with it, so a
// failed save leaves the old file whole. A save over the window's own file
// asks first when another program changed that file since this window opened
// or last saved it; opening a form another running window holds open says so
// (a lock file in the user's runtime folder, taken over when its process has
// gone, removed at close).
//
// A new form is filled from a new-form settings record (NewFormContent.cpp):
// page settings, a filling sample, a title, the form identifier, the anchors
// and the requested elements flowing over as many pages as they need.
#include "DocTemplateStrings.h"
#include "DocumentServices.h"
#include "SettingsNewForm.h"
#include "ShellDocument.h"

#include "FormFile/FormFile.h"

#include <QString>

#include <functional>
#include <memory>
#include <random>

#include <sys/types.h>

class CShellBlock;
class QLockFile;

// Save As kinds.
constexpr int SK_Form = 0;
constexpr int SK_FormTemplate = 1;
constexpr int SK_PageTemplate = 2;

class CVelmoraDoc : public IShellDocument, public IFormFileOwner {
public:
    // The form closed, the strings loaded, the own new-form record read from
    // the settings.
    CVelmoraDoc();
    ~CVelmoraDoc() override;
    CVelmoraDoc(const CVelmoraDoc&) = delete;
    CVelmoraDoc& operator=(const CVelmoraDoc&) = delete;

    // IShellDocument -------------------------------------------------------------------
    void AttachFrame(CMainFrame& frame) override;
    // Opens the file (an ".xvm" file is imported); the foundation's errors go
    // to the caller.
    void OpenFile(const KV::CUnicodeString& path) override;
    bool IsFormOpen() const override { return form.IsOpen(); }
    // A new form whose pages take the page settings.
    void NewForm(const CEmptyFormSettings& pageSettings) override;
    // Asks to save changes (yes, no, cancel); true when the caller may go on,
    // and then the form is closed.
    bool SaveModified() override;
    // The same question and save, the form left open: false on Cancel or a
    // failed save.
    bool ConfirmSaveModified();

    // IFormFileOwner ---------------------------------------------------------------------
    int GetCurrentPageIndex() const override { return currentPage; }
    void SelectPage(int index, bool force) override;
    void OnFormChanged() override;
    void RefreshPanes() override;
    CEmptyPageDefaults GetEmptyPageDefaults() const override;

    // The document ----------------------------------------------------------------------
    virtual void CloseForm();
    // Title: template string 1; path: empty.
    virtual void ResetToUntitled();
    // False when the file cannot be accessed; else opens it as a form file.
    virtual bool OpenPath(const KV::CUnicodeString& path);
    virtual bool SaveTo(const KV::CUnicodeString& path);
    // Path := the form's; title := its file name.
    virtual void UpdateTitleFromPath();
    // Changed since the last save, or new work that no file holds yet
    // (MarkAsNewWork): Save stays enabled and closing asks.
    virtual bool IsModified() const { return modified || newWork; }
    // The form, made from the user's choices (the wizard, a template), counts
    // as unsaved until it is saved or closed, though nothing was changed
    // since it was made: losing it would lose the user's work. The plain
    // new forms are not marked, so the untouched empty form of the start
    // window closes without a question.
    void MarkAsNewWork();
    const CDocTemplateStrings& GetDocTemplateStrings() const { return templateStrings; }
    // A published form's title ends with the published state in brackets.
    virtual void SetTitle(const KV::CUnicodeString& text);
    virtual KV::CUnicodeString GetTitle() const { return title; }
    const KV::CUnicodeString& GetPath() const { return path; }

    // Once each, with a non-null window; a window that goes detaches itself.
    void AttachView(IDocumentView* newView);
    void AttachPanes(IDocumentPanes* newPanes);
    void DetachView(IDocumentView* oldView);
    void DetachPanes(IDocumentPanes* oldPanes);
    IDocumentView* GetView() const { return view; }
    IDocumentPanes* GetPanes() const { return panes; }
    CMainFrame* GetMainFrame() const { return mainFrame; }

    CFormFile& GetForm() { return form; }
    const CFormFile& GetForm() const { return form; }

    // A new form with one page, shown, untitled.
    void NewForm();
    void InsertPage(int index);
    void AddPages(int count);
    void ImportPage(const KV::CUnicodeString& filePath, int index);
    void MovePage(int from, int to);
    void RemovePage(int index);
    void UpdateModified();
    // The form as it is counts as saved: its undo history goes and it is no
    // longer new work.
    void ResetUndo();
    // Checks the form: the results pane shows what the checker found, or the
    // message that nothing was found.
    void CheckForm();
    void RecheckFormIfShown();
    bool HasFieldBlocks() const;
    // The documents folder plus "Templates"; it may not exist yet.
    KV::CUnicodeString GetTemplatesFolder() const;
    // Makes the folder of a template about to be saved when it is missing
    // (only its last level); failures raise the file error.
    void EnsureTemplatesFolder(const KV::CUnicodeString& templatePath) const;
    void ApplyPagePaperToPrinter(int index) const;

    // The blocks' data-model binding.
    void IndexBlockField(IBlock* block, CFormFile* file);
    void UnindexBlockField(IBlock* block, const KV::CUnicodeString& identifier, CFormFile* file);

    // Saving, opening, publishing ----------------------------------------------------------
    bool Save();
    bool SaveAsFormFile(const KV::CUnicodeString& filePath);
    void SaveAsFormTemplate(const KV::CUnicodeString& filePath);
    void SavePageTemplate(const KV::CUnicodeString& filePath);
    KV::CUnicodeString GetPathWithExtension() const;
    // The first page's title (dots trimmed at both ends) or template string
    // 2, without folder or extension.
    KV::CUnicodeString GetDefaultFileName() const;
    // The form's name as saving proposes it, without folder and extension:
    // the file's name, or for a form never saved (or held in a temporary
    // file) the default file name. The exports propose files of this name
    // and the exported PDF carries it as its title, so the two never differ.
    KV::CUnicodeString GetFormTitle() const;
    // The PDF file the user last printed the open form into (Print or Print
    // from Database), which both propose next; empty for a form not printed
    // to a file since it was opened.
    const KV::CUnicodeString& GetLastPrintFile() const { return lastPrintFile; }
    void SetLastPrintFile(const KV::CUnicodeString& file) { lastPrintFile = file; }
    // Raises "ERR_VM_EXPORT_WOULD_REPLACE_FORM" with the path when an export
    // would write there over the open form's own file (the same file under
    // any name: links are followed); any other path passes.
    void RefuseFormFileAsTarget(const KV::CUnicodeString& target) const;
    // Open a file in place of the open form, which is closed only once the
    // file has been read whole: a damaged file raises its error and leaves
    // the open form as it was, undo history and all. Declining the XML
    // reader's question leaves it too.
    void OpenFormFile(bool asTemplate, const KV::CUnicodeString& filePath);
    // Raises ERR_SH_CANT_OPEN_FILE unless the path names a file (or a link to
    // one): a folder, a FIFO, a device or a socket holds no form, and a FIFO
    // would wait for a writer. The readers' roads all begin here.
    static void RefuseUnlessFile(const KV::CUnicodeString& filePath);
    void ImportXvm(const KV::CUnicodeString& filePath, bool confirm);
    bool Publish();
    bool Unpublish();
    // Save As (40113) and the editable copy of a published form (40160).
    void OnFileSaveAs();
    bool OnEditPublishedForm();
    // form.ext, then form_1.ext, form_2.ext... beside it: the first that does not exist.
    static KV::CUnicodeString ProposeEditableCopyName(const KV::CUnicodeString& formPath,
        const KV::CUnicodeString& extension);

    // New form content (NewFormContent.cpp) ---------------------------------------------
    void CreateFromNewFormSettings(const CNewFormSettings& settings);
    void ApplyEmptyFormSettings(const CEmptyFormSettings& settings);
    void ApplyPageSettings(const CEmptyFormSettings& settings, int pageIndex);
    void ApplyPageContent(int pageIndex, const CNewFormSettings& content, bool commit);
    void PlaceElements(const CNewFormSettings& elements);
    CNewFormSettings CurrentPageSettings() const;
    // The filling sample of that number (within the page's colour style) on
    // the page, in one undo group.
    void ApplyFillingSample(int pageIndex, int sampleNumber);
    const CNewFormSettings& GetNewFormSettings() const { return newFormSettings; }
    // The filling samples the page commands offer (those of the shared
    // folder until replaced).
    void SetFillingSamples(const CFillingSamples& samples) { newFormSettings.FillingSamples = samples; }
    // The generator of the fifth anchor's place.
    void SeedRandom(unsigned seed) { random.seed(seed); }

private:
    // Reads once into a form of its own; when that gave an open form with
    // pages, the open form is closed and takes over what was read. Whether it
    // did; errors of the read reach the caller with the open form untouched.
    bool ReadInPlaceOfForm(const std::function<void(CFormFile&)>& read);
    // Mends what earlier versions left on the pages first to last that are
    // not published (RepairReadPages) as one undo step, and tells the user
    // which blocks changed; nothing when none needs it.
    void repairReadPages(int first, int last);
    void tellFacesNotInstalled();
    void showFirstPage();
    void updateFrameTitle();
    void createTitle(CFormLayout* page, const KV::CUnicodeString& text, KV::CRect& content);
    void createAnchors(CFormLayout* page, int anchorType, KV::CRect& content);
    void createIdentifier(CFormLayout* page, const CNewFormSettings& settings);
    void createFillingSample(CFormLayout* page, const CNewFormSettings& settings, KV::CRect& content);
// The caption of an added field, and its size once named.
void addElementCaption(CFormLayout* page, IBlock* block);
void fitElementCaption(CFormLayout* page, IBlock* block, int gap);
    void nameElement(CFormLayout* page, IBlock* block, const KV::CUnicodeString& name);
    int randomBelow(int bound);
    // Notes the form's file as it now stands on the disk and holds its lock;
    // forgets both when the form has no file.
    void rememberFileOnDisk();
    void forgetFileOnDisk();
    // Whether another program changed the form's file since it was noted.
    bool changedOnDisk() const;

    // The form's file as this window last read or wrote it.
    struct CFileOnDisk {
        bool known = false;
        dev_t device = 0;
        ino_t node = 0;
        off_t size = 0;
        time_t seconds = 0;
        long nanoseconds = 0;
    };
    CFileOnDisk fileOnDisk;
    std::unique_ptr<QLockFile> openLock;
    QString lockedFile; // the file the lock (held or found held) is about

    CFormFile form;
    int currentPage = 0;
    KV::CUnicodeString path;
    KV::CUnicodeString lastPrintFile;
    bool modified = false;
    bool newWork = false;
    KV::CUnicodeString title;
    CNewFormSettings newFormSettings;
    CDocTemplateStrings templateStrings;
    IDocumentView* view = nullptr;
    IDocumentPanes* panes = nullptr;
    CMainFrame* mainFrame = nullptr;
    std::minstd_rand random;
};

// The document the application made, null when it made another or none.
CVelmoraDoc* GetVelmoraDoc();

// Anchor metrics of a page for an anchor type, in dots: the inner size (the
// mark) and the outer size (the block).
struct CAnchorMetrics {
    int inner = 0;
    int outer = 0;
};
CAnchorMetrics GetAnchorMetrics(CFormLayout* page, int anchorType);

// The place of the fifth anchor in its band [low, high] (dots): a value that
// lies outside every forbidden span [x, y] (both ends included), drawn from the
// generator; false when the band is empty or every value is forbidden.
bool PickFreeCoordinate(int low, int high, const KV::CArray<KV::CPoint>& forbidden, std::minstd_rand& random,
    int& value);
