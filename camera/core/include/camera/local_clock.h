#pragma once
// The one seam through which the camera programs read the local time. Tests move the
// clock with QUILTOR_CLOCK_OFFSET (seconds added to the system time, may be negative
// or fractional), so an hourly change can be seen without waiting an hour.

#include <chrono>
#include <string>

namespace quiltor::camera {

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The system time plus the offset of QUILTOR_CLOCK_OFFSET.
std::chrono::system_clock::time_point ClockNow();
LocalTime LocalNow();
LocalTime ToLocalTime(std::chrono::system_clock::time_point t);

// "%d-%02d-%02d %02d:%02d:%02d": the time label and the slots' time text.
std::string TimeText(const LocalTime& t);

// Milliseconds on a clock that never jumps, for the frame pacing and the catch-up.
double SteadyMs();

}  // namespace quiltor::camera
