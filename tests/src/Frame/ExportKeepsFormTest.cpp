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

// Every save and folder dialog answers a path in the test's folder; the
// question whether to publish a form with check results, yes.
class CAnsweringDialogs : public CShellTestDialogs {
public:
    explicit CAnsweringDialogs(QString folder) : folder(std::move(folder)) {}

    bool RunSaveDialog(bool, const CUnicodeString&, const CUnicodeString&, const CUnicodeString& extension,
        const CUnicodeString&, CUnicodeString& path, int& kind) override
    {
        path = in(QStringLiteral("out") + extension.ToQString());
        kind = 0;
        return true;
    }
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

class ExportKeepsForm : public ShellEditingFixture {
protected:
    void SetUp() override
    {
        ShellEditingFixture::SetUp();
        PrepareFormExports();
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
    CShellTestProgress progress;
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
