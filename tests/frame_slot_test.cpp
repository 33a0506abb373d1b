#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ipc/frame_slot.h"
#include "ipc/shared_block.h"

using namespace quiltor::ipc;

namespace {

// A picture whose every byte tells its place, so a shifted row shows.
std::vector<unsigned char> Pattern(int width, int height, int salt) {
    std::vector<unsigned char> p(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<unsigned char>((i * 7 + salt) & 0xff);
    return p;
}

// Views of the slot NAME this process holds, kept or left behind by a removed file.
int MappingsOf(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);) {
        const auto at = line.find("/" + name);
        if (at == std::string::npos) continue;
        const std::string rest = line.substr(at + name.size() + 1);
        count += rest.empty() || rest == " (deleted)";
    }
    return count;
}

// A writer in a child process that publishes one picture and waits to be killed.
pid_t StartChildWriter(const std::string& name, int width, int height, int salt) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        auto writer = FrameSlotWriter::create(name, width, height);
        const auto pixels = Pattern(width, height, salt);
        if (writer) writer->publish(width, height, pixels.data(), static_cast<size_t>(width) * 3, "");
        const char ok = writer ? 1 : 0;
        if (write(ready[1], &ok, 1) != 1) _exit(3);
        for (;;) pause();
    }
    close(ready[1]);
    char ok = 0;
    const bool started = read(ready[0], &ok, 1) == 1 && ok == 1;
    close(ready[0]);
    if (!started && pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

void Kill(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

TEST(FrameSlotTest, NamesAndCapacity) {
    EXPECT_EQ(CameraFrameSlotName(2), "CAM_RECORDER_FRAME_2");
    EXPECT_EQ(CameraTableSlotName(0), "CAM_RECORDER_TABLE_0");
    EXPECT_EQ(kWallSlotName, "CAM_RECORDER_FRAME_ALL");
    EXPECT_EQ(SlotBytes(640, 480), 28u + 640 * 480 * 3);
    EXPECT_EQ(SlotBytes(1280, 720), 28u + 1280 * 720 * 3);
}

// The bytes are read back by hand from the layout, not through the slot reader.
TEST(FrameSlotTest, PublishedBytesFollowTheLayout) {
    auto writer = FrameSlotWriter::create("CAM_RECORDER_FRAME_3", 5, 3);
    ASSERT_TRUE(writer) << writer.message();
    const auto pixels = Pattern(5, 3, 1);
    ASSERT_TRUE(writer->publish(5, 3, pixels.data(), 15, "2024-05-01 13:58:30"));

    auto block = SharedBlock::open("CAM_RECORDER_FRAME_3");
    ASSERT_TRUE(block) << block.message();
    ASSERT_EQ(block->size(), SlotBytes(5, 3));
    auto view = block->map(block->size());
    ASSERT_TRUE(view);
    const unsigned char* b = view->data();
    EXPECT_EQ(b[0] | (b[1] << 8), 5);
    EXPECT_EQ(b[2] | (b[3] << 8), 3);
    EXPECT_EQ(b[4] | (b[5] << 8) | (b[6] << 16) | (b[7] << 24), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 8)), "2024-05-01 13:58:30");
    EXPECT_EQ(b[27], 0);
    EXPECT_EQ(0, std::memcmp(b + 28, pixels.data(), pixels.size()));

    // Without a time text the 20 bytes at offset 8 are zeros; the counter goes on.
    ASSERT_TRUE(writer->publish(5, 3, pixels.data(), 15, ""));
    EXPECT_EQ(b[4], 2);
    for (int i = 8; i < 28; ++i) EXPECT_EQ(b[i], 0) << "byte " << i;
}

TEST(FrameSlotTest, ReaderGetsHeaderAndPixelsAndCountsPublications) {
    auto writer = FrameSlotWriter::create("CAM_RECORDER_FRAME_2", 8, 6);
    ASSERT_TRUE(writer) << writer.message();
    SlotPicture picture;
    // Until the first publication the slot holds zeros: an empty picture.
    EXPECT_EQ(ReadFrameSlot("CAM_RECORDER_FRAME_2", picture), SlotRead::Empty);

    for (int i = 1; i <= 100; ++i) {
        const auto pixels = Pattern(8, 6, i);
        ASSERT_TRUE(writer->publish(8, 6, pixels.data(), 24, ""));
        if (i == 1 || i == 100) {
            ASSERT_EQ(ReadFrameSlot("CAM_RECORDER_FRAME_2", picture), SlotRead::Picture);
            EXPECT_EQ(picture.header.counter, static_cast<uint32_t>(i));
            EXPECT_EQ(picture.header.width, 8);
            EXPECT_EQ(picture.header.height, 6);
            EXPECT_EQ(picture.header.timeText, "");
            EXPECT_EQ(picture.pixels, pixels);
        }
    }
    // A quarter-turned picture of the same byte count fits; a picture read from a
    // padded (strided) buffer arrives without the padding.
    std::vector<unsigned char> strided(8 * 20);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 20; ++x) strided[y * 20 + x] = static_cast<unsigned char>(x < 18 ? y * 18 + x : 0xEE);
    ASSERT_TRUE(writer->publish(6, 8, strided.data(), 20, "2026-12-17 00:00:00"));
    ASSERT_EQ(ReadFrameSlot("CAM_RECORDER_FRAME_2", picture), SlotRead::Picture);
    EXPECT_EQ(picture.header.width, 6);
    EXPECT_EQ(picture.header.height, 8);
    EXPECT_EQ(picture.header.timeText, "2026-12-17 00:00:00");
    ASSERT_EQ(picture.pixels.size(), 6u * 8 * 3);
    for (size_t i = 0; i < picture.pixels.size(); ++i) ASSERT_EQ(picture.pixels[i], i) << i;
}

