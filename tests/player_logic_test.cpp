// The source player's logic without a window: speed, volume, steps, layout, the track
// bar arithmetic, the frame turn, marks and the blue bar, the save dialogs' rules, the
// rectangle mapping, ffmpeg's argument lists, and the player core driven through a
// scripted link, sound and view.

#include <deque>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "player/frame_turn.h"
#include "player/player_core.h"
#include "mainwindow/logic/pixel_pump_link.h"
#include "player/player_rules.h"
#include "player/save_rules.h"
#include "player/sound_graph.h"
#include "process.h"
#include "settings/player_settings.h"

using namespace quiltor::desktop;

TEST(PlayerRules, SpeedPositionsGiveTheirRatesAndCaptions) {
    const struct {
        int position;
        double rate;
        const char* caption;
    } cases[] = {{-9, 0.1, "Speed: 0.1"}, {-5, 0.5, "Speed: 0.5"}, {-1, 0.9, "Speed: 0.9"}, {0, 1, "Speed: 1"},
                 {1, 1.5, "Speed: 1.5"},  {3, 2.5, "Speed: 2.5"},  {6, 4, "Speed: 4"}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(RateOfSpeedPosition(c.position), c.rate) << "position " << c.position;
        EXPECT_EQ(SpeedCaption(RateOfSpeedPosition(c.position), QLocale::c()).toStdString(), c.caption)
            << "position " << c.position;
    }
    // The caption follows the user's decimal separator.
    EXPECT_EQ(SpeedCaption(1.5, QLocale(QLocale::German)).toStdString(), "Speed: 1,5");
}

TEST(PlayerRules, VolumeIsLinear) {
    EXPECT_FLOAT_EQ(VolumeLevel(0), 0.0F);
    EXPECT_FLOAT_EQ(VolumeLevel(50), 0.5F);
    EXPECT_FLOAT_EQ(VolumeLevel(100), 1.0F);
    EXPECT_EQ(VolumeCaption(50).toStdString(), "Volume: 50");
}

// Each case steps from a track position with the clock as it stood, against 25 fps and a 10 s
// video; the clamped cases show that steps never leave the range from 0 to the duration, and a
// frame step at either end returns the clock it was given.
TEST(PlayerRules, StepsFromTheTrackBarPosition) {
    // 25 frames per second, 250 frames (10 s): the track bar's maximum is 249.
    const struct {
        PlayerStep step;
        int position;
        double clock;
        double expected;
        const char* what;
    } cases[] = {
        {PlayerStep::OneSecondAgo, 10, 0.4, 0, "one second ago at 0.4 s lands at 0"},
        {PlayerStep::OneSecondAgo, 100, 4, 3, "one second ago"},
        {PlayerStep::BackOneFrame, 100, 4, 3.96, "back one frame"},
        {PlayerStep::BackOneFrame, 0, 0.02, 0.02, "back one frame at the first frame keeps the clock"},
        {PlayerStep::ForwardOneFrame, 99, 3.96, 4.001, "forward one frame a millisecond into frame 100"},
        {PlayerStep::ForwardOneFrame, 249, 9.96, 9.96, "forward one frame at the last frame keeps the clock"},
        {PlayerStep::OneSecondAhead, 100, 4, 5, "one second ahead"},
        {PlayerStep::OneSecondAhead, 240, 9.6, 10, "one second ahead near the end lands at the duration"},
    };
    for (const auto& c : cases) {
        // The arguments are the step, the track position, the maximum 249, 25 fps, the 10 s
        // duration and the current clock. Forward one frame from 99 lands on 100 / 25 plus a
        // millisecond, 4.001, so the clock sits inside frame 100 and not on its edge.
        const double clock = StepClock(c.step, c.position, 249, 25, 10, c.clock);
        EXPECT_NEAR(clock, c.expected, 1e-9) << c.what;
    }
    // 4.001 x 25 = 100.025, which truncates to frame 100.
    EXPECT_EQ(TickPosition(4.001, 25, 249), 100);  // the frame the next tick fetches
    // 10 x 25 = 250 lies past the maximum and is held at 249.
    EXPECT_EQ(TickPosition(10, 25, 249), 249);     // the duration is one frame past the last
}

TEST(PlayerRules, AFrameStepLandsExactlyOneFrameAway) {
    // Frame starts computed as n / rate whose product with the rate rounds below n: the
    // frame a step or a seek sets must still be n, not one short of it.
    const struct {
        PlayerStep step;
        double rate;
        int position;
        int expected;
        const char* what;
    } cases[] = {
        {PlayerStep::BackOneFrame, 25, 30, 29, "back from 30 at 25 fps (29 / 25 x 25 rounds below 29)"},
        {PlayerStep::BackOneFrame, 25, 59, 58, "back from 59 at 25 fps"},
        {PlayerStep::BackOneFrame, 30, 125, 124, "back from 125 at 30 fps"},
        {PlayerStep::BackOneFrame, 29.97, 63, 62, "back from 63 at 29.97 fps"},
        {PlayerStep::BackOneFrame, 23.976, 31, 30, "back from 31 at 23.976 fps"},
        {PlayerStep::BackOneFrame, 1200, 57, 56, "back from 57 at 1200 fps"},
        {PlayerStep::ForwardOneFrame, 25, 27, 28, "forward from 27 at 25 fps"},
        {PlayerStep::ForwardOneFrame, 29.97, 61, 62, "forward from 61 at 29.97 fps"},
        {PlayerStep::ForwardOneFrame, 1200, 27, 28, "forward at 1200 fps: a millisecond is more than a frame"},
        {PlayerStep::ForwardOneFrame, 5000, 27, 28, "forward at 5000 fps"},
        {PlayerStep::OneSecondAgo, 25, 55, 30, "one second ago from 55 at 25 fps"},
        {PlayerStep::OneSecondAhead, 25, 5, 30, "one second ahead from 5 at 25 fps"},
        {PlayerStep::OneSecondAhead, 30, 94, 124, "one second ahead from 94 at 30 fps"},
    };
    // A long video, so every rate's cases and sweep stay well inside the first and last frames.
    constexpr int kMaximum = 99999;
    for (const auto& c : cases) {
        // The clock is passed as -1. These cases avoid both ends, so the step is worked out from
        // the position alone: one second ago from 55 lands at 1.2 s, frame 30. The duration is
        // (kMaximum + 1) / rate, one frame past the last.
        const double clock = StepClock(c.step, c.position, kMaximum, c.rate, (kMaximum + 1) / c.rate, -1);
        EXPECT_EQ(TickPosition(clock, c.rate, kMaximum), c.expected) << c.what;
    }
    // Every position of a long video, at the common rates and a fast camera's.
    for (const double rate : {23.976, 25.0, 29.97, 30.0, 50.0, 59.94, 60.0, 1200.0}) {
        const double duration = (kMaximum + 1) / rate;
        int wrong = 0;
        // Stops after three failures at a rate, so one broken rule cannot flood the output.
        for (int p = 1; p < kMaximum && wrong < 3; ++p) {
            const int back = TickPosition(StepClock(PlayerStep::BackOneFrame, p, kMaximum, rate, duration, -1), rate,
                                          kMaximum);
            const int forward = TickPosition(
                StepClock(PlayerStep::ForwardOneFrame, p, kMaximum, rate, duration, -1), rate, kMaximum);
            // p / rate is the start time of frame p, and it must map back to p and not to p - 1.
            const int seek = TickPosition(p / rate, rate, kMaximum);  // a move of the track bar
            if (back != p - 1 || forward != p + 1 || seek != p) {
                ++wrong;
                ADD_FAILURE() << "at " << rate << " fps from " << p << ": back " << back << ", forward " << forward
                              << ", seek " << seek;
            }
        }
    }
}

