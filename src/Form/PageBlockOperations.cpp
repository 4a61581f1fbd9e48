// The page's operations on its blocks as a whole: creating a block at a place,
// pushing the anchor defaults, group boxes taking in the blocks inside them,
// and naming the page after its title text.
#include "Form/Block.h"
#include "Form/BlockFactory.h"
#include "Form/BlockKindServices.h"
#include "Form/BlockList.h"
#include "Form/BlocksFamilies.h"
#include "Form/BlocksLinks.h"
#include "Shared/PaperSize.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"

#include <unordered_map>

namespace {

// Both registrations are plain pointers that are not owned here: nothing in these functions
// deletes them, and a registered services object must live as long as blocks are worked on.
IBlockKindServices* kindServices = nullptr;
TDefaultBlockTextFunction defaultBlockText = nullptr;

// The services are required, unlike the default text function, which may stay null. Group boxes,
// tables and static texts cannot be handled without them, so they must be registered before those
// operations run.
IBlockKindServices& requireKindServices()
{
    KV_ASSERT(kindServices != nullptr);
    return *kindServices;
}

// Trims the text and replaces the characters a file name cannot hold; at most
// 20 characters.
KV::CUnicodeString makeName(KV::CUnicodeString text)
{
    // Trimming comes before the replacement. Afterwards, a line break at either end would already
    // be an underscore and would stay in the name. A text of blanks alone ends up empty, which
    // GetDefaultFileName takes as no name.
    text.Trim();
    for (char16_t bad : {u'\\', u'/', u':', u'*', u'?', u'"', u'<', u'>', u'|', u'\n', u'\t', u'\r'}) {
        text.Replace(bad, u'_');
    }
    // A text of exactly 20 characters stays whole. One of 21 keeps its first 17 and gains three
    // dots, which makes 20 again.
    if (text.Length() > 20) {
        text = text.Left(17) + u"...";
    }
    return text;
}

} // namespace

void RegisterBlockKindServices(IBlockKindServices* services)
{
    // A later registration replaces the earlier one, and null takes it away.
    kindServices = services;
}

IBlockKindServices* GetBlockKindServices()
{
    return kindServices;
}

void RegisterDefaultBlockText(TDefaultBlockTextFunction function)
{
    defaultBlockText = function;
}

void ApplyDefaultBlockText(IBlock* block)
{
    // Without a registered function, or without a block, the step is skipped silently.
    if (defaultBlockText != nullptr && block != nullptr) {
        defaultBlockText(block);
    }
}

KV::CPtr<IBlock> CShellLayout::CreateBlockInRect(int kind, const KV::CRect& rect)
{
    const KV::CPoint position(rect.left, rect.top);
    const KV::CSize blockSize(rect.Width(), rect.Height());
    return CreateBlockAt(kind, &position, &blockSize);
}

// A null position means the page's origin, and a null size means the default size of the block's
// kind. The block is shaped and given its text while still outside the page's list, and joins it
// only at the end.
KV::CPtr<IBlock> CShellLayout::CreateBlockAt(int kind, const KV::CPoint* position, const KV::CSize* blockSize)
{
    KV_ASSERT(kind != BT_BlocksGroup);
    KV::CPtr<CShellBlock> block = CreateBlock(kind, this);
    const KV::CSize extent = blockSize != nullptr ? *blockSize : block->GetDefaultSize();
    const KV::CPoint origin = position != nullptr ? *position : KV::CPoint(0, 0);
    KV::CRect rect(origin.x, origin.y, origin.x + extent.cx, origin.y + extent.cy);
    ClampRect(&rect, block->GetMinSize());
    block->SetRegionRect(rect);
    if (kind == BT_Group) {
        // The frame line runs through the caption, below the block's top: move
        // the block up so that the frame line lands on the requested place.
        const KV::CRect frame = requireKindServices().GetGroupFrameRect(block.Ptr());
        // Only the top moves, so the block grows upwards and its bottom stays. With a top of 100
        // and a frame line at 112, the new top is 200 - 112 = 88, and the line, still 12 below it,
        // lands on 100. The frame can be asked for only after the first SetRegionRect, as it
        // depends on the block's place.
        rect.top = 2 * rect.top - frame.top;
        ClampRect(&rect, block->GetMinSize());
        block->SetRegionRect(rect);
    }
    // The text is set before the block joins the page, so a table's copy is made from a block that
    // already has it.
    ApplyDefaultBlockText(block.Ptr());
    KV_ASSERT(IsInitialized());
    // The new block joins the page itself: a copy of it, read back through an
    // archive, would hold the same state at twice the cost. A table still
    // goes through a copy, which builds its cells from the table just made.
    if (kind != BT_Table) {
        return blocks->AddNewBlock(block.Ptr());
    }
    KV::CPtr<IBlock> result = AddBlockCopy(block.Ptr(), false);
    KV_ASSERT(result);
    // The copy is prepared, not the block it was made from: the copy is what stands on the page
    // and what the caller receives.
    requireKindServices().PrepareNewTable(result.Ptr());
    return result;
}

