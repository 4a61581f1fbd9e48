#pragma once
// Creating blocks with an add-block tool: a click makes a block of the kind's
// default size at the pointer, a drag makes it in the dragged rectangle.
//
// A block creator chosen by kind makes the block: pictures first ask for an
// image file, tables for their columns and rows (fitted to the room there is,
// with a yes/no question when they must be cut). Every new block of a kind
// that carries data is then bound to a field of the form's data model, chosen
// from a popup list of the unbound fields of its type or made anew, and its
// caption takes the field's name. All of it runs in one undo group of the
// page: one undo removes the whole creation, and a cancelled dialog rolls the
// page back to where it was.
//
// The dialogs (the image file, the new table) belong to the dialog library,
// which registers them (RegisterBlockCreationDialogs); without them a picture
// or table creation is cancelled.
#include "Form/Blocks/CellsDescription.h"
#include "Layout/Operations.h"
#include "kv/Object.h"
#include "kv/String.h"

class CBoxPageView;
class CFormFile;
class IBlock;

// What the new-table dialog asks: the columns (a new column holds entry
// fields, kind 3), the number of rows and whether row 0 is a title row.
struct TableDescription {
    KV::CArray<CTableColumnInfo> columns;
    int rows = 0;
    bool hasTitle = false;
};

// The dialogs a creation asks; each answers false when the user cancelled.
class IBlockCreationDialogs {
public:
    virtual ~IBlockCreationDialogs() = default;
    // The picture open dialog: the chosen file's path.
    virtual bool AskPictureFile(HWND parent, KV::CUnicodeString& path) = 0;
    // The new-table dialog: the table wanted.
    virtual bool AskTableDescription(HWND parent, TableDescription& description) = 0;
};
// The dialogs in use (null: none, every such question counts as cancelled);
// the caller keeps them alive.
void RegisterBlockCreationDialogs(IBlockCreationDialogs* dialogs);

// The cursor of an add-block tool for the kind.
HCURSOR GetCreateBlockCursor(int kind);

class CCreateBlockClickOperation : public CClickOperation {
public:
    // The form is not owned.
    CCreateBlockClickOperation(CPageViewBase* view, const KV::CPoint& point, int kind, CFormFile* form);
    // Creates the block at the press point (clamped into the page, on the
    // grid when snapping); the result is its presentation.
    void Finish(KV::CArray<CBoxPresentation*>& selected) override;
    HCURSOR GetCursor() const override { return GetCreateBlockCursor(kind); }

private:
    int kind;
    CFormFile* form;
};

class CCreateBlockDragOperation : public CDragOperation {
public:
    CCreateBlockDragOperation(CPageViewBase* view, const KV::CPoint& point, int keyFlags, int kind, CFormFile* form);
    // The point clamped into the page first.
    void MoveTo(const KV::CPoint& point, int keyFlags) override;
    // A separator (kind 5) keeps the start point's line and its minimum
    // thickness in the orientation of the dragged rectangle.
    void GetPoints(KV::CPoint& first, KV::CPoint& second) const override;
    // Creates the block in the dragged rectangle when it is at least 8 by 8
    // device pixels (a separator needs one of the two).
    void Finish(KV::CArray<CBoxPresentation*>& selected) override;
    HCURSOR GetCursor() const override { return GetCreateBlockCursor(kind); }

private:
    int kind;
    CFormFile* form;
};

// Makes the block of one creation.
class IBlockCreator : public KV::IObject {
public:
    // The new block with its top-left at the point and of the size (null:
    // the kind's default size); searchEnclosing binds it under the field of
    // the group it is created in. Null when nothing was made.
    virtual IBlock* Create(const KV::CPoint& topLeft, const KV::CSize* size, bool searchEnclosing) = 0;
};

class CBlockCreator : public IBlockCreator {
public:
    // Neither view nor form is owned; a null view is an internal error.
    CBlockCreator(CBoxPageView* view, CFormFile* form, int kind);
    IBlock* Create(const KV::CPoint& topLeft, const KV::CSize* size, bool searchEnclosing) override;

protected:
    // Makes the block with the page's CreateBlockAt and lets its presentation
    // fit it.
    IBlock* makeBlock(const KV::CPoint& topLeft, const KV::CSize* size);
    // Binds the new block to a field of the data model (chosen or new) and
    // names its caption after the field.
    void bindToField(IBlock* block, bool searchEnclosing);
    // Lets the groups take in the block and the align rulers link it.
    void joinGroupsAndRulers(IBlock* block);

    CBoxPageView* view;
    CFormFile* form;
    int kind;
};

class CPictureBlockCreator : public CBlockCreator {
public:
    CPictureBlockCreator(CBoxPageView* view, CFormFile* form) : CBlockCreator(view, form, 8) {}
    // Asks for the image file first; a cancel or a file that does not load
    // takes the block back. A second creation is an internal error.
    IBlock* Create(const KV::CPoint& topLeft, const KV::CSize* size, bool searchEnclosing) override;

private:
    IBlock* created = nullptr;
};

class CTableBlockCreator : public CBlockCreator {
public:
    CTableBlockCreator(CBoxPageView* view, CFormFile* form) : CBlockCreator(view, form, 12) {}
    // Asks for the table, cuts it to the room there is (asking the user),
    // places it and builds its columns with their fields. A second creation
    // is an internal error.
    IBlock* Create(const KV::CPoint& topLeft, const KV::CSize* size, bool searchEnclosing) override;

private:
    IBlock* created = nullptr;
};

// The creator for the kind: pictures (8) and tables (12) their own, every
// other kind the plain one.
KV::CPtr<IBlockCreator> CreateBlockCreator(CFormFile* form, CBoxPageView* view, int kind);

class CDocModelNode;
class CDocumentModel;

// The data-model group field bound to the block when there is one, else the
// model root. A null model is an internal error; a null block gives the root.
CDocModelNode* GetFieldParentNode(IBlock* block, CDocumentModel* model);

// Registers a block an operation made without asking the user: the block gets
// a new data-model field under the field of the group it was created in (the
// block under its top-left corner whose area holds it) or under the model
// root, named after the name, or, when the name is empty, after the text of
// the name template message (made valid and unique). A checkmark's caption
// takes the field's name and is refitted; a new group box takes in the blocks
// inside its frame. A kind without field stays unbound. Document and view
// must exist (internal errors otherwise).
void RegisterNewBlock(CFormFile* document, CBoxPageView* view, IBlock* block, const KV::CUnicodeString& name,
    const char* nameTemplateId);
