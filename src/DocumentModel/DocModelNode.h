#pragma once
// The tree of a form's data model: named nodes (typed fields, groups, tables)
// under one document node (CDocumentModel, DocumentModel.h).
//
// Blocks on the pages bind to fields by the field's UID. A change of a node
// inside a document first records its undo event into the document's stack,
// then tells the document, which tells its listeners; a node outside any
// document records nothing and tells nobody. Applying an event calls the same
// operations, so undoing records the redo event.
//
// Ownership: a child list (CDocModelNodes) holds the only owning references to
// its children; undo events hold further references to removed nodes so that
// undo can put them back (and so keep them alive while the stack holds them).
// Parent pointers are plain. A removed node keeps its parent pointer: it still
// finds the undo stack and the document of its old place until it is attached
// elsewhere. The tree does not keep sibling names distinct; the naming rules
// (NodeNames.h) do, before a name is set.
//
// Misuse (an index out of range, a negative occurrence, a name over 50
// characters, moving under a node that is no group) is an internal error and
// changes nothing.
#include "DocumentModel/FieldRestriction.h"
#include "Shared/XMLTools.h"
#include "Shared/UndoStack/UndoInterfaces.h"
#include "kv/Archive.h"
#include "kv/Array.h"
#include "kv/Map.h"
#include "kv/Object.h"
#include "kv/String.h"

class CDocModelNode;
class CDocModelNodes;
class CDocumentModel;

// Type codes of the nodes (3 and 7 are not used).
enum TDocFieldType {
    DFT_Text = 0,
    DFT_Date = 1,
    DFT_Decimal = 2,
    DFT_Boolean = 4,
    // A second group code: kept when read from an archive; the factory makes
    // an ordinary group for it.
    DFT_GroupAlias = 5,
    DFT_Group = 6,
    // A table: its child fields repeat once per row.
    DFT_Table = 8,
    DFT_Document = 9,
    // A field made by class name before its archive is read.
    DFT_Untyped = 10,
};

// The longest node name, in UTF-16 units.
constexpr int MaxNodeNameLength = 50;
// The deepest nesting of child lists an archive may hold; deeper is damage (a
// real form nests a few levels, and reading recurses per level).
constexpr int MaxStoredNodeDepth = 200;

// The ordered children of a group or of the document.
class CDocModelNodes {
public:
    // The owner must not be null; it owns this list.
    explicit CDocModelNodes(CDocModelNode* owner);
    ~CDocModelNodes();
    CDocModelNodes(const CDocModelNodes&) = delete;
    CDocModelNodes& operator=(const CDocModelNodes&) = delete;

    CDocModelNode* GetOwner() const { return owner; }
    int GetCount() const { return nodes.Size(); }
    // The child at 0..count-1 (an internal error otherwise).
    CDocModelNode* GetAt(int index) const;
    // The index of the first child whose name equals exactly, -1 when none.
    int FindByName(const KV::CUnicodeString& name) const;
    // How many children have exactly this name.
    int CountByName(const KV::CUnicodeString& name) const;
    // The index of the child, -1 when it is not one.
    int IndexOf(const CDocModelNode* node) const;
    // The owner's undo stack, null without one.
    IUndoStack* GetUndoStack() const;

    // Appends: the node's parent becomes the owner; records CAddNodeUndoEvent
    // when there is a stack; then tells the owner (OnNodeAdded). The node must
    // not stand in another list.
    void Add(CDocModelNode* node);
    // The same at an index 0..count.
    void InsertAt(int index, CDocModelNode* node);
    // Removes a child (an internal error for a node that is none).
    void Remove(CDocModelNode* node);
    // Records CDeleteNodeUndoEvent first, removes, then tells the owner
    // (OnNodeRemoved); the node's parent pointer stays.
    void RemoveAt(int index);
    // Removes every child, last to first, inside one undo group.
    void RemoveAll();

    // A 4-byte count, then each child as an object record. Reading refuses a
    // negative count, an object that is no node and nesting deeper than
    // MaxStoredNodeDepth (ERR_BAD_ARCHIVE); the children read replace the
    // list's content only when all of them were read.
    void Serialize(KV::CArchive& archive);
    // Takes over the children of another list, without events or notifications.
    void TakeOver(CDocModelNodes& other);

private:
    friend class CDocModelNode;

