// The source time a cell shows with `stamp`: the text for a frame, and where it is drawn.

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "compositor/cell_time.h"
#include "compositor/snapshot_plan.h"
#include "compositor/table_layout.h"
#include "frame_video.h"
#include "process.h"

using namespace quiltor;
using namespace quiltor::testing;

namespace {

// A video of archives, each `frames` long at `fps`, as a folder would give it.
class FakeArchives final : public VideoSource {
public:
    // One archive: the file name that placeOf reports and its length in frames. The files are laid
    // end to end in vector order.
    struct File {
        std::string name;
        std::int64_t frames;
    };
    FakeArchives(std::vector<File> files, double fps) : files_(std::move(files)), fps_(fps) {}
    bool open(const std::string&) override { return true; }
    bool isOpened() const override { return true; }
    // The frame count is the sum of all file lengths. The 64x48 size and the rate are the same
    // whatever the files are.
    SourceFacts facts() const override {
        std::int64_t total = 0;
        for (const File& f : files_) total += f.frames;
        return {64, 48, fps_, total};
    }
    bool setPosition(double) override { return true; }
    bool read(cv::Mat&) override { return false; }
    bool skip() override { return false; }
    void release() override {}
    // Subtracts each file's length until the frame falls inside a file. For example, with two
    // files of 90000 frames, frame 92250 is frame 2250 of the second. A frame past the end is
    // counted on from the end of the last file, so a remainder of 10 gives frame 90010 of it.
    FramePlace placeOf(std::int64_t frame) const override {
        for (const File& f : files_) {
            if (frame < f.frames) return {f.name, frame, fps_};
            frame -= f.frames;
        }
        return {files_.back().name, files_.back().frames + frame, fps_};
    }

private:
    std::vector<File> files_;
    double fps_;
};

}  // namespace

// Names that parse have a date, then a time written with dashes, then "camera_" and digits or "all
// cameras", then an optional " (n)" with digits, then ".avi". Leading folders are allowed. Another
// extension, a missing camera number, an impossible date or hour 24 gives nullopt.
TEST(CellTimeTest, ArchiveNamesTellTheirTime) {
    using namespace std::chrono;
    // Builds a calendar instant with no time zone, to compare with what ArchiveNameTime returns.
    const auto at = [](int y, unsigned m, unsigned d, int h, int min, int s) {
        return sys_days(year_month_day{year(y), month(m), day(d)}) + hours(h) + minutes(min) + seconds(s);
    };
    const struct {
        std::string name;
        std::optional<sys_seconds> time;
    } cases[] = {
        {"2026-12-16 23-30-00 camera_1.avi", at(2026, 12, 16, 23, 30, 0)},
        {"/capture/2026-01-02 03-04-05 camera_12.avi", at(2026, 1, 2, 3, 4, 5)},
        {"2026-12-16 07-00-00 all cameras.avi", at(2026, 12, 16, 7, 0, 0)},
        {"2026-12-16 07-00-00 camera_0 (2).avi", at(2026, 12, 16, 7, 0, 0)},
        {"2024-02-29 00-00-00 all cameras (3).avi", at(2024, 2, 29, 0, 0, 0)},
        {"2026-12-16 23-30-00 camera_1.mp4", std::nullopt},
        {"2026-12-16 23-30-00 camera_.avi", std::nullopt},
        {"2026-12-16 23-30-00 camera_x.avi", std::nullopt},
        {"2026-12-16 23-30-00 other.avi", std::nullopt},
        {"2026-12-16 23-30 camera_1.avi", std::nullopt},
        {"2026-02-30 10-00-00 camera_1.avi", std::nullopt},
        {"2026-12-16 24-00-00 camera_1.avi", std::nullopt},
        {"2026-12-16 23-30-00 camera_1 (x).avi", std::nullopt},
        {"day.mp4", std::nullopt},
        {"", std::nullopt},
    };
    // Streaming the name into the message shows which case failed.
    for (const auto& c : cases) EXPECT_EQ(ArchiveNameTime(c.name), c.time) << c.name;
}

