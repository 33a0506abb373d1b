#pragma once
// Cell rectangles of a table. Cells are numbered row by row from the top-left:
// k = row * COLS + col.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compositor/table_params.h"

namespace quiltor {

struct CellRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const CellRect&) const = default;
};

struct TableLayout {
    int cols = 0;
    int rows = 0;
    std::vector<int> x, y, w, h;  // indexed by cell number

    int cellCount() const { return static_cast<int>(x.size()); }
    CellRect cell(int k) const { return {x[k], y[k], w[k], h[k]}; }
};

// The per-axis tables of the layout hold 100 entries.
inline constexpr int kMaxAxisCells = 100;
// Cells a single picture holds (25 x 25) and a played table holds (15 x 15).
inline constexpr int kMaxPictureCells = 625;
inline constexpr int kMaxPlayedCells = 225;

// The largest table picture: 32768 pixels on a side and 2^28 pixels in all (768 MiB
// of blue-green-red), so that a mistyped size is refused instead of exhausting memory.
inline constexpr int kMaxCanvasSide = 32768;
inline constexpr std::int64_t kMaxCanvasPixels = std::int64_t{1} << 28;

// The first cell, in cell order, whose rectangle holds the point; none on a border.
std::optional<int> CellAt(const TableLayout& layout, int x, int y);

// Spreads the fractional cell size over the cells so that neighbours differ by at
// most one pixel. Evaluated in double precision in a fixed order, so every program
// gets the same rectangles. The caller must have checked the table with
// CheckTableLimits.
TableLayout ComputeLayout(int cols, int rows, int width, int height, int border);
inline TableLayout ComputeLayout(const TableParams& p) {
    return ComputeLayout(p.COLS, p.ROWS, p.WIDTH, p.HEIGHT, p.BORDER);
}

// Why a table cannot be laid out, naming the bad value (for example
// "cols=0 is out of range (1 to 100)"), or nothing when it can.
// CheckGridLimits leaves out the canvas size, which may still have to be derived.
// CheckTableLimits checks it with CheckCanvasSize too.
std::optional<std::string> CheckGridLimits(const TableParams& p, int maxCells);
std::optional<std::string> CheckTableLimits(const TableParams& p, int maxCells);
std::optional<std::string> CheckTableLimits(int cols, int rows, int width, int height, int border, int maxCells);

// Why a table picture of width x height is too large to be made (beyond kMaxCanvasSide
// or kMaxCanvasPixels), naming the limit; nothing when it is not.
std::optional<std::string> CheckCanvasSize(int width, int height);

}  // namespace quiltor
