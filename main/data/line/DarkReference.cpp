/*
 * Holds a dark line and subtracts it pixel by pixel from the lines passed through Apply while
 * switched on.
 */
#include "main/data/line/DarkReference.h"

#include <algorithm>

void TDarkReference::Clear()
{
    FDark = {};
    FSubtracted = false;
}

bool TDarkReference::SetSubtracted(bool on)
{
    // Asking for subtraction without a dark counts as off, so it may report no change.
    on = on && Has();
    const bool changed = on != FSubtracted;
    FSubtracted = on;
    return changed;
}

void TDarkReference::Apply(const std::vector<double> &line, std::vector<double> &out) const
{
    out = line;
    if (!FSubtracted)
        return;
    const size_t n = std::min(out.size(), FDark.size());
    for (size_t i = 0; i < n; ++i)
        out[i] -= FDark[i];
}
