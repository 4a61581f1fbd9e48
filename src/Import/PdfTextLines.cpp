// Pieces of text joined into the texts of their lines: see PdfTextLines.h.
#include "Import/PdfTextLines.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace Import {

namespace {

// Rules are kept by the bands of the page they cross, this many dots high.
constexpr int RuleBand = 128;

std::int64_t FloorDiv(std::int64_t value, std::int64_t cell)
{
    return value >= 0 ? value / cell : -((-value + cell - 1) / cell);
}

// The pieces' groups: a union of pieces with the rectangle they cover.
class CGroups {
public:
    explicit CGroups(const std::vector<CTextPiece>& pieces)
    {
        parent.resize(pieces.size());
        rects.resize(pieces.size());
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            parent[i] = static_cast<int>(i);
            rects[i] = pieces[i].rect;
        }
    }

    int Find(int piece)
    {
        int root = piece;
        while (parent[static_cast<std::size_t>(root)] != root) {
            root = parent[static_cast<std::size_t>(root)];
        }
        while (parent[static_cast<std::size_t>(piece)] != root) {
            const int next = parent[static_cast<std::size_t>(piece)];
            parent[static_cast<std::size_t>(piece)] = root;
            piece = next;
        }
        return root;
    }

    // Joins the groups of two roots; the root of the earlier piece stays.
    int Join(int a, int b)
    {
        if (b < a) {
            std::swap(a, b);
        }
        parent[static_cast<std::size_t>(b)] = a;
        KV::CRect& joined = rects[static_cast<std::size_t>(a)];
        joined.UnionRect(joined, rects[static_cast<std::size_t>(b)]);
        return a;
    }

    const KV::CRect& Rect(int root) const { return rects[static_cast<std::size_t>(root)]; }

private:
    std::vector<int> parent;
    std::vector<KV::CRect> rects;
};

// Where a piece's ends are looked for: a cell of its middle height and of
// one end, for its style. The cells are as large as the style's tolerance.
struct CEndCells {
    int tolerance; // how far the ends of two pieces may miss each other
    int height;    // a cell's height
    int width;     // a cell's width

    explicit CEndCells(int size)
        : tolerance(std::max(2, size / 8)), height(std::max(8, size / 2)), width(std::max(16, 2 * std::max(2, size / 8)))
    {
    }
};

std::uint64_t EndKey(int style, std::int64_t row, std::int64_t column)
{
    std::uint64_t key = static_cast<std::uint64_t>(static_cast<std::uint32_t>(style)) * 0x9E3779B97F4A7C15ull;
    key ^= static_cast<std::uint64_t>(row) * 0xC2B2AE3D27D4EB4Full + (key << 6) + (key >> 2);
    key ^= static_cast<std::uint64_t>(column) * 0x165667B19E3779F9ull + (key << 6) + (key >> 2);
    return key;
}

int Middle(const KV::CRect& rect)
{
    return static_cast<int>((static_cast<std::int64_t>(rect.top) + rect.bottom) / 2);
}

} // namespace

CVerticalRules::CVerticalRules(std::vector<CVerticalRule> given) : rules(std::move(given))
{
    for (int i = 0; i < static_cast<int>(rules.size()); ++i) {
        const CVerticalRule& rule = rules[static_cast<std::size_t>(i)];
        for (std::int64_t band = FloorDiv(rule.top, RuleBand); band <= FloorDiv(rule.bottom, RuleBand); ++band) {
            bands[band].push_back(i);
        }
    }
    for (auto& [band, indices] : bands) {
        std::sort(indices.begin(), indices.end(), [&](int a, int b) {
            return rules[static_cast<std::size_t>(a)].x < rules[static_cast<std::size_t>(b)].x;
        });
    }
}

bool CVerticalRules::Crosses(int from, int to, int y) const
{
    return !Between(from - 1, to + 1, y).empty();
}

std::vector<int> CVerticalRules::Between(int from, int to, int y) const
{
    std::vector<int> places;
    const auto found = bands.find(FloorDiv(y, RuleBand));
    if (found == bands.end()) {
        return places;
    }
    const std::vector<int>& indices = found->second;
    auto it = std::upper_bound(indices.begin(), indices.end(), from,
        [&](int value, int index) { return value < rules[static_cast<std::size_t>(index)].x; });
    for (; it != indices.end() && rules[static_cast<std::size_t>(*it)].x < to; ++it) {
        const CVerticalRule& rule = rules[static_cast<std::size_t>(*it)];
        if (rule.top <= y && y <= rule.bottom && (places.empty() || places.back() != rule.x)) {
            places.push_back(rule.x);
        }
    }
    return places;
}

