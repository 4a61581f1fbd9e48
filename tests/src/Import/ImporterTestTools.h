#pragma once
// Tools of the importer's tests: a form shown in a page view, the shell's part
// over them, a recording progress dialog, PDF files of blank pages made by the
// qpdf tool, and page models filled by hand that the importer reads in place
// of the library-backed ones.
#include "../FormFile/FormFileTestTools.h"
#include "PdfTestFixtures.h"

#include "Form/Blocks/BlockKinds.h"
#include "Form/ShellLayout.h"
#include "Import/PdfAuxData.h"
#include "Import/PdfImporter.h"
#include "Import/PdfPageConverter.h"
#include "Layout/BoxPageView.h"
#include "Layout/FormPresentations.h"
#include "Layout/PageViewSettings.h"
#include "Shared/ProgressIndicator.h"
#include "wex/Window.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace importertest {

using Import::TDocumentPathSegment;

// A page view that shows the form's presentations.
class CImportView : public CBoxPageView {
public:
    void RebuildPresentations() override { SetPresentations(new CFormPresentations(GetLayout()->GetBlocks(), this)); }
};

// The shell's document over the test's form and view.
class CShellDouble : public IPdfImportShell {
public:
    CFormFile* GetForm(CBoxPageView&) override { return form; }
    void AddPages(CBoxPageView&, int count) override
    {
        for (int i = 0; i < count; ++i) {
            form->InsertPage(form->GetPageCount(), false);
        }
    }
    void ShowPage(CBoxPageView&, int index) override
    {
        shown = index;
        view->SetLayout(form->GetPage(index));
    }
    int GetShownPage(CBoxPageView&) override { return shown; }

    CFormFile* form = nullptr;
    CImportView* view = nullptr;
    int shown = 0;
};

// Progress dialogs as records.
class CProgressDouble : public IProgressDialogFactory {
public:
    struct CDialog {
        std::string caption;
        std::string comment;
        bool canCancel = true;
        int range = 0;
        int position = 0;
        bool closed = false;
    };
    class CDialogDouble : public IProgressDialog {
    public:
        CDialogDouble(CProgressDouble& owner, int index) : owner(owner), index(index) {}
        ~CDialogDouble() override { Close(); }
        int GetRange() const override { return record().range; }
        void SetRange(int range) override { record().range = range; }
        void SetPosition(int position) override { record().position = position; }
        int GetPosition() const override { return record().position; }
        void Close() override { record().closed = true; }
        void SetText(const KV::CUnicodeString&) override {}
        void NextHalfStage() override {}

    private:
        CDialog& record() const { return owner.dialogs[static_cast<std::size_t>(index)]; }
        CProgressDouble& owner;
        int index;
    };
    std::unique_ptr<IProgressDialog> CreateProgressDialog(
        const KV::CUnicodeString& caption, const KV::CUnicodeString& comment, bool canCancel) override
    {
        dialogs.push_back(CDialog{caption.ToUtf8(), comment.ToUtf8(), canCancel});
        return std::make_unique<CDialogDouble>(*this, static_cast<int>(dialogs.size()) - 1);
    }
    std::vector<CDialog> dialogs;
};

struct CViewSettings : IPageViewSettingsSource {
    CPageViewSettings values;
    CPageViewSettings GetPageViewSettings() const override { return values; }
};

// Segments of paths in dots.
inline TDocumentPathSegment Move(int x, int y)
{
    return TDocumentPathSegment{Import::DSK_MoveTo, x, y};
}
inline TDocumentPathSegment Line(int x, int y)
{
    return TDocumentPathSegment{Import::DSK_LineTo, x, y};
}
// A curve ending at (x, y), its control points just before it.
inline TDocumentPathSegment Curve(int x, int y)
{
    return TDocumentPathSegment{Import::DSK_CurveTo, x - 50, y - 80, x - 20, y - 30, x, y};
}
inline TDocumentPathSegment Rect(const KV::CRect& rect)
{
    return TDocumentPathSegment{Import::DSK_Rectangle, rect.left, rect.top, rect.right, rect.bottom};
}

// A path with its paint bits, line width in dots and colours.
// A new object: the page model that it is added to holds it.
inline Import::CPdfDocumentVectorImageImpl* PathImage(std::uint32_t bits, const Import::rational64& width,
    const std::vector<TDocumentPathSegment>& segments, std::int32_t stroke = 0, std::int32_t fill = -1)
{
    KV::CArray<TDocumentPathSegment> array;
    for (const TDocumentPathSegment& segment : segments) {
        array.Add(segment);
    }
    KV::CPtr<Import::IDocumentGrState> state(new Import::CDocumentGrStateImpl(width, stroke, fill));
    return new Import::CPdfDocumentVectorImageImpl(bits, state.Ptr(), std::move(array));
}

// A run of the font at the size in dots, filled in the colour.
inline KV::CPtr<Import::IDocumentTextRun> TextRun(const KV::CRect& rect, const char* font, const Import::rational64& size,
    const char16_t* text, std::int32_t fill = 0)
{
    KV::CPtr<Import::IDocumentFont> named(new Import::CDocumentFontValues(KV::CString(font)));
    KV::CPtr<Import::IDocumentGrState> state(new Import::CDocumentGrStateImpl(1, fill, fill));
    return KV::CPtr<Import::IDocumentTextRun>(
        new Import::CDocumentTextRunValues(rect, named.Ptr(), size, state.Ptr(), KV::CUnicodeString(text)));
}

