#include "settings/app_paths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace quiltor::desktop {
namespace fs = std::filesystem;

std::string ProgramDirectory() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path().string() : self.parent_path().string();
}

std::string ConfigDirectory(const std::string& programDirectory) {
    if (const char* dir = std::getenv("QUILTOR_CONFIG_DIR"); dir && *dir) return dir;
    if (access(programDirectory.c_str(), W_OK) == 0) return programDirectory;
    fs::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = fs::path(home && *home ? home : "/tmp") / ".config";
    }
    const fs::path dir = base / "QuiltorVideoPlayer";
    std::error_code ignored;
    fs::create_directories(dir, ignored);
    return dir.string();
}

std::string PrepareTemporaryFolder() {
    const char* temp = std::getenv("TMPDIR");
    const fs::path dir = fs::path(temp && *temp ? temp : "/tmp") / "QuiltorVideoPlayer";
    std::error_code ignored;
    fs::create_directories(dir, ignored);
    return dir.string();
}

}  // namespace quiltor::desktop
