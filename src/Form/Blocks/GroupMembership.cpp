// The membership of group blocks: which blocks join a group and which leave
// it, labels following their entry fields, the fields of members moving
// between group fields, the block order of members, and the release of the
// members of a group that is deleted.
//
// Memberships are links of the page (group first, member second), so every
// change here is recorded by the page's CBlocksLinks into the page's undo
// stack; each public operation brackets its changes in one undo group.
#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModel.h"
#include "DocumentModel/NodeNames.h"
#include "Form/BlocksLinks.h"
#include "Form/Blocks/ApplicationServices.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"

#include "kv/Errors.h"

#include <algorithm>
#include <utility>
#include <vector>

using KV::CArray;
using KV::CRect;
using KV::CUnicodeString;

namespace {

CBlocksLinks& linksOf(const IBlock* block)
{
    return KV::CheckCast<const CShellBlock>(block)->GetShellLayout()->GetLinks();
}

CShellBlocks& blockListOf(const IBlock* block)
{
    return *KV::CheckCast<CShellBlocks>(KV::CheckCast<const CShellBlock>(block)->GetShellLayout()->GetBlocks());
}

bool isAllZero(const CRect& rect)
{
    return rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0;
}

// The node of the identifier in the application's data model; null for no
// identifier, no application or document, or an identifier the model lacks.
CDocModelNode* findNode(const CUnicodeString& uid)
{
    IBlockKindsApplication* application = GetBlockKindsApplication();
    if (uid.IsEmpty() || application == nullptr || application->GetDocumentModel() == nullptr) {
        return nullptr;
    }
    return application->GetDocumentModel()->FindById(uid);
}

// Every block of the form bound to the identifier (the form file's index).
CArray<KV::IObject*> blocksBoundTo(const CShellBlock* block, const CUnicodeString& uid)
{
    IDocumentModelOwnerServices* index = GetDocumentModelOwnerServices();
    KV_ASSERT(index != nullptr);
    CArray<KV::IObject*> bound;
    index->GetFieldBlocks(block->GetFormFile(), uid, bound);
    return bound;
}

// The node takes a name unique among the target's children, with its name
// flag cleared, and moves under the target. Both must exist and belong to one
// data model.
void moveFieldUnder(CDocModelNode* node, CDocModelNode* target)
{
    KV_ASSERT(node != nullptr && target != nullptr);
    KV_ASSERT(node->GetAttachedModel() == target->GetAttachedModel());
    node->SetName(MakeValidNodeName(node->GetName(), node->GetType(), target), false);
    node->MoveTo(target);
}

// Makes the block a member of the group, taking it out of the group it
// belonged to. A mend: the join test itself changes nothing, so that asking
// it about a block that then does not join (an owner of a label) cannot
// take that block out of its group.
void joinGroup(CGroupBlock* group, CBaseBlock* block)
{
    CBlocksLinks& links = linksOf(group);
    if (CGroupBlock* other = GetOtherGroup(block, group)) {
        links.DeleteLink(links.FindLink(other, block));
    }
    links.AddLink(group, block);
}

void leaveGroup(CGroupBlock* group, const IBlock* block)
{
    CBlocksLinks& links = linksOf(group);
    links.DeleteLink(links.FindLink(group, block));
}

// One run of CGroupBlock::LinkBlocksInside.
class CMembershipUpdate {
public:
    struct CCandidate {
        CBaseBlock* block;
        CRect oldRect;
    };

    CMembershipUpdate(CGroupBlock* group, bool innermostOnly)
        : group(group), innermostOnly(innermostOnly), groupNode(findNode(group->GetFieldUid()))
    {
    }

