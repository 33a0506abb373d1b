/*
 * Plans how a table plays a range of frames and steps through it. PlanPlay turns the seconds into
 * frames and splits them among C cells of L frames each, cut into K blocks. TableStepper then
 * moves one shared position on by speed frames per step and asks PositionInPlan which block and
 * stretch each cell is in. When the block changes, a step composes every cell from its new stretch
 * start and passes how many steps the block lasts.
 */
#include "compositor/table_stepper.h"

#include <algorithm>
#include <cmath>

namespace quiltor {

std::optional<std::string> CheckPlayLimits(const TableParams& table) {
    if (table.Speed < 1) return "speed=" + std::to_string(table.Speed) + " is out of range (at least 1)";
    if (table.BLOCKS < 1) return "blocks=" + std::to_string(table.BLOCKS) + " is out of range (at least 1)";
    return std::nullopt;
}

PlayPlan PlanPlay(double fps, double frameCount, double beginSec, double endSec,
                  const TableParams& table) {
    PlayPlan plan;
    double bF = fps * beginSec;
    double eF = fps * endSec;
    // end=0 plays to the last frame, and both ends are then pinned to it.
    if (eF == 0) eF = frameCount - 1;
    if (bF >= frameCount) bF = frameCount - 1;
    if (eF >= frameCount) eF = frameCount - 1;
    plan.beginFrame = bF;
    plan.endFrame = eF;
    plan.blocks.B0 = bF;
    plan.blocks.C = table.cellCount();
    plan.blocks.K = table.BLOCKS;
    // L is the number of frames each cell plays: 1000 frames over 12 cells gives 83. It is pinned
    // to the int range, and a range shorter than the cell count gives 0.
    const double perCell = std::trunc((eF - bF) / plan.blocks.C);
    plan.blocks.L = perCell > 0 ? static_cast<int>(std::min(perCell, 2147483647.0)) : 0;
    plan.speed = table.Speed;
    return plan;
}

int TableStepper::block() const {
    return PositionInPlan(pos_, plan_.blocks, 0).block;
}

double TableStepper::stretchStart(int cell) const {
    return PositionInPlan(pos_, plan_.blocks, cell).stretchStart;
}

std::optional<int> TableStepper::progressBeforeStep() {
    // progress_ grows by 100 per frame of position, so dividing by L - 1 gives a percent. Each
    // call raises the shown percent by one at most, so a large step is reported over several
    // calls.
    const long long divisor = std::max(1, plan_.blocks.L - 1);
    if (progress_ / divisor > shownPercent_) return ++shownPercent_;
    return std::nullopt;
}

long long TableStepper::stepsInBlock() const {
    const int current = block();
    const double end = std::min(static_cast<double>(plan_.blocks.L), (current + 1) * plan_.blocks.blockLen());
    long long steps = std::max(1LL, static_cast<long long>(std::ceil((end - static_cast<double>(pos_)) / plan_.speed)));
    // The block of a position is worked out in doubles: count by the same rule.
    const auto inBlock = [&](long long n) {
        const long long p = pos_ + n * plan_.speed;
        return p < plan_.blocks.L && PositionInPlan(static_cast<double>(p), plan_.blocks, 0).block == current;
    };
    while (steps > 1 && !inBlock(steps - 1)) --steps;
    while (inBlock(steps)) ++steps;
    return steps;
}

void TableStepper::step(CellSlots& slots, const TableParams& table, const TableLayout& layout,
                        cv::Mat& canvas) {
    const double stretch = plan_.blocks.blockLen();
    if (blockChanges()) {
        slots.composeAll(table, layout, canvas, plan_.speed,
                         [this](int cell) { return stretchStart(cell); }, stretch, stepsInBlock());
    } else {
        slots.composeAll(table, layout, canvas, plan_.speed, {}, stretch);
    }
    advance();
}

void TableStepper::advance() {
    lastBlock_ = block();
    pos_ += plan_.speed;
    progress_ += static_cast<long long>(plan_.speed) * 100;
}

}  // namespace quiltor
