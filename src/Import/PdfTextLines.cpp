// Pieces of text joined into the texts of their lines: see PdfTextLines.h.
#include "Import/PdfTextLines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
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

// The pieces' groups: a union of pieces with the rectangle they cover, its
// leftmost and rightmost piece, and whether one of them holds right-to-left
// text.
class CGroups {
public:
    explicit CGroups(const std::vector<CTextPiece>& pieces) : pieces(pieces)
    {
        const std::size_t count = pieces.size();
        parent.resize(count);
        rects.resize(count);
        leftmost.resize(count);
        rightmost.resize(count);
        rightToLeft.resize(count);
        characters.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            parent[i] = static_cast<int>(i);
            rects[i] = pieces[i].rect;
            leftmost[i] = static_cast<int>(i);
            rightmost[i] = static_cast<int>(i);
            rightToLeft[i] = pieces[i].rightToLeft ? 1 : 0;
            characters[i] = pieces[i].characters;
        }
    }

    int Find(int piece)
    {
        int root = piece;
        while (parent[at(root)] != root) {
            root = parent[at(root)];
        }
        while (parent[at(piece)] != root) {
            const int next = parent[at(piece)];
            parent[at(piece)] = root;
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
        parent[at(b)] = a;
        if (rects[at(b)].left < rects[at(a)].left) {
            leftmost[at(a)] = leftmost[at(b)];
        }
        if (rects[at(b)].right > rects[at(a)].right) {
            rightmost[at(a)] = rightmost[at(b)];
        }
        rects[at(a)].UnionRect(rects[at(a)], rects[at(b)]);
        rightToLeft[at(a)] = rightToLeft[at(a)] != 0 || rightToLeft[at(b)] != 0 ? 1 : 0;
        characters[at(a)] += characters[at(b)];
        return a;
    }

    const KV::CRect& Rect(int root) const { return rects[at(root)]; }
    bool RightToLeft(int root) const { return rightToLeft[at(root)] != 0; }
    int Characters(int root) const { return characters[at(root)]; }
    const CTextPiece& Leftmost(int root) const { return pieces[at(leftmost[at(root)])]; }
    const CTextPiece& Rightmost(int root) const { return pieces[at(rightmost[at(root)])]; }

private:
    static std::size_t at(int index) { return static_cast<std::size_t>(index); }

    const std::vector<CTextPiece>& pieces;
    std::vector<int> parent;
    std::vector<KV::CRect> rects;
    std::vector<int> leftmost;
    std::vector<int> rightmost;
    std::vector<char> rightToLeft;
    std::vector<int> characters;
};

// How far the ends of two pieces of the size may miss each other: less than
// half a space, about an eighth of the size.
int EndTolerance(double size)
{
    return std::max(2, static_cast<int>(size / 8));
}

// Sizes fall into classes, each 8/7 times the one below it: two sizes an
// eighth apart or closer are of one class or of two neighbouring ones. The
// class is that of the rounded size, as the style holds it, so that pieces
// of one style are always of one class.
constexpr double SizeClassRatio = 8.0 / 7.0;

int SizeClass(double size)
{
    return static_cast<int>(std::floor(std::log(std::max(1.0, std::round(size))) / std::log(SizeClassRatio)));
}

// Whether the sizes are an eighth of the larger apart or closer.
bool CloseSizes(double a, double b)
{
    return 8 * std::abs(a - b) <= std::max(a, b);
}

// How far the end of the piece may fall short of a piece of another size
// right of it, beyond the tolerance: a writer that lays a line out at one
// size and draws a piece of it a little smaller (digits and Latin words of a
// right-to-left line in a simple font, say) places each piece where the
// layout put it, and the smaller piece ends short by its width times the
// sizes' difference.
int Shortfall(const CTextPiece& piece, const CTextPiece& next)
{
    if (next.size <= piece.size || !CloseSizes(piece.size, next.size)) {
        return 0;
    }
    return static_cast<int>(std::ceil(piece.rect.Width() * (next.size - piece.size) / piece.size));
}

// The most a piece of close size can fall short (sizes 8/7 apart).
int LargestShortfall(const CTextPiece& piece)
{
    return static_cast<int>(std::ceil(piece.rect.Width() / 7.0));
}