    void insert(int index, CDocModelNode* node);
    // Gives the children from index on their index in the list.
    void renumberFrom(int index);
    // Moves a name's count by delta, once the names are counted.
    void countName(const KV::CUnicodeString& name, int delta);

    CDocModelNode* owner;
    KV::CArray<KV::CPtr<CDocModelNode>> nodes;
    // How many children carry each name; after a read, made only when first
    // asked for (namesCounted false until then).
    mutable KV::CMap<KV::CUnicodeString, int> nameCounts;
    mutable bool namesCounted = true;
};

// The base of every node.
class CDocModelNode : public virtual KV::IObject {
public:
    ~CDocModelNode() override = default;
    CDocModelNode(const CDocModelNode&) = delete;
    CDocModelNode& operator=(const CDocModelNode&) = delete;

    int GetType() const { return type; }
    KV::CUnicodeString GetName() const { return name; }
    KV::CUnicodeString GetUID() const { return uid; }
    // The node whose list holds (or held) this node; null for a node never
    // attached and for the document.
    CDocModelNode* GetParent() const { return parent; }
    int GetMinOccurs() const { return minOccurs; }
    // -1: no maximum.
    int GetMaxOccurs() const { return maxOccurs; }
    // Stored by every rename: when set, the listeners of the node-changed
    // notification give the blocks bound to the node its new name.
    bool GetPropagateName() const { return propagateName; }
    // Sets the flag directly: no event, no notification.
    void SetPropagateNameRaw(bool propagate) { propagateName = propagate; }

    // Whether GetChildren answers a list.
    virtual bool IsGroup() const { return const_cast<CDocModelNode*>(this)->GetChildren() != nullptr; }
    // The child list, null for a plain field.
    virtual CDocModelNodes* GetChildren() = 0;
    // The stack that records this node's changes: the parent's, asked up to
    // the document; null without parent.
    virtual IUndoStack* GetUndoStack() const;
    // Hand the notification to the parent; the document tells its listeners.
    virtual void OnNodeAdded(CDocModelNode* node);
    virtual void OnNodeRemoved(CDocModelNode* node);
    virtual void OnNodeChanged(CDocModelNode* node);

    // Renames inside one undo group: records CChangeNodeUndoEvent, stores name
    // and flag, notifies. Nothing for an empty or equal name; a name over 50
    // characters is an internal error.
    void SetName(const KV::CUnicodeString& newName, bool propagate);
    // Stores the UID unchanged (nothing tests or uniquifies it); records and
    // notifies unless equal.
    void SetId(const KV::CUnicodeString& newUid);
    // n >= 0 (an internal error otherwise); records and notifies unless equal.
    void SetMinOccurs(int n);
    // n >= -1; records and notifies unless equal.
    void SetMaxOccurs(int n);

    // The name, after the parent's qualified name and "." unless the parent
    // is null or the document.
    KV::CUnicodeString GetQualifiedName() const;
    // -1 without parent; otherwise the index in the parent's list (a parent
    // that is no group or does not hold the node is an internal error).
    int GetIndexInParent() const;
    // The topmost ancestor, this node when it has no parent.
    CDocModelNode* GetRoot();
    // Detaches the node and appends it to the target's children, then
    // notifies its change. The target must be a group; nothing when it is
    // already the parent. The removal and the addition record one event each.
    void MoveTo(CDocModelNode* target);
    // A counted reference to the node, taken out of its parent's list when it
    // has a parent.
    KV::CPtr<CDocModelNode> Detach();
    // Depth first over the descendants (not this node), each child compared
    // before its own descendants are searched; the first match or null.
    CDocModelNode* FindById(const KV::CUnicodeString& key);
    CDocModelNode* FindByName(const KV::CUnicodeString& key);
    // Empties the array, then adds the direct children of the type in order.
    void GetChildrenOfType(KV::CArray<CDocModelNode*>& found, int fieldType);
    // Appends every descendant of the type, each before its own descendants.
    void CollectNodesOfType(KV::CArray<CDocModelNode*>& found, int fieldType);
    // The document whose tree holds this node through unbroken child lists,
    // or null (a removed node, a free-standing subtree). The document is its
    // own.
    CDocumentModel* GetAttachedModel();

