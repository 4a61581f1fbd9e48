// Dynamic arrays: growth rule, element lifetimes, moves, search and sorting.
#include "kv/KV.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using KV::CArray;
using KV::CUnicodeString;

namespace {

// A copy-moved element that records constructions and destructions.
struct Tracked {
    // Entries appear in the order of destruction. The list is static and outlives a run of a test,
    // so a test clears it before the part it wants to measure.
    static inline std::vector<int> destroyed;
    // Each constructor adds one and the destructor takes one away, so an element destroyed twice
    // or not at all leaves the count off zero.
    static inline int alive = 0;
    int value = 0;
    Tracked() { ++alive; }
    Tracked(int v) : value(v) { ++alive; }
    // Declaring this copy constructor leaves the type without a move constructor, so moving an
    // element falls back to a copy, and both objects are counted.
    Tracked(const Tracked& other) : value(other.value) { ++alive; }
    ~Tracked()
    {
        --alive;
        destroyed.push_back(value);
    }
    bool operator==(const Tracked& other) const { return value == other.value; }
};

// Bitwise moves run neither constructors nor destructors, so a type that counts both has to be
// excluded. Strings and CPtr are the size of one pointer and may be relocated as raw bytes.
static_assert(!KV::IsBitwiseMovableV<Tracked>);
static_assert(KV::IsBitwiseMovableV<CUnicodeString>);
static_assert(KV::IsBitwiseMovableV<KV::CPtr<KV::IObject>>);
static_assert(sizeof(CUnicodeString) == sizeof(void*));
static_assert(sizeof(KV::CPtr<KV::IObject>) == sizeof(void*));

// The capacity grows by half of itself but at least by 8: 8 becomes 16, as half of 8 is too small
// a step, while 20 becomes 30. Where that is still below the requested size, the request itself is
// taken, as with 100 from 8.
TEST(Array, GrowthRule)
{
    CArray<int> a;
    a.Add(1);
    EXPECT_EQ(a.BufferSize(), 8);
    // Together with the element added above these make nine, one more than the first buffer holds.
    for (int i = 0; i < 8; ++i) {
        a.Add(i);
    }
    EXPECT_EQ(a.BufferSize(), 16);

    CArray<int> b;
    b.SetBufferSize(20);
    b.Grow(21);
    EXPECT_EQ(b.BufferSize(), 30);

    CArray<int> c;
    c.SetBufferSize(8);
    c.Grow(100);
    EXPECT_EQ(c.BufferSize(), 100);

    // Filled one at a time the capacities run 8, 16, 24, 36, 54, 81.
    CArray<int> d;
    std::vector<int> capacities;
    // 81 elements fill the last capacity exactly: 24 + 12 = 36, 36 + 18 = 54, 54 + 27 = 81. One
    // more Add would bring a seventh entry.
    for (int i = 0; i < 81; ++i) {
        d.Add(i);
        if (capacities.empty() || capacities.back() != d.BufferSize()) {
            capacities.push_back(d.BufferSize());
        }
    }
    EXPECT_EQ(capacities, (std::vector<int>{8, 16, 24, 36, 54, 81}));
}

TEST(Array, SizeAndBuffer)
{
    CArray<CUnicodeString> a;
    for (int i = 0; i < 5; ++i) {
        a.Add(KV::UnicodeStr(i));
    }
    // Emptying keeps the buffer of 8 for reuse, yet GetPtr gives null for the empty array. A null
    // pointer therefore does not mean that no memory is held; FreeBuffer is what gives it up.
    a.SetSize(0);
    EXPECT_EQ(a.Size(), 0);
    EXPECT_EQ(a.BufferSize(), 8);
    EXPECT_EQ(a.GetPtr(), nullptr);
    a.FreeBuffer();
    EXPECT_EQ(a.BufferSize(), 0);

    a.SetSize(3);
    EXPECT_TRUE(a[2].IsEmpty());

    // Plain values that SetSize adds start at zero, also where the kept buffer
    // held other values before.
    CArray<int> numbers;
    numbers.SetSize(5);
    for (int& n : numbers) {
        n = 7;
    }
    numbers.SetSize(2);
    numbers.SetSize(5);
    EXPECT_EQ(std::vector<int>(numbers.begin(), numbers.end()), (std::vector<int>{7, 7, 0, 0, 0}));
}

TEST(Array, InsertAndDeleteKeepOrderAndLifetimes)
{
    Tracked::destroyed.clear();
    {
        CArray<Tracked> a;
        for (int i = 0; i < 6; ++i) {
            a.Add(Tracked(i));
        }
        // The values become 0 1 10 2 3 4 5, then two copies of 20 go in front, and an insertion at
        // index Size() appends. Eleven elements outgrow the first buffer of 8, so the order must
        // also survive a reallocation.
        a.InsertAt(2, Tracked(10));
        a.InsertAt(0, Tracked(20), 2);
        CArray<Tracked> other;
        other.Add(Tracked(30));
        other.Add(Tracked(31));
        a.InsertAt(a.Size(), other);
        std::vector<int> values;
        for (const Tracked& t : a) {
            values.push_back(t.value);
        }
        EXPECT_EQ(values, (std::vector<int>{20, 20, 0, 1, 10, 2, 3, 4, 5, 30, 31}));

        // The list still holds the temporaries from the setup, and only what DeleteAt destroys
        // should count.
        Tracked::destroyed.clear();
        a.DeleteAt(3, 3); // 1, 10, 2, destroyed from the last down
        // Just the first three entries are compared, so elements of the tail that are destroyed
        // while the gap closes do not matter.
        std::vector<int> firstThree(Tracked::destroyed.begin(), Tracked::destroyed.begin() + 3);
        EXPECT_EQ(firstThree, (std::vector<int>{2, 10, 1}));
        values.clear();
        for (const Tracked& t : a) {
            values.push_back(t.value);
        }
        EXPECT_EQ(values, (std::vector<int>{20, 20, 0, 3, 4, 5, 30, 31}));

        // Ten elements are alive here, eight in a and two in other. Deleting zero elements changes
        // nothing, and deleting the last one leaves nine.
        int aliveBefore = Tracked::alive;
        a.DeleteAt(2, 0);
        EXPECT_EQ(a.Size(), 8);
        a.DeleteAt(a.Size() - 1, 1);
        EXPECT_EQ(Tracked::alive, aliveBefore - 1);
        EXPECT_EQ(a.Last().value, 30);
    }
    // Checked after the inner scope, when both arrays have run their destructors.
    EXPECT_EQ(Tracked::alive, 0);
}

TEST(Array, StringsMoveBitwiseAndDeleteInDescendingOrder)
{
    CArray<CUnicodeString> a;
    for (const char16_t* s : {u"a", u"b", u"c", u"d"}) {
        a.Add(s);
    }
    a.DeleteAt(1, 2);
    ASSERT_EQ(a.Size(), 2);
    EXPECT_EQ(a[0], CUnicodeString(u"a"));
    EXPECT_EQ(a[1], CUnicodeString(u"d"));
    // Adding an element of the array itself while it grows keeps the value.
    CArray<CUnicodeString> b;
    b.Add(u"x");
    for (int i = 0; i < 20; ++i) {
        // The argument refers into the buffer that growth replaces, which happens at the ninth and
        // the seventeenth element. The value must be taken before the old buffer goes, or the
        // reference would dangle.
        b.Add(b[0]);
    }
    EXPECT_EQ(b[20], CUnicodeString(u"x"));
}

TEST(Array, AssignmentAndCopy)
{
    CArray<int> a;
    a.Add(1);
    a.Add(2);
    const CArray<int>& same = a; // a second name, so that the array is assigned to itself
    // An assignment that emptied the target before reading the source would lose both elements
    // here.
    a = same;
    EXPECT_EQ(a.Size(), 2);

    CArray<int> target;
    for (int i = 0; i < 12; ++i) {
        target.Add(i);
    }
    // Twelve Adds lead to a capacity of 16, which copying an empty array into the target must
    // leave as it is.
    int capacity = target.BufferSize();
    CArray<int> empty;
    empty.CopyTo(target);
    EXPECT_EQ(target.Size(), 0);
    EXPECT_EQ(target.BufferSize(), capacity);

    CArray<int> exact;
    exact.CopyFrom(target);
    target.Add(7);
    a.CopyTo(exact);
    EXPECT_EQ(exact.Size(), 2);
    // A copy reserves just the two places it needs, where two Adds would have reserved 8.
    EXPECT_EQ(exact.BufferSize(), 2);
}

// Find gives the first index of an equal element or -1. UpperBound expects ascending order and
// gives the index of the first greater element, or the size if there is none: in 1 5 5 9 the value
// 5 is found at 1 and its upper bound is 3.
TEST(Array, FindAndUpperBound)
{
    CArray<int> a;
    EXPECT_EQ(a.Find(3), -1);
    EXPECT_EQ(a.UpperBound(5), 0);
    for (int v : {1, 5, 5, 9}) {
        a.Add(v);
    }
    EXPECT_EQ(a.Find(5), 1);
    EXPECT_EQ(a.UpperBound(5), 3);
    EXPECT_EQ(a.UpperBound(0), 0);
    EXPECT_EQ(a.UpperBound(9), 4);
    EXPECT_EQ(KV::UpperBound(a.GetPtr(), a.Size(), 1), 1);

    CArray<CUnicodeString> s;
    s.Add(u"Abc");
    s.Add(u"abc");
    EXPECT_EQ(s.Find(CUnicodeString(u"abc")), 1);
}

TEST(Array, QuickSort)
{
    // The vector is taken by value, so the caller's input stays unsorted and can still serve for
    // the expected result.
    auto sorted = [](std::vector<int> v) {
        KV::QuickSort(v.data(), static_cast<int>(v.size()));
        return v;
    };
    EXPECT_EQ(sorted({}), std::vector<int>{});
    EXPECT_EQ(sorted({4}), std::vector<int>{4});
    // Eight elements are the most that the reference sort below leaves to selection, and nine the
    // fewest it partitions, so these two inputs lie on either side of that limit.
    EXPECT_EQ(sorted({3, 1, 2, 8, 7, 5, 6, 4}), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(sorted({9, 3, 1, 2, 8, 7, 5, 6, 4}), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // Sorted, reversed, all-equal and scrambled ranges of 100000 elements.
    std::vector<std::vector<int>> inputs(4);
    for (int i = 0; i < 100000; ++i) {
        inputs[0].push_back(i);
        inputs[1].push_back(100000 - i);
        inputs[2].push_back(7);
        // The unsigned product wraps around, which scatters the values; the remainder keeps them
        // within 0 to 999, so many of them are equal.
        inputs[3].push_back(static_cast<int>((i * 2654435761U) % 1000));
    }
    for (auto& input : inputs) {
        std::vector<int> expected = input;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted(input), expected);
    }

    // Strings with a comparison function.
    CArray<CUnicodeString> names;
    for (const char16_t* s : {u"Times", u"Arial", u"Courier", u"arial", u"Verdana", u"Symbol", u"Tahoma", u"Georgia",
             u"Impact", u"Consolas"}) {
        names.Add(s);
    }
    KV::QuickSort(names, [](const CUnicodeString& a, const CUnicodeString& b) { return a.Cmp(b); });
    for (int i = 1; i < names.Size(); ++i) {
        EXPECT_LE(names[i - 1].Cmp(names[i]), 0);
    }
    // The comparison tells case apart and puts the capital first, so "Arial" comes before "arial".
    EXPECT_EQ(names[0], CUnicodeString(u"Arial"));
}

// The partitioning sort as it ran before ranges were given a depth limit:
// middle pivot, a stack of pending ranges (the larger part pushed), selection
// for 8 elements or fewer. The oracle of the tests below.
template <class T, class Compare>
void referenceQuickSort(T* a, int n, Compare compare, std::vector<std::pair<T*, int>>& pending)
{
    if (n > 8) {
        // The pivot waits at index 0, outside the range that the two scans exchange. For 9 3 1 2 8
        // 7 5 6 4 the pivot is 8, and the pass ends with 6 3 1 2 4 7 5 8 9.
        std::swap(a[0], a[n / 2]);
        int i = 0;
        int j = n;
        for (;;) {
            do {
                ++i;
            } while (i < n && compare(a[i], a[0]) < 0);
            do {
                --j;
            } while (j > 0 && compare(a[0], a[j]) < 0);
            // j is at most n - 1, so when i has run up to n the loop ends here, before the swap
            // could touch a[n].
            if (j < i) {
                break;
            }
            std::swap(a[i], a[j]);
        }
        // a[j] is not greater than the pivot, so exchanging the two puts the pivot in its final
        // place. It belongs to neither part, hence the - 1 in the count of the right one.
        if (j != 0) {
            std::swap(a[0], a[j]);
        }
        const int left = j;
        const int right = n - j - 1;
        const bool leftLarger = left >= right;
        T* larger = leftLarger ? a : a + j + 1;
        T* smaller = leftLarger ? a + j + 1 : a;
        const int largerCount = leftLarger ? left : right;
        const int smallerCount = leftLarger ? right : left;
        if (largerCount >= 2) {
            pending.push_back({larger, largerCount});
        }
        if (smallerCount >= 2) {
            // The smaller part has fewer than half of the elements, so the nesting of calls stays
            // logarithmic even when each partition is lopsided. The larger part waits on the stack
            // instead of nesting.
            referenceQuickSort(smaller, smallerCount, compare, pending);
        }
        return;
    }
    for (int b = n - 1; b >= 1; --b) {
        int largest = b;
        for (int k = b - 1; k >= 0; --k) {
            // The strict comparison keeps the rightmost of several equal largest elements, which
            // saves a swap. Changing it would alter the order of equal keys that the tests
            // compare.
            if (compare(a[largest], a[k]) < 0) {
                largest = k;
            }
        }
        if (largest != b) {
            std::swap(a[largest], a[b]);
        }
    }
}

template <class T, class Compare>
void referenceQuickSort(T* a, int n, Compare compare)
{
    std::vector<std::pair<T*, int>> pending;
    referenceQuickSort(a, n, compare, pending);
    while (!pending.empty()) {
        // The pair is copied out, because pop_back destroys the entry and the call below pushes
        // new ones.
        const auto [start, count] = pending.back();
        pending.pop_back();
        referenceQuickSort(start, count, compare, pending);
    }
}

// Records sorted by their key alone: records of one key come out in an order
// that only the sequence of swaps decides, which shows whether two sorts
// took the same steps.
struct KeyedRecord {
    int key;
    // The position before sorting, which tells records of one key apart.
    int serial;
    // Compares the serial as well as the key, so two sorted lists are equal only if records of one
    // key also come in the same order.
    bool operator==(const KeyedRecord&) const = default;
};

int compareKeys(const KeyedRecord& a, const KeyedRecord& b)
{
    // Comparing instead of subtracting keeps the sign right for keys far apart, where a difference
    // could overflow.
    return a.key < b.key ? -1 : (a.key > b.key ? 1 : 0);
}

std::vector<KeyedRecord> keyedRecords(const std::vector<int>& keys)
{
    std::vector<KeyedRecord> records;
    for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
        records.push_back({keys[static_cast<std::size_t>(i)], i});
    }
    return records;
}

// Ascending to the middle, then descending: the middle element is the
// largest, so every partition around it splits off one element only.
std::vector<int> organPipe(int n)
{
    std::vector<int> keys;
    for (int i = 0; i < n; ++i) {
        // For n = 6 this gives 0 1 2 3 2 1, with the largest key at index n / 2, just where the
        // reference sort takes its pivot.
        keys.push_back(i < n / 2 ? i : n - i);
    }
    return keys;
}

TEST(Array, QuickSortTakesTheSameStepsAsBeforeOnOrdinaryInputs)
{
    struct Case {
        const char* what;
        std::vector<int> keys;
    };
    // The empty key lists are filled by the loop below. The last case has nine elements, the
    // smallest count that the reference sort partitions.
    std::vector<Case> cases = {{"scrambled with many equal keys", {}}, {"sorted pairs", {}},
        {"reversed with runs of equal keys", {}}, {"nine elements", {5, 1, 5, 3, 5, 1, 9, 0, 3}}};
    for (int i = 0; i < 20000; ++i) {
        cases[0].keys.push_back(static_cast<int>((i * 2654435761U) % 97));
        cases[1].keys.push_back(i / 2);
        cases[2].keys.push_back((20000 - i) / 3);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<KeyedRecord> expected = keyedRecords(c.keys);
        referenceQuickSort(expected.data(), static_cast<int>(expected.size()), compareKeys);
        std::vector<KeyedRecord> records = keyedRecords(c.keys);
        KV::QuickSort(records.data(), static_cast<int>(records.size()), compareKeys);
        // A different pivot, limit or swap order in KV::QuickSort can fail here although its
        // result is correctly sorted.
        EXPECT_TRUE(records == expected);
    }
}

TEST(Array, OrganPipeInputsAreSortedWithoutADeepPartition)
{
    // Without the depth limit this input takes one partition level per
    // element: 200000 levels of a quadratic sort.
    const std::vector<int> keys = organPipe(200000);
    std::vector<int> expected = keys;
    std::sort(expected.begin(), expected.end());

    std::vector<int> values = keys;
    KV::QuickSort(values.data(), static_cast<int>(values.size()));
    EXPECT_TRUE(values == expected);

    std::vector<KeyedRecord> records = keyedRecords(keys);
    KV::QuickSort(records.data(), static_cast<int>(records.size()), compareKeys);
    ASSERT_EQ(records.size(), keys.size());
    std::vector<int> serials;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Only the keys are compared, as the order among equal keys is left open for this input.
        EXPECT_EQ(records[i].key, expected[i]) << i;
        serials.push_back(records[i].serial);
    }
    // Every record is still there once.
    std::sort(serials.begin(), serials.end());
    for (int i = 0; i < static_cast<int>(serials.size()); ++i) {
        ASSERT_EQ(serials[static_cast<std::size_t>(i)], i);
    }
}

