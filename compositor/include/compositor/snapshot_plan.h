#pragma once
// Which frame each cell of a single table picture shows: the range is spread over
// the cells, each cell taking a frame from the middle of its share.

#include <cstdint>
#include <string>
#include <vector>

namespace quiltor {

struct SnapshotPlan {
    std::int64_t beginFrame = 0;  // bF
    std::int64_t endFrame = 0;    // eF
    std::int64_t span = 0;
    std::int64_t start = 0;
    std::vector<std::int64_t> cellFrames;  // indexed by cell number
    // The range starts at or past the video's end: every cell shows its last frame.
    bool startsPastEnd = false;
};

// beginSec/endSec after normalisation; an end frame of 0 means the last frame.
// Frames past the video are its last frame.
SnapshotPlan PlanSnapshot(double fps, std::int64_t frameCount, double beginSec, double endSec,
                          int cols, int rows);

// "the range begin=B end=E starts at or past the end of the video X (N frames at R
// frames a second): every cell shows its last frame".
std::string PastEndMessage(const std::string& input, double beginSec, double endSec, std::int64_t frameCount,
                           double fps);

}  // namespace quiltor
