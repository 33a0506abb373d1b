#pragma once
// The frame range of a presented table: how many steps it plays, where each cell's
// source is put for a step, and which source time a click at a step stands for.

#include <cstdint>
#include <optional>
#include <string>

#include "compositor/table_layout.h"
#include "ipc/presenter_protocol.h"

namespace quiltor {

struct PresenterRange {
    std::int64_t framesBegin = 0;  // first and last source frame, inclusive
    std::int64_t framesEnd = 0;
    int cells = 1;   // C = COLS x ROWS
    int blocks = 1;  // BLOCKS

    std::int64_t frameCount() const { return framesEnd - framesBegin + 1; }  // N
    // L = (N - 1 + C) / C: N / C rounded up.
    std::int64_t stepCount() const { return (frameCount() - 1 + cells) / cells; }
    double blockLen() const { return static_cast<double>(stepCount()) / blocks; }

    // trunc(position / blockLen).
    std::int64_t blockIndex(std::int64_t position) const;
    // How many steps after `position` belong to its block (and to the table), counted
    // up to `most`: those need no move of the sources.
    std::int64_t stepsOnInBlock(std::int64_t position, std::int64_t most) const;
    // The frame cell `cell` is put on for step `position`: the block plan from framesBegin.
    double targetFrame(std::int64_t position, int cell) const;
    // The last frame a cell may show at `speed` frames a step: framesEnd, and (speed - 1)
    // x L further at a step of several frames, as far as the cells run on then. The last
    // cell, whose part is shorter when the cells do not divide N, holds it at the end.
    double lastFrame(int speed) const;
};

// t = (k * N / C + position + framesBegin) / fps with an integer k * N / C. A video
// that did not open reports no rate (fps 0): the time is then 0.
double ClickTime(const PresenterRange& range, int cell, std::int64_t position, double fps);

// The table an "open" asks for.
TableParams TableFromOpen(const ipc::OpenCommand& open);
PresenterRange RangeFromOpen(const ipc::OpenCommand& open);

// Why the table of an "open" cannot be played (limits of the table, an empty or
// oversized frame range), or nothing.
std::optional<std::string> WhyOpenIsRefused(const ipc::OpenCommand& open);

// The console texts.
std::string ParameterDump(const ipc::OpenCommand& open, const std::string& videoName);
std::string ClickLine(int cell, int x, int y, double seconds);

}  // namespace quiltor
