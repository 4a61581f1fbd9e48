// Renaming the data-model field of a block after a text.
#include "Form/Blocks/FieldRename.h"

#include "DocumentModel/NodeNames.h"
#include "Form/Block.h"
#include "Form/Blocks/ApplicationServices.h"

#include "kv/Errors.h"

namespace {

// The name the text asks for, before MakeValidNodeName makes it unique among
// the siblings (empty when the text holds no name character).
KV::CUnicodeString wantedName(const KV::CUnicodeString& text)
{
    KV::CUnicodeString name = ReplaceInvalidNameChars(NormalizeNameSpaces(text));
    return name.Length() > MaxNodeNameLength ? name.Left(MaxNodeNameLength) : name;
}

bool isNameOfChild(CDocModelNode* parent, const KV::CUnicodeString& name)
{
    return parent != nullptr && parent->GetChildren() != nullptr && parent->GetChildren()->FindByName(name) >= 0;
}

// Holds the block's rename flag set for its lifetime.
class CRenamingFlag {
public:
    explicit CRenamingFlag(CShellBlock* block) : block(block) { block->SetRenamingField(true); }
    ~CRenamingFlag() { block->SetRenamingField(false); }
    CRenamingFlag(const CRenamingFlag&) = delete;
    CRenamingFlag& operator=(const CRenamingFlag&) = delete;

private:
    CShellBlock* block;
};

} // namespace

void RenameBoundFieldFromText(CShellBlock* block, const KV::CUnicodeString& text, bool nameFlag)
{
    KV_ASSERT(block != nullptr);
    const KV::CUnicodeString uid = block->GetFieldUid();
    if (uid.IsEmpty()) {
        return;
    }
    CDocModelNode* field = FindDocumentField(uid);
    CDocModelNode* parent = field->GetParent();
    // A mend: MakeValidNodeName makes the name unique among all children of
    // the parent, the field included, so the field's own name would come back
    // with a number ("Name_0") and a sibling's name as a new one. A name that
    // a child has (the field itself or a sibling) keeps the field's name.
    const KV::CUnicodeString wanted = wantedName(text);
    if (!wanted.IsEmpty() && isNameOfChild(parent, wanted)) {
        return;
    }
    const KV::CUnicodeString name = MakeValidNodeName(text, field->GetType(), parent);
    if (name.IsEmpty() || field->GetPropagateName() || isNameOfChild(parent, name)) {
        return;
    }
    CRenamingFlag renaming(block);
    field->SetName(name, nameFlag);
}
