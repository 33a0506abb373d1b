#include "settings/settings_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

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

    // Written whole under a temporary name, then renamed: a crash never leaves half a file.
    const std::string temporary = iniPath + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) out << ini.Text();
        if (out) out.flush();
        if (!out) {
            const std::string reason = std::strerror(errno);
            std::remove(temporary.c_str());
            return "Can't write settings to " + iniPath + ": " + reason;
        }
    }
    if (std::rename(temporary.c_str(), iniPath.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        std::remove(temporary.c_str());
        return "Can't write settings to " + iniPath + ": " + reason;
    }
    return {};
}

}  // namespace quiltor::desktop
