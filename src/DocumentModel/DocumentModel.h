#pragma once
// The root of a form's data model.
//
// CDocumentModel owns the top-level nodes, tells its listeners about every
// node added, removed or changed anywhere below it, holds the undo stack that
// records the tree's changes, numbers the field identifiers ("fld000001", ...)
// and keeps the set of XML element names handed out while a schema is written.
// The form document owns one model; free-standing models exist while pages are
// copied between forms.
//
// The model also indexes every node of its tree by UID and by name, so that
// asking whether one is taken, or finding the node of a UID, costs the same
// however large the form grows; the index follows every attach, removal,
// rename and UID change.
//
// What lies above the model reaches it through the registrations of
// DocumentModelServices.h: the form document's index of blocks by field UID
// (occurrences) and the XML Schema loader.
#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModelServices.h"
#include "ModelTools/NotifySource.h"
#include "Shared/UndoStack/Undoable.h"
#include "kv/Errors.h"
#include "kv/HashTable.h"
#include "kv/Map.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Old UID to new UID, filled while nodes are copied into another model.
using CUidMap = KV::CMap<KV::CUnicodeString, KV::CUnicodeString>;
// A set of UIDs or of XML element names.
using CUnicodeStringSet = KV::CHashTable<KV::CUnicodeString>;

// The listener of a document model; each operation gets the node concerned.
class INodesNotification {
public:
    virtual ~INodesNotification() = default;
    virtual void OnNodeAdded(CDocModelNode* node) = 0;
    virtual void OnNodeRemoved(CDocModelNode* node) = 0;
    virtual void OnNodeChanged(CDocModelNode* node) = 0;
};

