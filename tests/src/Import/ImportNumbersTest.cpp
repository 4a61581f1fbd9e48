// The import's exact geometry and small units: 64-bit rationals, fixed-point
// conversion, flag tables, the coordinate converter, the document context and
// the library's allocator.
#include "Import/CoordsConverter.h"
#include "Import/DocContext.h"
#include "Import/FixedPoint.h"
#include "Import/MemoryManager.h"
#include "Import/PdfLibClient.h"
#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Import;
using FixedToRationalConversion::FixedToRational;
using FixedToRationalConversion::RationalToFixed;

TEST(ImportRationalTest, OrdinaryGeometryStaysExactWhereThirtyTwoBitPartsOverflow)
{
    // A 0.24 pt line (15729/65536) at 300/72 dots per point under a matrix
    // entry of 123.45 (8090419/65536): the product's parts need 42 bits.
    const rational64 width = FixedToRational(15729);
    EXPECT_EQ(width, rational64(15729, 65536));
    CPDFCoordsConverterImpl converter(CRationalMatrix{FixedToRational(8090419), 0, 0, 1, 0, 0});
    const KV::CPtr<IPDFCoordsConverter> scaled = CPDFCoordsConverterImpl(CRationalMatrix{{25, 6}, 0, 0, {25, 6}, 0, 0})
                                                     .Concat(converter.GetMatrix());
    // Exactly 3181355011275 / 25769803776 = 123.4528...
    EXPECT_EQ(scaled->TransformPoint(width, 0), KV::CPoint(123, 0));
    EXPECT_EQ(scaled->TransformPoint(width * 100, 0), KV::CPoint(12345, 0)); // 12345.28
    // Results beyond the integers are an error, not a wrapped number.
    EXPECT_THROW(rational64(std::int64_t{1} << 40).Round(), KV::CCheckException);
    EXPECT_EQ(Gcd(0, 7), 7);
    EXPECT_EQ(Gcd(-12, 18), 6);
}

TEST(ImportRationalTest, FixedValuesBecomeReducedRationalsAndBack)
{
    EXPECT_EQ(FixedToRational(0x00018000), rational64(3, 2));
    EXPECT_EQ(FixedToRational(-0x8000), rational64(-1, 2));
    EXPECT_EQ(FixedToRational(0).Denominator(), 1);
    EXPECT_EQ(RationalToFixed(rational64(1, 3)), 21845); // nearest of 21845.33
    EXPECT_EQ(RationalToFixed(rational64(-3, 2)), -0x18000);
    EXPECT_EQ(RationalToFixed(rational64(100000)), 0x7FFFFFFF); // clamped, never raises
    EXPECT_EQ(CPdfLibClient::Get().RatioToFixed(5, 0), 0x7FFFFFFF);
    const PdfLib::CFixedMatrix m{0x10000, 0, 0, -0x10000, 0x8000, 0};
    EXPECT_EQ(FixedToRational(m), (CRationalMatrix{1, 0, 0, -1, {1, 2}, 0}));
    const auto floats = FixedToRationalConversion::ToFloats(FixedToRational(m));
    EXPECT_FLOAT_EQ(floats[4], 0.5f);
    CPdfLibClient::Get().Terminate();
}

TEST(ImportFlagsTest, TablesMapCodesNamesAndBits)
{
    using namespace FlagsConverter;
    const CIntPair intPairs[] = {{0, 10}, {1, 11}, {1, 99}};
    EXPECT_EQ(Convert(CIntTable{intPairs, 3, NoDefault}, 1), 11); // the first match
    EXPECT_THROW(Convert(CIntTable{intPairs, 3, NoDefault}, 5), KV::CInternalException);
    EXPECT_EQ(Convert(CIntTable{intPairs, 3, 2}, 5), 2);
    const CNamePair names[] = {{"TrueType", 1}, {"Type1", 2}};
    EXPECT_EQ(Convert(CNameTable{names, 2, NoDefault}, "Type1"), 2);
    EXPECT_EQ(Convert(CNameTable{names, 2, 0}, "truetype"), 0); // case-sensitive
    EXPECT_THROW(Convert(CNameTable{names, 2, NoDefault}, "truetype"), KV::CInternalException);
    const CBitPair bits[] = {{1, 1}, {2, 2}, {4, 4}};
    EXPECT_EQ(Convert(CBitTable{bits, 3}, 0x0F), 7u);
    const CBitPair moved[] = {{0x10, 1}};
    EXPECT_EQ(Convert(CBitTable{moved, 1}, 0x31), 1u);
}

