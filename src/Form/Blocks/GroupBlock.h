#pragma once
// The group block (kind 14): a captioned frame that the user draws around
// other blocks of a page, and the rules of its membership.
//
// The frame line runs through the vertical middle of the caption, which
// stands 10 page units in from the block's left edge. The blocks lying inside
// the frame are the group's members. The group owns none of them: each member
// is the second block of a link of the page's CBlocksLinks whose first block
// is the group, and a block has at most one such parent group. Groups nest (a
// group inside another is its member), and an entry field's label (a static
// text linked from the field) follows its field in and out of groups. The
// group is bound to a group field of the form's data model; the fields of its
// members are moved under that field as they join, and out of it as they
// leave.
//
// Geometry is in page units (dots at the page's resolution), y downward. The
// caption is measured through the text drawer registered in
// TextDrawerServices.h; the data model and its index of blocks by field are
// reached through the application (ApplicationServices.h) and the data
// model's owner services (DocumentModel/DocumentModelServices.h). The group
// draws nothing: its presentation does, from the rectangles answered here.
#include "Form/Background.h"
#include "Form/Block.h"
#include "Form/Blocks/LineInfoImpl.h"
#include "Form/Blocks/StaticText.h"

class CShellBlocks;
class CBlocksLinks;

class CGroupBlock : public CStaticBaseBlock,
                    public CStaticText,
                    public CBackground,
                    public CLineFormatInfoImpl,
                    public CFrameCornerInfoImpl {
public:
    // The caption "Group" (from the resource module) in 8 points, a frame line
    // 0.25 mm wide in the line format's other defaults, normal corners, an
    // ordinary background colour that follows the page's.
    explicit CGroupBlock(ILayout* layout);

    using CStaticBaseBlock::GetXmlDescription;

    // The undo stack goes to the block and to its caption, so caption edits
    // record into the same stack; the block's is the one answered.
    void SetUndoStack(IUndoStack* stack) override;
    IUndoStack* GetUndoStack() const override { return CStaticBaseBlock::GetUndoStack(); }

    // The caption text: laid out within the block's width less 20 (height 1,
    // so it takes as many rows as it needs), its size cut to that width and to
    // the block's height, placed 10 in from the block's left at its top.
    virtual KV::CRect GetCaptionRect() const;
    // The block's bounding rectangle with its top at the caption's vertical
    // middle, where the frame line runs.
    KV::CRect GetFrameRect() const;
    // Empties rects, then adds the filled areas of the frame line: left, right,
    // top and bottom side when the frame is wider and higher than twice the
    // line width, else the frame rectangle alone.
    void GetLineRects(KV::CArray<KV::CRect>& rects) const;
    // The union of the members' bounding rectangles, its top raised by half
    // the caption's height (so the caption fits above the members); empty
    // when there are no members.
    KV::CRect GetMembersBoundingRect() const;
    // At least 12 by 12, the line width, 3 mm wide, the caption's height and
    // the members' extent.
    KV::CSize GetMinSize() const override;
    // 30 by 20 millimetres in page units: the size of a group made by a click.
    KV::CSize GetDefaultSize() const override;

    // Takes the caption part, the background and the line format (style,
    // width, colour) of the page's default group; the corners stay. Nothing
    // for null; a block that is not a static-base block is an internal error.
    void CopyAttributesFrom(IBlock* family) override;
    // The bound group field changed: when its name flag is set and the block is
    // not renaming the field itself, the caption takes the field's name. A
    // field of another identifier is an internal error.
    void OnFieldChanged(CDocModelNode* field) override;
    // Renames the bound group field after the caption (RenameBoundFieldFromText,
    // FieldRename.h); nameFlag becomes the field's name flag.
    void RenameFieldFromCaption(bool nameFlag);
    void PropagateCaption(int value) override { RenameFieldFromCaption(value != 0); }

    // Membership (GroupMembership.cpp). All link changes record into the
    // page's undo stack inside one undo group, so each call undoes in one step.
    //
    // Makes the blocks that lie inside the frame members and lets members that
    // left it go. With useAllBlocks every block of the page is a candidate
    // (after the group was created) and blocks and rects are not used;
    // otherwise the given blocks are (after they were moved, placed or
    // pasted), each only into its innermost group, with its rectangle before
    // the move when rects is given (as many as the blocks, else an internal
    // error): a block that did not move is not captured. Blocks in a table
    // cell or a blocks group never join. A joining block leaves its former
    // group; an entry field's label is pulled inside the frame and joins with
    // its field, and leaves with it; a label or plain text moved out alone
    // while its owner stays is put back inside. Joined members are moved
    // behind the group in the page's block order. The fields of joining
    // blocks move under the group's field once every block bound to them is a
    // member; the fields of leaving blocks move up to its parent.
    void LinkBlocksInside(bool useAllBlocks, const KV::CArray<IBlock*>* blocks, const KV::CArray<KV::CRect>* rects);
    // Before the group is deleted: the fields under the group's field move up
    // to its parent, then the members that are not deleted with it (not
    // selected) go to the group's own parent group; selected member groups
    // release their members first. Without a parent group the members keep
    // their links, which go when the group leaves the page.
    void ReleaseMembers();
    // Moves every member that stands before the group right behind it in the
    // page's block order, and the members of member groups behind those,
    // so that members are drawn over their group.
    void MoveMembersBehind();
    // The members, in link order.
    void GetMembers(KV::CArray<CBaseBlock*>& members) const;

    // Line format changes fire the block's before- and after-change notifications.
    void OnLineFormatChanging() override { NotifyBeforeChange(); }
    void OnLineFormatChanged() override { NotifyAfterChange(); }
    // The block's one model node: corner changes fire NotifyAfterChange.
    void OnChanged() override { CStaticBaseBlock::OnChanged(); }
    // One listener for both colours: the background's colour goes to the
    // background, the line colour to the line format; any other is an internal
    // error.
    void OnColorInfoChanging(CColorInfo* info) override;
    void OnColorInfoChanged(CColorInfo* info) override;

    // Version 5: the corner part, the static block part, the caption part, the
    // background, the line format. Versions 0 to 4 are read only (see the .cpp).
    void Serialize(KV::CArchive& archive) override;

protected:
    CBaseBlock* textBlock() override { return this; }

private:
    bool isBackgroundColor(const CColorInfo* info) const;
    void releaseFields();
    bool hasMemberBoundTo(const KV::CUnicodeString& uid) const;
    void loadVersion4(KV::CArchive& archive, int secondVersion);
    void loadVersion3OrOlder(KV::CArchive& archive, int version);
};

