#pragma once
// Printing the open form: CPrintDoc runs one print job over the window
// library's print session. The dialog offers the pages of the form; each
// printed page goes on its own paper and orientation and is drawn by the page
// view at the printer's scale from the paper's edge. The selection choice
// prints the page the view shows, on that page's paper.
//
// One object per print command, on the stack. While it lives it receives the
// pages' paper choices (the application's print device mode, which it passes
// on); the page the view shows and its redraw are the same before and after.
#include "Form/ShellLayout.h"
#include "wex/PrintSession.h"

class CMainFrame;
class CVelmoraDoc;
class CVelmoraView;
namespace WEX {
class CWindow;
}

class CPrintDoc : public WEX::CPrintSession, public IPrintDeviceMode {
public:
    // window: the page view, or the main frame (command 40186); it owns the
    // dialog and leads to the page view.
    explicit CPrintDoc(WEX::CWindow* window);
    ~CPrintDoc() override;

    // IPrintDeviceMode: the paper of the page that starts next.
    void SetPrintDeviceMode(int landscape, int paperId) override;

    bool IsSelectionOnly() const { return selectionOnly; }

protected:
    bool PreparePrinting(bool showDialog) override;
    bool StartPage(HDC dc) override;
    void PrintPage(HDC dc) override;

private:
    CVelmoraView* view() const;
    void drawPage(HDC dc);

    WEX::CWindow* window;
    int page = 0;
    bool selectionOnly = false;
    bool done = false;
    QPageLayout pageMode;
};

// The paper (1 Letter, 2 Legal, 3 A3, 4 A4, 5 A5; another keeps the size) and
// orientation (1 landscape) of a print device mode applied to a page layout.
void ApplyPrintDeviceModeToLayout(QPageLayout& layout, int landscape, int paperId);

// The PDF file that printing to a file proposes: the file the form was last
// printed into (also in an earlier run of the program, for a saved form),
// else the form's name followed by "-print.pdf", in the form's folder (the
// documents folder for a form never saved). The name of its own is never
// the name the PDF export proposes, so that one Yes to "replace" cannot put
// a printed copy over the exported fillable form.
KV::CUnicodeString GetDefaultPrintFile(CMainFrame& frame);
// Keeps the file the open form was just printed into, for the form and, when
// the form is saved, in the shell settings for later runs.
void RememberPrintFile(CVelmoraDoc& document, const KV::CUnicodeString& file);
