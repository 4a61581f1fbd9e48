#pragma once
// What the tests of the interactive export share: the block kinds over test
// doubles, a data model, pages of a chosen size, blocks, bound fields and
// rules, and a temporary folder beside the program.
#include "DocumentModel/DocumentModel.h"
#include "DocumentModel/NodeNames.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/FieldBlock.h"
#include "Form/RuleList.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"

#include "../../Form/Blocks/BlockKindsTestTools.h"
#include "PdfTestFolders.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

class PdfFieldFormFixture : public ::testing::Test {
protected:
    // The temporary folder's name starts with the prefix.
    explicit PdfFieldFormFixture(const QString& folderPrefix)
        : folder(ProgramFolder().path() + QStringLiteral("/") + folderPrefix + QStringLiteral("-XXXXXX"))
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        RegisterUndoStackClass();
        RegisterBlockKinds();
        model = KV::CPtr<CDocumentModel>(new CDocumentModel);
    }

    // A page of the size in dots at the resolution, its margins the whole page.
    static KV::CPtr<CFormLayout> NewSizedPage(int tag, int width, int height, int dpi)
    {
        KV::CPtr<CFormLayout> page = CreateA4FormLayout(nullptr);
        page->SetResolution(dpi);
        page->SetSize(KV::CSize(width, height));
        page->SetMargins(KV::CRect(0, 0, width, height));
        page->SetPageTag(tag);
        return page;
    }

    template <class T>
    T* Add(CFormLayout* page, int kind, const KV::CRect& rect)
    {
        KV::CPtr<IBlock> block = page->CreateBlockInRect(kind, rect);
        return KV::CheckCast<T>(block.Ptr());
    }

    // A field of the model, bound to the block.
    void Bind(CShellBlock* block, const char16_t* name, const char16_t* uid, int type = DFT_Text)
    {
        KV::CPtr<CDocModelNode> node = CreateDocField(type);
        node->SetName(KV::CUnicodeString(name), false);
        node->SetId(KV::CUnicodeString(uid));
        model->GetChildren()->Add(node.Ptr());
        block->BindToModelFieldRaw(nullptr, KV::CUnicodeString(uid));
    }

    // A rule of the definition on the field.
    void AddRule(CFieldBaseBlock* field, IRuleDef* definition)
    {
        CRules* rules = field->GetRules();
        rules->InsertAt(rules->GetCount(), KV::CPtr<CRule>(new CRule(definition, field->GetRuleField())));
    }

    QTemporaryDir folder;
    KV::CPtr<CDocumentModel> model;
    kindtest::CTextDrawerDouble drawer;
    kindtest::CApplicationDouble application;
};
