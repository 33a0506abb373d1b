#pragma once
// Which decoder composes which cells of a table picture: runs of neighbouring cells,
// cut so that reading on and seeking are chosen by what each costs in decoded frames,
// and how many decoding threads each run's decoder gets.

#include <cstdint>
#include <vector>

namespace quiltor {

struct CellRun {
    int first = 0;  // cells [first, last), composed in order by one decoder
    int last = 0;
    std::int64_t cost = 0;  // frames it decodes
    int threads = 1;        // its decoder's threads (FFmpeg's frame threads)
};

// How many times faster one decoder reads on with `threads` frame threads than with
// one. Each frame waits for parts of the frames it refers to: about the square root
// of the threads, up to the fourth (measured on 1080p H.264 with B-frames, 1.45, 1.7
// and 2.0 times with 2, 3 and 4 threads, nothing more with 6; 720p with heavy noise
// gains a little more).
inline constexpr int kUsefulDecoderThreads = 4;
double FrameThreadSpeedUp(int threads);

// The cores' time a frame costs when decoded with `threads` frame threads, against one:
// each thread beyond the first adds about 0.15 (measured: 0.2 on 1080p with B-frames,
// 0.08 on 720p with heavy noise), so threads only pay where cores would stay idle.
double FrameThreadWork(int threads);

// The time the runs take on `cores`, in frames decoded by one thread: the slowest run
// at its decoder's speed, or all the work shared over the cores if that is longer.
double PictureTime(const std::vector<CellRun>& runs, int cores);
// All the work of the runs, with their threads' cost, shared over the cores.
double SharedTime(const std::vector<CellRun>& runs, int cores);

// Gives each run `baseline` threads (at most `cores`), then one more at a time to the
// slowest run while it takes longer than all the work shared over the cores and a
// thread more still speeds it up.
void ShareDecoderThreads(std::vector<CellRun>& runs, int baseline, int cores);

// Runs for cells showing `frames`, where seekStarts[k] is the frame a seek to cell k's
// frame decodes from (-1: unknown), for at most `workers` decoders at once on `cores`.
// Within a run a cell reads on from the one before when that decodes fewer frames than
// seeking, so a run is cut for free wherever a seek is no dearer. The slowest run is
// cut further, where its halves come out most even, only while it takes clearly longer
// than the work shared over the cores with its threads, and the cut shortens the
// picture (a cut inside a keyframe's reach decodes the frames before it again).
// Threads: the cores shared among the decoders working at once, and the spare ones to
// the slowest runs. Without seek starts: `workers` equal runs. Slowest runs first.
std::vector<CellRun> PlanPictureRuns(const std::vector<std::int64_t>& frames,
                                     const std::vector<std::int64_t>& seekStarts, int workers, int cores);

}  // namespace quiltor
