// The presenter link's sequences against a recording mailbox and a recording window:
// which commands go out in which order, which messages appear, and what the window's
// slider, captions and source player are asked to do.

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ipc/presenter_protocol.h"
#include "mainwindow/logic/presenter_link.h"
#include "playback_fakes.h"

using namespace quiltor;
using namespace quiltor::desktop;
using namespace quiltor::testing;

namespace {

// Fake mailbox for PresenterLink. It records every sent text in order and serves the result block
// the test sets. Like the real reader, it takes a pick and keys off after one read and leaves the
// position out when the read does not ask for it.
class RecordingChannel final : public PresenterChannel {
public:
    bool running = true;
    int code = 0;  // the result of every send
    Texts sent;
    std::optional<ipc::PresenterReading> reading;  // the next read's result block
    std::vector<bool> readsAsked;                   // readPosition of each read

    bool IsRunning() override { return running; }
    int Send(const std::string& text) override {
        sent.push_back(text);
        return code;
    }
    // Copies the stored block before clearing its pick and keys, so this read still returns them
    // but the next one does not; the position is removed only from the returned copy, so a later
    // read that asks for it sees it again.
    std::optional<ipc::PresenterReading> Read(bool readPosition) override {
        readsAsked.push_back(readPosition);
        auto r = reading;
        if (reading) {
            reading->clicked = false;  // a pick and keys are taken off once
            reading->keys.clear();
        }
        if (r && !readPosition) r->step = r->stepCount = std::nullopt;
        return r;
    }
};

// Runs no program: each start is recorded as the program path, with " ..." appended when arguments
// were passed, and always reports success.
struct RecordingStarter final : ProcessStarter {
    std::vector<std::string> started;
    bool StartDetached(const std::string& program, const std::vector<std::string>& arguments, const std::string&) override {
        started.push_back(program + (arguments.empty() ? "" : " ..."));
        return true;
    }
};

// Builds the open line PresenterLink sends with default settings, differing only in frame range
// and path; its last three numbers, pause, stamp and pace, are all 0.
std::string OpenLine(int begin, int end, const std::string& path) {
    return "open " + std::to_string(begin) + " " + std::to_string(end) + " 4 4 1280 720 1 0 0 0 1 2 16777215 0 0 0\t" +
           path;
}

// Waits by running what the window would run meanwhile: `during`, once per wait.
struct BusyWindowWaiter final : Waiter {
    // Set by a test just before the call whose wait should see a window event; while it is empty,
    // each wait only sleeps one millisecond.
    std::function<void()> during;
    void Wait(std::chrono::milliseconds) override {
        if (!during) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return;
        }
        // Moving the step out before calling it means a Wait reached from inside the step finds
        // nothing set and sleeps instead of running the step again.
        auto step = std::move(during);
        during = nullptr;
        step();
    }
};

// Wires one PresenterLink to the recording fakes; the members are declared so that each is built
// from references to those above it, with the link built last.
class PresenterLinkTest : public ::testing::Test {
protected:
    PresenterLinkTest() {
        // The view calls back into the link, as SetSliderPosition does for a seek, so it is given
        // the link's address before the link is built; AreaControl likewise plays through the
        // link.
        view.link = &link;
        areaControl.SetTablePlayback(&link);
        // A video of 4500 frames at 25 fps, all of it selected.
        area.AcceptDescription("64 48 4500 25");
    }
    // Sends of the steps since the last call.
    Texts Sent() {
        // Draining after each step lets the next expectation see only the texts of the calls made
        // since.
        Texts t = channel.sent;
        channel.sent.clear();
        return t;
    }
    // GridPresenter's position text in the result block.
    void Report(long step, long stepCount) {
        ipc::PresenterReading r;
        r.step = step;
        r.stepCount = stepCount;
        // Only the position is set, so a pick or keys from an earlier block are dropped, and every
        // later read returns this step and stepCount until the test changes them.
        channel.reading = r;
    }
    void Pick(double seconds, int code) {
        ipc::PresenterReading r;
        r.clicked = true;
        r.clickSeconds = seconds;
        r.clickCode = code;
        channel.reading = r;
        // The pick is acted on within this call; its block carries no position, so the poll leaves
        // the slider where it is.
        link.PollStep();
    }

