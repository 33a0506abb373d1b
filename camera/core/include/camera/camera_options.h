#pragma once
// The command lines of CamRecorder and CamWall: key=value words matched by prefix,
// a few words that must be whole, later words winning, unknown words ignored.
// Colours are 0xRRGGBB here (red in bits 16 to 23), unlike the table tools.

#include <cstdint>
#include <optional>
#include <string>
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

// args are the words after the program name; nothing when there are none (usage).
std::optional<RecorderOptions> ParseRecorderOptions(const std::vector<std::string>& args);
std::optional<WallOptions> ParseWallOptions(const std::vector<std::string>& args);

const char* RecorderUsage();
const char* WallUsage();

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
