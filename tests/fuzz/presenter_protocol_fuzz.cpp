// The presenter mailbox's texts, and GridPresenter's loop reading a run of commands.
//
// Input: one mailbox text per line, polled in turn by a presenter whose screen and
// mailbox are stand-ins; a line "click CODE X Y" is a mouse event in its window instead,
// and "key CODE" a key pressed there.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "common/text.h"
#include "fuzz_support.h"
#include "gridpresenter/presenter_session.h"
#include "ipc/presenter_protocol.h"

using namespace quiltor;

namespace {

bool SameNumbers(const ipc::OpenCommand& a, const ipc::OpenCommand& b) {
    return a.framesBegin == b.framesBegin && a.framesEnd == b.framesEnd && a.cols == b.cols && a.rows == b.rows &&
           a.width == b.width && a.height == b.height && a.blocks == b.blocks && a.rotate == b.rotate &&
           a.hmirror == b.hmirror && a.vmirror == b.vmirror && a.speed == b.speed && a.border == b.border &&
           a.borderColor == b.borderColor && a.pause == b.pause && a.stamp == b.stamp && a.pace == b.pace;
}

// The texts one mailbox text stands for, each read by the parser of its kind.
void ParseAlone(const std::string& text) {
    const ipc::PresenterCommand command = ipc::MatchPresenterCommand(text);
    const std::string_view argument = ipc::CommandArgument(text, command);
    FUZZ_CHECK(argument.size() <= text.size());
    ipc::ParsePositionArgument(text);

    // An "open" the desktop program writes reads back as it was sent.
    const ipc::OpenCommand open = ipc::ParseOpenCommand(text);
    const std::string sent = ipc::FormatOpenCommand(open);
    FUZZ_CHECK(ipc::MatchPresenterCommand(sent) == ipc::PresenterCommand::Open);
    const ipc::OpenCommand received = ipc::ParseOpenCommand(sent);
    FUZZ_CHECK(SameNumbers(open, received));
    FUZZ_CHECK(received.videoName == open.videoName.value_or(""));
    if (!WhyOpenIsRefused(open)) {
        const PresenterRange range = RangeFromOpen(open);
        FUZZ_CHECK(range.stepCount() >= 1);
        ParameterDump(open, open.videoName.value_or(""));
    }

    if (const auto position = ipc::ParsePositionText(text)) {
        const auto again = ipc::ParsePositionText(ipc::FormatPositionText(position->step, position->stepCount));
        FUZZ_CHECK(again && again->step == position->step && again->stepCount == position->stepCount);
    }
    if (const auto click = ipc::ParseClickText(text)) ipc::FormatClickText(click->seconds, click->eventCode);

    // A key text's keys, written again as the presenter writes them, read back as they
    // were, as far as they fit.
    const std::vector<ipc::PresenterKey> keys = ipc::ParseKeyText(text);
    std::string written;
    for (ipc::PresenterKey key : keys) written = ipc::AppendKeyText(written, key);
    FUZZ_CHECK(written.size() < ipc::kKeyFieldSize);
    const std::vector<ipc::PresenterKey> reread = ipc::ParseKeyText(written);
    FUZZ_CHECK(reread.size() <= keys.size() && std::equal(reread.begin(), reread.end(), keys.begin()));
}

class ScriptPort : public PresenterPort {
public:
    // A long PAUSE looks at the block after every slice until another command comes;
    // the sleeps take no time here, so the script's next command comes after this many
    // looks at the most.
    static constexpr int kLooksPerLine = 1000;
    std::string next;
    int looks = 0;
    std::string poll() override { return ++looks > kLooksPerLine ? std::string() : next; }
    std::string peek() override { return next; }
    void acknowledge() override {}
    void writePosition(long step, long stepCount) override { ipc::FormatPositionText(step, stepCount); }
    void writeClick(long, long, double seconds, int eventCode) override {
        FUZZ_CHECK(std::isfinite(seconds));
        ipc::FormatClickText(seconds, eventCode);
    }
    void writeKey(ipc::PresenterKey key) override {
        keys = ipc::AppendKeyText(keys, key);
        FUZZ_CHECK(keys.size() < ipc::kKeyFieldSize);
        FUZZ_CHECK(!ipc::ParseKeyText(keys).empty());
    }
    std::string keys;
};

// A screen that opens every video at 25 frames a second and asks where each cell goes.
class CountingScreen : public PresenterScreen {
public:
    int cells = 0;
    double open(const std::string&, const TableParams& table, const TableLayout& layout, double, double) override {
        FUZZ_CHECK(layout.cellCount() == table.cellCount());
        cells = layout.cellCount();
        return 25;
    }
    bool reposition(const std::function<double(int)>& targetFrame) override {
        for (int cell = 0; cell < cells; ++cell) FUZZ_CHECK(!std::isnan(targetFrame(cell)));
        return true;
    }
    bool showStep(const std::string&, int ahead) override {
        FUZZ_CHECK(ahead >= 0);
        return true;
    }
    void interrupt() override {}
    void clearInterrupt() override {}
    void release() override {}
    void closeWindow() override {}
    bool save(const std::string&) override { return true; }
    void handleEvents(const std::string&) override {}
    void toggleFullScreen() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto lines = fuzz::Lines(fuzz::AsText(data, size));
    ScriptPort port;
    CountingScreen screen;
    // The pace's clock moves with the sleeps, so a paced table's waits end as they would.
    PaceTime now{};
    PresenterSession session(port, screen,
                             {[](std::string_view) {}, [](std::string_view) {},
                              [&now](int ms) { now += std::chrono::milliseconds(ms); }, [&now] { return now; }});
    for (const std::string& line : lines) {
        ParseAlone(line);
        if (line.starts_with("key ")) {
            session.key(ParseLeadingInt(std::string_view(line).substr(4)));
            continue;
        }
        if (line.starts_with("click ")) {
            const auto words = fuzz::Lines(ReplaceAll(line, " ", "\n"));
            auto number = [&](std::size_t i) { return i < words.size() ? ParseLeadingInt(words[i]) : 0; };
            session.click(number(1), number(2), number(3));
            continue;
        }
        port.next = line;
        port.looks = 0;
        if (!session.runOnce()) break;
    }
    return 0;
}
