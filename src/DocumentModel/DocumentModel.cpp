// The document model: notifications, identifiers, default names, occurrences,
// clearing, schema loading through the registered loader, copying between
// models and the archive.
#include "DocumentModel/DocumentModel.h"

#include "DocumentModel/NodeNames.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"
#include "kv/File.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

const KV::CMessage MsgDocumentDefaultName("MSG_VM_DOCUMENT_DEFAULT_NAME");

IDocumentModelOwnerServices* ownerServices = nullptr;
IDocumentModelSchemaLoader* schemaLoader = nullptr;

// "fld" and the number with at least six digits.
KV::CUnicodeString formatFieldId(long long number)
{
    KV::CUnicodeString digits = KV::UnicodeStr(number);
    while (digits.Length() < 6) {
        digits.Insert(0, u"0");
    }
    return u"fld" + digits;
}

int clampToInt(long long value)
{
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// The block's occurrences part, found by dynamic_cast once for each class of
// block and then by the distance it found: the cast from the object crosses
// the whole class tree of a block and cost more than the rest of a field's
// count, which the export asks for every field of the form. (The object is a
// virtual base, one in every block, so the distance is fixed by the class.)
IFieldOccurrenceBlock* occurrencesOf(KV::IObject* object)
{
    struct CKnown {
        const std::type_info* type;
        std::ptrdiff_t offset;
        bool found;
    };
    thread_local std::vector<CKnown> known;
    const std::type_info& type = typeid(*object);
    // The type objects of one class are nearly always one object; names are
    // compared only when no address matches.
    const CKnown* found = nullptr;
    for (const CKnown& entry : known) {
        if (entry.type == &type) {
            found = &entry;
            break;
        }
    }
    for (std::size_t i = 0; found == nullptr && i < known.size(); ++i) {
        if (*known[i].type == type) {
            found = &known[i];
        }
    }
    if (found != nullptr) {
        return found->found ? reinterpret_cast<IFieldOccurrenceBlock*>(reinterpret_cast<char*>(object) + found->offset)
                            : nullptr;
    }
    auto* part = dynamic_cast<IFieldOccurrenceBlock*>(object);
    known.push_back(CKnown{&type,
        part == nullptr ? 0 : reinterpret_cast<char*>(part) - reinterpret_cast<char*>(object), part != nullptr});
    return part;
}

} // namespace

void RegisterDocumentModelOwnerServices(IDocumentModelOwnerServices* services)
{
    ownerServices = services;
}

IDocumentModelOwnerServices* GetDocumentModelOwnerServices()
{
    return ownerServices;
}

void RegisterDocumentModelSchemaLoader(IDocumentModelSchemaLoader* loader)
{
    schemaLoader = loader;
}

IDocumentModelSchemaLoader* GetDocumentModelSchemaLoader()
{
    return schemaLoader;
}

CDocumentModel::CDocumentModel() : CDocModelNode(DFT_Document), children(this)
{
    SetDefaultName();
}

CDocumentModel::~CDocumentModel() = default;

void CDocumentModel::OnNodeAdded(CDocModelNode* node)
{
    Notify([node](INodesNotification* listener) { listener->OnNodeAdded(node); });
}

void CDocumentModel::OnNodeRemoved(CDocModelNode* node)
{
    Notify([node](INodesNotification* listener) { listener->OnNodeRemoved(node); });
}

void CDocumentModel::OnNodeChanged(CDocModelNode* node)
{
    Notify([node](INodesNotification* listener) { listener->OnNodeChanged(node); });
}

// Identifiers ------------------------------------------------------------------

KV::CUnicodeString CDocumentModel::GenerateFieldId()
{
    return generateFieldId(nullptr);
}

KV::CUnicodeString CDocumentModel::generateFieldId(const CUnicodeStringSet* alsoTaken)
{
    for (;;) {
        KV_ASSERT(idCounter < INT_MAX);
        const long long number = static_cast<long long>(idCounter) + 1;
        ++idCounter;
        KV::CUnicodeString id = formatFieldId(number);
        if (!HasNodeWithId(id) && (alsoTaken == nullptr || alsoTaken->Find(id) < 0)) {
            return id;
        }
    }
}

