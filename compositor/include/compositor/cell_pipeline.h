#pragma once
// The picture work of one cell: blank, scale, mirror, rotate, copy into the canvas.

#include <opencv2/core.hpp>

#include "compositor/table_layout.h"
#include "compositor/table_params.h"

namespace quiltor {

// The two working pictures of one cell. Kept between steps so that nothing is
// allocated per frame; never shared between cells that run in parallel.
struct CellBuffers {
    cv::Mat frame;    // the frame as read; left as it was, so a step may show it again
    cv::Mat cell;     // the frame scaled, mirrored and rotated to the cell's size
    cv::Mat scratch;  // target of the warp and the transpose
};

// The size a frame is scaled to for a cell: the cell's, turned for a quarter turn,
// so that the rotated picture fills the cell. Sources may deliver frames at this size.
cv::Size ScaledCellSize(const CellRect& rect, const TableParams& params);

// The pipeline's first stage: `frame` as BGR at `size` in `out` (`scratch` takes the
// colour conversion). A frame held at that size then goes through the rest unchanged.
void ScaleToCell(const cv::Mat& frame, cv::Size size, cv::Mat& out, cv::Mat& scratch);

// Runs the cell pipeline on buffers.frame and writes only inside `rect` of the
// canvas. An empty frame (a failed read) blacks the rectangle out.
void ComposeCell(CellBuffers& buffers, const CellRect& rect, const TableParams& params,
                 cv::Mat& canvas);

}  // namespace quiltor
