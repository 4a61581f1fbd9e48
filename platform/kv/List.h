#pragma once
// Intrusive doubly linked lists whose nodes are owned by the list.
//
// A class T becomes a list element by deriving from CListNode<T>; a node knows
// its previous and next node and sits in at most one list. A CList<T> owns its
// nodes: it deletes them (through T's destructor, which must be virtual when
// derived classes of T are added) when it is emptied or destroyed. A node
// deleted while it still sits in a list leaves the list first, so no list keeps
// a dangling node. Lists cannot be copied.
#include "Errors.h"

namespace KV {

template <class T>
class CList;

template <class T>
class CListNode {
public:
    CListNode() = default;
    CListNode(const CListNode&) = delete;
    CListNode& operator=(const CListNode&) = delete;
    ~CListNode()
    {
        if (list != nullptr) {
            list->unlink(this);
        }
    }

    T* GetNext() const { return static_cast<T*>(next); }
    T* GetPrev() const { return static_cast<T*>(previous); }
    // The list that holds the node; null when it is in none.
    CList<T>* GetList() const { return list; }

private:
    friend class CList<T>;
    // Links are kept as nodes, not as T: a node leaving its list from its own
    // destructor is no T any more.
    CList<T>* list = nullptr;
    CListNode* previous = nullptr;
    CListNode* next = nullptr;
};

template <class T>
class CList {
public:
    CList() = default;
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;
    ~CList() { DeleteAll(); }

    T* GetFirst() const { return static_cast<T*>(first); }
    T* GetLast() const { return static_cast<T*>(last); }
    bool IsEmpty() const { return first == nullptr; }
    int GetCount() const { return count; }

    // Appends a node that sits in no list; the list owns it from then on. A
    // node that is in a list already is an internal error.
    void AddTail(T* node)
    {
        KV_ASSERT(node != nullptr && node->list == nullptr);
        node->list = this;
        node->previous = last;
        node->next = nullptr;
        (last != nullptr ? last->next : first) = node;
        last = node;
        ++count;
    }
    // Puts a node that sits in no list in front of all others; the list owns
    // it from then on.
    void AddHead(T* node)
    {
        KV_ASSERT(node != nullptr && node->list == nullptr);
        node->list = this;
        node->previous = nullptr;
        node->next = first;
        (first != nullptr ? first->previous : last) = node;
        first = node;
        ++count;
    }
    // Takes a node out of the list without deleting it; the caller owns it from
    // then on. A node of another list is an internal error.
    void Detach(T* node)
    {
        KV_ASSERT(node != nullptr && node->list == this);
        unlink(node);
    }
    // Deletes every node, the last first.
    void DeleteAll()
    {
        while (last != nullptr) {
            delete static_cast<T*>(last); // its destructor takes it out of the list
        }
    }

private:
    using Node = CListNode<T>;
    friend class CListNode<T>;

    void unlink(Node* node)
    {
        (node->previous != nullptr ? node->previous->next : first) = node->next;
        (node->next != nullptr ? node->next->previous : last) = node->previous;
        node->list = nullptr;
        node->previous = nullptr;
        node->next = nullptr;
        --count;
    }

    Node* first = nullptr;
    Node* last = nullptr;
    int count = 0;
};

} // namespace KV
