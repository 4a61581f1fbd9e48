#pragma once
// Doubles and helpers for the tests of the block kinds: an A4 page at 300 dots
// per inch with an undo stack, whose families hold the real kinds built so far
// and the stand-ins of the form tests for the others; a listener that records
// what a block tells it; archive helpers; stand-ins for the text drawer and
// for the application with its document's data model.
#include "../ArchiveBytes.h"
#include "../TestBlockKinds.h"

#include "DocumentModel/DocumentModel.h"
#include "DocumentModel/NodeNames.h"
#include "Form/Block.h"
#include "Form/BlockFactory.h"
#include "Form/BlockList.h"
#include "Form/BlocksFamilies.h"
#include "Form/Blocks/ApplicationServices.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/TextDrawerServices.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "TextLayout/FormatedText.h"
#include "kv/Archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kindtest {

using CBytes = std::vector<std::uint8_t>;

// What a block tells its listeners, one word a notification.
class CChangeRecorder : public IBlockNotification {
public:
    void OnRegionChanged(IBlock*, const CRegion&) override { calls.push_back("region"); }
    void OnBeforeMarkChange(IBlock*) override { calls.push_back("before-mark"); }
    void OnAfterMarkChange(IBlock*) override { calls.push_back("after-mark"); }
    void OnBeforeChange(IBlock*) override { calls.push_back("before"); }
    void OnAfterChange(IBlock*) override { calls.push_back("after"); }

    std::string Text() const
    {
        std::string text;
        for (const std::string& call : calls) {
            text += text.empty() ? call : " " + call;
        }
        return text;
    }

    std::vector<std::string> calls;
};

// Lays a text out as one rectangle at (0, 0): 10 dots a character of its
// longest paragraph wide, 20 dots a paragraph high; nothing for an empty
// region or a text without characters. Registered while it lives; it keeps
// what it was last asked.
class CTextDrawerDouble : public IBlockTextDrawer {
public:
    CTextDrawerDouble() { RegisterBlockTextDrawer(this); }
    ~CTextDrawerDouble() override { RegisterBlockTextDrawer(nullptr); }
    CTextDrawerDouble(const CTextDrawerDouble&) = delete;
    CTextDrawerDouble& operator=(const CTextDrawerDouble&) = delete;

    void GetOccupiedRegion(CFormatedText* text, int resolution, const CRegion& region, CRegion& occupied) override
    {
        lastResolution = resolution;
        lastRegion = region;
        occupied.DeleteAll();
        int longest = 0;
        for (const KV::CPtr<CFormatedParagraph>& paragraph : text->GetParagraphs()) {
            longest = std::max(longest, paragraph->GetChars().Size());
        }
        if (!region.IsEmpty() && longest > 0) {
            occupied.Add(KV::CRect(0, 0, 10 * longest, 20 * text->GetParagraphs().Size()));
        }
    }

    // One piece per character (the hint's clusters), 10 by 20 dots each, in
    // a row of its own; runs are not asked for by the blocks tested here.
    void GetClusterRects(CFormatedText* text, int resolution, const CRegion&, CTextPieces& pieces, bool) override
    {
        lastResolution = resolution;
        pieces.DeleteAll();
        int row = 0;
        for (const KV::CPtr<CFormatedParagraph>& paragraph : text->GetParagraphs()) {
            for (int i = 0; i < paragraph->GetChars().Size(); ++i, ++row) {
                CTextPiece piece;
                piece.Text = KV::CUnicodeString(paragraph->GetChars()[i]->GetCode(), 1);
                piece.Rect = KV::CRect(0, 20 * row, 10, 20 * row + 20);
                piece.Format = new CCharFormatInfoImpl;
                pieces.Add(piece);
            }
        }
    }

    int lastResolution = 0;
    CRegion lastRegion;
};

// The application with an open document: a data model with an undo stack of
// its own. Registered while it lives; it notes the blocks whose presentations
// it was asked to lay out again.
class CApplicationDouble : public IBlockKindsApplication {
public:
    CApplicationDouble() : model(new CDocumentModel)
    {
        // A fixture's members are made before its SetUp registers the class,
        // and the first test of the program may be the one that has this.
        RegisterUndoStackClass();
        stack = KV::CreateObject<IUndoStack>(u"UndoStack");
        model->SetUndoStack(stack.Ptr());
        RegisterBlockKindsApplication(this);
    }
    ~CApplicationDouble() override
    {
        RegisterBlockKindsApplication(nullptr);
        model->SetUndoStack(nullptr);
    }
    CApplicationDouble(const CApplicationDouble&) = delete;
    CApplicationDouble& operator=(const CApplicationDouble&) = delete;

