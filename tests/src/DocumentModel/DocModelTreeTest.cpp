// The data-model tree: every change records its undo events and notifies the
// document, undo and redo restore the states exactly, renames and occurrence
// changes merge inside a group, lookups, qualified names, restrictions and
// the internal errors of misuse.
#include "DocModelTestTools.h"

namespace modeltest {
namespace {

// A document with a group G {A, B}, a table T {C} and a field D; A has one
// pattern restriction.
struct CSampleTree : CModelState {
    CSampleTree()
    {
        group = AddNode(model.Ptr(), u"G", DFT_Group, u"g");
        a = KV::CheckCast<CDocField>(AddNode(group, u"A", DFT_Text, u"a"));
        a->AddRestriction(FRK_Pattern, u"[0-9]+");
        AddNode(group, u"B", DFT_Date, u"b");
        table = KV::CheckCast<CTableDocField>(AddNode(model.Ptr(), u"T", DFT_Table, u"t"));
        AddNode(table, u"C", DFT_Decimal, u"c");
        d = AddNode(model.Ptr(), u"D", DFT_Boolean, u"d");
        stack->Clear();
        listener.calls.clear();
    }

    CDocModelNode* group = nullptr;
    CDocField* a = nullptr;
    CTableDocField* table = nullptr;
    CDocModelNode* d = nullptr;
};

struct TreeFixture : ::testing::Test, CSampleTree {
};

struct TreeChange {
    const char* name;
    std::function<void(CSampleTree&)> change;
    // Events recorded by the change, all undone as one step.
    int events;
    std::vector<std::string> told;
};

const TreeChange treeChanges[] = {
    {"adding a field", [](CSampleTree& f) { AddNode(f.model.Ptr(), u"E"); }, 1, {"+E"}},
    {"inserting at the front",
        [](CSampleTree& f) {
            CPtr<CDocModelNode> e = CreateDocField(DFT_Text);
            e->SetName(u"E", false);
            f.group->GetChildren()->InsertAt(0, e.Ptr());
        },
        1, {"+E"}},
    {"removing a field", [](CSampleTree& f) { f.group->GetChildren()->RemoveAt(1); }, 1, {"-B"}},
    {"removing every child", [](CSampleTree& f) { f.model->GetChildren()->RemoveAll(); }, 3, {"-D", "-T", "-G"}},
    {"renaming", [](CSampleTree& f) { f.a->SetName(u"Renamed", false); }, 1, {"~Renamed"}},
    {"changing the UID", [](CSampleTree& f) { f.a->SetId(u"new"); }, 1, {"~A"}},
    {"changing the minimum", [](CSampleTree& f) { f.a->SetMinOccurs(0); }, 1, {"~A"}},
    {"changing the maximum", [](CSampleTree& f) { f.a->SetMaxOccurs(-1); }, 1, {"~A"}},
    {"moving into a group, as callers do inside one group",
        [](CSampleTree& f) {
            CUndoGroupGuard step(f.stack.Ptr());
            f.d->MoveTo(f.group);
        },
        2, {"-D", "+D", "~D"}},
    {"adding a restriction", [](CSampleTree& f) { f.a->AddRestriction(FRK_MaxLength, u"10"); }, 1, {"~A"}},
    {"inserting a restriction first",
        [](CSampleTree& f) { f.a->InsertRestriction(0, CFieldRestriction(FRK_Enumeration, u"x")); }, 1, {"~A"}},
    {"removing a restriction", [](CSampleTree& f) { f.a->RemoveRestriction(0); }, 1, {"~A"}},
    {"changing the table rows", [](CSampleTree& f) { f.table->SetMaxRowsCount(5); }, 1, {"~T"}},
    {"clearing the model", [](CSampleTree& f) { f.model->Clear(); }, 3, {"-D", "-T", "-G"}},
};

TEST(DocModelTree, EveryChangeIsOneUndoStepThatUndoesAndRedoesExactly)
{
    for (const TreeChange& c : treeChanges) {
        SCOPED_TRACE(c.name);
        CSampleTree f;
        const std::string before = Describe(f.model.Ptr());
        c.change(f);
        const std::string after = Describe(f.model.Ptr());
        EXPECT_NE(after, before);
        EXPECT_EQ(f.listener.calls, c.told);

        EXPECT_EQ(f.UndoStep(), c.events);
        EXPECT_EQ(Describe(f.model.Ptr()), before);
        EXPECT_FALSE(f.stack->CanUndo());
        f.stack->Redo();
        EXPECT_EQ(Describe(f.model.Ptr()), after);
        f.stack->Undo();
        EXPECT_EQ(Describe(f.model.Ptr()), before);
    }
}

TEST_F(TreeFixture, UnchangedValuesRecordAndTellNothing)
{
    a->SetName(u"A", true);
    a->SetName(CUnicodeString(), false);
    a->SetId(u"a");
    a->SetMinOccurs(1);
    a->SetMaxOccurs(1);
    table->SetMinRowsCount(1);
    group->MoveTo(model.Ptr());
    EXPECT_FALSE(stack->CanUndo());
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_FALSE(a->GetPropagateName());
}

TEST_F(TreeFixture, NamesOfFiftyCharactersAreStoredAndLongerOnesRefused)
{
    const CUnicodeString fifty(u'n', MaxNodeNameLength);
    a->SetName(fifty, false);
    EXPECT_EQ(a->GetName(), fifty);
    EXPECT_THROW(a->SetName(fifty + u"x", false), KV::CInternalException);
    EXPECT_EQ(a->GetName(), fifty);
}

TEST_F(TreeFixture, UndoingARenameGivesTheOldNameWithoutPropagation)
{
    a->SetName(u"First", true);
    EXPECT_TRUE(a->GetPropagateName());
    stack->Undo();
    EXPECT_EQ(a->GetName(), CUnicodeString(u"A"));
    EXPECT_FALSE(a->GetPropagateName());
    // Redoing renames without propagation too: the blocks redo their own captions.
    stack->Redo();
    EXPECT_EQ(a->GetName(), CUnicodeString(u"First"));
    EXPECT_FALSE(a->GetPropagateName());
}

TEST_F(TreeFixture, ChangesOfOneNodeInsideAGroupMergeIntoOneEvent)
{
    {
        CUndoGroupGuard step(stack.Ptr());
        a->SetName(u"First", false);
        a->SetName(u"Second", true);
        a->SetMinOccurs(0);
        a->SetMaxOccurs(7);
        table->SetMinRowsCount(2);
        table->SetMaxRowsCount(9);
    }
    EXPECT_EQ(Describe(a), "Second:0#a(0..7)![0=[0-9]+]");
    // One event per node: the renames and occurrences of A, the rows of T.
    EXPECT_EQ(UndoStep(), 2);
    EXPECT_EQ(Describe(a), "A:0#a[0=[0-9]+]");
    EXPECT_EQ(table->GetMinRowsCount(), 1);
    EXPECT_EQ(table->GetMaxRowsCount(), 1);

    // Outside a group two renames stay two steps.
    a->SetName(u"X", false);
    a->SetName(u"Y", false);
    stack->Undo();
    EXPECT_EQ(a->GetName(), CUnicodeString(u"X"));
}

TEST_F(TreeFixture, ARemovedNodeKeepsItsParentRootAndStack)
{
    CPtr<CDocModelNode> removed(a);
    group->GetChildren()->Remove(a);
    EXPECT_EQ(removed->GetParent(), group);
    EXPECT_EQ(removed->GetRoot(), model.Ptr());
    EXPECT_EQ(removed->GetUndoStack(), stack.Ptr());
    EXPECT_EQ(removed->GetAttachedModel(), nullptr);
    EXPECT_THROW(removed->GetIndexInParent(), KV::CInternalException);
    // Its changes are still recorded, but it no longer counts in the model.
    removed->SetId(u"gone");
    EXPECT_FALSE(model->HasNodeWithId(u"gone"));
    EXPECT_FALSE(model->HasNodeWithId(u"a"));
    stack->Undo();
    stack->Undo();
    EXPECT_TRUE(model->HasNodeWithId(u"a"));
    EXPECT_EQ(removed->GetIndexInParent(), 0);
}

TEST_F(TreeFixture, LookupsSearchDescendantsDepthFirst)
{
    EXPECT_EQ(model->FindById(u"c")->GetName(), CUnicodeString(u"C"));
    EXPECT_EQ(model->FindByName(u"B")->GetUID(), CUnicodeString(u"b"));
    EXPECT_EQ(group->FindById(u"g"), nullptr);       // never the node itself
    EXPECT_EQ(a->FindById(u"a"), nullptr);           // a plain field has no descendants
    EXPECT_EQ(model->FindById(u"missing"), nullptr);
    // Depth first: the descendants of G come before the next child of the
    // model, so of two nodes named X the one inside G is found.
    AddNode(group, u"X", DFT_Text, u"deep");
    AddNode(model.Ptr(), u"X", DFT_Text, u"shallow");
    EXPECT_EQ(model->FindByName(u"X"), group->GetChildren()->GetAt(2));
    EXPECT_EQ(model->GetChildren()->FindByName(u"X"), 3);
    // Found again after the inner one is renamed: the only X left.
    group->GetChildren()->GetAt(2)->SetName(u"Y", false);
    EXPECT_EQ(model->FindByName(u"X"), model->GetChildren()->GetAt(3));

    KV::CArray<CDocModelNode*> found;
    model->GetChildrenOfType(found, DFT_Text);
    EXPECT_EQ(found.Size(), 1);
    model->CollectNodesOfType(found, DFT_Text);
    ASSERT_EQ(found.Size(), 4); // appended after the direct child found first
    EXPECT_EQ(found[1], a);
    a->GetChildrenOfType(found, DFT_Text);
    EXPECT_TRUE(found.IsEmpty());

    EXPECT_EQ(a->GetQualifiedName(), CUnicodeString(u"G.A"));
    EXPECT_EQ(d->GetQualifiedName(), CUnicodeString(u"D"));
    EXPECT_EQ(a->GetIndexInParent(), 0);
    EXPECT_EQ(model->GetIndexInParent(), -1);
    EXPECT_EQ(a->GetRoot(), model.Ptr());
}

// A node's place in its list stays right through inserts and removals at the
// front, the middle and the end, and through undo and redo.
TEST_F(TreeFixture, EveryChildKnowsItsPlaceAfterInsertsRemovalsUndoAndRedo)
{
    CDocModelNodes* children = model->GetChildren();
    const auto expectPlaces = [&](const char* step) {
        for (int i = 0; i < children->GetCount(); ++i) {
            EXPECT_EQ(children->GetAt(i)->GetIndexInParent(), i) << step;
            EXPECT_EQ(children->IndexOf(children->GetAt(i)), i) << step;
        }
    };
    const auto insertAt = [&](int index, const char16_t* name) {
        CPtr<CDocModelNode> node = CreateDocField(DFT_Text);
        node->SetName(name, false);
        children->InsertAt(index, node.Ptr());
    };
    insertAt(0, u"Front");
    expectPlaces("front");
    insertAt(2, u"Middle");
    expectPlaces("middle");
    insertAt(children->GetCount(), u"End");
    expectPlaces("end");
    CPtr<CDocModelNode> removed(children->GetAt(1));
    children->RemoveAt(1);
    expectPlaces("removed");
    EXPECT_EQ(children->IndexOf(removed.Ptr()), -1);
    children->RemoveAt(children->GetCount() - 1);
    expectPlaces("removed last");
    stack->Undo();
    stack->Undo();
    expectPlaces("undone");
    EXPECT_EQ(removed->GetIndexInParent(), 1);
    stack->Redo();
    expectPlaces("redone");
}

TEST_F(TreeFixture, ListenersOfARemovedRestrictionStillFindIt)
{
    int countSeen = -1;
    listener.onChanged = [&countSeen](CDocModelNode* node) {
        countSeen = KV::CheckCast<CDocField>(node)->GetRestrictionCount();
    };
    a->RemoveRestriction(0);
    EXPECT_EQ(countSeen, 1);
    EXPECT_EQ(a->GetRestrictionCount(), 0);
}

TEST(DocModelTree, NodesOutsideADocumentRecordAndTellNothing)
{
    CPtr<CDocModelNode> group = CreateDocField(DFT_Group);
    CDocModelNode* field = AddNode(group.Ptr(), u"F");
    field->SetName(u"G", true);
    EXPECT_EQ(field->GetUndoStack(), nullptr);
    EXPECT_EQ(field->GetAttachedModel(), nullptr);
    // Below a group that is no document, the group's name (empty) comes first.
    EXPECT_EQ(field->GetQualifiedName(), CUnicodeString(u".G"));
    EXPECT_EQ(Describe(group.Ptr()), ":6{G:0!}");
}

TEST_F(TreeFixture, MisuseIsAnInternalErrorAndChangesNothing)
{
    const std::string before = Describe(model.Ptr());
    const struct {
        const char* name;
        std::function<void()> misuse;
    } cases[] = {
        {"a negative minimum", [&] { a->SetMinOccurs(-1); }},
        {"a maximum below -1", [&] { a->SetMaxOccurs(-2); }},
        {"negative table rows", [&] { table->SetMinRowsCount(-1); }},
        {"table rows below -1", [&] { table->SetMaxRowsCount(-2); }},
        {"a child index out of range", [&] { model->GetChildren()->GetAt(3); }},
        {"inserting past the end", [&] { model->GetChildren()->InsertAt(4, CreateDocField(DFT_Text).Ptr()); }},
        {"adding a node that stands in a list", [&] { model->GetChildren()->Add(a); }},
        {"removing a node that is no child", [&] { model->GetChildren()->Remove(a); }},
        {"moving under a field", [&] { d->MoveTo(a); }},
        {"moving a group under its own child", [&] { group->MoveTo(group->GetChildren()->GetAt(1)); }},
        {"moving a group under itself", [&] { group->MoveTo(group); }},
        {"a restriction index out of range", [&] { a->RemoveRestriction(1); }},
        {"inserting a restriction past the end", [&] { a->InsertRestriction(2, CFieldRestriction()); }},
        {"a field made with a group code", [] { CDocField field(DFT_Group); }},
        {"a field made with a table code", [] { CDocField field(DFT_Table); }},
        {"the schema type of a group", [&] { KV::CheckCast<CDocField>(group)->GetXsdTypeName(); }},
        {"the schema type of a field without type", [] { CDocField().GetXsdTypeName(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.misuse(), KV::CInternalException);
        EXPECT_EQ(Describe(model.Ptr()), before);
    }
    EXPECT_FALSE(stack->CanUndo());
}

TEST_F(TreeFixture, TheModelCountsUidsAndNamesThroughEveryChange)
{
    EXPECT_TRUE(model->HasNodeWithId(u"c"));
    EXPECT_TRUE(model->HasNodeWithName(u"C"));
    EXPECT_FALSE(model->HasNodeWithName(model->GetName())); // the model itself does not count
    table->Detach();
    EXPECT_FALSE(model->HasNodeWithId(u"c"));
    EXPECT_FALSE(model->HasNodeWithId(u"t"));
    stack->Undo();
    EXPECT_TRUE(model->HasNodeWithId(u"c"));
    a->SetName(u"Z", false);
    EXPECT_FALSE(model->HasNodeWithName(u"A"));
    EXPECT_TRUE(model->HasNodeWithName(u"Z"));
    EXPECT_EQ(CountChildrenWithName(group, u"Z"), 1);
    // Two nodes of one UID: the UID stays taken until both are gone.
    CDocModelNode* twin = AddNode(model.Ptr(), u"Twin", DFT_Text, u"c");
    twin->Detach();
    EXPECT_TRUE(model->HasNodeWithId(u"c"));
}

// Many nodes may share a name or the empty UID; the index answers each
// lookup the same as the walk would while they go one by one.
TEST_F(TreeFixture, NodesSharingAKeyAreFoundUntilTheLastIsGone)
{
    CDocModelNode* inModel = AddNode(model.Ptr(), u"X");
    CDocModelNode* inGroup = AddNode(group, u"X");
    CDocModelNode* inTable = AddNode(table, u"X");
    EXPECT_TRUE(model->HasNodeWithId(CUnicodeString()));
    EXPECT_EQ(model->FindByName(u"X"), inGroup); // depth first: G comes first
    inGroup->Detach();
    EXPECT_EQ(model->FindByName(u"X"), inTable);
    inTable->SetName(u"Y", false);
    EXPECT_EQ(model->FindByName(u"X"), inModel); // the only one left
    EXPECT_EQ(model->FindByName(u"Y"), inTable);
    stack->Undo(); // the rename: two again
    EXPECT_EQ(model->FindByName(u"X"), inTable);
    inTable->Detach();
    inModel->Detach();
    EXPECT_FALSE(model->HasNodeWithName(u"X"));
    EXPECT_EQ(model->FindByName(u"X"), nullptr);
    EXPECT_FALSE(model->HasNodeWithId(CUnicodeString()));
}

// Hundreds of keys, some shared, go in and out in a scattered order that
// leaves gaps all over the index and moves keys that collided: every lookup
// still agrees with a walk of the tree.
TEST_F(TreeFixture, LookupsAgreeWithAWalkThroughManyAdditionsRenamesAndRemovals)
{
    constexpr int Count = 600;
    auto nameOf = [](int i) {
        return CUnicodeString::FromUtf8(i % 7 == 0 ? "Shared" + std::to_string(i % 3) : "N" + std::to_string(i));
    };
    auto uidOf = [](int i) { return i % 5 == 0 ? CUnicodeString() : CUnicodeString::FromUtf8("u" + std::to_string(i)); };
    std::vector<CUnicodeString> keys;
    std::vector<CDocModelNode*> nodes;
    for (int i = 0; i < Count; ++i) {
        nodes.push_back(AddNode(i % 2 == 0 ? model.Ptr() : group, nameOf(i), DFT_Text, uidOf(i)));
        keys.push_back(nameOf(i));
        keys.push_back(uidOf(i));
        keys.push_back(CUnicodeString::FromUtf8("R" + std::to_string(i)));
    }
    auto walkHas = [&](const CUnicodeString& key, bool byId) {
        bool found = false;
        ForEachDescendant(model.Ptr(), [&](CDocModelNode* node) {
            found = (byId ? node->GetUID() : node->GetName()) == key;
            return found;
        });
        return found;
    };
    auto check = [&](const char* stage) {
        SCOPED_TRACE(stage);
        for (const CUnicodeString& key : keys) {
            ASSERT_EQ(model->HasNodeWithName(key), walkHas(key, false)) << Utf8(key);
            ASSERT_EQ(model->HasNodeWithId(key), walkHas(key, true)) << Utf8(key);
        }
    };
    check("added");
    // A step prime to the count visits every node once, in scattered order.
    for (int k = 0; k < Count; ++k) {
        const int i = (k * 37) % Count;
        if (k % 3 == 0) {
            nodes[i]->Detach();
        } else if (k % 3 == 1) {
            nodes[i]->SetName(CUnicodeString::FromUtf8("R" + std::to_string(i)), false);
        }
    }
    check("after removals and renames");
    while (stack->CanUndo()) {
        stack->Undo();
    }
    check("undone");
}

} // namespace
} // namespace modeltest
