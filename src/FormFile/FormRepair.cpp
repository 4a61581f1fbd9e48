// The mending of what earlier versions left in a form (see the header).
#include "FormFile/FormRepair.h"

#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModel.h"
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/StaticText.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Shared/EmbeddedFont.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"
#include "win/WinFontFallback.h"

#include <QString>

#include <algorithm>

namespace {

const KV::CMessage MsgMoreBlocks("MSG_VM_FORM_REPAIRED_MORE_BLOCKS");
const KV::CMessage MsgFaceDrawnIn("MSG_VM_FORM_FACE_DRAWN_IN");

// A table's cells size their blocks themselves.
bool isFieldOutsideTable(const IBlock* block)
{
    // Only the direct parent is examined, and a block without a parent counts as outside.
    const IBlock* parent = block->GetParentBlock();
    return parent == nullptr || parent->GetBlockType() != BT_Table;
}

// One short side is enough, and an exact fit is not below. With a minimum of 40 by 20, bounds of
// 100 by 19 give true and bounds of 40 by 20 give false.
bool isBelowLeastSize(CEntryFieldBaseBlock& field)
{
    const KV::CRect bounds = field.GetBoundingRect();
    const KV::CSize minimum = field.GetMinSize();
    return bounds.Width() < minimum.cx || bounds.Height() < minimum.cy;
}

// Looks at the text's overall character format first and walks the runs only when that one names
// another face.
bool textNamesOwnFace(CFormatedText& text)
{
    if (IsOwnFaceName(text.GetCharFormatValues().GetFontName())) {
        return true;
    }
    bool found = false;
    for (const KV::CPtr<CFormatedParagraph>& paragraph : text.GetParagraphs()) {
        // The visitor has no way to stop the walk, so the flag keeps the first hit and the short
        // circuit skips the name test for later runs.
        paragraph->VisitCharRuns([&found](const char16_t*, int, const CCharFormatInfoImpl* format) {
            found = found || IsOwnFaceName(format->GetFontName());
        });
    }
    return found;
}

// Whether the block names the own face anywhere (its format, its text, its
// hint text). Only texts, checkmarks, group boxes and entry fields carry
// faces of their own; the kind keeps the casts off the others.
bool namesOwnFace(IBlock* block)
{
    const int kind = block->GetBlockType();
    if (IsEntryFieldKind(kind)) {
        auto* field = dynamic_cast<CEntryFieldBaseBlock*>(block);
        // The qualified call picks CFormatInfoImpl's own GetFontName without virtual dispatch.
        // replaceOwnFormatFace writes through the same class, so the name tested here is the name
        // replaced there.
        return field != nullptr &&
            (IsOwnFaceName(field->CFormatInfoImpl::GetFontName()) || IsOwnFaceName(field->GetHintFormat()->GetFontName()));
    }
    if (kind != BT_StaticText && kind != BT_Checkmark && kind != BT_Group) {
        return false;
    }
    bool found = false;
    // The two casts are tried independently rather than as alternatives, so a block that is both a
    // text and a checkmark has its hint format tested too.
    if (auto* text = dynamic_cast<CStaticText*>(block)) {
        found = IsOwnFaceName(text->CFormatInfoImpl::GetFontName()) || textNamesOwnFace(*text->GetFormatedText());
    }
    if (auto* checkmark = dynamic_cast<CCheckmarkBlock*>(block); checkmark != nullptr && !found) {
        found = IsOwnFaceName(checkmark->GetHintFormat()->GetFontName());
    }
    return found;
}

// A field inside a table is excused from the size test only. It falls through to the face test and
// can still be reported for its font.
bool needsRepair(IBlock* block)
{
    if (IsEntryFieldKind(block->GetBlockType())) {
        auto* field = dynamic_cast<CEntryFieldBaseBlock*>(block);
        if (field != nullptr && isFieldOutsideTable(field) && isBelowLeastSize(*field)) {
            return true;
        }
    }
    return namesOwnFace(block);
}

void replaceOwnFace(ICharFormatInfo& format, const KV::CUnicodeString& face)
{
    if (IsOwnFaceName(format.GetFontName())) {
        format.SetFontName(face);
    }
}

// Reads and writes with qualified calls, unlike replaceOwnFace, which goes through the interface.
// Any other face is left as the user chose it.
void replaceOwnFormatFace(CFormatInfoImpl& format, const KV::CUnicodeString& face)
{
    if (IsOwnFaceName(format.CFormatInfoImpl::GetFontName())) {
        format.CFormatInfoImpl::SetFontName(face);
    }
}

void replaceOwnFacesOfText(CFormatedText& text, const KV::CUnicodeString& face)
{
    if (IsOwnFaceName(text.GetCharFormatValues().GetFontName())) {
        text.GetCharFormat()->SetFontName(face);
    }
    for (const KV::CPtr<CFormatedParagraph>& paragraph : text.GetParagraphs()) {
        // The runs are tested before anything is changed, so a paragraph that never names the own
        // face keeps its formats untouched.
        bool found = false;
        paragraph->VisitCharRuns([&found](const char16_t*, int, const CCharFormatInfoImpl* format) {
            found = found || IsOwnFaceName(format->GetFontName());
        });
        // The formats may be shared beyond this text: changed copies.
        if (found) {
            // replaceOwnFace tests each format again, so in a paragraph with one run in the own
            // face and one in another face only the first run changes.
            ChangeCharFormats(paragraph->GetChars(), [&face](CCharFormatInfoImpl& format) { replaceOwnFace(format, face); });
        }
    }
}

void repairBlock(IBlock* block, const KV::CUnicodeString& face)
{
    const int kind = block->GetBlockType();
    if (IsEntryFieldKind(kind)) {
        if (auto* field = dynamic_cast<CEntryFieldBaseBlock*>(block)) {
            replaceOwnFormatFace(*field, face);
            replaceOwnFace(*field->GetHintFormat(), face);
            // Growing follows the font replacement, so the field is measured with its new face. It
            // is requested for a field found only because of its face as well.
            if (isFieldOutsideTable(field)) {
                field->GrowToMinSize();
            }
        }
        return;
    }
    // There is no check of the kind here as there is in namesOwnFace, because RepairReadPages
    // passes only blocks that needsRepair has already accepted.
    if (auto* text = dynamic_cast<CStaticText*>(block)) {
        replaceOwnFormatFace(*text, face);
        replaceOwnFacesOfText(*text->GetFormatedText(), face);
    }
    if (auto* checkmark = dynamic_cast<CCheckmarkBlock*>(block)) {
        replaceOwnFace(*checkmark->GetHintFormat(), face);
    }
}

} // namespace