void CDocumentModel::ReassignIds(CDocModelNode* node, CDocumentModel* target, CUidMap* map)
{
    KV_ASSERT(node != nullptr && target != nullptr);
    // A new identifier must not be one the node's own subtree still carries:
    // that subtree joins the target only afterwards, and two of its fields
    // would end up sharing a UID.
    CUnicodeStringSet subtreeIds;
    subtreeIds.Set(node->GetUID());
    ForEachDescendant(node, [&subtreeIds](CDocModelNode* n) {
        subtreeIds.Set(n->GetUID());
        return false;
    });
    target->reassignIds(node, subtreeIds, map);
}

void CDocumentModel::reassignIds(CDocModelNode* node, CUnicodeStringSet& taken, CUidMap* map)
{
    if (HasNodeWithId(node->GetUID())) {
        const KV::CUnicodeString newId = generateFieldId(&taken);
        taken.Set(newId);
        if (map != nullptr) {
            map->Add(node->GetUID(), newId);
        }
        node->SetId(newId);
    }
    if (CDocModelNodes* list = node->GetChildren()) {
        for (int i = 0; i < list->GetCount(); ++i) {
            reassignIds(list->GetAt(i), taken, map);
        }
    }
}

bool CDocumentModel::HasNodeWithId(const KV::CUnicodeString& key) const
{
    return idIndex.Has(key);
}

bool CDocumentModel::HasNodeWithName(const KV::CUnicodeString& key) const
{
    return nameIndex.Has(key);
}

void CDocumentModel::indexSubtree(CDocModelNode* node, bool add)
{
    if (!add) {
        defaultNameHints.clear();
    }
    auto index = [this, add](CDocModelNode* n) {
        if (add) {
            idIndex.Add(n->uid, n);
            nameIndex.Add(n->name, n);
        } else {
            const bool removed = idIndex.Remove(n->uid, n) && nameIndex.Remove(n->name, n);
            KV_ASSERT(removed);
        }
        return false;
    };
    index(node);
    ForEachDescendant(node, index);
}

void CDocumentModel::reserveIndex(int more)
{
    idIndex.Reserve(static_cast<std::size_t>(more));
    nameIndex.Reserve(static_cast<std::size_t>(more));
}

void CDocumentModel::rekey(CDocModelNode* node, const KV::CUnicodeString& newName, const KV::CUnicodeString& newUid)
{
    defaultNameHints.clear();
    const bool removed = idIndex.Remove(node->uid, node) && nameIndex.Remove(node->name, node);
    KV_ASSERT(removed);
    idIndex.Add(newUid, node);
    nameIndex.Add(newName, node);
}

CDocModelNode* CDocumentModel::findIndexed(const KV::CUnicodeString& key, bool byId, bool& answered)
{
    return (byId ? idIndex : nameIndex).FindOnly(key, answered);
}

CDocumentModel::CNodeIndex::CNodeIndex(CNodeIndex&& other) noexcept
    : table(std::move(other.table)), used(std::exchange(other.used, 0))
{
    other.table.clear();
}

CDocumentModel::CNodeIndex& CDocumentModel::CNodeIndex::operator=(CNodeIndex&& other) noexcept
{
    if (this != &other) {
        table = std::move(other.table);
        used = std::exchange(other.used, 0);
        other.table.clear();
    }
    return *this;
}

std::size_t CDocumentModel::CNodeIndex::home(std::uint32_t hash) const
{
    // The key hash's bits spread over the slot number, so that keys that
    // differ in their last units only do not crowd into neighbouring slots.
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ULL) >> 32) & (table.size() - 1);
}

std::ptrdiff_t CDocumentModel::CNodeIndex::find(const KV::CUnicodeString& key, std::uint32_t hash) const
{
    if (used == 0) {
        return -1;
    }
    for (std::size_t at = home(hash);; at = (at + 1) & (table.size() - 1)) {
        const CBucket& bucket = table[at];
        if (bucket.IsFree()) {
            return -1;
        }
        if (bucket.hash == hash && bucket.key == key) {
            return static_cast<std::ptrdiff_t>(at);
        }
    }
}

void CDocumentModel::CNodeIndex::rehash(std::size_t wanted)
{
    std::size_t size = 16;
    while (size < wanted || size < 2 * used) {
        size *= 2;
    }
    std::vector<CBucket> old(size);
    old.swap(table);
    for (CBucket& bucket : old) {
        if (bucket.IsFree()) {
            continue;
        }
        std::size_t at = home(bucket.hash);
        while (!table[at].IsFree()) {
            at = (at + 1) & (table.size() - 1);
        }
        table[at] = std::move(bucket);
    }
}

