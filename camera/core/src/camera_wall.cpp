/*
 * Builds one wall canvas out of the frames that recorders publish in shared slots. The constructor
 * lays out the cells, paints the border colour and opens one slot reader per possible camera.
 * gather then reads the slots in camera order. Each new picture is scaled to the largest cell
 * size, and its top-left part is copied into the next free cell.
 */
#include "camera/camera_wall.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "camera/camera_options.h"
#include "compositor/canvas.h"

namespace quiltor::camera {

std::optional<std::string> CameraWall::Check(int cols, int rows, int width, int height, int border) {
    return CheckTableLimits(cols, rows, width, height, border, kMaxAxisCells * kMaxAxisCells);
}

CameraWall::CameraWall(int cols, int rows, int width, int height, int border, std::uint32_t borderColor)
    : layout_(ComputeLayout(cols, rows, width, height, border)),
      canvas_(PrepareCanvas(width, height, RgbToBorderColor(borderColor))),
      pictures_(kWallCameras) {
    for (int n = 0; n < kWallCameras; ++n) readers_.emplace_back(ipc::CameraFrameSlotName(n));
    // Scaling every picture to the largest cell and cropping from the top-left lets one buffer
    // serve cells of unequal size.
    scaledSize_ = {*std::max_element(layout_.w.begin(), layout_.w.end()),
                   *std::max_element(layout_.h.begin(), layout_.h.end())};
}

void CameraWall::gather() {
    // Probes stop once every cell is taken, as a camera beyond them is never shown.
    int j = 0;
    for (int n = 0; n < kWallCameras && j < layout_.cellCount(); ++n) {
        ipc::SlotPicture& picture = pictures_[n];
        const ipc::SlotRead read = readers_[n].read(picture);
        if (read == ipc::SlotRead::Missing) continue;
        if (read == ipc::SlotRead::Picture) {
            // The Mat wraps the slot picture's pixel buffer without copying it, as rows of 8-bit
            // three-channel pixels.
            const cv::Mat frame(picture.header.height, picture.header.width, CV_8UC3, picture.pixels.data());
            cv::resize(frame, scaled_, scaledSize_, 0, 0, cv::INTER_LINEAR);
            const CellRect r = layout_.cell(j);
            scaled_(cv::Rect(0, 0, r.w, r.h)).copyTo(canvas_(cv::Rect(r.x, r.y, r.w, r.h)));
        }
        // A slot that exists but gave no new picture still takes a cell, so that cell keeps its
        // last picture and later cameras do not shift.
        ++j;
    }
}

}  // namespace quiltor::camera
