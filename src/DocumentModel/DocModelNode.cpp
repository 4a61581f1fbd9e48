// The data-model tree: child lists, node setters with their undo events,
// lookups, restrictions of fields, row counts of tables and the archives.
#include "DocumentModel/DocModelNode.h"

#include "DocumentModel/DocModelUndoEvents.h"
#include "DocumentModel/DocumentModel.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/ArchiveRecord.h"
#include "kv/Errors.h"

#include <cstdint>

namespace {

// The nesting depth of the child lists being read; reading recurses per level.
int storedNodeDepth = 0;

// Counts one level of nested child lists for as long as it lives, so a stored tree cannot recurse
// without limit. CDocModelNodes::Serialize makes one for each list it reads. Copying is forbidden
// because a copy would count the same level down twice.
class CStoredDepthGuard {
public:
    explicit CStoredDepthGuard(KV::CArchive& archive)
    {
        if (++storedNodeDepth > MaxStoredNodeDepth) {
            // A constructor that throws gets no destructor call, so the level just added is taken
            // back here; the guards of the outer lists undo their own as the error unwinds.
            --storedNodeDepth;
            archive.ThrowBadArchive();
        }
    }
    ~CStoredDepthGuard() { --storedNodeDepth; }
    CStoredDepthGuard(const CStoredDepthGuard&) = delete;
    CStoredDepthGuard& operator=(const CStoredDepthGuard&) = delete;
};

// Whether node is candidate or one of its ancestors.
bool isSelfOrAncestor(const CDocModelNode* node, const CDocModelNode* candidate)
{
    // The walk starts at candidate itself, so a node counts as its own ancestor; a null candidate
    // gives false.
    for (const CDocModelNode* n = candidate; n != nullptr; n = n->GetParent()) {
        if (n == node) {
            return true;
        }
    }
    return false;
}

using CKeyCounts = KV::CMap<KV::CUnicodeString, int>;

// Adds delta to the key's count; a key whose count reaches 0 is dropped.
void CountKey(CKeyCounts& counts, const KV::CUnicodeString& key, int delta)
{
    const int position = counts.FindPosition(key);
    if (position < 0) {
        // A key not counted yet can only gain an entry; a negative delta here would mean that the
        // counts and the list had drifted apart.
        KV_ASSERT(delta > 0);
        counts.Add(key, delta);
        return;
    }
    int& count = counts.GetValueAt(position);
    count += delta;
    KV_ASSERT(count >= 0);
    if (count == 0) {
        // count refers into the map and must not be used after this deletion.
        counts.Deletes(key);
    }
}

// Gives the classes registered at the end of the file creators of one signature: each returns a
// default-constructed node as the common interface.
template <class T>
KV::CPtr<KV::IObject> createNode()
{
    return KV::CPtr<KV::IObject>(static_cast<KV::IObject*>(new T()));
}

} // namespace

// CDocModelNodes ---------------------------------------------------------------

CDocModelNodes::CDocModelNodes(CDocModelNode* owner) : owner(owner)
{
    // The other methods use owner without testing it.
    KV_ASSERT(owner != nullptr);
}

CDocModelNodes::~CDocModelNodes()
{
    // A child that outlives its list (held by a caller) must not point at it.
    for (const KV::CPtr<CDocModelNode>& node : nodes) {
        node->parent = nullptr;
        node->inList = false;
    }
}

CDocModelNode* CDocModelNodes::GetAt(int index) const
{
    KV_ASSERT(index >= 0 && index < nodes.Size());
    return nodes[index].Ptr();
}

// The name counts settle an absent name without a scan; otherwise the first match in list order
// wins, even when several children share the name.
int CDocModelNodes::FindByName(const KV::CUnicodeString& name) const
{
    if (CountByName(name) == 0) {
        return -1;
    }
    for (int i = 0; i < nodes.Size(); ++i) {
        if (nodes[i]->name == name) {
            return i;
        }
    }
    return -1;
}

