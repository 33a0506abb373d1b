/*
 * Reads a start time from archive file names of fixed-width "YYYY-MM-DD hh-mm-ss " fields followed
 * by a camera tail and ".avi", and turns a frame's place into the clock text a cell shows. The
 * frame-based CellTimeText asks the source for the frame's file and number there, and for its
 * first and last frames' days, adding the date only when they differ. Names that are not an
 * archive's give the time elapsed from the video's start instead. DrawCellTime then writes the
 * text into the cell's top-left corner.
 */
#include "compositor/cell_time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <opencv2/imgproc.hpp>

#include "common/text.h"

namespace quiltor {

namespace {

using namespace std::chrono;

// Reads exactly `digits` decimal digits at `at`, moving past them.
std::optional<int> Digits(std::string_view text, std::size_t& at, int digits) {
    // On any failure `at` is left where it was; it moves only once all digits are read.
    if (at + digits > text.size()) return std::nullopt;
    int value = 0;
    for (int i = 0; i < digits; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    at += digits;
    return value;
}

// A remainder shorter than `expected` compares unequal, so nothing is taken.
bool Take(std::string_view text, std::size_t& at, std::string_view expected) {
    if (text.substr(at, expected.size()) != expected) return false;
    at += expected.size();
    return true;
}

// What may follow the time in an archive's name: "camera_N" or "all cameras", an
// optional " (n)" of a numbered name, and ".avi".
bool IsArchiveTail(std::string_view tail) {
    if (tail.size() < 4 || tail.substr(tail.size() - 4) != ".avi") return false;
    tail.remove_suffix(4);
    // A closing ')' needs a " (" with at least one digit between: "camera_3 (12)" leaves
    // "camera_3", while "camera_3 ()" is refused.
    if (!tail.empty() && tail.back() == ')') {
        const std::size_t open = tail.rfind(" (");
        if (open == std::string_view::npos || open + 3 > tail.size() - 1) return false;
        for (char c : tail.substr(open + 2, tail.size() - open - 3))
            if (c < '0' || c > '9') return false;
        tail = tail.substr(0, open);
    }
    if (tail == "all cameras") return true;
    // "camera_" needs at least one digit after it, and nothing but digits.
    if (tail.substr(0, 7) != "camera_" || tail.size() == 7) return false;
    return std::all_of(tail.begin() + 7, tail.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Hours are not wrapped at a day: 3725 seconds gives "1:02:05".
std::string Clock(seconds s) {
    const auto h = duration_cast<hours>(s);
    const auto m = duration_cast<minutes>(s - h);
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(h.count()),
                  static_cast<long long>(m.count()), static_cast<long long>((s - h - m).count()));
    return text;
}

// Rounds down to whole seconds: frame 249 at 25 fps gives 9 s, frame 250 gives 10 s; a rate that
// is not positive, or frame 0, gives 0.
seconds WholeSeconds(std::int64_t frame, double fps) {
    if (!(fps > 0) || frame <= 0) return seconds(0);
    return seconds(static_cast<std::int64_t>(std::floor(static_cast<double>(frame) / fps)));
}

std::optional<sys_days> ArchiveDay(const FramePlace& place) {
    const auto start = ArchiveNameTime(place.file);
    if (!start) return std::nullopt;
    return floor<days>(*start + WholeSeconds(place.frame, place.fps));
}

}  // namespace

std::optional<sys_seconds> ArchiveNameTime(std::string_view path) {
    const std::string name = FileNamePart(path);
    const std::string_view text = name;
    // "YYYY-MM-DD hh-mm-ss ": each number, then the separator after it.
    constexpr struct {
        int digits;
        std::string_view after;
    } kParts[] = {{4, "-"}, {2, "-"}, {2, " "}, {2, "-"}, {2, "-"}, {2, " "}};
    // Year, month, day, hour, minute and second, in the order of kParts.
    int n[6] = {};
    std::size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        const auto value = Digits(text, at, kParts[i].digits);
        if (!value || !Take(text, at, kParts[i].after)) return std::nullopt;
        n[i] = *value;
    }
    if (!IsArchiveTail(text.substr(at))) return std::nullopt;
    const year_month_day date{std::chrono::year(n[0]), std::chrono::month(static_cast<unsigned>(n[1])),
                              std::chrono::day(static_cast<unsigned>(n[2]))};
    // date.ok() refuses a thirteenth month or a day past the month's end; the clock fields need
    // their own bounds.
    if (!date.ok() || n[3] > 23 || n[4] > 59 || n[5] > 59) return std::nullopt;
    return sys_days(date) + hours(n[3]) + minutes(n[4]) + seconds(n[5]);
}

// Only an archive name uses place.frame and place.fps; otherwise `frame` and `fps` give an elapsed
// time, such as "0:00:10", with no date.
std::string CellTimeText(const FramePlace& place, std::int64_t frame, double fps, bool withDate) {
    const auto start = ArchiveNameTime(place.file);
    if (!start) return Clock(WholeSeconds(frame, fps));
    const sys_seconds at = *start + WholeSeconds(place.frame, place.fps);
    // A start 10 seconds before midnight plus frame 250 at 25 fps rolls over to the next day at
    // 0:00:00.
    const sys_days day = floor<days>(at);
    const year_month_day date(day);
    const std::string time = Clock(at - day);
    // `at - day` is under 24 hours, so Clock gives seven or eight characters.
    std::string text = time.size() < 8 ? "0" + time : time;  // 09:05:00, as clocks show it
    if (!withDate) return text;
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%04d-%02u-%02u ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return prefix + text;
}

// False when the frame count is unknown or zero, or when either end's file name is not an
// archive's.
bool CellTimesNeedDate(const VideoSource& source) {
    const std::int64_t frames = source.facts().frameCount;
    if (frames <= 0) return false;
    const auto first = ArchiveDay(source.placeOf(0));
    const auto last = ArchiveDay(source.placeOf(frames - 1));
    return first && last && *first != *last;
}

std::string CellTimeText(const VideoSource& source, std::int64_t frame) {
    return CellTimeText(source.placeOf(frame), frame, source.facts().fps, CellTimesNeedDate(source));
}

// Letters are drawn black three pixels thick, then white one pixel thick on top, so they read on
// any picture; a cell 270 high gets a 4-pixel margin and letters 18 pixels high.
void DrawCellTime(cv::Mat& canvas, const CellRect& cell, const std::string& text) {
    if (cell.w <= 0 || cell.h <= 0 || text.empty()) return;
    cv::Mat target = canvas(cv::Rect(cell.x, cell.y, cell.w, cell.h));  // clips to the cell
    constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
    // Letters about a ninth of the cell high (8 to 18 pixels), narrower when the
    // text would not fit across the cell.
    const int margin = std::clamp(cell.h / 30, 1, 4);
    int baseline = 0;
    const cv::Size unit = cv::getTextSize(text, kFont, 1.0, 1, &baseline);
    double scale = std::clamp(cell.h / 9.0, 8.0, 18.0) / unit.height;
    scale = std::min(scale, (cell.w - 2.0 * margin - 2) / unit.width);
    scale = std::max(scale, 0.25);
    const int height = cv::getTextSize(text, kFont, scale, 1, &baseline).height;
    // putText places the baseline at the origin, so adding the text height keeps the letters' tops
    // margin+1 below the cell's top.
    const cv::Point origin(margin + 1, margin + 1 + height);
    cv::putText(target, text, origin, kFont, scale, cv::Scalar(0, 0, 0), 3, cv::LINE_AA);
    cv::putText(target, text, origin, kFont, scale, cv::Scalar(255, 255, 255), 1, cv::LINE_AA);
}

}  // namespace quiltor
