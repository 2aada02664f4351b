// The pixel axis on screen, as the line chart and the image below it share
// it: pixels xMin..xMax across the screen columns left..left+width, so that
// each of the image's columns lies under the chart's point for its pixel.
// Widget-free.
#pragma once

#include <algorithm>

struct TPixelMapping {
    double xMin = 0, xMax = 1;
    int left = 0, width = 1;

    bool operator==(const TPixelMapping &) const = default;

    // Screen px per pixel.
    double Scale() const { return std::max(1, width) / (xMax - xMin); }
    double ScreenX(double pixel) const { return left + (pixel - xMin) * Scale(); }
    double Pixel(double screenX) const { return xMin + (screenX - left) / Scale(); }
    // The columns from xMin to xMax, both ends included.
    int Columns() const { return std::max(1, width) + 1; }
};