// Builds the counts at the first question and keeps them; from then on countName has to be told of
// each name that comes, goes or changes. Children named A, B, A give A 2 and B 1.
int CDocModelNodes::CountByName(const KV::CUnicodeString& name) const
{
    if (!namesCounted) {
        // Counted aside and moved in at the end, so an error on the way leaves namesCounted false
        // and the next call starts afresh.
        CKeyCounts counts;
        for (const KV::CPtr<CDocModelNode>& node : nodes) {
            CountKey(counts, node->name, 1);
        }
        nameCounts = std::move(counts);
        namesCounted = true;
    }
    return nameCounts.Has(name) ? nameCounts.Get(name) : 0;
}

// Does nothing until the counts exist, since the first CountByName reads the names as they are by
// then.
void CDocModelNodes::countName(const KV::CUnicodeString& name, int delta)
{
    if (namesCounted) {
        CountKey(nameCounts, name, delta);
    }
}

// indexInList is only a hint, checked against the list before it is believed, because a removed
// node keeps its old number. When the hint fails the list is scanned; a node that is not in it
// gives -1.
int CDocModelNodes::IndexOf(const CDocModelNode* node) const
{
    if (node != nullptr) {
        const int index = node->indexInList;
        if (index >= 0 && index < nodes.Size() && nodes[index].Ptr() == node) {
            return index;
        }
    }
    for (int i = 0; i < nodes.Size(); ++i) {
        if (nodes[i].Ptr() == node) {
            return i;
        }
    }
    return -1;
}

IUndoStack* CDocModelNodes::GetUndoStack() const
{
    return owner->GetUndoStack();
}

// Has to follow each change of positions, starting at the first child that moved: after an
// insertion at 2, children 0 and 1 keep their numbers.
void CDocModelNodes::renumberFrom(int index)
{
    for (int i = index; i < nodes.Size(); ++i) {
        nodes[i]->indexInList = i;
    }
}

// Links the node without recording undo or notifying; InsertAt adds both. An index equal to the
// size appends.
void CDocModelNodes::insert(int index, CDocModelNode* node)
{
    KV_ASSERT(node != nullptr && !node->inList);
    KV_ASSERT(index >= 0 && index <= nodes.Size());
    // A node under itself would make the tree a cycle.
    KV_ASSERT(!isSelfOrAncestor(node, owner));
    nodes.InsertAt(index, KV::CPtr<CDocModelNode>(node));
    renumberFrom(index);
    node->parent = owner;
    node->inList = true;
    countName(node->name, 1);
    // Null while the owner itself stands outside a model; the subtree is then indexed later, when
    // the top of the detached branch is inserted into one.
    if (CDocumentModel* model = owner->GetAttachedModel()) {
        model->indexSubtree(node, true);
    }
}

void CDocModelNodes::Add(CDocModelNode* node)
{
    InsertAt(nodes.Size(), node);
}

void CDocModelNodes::InsertAt(int index, CDocModelNode* node)
{
    // Holds the node through the whole call, so a handler that removes it again cannot free it
    // while it is still in use.
    KV::CPtr<CDocModelNode> held(node);
    insert(index, node);
    RecordUndoEvent(GetUndoStack(), new CAddNodeUndoEvent(this, index));
    owner->OnNodeAdded(node);
}

void CDocModelNodes::Remove(CDocModelNode* node)
{
    const int index = IndexOf(node);
    KV_ASSERT(index >= 0);
    RemoveAt(index);
}

// The undo event and the index get the node while it is still linked; only then is it taken out.
// Its parent stays set and inList alone marks the removal, so GetAttachedModel gives null although
// GetRoot still climbs into the old tree.
void CDocModelNodes::RemoveAt(int index)
{
    KV_ASSERT(index >= 0 && index < nodes.Size());
    // DeleteAt ends the list's own hold, but the node is still needed after it.
    KV::CPtr<CDocModelNode> node = nodes[index];
    RecordUndoEvent(GetUndoStack(), new CDeleteNodeUndoEvent(this, node.Ptr(), index));
    if (CDocumentModel* model = owner->GetAttachedModel()) {
        model->indexSubtree(node.Ptr(), false);
    }
    nodes.DeleteAt(index);
    renumberFrom(index);
    node->inList = false;
    countName(node->name, -1);
    owner->OnNodeRemoved(node.Ptr());
}

