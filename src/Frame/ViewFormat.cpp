// The editing view's formatting commands: the font messages of the format
// toolbar, the style toggles, the paragraph, vertical and checkmark-style
// alignments, the toolbar boxes' state, and applying an edited formatting
// context back to the selected blocks as one undo step.
#include "VelmoraView.h"

#include "Layout/TextFieldEdit.h"

#include "RegisteredMessages.h"

#include "Form/BaseRegion.h"
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/GroupBlock.h"
#include "Layout/BoxPresentation.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"
#include "kv/FlagScope.h"

#include <algorithm>
#include <vector>

namespace {

// The format commands that set one attribute to one value.
struct CFormatValueCommand {
    UINT id;
    // One FB_ attribute bit. It picks the context member in formatValueMember and is the bit
    // tested in the present and uniform masks.
    int bit;
    int value;
};

// The ids don't follow the values: 40093 sets 1 but 40092 sets 2, and 40146 sets 2 but 40145 sets
// 3. The value therefore comes from the row and can't be computed from the id.
const CFormatValueCommand FormatValueCommands[] = {
    {40094, FB_Alignment, 0},
    {40095, FB_Alignment, 1},
    {40096, FB_Alignment, 2},
    {40170, FB_Alignment, 3},
    {40091, FB_VerticalAlignment, 0},
    {40093, FB_VerticalAlignment, 1},
    {40092, FB_VerticalAlignment, 2},
    {40143, FB_CheckmarkValue2, 0},
    {40144, FB_CheckmarkValue2, 1},
    {40146, FB_CheckmarkValue2, 2},
    {40145, FB_CheckmarkValue2, 3},
};

// The reference points into the static table, so callers may keep it or capture it in a lambda. An
// id without a row ends in the internal error, so only commands listed above may be routed here.
const CFormatValueCommand& formatValueCommand(UINT id)
{
    for (const CFormatValueCommand& command : FormatValueCommands) {
        if (command.id == id) {
            return command;
        }
    }
    KV_INTERNAL_ERROR();
}

// Returns a reference so that the same choice serves reading for the check mark and writing for
// the command. Every other bit falls to CheckmarkValue2: a table row with a new attribute needs
// its own case here.
int& formatValueMember(CFormatContext& context, int bit)
{
    switch (bit) {
    case FB_Alignment: return context.Alignment;
    case FB_VerticalAlignment: return context.VerticalAlignment;
    default: return context.CheckmarkValue2;
    }
}

// Any id other than 40067 and 40068 counts as underline; nothing is reported for a foreign id.
int formatStyleBit(UINT id)
{
    return id == 40067 ? FB_Bold : id == 40068 ? FB_Italic : FB_Underline;
}

bool& formatStyleMember(CFormatContext& context, int bit)
{
    return bit == FB_Bold ? context.Bold : bit == FB_Italic ? context.Italic : context.Underline;
}

constexpr UINT ID_FORMAT_FRAME = 40060;
constexpr UINT ID_FONT_NAME_BOX = 40064;
constexpr UINT ID_FONT_SIZE_BOX = 40065;

// The group boxes around the block: itself when it is one, then the box it
// is linked to, that box's own box, and so on.
void formatCollectGroupBoxes(IBlock* block, std::vector<CGroupBlock*>& boxes)
{
    CGroupBlock* box = block->GetBlockType() == BT_Group ? KV::CheckCast<CGroupBlock>(block) : GetParentGroup(block);
    while (box != nullptr) {
        // Two blocks in the same box add it once. The walk goes on past a known box, and the outer
        // ones are then found to be known as well.
        if (std::find(boxes.begin(), boxes.end(), box) == boxes.end()) {
            boxes.push_back(box);
        }
        box = GetParentGroup(box);
    }
}

// Every box takes in the bounds of its members, inner boxes (later in the
// page's block order) first.
void formatGrowGroupBoxes(std::vector<CGroupBlock*>& boxes)
{
    if (boxes.empty()) {
        return;
    }
    const auto* list = KV::CheckCast<CShellBlocks>(boxes.front()->GetLayout()->GetBlocks());
    // A higher index sorts first. An outer box is thus measured after the boxes inside it have
    // their new rectangles; the other way round it would be fitted to their old ones.
    std::sort(boxes.begin(), boxes.end(),
        [list](CGroupBlock* a, CGroupBlock* b) { return list->IndexOf(a) > list->IndexOf(b); });
    for (CGroupBlock* box : boxes) {
        const KV::CRect own = box->GetBoundingRect();
        KV::CRect grown;
        // The union with its own rectangle means a box grows but never shrinks: with a right edge
        // at 100, members reaching 120 move it to 120, while members reaching 60 leave it at 100.
        grown.UnionRect(own, box->GetMembersBoundingRect());
        if (grown != own) {
            box->SetRegionRect(grown);
        }
    }
}

} // namespace