// The result holds plain pointers to blocks that stay in the page's list, so it is of use only
// while those blocks exist. The page index is just copied into each entry.
KV::CArray<CRepairedBlock> FindBlocksToRepair(CFormLayout* page, int pageIndex)
{
    KV_ASSERT(page != nullptr);
    KV::CArray<CRepairedBlock> found;
    if (page->IsLocked()) {
        return found;
    }
    IBlocks* blocks = page->GetBlocks();
    for (int i = 0, count = blocks->GetCount(); i < count; ++i) {
        IBlock* block = blocks->GetAt(i);
        if (needsRepair(block)) {
            found.Add(CRepairedBlock{pageIndex, block});
        }
    }
    return found;
}

// An empty range such as first 0 and last -1 passes the assertions, runs no iteration and gives an
// empty result.
KV::CArray<CRepairedBlock> RepairReadPages(CFormFile& form, int first, int last)
{
    KV_ASSERT(form.IsOpen() && form.GetUndoStack() != nullptr);
    KV_ASSERT(first >= 0 && last < form.GetPageCount());
    KV::CArray<CRepairedBlock> repaired;
    // The guard lives until the function returns, which puts the changes to all the pages into the
    // same undo group.
    CUndoGroupGuard group(form.GetUndoStack());
    for (int index = first; index <= last; ++index) {
        CFormLayout* page = form.GetPage(index);
        const KV::CArray<CRepairedBlock> found = FindBlocksToRepair(page, index);
        // The lock is tested again because FindBlocksToRepair answers a locked page with an empty
        // list, which alone would not keep its default font from being changed. An unlocked page
        // without found blocks still goes on when its default font is the own face.
        if (page->IsLocked() || (found.IsEmpty() && !IsOwnFaceName(page->GetDefaultFontName()))) {
            continue;
        }
        // The default font must be replaced before the blocks, since they take their new face from
        // it. In the other order they would be given the own face again.
        if (IsOwnFaceName(page->GetDefaultFontName())) {
            // The page's own default is no better: the empty page's is.
            const CEmptyPageDefaults defaults =
                form.GetOwner() != nullptr ? form.GetOwner()->GetEmptyPageDefaults() : CEmptyPageDefaults();
            page->ChangeDefaultFont(defaults.fontName, page->GetDefaultFontSize());
            repaired.Add(CRepairedBlock{index, nullptr});
        }
        // Read again after the possible change above, so it holds the replacement and not the old
        // name.
        const KV::CUnicodeString face = page->GetDefaultFontName();
        for (const CRepairedBlock& each : found) {
            repairBlock(each.block, face);
            repaired.Add(each);
        }
    }
    return repaired;
}

