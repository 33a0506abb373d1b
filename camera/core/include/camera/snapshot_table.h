#pragma once
// The snapshot table: a ring of the last COLS x ROWS snapshots laid into a canvas so
// that the top-left cell shows the oldest and the bottom-right the newest.

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "compositor/table_layout.h"

namespace quiltor::camera {

// Which ring slot cell j shows after the snapshot into slot `newest`: the slot
// after it holds the oldest, so the newest lands in the last cell.
int RingSlotForCell(int cell, int newest, int ringSize);

class SnapshotTable {
public:
    // Refuses (with the reason) tables the layout cannot hold: more than 225 cells,
    // columns or rows outside 1 to 100, cells below one pixel.
    static std::optional<std::string> Check(int cols, int rows, int width, int height, int border);

    // borderColor is 0xRRGGBB. The caller has checked the table.
    SnapshotTable(int cols, int rows, int width, int height, int border, std::uint32_t borderColor);

    // Scales the frame into the next ring slot and repaints the cells that hold one.
    void add(const cv::Mat& frame);

    const cv::Mat& canvas() const { return canvas_; }
    const TableLayout& layout() const { return layout_; }

private:
    TableLayout layout_;
    cv::Mat canvas_;
    cv::Size snapSize_;
    std::vector<cv::Mat> ring_;  // empty pictures: no snapshot yet
    int next_ = 0;
};

}  // namespace quiltor::camera
