/*
 * Lays out the cells of a table picture and checks the table settings before a layout is made.
 * Each axis is split once into equal shares of what the borders leave, and the result is copied to
 * every cell in row-major order, so cell k is in row k / cols and column k % cols. Each check
 * returns the first broken limit as a message, and std::nullopt when all hold. CellAt maps a point
 * back to its cell.
 */
#include "compositor/table_layout.h"

#include <cstdint>

namespace quiltor {

namespace {

// One axis of the layout; the order of the double operations is fixed on purpose.
void LayOutAxis(int count, int total, int border, std::vector<int>& pos, std::vector<int>& size) {
    pos.assign(count, 0);
    size.assign(count, 0);
    // Each cell ends where k + 1 whole shares and borders end, so the fractions go to later cells:
    // width 100, border 3 and 2 columns give c = 45.5 and cells at 3 (45 wide) and 51 (46 wide),
    // ending at 97 before the last border.
    const double c = static_cast<double>(total - border * (count + 1)) / count;
    pos[0] = border;
    size[0] = static_cast<int>(c);
    for (int k = 1; k < count; ++k) {
        pos[k] = pos[k - 1] + size[k - 1] + border;
        size[k] = static_cast<int>((k + 1) * c + (k + 1) * border - pos[k]);
    }
}

}  // namespace

TableLayout ComputeLayout(int cols, int rows, int width, int height, int border) {
    std::vector<int> colX, colW, rowY, rowH;
    LayOutAxis(cols, width, border, colX, colW);
    LayOutAxis(rows, height, border, rowY, rowH);

    TableLayout layout;
    layout.cols = cols;
    layout.rows = rows;
    const int cells = cols * rows;
    layout.x.resize(cells);
    layout.y.resize(cells);
    layout.w.resize(cells);
    layout.h.resize(cells);
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            // Row-major index, the same order every other cell list uses.
            const int k = row * cols + col;
            layout.x[k] = colX[col];
            layout.w[k] = colW[col];
            layout.y[k] = rowY[row];
            layout.h[k] = rowH[row];
        }
    }
    return layout;
}

std::optional<std::string> CheckGridLimits(const TableParams& p, int maxCells) {
    const auto range = std::to_string(kMaxAxisCells);
    if (p.COLS < 1 || p.COLS > kMaxAxisCells)
        return "cols=" + std::to_string(p.COLS) + " is out of range (1 to " + range + ")";
    if (p.ROWS < 1 || p.ROWS > kMaxAxisCells)
        return "rows=" + std::to_string(p.ROWS) + " is out of range (1 to " + range + ")";
    // The cell count is tested only after both axes are in range.
    if (p.COLS * p.ROWS > maxCells)
        return "a table of " + std::to_string(p.COLS) + "x" + std::to_string(p.ROWS) + " has " +
               std::to_string(p.COLS * p.ROWS) + " cells, more than " + std::to_string(maxCells);
    if (p.BORDER < 0) return "border=" + std::to_string(p.BORDER) + " is negative";
    if (p.ROTATE != 0 && p.ROTATE != 90 && p.ROTATE != 180 && p.ROTATE != 270)
        return "rotate=" + std::to_string(p.ROTATE) + " is not 0, 90, 180 or 270";
    return std::nullopt;
}

std::optional<std::string> CheckTableLimits(const TableParams& p, int maxCells) {
    if (auto why = CheckGridLimits(p, maxCells)) return why;
    // A cell must be at least one pixel: size > border * (count + 1) + count - 1.
    auto tooSmall = [&](int size, int count) {
        // Counted in 64 bits: 3 columns with border 2 need a width of at least 2 * 4 + 3 = 11,
        // which leaves cells 1 pixel wide.
        const std::int64_t need =
            static_cast<std::int64_t>(p.BORDER) * (count + 1) + count;
        return static_cast<std::int64_t>(size) < need;
    };
    if (tooSmall(p.WIDTH, p.COLS))
        return "width=" + std::to_string(p.WIDTH) + " leaves cells narrower than one pixel (" +
               std::to_string(p.COLS) + " columns, border " + std::to_string(p.BORDER) + ")";
    if (tooSmall(p.HEIGHT, p.ROWS))
        return "height=" + std::to_string(p.HEIGHT) + " leaves cells lower than one pixel (" +
               std::to_string(p.ROWS) + " rows, border " + std::to_string(p.BORDER) + ")";
    return CheckCanvasSize(p.WIDTH, p.HEIGHT);
}

std::optional<std::string> CheckCanvasSize(int width, int height) {
    const std::string size = "a table picture of " + std::to_string(width) + "x" + std::to_string(height);
    if (width > kMaxCanvasSide || height > kMaxCanvasSide)
        return size + " is larger than the limit of " + std::to_string(kMaxCanvasSide) + " pixels on a side";
    // The product is taken in 64 bits; the pixel limit is applied only when both sides are
    // positive.
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    if (width > 0 && height > 0 && pixels > kMaxCanvasPixels)
        return size + " has " + std::to_string(pixels) + " pixels, more than the limit of " +
               std::to_string(kMaxCanvasPixels) + " (2^28) in all";
    return std::nullopt;
}

// Checks bare sizes by filling only five fields of a TableParams; the others keep their defaults,
// and the rotate check sees the default ROTATE.
std::optional<std::string> CheckTableLimits(int cols, int rows, int width, int height, int border, int maxCells) {
    TableParams p;
    p.COLS = cols;
    p.ROWS = rows;
    p.WIDTH = width;
    p.HEIGHT = height;
    p.BORDER = border;
    return CheckTableLimits(p, maxCells);
}

// A linear search in cell order. A cell's right and bottom edges lie outside it, so a point on a
// border or outside the table gives std::nullopt.
std::optional<int> CellAt(const TableLayout& layout, int x, int y) {
    for (int k = 0; k < layout.cellCount(); ++k) {
        const CellRect r = layout.cell(k);
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return k;
    }
    return std::nullopt;
}

}  // namespace quiltor