KV::CPtr<IBlock> CShellLayout::CreateBlockAtPoint(int kind, const KV::CPoint* position, const KV::CSize* blockSize)
{
    return CreateBlockAt(kind, position, blockSize);
}

KV::CPtr<IBlock> CShellLayout::AddBlockCopy(IBlock* block, bool flag)
{
    KV_ASSERT(block != nullptr);
    KV_ASSERT(IsInitialized());
    return blocks->AddBlockCopy(block, flag);
}

void CShellLayout::ApplyAnchorFamily()
{
    KV_ASSERT(IsInitialized());
    IBlock* family = GetFamilies()->GetFamilyBlock(BT_Anchor);
    KV_ASSERT(family != nullptr && family->GetBlockType() == BT_Anchor);
    // The guard lives until the method returns, so the changes to all anchors form one undo group.
    CUndoGroupGuard group(GetUndoStack());
    for (int i = 0; i < blocks->GetCount(); ++i) {
        IBlock* block = blocks->GetAt(i);
        if (block->GetBlockType() == BT_Anchor) {
            KV::CheckCast<CShellBlock>(block)->CopyAttributesFrom(family);
        }
    }
}

void CShellLayout::LinkBlocksInsideGroups(IBlocks* blockList, int value, IBlock* excluded)
{
    KV_ASSERT(IsInitialized());
    // The groups come from this page, whatever blockList holds. They are visited from last to
    // first, so where two boxes enclose the same block, the later one in the list is asked first.
    for (int i = blocks->GetCount() - 1; i >= 0; --i) {
        IBlock* block = blocks->GetAt(i);
        if (block->GetBlockType() == BT_Group && block != excluded) {
            requireKindServices().LinkBlocksInside(block, blockList, value);
        }
    }
}

void CShellLayout::SetTitleBlock(CShellBlock* block)
{
    if (block != nullptr) {
        KV_ASSERT(IsInitialized());
        // The block must be on this page when it becomes the title. Null is allowed and clears the
        // title.
        KV_ASSERT(blocks->IndexOf(block) >= 0);
    }
    titleBlock = block;
}

CShellBlock* CShellLayout::GetTitleBlock() const
{
    // A title block may leave the page without titleBlock being reset, so its membership is
    // checked at each call. Should the same block return to the list, it is the title again.
    return titleBlock != nullptr && blocks != nullptr && blocks->IndexOf(titleBlock.Ptr()) >= 0 ? titleBlock.Ptr()
                                                                                                : nullptr;
}

