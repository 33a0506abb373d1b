/*
 * Moves PlayerSettings to and from the INI file through the settings table. A file IniFile::Load
 * cannot read gives the defaults; saving builds the full text and hands it to WriteFileAtomically.
 */
#include "settings/settings_file.h"

#include "common/safe_file.h"
#include "common/text.h"
#include "settings/ini_file.h"
#include "settings/settings_fields.h"

namespace quiltor::desktop {

PlayerSettings LoadSettings(const std::string& iniPath) {
    const auto loaded = IniFile::Load(iniPath);
    return loaded ? SettingsFromIni(*loaded) : PlayerSettings{};
}

std::string SaveSettings(const PlayerSettings& s, const std::string& iniPath) {
    const IniFile ini = SettingsToIni(s);

    if (const auto written = WriteFileAtomically(iniPath, ini.Text()); !written)
        return "The settings were not saved: " + written.message();
    return {};
}

}  // namespace quiltor::desktop
