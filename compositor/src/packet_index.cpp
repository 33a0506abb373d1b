#include "packet_index.h"

#include <sys/stat.h>

#include <algorithm>
#include <future>
#include <list>
#include <mutex>
#include <numeric>
#include <tuple>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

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

namespace {

// A file as it is now: the same name written on or replaced is another file.
using FileStamp = std::tuple<dev_t, ino_t, off_t, std::int64_t>;
using IndexFuture = std::shared_future<std::shared_ptr<const PacketIndex>>;

// Each index of an hour of video is a few megabytes; a few files at once are enough.
constexpr std::size_t kKeptIndexes = 4;

}  // namespace

std::shared_ptr<const PacketIndex> SharedPacketIndex(
    const std::string& path, const std::function<std::shared_ptr<const PacketIndex>()>& scan) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return scan();
    const FileStamp stamp{st.st_dev, st.st_ino, st.st_size,
                          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};

    static std::mutex mutex;
    static std::list<std::pair<FileStamp, IndexFuture>> kept;  // most recent first
    std::promise<std::shared_ptr<const PacketIndex>> made;
    IndexFuture ready;
    {
        std::lock_guard lock(mutex);
        const auto it = std::find_if(kept.begin(), kept.end(), [&](const auto& e) { return e.first == stamp; });
        if (it != kept.end()) {
            kept.splice(kept.begin(), kept, it);
            ready = it->second;
        } else {
            kept.emplace_front(stamp, made.get_future().share());
            if (kept.size() > kKeptIndexes) kept.pop_back();
        }
    }
    if (ready.valid()) return ready.get();  // made, or being made by another source
    std::shared_ptr<const PacketIndex> index;
    try {
        index = scan();
    } catch (...) {
        made.set_value(nullptr);
        throw;
    }
    made.set_value(index);
    return index;
}

}  // namespace quiltor
