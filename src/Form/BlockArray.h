#pragma once
// The blocks of a page in their order, kept with a gap of empty places where
// the last insertion or deletion happened. An insertion or deletion moves only
// the blocks between the gap and its place, so deleting or adding blocks one
// after another near one place (deleting every other block from the first or
// from the last, appending) costs the same per block however long the page
// is; a plain array moves every block behind the place each time.
#include "kv/Errors.h"
#include "kv/Object.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

template <class T>
class CGapArray {
public:
    using TItem = KV::CPtr<T>;

    CGapArray() = default;
    ~CGapArray() { DeleteAll(); }
    CGapArray(const CGapArray&) = delete;
    CGapArray& operator=(const CGapArray&) = delete;

    int Size() const { return static_cast<int>(items.size()) - gapLength; }
    bool IsEmpty() const { return Size() == 0; }

    TItem& operator[](int index) { return items[place(index)]; }
    const TItem& operator[](int index) const { return items[place(index)]; }

    void InsertAt(int index, TItem item)
    {
        KV_ASSERT(index >= 0 && index <= Size());
        if (gapLength == 0) {
            regrow(index);
        } else {
            moveGapTo(index);
        }
        items[static_cast<std::size_t>(gapStart)] = std::move(item);
        ++gapStart;
        --gapLength;
    }

    void DeleteAt(int index)
    {
        KV_ASSERT(index >= 0 && index < Size());
        moveGapTo(index);
        // The array is whole again before the item lets go of its block.
        const TItem gone = std::move(items[static_cast<std::size_t>(gapStart + gapLength)]);
        ++gapLength;
    }

    // Lets go of the blocks last to first, once the array is empty.
    void DeleteAll()
    {
        std::vector<TItem> gone;
        gone.swap(items);
        gapStart = 0;
        gapLength = 0;
        for (auto item = gone.rbegin(); item != gone.rend(); ++item) {
            *item = nullptr;
        }
    }

    class CConstIterator {
    public:
        CConstIterator(const CGapArray* array, int index) : array(array), index(index) {}
        const TItem& operator*() const { return (*array)[index]; }
        CConstIterator& operator++()
        {
            ++index;
            return *this;
        }
        bool operator!=(const CConstIterator& other) const { return index != other.index; }
        bool operator==(const CConstIterator& other) const { return index == other.index; }

    private:
        const CGapArray* array;
        int index;
    };

    CConstIterator begin() const { return CConstIterator(this, 0); }
    CConstIterator end() const { return CConstIterator(this, Size()); }

private:
    std::size_t place(int index) const
    {
        return static_cast<std::size_t>(index < gapStart ? index : index + gapLength);
    }

    // Moves the blocks between the gap and the index across the gap, so that
    // the gap starts at the index.
    void moveGapTo(int index)
    {
        const auto begin = items.begin();
        if (index < gapStart) {
            std::move_backward(begin + index, begin + gapStart, begin + gapStart + gapLength);
        } else if (index > gapStart) {
            std::move(begin + gapStart + gapLength, begin + index + gapLength, begin + gapStart);
        }
        gapStart = index;
    }

    // A larger array with the gap at the index: twice the blocks, at least 16.
    void regrow(int index)
    {
        const int count = Size();
        const int length = std::max(16, count);
        std::vector<TItem> grown(static_cast<std::size_t>(count + length));
        for (int i = 0; i < count; ++i) {
            grown[static_cast<std::size_t>(i < index ? i : i + length)] = std::move(items[place(i)]);
        }
        items.swap(grown);
        gapStart = index;
        gapLength = length;
    }

    // The moved-from places of the gap hold null.
    std::vector<TItem> items;
    int gapStart = 0;
    int gapLength = 0;
};
