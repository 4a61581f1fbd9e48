#pragma once
// Tools of the data-model tests: a model with an undo stack and a listener,
// a one-line description of a tree to compare states by, and archive helpers.
#include "DocumentModel/DocumentModel.h"
#include "DocumentModel/NodeNames.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Archive.h"
#include "kv/File.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace modeltest {

using KV::CPtr;
using KV::CUnicodeString;

inline std::string Utf8(const CUnicodeString& text)
{
    return text.ToUtf8();
}

// Records what a model tells its listeners, as "+name", "-name" and "~name".
class CNodesRecorder : public INodesNotification {
public:
    void OnNodeAdded(CDocModelNode* node) override { calls.push_back("+" + Utf8(node->GetName())); }
    void OnNodeRemoved(CDocModelNode* node) override { calls.push_back("-" + Utf8(node->GetName())); }
    void OnNodeChanged(CDocModelNode* node) override
    {
        calls.push_back("~" + Utf8(node->GetName()));
        if (onChanged) {
            onChanged(node);
        }
    }

    std::vector<std::string> calls;
    std::function<void(CDocModelNode*)> onChanged;
};

// A node and its subtree on one line: name, type, UID, occurrences, the
// propagate-name flag (!), restrictions [kind=value], table rows <min..max>,
// children {...}.
inline std::string Describe(CDocModelNode* node)
{
    std::string text = Utf8(node->GetName()) + ":" + std::to_string(node->GetType());
    if (!node->GetUID().IsEmpty()) {
        text += "#" + Utf8(node->GetUID());
    }
    if (node->GetMinOccurs() != 1 || node->GetMaxOccurs() != 1) {
        text += "(" + std::to_string(node->GetMinOccurs()) + ".." + std::to_string(node->GetMaxOccurs()) + ")";
    }
    if (node->GetPropagateName()) {
        text += "!";
    }
    if (auto* field = dynamic_cast<CDocField*>(node)) {
        for (int i = 0; i < field->GetRestrictionCount(); ++i) {
            const CFieldRestriction r = field->GetRestriction(i);
            text += "[" + std::to_string(r.GetKind()) + "=" + Utf8(r.GetValue()) + "]";
        }
    }
    if (auto* table = dynamic_cast<CTableDocField*>(node)) {
        text += "<" + std::to_string(table->GetMinRowsCount()) + ".." + std::to_string(table->GetMaxRowsCount()) + ">";
    }
    if (CDocModelNodes* children = node->GetChildren()) {
        text += "{";
        for (int i = 0; i < children->GetCount(); ++i) {
            text += (i > 0 ? "," : "") + Describe(children->GetAt(i));
        }
        text += "}";
    }
    return text;
}

// A new node of the type with the name and UID, added to the group.
inline CDocModelNode* AddNode(CDocModelNode* group, const CUnicodeString& name, int type = DFT_Text,
    const CUnicodeString& uid = CUnicodeString())
{
    CPtr<CDocModelNode> node = CreateDocField(type);
    node->SetName(name, false);
    node->SetId(uid);
    group->GetChildren()->Add(node.Ptr());
    return node.Ptr();
}

// A model with an undo stack and a recording listener; the stack is detached
// at the end, which empties it and lets the nodes its events hold go.
struct CModelState {
    CModelState()
    {
        model->SetUndoStack(stack.Ptr());
        model->Advise(&listener, 0);
    }
    virtual ~CModelState()
    {
        model->Unadvise(&listener);
        model->SetUndoStack(nullptr);
    }
    CModelState(const CModelState&) = delete;
    CModelState& operator=(const CModelState&) = delete;

    // Undoes one step and answers how many events it applied.
    int UndoStep()
    {
        CUndoEventList applied;
        stack->Undo(applied);
        return applied.Size();
    }

    CPtr<CUndoStack> stack{new CUndoStack()};
    CPtr<CDocumentModel> model{new CDocumentModel()};
    CNodesRecorder listener;
};

struct ModelFixture : ::testing::Test, CModelState {
};

// The bytes that store(archive) writes.
inline std::string StoreBytes(const std::function<void(KV::CArchive&)>& store)
{
    KV::CMemoryFile file;
    {
        KV::CArchive archive(file, KV::CArchive::D_Store);
        store(archive);
    }
    return file.Data();
}

// Calls load(archive) on an archive reading the bytes.
inline void LoadBytes(const std::string& bytes, const std::function<void(KV::CArchive&)>& load)
{
    KV::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    KV::CArchive archive(file, KV::CArchive::D_Load);
    archive.SetUnicodeName(u"form.vmd");
    load(archive);
}

// Whether running the action raises the check error with the identifier.
inline bool RaisesCheck(const std::function<void()>& action, const char* identifier)
{
    try {
        action();
    } catch (const KV::CCheckException& error) {
        return KV::IsCheckError(error, KV::CError(identifier));
    }
    return false;
}

} // namespace modeltest