    CDocumentModel* GetDocumentModel() override { return model.Ptr(); }
    void RelayoutPresentation(IBlock* block) override { relaidOut.push_back(block); }

    // A new text field of the name in the group (the model when null).
    CDocModelNode* AddField(const KV::CUnicodeString& name, CDocModelNode* group = nullptr)
    {
        CDocModelNode* parent = group != nullptr ? group : model.Ptr();
        KV::CPtr<CDocModelNode> field = CreateNamedDocField(DFT_Text, name, model->GenerateFieldId(), parent);
        parent->GetChildren()->Add(field.Ptr());
        return field.Ptr();
    }

    KV::CPtr<CDocumentModel> model;
    KV::CPtr<IUndoStack> stack;
    std::vector<IBlock*> relaidOut;
};

// An A4 page at 300 dots per inch (2480 by 3507 dots) with the block kinds
// registered and an undo stack attached.
class CKindFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterUndoStackClass();
        testkinds::RegisterTestBlockKinds();
        RegisterBlockKinds();
        page = CreateA4FormLayout(nullptr);
        stack = KV::CreateObject<IUndoStack>(u"UndoStack");
        page->SetUndoStack(stack.Ptr());
    }
    void TearDown() override
    {
        for (auto& [block, recorder] : listened) {
            block->Unadvise(recorder);
        }
        // Detaching empties the stack, whose events hold blocks of the page.
        page->SetUndoStack(nullptr);
    }

    // A block of the kind created on the page in the rectangle, as the page
    // view creates it (undoable, with the family's defaults).
    template <class TBlock>
    TBlock* Create(int kind, const KV::CRect& rect)
    {
        KV::CPtr<IBlock> block = page->CreateBlockInRect(kind, rect);
        return KV::CheckCast<TBlock>(block.Ptr());
    }

    // A block of the kind constructed for the page, in no block list and
    // without an undo stack: what the page's archive reads into.
    template <class TBlock>
    KV::CPtr<TBlock> Construct(int kind)
    {
        KV::CPtr<CShellBlock> block = ConstructBlock(kind, page.Ptr());
        return KV::CPtr<TBlock>(KV::CheckCast<TBlock>(block.Ptr()));
    }

    // Records what the block tells from now on.
    CChangeRecorder& Listen(CShellBlock* block)
    {
        block->Advise(&recorder, 0);
        listened.push_back({block, &recorder});
        return recorder;
    }

    template <class TBlock>
    TBlock* Family(int kind)
    {
        return KV::CheckCast<TBlock>(page->GetFamilies()->GetFamilyBlock(kind));
    }

    // The block's own archive.
    static CBytes Store(CShellBlock* block)
    {
        return testbytes::StoreBytes([&](KV::CArchive& archive) { block->Serialize(archive); });
    }
    // Loads the bytes into the block and answers how many were left unread.
    static std::int64_t Load(CShellBlock* block, const CBytes& bytes)
    {
        std::int64_t remaining = -1;
        testbytes::LoadBytes(bytes, [&](KV::CArchive& archive) {
            block->Serialize(archive);
            remaining = archive.Remaining();
        });
        return remaining;
    }

    // The change fails with the check error named.
    static void ExpectCheckError(const std::function<void()>& change, const char* error)
    {
        try {
            change();
            ADD_FAILURE() << "taken";
        } catch (const KV::CException& e) {
            EXPECT_TRUE(KV::IsCheckError(e, KV::CError(error))) << e.what();
        }
    }

    // Loading the bytes into the block fails with the check error named.
    static void ExpectRefused(CShellBlock* block, const CBytes& bytes, const char* error = "ERR_BAD_ARCHIVE")
    {
        ExpectCheckError([&] { Load(block, bytes); }, error);
    }

    KV::CPtr<CFormLayout> page;
    KV::CPtr<IUndoStack> stack;
    CChangeRecorder recorder;
    std::vector<std::pair<CShellBlock*, CChangeRecorder*>> listened;
};

} // namespace kindtest