    RecordingChannel channel;
    RecordingStarter starter;
    BusyWindowWaiter waiter;
    RecordingMessages messages;
    RecordingPlaybackView view;
    // The pixel pump AreaSelection is built on, with a zero wait; the tests give the area its
    // description directly through AcceptDescription.
    PixelPumpLink pump{{"NOPUMP", ipc::kMainLinkTiming, "/nowhere", std::chrono::milliseconds(0)}, starter, waiter};
    AreaSelection area{pump, messages};
    SilentArea areaView;
    AreaControl areaControl{area, areaView};
    // The link starts GridPresenter from "/opt/quiltor", as the first test's start record shows.
    PresenterLink link{{"/opt/quiltor"}, channel, starter, waiter, view, messages, areaControl};
};

TEST_F(PresenterLinkTest, PlayStartsThePresenterWhenAbsentAndSendsTheArea) {
    view.files.clear();
    channel.running = false;
    // With no files, Play neither starts the presenter nor sends anything; with one file and no
    // presenter running, it starts GridPresenter, opens the whole selection 0..4499, positions at
    // the slider and plays.
    link.Play();  // empty list: nothing, not even a start
    EXPECT_TRUE(starter.started.empty());
    EXPECT_TRUE(Sent().empty());

    view.files = {"/videos/a.avi"};
    link.Play();
    EXPECT_EQ(starter.started, Texts{"/opt/quiltor/GridPresenter"});
    EXPECT_EQ(Sent(), (Texts{OpenLine(0, 4499, "/videos/a.avi"), "position 0", "play"}));
    EXPECT_TRUE(link.IsOpen());
    EXPECT_FALSE(link.IsPaused());
    EXPECT_EQ(link.PlayingFile(), "/videos/a.avi");
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(PresenterLinkTest, OpenLineCarriesTheSettings) {
    view.settings.columns = 3;
    view.settings.rows = 2;
    view.settings.fitMode = 1;
    view.settings.rotation = 90;
    view.settings.mirrorLeftRight = true;
    view.settings.frameStep = 2;
    view.settings.blocks = 5;
    view.settings.borderWidth = 0;
    view.settings.borderColor = 255;
    view.settings.pause = 40;
    view.settings.timeStamp = true;
    view.settings.pace = 8;
    view.source = {1920, 1080};
    area.SetBegin(100);
    area.SetEnd(1099);
    link.Play();
    const Texts sent = Sent();
    ASSERT_FALSE(sent.empty());
    // The height 1517 comes from fitMode 1: cells 1280/3 wide showing the 90-degree-rotated
    // 1080x1920 source are about 758.5 high, and two rows make 1517. Blocks, rotation, mirror,
    // frame step, border, colour, pause, stamp and pace follow in their places.
    EXPECT_EQ(sent[0], "open 100 1099 3 2 1280 1517 5 90 1 0 2 0 255 40 1 8\t/videos/a.avi");
}

TEST_F(PresenterLinkTest, AnOpenTableTakesANewPaceAndPlaysOn) {
    view.settings.pace = 4;
    // With no open table PaceChanged sends nothing; the new pace reaches the presenter in the next
    // open line.
    link.PaceChanged();
    EXPECT_TRUE(Sent().empty()) << "no table: the next open carries the pace";

    link.Play();
    EXPECT_EQ(Sent().at(0), "open 0 4499 4 4 1280 720 1 0 0 0 1 2 16777215 0 0 4\t/videos/a.avi");
    struct Case {
        int pace;
        bool paused;
        Texts sent;
    };
    // For an open table each change sends "pace" and, unless the table is paused, "play"; 5000
    // goes out as 1000, the bound ParsePaceArgument also clamps to.
    const Case cases[] = {
        {32, false, {"pace 32", "play"}},
        {0, false, {"pace 0", "play"}},
        {2, true, {"pace 2"}},  // a paused table stays paused
        {5000, true, {"pace 1000"}},
    };
    for (const Case& c : cases) {
        // The cases run in order on the same table, so the last two start paused; the Sent call
        // that follows drains that "pause" before the pace changes.
        if (c.paused) link.Pause();
        Sent();
        view.settings.pace = c.pace;
        link.PaceChanged();
        EXPECT_EQ(Sent(), c.sent) << c.pace;
        EXPECT_EQ(link.IsPaused(), c.paused) << c.pace;
    }
    link.Stop();
    Sent();
    link.PaceChanged();
    EXPECT_TRUE(Sent().empty()) << "a stopped table";
}

TEST_F(PresenterLinkTest, PauseThenPlayResumesWithPlayOnly) {
    link.Play();
    Sent();
    link.Pause();
    EXPECT_TRUE(link.IsPaused());
    // Play on a paused table sends only "play", with no new open, and pauses the source player
    // when it is showing.
    view.playerShowing = true;
    link.Play();
    EXPECT_EQ(Sent(), (Texts{"pause", "play"}));
    EXPECT_EQ(view.playerPauses, 1);
    EXPECT_FALSE(link.IsPaused());
}

// The first Play positions at slider 40 of 0..99. Stop closes and resets the slider to 0. A slider
// then set to its maximum, 99, counts as a finished run, so Play starts again at 0.
TEST_F(PresenterLinkTest, PlayPositionsAtTheSliderUnlessTheRunHasFinished) {
    view.sliderMaximum = 99;
    view.slider = 40;
    link.Play();
    EXPECT_EQ(Sent().at(1), "position 40");
    link.Stop();
    EXPECT_EQ(Sent(), Texts{"close"});
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(view.slider, 0);
    view.slider = 99;
    link.Play();
    EXPECT_EQ(Sent().at(1), "position 0");
}

// Every send returns kSendNoAnswer. Each failure shows "Error" with the command word, the open
// also shows its full line, and the link still counts the table as open.
TEST_F(PresenterLinkTest, FailedSendsAreReportedAndTheSequenceGoesOn) {
    channel.code = ipc::kSendNoAnswer;
    link.Play();
    const std::string line = OpenLine(0, 4499, "/videos/a.avi");
    EXPECT_EQ(messages.shown, (Texts{"Error open", line, "Error position", "Error play"}));
    EXPECT_EQ(Sent(), (Texts{line, "position 0", "play"}));
    EXPECT_TRUE(link.IsOpen());
}

TEST_F(PresenterLinkTest, APathTooLongForTheCommandBlockIsNotCut) {
    // This path makes the open line longer than the command block holds; instead of cutting it,
    // the link sends nothing and shows the error with a "too long" reason.
    view.files = {"/videos/" + std::string(990, 'x') + ".avi"};
    link.Play();
    EXPECT_TRUE(Sent().empty());
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0], "Error open");
    EXPECT_NE(messages.shown[1].find("too long"), std::string::npos) << messages.shown[1];
    EXPECT_FALSE(link.IsOpen());
}

