#pragma once
// A folder only this user may use: the shared-memory folder and the desktop program's
// temporary folder, where another user must not plant or read anything.

#include <string>

#include "common/result.h"

namespace quiltor {

struct PrivateFolderRole {
    std::string what;     // "the temporary folder", for messages
    std::string waysOut;  // what a user can do when another user owns the folder
};

// Checks that `path` is a folder (not a link) of this user, closed to group and others.
// With `create`, a missing folder is made with mode 0700. Absent when it is missing and
// not to be made; Refused (naming the folder, the reason and, for a folder of another
// user, its owner and `role.waysOut`) when it fails a check.
Result<void> PreparePrivateFolder(const std::string& path, const PrivateFolderRole& role, bool create);

}  // namespace quiltor
