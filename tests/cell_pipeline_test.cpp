/*
 * Checks ComposeCell, which draws one frame into a rectangle of a canvas from a CellBuffers, a
 * CellRect and TableParams. Each test fills a canvas larger than the rectangle with a border
 * colour, composes into it, and checks the cell's pixels under two rules: no pixel outside the
 * rectangle changes, and the frame in the buffers stays as given. The cases cover a missing frame,
 * scaling that ignores aspect, and the mirrors and quarter turns traced pixel by pixel.
 */
#include <functional>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "compositor/canvas.h"
#include "compositor/cell_pipeline.h"

using namespace quiltor;

namespace {

// Not black, so ExpectOnlyInside also catches black written outside the cell.
const cv::Vec3b kBorder(1, 2, 3);

// A frame of exactly the scaled size, so the scale step copies it unchanged and
// every output pixel can be traced to its source pixel.
cv::Mat RandomFrame(int width, int height) {
    cv::Mat frame(height, width, CV_8UC3);
    // The upper bound of randu is exclusive, so each channel lies in 1..254 and the black line a
    // mirror leaves cannot be matched by chance.
    cv::randu(frame, cv::Scalar::all(1), cv::Scalar::all(255));  // never black
    return frame;
}

struct Composed {
    cv::Mat canvas;
    cv::Mat cell;
};

Composed Compose(const cv::Mat& frame, const CellRect& rect, TableParams params) {
    // The canvas reaches 5 columns right of and 3 rows below the rectangle, with rect.x columns
    // and rect.y rows before it; for {2, 3, 7, 5} that is 14 wide and 11 high.
    cv::Mat canvas(rect.y + rect.h + 3, rect.x + rect.w + 5, CV_8UC3, cv::Scalar(kBorder));
    CellBuffers buffers;
    // A copy, so the check below can tell whether ComposeCell altered the buffer's frame.
    buffers.frame = frame.clone();
    ComposeCell(buffers, rect, params, canvas);
    EXPECT_EQ(cv::norm(buffers.frame, frame, cv::NORM_INF), 0) << "the frame as read is kept";
    return {canvas, canvas(cv::Rect(rect.x, rect.y, rect.w, rect.h)).clone()};
}

// Everything outside the rectangle keeps the border colour.
void ExpectOnlyInside(const cv::Mat& canvas, const CellRect& rect) {
    // ASSERT_EQ returns from this function at the first stray pixel, so one failure is reported,
    // not thousands.
    for (int y = 0; y < canvas.rows; ++y)
        for (int x = 0; x < canvas.cols; ++x) {
            const bool inside = x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
            if (!inside) {
                ASSERT_EQ(canvas.at<cv::Vec3b>(y, x), kBorder) << "pixel " << x << "," << y;
            }
        }
}

}  // namespace

TEST(CellPipeline, EmptyFrameBlacksOutExactlyTheCell) {
    const CellRect rect{2, 3, 7, 5};
    const Composed out = Compose(cv::Mat(), rect, TableParams{});
    // countNonZero takes one channel only; reshape(1) splits each pixel into three values so that
    // any non-zero channel counts.
    EXPECT_EQ(cv::countNonZero(out.cell.reshape(1)), 0);
    ExpectOnlyInside(out.canvas, rect);
}

TEST(CellPipeline, ScalesBilinearlyToTheCellIgnoringAspect) {
    const CellRect rect{4, 1, 32, 10};
    // 40 wide and 100 high into 32 x 10; a single colour interpolates to itself, so the cell must
    // match it exactly.
    const cv::Mat frame(100, 40, CV_8UC3, cv::Scalar(10, 20, 30));
    const Composed out = Compose(frame, rect, TableParams{});
    EXPECT_EQ(cv::norm(out.cell, cv::Mat(10, 32, CV_8UC3, cv::Scalar(10, 20, 30)), cv::NORM_INF), 0);
    ExpectOnlyInside(out.canvas, rect);
}