// A table beyond the tools' size limit, given or derived from the source, is not
// sent: the presenter would refuse it where nobody sees its message.
TEST_F(PresenterLinkTest, ATableTooLargeIsNotOpened) {
    struct Case {
        int width, height, fitMode, columns, rows;
        const char* limit;  // a piece of the message; empty: opened
    };
    const Case cases[] = {
        {60000, 60000, 0, 2, 2, "60000x60000 is larger than the limit of 32768 pixels on a side"},
        {20000, 20000, 0, 2, 2, "more than the limit of 268435456"},
        // 4000 wide, one column of 100 rows of 64 x 48: 300000 high.
        {4000, 720, 1, 1, 100, "4000x300000 is larger than the limit of 32768 pixels on a side"},
        {4000, 3000, 0, 2, 2, ""},
    };
    view.source = {64, 48};
    for (const Case& c : cases) {
        // Each case starts with no presenter running, so a refused table also shows that no start
        // happened. The limits are a side over 32768 pixels or an area over 268435456 pixels;
        // 20000x20000 is 400000000. The third case derives its height from the 64x48 source:
        // 4000/64*48 = 3000 per row, times 100 rows.
        channel.running = false;
        starter.started.clear();
        messages.shown.clear();
        Sent();
        view.settings.outputWidth = c.width;
        view.settings.outputHeight = c.height;
        view.settings.fitMode = c.fitMode;
        view.settings.columns = c.columns;
        view.settings.rows = c.rows;
        link.Play();
        // An empty limit means the table is accepted: the open, position and play all go out.
        if (*c.limit == '\0') {
            EXPECT_TRUE(messages.shown.empty()) << c.width;
            EXPECT_EQ(Sent().size(), 3u) << c.width;
            continue;
        }
        EXPECT_TRUE(Sent().empty()) << c.width;
        EXPECT_TRUE(starter.started.empty()) << c.width;
        ASSERT_EQ(messages.shown.size(), 2u) << c.width;
        EXPECT_EQ(messages.shown[0], "Error open");
        EXPECT_NE(messages.shown[1].find(c.limit), std::string::npos) << messages.shown[1];
        EXPECT_FALSE(link.IsOpen());
    }
}

