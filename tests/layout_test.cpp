/*
 * Checks how ComputeLayout splits a canvas into cells separated by borders, how CheckTableLimits
 * refuses tables it cannot lay out, and how PrepareCanvas turns a packed colour into pixels. Every
 * expected position follows one rule: with c = (total - (count + 1) * border) / count, cell k
 * starts at border * (k + 1) + floor(k * c) and is floor((k + 1) * c) - floor(k * c) wide. For
 * 1280 pixels, 4 columns and border 2, c is 317.5, giving starts 2, 321, 641, 960 and widths 317,
 * 318, 317, 318. Rows are checked by swapping the column and row arguments, so both axes share
 * each table.
 */
#include <vector>

#include <gtest/gtest.h>

#include "compositor/canvas.h"
#include "compositor/table_layout.h"

using namespace quiltor;

namespace {

// One axis case: total length, cell count and border, with the expected start and size of each
// cell, indexed by cell.
struct AxisCase {
    int total, count, border;
    std::vector<int> pos, size;
};

}  // namespace

TEST(TableLayout, ColumnsSpreadTheFractionalWidth) {
    // For {100, 3, 0}, c is 33.33 and the floors are 0, 33, 66, 100, so the spare pixel goes to
    // the last cell; {4, 4, 0} leaves exactly one pixel per cell.
    const AxisCase cases[] = {
        {1280, 4, 2, {2, 321, 641, 960}, {317, 318, 317, 318}},
        {100, 3, 0, {0, 33, 66}, {33, 33, 34}},
        {1000, 3, 5, {5, 336, 668}, {326, 327, 327}},
        {1920, 1, 0, {0}, {1920}},
        {4, 4, 0, {0, 1, 2, 3}, {1, 1, 1, 1}},  // the smallest table that fits
    };
    for (const auto& c : cases) {
        // The other axis gets one cell and a length of 10, so only the tested axis varies.
        const TableLayout layout = ComputeLayout(c.count, 1, c.total, 10, c.border);
        for (int k = 0; k < c.count; ++k) {
            EXPECT_EQ(layout.x[k], c.pos[k]) << c.total << "/" << c.count << "/" << c.border << " column " << k;
            EXPECT_EQ(layout.w[k], c.size[k]) << c.total << "/" << c.count << "/" << c.border << " column " << k;
        }
        // Rows follow the same rule.
        const TableLayout rows = ComputeLayout(1, c.count, 10, c.total, c.border);
        for (int k = 0; k < c.count; ++k) {
            EXPECT_EQ(rows.y[k], c.pos[k]) << "row " << k;
            EXPECT_EQ(rows.h[k], c.size[k]) << "row " << k;
        }
    }
}

TEST(TableLayout, EvenWidthGivesEqualColumns) {
    // 1920 / 15 is exactly 128 with no border, so no cell gets an extra pixel and every start is a
    // plain multiple.
    const TableLayout layout = ComputeLayout(15, 1, 1920, 100, 0);
    for (int k = 0; k < 15; ++k) {
        EXPECT_EQ(layout.x[k], 128 * k) << "column " << k;
        EXPECT_EQ(layout.w[k], 128) << "column " << k;
    }
}

TEST(TableLayout, LastBorderMayBeOnePixelWider) {
    // (k + 1) * c falls just below a whole number: the right border is 4, not 3.
    const TableLayout layout = ComputeLayout(15, 1, 3998, 10, 3);
    // Here c = (3998 - 16 * 3) / 15 = 3950 / 15; if floor(15 * c) comes out as 3949, the last
    // column ends one pixel early and that pixel joins the right border.
    const int right = 3998 - (layout.x[14] + layout.w[14]);
    EXPECT_EQ(right, 4);
    // Inner gaps stay exactly one border wide; only the right edge takes the lost pixel.
    for (int k = 1; k < 15; ++k) EXPECT_EQ(layout.x[k], layout.x[k - 1] + layout.w[k - 1] + 3);
}

TEST(TableLayout, CellsAreNumberedRowByRow) {
    // Three columns by two rows of 100-pixel cells: index = row * 3 + column, so cell 2 ends the
    // first row and cell 4 is the middle of the second.
    const TableLayout layout = ComputeLayout(3, 2, 300, 200, 0);
    ASSERT_EQ(layout.cellCount(), 6);
    EXPECT_EQ(layout.cell(0), (CellRect{0, 0, 100, 100}));
    EXPECT_EQ(layout.cell(2), (CellRect{200, 0, 100, 100}));
    EXPECT_EQ(layout.cell(4), (CellRect{100, 100, 100, 100}));
}

