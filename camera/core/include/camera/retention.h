#pragma once
// The retention clean-up: ".avi" files of the archive folder older than the
// retention time are deleted, in the background, after a delay per camera number.

#include <chrono>
#include <condition_variable>
#include <deque>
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

// Runs the sweeps on one worker thread that sleeps until the next sweep is due, so a
// recorder that runs for months holds one thread, not one per hour. Destroying it
// cancels sweeps still in their delay and waits for a running one, so the program can
// end at once.
class RetentionSweeper {
public:
    RetentionSweeper(std::string folder, int keepHours, std::chrono::milliseconds delay)
        : folder_(std::move(folder)), keepHours_(keepHours), delay_(delay) {}
    ~RetentionSweeper();
    RetentionSweeper(const RetentionSweeper&) = delete;
    RetentionSweeper& operator=(const RetentionSweeper&) = delete;

    // Asks for one sweep after the delay.
    void start();

private:
    void work();

    std::string folder_;
    int keepHours_;
    std::chrono::milliseconds delay_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::deque<std::chrono::steady_clock::time_point> due_;
    std::thread worker_;
};

}  // namespace quiltor::camera