TEST_F(PresenterLinkTest, PreviousAndNextWrapAround) {
    link.Play();
    Sent();
    // Three files, indices 0..2. Next from the last goes to 0 in one selection step and Previous
    // from 0 back to 2. An open table is paused before the new file is opened.
    view.current = 2;
    link.Next();
    EXPECT_EQ(view.current, 0);
    EXPECT_EQ(view.selectionSteps, 1);
    EXPECT_EQ(Sent(), (Texts{"pause", OpenLine(0, 4499, "/videos/a.avi"), "position 0", "play"}));
    link.Previous();
    EXPECT_EQ(view.current, 2);
    EXPECT_EQ(Sent().at(1), OpenLine(0, 4499, "/videos/c.avi"));
    link.Previous();
    EXPECT_EQ(view.current, 1);
    Sent();

    // With an empty list Next does nothing at all.
    view.files.clear();
    link.Next();
    EXPECT_TRUE(Sent().empty());
}

TEST_F(PresenterLinkTest, DoubleClickSeeksToZeroWhileOpenAndEmptiesTheZoomHistory) {
    link.Play();
    view.sliderMaximum = 99;
    // A middle pick while open puts one entry in the zoom history, which the double click must
    // empty.
    Pick(5200 / 25.0, ipc::kMiddleButtonPressed);
    EXPECT_EQ(link.ZoomHistory().size(), 1u);
    view.slider = 30;
    Sent();
    // With the table open, DoubleClick pauses and seeks it to 0 with position, play and pause. It
    // then opens the selection anew with position 0 and play: seven sends in all.
    link.DoubleClick();
    EXPECT_TRUE(link.ZoomHistory().empty());
    const Texts sent = Sent();
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_EQ(sent[0], "pause");
    EXPECT_EQ((Texts{sent[1], sent[2], sent[3]}), (Texts{"position 0", "play", "pause"}));  // the seek to 0
    EXPECT_EQ(sent[4].substr(0, 5), "open ");
    // Closed and paused: no "pause" first.
    link.Stop();
    link.MarkPaused();
    Sent();
    // Stopped and marked paused, there is neither pause nor seek, so the open is the first send.
    link.DoubleClick();
    EXPECT_EQ(Sent().at(0).substr(0, 5), "open ");
}

TEST_F(PresenterLinkTest, SeekDrawsTheNewPositionAndStaysPaused) {
    view.sliderMaximum = 99;
    view.SetSliderPosition(10);  // closed: nothing
    EXPECT_TRUE(Sent().empty());
    link.Play();
    Sent();
    // On an open table a slider move seeks with "position", then "play" and "pause" so the new
    // frame is drawn, and leaves the table paused.
    view.SetSliderPosition(40);
    EXPECT_EQ(Sent(), (Texts{"position 40", "play", "pause"}));
    EXPECT_TRUE(link.IsPaused());
    EXPECT_EQ(view.caption, "Output frames: 40 from 99");
}