    // Version 1: name, UID, type code (small value), minimum and maximum
    // occurrences (4 bytes each), the child list for a group, then the
    // propagate-name flag (one byte; a version-0 node has none and reads as
    // false). A type code that does not suit the class, or occurrences the
    // setters refuse, are ERR_BAD_ARCHIVE.
    void Serialize(KV::CArchive& archive) override;

protected:
    explicit CDocModelNode(int type) : type(type) {}

    // Whether a type code read from an archive suits the class.
    virtual bool AcceptsStoredType(int storedType) const = 0;

private:
    friend class CDocModelNodes;
    friend class CDocumentModel;

    // Records CChangeNodeUndoEvent when there is a stack.
    void recordChange();
    // Stores name and UID, keeping the name counts of the list and the
    // document's counts in step.
    void assignKeys(const KV::CUnicodeString& newName, const KV::CUnicodeString& newUid);
    CDocModelNode* findNode(const KV::CUnicodeString& key, bool byId);

    int type;
    KV::CUnicodeString name;
    KV::CUnicodeString uid;
    CDocModelNode* parent = nullptr;
    int minOccurs = 1;
    int maxOccurs = 1;
    bool propagateName = false;
    // Whether the parent's list holds the node now.
    bool inList = false;
    // The node's index in its parent's list, kept by the list as it changes,
    // so that finding a node's place costs no search.
    int indexInList = -1;
};

// Calls visit(node) for every descendant of the node (not the node itself),
// depth first, each node before its own descendants, until visit answers true.
// Iterative, so a deep tree does not exhaust the stack.
template <class F>
void ForEachDescendant(CDocModelNode* node, F&& visit)
{
    struct CLevel {
        CDocModelNodes* list;
        int next;
    };
    KV::CArray<CLevel> levels;
    if (CDocModelNodes* children = node->GetChildren()) {
        levels.Add(CLevel{children, 0});
    }
    while (!levels.IsEmpty()) {
        CLevel& level = levels.Last();
        if (level.next >= level.list->GetCount()) {
            levels.DeleteAt(levels.Size() - 1);
            continue;
        }
        CDocModelNode* child = level.list->GetAt(level.next++);
        if (visit(child)) {
            return;
        }
        if (CDocModelNodes* grandChildren = child->GetChildren()) {
            levels.Add(CLevel{grandChildren, 0});
        }
    }
}

// The restrictions of a field, in order.
class CFieldRestrictions {
public:
    int GetCount() const { return items.Size(); }
    const CFieldRestriction& GetAt(int index) const;
    void InsertAt(int index, const CFieldRestriction& restriction);
    void RemoveAt(int index);
    // Version 0, a 4-byte count, each restriction; all or nothing.
    void Serialize(KV::CArchive& archive);

private:
    KV::CArray<CFieldRestriction> items;
};

// A typed field (text, date, decimal, yes/no), and the base of groups.
class CDocField : public CDocModelNode {
public:
    // A field without data type (DFT_Untyped), as the factory makes it
    // before its archive is read.
    CDocField();
    // The caller passes a field type; a group or table code is an internal error.
    explicit CDocField(int fieldType);

    CDocModelNodes* GetChildren() override { return nullptr; }

    int GetRestrictionCount() const { return restrictions.GetCount(); }
    // A copy; outside 0..count-1 an internal error.
    CFieldRestriction GetRestriction(int index) const { return restrictions.GetAt(index); }
    // Inserts at the end a restriction of the kind and value.
    void AddRestriction(int kind, const KV::CUnicodeString& value);
    // Inserts a copy at 0..count, records CAddRestrictionUndoEvent when there
    // is a stack, then notifies the field's change. Nothing checks whether the
    // kind suits the field, repeats, or parses.
    void InsertRestriction(int index, const CFieldRestriction& restriction);
    // Records CRemoveRestrictionUndoEvent, notifies the change while the
    // restriction is still listed, then removes it.
    void RemoveRestriction(int index);

