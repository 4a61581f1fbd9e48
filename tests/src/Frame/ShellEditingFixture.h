#pragma once
// A main frame with the editing view over a new form whose first page is
// empty, for the tests of the clipboard and of the layout tree: blocks made at
// exact rectangles, commands run and asked through the view's routing.
#include "SettingsFixture.h"
#include "ShellTestDoubles.h"
#include "WidgetTest.h"

#include "DocumentModel/DocModelNode.h"
#include "Form/Block.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/BlockTextDrawer.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormDocumentServices.h"
#include "FormFile/FormFile.h"
#include "Frame/MainFrame.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "Layout/BoxPresentation.h"
#include "Layout/MouseOperations.h"
#include "Layout/ToolOperations.h"
#include "Layout/XvmPictureSource.h"
#include "Rules/RulesSupport.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UserMessages.h"
#include "image/ImageLibrary.h"

#include <QImage>

#include <memory>
#include <vector>

class ShellEditingFixture : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // The form model's field classes, which the program registers at its
        // start: copies, saves and forms read from files carry fields.
        static const CDocFieldClassesRegistration fieldClasses;
        RegisterUndoStackClass();
        RegisterBlockKinds();
        RegisterTextEngineDrawer();
        RegisterRulesLibrary();
        RegisterFormDocumentServices();
        RegisterShellPageViewSettings();
        RegisterMouseOperations();
        GetShellSettings()->Grid.HasGrid = false;
        GetShellSettings()->MainFrame.FrameRect = KV::CRect(0, 0, 1000, 800);
        GetShellSettings()->MainFrame.ShowTreePane = true;
        doc = std::make_unique<CVelmoraDoc>();
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->Create());
        frame->ShowWindow(SW_SHOWNORMAL);
        // The panes (the layout tree) follow the document through its frame.
        doc->AttachFrame(*frame);
        NewEmptyForm();
    }
    void TearDown() override
    {
        RegisterToolOperations(nullptr);
        RegisterPresentationDragOperations(nullptr);
        if (doc->IsFormOpen()) {
            doc->CloseForm();
        }
        frame.reset();
        doc.reset();
        SettingsFixture::TearDown();
    }
    // What writing the whole form out needs beside the editor: the image
    // library, the page view's pictures and the PDF export's default settings.
    void PrepareFormExports()
    {
        Image::RegisterImageLibrary();
        RegisterPageViewPictureSource();
        GetShellSettings()->PdfExport.SetDefaults();
    }
    // A new form whose first page and data model are empty.
    void NewEmptyForm()
    {
        doc->NewForm();
        IBlocks* blocks = Page()->GetBlocks();
        while (blocks->GetCount() > 0) {
            blocks->DeleteAt(blocks->GetCount() - 1);
        }
        Model()->Clear();
        doc->ResetUndo();
        ProcessEvents();
    }
    CVelmoraView* View() const { return frame->GetView(); }
    CFormLayout* Page() const { return doc->GetForm().GetPage(doc->GetCurrentPageIndex()); }
    CDocumentModel* Model() const { return doc->GetForm().GetDocumentModel(); }
    IUndoStack* Undo() const { return doc->GetForm().GetUndoStack(); }
    // A white picture of the current page at its size and resolution, as the
    // export commands hand the page picture to the exporter: written as a PNG
    // and opened through the image services.
    KV::CPtr<Image::IImage> WhitePagePicture()
    {
        const KV::CSize size = Page()->GetSize();
        QImage white(size.cx, size.cy, QImage::Format_RGB32);
        white.fill(Qt::white);
        const int perMetre = static_cast<int>(Page()->GetResolution() / 0.0254 + 0.5);
        white.setDotsPerMeterX(perMetre);
        white.setDotsPerMeterY(perMetre);
        EXPECT_TRUE(white.save(Path("white.png")));
        auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
        KV::CPtr<Image::IImageFile> file = services->OpenImageFile(KV::CUnicodeString::FromQString(Path("white.png")));
        return file->GetPage(0)->GetImage();
    }
    // A block of the kind exactly at the rectangle.
    CBoxPresentation* AddBlock(int kind, const KV::CRect& rect)
    {
        const KV::CPoint at(rect.left, rect.top);
        const KV::CSize size(rect.Width(), rect.Height());
        KV::CPtr<IBlock> block = Page()->CreateBlockAt(kind, &at, &size);
        block->SetRegionRect(rect);
        CBoxPresentation* shown = View()->FindPresentation(block.Ptr());
        EXPECT_NE(shown, nullptr);
        return shown;
    }
    static KV::CRect Bounds(IBlock* block) { return KV::CheckCast<CShellBlock>(block)->GetBoundingRect(); }
    static KV::CUnicodeString FieldOf(IBlock* block) { return KV::CheckCast<CShellBlock>(block)->GetFieldUid(); }
    bool Enabled(UINT id)
    {
        CShellTestCommandUI ui(id);
        View()->OnCmdMsg(id, WEX::CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui.enabled;
    }
    void Run(UINT id) { EXPECT_TRUE(View()->OnCmdMsg(id, WEX::CN_COMMAND, nullptr, nullptr)) << id; }
    void SelectOnly(std::initializer_list<CBoxPresentation*> chosen)
    {
        View()->ClearSelection();
        for (CBoxPresentation* presentation : chosen) {
            presentation->SetSelected(true, false);
        }
        ProcessEvents();
    }

    CShellTestMessages messages;
    std::unique_ptr<CVelmoraDoc> doc;
    std::unique_ptr<CMainFrame> frame;
};
