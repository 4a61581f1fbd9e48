// Ordered trees whose nodes own their children.
#include "kv/Errors.h"
#include "kv/Tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A named tree node that writes its name to a shared list when it is destroyed, which lets the
// tests see what was deleted and in which order. The helpers below read a node's children forwards
// and backwards, so both directions of the sibling links are checked. Roots live on the stack and
// children come from new, because a parent deletes the children it still holds. The list is not
// owned and has to outlive the nodes that write to it.
struct CNode : KV::CTree<CNode> {
    explicit CNode(std::string name, std::vector<std::string>* deleted = nullptr)
        : name(std::move(name)), deleted(deleted)
    {
    }
    ~CNode() override
    {
        // This body runs before the base class destructor, which deletes the children, so a
        // parent's name comes before those of its subtree.
        if (deleted != nullptr) {
            deleted->push_back(name);
        }
    }
    std::string name;
    std::vector<std::string>* deleted;
};

std::vector<std::string> children(const CNode& node)
{
    std::vector<std::string> names;
    for (CNode* child = node.GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        // Each step also checks the link back up, which the names alone would not show.
        EXPECT_EQ(child->GetParent(), &node);
        names.push_back(child->name);
    }
    return names;
}

std::vector<std::string> childrenBackwards(const CNode& node)
{
    std::vector<std::string> names;
    // Follows the last-child and previous-sibling links, which a faulty insert or detach could
    // leave wrong while the forward walk still looks right.
    for (CNode* child = node.GetLastChild(); child != nullptr; child = child->GetPrevSibling()) {
        names.push_back(child->name);
    }
    return names;
}

TEST(Tree, ChildrenKeepTheOrderTheyWereAddedIn)
{
    CNode root("root");
    EXPECT_EQ(root.GetFirstChild(), nullptr);
    EXPECT_EQ(root.GetLastChild(), nullptr);
    EXPECT_FALSE(root.HasChildren());
    for (const char* name : {"a", "b", "c"}) {
        root.AddChild(new CNode(name));
    }
    EXPECT_EQ(children(root), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(childrenBackwards(root), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(root.GetParent(), nullptr);
}

TEST(Tree, DetachingTakesAChildOutWithoutDeletingIt)
{
    std::vector<std::string> deleted;
    CNode root("root", &deleted);
    CNode* a = new CNode("a", &deleted);
    CNode* b = new CNode("b", &deleted);
    CNode* c = new CNode("c", &deleted);
    root.AddChild(a);
    root.AddChild(b);
    root.AddChild(c);

    // First, middle and last child: the list closes up around each.
    struct Case {
        CNode* child;
        std::vector<std::string> left;
    };
    // The steps build on each other: taking b from a, b, c leaves a, c; then c leaves a; then a
    // leaves nothing.
    for (const Case& step : {Case{b, {"a", "c"}}, Case{c, {"a"}}, Case{a, {}}}) {
        root.DetachChild(step.child);
        EXPECT_EQ(children(root), step.left);
        EXPECT_EQ(childrenBackwards(root), std::vector<std::string>(step.left.rbegin(), step.left.rend()));
        EXPECT_EQ(step.child->GetParent(), nullptr);
        EXPECT_EQ(step.child->GetNextSibling(), nullptr);
        EXPECT_EQ(step.child->GetPrevSibling(), nullptr);
    }
    // Detaching hands the node back to the caller, so from here the test has to delete the three
    // nodes or give them a new parent.
    EXPECT_TRUE(deleted.empty());

    // A detached node can be added elsewhere.
    a->AddChild(b);
    root.AddChild(a);
    // c has no parent and must be deleted by hand; a and b are in the tree again and go with root.
    delete c;
    EXPECT_EQ(children(*a), (std::vector<std::string>{"b"}));
}

TEST(Tree, DeletingANodeDeletesItsSubtreeAndLeavesItsParent)
{
    std::vector<std::string> deleted;
    {
        CNode root("root", &deleted);
        CNode* a = new CNode("a", &deleted);
        root.AddChild(a);
        a->AddChild(new CNode("a1", &deleted));
        a->AddChild(new CNode("a2", &deleted));
        root.AddChild(new CNode("b", &deleted));

        delete a;
        // A node takes itself out of its parent when deleted; otherwise root would keep a pointer
        // to freed memory and delete it again.
        EXPECT_EQ(children(root), (std::vector<std::string>{"b"}));
        // The node itself comes first, then its children from last to first.
        EXPECT_EQ(deleted, (std::vector<std::string>{"a", "a2", "a1"}));
        deleted.clear();
    }
    // a is not listed again, so leaving the scope deleted just what was still in the tree.
    EXPECT_EQ(deleted, (std::vector<std::string>{"root", "b"}));
}

TEST(Tree, MisuseIsAnInternalError)
{
    CNode root("root");
    CNode* a = new CNode("a");
    root.AddChild(a);
    CNode other("other");
    EXPECT_THROW(other.AddChild(a), KV::CInternalException);    // a has a parent already
    EXPECT_THROW(other.DetachChild(a), KV::CInternalException); // not a child of other
    // root has no parent, so the check for an existing parent would not catch this; the ancestors
    // of a have to be looked at.
    EXPECT_THROW(a->AddChild(&root), KV::CInternalException);   // a cycle
    EXPECT_THROW(root.AddChild(nullptr), KV::CInternalException);
    // The refused calls must leave the tree as it was, or a could end up with two owners, or with
    // none.
    EXPECT_EQ(children(root), (std::vector<std::string>{"a"}));
    EXPECT_EQ(a->GetFirstChild(), nullptr);
}

} // namespace
