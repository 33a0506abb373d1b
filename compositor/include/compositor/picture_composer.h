#pragma once
// Composes a single table picture whose cells show given frames of one video.

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "compositor/cell_slots.h"
#include "compositor/table_layout.h"
#include "compositor/table_params.h"

namespace quiltor {

// Fills every cell k of the canvas with frame cellFrames[k] of the video, exactly as
// composing the cells one after another with one source would. At most `workers`
// decoders take runs of neighbouring cells in parallel, planned by what reading on
// and seeking cost (1: strictly one after another); 0 chooses from the machine. The
// machine's cores are shared out as decoder threads, the spare ones to the slowest
// runs. A frame that cannot be read gives a black cell.
// Whether each cell's frame was read (false: the cell is black).
std::vector<bool> ComposePicture(const std::string& path, const std::vector<std::int64_t>& cellFrames,
                    const TableParams& params, const TableLayout& layout, cv::Mat& canvas,
                    int workers = 0, const SourceFactory& factory = MakeVideoSource);

}  // namespace quiltor