void CDocumentModel::CNodeIndex::Reserve(std::size_t more)
{
    if (2 * (used + more) > table.size()) {
        rehash(2 * (used + more));
    }
}

void CDocumentModel::CNodeIndex::Add(const KV::CUnicodeString& key, CDocModelNode* node)
{
    KV_ASSERT(node != nullptr);
    const std::uint32_t hash = KV::HashKey(key);
    std::ptrdiff_t found = find(key, hash);
    if (found < 0) {
        if (2 * (used + 1) > table.size()) {
            rehash(2 * (used + 1));
        }
        std::size_t at = home(hash);
        while (!table[at].IsFree()) {
            at = (at + 1) & (table.size() - 1);
        }
        CBucket& bucket = table[at];
        bucket.key = key;
        bucket.hash = hash;
        bucket.single = node;
        ++used;
        return;
    }
    CBucket& bucket = table[static_cast<std::size_t>(found)];
    if (!bucket.many) {
        auto many = std::make_unique<std::unordered_set<CDocModelNode*>>();
        many->insert(bucket.single);
        many->insert(node);
        bucket.many = std::move(many);
        bucket.single = nullptr;
        return;
    }
    bucket.many->insert(node);
}

bool CDocumentModel::CNodeIndex::Remove(const KV::CUnicodeString& key, CDocModelNode* node)
{
    const std::ptrdiff_t found = find(key, KV::HashKey(key));
    if (found < 0) {
        return false;
    }
    CBucket& bucket = table[static_cast<std::size_t>(found)];
    if (bucket.many) {
        if (bucket.many->erase(node) == 0) {
            return false;
        }
        if (bucket.many->size() == 1) {
            bucket.single = *bucket.many->begin();
            bucket.many.reset();
        }
        return true;
    }
    if (bucket.single != node) {
        return false;
    }
    // Moves back every following bucket of the run that may stand in the hole.
    const std::size_t mask = table.size() - 1;
    std::size_t hole = static_cast<std::size_t>(found);
    for (std::size_t next = (hole + 1) & mask; !table[next].IsFree(); next = (next + 1) & mask) {
        const std::size_t wanted = home(table[next].hash);
        const bool staysAfterHole = hole <= next ? (wanted > hole && wanted <= next) : (wanted > hole || wanted <= next);
        if (!staysAfterHole) {
            table[hole] = std::move(table[next]);
            hole = next;
        }
    }
    table[hole] = CBucket();
    --used;
    return true;
}

CDocModelNode* CDocumentModel::CNodeIndex::FindOnly(const KV::CUnicodeString& key, bool& answered) const
{
    const std::ptrdiff_t found = find(key, KV::HashKey(key));
    if (found < 0) {
        answered = true;
        return nullptr;
    }
    const CBucket& bucket = table[static_cast<std::size_t>(found)];
    answered = !bucket.many;
    return bucket.single;
}

// Names ------------------------------------------------------------------------

KV::CUnicodeString CDocumentModel::MakeDefaultFieldName(int fieldType) const
{
    switch (fieldType) {
    case DFT_Text:
    case DFT_Date:
    case DFT_Decimal:
    case DFT_Boolean:
    case DFT_GroupAlias:
    case DFT_Group:
    case DFT_Table:
        break;
    default:
        KV_INTERNAL_ERROR();
    }
    const int blockType = DocFieldTypeToBlockType(fieldType);
    KV_ASSERT(blockType >= 0);
    const KV::CUnicodeString nameTemplate = GetBlockNameTemplate(blockType);
    long long& hint = defaultNameHints.try_emplace(blockType, 1).first->second;
    for (long long number = hint;; ++number) {
        KV::CUnicodeString name = nameTemplate + KV::UnicodeStr(number);
        if (!HasNodeWithName(name)) {
            hint = number;
            return name;
        }
    }
}

void CDocumentModel::SetDefaultName()
{
    SetName(MsgDocumentDefaultName.UnicodeStr(), false);
}

// Occurrences ------------------------------------------------------------------

