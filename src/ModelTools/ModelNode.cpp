/*
 * Carries changes, names and undo requests along the parent links of a tree of nodes. Each walk
 * goes upwards from a node and ends at a null parent, so the links must form no cycle. Parents are
 * plain pointers, so a parent must outlive its children or be unset first.
 */
#include "ModelTools/ModelNode.h"

#include "kv/Errors.h"

void CModelNode::MarkDeleted(bool deleted)
{
    if (deleted) {
        flags |= F_Deleted;
    } else {
        flags &= ~static_cast<std::uint32_t>(F_Deleted);
    }
}

void CModelNode::OnChanged()
{
    // Flags go up to the root before any ChildChanged runs, so an override that stops the report
    // still leaves the ancestors modified.
    SetModified();
    if (parent != nullptr) {
        parent->ChildChanged(this);
    }
}

IUndoStack* CModelNode::GetUndoSink() const
{
    return parent == nullptr ? nullptr : parent->GetUndoSink();
}

void CModelNode::ChildChanged(KV::IObject*)
{
    OnChanged();
}

void CModelNode::SetModified()
{
    // No code in this class clears this bit again.
    flags |= F_Modified;
    if (parent != nullptr) {
        parent->SetModified();
    }
}

KV::CUnicodeString CModelNode::GetNearestName() const
{
    for (const CModelNode* node = this; node != nullptr; node = node->parent) {
        KV::CUnicodeString name = node->GetName();
        if (!name.IsEmpty()) {
            return name;
        }
    }
    return KV::CUnicodeString();
}

KV::CUnicodeString CModelNode::GetNamePath() const
{
    KV::CUnicodeString path;
    for (const CModelNode* node = this; node != nullptr; node = node->parent) {
        KV::CUnicodeString name = node->GetName();
        if (name.IsEmpty()) {
            continue;
        }
        // Walking upwards, each name goes in front: from leaf "B" through an unnamed node to root
        // "A", path is "B", then "A\B".
        path = path.IsEmpty() ? name : name + u'\\' + path;
    }
    return path;
}

bool CModelNode::IsSelfOrDescendantOf(const CModelNode* ancestor) const
{
    KV_ASSERT(ancestor != nullptr);
    for (const CModelNode* node = this; node != nullptr; node = node->parent) {
        if (node == ancestor) {
            return true;
        }
    }
    return false;
}

void CModelNode::RecordNullChange()
{
    // Without a sink the change is still reported, just not recorded.
    if (IUndoStack* sink = GetUndoSink()) {
        KV::CPtr<IUndoEvent> event(new CNullOperationUndoEvent(this));
        sink->AddEvent(event.Ptr());
    }
    OnChanged();
}

void CModelNode::DropUndoHistory()
{
    if (IUndoStack* sink = GetUndoSink()) {
        sink->ForgetSavePoint();
        sink->Clear();
    }
}

void CModelNode::CheckModelNodeNotDeleted(const char16_t* operationName) const
{
    if (IsDeleted()) {
        KV::GenerateCheck(KV::CError("ERR_EN_OBJECT_DELETED"), KV::CUnicodeString(operationName));
    }
}

void CModelNode::Serialize(KV::CArchive& archive)
{
    KV_ASSERT(!IsDeleted());
    const int version = archive.SerializeVersion(1);
    if (version >= 1) {
        if (archive.IsStoring()) {
            archive.WriteSmallValue(tag);
        } else {
            tag = archive.ReadSmallValue();
        }
    } else {
        // Goes through an int because SerializeInt works on a variable in both directions; when
        // loading, value brings back the stored tag.
        int value = tag;
        KV::SerializeInt(value, archive);
        tag = value;
    }
}
