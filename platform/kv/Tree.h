#pragma once
// Ordered trees whose nodes own their children.
//
// A class T becomes a tree node by deriving from CTree<T>. Every node knows its
// parent and its previous and next sibling, and holds its children as a list
// from the first to the last. A node owns its children: deleting a node (through
// its virtual destructor) deletes its whole subtree, and a node deleted while it
// still has a parent first leaves its parent's list, so no parent keeps a
// dangling child. Whoever builds a tree owns only its root.
#include "Errors.h"

namespace KV {

class CTreeBase {
public:
    CTreeBase() = default;
    CTreeBase(const CTreeBase&) = delete;
    CTreeBase& operator=(const CTreeBase&) = delete;
    virtual ~CTreeBase()
    {
        deleteChildren();
        if (parent != nullptr) {
            parent->detachChild(this);
        }
    }

    bool HasChildren() const { return first != nullptr; }

protected:
    // Appends a node without a parent at the end of the children; the node
    // becomes this node's to delete. A node that has a parent already, this
    // node itself or one of its ancestors is an internal error.
    void appendChild(CTreeBase* child)
    {
        KV_ASSERT(child != nullptr && child->parent == nullptr);
        for (const CTreeBase* node = this; node != nullptr; node = node->parent) {
            KV_ASSERT(node != child);
        }
        child->parent = this;
        child->previous = last;
        child->next = nullptr;
        if (last != nullptr) {
            last->next = child;
        } else {
            first = child;
        }
        last = child;
    }

    // Inserts a node without a parent into the children just before the child
    // before (at the end when before is null); as appendChild otherwise.
    void insertChildBefore(CTreeBase* child, CTreeBase* before)
    {
        if (before == nullptr) {
            appendChild(child);
            return;
        }
        KV_ASSERT(before->parent == this);
        appendChild(child);
        detachChild(child);
        child->parent = this;
        child->next = before;
        child->previous = before->previous;
        if (before->previous != nullptr) {
            before->previous->next = child;
        } else {
            first = child;
        }
        before->previous = child;
    }

    // Takes a child out of the list without deleting it; the caller owns it
    // from then on. A node that is not a child of this node is an internal error.
    void detachChild(CTreeBase* child)
    {
        KV_ASSERT(child != nullptr && child->parent == this);
        if (child->previous != nullptr) {
            child->previous->next = child->next;
        } else {
            first = child->next;
        }
        if (child->next != nullptr) {
            child->next->previous = child->previous;
        } else {
            last = child->previous;
        }
        child->parent = nullptr;
        child->previous = nullptr;
        child->next = nullptr;
    }

    // Deletes every child with its subtree, the last first.
    void deleteChildren()
    {
        while (last != nullptr) {
            delete last; // its destructor takes it out of this list
        }
    }

    CTreeBase* parent = nullptr;
    CTreeBase* previous = nullptr;
    CTreeBase* next = nullptr;
    CTreeBase* first = nullptr;
    CTreeBase* last = nullptr;
};

template <class T>
class CTree : public CTreeBase {
public:
    T* GetParent() const { return node(parent); }
    T* GetFirstChild() const { return node(first); }
    T* GetLastChild() const { return node(last); }
    T* GetNextSibling() const { return node(next); }
    T* GetPrevSibling() const { return node(previous); }

    // Appends child at the end of the children and takes it over.
    void AddChild(T* child) { appendChild(child); }
    // Inserts child just before the child before (at the end when null).
    void InsertChildBefore(T* child, T* before) { insertChildBefore(child, before); }
    // Takes child out of the children without deleting it.
    void DetachChild(T* child) { detachChild(child); }
    // Deletes every child with its subtree.
    void DeleteChildren() { deleteChildren(); }

private:
    // Every node of a CTree<T> was added as a T.
    static T* node(CTreeBase* base) { return static_cast<T*>(static_cast<CTree*>(base)); }
};

} // namespace KV