// The membership tests and helpers (GroupMembership.cpp). None of the tests
// changes anything.
//
// Whether the block lies wholly within the group's frame rectangle (touching
// the frame lines counts as inside); never for the group itself.
bool IsInsideGroup(const IBlock* block, const CGroupBlock* group);
// Moves the block's rectangle into the group's frame (cut to the frame's size
// first), undoably through SetRegionRect.
void ClampIntoGroup(CBaseBlock* block, const CGroupBlock* group);
// The group the block is a member of, or null; more than one is an internal
// error.
CGroupBlock* GetParentGroup(const IBlock* block);
// The block's parent group when it is not the given group, else null.
CGroupBlock* GetOtherGroup(const IBlock* block, const CGroupBlock* group);
// Whether the block is a member of the group.
bool IsMemberOf(const IBlock* block, const CGroupBlock* group);
// The innermost of the page's groups that the block lies inside: of those
// groups in block-list order, the last one, after dropping from the end every
// group that contains an earlier one. No group containing the block is an
// internal error.
CGroupBlock* FindInnermostGroup(const IBlock* block);
// Whether the block should join the group: it lies inside the group, is in no
// table cell or blocks group, is not linked to the group either way, belongs
// to no other group that it still lies inside unless the group lies inside
// that one too, has the group as its innermost group when innermostOnly, and
// moved when its rectangle before the move (oldRect) is not all zeros.
bool ShouldJoinGroup(const IBlock* block, const CGroupBlock* group, const KV::CRect& oldRect, bool innermostOnly);
// Whether a static text has an owner (its group, or an entry field it labels)
// other than the group that would not join the group and is not a member
// lying inside it: such a text goes where its owner goes.
bool HasOwnerOutsideGroup(const IBlock* text, const CGroupBlock* group, const KV::CRect& oldRect, bool innermostOnly);
// The label of an entry field (kinds 3, 10, 11): the first static text that is
// the second block of a link from the field; null for other kinds. A null
// block is an internal error.
CBaseBlock* GetFieldLabel(const IBlock* block);

// The group operations as the page's block kind services (Form/BlockKindServices.h)
// call them: the group's frame rectangle, and the group taking in those of
// the listed blocks that lie inside it (the page's value is not used). A block
// of another kind is an internal error.
KV::CRect GetGroupBlockFrameRect(IBlock* group);
void LinkBlocksInsideGroupBlock(IBlock* group, IBlocks* blocks);