// Where the ends of pieces of a size class are looked for: a cell of their
// middle height and of one end, for their weight, slant and colour. The
// cells are as large as the tolerance of the class's largest size.
struct CEndCells {
    int sizeClass;
    int height; // a cell's height
    int width;  // a cell's width

    explicit CEndCells(int sizeClass) : sizeClass(sizeClass)
    {
        const double size = std::pow(SizeClassRatio, sizeClass + 1);
        height = std::max(8, static_cast<int>(size / 2));
        width = std::max(16, 2 * EndTolerance(size));
    }
};

std::uint64_t EndKey(int style, int sizeClass, std::int64_t row, std::int64_t column)
{
    std::uint64_t key = static_cast<std::uint64_t>(static_cast<std::uint32_t>(style)) * 0x9E3779B97F4A7C15ull;
    key ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(sizeClass)) * 0xD6E8FEB86659FD93ull + (key << 6)
        + (key >> 2);
    key ^= static_cast<std::uint64_t>(row) * 0xC2B2AE3D27D4EB4Full + (key << 6) + (key >> 2);
    key ^= static_cast<std::uint64_t>(column) * 0x165667B19E3779F9ull + (key << 6) + (key >> 2);
    return key;
}

// The gap, in sizes, under which letters of two styles stand in one word,
// and the size classes their ends are kept in (of the size as drawn, so that
// sizes an eighth apart are of one class or two neighbouring ones).
constexpr double TouchGap = 0.03;

int TouchClass(double size)
{
    return static_cast<int>(std::floor(std::log(std::max(1.0, size)) / std::log(SizeClassRatio)));
}

// How far apart, in sizes, the cells of a run of cells may stand (a title
// spread over a barcode's width), and two lone characters that join without
// a run to show their pitch (a number of two digits in two cells).
constexpr double CellRunGapLimit = 3;
constexpr double CellPairGapLimit = 1;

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

namespace {

// The pieces joined into texts, step by step (see JoinTextPieces below): the
// groups of pieces as they grow, and the count of kept ends looked at.
class CTextJoiner {
public:
    CTextJoiner(const std::vector<CTextPiece>& pieces, const CVerticalRules& rules)
        : pieces(pieces), rules(rules), groups(pieces),
          // Only pages with right-to-left text join pieces of different
          // sizes, and only they look for ends beyond a shortfall and in the
          // size classes around their own: two each way, as rounding may set
          // two sizes an eighth apart two classes apart.
          anyRightToLeft(std::any_of(pieces.begin(), pieces.end(), [](const CTextPiece& piece) { return piece.rightToLeft; })),
          classSpread(anyRightToLeft ? 2 : 0)
    {
    }

    void JoinMeetingEnds();
    void JoinMarks();
    void JoinCellRuns();
    // The group of each piece, by the piece it is rooted at.
    int RootOf(int piece) { return groups.Find(piece); }
    std::size_t Examined() const { return looked; }

private:
    // The ends of the groups as they grow, in the cells of their root's size
    // class; an entry whose group has moved its end since is passed over. A
    // right end also stands in the cells as far as it may fall short. Every
    // end is kept by its whole style. On pages with right-to-left text, where
    // pieces of other families and sizes join a group holding such text, an
    // end is kept by weight, slant and colour too: among all ends, for a
    // right-to-left group to look in, and among the ends of right-to-left
    // groups, for any other to look in. So pieces of many fonts drawn at one
    // spot do not each walk the ends of all the others, on any page.
    struct CEnds {
        std::unordered_multimap<std::uint64_t, int> strict;
        std::unordered_multimap<std::uint64_t, int> looseAll;
        std::unordered_multimap<std::uint64_t, int> looseRightToLeft;
    };
    // The ends last entered for a root, where its group then stood, and
    // whether it held right-to-left text.
    struct CEntered {
        int from = 0;
        int to = -1;
        int middle = 0;
        bool rightToLeft = false;
        bool operator==(const CEntered&) const = default;
    };

    const CTextPiece& piece(int index) const { return pieces[static_cast<std::size_t>(index)]; }