KV::CUnicodeString DescribeRepairedBlocks(CFormFile& form, const KV::CArray<CRepairedBlock>& blocks, int maxShown)
{
    KV::CUnicodeString text;
    // With 5 entries and a limit of 3, three entries are written and the closing line counts the
    // remaining 2.
    const int shown = std::min(blocks.Size(), maxShown);
    for (int i = 0; i < shown; ++i) {
        if (!text.IsEmpty()) {
            text += u"\n";
        }
        text += form.GetPage(blocks[i].pageIndex)->GetName();
        IBlock* block = blocks[i].block;
        if (block == nullptr) {
            continue;
        }
        auto* shell = KV::CheckCast<CShellBlock>(block);
        // The node stays null when the block has no field identifier, when the form has no data
        // model or when the lookup finds nothing. In each case the block's own identifier text is
        // shown.
        CDocModelNode* node = shell->GetFieldUid().IsEmpty() || form.GetDocumentModel() == nullptr
            ? nullptr
            : form.GetDocumentModel()->FindById(shell->GetFieldUid());
        text += u": ";
        text += node != nullptr ? node->GetName() : block->GetIdText();
    }
    if (blocks.Size() > shown) {
        text += u"\n";
        text += KV::SubstParam(MsgMoreBlocks.UnicodeStr(), KV::CUnicodeString::FromQString(QString::number(blocks.Size() - shown)));
    }
    return text;
}

namespace {

// Calls visit with every face name a block stores (its format, its text,
// its hint text), as namesOwnFace looks for them.
template <class TVisit>
void visitBlockFaces(IBlock* block, TVisit&& visit)
{
    // The branches follow namesOwnFace, but nothing stops at a first match: each stored name is
    // passed on, repeats included, and the visitor has to filter them.
    const int kind = block->GetBlockType();
    if (IsEntryFieldKind(kind)) {
        if (auto* field = dynamic_cast<CEntryFieldBaseBlock*>(block)) {
            visit(field->CFormatInfoImpl::GetFontName());
            visit(field->GetHintFormat()->GetFontName());
        }
        return;
    }
    if (kind != BT_StaticText && kind != BT_Checkmark && kind != BT_Group) {
        return;
    }
    if (auto* text = dynamic_cast<CStaticText*>(block)) {
        visit(text->CFormatInfoImpl::GetFontName());
        CFormatedText& formatted = *text->GetFormatedText();
        visit(formatted.GetCharFormatValues().GetFontName());
        for (const KV::CPtr<CFormatedParagraph>& paragraph : formatted.GetParagraphs()) {
            paragraph->VisitCharRuns(
                [&visit](const char16_t*, int, const CCharFormatInfoImpl* format) { visit(format->GetFontName()); });
        }
    }
    if (auto* checkmark = dynamic_cast<CCheckmarkBlock*>(block)) {
        visit(checkmark->GetHintFormat()->GetFontName());
    }
}

} // namespace

KV::CArray<CFaceStandIn> FindFacesNotInstalled(CFormFile& form)
{
    KV::CArray<CFaceStandIn> found;
    KV::CArray<KV::CUnicodeString> asked;
    const auto visit = [&](const KV::CUnicodeString& face) {
        if (face.IsEmpty() || IsOwnFaceName(face)) {
            return;
        }
        for (int i = 0; i < asked.Size(); ++i) {
            if (asked[i] == face) {
                return;
            }
        }
        asked.Add(face);
        LOGFONTW log{};
        log.lfWeight = FW_NORMAL;
        // The name field has LF_FACESIZE characters including the terminator. A longer name is cut
        // to LF_FACESIZE - 1, and the zero left by the initialisation ends it. The result still
        // reports the full name.
        const int length = std::min(face.Length(), LF_FACESIZE - 1);
        std::copy(face.Ptr(), face.Ptr() + length, log.lfFaceName);
        const std::u16string standIn = GetStandInFaceW(log);
        if (!standIn.empty()) {
            found.Add(CFaceStandIn{face, KV::CUnicodeString(standIn.c_str())});
        }
    };
    // Locked pages are walked too, since nothing is changed here.
    for (int index = 0; index < form.GetPageCount(); ++index) {
        IBlocks* blocks = form.GetPage(index)->GetBlocks();
        for (int i = 0, count = blocks->GetCount(); i < count; ++i) {
            visitBlockFaces(blocks->GetAt(i), visit);
        }
    }
    return found;
}

KV::CUnicodeString DescribeFaceStandIns(const KV::CArray<CFaceStandIn>& faces)
{
    KV::CUnicodeString text;
    for (int i = 0; i < faces.Size(); ++i) {
        if (!text.IsEmpty()) {
            text += u"\n";
        }
        text += KV::SubstParam(MsgFaceDrawnIn.UnicodeStr(), faces[i].face, faces[i].standIn);
    }
    return text;
}