std::vector<int> JoinTextPieces(const std::vector<CTextPiece>& pieces, const CVerticalRules& rules)
{
    CGroups groups(pieces);
    // The ends of the groups as they grow; an entry whose group has moved
    // its end since is passed over.
    std::unordered_multimap<std::uint64_t, int> leftEnds;
    std::unordered_multimap<std::uint64_t, int> rightEnds;
    const auto enter = [&](std::unordered_multimap<std::uint64_t, int>& ends, int root, int x) {
        const CTextPiece& piece = pieces[static_cast<std::size_t>(root)];
        const CEndCells cells(piece.size);
        const std::int64_t row = FloorDiv(Middle(groups.Rect(root)), cells.height);
        ends.emplace(EndKey(piece.style, row, FloorDiv(x, cells.width)), root);
    };
    // Whether the group `left` ends where the group `right` starts, on one
    // line, with no rule between them.
    const auto meet = [&](int left, int right, int tolerance) {
        const KV::CRect& a = groups.Rect(left);
        const KV::CRect& b = groups.Rect(right);
        if (std::abs(static_cast<std::int64_t>(b.left) - a.right) > tolerance) {
            return false;
        }
        const int top = std::max(a.top, b.top);
        const int bottom = std::min(a.bottom, b.bottom);
        if (2 * (static_cast<std::int64_t>(bottom) - top) < std::min(a.Height(), b.Height())) {
            return false;
        }
        return !rules.Crosses(std::min(a.right, b.left), std::max(a.right, b.left), (top + bottom) / 2);
    };
    // The group with an end near x on the piece's line, in the style, that
    // meets the piece's group on the side asked; -1 for none.
    const auto findEnd = [&](std::unordered_multimap<std::uint64_t, int>& ends, int root, int x, bool piecesRight) {
        const CTextPiece& piece = pieces[static_cast<std::size_t>(root)];
        const CEndCells cells(piece.size);
        const std::int64_t row = FloorDiv(Middle(groups.Rect(root)), cells.height);
        int found = -1;
        for (std::int64_t r = row - 1; r <= row + 1; ++r) {
            for (std::int64_t c = FloorDiv(static_cast<std::int64_t>(x) - cells.tolerance, cells.width);
                 c <= FloorDiv(static_cast<std::int64_t>(x) + cells.tolerance, cells.width); ++c) {
                const auto range = ends.equal_range(EndKey(piece.style, r, c));
                for (auto it = range.first; it != range.second; ++it) {
                    const int other = groups.Find(it->second);
                    if (other == root || pieces[static_cast<std::size_t>(other)].style != piece.style
                        || (found >= 0 && found <= other)) {
                        continue;
                    }
                    if (piecesRight ? meet(other, root, cells.tolerance) : meet(root, other, cells.tolerance)) {
                        found = other;
                    }
                }
            }
        }
        return found;
    };
    for (int i = 0; i < static_cast<int>(pieces.size()); ++i) {
        if (pieces[static_cast<std::size_t>(i)].rect.IsRectEmpty()) {
            continue;
        }
        int root = i;
        const int before = findEnd(rightEnds, root, pieces[static_cast<std::size_t>(i)].rect.left, true);
        if (before >= 0) {
            root = groups.Join(before, root);
        }
        const int after = findEnd(leftEnds, root, groups.Rect(root).right, false);
        if (after >= 0) {
            root = groups.Join(after, root);
        }
        enter(leftEnds, root, groups.Rect(root).left);
        enter(rightEnds, root, groups.Rect(root).right);
    }
    // Number the texts in the order of their first piece.
    std::vector<int> text(pieces.size(), -1);
    std::vector<int> numberOfRoot(pieces.size(), -1);
    int next = 0;
    for (int i = 0; i < static_cast<int>(pieces.size()); ++i) {
        const int root = groups.Find(i);
        int& number = numberOfRoot[static_cast<std::size_t>(root)];
        if (number < 0) {
            number = next++;
        }
        text[static_cast<std::size_t>(i)] = number;
    }
    return text;
}

} // namespace Import