void CDocumentModel::GetFieldOccurrences(const KV::CUnicodeString& uid, bool everyBlock, int& minimum,
    int& maximum) const
{
    KV_ASSERT(formFile != nullptr && ownerServices != nullptr);
    KV::CArray<KV::IObject*> blocks;
    ownerServices->GetFieldBlocks(formFile, uid, blocks);
    if (blocks.IsEmpty()) {
        minimum = 1;
        maximum = 1;
        return;
    }
    // Sums are kept wide and capped, so large page counts cannot overflow.
    long long sumMin = 0;
    long long sumMax = 0;
    bool unbounded = false;
    // A field of one block, nearly every field, has one page to count.
    const bool perPage = !everyBlock && blocks.Size() > 1;
    KV::CHashTable<unsigned> countedPages;
    for (KV::IObject* object : blocks) {
        KV_ASSERT(object != nullptr);
        IFieldOccurrenceBlock* block = occurrencesOf(object);
        KV_ASSERT(block != nullptr);
        if (perPage) {
            const auto page = static_cast<unsigned>(block->GetPageTag());
            if (countedPages.Has(page)) {
                continue;
            }
            countedPages.Set(page);
        }
        sumMin += block->GetPageMinOccurs();
        // A page without maximum leaves the field without one; adding its -1
        // would make the maximum smaller instead.
        if (block->GetPageMaxOccurs() < 0) {
            unbounded = true;
        }
        sumMax += block->GetPageMaxOccurs();
    }
    minimum = clampToInt(sumMin);
    maximum = unbounded ? -1 : clampToInt(sumMax);
}

// Clearing and loading ---------------------------------------------------------

void CDocumentModel::Clear()
{
    CUndoGroupGuard group(GetUndoStack());
    idCounter = 0;
    children.RemoveAll();
}

bool CDocumentModel::LoadFromXmlSchema(const CXmlDomDocument* document,
    std::optional<KV::CCheckException>* refusal)
{
    if (refusal != nullptr) {
        refusal->reset();
    }
    if (schemaLoader == nullptr) {
        return false;
    }
    try {
        if (!schemaLoader->HasSchema(document)) {
            return false;
        }
        // The schema loads into a model of its own, taken over only whole: a
        // refused schema must not leave the nodes made before the refusal in
        // the form's model, half a model that blocks would be bound to.
        KV::CPtr<CDocumentModel> loaded(new CDocumentModel());
        schemaLoader->Load(document, loaded.Ptr());
        adoptLoaded(*loaded);
        return true;
    } catch (const KV::CCheckException& error) {
        if (refusal != nullptr) {
            refusal->emplace(error);
        }
        return false;
    } catch (const KV::CException&) {
        return false;
    }
}

void CDocumentModel::adoptLoaded(CDocumentModel& loaded)
{
    KV::CArray<KV::CPtr<CDocModelNode>> nodes;
    for (int i = 0; i < loaded.children.GetCount(); ++i) {
        nodes.Add(KV::CPtr<CDocModelNode>(loaded.children.GetAt(i)));
    }
    // The loaded model is dropped: its nodes leave it at once, index and all,
    // instead of one by one (which would update its index per node).
    CDocModelNodes none(&loaded);
    loaded.children.TakeOver(none);
    loaded.idIndex = CNodeIndex();
    loaded.nameIndex = CNodeIndex();
    CUndoGroupGuard group(GetUndoStack());
    Clear();
    SetName(loaded.GetName(), false);
    for (const KV::CPtr<CDocModelNode>& node : nodes) {
        children.Add(node.Ptr());
    }
    idCounter = loaded.idCounter;
}

// Copying ----------------------------------------------------------------------

KV::CPtr<CDocModelNode> DuplicateDocModelNode(CDocModelNode* node)
{
    KV_ASSERT(node != nullptr);
    KV::CMemoryFile buffer;
    {
        KV::CArchive store(buffer, KV::CArchive::D_Store);
        store.WriteObject(node);
    }
    buffer.Seek(0, KV::CFile::SO_Begin);
    KV::CArchive load(buffer, KV::CArchive::D_Load);
    return load.ReadObject<CDocModelNode>();
}

bool CDocumentModel::ContainsAllIds(CDocModelNode* node, const KV::CArray<KV::CUnicodeString>& uids)
{
    if (node == nullptr || !node->IsGroup()) {
        return false;
    }
    for (const KV::CUnicodeString& uid : uids) {
        if (node->FindById(uid) == nullptr) {
            return false;
        }
    }
    return true;
}

