// Counted pointers, checked casts and creation by name.
#include "kv/KV.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <type_traits>

using KV::CPtr;

namespace {

// The base is virtual so that a class with several of these interfaces holds one IObject, and with
// it one reference count. With plain inheritance CSquare would carry two counts, and either could
// reach zero while the other interface was still held.
struct IShape : virtual KV::IObject {
    virtual int Corners() const = 0;
};
struct INamed : virtual KV::IObject {
    virtual const char* Name() const = 0;
};
// Implements both interfaces, so casts can cross from one to the other. The static counter goes up
// with each destructor run and is shared by all squares, so a test that reads it sets it to zero
// first.
struct CSquare : IShape, INamed {
    static inline int destroyed = 0;
    ~CSquare() override { ++destroyed; }
    int Corners() const override { return 4; }
    const char* Name() const override { return "square"; }
};
// The class for the refusals: it has no INamed, no Serialize of its own and is not registered in
// these tests.
struct CCircle : IShape {
    int Corners() const override { return 0; }
};

TEST(Ptr, CountsAndReleases)
{
    CSquare::destroyed = 0;
    auto* square = new CSquare;
    // A new object starts at zero, and the first CPtr that takes it makes the count one.
    EXPECT_EQ(square->RefCount(), 0);
    {
        CPtr<IShape> shape(square);
        CPtr<INamed> named(square);
        EXPECT_EQ(square->RefCount(), 2); // one count for both interfaces

        const CPtr<IShape>& same = shape;
        shape = same; // assigned to itself, it stays alive
        EXPECT_EQ(square->RefCount(), 2);

        KV::CArray<CPtr<IShape>> array;
        for (int i = 0; i < 3; ++i) {
            array.Add(shape);
        }
        // The two pointers and three array elements make 5. Copying the array counts each element
        // again, giving 8, and the copy's end gives those three back.
        EXPECT_EQ(square->RefCount(), 5);
        {
            KV::CArray<CPtr<IShape>> copy(array);
            EXPECT_EQ(square->RefCount(), 8);
        }
        EXPECT_EQ(square->RefCount(), 5);
        // Removes two elements starting at index 0. The element left, shape and named account for
        // the 3.
        array.DeleteAt(0, 2);
        EXPECT_EQ(square->RefCount(), 3);
    }
    // The array and both pointers went with the block. Exactly one destruction shows that the last
    // release deletes the object and that no earlier one did.
    EXPECT_EQ(CSquare::destroyed, 1);

    CPtr<IShape> empty;
    // Releasing an empty pointer is allowed and leaves it null, while going through it with the
    // arrow raises an exception.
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
    // A raw pointer, so that watching the second node adds nothing to its count.
    CChainNode* second = head->next.Ptr();
    // The source of this assignment lies inside the node that head is about to let go. The second
    // node must go from 1 to 2 first; then the first node dies, its next gives one back, and 1 is
    // left. Releasing the old node first would destroy the second one as well.
    head = head->next;
    EXPECT_EQ(head.Ptr(), second);
    EXPECT_EQ(second->RefCount(), 1);
}

TEST(Ptr, CheckCast)
{
    CPtr<IShape> shape(new CSquare);
    // A cast between sibling interfaces: IShape and INamed are unrelated, so only the object's
    // real class can answer it.
    EXPECT_STREQ(KV::CheckCast<INamed>(shape)->Name(), "square");
    CPtr<IShape> circle(new CCircle);
    EXPECT_THROW(KV::CheckCast<INamed>(circle), KV::CInternalException);
    IShape* nothing = nullptr;
    // Null is refused like a wrong class, so a caller gets an object or an exception, never a null
    // result.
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
        // The name is known for as long as the registration object lives, which is why the checks
        // for its absence stand after the block.
        EXPECT_TRUE(KV::IsRegisteredClassName(u"Test.Square"));
        CPtr<IShape> shape = KV::CreateObject<IShape>(u"Test.Square");
        EXPECT_EQ(shape->Corners(), 4);
        // The factory leaves no count of its own behind: the returned pointer is the sole holder.
        EXPECT_EQ(shape->RefCount(), 1);
        EXPECT_THROW(KV::CreateObject<CCircle>(u"Test.Square"), KV::CInternalException);
    }
    EXPECT_FALSE(KV::IsRegisteredClassName(u"Test.Square"));
    // DoCreateObject answers an unknown name with null, whereas CreateObject raises an exception.
    EXPECT_TRUE(KV::DoCreateObject(u"Test.Square").IsNull());
    EXPECT_THROW(KV::CreateObject<IShape>(u"Test.Square"), KV::CInternalException);
}

// An archivable shape that stores its number of corners.
struct CPolygon : IShape {
    // A freshly created polygon has 0 corners, which the factory test relies on to recognize one.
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
        // The refused write must add nothing to the file: the size checked below has room for the
        // pentagon's record alone.
        EXPECT_THROW(store.WriteObject(circle.Ptr()), KV::CInternalException); // not registered
    }
    const std::string bytes = file.Data();
    // The name as a string (length 12 as a small value, UTF-16LE), then the object.
    ASSERT_EQ(bytes.size(), 1U + 24U + 4U);
    EXPECT_EQ(bytes[0], 24);
    EXPECT_EQ(bytes[1], 'T');
    // The object's bytes start at 1 + 24 = 25, and the low byte of the number comes first.
    EXPECT_EQ(bytes[25], 5);

    // Reads the bytes as an object record of interface T.
    auto load = [](const std::string& record, auto* asked) {
        using T = std::remove_pointer_t<decltype(asked)>;
        // The asked pointer serves only to name the type T; its value is not used, so the callers
        // pass null.
        KV::CMemoryFile in(record.data(), static_cast<int>(record.size()));
        KV::CArchive archive(in, KV::CArchive::D_Load);
        return archive.ReadObject<T>();
    };
    CPtr<IShape> shape = load(bytes, static_cast<IShape*>(nullptr));
    EXPECT_EQ(shape->Corners(), 5);

    // A registered class without the asked interface, and an unknown name, are damage.
    std::string unknown = bytes;
    // Index 1 is the first letter of the name. The length stays right, so the record is well
    // formed and fails only because no class has that name.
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