TEST(TableLayout, RectanglesStayInsideTheCanvasAndNeverOverlap) {
    for (int cols : {1, 2, 7, 15, 25, 100})
        for (int border : {0, 1, 3}) {
            // Adding the column count changes the total with each count, so the split is tried
            // against several remainders.
            const int width = 1920 + cols;
            const TableLayout layout = ComputeLayout(cols, 1, width, 10, border);
            for (int k = 0; k < cols; ++k) {
                EXPECT_GE(layout.w[k], 1);
                if (k > 0) {
                    // Neighbouring widths differ by at most one pixel, since the flooring hands
                    // out spare pixels one at a time.
                    EXPECT_LE(std::abs(layout.w[k] - layout.w[k - 1]), 1) << cols << " cols, border " << border;
                    EXPECT_EQ(layout.x[k], layout.x[k - 1] + layout.w[k - 1] + border);
                }
            }
            // The right gap is the border plus at most the one pixel that flooring can lose.
            const int right = width - layout.x[cols - 1] - layout.w[cols - 1];
            EXPECT_GE(right, border) << cols << " cols, border " << border;
            EXPECT_LE(right, border + 1) << cols << " cols, border " << border;
        }
}

TEST(TableLimits, RefusesTablesThatCannotBeLaidOut) {
    struct Case {
        // maxCells picks the cell ceiling: the messages show 625 for kMaxPictureCells and 225 for
        // kMaxPlayedCells.
        int cols, rows, width, height, border, rotate, maxCells;
        const char* message;  // empty: accepted
    };
    // The refusals take each argument in turn; 3 rows need 3 pixels of height, so 2 fails, and the
    // last border's doubled value lies beyond a 32-bit int yet still yields the width message.
    const Case cases[] = {
        {10, 10, 1920, 1080, 0, 0, kMaxPictureCells, ""},
        {25, 25, 1920, 1080, 1, 0, kMaxPictureCells, ""},
        {0, 10, 1920, 1080, 0, 0, kMaxPictureCells, "cols=0 is out of range (1 to 100)"},
        {101, 1, 1920, 1080, 0, 0, kMaxPictureCells, "cols=101 is out of range (1 to 100)"},
        {10, -2, 1920, 1080, 0, 0, kMaxPictureCells, "rows=-2 is out of range (1 to 100)"},
        {26, 25, 1920, 1080, 0, 0, kMaxPictureCells, "a table of 26x25 has 650 cells, more than 625"},
        {16, 15, 1920, 1080, 0, 0, kMaxPlayedCells, "a table of 16x15 has 240 cells, more than 225"},
        {4, 4, 1280, 720, -1, 0, kMaxPictureCells, "border=-1 is negative"},
        {4, 4, 1280, 720, 0, 45, kMaxPictureCells, "rotate=45 is not 0, 90, 180 or 270"},
        // Four columns with border 2 need 4 * 1 + 5 * 2 = 14 pixels.
        {4, 1, 14, 10, 2, 0, kMaxPictureCells, ""},
        {4, 1, 13, 10, 2, 0, kMaxPictureCells, "width=13 leaves cells narrower than one pixel (4 columns, border 2)"},
        {1, 3, 10, 2, 0, 0, kMaxPictureCells, "height=2 leaves cells lower than one pixel (3 rows, border 0)"},
        {1, 1, 10, 10, 2000000000, 0, kMaxPictureCells, "width=10 leaves cells narrower than one pixel (1 columns, border 2000000000)"},
    };
    for (const Case& c : cases) {
        TableParams p;
        p.COLS = c.cols;
        p.ROWS = c.rows;
        p.WIDTH = c.width;
        p.HEIGHT = c.height;
        p.BORDER = c.border;
        p.ROTATE = c.rotate;
        const auto why = CheckTableLimits(p, c.maxCells);
        // value_or("") turns an accepted table into an empty message, so one comparison covers
        // both outcomes.
        EXPECT_EQ(why.value_or(""), c.message) << c.cols << "x" << c.rows << " " << c.width << "x" << c.height;
        if (!why) {
            // Each accepted table must also lay out with no cell under one pixel in width or
            // height, tying the check to ComputeLayout.
            const TableLayout layout = ComputeLayout(p);
            for (int k = 0; k < layout.cellCount(); ++k) {
                ASSERT_GE(layout.w[k], 1);
                ASSERT_GE(layout.h[k], 1);
            }
        }
    }
}

TEST(Canvas, BorderColourIsRedInTheLowByte) {
    // The colour holds red in the low byte, green next and blue third; OpenCV pixels are blue,
    // green, red, so 0xAB123456 becomes {0x12, 0x34, 0x56}.
    const struct { std::uint32_t colour; cv::Vec3b bgr; } cases[] = {
        {0x0000FF, {0, 0, 255}},      // red
        {0xFF0000, {255, 0, 0}},      // blue
        {0x00FF00, {0, 255, 0}},
        {0xAB123456, {0x12, 0x34, 0x56}},  // the top byte is ignored
    };
    for (const auto& c : cases) {
        const cv::Mat canvas = PrepareCanvas(8, 4, c.colour);
        // The pixel read below assumes three 8-bit channels in one block, so ASSERT stops the case
        // before reading any other layout.
        ASSERT_EQ(canvas.type(), CV_8UC3);
        ASSERT_TRUE(canvas.isContinuous());
        // Row 3, column 7 is the far corner, so the fill must cover the whole canvas.
        EXPECT_EQ(canvas.at<cv::Vec3b>(3, 7), c.bgr) << std::hex << c.colour;
    }
}