TEST(PlayerRules, TrackBarAndSoundPositions) {
    // 12.5 x 25 = 312.5, which truncates to 312.
    EXPECT_EQ(PositionOfTime(12.5, 25), 312);
    // Sound positions count 100 ns units: 12.5 s x 10,000,000.
    EXPECT_EQ(SoundUnits(12.5), 125000000);
    // 0.039 x 25 = 0.975 truncates to 0, and a negative time is held at 0.
    EXPECT_EQ(PositionOfTime(0.039, 25), 0);
    EXPECT_EQ(PositionOfTime(-1, 25), 0);
    // Each tick advances the clock by 16 ms times the rate: 8 ms at 0.5 and 64 ms at 4.
    EXPECT_NEAR(AdvanceClock(1, 1), 1.016, 1e-12);
    EXPECT_NEAR(AdvanceClock(1, 0.5), 1.008, 1e-12);
    EXPECT_NEAR(AdvanceClock(1, 4), 1.064, 1e-12);
}

TEST(PlayerRules, PictureKeepsItsProportionCentred) {
    const struct {
        QSize area;
        int width, height, rotation;
        QRect expected;
    } cases[] = {
        {{1175, 465}, 1280, 720, 0, {174, 0, 826, 465}},    // area wider than the picture
        {{1175, 465}, 1280, 720, 180, {174, 0, 826, 465}},
        {{1175, 465}, 1280, 720, 90, {457, 0, 261, 465}},   // turned: 720 wide, 1280 high
        {{400, 600}, 1280, 720, 0, {0, 187, 400, 225}},     // area taller than the picture
        {{400, 600}, 640, 480, 270, {0, 33, 400, 533}},
    };
    // The picture is scaled to fill the limiting side and centred along the other, with sizes and
    // offsets truncated. For 1280x720 in 1175x465 the scale is 465 / 720, the width 826.7 becomes
    // 826, and the left offset is (1175 - 826) / 2 = 174.5, so 174. Rotations 90 and 270 swap
    // width and height first, so 720x1280 is 261 wide at 457.
    for (const auto& c : cases) {
        const auto rect = PictureRect(c.area, c.width, c.height, c.rotation);
        ASSERT_TRUE(rect.has_value());
        EXPECT_EQ(*rect, c.expected) << c.width << "x" << c.height << " rotation " << c.rotation << " in "
                                     << c.area.width() << "x" << c.area.height();
    }
    // A zero-height area or a zero-size picture gives no rectangle.
    EXPECT_FALSE(PictureRect({1175, 0}, 1280, 720, 0).has_value());
    EXPECT_FALSE(PictureRect({1175, 465}, 0, 0, 0).has_value());
}

TEST(PlayerRules, MarkEndSwapsAnEarlierTime) {
    // MarkEnd takes the begin mark and the time where the end is marked. An end earlier than the
    // begin swaps them, so the begin is the earlier time and the length is never negative.
    const MarkedStretch later = MarkEnd(12.48, 42.98);
    EXPECT_DOUBLE_EQ(later.begin, 12.48);
    EXPECT_NEAR(later.length, 30.5, 1e-9);
    const MarkedStretch earlier = MarkEnd(20, 15);
    EXPECT_DOUBLE_EQ(earlier.begin, 15);
    EXPECT_DOUBLE_EQ(earlier.length, 5);
    EXPECT_DOUBLE_EQ(MarkEnd(7, 7).length, 0);
}

TEST(PlayerRules, MarkBarSpansTheStretchOfTheGroove) {
    // A track bar 1175 wide at (0, 0), 22 high: the groove is 1153 pixels from x = 11.
    EXPECT_EQ(MarkBarRect(QRect(0, 0, 1175, 22), 0, 100, 100), QRect(11, 22, 1153, 6));
    // A begin at 25 of a 100 s duration sits at 11 + 1153 / 4 = 299.25, so 299. A length of 50 is
    // 576.5 wide, so 576.
    EXPECT_EQ(MarkBarRect(QRect(0, 0, 1175, 22), 25, 50, 100), QRect(299, 22, 576, 6));
    // The groove starts at 5 + 11 = 16 and is 222 - 22 = 200 wide. A begin at 10 of 40 lands at 16
    // + 50 = 66, a zero length gives zero width, and the bar's top is 10 + 20 = 30.
    EXPECT_EQ(MarkBarRect(QRect(5, 10, 222, 20), 10, 0, 40), QRect(66, 30, 0, 6));
}

TEST(PlayerRules, StatusTexts) {
    // Seconds are truncated: 90.9 shows as 90 and as 0:01:30. Thousands are grouped with a space,
    // as in "3 600".
    EXPECT_EQ(CurrentPositionText(90.9).toStdString(), "Current position: 0:01:30 (90 sec)");
    EXPECT_EQ(BeginSelectionText(3600).toStdString(), "Begin selection: 1:00:00 (3 600 sec)");
    EXPECT_EQ(SelectionLengthText(5.5).toStdString(), "Selection length: 0:00:05 (5 sec)");
}

