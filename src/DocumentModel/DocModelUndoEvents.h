#pragma once
// The undo events of the data-model tree. Each holds what it needs to make the
// opposite change and applies it through the tree's ordinary operations, which
// record the inverse event on the same stack. Events hold their nodes counted,
// so a removed node lives while an event can put it back.
#include "DocumentModel/DocModelNode.h"
#include "Shared/UndoStack/UndoInterfaces.h"

// Recorded by CDocModelNodes::Add and InsertAt: removes the child at the index.
class CAddNodeUndoEvent : public IUndoEvent {
public:
    CAddNodeUndoEvent(CDocModelNodes* list, int index);
    void Apply() override;
    bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }

private:
    // The list's owner keeps the list alive.
    KV::CPtr<CDocModelNode> owner;
    int index;
};

// Recorded by CDocModelNodes::RemoveAt: inserts the node again at the index.
class CDeleteNodeUndoEvent : public IUndoEvent {
public:
    CDeleteNodeUndoEvent(CDocModelNodes* list, CDocModelNode* node, int index);
    void Apply() override;
    bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }

private:
    KV::CPtr<CDocModelNode> owner;
    KV::CPtr<CDocModelNode> node;
    int index;
};

// Recorded by the node setters: the name, propagate-name flag, UID and
// occurrences before the change. Inside a group it absorbs newer changes of
// the same node, so the group undoes to the state before its first change.
class CChangeNodeUndoEvent : public IUndoEvent {
public:
    explicit CChangeNodeUndoEvent(CDocModelNode* node);
    // Sets the flag back directly, then each value that differs through its
    // setter; a name set back takes the flag false, so undoing a rename gives
    // no block a new name.
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;

private:
    KV::CPtr<CDocModelNode> node;
    KV::CUnicodeString name;
    bool propagateName;
    KV::CUnicodeString uid;
    int minOccurs;
    int maxOccurs;
};

// Recorded by CDocField::InsertRestriction: removes the restriction at the index.
class CAddRestrictionUndoEvent : public IUndoEvent {
public:
    CAddRestrictionUndoEvent(CDocField* field, int index);
    void Apply() override;
    bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }

private:
    KV::CPtr<CDocField> field;
    int index;
};

// Recorded by CDocField::RemoveRestriction: inserts the copy again at the index.
class CRemoveRestrictionUndoEvent : public IUndoEvent {
public:
    // The index must be 0..count-1 of the field's restrictions.
    CRemoveRestrictionUndoEvent(CDocField* field, int index);
    void Apply() override;
    bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }

private:
    KV::CPtr<CDocField> field;
    int index;
    CFieldRestriction restriction;
};

// Recorded by the row-count setters of a table field: both counts before the
// change; merges like CChangeNodeUndoEvent.
class CRowsCountUndoEvent : public IUndoEvent {
public:
    explicit CRowsCountUndoEvent(CTableDocField* table);
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;

private:
    KV::CPtr<CTableDocField> table;
    int minRows;
    int maxRows;
};
