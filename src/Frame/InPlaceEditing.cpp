// The editing view's side of in-place text editing: opening the editor over
// a static text or a caption, the block following its text while the user
// types, and ending the edit as one undo step.
#include "VelmoraView.h"

#include "VelmoraDoc.h"

#include "Form/Block.h"
#include "Form/Blocks/ApplicationServices.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Layout/BoxPresentation.h"
#include "Layout/TextFieldEdit.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"
#include "kv/FlagScope.h"

#include <algorithm>

namespace {

// Raised while the view sets the edited block's region itself, so that its
// own block-changed reaction leaves that change alone.
bool& settingEditedRegion()
{
    static bool flag = false;
    return flag;
}

bool isEditableTextKind(int kind)
{
    return kind == BT_StaticText || kind == BT_Checkmark || kind == BT_Group;
}

KV::CRect boundsOfBlock(const IBlock* block)
{
    CRegion region;
    block->GetRegion(region);
    return GetRegionBoundingRect(region);
}

// A rectangle turned about its top-left corner (width and height exchanged).
KV::CRect turnedAboutTopLeft(const KV::CRect& rect)
{
    return KV::CRect(rect.left, rect.top, rect.left + rect.Height(), rect.top + rect.Width());
}

ITextFormatInfo* textFormatOf(IBlock* block)
{
    auto* text = KV::CheckCast<CStaticTextBlock>(block);
    return text->GetFormatedText()->GetTextFormat();
}

// The group boxes around a block, innermost first: the block itself when it
// is one, then the group box each is a member of.
KV::CArray<CGroupBlock*> groupBoxesAround(IBlock* block)
{
    KV::CArray<CGroupBlock*> groups;
    if (block->GetBlockType() == BT_Group) {
        groups.Add(KV::CheckCast<CGroupBlock>(block));
    }
    for (CGroupBlock* group = GetParentGroup(block); group != nullptr; group = GetParentGroup(group)) {
        groups.Add(group);
    }
    return groups;
}

// The document's data model for the caption rename, while no application
// of the block kinds is registered: registered for the scope only.
class CCaptionRenameScope : public IBlockKindsApplication {
public:
    CCaptionRenameScope(CVelmoraView& view, CVelmoraDoc* document) : view(view), document(document)
    {
        if (GetBlockKindsApplication() == nullptr) {
            RegisterBlockKindsApplication(this);
            registered = true;
        }
    }
    ~CCaptionRenameScope() override
    {
        if (registered) {
            RegisterBlockKindsApplication(nullptr);
        }
    }
    CCaptionRenameScope(const CCaptionRenameScope&) = delete;
    CCaptionRenameScope& operator=(const CCaptionRenameScope&) = delete;
    CDocumentModel* GetDocumentModel() override
    {
        return document == nullptr ? nullptr : document->GetForm().GetDocumentModel();
    }
    void RelayoutPresentation(IBlock* block) override
    {
        if (CBoxPresentation* shown = view.FindPresentation(block)) {
            shown->InvalidateBody();
        }
    }

private:
    CVelmoraView& view;
    CVelmoraDoc* document;
    bool registered = false;
};

} // namespace

bool CVelmoraView::IsInPlaceEditing() const
{
    if (inPlaceEditor == nullptr) {
        return false;
    }
    KV_ASSERT(inPlaceEditor->GetSafeHwnd() != nullptr && ::IsWindow(inPlaceEditor->GetSafeHwnd()));
    KV_ASSERT(!CBoxPageView::IsPreviewMode());
    return true;
}

// ----- Begin ----------------------------------------------------------------------------

