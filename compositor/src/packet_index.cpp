#include "packet_index.h"

#include <algorithm>
#include <numeric>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "per_file_cache.h"

namespace quiltor {

std::int64_t PacketIndex::find(std::int64_t pos, std::int64_t hint) const {
    if (hint >= 0 && hint < frameCount() && packets[hint].pos == pos) return hint;
    const auto it = std::lower_bound(packets.begin(), packets.end(), pos,
                                     [](const Packet& p, std::int64_t at) { return p.pos < at; });
    return it != packets.end() && it->pos == pos ? it - packets.begin() : -1;
}

std::int64_t PacketIndex::keyFor(std::int64_t frame) const {
    const std::int64_t at = byFrame[frame];
    // Keyframes after the frame's packet cannot help; an open group's keyframe that is
    // shown after the frame cannot either (the frame refers to the group before).
    auto it = std::upper_bound(keys.begin(), keys.end(), at);
    while (it != keys.begin()) {
        --it;
        if (packets[*it].frame <= frame) return *it;
    }
    return 0;
}

std::shared_ptr<const PacketIndex> ScanPackets(AVFormatContext* format, int stream) {
    auto index = std::make_shared<PacketIndex>();
    std::vector<std::int64_t> shownAt;  // presentation times, in file order
    bool lastCorrupt = false;
    bool allTimed = true;
    AVPacket* packet = av_packet_alloc();
    if (!packet) return nullptr;
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream) {
            // Two frames may share a transport stream packet, hence "not before".
            const bool placed = packet->pos >= 0 && (index->packets.empty() || packet->pos >= index->packets.back().pos);
            if (!placed) {
                av_packet_free(&packet);
                return nullptr;
            }
            index->packets.push_back({packet->pos, packet->dts, 0, (packet->flags & AV_PKT_FLAG_KEY) != 0});
            shownAt.push_back(packet->pts);
            allTimed = allTimed && packet->pts != AV_NOPTS_VALUE;
            lastCorrupt = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // The last frame of a file written until a crash is often cut short: it is no frame.
    if (lastCorrupt) {
        index->packets.pop_back();
        shownAt.pop_back();
    }
    // Frames before the first keyframe (a stream taken up in its middle) cannot be decoded.
    const auto firstKey = std::find_if(index->packets.begin(), index->packets.end(), [](const auto& p) { return p.key; });
    if (firstKey != index->packets.end()) {
        shownAt.erase(shownAt.begin(), shownAt.begin() + (firstKey - index->packets.begin()));
        index->packets.erase(index->packets.begin(), firstKey);
    }

    std::vector<std::int64_t>& order = index->byFrame;
    order.resize(index->packets.size());
    std::iota(order.begin(), order.end(), 0);
    index->framesFromTimestamps = allTimed;
    if (allTimed)
        std::stable_sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) { return shownAt[a] < shownAt[b]; });
    for (std::size_t n = 0; n < order.size(); ++n) index->packets[order[n]].frame = static_cast<std::int64_t>(n);
    for (std::size_t i = 0; i < index->packets.size(); ++i)
        if (index->packets[i].key) index->keys.push_back(static_cast<std::int64_t>(i));
    return index;
}

std::shared_ptr<const PacketIndex> SharedPacketIndex(
    const std::string& path, const std::function<std::shared_ptr<const PacketIndex>()>& scan) {
    // Each index of an hour of video is a few megabytes; a few files at once are enough.
    static PerFileCache<std::shared_ptr<const PacketIndex>> indexes(4);
    return indexes.get(path, scan);
}

}  // namespace quiltor