TEST_F(PresenterLinkTest, StepsComingRoundWhileOneWaitsAreTurnedAwayOrKept) {
    link.Play();
    view.sliderMaximum = 99;
    Sent();

    // The user drags on while a seek waits: the last position is sought afterwards.
    waiter.during = [&] { view.SetSliderPosition(70); };
    // The step runs inside the wait of the first seek's sends and moves the slider to 70; the link
    // keeps that newest position and seeks it once the first seek is done.
    view.SetSliderPosition(40);
    EXPECT_EQ(Sent(), (Texts{"position 40", "play", "pause", "position 70", "play", "pause"}));

    // A poll tick while a pick's "pause" waits: the poll is not entered again.
    Pick(1.0, ipc::kLeftButtonPressed);
    // The second pick's poll reads once; the poll run during its "pause" wait returns before
    // reading, so one read is added, and both picks still open the source player.
    const std::size_t reads = channel.readsAsked.size();
    waiter.during = [&] { link.PollStep(); };
    Pick(2.0, ipc::kLeftButtonPressed);
    EXPECT_EQ(channel.readsAsked.size(), reads + 1);
    EXPECT_EQ(view.playerOpens.size(), 2u);

    // An end-check tick while "play this track again" waits: not entered again.
    Report(99, 100);
    // Report(99, 100) puts the table on its last step; the EndCheck nested in the wait of the
    // replay is turned away, so position 0 and play go out once.
    link.Play();
    link.PollStep();
    Sent();
    view.settings.endAction = kEndPlayAgain;
    waiter.during = [&] { link.EndCheck(); };
    link.EndCheck();
    EXPECT_EQ(Sent(), (Texts{"position 0", "play"}));
}

TEST_F(PresenterLinkTest, PollMovesTheSliderUnderItsGuard) {
    link.PollStep();  // closed: the block is not even read
    EXPECT_TRUE(channel.readsAsked.empty());
    link.Play();
    Sent();
    // Playing: the poll takes step 10 of 100, sets the slider range to 0..99 and the slider to 10,
    // and the caption counts from 1.
    Report(10, 100);
    link.PollStep();
    EXPECT_EQ(view.sliderMaximum, 99);
    EXPECT_EQ(view.slider, 10);
    EXPECT_EQ(view.caption, "Output frames: 11 from 100");
    EXPECT_EQ(link.OutputPosition(), 10);
    EXPECT_TRUE(Sent().empty()) << "the program's own slider move must not seek";

    // Paused: the read asks for no position, so step 20 is never seen and the slider stays at 10.
    link.Pause();
    channel.reading->step = 20;
    link.PollStep();
    EXPECT_EQ(channel.readsAsked.back(), false);
    EXPECT_EQ(view.slider, 10);
}

TEST_F(PresenterLinkTest, LeftPickOpensTheSourcePlayerShiftedBack) {
    // shiftBack subtracts 5 seconds from the picked time and stops at 0: 3.5 opens at 0.0 and
    // 12.25 at 7.25; each pick pauses the table.
    view.settings.shiftBack = 5;
    link.Play();
    Sent();
    Pick(3.5, ipc::kLeftButtonPressed);
    Pick(12.25, ipc::kLeftButtonPressed);
    ASSERT_EQ(view.playerOpens.size(), 2u);
    EXPECT_EQ(view.playerOpens[0], (std::pair<std::string, double>{"/videos/a.avi", 0.0}));
    EXPECT_EQ(view.playerOpens[1], (std::pair<std::string, double>{"/videos/a.avi", 7.25}));
    EXPECT_EQ(Sent(), (Texts{"pause", "pause"}));
    EXPECT_TRUE(link.IsPaused());
}

TEST_F(PresenterLinkTest, MiddlePickZoomsInAndRightPickComesBack) {
    area.AcceptDescription("64 48 16000 25");
    link.Play();
    Sent();
    view.slider = 7;
    // With 16000 frames, a middle pick at 208 seconds, frame 5200 at 25 fps, narrows the selection
    // to 5000..6000. It updates the area view, resets the slider, and opens and plays the narrowed
    // range.
    Pick(5200 / 25.0, ipc::kMiddleButtonPressed);
    EXPECT_EQ(area.BeginFrame(), 5000);
    EXPECT_EQ(area.EndFrame(), 6000);
    EXPECT_EQ(areaView.start, 5000);
    EXPECT_EQ(areaView.end, 6000);
    EXPECT_EQ(view.slider, 0);
    EXPECT_EQ(Sent(), (Texts{"pause", OpenLine(5000, 6000, "/videos/a.avi"), "position 0", "play"}));
    EXPECT_FALSE(link.IsPaused());

    // A right pick takes the last zoom off the history and goes back to the whole file, 0..15999.
    Pick(1, ipc::kRightButtonPressed);
    EXPECT_EQ(area.BeginFrame(), 0);
    EXPECT_EQ(area.EndFrame(), 15999);
    EXPECT_EQ(Sent(), (Texts{"pause", OpenLine(0, 15999, "/videos/a.avi"), "position 0", "play"}));

    // Empty history, whole file: only the pause; polling goes on.
    Pick(1, ipc::kRightButtonPressed);
    EXPECT_EQ(Sent(), Texts{"pause"});
    EXPECT_TRUE(link.IsPaused());
    link.PollStep();
    // The reads so far are the three picks and this poll.
    EXPECT_EQ(channel.readsAsked.size(), 4u);

    // Empty history, part of the file: back to the whole file.
    area.SetBegin(10);
    // With the history empty but a begin of 10, the right pick opens the whole file again.
    Pick(1, ipc::kRightButtonPressed);
    EXPECT_EQ(Sent().at(1), OpenLine(0, 15999, "/videos/a.avi"));
}

