#pragma once
// The roads of the PDF exports from the main frame (40430 "Export as PDF" and
// 40448, the second export through the PDF writer), shared with the form
// distribution: the name proposed for the file, the questions asked, and the
// run that hands the form's pages to the PDF writer through the page view.
#include "Export/Pdf/PDFExporter.h"
#include "Shared/ProgressIndicator.h"
#include "kv/String.h"

#include <memory>

class CMainFrame;
class CPdfExportSettings;
class CPdfFormButtonSettings;
class IPDFExporterCallback;

// The file-name part of the document's path without its extension; for a
// form never saved, the document's default file name.
KV::CUnicodeString GetDefaultExportName(CMainFrame& frame);
// That name with the export's own extension (given without its dot): an
// export never proposes the form's own file.
KV::CUnicodeString GetDefaultExportName(CMainFrame& frame, const KV::CUnicodeString& extension);
// The response buttons of the exported form, asked in the distribution's
// response dialog, which stores them. True unless the user cancelled.
bool AskResponseTypes(CMainFrame& frame, CPdfFormButtonSettings& responseSettings);
// The save dialog of the PDF export over the document's folder with the
// default name; it edits the export settings. True with the chosen path,
// false when cancelled.
bool AskPdfFileName(CMainFrame& frame, KV::CUnicodeString& path, CPdfExportSettings& pdfSettings);
// Writes the form to path through the page view, with a copy of the settings
// whose picture resolution is the shown page's resolution. A path that names
// the open form's file is refused before anything is written.
void RunPdfExport(CMainFrame& frame, const KV::CUnicodeString& path, const CPdfFormDescription& data,
    const CPdfExportSettings& pdfSettings, IPDFExporterCallback* callback);
// The response types of an export, copied from the shell's button settings.
CPdfResponseTypes CopyResponseTypes(const CPdfFormButtonSettings& settings);

// The progress dialog of one export command, when the program has them (the
// texts are message identifiers); closed when the command ends, whatever
// happened.
class CExportProgress {
public:
    CExportProgress(const char* caption, const char* comment, bool canCancel = true);
    ~CExportProgress();
    CExportProgress(const CExportProgress&) = delete;
    CExportProgress& operator=(const CExportProgress&) = delete;

    // Null without a registered progress dialog.
    IProgressDialog* Dialog() const { return dialog.get(); }
    void Close();

private:
    std::unique_ptr<IProgressDialog> dialog;
};
