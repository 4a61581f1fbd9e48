#pragma once
// The rows of laid-out text that the text drawer hands to the exporters: a row
// holds its runs from left to right, a run its shaping clusters. The Arabic
// shaper (ExportSupport/Tools/ArabicSupport.h) rewrites their texts before the
// PDF writer writes them.
//
// The text drawer lives above these utilities; it fills the rows and, where it
// needs more per run (the run's character format), derives its runs from
// CDrawRun. Every list owns its nodes: a row deletes its runs, a run its
// clusters.
#include "kv/Geometry.h"
#include "kv/List.h"
#include "kv/String.h"
#include "win/Windows.h"

#include <vector>

// A glyph as the page's shaping chose and placed it: its index in the run's
// face, and where its origin stands, in page units (fractions kept), across
// from the run's left edge and up from the cluster's baseline.
struct CDrawGlyph {
    unsigned Index = 0;
    double X = 0;
    double Rise = 0;
};

// One shaping cluster of a run: the characters shown as one unit.
class CDrawCluster : public KV::CListNode<CDrawCluster> {
public:
    virtual ~CDrawCluster() = default;

    KV::CUnicodeString Text;
    // The characters as typed, in reading order: Text may be rewritten for a
    // writer without shaping (ArabicSupport.h), these stay.
    KV::CUnicodeString Typed;
    // The cluster's glyphs in visual order, as the page draws them.
    std::vector<CDrawGlyph> Glyphs;
    // The baseline's height above the run's bottom edge (a raised or lowered
    // cluster), in page units.
    double Baseline = 0;
};

// A run of one direction and one format.
class CDrawRun : public KV::CListNode<CDrawRun> {
public:
    virtual ~CDrawRun() = default;

    KV::CUnicodeString Text;
    // The run's box in page coordinates.
    KV::CRect Rect;
    // The paragraph position of the run's first character: sorted by it, the
    // runs of a row stand in reading order.
    int LogicalStart = 0;
    // Set for a run laid out from right to left. Clusters always stand in the
    // list in visual order, left to right: in such a run the text's last
    // cluster comes first.
    bool RightToLeft = false;
    // Whether the run was laid out from right to left: kept when a writer
    // turns the run into visual order and clears RightToLeft.
    bool LaidRightToLeft = false;
    // The clusters' added spacing (character spacing) against the glyphs:
    // the sum of the clusters' spacing divided by the run's width less that
    // sum, both in the drawer's layout units; 0 when nothing is left.
    double AddedSpacingRatio = 0.0;
    KV::CList<CDrawCluster> Clusters;
    // The font the clusters' glyphs are of: the format's, or the face that
    // shaped a script the format's face lacks; and its em in page units (0
    // when the run's glyphs are not given: a text turned on its side).
    LOGFONTW GlyphFont{};
    double EmSize = 0;
};

// A laid-out row: the texts of its runs joined in visual order, and its runs.
class CDrawRow : public KV::CListNode<CDrawRow> {
public:
    virtual ~CDrawRow() = default;

    KV::CUnicodeString Text;
    KV::CList<CDrawRun> Runs;
};