TEST_F(PresenterLinkTest, EndCheckShowsTheRateAndRunsTheEndAction) {
    // Closed, EndCheck shows nothing. After one poll at step 30, the rate counts the 30 steps
    // since the start, and nothing is sent because the table is not at its end.
    link.EndCheck();
    EXPECT_EQ(view.panel5, "");
    link.Play();
    Sent();
    Report(30, 100);
    link.PollStep();
    link.EndCheck();
    EXPECT_EQ(view.panel5, "FPS: 30");
    EXPECT_TRUE(Sent().empty());

    struct Case {
        int action;
        Texts sent;
    };
    const Case cases[] = {
        {kEndStop, {}},
        {kEndPlayAgain, {"position 0", "play"}},
        // The double click seeks the still open table to 0 before the new open.
        {kEndPlayNext,
         {"pause", "position 0", "play", "pause", OpenLine(0, 4499, "/videos/b.avi"), "position 0", "play"}},
    };
    for (const Case& c : cases) {
        view.settings.endAction = c.action;
        view.current = 0;
        // Each case sets step 99 of 100, the last step, so the end action runs. In the kEndStop
        // case the rate is 69, the 99 − 30 steps since the previous check. kEndStop sends nothing,
        // kEndPlayAgain seeks to 0 and plays, and kEndPlayNext goes on through a double click.
        channel.reading->step = 99;
        link.PollStep();
        link.EndCheck();
        EXPECT_EQ(Sent(), c.sent) << "end action " << c.action;
        if (c.action == kEndStop) {
            EXPECT_EQ(view.panel5, "FPS: 69");
        }
    }
    // The table stood at its end since: no rate is shown for it.
    EXPECT_EQ(view.panel5, "");
}

// A double click that comes while an earlier selection step still waits for MediaProbe
// plays once that step is done; meanwhile the end check does not move on again.
TEST_F(PresenterLinkTest, PlayNextWaitsForTheRunningSelectionStep) {
    link.Play();
    Report(99, 100);
    link.PollStep();
    Sent();
    view.settings.endAction = kEndPlayNext;
    // holdSelectionSteps keeps each selection step's after-callback instead of running it. The end
    // check moves current to 1 and sends only the pause, and a second check neither moves on nor
    // starts another step.
    view.holdSelectionSteps = true;
    link.EndCheck();
    EXPECT_EQ(view.current, 1);
    EXPECT_EQ(Sent(), Texts{"pause"});
    link.EndCheck();
    EXPECT_EQ(view.current, 1);
    EXPECT_EQ(view.selectionSteps, 1);
    EXPECT_TRUE(Sent().empty());

    ASSERT_EQ(view.heldAfterSteps.size(), 1u);
    // Running the held callback performs the double click: the seek to 0, then the open of b.avi
    // and play.
    view.heldAfterSteps.front()();
    EXPECT_EQ(Sent(), (Texts{"position 0", "play", "pause", OpenLine(0, 4499, "/videos/b.avi"), "position 0", "play"}));
}

}  // namespace

// Only Space depends on whether the table plays; every other key maps to one command either way.
TEST(PlaybackKeysTest, EachKeyIsOneCommand) {
    using K = ipc::PresenterKey;
    using C = PlaybackCommand;
    struct Case {
        K key;
        bool playing;
        C command;
    };
    const Case cases[] = {
        {K::Space, true, C::Pause},     {K::Space, false, C::Play},      {K::Left, true, C::SeekBack},
        {K::Left, false, C::SeekBack},  {K::Right, false, C::SeekAhead}, {K::Up, true, C::Faster},
        {K::Down, false, C::Slower},    {K::Escape, true, C::LeaveZoom},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandForKey(c.key, c.playing), c.command)
            << ipc::PresenterKeyWord(c.key) << (c.playing ? " playing" : " paused");
}

