#pragma once
// What the document and the application commands ask of the windows and
// libraries that come later: the page view and the main frame's panes, the
// file dialogs, the start window, the new-form wizard, the options sheet, the
// form checker and the presentation that fits a static text to its text. The
// document attaches the view and panes it is given; the other services are
// registered at start-up by the libraries that provide them (tests register
// doubles). Until one is registered, the command that needs it does nothing
// and answers "cancelled" (a dialog) or "no results" (the checker), and the
// title keeps the size it was created with.
#include "kv/Array.h"
#include "kv/Geometry.h"
#include "kv/String.h"
#include "win/Windows.h"

class CFormCheckResult;
class CFormLayout;
class CPdfExportSettings;
class CPdfFormButtonSettings;
class CPdfFormDistributionSettings;
class CVelmoraView;
class CNewFormSettings;
class CVelmoraDoc;
class IBlock;
class CVelmoraApp;

// The page view as the document drives it.
class IDocumentView {
public:
    virtual ~IDocumentView() = default;
    // Drawing is suspended while brackets are open; they nest.
    virtual void BeginNoRedraw() = 0;
    virtual void EndNoRedraw() = 0;
    // Shows the page of the form at the index; -1 drops the page shown.
    virtual void ShowPage(int index) = 0;
    // Default tool, no page, empty tree and page tabs.
    virtual void RefreshAll() = 0;
    // The page tabs follow the current page.
    virtual void OnPageSelected() = 0;
    virtual void Repaint() = 0;
    virtual KV::CPoint GetScrollPosition() const = 0;
    virtual void SetScrollPosition(const KV::CPoint& position) = 0;
    // Whether a text is edited in place; ending the edit answers whether one was.
    virtual bool IsInPlaceEditing() const = 0;
    virtual bool EndInPlaceEditing() = 0;
    // Clears the per-block mark of the shown page (the checker's marks).
    virtual void ClearBlocksFlag() = 0;
    virtual bool IsPreviewMode() const = 0;
};

// The main frame's panes and title as the document drives them.
class IDocumentPanes {
public:
    virtual ~IDocumentPanes() = default;
    // Fills the layout tree for the document (null empties it).
    virtual void SetLayoutTreeDocument(CVelmoraDoc* document) = 0;
    virtual void ShowResultsPane(bool show) = 0;
    virtual bool IsResultsPaneShown() const = 0;
    // The form check's findings (FormFile/FormChecker.h) in the results pane;
    // they hold their blocks, so a block deleted since is known as gone.
    virtual void SetCheckResults(const KV::CArray<CFormCheckResult>& results) = 0;
    virtual void ClearCheckResults() = 0;
    // The page at the index was deleted: its findings go, those of later
    // pages move up by one.
    virtual void OnCheckedPageRemoved(int pageIndex) = 0;
    virtual void UpdatePropertiesPane() = 0;
    // The frame's caption follows the document's title and modified state.
    virtual void UpdateTitle() = 0;
    // Makes the page view the active pane.
    virtual void ActivateViewPane() = 0;
};

// The shell's dialogs (the dialogs library registers them).
class IShellDialogs {
public:
    virtual ~IShellDialogs() = default;
    // The open dialog of form files: the filter name and extension (with its
    // dot), starting in the folder; false when cancelled.
    virtual bool RunOpenFileDialog(const KV::CUnicodeString& filterName, const KV::CUnicodeString& extension,
        const KV::CUnicodeString& folder, KV::CUnicodeString& path) = 0;
    // The save dialog, starting from the proposed path. With chooseKind the
    // user also picks the kind: 0 form, 1 form template, 2 page template (the
    // templates folder is offered for 1 and 2). False when cancelled.
    virtual bool RunSaveDialog(bool chooseKind, const KV::CUnicodeString& proposed,
        const KV::CUnicodeString& filterName, const KV::CUnicodeString& extension,
        const KV::CUnicodeString& templatesFolder, KV::CUnicodeString& path, int& kind) = 0;
    // The open dialog of templates in the folder: form templates (".dtf")
    // with formTemplate, else page templates (".ptf"); false when cancelled.
    virtual bool RunOpenTemplateDialog(bool formTemplate, const KV::CUnicodeString& folder,
        KV::CUnicodeString& path) = 0;
    // The new-form wizard over the record; true when it ended with Finish.
    virtual bool RunNewFormWizard(CNewFormSettings& settings) = 0;
    // The options sheet opening on the page; true unless cancelled, with the
    // page that was active.
    virtual bool RunOptions(int& page) = 0;
    // The start window, modal.
    virtual void RunStartWindow(CVelmoraApp& app) = 0;
    // The question whether to publish a form with check results; true to publish.
    virtual bool RunPublishWithWarnings() = 0;

