#pragma once
// The wall: the latest frames of the running recorders, in camera-number order, one
// cell each, on a canvas that is never cleared.

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "compositor/table_layout.h"
#include "ipc/frame_slot.h"

namespace quiltor::camera {

inline constexpr int kWallCameras = 10;  // camera numbers 0 to 9

class CameraWall {
public:
    // Refuses (with the reason) walls the layout cannot hold: columns or rows outside
    // 1 to 100, cells below one pixel. Unlike the snapshot table there is no ring to cap
    // the cell count.
    static std::optional<std::string> Check(int cols, int rows, int width, int height, int border);

    // borderColor is 0xRRGGBB. The caller has checked the table.
    CameraWall(int cols, int rows, int width, int height, int border, std::uint32_t borderColor);

    // One gather: cameras 0 to 9 with a recorder take the cells in number order while
    // cells remain; a recorder without a picture takes its cell without painting it.
    void gather();

    cv::Mat& canvas() { return canvas_; }
    const TableLayout& layout() const { return layout_; }

private:
    TableLayout layout_;
    cv::Mat canvas_;
    cv::Size scaledSize_;
    cv::Mat scaled_;
    std::vector<ipc::FrameSlotReader> readers_;  // one per camera number, keeping its view
    std::vector<ipc::SlotPicture> pictures_;     // one reader's copy per camera, reused
};

}  // namespace quiltor::camera
