/*
 * Turns the command-line words of the recorder and wall programs into their option structs, and
 * writes their usage and help texts. ParseRecorderOptions and ParseWallOptions hand the words to
 * ParseWords together with a key table: the first key that matches a word applies its value,
 * unknown words are gathered as notes, and the first bad number stops the parse with a refusal.
 * PrintWordNotes then prints these and picks an exit code or lets the program run. The file also
 * swaps colour byte order for borders and derives the snapshot table's size from the camera's
 * aspect.
 */
#include "camera/camera_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "common/console_program.h"
#include "common/program_help.h"
#include "compositor/table_layout.h"
#include "common/text.h"

namespace quiltor::camera {

namespace {

// substr clamps to the text's length, so a word shorter than the key compares unequal.
bool StartsWith(std::string_view text, std::string_view key) { return text.substr(0, key.size()) == key; }

int TruncateToInt(double v) {
    // Only NaN differs from itself, so NaN becomes 0. Values past the int range are clamped, not
    // cast: 1e12 gives INT_MAX, and -2.7 truncates toward zero to -2.
    if (!(v == v)) return 0;
    if (v >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// One entry of a key table: how a word is matched and what it sets.
template <class Options>
struct CameraKey {
    std::string_view key;
    bool wholeWord;  // else matched by its beginning
    // False when a number was wanted and the value starts with none, so that the word
    // is refused with what was typed.
    bool (*apply)(Options&, std::string_view value);
};

// The keys both programs take, compared in this order.
template <class O>
std::vector<CameraKey<O>> CommonKeys() {
    // Whole-word keys compare the full word, so "show_table" does not match "show" and "shows"
    // matches nothing. A label_ key sets label.on before its number is parsed, so it is set even
    // when the number is refused. archiv= takes the rest of the word as it is, even when empty.
    return {
        {"show", true, [](O& o, std::string_view) { o.show = true; return true; }},
        {"save", true, [](O& o, std::string_view) { o.save = true; return true; }},
        {"cols=", false, [](O& o, std::string_view v) { return SetFromLeading(o.cols, v); }},
        {"rows=", false, [](O& o, std::string_view v) { return SetFromLeading(o.rows, v); }},
        {"width=", false, [](O& o, std::string_view v) { return SetFromLeading(o.width, v); }},
        {"height=", false, [](O& o, std::string_view v) { return SetFromLeading(o.height, v); }},
        {"border_color=", false, [](O& o, std::string_view v) { return SetFromLeadingHex(o.borderColor, v); }},
        {"border=", false, [](O& o, std::string_view v) { return SetFromLeading(o.border, v); }},
        {"archiv=", false, [](O& o, std::string_view v) { o.archive = std::string(v); return true; }},
        {"fps=", false, [](O& o, std::string_view v) { return SetFromLeading(o.fps, v); }},
        {"label_size=", false, [](O& o, std::string_view v) { o.label.on = true; return SetFromLeading(o.label.size, v); }},
        {"label_x=", false, [](O& o, std::string_view v) { o.label.on = true; return SetFromLeading(o.label.x, v); }},
        {"label_y=", false, [](O& o, std::string_view v) { o.label.on = true; return SetFromLeading(o.label.y, v); }},
        {"label_color=", false, [](O& o, std::string_view v) { o.label.on = true; return SetFromLeadingHex(o.label.color, v); }},
    };
}

std::vector<CameraKey<RecorderOptions>> RecorderKeys() {
    using O = RecorderOptions;
    auto keys = CommonKeys<O>();
    // Recorder keys are appended, so they are tried after the common ones. hmirror and vmirror
    // match by beginning, so "hmirror2" sets hmirror. rotate=45 matches no key and is ignored with
    // the rotate reason.
    keys.insert(keys.end(), {
        {"table", true, [](O& o, std::string_view) { o.table = true; return true; }},
        {"show_table", true, [](O& o, std::string_view) { o.showTable = true; return true; }},
        {"camera=", false, [](O& o, std::string_view v) { return SetFromLeading(o.camera, v); }},
        {"source=", false, [](O& o, std::string_view v) { o.source = std::string(v); return true; }},
        {"period=", false, [](O& o, std::string_view v) { return SetFromLeading(o.period, v); }},
        {"hmirror", false, [](O& o, std::string_view) { o.hmirror = true; return true; }},
        {"vmirror", false, [](O& o, std::string_view) { o.vmirror = true; return true; }},
        {"rotate=0", false, [](O& o, std::string_view) { o.rotate = 0; return true; }},
        {"rotate=90", false, [](O& o, std::string_view) { o.rotate = 90; return true; }},
        {"rotate=180", false, [](O& o, std::string_view) { o.rotate = 180; return true; }},
        {"rotate=270", false, [](O& o, std::string_view) { o.rotate = 270; return true; }},
        {"keep_archive_hours=", false,
         [](O& o, std::string_view v) {
             // The value is read as a number, then truncated: keep_archive_hours=1.9 keeps 1 hour.
             double hours = 0;
             if (!SetFromLeading(hours, v)) return false;
             o.keepArchiveHours = TruncateToInt(hours);
             return true;
         }},
    });
    return keys;
}

// Why a word no key takes is ignored.
std::string_view WhyRecorderIgnores(std::string_view word) {
    // detect is taken only as the first word, by ParseRecorderOptions; anywhere else it reaches
    // this point.
    if (word == "detect") return "detect must be the first word";
    if (StartsWith(word, "rotate=")) return "rotate= takes 0, 90, 180 or 270";
    return "not an option";
}

std::string_view WhyWallIgnores(std::string_view) { return "not an option"; }

// Later words win; `firstWordDone` leaves out a first word the caller took.
template <class O>
CameraWords<O> ParseWords(const std::vector<std::string>& args, const std::vector<CameraKey<O>>& keys,
                          std::string_view program, std::string_view (*whyIgnored)(std::string_view),
                          O options, bool firstWordDone) {
    CameraWords<O> result;
    // With no words nothing is parsed and `options` is never stored in the result.
    if (args.empty()) return result;
    for (std::size_t i = firstWordDone ? 1 : 0; i < args.size(); ++i) {
        const std::string_view word = args[i];
        // The first key in table order that matches wins.
        const auto key = std::find_if(keys.begin(), keys.end(), [&](const CameraKey<O>& k) {
            return k.wholeWord ? word == k.key : StartsWith(word, k.key);
        });
        if (key == keys.end()) {
            result.ignored += IgnoredWordLine(program, word, whyIgnored(word));
        } else if (!key->apply(options, word.substr(key->key.size()))) {
            // Parsing stops at the first refused number and the options are not stored; the notes
            // gathered so far stay.
            result.refusal = std::string(program) + ": " + NotANumber(word) + "\n";
            return result;
        }
    }
    result.options = std::move(options);
    return result;
}

template <class O>
std::vector<std::string_view> KeyNames(const std::vector<CameraKey<O>>& keys) {
    std::vector<std::string_view> names;
    for (const auto& key : keys) names.push_back(key.key);
    return names;
}

}  // namespace

RecorderWords ParseRecorderOptions(const std::vector<std::string>& args) {
    RecorderOptions options;
    // A leading detect is marked here and skipped by ParseWords through firstWordDone.
    options.detect = !args.empty() && args[0] == "detect";
    return ParseWords(args, RecorderKeys(), "CamRecorder", WhyRecorderIgnores, options, options.detect);
}

WallWords ParseWallOptions(const std::vector<std::string>& args) {
    return ParseWords(args, CommonKeys<WallOptions>(), "CamWall", WhyWallIgnores, WallOptions{}, false);
}

std::optional<int> PrintWordNotes(const std::string& ignored, const std::string& refusal, bool run,
                                  std::string_view usage) {
    // Notes on ignored words are always printed. When the program is to run the caller continues
    // (nullopt); else a refusal exits with 1, and otherwise the usage text goes to standard output
    // with 0.
    std::fputs(ignored.c_str(), stderr);
    if (run) return std::nullopt;
    if (!refusal.empty()) {
        std::fputs(refusal.c_str(), stderr);
        return 1;
    }
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    std::fflush(stdout);
    return 0;
}

std::vector<std::string_view> RecorderOptionWords() {
    auto names = KeyNames(RecorderKeys());
    // detect has no entry in the key table, so it is put first by hand.
    names.insert(names.begin(), "detect");
    return names;
}

std::vector<std::string_view> WallOptionWords() { return KeyNames(CommonKeys<WallOptions>()); }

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

namespace {

// The words both programs take, after their own.
std::vector<HelpWord> PictureWords(const std::string& picture, const std::string& cells, const std::string& table,
                                   const std::string& size) {
    // The callers supply the picture's name, the cell limit, the default table and the default
    // size; the other lines read the same for both programs.
    return {
        {"cols=N, rows=N", picture + ": 1 to " + std::to_string(kMaxAxisCells) + " each" + cells, table},
        {"width=N, height=N", picture + "'s size in pixels", size},
        {"border=N", "border lines in pixels, around and between cells", "0"},
        {"border_color=RRGGBB",
         "hexadecimal with red in the high byte: ff0000 is red (the table tools take 00BBGGRR)", "000000, black"},
        {"archiv=folder", "the folder of the archives, made when missing", "capture"},
        {"fps=F", "the archives' frame rate, written at this rate whatever the cameras deliver", "25"},
        {"label_size=F, label_x=N, label_y=N, label_color=RRGGBB",
         "stamp the local time on every frame (any label_ word switches it on): its size, its place in pixels "
         "and its colour (RRGGBB, ff0000 is red)",
         "off; 0.5, 30, 30, ffffff"},
    };
}

// What both programs say of their words and keys; `whole` lists the words that must
// be whole, `windows` what Enter and Space show or hide.
std::vector<std::string> CameraNotes(const std::string& whole, const std::string& windows) {
    // Both programs share these two notes; only the list of whole words and the window keys
    // differ.
    return {
        "Words are matched by their beginning, except " + whole +
            ", which must be whole; later words win. A word that is no option is named on standard error and "
            "ignored; a number that is none (fps=abc) is refused.",
        "Keys: Escape ends (also typed on the console or sent through a pipe, and on SIGINT, SIGTERM or SIGHUP, "
        "always finishing the archive); " + windows + ". Windows need a display (DISPLAY or WAYLAND_DISPLAY).",
    };
}

}  // namespace

std::string RecorderHelp() {
    // The program's own words come first, then the shared picture words, notes and examples;
    // LayOutHelp formats the whole.
    ProgramHelp help;
    help.program = "CamRecorder";
    help.usage = RecorderUsage();
    help.about = "Records one camera into hourly archives <archiv>/YYYY-MM-DD HH-MM-SS camera_N.avi (XVID), "
                 "publishes its frames and a table of periodic snapshots for CamWall and other readers, and "
                 "shows them in windows on request.";
    help.words = {
        {"detect", "as the first word: list and show the cameras 0 to 9", ""},
        {"camera=N", "the OpenCV device number, and the number in window titles, archive and slot names", "0"},
        {"source=file or address",
         "record a video file (at its own frame rate; its end ends the recording) or a stream address "
         "(rtsp://...) instead of the device",
         "the device"},
        {"show, show_table", "show the camera window, the table window", "off"},
        {"save", "record the archives", "off"},
        {"table", "keep a table of snapshots taken every period= seconds, newest bottom right", "off"},
        {"period=S", "seconds between snapshots", "1.0"},
        {"hmirror, vmirror", "mirror the frames left-right, top-bottom", "off"},
        {"rotate=0, rotate=90, rotate=180, rotate=270", "turn the frames clockwise", "0"},
        {"keep_archive_hours=N",
         "at each change of hour, delete the archive folder's .avi files older than N hours (0 keeps all)", "0"},
    };
    // The recorder's table is also capped at kMaxPlayedCells cells, which the wall does not state.
    const auto picture = PictureWords("the snapshot table", ", at most " + std::to_string(kMaxPlayedCells) + " cells",
                                      "5 x 5", "1280 wide, the camera's aspect");
    help.words.insert(help.words.end(), picture.begin(), picture.end());
    help.notes = CameraNotes("detect, show, save, table and show_table",
                             "Enter shows or hides the camera window, Space the table window");
    help.examples = {"CamRecorder camera=0 save show label_size=1 archiv=/srv/capture",
                     "CamRecorder camera=1 source=rtsp://192.0.2.7/stream save table period=60"};
    return LayOutHelp(help);
}

std::string WallHelp() {
    ProgramHelp help;
    help.program = "CamWall";
    help.usage = WallUsage();
    help.about = "Joins the latest frames of all running CamRecorders, cameras 0 to 9 in number order, into one "
                 "wall that it shows, records into hourly archives <archiv>/YYYY-MM-DD HH-MM-SS all cameras.avi "
                 "and publishes.";
    help.words = {
        {"show", "show the wall's window", "off"},
        {"save", "record the archives", "off"},
    };
    const auto picture = PictureWords("the wall", "", "10 x 10", "1280 x 720");
    help.words.insert(help.words.end(), picture.begin(), picture.end());
    help.notes = CameraNotes("show and save", "Enter shows or hides the wall's window");
    help.examples = {"CamWall show save cols=2 rows=2 label_color=ffff00"};
    return LayOutHelp(help);
}

std::uint32_t RgbToBorderColor(std::uint32_t rgb) {
    // Swaps the red and blue bytes and drops the top byte: 0xff0000 becomes 0x0000ff.
    const std::uint32_t red = (rgb >> 16) & 255, green = (rgb >> 8) & 255, blue = rgb & 255;
    return (blue << 16) | (green << 8) | red;
}

PictureSize DeriveTableSize(int width, int height, double camW, double camH) {
    // -1 means not given. A given width wins even when height is also given, and the height
    // follows the camera's aspect: width 640 for a 1920x1080 camera gives 360. With neither given
    // the width is 1280; TruncateToInt also catches ratios that are not finite.
    if (width != -1) return {width, TruncateToInt(camH / camW * width)};
    if (height != -1) return {TruncateToInt(camW / camH * height), height};
    return {1280, TruncateToInt(camH / camW * 1280)};
}

}  // namespace quiltor::camera