TEST(ImportConverterTest, RoundsToNearestOrOutward)
{
    CPDFCoordsConverterImpl page(CRationalMatrix{{300, 72}, 0, 0, {-300, 72}, 0, 3300});
    EXPECT_EQ(page.TransformPoint(72, 72), KV::CPoint(300, 3000));
    EXPECT_EQ(page.TransformSize(72, 36), KV::CSize(300, 150));

    CPDFCoordsConverterImpl identity(CRationalMatrix::Identity());
    EXPECT_EQ(identity.TransformPoint({5, 2}, {-5, 2}), KV::CPoint(3, -2)); // halves upwards
    const struct {
        rational64 x0, x1;
        int nearestLeft, nearestRight, outwardLeft, outwardRight;
    } cases[] = {
        {{102, 10}, {207, 10}, 10, 21, 10, 21},
        {{106, 10}, {203, 10}, 11, 20, 10, 21},
        {{-206, 10}, {-103, 10}, -21, -10, -21, -10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x0.ToDouble());
        const CRationalRect rect{c.x0, 0, c.x1, 1};
        const KV::CRect nearest = identity.TransformRect(rect, false);
        const KV::CRect outward = identity.TransformRect(rect, true);
        EXPECT_EQ(nearest.left, c.nearestLeft);
        EXPECT_EQ(nearest.right, c.nearestRight);
        EXPECT_EQ(outward.left, c.outwardLeft);
        EXPECT_EQ(outward.right, c.outwardRight);
    }
    // A mirroring matrix still gives left <= right and top <= bottom.
    CPDFCoordsConverterImpl mirror(CRationalMatrix{-1, 0, 0, -1, 0, 0});
    EXPECT_EQ(mirror.TransformRect(CRationalRect{10, 20, 30, 50}, true), KV::CRect(-30, -50, -10, -20));
    EXPECT_EQ(identity.Concat(CRationalMatrix::Identity())->GetMatrix(), CRationalMatrix::Identity());
    // Concat maps by its argument first: translate, then scale.
    const auto scaledAfterMove = CPDFCoordsConverterImpl(CRationalMatrix{2, 0, 0, 2, 0, 0})
                                     .Concat(CRationalMatrix{1, 0, 0, 1, 10, 0});
    EXPECT_EQ(scaledAfterMove->TransformPoint(1, 1), KV::CPoint(22, 2));
}

TEST(ImportConverterTest, ValuesKeepHairlinesAndClip)
{
    const CConverterValue value{KV::CPtr<IPDFCoordsConverter>(new CPDFCoordsConverterImpl(CRationalMatrix::Identity())),
        KV::CRect(0, 0, 100, 100)};
    // A line 0.1 dot wide rounds to no width and is kept one dot wide.
    EXPECT_EQ(ValueTransformRect(value, CRationalRect{{50, 1}, 10, {501, 10}, 40}, false), KV::CRect(50, 10, 51, 40));
    // A degenerate rectangle stays empty; what lies outside is clipped away.
    EXPECT_TRUE(ValueTransformRect(value, CRationalRect{50, 10, 50, 40}, false).IsRectEmpty());
    EXPECT_EQ(ValueTransformRect(value, CRationalRect{90, 90, 150, 150}, false), KV::CRect(90, 90, 100, 100));
    const CConverterValue moved = ConcatValue(value, CRationalMatrix{1, 0, 0, 1, 5, 5});
    EXPECT_EQ(ValueTransformPoint(moved, 1, 1), KV::CPoint(6, 6));
    EXPECT_EQ(moved.Clip, value.Clip);
    // Back through the library's fixed-point inversion.
    CPDFCoordsConverterImpl page(CRationalMatrix{4, 0, 0, -4, 0, 3168});
    EXPECT_EQ(page.InverseTransformRect(KV::CRect(0, 0, 400, 3168)), (CRationalRect{0, 0, 100, 792}));
    CPdfLibClient::Get().Terminate();
}