    // The XML Schema type: "xsd:string", "xsd:date", "xsd:decimal",
    // "xsd:boolean"; other codes are internal errors.
    virtual KV::CUnicodeString GetXsdTypeName() const;
    // The opening of the field's schema element: name, id, occurrences and
    // either the type or a simple type with the restrictions as facets.
    virtual KV::CUnicodeString WriteXsdElement();
    // The closing tag of the element.
    virtual KV::CUnicodeString WriteXsdElementEnd();
    // The whole element: the end text is produced before the element text, so
    // the descendants of a group ask for their element names before the group.
    KV::CUnicodeString GetXsdElementText();
    // The element name of the node in the document's schema, unique among the
    // names the document handed out since its set was emptied (the node's root
    // must be a CDocumentModel).
    KV::CUnicodeString GetXmlElementName();

    // Version 0, the node part, then the restrictions.
    void Serialize(KV::CArchive& archive) override;

protected:
    // For groups and tables: any type code.
    struct CAnyType {};
    CDocField(int nodeType, CAnyType) : CDocModelNode(nodeType) {}

    bool AcceptsStoredType(int storedType) const override;
    // The "name", "id", "minOccurs" and "maxOccurs" attributes of the element.
    CStringPairList getXsdElementAttributes();

private:
    KV::CUnicodeString writeXsdSimpleType(const KV::CUnicodeString& typeName) const;

    CFieldRestrictions restrictions;
};

// A group of fields. It still carries the restriction list of a field;
// nothing fills it.
class CGroupDocField : public CDocField {
public:
    CGroupDocField();

    CDocModelNodes* GetChildren() override { return &children; }

    // The opening element tag and the opening "xsd:complexType".
    KV::CUnicodeString WriteXsdElement() override;
    // The content, then the closing complex type and element.
    KV::CUnicodeString WriteXsdElementEnd() override;
    // Empty without children; otherwise a sequence (occurring once) of the
    // children's elements.
    virtual KV::CUnicodeString WriteXsdContent();

    // Version 0, then the whole field archive (whose node part holds the children).
    void Serialize(KV::CArchive& archive) override;

protected:
    explicit CGroupDocField(int nodeType) : CDocField(nodeType, CAnyType{}), children(this) {}

    bool AcceptsStoredType(int storedType) const override;
    // The sequence of the children with the given occurrence attributes.
    KV::CUnicodeString writeXsdSequence(const CStringPairList& occurs);

private:
    CDocModelNodes children;
};

// A table: its child fields repeat once per row.
class CTableDocField : public CGroupDocField {
public:
    CTableDocField();

    int GetMinRowsCount() const { return minRows; }
    // -1: no maximum.
    int GetMaxRowsCount() const { return maxRows; }
    // n >= 0; records CRowsCountUndoEvent and notifies unless equal.
    void SetMinRowsCount(int n);
    // n >= -1; as SetMinRowsCount.
    void SetMaxRowsCount(int n);

    // The sequence takes the row counts as its occurrences.
    KV::CUnicodeString WriteXsdContent() override;

    // The group archive, then the table's own version 1: the minimum and the
    // maximum row count (4 bytes each). Version 0 has no row counts: the
    // table reads back with 1 and 1. Counts out of range are ERR_BAD_ARCHIVE.
    void Serialize(KV::CArchive& archive) override;

protected:
    bool AcceptsStoredType(int storedType) const override { return storedType == DFT_Table; }

private:
    void recordRowsChange();

    int maxRows = 1;
    int minRows = 1;
};

// Registers the three field classes with the object factory under
// "Velmora.CDocField", "Velmora.CGroupDocField" and "Velmora.CTableDocField"
// for the lifetime of this object (the program keeps one from start-up to
// shutdown; tests keep one per test program).
class CDocFieldClassesRegistration {
public:
    CDocFieldClassesRegistration();
    ~CDocFieldClassesRegistration();
    CDocFieldClassesRegistration(const CDocFieldClassesRegistration&) = delete;
    CDocFieldClassesRegistration& operator=(const CDocFieldClassesRegistration&) = delete;
};
