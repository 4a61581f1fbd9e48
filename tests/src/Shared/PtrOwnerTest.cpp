// The sole-owner pointer: deletion with the owner and on reassignment, and the
// internal error of an empty owner.
#include "Shared/UnSup/PtrOwner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> events;

struct CStream {
    explicit CStream(std::string name) : name(std::move(name)) { events.push_back("new " + this->name); }
    virtual ~CStream() { events.push_back("delete " + name); }
    std::string name;
};
struct CImageStream : CStream {
    using CStream::CStream;
};

TEST(PtrOwner, DeletesWhatItOwns)
{
    events.clear();
    {
        CPtrOwner<CStream> owner(new CImageStream("a"));
        EXPECT_EQ(owner->name, "a");
        owner = new CStream("b"); // the previous object is deleted, the new one owned
        owner = owner.Ptr();      // its own object: nothing happens
        EXPECT_EQ(events, (std::vector<std::string>{"new a", "new b", "delete a"}));
        EXPECT_EQ(owner->name, "b");
        CStream* kept = owner.Detach();
        EXPECT_TRUE(owner.IsNull());
        owner = kept;
    }
    EXPECT_EQ(events.back(), "delete b");
}

TEST(PtrOwner, AnEmptyOwnerCannotBeReached)
{
    CPtrOwner<CStream> empty;
    try {
        (void)empty->name;
        FAIL();
    } catch (const KV::CInternalException& e) {
        EXPECT_STREQ(e.SourceFile(), "PtrOwner");
    }
    EXPECT_THROW(*empty, KV::CInternalException);
}

} // namespace