TEST(CellTimeTest, TextForAFrame) {
    const std::string night = "2026-12-16 23-30-00 camera_1.avi";
    // place (file, frame in it, its rate), frame in the whole video, rate, with date, text
    const std::vector<std::tuple<FramePlace, std::int64_t, double, bool, std::string>> cases = {
        // Any other name: the position in the video, whatever file the frame is in.
        {{"day.mp4", 0, 25}, 0, 25, false, "0:00:00"},
        {{"day.mp4", 2250, 25}, 2250, 25, false, "0:01:30"},
        {{"b.mkv", 10, 25}, 2274, 25, true, "0:01:30"},
        {{"day.mp4", 900000, 25}, 900000, 25, false, "10:00:00"},
        {{"day.mp4", 1798, 29.97}, 1798, 29.97, false, "0:00:59"},
        {{"day.mp4", 5, 0}, 5, 0, false, "0:00:00"},
        // An archive: its name's time plus the frame's offset in it.
        {{night, 0, 25}, 0, 25, false, "23:30:00"},
        {{night, 24, 25}, 24, 25, false, "23:30:00"},
        {{night, 25, 25}, 25, 25, false, "23:30:01"},
        {{night, 25 * 1799, 25}, 99999, 25, false, "23:59:59"},
        {{night, 25 * 1800, 25}, 99999, 25, false, "00:00:00"},
        {{night, 25 * 7200, 25}, 99999, 25, false, "01:30:00"},  // two hours: past midnight
        {{night, 25 * 7200, 25}, 99999, 25, true, "2026-12-17 01:30:00"},
        {{night, 0, 25}, 0, 25, true, "2026-12-16 23:30:00"},
        {{"/a/2026-12-31 23-59-59 all cameras.avi", 10, 10}, 10, 10, true, "2027-01-01 00:00:00"},
        {{"2026-12-16 09-05-00 camera_2.avi", 15, 10}, 15, 10, false, "09:05:01"},  // its own rate
    };
    // Each tuple unpacks into the place, the frame in the whole video, the rate, the date switch
    // and the expected text.
    for (const auto& [place, frame, fps, withDate, text] : cases)
        EXPECT_EQ(CellTimeText(place, frame, fps, withDate), text) << place.file << " frame " << place.frame;
}

// Both files start on one date, and the last frame, 2*hour-1, lands at 23:59:59 of that date, so
// no date is needed. Frame hour+2250 is frame 2250 of the second file: 23:00:00 plus 90 s.
TEST(CellTimeTest, TheDateIsShownWhenTheVideoSpansTwoDays) {
    const std::int64_t hour = 25 * 3600;
    const FakeArchives oneDay({{"2026-12-16 22-00-00 camera_1.avi", hour}, {"2026-12-16 23-00-00 camera_1.avi", hour}},
                              25);
    EXPECT_FALSE(CellTimesNeedDate(oneDay));
    EXPECT_EQ(CellTimeText(oneDay, hour + 25 * 90), "23:01:30");

    // A single two-hour file from 23:30 ends past midnight. Its last frame, 179999, is 7199.96 s
    // in, which shows as 01:29:59 on the next date.
    const FakeArchives twoDays({{"2026-12-16 23-30-00 camera_1.avi", 2 * hour}}, 25);
    EXPECT_TRUE(CellTimesNeedDate(twoDays));
    EXPECT_EQ(CellTimeText(twoDays, 0), "2026-12-16 23:30:00");
    EXPECT_EQ(CellTimeText(twoDays, 2 * hour - 1), "2026-12-17 01:29:59");

    // A name that is not an archive never calls for a date. Frame 90000 at 25 fps is 3600 s.
    const FakeArchives plain({{"x.mp4", 2 * hour}}, 25);
    EXPECT_FALSE(CellTimesNeedDate(plain));
    EXPECT_EQ(CellTimeText(plain, hour), "1:00:00");
}

// Draws on a flat grey canvas and treats every pixel no longer exactly grey as drawn. The box
// around those pixels must lie inside the cell and start within 3 pixels of its top-left corner.
TEST(CellTimeTest, TheTextSitsInTheCellsTopLeftCornerAndReads) {
    const cv::Scalar grey(128, 128, 128);
    const struct {
        CellRect cell;
        std::string text;
    } cases[] = {
        {{110, 20, 192, 108}, "2026-12-17 01:30:00"},
        {{110, 20, 192, 108}, "0:01:30"},
        {{110, 20, 60, 40}, "2026-12-17 01:30:00"},  // too narrow: smaller letters
        {{110, 20, 8, 6}, "23:30:00"},               // tiny: whatever fits, inside the cell
    };
    for (const auto& c : cases) {
        cv::Mat canvas(200, 400, CV_8UC3, grey);
        DrawCellTime(canvas, c.cell, c.text);
        cv::Mat changed;
        // inRange marks the untouched grey pixels with 255. Inverting leaves only the changed ones
        // set.
        cv::inRange(canvas, grey, grey, changed);
        cv::bitwise_not(changed, changed);
        const cv::Rect drawn = cv::boundingRect(changed);
        const cv::Rect cell(c.cell.x, c.cell.y, c.cell.w, c.cell.h);
        ASSERT_FALSE(drawn.empty()) << c.text;
        // The intersection equals the drawn box only when the whole box lies inside the cell.
        EXPECT_EQ(drawn & cell, drawn) << c.text << ": drawn outside the cell";
        EXPECT_LE(drawn.x - cell.x, 3) << c.text << ": at the left";
        EXPECT_LE(drawn.y - cell.y, 3) << c.text << ": at the top";
        // Size and contrast are checked only on cells at least 40 high. A 108-high cell allows
        // text max(22, 21) = 22 pixels tall. Channel 1 must reach below 40 for the outline and
        // above 215 for the letters.
        if (cell.height >= 40) {
            EXPECT_LE(drawn.height, std::max(22, cell.height / 5)) << c.text << ": small";
            double darkest = 0, lightest = 0;
            cv::Mat plane;
            cv::extractChannel(canvas(cell), plane, 1);
            cv::minMaxLoc(plane, &darkest, &lightest);
            EXPECT_LT(darkest, 40) << c.text << ": dark outline";
            EXPECT_GT(lightest, 215) << c.text << ": light letters";
        }
    }
}

