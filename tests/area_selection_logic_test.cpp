// The area selection's arithmetic and commands, with a recording view in place of
// the window and no PixelPump running (reads fail at once and change nothing).

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mainwindow/logic/area_control.h"
#include "mainwindow/logic/area_rules.h"

using namespace quiltor::desktop;

namespace {

TEST(BlueBar, FollowsTheTrackBarsSelection) {
    struct Case {
        TrackGeometry track;
        int maximum, start, end;
        PixelRect bar;
    };
    // A selection ending at the maximum reaches x 591, the right end of the span 16..591 that the
    // first cases share. 500..749 falls proportionally inside that span, at x 303 with width 143.
    const Case cases[] = {
        {{5, 20, 597, 30}, 999, 0, 999, {16, 50, 575, 6}},
        {{5, 20, 597, 30}, 999, 500, 749, {303, 50, 143, 6}},
        {{5, 20, 597, 30}, 999, 999, 999, {591, 50, 0, 6}},
        // One frame: the whole track, no division by zero.
        {{5, 20, 597, 30}, 0, 0, 0, {16, 50, 575, 6}},
        // A long video on a wide track would overflow 32-bit products.
        {{0, 0, 1022, 10}, 3999999, 2000000, 3999999, {511, 10, 500, 6}},
    };
    // The streamed text names the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(BlueBar(c.track, c.maximum, c.start, c.end), c.bar)
            << "maximum " << c.maximum << " selection " << c.start << ".." << c.end;
}

TEST(FitCentred, ThumbnailsKeepTheirProportions) {
    // Limited by height: the scale 100/480 gives width 133 (from 133.3), centred at x (200−133)/2
    // = 33.
    EXPECT_EQ(FitCentred(640, 480, 200, 100), (PixelRect{33, 0, 133, 100}));
    // Limited by width: 1080×200/1920 = 112.5 becomes 112, centred at y (200−112)/2 = 44.
    EXPECT_EQ(FitCentred(1920, 1080, 200, 200), (PixelRect{0, 44, 200, 112}));
    // A smaller picture with the same proportions is scaled up to fill the whole area.
    EXPECT_EQ(FitCentred(64, 48, 640, 480), (PixelRect{0, 0, 640, 480}));
    // A picture with no size gives an empty rectangle.
    EXPECT_EQ(FitCentred(0, 0, 200, 100), PixelRect{});
}

TEST(FrameLabel, PrefixFrameAndDuration) {
    EXPECT_EQ(FrameLabel(kBeginPrefix, 0, 25), "Begin: [0] 0:00:00 (0 sec)");
    // 2262 frames at 25 fps are 90.48 s; the seconds are cut to 90, shown as 0:01:30.
    EXPECT_EQ(FrameLabel(kCurrentPrefix, 2262, 25), "Current: [2262] 0:01:30 (90 sec)");
    // 3600 s appear as "3 600", with a blank as the thousands separator.
    EXPECT_EQ(FrameLabel(kEndPrefix, 90000, 25), "End: [90000] 1:00:00 (3 600 sec)");
    // A rate of 0 gives zero time.
    EXPECT_EQ(FrameLabel(kEndPrefix, 50, 0), "End: [50] 0:00:00 (0 sec)");
}

TEST(RangeMoves, BackwardForwardAndMinutes) {
    // Ranges move by their own length, 300 frames here.
    EXPECT_EQ(ShiftBackward({100, 399}), (FrameRange{0, 299}));
    EXPECT_EQ(ShiftBackward({500, 799}), (FrameRange{200, 499}));
    // At begin 0 there is no earlier range, so the result is empty.
    EXPECT_FALSE(ShiftBackward({0, 299}));

    std::vector<FrameRange> forward;
    // Steps forward until ShiftForward gives nothing. From 600..899 the next 300 frames would pass
    // frame 999, so the range is pulled back to end at 999 with its length kept, and nothing
    // follows it.
    for (auto r = std::optional<FrameRange>(FrameRange{0, 299}); r; r = ShiftForward(*r, 1000)) forward.push_back(*r);
    EXPECT_EQ(forward, (std::vector<FrameRange>{{0, 299}, {300, 599}, {600, 899}, {700, 999}}));

    // 1000 + 5 min × 60 × 25 fps = 8500.
    EXPECT_EQ(MinutesEnd(1000, 25, 5, 100000), 8500);
    // 1000 + 7500 would pass the 5000 frames, so the end is the last frame, 4999.
    EXPECT_EQ(MinutesEnd(1000, 25, 5, 5000), 4999);
    EXPECT_EQ(MinutesEnd(100, 30, 10, 1000000), 18100);
}

TEST(ZoomIn, ThePickedCellsPartBecomesTheArea) {
    struct Case {
        FrameRange area;
        double seconds, fps;
        int frameCount, cells, blocks;
        FrameRange zoomed;
    };
    // 16 cells over 16000 frames give 1000 frames per cell. 5200/25 s is frame 5200, which lies in
    // cell 5, so the zoom gives 5000..6000, ending one past the cell.
    const Case cases[] = {
        {{0, 15999}, 5200 / 25.0, 25, 16000, 16, 1, {5000, 6000}},
        {{0, 15999}, 0, 25, 16000, 16, 1, {0, 1000}},
        // The last cell's end stays inside the video.
        {{0, 15999}, 15999 / 25.0, 25, 16000, 16, 1, {15000, 15999}},
        {{1000, 1999}, 1500 / 25.0, 25, 16000, 4, 2, {1500, 1625}},
    };
    // In the last case the 1000-frame area is split into cells × blocks = 8 parts of 125 frames.
    // Frame 1500 is 500 frames in, so it falls in part 4, giving 1500..1625.
    for (const Case& c : cases)
        EXPECT_EQ(ZoomIn(c.area, c.seconds, c.fps, c.frameCount, c.cells, c.blocks), c.zoomed)
            << c.area.begin << ".." << c.area.end << " at " << c.seconds << " s";
    // RangeText and ParseRangeText share the format of two blank-separated numbers.
    EXPECT_EQ(RangeText({5000, 6000}), "5000 6000");
    EXPECT_EQ(ParseRangeText("5000 6000"), (FrameRange{5000, 6000}));
}

// A PixelPump link that starts nothing and never sleeps long.
struct NoPump {
    // StartDetached returns false, so PixelPump never runs and every read fails at once.
    struct Starter final : ProcessStarter {
        bool StartDetached(const std::string&, const std::vector<std::string>&, const std::string&) override { return false; }
    } starter;
    SleepingWaiter waiter;
    struct Messages final : MessageSink {
        void ShowMessage(const std::string& text) override { shown.push_back(text); }
        std::vector<std::string> shown;
    } messages;
    PixelPumpLink link{{"NOPUMP", quiltor::ipc::kMainLinkTiming, "/nowhere", std::chrono::milliseconds(0)},
                       starter, waiter};
    // Built last, from the link and the sink declared above it, since members are initialised in
    // declaration order.
    AreaSelection area{link, messages};
};

TEST(AreaSelection, TakesTheVideoDescription) {
    NoPump pump;
    // Before any description, ReadFrame reports that no video is opened.
    EXPECT_EQ(pump.area.ReadFrame(0), kReadNotOpened);
    EXPECT_EQ(pump.area.Picture().width, 10);

    // The description gives width, height, frame count and rate, separated by blanks.
    pump.area.AcceptDescription("640 480 1500 25");
    EXPECT_TRUE(pump.area.Opened());
    EXPECT_EQ(pump.area.Width(), 640);
    EXPECT_EQ(pump.area.Height(), 480);
    EXPECT_EQ(pump.area.FrameCount(), 1500);
    EXPECT_EQ(pump.area.Fps(), 25);
    // Three bytes per pixel: 640 × 480 × 3.
    EXPECT_EQ(pump.area.Picture().bytes.size(), 640u * 480u * 3u);

    struct Case {
        const char* text;
        int frames, begin, end, current, width;
        double fps;
    };
    // With 7 frames the range becomes 0..6 and the current frame 3, half the count; with 1 frame
    // all three are 0.
    const Case cases[] = {
        {"64 48 7 29.97", 7, 0, 6, 3, 64, 29.97},
        {"64 48 1 25", 1, 0, 0, 0, 64, 25},
        // A number missing from the text keeps its field.
        {"32 24", 1, 0, 0, 0, 32, 25},
    };
    for (const Case& c : cases) {
        pump.area.AcceptDescription(c.text);
        EXPECT_EQ(pump.area.FrameCount(), c.frames) << c.text;
        EXPECT_EQ(pump.area.BeginFrame(), c.begin) << c.text;
        EXPECT_EQ(pump.area.EndFrame(), c.end) << c.text;
        EXPECT_EQ(pump.area.CurrentFrame(), c.current) << c.text;
        EXPECT_EQ(pump.area.Width(), c.width) << c.text;
        EXPECT_EQ(pump.area.Fps(), c.fps) << c.text;
    }
    // Opened, but no PixelPump: the read says so and the picture stays.
    EXPECT_EQ(pump.area.ReadFrame(0), kReadNotRunning);
    EXPECT_FALSE(pump.area.Busy());
    // The failed read shows no message.
    EXPECT_TRUE(pump.messages.shown.empty());
}

// The area group's widgets as plain numbers; the track bar calls back on a change of
// position, as the window's handler does.
class RecordingAreaView final : public AreaView {
public:
    AreaControl* control = nullptr;
    int maximum = 0, position = 0, selectionStart = 0, selectionEnd = 0;
    std::optional<PixelRect> bar;
    std::map<Thumbnail, int> shown;  // how often each thumbnail was shown
    std::map<Thumbnail, std::string> captions;