    void Run(const CArray<CCandidate>& candidates)
    {
        for (const CCandidate& candidate : candidates) {
            join(candidate);
        }
        for (int i = joined.Size() - 1; i >= 0; --i) {
            pullLabelOf(joined[i]);
        }
        for (const CCandidate& candidate : candidates) {
            leave(candidate);
        }
        for (int i = left.Size() - 1; i >= 0; --i) {
            releaseLabelOf(left[i]);
        }
        orderJoined();
    }

private:
    void join(const CCandidate& candidate)
    {
        CBaseBlock* block = candidate.block;
        if (!ShouldJoinGroup(block, group, candidate.oldRect, innermostOnly)) {
            return;
        }
        if (block->GetBlockType() == BT_StaticText &&
            HasOwnerOutsideGroup(block, group, candidate.oldRect, innermostOnly)) {
            return;
        }
        joinGroup(group, block);
        joined.Add(block);
        moveFieldIntoGroup(block);
    }

    // The field follows once every block bound to it is a member.
    void moveFieldIntoGroup(CBaseBlock* block)
    {
        const CUnicodeString uid = block->GetFieldUid();
        if (uid.IsEmpty() || groupNode == nullptr) {
            return;
        }
        CDocModelNode* node = findNode(uid);
        KV_ASSERT(node != nullptr);
        if (node->GetParent() == groupNode) {
            return;
        }
        for (KV::IObject* bound : blocksBoundTo(block, uid)) {
            if (!IsMemberOf(KV::CheckCast<IBlock>(bound), group)) {
                return;
            }
        }
        moveFieldUnder(node, groupNode);
    }

    void pullLabelOf(CBaseBlock* block)
    {
        CBaseBlock* label = GetFieldLabel(block);
        if (label == nullptr || IsMemberOf(label, group)) {
            return;
        }
        ClampIntoGroup(label, group);
        joinGroup(group, label);
        joined.Add(label);
    }

    void leave(const CCandidate& candidate)
    {
        CBaseBlock* block = candidate.block;
        if (!IsMemberOf(block, group) || ShouldJoinGroup(block, group, candidate.oldRect, innermostOnly) ||
            IsInsideGroup(block, group)) {
            return;
        }
        if (block->GetBlockType() != BT_StaticText) {
            leaveGroup(group, block);
            left.Add(block);
            moveFieldOutOfGroup(block);
        } else if (!HasOwnerOutsideGroup(block, group, candidate.oldRect, innermostOnly)) {
            // A text whose owner stays goes back inside.
            ClampIntoGroup(block, group);
            joined.Add(block);
        }
    }

    void moveFieldOutOfGroup(CBaseBlock* block)
    {
        CDocModelNode* node = findNode(block->GetFieldUid());
        if (node != nullptr && groupNode != nullptr && node->GetParent() == groupNode) {
            moveFieldUnder(node, groupNode->GetParent());
        }
    }

    void releaseLabelOf(CBaseBlock* block)
    {
        CBaseBlock* label = GetFieldLabel(block);
        if (label != nullptr && IsMemberOf(label, group)) {
            leaveGroup(group, label);
            left.Add(label);
        }
    }

    void orderJoined()
    {
        CShellBlocks& list = blockListOf(group);
        for (int i = joined.Size() - 1; i >= 0; --i) {
            list.MoveBehind(group, joined[i]);
            if (joined[i]->GetBlockType() == BT_Group) {
                KV::CheckCast<CGroupBlock>(joined[i])->MoveMembersBehind();
            }
        }
    }

    CGroupBlock* group;
    bool innermostOnly;
    CDocModelNode* groupNode;
    CArray<CBaseBlock*> joined;
    CArray<CBaseBlock*> left;
};

} // namespace

// Tests ------------------------------------------------------------------------------

bool IsInsideGroup(const IBlock* block, const CGroupBlock* group)
{
    KV_ASSERT(block != nullptr && group != nullptr);
    if (block == static_cast<const IBlock*>(group)) {
        return false;
    }
    const CRect bounds = KV::CheckCast<const CShellBlock>(block)->GetBoundingRect();
    CRect common;
    common.IntersectRect(group->GetFrameRect(), bounds);
    return common == bounds;
}

