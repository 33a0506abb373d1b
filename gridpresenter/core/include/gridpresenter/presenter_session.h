#pragma once
// GridPresenter's loop without its window and mailbox: one poll per loop, the command
// dispatch, the steps of "play" on the pace's clock, the handshake's sleeps, the
// mouse clicks and the keys. main() gives it the real mailbox, clock and an OpenCV screen; tests
// give it fakes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "compositor/table_layout.h"
#include "compositor/table_params.h"
#include "gridpresenter/pace_clock.h"
#include "gridpresenter/presenter_range.h"
#include "ipc/presenter_protocol.h"

namespace quiltor {

// The presenter's end of the mailbox.
class PresenterPort {
public:
    virtual ~PresenterPort() = default;
    virtual std::string poll() = 0;
    // The block's text as it stands, read from a second thread while the loop is busy
    // in a long screen call (so never at the same time as poll).
    virtual std::string peek() = 0;
    virtual void acknowledge() = 0;
    virtual void writePosition(long step, long stepCount) = 0;
    virtual void writeClick(long step, long stepCount, double seconds, int eventCode) = 0;
    virtual void writeKey(ipc::PresenterKey key) = 0;
};

// The table's sources, canvas and window.
class PresenterScreen {
public:
    virtual ~PresenterScreen() = default;
    // Opens one source per cell on `path` and prepares the canvas; returns the first
    // source's frame rate (0 when it did not open). `stretch` is the frames a cell
    // plays between two moves of its source (a step longer than that jumps);
    // `lastFrame` the last a cell may show (PresenterRange::lastFrame), held rather than
    // read past, as is the video's last.
    virtual double open(const std::string& path, const TableParams& table, const TableLayout& layout,
                        double stretch, double lastFrame) = 0;
    // False when interrupted: some sources may not have moved, so it is to be made again.
    virtual bool reposition(const std::function<double(int)>& targetFrame) = 0;
    // Composes one step (Speed frames per cell), shows it under `title`, waits 1 ms.
    // `ahead` says how many steps after it need no move of the sources, so they may be
    // composed while this one is on screen; the next showSteps show them, and a
    // reposition or release before then drops them. False when interrupted: nothing was
    // shown, and the next showStep makes the same step again from the same frames.
    virtual bool showStep(const std::string& title, int ahead) = 0;
    // Asks the reposition or step under way to give up soon (from any thread). It holds,
    // cutting short every such call, until clearInterrupt.
    virtual void interrupt() = 0;
    virtual void clearInterrupt() = 0;
    virtual void release() = 0;
    virtual void closeWindow() = 0;
    // Writes the canvas (encoded, then put in place whole, so a failed write keeps an
    // older file); false when it was not written.
    virtual bool save(const std::string& path) = 0;
    // Lets the window handle its events (the mouse clicks, the keys) for 1 ms.
    virtual void handleEvents(const std::string& title) = 0;
    // Makes the window fill the screen, or brings it back from there.
    virtual void toggleFullScreen() = 0;
};

struct PresenterEffects {
    std::function<void(std::string_view)> print;  // standard output
    std::function<void(std::string_view)> warn;   // standard error
    std::function<void(int)> sleepMs;
    // The clock the pace's steps are due on.
    std::function<PaceTime()> now = [] { return std::chrono::steady_clock::now(); };
};

class CommandWatch;

class PresenterSession {
public:
    PresenterSession(PresenterPort& port, PresenterScreen& screen, PresenterEffects effects);
    ~PresenterSession();

    // One loop: poll, dispatch a new text, the handshake's sleep, the window's events.
    // False once "exit" was read.
    bool runOnce();

    // A mouse event in the window at canvas pixel (x, y).
    void click(int eventCode, int x, int y);
    // A key pressed in the window, by the code cv::waitKeyEx gives (see WindowKeyOf).
    void key(int code);

    bool opened() const { return opened_; }
    std::int64_t position() const { return position_; }
    std::int64_t stepCount() const { return range_.stepCount(); }
    const std::string& videoName() const { return videoName_; }
    int pauseMs() const { return pauseMs_; }
    int pace() const { return pace_; }
    // Steps a second the pace asks for; 0 when it steps as fast as it can.
    double stepRate() const { return clock_.rate(); }

private:
    // Sleeps PAUSE while the command block still holds `text`.
    void pauseWhile(const std::string& text);
    void dispatch(const std::string& text);
    void open(const std::string& text);
    void closeTable();
    void play();
    // The clock's rate from the pace, the source's rate and the frames a step.
    void setRate();
    // Waits, with an eye on the block and the window, until the next step is due;
    // false when another command came meanwhile.
    bool waitForStep();
    // Moves every source to its frame for `position`; false when cut short.
    bool placeSources();
    // Runs `work` (screen calls) while a second thread watches the command block (which
    // holds `standing` when the work begins), so
    // that a long step or move never keeps a command waiting: a new text interrupts the
    // work, except that during "play" a "pause" is acknowledged at once and the step
    // goes on (it began before the pause). Past `budgetMs` the work is interrupted too.
    // Returns work's answer: false when it was cut short.
    bool watched(const std::function<bool()>& work, const std::string& standing, bool playing,
                 std::optional<int> budgetMs = {});

    PresenterPort& port_;
    PresenterScreen& screen_;
    PresenterEffects effects_;
    ipc::CommandHandshake handshake_;

    bool opened_ = false;
    std::string videoName_;
    int pauseMs_ = 0;
    int pace_ = 0;
    PaceClock clock_;
    TableParams table_;
    TableLayout layout_;
    PresenterRange range_;
    std::int64_t position_ = 0;
    std::optional<std::int64_t> prevBlock_;  // none after "open"
    double fps_ = 0;
    bool steppedThisLoop_ = false;
    std::unique_ptr<CommandWatch> watch_;  // made at the first watched call
};

}  // namespace quiltor