TEST(Array, IntegersSortLikeTheStandardSortOnEveryShape)
{
    std::vector<std::vector<int>> inputs(5);
    for (int i = 0; i < 50000; ++i) {
        // The products cover the whole range of int, negative values included.
        inputs[0].push_back(static_cast<int>(i * 2654435761U));
        inputs[1].push_back(i % 17);
        // Falls from 25000 to 1 and then rises from 25000 to 49999.
        inputs[2].push_back(i < 25000 ? 25000 - i : i);
        inputs[3].push_back(-i);
    }
    inputs[4] = organPipe(50001);
    for (const std::vector<int>& input : inputs) {
        std::vector<int> expected = input;
        std::sort(expected.begin(), expected.end());
        std::vector<int> values = input;
        KV::QuickSort(values.data(), static_cast<int>(values.size()));
        EXPECT_TRUE(values == expected);
    }
}

TEST(FastArray, InlineAreaAndHeap)
{
    KV::CFastArray<int, 10> a;
    EXPECT_EQ(a.BufferSize(), 10);
    for (int i = 0; i < 10; ++i) {
        a.Add(i);
    }
    EXPECT_TRUE(a.IsInline());
    // The eleventh element no longer fits in place, so the items move to the heap. The capacity
    // doubles here, from 10 to 20, unlike the growth rule of CArray, which would give 18.
    a.Add(10);
    EXPECT_FALSE(a.IsInline());
    EXPECT_EQ(a.BufferSize(), 20);
    // Eleven elements would not fit into ten places, so three go first; the remaining eight, 3 to
    // 10, can then return to the inline area.
    a.DeleteAt(0, 3);
    a.SetBufferSize(10);
    EXPECT_TRUE(a.IsInline());
    EXPECT_EQ(a.BufferSize(), 10);
    ASSERT_EQ(a.Size(), 8);
    EXPECT_EQ(a[0], 3);
    EXPECT_EQ(a[7], 10);

    KV::CFastArray<unsigned, 1> words;
    words.Add(1);
    words.Add(2);
    EXPECT_EQ(words.BufferSize(), 2);
}