CDocModelNode* CDocumentModel::FindCommonGroup(CDocModelNode* start, const KV::CArray<KV::CUnicodeString>& uids)
{
    KV_ASSERT(start != nullptr && start->IsGroup());
    CDocModelNode* group = start;
    for (bool descended = true; descended;) {
        descended = false;
        CDocModelNodes* list = group->GetChildren();
        for (int i = 0; i < list->GetCount() && !descended; ++i) {
            if (ContainsAllIds(list->GetAt(i), uids)) {
                group = list->GetAt(i);
                descended = true;
            }
        }
    }
    return group;
}

void CDocumentModel::CopyNodes(CDocModelNode* target, CDocModelNode* source, const CUnicodeStringSet* selected,
    CUidMap* map)
{
    KV_ASSERT(target != nullptr && source != nullptr && target->IsGroup() && source->IsGroup());
    auto* model = dynamic_cast<CDocumentModel*>(target->GetRoot());
    KV_ASSERT(model != nullptr);
    // The children as they are now: copies added to the source itself (a
    // model merged into itself) are not copied again.
    KV::CArray<KV::CPtr<CDocModelNode>> sources;
    for (int i = 0; i < source->GetChildren()->GetCount(); ++i) {
        sources.Add(KV::CPtr<CDocModelNode>(source->GetChildren()->GetAt(i)));
    }
    for (const KV::CPtr<CDocModelNode>& child : sources) {
        if (selected == nullptr || selected->Find(child->GetUID()) >= 0) {
            KV::CPtr<CDocModelNode> copy = DuplicateDocModelNode(child.Ptr());
            copy->SetPropagateNameRaw(false);
            ReassignIds(copy.Ptr(), model, map);
            copy->SetName(MakeValidNodeName(copy->GetName(), copy->GetType(), target), false);
            target->GetChildren()->Add(copy.Ptr());
        } else if (child->IsGroup()) {
            CopyNodes(target, child.Ptr(), selected, map);
        }
    }
}

KV::CPtr<CDocumentModel> CDocumentModel::ExtractSubModel(const KV::CArray<KV::CUnicodeString>& uids,
    CDocumentModel* source)
{
    KV_ASSERT(source != nullptr);
    KV::CPtr<CDocumentModel> model(new CDocumentModel());
    CUnicodeStringSet selected;
    for (const KV::CUnicodeString& uid : uids) {
        selected.Set(uid);
    }
    CopyNodes(model.Ptr(), FindCommonGroup(source, uids), &selected, nullptr);
    return model;
}

void MergeDocumentModel(CUidMap& map, CDocumentModel* source, CDocumentModel* target)
{
    CDocumentModel::CopyNodes(target, source, nullptr, &map);
}

// Archive ----------------------------------------------------------------------

void CDocumentModel::Serialize(KV::CArchive& archive)
{
    if (archive.IsStoring()) {
        archive.SerializeVersion(0);
        archive << static_cast<std::int32_t>(idCounter);
        CDocModelNode::Serialize(archive);
        return;
    }
    // Read into a model of its own first, so that damage leaves this one as it was.
    KV::CPtr<CDocumentModel> loaded(new CDocumentModel());
    archive.SerializeVersion(0);
    std::int32_t counter = 0;
    archive >> counter;
    if (counter < 0) {
        archive.ThrowBadArchive();
    }
    loaded->idCounter = counter;
    loaded->CDocModelNode::Serialize(archive);
    takeOver(*loaded);
}

void CDocumentModel::TakeOverFrom(CDocumentModel& other)
{
    KV_ASSERT(&other != this);
    takeOver(other);
    other.idCounter = 0;
}

void CDocumentModel::takeOver(CDocumentModel& loaded)
{
    children.TakeOver(loaded.children);
    idCounter = loaded.idCounter;
    name = loaded.name;
    uid = loaded.uid;
    minOccurs = loaded.minOccurs;
    maxOccurs = loaded.maxOccurs;
    propagateName = loaded.propagateName;
    // The loaded model indexed every node as its top-level list was read;
    // the nodes are the same, so its index is this model's now.
    idIndex = std::move(loaded.idIndex);
    nameIndex = std::move(loaded.nameIndex);
    loaded.idIndex = CNodeIndex();
    loaded.nameIndex = CNodeIndex();
    defaultNameHints.clear();
}
