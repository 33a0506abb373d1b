/*
 * Checks a folder that only the effective user may use, and creates it when asked, naming the
 * folder by its role in each failure. lstat looks at the entry itself, so a link in the folder's
 * place is refused rather than followed. After mkdir the entry is examined again, so a folder that
 * another process made at the same moment passes the same checks as one that was found.
 */
#include "common/private_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quiltor {
namespace {

// Only the permission bits, as four octal digits: a folder of mode 040755 gives "0755".
std::string OctalMode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// "nobody (uid 65534)", or "uid 65534" when the user has no name here.
std::string UserText(uid_t uid) {
    const std::string number = "uid " + std::to_string(uid);
    // If the entry does not fit this buffer, getpwuid_r fails and the bare uid is shown.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
        *found->pw_name)
        return std::string(found->pw_name) + " (" + number + ")";
    return number;
}

Result<void> Failure(ErrorCode code, const std::string& text) { return Result<void>::failure(code, text); }

}  // namespace

Result<void> PreparePrivateFolder(const std::string& path, const PrivateFolderRole& role, bool create) {
    const std::string named = role.what + " " + path;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return Failure(ErrorCode::SystemError, "cannot examine " + named + ": " + std::strerror(errno));
        if (!create) return Failure(ErrorCode::Absent, named + " does not exist");
        // EEXIST means something appeared between lstat and mkdir; the next lstat examines
        // whatever is there now.
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return Failure(ErrorCode::SystemError, "cannot create " + named + ": " + std::strerror(errno));
        if (lstat(path.c_str(), &st) != 0)
            return Failure(ErrorCode::SystemError, "cannot examine " + named + ": " + std::strerror(errno));
    }
    const std::string refusing = "refusing " + named + ": ";
    // lstat reports a link as a link, so this test must come before the folder test.
    if (S_ISLNK(st.st_mode)) return Failure(ErrorCode::Refused, refusing + "it is a symbolic link, not a folder");
    if (!S_ISDIR(st.st_mode)) return Failure(ErrorCode::Refused, refusing + "it is not a folder");
    // Compared with the effective uid, which is also the uid that owns a folder this call creates.
    if (st.st_uid != geteuid()) {
        std::string text = refusing + "it belongs to user " + UserText(st.st_uid) + ", not to you (" +
                           UserText(geteuid()) + ")";
        if (!role.waysOut.empty()) text += ". " + role.waysOut;
        return Failure(ErrorCode::Refused, text);
    }
    // Any group or other bit refuses, even execute alone: 0710 is refused and 0700 passes. The
    // setuid, setgid and sticky bits are not looked at.
    if (st.st_mode & 077)
        return Failure(ErrorCode::Refused,
                       refusing + "it is open to group or others (mode " + OctalMode(st.st_mode) + ")");
    // A default-made Result<void> is success.
    return {};
}

}  // namespace quiltor
