// Model nodes and their undoable members.
#include "ModelTools/ModelNode.h"
#include "ModelTools/ModelProperty.h"
#include "Shared/UndoStack/UndoStack.h"

#include "kv/Archive.h"
#include "kv/Errors.h"
#include "kv/File.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using KV::CPtr;
using KV::CUnicodeString;

// Checks how model properties, child pointers and arrays record undo events, report changes and
// refuse edits, using a node type that carries a member of each kind. A setter reaches its owner
// through the attached pointer, changes the value, records an event in the owner's undo sink if
// there is one, and reports through OnChanged, which climbs to the root. Most tests therefore
// compare three things after a step: the value, the change count and the state of the undo stack.
// Members must be attached before they are set, and undo and redo must run in strict reverse and
// forward order.
class CTestNode;

template <>
struct CModelPropertyName<CPtr<CTestNode>> {
    // A refused child Set must carry exactly this text as its first error parameter. The
    // specialization stands before CTestNode because its members would otherwise instantiate the
    // general template first, which the language forbids.
    static constexpr const char16_t* SetOperation = u"CModelProperty<class KV::CPtr<class CTestNode> >::Set";
};

// A node with one member of every kind; it counts its change reports and may
// answer its own undo sink, as a block does.
class CTestNode : public CModelNode {
public:
    CTestNode()
    {
        // Attaching gives a member its owner. A member left out here would throw
        // CInternalException on its first Set.
        number.Attach(this);
        text.Attach(this);
        flag.Attach(this);
        bits.Attach(this);
        child.Attach(this);
        list.Attach(this);
        children.Attach(this);
    }
    CUnicodeString GetName() const override { return name; }
    // A sink set on the node itself wins. Otherwise the base class answers, and it finds the sink
    // of an ancestor.
    IUndoStack* GetUndoSink() const override { return sink != nullptr ? sink : CModelNode::GetUndoSink(); }
    void OnChanged() override
    {
        // Counts this node's own reports and those arriving from its descendants. The base call
        // must stay, since it marks the node modified and passes the report to the parent.
        ++changes;
        CModelNode::OnChanged();
    }

    CModelProperty<int> number;
    CModelProperty<CUnicodeString> text;
    CModelProperty<bool> flag;
    CModelProperty<unsigned long> bits;
    CModelPtr<CTestNode> child;
    CModelArray<int> list;
    CModelArray<CPtr<CTestNode>> children;

    CUnicodeString name;
    // Not owned: whoever sets it must keep the stack alive while the node can still record.
    IUndoStack* sink = nullptr;
    int changes = 0;
};

namespace {

std::vector<int> items(const CModelArray<int>& array)
{
    return std::vector<int>(array.begin(), array.end());
}

class ModelNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        stack = new CUndoStack;
        node = new CTestNode;
        node->sink = stack.Ptr();
    }

    // Declared before node so that the fixture's reference to the node is released first; the node
    // holds only a raw pointer to this stack.
    CPtr<CUndoStack> stack;
    CPtr<CTestNode> node;
};

TEST_F(ModelNodeTest, PropertyChangesAreRecordedUndoneAndRedone)
{
    node->number.Set(5);
    EXPECT_EQ(node->number.Get(), 5);
    EXPECT_EQ(node->changes, 1);
    EXPECT_TRUE(node->IsModified());
    EXPECT_TRUE(stack->CanUndo());

    node->text.Set(u"Name");
    node->text.Set(u"Name"); // unchanged: no event, no report
    EXPECT_EQ(node->changes, 2);
    // One recorded change leaves the top state at 3 in the child swap test and two leave it at 4
    // here, so an event for the repeated text would show in this number.
    EXPECT_EQ(stack->GetTopState(), 4);

    stack->Undo();
    EXPECT_EQ(node->text.Get(), CUnicodeString());
    EXPECT_EQ(node->changes, 3); // undo goes through the setter
    stack->Undo();
    EXPECT_EQ(node->number.Get(), 0);
    stack->Redo(); // undo recorded the redo event
    EXPECT_EQ(node->number.Get(), 5);
    stack->Redo();
    EXPECT_EQ(node->text.Get(), CUnicodeString(u"Name"));
    EXPECT_FALSE(stack->CanRedo());
}