// The title block's text comes first. If it gives no name, the topmost static text with a usable
// name is taken, and if there is none the result is empty, so callers need a name of their own to
// fall back on.
KV::CUnicodeString CShellLayout::GetDefaultFileName()
{
    KV_ASSERT(IsInitialized());
    KV::CUnicodeString title;
    if (CShellBlock* block = GetTitleBlock()) {
        title = makeName(requireKindServices().GetStaticText(block));
    }
    if (title.IsEmpty()) {
        int bestTop = 0;
        for (int i = 0; i < blocks->GetCount(); ++i) {
            IBlock* block = blocks->GetAt(i);
            if (block->GetBlockType() != BT_StaticText) {
                continue;
            }
            const KV::CUnicodeString name = makeName(requireKindServices().GetStaticText(block));
            const int top = KV::CheckCast<CShellBlock>(block)->GetBoundingRect().top;
            // An empty title means that no candidate has been found yet, so the starting bestTop
            // of 0 is never compared. With tops of 300, 120 and 120 the second text wins, as an
            // equal top does not replace it. Texts that give an empty name are passed over even
            // when they are highest.
            if (!name.IsEmpty() && (title.IsEmpty() || top < bestTop)) {
                title = name;
                bestTop = top;
            }
        }
    }
    return title;
}

// Copying between pages ---------------------------------------------------------------------

void PairGroupMembers(KV::CArray<IBlock*>& copies, KV::CArray<IBlock*>& sources)
{
    KV_ASSERT(!copies.IsEmpty() && !sources.IsEmpty());
    // Both groups are fetched before the arrays grow, because Last() would then return a member.
    // The caller must have just added the group and its copy as the last entries.
    IBlock* copyGroup = copies.Last();
    IBlock* sourceGroup = sources.Last();
    KV_ASSERT(copyGroup->GetBlockType() == BT_BlocksGroup && sourceGroup->GetBlockType() == BT_BlocksGroup);
    const int before = sources.Size();
    KV::CheckCast<IBlocksGroup>(sourceGroup)->GetAllMembers(sources);
    AppendMirroredMembers(copyGroup, copies);
    // Entry i of one array must belong to entry i of the other. With 3 entries in each and a group
    // of 2 members, both end at 5. A difference in length would shift the pairs, and CopyLinks
    // would join the wrong blocks.
    KV_ASSERT(sources.Size() == copies.Size() && sources.Size() >= before);
}

void CopyLinks(CBlocksLinks& target, const CBlocksLinks& source, const KV::CArray<IBlock*>& sources,
    const KV::CArray<IBlock*>& copies)
{
    KV_ASSERT(sources.Size() == copies.Size());
    // The position of each source (the first, should one repeat), so that a
    // link finds its copies without searching the sources.
    std::unordered_map<const IBlock*, int> positions;
    for (int i = 0; i < sources.Size(); ++i) {
        positions.emplace(sources[i], i);
    }
    const auto positionOf = [&](const CBaseBlock* block) {
        // The pointer is converted to the map's key type before the search, so it compares equal
        // to the entry made from the same block.
        const auto found = positions.find(block);
        return found != positions.end() ? found->second : -1;
    };
    for (int i = 0; i < source.GetCount(); ++i) {
        const CBlocksLink link = source.GetLink(i);
        if (!link.IsResolved()) {
            continue;
        }
        const int first = positionOf(link.GetFirstBlock());
        const int second = positionOf(link.GetSecondBlock());
        // A link is copied only if both its ends were. With sources A and B at 0 and 1, a link
        // from A to B joins copies 0 and 1, while a link from A to an uncopied block gets -1 for
        // that end and is dropped.
        if (first >= 0 && second >= 0) {
            target.AddLinkRaw(KV::CheckCast<CBaseBlock>(copies[first]), KV::CheckCast<CBaseBlock>(copies[second]));
        }
    }
}

