#pragma once
// Where a page's presentations reach, in a grid of square cells, so that a
// repaint finds the presentations whose drawing may meet its clip box without
// walking the whole page.
//
// Each presentation is placed with one rectangle (device pixels) and listed
// in every cell the rectangle covers; moving or removing it touches only
// those cells. A rectangle of more cells than a page holds at any zoom (a
// block far larger than the page) is kept aside and tried by every query. A query answers each presentation meeting the area once, in no
// particular order. The grid neither owns nor reads its presentations.
#include "kv/Geometry.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class CBoxPresentation;

class CPresentationGrid {
public:
    // Empties the grid; the cells become cellSize pixels wide (at least 1).
    void Reset(int cellSize);
    // Places the presentation with the rectangle, instead of where it stood;
    // an empty rectangle takes it out.
    void Place(CBoxPresentation* presentation, const KV::CRect& extent);
    void Remove(const CBoxPresentation* presentation);
    bool IsPlaced(const CBoxPresentation* presentation) const { return placed.count(presentation) != 0; }
    // Appends every presentation whose rectangle has a non-empty intersection
    // with the area, once each.
    void Collect(const KV::CRect& area, std::vector<CBoxPresentation*>& out) const;

private:
    struct Entry {
        CBoxPresentation* presentation;
        KV::CRect extent;
    };
    struct Span {
        int left, top, right, bottom; // cells, inclusive
    };
    Span spanOf(const KV::CRect& extent) const;
    int cellOf(int value) const;
    static std::uint64_t keyOf(int column, int row);
    static bool isOversized(const Span& span);

    static constexpr long long MaxCells = 4096;

    int cell = 256;
    std::unordered_map<std::uint64_t, std::vector<Entry>> cells;
    std::vector<Entry> oversized;
    std::unordered_map<const CBoxPresentation*, KV::CRect> placed;
};