TEST_F(ModelNodeTest, WithoutAnUndoSinkSettersStillChangeAndReport)
{
    node->sink = nullptr;
    node->number.Set(3);
    node->list.InsertAt(0, 1);
    node->list.DeleteAt(0);
    // The list is already empty, yet Assign still counts as a change: Set, InsertAt, DeleteAt and
    // Assign make the 4 reports expected below. RemoveAll on an empty list, by contrast, reports
    // nothing.
    node->list.Assign(KV::CArray<int>());
    EXPECT_EQ(node->number.Get(), 3);
    EXPECT_EQ(node->changes, 4);
    EXPECT_FALSE(stack->CanUndo());
}

TEST_F(ModelNodeTest, ADeletedOwnerRefusesEveryChange)
{
    node->MarkDeleted(true);
    EXPECT_TRUE(node->IsDeleted());
    // Pairs a change with the operation name its error must carry. SetFlag is expected to name
    // Set, because it goes through that setter.
    struct Case {
        std::function<void()> change;
        const char16_t* operation;
    } cases[] = {
        {[&] { node->number.Set(1); }, u"CModelProperty<int>::Set"},
        {[&] { node->flag.Set(true); }, u"CModelProperty<bool>::Set"},
        {[&] { node->text.Set(u"x"); }, u"CModelProperty<class KV::CUnicodeString>::Set"},
        {[&] { node->bits.SetFlag(true, 4); }, u"CModelProperty<unsigned long>::Set"},
        {[&] { node->child.Set(new CTestNode); }, u"CModelProperty<class KV::CPtr<class CTestNode> >::Set"},
    };
    for (const Case& c : cases) {
        try {
            c.change();
            // Records the failure without leaving the loop, so one setter that fails to throw
            // doesn't hide the results of the others.
            ADD_FAILURE() << "no error";
        } catch (const KV::CCheckException& error) {
            EXPECT_STREQ(error.Error().Identifier(), "ERR_EN_OBJECT_DELETED");
            EXPECT_EQ(error.Param(0), CUnicodeString(c.operation));
        }
    }
    EXPECT_EQ(node->number.Get(), 0);
    EXPECT_EQ(node->child.Get(), nullptr);
    // Neither the refused setters nor MarkDeleted itself count as a change.
    EXPECT_EQ(node->changes, 0);
    EXPECT_FALSE(stack->CanUndo());

    // Setting the current value of a deleted node is refused as well.
    EXPECT_THROW(node->number.Set(0), KV::CCheckException);
}

TEST_F(ModelNodeTest, ADeletedOwnerLeavesItsChildAlone)
{
    CPtr<CTestNode> first(new CTestNode);
    node->child.Set(first);
    node->MarkDeleted(true);
    // The refusal has to come before the old child is touched. If Set detached first and threw
    // afterwards, first would be left without a parent and marked deleted.
    EXPECT_THROW(node->child.Set(new CTestNode), KV::CCheckException);
    EXPECT_EQ(node->child.Get(), first);
    EXPECT_EQ(first->GetParent(), node.Ptr());
    EXPECT_FALSE(first->IsDeleted());
}

