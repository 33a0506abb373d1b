#include "player/player_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "common/text.h"

namespace quiltor::desktop {

double RateOfSpeedPosition(int position) {
    position = std::clamp(position, kLowestSpeed, kHighestSpeed);
    // Tenths below 1 are counted whole, so -9 gives exactly 0.1.
    if (position < 0) return (10 + position) / 10.0;
    return 1 + 0.5 * position;
}

QString SpeedCaption(double rate, const QLocale& locale) {
    return QStringLiteral("Speed: ") + locale.toString(rate, 'g', 15);
}

float VolumeLevel(int position) { return static_cast<float>(std::clamp(position, 0, 100)) / 100.0F; }

QString VolumeCaption(int position) { return QStringLiteral("Volume: %1").arg(position); }

std::int64_t SoundUnits(double seconds) { return static_cast<std::int64_t>(seconds * 10'000'000.0); }

int PositionOfTime(double seconds, double frameRate) {
    // A millionth of a frame of slack: a frame's start computed as n / rate, whose product
    // with the rate may fall a rounding short of n, is still frame n, not n - 1.
    const double frame = seconds * frameRate + 1e-6;
    if (!(frame > 0)) return 0;
    return frame >= 2147483647.0 ? 2147483647 : static_cast<int>(frame);
}

int TickPosition(double clock, double frameRate, int maximum) {
    return std::min(PositionOfTime(clock, frameRate), maximum);
}

double AdvanceClock(double clock, double rate) { return clock + kTickMilliseconds * rate * 0.001; }

double StepClock(PlayerStep step, int position, int maximum, double frameRate, double duration, double clock) {
    switch (step) {
        case PlayerStep::OneSecondAgo:
            return std::max(0.0, position / frameRate - 1);
        case PlayerStep::BackOneFrame:
            return position > 0 ? (position - 1) / frameRate : clock;
        case PlayerStep::ForwardOneFrame:
            // A millisecond past the frame's start, but never as far as the frame after it
            // (a rate above 500 frames per second).
            return position < maximum ? (position + 1) / frameRate + std::min(0.001, 0.5 / frameRate) : clock;
        case PlayerStep::OneSecondAhead:
            return std::min(duration, position / frameRate + 1);
    }
    return clock;
}

std::optional<QRect> PictureRect(QSize area, int width, int height, int rotation) {
    if (width == 0 || height == 0 || area.height() < 1 || area.width() < 1) return std::nullopt;
    const bool turned = rotation != 0 && rotation != 180;
    const double proportion =
        turned ? static_cast<double>(height) / width : static_cast<double>(width) / height;
    const int areaWidth = area.width();
    const int areaHeight = area.height();
    int pictureWidth = areaWidth;
    int pictureHeight = areaHeight;
    if (proportion > static_cast<double>(areaWidth) / areaHeight)
        pictureHeight = static_cast<int>(areaWidth / proportion);
    else
        pictureWidth = static_cast<int>(proportion * areaHeight);
    return QRect((areaWidth - pictureWidth) / 2, (areaHeight - pictureHeight) / 2, pictureWidth, pictureHeight);
}

MarkedStretch MarkEnd(double begin, double t) {
    if (t > begin) return {begin, t - begin};
    return {t, begin - t};
}

QRect MarkBarRect(const QRect& trackBar, double begin, double length, double duration) {
    const double groove = trackBar.width() - 22;
    const auto left = static_cast<int>(groove * begin / duration + trackBar.left() + 11);
    const auto width = static_cast<int>(groove * length / duration);
    return QRect(left, trackBar.top() + trackBar.height(), width, kMarkBarHeight);
}

namespace {
QString DurationText(const char* label, double seconds) {
    return QString::fromLatin1(label) +
           QString::fromStdString(FormatDuration(static_cast<std::int64_t>(std::trunc(seconds))));
}
}  // namespace

QString CurrentPositionText(double clock) { return DurationText("Current position: ", clock); }
QString BeginSelectionText(double begin) { return DurationText("Begin selection: ", begin); }
QString SelectionLengthText(double length) { return DurationText("Selection length: ", length); }

int ReadVideoFacts(const std::string& answer, VideoFacts& facts) {
    // Four numbers apart by blanks; reading stops at the first that is not there. The
    // rate is read with a point whatever the user's locale.
    const char* text = answer.c_str();
    int* whole[] = {&facts.width, &facts.height, &facts.frames};
    int read = 0;
    for (int* field : whole) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end == text) return read;
        *field = static_cast<int>(std::clamp<long>(value, -2147483647L - 1, 2147483647L));
        text = end;
        ++read;
    }
    while (*text == ' ' || *text == '\t') ++text;
    if (!((*text >= '0' && *text <= '9') || *text == '.' || *text == '-' || *text == '+')) return read;
    facts.frameRate = ParseLeadingDouble(text);
    return read + 1;
}

}  // namespace quiltor::desktop