// Each N gives a class with its own typeid, so one template supplies as many different classes as
// the test needs.
template <int N>
struct CNumbered : IShape {
    int Corners() const override { return N; }
};

template <class T>
CPtr<KV::IObject> makeShape()
{
    return CPtr<KV::IObject>(static_cast<KV::IObject*>(new T()));
}

int cornersMadeBy(const KV::CUnicodeString& name)
{
    // The answer -1 means that nothing was made, which keeps it apart from the 0 corners of a new
    // CPolygon.
    CPtr<KV::IObject> made = KV::DoCreateObject(name);
    return made == nullptr ? -1 : KV::CheckCast<IShape>(made.Ptr())->Corners();
}

// The factory's answers are asked once per object record, so they are kept;
// every registration and removal must still show at once, in both directions.
TEST(Factory, AnswersFollowEveryRegistrationAndRemoval)
{
    KV::RegisterCreateObjectFunction(&makeShape<CPolygon>, typeid(CPolygon), u"Test.Shape");
    EXPECT_EQ(KV::GetRegisteredClassName(typeid(CPolygon)), KV::CUnicodeString(u"Test.Shape"));
    EXPECT_EQ(cornersMadeBy(u"Test.Shape"), 0);

    // The name taken over by another class names that class only.
    KV::RegisterCreateObjectFunction(&makeShape<CSquare>, typeid(CSquare), u"Test.Shape");
    EXPECT_TRUE(KV::GetRegisteredClassName(typeid(CPolygon)).IsEmpty());
    EXPECT_EQ(KV::GetRegisteredClassName(typeid(CSquare)), KV::CUnicodeString(u"Test.Shape"));
    EXPECT_EQ(cornersMadeBy(u"Test.Shape"), 4);

    // A class registered again under a new name is written under it.
    KV::RegisterCreateObjectFunction(&makeShape<CPolygon>, typeid(CPolygon), u"Test.Polygon");
    EXPECT_EQ(KV::GetRegisteredClassName(typeid(CPolygon)), KV::CUnicodeString(u"Test.Polygon"));

    KV::UnregisterCreateObjectFunction(typeid(CSquare));
    EXPECT_TRUE(KV::GetRegisteredClassName(typeid(CSquare)).IsEmpty());
    // Removing the square frees the name; it does not fall back to CPolygon, which held it
    // earlier.
    EXPECT_EQ(cornersMadeBy(u"Test.Shape"), -1);
    EXPECT_EQ(cornersMadeBy(u"Test.Polygon"), 0);
    // Another thread sees the same factory.
    std::thread([] {
        // The thread is joined at once, so the registrations do not change while it asks.
        EXPECT_EQ(cornersMadeBy(u"Test.Polygon"), 0);
        EXPECT_TRUE(KV::GetRegisteredClassName(typeid(CSquare)).IsEmpty());
    }).join();
    KV::UnregisterCreateObjectFunction(typeid(CPolygon));
    EXPECT_EQ(cornersMadeBy(u"Test.Polygon"), -1);
    EXPECT_TRUE(KV::GetRegisteredClassName(typeid(CPolygon)).IsEmpty());

    // More classes than answers kept, asked in turn: each answer is its own.
    KV::CObjectRegistration<CNumbered<1>> one(u"Test.1");
    KV::CObjectRegistration<CNumbered<2>> two(u"Test.2");
    KV::CObjectRegistration<CNumbered<3>> three(u"Test.3");
    KV::CObjectRegistration<CNumbered<5>> five(u"Test.5");
    KV::CObjectRegistration<CNumbered<6>> six(u"Test.6");
    KV::CObjectRegistration<CNumbered<7>> seven(u"Test.7");
    const struct {
        const std::type_info& type;
        const char16_t* name;
        int corners;
    } classes[] = {{typeid(CNumbered<1>), u"Test.1", 1}, {typeid(CNumbered<2>), u"Test.2", 2},
        {typeid(CNumbered<3>), u"Test.3", 3}, {typeid(CNumbered<5>), u"Test.5", 5},
        {typeid(CNumbered<6>), u"Test.6", 6}, {typeid(CNumbered<7>), u"Test.7", 7}};
    // Later rounds return to classes asked about before the others. The corners match the digit in
    // the name, so an answer mixed up with another class's would show.
    for (int round = 0; round < 3; ++round) {
        for (const auto& c : classes) {
            EXPECT_EQ(KV::GetRegisteredClassName(c.type), KV::CUnicodeString(c.name));
            EXPECT_EQ(cornersMadeBy(c.name), c.corners);
        }
    }
}

TEST(Object, BaseSerializeRefuses)
{
    CPtr<CCircle> circle(new CCircle);
    KV::CMemoryFile file;
    KV::CArchive archive(file, KV::CArchive::D_Store);
    // CCircle does not override Serialize, so the call reaches the base version.
    EXPECT_THROW(circle->Serialize(archive), KV::CInternalException);
}

} // namespace
