/*
 * Tests the shared-memory pieces: which folder is used and when it is refused, named SharedBlock
 * files that a creator sizes and any opener maps, InstanceMarker as a one-holder lock, and a text
 * area handed between a writer and a reader. A writer fills the area with WriteTextFirstByteLast,
 * a reader takes it with ReadSettledText and then gives it back with ClearTakenText. Tests that
 * look into the folder get its path from IpcDir, which reads QUILTOR_IPC_DIR, so they rely on the
 * environment naming the folder when they run. RunChildUntilSignal lets tests kill a process that
 * holds objects and then check what is left on disk.
 */
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <atomic>

#include <gtest/gtest.h>

#include "ipc/instance_marker.h"
#include "ipc/namespace_dir.h"
#include "ipc/settled_text.h"
#include "ipc/shared_block.h"
#include "process.h"
#include "scoped_env.h"

using namespace quiltor::ipc;
using namespace quiltor::testing;
namespace fs = std::filesystem;

namespace {

std::string IpcDir() { return std::getenv("QUILTOR_IPC_DIR"); }

// Runs `body` in a child process that creates objects and then dies by `sig`
// (SIGKILL leaves its files behind; the others must not). Waits for its end.
template <typename Body>
int RunChildUntilSignal(Body body, int sig) {
    // A one-byte pipe tells the parent that `body` has finished, so the signal never arrives while
    // objects are still half made.
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    // The child sends its byte and then pauses forever, so only the signal can end it. It exits
    // with 3 if the byte cannot be sent.
    if (pid == 0) {
        close(ready[0]);
        body();
        const char ok = 1;
        if (write(ready[1], &ok, 1) != 1) _exit(3);
        for (;;) pause();
    }
    // The parent closes its write end so that the read gets end-of-file if the child dies without
    // writing, for example by `_exit(2)` in a body whose create failed.
    close(ready[1]);
    char got = 0;
    const bool created = read(ready[0], &got, 1) == 1;
    close(ready[0]);
    // A child that made nothing is still killed, by SIGKILL, so that it never stays blocked in
    // pause.
    kill(pid, created ? sig : SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // The result is -1 unless the child reported success and was then ended by a signal. A caller
    // comparing the result with `sig` therefore also fails when the child exited on its own.
    return created && WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

}  // namespace

// The rules shown by the table: a non-empty QUILTOR_IPC_DIR is used as given. An empty one counts
// as unset. Next comes XDG_RUNTIME_DIR with "/quiltor" added, also only when it is non-empty.
// Otherwise the folder is /dev/shm/quiltor-<uid>.
TEST(IpcDirTest, FolderFollowsTheEnvironment) {
    struct Case {
        const char* ipcDir;   // nullptr: unset
        const char* runtime;  // nullptr: unset
        std::string expected;
    };
    const std::string shm = "/dev/shm/quiltor-" + std::to_string(getuid());
    const Case cases[] = {
        {"/tmp/x", "/run/user/7", "/tmp/x"},
        {"", "/run/user/7", "/run/user/7/quiltor"},
        {nullptr, "/run/user/7", "/run/user/7/quiltor"},
        {nullptr, nullptr, shm},
        {"", nullptr, shm},
        {"", "", shm},
    };
    const ScopedEnv keepIpcDir("QUILTOR_IPC_DIR", nullptr);
    const ScopedEnv keepRuntime("XDG_RUNTIME_DIR", nullptr);
    for (const Case& c : cases) {
        c.ipcDir ? setenv("QUILTOR_IPC_DIR", c.ipcDir, 1) : unsetenv("QUILTOR_IPC_DIR");
        c.runtime ? setenv("XDG_RUNTIME_DIR", c.runtime, 1) : unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(IpcDirPath(), c.expected) << (c.ipcDir ? c.ipcDir : "unset") << " / "
                                            << (c.runtime ? c.runtime : "unset");
    }
}

// The folder under a fresh temp dir does not exist yet. Only a create may make it, and it must
// come out with mode 0700, readable by the owner alone.
TEST(IpcDirTest, MissingFolderIsCreatedPrivate) {
    const std::string dir = NewTempDir() + "/fresh";
    const ScopedEnv ipcDir("QUILTOR_IPC_DIR", dir.c_str());
    EXPECT_FALSE(SharedBlock::open("X")) << "an open must not create the folder";
    EXPECT_FALSE(fs::exists(dir));
    auto block = SharedBlock::create("X", 10);
    ASSERT_TRUE(block) << block.message();
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Two folders to refuse: one that others can read (0755), and one owned by uid 65534. The second
// case runs only when the chown succeeded, which needs privilege.
TEST(IpcDirTest, UnsafeFoldersAreRefused) {
    const std::string open = NewTempDir() + "/open";
    fs::create_directory(open);
    chmod(open.c_str(), 0755);
    const std::string foreign = NewTempDir() + "/foreign";
    fs::create_directory(foreign);
    chmod(foreign.c_str(), 0700);
    const bool canGiveAway = chown(foreign.c_str(), 65534, 65534) == 0;  // only as root

    for (const std::string& dir : {open, foreign}) {
        if (dir == foreign && !canGiveAway) continue;
        const ScopedEnv ipcDir("QUILTOR_IPC_DIR", dir.c_str());
        ::testing::internal::CaptureStderr();
        auto block = SharedBlock::create("GRID_PRESENTER_COMMAND", 1000);
        auto marker = InstanceMarker::create("GRID_PRESENTER");
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(block) << dir;
        EXPECT_FALSE(marker) << dir;
        EXPECT_EQ(block.code(), IpcError::Refused);
        EXPECT_EQ(SharedBlock::open("GRID_PRESENTER_COMMAND").code(), IpcError::Refused);
        EXPECT_NE(err.find(dir), std::string::npos) << err;
        EXPECT_TRUE(fs::is_empty(dir)) << "nothing may be created in " << dir;
        if (dir == foreign) {
            // Whose the folder is, and the two ways out, since the user cannot remove it.
            const passwd* owner = getpwuid(65534);
            const std::string whose = owner ? std::string(owner->pw_name) + " (uid 65534)" : "uid 65534";
            // The expected text names root (uid 0) as the current user, since this branch runs
            // only after the chown succeeded.
            EXPECT_EQ(block.message(), "quiltor: refusing the shared-memory folder " + foreign +
                                           ": it belongs to user " + whose + ", not to you (root (uid 0)). Set "
                                           "XDG_RUNTIME_DIR (login sessions set it to a private folder) or "
                                           "QUILTOR_IPC_DIR to a folder of your own");
        }
    }
}

// The opener learns the size (1000) from the block itself. It maps only 40 bytes, which is fewer
// than the block holds and is allowed.
TEST(SharedBlockTest, CreatorAndOpenerShareTheBytes) {
    auto created = SharedBlock::create("BLOCK", 1000);
    ASSERT_TRUE(created) << created.message();
    auto opened = SharedBlock::open("BLOCK");
    ASSERT_TRUE(opened) << opened.message();
    EXPECT_EQ(opened->size(), 1000u);

    auto a = created->map(1000);
    auto b = opened->map(40);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->data()[999], 0) << "a new block is zeroed";
    std::strcpy(reinterpret_cast<char*>(b->data()), "hello");
    EXPECT_STREQ(reinterpret_cast<const char*>(a->data()), "hello");
}

// Each descriptor in /proc/self/fd whose target starts with the IPC folder (rfind at 0 is a prefix
// test) must carry FD_CLOEXEC. Three are expected: the created block, the marker and the opened
// block.
TEST(SharedBlockTest, HandlesAreClosedOnExec) {
    auto created = SharedBlock::create("EXEC", 10);
    auto marker = InstanceMarker::create("EXEC_MARK");
    auto opened = SharedBlock::open("EXEC");
    ASSERT_TRUE(created && marker && opened);
    int seen = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(entry.path(), ec);
        if (ec || target.string().rfind(IpcDir(), 0) != 0) continue;
        const int fd = std::stoi(entry.path().filename().string());
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << target;
        ++seen;
    }
    EXPECT_EQ(seen, 3);
}

TEST(SharedBlockTest, MappingMoreThanTheBlockFailsCleanly) {
    auto created = SharedBlock::create("SMALL", 100);
    ASSERT_TRUE(created);
    auto opened = SharedBlock::open("SMALL");
    ASSERT_TRUE(opened);
    // Asking for more than the 100 bytes fails, and so does asking for zero bytes. All of these
    // report TooSmall.
    for (std::size_t bytes : {101ul, 1000ul, 0ul}) {
        auto view = opened->map(bytes);
        EXPECT_FALSE(view) << bytes;
        EXPECT_EQ(view.code(), IpcError::TooSmall) << bytes;
    }
    // A block some other program made shorter than its name promises.
    const std::string path = IpcDir() + "/SHORT";
    auto other = SharedBlock::create("SHORT", 1000);
    ASSERT_TRUE(other);
    // The file is cut to 10 bytes after creation. The map of 1000 must fail, and its message must
    // give the size actually found.
    ASSERT_EQ(truncate(path.c_str(), 10), 0);
    auto view = SharedBlock::open("SHORT")->map(1000);
    EXPECT_FALSE(view);
    EXPECT_NE(view.message().find("10 bytes"), std::string::npos) << view.message();
}

// A second create of a taken name fails with Taken. A moved-to block keeps the name open until the
// end of the scope. After that the file is gone, an open reports Absent, and the folder holds no
// other files.
TEST(SharedBlockTest, NamesAreSingleAndRemovedAtTheEnd) {
    {
        auto first = SharedBlock::create("ONE", 10);
        ASSERT_TRUE(first);
        auto second = SharedBlock::create("ONE", 10);
        EXPECT_FALSE(second);
        EXPECT_EQ(second.code(), IpcError::Taken);
        EXPECT_TRUE(fs::exists(IpcDir() + "/ONE"));
        // A moved block keeps the name; the moved-from one must not remove it.
        SharedBlock moved = std::move(*first);
        EXPECT_TRUE(SharedBlock::open("ONE"));
    }
    EXPECT_FALSE(fs::exists(IpcDir() + "/ONE"));
    EXPECT_EQ(SharedBlock::open("ONE").code(), IpcError::Absent);
    EXPECT_TRUE(fs::is_empty(IpcDir())) << "no temporary files left behind";
}

TEST(SharedBlockTest, UnusableNamesAreRefused) {
    // Refused names: the empty name, a name with a slash, "..", and a name starting with a dot.
    for (const char* name : {"", "a/b", "..", ".hidden"}) {
        EXPECT_EQ(SharedBlock::create(name, 10).code(), IpcError::BadName) << name;
        EXPECT_EQ(SharedBlock::open(name).code(), IpcError::BadName) << name;
    }
}

TEST(SharedBlockTest, LeftoverOfAKilledCreatorCountsAsAbsent) {
    const int sig = RunChildUntilSignal(
        [] {
            // The objects are static so that they are not destroyed when the lambda returns before
            // the pause. The SIGKILL then ends the process with their files still present.
            static auto block = SharedBlock::create("LEFT", 100);
            static auto marker = InstanceMarker::create("LEFT_MARK");
            if (!block || !marker) _exit(2);
            std::strcpy(reinterpret_cast<char*>(block->map(100)->data()), "old");
        },
        SIGKILL);
    ASSERT_EQ(sig, SIGKILL);
    ASSERT_TRUE(fs::exists(IpcDir() + "/LEFT")) << "SIGKILL leaves the file";

    // A file with no live holder left behind it counts as absent: open reports Absent and the
    // marker is not held. A new create can then reuse the name and gets zeroed bytes.
    EXPECT_EQ(SharedBlock::open("LEFT").code(), IpcError::Absent);
    EXPECT_FALSE(InstanceMarker::isHeld("LEFT_MARK"));

    auto taken = SharedBlock::create("LEFT", 100);
    ASSERT_TRUE(taken) << taken.message();
    EXPECT_EQ(taken->map(100)->data()[0], 0) << "the new block starts empty";
    EXPECT_TRUE(SharedBlock::open("LEFT"));
    EXPECT_TRUE(InstanceMarker::create("LEFT_MARK"));
}

TEST(SharedBlockTest, TerminatingSignalsRemoveTheFiles) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        const int ended = RunChildUntilSignal(
            [] {
                static auto block = SharedBlock::create("SIGNALLED", 100);
                static auto marker = InstanceMarker::create("SIGNALLED_MARK");
                if (!block || !marker) _exit(2);
            },
            sig);
        // The child must still die by the same signal rather than exit normally, while the two
        // files must also be gone.
        EXPECT_EQ(ended, sig) << "the process still ends by the signal";
        EXPECT_FALSE(fs::exists(IpcDir() + "/SIGNALLED")) << strsignal(sig);
        EXPECT_FALSE(fs::exists(IpcDir() + "/SIGNALLED_MARK")) << strsignal(sig);
    }
}

