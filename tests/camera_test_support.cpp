/*
 * Helpers for the camera tests: writing a coded source video, copying pictures out of frame slots,
 * reading archive frame numbers back and listing a folder. Frames carry numbers drawn by
 * MakeCodedFrame and read by DecodeRegion, so a test can follow which frame went where.
 */
#include "camera_test_support.h"

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <opencv2/videoio.hpp>

#include "frame_video.h"

namespace quiltor::testing {

void WriteCameraSource(const std::string& path, int frames, double fps, int width, int height, int first) {
    // FFV1 through FFmpeg, and frame i carries the number first + i; a writer that fails to open
    // throws.
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('F', 'F', 'V', '1'), fps,
                           cv::Size(width, height));
    if (!writer.isOpened()) throw std::runtime_error("cannot write camera source " + path);
    for (int i = 0; i < frames; ++i) writer.write(MakeCodedFrame(first + i, width, height));
}

cv::Mat ReadSlotPicture(const std::string& name, ipc::SlotHeader* header) {
    ipc::SlotPicture picture;
    if (ipc::ReadFrameSlot(name, picture) != ipc::SlotRead::Picture) return {};
    if (header) *header = picture.header;
    // clone copies the pixels out of picture, whose buffer ends with this function.
    return cv::Mat(picture.header.height, picture.header.width, CV_8UC3, picture.pixels.data()).clone();
}

// Reads twice, 50 ms apart, until the counter has not moved between the two reads, and returns the
// second picture. An empty slot at either read gives an empty result.
cv::Mat ReadSettledSlot(const std::string& name, ipc::SlotHeader* header) {
    for (;;) {
        ipc::SlotHeader first, second;
        if (ReadSlotPicture(name, &first).empty()) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cv::Mat picture = ReadSlotPicture(name, &second);
        if (picture.empty()) return {};
        if (first.counter == second.counter) {
            if (header) *header = second;
            return picture;
        }
    }
}

std::vector<int> ArchiveFrameNumbers(const std::string& path, cv::Size* size) {
    cv::VideoCapture capture(path);
    std::vector<int> numbers;
    cv::Mat frame;
    while (capture.read(frame)) {
        if (size) *size = frame.size();
        // The middle region, the same one the archive test decodes.
        numbers.push_back(DecodeRegion(frame, cv::Rect(frame.cols / 4, frame.rows / 2, frame.cols / 2, frame.rows / 4)));
    }
    return numbers;
}

std::vector<std::string> FileNames(const std::string& dir) {
    std::vector<std::string> names;
    // With an error_code a missing folder gives an empty list instead of an exception; the names
    // are sorted so results do not depend on directory order.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quiltor::testing