struct Owned {
    static inline int deleted = 0;
    ~Owned() { ++deleted; }
};

TEST(PointerArray, DeleteAtDeletesObjectsAndChecksRange)
{
    Owned::deleted = 0;
    KV::CPointerArray<Owned> a;
    a.Add(new Owned);
    a.Add(new Owned);
    a.Add(new Owned);
    // Index 2 exists, but two elements from there would pass the end of three. The range is
    // checked before anything is deleted, so the counter stays at zero.
    EXPECT_THROW(a.DeleteAt(2, 2), KV::CInternalException);
    EXPECT_EQ(Owned::deleted, 0);
    a.DeleteAt(1, 2);
    EXPECT_EQ(Owned::deleted, 2);
    EXPECT_EQ(a.Size(), 1);
    {
        KV::CPointerArray<Owned> b;
        b.Add(new Owned);
    }
    // The array b deleted its one object at the end of its scope; a still holds one, which is why
    // the count is 3 and not 4.
    EXPECT_EQ(Owned::deleted, 3);
}

TEST(Array, OffsetRects)
{
    CArray<KV::CRect> rects;
    rects.Add(KV::CRect(0, 0, 10, 10));
    rects.Add(KV::CRect(5, 5, 6, 7));
    // The point is added to both corners: x values gain 2 and y values lose 3, so 5, 5, 6, 7
    // becomes 7, 2, 8, 4.
    KV::OffsetRects(KV::CPoint(2, -3), rects);
    EXPECT_EQ(rects[0], KV::CRect(2, -3, 12, 7));
    EXPECT_EQ(rects[1], KV::CRect(7, 2, 8, 4));
}