bool CVelmoraView::BeginInPlaceEditing(CBoxPresentation* presentation, const KV::CPoint* clickPoint)
{
    KV_ASSERT(IsPageShown());
    if (presentation == nullptr) {
        return false;
    }
    SelectSinglePresentation(presentation);
    IBlock* block = presentation->GetBlock();
    if (block->IsLocked()) {
        return false;
    }
    const int kind = block->GetBlockType();
    KV_ASSERT(isEditableTextKind(kind));
    // One edit at a time: one under way ends (and closes its undo group)
    // before this one opens its own.
    EndInPlaceEditing();
    retiredEditor.reset();
    inPlaceUndoGroup = std::make_unique<CUndoGroupGuard>(static_cast<KV::IObject*>(GetLayout()));

    KV::CRect rect;
    savedOrientation = 0;
    if (kind == BT_StaticText) {
        savedOrientation = textFormatOf(block)->GetOrientation();
        if (savedOrientation != 0) {
            // A vertical text is edited horizontally: its rectangle turns
            // about its top-left corner until the edit ends.
            const KV::CRect turned = turnedAboutTopLeft(boundsOfBlock(block));
            textFormatOf(block)->SetOrientation(0);
            setEditedRegion(block, turned);
        }
        rect = boundsOfBlock(block);
    } else if (kind == BT_Checkmark) {
        rect = KV::CheckCast<CCheckmarkBlock>(block)->GetCaptionRect();
    } else {
        rect = KV::CheckCast<CGroupBlock>(block)->GetCaptionRect();
    }
    KV::CRect device = rect;
    LayoutToDeviceRect(device);
    KV::CRect inView = device;
    DeviceToViewRect(inView);

    KV_ASSERT(inPlaceEditor == nullptr);
    editedBlock = block;
    inPlaceEditor = std::make_unique<CTextFieldEdit>(block, this, inView);
    inPlaceEditor->SetTopLeft(rect.TopLeft(), device.TopLeft());
    inPlaceEditorRect = inView;
    KV::CRect frame = inView;
    frame.InflateRect(1, 1);
    const RECT area{frame.left, frame.top, frame.right, frame.bottom};
    InvalidateRect(&area, false);

    if (clickPoint != nullptr) {
        KV::CPoint at = *clickPoint;
        LayoutToViewPoint(at);
        at.x -= inView.left;
        at.y -= inView.top;
        const LPARAM position = MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y));
        const HWND editor = inPlaceEditor->GetSafeHwnd();
        KV_ASSERT(::SendMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, position) == 0);
        KV_ASSERT(::SendMessageW(editor, WM_LBUTTONUP, 0, position) == 0);
    } else {
        inPlaceEditor->GetEditor().SelectAll();
    }
    return true;
}

void CVelmoraView::DrawAfterBlocks(HDC dc, bool printing)
{
    CBoxPageView::DrawAfterBlocks(dc, printing);
    if (printing || CBoxPageView::IsPreviewMode() || inPlaceEditor == nullptr ||
        inPlaceEditor->GetSafeHwnd() == nullptr) {
        return;
    }
    // A one-pixel grey frame just outside the editor shows where the text
    // being edited ends (the editor itself has no border).
    KV::CRect frame = inPlaceEditorRect;
    ViewToDeviceRect(frame);
    frame.InflateRect(1, 1);
    HPEN pen = ::CreatePen(PS_SOLID, 1, InPlaceEditorFrameColour);
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, frame.left, frame.top, frame.right, frame.bottom);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);
}

// ----- End ------------------------------------------------------------------------------

