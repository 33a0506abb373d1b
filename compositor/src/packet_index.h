#pragma once
// Where every frame of a video stream lies, from one pass over its packets (no
// decoding), for containers that keep no seek index of their own: an AVI cut by a
// crash before its index was written, an MPEG transport stream. Frames are numbered
// in presentation order, so a seek can start at the right keyframe and count on.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
struct AVFormatContext;
}

namespace quiltor {

struct PacketIndex {
    struct Packet {
        std::int64_t pos = 0;  // byte position in the file, never decreasing in file order
        std::int64_t dts = 0;  // the container's decoding timestamp
        std::int64_t frame = 0;  // frame number in presentation order
        bool key = false;
    };
    std::vector<Packet> packets;  // in file (decoding) order
    std::vector<std::int64_t> byFrame;  // packets[byFrame[n]] holds frame n
    std::vector<std::int64_t> keys;  // positions in `packets` of the keyframes, ascending
    // Every packet had a presentation time, so frame numbers can ride on the packets
    // through the decoder; without, frames are counted on from the keyframe of a seek.
    bool framesFromTimestamps = false;

    std::int64_t frameCount() const { return static_cast<std::int64_t>(packets.size()); }
    // The packet at byte position `pos`, or -1; `hint` is tried first.
    std::int64_t find(std::int64_t pos, std::int64_t hint) const;
    // The keyframe to start decoding at for frame `frame`: the last one before the
    // frame's packet whose own frame is not after it.
    std::int64_t keyFor(std::int64_t frame) const;
};

// Reads every packet of `stream` from the context's current position to the end.
// Null when the packets cannot be placed (no byte positions, positions that go back).
// Frames before the first keyframe and a last frame cut short are left out.
std::shared_ptr<const PacketIndex> ScanPackets(AVFormatContext* format, int stream);

// One index per file and process: every cell of a table opens the same file, and
// only the first open makes the pass (the others wait for it). Keyed by the file's
// identity, size and time of change, so a recording that grows is scanned again.
std::shared_ptr<const PacketIndex> SharedPacketIndex(
    const std::string& path, const std::function<std::shared_ptr<const PacketIndex>()>& scan);

}  // namespace quiltor
