#include "common/file_identity.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace quiltor {
namespace {

std::string FullPath(const std::string& path) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    if (error) full = std::filesystem::absolute(path, error).lexically_normal();
    return full.string();
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    struct stat first {};
    struct stat second {};
    const bool firstExists = ::stat(a.c_str(), &first) == 0;
    const bool secondExists = ::stat(b.c_str(), &second) == 0;
    if (firstExists && secondExists) return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    // One of them is missing: two names of which one exists are one file only when
    // they are the same name, which the path comparison tells as well.
    return FullPath(a) == FullPath(b);
}

}  // namespace quiltor
