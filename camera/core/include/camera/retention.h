#pragma once
// The retention clean-up: ".avi" files of the archive folder older than the
// retention time are deleted, in the background, after a delay per camera number.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quiltor::camera {

struct FolderEntry {
    std::string name;
    bool regularFile = false;
    double ageHours = 0;
};

// The names to delete: regular files ending in ".avi" whose age is above keepHours.
std::vector<std::string> SelectExpiredArchives(const std::vector<FolderEntry>& entries, int keepHours);

// Lists `folder` (ages against the program's clock) and deletes what
// SelectExpiredArchives picks, printing "unlink <path>" for each; prints
// "FindFirstFile error!" when the folder cannot be listed.
void SweepArchiveFolder(const std::string& folder, int keepHours);

// Runs sweeps on threads of their own. Destroying it cancels sweeps still in their
// delay and waits for running ones, so the program can end at once.
class RetentionSweeper {
public:
    RetentionSweeper(std::string folder, int keepHours, std::chrono::milliseconds delay)
        : folder_(std::move(folder)), keepHours_(keepHours), delay_(delay) {}
    ~RetentionSweeper();
    RetentionSweeper(const RetentionSweeper&) = delete;
    RetentionSweeper& operator=(const RetentionSweeper&) = delete;

    void start();

private:
    std::string folder_;
    int keepHours_;
    std::chrono::milliseconds delay_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace quiltor::camera