// Runs GridSnapper with `stamp` on two archives at 1 fps. The first runs 40 s from 23:59:30. The
// second starts at 00:00:10, and its frame colours continue the count from 40, so a cell's colour
// tells its frame in the whole folder.
TEST(CellTimeTest, GridSnapperStampsEachCellWithItsWallClockTime) {
    // Two archives at one frame a second, across midnight: the table spans two days.
    const std::string dir = NewTempDir() + "/night";
    std::filesystem::create_directory(dir);
    WriteCodedVideo(dir + "/2026-12-16 23-59-30 camera_1.avi", {.frames = 40, .width = 64, .height = 48, .fps = 1});
    WriteCodedVideo(dir + "/2026-12-17 00-00-10 camera_1.avi",
                    {.frames = 30, .width = 64, .height = 48, .fps = 1, .first = 40});
    const std::string picture = NewTempDir() + "/night.png";
    const ProcessResult r = RunProcess({ProgramPath("GridSnapper"), "cols=2", "rows=2", "width=400", "stamp", dir, picture});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const cv::Mat image = cv::imread(picture);
    ASSERT_FALSE(image.empty());

    TableParams p;
    p.COLS = 2;
    p.ROWS = 2;
    p.WIDTH = image.cols;
    p.HEIGHT = image.rows;
    const TableLayout layout = ComputeLayout(p);
    // 70 frames at rate 1 in a 2x2 table give frames 6, 19, 32 and 45. Frame 32 is still in the
    // first file: 23:59:30 plus 32 s is 00:00:02 on the next date. Frame 45 is frame 5 of the
    // second file: 00:00:10 plus 5 s.
    const std::vector<std::int64_t> planned = PlanSnapshot(1, 70, 0, 0, 2, 2).cellFrames;
    // The third cell's frame crosses midnight inside the first file.
    const std::vector<std::string> texts = {"2026-12-16 23:59:36", "2026-12-16 23:59:49",
                                            "2026-12-17 00:00:02", "2026-12-17 00:00:15"};
    ASSERT_EQ(planned, (std::vector<std::int64_t>{6, 19, 32, 45}));
    for (int k = 0; k < 4; ++k) {
        // The cell as it should be: the frame's colour, the time drawn over it.
        const CellRect c = layout.cell(k);
        const cv::Rect rect(c.x, c.y, c.w, c.h);
        cv::Mat expected = image.clone();
        // The bottom-right pixel is far from the text in the top-left corner. DecodeFrameColour
        // turns it back into the frame number shown in the cell.
        const cv::Vec3b colour = image.at<cv::Vec3b>(c.y + c.h - 1, c.x + c.w - 1);  // far from the text
        ASSERT_EQ(DecodeFrameColour(colour), planned[k]) << "cell " << k;
        // `expected` is the cell filled with its decoded colour and stamped with the right text.
        // `other` carries the next cell's text, so a wrong stamp shows up as a large difference.
        expected(rect).setTo(cv::Scalar(colour[0], colour[1], colour[2]));
        cv::Mat other = expected.clone();
        DrawCellTime(expected, c, texts[k]);
        DrawCellTime(other, c, texts[(k + 1) % 4]);
        // The decoded colour varies by a few levels; a wrong letter by far more.
        EXPECT_LE(cv::norm(image(rect), expected(rect), cv::NORM_INF), 12) << "cell " << k << " " << texts[k];
        EXPECT_GT(cv::norm(image(rect), other(rect), cv::NORM_INF), 100) << "cell " << k << " " << texts[k];
    }
}
