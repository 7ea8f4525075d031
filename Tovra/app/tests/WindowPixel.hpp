// WindowPixel.hpp - what a window shows, read from the X server as a user's screen shows it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// The colour at (`x`, `y`), fractions of its width and height, of the first mapped window whose
/// title holds `title`, as 0xRRGGBB; nothing while there is no such window.
std::optional<std::uint32_t> windowPixel(const std::string& title, double x, double y);

/// A window's pixels, read as bench/WindowProbe does: the brightness of every pixel, row by row.
struct WindowPixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> light;      // 0 black .. 255 white
    std::vector<unsigned char> blueTint;   // how much bluer than red a pixel is, 0 when not

    /// The pixels of X window `window`; none when it cannot be read.
    static WindowPixels of(unsigned long window);
    /// Pixels darker than text on a light page, below `top` and right of `left`.
    int dark(int top, int left) const {
        int n = 0;
        for (int y = top; y < height; ++y)
            for (int x = left; x < width; ++x) n += light[y * width + x] < 90;
        return n;
    }
    /// A run of rows holding dark pixels right of `left`, and the leftmost such pixel: a line of
    /// text as a reader sees where it starts.
    struct Line {
        int top = 0;
        int bottom = 0;
        int left = 0;
    };
    /// The lines of text below `top` and right of `left`, top to bottom.
    std::vector<Line> lines(int top, int left) const {
        std::vector<Line> found;
        bool inLine = false;
        for (int y = top; y < height; ++y) {
            int first = -1;
            for (int x = left; x < width && first < 0; ++x)
                if (light[y * width + x] < 90) first = x;
            if (first < 0) {
                inLine = false;
                continue;
            }
            if (!inLine) found.push_back({y, y, first});
            inLine = true;
            found.back().bottom = y;
            found.back().left = std::min(found.back().left, first);
        }
        return found;
    }
    /// The middle row of the rows below `top` that are mostly faintly blue (the marked line), or -1.
    int markedRow(int top) const {
        std::vector<int> rows;
        for (int y = top; y < height; ++y) {
            int tinted = 0;
            for (int x = 0; x < width; ++x) tinted += blueTint[y * width + x] >= 8 && light[y * width + x] > 200;
            if (tinted > width / 3) rows.push_back(y);
        }
        return rows.empty() ? -1 : rows[rows.size() / 2];
    }
};
