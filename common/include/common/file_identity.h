#pragma once
// Whether two names lead to one file, so that no save writes over what it reads.

#include <string>

namespace quiltor {

// A key equal for every name of one file: its device and inode where it exists, else
// its absolute path once ".", ".." and the links of existing folders are resolved.
// Empty for an empty name.
std::string FileIdentity(const std::string& path);

// True when `a` and `b` name one file by FileIdentity. Empty names are never one file.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace quiltor