// ----- The selection's context -------------------------------------------------------------

bool CVelmoraView::isFormatAttributeEnabled(int bit) const
{
    // True implies that the context exists, and the update handlers below rely on this when they
    // dereference it after testing the result.
    const CFormatContext* context = GetFormatContext();
    return context != nullptr && IsEditable() && context->PresentMask.Has(bit);
}

void CVelmoraView::setFormatAttribute(int bit, const std::function<void(CFormatContext&)>& assign)
{
    KV_ASSERT(formatContext != nullptr);
    // Keep the context alive while applying: a rebuild may replace it.
    KV::CPtr<CFormatContext> context = formatContext;
    assign(*context);
    // The new value now holds for the whole selection. The bit must be in before applying, because
    // ApplyFormatContext returns at once when the uniform mask is empty.
    context->UniformMask.Include(bit);
    ApplyFormatContext(context.Ptr(), FormatBitMask(bit));
}

LRESULT CVelmoraView::sendToEditor(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The in-place editor answers while a text is edited; without one there
    // is nothing to send to.
    if (inPlaceEditor == nullptr || inPlaceEditor->GetSafeHwnd() == nullptr) {
        return 0;
    }
    return ::SendMessageW(inPlaceEditor->GetSafeHwnd(), message, wParam, lParam);
}

// False tells the caller to set the command's state itself; true means the editor has already done
// so.
bool CVelmoraView::updateFromEditor(WEX::CCmdUI* ui)
{
    // Without an editor window the view's own rules apply.
    if (inPlaceEditor == nullptr || inPlaceEditor->GetSafeHwnd() == nullptr) {
        return false;
    }
    return ui->DoUpdate(*inPlaceEditor);
}

void CVelmoraView::ApplyFormatContext(CFormatContext* context, const CFormatMask& changed)
{
    const KV::CFlagScope applyingScope(applying);
    if (context == nullptr || context->UniformMask.IsEmpty() || !HasPage()) {
        return;
    }
    // A published page and the preview are never changed.
    if (!IsEditable()) {
        return;
    }
    ILayout* page = GetLayout();
    // Opened only after the early returns, so a refused call starts no group. It lasts to the end
    // of the function, which puts the growing of the group boxes into the same undo step.
    CUndoGroupGuard group(pageUndoStack());
    std::vector<CGroupBlock*> boxes;
    // A counted copy: the loop keeps its own list and its blocks alive, whatever the edits below
    // do to the context's list.
    const KV::CArray<KV::CPtr<IBlock>> blocks = context->Blocks;
    for (const KV::CPtr<IBlock>& counted : blocks) {
        IBlock* block = counted.Ptr();
        CBoxPresentation* presentation = FindPresentation(block);
        if (presentation == nullptr) {
            continue; // no longer on the page
        }
        formatCollectGroupBoxes(block, boxes);
        // Starts as the block's present rectangle; only the edited sides are replaced, so the
        // others keep this block's own values.
        KV::CRect reference = KV::CheckCast<CShellBlock>(block)->GetBoundingRect();
        // Left and top must come before width and height, which are measured from them. For a
        // block from 100 to 300 given left 50 and width 200, the right edge becomes 250; with
        // width first it would stay at 300 and the block would be 250 wide.
        for (int bit : {FB_Left, FB_Top, FB_Width, FB_Height}) {
            if (!changed.Has(bit)) {
                continue;
            }
            KV_ASSERT(context->UniformMask.Has(bit));
            switch (bit) {
            case FB_Left: reference.left = page->MetricToDots(context->Left); break;
            case FB_Top: reference.top = page->MetricToDots(context->Top); break;
            case FB_Width: reference.right = reference.left + page->MetricToDots(context->Width); break;
            default: reference.bottom = reference.top + page->MetricToDots(context->Height); break;
            }
        }
        const auto geometryStep = [&] {
            // Read afresh, since the attributes may already have been applied and may have changed
            // the block since the reference was taken.
            KV::CRect rect = KV::CheckCast<CShellBlock>(block)->GetBoundingRect();
            const struct {
                int bit;
                UINT command;
            } steps[] = {{FB_Left, 40040}, {FB_Top, 40043}, {FB_Width, 40046}, {FB_Height, 40047}};
            for (const auto& step : steps) {
                // Tests the uniform mask, not the changed one: sides that were not edited are
                // aligned too, to the reference's original position.
                if (context->UniformMask.Has(step.bit)) {
                    // Each step starts from the result of the one before, and the block itself is
                    // set once, after the last step.
                    rect = AlignRect(presentation, rect, reference, step.command);
                }
            }
            if (SetBlockRect(presentation, rect, false)) {
                presentation->OnRegionEdited();
                if (presentation->IsAutoFit()) {
                    presentation->FitToContent(true, 0);
                }
            }
        };
        // Either the block follows its content or the content follows the block, depending on auto
        // fit.
        const auto fit = [presentation] {
            if (presentation->IsAutoFit()) {
                presentation->FitToContent(true, 0);
            } else {
                presentation->FitContentToBlock(true, 0);
            }
        };
        const int kind = block->GetBlockType();
        // The order differs by kind: these three text kinds are placed first and take their
        // attributes afterwards, while all others take the attributes first. Both end with the
        // fit, which needs the final attributes.
        if (kind != BT_StaticText && kind != BT_Anchor && kind != BT_Identifier) {
            context->ApplyToBlock(block, changed);
            geometryStep();
            // Orientation also goes by the uniform mask, so it is set even when another attribute
            // was edited; the comparison spares fields that already have it.
            if (IsEntryFieldKind(kind) && context->UniformMask.Has(FB_Orientation)) {
                auto* field = KV::CheckCast<CEntryFieldBaseBlock>(block);
                if (field->GetOrientation() != context->Orientation) {
                    field->SetOrientation(context->Orientation);
                }
            }
            presentation->OnRegionEdited();
            fit();
        } else {
            geometryStep();
            context->ApplyToBlock(block, changed);
            fit();
        }
    }
    context->ApplyAnchorAttributes(changed);
    // Only now do all the blocks have their final rectangles; growing inside the loop would
    // measure members not yet moved.
    formatGrowGroupBoxes(boxes);
}