// A new object, as PathImage.
inline Import::CDocumentTextBlockValues* TextBlock(const std::vector<KV::CPtr<Import::IDocumentTextRun>>& runs)
{
    auto* block = new Import::CDocumentTextBlockValues();
    for (const KV::CPtr<Import::IDocumentTextRun>& run : runs) {
        block->AddRun(run.Ptr());
    }
    return block;
}

// A PDF file of blank pages of the media box (in points), each with /Rotate,
// made by qpdf once per kind.
inline KV::CUnicodeString MakePdf(int pages, const char* mediaBox = "0 0 612 792", int rotate = 0)
{
    static std::map<std::string, QString> made;
    const std::string key = std::to_string(pages) + " " + mediaBox + " " + std::to_string(rotate);
    if (made.count(key) == 0) {
        QByteArray source = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
        QByteArray kids;
        QByteArray objects;
        for (int i = 0; i < pages; ++i) {
            kids += QByteArray::number(3 + i) + " 0 R ";
            objects += QByteArray::number(3 + i) + " 0 obj << /Type /Page /Parent 2 0 R /Rotate " +
                QByteArray::number(rotate) + " >> endobj\n";
        }
        source += "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) +
            " /MediaBox [" + QByteArray(mediaBox) + "] >> endobj\n" + objects + "trailer << /Root 1 0 R >>\n%%EOF\n";
        const QString folder = ImportTestFixtures::Fixtures::Get().Folder();
        const QString name = QStringLiteral("blank-%1.pdf").arg(made.size());
        ImportTestFixtures::WriteAll(folder + QStringLiteral("/source-") + name, source);
        ImportTestFixtures::RunQpdf({QStringLiteral("--static-id"), folder + QStringLiteral("/source-") + name,
            folder + QStringLiteral("/") + name});
        made[key] = folder + QStringLiteral("/") + name;
    }
    return ImportTestFixtures::Wide(made[key]);
}

// A new form shown in a page view, the shell and the progress dialogs
// registered, and page models by page index: pages not given are empty.
struct ImporterFixture : formtest::FormFixture {
    ImporterFixture()
    {
        RegisterPageViewSettings(&viewSettings);
        RegisterPdfImportShell(&shell);
        RegisterProgressDialogFactory(&progress);
        parent.CreateEx(0, WEX::RegisterWindowClass(0).Ptr(), u"", WS_POPUP, RECT{0, 0, 1000, 800}, nullptr, 0);
        view.Create(parent, RECT{0, 0, 1000, 800});
        shell.form = &form;
        shell.view = &view;
        ResetForm();
        SetPageModelBuilder([this](Import::CPDFDocumentHolder*, int pageIndex, int, const KV::CRect& clip) {
            clips.push_back(clip);
            if (pageIndex == failAt && ++builds[pageIndex] == 2) {
                KV::GenerateCheck(KV::CError("ERR_EN_BAD_PDF_OBJECT"));
            }
            return KV::CPtr<Import::CPdfDocumentAuxDataImpl>(&Page(pageIndex));
        });
    }
    ~ImporterFixture() override
    {
        SetPageModelBuilder({});
        view.ClearLayout();
        RegisterProgressDialogFactory(nullptr);
        RegisterPdfImportShell(nullptr);
        RegisterPageViewSettings(nullptr);
    }

    // A new form with one page, shown; no page models.
    void ResetForm()
    {
        view.ClearLayout();
        if (form.IsOpen()) {
            form.Clear();
        }
        form.New();
        shell.shown = 0;
        view.SetLayout(form.GetPage(0));
        models.clear();
        builds.clear();
        clips.clear();
    }
    Import::CDocumentAuxDataValues& Page(int index)
    {
        KV::CPtr<Import::CDocumentAuxDataValues>& model = models[index];
        if (model == nullptr) {
            model = new Import::CDocumentAuxDataValues();
        }
        return *model;
    }
    void Import(const KV::CUnicodeString& path)
    {
        CPdfImporter importer(&view);
        KV::CArray<KV::CUnicodeString> families;
        for (const char16_t* name : {u"Arial", u"Arial Black", u"Courier New", u"Times New Roman"}) {
            families.Add(KV::CUnicodeString(name));
        }
        importer.SetInstalledFamilies(families);
        importer.Import(path);
    }
    // The blocks of the kind on the page, in list order.
    std::vector<CShellBlock*> Blocks(int pageIndex, int kind) const
    {
        std::vector<CShellBlock*> found;
        IBlocks* blocks = form.GetPage(pageIndex)->GetBlocks();
        for (int i = 0; i < blocks->GetCount(); ++i) {
            if (blocks->GetAt(i)->GetBlockType() == kind) {
                found.push_back(KV::CheckCast<CShellBlock>(blocks->GetAt(i)));
            }
        }
        return found;
    }

    CViewSettings viewSettings;
    CShellDouble shell;
    CProgressDouble progress;
    WEX::CWindow parent;
    CImportView view;
    std::map<int, KV::CPtr<Import::CDocumentAuxDataValues>> models;
    std::map<int, int> builds;
    std::vector<KV::CRect> clips;
    int failAt = -1;
};

} // namespace importertest
