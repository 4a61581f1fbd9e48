#pragma once
// A page view on a form page for the tests of the mouse operations: a small
// tool that hands each press to the operations a test chooses and runs them
// the way the editing tools do, the program's mouse operations registered,
// and doubles for the dialogs, the questions and the popup list of fields.
#include "LayoutTestTools.h"

#include "Form/Blocks/ApplicationServices.h"
#include "Layout/BlockCreateOperations.h"
#include "Layout/BoxEditorTool.h"
#include "Layout/BoxPageView.h"
#include "Layout/FormPresentations.h"
#include "Layout/Operations.h"
#include "Layout/PageViewSettings.h"
#include "Layout/PopupList.h"
#include "wex/Window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mousetest {

using KV::CPoint;
using KV::CRect;

class CMouseView : public CBoxPageView {
public:
    void RebuildPresentations() override { SetPresentations(new CFormPresentations(GetLayout()->GetBlocks(), this)); }
};

// Runs the operations a test's maker gives for a press, as an editing tool
// runs them; records the results of each finish.
class CRecordingTool : public CBoxEditorTool {
public:
    using TMaker = std::function<void(const CPoint& point, int keyFlags, std::unique_ptr<CClickOperation>& click,
        std::unique_ptr<CDragOperation>& drag)>;

    explicit CRecordingTool(CBoxPageView& view) : CBoxEditorTool(&view), view(view) {}
    bool IsEnabled() override { return true; }
    HCURSOR GetCursor() override { return nullptr; }
    void DrawFeedback(HDC) override {}
    void UpdateOperations(int x, int y, int keyFlags) override;
    bool BeginClick() override;
    bool BeginDrag() override;
    void DragTo(const CPoint& point, int keyFlags) override;
    void CancelClick() override { click.reset(); }
    void CancelDrag() override;
    void FinishClick() override;
    void FinishDrag() override;
    void Activate() override {}
    void Deactivate() override {}

    CBoxPageView& view;
    TMaker maker;
    std::unique_ptr<CClickOperation> click;
    std::unique_ptr<CDragOperation> drag;
    bool dragging = false;
    std::vector<int> movesSeen;
    KV::CArray<CBoxPresentation*> lastResult;
    int finished = 0;
};

// The answers of the dialogs and questions, and what was asked.
class CDialogDoubles : public IBlockCreationDialogs, public IUserMessages, public IPopupListRunner {
public:
    CDialogDoubles();
    ~CDialogDoubles() override;
    bool AskPictureFile(HWND, KV::CUnicodeString& path) override;
    bool AskTableDescription(HWND, TableDescription& description) override;
    void ShowWarning(const KV::CUnicodeString& text) override { warnings.push_back(text.ToUtf8()); }
    int ShowMessageBox(const KV::CUnicodeString& text, unsigned flags) override;
    int RunPopupList(const KV::CArray<CPopupListItem>& entries, HWND parent, const KV::CRect& rect) override;

    bool pictureAnswer = false;
    KV::CUnicodeString picturePath;
    bool tableAnswer = false;
    TableDescription table;
    int questionAnswer = 7; // IDNO
    std::vector<std::string> questions;
    std::vector<std::string> warnings;
    int popupAnswer = -1;
    std::vector<std::vector<std::string>> popups;
};

// The page view's settings a test sets.
class CSettingsDouble : public IPageViewSettingsSource {
public:
    CSettingsDouble();
    ~CSettingsDouble() override;
    CPageViewSettings GetPageViewSettings() const override { return settings; }
    CPageViewSettings settings;
};

// The application as the block kinds reach it: the form's data model.
class CKindsApplication : public IBlockKindsApplication {
public:
    explicit CKindsApplication(CFormFile& form) : form(form) { RegisterBlockKindsApplication(this); }
    ~CKindsApplication() override { RegisterBlockKindsApplication(nullptr); }
    CDocumentModel* GetDocumentModel() override { return form.GetDocumentModel(); }
    void RelayoutPresentation(IBlock*) override {}
    CFormFile& form;
};

struct MouseFixture : formtest::FormFixture {
    MouseFixture();
    ~MouseFixture() override;

    IBlock* Add(int kind, const CRect& rect) { return AddBlock(0, kind, rect); }
    CBoxPresentation* P(const IBlock* block) const { return view.FindPresentation(block); }
    int Count() const { return page->GetBlocks()->GetCount(); }
    IBlock* Block(int index) const { return page->GetBlocks()->GetAt(index); }
    CRect Bounds(const IBlock* block) const;
    QWidget* Widget() const;
    // A layout point in the view's client pixels.
    QPoint ViewPoint(const CPoint& layout) const;
    // Gestures on the view's window (layout points); modifiers as Qt's.
    void Press(const CPoint& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void MoveTo(const CPoint& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void Release(const CPoint& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void Click(const CPoint& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void Drag(const CPoint& from, const CPoint& to, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Every tool press makes the operations the page's presentations give a
    // selected block (move, resize, part change) or, failing those, the
    // rubber band.
    void UseMainToolOperations();
    IUndoStack* Undo() const { return form.GetUndoStack(); }

    CKindsApplication application{form};
    CSettingsDouble settings;
    CDialogDoubles dialogs;
    CFormLayout* page = nullptr;
    WEX::CWindow parent;
    CMouseView view;
    CRecordingTool* tool = nullptr;
};

} // namespace mousetest