void CDocModelNodes::RemoveAll()
{
    CUndoGroupGuard group(GetUndoStack());
    // Going from back to front, no remaining child changes its position: three children leave as
    // 2, 1, 0 and nothing is renumbered.
    for (int i = nodes.Size() - 1; i >= 0; --i) {
        RemoveAt(i);
    }
}

void CDocModelNodes::Serialize(KV::CArchive& archive)
{
    if (archive.IsStoring()) {
        archive.WriteCount(nodes.Size());
        for (const KV::CPtr<CDocModelNode>& node : nodes) {
            archive.WriteObject(node.Ptr());
        }
        return;
    }
    CStoredDepthGuard depth(archive);
    // Each child takes at least its class name's one-byte length.
    const int count = archive.ReadCount(1);
    // Read aside first: a child that raises an error leaves the present children, their links and
    // the index as they were.
    KV::CArray<KV::CPtr<CDocModelNode>> loaded;
    for (int i = 0; i < count; ++i) {
        loaded.Add(archive.ReadObject<CDocModelNode>());
    }
    CDocumentModel* model = owner->GetAttachedModel();
    // The old children must leave the index while nodes still holds them, as the assignment below
    // may free them.
    for (const KV::CPtr<CDocModelNode>& old : nodes) {
        if (model != nullptr) {
            model->indexSubtree(old.Ptr(), false);
        }
        old->inList = false;
    }
    nodes = std::move(loaded);
    renumberFrom(0);
    // The names are counted when first asked for: a form opened is mostly
    // shown, filled and saved, none of which asks the lists for names.
    nameCounts = CKeyCounts();
    namesCounted = false;
    if (model != nullptr) {
        model->reserveIndex(nodes.Size());
    }
    // The children were read without a parent, so nothing below them is indexed yet; when the
    // owner belongs to a model, each whole subtree enters its index here, once.
    for (const KV::CPtr<CDocModelNode>& node : nodes) {
        node->parent = owner;
        node->inList = true;
        if (model != nullptr) {
            model->indexSubtree(node.Ptr(), true);
        }
    }
}

// Moves the children of other here and leaves it empty, with no undo events, notifications or
// index updates. The moved children keep inList true, since they only change owner.
void CDocModelNodes::TakeOver(CDocModelNodes& other)
{
    for (const KV::CPtr<CDocModelNode>& old : nodes) {
        old->inList = false;
    }
    nodes = std::move(other.nodes);
    nameCounts = std::move(other.nameCounts);
    // Counts that other had not made yet stay unmade and come on demand. other itself may be
    // marked as counted, because an empty map is right for an empty list.
    namesCounted = other.namesCounted;
    other.nodes.DeleteAll();
    other.nameCounts = CKeyCounts();
    other.namesCounted = true;
    renumberFrom(0);
    for (const KV::CPtr<CDocModelNode>& node : nodes) {
        node->parent = owner;
    }
}

// CDocModelNode ----------------------------------------------------------------

IUndoStack* CDocModelNode::GetUndoStack() const
{
    // The question climbs from parent to parent; a node without one answers null here.
    return parent == nullptr ? nullptr : parent->GetUndoStack();
}

// Each of the three notifications climbs the parents with the same node, so a node further up can
// react to changes anywhere below it.
void CDocModelNode::OnNodeAdded(CDocModelNode* node)
{
    if (parent != nullptr) {
        parent->OnNodeAdded(node);
    }
}

void CDocModelNode::OnNodeRemoved(CDocModelNode* node)
{
    if (parent != nullptr) {
        parent->OnNodeRemoved(node);
    }
}

void CDocModelNode::OnNodeChanged(CDocModelNode* node)
{
    if (parent != nullptr) {
        parent->OnNodeChanged(node);
    }
}

