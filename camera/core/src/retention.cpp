/*
 * Deletes .avi archives from one folder once they are older than a number of hours.
 * SweepArchiveFolder lists the folder and ages each entry from its modification time against
 * ClockNow, and SelectExpiredArchives picks the names to delete. RetentionSweeper runs sweeps on
 * its own thread: each start queues one sweep a fixed delay ahead. The destructor stops that
 * thread and joins it.
 */
#include "camera/retention.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "camera/local_clock.h"

namespace quiltor::camera {

namespace fs = std::filesystem;

std::vector<std::string> SelectExpiredArchives(const std::vector<FolderEntry>& entries, int keepHours) {
    std::vector<std::string> expired;
    for (const FolderEntry& e : entries) {
        // The name must be longer than the suffix, so a file named only ".avi" is kept.
        const bool avi = e.name.size() > 4 && e.name.compare(e.name.size() - 4, 4, ".avi") == 0;
        // The test is strict: with keepHours 24, a file 24.0 hours old stays and one 24.1 hours
        // old goes.
        if (e.regularFile && avi && e.ageHours > keepHours) expired.push_back(e.name);
    }
    return expired;
}

void SweepArchiveFolder(const std::string& folder, int keepHours) {
    std::vector<FolderEntry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        std::printf("FindFirstFile error!\n");
        std::fflush(stdout);
        return;
    }
    const auto now = ClockNow();
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code entryError;
        // Links are not followed: only files of the folder itself are candidates.
        const bool regular = fs::is_regular_file(it->symlink_status(entryError));
        struct stat st {};
        if (entryError || lstat(it->path().c_str(), &st) != 0) continue;
        // The age is measured against ClockNow, so a positive clock offset makes every file look
        // older by that offset.
        const auto written = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec) +
                             std::chrono::nanoseconds(st.st_mtim.tv_nsec);
        const double age = std::chrono::duration<double, std::ratio<3600>>(now - written).count();
        entries.push_back({it->path().filename().string(), regular, age});
    }
    for (const std::string& name : SelectExpiredArchives(entries, keepHours)) {
        const std::string path = folder + "/" + name;
        std::printf("unlink %s\n", path.c_str());
        std::fflush(stdout);
        fs::remove(path, ec);
    }
}

RetentionSweeper::~RetentionSweeper() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void RetentionSweeper::start() {
    {
        std::lock_guard lock(mutex_);
        due_.push_back(std::chrono::steady_clock::now() + delay_);
        // The thread is made on the first start only; later starts just add a due time to the
        // queue it already serves.
        if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
    }
    wake_.notify_all();
}

void RetentionSweeper::work() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (due_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const auto when = due_.front();
        if (std::chrono::steady_clock::now() < when) {
            // Any early wakeup, whether from a new start or a spurious one, loops back to check
            // stopping_ and the front time again.
            wake_.wait_until(lock, when);
            continue;
        }
        due_.pop_front();
        // The lock is released during the sweep so that start does not block on file work; the
        // destructor still waits for a running sweep in join.
        lock.unlock();
        SweepArchiveFolder(folder_, keepHours_);
        lock.lock();
    }
}

}  // namespace quiltor::camera