    void enterIn(std::unordered_multimap<std::uint64_t, int>& ends, int style, int sizeClass, int root, int from, int to);
    void enter(CEnds& ends, int root, int from, int to);
    bool kindred(int a, int b);
    bool oneLine(const KV::CRect& a, const KV::CRect& b) const;
    bool meet(int left, int right, int tolerance);
    template <class F>
    void walk(const std::unordered_multimap<std::uint64_t, int>& ends, int style, int spread, int root, int from,
        int to, const F& visit);
    int findEnd(CEnds& ends, int root, int from, int to, bool piecesRight);
    static double touchGap(double size) { return std::max(1.0, TouchGap * size); }
    int advanceLeft(int root) const;
    int advanceRight(int root) const;
    bool touch(int left, int right);
    void enterTouch(std::unordered_map<std::uint64_t, int>& ends, int root, int x);
    int findTouch(const std::unordered_map<std::uint64_t, int>& ends, int root, double from, double to, bool piecesRight);
    int joinBefore(int root);
    int joinAfter(int root);
    void enterEnds(int root);
    bool narrow(int root);
    int findTextAround(const CEnds& spans, int mark);

    const std::vector<CTextPiece>& pieces;
    const CVerticalRules& rules;
    CGroups groups;
    const bool anyRightToLeft;
    const int classSpread;
    std::size_t looked = 0;
    CEnds leftEnds;
    CEnds rightEnds;
    // The ends of touching letters (see touch), one to a cell.
    std::unordered_map<std::uint64_t, int> touchLefts;
    std::unordered_map<std::uint64_t, int> touchRights;
    std::vector<CEntered> leftEntered;
    std::vector<CEntered> rightEntered;
};

void CTextJoiner::enterIn(
    std::unordered_multimap<std::uint64_t, int>& ends, int style, int sizeClass, int root, int from, int to)
{
    const CEndCells cells(sizeClass);
    const std::int64_t row = FloorDiv(Middle(groups.Rect(root)), cells.height);
    for (std::int64_t c = FloorDiv(from, cells.width); c <= FloorDiv(to, cells.width); ++c) {
        ends.emplace(EndKey(style, cells.sizeClass, row, c), root);
    }
}

void CTextJoiner::enter(CEnds& ends, int root, int from, int to)
{
    const CTextPiece& first = piece(root);
    const int sizeClass = SizeClass(first.size);
    enterIn(ends.strict, first.style, sizeClass, root, from, to);
    if (anyRightToLeft) {
        enterIn(ends.looseAll, first.looseStyle, sizeClass, root, from, to);
        if (groups.RightToLeft(root)) {
            enterIn(ends.looseRightToLeft, first.looseStyle, sizeClass, root, from, to);
        }
    }
}

// Whether the groups of two roots may make one text: pieces of one style,
// or, where either holds right-to-left text, of one weight, slant and colour
// and close sizes. A group has the style of its root, its first piece.
bool CTextJoiner::kindred(int a, int b)
{
    const CTextPiece& first = piece(a);
    const CTextPiece& second = piece(b);
    if (first.style == second.style) {
        return true;
    }
    return first.looseStyle == second.looseStyle && CloseSizes(first.size, second.size)
        && (groups.RightToLeft(a) || groups.RightToLeft(b));
}

// Whether two rectangles stand on one line, with no rule between the right
// of the first and the left of the second.
bool CTextJoiner::oneLine(const KV::CRect& a, const KV::CRect& b) const
{
    const int top = std::max(a.top, b.top);
    const int bottom = std::min(a.bottom, b.bottom);
    if (2 * (static_cast<std::int64_t>(bottom) - top) < std::min(a.Height(), b.Height())) {
        return false;
    }
    return !rules.Crosses(std::min(a.right, b.left), std::max(a.right, b.left), (top + bottom) / 2);
}

// Whether the group `left` ends where the group `right` starts, on one line,
// with no rule between them.
bool CTextJoiner::meet(int left, int right, int tolerance)
{
    const KV::CRect& a = groups.Rect(left);
    const KV::CRect& b = groups.Rect(right);
    const std::int64_t gap = static_cast<std::int64_t>(b.left) - a.right;
    if (gap < -tolerance || gap > tolerance + Shortfall(groups.Rightmost(left), groups.Leftmost(right))) {
        return false;
    }
    return oneLine(a, b);
}

// Walks the ends kept under the style from `from` to `to` on the line of the
// root's group, in the size classes around the root's.
template <class F>
void CTextJoiner::walk(const std::unordered_multimap<std::uint64_t, int>& ends, int style, int spread, int root,
    int from, int to, const F& visit)
{
    const CTextPiece& first = piece(root);
    const int tolerance = EndTolerance(first.size);
    const int sizeClass = SizeClass(first.size);
    for (int k = sizeClass - spread; k <= sizeClass + spread; ++k) {
        const CEndCells cells(k);
        const std::int64_t row = FloorDiv(Middle(groups.Rect(root)), cells.height);
        for (std::int64_t r = row - 1; r <= row + 1; ++r) {
            for (std::int64_t c = FloorDiv(static_cast<std::int64_t>(from) - tolerance, cells.width);
                 c <= FloorDiv(static_cast<std::int64_t>(to) + tolerance, cells.width); ++c) {
                const auto range = ends.equal_range(EndKey(style, k, r, c));
                for (auto it = range.first; it != range.second; ++it) {
                    ++looked;
                    visit(it->second);
                }
            }
        }
    }
}

// The group with an end from `from` to `to` on the line of the root's group,
// kindred to it, that meets it on the side asked; -1 for none.
int CTextJoiner::findEnd(CEnds& ends, int root, int from, int to, bool piecesRight)
{
    const CTextPiece& first = piece(root);
    const int tolerance = EndTolerance(first.size);
    int found = -1;
    const auto visit = [&](int entry) {
        const int other = groups.Find(entry);
        if (other == root || (found >= 0 && found <= other) || !kindred(other, root)) {
            return;
        }
        if (piecesRight ? meet(other, root, tolerance) : meet(root, other, tolerance)) {
            found = other;
        }
    };
    walk(ends.strict, first.style, 0, root, from, to, visit);
    if (anyRightToLeft) {
        walk(groups.RightToLeft(root) ? ends.looseAll : ends.looseRightToLeft, first.looseStyle, classSpread, root,
            from, to, visit);
    }
    return found;
}

int CTextJoiner::advanceLeft(int root) const
{
    const CTextPiece& first = groups.Leftmost(root);
    return first.advance.IsRectEmpty() ? first.rect.left : first.advance.left;
}

int CTextJoiner::advanceRight(int root) const
{
    const CTextPiece& last = groups.Rightmost(root);
    return last.advance.IsRectEmpty() ? last.rect.right : last.advance.right;
}

// Pieces of other styles whose letters touch stand in one word, as a reader
// of the page's text takes them (pdftotext sets no space where letters stand
// closer than 3 % of the size): a Greek letter in a symbol font and the Latin
// letter after it in an equation, say. They join when of one colour and
// close sizes, on one line with no rule between, the one after the other
// (further right at both ends), where the advances of their glyphs meet
// closer than that gap: the glyphs of a font sheared to slant lean over the
// next, a space's width or none before it. Their ends are kept one to a
// cell, the last entered holding it: two ends of other styles seldom share a
// cell of a line, and pieces of many fonts drawn at one spot cost the same
// per piece however many there are.
bool CTextJoiner::touch(int left, int right)
{
    const CTextPiece& first = piece(left);
    const CTextPiece& second = piece(right);
    if (first.colour != second.colour || !CloseSizes(first.size, second.size)) {
        return false;
    }
    if (advanceLeft(left) >= advanceLeft(right) || advanceRight(left) >= advanceRight(right)) {
        return false;
    }
    const double size = std::max(first.size, second.size);
    const double gap = static_cast<double>(static_cast<std::int64_t>(advanceLeft(right)) - advanceRight(left));
    return gap <= touchGap(size) && -gap <= EndTolerance(size) && oneLine(groups.Rect(left), groups.Rect(right));
}

void CTextJoiner::enterTouch(std::unordered_map<std::uint64_t, int>& ends, int root, int x)
{
    const CTextPiece& first = piece(root);
    const CEndCells cells(TouchClass(first.size));
    ends[EndKey(first.colour, cells.sizeClass, FloorDiv(Middle(groups.Rect(root)), cells.height),
        FloorDiv(x, cells.width))] = root;
}

// The group with an end kept from `from` to `to` on the line of the root's
// group that touches it on the side asked; -1 for none.
int CTextJoiner::findTouch(
    const std::unordered_map<std::uint64_t, int>& ends, int root, double from, double to, bool piecesRight)
{
    const CTextPiece& first = piece(root);
    const int sizeClass = TouchClass(first.size);
    int found = -1;
    for (int k = sizeClass - 1; k <= sizeClass + 1; ++k) {
        const CEndCells cells(k);
        const std::int64_t row = FloorDiv(Middle(groups.Rect(root)), cells.height);
        for (std::int64_t r = row - 1; r <= row + 1; ++r) {
            for (std::int64_t c = FloorDiv(static_cast<std::int64_t>(std::floor(from)), cells.width);
                 c <= FloorDiv(static_cast<std::int64_t>(std::ceil(to)), cells.width); ++c) {
                const auto it = ends.find(EndKey(first.colour, k, r, c));
                if (it == ends.end()) {
                    continue;
                }
                ++looked;
                const int other = groups.Find(it->second);
                if (other == root || (found >= 0 && found <= other)) {
                    continue;
                }
                if (piecesRight ? touch(other, root) : touch(root, other)) {
                    found = other;
                }
            }
        }
    }
    return found;
}

// The piece's group joined with the group it continues, whose end meets its
// left end or whose letters its first letter touches; the root after.
int CTextJoiner::joinBefore(int root)
{
    const CTextPiece& first = piece(root);
    const int left = first.rect.left;
    int before = findEnd(rightEnds, root, left, left, true);
    if (before < 0) {
        const int start = advanceLeft(root);
        before = findTouch(touchRights, root, start - touchGap(first.size), start + EndTolerance(first.size), true);
    }
    return before >= 0 ? groups.Join(before, root) : root;
}

// The group joined with the group that continues it, whose end meets its
// right end (as far as a piece of its may fall short) or whose letters touch
// its last letter; the root after.
int CTextJoiner::joinAfter(int root)
{
    const int right = groups.Rect(root).right;
    const int reach = anyRightToLeft ? LargestShortfall(groups.Rightmost(root)) : 0;
    int after = findEnd(leftEnds, root, right, right + reach, false);
    if (after < 0) {
        const double size = piece(root).size;
        const int end = advanceRight(root);
        after = findTouch(touchLefts, root, end - EndTolerance(size), end + touchGap(size), false);
    }
    return after >= 0 ? groups.Join(after, root) : root;
}

// Enters the group's ends where they moved, or where the group came to hold
// right-to-left text: a line drawn a glyph at a time keeps its left end, and
// entering it for every glyph would make each look-up there walk the whole
// line.
void CTextJoiner::enterEnds(int root)
{
    const KV::CRect& rect = groups.Rect(root);
    const bool rightToLeft = groups.RightToLeft(root);
    const CEntered leftEnd{rect.left, rect.left, Middle(rect), rightToLeft};
    const CEntered rightEnd{rect.right, rect.right + (anyRightToLeft ? LargestShortfall(groups.Rightmost(root)) : 0),
        Middle(rect), rightToLeft};
    CEntered& leftWas = leftEntered[static_cast<std::size_t>(root)];
    if (!(leftWas == leftEnd)) {
        enter(leftEnds, root, leftEnd.from, leftEnd.to);
        enterTouch(touchLefts, root, advanceLeft(root));
        leftWas = leftEnd;
    }
    CEntered& rightWas = rightEntered[static_cast<std::size_t>(root)];
    if (!(rightWas == rightEnd)) {
        enter(rightEnds, root, rightEnd.from, rightEnd.to);
        enterTouch(touchRights, root, advanceRight(root));
        rightWas = rightEnd;
    }
}

// Pieces whose ends meet, or whose letters touch, join: each piece in turn
// continues the group whose end meets its left end, then is continued by the
// group whose end meets its right end.
void CTextJoiner::JoinMeetingEnds()
{
    leftEntered.assign(pieces.size(), CEntered());
    rightEntered.assign(pieces.size(), CEntered());
    for (int i = 0; i < static_cast<int>(pieces.size()); ++i) {
        if (piece(i).rect.IsRectEmpty()) {
            continue;
        }
        enterEnds(joinAfter(joinBefore(i)));
    }
}

// A group no wider than the tolerance of its size: a mark.
bool CTextJoiner::narrow(int root)
{
    return groups.Rect(root).Width() <= EndTolerance(piece(root).size);
}

// The group of the mark's line, kindred to it, within which the mark lies
// (its middle looked up in the cells of the groups' spans); -1 for none.
int CTextJoiner::findTextAround(const CEnds& spans, int mark)
{
    const CTextPiece& first = piece(mark);
    const KV::CRect rect = groups.Rect(mark);
    const int tolerance = EndTolerance(first.size);
    const int sizeClass = SizeClass(first.size);
    int found = -1;
    const auto look = [&](const std::unordered_multimap<std::uint64_t, int>& ends, int style, int spread) {
        for (int k = sizeClass - spread; k <= sizeClass + spread; ++k) {
            const CEndCells cells(k);
            const std::int64_t row = FloorDiv(Middle(rect), cells.height);
            const std::int64_t column = FloorDiv((static_cast<std::int64_t>(rect.left) + rect.right) / 2, cells.width);
            for (std::int64_t r = row - 1; r <= row + 1; ++r) {
                const auto range = ends.equal_range(EndKey(style, k, r, column));
                for (auto it = range.first; it != range.second; ++it) {
                    ++looked;
                    const int other = groups.Find(it->second);
                    if (other == mark || (found >= 0 && found <= other) || !kindred(other, mark)) {
                        continue;
                    }
                    const KV::CRect& letters = groups.Rect(other);
                    const int top = std::max(rect.top, letters.top);
                    const int bottom = std::min(rect.bottom, letters.bottom);
                    if (letters.left - tolerance <= rect.left && rect.right <= letters.right + tolerance
                        && 2 * (static_cast<std::int64_t>(bottom) - top) >= std::min(rect.Height(), letters.Height())) {
                        found = other;
                    }
                }
            }
        }
    };
    look(spans.strict, first.style, 0);
    if (anyRightToLeft) {
        look(groups.RightToLeft(mark) ? spans.looseAll : spans.looseRightToLeft, first.looseStyle, classSpread);
    }
    return found;
}

// A mark drawn over its letter apart from it (a group no wider than the
// tolerance, such as the glyph a cluster's actual text stands on) that lies
// within a group of its line belongs to it: it meets none of its ends. The
// groups are looked up by the cells their width covers.
void CTextJoiner::JoinMarks()
{
    CEnds spans;
    for (int i = 0; i < static_cast<int>(pieces.size()); ++i) {
        if (groups.Find(i) == i && !groups.Rect(i).IsRectEmpty() && !narrow(i)) {
            enter(spans, i, groups.Rect(i).left, groups.Rect(i).right);
        }
    }
    for (int i = 0; i < static_cast<int>(pieces.size()); ++i) {
        if (groups.Find(i) != i || groups.Rect(i).IsRectEmpty() || !narrow(i)) {
            continue;
        }
        const int found = findTextAround(spans, i);
        if (found >= 0) {
            groups.Join(found, i);
        }
    }
}

// Characters drawn one at a time, each in a cell of its own (the digits under
// a barcode, a title spread over a width, letters in the cells of a field),
// stand further apart than the ends of a text's pieces may. Lone characters
// of one style on one line (each a text so far) whose places repeat at one
// pitch make one text per run of cells, as the page shows them: a character
// set apart at another pitch (the first digit of an EAN-13 code) or a wider
// step (the middle guard) ends a run. Two lone characters with no run beside
// them join when they stand closer. Sorted by line and place, so the cost
// stays flat per piece.
void CTextJoiner::JoinCellRuns()
{
    std::vector<int> lone;
    for (int i = 0; i < static_cast<int>(pieces.size()); ++i) {
        if (groups.Find(i) == i && !groups.Rect(i).IsRectEmpty() && groups.Characters(i) == 1) {
            lone.push_back(i);
        }
    }
    const auto centre2 = [&](int root) {
        return static_cast<std::int64_t>(groups.Rect(root).left) + groups.Rect(root).right;
    };
    std::sort(lone.begin(), lone.end(), [&](int a, int b) {
        const KV::CRect& x = groups.Rect(a);
        const KV::CRect& y = groups.Rect(b);
        const int styleA = piece(a).style;
        const int styleB = piece(b).style;
        if (styleA != styleB || x.top != y.top || x.bottom != y.bottom) {
            return std::tie(styleA, x.top, x.bottom) < std::tie(styleB, y.top, y.bottom);
        }
        return centre2(a) < centre2(b);
    });
    // The step from each lone character to the next on its line, in twice
    // the dots between their centres; 0 where they may not join. A rule
    // between them does not part a run of cells (cells are drawn with rules
    // between them, and a barcode's bars stand behind its draft marking),
    // but it parts a pair.
    std::vector<std::int64_t> steps(lone.size(), 0);
    std::vector<char> ruled(lone.size(), 0);
    for (std::size_t k = 0; k + 1 < lone.size(); ++k) {
        const int a = lone[k];
        const int b = lone[k + 1];
        const KV::CRect& left = groups.Rect(a);
        const KV::CRect& right = groups.Rect(b);
        if (piece(a).style != piece(b).style || left.top != right.top || left.bottom != right.bottom) {
            continue;
        }
        const std::int64_t gap = static_cast<std::int64_t>(right.left) - left.right;
        if (gap < 0 || static_cast<double>(gap) > CellRunGapLimit * piece(a).size) {
            continue;
        }
        steps[k] = centre2(b) - centre2(a);
        ruled[k] = rules.Crosses(left.right, right.left, Middle(left)) ? 1 : 0;
    }
    std::vector<char> claimed(lone.size(), 0);
    const auto joinLone = [&](std::size_t from, std::size_t to) {
        int root = groups.Find(lone[from]);
        claimed[from] = 1;
        for (std::size_t k = from + 1; k <= to; ++k) {
            root = groups.Join(root, groups.Find(lone[k]));
            claimed[k] = 1;
        }
    };
    // Runs of two steps or more at one pitch first, then pairs.
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t k = 0; k < steps.size();) {
        if (steps[k] == 0) {
            ++k;
            continue;
        }
        const std::int64_t slack = 2 * EndTolerance(piece(lone[k]).size);
        std::size_t end = k + 1;
        while (end < steps.size() && steps[end] != 0 && std::abs(steps[end] - steps[k]) <= slack) {
            ++end;
        }
        if (end - k >= 2) {
            joinLone(k, end);
        } else {
            pairs.emplace_back(k, k + 1);
        }
        k = end;
    }
    for (const auto& [a, b] : pairs) {
        const KV::CRect& left = groups.Rect(groups.Find(lone[a]));
        const KV::CRect& right = groups.Rect(groups.Find(lone[b]));
        if (claimed[a] == 0 && claimed[b] == 0 && ruled[a] == 0
            && static_cast<double>(right.left - left.right) <= CellPairGapLimit * piece(lone[a]).size) {
            joinLone(a, b);
        }
    }
}