// Items in place and in the array alike: in order, each held once (a list
// that kept copies in place after moving them out held references nobody
// could release), copies apart, a moved-from list empty.
TEST(FewItems, KeepOrderAndHoldEachItemOnceAcrossTheMoveToTheArray)
{
    std::vector<std::shared_ptr<int>> made;
    for (int i = 0; i < 5; ++i) {
        made.push_back(std::make_shared<int>(i));
    }
    // Totals up to 2 stay in place, 3 is the first that moves to the array, and 0 covers the empty
    // list.
    for (int total = 0; total <= 5; ++total) {
        SCOPED_TRACE(total);
        KV::CFewItems<std::shared_ptr<int>, 2> items;
        for (int i = 0; i < total; ++i) {
            items.Add(made[static_cast<std::size_t>(i)]);
        }
        ASSERT_EQ(items.Size(), total);
        EXPECT_EQ(items.IsEmpty(), total == 0);
        int expected = 0;
        for (const std::shared_ptr<int>& item : items) {
            EXPECT_EQ(*item, expected++);
        }
        EXPECT_EQ(expected, total);
        for (int i = 0; i < 5; ++i) {
            // One reference belongs to made and one to the list. A leftover in the in-place area
            // would show as 3.
            EXPECT_EQ(made[static_cast<std::size_t>(i)].use_count(), i < total ? 2 : 1) << i;
        }

        KV::CFewItems<std::shared_ptr<int>, 2> copy = items;
        copy.Add(std::make_shared<int>(9));
        EXPECT_EQ(items.Size(), total);
        EXPECT_EQ(*copy.Last(), 9);
        // Assigning an empty list drops the copy's references; otherwise the counts of 2 expected
        // after the move would be 3.
        copy = KV::CFewItems<std::shared_ptr<int>, 2>();

        KV::CFewItems<std::shared_ptr<int>, 2> moved = std::move(items);
        EXPECT_TRUE(items.IsEmpty()); // NOLINT(bugprone-use-after-move): moved-from lists are empty
        ASSERT_EQ(moved.Size(), total);
        for (int i = 0; i < total; ++i) {
            EXPECT_EQ(*moved[i], i);
            EXPECT_EQ(made[static_cast<std::size_t>(i)].use_count(), 2) << i;
        }
        moved.RemoveAll();
        EXPECT_TRUE(moved.IsEmpty());
        // With the references back to one, the next total starts from the same state.
        for (const std::shared_ptr<int>& item : made) {
            EXPECT_EQ(item.use_count(), 1);
        }
    }
}

} // namespace