TEST(CellPipeline, MirrorsAndRotationsMoveEveryPixelWhereExpected) {
    // src(r, c) is the pixel of the scaled picture; W, H its width and height.
    using Map = std::function<cv::Vec3b(const cv::Mat& src, int r, int c)>;
    const cv::Vec3b black(0, 0, 0);
    struct Case {
        const char* name;
        int rotate;
        bool hmirror, vmirror;
        Map expected;
    };
    const Case cases[] = {
        {"plain", 0, false, false, [](const cv::Mat& s, int r, int c) { return s.at<cv::Vec3b>(r, c); }},
        {"hmirror", 0, true, false,
         [&](const cv::Mat& s, int r, int c) { return c == 0 ? black : s.at<cv::Vec3b>(r, s.cols - c); }},
        {"vmirror", 0, false, true,
         [&](const cv::Mat& s, int r, int c) { return r == 0 ? black : s.at<cv::Vec3b>(s.rows - r, c); }},
        {"both mirrors", 0, true, true,
         [&](const cv::Mat& s, int r, int c) {
             // With both mirrors, cell (r, c) shows source (H - r, W - c); row 0 and column 0 have
             // no source pixel and are black.
             return r == 0 || c == 0 ? black : s.at<cv::Vec3b>(s.rows - r, s.cols - c);
         }},
        {"rotate 90", 90, false, false,
         [](const cv::Mat& s, int r, int c) { return s.at<cv::Vec3b>(s.rows - 1 - c, r); }},
        {"rotate 180", 180, false, false,
         [](const cv::Mat& s, int r, int c) { return s.at<cv::Vec3b>(s.rows - 1 - r, s.cols - 1 - c); }},
        {"rotate 270", 270, false, false,
         [](const cv::Mat& s, int r, int c) { return s.at<cv::Vec3b>(c, s.cols - 1 - r); }},
        // Mirroring comes before the rotation: mirrored column 0 (black) turns into row 0.
        {"hmirror then rotate 90", 90, true, false,
         [&](const cv::Mat& s, int r, int c) {
             // A quarter turn takes the cell's row r from column r of the mirrored picture; that
             // column shows source column W - r, and is black when r is 0.
             const int mc = r;  // column of the mirrored picture
             return mc == 0 ? black : s.at<cv::Vec3b>(s.rows - 1 - c, s.cols - mc);
         }},
    };
    // Odd, unequal sides, so a width and height mixed up fail the size check.
    const CellRect rect{2, 1, 317, 178};
    for (const Case& c : cases) {
        TableParams params;
        params.ROTATE = c.rotate;
        params.hmirror = c.hmirror;
        params.vmirror = c.vmirror;
        const bool quarter = c.rotate == 90 || c.rotate == 270;
        // A quarter turn scales to h x w, so that the turned picture fills w x h.
        const cv::Mat frame = quarter ? RandomFrame(rect.h, rect.w) : RandomFrame(rect.w, rect.h);
        const Composed out = Compose(frame, rect, params);
        ASSERT_EQ(out.cell.size(), cv::Size(rect.w, rect.h)) << c.name;
        int wrong = 0;
        for (int r = 0; r < rect.h; ++r)
            for (int col = 0; col < rect.w; ++col)
                if (out.cell.at<cv::Vec3b>(r, col) != c.expected(frame, r, col)) ++wrong;
        EXPECT_EQ(wrong, 0) << c.name;
        ExpectOnlyInside(out.canvas, rect);
    }
}

TEST(CellPipeline, HmirrorShowsColumnOneInTheLastColumn) {
    const CellRect rect{0, 0, 6, 2};
    cv::Mat frame(2, 6, CV_8UC3);
    // Column c gets first channel 10(c + 1), 10 to 60, so each output value names its source
    // column: 60 / 10 - 1 = column 5.
    for (int c = 0; c < 6; ++c) frame.col(c).setTo(cv::Scalar(10 * (c + 1), 0, 0));
    TableParams params;
    params.hmirror = true;
    const Composed out = Compose(frame, rect, params);
    EXPECT_EQ(out.cell.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(out.cell.at<cv::Vec3b>(0, 5), cv::Vec3b(20, 0, 0));  // column 1 of the picture
    EXPECT_EQ(out.cell.at<cv::Vec3b>(1, 1), cv::Vec3b(60, 0, 0));  // its last column
}