TEST(PlayerRules, VideoFactsFromTheOpenAnswer) {
    VideoFacts facts;
    // ReadVideoFacts parses the width, height, frame count and frame rate from the space-separated
    // open answer and returns how many of them it read.
    EXPECT_EQ(ReadVideoFacts("640 480 1500 29.97", facts), 4);
    EXPECT_EQ(facts.width, 640);
    EXPECT_EQ(facts.height, 480);
    EXPECT_EQ(facts.frames, 1500);
    EXPECT_DOUBLE_EQ(facts.frameRate, 29.97);
    EXPECT_EQ(ReadVideoFacts("320 200", facts), 2);  // the missing numbers keep their values
    EXPECT_EQ(facts.width, 320);
    EXPECT_EQ(facts.height, 200);
    EXPECT_EQ(facts.frames, 1500);
    EXPECT_DOUBLE_EQ(facts.frameRate, 29.97);
    // An answer that starts with text reads nothing and leaves every field as it was.
    EXPECT_EQ(ReadVideoFacts("error: cannot open the video", facts), 0);
    EXPECT_EQ(facts.width, 320);
}

namespace {

// A picture whose every pixel differs: blue = column, green = row, red = 7.
std::vector<unsigned char> CodedBuffer(int width, int height) {
    // Three bytes per pixel in blue, green, red order, rows packed with no padding. Column and row
    // are stored as single bytes, so every pixel differs only while both are below 256.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(width) * height * 3);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            unsigned char* p = &buffer[(static_cast<std::size_t>(r) * width + c) * 3];
            p[0] = static_cast<unsigned char>(c);
            p[1] = static_cast<unsigned char>(r);
            p[2] = 7;
        }
    return buffer;
}

// The same turn done by OpenCV, as the reference.
cv::Mat Reference(const std::vector<unsigned char>& buffer, int width, int height, const FrameTurn& turn) {
    // The Mat wraps the buffer without copying it. The const_cast is needed only because that
    // constructor takes a non-const pointer, and the clone keeps the flips off the caller's
    // buffer.
    cv::Mat picture(height, width, CV_8UC3, const_cast<unsigned char*>(buffer.data()));
    cv::Mat out = picture.clone();
    // Mirrors come first and the rotation after, the same order VideoFilters uses for ffmpeg.
    if (turn.mirrorLeftRight) cv::flip(out, out, 1);
    if (turn.mirrorUpDown) cv::flip(out, out, 0);
    // Rotation 90 is clockwise and 270 counterclockwise.
    if (turn.rotation == 90) cv::rotate(out, out, cv::ROTATE_90_CLOCKWISE);
    if (turn.rotation == 180) cv::rotate(out, out, cv::ROTATE_180);
    if (turn.rotation == 270) cv::rotate(out, out, cv::ROTATE_90_COUNTERCLOCKWISE);
    return out;
}

}  // namespace

TEST(FrameTurn, EveryRotationWithBothMirrors) {
    constexpr int kWidth = 5;
    constexpr int kHeight = 3;
    // All 4 x 2 x 2 = 16 turns of a 5x3 frame, each compared pixel by pixel with OpenCV's result.
    for (int rotation : {0, 90, 180, 270})
        for (bool leftRight : {false, true})
            for (bool upDown : {false, true}) {
                const FrameTurn turn{rotation, leftRight, upDown};
                std::vector<unsigned char> buffer = CodedBuffer(kWidth, kHeight);
                const cv::Mat expected = Reference(buffer, kWidth, kHeight, turn);
                // A copy is kept so the test can show that TurnFrame only reads its input.
                const std::vector<unsigned char> original = buffer;
                QImage picture;
                TurnFrame(buffer.data(), kWidth, kHeight, turn, picture);
                ASSERT_EQ(buffer, original) << "the frame is read where it lies, never changed";
                const std::string what = "rotation " + std::to_string(rotation) + (leftRight ? " left-right" : "") +
                                         (upDown ? " up-down" : "");
                // Rotations 90 and 270 swap the picture's width and height.
                ASSERT_EQ(picture.width(), expected.cols) << what;
                ASSERT_EQ(picture.height(), expected.rows) << what;
                for (int r = 0; r < picture.height(); ++r)
                    for (int c = 0; c < picture.width(); ++c) {
                        const cv::Vec3b want = expected.at<cv::Vec3b>(r, c);
                        const QRgb got = picture.pixel(c, r);
                        // The QImage channels must match the buffer's blue, green and red bytes.
                        // Red is always 7, so a swapped channel order fails here.
                        ASSERT_EQ(qBlue(got), want[0]) << what << " at " << r << "," << c;
                        ASSERT_EQ(qGreen(got), want[1]) << what << " at " << r << "," << c;
                        ASSERT_EQ(qRed(got), want[2]) << what << " at " << r << "," << c;
                    }
            }
}

TEST(FrameTurn, TurnedCornersOfA640x480Frame) {
    std::vector<unsigned char> buffer(640 * 480 * 3, 0);
    // Only a pixel's blue byte is set, which is enough to see where each corner moved.
    auto mark = [&](int row, int column, unsigned char value) { buffer[(row * 640 + column) * 3] = value; };
    mark(479, 0, 11);  // bottom-left
    mark(0, 639, 22);  // top-right
    QImage picture;
    // Turned clockwise by 90, the 640x480 frame becomes 480 wide and 640 high, and its bottom-left
    // corner moves to the top-left.
    TurnFrame(buffer.data(), 640, 480, {90, false, false}, picture);
    EXPECT_EQ(picture.size(), QSize(480, 640));
    EXPECT_EQ(qBlue(picture.pixel(0, 0)), 11) << "rotation 90: the top-left pixel is the buffer's bottom-left";
    TurnFrame(buffer.data(), 640, 480, {270, false, false}, picture);
    EXPECT_EQ(qBlue(picture.pixel(0, 0)), 22) << "rotation 270: the top-left pixel is the buffer's top-right";
}