// ----- Font messages -------------------------------------------------------------------------

LRESULT CVelmoraView::OnChangeFontName(WPARAM wParam, LPARAM lParam)
{
    if (IsInPlaceEditing()) {
        // Only the edited text takes the face.
        return sendToEditor(ZENT_WM_CHANGEFONTNAME, wParam, lParam);
    }
    KV_ASSERT(formatContext != nullptr);
    // The parameter is a pointer to zero-terminated UTF-16 text, so null has to be refused before
    // the string is built from it.
    if (wParam == 0 || !isFormatAttributeEnabled(FB_FontName)) {
        return 0;
    }
    const KV::CUnicodeString face(reinterpret_cast<const char16_t*>(wParam));
    setFormatAttribute(FB_FontName, [&face](CFormatContext& context) { context.FontName = face; });
    return 0;
}

LRESULT CVelmoraView::OnChangeFontSize(WPARAM wParam, LPARAM lParam)
{
    if (IsInPlaceEditing()) {
        // The edited text takes the size first; then the whole selection does.
        sendToEditor(ZENT_WM_CHANGEFONTSIZE, wParam, lParam);
    }
    KV_ASSERT(formatContext != nullptr);
    if (!isFormatAttributeEnabled(FB_FontSize)) {
        return 0;
    }
    // Twentieths of a point become whole points, and the remainder is dropped: 240 gives 12, and
    // so does 250.
    const int points = static_cast<int>(static_cast<long long>(wParam) / 20);
    setFormatAttribute(FB_FontSize, [points](CFormatContext& context) { context.FontSize = points; });
    return 0;
}

// ----- Style toggles and alignments ------------------------------------------------------------

void CVelmoraView::OnStyleToggle(UINT id)
{
    if (IsInPlaceEditing()) {
        // The editor toggles the style of its own selection.
        sendToEditor(WM_COMMAND, id, 0);
        return;
    }
    const int bit = formatStyleBit(id);
    if (!isFormatAttributeEnabled(bit)) {
        return;
    }
    // Flips the context's single value and gives the result to the whole selection, so blocks that
    // differed before end up alike.
    setFormatAttribute(bit, [bit](CFormatContext& context) {
        bool& member = formatStyleMember(context, bit);
        member = !member;
    });
}