bool CVelmoraView::EndInPlaceEditing()
{
    if (inPlaceEditor == nullptr) {
        return false;
    }
    KV::CPtr<IBlock> block(editedBlock);
    editedBlock = nullptr;
    if (block->GetBlockType() == BT_StaticText && savedOrientation != 0) {
        textFormatOf(block.Ptr())->SetOrientation(savedOrientation);
        setEditedRegion(block.Ptr(), turnedAboutTopLeft(boundsOfBlock(block.Ptr())));
        savedOrientation = 0;
    }
    KV::CRect frame = inPlaceEditorRect;
    frame.InflateRect(1, 1);
    const RECT area{frame.left, frame.top, frame.right, frame.bottom};
    if (GetSafeHwnd() != nullptr) {
        InvalidateRect(&area, false);
    }
    // The editor may be ending from inside one of its own handlers (losing
    // the focus, a key): its window goes now, the object once that is over.
    const HWND focus = ::GetFocus();
    const HWND editorWindow = inPlaceEditor->GetSafeHwnd();
    const bool editorHadKeyboard =
        focus != nullptr && editorWindow != nullptr && (focus == editorWindow || ::IsChild(editorWindow, focus));
    retiredEditor = std::move(inPlaceEditor);
    retiredEditor->DestroyWindow();
    if (editorHadKeyboard && GetSafeHwnd() != nullptr) {
        // The keyboard went with the editor's window (to no widget, or the
        // next one in the frame's chain): it comes back to the page, where
        // the arrows move the text just typed.
        SetFocus();
    }

    const int kind = block->GetBlockType();
    if (kind == BT_StaticText || kind == BT_Checkmark) {
        if (auto* shell = dynamic_cast<CShellBlock*>(block.Ptr()); shell != nullptr && document != nullptr) {
            CCaptionRenameScope scope(*this, document);
            shell->PropagateCaption(1);
        }
    }
    // Group boxes grow around members that now stick out, innermost first
    // (the order of the page's blocks from the last to the first).
    for (CGroupBlock* group : groupBoxesAround(block.Ptr())) {
        const KV::CRect bounds = boundsOfBlock(group);
        KV::CRect grown = bounds;
        const KV::CRect members = group->GetMembersBoundingRect();
        if (!members.IsRectEmpty()) {
            grown.UnionRect(bounds, members);
        }
        if (grown != bounds) {
            group->SetRegionRect(grown);
        }
    }
    inPlaceUndoGroup.reset();
    if (GetSafeHwnd() != nullptr && ::GetFocus() == nullptr) {
        SetFocus();
    }
    return true;
}

void CVelmoraView::setEditedRegion(IBlock* block, const KV::CRect& rect)
{
    const KV::CFlagScope setting(settingEditedRegion());
    block->SetRegionRect(rect);
}

// ----- The block follows its text ---------------------------------------------------------

void CVelmoraView::followEditedText(IBlock* block)
{
    if (document != nullptr && GetContainer() != nullptr) {
        document->UpdateModified();
    }
    if (settingEditedRegion() || block == nullptr || block != editedBlock) {
        return;
    }
    KV_ASSERT(inPlaceEditor != nullptr);
    const KV::CRect before = boundsOfBlock(block);
    switch (block->GetBlockType()) {
    case BT_StaticText: {
        auto* text = KV::CheckCast<CStaticTextBlock>(block);
        // The text area and the laid-out rows, both from (0, 0): the block
        // keeps its size and grows where the rows reach beyond it.
        CRegion rows;
        text->GetStaticTextRowRects(rows);
        const KV::CRect reach = GetRegionBoundingRect(rows);
        KV::CSize size(std::max(before.Width(), reach.Width()), std::max(before.Height(), reach.Height()));
        // A long line (a pasted paragraph) grows the block along the line no
        // further than the page's margins, or its own extent when it reaches
        // past them already: the rest is cut at the block, as a long line is.
        const int orientation = textFormatOf(block)->GetOrientation();
        const KV::CRect margins = KV::CheckCast<CShellLayout>(block->GetLayout())->GetMargins();
        if (orientation == 0) {
            size.cx = std::min<int>(size.cx, std::max<int>(before.Width(), margins.right - before.left));
        } else if (orientation == 1) {
            size.cy = std::min<int>(size.cy, std::max<int>(before.Height(), margins.bottom - before.top));
        } else if (orientation == 2) {
            size.cy = std::min<int>(size.cy, std::max<int>(before.Height(), before.bottom - margins.top));
        }
        KV::CRect grown;
        switch (orientation) {
        case 0:
            grown = KV::CRect(before.left, before.top, before.left + size.cx, before.top + size.cy);
            break;
        case 1:
            grown = KV::CRect(before.right - size.cx, before.top, before.right, before.top + size.cy);
            break;
        case 2:
            grown = KV::CRect(before.left, before.bottom - size.cy, before.left + size.cx, before.bottom);
            break;
        default:
            KV_ASSERT(false);
        }
        block->GetLayout()->ClampRect(&grown, KV::CSize(grown.Width(), grown.Height()));
        IBlock* parent = block->GetParentBlock();
        const bool turnedInTable = savedOrientation != 0 && parent != nullptr && parent->GetBlockType() == BT_Table;
        if (grown != before && !turnedInTable) {
            setEditedRegion(block, grown);
        }
        break;
    }
    case BT_Checkmark: {
        // The caption grows to its text, the box keeps its place.
        CBoxPresentation* shown = FindPresentation(block);
        KV_ASSERT(shown != nullptr);
        const KV::CFlagScope setting(settingEditedRegion());
        shown->FitContentToBlock(true, 0);
        break;
    }
    case BT_Group:
        break;
    default:
        KV_ASSERT(false);
    }
    if (boundsOfBlock(block) != before) {
        MoveInPlaceEditorOverBlock();
    }
}