TEST(SaveRules, ExtensionByTheChosenFilter) {
    const struct {
        SaveKind kind;
        const char* chosen;
        int filter;
        int pictureFormat;
        const char* expected;
    } cases[] = {
        {SaveKind::Picture, "/d/shot", 1, kPicturePng, "/d/shot.png"},
        {SaveKind::Picture, "/d/shot", 1, kPictureJpeg, "/d/shot.jpg"},
        {SaveKind::Picture, "/d/shot", 1, kPictureBmp, "/d/shot.bmp"},
        {SaveKind::Picture, "/d/shot", 2, kPicturePng, "/d/shot.bmp"},
        {SaveKind::Picture, "/d/shot", 3, kPicturePng, "/d/shot.jpg"},
        {SaveKind::Picture, "/d/shot", 4, kPictureJpeg, "/d/shot.png"},
        {SaveKind::Picture, "/d/shot.JPG", 4, kPicturePng, "/d/shot.JPG"},  // compared in lower case
        {SaveKind::Picture, "/d/shot.jpeg", 2, kPicturePng, "/d/shot.jpeg.bmp"},
        {SaveKind::Video, "/d/clip", 1, kPicturePng, "/d/clip"},  // "All files": no extension
        {SaveKind::Video, "/d/clip", 2, kPicturePng, "/d/clip.ogv"},
        {SaveKind::Video, "/d/clip", 3, kPicturePng, "/d/clip.avi"},
        {SaveKind::Video, "/d/clip", 4, kPicturePng, "/d/clip.mp4"},
        {SaveKind::Video, "/d/clip", 5, kPicturePng, "/d/clip.mkv"},
        {SaveKind::Video, "/d/clip.MKV", 2, kPicturePng, "/d/clip.MKV"},
        {SaveKind::Sound, "/d/tune", 1, kPicturePng, "/d/tune"},
        {SaveKind::Sound, "/d/tune", 2, kPicturePng, "/d/tune.ogg"},
        {SaveKind::Sound, "/d/tune", 3, kPicturePng, "/d/tune.mp3"},
        {SaveKind::Sound, "/d/tune", 4, kPicturePng, "/d/tune.wav"},
        {SaveKind::Sound, "/d/tune.Wav", 2, kPicturePng, "/d/tune.Wav"},
        {SaveKind::Sound, "/d.x/tune", 4, kPicturePng, "/d.x/tune.wav"},  // a folder's point is no extension
    };
    // Filter indices count from 1, as in the dialog's list. For pictures, filter 1 takes the
    // extension of the picture-format setting, 2 gives .bmp, 3 .jpg and 4 .png. A name already
    // ending in one of the kind's extensions keeps it under any filter, compared without case.
    // .jpeg is not one of them, so it gets the filter's extension appended. For video and sound,
    // filter 1 is "All files" and adds nothing.
    for (const auto& c : cases)
        EXPECT_EQ(FinalSaveName(c.kind, c.chosen, c.filter, c.pictureFormat).toStdString(), c.expected)
            << c.chosen << " with filter " << c.filter;
    // The picture format comes from the name's extension, compared without case, and any other
    // extension is saved as PNG.
    EXPECT_STREQ(PictureFileFormat("/d/shot.JPG"), "JPEG");
    EXPECT_STREQ(PictureFileFormat("/d/shot.bmp"), "BMP");
    EXPECT_STREQ(PictureFileFormat("/d/shot.png"), "PNG");
    EXPECT_STREQ(PictureFileFormat("/d/shot.tif"), "PNG");
    // Filters are joined by ";;", the Qt file dialog's separator. Video has five entries and sound
    // four, matching the indices above.
    EXPECT_EQ(SaveFilters(SaveKind::Video).split(";;").size(), 5);
    EXPECT_EQ(SaveFilters(SaveKind::Sound).split(";;").size(), 4);
}

TEST(SaveRules, RectangleCornersMapOntoTheFrame) {
    const QSize still(826, 465);
    const QSize frame(1280, 720);
    const struct {
        QPoint origin, end;
        QRect expected;
        const char* what;
    } cases[] = {
        {{0, 0}, {825, 464}, {0, 0, 1280, 720}, "the whole still picture is the whole frame"},
        {{100, 50}, {100, 50}, {155, 77, 1, 1}, "a click without moving is one pixel"},
        {{825, 464}, {0, 0}, {0, 0, 1280, 720}, "dragged up and to the left"},
        {{200, 100}, {900, 600}, {310, 154, 970, 566}, "past the picture's edge is clamped"},
        {{10, 300}, {400, 20}, {15, 30, 606, 435}, "an upward drag swaps the rows"},
    };
    // The end corner is inclusive: 825x464 is the last pixel of the 826x465 still, and the two
    // corners map onto the whole frame. Either corner may come first, and a corner past the still
    // is clamped to its edge. A click without moving still gives a one-pixel rectangle.
    for (const auto& c : cases) EXPECT_EQ(FrameRectangle(c.origin, c.end, still, frame), c.expected) << c.what;
}

TEST(SaveRules, VideoFiltersInTheirOrder) {
    const struct {
        int rotation;
        bool leftRight, upDown;
        const char* expected;
    } cases[] = {
        {0, false, false, ""},
        {0, true, false, "hflip"},
        {0, false, true, "vflip"},
        {0, true, true, "hflip,vflip"},
        {90, false, false, "transpose=1"},
        {90, true, false, "hflip,transpose=1"},
        {180, false, false, "transpose=2,transpose=2"},
        {180, true, true, "hflip,vflip,transpose=2,transpose=2"},
        {270, false, false, "transpose=2"},
        {270, false, true, "vflip,transpose=2"},
    };
    // Mirrors come first, hflip before vflip, and then the turn. 90 is ffmpeg's transpose=1
    // (clockwise), 270 is transpose=2 (counterclockwise), and 180 is two counterclockwise turns.
    // When nothing is turned the result is empty.
    for (const auto& c : cases)
        EXPECT_EQ(VideoFilters(c.rotation, c.leftRight, c.upDown).toStdString(), c.expected)
            << "rotation " << c.rotation << " " << c.leftRight << c.upDown;
}