TEST_F(ModelNodeTest, SwappingAChildDetachesTheOldOneUndoably)
{
    CPtr<CTestNode> first(new CTestNode);
    CPtr<CTestNode> second(new CTestNode);
    node->child.Set(first);
    EXPECT_EQ(first->GetParent(), node.Ptr());
    node->child.Set(first); // the current child: nothing happens
    EXPECT_EQ(stack->GetTopState(), 3);

    node->child.Set(second);
    EXPECT_EQ(first->GetParent(), nullptr);
    // Detaching does two things: it clears the parent and marks the child deleted. The mark is
    // what makes the setter below throw, and undo must revert both.
    EXPECT_TRUE(first->IsDeleted());
    EXPECT_EQ(second->GetParent(), node.Ptr());
    EXPECT_THROW(first->number.Set(1), KV::CCheckException);

    // A raw pointer holds no reference, so the reads after the undo are valid only because the
    // stack held the object.
    const CTestNode* firstObject = first.Ptr();
    first = nullptr; // the undo event keeps the old child alive
    stack->Undo();
    EXPECT_EQ(node->child.Get().Ptr(), firstObject);
    EXPECT_EQ(firstObject->GetParent(), node.Ptr());
    EXPECT_FALSE(firstObject->IsDeleted());
    EXPECT_EQ(second->GetParent(), nullptr);
    EXPECT_TRUE(second->IsDeleted());
    EXPECT_THROW(second->number.Set(1), KV::CCheckException);

    stack->Redo(); // undo recorded the swap again
    EXPECT_EQ(node->child.Get(), second);
    EXPECT_FALSE(second->IsDeleted());
    EXPECT_TRUE(firstObject->IsDeleted());

    stack->Undo();
    node->child.Get()->number.Set(2); // the re-attached child accepts changes
    EXPECT_EQ(firstObject->number.Get(), 2);
}

TEST_F(ModelNodeTest, ArrayChangesUndoInOrder)
{
    node->list.InsertAt(0, 1);
    node->list.InsertAt(1, 3);
    // Inserting at 1 pushes the 3 to index 2. The call before it used an index equal to the count,
    // which appends.
    node->list.InsertAt(1, 2);
    EXPECT_EQ(items(node->list), (std::vector<int>{1, 2, 3}));

    node->list.DeleteAt(0);
    stack->Undo();
    EXPECT_EQ(items(node->list), (std::vector<int>{1, 2, 3}));
    stack->Redo();
    EXPECT_EQ(items(node->list), (std::vector<int>{2, 3}));

    KV::CArray<int> other;
    other.Add(9);
    // Replaces the whole content as a single event, so one undo brings back {2, 3}.
    node->list.Assign(other);
    EXPECT_EQ(items(node->list), (std::vector<int>{9}));
    node->list.RemoveAll();
    EXPECT_EQ(node->list.GetCount(), 0);
    const int state = stack->GetTopState();
    const int changes = node->changes;
    node->list.RemoveAll(); // already empty: no event, no report
    EXPECT_EQ(stack->GetTopState(), state);
    EXPECT_EQ(node->changes, changes);

    stack->Undo();
    EXPECT_EQ(items(node->list), (std::vector<int>{9}));
    stack->Undo();
    EXPECT_EQ(items(node->list), (std::vector<int>{2, 3}));
    // Four events remain: the redone deletion and the three insertions. Undoing them passes
    // through {1, 2, 3}, {1, 3} and {1} to the empty list.
    stack->Undo();
    stack->Undo();
    stack->Undo();
    stack->Undo();
    EXPECT_EQ(node->list.GetCount(), 0);
    EXPECT_FALSE(stack->CanUndo());

    // On an empty list no index can be deleted and 0 is the only place to insert, so both calls
    // are out of range.
    EXPECT_THROW(node->list.DeleteAt(0), KV::CInternalException);
    EXPECT_THROW(node->list.InsertAt(1, 0), KV::CInternalException);
}

TEST_F(ModelNodeTest, UndoOfADeletionPutsTheSameObjectBack)
{
    CPtr<CTestNode> a(new CTestNode);
    CPtr<CTestNode> b(new CTestNode);
    node->children.InsertAt(0, a);
    node->children.InsertAt(1, b);
    // Kept for comparing identity only. Once a is cleared and the entry deleted, the undo event is
    // what holds the object.
    const CTestNode* removed = a.Ptr();
    a = nullptr;
    node->children.DeleteAt(0);
    EXPECT_EQ(node->children.GetCount(), 1);
    stack->Undo();
    ASSERT_EQ(node->children.GetCount(), 2);
    EXPECT_EQ(node->children.GetAt(0).Ptr(), removed);
    stack->Redo();
    EXPECT_EQ(node->children.GetAt(0), b);
}

