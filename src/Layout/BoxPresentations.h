#pragma once
// The presentations of a page's blocks, one per block, in the block list's
// order: the drawing order (index 0 first, the last on top) and the order the
// view's hit test walks.
//
// The collection listens to the page's block list: an inserted block gets its
// presentation at the same index (CreatePresentationAt, which the derived
// collection provides), a removed block's presentation is deleted and the next
// one's label goes stale, a reordering permutes the array. It owns its
// presentations; the view and the block list are not owned and outlive it.
// Finding the presentation of a block costs the same whatever the page holds.
#include "Form/BlockList.h"
#include "kv/Array.h"

#include <unordered_map>

class CBoxPresentation;
class CPageViewBase;

class CBoxPresentations : public IBlocksNotification {
public:
    // Starts listening to the block list; a null list or view is an internal
    // error. The derived collection populates.
    CBoxPresentations(IBlocks* blocks, CPageViewBase* view);
    // Stops listening and deletes the presentations.
    ~CBoxPresentations() override;
    CBoxPresentations(const CBoxPresentations&) = delete;
    CBoxPresentations& operator=(const CBoxPresentations&) = delete;

    // Makes the block's presentation and puts it at the index.
    virtual void CreatePresentationAt(IBlock* block, int index) = 0;
    // Gives every presentation its order label; nothing here.
    virtual void RenumberLabels() {}

    CPageViewBase* GetView() const { return view; }
    IBlocks* GetBlocks() const { return blocks; }
    int GetCount() const { return presentations.Size(); }
    CBoxPresentation* GetAt(int index) const { return presentations[index]; }
    // The index of the presentation, or -1.
    int IndexOf(const CBoxPresentation* presentation) const;
    // The presentation of the block, or null when there is none.
    CBoxPresentation* FindPresentation(const IBlock* block) const;

    // Some presentation's label went stale; the next label read renumbers.
    void MarkLabelsStale() { labelsStale = true; }
    bool AreLabelsStale() const { return labelsStale; }

    // IBlocksNotification
    void OnBlockInserted(IBlocks* list, int index) override;
    void OnBlockRemoved(IBlocks* list, int index, IBlock* block) override;
    void OnBlocksRenumbered(IBlocks* list, const KV::CArray<int>& permutation) override;

protected:
    // Takes the presentation into the array at the index (0 .. count), moving
    // the later ones up. A second presentation of one block is an internal
    // error.
    void InsertPresentation(int index, CBoxPresentation* presentation);
    // The labels were renumbered.
    void clearLabelsStale() { labelsStale = false; }

private:
    IBlocks* blocks;
    CPageViewBase* view;
    KV::CArray<CBoxPresentation*> presentations;
    std::unordered_map<const IBlock*, CBoxPresentation*> byBlock;
    bool labelsStale = true;
};