// Keys pressed in GridPresenter's window, as the 200 ms poll reads them: each does
// what the same key does in the tab, through the window's action, in the order pressed.
TEST_F(PresenterLinkTest, KeysFromThePresenterWindowTurnIntoTheirCommands) {
    using K = ipc::PresenterKey;
    using C = PlaybackCommand;
    link.Play();
    Report(50, 100);  // every poll of a playing table puts the slider at 50 of 0..99
    link.PollStep();
    Sent();
    struct Case {
        const char* what;
        int slider;  // put there before the poll, or -1
        std::vector<K> keys;
        std::vector<C> commands;
        Texts sent;
        bool playingAfter;
    };
    // The cases run in order on one table, so each starts from the playing state, pace and slider
    // the case before left. Seeks move a tenth of the 100 steps, 10, clamped to 0..99; while
    // playing, each seek plays on after drawing.
    const Case cases[] = {
        {"space pauses a playing table", -1, {K::Space}, {C::Pause}, {"pause"}, false},
        {"right seeks a tenth ahead and stays paused", -1, {K::Right}, {C::SeekAhead},
         {"position 60", "play", "pause"}, false},
        {"space plays again", -1, {K::Space}, {C::Play}, {"play"}, true},
        {"two lefts while playing: each seeks and plays on", -1, {K::Left, K::Left}, {C::SeekBack, C::SeekBack},
         {"position 40", "play", "pause", "play", "position 30", "play", "pause", "play"}, true},
        {"down: the next slower pace", -1, {K::Down}, {C::Slower}, {"pace 32", "play"}, true},
        {"up twice: as fast as possible, then no faster", -1, {K::Up, K::Up}, {C::Faster, C::Faster},
         {"pace 0", "play"}, true},
        {"esc with the whole file: only the pause", -1, {K::Escape}, {C::LeaveZoom}, {"pause"}, false},
        {"left near the start stops at 0", 3, {K::Left}, {C::SeekBack}, {"position 0", "play", "pause"}, false},
        {"left at 0 seeks nothing", -1, {K::Left}, {C::SeekBack}, {}, false},
        {"right near the end stops at the last step", 95, {K::Right}, {C::SeekAhead},
         {"position 99", "play", "pause"}, false},
    };
    for (const Case& c : cases) {
        // A paused table's poll reads no position, so a slider set here is the one the key starts
        // from.
        if (c.slider >= 0) view.slider = c.slider;
        view.triggered.clear();
        channel.reading->keys = c.keys;
        link.PollStep();
        EXPECT_EQ(view.triggered, c.commands) << c.what;
        EXPECT_EQ(Sent(), c.sent) << c.what;
        EXPECT_EQ(link.Playing(), c.playingAfter) << c.what;
    }
    // The fake took the keys off on their read, so this poll finds none.
    link.PollStep();
    EXPECT_TRUE(Sent().empty()) << "keys are acted on once";
}

TEST_F(PresenterLinkTest, EscLeavesAZoomAsTheRightButtonDoes) {
    area.AcceptDescription("64 48 16000 25");
    link.Play();
    Pick(5200 / 25.0, ipc::kMiddleButtonPressed);
    Sent();
    ipc::PresenterReading r;
    r.keys = {ipc::PresenterKey::Escape};
    channel.reading = r;
    link.PollStep();
    // Escape in the presenter window leaves the zoom as a right pick does: pause, the open of the
    // whole 0..15999 and play, with the history emptied.
    EXPECT_EQ(Sent(), (Texts{"pause", OpenLine(0, 15999, "/videos/a.avi"), "position 0", "play"}));
    EXPECT_TRUE(link.ZoomHistory().empty());

    // Once stopped, neither LeaveZoom nor SeekTenth sends anything.
    link.Stop();
    Sent();
    link.LeaveZoom();
    link.SeekTenth(1);
    EXPECT_TRUE(Sent().empty()) << "no table: neither leaves a zoom nor seeks";
}
