// Camera slots and the camera wall, each against a plain in-memory peer in the same run.
//   camera_bench slot                 publication and read of a 1920x1080 frame vs memcpy,
//                                     the reader keeping its view as CamWall does
//   camera_bench wall <1280x720 clip> CamWall's gather with 4 recorders publishing vs the
//                                     same copies and scalings from private memory; and
//                                     CamWall's pass rate over a few seconds
// Run with QUILTOR_IPC_DIR set to a private folder (bench/run.sh does).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "camera/camera_wall.h"
#include "ipc/frame_slot.h"

extern char** environ;

using namespace quiltor;
using Clock = std::chrono::steady_clock;

namespace {

// Runs body `runs` times, timing each in milliseconds, sorts the times and returns the one at
// index size/2. For an even count such as 200 that is the upper of the two middle values (index
// 100). `runs` must be at least 1, since an empty vector has no middle element.
template <typename F>
double MedianMs(int runs, F&& body) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        body();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

int SlotBench() {
    const int w = 1920, h = 1080;
    // Three bytes per pixel: 1920 × 1080 × 3 = 6,220,800 bytes. The cast to size_t comes first, so
    // the whole product is computed in size_t.
    const size_t bytes = static_cast<size_t>(w) * h * 3;
    std::vector<unsigned char> frame(bytes), copy(bytes);
    // The low byte of i*31 gives a frame that is not uniform, so the comparison after the timed
    // reads can tell whether the bytes read back really match.
    for (size_t i = 0; i < bytes; ++i) frame[i] = static_cast<unsigned char>(i * 31);
    // When the slot cannot be created, the writer carries a message instead, which is printed
    // before exiting with 1.
    auto writer = ipc::FrameSlotWriter::create("CAM_RECORDER_FRAME_9", w, h);
    if (!writer) {
        std::fprintf(stderr, "camera_bench: %s\n", writer.message().c_str());
        return 1;
    }
    ipc::SlotPicture picture;
    ipc::FrameSlotReader reader("CAM_RECORDER_FRAME_9");
    const int runs = 200;
    // Warm both sides once, as a running recorder and wall are.
    writer->publish(w, h, frame.data(), w * 3, "");
    reader.read(picture);
    // This copy also touches every page of `copy`, so the timed memcpy runs do not pay first-touch
    // costs that the slot side already paid in its warm-up.
    std::memcpy(copy.data(), frame.data(), bytes);

    const double tCopy = MedianMs(runs, [&] { std::memcpy(copy.data(), frame.data(), bytes); });
    const double tPublish = MedianMs(runs, [&] { writer->publish(w, h, frame.data(), w * 3, "2026-12-17 00:00:00"); });
    const double tRead = MedianMs(runs, [&] { reader.read(picture); });
    // `picture` holds the last timed read, so this checks that a read returns exactly the bytes
    // that were published.
    if (picture.pixels != frame) {
        std::fprintf(stderr, "camera_bench: the frame read back differs\n");
        return 1;
    }
    std::printf("  1920x1080 frame (%zu bytes), median of %d\n", bytes, runs);
    std::printf("    memcpy                     %7.3f ms\n", tCopy);
    std::printf("    publication                %7.3f ms   %.2fx memcpy\n", tPublish, tPublish / tCopy);
    std::printf("    read (open, check, copy)   %7.3f ms   %.2fx memcpy\n", tRead, tRead / tCopy);
    // The ratio is taken against two memcpys because a publication and a read are each one
    // full-frame copy.
    std::printf("    publication + read         %7.3f ms   %.2fx two memcpys   (goal: within 1.5x)\n",
                tPublish + tRead, (tPublish + tRead) / (2 * tCopy));
    return 0;
}

// Child spawns a program with stdin and stdout on /dev/null (stderr is inherited) and passes
// environ, so a QUILTOR_IPC_DIR set for the bench reaches the child. pid stays -1 when spawning
// fails. The destructor terminates and reaps the child.
struct Child {
    pid_t pid = -1;
    explicit Child(const std::vector<std::string>& argv) {
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // posix_spawn takes args[0] as a path and does not search PATH, so BIN_DIR must name the
        // real folder.
        if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        // Without this guard, a pid of -1 would make kill signal every process the user may
        // signal.
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

int WallBench(const std::string& clip) {
    std::vector<std::unique_ptr<Child>> recorders;
    for (int n = 0; n < 4; ++n)
        recorders.push_back(std::make_unique<Child>(
            std::vector<std::string>{std::string(BIN_DIR) + "/CamRecorder", "camera=" + std::to_string(n), "source=" + clip}));
    ipc::SlotPicture probe;
    // One 30-second deadline covers all four recorders together, not 30 seconds each.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    for (int n = 0; n < 4; ++n)
        while (ipc::ReadFrameSlot(ipc::CameraFrameSlotName(n), probe) != ipc::SlotRead::Picture) {
            if (Clock::now() > deadline) {
                std::fprintf(stderr, "camera_bench: recorder %d publishes nothing\n", n);
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }

    camera::CameraWall wall(10, 10, 1280, 720, 0, 0);
    const int runs = 200;
    const double tGather = MedianMs(runs, [&] { wall.gather(); });

    // The peer: the same four copies and scalings from private memory.
    std::vector<cv::Mat> frames(4, cv::Mat(720, 1280, CV_8UC3, cv::Scalar(10, 20, 30)));
    // `local` and `scaled` are reused across passes, as a wall reusing its buffers would, so the
    // peer pays no allocation per frame.
    cv::Mat local(720, 1280, CV_8UC3), scaled, canvas(720, 1280, CV_8UC3, cv::Scalar(0, 0, 0));
    const double tPeer = MedianMs(runs, [&] {
        for (int n = 0; n < 4; ++n) {
            frames[n].copyTo(local);
            cv::resize(local, scaled, cv::Size(128, 72), 0, 0, cv::INTER_LINEAR);
            // Cells lie along the top row, 128 × 72 each (1280/10 by 720/10): n = 3 lands at x 384
            // to 511.
            scaled.copyTo(canvas(cv::Rect(128 * n, 0, 128, 72)));
        }
    });
    std::printf("  CamWall gather of 4 recorders at 1280x720 into a 10x10 wall, median of %d\n", runs);
    std::printf("    gather through the slots   %7.3f ms\n", tGather);
    std::printf("    same work in private memory%7.3f ms   gather %.2fx the peer\n", tPeer, tGather / tPeer);

    // The program itself: passes per second at fps=25 (at most 25; each pass also waits
    // 33 ms for a key).
    Child wallProgram({std::string(BIN_DIR) + "/CamWall", "fps=25"});
    ipc::SlotHeader h0;
    while (ipc::ReadFrameSlot(ipc::kWallSlotName, probe) != ipc::SlotRead::Picture) {
        // The wall program's wait ends 30 seconds after the recorders' deadline, so up to 60
        // seconds after the recorders were spawned.
        if (Clock::now() > deadline + std::chrono::seconds(30)) {
            std::fprintf(stderr, "camera_bench: CamWall publishes nothing\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The publication counter is read at the start and again after about 4 seconds. For example, a
    // rise of 96 over 4.0 s prints 24.0 passes/s and 41.7 ms per pass.
    h0 = probe.header;
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(4));
    ipc::ReadFrameSlot(ipc::kWallSlotName, probe);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const double passes = probe.header.counter - h0.counter;
    std::printf("    CamWall program            %7.1f passes/s, %.1f ms per pass (fps=25 allows 25)\n",
                passes / seconds, seconds * 1000 / passes);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "slot") return SlotBench();
    // The wall mode needs the clip path as argv[2]. Any other input prints the usage and returns
    // 2.
    if (mode == "wall" && argc > 2) return WallBench(argv[2]);
    std::fprintf(stderr, "usage: camera_bench slot | camera_bench wall clip1280x720\n");
    return 2;
}