TEST_F(ModelNodeTest, FlagWordAndBoolArchive)
{
    node->bits.Set(0xF0);
    // SetFlag ors the mask in or clears it: 0xF0 with 0x03 gives 0xF3, and clearing 0x30 then
    // gives 0xC3.
    node->bits.SetFlag(true, 0x03);
    EXPECT_EQ(node->bits.Get(), 0xF3UL);
    node->bits.SetFlag(false, 0x30);
    EXPECT_EQ(node->bits.Get(), 0xC3UL);
    // The second argument is the mask of bits to replace: 0xC3 keeps its upper half as 0xC0 and
    // takes 0x0A below, giving 0xCA.
    node->bits.SetBits(0x0A, 0x0F);
    EXPECT_EQ(node->bits.Get(), 0xCAUL);

    node->flag.Set(true);
    KV::CMemoryFile file;
    {
        // The block destroys the storing archive before the file's bytes are compared.
        KV::CArchive store(file, KV::CArchive::D_Store);
        node->flag.Write(store);
    }
    EXPECT_EQ(file.Data(), std::string("\x01", 1));

    const int changes = node->changes;
    CPtr<CTestNode> loaded(new CTestNode);
    // Shares the stack, so an event recorded by Read would move the top state checked below.
    loaded->sink = stack.Ptr();
    const int state = stack->GetTopState();
    // Writing left the position behind the stored byte; loading has to start at the front.
    file.Seek(0, KV::CFile::SO_Begin);
    KV::CArchive load(file, KV::CArchive::D_Load);
    loaded->flag.Read(load);
    EXPECT_TRUE(loaded->flag.Get());
    EXPECT_EQ(stack->GetTopState(), state); // read without undo
    EXPECT_EQ(loaded->changes, 0); // and without report
    EXPECT_EQ(node->changes, changes);

    // Only 0 and 1 are valid for a stored bool. Read rejects 2 as a bad archive instead of taking
    // it as true.
    KV::CMemoryFile bad("\x02", 1);
    KV::CArchive badLoad(bad, KV::CArchive::D_Load);
    try {
        loaded->flag.Read(badLoad);
        ADD_FAILURE() << "no error";
    } catch (const KV::CCheckException& error) {
        EXPECT_STREQ(error.Error().Identifier(), "ERR_BAD_ARCHIVE");
    }
}

TEST(ModelNode, ChangesReportUpToTheRootAndTheSinkComesFromIt)
{
    CPtr<CUndoStack> stack(new CUndoStack);
    CPtr<CTestNode> root(new CTestNode);
    CPtr<CTestNode> middle(new CTestNode);
    CPtr<CTestNode> leaf(new CTestNode);
    root->child.Set(middle);
    middle->child.Set(leaf);
    EXPECT_EQ(leaf->GetUndoSink(), nullptr);
    // Set only after the tree is built, so the two child assignments are not on the stack and the
    // first undo below hits the leaf's number.
    root->sink = stack.Ptr();
    EXPECT_EQ(leaf->GetUndoSink(), stack.Ptr());

    // Already 2 here: the root's own child assignment and the report passed up from middle's.
    const int rootChanges = root->changes;
    leaf->number.Set(7);
    EXPECT_TRUE(leaf->IsModified());
    EXPECT_TRUE(middle->IsModified());
    EXPECT_TRUE(root->IsModified());
    EXPECT_EQ(middle->changes, 2); // its own child set, then the leaf's report
    EXPECT_EQ(root->changes, rootChanges + 1);
    stack->Undo();
    EXPECT_EQ(leaf->number.Get(), 0);

    // A node's null change is recorded and reported, and reported again on undo.
    leaf->RecordNullChange();
    EXPECT_TRUE(stack->CanUndo());
    const int leafChanges = leaf->changes;
    stack->Undo();
    EXPECT_EQ(leaf->changes, leafChanges + 1);
    EXPECT_TRUE(stack->CanRedo());
    stack->Redo();
    EXPECT_EQ(leaf->changes, leafChanges + 2);

    // Makes the present state the saved one, so that the modified answer below comes from dropping
    // the history and not from the earlier edits.
    stack->SetSavePoint();
    leaf->DropUndoHistory();
    EXPECT_FALSE(stack->CanUndo());
    EXPECT_TRUE(stack->IsModified()); // no save point to come back to

    CPtr<CTestNode> alone(new CTestNode);
    alone->RecordNullChange(); // no sink: only the report
    alone->DropUndoHistory();
    EXPECT_EQ(alone->changes, 1);
}