void CVelmoraView::OnUpdateStyleToggle(WEX::CCmdUI* ui)
{
    if (IsInPlaceEditing() && updateFromEditor(ui)) {
        return;
    }
    const int bit = formatStyleBit(ui->GetId());
    const bool enabled = isFormatAttributeEnabled(bit);
    ui->Enable(enabled);
    const CFormatContext* context = GetFormatContext();
    // Blocks that differ leave the button unchecked. The cast only lets the shared accessor be
    // used; nothing is written through it.
    const bool checked = enabled && context->UniformMask.Has(bit) &&
        formatStyleMember(*const_cast<CFormatContext*>(context), bit);
    ui->SetCheck(checked ? 1 : 0);
}

void CVelmoraView::OnFormatValue(UINT id)
{
    const CFormatValueCommand& command = formatValueCommand(id);
    if (!isFormatAttributeEnabled(command.bit)) {
        return;
    }
    // The value is applied even when it is already set, so choosing the checked command again
    // doesn't turn it off.
    setFormatAttribute(command.bit,
        [&command](CFormatContext& context) { formatValueMember(context, command.bit) = command.value; });
}

void CVelmoraView::OnUpdateFormatValue(WEX::CCmdUI* ui)
{
    const CFormatValueCommand& command = formatValueCommand(ui->GetId());
    const bool enabled = isFormatAttributeEnabled(command.bit);
    ui->Enable(enabled);
    CFormatContext* context = GetFormatContext();
    // Within one attribute at most one command is checked: a common alignment of 1 checks 40095
    // alone, and mixed alignments check none.
    const bool checked = enabled && context->UniformMask.Has(command.bit) &&
        formatValueMember(*context, command.bit) == command.value;
    ui->SetCheck(checked ? 1 : 0);
}

// ----- The format toolbar's boxes ---------------------------------------------------------------

void CVelmoraView::OnUpdateFontNameBox(WEX::CCmdUI* ui)
{
    if (IsInPlaceEditing() && updateFromEditor(ui)) {
        return;
    }
    const CFormatContext* context = GetFormatContext();
    // Independent of the enabling below: a page that can't be edited still shows its common font
    // name in the disabled box.
    const bool shown = context != nullptr && context->UniformMask.Has(FB_FontName);
    ui->SetText(shown ? context->FontName : KV::CUnicodeString());
    ui->Enable(isFormatAttributeEnabled(FB_FontName));
}

void CVelmoraView::OnUpdateFontSizeBox(WEX::CCmdUI* ui)
{
    if (IsInPlaceEditing() && updateFromEditor(ui)) {
        return;
    }
    const CFormatContext* context = GetFormatContext();
    // Blocks of different sizes show no size (their common value is no size
    // any of them has).
    if (context == nullptr || !context->UniformMask.Has(FB_FontSize)) {
        ui->SetText(KV::CUnicodeString());
    } else {
        // A size may be stored as a negative number; the box shows its magnitude, so -12 reads as
        // 12.
        const int size = context->FontSize < 1 ? -context->FontSize : context->FontSize;
        ui->SetText(KV::UnicodeStr(static_cast<long long>(size)));
    }
    ui->Enable(isFormatAttributeEnabled(FB_FontSize));
}

LRESULT CVelmoraView::OnQueryTarget(WPARAM wParam, LPARAM lParam)
{
    auto* enabled = reinterpret_cast<BYTE*>(lParam);
    if (enabled == nullptr) {
        return 0;
    }
    // The byte is both input and output. The sender's value goes in first, so an id that isn't
    // handled gets it back, as 0 or 1.
    bool flag = *enabled != 0;
    GetFormatToolbarState(static_cast<UINT>(wParam), flag);
    *enabled = flag ? 1 : 0;
    return 0;
}

void CVelmoraView::GetFormatToolbarState(UINT id, bool& flag) const
{
    switch (id) {
    // Needs only a page, unlike the two boxes, which also need an editable view and the attribute
    // in the selection.
    case ID_FORMAT_FRAME: flag = HasPage(); break;
    case ID_FONT_NAME_BOX: flag = isFormatAttributeEnabled(FB_FontName); break;
    case ID_FONT_SIZE_BOX: flag = isFormatAttributeEnabled(FB_FontSize); break;
    // Leaves the flag as the caller set it, so the caller must initialise it.
    default: break;
    }
}