TEST(FrameSlotTest, PictureThatDoesNotFitIsNotPublished) {
    auto writer = FrameSlotWriter::create("CAM_RECORDER_TABLE_1", 4, 4);
    ASSERT_TRUE(writer);
    const auto big = Pattern(5, 4, 0);
    EXPECT_FALSE(writer->publish(5, 4, big.data(), 15, ""));
    SlotPicture picture;
    EXPECT_EQ(ReadFrameSlot("CAM_RECORDER_TABLE_1", picture), SlotRead::Empty);
    EXPECT_EQ(writer->counter(), 0u);
}

// A header that claims more than the block holds (a foreign or broken writer) is
// skipped, never trusted.
TEST(FrameSlotTest, HeaderLargerThanTheBlockIsSkipped) {
    auto writer = FrameSlotWriter::create("CAM_RECORDER_FRAME_5", 4, 4);
    ASSERT_TRUE(writer);
    auto block = SharedBlock::open("CAM_RECORDER_FRAME_5");
    ASSERT_TRUE(block);
    auto view = block->map(kSlotHeaderBytes);
    ASSERT_TRUE(view);
    for (auto [w, h] : {std::pair{5, 4}, std::pair{4, 5}, std::pair{32767, 32767}, std::pair{-4, 4}}) {
        WriteSlotHeader(view->data(), w, h, 9, "");
        SlotPicture picture;
        EXPECT_EQ(ReadFrameSlot("CAM_RECORDER_FRAME_5", picture), SlotRead::Empty) << w << "x" << h;
        EXPECT_TRUE(picture.pixels.empty());
    }
}

TEST(FrameSlotTest, OnlyRunningWritersHaveSlots) {
    SlotPicture picture;
    {
        auto writer = FrameSlotWriter::create(CameraFrameSlotName(2), 4, 4);
        ASSERT_TRUE(writer);
        for (int n = 0; n <= 9; ++n)
            EXPECT_EQ(ReadFrameSlot(CameraFrameSlotName(n), picture) != SlotRead::Missing, n == 2) << n;
        // A second writer of the same slot is refused while the first lives.
        EXPECT_FALSE(FrameSlotWriter::create(CameraFrameSlotName(2), 4, 4));
    }
    EXPECT_EQ(ReadFrameSlot(CameraFrameSlotName(2), picture), SlotRead::Missing);
}

TEST(FrameSlotTest, WriterKilledBySigkillLeavesNoLiveSlot) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        auto writer = FrameSlotWriter::create(CameraFrameSlotName(7), 4, 4);
        std::vector<unsigned char> pixels(48, 9);
        if (writer) writer->publish(4, 4, pixels.data(), 12, "");
        const char ok = writer ? 1 : 0;
        if (write(ready[1], &ok, 1) != 1) _exit(3);
        for (;;) pause();
    }
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    ASSERT_EQ(ok, 1);
    SlotPicture picture;
    EXPECT_EQ(ReadFrameSlot(CameraFrameSlotName(7), picture), SlotRead::Picture);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(ReadFrameSlot(CameraFrameSlotName(7), picture), SlotRead::Missing);
    // A new writer takes the leftover over.
    EXPECT_TRUE(FrameSlotWriter::create(CameraFrameSlotName(7), 4, 4));
}

// A reader keeps its view between reads, but never past its writer: a slot made again
// by a new writer (a new file, of the same or another size) is read from the new one,
// and a dead writer's slot reads as missing with the kept view dropped.
TEST(FrameSlotTest, KeptViewFollowsTheWriter) {
    struct Case {
        const char* what;
        int width, height;
    };
    const Case cases[] = {{"same size, new file", 4, 4}, {"new size", 8, 6}};
    const std::string name = CameraFrameSlotName(8);
    for (const Case& c : cases) {
        FrameSlotReader reader(name);
        SlotPicture picture;
        const pid_t first = StartChildWriter(name, 4, 4, 1);
        ASSERT_GT(first, 0) << c.what;
        ASSERT_EQ(reader.read(picture), SlotRead::Picture) << c.what;
        EXPECT_EQ(picture.pixels, Pattern(4, 4, 1)) << c.what;
        ASSERT_EQ(reader.read(picture), SlotRead::Picture) << c.what;
        EXPECT_EQ(MappingsOf(name), 1) << c.what << ": the view is kept, and only one";

        Kill(first);
        const pid_t second = StartChildWriter(name, c.width, c.height, 2);
        ASSERT_GT(second, 0) << c.what;
        ASSERT_EQ(reader.read(picture), SlotRead::Picture) << c.what;
        EXPECT_EQ(picture.header.width, c.width) << c.what;
        EXPECT_EQ(picture.header.height, c.height) << c.what;
        EXPECT_EQ(picture.header.counter, 1u) << c.what;
        EXPECT_EQ(picture.pixels, Pattern(c.width, c.height, 2)) << c.what;
        EXPECT_EQ(MappingsOf(name), 1) << c.what << ": the old view is dropped";

        Kill(second);
        EXPECT_EQ(reader.read(picture), SlotRead::Missing) << c.what;
        EXPECT_EQ(MappingsOf(name), 0) << c.what << ": a dead writer's view is dropped";
    }
}