TEST(SaveRules, FfmpegArgumentListsKeepEachPathOneArgument) {
    // The source and output carry quotes, a semicolon, spaces and $( ), so any splitting or
    // quoting of a path would show up as a changed list element.
    const CutRequest cut{"/v/my \"clip\"; rm -rf x.mkv", 12.48, 30.5, "/o/-cut $(x).mp4"};
    // -y: the output is the save's part file, made before ffmpeg starts.
    EXPECT_EQ(SaveVideoArguments(cut, 10, QString()),
              QStringList({"-y", "-i", cut.source, "-ss", "12.48", "-t", "30.5", "-b:v", "10000000", cut.output}));
    EXPECT_EQ(SaveVideoArguments(cut, 100, "hflip,vflip,transpose=2,transpose=2"),
              QStringList({"-y", "-i", cut.source, "-ss", "12.48", "-t", "30.5", "-b:v", "100000000", "-vf",
                           "hflip,vflip,transpose=2,transpose=2", cut.output}));
    // The sound cut takes the same input and times, with no bitrate and no filters.
    EXPECT_EQ(SaveAudioArguments(cut),
              QStringList({"-y", "-i", cut.source, "-ss", "12.48", "-t", "30.5", cut.output}));
}

TEST(SaveRules, TheVideoBeingPlayedIsNeverAnOutput) {
    // Two files are made, plus a symbolic link and a hard link to the playing one, so the refusal
    // must compare the file itself and not the text of its path.
    const QString dir = QString::fromStdString(quiltor::testing::NewTempDir());
    const QString playing = dir + "/playing.mkv";
    const QString other = dir + "/other.mkv";
    for (const QString& path : {playing, other}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("video");
    }
    ASSERT_TRUE(QFile::link(playing, dir + "/link.mkv"));
    // POSIX link makes the hard link and returns 0 on success.
    ASSERT_EQ(::link(QFile::encodeName(playing).constData(), QFile::encodeName(dir + "/hard.mkv").constData()), 0);
    ASSERT_TRUE(QDir(dir).mkdir("sub"));
    const struct {
        QString output;
        bool refused;
        const char* what;
    } cases[] = {
        {playing, true, "the same name"},
        {dir + "/sub/../playing.mkv", true, "the same file through another folder"},
        {dir + "/link.mkv", true, "a symbolic link to it"},
        {dir + "/hard.mkv", true, "a hard link to it"},
        {other, false, "another existing file"},
        {dir + "/new.mkv", false, "a new file"},
    };
    for (const auto& c : cases) {
        const auto refusal = RefusedSaveOutput(c.output, playing);
        EXPECT_EQ(refusal.has_value(), c.refused) << c.what;
        if (refusal) {
            // The message quotes the output as given, not a resolved path.
            EXPECT_EQ(refusal->toStdString(),
                      "\"" + c.output.toStdString() + "\" is the video being played; choose another name.")
                << c.what;
        }
    }
    // With an empty playing path, even a name that a refusal would otherwise match is allowed.
    EXPECT_FALSE(RefusedSaveOutput(playing, QString()).has_value()) << "nothing is played";
}

TEST(SaveRules, FfmpegFromTheSettingOrThePath) {
    // The test needs ffmpeg on the PATH; onPath is what an empty setting finds there.
    EXPECT_EQ(FindFfmpeg("/bin/sh"), QString("/bin/sh"));  // an existing program named by the setting
    const QString onPath = FindFfmpeg(QString());
    EXPECT_TRUE(onPath.endsWith("/ffmpeg")) << onPath.toStdString();
    EXPECT_EQ(FindFfmpeg("/no/such/ffmpeg"), onPath);  // a setting that names nothing falls back
}

// ---------------------------------------------------------------------------------
// The core, driven through a scripted link, sound and view.

namespace {

// A frame link that answers from its fields. An open answers with the width, height, frame count
// and rate in the order ReadVideoFacts reads them, returning openCode. A read answers with
// readAnswer and returns readCode. Any other command returns 0 with an empty result. Every command
// is kept in sent, in order.
class ScriptedLink : public FrameLink {
public:
    int frames = 250;
    double fps = 25;
    int width = 4;
    int height = 2;
    int openCode = 0;
    int readCode = 0;
    std::string readAnswer;
    FrameResult frame = FrameResult::Ready;
    std::vector<unsigned char> pixels;
    std::vector<std::string> sent;
    // What the window serves while a command is waited for (a screen reader's action).
    std::function<void(std::string_view command)> meanwhile;

    bool EnsureRunning() override { return true; }
    int SendCommand(std::string_view command, std::string& result) override {
        sent.emplace_back(command);
        // std::exchange clears meanwhile before calling it, so it fires for one command only.
        // Anything it sends back into the core goes through SendCommand again without firing it a
        // second time. The command is recorded first, so sent keeps the real order.
        if (meanwhile) std::exchange(meanwhile, nullptr)(command);
        result.clear();
        if (command.rfind("open ", 0) == 0) {
            result = std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(frames) + " " +
                     std::to_string(fps);
            return openCode;
        }
        if (command.rfind("read ", 0) == 0) {
            result = readAnswer;
            return readCode;
        }
        return 0;
    }
    // Each mapped frame is zeros of the size asked for; the return value scripts success or
    // MapError.
    FrameResult MapFrame(std::size_t bytes, const unsigned char*& data) override {
        pixels.assign(bytes, 0);
        data = pixels.data();
        return frame;
    }
    // Only the read commands, in order, which the tests compare as "read <frame> 1".
    std::vector<std::string> Reads() const {
        std::vector<std::string> reads;
        for (const auto& s : sent)
            if (s.rfind("read ", 0) == 0) reads.push_back(s);
        return reads;
    }
};

// A sound graph that records each call as text and reports a position the test sets. events keeps
// the callbacks the core registers, so the test fires ready, silent or failed itself.
class ScriptedSound : public SoundGraph {
public:
    Events events;
    std::vector<std::string> calls;
    std::int64_t position = 0;
    void SetEvents(Events e) override { events = std::move(e); }
    void Start(const QString&) override { calls.push_back("start"); }
    void Run() override { calls.push_back("run"); }
    void Pause() override { calls.push_back("pause"); }
    void Stop() override { calls.push_back("stop"); }
    // QString::number drops trailing zeros, so the rates read "rate 1" or "rate 0.5".
    void SetRate(double rate) override { calls.push_back("rate " + QString::number(rate).toStdString()); }
    void Seek(std::int64_t units) override { calls.push_back("seek " + std::to_string(units)); }
    std::int64_t Position() const override { return position; }
    void SetVolume(float) override {}
};

// A view that keeps only what the tests check: the messages, the count of frames drawn, whether a
// still or the live picture shows, the timer's state and the last track position. Turn returns the
// turn field, which stays default-constructed unless a test sets it.
class ScriptedView : public PlayerView {
public:
    std::vector<std::string> messages;
    int drawn = 0;
    bool stillShown = false;
    bool timer = false;
    int trackPosition = -1;
    FrameTurn turn;
    void ShowMessage(const QString& text) override { messages.push_back(text.toStdString()); }
    void SetCaption(const QString&) override {}
    void SetPanel(int, const QString&) override {}
    void SetTrackBar(int position, int) override { trackPosition = position; }
    void SetTimerRunning(bool running) override { timer = running; }
    void ShowLive() override { stillShown = false; }
    void ShowStill(const QImage&) override { stillShown = true; }
    void DrawFrame(const QImage&) override { ++drawn; }
    void Relayout() override {}
    void ShowMarkBar(bool) override {}
    FrameTurn Turn() const override { return turn; }
};

// Members are built in declaration order, so link, sound and view exist before core takes them by
// reference. Declaring core above them would hand it unbuilt objects.
struct CoreFixture : ::testing::Test {
    ScriptedLink link;
    ScriptedSound sound;
    ScriptedView view;
    PlayerCore core{link, sound, view};
};

}  // namespace

