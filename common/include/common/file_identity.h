#pragma once
// Whether two names lead to one file, so that no save writes over what it reads.

#include <string>

namespace quiltor {

// True when `a` and `b` name one file: the same device and inode where both exist,
// else the same absolute path once ".", ".." and the links of existing folders are
// resolved. Empty names are never one file.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace quiltor
