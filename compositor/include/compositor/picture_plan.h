#pragma once
// Which decoder composes which cells of a table picture: runs of neighbouring cells,
// cut so that reading on and seeking are chosen by what each costs in decoded frames.

#include <cstdint>
#include <vector>

namespace quiltor {

struct CellRun {
    int first = 0;  // cells [first, last), composed in order by one decoder
    int last = 0;
    std::int64_t cost = 0;  // frames it decodes
};

// Runs for cells showing `frames`, where seekStarts[k] is the frame a seek to cell k's
// frame decodes from (-1: unknown). Within a run a cell reads on from the one before
// when that decodes fewer frames than seeking, so a run is cut for free wherever a
// seek is no dearer; runs that would hold more than their share of `workers` are cut
// more, at the cell that best halves them. Without seek starts: `workers` equal runs.
// Longest runs first.
std::vector<CellRun> PlanPictureRuns(const std::vector<std::int64_t>& frames,
                                     const std::vector<std::int64_t>& seekStarts, int workers);

}  // namespace quiltor
