#pragma once
// The geometry of laid-out clusters and runs as the text drawer reads it, in
// layout units. Private to the text drawer (TextDrawer.cpp, TextDrawerDraw.cpp).
//
// Boxes end at the baseline: the descent is not part of them.
#include "TextLayout/FormedText.h"

#include "kv/Geometry.h"
#include "kv/String.h"

namespace TextDrawerGeometry {

// The row's baseline under the cluster, moved up by the cluster's raising.
inline int Baseline(const CFormatRow& row, const CFormatCluster& cluster)
{
    return row.GetY() + row.GetAscentPart() - cluster.GetRaising();
}

// Left edge of the cluster on the row.
inline int Left(const CFormatRow& row, const CFormatCluster& cluster)
{
    return row.GetX() + cluster.GetX();
}

// The cluster's cell: its width over the row's height.
inline KV::CRect Cell(const CFormatRow& row, const CFormatCluster& cluster)
{
    const int left = Left(row, cluster);
    return KV::CRect(left, row.GetY(), left + cluster.GetWidth(), row.GetY() + row.GetHeight());
}

// The cluster's ink box: its width over the run's ascent above its baseline.
inline KV::CRect InkBox(const CFormatRow& row, const CFormatRun& run, const CFormatCluster& cluster)
{
    const int left = Left(row, cluster);
    const int baseline = Baseline(row, cluster);
    return KV::CRect(left, baseline - run.GetAscent(), left + cluster.GetWidth(), baseline);
}

// The run's box: from its first cluster, the run's width over its ascent. A
// run without clusters is an internal error.
KV::CRect RunBox(const CFormatRow& row, const CFormatRun& run);

// The characters of one cluster: from its index to the index of the cluster
// that follows it in the text (the next one to the right in a left-to-right
// run, to the left in a right-to-left one), or to the run's end.
KV::CUnicodeString ClusterChars(const CFormatRun& run, const CFormatCluster& cluster);

} // namespace TextDrawerGeometry
