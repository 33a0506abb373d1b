#pragma once
// Helpers shared by the tests of CamRecorder and CamWall.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ipc/frame_slot.h"

namespace quiltor::testing {

// A lossless file source whose frame i is coded as number first + i.
void WriteCameraSource(const std::string& path, int frames, double fps, int width, int height, int first = 0);

// The slot's picture as a matrix (empty when the slot holds none), with its header.
cv::Mat ReadSlotPicture(const std::string& name, ipc::SlotHeader* header = nullptr);

// A picture the writer has finished: two reads 50 ms apart that see the same counter
// (slots have no lock, so one read may catch a picture half written). For slots
// published less often than every 50 ms; empty when the slot holds none.
cv::Mat ReadSettledSlot(const std::string& name, ipc::SlotHeader* header = nullptr);

// The coded numbers of an archive's frames, read from each frame's middle.
std::vector<int> ArchiveFrameNumbers(const std::string& path, cv::Size* size = nullptr);

// The names of the files in `dir`, sorted.
std::vector<std::string> FileNames(const std::string& dir);

}  // namespace quiltor::testing
