// Intrusive lists that own their nodes: order, detaching and deletion.
#include "kv/Errors.h"
#include "kv/List.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks KV::CList, whose nodes carry their links in the CListNode base and are deleted by the
// list. A CItem can append its name to a vector outside the list when it is destroyed, so the
// order of deletion is still readable once the list is gone. Walking the links in both directions
// shows a link that was mended on one side only.
struct CItem : KV::CListNode<CItem> {
    explicit CItem(std::string name, std::vector<std::string>* deleted = nullptr)
        : name(std::move(name)), deleted(deleted)
    {
    }
    virtual ~CItem()
    {
        if (deleted != nullptr) {
            deleted->push_back(name);
        }
    }
    std::string name;
    std::vector<std::string>* deleted;
};

std::string forwards(const KV::CList<CItem>& list)
{
    std::string s;
    for (CItem* item = list.GetFirst(); item != nullptr; item = item->GetNext()) {
        s += item->name;
    }
    return s;
}

std::string backwards(const KV::CList<CItem>& list)
{
    std::string s;
    for (CItem* item = list.GetLast(); item != nullptr; item = item->GetPrev()) {
        s += item->name;
    }
    return s;
}

TEST(List, NodesKeepTheirOrderBothWaysAndTheListDeletesThemLastFirst)
{
    std::vector<std::string> deleted;
    {
        KV::CList<CItem> list;
        EXPECT_TRUE(list.IsEmpty());
        for (const char* name : {"a", "b", "c"}) {
            list.AddTail(new CItem(name, &deleted));
        }
        EXPECT_EQ(forwards(list), "abc");
        EXPECT_EQ(backwards(list), "cba");
        EXPECT_EQ(list.GetCount(), 3);
        EXPECT_EQ(list.GetFirst()->GetList(), &list);
    }
    EXPECT_EQ(deleted, (std::vector<std::string>{"c", "b", "a"}));
}

TEST(List, ADetachedNodeBelongsToTheCallerAndADeletedNodeLeavesItsList)
{
    KV::CList<CItem> list;
    auto* a = new CItem("a");
    auto* b = new CItem("b");
    auto* c = new CItem("c");
    list.AddTail(a);
    list.AddTail(b);
    list.AddTail(c);
    list.Detach(b);
    EXPECT_EQ(forwards(list), "ac");
    EXPECT_EQ(b->GetList(), nullptr);
    // The node a is still linked and b no longer is, so both calls are refused, and the list must
    // stay "ac".
    EXPECT_THROW(list.AddTail(a), KV::CInternalException);
    EXPECT_THROW(list.Detach(b), KV::CInternalException);
    list.AddTail(b);
    // The list is "acb" here; deleting a directly must unlink it, or the list would later delete
    // it again.
    delete a;
    EXPECT_EQ(forwards(list), "cb");
    EXPECT_EQ(backwards(list), "bc");
    EXPECT_EQ(list.GetCount(), 2);
}

} // namespace