// Has to run before the new value is assigned, because the event is made from the node as it
// stands. Without a stack no event is made at all.
void CDocModelNode::recordChange()
{
    if (IUndoStack* stack = GetUndoStack()) {
        RecordUndoEvent(stack, new CChangeNodeUndoEvent(this));
    }
}

// Changes both keys together with what is derived from them: the parent's name counts and the
// model's index. The members are assigned last, since the steps before them work from the old
// keys.
void CDocModelNode::assignKeys(const KV::CUnicodeString& newName, const KV::CUnicodeString& newUid)
{
    // Renaming one of two children A to B takes A from 2 to 1 and adds B with 1. A node outside a
    // list is not in its parent's counts.
    if (inList && newName != name) {
        CDocModelNodes* list = parent->GetChildren();
        list->countName(name, -1);
        list->countName(newName, 1);
    }
    // A node without a parent (one being read, say) is in no model's index:
    // the attached model would be the node itself, whose keys are not indexed.
    CDocumentModel* model = parent != nullptr ? GetAttachedModel() : nullptr;
    if (model != nullptr && model != this) {
        model->rekey(this, newName, newUid);
    }
    name = newName;
    uid = newUid;
}

// An empty or unchanged name is silently ignored, and propagate with it.
void CDocModelNode::SetName(const KV::CUnicodeString& newName, bool propagate)
{
    if (newName.IsEmpty() || newName == name) {
        return;
    }
    KV_ASSERT(newName.Length() <= MaxNodeNameLength);
    // Events recorded while OnNodeChanged runs fall into the same group as the rename.
    CUndoGroupGuard group(GetUndoStack());
    recordChange();
    assignKeys(newName, uid);
    propagateName = propagate;
    OnNodeChanged(this);
}

// Unlike a name, an identifier may be set to empty.
void CDocModelNode::SetId(const KV::CUnicodeString& newUid)
{
    if (newUid == uid) {
        return;
    }
    recordChange();
    assignKeys(name, newUid);
    OnNodeChanged(this);
}

void CDocModelNode::SetMinOccurs(int n)
{
    KV_ASSERT(n >= 0);
    if (n == minOccurs) {
        return;
    }
    recordChange();
    minOccurs = n;
    OnNodeChanged(this);
}

void CDocModelNode::SetMaxOccurs(int n)
{
    // -1 is the lowest value accepted, here and when a node is read back.
    KV_ASSERT(n >= -1);
    if (n == maxOccurs) {
        return;
    }
    recordChange();
    maxOccurs = n;
    OnNodeChanged(this);
}

// Joins the names from the top with dots: field City in group Address gives Address.City. The
// model's own name is left out, and a node without a parent gives just its name.
KV::CUnicodeString CDocModelNode::GetQualifiedName() const
{
    if (parent == nullptr || dynamic_cast<const CDocumentModel*>(parent) != nullptr) {
        return name;
    }
    return parent->GetQualifiedName() + u"." + name;
}

// Without a parent the answer is -1; a parent that no longer lists the node, as after RemoveAt,
// fails the second check instead.
int CDocModelNode::GetIndexInParent() const
{
    if (parent == nullptr) {
        return -1;
    }
    KV_ASSERT(parent->IsGroup());
    const int index = parent->GetChildren()->IndexOf(this);
    KV_ASSERT(index >= 0);
    return index;
}

CDocModelNode* CDocModelNode::GetRoot()
{
    CDocModelNode* node = this;
    while (node->parent != nullptr) {
        node = node->parent;
    }
    return node;
}

// Unlike GetRoot, stops at a removed node: it and everything under it belong to no model although
// the parent links are still set. A root that is not a document model gives null as well.
CDocumentModel* CDocModelNode::GetAttachedModel()
{
    CDocModelNode* node = this;
    while (node->parent != nullptr) {
        if (!node->inList) {
            return nullptr;
        }
        node = node->parent;
    }
    return dynamic_cast<CDocumentModel*>(node);
}

