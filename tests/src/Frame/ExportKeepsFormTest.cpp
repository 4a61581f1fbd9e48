// Every export command of the File menu, run through the frame's command
// routing on a published, saved form with blocks selected: an export writes
// files and changes nothing of the form, so the selection stays as it was,
// the undo stack stays empty and the form (and the frame's title) stays
// unmodified.
#include "ShellEditingFixture.h"

#include "Export/Pdf/PDFExportSettings.h"
#include "Frame/DocumentServices.h"
#include "Frame/SettingsShell.h"
#include "Layout/XvmPictureSource.h"
#include "Shared/ProgressIndicator.h"
#include "image/ImageLibrary.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace exportkeepsformtest {

using KV::CUnicodeString;

// Every save and folder dialog answers a path in the test's folder.
class CAnsweringDialogs : public IShellDialogs {
public:
    explicit CAnsweringDialogs(QString folder) : folder(std::move(folder)) { RegisterShellDialogs(this); }
    ~CAnsweringDialogs() override { RegisterShellDialogs(nullptr); }
    CAnsweringDialogs(const CAnsweringDialogs&) = delete;
    CAnsweringDialogs& operator=(const CAnsweringDialogs&) = delete;

    bool RunOpenFileDialog(const CUnicodeString&, const CUnicodeString&, const CUnicodeString&, CUnicodeString&) override
    {
        return false;
    }
    bool RunSaveDialog(bool, const CUnicodeString&, const CUnicodeString&, const CUnicodeString& extension,
        const CUnicodeString&, CUnicodeString& path, int& kind) override
    {
        path = in(QStringLiteral("out") + extension.ToQString());
        kind = 0;
        return true;
    }
    bool RunOpenTemplateDialog(bool, const CUnicodeString&, CUnicodeString&) override { return false; }
    bool RunNewFormWizard(CNewFormSettings&) override { return false; }
    bool RunOptions(int&) override { return false; }
    void RunStartWindow(CVelmoraApp&) override {}
    bool RunPublishWithWarnings() override { return true; }
    bool RunSavePdfFormDialog(const CUnicodeString&, const CUnicodeString&, CPdfExportSettings&,
        CUnicodeString& path) override
    {
        path = in(QStringLiteral("out.pdf"));
        return true;
    }
    bool RunSaveImageDialog(CVelmoraView&, const CUnicodeString&, int, bool, CUnicodeString& path, int& formatId,
        bool& allPagesInOneFile) override
    {
        path = in(QStringLiteral("out.png"));
        formatId = 14; // PNG in colour
        allPagesInOneFile = true;
        return true;
    }
    bool RunSaveXmlDialog(const CUnicodeString&, CUnicodeString& path) override
    {
        path = in(QStringLiteral("out.xvm"));
        return true;
    }
    bool RunFolderDialog(HWND, const CUnicodeString&, const CUnicodeString&, CUnicodeString& path) override
    {
        path = in(QString());
        return true;
    }
    bool RunDistributionResponseDialog(HWND, CPdfFormButtonSettings&) override { return true; }

private:
    CUnicodeString in(const QString& name) const
    {
        return CUnicodeString::FromQString(name.isEmpty() ? folder : folder + u'/' + name);
    }

    QString folder;
};

class CSilentProgress : public IProgressDialogFactory {
public:
    CSilentProgress() { RegisterProgressDialogFactory(this); }
    ~CSilentProgress() override { RegisterProgressDialogFactory(nullptr); }
    CSilentProgress(const CSilentProgress&) = delete;
    CSilentProgress& operator=(const CSilentProgress&) = delete;

    class CDialog : public IProgressDialog {
    public:
        int GetRange() const override { return 100; }
        void SetRange(int) override {}
        int GetPosition() const override { return 0; }
        void SetPosition(int) override {}
        void Close() override {}
        void SetText(const CUnicodeString&) override {}
        void NextHalfStage() override {}
    };

    std::unique_ptr<IProgressDialog> CreateProgressDialog(const CUnicodeString&, const CUnicodeString&, bool) override
    {
        return std::make_unique<CDialog>();
    }
};

class ExportKeepsForm : public ShellEditingFixture {
protected:
    void SetUp() override
    {
        ShellEditingFixture::SetUp();
        Image::RegisterImageLibrary();
        RegisterPageViewPictureSource();
        GetShellSettings()->PdfExport.SetDefaults();
        GetShellSettings()->ImageFiles.TiffResolution = 100;
    }

    std::vector<IBlock*> SelectedBlocks() const
    {
        KV::CArray<CBoxPresentation*> selected;
        View()->GetSelectedPresentations(selected, false);
        std::vector<IBlock*> blocks;
        for (CBoxPresentation* presentation : selected) {
            blocks.push_back(presentation->GetBlock());
        }
        std::sort(blocks.begin(), blocks.end());
        return blocks;
    }

    CAnsweringDialogs dialogs{folder.path()};
    CSilentProgress progress;
};

TEST_F(ExportKeepsForm, EveryExportKeepsTheSelectionAndLeavesNoUndoEntryAndNoModifiedMark)
{
    // The blocks are kept, not their presentations: a save shows the page anew.
    IBlock* fieldBlock = AddBlock(BT_EntryField, KV::CRect(400, 400, 1400, 500))->GetBlock();
    IBlock* textBlock = AddBlock(BT_StaticText, KV::CRect(400, 700, 1400, 800))->GetBlock();
    AddBlock(BT_StaticText, KV::CRect(400, 1000, 1400, 1100));
    ASSERT_TRUE(doc->Publish());
    ProcessEvents();
    ASSERT_FALSE(doc->IsModified());
    ASSERT_FALSE(Undo()->CanUndo());

    const struct {
        UINT id;
        const char* name;
    } commands[] = {{40430, "PDF"}, {40448, "Illustrator"}, {40431, "InfoPath"}, {40139, "XVM"},
        {40090, "image"}, {40400, "colour separated images"}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command.name);
        CBoxPresentation* field = View()->FindPresentation(fieldBlock);
        CBoxPresentation* text = View()->FindPresentation(textBlock);
        ASSERT_NE(field, nullptr);
        ASSERT_NE(text, nullptr);
        SelectOnly({field, text});
        const std::vector<IBlock*> before = SelectedBlocks();
        ASSERT_EQ(before.size(), 2U);

        EXPECT_TRUE(frame->OnCmdMsg(command.id, WEX::CN_COMMAND, nullptr, nullptr));
        ProcessEvents();

        EXPECT_EQ(SelectedBlocks(), before);
        EXPECT_FALSE(Undo()->CanUndo());
        EXPECT_FALSE(doc->GetForm().IsModified());
        // The mark as the frame's idle update reads it again.
        doc->UpdateModified();
        EXPECT_FALSE(doc->IsModified());
        frame->UpdateTitle();
        EXPECT_FALSE(frame->GetWindowTextW().ToQString().endsWith(QStringLiteral(" *")))
            << frame->GetWindowTextW().ToUtf8();
    }
    // Each export did write its output.
    const QDir out(folder.path());
    for (const char* name : {"out.pdf", "out.ai", "out.xvm", "out.png", "out_color.png", "out_bw.png"}) {
        EXPECT_TRUE(out.exists(QString::fromLatin1(name))) << name << ": " << out.entryList().join(u' ').toStdString();
    }
}

} // namespace exportkeepsformtest