TEST_F(CoreFixture, OpenAtTwelveAndAHalfSeconds) {
    // 1000 frames at 25 fps: a 40 s duration, a track maximum of 999, and 12.5 s lands on frame
    // 312.
    link.frames = 1000;
    core.Open("/v/a.mkv", 12.5);
    EXPECT_TRUE(core.Opened());
    EXPECT_EQ(core.TrackPosition(), 312);
    EXPECT_EQ(view.trackPosition, 312);
    EXPECT_EQ(core.TrackMaximum(), 999);
    EXPECT_DOUBLE_EQ(core.Duration(), 40);
    EXPECT_TRUE(view.timer);
    // Open sends the open command and then a timeout. No frame is read until a tick.
    EXPECT_EQ(link.sent, (std::vector<std::string>{"open /v/a.mkv", "timeout 5"}));
    // Sound becomes ready: the graph takes the rate and the start in 100 ns units, and
    // runs once the first picture is shown.
    sound.events.ready();
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"start", "rate 1", "seek 125000000"}));
    // While sound is ready the clock follows it.
    sound.position = 130'000'000;
    // 130,000,000 units is 13 s, frame 325, so the tick reads the frame at the sound's position.
    core.Tick();
    EXPECT_EQ(core.TrackPosition(), 325);
    EXPECT_EQ(link.Reads(), (std::vector<std::string>{"read 325 1"}));
    EXPECT_EQ(sound.calls.back(), "run");
}

TEST_F(CoreFixture, WithoutSoundTheClockAdvancesByTheTickTimesTheRate) {
    // Opened at 1 s and silent, so the core's own clock drives it; at speed 4 each tick adds 0.064
    // s.
    core.Open("/v/a.mkv", 1);
    sound.events.silent();
    core.SetSpeed(kHighestSpeed);
    for (int i = 0; i < 10; ++i) core.Tick();
    EXPECT_NEAR(core.Clock(), 1 + 10 * 0.016 * 4, 1e-9);
    EXPECT_EQ(core.TrackPosition(), 41);  // 2.64 s
    // A frame is fetched only when its number changed.
    const auto reads = link.Reads();
    // The first tick reaches 1.064 s, 26.6, frame 26. Each tick moves 1.6 frames, so each of the
    // ten reads a new frame, ending at 1.64 x 25 = 41.
    EXPECT_EQ(reads.front(), "read 26 1");
    EXPECT_EQ(reads.back(), "read 41 1");
    EXPECT_EQ(reads.size(), 10U);
    // At 0.1 a tick adds 1.6 ms. From 1.64 s, 20 ticks reach 1.672 s (frame 41.8) and 30 reach
    // 1.688 s (42.2), which gives the one new read.
    core.SetSpeed(kLowestSpeed);
    for (int i = 0; i < 20; ++i) core.Tick();
    EXPECT_EQ(link.Reads().size(), 10U) << "at 0.1 a frame lasts 25 ticks";
    for (int i = 0; i < 10; ++i) core.Tick();
    EXPECT_EQ(link.Reads().size(), 11U);
}

TEST_F(CoreFixture, ForwardOneFrameAtNinetyNineFetchesFrameOneHundred) {
    // 3.961 s is frame 99.025, so frame 99; the tick shows it before the step.
    core.Open("/v/a.mkv", 99 / 25.0 + 0.001);
    EXPECT_EQ(core.TrackPosition(), 99);
    core.Tick();
    // The step pauses and shows a still; the new frame is fetched by the next tick, not by the
    // step.
    core.Step(PlayerStep::ForwardOneFrame);
    EXPECT_TRUE(core.Paused());
    EXPECT_TRUE(view.stillShown);
    EXPECT_NEAR(core.Clock(), 4.001, 1e-9);
    core.Tick();
    EXPECT_EQ(link.Reads().back(), "read 100 1");
    core.Step(PlayerStep::BackOneFrame);
    core.Tick();
    EXPECT_EQ(link.Reads().back(), "read 99 1");
}

TEST_F(CoreFixture, OneSecondAheadNearTheEndShowsTheLastFrameThenTicksRest) {
    // 9.5 s is frame 237. One second ahead is clamped to the 10 s duration, which the tick maps to
    // the last frame, 249.
    core.Open("/v/a.mkv", 9.5);  // 250 frames, 10 s
    core.Tick();
    core.Step(PlayerStep::OneSecondAhead);
    EXPECT_DOUBLE_EQ(core.Clock(), 10);
    core.Tick();
    EXPECT_EQ(link.Reads().back(), "read 249 1");
    const std::size_t sent = link.sent.size();
    core.Tick();
    core.Play();
    core.Tick();
    EXPECT_EQ(link.sent.size(), sent) << "at the last frame ticks do nothing";
    // Rewind goes to 0 and pauses, and the next tick reads frame 0.
    core.Rewind();
    EXPECT_EQ(core.TrackPosition(), 0);
    EXPECT_TRUE(core.Paused());
    core.Tick();
    EXPECT_EQ(link.Reads().back(), "read 0 1");
}

