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
//
// A repaint of the view draws only the presentations whose reach
// (CBoxPresentation::GetReachedDeviceExtent) meets the clip box: a grid of
// those reaches, at the view's zoom, is kept in step with insertions,
// removals and every change a presentation reports, and brought up to date
// at the start of the repaint, so that its cost follows the blocks in the
// clip, not the page. Printing and preview, which may draw a block whatever
// its outline, still walk every block.
#include "Form/BlockList.h"
#include "Layout/PresentationGrid.h"
#include "kv/Array.h"
#include "kv/Rational.h"
#include "kv/String.h"
#include "win/WinTypes.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CBoxPresentation;
class CPageViewBase;

// Asks the user the Yes/No/Cancel question of a selection by kinds; answers
// IDYES, IDNO or IDCANCEL. The default asks through the registered message
// reporter (Shared/UserMessages.h).
class ISelectionQuestions {
public:
    virtual ~ISelectionQuestions() = default;
    // Whether to select the group whose members match the kinds.
    virtual int AskSelectParentGroup() = 0;
};
// The questions in use (null: the default); the caller keeps them alive.
void RegisterSelectionQuestions(ISelectionQuestions* questions);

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
    // Update of every presentation, nested ones included.
    virtual void BroadcastUpdate();
    // Makes the presentation of every block of the list, deselected.
    void Build();

    using TFilter = std::function<bool(CBoxPresentation*)>;

    // Draws the blocks (align rulers last), then the selection marks unless
    // noSelection; with noSelection, align rulers are not drawn at all.
    // force draws every block (printing and preview); printing tells the
    // blocks the device is a printer (text at the page's own scale), which a
    // forced preview is not.
    void Draw(HDC dc, bool force, bool noSelection, bool printing);
    // Appends every presentation the point hits (tolerantly or not) that the
    // filter accepts, in list order, each followed by the hits in its nested
    // collection.
    void CollectAt(const KV::CPoint& point, bool tolerant, KV::CArray<CBoxPresentation*>& out,
        const TFilter& filter = TFilter()) const;
    // The first selectable presentation at the index or after (or at it or
    // before), null when none; an index outside the list is an internal error.
    CBoxPresentation* FindNextSelectable(int index) const;
    CBoxPresentation* FindPrevSelectable(int index) const;

    // Selecting.
    // Every selectable presentation and its nested ones; align rulers are
    // never selected this way, but are deselected.
    void SelectAll(bool select);
    // Asks, for each selectable blocks group with a member of the kinds,
    // whether to select the group; answers how many were selected. No skips
    // that group; Cancel clears mask and selection and answers 0.
    int SelectParentGroups(std::uint32_t& mask);
    // Selects what matches the kind mask (GetBlockKindMask bits); answers the
    // count.
    int SelectByKindMask(std::uint32_t mask);
    // The presentation becomes the only selected one (null: nothing happens).
    void SelectSingle(CBoxPresentation* presentation);
    // Exactly the presentations of the array are selected.
    void SelectSet(const KV::CArray<CBoxPresentation*>& selection);

    // Deleting, each block through the block list (with undo).
    void DeleteBlocks(const KV::CArray<CBoxPresentation*>& doomed);
    void DeleteBlockOf(CBoxPresentation* presentation);
    // Deletes the blocks of the selected presentations: a selected cell of an
    // unselected table is emptied and the table laid out again; a selected
    // table goes whole.
    void DeleteSelected();

    // Bounds (united into rect) and selection queries, nested ones included.
    void GetSelectedBounds(KV::CRect& rect) const;
    void GetBounds(KV::CRect& rect) const;
    void GetBoundsOfKind(int kind, KV::CRect& rect) const;
    bool HasSelection(bool includeGrouped) const;
    bool HasSelectionOfKind(int kind, bool includeGrouped) const;
    // A nested collection counts only below an unselected presentation.
    int CountSelected() const;
    void GetSelected(KV::CArray<CBoxPresentation*>& out, bool includeGrouped) const;
    void GetPresentationsOfKind(int kind, KV::CArray<CBoxPresentation*>& out, bool onlySelected,
        bool includeGrouped) const;
    void GetSelectedOfKind(int kind, KV::CArray<CBoxPresentation*>& out) const;
    // The presentation of the block, nested collections searched; null for none.
    CBoxPresentation* FindByBlock(const IBlock* block) const;
    int CountLabels() const;
    int FindByLabelText(const KV::CUnicodeString& text) const;
    int FindByLabelNumber(int number) const;

    CPageViewBase* GetView() const { return view; }
    IBlocks* GetBlocks() const { return blocks; }
    int GetCount() const { return presentations.Size(); }
    CBoxPresentation* GetAt(int index) const { return presentations[index]; }
    // The index of the presentation in this list, else the first index found
    // in a nested collection, else -1.
    int IndexOf(const CBoxPresentation* presentation) const;
    // The presentation of the block, or null when there is none.
    CBoxPresentation* FindPresentation(const IBlock* block) const;

    // The presentation's reach may have changed (its outline, its last drawing
    // or its label); nothing for a presentation not in this list.
    void OnReachChanged(CBoxPresentation* presentation);

    // Some presentation's label went stale; the next label read renumbers.
    void MarkLabelsStale() { labelsStale = true; }
    bool AreLabelsStale() const { return labelsStale; }

    // IBlocksNotification
    void OnBlockInserted(IBlocks* list, int index) override;
    void OnBlockRemoved(IBlocks* list, int index, IBlock* block) override;
    void OnBlocksRenumbered(IBlocks* list, const KV::CArray<int>& permutation) override;

    // Calls the function for every presentation, each followed by its nested
    // collection's.
    void ForEach(const std::function<void(CBoxPresentation*)>& visit) const;

