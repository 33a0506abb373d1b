#pragma once
// The command lines of CamRecorder and CamWall: key=value words matched by prefix,
// a few words that must be whole, later words winning, unknown words ignored with a
// line on standard error, a numeric word without a number refused.
// Colours are 0xRRGGBB here (red in bits 16 to 23), unlike the table tools' 00BBGGRR.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quiltor::camera {

struct LabelOptions {
    bool on = false;  // any label_ option switches the label on
    double size = 0.5;
    int x = 30;
    int y = 30;
    std::uint32_t color = 0xffffff;  // 0xRRGGBB
};

struct RecorderOptions {
    bool detect = false;
    int camera = 0;
    std::string source;  // a video file or stream address to record instead of the device
    bool show = false;
    bool save = false;
    bool table = false;
    bool showTable = false;
    double period = 1.0;
    int cols = 5;
    int rows = 5;
    int width = -1;  // -1: not given
    int height = -1;
    bool hmirror = false;
    bool vmirror = false;
    int rotate = 0;
    int border = 0;
    std::uint32_t borderColor = 0;  // 0xRRGGBB
    std::string archive = "capture";
    double fps = 25;
    int keepArchiveHours = 0;
    LabelOptions label;
};

struct WallOptions {
    bool show = false;
    bool save = false;
    int cols = 10;
    int rows = 10;
    int width = 1280;
    int height = 720;
    int border = 0;
    std::uint32_t borderColor = 0;  // 0xRRGGBB
    std::string archive = "capture";
    double fps = 25;
    LabelOptions label;
};

template <class Options>
struct CameraWords {
    std::optional<Options> options;  // empty: the usage when there were no words, else `refusal`
    std::string refusal;  // for standard error, exit code 1: "CamWall: fps=abc is not a number"
    std::string ignored;  // for standard error: one IgnoredWordLine per word no key takes
};
using RecorderWords = CameraWords<RecorderOptions>;
using WallWords = CameraWords<WallOptions>;

// args are the words after the program name.
RecorderWords ParseRecorderOptions(const std::vector<std::string>& args);
WallWords ParseWallOptions(const std::vector<std::string>& args);

// Prints what the parse has to say: the ignored words, and when there are no options
// the refusal or else `usage`. Gives the exit code to end with then (1 or 0), or
// nothing when the program is to run.
std::optional<int> PrintWordNotes(const std::string& ignored, const std::string& refusal, bool run,
                                  std::string_view usage);
template <class Options>
std::optional<int> PrintWordNotes(const CameraWords<Options>& words, std::string_view usage) {
    return PrintWordNotes(words.ignored, words.refusal, words.options.has_value(), usage);
}

// The keys each parser takes, as matched ("cols=", "show").
std::vector<std::string_view> RecorderOptionWords();
std::vector<std::string_view> WallOptionWords();

const char* RecorderUsage();
const char* WallUsage();

// What "--help" prints: the usage, what the program is for, its words with their
// defaults and ranges, examples and the manual page.
std::string RecorderHelp();
std::string WallHelp();

// 0xRRGGBB to the 0x00BBGGRR layout of the table canvas.
std::uint32_t RgbToBorderColor(std::uint32_t rgb);

struct PictureSize {
    int width = 0;
    int height = 0;
    bool operator==(const PictureSize&) const = default;
};

// The snapshot table's size from the camera's reported size: a given width wins and
// the height follows the camera's aspect; else a given height; else 1280 wide.
PictureSize DeriveTableSize(int width, int height, double camW, double camH);

}  // namespace quiltor::camera
