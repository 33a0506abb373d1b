#pragma once
// PlayerSettings: the desktop program's one settings record, its defaults, the rules
// that turn a typed field into a kept value, and the size the presenter draws.

#include <optional>
#include <string>
#include <string_view>

namespace quiltor::desktop {

// The map's default centre; written with 13 decimals like every stored latitude.
inline constexpr double kDefaultLatitude = 52.5162745962063;
inline constexpr double kDefaultLongitude = 13.3777041344735;

// Where the map page sends a pick; under the reserved ".invalid" domain, so a pick can
// never reach a real server.
inline constexpr const char* kDefaultMapSite = "http://quiltor-map.invalid/";

// Positions of the "Format" list; the INI file keeps the chosen entry's caption.
enum PictureFormat { kPictureBmp = 0, kPictureJpeg = 1, kPicturePng = 2 };

struct PlayerSettings {
    int outputWidth = 1280;
    int outputHeight = 720;
    int frameStep = 1;        // 1..5: every frame .. one in five
    int fitMode = 0;          // 0 as is, 1 height from width, 2 width from height
    int rotation = 0;         // 0, 90, 180, 270
    bool mirrorLeftRight = false;
    bool mirrorUpDown = false;
    int columns = 4;
    int rows = 4;
    int blocks = 1;
    int borderWidth = 2;
    int borderColor = 16777215;  // 0x00BBGGRR, white
    int endAction = 0;           // position of "On end playing"
    int pause = 0;               // milliseconds
    bool timeStamp = false;      // each cell shows its source time (the tools' word "stamp")
    int pace = 0;                // N: each cell plays N seconds a second; 0 as fast as it can
    std::string fourcc = "XVID";
    double saveFps = 25;         // 0: the source's own rate
    int pictureFormat = kPictureJpeg;  // position of "Format"
    std::string ffmpegPath;
    int bitrate = 10;            // Mbit/s
    double mapLatitude = kDefaultLatitude;
    double mapLongitude = kDefaultLongitude;
    int mapZoom = 14;
    std::string mapKey;                    // the maps service's key; empty: the local Leaflet map
    std::string mapSite = kDefaultMapSite;  // the pick address prefix
    int shiftBack = 0;           // seconds

    bool operator==(const PlayerSettings&) const = default;
};

// The paces of the "Pace" list, fastest first: 0 is "as fast as possible".
inline constexpr int kPaces[] = {0, 32, 16, 8, 4, 2, 1};
// The pace list's caption of a pace ("as fast as possible", "32×" .. "1×").
std::string PaceCaption(int pace);
// One entry up or down the list: the next faster or slower pace, the same at either end.
// A stored pace not in the list moves to the nearest one that way.
int FasterPace(int pace);
int SlowerPace(int pace);

// The picture format list's captions, in list order.
std::string_view PictureFormatCaption(int position);
// "BMP" -> BMP, "JPEG" or no key -> JPEG, any other text -> PNG.
int PictureFormatFromText(std::optional<std::string_view> stored);

// The typed fields that are put through a rule when left or changed.
enum class IntegerField { OutputWidth, OutputHeight, Blocks, Pause, ShiftBack, Bitrate };

struct FieldRule {
    int unreadable;  // the value an unreadable text gives
    int lowest;
    int highest;
    bool onEveryChange;  // else the rule runs when the field is left
};
const FieldRule& RuleOf(IntegerField field);

// A whole decimal integer (blanks around, optional sign), or nothing.
std::optional<int> ParseWholeInteger(std::string_view text);

// The kept value of a typed integer field.
int ApplyFieldRule(IntegerField field, std::string_view text);
// The kept save frame rate: the leading "C"-locale real (0 without one), within 0..200.
double ApplyFpsRule(std::string_view text);

// Presets of the width and height fields' context menu, "640x480" .. "4096x2160".
struct SizePreset {
    const char* caption;
    int width;
    int height;
};
inline constexpr SizePreset kSizePresets[] = {
    {"640x480", 640, 480},     {"1024x600", 1024, 600},   {"1024x768", 1024, 768},   {"1280x720", 1280, 720},
    {"1280x800", 1280, 800},   {"1280x960", 1280, 960},   {"1366x768", 1366, 768},   {"1600x900", 1600, 900},
    {"1680x1050", 1680, 1050}, {"1920x1080", 1920, 1080}, {"2048x1152", 2048, 1152}, {"2048x1536", 2048, 1536},
    {"2560x1440", 2560, 1440}, {"2560x1600", 2560, 1600}, {"3840x2160", 3840, 2160}, {"3840x2400", 3840, 2400},
    {"4096x2160", 4096, 2160},
};
// Presets bypass the field rules: 4096 stays although the field stops at 4000.
void ApplySizePreset(PlayerSettings& settings, const SizePreset& preset);
// "NxN" for N in 2..15 sets both columns and rows.
inline constexpr int kFirstTablePreset = 2;
inline constexpr int kLastTablePreset = 15;
void ApplyTablePreset(PlayerSettings& settings, int cells);

// Rotation as one radio group: anything but 90, 180 or 270 counts as 0 for display.
int ShownRotation(int rotation);
// "Default values": mirrors off and rotation 0; nothing else changes.
void ApplyDefaultTransforms(PlayerSettings& settings);

struct FrameSize {
    int width = 0;
    int height = 0;
    bool operator==(const FrameSize&) const = default;
};
// The size the presenter draws for a source of sourceWidth x sourceHeight. An unknown
// source (a side of 0) falls back to "as is", instead of dividing by zero.
FrameSize EffectiveOutputSize(const PlayerSettings& settings, int sourceWidth, int sourceHeight);

}  // namespace quiltor::desktop
