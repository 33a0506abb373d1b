#include "camera/camera_options.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "common/text.h"

namespace quiltor::camera {

namespace {

bool StartsWith(std::string_view text, std::string_view key) { return text.substr(0, key.size()) == key; }

// A "%x" scan: text without hex digits leaves the colour as it was.
void ScanHex(const std::string& text, std::uint32_t& colour) {
    unsigned int value = 0;
    if (std::sscanf(text.c_str(), "%x", &value) == 1) colour = value;
}

// Prefix keys shared by both programs; true when the word was one of them.
bool ParseCommon(const std::string& a, int& cols, int& rows, int& width, int& height, int& border,
                 std::uint32_t& borderColor, std::string& archive, double& fps, LabelOptions& label) {
    const auto value = [&](std::string_view key) { return std::string_view(a).substr(key.size()); };
    if (StartsWith(a, "cols=")) cols = ParseLeadingInt(value("cols="));
    else if (StartsWith(a, "rows=")) rows = ParseLeadingInt(value("rows="));
    else if (StartsWith(a, "width=")) width = ParseLeadingInt(value("width="));
    else if (StartsWith(a, "height=")) height = ParseLeadingInt(value("height="));
    else if (StartsWith(a, "border_color=")) ScanHex(a.substr(13), borderColor);
    else if (StartsWith(a, "border=")) border = ParseLeadingInt(value("border="));
    else if (StartsWith(a, "archiv=")) archive = a.substr(7);
    else if (StartsWith(a, "fps=")) fps = ParseLeadingDouble(value("fps="));
    else if (StartsWith(a, "label_size=")) { label.size = ParseLeadingDouble(value("label_size=")); label.on = true; }
    else if (StartsWith(a, "label_x=")) { label.x = ParseLeadingInt(value("label_x=")); label.on = true; }
    else if (StartsWith(a, "label_y=")) { label.y = ParseLeadingInt(value("label_y=")); label.on = true; }
    else if (StartsWith(a, "label_color=")) { ScanHex(a.substr(12), label.color); label.on = true; }
    else return false;
    return true;
}

int TruncateToInt(double v) {
    if (!(v == v)) return 0;
    if (v >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

}  // namespace

std::optional<RecorderOptions> ParseRecorderOptions(const std::vector<std::string>& args) {
    if (args.empty()) return std::nullopt;
    RecorderOptions o;
    o.detect = args[0] == "detect";
    for (const std::string& a : args) {
        if (a == "show") o.show = true;
        else if (a == "save") o.save = true;
        else if (a == "table") o.table = true;
        else if (a == "show_table") o.showTable = true;
        else if (ParseCommon(a, o.cols, o.rows, o.width, o.height, o.border, o.borderColor, o.archive, o.fps,
                             o.label)) {}
        else if (StartsWith(a, "camera=")) o.camera = ParseLeadingInt(std::string_view(a).substr(7));
        else if (StartsWith(a, "source=")) o.source = a.substr(7);
        else if (StartsWith(a, "period=")) {
            double v = 0;  // a "%lf" scan: unreadable text keeps the period
            if (std::sscanf(a.c_str() + 7, "%lf", &v) == 1) o.period = v;
        }
        else if (StartsWith(a, "hmirror")) o.hmirror = true;
        else if (StartsWith(a, "vmirror")) o.vmirror = true;
        else if (StartsWith(a, "rotate=90")) o.rotate = 90;
        else if (StartsWith(a, "rotate=180")) o.rotate = 180;
        else if (StartsWith(a, "rotate=270")) o.rotate = 270;
        else if (StartsWith(a, "keep_archive_hours="))
            o.keepArchiveHours = TruncateToInt(ParseLeadingDouble(std::string_view(a).substr(19)));
    }
    return o;
}

std::optional<WallOptions> ParseWallOptions(const std::vector<std::string>& args) {
    if (args.empty()) return std::nullopt;
    WallOptions o;
    for (const std::string& a : args) {
        if (a == "show") o.show = true;
        else if (a == "save") o.save = true;
        else ParseCommon(a, o.cols, o.rows, o.width, o.height, o.border, o.borderColor, o.archive, o.fps, o.label);
    }
    return o;
}

const char* RecorderUsage() {
    return "Usage: \nCamRecorder detect\nCamRecorder camera=id [show] [save] [table] [show_table] [period=1.0]\n"
           "   [cols=] [rows=] [width=] [height=] [hmirror] [vmirror] [rotate=]\n"
           "   [border=] [border_color=] [archiv=] [fps=25] [keep_archive_hours=0]\n"
           "   [label_size=1.0] [label_x=30] [label_y=30] [label_color=ffffff]\n";
}

const char* WallUsage() {
    return "Usage: \nCamWall show save [cols=] [rows=] [width=] [height=]\n"
           "   [border=] [border_color=] [archiv=] [fps=25]\n"
           "   [label_size=1.0] [label_x=30] [label_y=30] [label_color=ffffff]\n";
}

std::uint32_t RgbToBorderColor(std::uint32_t rgb) {
    const std::uint32_t red = (rgb >> 16) & 255, green = (rgb >> 8) & 255, blue = rgb & 255;
    return (blue << 16) | (green << 8) | red;
}

PictureSize DeriveTableSize(int width, int height, double camW, double camH) {
    if (width != -1) return {width, TruncateToInt(camH / camW * width)};
    if (height != -1) return {TruncateToInt(camW / camH * height), height};
    return {1280, TruncateToInt(camH / camW * 1280)};
}

}  // namespace quiltor::camera