void PasteBlocks(CShellLayout* source, CShellLayout* target, KV::CArray<IBlock*>& copies)
{
    KV_ASSERT(source != nullptr && target != nullptr);
    // The group is opened before the first block is added, so that one undo takes back the whole
    // paste.
    CUndoGroupGuard group(target->GetUndoStack());
    // Block positions are not scaled here, so both pages must have the same resolution.
    KV_ASSERT(source->GetResolution() == target->GetResolution());
    if (source->GetColorSystemMode() != target->GetColorSystemMode()) {
        // Converted, so that the pasted blocks show what they showed before
        // in the target's mode rather than stale colours.
        source->SetColorSystemMode(target->GetColorSystemMode(), true);
    }
    IBlocks* sourceBlocks = source->GetBlocks();
    KV::CArray<int> topLevel;
    for (int i = 0; i < sourceBlocks->GetCount(); ++i) {
        // Members of a group have a parent and are left out, since copying the group brings them
        // along. Listing them too would paste them twice.
        if (!sourceBlocks->GetAt(i)->HasParent()) {
            topLevel.Add(i);
        }
    }
    copies.DeleteAll();
    KV::CArray<IBlock*> sources;
    // The copies come out in reverse order, each group followed by its members: top-level blocks
    // at 0, 1 and 3 are added as 3, 1, the members of 1 if it is a group, then 0.
    for (int k = topLevel.Size() - 1; k >= 0; --k) {
        IBlock* block = sourceBlocks->GetAt(topLevel[k]);
        KV::CPtr<IBlock> copy = target->AddBlockCopy(block, false);
        // The array holds plain pointers, and the local reference ends with each turn. The copies
        // stay valid for the caller only as long as the target page keeps them.
        copies.Add(copy.Ptr());
        sources.Add(block);
        if (block->GetBlockType() == BT_BlocksGroup) {
            PairGroupMembers(copies, sources);
        }
    }
    // Links wait until all blocks are copied, because either end may be among the last.
    CopyLinks(target->GetLinks(), source->GetLinks(), sources, copies);
}

KV::CPtr<CFormLayout> CShellLayout::CopySelectionToNewPage(const KV::CArray<int>& selection)
{
    KV_ASSERT(IsInitialized());
    // The new page has this page's size, resolution and margins, so the copied blocks fit without
    // scaling.
    KV::CPtr<CFormLayout> page = CreateFormLayout(owner, size, resolution, margins);
    // The copies keep the colours they have here: pasting converts colours
    // from the new page's mode, which must therefore be this page's.
    page->SetColorSystemMode(GetColorSystemMode(), false);
    KV::CArray<IBlock*> sources;
    KV::CArray<IBlock*> copies;
    // This fills the two arrays as matching pairs, which CopyLinks needs.
    blocks->CopyBlocksTo(page->GetBlocks(), selection, sources, copies);
    CopyLinks(page->GetLinks(), *links, sources, copies);
    return page;
}

KV::CPtr<CFormLayout> CreateFormLayout(CFormFile* owner, const KV::CSize& size, int resolution, const KV::CRect& margins)
{
    KV::CPtr<CFormLayout> page(new CFormLayout(owner));
    page->SetSize(size);
    page->SetResolution(resolution);
    page->SetMargins(margins);
    // Initialize comes after the setters, so the page already has its final measures when it runs.
    page->Initialize();
    return page;
}

KV::CPtr<CFormLayout> CreateFormLayoutOfSize(CFormFile* owner, const KV::CSize& size)
{
    // The margins are the rectangle they enclose, not widths of a border: for a page of 1000 by
    // 2000, the rectangle (0, 0, 1000, 2000) leaves no margin at all.
    return CreateFormLayout(owner, size, 300, KV::CRect(0, 0, size.cx, size.cy));
}

KV::CPtr<CFormLayout> CreateA4FormLayout(CFormFile* owner)
{
    // The size is counted in dots at 300 per inch and so agrees with the resolution set by
    // CreateFormLayoutOfSize. Changing one requires changing the other.
    return CreateFormLayoutOfSize(owner, GetA4PaperSize300Dpi());
}

KV::CPtr<CFormLayout> CreateA4FormLayoutForReading(CFormFile* owner)
{
    const KV::CSize size = GetA4PaperSize300Dpi();
    KV::CPtr<CFormLayout> page(new CFormLayout(owner));
    page->SetSize(size);
    page->SetResolution(300);
    page->SetMargins(KV::CRect(0, 0, size.cx, size.cy));
    // This step is the only difference from CreateA4FormLayout, and it is why the page is not made
    // through CreateFormLayout, which would call Initialize. The setup above must be kept in step
    // with that function by hand.
    page->InitializeForReading();
    return page;
}
