/*
 * Checks, before a tool writes a file, whether it can, and reports why not as a sentence. It also
 * tracks which cells of a table stop decoding before a video's announced end. CheckToolOutput
 * refuses an output that names the input itself and otherwise asks WhyUnwritable, which inspects
 * the folder and then the file with stat and access and changes nothing on disk. WhyNotCreatable
 * instead tries the real open. EarlyEndCheck takes a record call per cell and frame, finding sums
 * up the cells whose failures go on past the last frame any cell read, and EarlyEndMessage phrases
 * that.
 */
#include "compositor/tool_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/file_identity.h"

namespace quiltor {

namespace fs = std::filesystem;

std::optional<std::string> WhyUnwritable(const std::string& path) {
    if (path.empty()) return "the output name is empty";
    const std::string start = "cannot write " + path + ": ";
    // A bare name such as "out.mp4" has an empty parent, so the current folder "." is tested.
    std::string folder = fs::path(path).parent_path().string();
    if (folder.empty()) folder.push_back('.');

    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        if (errno == ENOENT) return start + "the folder " + folder + " does not exist";
        return start + "the folder " + folder + " cannot be reached (" + std::strerror(errno) + ")";
    }
    if (!S_ISDIR(info.st_mode)) return start + folder + " is not a folder";
    // Making a file in a folder needs both write and search permission on it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return start + "the folder " + folder + " is not writable (" + std::strerror(errno) + ")";

    // If stat fails here for any reason, the file is taken as absent and the folder checks above
    // decide.
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return start + "it is a folder";
        if (::access(path.c_str(), W_OK) != 0)
            return start + "the file is not writable (" + std::strerror(errno) + ")";
    }
    return std::nullopt;
}

std::optional<std::string> WhyNotCreatable(const std::string& path) {
    // With O_EXCL the open fails with EEXIST rather than touching an existing file, and a file it
    // did make is closed and unlinked at once.
    const int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (created >= 0) {
        ::close(created);
        ::unlink(path.c_str());
        return std::nullopt;
    }
    if (errno != EEXIST) return "cannot write " + path + ": " + std::strerror(errno);
    // It is there already: opening it for writing, without truncating, tells why not.
    const int existing = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (existing < 0) return "cannot write " + path + ": " + std::strerror(errno);
    ::close(existing);
    return std::nullopt;
}

std::optional<std::string> CheckToolOutput(const std::string& input, const std::string& output,
                                           const std::string& what) {
    if (SameFile(input, output))
        return "the " + what + " " + output + " is the input video " + input + " itself; it is left untouched";
    return WhyUnwritable(output);
}

// A negative count gives empty tables, so every later record is ignored; -1 marks a cell with no
// failure.
EarlyEndCheck::EarlyEndCheck(int cells)
    : firstFail_(static_cast<std::size_t>(std::max(cells, 0)), -1),
      lastFail_(static_cast<std::size_t>(std::max(cells, 0)), -1) {}

void EarlyEndCheck::record(int cell, std::int64_t frame, bool read) {
    if (cell < 0 || cell >= static_cast<int>(firstFail_.size())) return;
    // lastRead_ is one maximum over all cells, and a read clears the cell's first failure so that
    // its next failure opens a new run.
    if (read) {
        lastRead_ = std::max(lastRead_, frame);
        firstFail_[cell] = -1;
        return;
    }
    if (firstFail_[cell] < 0) firstFail_[cell] = frame;
    lastFail_[cell] = frame;
}

std::optional<EarlyEndCheck::Finding> EarlyEndCheck::finding() const {
    Finding found;
    found.fromFrame = -1;
    for (std::size_t c = 0; c < lastFail_.size(); ++c) {
        // Example: with lastRead_ 50, a cell whose failures run from 40 to 60 counts and gives 60,
        // while a cell last failing at 50 does not count.
        if (lastFail_[c] <= lastRead_) continue;
        ++found.cells;
        // A damaged frame before the last read one may open the cell's failures;
        // its latest failure is then the nearest known frame past the end.
        const std::int64_t first = firstFail_[c] > lastRead_ ? firstFail_[c] : lastFail_[c];
        if (found.fromFrame < 0 || first < found.fromFrame) found.fromFrame = first;
    }
    if (found.cells == 0) return std::nullopt;
    return found;
}

std::string EarlyEndMessage(const std::string& input, std::int64_t frameCount,
                            const EarlyEndCheck::Finding& finding) {
    // For instance "... 2 cells stay black from frame 60 on".
    return "the video " + input + " ends before the " + std::to_string(frameCount) +
           " frames it announces: " + std::to_string(finding.cells) +
           (finding.cells == 1 ? " cell stays" : " cells stay") + " black from frame " +
           std::to_string(finding.fromFrame) + " on";
}

}  // namespace quiltor
