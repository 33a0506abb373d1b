// GridSnapper: writes one table picture of a video.
//   GridSnapper [options] infile outfile

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "compositor/canvas.h"
#include "compositor/picture_composer.h"
#include "compositor/snapshot_plan.h"
#include "compositor/table_layout.h"
#include "compositor/tool_options.h"
#include "compositor/video_source.h"
#include "snapper_report.h"

using namespace quiltor;

namespace {

int Refuse(const std::string& why) {
    std::fprintf(stderr, "GridSnapper: %s\n", why.c_str());
    return 1;
}

// QUILTOR_SNAPPER_DECODERS sets how many decoders work at once (default: one per
// core); 1 composes the cells strictly one after another.
int DecoderCount() {
    const char* text = std::getenv("QUILTOR_SNAPPER_DECODERS");
    return text ? std::max(0, std::atoi(text)) : 0;
}

int Run(const std::vector<std::string>& args) {
    const ParseResult parsed = ParseToolOptions(args, TableTool::Snapper);
    if (!parsed.options) {
        std::fputs(UsageLine(TableTool::Snapper), stdout);
        return 0;
    }
    ToolOptions options = *parsed.options;

    auto source = MakeVideoSource();
    if (!source->open(options.input)) return 0;  // silent, as a batch of many files expects
    const SourceFacts facts = source->facts();
    source->release();

    if (auto why = ResolveTable(options, facts.width, facts.height, kMaxPictureCells)) return Refuse(*why);
    const TableParams& table = options.table;

    const SnapshotPlan plan =
        PlanSnapshot(facts.fps, facts.frameCount, options.begin, options.end, table.COLS, table.ROWS);
    const TableLayout layout = ComputeLayout(table);
    std::fputs(SnapperReport(options).c_str(), stdout);
    std::fflush(stdout);

    cv::Mat canvas = PrepareCanvas(table.WIDTH, table.HEIGHT, table.BORDER_COLOR);
    ComposePicture(options.input, plan.cellFrames, table, layout, canvas, DecoderCount());

    // An unwritable path or unknown extension leaves no picture, silently.
    try {
        cv::imwrite(options.output, canvas);
    } catch (const cv::Exception&) {
    }

    if (!options.logPath.empty()) {
        if (std::FILE* log = std::fopen(options.logPath.c_str(), "w")) {
            std::fputs(SnapperLog(options, facts).c_str(), log);
            std::fclose(log);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        return Refuse(e.what());
    }
}