TEST_F(CoreFixture, OpenFailureShowsItsCode) {
    // The open's code goes into the message as it is, and a failed open leaves the timer off.
    link.openCode = -2;
    core.Open("/v/a.mkv", 0);
    EXPECT_FALSE(core.Opened());
    EXPECT_EQ(view.messages, (std::vector<std::string>{"Can't open file. Error code: -2"}));
    EXPECT_FALSE(view.timer);
    // A playing video stops when the next open is refused.
    link.openCode = 0;
    core.Open("/v/a.mkv", 0);
    EXPECT_TRUE(core.Opened());
    link.openCode = -1;
    core.Open("/v/b.mkv", 0);
    EXPECT_FALSE(core.Opened());
    EXPECT_EQ(view.messages.back(), "Can't open file. Error code: -1");
}

TEST_F(CoreFixture, ReadFailuresAreShownOnceUntilTheNextOpen) {
    // One run uses a failed read code with no answer, the other a zero code with an answer
    // starting "error:", and each gives its own message. The reads at 2 s and 3 s both fail, yet
    // the message appears once.
    for (const bool answered : {false, true}) {
        view.messages.clear();
        link.readCode = answered ? 0 : -2;
        link.readAnswer = answered ? "error: cannot read frame" : "";
        core.Open("/v/a.mkv", 2);
        core.Tick();
        core.Step(PlayerStep::OneSecondAhead);
        core.Tick();
        core.Tick();
        EXPECT_EQ(view.messages,
                  (std::vector<std::string>{answered ? "Error reading video [2]!" : "Error reading video!"}));
    }
    link.readCode = 0;
    link.readAnswer.clear();
    // 5 s at 25 fps is frame 125.
    core.Open("/v/a.mkv", 5);
    core.Tick();
    EXPECT_EQ(link.Reads().back(), "read 125 1") << "the next Open reads again";
}

TEST_F(CoreFixture, MapErrorEndsTheTickWithoutAPicture) {
    // On MapError the tick shows the message and draws nothing; the next tick that maps draws
    // again.
    link.frame = FrameLink::FrameResult::MapError;
    core.Open("/v/a.mkv", 2);
    core.Tick();
    EXPECT_EQ(view.messages, (std::vector<std::string>{"Map error"}));
    EXPECT_EQ(view.drawn, 0);
    link.frame = FrameLink::FrameResult::Ready;
    core.Step(PlayerStep::OneSecondAhead);
    core.Tick();
    EXPECT_EQ(view.drawn, 1) << "the next tick runs again";
}

TEST_F(CoreFixture, SoundFollowsPauseSpeedAndSeeks) {
    core.Open("/v/a.mkv", 0);
    sound.events.ready();
    core.Tick();
    sound.calls.clear();
    // -5 is speed 0.5. While playing, the graph is paused, given the new rate and run again.
    core.SetSpeed(-5);
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"pause", "rate 0.5", "run"}));
    sound.calls.clear();
    // Position 50 at 25 fps is 2 s, or 20,000,000 units; a user move pauses the graph before
    // seeking it.
    core.UserMove(50);
    EXPECT_TRUE(core.Paused());
    EXPECT_DOUBLE_EQ(core.Clock(), 2);
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"pause", "seek 20000000"}));
    sound.calls.clear();
    core.SetSpeed(0);  // paused: the rate changes, the graph stays paused
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"pause", "rate 1"}));
    sound.calls.clear();
    core.Play();
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"run"}));
    // A failure message is shown word for word, and the sound stops counting as ready.
    sound.events.failed("hdshow: unable to run /v/a.mkv");
    EXPECT_FALSE(core.SoundReady());
    EXPECT_EQ(view.messages.back(), "hdshow: unable to run /v/a.mkv");
    sound.calls.clear();
    // Close stops the graph, sends exit to the link and stops the timer.
    core.Close();
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"stop"}));
    EXPECT_EQ(link.sent.back(), "exit");
    EXPECT_FALSE(view.timer);
}

TEST_F(CoreFixture, MarksKeepTheLengthUntilTheNextEnd) {
    core.Open("/v/a.mkv", 0);
    // With no begin, MarkEnd leaves the length at 0.
    core.MarkEnd();  // no begin yet: nothing
    EXPECT_DOUBLE_EQ(core.SelectionLength(), 0);
    core.UserMove(500);  // 20 s
    core.MarkBegin();
    core.UserMove(375);  // 15 s
    // Ending at 15 s after a begin at 20 s swaps the two, as the MarkEnd rule does.
    core.MarkEnd();
    EXPECT_DOUBLE_EQ(core.BeginMark(), 15);
    EXPECT_DOUBLE_EQ(core.SelectionLength(), 5);
    EXPECT_TRUE(core.MarkBarShown());
    core.UserMove(100);
    // A new begin hides the bar until the next end.
    core.MarkBegin();
    EXPECT_FALSE(core.MarkBarShown());
    EXPECT_DOUBLE_EQ(core.SelectionLength(), 5) << "a new begin keeps the previous length";
    // Opening another video clears the begin to -1, but the length stays.
    core.Open("/v/b.mkv", 0);
    EXPECT_DOUBLE_EQ(core.BeginMark(), -1);
    EXPECT_DOUBLE_EQ(core.SelectionLength(), 5);
}

TEST_F(CoreFixture, TheTimerRestsWhilePausedOrAtTheEnd) {
    core.Open("/v/a.mkv", 2);
    EXPECT_TRUE(view.timer);
    core.Tick();
    EXPECT_TRUE(view.timer) << "playing";
    core.Pause();
    core.Tick();
    EXPECT_FALSE(view.timer) << "paused with the frame shown";
    // A step wakes it for the tick that fetches the new frame, which rests it again.
    const std::size_t reads = link.Reads().size();
    // A step starts the timer for the one tick that fetches the new frame.
    core.Step(PlayerStep::ForwardOneFrame);
    EXPECT_TRUE(view.timer);
    core.Tick();
    EXPECT_EQ(link.Reads().size(), reads + 1);
    EXPECT_FALSE(view.timer);
    core.UserMove(100);
    EXPECT_TRUE(view.timer) << "a seek";
    core.Tick();
    EXPECT_EQ(link.Reads().back(), "read 100 1");
    EXPECT_FALSE(view.timer);
    core.Play();
    EXPECT_TRUE(view.timer);
    // Frame 249 is the last. The next tick finds nothing to fetch and stops the timer, even though
    // the player is playing.
    core.UserMove(249);  // the last frame: nothing more to do until a move back
    core.Play();
    core.Tick();
    EXPECT_FALSE(view.timer);
    core.Rewind();
    EXPECT_TRUE(view.timer);
    core.Tick();
    EXPECT_EQ(link.Reads().back(), "read 0 1");
}