    int TrackMaximum() const override { return maximum; }
    void SetTrackMaximum(int m) override { maximum = m; }
    int TrackPosition() const override { return position; }
    void SetTrackPosition(int p) override {
        // Setting the same position calls nothing back, since only a change of position is
        // reported.
        if (p == position) return;
        position = p;
        if (control) control->TrackPositionChanged();
    }
    int SelectionStart() const override { return selectionStart; }
    int SelectionEnd() const override { return selectionEnd; }
    void SetSelectionStart(int f) override { selectionStart = f; }
    void SetSelectionEnd(int f) override { selectionEnd = f; }
    // The same geometry as in the BlueBar cases, so an expected bar can be computed with BlueBar
    // directly.
    TrackGeometry TrackBarGeometry() const override { return {5, 20, 597, 30}; }
    void RepaintTrackBar() override {}
    void ShowBlueBar(const PixelRect& b) override { bar = b; }
    void HideBlueBar() override { bar.reset(); }
    void ShowThumbnail(Thumbnail which, const Picture24&) override { ++shown[which]; }
    void SetThumbnailCaption(Thumbnail which, const std::string& caption) override { captions[which] = caption; }
};

// Records the order in which the control pauses and restarts.
struct RecordingPlayback final : TablePlayback {
    std::vector<std::string> calls;
    void PauseTable() override { calls.push_back("pause"); }
    void RestartPlayback() override { calls.push_back("restart"); }
};

class AreaCommands : public ::testing::Test {
protected:
    // view and control refer to each other, so the link is made here, once both exist.
    AreaCommands() {
        view.control = &control;
        control.SetTablePlayback(&playback);
    }
    // A file of `frames` frames chosen: file information at 25 fps, PixelPump's at `fps`.
    void Choose(int frames, double fps = 25) {
        // The rate PixelPump describes may differ from the fixed 25 given as file information.
        pump.area.AcceptDescription("64 48 " + std::to_string(frames) + " " + std::to_string(fps));
        control.FileInfoRead(frames, 25);
        // Calls made while choosing are dropped, so each test sees only the calls from its own
        // commands.
        playback.calls.clear();
    }
    // Gives the area and the view's selection the same range.
    void Select(int begin, int end) {
        pump.area.SetBegin(begin);
        pump.area.SetEnd(end);
        view.selectionStart = begin;
        view.selectionEnd = end;
    }
    FrameRange Area() const { return {pump.area.BeginFrame(), pump.area.EndFrame()}; }
    FrameRange TrackSelection() const { return {view.selectionStart, view.selectionEnd}; }