// A move is a removal followed by an append, so the node ends up last in target. Moving to the
// present parent changes nothing, not even the position.
void CDocModelNode::MoveTo(CDocModelNode* target)
{
    KV_ASSERT(target != nullptr && target->IsGroup());
    if (target == parent) {
        return;
    }
    // Refused before anything moves: under itself the node would leave the tree.
    KV_ASSERT(!isSelfOrAncestor(this, target));
    // self keeps the node alive between leaving the old list and entering the new one.
    KV::CPtr<CDocModelNode> self = Detach();
    target->GetChildren()->Add(this);
    KV_ASSERT(parent == target);
    OnNodeChanged(this);
}

// The hold is taken before Remove, which drops the list's own, and is passed to the caller. A node
// without a parent is simply returned.
KV::CPtr<CDocModelNode> CDocModelNode::Detach()
{
    KV::CPtr<CDocModelNode> self(this);
    if (parent != nullptr) {
        KV_ASSERT(parent->IsGroup());
        parent->GetChildren()->Remove(this);
    }
    return self;
}

CDocModelNode* CDocModelNode::findNode(const KV::CUnicodeString& key, bool byId)
{
    // The document's index answers a missing key and a key of one node at
    // once; only a key that several nodes share needs the walk, which finds
    // the first of them.
    if (auto* model = dynamic_cast<CDocumentModel*>(this)) {
        bool answered = false;
        CDocModelNode* indexed = model->findIndexed(key, byId, answered);
        if (answered) {
            return indexed;
        }
    }
    CDocModelNode* found = nullptr;
    ForEachDescendant(this, [&](CDocModelNode* node) {
        if ((byId ? node->uid : node->name) == key) {
            found = node;
            // Ends the walk, so a later node with the same key cannot replace the first.
            return true;
        }
        return false;
    });
    return found;
}

CDocModelNode* CDocModelNode::FindById(const KV::CUnicodeString& key)
{
    return findNode(key, true);
}

CDocModelNode* CDocModelNode::FindByName(const KV::CUnicodeString& key)
{
    return findNode(key, false);
}

// Clears found and looks at direct children only; a node without a child list gives an empty
// result.
void CDocModelNode::GetChildrenOfType(KV::CArray<CDocModelNode*>& found, int fieldType)
{
    found.DeleteAll();
    CDocModelNodes* list = GetChildren();
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        if (list->GetAt(i)->type == fieldType) {
            found.Add(list->GetAt(i));
        }
    }
}

// Goes through the whole subtree and adds to found without clearing it, so several calls can
// gather into one array.
void CDocModelNode::CollectNodesOfType(KV::CArray<CDocModelNode*>& found, int fieldType)
{
    ForEachDescendant(this, [&](CDocModelNode* node) {
        if (node->type == fieldType) {
            found.Add(node);
        }
        return false;
    });
}

