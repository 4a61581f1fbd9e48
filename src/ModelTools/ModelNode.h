#pragma once
// Nodes of the form's model tree.
//
// A node knows its parent (not counted), whether it has been taken out of the
// model (deleted) and whether it changed (modified). A change anywhere in a
// tree marks every node up to the root modified and reports itself up the
// chain; the undo sink of a node is whatever the root, or the first node that
// overrides GetUndoSink, answers.
#include "Shared/UndoStack/UndoInterfaces.h"
#include "kv/Archive.h"
#include "kv/String.h"

#include <cstdint>

class CModelNode : public virtual KV::IObject {
public:
    CModelNode() = default;
    CModelNode(const CModelNode&) = delete;
    CModelNode& operator=(const CModelNode&) = delete;

    virtual void SetTag(std::int32_t value) { tag = value; }
    virtual KV::CUnicodeString GetName() const { return KV::CUnicodeString(); }
    virtual void MarkDeleted(bool deleted);
    virtual bool IsModified() const { return (flags & F_Modified) != 0; }
    // Marks the node modified and reports the change to the parent.
    virtual void OnChanged();
    // The stack that records this node's changes: by default the parent's.
    virtual IUndoStack* GetUndoSink() const;
    virtual void SetParent(CModelNode* newParent) { parent = newParent; }
    virtual void ChildChanged(KV::IObject* child);
    // Marks this node and all its ancestors modified.
    virtual void SetModified();

    std::int32_t GetTag() const { return tag; }
    CModelNode* GetParent() const { return parent; }
    bool IsDeleted() const { return (flags & F_Deleted) != 0; }

    // The name of this node or of its nearest named ancestor; empty when none
    // has a name.
    KV::CUnicodeString GetNearestName() const;
    // The non-empty names from the root down to this node, joined by "\".
    KV::CUnicodeString GetNamePath() const;
    // Whether ancestor is this node or one of its ancestors.
    bool IsSelfOrDescendantOf(const CModelNode* ancestor) const;

    // Records an event whose only effect is to report the change again, then
    // reports it.
    void RecordNullChange();
    // Forgets the whole undo history; the form then counts as modified.
    void DropUndoHistory();
    // A change of a deleted node fails with ERR_EN_OBJECT_DELETED naming the
    // operation.
    void CheckModelNodeNotDeleted(const char16_t* operationName) const;

    // The node part of every persistent node: version 1, then the tag as a
    // small value (version 0: the tag as 4 raw bytes). Flags and parent are
    // not stored; a deleted node is not archived.
    void Serialize(KV::CArchive& archive) override;

private:
    enum : std::uint32_t { F_Deleted = 1, F_Modified = 2 };

    std::int32_t tag = 0;
    CModelNode* parent = nullptr;
    std::uint32_t flags = 0;
};

// An event that only reports its node's change again; applying it records a
// like event for the opposite direction.
class CNullOperationUndoEvent : public IUndoEvent {
public:
    explicit CNullOperationUndoEvent(CModelNode* node) : node(node) {}
    void Apply() override { node->RecordNullChange(); }
    bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }

private:
    CModelNode* node;
};
