#pragma once
// The player window's arithmetic, without a window: speed and volume positions, the
// clock and the position track bar, the four steps, the picture's place in its area,
// the marks and the blue bar under the track bar.

#include <QLocale>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <optional>

namespace quiltor::desktop {

inline constexpr int kTickMilliseconds = 16;

// Speed track bar -9..6: 0.1 .. 0.9 below 0, 1 at 0, 1.5 .. 4 above.
inline constexpr int kLowestSpeed = -9;
inline constexpr int kHighestSpeed = 6;
double RateOfSpeedPosition(int position);
// "Speed: " and the rate in the shortest general form, with the locale's separator.
QString SpeedCaption(double rate, const QLocale& locale = QLocale::system());

// Volume track bar 0..100 as the sound output's linear level 0..1.
float VolumeLevel(int position);
QString VolumeCaption(int position);

// Seconds as the sound engine's 100-nanosecond units, truncated.
std::int64_t SoundUnits(double seconds);

// The track bar position of a time: seconds x frame rate, truncated toward zero; a time
// computed as n / rate is frame n whatever the rounding.
int PositionOfTime(double seconds, double frameRate);
// The tick's position: as above, no further than the track bar's maximum.
int TickPosition(double clock, double frameRate, int maximum);
// The clock without sound: one tick of 16 ms at the rate.
double AdvanceClock(double clock, double rate);

enum class PlayerStep { BackOneFrame, OneSecondAgo, OneSecondAhead, ForwardOneFrame };
// The clock a step sets, from the track bar position p; `clock` is kept where the step
// has nowhere to go (the first frame back, the last frame forward).
double StepClock(PlayerStep step, int position, int maximum, double frameRate, double duration, double clock);

// Where the picture sits in its area: the proportion kept, centred. Nothing when there
// is no picture yet or no area to lay it in.
std::optional<QRect> PictureRect(QSize area, int width, int height, int rotation);

// "Mark as end" at time t: the earlier of the two times becomes the begin.
struct MarkedStretch {
    double begin = -1;
    double length = 0;
};
MarkedStretch MarkEnd(double begin, double t);

// The blue bar under the position track bar (given in its parent's pixels), 6 pixels
// high, spanning the marked stretch of the track bar's groove.
inline constexpr int kMarkBarHeight = 6;
QRect MarkBarRect(const QRect& trackBar, double begin, double length, double duration);

// Status texts of the player window.
QString CurrentPositionText(double clock);
QString BeginSelectionText(double begin);
QString SelectionLengthText(double length);

// The answer to "open": width, height, frames and frame rate; a missing number keeps
// the value it had. Returns how many numbers the answer began with.
struct VideoFacts {
    int width = 0;
    int height = 0;
    int frames = 0;
    double frameRate = 0;
};
int ReadVideoFacts(const std::string& answer, VideoFacts& facts);

}  // namespace quiltor::desktop
