#pragma once
// The form as a document (CFormFile): its ordered pages, its data model, its
// rule definitions, its form identifier and the one undo stack of the open
// form, with the path of the file it belongs to. It opens and saves the native
// form file (FormFileFormat.h), opens an XML form description through the
// registered XVM reader, inserts, removes, moves and imports pages undoably,
// numbers and names pages, publishes the form, keeps the index from field
// UIDs to the blocks bound to them, and makes data-model fields for blocks.
//
// The application's document embeds one form, sets itself as its owner
// (IFormFileOwner) right after constructing it and is the one caller of the
// open, save, publish and page commands. Everything runs on the user-interface
// thread.
//
// States: closed (no path, no undo stack, no pages, the page-number counter 0,
// no form identifier, an empty index and a data model without nodes: after
// construction and after Clear) and open (a path, a temporary file's for a new
// form; an undo stack attached to every page and to the data model). New, Open
// and OpenXVM need a closed form, the save operations an open one; misuse is
// an internal error. Published: open with a form identifier and a page
// identifier on every page.
//
// Ownership and lifetimes: the form owns its pages (counted), its data model
// and its rule definitions, and its undo stack. Pages, blocks and the model
// hold the stack counted; the stack's events hold pages, block lists and
// blocks, some plainly, and the form plainly. A removed page lives on in the
// undo event that can put it back. Clear (and so the destructor) empties the
// stack and detaches every page and the model before letting go of them, so
// no event outlives what it points to and no cycle of counted references
// remains. Pages and blocks point back to the form plainly.
#include "DocumentModel/DocumentModel.h"
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "FormFile/FormFileFormat.h"
#include "Form/GreyScalePalette.h"
#include "ModelTools/ModelNode.h"
#include "ModelTools/ModelProperty.h"
#include "ModelTools/NotifySource.h"
#include "Shared/UndoStack/UndoInterfaces.h"
#include "kv/Geometry.h"
#include "kv/Map.h"

class CFormFile;
class CFormLayout;
class CRuleDefs;
class IRuleDef;

// The listeners of a form document.
class IDocumentNotification {
public:
    virtual ~IDocumentNotification() = default;
    // Never called by the form.
    virtual int OnDocumentNotification(CFormFile* form) { return 0; }
    // The page now stands at index; isNew is false only when the page moved or
    // came back by undo.
    virtual void OnPageInserted(ILayout* page, int index, bool isNew) {}
    // The page that stood at index has been taken out.
    virtual void OnPageRemoved(ILayout* page, int index) {}
};

// The application's defaults for the page of a new empty form.
struct CEmptyPageDefaults {
    // Hundredths of a millimetre.
    KV::CSize paperSize{21000, 29700};
    // The rectangle inside the margins, in hundredths of a millimetre.
    KV::CRect margins{1000, 1000, 20000, 28700};
    TColorMode colorMode = CM_BlackWhite;
    // 1: only the area inside the margins carries the background colour.
    int backgroundInsideMargins = 1;
    CColorValue backgroundColor{DC_White, 0xFFFFFF};
    KV::CUnicodeString fontName = u"Times New Roman";
    int fontSize = 12;
};

// What the form asks of the application's document that owns it.
class IFormFileOwner {
public:
    virtual ~IFormFileOwner() = default;
    // The index of the page the document shows.
    virtual int GetCurrentPageIndex() const = 0;
    // Makes a page current (0 .. page count - 1), unless it already is and
    // force is false.
    virtual void SelectPage(int index, bool force) = 0;
    // The form changed: the document records the modified state and refreshes.
    virtual void OnFormChanged() = 0;
    // The panes that show the form's structure refresh.
    virtual void RefreshPanes() = 0;
    // The application's defaults for a new empty form.
    virtual CEmptyPageDefaults GetEmptyPageDefaults() const = 0;
};

// The index from field UIDs to the blocks bound to them (not counted); one
// UID may hold several blocks.
using CFieldIndex = KV::CMap<KV::CUnicodeString, IBlock*>;

