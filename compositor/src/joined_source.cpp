// Many files as one video. Every cell of a table opens the same folder, so each
// file's facts are found once per process (the first time) and shared;
// a cell then keeps only the decoder of the file it is reading open.

#include "compositor/joined_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <tuple>

#include <opencv2/imgproc.hpp>

namespace quiltor {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kListHeader = "ffconcat version 1.0";

// Containers a folder's video files are recognised by (lower case).
bool HasVideoExtension(const fs::path& file) {
    static const std::set<std::string> kVideo = {
        ".avi", ".mkv", ".mp4", ".m4v", ".mov", ".mpg", ".mpeg", ".ts",  ".mts", ".m2ts",
        ".webm", ".wmv", ".asf", ".flv", ".3gp", ".ogv", ".vob", ".mxf", ".dv",  ".y4m"};
    std::string ext = file.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return kVideo.count(ext) > 0;
}

std::string TrimRight(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

std::string_view SkipBlanks(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    return text;
}

// One word as FFmpeg's lists write it: 'quoted' parts taken literally, a backslash
// taking the next character, a blank ending the word. `rest` is what follows.
std::optional<std::string> ListWord(std::string_view text, std::string_view& rest) {
    text = SkipBlanks(text);
    std::string word;
    std::size_t i = 0;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) {
        if (text[i] == '\'') {
            const std::size_t close = text.find('\'', i + 1);
            if (close == std::string_view::npos) return std::nullopt;  // quote never closed
            word.append(text.substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (text[i] == '\\' && i + 1 < text.size()) {
            word += text[i + 1];
            i += 2;
        } else {
            word += text[i++];
        }
    }
    rest = SkipBlanks(text.substr(i));
    return word;
}

Result<std::vector<std::string>> ReadList(const std::string& path) {
    using R = Result<std::vector<std::string>>;
    std::ifstream in(path);
    if (!in) return R::failure(ErrorCode::Absent, "cannot read the list " + path);
    const fs::path folder = fs::path(path).parent_path();
    std::vector<std::string> files;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = TrimRight(line);
        if (number == 1) {
            if (line != kListHeader)
                return R::failure(ErrorCode::Refused, path + " does not begin with \"" + std::string(kListHeader) + "\"");
            continue;
        }
        const std::string_view text = SkipBlanks(line);
        if (text.empty() || text.front() == '#') continue;
        const std::string where = path + " line " + std::to_string(number) + ": ";
        std::string_view rest;
        const std::optional<std::string> keyword = ListWord(text, rest);
        if (!keyword || *keyword != "file")
            return R::failure(ErrorCode::Refused,
                              where + "only file lines are read, not \"" + std::string(text) + "\"");
        const std::optional<std::string> name = ListWord(rest, rest);
        if (!name || name->empty() || !rest.empty())
            return R::failure(ErrorCode::Refused, where + "a file line names one file, as file 'name.avi'");
        const fs::path file(*name);
        files.push_back(file.is_absolute() || folder.empty() ? file.string() : (folder / file).string());
    }
    if (files.empty()) return R::failure(ErrorCode::Absent, "the list " + path + " names no files");
    return files;
}

Result<std::vector<std::string>> ReadFolder(const std::string& path) {
    using R = Result<std::vector<std::string>>;
    std::error_code error;
    std::vector<std::string> names;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.' || !HasVideoExtension(it->path())) continue;
        if (it->is_directory(error)) continue;
        names.push_back(name);
    }
    if (error) return R::failure(ErrorCode::SystemError, "cannot read the folder " + path + ": " + error.message());
    if (names.empty()) return R::failure(ErrorCode::Absent, "the folder " + path + " holds no video files");
    std::sort(names.begin(), names.end());
    std::vector<std::string> files;
    for (const std::string& name : names) files.push_back((fs::path(path) / name).string());
    return files;
}

// One line on stderr, "Program: why", once per process: every cell of a table
// opens the same folder and would otherwise say it again.
void WarnOnce(const std::string& why) {
    static std::mutex mutex;
    static std::set<std::string> said;
    std::lock_guard lock(mutex);
    if (!said.insert(why).second) return;
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
}

// ---- Facts of each file, shared by the sources of a process ------------------------

struct FileFacts {
    bool opened = false;
    SourceFacts facts;
};

// A file as it is now: the same name written on or replaced is another file.
using FileStamp = std::tuple<std::string, dev_t, ino_t, off_t, std::int64_t>;

FileStamp StampOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {path, 0, 0, -1, 0};
    return {path, st.st_dev, st.st_ino, st.st_size,
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

FileFacts OpenForFacts(const SourceFactory& single, const std::string& path) {
    FileFacts found;
    try {
        auto source = single();
        source->setDecoderThreads(1);  // opened only to be asked
        found.opened = source->open(path);
        if (found.opened) found.facts = source->facts();
        found.opened = found.opened && found.facts.width > 0 && found.facts.height > 0;
    } catch (const std::exception&) {
        found.opened = false;
    }
    if (!found.opened) WarnOnce("cannot open " + path + "; it is passed over");
    return found;
}

// Threads that open files for their facts: two. Each open maps a fresh index (an hour
// of MP4 is 90 000 entries) and frees it again, and threads doing that at once fault
// and flush each other's pages: on a loaded 8-core machine 24 hourly files took 1.5 to
// 2 s on 8 threads, 0.4 to 0.6 s on one or two; on a quieter one two took 0.6 of one's.
// QUILTOR_FACTS_THREADS sets it, for measurements.
int FactsThreads() {
    if (const char* fixed = std::getenv("QUILTOR_FACTS_THREADS")) return std::max(1, std::atoi(fixed));
    return std::min(2, UsableCores());
}

// The facts of every file, in order. Files no other source has asked about are
// opened here; those another source is opening are waited for.
std::vector<FileFacts> FactsOf(const std::vector<std::string>& files, const SourceFactory& single) {
    using Future = std::shared_future<FileFacts>;
    static std::mutex mutex;
    static std::map<FileStamp, Future> known;

    std::vector<Future> futures(files.size());
    std::vector<std::pair<std::size_t, std::promise<FileFacts>>> mine;
    {
        std::lock_guard lock(mutex);
        if (known.size() > 4096) known.clear();  // names of files long gone
        for (std::size_t i = 0; i < files.size(); ++i) {
            const FileStamp stamp = StampOf(files[i]);
            const auto it = known.find(stamp);
            if (it != known.end()) {
                futures[i] = it->second;
                continue;
            }
            std::promise<FileFacts> promise;
            futures[i] = promise.get_future().share();
            known.emplace(stamp, futures[i]);
            mine.emplace_back(i, std::move(promise));
        }
    }
    if (!mine.empty()) {
        std::atomic<std::size_t> next{0};
        const auto work = [&] {
            for (std::size_t k; (k = next++) < mine.size();)
                mine[k].second.set_value(OpenForFacts(single, files[mine[k].first]));
        };
        const std::size_t helpers = std::min<std::size_t>(mine.size(), FactsThreads()) - 1;
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
        work();
    }
    std::vector<FileFacts> facts;
    for (const Future& f : futures) facts.push_back(f.get());
    return facts;
}

// ---- The joined source -------------------------------------------------------------

class JoinedSource final : public VideoSource {
public:
    explicit JoinedSource(SourceFactory single) : single_(std::move(single)) {}

    bool open(const std::string& path) override {
        release();
        const auto files = ListJoinedFiles(path);
        if (!files) {
            WarnOnce(files.message());
            return false;
        }
        const std::vector<FileFacts> facts = FactsOf(*files, single_);
        std::int64_t first = 0;
        for (std::size_t i = 0; i < files->size(); ++i) {
            if (!facts[i].opened || facts[i].facts.frameCount <= 0) continue;
            parts_.push_back({(*files)[i], first, facts[i].facts});
            first += facts[i].facts.frameCount;
        }
        if (parts_.empty()) {
            WarnOnce("no file of " + path + " can be read");
            return false;
        }
        facts_ = parts_.front().facts;
        facts_.frameCount = first;
        return true;
    }

    bool isOpened() const override { return !parts_.empty(); }
    SourceFacts facts() const override { return facts_; }

    // The move is made when the frame is read: a source told several places before
    // reading opens only the file it reads.
    bool setPosition(double frame) override {
        if (!isOpened()) return false;
        next_ = frame > 0 ? std::min(static_cast<std::int64_t>(frame), facts_.frameCount) : 0;
        return true;
    }

    bool read(cv::Mat& frame) override {
        if (!step(&frame)) {
            frame.release();
            return false;
        }
        // Scaled to the first file's size when the decoder could not (OpenCV's).
        const cv::Size wanted = outputSize_.empty() ? FirstSize() : outputSize_;
        if (frame.size() != wanted && frame.size() != FirstSize()) {
            cv::resize(frame, scratch_, wanted, 0, 0, cv::INTER_LINEAR);
            std::swap(frame, scratch_);
        }
        return true;
    }

    bool skip() override { return step(nullptr); }

    void release() override {
        decoder_.reset();
        open_ = -1;
        parts_.clear();
        facts_ = {};
        next_ = 0;
    }

    void setDecoderThreads(int threads) override { threads_ = threads; }

    void setOutputSize(cv::Size size) override {
        outputSize_ = size;
        if (decoder_) decoder_->setOutputSize(DecoderSize(open_));
    }

    FramePlace placeOf(std::int64_t frame) const override {
        if (parts_.empty()) return {{}, frame, 0};
        const Part& part = parts_[PartOf(std::clamp<std::int64_t>(frame, 0, facts_.frameCount - 1))];
        return {part.path, frame - part.first, part.facts.fps};
    }

private:
    struct Part {
        std::string path;
        std::int64_t first = 0;  // its first frame's number in the whole
        SourceFacts facts;
    };

    cv::Size FirstSize() const { return {facts_.width, facts_.height}; }

    // The part holding frame `frame` (< the total).
    int PartOf(std::int64_t frame) const {
        const auto after = std::upper_bound(parts_.begin(), parts_.end(), frame,
                                            [](std::int64_t n, const Part& p) { return n < p.first; });
        return static_cast<int>(after - parts_.begin()) - 1;
    }

    // What a part's decoder is told to deliver: the cell's size, else the first file's.
    cv::Size DecoderSize(int part) const {
        if (!outputSize_.empty() || part < 0) return outputSize_;
        const SourceFacts& f = parts_[part].facts;
        return cv::Size(f.width, f.height) == FirstSize() ? cv::Size() : FirstSize();
    }

    // Reads (or, without `frame`, passes over) frame next_, opening its file when
    // another is open. A file that ends before its count or fails to open gives way
    // to the next, whose first frame keeps its number: reads agree with seeks.
    bool step(cv::Mat* frame) {
        while (next_ < facts_.frameCount) {
            const int part = PartOf(next_);
            const std::int64_t local = next_ - parts_[part].first;
            if (placeDecoder(part, local)) {
                if (frame ? decoder_->read(*frame) : decoder_->skip()) {
                    ++next_;
                    ++decoderNext_;
                    return true;
                }
            }
            next_ = part + 1 < static_cast<int>(parts_.size()) ? parts_[part + 1].first : facts_.frameCount;
        }
        return false;
    }

    bool placeDecoder(int part, std::int64_t local) {
        if (open_ != part) {
            decoder_.reset();
            open_ = part;
            auto decoder = single_();
            decoder->setDecoderThreads(threads_);
            decoder->setOutputSize(DecoderSize(part));
            if (!decoder->open(parts_[part].path)) {
                WarnOnce("cannot open " + parts_[part].path + "; it is passed over");
                return false;
            }
            decoder_ = std::move(decoder);
            decoderNext_ = 0;
        }
        if (!decoder_) return false;
        if (decoderNext_ != local) {
            decoder_->setPosition(static_cast<double>(local));
            decoderNext_ = local;
        }
        return true;
    }

    SourceFactory single_;
    std::vector<Part> parts_;
    SourceFacts facts_;
    std::unique_ptr<VideoSource> decoder_;  // the open file's, or none
    int open_ = -1;                          // the part decoder_ was made for
    std::int64_t decoderNext_ = 0;           // the frame of that file its next read gives
    std::int64_t next_ = 0;                  // the frame of the whole the next read gives
    int threads_ = 0;
    cv::Size outputSize_;
    cv::Mat scratch_;
};

// ---- The source every program opens its input with ---------------------------------

class AnyPathSource final : public VideoSource {
public:
    explicit AnyPathSource(SourceFactory single) : single_(std::move(single)) {}

    bool open(const std::string& path) override {
        source_ = IsJoinedVideo(path) ? MakeJoinedSource(single_) : single_();
        path_ = path;
        source_->setDecoderThreads(threads_);
        if (!outputSize_.empty()) source_->setOutputSize(outputSize_);
        return source_->open(path);
    }
    bool isOpened() const override { return source_ && source_->isOpened(); }
    SourceFacts facts() const override { return source_ ? source_->facts() : SourceFacts{}; }
    bool setPosition(double frame) override { return source_ && source_->setPosition(frame); }
    bool read(cv::Mat& frame) override {
        if (source_) return source_->read(frame);
        frame.release();
        return false;
    }
    bool skip() override { return source_ && source_->skip(); }
    int skipFrames(int count) override { return source_ ? source_->skipFrames(count) : 0; }
    void release() override {
        if (source_) source_->release();
    }
    void setDecoderThreads(int threads) override {
        threads_ = threads;
        if (source_) source_->setDecoderThreads(threads);
    }
    void setOutputSize(cv::Size size) override {
        outputSize_ = size;
        if (source_) source_->setOutputSize(size);
    }
    FramePlace placeOf(std::int64_t frame) const override {
        if (!source_) return {{}, frame, 0};
        FramePlace place = source_->placeOf(frame);
        if (place.file.empty()) place.file = path_;
        return place;
    }
    std::int64_t seekStart(std::int64_t frame) override { return source_ ? source_->seekStart(frame) : -1; }

private:
    SourceFactory single_;
    std::unique_ptr<VideoSource> source_;
    std::string path_;
    int threads_ = 0;
    cv::Size outputSize_;
};

}  // namespace

bool IsJoinedVideo(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return true;
    if (!S_ISREG(st.st_mode)) return false;
    std::ifstream in(path, std::ios::binary);
    std::string head(kListHeader.size(), '\0');
    if (!in.read(head.data(), static_cast<std::streamsize>(head.size()))) return false;
    return head == kListHeader;
}

Result<std::vector<std::string>> ListJoinedFiles(const std::string& path) {
    std::error_code error;
    if (fs::is_directory(path, error)) return ReadFolder(path);
    return ReadList(path);
}

std::unique_ptr<VideoSource> MakeJoinedSource(SourceFactory single) {
    return std::make_unique<JoinedSource>(std::move(single));
}

std::unique_ptr<VideoSource> MakeAnyPathSource(SourceFactory single) {
    return std::make_unique<AnyPathSource>(std::move(single));
}

}  // namespace quiltor
