// The FOURCC a table video gets in its container, so that the video writer writes it
// without printing lines of its own.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "compositor/writer_tag.h"

using namespace quiltor;

TEST(WriterTag, TheContainersOwnTagForTheAskedCodec) {
    const struct {
        std::string path, asked;
        std::optional<WriterTag> expected;
    } cases[] = {
        {"t.avi", "XVID", WriterTag{"XVID", "XVID", false}},
        {"t.mkv", "XVID", WriterTag{"XVID", "XVID", false}},
        {"t.mov", "XVID", WriterTag{"XVID", "XVID", false}},
        // MPEG-4 part 2 is "mp4v" in MP4, whatever name it was asked by.
        {"t.mp4", "XVID", WriterTag{"mp4v", "mp4v", false}},
        {"t.part.mp4", "DIVX", WriterTag{"mp4v", "mp4v", false}},
        {"t.mp4", "h264", WriterTag{"avc1", "avc1", false}},
        {"t.mov", "MJPG", WriterTag{"jpeg", "jpeg", false}},
        {"t.3gp", "H263", WriterTag{"s263", "s263", false}},
        // No tag of MP4 names Motion JPEG alone, and MPEG-TS keeps none: the writer
        // still writes them, printing as it does.
        {"t.mp4", "MJPG", WriterTag{"MJPG", "mp4v", true}},
        {"t.ts", "XVID", WriterTag{"XVID", "", true}},
        // A name the writer knows no container for is written as an AVI.
        {"table", "MJPG", WriterTag{"MJPG", "MJPG", false}},
        {"t.unknownext", "XVID", WriterTag{"XVID", "XVID", false}},
        {"t.avi", "ABCD", std::nullopt},
        {"t.avi", "XV", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto tag = TagForContainer(c.path, c.asked);
        const std::string name = c.path + " " + c.asked;
        ASSERT_EQ(tag.has_value(), c.expected.has_value()) << name;
        if (!tag) continue;
        EXPECT_EQ(tag->fourcc, c.expected->fourcc) << name;
        EXPECT_EQ(tag->written, c.expected->written) << name;
        EXPECT_EQ(tag->writerWarns, c.expected->writerWarns) << name;
    }
}
