#pragma once
// Which frame each cell of a single table picture shows: the range is spread over
// the cells, each cell taking a frame from the middle of its share.

#include <cstdint>
#include <vector>

namespace quiltor {

struct SnapshotPlan {
    std::int64_t beginFrame = 0;  // bF
    std::int64_t endFrame = 0;    // eF
    std::int64_t span = 0;
    std::int64_t start = 0;
    std::vector<std::int64_t> cellFrames;  // indexed by cell number
};

// beginSec/endSec after normalisation; an end frame of 0 means the last frame.
SnapshotPlan PlanSnapshot(double fps, std::int64_t frameCount, double beginSec, double endSec,
                          int cols, int rows);

}  // namespace quiltor