protected:
    // Takes the presentation into the array at the index (0 .. count), moving
    // the later ones up. A second presentation of one block is an internal
    // error.
    void InsertPresentation(int index, CBoxPresentation* presentation);
    // The labels were renumbered.
    void clearLabelsStale() { labelsStale = false; }

private:
    // Draw's two ways: the presentations whose reach meets the clip box, or
    // every presentation of the list.
    void drawInClip(HDC dc, const KV::CRect& clip, bool noSelection, bool printing);
    void drawEvery(HDC dc, const KV::CRect* clip, bool force, bool noSelection, bool printing);
    // Brings the grid to the view's zoom and window and to the reaches
    // reported since the last repaint.
    void updateGrid();
    // The presentation's index in the list, found through its hint; the
    // hints from positionsValidUpTo on are refreshed as far as needed.
    int positionOf(CBoxPresentation* presentation) const;
    // The presentations in list order.
    void sortByPosition(std::vector<CBoxPresentation*>& some);
    // The list changed from the index on.
    void listChangedFrom(int index);

    IBlocks* blocks;
    CPageViewBase* view;
    KV::CArray<CBoxPresentation*> presentations;
    // Draw's answer of each block's visibility, kept for its selection marks
    // (a member, so that a paint does not allocate it again).
    std::vector<char> visibleWhileDrawing;
    std::unordered_map<const IBlock*, CBoxPresentation*> byBlock;
    bool labelsStale = true;

    // The reaches of every presentation but the align rulers (drawn whatever
    // the clip), at gridZoom on gridWindow; built at the first repaint.
    CPresentationGrid grid;
    bool gridBuilt = false;
    KV::rational gridZoom{1};
    HWND gridWindow = nullptr;
    // Presentations whose reach changed since the grid was last brought up
    // to date.
    std::unordered_set<CBoxPresentation*> gridStale;
    std::unordered_set<CBoxPresentation*> alignRulers;
    // Presentations that hold a nested collection: drawn whatever the clip,
    // so any of them sends the repaint through the whole list.
    int nestedOwners = 0;
    // The repaint's presentations, kept so that a repaint does not allocate.
    std::vector<CBoxPresentation*> inClip;
    std::vector<std::pair<int, CBoxPresentation*>> ordered;
    mutable int positionsValidUpTo = 0;
};