KV::CRect CVelmoraView::inPlaceEditorTarget() const
{
    KV_ASSERT(editedBlock != nullptr);
    switch (editedBlock->GetBlockType()) {
    case BT_StaticText: {
        KV::CRect bounds = boundsOfBlock(editedBlock);
        if (bounds.IsRectEmpty()) {
            if (CBoxPresentation* shown = FindPresentation(editedBlock)) {
                CRegion region;
                shown->GetBlock()->GetRegion(region);
                bounds = GetRegionBoundingRect(region);
            }
        }
        return bounds;
    }
    case BT_Checkmark:
        return KV::CheckCast<CCheckmarkBlock>(editedBlock)->GetCaptionRect();
    case BT_Group:
        return KV::CheckCast<CGroupBlock>(editedBlock)->GetCaptionRect();
    default:
        KV_ASSERT(false);
        return KV::CRect();
    }
}

void CVelmoraView::MoveInPlaceEditorOverBlock()
{
    if (inPlaceEditor == nullptr || editedBlock == nullptr || inPlaceEditor->GetSafeHwnd() == nullptr) {
        return;
    }
    const KV::CRect rect = inPlaceEditorTarget();
    KV::CRect device = rect;
    LayoutToDeviceRect(device);
    KV::CRect inView = device;
    DeviceToViewRect(inView);
    inPlaceEditor->SetTopLeft(rect.TopLeft(), device.TopLeft());
    if (inView == inPlaceEditorRect) {
        return;
    }
    KV::CRect frame = inPlaceEditorRect;
    frame.InflateRect(1, 1);
    RECT area{frame.left, frame.top, frame.right, frame.bottom};
    InvalidateRect(&area, false);
    inPlaceEditorRect = inView;
    inPlaceEditor->MoveWindow(RECT{inView.left, inView.top, inView.right, inView.bottom}, true);
    frame = inView;
    frame.InflateRect(1, 1);
    area = RECT{frame.left, frame.top, frame.right, frame.bottom};
    InvalidateRect(&area, false);
}

void CVelmoraView::inPlaceEditorFollowsZoom()
{
    if (inPlaceEditor != nullptr && inPlaceEditor->GetSafeHwnd() != nullptr) {
        MoveInPlaceEditorOverBlock();
        inPlaceEditor->UpdateScale();
    }
}

// ----- Messages and commands --------------------------------------------------------------

LRESULT CVelmoraView::OnLButtonDblClkMessage(WPARAM, LPARAM lParam)
{
    if (CBoxPageView::IsPreviewMode() || !HasPage()) {
        return 0;
    }
    CancelMouseOperation();
    KV::CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    ViewToLayoutPoint(point);
    CBoxPresentation* hit = FindPresentationAt(CBoxPresentations::TFilter(), point);
    if (hit == nullptr) {
        ClearSelection();
        return 0;
    }
    if (isEditableTextKind(hit->GetBlock()->GetBlockType()) && hit->IsPointInTextArea(point)) {
        BeginInPlaceEditing(hit, &point);
    }
    return 0;
}

