#pragma once
// Small helpers for the region tests: building regions from lists and showing
// them as text, so a failing comparison names the rectangles.
#include "Form/BaseRegion.h"

#include <initializer_list>
#include <string>

inline CRegion Region(std::initializer_list<KV::CRect> rects)
{
    CRegion region;
    for (const KV::CRect& r : rects) {
        region.Add(r);
    }
    return region;
}

inline std::string Str(const KV::CRect& r)
{
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
        std::to_string(r.bottom) + "}";
}

inline std::string Str(const CRegion& region)
{
    std::string text;
    for (const KV::CRect& r : region) {
        text += Str(r);
    }
    return text.empty() ? "(empty)" : text;
}
