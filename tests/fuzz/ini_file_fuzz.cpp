// The desktop program's settings file: the INI parser, and the settings read from it,
// saved and read again.

#include <cmath>
#include <fstream>

#include "fuzz_support.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"

using namespace quiltor;
using namespace quiltor::desktop;

namespace {

// Equal, a rate that is not a number counting as equal to itself.
bool SameReal(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool SameSettings(PlayerSettings a, const PlayerSettings& b) {
    if (!SameReal(a.saveFps, b.saveFps) || !SameReal(a.mapLatitude, b.mapLatitude) ||
        !SameReal(a.mapLongitude, b.mapLongitude))
        return false;
    a.saveFps = b.saveFps;
    a.mapLatitude = b.mapLatitude;
    a.mapLongitude = b.mapLongitude;
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::AsText(data, size);
    const IniFile ini = IniFile::Parse(text);
    // What the file holds survives being written out and read back.
    const std::string written = ini.Text();
    FUZZ_CHECK(IniFile::Parse(written).Text() == written);

    const std::string path = fuzz::PrivateFolder() + "/QuiltorVideoPlayer.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    // Settings loaded from any file, once saved, load again unchanged. (The first save
    // may round reals to the 15 digits the file keeps.)
    FUZZ_CHECK(SaveSettings(LoadSettings(path), path).empty());
    const PlayerSettings saved = LoadSettings(path);
    FUZZ_CHECK(SaveSettings(saved, path).empty());
    FUZZ_CHECK(SameSettings(LoadSettings(path), saved));
    return 0;
}
