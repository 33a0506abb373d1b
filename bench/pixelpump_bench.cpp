// PixelPump's answers per second through the player link's client (5 ms, then polls
// 10 ms apart): frame after frame, and random jumps.
//   pixelpump_bench video [reads]

#include <stdlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ipc/pixel_pump_client.h"

// environ is handed to posix_spawn so that PixelPump inherits the QUILTOR_IPC_DIR set just before
// spawning it.
extern char** environ;
using namespace quiltor;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: pixelpump_bench video [reads]\n", stderr);
        return 2;
    }
    const std::string video = argv[1];
    // There are 300 reads by default; atoi turns a non-numeric argument into 0, which means no
    // sequential reads and no jumps.
    const int reads = argc > 2 ? std::atoi(argv[2]) : 300;

    // A namespace of our own, so a running desktop program is never disturbed.
    char dir[] = "/tmp/quiltor-pump-bench-XXXXXX";
    // mkdtemp fills in the XXXXXX of `dir` in place and creates the folder.
    if (!mkdtemp(dir)) return 1;
    // The last argument 1 overwrites any QUILTOR_IPC_DIR already in the environment, so the bench
    // never talks to another program's namespace.
    setenv("QUILTOR_IPC_DIR", dir, 1);
    const std::string tag = "BENCH";
    std::string program = std::string(BIN_DIR) + "/PixelPump";
    char* args[] = {program.data(), const_cast<char*>(tag.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args, environ) != 0) return 1;
    // A fixed 500 ms pause gives PixelPump time to start; nothing checks that it is ready before
    // the open command.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::string result;
    int code = ipc::SendPixelPumpCommand(tag, "open " + video, result, ipc::kMainLinkTiming);
    int width = 0, height = 0;
    long frames = 0;
    double fps = 0;
    // The open answer must parse into all four values: width, height, frame count and frame rate.
    // Otherwise the pump is killed outright.
    if (code != 0 || std::sscanf(result.c_str(), "%d %d %li %lf", &width, &height, &frames, &fps) != 4) {
        std::fprintf(stderr, "pixelpump_bench: cannot open %s (code %d, %s)\n", video.c_str(), code, result.c_str());
        kill(pid, SIGKILL);
        return 1;
    }
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);

    // Each read asks for one frame. A success is a zero code, an empty answer and a successful
    // pixel copy; anything else counts as failed. The rate is reads divided by elapsed seconds,
    // e.g. 300 reads in 5.0 s give 60 answers/s.
    auto run = [&](const std::vector<long>& order) {
        const auto start = Clock::now();
        int failed = 0;
        for (long n : order) {
            code = ipc::SendPixelPumpCommand(tag, "read " + std::to_string(n) + " 1", result, ipc::kPlayerLinkTiming);
            if (code != 0 || !result.empty() || !ipc::CopyPixelPumpFrame(tag, pixels.data(), pixels.size())) ++failed;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return std::make_pair(order.size() / seconds, failed);
    };

    std::vector<long> sequential, jumps;
    // The sequential run is capped at both `reads` and the video's frame count.
    for (long n = 0; n < reads && n < frames; ++n) sequential.push_back(n);
    // The fixed seed 7 repeats the same jumps on every run. There are reads/4 jumps, e.g. 75 for
    // 300 reads.
    std::mt19937 random(7);
    std::uniform_int_distribution<long> anyFrame(0, frames - 1);
    for (int i = 0; i < reads / 4; ++i) jumps.push_back(anyFrame(random));

    const auto [sequentialRate, sequentialFailed] = run(sequential);
    const auto [jumpRate, jumpFailed] = run(jumps);
    std::printf("  PixelPump, %dx%d, frame after frame:  %6.1f answers/s  (%d failed; goal: keep up with 60)\n",
                width, height, sequentialRate, sequentialFailed);
    std::printf("  PixelPump, %dx%d, random jumps:       %6.1f answers/s  (%d failed)\n", width, height, jumpRate,
                jumpFailed);
    // "exit" ends PixelPump and waitpid reaps it; rmdir removes the folder only if PixelPump left
    // it empty.
    ipc::SendPixelPumpCommand(tag, "exit", result, ipc::kPlayerLinkTiming);
    waitpid(pid, nullptr, 0);
    rmdir(dir);
    return sequentialFailed + jumpFailed == 0 ? 0 : 1;
}
