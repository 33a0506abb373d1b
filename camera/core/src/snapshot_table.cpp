/*
 * Keeps a ring of the last cols×rows snapshots and shows them in table cells, oldest first. Each
 * add scales a frame into the current ring slot, redraws every filled cell from the ring and then
 * moves next_ one slot on.
 */
#include "camera/snapshot_table.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "camera/camera_options.h"
#include "compositor/canvas.h"

namespace quiltor::camera {

// Cell 0 shows the slot after the newest, which is the oldest; with ringSize 4 and newest 1, cells
// 0 to 3 show slots 2, 3, 0 and 1.
int RingSlotForCell(int cell, int newest, int ringSize) { return (newest + 1 + cell) % ringSize; }

std::optional<std::string> SnapshotTable::Check(int cols, int rows, int width, int height, int border) {
    return CheckTableLimits(cols, rows, width, height, border, kMaxPlayedCells);
}

SnapshotTable::SnapshotTable(int cols, int rows, int width, int height, int border, std::uint32_t borderColor)
    : layout_(ComputeLayout(cols, rows, width, height, border)),
      canvas_(PrepareCanvas(width, height, RgbToBorderColor(borderColor))),
      ring_(static_cast<size_t>(cols) * rows) {
    snapSize_ = {*std::max_element(layout_.w.begin(), layout_.w.end()),
                 *std::max_element(layout_.h.begin(), layout_.h.end())};
}

void SnapshotTable::add(const cv::Mat& frame) {
    const int ringSize = static_cast<int>(ring_.size());
    cv::resize(frame, ring_[next_], snapSize_, 0, 0, cv::INTER_LINEAR);
    for (int j = 0; j < ringSize; ++j) {
        const cv::Mat& snap = ring_[RingSlotForCell(j, next_, ringSize)];
        if (snap.empty()) continue;  // the cell keeps what it showed
        const CellRect r = layout_.cell(j);
        snap(cv::Rect(0, 0, r.w, r.h)).copyTo(canvas_(cv::Rect(r.x, r.y, r.w, r.h)));
    }
    // next_ advances only after the redraw, so the slot just written lands in the last cell.
    next_ = (next_ + 1) % ringSize;
}

}  // namespace quiltor::camera
