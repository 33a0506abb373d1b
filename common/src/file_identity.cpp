/*
 * Turns a name into a key that all names of one file share, so names can be compared without
 * opening anything: stat's device and inode when the name reaches an existing file, else a
 * normalized absolute path.
 */
#include "common/file_identity.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace quiltor {

std::string FileIdentity(const std::string& path) {
    if (path.empty()) return {};
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // weakly_canonical resolves links in the leading folders that exist and keeps the rest
    // lexically; on failure only "." and ".." are folded.
    std::filesystem::path full = std::filesystem::weakly_canonical(absolute, error);
    if (error) full = absolute.lexically_normal();
    return "path " + full.string();
}

bool SameFile(const std::string& a, const std::string& b) {
    const std::string first = FileIdentity(a);
    // Testing the first key for empty keeps two empty names from matching.
    return !first.empty() && first == FileIdentity(b);
}

}  // namespace quiltor
