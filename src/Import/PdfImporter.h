#pragma once
// The PDF importer: the pages of a PDF file become pages of blocks of the
// form shown in a page view. PDF page i becomes form page i; pages are added
// to the form when the PDF has more, and a form page takes the size and
// orientation of its PDF page (the crop box, turned by /Rotate). Each page is
// read into a page model and turned into blocks by a page converter
// (PdfPageConverter.h): group boxes, frames, separators, static texts,
// checkmarks and entry fields, made through the page's own block creation and
// bound to new fields of the form's data model.
//
// All or nothing: the import is one undo group on the form; an error takes
// the form back, pages included, to what it was before, then passes on.
//
// The shell's document (adding pages, showing a page) is reached through
// IPdfImportShell, which the shell registers at start-up: this library lies
// below the shell.
#include "Shared/ProgressIndicator.h"
#include "kv/Array.h"
#include "kv/String.h"

#include <memory>
#include <string>
#include <unordered_map>

class CBoxPageView;
class CFormFile;

// What the importer asks of the shell about the document a page view shows.
class IPdfImportShell {
public:
    virtual ~IPdfImportShell() = default;
    // The form the view shows; null when none is open.
    virtual CFormFile* GetForm(CBoxPageView& view) = 0;
    // Appends count pages at the end of the form as the user adds them, each
    // with the settings of the current page; the current page stays current.
    virtual void AddPages(CBoxPageView& view, int count) = 0;
    // Shows the form's page at the index in the view: the blocks made on a page
    // fit themselves through the presentations of the page shown.
    virtual void ShowPage(CBoxPageView& view, int index) = 0;
    // The index of the page shown.
    virtual int GetShownPage(CBoxPageView& view) = 0;
};
// Registers the shell (not owned; null withdraws it).
void RegisterPdfImportShell(IPdfImportShell* shell);
IPdfImportShell* GetPdfImportShell();

class CPdfImporter {
public:
    // The view must not be null (internal error). Gathers the installed font
    // families. A shell must be registered by the time Import runs.
    explicit CPdfImporter(CBoxPageView* view);
    ~CPdfImporter();
    CPdfImporter(const CPdfImporter&) = delete;
    CPdfImporter& operator=(const CPdfImporter&) = delete;

    // Imports the PDF file at path into the form shown in the view. Errors of
    // the PDF file are checked errors; the form is then as it was.
    void Import(const KV::CUnicodeString& path);

    CBoxPageView* GetView() const { return view; }
    // Sorted with CUnicodeString::Cmp, each once (PdfImportSupport.h).
    const KV::CArray<KV::CUnicodeString>& GetInstalledFamilies() const { return installedFamilies; }
    // For tests: the families the font matching chooses from.
    void SetInstalledFamilies(const KV::CArray<KV::CUnicodeString>& families);
    // The installed family of a PDF font name and its character collection
    // (Import::MatchFontFamily), each matched once per import: a page's runs
    // share a few fonts.
    const KV::CUnicodeString& MatchFamily(const KV::CString& pdfFontName, const KV::CString& collection = KV::CString());

    // Above this many elements in all, the import shows a progress dialog.
    static constexpr int ProgressThreshold = 1000;

private:
    void importPages(const KV::CUnicodeString& path, IPdfImportShell& shell, CFormFile& form);

    CBoxPageView* view;
    KV::CArray<KV::CUnicodeString> installedFamilies;
    std::unordered_map<std::string, KV::CUnicodeString> matchedFamilies;
};

// Closes the owner's progress dialog, when it holds one, and empties it.
void CloseImportProgressDialog(std::unique_ptr<IProgressDialog>& owner);