void CDocModelNode::Serialize(KV::CArchive& archive)
{
    if (archive.IsStoring()) {
        if (KV::IsShortText(name) && KV::IsShortText(uid)) {
            // Every bound field has a node: its usual short name and
            // identifier go with its values as one record.
            KV::CArchiveRecord<4 + 2 * KV::ShortTextSize + 5 + 4 + 4> record(archive);
            // Has to give the same bytes as the branch below, since reading does not distinguish
            // them. Int(1) stands for the version; the record's size allows 4 bytes for it, the
            // two texts, 5 for the type and 4 for each limit.
            record.Int(1).ShortText(name).ShortText(uid).Small(type).Int(minOccurs).Int(maxOccurs);
            record.Done();
        } else {
            archive.SerializeVersion(1);
            archive.WriteUnicodeString(name);
            archive.WriteUnicodeString(uid);
            archive.WriteSmallValue(type);
            archive << static_cast<std::int32_t>(minOccurs) << static_cast<std::int32_t>(maxOccurs);
        }
        if (IsGroup()) {
            GetChildren()->Serialize(archive);
        }
        archive.WriteBool(propagateName);
        return;
    }
    const int version = archive.SerializeVersion(1);
    const KV::CUnicodeString storedName = archive.ReadUnicodeString();
    const KV::CUnicodeString storedUid = archive.ReadUnicodeString();
    const int storedType = archive.ReadSmallValue();
    std::int32_t storedMin = 0;
    std::int32_t storedMax = 0;
    archive >> storedMin >> storedMax;
    // Checked before the children are read and before this node's own members change;
    // AcceptsStoredType lets each class say which types it can be.
    if (!AcceptsStoredType(storedType) || storedMin < 0 || storedMax < -1) {
        archive.ThrowBadArchive();
    }
    if (IsGroup()) {
        GetChildren()->Serialize(archive);
    }
    // Version 0 has no such flag, and its nodes get false.
    const bool storedPropagate = version >= 1 ? archive.ReadBool() : false;
    // Goes through assignKeys so that a node already in a list keeps the name counts and index
    // right; one still being read has neither to update.
    assignKeys(storedName, storedUid);
    type = storedType;
    minOccurs = storedMin;
    maxOccurs = storedMax;
    propagateName = storedPropagate;
}

// CFieldRestrictions -----------------------------------------------------------

const CFieldRestriction& CFieldRestrictions::GetAt(int index) const
{
    KV_ASSERT(index >= 0 && index < items.Size());
    return items[index];
}

// An index equal to the count appends, which AddRestriction relies on.
void CFieldRestrictions::InsertAt(int index, const CFieldRestriction& restriction)
{
    KV_ASSERT(index >= 0 && index <= items.Size());
    items.InsertAt(index, restriction);
}

void CFieldRestrictions::RemoveAt(int index)
{
    KV_ASSERT(index >= 0 && index < items.Size());
    items.DeleteAt(index);
}

void CFieldRestrictions::Serialize(KV::CArchive& archive)
{
    archive.SerializeVersion(0);
    if (archive.IsStoring()) {
        archive.WriteCount(items.Size());
        for (CFieldRestriction& restriction : items) {
            restriction.Serialize(archive);
        }
        return;
    }
    // A restriction takes at least its version, kind and value length: 6 bytes.
    const int count = archive.ReadCount(6);
    // All are read before the old ones are replaced, so an error leaves items as they were.
    KV::CArray<CFieldRestriction> loaded;
    for (int i = 0; i < count; ++i) {
        CFieldRestriction restriction;
        restriction.Serialize(archive);
        loaded.Add(restriction);
    }
    items = std::move(loaded);
}

// CDocField --------------------------------------------------------------------

CDocField::CDocField() : CDocModelNode(DFT_Untyped) {}

CDocField::CDocField(int fieldType) : CDocModelNode(fieldType)
{
    // Groups and tables have classes of their own below.
    KV_ASSERT(fieldType != DFT_Group && fieldType != DFT_Table);
}

// Limits what CDocModelNode::Serialize takes from an archive: a plain field stored with DFT_Group,
// say, is refused as a bad archive.
bool CDocField::AcceptsStoredType(int storedType) const
{
    switch (storedType) {
    case DFT_Text:
    case DFT_Date:
    case DFT_Decimal:
    case DFT_Boolean:
    case DFT_Untyped:
        return true;
    default:
        return false;
    }
}

void CDocField::AddRestriction(int kind, const KV::CUnicodeString& value)
{
    InsertRestriction(restrictions.GetCount(), CFieldRestriction(kind, value));
}

void CDocField::InsertRestriction(int index, const CFieldRestriction& restriction)
{
    restrictions.InsertAt(index, restriction);
    // The event is told only the index, so it is made once the restriction stands there.
    RecordUndoEvent(GetUndoStack(), new CAddRestrictionUndoEvent(this, index));
    OnNodeChanged(this);
}