void ClampIntoGroup(CBaseBlock* block, const CGroupBlock* group)
{
    const CRect frame = group->GetFrameRect();
    CRect rect = block->GetBoundingRect();
    if (rect.Width() > frame.Width()) {
        rect.right = rect.left + frame.Width();
    }
    if (rect.Height() > frame.Height()) {
        rect.bottom = rect.top + frame.Height();
    }
    if (rect.left < frame.left) {
        rect.OffsetRect(frame.left - rect.left, 0);
    }
    if (rect.top < frame.top) {
        rect.OffsetRect(0, frame.top - rect.top);
    }
    if (rect.right > frame.right) {
        rect.OffsetRect(frame.right - rect.right, 0);
    }
    if (rect.bottom > frame.bottom) {
        rect.OffsetRect(0, frame.bottom - rect.bottom);
    }
    block->SetRegionRect(rect);
}

CGroupBlock* GetParentGroup(const IBlock* block)
{
    KV_ASSERT(block != nullptr);
    CArray<CBaseBlock*> groups;
    if (!linksOf(block).FindLinkedBlocks(block, false, false, BT_Group, groups)) {
        return nullptr;
    }
    KV_ASSERT(groups.Size() == 1);
    return KV::CheckCast<CGroupBlock>(groups[0]);
}

CGroupBlock* GetOtherGroup(const IBlock* block, const CGroupBlock* group)
{
    CGroupBlock* parent = GetParentGroup(block);
    return parent != group ? parent : nullptr;
}

bool IsMemberOf(const IBlock* block, const CGroupBlock* group)
{
    return group != nullptr && GetParentGroup(block) == group;
}

CGroupBlock* FindInnermostGroup(const IBlock* block)
{
    // The groups around the block in list order, from the page's groups
    // rather than from all of its blocks.
    const CShellBlocks& list = blockListOf(block);
    std::vector<std::pair<int, CGroupBlock*>> placed;
    for (CShellBlock* candidate : list.GetGroupBlocks()) {
        auto* group = KV::CheckCast<CGroupBlock>(candidate);
        if (IsInsideGroup(block, group)) {
            placed.emplace_back(list.IndexOf(group), group);
        }
    }
    std::sort(placed.begin(), placed.end());
    CArray<CGroupBlock*> around;
    for (const auto& [index, group] : placed) {
        around.Add(group);
    }
    KV_ASSERT(!around.IsEmpty());
    // Drop from the end every group that holds an earlier one.
    for (int i = around.Size() - 1; i > 0; --i) {
        bool holdsEarlier = false;
        for (int j = i - 1; j >= 0 && !holdsEarlier; --j) {
            holdsEarlier = IsInsideGroup(around[j], around[i]);
        }
        if (!holdsEarlier) {
            break;
        }
        around.DeleteAt(i);
    }
    return around.Last();
}

bool ShouldJoinGroup(const IBlock* block, const CGroupBlock* group, const CRect& oldRect, bool innermostOnly)
{
    if (!IsInsideGroup(block, group) || block->HasParent()) {
        return false;
    }
    if (linksOf(group).FindLink(block, group) >= 0) {
        return false;
    }
    if (const CGroupBlock* other = GetOtherGroup(block, group)) {
        if (!IsInsideGroup(group, other) && IsInsideGroup(block, other)) {
            return false;
        }
    }
    if (innermostOnly && FindInnermostGroup(block) != group) {
        return false;
    }
    if (!isAllZero(oldRect)) {
        CRect common;
        common.IntersectRect(oldRect, KV::CheckCast<const CShellBlock>(block)->GetBoundingRect());
        if (common == oldRect) {
            return false;
        }
    }
    return true;
}

bool HasOwnerOutsideGroup(const IBlock* text, const CGroupBlock* group, const CRect& oldRect, bool innermostOnly)
{
    CArray<CBaseBlock*> owners;
    linksOf(text).FindLinkedBlocks(text, false, true, 0, owners);
    for (const CBaseBlock* owner : owners) {
        if (owner == static_cast<const CBaseBlock*>(group)) {
            continue;
        }
        const bool staysInside = IsMemberOf(owner, group) && IsInsideGroup(owner, group);
        if (!staysInside && !ShouldJoinGroup(owner, group, oldRect, innermostOnly)) {
            return true;
        }
    }
    return false;
}