TEST(InstanceMarkerTest, OneHolderAtATime) {
    EXPECT_FALSE(InstanceMarker::isHeld("MARK"));
    {
        auto marker = InstanceMarker::create("MARK");
        ASSERT_TRUE(marker) << marker.message();
        EXPECT_TRUE(InstanceMarker::isHeld("MARK"));
        EXPECT_EQ(InstanceMarker::create("MARK").code(), IpcError::Taken);
        // Opening the marker's name as a block succeeds, but mapping even 1 byte fails.
        EXPECT_FALSE(SharedBlock::open("MARK")->map(1)) << "a marker has no bytes to map";
    }
    EXPECT_FALSE(InstanceMarker::isHeld("MARK"));
    EXPECT_TRUE(InstanceMarker::create("MARK"));
}

TEST(SharedTextTest, WrittenOverALongerTextReadsWhole) {
    unsigned char area[32];
    std::memset(area, 0, sizeof area);
    // "exit" written over a cleared "read 17 1" must read as "exit" alone, so the write has to
    // leave a terminator after the shorter text.
    WriteTextFirstByteLast(area, "read 17 1", 9);
    area[0] = 0;  // taken, as a reader does
    WriteTextFirstByteLast(area, "exit", 4);
    EXPECT_EQ(ReadSettledText(area, sizeof area), "exit");
    WriteTextFirstByteLast(area, "", 0);
    EXPECT_EQ(ReadSettledText(area, sizeof area), "");
    // Without a terminator the text ends one byte short of the area.
    std::memset(area, 'x', sizeof area);
    // With no zero byte in the 32-byte area, the read stops at 31 bytes.
    EXPECT_EQ(ReadSettledText(area, sizeof area), std::string(31, 'x'));
}

