// Counted pointers, checked casts and creation by name.
#include "kv/KV.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>

using KV::CPtr;

namespace {

struct IShape : virtual KV::IObject {
    virtual int Corners() const = 0;
};
struct INamed : virtual KV::IObject {
    virtual const char* Name() const = 0;
};
struct CSquare : IShape, INamed {
    static inline int destroyed = 0;
    ~CSquare() override { ++destroyed; }
    int Corners() const override { return 4; }
    const char* Name() const override { return "square"; }
};
struct CCircle : IShape {
    int Corners() const override { return 0; }
};

TEST(Ptr, CountsAndReleases)
{
    CSquare::destroyed = 0;
    auto* square = new CSquare;
    EXPECT_EQ(square->RefCount(), 0);
    {
        CPtr<IShape> shape(square);
        CPtr<INamed> named(square);
        EXPECT_EQ(square->RefCount(), 2); // one count for both interfaces

        shape = shape; // self-assignment keeps it alive
        EXPECT_EQ(square->RefCount(), 2);

        KV::CArray<CPtr<IShape>> array;
        for (int i = 0; i < 3; ++i) {
            array.Add(shape);
        }
        EXPECT_EQ(square->RefCount(), 5);
        {
            KV::CArray<CPtr<IShape>> copy(array);
            EXPECT_EQ(square->RefCount(), 8);
        }
        EXPECT_EQ(square->RefCount(), 5);
        array.DeleteAt(0, 2);
        EXPECT_EQ(square->RefCount(), 3);
    }
    EXPECT_EQ(CSquare::destroyed, 1);

    CPtr<IShape> empty;
    empty.Release();
    EXPECT_TRUE(empty.IsNull());
    EXPECT_THROW(empty->Corners(), KV::CInternalException);
}

// An object kept alive only by the one being replaced survives the assignment.
struct CChainNode : virtual KV::IObject {
    CPtr<CChainNode> next;
};

TEST(Ptr, AssignmentTakesTheNewReferenceFirst)
{
    CPtr<CChainNode> head(new CChainNode);
    head->next = new CChainNode;
    CChainNode* second = head->next.Ptr();
    head = head->next;
    EXPECT_EQ(head.Ptr(), second);
    EXPECT_EQ(second->RefCount(), 1);
}

TEST(Ptr, CheckCast)
{
    CPtr<IShape> shape(new CSquare);
    EXPECT_STREQ(KV::CheckCast<INamed>(shape)->Name(), "square");
    CPtr<IShape> circle(new CCircle);
    EXPECT_THROW(KV::CheckCast<INamed>(circle), KV::CInternalException);
    IShape* nothing = nullptr;
    EXPECT_THROW(KV::CheckCast<CSquare>(nothing), KV::CInternalException);
    try {
        KV::CheckCast<INamed>(circle);
        FAIL();
    } catch (const KV::CInternalException& e) {
        EXPECT_STREQ(e.SourceFile(), "Errors");
        EXPECT_GT(e.Line(), 0);
    }
}

TEST(Factory, CreatesRegisteredObjectsByName)
{
    EXPECT_FALSE(KV::IsRegisteredClassName(u"Test.Square"));
    {
        KV::CObjectRegistration<CSquare> registration(u"Test.Square");
        EXPECT_TRUE(KV::IsRegisteredClassName(u"Test.Square"));
        CPtr<IShape> shape = KV::CreateObject<IShape>(u"Test.Square");
        EXPECT_EQ(shape->Corners(), 4);
        EXPECT_EQ(shape->RefCount(), 1);
        EXPECT_THROW(KV::CreateObject<CCircle>(u"Test.Square"), KV::CInternalException);
    }
    EXPECT_FALSE(KV::IsRegisteredClassName(u"Test.Square"));
    EXPECT_TRUE(KV::DoCreateObject(u"Test.Square").IsNull());
    EXPECT_THROW(KV::CreateObject<IShape>(u"Test.Square"), KV::CInternalException);
}

// An archivable shape that stores its number of corners.
struct CPolygon : IShape {
    int corners = 0;
    int Corners() const override { return corners; }
    void Serialize(KV::CArchive& archive) override { KV::SerializeInt(corners, archive); }
};

TEST(Factory, ObjectRecordsNameTheClassAndReadBackOnlyTheAskedInterface)
{
    KV::CObjectRegistration<CPolygon> polygons(u"Test.Polygon");
    KV::CObjectRegistration<CSquare> squares(u"Test.Square");
    EXPECT_EQ(KV::GetRegisteredClassName(typeid(CPolygon)), KV::CUnicodeString(u"Test.Polygon"));
    EXPECT_TRUE(KV::GetRegisteredClassName(typeid(CCircle)).IsEmpty());

    CPtr<CPolygon> pentagon(new CPolygon);
    pentagon->corners = 5;
    KV::CMemoryFile file;
    {
        KV::CArchive store(file, KV::CArchive::D_Store);
        store.WriteObject(pentagon.Ptr());
        CPtr<CCircle> circle(new CCircle);
        EXPECT_THROW(store.WriteObject(circle.Ptr()), KV::CInternalException); // not registered
    }
    const std::string bytes = file.Data();
    // The name as a string (length 12 as a small value, UTF-16LE), then the object.
    ASSERT_EQ(bytes.size(), 1U + 24U + 4U);
    EXPECT_EQ(bytes[0], 24);
    EXPECT_EQ(bytes[1], 'T');
    EXPECT_EQ(bytes[25], 5);

    // Reads the bytes as an object record of interface T.
    auto load = [](const std::string& record, auto* asked) {
        using T = std::remove_pointer_t<decltype(asked)>;
        KV::CMemoryFile in(record.data(), static_cast<int>(record.size()));
        KV::CArchive archive(in, KV::CArchive::D_Load);
        return archive.ReadObject<T>();
    };
    CPtr<IShape> shape = load(bytes, static_cast<IShape*>(nullptr));
    EXPECT_EQ(shape->Corners(), 5);

    // A registered class without the asked interface, and an unknown name, are damage.
    std::string unknown = bytes;
    unknown[1] = 'X';
    for (const auto& attempt : {std::function<void()>([&] { load(bytes, static_cast<INamed*>(nullptr)); }),
             std::function<void()>([&] { load(unknown, static_cast<IShape*>(nullptr)); })}) {
        try {
            attempt();
            ADD_FAILURE() << "a damaged object record was read";
        } catch (const KV::CCheckException& e) {
            EXPECT_TRUE(KV::IsCheckError(e, KV::CError("ERR_BAD_ARCHIVE")));
        }
    }
}

TEST(Object, BaseSerializeRefuses)
{
    CPtr<CCircle> circle(new CCircle);
    KV::CMemoryFile file;
    KV::CArchive archive(file, KV::CArchive::D_Store);
    EXPECT_THROW(circle->Serialize(archive), KV::CInternalException);
}

} // namespace