void CDocField::RemoveRestriction(int index)
{
    KV_ASSERT(index >= 0 && index < restrictions.GetCount());
    // Made while the restriction is still in the list, as the event is given only its index.
    RecordUndoEvent(GetUndoStack(), new CRemoveRestrictionUndoEvent(this, index));
    OnNodeChanged(this);
    restrictions.RemoveAt(index);
}

// The field's version comes first, then the whole node part with any children, and the
// restrictions last; reading depends on the same order.
void CDocField::Serialize(KV::CArchive& archive)
{
    archive.SerializeVersion(0);
    CDocModelNode::Serialize(archive);
    restrictions.Serialize(archive);
}

// CGroupDocField ---------------------------------------------------------------

CGroupDocField::CGroupDocField() : CGroupDocField(DFT_Group) {}

// Both types share this class, so reading may turn a new DFT_Group node into an alias.
bool CGroupDocField::AcceptsStoredType(int storedType) const
{
    return storedType == DFT_Group || storedType == DFT_GroupAlias;
}

void CGroupDocField::Serialize(KV::CArchive& archive)
{
    archive.SerializeVersion(0);
    CDocField::Serialize(archive);
}

// CTableDocField ---------------------------------------------------------------

CTableDocField::CTableDocField() : CGroupDocField(DFT_Table) {}

// The row limits have an event of their own; like recordChange, this must precede the assignment.
void CTableDocField::recordRowsChange()
{
    if (IUndoStack* stack = GetUndoStack()) {
        RecordUndoEvent(stack, new CRowsCountUndoEvent(this));
    }
}

void CTableDocField::SetMinRowsCount(int n)
{
    KV_ASSERT(n >= 0);
    if (n == minRows) {
        return;
    }
    recordRowsChange();
    minRows = n;
    OnNodeChanged(this);
}

void CTableDocField::SetMaxRowsCount(int n)
{
    KV_ASSERT(n >= -1);
    if (n == maxRows) {
        return;
    }
    recordRowsChange();
    maxRows = n;
    OnNodeChanged(this);
}

void CTableDocField::Serialize(KV::CArchive& archive)
{
    // The table's version follows the base part, whereas groups and fields write theirs first;
    // swapping the two calls would make stored tables unreadable.
    CGroupDocField::Serialize(archive);
    // Version 1 stores the row counts: they are what the XML form description
    // writes for a table whose columns do not all occur alike, and a form
    // saved and reopened must describe its tables as before. Version 0 has
    // none: such a table reads back with 1 and 1.
    const int version = archive.SerializeVersion(1);
    if (archive.IsStoring()) {
        archive << static_cast<std::int32_t>(minRows) << static_cast<std::int32_t>(maxRows);
        return;
    }
    std::int32_t storedMin = 1;
    std::int32_t storedMax = 1;
    if (version >= 1) {
        archive >> storedMin >> storedMax;
        // The same lower limits as in the setters, tested before either member changes.
        if (storedMin < 0 || storedMax < -1) {
            archive.ThrowBadArchive();
        }
    }
    minRows = storedMin;
    maxRows = storedMax;
}

// Registration -----------------------------------------------------------------

CDocFieldClassesRegistration::CDocFieldClassesRegistration()
{
    // These strings identify the classes in archives, so changing one cuts off the nodes stored
    // under it.
    KV::RegisterCreateObjectFunction(&createNode<CDocField>, typeid(CDocField), u"Velmora.CDocField");
    KV::RegisterCreateObjectFunction(&createNode<CGroupDocField>, typeid(CGroupDocField), u"Velmora.CGroupDocField");
    KV::RegisterCreateObjectFunction(&createNode<CTableDocField>, typeid(CTableDocField), u"Velmora.CTableDocField");
}

// Takes the classes back in reverse order; the registration has to outlast the reading of archives
// that hold these nodes.
CDocFieldClassesRegistration::~CDocFieldClassesRegistration()
{
    KV::UnregisterCreateObjectFunction(typeid(CTableDocField));
    KV::UnregisterCreateObjectFunction(typeid(CGroupDocField));
    KV::UnregisterCreateObjectFunction(typeid(CDocField));
}
