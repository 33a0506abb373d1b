#pragma once
// The parameters of one table: its grid, canvas, border and the per-cell picture
// operations. Filled from the tools' options, the presenter's "open" command and
// the desktop program's settings.

#include <cstdint>

namespace quiltor {

struct TableParams {
    int COLS = 10;
    int ROWS = 10;
    int WIDTH = 0;
    int HEIGHT = 0;
    int BORDER = 0;
    std::uint32_t BORDER_COLOR = 0;  // 0x00BBGGRR: red in the low byte
    int ROTATE = 0;                  // 0, 90, 180 or 270, clockwise
    bool hmirror = false;
    bool vmirror = false;
    int BLOCKS = 1;
    int Speed = 1;  // source frames read per output step
    bool stamp = false;  // each cell shows its source time (compositor/cell_time.h)

    int cellCount() const { return COLS * ROWS; }
};

}  // namespace quiltor