LRESULT CVelmoraView::OnSetFocusMessage(WPARAM, LPARAM)
{
    if (inPlaceEditor != nullptr && inPlaceEditor->GetSafeHwnd() != nullptr) {
        inPlaceEditor->SetFocus();
        return 0;
    }
    return Default();
}

void CVelmoraView::OnEditText()
{
    KV::CArray<CBoxPresentation*> selected;
    GetSelectedPresentations(selected, false);
    KV_ASSERT(selected.Size() == 1);
    KV_ASSERT(isEditableTextKind(selected[0]->GetBlock()->GetBlockType()));
    BeginInPlaceEditing(selected[0]);
}

void CVelmoraView::OnUpdateEditText(WEX::CCmdUI* ui)
{
    bool enabled = IsPageShown() && !CBoxPageView::IsPreviewMode() && inPlaceEditor == nullptr;
    if (enabled) {
        KV::CArray<CBoxPresentation*> selected;
        GetSelectedPresentations(selected, false);
        enabled = selected.Size() == 1 && isEditableTextKind(selected[0]->GetBlock()->GetBlockType()) &&
            !selected[0]->GetBlock()->IsLocked();
    }
    ui->Enable(enabled);
}

void CVelmoraView::OnEditorKey(NMHDR* header, LRESULT* result)
{
    const auto* record = reinterpret_cast<const NMTEXTEDITKEY*>(header);
    *result = 0;
    if (record->message != WM_KEYDOWN) {
        return;
    }
    const WPARAM modifiers = ::GetMessageModifiers();
    const bool alt = (modifiers & MK_ALT) != 0 || (record->lParam & (LPARAM{1} << 29)) != 0;
    const bool plainEnter = record->wParam == VK_RETURN && (modifiers & (MK_SHIFT | MK_CONTROL)) == 0 && !alt;
    if (plainEnter || record->wParam == VK_ESCAPE) {
        EndInPlaceEditing();
        *result = 1;
    }
}

// ----- Keys -----------------------------------------------------------------------------

bool CVelmoraView::preTranslateEditorLetter(MSG* message)
{
    // A letter typed into the editor is only made a character: no
    // single-letter accelerator may take it.
    if (inPlaceEditor == nullptr || message->hwnd != inPlaceEditor->GetSafeHwnd() ||
        message->message < WM_KEYDOWN || message->message > WM_KEYLAST) {
        return false;
    }
    if (message->wParam < 'A' || message->wParam > 'Z') {
        return false;
    }
    const WPARAM modifiers = ::GetMessageModifiers();
    const bool alt = (modifiers & MK_ALT) != 0 || (message->lParam & (LPARAM{1} << 29)) != 0;
    if (alt || (modifiers & MK_CONTROL) != 0) {
        return false;
    }
    return ::TranslateMessage(message) != FALSE;
}

LRESULT CVelmoraView::OnKeyDownForEditing(WPARAM wParam, LPARAM lParam)
{
    if (!HasPage()) {
        return 0;
    }
    if ((wParam == VK_PRIOR || wParam == VK_NEXT) && CBoxPageView::IsPreviewMode() && document != nullptr &&
        document->IsFormOpen()) {
        // Preview pages through the form: Page Up shows the previous page,
        // Page Down the next, each from its top; the first and last stay.
        const int current = document->GetCurrentPageIndex();
        const int target = std::clamp(current + (wParam == VK_NEXT ? 1 : -1), 0,
            document->GetForm().GetPageCount() - 1);
        if (target != current) {
            previewShowPage(target, 0);
        }
        return 0;
    }
    if (wParam == VK_F2 && inPlaceEditor == nullptr && !CBoxPageView::IsPreviewMode()) {
        KV::CArray<CBoxPresentation*> selected;
        GetSelectedPresentations(selected, false);
        if (selected.Size() == 1 && isEditableTextKind(selected[0]->GetBlock()->GetBlockType())) {
            BeginInPlaceEditing(selected[0]);
        }
    }
    return OnKeyDownMessage(wParam, lParam);
}
