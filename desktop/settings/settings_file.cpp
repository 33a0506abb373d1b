#include "settings/settings_file.h"

#include "common/safe_file.h"
#include "common/text.h"
#include "settings/ini_file.h"

namespace quiltor::desktop {

PlayerSettings LoadSettings(const std::string& iniPath) {
    PlayerSettings s;
    const auto loaded = IniFile::Load(iniPath);
    if (!loaded) return s;
    const IniFile& ini = *loaded;
    s.outputWidth = ReadInteger(ini, "OUTPUT", "WIDTH", s.outputWidth);
    s.outputHeight = ReadInteger(ini, "OUTPUT", "HEIGHT", s.outputHeight);
    s.frameStep = ReadInteger(ini, "OUTPUT", "FRAMES", s.frameStep);
    s.fitMode = ReadInteger(ini, "OUTPUT", "FIT_PARAM", s.fitMode);
    s.rotation = ReadInteger(ini, "TRANSFORMS", "ROTATE", s.rotation);
    s.mirrorLeftRight = ReadBool(ini, "TRANSFORMS", "HMIRROR", s.mirrorLeftRight);
    s.mirrorUpDown = ReadBool(ini, "TRANSFORMS", "VMIRROR", s.mirrorUpDown);
    s.columns = ReadInteger(ini, "TABLE", "COLS", s.columns);
    s.rows = ReadInteger(ini, "TABLE", "ROWS", s.rows);
    s.blocks = ReadInteger(ini, "TABLE", "BLOCKS", s.blocks);
    s.borderWidth = ReadInteger(ini, "TABLE", "BORDER_WIDTH", s.borderWidth);
    s.borderColor = ReadInteger(ini, "TABLE", "BORDER_COLOR", s.borderColor);
    s.endAction = ReadInteger(ini, "ADDITIONAL", "ON_END_PLAYING", s.endAction);
    s.pause = ReadInteger(ini, "ADDITIONAL", "PAUSE", s.pause);
    s.fourcc = ReadText(ini, "SAVE", "FOURCC", s.fourcc);
    s.saveFps = ReadReal(ini, "SAVE", "FPS", s.saveFps);
    const auto format = ini.Value("SAVE", "PICTURE_FORMAT");
    s.pictureFormat = format ? PictureFormatFromText(*format) : PictureFormatFromText(std::nullopt);
    s.ffmpegPath = ReadText(ini, "SAVE", "FFMPEG", s.ffmpegPath);
    s.bitrate = ReadInteger(ini, "SAVE", "BITRATE", s.bitrate);
    s.mapLatitude = ReadReal(ini, "MAP", "LATITUDE", s.mapLatitude);
    s.mapLongitude = ReadReal(ini, "MAP", "LONGITUDE", s.mapLongitude);
    s.mapZoom = ReadInteger(ini, "MAP", "ZOOM", s.mapZoom);
    s.shiftBack = ReadInteger(ini, "PLAYER", "SHIFT_BACK", s.shiftBack);
    return s;
}

std::string SaveSettings(const PlayerSettings& s, const std::string& iniPath) {
    IniFile ini;
    auto integer = [](int v) { return std::to_string(v); };
    auto boolean = [](bool v) { return std::string(v ? "1" : "0"); };
    ini.Set("OUTPUT", "WIDTH", integer(s.outputWidth));
    ini.Set("OUTPUT", "HEIGHT", integer(s.outputHeight));
    ini.Set("OUTPUT", "FRAMES", integer(s.frameStep));
    ini.Set("OUTPUT", "FIT_PARAM", integer(s.fitMode));
    ini.Set("TRANSFORMS", "ROTATE", integer(s.rotation));
    ini.Set("TRANSFORMS", "HMIRROR", boolean(s.mirrorLeftRight));
    ini.Set("TRANSFORMS", "VMIRROR", boolean(s.mirrorUpDown));
    ini.Set("TABLE", "COLS", integer(s.columns));
    ini.Set("TABLE", "ROWS", integer(s.rows));
    ini.Set("TABLE", "BLOCKS", integer(s.blocks));
    ini.Set("TABLE", "BORDER_WIDTH", integer(s.borderWidth));
    ini.Set("TABLE", "BORDER_COLOR", integer(s.borderColor));
    ini.Set("ADDITIONAL", "ON_END_PLAYING", integer(s.endAction));
    ini.Set("ADDITIONAL", "PAUSE", integer(s.pause));
    ini.Set("SAVE", "FOURCC", s.fourcc);
    ini.Set("SAVE", "FPS", FormatDecimal(s.saveFps));
    ini.Set("SAVE", "PICTURE_FORMAT", std::string(PictureFormatCaption(s.pictureFormat)));
    ini.Set("SAVE", "FFMPEG", s.ffmpegPath);
    ini.Set("SAVE", "BITRATE", integer(s.bitrate));
    ini.Set("MAP", "LATITUDE", FormatDecimal(s.mapLatitude));
    ini.Set("MAP", "LONGITUDE", FormatDecimal(s.mapLongitude));
    ini.Set("MAP", "ZOOM", integer(s.mapZoom));
    ini.Set("PLAYER", "SHIFT_BACK", integer(s.shiftBack));

    if (const auto written = WriteFileAtomically(iniPath, ini.Text()); !written)
        return "The settings were not saved: " + written.message();
    return {};
}

}  // namespace quiltor::desktop