CBaseBlock* GetFieldLabel(const IBlock* block)
{
    KV_ASSERT(block != nullptr);
    if (!IsEntryFieldKind(block->GetBlockType())) {
        return nullptr;
    }
    CArray<CBaseBlock*> texts;
    if (!linksOf(block).FindLinkedBlocks(block, true, false, BT_StaticText, texts)) {
        return nullptr;
    }
    return texts[0];
}

// Operations of the group --------------------------------------------------------------

void CGroupBlock::GetMembers(CArray<CBaseBlock*>& members) const
{
    linksOf(this).FindLinkedBlocks(this, true, true, 0, members);
}

void CGroupBlock::LinkBlocksInside(bool useAllBlocks, const CArray<IBlock*>* blocks, const CArray<CRect>* rects)
{
    CArray<CMembershipUpdate::CCandidate> candidates;
    if (useAllBlocks) {
        const CShellBlocks& list = blockListOf(this);
        for (int i = 0; i < list.GetCount(); ++i) {
            if (list.GetAt(i) != static_cast<IBlock*>(this)) {
                candidates.Add({KV::CheckCast<CBaseBlock>(list.GetAt(i)), CRect()});
            }
        }
    } else {
        KV_ASSERT(blocks != nullptr);
        KV_ASSERT(rects == nullptr || rects->Size() == blocks->Size());
        for (int i = 0; i < blocks->Size(); ++i) {
            if ((*blocks)[i] != static_cast<IBlock*>(this)) {
                candidates.Add({KV::CheckCast<CBaseBlock>((*blocks)[i]), rects != nullptr ? (*rects)[i] : CRect()});
            }
        }
    }
    CUndoGroupGuard undoGroup(GetUndoStack());
    CMembershipUpdate(this, !useAllBlocks).Run(candidates);
}

void CGroupBlock::MoveMembersBehind()
{
    CArray<CBaseBlock*> members;
    GetMembers(members);
    CShellBlocks& list = blockListOf(this);
    for (CBaseBlock* member : members) {
        list.MoveBehind(this, member);
        if (member->GetBlockType() == BT_Group) {
            KV::CheckCast<CGroupBlock>(member)->MoveMembersBehind();
        }
    }
}

void CGroupBlock::ReleaseMembers()
{
    CUndoGroupGuard undoGroup(GetUndoStack());
    releaseFields();
    CGroupBlock* parentGroup = GetParentGroup(this);
    CArray<CBaseBlock*> members;
    GetMembers(members);
    CBlocksLinks& links = linksOf(this);
    for (CBaseBlock* member : members) {
        if (member->GetActivityState().IsSelected()) {
            // Deleted with this group.
            if (member->GetBlockType() == BT_Group) {
                KV::CheckCast<CGroupBlock>(member)->ReleaseMembers();
            }
        } else if (parentGroup != nullptr) {
            links.DeleteLink(links.FindLink(this, member));
            links.AddLink(parentGroup, member);
        }
    }
}

// The fields under the group's field move up to its parent: all of them when
// this group is the only block bound to its field, else those of members.
void CGroupBlock::releaseFields()
{
    const CUnicodeString uid = GetFieldUid();
    // An unbound group has no fields to hand on.
    if (uid.IsEmpty()) {
        return;
    }
    CDocModelNode* node = findNode(uid);
    KV_ASSERT(node != nullptr && node->GetChildren() != nullptr);
    const bool onlyBlockOfField = blocksBoundTo(this, uid).Size() == 1;
    CDocModelNodes* children = node->GetChildren();
    for (int i = children->GetCount() - 1; i >= 0; --i) {
        CDocModelNode* child = children->GetAt(i);
        if (onlyBlockOfField || hasMemberBoundTo(child->GetUID())) {
            moveFieldUnder(child, node->GetParent());
        }
    }
}

bool CGroupBlock::hasMemberBoundTo(const CUnicodeString& uid) const
{
    for (KV::IObject* bound : blocksBoundTo(this, uid)) {
        if (IsMemberOf(KV::CheckCast<IBlock>(bound), this)) {
            return true;
        }
    }
    return false;
}
