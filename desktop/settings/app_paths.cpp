/*
 * Works out the folders the desktop program uses: its own folder from /proc/self/exe, a
 * configuration folder chosen from environment variables and created on demand, and a per-user
 * temporary folder that PreparePrivateFolder must accept before its path is returned.
 * MoveOldSettings carries the INI file and the list file from the program's folder into the
 * configuration folder, one name at a time. It moves a file only when the target name is free, and
 * it gathers one message per failed move instead of stopping. MoveWithoutReplacing does each move
 * by a rename that refuses to replace, else a plain rename, else a copy and unlink.
 */
#include "settings/app_paths.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/private_folder.h"
#include "common/safe_file.h"

namespace quiltor::desktop {
namespace fs = std::filesystem;

std::string ProgramDirectory() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    // When the link cannot be read, the current working directory stands in for the program's
    // folder.
    return error ? fs::current_path().string() : self.parent_path().string();
}

std::string ConfigDirectory() {
    // This folder is returned as given and not created; an empty value counts as unset.
    if (const char* dir = std::getenv("QUILTOR_CONFIG_DIR"); dir && *dir) return dir;
    fs::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // Without HOME the base becomes /tmp/.config.
        base = fs::path(home && *home ? home : "/tmp") / ".config";
    }
    const fs::path dir = base / "QuiltorVideoPlayer";
    std::error_code ignored;
    // Failures are ignored: the path is returned even when the folder could not be made.
    fs::create_directories(dir, ignored);
    return dir.string();
}

namespace {

// Renames without replacing; across file systems, copies and removes the old file.
std::string MoveWithoutReplacing(const std::string& from, const std::string& to) {
    // When `to` has appeared meanwhile (EEXIST), nothing moves and no message is returned.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 || errno == EEXIST)
        return {};
    // A file system without the flag: the caller has just seen that `to` is free.
    if (errno == EINVAL && std::rename(from.c_str(), to.c_str()) == 0) return {};
    if (errno != EXDEV) return "cannot move " + from + " to " + to + ": " + std::strerror(errno);
    // Across file systems the whole file is read, written at `to`, and only then is the source
    // unlinked; if that unlink fails, both copies remain and the message says so.
    const auto text = ReadRegularFile(from);
    if (!text) return text.message();
    if (const auto written = WriteFileAtomically(to, *text); !written) return written.message();
    if (unlink(from.c_str()) != 0) return "cannot remove " + from + " after copying it: " + std::strerror(errno);
    return {};
}

}  // namespace

std::vector<std::string> MoveOldSettings(const std::string& programDirectory, const std::string& configDirectory) {
    std::vector<std::string> problems;
    std::error_code error;
    // With the same folder on both sides nothing moves; if either path cannot be examined,
    // equivalent reports false and the moves go ahead.
    if (fs::equivalent(programDirectory, configDirectory, error)) return problems;
    for (const char* name : {kSettingsFileName, kListFileName}) {
        const std::string from = programDirectory + "/" + name;
        const std::string to = configDirectory + "/" + name;
        struct stat st {};
        // Only a regular file moves; a link or anything else stays where it is.
        if (lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Any entry at `to`, or an lstat failure other than absence, leaves the old file in place,
        // so nothing at the target is overwritten.
        if (lstat(to.c_str(), &st) == 0 || errno != ENOENT) continue;
        if (std::string why = MoveWithoutReplacing(from, to); !why.empty()) problems.push_back(why);
    }
    return problems;
}

std::string TemporaryFolderPath() {
    // An empty XDG_RUNTIME_DIR counts as unset: it would put the folder at the root.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/QuiltorVideoPlayer";
    const char* temp = std::getenv("TMPDIR");
    // The uid suffix keeps each user's folder apart inside a shared temporary directory.
    return std::string(temp && *temp ? temp : "/tmp") + "/QuiltorVideoPlayer-" + std::to_string(getuid());
}

Result<std::string> PrepareTemporaryFolder() {
    const std::string path = TemporaryFolderPath();
    static const PrivateFolderRole role{
        "the temporary folder",
        "Set XDG_RUNTIME_DIR (login sessions set it to a private folder) or TMPDIR to a folder of your own"};
    // The check's failure code and message pass through unchanged.
    if (const auto checked = PreparePrivateFolder(path, role, true); !checked)
        return Result<std::string>::failure(checked.code(), checked.message());
    return path;
}

}  // namespace quiltor::desktop
