#include "compositor/cell_pipeline.h"

#include <opencv2/imgproc.hpp>

namespace quiltor {

namespace {

// Forward matrix of the mirror warp. The translation is W' and H' (not W'-1), so
// source column x lands on W'-x: the first column or row comes out black.
cv::Mat MirrorMatrix(bool hmirror, bool vmirror, int w, int h) {
    const double sx = hmirror ? -1 : 1;
    const double sy = vmirror ? -1 : 1;
    const double tx = hmirror ? w : 0;
    const double ty = vmirror ? h : 0;
    return (cv::Mat_<double>(2, 3) << sx, 0, tx, 0, sy, ty);
}

}  // namespace

cv::Size ScaledCellSize(const CellRect& rect, const TableParams& params) {
    const bool quarterTurn = params.ROTATE == 90 || params.ROTATE == 270;
    return quarterTurn ? cv::Size(rect.h, rect.w) : cv::Size(rect.w, rect.h);
}

void ScaleToCell(const cv::Mat& frame, cv::Size size, cv::Mat& out, cv::Mat& scratch) {
    const cv::Mat* source = &frame;
    if (frame.type() != CV_8UC3) {
        const int code = frame.channels() == 1 ? cv::COLOR_GRAY2BGR : cv::COLOR_BGRA2BGR;
        cv::cvtColor(frame, scratch, code);
        source = &scratch;
    }
    // A frame that arrives at the size (scaled while it was decoded) is used as it is.
    if (source->size() == size)
        source->copyTo(out);
    else
        cv::resize(*source, out, size, 0, 0, cv::INTER_LINEAR);
}

void ComposeCell(CellBuffers& buffers, const CellRect& rect, const TableParams& params,
                 cv::Mat& canvas) {
    cv::Mat target = canvas(cv::Rect(rect.x, rect.y, rect.w, rect.h));
    cv::Mat& frame = buffers.frame;
    if (frame.empty()) {
        target.setTo(cv::Scalar(0, 0, 0));
        return;
    }
    const cv::Size scaled = ScaledCellSize(rect, params);
    ScaleToCell(frame, scaled, buffers.cell, buffers.scratch);

    if (params.hmirror || params.vmirror) {
        cv::warpAffine(buffers.cell, buffers.scratch,
                       MirrorMatrix(params.hmirror, params.vmirror, scaled.width, scaled.height),
                       scaled, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0, 0));
        std::swap(buffers.cell, buffers.scratch);
    }

    switch (params.ROTATE) {
        case 90:
            cv::transpose(buffers.cell, buffers.scratch);
            cv::flip(buffers.scratch, buffers.cell, 1);
            break;
        case 180:
            cv::flip(buffers.cell, buffers.cell, -1);
            break;
        case 270:
            cv::transpose(buffers.cell, buffers.scratch);
            cv::flip(buffers.scratch, buffers.cell, 0);
            break;
        default:
            break;
    }
    buffers.cell.copyTo(target);
}

}  // namespace quiltor