TEST_F(CoreFixture, HeldTicksAreTurnedAway) {
    core.Open("/v/a.mkv", 2);
    // HoldTicks returns the earlier hold state and ReleaseTicks restores it, so holds can nest; a
    // tick while held reads nothing.
    const bool before = core.HoldTicks();
    core.Tick();
    EXPECT_TRUE(link.Reads().empty());
    core.ReleaseTicks(before);
    core.Tick();
    EXPECT_EQ(link.Reads().size(), 1U);
}

TEST_F(CoreFixture, OneStepMovesOneFrameFromTheFrameShown) {
    // 25 fps; each case opens at frame 29 (1.16 s, whose product with the rate rounds
    // below 29), does what comes before the step, lets the ticks show the frame and
    // steps once.
    enum class Before { Open, PausedPlaying, PauseDuringOpen, Seek, StepDuringRead, SeekDuringRead, SoundPause };
    const struct {
        Before before;
        PlayerStep step;
        int shown;  // the track bar and the picture before the step
        int expected;
        const char* what;
    } cases[] = {
        {Before::Open, PlayerStep::ForwardOneFrame, 29, 30, "right after the open"},
        {Before::Open, PlayerStep::BackOneFrame, 29, 28, "back right after the open"},
        {Before::PausedPlaying, PlayerStep::ForwardOneFrame, 30, 31, "after Pause while playing"},
        {Before::PauseDuringOpen, PlayerStep::ForwardOneFrame, 29, 30, "after a Pause served while the video opened"},
        {Before::Seek, PlayerStep::ForwardOneFrame, 58, 59, "after a seek to frame 58"},
        {Before::Seek, PlayerStep::BackOneFrame, 58, 57, "back after a seek to frame 58"},
        {Before::StepDuringRead, PlayerStep::ForwardOneFrame, 30, 31, "after a step served while a frame was read"},
        {Before::SeekDuringRead, PlayerStep::ForwardOneFrame, 58, 59, "after a seek served while a frame was read"},
        {Before::SoundPause, PlayerStep::ForwardOneFrame, 30, 31, "after Pause with the sound as the clock"},
    };
    // Each case builds its own link, sound, view and player, because the callbacks capture these
    // objects and one case must not leave state for the next.
    for (const auto& c : cases) {
        ScriptedLink caseLink;
        ScriptedSound caseSound;
        ScriptedView caseView;
        PlayerCore player{caseLink, caseSound, caseView};
        // The user's move: the track bar stands where the user left it.
        const auto seek = [&](int position) {
            caseView.trackPosition = position;
            player.UserMove(position);
        };
        // Fires on the first command, the open itself, before Open returns.
        if (c.before == Before::PauseDuringOpen) caseLink.meanwhile = [&](std::string_view) { player.Pause(); };
        player.Open("/v/a.mkv", 29 / 25.0);
        ASSERT_TRUE(player.Opened()) << c.what;
        switch (c.before) {
            case Before::Open:
            case Before::PauseDuringOpen:
                break;
            case Before::PausedPlaying:
                caseSound.events.silent();
                // With the silent clock at rate 1: 1.16 + 3 x 0.016 = 1.208 s, 30.2, so frame 30.
                for (int i = 0; i < 3; ++i) player.Tick();  // 1.208 s: frame 30
                player.Pause();
                break;
            case Before::Seek:
                seek(58);
                break;
            case Before::StepDuringRead:
                player.Pause();
                // The callback fires on the next command, the read of the paused frame, so the
                // step arrives while that read is still waited for.
                caseLink.meanwhile = [&](std::string_view) { player.Step(PlayerStep::ForwardOneFrame); };
                break;
            case Before::SeekDuringRead:
                player.Pause();
                caseLink.meanwhile = [&](std::string_view) { seek(58); };
                break;
            case Before::SoundPause:
                caseSound.events.ready();
                caseSound.position = 11'600'000;
                player.Tick();
                // At 1.21 s the pause still falls inside frame 30, so the step must count from the
                // frame shown and not from the sound's later position.
                caseSound.position = 12'000'000;  // 1.2 s: frame 30
                player.Tick();
                caseSound.position = 12'100'000;  // the sound runs on a little before it pauses
                player.Pause();
                break;
        }
        if (c.before != Before::Open) {
            // Up to five ticks until the timer rests; needing more would mean the core never
            // settles on the frame.
            for (int i = 0; i < 5 && caseView.timer; ++i) player.Tick();
            EXPECT_FALSE(caseView.timer) << c.what << ": the timer rests once the frame is shown";
            EXPECT_TRUE(player.Paused()) << c.what;
            EXPECT_EQ(player.LastFetched(), c.shown) << c.what;
        }
        EXPECT_EQ(caseView.trackPosition, c.shown) << c.what;

        player.Step(c.step);
        for (int i = 0; i < 5 && caseView.timer; ++i) player.Tick();
        EXPECT_EQ(caseView.trackPosition, c.expected) << c.what;
        EXPECT_EQ(player.LastFetched(), c.expected) << c.what;
        ASSERT_FALSE(caseLink.Reads().empty()) << c.what;
        EXPECT_EQ(caseLink.Reads().back(), "read " + std::to_string(c.expected) + " 1") << c.what;
        EXPECT_FALSE(caseView.timer) << c.what;
    }
}

TEST_F(CoreFixture, PauseAndPlayServedWhileOpeningApplyToTheOpenedVideo) {
    sound.events.silent();
    // The pause is served during the open command, before Open returns, and must still apply to
    // the video opened.
    link.meanwhile = [&](std::string_view) { core.Pause(); };
    core.Open("/v/a.mkv", 2);
    EXPECT_TRUE(core.Paused());
    EXPECT_TRUE(view.stillShown);
    core.Tick();
    // 2 s at 25 fps is frame 50.
    EXPECT_EQ(link.Reads(), (std::vector<std::string>{"read 50 1"})) << "the start frame is shown, paused";
    EXPECT_FALSE(view.timer);
    // Pause then Play while opening: it plays.
    link.meanwhile = [&](std::string_view) {
        core.Pause();
        core.Play();
    };
    core.Open("/v/b.mkv", 2);
    EXPECT_FALSE(core.Paused());
    EXPECT_TRUE(view.timer);
}