TEST(ModelNode, NamesAndAncestry)
{
    CPtr<CTestNode> form(new CTestNode);
    CPtr<CTestNode> group(new CTestNode);
    CPtr<CTestNode> field(new CTestNode);
    form->name = u"Form";
    field->name = u"Field";
    form->child.Set(group);
    group->child.Set(field);

    // The unnamed group is skipped and leaves no empty segment between the backslashes.
    EXPECT_EQ(field->GetNamePath(), CUnicodeString(u"Form\\Field"));
    EXPECT_EQ(group->GetNamePath(), CUnicodeString(u"Form"));
    // The search starts at the node itself and climbs until it meets a name, so group answers with
    // its parent's while field answers with its own.
    EXPECT_EQ(group->GetNearestName(), CUnicodeString(u"Form"));
    EXPECT_EQ(field->GetNearestName(), CUnicodeString(u"Field"));
    form->name = CUnicodeString();
    EXPECT_EQ(group->GetNearestName(), CUnicodeString());
    EXPECT_EQ(group->GetNamePath(), CUnicodeString());

    EXPECT_TRUE(field->IsSelfOrDescendantOf(field.Ptr()));
    EXPECT_TRUE(field->IsSelfOrDescendantOf(form.Ptr()));
    EXPECT_FALSE(form->IsSelfOrDescendantOf(field.Ptr()));
    // A null ancestor is a caller's error and throws; it is not answered with false.
    EXPECT_THROW(field->IsSelfOrDescendantOf(nullptr), KV::CInternalException);
}

TEST(ModelNode, MembersAttachOnce)
{
    CPtr<CTestNode> node(new CTestNode);
    // The constructor has already attached the member, and a second call is refused even for the
    // same owner.
    EXPECT_THROW(node->number.Attach(node.Ptr()), KV::CInternalException);
    CModelProperty<int> loose;
    EXPECT_THROW(loose.Attach(nullptr), KV::CInternalException);
    // A missing owner raises an internal error, unlike a deleted owner, which raises a check
    // error.
    EXPECT_THROW(loose.Set(1), KV::CInternalException); // no owner to report to
}

TEST(ModelNode, ArchiveStoresTheTag)
{
    CPtr<CTestNode> node(new CTestNode);
    node->SetTag(-3);
    KV::CMemoryFile file;
    {
        KV::CArchive store(file, KV::CArchive::D_Store);
        node->Serialize(store);
    }
    // Version 1 as an int32, then -3 zigzag-encoded as a small value (5).
    EXPECT_EQ(file.Data(), std::string("\x01\x00\x00\x00\x05", 5));

    CPtr<CTestNode> copy(new CTestNode);
    KV::CopyObject(*node, *copy);
    EXPECT_EQ(copy->GetTag(), -3);

    // Version 0 keeps the tag in 4 raw bytes.
    const char old[] = {0, 0, 0, 0, 0x10, 0x27, 0, 0};
    KV::CMemoryFile oldFile(old, 8);
    KV::CArchive load(oldFile, KV::CArchive::D_Load);
    // The first four bytes are version 0; the next four, 0x10 0x27 0 0, read low byte first as
    // 0x2710, which is 10000 and replaces the -3 copied before.
    copy->Serialize(load);
    EXPECT_EQ(copy->GetTag(), 10000);

    node->MarkDeleted(true);
    KV::CMemoryFile other;
    KV::CArchive store(other, KV::CArchive::D_Store);
    // A deleted node must not be stored; Serialize throws instead of writing it.
    EXPECT_THROW(node->Serialize(store), KV::CInternalException);
}

} // namespace