    NoPump pump;
    RecordingAreaView view;
    // Declared after pump and view, which it is built from.
    AreaControl control{pump.area, view};
    RecordingPlayback playback;
};

// Without file information every command does nothing: no thumbnail, no bar and no playback call.
TEST_F(AreaCommands, NothingBeforeTheFileInformation) {
    control.SelectAll();
    control.SetBegin();
    control.Forward();
    control.SelectMinutes(5);
    control.ShowAreaSelection();
    EXPECT_TRUE(view.shown.empty());
    EXPECT_FALSE(view.bar);
    EXPECT_TRUE(playback.calls.empty());
}

TEST_F(AreaCommands, ChoosingAFileSelectsAll) {
    Choose(1000);
    EXPECT_EQ(view.maximum, 999);
    // The track starts in the middle, 1000/2.
    EXPECT_EQ(view.position, 500);
    EXPECT_EQ(Area(), (FrameRange{0, 999}));
    EXPECT_EQ(TrackSelection(), (FrameRange{0, 999}));
    EXPECT_EQ(view.bar, (PixelRect{16, 50, 575, 6}));
    EXPECT_EQ(view.captions[Thumbnail::Begin], "Begin: [0] 0:00:00 (0 sec)");
    EXPECT_EQ(view.captions[Thumbnail::Current], "Current: [500] 0:00:20 (20 sec)");
    // 999/25 = 39.96 s, cut to 39.
    EXPECT_EQ(view.captions[Thumbnail::End], "End: [999] 0:00:39 (39 sec)");
    EXPECT_EQ(view.shown[Thumbnail::Begin], 1);
    EXPECT_EQ(view.shown[Thumbnail::End], 1);
}

TEST_F(AreaCommands, BackwardAndForwardMoveByTheRangesLength) {
    Choose(1000);
    Select(100, 399);
    control.Backward();
    EXPECT_EQ(Area(), (FrameRange{0, 299}));
    EXPECT_EQ(TrackSelection(), (FrameRange{0, 299}));
    // A move pauses the table first, then restarts playback.
    EXPECT_EQ(playback.calls, (std::vector<std::string>{"pause", "restart"}));

    playback.calls.clear();
    control.Backward();  // begin 0: nothing at all
    EXPECT_EQ(Area(), (FrameRange{0, 299}));
    EXPECT_TRUE(playback.calls.empty());

    for (FrameRange expected : {FrameRange{300, 599}, FrameRange{600, 899}, FrameRange{700, 999}}) {
        control.Forward();
        EXPECT_EQ(Area(), expected);
        EXPECT_EQ(TrackSelection(), expected);
    }
    // The bar follows the last range.
    EXPECT_EQ(view.bar, BlueBar({5, 20, 597, 30}, 999, 700, 999));
    playback.calls.clear();
    control.Forward();  // at the end: nothing
    EXPECT_EQ(Area(), (FrameRange{700, 999}));
    EXPECT_TRUE(playback.calls.empty());
}

TEST_F(AreaCommands, SetBeginAndSetEndKeepTheRangeInOrder) {
    Choose(1000);
    Select(100, 200);
    // Through the recording view, this also tells the control about the new position.
    view.SetTrackPosition(300);
    control.SetBegin();  // past the end: the end moves to the maximum first
    EXPECT_EQ(Area(), (FrameRange{300, 999}));
    EXPECT_EQ(TrackSelection(), (FrameRange{300, 999}));

    view.SetTrackPosition(50);
    control.SetEnd();  // before the begin: the begin moves to 0 first
    EXPECT_EQ(Area(), (FrameRange{0, 50}));
    EXPECT_EQ(TrackSelection(), (FrameRange{0, 50}));
    // 50 frames at 25 fps are 2 s.
    EXPECT_EQ(view.captions[Thumbnail::End], "End: [50] 0:00:02 (2 sec)");

    // SelectAll resets the area to the whole video from any range.
    control.SelectAll();
    EXPECT_EQ(Area(), (FrameRange{0, 999}));
}

TEST_F(AreaCommands, MinuteSelectionsUsePixelPumpsRateAndCount) {
    Choose(100000, 25);
    view.SetTrackPosition(1000);
    control.SelectMinutes(5);
    // The area starts at the track position and ends where MinutesEnd puts it: 1000 + 5 × 60 × 25.
    EXPECT_EQ(Area(), (FrameRange{1000, 8500}));
    EXPECT_EQ(playback.calls, (std::vector<std::string>{"pause", "restart"}));

    Choose(5000, 25);
    view.SetTrackPosition(1000);
    control.SelectMinutes(30);
    // 30 minutes would pass the 5000 frames, so the end stops at the last frame.
    EXPECT_EQ(Area(), (FrameRange{1000, 4999}));
}

TEST_F(AreaCommands, TrackMovesShowTheCurrentFrame) {
    Choose(1000);
    const int shownBefore = view.shown[Thumbnail::Current];
    control.ToTheEnd();
    EXPECT_EQ(view.position, 999);
    EXPECT_EQ(pump.area.CurrentFrame(), 999);
    EXPECT_EQ(view.captions[Thumbnail::Current], "Current: [999] 0:00:39 (39 sec)");
    control.ToTheBeginning();
    EXPECT_EQ(pump.area.CurrentFrame(), 0);
    // Each of the two moves shows the current thumbnail once.
    EXPECT_EQ(view.shown[Thumbnail::Current], shownBefore + 2);
}

TEST_F(AreaCommands, ApplyingAnAreaShowsItsThreeFrames) {
    Choose(16000);
    control.ApplyArea({5000, 6000});
    EXPECT_EQ(Area(), (FrameRange{5000, 6000}));
    EXPECT_EQ(TrackSelection(), (FrameRange{5000, 6000}));
    // The track moves to the middle of the area, (5000 + 6000) / 2.
    EXPECT_EQ(view.position, 5500);
    EXPECT_EQ(pump.area.CurrentFrame(), 5500);
    // 5000 frames at 25 fps are 200 s, shown as 0:03:20.
    EXPECT_EQ(view.captions[Thumbnail::Begin], "Begin: [5000] 0:03:20 (200 sec)");
}

}  // namespace
