// The grid of where a page's presentations reach.
#include "Layout/PresentationGrid.h"

#include <algorithm>

void CPresentationGrid::Reset(int cellSize)
{
    cell = std::max(cellSize, 1);
    cells.clear();
    oversized.clear();
    placed.clear();
}

int CPresentationGrid::cellOf(int value) const
{
    // Rounded towards minus infinity: blocks may lie left of or above the page.
    return value >= 0 ? value / cell : static_cast<int>(-((-static_cast<long long>(value) + cell - 1) / cell));
}

CPresentationGrid::Span CPresentationGrid::spanOf(const KV::CRect& extent) const
{
    return Span{cellOf(extent.left), cellOf(extent.top), cellOf(extent.right - 1), cellOf(extent.bottom - 1)};
}

bool CPresentationGrid::isOversized(const Span& span)
{
    const long long columns = static_cast<long long>(span.right) - span.left + 1;
    const long long rows = static_cast<long long>(span.bottom) - span.top + 1;
    return columns * rows > MaxCells;
}

std::uint64_t CPresentationGrid::keyOf(int column, int row)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(column)) << 32) |
        static_cast<std::uint32_t>(row);
}

void CPresentationGrid::Place(CBoxPresentation* presentation, const KV::CRect& extent)
{
    const auto found = placed.find(presentation);
    if (found != placed.end() && found->second == extent) {
        return;
    }
    Remove(presentation);
    if (extent.IsRectEmpty()) {
        return;
    }
    placed.emplace(presentation, extent);
    const Span span = spanOf(extent);
    if (isOversized(span)) {
        oversized.push_back(Entry{presentation, extent});
        return;
    }
    for (int row = span.top; row <= span.bottom; ++row) {
        for (int column = span.left; column <= span.right; ++column) {
            cells[keyOf(column, row)].push_back(Entry{presentation, extent});
        }
    }
}

void CPresentationGrid::Remove(const CBoxPresentation* presentation)
{
    const auto found = placed.find(presentation);
    if (found == placed.end()) {
        return;
    }
    const Span span = spanOf(found->second);
    placed.erase(found);
    if (isOversized(span)) {
        std::erase_if(oversized, [presentation](const Entry& e) { return e.presentation == presentation; });
        return;
    }
    for (int row = span.top; row <= span.bottom; ++row) {
        for (int column = span.left; column <= span.right; ++column) {
            const auto bucket = cells.find(keyOf(column, row));
            if (bucket == cells.end()) {
                continue;
            }
            std::vector<Entry>& entries = bucket->second;
            const auto at = std::find_if(
                entries.begin(), entries.end(), [presentation](const Entry& e) { return e.presentation == presentation; });
            if (at != entries.end()) {
                *at = entries.back();
                entries.pop_back();
            }
            if (entries.empty()) {
                cells.erase(bucket);
            }
        }
    }
}

void CPresentationGrid::Collect(const KV::CRect& area, std::vector<CBoxPresentation*>& out) const
{
    if (area.IsRectEmpty() || placed.empty()) {
        return;
    }
    for (const Entry& entry : oversized) {
        KV::CRect meet;
        if (meet.IntersectRect(entry.extent, area)) {
            out.push_back(entry.presentation);
        }
    }
    const Span span = spanOf(area);
    const auto collectCell = [&](int column, int row, const std::vector<Entry>& entries) {
        for (const Entry& entry : entries) {
            KV::CRect meet;
            if (!meet.IntersectRect(entry.extent, area)) {
                continue;
            }
            // Listed in every cell it covers: answered from the cell that
            // holds the top-left corner of the meeting only.
            if (cellOf(meet.left) == column && cellOf(meet.top) == row) {
                out.push_back(entry.presentation);
            }
        }
    };
    const long long asked = (static_cast<long long>(span.right) - span.left + 1) *
        (static_cast<long long>(span.bottom) - span.top + 1);
    if (asked > static_cast<long long>(cells.size())) {
        // An area of more cells than are filled: the filled ones are fewer.
        for (const auto& [key, entries] : cells) {
            const int column = static_cast<int>(static_cast<std::uint32_t>(key >> 32));
            const int row = static_cast<int>(static_cast<std::uint32_t>(key));
            if (column >= span.left && column <= span.right && row >= span.top && row <= span.bottom) {
                collectCell(column, row, entries);
            }
        }
        return;
    }
    for (int row = span.top; row <= span.bottom; ++row) {
        for (int column = span.left; column <= span.right; ++column) {
            const auto bucket = cells.find(keyOf(column, row));
            if (bucket != cells.end()) {
                collectCell(column, row, bucket->second);
            }
        }
    }
}