    // The dialogs below came later than the ones above; until the dialogs
    // library answers one, it counts as cancelled.

    // The save dialog of a PDF export in the folder with the proposed file
    // name; its options button edits the export settings. False when cancelled.
    virtual bool RunSavePdfFormDialog(const KV::CUnicodeString& folder, const KV::CUnicodeString& fileName,
        CPdfExportSettings& settings, KV::CUnicodeString& path)
    {
        return false;
    }
    // The save dialog of a page image export over the view: colour type 0
    // black-and-white, 1 grey, 2 colour; with colorSeparation the separated
    // formats are offered. Answers the path, the chosen format's id and whether
    // all pages go into one file. False when cancelled.
    virtual bool RunSaveImageDialog(CVelmoraView& view, const KV::CUnicodeString& fileName, int colorType,
        bool colorSeparation, KV::CUnicodeString& path, int& formatId, bool& allPagesInOneFile)
    {
        return false;
    }
    // The save dialog of an export titled with the caption, starting from the
    // proposed path, with one file type (filter name and extension). False
    // when cancelled. Without a dialog of its own, the save dialog above
    // without the choice of kind.
    virtual bool RunExportSaveDialog(const KV::CUnicodeString& caption, const KV::CUnicodeString& proposed,
        const KV::CUnicodeString& filterName, const KV::CUnicodeString& extension, KV::CUnicodeString& path)
    {
        int kind = 0;
        return RunSaveDialog(false, proposed, filterName, extension, KV::CUnicodeString(), path, kind);
    }
    // The save dialog of the XML form description for the document's path.
    // False when cancelled.
    virtual bool RunSaveXmlDialog(const KV::CUnicodeString& documentPath, KV::CUnicodeString& path)
    {
        return false;
    }
    // The form properties of the document, modal over the parent window; true
    // when it ended with OK.
    virtual bool RunFormPropertiesDialog(HWND parent, CVelmoraDoc& document)
    {
        return false;
    }
    // A folder chosen under the prompt, starting in folder, modal over the
    // parent window. False when cancelled.
    virtual bool RunFolderDialog(HWND parent, const KV::CUnicodeString& folder, const KV::CUnicodeString& prompt,
        KV::CUnicodeString& path)
    {
        return false;
    }
    // The PDF export options over the record, modal over the parent window;
    // the record changes only when it ends with OK (then true).
    virtual bool RunExportPdfOptionsDialog(CPdfExportSettings& settings, HWND parent)
    {
        return false;
    }
    // The distribution wizard over the shell's response and send settings and
    // the PDF file name (which it may change); true when it ended with Finish.
    virtual bool RunDistributionWizard(CPdfFormButtonSettings& responseSettings,
        CPdfFormDistributionSettings& sendSettings, KV::CUnicodeString& pdfFileName)
    {
        return false;
    }
    // The response buttons before a PDF export, modal over the parent window;
    // true when confirmed and stored.
    virtual bool RunDistributionResponseDialog(HWND parent, CPdfFormButtonSettings& settings)
    {
        return false;
    }
};
// Registers the dialogs (not owned; null withdraws them).
void RegisterShellDialogs(IShellDialogs* dialogs);
IShellDialogs* GetShellDialogs();

// The form checker: the results of checking the pages (empty: no findings).
class IFormChecker {
public:
    virtual ~IFormChecker() = default;
    virtual KV::CArray<CFormCheckResult> CheckForm(const KV::CArray<CFormLayout*>& pages) = 0;
};
void RegisterFormChecker(IFormChecker* checker);
IFormChecker* GetFormChecker();

// The static text presentation's fitting of a block to its laid-out text:
// without wrapping the block takes the text's width and height; with wrapping
// it keeps its width and takes the height the text needs. Undoable.
class IStaticTextFitter {
public:
    virtual ~IStaticTextFitter() = default;
    virtual void FitToText(IBlock* block) = 0;
};
void RegisterStaticTextFitter(IStaticTextFitter* fitter);
IStaticTextFitter* GetStaticTextFitter();