// The pieces in the order the steps take them: by their place on the page
// (left to right, then top to bottom), then by what they hold. Each step
// joins into the group of the piece it took first, which the group's style
// and size then are, and the ends it meets first: taken as drawn, two fonts
// alternating on a line, or a mark of a third size in a right-to-left line,
// joined by the order a writer drew them in.
std::vector<int> PlaceOrder(const std::vector<CTextPiece>& pieces)
{
    std::vector<int> order(pieces.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<int>(i);
    }
    const auto key = [&](int index) {
        const CTextPiece& p = pieces[static_cast<std::size_t>(index)];
        return std::make_tuple(p.rect.left, p.rect.top, p.rect.right, p.rect.bottom, p.style, p.looseStyle, p.size,
            p.colour, p.rightToLeft, p.characters, p.advance.left, p.advance.top, p.advance.right, p.advance.bottom);
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
    return order;
}

} // namespace

std::vector<int> JoinTextPieces(const std::vector<CTextPiece>& pieces, const CVerticalRules& rules, std::size_t* examined)
{
    const std::vector<int> order = PlaceOrder(pieces);
    std::vector<CTextPiece> placed;
    placed.reserve(pieces.size());
    for (const int index : order) {
        placed.push_back(pieces[static_cast<std::size_t>(index)]);
    }
    CTextJoiner joiner(placed, rules);
    joiner.JoinMeetingEnds();
    joiner.JoinMarks();
    joiner.JoinCellRuns();
    if (examined != nullptr) {
        *examined = joiner.Examined();
    }
    // Number the texts in the order of their first piece as drawn.
    std::vector<int> rootOf(pieces.size(), -1);
    for (std::size_t k = 0; k < order.size(); ++k) {
        rootOf[static_cast<std::size_t>(order[k])] = joiner.RootOf(static_cast<int>(k));
    }
    std::vector<int> text(pieces.size(), -1);
    std::vector<int> numberOfRoot(pieces.size(), -1);
    int next = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        int& number = numberOfRoot[static_cast<std::size_t>(rootOf[i])];
        if (number < 0) {
            number = next++;
        }
        text[i] = number;
    }
    return text;
}

} // namespace Import