class CFormFile : public CNotifySourceImpl<INotifySource<IDocumentNotification>>,
                  public IBlocksNotification,
                  public IBlockNotification,
                  public INodesNotification,
                  public CModelNode {
public:
    // Closed, with an empty definition list and a data model without nodes.
    CFormFile();
    // Clears an open form first.
    ~CFormFile() override;
    CFormFile(const CFormFile&) = delete;
    CFormFile& operator=(const CFormFile&) = delete;

    // The owner, set once, not counted; it must outlive the form.
    void SetOwner(IFormFileOwner* newOwner);
    IFormFileOwner* GetOwner() const { return owner; }

    // Opening and saving --------------------------------------------------------------

    bool IsOpen() const { return !path.IsEmpty(); }
    const KV::CUnicodeString& GetPath() const { return path; }
    // Starts a new form: one A4 page with the owner's empty-form defaults,
    // numbered 1 and named by the default page name, an empty undo stack, and
    // a new temporary file as path.
    void New();
    // Reads a native form file; fromTemplate says that a source block follows
    // the header (files of SaveWithSourceFile). A checked error is raised as
    // it is, any other error of the foundation is shown as a warning and
    // becomes ERR_VM_BAD_FILE_FORMAT; either way the form is left closed and
    // empty and the owner is told.
    void Open(const KV::CUnicodeString& filePath, bool fromTemplate);
    // Reads an XML form description through the registered XVM reader; confirm
    // lets the reader ask the user about another creator version. When the
    // user declines, the form stays closed. Failures as Open's.
    void OpenXVM(const KV::CUnicodeString& filePath, bool confirm);
    // Takes over whole what another form read (to prove a file readable
    // before the open form was closed): its pages, data model, rule
    // definitions, identifier and path, as if this form had read them, with
    // a new undo stack; the listeners hear of each page. This form must be
    // closed; the other is left closed and empty.
    void TakeOpenedFrom(CFormFile& source);
    // Saves the form file and makes the path the form's; the undo stack's
    // save point is set. A temporary file of a new form is deleted first. A
    // failure is shown as a warning and answers false, the path unchanged.
    bool SaveAs(const KV::CUnicodeString& filePath);
    // Writes a form template that embeds the source file's bytes (none for an
    // empty source path), without form or page identifiers. The form keeps its
    // path, identifier and undo state; failures go to the caller.
    void SaveWithSourceFile(const KV::CUnicodeString& filePath, const KV::CUnicodeString& sourcePath);
    // Writes a page file of the page at the index; nothing of the form changes.
    void SavePage(const KV::CUnicodeString& filePath, int index);
    // Closes the form's content (the rule definitions and the listeners stay).
    void Clear();
    // Marks the current state as saved and empties the undo stack.
    void ResetUndoStack();
    // The undo stack of the open form, null while closed.
    IUndoStack* GetUndoStack() const { return undoStack.Ptr(); }

    // Pages -------------------------------------------------------------------------------

    int GetPageCount() const { return pages.Size(); }
    // The page at 0 .. count - 1 (an internal error otherwise).
    CFormLayout* GetPage(int index) const;
    const CFormPages& GetPages() const { return pages; }
    // Creates a new A4 page at the index (0 .. count) and answers the index.
    // initial (the XVM reader's pages) leaves out the undo stack, the
    // listeners, the notification and the undo event.
    int InsertPage(int index, bool initial);
    // Inserts the page of a page file at the index, merging the file's fields
    // into the form's data model and rebinding the page's blocks to the UIDs
    // that had to change; one undo step. Reading errors leave the form as it
    // was.
    int ImportPageFromFile(int index, const KV::CUnicodeString& filePath);
    // Deletes the page's blocks and takes it out, as one undo step whose event
    // keeps the page.
    void RemovePage(int index);
    // Moves a page; notify tells the listeners (undo and redo do, the
    // document's own move does not).
    void MovePage(int from, int to, bool notify);
    // Puts a removed page back (undo of RemovePage).
    void ReinsertPage(CFormLayout* page, int index);
    // The index of the page object, -1 when it is not one of the form's.
    int GetPageIndex(const ILayout* page) const;
    // The page gets the next page number and the default page name.
    void AssignPageNumberAndName(CFormLayout* page);
    // The default page name after the largest number that any page's name
    // carries in the default name's form.
    KV::CUnicodeString MakeDefaultPageName() const;
    // The last page number handed out.
    int GetPageNumberCounter() const { return pageNumberCounter; }

    // Identifiers -------------------------------------------------------------------------

    // Gives the form a new identifier and every page, in order, the page
    // identifier of its number; empties the undo stack unless told not to
    // (the document empties it itself once the published form is saved). A
    // page that fails leaves the later ones alone and the form without
    // identifier. A form already published is refused with a checked error,
    // unchanged.
    bool Publish(bool clearUndoHistory = true);
    // Some page carries a page identifier (the form was published and not
    // made editable again).
    bool IsPublished() const;
    // Takes every page's identifier away (each must have one); the form
    // identifier stays.
    bool Unpublish();
    // 12 digits while published, else empty.
    const KV::CUnicodeString& GetFormId() const { return formId; }
    // The XVM reader sets the identifier it reads.
    void SetFormId(const KV::CUnicodeString& identifier) { formId = identifier; }
    // The barcode check digit followed by the identifier (which must not be
    // empty): 13 characters.
    KV::CUnicodeString GetFormIdWithCheckDigit() const;

    // The data model and the rule definitions ----------------------------------------

    CDocumentModel* GetDocumentModel() const { return model.Ptr(); }
    CRuleDefs* GetRuleDefs() const { return ruleDefs.Get().Ptr(); }
    // Removes the definition and, in the same undo step, every rule of a field
    // block that refers to it.
    void RemoveRuleDef(IRuleDef* definition);
    // Deletes, undoably, every rule of every field block whose definition is
    // not one of the form's. Never while an undo or redo runs.
    void PurgeOrphanRules();

    // The field index ----------------------------------------------------------------------

    // Empties the array, then appends every block of every page bound to the
    // UID, pages in order and blocks in list order.
    void CollectBlocksByFieldUID(KV::CArray<IBlock*>& blocks, const KV::CUnicodeString& uid) const;
    // Rebuilds the index from the blocks of all pages.
    void BuildFieldIndex();
    // Empties the array, then appends every block the index holds under the UID.
    void GetFieldBlocks(const KV::CUnicodeString& uid, KV::CArray<KV::IObject*>& blocks) const;
    // A block was bound to the UID, or unbound from it: the index follows and
    // the data model hears that the node of the UID changed.
    void OnBlockBound(IBlock* block, const KV::CUnicodeString& uid);
    void OnBlockUnbound(IBlock* block, const KV::CUnicodeString& uid);

    // The model-node part -------------------------------------------------------------------

    // Whether the undo stack differs from its save point.
    bool IsModified() const override;
    // Marks the form modified and tells the owner.
    void OnChanged() override;
    IUndoStack* GetUndoSink() const override { return undoStack.Ptr(); }

    // IBlocksNotification: the form listens to its pages' block lists.
    void OnBlockInserted(IBlocks* list, int index) override;
    void OnBlockRemoved(IBlocks* list, int index, IBlock* block) override;
    // IBlockNotification: a block about to change shows its page.
    void OnBeforeMarkChange(IBlock* block) override;
    void OnBeforeChange(IBlock* block) override;
    // INodesNotification: the data model.
    void OnNodeAdded(CDocModelNode* node) override;
    void OnNodeRemoved(CDocModelNode* node) override;
    void OnNodeChanged(CDocModelNode* node) override;

private:
    // The rule definitions are attached once, at construction, without an
    // undo event or a change report.
    class CRuleDefsPtr : public CModelPtr<CRuleDefs> {
    public:
        void Initialize(CModelNode* node, KV::CPtr<CRuleDefs> definitions);
    };

    IFormFileOwner& requireOwner() const;
    void tellOwner();
    void selectPageOfLayout(ILayout* page);
    // A new stack, the object registered as "UndoStack".
    static KV::CPtr<IUndoStack> createUndoStack();
    // Makes the stack the form's: attached to every page that has none yet,
    // then to the data model.
    void attachUndoStack(const KV::CPtr<IUndoStack>& stack);
    // Adds the page's bound blocks to the field index.
    void indexPageFields(CFormLayout* page);
    void applyEmptyFormDefaults(CFormLayout* page);
    void listenToPage(CFormLayout* page);
    void stopListeningToPage(CFormLayout* page);
    void firePageInserted(CFormLayout* page, int index, bool isNew);
    void firePageRemoved(CFormLayout* page, int index);
    void recordEvent(IUndoEvent* event);
    // After loading: pages without number get the next ones, and the counter
    // becomes the largest page number.
    void numberLoadedPages();
    // A page just read from a native file: listened to, given the stack and
    // indexed, unless it has no page number yet.
    void readyReadPage(CFormLayout* page, IUndoStack* stack);
    // After the pages were read: the path, the page numbers, listening, the
    // undo stack (the given one) and the field index for the pages not made
    // ready, then the listeners told.
    void finishOpen(const KV::CUnicodeString& filePath, const KV::CPtr<IUndoStack>& stack);
    // Rebinds the blocks of an imported page to the changed UIDs and indexes
    // the others.
    void bindImportedBlocks(CFormLayout* page, const CUidMap& renamed);
    // Everything Clear empties, without telling the owner.
    void discardContent();
    // After a failed open: the content and the definitions go, the owner hears.
    void discardFailedOpen();
    // Runs an open and applies the failure rules of Open.
    template <class F>
    void openGuarded(const KV::CUnicodeString& filePath, F&& open);

    IFormFileOwner* owner = nullptr;
    KV::CUnicodeString path;
    KV::CPtr<IUndoStack> undoStack;
    CFormPages pages;
    int pageNumberCounter = 0;
    KV::CPtr<CDocumentModel> model;
    KV::CUnicodeString formId;
    CFieldIndex fieldIndex;
    CRuleDefsPtr ruleDefs;
};