// A writer that does not wait for an answer writes its next text while the reader is
// still taking the last one; the reader's clear must not erase it.
TEST(SharedTextTest, ATextWrittenWhileTheLastIsTakenStaysForTheNextTake) {
    unsigned char area[32] = {};
    WriteTextFirstByteLast(area, "timeout 5", 9);
    const std::string taken = ReadSettledText(area, sizeof area);
    WriteTextFirstByteLast(area, "read 17 1", 9);
    // The area now holds "read 17 1", not the taken "timeout 5", so the clear must leave it alone
    // and return false.
    EXPECT_FALSE(ClearTakenText(area, taken));
    EXPECT_EQ(ReadSettledText(area, sizeof area), "read 17 1");
    // Halfway through a write the first byte is zero; the write then ends with its own.
    WriteTextFirstByteLast(area, "exit", 4);
    const std::string exit = ReadSettledText(area, sizeof area);
    // This imitates a write still in progress: the first byte is zero and the rest already reads
    // "pen". The clear must not touch it, and once the writer puts 'o' in the first byte, "open"
    // reads whole.
    area[0] = 0;
    std::memcpy(area + 1, "pen", 3);
    EXPECT_FALSE(ClearTakenText(area, exit));
    area[0] = 'o';
    EXPECT_EQ(ReadText(area, sizeof area), "open");
    // With nothing written since, the take clears it, and an empty text clears nothing.
    WriteTextFirstByteLast(area, "read 18 1", 9);
    // A clear succeeds only while the area still holds exactly the taken text. Clearing an empty
    // text returns false.
    EXPECT_TRUE(ClearTakenText(area, ReadSettledText(area, sizeof area)));
    EXPECT_EQ(ReadText(area, sizeof area), "");
    EXPECT_FALSE(ClearTakenText(area, ""));
}

