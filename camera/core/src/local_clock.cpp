/*
 * Gives the programs their wall-clock time, shifted by a number of seconds read once from
 * QUILTOR_CLOCK_OFFSET. It also splits that time into local calendar parts and fixed-width text.
 * The steady millisecond count used for pacing is not touched by the offset.
 */
#include "camera/local_clock.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "common/text.h"

namespace quiltor::camera {

namespace {

std::chrono::system_clock::duration ClockOffset() {
    // The static is set on the first call, so a later change to the variable is not seen.
    static const auto offset = [] {
        const char* text = std::getenv("QUILTOR_CLOCK_OFFSET");
        const double seconds = text ? ParseLeadingDouble(text) : 0.0;
        return std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(seconds));
    }();
    return offset;
}

}  // namespace

std::chrono::system_clock::time_point ClockNow() { return std::chrono::system_clock::now() + ClockOffset(); }

LocalTime ToLocalTime(std::chrono::system_clock::time_point t) {
    const time_t seconds = std::chrono::system_clock::to_time_t(t);
    struct tm parts {};
    localtime_r(&seconds, &parts);
    // tm counts years from 1900 and months from 0, hence the additions.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

LocalTime LocalNow() { return ToLocalTime(ClockNow()); }

std::string TimeText(const LocalTime& t) {
    char text[64];
    // Each field is zero-padded to its width, so the text keeps the same length for every year
    // with four digits.
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

double SteadyMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace quiltor::camera
