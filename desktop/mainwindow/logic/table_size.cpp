/*
 * Works out the output size from the settings and the source size, and turns a refusal by the
 * canvas size check into one message.
 */
#include "mainwindow/logic/table_size.h"

#include "compositor/table_layout.h"

namespace quiltor::desktop {

std::optional<std::string> WhyTableTooLarge(const PlayerSettings& settings, FrameSize source) {
    const FrameSize output = EffectiveOutputSize(settings, source.width, source.height);
    if (auto why = CheckCanvasSize(output.width, output.height))
        return "The table is not made: " + *why + ". Choose a smaller width or height.";
    return std::nullopt;
}

}  // namespace quiltor::desktop
