#pragma once
// The layout tree pane: the form's data model as a tree, the model itself the
// one root, under it the fields, groups and tables in model order.
//
// The tree follows the model through its node notifications (advised by the
// main frame when the document shows a form), follows the page view's
// selection (the field of the primary block is selected), and edits the model
// directly: add, delete, rename in place and move up and down, into and out
// of groups, each one undo step. Fields without a bound block are drawn in
// italics. Every item's data is the CDocModelNode it shows; the item index
// and the item data always describe the same nodes.
#include "DocumentModel/DocumentModel.h"
#include "kv/Array.h"
#include "wex/Controls.h"
#include "wex/Gdi.h"
#include "wex/TreeCtrl.h"

#include <memory>
#include <unordered_map>
#include <vector>

class CVelmoraDoc;
class CVelmoraView;

// The label editor of the tree, attached to the tree's own "EDIT" window
// while a label is edited: a press outside it closes it.
class CLayoutTreeEdit : public WEX::CEdit {
public:
    bool PreTranslateMessage(MSG* message) override;
};

class CLayoutTreeView : public WEX::CTreeCtrl, public INodesNotification {
public:
    // The tree's control id and the label editor's cancel command.
    static constexpr UINT ControlId = 1001;

    CLayoutTreeView();
    ~CLayoutTreeView() override;

    // The control in the parent, with its images (bitmap 1580), keys
    // (accelerators 1530) and fonts.
    bool Create(HWND parent);
    // The editing view; set once by the main splitter, not owned.
    void SetView(CVelmoraView* editingView) { view = editingView; }
    CVelmoraView* GetView() const { return view; }
    CVelmoraDoc* GetDocument() const { return document; }

    // Fills the tree for the document's form (fully expanded).
    void SetDocument(CVelmoraDoc* shown);
    // Empties the tree and forgets the document.
    void Clear();
    // Enabled while the view shows a page.
    void UpdateEnabled();
    // Selects the node's item (a node without one is an internal error).
    void SelectNode(CDocModelNode* node);
    void ClearSelection() { SelectItem(nullptr); }
    CDocModelNode* GetSelectedNode() const;
    HTREEITEM FindNodeItem(CDocModelNode* node) const;
    HTREEITEM GetRootNodeItem() const { return rootItem; }
    // Whether a block of any page is bound to the node's field (the others
    // are drawn in italics).
    bool IsNodeBound(CDocModelNode* node) const;
    // The rename checks of a label edit, in order: empty and too long names
    // are refused, an unchanged name changes nothing, invalid characters and
    // a sibling of the same name are refused; then the node is renamed. A
    // refusal is a checked error and changes nothing; true when renamed.
    bool RenameNode(CDocModelNode* node, const KV::CUnicodeString& text);
    // The key name of a command in the tree's own keys; empty when none.
    KV::CUnicodeString FindAccelName(UINT command) const;

    // INodesNotification.
    void OnNodeAdded(CDocModelNode* node) override;
    void OnNodeRemoved(CDocModelNode* node) override;
    void OnNodeChanged(CDocModelNode* node) override;

    bool PreTranslateMessage(MSG* message) override;
    virtual void OnSelectionNotify(NMHDR* header, LRESULT* result);

    WEX_DECLARE_MESSAGE_MAP()

protected:
    void OnBeginLabelEdit(NMHDR* header, LRESULT* result);
    void OnEndLabelEdit(NMHDR* header, LRESULT* result);
    void OnCustomDraw(NMHDR* header, LRESULT* result);
    void OnRightClick(NMHDR* header, LRESULT* result);
    void OnDoubleClick(NMHDR* header, LRESULT* result);
    LRESULT OnContextMenu(WPARAM wParam, LPARAM lParam);
    void OnAddField(UINT id);
    void OnUpdateAddField(WEX::CCmdUI* ui);
    void OnDeleteField();
    void OnUpdateDeleteField(WEX::CCmdUI* ui);
    void OnRename();
    void OnUpdateRename(WEX::CCmdUI* ui);
    void OnCancelLabelEdit();
    void OnMoveUp() { moveNode(true); }
    void OnMoveDown() { moveNode(false); }
    void OnUpdateMoveUp(WEX::CCmdUI* ui) { ui->Enable(canMove(true)); }
    void OnUpdateMoveDown(WEX::CCmdUI* ui) { ui->Enable(canMove(false)); }
    void OnEditCut();
    void OnEditCopy();
    void OnEditPaste();
    void OnUpdateEditCutCopy(WEX::CCmdUI* ui);
    void OnUpdateEditPaste(WEX::CCmdUI* ui);
    // Keeps the tree's own keys (F2, Del, ...) from the frame's accelerators
    // while the tree has the focus.
    LRESULT OnShortcutOverride(WPARAM wParam, LPARAM lParam);

private:
    struct CAccelerator {
        UINT key;
        bool control;
        bool shift;
        bool alt;
        UINT command;
        KV::CUnicodeString name;
    };

    CDocumentModel* model() const;
    void insertSubtree(CDocModelNode* node, HTREEITEM parentItem);
    void removeSubtree(CDocModelNode* node);
    void loadImagesAndKeys();
    const CAccelerator* findAccelerator(UINT key, bool control, bool shift, bool alt) const;
    bool pageEditable() const;
    bool treePaneShown() const;
    void deleteField(CDocModelNode* field);
    bool isFree(CDocModelNode* node) const;
    bool canMove(bool up) const;
    void moveNode(bool up);
    // Moves the node into the group at the index, asking first when the
    // group has a child of the same name; false when nothing moved.
    bool moveInto(CDocModelNode* node, CDocModelNode* group, int index);

    CVelmoraView* view = nullptr;
    std::unique_ptr<CLayoutTreeEdit> editor;
    HTREEITEM rootItem = nullptr;
    CVelmoraDoc* document = nullptr;
    WEX::CImageList imageList;
    std::vector<CAccelerator> accelerators;
    HFONT font = nullptr;
    HFONT italicFont = nullptr;
    std::unordered_map<CDocModelNode*, HTREEITEM> itemIndex;
};
