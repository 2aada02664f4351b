// The dark reference: a line taken from what the chart draws (the mean when
// averaging is on), subtracted from each line drawn while subtraction is
// on. Subtraction needs a dark: without one it stays off. Nothing of it
// outlives the program. UI thread.
#pragma once

#include <vector>

class TDarkReference
{
public:
    bool Has() const { return !FDark.empty(); }
    bool Subtracted() const { return FSubtracted; }
    const std::vector<double> &Line() const { return FDark; }

    // Replaces the dark by `line`.
    void Take(const std::vector<double> &line) { FDark = line; }
    // Drops the dark; subtraction ends with it.
    void Clear();
    // On only while a dark is held; returns whether it changed.
    bool SetSubtracted(bool on);

    // `line` minus the dark into `out` while subtracted, `line` itself
    // otherwise; a pixel beyond the dark's length keeps its value.
    void Apply(const std::vector<double> &line, std::vector<double> &out) const;

private:
    std::vector<double> FDark;
    bool FSubtracted = false;
};
