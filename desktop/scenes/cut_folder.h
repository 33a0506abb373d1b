#pragma once
// The folder a scenes save cuts into: "scenes-XXXXXX" inside the private temporary
// folder, locked (flock) by the saving process for as long as it lives. A program that
// dies in a save cannot remove it, so the next start removes the folders whose lock is
// free, and never one whose program still runs.

#include <string>
#include <vector>

#include "common/result.h"

namespace quiltor::desktop {

class CutFolder {
public:
    // A fresh folder inside `parent`, already locked.
    static Result<CutFolder> Create(const std::string& parent);

    CutFolder(CutFolder&& other) noexcept;
    CutFolder& operator=(CutFolder&& other) noexcept;
    CutFolder(const CutFolder&) = delete;
    CutFolder& operator=(const CutFolder&) = delete;
    // Removes the folder with what it holds, then lets go of the lock.
    ~CutFolder();

    const std::string& path() const { return path_; }

    // `file`, outside the folder, is removed with it should this program die before the
    // save ends (the database written under a temporary name). Only that very file:
    // the note keeps its device and inode.
    Result<void> NoteLeftover(const std::string& file);

private:
    CutFolder(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    void Remove();

    std::string path_;
    int fd_ = -1;  // the folder itself, locked
};

// Removes the cut folders in `parent` whose program has ended, with the files they
// noted. Returns what could not be removed, one message each.
std::vector<std::string> RemoveLeftoverCutFolders(const std::string& parent);

}  // namespace quiltor::desktop
