#pragma once
// What the table tools check about the files they are to write, before any work,
// and what they notice about a video that ends early; so that a run that cannot end
// well is refused at once with its real cause, and a short one says so.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quiltor {

// Why no file can be created or replaced at `path`: its folder is missing, is no
// folder or is not writable, or the path itself is a folder or a file not writable.
// Nothing when it looks writable.
std::optional<std::string> WhyUnwritable(const std::string& path);

// Why a writer failed to create `path` when WhyUnwritable found nothing (a file
// system that refuses new files, a full disk): tries to create it and removes what it
// made. Nothing when a file can be made there, so the cause lies elsewhere.
std::optional<std::string> WhyNotCreatable(const std::string& path);

// Why the tool must not write `output` for `input`: it is the input itself (SameFile of
// common/file_identity.h, however the path is spelled), or it
// cannot be written (as WhyUnwritable). `what` names the output ("picture", "log").
std::optional<std::string> CheckToolOutput(const std::string& input, const std::string& output,
                                           const std::string& what);

// Notices a video that ends before the frame count it announces (a file cut short,
// a recording that was never closed): its cells from the real end on stay black,
// while frames that fail between frames read are damage inside the video.
class EarlyEndCheck {
public:
    struct Finding {
        int cells = 0;               // cells that stayed black past the end
        std::int64_t fromFrame = 0;  // the first frame after the last one read that failed
    };

    explicit EarlyEndCheck(int cells);
    // One attempt of `cell` to show `frame`; each cell's frames must rise.
    void record(int cell, std::int64_t frame, bool read);
    // Nothing when no frame failed after the last frame that was read.
    std::optional<Finding> finding() const;

private:
    std::int64_t lastRead_ = -1;
    std::vector<std::int64_t> firstFail_;  // per cell: first failure since its last read, or -1
    std::vector<std::int64_t> lastFail_;   // per cell: latest failure, or -1
};

// "the video X ends before the N frames it announces: K cells stay black from frame F on".
std::string EarlyEndMessage(const std::string& input, std::int64_t frameCount,
                            const EarlyEndCheck::Finding& finding);

}  // namespace quiltor