TEST(ImportDocContextTest, OperationsRestoreTheContextTheyFound)
{
    KV::CPtr<CFakeDocContext> first(new CFakeDocContext(u"/home/a/forms/first.pdf"));
    KV::CPtr<CFakeDocContext> second(new CFakeDocContext(u"/tmp/second.pdf"));
    EXPECT_EQ(first->GetFileName(), KV::CUnicodeString(u"first.pdf"));
    EXPECT_EQ(first->GetFilePath(), KV::CUnicodeString(u"/home/a/forms/first.pdf"));
    ASSERT_EQ(GetCurrentDocContext(), nullptr);
    try {
        CDocContextSwitcher outer(first.Ptr());
        {
            CDocContextSwitcher inner(second.Ptr());
            EXPECT_EQ(GetCurrentDocContext(), second.Ptr());
        }
        EXPECT_EQ(GetCurrentDocContext(), first.Ptr());
        CDocContextSwitcher failing(second.Ptr());
        CheckLibraryError(6);
    } catch (const KV::CCheckException& e) {
        EXPECT_EQ(e.Param(0), KV::CUnicodeString(u"/tmp/second.pdf"));
    }
    EXPECT_EQ(GetCurrentDocContext(), nullptr);
    // A path-only context has no colour state.
    int kind = 0;
    EXPECT_THROW(first->FindProfileColorSpace(1, kind), KV::CInternalException);
    EXPECT_THROW(first->GetOutputProfile(), KV::CInternalException);
}

TEST(ImportMemoryTest, CountsExactlyAcrossTheLargeBlockThreshold)
{
    CMemoryManager memory;
    void* small = memory.Alloc(65535);
    void* large = memory.Alloc(65536);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_FALSE(memory.IsLargeBlock(small));
    EXPECT_TRUE(memory.IsLargeBlock(large));
    EXPECT_EQ(memory.GetAllocatedBytes(), 65535 + 65536);

    // Small to large: moved to the system, contents kept, count by new - old.
    void* block = memory.Alloc(100);
    std::memset(block, 0xAB, 100);
    const std::int64_t before = memory.GetAllocatedBytes();
    void* grown = memory.Realloc(block, 70000);
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(memory.IsLargeBlock(grown));
    EXPECT_EQ(memory.GetAllocatedBytes() - before, 70000 - 100);
    EXPECT_EQ(static_cast<unsigned char*>(grown)[99], 0xAB);
    // And back below the threshold.
    void* shrunk = memory.Realloc(grown, 10);
    EXPECT_FALSE(memory.IsLargeBlock(shrunk));
    EXPECT_EQ(memory.GetAllocatedBytes() - before, 10 - 100);
    EXPECT_EQ(static_cast<unsigned char*>(shrunk)[9], 0xAB);

    // Null is an Alloc; an unknown block gives null and stays untouched.
    void* fresh = memory.Realloc(nullptr, 8);
    EXPECT_NE(fresh, nullptr);
    int foreign = 7;
    EXPECT_EQ(memory.Realloc(&foreign, 16), nullptr);
    memory.Free(nullptr);
    for (void* p : {small, large, shrunk, fresh}) {
        memory.Free(p);
    }
    EXPECT_EQ(memory.GetAllocatedBytes(), 0);
    EXPECT_GT(memory.AvailableMemory(), 0u);
    // What is still held when the manager goes is freed with it (the leak
    // checker would see a small block left behind).
    memory.Alloc(32);
    memory.Alloc(1 << 20);
}

} // namespace
