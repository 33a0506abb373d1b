// GridSnapper: writes one table picture of a video.
//   GridSnapper [options] infile outfile

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "common/text.h"
#include "compositor/canvas.h"
#include "compositor/picture_composer.h"
#include "compositor/picture_file.h"
#include "compositor/snapshot_plan.h"
#include "compositor/table_layout.h"
#include "compositor/tool_options.h"
#include "compositor/tool_output.h"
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

// Why the picture cannot be written, checked before any work: the path, and
// whether the picture writer knows the extension.
std::optional<std::string> CheckPicturePath(const ToolOptions& options) {
    if (auto why = CheckToolOutput(options.input, options.output, "picture")) return why;
    bool known = false;
    try {
        known = cv::haveImageWriter(options.output);
    } catch (const cv::Exception&) {
    }
    if (!known) {
        const std::string ext = FileExtension(options.output);
        return "cannot write " + options.output + ": " +
               (ext.empty() ? std::string("its name has no picture extension (.png, .jpg, .bmp, ...)")
                            : "no picture format has the extension " + ext);
    }
    return std::nullopt;
}

std::optional<std::string> WriteLog(const std::string& path, const std::string& text) {
    std::FILE* log = std::fopen(path.c_str(), "w");
    if (!log) return "cannot write the log " + path + ": " + std::strerror(errno);
    bool written = std::fputs(text.c_str(), log) >= 0 && std::fflush(log) == 0;
    int error = errno;
    if (std::fclose(log) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) return "cannot write the log " + path + ": " + std::strerror(error);
    return std::nullopt;
}

int Run(const std::vector<std::string>& args) {
    const ParseResult parsed = ParseToolOptions(args, TableTool::Snapper);
    PrintParseNotes(parsed);
    if (!parsed.options) return parsed.exitCode;
    ToolOptions options = *parsed.options;
    if (auto why = CheckOutputWord(options.output, TableTool::Snapper)) return Refuse(*why);

    auto source = MakeVideoSource();
    if (!source->open(options.input)) return Refuse(CannotOpenVideo(options.input, TableTool::Snapper));
    const SourceFacts facts = source->facts();
    source->release();

    // Everything that would keep the picture or the log from being written is
    // refused before the work, so that a refused run writes nothing.
    if (auto why = CheckPicturePath(options)) return Refuse(*why);
    if (!options.logPath.empty())
        if (auto why = CheckToolOutput(options.input, options.logPath, "log")) return Refuse(*why);

    if (auto why = ResolveTable(options, facts.width, facts.height, kMaxPictureCells)) return Refuse(*why);
    const TableParams& table = options.table;

    const SnapshotPlan plan =
        PlanSnapshot(facts.fps, facts.frameCount, options.begin, options.end, table.COLS, table.ROWS);
    const TableLayout layout = ComputeLayout(table);
    std::fputs(SnapperReport(options).c_str(), stdout);
    std::fflush(stdout);
    if (plan.startsPastEnd)
        std::fprintf(stderr, "GridSnapper: %s\n",
                     PastEndMessage(options.input, options.begin, options.end, facts.frameCount, facts.fps).c_str());

    cv::Mat canvas = PrepareCanvas(table.WIDTH, table.HEIGHT, table.BORDER_COLOR);
    const std::vector<bool> read =
        ComposePicture(options.input, plan.cellFrames, table, layout, canvas, DecoderCount());

    if (auto why = WritePictureFile(options.output, canvas)) return Refuse(*why);
    if (!options.logPath.empty())
        if (auto why = WriteLog(options.logPath, SnapperLog(options, facts))) return Refuse(*why);

    // Damaged frames inside the video stay black silently; a video that ends early says so.
    EarlyEndCheck earlyEnd(static_cast<int>(read.size()));
    for (std::size_t k = 0; k < read.size(); ++k)
        earlyEnd.record(static_cast<int>(k), plan.cellFrames[k], read[k]);
    if (auto found = earlyEnd.finding())
        std::fprintf(stderr, "GridSnapper: %s\n", EarlyEndMessage(options.input, facts.frameCount, *found).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QuietMediaLogs();  // failures are reported here, in one line each
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        return Refuse(e.what());
    }
}
