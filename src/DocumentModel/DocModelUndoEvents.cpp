// Undo events of the data-model tree.
#include "DocumentModel/DocModelUndoEvents.h"

#include "kv/Errors.h"

// Reverses recorded edits of the data-model tree by running the opposite ordinary operation, which
// in turn records the event for redo. Constructors capture the old state, so they must run before
// a value changes or a restriction goes. Children and restrictions are found again by index alone,
// so events have to be applied newest first, with the list as the edit left it.
CAddNodeUndoEvent::CAddNodeUndoEvent(CDocModelNodes* list, int index) : owner(list->GetOwner()), index(index) {}

void CAddNodeUndoEvent::Apply()
{
    owner->GetChildren()->RemoveAt(index);
}

CDeleteNodeUndoEvent::CDeleteNodeUndoEvent(CDocModelNodes* list, CDocModelNode* node, int index)
    : owner(list->GetOwner()), node(node), index(index)
{
    KV_ASSERT(node != nullptr);
}

void CDeleteNodeUndoEvent::Apply()
{
    owner->GetChildren()->InsertAt(index, node.Ptr());
}

CChangeNodeUndoEvent::CChangeNodeUndoEvent(CDocModelNode* node)
    : node(node), name(node->GetName()), propagateName(node->GetPropagateName()), uid(node->GetUID()),
      minOccurs(node->GetMinOccurs()), maxOccurs(node->GetMaxOccurs())
{
}

void CChangeNodeUndoEvent::Apply()
{
    // Lasts only when the name is unchanged, since SetName below stores false over it.
    node->SetPropagateNameRaw(propagateName);
    if (node->GetName() != name) {
        node->SetName(name, false);
    }
    if (node->GetUID() != uid) {
        node->SetId(uid);
    }
    if (node->GetMinOccurs() != minOccurs) {
        node->SetMinOccurs(minOccurs);
    }
    if (node->GetMaxOccurs() != maxOccurs) {
        node->SetMaxOccurs(maxOccurs);
    }
}

// Keeps the older event because it holds the earlier state: for a minimum going 1, 2, 3 in one
// group, the events hold 1 and 2, and keeping the first undoes straight to 1.
bool CChangeNodeUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result)
{
    auto* other = dynamic_cast<CChangeNodeUndoEvent*>(newer);
    if (!insideGroup || other == nullptr || other->node != node) {
        return false;
    }
    result = this;
    return true;
}

CAddRestrictionUndoEvent::CAddRestrictionUndoEvent(CDocField* field, int index) : field(field), index(index) {}

void CAddRestrictionUndoEvent::Apply()
{
    field->RemoveRestriction(index);
}

CRemoveRestrictionUndoEvent::CRemoveRestrictionUndoEvent(CDocField* field, int index)
    : field(field), index(index), restriction(field->GetRestriction(index))
{
}

void CRemoveRestrictionUndoEvent::Apply()
{
    field->InsertRestriction(index, restriction);
}

// Takes both counts although a setter changes one, so a merged event can restore both: from 1 and
// 1, setting minimum 2 then maximum 5 still undoes to 1 and 1.
CRowsCountUndoEvent::CRowsCountUndoEvent(CTableDocField* table)
    : table(table), minRows(table->GetMinRowsCount()), maxRows(table->GetMaxRowsCount())
{
}

void CRowsCountUndoEvent::Apply()
{
    if (table->GetMinRowsCount() != minRows) {
        table->SetMinRowsCount(minRows);
    }
    if (table->GetMaxRowsCount() != maxRows) {
        table->SetMaxRowsCount(maxRows);
    }
}

bool CRowsCountUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result)
{
    auto* other = dynamic_cast<CRowsCountUndoEvent*>(newer);
    if (!insideGroup || other == nullptr || other->table != table) {
        return false;
    }
    result = this;
    return true;
}
