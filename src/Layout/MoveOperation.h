#pragma once
// The drag that moves the selected blocks of the page, or copies them while
// Ctrl is held.
//
// The blocks move by one common offset: it follows the pointer, snaps to the
// grid, to the page's align rulers and, for a lone anchor, to the margin
// lines, and keeps the whole selection inside the bounds. Blocks that depend
// on a moved block (captions, group members, blocks on an align ruler) move
// with it as companions; a block that belongs to a group moves only inside
// the group's frame unless the group moves too. On release every change goes
// into one undo group; a copy gets new data-model fields and its links.
#include "Form/BaseRegion.h"
#include "Layout/Operations.h"

#include <unordered_set>

class IBlock;


class CMoveOperation : public CDragOperation {
public:
    // snapToAlignRulers: the shell setting "ShowAlignRullers"; relinkGroups:
    // groups take in the moved blocks that land inside their frames.
    CMoveOperation(const KV::CPoint& point, CPageViewBase* view, int keyFlags, bool snapToAlignRulers,
        bool relinkGroups);

    // Collects the companions of the selection.
    void Begin() override;
    // Copy follows Ctrl; the offset snaps (margins for a lone anchor, the
    // grid, the align rulers) and is clamped.
    void MoveTo(const KV::CPoint& point, int keyFlags) override;
    // Moves or copies the selection by the offset; the result is the moved
    // selection, or the copies.
    void Finish(KV::CArray<CBoxPresentation*>& selected) override;
    // The copy cursor while copying, else the move cursor.
    HCURSOR GetCursor() const override;
    // The outlines of the blocks at the offset.
    void DrawFeedback(HDC dc) override;
    // The point where the moved selection stays inside GetBounds.
    KV::CPoint ClampPoint(const KV::CPoint& point) const override;
    // The page united with the selection's bounds (grid-aligned when snapping).
    KV::CRect GetBounds() const override;

    bool IsCopy() const { return copy; }
    bool HasCompanions() const { return companionsPresent; }
    const KV::CArray<CBoxPresentation*>& GetCompanions() const { return companions; }
    // The regions (layout dots) the feedback shows at the current offset.
    void GetFeedbackRegions(KV::CArray<CRegion>& out) const;
    // Whether the presentation may move by the offset: its owning group's
    // frame holds it afterwards, unless the group moves too.
    bool StaysInGroup(CBoxPresentation* presentation, const KV::CPoint& offset) const;

private:
    void addCompanionsOf(IBlock* block);
    bool isCompanion(const CBoxPresentation* presentation) const;
    // The region of the block moved by the offset and kept inside the page.
    void movedRegion(IBlock* block, const KV::CPoint& offset, CRegion& region) const;
    void linkCopies(const KV::CArray<IBlock*>& sources, const KV::CArray<IBlock*>& copies);

    bool companionsPresent = false;
    KV::CArray<CBoxPresentation*> companions;
    std::unordered_set<const CBoxPresentation*> companionSet;
    bool copy;
    bool snapToAlignRulers;
    bool relinkGroups;
};