// Undo events of the page operations. Each holds the form plainly (the form
// empties its stack before it goes) and never merges with another event.

// Undoes an insertion: removes the page at the index.
class CAddPageUndoEvent : public IUndoEvent {
public:
    CAddPageUndoEvent(CFormFile* form, int index) : form(form), index(index) {}
    void Apply() override { form->RemovePage(index); }
    bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }

private:
    CFormFile* form;
    int index;
};

// Undoes a removal: puts the page, which the event keeps alive, back.
class CRemovePageUndoEvent : public IUndoEvent {
public:
    CRemovePageUndoEvent(CFormFile* form, int index, CFormLayout* page);
    void Apply() override;
    bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }

private:
    CFormFile* form;
    int index;
    KV::CPtr<CFormLayout> page;
};

// Undoes a move by moving back, with notifications.
class CMovePageUndoEvent : public IUndoEvent {
public:
    CMovePageUndoEvent(CFormFile* form, int from, int to) : form(form), from(from), to(to) {}
    void Apply() override { form->MovePage(to, from, true); }
    bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }

private:
    CFormFile* form;
    int from;
    int to;
};

// Fields for blocks -----------------------------------------------------------------------

// A new field of the model for a block of the kind, proposed name and all,
// under the group (under the model itself for a table or group field asked
// for under a table), with a new UID; null for a kind without field. Model
// and group must exist. The model owns the field.
CDocModelNode* CreateBlockFieldNamed(int kind, CDocumentModel* model, CDocModelNode* group,
    const KV::CUnicodeString& proposedName);
CDocModelNode* CreateBlockField(int kind, CDocumentModel* model, CDocModelNode* group);
// Gives every block of every page, last to first on each page, a new field of
// the form's data model and binds it.
void CreateFieldsForAllBlocks(const CFormPages& pages, CFormFile* form);
// Every block of the page refers to the form (no undo, no notification).
void SetBlocksDocument(CFormLayout* page, CFormFile* form);
// Adds the pair to the index (twice when asked twice); an empty UID is an
// internal error.
void AddBlockToFieldIndex(CFieldIndex& index, IBlock* block, const KV::CUnicodeString& uid);

// Checks before saving ----------------------------------------------------------------------

// ERR_KF_READ_ONLY_FILE with the path when the file exists and is read-only.
void CheckFileNotReadOnly(const KV::CUnicodeString& filePath);
// Whether the file can be written: CheckFileNotReadOnly (its error goes to the
// caller), then an existing file is opened for writing without change, and
// for a missing one its folder is asked; no file is created. A file error is
// shown as a warning and answers false.
bool CanWriteFile(const KV::CUnicodeString& filePath);
// Ends the current command silently (a user exception) when CanWriteFile is false.
void CheckCanWriteFile(const KV::CUnicodeString& filePath);