// A reader that takes a text the moment its first byte appears, as the frame pump
// does, against a writer alternating a long and a short text: no reading may mix them.
TEST(SharedTextTest, AReaderWaitingForTheFirstByteNeverSeesHalfATextWritten) {
    alignas(64) unsigned char area[64] = {};
    const std::string texts[] = {"open /videos/a rather long file name.mp4", "exit", "read 12345 1"};
    constexpr int kRounds = 20000;
    // The writer waits until the reader has zeroed the first byte, then writes the next text. A
    // long, a short and a middle text rotate, so a short text lands on top of a long one.
    std::thread writer([&] {
        volatile unsigned char* first = area;
        for (int round = 0; round < kRounds; ++round) {
            while (first[0] != 0) std::this_thread::yield();
            const std::string& text = texts[round % 3];
            WriteTextFirstByteLast(area, text.data(), text.size());
        }
    });
    int torn = 0;
    volatile unsigned char* first = area;
    for (int round = 0; round < kRounds; ++round) {
        while (first[0] == 0) std::this_thread::yield();
        // The fence keeps the byte reads below from being ordered before the reader saw the first
        // byte set.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        std::string seen;
        for (std::size_t i = 0; i < sizeof area && first[i] != 0; ++i) seen += static_cast<char>(first[i]);
        if (seen != texts[round % 3]) ++torn;
        // The second fence finishes the reads before the first byte is zeroed, since zeroing it
        // hands the area back to the writer.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        first[0] = 0;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
}