class CDocumentModel : public CDocModelNode,
                       public CNotifySourceImpl<INotifySource<INodesNotification>>,
                       public virtual CUndoableImpl {
public:
    // Type DFT_Document, occurrences 1 and 1, an empty UID and the default name.
    CDocumentModel();
    ~CDocumentModel() override;

    // The node part.
    bool IsGroup() const override { return true; }
    CDocModelNodes* GetChildren() override { return &children; }
    // The attached stack (null until the form document attaches its own).
    IUndoStack* GetUndoStack() const override { return CUndoableImpl::GetUndoStack(); }
    // Tell every listener, in list order.
    void OnNodeAdded(CDocModelNode* node) override;
    void OnNodeRemoved(CDocModelNode* node) override;
    void OnNodeChanged(CDocModelNode* node) override;

    // The form document whose index of bound blocks the occurrences read
    // (null for a free-standing model). Not counted.
    CFormFile* GetFormFile() const { return formFile; }
    void SetFormFile(CFormFile* file) { formFile = file; }

    // Identifiers.
    // Takes the counter's value n, increments the counter and forms
    // "fld%06d" of n + 1, until no node of the model has that UID.
    KV::CUnicodeString GenerateFieldId();
    int GetIdCounter() const { return idCounter; }
    // Gives the node, and each descendant, a new identifier of the target
    // when the target already has a node with its UID; each change is added to
    // the map when one is given. New identifiers avoid the UIDs of the node's
    // own subtree as well.
    static void ReassignIds(CDocModelNode* node, CDocumentModel* target, CUidMap* map);
    // Whether a node of the tree (not the model itself) has the UID or name.
    bool HasNodeWithId(const KV::CUnicodeString& key) const;
    bool HasNodeWithName(const KV::CUnicodeString& key) const;

    // Names.
    // The default name of a new field of the type: the block kind's name
    // template followed by the first number from 1 whose name no node of the
    // whole model has. Types without block kind (5, 9, 10, ...) are internal errors.
    KV::CUnicodeString MakeDefaultFieldName(int fieldType) const;
    // The name becomes the text of MSG_VM_DOCUMENT_DEFAULT_NAME.
    void SetDefaultName();

    // The minimum and maximum occurrences of the field from the pages of the
    // blocks bound to it: 1 and 1 without block; otherwise the sum of the
    // pages' occurrences, each page counted once unless everyBlock is set
    // (a table column counts every cell block). The model must belong to a
    // form document.
    void GetFieldOccurrences(const KV::CUnicodeString& uid, bool everyBlock, int& minimum, int& maximum) const;

    // Counter to 0 and every node removed, in one undo group; the name stays.
    void Clear();
    // Takes the other model's nodes, name, identifier and counter as they
    // are, without undo events or notifications (as a read does); the other
    // is left without nodes.
    void TakeOverFrom(CDocumentModel& other);
    // Builds the tree from the XML Schema inside the document; false, without
    // change, when the document holds none (or no loader is registered).
    // Loading is all or nothing: the tree is built in a model of its own and
    // replaces this model's tree (name, nodes, identifier counter; the
    // clearing and each top-level node recorded and notified as usual) only
    // when the whole schema loaded. Otherwise the answer is false, the model
    // stays as it was, and a refusal of the schema (a checked error) is handed
    // back in refusal when one is given; other failures leave it empty.
    bool LoadFromXmlSchema(const CXmlDomDocument* document,
        std::optional<KV::CCheckException>* refusal = nullptr);

    // Copying between models.
    // A new free-standing model holding copies of the source's nodes whose
    // UIDs are listed, taken from their deepest common group.
    static KV::CPtr<CDocumentModel> ExtractSubModel(const KV::CArray<KV::CUnicodeString>& uids,
        CDocumentModel* source);
    // From the start group down, the deepest group reached by descending into
    // the first child that contains every UID.
    static CDocModelNode* FindCommonGroup(CDocModelNode* start, const KV::CArray<KV::CUnicodeString>& uids);
    // Whether the node is a group and every UID lies below it (true for none).
    static bool ContainsAllIds(CDocModelNode* node, const KV::CArray<KV::CUnicodeString>& uids);
    // Copies the source's children (all, or those whose UID is in the set,
    // with their subtrees) into the target group: each copy gets new
    // identifiers where they collide in the target's model (listed in the map)
    // and a valid name unique in the target. The children of an unselected
    // group are searched the same way, their copies going straight into the
    // target. Both must be groups, the target inside a CDocumentModel.
    static void CopyNodes(CDocModelNode* target, CDocModelNode* source, const CUnicodeStringSet* selected,
        CUidMap* map);

    // XML Schema (DocModelXsd.cpp).
    // The schema text of the whole model; empties the set of element names.
    KV::CUnicodeString WriteXsd();
    void ClearXmlElementNames();
    // Adds a key to the set; a key already there is an internal error.
    void RegisterXmlElementName(const KV::CUnicodeString& key);
    bool IsXmlElementNameUsed(const KV::CUnicodeString& key) const;

    // Version 0, the identifier counter (4 bytes), then the node part with the
    // whole tree. Loading is all or nothing: a damaged archive leaves the
    // model as it was.
    void Serialize(KV::CArchive& archive) override;

protected:
    bool AcceptsStoredType(int storedType) const override { return storedType == DFT_Document; }

private:
    friend class CDocModelNode;
    friend class CDocModelNodes;

    // GenerateFieldId that also skips the identifiers of the set.
    KV::CUnicodeString generateFieldId(const CUnicodeStringSet* alsoTaken);
    void reassignIds(CDocModelNode* node, CUnicodeStringSet& taken, CUidMap* map);
    // Every node of the tree under its UID and under its name. Many nodes
    // may share a key (fields without id share the empty UID, and names such
    // as "Date" recur in every group), so each key has a bucket of its own:
    // adding or removing a node costs the same however many share its key.
    class CNodeIndex {
    public:
        CNodeIndex() = default;
        CNodeIndex(CNodeIndex&& other) noexcept;
        CNodeIndex& operator=(CNodeIndex&& other) noexcept;

        void Add(const KV::CUnicodeString& key, CDocModelNode* node);
        // Removes the node from its key's bucket; false when it is not there.
        bool Remove(const KV::CUnicodeString& key, CDocModelNode* node);
        bool Has(const KV::CUnicodeString& key) const { return find(key, KV::HashKey(key)) >= 0; }
        // Room for this many more keys without growing on the way.
        void Reserve(std::size_t more);
        // The only node of the key (null when none); answered is false when
        // several share it.
        CDocModelNode* FindOnly(const KV::CUnicodeString& key, bool& answered) const;

    private:
        // One node alone, or, once a second arrives, all of them in the set
        // (made only then: most keys have one node). A bucket with neither
        // is a free slot.
        struct CBucket {
            KV::CUnicodeString key;
            std::uint32_t hash = 0;
            CDocModelNode* single = nullptr;
            std::unique_ptr<std::unordered_set<CDocModelNode*>> many;

            bool IsFree() const { return single == nullptr && many == nullptr; }
        };
        // The buckets lie in one table, open addressing with linear probing
        // and backward-shift removal, instead of a hash node each: a loaded
        // form enters every field twice, and a node was an allocation.
        std::size_t home(std::uint32_t hash) const;
        // The slot of the key's bucket, or -1.
        std::ptrdiff_t find(const KV::CUnicodeString& key, std::uint32_t hash) const;
        // A table of at least wanted slots (a power of two, at most half
        // of them used), the buckets moved into it.
        void rehash(std::size_t wanted);

        std::vector<CBucket> table;
        std::size_t used = 0;
    };
    // Enters or removes the node and its descendants.
    void indexSubtree(CDocModelNode* node, bool add);
    // Room in both indexes for at least this many more nodes (a list read
    // at once).
    void reserveIndex(int more);
    // Moves the node to its new keys, before they are stored.
    void rekey(CDocModelNode* node, const KV::CUnicodeString& newName, const KV::CUnicodeString& newUid);
    // The node of a key the index answers alone: none, or the only one.
    // answered is false when several nodes share the key.
    CDocModelNode* findIndexed(const KV::CUnicodeString& key, bool byId, bool& answered);
    void takeOver(CDocumentModel& loaded);
    // Replaces the tree by the loaded model's, recording and notifying.
    void adoptLoaded(CDocumentModel& loaded);
    KV::CUnicodeString writeXsdDocumentContent();

    CFormFile* formFile = nullptr;
    int idCounter = 0;
    CDocModelNodes children;
    CUnicodeStringSet xmlElementNames;
    CNodeIndex idIndex;
    CNodeIndex nameIndex;
    // Per block kind, a number below which every default name is taken, so
    // that naming many new fields does not search from 1 each time. Adding
    // names keeps it true; removing or renaming a node may free a name, so
    // those forget every hint.
    mutable std::unordered_map<int, long long> defaultNameHints;
};

// Copies every top-level node of the source, with its subtree, into the
// target; identifiers that collide get fresh ones, and the map tells the
// caller (which rebinds the pasted or imported blocks).
void MergeDocumentModel(CUidMap& map, CDocumentModel* source, CDocumentModel* target);
// A deep copy through the archive: subtree, restrictions and flags, no parent.
KV::CPtr<CDocModelNode> DuplicateDocModelNode(CDocModelNode* node);
